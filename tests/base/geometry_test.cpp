/*
 * Checks the geometry queries for planes, boxes, spheres and segments in two ways: hand-worked
 * cases with exact answers, which pin down edges such as touching, parallel or zero-length input,
 * and random trials compared with a slower independent calculation. The references are corner
 * enumeration, the slab method and dense sampling. PointSegmentDistanceSquared is itself checked
 * against sampling and then serves as the reference for the swept sphere and the segment pair
 * tests, so an error in it can show up in several tests at once.
 */
#include "base/geometry.h"

#include "support/mathexpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
using vesktest::VectorsNear;
using vesktest::RandomPoints;
// Weights with a double t and rounds to float at the end, so neighbouring samples stay distinct. t
// is not clamped here; callers keep it within 0 to 1.
Vector Lerp(const Vector& a, const Vector& b, double t)
{
    return {static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t),
            static_cast<float>(a.z + (b.z - a.z) * t)};
}

// Brute force: the squared distance from the point to densely sampled points of the segment, refined
// around the best sample.
double SampledPointSegmentDistanceSquared(const Vector& point, const Vector& a, const Vector& b)
{
    // Starts far above the distances the tests produce, so the first sample replaces it. The loop
    // takes 20,001 samples including both ends, and no sample can be nearer than the true closest
    // point except by rounding.
    double best = 1e30;
    for (int i = 0; i <= 20000; ++i)
        best = std::min(best, static_cast<double>(Vector::LengthSquared(point - Lerp(a, b, i / 20000.0))));
    return best;
}

// Brute force for two segments: a coarse grid of parameter pairs, then a local refinement.
double SampledSegmentSegmentDistanceSquared(const Vector& a0, const Vector& a1, const Vector& b0,
                                            const Vector& b1)
{
    double bestS = 0, bestT = 0, best = 1e30;
    // Tries one pair of parameters and keeps it if it is the best so far. Clamping lets the
    // refinement below step past an end without leaving the segment, and best, bestS and bestT
    // have to change together because the next steps start from them.
    auto measure = [&](double s, double t)
    {
        s = std::clamp(s, 0.0, 1.0);
        t = std::clamp(t, 0.0, 1.0);
        const double value = Vector::LengthSquared(Lerp(a0, a1, s) - Lerp(b0, b1, t));
        if (value < best)
        {
            best = value;
            bestS = s;
            bestT = t;
        }
    };
    for (int i = 0; i <= 200; ++i)
        for (int j = 0; j <= 200; ++j)
            measure(i / 200.0, j / 200.0);
    // Searches a 5 by 5 neighbourhood of the best pair and halves the step each round, from 0.005
    // down to about 1e-7. The squared distance is a convex function of s and t, so descending from
    // the best grid pair cannot get caught in a false minimum.
    for (double step = 1.0 / 200; step > 1e-7; step *= 0.5)
        for (int di = -2; di <= 2; ++di)
            for (int dj = -2; dj <= 2; ++dj)
                measure(bestS + di * step, bestT + dj * step);
    return best;
}

// The box measures 2 by 4 by 3 and is not centred in z, so a query that mixes up two axes gives a
// different answer.
const Vector kBoxMin{-1.0f, -2.0f, 0.0f};
const Vector kBoxMax{1.0f, 2.0f, 3.0f};
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Planes

TEST(PlaneQueries, BoxCornerDistanceIsTheExtremeOverTheEightCorners)
{
    RandomPoints random(7);
    for (int trial = 0; trial < 50; ++trial)
    {
        // The normal is not made unit length. The expected values use the same plane expression,
        // so the comparison holds for a normal of whatever length.
        Plane plane{random.Next(), random.Scalar()};
        const Vector a = random.Next();
        const Vector b = random.Next();
        Vector low, high;
        Vector::Min(low, a, b);
        Vector::Max(high, a, b);
        float farthestFront = -1e30f, farthestBack = 1e30f;
        for (int corner = 0; corner < 8; ++corner)
        {
            // The three bits of the counter pick the high or low value of x, y and z. Corner 5 is
            // binary 101 and gives high.x, low.y, high.z.
            const Vector c{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                           corner & 4 ? high.z : low.z};
            const float distance = Vector::Dot(plane.normal, c) + plane.d;
            farthestFront = std::max(farthestFront, distance);
            farthestBack = std::min(farthestBack, distance);
        }
        // The order of the two box arguments chooses the extreme: high before low gives the
        // largest value over the corners, and swapping them gives the smallest.
        EXPECT_NEAR(PlaneBoxCornerDistance(high, low, plane), farthestFront, 1e-4f);
        EXPECT_NEAR(PlaneBoxCornerDistance(low, high, plane), farthestBack, 1e-4f);
    }
    // The centre is 5 - 1 = 4 from the plane z = 1, and taking off the radius 2 leaves 2.
    EXPECT_EQ(PlaneSphereDistance({0, 0, 5}, 2.0f, Plane{{0, 0, 1}, -1.0f}), 2.0f);
}

TEST(PlaneQueries, HeightsLieOnThePlaneAndVerticalPlanesGiveZero)
{
    Vector normal;
    Vector::Normalized(normal, {0.3f, -0.4f, 0.8f});
    const Vector onPlane{1.0f, 2.0f, -0.5f};
    // Solves normal · onPlane + d = 0 for d, so both height functions describe the same plane and
    // must agree below.
    const float d = -Vector::Dot(normal, onPlane);
    for (const Vector& point : {Vector{0, 0, 99}, Vector{3.5f, -2.0f, 0}, Vector{-7, 4, -1}})
    {
        // Replaces the z of the point by the computed height; the result must then satisfy the
        // plane equation, whatever z the point came with.
        const Vector above{point.x, point.y, PlaneHeightAt(normal, d, point)};
        EXPECT_NEAR(Vector::Dot(normal, above) + d, 0.0f, 1e-5f);
        EXPECT_NEAR(PlaneHeightAtThroughPoint(normal, onPlane, point), above.z, 1e-5f);
    }
    // A normal with z = 0 has no single height above x and y, and solving for z would divide by
    // zero. The answer is defined as exactly 0.
    EXPECT_EQ(PlaneHeightAt({1, 0, 0}, 3.0f, {1, 1, 1}), 0.0f);
    EXPECT_EQ(PlaneHeightAtThroughPoint({0, 1, 0}, {1, 1, 1}, {4, 4, 4}), 0.0f);
}

TEST(PlaneQueries, LinePlaneIntersectionIsUnboundedAndParallelGivesP0)
{
    const Vector normal{0, 0, 1};
    Vector out;
    // The plane is z = 2. The line climbs 1 in z per unit of t, so t = 2 and x = 1 + 2 * 2 = 5.
    LinePlaneIntersection(out, normal, -2.0f, {1, 1, 0}, {3, 1, 1});
    EXPECT_TRUE(VectorsNear(out, {5, 1, 2})); // beyond p1: a line, not a segment
    // Both points have z = 0, so the line never reaches z = 2 and the first point comes back
    // unchanged.
    LinePlaneIntersection(out, normal, -2.0f, {1, 1, 0}, {3, 5, 0});
    EXPECT_EQ(out, (Vector{1, 1, 0}));
}

TEST(PlaneQueries, ToLocalFrameKeepsSignedDistancesOfTransformedPoints)
{
    RandomPoints random(11);
    Vector normal;
    Vector::Normalized(normal, {0.2f, 0.9f, -0.4f});
    const Plane world{normal, 1.5f};
    const Vector position{3.0f, -1.0f, 2.0f};
    for (const Quaternion& orientation : {Quaternion::FromAxisAngle({1, 2, 3}, 0.7f),
                                          Quaternion::FromAxisAngle({0, 0, 1}, -2.0f), Quaternion{}})
    {
        // ToLocalFrame changes the plane in place and returns it, so each orientation needs a
        // fresh copy of the world plane.
        Plane local = world;
        EXPECT_EQ(&Plane::ToLocalFrame(local, position, orientation), &local);
        for (int trial = 0; trial < 10; ++trial)
        {
            // The object's local point L sits at R(orientation)·L + position in the world.
            const Vector localPoint = random.Next();
            Vector worldPoint;
            Quaternion::Rotate(worldPoint, orientation, localPoint);
            worldPoint += position;
            // This equality defines the conversion: with worldPoint = R·L + position, the local
            // normal must be the world normal turned back by R, and the local d must be world.d
            // plus world.normal · position.
            EXPECT_NEAR(Vector::Dot(local.normal, localPoint) + local.d,
                        Vector::Dot(world.normal, worldPoint) + world.d, 1e-4f);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Boxes

TEST(BoxQueries, OutcodeBitsPerSide)
{
    struct Case
    {
        Vector point;
        uint8_t code;
    };
    // The bits are 32 and 16 for below and above in x, 8 and 4 in y, 2 and 1 in z. A point below
    // on all three axes gives 32 + 8 + 2 = 42, and one above on all three gives 16 + 4 + 1 = 21.
    // Points exactly on a face or corner count as inside and give 0.
    const Case cases[] = {
        {{0, 0, 1}, 0},  {{1, 2, 3}, 0},      {{-1, -2, 0}, 0},   {{-5, -5, -5}, 42},
        {{5, 5, 5}, 21}, {{-1.5f, 0, 1}, 32}, {{1.5f, 0, 1}, 16}, {{0, -3, 1}, 8},
        {{0, 3, 1}, 4},  {{0, 0, -1}, 2},     {{0, 0, 4}, 1},
    };
    for (const Case& c : cases)
    {
        // Starts with all bits set, so a code that was not written, or was merely combined into
        // the old value, shows up.
        uint8_t out = 0xFF;
        EXPECT_EQ(BoxOutcode(c.point, kBoxMin, kBoxMax, out), c.code);
        EXPECT_EQ(out, c.code);
    }
}

TEST(BoxQueries, SegmentEntersThroughTheFaceTurnedTowardsIt)
{
    struct Case
    {
        Vector p0, p1;
        int face;
        Vector entry;
    };
    // Each segment starts outside and the expected face is the one it crosses first. In the second
    // case x runs from 3 to 0 and meets the maximum face at x = 1, with y and z unchanged.
    const Case cases[] = {
        {{-3, 0, 1}, {3, 0, 1}, kBoxFaceMinX, {-1, 0, 1}},
        {{3, 1, 2}, {0, 1, 2}, kBoxFaceMaxX, {1, 1, 2}},
        {{0, -4, 1}, {0, 0, 1}, kBoxFaceMinY, {0, -2, 1}},
        {{0.5f, 6, 1}, {0.5f, 0, 1}, kBoxFaceMaxY, {0.5f, 2, 1}},
        {{0, 0, -2}, {0, 0, 2}, kBoxFaceMinZ, {0, 0, 0}},
        {{0, 1, 5}, {0, 1, 1}, kBoxFaceMaxZ, {0, 1, 3}},
        {{-3, 2, 1}, {3, 2, 1}, kBoxFaceMinX, {-1, 2, 1}}, // grazing the y maximum counts
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SegmentHitsBox(c.p0, c.p1, kBoxMin, kBoxMax), c.face);
        Vector entry{99, 99, 99};
        EXPECT_EQ(SegmentBoxEntry(c.p0, c.p1, kBoxMin, kBoxMax, entry), c.face);
        EXPECT_TRUE(VectorsNear(entry, c.entry));
    }

    // From inside: -1 whatever p1 is. Both ends beyond one face: 0. Passing beside a corner: 0.
    EXPECT_EQ(SegmentHitsBox({0, 0, 1}, {100, 100, 100}, kBoxMin, kBoxMax), -1);
    // A start on the box's corner already counts as inside, even when the segment has no length.
    EXPECT_EQ(SegmentHitsBox({1, 2, 3}, {1, 2, 3}, kBoxMin, kBoxMax), -1);
    // The x values -5 and -2 are both below -1, so the segment misses however far y travels.
    EXPECT_EQ(SegmentHitsBox({-5, 0, 1}, {-2, 100, 1}, kBoxMin, kBoxMax), 0);
    // At x = -1 the segment is two thirds along and y is about 3.33, already above the maximum of
    // 2, so it passes the corner.
    EXPECT_EQ(SegmentHitsBox({-3, 0, 1}, {0, 5, 1}, kBoxMin, kBoxMax), 0);
    // On a miss the entry point must stay as the caller set it, so callers have to look at the
    // returned face first.
    Vector untouched{7, 7, 7};
    EXPECT_EQ(SegmentBoxEntry({-3, 0, 1}, {0, 5, 1}, kBoxMin, kBoxMax, untouched), 0);
    EXPECT_EQ(untouched, (Vector{7, 7, 7}));
}

TEST(BoxQueries, SegmentEntryAgreesWithTheSlabMethod)
{
    RandomPoints random(3, 4.0f);
    int hits = 0;
    for (int trial = 0; trial < 2000; ++trial)
    {
        const Vector p0 = random.Next();
        const Vector p1 = random.Next();
        uint8_t code;
        // A start inside the box is reported as -1 without an entry face, which the slab reference
        // does not model, so such trials are skipped.
        if (BoxOutcode(p0, kBoxMin, kBoxMax, code) == 0)
            continue;
        // Slab reference: the parameter range inside all three slabs.
        double enter = 0.0, leave = 1.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double a = axis == 0 ? p0.x : axis == 1 ? p0.y : p0.z;
            const double b = axis == 0 ? p1.x : axis == 1 ? p1.y : p1.z;
            const double low = axis == 0 ? kBoxMin.x : axis == 1 ? kBoxMin.y : kBoxMin.z;
            const double high = axis == 0 ? kBoxMax.x : axis == 1 ? kBoxMax.y : kBoxMax.z;
            const double t0 = (low - a) / (b - a);
            const double t1 = (high - a) / (b - a);
            // The nearer crossing of a slab depends on the direction of travel, hence the min and
            // max. The latest entry and the earliest exit bound the part inside all three slabs;
            // the start values 0 and 1 confine it to the segment.
            enter = std::max(enter, std::min(t0, t1));
            leave = std::min(leave, std::max(t0, t1));
        }
        const bool slabHit = enter <= leave;
        Vector entry;
        const int face = SegmentBoxEntry(p0, p1, kBoxMin, kBoxMax, entry);
        // The start is outside, so a nonzero face can only mean a hit here, and it must coincide
        // with a range that is not empty.
        ASSERT_EQ(face != 0, slabHit) << trial;
        if (slabHit)
        {
            ++hits;
            EXPECT_TRUE(VectorsNear(entry, Lerp(p0, p1, enter), 1e-4f)) << trial;
        }
    }
    // Guards against a run in which nearly all trials miss and the entry points are hardly
    // compared.
    EXPECT_GT(hits, 50);
}

TEST(BoxQueries, MayTouchRejectsOnlyWhenBothEndsAreBeyondTheMargin)
{
    struct Case
    {
        Vector p0, p1;
        bool mayTouch;
    };
    // A coordinate exactly at the margin counts as beyond it. With margin 1 the lower x limit is
    // -1 - 1 = -2, so ends at -3 and -2 are rejected, while an end at -1.5 keeps the segment.
    const Case cases[] = {
        {{-3, 0, 1}, {-2, 0, 1}, false}, // both at least 1 below the x minimum
        {{-3, 0, 1}, {-1.5f, 0, 1}, true}, {{0, 0, 4}, {0, 1, 5}, false}, // both at least 1 above the z
                                                                          // maximum
        {{0, 0, 3.5f}, {0, 1, 5}, true},   {{-3, 0, 1}, {3, 0, 1}, true}, {{0, 0, 1}, {0, 0, 1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentMayTouchBox(c.p0, c.p1, 1.0f, kBoxMin, kBoxMax), c.mayTouch);
}

TEST(BoxQueries, VectorArrayBoundsAndElements)
{
    EngineArray<Vector> array;
    Vector out{9, 9, 9};
    // An empty array has no bounds; both functions then give a default Vector and not the old
    // contents of out.
    EXPECT_EQ(VectorArrayMin(out, array), (Vector{}));
    EXPECT_EQ(VectorArrayMax(out, array), (Vector{}));
    EXPECT_EQ(VectorArrayElement(array, 0), nullptr);

    array.Append({1, -2, 3});
    array.Append({-4, 5, 0});
    array.Append({2, 0, -6});
    // The bounds are taken per component, so the result need not be an element: here x comes from
    // the second vector, y from the first and z from the third.
    EXPECT_EQ(VectorArrayMin(out, array), (Vector{-4, -2, -6}));
    EXPECT_EQ(VectorArrayMax(out, array), (Vector{2, 5, 3}));
    // The result points into the array's own storage and is no copy. Indices below 0 or at the
    // element count give null.
    EXPECT_EQ(VectorArrayElement(array, 1), array.data + 1);
    EXPECT_EQ(VectorArrayElement(array, 3), nullptr);
    EXPECT_EQ(VectorArrayElement(array, -1), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Spheres

TEST(SphereQueries, SweptSphereMatchesTheSegmentDistance)
{
    const Vector p0{0, 0, 0};
    const Vector p1{10, 0, 0};
    const Vector direction{1, 0, 0};
    // Centre behind p0: only the distance from p0 counts.
    EXPECT_TRUE(SweptSphereHitsSphere(p0, p1, direction, 1.0f, {-2, 0, 0}, 1.0f));
    // The radii add up to 2, and the squared distance from p0 is 4 + 0.25 = 4.25, more than 2 * 2
    // = 4. Exact touching, as at (-2, 0, 0), counts as a hit.
    EXPECT_FALSE(SweptSphereHitsSphere(p0, p1, direction, 1.0f, {-2, 0.5f, 0}, 1.0f));
    // Beside the middle and beyond the end.
    EXPECT_TRUE(SweptSphereHitsSphere(p0, p1, direction, 1.0f, {5, 2, 0}, 1.0f));
    // The same limit applies sideways: 2 touches and 2.1 misses.
    EXPECT_FALSE(SweptSphereHitsSphere(p0, p1, direction, 1.0f, {5, 2.1f, 0}, 1.0f));
    EXPECT_TRUE(SweptSphereHitsSphere(p0, p1, direction, 1.0f, {12, 0, 0}, 1.0f));
    EXPECT_FALSE(SweptSphereHitsSphere(p0, p1, direction, 1.0f, {12, 0.5f, 0}, 1.0f));

    RandomPoints random(5);
    for (int trial = 0; trial < 500; ++trial)
    {
        const Vector a = random.Next();
        const Vector b = random.Next();
        const Vector centre = random.Next();
        Vector unit;
        // The direction passed to the query has to be the unit vector from the start to the end of
        // the sweep.
        Vector::Normalized(unit, b - a);
        const float reach = 1.0f + std::fabs(random.Scalar()) * 0.3f;
        const float distanceSquared = PointSegmentDistanceSquared(centre, a, b, nullptr);
        // Near exact touching, rounding may tip the two calculations to different sides, so those
        // trials are left out. This also makes it irrelevant that the reference uses a strict
        // comparison.
        if (std::fabs(distanceSquared - reach * reach) < 1e-3f)
            continue;
        // The reach is split evenly between the two radii, since their sum is what decides a hit.
        EXPECT_EQ(SweptSphereHitsSphere(a, b, unit, reach * 0.5f, centre, reach * 0.5f),
                  distanceSquared < reach * reach)
            << trial;
    }

    // Near a segment: against the sphere enclosing the segment (radius half its length).
    EXPECT_FALSE(SweptSphereNearSegment(p0, p1, direction, 0.5f, {0, 4, 0}, {0, 6, 0}));
    // The enclosing sphere has centre (3, 1, 0) and radius 1. Its centre is 1 from the path,
    // within 1 + 0.5. In the case before, the centre is 5 away and out of reach.
    EXPECT_TRUE(SweptSphereNearSegment(p0, p1, direction, 0.5f, {3, 0, 0}, {3, 2, 0}));
}

// ---------------------------------------------------------------------------------------------------------
// Points, lines and segments

TEST(SegmentQueries, ClosestPointsOnLinesAndSegments)
{
    Vector out;
    const Vector a{1, 1, 0}, b{3, 1, 0};
    EXPECT_EQ(ClosestPointOnLine(out, a, b, {6, 4, 2}), (Vector{6, 1, 0})); // not clamped
    // The projection falls at parameter 5 * 2 / 4 = 2.5. The line keeps it and gives x = 6; the
    // segment clamps it to 1 and gives b.
    EXPECT_EQ(ClosestPointOnSegment(out, a, b, {6, 4, 2}), b);
    EXPECT_EQ(ClosestPointOnSegment(out, a, b, {-6, 4, 2}), a);
    EXPECT_EQ(ClosestPointOnSegment(out, a, b, {2, -4, 2}), (Vector{2, 1, 0}));
    // With equal end points there is no direction to project on, so the shared point is the
    // answer.
    EXPECT_EQ(ClosestPointOnLine(out, a, a, {5, 5, 5}), a);
    EXPECT_EQ(ClosestPointOnSegment(out, a, a, {5, 5, 5}), a);
    // A segment too short to square would divide by zero.
    const Vector tiny{1e-25f, 0, 0};
    // The square of 1e-25 is 1e-50, which underflows to 0 in a float although the end points
    // differ. The check therefore has to be on the squared length, not on equal points.
    EXPECT_EQ(ClosestPointOnSegment(out, Vector{}, tiny, {1, 1, 1}), (Vector{}));
    EXPECT_EQ(ClosestPointOnLine(out, Vector{}, tiny, {1, 1, 1}), (Vector{}));

    Vector closest;
    EXPECT_EQ(PointSegmentDistanceSquared({4, 5, 6}, a, a, &closest), Vector::LengthSquared(Vector{3, 4, 6}));
    EXPECT_EQ(closest, a);
    RandomPoints random(9);
    for (int trial = 0; trial < 100; ++trial)
    {
        const Vector point = random.Next();
        const Vector s0 = random.Next();
        const Vector s1 = random.Next();
        const float distance = PointSegmentDistanceSquared(point, s0, s1, &closest);
        // The tolerance leaves room for the gaps between samples as well as float rounding.
        EXPECT_NEAR(distance, SampledPointSegmentDistanceSquared(point, s0, s1), 2e-3) << trial;
        EXPECT_NEAR(Vector::LengthSquared(point - closest), distance, 1e-4f);
        Vector onSegment;
        EXPECT_TRUE(VectorsNear(ClosestPointOnSegment(onSegment, s0, s1, point), closest, 1e-4f));
    }
}

TEST(SegmentQueries, SegmentNearPointRejectsPointLikeSegments)
{
    // Even a point lying on such a segment, with a radius of 10, is refused; a length of 1e-5 is
    // treated the same way.
    EXPECT_FALSE(SegmentNearPoint({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 10.0f));
    EXPECT_FALSE(SegmentNearPoint({0, 0, 0}, {1e-5f, 0, 0}, {0, 0, 0}, 10.0f));
    EXPECT_TRUE(SegmentNearPoint({0, 0, 0}, {4, 0, 0}, {2, 0.9f, 0}, 1.0f));
    EXPECT_FALSE(SegmentNearPoint({0, 0, 0}, {4, 0, 0}, {2, 1.0f, 0}, 1.0f)); // strictly less
    // The nearest point is the end (4, 0, 0), and the distance is the root of 1.25, about 1.12.
    // Measured to the endless line it would be 0.5 and wrongly pass.
    EXPECT_FALSE(SegmentNearPoint({0, 0, 0}, {4, 0, 0}, {5, 0.5f, 0}, 1.0f)); // clamped to the end
    EXPECT_TRUE(SegmentNearPoint({0, 0, 0}, {4, 0, 0}, {4.5f, 0.5f, 0}, 1.0f));
}

TEST(SegmentQueries, SegmentSegmentDistanceSpecialCases)
{
    Vector onA, onB;
    // Parallel side by side at distance 1: the first segment's start is its closest point.
    EXPECT_FLOAT_EQ(SegmentSegmentDistanceSquared({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, &onA, &onB),
                    1.0f);
    // Parallel segments have many equally close pairs; the one at the start of the first segment
    // is the defined choice.
    EXPECT_EQ(onA, (Vector{0, 0, 0}));
    EXPECT_EQ(onB, (Vector{0, 1, 0}));
    // Parallel and apart along their line.
    EXPECT_FLOAT_EQ(SegmentSegmentDistanceSquared({0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {5, 1, 0}, &onA, &onB),
                    5.0f);
    // Degenerate b, then degenerate a: a point against a segment, both outputs written.
    EXPECT_FLOAT_EQ(SegmentSegmentDistanceSquared({0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, 3, 0}, &onA, &onB),
                    9.0f);
    EXPECT_EQ(onA, (Vector{2, 0, 0}));
    EXPECT_EQ(onB, (Vector{2, 3, 0}));
    EXPECT_FLOAT_EQ(SegmentSegmentDistanceSquared({2, 3, 0}, {2, 3, 0}, {0, 0, 0}, {4, 0, 0}, &onA, &onB),
                    9.0f);
    EXPECT_EQ(onA, (Vector{2, 3, 0}));
    EXPECT_EQ(onB, (Vector{2, 0, 0}));
    // A segment too short to square is a point, not a division by zero.
    EXPECT_FLOAT_EQ(
        SegmentSegmentDistanceSquared({0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, 3, 1e-25f}, &onA, &onB), 9.0f);
    // Crossing segments, and only one output given: the distance alone.
    Vector untouched{7, 7, 7};
    // The segments cross in x and y but lie 2 apart in z, hence 4. Both output pointers are needed
    // for the closest points to be written; with one null, the other is left alone.
    EXPECT_FLOAT_EQ(
        SegmentSegmentDistanceSquared({-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}, &untouched, nullptr),
        4.0f);
    EXPECT_EQ(untouched, (Vector{7, 7, 7}));
}

TEST(SegmentQueries, SegmentSegmentDistanceMatchesBruteForce)
{
    RandomPoints random(13);
    for (int trial = 0; trial < 60; ++trial)
    {
        const Vector a0 = random.Next(), a1 = random.Next(), b0 = random.Next(), b1 = random.Next();
        Vector onA, onB;
        const float distance = SegmentSegmentDistanceSquared(a0, a1, b0, b1, &onA, &onB);
        EXPECT_NEAR(distance, SampledSegmentSegmentDistanceSquared(a0, a1, b0, b1), 1e-3) << trial;
        EXPECT_NEAR(Vector::LengthSquared(onA - onB), distance, 1e-3f) << trial;
        // The points must also lie on their own segments, since a pair elsewhere could have the
        // right distance by chance.
        EXPECT_NEAR(PointSegmentDistanceSquared(onA, a0, a1, nullptr), 0.0f, 1e-6f);
        EXPECT_NEAR(PointSegmentDistanceSquared(onB, b0, b1, nullptr), 0.0f, 1e-6f);
    }
}

TEST(SegmentQueries, SegmentsIntersect2D)
{
    Vector point{7, 7, 7};
    // Parallel (and collinear) segments never intersect.
    EXPECT_FALSE(
        SegmentsIntersect2D({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, point, true, true, true, true));
    EXPECT_FALSE(
        SegmentsIntersect2D({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, point, false, false, false, false));
    // Neither refusal may have changed the output point, even for the overlapping collinear pair.
    EXPECT_EQ(point, (Vector{7, 7, 7}));

    // Crossing in x-y; z is interpolated along the second segment.
    EXPECT_TRUE(
        SegmentsIntersect2D({0, 0, 5}, {2, 2, 5}, {0, 2, 0}, {2, 0, 4}, point, false, false, false, false));
    // The crossing is halfway along the second segment, so z is 0 + 0.5 * 4 = 2 and not the first
    // segment's 5.
    EXPECT_TRUE(VectorsNear(point, {1, 1, 2}));

    // Meeting exactly at end points (parameters 0 and 1) counts with all flags clear.
    EXPECT_TRUE(
        SegmentsIntersect2D({0, 0, 0}, {2, 0, 0}, {2, -1, 0}, {2, 1, 0}, point, false, false, false, false));
    EXPECT_TRUE(VectorsNear(point, {2, 0, 0}));
    EXPECT_TRUE(
        SegmentsIntersect2D({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 3, 0}, point, false, false, false, false));
    EXPECT_TRUE(VectorsNear(point, {1, 0, 0}));

    // The flags let each parameter leave [0, 1] on its own side.
    const Vector a0{0, 0, 0}, a1{1, 0, 0}, b0{3, 1, 0}, b1{3, 2, 0}; // meet at s = 3, t = -1
    // The second flag allows s above 1 and the third allows t below 0. This crossing needs both,
    // so the calls that set just one of them fail, whatever else they set.
    EXPECT_FALSE(SegmentsIntersect2D(a0, a1, b0, b1, point, false, false, false, false));
    EXPECT_FALSE(SegmentsIntersect2D(a0, a1, b0, b1, point, false, true, false, false));
    EXPECT_FALSE(SegmentsIntersect2D(a0, a1, b0, b1, point, false, true, false, true));
    EXPECT_FALSE(SegmentsIntersect2D(a0, a1, b0, b1, point, true, false, true, false));
    EXPECT_TRUE(SegmentsIntersect2D(a0, a1, b0, b1, point, false, true, true, false));
    EXPECT_TRUE(VectorsNear(point, {3, 0, 0}));

    // Far from the origin the summation order keeps the crossing exact.
    EXPECT_TRUE(SegmentsIntersect2D({10000, 10000, 0}, {10002, 10002, 0}, {10000, 10002, 0},
                                    {10002, 10000, 0}, point, false, false, false, false));
    // Near 10000 neighbouring floats are about 0.001 apart, but products of two such coordinates
    // are near 1e8, where the gap is 8. Working with products of raw coordinates would lose the
    // crossing.
    EXPECT_TRUE(VectorsNear(point, {10001, 10001, 0}));
}

TEST(SegmentQueries, TripleProductSign)
{
    const Vector up{0, 0, 1};
    // The turn from the first edge to the second is counter-clockwise seen from the tip of up,
    // which gives 1; mirroring the third point gives -1, and three points in line give 0.
    EXPECT_EQ(TripleProductSign({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, up), 1);
    EXPECT_EQ(TripleProductSign({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, up), -1);
    EXPECT_EQ(TripleProductSign({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, up), 0);
    // The edges give (0, 0, 1), and its product with the axis is -3. Only the sign is returned, so
    // the axis need not have unit length.
    EXPECT_EQ(TripleProductSign({1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {0, 0, -3}), -1);
}
