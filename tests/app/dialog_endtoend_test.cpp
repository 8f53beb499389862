// A conversation in the running program on the sample data: the player walks up to the marsh heron and
// talks, the heron's greeting names the player without colour tags, the player picks the reply whose
// condition holds on a first visit, a silent reply is taken by itself, and the conversation ends.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "story/conversation.h"
#include "story/conversationpanels.h"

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

    // Frames until the heron's conversation holds the player's choice or has ended (at most 30 s).
    void PlayUntilChoiceOrEnd(CGameObject_AI& heron)
    {
        for (int i = 0; i < 600 && heron.GetConversation() != nullptr; ++i)
        {
            if (!heron.GetConversation()->m_OfferedReplies.empty() && heron.m_bConversationWaiting == 0)
                return;
            Frames(*m_loop, 1);
        }
    }
};

TEST_F(DialogEndToEnd, ThePlayerWalksUpTalksPicksTheConditionedReplyAndTheConversationEnds)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    CGameObject* heronObject = Heron();
    ASSERT_NE(heronObject, nullptr);
    CGameObject_AI& heron = *heronObject->GetAI();

    // The player starts within talking reach of the heron: it backs off with S, then walks up again with W.
    const float start = HorizontalDistance(player, heronObject);
    PushKey(SDL_SCANCODE_S, true);
    Frames(*m_loop, 40);
    PushKey(SDL_SCANCODE_S, false);
    Frames(*m_loop, 2);
    const float away = HorizontalDistance(player, heronObject);
    EXPECT_GT(away, start + 1.0f) << "the player backed off";
    PushKey(SDL_SCANCODE_W, true);
    for (int i = 0; i < 200 && HorizontalDistance(player, heronObject) > start; ++i)
        Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_W, false);
    Frames(*m_loop, 2);
    EXPECT_LT(HorizontalDistance(player, heronObject), away - 1.0f) << "the player walked up to the heron";

    // Then it asks to talk: the heron, within reach, receives the conversation event.
    uint32_t heronId = heronObject->GetObjectId();
    CQorString dialog;
    int32_t distance = 2, delay = 0, reach = 0, value = 1, camera = 0;
    ASSERT_EQ(player->GetAI()->AddAction(AI_ACTION_START_CONVERSATION, AI_GROUP_NEW,
                                         {{AI_PARAM_OBJECT, &heronId},
                                          {AI_PARAM_STRING, &dialog},
                                          {AI_PARAM_INT, &distance},
                                          {AI_PARAM_INT, &delay},
                                          {AI_PARAM_INT, &reach},
                                          {AI_PARAM_INT, &value},
                                          {AI_PARAM_INT, &camera}}),
              1);
    bool asked = false;
    for (int i = 0; i < 100; ++i)
    {
        asked |= heron.GetDelayedConversation() != 0;
        if (asked && heron.GetDelayedConversation() == 0)
            break;
        Frames(*m_loop, 1);
    }
    ASSERT_TRUE(asked) << "the heron was never asked";

    // The heron's conversation script answers with its own dialog. The cutscene this starts is to open the
    // conversation panels; they are opened here as it will.
    g_pAppBase->m_pGuiManager->NewPanel(kConvoEntryPanelType);
    g_pAppBase->m_pGuiManager->NewPanel(kConvoReplyPanelType);
    ASSERT_EQ(heron.StartConversation(player->GetObjectId(), CResRef(), 0, 1), 1);
    CConversation* conversation = heron.GetConversation();
    ASSERT_NE(conversation, nullptr);
    ASSERT_EQ(conversation->m_nCurrentEntry, 1) << "the greeting for a first visit";
    const CDialogEntry* greeting = conversation->GetEntry(1);
    ASSERT_NE(greeting, nullptr);
    const std::string name = player->GetFullName().CStr();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(std::string(CConversation::ExpandLineText(greeting->m_Text, heronId, 0).CStr()),
              "Well met, " + name + ". The ferry leaves at dusk.");

    // The line runs its time; then both replies are offered, the conditioned one first.
    PlayUntilChoiceOrEnd(heron);
    ASSERT_EQ(heron.GetConversation(), conversation);
    ASSERT_EQ(conversation->m_OfferedReplies.size(), 2u);
    EXPECT_EQ(std::string(conversation->m_OfferedReplies[0].m_Text.m_sText.CStr()),
              "I have never been here before.");

    // The reply panel hands the choice to the heron as the player confirms it.
    heronObject->ContinueConversation(1, conversation->m_OfferedReplies[0].m_nLinkPosition, 0,
                                      conversation->m_nCurrentEntry);
    // "Then mind the reeds.", its silent reply taken by itself, "Safe travels.", and the end.
    for (int i = 0; i < 1200 && heron.GetConversation() != nullptr; ++i)
        Frames(*m_loop, 1);
    EXPECT_EQ(heron.GetConversation(), nullptr);
    EXPECT_EQ(heron.GetConversationOwner(), kInvalidObjectId);
    EXPECT_EQ(g_pAppBase->m_pCampaign->GetCutsceneDepth(), 0);
    const int32_t lines = g_pAppBase->m_pCampaign->GetConversationHistoryCount();
    ASSERT_GE(lines, 4);
    EXPECT_EQ(
        std::string(g_pAppBase->m_pCampaign->GetConversationHistoryLine(lines - 1)->m_Text.m_sText.CStr()),
        "Safe travels.");
}
} // namespace
