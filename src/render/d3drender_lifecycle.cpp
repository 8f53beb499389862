// D3DRender's device-object lifetime: initialisation, release before a reset or a change of device, restore
// afterwards, device hand-over and shutdown.
//
// It holds the matrix stacks, the immediate-mode streams, the colour-ramp targets, the invalidation of
// D3DRender's beliefs about device state, and the hooks through which the other D3DRender files (buffers,
// pixel shaders, vertex programs, device textures) release and restore their own device objects. Still
// missing: the frame-buffer effect targets besides the colour ramps, the text renderer's device objects, and
// at shutdown the scene's grass records and the model reader service; they come with the frame-buffer
// effects, the bitmap fonts, the scene and the model reader.
#include "render/d3drender.h"
#include "render/engineservices.h"
#include "render/framebuffereffects.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_gamma.h"
#include "render/d3drender_shaders.h"
#include "render/d3drender_textures.h"
#include "render/dx9state.h"
#include "render/immrender.h"
#include "render/rendersystem.h"

namespace D3DRender
{

namespace
{

struct HookPair
{
    DeviceObjectsHook release;
    DeviceObjectsHook restore;
};

// Registered hooks; a fixed table, enough for every D3DRender file that keeps device objects.
constexpr int kMaxHooks = 16;
HookPair s_hooks[kMaxHooks];
int s_hookCount = 0;
bool s_shutDown = false;

} // namespace

void RegisterDeviceObjectHooks(DeviceObjectsHook release, DeviceObjectsHook restore)
{
    if (!release && !restore)
        return;
    for (int i = 0; i < s_hookCount; ++i)
    {
        if (s_hooks[i].release == release && s_hooks[i].restore == restore)
            return;
    }
    if (s_hookCount < kMaxHooks)
        s_hooks[s_hookCount++] = {release, restore};
}

void UnregisterDeviceObjectHooks(DeviceObjectsHook release, DeviceObjectsHook restore)
{
    for (int i = 0; i < s_hookCount; ++i)
    {
        if (s_hooks[i].release == release && s_hooks[i].restore == restore)
        {
            for (int j = i + 1; j < s_hookCount; ++j)
                s_hooks[j - 1] = s_hooks[j];
            --s_hookCount;
            return;
        }
    }
}

bool Initialize()
{
    s_shutDown = false;
    if (!CreateMatrixStacks())
        return false;
    SetCurrentColour(0.8f, 0.8f, 0.8f, 1.0f);
    ResetTextureTable();
    ResetVertexProgramTable();
    return true;
}

void ReleaseDeviceObjects()
{
    if (IDirect3DDevice9* device = g_State.engineDevice)
    {
        // Nothing about to be released may stay bound.
        device->SetPixelShader(nullptr);
        device->SetVertexShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        // Streams 0 and 1, and 2 where the buffer pool's buffers may be bound as well.
        for (UINT stream = 0; stream < 3; ++stream)
            SetStreamSource(stream, nullptr, 0, 0);
        device->SetIndices(nullptr);
        for (DWORD stage = 0; stage < static_cast<DWORD>(kTextureStages); ++stage)
            device->SetTexture(stage, nullptr);
    }
    ImmRender::ReleaseStreams();
    // A change of device (not a reset of the same one) also forgets the viewports of the old device.
    if (!DeviceResetting)
        ClearViewportStack();
    InvalidateDeviceStateCaches();
    for (int i = 0; i < s_hookCount; ++i)
    {
        if (s_hooks[i].release)
            s_hooks[i].release();
    }
    ReleaseColourRampTargets();
    ReleaseFrameBufferTargets();
}

void RestoreDeviceObjects()
{
    CreateColourRampTargets();
    ImmRender::CreateStreams();
    // The device comes back in its default state: nothing D3DRender believed bound or set still holds.
    InvalidateDeviceStateCaches();
    for (int i = 0; i < s_hookCount; ++i)
    {
        if (s_hooks[i].restore)
            s_hooks[i].restore();
    }
    if (GetFrameBufferFxRequest())
        CreateFrameBufferTargets();
}

void SetEngineDevice(IDirect3DDevice9* device)
{
    if (g_State.engineDevice)
        ReleaseDeviceObjects();
    g_State.engineDevice = device;
    g_State.sceneOpen = false;
    if (device)
        RestoreDeviceObjects();
}

void Shutdown(bool confirm)
{
    if (!confirm || s_shutDown)
        return;
    s_shutDown = true;
    if (g_State.engineDevice)
    {
        ReleaseDeviceObjects();
        // The render system's shutdown below releases the device.
        g_State.engineDevice = nullptr;
        g_State.sceneOpen = false;
    }
    ReleaseMatrixStacks();
    DestroyBufferPool();
    ResetTextureTable();
    ClearVertexProgramTable();
    g_pRenderSystem->Shutdown();
}

} // namespace D3DRender
