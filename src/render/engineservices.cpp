#include "render/engineservices.h"

#include "render/d3drender.h"

namespace
{
EngineHostHooks s_Hooks;
bool s_bFrameBufferFxRequest = true;
DWORD s_nDeclTypes = 0;
} // namespace

void InstallEngineHostHooks(const EngineHostHooks& hooks)
{
    s_Hooks = hooks;
}

IEngineMoviePlayer* GetLoadingScreenMovie()
{
    return s_Hooks.loadingScreenMovie ? s_Hooks.loadingScreenMovie() : nullptr;
}

void ReapplyInputState()
{
    if (s_Hooks.reapplyInputState)
        s_Hooks.reapplyInputState();
}

float FrameTime = 0.1f;

int g_bSoftShadows = 1;
int g_bFrameBufferEffectsOn = 1;
int g_bFrameBufferEffectsSetting = 1;

namespace D3DRender
{
void SetFrameBufferFx(bool on)
{
    s_bFrameBufferFxRequest = on;
}

bool GetFrameBufferFxRequest()
{
    return s_bFrameBufferFxRequest;
}

void GetStencilBits(int* bits)
{
    IDirect3DDevice9* device = GetEngineDevice();
    IDirect3DSurface9* surface = nullptr;
    if (!device || device->GetDepthStencilSurface(&surface) < 0 || !surface)
    {
        *bits = 0;
        return;
    }
    D3DSURFACE_DESC desc;
    if (surface->GetDesc(&desc) >= 0 && desc.Format == D3DFMT_D24S8)
        *bits = 8;
    surface->Release();
}
} // namespace D3DRender

int g_bVertexOptimisation = 1;
int g_bRimLights = 1;
int g_nLightingChangedMark = 0;
int g_bSoftwareSkinning = 0;

void SetVertexPackingDeclTypes(DWORD declTypes)
{
    s_nDeclTypes = declTypes;
}

DWORD GetVertexPackingDeclTypes()
{
    return s_nDeclTypes;
}
