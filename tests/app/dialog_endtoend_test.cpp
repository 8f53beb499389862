// A conversation in the running program on the sample data, driven by pushed keys: the player walks up to
// the marsh heron and presses the use key, the conversation bars open with the heron's greeting (naming the
// player, without colour tags), the player moves through the replies and confirms the one whose condition
// holds on a first visit, a silent reply is taken by itself, the conversation ends and the bars close.
#include "app/appbase.h"
#include "app/campaign.h"
#include "base/settingsserializer.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconvo.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "story/conversation.h"

#include "support/bmppicture.h"
#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class DialogEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    CGameObject* Heron() const
    {
        return GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag("cr_heron", 0, 0));
    }

    static float HorizontalDistance(CGameObject* a, CGameObject* b)
    {
        const Vector d = a->GetPosition() - b->GetPosition();
        return std::sqrt(d.x * d.x + d.y * d.y);
    }

    CPanelConvoEntry* EntryBar() const
    {
        return g_pAppBase->m_pGuiManager->GetPanelAs<CPanelConvoEntry>(kConvoEntryPanelType);
    }
    CPanelConvoReply* ReplyBar() const
    {
        return g_pAppBase->m_pGuiManager->GetPanelAs<CPanelConvoReply>(kConvoReplyPanelType);
    }
    static std::string ReplyText(CPanelConvoReply& bar, int32_t index)
    {
        auto* item = dynamic_cast<CConvoReplyItem*>(bar.GetList().GetItem(index));
        return item != nullptr ? item->GetText().GetProps().m_sText.CStr() : "(none)";
    }

    // Frames until the reply bar offers the player's replies and has stopped moving (at most 30 s).
    void PlayUntilReplies()
    {
        for (int i = 0; i < 600; ++i)
        {
            CPanelConvoReply* bar = ReplyBar();
            if (bar != nullptr && !bar->IsLineMode() && bar->GetList().GetItemCount() > 0 &&
                bar->GetScheduler().GetPendingCount() == 0)
                return;
            Frames(*m_loop, 1);
        }
    }
};

TEST_F(DialogEndToEnd, ThePlayerUsesTheHeronTalksPicksTheConditionedReplyByKeysAndTheBarsClose)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    CGameObject* heronObject = Heron();
    ASSERT_NE(heronObject, nullptr);
    CGameObject_AI& heron = *heronObject->GetAI();
    EXPECT_EQ(EntryBar(), nullptr) << "no bars outside a cutscene";

    // The player starts near the heron: it backs off with S, then walks up to it with W, within reach of a
    // use.
    const float start = HorizontalDistance(player, heronObject);
    PushKey(SDL_SCANCODE_S, true);
    Frames(*m_loop, 40);
    PushKey(SDL_SCANCODE_S, false);
    Frames(*m_loop, 2);
    const float away = HorizontalDistance(player, heronObject);
    EXPECT_GT(away, start + 1.0f) << "the player backed off";
    // W until the player passes the heron closest; then sideways (A or D, whichever closes in) until it is
    // within reach.
    const auto walk = [&](SDL_Scancode key, float stopBelow)
    {
        PushKey(key, true);
        float previous = HorizontalDistance(player, heronObject);
        for (int i = 0; i < 200; ++i)
        {
            Frames(*m_loop, 1);
            const float now = HorizontalDistance(player, heronObject);
            if (now < stopBelow || (i > 3 && now > previous))
                break;
            previous = now;
        }
        PushKey(key, false);
        Frames(*m_loop, 6);
    };
    walk(SDL_SCANCODE_W, 3.0f);
    for (SDL_Scancode side : {SDL_SCANCODE_A, SDL_SCANCODE_D})
        if (HorizontalDistance(player, heronObject) > 3.0f)
            walk(side, 3.0f);
    EXPECT_LT(HorizontalDistance(player, heronObject), away - 1.0f) << "the player walked up to the heron";

    // The use key (the first face button: comma on the keyboard) uses the selected heron, whose click script
    // begins its conversation with the player.
    Tap(SDL_SCANCODE_COMMA);
    for (int i = 0; i < 60 && heron.GetConversation() == nullptr; ++i)
        Frames(*m_loop, 1);
    CConversation* conversation = heron.GetConversation();
    ASSERT_NE(conversation, nullptr) << "the use key started the heron's conversation";
    EXPECT_EQ(conversation->m_nCurrentEntry, 1) << "the greeting for a first visit";
    EXPECT_EQ(g_pAppBase->m_pCampaign->GetCutsceneDepth(), 1);

    // Both bars opened at conversation height; the entry bar shows the heron's greeting above the replies.
    CPanelConvoEntry* entry = EntryBar();
    CPanelConvoReply* reply = ReplyBar();
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(reply, nullptr);
    const std::string name = player->GetFullName().CStr();
    ASSERT_FALSE(name.empty());
    const std::string greeting = "Well met, " + name + ". The ferry leaves at dusk.";
    EXPECT_EQ(std::string(entry->GetEntryText().CStr()), greeting) << "the player's name, no colour tags";
    EXPECT_EQ(entry->GetLayoutMode(), 2);
    EXPECT_EQ(reply->GetLayoutMode(), 2);

    // Both replies are offered, the conditioned one first.
    PlayUntilReplies();
    EXPECT_TRUE(entry->GetList().IsVisible()) << "the greeting shows above the replies";
    ASSERT_EQ(heron.GetConversation(), conversation);
    ASSERT_EQ(reply->GetList().GetItemCount(), 2);
    EXPECT_EQ(ReplyText(*reply, 0), "I have never been here before.");
    EXPECT_EQ(reply->GetExtent().top + reply->GetExtent().height, 481)
        << "the bar stands on the screen's bottom";
    EXPECT_GE(reply->GetExtent().height, 121);

    // What shows: the entry bar's text is drawn inside the black bar.
    {
        vesktest::Picture picture;
        SettingsSerializer::WriteInt("Game", "ScreenShotJpg", 0);
        ASSERT_NO_FATAL_FAILURE(Shoot(*m_loop, picture, "Screen0001.bmp"));
        const CGuiRect bar = entry->GetExtent();
        const auto sx = [](int32_t x) { return unsigned(x * ScreenWidth / 640); };
        const auto sy = [](int32_t y) { return unsigned(y * ScreenHeight / 480); };
        EXPECT_GT(picture.BrightIn(sx(40), sy(bar.top), sx(600), sy(bar.top + bar.height)), 20)
            << "text in the bar";
        EXPECT_EQ(picture.BrightIn(0, sy(bar.top), sx(36), sy(bar.top + bar.height)), 0)
            << "the bar's margin is black: the world does not show through";
    }

    // Down moves the choice to the second reply, up back to the first; Enter (the menus' confirm) takes it.
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(reply->GetList().GetSelection(), 1);
    Tap(SDL_SCANCODE_UP);
    EXPECT_EQ(reply->GetList().GetSelection(), 0);
    // "Then mind the reeds." shows as the reply bar's one subtitle; its silent reply is taken by itself,
    // "Safe travels.", and the end.
    PushKey(SDL_SCANCODE_RETURN, true);
    bool subtitled = false;
    for (int i = 0; i < 1200 && heron.GetConversation() != nullptr; ++i)
    {
        Frames(*m_loop, 1);
        if (i == 0)
            PushKey(SDL_SCANCODE_RETURN, false);
        if (CPanelConvoReply* bar = ReplyBar(); bar != nullptr && bar->IsLineShown())
            subtitled |= ReplyText(*bar, 0) == "Then mind the reeds.";
    }
    EXPECT_TRUE(subtitled);
    EXPECT_EQ(heron.GetConversation(), nullptr);
    EXPECT_EQ(heron.GetConversationOwner(), kInvalidObjectId);
    EXPECT_EQ(g_pAppBase->m_pCampaign->GetCutsceneDepth(), 0);
    const int32_t lines = g_pAppBase->m_pCampaign->GetConversationHistoryCount();
    ASSERT_GE(lines, 4);
    bool confirmed = false;
    for (int32_t i = 0; i < lines; ++i)
        confirmed |=
            std::string(g_pAppBase->m_pCampaign->GetConversationHistoryLine(i)->m_Text.m_sText.CStr()) ==
            "I have never been here before.";
    EXPECT_TRUE(confirmed) << "the confirmed reply was said";
    EXPECT_EQ(
        std::string(g_pAppBase->m_pCampaign->GetConversationHistoryLine(lines - 1)->m_Text.m_sText.CStr()),
        "Safe travels.");

    // The bars slide shut and close.
    if (CPanelConvoEntry* closing = EntryBar())
    {
        EXPECT_EQ(closing->GetLayoutMode(), 0);
    }
    Frames(*m_loop, 20);
    EXPECT_EQ(EntryBar(), nullptr);
    EXPECT_EQ(ReplyBar(), nullptr);
}
} // namespace
