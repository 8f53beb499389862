// The GL backend's device object: adapters (one per SDL display, or one stand-in adapter without a display),
// their display modes, format support and capabilities, and device creation.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/glresources.h"

#include <string>
#include <vector>

namespace vesk::gl
{

// Answers queries about adapters, modes and formats, and creates devices, from a list of adapters
// held by value. An adapter number is a position in that list, so the count callers see and the
// range check on their numbers both come from its size. Lifetime follows the reference count
// inherited from RefCounted.
class GLDirect3D final : public RefCounted<IDirect3D9>
{
public:
    GLDirect3D();
    ~GLDirect3D() override;

    UINT GetAdapterCount() override { return UINT(m_adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                        D3DFORMAT targetFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) override;

    // The capabilities every adapter of this backend reports.
    static void FillCaps(UINT adapter, D3DCAPS9* caps);
    bool Headless() const { return m_headless; }

private:
    // The modes of both formats share one list, while the mode index passed to EnumAdapterModes
    // counts within a single format, so that index is not a position in this vector.
    struct Adapter
    {
        std::string name;
        D3DDISPLAYMODE desktop{};
        std::vector<D3DDISPLAYMODE> modes; // both formats, sorted
    };
    // One comparison is enough because UINT is unsigned: with two adapters 0 and 1 pass, and a
    // caller's -1 arrives as 4294967295 and fails. An empty list rejects every number.
    bool ValidAdapter(UINT adapter) const { return adapter < m_adapters.size(); }

    // Order matters: reordering or removing entries changes which adapter a caller's number means.
    std::vector<Adapter> m_adapters;
    bool m_headless = false;
    bool m_startedVideo = false;
};

} // namespace vesk::gl
