// The engine's scene: the container of everything drawn in one view of the world.
//
// A scene holds the gobs the game places in it (two lists, cameras also in a camera list), the rooms of the
// current area with their visibility lists, its render list (which culls rooms and gobs into the render
// buckets each frame) and its light manager, fog, the ocean, the film-noise effect and the effect textures,
// the focus position, time scales and the layer mask. The game holds it only through IScene; every scene has
// a unique name ("scene", "scene1", ...) and is listed process-wide in creation order until it is destroyed.
// A camera draws it in three stages a frame; the game updates its gobs.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"
#include "scene/lightmanager.h"
#include "scene/weakref.h"
#include "scene/windfield.h"

#include <cstdint>
#include <memory>

class ClothPart;
class EmitterPart;
class Gob;
class ISceneGob;
class ISceneMesh;
class ITexture;
class Material;
class Scene;
struct GrassBins;
class SceneRoom;
class RenderList;
class LightManager;
class SceneQuery;

// SceneScreenNoise: the film-noise effect of a scene, a second interface of every scene. While the switch is
// on, the frame's last full-screen effect step also runs the noise with the scene's film-noise texture.
class SceneScreenNoise
{
public:
    virtual ~SceneScreenNoise() = default;
    virtual void SetScreenNoise(bool on) { m_bScreenNoise = on; }
    virtual bool IsScreenNoise() const { return m_bScreenNoise; }
    // The owner's film-noise texture becomes the texture of that name (the old one is given back); returns it.
    virtual ITexture* SetNoiseTexture(const char* name);
    // The owner's current film-noise texture, whose properties the effect reads; null without an owner.
    virtual ITexture* GetNoiseTextureInfo() const;
    Scene* GetOwner() const { return m_pOwner; }
    void SetOwner(Scene* owner) { m_pOwner = owner; }

private:
    Scene* m_pOwner = nullptr;
    bool m_bScreenNoise = false;
};

// The ocean of a scene: four summed waves (one column each) on a plane at `height`, the water texture's
// scrolling, the fade between the clip distances and the area it covers. The area loader and the ocean script
// commands set it; the ocean pass draws it while `enabled`.
struct SceneOceanState
{
    float waveHeight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float waveOffset[4] = {0.0f, 0.2f, 0.0f, 0.0f};
    float waveFreq[4] = {0.2f, 0.15f, 0.4f, 0.4f};
    float waveDirX[4] = {0.25f, 0.4f, -0.7f, -0.8f};
    float waveDirY[4] = {0.1f, -0.25f, -0.7f, 0.1f};
    float uvScrollX = 0.8f;
    float uvScrollY = 0.7f;
    float clipNear = 20.0f;
    float clipFar = 40.0f;
    float height = 0.0f;
    float fresnel = 1.0f;
    float tiling = 0.25f;
    float uvSpeed = 0.3f;
    Vector boundsMin{-1000000.0f, -1000000.0f, -1000000.0f};
    Vector boundsMax{1000000.0f, 1000000.0f, 1000000.0f};
    bool enabled = false;
    int32_t gridSegments = 130;
    int32_t gridRings = 40;
    int32_t gridVertexBuffer = -1;
    int32_t gridVertexCount = 0;
    bool gridRebuild = true;
};

// IScene: what the game holds of a scene. The game never sees the engine class behind it.
class IScene
{
public:
    virtual ~IScene() = default;

    // The references to this scene; they read null once it is destroyed.
    WeakRefList& GetWeakRefList() { return m_weakRefs; }

    // The scene's film-noise interface.
    virtual SceneScreenNoise* GetScreenNoise() = 0;

    // Draws the whole scene through the current camera; the camera calls it.
    virtual void Render() = 0;
    // The three-call form of Render: stage 0 before the game's update, 1 after it, 2 to finish.
    virtual void RenderStage(int stage) = 0;
    // Ends a frame left after `stage` stages (2 closes it).
    virtual void FinishStage(int stage) = 0;

    // The per-frame step of the scene's cameras, with the frame time.
    virtual void UpdateGobs(float dt) = 0;
    // The per-frame step of every gob (and first of the cameras when asked).
    virtual void Update(float dt, int updateCameras) = 0;

    virtual void SetFogEnabled(bool enabled) = 0;
    virtual void SetFogColour(const Vector& colour) = 0;
    virtual Vector GetFogColour() const = 0;
    virtual void SetFogRange(float start, float end) = 0;
    virtual void GetFogRange(float* start, float* end) const = 0;
    // The point of interest around which lights and shadows are chosen.
    virtual void SetFocusPosition(float x, float y, float z) = 0;

    // The first gob of list 0, then of list 1, of that name (any case); null when none.
    virtual ISceneGob* FindGob(const char* name) const = 0;
    virtual int GetGobCount() const = 0;
    // The gob nearest to the given gob's position (the gob itself included); null when none qualifies.
    virtual ISceneGob* FindNearestGob(const ISceneGob* gob) const = 0;
    // Sets (or clears) gob flag 0x20 on every gob whose model has flag 0x10.
    virtual void SetMarkedGobsFlag(bool on) = 0;
    // The gob's scale relative to its base scale (false without a model), and its current scale; neither
    // touches the scene.
    virtual bool SetGobScale(ISceneGob* gob, float scale) = 0;
    virtual float GetGobScale(const ISceneGob* gob) const = 0;
    // Which object the segment from start to end hits: the rooms' static geometry (the first room that
    // reports a hit), then the gobs (the nearest, which replaces a static hit). The hit kind (0 none, 1 a
    // room, 2 a gob); the point goes to outHit. Without a query a shared default one is used; a query is
    // not reset first, so a reused one keeps its earlier results when nothing is hit.
    virtual int RayQuery(const Vector& start, const Vector& end, Vector* outHit, SceneQuery* query) = 0;

    // Rooms: the area's layout ("<name>.lyt", then "<name>.vis"), rooms by name or index, the current room.
    virtual int LoadLayout(const char* name) = 0;
    virtual SceneRoom* AddRoom(const char* name, const Vector& position, const Quaternion& orientation) = 0;
    virtual SceneRoom* FindRoom(const char* name) const = 0;
    virtual SceneRoom* GetRoom(int index) const = 0;
    virtual int GetRoomCount() const = 0;
    // Makes the room of that index current; an index outside the rooms leaves no current room.
    virtual void SetCurrentRoomByIndex(int index) = 0;
    virtual void SetCurrentRoom(SceneRoom* room) = 0;
    virtual SceneRoom* GetCurrentRoom() const = 0;
    virtual bool IsRoomCullingOff() const = 0;
    // Switches room culling on; answers whether a current room is set.
    virtual bool EnableRoomCulling() = 0;
    virtual void DisableRoomCulling() = 0;
    // Writes "<folder>/<name>.VIS" with every room's visible list; 1 when written.
    virtual int SaveVisibility(const char* folder, const char* name) = 0;
    // Reads "<name>.vis"; 1 when read. The lists are emptied either way.
    virtual int LoadVisibility(const char* name) = 0;
    // The room loading switch: while off, rooms are neither preloaded nor loaded.
    virtual void SetVisibilityFlag(bool on) = 0;
    // Brings a room's model in (the room itself when loaded or the switch is off; null when the model
    // cannot be loaded) and gives it back (kept rooms stay until the scene goes).
    virtual SceneRoom* LoadRoom(SceneRoom* room) = 0;
    virtual void UnloadRoom(SceneRoom* room) = 0;

    // A disabled scene skips its simulation steps; the pause disables the world scene.
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool IsEnabled() const = 0;

    // The animation time scale that gobs take from the scene. Flags bit 1 sets the secondary scale, bit 0
    // the scene's and its gobs' (with `allGobs`, every gob of those in the scene at once).
    virtual void SetTimeScale(float scale, uint32_t flags, int allGobs) = 0;
    virtual void MultiplyTimeScale(float factor, uint32_t flags, int allGobs) = 0;
    virtual float GetTimeScale() const = 0;
    // Scales the scene's environment clocks (wind, ocean, animated textures); the pause sets it to 0.
    virtual void SetSecondaryTimeScale(float scale) = 0;
    virtual float GetSecondaryTimeScale() const = 0;

    // Accepts 1, 2 or 4 (process-wide) and answers true; anything else is refused.
    virtual bool SetGlobalRenderMode(int mode) = 0;
    virtual bool IsGlobalRenderMode() const = 0;

    virtual void SetLayerBit(int bit, bool on) = 0;
    virtual bool TestLayerBit(int bit) const = 0;

    virtual const char* GetName() const = 0;

    // The ocean: each wave row as four values (one per wave), the clip distances, the plane's height, the
    // fresnel term, the texture tiling and the covered area (either output may be null). The scene owns the
    // material it is given, and deletes the one it replaces.
    virtual void GetOceanWaveHeight(float* a, float* b, float* c, float* d) const = 0;
    virtual void GetOceanWaveOffset(float* a, float* b, float* c, float* d) const = 0;
    virtual void GetOceanWaveFreq(float* a, float* b, float* c, float* d) const = 0;
    virtual void GetOceanWaveDirX(float* a, float* b, float* c, float* d) const = 0;
    virtual void GetOceanWaveDirY(float* a, float* b, float* c, float* d) const = 0;
    virtual void GetOceanClip(float* nearDistance, float* farDistance) const = 0;
    virtual float GetOceanHeight() const = 0;
    virtual float GetOceanFresnel() const = 0;
    virtual float GetOceanTiling() const = 0;
    virtual void GetOceanBounds(Vector* boundsMin, Vector* boundsMax) const = 0;
    virtual void SetOceanWaveHeight(float a, float b, float c, float d) = 0;
    virtual void SetOceanWaveOffset(float a, float b, float c, float d) = 0;
    virtual void SetOceanWaveFreq(float a, float b, float c, float d) = 0;
    virtual void SetOceanWaveDirX(float a, float b, float c, float d) = 0;
    virtual void SetOceanWaveDirY(float a, float b, float c, float d) = 0;
    virtual void SetOceanClip(float nearDistance, float farDistance) = 0;
    virtual void SetOceanHeight(float height) = 0;
    virtual void SetOceanFresnel(float fresnel) = 0;
    virtual void SetOceanMaterial(Material* material) = 0;
    virtual void SetOceanTiling(float tiling) = 0;
    virtual void SetOceanBounds(const Vector& boundsMin, const Vector& boundsMax) = 0;

private:
    WeakRefList m_weakRefs;
};

// Scene: the engine's implementation of IScene. Created only by CreateScene.
class Scene : public IScene, public SceneScreenNoise
{
public:
    explicit Scene(const char* name);
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Render() override;
    void RenderStage(int stage) override;
    // True while Render draws a whole frame in one call (a loading frame, a saved game's picture): such a
    // frame shows the world as it stands, with no time step of its own.
    bool IsDrawingStillFrame() const { return m_bDrawingStillFrame; }
    void FinishStage(int stage) override;
    void UpdateGobs(float dt) override;
    void Update(float dt, int updateCameras) override;

    void SetFogEnabled(bool enabled) override { m_bFogEnabled = enabled; }
    bool IsFogEnabled() const { return m_bFogEnabled; }
    // 0 linear, 1 exponential, anything else squared exponential; the density serves the last two.
    void SetFogMode(int mode) { m_nFogMode = mode; }
    int GetFogMode() const { return m_nFogMode; }
    void SetFogDensity(float density) { m_fFogDensity = density; }
    float GetFogDensity() const { return m_fFogDensity; }
    // The mip-map bias of texture stage 0 while the scene draws.
    void SetMipMapBias(float bias) { m_fMipMapBias = bias; }
    void SetFogColour(const Vector& colour) override { m_vFogColour = colour; }
    Vector GetFogColour() const override { return m_vFogColour; }
    void SetFogRange(float start, float end) override;
    void GetFogRange(float* start, float* end) const override;
    void SetFocusPosition(float x, float y, float z) override { m_vFocusPosition = {x, y, z}; }
    const Vector& GetFocusPosition() const { return m_vFocusPosition; }
    // The point of interest as a gob: empty (its model has no parts), kept in list 1 for the scene's life and
    // moved to the focus position as each frame begins, so that lights are chosen for it like for any gob.
    // Never frustum-tested, never the nearest gob.
    Gob* GetFocusGob() const { return m_pFocusGob.get(); }

    ISceneGob* FindGob(const char* name) const override;
    int GetGobCount() const override;
    ISceneGob* FindNearestGob(const ISceneGob* gob) const override;
    void SetMarkedGobsFlag(bool on) override;
    bool SetGobScale(ISceneGob* gob, float scale) override;
    float GetGobScale(const ISceneGob* gob) const override;
    int RayQuery(const Vector& start, const Vector& end, Vector* outHit, SceneQuery* query) override;

    int LoadLayout(const char* name) override;
    SceneRoom* AddRoom(const char* name, const Vector& position, const Quaternion& orientation) override;
    SceneRoom* FindRoom(const char* name) const override;
    SceneRoom* GetRoom(int index) const override;
    int GetRoomCount() const override;
    void SetCurrentRoomByIndex(int index) override;
    void SetCurrentRoom(SceneRoom* room) override { m_pCurrentRoom = room; }
    SceneRoom* GetCurrentRoom() const override { return m_pCurrentRoom; }
    bool IsRoomCullingOff() const override;
    bool EnableRoomCulling() override;
    void DisableRoomCulling() override;
    int SaveVisibility(const char* folder, const char* name) override;
    int LoadVisibility(const char* name) override;
    void SetVisibilityFlag(bool on) override { m_bVisibilityFlag = on; }
    bool GetVisibilityFlag() const { return m_bVisibilityFlag; }

    void Enable() override { m_bEnabled = true; }
    void Disable() override { m_bEnabled = false; }
    bool IsEnabled() const override { return m_bEnabled; }
    void SetTimeScale(float scale, uint32_t flags, int allGobs) override;
    void MultiplyTimeScale(float factor, uint32_t flags, int allGobs) override;
    float GetTimeScale() const override { return m_fTimeScale; }
    void SetSecondaryTimeScale(float scale) override { m_fSecondaryTimeScale = scale; }
    float GetSecondaryTimeScale() const override { return m_fSecondaryTimeScale; }
    bool SetGlobalRenderMode(int mode) override;
    bool IsGlobalRenderMode() const override;
    void SetLayerBit(int bit, bool on) override;
    bool TestLayerBit(int bit) const override;
    const char* GetName() const override { return m_szName; }
    SceneScreenNoise* GetScreenNoise() override { return this; }

    void GetOceanWaveHeight(float* a, float* b, float* c, float* d) const override;
    void GetOceanWaveOffset(float* a, float* b, float* c, float* d) const override;
    void GetOceanWaveFreq(float* a, float* b, float* c, float* d) const override;
    void GetOceanWaveDirX(float* a, float* b, float* c, float* d) const override;
    void GetOceanWaveDirY(float* a, float* b, float* c, float* d) const override;
    void GetOceanClip(float* nearDistance, float* farDistance) const override;
    float GetOceanHeight() const override { return m_ocean.height; }
    float GetOceanFresnel() const override { return m_ocean.fresnel; }
    float GetOceanTiling() const override { return m_ocean.tiling; }
    void GetOceanBounds(Vector* boundsMin, Vector* boundsMax) const override;
    void SetOceanWaveHeight(float a, float b, float c, float d) override;
    void SetOceanWaveOffset(float a, float b, float c, float d) override;
    void SetOceanWaveFreq(float a, float b, float c, float d) override;
    void SetOceanWaveDirX(float a, float b, float c, float d) override;
    void SetOceanWaveDirY(float a, float b, float c, float d) override;
    void SetOceanClip(float nearDistance, float farDistance) override;
    void SetOceanHeight(float height) override { m_ocean.height = height; }
    void SetOceanFresnel(float fresnel) override { m_ocean.fresnel = fresnel; }
    void SetOceanMaterial(Material* material) override;
    void SetOceanTiling(float tiling) override { m_ocean.tiling = tiling; }
    void SetOceanBounds(const Vector& boundsMin, const Vector& boundsMax) override;
    const SceneOceanState& GetOceanState() const { return m_ocean; }
    void SetOceanEnabled(bool on) { m_ocean.enabled = on; }
    // The water texture's scroll direction and speed.
    void SetOceanScroll(float x, float y, float speed)
    {
        m_ocean.uvScrollX = x;
        m_ocean.uvScrollY = y;
        m_ocean.uvSpeed = speed;
    }
    Material* GetOceanMaterial() const { return m_pOceanMaterial; }
    // The ocean's grid of view directions (ocean.h), built by the first drawn ocean pass; freed with the scene.
    void BuildOceanGrid();
    void FreeOceanGrid();

    // The full-screen effects' textures (film noise, distortion, accumulation mask), the rim-light map and
    // the normalisation cube map (null when the device has none); held for the scene's life.
    ITexture* GetFilmNoiseTexture() const { return m_pFilmNoiseTexture; }
    ITexture* GetDistortionTexture() const { return m_pDistortionTexture; }
    ITexture* GetAccumMaskTexture() const { return m_pAccumMaskTexture; }
    ITexture* GetRimLightTexture() const { return m_pRimLightTexture; }
    ITexture* GetNormCubeMap() const { return m_pNormCubeMap; }
    // Replaces the film-noise texture (SceneScreenNoise::SetNoiseTexture).
    ITexture* ReplaceFilmNoiseTexture(const char* name);

    // Gobs enter the scene in list 0 or 1; flags bit 0 gives a non-camera gob the scene's time scale.
    void AddGob(ISceneGob* gob) { AddGobToList(gob, 1, 3); }
    void AddGobToList(ISceneGob* gob, int list, uint32_t flags);
    void RemoveGob(ISceneGob* gob);
    int GetGobListCount(int list) const;
    ISceneGob* GetGobInList(int list, int index) const;
    int GetCameraCount() const;

    // Plants the grass faces of a room's grass mesh into the bins (BuildGrassBins over the grass bounds, whose
    // minimum is given): each face with grass goes to the cell of its first vertex, clamped into the bins, and
    // there to the grass object of its surface material. Bins without a column or a row get one.
    void PlantGrass(ISceneMesh* grassMesh, const Vector& boundsMin, GrassBins& bins);

    // Room loading (the area, the GUI's 3D views and the render list call these).
    void PreloadRoom(SceneRoom* room);
    SceneRoom* LoadRoom(SceneRoom* room) override;
    void UnloadRoom(SceneRoom* room) override;

    // The per-frame culling and light steps between the stages: pass 0 updates the rooms and culls them,
    // pass 1 culls the gobs.
    void CullAndCollect(int pass);

    RenderList& GetRenderList() { return *m_pRenderList; }
    // The scene's wind: advanced once a frame by the first stage, sampled by grass, cloth and emitters.
    WindField& GetWindField() { return *m_pWindField; }
    LightManager& GetLightManager() { return *m_pLightManager; }
    // The scene's ambient colour, as the light manager last set it.
    const Vector& GetAmbientColour() const { return m_vAmbientColour; }
    void SetAmbientColour(const Vector& colour) { m_vAmbientColour = colour; }

    // Advances every emitter of the scene (rooms' and gobs') 100 times by 0.1 s, so that the first frame
    // shows them running; the first drawn frame does it.
    void PrewarmEmitters();
    // The frame time of the last update, which culled emitters advance by.
    float GetFrameTime() const { return m_fLastFrameTime; }

    // Frames begun by the scene's update; a camera that cannot start its view counts one too.
    uint32_t GetFrameCounter() const { return m_nFrameCounter; }
    void IncrementFrameCounter() { ++m_nFrameCounter; }
    bool IsRendered() const { return m_bRendered; }

    // The order arrays of the five render buckets, sized and reset to -1 by each frame's preparation.
    const EngineArray<int32_t>& GetBucketOrder(int bucket) const { return m_aBucketOrder[bucket]; }
    // The render items mark their entries here (-2: left out of this frame's drawing and its queries).
    EngineArray<int32_t>& GetBucketOrder(int bucket) { return m_aBucketOrder[bucket]; }

    // A vector the scene keeps for the shaders: each frame starts the renderer's current colour at (0, 0, 0, 1)
    // and the first stage ends by handing it this vector with w = 1. Stored and handed on only.
    void SetShaderVector(const Vector& vector) { m_vShaderVector = vector; }
    const Vector& GetShaderVector() const { return m_vShaderVector; }

    // The gobs the additive pass draws after bucket 4, lit each by its own lights; the render list never
    // files any, so the pass draws nothing unless a caller adds some.
    EnginePtrArray<ISceneGob>& GetAdditiveGobs() { return m_aAdditiveGobs; }

    // The trigger-mesh pass, which no stage calls: the flat trigger meshes in view, untextured and unlit.
    void RenderTriggerMeshes();
    // The highlight pass of the extruded trigger meshes of one layer, which no stage calls either: each
    // marks where the view looks into it in the stencil and is tinted there in its highlight colour.
    // Nothing without stencil bits.
    void RenderTriggerHighlights(int layer);
    float GetHighlightPhase() const { return m_fHighlightPhase; }
    // Gives every item of the render buckets its after-frame call (no stage calls it).
    void FinishBuckets();

protected:
    // The frame's steps by stage: 0 BeginUpdate; 1 BeginFrame, culling pass 0, RenderLightsAndOceanFirstPass;
    // 2 culling pass 1, RenderWorld, EndFrame.
    void BeginUpdate();
    // The gobs a time-scale change reaches: both gob lists, or with allGobs every registered gob whose
    // scene is this one or none.
    template <class Fn> void ForEachTimedGob(bool allGobs, Fn&& fn);
    void BeginFrame();
    void ApplyFog();
    void RenderLightsAndOceanFirstPass();
    void UpdateLights();
    void RenderSortedMeshes();
    void RenderWorld();
    void PrepareBuckets();
    // Sizes a bucket's order array to the bucket's count, every entry -1; nothing without a bucket.
    void ResetBucketOrder(const EnginePtrArray<ISceneGob>* bucket, EngineArray<int32_t>& order);
    void RenderBucket(int index);
    void RenderEmitters();
    void RenderAdditiveGobs();
    void DrawAdditiveGobs();
    void EndFrame();
    // The passes other parts of the engine draw: the ocean (first or second of the two-pass ocean, or its
    // only pass), the focus light's stencil shadows and the lens flares. Nothing is drawn until they exist.
    virtual void RenderOcean();
    // The stencil shadow of the focus gob's shadow light, after bucket 0 (scene/sceneshadows.cpp).
    virtual void RenderShadows();
    // The flares of the frame's flare lights, occlusion-tested and faded, after the effects
    // (scene/scenelensflares.cpp).
    virtual void RenderLensFlares();

public:
    // The shadow operations of the frame's light passes (scene/sceneshadows.cpp).
    //
    // The gobs of both lists (list 0, then 1, each last to first) that cast a shadow of `light` into view:
    // those of shadow mode 1 go to `casters`, those of any other mode to `others`. Both are emptied first.
    void CollectShadowCasters(const SceneLight& light, EngineArray<Gob*>& casters, EngineArray<Gob*>& others);
    // Tints the pixels whose stencil reached the top bit (1 << (bits - 1)) in the light's shadow colour at
    // the focus gob's shadow strength, over the rectangle (x0, y0)-(x1, y1) of the range -1..1.
    void ShadeStencilShadows(const SceneLight& light, float x0, float y0, float x1, float y1, int stencilBits);
    // Operations no pass calls: a band shadow per caster, and a round blob under the focus.
    void RenderCasterShadow(const SceneLight& light, float scale, int stencilBits, const EngineArray<Gob*>& casters);
    void RenderBlobShadow(const SceneLight& light, float scale, int stencilBits);

protected:

private:

    bool m_bEnabled = true;
    bool m_bRendered = false;
    bool m_bDrawingStillFrame = false;
    bool m_bVisibilityFlag = true;
    bool m_bFogEnabled = false;
    int m_nFogMode = 0;
    float m_fFogDensity = 0.1f;
    float m_fMipMapBias = 0.0f;
    EngineArray<int32_t> m_aBucketOrder[5];
    EnginePtrArray<ISceneGob> m_aAdditiveGobs;
    Vector m_vShaderVector;
    // The frame's emitters and cloth as their part classes; kept to spare the allocation each frame.
    EngineArray<EmitterPart*> m_aFrameEmitters;
    EngineArray<ClothPart*> m_aFrameCloth;
    // The second light set the frame selects (lights that affect nothing but the scene).
    GobLightSet m_sceneLightSet;
    // The shadow pass's caster lists (shadow mode 1, and the others), kept to spare the allocation.
    EngineArray<Gob*> m_aShadowCasters;
    EngineArray<Gob*> m_aShadowOthers;
    // The lens-flare pass's copy of the frame's flare lights.
    EngineArray<SceneLight*> m_aFlareLights;
    char m_szName[64] = {};
    uint32_t m_nFrameCounter = 0;
public:
    // The meshes whose texture coordinates were scrolled in this scene's current update (the frame counter it
    // was filled in): a mesh shared by several gobs moves once per update.
    struct ScrolledUVMeshes
    {
        uint32_t frame = 0;
        EnginePtrArray<const void> meshes;
    };
    ScrolledUVMeshes& GetScrolledUVMeshes() { return m_scrolledUVMeshes; }

private:
    ScrolledUVMeshes m_scrolledUVMeshes;
    float m_fLastFrameTime = 0.0f;
    // Advances by 2 pi a second of drawn trigger highlights; pulsing highlights follow its sine.
    float m_fHighlightPhase = 0.0f;
    // Every gob is in one of the two lists; cameras are also in the camera list.
    EngineArray<ISceneGob*> m_aGobs[2];
    EngineArray<ISceneGob*> m_aCameras;
    EngineArray<SceneRoom*> m_aRooms;
    SceneOceanState m_ocean;
    Material* m_pOceanMaterial = nullptr;
    ITexture* m_pFilmNoiseTexture = nullptr;
    ITexture* m_pDistortionTexture = nullptr;
    ITexture* m_pAccumMaskTexture = nullptr;
    ITexture* m_pRimLightTexture = nullptr;
    ITexture* m_pNormCubeMap = nullptr;
    // The gobs of the layouts' track models, deleted with the scene.
    EngineArray<ISceneGob*> m_aTrackGobs;
    SceneRoom* m_pCurrentRoom = nullptr;
    std::unique_ptr<RenderList> m_pRenderList;
    std::unique_ptr<LightManager> m_pLightManager;
    std::unique_ptr<WindField> m_pWindField;
    std::unique_ptr<Gob> m_pFocusGob;
    Vector m_vFogColour{1.0f, 1.0f, 1.0f};
    float m_fFogStart = 5.0f;
    float m_fFogEnd = 40.0f;
    Vector m_vFocusPosition;
    Vector m_vAmbientColour;
    // The lights of the room meshes, chosen around the focus.
    GobLightSet m_roomLightSet;
    uint32_t m_nLayerMask = 15;
    float m_fSecondaryTimeScale = 1.0f;
    float m_fTimeScale = 1.0f;
};

// A new scene of that name, made unique among scenes with a numeric suffix (null when memory runs out).
Scene* CreateScene(const char* name);
// The first scene whose name matches without regard to case, or null.
Scene* FindSceneByName(const char* name);
// Number of scenes alive.
int GetSceneCount();
// The storage of the process-wide scene list (0 once the last scene is gone).
int GetSceneListCapacity();

// The scene that is updating or drawing right now, or null.
Scene* GetCurrentScene();
// Makes a scene current for draws made outside its own render (a gob drawn by hand); null for none.
void SetCurrentScene(Scene* scene);

// How a room's model is brought in and given back: the model library installs these. Load fills the room's
// section gobs and content and answers false when the model cannot be loaded; unload empties them and
// answers whether the model is still referenced elsewhere. Without a loader no room model loads.
struct RoomModelHooks
{
    bool (*load)(Scene& scene, SceneRoom& room) = nullptr;
    bool (*unload)(Scene& scene, SceneRoom& room) = nullptr;
    // A track model of the layout placed as a gob of the scene, which owns it from then on; null when the
    // model cannot be made.
    ISceneGob* (*createTrack)(Scene& scene, const char* name, const Vector& position) = nullptr;
};
void SetRoomModelHooks(const RoomModelHooks& hooks);

// The "Debug" switches, read by every scene's construction (the last one wins), 1 unless set to 0: particle
// emitters are updated and drawn, the shadow pass runs, the game makes crust effects.
extern int g_bEnableEmitters;
extern int g_bEnableShadows;
extern int g_bEnableCrustEffects;

// The world scene: made by the start-up, replaced by the campaign when it switches areas.
extern IScene* g_pScene;

// Set when the dynamic light manager is to list its lights once; the start-up clears it.
extern int g_bDynamicLightListingRequested;
