// Curves and numeric solvers: cubic Bézier evaluation, interpolating cubic splines, a dense linear solver
// that also yields the null space, and an order-of-magnitude sum.
//
// Animation controllers, trails and mesh tools build on these. All are free functions without state; the
// vector and quaternion forms of the Bézier are Vector::Bezier and Quaternion::Bezier (vectormath.h).
// Control points are always given as start, end, first control, second control, then t (0 start, 1 end).
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"

#include <cstdint>

// The cubic Bézier value at t by de Casteljau's construction on start, control1, control2, end.
float BezierScalar(float start, float end, float control1, float control2, float t);

// Coefficients of the interpolating cubic spline through (knots[i], values[i]), i < count. Each output
// gets count - 1 entries; interval i is A[i] + B[i]*x + C[i]*x^2 + D[i]*x^3 in the knot variable x itself
// (not relative to the interval's start). A natural end has zero curvature; otherwise the end has the given
// slope.
//
// With exactly two points the result is A = y0, B = y1 - y0, C = D = 0 whatever the knots: the line in a
// parameter running 0..1 over the interval, not in x. Kept on purpose: two-key tracks are evaluated that way.
// Fewer than two points give empty outputs. Knots that are not strictly increasing have no cubic spline; each
// interval then gets the straight line through its two points (the constant y[i] when the interval is empty)
// instead of dividing by zero.
void CubicSplineCoefficients(int32_t count, const float* values, const float* knots, bool naturalStart,
                             float startSlope, bool naturalEnd, float endSlope, EngineArray<float>& outA,
                             EngineArray<float>& outB, EngineArray<float>& outC, EngineArray<float>& outD);

// One CubicSplineCoefficients per channel of a vector track: entry i of each output holds the x, y and z
// coefficients of interval i. The natural-end flags are shared by the three channels.
void CubicSplineFit3(int32_t count, const Vector* points, const float* knots, bool naturalStart,
                     const Vector& startSlopes, bool naturalEnd, const Vector& endSlopes,
                     EngineArray<Vector>& outA, EngineArray<Vector>& outB, EngineArray<Vector>& outC,
                     EngineArray<Vector>& outD);

// Solves matrix * x = rightSide for an m x n row-major matrix by Gaussian elimination with full pivoting
// (the caller's arrays are not modified).
//
// `outSolution` receives n floats: the unique solution, or for a singular system one particular solution
// with the free variables 0. For each free variable a new n-float array (new[]) spanning the null space is
// appended to `outNullSpace`, which the caller owns: release it with FreeNullSpace. `outConsistent` is 1
// when the equations left without a pivot are satisfied exactly, else 0. Does nothing when n <= 0 or m < 0.
void SolveLinearSystem(uint8_t& outConsistent, float* outSolution, EngineArray<float*>& outNullSpace,
                       const float* matrix, const float* rightSide, int32_t m, int32_t n);

// Deletes the vectors SolveLinearSystem appended and empties the list.
void FreeNullSpace(EngineArray<float*>& nullSpace);

// The sum of count values added largest magnitude first, so that large terms cancel before small ones are
// lost. The array is reordered by decreasing magnitude. A count <= 0 gives 0.
double SumByMagnitude(int32_t count, double* values);
