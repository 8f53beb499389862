// Emitter parts: the particle systems of a model instance.
//
// An emitter node of a model becomes, in every gob made from the model, an emitter part that owns its
// particles, spawns and moves them each frame by its update kind (fountain, explosion, single, lightning)
// and draws them as sprites, ribbons or streaks from one shared vertex array; a chunky emitter's particles
// are small gobs that the scene draws. Every instance keeps its own copy of the node's animatable values, so
// animation controllers drive each instance on its own.
//
// The scene steps listed emitters with Update once a frame and draws them in its emitter pass between
// BeginParticleRender and EndParticleRender; an emitter sorted as a gob is drawn through its render item,
// one sorted per particle hands its quads to the scene's translucent bucket.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "render/material.h"
#include "scene/scenegob.h"
#include "scene/weakref.h"

#include <cstdint>
#include <memory>
#include <vector>

class Gob;
class IScene;
class Particle;
class SceneQuery;
class LightningEmitterPart;
struct GobNotifyListener;
struct AnimationEventListener;

enum EmitterUpdateKind : int32_t
{
    kEmitterUpdateFountain = 0,
    kEmitterUpdateExplosion = 1,
    kEmitterUpdateSingle = 2,
    kEmitterUpdateLightning = 3,
};

enum EmitterRenderMode : int32_t
{
    kEmitterRenderNormal = 0,
    kEmitterRenderBillboardLocalZ = 1,
    kEmitterRenderBillboardWorldZ = 2,
    kEmitterRenderLinked = 3,
    kEmitterRenderAlignedWorldZ = 4,
    kEmitterRenderAlignedParticleDir = 5,
    kEmitterRenderMotionBlur = 6,
    kEmitterRenderOther = 7,
};

enum EmitterBlendMode : int32_t
{
    kEmitterBlendNormal = 0,
    kEmitterBlendPunchThrough = 1,
    kEmitterBlendAdditive = 2,
};

// Emitters with more particles than this are simulated but not drawn.
constexpr int32_t kMaxDrawnParticles = 2000;
// No emitter holds more live particles than this, whatever its model's birthrate asks: a rate from a
// model file must not claim memory without bound.
constexpr int32_t kMaxLiveParticles = 16384;

// The quad-list vertex of the particle paths: colour A in the top byte, then R, G, B.
struct ParticleVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(ParticleVertex) == 24, "the quad list reads 24-byte vertices");

class EmitterPart;

// One particle quad of an emitter that sorts per particle: the scene files it with the translucent gobs, so
// that it is ordered by its own depth.
class ParticleQuad final : public ISceneGob
{
public:
    ParticleQuad() = default;
    // Box and camera depth from the four corners; the depth is the smallest absolute distance along the
    // camera's forward axis when all four lie on one side of the camera, else 0.
    void UpdateBounds();
    void GetBoundingSphere(Vector* centre, float* radius) const;
    // The quad alone, inside its own particle bracket and its owner's draw states.
    void RenderQuad();

    const char* GetName() const override;
    bool HasModel() const override { return true; }
    uint16_t GetModelFlags() const override;
    float GetModelAlpha() const override { return 1.0f; }
    bool IsCamera() const override { return false; }
    uint32_t GetFlags() const override { return m_nFlags | kGobFlagTranslucent; }
    void SetFlags(uint32_t bits) override { m_nFlags |= bits; }
    void ClearFlags(uint32_t bits) override { m_nFlags &= ~bits; }
    float GetAlphaProduct() const override { return 1.0f; }
    const Vector& GetPosition() const override { return m_vCentre; }
    const Quaternion& GetOrientation() const override { return Quaternion::Identity; }
    void GetLocalBounds(Vector& outMin, Vector& outMax) const override;
    void GetWorldBounds(Vector& outMin, Vector& outMax) override;
    void SetTimeScale(float, bool) override {}
    float GetTimeScale() const override { return 1.0f; }
    void Update(float) override {}
    void PrepareRender(float) override { UpdateBounds(); }
    void Draw() override { RenderQuad(); }
    float GetSortDepth() const override { return m_fDepth; }

    EmitterPart* m_pOwner = nullptr;
    ParticleVertex m_aVertices[4];
    uint8_t m_bBoundsComputed = 0;
    Vector m_vMin;
    Vector m_vMax;
    float m_fDepth = 0.0f;

private:
    uint32_t m_nFlags = 0;
    Vector m_vCentre;
};

class EmitterPart : public Part
{
public:
    // Made over an emitter node with its update kind; the first emitter part alive makes the shared vertex
    // array.
    EmitterPart(ModelNode* node, int32_t updateKind);
    // Deletes its particles (last first), leaves its scene's lists and buckets and releases its textures;
    // the last emitter part frees the shared vertex array.
    ~EmitterPart() override;

    // Emitter parts alive in the process: the particle pool keeps 50 free particles for each.
    static int32_t GetLiveCount();

    EmitterPart* AsEmitterPart() override { return this; }
    // Listens to its gob's detonate event, then Init.
    void OnAttachToGob() override;
    void Reset() override { Init(); }
    // Emitters draw in the scene's emitter pass, never in the gob's draw walk: they answer visible and the
    // base render operations draw nothing.
    bool IsVisible() override { return true; }
    // A sphere of the bounding radius about the part's origin.
    int GetBoundsShape(Vector* a, Vector* b, float* radius, int flag) override;
    // The node's animatable values, then the local transform.
    void CopyFromNode() override;
    void Render(bool setupOnly) override;

    // Parses the render and blend strings, registers the target search of point-to-point emitters, sets the
    // texture, restarts the timers and the spawn clock, computes the bounds.
    virtual void Init();
    // One step of the kind's spawning and motion.
    virtual void UpdateKind(float dt) = 0;
    // Recomputes the bounding radius.
    virtual void UpdateBounds();
    virtual LightningEmitterPart* AsLightning() { return nullptr; }

    EmitterNode* GetEmitterNode() const;
    // The flag word of the model the emitter belongs to; 0 when it has none.
    uint16_t GetModelFlags() const;
    // The bounding radius, for culling and sorting.
    float GetEmitterRadius() const { return m_fBoundingRadius; }
    // "emitteralwaysanimates": advanced even while culled.
    bool AlwaysAnimates() const;
    // "sorttype": drawn by the emitter pass, filed as a gob, or per particle quad.
    EmitterSortType GetSortType() const;
    uint32_t GetEmitterFlags() const;
    bool HasFlag(uint32_t flag) const { return (GetEmitterFlags() & flag) != 0; }
    float& Param(int index) { return m_afParams[index]; }
    float Param(int index) const { return m_afParams[index]; }
    const char* GetChunkName() const;

    // The scene's entry: nothing while emitters or the scene are off; dt limited to 0.1 and scaled by the
    // owner's time scale and speed (or the scene's time scale), then Step.
    void Update(IScene* scene, float dt);
    // Transform bookkeeping, the kind's update, the bounds.
    void Step(float dt);
    // What stands for the emitter in the gob buckets when it is sorted as a gob.
    ISceneGob* GetRenderItem();

    // ---- Particles (models/emitterspawn.cpp) ----
    // Ages, kills and moves the particles.
    void MoveParticles(float dt);
    // A ready particle, or null when none can be had; the caller appends it.
    Particle* NewParticle(float dt);
    // Spawns n particles (each appended); the k-th is handed to `place` when given.
    void SpawnParticles(int32_t n, float dt);
    // A particle's life ends: a chunk's gob leaves its scene at once, the particle leaves the array (the
    // later ones close up) and goes back to the pool. Nothing for an index out of range.
    void KillParticle(int32_t index);
    // Releases every particle, last first.
    void ReleaseAllParticles();
    void AdvanceFrames(float period);
    void RandomStartFrame(Particle* particle);
    int32_t NextFrame(int32_t frame) const;
    int32_t PrevFrame(int32_t frame) const;
    // Scene collision of a particle that moved from start this step; true when it dies.
    bool Collide(Particle* particle, const Vector& start, float dt);
    void FollowRigid(Particle* particle) const;
    void FollowTranslation(Particle* particle) const;
    // The trail points of Motion_Blur approach the positions.
    void SmoothTrails();
    // The target's position (the point-to-point and lightning goal), false without a target.
    Gob* GetTarget() const { return m_target.Get(); }
    void SetTarget(Gob* gob);
    // Points the target at the object of the first reference part among the children; true when one exists.
    bool SearchTarget();

    // ---- Drawing (models/emitterrender.cpp) ----
    bool BeginDraw();
    void EndDraw(bool fogWasOn);
    // The start the quad modes share: the frame period of the emitter's rate, whether the scene takes the
    // quads one by one (then no draw states are set), and the fog switch EndDraw gives back. The atlas
    // frames advance by the period.
    struct QuadDrawStart
    {
        float period = 0.0f;
        bool perParticle = false;
        bool fogWasOn = false;
    };
    QuadDrawStart BeginQuadDraw();
    // The end of a mode with one list: its `quads` handed to the scene, or drawn with the states put back.
    void FinishQuadDraw(const ParticleVertex* verts, int32_t quads, const QuadDrawStart& start);
    // Colour, alpha and sizes of a particle at its age (or place along a bolt).
    void ParticleLook(const Particle& particle, int32_t index, Vector* colour, float* alpha, float* size,
                      float* sizeY, bool landedSizes) const;
    void RenderFrame(Vector* axis, Quaternion* frame, Vector* up) const;
    void QuadAxes(Vector* right, Vector* up, const Particle& particle, const Vector& B, const Vector& A,
                  const Quaternion& Q) const;
    // Texture-atlas cell of a frame: u from *u0 to *u1, v from *v0 (bottom) to *v1 (top).
    void AtlasCell(int32_t frame, float* u0, float* u1, float* vBottom, float* vTop) const;
    // Vertex colour from the look and the frame-blend weight; alpha kept within 0..255.
    uint32_t VertexColour(const Vector& colour, float alpha, float weight) const;
    void RenderQuads();
    void RenderLinked();
    void RenderMotionBlur();
    // A chunky emitter's gobs follow their particles.
    void PlaceChunks();
    // The quads handed over by the last per-particle render (count = quads of this frame).
    ParticleQuad* GetParticleQuad(int32_t index) { return m_aQuads[size_t(index)].get(); }
    int32_t GetParticleQuadCount() const { return m_nQuadCount; }

    // ---- Counters of what the last frames did (statistics and tests) ----
    float m_fAge = 0.0f;
    int32_t m_nUpdateCount = 0;
    int32_t m_nRenderCount = 0;
    // Quads the last draw of this emitter sent to the device, and the draw calls it made.
    int32_t m_nDrawnQuads = 0;
    int32_t m_nDrawCalls = 0;

    // ---- Instance values ----
    float m_afParams[kEmitterParamCount] = {};
    // The detonate trigger: set by the gob's detonate event (or its controller), cleared by the update.
    uint8_t m_bDetonate = 0;
    // What an animation's detonate controller last wrote; TakeAnimatedDetonate turns a non-zero value into
    // the trigger, as the event would.
    float m_fAnimatedDetonate = 0.0f;
    void TakeAnimatedDetonate()
    {
        if (m_fAnimatedDetonate != 0.0f)
            m_bDetonate = 1;
        m_fAnimatedDetonate = 0.0f;
    }
    float m_fSpawnAccumulator = 0.0f;
    float m_fBoundingRadius = 1.0f;
    // Lightning: t1 counts towards lightningDelay, t2 towards controlptdelay.
    float m_fLightningTimer1 = 10000.0f;
    float m_fLightningTimer2 = 10000.0f;
    int32_t m_nRenderMode = kEmitterRenderNormal;
    int32_t m_nUpdateKind = kEmitterUpdateFountain;
    int32_t m_nBlendMode = kEmitterBlendNormal;
    Vector m_vAxisX;
    Vector m_vAxisY;
    Vector m_vAxisZ;
    Vector m_vCarriedSpawnDistance;
    Vector m_vFollowed;
    Vector m_vFollowedLast;
    Vector m_vWorldPosition;
    Vector m_vWorldPositionLast;
    Quaternion m_qWorldOrientation;
    Quaternion m_qWorldOrientationLast;
    // The particles (owned).
    EngineArray<Particle*> m_aParticles;
    Material m_material;
    uint8_t m_bInitialised = 0;
    // The emitter's switch (Gob::SetEmittersSwitch): 1.0 on, 0.0 off.
    float m_fSwitch = 1.0f;
    // The name of the detonate event this emitter listens to.
    char m_szDetonateEvent[64] = {};

protected:
    // Listens for the gob's "tree attached" to find the target among the children (once).
    void RegisterTargetSearch();

    WeakRef<Gob> m_target;

private:
    bool FollowsOwner() const;
    void ReadFollowed(Vector* out) const;
    void ReadWorldTransform();
    void UpdateFountain(float dt);
    void UpdateExplosion(float dt);
    void UpdateSingle(float dt);
    // Keeps the n quads of the shared array for the scene's per-particle sorting.
    void HandOverQuads(const ParticleVertex* verts, int32_t n);
    friend class FountainEmitterPart;
    friend class ExplosionEmitterPart;
    friend class SingleEmitterPart;

    std::unique_ptr<ISceneGob> m_pRenderItem;
    AnimationEventListener* m_pDetonateListener = nullptr;
    GobNotifyListener* m_pTargetListener = nullptr;
    std::vector<std::unique_ptr<ParticleQuad>> m_aQuads;
    uint32_t m_nSavedAddressU = 0;
    uint32_t m_nSavedAddressV = 0;
    int32_t m_nQuadCount = 0;
};

class FountainEmitterPart : public EmitterPart
{
public:
    explicit FountainEmitterPart(ModelNode* node) : EmitterPart(node, kEmitterUpdateFountain) {}
    void UpdateKind(float dt) override { UpdateFountain(dt); }
};

class ExplosionEmitterPart : public EmitterPart
{
public:
    explicit ExplosionEmitterPart(ModelNode* node) : EmitterPart(node, kEmitterUpdateExplosion) {}
    void UpdateKind(float dt) override { UpdateExplosion(dt); }
};

class SingleEmitterPart : public EmitterPart
{
public:
    explicit SingleEmitterPart(ModelNode* node) : EmitterPart(node, kEmitterUpdateSingle) {}
    void UpdateKind(float dt) override { UpdateSingle(dt); }
};

// The class the node's update string asks for ("Fountain", "Explosion", "Single" compared exactly; anything
// else a lightning emitter), with the node's values copied. Null for a node that is no emitter.
EmitterPart* CreateEmitterPart(ModelNode* node);

// The listener of a gob's detonate animation event that an emitter part registers when it is attached:
// sets the emitter's detonate trigger (`part` is the EmitterPart).
void DetonateEventCallback(Gob* gob, const char* event, void* part, int32_t argument);

// The brackets around every particle drawing.
void BeginParticleRender();
void EndParticleRender();
// Draws and forgets the quads that emitters sorting per particle handed over but the scene did not draw
// (no translucent bucket this frame); the emitter pass runs it.
int32_t GetMaxParticleVerts();
// The shared vertex array (null only when it could not be made); what the last fill wrote.
ParticleVertex* GetParticleVertexArray();

// The largest count of vertices the shared array may hold before it is reallocated.
extern int32_t g_maxParticleVerts;

// Projection helpers of the ribbon and streak paths.
float ScreenSegmentAxes(Vector* side, Vector* along, const Vector& P, const Vector& Q, const Vector& cameraX,
                        const Vector& cameraY, const Vector& cameraZ, float nearDistance,
                        const Vector& cameraPosition);
float ScreenDirectionAxes(Vector* side, Vector* along, const Vector& direction, const Vector& cameraX,
                          const Vector& cameraY);
