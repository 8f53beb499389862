// The scene's lens flares: each frame light that carries flare elements and lies within its
// flare radius and in front of the camera draws its elements as additive quads on a plane two units in
// front of the camera, along the line from the light's image through the middle of the view. A light that
// asks for the hit check fades its flares out over a third of a second while something of the rooms (faces
// whose surface material blocks flares) or a visible gob stands between it and the camera, and back in when
// it is clear.
#include "models/modelrecords.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/d3drender_textures.h"
#include "render/dx9state.h"
#include "render/texture.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"
#include "scene/scenequery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lensflares
{
constexpr int kFlarePath = 33;
constexpr uint32_t kFlareLockDiscard = 8192;
// The surface-material column of the faces that block lens flares ("FlareBlock").
constexpr int32_t kFlareBlockColumn = 3;

// A vertex of the flare quad: position, colour, one texture set (24 bytes).
struct FlareVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "the quad draw reads 24-byte vertices");

int32_t g_hFlareQuad = -1;
uint32_t g_nFlareQuadGeneration = 0;

// The pooled four-vertex buffer of the flare quads, made on first use (and again in a new renderer life).
int32_t FlareQuadBuffer()
{
    if (g_hFlareQuad != -1 && g_nFlareQuadGeneration == D3DRender::GetBufferPoolGeneration())
        return g_hFlareQuad;
    g_nFlareQuadGeneration = D3DRender::GetBufferPoolGeneration();
    g_hFlareQuad = -1;
    D3DRender::AllocBuffer(false, 4 * sizeof(FlareVertex), kBufferUsageDynamic,
                           D3DRender::kVertexPosition | D3DRender::kVertexDiffuse | D3DRender::kVertexTex1,
                           &g_hFlareQuad);
    return g_hFlareQuad;
}

uint32_t FlareChannel(float value)
{
    return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// Whether the segment from the camera to the light is blocked: faces of the rooms whose material blocks
// flares, or the collision volumes of gobs drawn this frame.
bool FlareBlocked(Scene& scene, const Vector& from, const Vector& to)
{
    SceneQuery query(0, 0);
    query.AddMaterialFilter(kFlareBlockColumn, true);
    query.skipMarkedModels = 0;
    query.meshParts = 0;
    query.visibleGobsOnly = 1;
    query.volumes = 1;
    query.modeValue = 1;
    Vector hit;
    return scene.RayQuery(from, to, &hit, &query) != kSceneHitNone;
}
} // namespace lensflares

void Scene::RenderLensFlares()
{
    using namespace lensflares;
    ICamera* camera = GetCurrentCamera();
    if (!camera)
        return;
    int32_t quad = -1;
    // The list may change under the occlusion queries; the pass walks a copy.
    m_aFlareLights.count = 0;
    for (SceneLight* light : m_pLightManager->GetFlareLights())
        m_aFlareLights.Append(light);

    const Vector eye = camera->GetPosition();
    const Vector forward = camera->GetForward();
    Quaternion toCamera;
    Quaternion::Inverse(toCamera, camera->GetOrientation());
    const float frameTime = m_fLastFrameTime;
    const bool smoothing = GetSceneRenderFlag();
    bool begun = false;
    bool fogWasOn = false;
    for (SceneLight* light : m_aFlareLights)
    {
        const LightNode* data = light->lightData;
        if (!data || data->m_afFlareSizes.empty())
            continue;
        const Vector v = light->position - eye;
        const float d = Vector::Length(v);
        const float flareRadius = data->m_fFlareRadius;
        if (d > flareRadius || d <= 0.0f || Vector::Dot(forward, v * (1.0f / d)) < 0.7f)
            continue;
        if (data->m_nFlareHitCheck == 1)
        {
            if (FlareBlocked(*this, eye, light->position))
            {
                light->flareFade = smoothing ? std::max(light->flareFade - 3.0f * frameTime, 0.0f) : 0.0f;
                if (light->flareFade == 0.0f)
                    continue;
            }
            else
            {
                light->flareFade = smoothing ? std::min(light->flareFade + 3.0f * frameTime, 1.0f) : 1.0f;
            }
        }

        if (!begun)
        {
            begun = true;
            ::SetRenderState(D3DRS_LIGHTING, FALSE);
            ::SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
            D3DRender::SetBlendFunc(2, 2);
            fogWasOn = IsFogEnabled();
            ::SetRenderState(D3DRS_FOGENABLE, FALSE);
            for (int mode : {D3DRender::kMatrixView, D3DRender::kMatrixWorld})
            {
                D3DRender::SetMatrixMode(mode);
                D3DRender::PushMatrix();
                D3DRender::LoadIdentity();
            }
            D3DRender::TranslateLocal(0.0f, 0.0f, -2.0f);
            D3DRender::SetupDrawState(kFlarePath, true, nullptr, nullptr, nullptr, nullptr);
            VertexProgramManager::SetConstantColour(1.0f, 1.0f, 1.0f, 1.0f);
            quad = FlareQuadBuffer();
        }

        // The light's direction in the camera's frame (looking down -z) and where it crosses the plane two
        // units ahead.
        Vector direction;
        Quaternion::Rotate(direction, toCamera, v * (1.0f / d));
        const float ahead = std::max(0.0f, -direction.z);
        const float falloff = ahead * ahead;
        const float scaleToPlane = direction.z != 0.0f ? -2.0f / direction.z : 0.0f;
        const float px = direction.x * scaleToPlane;
        const float py = direction.y * scaleToPlane;
        const float nearness = (flareRadius - d) / flareRadius;
        const size_t count = data->m_afFlareSizes.size();
        for (size_t i = 0; i < count; ++i)
        {
            Texture* texture = i < data->m_apFlareTextures.size() ? data->m_apFlareTextures[i] : nullptr;
            if (texture)
                static_cast<ITexture*>(texture)->Bind();
            else
                D3DRender::BindTexture(0);
            const float position = i < data->m_afFlarePositions.size() ? data->m_afFlarePositions[i] : 0.0f;
            const Vector shift = i < data->m_avFlareColorShifts.size() ? data->m_avFlareColorShifts[i] : Vector{};
            const float s = data->m_afFlareSizes[i] / flareRadius * (flareRadius - d) * 0.1f;
            const Vector colour = (light->colour + shift) * (light->flareFade * falloff * nearness);
            const uint32_t packed = 0xFF000000u | (FlareChannel(colour.x) << 16) | (FlareChannel(colour.y) << 8) |
                                    FlareChannel(colour.z);
            const FlareVertex corners[4] = {{-s, -s, 0.0f, packed, 0.0f, 0.0f},
                                            {s, -s, 0.0f, packed, 1.0f, 0.0f},
                                            {s, s, 0.0f, packed, 1.0f, 1.0f},
                                            {-s, s, 0.0f, packed, 0.0f, 1.0f}};
            if (void* target = quad != -1 ? D3DRender::LockBuffer(quad, 0, 0, kFlareLockDiscard) : nullptr)
            {
                std::memcpy(target, corners, sizeof(corners));
                D3DRender::UnlockBuffer(quad);
                D3DRender::PushMatrix();
                D3DRender::TranslateLocal(-position * px, -position * py, 0.0f);
                RenderObjectsVTCQuad(quad, 4);
                D3DRender::PopMatrix();
            }
        }
    }
    if (!begun)
        return;
    D3DRender::SetBlendFunc(0, 1);
    ::SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
    if (fogWasOn)
        ::SetRenderState(D3DRS_FOGENABLE, TRUE);
    for (int mode : {D3DRender::kMatrixWorld, D3DRender::kMatrixView})
    {
        D3DRender::SetMatrixMode(mode);
        D3DRender::PopMatrix();
    }
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::SetupDrawState(kFlarePath, false, nullptr, nullptr, nullptr, nullptr);
}
