#include "base/polygonqueries.h"

#include "base/curves.h"
#include "base/geometry.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
// An edge shorter than this (squared, so 0.001 long) does not count towards a usable outline.
constexpr float kDegenerateEdgeSquared = 1e-6f;

// The walk shared by both segment-through-polygon tests; `slack` is how far (as a negative value) the
// crossing point may lie outside an edge.
bool CrossesInside(const Vector* corners, int32_t count, const Vector& normal, float d, const Vector& p0,
                   const Vector& p1, float slack, Vector* outPoint)
{
    const float e0 = Vector::Dot(normal, p0) + d;
    const float e1 = Vector::Dot(normal, p1) + d;
    if (e0 < 0.0f || e1 > 0.0f || e0 == e1)
        return false;
    const float f = e0 / (e0 - e1);
    const Vector crossing = p0 * (1.0f - f) + p1 * f;

    int32_t degenerateEdges = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector& from = corners[i];
        const Vector edge = corners[i + 1 == count ? 0 : i + 1] - from;
        if (Vector::LengthSquared(edge) < kDegenerateEdgeSquared)
            ++degenerateEdges;
        Vector side;
        Vector::Cross(side, edge, crossing - from);
        if (!(Vector::Dot(side, normal) >= slack))
            return false;
    }
    // Fewer than three usable edges enclose nothing (this also refuses polygons of fewer than 3 corners).
    if (degenerateEdges >= count - 2)
        return false;
    if (outPoint)
        *outPoint = crossing;
    return true;
}

// d minus its component along the line direction e: the offset of d from that line. An edge without length
// gives d itself (the offset from the corner).
Vector OffsetFromLine(const Vector& d, const Vector& e)
{
    const float lengthSquared = Vector::LengthSquared(e);
    if (lengthSquared == 0.0f)
        return d;
    return d - e * (Vector::Dot(d, e) / lengthSquared);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Polygons and triangles

bool SegmentCrossesPolygonPlane(const Vector* corners, int32_t count, const Vector& normal, float d,
                                const Vector& p0, const Vector& p1, Vector* outPoint)
{
    return CrossesInside(corners, count, normal, d, p0, p1, -0.00001f, outPoint);
}

bool SegmentCrossesPolygon(const Vector* corners, int32_t count, const Vector& p0, const Vector& p1,
                           Vector* outPoint, Vector* outNormal)
{
    Vector normal;
    for (int32_t k = 0; k + 2 < count; ++k)
    {
        Vector cross;
        Vector::Cross(cross, corners[k + 1] - corners[k], corners[k + 2] - corners[k]);
        normal += cross;
    }
    const float length = Vector::Length(normal);
    if (length < 1e-8f)
        return false;
    normal = normal * (1.0f / length);
    const float d = -Vector::Dot(normal, corners[0]);
    if (!CrossesInside(corners, count, normal, d, p0, p1, 0.0f, outPoint))
        return false;
    if (outNormal)
        *outNormal = normal;
    return true;
}

Vector& TriangleNormal(Vector& out, const Vector& p0, const Vector& p1, const Vector& p2)
{
    Vector cross;
    Vector::Cross(cross, p1 - p0, p2 - p1);
    const float length = Vector::Length(cross);
    if (length == 0.0f)
    {
        out = Vector::XAxis;
        return out;
    }
    // Dividing each component (not multiplying by 1/length) keeps tiny triangles from overflowing.
    out = {cross.x / length, cross.y / length, cross.z / length};
    return out;
}

Vector& TriangleClosestPoint(Vector& out, const Vector& point, const Vector triangle[3], const Vector& normal)
{
    float side[3];
    for (int i = 0; i < 3; ++i)
    {
        Vector cross;
        Vector::Cross(cross, triangle[(i + 1) % 3] - triangle[i], point - triangle[i]);
        side[i] = Vector::Dot(cross, normal);
    }
    if (side[0] >= 0.0f && side[1] >= 0.0f && side[2] >= 0.0f)
    {
        out = point;
        return out;
    }

    int edge = 0;
    if (side[1] < side[edge])
        edge = 1;
    if (side[2] < side[edge])
        edge = 2;
    const Vector& start = triangle[edge];
    const Vector& end = triangle[(edge + 1) % 3];
    const Vector e = end - start;
    const float lengthSquared = Vector::LengthSquared(e);

    // Remove the in-plane component across the edge (|n x e| = |e| for a unit normal).
    Vector across;
    Vector::Cross(across, normal, e);
    Vector q = point;
    if (lengthSquared != 0.0f)
        q -= across * (Vector::Dot(point - start, across) / lengthSquared);

    // Clamp by the position along the edge; the height above the plane, which q keeps, does not count.
    const float along = Vector::Dot(q - start, e);
    if (along < 0.0f)
        out = start;
    else if (along > lengthSquared)
        out = end;
    else
        out = q;
    return out;
}

Vector& TriangleBarycentricWeights(Vector& outWeights, const Vector& point, const Vector triangle[3],
                                   const Vector& normal, bool clamp)
{
    // Two axes spanning the plane; the third row makes the weights sum to 1.
    Vector t, s;
    Vector::Perpendicular(t, normal);
    Vector::Cross(s, normal, t);
    const Vector e1 = triangle[1] - triangle[0];
    const Vector e2 = triangle[2] - triangle[0];
    const Vector p = point - triangle[0];
    const float matrix[9] = {0.0f,
                             Vector::Dot(e1, t),
                             Vector::Dot(e2, t),
                             0.0f,
                             Vector::Dot(e1, s),
                             Vector::Dot(e2, s),
                             1.0f,
                             1.0f,
                             1.0f};
    const float rightSide[3] = {Vector::Dot(p, t), Vector::Dot(p, s), 1.0f};

    float w[3] = {0.0f, 0.0f, 0.0f};
    uint8_t consistent = 0;
    EngineArray<float*> nullSpace;
    SolveLinearSystem(consistent, w, nullSpace, matrix, rightSide, 3, 3);
    FreeNullSpace(nullSpace);
    if (!consistent)
    {
        Vector::DivideScalar(outWeights, Vector{1.0f, 1.0f, 1.0f}, 3.0f);
        return outWeights;
    }

    if (clamp)
    {
        // Move each negative weight's deficit onto the positive weights, evenly but never below 0. Every
        // round zeroes a weight, so three or four rounds finish; the cap only guards against rounding.
        for (int round = 0; round < 16; ++round)
        {
            int smallest = 0;
            if (w[1] < w[smallest])
                smallest = 1;
            if (w[2] < w[smallest])
                smallest = 2;
            if (!(w[smallest] < 0.0f))
                break;
            int positives = 0;
            float leastPositive = std::numeric_limits<float>::max();
            for (float weight : w)
            {
                if (weight > 0.0f)
                {
                    ++positives;
                    leastPositive = std::min(leastPositive, weight);
                }
            }
            if (positives == 0)
            {
                // No weight to take from (the weights did not sum to 1): the solver's fallback.
                w[0] = w[1] = w[2] = 1.0f / 3.0f;
                break;
            }
            const float share = std::min(-w[smallest] / static_cast<float>(positives), leastPositive);
            if (!(share > 0.0f))
            {
                // A deficit too small to share out (it rounds to 0) would repeat for ever.
                w[smallest] = 0.0f;
                continue;
            }
            for (float& weight : w)
            {
                if (weight > 0.0f)
                    weight -= share;
            }
            w[smallest] += static_cast<float>(positives) * share;
        }
    }
    outWeights = {w[0], w[1], w[2]};
    return outWeights;
}

// ---------------------------------------------------------------------------------------------------------
// Quads

Quad& MakeParallelogram(Quad& out, const Vector& c0, const Vector& c1, const Vector& c2)
{
    const Vector c3 = c0 - c1 + c2;
    out.c[0] = c0;
    out.c[1] = c1;
    out.c[2] = c2;
    out.c[3] = c3;
    return out;
}

bool Quad::Contains(const Quad& quad, const Vector& point)
{
    const Vector& origin = quad.c[0];
    Vector u, v;
    Vector::Normalized(u, quad.c[1] - origin);
    const Vector side = quad.c[3] - origin;
    Vector::Normalized(v, side - u * Vector::Dot(side, u));

    float x[4], y[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector relative = quad.c[i] - origin;
        x[i] = Vector::Dot(relative, u);
        y[i] = Vector::Dot(relative, v);
    }
    const Vector relative = point - origin;
    const float px = Vector::Dot(relative, u);
    const float py = Vector::Dot(relative, v);

    // Inside (or on the outline) when the point is on the same side of every edge it is not on.
    int sign = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int j = (i + 1) % 4;
        const float cross = (x[j] - x[i]) * (py - y[i]) - (y[j] - y[i]) * (px - x[i]);
        if (cross == 0.0f)
            continue;
        const int edgeSign = cross > 0.0f ? 1 : -1;
        if (sign == 0)
            sign = edgeSign;
        else if (edgeSign != sign)
            return false;
    }
    return true;
}

void Quad::ClosestPointInPlane(const Quad& quad, const Vector& point, bool* outInside,
                               float* outDistanceSquared, Vector* outPoint)
{
    int k = 0;
    float nearest = Vector::LengthSquared(point - quad.c[0]);
    for (int i = 1; i < 4; ++i)
    {
        const float distance = Vector::LengthSquared(point - quad.c[i]);
        if (distance < nearest)
        {
            nearest = distance;
            k = i;
        }
    }
    const Vector& corner = quad.c[k];
    const Vector e1 = quad.c[(k + 1) % 4] - corner;
    const Vector e2 = quad.c[(k + 3) % 4] - corner;
    Vector n;
    Vector::Cross(n, e1, e2);
    // The offset from the corner within the quad's plane (a corner without a normal keeps the whole offset).
    const Vector relative = point - corner;
    const float normalSquared = Vector::LengthSquared(n);
    const Vector d =
        normalSquared != 0.0f ? relative - n * (Vector::Dot(relative, n) / normalSquared) : relative;

    const Vector origin;
    const int r1 = TripleProductSign(origin, e1, d, n);
    const int r2 = TripleProductSign(origin, e2, d, n);
    const bool inside = r1 >= 0 && r2 <= 0;
    if (outInside)
        *outInside = inside;
    if (!outDistanceSquared && !outPoint)
        return;

    Vector q;
    bool atCorner = false;
    if (inside)
    {
        const Vector q1 = OffsetFromLine(d, e1);
        const Vector q2 = OffsetFromLine(d, e2);
        q = Vector::LengthSquared(q1) < Vector::LengthSquared(q2) ? q1 : q2;
    }
    else if (r2 > 0 && r1 < 0)
    {
        if (Vector::Dot(d, e1) > 0.0f)
            q = OffsetFromLine(d, e1);
        else if (Vector::Dot(d, e2) > 0.0f)
            q = OffsetFromLine(d, e2);
        else
            atCorner = true;
    }
    else if (r2 > 0)
    {
        if (Vector::Dot(d, e2) > 0.0f)
            q = OffsetFromLine(d, e2);
        else
            atCorner = true;
    }
    else
    {
        if (Vector::Dot(d, e1) > 0.0f)
            q = OffsetFromLine(d, e1);
        else
            atCorner = true;
    }

    if (atCorner)
    {
        if (outDistanceSquared)
            *outDistanceSquared = Vector::LengthSquared(d);
        if (outPoint)
            *outPoint = corner;
        return;
    }
    if (outDistanceSquared)
        *outDistanceSquared = Vector::LengthSquared(q);
    if (outPoint)
        *outPoint = corner + d - q;
}

float PointQuadDistanceSquared(const Vector& point, const Quad& quad, const Vector& normal, Vector* outPoint)
{
    bool inside = false;
    float inPlaneSquared = 0.0f;
    Quad::ClosestPointInPlane(quad, point, &inside, &inPlaneSquared, outPoint);
    // A zero normal gives no plane to measure the height from: the in-plane answer is all there is.
    const float normalSquared = Vector::LengthSquared(normal);
    if (normalSquared == 0.0f)
        return inPlaneSquared;

    const float height = Vector::Dot(point - quad.c[0], normal);
    const float heightSquared = height * height / normalSquared;
    if (!inside)
        return inPlaneSquared + heightSquared;
    // Above the inside the nearest point is the point's foot on the plane, not the outline point that
    // ClosestPointInPlane reports.
    if (outPoint)
        *outPoint = point - normal * (height / normalSquared);
    return heightSquared;
}

float SegmentQuadDistanceSquared(const Vector& p0, const Vector& p1, const Quad& quad, const Vector& normal,
                                 Vector* outOnSegment, Vector* outOnQuad)
{
    const Vector direction = p1 - p0;
    const float k = Vector::Dot(direction, normal);
    if (k != 0.0f)
    {
        const float t = -Vector::Dot(p0 - quad.c[0], normal) / k;
        if (t >= 0.0f && t <= 1.0f)
        {
            const Vector pierce = p0 + direction * t;
            if (Quad::Contains(quad, pierce))
            {
                if (outOnSegment)
                    *outOnSegment = pierce;
                if (outOnQuad)
                    *outOnQuad = pierce;
                return 0.0f;
            }
        }
    }

    Vector bestOnSegment = p0;
    Vector bestOnQuad;
    float best = PointQuadDistanceSquared(p0, quad, normal, &bestOnQuad);
    Vector onQuad;
    const float fromEnd = PointQuadDistanceSquared(p1, quad, normal, &onQuad);
    if (fromEnd < best)
    {
        best = fromEnd;
        bestOnSegment = p1;
        bestOnQuad = onQuad;
    }
    for (int i = 0; i < 4; ++i)
    {
        Vector onSegment;
        const float distance =
            SegmentSegmentDistanceSquared(p0, p1, quad.c[i], quad.c[(i + 1) % 4], &onSegment, &onQuad);
        if (distance < best)
        {
            best = distance;
            bestOnSegment = onSegment;
            bestOnQuad = onQuad;
        }
    }
    if (outOnSegment)
        *outOnSegment = bestOnSegment;
    if (outOnQuad)
        *outOnQuad = bestOnQuad;
    return best;
}

// ---------------------------------------------------------------------------------------------------------
// Welding

void WeldPositions(const EngineArray<Vector>& positions, float tolerance, EngineArray<Vector>& outMerged,
                   EngineArray<uint32_t>& outIndexMap)
{
    const int32_t n = std::max(positions.count, 0);
    outMerged.count = 0;
    if (!outIndexMap.Resize(n) || !outMerged.Reserve(n))
    {
        outIndexMap.count = 0;
        return;
    }
    const Vector* p = positions.data;
    const float toleranceSquared = tolerance * tolerance;

    // Group labels: a position close to earlier ones pulls their whole groups into its own label.
    std::vector<int32_t> label(static_cast<size_t>(n));
    std::iota(label.begin(), label.end(), 0);
    std::vector<int32_t> pulledBy(static_cast<size_t>(n), -1);
    for (int32_t i = 0; i < n; ++i)
    {
        for (int32_t j = 0; j < i; ++j)
        {
            if (Vector::LengthSquared(p[i] - p[j]) < toleranceSquared)
                pulledBy[label[j]] = i;
        }
        for (int32_t j = 0; j < i; ++j)
        {
            if (pulledBy[label[j]] == i)
                label[j] = i;
        }
    }

    std::vector<bool> placed(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < n; ++i)
    {
        if (placed[i])
            continue;
        const uint32_t group = static_cast<uint32_t>(outMerged.count);
        Vector sum;
        int32_t members = 0;
        for (int32_t j = i; j < n; ++j)
        {
            if (label[j] != label[i])
                continue;
            placed[j] = true;
            outIndexMap.data[j] = group;
            sum += p[j];
            ++members;
        }
        Vector mean;
        outMerged.Append(Vector::DivideScalar(mean, sum, static_cast<float>(members)));
    }
}
