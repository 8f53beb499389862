// D3DRender's state shortcuts with their engine code tables, feature word, bound-texture
// cache and device capability mask.
#include "render/d3drender.h"

#include "base/d3dlog.h"
#include "platform/crt/crt.h"
#include "platform/win32/system.h"
#include "render/dx9state.h"

namespace D3DRender
{

State g_State;

namespace
{

constexpr DWORD kBlendTable[kBlendCodeCount] = {
    D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE,          D3DBLEND_ZERO,
    D3DBLEND_SRCCOLOR, D3DBLEND_DESTCOLOR,   D3DBLEND_INVDESTALPHA, D3DBLEND_DESTALPHA,
};

constexpr DWORD kStateCodeTable[kStateCodeCount] = {
    D3DRS_ALPHABLENDENABLE, // 0
    D3DRS_ALPHATESTENABLE,  // 1
    D3DRS_FOGENABLE,        // 2
    kNoStateForCode,        // 3
    kNoStateForCode,        // 4
    D3DRS_LIGHTING,         // 5
    kNoStateForCode,        // 6
    kNoStateForCode,        // 7
    kNoStateForCode,        // 8
    kNoStateForCode,        // 9
    D3DRS_STENCILENABLE,    // 10
    D3DRS_ZENABLE,          // 11
    kNoStateForCode,        // 12
    D3DRS_NORMALIZENORMALS, // 13
    D3DRS_FOGSTART,         // 14
    D3DRS_FOGEND,           // 15
    D3DRS_FOGDENSITY,       // 16
    D3DRS_FOGCOLOR,         // 17
    kNoStateForCode,        // 18
    kNoStateForCode,        // 19
    kNoStateForCode,        // 20
};

constexpr D3DSAMPLERSTATETYPE kSamplerParamTable[] = {
    D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_ADDRESSW,
};

bool IsBlendCode(int code)
{
    return code >= 0 && code < kBlendCodeCount;
}

// The state a render-state code names, or kNoStateForCode.
DWORD StateOfCode(int code)
{
    return code >= 0 && code < kStateCodeCount ? kStateCodeTable[code] : kNoStateForCode;
}

// The bit of a feature in the feature word, 0 for none.
uint16_t FeatureBit(int feature)
{
    switch (feature)
    {
    case kFeatureTexture:
        return g_State.currentStage >= 0 && g_State.currentStage < kTextureStages
                   ? static_cast<uint16_t>(1u << (3 + g_State.currentStage))
                   : 0;
    case kFeature1:
        return 1u << 1;
    case kFeatureColourVertex:
        return 1u << 2;
    case kFeature3:
        return 1u << 0;
    default:
        return 0;
    }
}

DWORD ColourChannel(float value)
{
    return static_cast<DWORD>(crt::FloatToInt(value * 255.0f)) & 0xFFu;
}

} // namespace

DWORD PackColour(float r, float g, float b, float a)
{
    return (ColourChannel(a) << 24) | (ColourChannel(r) << 16) | (ColourChannel(g) << 8) | ColourChannel(b);
}

void SetBlendFunc(int sourceCode, int destCode)
{
    if (sourceCode == g_State.lastSrcBlend && destCode == g_State.lastDestBlend)
        return;
    if (!IsBlendCode(sourceCode) || !IsBlendCode(destCode))
        return;
    g_State.lastSrcBlend = sourceCode;
    g_State.lastDestBlend = destCode;
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    ::SetRenderState(D3DRS_SRCBLEND, kBlendTable[sourceCode]);
    ::SetRenderState(D3DRS_DESTBLEND, kBlendTable[destCode]);
}

void EnableFeature(int feature)
{
    g_State.featureWord |= FeatureBit(feature);
    if (feature == kFeatureColourVertex && g_State.engineDevice)
    {
        g_State.engineDevice->SetRenderState(D3DRS_COLORVERTEX, TRUE);
        g_State.engineDevice->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    }
}

void DisableFeature(int feature)
{
    g_State.featureWord &= static_cast<uint16_t>(~FeatureBit(feature));
    if (feature == kFeatureColourVertex && g_State.engineDevice)
    {
        g_State.engineDevice->SetRenderState(D3DRS_COLORVERTEX, FALSE);
        g_State.engineDevice->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    }
}

void SetSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value)
{
    ::SetSamplerState(stage, type, value);
}

void SetSamplerParam(int param, int kind)
{
    if (param < 0 || param >= static_cast<int>(std::size(kSamplerParamTable)))
        return;
    const DWORD stage = static_cast<DWORD>(g_State.currentStage);
    DWORD value = 0;
    switch (kind)
    {
    case 1:
    case 2:
        value = D3DTADDRESS_CLAMP;
        break;
    case 3:
    case 4:
        value = 1; // WRAP for an address, POINT for a filter
        break;
    case 5:
        value = D3DTEXF_LINEAR;
        break;
    case 6:
        ::SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        value = D3DTEXF_LINEAR;
        break;
    case 7:
        ::SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        value = D3DTEXF_POINT;
        break;
    case 8:
        ::SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        value = 0;
        break;
    default:
        value = 0;
        break;
    }
    ::SetSamplerState(stage, kSamplerParamTable[param], value);
}

void SetMipLodBias(DWORD stage, DWORD biasBits)
{
    ::SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, biasBits);
}

void SetCurrentColour(float r, float g, float b, float a)
{
    g_State.currentColour[0] = r;
    g_State.currentColour[1] = g;
    g_State.currentColour[2] = b;
    g_State.currentColour[3] = a;
}

void SetCurrentColourV(const float* rgba)
{
    SetCurrentColour(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void SetBoundTextureCache(int stage, int textureHandle)
{
    if (stage >= 0 && stage < kTextureStages)
        g_State.boundTexture[stage] = textureHandle;
}

int GetBoundTexture()
{
    const int stage = g_State.currentStage;
    return stage >= 0 && stage < kTextureStages ? g_State.boundTexture[stage] : 0;
}

void SetFogLinear()
{
    if (g_State.engineDevice)
        g_State.engineDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
}

void SetRenderStateByCode(int code, DWORD value)
{
    const DWORD state = StateOfCode(code);
    if (state == kNoStateForCode || !g_State.engineDevice)
        return;
    g_State.engineDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void SetColourStateByCode(int code, const float* rgb)
{
    SetRenderStateByCode(code, PackColour(rgb[0], rgb[1], rgb[2], 0.0f));
}

uint32_t QueryDeviceCaps()
{
    if (!g_State.engineDevice)
        return g_State.capsMask;
    D3DCAPS9 caps{};
    g_State.engineDevice->GetDeviceCaps(&caps);
    uint32_t mask = kCapsAlways;
    const DWORD pixelShader = caps.PixelShaderVersion & 0xFFFFu;
    const DWORD vertexShader = caps.VertexShaderVersion & 0xFFFFu;
    if (pixelShader != 0)
        mask |= kCapsPixelShaderAny;
    if (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)
        mask |= kCapsCubeTextures;
    if (vertexShader >= 0x0101u)
        mask |= kCapsVertexShader11;
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC)
        mask |= kCapsAnisotropicMin;
    if (pixelShader >= 0x0100u)
        mask |= kCapsPixelShader10;
    g_State.capsMask |= mask;
    return g_State.capsMask;
}

void PushAttrib()
{
    OutputDebugStringA("D3DRender::PushAttrib() is used!\n");
}

void PopAttrib()
{
    OutputDebugStringA("D3DRender::PopAttrib() is used!\n");
}

void InvalidateDeviceStateCaches()
{
    g_State.lastSrcBlend = -1;
    g_State.lastDestBlend = -1;
    for (int& handle : g_State.boundTexture)
        handle = 0;
}

} // namespace D3DRender
