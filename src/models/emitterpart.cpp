// Emitter parts: construction, the class by update kind, set-up on attachment, the detonate event and the
// target search, the bounding radius and the render item that stands for an emitter sorted as a gob.
#include "models/emitterpart.h"

#include "models/gob.h"
#include "models/lightningemitter.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/particles.h"
#include "platform/crt/crt.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/windfield.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Keeps an emitter part alive from model node to destruction and answers the scene's questions
// about its size and sorting. CreateEmitterPart picks the class and copies the node's values;
// attachment to a gob then registers the detonate listener and runs Init, which parses the node's
// strings and computes the first bounding radius. The parts share one vertex array, made with the
// first of them, replaced when a draw needs more room and freed with the last. The scene's buckets
// hold plain pointers to an emitter's render item and quads, so the destructor has to take them
// out again.
int32_t g_maxParticleVerts = 1000;

namespace
{
// Incremented in the constructor and decremented in the destructor; reaching zero frees the shared
// vertex array, so a part that is leaked keeps the array allocated.
int32_t g_nLiveEmitterParts = 0;
ParticleVertex* g_pParticleVerts = nullptr;

// An emitter sorted as a gob is drawn from bucket 3 like a gob: this item answers for it there.
class EmitterRenderItem final : public ISceneGob
{
public:
    // The emitter owns this item through m_pRenderItem, so the reference stays valid for the
    // item's whole life.
    explicit EmitterRenderItem(EmitterPart& emitter) : m_emitter(emitter) {}

    const char* GetName() const override { return m_emitter.GetName(); }
    bool HasModel() const override { return true; }
    uint16_t GetModelFlags() const override { return m_emitter.GetModelFlags(); }
    float GetModelAlpha() const override { return 1.0f; }
    bool IsCamera() const override { return false; }
    uint32_t GetFlags() const override { return m_nFlags; }
    void SetFlags(uint32_t bits) override { m_nFlags |= bits; }
    void ClearFlags(uint32_t bits) override { m_nFlags &= ~bits; }
    float GetAlphaProduct() const override
    {
        const Gob* owner = m_emitter.GetGob();
        return owner ? owner->GetAlphaProduct() : 1.0f;
    }
    const Vector& GetPosition() const override { return m_emitter.m_vWorldPosition; }
    const Quaternion& GetOrientation() const override { return Quaternion::Identity; }
    void GetLocalBounds(Vector& outMin, Vector& outMax) const override
    {
        const float r = m_emitter.GetEmitterRadius();
        outMin = {-r, -r, -r};
        outMax = {r, r, r};
    }
    void GetWorldBounds(Vector& outMin, Vector& outMax) override
    {
        const float r = m_emitter.GetEmitterRadius();
        outMin = m_emitter.m_vWorldPosition - Vector{r, r, r};
        outMax = m_emitter.m_vWorldPosition + Vector{r, r, r};
    }
    void SetTimeScale(float, bool) override {}
    float GetTimeScale() const override { return 1.0f; }
    void Update(float) override {}
    // The buckets are prepared once a frame: the emitter steps then.
    void PrepareRender(float dt) override { m_emitter.Update(GetCurrentScene(), dt); }
    void Draw() override
    {
        // The bucket draws outside the scene's emitter pass, so the item tests the emitter switch
        // and opens and closes the particle bracket itself.
        if (!g_bEnableEmitters)
            return;
        VertexProgramManager::Get().ForgetCurrentProgram();
        BeginParticleRender();
        m_emitter.Render(false);
        EndParticleRender();
    }
    // The absolute distance of the emitter along the camera's forward axis.
    float GetSortDepth() const override
    {
        ICamera* camera = GetCurrentCamera();
        if (!camera)
            return 0.0f;
        // The absolute value makes an emitter 5 units behind the camera sort like one 5 units in
        // front of it.
        return std::fabs(Vector::Dot(m_emitter.m_vWorldPosition - camera->GetPosition(), camera->GetForward()));
    }

private:
    EmitterPart& m_emitter;
    uint32_t m_nFlags = 0;
};

// Exact comparison, terminating zero included, of a fixed-size field.
bool FieldIs(const char* field, size_t size, const char* text)
{
    const size_t length = std::strlen(text);
    // The length test comes first so that memcmp never reads past the field. "Single" needs 7
    // matching bytes, terminator included, so "Singles" and "single" both fail, and so does a text
    // that fills the field without room for its zero.
    return length < size && std::memcmp(field, text, length + 1) == 0;
}

void OnTargetSearch(Gob* /*gob*/, int32_t /*key*/, void* user, void* /*argument*/)
{
    static_cast<EmitterPart*>(user)->SearchTarget();
}
} // namespace

ParticleVertex* GetParticleVertexArray()
{
    return g_pParticleVerts;
}

// Answers 0 while there is no array, although g_maxParticleVerts keeps its number then: that
// number is the size the next first emitter will ask for.
int32_t GetMaxParticleVerts()
{
    return g_pParticleVerts ? g_maxParticleVerts : 0;
}

// Kept apart so that the render paths can grow it (models/emitterrender.cpp).
bool GrowParticleVertexArray(int32_t vertices)
{
    // The old array is deleted before the new one is made and its contents are not copied. Callers
    // must therefore grow before they fill, and fetch the pointer again afterwards.
    if (g_pParticleVerts && vertices <= g_maxParticleVerts)
        return true;
    delete[] g_pParticleVerts;
    g_pParticleVerts = nullptr;
    // Doubling leaves room for an emitter that keeps growing: with 1000 vertices held, a request
    // for 1500 allocates 3000, and later requests up to 3000 return at once.
    const int32_t wanted = std::max(vertices * 2, 8);
    g_pParticleVerts = new (std::nothrow) ParticleVertex[size_t(wanted)];
    // After a failure the pointer is null and the old array is gone, so a render path that gets
    // false has to give up its draw; a later call tries again.
    if (!g_pParticleVerts)
        return false;
    g_maxParticleVerts = wanted;
    return true;
}

EmitterPart* CreateEmitterPart(ModelNode* node)
{
    // AsEmitter yields null for a node of another type, and the caller gets null instead of a
    // part.
    EmitterNode* emitter = AsEmitter(node);
    if (!emitter)
        return nullptr;
    EmitterPart* part = nullptr;
    const char* update = emitter->m_szUpdate;
    if (FieldIs(update, sizeof(emitter->m_szUpdate), "Fountain"))
        part = new FountainEmitterPart(node);
    else if (FieldIs(update, sizeof(emitter->m_szUpdate), "Explosion"))
        part = new ExplosionEmitterPart(node);
    else if (FieldIs(update, sizeof(emitter->m_szUpdate), "Single"))
        part = new SingleEmitterPart(node);
    else
        part = new LightningEmitterPart(node);
    // Runs once the object is complete, and replaces the defaults the constructor put into
    // m_afParams with the node's own values.
    part->CopyFromNode();
    return part;
}

EmitterPart::EmitterPart(ModelNode* node, int32_t updateKind) : Part(node), m_nUpdateKind(updateKind)
{
    m_afParams[kEmitPercentStart] = 255.0f;
    m_afParams[kEmitPercentMid] = 255.0f;
    m_afParams[kEmitPercentEnd] = 255.0f;
    m_afParams[kEmitBlurLength] = 1.0f;
    m_afParams[kEmitNumControlPts] = 1.0f;
    ++g_nLiveEmitterParts;
    if (!g_pParticleVerts)
    {
        // A failed allocation is tolerated here: the pointer stays null, and the next emitter
        // built or the next GrowParticleVertexArray call tries again.
        g_pParticleVerts = new (std::nothrow) ParticleVertex[size_t(std::max(g_maxParticleVerts, 8))];
        if (g_pParticleVerts)
            g_maxParticleVerts = std::max(g_maxParticleVerts, 8);
    }
}

EmitterPart::~EmitterPart()
{
    if (m_pGob)
    {
        // A gob that goes first has dropped its listeners already.
        if (m_pDetonateListener && m_pGob->m_aAnimationListeners.Find(m_pDetonateListener) >= 0)
            m_pGob->RemoveAnimationEvent(m_pDetonateListener);
        // A listener the gob no longer holds is ignored.
        if (m_pTargetListener)
            m_pGob->RemoveNotifyListener(m_pTargetListener);
    }
    m_pDetonateListener = nullptr;
    m_pTargetListener = nullptr;
    // Handed back rather than deleted: a chunk's gob may already be filed for this frame's drawing.
    ReleaseAllParticles();
    m_aParticles.Clear();
    m_material.ReleaseTextures();
    if (m_pGob)
        ForgetScenePart(m_pGob, this);
    // An emitter that goes between culling and drawing is not drawn from the buckets.
    g_aVisibleEmitters.Remove(this);
    // Goes through the whole pool of quads and not just those of the last frame, in each bucket,
    // because the items are freed with the members right after this body and a pointer left behind
    // would dangle.
    for (EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
    {
        if (m_pRenderItem)
            bucket.Remove(m_pRenderItem.get());
        for (const std::unique_ptr<ParticleQuad>& quad : m_aQuads)
            bucket.Remove(quad.get());
    }
    // g_maxParticleVerts is not reset here, so a size reached by growing is used again when the
    // next first emitter makes the array.
    if (--g_nLiveEmitterParts == 0)
    {
        delete[] g_pParticleVerts;
        g_pParticleVerts = nullptr;
    }
}

int32_t EmitterPart::GetLiveCount()
{
    return g_nLiveEmitterParts;
}

void EmitterPart::CopyFromNode()
{
    if (const EmitterNode* node = GetEmitterNode())
    {
        std::copy(std::begin(node->m_afParams), std::end(node->m_afParams), m_afParams);
        m_bDetonate = node->m_bDetonate;
    }
    Part::CopyFromNode();
}

void EmitterPart::OnAttachToGob()
{
    const EmitterNode* node = GetEmitterNode();
    // The listener test keeps a second attachment from registering the event twice. A negative
    // code listens for plain "Detonate", while code 3 listens for "Detonate3".
    if (m_pGob && node && !m_pDetonateListener)
    {
        if (node->m_nDetonateCode < 0)
            std::snprintf(m_szDetonateEvent, sizeof(m_szDetonateEvent), "Detonate");
        else
            std::snprintf(m_szDetonateEvent, sizeof(m_szDetonateEvent), "Detonate%d", int(node->m_nDetonateCode));
        m_pDetonateListener = m_pGob->AddAnimationEvent(DetonateEventCallback, m_szDetonateEvent, this, 10, 1);
    }
    Init();
}

void DetonateEventCallback(Gob* /*gob*/, const char* /*event*/, void* part, int32_t /*argument*/)
{
    // Only raises the flag; the explosion itself is left to the emitter's next update.
    // UpdateBounds reads the flag too, so an explosion about to go off already has a radius.
    if (part)
        static_cast<EmitterPart*>(part)->m_bDetonate = 1;
}

void EmitterPart::Init()
{
    const EmitterNode* node = GetEmitterNode();
    if (!node)
        return;
    static const struct
    {
        const char* name;
        int32_t mode;
    } kRenderModes[] = {
        {"Normal", kEmitterRenderNormal},
        {"Billboard_to_World_Z", kEmitterRenderBillboardWorldZ},
        {"Billboard_to_Local_Z", kEmitterRenderBillboardLocalZ},
        {"Linked", kEmitterRenderLinked},
        {"Aligned_to_World_Z", kEmitterRenderAlignedWorldZ},
        {"Aligned_to_Particle_Dir", kEmitterRenderAlignedParticleDir},
        {"Motion_Blur", kEmitterRenderMotionBlur},
    };
    // Render names are compared exactly, case included, so "linked" or an unknown name stays at
    // kEmitterRenderOther. The blend names further down ignore case.
    m_nRenderMode = kEmitterRenderOther;
    for (const auto& entry : kRenderModes)
        if (FieldIs(node->m_szRender, sizeof(node->m_szRender), entry.name))
        {
            m_nRenderMode = entry.mode;
            break;
        }
    m_bInitialised = 0;
    if (node->m_nFlags & kEmitterP2P)
        RegisterTargetSearch();

    // The copy is one byte longer than the field and zeroed first, so it ends in a terminator even
    // when the field is full; the string compare relies on that. The texture name is treated the
    // same way.
    char blend[sizeof(node->m_szBlend) + 1] = {};
    std::memcpy(blend, node->m_szBlend, sizeof(node->m_szBlend));
    if (crt::stricmp(blend, "Normal") == 0)
        m_nBlendMode = kEmitterBlendNormal;
    else if (crt::stricmp(blend, "PunchThrough") == 0 || crt::stricmp(blend, "Punch-Through") == 0)
        m_nBlendMode = kEmitterBlendPunchThrough;
    else
        m_nBlendMode = kEmitterBlendAdditive;

    char texture[sizeof(node->m_szTexture) + 1] = {};
    std::memcpy(texture, node->m_szTexture, sizeof(node->m_szTexture));
    m_material.SetTextureNames(texture, "NULL", "NULL", "NULL");

    m_fLightningTimer1 = 10000.0f;
    m_fLightningTimer2 = 10000.0f;
    m_vCarriedSpawnDistance = Vector{};
    m_fSpawnAccumulator = 0.0f;
    UpdateBounds();
    // Last and current transform start out equal, so a difference taken between them shows no
    // movement before the first step.
    m_vWorldPositionLast = m_vWorldPosition;
    m_qWorldOrientationLast = m_qWorldOrientation;
}

void EmitterPart::RegisterTargetSearch()
{
    // Init runs again on every Reset; the null test keeps those runs from adding a second
    // listener.
    if (m_pGob && !m_pTargetListener)
        m_pTargetListener = m_pGob->AddNotifyListener(OnTargetSearch, kGobEventTreeAttached, this, 10.0f, 1);
}

void EmitterPart::SetTarget(Gob* gob)
{
    m_target.Assign(gob);
}

bool EmitterPart::SearchTarget()
{
    // The first reference part among the children wins, so the order of the children decides the
    // target. Bounds are recomputed at once because the distance to the target is part of the
    // radius.
    for (Part* child : m_apChildren)
    {
        ReferencePart* reference = child ? child->AsReferencePart() : nullptr;
        if (!reference)
            continue;
        SetTarget(reference->m_pInstancedGob);
        UpdateBounds();
        return true;
    }
    // With no reference child the listener is dropped, and later tree events no longer search.
    // Clearing the pointer lets a later Init register it again.
    if (m_pGob && m_pTargetListener)
        m_pGob->RemoveNotifyListener(m_pTargetListener);
    m_pTargetListener = nullptr;
    return false;
}

void EmitterPart::UpdateBounds()
{
    const float* p = m_afParams;
    const bool explosion = m_nUpdateKind == kEmitterUpdateExplosion;
    // Nothing to see gives radius 0: no live particles, and either a zero birthrate or an
    // explosion that has not been triggered. A pending detonation falls through so that the burst
    // is not culled before it spawns.
    if (m_aParticles.count == 0 && (p[kEmitBirthrate] == 0.0f || explosion) && !(explosion && m_bDetonate))
    {
        m_fBoundingRadius = 0.0f;
        return;
    }
    // A negative life expectancy sets no limit to how far a particle travels and would turn the
    // product below negative, so a fixed radius is used.
    if (p[kEmitLifeExp] < 0.0f)
    {
        m_fBoundingRadius = 100.0f;
        return;
    }
    float r = std::max(p[kEmitXSize] * 0.01f, p[kEmitYSize] * 0.01f);
    float v = p[kEmitVelocity] + p[kEmitRandVel];
    if (Scene* scene = GetCurrentScene())
        v += Vector::Length(scene->GetWindField().GetWindAt(m_vWorldPosition, false));
    // Farthest travel in one life, v*t plus half g*t*t, with wind speed counted in v. With a spawn
    // size of 100, speed 3 plus random 1, life 2, no mass, wind or target, this gives 1 + 2 * 4 =
    // 9; a start size of 0.5 makes it 9.5, and the margin at the end 11.875.
    r += p[kEmitLifeExp] * (v + std::fabs(p[kEmitMass] * -9.81f) * p[kEmitLifeExp] * 0.5f);
    if (const Gob* target = GetTarget())
        r += 2.0f * Vector::Length(target->GetPosition() - m_vWorldPosition);
    if (GetChunkName()[0] == '\0')
        r += std::max({p[kEmitSizeStart], p[kEmitSizeMid] / 2, p[kEmitSizeEnd] / 2, p[kEmitSizeStartY] / 2,
                       p[kEmitSizeMidY] / 2, p[kEmitSizeEndY] / 2});
    else if (m_aParticles.count > 0)
    {
        // The first chunk's bounding sphere stands for the others; the sprite sizes play no part
        // for chunks.
        ChunkyParticle* chunk = m_aParticles[0]->IsChunky();
        if (chunk && chunk->m_pGob)
        {
            Vector centre;
            float radius = 0.0f;
            chunk->m_pGob->GetBoundingSphere(&centre, &radius);
            r += radius;
        }
    }
    r *= 1.25f;
    m_fBoundingRadius = r < 0.0f ? 100.0f : r;
}

int EmitterPart::GetBoundsShape(Vector* a, Vector* /*b*/, float* radius, int /*flag*/)
{
    *a = Vector{};
    *radius = m_fBoundingRadius;
    return 3;
}

EmitterNode* EmitterPart::GetEmitterNode() const
{
    return AsEmitter(m_pNode);
}

uint32_t EmitterPart::GetEmitterFlags() const
{
    const EmitterNode* node = GetEmitterNode();
    return node ? node->m_nFlags : 0;
}

const char* EmitterPart::GetChunkName() const
{
    // The field need not hold its terminator: the copy below always has one.
    static char s_name[sizeof(EmitterNode::m_szChunkName) + 1];
    const EmitterNode* node = GetEmitterNode();
    if (!node)
        return "";
    // The buffer is static and shared by all emitters: the next call on any of them overwrites it,
    // so the result must be used at once and not stored.
    std::memcpy(s_name, node->m_szChunkName, sizeof(node->m_szChunkName));
    s_name[sizeof(node->m_szChunkName)] = '\0';
    return s_name;
}

uint16_t EmitterPart::GetModelFlags() const
{
    const Model* model = m_pNode ? AsModel(m_pNode->m_pOwner) : nullptr;
    return model ? model->m_nModelFlags : 0;
}

bool EmitterPart::AlwaysAnimates() const
{
    return IsAlwaysAnimated(GetEmitterNode());
}

EmitterSortType EmitterPart::GetSortType() const
{
    const EmitterNode* node = GetEmitterNode();
    // Sorting by particle is tested first, so it wins for a node that meets both tests.
    if (IsParticleSorted(node))
        return kEmitterDrawnByParticle;
    if (IsGobSorted(node))
        return kEmitterDrawnAsGob;
    return kEmitterDrawnAsEmitter;
}

ISceneGob* EmitterPart::GetRenderItem()
{
    // Made on first request and kept until the emitter dies, so the buckets see the same pointer
    // each frame.
    if (!m_pRenderItem)
        m_pRenderItem = std::make_unique<EmitterRenderItem>(*this);
    return m_pRenderItem.get();
}
