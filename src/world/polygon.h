// CPolygon: a closed outline on the ground plane (vertices in outline order, the last joined back to the
// first) with its bounding box in x and y.
//
// Triggers occupy one and the area blueprint reads its sound-environment zones as polygons. The inside
// and crossing tests work in x and y (z is carried, never tested); the scene volume joins it with the
// triggers' display.
#pragma once

#include "base/vectormath.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class CResGFF;
struct CResStruct;

class CPolygon
{
public:
    // Reads the list "Geometry" of the struct: one vertex per element from its "Vertex" (vector, default
    // (0, 0, 0)), each widening the bounding box. The box is not reset first, so loading twice keeps the
    // first box as a lower bound. 0 when the list is absent or an element cannot be had (the vertices
    // read so far stay, the rest are (0, 0, 0)); else 1.
    int Load(const CResGFF& gff, const CResStruct& parent);

    // Takes an outline made in code (hosts and tests): the vertices replace the old ones and the box is
    // made anew.
    void SetVertices(const std::vector<Vector>& vertices);

    // Whether the point lies inside, by counting the edges above it (points on the box border are
    // counted, not refused).
    bool ContainsPoint(const Vector& point) const;
    // Whether the segment a-b crosses an edge; the first edge crossed (in outline order) gives the point
    // and the edge's unit normal (its direction turned clockwise), each written when asked for.
    bool IntersectsSegment(const Vector& a, const Vector& b, Vector* pPoint, Vector* pNormal) const;

    int32_t GetVertexCount() const { return int32_t(m_aVertices.size()); }
    // The vertex of that index; null when the index is out of range.
    const Vector* GetVertex(int32_t index) const;
    // Copies vertex 0 and answers 1; 0 for a polygon without vertices.
    int GetFirstVertex(Vector& out) const;

    float GetMinX() const { return m_fMinX; }
    float GetMaxX() const { return m_fMaxX; }
    float GetMinY() const { return m_fMinY; }
    float GetMaxY() const { return m_fMaxY; }

private:
    std::vector<Vector> m_aVertices;
    float m_fMinX = FLT_MAX;
    float m_fMaxX = -FLT_MAX;
    float m_fMinY = FLT_MAX;
    float m_fMaxY = -FLT_MAX;
};
