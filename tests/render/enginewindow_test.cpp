#include "render/enginewindow.h"

#include "platform/win32/system.h"
#include "render/cachefontmanager.h"
#include "render/d3drender.h"
#include "render/displaysettings.h"
#include "render/rendersystem.h"
#include "support/testenv.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Records the display calls of the window, in order.
class RecordingDisplay : public DisplaySettings
{
public:
    struct InitCall
    {
        HWND window, deviceWindow;
        int width, height, bits, refreshRate, fullScreen, reserved1, reserved2;
    };

    int Init(HWND window, HWND deviceWindow, int width, int height, int bits, int refreshRate, int fullScreen,
             int reserved1, int reserved2) override
    {
        calls.push_back("Init");
        inits.push_back(
            {window, deviceWindow, width, height, bits, refreshRate, fullScreen, reserved1, reserved2});
        return 1;
    }
    int IsFullScreen() override
    {
        calls.push_back("IsFullScreen");
        return fullScreen;
    }
    void OnDeactivate() override { calls.push_back("OnDeactivate"); }
    void OnActivate() override { calls.push_back("OnActivate"); }
    void Shutdown(int restoreGamma) override
    {
        calls.push_back("Shutdown(" + std::to_string(restoreGamma) + ")");
        // Whatever the shutdown does to the window, a WM_DESTROY it causes must not end the game.
        if (destroyDuringShutdown)
            EngineWindowProc(g_EngineWindow.window, WM_DESTROY, 0, 0);
    }

    int fullScreen = 0;
    bool destroyDuringShutdown = false;
    std::vector<std::string> calls;
    std::vector<InitCall> inits;
};

// The game window over a recording display, on a manual clock; the queue is empty at the start.
class EngineWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    void SetUp() override
    {
        SetPlatformClock(&m_clock);
        SetDisplaySettings(&m_display);
        ResetEngineWindowState();
        m_window = CreateEngineWindow("Vesk Realm", 1, EngineWindowProc);
        ASSERT_NE(m_window, nullptr);
        Drain();
        m_display.calls.clear();
        m_display.inits.clear();
    }

    void TearDown() override
    {
        D3DRender::g_State.sceneOpen = false;
        if (IsWindow(m_window))
            DestroyWindow(m_window);
        Drain(); // the quit that WM_DESTROY posts
        ClipCursor(nullptr);
        ReleaseCapture();
        ResetEngineWindowState();
        SetDisplaySettings(nullptr);
        SetPlatformClock(nullptr);
    }

    static void Drain()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    void Push(SDL_Event event)
    {
        event.window.windowID = SDL_GetWindowID(GetSDLWindow(m_window)); // same place in every event kind
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void PushKey(SDL_Scancode scancode, SDL_Keycode sym, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        Push(event);
    }

    void PushWindowEvent(SDL_WindowEventID id)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = Uint8(id);
        Push(event);
    }

    void PushButton(Uint8 button, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        Push(event);
    }

    CManualClock m_clock;
    RecordingDisplay m_display;
    HWND m_window = nullptr;
};

} // namespace

TEST_F(EngineWindowTest, CreationStartsTheDisplayAtTheScreenSize)
{
    EXPECT_EQ(FindWindowA("VeskDirect3D", "Vesk Realm"), m_window);
    EXPECT_EQ(g_EngineWindow.window, m_window);
    EXPECT_EQ(g_EngineWindow.dc, GetDC(m_window));
    EXPECT_EQ(IsGameWindowActive(), 1);

    // A second window reuses the registered class; its display start is recorded like the first, and the
    // display is acquired once per window.
    const int32_t uses = GetDisplaySettingsUseCount();
    HWND second = CreateEngineWindow("Second", 1, EngineWindowProc);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetDisplaySettingsUseCount(), uses + 1);
    ASSERT_EQ(m_display.inits.size(), 1u);
    const RecordingDisplay::InitCall& init = m_display.inits[0];
    EXPECT_EQ(init.window, second);
    EXPECT_EQ(init.deviceWindow, second);
    EXPECT_EQ(init.width, ScreenWidth);
    EXPECT_EQ(init.height, ScreenHeight);
    EXPECT_EQ(init.bits, 32);
    EXPECT_EQ(init.refreshRate, 60);
    EXPECT_EQ(init.fullScreen, 0);
    RECT client;
    ASSERT_TRUE(GetClientRect(second, &client));
    EXPECT_EQ(client.right, ScreenWidth);
    EXPECT_EQ(client.bottom, ScreenHeight);
    g_EngineWindow.ignoreNextDestroy = true;
    DestroyWindow(second);
    g_EngineWindow.window = m_window;

    // A class that cannot be registered: the box, and no window.
    vesktest::BoxCapture boxes;
    g_EngineWindow.classRegistered = false; // the class exists already, so registering it again fails
    EXPECT_EQ(CreateEngineWindow("Third", 1, EngineWindowProc), nullptr);
    g_EngineWindow.classRegistered = true;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "RegisterClass() failed:  Cannot register window class.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
    EXPECT_EQ(boxes.Boxes()[0].type, unsigned(MB_OK));
}

TEST_F(EngineWindowTest, PumpReturnsZeroOnlyForTheQuitRequest)
{
    EXPECT_EQ(PumpMessages(), 1); // empty queue

    // The window's messages before the quit are dispatched; the quit itself is not; thread messages stay.
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessageA(m_window, WM_CLOSE, 0, 0));
    EXPECT_EQ(PumpMessages(), 0);    // WM_CLOSE posted the quit, which the same pump takes
    EXPECT_TRUE(IsWindow(m_window)); // closing leaves through the main loop; the window is not destroyed
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, m_window, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_USER));

    PostQuitMessage(0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(PumpMessages(), 1); // taken once

    // Closing from the desktop goes the same way.
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(IsWindow(m_window));

    // After the window is gone (WM_DESTROY posts the quit) the pump still ends.
    DestroyWindow(m_window);
    EXPECT_EQ(PumpMessages(), 0);
}

TEST_F(EngineWindowTest, AltEnterRestartsTheDisplayWithTheOtherFullScreenChoice)
{
    for (int fullScreen : {0, 1})
    {
        SCOPED_TRACE(fullScreen);
        m_display.fullScreen = fullScreen;
        m_display.destroyDuringShutdown = true;
        m_display.calls.clear();
        m_display.inits.clear();
        PushKey(SDL_SCANCODE_LALT, SDLK_LALT, true);
        PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
        PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
        PushKey(SDL_SCANCODE_LALT, SDLK_LALT, false);
        EXPECT_EQ(PumpMessages(), 1); // the WM_DESTROY of the toggle posted no quit

        const std::vector<std::string> expected = {"IsFullScreen", "Shutdown(1)", "Init"};
        EXPECT_EQ(m_display.calls, expected);
        ASSERT_EQ(m_display.inits.size(), 1u);
        EXPECT_EQ(m_display.inits[0].window, m_window);
        EXPECT_EQ(m_display.inits[0].fullScreen, fullScreen ? 0 : 1);
        EXPECT_EQ(m_display.inits[0].width, ScreenWidth);
        EXPECT_EQ(m_display.inits[0].height, ScreenHeight);
        EXPECT_EQ(g_EngineWindow.dc, GetDC(m_window));
        EXPECT_FALSE(g_EngineWindow.ignoreNextDestroy);
    }

    // Enter without Alt, and Alt with another key, do not toggle.
    m_display.calls.clear();
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    PushKey(SDL_SCANCODE_LALT, SDLK_LALT, true);
    PushKey(SDL_SCANCODE_X, SDLK_x, true);
    PushKey(SDL_SCANCODE_LALT, SDLK_LALT, false);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_TRUE(m_display.calls.empty());

    // A real WM_DESTROY after the toggle ends the game.
    EngineWindowProc(m_window, WM_DESTROY, 0, 0);
    EXPECT_EQ(PumpMessages(), 0);
}

TEST_F(EngineWindowTest, FocusChangesClipTheCursorAndFollowTheDisplay)
{
    RECT clip{0, 0, 10, 10};
    ClipCursor(&clip);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(PumpMessages(), 1);
    // A windowed game loses its clip and stays as it is.
    EXPECT_EQ(IsGameWindowActive(), 0);
    EXPECT_FALSE(GetCursorClip(nullptr));
    EXPECT_FALSE(IsIconic(m_window));
    EXPECT_EQ(m_display.calls, (std::vector<std::string>{"IsFullScreen", "IsFullScreen"}));

    // Outside a scene activation does not clip; inside one it clips to the settings' size.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(IsGameWindowActive(), 1);
    EXPECT_FALSE(GetCursorClip(nullptr));
    D3DRender::g_State.sceneOpen = true;
    EngineWindowProc(m_window, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_TRUE(GetCursorClip(&clip));
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.right, LONG(g_pRenderSystem->GetSettings().m_nWidth));
    EXPECT_EQ(clip.bottom, LONG(g_pRenderSystem->GetSettings().m_nHeight));

    // Full screen: losing focus gives the desktop back and minimises; regaining restores both.
    m_display.fullScreen = 1;
    m_display.calls.clear();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_TRUE(IsIconic(m_window));
    EngineWindowProc(m_window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0); // minimised: still deactivation
    EXPECT_EQ(IsGameWindowActive(), 0);
    EngineWindowProc(m_window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
    EXPECT_EQ(IsGameWindowActive(), 1);
    EXPECT_FALSE(IsIconic(m_window));
    const std::vector<std::string> expected = {"IsFullScreen", "OnDeactivate", "IsFullScreen",
                                               "OnDeactivate", "IsFullScreen", "OnActivate"};
    EXPECT_EQ(m_display.calls, expected);

    // Before the display exists activation changes nothing.
    g_EngineWindow.display = nullptr;
    EngineWindowProc(m_window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(IsGameWindowActive(), 1);
}

TEST_F(EngineWindowTest, CaptureLastsWhileEitherButtonIsHeld)
{
    PushButton(SDL_BUTTON_LEFT, true);
    PushButton(SDL_BUTTON_RIGHT, true);
    PushButton(SDL_BUTTON_LEFT, false);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(GetCapture(), m_window);
    PushButton(SDL_BUTTON_RIGHT, false);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(EngineWindowTest, FrameRateCoversTheLastTwoToFourSeconds)
{
    // Two pumps in the same millisecond at the start: no time has passed.
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_FLOAT_EQ(GetFramesPerSecond(), -1.0f);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_FLOAT_EQ(GetFramesPerSecond(), -1.0f);

    ResetEngineWindowState();
    g_EngineWindow.window = m_window;
    UpdateFrameRate(); // frame 1 at 0 ms
    for (int frame = 2; frame <= 21; frame++)
    {
        m_clock.AdvanceMilliseconds(100);
        UpdateFrameRate();
        EXPECT_FLOAT_EQ(GetFramesPerSecond(), float(frame / ((frame - 1) * 0.1))) << frame;
    }
    // 50 ms frames from now on: once the old window has been switched out, only they are measured.
    for (int frame = 0; frame < 100; frame++)
    {
        m_clock.AdvanceMilliseconds(50);
        UpdateFrameRate();
    }
    EXPECT_NEAR(GetFramesPerSecond(), 20.0f, 0.01f);
    EXPECT_GT(g_EngineWindow.framesInWindow, 10);
    EXPECT_LE(g_EngineWindow.framesInWindow, 81); // never more than about four seconds of frames
}

namespace
{

// Two fonts whose reads complete one at a time through the alertable wait.
class PendingFonts : public CCacheFontManager
{
public:
    int GetFontCount() const override { return 2; }
    void EnsureGlyphCache(int index) override { ensured.push_back(index); }
    CGlyphCache* GetGlyphCache(int index) override
    {
        return index == 1 ? reinterpret_cast<CGlyphCache*>(this) : nullptr;
    }
    int PendingReads() const override { return pending; }
    void StartQueuedReads() override
    {
        starts++;
        QueueCompletionRoutine([this] { pending--; });
    }

    std::vector<int> ensured;
    int pending = 3;
    int starts = 0;
};

} // namespace

TEST_F(EngineWindowTest, FontFlushWaitsUntilNoGlyphReadIsPending)
{
    PendingFonts fonts;
    SetCacheFontManager(&fonts);
    FlushFontLoads();
    EXPECT_EQ(fonts.ensured, (std::vector<int>{0, 1}));
    EXPECT_EQ(fonts.pending, 0);
    EXPECT_EQ(fonts.starts, 3);
    FlushGlyphCacheLoads(); // nothing left
    EXPECT_EQ(fonts.starts, 3);
    SetCacheFontManager(nullptr);
    EXPECT_NE(g_hFontListLock, nullptr);
}
