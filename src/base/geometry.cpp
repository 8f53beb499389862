/*
 * Answers distance, overlap and intersection questions about planes, axis-aligned boxes, spheres
 * and segments, working only on the arguments and keeping nothing between calls. A plane holds the
 * points where dot(normal, point) + d is 0. The segment/box queries share one walk, which
 * classifies both ends with an outcode and then tries the planes the start lies beyond. The
 * coarser tests build on the finer ones: a sphere swept near a segment becomes a sphere against a
 * sphere, and segment distance falls back to point distance when one segment has no length.
 */
#include "base/geometry.h"

#include "base/curves.h"

#include <algorithm>
#include <cmath>

namespace
{
float Component(const Vector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void SetComponent(Vector& v, int axis, float value)
{
    (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value;
}

// The outcode bits and face numbers of one axis.
struct BoxAxis
{
    uint8_t belowBit;
    uint8_t aboveBit;
    int minFace;
    int maxFace;
};
// Indexed by the same axis number as Component (0 x, 1 y, 2 z), so the order of the rows matters.
constexpr BoxAxis kBoxAxes[3] = {{kOutcodeXBelow, kOutcodeXAbove, kBoxFaceMinX, kBoxFaceMaxX},
                                 {kOutcodeYBelow, kOutcodeYAbove, kBoxFaceMinY, kBoxFaceMaxY},
                                 {kOutcodeZBelow, kOutcodeZAbove, kBoxFaceMinZ, kBoxFaceMaxZ}};

// The shared walk of SegmentHitsBox and SegmentBoxEntry.
int FindEntryFace(const Vector& p0, const Vector& p1, const Vector& boxMin, const Vector& boxMax,
                  Vector* outPoint)
{
    uint8_t code0 = 0;
    uint8_t code1 = 0;
    // Outcode 0 means p0 is inside the box or on its surface: there is no entry face, and -1 keeps
    // that apart from a miss (0). outPoint is written only when a face number is returned.
    if (BoxOutcode(p0, boxMin, boxMax, code0) == 0)
        return -1;
    // A shared bit puts both ends beyond the same face, so the segment cannot reach the box.
    if ((code0 & BoxOutcode(p1, boxMin, boxMax, code1)) != 0)
        return 0;

    // Only a plane that p0 lies beyond can be the entry, so at most one per axis is tried. For a
    // box 0..1 on each axis, p0 (-1, 0.5, 0.5) and p1 (1, 0.5, 0.5), the x plane is 0 and t = 1 /
    // 2; y and z stay 0.5, so the entry is (0, 0.5, 0.5) on the minimum x face.
    for (int axis = 0; axis < 3; ++axis)
    {
        const BoxAxis& bits = kBoxAxes[axis];
        float plane;
        int face;
        if (code0 & bits.belowBit)
        {
            plane = Component(boxMin, axis);
            face = bits.minFace;
        }
        else if (code0 & bits.aboveBit)
        {
            plane = Component(boxMax, axis);
            face = bits.maxFace;
        }
        else
        {
            continue;
        }
        // p1 is not beyond the same face (tested above), so the denominator is not 0 and t lies in (0, 1].
        const float start = Component(p0, axis);
        const float t = (plane - start) / (Component(p1, axis) - start);
        Vector crossing;
        bool within = true;
        for (int other = 0; other < 3; ++other)
        {
            if (other == axis)
                continue;
            const float value = (1.0f - t) * Component(p0, other) + t * Component(p1, other);
            SetComponent(crossing, other, value);
            // Both bounds are inclusive, so a crossing on an edge counts; when two faces share it,
            // the lower axis is reported.
            within = within && Component(boxMin, other) <= value && value <= Component(boxMax, other);
        }
        if (within)
        {
            // The plane's own coordinate is stored rather than interpolated, which puts the point
            // exactly on the face.
            SetComponent(crossing, axis, plane);
            if (outPoint)
                *outPoint = crossing;
            return face;
        }
    }
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Planes

Plane& Plane::ToLocalFrame(Plane& plane, const Vector& position, const Quaternion& orientation)
{
    Quaternion inverse;
    Quaternion::Inverse(inverse, orientation);
    Vector normal;
    Quaternion::Rotate(normal, inverse, plane.normal);
    // A point of the plane, taken into the local frame.
    Vector point;
    // normal * -d lies on the plane only when the normal has unit length. This must read the old
    // normal and d, so both are overwritten afterwards. With no rotation, the plane z = 5 (d = -5)
    // seen from position z = 2 gives the point z = 3 and so d = -3.
    Quaternion::Rotate(point, inverse, plane.normal * -plane.d - position);
    plane.normal = normal;
    plane.d = -Vector::Dot(normal, point);
    return plane;
}

// Picks the box corner by the signs of the normal. Passing (max, min) gives the corner farthest
// along the normal, (min, max) the one farthest against it. For normal (0, 0, 1), d = -5 and a box
// with z 0..4, (max, min) gives -1: the whole box is behind the plane.
float PlaneBoxCornerDistance(const Vector& firstCorner, const Vector& secondCorner, const Plane& plane)
{
    const Vector& n = plane.normal;
    const Vector corner{n.x > 0.0f ? firstCorner.x : secondCorner.x,
                        n.y > 0.0f ? firstCorner.y : secondCorner.y,
                        n.z > 0.0f ? firstCorner.z : secondCorner.z};
    return Vector::Dot(n, corner) + plane.d;
}

// Signed distance of the sphere's rearmost point, for a unit normal: positive only when the whole
// sphere is in front. A centre 5 in front with radius 2 gives 3.
float PlaneSphereDistance(const Vector& centre, float radius, const Plane& plane)
{
    return Vector::Dot(plane.normal, centre) + plane.d - radius;
}

float PlaneHeightAt(const Vector& normal, float d, const Vector& point)
{
    // A vertical plane has no single height at a given x and y; 0 stands in for it and looks the
    // same as a real height of 0.
    if (normal.z == 0.0f)
        return 0.0f;
    return -(normal.x * point.x + normal.y * point.y + d) / normal.z;
}

// The same height for a plane given by one of its points instead of d. Normal (1, 0, 1) through
// (0, 0, 2) at x = 3 gives 2 - 3 = -1.
float PlaneHeightAtThroughPoint(const Vector& normal, const Vector& planePoint, const Vector& point)
{
    if (normal.z == 0.0f)
        return 0.0f;
    return planePoint.z -
           (normal.x * (point.x - planePoint.x) + normal.y * (point.y - planePoint.y)) / normal.z;
}

Vector& LinePlaneIntersection(Vector& out, const Vector& normal, float d, const Vector& p0, const Vector& p1)
{
    const Vector direction = p1 - p0;
    const float along = Vector::Dot(normal, direction);
    // t is not clamped, so the result may lie outside p0..p1. A line parallel to the plane yields
    // p0, whether or not p0 is on the plane.
    const float t = along == 0.0f ? 0.0f : -(Vector::Dot(normal, p0) + d) / along;
    out = p0 + direction * t;
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Boxes

uint8_t BoxOutcode(const Vector& point, const Vector& boxMin, const Vector& boxMax, uint8_t& outCode)
{
    uint8_t code = 0;
    // The comparisons are strict, so a point on a face gets no bit for it; FindEntryFace relies on
    // this to treat the surface as inside.
    for (int axis = 0; axis < 3; ++axis)
    {
        const float value = Component(point, axis);
        if (value < Component(boxMin, axis))
            code |= kBoxAxes[axis].belowBit;
        else if (value > Component(boxMax, axis))
            code |= kBoxAxes[axis].aboveBit;
    }
    outCode = code;
    return code;
}

int SegmentHitsBox(const Vector& p0, const Vector& p1, const Vector& boxMin, const Vector& boxMax)
{
    return FindEntryFace(p0, p1, boxMin, boxMax, nullptr);
}

int SegmentBoxEntry(const Vector& p0, const Vector& p1, const Vector& boxMin, const Vector& boxMax,
                    Vector& outPoint)
{
    return FindEntryFace(p0, p1, boxMin, boxMax, &outPoint);
}

bool SegmentMayTouchBox(const Vector& p0, const Vector& p1, float margin, const Vector& boxMin,
                        const Vector& boxMax)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = Component(boxMin, axis);
        const float high = Component(boxMax, axis);
        const float a = Component(p0, axis);
        const float b = Component(p1, axis);
        if (low - a >= margin && low - b >= margin)
            return false;
        if (a - high >= margin && b - high >= margin)
            return false;
    }
    return true;
}

Vector& VectorArrayMin(Vector& out, const EngineArray<Vector>& array)
{
    if (array.count <= 0)
    {
        out = Vector{};
        return out;
    }
    // Working in a local copy lets `out` be an element of the array without disturbing the scan.
    Vector result = array.data[0];
    for (int32_t i = 1; i < array.count; ++i)
        Vector::Min(result, result, array.data[i]);
    out = result;
    return out;
}

Vector& VectorArrayMax(Vector& out, const EngineArray<Vector>& array)
{
    if (array.count <= 0)
    {
        out = Vector{};
        return out;
    }
    Vector result = array.data[0];
    for (int32_t i = 1; i < array.count; ++i)
        Vector::Max(result, result, array.data[i]);
    out = result;
    return out;
}

// Adds the range check that EngineArray's own indexing lacks. The pointer is good only until the
// array replaces or frees its block.
Vector* VectorArrayElement(EngineArray<Vector>& array, int32_t index)
{
    return index >= 0 && index < array.count ? array.data + index : nullptr;
}

const Vector* VectorArrayElement(const EngineArray<Vector>& array, int32_t index)
{
    return index >= 0 && index < array.count ? array.data + index : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Spheres

bool SweptSphereHitsSphere(const Vector& p0, const Vector& p1, const Vector& direction, float radius1,
                           const Vector& centre, float radius2)
{
    // u is a distance only if `direction` is the unit vector from p0 towards p1.
    const float u = Vector::Dot(centre - p0, direction);
    Vector closest;
    if (u < 0.0f)
    {
        closest = p0;
    }
    else
    {
        const Vector reach = direction * u;
        // Comparing squared lengths finds whether the centre projects past p1 without a square
        // root. For a path from x = 0 to 10 and a centre at x = 12, 100 < 144 selects p1.
        closest = Vector::LengthSquared(p1 - p0) >= Vector::LengthSquared(reach) ? p0 + reach : p1;
    }
    const float reachSum = radius1 + radius2;
    // Inclusive: spheres that just touch count as a hit.
    return Vector::LengthSquared(closest - centre) <= reachSum * reachSum;
}

bool SweptSphereNearSegment(const Vector& p0, const Vector& p1, const Vector& direction, float radius,
                            const Vector& a, const Vector& b)
{
    // The segment is replaced by the sphere around its midpoint that reaches its ends, so true can
    // mean a mere near pass: a 10-long segment is treated as a ball of radius 5.
    const Vector middle = (a + b) * 0.5f;
    const float halfLength = static_cast<float>(FastSqrt(Vector::LengthSquared(b - a))) * 0.5f;
    return SweptSphereHitsSphere(p0, p1, direction, radius, middle, halfLength);
}

// ---------------------------------------------------------------------------------------------------------
// Points, lines and segments

Vector& ClosestPointOnLine(Vector& out, const Vector& a, const Vector& b, const Vector& point)
{
    const Vector direction = b - a;
    const float lengthSquared = Vector::LengthSquared(direction);
    if (lengthSquared == 0.0f)
    {
        out = a;
        return out;
    }
    // t is left unclamped, so the point may lie beyond a or b.
    const float t = Vector::Dot(point - a, direction) / lengthSquared;
    out = a + direction * t;
    return out;
}

Vector& ClosestPointOnSegment(Vector& out, const Vector& a, const Vector& b, const Vector& point)
{
    const Vector direction = b - a;
    const float lengthSquared = Vector::LengthSquared(direction);
    // Also catches a segment so short that its squared length is 0 in floats, which would divide by 0.
    if (lengthSquared == 0.0f)
    {
        out = a;
        return out;
    }
    // Clamping keeps the result between the ends: t = 1.5 becomes 1 and gives b.
    const float t = std::clamp(Vector::Dot(point - a, direction) / lengthSquared, 0.0f, 1.0f);
    out = a + direction * t;
    return out;
}

float PointSegmentDistanceSquared(const Vector& point, const Vector& a, const Vector& b, Vector* outClosest)
{
    const Vector direction = b - a;
    const float m = Vector::Dot(point - a, direction);
    const float lengthSquared = Vector::LengthSquared(direction);
    Vector closest;
    // Testing m before dividing means a segment without length ends here with a, as its m is 0.
    if (m <= 0.0f)
        closest = a;
    else if (m >= lengthSquared)
        closest = b;
    else
        closest = a + direction * (m / lengthSquared);
    if (outClosest)
        *outClosest = closest;
    return Vector::LengthSquared(point - closest);
}

bool SegmentNearPoint(const Vector& p0, const Vector& p1, const Vector& point, float distance)
{
    const Vector direction = p1 - p0;
    const float lengthSquared = Vector::LengthSquared(direction);
    // A segment shorter than about 0.00003 is never near anything, even a point lying on it.
    if (lengthSquared < 1e-9f)
        return false;
    const float t = std::clamp(Vector::Dot(point - p0, direction) / lengthSquared, 0.0f, 1.0f);
    return Vector::Length(point - (p0 + direction * t)) < distance;
}

float SegmentSegmentDistanceSquared(const Vector& a0, const Vector& a1, const Vector& b0, const Vector& b1,
                                    Vector* outOnA, Vector* outOnB)
{
    const Vector u = a1 - a0;
    const Vector v = b1 - b0;
    const Vector w = a0 - b0;
    // The squared distance between a0 + s*u and b0 + t*v is smallest at s = (b*e - c*d) / D and t
    // = (a*e - b*d) / D. Numerators and denominators stay apart until both parameters have been
    // clamped to 0..1.
    const float a = Vector::Dot(u, u);
    const float b = Vector::Dot(u, v);
    const float c = Vector::Dot(v, v);
    const float d = Vector::Dot(u, w);
    const float e = Vector::Dot(v, w);

    // A segment without length is a point. Testing the squared length (not only the difference vector)
    // also catches segments too short to square, which would divide by 0 below.
    if (c == 0.0f)
    {
        if (outOnB)
            *outOnB = b0;
        // If a has no length either, the helper settles on a0.
        return PointSegmentDistanceSquared(b0, a0, a1, outOnA);
    }
    if (a == 0.0f)
    {
        if (outOnA)
            *outOnA = a0;
        return PointSegmentDistanceSquared(a0, b0, b1, outOnB);
    }

    const float D = a * c - b * b;
    float sN, sD, tN, tD;
    if (D == 0.0f)
    {
        // Parallel: fix the point on a at a0 and clamp along b.
        sN = 0.0f;
        sD = 1.0f;
        tN = e;
        tD = c;
    }
    else
    {
        sN = b * e - c * d;
        sD = D;
        if (sN < 0.0f)
        {
            sN = 0.0f;
            // With s fixed at 0, the best t is a0's projection on b, e / c; with s fixed at 1 it
            // is a1's, (e + b) / c.
            tN = e;
            tD = c;
        }
        else if (sN > sD)
        {
            sN = sD;
            tN = e + b;
            tD = c;
        }
        else
        {
            tN = a * e - b * d;
            tD = D;
        }
    }

    // t clamped to an end of b: recompute s for that end.
    auto clampS = [&](float value)
    {
        if (value < 0.0f)
            sN = 0.0f;
        else if (value > a)
            sN = sD;
        else
        {
            sN = value;
            sD = a;
        }
    };
    if (tN < 0.0f)
    {
        tN = 0.0f;
        // -d / a is b0's projection on a, and (b - d) / a below is b1's. For a from (0,0,0) to
        // (2,0,0) and b from (1,1,0) to (1,3,0), tN = -8 is clamped to 0, s becomes 2 / 4 and the
        // squared distance is 1.
        clampS(-d);
    }
    else if (tN > tD)
    {
        tN = tD;
        clampS(b - d);
    }

    // Neither denominator can be 0: they are 1, a, c or D, and the zero cases of the last three
    // were handled above.
    const float sc = sN / sD;
    const float tc = tN / tD;
    if (outOnA && outOnB)
    {
        *outOnA = a0 + u * sc;
        *outOnB = b0 + v * tc;
    }
    return Vector::LengthSquared(w + u * sc - v * tc);
}

bool SegmentsIntersect2D(const Vector& a0, const Vector& a1, const Vector& b0, const Vector& b1,
                         Vector& outPoint, bool allowBelowA, bool allowAboveA, bool allowBelowB,
                         bool allowAboveB)
{
    const double dax = static_cast<double>(a1.x) - a0.x;
    const double day = static_cast<double>(a1.y) - a0.y;
    const double dbx = static_cast<double>(b1.x) - b0.x;
    const double dby = static_cast<double>(b1.y) - b0.y;
    const double den = dax * dby - day * dbx;
    // Parallel lines are refused, including segments that overlap on one line.
    if (std::fabs(den) < 1e-12)
        return false;

    // (b0 - a0) x db and (b0 - a0) x da, each from its four products summed largest first so that the
    // large terms of far-away coordinates cancel before the small ones are added.
    double sTerms[4] = {b0.x * dby, -(a0.x * dby), -(b0.y * dbx), a0.y * dbx};
    double tTerms[4] = {b0.x * day, -(a0.x * day), -(b0.y * dax), a0.y * dax};
    const double s = SumByMagnitude(4, sTerms) / den;
    const double t = SumByMagnitude(4, tTerms) / den;

    // s runs along a and t along b, 0 to 1 from end to end. Each flag opens one end, so all four
    // together intersect endless lines. For a (0,0) to (4,0) and b (1,-1) to (1,3), den is 16 and
    // s = t = 4 / 16, which gives (1, 0).
    if ((!allowBelowA && s < -1e-12) || (!allowAboveA && s > 1.0))
        return false;
    if ((!allowBelowB && t < -1e-12) || (!allowAboveB && t > 1.0))
        return false;
    const float tf = static_cast<float>(t);
    // The point is taken along b, so its z is b's height there; z plays no part in the test.
    outPoint = b0 + (b1 - b0) * tf;
    return true;
}

// Tells which way p0, p1, p2 turn about `normal`: (0,0,0), (1,0,0), (0,1,0) about +z gives 1, and
// swapping the last two gives -1. Points on one line give a zero cross product and so 0; there is
// no tolerance.
int TripleProductSign(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& normal)
{
    Vector cross;
    Vector::Cross(cross, p1 - p0, p2 - p0);
    const float value = Vector::Dot(cross, normal);
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}
