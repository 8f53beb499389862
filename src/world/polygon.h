// CPolygon: a closed outline on the ground plane (vertices in outline order, the last joined back to the
// first) with its bounding box in x and y.
//
// Triggers occupy one and the area blueprint reads its sound-environment zones as polygons. The inside
// and crossing tests work in x and y (z is carried, never tested). A polygon can show itself in the scene as
// a tinted volume (the scene's trigger mesh), which it owns: copies take the outline only.
//
// Saved as the list "Geometry" of its owner's struct: one element (struct type 0) per vertex holding the
// vector "Vertex", left out for a vertex at (0, 0, 0), which is also what an element without it reads as.
#pragma once

#include "base/vectormath.h"
#include "scene/triggermesh.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

class CResGFF;
class IScene;
struct CResStruct;

class CPolygon
{
public:
    CPolygon() = default;
    ~CPolygon();
    CPolygon(const CPolygon& other);
    CPolygon& operator=(const CPolygon& other);

    // Reads the list "Geometry" of the struct: one vertex per element from its "Vertex" (vector, default
    // (0, 0, 0)), each widening the bounding box. The box is not reset first, so loading twice keeps the
    // first box as a lower bound. 0 when the list is absent or an element cannot be had (the vertices
    // read so far stay, the rest are (0, 0, 0)); else 1.
    int Load(const CResGFF& gff, const CResStruct& parent);
    // Writes the list "Geometry" into the struct; 0 when the list or an element cannot be added.
    int Save(CResGFF& gff, const CResStruct& parent) const;

    // Takes an outline made in code (hosts and tests): the vertices replace the old ones and the box is
    // made anew.
    void SetVertices(const std::vector<Vector>& vertices);

    // Whether the point lies inside, by counting the edges above it (points on the box border are
    // counted, not refused).
    bool ContainsPoint(const Vector& point) const;
    // The same test over an outline kept elsewhere (fixed arrays of its owner) with its box.
    static bool OutlineContainsPoint(const Vector* vertices, size_t count, float minX, float maxX, float minY,
                                     float maxY, const Vector& point);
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

    // Remembers the scene (also when no volume is made) and, with a scene and no volume yet, makes the
    // volume from the outline with that colour and value and files it into the scene's rooms.
    void CreateVolume(IScene* pScene, float red, float green, float blue, float value);
    // Takes the volume out of the scene and deletes it (with both a scene and a volume).
    void RemoveVolume();
    // The volume's look by kind: its draw parameters unless highlighted, and always its side extrusion
    // reset. Nothing without a volume.
    void SetVolumeLook(bool highlighted, bool detectable, bool trap, bool transition);
    TriggerMesh* GetVolume() const { return m_pVolume.get(); }

private:
    std::unique_ptr<TriggerMesh> m_pVolume;
    std::vector<Vector> m_aVertices;
    float m_fMinX = FLT_MAX;
    float m_fMaxX = -FLT_MAX;
    float m_fMinY = FLT_MAX;
    float m_fMaxY = -FLT_MAX;
    IScene* m_pScene = nullptr;
};
