/*
 * Drives the application object through input states, control maps, pausing, focus mode, the
 * camera, screen tint and timed events, and checks the state each step leaves behind. Many tests
 * call the application directly, while those that need a whole frame create a CMainLoop and call
 * RunFrame. Time is moved by advancing the fixture's clock or by setting the frame time. The
 * campaign holds the test's player by plain pointer, so the pointer is set back to null before
 * that player goes away. FocusMode adds an area with creatures and also serves the camera test.
 */
#include "app/appbase.h"

#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/inputstaterequest.h"
#include "app/mainloop.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "combat/crusteffect.h"
#include "creatures/creature.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/floaty.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/worldtimer.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "screens/panelcutskip.h"
#include "screens/panelplayerstatus.h"
#include "sound/qorsound.h"
#include "world/area.h"

#include "../creatures/rulesandmodels.h"
#include "app/appfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace
{

// Adds nothing to the fixture; its name becomes the name of the test group.
class AppUpdate : public vesktest::AppFrameFixture
{
};

// ---- Input states
// ------------------------------------------------------------------------------------------

TEST(InputStateTokens, KindsSelectTheirInputStates)
{
    // The index is the kind: kind 3 gives state 2 and kind 5 gives state 6. Kinds 2, 7 and 8 give
    // state 5, as does the out-of-range kind -1 below.
    const uint32_t expected[] = {1, 0, 5, 2, 3, 6, 4, 5, 5};
    for (int32_t kind = 0; kind < 9; ++kind)
        EXPECT_EQ(InputStateForTokenKind(kind), expected[kind]) << "kind " << kind;
    EXPECT_EQ(InputStateForTokenKind(-1), 5u);
}

TEST_F(AppUpdate, TheTopTokenDecidesTheInputStateAndAnEmptyStackChangesNothing)
{
    const int before = GetInputStateRequestCount();
    // A request counts from its construction to its destruction. Holding them in unique_ptr lets
    // the test remove them in an order of its choice, including from the middle of the stack.
    auto gui = std::make_unique<CInputStateRequest>(CInputStateRequest::kGui);
    EXPECT_EQ(m_app->m_nInputState, 1);
    auto movie = std::make_unique<CInputStateRequest>(CInputStateRequest::kMovie);
    EXPECT_EQ(m_app->m_nInputState, 3);
    // Two requests of the same kind must remain two entries; the serial is what tells them apart.
    auto secondMovie = std::make_unique<CInputStateRequest>(CInputStateRequest::kMovie);
    EXPECT_NE(movie->GetSerial(), secondMovie->GetSerial());

    gui.reset(); // from below the top: the state is applied again and stays the movie's
    EXPECT_EQ(m_app->m_nInputState, 3);
    auto placeable = std::make_unique<CInputStateRequest>(CInputStateRequest::kPlaceable);
    EXPECT_EQ(m_app->m_nInputState, 6);
    placeable.reset();
    EXPECT_EQ(m_app->m_nInputState, 3);
    // With the placeable gone, the two movie requests are the last ones. Removing both empties the
    // stack, and the state stays at the movie's 3.
    secondMovie.reset();
    movie.reset();
    EXPECT_EQ(GetInputStateRequestCount(), before);
    EXPECT_EQ(m_app->m_nInputState, 3) << "an empty stack leaves the state as it was";
}

TEST_F(AppUpdate, EnteringAStateReportsItOnceAndLeavingPlayerInputDropsTheStatus)
{
    CPlayerCreature player(0x28000000u);
    m_app->m_pCampaign->SetPlayerCreature(&player);
    // Entering state 5 comes first, so that the second call with 5 is a call without a change.
    m_app->SetInputState(5);
    // This 5 is a status number, not the input state of the same value. The status is set after
    // the state is entered, so the next two calls show that staying keeps it and leaving clears
    // it.
    player.SetStatus(5, 1, -1, 2.0f);
    m_app->SetInputState(5);
    EXPECT_TRUE(player.HasStatus(5)) << "no change, nothing left";
    m_app->SetInputState(1);
    EXPECT_FALSE(player.HasStatus(5));
    // State 5 was requested twice, but its line must appear once, since the second request changed
    // nothing.
    EXPECT_EQ(OutputCount("PC - Initial Input State Update.\n"), 1);
    EXPECT_EQ(OutputCount("GUI - Initial Input State Update.\n"), 1);
    // A copy of the whole output, so that a line of any wording from states 4 or 6 would fail the
    // comparison.
    const std::string before = m_output;
    m_app->SetInputState(4);
    m_app->SetInputState(6);
    EXPECT_EQ(m_app->m_nInputState, 6);
    EXPECT_EQ(m_output, before) << "states 4 and 6 only store";
    m_app->m_pCampaign->SetPlayerCreature(nullptr);
}

TEST_F(AppUpdate, TheGuiSetsAPendingTransitionThatAKnownAreaCarriesOutAndAnUnknownOneDrops)
{
    CCampaign& campaign = *m_app->m_pCampaign;
    CAreaListEntry marsh;
    marsh.m_sTag = "marsh";
    // The entry behind the index 0 expected at the end of the test; no entry is added for \"fen\",
    // which makes that tag unknown.
    campaign.m_aAreaList.Add(marsh);
    IGuiHost* host = GetGuiHost();
    ASSERT_NE(host, nullptr);

    // The names are refused when they are set, not later: the pending tag is checked without
    // running an update in between.
    host->SetPendingAreaNames("marsh", "wp_gate");
    EXPECT_TRUE(campaign.m_sPendingAreaTag.IsEmpty()) << "no player, nothing kept";

    CPlayerCreature player(0x28000000u);
    campaign.SetPlayerCreature(&player);
    player.SetStatus(CCreature::kStatusDying, 1, -1, 0.0f);
    host->SetPendingAreaNames("marsh", "wp_gate");
    EXPECT_TRUE(campaign.m_sPendingAreaTag.IsEmpty()) << "a dying player goes nowhere";
    // Cleared again, because a player still marked as dying would have the next two requests
    // refused as well.
    player.SetStatus(CCreature::kStatusDying, 0, -1, 0.0f);

    host->SetPendingAreaNames("fen", "wp_gate");
    // Setting the names only stores them; this call looks the tag up in the area list and either
    // raises the request or drops both names.
    campaign.UpdateAreaAndRequests();
    EXPECT_TRUE(campaign.m_sPendingAreaTag.IsEmpty()) << "an unknown area is dropped";
    EXPECT_TRUE(campaign.m_sPendingWaypointTag.IsEmpty());
    EXPECT_EQ(campaign.m_bAreaTransitionRequested, 0u);

    host->SetPendingAreaNames("marsh", "wp_gate");
    campaign.UpdateAreaAndRequests();
    EXPECT_EQ(campaign.m_nPendingAreaIndex, 0);
    EXPECT_STREQ(campaign.m_sPendingWaypointTag.CStr(), "wp_gate");
    EXPECT_EQ(campaign.m_bAreaTransitionRequested, 1u);
    // The request is withdrawn by hand, since the area exists here only as a list entry and
    // carrying out the transition is not part of the test.
    campaign.m_bAreaTransitionRequested = 0;
    campaign.m_sPendingAreaTag = "";
    campaign.SetPlayerCreature(nullptr);
}

TEST_F(AppUpdate, TheCharacterRecordTutorialFollowsThePlayersUnassignedPointsOutOfCombat)
{
    CCampaign& campaign = *m_app->m_pCampaign;
    CGuiPanelManager& gui = *m_app->m_pGuiManager;
    m_app->m_pOptions->m_bPanelFlag = 1;
    IGuiHost* host = GetGuiHost();
    EXPECT_FALSE(host->PlayerHasUnspentPoints()) << "no player";

    CPlayerCreature player(0x28000000u);
    campaign.SetPlayerCreature(&player);
    struct Case
    {
        int32_t points;
        bool combat;
        uint32_t tutorial;
    };
    // The third case has points too, so PlayerHasUnspentPoints is true in it. That the tutorial is
    // still 0 shows that combat is tested separately from the points.
    for (const Case& c : {Case{0, false, 0u}, Case{2, false, 125344u}, Case{2, true, 0u}})
    {
        player.m_nUnassignedPts = c.points;
        player.SetCombatMode(c.combat ? 1 : 0);
        EXPECT_EQ(host->PlayerHasUnspentPoints(), c.points > 0);
        CGuiPanel* record = gui.NewPanel(kPanelCharRecord);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_nTutorialId, c.tutorial) << c.points << " points, combat " << c.combat;
        // Deleted in each round so that the next NewPanel builds the record afresh and picks its
        // tutorial from the new values.
        gui.DeletePanel(kPanelCharRecord);
    }
    player.SetCombatMode(0);
    campaign.SetPlayerCreature(nullptr);
}

TEST_F(AppUpdate, SkippingACutsceneFlashesTheSkipNoticeOnlyWithASkipScript)
{
    CCampaign& campaign = *m_app->m_pCampaign;
    CGuiPanelManager& gui = *m_app->m_pGuiManager;
    // No skip script is set yet, so this call must leave no notice behind.
    GetGuiHost()->SkipCutscene();
    EXPECT_EQ(gui.GetPanel(kPanelCutSkip), nullptr);

    campaign.m_CutsceneSkipScript = "cut_skip_all";
    GetGuiHost()->SkipCutscene();
    CGuiPanel* notice = gui.GetPanel(kPanelCutSkip);
    ASSERT_NE(notice, nullptr);
    EXPECT_FLOAT_EQ(notice->GetAlpha(), 1.0f);
    EXPECT_EQ(campaign.m_bSkipScriptRunning, 0u);
    auto* prompt = dynamic_cast<CPanelCutSkip*>(notice);
    ASSERT_NE(prompt, nullptr) << "the skip prompt's own class";
    EXPECT_FALSE(prompt->GetButtonLabel().GetBorder().GetProps().m_Fill.IsValid()) << "no button picture";
    EXPECT_EQ(prompt->GetTextLabel().GetText().GetProps().m_nStrRef, 34145);
    // Eight draws of 0.1 s reach 0.8 s: past the fade, yet before the closing at one second, so
    // the notice still exists and its alpha can be read.
    for (int i = 0; i < 8; ++i)
        gui.Draw(0.1f);
    EXPECT_FLOAT_EQ(notice->GetAlpha(), 0.0f) << "faded out half a second later";
    for (int i = 0; i < 3; ++i)
        gui.Draw(0.1f);
    // Eleven draws make 1.1 s. The panel is looked up again because the pointer in `notice` is no
    // longer valid once the panel has closed.
    EXPECT_EQ(gui.GetPanel(kPanelCutSkip), nullptr) << "closed after a second";
}

// ---- Control maps
// ------------------------------------------------------------------------------------------

struct MapCheck
{
    // One expected binding: `control` of `table` feeds `record` with `kind`. A record of -1 means
    // that the control is not bound.
    CXbInput::ETable table;
    int control;
    int record;
    int kind;
};

void ExpectMaps(CXbInput& input, const std::vector<MapCheck>& checks)
{
    for (const MapCheck& c : checks)
    {
        const CInputControlTable& table = input.GetTable(c.table);
        EXPECT_EQ(table.GetRecordIndex(c.control), c.record)
            << "table " << c.table << " control " << c.control;
        // An unbound control has no kind to compare, so the kind given with record -1 is ignored.
        if (c.record >= 0)
        {
            EXPECT_EQ(table.GetKind(c.control), c.kind) << "table " << c.table << " control " << c.control;
        }
    }
}

TEST_F(AppUpdate, ControlMapsBindTheFixedControlsAndTheOptionsActions)
{
    // Fills the tables from the fixed entries and from the button maps in the options; the options
    // are left at their defaults here, so the expected actions are those of the default maps.
    m_app->SetupInputControlTables();
    using T = CXbInput;
    // The first row reads: control 4 of the GUI table feeds record 5 with kind 4. Controls 0 and
    // 17 both feed record 27, and 3 and 16 both feed record 15, which is how two inputs share one
    // action.
    ExpectMaps(m_app->m_Input,
               {
                   // Fixed entries, one or two of each table, and ranges at their ends.
                   // The GUI's: A accepts, B cancels, Start starts; the d-pad and the left stick move the
                   // focus through one pair of records; the wheel feeds 3 and 4; stick clicks feed nothing.
                   {T::kTableGui, 4, 5, 4},
                   {T::kTableGui, 5, 6, 4},
                   {T::kTableGui, 10, 9, 4},
                   {T::kTableGui, 0, 27, 2},
                   {T::kTableGui, 3, 15, 2},
                   {T::kTableGui, 17, 27, 2},
                   {T::kTableGui, 16, 15, 2},
                   {T::kTableGui, 19, 28, 2},
                   {T::kTableGui, 27, 3, 4},
                   {T::kTableGui, 28, 4, 4},
                   {T::kTableGui, 14, -1, 0},
                   {T::kTableExploration, 17, 10, 0},
                   {T::kTableExploration, 29, 24, 5},
                   {T::kTableExploration, 38, 33, 5},
                   {T::kTableExploration, 39, 36, 4},
                   {T::kTableExploration, 43, 40, 4},
                   {T::kTableCombat, 0, 24, 2},
                   {T::kTableCombat, 29, 28, 5},
                   {T::kTableCombat, 42, 41, 4},
                   {T::kTableMinigame, 17, 11, 0},
                   {T::kTableMinigame, 5, 1, 5}, // B drops the bomb
                   {T::kTableMovie, 10, 0, 4},
                   {T::kTablePlaceable, 19, 5, 2},
                   // Actions through the default button maps: map 0 for exploration, map 1 for combat.
                   {T::kTableExploration, 4, 0, 4},   // action 0 -> A
                   {T::kTableExploration, 5, 13, 5},  // action 2 -> B
                   {T::kTableExploration, 6, 19, 4},  // action 9 -> X
                   {T::kTableExploration, 7, 18, 5},  // action 7 -> Y
                   {T::kTableExploration, 9, 7, 5},   // action 1 -> White
                   {T::kTableExploration, 12, 15, 4}, // action 5 -> left trigger
                   {T::kTableExploration, 13, 14, 4}, // action 6 -> right trigger
                   {T::kTableCombat, 4, 17, 5},       // action 0 -> A
                   {T::kTableCombat, 5, 0, 5},        // action 2 -> B
                   {T::kTableCombat, 6, 14, 5},       // action 1 -> X
                   {T::kTableCombat, 7, 11, 4},       // action 5 -> Y
                   {T::kTableCombat, 9, 13, 5},       // action 3 -> White
                   {T::kTableCombat, 8, 3, 5},        // action 4 -> Black
                   {T::kTableCombat, 13, 25, 5},      // action 6 -> right trigger
                   {T::kTableCombat, 12, 26, 5},      // action 7 -> left trigger
               });
}

TEST_F(AppUpdate, ALaterWriteToOneControlReplacesTheEarlierOne)
{
    // Function 9 (the right stick click, control 14) on the button of exploration action 1, written before
    // the fixed entry 14 -> 6, and on the button of action 5, written after it.
    m_app->m_pOptions->SetButtonMapping(0, 9, 1);
    // The tables are built from the options at this call, so a changed mapping has no effect until
    // it is repeated, as it is below.
    m_app->SetupInputControlTables();
    // Action 1 feeds record 7 in the default map, so record 6 shows that the fixed entry was
    // written over it.
    ExpectMaps(m_app->m_Input, {{CXbInput::kTableExploration, 14, 6, 4}});

    m_app->m_pOptions->SetButtonMapping(0, 9, 5);
    m_app->SetupInputControlTables();
    // Record 15 with kind 4 is what action 5 feeds in the default map; here the option was written
    // last and the fixed record 6 is gone.
    ExpectMaps(m_app->m_Input, {{CXbInput::kTableExploration, 14, 15, 4}});
}

TEST_F(AppUpdate, PlaceableControlReadsTheFirstMovedStick)
{
    // One record set to one value, and the name expected for it; null means that no move is read.
    // Record 1 at 3 has a value that is no direction, and record 4 is no stick.
    struct Case
    {
        int record;
        int32_t value;
        const char* input;
    } const cases[] = {
        {1, -1, "left"},   {1, 1, "right"}, {2, -1, "down"}, {2, 1, "up"},
        {5, -1, "closed"}, {5, 1, "open"},  {1, 3, nullptr}, {4, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new table for each case, so that a value set by the case before cannot decide the
        // result.
        CInputControlTable table;
        table.GetRecord(c.record).nValue = c.value;
        const char* input = GetDirectionalPlaceableInput(table);
        if (c.input)
        {
            EXPECT_STREQ(input, c.input) << "record " << c.record << " value " << c.value;
        }
        else
        {
            EXPECT_EQ(input, nullptr) << "record " << c.record << " value " << c.value;
        }
    }
    CInputControlTable both;
    // Record 2 is written first but record 1 wins, so the order of the rules decides and not the
    // order of the writes.
    both.GetRecord(2).nValue = 1;
    both.GetRecord(1).nValue = -1;
    EXPECT_STREQ(GetDirectionalPlaceableInput(both), "left") << "the first rule wins";

    // Without a move, Back asks for a pause toggle with the menu.
    CInputControlTable back;
    back.GetRecord(3).nValue = 1;
    m_app->DirectionalPlaceableInput(&back);
    EXPECT_EQ(m_app->m_bRequestedPause, 1);
    EXPECT_EQ(m_app->m_bRequestedPauseMenu, 1);
}

// ---- Pause
// -------------------------------------------------------------------------------------------------

TEST_F(AppUpdate, PausingFreezesGameTimeAndShowsTheBannerWithTheMenu)
{
    // Opened before the pause, because the notices are read from this panel.
    m_app->m_pGuiManager->NewPanel(kPanelPlayerStatus);
    auto* status = m_app->m_pGuiManager->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus);
    ASSERT_NE(status, nullptr);

    // The first argument pauses or resumes; the second asks for the banner along with it.
    m_app->SetPaused(1, 1);
    EXPECT_EQ(m_app->m_bPaused, 1);
    EXPECT_EQ(m_app->m_bRequestedPause, 1);
    EXPECT_TRUE(m_app->m_pGuiManager->IsPanelOpen(kPanelPauseBanner));
    EXPECT_FALSE(status->HasNotice(5)) << "the pause notice has no icon";
    EXPECT_EQ(m_app->m_pGameTimer->m_bFrozen, 1);
    EXPECT_EQ(m_app->m_pFocusTimer->m_bFrozen, 1);
    EXPECT_EQ(m_app->m_pGameTimer->GetTimeDelta(), 0u);

    // Time passes while both timers are frozen. A timer that caught up on resuming would report
    // these 500 ms instead of 0.
    m_clock.AdvanceMilliseconds(500);
    m_app->SetPaused(0, 1);
    EXPECT_EQ(m_app->m_bPaused, 0);
    EXPECT_FALSE(m_app->m_pGuiManager->IsPanelOpen(kPanelPauseBanner));
    EXPECT_FALSE(status->HasNotice(5));
    EXPECT_EQ(m_app->m_pGameTimer->m_bFrozen, 0);
    EXPECT_EQ(m_app->m_pGameTimer->GetTimeDelta(), 0u) << "the paused half second is not counted";
    EXPECT_EQ(m_app->m_pFocusTimer->GetTimeDelta(), 0u);
}

TEST_F(AppUpdate, ResumingIsRefusedWhileTheKeyBindingPageIsOpen)
{
    m_app->SetPaused(1, 0);
    m_app->m_pGuiManager->NewPanel(kPanelKeyBindings);
    // The refused call leaves nothing pending: after the page is closed the game is still paused
    // until SetPaused is called again.
    m_app->SetPaused(0, 0);
    EXPECT_EQ(m_app->m_bPaused, 1);
    m_app->m_pGuiManager->DeletePanel(kPanelKeyBindings);
    m_app->SetPaused(0, 0);
    EXPECT_EQ(m_app->m_bPaused, 0);
}

TEST_F(AppUpdate, ACombatPauseIsLiftedOnlyOutOfCombatMode)
{
    CPlayerCreature player(0x28000000u);
    m_app->m_pCampaign->SetPlayerCreature(&player);
    CMainLoop loop(0);

    // Asks for the pause without applying it; the frame that follows does that. The 0 leaves out
    // the banner.
    m_app->SetCombatPause(1, 0);
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_EQ(m_app->m_bPaused, 1) << "the next frame pauses";
    EXPECT_FALSE(m_app->m_pGuiManager->IsPanelOpen(kPanelPauseBanner)) << "without the banner";

    // While the player fights, the resume is refused as a whole: both the combat pause and the
    // pause itself must stay.
    player.m_bInCombat = 1;
    m_app->SetPaused(0, 1);
    EXPECT_EQ(m_app->m_bCombatPause, 1) << "the player still fights";
    EXPECT_EQ(m_app->m_bPaused, 1);

    player.m_bInCombat = 0;
    // The count is compared with its earlier value, so resets made by the fixture or the frame
    // above do not matter.
    const int resetsBefore = m_app->m_pCombat->GetPlayerCommandResets();
    // With a combat pause set, this call lifts that one and only requests the resume. m_bPaused
    // therefore stays 1 until the next frame.
    m_app->SetPaused(0, 1);
    EXPECT_EQ(m_app->m_bCombatPause, 0);
    EXPECT_EQ(m_app->m_bPaused, 1) << "only the combat pause is lifted here";
    EXPECT_EQ(m_app->m_pCombat->GetPlayerCommandResets(), resetsBefore + 1);
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_EQ(m_app->m_bPaused, 0) << "the loop applies the resume the combat pause asked for";
    m_app->m_pCampaign->SetPlayerCreature(nullptr);
}

// ---- Focus mode
// --------------------------------------------------------------------------------------------

// An active area with three creatures and the player, the player among the area's slots as well. The
// creatures are in play in the campaign's creature list (crusts are worn only by creatures the campaign
// finds and that are active), and a rules object holds a crust table of plain rows.
class FocusMode : public vesktest::AppFrameFixture
{
protected:
    // The order matters: the override directory, its alias and a resource manager must be in place
    // before the rules tables load, and the creatures must exist before the area lists point to
    // them.
    void SetUp() override
    {
        AppFrameFixture::SetUp();
        vesktest::MakeDirs(m_dir.Join("override"));
        m_base->Get()->GetAliasList()->AddAlias("OVERRIDE", "override");
        // A manager that is already there is used as it is. m_pResMan stays null in that case,
        // which tells TearDown to leave the global alone.
        if (g_pResMan == nullptr)
        {
            m_pResMan = std::make_unique<CQorResMan>();
            g_pResMan = m_pResMan.get();
        }
        m_pRules = std::make_unique<creaturetest::ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable crusts;
        crusts.columns = {"Label"};
        // The refusal test looks for crust 181, so the table needs more than 181 rows; 200 plain
        // rows cover it.
        for (int row = 0; row < 200; ++row)
            crusts.Row({"r" + std::to_string(row)});
        m_pRules->Put(37, crusts);
        m_pRules->Load();
        CCrustEffect::ClearAll();

        m_scene.reset(CreateScene("scene"));
        g_pScene = m_scene.get();
        ASSERT_TRUE(m_app->m_pCampaign->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 3, 0));
        for (uint32_t slot = 0; slot < 3; ++slot)
        {
            CGameObject* object = m_app->m_pCampaign->GetSlotObject(kObjectTypeCreature, slot);
            ASSERT_NE(object, nullptr);
            CCreature* creature = object->AsCreature();
            ASSERT_NE(creature, nullptr);
            creature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
            // A creature without focus points is refused, so those that may focus are given a
            // maximum.
            creature->m_FocusMeter.SetMaximum(10.0f);
            m_creatures.push_back(creature);
        }
        // The null entry stands for an empty slot, which the walk over the area's creatures has to
        // pass over.
        m_area.m_aStaticCreatures = {m_creatures[0], nullptr, m_creatures[1]};
        // The player can be reached both through this list and through the campaign. A factor
        // applied twice would show as 0.25 * 0.25 = 0.0625 in the speed checks.
        m_area.m_aDynamicCreatures = {m_creatures[2], &m_player};
        m_player.m_FocusMeter.SetMaximum(10.0f);
        m_app->m_pCampaign->SetActiveAreaObject(&m_area);
        m_app->m_pCampaign->SetPlayerCreature(&m_player);
    }
    void TearDown() override
    {
        // Undoes the setup while the application still exists. The crusts go first, then the
        // pointers into this fixture, then the scene and the tables, and the base fixture last.
        CCrustEffect::ClearAll();
        m_app->m_pCampaign->SetActiveAreaObject(nullptr);
        m_app->m_pCampaign->SetPlayerCreature(nullptr);
        // The campaign's list owns the creatures and frees them with the application object.
        m_area.m_aStaticCreatures.clear();
        // The area holds plain pointers, one of them to m_player, so emptying the lists frees
        // nothing.
        m_area.m_aDynamicCreatures.clear();
        m_creatures.clear();
        // The global is cleared before the scene is freed, so it does not point to a destroyed
        // scene.
        g_pScene = nullptr;
        m_scene.reset();
        // Depth of field and tint are global settings; without these two calls a test that fails
        // before leaving focus mode would pass them on to the next.
        SetDepthOfField(false);
        DisableScreenTint();
        m_pRules.reset();
        // True only when SetUp created the manager; one that was there before is not touched.
        if (m_pResMan)
        {
            g_pResMan = nullptr;
            m_pResMan.reset();
        }
        AppFrameFixture::TearDown();
    }

    std::unique_ptr<CQorResMan> m_pResMan;
    std::unique_ptr<creaturetest::ScopedRulesTables> m_pRules;
    std::unique_ptr<Scene> m_scene;
    std::vector<CCreature*> m_creatures;
    CPlayerCreature m_player{0x28000000u};
    CArea m_area;
};

TEST_F(FocusMode, AQuarterFactorSlowsAllButTheFocusCreatureAndIsRestored)
{
    CCreature& focus = *m_creatures[1];
    focus.m_FocusMeter.m_fTimeFactor = 0.25f;
    // The body channel gets 1.5 while the creature's overall speed stays 1, so the checks can tell
    // which of the two a step has changed.
    focus.SetAnimationChannelSpeed(CCreature::kBodyChannel, 1.5f);

    m_app->ActivateFocusMode(focus.GetObjectId());
    ASSERT_EQ(m_app->m_nFocusCreature, focus.GetObjectId());
    // The player is in the area's dynamic list and is the campaign's player as well, but the
    // factor must be applied once.
    EXPECT_FLOAT_EQ(m_player.GetAnimationSpeed(), 0.25f);
    EXPECT_FLOAT_EQ(m_creatures[0]->GetAnimationSpeed(), 0.25f);
    EXPECT_FLOAT_EQ(m_creatures[2]->GetAnimationSpeed(), 0.25f);
    EXPECT_DOUBLE_EQ(m_creatures[2]->GetAnimationSpeedCopy(), 0.25);
    EXPECT_FLOAT_EQ(focus.GetAnimationSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(focus.GetAnimationChannelSpeed(CCreature::kBodyChannel), 1.5f) << "keeps its own pace";
    EXPECT_FLOAT_EQ(focus.GetAnimationChannelSpeed(CCreature::kHeadChannel), 1.5f);
    EXPECT_FLOAT_EQ(g_pScene->GetTimeScale(), 0.25f);
    EXPECT_TRUE(GetDepthOfField());
    EXPECT_TRUE(IsScreenTintEnabled());
    EXPECT_TRUE(g_pSound->IsInFocus());
    EXPECT_FLOAT_EQ(m_app->GetFocusTimeScale(), 0.25f);

    // The focus-scaled timer runs at the factor.
    CMainLoop loop(0);
    ASSERT_TRUE(loop.RunFrame());
    // 40 ms of game time at a factor of 0.25 are 10 ms of focus time, hence 0.01 next to 0.04
    // below.
    m_clock.AdvanceMilliseconds(40);
    ASSERT_TRUE(loop.RunFrame());
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_FLOAT_EQ(m_app->m_fFocusFrameTime, 0.01f);
    EXPECT_FLOAT_EQ(m_app->m_fGameFrameTime, 0.04f);

    // Leaving divides the scale back out: 0.25 / 0.25 = 1 for the scene and the slowed creatures.
    m_app->DeactivateFocusMode(1);
    EXPECT_EQ(m_app->m_nFocusCreature, CAppBase::kInvalidObjectId);
    EXPECT_FLOAT_EQ(m_player.GetAnimationSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(m_creatures[0]->GetAnimationSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(m_creatures[2]->GetAnimationSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(focus.GetAnimationSpeed(), 1.5f) << "the focus creature takes its channel's speed";
    EXPECT_FLOAT_EQ(g_pScene->GetTimeScale(), 1.0f) << "the scene factor is divided back out";
    EXPECT_FALSE(GetDepthOfField());
    EXPECT_FALSE(IsScreenTintEnabled());
    EXPECT_FALSE(g_pSound->IsInFocus());
    EXPECT_FLOAT_EQ(m_app->GetFocusTimeScale(), 1.0f);
}

TEST_F(FocusMode, TheFocusCreatureIsRefusedWithoutPointsAStatusOrAPositiveFactor)
{
    // One reason for refusal per row, with the other fields at values that would be accepted;
    // `crusts` is the number of notices expected from two attempts.
    struct Case
    {
        const char* what;
        float points;
        float factor;
        bool status66;
        int crusts; // crust 181 shown on the creature
    } const cases[] = {
        {"no focus points", 0.0f, 0.25f, false, 1},
        {"a factor of 0", 10.0f, 0.0f, false, 0},
        {"a negative factor", 10.0f, -0.5f, false, 0},
        {"a factor that is not a number", 10.0f, std::numeric_limits<float>::quiet_NaN(), false, 0},
        {"status 66", 10.0f, 0.25f, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCreature& creature = *m_creatures[0];
        // The same creature serves all the cases, so points, factor and status are set again in
        // each round.
        creature.m_FocusMeter.SetMaximum(10.0f);
        creature.m_FocusMeter.SetCurrent(c.points);
        // A NaN is neither above nor below zero, so asking whether the factor is <= 0 would not
        // catch it; the refusal has to cover it as well.
        creature.m_FocusMeter.m_fTimeFactor = c.factor;
        creature.SetStatus(CCreature::kStatusNoFocusMode, c.status66, -1, 2.0f);
        const int floaties = GetFloatyCount();

        m_app->ActivateFocusMode(creature.GetObjectId());
        // The second attempt must not show another floating text while the crust from the first is
        // still up.
        m_app->ActivateFocusMode(creature.GetObjectId());
        EXPECT_EQ(m_app->m_nFocusCreature, CAppBase::kInvalidObjectId);
        EXPECT_FLOAT_EQ(m_player.GetAnimationSpeed(), 1.0f);
        // Only missing points are shown to the player; the other refusals leave no crust and no
        // text.
        EXPECT_EQ(CCrustEffect::Find(creature.GetObjectId(), 181) != nullptr, c.crusts == 1);
        EXPECT_EQ(GetFloatyCount() - floaties, c.crusts) << "shown once while the crust is up";

        // Leaving a focus mode that never started changes nothing.
        m_app->DeactivateFocusMode(1);
        EXPECT_FLOAT_EQ(m_creatures[2]->GetAnimationSpeed(), 1.0f);
        // Removes the crust of the first case, which the following cases would otherwise find.
        CCrustEffect::ClearAll();
    }
    m_app->ActivateFocusMode(0x1FFFFFFFu);
    EXPECT_EQ(m_app->m_nFocusCreature, CAppBase::kInvalidObjectId) << "an id that is no creature";
}

TEST_F(FocusMode, ThePlayerFocusingKeepsItsScaleAndShowsTheBanner)
{
    // With the player focusing, the others run at half speed and the player's own factor is kept
    // in m_fFocusScale, where -1 stands for no focus.
    m_player.m_FocusMeter.m_fTimeFactor = 0.5f;
    m_app->ActivateFocusMode(m_player.GetObjectId());
    EXPECT_FLOAT_EQ(m_player.m_fFocusScale, 0.5f);
    EXPECT_FLOAT_EQ(m_player.GetAnimationSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(m_creatures[0]->GetAnimationSpeed(), 0.5f);
    EXPECT_TRUE(m_app->m_pGuiManager->IsPanelOpen(kPanelFocusBanner)) << "chapter 1";

    // A factor that changes meanwhile does not change what leaving divides by.
    m_player.m_FocusMeter.m_fTimeFactor = 0.0f;
    // The creatures return to 0.5 / 0.5 = 1 because the division uses the factor stored on
    // entering. The meter's present 0 would be a division by zero.
    m_app->DeactivateFocusMode(0);
    EXPECT_FLOAT_EQ(m_player.m_fFocusScale, -1.0f);
    EXPECT_FLOAT_EQ(m_creatures[0]->GetAnimationSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(m_player.GetAnimationSpeed(), 1.0f);
    EXPECT_FALSE(m_app->m_pGuiManager->IsPanelOpen(kPanelFocusBanner));
}

// ---- Screen tint
// -------------------------------------------------------------------------------------------

// ---- The follow camera
// -------------------------------------------------------------------------------------------

using FollowCamera = FocusMode;

// Over the running frames the player camera moves the campaign camera: it faces the player and looks a
// little down, unrolled, and its scene's focus is the player; a cutscene keeps the camera where it is.
TEST_F(FollowCamera, ThePlayerCameraFacesThePlayerAndACutsceneKeepsTheCameraWhereItIs)
{
    ICamera* camera = m_app->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    const Vector feet{3.0f, 4.0f, 1.5f};
    m_player.GetPositional()->SetPosition(feet);
    // The body model the camera follows, standing at the player's feet.
    m_player.SetAnimBase(std::make_unique<CCreatureAnimBase>());
    Gob* body = new Gob("followbody");
    body->SetPosition(feet.x, feet.y, feet.z);
    m_player.GetAnimBase()->AdoptModel(body);
    // Four facings, of which the last is neither level nor of unit length (its length is 5), so
    // the camera has to cope with an unnormalised, rising direction.
    struct Case
    {
        Vector facing;
    } const cases[] = {
        {{0.0f, 1.0f, 0.0f}}, {{1.0f, 0.0f, 0.0f}}, {{-0.6f, -0.8f, 0.0f}}, {{0.0f, 3.0f, 4.0f}}};
    camera->SetScene(m_scene.get(), 3);
    CMainLoop loop(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "facing " << c.facing.x << " " << c.facing.y << " " << c.facing.z);
        m_player.SetOrientation(c.facing);
        // The scene updates its cameras at the start of each frame, and each frame is a new scene frame
        // (the drawing, which counts them, does not run here).
        for (int frame = 0; frame < 3; ++frame)
        {
            m_scene->IncrementFrameCounter();
            ASSERT_TRUE(loop.RunFrame());
        }
        // The frames here are as short as the machine runs them, so the spring is still on its way: the
        // camera has left its place for the player, faces the player and is not rolled.
        const Vector eye = camera->GetPosition();
        EXPECT_NE(eye, Vector()) << "moved by the player camera";
        Vector toPlayer = feet - eye;
        // The height is removed from both directions, so the comparison concerns the heading
        // alone; the downward look is checked separately.
        toPlayer.z = 0.0f;
        Vector::Normalize(toPlayer);
        Vector flat = camera->GetForward();
        flat.z = 0.0f;
        Vector::Normalize(flat);
        // A dot product above 0.9999 of two unit vectors means an angle below about 0.8 degrees.
        EXPECT_GT(Vector::Dot(flat, toPlayer), 0.9999f) << "facing the player";
        EXPECT_LT(camera->GetForward().z, 0.0f) << "looking down";
        const Vector up = camera->GetUp();
        // The expression is the share of the up vector along the camera's level right-hand
        // direction (flat.y, -flat.x, 0); it is 0 when the camera is not rolled.
        EXPECT_NEAR(up.x * flat.y - up.y * flat.x, 0.0f, 1e-3f) << "not rolled";
        EXPECT_GT(up.z, 0.5f);
        EXPECT_EQ(m_scene->GetFocusPosition(), feet) << "lights are chosen around the player";
    }

    // With a cutscene running the player is moved away. The camera must keep its exact position,
    // so the two are compared for equality and not within a tolerance.
    m_app->m_pCampaign->m_nCutsceneDepth = 1;
    const Vector before = camera->GetPosition();
    m_player.GetPositional()->SetPosition({9.0f, 9.0f, 1.5f});
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_EQ(camera->GetPosition(), before) << "a cutscene places its own camera";
    m_app->m_pCampaign->m_nCutsceneDepth = 0;
    // TearDown destroys the scene while the campaign and its camera still exist, so the camera is
    // detached from it first.
    camera->SetScene(nullptr, 3);
}

TEST_F(AppUpdate, TheFirstTintRuleThatAppliesWins)
{
    m_app->m_bSepiaTint = 1;
    // Both rules now apply, and their amounts differ: 0.18 from sepia and 0.5 from the fade. The
    // value read back shows which one won.
    m_app->SetFadeColour(Vector{0.1f, 0.2f, 0.3f}, 0.5f);
    EngineColour colour;
    float amount = 0.0f;
    GetScreenTint(&colour, &amount);
    EXPECT_TRUE(IsScreenTintEnabled());
    EXPECT_FLOAT_EQ(colour.r, 0.753f);
    EXPECT_FLOAT_EQ(amount, 0.18f) << "sepia before the cutscene tint";

    m_app->m_bSepiaTint = 0;
    // Writing the flag directly changes nothing on the screen until this call applies the rules
    // again; SetFadeColour needs no such call.
    m_app->UpdateScreenTint();
    GetScreenTint(&colour, &amount);
    EXPECT_FLOAT_EQ(colour.b, 0.3f);
    EXPECT_FLOAT_EQ(amount, 0.5f);

    m_app->SetFadeColour(Vector{0.1f, 0.2f, 0.3f}, -2.0f);
    Vector fade;
    float alpha = 1.0f;
    m_app->GetFadeColour(fade, alpha);
    EXPECT_FLOAT_EQ(alpha, 0.0f) << "a negative alpha becomes 0";

    // White counts as no tint even at full alpha, and sepia is off by now, so no rule is left to
    // enable one.
    m_app->SetFadeColour(Vector{1.0f, 1.0f, 1.0f}, 1.0f);
    EXPECT_FALSE(IsScreenTintEnabled());
}

// ---- Attract movie, load bar, minigame script
// ---------------------------------------------------------------

TEST_F(AppUpdate, TheIdleMainMenuStartsTheAttractMovieUnlessCharacterCreationIsOpen)
{
    // The panel that is open besides the main menu, and whether the movie is then expected to
    // start.
    struct Case
    {
        const char* what;
        int blockingPanel; // 0 none
        bool starts;
    } const cases[] = {
        {"idle main menu", 0, true},
        {"character select open", kPanelCharacterSelect, false},
        {"minigame list open", kPanelMiniGameList, false},
    };
    m_app->m_bMainMenuShown = 1;
    CMainLoop loop(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this the panel that blocked one case would still be open in the next.
        m_app->m_pGuiManager->DestroyPanels();
        m_app->m_pGuiManager->NewPanel(kPanelMainMenu);
        if (c.blockingPanel)
            m_app->m_pGuiManager->NewPanel(c.blockingPanel);
        m_app->ResetIdleTimer();
        // The two steps end at 29999 and 30001 ms, on either side of the 30 s limit. A movie that
        // started in the first frame would restamp the clock before idleBefore is read, and the
        // first case would then see no change.
        m_clock.AdvanceMilliseconds(29999);
        ASSERT_TRUE(loop.RunFrame());
        const uint64_t idleBefore = m_app->m_nIdleClock;
        m_clock.AdvanceMilliseconds(2);
        ASSERT_TRUE(loop.RunFrame());
        // The movie ran: the idle clock was restamped and nothing of the attract mode is left on.
        EXPECT_EQ(m_app->m_nIdleClock != idleBefore, c.starts);
        EXPECT_EQ(m_app->m_bAttract, 0);
        EXPECT_EQ(m_app->m_bAttractMoviePlaying, 0);
        EXPECT_FALSE(m_app->m_pGuiManager->IsPanelOpen(kPanelLoadingScreen));
    }
}

TEST_F(AppUpdate, TheLoadBarRunsOutOnRealTime)
{
    m_app->SetLoadBar(0.05f, 1, 4, 7);
    auto* bar = m_app->m_pGuiManager->GetPanelAs<CPanelHideLoad>(kPanelHideLoad);
    ASSERT_NE(bar, nullptr);
    // The bar's 0.05 s and the one second that the full bar stays up.
    EXPECT_NEAR(bar->GetCloseIn(), 1.05f, 1e-4f) << "full after 0.05 s, closed one second later";
    EXPECT_EQ(m_app->m_nLoadBarRowA, 4);

    // The frame time is set by hand and Update is called without the main loop, so the steps are
    // exact: 0.05 - 0.02 - 0.02 = 0.01.
    m_app->m_fFrameTime = 0.02f;
    m_app->Update(1);
    m_app->Update(1);
    EXPECT_NEAR(m_app->m_fLoadBarTime, 0.01f, 1e-6f);
    m_app->Update(1);
    // The third step passes zero, and the time is then set to -1, which marks the bar as not
    // running, rather than left at -0.01.
    EXPECT_FLOAT_EQ(m_app->m_fLoadBarTime, -1.0f);
    EXPECT_EQ(m_app->m_nLoadBarRowB, 7);
}

TEST_F(AppUpdate, AMinigameResultRunsItsScriptOnce)
{
    // Turned on so that the warning counted below reaches the output, and removed at the end
    // because the environment outlives the test.
    setenv("VESK_WARNINGS", "1", 1);
    m_app->m_MiniGameResult.m_nStats[0] = 3;
    std::snprintf(m_app->m_MiniGameResult.m_szScript, sizeof(m_app->m_MiniGameResult.m_szScript),
                  "mg_return");
    // The second update must neither run the script again nor repeat the warning, so the count
    // stays at 1 even though the first run failed.
    m_app->Update(1);
    m_app->Update(1);
    EXPECT_EQ(m_app->m_bMiniGameScriptRun, 1);
    EXPECT_EQ(OutputCount("Couldn't run script after returning from minigame mission"), 1)
        << "the machine cannot run it yet; the failure is reported once";
    unsetenv("VESK_WARNINGS");
}

} // namespace
