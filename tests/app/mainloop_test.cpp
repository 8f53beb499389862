/*
 * Runs the frame loop one RunFrame call at a time and checks what each frame leaves behind in the
 * application object, the frame globals, the captured output and the recording device. Time comes
 * from a manual clock that moves when a test advances it or the loop sleeps, so frame lengths and
 * waits can be compared exactly. A frame runs with the length measured by the frame before it,
 * which is why many tests run one frame to get going and two after moving the clock. Requests such
 * as a pause, a save or the in-game tabs are raised as flags first and take effect in the next
 * RunFrame.
 */
#include "app/mainloop.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "base/settingsserializer.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "objects/worldtimer.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"
#include "render/screentext.h"
#include "scene/verdaninterface.h"
#include "sound/qorsound.h"

#include "app/appfixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class MainLoop : public vesktest::AppFrameFixture
{
};

// The measured length is held between 0.0001 and 0.25 seconds: 400 ms would be 0.4 and becomes
// 0.25, 0 ms becomes 0.0001, and 20 ms passes through as 0.02. The global and the application's
// copy must agree.
TEST_F(MainLoop, FrameTimeIsThePreviousFrameClamped)
{
    struct Case
    {
        const char* what;
        uint64_t frameMs;
        float frameTime;
    } const cases[] = {
        {"a 400 ms stall advances the game by a quarter second", 400, 0.25f},
        {"a frame of no measurable length", 0, 0.0001f},
        {"an ordinary frame", 20, 0.02f},
    };
    CMainLoop loop(0);
    // Gives the loop a starting time, so that the first case's 400 ms is measured from a frame
    // that really ran.
    ASSERT_TRUE(loop.RunFrame());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_clock.AdvanceMilliseconds(c.frameMs);
        ASSERT_TRUE(loop.RunFrame()); // this frame measures the time that passed ...
        ASSERT_TRUE(loop.RunFrame()); // ... and the next one runs with it
        EXPECT_FLOAT_EQ(g_fFrameTime, c.frameTime);
        EXPECT_FLOAT_EQ(m_app->m_fFrameTime, c.frameTime);
    }
}

// The constructor's argument turns pacing on (1) or off (0). Clock values are in nanoseconds, so a
// 33 ms wait reads as 33000000.
TEST_F(MainLoop, ClampFpsPacesFramesTo33MillisecondsAndOtherwiseNeverSleeps)
{
    CMainLoop unpaced(0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(unpaced.RunFrame());
    EXPECT_EQ(m_clock.m_nSleeps, 0);

    CMainLoop paced(1);
    // Two unmeasured frames let the pacing settle before the waits are checked.
    ASSERT_TRUE(paced.RunFrame());
    ASSERT_TRUE(paced.RunFrame());
    for (int i = 0; i < 4; ++i)
    {
        const uint64_t before = m_clock.m_nNow;
        ASSERT_TRUE(paced.RunFrame());
        // Nothing in the test moves the clock here, so the whole step comes from the loop's own
        // sleeping.
        EXPECT_EQ(m_clock.m_nNow - before, 33000000u) << "frame " << i << " waited for its 33 ms target";
        EXPECT_NEAR(g_fFrameTime, 0.033f, 1e-6f);
    }

    // A frame that overran its target starts at once and sets the next target from now.
    m_clock.AdvanceMilliseconds(50);
    const uint64_t before = m_clock.m_nNow;
    ASSERT_TRUE(paced.RunFrame());
    EXPECT_EQ(m_clock.m_nNow, before) << "Sleep(0) only";
    ASSERT_TRUE(paced.RunFrame());
    // The wait is a full 33 ms again: the 17 ms by which the 50 ms frame overran are not made up
    // by a shorter one.
    EXPECT_EQ(m_clock.m_nNow - before, 33000000u);
}

TEST_F(MainLoop, PausedFramesStopGameTimeButNotRealTime)
{
    CMainLoop loop(0);
    ASSERT_TRUE(loop.RunFrame());
    m_clock.AdvanceMilliseconds(20);
    ASSERT_TRUE(loop.RunFrame());
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_FLOAT_EQ(m_app->m_fGameFrameTime, 0.02f);
    EXPECT_FLOAT_EQ(m_app->m_fFocusFrameTime, 0.02f);
    const uint64_t frames = g_nFrameCount;

    // Only the request is set here; the loop itself turns it into m_bPaused during the next frame.
    m_app->m_bRequestedPause = 1;
    for (int i = 0; i < 3; ++i)
    {
        m_clock.AdvanceMilliseconds(20);
        ASSERT_TRUE(loop.RunFrame());
    }
    EXPECT_EQ(m_app->m_bPaused, 1);
    EXPECT_EQ(m_app->m_bGameRunning, 0);
    EXPECT_FLOAT_EQ(m_app->m_fGameFrameTime, 0.0f);
    EXPECT_FLOAT_EQ(m_app->m_fFocusFrameTime, 0.0f);
    // The clock still moved 20 ms per paused frame, so the real frame time stays at 0.02 while
    // both game times are zero.
    EXPECT_FLOAT_EQ(g_fFrameTime, 0.02f);
    EXPECT_EQ(g_nFrameCount, frames) << "the pause is applied before the frame's update";

    // Resuming does not count the paused span.
    m_app->m_bRequestedPause = 0;
    ASSERT_TRUE(loop.RunFrame());
    m_clock.AdvanceMilliseconds(10);
    ASSERT_TRUE(loop.RunFrame());
    ASSERT_TRUE(loop.RunFrame());
    // Only the 10 ms after the resuming frame count. The three paused steps of 20 ms must not show
    // up in game time.
    EXPECT_FLOAT_EQ(m_app->m_fGameFrameTime, 0.01f);
}

TEST_F(MainLoop, TheQuitFlagAndTheMessagePumpEndTheLoop)
{
    CMainLoop loop(0);
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(loop.RunFrame());
    g_bQuitRequested = true;
    const uint64_t frames = g_nFrameCount;
    // A false return is what tells the caller to stop looping; the unchanged frame count shows
    // that no update ran.
    EXPECT_FALSE(loop.RunFrame());
    EXPECT_EQ(g_nFrameCount, frames) << "the quit test comes before anything else";
}

TEST_F(MainLoop, MemoryMeterKeepsItsPeak)
{
    // Static, because a lambda without captures can read it only if it has static storage.
    static float s_available = 0.0f;
    SetAvailableMemorySampler([] { return s_available; });
    g_nPeakMemoryUsedKB = 0;
    CMainLoop loop(0);
    s_available = 100000.0f;
    TextureFrameUpdate();
    ASSERT_TRUE(loop.RunFrame());
    // Used memory is a total of 131072 KB less the available amount: 131072 - 100000 = 31072.
    // Below, 131072 - 120000.5 = 11071.5 is cut to 11071.
    EXPECT_EQ(g_nMemoryUsedKB, 31072);
    s_available = 120000.5f;
    TextureFrameUpdate();
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_EQ(g_nMemoryUsedKB, 11071) << "truncated toward zero";
    EXPECT_EQ(g_nPeakMemoryUsedKB, 31072);
    // The sampler and the peak are global and outlive the test, so both are put back.
    SetAvailableMemorySampler(nullptr);
    g_nPeakMemoryUsedKB = 0;
}

// The frame in which a save request is served: the save is carried out only with 50 MB free and out of
// combat; either way the request is gone afterwards.
TEST_F(MainLoop, SavesNeedFiftyMegabytesFree)
{
    // The limit is inclusive: 50 MB is 50 x 1048576 = 52428800 bytes, which saves, while 52428799
    // does not. Both kinds of request are tried on each side of it.
    struct Case
    {
        const char* what;
        bool quickSave;
        uint64_t freeBytes;
        bool saves;
    } const cases[] = {
        {"quick save, 49 MB", true, 49ull << 20, false},
        {"quick save, exactly 50 MB", true, 52428800ull, true},
        {"campaign save, one byte short", false, 52428799ull, false},
        {"campaign save, 50 MB", false, 52428800ull, true},
    };
    CMainLoop loop(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetDiskFreeSpaceOverride(true, c.freeBytes);
        m_output.clear();
        if (c.quickSave)
            g_bQuickSaveRequested = 1;
        else
            m_app->m_pCampaign->m_bSaveRequested = 1;

        // The clock moves only by the loop's own waits here, so a served save takes 250 + 3000 +
        // 50 = 3300 ms and a refused one takes none.
        const uint64_t before = m_clock.m_nNow;
        ASSERT_TRUE(loop.RunFrame());
        const uint64_t tookMs = (m_clock.m_nNow - before) / 1000000u;

        EXPECT_EQ(g_bQuickSaveRequested, 0);
        EXPECT_EQ(m_app->m_pCampaign->m_bSaveRequested, 0u);
        if (c.saves)
        {
            // Sound paused around it, the loading screen up three seconds, the game resumed. The test's
            // campaign has no area to write, so the save itself fails and says so.
            EXPECT_EQ(m_output, "My Pause\nPost Pause\nCCampaign::SaveInProgress FAILED\nMy Resume\nPost Resume\n");
            EXPECT_EQ(tookMs, 250u + 3000u + 50u);
            EXPECT_EQ(g_pSound->GetPauseCount(), 0);
        }
        else
        {
            EXPECT_EQ(m_output, "");
            EXPECT_EQ(tookMs, 0u);
        }
        EXPECT_EQ(m_app->m_bPaused, 0);
        EXPECT_FALSE(m_app->m_pGuiManager->IsPanelOpen(kPanelLoadingScreen));
    }
}

TEST_F(MainLoop, TheSaveScreenDrawsSeventeenSteps)
{
    UseRecordingDevice();
    RecordingDevice* device = AsRecordingDevice(g_pRenderSystem->GetD3DDevice());
    ASSERT_NE(device, nullptr);
    // A terabyte free, so the disk space check cannot refuse the save.
    SetDiskFreeSpaceOverride(true, 1ull << 40);
    CMainLoop loop(0);
    ASSERT_TRUE(loop.RunFrame());

    m_app->m_pCampaign->m_bSaveRequested = 1;
    const int presentsBefore = device->presentCount;
    ASSERT_TRUE(loop.RunFrame());
    // The frame itself, the save screen's first picture and its 17 steps.
    EXPECT_EQ(device->presentCount - presentsBefore, 1 + 1 + 17);
}

// Losing the device or the window while a game runs holds combat once; only that pause is lifted when
// the window is active again on a usable device.
TEST_F(MainLoop, ALostDeviceOrWindowPausesCombatOnce)
{
    UseRecordingDevice();
    struct Case
    {
        const char* what;
        bool deviceLost;
        const char* pauseLine;
    } const cases[] = {
        {"device lost", true, "SETTING COMBAT PAUSE BECAUSE RENDERING DEVICE IS LOST!\n"},
        {"window inactive", false, "SETTING COMBAT PAUSE BECAUSE WINDOW ISN'T ACTIVE!\n"},
    };
    const char* unpauseLine = "SETTING COMBAT UNPAUSED BECAUSE WINDOW IS NOW ACTIVE AND WE ARE IN SCENE!\n";
    m_app->m_pGuiManager->m_bInGame = 1;
    CMainLoop loop(0);
    ASSERT_TRUE(loop.RunFrame());

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_output.clear();
        if (c.deviceLost)
            (*m_d3d)->InjectResult("TestCooperativeLevel", D3DERR_DEVICELOST, RecordingDirect3D::kForever);
        else
            g_EngineWindow.windowActive = 0;
        // The condition lasts for four frames, yet the pause line may appear only once; m_output
        // was cleared above, so the count belongs to this case alone.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(loop.RunFrame());
        EXPECT_EQ(OutputCount(c.pauseLine), 1);
        EXPECT_EQ(m_app->m_bCombatPause, 1);
        EXPECT_EQ(m_app->m_bPaused, 1);
        EXPECT_FALSE(m_app->m_pGuiManager->IsPanelOpen(kPanelPauseBanner)) << "no pause banner";
        EXPECT_TRUE(loop.m_bPausedByFocusLoss);

        // Still lost (or still inactive): nothing is lifted.
        if (c.deviceLost)
        {
            // The window goes inactive before the device recovers, so the next frame has a usable
            // device but no active window and must keep the pause.
            g_EngineWindow.windowActive = 0;
            (*m_d3d)->ClearInjectedResults();
            ASSERT_TRUE(loop.RunFrame());
            EXPECT_EQ(OutputCount(unpauseLine), 0) << "a usable device alone does not lift it";
        }

        g_EngineWindow.windowActive = 1;
        ASSERT_TRUE(loop.RunFrame());
        // A second frame after the pause is lifted shows that the line is not printed again.
        ASSERT_TRUE(loop.RunFrame());
        EXPECT_EQ(OutputCount(unpauseLine), 1);
        EXPECT_EQ(m_app->m_bCombatPause, 0);
        EXPECT_EQ(m_app->m_bPaused, 0);
        EXPECT_FALSE(loop.m_bPausedByFocusLoss);
    }
}

// The order matters: the ordinary pause must be in force before the window goes inactive, or the
// loop would set its own combat pause and later lift it.
TEST_F(MainLoop, APauseTheLoopDidNotSetIsKeptWhenTheWindowComesBack)
{
    UseRecordingDevice();
    m_app->m_pGuiManager->m_bInGame = 1;
    CMainLoop loop(0);
    m_app->m_bRequestedPause = 1;
    ASSERT_TRUE(loop.RunFrame());
    ASSERT_EQ(m_app->m_bPaused, 1);

    g_EngineWindow.windowActive = 0;
    ASSERT_TRUE(loop.RunFrame());
    g_EngineWindow.windowActive = 1;
    ASSERT_TRUE(loop.RunFrame());
    // Both the pausing and the unpausing messages contain this word, so one search rules out
    // either.
    EXPECT_EQ(m_output.find("COMBAT"), std::string::npos) << "a paused game is not combat-paused";
    EXPECT_EQ(m_app->m_bPaused, 1);
}

TEST_F(MainLoop, FramesOnAUsableDeviceArePresented)
{
    UseRecordingDevice();
    CMainLoop loop(0);
    RecordingDevice* device = AsRecordingDevice(g_pRenderSystem->GetD3DDevice());
    ASSERT_NE(device, nullptr);
    const int presentsBefore = device->presentCount;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.RunFrame());
    EXPECT_EQ(device->presentCount, presentsBefore + 3);
    EXPECT_EQ(g_bInFrame, 0);
    EXPECT_EQ(g_bRenderFrame, 1);
}

// The request is used up even when the open key bindings panel blocks it, so it has to be raised
// again once that panel is gone.
TEST_F(MainLoop, TheInGameTabsOpenAtTheEndOfTheFrameUnlessABlockingPanelIsOpen)
{
    CMainLoop loop(0);
    m_app->m_pGuiManager->NewPanel(kPanelKeyBindings);
    m_app->m_bOpenInGameTabs = 1;
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_EQ(m_app->m_bOpenInGameTabs, 0) << "the request is dropped";
    EXPECT_FALSE(m_app->m_pGuiManager->IsPanelOpen(kPanelInGameTabs));

    m_app->m_pGuiManager->DeletePanel(kPanelKeyBindings);
    m_app->m_bOpenInGameTabs = 1;
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_TRUE(m_app->m_pGuiManager->IsPanelOpen(kPanelInGameTabs));
}

// Positions belong to a 640 x 480 layout and scale with the screen: at 1280 x 960 column 20
// becomes 40, and rows 30 and 32 become 60 and 64.
TEST_F(MainLoop, TheDebugOverlayShowsTheFrameRateAndTheMouseAtScaledPositions)
{
    struct Case
    {
        int width, height;
        int column, fpsRow, mouseRow;
    } const cases[] = {{640, 480, 20, 30, 32}, {1280, 960, 40, 60, 64}};
    CMainLoop loop(0);
    ClearScreenText();
    ASSERT_TRUE(loop.RunFrame());
    EXPECT_EQ(GetScreenTextCount(), 0) << "off by default";

    // The loop already exists, so the setting is picked up without building a new one.
    SettingsSerializer::WriteInt("Debug", "ShowFPS", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        SetScreenGlobals(c.width, c.height);
        // Entries are read by index, so the previous case's text must go first.
        ClearScreenText();
        ASSERT_TRUE(loop.RunFrame());
        ASSERT_EQ(GetScreenTextCount(), 2);
        const ScreenTextEntry* fps = GetScreenTextEntry(0);
        const ScreenTextEntry* mouse = GetScreenTextEntry(1);
        // Checks only the prefix, since the rate that follows is not fixed.
        EXPECT_EQ(std::string(fps->text).rfind("FPS: ", 0), 0u) << fps->text;
        EXPECT_EQ(fps->column, c.column);
        EXPECT_EQ(fps->row, c.fpsRow);
        EXPECT_EQ(std::string(mouse->text),
                  "Mouse (" + std::to_string(g_nGuiMouseX) + "," + std::to_string(g_nGuiMouseY) + ")");
        EXPECT_EQ(mouse->column, c.column);
        EXPECT_EQ(mouse->row, c.mouseRow);
    }
    SetScreenGlobals(640, 480);
    ClearScreenText();
}

TEST(MainLoopClock, TimeMsCountsFromTheFirstCall)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    // Forgets any earlier starting point, so the first GetTimeMs call below sets zero and the 5000
    // ms before it do not count.
    ResetTimeMs();
    clock.AdvanceMilliseconds(5000);
    EXPECT_EQ(GetTimeMs(), 0u);
    clock.AdvanceMicroseconds(1999);
    EXPECT_EQ(GetTimeMs(), 1u) << "truncated";
    // Ten days are 864000000 ms, which fits in 32 bits, but the same span in nanoseconds does not,
    // so the conversion must be done in 64 bits.
    clock.m_nNow += 10ull * 24 * 3600 * 1000000000ull;
    EXPECT_EQ(GetTimeMs(), uint32_t(10ull * 24 * 3600 * 1000 + 1)) << "no overflow on a long run";
    // The clock is a local object, so it is uninstalled before it goes out of scope and leaves a
    // dangling pointer.
    SetPlatformClock(nullptr);
    ResetTimeMs();
}

} // namespace
