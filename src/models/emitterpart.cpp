// The emitter part as the scene's render list sees it: its sphere, its sort type, its clock, and the item
// that stands for it in the gob buckets.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/particles.h"
#include "scene/animinstance.h"
#include "scene/renderlist.h"

#include <algorithm>

namespace
{
// An emitter sorted as a gob is drawn from bucket 3 like a gob: this item answers for it there.
class EmitterRenderItem final : public ISceneGob
{
public:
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
    const Vector& GetPosition() const override
    {
        Quaternion orientation;
        m_emitter.GetWorldTransform(&m_vPosition, &orientation);
        return m_vPosition;
    }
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
        const Vector& p = GetPosition();
        outMin = p - Vector{r, r, r};
        outMax = p + Vector{r, r, r};
    }
    void SetTimeScale(float, bool) override {}
    float GetTimeScale() const override { return 1.0f; }
    void Update(float) override {}
    void Draw() override { m_emitter.Render(false); }

private:
    EmitterPart& m_emitter;
    uint32_t m_nFlags = 0;
    mutable Vector m_vPosition;
};
} // namespace

namespace
{
int32_t g_nLiveEmitterParts = 0;

// A chunk that is handed back leaves its scene at once; its gob is deleted with it when the frame ends.
void TakeChunkOutOfItsScene(Particle* particle)
{
    ChunkyParticle* chunky = particle->IsChunky();
    if (chunky && chunky->m_pGob)
        chunky->m_pGob->SetScene(nullptr, 3);
}
} // namespace

EmitterPart::EmitterPart(ModelNode* node) : Part(node)
{
    ++g_nLiveEmitterParts;
}

void EmitterPart::OnAttachToGob()
{
    if (m_pGob && !m_pDetonateListener)
        m_pDetonateListener = m_pGob->AddAnimationEvent(DetonateEventCallback, "Detonate", this, 0, 0);
}

void DetonateEventCallback(Gob* /*gob*/, const char* /*event*/, void* part, int32_t /*argument*/)
{
    if (part)
        static_cast<EmitterPart*>(part)->m_fDetonate = 1.0f;
}

EmitterPart::~EmitterPart()
{
    // A gob that goes first has dropped its listeners already.
    if (m_pGob && m_pDetonateListener && m_pGob->m_aAnimationListeners.Find(m_pDetonateListener) >= 0)
        m_pGob->RemoveAnimationEvent(m_pDetonateListener);
    m_pDetonateListener = nullptr;
    // Handed back rather than deleted: a chunk's gob may already be filed for this frame's drawing.
    for (int32_t i = m_aParticles.count - 1; i >= 0; --i)
    {
        Particle* particle = m_aParticles[i];
        m_aParticles.count = i;
        TakeChunkOutOfItsScene(particle);
        ReleaseParticle(particle);
    }
    m_aParticles.Clear();
    --g_nLiveEmitterParts;
    if (m_pGob)
        ForgetScenePart(m_pGob, this);
    // An emitter that goes between culling and drawing is not drawn from the buckets.
    g_aVisibleEmitters.Remove(this);
    if (m_pRenderItem)
        for (EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
            bucket.Remove(m_pRenderItem.get());
}

int32_t EmitterPart::GetLiveCount()
{
    return g_nLiveEmitterParts;
}

void EmitterPart::KillParticle(int32_t index)
{
    if (index < 0 || index >= m_aParticles.count)
        return;
    Particle* particle = m_aParticles[index];
    TakeChunkOutOfItsScene(particle);
    m_aParticles.RemoveAt(index);
    ReleaseParticle(particle);
}

EmitterNode* EmitterPart::GetEmitterNode() const
{
    return AsEmitter(m_pNode);
}

uint16_t EmitterPart::GetModelFlags() const
{
    const Model* model = m_pNode ? AsModel(m_pNode->m_pOwner) : nullptr;
    return model ? model->m_nModelFlags : 0;
}

float EmitterPart::GetEmitterRadius() const
{
    const EmitterNode* node = GetEmitterNode();
    if (!node)
        return 0.0f;
    const float* p = node->m_afParams;
    const float speed = std::max(0.0f, p[kEmitVelocity]) + std::max(0.0f, p[kEmitRandVel]);
    const float travel = std::max(0.0f, p[kEmitLifeExp]) * speed;
    const float size = std::max({p[kEmitSizeStart], p[kEmitSizeMid], p[kEmitSizeEnd], p[kEmitSizeStartY],
                                 p[kEmitSizeMidY], p[kEmitSizeEndY], 0.0f});
    return travel + 0.5f * size;
}

bool EmitterPart::AlwaysAnimates() const
{
    return IsAlwaysAnimated(GetEmitterNode());
}

EmitterSortType EmitterPart::GetSortType() const
{
    const EmitterNode* node = GetEmitterNode();
    if (IsParticleSorted(node))
        return kEmitterDrawnByParticle;
    if (IsGobSorted(node))
        return kEmitterDrawnAsGob;
    return kEmitterDrawnAsEmitter;
}

void EmitterPart::Update(IScene* /*scene*/, float dt)
{
    m_fAge += dt;
    ++m_nUpdateCount;
}

void EmitterPart::Render(bool /*setupOnly*/)
{
    ++m_nRenderCount;
}

ISceneGob* EmitterPart::GetRenderItem()
{
    if (!m_pRenderItem)
        m_pRenderItem = std::make_unique<EmitterRenderItem>(*this);
    return m_pRenderItem.get();
}
