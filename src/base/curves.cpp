/*
 * Evaluates Bézier curves, fits cubic splines and solves dense linear systems. The vector fit runs
 * the scalar fit once per component and interleaves the results. The scalar fit first finds the
 * second derivative at each knot, then turns each pair of neighbours into polynomial coefficients
 * in absolute x. The linear solver reduces a private copy with row and column swaps, then maps its
 * results back to the caller's variable order. Nothing is kept between calls; results go to the
 * caller's outputs.
 */
#include "base/curves.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace
{
// 1/6 as the 32-bit constant the stored spline coefficients were made with.
constexpr float kOneSixth = 0.16666667f;

float Blend(float a, float b, float t)
{
    return (1.0f - t) * a + t * b;
}

Vector Blend(const Vector& a, const Vector& b, float t)
{
    return {Blend(a.x, b.x, t), Blend(a.y, b.y, t), Blend(a.z, b.z, t)};
}

// Sizes the four outputs alike; on a failed allocation all four are left empty.
template <class T>
bool ResizeOutputs(int32_t count, EngineArray<T>& a, EngineArray<T>& b, EngineArray<T>& c, EngineArray<T>& d)
{
    if (a.Resize(count) && b.Resize(count) && c.Resize(count) && d.Resize(count))
        return true;
    // The chain above stops at the first failure and leaves later arrays at their old length, so
    // all four counts are cleared together.
    a.count = b.count = c.count = d.count = 0;
    return false;
}

bool KnotsIncrease(int32_t count, const float* knots)
{
    for (int32_t i = 1; i < count; ++i)
    {
        // Written as a negated comparison so that a NaN knot is rejected too.
        if (!(knots[i] > knots[i - 1]))
            return false;
    }
    return true;
}

// The straight line through the ends of each interval, in absolute x: the stand-in for knots that admit no
// spline.
void FitLines(int32_t count, const float* y, const float* x, float* a, float* b, float* c, float* d)
{
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        // For points (2, 5) and (4, 9) the slope is 2 and a is 5 - 2 * 2 = 1, so x = 4 gives 9.
        // Falling knots work as well, since the sign of h cancels in the slope.
        const float h = x[i + 1] - x[i];
        const float slope = h != 0.0f ? (y[i + 1] - y[i]) / h : 0.0f;
        a[i] = y[i] - slope * x[i];
        b[i] = slope;
        c[i] = 0.0f;
        d[i] = 0.0f;
    }
}
} // namespace

// With start 0, end 8, controls 0 and 8 and t = 0.25, the first round gives 0, 2 and 8, the second
// 0.5 and 3.5, and the last 1.25.
float BezierScalar(float start, float end, float control1, float control2, float t)
{
    const float l1 = Blend(start, control1, t);
    const float l2 = Blend(control1, control2, t);
    const float l3 = Blend(control2, end, t);
    return Blend(Blend(l1, l2, t), Blend(l2, l3, t), t);
}

Vector& Vector::Bezier(Vector& out, const Vector& start, const Vector& end, const Vector& control1,
                       const Vector& control2, float t)
{
    // The first round is held in locals and out is written last, so out may be the same object as
    // one of the inputs.
    const Vector l1 = Blend(start, control1, t);
    const Vector l2 = Blend(control1, control2, t);
    const Vector l3 = Blend(control2, end, t);
    out = Blend(Blend(l1, l2, t), Blend(l2, l3, t), t);
    return out;
}

// Same three rounds as the scalar form, with Slerp in place of the linear blend. The intermediate
// results are locals, so out is not touched before the final step.
Quaternion& Quaternion::Bezier(Quaternion& out, const Quaternion& start, const Quaternion& end,
                               const Quaternion& control1, const Quaternion& control2, float t)
{
    Quaternion l1, l2, l3, m1, m2;
    Slerp(l1, start, control1, t);
    Slerp(l2, control1, control2, t);
    Slerp(l3, control2, end, t);
    Slerp(m1, l1, l2, t);
    Slerp(m2, l2, l3, t);
    return Slerp(out, m1, m2, t);
}

void CubicSplineCoefficients(int32_t count, const float* y, const float* x, bool naturalStart,
                             float startSlope, bool naturalEnd, float endSlope, EngineArray<float>& outA,
                             EngineArray<float>& outB, EngineArray<float>& outC, EngineArray<float>& outD)
{
    // The resize runs before the count is tested, so fewer than two points still empties the
    // outputs.
    if (!ResizeOutputs(count >= 2 ? count - 1 : 0, outA, outB, outC, outD) || count < 2)
        return;
    float* A = outA.data;
    float* B = outB.data;
    float* C = outC.data;
    float* D = outD.data;

    // Handled ahead of the knot check: this branch reads neither the knots nor the end slopes.
    if (count == 2)
    {
        A[0] = y[0];
        B[0] = y[1] - y[0];
        C[0] = 0.0f;
        D[0] = 0.0f;
        return;
    }
    if (!KnotsIncrease(count, x))
    {
        FitLines(count, y, x, A, B, C, D);
        return;
    }

    // Second derivatives M at the knots by the tridiagonal sweep; U holds the decomposition's right side.
    std::vector<float> work(2 * static_cast<size_t>(count));
    float* M = work.data();
    float* U = M + count;
    const int32_t n = count;

    // During the forward sweep M[i] and U[i] are not yet derivatives: they state that the
    // derivative at i equals M[i] times the one at i + 1, plus U[i]. A natural start makes both 0;
    // a given slope yields the factor -0.5.
    if (naturalStart)
    {
        M[0] = 0.0f;
        U[0] = 0.0f;
    }
    else
    {
        const float h = x[1] - x[0];
        M[0] = -0.5f;
        U[0] = (3.0f / h) * ((y[1] - y[0]) / h - startSlope);
    }
    for (int32_t i = 1; i <= n - 2; ++i)
    {
        const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        // With increasing knots sig lies between 0 and 1 and M[i - 1] between -1 and 0, so p
        // cannot reach zero.
        const float p = sig * M[i - 1] + 2.0f;
        M[i] = (sig - 1.0f) / p;
        U[i] = ((6.0f / (x[i + 1] - x[i - 1])) *
                    ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) -
                sig * U[i - 1]) /
               p;
    }
    if (naturalEnd)
    {
        M[n - 1] = 0.0f;
    }
    else
    {
        // The end slope supplies the last equation; the relation stored for n - 2 is substituted
        // into it, leaving one unknown.
        const float h = x[n - 1] - x[n - 2];
        M[n - 1] = ((3.0f / h) * (endSlope - (y[n - 1] - y[n - 2]) / h) - 0.5f * U[n - 2]) /
                   (0.5f * M[n - 2] + 1.0f);
    }
    // Has to run downwards: M[k + 1] must already be a real second derivative while M[k] still
    // holds its factor. For knots 0, 1, 2 with values 0, 1, 0 and natural ends, the sweep leaves
    // M[1] = -0.25 and U[1] = -3, and this pass gives derivatives 0, -3, 0.
    for (int32_t k = n - 2; k >= 0; --k)
        M[k] = M[k] * M[k + 1] + U[k];

    for (int32_t i = 0; i < n - 1; ++i)
    {
        const float x0 = x[i];
        const float x1 = x[i + 1];
        const float h = x1 - x0;
        const float a = M[i];
        const float b = M[i + 1];
        // Multiplies the interval's cubic out into powers of x itself. In the example above,
        // interval 0 gets A = 0, B = 1.5, C = 0, D = -0.5, which gives 1 at x = 1.
        A[i] = (x1 * x1 * x1 / h - x1 * h) * a * kOneSixth + (x0 * h - x0 * x0 * x0 / h) * b * kOneSixth +
               (x1 * y[i] - x0 * y[i + 1]) / h;
        B[i] = (h - 3.0f * x1 * x1 / h) * a * kOneSixth + (3.0f * x0 * x0 / h - h) * b * kOneSixth +
               (y[i + 1] - y[i]) / h;
        C[i] = (x1 * a - x0 * b) / (2.0f * h);
        D[i] = (b - a) * kOneSixth / h;
    }
}

void CubicSplineFit3(int32_t count, const Vector* points, const float* knots, bool naturalStart,
                     const Vector& startSlopes, bool naturalEnd, const Vector& endSlopes,
                     EngineArray<Vector>& outA, EngineArray<Vector>& outB, EngineArray<Vector>& outC,
                     EngineArray<Vector>& outD)
{
    if (!ResizeOutputs(count >= 2 ? count - 1 : 0, outA, outB, outC, outD) || count < 2)
        return;

    std::vector<float> channel(static_cast<size_t>(count));
    EngineArray<float> a, b, c, d;
    // Member pointers let one loop serve x, y and z, picking the matching component of the points,
    // the end slopes and the outputs.
    float Vector::*const components[3] = {&Vector::x, &Vector::y, &Vector::z};
    for (float Vector::*component : components)
    {
        for (int32_t i = 0; i < count; ++i)
            channel[i] = points[i].*component;
        CubicSplineCoefficients(count, channel.data(), knots, naturalStart, startSlopes.*component,
                                naturalEnd, endSlopes.*component, a, b, c, d);
        // A length other than count - 1 means the scalar fit could not allocate its outputs.
        // Components already written are then dropped by emptying all four results.
        if (a.count != count - 1)
        {
            outA.count = outB.count = outC.count = outD.count = 0;
            return;
        }
        for (int32_t i = 0; i < count - 1; ++i)
        {
            outA.data[i].*component = a.data[i];
            outB.data[i].*component = b.data[i];
            outC.data[i].*component = c.data[i];
            outD.data[i].*component = d.data[i];
        }
    }
}

void SolveLinearSystem(uint8_t& outConsistent, float* outSolution, EngineArray<float*>& outNullSpace,
                       const float* matrix, const float* rightSide, int32_t m, int32_t n)
{
    // Returns before any output is written, so outConsistent keeps the caller's value. Zero rows
    // are accepted: every variable is then free.
    if (n <= 0 || m < 0)
        return;
    const size_t rows = static_cast<size_t>(m);
    const size_t columns = static_cast<size_t>(n);

    // Work on copies: the caller's matrix and right side stay as they were.
    std::vector<float> work(rows * columns);
    std::vector<float> r(rows);
    if (rows > 0)
    {
        std::copy_n(matrix, rows * columns, work.begin());
        std::copy_n(rightSide, rows, r.begin());
    }
    auto at = [&](size_t row, size_t column) -> float& { return work[row * columns + column]; };
    // order[l] is the caller's variable held in working column l.
    std::vector<int32_t> order(columns);
    std::iota(order.begin(), order.end(), 0);

    size_t rank = 0;
    for (size_t s = 0; s < columns && s < rows; ++s)
    {
        float best = 0.0f;
        size_t pivotRow = s;
        size_t pivotColumn = s;
        // Searches the whole remaining block for the largest magnitude. The strict comparison
        // keeps the first of equals and passes over NaN entries.
        for (size_t i = s; i < rows; ++i)
        {
            for (size_t c = s; c < columns; ++c)
            {
                const float magnitude = std::fabs(at(i, c));
                if (magnitude > best)
                {
                    best = magnitude;
                    pivotRow = i;
                    pivotColumn = c;
                }
            }
        }
        // No usable pivot is left, so rank stays at s and the remaining columns are free. The
        // comparison is exact, without a tolerance.
        if (best == 0.0f)
            break;
        if (pivotRow != s)
        {
            std::swap_ranges(&at(s, 0), &at(s, 0) + columns, &at(pivotRow, 0));
            std::swap(r[s], r[pivotRow]);
        }
        if (pivotColumn != s)
        {
            // Swaps the column in all rows, finished ones included, because back-substitution
            // reads those rows with the new column order. The entry in order must move along with
            // it.
            for (size_t i = 0; i < rows; ++i)
                std::swap(at(i, s), at(i, pivotColumn));
            std::swap(order[s], order[pivotColumn]);
        }
        const float pivot = at(s, s);
        for (size_t i = s + 1; i < rows; ++i)
        {
            // The pivot is the largest magnitude in the block, so the factor's magnitude does not
            // exceed 1, which limits the growth of rounding errors.
            const float factor = at(i, s) / pivot;
            at(i, s) = 0.0f;
            for (size_t c = s + 1; c < columns; ++c)
                at(i, c) -= factor * at(s, c);
            r[i] -= factor * r[s];
        }
        rank = s + 1;
    }

    // Back-substitution. Working columns from the rank on are free: each gives one null-space vector with
    // a 1 at its own position. (Their diagonal entries are exactly 0, or NaN, which must not be divided by.)
    std::vector<float> x(columns, 0.0f);
    std::vector<std::vector<float>> nullVectors;
    for (size_t i = columns; i > rank; --i)
    {
        nullVectors.emplace_back(columns, 0.0f);
        nullVectors.back()[i - 1] = 1.0f;
    }
    // Goes from the last pivot row up, since each row needs the values to its right. For the
    // single equation x + 2y = 4 the pivot is 2, so y takes working column 0: y = 4 / 2 = 2 with x
    // free at 0, and the null vector is x = 1, y = -0.5.
    for (size_t k = rank; k-- > 0;)
    {
        const float diagonal = at(k, k);
        float sum = 0.0f;
        for (size_t c = k + 1; c < columns; ++c)
            sum += at(k, c) * x[c];
        x[k] = (r[k] - sum) / diagonal;
        for (std::vector<float>& v : nullVectors)
        {
            float vectorSum = 0.0f;
            for (size_t c = k + 1; c < columns; ++c)
                vectorSum += at(k, c) * v[c];
            v[k] = -vectorSum / diagonal;
        }
        // Clears the rows that have a pivot, so the consistency check below reacts just to what
        // elimination left in the others.
        r[k] = 0.0f;
    }

    outConsistent = 1;
    for (float remaining : r)
    {
        if (remaining != 0.0f)
            outConsistent = 0;
    }

    // Undoes the column swaps: working column l belongs to the caller's variable order[l].
    for (size_t l = 0; l < columns; ++l)
        outSolution[order[l]] = x[l];
    for (const std::vector<float>& v : nullVectors)
    {
        // A vector that cannot be allocated or appended is dropped, so the list can come out
        // shorter than the number of free variables.
        float* caller = new (std::nothrow) float[columns];
        if (!caller)
            continue;
        for (size_t l = 0; l < columns; ++l)
            caller[order[l]] = v[l];
        if (!outNullSpace.Append(caller))
            delete[] caller;
    }
}

// Deletes with delete[] to match the solver's new[]. Resetting the count keeps a second call from
// deleting the same vectors again.
void FreeNullSpace(EngineArray<float*>& nullSpace)
{
    for (float* v : nullSpace)
        delete[] v;
    nullSpace.count = 0;
}

// For 1, 1e20, -1e20 the order becomes 1e20, -1e20, 1 and the sum is 1, whereas adding in the
// given order would lose the 1 and give 0. The sort's cost grows with the square of count.
double SumByMagnitude(int32_t count, double* values)
{
    // Selection sort: each position takes the first entry of strictly largest magnitude among the rest.
    for (int32_t position = 0; position < count; ++position)
    {
        int32_t best = position;
        for (int32_t j = position + 1; j < count; ++j)
        {
            if (std::fabs(values[j]) > std::fabs(values[best]))
                best = j;
        }
        std::swap(values[position], values[best]);
    }
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += values[i];
    return sum;
}
