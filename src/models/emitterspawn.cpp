// Emitter stepping: the per-frame entry, the spawn rules of the fountain, explosion and single kinds, the
// spawn state of a particle, its motion (ballistic, following the emitter, wind, point to point), its scene
// collision and the stepping of its texture frames.
#include "models/emitterpart.h"

#include "base/qordebug.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/lightningemitter.h"
#include "models/particles.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "scene/verdaninterface.h"
#include "scene/windfield.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kTwoPi = 6.283185307f;

// Uniform in [0, 1) and in [0, 1].
float RandUnit()
{
    return float(crt::rand()) / 32768.0f;
}
// The largest draw gives exactly 1, so (RandClosed() - 0.5f) covers a range that is symmetric
// around zero.
float RandClosed()
{
    return float(crt::rand()) / 32767.0f;
}
// In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(float value)
{
    return crt::FloatToInt(std::nearbyint(value));
}
Vector ZAxisOf(const Quaternion& q)
{
    Vector z;
    return Quaternion::GetZAxis(q, z);
}
Vector Rotated(const Quaternion& q, const Vector& v)
{
    Vector out;
    return Quaternion::Rotate(out, q, v);
}
Quaternion Product(const Quaternion& p, const Quaternion& q)
{
    Quaternion out;
    return Quaternion::Multiply(out, p, q);
}
Vector Normalised(const Vector& v)
{
    Vector out;
    return Vector::Normalized(out, v);
}
// The weights add up to 1, so t = 0 gives p0 and t = 1 gives p3. At t = 0.5 they are 0.125, 0.375,
// 0.375 and 0.125.
Vector CubicBezier(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
    const float s = 1.0f - t;
    return p0 * (s * s * s) + p1 * (3.0f * t * s * s) + p2 * (3.0f * t * t * s) + p3 * (t * t * t);
}

// Frames from s to e inclusive; frame values come from model data, so the difference is taken wide.
int32_t FrameSpan(int32_t s, int32_t e)
{
    // The ends may come in either order: 3 to 7 and 7 to 3 both give 5. Equal ends give 1, so the
    // result can be used as a modulus.
    const int64_t span = std::llabs(int64_t(e) - int64_t(s)) + 1;
    return int32_t(std::min<int64_t>(span, 1 << 30));
}

// The one query every emitter's collisions share.
SceneQuery& SharedCollisionQuery()
{
    // What one ray leaves behind is still there for the next emitter, so Collide has to clear the
    // query before it casts.
    static SceneQuery s_query;
    return s_query;
}
} // namespace

// ---- Particle spawn state

void Particle::PlaceOnGrid(const EmitterPart& emitter, float xs, float ys)
{
    // The point is uniform in a rectangle centred on the emitter. Sizes are full widths in
    // hundredths of a world unit: xs = 200 with a = 1 gives 0.5 * 200 * 0.01 = 1 unit along the X
    // axis.
    const float a = RandClosed();
    const float b = RandClosed();
    m_vPosition = emitter.m_vWorldPosition + emitter.m_vAxisX * ((a - 0.5f) * xs * 0.01f) +
                  emitter.m_vAxisY * ((b - 0.5f) * ys * 0.01f);
}

// Stores the emitter's velocity as a vector and a weight whose product is that velocity, so motion
// can fade it by shrinking the weight alone. For v = (3, 0, 4) the weight is 25 and the vector
// (0.12, 0, 0.16). m_vPosition must already be set, because the turning term depends on the
// particle's distance from the emitter.
void Particle::InheritVelocity(const EmitterPart& emitter, float dt)
{
    const float k = dt > 0.0f ? 1.0f / dt : 0.01f;
    const Vector z0 = ZAxisOf(emitter.m_qWorldOrientationLast);
    const Vector z = ZAxisOf(emitter.m_qWorldOrientation);
    const float r2 = Vector::LengthSquared(emitter.m_vWorldPosition - m_vPosition);
    const Vector v = (emitter.m_vWorldPosition - emitter.m_vWorldPositionLast) * k + (z - z0) * (r2 * k);
    const float w = Vector::LengthSquared(v);
    m_fInheritedWeight = w;
    // A still emitter has zero weight; the test avoids dividing by it.
    m_vInheritedVector = w > 0.0f ? v * (1.0f / w) : Vector{};
}

void Particle::LimitToView(float deadspace, const Vector& view)
{
    Vector a;
    Quaternion::GetYAxis(m_qOrientation, a);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would give
    // NaN; hence the clamp.
    const float e = std::acos(std::clamp(Vector::Dot(a, view), -1.0f, 1.0f));
    const float limit = 1.5707963f - deadspace;
    if (e > limit)
    {
        Vector axis;
        Vector::Cross(axis, view, a);
        // The correction is the excess over the limit plus 0.01 radians, about the axis
        // perpendicular to both directions. With a dead space of 0.2 the limit is about 1.37.
        m_qOrientation = Product(Quaternion::FromAxisAngle(axis, -(e - limit + 0.01f)), m_qOrientation);
    }
}

// Tilts the orientation about a random axis in the emitter's X-Y plane by up to kEmitSpread
// radians. The angle itself is uniform, so directions are denser near the emitter's Z axis.
void Particle::Spread(const EmitterPart& emitter)
{
    const float theta = RandUnit() * kTwoPi;
    const Vector axis = emitter.m_vAxisX * std::cos(theta) + emitter.m_vAxisY * std::sin(theta);
    const float angle = RandUnit() * emitter.Param(kEmitSpread);
    m_qOrientation = Product(Quaternion::FromAxisAngle(axis, angle), m_qOrientation);
    const EmitterNode* node = emitter.GetEmitterNode();
    // The view direction runs from the camera to the particle, so Init must place the particle
    // before it calls Spread.
    if (node && node->m_fDeadSpace != 0.0f)
        if (ICamera* camera = GetCurrentCamera())
            LimitToView(node->m_fDeadSpace, Normalised(m_vPosition - camera->GetPosition()));
}

// The order matters: the position comes first because InheritVelocity and Spread read it, and the
// direction is taken after Spread so that the velocity follows the tilted orientation. Fields that
// change in flight are reset here because the particle may come from the pool.
void Particle::Init(EmitterPart* emitter, float dt, float spawnScale)
{
    m_pOwner = emitter;
    const float xs = emitter->Param(kEmitXSize);
    const float ys = emitter->Param(kEmitYSize);
    if ((xs == 0.0f && ys == 0.0f) || emitter->m_nRenderMode == kEmitterRenderLinked)
        m_vPosition = emitter->m_vWorldPosition;
    else
        PlaceOnGrid(*emitter, spawnScale * xs, spawnScale * ys);
    // Starting the trail at the particle keeps a reused one from stretching back to its former
    // place.
    m_vTrailPoint = m_vPosition;
    const EmitterNode* node = emitter->GetEmitterNode();
    // The node's value is in degrees and is converted to radians here; 90 gives a start angle from
    // 0 up to about 1.57.
    m_fRotation = RandUnit() * (node ? node->m_fInitialRandomRotation : 0.0f) * 0.017453292f;
    m_fInheritedWeight = 0.0f;
    m_vInheritedVector = Vector{};
    if (emitter->HasFlag(kEmitterInheritVel))
        InheritVelocity(*emitter, dt);
    m_qOrientation = emitter->m_qWorldOrientation;
    if (emitter->Param(kEmitSpread) != 0.0f)
        Spread(*emitter);
    m_vDirection = ZAxisOf(m_qOrientation);
    m_nFrame = Nearest(emitter->Param(kEmitFrameStart));
    m_fLastFrameStep = 0.0f;
    m_fFrameClock = 0.0f;
    // The speed is uniform within kEmitRandVel either side of kEmitVelocity: 5 with 2 gives 3 to
    // 7.
    const float speed = emitter->Param(kEmitVelocity) + (RandClosed() - 0.5f) * 2.0f * emitter->Param(kEmitRandVel);
    m_vVelocity = m_vDirection * speed;
    m_bLanded = 0;
    m_fAge = 0.0f;
}

Quaternion ChunkyParticle::ChunkOrientation() const
{
    return Product(Quaternion::FromAxisAngle(m_vDirection, m_fRotation), m_qOrientation);
}

// Here spawnScale sizes the model, so the base class gets 1 and the spawn rectangle keeps its
// size. The base call must come first, since the model is placed from the position and direction
// it sets.
void ChunkyParticle::Init(EmitterPart* emitter, float dt, float spawnScale)
{
    Particle::Init(emitter, dt, 1.0f);
    // Without a model the particle still lives and moves; there is just nothing to place.
    if (!m_pGob)
        return;
    m_pGob->SetScene(GetCurrentScene(), 3);
    m_pGob->SetScale(spawnScale, true);
    m_pGob->PlayAnimation("impact", 1.0f, 1, 0.0f, -1.0f, nullptr);
    m_pGob->SetPosition(m_vPosition.x, m_vPosition.y, m_vPosition.z);
    const Quaternion q = ChunkOrientation();
    m_pGob->SetOrientation(q.w, q.x, q.y, q.z);
}

// ---- The emitter's frame

void EmitterPart::Update(IScene* scene, float dt)
{
    if (!g_bEnableEmitters || (scene && !scene->IsEnabled()))
        return;
    // The limit applies before scaling: a frame of 0.5 s counts as 0.1, and with a scale of 2 Step
    // receives 0.2.
    if (dt >= 0.1f)
        dt = 0.1f;
    float scale = 1.0f;
    // The gob's own time scale and speed replace the scene's time scale rather than multiplying
    // it.
    if (m_pGob)
        scale = m_pGob->GetTimeScale() * m_pGob->GetSpeed();
    else if (scene)
        scale = scene->GetTimeScale();
    Step(dt * scale);
}

bool EmitterPart::FollowsOwner() const
{
    return (m_pGob && HasFlag(kEmitterInheritLocal)) || (HasFlag(kEmitterInheritPart) && m_pParent);
}

// Leaves *out unwritten when there is neither a matching gob nor a parent, so Step calls it only
// after FollowsOwner has returned true. The gob wins when both could be followed.
void EmitterPart::ReadFollowed(Vector* out) const
{
    if (m_pGob && HasFlag(kEmitterInheritLocal))
        *out = m_pGob->GetPosition();
    else if (m_pParent)
    {
        Quaternion ignored;
        m_pParent->GetWorldTransform(out, &ignored);
    }
}

// The axes are cached with the transform because spawning and the curve motion read them directly;
// they must be refreshed together.
void EmitterPart::ReadWorldTransform()
{
    GetWorldTransform(&m_vWorldPosition, &m_qWorldOrientation);
    Quaternion::GetXAxis(m_qWorldOrientation, m_vAxisX);
    Quaternion::GetYAxis(m_qWorldOrientation, m_vAxisY);
    Quaternion::GetZAxis(m_qWorldOrientation, m_vAxisZ);
}

void EmitterPart::Step(float dt)
{
    const bool follows = FollowsOwner();
    // The first step reads the current transform before the "last" values are copied from it, so
    // the emitter does not seem to have jumped to its place in one frame.
    if (!m_bInitialised)
    {
        ReadWorldTransform();
        if (follows)
        {
            ReadFollowed(&m_vFollowed);
            m_vFollowedLast = m_vFollowed;
        }
        if (LightningEmitterPart* lightning = AsLightning())
            lightning->StoreBoltFrame();
        m_bInitialised = 1;
    }
    if (follows)
    {
        m_vFollowedLast = m_vFollowed;
        ReadFollowed(&m_vFollowed);
        // Shifting the old position by the owner's movement leaves just the emitter's own motion
        // in the difference. If owner and emitter both move 2 units, the difference is 0, and
        // neither inherited velocity nor distance spawning sees the ride.
        m_vWorldPositionLast = m_vWorldPosition + (m_vFollowed - m_vFollowedLast);
    }
    else
        m_vWorldPositionLast = m_vWorldPosition;
    m_qWorldOrientationLast = m_qWorldOrientation;
    // Must follow the two copies above, which save the values it overwrites.
    ReadWorldTransform();
    m_fAge += dt;
    ++m_nUpdateCount;
    GetParticleFrameStats().steppedParticles += m_aParticles.count;
    UpdateKind(dt);
    UpdateBounds();
}

// ---- Spawning

Particle* EmitterPart::NewParticle(float dt)
{
    // The result is not yet in m_aParticles: the caller appends it, or gives it to ReleaseParticle
    // when appending fails.
    Particle* particle = nullptr;
    float spawnScale = 1.0f;
    const char* chunkName = GetChunkName();
    if (chunkName[0] != '\0')
    {
        Gob* gob = CreateModelGob(chunkName, nullptr, nullptr, nullptr, nullptr);
        // A missing model is reported but does not stop the spawn; the chunk is created with a
        // null gob and moves without a model.
        if (!gob)
        {
            const Model* model = m_pNode ? AsModel(m_pNode->m_pOwner) : nullptr;
            char message[256];
            std::snprintf(message, sizeof(message),
                          "Chunky particle model %s is missing (used by emitter %s on model %s).", chunkName,
                          GetName(), model ? model->m_szName : "");
            QOR_WARNING(message);
        }
        particle = new (std::nothrow) ChunkyParticle(gob);
        if (!particle)
        {
            // No particle took over the gob, so it has to be deleted here.
            delete gob;
            return nullptr;
        }
        spawnScale = m_afParams[kEmitSizeStart];
    }
    else
        particle = TakePooledParticle();
    if (!particle)
        return nullptr;
    particle->Init(this, dt, spawnScale);
    // Must come after Init, which sets the frame to the start frame.
    RandomStartFrame(particle);
    return particle;
}

void EmitterPart::SpawnParticles(int32_t n, float dt)
{
    // A zero or negative n spawns nothing, and the live limit cuts a request short without saving
    // the rest for later.
    for (int32_t k = 0; k < n && m_aParticles.count < kMaxLiveParticles; ++k)
    {
        Particle* particle = NewParticle(dt);
        if (particle && !m_aParticles.Append(particle))
            ReleaseParticle(particle);
    }
}

void EmitterPart::UpdateFountain(float dt)
{
    // Existing particles move before new ones are added, so a newborn stays at its spawn point
    // until the next step.
    MoveParticles(dt);
    const float birthrate = m_afParams[kEmitBirthrate];
    float rate = birthrate;
    // The model's value decides the modulus: kept where twice it still fits.
    const int32_t k = std::min(Nearest(m_afParams[kEmitRandomBirthRate]), 1 << 20);
    // The offset is drawn anew in each step and runs from -k to k - 1: a birthrate of 10 with k =
    // 3 gives 7 to 12. The result is kept from going negative.
    if (k > 0)
        rate = std::max(birthrate + float(crt::rand() % (2 * k)) - float(k), 0.0f);
    // Leaving here on zero also protects the divisions by rate further down.
    const int32_t n = crt::FloatToInt(rate);
    if (n <= 0)
        return;
    const EmitterNode* node = GetEmitterNode();
    // Without a node, or with spawn type 0, particles are born by elapsed time; otherwise by
    // distance travelled, with rate meaning particles per unit of length.
    if (!node || node->m_nSpawnType == 0)
    {
        // Nothing is born until the accumulator holds one particle's worth of time. At rate 8 that
        // is 0.125 s; with 0.5 s gathered, 8 * 0.5 = 4 are born.
        m_fSpawnAccumulator += dt;
        if (m_fSpawnAccumulator < 1.0f / rate)
            return;
        // Time left over is not carried: the clock starts again with each spawn.
        const int32_t count = crt::FloatToInt(rate * m_fSpawnAccumulator) % (n + 1);
        m_fSpawnAccumulator = 0.0f;
        SpawnParticles(count, dt);
        return;
    }
    // The path starts at the last birth point, which lies behind the old position by the carried
    // remainder. At rate 2 a straight move of 1.2 gives births at 0.5 and 1.0 and carries 0.2 into
    // the next step.
    const Vector start = m_vWorldPositionLast - m_vCarriedSpawnDistance;
    const Vector d = m_vWorldPosition - start;
    const float length = Vector::Length(d);
    const Vector dir = length > 0.0f ? d * (1.0f / length) : d;
    const int32_t count = crt::FloatToInt(length * rate);
    // Only an emitter without a size strings its particles along the path; with a size they keep
    // the place Init gave them.
    const bool onPath = m_afParams[kEmitXSize] == 0.0f && m_afParams[kEmitYSize] == 0.0f;
    for (int32_t i = 0; i < count && m_aParticles.count < kMaxLiveParticles; ++i)
    {
        Particle* particle = NewParticle(dt);
        if (!particle)
            continue;
        if (onPath)
        {
            particle->m_vPosition = start + dir * (float(i + 1) / rate);
            particle->m_vTrailPoint = particle->m_vPosition;
        }
        if (!m_aParticles.Append(particle))
            ReleaseParticle(particle);
    }
    // Uses the full count even if the live limit ended the loop early, so births that were skipped
    // are not made up later.
    m_vCarriedSpawnDistance = d - dir * (float(count) / rate);
}

void EmitterPart::UpdateExplosion(float dt)
{
    const int32_t n = Nearest(m_afParams[kEmitBirthrate]);
    MoveParticles(dt);
    // A birthrate that rounds to zero suppresses the wind push as well, and a negative one gives
    // the push without particles. The trigger is used up in either case.
    if (n != 0 && m_bDetonate)
    {
        const EmitterNode* node = GetEmitterNode();
        Scene* scene = GetCurrentScene();
        if (node && scene && node->m_fBlastRadius != 0.0f)
            scene->GetWindField().AddPush(m_vWorldPosition, node->m_fBlastRadius, node->m_fBlastLength, 1.0f);
        if (n > 0)
            SpawnParticles(n, dt);
    }
    // One trigger, one burst.
    m_bDetonate = 0;
}

void EmitterPart::UpdateSingle(float dt)
{
    const int32_t n = Nearest(m_afParams[kEmitBirthrate]);
    const EmitterNode* node = GetEmitterNode();
    const int32_t m = node ? int32_t(std::min<size_t>(node->m_avBatchPositions.size(), 1u << 20)) : 0;
    // Lowering the birthrate to zero or below is how the particles of this kind are removed.
    if (n <= 0)
    {
        ReleaseAllParticles();
        return;
    }
    // index must be below m. That also guarantees a node, because m is zero without one. Batch
    // positions are in the emitter's space and are turned and moved into the world here.
    auto spawnAt = [&](int32_t index)
    {
        if (m_aParticles.count >= kMaxLiveParticles)
            return;
        Particle* particle = NewParticle(dt);
        if (!particle)
            return;
        particle->m_vPosition = m_vWorldPosition + Rotated(m_qWorldOrientation, node->m_avBatchPositions[size_t(index)]);
        particle->m_vTrailPoint = particle->m_vPosition;
        if (!m_aParticles.Append(particle))
            ReleaseParticle(particle);
    };
    // New particles are left where they were placed for this step; motion begins with the next
    // one.
    if (m_aParticles.count == 0)
    {
        if (m == 0)
            SpawnParticles(1, dt);
        else
            for (int32_t i = 0; i < std::min(n, m); ++i)
                spawnAt(i);
        return;
    }
    if (m != 0)
    {
        // The live number follows the birthrate but cannot exceed the batch positions: n = 5 with
        // 3 positions gives 3. Surplus particles go from the end, so the earlier ones keep their
        // places in the array.
        const int32_t target = std::min(n, m);
        for (int32_t i = m_aParticles.count; i < target; ++i)
            spawnAt(i);
        while (m_aParticles.count > target)
            KillParticle(m_aParticles.count - 1);
    }
    MoveParticles(dt);
}

// ---- Motion

void EmitterPart::KillParticle(int32_t index)
{
    if (index < 0 || index >= m_aParticles.count)
        return;
    Particle* particle = m_aParticles[index];
    // The model is taken out of the scene before the particle that refers to it is released.
    if (ChunkyParticle* chunky = particle->IsChunky(); chunky && chunky->m_pGob)
        chunky->m_pGob->SetScene(nullptr, 3);
    m_aParticles.RemoveAt(index);
    ReleaseParticle(particle);
}

void EmitterPart::ReleaseAllParticles()
{
    while (m_aParticles.count > 0)
        KillParticle(m_aParticles.count - 1);
}

// Carries the particle as if fixed to the emitter: its offset from the old position is turned by
// the change in orientation and attached to the new position. The velocity turns too, so flight
// continues in the same direction relative to the emitter.
void EmitterPart::FollowRigid(Particle* particle) const
{
    Quaternion inverse;
    Quaternion::Inverse(inverse, m_qWorldOrientationLast);
    const Quaternion delta = Product(m_qWorldOrientation, inverse);
    particle->m_vTrailPoint = m_vWorldPosition + Rotated(delta, particle->m_vTrailPoint - m_vWorldPositionLast);
    particle->m_vPosition = m_vWorldPosition + Rotated(delta, particle->m_vPosition - m_vWorldPositionLast);
    particle->m_vVelocity = Rotated(delta, particle->m_vVelocity);
}

// Position and trail point shift by the same amount, so the owner's movement does not stretch the
// trail.
void EmitterPart::FollowTranslation(Particle* particle) const
{
    const Vector moved = m_vFollowed - m_vFollowedLast;
    particle->m_vPosition += moved;
    particle->m_vTrailPoint += moved;
}

void EmitterPart::SmoothTrails()
{
    if (m_nRenderMode != kEmitterRenderMotionBlur)
        return;
    // A blur length of 0 gives c = 1 and puts the trail on the particle; 2 gives 0.5 and 4 gives
    // 0.25, so a greater length lags more. The blend is per call and does not depend on the time
    // step.
    const float c = std::exp2(-m_afParams[kEmitBlurLength] / 2.0f);
    for (Particle* particle : m_aParticles)
        particle->m_vTrailPoint = particle->m_vTrailPoint * (1.0f - c) + particle->m_vPosition * c;
}

void EmitterPart::MoveParticles(float dt)
{
    const float* p = m_afParams;
    const float rotationStep = dt * p[kEmitParticleRot];
    enum
    {
        kFollowNone,
        kFollowRigid,
        kFollowTranslation
    } follow = kFollowNone;
    // Rigid following takes precedence, so a particle is not carried twice when several inherit
    // flags are set.
    if (HasFlag(kEmitterInherit))
        follow = kFollowRigid;
    else if ((HasFlag(kEmitterInheritLocal) && m_pGob) || HasFlag(kEmitterInheritPart))
        follow = kFollowTranslation;
    const bool blur = m_nRenderMode == kEmitterRenderMotionBlur;
    const float c = blur ? std::exp2(-p[kEmitBlurLength] / 2.0f) : 0.0f;
    // With the point-to-point flag but no target this stays null, and the particles take the
    // ballistic branch.
    Gob* target = HasFlag(kEmitterP2P) ? GetTarget() : nullptr;
    Vector goal;
    if (target)
    {
        goal = target->GetPosition();
        // The scatter is drawn once per call, so the particles share one goal within a step. The
        // size is a full width: 2 moves the goal by up to 1 on each axis.
        if (p[kEmitTargetSize] != 0.0f)
        {
            goal.x += (RandClosed() - 0.5f) * p[kEmitTargetSize];
            goal.y += (RandClosed() - 0.5f) * p[kEmitTargetSize];
            goal.z += (RandClosed() - 0.5f) * p[kEmitTargetSize];
        }
    }
    const bool wind = HasFlag(kEmitterAffectedByWind);
    Scene* scene = wind ? GetCurrentScene() : nullptr;
    // Starting at the particle count makes the first particle take a sample. With 50 particles,
    // later samples fall on every fifth; with ten or fewer, each particle takes its own.
    int32_t windCounter = m_aParticles.count;
    Vector windSample;
    // A negative life means no expiry, and so does a single emitter whose node does not loop.
    const bool immortal = p[kEmitLifeExp] < 0.0f ||
                          (m_nUpdateKind == kEmitterUpdateSingle && GetEmitterNode() && GetEmitterNode()->m_nLoop == 0);
    const bool loop = GetEmitterNode() && GetEmitterNode()->m_nLoop != 0;

    auto followAndWind = [&](Particle* particle)
    {
        if (follow == kFollowRigid)
            FollowRigid(particle);
        else if (follow == kFollowTranslation)
            FollowTranslation(particle);
        if (wind && m_aParticles.count > 0)
        {
            // Sampled about ten times a pass; each sample serves the particles after it.
            windCounter += 10;
            if (windCounter / m_aParticles.count >= 1)
            {
                if (scene)
                    windSample = scene->GetWindField().GetWindWithPushes(particle->m_vPosition);
                windCounter -= m_aParticles.count;
            }
            particle->m_vPosition += windSample * dt;
        }
    };

    // Running backwards lets KillParticle(i) remove an entry without disturbing those still to be
    // visited.
    for (int32_t i = m_aParticles.count - 1; i >= 0; --i)
    {
        Particle* particle = m_aParticles[i];
        particle->m_fAge += dt;
        if (!immortal && particle->m_fAge >= p[kEmitLifeExp])
        {
            if (loop)
                particle->m_fAge = 0.0f;
            else
            {
                KillParticle(i);
                continue;
            }
        }
        particle->m_fRotation += rotationStep;
        // One turn is taken off per step, which keeps the angle in range as long as a step turns
        // less than a full circle.
        if (particle->m_fRotation > kTwoPi)
            particle->m_fRotation -= kTwoPi;
        else if (particle->m_fRotation < -kTwoPi)
            particle->m_fRotation += kTwoPi;
        if (blur)
            particle->m_vTrailPoint = particle->m_vTrailPoint * (1.0f - c) + particle->m_vPosition * c;
        // Taken before following and wind, so the collision ray covers the whole movement of the
        // step.
        const Vector start = particle->m_vPosition;

        if (!target)
        {
            // A landed particle is exempt from following, wind and gravity and stays where it came
            // to rest.
            if (!particle->m_bLanded)
            {
                followAndWind(particle);
                particle->m_vPosition +=
                    (particle->m_vInheritedVector * particle->m_fInheritedWeight + particle->m_vVelocity) * dt;
                particle->m_vVelocity.z -= dt * p[kEmitMass] * 9.81f;
                // The inherited part fades by the fraction dt, so a step of 0.1 leaves 90 percent.
                // The lower bound stops a long scaled step from reversing it.
                particle->m_fInheritedWeight *= std::max(1.0f - dt, 0.0f);
            }
        }
        else if (HasFlag(kEmitterP2PSel))
        {
            const Vector targetZ = ZAxisOf(target->GetOrientation());
            if (p[kEmitCombineTime] != 0.0f)
            {
                followAndWind(particle);
                particle->m_vPosition += particle->m_vVelocity * dt;
                particle->m_vVelocity.z -= dt * p[kEmitMass] * 9.81f;
                particle->m_vPosition += particle->m_vInheritedVector * (particle->m_fInheritedWeight * dt);
                particle->m_fInheritedWeight *= std::max(1.0f - dt, 0.0f);
            }
            // Without a positive life there is no progress to measure, so the particle sits at the
            // end of the curve.
            const float t = p[kEmitLifeExp] > 0.0f ? std::min(particle->m_fAge / p[kEmitLifeExp], 1.0f) : 1.0f;
            const Vector curve = CubicBezier(m_vWorldPosition, m_vWorldPosition + m_vAxisZ * p[kEmitP2PBezier2],
                                             goal + targetZ * p[kEmitP2PBezier3], goal, t);
            // The weight is t to the power of 3 * kEmitCombineTime. With 1 and t = 0.5 it is
            // 0.125, so free flight still dominates; at t = 1 the curve has taken over and the
            // particle is at the goal. A value of 0 uses the curve alone.
            const float w = p[kEmitCombineTime] != 0.0f ? std::pow(t * t * t, p[kEmitCombineTime]) : 1.0f;
            // The blended position is stored, so the next step's free flight continues from it.
            particle->m_vPosition = curve * w + particle->m_vPosition * (1.0f - w);
        }
        else
        {
            followAndWind(particle);
            particle->m_vPosition += particle->m_vInheritedVector * (particle->m_fInheritedWeight * dt);
            particle->m_fInheritedWeight *= std::max(1.0f - dt, 0.0f);
            const Vector toGoal = goal - particle->m_vPosition;
            const float length = Vector::Length(toGoal);
            const float threshold = p[kEmitThreshold];
            // With a threshold of zero or more, this exit also keeps length above zero for the
            // division below.
            if (length <= threshold)
            {
                KillParticle(i);
                continue;
            }
            // Drag is the share of velocity kept per second: 0.25 over two half-second steps keeps
            // 0.5 each time, so the result does not depend on the frame rate.
            particle->m_vVelocity *= std::pow(p[kEmitDrag], dt);
            const Vector pull = toGoal * (dt * p[kEmitGrav] / length);
            particle->m_vPosition += pull * dt;
            particle->m_vVelocity += pull;
            // A particle that has not moved keeps its old direction, since a zero vector has none.
            if (Vector::NotEqual(particle->m_vPosition, start))
                particle->m_vDirection = Normalised(particle->m_vPosition - start);
            // The closest point of this step's path to the goal.
            const Vector path = particle->m_vPosition - start;
            const float pathLength2 = Vector::LengthSquared(path);
            // s is the fraction of the path nearest the goal. Starting 3 units before the goal
            // with a path of 6 straight through it gives 0.5, so the particle is caught although
            // it ends 3 units beyond. With no movement s is 0, and the start itself is tested.
            float s = pathLength2 > 0.0f ? Vector::Dot(goal - start, path) / pathLength2 : 0.0f;
            s = std::clamp(s, 0.0f, 1.0f);
            if (Vector::LengthSquared(start + path * s - goal) <= threshold * threshold)
            {
                KillParticle(i);
                continue;
            }
            particle->m_vPosition += particle->m_vVelocity * dt;
            particle->m_vVelocity.z -= dt * p[kEmitMass] * 9.81f;
        }

        if (HasFlag(kEmitterBounce) && Collide(particle, start, dt))
            KillParticle(i);
    }
}

// Casts a ray along this step's movement and bounces or lands the particle where it hits. Returns
// true when the caller should kill the particle; a miss, a bounce or a landing that keeps it gives
// false.
bool EmitterPart::Collide(Particle* particle, const Vector& start, float dt)
{
    Scene* scene = GetCurrentScene();
    if (!scene)
        return false;
    SceneQuery& query = SharedCollisionQuery();
    query.Reset();
    query.ignoreList.count = 0;
    query.ClearMaterialFilters();
    query.AddMaterialFilter(2, false);
    // A chunk must not collide with its own model.
    if (ChunkyParticle* chunky = particle->IsChunky(); chunky && chunky->m_pGob)
        query.ignoreList.Append(chunky->m_pGob);
    Vector hit;
    if (scene->RayQuery(start, particle->m_vPosition, &hit, &query) == kSceneHitNone)
        return false;
    const float o = Vector::Length(particle->m_vPosition - start);
    const float h = Vector::Length(hit - start);
    if (o > 0.0f && dt > 0.0f)
    {
        const Vector m = (particle->m_vPosition - start) * (1.0f / dt);
        // Estimates the velocity at impact by blending from the step's average velocity to its
        // final one by the share of the path covered. An average of 10, a final 6 and a hit
        // halfway give 8.
        particle->m_vVelocity = m + (particle->m_vVelocity - m) * (h / o);
    }
    particle->m_vPosition = hit;
    const Vector n = query.faceNormal;
    const float bounce = m_afParams[kEmitBounceCo];
    if (bounce != 0.0f)
    {
        // g is negative when the particle moves into the face. Velocity (4, 0, -10) on a floor
        // with bounce 0.5 gives g = -10 and becomes (3, 0, 5): the sliding part keeps 75 percent
        // and the normal part is reversed and halved.
        const float g = Vector::Dot(particle->m_vVelocity, n);
        particle->m_vVelocity = (particle->m_vVelocity - n * g) * 0.75f - n * (g * bounce);
        // The test is on the squared speed, so a particle slower than about 0.71 comes to rest
        // instead of bouncing on. With a bounce of 0 it rests at the first contact.
        if (Vector::LengthSquared(particle->m_vVelocity) >= 0.5f)
            return false;
    }
    particle->m_vVelocity = Vector{};
    particle->m_bLanded = 1;
    Quaternion::FromTwoVectors(particle->m_qOrientation, Vector::ZAxis, n);
    particle->m_vDirection = n;
    // Lifts the resting particle slightly off the face it lies on.
    particle->m_vPosition += n * 0.02f;
    // The surface decides whether a landed particle stays: it is killed when the material's flag 0
    // is clear.
    return GetSurfaceMaterialFlag(query.hitMaterial, 0) == 0;
}

// ---- Texture frames

void EmitterPart::AdvanceFrames(float period)
{
    const int32_t s = Nearest(m_afParams[kEmitFrameStart]);
    const int32_t e = Nearest(m_afParams[kEmitFrameEnd]);
    // A zero period would be divided by below, and equal ends leave nothing to step through.
    if (period == 0.0f || s == e)
        return;
    const int32_t span = FrameSpan(s, e);
    const bool upward = m_afParams[kEmitFrameStart] < m_afParams[kEmitFrameEnd];
    const bool randomEach = HasFlag(kEmitterRandom2);
    const bool cycling = HasFlag(kEmitterRandom);
    for (Particle* particle : m_aParticles)
    {
        const float elapsed = particle->m_fAge - particle->m_fFrameClock;
        if (elapsed < period)
            continue;
        const int32_t due = Nearest(std::floor(elapsed / period));
        int32_t stepped = due;
        // Both directions stay within the two ends, because the draw is at most span - 1.
        if (randomEach)
            particle->m_nFrame = upward ? s + crt::rand() % span : s - crt::rand() % span;
        else if (cycling)
        {
            // A very long pause reduces once instead of looping per span.
            const int32_t steps = due % span;
            if (upward)
            {
                particle->m_nFrame += steps;
                // With frames 0 to 3, frame 2 and 6 steps due, 6 % 4 = 2 leads to 4, which wraps
                // to 0.
                while (particle->m_nFrame > e)
                    particle->m_nFrame -= span;
            }
            else
            {
                particle->m_nFrame -= steps;
                while (particle->m_nFrame < e)
                    particle->m_nFrame += span;
            }
        }
        else
        {
            const int64_t left = std::max<int64_t>(
                0, upward ? int64_t(e) - particle->m_nFrame : int64_t(particle->m_nFrame) - e);
            // Without a random flag the sequence stops at the end frame: at frame 5 of 7 with 4
            // steps due, it takes 2.
            stepped = int32_t(std::min<int64_t>(due, left));
            particle->m_nFrame = upward ? particle->m_nFrame + stepped : particle->m_nFrame - stepped;
        }
        particle->m_fLastFrameStep = particle->m_fAge;
        // The clock advances by whole periods rather than to the current age, so the remainder
        // counts towards the next frame. With a period of 0.5 and an age of 1.2, two steps set it
        // to 1.0 and leave 0.2.
        particle->m_fFrameClock += float(stepped) * period;
    }
}

void EmitterPart::RandomStartFrame(Particle* particle)
{
    if (!HasFlag(kEmitterRandom))
        return;
    const float start = m_afParams[kEmitFrameStart];
    // The start frame can be either end or anything between: start 4 and end 1 give a span of 4
    // and frames 4 down to 1.
    const int32_t span = FrameSpan(0, Nearest(m_afParams[kEmitFrameEnd] - start));
    const bool upward = start < m_afParams[kEmitFrameEnd];
    particle->m_nFrame = upward ? Nearest(start + float(crt::rand() % span)) : Nearest(start - float(crt::rand() % span));
}

// Steps towards the end frame, whichever way the range runs, and gives -1 when there is no further
// frame. For 5 down to 2, frame 3 gives 2 and frame 2 gives -1.
int32_t EmitterPart::NextFrame(int32_t frame) const
{
    const float start = m_afParams[kEmitFrameStart];
    const float end = m_afParams[kEmitFrameEnd];
    if (start == end)
        return -1;
    if (start < end)
        return float(frame + 1) <= end ? frame + 1 : -1;
    return float(frame - 1) >= end ? frame - 1 : -1;
}

// The mirror of NextFrame, stepping towards the start frame: for 5 down to 2, frame 4 gives 5 and
// frame 5 gives -1.
int32_t EmitterPart::PrevFrame(int32_t frame) const
{
    const float start = m_afParams[kEmitFrameStart];
    const float end = m_afParams[kEmitFrameEnd];
    if (start == end)
        return -1;
    if (start < end)
        return float(frame - 1) >= start ? frame - 1 : -1;
    return float(frame + 1) <= start ? frame + 1 : -1;
}
