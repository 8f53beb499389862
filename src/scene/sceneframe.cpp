// The scene's frame: the three stages a camera runs, the state each pass leaves, and the passes in their
// order (room meshes and grass with the first stage's lights; then the buckets, shadows, cloth, ocean,
// emitters, effects and flares).
#include "base/d3dlog.h"
#include "models/gob.h"
#include "models/partclasses.h"
#include "render/d3drender.h"
#include "render/d3drender_drawstate.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/itexture.h"
#include "render/textureregistry.h"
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
    return aTranslucent ? a->GetSortDepth() > b->GetSortDepth() : a->GetSortDepth() < b->GetSortDepth();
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

    ApplyFog();
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    D3DRender::SetBlendFunc(0, 1);
    ::SetRenderState(D3DRS_STENCILENABLE, FALSE);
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
    UpdateLights();
    if (g_EnginePerformance.twoPassOcean)
    {
        SetZWrites(false);
        RenderOcean();
        SetZWrites(true);
    }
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
    for (ISceneMesh* mesh : g_aBackgroundMeshes)
        mesh->Draw();
    for (int texture = 1; texture < kTextureBucketCount; ++texture)
        for (ISceneMesh* mesh : g_aTextureBuckets[texture])
            mesh->Draw();
    for (ISceneMesh* mesh : g_aTextureBuckets[0])
        mesh->Draw();
}

void Scene::RenderWorld()
{
    PrepareBuckets();
    RenderBucket(0);
    if (g_bEnableShadows)
        RenderShadows();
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

    D3DRender::SetFrameBufferFxTextures(m_pFilmNoiseTexture, m_pDistortionTexture, m_pAccumMaskTexture);
    RenderEmitters();
    D3DRender::ApplyFrameBufferFx(0x100);
    RenderBucket(4);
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
        EngineArray<int32_t>& order = m_aBucketOrder[index];
        order.count = 0;
        for (int32_t i = 0; i < bucket.count; ++i)
            order.Append(-1);
    }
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
        const bool roomLit = item->GetModelFlags() & kModelFlagPivotRoomTest2;
        lights.PrepareObject(item->GetPosition(), 100.0f, m_fLastFrameTime, kMaxObjectLights,
                             roomLit ? kLightAffectsRooms : kLightAffectsGobs, item->GetLightSet());
        lights.UploadLightConstants(kMaxObjectLights, false);
        item->Draw();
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
    ::SetRenderState(D3DRS_LIGHTING, FALSE);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    D3DRender::SetupDrawState(33, true, nullptr, nullptr, nullptr, nullptr);
    for (EmitterPart* emitter : m_aFrameEmitters)
        emitter->Render(false);
    D3DRender::SetupDrawState(33, false, nullptr, nullptr, nullptr, nullptr);
    SetZWrites(true);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DRender::SetBlendFunc(0, 1);
}

void Scene::RenderAdditiveGobs()
{
    // The list of additive gobs is never filled, so only the state around it remains.
    D3DRender::EnableFeature(D3DRender::kFeatureColourVertex);
    SetZWrites(false);
    D3DRender::SetBlendFunc(0, 1);
    SetZWrites(true);
    D3DRender::DisableFeature(D3DRender::kFeatureColourVertex);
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
