#include "world/polygon.h"

#include "base/geometry.h"
#include "base/resgff.h"

#include <cmath>

int CPolygon::Load(const CResGFF& gff, const CResStruct& parent)
{
    const CResListElements geometry(gff, &parent, "Geometry");
    if (!geometry.Found())
        return 0;
    // The count was checked against the file, so it bounds the allocation.
    m_aVertices.assign(size_t(geometry.Count()), Vector());
    for (CResListElement element : geometry)
    {
        if (!element.IsValid())
            return 0;
        int32_t found = 0;
        const Vector vertex = gff.ReadFieldVector(&element, "Vertex", &found, Vector());
        m_aVertices[size_t(element.m_nPosition)] = vertex;
        if (vertex.x < m_fMinX)
            m_fMinX = vertex.x;
        if (vertex.x > m_fMaxX)
            m_fMaxX = vertex.x;
        if (vertex.y < m_fMinY)
            m_fMinY = vertex.y;
        if (vertex.y > m_fMaxY)
            m_fMaxY = vertex.y;
    }
    return 1;
}

const Vector* CPolygon::GetVertex(int32_t index) const
{
    if (index < 0 || index >= GetVertexCount())
        return nullptr;
    return &m_aVertices[size_t(index)];
}

int CPolygon::GetFirstVertex(Vector& out) const
{
    if (m_aVertices.empty())
        return 0;
    out = m_aVertices[0];
    return 1;
}

void CPolygon::SetVertices(const std::vector<Vector>& vertices)
{
    m_aVertices = vertices;
    m_fMinX = m_fMinY = FLT_MAX;
    m_fMaxX = m_fMaxY = -FLT_MAX;
    for (const Vector& vertex : m_aVertices)
    {
        m_fMinX = std::fmin(m_fMinX, vertex.x);
        m_fMaxX = std::fmax(m_fMaxX, vertex.x);
        m_fMinY = std::fmin(m_fMinY, vertex.y);
        m_fMaxY = std::fmax(m_fMaxY, vertex.y);
    }
}

bool CPolygon::ContainsPoint(const Vector& p) const
{
    if (p.x < m_fMinX || p.x > m_fMaxX || p.y < m_fMinY || p.y > m_fMaxY)
        return false;
    const size_t count = m_aVertices.size();
    uint32_t crossings = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector& a = m_aVertices[i];
        const Vector& b = m_aVertices[(i + 1) % count];
        if (a.x == b.x && a.y == b.y)
            continue;
        if (a.x != b.x)
        {
            const float slope = (b.y - a.y) / (b.x - a.x);
            const float yi = a.y - slope * (a.x - p.x);
            if (yi > p.y)
            {
                // The divisor keeps its sign: an edge running towards smaller x is never steep.
                const bool steep = std::fabs(b.y - a.y) / (b.x - a.x) > 1.0f;
                bool counts = false;
                if (!steep)
                    counts = b.x > a.x ? (a.x <= p.x && p.x < b.x) : (b.x < p.x && p.x <= a.x);
                else if (b.y > a.y)
                    counts = a.y <= yi && yi < b.y;
                else if (b.y < a.y)
                    counts = b.y < yi && yi <= a.y;
                if (counts)
                    ++crossings;
            }
        }
        // A vertical edge on the line through the point counts once when any of it is above the point.
        if (a.x == p.x && b.x == p.x && (b.y > p.y || a.y >= p.y))
            ++crossings;
    }
    return (crossings & 1u) != 0;
}

bool CPolygon::IntersectsSegment(const Vector& a, const Vector& b, Vector* pPoint, Vector* pNormal) const
{
    const size_t count = m_aVertices.size();
    for (size_t i = 0; i < count; ++i)
    {
        const Vector& e0 = m_aVertices[i];
        const Vector& e1 = m_aVertices[(i + 1) % count];
        Vector crossing;
        if (!SegmentsIntersect2D(a, b, e0, e1, crossing, false, false, false, false))
            continue;
        if (pPoint != nullptr)
            *pPoint = crossing;
        if (pNormal != nullptr)
        {
            Vector normal{e1.y - e0.y, -(e1.x - e0.x), 0.0f};
            Vector::FastNormalize(normal);
            *pNormal = normal;
        }
        return true;
    }
    return false;
}
