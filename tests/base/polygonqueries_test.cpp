/*
 * Checks geometric queries on polygons, triangles and quads, and the welding of nearby positions.
 * Cases worked out by hand pin down edges, windings and degenerate shapes, while seeded random
 * points compare the fast queries with slower references. The quad reference combines a projection
 * onto the plane with distances to the four edges; the point test uses it directly and the segment
 * test samples it along the segment. Both run over the same set of sample quads, with normals
 * taken from the corners and not scaled to unit length.
 */
#include "base/polygonqueries.h"

#include "base/geometry.h"

#include "support/mathexpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using vesktest::VectorsNear;
using vesktest::RandomPoints;
// The unit square in the ground plane, counter-clockwise seen from above, and the same square clockwise.
const Vector kSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// The order is reversed from the same first corner, so only the facing differs between the two
// squares.
const Vector kSquareClockwise[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
const Vector kUp{0, 0, 1};

// Reads exactly four corners from the pointer. Taking a pointer lets a test loop over both
// squares.
Quad QuadFromCorners(const Vector* corners)
{
    Quad quad;
    std::copy(corners, corners + 4, quad.c);
    return quad;
}

Quad MakeQuad(const Vector (&corners)[4])
{
    return QuadFromCorners(corners);
}

// The cross product of the two edges that leave corner 0 points to the side from which the corners
// run counter-clockwise. Its length is not 1: the 4 by 1 rectangle gives (0, 0, 4), so code that
// measures heights with it must normalize it first.
Vector QuadNormal(const Quad& quad)
{
    Vector n;
    Vector::Cross(n, quad.c[1] - quad.c[0], quad.c[3] - quad.c[0]);
    return n;
}

// Reference distance from a point to a planar convex quad: to the plane when the foot lies inside, else to
// the nearest edge.
float ReferencePointQuadDistanceSquared(const Vector& point, const Quad& quad)
{
    // The dot product below is a true height only for a unit normal; with a longer one the foot
    // would miss the plane.
    Vector n = QuadNormal(quad);
    Vector::Normalize(n);
    const float height = Vector::Dot(point - quad.c[0], n);
    const Vector foot = point - n * height;
    if (Quad::Contains(quad, foot))
        return height * height;
    // With the foot outside a convex quad, the nearest point lies on the outline, so the smallest
    // of the four edge distances is the answer. The modulo closes the outline from corner 3 to
    // corner 0.
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i < 4; ++i)
        best = std::min(best, PointSegmentDistanceSquared(point, quad.c[i], quad.c[(i + 1) % 4], nullptr));
    return best;
}

// Convex quads of several shapes, some tilted out of the ground plane.
std::vector<Quad> SampleQuads()
{
    std::vector<Quad> quads;
    quads.push_back(MakeQuad(kSquare));
    quads.push_back(MakeQuad(kSquareClockwise));
    quads.push_back(MakeQuad({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}}));       // long rectangle
    quads.push_back(MakeQuad({{0, 0, 0}, {3, 0, 0}, {2, 1.5f, 0}, {0.5f, 2, 0}})); // trapezoid-like
    Quad parallelogram;
    // The fourth corner follows from the other three as first plus third minus second, here (0.5,
    // 1.5, 1.5), which keeps this tilted quad planar.
    quads.push_back(MakeParallelogram(parallelogram, {0, 0, 1}, {2, 0.5f, 1.5f}, {2.5f, 2, 2}));
    quads.push_back(MakeQuad({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}})); // diamond
    return quads;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Segments through polygons

TEST(SegmentThroughPolygon, CrossesFromFrontToBackInsideACounterClockwiseOutline)
{
    // Starts at a value that no crossing here yields, so it shows whether the call wrote the
    // point.
    Vector point{7, 7, 7};
    EXPECT_TRUE(
        SegmentCrossesPolygonPlane(kSquare, 4, kUp, 0.0f, {0.25f, 0.5f, 1}, {0.25f, 0.5f, -3}, &point));
    EXPECT_TRUE(VectorsNear(point, {0.25f, 0.5f, 0}));
    // A segment that ends exactly in the plane still counts as crossing, and the output point may
    // be null.
    EXPECT_TRUE(SegmentCrossesPolygonPlane(kSquare, 4, kUp, 0.0f, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 0}, nullptr));
    // On an edge, and just outside it within the slack.
    EXPECT_TRUE(SegmentCrossesPolygonPlane(kSquare, 4, kUp, 0.0f, {1, 0.5f, 1}, {1, 0.5f, -1}, nullptr));
    EXPECT_TRUE(SegmentCrossesPolygonPlane(kSquare, 4, kUp, 0.0f, {1.000005f, 0.5f, 1}, {1.000005f, 0.5f, -1},
                                           nullptr));

    struct Case
    {
        const char* what;
        Vector p0, p1;
    };
    // Each case breaks one condition: start in front, end on or behind the plane, not lying in it,
    // and pass within the outline.
    const Case misses[] = {
        {"starts behind", {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}},
        {"ends in front", {0.5f, 0.5f, 2}, {0.5f, 0.5f, 1}},
        {"lies in the plane", {0.2f, 0.5f, 0}, {0.8f, 0.5f, 0}},
        {"passes outside", {1.5f, 0.5f, 1}, {1.5f, 0.5f, -1}},
    };
    for (const Case& c : misses)
    {
        point = {7, 7, 7};
        EXPECT_FALSE(SegmentCrossesPolygonPlane(kSquare, 4, kUp, 0.0f, c.p0, c.p1, &point)) << c.what;
        // A miss must leave the caller's point as it was.
        EXPECT_EQ(point, (Vector{7, 7, 7})) << c.what;
    }
    // The same square wound clockwise is crossed from behind only, so never with this normal.
    EXPECT_FALSE(SegmentCrossesPolygonPlane(kSquareClockwise, 4, kUp, 0.0f, {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1},
                                            nullptr));
}

TEST(SegmentThroughPolygon, OutlinesWithoutThreeUsableEdgesAreNeverCrossed)
{
    // The segment runs through the inside of the tiny square, so the refusal comes from its 0.0005
    // long edges and not from where the segment passes.
    const Vector down0{0.0002f, 0.0002f, 1}, down1{0.0002f, 0.0002f, -1};
    const Vector tiny[4] = {{0, 0, 0}, {0.0005f, 0, 0}, {0.0005f, 0.0005f, 0}, {0, 0.0005f, 0}};
    EXPECT_FALSE(SegmentCrossesPolygonPlane(tiny, 4, kUp, 0.0f, down0, down1, nullptr));

    // A triangle given with a repeated corner still has three usable edges; a sliver triangle whose short
    // edge is under 0.001 has only two.
    const Vector oneRepeat[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector sliver[3] = {{0, 0, 0}, {1, 0, 0}, {1, 0.0005f, 0}};
    EXPECT_TRUE(
        SegmentCrossesPolygonPlane(oneRepeat, 4, kUp, 0.0f, {0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, nullptr));
    // At x = 0.99 the sliver reaches up to y = 0.000495, so the segment at 0.0002 is inside, and
    // only the lack of a third usable edge turns it away.
    EXPECT_FALSE(
        SegmentCrossesPolygonPlane(sliver, 3, kUp, 0.0f, {0.99f, 0.0002f, 1}, {0.99f, 0.0002f, -1}, nullptr));

    // The segment goes through the square's first corner, so it is the corner count alone that has
    // to rule out a crossing.
    for (int count : {0, 1, 2})
        EXPECT_FALSE(SegmentCrossesPolygonPlane(kSquare, count, kUp, 0.0f, {0, 0, 1}, {0, 0, -1}, nullptr))
            << count;
}

TEST(SegmentThroughPolygon, OwnPlaneTakesItsFrontFromTheWinding)
{
    Vector point, normal;
    // No plane is passed here: the normal is worked out from the corners, and their winding
    // decides which side is the front.
    EXPECT_TRUE(SegmentCrossesPolygon(kSquare, 4, {0.5f, 0.25f, 2}, {0.5f, 0.25f, -2}, &point, &normal));
    EXPECT_TRUE(VectorsNear(point, {0.5f, 0.25f, 0}));
    EXPECT_TRUE(VectorsNear(normal, kUp));
    // Wound clockwise, the square faces down: crossed from below only.
    EXPECT_FALSE(
        SegmentCrossesPolygon(kSquareClockwise, 4, {0.5f, 0.25f, 2}, {0.5f, 0.25f, -2}, nullptr, nullptr));
    EXPECT_TRUE(
        SegmentCrossesPolygon(kSquareClockwise, 4, {0.5f, 0.25f, -2}, {0.5f, 0.25f, 2}, nullptr, &normal));
    EXPECT_TRUE(VectorsNear(normal, {0, 0, -1}));
    // No slack at the edges, but an exact edge point is inside.
    EXPECT_TRUE(SegmentCrossesPolygon(kSquare, 4, {1, 0.5f, 1}, {1, 0.5f, -1}, nullptr, nullptr));
    // The offset of 0.000005 that SegmentCrossesPolygonPlane accepts above is a miss here, so the
    // two functions cannot be swapped for segments that graze an edge.
    EXPECT_FALSE(
        SegmentCrossesPolygon(kSquare, 4, {1.000005f, 0.5f, 1}, {1.000005f, 0.5f, -1}, nullptr, nullptr));

    // Points on one line define no plane. The segment does pass through the corner (1, 1, 0), so
    // it misses only for want of a normal.
    const Vector collinear[4] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}};
    EXPECT_FALSE(SegmentCrossesPolygon(collinear, 4, {1, 1, 1}, {1, 1, -1}, nullptr, nullptr));
    EXPECT_FALSE(SegmentCrossesPolygon(kSquare, 2, {0, 0, 1}, {0, 0, -1}, nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------------------------
// Triangles

TEST(Triangles, NormalFollowsTheWinding)
{
    Vector normal;
    EXPECT_EQ(TriangleNormal(normal, {0, 0, 0}, {2, 0, 0}, {0, 3, 0}), kUp);
    EXPECT_EQ(TriangleNormal(normal, {0, 0, 0}, {0, 3, 0}, {2, 0, 0}), (Vector{0, 0, -1}));
    // Collinear corners give a zero cross product, which has no direction; the result is then the
    // X axis and not a division by zero.
    EXPECT_EQ(TriangleNormal(normal, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}), Vector::XAxis);
    // Very short edges are still a proper triangle: their cross product is about -1e-16 along y
    // and must be scaled up to (0, -1, 0), not replaced by the X axis.
    EXPECT_TRUE(VectorsNear(TriangleNormal(normal, {0, 0, 0}, {1e-8f, 0, 0}, {0, 0, 1e-8f}), {0, -1, 0}));
}

TEST(Triangles, ClosestPointInsideEdgesAndCorners)
{
    const Vector triangle[3] = {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}};
    struct Case
    {
        const char* what;
        Vector point, expected;
    };
    // Only the position along the plane is corrected, and the height over it stays. For edge 2,
    // which lies along (1, 3), the point (-1, 1) projects to (-1 + 3) / 10 = 0.2 of that vector,
    // giving (0.2, 0.6).
    const Case cases[] = {
        {"above the inside stays where it is", {1.5f, 1, 2}, {1.5f, 1, 2}},
        {"beyond corner 0", {-1, -1, 0}, {0, 0, 0}},
        {"beyond corner 1", {6, -1, 0}, {4, 0, 0}},
        {"beside edge 0", {2, -2, 0}, {2, 0, 0}},
        {"beside edge 2", {-1, 1, 0}, {0.2f, 0.6f, 0}},
        // High above an edge the height is kept and does not push the result to a corner.
        {"high above edge 0", {2, -0.5f, 10}, {2, 0, 10}},
    };
    for (const Case& c : cases)
    {
        Vector out;
        EXPECT_TRUE(VectorsNear(TriangleClosestPoint(out, c.point, triangle, kUp), c.expected)) << c.what;
    }
}

TEST(Triangles, ClosestPointOfInPlanePointsMatchesTheEdgesOfAnAcuteTriangle)
{
    const Vector triangle[3] = {{0, 0, 0}, {3, 0, 0}, {1.2f, 2.5f, 0}};
    // A fixed seed repeats the same points on each run, so the trial number printed on failure is
    // enough to find the case again.
    std::mt19937 engine(17);
    std::uniform_real_distribution<float> spread(-3.0f, 6.0f);
    for (int trial = 0; trial < 300; ++trial)
    {
        const Vector point{spread(engine), spread(engine), 0};
        Vector out;
        TriangleClosestPoint(out, point, triangle, kUp);
        float reference = std::numeric_limits<float>::max();
        // Repeating the last corner turns the triangle into a quad that Quad::Contains can judge.
        // A point inside stays where it is, so its reference distance is 0.
        if (Quad::Contains(MakeQuad({triangle[0], triangle[1], triangle[2], triangle[2]}), point))
            reference = 0.0f;
        for (int i = 0; i < 3; ++i)
            reference = std::min(
                reference, PointSegmentDistanceSquared(point, triangle[i], triangle[(i + 1) % 3], nullptr));
        // Squared distances are compared instead of points, as the reference loop keeps no closest
        // point.
        EXPECT_NEAR(Vector::LengthSquared(point - out), reference, 1e-4f) << trial;
    }
}

TEST(Triangles, BarycentricWeightsReproduceThePoint)
{
    const Vector triangle[3] = {{1, 0, 2}, {3, 1, 2}, {0, 4, 2}};
    Vector normal;
    TriangleNormal(normal, triangle[0], triangle[1], triangle[2]);
    Vector weights;
    // At corner i the whole weight belongs to that corner, which also fixes the order x, y, z for
    // corners 0, 1, 2.
    const Vector corners[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(VectorsNear(TriangleBarycentricWeights(weights, triangle[i], triangle, normal, false),
                                corners[i]));

    // A point off the plane is measured by its projection; the weights rebuild that projection.
    for (const Vector& point : {Vector{1.5f, 1.5f, 5}, Vector{-2, 3, 1}, Vector{4, 4, 2}})
    {
        // Clamping is off because points outside the triangle need negative weights; clamped ones
        // could not rebuild their position.
        TriangleBarycentricWeights(weights, point, triangle, normal, false);
        EXPECT_NEAR(weights.x + weights.y + weights.z, 1.0f, 1e-5f);
        const Vector rebuilt = triangle[0] * weights.x + triangle[1] * weights.y + triangle[2] * weights.z;
        // The triangle lies in the plane z = 2, so the projection keeps x and y and sets z to 2
        // whatever height the point had.
        EXPECT_TRUE(VectorsNear(rebuilt, {point.x, point.y, 2}, 1e-4f));
    }
}

TEST(Triangles, ClampedWeightsAreNonNegativeAndSumToOne)
{
    const Vector triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Vector weights;
    // Unclamped (-1.5, 2, 0.5): the deficit is taken evenly from both positives, never below zero.
    TriangleBarycentricWeights(weights, {2, 0.5f, 0}, triangle, kUp, false);
    EXPECT_TRUE(VectorsNear(weights, {-1.5f, 2, 0.5f}));
    // The deficit of 1.5 asks 0.75 from each positive weight. The third has only 0.5 and ends at
    // 0; the 0.25 it could not cover comes off the second as well, so 2 - 0.75 - 0.25 = 1.
    TriangleBarycentricWeights(weights, {2, 0.5f, 0}, triangle, kUp, true);
    EXPECT_TRUE(VectorsNear(weights, {0, 1, 0}));

    std::mt19937 engine(23);
    // The range is far wider than the unit triangle, so the trials reach points where one or two
    // weights need clamping.
    std::uniform_real_distribution<float> spread(-4.0f, 4.0f);
    for (int trial = 0; trial < 100; ++trial)
    {
        TriangleBarycentricWeights(weights, {spread(engine), spread(engine), 0}, triangle, kUp, true);
        EXPECT_GE(std::min({weights.x, weights.y, weights.z}), 0.0f) << trial;
        EXPECT_NEAR(weights.x + weights.y + weights.z, 1.0f, 1e-5f) << trial;
    }

    // A deficit so small that sharing it out rounds to nothing must still end (weights (-d, d, 1)).
    const float least = std::numeric_limits<float>::denorm_min();
    // Half of the smallest positive float rounds to zero, so subtracting shares alone would make
    // no headway; that the call returns at all is part of the check.
    TriangleBarycentricWeights(weights, {least, 1, 0}, triangle, kUp, true);
    EXPECT_GE(std::min({weights.x, weights.y, weights.z}), 0.0f);
    EXPECT_NEAR(weights.z, 1.0f, 1e-6f);
}

TEST(Triangles, UnsolvableWeightsFallBackToThirds)
{
    // Three equal corners enclose no area, so the weights have no solution. Equal thirds still sum
    // to 1 and, with these corners, still give the same point.
    const Vector point[3] = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
    Vector weights;
    TriangleBarycentricWeights(weights, {5, 0, 0}, point, kUp, true);
    EXPECT_TRUE(VectorsNear(weights, {1.0f / 3, 1.0f / 3, 1.0f / 3}));
}

// ---------------------------------------------------------------------------------------------------------
// Quads

TEST(Quads, ContainsInEitherWindingAndInThePlane)
{
    Quad parallelogram;
    MakeParallelogram(parallelogram, {0, 0, 0}, {2, 0, 0}, {3, 1, 0});
    EXPECT_EQ(parallelogram.c[3], (Vector{1, 1, 0}));

    struct Case
    {
        Vector point;
        bool inside;
    };
    // Points on an edge or a corner count as inside, and height is ignored: (0.5, 0.5, 3) is
    // inside, while (0.5, 1.01, -2) is outside because of its y alone.
    const Case cases[] = {
        {{0.5f, 0.5f, 0}, true},   {{1, 0.5f, 0}, true},       {{0.5f, 0, 0}, true},
        {{0, 0, 0}, true},         {{0.5f, 0.5f, 3}, true},    {{1.1f, 0.5f, 0}, false},
        {{-0.1f, 0.5f, 0}, false}, {{0.5f, 1.01f, -2}, false},
    };
    for (const Vector* corners : {kSquare, kSquareClockwise})
    {
        const Quad quad = QuadFromCorners(corners);
        for (const Case& c : cases)
            EXPECT_EQ(Quad::Contains(quad, c.point), c.inside)
                << c.point.x << " " << c.point.y << " " << c.point.z;
    }
}

TEST(Quads, PointDistanceMatchesTheReference)
{
    const Quad square = MakeQuad(kSquare);
    Vector closest;
    EXPECT_FLOAT_EQ(PointQuadDistanceSquared({0.5f, 0.5f, 2}, square, kUp, &closest), 4.0f);
    EXPECT_TRUE(VectorsNear(closest, {0.5f, 0.5f, 0}));
    // A normal three times as long must give the same distance, so callers need not normalize it.
    EXPECT_FLOAT_EQ(PointQuadDistanceSquared({0.5f, 0.5f, 2}, square, kUp * 3.0f, nullptr), 4.0f);
    // The foot is outside, so the nearest point is on the edge x = 1: 2 across and 1 up make 4 + 1
    // = 5.
    EXPECT_FLOAT_EQ(PointQuadDistanceSquared({3, 0.5f, 1}, square, kUp, &closest), 5.0f);
    EXPECT_TRUE(VectorsNear(closest, {1, 0.5f, 0}));
    EXPECT_FLOAT_EQ(PointQuadDistanceSquared({-1, -2, 0}, square, kUp, &closest), 5.0f);
    EXPECT_TRUE(VectorsNear(closest, {0, 0, 0}));

    RandomPoints random(29, 4.0f);
    for (const Quad& quad : SampleQuads())
    {
        const Vector normal = QuadNormal(quad);
        for (int trial = 0; trial < 200; ++trial)
        {
            const Vector point = random.Next();
            const float distance = PointQuadDistanceSquared(point, quad, normal, &closest);
            EXPECT_NEAR(distance, ReferencePointQuadDistanceSquared(point, quad), 1e-3f) << trial;
            // The closest point has to agree with the returned distance; a right distance paired
            // with a wrong point would pass the check before this one.
            EXPECT_NEAR(Vector::LengthSquared(point - closest), distance, 1e-3f) << trial;
        }
    }
}

TEST(Quads, ClosestPointInPlaneMeasuresInsidePointsToTheNearestEdgeLine)
{
    const Quad square = MakeQuad(kSquare);
    bool inside = false;
    float distance = -1.0f;
    Vector point;
    // The height of 5 plays no part. An inside point is measured to its nearest edge, here y = 0
    // at 0.2, so the squared distance is 0.04, whereas PointQuadDistanceSquared measures to the
    // quad's surface.
    Quad::ClosestPointInPlane(square, {0.3f, 0.2f, 5}, &inside, &distance, &point);
    EXPECT_TRUE(inside);
    EXPECT_NEAR(distance, 0.04f, 1e-6f);
    EXPECT_TRUE(VectorsNear(point, {0.3f, 0, 0}));
    // An outside point is measured to the nearest point of the outline, the corner (1, 1): 0.5
    // squared plus 1 squared is 1.25.
    Quad::ClosestPointInPlane(square, {1.5f, 2, 0}, &inside, &distance, &point);
    EXPECT_FALSE(inside);
    EXPECT_NEAR(distance, 1.25f, 1e-6f);
    EXPECT_EQ(point, (Vector{1, 1, 0}));
    Quad::ClosestPointInPlane(square, {-1, 0.25f, 0}, &inside, nullptr, nullptr);
    EXPECT_FALSE(inside);

    // Collapsed corners have no normal: no division by zero; the quad is measured as the point it is.
    const Quad collapsed = MakeQuad({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    Quad::ClosestPointInPlane(collapsed, {2, 3, 4}, &inside, &distance, &point);
    // From (1, 1, 1) to (2, 3, 4) the squared distance is 1 + 4 + 9 = 14.
    EXPECT_EQ(distance, 14.0f);
    EXPECT_EQ(point, (Vector{1, 1, 1}));
    // Cleared first, so the check below proves that the second function writes the point too.
    point = {};
    EXPECT_EQ(PointQuadDistanceSquared({2, 3, 4}, collapsed, Vector{}, &point), 14.0f);
    EXPECT_EQ(point, (Vector{1, 1, 1}));
}

TEST(Quads, SegmentDistanceMatchesTheReference)
{
    const Quad square = MakeQuad(kSquare);
    Vector onSegment{7, 7, 7}, onQuad{7, 7, 7};
    EXPECT_EQ(
        SegmentQuadDistanceSquared({0.25f, 0.75f, 1}, {0.25f, 0.75f, -1}, square, kUp, &onSegment, &onQuad),
        0.0f);
    EXPECT_TRUE(VectorsNear(onSegment, {0.25f, 0.75f, 0}));
    EXPECT_EQ(onSegment, onQuad);
    // Above the quad, parallel to it.
    EXPECT_FLOAT_EQ(
        SegmentQuadDistanceSquared({0.2f, 0.5f, 2}, {0.8f, 0.5f, 2}, square, kUp, &onSegment, &onQuad), 4.0f);
    // For a parallel segment many pairs of points are equally close, so only the gap between the
    // two is checked and not where they lie.
    EXPECT_NEAR(Vector::LengthSquared(onSegment - onQuad), 4.0f, 1e-5f);
    // Passing beside an edge.
    EXPECT_FLOAT_EQ(SegmentQuadDistanceSquared({2, -1, 0.5f}, {2, 2, 0.5f}, square, kUp, nullptr, nullptr),
                    1.25f);

    RandomPoints random(31, 3.0f);
    for (const Quad& quad : SampleQuads())
    {
        const Vector normal = QuadNormal(quad);
        for (int trial = 0; trial < 40; ++trial)
        {
            const Vector p0 = random.Next();
            const Vector p1 = random.Next();
            const float distance = SegmentQuadDistanceSquared(p0, p1, quad, normal, &onSegment, &onQuad);
            float reference = std::numeric_limits<float>::max();
            // Measures 2001 evenly spaced points, both ends included, against the point reference.
            for (int i = 0; i <= 2000; ++i)
            {
                const float t = i / 2000.0f;
                reference = std::min(reference, ReferencePointQuadDistanceSquared(p0 + (p1 - p0) * t, quad));
            }
            EXPECT_NEAR(distance, reference, 2e-3f) << trial;
            // Samples can miss the closest spot, so the reference may come out too large but,
            // rounding aside, never too small. That is why the result may lie further below it
            // than above it.
            EXPECT_LE(distance, reference + 1e-4f) << trial;
            EXPECT_NEAR(Vector::LengthSquared(onSegment - onQuad), distance, 1e-3f) << trial;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Welding

TEST(WeldPositions, ChainsOfClosePositionsBecomeOneGroup)
{
    EngineArray<Vector> positions, merged;
    EngineArray<uint32_t> map;
    for (const Vector& p : {Vector{0, 0, 0}, Vector{0.6f, 0, 0}, Vector{1.2f, 0, 0}, Vector{5, 0, 0}})
        positions.Append(p);
    // The outer two of the first three are 1.2 apart, beyond the tolerance, and are joined only
    // through the middle one. The group takes the mean of its members, (0 + 0.6 + 1.2) / 3 = 0.6.
    WeldPositions(positions, 1.0f, merged, map);
    ASSERT_EQ(merged.count, 2);
    EXPECT_TRUE(VectorsNear(merged[0], {0.6f, 0, 0}));
    EXPECT_EQ(merged[1], (Vector{5, 0, 0}));
    ASSERT_EQ(map.count, 4);
    // The map gives, for each input position, the index of its group in the merged array.
    EXPECT_EQ(std::vector<uint32_t>(map.begin(), map.end()), (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_GE(merged.capacity, 8);
}

TEST(WeldPositions, GroupsAreJoinedByLaterBridgesAndOrderedByFirstMember)
{
    // 0 and 2 are far apart until 3 lies within reach of both; 1 stays alone. Distances equal to the
    // tolerance do not merge.
    EngineArray<Vector> positions, merged;
    EngineArray<uint32_t> map;
    for (const Vector& p : {Vector{0, 0, 0}, Vector{0, 5, 0}, Vector{1.6f, 0, 0}, Vector{0.8f, 0, 0},
                            Vector{0, 6, 0}, Vector{9, 9, 9}})
        positions.Append(p);
    WeldPositions(positions, 1.0f, merged, map);
    // Positions 0, 2 and 3 form group 0. Positions 1 and 4 are exactly 1.0 apart and stay
    // separate, and numbers are handed out in the order of each group's first member.
    EXPECT_EQ(std::vector<uint32_t>(map.begin(), map.end()), (std::vector<uint32_t>{0, 1, 0, 0, 2, 3}));
    ASSERT_EQ(merged.count, 4);
    EXPECT_TRUE(VectorsNear(merged[0], {0.8f, 0, 0}));
    EXPECT_EQ(merged[1], (Vector{0, 5, 0}));
    EXPECT_EQ(merged[2], (Vector{0, 6, 0}));

    // Stale outputs are replaced; no positions give empty outputs.
    EngineArray<Vector> none;
    // Both outputs still hold the results of the previous call, so a call that only appended or
    // returned early would leave them filled.
    WeldPositions(none, 1.0f, merged, map);
    EXPECT_EQ(merged.count, 0);
    EXPECT_EQ(map.count, 0);
}
