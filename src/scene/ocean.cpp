// The ocean pass of the scene and the grid it draws (ocean.h). The projection onto the water plane, the
// waves, the texture scrolling and the fresnel term are the ocean vertex program's work; this file only
// builds the grid once and hands the program its constants each pass.
#include "scene/ocean.h"

#include "base/vectormath.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/dx9state.h"
#include "render/material.h"
#include "render/oceanshaders.h"
#include "render/rendersystem.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"
#include "scene/verdaninterface.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kOceanPi = 3.1415927f;
constexpr float kOceanHalfPi = 1.5707964f;
// The grid's points lie this much lower than their directions, so that the horizon row still looks at the
// water a little.
constexpr float kOceanHorizonDrop = 0.001f;

float g_fOceanClock = 0.0f;

uint32_t OceanFloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

float GetOceanClock()
{
    return g_fOceanClock;
}

void SetOceanClock(float seconds)
{
    g_fOceanClock = seconds;
}

void BuildOceanStrip(int32_t segments, int32_t rings, float aspect, float* out)
{
    if (segments < 1 || rings < 1 || out == nullptr)
        return;
    auto emit = [&out, segments, rings, aspect](int32_t row, int32_t column)
    {
        const float angle = float(column) / float(segments) * kOceanHalfPi;
        *out++ = (float(row) / float(rings) - 0.5f) * aspect;
        *out++ = std::cos(angle);
        *out++ = std::sin(angle) - kOceanHorizonDrop;
    };
    // Column pairs from straight up (S, S - 1) towards straight ahead; the rows run back and forth so that
    // one strip covers the grid, each pair closed by repeating its last point.
    for (int32_t column = segments, pass = 0; column >= 1; --column, ++pass)
    {
        const bool forward = (pass & 1) == 0;
        for (int32_t k = 0; k <= rings; ++k)
        {
            const int32_t row = forward ? k : rings - k;
            emit(row, column);
            emit(row, column - 1);
        }
        emit(forward ? rings : 0, column - 1);
    }
}

OceanStripRange OceanVisibleStrip(int32_t segments, int32_t verticesPerPair, float b, float c)
{
    const float columnsPerRadian = float(segments) * 2.0f / kOceanPi;
    const float low = b - c;
    const float high = b + c;
    const int32_t first = low < -kOceanHalfPi ? 0 : segments - int32_t(-low * columnsPerRadian + 0.5f);
    const int32_t last = high > 0.0f ? segments : segments - int32_t(-high * columnsPerRadian + 0.5f);
    OceanStripRange range;
    range.start = first * verticesPerPair;
    range.count = (last - first) * verticesPerPair;
    if (range.start & 1)
    {
        --range.start;
        ++range.count;
    }
    return range;
}

void Scene::BuildOceanGrid()
{
    const int32_t segments = m_ocean.gridSegments;
    const int32_t rings = m_ocean.gridRings;
    D3DRender::FreeBuffer(m_ocean.gridVertexBuffer);
    m_ocean.gridVertexBuffer = -1;
    m_ocean.gridVertexCount = 0;
    if (segments >= 1 && rings >= 1)
    {
        const int32_t count = OceanStripVertexCount(segments, rings);
        const float aspect = ScreenHeight > 0 ? float(ScreenWidth) / float(ScreenHeight) : 4.0f / 3.0f;
        const int32_t handle =
            D3DRender::AllocBuffer(false, uint32_t(count) * 12u, 0, D3DRender::kVertexPosition, nullptr);
        if (void* target = handle != -1 ? D3DRender::LockBuffer(handle, 0, 0, 0) : nullptr)
        {
            BuildOceanStrip(segments, rings, aspect, static_cast<float*>(target));
            D3DRender::UnlockBuffer(handle);
            m_ocean.gridVertexBuffer = handle;
            m_ocean.gridVertexCount = count;
        }
        else
        {
            // Without a buffer the ocean is not drawn; a later frame tries again.
            D3DRender::FreeBuffer(handle);
        }
    }
    if (m_pOceanMaterial == nullptr)
    {
        auto* material = new Material;
        material->SetTexture(0, kOceanBaseTexture);
        material->SetBumpTexture(kOceanBumpTexture);
        material->SetEnvTexture(kOceanEnvTexture);
        m_pOceanMaterial = material;
        ProcessPendingTextures();
    }
    if (m_ocean.gridVertexBuffer != -1)
        m_ocean.gridRebuild = false;
}

void Scene::FreeOceanGrid()
{
    D3DRender::FreeBuffer(m_ocean.gridVertexBuffer);
    m_ocean.gridVertexBuffer = -1;
    m_ocean.gridVertexCount = 0;
}

void Scene::RenderOcean()
{
    ICamera* camera = GetCurrentCamera();
    if (!m_ocean.enabled || camera == nullptr)
        return;
    const Vector eye = camera->GetPosition();
    const Vector forward = camera->GetForward();
    // The elevation of the view's centre, towards the water: down from above it, up from below.
    const float pitch = Quaternion::GetPitch(camera->GetOrientation());
    float b = (forward.z >= 0.0f ? 90.0f - pitch : pitch - 90.0f) * (kOceanPi / 180.0f);
    const bool below = eye.z < m_ocean.height;
    if (below)
        b = -b;
    const float fieldOfView = camera->GetFieldOfView();
    const float c = fieldOfView * (kOceanPi / 360.0f);
    if (b + c < -kOceanHalfPi || b - c > 0.0f)
        return;
    if (m_ocean.gridRebuild)
        BuildOceanGrid();

    const bool twoPass = g_EnginePerformance.twoPassOcean != 0;
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    SetFillModeCode(2);
    ::SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DRender::SetBlendFunc(1, 0);
    if (device != nullptr)
        device->SetTexture(DWORD(D3DRender::GetCurrentStage()), nullptr);
    D3DRender::SetBoundTextureCache(D3DRender::GetCurrentStage(), 0);
    D3DRender::SetVertexProgramPath(true);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // The strip's front faces turn away from a camera under the water.
    const float side = below ? -1.0f : 1.0f;
    SetCullMode(below ? 1 : 0);

    const float yaw = std::atan2(-forward.x, forward.y);
    const float cosYaw = std::cos(yaw);
    const float sinYaw = std::sin(yaw);

    g_fOceanClock += m_fLastFrameTime * m_fSecondaryTimeScale;

    const SceneOceanState& o = m_ocean;
    SetShaderConstant4f(20, eye.x, eye.y, eye.z, 1.0f);
    SetShaderConstant4f(22, 0.0f, 0.0f, 1.0f, -o.height);
    SetShaderConstant4f(15, 1.0f, 1.0f, 0.0f, o.tiling);
    SetShaderConstant4f(93, 0.0f, 0.0f, 0.0f, 1.0f);
    SetShaderConstant4f(94, 1.0f, 1.0f, 1.0f, 1.0f);
    SetShaderConstant4f(95, 1.0f, 1.0f, 1.0f, 1.0f);
    SetShaderConstant4f(25, 0.0f, 0.5f, 1.0f, 2.0f);
    SetShaderConstant4f(26, 4.0f, 1.5707964f, 3.1415927f, 6.2831855f);
    // The sine series of the program: its second term is not -1/6, and the waves are shaped by it.
    SetShaderConstant4f(27, 1.0f, -0.16161616f, 0.0083333f, -0.00019841f);
    SetShaderConstant4f(28, -0.5f, 0.041666664f, -0.0013888889f, 0.000024801588f);
    // The waves fade out between the clip distances; equal distances (a room that names none gives 0 and 0)
    // would divide by zero and leave the program's every point undefined, so the waves keep full height.
    const float clipSpan = o.clipFar - o.clipNear;
    if (clipSpan != 0.0f)
        SetShaderConstant4f(29, 1.02f, 0.3f, -1.0f / clipSpan, o.clipFar / clipSpan);
    else
        SetShaderConstant4f(29, 1.02f, 0.3f, 0.0f, 1.0f);
    const float(*rows[5])[4] = {&o.waveHeight, &o.waveOffset, &o.waveFreq, &o.waveDirX, &o.waveDirY};
    for (uint32_t i = 0; i < 5; ++i)
        SetShaderConstant4f(30 + i, (*rows[i])[0], (*rows[i])[1], (*rows[i])[2], (*rows[i])[3]);
    SetShaderConstant4f(35, g_fOceanClock, side, o.uvSpeed, o.fresnel);
    // The columns of the yaw rotation whose rows are (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
    SetShaderConstant4f(36, cosYaw, -sinYaw, 0.0f, 1.0f);
    SetShaderConstant4f(37, sinYaw, cosYaw, 0.0f, 1.0f);
    SetShaderConstant4f(38, 0.0f, 0.0f, 1.0f, 1.0f);
    SetShaderConstant4f(39, o.uvScrollX, o.uvScrollY, 1.0f,
                        std::tan(fieldOfView * 0.5f * (kOceanPi / 180.0f)) * 2.0503042f);
    SetShaderConstant4f(40, o.boundsMin.x, o.boundsMin.y, o.boundsMax.x, o.boundsMax.y);

    if (VertexProgram* program =
            VertexProgramManager::Get().Find(twoPass ? kOceanTwoPassVertexProgram : kOceanVertexProgram))
        program->Bind();

    D3DRender::SetMipLodBias(0, 0);
    // The water's pattern: the base texture, or the bump map of a material that has no base (the rooms'
    // ocean materials name only a bump map and an environment).
    ITexture* pattern = nullptr;
    ITexture* environment = nullptr;
    if (const Material* material = m_pOceanMaterial)
    {
        pattern = material->Texture[0] != nullptr ? material->Texture[0] : material->BumpMap;
        environment = material->EnvMap;
    }
    D3DRender::SetupDrawState(19, true, pattern, nullptr, nullptr, environment);
    D3DRender::SetupDrawState(12, true, nullptr, nullptr, nullptr, nullptr);
    // Draw state 12 sets the one-pass shader; the two-pass ocean replaces it with its own.
    D3DRender::SetOceanPixelShader(twoPass);

    const int32_t perPair = 2 * o.gridRings + 3;
    const OceanStripRange range = OceanVisibleStrip(o.gridSegments, perPair, b, c);
    if (range.count > 0 && o.gridVertexBuffer != -1 && range.start + range.count <= o.gridVertexCount)
    {
        D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
        D3DRender::PushMatrix();
        D3DRender::LoadIdentity();
        RenderObjectsV(D3DRender::kPrimTriangleStrip, o.gridVertexBuffer, uint32_t(range.count),
                       uint32_t(range.start));
        D3DRender::PopMatrix();
    }

    D3DRender::SetupDrawState(12, false, nullptr, nullptr, nullptr, nullptr);
    D3DRender::SetupDrawState(19, false, nullptr, nullptr, nullptr, nullptr);
    SetCullMode(1);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DRender::SetVertexProgramPath(false);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    const Scene* current = GetCurrentScene();
    D3DRender::SetMipLodBias(0, OceanFloatBits(current != nullptr ? current->m_fMipMapBias : 0.0f));
}
