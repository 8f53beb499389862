// The player's combat input: the command buffer, its timing, and the combat table's direct actions; and the
// commands of free play.
#include "app/input/playerinput.h"

#include "../../objects/gameobject_fixture.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/input/explorationcommands.h"
#include "screens/panelfloatstyle.h"
#include "app/input/xbinput.h"
#include "combat/crusteffect.h"
#include "creatures/creature.h"
#include "gui/floaty.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

// Records what the player input asks of its neighbours and answers as the test sets.
class RecordingHost : public CPlayerInputHost
{
public:
    void ExecutePlayerCommand(int32_t buttons) override { pressed.push_back(buttons); }
    void RunPlayerCommand(int32_t buttons) override { released.push_back(buttons); }
    void PostStyleInputEvent(int32_t event) override { styleEvents.push_back(event); }
    bool IsStyleEvadeCapable(int32_t style) override { return style == 5; }
    void CyclePlayerTarget(int32_t forwards) override { cycles.push_back(forwards); }
    int32_t GetTutorialExpectedCategory() override { return expectedCategory; }
    void PostScriptEventToPlayer(int32_t type, int32_t value) override { events.push_back({type, value}); }
    int32_t GetCurrentStyleId(CPlayerCreature&) override { return style; }
    int32_t GetCurrentAnimation(CPlayerCreature&) override { return animation; }
    int DoEvade(CPlayerCreature&, float x, float y, int32_t) override
    {
        evades.push_back({x, y});
        return 1;
    }
    int32_t GetEvadeTapOption() override { return tapOption; }

    std::vector<int32_t> pressed, released, styleEvents, cycles;
    std::vector<std::pair<int32_t, int32_t>> events;
    std::vector<std::pair<float, float>> evades;
    int32_t expectedCategory = -1;
    int32_t style = 5;
    int32_t animation = -1;
    int32_t tapOption = 0;
};

class PlayerInputTest : public objtest::ObjectWorldTest
{
protected:
    // The item table and a crust table of plain rows (crusts are made only from its rows).
    std::map<int, std::string> Tables() override
    {
        vesktest::TwoDATable crusts;
        crusts.columns = {"Label"};
        for (int row = 0; row < 200; ++row)
            crusts.Row({"r" + std::to_string(row)});
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()}, {37, vesktest::Build2DAText(crusts)}};
    }

    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        // The player input reads the application object's modes and reaches the campaign through it.
        m_pApp = std::make_unique<CAppBase>();
        m_pApp->m_pCampaign = Campaign();
        g_pAppBase = m_pApp.get();
        m_Player.m_bInCombat = 1;
        Campaign()->SetPlayerCreature(&m_Player);
    }

    void TearDown() override
    {
        Campaign()->SetPlayerCreature(nullptr);
        g_pAppBase = nullptr;
        m_pApp.reset();
        ObjectWorldTest::TearDown();
    }

    // A frame of the combat table: the given records set, the rest 0.
    void Frame(std::initializer_list<std::pair<int, int32_t>> values)
    {
        CInputControlTable table;
        for (const auto& [record, value] : values)
            table.GetRecord(record).nValue = value;
        m_Input.ProcessCombatInput(&table);
    }

    RecordingHost m_Host;
    CPlayerCreature m_Player{CObjectId::Make(0, kObjectTypePlayerCreature, 0, false, true, 0)};
    CPlayerInput m_Input{nullptr, &m_Host};
    std::unique_ptr<CAppBase> m_pApp;
};

TEST_F(PlayerInputTest, PressesAFrameApartFlushTogetherAndReleasesFollow)
{
    m_Input.AddCommand(CPlayerInput::kCommandPress, 17);
    m_Input.Update();
    m_Input.AddCommand(CPlayerInput::kCommandPress, 14);
    m_Input.Update();
    EXPECT_TRUE(m_Host.pressed.empty());
    // After a reset the first buffered command is flushed by the third update that finds it.
    m_Input.Update();
    ASSERT_EQ(m_Host.pressed, std::vector<int32_t>{0x101});
    EXPECT_EQ(m_Input.GetButtonsDown(), 0x101);
    EXPECT_FALSE(m_Input.HasBufferedCommands());

    // Later commands flush on the second update; only buttons that are down are released.
    m_Input.AddCommand(CPlayerInput::kCommandRelease, 17);
    m_Input.AddCommand(CPlayerInput::kCommandRelease, 0);
    m_Input.Update();
    EXPECT_TRUE(m_Host.released.empty());
    m_Input.Update();
    EXPECT_EQ(m_Host.released, std::vector<int32_t>{0x1});
    EXPECT_EQ(m_Input.GetButtonsDown(), 0x100);
}

TEST_F(PlayerInputTest, AFullGroupDropsTheEighthPress)
{
    for (int i = 0; i < 7; ++i)
        m_Input.AddCommand(CPlayerInput::kCommandPress, 0);
    m_Input.AddCommand(CPlayerInput::kCommandPress, 17);
    EXPECT_EQ(m_Input.GetCommand(0, 6).record, 0);
    m_Input.FlushCommands();
    EXPECT_EQ(m_Host.pressed, std::vector<int32_t>{0x10});
    // Unknown types store nothing.
    m_Input.AddCommand(5, 17);
    EXPECT_FALSE(m_Input.HasBufferedCommands());
}

TEST_F(PlayerInputTest, EnableBitsGatePressesButNotBuffering)
{
    m_Input.SetActionEnabled(CPlayerInput::kActionAttack, false);
    m_Input.SetActionEnabled(14, false); // outside the bits: ignored
    EXPECT_FALSE(m_Input.IsActionEnabled(CPlayerInput::kActionAttack));
    EXPECT_TRUE(m_Input.IsActionEnabled(CPlayerInput::kActionStyleSelect));
    EXPECT_FALSE(m_Input.IsActionEnabled(14));

    m_Input.AddCommand(CPlayerInput::kCommandPress, 17);
    EXPECT_TRUE(m_Input.HasBufferedCommands());
    m_Input.FlushCommands();
    EXPECT_TRUE(m_Host.pressed.empty());
    EXPECT_EQ(m_Input.GetButtonsDown(), 0);
}

TEST_F(PlayerInputTest, HeldBlockCountsOnceAfterAClearAndNotDuringTheSpecialBlock)
{
    m_Input.AddCommand(CPlayerInput::kCommandHeld, 0);
    m_Input.FlushCommands();
    m_Input.AddCommand(CPlayerInput::kCommandHeld, 0);
    m_Input.FlushCommands();
    EXPECT_EQ(m_Host.pressed, std::vector<int32_t>{0x10});

    // Style 76 in a block animation: block is neither pressed nor released, only dropped from the buttons.
    m_Host.style = 76;
    m_Host.animation = 195;
    m_Input.AddCommand(CPlayerInput::kCommandRelease, 0);
    m_Input.FlushCommands();
    EXPECT_TRUE(m_Host.released.empty());
    EXPECT_EQ(m_Input.GetButtonsDown(), 0);
    m_Input.AddCommand(CPlayerInput::kCommandPress, 0);
    m_Input.FlushCommands();
    EXPECT_EQ(m_Host.pressed.size(), 1u);
}

TEST_F(PlayerInputTest, BlockReleasedDuringCombatPauseIsDeliveredAtTheNextClear)
{
    m_pApp->m_bCombatPause = 1;
    m_Input.AddCommand(CPlayerInput::kCommandRelease, 0);
    EXPECT_TRUE(m_Input.IsReleasePending());
    EXPECT_FALSE(m_Input.HasBufferedCommands());
    // Presses buffered during the pause are dropped by the flush.
    m_Input.AddCommand(CPlayerInput::kCommandPress, 17);
    m_Input.FlushCommands();
    EXPECT_TRUE(m_Host.pressed.empty());

    m_pApp->m_bCombatPause = 0;
    m_Input.ClearCommandBuffer();
    EXPECT_EQ(m_Host.released, std::vector<int32_t>{0x10});
    EXPECT_FALSE(m_Input.IsReleasePending());
}

TEST_F(PlayerInputTest, BothTriggersToggleFreeTargetingOncePerTwoFrames)
{
    m_Host.expectedCategory = 10;
    Frame({{25, 1}, {26, 1}});
    EXPECT_TRUE(m_Host.GetFreeTargeting(m_Player));
    EXPECT_TRUE(m_Host.cycles.empty());
    m_Input.Update();
    // Within the cooldown a second toggle is ignored.
    Frame({{25, 1}, {26, 3}});
    EXPECT_TRUE(m_Host.GetFreeTargeting(m_Player));
    m_Input.Update();
    Frame({{25, 1}, {26, 3}});
    EXPECT_FALSE(m_Host.GetFreeTargeting(m_Player));
    EXPECT_EQ(m_Host.events, (std::vector<std::pair<int32_t, int32_t>>{{11, 1055}}));
}

TEST_F(PlayerInputTest, OneTriggerCyclesTheTargetAndTellsTheTutorial)
{
    struct Case
    {
        int record;
        bool targetEventBit;
        int32_t forwards;
        int32_t expected;
        int32_t event;
    };
    // Tutorial waits for category 6: right trigger's own event, else the other-category event.
    const Case cases[] = {
        {25, false, 1, 6, 1052},
        {26, false, 0, 6, 1065},
        {25, true, 1, 8, 1054},
    };
    for (const Case& c : cases)
    {
        RecordingHost host;
        host.expectedCategory = c.expected;
        CPlayerInput input(nullptr, &host);
        input.SetActionEnabled(CPlayerInput::kActionTargetEvent, c.targetEventBit);
        CInputControlTable table;
        table.GetRecord(c.record).nValue = 1;
        input.ProcessCombatInput(&table);
        EXPECT_EQ(host.cycles, std::vector<int32_t>{c.forwards});
        EXPECT_TRUE(host.GetFreeTargeting(m_Player));
        EXPECT_EQ(input.GetTargetCooldown(), 2);
        EXPECT_EQ(host.events, (std::vector<std::pair<int32_t, int32_t>>{{11, c.event}}));
    }
}

TEST_F(PlayerInputTest, DoubleTapEvadesOnlyWithTheOptionAndAnEvadeStyle)
{
    struct Case
    {
        int32_t option;
        int32_t style;
        bool evades;
    };
    const Case cases[] = {{0, 5, true}, {2, 5, true}, {1, 5, false}, {0, 7, false}, {0, 76, true}};
    for (const Case& c : cases)
    {
        RecordingHost host;
        host.tapOption = c.option;
        host.style = c.style;
        CPlayerInput input(nullptr, &host);
        CInputControlTable table;
        table.GetRecord(19).tapCount = 1;
        table.GetRecord(19).tapDirection = 32767;
        input.ProcessCombatInput(&table);
        if (c.evades)
        {
            ASSERT_EQ(host.evades.size(), 1u);
            EXPECT_FLOAT_EQ(host.evades[0].first, 1.0f);
            EXPECT_EQ(host.evades[0].second, 0.0f);
            EXPECT_EQ(host.styleEvents, std::vector<int32_t>{1050});
            EXPECT_EQ(input.GetInputState(), CPlayerInput::kInputStateEvading);
            EXPECT_EQ(table.GetRecord(19).tapCount, 0);
            // Block not held while evading buffers its release.
            EXPECT_EQ(input.GetCommand(1, 0).type, CPlayerInput::kCommandRelease);
            EXPECT_EQ(input.GetCommand(1, 0).record, 0);
        }
        else
        {
            EXPECT_TRUE(host.evades.empty()) << c.option << " " << c.style;
            EXPECT_EQ(input.GetInputState(), 0);
        }
    }
}

TEST_F(PlayerInputTest, CombatRecordsBufferCommandsOnlyInCombat)
{
    Frame({{17, 1}, {0, 3}});
    EXPECT_EQ(m_Input.GetCommand(0, 0).record, 0);
    EXPECT_EQ(m_Input.GetCommand(0, 0).type, 3);
    EXPECT_EQ(m_Input.GetCommand(0, 1).record, 17);

    // Out of combat mode the first live record stops the frame.
    m_Input.ClearCommandBuffer();
    m_Player.m_bInCombat = 0;
    Frame({{17, 1}});
    EXPECT_FALSE(m_Input.HasBufferedCommands());
}

TEST_F(PlayerInputTest, CombatPauseTogglesAndSuppressesTheMenuThatFrame)
{
    m_Host.expectedCategory = 9;
    Frame({{16, 1}, {18, 1}});
    EXPECT_EQ(m_pApp->m_bCombatPause, 1);
    EXPECT_EQ(m_pApp->m_bOpenInGameTabs, 0);
    Frame({{16, 1}});
    EXPECT_EQ(m_pApp->m_bCombatPause, 0);
    EXPECT_EQ(m_Host.events, (std::vector<std::pair<int32_t, int32_t>>{{11, 1056}, {11, 1057}}));
    Frame({{18, 1}});
    EXPECT_EQ(m_pApp->m_bOpenInGameTabs, 1);
}

TEST_F(PlayerInputTest, ResetEndsChiHealAndPowerUp)
{
    m_Player.SetStatus(5, 1, -1, 2.0f);
    m_Player.SetStatus(22, 1, -1, 2.0f);
    m_Input.AddCommand(CPlayerInput::kCommandPress, 17);
    m_Input.Reset();
    EXPECT_FALSE(m_Player.HasStatus(5));
    EXPECT_FALSE(m_Player.HasStatus(22));
    EXPECT_FALSE(m_Input.HasBufferedCommands());
    EXPECT_EQ(m_Input.GetWaitingFrames(), 0);
}

} // namespace

namespace
{

// Free play's command 7: chi heals a short health while chi lasts; without chi the warning shows once while
// its crust lasts; a release ends the heal; full health asks nothing.
TEST_F(PlayerInputTest, TheExplorationChiHealHealsFromChiAndWarnsOnceWithoutIt)
{
    constexpr int kChiHeal = 5;
    constexpr int32_t kNoChiCrust = 180;
    m_Player.m_bInCombat = 0;
    m_Player.SetHealthBase(100);
    m_Player.SetChiBase(10);
    m_Player.SetFlagBits(OBJECT_FLAG_ACTIVE, 1); // crusts are worn only by active creatures
    m_Player.m_FocusMeter.SetMaximum(5.0f);
    CCrustEffect::ClearAll();
    CreateFloatyLists();
    auto command = [&](int32_t state)
    {
        CInputControlTable table;
        table.GetRecord(kCommandChiHeal).nValue = state;
        HandleExplorationCommands(m_Player, table);
    };

    m_Player.SetHealth(50);
    m_Player.SetChi(0.0f);
    command(1);
    command(3);
    command(3);
    EXPECT_EQ(GetFloatyCount(), 1) << "once while the crust lasts";
    EXPECT_NE(CCrustEffect::Find(m_Player.GetObjectId(), kNoChiCrust), nullptr);
    EXPECT_FALSE(m_Player.HasStatus(kChiHeal));

    m_Player.SetChi(5.0f);
    command(1);
    EXPECT_TRUE(m_Player.HasStatus(kChiHeal));
    command(0);
    EXPECT_TRUE(m_Player.HasStatus(kChiHeal)) << "an idle command is skipped";
    command(2);
    EXPECT_FALSE(m_Player.HasStatus(kChiHeal)) << "released";

    m_Player.SetHealth(100);
    command(1);
    EXPECT_FALSE(m_Player.HasStatus(kChiHeal)) << "nothing to heal";
    EXPECT_EQ(GetFloatyCount(), 1);
    CCrustEffect::ClearAll();
}

// Free play's switches: each command's word changes only under its conditions.
TEST_F(PlayerInputTest, TheExplorationSwitchesChangeOnlyUnderTheirConditions)
{
    m_Player.m_bInCombat = 0;
    auto command = [&](int32_t record, int32_t state = 1)
    {
        CInputControlTable table;
        table.GetRecord(record).nValue = state;
        return HandleExplorationCommands(m_Player, table);
    };

    command(kCommandRequest, 3);
    EXPECT_EQ(m_pApp->m_bRequestedPause, 0) << "Start held is no press";
    command(kCommandRequest);
    command(kCommandGlobalRequest, 3);
    EXPECT_EQ(m_pApp->m_bRequestedPause, 1) << "Start asks for the pause";
    EXPECT_EQ(m_pApp->m_bRequestedPauseMenu, 1) << "with its banner";
    EXPECT_EQ(g_bQuickSaveRequested, 1) << "command 40 is the quick save the main loop serves";
    g_bQuickSaveRequested = 0;
    m_pApp->m_bRequestedPause = m_pApp->m_bRequestedPauseMenu = 0;

    // Command 34 toggles only in free play's input state and unpaused.
    m_pApp->m_nInputState = kInputStateGui;
    command(kCommandInputScratch);
    EXPECT_EQ(m_Player.m_nInputScratch, 0);
    m_pApp->m_nInputState = kInputStateExploration;
    command(kCommandInputScratch);
    EXPECT_EQ(m_Player.m_nInputScratch, 1);
    command(kCommandInputScratch, 3);
    EXPECT_EQ(m_Player.m_nInputScratch, 1) << "held is no press";
    m_pApp->m_bPaused = 1;
    command(kCommandInputScratch);
    EXPECT_EQ(m_Player.m_nInputScratch, 1);

    // Paused, the selection does not step; unpaused 14 and 15 step once a frame each way.
    command(kCommandSelectNext);
    EXPECT_EQ(m_Player.m_nSelectionCycle, 0);
    m_pApp->m_bPaused = 0;
    command(kCommandSelectPrevious);
    EXPECT_EQ(m_Player.m_nSelectionCycle, -1);
    EXPECT_EQ(m_Player.m_bSelectionBackwards, 1);

    // Command 11 asks for the pause with its menu, and again for the end of it.
    command(kCommandPause);
    EXPECT_EQ(m_pApp->m_bRequestedPause, 1);
    EXPECT_EQ(m_pApp->m_bRequestedPauseMenu, 1);
    m_pApp->m_bPaused = 1;
    command(kCommandPause);
    EXPECT_EQ(m_pApp->m_bRequestedPause, 0);
    m_pApp->m_bPaused = 0;

    // Command 13: status 40 needs the stance word 1 or 2 and no focus mode; otherwise it goes.
    m_pApp->m_nStanceWord = 1;
    m_Player.m_bRoomCameraRequest = 1;
    command(kCommandStatus40);
    EXPECT_TRUE(m_Player.HasStatus(40));
    EXPECT_EQ(m_Player.m_bRoomCameraRequest, 0);
    m_pApp->m_nStanceWord = 0;
    command(kCommandStatus40);
    EXPECT_FALSE(m_Player.HasStatus(40));

    // Command 18: focus mode toggles while there is focus; without it focus mode ends with its crust.
    CCrustEffect::ClearAll();
    m_Player.SetFlagBits(OBJECT_FLAG_ACTIVE, 1); // crusts are worn only by active creatures
    m_Player.m_FocusMeter.SetMaximum(5.0f);
    command(kCommandFocus);
    EXPECT_TRUE(m_Player.HasStatus(18));
    command(kCommandFocus);
    EXPECT_FALSE(m_Player.HasStatus(18));
    command(kCommandFocus);
    m_Player.m_FocusMeter.SetCurrent(0.0f);
    command(kCommandFocus);
    EXPECT_FALSE(m_Player.HasStatus(18));
    EXPECT_NE(CCrustEffect::Find(m_Player.GetObjectId(), 181), nullptr);
    CCrustEffect::ClearAll();

    // Command 6 needs a camera behaviour that has a room camera to go to: without one nothing changes.
    EXPECT_TRUE(command(kCommandRoomCamera));
    EXPECT_EQ(m_Player.m_bRoomCameraRequest, 0);
}

// A selector panel that records what the commands ask of it.
class RecordingSelector : public CGuiPanel, public IFloatStyleSelector
{
public:
    explicit RecordingSelector(CGuiManager* manager) : CGuiPanel(manager) {}
    float GetSelectorAlpha() const override { return alpha; }
    bool IsSelectorActive() const override { return active; }
    void FadeSelectorIn(float to, float seconds, float hold) override { fades.push_back({to, seconds, hold}); }
    void ScheduleSelectorFadeOut(float hold) override { fadeOuts.push_back(hold); }
    void PressSelectorSlot(int32_t slot, int32_t code) override { presses.push_back({slot, code}); }
    void RepeatSelectorSlot(int32_t slot, int32_t code) override { repeats.push_back({slot, code}); }
    void HandleSelectorInput(int32_t slot, int32_t state) override { inputs.push_back({slot, state}); }

    float alpha = 0.5f;
    bool active = true;
    std::vector<std::vector<float>> fades;
    std::vector<float> fadeOuts;
    std::vector<std::pair<int32_t, int32_t>> presses, repeats, inputs;
};

// Commands 20-33 press the selector's direction and style slots, fading it in when not fully shown.
TEST_F(PlayerInputTest, TheStyleSelectorCommandsPressItsSlotsAndFadeItIn)
{
    CGuiPanelManager gui;
    m_pApp->m_pGuiManager = &gui;
    auto* selector = new RecordingSelector(&gui);
    gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, selector);
    auto command = [&](int32_t record, int32_t state)
    {
        CInputControlTable table;
        table.GetRecord(record).nValue = state;
        HandleExplorationCommands(m_Player, table);
    };

    command(20, 1);
    command(23, -1);
    command(24, 1);
    command(33, -1);
    using Press = std::pair<int32_t, int32_t>;
    EXPECT_EQ(selector->presses, (std::vector<Press>{{10, -1}, {13, 2}, {0, 1}, {9, 2}}));
    ASSERT_EQ(selector->fades.size(), 4u) << "half shown: every press fades it in";
    EXPECT_EQ(selector->fades[0], (std::vector<float>{1.0f, 0.5f, 5.0f}));

    selector->alpha = 1.0f;
    command(25, 1);
    EXPECT_EQ(selector->fades.size(), 4u);
    EXPECT_EQ(selector->fadeOuts, std::vector<float>{5.0f}) << "fully shown: only the fade-out moves";

    // Held repeats only out of combat; releases go to the selector's own handling.
    m_Player.m_bInCombat = 1;
    command(26, 3);
    EXPECT_TRUE(selector->repeats.empty());
    m_Player.m_bInCombat = 0;
    command(26, -3);
    EXPECT_EQ(selector->repeats, (std::vector<Press>{{2, -3}}));
    command(27, 2);
    EXPECT_EQ(selector->inputs, (std::vector<Press>{{3, 2}}));

    g_bStyleSelectorHidden = 0;
    selector->alpha = 0.0f;
    command(27, 2);
    EXPECT_EQ(g_bStyleSelectorHidden, 1);
    g_bStyleSelectorHidden = 0;
    gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, nullptr);
    m_pApp->m_pGuiManager = nullptr;
}

// The HUD's own selector takes commands 20-23 as its down, left, right and up directions and 24-33 as its
// numbered slots.
TEST_F(PlayerInputTest, TheStyleSelectorCommandsReachTheHudSelectorsDirectionsAndSlots)
{
    CGuiPanelManager gui;
    m_pApp->m_pGuiManager = &gui;
    auto* selector = new CPanelFloatStyle(&gui);
    gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, selector);
    const std::pair<int32_t, int32_t> cases[] = {{20, CPanelFloatStyle::kDown}, {21, CPanelFloatStyle::kLeft},
                                                 {22, CPanelFloatStyle::kRight}, {23, CPanelFloatStyle::kUp},
                                                 {24, 0}, {33, 9}};
    for (const auto& [record, slot] : cases)
    {
        CInputControlTable table;
        table.GetRecord(record).nValue = 1;
        HandleExplorationCommands(m_Player, table);
        EXPECT_EQ(selector->m_nChosenSlot, slot) << "command " << record;
    }
    gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, nullptr);
    m_pApp->m_pGuiManager = nullptr;
}

// At full health a press of command 7 plays the full-health cue once; holding it does not repeat it.
TEST_F(PlayerInputTest, TheChiHealAtFullHealthPlaysTheFullHealthCueOnAPress)
{
    struct CueHost : CPlayerInputHost
    {
        void PlayFullHealthFeedback(CPlayerCreature&) override { ++cues; }
        int cues = 0;
    } host;
    m_Player.SetHealthBase(100);
    m_Player.SetHealth(100);
    CInputControlTable table;
    table.GetRecord(kCommandChiHeal).nValue = 1;
    HandleExplorationCommands(m_Player, table, &host);
    table.GetRecord(kCommandChiHeal).nValue = 3;
    HandleExplorationCommands(m_Player, table, &host);
    EXPECT_EQ(host.cues, 1);
    EXPECT_FALSE(m_Player.HasStatus(5));
}

// The evade after the commands spends the second counter first, and nothing evades while paused, in focus
// mode or in the wrong stance.
TEST_F(PlayerInputTest, TheExplorationEvadeSpendsACounterOnlyWhenTheGameAllowsIt)
{
    m_Player.m_bInCombat = 0;
    int32_t a = 1;
    int32_t b = 2;
    m_pApp->m_bPaused = 1;
    EXPECT_FALSE(HandleExplorationEvade(m_Player, a, b, 1.0f, 0.0f));
    m_pApp->m_bPaused = 0;
    m_Player.SetStatus(18, 1, -1, 0.0f);
    EXPECT_FALSE(HandleExplorationEvade(m_Player, a, b, 1.0f, 0.0f));
    m_Player.SetStatus(18, 0, -1, 0.0f);
    m_pApp->m_nStanceWord = 1;
    EXPECT_FALSE(HandleExplorationEvade(m_Player, a, b, 1.0f, 0.0f));
    EXPECT_EQ(b, 2);

    m_pApp->m_nStanceWord = 2;
    EXPECT_TRUE(HandleExplorationEvade(m_Player, a, b, 1.0f, 0.0f));
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 1) << "the second counter goes first";
    EXPECT_TRUE(HandleExplorationEvade(m_Player, a, b, 1.0f, 0.0f));
    EXPECT_EQ(a, 0);
    EXPECT_FALSE(HandleExplorationEvade(m_Player, a, b, 1.0f, 0.0f));
}

} // namespace
