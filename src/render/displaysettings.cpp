// The engine's display interface over the render system and D3DRender.
#include "render/displaysettings.h"

#include "base/settingsserializer.h"
#include "models/devicecaps.h"
#include "platform/crt/crt.h"
#include "platform/win32/window.h"
#include "render/d3drender.h"
#include "render/guitext.h"
#include "render/rendermodelmaterials.h"
#include "render/rendersystem.h"
#include "render/screentext.h"
#include "render/textureregistry.h"
#include "scene/verdaninterface.h"

#include <cmath>
#include <utility>

namespace
{

DisplaySettings* g_pInstalledDisplay = nullptr;
int32_t g_nDisplayUseCount = 0;
int16_t g_nColourDepth = 0;
int16_t g_nEngineFrameFlag = 0;

// Display-change codes.
constexpr int32_t kDisplayChangeSuccessful = 0;
constexpr int32_t kDisplayChangeFailed = -1;
constexpr int32_t kDisplayChangeBadMode = -2;

struct CandidateMode
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t refreshRate = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// The system's test of a mode before a switch: the adapter must take the format as a full-screen back
// buffer format.
bool ModeAccepted(IDirect3D9* direct3D, const CandidateMode& mode)
{
    return direct3D->CheckDeviceType(0, D3DDEVTYPE_HAL, mode.format, mode.format, FALSE) == D3D_OK;
}
// The display has been started once: later starts are the full-screen toggle.
bool g_bDisplayStarted = false;

// The desktop's own ramp: gamma 1.0.
void RestoreNeutralGamma(HWND window)
{
    if (!window)
        return;
    WORD ramp[256];
    for (int i = 0; i < 256; i++)
        ramp[i] = WORD(i * 257);
    SetWindowGammaRamp(window, ramp, ramp, ramp);
}

} // namespace

DisplaySettings* AcquireDisplaySettings()
{
    ++g_nDisplayUseCount;
    return GetDisplaySettings();
}

int32_t GetDisplaySettingsUseCount()
{
    return g_nDisplayUseCount;
}

void SetEngineFrameFlag()
{
    g_nEngineFrameFlag = 1;
}

void ClearEngineFrameFlag()
{
    g_nEngineFrameFlag = 0;
}

int16_t GetEngineFrameFlag()
{
    return g_nEngineFrameFlag;
}

int16_t GetDisplayColourDepth()
{
    return g_nColourDepth;
}

DisplaySettings* GetDisplaySettings()
{
    static DisplaySettings s_display;
    return g_pInstalledDisplay ? g_pInstalledDisplay : &s_display;
}

void SetDisplaySettings(DisplaySettings* display)
{
    g_pInstalledDisplay = display;
}

int DisplaySettings::Init(HWND window, HWND deviceWindow, int width, int height, int bits, int refreshRate,
                          int fullScreen, int reserved1, int reserved2)
{
    // The render system reads its settings from the file when it starts, so the toggle's wish goes there;
    // it also makes the choice stick, as a choice made on the video options screen does.
    if (g_bDisplayStarted)
        SettingsSerializer::WriteInt("Render", "Windowed", fullScreen ? 0 : 1);
    g_bDisplayStarted = true;
    g_nEngineFrameFlag = -1;

    RenderSystem& renderSystem = *g_pRenderSystem;
    if (renderSystem.Init(window) < 0)
    {
        renderSystem.Shutdown();
        return 0;
    }
    // The matrix stacks outlive a toggle; only missing ones are made.
    D3DRender::Initialize();
    // From here on models get their textures and materials from the renderer's registries.
    InstallRendererModelMaterials();
    SetRenderDevice(renderSystem.GetD3DDevice());
    // The mesh paths draw only on a device whose capabilities are known; answers cached for an earlier
    // device are asked again.
    D3DRender::QueryDeviceCaps();
    ResetDeviceCapsCache();
    // The viewport covers the back buffer the device was made with; the size asked for may be one the
    // render system's own settings overrode, and the GUI takes this viewport as its screen.
    DWORD viewWidth = DWORD(width);
    DWORD viewHeight = DWORD(height);
    if (IDirect3DDevice9* device = renderSystem.GetD3DDevice())
    {
        IDirect3DSurface9* backBuffer = nullptr;
        if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer) == D3D_OK && backBuffer)
        {
            D3DSURFACE_DESC desc{};
            if (backBuffer->GetDesc(&desc) == D3D_OK && desc.Width > 0 && desc.Height > 0)
            {
                viewWidth = desc.Width;
                viewHeight = desc.Height;
            }
            backBuffer->Release();
        }
    }
    D3DRender::SetViewport(0, 0, viewWidth, viewHeight);
    ShowWindow(window, SW_SHOWNORMAL);
    g_nColourDepth = int16_t(bits);
    return 1;
}

int DisplaySettings::IsFullScreen()
{
    return g_pRenderSystem->GetSettings().m_bWindowed ? 0 : 1;
}

// Full screen is a desktop-sized window here, so no display mode is switched; SDL gives the desktop its
// gamma ramp back while the window is out of focus and puts the game's ramp back when focus returns.
void DisplaySettings::OnDeactivate()
{
}

void DisplaySettings::OnActivate()
{
}

void DisplaySettings::Shutdown(int restoreGamma)
{
    HWND window = g_pRenderSystem->GetWindow();
    ReleaseAllTextures();
    ClearScreenText();
    // The fonts' glyph texture and files go while the device still exists.
    ReleaseConsoleFont();
    DestroyAllFontHandles();
    SetRenderDevice(nullptr);
    g_pRenderSystem->Shutdown();
    if (restoreGamma)
        RestoreNeutralGamma(window);
}

bool DisplaySettings::FindDisplayMode(int32_t& width, int32_t& height, uint8_t& bits, int32_t& refreshRate,
                                      bool allowNearest)
{
    IDirect3D9* direct3D = g_pRenderSystem ? g_pRenderSystem->GetDirect3D() : nullptr;
    if (!direct3D)
        return false;
    // The adapter's list (SDL's display modes, or the modes a test gave the recording device), 32-bit
    // modes first.
    bool found = false;
    CandidateMode best;
    for (const auto& [format, formatBits] :
         {std::pair<D3DFORMAT, int32_t>{D3DFMT_X8R8G8B8, 32}, {D3DFMT_R5G6B5, 16}})
    {
        const UINT count = direct3D->GetAdapterModeCount(0, format);
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            if (direct3D->EnumAdapterModes(0, format, i, &mode) != D3D_OK)
                break;
            const CandidateMode candidate{int32_t(mode.Width), int32_t(mode.Height), formatBits,
                                          int32_t(mode.RefreshRate), format};
            if (candidate.width > width || candidate.height > height || candidate.bits > bits ||
                candidate.refreshRate > refreshRate)
                continue;
            if (found && (candidate.width < best.width || candidate.height < best.height ||
                          candidate.bits < best.bits))
                continue;
            best = candidate;
            found = true;
        }
    }
    if (!found || !ModeAccepted(direct3D, best))
        return false;
    if (!allowNearest)
        return best.width == width && best.height == height && best.bits == bits &&
               best.refreshRate == refreshRate;
    width = best.width;
    height = best.height;
    bits = uint8_t(best.bits);
    refreshRate = best.refreshRate;
    m_nModeWidth = best.width;
    m_nModeHeight = best.height;
    m_nModeRefreshRate = best.refreshRate;
    return true;
}

void DisplaySettings::SetScreenSize(int32_t width, int32_t height)
{
    m_nScreenWidth = width;
    m_nScreenHeight = height;
    SetScreenGlobals(width, height);
    // A minimised window reports a size of 1; its viewport would be useless.
    if (width == 1 || height == 1)
        return;
    D3DRender::SetViewport(0, 0, DWORD(width ? width : 1), DWORD(height ? height : 1));
}

void DisplaySettings::RestoreDesktop()
{
    SetGamma(1.0f, 1);
    if (m_bFullScreenMode && g_pRenderSystem)
        RestoreWindowDesktopMode(g_pRenderSystem->GetWindow());
}

int32_t DisplaySettings::ApplyDisplayMode()
{
    SetGamma(m_fGamma, 1);
    if (!m_bFullScreenMode)
        return kDisplayChangeSuccessful;
    IDirect3D9* direct3D = g_pRenderSystem ? g_pRenderSystem->GetDirect3D() : nullptr;
    const CandidateMode mode{m_nModeWidth, m_nModeHeight, 32, m_nModeRefreshRate, D3DFMT_X8R8G8B8};
    if (!direct3D || !ModeAccepted(direct3D, mode))
        return kDisplayChangeBadMode;
    return SetWindowDisplayModeFullScreen(g_pRenderSystem->GetWindow(), mode.width, mode.height,
                                          mode.refreshRate)
               ? kDisplayChangeSuccessful
               : kDisplayChangeFailed;
}

void DisplaySettings::SuspendDevice(int32_t suspend)
{
    if (suspend)
    {
        D3DRender::ReleaseDeviceObjects();
        SetGamma(1.0f, 0);
    }
    else
    {
        D3DRender::RestoreDeviceObjects();
    }
}

void DisplaySettings::BuildGammaRamp(double gamma, WORD ramp[256])
{
    for (int i = 0; i < 256; ++i)
    {
        const double level = 255.0 * std::pow(double(i) * 0.00392156862745098, gamma);
        const int high = crt::DoubleToInt(std::trunc(level)) & 0xFF;
        ramp[i] = WORD((high << 8) | i);
    }
}

bool DisplaySettings::SetGamma(float gamma, int32_t keep)
{
    if (!keep)
        m_fGamma = gamma;
    BuildGammaRamp(double(gamma), m_aLastRamp);
    // The desktop's ramp is the window's here: SDL applies it while the window has focus. Where the video
    // driver has no gamma ramps the call is refused and nothing changes.
    HWND window = g_pRenderSystem ? g_pRenderSystem->GetWindow() : nullptr;
    return window && SetWindowGammaRamp(window, m_aLastRamp, m_aLastRamp, m_aLastRamp);
}

void DisplaySettings::Present()
{
    if (IDirect3DDevice9* device = g_pRenderSystem ? g_pRenderSystem->GetD3DDevice() : nullptr)
        device->Present(nullptr, nullptr, nullptr, nullptr);
}
