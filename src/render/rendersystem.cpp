/*
 * Owns the Direct3D object and the list of adapters, applies the display settings and brings the
 * device back after a loss or a change. Init builds the list, loads the settings and creates the
 * first device at once. Later calls of ApplySettings just prepare the presentation parameters and
 * mark a reset as pending; CheckDevice, meant to run before each frame, carries it out. It
 * releases the device's objects, resets the device or moves to another adapter, and restores the
 * objects. A failed attempt leaves the mark set, so the next call tries again.
 */
#include "render/rendersystem.h"

#include "base/d3dlog.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/renderdevice.h"

#include <new>

// The starting values fit a 640x480 screen, including the text scale, so they agree with each
// other before any settings are loaded.
int ScreenWidth = 640;
int ScreenHeight = 480;
float ScreenScaleX = 1.0f;
float ScreenScaleY = 1.0f;
float TextScale = 0.89f;
// Raised together with the pending reset, and lowered once CheckDevice succeeds or the system
// shuts down.
uint8_t DeviceResetting = 0;

namespace
{
const char kSystemFile[] = ".\\Kyv\\RenderSystem";

RenderSystem s_RenderSystem;
} // namespace

RenderSystem* const g_pRenderSystem = &s_RenderSystem;

RenderSystem& RenderSystem::Get()
{
    return s_RenderSystem;
}

void SetScreenGlobals(int width, int height)
{
    ScreenWidth = width;
    ScreenHeight = height;
    // The factors are 1/640 and 1/480, so the scales are relative to a 640x480 layout: 1280x960
    // gives 2 and 2.
    ScreenScaleX = float(width) * 0.0015625f;
    ScreenScaleY = float(height) * 0.0020833334f;
}

float GetTextScale()
{
    return TextScale;
}

RenderDevice* RenderSystem::GetDevice(UINT adapter) const
{
    ListNode* node = m_pDevices;
    // Init appends the devices in adapter order, so the position in the list is the adapter
    // number. An index past the end runs off the list and gives null.
    for (UINT i = 0; node && i < adapter; i++)
        node = node->GetNext();
    return static_cast<RenderDevice*>(node);
}

IDirect3DDevice9* RenderSystem::GetD3DDevice() const
{
    return m_pCurrentDevice ? m_pCurrentDevice->GetD3DDevice() : nullptr;
}

// Also called with the device that is already current, after CreateDevice has given it a new
// Direct3D device; otherwise the state cache would keep the old pointer.
void RenderSystem::SetCurrentDevice(RenderDevice* device)
{
    m_pCurrentDevice = device;
    // The render-state cache writes to whatever device is current here.
    Dx9_State::SetDevice(GetD3DDevice());
}

void RenderSystem::ApplyMultisampleState()
{
    SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, m_Settings.m_nAntiAliasing != 0 ? 1 : 0);
}

int RenderSystem::Init(HWND window)
{
    // Stored first, because the device created through ApplySettings below is made for this
    // window.
    m_hWindow = window;
    if (!m_pDirect3D)
    {
        m_pDirect3D = Direct3DCreate9(D3D_SDK_VERSION);
        if (!m_pDirect3D)
            return E_FAIL;
    }

    m_nAdapterCount = m_pDirect3D->GetAdapterCount();
    for (UINT adapter = 0; adapter < m_nAdapterCount; adapter++)
    {
        RenderDevice* device = new RenderDevice(adapter);
        device->LinkAtEnd(&m_pDevices);
    }

    m_Settings.Load();
    // Null means the record just loaded is applied as it stands. With no current device yet, this
    // call also creates one.
    const int result = ApplySettings(nullptr);
    if (result < 0)
        return result;
    // The settings may have fallen back to another mode than the one the start-up read.
    SetScreenGlobals(m_Settings.m_nWidth, m_Settings.m_nHeight);

    Dx9_State::ApplyDefaults();
    ApplyMultisampleState();
    return 0;
}

// Compares the settings with the current device's presentation parameters, so there must be a
// current device; ApplySettings checks that before calling.
bool RenderSystem::SettingsDifferFromDevice() const
{
    const RenderDevice* device = m_pCurrentDevice;
    const D3DPRESENT_PARAMETERS& present = device->GetPresentParameters();
    const bool windowed = m_Settings.m_bWindowed != 0;

    if (windowed != (present.Windowed != FALSE))
        return true;
    if (m_Settings.m_nAdapter != m_nSelectedAdapter)
        return true;

    // The setting is an index into the running mode's list, so it is translated to a type before
    // comparing. Without a mode or an entry the wanted type stays none.
    D3DMULTISAMPLE_TYPE wanted = D3DMULTISAMPLE_NONE;
    if (const DisplayModeRecord* mode = device->GetCurrentMode())
    {
        if (const MultisampleEntry* entry = mode->GetEntry(m_Settings.m_nAntiAliasing))
            wanted = entry->m_Type;
    }
    if (wanted != present.MultiSampleType)
        return true;

    if (windowed)
    {
        // A windowed back buffer takes the desktop's format and refresh rate and is clamped to the
        // desktop, so only the clamped size can differ; comparing the rest would reset the device on
        // every apply.
        const D3DDISPLAYMODE& desktop = device->GetDesktopMode();
        // On a 1920x1080 desktop a setting of 2560x1440 is compared as 1920x1080, which matches
        // the clamped back buffer and asks for no reset.
        const UINT width =
            UINT(m_Settings.m_nWidth) < desktop.Width ? UINT(m_Settings.m_nWidth) : desktop.Width;
        const UINT height =
            UINT(m_Settings.m_nHeight) < desktop.Height ? UINT(m_Settings.m_nHeight) : desktop.Height;
        return width != present.BackBufferWidth || height != present.BackBufferHeight;
    }

    return UINT(m_Settings.m_nWidth) != present.BackBufferWidth ||
           UINT(m_Settings.m_nHeight) != present.BackBufferHeight ||
           UINT(m_Settings.BitsPerPixel()) != FormatBitsPerPixel(present.BackBufferFormat) ||
           UINT(m_Settings.m_nRefreshRate) != present.FullScreen_RefreshRateInHz;
}

// Corrects its own record as it goes: an unknown adapter becomes 0, an unlisted full-screen mode
// becomes 640x480 at 32 bits and 60 Hz, and software skinning may be forced on. Read the settings
// back afterwards to learn what is really in use.
int RenderSystem::ApplySettings(const RenderSettings* settings)
{
    if (settings)
        m_Settings = *settings;

    if (m_Settings.m_nAdapter < 0 || UINT(m_Settings.m_nAdapter) >= m_nAdapterCount)
    {
        D3DLogPrintf("RenderSystem.ApplySettings: Adapter from settings not found, using default!\n");
        m_Settings.m_nAdapter = 0;
    }
    RenderDevice* device = GetDevice(UINT(m_Settings.m_nAdapter));
    if (!device)
        return D3DERR_NOTAVAILABLE; // no adapter at all

    // Too few constants for the bone palette of the skinned vertex programs.
    if (device->GetCaps().MaxVertexShaderConst < 189)
        m_Settings.m_bSoftwareSkinning = 1;

    // Must be worked out before the mode setters below, which rewrite the presentation parameters
    // it compares against.
    const bool changed = m_pCurrentDevice && SettingsDifferFromDevice();

    if (!m_pCurrentDevice || changed)
    {
        if (m_Settings.m_bWindowed)
        {
            device->SetWindowedMode(UINT(m_Settings.m_nWidth), UINT(m_Settings.m_nHeight));
        }
        else
        {
            DisplayModeRecord* mode =
                device->FindMode(UINT(m_Settings.m_nWidth), UINT(m_Settings.m_nHeight),
                                 UINT(m_Settings.BitsPerPixel()), UINT(m_Settings.m_nRefreshRate));
            if (!mode)
            {
                D3DLogPrintf(
                    "RenderSystem.ApplySettings: Display mode from settings not found, using default!\n");
                m_Settings.m_nWidth = 640;
                m_Settings.m_nHeight = 480;
                m_Settings.m_nDisplayFormat = 1;
                m_Settings.m_nRefreshRate = 60;
                mode = device->FindMode(640, 480, 32, 60);
                if (!mode)
                {
                    D3DLogPrintf(
                        "RenderSystem.ApplySettings: ERROR: Device does not support the default display "
                        "mode, can't run the game!\n");
                    return D3DERR_NOTAVAILABLE;
                }
            }
            device->SetFullScreenMode(mode);
        }
        // Comes after the mode is set, because the index refers to that mode's multisample list.
        device->SetMultisample(m_Settings.m_nAntiAliasing);
    }

    g_bSoftShadows = m_Settings.m_bSoftShadows;
    g_bFrameBufferEffectsOn = m_Settings.m_bFrameBufferFx;
    g_bFrameBufferEffectsSetting = m_Settings.m_bFrameBufferFx;

    if (!m_pCurrentDevice)
        return SelectAdapter(m_Settings.m_nAdapter);

    D3DRender::SetFrameBufferFx(m_Settings.m_bFrameBufferFx != 0);
    if (changed)
    {
        m_bResetPending = 1;
        DeviceResetting = 1;
    }
    // The current device is still the old one here. When the adapter changed, CheckDevice notices
    // that its number differs from this one and switches devices.
    m_nSelectedAdapter = m_Settings.m_nAdapter;
    return 0;
}

// Passing -1 releases the current device and selects none. Passing the index already selected
// skips release and creation and just applies the default states again.
int RenderSystem::SelectAdapter(int index)
{
    if (index != m_nSelectedAdapter)
    {
        if (m_pCurrentDevice)
            m_pCurrentDevice->ReleaseDevice(true);
        SetCurrentDevice(nullptr);
        m_nSelectedAdapter = index;
        if (index != -1)
        {
            RenderDevice* device = GetDevice(UINT(index));
            if (!device)
            {
                m_nSelectedAdapter = -1;
                return D3DERR_NOTAVAILABLE;
            }
            const HRESULT result = device->CreateDevice();
            // Made current even if the creation failed, so that CheckDevice has a device on which
            // to retry once a reset is pending.
            SetCurrentDevice(device);
            if (result < 0)
                return result;
        }
    }
    if (GetD3DDevice())
        Dx9_State::ApplyDefaults();
    return 0;
}

// Answers true when the device can be drawn on. False means the frame should be skipped and the
// call repeated later.
bool RenderSystem::CheckDevice()
{
    if (!m_pCurrentDevice)
        return false;
    IDirect3DDevice9* d3dDevice = GetD3DDevice();
    if (!m_bResetPending)
    {
        // A device whose creation failed is only retried through a pending reset.
        if (!d3dDevice)
            return false;
        const HRESULT cooperative = d3dDevice->TestCooperativeLevel();
        if (cooperative == D3DERR_DEVICELOST)
            return false; // lost: try again next frame
        if (cooperative == D3D_OK)
            return true;
        // Any other answer, such as D3DERR_DEVICENOTRESET, means the device needs a reset, which
        // follows in this same call.
        m_bResetPending = 1;
        DeviceResetting = 1;
    }

    BeforeReset();

    if (int(m_pCurrentDevice->GetAdapter()) != m_nSelectedAdapter)
    {
        // The settings chose another adapter: everything of the old device goes, as for a change of the
        // engine's device, before the device itself is released.
        DeviceResetting = 0;
        D3DRender::ReleaseDeviceObjects();
        DeviceResetting = 1;
        m_pCurrentDevice->ReleaseDevice(true);
        SetCurrentDevice(nullptr);
        // ApplySettings has already stored the new index; without this, SelectAdapter would take
        // it as selected and create nothing.
        m_nSelectedAdapter = -1;
        const int result = SelectAdapter(m_Settings.m_nAdapter);
        // D3DRender must not keep drawing on the released device; AfterReset restores its objects on the
        // new one.
        D3DRender::g_State.engineDevice = GetD3DDevice();
        if (CheckHResult(result, kSystemFile, 341))
            return false;
    }
    else
    {
        // A device whose creation failed earlier is created now; an existing one is reset.
        const HRESULT result = d3dDevice ? m_pCurrentDevice->Reset() : m_pCurrentDevice->CreateDevice();
        // Creation yields a new device pointer that the state cache and D3DRender must learn of; a
        // reset keeps the same one.
        if (!d3dDevice)
        {
            SetCurrentDevice(m_pCurrentDevice);
            D3DRender::g_State.engineDevice = GetD3DDevice();
        }
        if (CheckHResult(result, kSystemFile, 332))
            return false; // still pending: the next call retries the reset
    }
    if (!GetD3DDevice())
        return false;

    SetScreenGlobals(m_Settings.m_nWidth, m_Settings.m_nHeight);
    D3DRender::SetViewport(0, 0, DWORD(m_Settings.m_nWidth), DWORD(m_Settings.m_nHeight));

    AfterReset();
    // A reset or new device starts with Direct3D's own default states, so the program's are set
    // again.
    Dx9_State::ApplyDefaults();
    ApplyMultisampleState();

    // Cleared only after everything above succeeded; each earlier failure returns with the reset
    // still pending.
    m_bResetPending = 0;
    DeviceResetting = 0;
    return true;
}

int RenderSystem::BeforeReset()
{
    // The device holds references to bound textures, streams and indices. They are unbound first
    // so that releasing the objects really frees them, since Direct3D 9 refuses a reset while
    // resources in the default pool remain.
    if (IDirect3DDevice9* device = GetD3DDevice())
    {
        const D3DCAPS9& caps = m_pCurrentDevice->GetCaps();
        for (DWORD stage = 0; stage < caps.MaxTextureBlendStages; stage++)
            device->SetTexture(stage, nullptr);
        for (DWORD stream = 0; stream < caps.MaxStreams; stream++)
            SetStreamSource(stream, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
    D3DRender::ReleaseDeviceObjects();
    if (IEngineMoviePlayer* movie = GetLoadingScreenMovie())
    {
        if (movie->IsPlaying())
        {
            // When a failed reset is retried, the movie is already paused and this is skipped, but
            // the flag from the first attempt survives until AfterReset.
            movie->Pause();
            m_bMoviePaused = true;
        }
    }
    return 0;
}

int RenderSystem::AfterReset()
{
    D3DRender::RestoreDeviceObjects();
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    // The movie paused for the reset is resumed even though a paused player no longer reports playing.
    if (m_bMoviePaused)
    {
        // Cleared before looking up the player, so a movie that has gone away meanwhile leaves no
        // stale flag behind.
        m_bMoviePaused = false;
        if (IEngineMoviePlayer* movie = GetLoadingScreenMovie())
            movie->Resume();
    }
    ReapplyInputState();
    return 0;
}

int RenderSystem::Shutdown()
{
    // The order matters: first the current device, so that nothing points at it any longer, then
    // the adapter records, and last the Direct3D object they came from.
    if (m_pCurrentDevice)
    {
        m_pCurrentDevice->ReleaseDevice(true);
        SetCurrentDevice(nullptr);
        m_nSelectedAdapter = -1;
    }
    while (m_pDevices)
        delete m_pDevices; // each device unlinks itself
    m_nAdapterCount = 0;
    if (m_pDirect3D)
    {
        m_pDirect3D->Release();
        m_pDirect3D = nullptr;
    }
    m_bResetPending = 0;
    DeviceResetting = 0;
    return 0;
}
