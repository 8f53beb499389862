#include "render/guioverlay.h"

#include "render/d3drender.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/vertexprogrammanager.h"

namespace
{

GuiClipEntry s_clipStack[kGuiClipStackSize] = {};
float s_clipOpacity[kGuiClipStackSize] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
int16_t s_clipTop = 0;

} // namespace

void SetupGuiViewport()
{
    int32_t viewport[4];
    D3DRender::GetViewport(viewport);
    s_clipStack[0] = {int16_t(viewport[0]), int16_t(viewport[1]), int16_t(viewport[2]), int16_t(viewport[3]),
                      0};
    s_clipOpacity[s_clipTop] = 1.0f;

    // The 3D drawing left its last program bound; forgetting it makes the GUI's first bind apply its own.
    VertexProgramManager::Get().ClearCurrent();
    D3DRender::BindVertexProgram(0);
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
        device->SetVertexShader(nullptr);
}

void BeginLite2D()
{
    SetRenderState(D3DRS_LIGHTING, FALSE);
    SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PushMatrix();
    D3DRender::LoadIdentity();
    D3DRender::SetOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);

    D3DRender::SetMatrixMode(D3DRender::kMatrixView);
    D3DRender::LoadIdentity();
    D3DRender::ApplyMatrixMode(D3DRender::kMatrixView);
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::LoadIdentity();
    D3DRender::ApplyMatrixMode(D3DRender::kMatrixWorld);

    SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    D3DRender::SetBlendFunc(D3DRender::kBlendSrcAlpha, D3DRender::kBlendInvSrcAlpha);
}

void EndLite2D()
{
    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    SetRenderState(D3DRS_LIGHTING, TRUE);
    SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

int GetGuiClipTop()
{
    return s_clipTop;
}

const GuiClipEntry* GetGuiClipEntry(int index)
{
    return index >= 0 && index < kGuiClipStackSize ? &s_clipStack[index] : nullptr;
}

float GetGuiOpacity()
{
    float opacity = 1.0f;
    for (int i = 0; i <= s_clipTop; ++i)
        opacity *= s_clipOpacity[i];
    return opacity;
}
