/*
 * Drives the global render system from start-up to shutdown against a recording Direct3D object
 * and reads the outcome back from present parameters, render states, resets and call counts. Most
 * tests write settings keys, call Init, which turns them into a mode and a device, and then
 * inspect that device. The later ones also hand the device to D3DRender and inject results:
 * changed settings or a device that asks for a reset mark one as pending, and CheckDevice carries
 * it out, by Reset on the same device or by a new device on another adapter. The render system is
 * one shared object, so a test that starts it again calls Shutdown in between, and the fixture's
 * TearDown makes the last such call.
 */
#include "render/rendersystem.h"

#include "platform/d3d9/backends.h"
#include "platform/win32/window.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/renderdevice.h"
#include "rendersystem_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using vesktest::ReadFile;
using vesktest::RenderSystemFixture;

using RenderSystemTest = RenderSystemFixture;

// ---- Start-up ---------------------------------------------------------------------------------------------

TEST_F(RenderSystemTest, InitCreatesTheDeviceInTheModeOfTheSettings)
{
    // No key is written before Init, so the values below are the defaults: adapter 0, full screen,
    // 640x480, 32 bits, 60 Hz.
    ASSERT_EQ(Init(), 0);
    RecordingDevice* device = Device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Adapter(), 0u);
    // The comparison is exact, so one more flag, such as D3DCREATE_PUREDEVICE, fails here as
    // surely as a missing one.
    EXPECT_EQ(device->BehaviorFlags(), DWORD(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED));

    const D3DPRESENT_PARAMETERS& pp = device->PresentParameters();
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    EXPECT_EQ(pp.BackBufferHeight, 480u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_FALSE(pp.Windowed);
    EXPECT_TRUE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    // Direct3D 9 takes a refresh rate only in full screen; the windowed test below expects 0 in
    // the same field.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);

    // The render-state cache writes to the new device and holds its defaults.
    EXPECT_EQ(Dx9_State::Device(), g_pRenderSystem->GetD3DDevice());
    // Direct3D's own defaults are 0 for ALPHAREF and TRUE for multisample antialiasing, so 2 and 0
    // are values that the start-up has to write itself.
    EXPECT_EQ(device->state.renderStates[D3DRS_ALPHAREF], 2u);
    EXPECT_EQ(device->state.renderStates[D3DRS_MULTISAMPLEANTIALIAS], 0u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_MULTISAMPLEANTIALIAS], 0u);

    EXPECT_EQ(g_pRenderSystem->GetSelectedAdapter(), 0);
    EXPECT_FALSE(g_pRenderSystem->IsResetPending());
    EXPECT_TRUE(Logged("  Setting FullScreen Mode: 640x480xD3DFMT_X8R8G8B8xD3DFMT_D24S8x60Hz\r\n"));
    EXPECT_TRUE(Logged("  Created HAL Device.  Texture Mem = 256MB\r\n"));
    // The vertex packing has to follow the caps of the adapter in use, since a declaration type
    // the hardware does not list cannot be used in a vertex declaration.
    EXPECT_EQ(GetVertexPackingDeclTypes(), Adapter().caps.DeclTypes);
}

TEST_F(RenderSystemTest, InitFailsWithoutADeviceObjectOrADevice)
{
    // With the override removed and the backend unavailable, Init has nowhere to get a Direct3D
    // object from. Both settings belong to the whole process, so they are put back before the next
    // part, which needs the recording object again.
    SetDirect3DOverride(nullptr);
    const D3DBackend previous = GetDirect3DBackend();
    SetDirect3DBackend(D3DBackend::Unavailable);
    EXPECT_EQ(Init(), E_FAIL);
    SetDirect3DBackend(previous);
    SetDirect3DOverride(m_d3d.get());
    g_pRenderSystem->Shutdown();

    // Here the Direct3D object exists and only the creation fails; Init passes the HRESULT of
    // CreateDevice on unchanged instead of turning it into E_FAIL.
    m_d3d->InjectResult("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(Init(), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(g_pRenderSystem->GetD3DDevice(), nullptr);
    EXPECT_TRUE(Logged("  Error creating D3D device for adapter 0!\r\n  "));
    // A device that was never created is never asked whether it is usable.
    EXPECT_FALSE(g_pRenderSystem->CheckDevice());
    g_pRenderSystem->Shutdown();

    // An object without adapters gives a third result, so the caller can tell it from a missing
    // object and from a failed creation.
    m_d3d->SetAdapterCount(0);
    EXPECT_EQ(Init(), D3DERR_NOTAVAILABLE);
}

TEST_F(RenderSystemTest, AdapterFromTheSettingsThatDoesNotExistFallsBackToAdapterZero)
{
    // The recording object has one adapter unless a test asks for more, so index 3 is past the
    // end. The settings record itself is corrected to 0, not only the adapter selected from it.
    SetRender("D3DAdapter", 3);
    ASSERT_EQ(Init(), 0);
    EXPECT_TRUE(Logged("RenderSystem.ApplySettings: Adapter from settings not found, using default!\n"));
    EXPECT_EQ(Settings().m_nAdapter, 0);
    EXPECT_EQ(g_pRenderSystem->GetSelectedAdapter(), 0);
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(Device()->Adapter(), 0u);
}

TEST_F(RenderSystemTest, FullScreenModeIsLookedUpExactlyAndFallsBackTo640x480)
{
    // 1024x768, 16 bits, 75 Hz is listed: it is used as it is.
    SetRender("ScrW", 1024);
    SetRender("ScrH", 768);
    // DispFmt is a switch between two depths and not a D3DFORMAT value: 0 asks for 16 bits, which
    // ends as D3DFMT_R5G6B5, and 1 for 32 bits.
    SetRender("DispFmt", 0);
    SetRender("RefreshRate", 75);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Device()->PresentParameters().BackBufferFormat, D3DFMT_R5G6B5);
    // The depth format does not follow the colour bits as long as the adapter offers one with a
    // stencil: a 16-bit mode still gets D24S8.
    EXPECT_EQ(Device()->PresentParameters().AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(Device()->PresentParameters().FullScreen_RefreshRateInHz, 75u);
    // The messages for a missing adapter and for a missing mode both hold these words, so one
    // search rules out either fallback.
    EXPECT_FALSE(Logged("not found"));
    g_pRenderSystem->Shutdown();

    // Without a 16-bit 1024x768 mode at 75 Hz the settings become 640x480, 32 bits, 60 Hz.
    Adapter().modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}};
    // The globals are set to the size asked for, so that the 640x480 checked below can only come
    // from Init.
    SetScreenGlobals(1024, 768);
    // The keys of the first part are still in the settings file, so this asks for 1024x768, 16
    // bits, 75 Hz again. The list has that size and depth at 60 Hz only, and a different rate does
    // not count as a match.
    ASSERT_EQ(Init(), 0);
    EXPECT_TRUE(Logged("RenderSystem.ApplySettings: Display mode from settings not found, using default!\n"));
    EXPECT_EQ(Settings().m_nWidth, 640);
    EXPECT_EQ(Settings().m_nHeight, 480);
    EXPECT_EQ(Settings().m_nDisplayFormat, 1);
    EXPECT_EQ(Settings().m_nRefreshRate, 60);
    EXPECT_EQ(Device()->PresentParameters().BackBufferWidth, 640u);
    EXPECT_EQ(Device()->PresentParameters().BackBufferFormat, D3DFMT_X8R8G8B8);
    // The screen follows the mode actually set.
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(ScreenHeight, 480);
    g_pRenderSystem->Shutdown();

    // Without 640x480x32 at 60 Hz the game cannot run.
    Adapter().modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
    // The only listed mode, 800x600, is not taken as a substitute: the fallback is one fixed mode,
    // and without it Init fails before a device is created.
    EXPECT_EQ(Init(), D3DERR_NOTAVAILABLE);
    EXPECT_TRUE(
        Logged("RenderSystem.ApplySettings: ERROR: Device does not support the default display mode, can't "
               "run the game!\n"));
    EXPECT_EQ(g_pRenderSystem->GetD3DDevice(), nullptr);
}

TEST_F(RenderSystemTest, TooFewVertexShaderConstantsForceSoftwareSkinning)
{
    struct Case
    {
        DWORD constants;
        uint8_t skinning;
    };
    // 188 constants are one too few and 189 are just enough, which pins the limit from both sides.
    // The lower case runs first, so the 0 of the second also shows that the forced flag does not
    // survive Shutdown and a new Init.
    for (const Case& c : {Case{188, 1}, Case{189, 0}})
    {
        Adapter().caps.MaxVertexShaderConst = c.constants;
        ASSERT_EQ(Init(), 0);
        EXPECT_EQ(Settings().m_bSoftwareSkinning, c.skinning) << c.constants;
        g_pRenderSystem->Shutdown();
    }
}

TEST_F(RenderSystemTest, WindowedBackBufferIsClampedToTheDesktop)
{
    // The desktop of the recording adapter is 1024x768, so a window of 1600x1200 is cut in both
    // directions, to 1024 and to 768.
    SetRender("Windowed", 1);
    SetRender("ScrW", 1600);
    SetRender("ScrH", 1200);
    ASSERT_EQ(Init(), 0);
    const D3DPRESENT_PARAMETERS& pp = Device()->PresentParameters();
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    EXPECT_EQ(pp.BackBufferHeight, 768u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    // Direct3D 9 requires a rate of 0 for a windowed device, although the log line below still
    // names 60 Hz.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_TRUE(Logged("  Setting Windowed Mode: 1024x768xD3DFMT_X8R8G8B8xD3DFMT_D24S8x60Hz\r\n"));
    RenderDevice* renderDevice = g_pRenderSystem->GetCurrentDevice();
    // In a window the current mode is the desktop's own record, compared here by address, and the
    // size read from it is the desktop's as well.
    EXPECT_EQ(renderDevice->GetCurrentMode(), renderDevice->GetDesktopRecord());
    EXPECT_EQ(renderDevice->GetCurrentMode()->m_nWidth, 1024u);
}

TEST_F(RenderSystemTest, QuitRequestMetDuringTheModeSwitchIsKeptForTheMainLoop)
{
    // The windowed and the full-screen start are both tried, because the request must survive
    // either way of setting the mode.
    for (int windowed : {0, 1})
    {
        SetRender("Windowed", windowed);
        // The quit request is waiting in the thread's queue before Init runs. If the start-up took
        // WM_QUIT out while handling window messages and did not post it again, the main loop
        // would never learn that it has to end.
        PostQuitMessage(0);
        ASSERT_EQ(Init(), 0);
        MSG message{};
        // PM_REMOVE takes the message out, so the second round starts with an empty queue and sees
        // only its own request.
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << windowed;
        EXPECT_EQ(message.message, UINT(WM_QUIT)) << windowed;
        g_pRenderSystem->Shutdown();
    }
}

TEST_F(RenderSystemTest, DepthFormatWithoutAStencilFormatFollowsTheModeBits)
{
    // No stencil format at all: a 16-bit mode takes D16 (a 32-bit one would take D24S8).
    Adapter().depthFormats = {D3DFMT_D16};
    SetRender("DispFmt", 0);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Device()->PresentParameters().AutoDepthStencilFormat, D3DFMT_D16);
}

TEST_F(RenderSystemTest, PresentImmediateAndMultisampleFromTheSettings)
{
    SettingsSerializer::WriteInt("Render", "PresentImmediate", 1);
    // FSAA is a position and not a sample count. With 2 and 4 samples supported, 0 means none, 1
    // gives 2 samples, 2 gives 4 samples and 3 is already past the end.
    SetRender("FSAA", 2);
    Adapter().multisampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Device()->PresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(Device()->PresentParameters().MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    // The render state goes with the chosen type: 1 here, 0 in the default start-up, which has no
    // multisampling.
    EXPECT_EQ(Device()->state.renderStates[D3DRS_MULTISAMPLEANTIALIAS], 1u);

    // An index past the mode's list gives no multisampling.
    RenderDevice* renderDevice = g_pRenderSystem->GetCurrentDevice();
    // SetMultisample is called on the RenderDevice itself and shows in its present parameters at
    // once, with no check or reset in between.
    renderDevice->SetMultisample(3);
    EXPECT_EQ(renderDevice->GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_NONE);
    renderDevice->SetMultisample(1);
    EXPECT_EQ(renderDevice->GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
}

TEST_F(RenderSystemTest, DeviceListsItsFullScreenModesSortedWithoutSmallOrRepeatedModes)
{
    // Eight modes go in and five come out: 320x240 and 640x400 are too small, the second being
    // wide enough but not tall enough, and 1024x768x32 at 75 Hz is reported twice.
    Adapter().modes = {{1024, 768, 75, D3DFMT_X8R8G8B8}, {320, 240, 60, D3DFMT_X8R8G8B8},
                       {640, 400, 60, D3DFMT_X8R8G8B8},  {640, 480, 60, D3DFMT_R5G6B5},
                       {1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8},
                       {640, 480, 60, D3DFMT_X8R8G8B8},  {1024, 768, 60, D3DFMT_R5G6B5}};
    ASSERT_EQ(Init(), 0);
    const RenderDevice* device = g_pRenderSystem->GetCurrentDevice();
    ASSERT_EQ(device->GetModeCount(), 5);
    struct Expected
    {
        UINT width, height, bits, refresh;
    };
    // The order is by size, then bits, then refresh rate, whatever order the adapter reports.
    const Expected expected[] = {{640, 480, 16, 60},
                                 {640, 480, 32, 60},
                                 {1024, 768, 16, 60},
                                 {1024, 768, 32, 60},
                                 {1024, 768, 32, 75}};
    for (int i = 0; i < 5; i++)
    {
        const DisplayModeRecord* mode = device->GetMode(i);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->m_nWidth, expected[i].width) << i;
        EXPECT_EQ(mode->m_nHeight, expected[i].height) << i;
        EXPECT_EQ(mode->m_nBits, expected[i].bits) << i;
        EXPECT_EQ(mode->m_nRefreshRate, expected[i].refresh) << i;
        // The index is the place in the sorted list: 1024x768x32 at 75 Hz is reported first by the
        // adapter and ends with index 4.
        EXPECT_EQ(mode->m_nIndex, UINT(i));
    }
    // One past the end and a negative index both give null, so a caller can probe an index without
    // asking for the count first.
    EXPECT_EQ(device->GetMode(5), nullptr);
    EXPECT_EQ(device->GetMode(-1), nullptr);
    // CountModes leaves the refresh rate out: 1024x768x32 counts twice, for 60 and 75 Hz.
    EXPECT_EQ(device->CountModes(1024, 768, 32), 2);
    EXPECT_EQ(device->CountModes(1024, 768, 16), 1);
    EXPECT_EQ(device->FindMode(1024, 768, 32, 75), device->GetMode(4));
    // The 16-bit mode exists at 60 Hz only. FindMode answers null and does not offer the nearest
    // rate; the fallback is left to the settings code.
    EXPECT_EQ(device->FindMode(1024, 768, 16, 75), nullptr);
}

// ---- Settings file ----------------------------------------------------------------------------------------

TEST_F(RenderSystemTest, LoadWritesBackTheRenderKeysButNotTheNoWriteOrDebugKeys)
{
    // The file starts empty, so every key found in it afterwards was written during Init.
    vesktest::WriteFile(m_dir.Join("VeskRealm.ini"), std::string());
    ASSERT_EQ(Init(), 0);
    const std::string ini = ReadFile(m_dir.Join("VeskRealm.ini"));
    for (const char* line : {"D3DAdapter=0", "ScrW=640", "ScrH=480", "DispFmt=1", "RefreshRate=60",
                             "Windowed=0", "SkinSW=0", "SoftShadows=1", "Widescreen=0", "FSAA=0",
                             "BloomLighting=1", "FrameBufferFx=1", "FocusTrails=1", "AllowAtiFSAA=0"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    // The search is for the bare word, so "Debug" rules out a section heading of that name as well
    // as the keys below it.
    for (const char* absent : {"PresentImmediate", "VertexOpt", "ShowFPS", "Debug"})
        EXPECT_EQ(ini.find(absent), std::string::npos) << absent;
}

TEST_F(RenderSystemTest, LoadReadsFlagsAsZeroOrOne)
{
    // Any value other than zero becomes 1, negative ones included: 7 and -2 both read as 1. FSAA
    // keeps its 3, because it is an index and not a flag.
    SetRender("Windowed", 7);
    SettingsSerializer::WriteInt("Debug", "ShowFPS", -2);
    SetRender("FSAA", 3);
    RenderSettings settings;
    settings.Load();
    EXPECT_EQ(settings.m_bWindowed, 1);
    EXPECT_EQ(settings.m_bShowFrameRate, 1);
    EXPECT_EQ(settings.m_nAntiAliasing, 3);
}

TEST_F(RenderSystemTest, SaveWritesTheRecordAndFollowsTheNewScreenSize)
{
    RenderSettings settings;
    settings.Load();
    // 1152x768 is chosen because its text scale, 0.7, differs from the 0.89 of the default
    // 640x480, so the check on TextScale below shows that Save worked it out again.
    settings.m_nWidth = 1152;
    settings.m_nHeight = 768;
    settings.m_bWindowed = 1;
    settings.m_bShowFrameRate = 1;
    settings.Save();
    const std::string ini = ReadFile(m_dir.Join("VeskRealm.ini"));
    EXPECT_NE(ini.find("ScrW=1152"), std::string::npos);
    EXPECT_NE(ini.find("ScrH=768"), std::string::npos);
    EXPECT_NE(ini.find("Windowed=1"), std::string::npos);
    // Saving writes every field, the frame-rate switch of the options screen included.
    EXPECT_NE(ini.find("ShowFPS=1"), std::string::npos);
    EXPECT_FLOAT_EQ(TextScale, 0.7f);
    RECT clip;
    // Save also confines the cursor to the new screen, so the clip rectangle ends at 1152 and 768.
    ASSERT_TRUE(GetCursorClip(&clip));
    EXPECT_EQ(clip.right, 1152);
    EXPECT_EQ(clip.bottom, 768);
    // The clip belongs to the system and not to the fixture, so it is lifted here or the cursor
    // would stay confined after the test.
    ClipCursor(nullptr);
}

TEST(RenderSettings, TextScaleFollowsTheScreenSize)
{
    struct Case
    {
        int width, height;
        float scale;
    };
    // Neither side decides alone: 1024x768 and 1152x768 share a height, 1280x800 and 1280x1024 a
    // width, and each pair has two scales. 320x200, below the smallest usual size, gets the value
    // of 640x480.
    const Case cases[] = {{640, 480, 0.89f},  {800, 600, 0.85f},  {1024, 768, 0.75f}, {1152, 768, 0.7f},
                          {1280, 800, 0.75f}, {1280, 1024, 0.7f}, {320, 200, 0.89f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TextScaleForScreen(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

// ---- Applying settings and checking the device ------------------------------------------------------------

TEST_F(RenderSystemTest, ApplyingUnchangedSettingsMarksNoResetButAnyDeviceChangeDoes)
{
    for (int windowed : {0, 1})
    {
        SetRender("Windowed", windowed);
        ASSERT_EQ(Init(), 0);
        // Also in windowed play, where the back buffer takes the desktop's format and refresh rate.
        RenderSettings same = Settings();
        EXPECT_EQ(g_pRenderSystem->ApplySettings(&same), 0);
        EXPECT_FALSE(g_pRenderSystem->IsResetPending()) << windowed;
        EXPECT_EQ(DeviceResetting, 0);

        RenderSettings other = Settings();
        // One field is enough to need a reset. ApplySettings only raises the pending flag and
        // DeviceResetting; the device itself is left for CheckDevice.
        other.m_bWindowed = windowed ? 0 : 1;
        EXPECT_EQ(g_pRenderSystem->ApplySettings(&other), 0);
        EXPECT_TRUE(g_pRenderSystem->IsResetPending()) << windowed;
        EXPECT_EQ(DeviceResetting, 1);
        // Nothing reaches the device before the next check.
        EXPECT_TRUE(Device()->resets.empty());
        EXPECT_TRUE(g_pRenderSystem->CheckDevice());
        ASSERT_EQ(Device()->resets.size(), 1u);
        EXPECT_EQ(Device()->resets[0].Windowed, windowed ? FALSE : TRUE);
        g_pRenderSystem->Shutdown();
    }
}

// Observes what the render system hands to D3DRender's release and restore of device objects.
struct LifecycleProbe
{
    // The device hooks, the movie and the input hook all write to this one list, so a test can
    // compare their order across subsystems. The suffix records whether DeviceResetting was set at
    // the moment of the call, which tells a reset from a change of device.
    static inline std::vector<std::string> events;
    static void Release() { events.push_back(DeviceResetting ? "release(resetting)" : "release"); }
    static void Restore() { events.push_back(DeviceResetting ? "restore(resetting)" : "restore"); }
};

// A loading-screen movie that is playing from the start, so that a reset has something to pause.
// It logs to the shared event list, which shows that it stops after the release and goes on only
// after the restore.
class CountingMovie : public IEngineMoviePlayer
{
public:
    bool IsPlaying() override { return playing; }
    void Pause() override
    {
        playing = false;
        LifecycleProbe::events.push_back("movie pause");
    }
    void Resume() override
    {
        playing = true;
        LifecycleProbe::events.push_back("movie resume");
    }
    bool playing = true;
};

class RenderSystemResetTest : public RenderSystemFixture
{
protected:
    void SetUp() override
    {
        RenderSystemFixture::SetUp();
        // The list is static and would otherwise still hold the events of the test before.
        LifecycleProbe::events.clear();
        // The hook below captures nothing, so it reaches the movie of the running test through
        // this static pointer.
        s_movie = &m_movie;
        EngineHostHooks hooks;
        hooks.loadingScreenMovie = []() -> IEngineMoviePlayer* { return s_movie; };
        hooks.reapplyInputState = []() { LifecycleProbe::events.push_back("input state"); };
        InstallEngineHostHooks(hooks);
    }
    void TearDown() override
    {
        // The probes go first, so that the device release in the base TearDown does not call them.
        // The movie pointer is cleared last, because the engine hooks that read it stay installed
        // until the base TearDown has replaced them.
        D3DRender::UnregisterDeviceObjectHooks(&LifecycleProbe::Release, &LifecycleProbe::Restore);
        RenderSystemFixture::TearDown();
        s_movie = nullptr;
    }
    // Brings a test to the state of a running game. The probes are registered after the hand-over
    // and the records are cleared last, so events and call counts hold only what the test itself
    // causes.
    void StartAndHandOver()
    {
        ASSERT_EQ(Init(), 0);
        HandOverDevice();
        D3DRender::RegisterDeviceObjectHooks(&LifecycleProbe::Release, &LifecycleProbe::Restore);
        Device()->ClearRecords();
    }

    static inline CountingMovie* s_movie = nullptr;
    CountingMovie m_movie;
};

TEST_F(RenderSystemResetTest, LostDeviceIsWaitedForWithoutAReset)
{
    StartAndHandOver();
    // The result is given for two calls, so two checks see a lost device and the third sees a
    // usable one. Direct3D 9 does not allow a Reset while the device is merely lost, only once it
    // answers D3DERR_DEVICENOTRESET.
    m_d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICELOST, 2);
    EXPECT_FALSE(g_pRenderSystem->CheckDevice());
    EXPECT_FALSE(g_pRenderSystem->CheckDevice());
    EXPECT_TRUE(g_pRenderSystem->CheckDevice());
    EXPECT_EQ(Device()->CountCalls("Reset"), 0u);
    EXPECT_FALSE(g_pRenderSystem->IsResetPending());
    EXPECT_TRUE(LifecycleProbe::events.empty());
}

TEST_F(RenderSystemResetTest, DeviceReadyForResetIsResetRestoredAndPutBackToDefaultsInTheSameCall)
{
    SetRender("FSAA", 1);
    StartAndHandOver();
    // A size that matches no mode is put in the globals, so the 640x480 below must come from the
    // reset.
    SetScreenGlobals(1, 1);
    RecordingDevice* device = Device();
    device->state.renderStates[D3DRS_ALPHAREF] = 99; // what the game had set before the loss

    m_d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    // One call does it all: it learns that the device wants a reset, marks it, runs it and reports
    // the device as usable.
    EXPECT_TRUE(g_pRenderSystem->CheckDevice());
    ASSERT_EQ(device->resets.size(), 1u);
    EXPECT_FALSE(g_pRenderSystem->IsResetPending());
    EXPECT_EQ(DeviceResetting, 0);

    // Release and restore belong to a reset of the same device; the movie and the input layer follow.
    const std::vector<std::string> expected = {"release(resetting)", "movie pause", "restore(resetting)",
                                               "movie resume", "input state"};
    EXPECT_EQ(LifecycleProbe::events, expected);
    EXPECT_TRUE(m_movie.playing);

    // The screen globals, the viewport and the render-state cache start again from the settings.
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(ScreenHeight, 480);
    EXPECT_FLOAT_EQ(ScreenScaleX, 1.0f);
    EXPECT_FLOAT_EQ(ScreenScaleY, 1.0f);
    EXPECT_EQ(device->state.viewport.Width, 640u);
    EXPECT_EQ(device->state.viewport.Height, 480u);
    EXPECT_EQ(device->state.renderStates[D3DRS_ALPHAREF], 2u);
    EXPECT_EQ(device->state.renderStates[D3DRS_MULTISAMPLEANTIALIAS], 1u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_MULTISAMPLEANTIALIAS], 1u);
    // Every texture stage and stream was unbound before the reset.
    EXPECT_GE(device->CountCalls("SetIndices"), 1u);
    // Bound buffers stay referenced by the device, and Reset fails while default-pool objects are
    // alive. These are lower bounds, since later steps are free to bind again.
    EXPECT_GE(device->CountCalls("SetStreamSource"), size_t(Adapter().caps.MaxStreams));
}

TEST_F(RenderSystemResetTest, FailedResetStaysPendingAndIsRetriedWithoutAskingTheDevice)
{
    StartAndHandOver();
    m_d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    m_d3d->InjectResult("Reset", D3DERR_DEVICELOST);
    EXPECT_FALSE(g_pRenderSystem->CheckDevice());
    EXPECT_TRUE(g_pRenderSystem->IsResetPending());
    EXPECT_EQ(DeviceResetting, 1);
    EXPECT_TRUE(Logged(".\\Kyv\\RenderSystem(332): D3DERR_DEVICELOST"));

    // With the reset still pending, this check goes straight to Reset, which is why
    // TestCooperativeLevel stays at one call. The recorded resets hold only the one that
    // succeeded, not the failed try.
    EXPECT_TRUE(g_pRenderSystem->CheckDevice());
    EXPECT_EQ(Device()->CountCalls("TestCooperativeLevel"), 1u);
    EXPECT_EQ(Device()->resets.size(), 1u);
    EXPECT_FALSE(g_pRenderSystem->IsResetPending());
    EXPECT_EQ(DeviceResetting, 0);
}

TEST_F(RenderSystemResetTest, PooledBuffersComeBackAfterARetriedResetAndAChangeOfAdapter)
{
    m_d3d->SetAdapterCount(2);
    StartAndHandOver();
    // The number returned by AllocBuffer stays valid across resets and adapters, while the device
    // buffer behind it is made again; the test therefore looks it up anew each time.
    const int32_t buffer = D3DRender::AllocBuffer(false, 96, 0, 0x3012, nullptr);
    ASSERT_NE(D3DRender::GetDeviceBuffer(buffer), nullptr);

    // A reset that fails once releases again on its retry; the pool still sees one release per restore.
    m_d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    m_d3d->InjectResult("Reset", D3DERR_DEVICELOST);
    EXPECT_FALSE(g_pRenderSystem->CheckDevice());
    EXPECT_TRUE(g_pRenderSystem->CheckDevice());
    // Two releases and one restore have run by now. Counted one by one they would leave a depth of
    // 1, and the pool would still treat its buffers as released.
    EXPECT_EQ(D3DRender::GetBufferPoolReleaseDepth(), 0);
    EXPECT_NE(D3DRender::GetDeviceBuffer(buffer), nullptr);

    // The next reset finds every default-pool object released and succeeds.
    m_d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    EXPECT_TRUE(g_pRenderSystem->CheckDevice());

    RenderSettings settings = Settings();
    settings.m_nAdapter = 1;
    ASSERT_EQ(g_pRenderSystem->ApplySettings(&settings), 0);
    EXPECT_TRUE(g_pRenderSystem->CheckDevice());
    EXPECT_EQ(D3DRender::GetBufferPoolReleaseDepth(), 0);
    EXPECT_NE(D3DRender::GetDeviceBuffer(buffer), nullptr);
    // The fixture does not destroy the pool, so the test does it while there is still a device.
    D3DRender::DestroyBufferPool();
}

TEST_F(RenderSystemResetTest, SettingsChangeResetsToTheNewModeAtTheNextCheck)
{
    StartAndHandOver();
    RenderSettings bigger = Settings();
    bigger.m_nWidth = 1024;
    bigger.m_nHeight = 768;
    ASSERT_EQ(g_pRenderSystem->ApplySettings(&bigger), 0);
    // Until the reset has run, the globals keep the old size, so nothing lays itself out for a
    // back buffer that does not exist yet.
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_TRUE(g_pRenderSystem->CheckDevice());
    ASSERT_EQ(Device()->resets.size(), 1u);
    EXPECT_EQ(Device()->resets[0].BackBufferWidth, 1024u);
    EXPECT_EQ(Device()->resets[0].BackBufferHeight, 768u);
    EXPECT_EQ(ScreenWidth, 1024);
    EXPECT_EQ(ScreenHeight, 768);
    // The scale is relative to 640x480: 1024 / 640 and 768 / 480 are both 1.6.
    EXPECT_FLOAT_EQ(ScreenScaleX, 1.6f);
    EXPECT_FLOAT_EQ(ScreenScaleY, 1.6f);
    // A pending reset is carried out without asking the device for its state.
    EXPECT_EQ(Device()->CountCalls("TestCooperativeLevel"), 0u);
}

TEST_F(RenderSystemResetTest, ChangeOfAdapterCreatesTheNewDeviceAndHandsItToD3DRender)
{
    m_d3d->SetAdapterCount(2);
    StartAndHandOver();
    RecordingDevice* first = Device();
    RenderSettings settings = Settings();
    settings.m_nAdapter = 1;
    ASSERT_EQ(g_pRenderSystem->ApplySettings(&settings), 0);
    EXPECT_TRUE(g_pRenderSystem->IsResetPending());

    // A Direct3D device belongs to one adapter for life, so this check cannot use Reset: it
    // releases the old device and creates another on adapter 1.
    EXPECT_TRUE(g_pRenderSystem->CheckDevice());
    EXPECT_TRUE(first->Released());
    RecordingDevice* second = Device();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Adapter(), 1u);
    // D3DRender and the render-state cache draw on the new device, never on the released one.
    EXPECT_EQ(D3DRender::GetEngineDevice(), g_pRenderSystem->GetD3DDevice());
    EXPECT_EQ(Dx9_State::Device(), g_pRenderSystem->GetD3DDevice());
    EXPECT_EQ(second->state.viewport.Width, 640u);
    EXPECT_FALSE(g_pRenderSystem->IsResetPending());
    // The old device's objects were dropped as for a change of device, not only those a reset drops.
    const std::vector<std::string> expected = {"release(resetting)", "movie pause",  "release",
                                               "restore(resetting)", "movie resume", "input state"};
    // The release without a suffix ran with DeviceResetting at 0, between two steps that ran with
    // it set, so the flag drops and rises again within a single CheckDevice.
    EXPECT_EQ(LifecycleProbe::events, expected);

    // Back to adapter 0, whose first creation fails: still pending and drawing waits, then the next check
    // creates the device.
    settings.m_nAdapter = 0;
    ASSERT_EQ(g_pRenderSystem->ApplySettings(&settings), 0);
    m_d3d->InjectResult("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(g_pRenderSystem->CheckDevice());
    EXPECT_TRUE(g_pRenderSystem->IsResetPending());
    EXPECT_TRUE(second->Released());
    // The old device is gone before the new one exists, so after a failed creation D3DRender must
    // hold null and not the released pointer.
    EXPECT_EQ(D3DRender::GetEngineDevice(), nullptr);

    // The frame bracket retries the creation: it is all that runs at the menus.
    D3DRender::BeginFrame();
    // The injected failure is used up, so the device is created and the scene opened within the
    // same BeginFrame.
    EXPECT_TRUE(D3DRender::g_State.sceneOpen);
    D3DRender::EndFrame();
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(Device()->Adapter(), 0u);
    EXPECT_EQ(D3DRender::GetEngineDevice(), g_pRenderSystem->GetD3DDevice());
    EXPECT_FALSE(g_pRenderSystem->IsResetPending());
}

TEST_F(RenderSystemResetTest, ShutdownReleasesEverythingAndInitStartsAgain)
{
    // The count is taken before Init, so finding it unchanged after Shutdown proves that each
    // reference taken on the Direct3D object was given back.
    const ULONG references = m_d3d->RefCount();
    StartAndHandOver();
    // D3DRender lets go of the device before Shutdown, in the same order as the fixture's
    // TearDown, because resources still alive on a device keep a reference to it.
    D3DRender::SetEngineDevice(nullptr);
    RecordingDevice* device = Device();
    EXPECT_EQ(g_pRenderSystem->Shutdown(), 0);
    EXPECT_TRUE(device->Released());
    EXPECT_EQ(g_pRenderSystem->GetCurrentDevice(), nullptr);
    EXPECT_EQ(g_pRenderSystem->GetAdapterCount(), 0u);
    EXPECT_EQ(g_pRenderSystem->GetDirect3D(), nullptr);
    // No adapter is -1, since 0 is a valid index.
    EXPECT_EQ(g_pRenderSystem->GetSelectedAdapter(), -1);
    EXPECT_EQ(Dx9_State::Device(), nullptr);
    EXPECT_EQ(m_d3d->RefCount(), references);
    EXPECT_FALSE(g_pRenderSystem->CheckDevice());

    ASSERT_EQ(Init(), 0);
    EXPECT_NE(Device(), device);
    EXPECT_EQ(g_pRenderSystem->GetAdapterCount(), 1u);
}

} // namespace
