// The engine's display interface over the render system and D3DRender.
#include "render/displaysettings.h"

#include "base/settingsserializer.h"
#include "models/devicecaps.h"
#include "platform/win32/window.h"
#include "render/d3drender.h"
#include "render/guitext.h"
#include "render/rendermodelmaterials.h"
#include "render/rendersystem.h"
#include "render/screentext.h"
#include "render/textureregistry.h"
#include "scene/verdaninterface.h"

namespace
{

DisplaySettings* g_pInstalledDisplay = nullptr;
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
