/*
 * Drives application requests through their whole life: built with defaults, posted to the
 * application object, carried out and freed. The record tests need no application, while the
 * others post through SetPendingRequest, which takes ownership, and then call
 * CarryOutPendingRequest once per simulated frame. A start that fails does not open the menu
 * itself but leaves a return request pending, so those tests need a second call. The teardown
 * order is observed from inside, by objects whose destructors store a snapshot of the services
 * still alive. The snapshot list and the recorded exit codes are globals, so a test clears the one
 * it uses before it starts.
 */
#include "app/apprequest.h"

#include "app/campaign.h"
#include "app/inputstaterequest.h"
#include "combat/combat.h"
#include "combat/dyingtypes.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "frontend/panelloadingscreen.h"
#include "gui/floaty.h"
#include "gui/panelconfirmation.h"
#include "objects/aimaster.h"
#include "objects/gemtable.h"
#include "objects/worldtimer.h"
#include "scene/verdaninterface.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "sound/qormovieplayer.h"
#include "story/interpolator.h"
#include "story/timedmessagequeue.h"
#include "story/tutoriallist.h"

#include "appobject_fixture.h"

#include <cstring>
#include <vector>

namespace
{
using apptest::AppObjectTest;

// ---- The record -------------------------------------------------------------------------------------------

TEST(AppRequestRecord, KindConstructorsSetTheDefaults)
{
    // The constructors read this global, so it is set to a recognisable 7 while the six requests
    // are built. It goes back before the first check, so no outcome below can leave the changed
    // mode to a later test.
    const int32_t savedMode = g_nGameMode;
    g_nGameMode = 7;
    CAppRequest quit(CAppRequest::kQuit);
    CAppRequestReturn back(43781, 1);
    CAppRequestNewGame newGame;
    CAppRequestLoad load("Msav 2", 3, 1);
    CAppRequestMiniGame mission;
    CAppRequestDemo demo;
    g_nGameMode = savedMode;

    // The table refers to the requests instead of copying them, since a copy into the base type
    // would slice off the derived part. The requests must therefore outlive the table.
    struct Case
    {
        const CAppRequest& request;
        int32_t kind;
    } const cases[] = {{quit, 7}, {back, 1}, {newGame, 3}, {load, 4}, {mission, 5}, {demo, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.request.m_nKind, c.kind);
        EXPECT_EQ(c.request.m_nLoadScreenRow, -1);
        EXPECT_EQ(c.request.m_nLoadMovieRow, -1);
        EXPECT_EQ(c.request.m_nLoadHintStrRef, -1);
        EXPECT_EQ(c.request.m_nMiniGameHint, -1);
        EXPECT_EQ(c.request.m_nMiniGameGroup, -1);
        EXPECT_EQ(c.request.m_nMission, -1);
        EXPECT_EQ(c.request.m_nCarried2, -1);
        EXPECT_EQ(c.request.m_MiniGameResult.m_nStats[0], -1);
        EXPECT_EQ(c.request.m_bRelaunch, 0);
    }
    EXPECT_EQ(quit.m_nGameMode, 7) << "the game mode current at construction";
    EXPECT_EQ(back.m_nMessageStrRef, 43781);
    EXPECT_EQ(back.m_bToMiniGameList, 1);
    EXPECT_EQ(quit.m_nMessageStrRef, 0);
    EXPECT_EQ(load.GetLoadPath(), "Msav 2");
    // The load request was given mode 3 while the global held 7, so the argument wins over the
    // current mode.
    EXPECT_EQ(load.m_nGameMode, 3);
    EXPECT_EQ(load.m_nInputPort, 1);
}

TEST(AppRequestRecord, CopiedNamesKeepTheirTerminator)
{
    CMiniGameResult result;
    result.m_nStats[0] = 1200;
    result.m_nStats[3] = 4;
    std::memset(result.m_szScript, 'a', sizeof(result.m_szScript)); // all 64 characters, no terminator

    // The source array holds 64 letters and no zero. A plain copy of the whole structure would
    // hand that on, and reading the name as a string would run past the array. The copy must give
    // up the last letter for a terminator, which leaves 63.
    CAppRequestLoad request;
    request.SetReturnLocation(result);
    EXPECT_EQ(request.m_MiniGameResult.m_nStats[0], 1200);
    EXPECT_EQ(request.m_MiniGameResult.m_nStats[3], 4);
    EXPECT_EQ(std::string(request.m_MiniGameResult.m_szScript), std::string(63, 'a'));

    // The folder name follows the same limit: 100 letters are cut to 63 plus the terminator. The
    // shorter name set afterwards must replace the long one completely, with no leftover letters
    // behind it.
    request.SetReturnFolder(std::string(100, 'f').c_str());
    EXPECT_EQ(std::string(request.m_szReturnFolder), std::string(63, 'f'));
    request.SetReturnFolder("Scratch/INPROGRESS/");
    EXPECT_STREQ(request.m_szReturnFolder, "Scratch/INPROGRESS/");
}

TEST(AppRequestRecord, SaveSlotNamesStayInTheSaveFolder)
{
    // A name is accepted when it is a single folder name. Slashes, backslashes and colons are
    // refused wherever they stand, as are the empty name and the two dot names. Dots alone are no
    // reason to refuse: the row ending in three dots passes, so a search for ".." inside the name
    // would be too strict.
    struct Case
    {
        const char* name;
        bool safe;
    } const cases[] = {
        {"Msav 3 Day 2", true},
        {"PP_Before the gate...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"..\\Logs", false},
        {"../Logs", false},
        {"a\\b", false},
        {"a/b", false},
        {"C:x", false},
        {"HD0:dialog", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeSaveSlotName(c.name), c.safe) << c.name;
}

// ---- Posting ----------------------------------------------------------------------------------------------

// A request that says when it is freed.
class TracedRequest : public CAppRequest
{
public:
    // The counter belongs to the test body and must outlive the request, because the destructor
    // writes through this pointer.
    TracedRequest(int32_t kind, int* freed) : CAppRequest(kind), m_pFreed(freed) {}
    // Counting instead of setting a flag shows a double free as 2 and lets several requests share
    // one counter. The destructor overrides a virtual one, so it also runs when the application
    // deletes the request through its base type.
    ~TracedRequest() override { ++*m_pFreed; }

private:
    int* m_pFreed;
};

class AppRequestTest : public AppObjectTest
{
protected:
    // Looked up again on each call and null when no confirmation is open. Carrying out a request
    // can close the panels, so a pointer kept from before would dangle.
    CPanelConfirmation* Box() const
    {
        return m_app->m_pGuiManager->GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    }
    bool IsOpen(int type) const { return m_app->m_pGuiManager->GetPanel(type) != nullptr; }
};

TEST_F(AppRequestTest, PostingASecondRequestFreesTheFirstAndOnlyTheSecondIsCarriedOut)
{
    int firstFreed = 0;
    int secondFreed = 0;
    auto* first = new TracedRequest(CAppRequest::kReturn, &firstFreed);
    // Gives the first request something visible: had it been carried out, a message box would be
    // open at the end.
    first->m_nMessageStrRef = 99;
    auto* second = new TracedRequest(CAppRequest::kMainMenu, &secondFreed);

    m_app->SetPendingRequest(first);
    m_app->SetPendingRequest(second);
    // The replaced request is freed at the moment of posting, before anything is carried out, so a
    // caller must not touch a request again once another has been posted.
    EXPECT_EQ(firstFreed, 1);
    EXPECT_EQ(m_app->m_pPendingRequest, second);
    // Freeing the old request before storing the new one would destroy the very object being
    // posted here. The setter has to recognise the same pointer.
    m_app->SetPendingRequest(second);
    EXPECT_EQ(secondFreed, 0) << "posting the pending request again keeps it";

    m_app->CarryOutPendingRequest();
    EXPECT_EQ(secondFreed, 1);
    EXPECT_EQ(m_app->m_pPendingRequest, nullptr);
    EXPECT_TRUE(IsOpen(kPanelMainMenu));
    EXPECT_EQ(Box(), nullptr) << "the first request's message is never shown";
}

TEST_F(AppRequestTest, ARequestOfUnknownKindIsLoggedAndDroppedWithoutATeardown)
{
    int freed = 0;
    CCampaign* campaign = m_app->m_pCampaign;
    // A teardown closes panels, so finding this one still open afterwards is evidence that none
    // took place.
    m_app->m_pGuiManager->NewPanel(kPanelMainMenu);

    m_app->SetPendingRequest(new TracedRequest(9, &freed));
    m_app->CarryOutPendingRequest();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(m_app->m_pPendingRequest, nullptr);
    EXPECT_EQ(m_app->m_pCampaign, campaign) << "the running game stays";
    EXPECT_TRUE(IsOpen(kPanelMainMenu));
    EXPECT_NE(Log().find("unknown kind 9"), std::string::npos);

    m_app->SetPendingRequest(new TracedRequest(0, &freed));
    // Kind 0 goes straight to the inner step, without the wrapper used above. That step also drops
    // the unknown request and reports true, and the shared counter moves from 1 to 2.
    EXPECT_TRUE(m_app->PerformPendingRequest());
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(m_app->m_pPendingRequest, nullptr);
}

// ---- Carrying out -----------------------------------------------------------------------------------------

TEST_F(AppRequestTest, AReturnOpensTheMainMenuOrTheMiniGameList)
{
    // The list flag is decided before the message: the third row carries 46952 and still shows no
    // box. The order of the rows matters too, because the second leaves the main menu and a box
    // open, and the third passes only if its teardown closes both.
    struct Case
    {
        const char* what;
        int32_t message;
        int32_t toMiniGameList;
        bool menu;
        int32_t shownMessage; // -2: no confirmation box
    } const cases[] = {
        {"plain return", 0, 0, true, -2},
        {"with a message", 46952, 0, true, 46952},
        {"to the minigame list, whatever the message", 46952, 1, false, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Opened anew in each round so that there is a loading screen for the request to close.
        m_app->m_pGuiManager->NewPanel(kPanelLoadingScreen);
        m_app->SetPendingRequest(new CAppRequestReturn(c.message, c.toMiniGameList));
        m_app->CarryOutPendingRequest();

        EXPECT_FALSE(IsOpen(kPanelLoadingScreen));
        EXPECT_EQ(IsOpen(kPanelMainMenu), c.menu);
        EXPECT_EQ(IsOpen(kPanelMiniGameList), !c.menu);
        if (c.shownMessage == -2)
        {
            EXPECT_EQ(Box(), nullptr);
        }
        else
        {
            ASSERT_NE(Box(), nullptr);
            EXPECT_EQ(Box()->GetMessageStrRef(), c.shownMessage);
            EXPECT_EQ(Box()->GetSingleButton(), 1);
        }
    }
}

TEST_F(AppRequestTest, AFailedStartLeavesAReturnThatIsServedTheNextFrame)
{
    struct Case
    {
        const char* what;
        // Each row owns its request only until the loop posts it; from then on the application
        // frees it, and the pointer in the table must not be used again.
        CAppRequest* request;
        int32_t message;
        const char* logged; // a log line the case must leave, or null
    };
    // These two need a field set after construction, so they are made ahead of the table. The
    // restart flag sends the same slot name down another path, which must end in the same message
    // as the plain load.
    auto restart = new CAppRequestLoad("Msav 1 Day", 0, 0);
    restart->m_bRestart = 1;
    auto demo = new CAppRequestDemo;
    demo->SetDemoFolder("DemoSave");
    const Case cases[] = {
        {"a slot that cannot be loaded", new CAppRequestLoad("Msav 1 Day", 0, 0), 46952, nullptr},
        {"a restart whose player cannot be read", restart, 46952, nullptr},
        {"a new game that cannot be set up", new CAppRequestNewGame, 43781, nullptr},
        {"a demo whose save cannot be loaded", demo, 46952, nullptr},
        {"a slot name that leaves the save folder", new CAppRequestLoad("..\\..\\Logs", 0, 0), 46952,
         "refused save name '..\\..\\Logs'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_app->m_pGuiManager->NewPanel(kPanelMainMenu);
        m_app->SetPendingRequest(c.request);
        // Serves the failing start only. The return posted during this call has to wait, so one
        // call must not loop until nothing is pending.
        m_app->CarryOutPendingRequest();

        // A fatal check, because the next lines read through the pointer.
        ASSERT_NE(m_app->m_pPendingRequest, nullptr);
        EXPECT_EQ(m_app->m_pPendingRequest->m_nKind, CAppRequest::kReturn);
        EXPECT_EQ(m_app->m_pPendingRequest->m_nMessageStrRef, c.message);
        EXPECT_FALSE(m_app->m_pGuiManager->m_bInGame);
        if (c.logged)
        {
            EXPECT_NE(Log().find(c.logged), std::string::npos);
        }

        // The next frame's end serves the return.
        m_app->CarryOutPendingRequest();
        EXPECT_EQ(m_app->m_pPendingRequest, nullptr);
        EXPECT_TRUE(IsOpen(kPanelMainMenu));
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(Box()->GetMessageStrRef(), c.message);
    }
}

// Records the exit a quit request asks for instead of ending the test.
std::vector<int> g_exitCodes;
// Stands in for the process exit and, unlike it, returns to the caller, so the code after the exit
// call runs and its effects can be checked below.
void RecordExit(int code)
{
    g_exitCodes.push_back(code);
}

TEST_F(AppRequestTest, QuitExitsWithZeroWithoutPumpingMessages)
{
    g_exitCodes.clear();
    SetAppExitFunction(RecordExit);
    m_app->m_pGuiManager->NewPanel(kPanelLoadingScreen);
    // A marker posted to the thread itself, with no window. If it is still queued after the
    // request, no message loop ran in between.
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 5, 0, 0));
    const uint64_t before = m_clock.m_nNow;

    m_app->SetPendingRequest(new CAppRequest(CAppRequest::kQuit));
    m_app->CarryOutPendingRequest();

    // Comparing the whole list checks two things at once: the code is zero and the exit was asked
    // for exactly once.
    EXPECT_EQ(g_exitCodes, std::vector<int>{0});
    EXPECT_TRUE(g_bQuitRequested) << "the main loop ends at its next frame";
    EXPECT_NE(Log().find("Leave Kiosk on Potential Reboot - Shutdown\n"), std::string::npos);
    EXPECT_FALSE(IsOpen(kPanelLoadingScreen));
    EXPECT_EQ(m_app->m_pPendingRequest, nullptr);
    EXPECT_EQ(m_app->m_pCampaign, nullptr) << "quitting builds no services";
    EXPECT_EQ(m_clock.m_nNow, before) << "no sleeping";
    MSG message;
    // The filter admits just the marker and the message is left in place; the fixture's teardown
    // empties the queue.
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 5, WM_USER + 5, PM_NOREMOVE))
        << "no message pumped";
}

TEST_F(AppRequestTest, OtherKindsHandleMessagesForAtLeast100msAndKeepAQuit)
{
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 5, 0, 0));
    const uint64_t before = m_clock.m_nNow;
    const int sleepsBefore = m_clock.m_nSleeps;
    m_app->SetPendingRequest(new CAppRequest(CAppRequest::kMainMenu));
    m_app->CarryOutPendingRequest();

    // The manual clock counts nanoseconds, so 100'000'000 is 100 ms. Time moves only as the code
    // sleeps, so this measures what was requested and not how fast the machine is.
    EXPECT_GE(m_clock.m_nNow - before, 100'000'000u);
    EXPECT_EQ(m_clock.m_nSleeps - sleepsBefore, 101) << "Sleep(100), then 100 rounds ending in Sleep(0)";
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_USER + 5, WM_USER + 5, PM_NOREMOVE)) << "handled";

    // A quit met while handling messages still reaches the main loop.
    PostQuitMessage(0);
    // The message loop inside the request takes WM_QUIT off the queue like any other message.
    // Unless it is posted again, the main loop would not see it and the program would keep
    // running.
    m_app->SetPendingRequest(new CAppRequest(CAppRequest::kMainMenu));
    m_app->CarryOutPendingRequest();
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_QUIT));
}

TEST_F(AppRequestTest, OnlyAMiniGameMissionKeepsTheForcedDifficulty)
{
    struct Case
    {
        int32_t kind;
        int32_t setting; // combat difficulty setting after the teardown
    } const cases[] = {{CAppRequest::kMiniGame, 3}, {CAppRequest::kMainMenu, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Setting 2 and then 3 leaves 3 in force with 2 as the setting before it. The teardown for
        // the main menu goes back to 2, while the mission keeps 3. Repeating both calls in each
        // round gives the second case the same history as the first.
        m_app->m_pOptions->SetCombatDifficulty(2);
        m_app->m_pOptions->SetCombatDifficulty(3);
        m_app->m_bDifficulty3 = 1;
        auto* request = new CAppRequest(c.kind);
        request->m_nMiniGamePort = 2;
        m_app->SetPendingRequest(request);
        m_app->CarryOutPendingRequest();
        EXPECT_EQ(m_app->m_pOptions->m_nCombatDifficulty, c.setting);
        // The teardown clears the flag; the mission launched at the forced setting raises it again.
        EXPECT_EQ(m_app->m_bDifficulty3, c.kind == CAppRequest::kMiniGame ? 1 : 0);
    }
    // Checked after the loop, so the port must also outlast the teardown and rebuild of the main
    // menu request that followed the mission.
    EXPECT_EQ(m_app->m_Input.GetActivePort(), 2) << "the mission request made its port the active one";
}

// ---- Teardown and rebuild ---------------------------------------------------------------------------------

// What the game services look like at one moment of the teardown.
struct Snapshot
{
    // Holds plain values and no pointers, because the services it describes are gone by the time
    // the test reads it. The fields have no initial values, so a field added here must also be
    // assigned in Take.
    bool campaign, combat, aiMaster, timers, vm, rumble, movie, attract, gems, rules;
    int32_t dyingRows, tokens, floaties, timedMessages, tutorials;
    uint16_t musicTrack;
    int32_t sepia;
    float fadeAlpha;
    bool postEffects;
    int32_t combatSetting;
    int inGame;
    int32_t difficulty3;
};

struct Entry
{
    std::string what;
    Snapshot state;
};
std::vector<Entry> g_teardown;

Snapshot Take()
{
    // Goes through the global because Take runs inside destructors that know nothing of the
    // fixture. The options and the panel manager are read without a null check, which holds
    // because both outlive the teardown.
    const CAppBase& app = *g_pAppBase;
    Snapshot s;
    s.campaign = app.m_pCampaign;
    s.combat = app.m_pCombat;
    s.aiMaster = app.m_pAIMaster;
    // True while even one timer is left, so a false value proves that all three are gone.
    s.timers = app.m_pFocusTimer || app.m_pGameTimer || app.m_pRealTimer;
    s.vm = app.m_pVirtualMachine;
    s.rumble = app.m_pRumble;
    s.movie = app.m_pMoviePlayer;
    s.attract = app.m_pAttract;
    s.gems = app.m_pGemTable;
    s.rules = g_pRules;
    s.dyingRows = app.m_DyingTypes.m_nRows;
    s.tokens = GetInputStateRequestCount();
    s.floaties = GetFloatyCount();
    // Queue objects made on the spot share one queue: the test adds its message through one
    // temporary and this one counts it.
    s.timedMessages = CTimedMessageQueue().GetCount();
    s.tutorials = GetTutorialListSize();
    s.musicTrack = g_pSound->GetCurrentTrack();
    s.sepia = app.m_bSepiaTint;
    s.fadeAlpha = app.m_fFadeAlpha;
    // Any single effect keeps this true, so false means that all four were switched off.
    s.postEffects =
        GetDepthOfField() || IsScreenTintEnabled() || AreFocusTrailsOn() || IsScreenTintBEnabled();
    s.combatSetting = app.m_pOptions->m_nCombatDifficulty;
    s.inGame = app.m_pGuiManager->m_bInGame;
    s.difficulty3 = app.m_bDifficulty3;
    return s;
}
void Note(const char* what)
{
    // Called as a destructor begins, so the snapshot shows what is still alive at that point. The
    // position in the list is the order of destruction.
    g_teardown.push_back({what, Take()});
}

void IgnoreInterpolatedValue(float, void*) {}
class NotingInterpolator : public CFloatInterpolator
{
public:
    // The interpolated value goes nowhere; the object exists for the moment of its deletion.
    NotingInterpolator() : CFloatInterpolator(0.0f, 1.0f, 5.0f, IgnoreInterpolatedValue, nullptr) {}
    ~NotingInterpolator() override { Note("interpolator"); }
};
class NotingCommands : public CVirtualMachineCommands
{
public:
    ~NotingCommands() override { Note("commands"); }
};
class NotingPanel : public CGuiPanel
{
public:
    explicit NotingPanel(CGuiManager* manager) : CGuiPanel(manager) {}
    ~NotingPanel() override { Note("panel"); }
};
// Only the address serves, as an opaque token for the movie player. The delete hook installed by
// the test records a note and frees nothing, which a static variable requires.
int g_movieToken = 0;

// Four probes are planted in services that go at different times, and each one takes a snapshot as
// it is destroyed. A step is placed by comparing neighbours: the gem table is present in the first
// snapshot and absent in the second, so it went between the two. When a teardown step moves, the
// snapshots on both sides of it have to be checked.
TEST_F(AppRequestTest, TheTeardownRunsInItsOrderAndTheRebuildMakesEveryServiceAnew)
{
    g_teardown.clear();
    CAppBase& app = *m_app;

    // A running game with something in every service the teardown empties.
    g_pSound->RequestMusic(5, 1, 0);
    g_pSound->UpdateMusic();
    app.m_bSepiaTint = 1;
    app.m_fFadeAlpha = 0.5f;
    SetDepthOfField(true);
    EnableScreenTint();
    StartFocusTrails();
    EnableScreenTintB();
    app.m_pOptions->SetCombatDifficulty(2);
    app.m_pOptions->SetCombatDifficulty(3);
    app.m_Interpolators.Add(new NotingInterpolator);
    CTimedMessageQueue().Add(1, 5.0f);
    // The existing values are released before the pointer is overwritten, or they would be lost.
    // The replacement is a single zeroed row, just enough for the row count to fall from 1 to 0.
    FreeDyingTypeTable(app.m_DyingTypes);
    app.m_DyingTypes.m_pValues = new int32_t[CDyingTypeTable::kColumns]();
    app.m_DyingTypes.m_nRows = 1;
    app.m_pExplorationToken = new CInputStateRequest(CInputStateRequest::kExploration);
    app.m_pCombatToken = new CInputStateRequest(CInputStateRequest::kCombat);
    AddFloatyStrRef(1, 0, 5);
    AddTutorialEntry(107590, 1);
    app.m_pMoviePlayer->SetInputToken(&g_movieToken);
    MoviePlayerHostHooks hooks;
    hooks.deleteInputToken = [](void*) { Note("movie token"); };
    InstallMoviePlayerHostHooks(hooks);
    app.m_Services.m_Commands.Reset(std::make_unique<NotingCommands>());
    // The machine keeps its own pointer to the implementer, so it has to be attached again after
    // the swap or it would go on using the one just replaced.
    app.m_pVirtualMachine->AttachCommands(app.m_pCommands);
    // A panel the manager holds outside the type table: the teardown deletes it with the holders.
    auto* noting = new NotingPanel(app.m_pGuiManager);
    app.m_pGuiManager->AddPanel(noting, 0, false);
    app.m_pGuiManager->SetHolder(CGuiPanelManager::kHolderFloatStyle, noting);
    app.m_pGuiManager->m_bInGame = 1;
    app.m_bDifficulty3 = 1;
    app.m_bMiniGameScriptRun = 1;
    // Counted after both tokens above exist. The second snapshot must therefore be exactly two
    // lower, whatever else holds a token.
    const int tokensBefore = GetInputStateRequestCount();
    // Marks on the services to be rebuilt: a new one starts without them. (Addresses prove nothing, as
    // the allocator may hand a freed service's memory to its successor.)
    app.m_pCampaign->m_nChapter = 5;
    app.m_pAIMaster->m_nLastActionId = 7;
    for (CWorldTimer* timer : {app.m_pFocusTimer, app.m_pGameTimer, app.m_pRealTimer})
        timer->SetCalendar(9, 0, false);
    app.m_pCombat->ResetPlayerCommands();
    *app.m_pAttract = "played";
    app.m_pRumble->Update(0.1f, 0.1f);
    // These three live for the whole run, so the same pointers are expected back after the
    // rebuild.
    CGuiPanelManager* gui = app.m_pGuiManager;
    CGameOptions* options = app.m_pOptions;
    CAnimationSystem* animation = app.m_pAnimationSystem;

    app.SetPendingRequest(new CAppRequest(CAppRequest::kMainMenu));
    app.CarryOutPendingRequest();
    // The hooks are shared by the process and are reset before the first check. A fatal check
    // leaves the test body at once and would otherwise leave the recording hook installed for
    // later tests.
    InstallMoviePlayerHostHooks(MoviePlayerHostHooks());

    // Must be fatal, since the entries are indexed below. Four also means that each probe was
    // destroyed once and none was left over.
    ASSERT_EQ(g_teardown.size(), 4u);
    const char* const order[] = {"interpolator", "movie token", "commands", "panel"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(g_teardown[i].what, order[i]);

    // Interpolators go after the music, pause, tint, effects, sound, difficulty, campaign and combat steps
    // and the timed messages, before the dying types, the gems, the tokens and the floating labels.
    const Snapshot& a = g_teardown[0].state;
    EXPECT_EQ(a.musicTrack, 0);
    EXPECT_EQ(a.sepia, 0);
    EXPECT_FLOAT_EQ(a.fadeAlpha, 1.0f);
    EXPECT_FALSE(a.postEffects);
    // Back from 3 to 2, so the forced difficulty was already undone by now.
    EXPECT_EQ(a.combatSetting, 2);
    EXPECT_FALSE(a.campaign);
    EXPECT_FALSE(a.combat);
    EXPECT_EQ(a.timedMessages, 0);
    EXPECT_EQ(a.dyingRows, 1);
    EXPECT_TRUE(a.gems);
    EXPECT_EQ(a.tokens, tokensBefore);
    EXPECT_EQ(a.floaties, 1);
    EXPECT_TRUE(a.rumble);

    // The movie player goes after the tokens, the labels and the rumble, before the attract object.
    const Snapshot& b = g_teardown[1].state;
    EXPECT_EQ(b.dyingRows, 0);
    EXPECT_FALSE(b.gems);
    EXPECT_EQ(b.tokens, tokensBefore - 2);
    EXPECT_EQ(b.floaties, 0);
    EXPECT_FALSE(b.rumble);
    EXPECT_TRUE(b.attract);
    EXPECT_TRUE(b.timers);

    // The command implementer goes after the timers, the AI queue and the machine, before the rules.
    const Snapshot& c = g_teardown[2].state;
    EXPECT_FALSE(c.attract);
    EXPECT_FALSE(c.timers);
    EXPECT_FALSE(c.aiMaster);
    EXPECT_FALSE(c.vm);
    EXPECT_TRUE(c.rules);
    EXPECT_EQ(c.tutorials, 1);

    // The panels close last, after the rules and the tutorial list, with the game flags still up.
    const Snapshot& d = g_teardown[3].state;
    EXPECT_FALSE(d.rules);
    EXPECT_EQ(d.tutorials, 0);
    // Both flags are 0 at the end of the test, so they are cleared after the panels have closed. A
    // panel's destructor can still read them as they were during the game.
    EXPECT_EQ(d.inGame, 1);
    EXPECT_EQ(d.difficulty3, 1);

    // The rebuild: every game service anew, none carrying its predecessor's marks; the run-long ones
    // untouched.
    ASSERT_NE(app.m_pCampaign, nullptr);
    EXPECT_EQ(app.m_pCampaign->m_nChapter, 1u);
    ASSERT_NE(g_pRules, nullptr);
    EXPECT_NE(g_pRules->Get2DAManager(), nullptr) << "the old rules were shut down";
    ASSERT_NE(app.m_pVirtualMachine, nullptr);
    ASSERT_NE(app.m_pCommands, nullptr);
    // The cast gives null for an implementer of the ordinary type. The pointer was checked just
    // before, so null here means a fresh object and not a missing one.
    EXPECT_EQ(dynamic_cast<NotingCommands*>(app.m_pCommands), nullptr);
    // The machine and the implementer are both new, and the rebuild must join them again.
    EXPECT_EQ(app.m_pVirtualMachine->GetCommandImplementer(), app.m_pCommands);
    ASSERT_NE(app.m_pAIMaster, nullptr);
    EXPECT_EQ(app.m_pAIMaster->m_nLastActionId, -1);
    for (CWorldTimer* timer : {app.m_pFocusTimer, app.m_pGameTimer, app.m_pRealTimer})
    {
        ASSERT_NE(timer, nullptr);
        // Starts at the marked day 9, so a call that wrote nothing would fail the check for day 0.
        uint32_t day = 9;
        uint32_t ms = 0;
        timer->GetWorldTime(day, ms);
        EXPECT_EQ(day, 0u);
    }
    ASSERT_NE(app.m_pCombat, nullptr);
    EXPECT_TRUE(app.m_pCombat->IsInitialized());
    EXPECT_EQ(app.m_pCombat->GetPlayerCommandResets(), 0);
    ASSERT_NE(app.m_pAttract, nullptr);
    EXPECT_EQ(*app.m_pAttract, "attract");
    ASSERT_NE(app.m_pRumble, nullptr);
    EXPECT_EQ(app.m_pRumble->GetUpdateCount(), 0);
    ASSERT_NE(app.m_pMoviePlayer, nullptr);
    EXPECT_EQ(app.m_pMoviePlayer->GetInputToken(), nullptr);
    EXPECT_NE(app.m_pGemTable, nullptr);
    EXPECT_EQ(app.m_bMiniGameScriptRun, 0);
    EXPECT_EQ(app.m_pGuiManager, gui);
    EXPECT_EQ(app.m_pOptions, options);
    EXPECT_EQ(app.m_pAnimationSystem, animation);
    EXPECT_EQ(app.m_pGuiManager->m_bInGame, 0);
    EXPECT_EQ(app.m_bDifficulty3, 0);
    EXPECT_TRUE(IsOpen(kPanelMainMenu));
}

} // namespace
