#include "world/room.h"

#include <cstddef>

namespace
{
// z of the triangle's plane at (x, y) when the point lies inside the triangle seen from above (edges
// included); false outside it or for a triangle standing on edge.
bool TriangleHeightAt(const Vector& a, const Vector& b, const Vector& c, float x, float y, float* pZ)
{
    const float det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (det == 0.0f)
        return false;
    const float wa = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / det;
    const float wb = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / det;
    const float wc = 1.0f - wa - wb;
    constexpr float kEdge = -1e-5f;
    if (wa < kEdge || wb < kEdge || wc < kEdge)
        return false;
    *pZ = wa * a.z + wb * b.z + wc * c.z;
    return true;
}
} // namespace

void CRoom::AddWalkTriangle(const Vector& a, const Vector& b, const Vector& c)
{
    m_aWalkMesh.push_back(a);
    m_aWalkMesh.push_back(b);
    m_aWalkMesh.push_back(c);
}

bool CRoom::HeightAt(const Vector& point, float bottom, float top, float* pHeight) const
{
    bool hit = false;
    float best = 0.0f;
    for (size_t i = 0; i + 2 < m_aWalkMesh.size(); i += 3)
    {
        float z = 0.0f;
        if (!TriangleHeightAt(m_aWalkMesh[i], m_aWalkMesh[i + 1], m_aWalkMesh[i + 2], point.x, point.y, &z))
            continue;
        if (z < bottom || z > top)
            continue;
        // The ray comes down from above: the highest surface is met first.
        if (!hit || z > best)
            best = z;
        hit = true;
    }
    if (hit && pHeight != nullptr)
        *pHeight = best;
    return hit;
}
