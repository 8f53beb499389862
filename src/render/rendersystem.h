// The render system: the bottom of the renderer.
//
// It owns the Direct3D object, one RenderDevice per display adapter, the current render settings and the
// one device through which everything is drawn. It turns a RenderSettings record into presentation
// parameters, a window style and a device; it tests the device once per frame and resets it when it was
// lost or when the settings changed; and it keeps the screen size and the 640x480 scale factors of the 2D
// layer. Every other part of the renderer reaches the device through the current RenderDevice.
//
// One render system lives for the whole process (g_pRenderSystem). The display start-up initialises it
// once the game window exists and shuts it down at exit (and around the full-screen toggle).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "render/rendersettings.h"

class ListNode;
class RenderDevice;

// Screen size in pixels, and the factors from the 640x480 virtual screen in which GUI coordinates are
// given. The entry routine sets them at start; every device reset sets them from the settings.
extern int ScreenWidth;
extern int ScreenHeight;
extern float ScreenScaleX;
extern float ScreenScaleY;
// Scale of all 2D text, chosen by the screen size when the settings are loaded or saved.
extern float TextScale;
// Set while a reset of the same device is pending or running: the release and restore of D3DRender's
// device objects read it to tell a reset from a change of device.
extern uint8_t DeviceResetting;

// Sets the screen size and its scale factors (width / 640, height / 480).
void SetScreenGlobals(int width, int height);
// The text scale of the current settings (the engine interface hands it out).
float GetTextScale();

class RenderSystem
{
public:
    RenderSystem() = default;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    // The process's one render system (also published as g_pRenderSystem).
    static RenderSystem& Get();

    // Builds the devices, loads and applies the settings (creating the first device) and puts the device
    // into its default state. 0, or a failure code after which the caller shuts the system down.
    int Init(HWND window);
    // Applies a settings record (copied into the current settings), or the current settings when null.
    // A change of mode, adapter or anti-aliasing takes effect at the next CheckDevice. The video options
    // screen calls it with its edited record, then saves that record.
    int ApplySettings(const RenderSettings* settings);
    // Makes an adapter's device current and creates its Direct3D device; -1 releases the current device.
    int SelectAdapter(int index);
    // Once per frame before drawing: true when the device can draw this frame. Waits (false) while the
    // device is lost; resets it when it is ready to be reset or when the settings changed.
    bool CheckDevice();
    // Around a reset, only from CheckDevice: unbind and release / restore the default-pool objects.
    int BeforeReset();
    int AfterReset();
    // Releases the device, the adapters and the Direct3D object; a later Init starts again.
    int Shutdown();

    HWND GetWindow() const { return m_hWindow; }
    IDirect3D9* GetDirect3D() const { return m_pDirect3D; }
    UINT GetAdapterCount() const { return m_nAdapterCount; }
    // The device of an adapter ordinal, null past the count.
    RenderDevice* GetDevice(UINT adapter) const;
    RenderDevice* GetCurrentDevice() const { return m_pCurrentDevice; }
    // The Direct3D device of the current device, null when there is none.
    IDirect3DDevice9* GetD3DDevice() const;
    int GetSelectedAdapter() const { return m_nSelectedAdapter; }
    bool IsResetPending() const { return m_bResetPending != 0; }
    RenderSettings& GetSettings() { return m_Settings; }
    const RenderSettings& GetSettings() const { return m_Settings; }

private:
    void SetCurrentDevice(RenderDevice* device);
    // Whether the settings ask for a different device set-up than the running one.
    bool SettingsDifferFromDevice() const;
    // Render state 161 from the anti-aliasing setting, through the render-state cache.
    void ApplyMultisampleState();

    HWND m_hWindow = nullptr;
    IDirect3D9* m_pDirect3D = nullptr;
    UINT m_nAdapterCount = 0;
    ListNode* m_pDevices = nullptr;
    RenderDevice* m_pCurrentDevice = nullptr;
    int m_nSelectedAdapter = -1;
    int m_bResetPending = 0;
    // BeforeReset paused the loading screen's movie; AfterReset resumes it.
    bool m_bMoviePaused = false;
    RenderSettings m_Settings;
};

// The process's one render system (never null).
extern RenderSystem* const g_pRenderSystem;
