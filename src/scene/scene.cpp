#include "scene/scene.h"

#include "base/enginearray.h"
#include "base/settingsserializer.h"
#include "platform/crt/crt.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "render/itexture.h"
#include "render/material.h"
#include "render/textureregistry.h"
#include "scene/lightmanager.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/particles.h"
#include "scene/renderlist.h"
#include "scene/scenequery.h"
#include "scene/scenegob.h"
#include "scene/sceneroom.h"

#include <cstdio>
#include <cstring>
#include <new>

IScene* g_pScene = nullptr;
int g_bDynamicLightListingRequested = 0;
int g_bEnableEmitters = 1;
int g_bEnableShadows = 1;
int g_bEnableCrustEffects = 1;

namespace
{
// Every scene alive, in creation order; its storage is freed when the last scene leaves.
EngineArray<Scene*> g_aScenes;
Scene* g_pCurrentScene = nullptr;
int g_nGlobalRenderMode = 1;
// Numbers the focus gobs' dummy models, one per scene made.
int g_nFocusGobModels = 0;

// Makes `scene` current for the lifetime of the guard.
class CurrentSceneGuard
{
public:
    explicit CurrentSceneGuard(Scene* scene) { g_pCurrentScene = scene; }
    ~CurrentSceneGuard() { g_pCurrentScene = nullptr; }
};

// Walks a gob list from its last element to its first, re-checking the count at each step so that a gob
// may leave the list while it is walked.
template <class Fn> void WalkBackward(EngineArray<ISceneGob*>& list, Fn&& fn)
{
    for (int32_t i = list.count - 1; i >= 0; --i)
    {
        if (i >= list.count)
            continue;
        fn(list[i]);
    }
}
} // namespace

Scene::Scene(const char* name)
    : m_pRenderList(CreateRenderList()), m_pLightManager(std::make_unique<LightManager>()),
      m_pWindField(std::make_unique<WindField>()), m_pFocusGob(std::make_unique<Gob>("c_FocusGob"))
{
    if (name && *name)
    {
        // Names are unique among scenes and gobs (the two share the lookups by name): "scene", "scene1",
        // "scene2", ... The suffix is always kept, so a long name is cut before it rather than losing the
        // number.
        std::snprintf(m_szName, sizeof(m_szName), "%s", name);
        for (int suffix = 1; FindSceneByName(m_szName) || FindGobByName(m_szName); ++suffix)
        {
            char digits[16];
            const int digitCount = std::snprintf(digits, sizeof(digits), "%d", suffix);
            const int stem = std::min<int>(int(std::strlen(name)), int(sizeof(m_szName)) - 1 - digitCount);
            std::snprintf(m_szName, sizeof(m_szName), "%.*s%s", stem, name, digits);
        }
    }
    m_pRenderList->Init(this);
    SetOwner(this);
    m_pNormCubeMap = GetNormalizationCubeMap();
    m_pRimLightTexture = GetTexture("GG_RimLightMap");
    // The focus gob holds the only reference to its dummy model, which goes with it. The model stays out of
    // the model list: nothing may find it by name or free it with the listed models while the scene lives.
    auto* dummy = new Model();
    std::snprintf(dummy->m_szName, sizeof(dummy->m_szName), "c_FocusGobDummyModel%d", g_nFocusGobModels++);
    dummy->m_nRefCount = 1;
    m_pFocusGob->m_pModel = dummy;
    g_aScenes.Append(this);
    SetSceneEx(m_pFocusGob.get(), this, 1, 3);
    m_pFilmNoiseTexture = GetTexture("GG_FilmNoiseTex");
    m_pDistortionTexture = GetTexture("GG_DistortionTex");
    m_pAccumMaskTexture = GetTexture("GG_AccumMask");
    g_bEnableEmitters = SettingsSerializer::ReadInt("Debug", "EnableEmitters", 1) != 0;
    g_bEnableShadows = SettingsSerializer::ReadInt("Debug", "EnableShadows", 1) != 0;
    g_bEnableCrustEffects = SettingsSerializer::ReadInt("Debug", "EnableCrustEffects", 1) != 0;
}

Scene::~Scene()
{
    for (int32_t i = m_aTrackGobs.count - 1; i >= 0; --i)
        delete m_aTrackGobs[i];
    m_aTrackGobs.Clear();
    for (int list = 0; list < 2; ++list)
        while (m_aGobs[list].count > 0)
            RemoveGob(m_aGobs[list][m_aGobs[list].count - 1]);
    // The focus gob goes while the render list it was registered with still exists.
    m_pFocusGob.reset();
    g_aScenes.Remove(this);
    if (g_aScenes.count == 0)
        g_aScenes.Clear();
    if (g_pScene == this)
        g_pScene = nullptr;
    if (g_pCurrentScene == this)
        g_pCurrentScene = nullptr;
    // Kept rooms lose their mark so that they go too. Rooms unload while the render list still exists:
    // the gobs their models made leave its light list as they are deleted.
    for (SceneRoom* room : m_aRooms)
    {
        room->kept = false;
        UnloadRoom(room);
    }
    m_pRenderList.reset();
    m_pLightManager.reset();
    for (int32_t i = m_aRooms.count - 1; i >= 0; --i)
        delete m_aRooms[i];
    m_aRooms.Clear();
    SetOceanMaterial(nullptr);
    FreeOceanGrid();
    for (ITexture** held : {&m_pNormCubeMap, &m_pFilmNoiseTexture, &m_pDistortionTexture, &m_pRimLightTexture,
                            &m_pAccumMaskTexture})
    {
        ReleaseTexture(*held);
        *held = nullptr;
    }
    FreeParticlePools();
}

// ---- Screen noise and effect textures

ITexture* Scene::ReplaceFilmNoiseTexture(const char* name)
{
    ReleaseTexture(m_pFilmNoiseTexture);
    m_pFilmNoiseTexture = name ? GetTexture(name) : nullptr;
    return m_pFilmNoiseTexture;
}

ITexture* SceneScreenNoise::SetNoiseTexture(const char* name)
{
    return m_pOwner ? m_pOwner->ReplaceFilmNoiseTexture(name) : nullptr;
}

ITexture* SceneScreenNoise::GetNoiseTextureInfo() const
{
    return m_pOwner ? m_pOwner->GetFilmNoiseTexture() : nullptr;
}

// ---- Ocean

namespace
{
void ReadRow(const float (&row)[4], float* a, float* b, float* c, float* d)
{
    float* out[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = row[i];
}

void WriteRow(float (&row)[4], float a, float b, float c, float d)
{
    row[0] = a;
    row[1] = b;
    row[2] = c;
    row[3] = d;
}
} // namespace

void Scene::GetOceanWaveHeight(float* a, float* b, float* c, float* d) const { ReadRow(m_ocean.waveHeight, a, b, c, d); }
void Scene::GetOceanWaveOffset(float* a, float* b, float* c, float* d) const { ReadRow(m_ocean.waveOffset, a, b, c, d); }
void Scene::GetOceanWaveFreq(float* a, float* b, float* c, float* d) const { ReadRow(m_ocean.waveFreq, a, b, c, d); }
void Scene::GetOceanWaveDirX(float* a, float* b, float* c, float* d) const { ReadRow(m_ocean.waveDirX, a, b, c, d); }
void Scene::GetOceanWaveDirY(float* a, float* b, float* c, float* d) const { ReadRow(m_ocean.waveDirY, a, b, c, d); }
void Scene::SetOceanWaveHeight(float a, float b, float c, float d) { WriteRow(m_ocean.waveHeight, a, b, c, d); }
void Scene::SetOceanWaveOffset(float a, float b, float c, float d) { WriteRow(m_ocean.waveOffset, a, b, c, d); }
void Scene::SetOceanWaveFreq(float a, float b, float c, float d) { WriteRow(m_ocean.waveFreq, a, b, c, d); }
void Scene::SetOceanWaveDirX(float a, float b, float c, float d) { WriteRow(m_ocean.waveDirX, a, b, c, d); }
void Scene::SetOceanWaveDirY(float a, float b, float c, float d) { WriteRow(m_ocean.waveDirY, a, b, c, d); }

void Scene::GetOceanClip(float* nearDistance, float* farDistance) const
{
    if (nearDistance)
        *nearDistance = m_ocean.clipNear;
    if (farDistance)
        *farDistance = m_ocean.clipFar;
}

void Scene::SetOceanClip(float nearDistance, float farDistance)
{
    m_ocean.clipNear = nearDistance;
    m_ocean.clipFar = farDistance;
}

void Scene::GetOceanBounds(Vector* boundsMin, Vector* boundsMax) const
{
    if (boundsMin)
        *boundsMin = m_ocean.boundsMin;
    if (boundsMax)
        *boundsMax = m_ocean.boundsMax;
}

void Scene::SetOceanBounds(const Vector& boundsMin, const Vector& boundsMax)
{
    m_ocean.boundsMin = boundsMin;
    m_ocean.boundsMax = boundsMax;
}

void Scene::SetOceanMaterial(Material* material)
{
    if (m_pOceanMaterial == material)
        return;
    if (m_pOceanMaterial)
    {
        m_pOceanMaterial->Clear();
        delete m_pOceanMaterial;
    }
    m_pOceanMaterial = material;
}

// ---- Gobs

void Scene::AddGobToList(ISceneGob* gob, int list, uint32_t flags)
{
    if (!gob || list < 0 || list > 1)
        return;
    m_aGobs[list].Append(gob);
    if (gob->IsCamera())
        m_aCameras.Append(gob);
    else if (flags & 1)
        gob->SetTimeScale(m_fTimeScale, true);
}

void Scene::RemoveGob(ISceneGob* gob)
{
    for (EngineArray<ISceneGob*>& list : m_aGobs)
    {
        const int32_t index = list.Find(gob);
        if (index >= 0)
        {
            list.RemoveAt(index);
            break;
        }
    }
    m_aCameras.Remove(gob);
    m_aAdditiveGobs.Remove(gob);
    // A gob that leaves between culling and drawing is not drawn from the buckets.
    for (EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
        bucket.Remove(gob);
}

int Scene::GetGobListCount(int list) const
{
    return list == 0 || list == 1 ? m_aGobs[list].count : 0;
}

ISceneGob* Scene::GetGobInList(int list, int index) const
{
    if (list < 0 || list > 1 || index < 0 || index >= m_aGobs[list].count)
        return nullptr;
    return m_aGobs[list][index];
}

int Scene::GetCameraCount() const
{
    return m_aCameras.count;
}

int Scene::GetGobCount() const
{
    return m_aGobs[0].count + m_aGobs[1].count;
}

ISceneGob* Scene::FindGob(const char* name) const
{
    if (!name)
        return nullptr;
    for (const EngineArray<ISceneGob*>& list : m_aGobs)
        for (ISceneGob* gob : list)
            if (crt::stricmp(gob->GetName(), name) == 0)
                return gob;
    return nullptr;
}

ISceneGob* Scene::FindNearestGob(const ISceneGob* from) const
{
    if (!from)
        return nullptr;
    const Vector position = from->GetPosition();
    ISceneGob* best = nullptr;
    float bestDistance = 0.0f;
    for (const EngineArray<ISceneGob*>& list : m_aGobs)
    {
        for (ISceneGob* gob : list)
        {
            if (!gob->HasModel() || gob->IsCamera() || gob == m_pFocusGob.get() ||
                (gob->GetModelFlags() & (kModelFlagRoomModel | kModelFlagPivotRoomTest2)))
                continue;
            const Vector d = gob->GetPosition() - position;
            const float distance = Vector::Dot(d, d);
            if (!best || distance < bestDistance)
            {
                best = gob;
                bestDistance = distance;
            }
        }
    }
    return best;
}

void Scene::SetMarkedGobsFlag(bool on)
{
    for (EngineArray<ISceneGob*>& list : m_aGobs)
        for (ISceneGob* gob : list)
            if (gob->GetModelFlags() & kModelFlagMarked)
                on ? gob->SetFlags(kGobFlagMarked) : gob->ClearFlags(kGobFlagMarked);
}

bool Scene::SetGobScale(ISceneGob* gob, float scale)
{
    return gob && gob->SetScale(scale, false);
}

float Scene::GetGobScale(const ISceneGob* gob) const
{
    return gob ? gob->GetScale() : 0.0f;
}

// ---- Segment queries

namespace
{
// Gobs whose model carries one of these flags are never hit, nor gobs with the not-hit flag; the
// skip-marked switch also passes by models with the marked-for-queries flag.
constexpr uint16_t kModelFlagsNeverHit = 0x1 | 0x2 | 0x80;
constexpr uint16_t kModelFlagMarkedForQueries = 0x4;
constexpr uint32_t kGobFlagNotHit = 0x4;

bool IsQueryCandidate(ISceneGob* gob, const SceneQuery& query)
{
    if (!gob || !gob->HasModel() || gob->IsCamera())
        return false;
    const uint16_t modelFlags = gob->GetModelFlags();
    if ((modelFlags & kModelFlagsNeverHit) || (gob->GetFlags() & kGobFlagNotHit))
        return false;
    if (query.skipMarkedModels && (modelFlags & kModelFlagMarkedForQueries))
        return false;
    return query.ignoreList.Find(gob) < 0;
}
} // namespace

int Scene::RayQuery(const Vector& start, const Vector& end, Vector* outHit, SceneQuery* query)
{
    static SceneQuery s_defaultQuery;
    if (!query)
    {
        s_defaultQuery.Init(0, 0);
        query = &s_defaultQuery;
    }
    if (!query->skipStaticGeometry)
    {
        SceneRoom* room = nullptr;
        Vector point;
        if (m_pRenderList->RayQueryRooms(start, end, &room, &point, query))
        {
            query->hitKind = kSceneHitStatic;
            query->hitPoint = point;
            query->hitRoom = room;
            if (outHit)
                *outHit = point;
        }
    }
    ISceneGob* hit = nullptr;
    if (!query->staticOnly)
    {
        // Each hit shortens the segment, so the last gob reported is the nearest.
        Vector segmentEnd = end;
        auto test = [&](ISceneGob* gob)
        {
            if (IsQueryCandidate(gob, *query) && gob->TestSegment(start, &segmentEnd, query))
                hit = gob;
        };
        if (query->visibleGobsOnly)
        {
            // This frame's drawn items, less those the drawing marked as left out (-2 in the bucket's order).
            for (int b = 0; b < kRenderBucketCount; ++b)
            {
                const EngineArray<ISceneGob*>& bucket = g_aRenderBuckets[b];
                const EngineArray<int32_t>& order = m_aBucketOrder[b];
                for (int32_t i = 0; i < bucket.count; ++i)
                {
                    if (i < order.count && order[i] == -2)
                        continue;
                    if (bucket[i]->GetFlags() & kGobFlagDrawnThisFrame)
                        test(bucket[i]);
                }
            }
        }
        else
        {
            for (EngineArray<ISceneGob*>& list : m_aGobs)
                for (ISceneGob* gob : list)
                    test(gob);
        }
        if (hit)
        {
            query->hitKind = kSceneHitGob;
            query->hitPoint = segmentEnd;
            if (outHit)
                *outHit = segmentEnd;
        }
    }
    query->hitGob.Assign(hit);
    return query->hitKind;
}

// ---- Update

void Scene::UpdateGobs(float dt)
{
    m_bRendered = false;
    CurrentSceneGuard current(this);
    WalkBackward(m_aCameras, [dt](ISceneGob* gob) { gob->Update(dt); });
}

void Scene::Update(float dt, int updateCameras)
{
    m_fLastFrameTime = dt;
    g_fEngineFrameTime = dt;
    if (updateCameras)
        UpdateGobs(dt);
    CurrentSceneGuard current(this);
    for (EngineArray<ISceneGob*>& list : m_aGobs)
        WalkBackward(list, [dt](ISceneGob* gob) { gob->Update(dt); });
}

template <class Fn> void Scene::ForEachTimedGob(bool allGobs, Fn&& fn)
{
    if (!allGobs)
    {
        for (EngineArray<ISceneGob*>& list : m_aGobs)
            for (ISceneGob* gob : list)
                fn(gob);
        return;
    }
    // Every registered gob of this scene or of none: gobs made but not yet placed slow down with the world.
    for (int32_t i = 0; i < ::GetGobCount(); ++i)
    {
        Gob* gob = GetRegisteredGob(i);
        const IScene* own = gob->GetScene();
        if (!own || own == this)
            fn(gob);
    }
}

void Scene::SetTimeScale(float scale, uint32_t flags, int allGobs)
{
    if (flags & 2)
        SetSecondaryTimeScale(scale);
    if (!(flags & 1))
        return;
    m_fTimeScale = scale;
    ForEachTimedGob(allGobs != 0, [scale](ISceneGob* gob) { gob->SetTimeScale(scale, false); });
}

void Scene::MultiplyTimeScale(float factor, uint32_t flags, int allGobs)
{
    if (flags & 2)
        m_fSecondaryTimeScale *= factor;
    if (!(flags & 1))
        return;
    m_fTimeScale *= factor;
    ForEachTimedGob(allGobs != 0,
                    [factor](ISceneGob* gob) { gob->SetTimeScale(gob->GetTimeScale() * factor, false); });
}

void Scene::SetFogRange(float start, float end)
{
    m_fFogStart = start;
    m_fFogEnd = end;
}

void Scene::GetFogRange(float* start, float* end) const
{
    if (start)
        *start = m_fFogStart;
    if (end)
        *end = m_fFogEnd;
}

bool Scene::SetGlobalRenderMode(int mode)
{
    if (mode != 1 && mode != 2 && mode != 4)
        return false;
    g_nGlobalRenderMode = mode;
    return true;
}

bool Scene::IsGlobalRenderMode() const
{
    return g_nGlobalRenderMode == 1;
}

void Scene::SetLayerBit(int bit, bool on)
{
    const uint32_t mask = 1u << (static_cast<uint32_t>(bit) % 32u);
    m_nLayerMask = on ? (m_nLayerMask | mask) : (m_nLayerMask & ~mask);
}

bool Scene::TestLayerBit(int bit) const
{
    return (m_nLayerMask & (1u << (static_cast<uint32_t>(bit) % 32u))) != 0;
}

// ---- Drawing

void Scene::CullAndCollect(int pass)
{
    Plane planes[6];
    int planeCount = 0;
    if (ICamera* camera = GetCurrentCamera(); camera && camera->HasFrustum())
        for (; planeCount < 6; ++planeCount)
            camera->GetFrustumPlane(&planes[planeCount], planeCount);
    if (pass == 0)
    {
        m_pRenderList->UpdateRooms(m_pCurrentRoom);
        // Rooms streamed in just now bring textures that must exist before their meshes draw.
        ProcessPendingTextures();
        m_pRenderList->CullRooms(planes, planeCount);
        ICamera* camera = GetCurrentCamera();
        m_pLightManager->SetLights(g_aVisibleLights);
        m_pLightManager->Update(m_vFocusPosition, camera ? camera->GetFarDistance() : 100.0f,
                                m_fLastFrameTime);
        m_vAmbientColour = m_pLightManager->GetSceneAmbient();
        if (g_bDynamicLightListingRequested)
        {
            m_pLightManager->DebugList(m_vFocusPosition.x, m_vFocusPosition.y, m_vFocusPosition.z);
            g_bDynamicLightListingRequested = 0;
        }
    }
    else
    {
        m_pRenderList->CullGobs(planes, planeCount);
    }
}

void Scene::Render()
{
    m_bDrawingStillFrame = true;
    RenderStage(0);
    RenderStage(1);
    RenderStage(2);
    m_bDrawingStillFrame = false;
}

void Scene::PrewarmEmitters()
{
    EngineArray<Part*> emitters;
    m_pRenderList->CollectEmitters(emitters);
    for (Part* part : emitters)
        if (EmitterPart* emitter = part->AsEmitterPart())
            for (int step = 0; step < 100; ++step)
                emitter->Step(0.1f);
}

void Scene::FinishStage(int stage)
{
    // A frame cut after its first stages is ended as a drawn one is, so that its fog, lighting and bound
    // textures do not reach what draws next; the device's own frame is closed by the main loop.
    if (stage != 2)
        return;
    CurrentSceneGuard current(this);
    EndFrame();
    m_bRendered = true;
}

Scene* GetCurrentScene()
{
    return g_pCurrentScene;
}

void SetCurrentScene(Scene* scene)
{
    g_pCurrentScene = scene;
}

Scene* CreateScene(const char* name)
{
    return new (std::nothrow) Scene(name);
}

Scene* FindSceneByName(const char* name)
{
    if (!name)
        return nullptr;
    for (Scene* scene : g_aScenes)
        if (crt::stricmp(scene->GetName(), name) == 0)
            return scene;
    return nullptr;
}

int GetSceneCount()
{
    return g_aScenes.count;
}

int GetSceneListCapacity()
{
    return g_aScenes.capacity;
}
