#include "world/polygon.h"

#include "base/resgff.h"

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
