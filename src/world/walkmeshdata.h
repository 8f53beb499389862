// CWalkMeshData: the triangles of a room's walk mesh with their box tree, as the room's walk-mesh file
// (2016 "wok") carries them, and the two geometric questions asked of them: the nearest face a segment
// crosses, and the faces near a moving sphere.
//
// The file, little-endian (the header is 108 bytes; every offset counts from the start of the file):
//   0   char[8]  "WOK V1.0"
//   8   u32      world-space flag: nonzero when the coordinates are world coordinates (no transform)
//   12  f32[3]   first header point        24  f32[3]  second header point
//   36  f32[3]   position of the walk-mesh node (added to the room's position)
//   48  u32      vertex count              52  u32     vertex offset (f32[3] per vertex)
//   56  u32      face count                60  f32[3]  pivot
//   72  u32      face offset: per face the normal f32[3], the plane distance f32 (normal·p + d = 0), the
//                surface material u32 and three vertex indices u16, then two bytes of padding (28 bytes)
//   76  u32      box-tree node count       80  u32     box-tree node offset: per node the box minimum and
//                maximum f32[3] each, the first and second child i32 (node indices, -1 at a leaf), the
//                face i32 (-1 for an inner node) and the near mask u32 (40 bytes); node 0 is the root
//   84  u32      per-face value offset (f32 per face; 0 when the file has none)
//   88  u32      material-word offset (u32 per face)
//   92  f32[4]   orientation of the walk-mesh node, w first
// Everything is checked against the file: counts and offsets must lie inside it, vertex indices below
// the vertex count, leaf faces below the face count, and children must come after their parent (so the
// tree has no loops), inner nodes must have two, and no node may be the child of two parents (each is
// reached once from the root). A file that breaks any of this is refused whole.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CWalkMeshFace
{
    Vector m_vNormal;
    float m_fPlaneDistance = 0.0f;
    uint32_t m_nMaterial = 0;
    uint16_t m_anVertex[3] = {};
};

struct CWalkMeshAabb
{
    Vector m_vBoxMin;
    Vector m_vBoxMax;
    int32_t m_nFirstChild = -1;
    int32_t m_nSecondChild = -1;
    int32_t m_nFace = -1;
    uint32_t m_nNearMask = 0;
};

class CWalkMeshData
{
public:
    static constexpr size_t kHeaderSize = 108;
    static constexpr size_t kFaceSize = 28;
    static constexpr size_t kAabbSize = 40;

    // Reads a whole file; false (with the reason in *pError when given) for a file that is not sound.
    bool Parse(const uint8_t* data, size_t size, CQorString* pError = nullptr);

    // The nearest face that the segment p0-p1 crosses from its front to its back side, among faces whose
    // material word shares a bit with `mask` (mask 0: every face). p1 moves to the hit; -1 when none.
    int32_t HitSegment(const Vector& p0, Vector& p1, uint32_t mask) const;
    // Faces whose tree boxes a sphere of `radius` moving from p0 to p1 comes near, in visiting order.
    void CollectFaces(const Vector& p0, const Vector& p1, float radius, std::vector<int32_t>& faces) const;
    // Faces whose tree boxes overlap the box.
    void CollectFacesInBox(const Vector& boxMin, const Vector& boxMax, std::vector<int32_t>& faces) const;

    uint32_t m_bWorldSpace = 0;
    Vector m_avHeaderPoints[2];
    Vector m_vPosition;
    Quaternion m_qOrientation;
    Vector m_vPivot;
    std::vector<Vector> m_aVertices;
    std::vector<CWalkMeshFace> m_aFaces;
    std::vector<CWalkMeshAabb> m_aNodes;
    std::vector<float> m_aFaceValues;
    // One word per face: the surface-material row in bits 4 and up and the flag bits below.
    std::vector<uint32_t> m_aMaterials;
    // Box of the vertices (zero when there are none).
    Vector m_vBoxMin;
    Vector m_vBoxMax;
};

// Whether the point lies in the triangle (edges included, within 1e-5); a degenerate triangle is tested
// against its longest edge.
bool PointInTriangle(const Vector& point, const Vector& a, const Vector& b, const Vector& c);
