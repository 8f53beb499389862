// D3DRender's frame bracket: one BeginScene/EndScene pair per frame, opened only on a usable device; the
// colour ramps' pass closes each frame.
#include "base/d3dlog.h"
#include "render/d3drender.h"
#include "render/d3drender_gamma.h"
#include "render/displaysettings.h"
#include "render/rendersystem.h"

namespace D3DRender
{

namespace
{
// Where the frame bracket's results are logged.
constexpr const char* kCoreFile = "vrddxcore";
} // namespace

void BeginFrame()
{
    // The check may reset the device, which must not happen inside an open scene.
    if (g_State.sceneOpen || !g_pRenderSystem)
        return;
    // Without an engine device the check runs only for a pending reset: a device whose re-creation failed (a
    // change of adapter) is retried by it, at the menus as much as in a game.
    if (!g_State.engineDevice && !g_pRenderSystem->IsResetPending())
        return;
    if (!g_pRenderSystem->CheckDevice() || !g_State.engineDevice)
        return;
    CheckHResult(g_State.engineDevice->BeginScene(), kCoreFile, 14805);
    g_State.sceneOpen = true;
    // The scene engine reads whether a frame is open.
    SetEngineFrameFlag();
}

void EndFrame()
{
    if (!g_State.sceneOpen || !g_State.engineDevice)
        return;
    // Every presented picture passes the colour ramps last, as a device ramp would act on it.
    RunFrameColourRampPass();
    CheckHResult(g_State.engineDevice->EndScene(), kCoreFile, 14829);
    g_State.sceneOpen = false;
    ClearEngineFrameFlag();
}

} // namespace D3DRender
