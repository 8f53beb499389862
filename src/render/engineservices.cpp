/*
 * Forwards calls from the renderer to hooks the application supplies, and holds plain switches and
 * values that other code reads and writes directly. A hook left null makes its wrapper return null
 * or do nothing. The D3DRender part drives the frame-buffer effects: the request creates or
 * releases their targets, and the per-frame step sends the effect bits to an installed runner or,
 * without one, to the built-in passes. Both routes then end in the same fixed device state.
 */
#include "render/engineservices.h"

#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/framebuffereffects.h"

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
    // Turning the effects on while their targets exist, or off while there are none, leaves the
    // targets alone. The bloom tables are marked for rebuilding in either case.
    if (on && !HasFrameBufferTargets() && GetEngineDevice())
        CreateFrameBufferTargets();
    else if (!on && HasFrameBufferTargets())
        ReleaseFrameBufferTargets();
    MarkBloomTablesStale();
}

bool GetFrameBufferFxRequest()
{
    return s_bFrameBufferFxRequest;
}

namespace
{
FrameBufferEffectRunner s_frameBufferEffectRunner = nullptr;
} // namespace

void SetFrameBufferEffectRunner(FrameBufferEffectRunner runner)
{
    s_frameBufferEffectRunner = runner;
}

void SetFrameBufferFxTextures(ITexture* filmNoise, ITexture* distortion, ITexture* accumMask)
{
    SetEffectTexture(0, filmNoise);
    SetEffectTexture(1, distortion);
    SetEffectTexture(2, accumMask);
}

ITexture* GetFrameBufferFxTexture(int which)
{
    return GetEffectTexture(which);
}

void ApplyFrameBufferFx(uint32_t bits)
{
    if (!g_bFrameBufferEffectsOn)
        return;
    if (s_frameBufferEffectRunner)
    {
        // A runner installed in place of the passes sees each bit in the drivers' order.
        static const uint32_t kOrder[] = {0x10, 0x01, 0x02, 0x20, 0x100, 0x08, 0x80};
        // The array decides the order, not the bit values: a mask of 0x19 calls the runner with
        // 0x10, then 0x01, then 0x08.
        for (uint32_t bit : kOrder)
            if (bits & bit)
                s_frameBufferEffectRunner(bit);
    }
    else
        RunFrameBufferEffects(bits);
    // Reached with a runner as well as with the built-in passes, so the targets stop counting as
    // fresh either way.
    EndEffectFrame();
    ::SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    ::SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    ::SetRenderState(D3DRS_FOGENABLE, FALSE);
    SetBlendFunc(0, 1);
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
    // GetDepthStencilSurface added a reference, which has to be given back here or the surface
    // would outlive a device reset.
    surface->Release();
}
} // namespace D3DRender

int g_bVertexOptimisation = 1;
int g_bRimLights = 1;
float g_fShadowPassValue = 0.0f;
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
