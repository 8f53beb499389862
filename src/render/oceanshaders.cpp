/*
 * Keeps the two-pass ocean's pixel shader in a file-local pointer, filled from disk by the load
 * and picked by the set call when that mode is on; the one-pass mode takes its shader from the
 * shared table instead.
 */
#include "render/oceanshaders.h"

#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/d3drender_shaders.h"

#include <string>
#include <vector>

namespace D3DRender
{
namespace
{
IDirect3DPixelShader9* g_pOceanTwoPassShader = nullptr;
} // namespace

void LoadOceanPixelShaders()
{
    // Dropping the earlier shader first keeps a repeated load from overwriting the pointer and
    // losing its reference.
    ReleaseOceanPixelShaders();
    IDirect3DDevice9* device = GetEngineDevice();
    const std::string path = std::string("shaderpc\\") + kOceanTwoPassPixelShader + ".pso";
    std::vector<unsigned char> bytes;
    if (!ReadShaderFile(path, bytes))
    {
        OutputDebugStringA(("LoadPixelShaders(): CAN'T OPEN A FILE: " + path + "\n").c_str());
        return;
    }
    // Without a device, D3DERR_INVALIDCALL, a negative code, leads into the same failure branch as
    // a refused shader.
    const HRESULT hr = device != nullptr
                           ? device->CreatePixelShaderByName(kOceanTwoPassPixelShader,
                                                             bytes.empty() ? nullptr : bytes.data(),
                                                             UINT(bytes.size()), &g_pOceanTwoPassShader)
                           : D3DERR_INVALIDCALL;
    if (hr < 0)
    {
        g_pOceanTwoPassShader = nullptr;
        OutputDebugStringA(("CreatePixelShader() fails: " + path + "\n").c_str());
    }
}

void ReleaseOceanPixelShaders()
{
    SafeRelease(g_pOceanTwoPassShader);
}

void SetOceanPixelShader(bool twoPass)
{
    if (IDirect3DDevice9* device = GetEngineDevice())
        device->SetPixelShader(twoPass ? g_pOceanTwoPassShader : GetPixelShader(kPSBumpyShinyOcean));
}

} // namespace D3DRender
