// The recording device object: adapters, modes, capabilities and device creation as configured by a test.
#include "platform/d3d9/backends.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/d3d9/recording/recordingresources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Builds the adapter a test gets before it changes anything. The fields are plain data that the
// query methods below copy out or search, so a test alters what the renderer sees by editing them
// through Adapter() before the renderer asks.
RecordingAdapter::RecordingAdapter()
{
    std::snprintf(identifier.Driver, sizeof identifier.Driver, "%s", "recording.drv");
    std::snprintf(identifier.Description, sizeof identifier.Description, "%s", "Recording Device");
    std::snprintf(identifier.DeviceName, sizeof identifier.DeviceName, "%s", "\\\\.\\DISPLAY1");
    identifier.VendorId = 0x1AF4;
    identifier.DeviceId = 0x0009;
    identifier.WHQLLevel = 1;

    // The desktop mode is what GetAdapterDisplayMode reports, and its format also stands in for an
    // unknown back buffer format when a windowed device is created. It matches one of the modes
    // generated below.
    desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // Two formats, four sizes and two refresh rates give 16 modes, 8 for each format. The order
    // matters to EnumAdapterModes: for one format, index 0 is 640x480 at 60, index 1 is 640x480 at
    // 75 and index 2 is 800x600 at 60.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& size : {std::pair<UINT, UINT>{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}})
            for (UINT refresh : {60u, 75u})
                modes.push_back({size.first, size.second, refresh, format});

    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES |
                 D3DCAPS2_CANAUTOGENMIPMAP;
    caps.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                   D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_TSSARGTEMP |
                             D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_INDEPENDENTWRITEMASKS |
                             D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                      D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE |
                      D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG |
                      D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS |
                      D3DPRASTERCAPS_MULTISAMPLE_TOGGLE;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x3FFF;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // POW2 together with NONPOW2CONDITIONAL describes a device that takes other sizes only under
    // restrictions, so code that tests just one of the two bits reaches a different conclusion.
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                       D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP |
                       D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP |
                       D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_CUBEMAP_POW2 | D3DPTEXTURECAPS_VOLUMEMAP_POW2;
    caps.TextureFilterCaps = caps.CubeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
        D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
        D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    // Volume textures lack the anisotropic bits that 2D and cube textures have, so filter
    // selection has to look at the caps field for its own texture type.
    caps.VolumeTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                   D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                                   D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = caps.VolumeTextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
        D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    caps.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP |
                    D3DLINECAPS_FOG;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxVolumeExtent = 512;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 16;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = caps.GuardBandTop = -1e8f;
    caps.GuardBandRight = caps.GuardBandBottom = 1e8f;
    caps.StencilCaps = 0x1FF;
    // The low word of this field is a count of texture coordinate sets, not a set of flags, so the
    // 8 is a number that is combined with a flag from the upper bits.
    caps.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    caps.TextureOpCaps = D3DTEXOPCAPS_ALL;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxPointSize = 256.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.PixelShader1xMaxValue = 8.0f;
    caps.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    caps.NumberOfAdaptersInGroup = 1;
    caps.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                     D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_UDEC3 | D3DDTCAPS_DEC3N |
                     D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    caps.NumSimultaneousRTs = 4;
    caps.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                 D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // Both structures are filled by position: caps bits, dynamic flow control depth, temporary
    // registers and static flow control depth, with the instruction slot count added at the end
    // for pixel shaders.
    caps.VS20Caps = {0, 0, 12, 1};
    caps.PS20Caps = {0, 0, 12, 0, 96};

    // Three places consult this list: CheckDeviceFormat for depth-stencil usage,
    // CheckDepthStencilMatch, and the presentation check made by CreateDevice. Removing an entry
    // therefore makes both the queries and the device creation refuse that format.
    depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    // No multisampling is not listed, because the code that searches this list treats
    // D3DMULTISAMPLE_NONE separately.
    multisampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_R5G6B5,  D3DFMT_X1R5G5B5,
                      D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_L8,       D3DFMT_A8L8,    D3DFMT_A8,
                      D3DFMT_V8U8,     D3DFMT_Q8W8V8U8, D3DFMT_DXT1,     D3DFMT_DXT3,    D3DFMT_DXT5,
                      D3DFMT_R32F,     D3DFMT_A16B16G16R16F};
}

RecordingDirect3D::RecordingDirect3D()
{
    // One default adapter exists from the start, so a test that configures nothing can still
    // create a device on adapter 0.
    adapters_.resize(1);
}

// Gives back the internal reference that CreateDevice took for each device it stored. The list
// holds exactly one such reference per entry, so the two places must change together.
RecordingDirect3D::~RecordingDirect3D()
{
    for (RecordingDevice* device : devices_)
        device->InternalRelease();
}

// Adapters that stay keep their settings, and the loop touches just the new ones. Shrinking drops
// the entries at the end and skips the loop, since old is then not below count.
void RecordingDirect3D::SetAdapterCount(UINT count)
{
    const size_t old = adapters_.size();
    adapters_.resize(count);
    for (size_t i = old; i < count; ++i)
    {
        // A new adapter comes from the default constructor, which names it as the first display,
        // so its ordinals and name have to be rewritten. Growing from 1 to 3 gives index 1 the
        // name ending in DISPLAY2 and index 2 the one ending in DISPLAY3.
        adapters_[i].caps.AdapterOrdinal = UINT(i);
        adapters_[i].caps.MasterAdapterOrdinal = UINT(i);
        std::snprintf(adapters_[i].identifier.DeviceName, sizeof adapters_[i].identifier.DeviceName,
                      "\\\\.\\DISPLAY%u", unsigned(i + 1));
    }
}

// Asking for an index beyond the end creates the adapters up to it, so Adapter(2) on a fresh
// object leaves three. Growth can move the vector's storage, so a reference from an earlier call
// must not be used after a call that adds adapters.
RecordingAdapter& RecordingDirect3D::Adapter(UINT index)
{
    if (index >= adapters_.size())
        SetAdapterCount(index + 1);
    return adapters_[index];
}

// Queues a result that TakeInjected hands to later calls of the named method. With count 2 and
// skip 1, the first call runs normally, the next two return the injected result, and the call
// after that runs normally again.
void RecordingDirect3D::InjectResult(const char* method, HRESULT result, int count, int skip)
{
    // The entry stores skip before count, the reverse of the parameter order; swapping them here
    // would still compile.
    injections_.push_back({method, result, skip, count});
}

void RecordingDirect3D::ClearInjectedResults()
{
    injections_.clear();
}

// Decides whether a call is replaced by an injected result. The first entry for the method settles
// the matter: while it is still skipping, the call proceeds normally and later entries for the
// same method are not looked at. The output is written only when the answer is true, so callers
// may pass an uninitialised variable and must not read it otherwise.
bool RecordingDirect3D::TakeInjected(const char* method, HRESULT& result)
{
    for (auto it = injections_.begin(); it != injections_.end(); ++it)
    {
        if (it->method != method)
            continue;
        if (it->skip > 0)
        {
            --it->skip;
            return false;
        }
        // The result is copied before the erase below, which destroys the entry and invalidates
        // the iterator. Returning straight afterwards is what keeps the loop from advancing that
        // iterator.
        result = it->result;
        // An entry marked kForever is not counted down, because the first half of the condition
        // stops the decrement. Other entries leave the queue on their last use: a count of 2
        // becomes 1 and stays, then becomes 0 and is erased.
        if (it->count != kForever && --it->count <= 0)
            injections_.erase(it);
        return true;
    }
    return false;
}

// Returns the most recently created device, or null if none was created. The pointer is borrowed:
// the list's internal reference keeps the device alive after the renderer has released it, so a
// test can inspect it, but only while this object exists.
RecordingDevice* RecordingDirect3D::LastDevice()
{
    return devices_.empty() ? nullptr : devices_.back();
}

// Adds up what the renderer has not given back. A device that is still held counts as one object
// on top of its live resources: with 2 live resources the sum is 3 before the device is released
// and 2 afterwards.
size_t RecordingDirect3D::LiveObjectCount() const
{
    size_t count = 0;
    for (const RecordingDevice* device : devices_)
        count += device->LiveResourceCount() + (device->Released() ? 0 : 1);
    return count;
}

ULONG RecordingDirect3D::AddRef()
{
    return ++refs_;
}

ULONG RecordingDirect3D::Release()
{
    if (refs_ == 0)
        return 0;
    // The remaining count is kept in a local because the object may be deleted before the return,
    // after which refs_ can no longer be read.
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// Logs a call with its outcome and passes the result through, so that logging and returning are
// one statement. A new return path that bypasses this leaves a gap in the log that tests read.
HRESULT RecordingDirect3D::Record(const char* method, HRESULT result)
{
    calls.push_back({method, result});
    return result;
}

UINT RecordingDirect3D::GetAdapterCount()
{
    // Logged directly and without consulting the injections, since this method returns a count and
    // has no HRESULT through which a failure could be reported.
    calls.push_back({"GetAdapterCount", D3D_OK});
    return UINT(adapters_.size());
}

HRESULT RecordingDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    HRESULT result;
    // Injected results are taken before the arguments are checked, a pattern the other HRESULT
    // queries here share. An injected call therefore leaves the output structure untouched, and it
    // uses up an injection even if its arguments were invalid.
    if (TakeInjected("GetAdapterIdentifier", result))
        return Record("GetAdapterIdentifier", result);
    if (adapter >= adapters_.size() || !identifier)
        return Record("GetAdapterIdentifier", D3DERR_INVALIDCALL);
    *identifier = adapters_[adapter].identifier;
    return Record("GetAdapterIdentifier", D3D_OK);
}

// Counts just the modes of the requested format, which gives the range of valid indices for
// EnumAdapterModes: 8 for either default format, 0 for a format without modes or an adapter out of
// range.
UINT RecordingDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    calls.push_back({"GetAdapterModeCount", D3D_OK});
    if (adapter >= adapters_.size())
        return 0;
    const auto& modes = adapters_[adapter].modes;
    return UINT(std::count_if(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT RecordingDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    HRESULT result;
    if (TakeInjected("EnumAdapterModes", result))
        return Record("EnumAdapterModes", result);
    if (adapter >= adapters_.size() || !displayMode)
        return Record("EnumAdapterModes", D3DERR_INVALIDCALL);
    // The index runs over modes of the requested format, not over the whole list. With the default
    // modes, index 0 for D3DFMT_R5G6B5 is the ninth entry, and index 8 runs off the end and gives
    // D3DERR_INVALIDCALL, which ends an enumeration.
    UINT index = 0;
    for (const D3DDISPLAYMODE& m : adapters_[adapter].modes)
    {
        if (m.Format != format)
            continue;
        if (index++ == mode)
        {
            *displayMode = m;
            return Record("EnumAdapterModes", D3D_OK);
        }
    }
    return Record("EnumAdapterModes", D3DERR_INVALIDCALL);
}

HRESULT RecordingDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    HRESULT result;
    if (TakeInjected("GetAdapterDisplayMode", result))
        return Record("GetAdapterDisplayMode", result);
    if (adapter >= adapters_.size() || !displayMode)
        return Record("GetAdapterDisplayMode", D3DERR_INVALIDCALL);
    *displayMode = adapters_[adapter].desktopMode;
    return Record("GetAdapterDisplayMode", D3D_OK);
}

namespace
{
// Tells which formats may be passed as an adapter format at all. It is independent of the
// configured modes: D3DFMT_X1R5G5B5 passes here although the default adapter lists no mode with
// it.
bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ||
           format == D3DFMT_A2R10G10B10;
}

bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format)
{
    return std::find(list.begin(), list.end(), format) != list.end();
}
} // namespace

HRESULT RecordingDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat,
                                           D3DFORMAT backBufferFormat, BOOL)
{
    HRESULT result;
    if (TakeInjected("CheckDeviceType", result))
        return Record("CheckDeviceType", result);
    if (adapter >= adapters_.size() || !IsDisplayFormat(adapterFormat))
        return Record("CheckDeviceType", D3DERR_INVALIDCALL);
    // A back buffer may equal the display format, be left unknown, or add alpha to a 32-bit
    // display. A8R8G8B8 on an X8R8G8B8 display is accepted, while A8R8G8B8 on R5G6B5 is reported
    // as not available.
    const bool ok = backBufferFormat == adapterFormat || backBufferFormat == D3DFMT_UNKNOWN ||
                    (adapterFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
    return Record("CheckDeviceType", ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, DWORD usage,
                                             D3DRESOURCETYPE, D3DFORMAT checkFormat)
{
    HRESULT result;
    if (TakeInjected("CheckDeviceFormat", result))
        return Record("CheckDeviceFormat", result);
    if (adapter >= adapters_.size() || !IsDisplayFormat(adapterFormat))
        return Record("CheckDeviceFormat", D3DERR_INVALIDCALL);
    const RecordingAdapter& info = adapters_[adapter];
    // The depth-stencil usage bit alone selects the list; the resource type and the other usage
    // bits do not affect the answer. D3DFMT_D24S8 passes with that bit and, with the default
    // lists, fails without it.
    const bool ok = (usage & D3DUSAGE_DEPTHSTENCIL) ? Contains(info.depthFormats, checkFormat)
                                                    : Contains(info.textureFormats, checkFormat);
    return Record("CheckDeviceFormat", ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                                      D3DMULTISAMPLE_TYPE type, DWORD* qualityLevels)
{
    HRESULT result;
    if (TakeInjected("CheckDeviceMultiSampleType", result))
        return Record("CheckDeviceMultiSampleType", result);
    // The cast to an unsigned type lets one comparison reject both negative values and values
    // above 16, the largest sample count in the enumeration. This early refusal leaves the quality
    // output unwritten.
    if (adapter >= adapters_.size() || DWORD(type) > 16)
        return Record("CheckDeviceMultiSampleType", D3DERR_INVALIDCALL);
    const RecordingAdapter& info = adapters_[adapter];
    // No multisampling is accepted on any valid adapter, and the non-maskable type as soon as one
    // sample count is listed. With the default list, 2 and 4 samples pass, while 3 samples gives
    // not available and 0 quality levels.
    bool ok = type == D3DMULTISAMPLE_NONE ||
              (type == D3DMULTISAMPLE_NONMASKABLE && !info.multisampleTypes.empty()) ||
              std::find(info.multisampleTypes.begin(), info.multisampleTypes.end(), type) !=
                  info.multisampleTypes.end();
    if (qualityLevels)
        *qualityLevels = ok ? (type == D3DMULTISAMPLE_NONE ? 1 : info.multisampleQualityLevels) : 0;
    return Record("CheckDeviceMultiSampleType", ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, D3DFORMAT,
                                                  D3DFORMAT depthStencilFormat)
{
    HRESULT result;
    if (TakeInjected("CheckDepthStencilMatch", result))
        return Record("CheckDepthStencilMatch", result);
    if (adapter >= adapters_.size() || !IsDisplayFormat(adapterFormat))
        return Record("CheckDepthStencilMatch", D3DERR_INVALIDCALL);
    const bool ok = Contains(adapters_[adapter].depthFormats, depthStencilFormat);
    return Record("CheckDepthStencilMatch", ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE, D3DFORMAT sourceFormat,
                                                       D3DFORMAT targetFormat)
{
    HRESULT result;
    if (TakeInjected("CheckDeviceFormatConversion", result))
        return Record("CheckDeviceFormatConversion", result);
    if (adapter >= adapters_.size())
        return Record("CheckDeviceFormatConversion", D3DERR_INVALIDCALL);
    // Asks the texel routines themselves whether they can read the source format and write the
    // target, so the answer follows what the conversion code supports. The value read does not
    // matter, only that both calls succeed; 16 bytes hold the widest uncompressed Direct3D 9
    // texel.
    uint32_t probe;
    BYTE zero[16] = {};
    const bool ok = sourceFormat == targetFormat ||
                    (ReadTexelARGB(sourceFormat, zero, probe) && WriteTexelARGB(targetFormat, 0, zero));
    return Record("CheckDeviceFormatConversion", ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps)
{
    HRESULT result;
    if (TakeInjected("GetDeviceCaps", result))
        return Record("GetDeviceCaps", result);
    if (adapter >= adapters_.size() || !caps)
        return Record("GetDeviceCaps", D3DERR_INVALIDCALL);
    *caps = adapters_[adapter].caps;
    // These changes go to the caller's copy. The stored caps keep their own device type, so asking
    // for another type does not alter later answers.
    caps->DeviceType = deviceType;
    caps->AdapterOrdinal = adapter;
    return Record("GetDeviceCaps", D3D_OK);
}

namespace recording_detail
{
// Whether a presentation can be shown on the adapter: a full-screen mode must exist, and the multisample
// type and automatic depth format must be supported. The recording device refuses what the device API
// refuses so the render code's choices are checked.
HRESULT ValidatePresentation(const RecordingAdapter& info, D3DPRESENT_PARAMETERS& pp)
{
    if (pp.BackBufferCount > 3 || pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (pp.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        // Multisampling requires the discard swap effect, a listed sample type and a quality below
        // the number of levels. With 4 levels, qualities 0 to 3 are valid and 4 is refused.
        if (pp.SwapEffect != D3DSWAPEFFECT_DISCARD ||
            std::find(info.multisampleTypes.begin(), info.multisampleTypes.end(), pp.MultiSampleType) ==
                info.multisampleTypes.end() ||
            pp.MultiSampleQuality >= info.multisampleQualityLevels)
            return D3DERR_INVALIDCALL;
    }
    if (pp.EnableAutoDepthStencil && !Contains(info.depthFormats, pp.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (pp.Windowed)
    {
        if (pp.FullScreen_RefreshRateInHz != 0)
            return D3DERR_INVALIDCALL;
        // The defaults are written into the caller's structure, so after CreateDevice the renderer
        // can read the format and size that were really chosen.
        if (pp.BackBufferFormat == D3DFMT_UNKNOWN)
            pp.BackBufferFormat = info.desktopMode.Format;
        // The window's client size is the window layer's business; the recording device uses 640x480.
        if (pp.BackBufferWidth == 0)
            pp.BackBufferWidth = 640;
        if (pp.BackBufferHeight == 0)
            pp.BackBufferHeight = 480;
        return D3D_OK;
    }
    // Full screen needs an exact match of size and format, and nothing is filled in. A refresh
    // rate of 0 matches any rate; with the default modes, 800x600 at 60 passes and 800x600 at 85
    // is refused.
    for (const D3DDISPLAYMODE& m : info.modes)
        if (m.Width == pp.BackBufferWidth && m.Height == pp.BackBufferHeight && m.Format == pp.BackBufferFormat &&
            (pp.FullScreen_RefreshRateInHz == 0 || m.RefreshRate == pp.FullScreen_RefreshRateInHz))
            return D3D_OK;
    return D3DERR_INVALIDCALL;
}
} // namespace recording_detail

HRESULT RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE, HWND focusWindow, DWORD behaviorFlags,
                                        D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** returnedDevice)
{
    // Cleared before anything can fail, so that every error return below, injected ones included,
    // leaves the caller with a null device instead of an old pointer.
    if (returnedDevice)
        *returnedDevice = nullptr;
    HRESULT result;
    if (TakeInjected("CreateDevice", result))
        return Record("CreateDevice", result);
    if (adapter >= adapters_.size() || !pp || !returnedDevice ||
        !(behaviorFlags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                           D3DCREATE_MIXED_VERTEXPROCESSING)))
        return Record("CreateDevice", D3DERR_INVALIDCALL);
    // Must run before the device is constructed, because it completes the parameters in place and
    // the constructor receives the completed structure.
    result = recording_detail::ValidatePresentation(adapters_[adapter], *pp);
    if (result != D3D_OK)
        return Record("CreateDevice", result);
    RecordingDevice* device = new RecordingDevice(this, adapter, focusWindow, behaviorFlags, *pp);
    device->InternalAddRef(); // kept for inspection
    devices_.push_back(device);
    *returnedDevice = device;
    return Record("CreateDevice", D3D_OK);
}

// Makes the recording object the one in use for the lifetime of this scope. The scope owns one
// reference, which its destructor gives back.
ScopedRecordingDirect3D::ScopedRecordingDirect3D() : d3d_(new RecordingDirect3D())
{
    SetDirect3DOverride(d3d_);
}

ScopedRecordingDirect3D::~ScopedRecordingDirect3D()
{
    // The override is removed before the release, since the release may delete the object and a
    // registered pointer to it would then dangle.
    SetDirect3DOverride(nullptr);
    d3d_->Release();
}
