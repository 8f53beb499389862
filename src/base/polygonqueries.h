// Queries on flat shapes given by their corners: segment-through-polygon tests for picking and collision,
// closest points and barycentric weights on triangles, containment and distances for four-corner quads, and
// the welding of nearly equal positions of a mesh.
//
// A polygon is an array of corners, edge i running from corner i to corner (i + 1) mod count. A triangle is
// three corners with its unit normal passed beside it. No query keeps state; degenerate shapes give the
// fallbacks documented with each query.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"

#include <cstdint>

// A planar, convex four-corner shape, corners in order around the outline (edge i from c[i] to c[(i+1)%4]).
struct Quad
{
    Vector c[4];

    // True when the point, taken in the quad's plane, lies inside or on the outline (either winding).
    static bool Contains(const Quad& quad, const Vector& point);

    // The point's relation to the corner of the quad nearest to it, within the quad's plane. Each output is
    // optional. outInside is true when the point lies inside that corner's angle. For such a point the
    // squared distance and the point are those of the nearer of the corner's two edge lines (the distance to
    // the outline, not 0); for any other point they are those of the nearest outline point seen from that
    // corner: the foot on one of its edges, or the corner itself.
    static void ClosestPointInPlane(const Quad& quad, const Vector& point, bool* outInside,
                                    float* outDistanceSquared, Vector* outPoint);
};

// True when the segment passes from the front of the plane (normal·p + d >= 0 at p0) to the back (<= 0 at
// p1) through the inside of the polygon, which must be wound counter-clockwise seen from the normal's side.
// The edge test allows 1e-5 of slack; a polygon with no more than two edges of usable length (0.001) is never
// crossed. The crossing point is written to outPoint (when given) on success.
bool SegmentCrossesPolygonPlane(const Vector* corners, int32_t count, const Vector& normal, float d,
                                const Vector& p0, const Vector& p1, Vector* outPoint);

// As SegmentCrossesPolygonPlane with the polygon's own plane and no slack in the edge test. A polygon whose
// corners give no normal (collinear, shorter than 1e-8) is never crossed. Writes the crossing point and the
// polygon's unit normal on success (each when given).
bool SegmentCrossesPolygon(const Vector* corners, int32_t count, const Vector& p0, const Vector& p1,
                           Vector* outPoint, Vector* outNormal);

// The unit normal (p1 - p0) x (p2 - p1) of a triangle; (1, 0, 0) when that cross product is exactly 0.
Vector& TriangleNormal(Vector& out, const Vector& p0, const Vector& p1, const Vector& p2);

// The point of the triangle's prism nearest to the point, for points at or near its plane: a point above
// the inside comes back unchanged (it is not moved onto the plane); otherwise it is moved onto the edge most
// outside of it, or to a corner beyond that edge's ends.
Vector& TriangleClosestPoint(Vector& out, const Vector& point, const Vector triangle[3],
                             const Vector& normal);

// Barycentric weights (w0, w1, w2), summing to 1, of the point's projection onto the triangle's plane. A
// triangle whose weights cannot be solved gives (1/3, 1/3, 1/3). With clamp, negative weights are moved
// onto the positive ones so that all are >= 0 and still sum to 1.
Vector& TriangleBarycentricWeights(Vector& outWeights, const Vector& point, const Vector triangle[3],
                                   const Vector& normal, bool clamp);

// The quad c0, c1, c2, c0 - c1 + c2.
Quad& MakeParallelogram(Quad& out, const Vector& c0, const Vector& c1, const Vector& c2);

// Squared distance from the point to the quad with the given normal (any length but 0), and the nearest
// point of the quad when asked.
float PointQuadDistanceSquared(const Vector& point, const Quad& quad, const Vector& normal, Vector* outPoint);

// Squared distance between the segment p0-p1 and the quad, 0 when the segment passes through it, with the
// closest points of each (each output optional).
float SegmentQuadDistanceSquared(const Vector& p0, const Vector& p1, const Quad& quad, const Vector& normal,
                                 Vector* outOnSegment, Vector* outOnQuad);

// Merges positions closer than `tolerance` (single linkage: chains of close positions become one group).
// outMerged receives each group's mean, in the order of each group's first member; outIndexMap receives, for
// every input position, the index of its group in outMerged. Compares every pair: meant for load time.
void WeldPositions(const EngineArray<Vector>& positions, float tolerance, EngineArray<Vector>& outMerged,
                   EngineArray<uint32_t>& outIndexMap);
