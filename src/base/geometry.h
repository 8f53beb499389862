// Stateless geometry queries on planes, lines, segments, spheres and axis-aligned boxes: signed distances,
// heights on a plane, closest points, squared distances, intersection tests and the box entry face that
// collision, picking, visibility and camera code build on.
//
// Degenerate input never fails: every query has a fixed fallback, documented with it. Nothing allocates.
// Polygons, triangles and quads are in polygonqueries.h.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"

#include <cstdint>

// The plane normal·p + d = 0; normal·p + d is the signed distance of p when the normal has unit length.
struct Plane
{
    Vector normal;
    float d = 0.0f;

    // Rewrites the plane in the local frame of an object at `position` with `orientation` (so that it can
    // be tested against the object's untransformed geometry) and returns it. An orientation whose w is
    // exactly +1 or -1 is taken as no rotation. Meant for planes with a unit normal.
    static Plane& ToLocalFrame(Plane& plane, const Vector& position, const Quaternion& orientation);
};

static_assert(sizeof(Plane) == 16);

// Signed distance of one corner of a box: on each axis the first corner's coordinate where the normal's
// component is positive, the second's otherwise. Given (max, min) it is the corner farthest in front of the
// plane, given (min, max) the one farthest behind.
float PlaneBoxCornerDistance(const Vector& firstCorner, const Vector& secondCorner, const Plane& plane);

// normal·centre + d - radius: negative when the sphere reaches behind the plane.
float PlaneSphereDistance(const Vector& centre, float radius, const Plane& plane);

// The z of the plane above (point.x, point.y); 0 for a vertical plane (normal.z exactly 0).
float PlaneHeightAt(const Vector& normal, float d, const Vector& point);

// As PlaneHeightAt for the plane through planePoint; 0 for a vertical plane.
float PlaneHeightAtThroughPoint(const Vector& normal, const Vector& planePoint, const Vector& point);

// Where the line through p0 and p1 (unbounded, not a segment) meets the plane; p0 when the line is parallel
// to it (normal·(p1 - p0) exactly 0).
Vector& LinePlaneIntersection(Vector& out, const Vector& normal, float d, const Vector& p0, const Vector& p1);

// Outcode bits: on which sides of a box a point lies. On each axis at most one bit is set; a point on the
// surface or inside has none.
enum BoxOutcodeBit : uint8_t
{
    kOutcodeZAbove = 1,
    kOutcodeZBelow = 2,
    kOutcodeYAbove = 4,
    kOutcodeYBelow = 8,
    kOutcodeXAbove = 16,
    kOutcodeXBelow = 32,
};

// Box face numbers returned by SegmentHitsBox and SegmentBoxEntry.
enum BoxFace : int
{
    kBoxFaceMinX = 1,
    kBoxFaceMaxX = 2,
    kBoxFaceMinY = 3,
    kBoxFaceMaxY = 4,
    kBoxFaceMinZ = 5,
    kBoxFaceMaxZ = 6,
};

// The outcode of the point against the box (min, max); written to outCode and returned.
uint8_t BoxOutcode(const Vector& point, const Vector& boxMin, const Vector& boxMax, uint8_t& outCode);

// -1 when p0 is inside the box or on its surface; 0 when the segment misses it; otherwise the face number
// (BoxFace) through which the segment enters. Only the faces turned towards p0 are tried, x, then y, then z.
int SegmentHitsBox(const Vector& p0, const Vector& p1, const Vector& boxMin, const Vector& boxMax);

// As SegmentHitsBox, and writes the entry point when a face number is returned.
int SegmentBoxEntry(const Vector& p0, const Vector& p1, const Vector& boxMin, const Vector& boxMax,
                    Vector& outPoint);

// A cheap conservative rejection: false when on some axis both end points lie at least `margin` below the
// box minimum, or both at least `margin` above the maximum; true otherwise.
bool SegmentMayTouchBox(const Vector& p0, const Vector& p1, float margin, const Vector& boxMin,
                        const Vector& boxMax);

// Component-wise minimum / maximum over the entries of the array; (0, 0, 0) for an empty array.
Vector& VectorArrayMin(Vector& out, const EngineArray<Vector>& array);
Vector& VectorArrayMax(Vector& out, const EngineArray<Vector>& array);

// The address of entry `index`; null when the index is outside the array.
Vector* VectorArrayElement(EngineArray<Vector>& array, int32_t index);
const Vector* VectorArrayElement(const EngineArray<Vector>& array, int32_t index);

// True when a sphere of radius1 moved from p0 to p1 comes within radius1 + radius2 of the centre.
// `direction` is the unit direction from p0 towards p1.
bool SweptSphereHitsSphere(const Vector& p0, const Vector& p1, const Vector& direction, float radius1,
                           const Vector& centre, float radius2);

// SweptSphereHitsSphere against the sphere that encloses the segment a-b (around its midpoint, radius half
// its length): a cheap near test for a moving sphere against a segment.
bool SweptSphereNearSegment(const Vector& p0, const Vector& p1, const Vector& direction, float radius,
                            const Vector& a, const Vector& b);

// The foot of the point on the line through a and b (not clamped); a when the two coincide.
Vector& ClosestPointOnLine(Vector& out, const Vector& a, const Vector& b, const Vector& point);

// The point of the segment a-b nearest to the point; a when the segment has no length.
Vector& ClosestPointOnSegment(Vector& out, const Vector& a, const Vector& b, const Vector& point);

// Squared distance from the point to the segment a-b; the nearest point of the segment is written to
// outClosest when given.
float PointSegmentDistanceSquared(const Vector& point, const Vector& a, const Vector& b, Vector* outClosest);

// True when the point lies closer than `distance` to the segment p0-p1. A segment shorter than about 3e-5
// (squared length below 1e-9) is never near anything, not even its own end point.
bool SegmentNearPoint(const Vector& p0, const Vector& p1, const Vector& point, float distance);

// Squared distance between the segments a0-a1 and b0-b1, with their closest points. When one segment has no
// length both outputs that are given are written; otherwise the points are written only when both outputs
// are given.
float SegmentSegmentDistanceSquared(const Vector& a0, const Vector& a1, const Vector& b0, const Vector& b1,
                                    Vector* outOnA, Vector* outOnB);

// Intersection of the segments a0-a1 and b0-b1 in the x-y plane. The allow flags let the parameter on a (0 at
// a0, 1 at a1) go below 0 or above 1, and the same for b, so that lines and rays can be tested too. Parallel
// segments never intersect. On success the point b0 + t·(b1 - b0) is written, z interpolated along b.
bool SegmentsIntersect2D(const Vector& a0, const Vector& a1, const Vector& b0, const Vector& b1,
                         Vector& outPoint, bool allowBelowA, bool allowAboveA, bool allowBelowB,
                         bool allowAboveB);

// 1, -1 or 0 by the sign of ((p1 - p0) x (p2 - p0))·normal: on which side of p0-p1 the point p2 turns.
int TripleProductSign(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& normal);
