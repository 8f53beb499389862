#include "world/polygon.h"

#include "base/resgff.h"

int CPolygon::Load(const CResGFF& gff, const CResStruct& parent)
{
    CResList geometry;
    if (!gff.GetListField(&geometry, &parent, "Geometry"))
        return 0;
    // The count was checked against the file, so it bounds the allocation.
    const int32_t count = gff.GetListCount(&geometry);
    m_aVertices.assign(size_t(count), Vector());
    for (int32_t i = 0; i < count; i++)
    {
        CResStruct element;
        if (!gff.GetListElement(&element, &geometry, i))
            return 0;
        int32_t found = 0;
        const Vector vertex = gff.ReadFieldVector(&element, "Vertex", &found, Vector());
        m_aVertices[size_t(i)] = vertex;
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
