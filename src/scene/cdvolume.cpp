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
} // namespace

CdVolume::CdVolume(ModelNode* node) : CollisionVolumePart(node)
{
    SetupFromNode();
}

CdVolume* CreateCdVolume(ModelNode* node)
{
    return node && AsCdVolume(node) ? new CdVolume(node) : nullptr;
}

float CdVolume::Scale() const
{
    return m_pGob ? m_pGob->GetScale() : 1.0f;
}

void CdVolume::LocalShape(Vector* a, Vector* b, Vector* c) const
{
    const float s = Scale();
    const CdVolumeNode* node = AsCdVolume(m_pNode);
    *a = node->m_vPointA * s;
    *b = *a;
    *c = *a;
    if (const CdSegmentNode* segment = AsCdSegment(m_pNode))
        *b = segment->m_vPointB * s;
    if (const CdQuadNode* quad = AsCdQuad(m_pNode))
    {
        *b = quad->m_vPointB * s;
        *c = quad->m_vPointC * s;
    }
}

void CdVolume::SetupFromNode()
{
    Vector a;
    Vector b;
    Vector c;
    LocalShape(&a, &b, &c);
    m_vPoint = a;
    if (IsCapsule())
        m_vPointB = b;
    if (IsLozenge())
    {
        MakeParallelogram(m_aCorners, a, b, c);
        Vector n;
        Vector::Cross(n, b - a, c - a);
        m_vNormal = Direction(n);
    }
}

Vector CdVolume::GetCentre() const
{
    if (IsCapsule())
        return (m_vPoint + m_vPointB) * 0.5f;
    if (IsLozenge())
        return (m_aCorners.c[0] + m_aCorners.c[1] + m_aCorners.c[2] + m_aCorners.c[3]) * 0.25f;
    return m_vPoint;
}

void CdVolume::GetBounds(Vector* outMin, Vector* outMax, float margin) const
{
    Vector low = m_vPoint;
    Vector high = m_vPoint;
    auto grow = [&](const Vector& p)
    {
        Vector::Min(low, low, p);
        Vector::Max(high, high, p);
    };
    if (IsCapsule())
        grow(m_vPointB);
    if (IsLozenge())
        for (const Vector& corner : m_aCorners.c)
            grow(corner);
    *outMin = low - Vector{margin, margin, margin};
    *outMax = high + Vector{margin, margin, margin};
}

float CdVolume::PointDistanceSquared(const Vector& point, Vector* outClosest) const
{
    if (IsCapsule())
        return PointSegmentDistanceSquared(point, m_vPoint, m_vPointB, outClosest);
    if (IsLozenge())
        return PointQuadDistanceSquared(point, m_aCorners, m_vNormal, outClosest);
    *outClosest = m_vPoint;
    return Vector::LengthSquared(point - m_vPoint);
}

float CdVolume::GetScaledRadius() const
{
    return AsCdVolume(m_pNode)->m_fRadius * Scale();
}

float CdVolume::GetScaledRadiusB() const
{
    return AsCdVolume(m_pNode)->m_fClothRadius * Scale();
}

bool CdVolume::IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const
{
    const float r = useRadiusA ? GetScaledRadius() : GetScaledRadiusB();
    Vector c;
    Vector q;
    float d2 = 0.0f;
    if (IsCapsule())
        d2 = SegmentSegmentDistanceSquared(p0, p1, m_vPoint, m_vPointB, &c, &q);
    else if (IsLozenge())
        d2 = SegmentQuadDistanceSquared(p0, p1, m_aCorners, m_vNormal, &c, &q);
    else
    {
        d2 = PointSegmentDistanceSquared(m_vPoint, p0, p1, &c);
        q = m_vPoint;
    }
    if (d2 > r * r)
        return false;
    *out = q + Direction(c - q) * (r * 1.001f);
    return true;
}

bool CdVolume::PushOutPoint(const Vector& point, Vector* out) const
{
    const float r = GetScaledRadiusB();
    Vector q;
    if (PointDistanceSquared(point, &q) > r * r)
        return false;
    *out = q + Direction(point - q) * (r * 1.001f);
    return true;
}

bool CdVolume::IsNear(const Vector& point, float extra, float radius) const
{
    Vector q;
    const float reach = extra + radius;
    return PointDistanceSquared(point, &q) <= reach * reach;
}

float CdVolume::DistanceToSurface(const Vector& point, float radius) const
{
    Vector q;
    return std::sqrt(PointDistanceSquared(point, &q)) - radius;
}

void CdVolume::GetSurfaceNormal(Vector* out, const Vector& point) const
{
    auto normalisedOr = [](const Vector& v, float minimum, const Vector& fallback)
    {
        const float length = Vector::Length(v);
        return length < minimum ? fallback : v * (1.0f / length);
    };
    if (IsSphere())
    {
        *out = normalisedOr(point - m_vPoint, 1e-6f, Vector::ZAxis);
        return;
    }
    if (IsCapsule())
    {
        Vector closest = m_vPoint;
        if (Vector::LengthSquared(m_vPointB - m_vPoint) >= 0.001f * 0.001f)
            ClosestPointOnSegment(closest, m_vPoint, m_vPointB, point);
        *out = normalisedOr(point - closest, 0.001f, Vector::ZAxis);
        return;
    }
    const Vector* c = m_aCorners.c;
    for (int e = 0; e < 4; ++e)
    {
        if (Vector::LengthSquared(c[(e + 1) % 4] - c[e]) < 1e-6f)
        {
            *out = normalisedOr(point - GetCentre(), 0.001f, Vector::ZAxis);
            return;
        }
    }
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
    *out = normalisedOr(candidate, 0.001f, m_vNormal);
}

void CdVolume::UpdateWorld()
{
    Vector position;
    Quaternion orientation;
    GetWorldTransform(&position, &orientation);
    const float s = Scale();
    const CdVolumeNode* node = AsCdVolume(m_pNode);
    auto world = [&](const Vector& local)
    {
        Vector turned;
        Quaternion::Rotate(turned, orientation, local * s);
        return position + turned;
    };
    if (IsSphere())
    {
        const Vector a = world(node->m_vPointA);
        m_vMotion = a - m_vPoint;
        m_vPoint = a;
    }
    else if (const CdSegmentNode* segment = AsCdSegment(m_pNode))
    {
        const Vector a = world(segment->m_vPointA);
        const Vector b = world(segment->m_vPointB);
        m_vMotion = (a + b) * 0.5f - (m_vPoint + m_vPointB) * 0.5f;
        m_vPoint = a;
        m_vPointB = b;
    }
    else if (const CdQuadNode* quad = AsCdQuad(m_pNode))
    {
        const Vector a = world(quad->m_vPointA);
        const Vector b = world(quad->m_vPointB);
        const Vector c = world(quad->m_vPointC);
        m_vMotion = (a + c) * 0.5f - (m_aCorners.c[0] + m_aCorners.c[2]) * 0.5f;
        MakeParallelogram(m_aCorners, a, b, c);
        m_vPoint = a;
        Vector n;
        Vector::Cross(n, b - a, c - a);
        m_vNormal = Direction(n);
    }
}

bool CdVolume::SetSweepMode(int32_t mode)
{
    if (mode < 0 || mode > 3)
        return false;
    m_nMark = uint8_t(mode);
    return true;
}

bool CdVolume::AddSweepMode(int32_t mode)
{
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
    if (!other || (IsLozenge() && other->IsLozenge()))
        return 0;
    // The pair is tested in one order: spheres first, then capsules, then lozenges.
    auto rank = [](const CdVolume* v) { return v->IsSphere() ? 0 : v->IsCapsule() ? 1 : 2; };
    if (rank(this) > rank(other))
        return other->Sweep(this, rb, ra);
    const float r = ra + rb;
    Vector own;
    Vector theirs;
    float d2 = 0.0f;
    if (IsSphere() && other->IsSphere())
    {
        own = m_vPoint;
        theirs = other->m_vPoint;
        d2 = Vector::LengthSquared(theirs - own);
    }
    else if (IsSphere() && other->IsCapsule())
    {
        own = m_vPoint;
        d2 = PointSegmentDistanceSquared(own, other->m_vPoint, other->m_vPointB, &theirs);
    }
    else if (IsCapsule() && other->IsCapsule())
        d2 = SegmentSegmentDistanceSquared(m_vPoint, m_vPointB, other->m_vPoint, other->m_vPointB, &own, &theirs);
    else if (IsSphere())
    {
        own = m_vPoint;
        d2 = PointQuadDistanceSquared(own, other->m_aCorners, other->m_vNormal, &theirs);
    }
    else
        d2 = SegmentQuadDistanceSquared(m_vPoint, m_vPointB, other->m_aCorners, other->m_vNormal, &own, &theirs);
    if (d2 > r * r)
        return 0;
    m_vContact = own + Direction(theirs - own) * ra;
    other->m_vContact = theirs + Direction(own - theirs) * rb;
    return 1;
}
