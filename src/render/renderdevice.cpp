/*
 * Runs one display adapter's Direct3D 9 device, along with the modes it offers and the parameters
 * the device is created from. Construction gathers the adapter's data and a sorted mode list
 * without creating a device. SetWindowedMode, SetFullScreenMode and SetMultisample write their
 * choices into the shared m_PresentParameters, which reach Direct3D only through CreateDevice or
 * Reset. A mode is therefore chosen first, multisampling second because its index is looked up in
 * the current mode, and the device is created or reset last.
 */
#include "render/renderdevice.h"

#include "base/d3dlog.h"
#include "base/settingsserializer.h"
#include "platform/win32/window.h"
#include "render/engineservices.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"

#include <cstring>
#include <new>

namespace
{
const char kDeviceFile[] = ".\\Kyv\\RenderDevice";

// The mode switch pumps the window's messages; a quit met there is posted again so that the main loop
// still sees it.
int PumpKeepingQuit()
{
    const int result = PumpMessages();
    if (result == 0)
        PostQuitMessage(0);
    return result;
}
} // namespace

RenderDevice::RenderDevice(UINT adapter) : m_nAdapter(adapter)
{
    // Cleared first because the constructor may return early without Direct3D, and a failed query
    // below is only logged.
    memset(&m_Identifier, 0, sizeof(m_Identifier));
    memset(&m_Caps, 0, sizeof(m_Caps));
    memset(&m_DesktopMode, 0, sizeof(m_DesktopMode));
    memset(&m_PresentParameters, 0, sizeof(m_PresentParameters));
    m_PresentParameters.BackBufferCount = 1;
    m_PresentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Direct3D makes the depth surface itself, in the format ChooseDepthFormat stores, so a mode
    // has to be set before the device is created.
    m_PresentParameters.EnableAutoDepthStencil = TRUE;
    m_PresentParameters.hDeviceWindow = g_pRenderSystem->GetWindow();

    IDirect3D9* direct3D = g_pRenderSystem->GetDirect3D();
    if (!direct3D)
        return;

    if (CheckHResult(direct3D->GetAdapterIdentifier(adapter, 0, &m_Identifier), kDeviceFile, 98))
        D3DLogPrintf("  GetAdapterIdentifier() fails!\n");
    if (CheckHResult(direct3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &m_Caps), kDeviceFile, 101))
        D3DLogPrintf("  GetDeviceCaps() fails!\n");
    if (CheckHResult(direct3D->GetAdapterDisplayMode(adapter, &m_DesktopMode), kDeviceFile, 105))
        D3DLogPrintf("  GetAdapterDisplayMode() fails!\n");

    // The desktop record stays out of m_pModes, so FindMode, GetMode and CountModes never see it.
    // It serves as the current mode while windowed.
    m_pDesktopRecord =
        new (std::nothrow) DisplayModeRecord(m_DesktopMode.Width, m_DesktopMode.Height, m_DesktopMode.Format,
                                             m_DesktopMode.RefreshRate, 0, int(adapter), true, direct3D);
    if (!m_pDesktopRecord)
        D3DLogPrintf("  Out of memory creating desktop mode!\n");

    struct AdapterFormat
    {
        D3DFORMAT format;
        UINT bits;
    };
    const AdapterFormat kFormats[] = {{D3DFMT_X8R8G8B8, 32}, {D3DFMT_R5G6B5, 16}};
    for (const AdapterFormat& adapterFormat : kFormats)
    {
        const UINT count = direct3D->GetAdapterModeCount(adapter, adapterFormat.format);
        for (UINT i = 0; i < count; i++)
        {
            D3DDISPLAYMODE mode;
            memset(&mode, 0, sizeof(mode));
            if (CheckHResult(direct3D->EnumAdapterModes(adapter, adapterFormat.format, i, &mode), kDeviceFile,
                             120))
                continue;
            // Both sides must reach the minimum: 640x480 is kept, while 800x400 is dropped for its
            // height.
            if (mode.Width < 640 || mode.Height < 480)
                continue;
            // Only an exact repeat is dropped. The same size and depth at 60 Hz and at 75 Hz makes
            // two records.
            if (FindMode(mode.Width, mode.Height, adapterFormat.bits, mode.RefreshRate))
                continue;
            DisplayModeRecord* record =
                new (std::nothrow) DisplayModeRecord(mode.Width, mode.Height, mode.Format, mode.RefreshRate,
                                                     m_nModeCount, int(adapter), false, direct3D);
            if (!record)
                continue;
            // Insertion may change the head, hence the pointer to it. The count rises only with a
            // successful insertion, as GetMode uses it for its range check.
            record->InsertSorted(&m_pModes, true);
            m_nModeCount++;
        }
    }

    // The index given at creation was the order of enumeration, which sorting can change.
    // Renumbering makes m_nIndex equal the position GetMode counts to.
    UINT index = 0;
    for (ListNode* node = m_pModes; node; node = node->GetNext())
        static_cast<DisplayModeRecord*>(node)->m_nIndex = index++;

    g_bVertexOptimisation = SettingsSerializer::ReadInt("Render", "VertexOpt", 1, true);
    g_bSoftwareSkinning = SettingsSerializer::ReadInt("Render", "SkinSW", 0, true) != 0;
}

RenderDevice::~RenderDevice()
{
    ReleaseDevice(true);
    // This points at a listed record or at the desktop record, both deleted below.
    m_pCurrentMode = nullptr;
    while (m_pModes)
        delete m_pModes; // unlinking moves the head on
    m_nModeCount = 0;
    delete m_pDesktopRecord;
    m_pDesktopRecord = nullptr;
}

// An existing device is reset with the current parameters instead of being created again. Without
// Direct3D the result stays E_FAIL and takes the failure branch.
HRESULT RenderDevice::CreateDevice()
{
    if (m_pDevice)
        return Reset();

    IDirect3D9* direct3D = g_pRenderSystem->GetDirect3D();
    HRESULT result = E_FAIL;
    if (direct3D)
        result = direct3D->CreateDevice(m_nAdapter, D3DDEVTYPE_HAL, g_pRenderSystem->GetWindow(),
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                        &m_PresentParameters, &m_pDevice);
    if (result < 0 || !m_pDevice)
    {
        if (result >= 0)
            result = E_FAIL; // a creation that hands back no device is a failure
        CheckHResult(result, kDeviceFile, 222);
        D3DLogPrintf("  Error creating D3D device for adapter %u!\r\n  ", m_nAdapter);
        m_pDevice = nullptr;
    }
    else
    {
        // The shift turns bytes into megabytes: 268435456 >> 20 is 256.
        D3DLogPrintf("  Created HAL Device.  Texture Mem = %uMB\r\n",
                     m_pDevice->GetAvailableTextureMem() >> 20);
    }
    // This also runs after a failed creation, since the capabilities were read from the adapter by
    // the constructor and not from the device.
    SetVertexPackingDeclTypes(m_Caps.DeclTypes);
    return result;
}

// Without a device this succeeds and does nothing; the parameters wait for CreateDevice. With one,
// Direct3D 9 refuses the reset while resources in the default pool are still held, so callers must
// release those first.
HRESULT RenderDevice::Reset()
{
    if (!m_pDevice)
        return D3D_OK;
    const HRESULT result = m_pDevice->Reset(&m_PresentParameters);
    CheckHResult(result, kDeviceFile, 282);
    return result;
}

void RenderDevice::ReleaseDevice(bool release)
{
    if (release && m_pDevice)
    {
        m_pDevice->Release();
        m_pDevice = nullptr;
    }
}

// A stencil format supported by the mode wins; otherwise the colour depth decides. A null mode, or
// a depth other than 16 or 32 bits without a stencil format, leaves the previous choice standing.
void RenderDevice::ChooseDepthFormat(const DisplayModeRecord* mode)
{
    if (!mode)
        return;
    if (const FormatEntry* stencil = mode->FindStencilDepthFormat())
        m_PresentParameters.AutoDepthStencilFormat = stencil->m_Format;
    else if (mode->m_nBits == 32)
        m_PresentParameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    else if (mode->m_nBits == 16)
        m_PresentParameters.AutoDepthStencilFormat = D3DFMT_D16;
}

void RenderDevice::SetWindowedMode(UINT width, UINT height)
{
    // Each side is clamped alone, so proportions may change: 2560x720 on a 1920x1080 desktop
    // becomes 1920x720.
    if (width > m_DesktopMode.Width)
        width = m_DesktopMode.Width;
    if (height > m_DesktopMode.Height)
        height = m_DesktopMode.Height;

    m_PresentParameters.BackBufferWidth = width;
    m_PresentParameters.BackBufferHeight = height;
    m_PresentParameters.BackBufferFormat = m_DesktopMode.Format;
    m_PresentParameters.Windowed = TRUE;
    m_PresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    // Direct3D requires a zero refresh rate for a windowed swap chain.
    m_PresentParameters.FullScreen_RefreshRateInHz = 0;
    ChooseDepthFormat(m_pDesktopRecord);

    HWND window = g_pRenderSystem->GetWindow();
    // The rectangle grows from the client area to the whole window, and its left and top turn
    // negative. With 8 pixel borders and 31 pixels above, 1024x768 becomes -8, -31, 1032, 776,
    // which is a 1040x807 window.
    RECT rect = {0, 0, LONG(width), LONG(height)};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    const int windowWidth = rect.right - rect.left;
    const int windowHeight = rect.bottom - rect.top;
    ShowWindow(window, SW_MINIMIZE);
    SetWindowLongA(window, GWL_STYLE, LONG(WS_OVERLAPPEDWINDOW));
    // SWP_FRAMECHANGED makes Windows apply the style set just above, whose frame is otherwise
    // cached.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, windowWidth, windowHeight, SWP_NOCOPYBITS | SWP_FRAMECHANGED);
    ShowWindow(window, SW_RESTORE);
    PumpKeepingQuit();
    RECT placed = {0, 0, 0, 0};
    GetWindowRect(window, &placed);
    if (placed.left != 0 || placed.top != 0 || placed.right != windowWidth || placed.bottom != windowHeight)
        MoveWindow(window, 0, 0, windowWidth, windowHeight, TRUE);

    // The desktop record now holds the window's size; m_DesktopMode keeps the real desktop size
    // for later clamping.
    if (m_pDesktopRecord)
    {
        m_pDesktopRecord->m_nWidth = width;
        m_pDesktopRecord->m_nHeight = height;
    }
    m_pCurrentMode = m_pDesktopRecord;

    D3DLogPrintf("  Setting Windowed Mode: %ux%ux%sx%sx%uHz\r\n", width, height,
                 FormatName(m_PresentParameters.BackBufferFormat),
                 FormatName(m_PresentParameters.AutoDepthStencilFormat), m_DesktopMode.RefreshRate);
}

int RenderDevice::SetFullScreenMode(DisplayModeRecord* mode)
{
    if (!mode)
        return 1;
    m_pCurrentMode = mode;
    m_PresentParameters.BackBufferWidth = mode->m_nWidth;
    m_PresentParameters.BackBufferHeight = mode->m_nHeight;
    m_PresentParameters.BackBufferFormat = mode->m_Format;
    m_PresentParameters.Windowed = FALSE;
    m_PresentParameters.PresentationInterval =
        SettingsSerializer::ReadInt("Render", "PresentImmediate", 0, true) ? D3DPRESENT_INTERVAL_IMMEDIATE
                                                                           : D3DPRESENT_INTERVAL_ONE;
    m_PresentParameters.FullScreen_RefreshRateInHz = mode->m_nRefreshRate;
    ChooseDepthFormat(mode);

    D3DLogPrintf("  Setting FullScreen Mode: %ux%ux%sx%sx%uHz\r\n", mode->m_nWidth, mode->m_nHeight,
                 FormatName(mode->m_Format), FormatName(m_PresentParameters.AutoDepthStencilFormat),
                 mode->m_nRefreshRate);

    HWND window = g_pRenderSystem->GetWindow();
    // The window covers the screen at its present size, because the display changes mode only when
    // the device is created or reset.
    RECT rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    AdjustWindowRect(&rect, WS_POPUP, FALSE);
    SetWindowLongA(window, GWL_STYLE, LONG(WS_POPUP));
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOCOPYBITS | SWP_FRAMECHANGED);
    // Zero tells the caller that a quit was met. The null mode above answers 1 with nothing
    // changed.
    return PumpKeepingQuit();
}

// Index 0, a missing current mode or an index without an entry all give no multisampling. Direct3D
// allows multisampling only with the discard swap effect, which the constructor sets.
void RenderDevice::SetMultisample(int index)
{
    D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE;
    if (index != 0 && m_pCurrentMode)
    {
        if (const MultisampleEntry* entry = m_pCurrentMode->GetEntry(index))
            type = entry->m_Type;
    }
    m_PresentParameters.MultiSampleType = type;
    m_PresentParameters.MultiSampleQuality = 0;
}

DisplayModeRecord* RenderDevice::FindMode(UINT width, UINT height, UINT bits, UINT refreshRate) const
{
    for (ListNode* node = m_pModes; node; node = node->GetNext())
    {
        DisplayModeRecord* record = static_cast<DisplayModeRecord*>(node);
        if (record->m_nWidth == width && record->m_nHeight == height && record->m_nBits == bits &&
            record->m_nRefreshRate == refreshRate)
            return record;
    }
    return nullptr;
}

DisplayModeRecord* RenderDevice::GetMode(int n) const
{
    if (n < 0 || UINT(n) >= m_nModeCount)
        return nullptr;
    ListNode* node = m_pModes;
    for (; node && n > 0; n--)
        node = node->GetNext();
    return static_cast<DisplayModeRecord*>(node);
}

// Refresh rate is ignored, so one size and depth listed at 60, 75 and 85 Hz counts as 3.
int RenderDevice::CountModes(UINT width, UINT height, UINT bits) const
{
    int count = 0;
    for (ListNode* node = m_pModes; node; node = node->GetNext())
    {
        const DisplayModeRecord* record = static_cast<const DisplayModeRecord*>(node);
        if (record->m_nWidth == width && record->m_nHeight == height && record->m_nBits == bits)
            count++;
    }
    return count;
}
