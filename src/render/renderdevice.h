// One display adapter: its modes, capabilities, presentation parameters and, while it is in use, the
// device through which everything is drawn.
//
// The render system builds one RenderDevice per adapter at start-up and makes one of them current. The
// mode and multisample setters only prepare the presentation parameters and the game window; the device
// itself changes at its next creation or reset.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "render/displaymodes.h"

class RenderDevice : public ListNode
{
public:
    // Reads the adapter's identifier, capabilities and desktop mode, and lists its full-screen modes of
    // at least 640x480 in 32 (X8R8G8B8) and 16 (R5G6B5) bits, sorted ascending and numbered from 0.
    explicit RenderDevice(UINT adapter);
    // Releases a device still held and the mode records, and leaves the device list.
    ~RenderDevice() override;

    // Creates the device for the render system's window with the prepared presentation parameters, or
    // resets it when it exists already.
    HRESULT CreateDevice();
    // Resets the device with the prepared presentation parameters; 0 when there is no device.
    HRESULT Reset();
    // Releases the device when `release` is true.
    void ReleaseDevice(bool release);

    // Windowed presentation at a size clamped to the desktop; resizes the window to match.
    void SetWindowedMode(UINT width, UINT height);
    // Full-screen presentation in a listed mode; turns the window into a screen-sized popup. Answers what
    // the message pump answered (0 when it met the quit message, which is then posted again).
    int SetFullScreenMode(DisplayModeRecord* mode);
    // Multisample type of the current mode's entry at `index`; 0 or an index past the list gives none.
    void SetMultisample(int index);

    // The first full-screen record equal in all four, or null.
    DisplayModeRecord* FindMode(UINT width, UINT height, UINT bits, UINT refreshRate) const;
    // The n-th full-screen record, null outside 0..count-1.
    DisplayModeRecord* GetMode(int n) const;
    // How many full-screen records have that width, height and bits (any refresh rate).
    int CountModes(UINT width, UINT height, UINT bits) const;
    int GetModeCount() const { return int(m_nModeCount); }

    UINT GetAdapter() const { return m_nAdapter; }
    IDirect3DDevice9* GetD3DDevice() const { return m_pDevice; }
    const D3DCAPS9& GetCaps() const { return m_Caps; }
    const D3DADAPTER_IDENTIFIER9& GetIdentifier() const { return m_Identifier; }
    const D3DDISPLAYMODE& GetDesktopMode() const { return m_DesktopMode; }
    DisplayModeRecord* GetDesktopRecord() const { return m_pDesktopRecord; }
    // The record whose lists describe the running mode (the desktop record when windowed); null before a
    // mode was set.
    DisplayModeRecord* GetCurrentMode() const { return m_pCurrentMode; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_PresentParameters; }

private:
    // Depth-stencil format for a mode: its preferred stencil format, else D24S8 at 32 bits or D16 at 16,
    // else unchanged.
    void ChooseDepthFormat(const DisplayModeRecord* mode);

    UINT m_nAdapter;
    D3DADAPTER_IDENTIFIER9 m_Identifier;
    D3DCAPS9 m_Caps;
    D3DDISPLAYMODE m_DesktopMode;
    DisplayModeRecord* m_pDesktopRecord = nullptr;
    ListNode* m_pModes = nullptr;
    UINT m_nModeCount = 0;
    D3DPRESENT_PARAMETERS m_PresentParameters;
    DisplayModeRecord* m_pCurrentMode = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};
