/*
 * Turns a model node's points into sphere, capsule and lozenge shapes and answers distance,
 * push-out and contact queries on them. A creator builds a volume and copies the node's points,
 * scaled but not yet placed; UpdateWorld later places them afresh from the node, so answers are in
 * world space only once it has run. Each distance query finds the nearest points between the bare
 * shape and a point, segment or other shape, then works from their squared distance. Radii stay
 * out of the stored geometry, so one shape can be tested with different ones.
 */
#include "scene/cdvolume.h"

#include <algorithm>
#include <cmath>

#include "base/geometry.h"
#include "models/gob.h"
#include "models/modelrecords.h"

namespace
{
Vector Direction(const Vector& v)
{
    Vector out;
    return Vector::Normalized(out, v);
}

// Vectors shorter than minimum give the fallback, so minimum has to be above zero to keep the
// division away from a zero length. The fallback is returned as it stands, without being
// normalised.
Vector NormalisedOr(const Vector& v, float minimum, const Vector& fallback)
{
    const float length = Vector::Length(v);
    return length < minimum ? fallback : v * (1.0f / length);
}

// Needs at least one point, since points[0] seeds both corners and the loop starts at 1. Seeding
// from a real point keeps the origin out of the box: one point at (5, 5, 5) with margin 1 gives
// (4, 4, 4) to (6, 6, 6).
void GrowBounds(Vector* outMin, Vector* outMax, const Vector* points, int count, float margin)
{
    Vector low = points[0];
    Vector high = points[0];
    for (int i = 1; i < count; ++i)
    {
        Vector::Min(low, low, points[i]);
        Vector::Max(high, high, points[i]);
    }
    *outMin = low - Vector{margin, margin, margin};
    *outMax = high + Vector{margin, margin, margin};
}

// The shape inflated by r: the point just beyond the surface from the shape's point q towards c.
bool PushBeyond(float d2, float r, const Vector& q, const Vector& c, Vector* out)
{
    // d2 is the squared distance between q and c, and a distance of exactly r still counts as a
    // hit. With q at the origin, c at (1, 0, 0) and r = 2, 1 is within 4 and the result is (2.002,
    // 0, 0). On a miss out is left as it was.
    if (d2 > r * r)
        return false;
    *out = q + Direction(c - q) * (r * 1.001f);
    return true;
}
} // namespace

// ---- Creation --------------------------------------------------------------------------------------------

CdSphere* CreateCdSphere(ModelNode* node)
{
    if (!node || !::AsCdSphere(node))
        return nullptr;
    auto* volume = new CdSphere(node);
    // The constructor only hands the node to the base, so the node's points reach the shape
    // through this call.
    volume->SetupFromNode();
    return volume;
}

CdCapsule* CreateCdCapsule(ModelNode* node)
{
    if (!node || !::AsCdSegment(node))
        return nullptr;
    auto* volume = new CdCapsule(node);
    volume->SetupFromNode();
    return volume;
}

CdLozenge* CreateCdLozenge(ModelNode* node)
{
    if (!node || !::AsCdQuad(node))
        return nullptr;
    auto* volume = new CdLozenge(node);
    volume->SetupFromNode();
    return volume;
}

CdCapsule* CdVolume::CdVolumeSegment(ModelNode* node)
{
    return node && ::AsCdSegment(node) ? new CdCapsule(node) : nullptr;
}

// ---- The shared operations -------------------------------------------------------------------------------

float CdVolume::Scale() const
{
    // A volume without a gob counts as unscaled.
    return m_pGob ? m_pGob->GetScale() : 1.0f;
}

Vector CdVolume::ToWorld(const Vector& local, const Vector& position, const Quaternion& orientation) const
{
    Vector turned;
    // Scaling comes before the turn and the move, so the part's position is not scaled itself.
    // With scale 2, no rotation and position (10, 0, 0), local (1, 0, 0) lands on (12, 0, 0).
    Quaternion::Rotate(turned, orientation, local * Scale());
    return position + turned;
}

const Vector* CdVolume::GetPoints() const
{
    // The pointer leads into the volume itself, so its contents change with the next UpdateWorld.
    // The count is not reported: a lozenge gives four points and a capsule one, so the caller has
    // to know the kind before indexing.
    if (const CdLozenge* lozenge = AsCdLozenge())
        return lozenge->m_aCorners.c;
    if (const CdCapsule* capsule = AsCdCapsule())
        return &capsule->m_vPointB;
    return nullptr;
}

const Vector* CdVolume::GetQuadNormal() const
{
    const CdLozenge* lozenge = AsCdLozenge();
    return lozenge ? &lozenge->m_vNormal : nullptr;
}

float CdVolume::GetScaledRadius() const
{
    // The leading :: picks the free function that reads the node; inside the class the member of
    // the same name would hide it.
    return ::AsCdVolume(m_pNode)->m_fRadius * Scale();
}

float CdVolume::GetScaledRadiusB() const
{
    // Radius B is the node's m_fClothRadius. PushOutPoint uses it, and IntersectSegment does when
    // its radius A flag is off.
    return ::AsCdVolume(m_pNode)->m_fClothRadius * Scale();
}

bool CdVolume::PushOutPoint(const Vector& point, Vector* out) const
{
    Vector q;
    return PushBeyond(ClosestPoint(point, &q), GetScaledRadiusB(), q, point, out);
}

bool CdVolume::IsNear(const Vector& point, float extra, float radius) const
{
    Vector q;
    // Both lengths are added before squaring: extra 0.5 and radius 1 reach 1.5, so squared
    // distances up to 2.25 are near. The radius is taken as given, without the gob's scale.
    const float reach = extra + radius;
    return ClosestPoint(point, &q) <= reach * reach;
}

float CdVolume::DistanceToSurface(const Vector& point, float radius) const
{
    Vector q;
    // Negative inside the inflated surface: a point 1 away from the bare shape with radius 3 gives
    // -2.
    return std::sqrt(ClosestPoint(point, &q)) - radius;
}

bool CdVolume::SetSweepMode(int32_t mode)
{
    // A refused mode leaves the earlier mark in place.
    if (mode < 0 || mode > 3)
        return false;
    m_nMark = uint8_t(mode);
    return true;
}

bool CdVolume::AddSweepMode(int32_t mode)
{
    // Unlike SetSweepMode this merges with the mark already there: 1 followed by 2, or 2 followed
    // by 1, gives 3. Modes other than 1 and 2 change nothing.
    if (mode == 1)
        m_nMark = m_nMark == 2 ? 3 : 1;
    else if (mode == 2)
        m_nMark = m_nMark == 1 ? 3 : 2;
    else
        return false;
    return true;
}

int CdVolume::Sweep(CdVolume* other, float ra, float rb)
{
    if (!other || (AsCdLozenge() && other->AsCdLozenge()))
        return 0;
    // The pair is tested in one order: spheres first, then capsules, then lozenges.
    auto rank = [](const CdVolume* v) { return v->AsCdSphere() ? 0 : v->AsCdCapsule() ? 1 : 2; };
    // The radii swap along with the volumes, so each keeps its own. Only a strictly higher rank
    // swaps, so the second call cannot swap back, and equal ranks go straight on. The contacts are
    // stored in the volumes themselves and need no swapping afterwards.
    if (rank(this) > rank(other))
        return other->Sweep(this, rb, ra);
    const float r = ra + rb;
    const CdCapsule* ownCapsule = AsCdCapsule();
    const CdCapsule* otherCapsule = other->AsCdCapsule();
    const CdLozenge* otherLozenge = other->AsCdLozenge();
    Vector own;
    Vector theirs;
    float d2 = 0.0f;
    if (!ownCapsule && !otherCapsule && !otherLozenge)
    {
        // After the ordering, a first volume that is not a capsule must be a sphere here, because
        // two lozenges were turned away above. Its nearest point is therefore its centre in each
        // such branch.
        own = m_vPoint;
        theirs = other->m_vPoint;
        d2 = Vector::LengthSquared(theirs - own);
    }
    else if (!ownCapsule && otherCapsule)
    {
        own = m_vPoint;
        d2 = PointSegmentDistanceSquared(own, other->m_vPoint, otherCapsule->m_vPointB, &theirs);
    }
    else if (ownCapsule && otherCapsule)
        d2 = SegmentSegmentDistanceSquared(m_vPoint, ownCapsule->m_vPointB, other->m_vPoint, otherCapsule->m_vPointB,
                                           &own, &theirs);
    else if (!ownCapsule)
    {
        own = m_vPoint;
        d2 = PointQuadDistanceSquared(own, otherLozenge->m_aCorners, otherLozenge->m_vNormal, &theirs);
    }
    else
        d2 = SegmentQuadDistanceSquared(m_vPoint, ownCapsule->m_vPointB, otherLozenge->m_aCorners,
                                        otherLozenge->m_vNormal, &own, &theirs);
    // A miss returns before either contact is written, so both volumes keep those of their last
    // hit.
    if (d2 > r * r)
        return 0;
    // Each contact lies on its own volume's inflated surface, so the two differ when the shapes
    // overlap. Spheres at (0, 0, 0) and (3, 0, 0) with radii 1 and 2.5 touch, as 9 is within
    // 12.25; the contacts are (1, 0, 0) and (0.5, 0, 0).
    m_vContact = own + Direction(theirs - own) * ra;
    other->m_vContact = theirs + Direction(own - theirs) * rb;
    return 1;
}

// ---- Sphere ----------------------------------------------------------------------------------------------

void CdSphere::SetupFromNode()
{
    m_vPoint = ::AsCdVolume(m_pNode)->m_vPointA * Scale();
}

void CdSphere::GetBounds(Vector* outMin, Vector* outMax, float margin) const
{
    ::GrowBounds(outMin, outMax, &m_vPoint, 1, margin);
}

float CdSphere::ClosestPoint(const Vector& point, Vector* outClosest) const
{
    *outClosest = m_vPoint;
    return Vector::LengthSquared(point - m_vPoint);
}

bool CdSphere::IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const
{
    Vector c;
    // c is the segment's point nearest the centre, so the result lies beside that point and not
    // where the segment first enters the sphere.
    const float d2 = PointSegmentDistanceSquared(m_vPoint, p0, p1, &c);
    return PushBeyond(d2, useRadiusA ? GetScaledRadius() : GetScaledRadiusB(), m_vPoint, c, out);
}

void CdSphere::GetSurfaceNormal(Vector* out, const Vector& point) const
{
    *out = NormalisedOr(point - m_vPoint, 1e-6f, Vector::ZAxis);
}

void CdSphere::UpdateWorld()
{
    Vector position;
    Quaternion orientation;
    GetWorldTransform(&position, &orientation);
    const Vector a = ToWorld(::AsCdVolume(m_pNode)->m_vPointA, position, orientation);
    // The move has to be taken before m_vPoint is overwritten. The first update after setup
    // measures from the unplaced local point.
    m_vMotion = a - m_vPoint;
    m_vPoint = a;
}

// ---- Capsule ---------------------------------------------------------------------------------------------

void CdCapsule::SetupFromNode()
{
    const CdSegmentNode* node = ::AsCdSegment(m_pNode);
    const float s = Scale();
    m_vPoint = node->m_vPointA * s;
    m_vPointB = node->m_vPointB * s;
}

void CdCapsule::GetBounds(Vector* outMin, Vector* outMax, float margin) const
{
    // The box covers the bare segment; a caller that wants the inflated capsule inside it has to
    // pass the radius as the margin.
    const Vector points[2] = {m_vPoint, m_vPointB};
    ::GrowBounds(outMin, outMax, points, 2, margin);
}

float CdCapsule::ClosestPoint(const Vector& point, Vector* outClosest) const
{
    return PointSegmentDistanceSquared(point, m_vPoint, m_vPointB, outClosest);
}

bool CdCapsule::IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const
{
    Vector c;
    Vector q;
    // The query segment goes in first, so c lies on it and q on the capsule's axis. PushBeyond
    // needs them in that order to push outwards from the axis.
    const float d2 = SegmentSegmentDistanceSquared(p0, p1, m_vPoint, m_vPointB, &c, &q);
    return PushBeyond(d2, useRadiusA ? GetScaledRadius() : GetScaledRadiusB(), q, c, out);
}

void CdCapsule::GetSurfaceNormal(Vector* out, const Vector& point) const
{
    // A segment shorter than 0.001 counts as its point A.
    Vector closest = m_vPoint;
    if (Vector::LengthSquared(m_vPointB - m_vPoint) >= 0.001f * 0.001f)
        ClosestPointOnSegment(closest, m_vPoint, m_vPointB, point);
    *out = NormalisedOr(point - closest, 0.001f, Vector::ZAxis);
}

void CdCapsule::UpdateWorld()
{
    Vector position;
    Quaternion orientation;
    GetWorldTransform(&position, &orientation);
    const CdSegmentNode* node = ::AsCdSegment(m_pNode);
    const Vector a = ToWorld(node->m_vPointA, position, orientation);
    const Vector b = ToWorld(node->m_vPointB, position, orientation);
    // The motion is that of the midpoint, so a capsule spinning about its middle reports none
    // although both ends move.
    m_vMotion = (a + b) * 0.5f - (m_vPoint + m_vPointB) * 0.5f;
    m_vPoint = a;
    m_vPointB = b;
}

// ---- Lozenge ---------------------------------------------------------------------------------------------

void CdLozenge::SetupFromNode()
{
    const CdQuadNode* node = ::AsCdQuad(m_pNode);
    const float s = Scale();
    const Vector a = node->m_vPointA * s;
    const Vector b = node->m_vPointB * s;
    const Vector c = node->m_vPointC * s;
    m_vPoint = a;
    MakeParallelogram(m_aCorners, a, b, c);
    Vector n;
    // The order of A, B and C decides which way the normal faces. Swapping B and C would reverse
    // it.
    Vector::Cross(n, b - a, c - a);
    m_vNormal = Direction(n);
}

Vector CdLozenge::GetCentre() const
{
    return (m_aCorners.c[0] + m_aCorners.c[1] + m_aCorners.c[2] + m_aCorners.c[3]) * 0.25f;
}

void CdLozenge::GetBounds(Vector* outMin, Vector* outMax, float margin) const
{
    // Point A is the first corner once the shape is set up, and still counts before.
    const Vector points[5] = {m_vPoint, m_aCorners.c[0], m_aCorners.c[1], m_aCorners.c[2], m_aCorners.c[3]};
    ::GrowBounds(outMin, outMax, points, 5, margin);
}

float CdLozenge::ClosestPoint(const Vector& point, Vector* outClosest) const
{
    return PointQuadDistanceSquared(point, m_aCorners, m_vNormal, outClosest);
}

bool CdLozenge::IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const
{
    Vector c;
    Vector q;
    const float d2 = SegmentQuadDistanceSquared(p0, p1, m_aCorners, m_vNormal, &c, &q);
    return PushBeyond(d2, useRadiusA ? GetScaledRadius() : GetScaledRadiusB(), q, c, out);
}

void CdLozenge::GetSurfaceNormal(Vector* out, const Vector& point) const
{
    const Vector* c = m_aCorners.c;
    // An edge shorter than 0.001 (1e-6 squared) means the parallelogram has collapsed and its
    // normal cannot be relied on, so the direction from the centre is used. The % 4 joins the last
    // corner back to the first.
    for (int e = 0; e < 4; ++e)
    {
        if (Vector::LengthSquared(c[(e + 1) % 4] - c[e]) < 1e-6f)
        {
            *out = NormalisedOr(point - GetCentre(), 0.001f, Vector::ZAxis);
            return;
        }
    }
    // Signed distance from the lozenge's plane: the sign turns the normal to the point's side, and
    // a point in the plane keeps m_vNormal.
    const float side = Vector::Dot(point - c[0], m_vNormal);
    Vector candidate = side < 0.0f ? -m_vNormal : m_vNormal;
    float best = side * side;
    for (int e = 0; e < 4; ++e)
    {
        const Vector& a = c[e];
        const Vector& b = c[(e + 1) % 4];
        Vector foot;
        const float edgeDistance = PointSegmentDistanceSquared(point, a, b, &foot);
        if (edgeDistance < best)
        {
            best = edgeDistance;
            const Vector edge = Direction(b - a);
            const Vector offset = point - a;
            candidate = offset - edge * Vector::Dot(offset, edge);
        }
        const float cornerDistance = Vector::LengthSquared(point - a);
        if (cornerDistance < best)
        {
            best = cornerDistance;
            candidate = point - a;
        }
    }
    *out = NormalisedOr(candidate, 0.001f, m_vNormal);
}

void CdLozenge::UpdateWorld()
{
    Vector position;
    Quaternion orientation;
    GetWorldTransform(&position, &orientation);
    const CdQuadNode* node = ::AsCdQuad(m_pNode);
    const Vector a = ToWorld(node->m_vPointA, position, orientation);
    const Vector b = ToWorld(node->m_vPointB, position, orientation);
    const Vector c = ToWorld(node->m_vPointC, position, orientation);
    // Corners 0 and 2 are A and C, and the middle of that diagonal is the parallelogram's centre.
    // The old corners must be read here, before MakeParallelogram replaces them.
    m_vMotion = (a + c) * 0.5f - (m_aCorners.c[0] + m_aCorners.c[2]) * 0.5f;
    MakeParallelogram(m_aCorners, a, b, c);
    m_vPoint = a;
    Vector n;
    Vector::Cross(n, b - a, c - a);
    m_vNormal = Direction(n);
}
