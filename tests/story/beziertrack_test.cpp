// The room camera track: its curves, their evaluation and the walk to the point nearest a position,
// including the bend whose chords hand a point to each other.
#include "story/beziertrack.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// A straight curve from a to b (its handles on the chord).
void AddStraight(CBezierTrack& track, const Vector& a, const Vector& b)
{
    track.AddCurve(a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b);
}

TEST(BezierTrack, CurvesEvaluateUpToTheirEndAndANinthIsRefused)
{
    CBezierTrack track;
    EXPECT_EQ(track.m_bStationary, 1);
    EXPECT_EQ(track.m_fTargetDistance, 4.0f);
    EXPECT_EQ(track.m_fTargetDistanceMin, 0.5f);
    const Vector p0{0, 0, 0}, p1{1, 2, 0}, p2{3, 2, 0}, p3{4, 0, 1};
    ASSERT_TRUE(track.AddCurve(p0, p1, p2, p3));
    EXPECT_EQ(track.Evaluate(0, 1.7f), p3) << "t above 1 counts as 1";
    EXPECT_EQ(track.Evaluate(0, 0.0f), p0);
    // Below 0 the cubic is extrapolated: (1-t)^3 P0 + 3t(1-t)^2 P1 + 3t^2(1-t) P2 + t^3 P3 at t = -0.5.
    const float t = -0.5f, u = 1.5f;
    const Vector expected = p0 * (u * u * u) + p1 * (3 * t * u * u) + p2 * (3 * t * t * u) + p3 * (t * t * t);
    EXPECT_LT(Vector::Length(track.Evaluate(0, -0.5f) - expected), 1e-5f);

    for (int i = 1; i < CBezierTrack::kMaxCurves; ++i)
        ASSERT_TRUE(track.AddCurve(p3, p3, p3, p3 + Vector{float(i), 0, 0}));
    const Vector overall = track.GetOverallDirection();
    EXPECT_FALSE(track.AddCurve(p0, p0, p0, Vector{-50, 0, 0})) << "a ninth curve";
    EXPECT_EQ(track.GetCurveCount(), CBezierTrack::kMaxCurves);
    EXPECT_EQ(track.GetOverallDirection(), overall) << "unchanged";

    // A track whose first and last points coincide points along +x.
    CBezierTrack loop;
    loop.AddCurve({1, 1, 1}, {2, 3, 1}, {0, 3, 1}, {1, 1, 1});
    EXPECT_EQ(loop.GetOverallDirection(), (Vector{1, 0, 0}));
}

TEST(BezierTrack, TheWalkFollowsChordEndsOnceOrAllTheWayAndEndsAtABend)
{
    // Three chords on one line along +x: 0..2, 2..4, 4..6.
    CBezierTrack line;
    AddStraight(line, {0, 0, 0}, {2, 0, 0});
    AddStraight(line, {2, 0, 0}, {4, 0, 0});
    AddStraight(line, {4, 0, 0}, {6, 0, 0});
    line.SelectCurve(0);
    EXPECT_LT(Vector::Length(line.FindClosestPoint({9, 1, 0}, false) - Vector{4, 0, 0}), 1e-5f)
        << "without walk one step: the second curve's end";
    EXPECT_EQ(line.GetCurrentCurve(), 1);
    line.SelectCurve(0);
    EXPECT_EQ(line.FindClosestPoint({9, 1, 0}, true), (Vector{6, 0, 0}));
    EXPECT_EQ(line.GetCurrentCurve(), 2);
    EXPECT_FLOAT_EQ(line.GetProgress(), 1.0f);
    // The walking state persists: the next search starts on the last curve and walks back.
    EXPECT_LT(Vector::Length(line.FindClosestPoint({1, -1, 0}, true) - Vector{1, 0, 0}), 1e-5f);
    EXPECT_EQ(line.GetCurrentCurve(), 0);
    EXPECT_NEAR(line.GetProgress(), 0.5f, 1e-6f);
    line.SelectCurve(7);
    EXPECT_EQ(line.GetCurrentCurve(), 0) << "an index outside the curves is ignored";

    // A chord of zero length: progress 0, the curve's first point.
    CBezierTrack dot;
    dot.AddCurve({1, 1, 1}, {2, 0, 1}, {0, 2, 1}, {1, 1, 1});
    EXPECT_EQ(dot.FindClosestPoint({5, 5, 5}, true), (Vector{1, 1, 1}));
    EXPECT_EQ(dot.GetProgress(), 0.0f);

    // A right-angle bend at (4, 0): a point beside its outer side is nearest the first chord's end and the
    // second chord's start. The walk ends there instead of handing it back and forth.
    CBezierTrack bend;
    AddStraight(bend, {0, 0, 0}, {4, 0, 0});
    AddStraight(bend, {4, 0, 0}, {4, 4, 0});
    bend.SelectCurve(0);
    EXPECT_EQ(bend.FindClosestPoint({6, -2, 0}, true), (Vector{4, 0, 0}));
    EXPECT_EQ(bend.GetCurrentCurve(), 1);
    bend.SelectCurve(1);
    EXPECT_EQ(bend.FindClosestPoint({6, -2, 0}, true), (Vector{4, 0, 0}));
    EXPECT_EQ(bend.GetCurrentCurve(), 0);
    // The span: from the first point to the last.
    EXPECT_EQ(bend.ClosestPointOnSpan({0, 4, 0}), (Vector{2, 2, 0}));
}

} // namespace
