#include "scene/danglybone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/animinstance.h"
#include "scene/cdvolume.h"
#include "scene/scene.h"

namespace
{
constexpr float kFiveDegrees = 0.08726646f;
constexpr float kHalfDegree = 0.008726646f;
constexpr float kTenthDegree = 0.0017453292f;
constexpr float kHundredthDegree = 0.00017453292f;
constexpr int kMaxCollisionPasses = 5;

const DanglyBoneNode& NodeOf(const DanglyBonePart& bone)
{
    return *AsDanglyBone(bone.m_pNode);
}

float LengthOf(const DanglyBonePart& bone)
{
    return std::max(NodeOf(bone).m_fLength, 0.01f);
}

// A mass of 0 in a model file would divide the torque by zero: the bone is then as light as it may be.
float MassOf(const DanglyBonePart& bone)
{
    return std::max(NodeOf(bone).m_fMass, 0.001f);
}

const Quaternion& RestOf(const DanglyBonePart& bone)
{
    return bone.m_pNode->m_qOrientation;
}

Vector Turned(const Quaternion& q, const Vector& v)
{
    Vector out;
    return Quaternion::Rotate(out, q, v);
}

Vector CrossOf(const Vector& a, const Vector& b)
{
    Vector out;
    return Vector::Cross(out, a, b);
}

Vector Unit(const Vector& v)
{
    Vector out;
    return Vector::Normalized(out, v);
}

Quaternion DanglyInverse(const Quaternion& q)
{
    Quaternion out;
    return Quaternion::Inverse(out, q);
}

Vector RotatedAbout(const Vector& v, const Vector& axis, float angle)
{
    Vector out;
    return Vector::RotateAboutAxis(out, v, axis, angle);
}

float AngleOf(const Vector& a, const Vector& b)
{
    const float c = Vector::Dot(Unit(a), Unit(b));
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

Vector PivotOf(const DanglyBonePart& bone, const Vector& parentPosition, const Quaternion& parentOrientation)
{
    return parentPosition + Turned(parentOrientation, bone.m_vPosition);
}

// The bone's local orientation pointing along a parent-frame direction, without twist about the bone
// against its rest orientation.
Quaternion UntwistedLocal(const DanglyBonePart& bone, const Quaternion& pointing)
{
    const float twist = Quaternion::TwistAngleDegrees(pointing, RestOf(bone), Vector::XAxis) * -0.017453292f;
    return pointing * Quaternion::FromAxisAngle(Vector::XAxis, twist);
}

// The volumes the bone collides with: its own, when the node asks for local collisions.
std::vector<const CdVolume*> Candidates(const DanglyBonePart& bone)
{
    std::vector<const CdVolume*> out;
    if (!NodeOf(bone).m_bLocalCollisions)
        return out;
    for (const CdVolume* volume : bone.m_apCollisionParts)
    {
        if (volume)
            out.push_back(volume);
    }
    return out;
}

bool Touches(const DanglyBonePart& bone, const CdVolume& volume, const Vector& tip)
{
    return volume.IsNear(tip, NodeOf(bone).m_fRadius, volume.GetScaledRadiusB());
}

std::vector<const CdVolume*> Touching(const DanglyBonePart& bone, const std::vector<const CdVolume*>& volumes,
                                      const Vector& tip)
{
    std::vector<const CdVolume*> out;
    for (const CdVolume* volume : volumes)
    {
        if (Touches(bone, *volume, tip))
            out.push_back(volume);
    }
    return out;
}

bool TipTouches(const DanglyBonePart& bone, const Vector& tip)
{
    return !Touching(bone, Candidates(bone), tip).empty();
}

const CdVolume* FindNearestVolume(const std::vector<const CdVolume*>& volumes, const Vector& point)
{
    const CdVolume* best = nullptr;
    float bestDistance = 0.0f;
    for (const CdVolume* volume : volumes)
    {
        const float distance = volume->DistanceToSurface(point, volume->GetScaledRadiusB());
        if (!best || distance < bestDistance)
        {
            best = volume;
            bestDistance = distance;
        }
    }
    return best;
}

struct SwingCircle
{
    Vector pivot;
    Vector d;
    Vector e;
    float length;
    Vector TipAt(float t) const { return pivot + (d * std::cos(t) + e * std::sin(t)) * length; }
};

// Capsules and lozenges: the first free 5-degree step up to the limit, refined by bisection from 0 to
// 5 degrees past it.
int32_t StepAndRefine(const DanglyBonePart& bone, const CdVolume& volume, const SwingCircle& circle, float limit,
                      float* outAngle)
{
    float freeAt = -1.0f;
    for (float t = kFiveDegrees;; t += kFiveDegrees)
    {
        const bool last = t >= limit;
        if (last)
            t = limit;
        if (!Touches(bone, volume, circle.TipAt(t)))
        {
            freeAt = t;
            break;
        }
        if (last)
            break;
    }
    if (freeAt < 0.0f)
        return 2;
    float lower = 0.0f;
    float upper = freeAt + kFiveDegrees;
    while (upper > kTenthDegree && lower + kTenthDegree < upper)
    {
        const float mid = (lower + upper) * 0.5f;
        if (Touches(bone, volume, circle.TipAt(mid)))
            lower = mid;
        else
            upper = mid;
    }
    *outAngle = upper;
    return 0;
}

int32_t LimitSwingSphere(const DanglyBonePart& bone, const CdVolume& volume, const Vector& centre,
                         const SwingCircle& circle, float limit, float* outAngle)
{
    const float r = volume.GetScaledRadiusB() + NodeOf(bone).m_fRadius;
    if (Vector::Length(circle.TipAt(0.0f) - centre) > r)
    {
        *outAngle = 0.0f;
        return 0;
    }
    // |pivot + L (cos t d + sin t e) - centre|² = r² as a cos t + b sin t = k.
    const Vector w = circle.pivot - centre;
    const float a = 2.0f * circle.length * Vector::Dot(w, circle.d);
    const float b = 2.0f * circle.length * Vector::Dot(w, circle.e);
    const float k = r * r - Vector::LengthSquared(w) - circle.length * circle.length;
    const float m = std::sqrt(a * a + b * b);
    if (m < 1e-9f)
        return 2;
    float c = k / m;
    if (c < -1.01f || c > 1.01f)
        return 2;
    c = std::clamp(c, -1.0f, 1.0f);
    const float phi = std::atan2(b, a);
    const float spread = std::acos(c);
    float roots[2] = {phi + spread, phi - spread};
    for (float& root : roots)
    {
        if (root < 0.0f)
            root += 2.0f * kPi;
    }
    const float t = std::min(roots[0], roots[1]);
    if (t < 0.0f || t > limit)
        return 2;
    if (!Touches(bone, volume, circle.TipAt(t)))
    {
        *outAngle = t;
        return 0;
    }
    float lower = t;
    float upper = std::min(limit, t + kHalfDegree);
    if (Touches(bone, volume, circle.TipAt(upper)))
        return 2;
    while (upper - lower >= kHundredthDegree)
    {
        const float mid = (lower + upper) * 0.5f;
        if (Touches(bone, volume, circle.TipAt(mid)))
            lower = mid;
        else
            upper = mid;
    }
    *outAngle = upper;
    return 0;
}

DanglyBonePart* AsDangly(Part* part)
{
    return part ? part->AsDanglyBonePart() : nullptr;
}

// The frame's swing: gravity, the pivot's inertia and drag, the torque about the pivot, damping.
Vector ComputeForce(const DanglyBonePart& bone, const Quaternion& parentOrientation, const Vector& tip)
{
    const DanglyBoneNode& node = NodeOf(bone);
    const Vector g = Turned(parentOrientation, Turned(RestOf(bone), node.m_vLocalGravity));
    float m = node.m_fMass;
    if (bone.m_pGob && bone.m_pGob->m_pFirstGobNodePart)
        m *= bone.m_pGob->m_pFirstGobNodePart->m_fGravityMultiplier;
    Vector force = g * m + node.m_vGlobalGravity * m;
    if (bone.m_pGob)
    {
        if (auto* scene = dynamic_cast<Scene*>(bone.m_pGob->GetScene()))
            force += scene->GetWindField().GetWindAt(tip, false);
    }
    return force;
}

void SwingStep(const DanglyBonePart& bone, const Quaternion& parentOrientation, float dt, const Vector& pivot,
               Vector& direction, Vector& axis, float& speed)
{
    const float length = LengthOf(bone);
    const float mass = MassOf(bone);
    Vector force = ComputeForce(bone, parentOrientation, pivot + direction * length);
    if (dt != 0.0f && bone.m_fPreviousStep != 0.0f)
    {
        const Vector before = (bone.m_vPreviousPivot - bone.m_vPivotBack2) * (1.0f / bone.m_fPreviousStep);
        const Vector now = (pivot - bone.m_vPreviousPivot) * (1.0f / dt);
        const Vector acceleration = (now - before) * (1.0f / ((dt + bone.m_fPreviousStep) * 0.5f));
        if (Vector::Length(acceleration) <= 100.0f)
            force += acceleration * (-0.2f * NodeOf(bone).m_fMass);
    }
    if (dt != 0.0f)
    {
        Vector drag = (pivot - bone.m_vPreviousPivot) * (-10.0f / dt);
        const float dragLength = Vector::Length(drag);
        if (dragLength > 50.0f)
            drag *= 50.0f / dragLength;
        force += drag;
    }
    Vector torque = CrossOf(direction, force);
    const float alpha = Vector::Length(torque) / mass;
    Vector::Normalize(torque);
    speed *= 1.0f - dt * bone.m_fDampening;
    if (speed > 0.0f)
    {
        const Vector u = CrossOf(axis, direction) * (length * speed) + CrossOf(torque, direction) * (dt * alpha);
        const Vector spin = CrossOf(direction, u);
        speed = Vector::Length(spin) / length;
        if (speed >= 1e-6f)
            axis = Unit(spin);
        else
        {
            axis = Vector::XAxis;
            speed = 0.0f;
        }
    }
    else
    {
        speed = dt * alpha;
        if (speed > 1e-6f)
            axis = torque;
        else
        {
            axis = Vector::XAxis;
            speed = 0.0f;
        }
    }
    if (speed > 1e-6f)
        direction = RotatedAbout(direction, axis, std::max(0.0f, dt * speed));
    Vector::Normalize(direction);
}

void Slide(const DanglyBonePart& bone, Vector& direction, Vector& axis, float& speed, const Vector& normal,
           float time, const Vector& pivot)
{
    const float length = LengthOf(bone);
    const Vector v = CrossOf(axis, direction) * (length * speed);
    const Vector along = v - normal * Vector::Dot(v, normal);
    const float alongLength = Vector::Length(along);
    auto stop = [&]()
    {
        axis = Vector::XAxis;
        speed = 0.0f;
    };
    if (alongLength <= 1e-6f)
    {
        stop();
        return;
    }
    auto spinFor = [&](float lift)
    {
        Vector u = along + normal * (lift * alongLength);
        u *= alongLength / std::max(Vector::Length(u), 1e-9f);
        return CrossOf(direction, u) * (1.0f / length);
    };
    const Vector spin = spinFor(0.2f);
    const float spinLength = Vector::Length(spin);
    if (spinLength <= 1e-6f)
    {
        stop();
        return;
    }
    const Vector trialAxis = spin * (1.0f / spinLength);
    const float trialSpeed = 0.9f * spinLength;
    const Vector trial = RotatedAbout(direction, trialAxis, trialSpeed * time);
    if (!TipTouches(bone, pivot + trial * length))
    {
        direction = trial;
        axis = trialAxis;
        speed = trialSpeed;
        return;
    }
    const Vector away = spinFor(0.5f);
    const float awayLength = Vector::Length(away);
    if (awayLength <= 1e-6f)
    {
        stop();
        return;
    }
    axis = away * (1.0f / awayLength);
    speed = awayLength;
}

// 0 when the swung direction is free or slid out; 1 when the bone must swing back to rest.
int RespondToCollision(const DanglyBonePart& bone, const Vector& parentPosition,
                       const Quaternion& parentOrientation, const Vector& oldDirection, Vector& direction,
                       Vector& axis, float& speed, float dt)
{
    const Vector pivot = PivotOf(bone, parentPosition, parentOrientation);
    ApplyDanglyConeLimit(bone, parentOrientation, direction);
    Vector resolved = direction;
    const DanglyCollision hit = ResolveDanglyCollision(bone, resolved, pivot, oldDirection);
    if (hit.code == 0)
        return 0;
    if (hit.code != 1)
        return 1;
    direction = resolved;
    Slide(bone, direction, axis, speed, Unit(hit.normal), (1.0f - hit.fraction) * dt, pivot);
    return 0;
}

void Step(DanglyBonePart& bone, const Vector& parentPosition, const Quaternion& parentOrientation, float dt)
{
    const Vector pivot = PivotOf(bone, parentPosition, parentOrientation);
    Vector direction = bone.m_vDirection;
    const Vector wanted = direction;
    const DanglyCollision start = ResolveDanglyCollision(bone, direction, pivot, wanted);
    if (start.code != 0 && start.code != 1)
    {
        ResetDanglyBone(bone, kDanglyReturning, parentPosition, parentOrientation);
        return;
    }
    const Vector oldDirection = direction;
    Vector axis = bone.m_vAngularAxis;
    float speed = bone.m_fAngularSpeed;
    SwingStep(bone, parentOrientation, dt, pivot, direction, axis, speed);
    if (RespondToCollision(bone, parentPosition, parentOrientation, oldDirection, direction, axis, speed, dt) != 0)
    {
        ResetDanglyBone(bone, kDanglyReturning, parentPosition, parentOrientation);
        return;
    }
    speed = std::clamp(speed, -100.0f, 100.0f);
    const Vector local = Turned(DanglyInverse(parentOrientation), direction);
    Quaternion pointing;
    Quaternion::FromTwoVectors(pointing, Vector::XAxis, local);
    bone.m_qOrientation = UntwistedLocal(bone, pointing);
    bone.m_vDirection = direction;
    bone.m_vAngularAxis = axis;
    bone.m_fAngularSpeed = speed;
    bone.m_vPivotBack2 = bone.m_vPreviousPivot;
    bone.m_vPreviousPivot = pivot;
    bone.m_fPreviousStep = dt;
    bone.m_qReference = parentOrientation;
}

void ReturnToRest(DanglyBonePart& bone, const Vector& parentPosition, const Quaternion& parentOrientation, float dt)
{
    bone.m_fPreviousStep += dt;
    const float elapsed = bone.m_fPreviousStep;
    if (elapsed >= kDanglyReturnTime)
    {
        bone.m_vDirection = Turned(parentOrientation * RestOf(bone), Vector::XAxis);
        bone.m_qOrientation = RestOf(bone);
        ResetDanglyBone(bone, kDanglySimulating, parentPosition, parentOrientation);
        return;
    }
    const Vector rest = Turned(RestOf(bone), Vector::XAxis);
    const Vector from = bone.m_vPivotBack2;
    const Vector axis = UnitCrossOrPerpendicular(from, rest);
    const Vector local = RotatedAbout(from, axis, AngleOf(from, rest) * elapsed / kDanglyReturnTime);
    bone.m_vDirection = Turned(parentOrientation, local);
    Quaternion pointing;
    Quaternion::FromTwoVectors(pointing, Vector::XAxis, bone.m_vDirection);
    bone.m_qOrientation = UntwistedLocal(bone, DanglyInverse(parentOrientation) * pointing);
}
} // namespace

Vector UnitCrossOrPerpendicular(const Vector& a, const Vector& b)
{
    Vector out = CrossOf(a, b);
    const float length = Vector::Length(out);
    if (length < 0.00001f)
        return Vector::Perpendicular(out, a);
    return out * (1.0f / length);
}

void ApplyDanglyConeLimit(const DanglyBonePart& bone, const Quaternion& parentOrientation, Vector& direction)
{
    const DanglyBoneNode& node = NodeOf(bone);
    const float c = node.m_fConstraintCos;
    if (c == -1.0f || Vector::IsZero(node.m_vLocalGravity))
        return;
    const Vector axis = Unit(Turned(parentOrientation * RestOf(bone), node.m_vLocalGravity));
    if (Vector::Dot(axis, direction) >= c)
        return;
    const Quaternion turn =
        Quaternion::FromAxisAngle(UnitCrossOrPerpendicular(axis, direction), std::acos(std::clamp(c, -1.0f, 1.0f)));
    direction = Turned(turn, axis);
}

int32_t LimitDanglySwing(const DanglyBonePart& bone, const CdVolume& volume, const Vector& pivot,
                         const Vector& direction, const Vector& axis, float limit, float* outAngle)
{
    const SwingCircle circle{pivot, direction, CrossOf(axis, direction), LengthOf(bone)};
    *outAngle = 0.0f;
    if (volume.AsCdSphere())
        return LimitSwingSphere(bone, volume, volume.GetPoint(), circle, limit, outAngle);
    if (const CdCapsule* capsule = volume.AsCdCapsule())
    {
        if (Vector::Length(capsule->GetPointB() - volume.GetPoint()) < 0.001f)
            return LimitSwingSphere(bone, volume, volume.GetPoint(), circle, limit, outAngle);
        return StepAndRefine(bone, volume, circle, limit, outAngle);
    }
    if (volume.AsCdLozenge())
        return StepAndRefine(bone, volume, circle, limit, outAngle);
    return 100;
}

DanglyCollision ResolveDanglyCollision(const DanglyBonePart& bone, Vector& direction, const Vector& pivot,
                                       const Vector& wanted)
{
    DanglyCollision result;
    const std::vector<const CdVolume*> volumes = Candidates(bone);
    if (volumes.empty())
        return result;
    const float length = LengthOf(bone);
    Vector tip = pivot + direction * length;
    const std::vector<const CdVolume*> touching = Touching(bone, volumes, tip);
    if (touching.empty())
        return result;
    const Vector wantedTip = pivot + wanted * length;
    const std::vector<const CdVolume*> touchingWanted = Touching(bone, volumes, wantedTip);
    float theta = 0.0f;
    Vector axis;
    const CdVolume* volume = nullptr;
    const bool moving = touchingWanted.empty();
    if (moving)
    {
        theta = AngleOf(direction, wanted);
        axis = UnitCrossOrPerpendicular(direction, wanted);
        volume = FindNearestVolume(touching, tip);
    }
    else
    {
        volume = FindNearestVolume(touchingWanted, wantedTip);
        Vector away;
        volume->GetSurfaceNormal(&away, pivot);
        axis = UnitCrossOrPerpendicular(wanted, away);
        theta = AngleOf(wanted, away);
        direction = wanted;
        tip = wantedTip;
    }
    float remaining = theta;
    for (int pass = 0;; ++pass)
    {
        if (remaining <= 0.0f || pass >= kMaxCollisionPasses)
        {
            result.code = 2;
            return result;
        }
        float swing = 0.0f;
        if (LimitDanglySwing(bone, *volume, pivot, direction, axis, remaining, &swing) != 0)
        {
            if (pass == 0 && moving)
            {
                direction = wanted;
                tip = wantedTip;
                break;
            }
            result.code = 2;
            return result;
        }
        direction = RotatedAbout(direction, axis, swing);
        remaining -= swing;
        tip = pivot + direction * length;
        const std::vector<const CdVolume*> still = Touching(bone, volumes, tip);
        if (still.empty())
            break;
        volume = FindNearestVolume(still, tip);
    }
    result.fraction = moving && theta > 0.0f ? std::clamp((theta - remaining) / theta, 0.0f, 1.0f) : 1.0f;
    if (Vector::IsNaN(direction) || std::fabs(Vector::Length(direction) - 1.0f) >= 0.001f)
    {
        result.code = 100;
        return result;
    }
    volume->GetSurfaceNormal(&result.normal, tip);
    Vector::Normalize(direction);
    result.code = 1;
    return result;
}

void ResetDanglyBone(DanglyBonePart& bone, int32_t mode, const Vector& parentPosition,
                     const Quaternion& parentOrientation)
{
    const Vector pivot = PivotOf(bone, parentPosition, parentOrientation);
    if (mode == kDanglySimulating)
    {
        bone.m_vAngularAxis = Vector::XAxis;
        bone.m_fAngularSpeed = 0.0f;
        bone.m_vPivotBack2 = pivot;
        bone.m_vPreviousPivot = pivot;
        bone.m_fPreviousStep = kDanglyMaxStep;
        bone.m_qReference = parentOrientation;
        bone.m_nMode = kDanglySimulating;
    }
    else if (mode == kDanglyReturning)
    {
        bone.m_vPivotBack2 = Turned(DanglyInverse(parentOrientation), bone.m_vDirection);
        bone.m_fPreviousStep = 0.0f;
        bone.m_fAngularSpeed = kDanglyReturnTime;
        bone.m_nMode = kDanglyReturning;
    }
}

void UpdateDanglyChain(DanglyBonePart& bone, const Vector& parentPosition, const Quaternion& parentOrientation)
{
    const Quaternion restWorld = parentOrientation * RestOf(bone);
    Quaternion::GetXAxis(restWorld, bone.m_vDirection);
    bone.m_qOrientation = RestOf(bone);
    ResetDanglyBone(bone, kDanglySimulating, parentPosition, parentOrientation);
    // The children restart from the frame the solve hangs them from: this bone's pivot turned by its rest
    // orientation. Starting them from the bone's end instead would move their pivot by a bone's length in
    // the first step, and the drag of that jump would kick every bent chain at each settle.
    const Vector pivot = PivotOf(bone, parentPosition, parentOrientation);
    for (Part* child : bone.m_apChildren)
    {
        if (DanglyBonePart* next = AsDangly(child))
            UpdateDanglyChain(*next, pivot, restWorld);
    }
}

void SolveDanglyChain(DanglyBonePart& bone, const Vector& parentPosition, const Quaternion& parentOrientation)
{
    const float scale = bone.m_pGob ? bone.m_pGob->GetTimeScale() : 1.0f;
    const float dt = scale * std::min(g_fEngineFrameTime, kDanglyMaxStep);
    if (bone.m_nMode == kDanglySimulating)
        Step(bone, parentPosition, parentOrientation, dt);
    else if (bone.m_nMode == kDanglyReturning)
        ReturnToRest(bone, parentPosition, parentOrientation, dt);
    else
        return;
    const Vector pivot = PivotOf(bone, parentPosition, parentOrientation);
    const Quaternion world = parentOrientation * bone.m_qOrientation;
    for (Part* child : bone.m_apChildren)
    {
        if (DanglyBonePart* next = AsDangly(child))
            SolveDanglyChain(*next, pivot, world);
    }
}
