/*
 * Brackets a frame around the renderer's sceneOpen flag: Begin reports it, and both end functions
 * return early when it is clear, so EndFrame is not called without an open scene.
 */
#include "app/renderframe.h"

#include "base/d3dlog.h"
#include "render/d3drender.h"
#include "render/screenshot.h"
#include "scene/sceneenvironment.h"

namespace AppFrame
{

bool Begin()
{
    D3DRender::BeginFrame();
    return IsDeviceUsable();
}

bool IsDeviceUsable()
{
    return D3DRender::g_State.sceneOpen;
}

void ClearTargets()
{
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (!device)
        return;
    // A count of 0 with no rectangles clears the whole viewport.
    const HRESULT result = device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                         GetRendererClearColour(), 1.0f, kClearStencil);
    if (result != D3D_OK)
        CheckHResult(result, "vrddxcore", 0);
}

void EndAndPresent()
{
    if (!IsDeviceUsable())
        return;
    D3DRender::EndFrame();
    // The present's result is not checked: a lost device shows at the next frame's begin.
    ScreenShot(0);
}

void EndAndPresentWithoutShot()
{
    if (!IsDeviceUsable())
        return;
    D3DRender::EndFrame();
    // Four nulls present the entire back buffer to the device's own window.
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
        device->Present(nullptr, nullptr, nullptr, nullptr);
}

} // namespace AppFrame
