// The sample game played in one run as a player would. The first play-through goes from the front end to
// quitting: a character made on the character screens; the heron met on the shore, whose first-visit reply is
// offered while its condition holds, shown in the conversation bar; the reed watch's two task groups walked,
// the journal showing the task moving from the first group to the second; the intro scene that brings Reed;
// the raiders fought with Reed at the player's side and the second style taken by its number key mid-fight;
// the heron told of the watch, which pays, hands over the keys and opens the ferryman's store for a purchase;
// the locked gatehouse door opened with its key; the snare's dart; the flight from the stone flown with a pad
// to its end and back to the marsh; the heron's welcome back; every in-game screen opened and closed; through
// the gate into the fen, lifting its fog; a save on the save page, checked on disk, and a load from the load
// page that brings it back; a changed option kept in the settings file; and quitting from the options page
// and the main menu. The second has Reed join after the intro and fight the raiders; the win pays
// experience and silver and tells of it; the player crosses into the fen and walks past its villagers,
// lifting the fog on the way; a save and a load bring back the fog, the companion, the focus meter and the
// gems as they were.
//
// Each step checks what the player would see there. The fixture's clock moves 50 ms a frame and every
// combat AI draws from one seed, so the run repeats.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/saveslots.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/settingsserializer.h"
#include "combat/styledescriptor.h"
#include "creatures/playercreature.h"
#include "frontend/panelcharrecord.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelloadgame.h"
#include "frontend/panelmenu.h"
#include "frontend/paneloptaudio.h"
#include "frontend/paneloptions.h"
#include "frontend/panelsavegame.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/guislider.h"
#include "gui/panelconfirmation.h"
#include "gui/panelconvo.h"
#include "gui/panelkeyboard.h"
#include "gui/paneltypes.h"
#include "minigame/minigame.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "objects/gemholder.h"
#include "platform/win32/files.h"
#include "screens/guijournal.h"
#include "screens/panelcurselhench.h"
#include "screens/panelamuletinventory.h"
#include "screens/panelingametabs.h"
#include "screens/panelrewards.h"
#include "screens/panelstore.h"
#include "screens/panelworldmap.h"
#include "sound/qorsound.h"
#include "story/conversation.h"
#include "story/conversationpanels.h"
#include "story/journal.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/crowdobject.h"

#include "support/newgamefixture.h"
#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace
{
constexpr const char* kFirstVisitReply = "I have never been here before.";
// The moss gem, the first of the ferryman's goods: 60 at his 1.25.
constexpr int32_t kMossGem = 9;
constexpr int32_t kMossGemPrice = 75;
// The keys the heron hands over when the watch is done: the ferryman's (his chest) and the gatehouse's.
constexpr uint16_t kFerrymansKey = 4;
constexpr uint16_t kGatehouseKey = 12;
// What the snare's dart takes.
constexpr int32_t kSnareDamage = 12;

// The program's exit, recorded instead of ending the test's process.
int g_nPlayThroughExitCode = -1;
int g_nPlayThroughExits = 0;
void RecordPlayThroughExit(int exitCode)
{
    g_nPlayThroughExitCode = exitCode;
    ++g_nPlayThroughExits;
}

// The fog cells of the active area the player has seen.
int32_t ExploredCells()
{
    int32_t count = 0;
    for (uint32_t word : g_pAppBase->m_pCampaign->GetActiveArea()->GetFogOfWarWords())
        count += __builtin_popcount(word);
    return count;
}

// How far apart two objects stand on the ground.
float Apart(CGameObject& a, CGameObject& b)
{
    const Vector d = a.GetPosition() - b.GetPosition();
    return std::sqrt(d.x * d.x + d.y * d.y);
}

class CampaignPlayThroughEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void SetUp() override
    {
        NewGameEndToEndTest::SetUp();
        g_nPlayThroughExitCode = -1;
        g_nPlayThroughExits = 0;
        SetAppExitFunction(RecordPlayThroughExit);
    }
    void TearDown() override
    {
        m_step.reset();
        NewGameEndToEndTest::TearDown();
        SetAppExitFunction(nullptr);
        m_pad.Unplug();
    }

    // Names the step under way in every failure message from here on, and logs when it began.
    void Step(const char* name, std::source_location at = std::source_location::current())
    {
        m_step.reset();
        m_step.emplace(at.file_name(), int(at.line()), name);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        std::fprintf(stderr, "[ step     ] %6.1f s  %s\n", seconds, name);
    }

    static CCampaign* Campaign() { return g_pAppBase->m_pCampaign; }
    static CArea* Area() { return Campaign() != nullptr ? Campaign()->GetActiveArea() : nullptr; }
    static std::string AreaTag()
    {
        CArea* area = Area();
        return area != nullptr ? area->GetTag().CStr() : "(no area)";
    }
    static CGuiPanelManager& Gui() { return *g_pAppBase->m_pGuiManager; }
    // The types of the panels open, for failure messages.
    static std::string OpenPanels()
    {
        std::string types;
        for (int32_t type = kPanelTypeFirst; type < kPanelTypeLast; ++type)
            if (Gui().GetPanel(type) != nullptr)
                types += " " + std::to_string(type);
        return types;
    }
    bool InArea(const char* tag)
    {
        CPlayerCreature* player = Player();
        return Area() != nullptr && AreaTag() == tag && player != nullptr && player->GetAnimBase() != nullptr;
    }
    CQuest* Watch() { return Player()->m_Journal.GetQuestByResRef(CResRef("q_marsh")); }
    bool Carries(uint16_t item) { return Player()->GetInventory()->FindItem(item, nullptr); }
    static std::string Text(CGuiLabel& label) { return label.GetText().GetProps().m_sText.CStr(); }
    static std::vector<std::string> RowTexts(CGuiListBox& list)
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < list.GetItemCount(); ++i)
        {
            CGuiLabel* label = list.GetItem(i)->AsLabel();
            CGuiButton* button = list.GetItem(i)->AsButton();
            texts.push_back(label    ? label->GetText().GetProps().m_sText.CStr()
                            : button ? button->GetText().GetProps().m_sText.CStr()
                                     : "");
        }
        return texts;
    }
    static bool Lists(CGuiListBox& list, const std::string& text)
    {
        const std::vector<std::string> texts = RowTexts(list);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    static std::vector<std::string> OfferedReplies(CConversation& conversation)
    {
        std::vector<std::string> texts;
        for (const COfferedReply& reply : conversation.m_OfferedReplies)
            texts.push_back(reply.m_Text.m_sText.CStr());
        return texts;
    }
    // The picture's bright pixels inside a rectangle given on the 640x480 screen.
    static int BrightIn(const vesktest::Picture& picture, const CGuiRect& r)
    {
        const auto sx = [](int32_t x) { return unsigned(std::max(0, x) * ScreenWidth / 640); };
        const auto sy = [](int32_t y) { return unsigned(std::max(0, y) * ScreenHeight / 480); };
        return picture.BrightIn(sx(r.left), sy(r.top), sx(r.left + r.width), sy(r.top + r.height));
    }
    // Print Screen, the pictures numbered in the order they are taken.
    void ShootNext(vesktest::Picture& picture)
    {
        char file[32];
        std::snprintf(file, sizeof(file), "Screen%04d.bmp", ++m_shots);
        Shoot(*m_loop, picture, file);
    }

    // The character screens from the main menu: New Game, Accept on the first character, the name typed,
    // Accept on the summary; play starts in the marsh.
    void CreateCharacter(const char* name)
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTheMainMenu());
        auto* menu = Gui().GetPanelAs<CPanelMenu>(kPanelMainMenu);
        ClickOn(*m_loop, *menu, *menu->m_ListBoxButtons.GetItem(0), &menu->m_ListBoxButtons);
        ASSERT_TRUE(FramesUntil([&] { return Gui().GetPanel(kPanelCharacterSelect) != nullptr; }, 100));
        auto* select = Gui().GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
        ClickOn(*m_loop, *select, select->m_ButtonAccept);
        auto* keyboard = static_cast<CPanelKeyboard*>(Gui().GetHolder(CGuiPanelManager::kHolderKeyboard));
        ASSERT_NE(keyboard, nullptr) << "the name entry opens";
        keyboard->SetText(CQorString(""));
        TypeLetters(*m_loop, name);
        ASSERT_STREQ(keyboard->GetText().CStr(), name);
        ClickOn(*m_loop, *keyboard, keyboard->m_ButtonDone);
        auto* summary = Gui().GetPanelAs<CPanelCharSummary>(kPanelCharacterSummary);
        ASSERT_NE(summary, nullptr) << "the summary follows the name";
        ClickOn(*m_loop, *summary, summary->m_ButtonAccept);
        ASSERT_TRUE(FramesUntil([&] { return Area() != nullptr; }, 200)) << "the new game began";
    }

    // Walks up to the object (W towards it) until within `reach`, then presses the use key (comma).
    void WalkUpAndUse(CGameObject& object, float reach)
    {
        WalkTowards(object.GetPosition(), 300, [&] { return Apart(*Player(), object) < reach; });
        Frames(*m_loop, 4);
        Tap(SDL_SCANCODE_COMMA);
    }

    // The heron's conversation begun by the use key; null when none began within three seconds.
    CConversation* TalkToTheHeron()
    {
        CGameObject* heron = ObjectByTag("cr_heron");
        if (heron == nullptr)
            return nullptr;
        WalkUpAndUse(*heron, 2.5f);
        CGameObject_AI& ai = *heron->GetAI();
        FramesUntil([&] { return ai.GetConversation() != nullptr; }, 60);
        return ai.GetConversation();
    }
    // Frames until the conversation offers its replies (at most 30 s); false when it ended first.
    bool UntilReplies(CGameObject& speaker)
    {
        return FramesUntil(
                   [&] {
                       CConversation* conversation = speaker.GetAI()->GetConversation();
                       CPanelConvoReply* bar = Gui().GetPanelAs<CPanelConvoReply>(kConvoReplyPanelType);
                       return conversation == nullptr ||
                              (!conversation->m_OfferedReplies.empty() && bar != nullptr && !bar->IsLineMode() &&
                               bar->GetList().GetItemCount() > 0 && bar->GetScheduler().GetPendingCount() == 0);
                   },
                   600) &&
               speaker.GetAI()->GetConversation() != nullptr;
    }
    bool UntilConversationEnds(CGameObject& speaker)
    {
        return FramesUntil([&] { return speaker.GetAI()->GetConversation() == nullptr; }, 1200) &&
               FramesUntil([&] { return Gui().GetPanel(kConvoReplyPanelType) == nullptr; }, 40);
    }

    // A page of the pause menu, the menu opened on the journal by its key and the page picked by a click on
    // its tab; null when it did not open.
    template <class Page> Page* OpenTab(int32_t tab)
    {
        if (Gui().GetPanel(kPanelInGameTabs) == nullptr)
        {
            Tap(SDL_SCANCODE_J);
            FramesUntil([&] { return Gui().GetPanel(kPanelJournal) != nullptr; }, 60);
        }
        auto* tabs = Gui().GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
        if (tabs == nullptr)
            return nullptr;
        if (tabs->GetSelectedTab() != tab)
        {
            if (CGuiHilightLabel* label = tabs->GetTabLabel(tab))
                ClickOn(*m_loop, *tabs, *label);
            FramesUntil([&] { return Gui().GetPanel(g_aInGameTabs[tab].m_nPanelType) != nullptr; }, 60);
        }
        return Gui().GetPanelAs<Page>(g_aInGameTabs[tab].m_nPanelType);
    }
    // The conversation history's lines, oldest first.
    static std::vector<std::string> HistoryTexts()
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < Campaign()->GetConversationHistoryCount(); ++i)
            if (const CConvHistEntry* line = Campaign()->GetConversationHistoryLine(i))
                texts.push_back(line->m_Text.GetText(0).CStr());
        return texts;
    }
    // Every rewards panel that opens within `frames` frames of the last, each confirmed with Enter: the lines
    // they showed, a lost item's after a '-'. A panel that Enter does not close shows its lines again.
    std::vector<std::string> ConfirmRewards(int frames = 10)
    {
        std::vector<std::string> seen;
        for (int panel = 0; panel < 4 && FramesUntil([&] { return Gui().GetPanel(kPanelRewards) != nullptr; }, frames);
             ++panel)
        {
            auto* rewards = Gui().GetPanelAs<CPanelRewards>(kPanelRewards);
            for (const CPanelRewards::CLine& line : rewards->GetRewardLines())
                seen.push_back(line.m_sText.CStr());
            for (const CPanelRewards::CLine& line : rewards->GetRemovedLines())
                seen.push_back(std::string("-") + line.m_sText.CStr());
            EXPECT_EQ(g_pAppBase->m_bPaused, 1) << "the rewards hold the game";
            Tap(SDL_SCANCODE_RETURN);
        }
        return seen;
    }
    // Escape closes the pause menu; whether it went.
    bool CloseMenu()
    {
        Tap(SDL_SCANCODE_ESCAPE);
        return FramesUntil([&] { return Gui().GetPanel(kPanelInGameTabs) == nullptr; }, 60);
    }

    // The file-system path of a save slot's folder, empty when the save folder cannot be resolved.
    static std::filesystem::path SlotFolder(const CQorString& slot)
    {
        CQorString root;
        std::string path;
        if (!g_pQorBase->GetAliasList()->ResolveFileName("SAVE:", kResTypeInvalid, root) ||
            !ResolvePlatformPath(root.CStr(), path))
            return {};
        return std::filesystem::path(path) / slot.CStr();
    }
    // The value a key of the settings file holds, as its text; empty when the file lacks it.
    std::string SettingInFile(const char* key)
    {
        std::ifstream file(m_install->Dir().Join("VeskRealm.ini"));
        const std::string prefix = std::string(key) + "=";
        for (std::string line; std::getline(file, line);)
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind(prefix, 0) == 0)
                return line.substr(prefix.size());
        }
        return {};
    }

    vesktest::PluggedPad m_pad;
    std::optional<testing::ScopedTrace> m_step;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    int m_shots = 0;
};

TEST_F(CampaignPlayThroughEndToEnd, FromTheCharacterScreensToQuitting)
{
    // A pad stands plugged in for the flight; the keyboard drives everything else.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(m_pad.Plug(vesktest::XboxPadDesc())) << SDL_GetError();
    SettingsSerializer::WriteInt("Game", "ScreenShotJpg", 0);

    Step("a character made on the front end");
    ASSERT_NO_FATAL_FAILURE(CreateCharacter("wren"));
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    ASSERT_EQ(AreaTag(), "duskmarsh");
    CPlayerCreature* player = Player();
    EXPECT_STREQ(player->GetFullName().CStr(), "wren");
    EXPECT_EQ(player->GetHealth(), player->GetHealthBase()) << "a new character at full health";
    EXPECT_EQ(player->GetMoney(), 0) << "a new character's purse";
    EXPECT_EQ(Gui().GetPanel(kPanelCharacterSelect), nullptr);

    Step("the heron on the shore, a first visit");
    // A first visit offers the reply whose condition (no visit before) holds.
    CGameObject* heron = ObjectByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    CConversation* conversation = TalkToTheHeron();
    ASSERT_NE(conversation, nullptr) << "the use key started the heron's conversation";
    ASSERT_TRUE(UntilReplies(*heron));
    EXPECT_EQ(OfferedReplies(*conversation), (std::vector<std::string>{kFirstVisitReply, "Farewell."}));
    {
        // The picture: the greeting in the black bar at the screen's top part, the replies below.
        auto* entry = Gui().GetPanelAs<CPanelConvoEntry>(kConvoEntryPanelType);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(std::string(entry->GetEntryText().CStr()).find("wren"), std::string::npos)
            << "the greeting names the player";
        vesktest::Picture picture;
        ASSERT_NO_FATAL_FAILURE(ShootNext(picture));
        const CGuiRect bar = entry->GetExtent();
        EXPECT_GT(BrightIn(picture, {40, bar.top, 560, bar.height}), 20) << "text in the bar";
        EXPECT_EQ(BrightIn(picture, {0, bar.top, 36, bar.height}), 0) << "the bar is black";
    }
    // Enter takes the first reply; the heron answers and the conversation ends.
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(UntilConversationEnds(*heron));
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 0);

    Step("the reed watch");
    // Walking north through its south and north posts adds the quest to the journal and completes its first
    // task group, which hands over to the second.
    player->SetPosition(Vector(-3.0f, -5.0f, 0.0f), 1);
    Frames(*m_loop, 2);
    WalkTowards(Vector(-3.0f, 5.0f, 0.0f), 200, [&] { return Watch() != nullptr; });
    ASSERT_NE(Watch(), nullptr) << "the south post began the quest";
    CQuest* watch = Watch();
    EXPECT_TRUE(watch->GetTaskGroup(0)->IsActive());
    Tap(SDL_SCANCODE_J);
    ASSERT_TRUE(FramesUntil([&] { return Gui().GetPanel(kPanelJournal) != nullptr; }, 60))
        << "J opens the journal's page of the pause menu";
    {
        auto* journal = Gui().GetPanelAs<CGuiJournal>(kPanelJournal);
        ASSERT_NE(journal, nullptr);
        EXPECT_EQ(RowTexts(journal->GetQuestList()), (std::vector<std::string>{"The Reed Watch"}));
        EXPECT_TRUE(Lists(journal->GetTaskList(), "North post")) << "the watch's group";
        EXPECT_FALSE(Lists(journal->GetTaskList(), "The ferry"));
    }
    ASSERT_TRUE(CloseMenu()) << "Escape closes it";
    player->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
    WalkTowards(Vector(-3.0f, 5.0f, 0.0f), 200, [&] { return watch->GetTaskGroup(0)->IsComplete(); });
    ASSERT_TRUE(watch->GetTaskGroup(0)->IsComplete()) << "the north post completed the watch group";
    EXPECT_TRUE(watch->GetTaskGroup(1)->IsActive()) << "the ferry's group follows";
    FramesUntil([&] { return Gui().GetPanel(kPanelHint) == nullptr; }, 200);
    Frames(*m_loop, 10);
    Tap(SDL_SCANCODE_J);
    ASSERT_TRUE(FramesUntil([&] { return Gui().GetPanel(kPanelJournal) != nullptr; }, 60)) << "panels:" << OpenPanels();
    EXPECT_TRUE(Lists(Gui().GetPanelAs<CGuiJournal>(kPanelJournal)->GetTaskList(), "The ferry"))
        << "the ferry's task shows now";
    ASSERT_TRUE(CloseMenu());

    Step("the intro scene brings Reed");
    const Vector intro{-10.0f, -6.0f, 0.0f};
    WalkTowards(intro, 300, [&] { return Campaign()->GetCutsceneDepth() != 0; });
    ASSERT_EQ(Campaign()->GetCutsceneDepth(), 1) << "the intro began";
    Frames(*m_loop, 5);
    Campaign()->m_CutsceneSkipScript = "cs_marsh_skip";
    Click(*m_loop, 320, 240);
    Frames(*m_loop, 5);
    CCreature* reed = player->GetHenchmanObject(0);
    ASSERT_NE(reed, nullptr) << "Reed joined";
    auto* companion = Gui().GetPanelAs<CPanelCurSelHench>(kPanelHenchman);
    ASSERT_NE(companion, nullptr);
    EXPECT_STREQ(companion->GetShownName().CStr(), "Reed");

    Step("the raiders' fight");
    // Reed at the player's side, and the second style taken by its number key.
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint32_t experience = player->GetExperience();
    int32_t money = player->GetMoney();
    WalkBetween(*a, *b, [&] { return player->m_bInCombat != 0; });
    ASSERT_EQ(player->m_bInCombat, 1) << "the raiders took the player into a fight";
    ASSERT_TRUE(FramesUntil([&] { return reed->m_bInCombat != 0 && player->m_bHenchmanCombatSetup != 0; }, 300))
        << "Reed joined the fight";
    EXPECT_LT(Apart(*reed, *player), 10.0f) << "at the player's side";
    // A second style learnt, on key 2 of the style map.
    const uint32_t firstStyle = player->m_nCurrentStyleId;
    const uint32_t secondStyle = firstStyle == 1u ? 0u : 1u;
    if (player->FindKnownStyle(int32_t(secondStyle)) < 0)
        player->AddStyle(int32_t(secondStyle), 1);
    player->m_aStyleMap[1] = secondStyle;
    for (int press = 0; press < 4; ++press)
        Tap(SDL_SCANCODE_COMMA);
    PushKey(SDL_SCANCODE_2, true);
    Frames(*m_loop, 2);
    PushKey(SDL_SCANCODE_2, false);
    ASSERT_TRUE(FramesUntil([&] { return player->m_nCurrentStyleId == secondStyle; }, 600))
        << "key 2 switched the style mid-fight";
    for (int press = 0; press < 4; ++press)
        Tap(SDL_SCANCODE_COMMA);
    a->ApplyDeath(0, 1, 0);
    b->ApplyDeath(0, 1, 0);
    EXPECT_EQ(player->GetExperience(), experience + 80);
    EXPECT_EQ(player->GetMoney(), money + 30);
    ASSERT_TRUE(FramesUntil([&] { return player->m_bInCombat == 0 && !player->HasPendingRewards(); }, 400))
        << "the fight ended and its rewards were told";
    EXPECT_GT(player->GetHealth(), 0);
    // The rewards panel tells of the style learnt; Enter confirms it.
    EXPECT_EQ(ConfirmRewards(), (std::vector<std::string>{"New style: Reed Whip"}));
    EXPECT_EQ(Gui().GetPanel(kPanelRewards), nullptr);
    EXPECT_EQ(g_pAppBase->m_bPaused, 0);

    Step("the heron told of the watch; the ferryman's store");
    // The watch ends: its silver and the two keys; the trade reply opens the store, where the moss gem is
    // bought with the money the raiders and the watch paid.
    money = player->GetMoney();
    conversation = TalkToTheHeron();
    ASSERT_NE(conversation, nullptr) << "a second use of the heron began a conversation; panels:" << OpenPanels();
    ASSERT_TRUE(UntilReplies(*heron));
    ASSERT_EQ(OfferedReplies(*conversation), (std::vector<std::string>{"Show me what he left.", "Not now."}));
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(FramesUntil([&] { return Gui().GetPanel(CPanelStore::kPanelType) != nullptr; }, 100))
        << "the reply opened the store";
    EXPECT_TRUE(watch->IsComplete()) << "telling the heron ended the watch";
    EXPECT_EQ(player->GetMoney(), money + 50) << "the watch's silver";
    EXPECT_TRUE(Carries(kFerrymansKey));
    EXPECT_TRUE(Carries(kGatehouseKey));
    {
        auto* store = Gui().GetPanelAs<CPanelStore>(CPanelStore::kPanelType);
        const int32_t purse = player->GetMoney();
        ASSERT_GE(purse, kMossGemPrice) << "enough silver for the gem";
        EXPECT_EQ(Text(store->GetMoneyLabel()), std::to_string(purse));
        EXPECT_EQ(CPanelStore::GetRowItemType(store->GetStoreList(), store->GetStoreList().GetSelection()), kMossGem);
        EXPECT_EQ(Text(store->GetCostLabel()), std::to_string(kMossGemPrice));
        ASSERT_TRUE(player->m_aGems.empty());
        Tap(SDL_SCANCODE_RETURN);
        EXPECT_EQ(player->GetMoney(), purse - kMossGemPrice) << "the price paid";
        EXPECT_EQ(Text(store->GetMoneyLabel()), std::to_string(purse - kMossGemPrice));
        ASSERT_EQ(player->m_aGems.size(), 1u) << "the gem bought";
        EXPECT_EQ(player->m_aGems[0]->m_nItemId, kMossGem);
    }
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(FramesUntil([&] { return Gui().GetPanel(CPanelStore::kPanelType) == nullptr; }, 40));
    // The watch's rewards, then what was gained at the heron's and in the store.
    EXPECT_EQ(ConfirmRewards(),
              (std::vector<std::string>{"Silver: 50", "The watch is done. The heron opens the ferryman's chest to you.",
                                        "Ferryman's Key", "Gatehouse Key"}));
    EXPECT_EQ(Gui().GetPanel(kPanelRewards), nullptr) << "Enter confirmed every rewards panel";
    ASSERT_TRUE(FramesUntil([&] { return heron->GetAI()->GetConversation() == nullptr; }, 600))
        << "the conversation ended; panels:" << OpenPanels() << ", replies "
        << (heron->GetAI()->GetConversation() ? OfferedReplies(*heron->GetAI()->GetConversation()).size() : 0u)
        << ", paused " << g_pAppBase->m_bPaused;

    Step("the locked gatehouse door");
    // The gatehouse key unlocks it and the same use opens it; the key is spent; the player walks through.
    CArtPlaceable* door = ObjectByTag("pl_door")->AsPlaceable();
    ASSERT_NE(door, nullptr);
    EXPECT_STREQ(door->GetStateName(), "closed");
    EXPECT_EQ(door->m_bLocked, 1);
    const Vector doorAt = door->GetPosition();
    player->SetPosition(Vector{doorAt.x, doorAt.y - 3.0f, 0.0f}, 1);
    Frames(*m_loop, 2);
    WalkUpAndUse(*door, 1.4f);
    EXPECT_EQ(ConfirmRewards(20), (std::vector<std::string>{"-Gatehouse Key"})) << "the key left in the lock";
    ASSERT_TRUE(FramesUntil([&] { return std::string(door->GetStateName()) == "open"; }, 60))
        << "the use key opened the door; locked " << door->m_bLocked << ", state " << door->GetStateName();
    EXPECT_EQ(door->m_bLocked, 0);
    EXPECT_FALSE(Carries(kGatehouseKey)) << "the key stays in the lock";
    EXPECT_TRUE(Carries(kFerrymansKey));
    WalkTowards(Vector{doorAt.x, doorAt.y + 3.0f, 0.0f}, 100, [&] { return player->GetPosition().y > doorAt.y + 1.0f; });
    EXPECT_GT(player->GetPosition().y, doorAt.y + 1.0f) << "through the open door";

    Step("the snare");
    // Stepping up to it springs its dart, which takes its damage from the player's health.
    player->SetPosition(Vector(-6.0f, 2.6f, 0.0f), 1);
    player->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
    Frames(*m_loop, 2);
    const int32_t health = player->GetHealth();
    ASSERT_GT(health, kSnareDamage);
    WalkTowards(Vector(-6.0f, 6.0f, 0.0f), 60, [&] { return player->GetHealth() < health; });
    ASSERT_TRUE(FramesUntil([&] { return player->GetHealth() < health; }, 60)) << "the dart struck";
    EXPECT_EQ(player->GetHealth(), health - kSnareDamage);

    Step("the flight from the stone");
    // The stone's trigger launches a flight for the player; flown with the pad to its end, play returns to
    // the marsh at the stone's waypoint.
    player->SetPosition(Vector{11.0f, 12.0f, player->GetPosition().z}, 1);
    Frames(*m_loop, 2);
    WalkTowards(Vector{11.0f, 14.0f, 0.0f}, 100, [&] { return Campaign()->GetMiniGame() != nullptr; });
    ASSERT_TRUE(FramesUntil([&] { return Campaign()->GetMiniGame() != nullptr; }, 100)) << "the stone's script";
    EXPECT_EQ(Area(), nullptr) << "the marsh is left for the flight";
    const auto shipState = [&] {
        CMiniGame* running = Campaign()->GetMiniGame();
        CMGPlayerShip* ship = running != nullptr ? running->GetShip(0) : nullptr;
        return ship != nullptr ? ship->GetState() : -1;
    };
    ASSERT_TRUE(FramesUntil([&] { return shipState() == CMGObject::kStateActive; }, 400))
        << "the ship flies in; state " << shipState();
    const int32_t mission = Campaign()->GetMiniGame()->GetMission();
    SDL_JoystickSetVirtualButton(m_pad.Get(), SDL_CONTROLLER_BUTTON_A, 1);
    int frame = 0;
    int32_t score = 0;
    const bool landed = FramesUntil([&] { return Campaign()->GetMiniGame() == nullptr; }, 4000, [&] {
        if (CMiniGame* running = Campaign()->GetMiniGame())
        {
            SDL_JoystickSetVirtualAxis(m_pad.Get(), SDL_CONTROLLER_AXIS_LEFTX,
                                       Sint16(std::lround(std::sin(float(frame) * 0.05f) * 0.8f * 32767.0f)));
            if (CMGPlayerShip* ship = running->GetShip(0))
                score = ship->GetScore();
        }
        ++frame;
    });
    SDL_JoystickSetVirtualButton(m_pad.Get(), SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualAxis(m_pad.Get(), SDL_CONTROLLER_AXIS_LEFTX, 0);
    ASSERT_TRUE(landed) << "the flight ended; mission " << mission << ", ship state " << shipState() << ", score "
                        << score << ", panels:" << OpenPanels();
    EXPECT_GT(score, 0) << "the ship's shots scored";
    ASSERT_TRUE(FramesUntil([&] { return InArea("duskmarsh"); }, 400)) << "back in the marsh";
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    player = Player();
    EXPECT_NEAR(player->GetPosition().x, 11.0f, 1.0f) << "at the stone's waypoint";
    EXPECT_NEAR(player->GetPosition().y, 11.0f, 1.0f);
    watch = Watch();
    ASSERT_NE(watch, nullptr);

    Step("the heron's welcome back");
    // A return to the marsh: the heron greets the player back, with no first-visit reply. Its short exchange
    // may be over within the frames of the key press: what was said is read from the conversation history.
    heron = ObjectByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    player->SetPosition(Vector{-3.0f, 1.0f, player->GetPosition().z}, 1);
    Frames(*m_loop, 2);
    {
        const size_t before = HistoryTexts().size();
        WalkUpAndUse(*heron, 2.5f);
        ASSERT_TRUE(FramesUntil(
            [&] { return HistoryTexts().size() > before && heron->GetAI()->GetConversation() == nullptr; }, 600))
            << "the heron spoke; panels:" << OpenPanels() << ", heron " << Apart(*heron, *Player()) << " away";
        const std::vector<std::string> said = HistoryTexts();
        EXPECT_EQ(std::vector<std::string>(said.begin() + std::ptrdiff_t(before), said.end()),
                  (std::vector<std::string>{"Back again? The reeds have not moved.", "Safe travels."}))
            << "the greeting for a return visit, without the first-visit reply";
    }

    Step("every in-game screen");
    // J opens the pause menu (on the page shown last); each of its tabs shows its page, drawn and with what
    // it is about; Escape closes the menu and the game goes on.
    for (int32_t tab = 0; tab < kInGameTabCount; ++tab)
    {
        SCOPED_TRACE("tab " + std::to_string(tab));
        CGuiPanel* page = OpenTab<CGuiPanel>(tab);
        ASSERT_NE(page, nullptr) << "the tab opens its page; panels:" << OpenPanels();
        EXPECT_EQ(g_pAppBase->m_bPaused, 1) << "the menu pauses the game";
        // A page seen for the first time may open a hint box over it; OK closes it.
        Frames(*m_loop, 2);
        if (auto* hint = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            ClickOn(*m_loop, *hint, hint->GetOkButton());
            EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr) << "OK closes the page's hint";
        }
        auto* tabs = Gui().GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
        EXPECT_EQ(tabs->GetSelectedTab(), tab);
        vesktest::Picture picture;
        ASSERT_NO_FATAL_FAILURE(ShootNext(picture));
        EXPECT_GT(BrightIn(picture, page->GetExtent()), 100) << "the page is drawn";
        switch (g_aInGameTabs[tab].m_nPanelType)
        {
        case kPanelCharRecord:
        {
            auto* record = static_cast<CPanelCharRecord*>(page);
            EXPECT_EQ(Text(record->m_LabelName), "wren");
            EXPECT_EQ(Text(record->m_LabelCashDisplay), std::to_string(player->GetMoney()));
            break;
        }
        case kPanelAmuletInventory:
            EXPECT_EQ(static_cast<CPanelAmuletInventory*>(page)->GetGemList().GetItemCount(), 1) << "the gem bought";
            break;
        case kPanelJournal:
        {
            // The watch is done: the filter button steps to the completed quests, which list it.
            auto* journal = static_cast<CGuiJournal*>(page);
            EXPECT_FALSE(Lists(journal->GetQuestList(), "The Reed Watch")) << "not among the open quests";
            for (int press = 0; press < CGuiJournal::kFilterCount && !Lists(journal->GetQuestList(), "The Reed Watch");
                 ++press)
                ClickOn(*m_loop, *journal, journal->GetFilterButton());
            EXPECT_TRUE(Lists(journal->GetQuestList(), "The Reed Watch"))
                << "among the completed quests; filter " << journal->GetFilter();
            break;
        }
        case kPanelWorldMap:
        {
            auto* map = static_cast<CPanelWorldMap*>(page);
            ASSERT_GE(map->GetCurrentArea(), 0);
            EXPECT_STREQ(map->GetAreaButton(map->GetCurrentArea())->m_sTag.CStr(), "duskmarsh");
            break;
        }
        case kPanelSave:
            EXPECT_GE(static_cast<CPanelSaveGame*>(page)->m_ListboxGames.GetItemCount(), 1) << "the new-save item";
            break;
        case kPanelOptions:
            EXPECT_EQ(static_cast<CPanelOptions*>(page)->GetRow(5).strRef, CPanelOptions::kQuitStrRef);
            break;
        default:
            break;
        }
    }
    ASSERT_TRUE(CloseMenu());
    for (int32_t tab = 0; tab < kInGameTabCount; ++tab)
        EXPECT_EQ(Gui().GetPanel(g_aInGameTabs[tab].m_nPanelType), nullptr) << "tab " << tab << "'s page closed";
    EXPECT_EQ(g_pAppBase->m_bPaused, 0);
    // Escape in play shows the pause banner, and takes it away again.
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_NE(Gui().GetPanel(kPanelPauseBanner), nullptr);
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Gui().GetPanel(kPanelPauseBanner), nullptr);
    EXPECT_EQ(g_pAppBase->m_bPaused, 0);

    Step("through the gate into the fen");
    // Reed comes along, and the walk past the villagers lifts the fog.
    player->SetPosition(Vector{-8.5f, 9.0f, player->GetPosition().z}, 0);
    Frames(*m_loop, 2);
    WalkTowards(Vector{-8.5f, 13.0f, 0.0f}, 400, [&] { return InArea("fenhold"); });
    ASSERT_TRUE(InArea("fenhold")) << "the transition to the fen was not carried out";
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    player = Player();
    reed = player->GetHenchmanObject(0);
    ASSERT_NE(reed, nullptr) << "Reed came into the fen";
    ASSERT_TRUE(Area()->HasFogOfWar());
    CGameObject* folk = ObjectByTag("cw_fenfolk");
    ASSERT_NE(folk, nullptr);
    ASSERT_NE(folk->AsCrowd(), nullptr);
    const int32_t exploredBefore = ExploredCells();
    WalkTowards(Vector{-7.0f, 7.5f, 0.0f}, 300, [&] { return player->GetPosition().x < -6.5f; });
    EXPECT_GT(ExploredCells(), exploredBefore) << "the walk lifted the fog";

    Step("a save on the save page");
    // The new slot's folder holds the game's archive and its picture.
    const std::vector<uint32_t> fog = Area()->GetFogOfWarWords();
    const int32_t savedMoney = player->GetMoney();
    const uint32_t savedExperience = player->GetExperience();
    const int32_t savedHealth = player->GetHealth();
    const Vector savedAt = player->GetPosition();
    auto* save = OpenTab<CPanelSaveGame>(7);
    ASSERT_NE(save, nullptr) << "the save page opened";
    ASSERT_EQ(save->m_ListboxGames.GetSelection(), 0) << "the new-save item";
    std::vector<CSaveSlotInfo> before;
    ListSaveSlots(before, true);
    ClickOn(*m_loop, *save, save->m_ButtonSave);
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr) << "no error box";
    EXPECT_EQ(Gui().GetPanel(kPanelInGameTabs), nullptr) << "a good save closes the pause menu";
    std::vector<CSaveSlotInfo> after;
    ListSaveSlots(after, true);
    ASSERT_EQ(after.size(), before.size() + 1) << "one new slot";
    const std::filesystem::path slot = SlotFolder(after.back().m_sName);
    ASSERT_TRUE(std::filesystem::is_regular_file(slot / "save.sac")) << slot;
    EXPECT_GT(std::filesystem::file_size(slot / "save.sac"), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(slot / kSaveImageFileName));

    // What the load must undo: money spent, the fog lifted, Reed sent off, the player moved.
    player->SetMoney(0, 0);
    Area()->RevealAllFogOfWar();
    player->SelectHenchman(CPlayerCreature::kNoHenchman, 0, kInvalidObjectId, kInvalidObjectId, 1);
    player->SetPosition(Vector{savedAt.x + 2.0f, savedAt.y, savedAt.z}, 1);
    Frames(*m_loop, 2);

    Step("a load from the load page");
    // The page lists the new slot first; Load brings the saved game back.
    auto* load = OpenTab<CPanelLoadGame>(6);
    ASSERT_NE(load, nullptr) << "the load page opened";
    ASSERT_GE(load->m_ListboxGames.GetItemCount(), 1);
    ClickOn(*m_loop, *load, *load->m_ListboxGames.GetItem(0), &load->m_ListboxGames);
    ClickOn(*m_loop, *load, load->m_ButtonLoad);
    if (auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation))
        ClickOn(*m_loop, *box, box->GetOkButton());
    ASSERT_TRUE(FramesUntil([&] { return Gui().GetPanel(kPanelInGameTabs) == nullptr && InArea("fenhold"); }, 200))
        << "the slot loaded";
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    player = Player();
    EXPECT_EQ(player->GetMoney(), savedMoney);
    EXPECT_EQ(player->GetExperience(), savedExperience);
    EXPECT_EQ(player->GetHealth(), savedHealth);
    EXPECT_NEAR(player->GetPosition().x, savedAt.x, 0.5f);
    EXPECT_NEAR(player->GetPosition().y, savedAt.y, 0.5f);
    EXPECT_EQ(Area()->GetFogOfWarWords(), fog) << "the fog as it was saved";
    EXPECT_NE(player->GetHenchmanObject(0), nullptr) << "Reed is with the player again";
    ASSERT_NE(Watch(), nullptr);
    EXPECT_TRUE(Watch()->IsComplete()) << "the watch is done in the loaded game";
    ASSERT_EQ(player->m_aGems.size(), 1u);
    EXPECT_EQ(player->m_aGems[0]->m_nItemId, kMossGem);

    Step("an option changed");
    // The music one step on the options page's audio page, heard at once; the settings file has it once the
    // options page has closed.
    auto* options = OpenTab<CPanelOptions>(8);
    ASSERT_NE(options, nullptr) << "the options page opened";
    ClickOn(*m_loop, *options, *options->m_OptionsListBox.GetItem(0), &options->m_OptionsListBox);
    auto* audio = Gui().GetPanelAs<CPanelOptAudio>(CPanelOptions::kPanelAudio);
    ASSERT_NE(audio, nullptr) << "the audio page opened";
    CGuiSlider* music = audio->GetSlider(1);
    ASSERT_NE(music, nullptr);
    const int32_t volume = music->GetValue();
    Tap(SDL_SCANCODE_DOWN);
    Tap(volume < 100 ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT);
    const int32_t changed = volume < 100 ? volume + 1 : volume - 1;
    EXPECT_EQ(music->GetValue(), changed);
    EXPECT_NEAR(g_pSound->GetMusicVolume(), float(changed) * 0.01f, 1e-4f) << "heard at once";
    ClickOn(*m_loop, *audio, audio->m_ButtonAccept);
    options = Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
    ASSERT_NE(options, nullptr) << "Accept returns to the options";
    EXPECT_EQ(g_pAppBase->m_pOptions->m_nMusicVolume, uint32_t(changed)) << "the options took it";
    const std::string musicInFile = SettingInFile("MusicVolume");

    Step("quitting");
    // The options' last row ends the game after its question; the main menu's Quit ends the program.
    ASSERT_EQ(options->GetRow(5).strRef, CPanelOptions::kQuitStrRef);
    ClickOn(*m_loop, *options, *options->m_OptionsListBox.GetItem(5), &options->m_OptionsListBox);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr) << "Quit asks first";
    ClickOn(*m_loop, *box, box->GetOkButton());
    ASSERT_TRUE(FramesUntil([&] { return Gui().GetPanel(kPanelMainMenu) != nullptr; }, 60)) << "the main menu";
    EXPECT_EQ(Area(), nullptr) << "no game runs any more";
    // The options page saved the options as it closed: the settings file holds the new music volume.
    EXPECT_NE(musicInFile, std::to_string(changed)) << "not written before the page closed";
    EXPECT_EQ(SettingInFile("MusicVolume"), std::to_string(changed)) << "kept in the settings file";
    auto* menu = Gui().GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ClickOn(*m_loop, *menu, *menu->m_ListBoxButtons.GetItem(5), &menu->m_ListBoxButtons);
    box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr) << "the main menu's Quit asks first";
    // The click on OK, a frame after each of its events for as long as the loop goes on.
    bool running = true;
    const auto step = [&] {
        if (!running)
            return;
        m_clock.AdvanceMilliseconds(m_nFrameMs);
        running = m_loop->RunFrame();
    };
    const CGuiRect& at = box->GetExtent();
    const CGuiRect& ok = box->GetOkButton().GetExtent();
    vesktest::PushLeftClick((at.left + ok.left + ok.width / 2) * ScreenWidth / 640,
                            (at.top + ok.top + ok.height / 2) * ScreenHeight / 480, step);
    for (int i = 0; i < 10 && running; ++i)
        step();
    EXPECT_FALSE(running) << "the program ended its loop";
    EXPECT_EQ(g_nPlayThroughExits, 1);
    EXPECT_EQ(g_nPlayThroughExitCode, 0) << "the program exits cleanly";
    Step("done");
}

class PlayThroughEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CArea* Area() { return g_pAppBase->m_pCampaign->GetActiveArea(); }
    static bool InFen()
    {
        CArea* area = Area();
        CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
        return area != nullptr && area->GetTag() == "fenhold" && player != nullptr && player->GetAnimBase() != nullptr;
    }
    CPanelCurSelHench* CompanionPanel()
    {
        return g_pAppBase->m_pGuiManager->GetPanelAs<CPanelCurSelHench>(kPanelHenchman);
    }
};

TEST_F(PlayThroughEndToEnd, ACompanionFightsAtThePlayersSideTheWinPaysAndASaveInTheFenBringsEverythingBack)
{
    BeginNewGame();
    PlayUntilControlled();
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    CPlayerCreature* player = Player();

    // The intro on the shore: skipping it brings Reed into the party, and the companion panel shows it.
    const Vector trigger{-10.0f, -6.0f, 0.0f};
    WalkTowards(trigger, 200, [&] { return campaign->GetCutsceneDepth() != 0; });
    ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "the intro began";
    Frames(*m_loop, 5);
    campaign->m_CutsceneSkipScript = "cs_marsh_skip";
    Click(*m_loop, 320, 240);
    Frames(*m_loop, 5);
    CCreature* reed = player->GetHenchmanObject(0);
    ASSERT_NE(reed, nullptr) << "Reed joined";
    ASSERT_NE(CompanionPanel(), nullptr);
    EXPECT_EQ(CompanionPanel()->GetShownHenchman(), 0);
    EXPECT_STREQ(CompanionPanel()->GetShownName().CStr(), "Reed");

    // The raiders' fight, with Reed at the player's side.
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint32_t experience = player->GetExperience();
    const int32_t money = player->GetMoney();
    const int32_t history = campaign->GetConversationHistoryCount();
    WalkBetween(*a, *b, [&] { return player->m_bInCombat != 0; });
    ASSERT_EQ(player->m_bInCombat, 1) << "the raiders took the player into a fight";
    bool reedFought = false;
    for (int frame = 0; frame < 300 && !reedFought; ++frame)
    {
        Frames(*m_loop, 1);
        reedFought = reed->m_bInCombat != 0 && player->m_bHenchmanCombatSetup != 0;
    }
    ASSERT_TRUE(reedFought) << "Reed joined the fight in its combat setup";
    EXPECT_LT(Apart(*reed, *player), 10.0f) << "at the player's side";

    // The raiders fall: experience and silver, and once the fight is over the rewards are told.
    a->ApplyDeath(0, 1, 0);
    b->ApplyDeath(0, 1, 0);
    EXPECT_EQ(player->GetExperience(), experience + 80);
    EXPECT_EQ(player->GetMoney(), money + 30);
    for (int frame = 0; frame < 400 && (player->m_bInCombat != 0 || player->HasPendingRewards()); ++frame)
        Frames(*m_loop, 1);
    ASSERT_EQ(player->m_bInCombat, 0) << "the fight ended";
    EXPECT_FALSE(player->HasPendingRewards()) << "the win was told";
    EXPECT_EQ(reed->m_bInCombat, 0) << "Reed's fight ended with the player's";
    ASSERT_GT(campaign->GetConversationHistoryCount(), history);
    const CConvHistEntry* line = campaign->GetConversationHistoryLine(campaign->GetConversationHistoryCount() - 1);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->m_Text.m_sText.CStr(), "30 silver, 80 experience");

    // Through the marsh's gate into the fen; Reed comes along.
    player->SetPosition(Vector{-8.5f, 9.0f, player->GetPosition().z}, 0);
    Frames(*m_loop, 2);
    WalkTowards(Vector{-8.5f, 13.0f, 0.0f}, 400, [] { return InFen(); });
    ASSERT_TRUE(InFen()) << "the transition to the fen was not carried out";
    PlayUntilControlled();
    player = Player();
    reed = player->GetHenchmanObject(0);
    ASSERT_NE(reed, nullptr) << "Reed came into the fen";
    EXPECT_TRUE(reed->IsActive());

    // Past the villagers: the path crosses their outline and lifts the fog ahead.
    ASSERT_TRUE(Area()->HasFogOfWar());
    CGameObject* object = ObjectByTag("cw_fenfolk");
    ASSERT_NE(object, nullptr);
    CCrowdObject* crowd = object->AsCrowd();
    ASSERT_NE(crowd, nullptr);
    ASSERT_GT(crowd->GetVehicleCount(), 0);
    const int32_t exploredBefore = ExploredCells();
    float nearest = 1e9f;
    WalkTowards(Vector{-7.0f, 7.5f, 0.0f}, 300, [&] {
        for (int32_t i = 0; i < crowd->GetVehicleCount(); ++i)
        {
            const Vector apart = crowd->GetVehicle(i).m_vPosition - player->GetPosition();
            nearest = std::min(nearest, Vector::Length(Vector{apart.x, apart.y, 0.0f}));
        }
        return player->GetPosition().x < -6.5f;
    });
    EXPECT_LT(player->GetPosition().x, -6.5f) << "the villagers do not stop the player";
    EXPECT_LT(nearest, 2.0f) << "the player went past them";
    EXPECT_GT(ExploredCells(), exploredBefore) << "the walk lifted the fog";
    EXPECT_NE(Area()->GetFOWCellAtPoint(player->GetPosition()), 0);

    // What the save must bring back: the fog, Reed, the focus meter, a worn and a carried gem.
    CStatMeter& meter = player->m_FocusMeter;
    meter.SetCurrent(std::min(meter.GetMaximum(), 42.5f));
    const float focus = meter.GetCurrent();
    const float focusMaximum = meter.GetMaximum();
    const float packets = meter.GetPackets();
    EXPECT_FLOAT_EQ(meter.m_fTimeFactor, 0.4f) << "the sample focus rows set the time factor with the packets";
    const int32_t moss = 9;
    player->AcquireItem(moss, 2, 1);
    ASSERT_EQ(player->m_aGems.size(), 2u);
    ASSERT_EQ(player->EquipGem(0, 0), 1);
    const std::vector<uint32_t> fog = Area()->GetFogOfWarWords();
    const uint32_t savedExperience = player->GetExperience();
    const int32_t savedMoney = player->GetMoney();
    campaign = g_pAppBase->m_pCampaign;
    ASSERT_EQ(campaign->SaveGame("PlayThrough", 0), 1);

    Area()->RevealAllFogOfWar();
    meter.SetCurrent(0.0f);
    player->m_aGems.clear();
    player->UnequipGem(0);
    player->SelectHenchman(CPlayerCreature::kNoHenchman, 0, kInvalidObjectId, kInvalidObjectId, 1);
    ASSERT_EQ(player->GetHenchmanObject(0), nullptr);
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("PlayThrough"), 0, 0));
    Frames(*m_loop, 10);

    ASSERT_TRUE(InFen());
    EXPECT_EQ(Area()->GetFogOfWarWords(), fog) << "the fog as it was saved";
    player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetExperience(), savedExperience);
    EXPECT_EQ(player->GetMoney(), savedMoney);
    EXPECT_EQ(player->m_nActiveHenchman, 0);
    reed = player->GetHenchmanObject(0);
    ASSERT_NE(reed, nullptr) << "Reed is with the player again";
    EXPECT_TRUE(reed->IsActive());
    EXPECT_LT(Apart(*reed, *player), 6.0f);
    ASSERT_NE(CompanionPanel(), nullptr);
    EXPECT_EQ(CompanionPanel()->GetShownHenchman(), 0) << "the companion panel shows Reed again";
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetCurrent(), focus);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetMaximum(), focusMaximum);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetPackets(), packets);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.m_fTimeFactor, 0.4f);
    ASSERT_EQ(player->m_aGems.size(), 1u);
    EXPECT_EQ(player->m_aGems[0]->m_nItemId, moss);
    ASSERT_NE(player->GetGemHolder().GetSocket(0), nullptr);
    EXPECT_EQ(player->GetGemHolder().GetSocket(0)->m_nItemId, moss);
}

} // namespace
