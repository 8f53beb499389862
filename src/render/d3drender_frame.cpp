// D3DRender's frame bracket: one BeginScene/EndScene pair per frame, opened only on a usable device.
#include "base/d3dlog.h"
#include "render/d3drender.h"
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
    // The device check comes last: it may reset the device, which must not happen inside an open scene.
    if (g_State.sceneOpen || !g_State.engineDevice || !g_pRenderSystem->CheckDevice())
        return;
    CheckHResult(g_State.engineDevice->BeginScene(), kCoreFile, 14805);
    g_State.sceneOpen = true;
}

void EndFrame()
{
    if (!g_State.sceneOpen || !g_State.engineDevice)
        return;
    CheckHResult(g_State.engineDevice->EndScene(), kCoreFile, 14829);
    g_State.sceneOpen = false;
}

} // namespace D3DRender
