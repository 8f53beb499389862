/*
 * Checks Bézier curves, cubic spline fitting, a linear solver and a sum ordered by magnitude,
 * mostly against answers obtained another way. Spline coefficients come back in four parallel
 * arrays with one entry per interval, and three helpers turn them into value, slope and curvature.
 * Most solver tests go through Solve, which copies the null-space vectors out and frees them; the
 * results are then multiplied back through the matrix, so a test need not know which of many
 * solutions was chosen.
 */
#include "base/curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
// The Bernstein form, an independent reference for de Casteljau's construction.
double BernsteinBezier(double p0, double p1, double c1, double c2, double t)
{
    // Both ends come before both control points in the arguments, as in BezierScalar. At t = 0.5
    // the weights are 1/8, 3/8, 3/8 and 1/8 for start, first control, second control and end, so
    // ends 2 and -3 with controls 10 and 7.5 give 6.4375.
    const double s = 1.0 - t;
    return s * s * s * p0 + 3.0 * s * s * t * c1 + 3.0 * s * t * t * c2 + t * t * t * p1;
}

// x is the absolute knot coordinate, not the distance from the start of interval i.
float EvaluateInterval(const EngineArray<float>& A, const EngineArray<float>& B, const EngineArray<float>& C,
                       const EngineArray<float>& D, int i, float x)
{
    return A[i] + B[i] * x + C[i] * x * x + D[i] * x * x * x;
}

// The first derivative of the interval's cubic. Two neighbouring intervals must agree on it at the
// knot they share.
float SlopeOfInterval(const EngineArray<float>& B, const EngineArray<float>& C, const EngineArray<float>& D,
                      int i, float x)
{
    return B[i] + 2.0f * C[i] * x + 3.0f * D[i] * x * x;
}

// The second derivative, which is linear in x within an interval. A natural end requires it to be
// 0 there.
float CurvatureOfInterval(const EngineArray<float>& C, const EngineArray<float>& D, int i, float x)
{
    return 2.0f * C[i] + 6.0f * D[i] * x;
}

// Solves and checks matrix * solution = rightSide and matrix * v = 0 for every null-space vector.
struct SolveResult
{
    // Starts as neither 0 nor 1, so a solver that failed to write its verdict would be noticed.
    uint8_t consistent = 0xAA;
    std::vector<float> solution;
    std::vector<std::vector<float>> nullSpace;
};

// The matrix is stored row by row, with m equations as rows and n unknowns as columns.
SolveResult Solve(const std::vector<float>& matrix, const std::vector<float>& rightSide, int m, int n)
{
    SolveResult result;
    // The filler makes an unknown that the solver did not write stand out from a genuine 0.
    result.solution.assign(static_cast<size_t>(n), -99.0f);
    EngineArray<float*> nullSpace;
    SolveLinearSystem(result.consistent, result.solution.data(), nullSpace, matrix.data(), rightSide.data(),
                      m, n);
    // The vectors are copied out because FreeNullSpace releases them; it must also reset the count
    // to 0, so that no dead pointers remain reachable.
    for (float* v : nullSpace)
        result.nullSpace.emplace_back(v, v + n);
    FreeNullSpace(nullSpace);
    EXPECT_EQ(nullSpace.count, 0);
    return result;
}

std::vector<float> Multiply(const std::vector<float>& matrix, const std::vector<float>& x, int m, int n)
{
    std::vector<float> out(static_cast<size_t>(m), 0.0f);
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < n; ++c)
            out[r] += matrix[r * n + c] * x[c];
    return out;
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-4f)
{
    // The sizes must match before the loop indexes both vectors. ASSERT_EQ leaves this helper
    // only, so the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Bézier

TEST(Bezier, ScalarAndVectorMatchBernsteinFormAndHitTheEnds)
{
    const float start = 2.0f, end = -3.0f, c1 = 10.0f, c2 = 7.5f;
    // The ends are compared exactly, without the tolerance used along the curve, so consecutive
    // curves can meet without a gap.
    EXPECT_EQ(BezierScalar(start, end, c1, c2, 0.0f), start);
    EXPECT_EQ(BezierScalar(start, end, c1, c2, 1.0f), end);
    const Vector vs{1, 2, 3}, ve{-4, 0, 8}, v1{5, -5, 0}, v2{0, 9, -1};
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f})
    {
        EXPECT_NEAR(BezierScalar(start, end, c1, c2, t), BernsteinBezier(start, end, c1, c2, t), 1e-5) << t;
        Vector point;
        Vector::Bezier(point, vs, ve, v1, v2, t);
        EXPECT_NEAR(point.x, BernsteinBezier(vs.x, ve.x, v1.x, v2.x, t), 1e-5) << t;
        EXPECT_NEAR(point.y, BernsteinBezier(vs.y, ve.y, v1.y, v2.y, t), 1e-5) << t;
        EXPECT_NEAR(point.z, BernsteinBezier(vs.z, ve.z, v1.z, v2.z, t), 1e-5) << t;
    }
    // The control points are approached, not reached.
    EXPECT_LT(BezierScalar(start, end, c1, c2, 0.5f), 7.5f);
}

TEST(Bezier, QuaternionAboutOneAxisIsTheScalarCurveOfTheAngles)
{
    // Slerp between rotations about one axis is linear in the angle, so the rotation curve must be the
    // rotation by the scalar Bézier of the four angles.
    const Vector axis{0.3f, -0.5f, 0.8f};
    const float a0 = 0.1f, a1 = 1.4f, ac1 = 0.9f, ac2 = 2.0f;
    const Quaternion q0 = Quaternion::FromAxisAngle(axis, a0);
    const Quaternion q1 = Quaternion::FromAxisAngle(axis, a1);
    const Quaternion qc1 = Quaternion::FromAxisAngle(axis, ac1);
    const Quaternion qc2 = Quaternion::FromAxisAngle(axis, ac2);
    for (float t : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f})
    {
        Quaternion q;
        Quaternion::Bezier(q, q0, q1, qc1, qc2, t);
        // The four angles lie within 1.9 radians of one another, less than half a turn, so slerp
        // has no reason to go the other way round. That is why the components can be compared
        // directly, although q and -q are the same rotation.
        const Quaternion expected = Quaternion::FromAxisAngle(axis, BezierScalar(a0, a1, ac1, ac2, t));
        EXPECT_NEAR(q.w, expected.w, 1e-5f) << t;
        EXPECT_NEAR(q.x, expected.x, 1e-5f) << t;
        EXPECT_NEAR(q.y, expected.y, 1e-5f) << t;
        EXPECT_NEAR(q.z, expected.z, 1e-5f) << t;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Splines

TEST(CubicSpline, TwoPointsGiveTheUnitLineWhateverTheKnots)
{
    const float y[2] = {3.0f, 7.0f};
    const float x[2] = {10.0f, 50.0f};
    EngineArray<float> A, B, C, D;
    // The flag before each slope tells whether that end is natural; false means that the slope is
    // to be used. With two points neither slope nor knot has any effect: B is 7 - 3 = 4, not 4 /
    // 40 = 0.1, so the line runs over 0 to 1.
    CubicSplineCoefficients(2, y, x, false, 5.0f, false, -5.0f, A, B, C, D);
    ASSERT_EQ(A.count, 1);
    EXPECT_EQ(A[0], 3.0f);
    EXPECT_EQ(B[0], 4.0f);
    EXPECT_EQ(C[0], 0.0f);
    EXPECT_EQ(D[0], 0.0f);
}

TEST(CubicSpline, NaturalSplineInterpolatesInAbsoluteKnotsWithSmoothJoins)
{
    const float y[3] = {0.0f, 1.0f, 0.0f};
    const float x[3] = {0.0f, 1.0f, 2.0f};
    EngineArray<float> A, B, C, D;
    // The zero slopes are irrelevant with natural ends. The exact result is 1.5x - 0.5x^3 on the
    // first interval and -1 + 4.5x - 3x^2 + 0.5x^3 on the second; both give value 1, slope 0 and
    // curvature -3 at x = 1.
    CubicSplineCoefficients(3, y, x, true, 0.0f, true, 0.0f, A, B, C, D);
    ASSERT_EQ(A.count, 2);
    EXPECT_NEAR(EvaluateInterval(A, B, C, D, 0, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(EvaluateInterval(A, B, C, D, 0, 1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(EvaluateInterval(A, B, C, D, 1, 1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(EvaluateInterval(A, B, C, D, 1, 2.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(SlopeOfInterval(B, C, D, 0, 1.0f), SlopeOfInterval(B, C, D, 1, 1.0f), 1e-5f);
    EXPECT_NEAR(CurvatureOfInterval(C, D, 0, 1.0f), CurvatureOfInterval(C, D, 1, 1.0f), 1e-5f);
    // Natural ends: no curvature; the analytic solution has curvature -3 at the middle knot.
    EXPECT_NEAR(CurvatureOfInterval(C, D, 0, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(CurvatureOfInterval(C, D, 1, 2.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(CurvatureOfInterval(C, D, 0, 1.0f), -3.0f, 1e-5f);
}

TEST(CubicSpline, ClampedSplineReproducesACubicOnUnevenKnots)
{
    // A spline with the true end slopes reproduces any cubic exactly, so every interval must carry the
    // polynomial's own coefficients.
    auto p = [](float x) { return 1.0f + 2.0f * x - x * x + 0.5f * x * x * x; };
    auto slope = [](float x) { return 2.0f - 2.0f * x + 1.5f * x * x; };
    // The intervals are 0.5, 1, 0.5 and 1 wide, so a solver that assumed even spacing would fail
    // here.
    const float x[5] = {-1.0f, -0.5f, 0.5f, 1.0f, 2.0f};
    float y[5];
    for (int i = 0; i < 5; ++i)
        y[i] = p(x[i]);
    EngineArray<float> A, B, C, D;
    // Both ends are clamped to the polynomial's own slopes, 5.5 at x = -1 and 4 at x = 2. Because
    // the coefficients belong to absolute x, all four intervals must give the same 1, 2, -1 and
    // 0.5.
    CubicSplineCoefficients(5, y, x, false, slope(x[0]), false, slope(x[4]), A, B, C, D);
    ASSERT_EQ(A.count, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(A[i], 1.0f, 2e-4f) << i;
        EXPECT_NEAR(B[i], 2.0f, 2e-4f) << i;
        EXPECT_NEAR(C[i], -1.0f, 2e-4f) << i;
        EXPECT_NEAR(D[i], 0.5f, 2e-4f) << i;
    }
}

TEST(CubicSpline, DegenerateInputGivesEmptyOrStraightIntervalsNotNaN)
{
    EngineArray<float> A, B, C, D;
    const float one[1] = {4.0f};
    // One point bounds no interval, so the arrays stay empty. With no points at all, the null
    // inputs below must not be read.
    CubicSplineCoefficients(1, one, one, true, 0, true, 0, A, B, C, D);
    EXPECT_EQ(A.count, 0);
    CubicSplineCoefficients(0, nullptr, nullptr, true, 0, true, 0, A, B, C, D);
    EXPECT_EQ(D.count, 0);

    // A repeated knot admits no spline: lines through each interval's ends, a constant for the empty one.
    const float y[4] = {0.0f, 2.0f, 5.0f, 1.0f};
    const float x[4] = {0.0f, 1.0f, 1.0f, 3.0f};
    // One repeated knot makes every interval fall back to a line, not just the empty one. The
    // results are 2x, the constant 2 and 7 - 2x, and the requested start slope of 1 is not
    // applied.
    CubicSplineCoefficients(4, y, x, false, 1.0f, true, 0.0f, A, B, C, D);
    ASSERT_EQ(A.count, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(C[i], 0.0f);
        EXPECT_EQ(D[i], 0.0f);
        EXPECT_TRUE(std::isfinite(A[i]) && std::isfinite(B[i])) << i;
    }
    EXPECT_NEAR(EvaluateInterval(A, B, C, D, 0, 1.0f), 2.0f, 1e-6f);
    // The empty interval takes the value of its left point, 2, and not the 5 of the point on the
    // same knot.
    EXPECT_EQ(EvaluateInterval(A, B, C, D, 1, 1.0f), 2.0f);
    EXPECT_NEAR(EvaluateInterval(A, B, C, D, 2, 1.0f), 5.0f, 1e-6f);
    EXPECT_NEAR(EvaluateInterval(A, B, C, D, 2, 3.0f), 1.0f, 1e-6f);
}

TEST(CubicSpline, Fit3RunsOneSplinePerChannel)
{
    const Vector points[4] = {{0, 1, 2}, {1, -1, 4}, {3, 0, 2}, {2, 2, 0}};
    const float knots[4] = {0.0f, 0.7f, 1.5f, 3.0f};
    const Vector startSlopes{1, 0, -1};
    const Vector endSlopes{0, 2, 0.5f};
    EngineArray<Vector> A, B, C, D;
    // The natural flags are shared by the three channels, while the slopes are given per channel:
    // clamped at the start and natural at the end.
    CubicSplineFit3(4, points, knots, false, startSlopes, true, endSlopes, A, B, C, D);
    ASSERT_EQ(A.count, 3);
    float Vector::*const components[3] = {&Vector::x, &Vector::y, &Vector::z};
    for (float Vector::*component : components)
    {
        float y[4];
        for (int i = 0; i < 4; ++i)
            y[i] = points[i].*component;
        EngineArray<float> a, b, c, d;
        CubicSplineCoefficients(4, y, knots, false, startSlopes.*component, true, endSlopes.*component, a, b,
                                c, d);
        for (int i = 0; i < 3; ++i)
        {
            // Exact equality is asked for, so a channel must go through the same arithmetic as a
            // separate scalar fit.
            EXPECT_EQ(A[i].*component, a[i]);
            EXPECT_EQ(B[i].*component, b[i]);
            EXPECT_EQ(C[i].*component, c[i]);
            EXPECT_EQ(D[i].*component, d[i]);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Linear solver

TEST(SolveLinearSystem, RegularSystemsGiveTheUniqueSolution)
{
    SolveResult identity = Solve({1, 0, 0, 0, 1, 0, 0, 0, 1}, {4, -2, 7}, 3, 3);
    EXPECT_EQ(identity.consistent, 1);
    EXPECT_EQ(identity.solution, (std::vector<float>{4, -2, 7}));
    EXPECT_TRUE(identity.nullSpace.empty());

    // The largest entries sit off the diagonal, so rows and columns are both exchanged; the answer must
    // still come back in the caller's variable order.
    const std::vector<float> matrix = {0, 2, 9, 1, 1, -1, 0, 3, 8, 0, 1, 1, 4, 0, 0, 2};
    const std::vector<float> expected = {1, -2, 0.5f, 3};
    // The right side is computed from the chosen answer, so that answer is known to solve the
    // system. The first row gives 2 * -2 + 9 * 0.5 + 1 * 3 = 3.5.
    const std::vector<float> rightSide = Multiply(matrix, expected, 4, 4);
    const std::vector<float> matrixCopy = matrix;
    const std::vector<float> rightSideCopy = rightSide;
    SolveResult result = Solve(matrix, rightSide, 4, 4);
    EXPECT_EQ(result.consistent, 1);
    ExpectNear(result.solution, expected);
    EXPECT_TRUE(result.nullSpace.empty());
    // Elimination rewrites its matrix and right side, so the solver has to work on copies and
    // leave the caller's data unchanged.
    EXPECT_EQ(matrix, matrixCopy);
    EXPECT_EQ(rightSide, rightSideCopy);
}

TEST(SolveLinearSystem, ZeroMatrixGivesEveryUnitVectorAndConsistencyOfTheRightSide)
{
    for (bool zeroRightSide : {true, false})
    {
        SCOPED_TRACE(zeroRightSide);
        // With a right side of 1 the second equation reads 0 = 1, which is inconsistent. The
        // solution and the null space must come out the same in both cases.
        SolveResult result = Solve(std::vector<float>(9, 0.0f), {0, zeroRightSide ? 0.0f : 1.0f, 0}, 3, 3);
        EXPECT_EQ(result.consistent, zeroRightSide ? 1 : 0);
        EXPECT_EQ(result.solution, (std::vector<float>{0, 0, 0}));
        // The order of the basis vectors is not part of the contract, so they are compared as a
        // set.
        std::set<std::vector<float>> basis(result.nullSpace.begin(), result.nullSpace.end());
        EXPECT_EQ(basis, (std::set<std::vector<float>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    }
}

TEST(SolveLinearSystem, SingularSystemsGiveAParticularSolutionAndTheNullSpace)
{
    // Two equations in three unknowns of full rank: one free direction.
    {
        const std::vector<float> matrix = {1, 2, 3, 0, 1, 4};
        SolveResult result = Solve(matrix, {5, 6}, 2, 3);
        EXPECT_EQ(result.consistent, 1);
        ExpectNear(Multiply(matrix, result.solution, 2, 3), {5, 6});
        // Three unknowns less a rank of 2 leave one free direction.
        ASSERT_EQ(result.nullSpace.size(), 1u);
        ExpectNear(Multiply(matrix, result.nullSpace[0], 2, 3), {0, 0});
    }
    // A square system of rank 2 (third row = first + second; values whose elimination is exact, since
    // the rank is decided by exact zeros), consistent.
    {
        const std::vector<float> matrix = {4, 2, 0, 0, 2, 2, 4, 4, 2};
        // The right side follows the same rule as the rows, 6 + 4 = 10, which is what makes this
        // singular system solvable.
        SolveResult result = Solve(matrix, {6, 4, 10}, 3, 3);
        EXPECT_EQ(result.consistent, 1);
        ExpectNear(Multiply(matrix, result.solution, 3, 3), {6, 4, 10});
        ASSERT_EQ(result.nullSpace.size(), 1u);
        ExpectNear(Multiply(matrix, result.nullSpace[0], 3, 3), {0, 0, 0});
        // One particular solution: the free variable is 0.
        int zeros = 0;
        for (float value : result.solution)
            zeros += value == 0.0f;
        // Which unknown is free depends on the pivots chosen, and a pivot unknown may happen to be
        // 0 as well, so the test asks for at least one zero without naming its position.
        EXPECT_GE(zeros, 1);
    }
    // Contradictory equations.
    EXPECT_EQ(Solve({1, 1, 1, 1}, {1, 2}, 2, 2).consistent, 0);
}

TEST(SolveLinearSystem, OverdeterminedSystemsAreCheckedExactly)
{
    const std::vector<float> matrix = {1, 0, 0, 1, 1, 1};
    // The third equation, x + y = 3, follows from x = 1 and y = 2, so it adds nothing. Changing it
    // to 4 makes the system inconsistent; no best fit is accepted in its place.
    SolveResult agreeing = Solve(matrix, {1, 2, 3}, 3, 2);
    EXPECT_EQ(agreeing.consistent, 1);
    EXPECT_EQ(agreeing.solution, (std::vector<float>{1, 2}));
    EXPECT_EQ(Solve(matrix, {1, 2, 4}, 3, 2).consistent, 0);
}

TEST(SolveLinearSystem, EmptyShapes)
{
    // No variables, or a negative number of equations: nothing is touched.
    uint8_t consistent = 0xAA;
    float solution[2] = {-1.0f, -1.0f};
    EngineArray<float*> nullSpace;
    // The last two arguments are the number of equations, then the number of unknowns. The null
    // matrix and right side must not be read for these shapes.
    SolveLinearSystem(consistent, solution, nullSpace, nullptr, nullptr, 2, 0);
    SolveLinearSystem(consistent, solution, nullSpace, nullptr, nullptr, -1, 2);
    EXPECT_EQ(consistent, 0xAA);
    EXPECT_EQ(solution[0], -1.0f);
    EXPECT_EQ(nullSpace.count, 0);

    // No equations: every variable is free.
    SolveLinearSystem(consistent, solution, nullSpace, nullptr, nullptr, 0, 2);
    // Without equations nothing can be contradicted, so the system counts as consistent, the
    // particular solution is 0 and each of the two unknowns adds a null-space vector.
    EXPECT_EQ(consistent, 1);
    EXPECT_EQ(solution[0], 0.0f);
    EXPECT_EQ(solution[1], 0.0f);
    EXPECT_EQ(nullSpace.count, 2);
    // The solver allocated these vectors, and this direct call bypasses Solve, so the test has to
    // free them itself.
    FreeNullSpace(nullSpace);
}

// ---------------------------------------------------------------------------------------------------------
// Summation

TEST(SumByMagnitude, AddsLargestFirstSoThatLargeTermsCancel)
{
    double values[4] = {1e8, 1, -1e8, 1};
    // The sum reorders the caller's array in place by falling magnitude, leaving {1e8, -1e8, 1,
    // 1}. A caller that needs the input order has to keep a copy.
    EXPECT_EQ(SumByMagnitude(4, values), 2.0);
    EXPECT_EQ(values[0], 1e8);
    EXPECT_EQ(values[1], -1e8);
    EXPECT_EQ(values[2], 1.0);
    EXPECT_EQ(values[3], 1.0);

    // In input order the small terms would be lost against 1e17.
    double far[4] = {1e17, 3, -1e17, 4};
    // Neighbouring doubles near 1e17 are 16 apart, so 1e17 + 3 rounds back to 1e17 and input order
    // would give 4. Once the large pair has cancelled to 0, 3 and 4 add exactly.
    EXPECT_EQ(SumByMagnitude(4, far), 7.0);

    EXPECT_EQ(SumByMagnitude(0, nullptr), 0.0);
    std::vector<double> many(14, 1.0);
    many[5] = 1e20;
    many[9] = -1e20;
    // Twelve ones surround the large pair. In input order the eight that come before -1e20 would
    // be absorbed and only the last four would survive.
    EXPECT_EQ(SumByMagnitude(14, many.data()), 12.0);
}
