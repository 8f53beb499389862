#include "models/devicecaps.h"

#include "render/d3drender.h"
#include "render/engineservices.h"
#include "render/renderdevice.h"
#include "render/rendersystem.h"

#include <cstdint>

namespace
{
// -1 until the first call, then the answer.
int s_nProgramMaskBit21 = -1; // shared by SupportsProgramMaskA and SupportsBumpTextures
int s_nProgramMaskA = -1;
int s_nProgramMaskB = -1;
int s_nBumpTextures = -1;
int s_nEnvironmentMapping = -1;
int s_nStencilBits = -1;
int s_nPixelShaders = -1;

constexpr uint32_t Bit(int n)
{
    return 1u << n;
}

// A mask "is set" when all its bits are set in the capability mask.
int HasAll(uint32_t mask)
{
    return (D3DRender::g_State.capsMask & mask) == mask ? 1 : 0;
}

int ProgramMaskBit21()
{
    if (s_nProgramMaskBit21 == -1)
        s_nProgramMaskBit21 = HasAll(Bit(21));
    return s_nProgramMaskBit21;
}
} // namespace

int SupportsProgramMaskA()
{
    if (s_nProgramMaskA == -1)
        s_nProgramMaskA = (ProgramMaskBit21() || HasAll(Bit(7))) ? 1 : 0;
    return s_nProgramMaskA;
}

int SupportsProgramMaskB()
{
    if (s_nProgramMaskB == -1)
        s_nProgramMaskB = HasAll(Bit(1) | Bit(4));
    return s_nProgramMaskB;
}

int SupportsBumpTextures()
{
    if (s_nBumpTextures == -1)
        s_nBumpTextures = (HasAll(Bit(0) | Bit(1) | Bit(3) | Bit(4) | Bit(7)) || ProgramMaskBit21()) ? 1 : 0;
    return s_nBumpTextures;
}

int SupportsEnvironmentMapping()
{
    if (s_nEnvironmentMapping == -1)
        s_nEnvironmentMapping = (HasAll(Bit(1)) && DeviceHasPixelShaders()) ? 1 : 0;
    return s_nEnvironmentMapping;
}

int DeviceHasStencilBuffer()
{
    if (s_nStencilBits == -1)
    {
        int bits = 0;
        D3DRender::GetStencilBits(&bits);
        s_nStencilBits = bits;
    }
    return s_nStencilBits;
}

int DeviceHasPixelShaders()
{
    if (s_nPixelShaders == -1)
    {
        const RenderDevice* device = g_pRenderSystem->GetCurrentDevice();
        // The version word carries a type tag in its upper half; only major.minor tells whether there is
        // one.
        s_nPixelShaders = (device && (device->GetCaps().PixelShaderVersion & 0xFFFF) != 0) ? 1 : 0;
    }
    return s_nPixelShaders;
}

void ResetDeviceCapsCache()
{
    s_nProgramMaskBit21 = -1;
    s_nProgramMaskA = -1;
    s_nProgramMaskB = -1;
    s_nBumpTextures = -1;
    s_nEnvironmentMapping = -1;
    s_nStencilBits = -1;
    s_nPixelShaders = -1;
}
