/*
 * Drives display start-up, the full-screen switch, the mode search and gamma through the real
 * window procedure and renderer, with only the Direct3D object replaced by a recording one.
 * Creating the window already starts the renderer, so each test begins with a device, and the
 * settings have to be written before that. Screen size, render state and window state are shared
 * by the whole process, so the fixture resets them and tests that change the screen size put
 * 640x480 back.
 */
#include "render/displaysettings.h"

#include "base/settingsserializer.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/window.h"
#include "render/d3drender.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"
#include "support/testenv.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// The game window on the engine's own display interface, over the recording device, with a settings
// file of its own that asks for a windowed 640x480 game.
class DisplayChainTest : public ::testing::Test
{
protected:
    // The last argument of 0 keeps a video driver that the environment already names. SDL reads
    // the variable when its video part starts, so it has to be set before the first window.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    void SetUp() override
    {
        // The module path is moved into the temporary directory before Init, so that the settings
        // belong to this test alone.
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        SettingsSerializer::WriteInt("Render", "Windowed", 1);
        SetScreenGlobals(640, 480);
        // Null selects the engine's own display again, in case an earlier test of the process
        // installed a substitute.
        SetDisplaySettings(nullptr);
        ResetEngineWindowState();
        m_window = CreateEngineWindow("Vesk Realm", 1, EngineWindowProc);
        ASSERT_NE(m_window, nullptr);
    }

    void TearDown() override
    {
        // The display goes down before its window is destroyed. A test may have shut it down
        // already, so a second Shutdown has to be harmless.
        GetDisplaySettings()->Shutdown(1);
        D3DRender::ReleaseMatrixStacks();
        D3DRender::g_State = D3DRender::State{};
        // WM_DESTROY would otherwise post a quit request. The loop below then empties the queue,
        // so that no message reaches the next test.
        g_EngineWindow.ignoreNextDestroy = true;
        DestroyWindow(m_window);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        ResetEngineWindowState();
        SetModuleFileNameOverride("");
    }

    bool SdlFullScreen() const
    {
        // SDL_WINDOW_FULLSCREEN_DESKTOP consists of two bits, one of which is
        // SDL_WINDOW_FULLSCREEN. Comparing with the whole mask keeps exclusive full screen from
        // passing as the desktop kind.
        return (SDL_GetWindowFlags(GetSDLWindow(m_window)) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
               SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    vesktest::ScopedTempDir m_dir;
    // As a member it exists before SetUp runs, so the device made during window creation is
    // already a recording one.
    ScopedRecordingDirect3D m_d3d;
    HWND m_window = nullptr;
};

} // namespace

TEST_F(DisplayChainTest, WindowCreationStartsTheRendererAndShowsTheWindow)
{
    DisplaySettings* display = GetDisplaySettings();
    ASSERT_NE(D3DRender::GetEngineDevice(), nullptr);
    EXPECT_EQ(D3DRender::GetEngineDevice(), g_pRenderSystem->GetD3DDevice());
    EXPECT_EQ(display->IsFullScreen(), 0);
    EXPECT_TRUE(GetWindowLongA(m_window, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(SdlFullScreen());

    // Both the D3DRender and the render system pointers must be cleared, or one of them would
    // outlive the device.
    display->Shutdown(1);
    EXPECT_EQ(D3DRender::GetEngineDevice(), nullptr);
    EXPECT_EQ(g_pRenderSystem->GetCurrentDevice(), nullptr);
}

TEST_F(DisplayChainTest, AltEnterSwitchesBetweenWindowAndFullScreen)
{
    DisplaySettings* display = GetDisplaySettings();
    // In the Win32 layout bit 29 says that Alt is down, bits 16 to 23 hold Enter's scan code 0x1C,
    // and the low word is a repeat count of 1.
    const LPARAM altEnter = LPARAM(0x201C0001);

    EngineWindowProc(m_window, WM_SYSKEYDOWN, VK_RETURN, altEnter);
    EXPECT_EQ(display->IsFullScreen(), 1);
    // The fallback of 1 is the opposite of the expected 0, so a value that was never written fails
    // the check. The read after the second toggle uses 0 for the same reason.
    EXPECT_EQ(SettingsSerializer::ReadInt("Render", "Windowed", 1, true), 0); // the choice sticks
    // The switch shuts the display down and starts it again, so the device has to be fetched anew
    // after each toggle.
    RecordingDevice* device = m_d3d->LastDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(D3DRender::GetEngineDevice(), static_cast<IDirect3DDevice9*>(device));
    EXPECT_FALSE(device->PresentParameters().Windowed);
    EXPECT_TRUE(GetWindowLongA(m_window, GWL_STYLE) & WS_POPUP);
    EXPECT_TRUE(SdlFullScreen());

    EngineWindowProc(m_window, WM_SYSKEYDOWN, VK_RETURN, altEnter);
    EXPECT_EQ(display->IsFullScreen(), 0);
    EXPECT_EQ(SettingsSerializer::ReadInt("Render", "Windowed", 0, true), 1);
    EXPECT_TRUE(m_d3d->LastDevice()->PresentParameters().Windowed);
    EXPECT_FALSE(SdlFullScreen());
    EXPECT_EQ(PumpMessages(), 1); // the toggles posted no quit
}

TEST_F(DisplayChainTest, TheViewportCoversTheBackBufferTheRendererMade)
{
    // A start-up that read another size than the renderer's settings hold: the renderer's size wins, and
    // the viewport (the GUI's screen) follows the device rather than the size first asked for.
    DisplaySettings* display = GetDisplaySettings();
    // The running display is shut down first, so that the Init below makes a device from the sizes
    // written here.
    display->Shutdown(1);
    SettingsSerializer::WriteInt("Render", "ScrW", 800);
    SettingsSerializer::WriteInt("Render", "ScrH", 600);
    SetScreenGlobals(640, 480);
    ASSERT_EQ(display->Init(m_window, m_window, 640, 480, 32, 60, 0, 32, 32), 1);
    RecordingDevice* device = m_d3d->LastDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->PresentParameters().BackBufferWidth, 800u);
    // Order is x, y, width, height. The zeros ensure that 800 and 600 can only come from the call.
    int32_t viewport[4] = {};
    D3DRender::GetViewport(viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    // The renderer published its size; later tests of this process draw on the usual screen.
    SetScreenGlobals(640, 480);
}

TEST_F(DisplayChainTest, FindDisplayModeTakesTheLargestModeNoLargerThanTheWish)
{
    DisplaySettings* display = GetDisplaySettings();
    // The two modes lie on either side of the 800x600 wish: 640x480 fits under it and 1024x768
    // does not.
    m_d3d->Adapter(0).modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    struct Case
    {
        bool allowNearest;
        bool refused;
        bool found;
        int32_t width;
    };
    for (const Case& c :
         {Case{true, false, true, 640}, Case{false, false, false, 800}, Case{true, true, false, 800}})
    {
        // The first four arguments are read and written, so every case starts from the full wish
        // again.
        int32_t width = 800, height = 600, refresh = 60;
        uint8_t bits = 32;
        if (c.refused)
            m_d3d->InjectResult("CheckDeviceType", D3DERR_NOTAVAILABLE);
        EXPECT_EQ(display->FindDisplayMode(width, height, bits, refresh, c.allowNearest), c.found);
        EXPECT_EQ(width, c.width) << "only a found nearest mode is written back";
        // Clearing here keeps the refusal from reaching the exact-mode check after the loop.
        m_d3d->ClearInjectedResults();
    }
    int32_t width = 1024, height = 768, refresh = 60;
    uint8_t bits = 32;
    EXPECT_TRUE(display->FindDisplayMode(width, height, bits, refresh, false)) << "an exact mode";
}

TEST_F(DisplayChainTest, GammaRampAndScreenSize)
{
    WORD ramp[256];
    // Each entry holds the curve in its high byte and the index in its low byte, so entry 255 is
    // 0xFFFF.
    DisplaySettings::BuildGammaRamp(1.0, ramp);
    EXPECT_EQ(ramp[0], 0x0000);
    EXPECT_EQ(ramp[255], 0xFFFF);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(ramp[i] & 0xFF, i);
        EXPECT_LE(i - (ramp[i] >> 8), 1) << "the high byte follows i, rounded down at most";
    }
    DisplaySettings::BuildGammaRamp(2.0, ramp);
    EXPECT_EQ(ramp[128] >> 8, 64) << "255 * (128/255)^2 = 64.25";

    DisplaySettings* display = GetDisplaySettings();
    // A second argument of 1 leaves the stored value alone, and 0 replaces it.
    display->SetGamma(2.0f, 1);
    EXPECT_FLOAT_EQ(display->GetGamma(), 1.0f) << "keep leaves the stored gamma";
    display->SetGamma(2.0f, 0);
    EXPECT_FLOAT_EQ(display->GetGamma(), 2.0f);
    // The ramp sent is the linear one, where entry 128 has a high byte of 128, while the stored
    // 2.0 stays for the game.
    display->RestoreDesktop();
    EXPECT_EQ(display->GetLastGammaRamp()[128] >> 8, 128) << "the desktop gets gamma 1.0";
    EXPECT_FLOAT_EQ(display->GetGamma(), 2.0f);

    // Taken by value, so the calls below cannot change the size compared against.
    const D3DVIEWPORT9 before = D3DRender::g_State.viewport;
    // The size itself is still stored, height included; only the viewport update is skipped.
    display->SetScreenSize(1, 600);
    EXPECT_EQ(display->GetScreenWidth(), 1);
    EXPECT_EQ(ScreenHeight, 600);
    EXPECT_EQ(D3DRender::g_State.viewport.Width, before.Width) << "a width of 1 keeps the viewport";
    display->SetScreenSize(800, 600);
    EXPECT_EQ(D3DRender::g_State.viewport.Width, 800u);
    EXPECT_EQ(D3DRender::g_State.viewport.Height, 600u);
    SetScreenGlobals(640, 480);
}
