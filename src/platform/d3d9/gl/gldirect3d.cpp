#include "platform/d3d9/gl/gldirect3d.h"

#include "platform/d3d9/backends.h"
#include "platform/d3d9/gl/glcontext.h"
#include "platform/d3d9/gl/gldevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vesk::gl
{

namespace
{

// Sizes offered without a display, up to the stand-in desktop.
const UINT kStandardSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                  {1280, 768},  {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},
                                  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080},
                                  {1920, 1200}, {2560, 1440}};

// The same two formats that AddModes lists. Keep them in step, or a listed mode would be refused
// by the Check methods that test the adapter format here.
bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

// Wider than the display set: a back buffer may also carry alpha or use 15-bit colour, although no
// display mode is listed in those formats.
bool IsBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

// Adds one size and rate in both display formats, skipping entries already there. Adding 800x600
// at 60 to an empty list gives two entries, and adding it again gives none. The scan is linear,
// which suits the short lists built once in the constructor.
void AddModes(std::vector<D3DDISPLAYMODE>& modes, UINT width, UINT height, UINT refresh)
{
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    {
        const D3DDISPLAYMODE mode{width, height, refresh, format};
        const bool present = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == width && m.Height == height && m.RefreshRate == refresh && m.Format == format;
        });
        if (!present)
            modes.push_back(mode);
    }
}

// Cuts text that is too long to size - 1 characters and still ends it with a null, so size must be
// the full size of the array. Passing the text through "%s" keeps a percent sign in a display name
// from being read as a format.
void CopyString(char* destination, size_t size, const std::string& text)
{
    snprintf(destination, size, "%s", text.c_str());
}

} // namespace

// Leaves at least one adapter in m_adapters on both paths, each with at least one mode in both
// display formats. A failure on the SDL path does not end construction; it switches to the
// headless path below.
GLDirect3D::GLDirect3D()
{
    m_headless = GLContext::DisplayUnavailable();
    // Video that is already running is used as it is. Only a start made here sets m_startedVideo,
    // which tells the destructor whether there is anything to undo.
    if (!m_headless && !SDL_WasInit(SDL_INIT_VIDEO))
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            m_startedVideo = true;
        else
            m_headless = true;
    }

    if (!m_headless)
    {
        const int displays = SDL_GetNumVideoDisplays();
        for (int d = 0; d < displays; ++d)
        {
            Adapter adapter;
            const char* name = SDL_GetDisplayName(d);
            // SDL may return null for the name, and a std::string must not be built from null.
            adapter.name = name ? name : "Display";
            SDL_DisplayMode desktop{};
            // A display without a desktop mode is dropped. Later displays then move down one
            // place, so an adapter ordinal can differ from the SDL display index.
            if (SDL_GetDesktopDisplayMode(d, &desktop) != 0)
                continue;
            // Only a 16-bit desktop is reported as R5G6B5; other depths, 15-bit included, are
            // reported as X8R8G8B8, so the desktop format passes IsDisplayFormat.
            const bool sixteen = SDL_BITSPERPIXEL(desktop.format) == 16;
            // SDL gives a refresh rate of 0 when it is unknown; 60 takes its place here and in the
            // mode list.
            adapter.desktop = {UINT(desktop.w), UINT(desktop.h), UINT(desktop.refresh_rate ? desktop.refresh_rate : 60),
                               sixteen ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8};
            const int count = SDL_GetNumDisplayModes(d);
            for (int m = 0; m < count; ++m)
            {
                SDL_DisplayMode mode{};
                // Modes that cannot be read or are below 640x480 in either direction are left out.
                if (SDL_GetDisplayMode(d, m, &mode) != 0 || mode.w < 640 || mode.h < 480)
                    continue;
                // SDL can list one size and rate several times with different pixel formats. The
                // pixel format is not passed on, so the repeats collapse in AddModes: 1920x1080 at
                // 60 listed twice still ends as one entry for each of the two D3D formats.
                AddModes(adapter.modes, UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate ? mode.refresh_rate : 60));
            }
            // Falls back to the desktop size so that the mode list is not empty. The 640x480 floor
            // does not apply here, so a smaller desktop is still offered.
            if (adapter.modes.empty())
                AddModes(adapter.modes, adapter.desktop.Width, adapter.desktop.Height, adapter.desktop.RefreshRate);
            m_adapters.push_back(std::move(adapter));
        }
        if (m_adapters.empty())
            m_headless = true;
    }

    if (m_headless)
    {
        // One stand-in adapter: the desktop SDL reports when its video is up (the offscreen driver has one),
        // else 1024x768; modes are the usual sizes that fit it.
        Adapter adapter;
        adapter.name = "Offscreen";
        adapter.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
        SDL_DisplayMode desktop{};
        // Only the size is taken from SDL; the rate stays 60 and the format X8R8G8B8. SDL_WasInit
        // comes first because video may never have started on this path.
        if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w >= 640 &&
            desktop.h >= 480)
        {
            adapter.desktop.Width = UINT(desktop.w);
            adapter.desktop.Height = UINT(desktop.h);
        }
        for (const auto& size : kStandardSizes)
        {
            // Both sides must fit. A 1024x768 desktop keeps 640x480, 800x600 and 1024x768, which
            // makes six entries over the two formats, while 1280x720 is too wide.
            if (size[0] <= adapter.desktop.Width && size[1] <= adapter.desktop.Height)
                AddModes(adapter.modes, size[0], size[1], 60);
        }
        // Makes sure the desktop's own size is listed even when the table lacks it, as with
        // 3440x1440. For a size in the table this adds nothing.
        AddModes(adapter.modes, adapter.desktop.Width, adapter.desktop.Height, 60);
        m_adapters.push_back(std::move(adapter));
    }

    // Sorted once here, because EnumAdapterModes numbers modes by their place in the list. Format
    // is not compared: entries that tie on size and rate differ only in format, and enumeration
    // filters by format, so their order among themselves does not show.
    for (Adapter& adapter : m_adapters)
    {
        std::sort(adapter.modes.begin(), adapter.modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
            if (a.Width != b.Width)
                return a.Width < b.Width;
            if (a.Height != b.Height)
                return a.Height < b.Height;
            return a.RefreshRate < b.RefreshRate;
        });
    }
}

GLDirect3D::~GLDirect3D()
{
    // SDL video is shared by the whole process, so it is released only if this object started it.
    // Otherwise the count held by other users would be upset.
    if (m_startedVideo)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

HRESULT GLDirect3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (!ValidAdapter(adapter) || !identifier)
        return D3DERR_INVALIDCALL;
    // Clears the fields that are not set below, so the caller does not read leftover memory from
    // them.
    memset(identifier, 0, sizeof(*identifier));
    CopyString(identifier->Driver, sizeof(identifier->Driver), "OpenGL 3.3 core");
    CopyString(identifier->Description, sizeof(identifier->Description),
               "OpenGL 3.3 (" + m_adapters[adapter].name + ")");
    // Names count from 1 while ordinals count from 0, so adapter 0 is DISPLAY1.
    CopyString(identifier->DeviceName, sizeof(identifier->DeviceName), "DISPLAY" + std::to_string(adapter + 1));
    // The version is four 16-bit parts, highest first, so this reads as 3.3.0.0.
    identifier->DriverVersion.QuadPart = (3LL << 48) | (3LL << 32);
    // Adding the ordinal gives each adapter its own identifier.
    identifier->DeviceIdentifier.Data1 = 0x474C0000u + adapter;
    // The vendor of the GL driver once a context exists (the video options hide anti-aliasing on one).
    identifier->VendorId = vesk::gl::GLContext::LastVendorId();
    identifier->WHQLLevel = (flags & D3DENUM_WHQL_LEVEL) ? 1 : 0;
    return D3D_OK;
}

// The count covers one format only and sets the valid range for EnumAdapterModes, 0 to count - 1.
// A format other than the two listed ones gives 0.
UINT GLDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (!ValidAdapter(adapter))
        return 0;
    const auto& modes = m_adapters[adapter].modes;
    return UINT(std::count_if(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT GLDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    if (!ValidAdapter(adapter) || !displayMode)
        return D3DERR_INVALIDCALL;
    UINT index = 0;
    for (const D3DDISPLAYMODE& m : m_adapters[adapter].modes)
    {
        if (m.Format != format)
            continue;
        if (index++ == mode)
        {
            *displayMode = m;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT GLDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    if (!ValidAdapter(adapter) || !displayMode)
        return D3DERR_INVALIDCALL;
    *displayMode = m_adapters[adapter].desktop;
    return D3D_OK;
}

HRESULT GLDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed)
{
    if (!ValidAdapter(adapter))
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // An unknown back buffer format means "use the current display format", which Direct3D 9
    // allows only in a window.
    if (backBufferFormat == D3DFMT_UNKNOWN)
        return windowed ? D3D_OK : D3DERR_INVALIDCALL;
    return IsBackBufferFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// A chain of refusals in which the first match decides, so the order matters: the depth cases
// return before the colour rules, and a request that meets no refusal is accepted.
HRESULT GLDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (!ValidAdapter(adapter))
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    const GLFormatInfo& info = LookupGLFormat(checkFormat);
    if (info.kind == FormatKind::Unsupported)
        return D3DERR_NOTAVAILABLE;
    // Vertex shaders are reported as version 2.0 in FillCaps, and that model cannot sample
    // textures.
    if (usage & D3DUSAGE_QUERY_VERTEXTEXTURE)
        return D3DERR_NOTAVAILABLE;
    // Depth-stencil use needs a depth format and is refused for volumes. This returns either way,
    // so other usage bits given with it are not looked at.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return info.kind == FormatKind::Depth && resourceType != D3DRTYPE_VOLUMETEXTURE ? D3D_OK
                                                                                       : D3DERR_NOTAVAILABLE;
    if (info.kind == FormatKind::Depth)
        return resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE ? D3D_OK : D3DERR_NOTAVAILABLE;
    // One flag, renderable, decides all three usages: drawing into the format, generating its
    // mipmaps and blending onto it.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) &&
        !info.renderable)
        return D3DERR_NOTAVAILABLE;
    // S3TC has no 3D form in GL.
    if (info.kind == FormatKind::Compressed && resourceType == D3DRTYPE_VOLUMETEXTURE)
        return D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_VERTEXBUFFER || resourceType == D3DRTYPE_INDEXBUFFER)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT GLDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                               DWORD* qualityLevels)
{
    if (!ValidAdapter(adapter))
        return D3DERR_INVALIDCALL;
    // Cleared before the support tests, so an unsupported combination reports 0 levels. A bad
    // adapter returns earlier and leaves the value untouched.
    if (qualityLevels)
        *qualityLevels = 0;
    const GLFormatInfo& info = LookupGLFormat(surfaceFormat);
    // The renderable flag is tested for colour formats only; depth formats go on to the sample
    // count test.
    if (deviceType != D3DDEVTYPE_HAL || info.kind == FormatKind::Unsupported ||
        info.kind == FormatKind::Compressed || (info.kind == FormatKind::Color && !info.renderable))
        return D3DERR_NOTAVAILABLE;
    // The enum value is the sample count, apart from 0 for none and 1 for the non-maskable type.
    // Non-maskable needs a limit of at least 2. Other counts must be a power of two within the
    // limit: 4 & 3 is 0, so 4 can pass, while 6 & 5 is 4, so 6 is refused.
    const UINT samples = UINT(multiSampleType);
    bool supported = samples == 0;
    if (samples == D3DMULTISAMPLE_NONMASKABLE)
        supported = CurrentGLLimits().maxSamples >= 2;
    else if (samples >= 2)
        supported = (samples & (samples - 1)) == 0 && samples <= CurrentGLLimits().maxSamples;
    if (!supported)
        return D3DERR_NOTAVAILABLE;
    // One level means that quality 0 is the only valid choice.
    if (qualityLevels)
        *qualityLevels = 1;
    return D3D_OK;
}

HRESULT GLDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (!ValidAdapter(adapter))
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    const GLFormatInfo& target = LookupGLFormat(renderTargetFormat);
    const GLFormatInfo& depth = LookupGLFormat(depthStencilFormat);
    // Bit depths are not compared: any renderable colour format pairs with any depth format, so a
    // 16-bit target may go with a 32-bit depth buffer.
    return target.kind == FormatKind::Color && target.renderable && depth.kind == FormatKind::Depth
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT GLDirect3D::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                                D3DFORMAT targetFormat)
{
    if (!ValidAdapter(adapter))
        return D3DERR_INVALIDCALL;
    const GLFormatInfo& source = LookupGLFormat(sourceFormat);
    const GLFormatInfo& target = LookupGLFormat(targetFormat);
    // The source only has to be a colour format, while the target must also be renderable.
    return source.kind == FormatKind::Color && target.kind == FormatKind::Color && target.renderable
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

// Checks neither argument, so callers must do that first, as GetDeviceCaps does. The set bits are
// promises to the application, which picks its rendering paths from them: change a bit only
// together with the device code that backs it.
void GLDirect3D::FillCaps(UINT adapter, D3DCAPS9* caps)
{
    const GLLimits& limits = CurrentGLLimits();
    // Must come before the assignments. A field not set below stays 0, which reads as not
    // supported.
    memset(caps, 0, sizeof(*caps));
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = adapter;
    caps->Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES |
                  D3DCAPS2_CANAUTOGENMIPMAP;
    caps->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                    D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                    D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                              D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS |
                              D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_INDEPENDENTWRITEMASKS |
                              D3DPMISCCAPS_PERSTAGECONSTANT | D3DPMISCCAPS_FOGANDSPECULARALPHA |
                              D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                       D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE |
                       D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG |
                       D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_SCISSORTEST |
                       D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS |
                       D3DPRASTERCAPS_MULTISAMPLE_TOGGLE;
    // One bit for each of the eight comparison functions, so all are offered for both depth and
    // alpha tests.
    caps->ZCmpCaps = 0xFF;
    caps->AlphaCmpCaps = 0xFF;
    caps->SrcBlendCaps = 0x3FFF;
    caps->DestBlendCaps = 0x3FFF;
    caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                      D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // The power-of-two and square-only bits are left out, which tells applications that texture
    // sizes are not restricted in those ways.
    caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                        D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                        D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                          D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps->TextureFilterCaps = filters;
    caps->CubeTextureFilterCaps = filters;
    caps->VolumeTextureFilterCaps = filters;
    const DWORD addressing = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                             D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    caps->TextureAddressCaps = addressing;
    caps->VolumeTextureAddressCaps = addressing;
    caps->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP |
                     D3DLINECAPS_FOG;
    caps->MaxTextureWidth = limits.maxTextureSize;
    caps->MaxTextureHeight = limits.maxTextureSize;
    caps->MaxVolumeExtent = limits.max3DTextureSize;
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = limits.maxTextureSize;
    caps->MaxAnisotropy = DWORD(limits.maxAnisotropy);
    caps->MaxVertexW = 1e10f;
    caps->GuardBandLeft = -32768.0f;
    caps->GuardBandTop = -32768.0f;
    caps->GuardBandRight = 32768.0f;
    caps->GuardBandBottom = 32768.0f;
    caps->StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                        D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR |
                        D3DSTENCILCAPS_TWOSIDED;
    // The low part is a number, not a flag: eight sets of texture coordinates. It matches the
    // eight texture stages reported below.
    caps->FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    caps->TextureOpCaps = D3DTEXOPCAPS_ALL;
    caps->MaxTextureBlendStages = 8;
    caps->MaxSimultaneousTextures = 8;
    caps->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                 D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps->MaxActiveLights = 8;
    caps->MaxUserClipPlanes = 0;
    caps->MaxVertexBlendMatrices = 0;
    caps->MaxVertexBlendMatrixIndex = 0;
    caps->MaxPointSize = limits.maxPointSize;
    caps->MaxPrimitiveCount = 0xFFFFF;
    // A maximum of 0xFFFF is also how Direct3D 9 says that 32-bit indices are not supported.
    caps->MaxVertexIndex = 0xFFFF;
    caps->MaxStreams = D3D_MAX_STREAMS;
    caps->MaxStreamStride = 255;
    caps->VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps->MaxVertexShaderConst = D3D_MAX_VS_CONSTANTS;
    caps->PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps->PixelShader1xMaxValue = 8.0f;
    caps->DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    // Each adapter is reported as the master of its own group of one, so no multi-head device is
    // offered.
    caps->MasterAdapterOrdinal = adapter;
    caps->AdapterOrdinalInGroup = 0;
    caps->NumberOfAdaptersInGroup = 1;
    caps->DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                      D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    caps->NumSimultaneousRTs = 4;
    caps->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                  D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // Filled by position: capability flags, dynamic flow depth 24, 32 temporary registers and
    // static flow depth 4. The pixel version adds 512 instruction slots, so the order of the
    // values must follow the struct.
    caps->VS20Caps = {1, 24, 32, 4};
    caps->PS20Caps = {0x1F, 24, 32, 4, 512};
    caps->MaxVShaderInstructionsExecuted = 65535;
    caps->MaxPShaderInstructionsExecuted = 65535;
}

HRESULT GLDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps)
{
    if (!ValidAdapter(adapter) || !caps)
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    FillCaps(adapter, caps);
    return D3D_OK;
}

HRESULT GLDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice)
{
    // Tested before everything else because the pointer is written next. Clearing it ahead of the
    // other checks means that every later failure leaves the caller with null and not an old
    // pointer.
    if (!returnedDevice)
        return D3DERR_INVALIDCALL;
    *returnedDevice = nullptr;
    if (!ValidAdapter(adapter) || !presentationParameters)
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Starts as success, so GLDevice::Create must store a failure code whenever it returns null;
    // that code goes to the application unchanged.
    HRESULT result = D3D_OK;
    GLDevice* device = GLDevice::Create(this, adapter, focusWindow, behaviorFlags, presentationParameters, &result);
    if (!device)
        return result;
    *returnedDevice = device;
    return D3D_OK;
}

} // namespace vesk::gl

// Display enumeration runs inside this call and may start SDL video. The new object passes to the
// caller, and nothing here keeps a pointer to it.
IDirect3D9* CreateGLDirect3D()
{
    return new vesk::gl::GLDirect3D();
}
