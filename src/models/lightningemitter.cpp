/*
 * Drives an electric bolt through two timers kept by UpdateKind. When the control-point timer runs
 * out, Regenerate lays a new curve; when the shorter-term timer runs out, NewEndpoints moves the
 * two ends; otherwise Follow carries the existing bolt along with emitter and target. After either
 * of the first two, BuildBolt strings particles on the curve and records the frame that Follow
 * later measures against. Branches are parts of the same class whose points are written by the
 * main bolt in PlaceBranches, which needs the particles BuildBolt has just positioned. The main
 * bolt also updates its active branches, after its own work is done.
 */
#include "models/lightningemitter.h"

#include "models/gob.h"
#include "models/particles.h"
#include "platform/crt/crt.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kBoltPi = 3.14159265f;
// Model data decides these counts; beyond them a bolt would only cost memory (more particles than a
// ribbon draws, more branches than can be told apart).
constexpr int32_t kMaxBoltBranches = 32;
constexpr int32_t kMaxControlPoints = 1000;

// As long as rand() stays within 0..32767 this stays below 1, while BoltRandClosed can reach 1
// exactly.
float BoltRandUnit()
{
    return float(crt::rand()) / 32768.0f;
}
float BoltRandClosed()
{
    return float(crt::rand()) / 32767.0f;
}
// 2 selects the Z axis; any other value gives the X axis.
Vector BoltAxis(const Quaternion& q, int which)
{
    Vector out;
    if (which == 2)
        return Quaternion::GetZAxis(q, out);
    return Quaternion::GetXAxis(q, out);
}
Vector BoltRotate(const Quaternion& q, const Vector& v)
{
    Vector out;
    return Quaternion::Rotate(out, q, v);
}
Vector BoltNormalised(const Vector& v)
{
    Vector out;
    return Vector::Normalized(out, v);
}
Vector BoltPerpendicular(const Vector& v)
{
    Vector out;
    return Vector::Perpendicular(out, v);
}
// Cubic Bezier: t = 0 gives p0 and t = 1 gives p3, while p1 and p2 only pull on the curve. At t =
// 0.5 the weights are 0.125, 0.375, 0.375 and 0.125.
Vector BezierPoint(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
    const float s = 1.0f - t;
    return p0 * (s * s * s) + p1 * (3.0f * t * s * s) + p2 * (3.0f * t * t * s) + p3 * (t * t * t);
}
// The slope of BezierPoint at t, not normalised: at t = 0 it is three times p1 - p0. Regenerate
// uses its direction alone and sets the length itself.
Vector BezierDerivative(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
    const float s = 1.0f - t;
    return (p1 - p0) * (3.0f * s * s) + (p2 - p1) * (6.0f * s * t) + (p3 - p2) * (3.0f * t * t);
}
// v turned by `first` and then by `second`.
Vector TurnTwice(const Quaternion& first, const Quaternion& second, const Vector& v)
{
    return BoltRotate(second, BoltRotate(first, v));
}
} // namespace

LightningEmitterPart::~LightningEmitterPart()
{
    DeleteBranches();
}

// The destructor does not free a part's own m_pBranchTarget, so the main bolt has to do it here
// for each branch. The active count goes back to 0 along with the lists, which keeps the loops
// over active branches from running on stale entries.
void LightningEmitterPart::DeleteBranches()
{
    for (LightningEmitterPart* branch : m_aBranches)
    {
        if (!branch)
            continue;
        delete branch->m_pBranchTarget;
        branch->m_pBranchTarget = nullptr;
        delete branch;
    }
    m_aBranches.clear();
    m_aBranchAttach.clear();
    m_nActiveBranches = 0;
}

void LightningEmitterPart::Init()
{
    EmitterPart::Init();
    m_afParams[kEmitLifeExp] = 1.0f;
    RegisterTargetSearch();
    // Old branches go first, so a repeated Init does not pile up a second set.
    DeleteBranches();
    const EmitterNode* node = GetEmitterNode();
    const int32_t branches = node ? std::clamp(node->m_nNumBranches, 0, kMaxBoltBranches) : 0;
    m_aControlPoints.clear();
    m_aPrevControlPoints.clear();
    m_aTangents.clear();
    m_aPrevTangents.clear();
    // Already past the delay, so the first UpdateKind with a target regenerates the bolt instead
    // of waiting a full period.
    m_fLightningTimer2 = m_afParams[kEmitControlPtDelay] + 1.0f;
    for (int32_t i = 0; i < branches; ++i)
    {
        LightningEmitterPart* branch = new LightningEmitterPart(m_pNode);
        // InitBranch, not Init: Init would read the same node's branch count and create branches
        // of branches without end.
        branch->InitBranch();
        m_aBranches.push_back(branch);
        // Kept the same length as m_aBranches; PlaceBranches writes both by the same index.
        m_aBranchAttach.push_back(0);
    }
}

// Called on a freshly constructed part in place of Init. The four point lists get exactly two
// entries, which PlaceBranches then writes by index 0 and 1 without checking.
void LightningEmitterPart::InitBranch()
{
    CopyFromNode();
    EmitterPart::Init();
    m_aControlPoints.assign(2, Vector{});
    m_aPrevControlPoints.assign(2, Vector{});
    m_aTangents.assign(2, Vector{});
    m_aPrevTangents.assign(2, Vector{});
    m_aBranches.clear();
    m_aBranchAttach.clear();
    m_nActiveBranches = 0;
    m_bBranch = 1;
    m_pBranchTarget = new Gob("_VRD_lightningbranch");
    SetTarget(m_pBranchTarget);
    m_afParams[kEmitXSize] = 0.0f;
    m_afParams[kEmitYSize] = 0.0f;
    m_afParams[kEmitTargetSize] = 0.0f;
    // Both timers start at their limits, so any update with dt above 0 builds the branch at once.
    m_fLightningTimer2 = m_afParams[kEmitControlPtDelay];
    m_fLightningTimer1 = m_afParams[kEmitLightningDelay];
}

void LightningEmitterPart::StoreBoltFrame()
{
    const Gob* target = GetTarget();
    m_vBoltVector = target ? target->GetPosition() - m_vWorldPosition : Vector{};
    m_vBoltEmitter = m_vWorldPosition;
}

void LightningEmitterPart::UpdateBounds()
{
    const Gob* target = GetTarget();
    if (!target)
    {
        m_fBoundingRadius = 0.0f;
        return;
    }
    const float* p = m_afParams;
    m_fBoundingRadius = Vector::Length(target->GetPosition() - m_vWorldPosition) +
                        std::max({p[kEmitSizeStart], p[kEmitSizeMid], p[kEmitSizeEnd], p[kEmitSizeStartY],
                                  p[kEmitSizeMidY], p[kEmitSizeEndY]});
}

// Runs one step of the bolt. Without a target all particles are released and the timers stand
// still. The control-point timer is tested first because a full regeneration includes new end
// points, which is why it resets both timers.
void LightningEmitterPart::UpdateKind(float dt)
{
    if (!GetTarget())
    {
        ReleaseAllParticles();
        return;
    }
    for (Particle* particle : m_aParticles)
    {
        // While the two values are still equal, age and frame clock start over, so that dt is
        // counted from zero.
        if (particle->m_fAge == particle->m_fLastFrameStep)
        {
            particle->m_fAge = 0.0f;
            particle->m_fLastFrameStep = 0.0f;
            particle->m_fFrameClock = 0.0f;
        }
        particle->m_fAge += dt;
    }
    SmoothTrails();
    m_fLightningTimer1 += dt;
    m_fLightningTimer2 += dt;
    bool build = true;
    bool regenerated = false;
    if (m_fLightningTimer2 > m_afParams[kEmitControlPtDelay])
    {
        m_fLightningTimer1 = 0.0f;
        m_fLightningTimer2 = 0.0f;
        Regenerate();
        regenerated = true;
    }
    else if (m_fLightningTimer1 <= m_afParams[kEmitLightningDelay])
    {
        // Between rebuilds the bolt keeps its shape and is merely moved. A branch does not do this
        // for itself, as the main bolt's Follow carries its points.
        if (!m_bBranch)
            Follow();
        build = false;
    }
    else
    {
        m_fLightningTimer1 = 0.0f;
        NewEndpoints();
    }
    if (build)
    {
        const EmitterNode* node = GetEmitterNode();
        const bool smooth = !m_bBranch && node && node->m_nControlPtSmoothing != 0;
        const float delay = m_afParams[kEmitControlPtDelay];
        // Weight of the new control points against the previous ones. With smoothing and a delay
        // of 0.4, a build right after Regenerate has s = 0 and shows the old curve, and one 0.1 s
        // later has s = 0.25. Without smoothing, for a branch, or with a zero delay that could not
        // be divided by, s = 1 shows the new points directly.
        const float s = smooth && delay != 0.0f ? m_fLightningTimer2 / delay : 1.0f;
        BuildBolt(s, dt);
        // Branches get new places only with a new curve, and only after BuildBolt, since they
        // start from particle positions.
        if (regenerated)
            PlaceBranches();
    }
    // Updated last, so that branches placed or marked for rebuilding above are drawn up in this
    // same step.
    for (int32_t b = 0; b < m_nActiveBranches && b < int32_t(m_aBranches.size()); ++b)
        m_aBranches[size_t(b)]->UpdateKind(dt);
}

// Replaces the first and last control points and their tangents; the points between them and the
// previous lists keep their values. Does nothing for a branch, whose ends are set by
// PlaceBranches.
void LightningEmitterPart::NewEndpoints()
{
    Gob* target = GetTarget();
    if (m_bBranch || !target)
        return;
    if (m_aControlPoints.size() < 2)
    {
        m_aControlPoints.resize(2);
        m_aTangents.resize(2);
        m_aPrevControlPoints.resize(2);
        m_aPrevTangents.resize(2);
    }
    const float y = BoltRandClosed();
    const float x = BoltRandClosed();
    const float z = BoltRandClosed();
    const float size = m_afParams[kEmitTargetSize];
    // A random point in a cube centred on the target: with a size of 2 each axis is off by at most
    // 1.
    const Vector goal = target->GetPosition() + Vector{x - 0.5f, y - 0.5f, z - 0.5f} * size;
    // The start is a random point of the emitter's rectangle, drawn as a spawn would be.
    Particle temporary;
    temporary.PlaceOnGrid(*this, m_afParams[kEmitXSize], m_afParams[kEmitYSize]);
    const float length = m_afParams[kEmitTangentLength];
    m_aControlPoints.front() = temporary.m_vPosition;
    m_aControlPoints.back() = goal;
    m_aTangents.front() = m_vAxisZ * length;
    // Negated because a tangent points along the direction of travel: the bolt arrives against the
    // target's Z axis. BuildBolt subtracts this tangent to get the inner handle, which gives the
    // same point as p2 in Regenerate.
    m_aTangents.back() = -BoltAxis(target->GetOrientation(), 2) * length;
}

// Lays a new curve: the current points become the previous ones, the ends are redrawn, and the
// points between are taken from one large Bezier and then scattered. Does nothing for a branch, so
// its two points survive the timer running out.
void LightningEmitterPart::Regenerate()
{
    Gob* target = GetTarget();
    if (m_bBranch || !target)
        return;
    const float distance = Vector::Length(target->GetPosition() - m_vWorldPosition);
    // The parameter is a density per unit of distance. At distance 10 and density 0.25 this is 2.5
    // + 0.5 = 3 inner points, so the lists hold 5. The cap is applied before the conversion to
    // keep a huge float out of FloatToInt.
    const float wanted = distance * m_afParams[kEmitNumControlPts] + 0.5f;
    const int32_t n = std::clamp(crt::FloatToInt(std::min(wanted, float(kMaxControlPoints))), 0, kMaxControlPoints);
    const size_t oldSize = m_aControlPoints.size();
    // Copied before the resize and before any new point is written, or there would be no old curve
    // to blend from.
    m_aPrevControlPoints = m_aControlPoints;
    m_aPrevTangents = m_aTangents;
    for (std::vector<Vector>* list : {&m_aControlPoints, &m_aPrevControlPoints, &m_aTangents, &m_aPrevTangents})
        list->resize(size_t(n) + 2);
    NewEndpoints();
    const float length = m_afParams[kEmitTangentLength];
    const Vector p0 = m_aControlPoints.front();
    const Vector p3 = m_aControlPoints.back();
    const Vector p1 = p0 + m_vAxisZ * length;
    const Vector p2 = p3 + BoltAxis(target->GetOrientation(), 2) * length;
    for (int32_t j = 1; j <= n; ++j)
    {
        // Evenly spaced and clear of both ends: with n = 3, t is 0.25, 0.5 and 0.75.
        const float t = float(j) / float(n + 1);
        m_aControlPoints[size_t(j)] = BezierPoint(p0, p1, p2, p3, t);
        m_aTangents[size_t(j)] = BoltNormalised(BezierDerivative(p0, p1, p2, p3, t)) * length;
    }
    const float radius = m_afParams[kEmitControlPtRadius];
    const float spread = m_afParams[kEmitTangentSpread];
    for (int32_t j = 1; j <= n; ++j)
    {
        if (radius != 0.0f)
        {
            // Anywhere from -radius to +radius along a random direction; a draw of 0.75 gives half
            // the radius.
            const float magnitude = (BoltRandClosed() - 0.5f) * 2.0f * radius;
            const float heading = BoltRandUnit() * 360.0f;
            const float pitch = BoltRandUnit() * 180.0f;
            Quaternion q;
            Quaternion::FromEulerDegrees(q, heading, pitch, 0.0f);
            m_aControlPoints[size_t(j)] += BoltAxis(q, 2) * magnitude;
        }
        if (spread != 0.0f)
        {
            Vector& tangent = m_aTangents[size_t(j)];
            const float u1 = BoltRandUnit();
            const float u2 = BoltRandUnit();
            const float toRadians = kBoltPi / 180.0f;
            // Spread is in degrees. The tangent is tilted about a perpendicular axis and rolled
            // about itself, each by its own random share of the spread.
            Quaternion turn;
            Quaternion::Multiply(turn, Quaternion::FromAxisAngle(tangent, u2 * spread * toRadians),
                                 Quaternion::FromAxisAngle(BoltPerpendicular(tangent), u1 * spread * toRadians));
            tangent = BoltRotate(turn, tangent);
        }
    }
    // New points start without a blend.
    for (size_t k = oldSize; k < m_aControlPoints.size(); ++k)
    {
        // With previous equal to current, the mix in BuildBolt gives the same point for every s.
        // Growing from 4 to 6 points, this covers indices 4 and 5.
        m_aPrevControlPoints[k] = m_aControlPoints[k];
        m_aPrevTangents[k] = m_aTangents[k];
    }
}

// Places the particles on the curve for blend weight s, then shakes them. It returns early,
// leaving positions and the stored frame as they were, when there is no target, fewer than two
// control points, or too few particles to be had.
void LightningEmitterPart::BuildBolt(float s, float dt)
{
    Gob* target = GetTarget();
    if (!target || m_aControlPoints.size() < 2)
        return;
    const float distance = Vector::Length(target->GetPosition() - m_vWorldPosition);
    const float byLength = std::min(distance * m_afParams[kEmitLightningSubDiv], float(kMaxDrawnParticles));
    // At least two particles, because both ends are set without a check and the spacing divides by
    // count - 1.
    const int32_t wanted = std::max(byLength > 0.0f ? crt::FloatToInt(byLength) : 0, 2);
    while (m_aParticles.count < wanted)
    {
        Particle* particle = NewParticle(dt);
        if (!particle)
            break;
        if (!m_aParticles.Append(particle))
        {
            ReleaseParticle(particle);
            break;
        }
    }
    while (m_aParticles.count > wanted)
        KillParticle(m_aParticles.count - 1);
    if (m_aParticles.count != wanted)
        return;

    const size_t points = m_aControlPoints.size();
    std::vector<Vector> P(points), T(points);
    for (size_t k = 0; k < points; ++k)
    {
        const Vector& prevP = k < m_aPrevControlPoints.size() ? m_aPrevControlPoints[k] : m_aControlPoints[k];
        const Vector& prevT = k < m_aPrevTangents.size() ? m_aPrevTangents[k] : m_aTangents[k];
        P[k] = m_aControlPoints[k] * s + prevP * (1.0f - s);
        T[k] = m_aTangents[k] * s + prevT * (1.0f - s);
    }
    const int32_t count = m_aParticles.count;
    m_aParticles[0]->m_vPosition = P.front();
    m_aParticles[count - 1]->m_vPosition = P.back();
    // Each pair of neighbouring control points covers an equal share of the range 0 to 1, whatever
    // their real distance.
    const float segment = 1.0f / float(points - 1);
    for (int32_t i = 1; i < count - 1; ++i)
    {
        const float r = float(i) / float(count - 1);
        size_t f = 0;
        float segmentStart = 0.0f;
        // Finds the pair that r falls in. With 5 points a segment is 0.25 wide, so r = 0.3 moves
        // on to f = 1 and gives t = 0.05 / 0.25 = 0.2. The small slack keeps a value on a boundary
        // in the earlier segment, which can push t just above 1, hence the min below. The test on
        // f keeps f + 1 a valid index.
        while (r > segmentStart + segment + 0.001f && f + 2 < points)
        {
            ++f;
            segmentStart += segment;
        }
        const float t = std::min((r - segmentStart) / segment, 1.0f);
        const float u = 1.0f - t;
        // The handles are P + T on the near side and P - T on the far side. Two neighbouring
        // segments share the tangent at their joint, so the curve passes through it without a
        // kink.
        m_aParticles[i]->m_vPosition = P[f] * (u * u * u) + (P[f] + T[f]) * (3.0f * t * u * u) +
                                       (P[f + 1] - T[f + 1]) * (3.0f * t * t * u) + P[f + 1] * (t * t * t);
    }

    const Vector d = m_aParticles[0]->m_vPosition - m_aParticles[count - 1]->m_vPosition;
    if (!Vector::IsZero(d))
    {
        const float dLength = Vector::Length(d);
        // The largest shift along the bolt, half the average spacing before scaling: length 10
        // with 20 particles and both scales at 1 gives 0.25 either way.
        const Vector step = BoltNormalised(d) * (dLength * 0.5f / float(count) *
                                                 m_afParams[kEmitLightningScale] * m_fScale);
        Vector w = BoltRotate(m_qWorldOrientation, BoltPerpendicular(d));
        const float zigzag = m_afParams[kEmitLightningZigzag];
        for (int32_t i = 1; i < count - 1; ++i)
        {
            if (zigzag != 0.0f)
            {
                Vector turned;
                // The turn adds up from particle to particle, since w keeps the result. With
                // zigzag 0 all particles are pushed towards the same side.
                Vector::RotateAboutAxis(turned, w, d, (BoltRandClosed() - 0.5f) * 2.0f * zigzag * kBoltPi / 180.0f);
                w = turned;
            }
            // Tapers the sideways push towards the ends. With 20 particles, 2 * m is 0.1 at i = 1
            // and 1 at i = 10, then falls again; the two end particles are not moved at all.
            float m = float(i) / float(count);
            if (m > 0.5f)
                m = 1.0f - m;
            const float sideways = BoltRandUnit();
            const float lengthways = BoltRandClosed();
            m_aParticles[i]->m_vPosition +=
                w * (sideways * 2.0f * m * m_afParams[kEmitLightningRadius]) + step * ((lengthways - 0.5f) * 2.0f);
        }
        for (int32_t b = 0; b < m_nActiveBranches && b < int32_t(m_aBranches.size()); ++b)
        {
            LightningEmitterPart* branch = m_aBranches[size_t(b)];
            branch->m_vWorldPosition = branch->m_aControlPoints.front();
            // At the limit, so the branch's own update passes its delay and it flickers in step
            // with the main bolt.
            branch->m_fLightningTimer1 = m_afParams[kEmitLightningDelay];
        }
    }
    StoreBoltFrame();
}

// Picks how many branches show and where each leaves the bolt. The count is cleared first, so each
// early return leaves no branch active; a bolt shorter than one unit has none.
void LightningEmitterPart::PlaceBranches()
{
    m_nActiveBranches = 0;
    const int32_t count = m_aParticles.count;
    if (m_aBranches.empty() || count < 2)
        return;
    const Vector first = m_aParticles[0]->m_vPosition;
    const Vector bolt = m_aParticles[count - 1]->m_vPosition - first;
    const float boltLength = Vector::Length(bolt);
    if (boltLength < 1.0f)
        return;
    // None up to all of them: three branches give 0 to 3.
    const int32_t active = crt::rand() % (int32_t(m_aBranches.size()) + 1);
    if (active == 0)
        return;
    m_nActiveBranches = active;
    const Vector a = bolt * (1.0f / boltLength);
    const Vector p = BoltPerpendicular(a);
    const float length = m_afParams[kEmitTangentLength];
    Gob* target = GetTarget();
    for (int32_t b = 0; b < active; ++b)
    {
        LightningEmitterPart* branch = m_aBranches[size_t(b)];
        // Position along the bolt, from 0.1 to just under 0.9, so no branch leaves from the very
        // ends.
        const float f = BoltRandUnit() * 0.8f + 0.1f;
        // Relies on the size parameters being consecutive in the enum. The further along the
        // branch starts, the thinner it is: f = 0.25 keeps 75 percent. Scaling from the main
        // bolt's values stops the shrinking from adding up over repeated placements.
        for (int k = kEmitSizeStart; k <= kEmitSizeEndY; ++k)
            branch->m_afParams[k] = (1.0f - f) * m_afParams[k];
        // Nearest particle: f = 0.25 with 20 particles gives 4.75 + 0.5 = 5.25, so index 5.
        const int32_t attach = std::clamp(crt::FloatToInt(f * float(count - 1) + 0.5f), 0, count - 1);
        m_aBranchAttach[size_t(b)] = attach;
        const Vector start = m_aParticles[attach]->m_vPosition;
        branch->m_vWorldPosition = start;
        branch->m_aControlPoints[0] = start;
        // A branch from the second half runs on to the target. It leaves at up to 45 degrees from
        // the bolt's axis, rolled to a random side, and arrives with the main bolt's end tangent.
        if (f > 0.5f)
        {
            branch->m_afParams[kEmitTargetSize] = m_afParams[kEmitTargetSize];
            branch->m_aControlPoints[1] = target ? target->GetPosition() : start;
            const float tilt = BoltRandUnit() * kBoltPi / 4.0f;
            const float roll = BoltRandUnit() * 2.0f * kBoltPi;
            branch->m_aTangents[0] =
                TurnTwice(Quaternion::FromAxisAngle(p, tilt), Quaternion::FromAxisAngle(a, roll), a) * length;
            branch->m_aTangents[1] = m_aTangents.empty() ? Vector{} : m_aTangents.back();
        }
        else
        {
            // A branch from the first half ends in free space. For a bolt of length 8 the end lies
            // 2 to 4 units further along and 1 to 4 units off to the side. As the forward part is
            // never zero, the direction d below can be normalised.
            const float half = boltLength * 0.5f;
            const float s1 = (BoltRandUnit() + 1.0f) * 0.5f * half;
            const float s2 = (BoltRandUnit() * 0.75f + 0.25f) * half;
            const float theta = BoltRandUnit() * 2.0f * kBoltPi;
            const Vector end = start + a * s1 + BoltRotate(Quaternion::FromAxisAngle(a, theta), p) * s2;
            branch->m_aControlPoints[1] = end;
            branch->m_afParams[kEmitTargetSize] = 0.0f;
            const Vector d = BoltNormalised(end - start);
            const float tilt = BoltRandUnit() * kBoltPi / 4.0f;
            const float roll = BoltRandUnit() * 2.0f * kBoltPi;
            branch->m_aTangents[0] =
                TurnTwice(Quaternion::FromAxisAngle(BoltPerpendicular(d), tilt), Quaternion::FromAxisAngle(d, roll), d) *
                length;
            // BuildBolt subtracts the end tangent, so the opposite sign puts both handles off to
            // the same side and the branch bends in a single arch.
            branch->m_aTangents[1] = -branch->m_aTangents[0];
        }
        branch->m_aPrevControlPoints = branch->m_aControlPoints;
        branch->m_aPrevTangents = branch->m_aTangents;
        const Vector& end = branch->m_aControlPoints[1];
        // The branch measures its length to this gob, so it has to stand where the last control
        // point is.
        if (branch->m_pBranchTarget)
            branch->m_pBranchTarget->SetPosition(end.x, end.y, end.z);
        // Makes the branch build itself in the update loop that follows in UpdateKind.
        branch->m_fLightningTimer2 = m_afParams[kEmitControlPtDelay];
        branch->m_fLightningTimer1 = m_afParams[kEmitLightningDelay];
    }
}

// Moves the finished bolt rigidly from the frame stored by StoreBoltFrame to the present one: turn
// about the old emitter position, then shift to the new. With the emitter at the origin and the
// target going from (10,0,0) to (0,10,0), a point at (5,0,0) lands on (0,5,0). Lengths are kept,
// so a change of distance shows only at the next rebuild.
void LightningEmitterPart::Follow()
{
    Gob* target = GetTarget();
    if (m_bBranch || !target)
        return;
    const Vector emitter = m_vWorldPosition;
    const Vector goal = target->GetPosition();
    // The stored frame is left alone here, so slow drift adds up over several steps until it
    // passes 0.1 and is then carried in one go.
    if (Vector::Length(emitter - m_vBoltEmitter) < 0.1f && Vector::Length(goal - (m_vBoltEmitter + m_vBoltVector)) < 0.1f)
        return;
    Quaternion q;
    Quaternion::FromTwoVectors(q, m_vBoltVector, goal - emitter);
    // A copy, because every carry below must turn about the old position.
    const Vector origin = m_vBoltEmitter;
    auto carry = [&](Vector& x) { x = BoltRotate(q, x - origin) + emitter; };
    auto turn = [&](Vector& v) { v = BoltRotate(q, v); };
    for (Vector& x : m_aControlPoints)
        carry(x);
    for (Vector& x : m_aPrevControlPoints)
        carry(x);
    for (Particle* particle : m_aParticles)
        carry(particle->m_vPosition);
    for (Vector& v : m_aTangents)
        turn(v);
    for (Vector& v : m_aPrevTangents)
        turn(v);
    for (int32_t b = 0; b < m_nActiveBranches && b < int32_t(m_aBranches.size()); ++b)
    {
        LightningEmitterPart* branch = m_aBranches[size_t(b)];
        for (Vector& x : branch->m_aControlPoints)
            carry(x);
        for (Vector& x : branch->m_aPrevControlPoints)
            carry(x);
        for (Vector& v : branch->m_aTangents)
            turn(v);
        for (Vector& v : branch->m_aPrevTangents)
            turn(v);
        carry(branch->m_vWorldPosition);
        if (branch->m_pBranchTarget)
        {
            Vector end = branch->m_pBranchTarget->GetPosition();
            carry(end);
            branch->m_pBranchTarget->SetPosition(end.x, end.y, end.z);
        }
    }
    // The next call measures from here; with the old frame left in place the same movement would
    // be applied twice.
    m_vBoltVector = goal - emitter;
    m_vBoltEmitter = emitter;
}

void LightningEmitterPart::RenderBranches()
{
    // Entries past the active count exist but were not placed for this curve, so they are not
    // drawn.
    for (int32_t b = 0; b < m_nActiveBranches && b < int32_t(m_aBranches.size()); ++b)
        m_aBranches[size_t(b)]->RenderLinked();
}
