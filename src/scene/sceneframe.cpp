// The scene's frame: the three stages a camera runs, the state each pass leaves, and the passes in their
// order (room meshes and grass with the first stage's lights; then the buckets, shadows, cloth, ocean,
// emitters, effects and flares).
#include "base/d3dlog.h"
#include "models/gob.h"
#include "models/partclasses.h"
#include "models/particles.h"
#include "render/d3drender.h"
#include "render/weapontrail.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/itexture.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"
#include "render/proceduraltexture.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/lightmanager.h"
#include "scene/performancesettings.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenegob.h"
#include "scene/scenepasses.h"
#include "scene/verdaninterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Makes `scene` current for one stage.
class StageSceneGuard
{
public:
    explicit StageSceneGuard(Scene* scene) { SetCurrentScene(scene); }
    ~StageSceneGuard() { SetCurrentScene(nullptr); }
};

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void SetZWrites(bool on)
{
    ::SetRenderState(D3DRS_ZWRITEENABLE, on ? TRUE : FALSE);
}

// Opaque items nearest first; translucent ones after them, farthest first.
bool DrawsBefore(const ISceneGob* a, const ISceneGob* b)
{
    const bool aTranslucent = IsTranslucent(*a);
    const bool bTranslucent = IsTranslucent(*b);
    if (aTranslucent != bTranslucent)
        return bTranslucent;
    if (aTranslucent)
        return a->GetSortDepth() > b->GetSortDepth();
    // Opaque items: the gobs of one model together (their render sort key), nearest first within it.
    const uint32_t aKey = a->GetRenderSortKey();
    const uint32_t bKey = b->GetRenderSortKey();
    if (aKey != bKey)
        return aKey < bKey;
    return a->GetSortDepth() < b->GetSortDepth();
}
} // namespace

void Scene::RenderStage(int stage)
{
    StageSceneGuard current(this);
    if (m_nFrameCounter == 0)
        PrewarmEmitters();
    switch (stage)
    {
    case 0:
        BeginUpdate();
        break;
    case 1:
        ProcessPendingTextures();
        BeginFrame();
        CullAndCollect(0);
        RenderLightsAndOceanFirstPass();
        break;
    case 2:
        ProcessPendingTextures();
        CullAndCollect(1);
        RenderWorld();
        m_bRendered = true;
        EndFrame();
        break;
    default:
        break;
    }
}

void Scene::BeginUpdate()
{
    ++m_nFrameCounter;
    // The wind runs on the environment clock, which the pause stops.
    m_pWindField->Update(m_fLastFrameTime * m_fSecondaryTimeScale);
    g_bFrameCopyRequested = 0;
}

void Scene::BeginFrame()
{
    m_pFocusGob->SetPosition(m_vFocusPosition.x, m_vFocusPosition.y, m_vFocusPosition.z);
    TextureFrameUpdate();
    // Animated textures run at the scene's secondary time scale while it draws (the registry's refresh
    // above takes the current scene's, which need not be this one).
    GetProceduralClock().timeScale = m_fSecondaryTimeScale;
    D3DRender::SetMipLodBias(0, FloatBits(m_fMipMapBias));

    ::SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    ::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    D3DRender::EnableFeature(D3DRender::kFeature1);
    D3DRender::EnableFeature(D3DRender::kFeatureTexture);
    D3DRender::EnableFeature(D3DRender::kFeature3);
    D3DRender::DisableFeature(D3DRender::kFeatureColourVertex);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    SetAlphaTest(4, g_fGlobalAlphaReference);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
    SetCullMode(1);

    // The vertex programs read the camera's axes and position from 92 down to 90, and 89 as the origin.
    if (ICamera* camera = GetCurrentCamera())
    {
        const Quaternion& orientation = camera->GetOrientation();
        const Vector& eye = camera->GetPosition();
        Vector axis[3];
        Quaternion::GetXAxis(orientation, axis[0]);
        Quaternion::GetYAxis(orientation, axis[1]);
        Quaternion::GetZAxis(orientation, axis[2]);
        const float position[3] = {eye.x, eye.y, eye.z};
        for (int column = 0; column < 3; ++column)
            SetShaderConstant4f(uint32_t(92 - column), axis[column].x, axis[column].y, axis[column].z,
                                position[column]);
    }
    SetShaderConstant4f(89, 0.0f, 0.0f, 0.0f, 1.0f);

    // The vertex programs start the frame afresh: the first bind of each applies its program again, whatever
    // drew in between (the GUI, a movie) left bound.
    VertexProgramManager::Get().ForgetCurrentProgram();
    ApplyFog();
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    D3DRender::SetBlendFunc(0, 1);
    ::SetRenderState(D3DRS_STENCILENABLE, FALSE);
    D3DRender::SetCurrentColour(0.0f, 0.0f, 0.0f, 1.0f);
    SetZWrites(true);
}

void Scene::ApplyFog()
{
    if (!m_bFogEnabled)
    {
        ::SetRenderState(D3DRS_FOGENABLE, FALSE);
        return;
    }
    ::SetRenderState(D3DRS_FOGENABLE, TRUE);
    static const DWORD kModes[] = {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
    ::SetRenderState(D3DRS_FOGTABLEMODE, kModes[m_nFogMode == 0 ? 0 : m_nFogMode == 1 ? 1 : 2]);
    const float colour[3] = {m_vFogColour.x, m_vFogColour.y, m_vFogColour.z};
    D3DRender::SetColourStateByCode(D3DRender::kCodeFogColor, colour);
    D3DRender::SetRenderStateByCode(D3DRender::kCodeFogStart, FloatBits(m_fFogStart));
    D3DRender::SetRenderStateByCode(D3DRender::kCodeFogEnd, FloatBits(m_fFogEnd));
    D3DRender::SetRenderStateByCode(D3DRender::kCodeFogDensity, FloatBits(m_fFogDensity));
}

void Scene::RenderLightsAndOceanFirstPass()
{
    D3DRender::SetVertexBufferBatchMode(true);
    UpdateLights();
    if (g_EnginePerformance.twoPassOcean)
    {
        SetZWrites(false);
        RenderOcean();
        SetZWrites(true);
    }
    D3DRender::SetVertexBufferBatchMode(false);
    const float shaderVector[4] = {m_vShaderVector.x, m_vShaderVector.y, m_vShaderVector.z, 1.0f};
    D3DRender::SetCurrentColourV(shaderVector);
}

void Scene::UpdateLights()
{
    ICamera* camera = GetCurrentCamera();
    const float range = camera ? camera->GetFarDistance() : 100.0f;
    LightManager& lights = *m_pLightManager;
    lights.GatherCandidates(m_vFocusPosition, range);
    lights.ClassifyCandidates(m_vFocusPosition);
    // The room set is kept across frames, so that fading lights fade in once rather than every frame.
    lights.SelectLights(m_fLastFrameTime, kMaxObjectLights, kLightAffectsRooms, m_roomLightSet);
    lights.SelectLights(m_fLastFrameTime, kMaxObjectLights, 0, m_sceneLightSet);
    lights.LoadSelection(m_roomLightSet);
    lights.UploadLightConstants(kMaxObjectLights, false);
    RenderSortedMeshes();
    RenderGrass(g_aVisibleGrass, this);
}

void Scene::RenderSortedMeshes()
{
    // Background first; then one texture after another, meshes without a texture last.
    auto draw = [](ISceneMesh* mesh)
    {
        mesh->Draw();
        ++g_FrameDrawCounters.roomMeshes;
    };
    for (ISceneMesh* mesh : g_aBackgroundMeshes)
        draw(mesh);
    for (int texture = 1; texture < kTextureBucketCount; ++texture)
        for (ISceneMesh* mesh : g_aTextureBuckets[texture])
            draw(mesh);
    for (ISceneMesh* mesh : g_aTextureBuckets[0])
        draw(mesh);
}

void Scene::RenderWorld()
{
    D3DRender::SetVertexBufferBatchMode(true);
    // Weapon trails write no depth: they wait until every gob bucket is drawn.
    BeginWeaponTrailPass();
    PrepareBuckets();
    RenderBucket(0);
    D3DRender::SetVertexBufferBatchMode(false);
    if (g_bEnableShadows)
        RenderShadows();
    D3DRender::SetVertexBufferBatchMode(true);
    RenderBucket(1);
    RenderBucket(2);
    m_aFrameCloth.count = 0;
    for (Part* part : g_aVisibleCloth)
        if (ClothPart* cloth = part->AsClothPart())
            m_aFrameCloth.Append(cloth);
    RenderCloth(m_aFrameCloth, this, m_fLastFrameTime);
    if (!g_EnginePerformance.twoPassOcean)
        RenderOcean();
    RenderBucket(3);
    D3DRender::SetVertexBufferBatchMode(false);

    D3DRender::SetFrameBufferFxTextures(m_pFilmNoiseTexture, m_pDistortionTexture, m_pAccumMaskTexture);
    RenderEmitters();
    D3DRender::ApplyFrameBufferFx(0x100);
    D3DRender::SetVertexBufferBatchMode(true);
    RenderBucket(4);
    D3DRender::SetVertexBufferBatchMode(false);
    DrawWeaponTrailPass();
    if (g_EnginePerformance.twoPassOcean)
        RenderOcean();

    RenderAdditiveGobs();
    D3DRender::ApplyFrameBufferFx(0x12);
    ::SetRenderState(D3DRS_FOGENABLE, FALSE);
    RenderLensFlares();
    uint32_t bits = IsScreenNoise() ? 0x8Du : 0x8Cu;
    if (g_bFrameCopyRequested)
    {
        bits |= 0x20u;
        g_bFrameCopyRequested = 0;
    }
    D3DRender::ApplyFrameBufferFx(bits);
}

void Scene::PrepareBuckets()
{
    ResetFrameDrawCounters();
    ResetParticleFrameStats();
    for (EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
        for (ISceneGob* item : bucket)
            item->PrepareRender(m_fLastFrameTime);
    for (Part* part : g_aVisibleEmitters)
        if (EmitterPart* emitter = part->AsEmitterPart())
            emitter->Update(this, m_fLastFrameTime);
    for (int index = 0; index < kRenderBucketCount; ++index)
    {
        EngineArray<ISceneGob*>& bucket = g_aRenderBuckets[index];
        std::sort(bucket.begin(), bucket.end(), DrawsBefore);
        ResetBucketOrder(&bucket, m_aBucketOrder[index]);
    }
}

void SceneRenderContext::ChooseLights()
{
    if (!chooseLights || chosen || !lights)
        return;
    chosen = true;
    // The lights are gathered over the scene's own reach around the item; the item's radius travels with
    // the context for the passes that measure by it.
    lights->PrepareObject(lightPosition, 100.0f, frameTime, kMaxObjectLights, lightMask, lightSet);
}

void Scene::ResetBucketOrder(const EnginePtrArray<ISceneGob>* bucket, EngineArray<int32_t>& order)
{
    if (!bucket || !order.Resize(bucket->count))
        return;
    std::fill(order.begin(), order.end(), -1);
}

void Scene::RenderBucket(int index)
{
    EngineArray<ISceneGob*>& bucket = g_aRenderBuckets[index];
    if (g_bRenderVerbose)
        D3DLogPrintf("Bucket[%i] has %i elements.\n", index, int(bucket.count));
    LightManager& lights = *m_pLightManager;
    for (int32_t i = 0; i < bucket.count; ++i)
    {
        // Each item is lit by its own lights; gobs that stand in for rooms take the rooms' lights.
        ISceneGob* item = bucket[i];
        SceneRenderContext context;
        context.lights = &lights;
        context.frameTime = m_fLastFrameTime;
        item->PrepareRenderContext(context, index);
        context.ChooseLights();
        lights.UploadLightConstants(kMaxObjectLights, false);
        item->Draw();
        ++g_FrameDrawCounters.bucketItems;
    }
}

void Scene::RenderEmitters()
{
    SetStencilWriteMask(255);
    int stencilBits = 0;
    D3DRender::GetStencilBits(&stencilBits);
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice(); device && stencilBits > 0)
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    if (!g_bEnableEmitters)
        return;
    m_aFrameEmitters.count = 0;
    for (Part* part : g_aVisibleEmitters)
        if (EmitterPart* emitter = part->AsEmitterPart())
            m_aFrameEmitters.Append(emitter);
    if (ICamera* camera = GetCurrentCamera())
        SortEmitters(m_aFrameEmitters, camera->GetPosition(), camera->GetForward(), camera->GetOrientation());
    BeginParticleRender();
    for (EmitterPart* emitter : m_aFrameEmitters)
        emitter->Render(false);
    EndParticleRender();
}

void Scene::RenderAdditiveGobs()
{
    D3DRender::EnableFeature(D3DRender::kFeatureColourVertex);
    SetZWrites(false);
    D3DRender::SetBlendFunc(0, 1);
    DrawAdditiveGobs();
    SetZWrites(true);
    D3DRender::DisableFeature(D3DRender::kFeatureColourVertex);
}

void Scene::DrawAdditiveGobs()
{
    LightManager& lights = *m_pLightManager;
    for (ISceneGob* gob : m_aAdditiveGobs)
    {
        Vector boundsMin, boundsMax;
        gob->GetWorldBounds(boundsMin, boundsMax);
        const float radius = Vector::Length(boundsMax - boundsMin) * 0.5f;
        lights.PrepareObject(gob->GetPosition(), radius, m_fLastFrameTime, kMaxObjectLights, 0, nullptr);
        // Additive gobs keep their own light choice; the hand-over still fills their shader lights.
        SceneRenderContext context;
        context.lights = &lights;
        context.frameTime = m_fLastFrameTime;
        context.chooseLights = false;
        gob->PrepareRenderContext(context, kRenderBucketCount);
        gob->Draw();
    }
}

void Scene::EndFrame()
{
    ::SetRenderState(D3DRS_STENCILENABLE, FALSE);
    ::SetRenderState(D3DRS_LIGHTING, FALSE);
    ::SetRenderState(D3DRS_FOGENABLE, FALSE);
    ::SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    D3DRender::DisableFeature(D3DRender::kFeature1);
    D3DRender::DisableFeature(D3DRender::kFeatureTexture);
    D3DRender::DisableFeature(D3DRender::kFeature3);
    D3DRender::DisableFeature(D3DRender::kFeatureColourVertex);
    UnbindAllTextures();
    D3DRender::SetCurrentStage(0);
    D3DRender::SetMipLodBias(0, 0);
    g_aVisibleEmitters.count = 0;
    // Chunks released during the frame are deleted only now, when nothing drawn this frame still holds them.
    FlushReleasedParticles();
    GetProceduralClock().timeScale = 1.0f;
}

void Scene::FinishBuckets()
{
    for (EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
        for (ISceneGob* item : bucket)
            item->FinishRender();
}

void Scene::RenderTriggerMeshes()
{
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    D3DRender::DisableFeature(D3DRender::kFeatureTexture);
    ::SetRenderState(D3DRS_LIGHTING, FALSE);
    for (ISceneTriggerMesh* mesh : g_aVisibleTriggerMeshes)
        if (!mesh->IsExtruded())
            mesh->Draw();
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    D3DRender::EnableFeature(D3DRender::kFeatureTexture);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
}

namespace
{
// One vertex of the renderer's quad lists: position, colour, one texture set.
struct HighlightVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(HighlightVertex) == 24, "the quad list reads 24-byte vertices");

uint32_t PackHighlightColour(const Vector& colour, float alpha)
{
    auto channel = [](float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    return (channel(alpha) << 24) | (channel(colour.x) << 16) | (channel(colour.y) << 8) | channel(colour.z);
}

// The near face of the camera's frustum relative to its position, counter-clockwise on screen so that the
// clockwise cull keeps it. It lies a hair beyond the near plane, where rounding cannot clip it.
void NearFaceCorners(const ICamera& camera, Vector corners[4])
{
    int32_t viewport[4] = {0, 0, 0, 0};
    D3DRender::GetViewport(viewport);
    const float aspect = viewport[3] > 0 ? float(viewport[2]) / float(viewport[3]) : 1.0f;
    const float depth = camera.GetNearDistance() * 1.001f;
    const float halfHeight = std::tan(camera.GetFieldOfView() * 0.5f * 0.017453292f) * depth;
    const float halfWidth = halfHeight * aspect;
    const Vector local[4] = {{-halfWidth, halfHeight, -depth},
                             {-halfWidth, -halfHeight, -depth},
                             {halfWidth, -halfHeight, -depth},
                             {halfWidth, halfHeight, -depth}};
    for (int i = 0; i < 4; ++i)
        Quaternion::Rotate(corners[i], camera.GetOrientation(), local[i]);
}
} // namespace

void Scene::RenderTriggerHighlights(int layer)
{
    int stencilBits = 0;
    D3DRender::GetStencilBits(&stencilBits);
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (stencilBits <= 0 || device == nullptr)
        return;
    m_fHighlightPhase += m_fLastFrameTime * 6.2831855f;
    UnbindAllTextures();
    ::SetRenderState(D3DRS_LIGHTING, FALSE);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    ICamera* camera = GetCurrentCamera();
    for (ISceneTriggerMesh* mesh : g_aVisibleTriggerMeshes)
    {
        if (!mesh->IsExtruded() || mesh->GetHighlightLayer() != layer)
            continue;
        // Count the walls in front of what is drawn: front faces up, back faces down where hidden.
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, g_nStencilMaskValue);
        ::SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        SetStencilWriteMask(255);
        ::SetRenderState(D3DRS_STENCILENABLE, TRUE);
        SetZWrites(false);
        ::SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        SetStencilFunc(7, 15, 15);
        SetStencilOps(0, 3, 0);
        SetCullMode(0);
        mesh->DrawWalls();
        SetStencilOps(0, 4, 0);
        SetCullMode(1);
        mesh->DrawWalls();
        SetCullMode(1);
        ::SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);

        if (camera != nullptr)
        {
            float alpha = mesh->GetHighlightAlpha();
            if (mesh->IsPulsing())
                alpha = (std::sin(mesh->GetPulseRate() * m_fHighlightPhase) + 1.0f) * alpha * 0.5f;
            const uint32_t colour = PackHighlightColour(mesh->GetHighlightColour(), alpha);
            Vector corners[4];
            NearFaceCorners(*camera, corners);
            HighlightVertex quad[4];
            for (int i = 0; i < 4; ++i)
                quad[i] = {corners[i].x, corners[i].y, corners[i].z, colour, 0.0f, 0.0f};
            ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            D3DRender::SetBlendFunc(0, 1);
            SetStencilFunc(3, 1u << (stencilBits - 1), 0xFFFFFFFFu);
            SetStencilOps(0, 0, 0);
            D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
            D3DRender::PushMatrix();
            D3DRender::LoadIdentity();
            const Vector& eye = camera->GetPosition();
            D3DRender::TranslateLocal(eye.x, eye.y, eye.z);
            D3DRender::DrawQuadList(quad, 4);
            D3DRender::PopMatrix();
        }
        ::SetRenderState(D3DRS_STENCILENABLE, FALSE);
        SetZWrites(true);
    }
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
}
