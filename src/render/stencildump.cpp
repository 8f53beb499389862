#include "render/stencildump.h"

#include <cstdio>

#include "base/d3dlog.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/win32/system.h"
#include "render/renderdevice.h"
#include "render/rendersystem.h"

namespace
{

// Where the dump's results are logged.
constexpr const char* kSourceFile = ".\\Kyv\\RenderSystem";

// Numbers the pictures of one run from 0.
int s_stencilDumpCounter = 0;

// The states the dump changes, read from the device first and written back afterwards.
constexpr D3DRENDERSTATETYPE kSavedStates[] = {
    D3DRS_STENCILENABLE, D3DRS_ZENABLE,          D3DRS_ALPHATESTENABLE, D3DRS_ALPHABLENDENABLE,
    D3DRS_ZWRITEENABLE,  D3DRS_COLORWRITEENABLE, D3DRS_CULLMODE,        D3DRS_STENCILMASK,
    D3DRS_STENCILPASS,   D3DRS_STENCILFUNC,      D3DRS_STENCILREF,
};
constexpr int kSavedStateCount = int(sizeof(kSavedStates) / sizeof(kSavedStates[0]));

struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};
static_assert(sizeof(ScreenVertex) == 20);

// Draws grey bands over the whole target, one per reference 0, 32, ... 224, each where the stencil value
// is at least the reference: every pixel ends with the grey of the largest reference not above it.
void DrawStencilBands(IDirect3DDevice9* device, UINT width, UINT height)
{
    DWORD saved[kSavedStateCount];
    for (int i = 0; i < kSavedStateCount; ++i)
        device->GetRenderState(kSavedStates[i], &saved[i]);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);

    // Only the colour is cleared: the stencil values are what the picture shows.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 0.0f, 0);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    const float w = float(width);
    const float h = float(height);
    for (DWORD reference = 0; reference < 256; reference += 32)
    {
        device->SetRenderState(D3DRS_STENCILREF, reference);
        const D3DCOLOR grey = 0xFF000000u | (reference << 16) | (reference << 8) | reference;
        const ScreenVertex strip[4] = {
            {0.0f, 0.0f, 0.0f, 1.0f, grey},
            {w, 0.0f, 0.0f, 1.0f, grey},
            {0.0f, h, 0.0f, 1.0f, grey},
            {w, h, 0.0f, 1.0f, grey},
        };
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex));
    }

    for (int i = 0; i < kSavedStateCount; ++i)
        device->SetRenderState(kSavedStates[i], saved[i]);
}

void SaveDump(IDirect3DSurface9* surface)
{
    char name[32];
    std::snprintf(name, sizeof(name), "Stencil_%04i.jpg", s_stencilDumpCounter++);
    if (CheckHResult(D3DXSaveSurfaceToFileA(name, D3DXIFF_JPG, surface, nullptr, nullptr), kSourceFile, 778))
        OutputDebugStringA("SaveSurfaceToFile() fails, probably doesn't work for default pool textures!\n");
}

} // namespace

void DumpStencilBuffer()
{
    RenderDevice* current = g_pRenderSystem->GetCurrentDevice();
    const DisplayModeRecord* mode = current ? current->GetCurrentMode() : nullptr;
    IDirect3DDevice9* device = current ? current->GetD3DDevice() : nullptr;
    if (!device || !mode)
        return;
    DumpStencilBuffer(device, mode->m_nWidth, mode->m_nHeight);
}

void DumpStencilBuffer(IDirect3DDevice9* device, UINT width, UINT height)
{
    if (!device)
        return;
    IDirect3DTexture9* texture = nullptr;
    if (CheckHResult(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT, &texture, nullptr),
                     kSourceFile, 697) ||
        !texture)
        return;
    IDirect3DSurface9* surface = nullptr;
    if (!CheckHResult(texture->GetSurfaceLevel(0, &surface), kSourceFile, 702) && surface)
    {
        IDirect3DSurface9* previousTarget = nullptr;
        device->GetRenderTarget(0, &previousTarget);
        if (!CheckHResult(device->SetRenderTarget(0, surface), kSourceFile, 712))
        {
            DrawStencilBands(device, width, height);
            device->SetRenderTarget(0, previousTarget);
        }
        // Released on both paths: a failed switch must not keep the remembered target alive.
        if (previousTarget)
            previousTarget->Release();
        SaveDump(surface);
        surface->Release();
    }
    texture->Release();
}

void ResetStencilDumpCounter()
{
    s_stencilDumpCounter = 0;
}
