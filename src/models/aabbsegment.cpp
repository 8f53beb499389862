// The walk mesh's box tree: the nearest face a segment crosses, and the faces a moving sphere may touch.
//
// Both descend the tree near child first (by the segment's direction bits and each node's near mask), so
// that an early hit shortens the segment and prunes more boxes; the nearest crossing is reported whatever
// the order. Faces are crossed from their front to their back only. Face and vertex indices come from the
// model file: a leaf naming no face, or a face naming no vertex, is passed by. The descent is bounded in
// depth, so a malformed tree cannot exhaust the stack.
#include "models/partclasses.h"

#include "base/geometry.h"
#include "base/polygonqueries.h"
#include "models/modelrecords.h"
#include "scene/scenequery.h"

namespace
{
// Deeper than any tree a balanced split of 32767 faces makes, by far.
constexpr int kMaxAabbDepth = 256;

// What one descent reads; set by the entry operations.
struct AabbDescent
{
    const AabbMeshNode* node = nullptr;
    SceneQuery* query = nullptr;
    int32_t directionBits = 0;
};

int32_t SegmentDirectionBits(const Vector& p0, const Vector& p1)
{
    int32_t bits = p0.x < p1.x ? 1 : 8;
    bits |= p0.y < p1.y ? 2 : 16;
    bits |= p0.z < p1.z ? 4 : 32;
    return bits;
}

int AabbNodeTestSegment(const AabbDescent& descent, const AabbNode* node, const Vector& p0, Vector* p1,
                        float scale, int depth)
{
    if (!node || depth > kMaxAabbDepth)
        return 0;
    Vector boxMin = node->m_vBoxMin;
    Vector boxMax = node->m_vBoxMax;
    if (scale != 1.0f)
    {
        boxMin = boxMin * scale;
        boxMax = boxMax * scale;
    }
    if (SegmentHitsBox(p0, *p1, boxMin, boxMax) == 0)
        return 0;
    const AabbMeshNode& mesh = *descent.node;
    const int32_t faceCount = int32_t(mesh.m_aFaces.size());
    if (node->m_nFace >= faceCount)
        return 0;
    if (node->m_nFace != -1)
    {
        if (node->m_nFace < 0)
            return 0;
        const MeshFace& face = mesh.m_aFaces[size_t(node->m_nFace)];
        SceneQuery* query = descent.query;
        if (query && !query->AcceptsMaterial(face.m_nSurfaceMaterial))
            return 0;
        Vector corners[3];
        const int32_t vertexCount = int32_t(mesh.m_avWalkVertices.size());
        for (int k = 0; k < 3; ++k)
        {
            const int32_t index = face.m_anVertex[k];
            if (index < 0 || index >= vertexCount)
                return 0;
            corners[k] = mesh.m_avWalkVertices[size_t(index)];
            if (scale != 1.0f)
                corners[k] = corners[k] * scale;
        }
        const float d = scale != 1.0f ? face.m_fPlaneOffset * scale : face.m_fPlaneOffset;
        if (!SegmentCrossesPolygonPlane(corners, 3, face.m_vNormal, d, p0, *p1, p1))
            return 0;
        if (query)
        {
            query->Reset();
            query->faceNormal = face.m_vNormal;
            query->hitMaterial = face.m_nSurfaceMaterial;
            query->hitFaceIndex = node->m_nFace;
            query->facePoint = *p1;
            query->hitPoint = *p1;
        }
        return 1;
    }
    const bool firstIsNear = (node->m_nNearMask & descent.directionBits) != 0;
    const AabbNode* nearChild = firstIsNear ? node->m_pFirstChild : node->m_pSecondChild;
    const AabbNode* farChild = firstIsNear ? node->m_pSecondChild : node->m_pFirstChild;
    return AabbNodeTestSegment(descent, nearChild, p0, p1, scale, depth + 1) +
           AabbNodeTestSegment(descent, farChild, p0, p1, scale, depth + 1);
}

int AabbNodeCollectFaces(const AabbDescent& descent, const AabbNode* node, const Vector& p0, const Vector& p1,
                         const Vector& direction, float radius, EngineArray<int32_t>& faces, int depth)
{
    if (!node)
        return 1;
    if (depth > kMaxAabbDepth ||
        !SweptSphereNearSegment(p0, p1, direction, radius, node->m_vBoxMin, node->m_vBoxMax))
        return 0;
    if (node->m_nFace != -1)
    {
        // Only faces the mesh has are listed: callers index the face array with them.
        if (node->m_nFace >= 0 && node->m_nFace < int32_t(descent.node->m_aFaces.size()))
            faces.Append(node->m_nFace);
    }
    const bool firstIsNear = (node->m_nNearMask & descent.directionBits) != 0;
    const AabbNode* nearChild = firstIsNear ? node->m_pFirstChild : node->m_pSecondChild;
    const AabbNode* farChild = firstIsNear ? node->m_pSecondChild : node->m_pFirstChild;
    return AabbNodeCollectFaces(descent, nearChild, p0, p1, direction, radius, faces, depth + 1) +
           AabbNodeCollectFaces(descent, farChild, p0, p1, direction, radius, faces, depth + 1);
}
} // namespace

int AabbPart::HitTestGeometry(const Vector& p0, Vector* p1, Vector* out, SceneQuery* query, float scale)
{
    if (!p1 || (query && !query->treeMeshes))
        return 0;
    AabbMeshNode* mesh = AsAabbMesh(GetMeshNode());
    if (!mesh)
        return 0;
    const AabbDescent descent{mesh, query, SegmentDirectionBits(p0, *p1)};
    const int r = AabbNodeTestSegment(descent, mesh->GetAabbRoot(), p0, p1, scale, 0);
    if (r != 0 && out)
        *out = *p1;
    return r;
}

int AabbPart::CollectFaces(const Vector& p0, const Vector& p1, float radius, EngineArray<int32_t>& faces)
{
    AabbMeshNode* mesh = AsAabbMesh(GetMeshNode());
    if (!mesh)
        return 0;
    const AabbDescent descent{mesh, nullptr, SegmentDirectionBits(p0, p1)};
    Vector direction;
    Vector::FastNormalized(direction, p1 - p0);
    return AabbNodeCollectFaces(descent, mesh->GetAabbRoot(), p0, p1, direction, radius, faces, 0);
}

const Vector* AabbPart::GetVertex(int32_t index)
{
    AabbMeshNode* mesh = AsAabbMesh(GetMeshNode());
    if (!mesh || index < 0 || size_t(index) >= mesh->m_avWalkVertices.size())
        return nullptr;
    return &mesh->m_avWalkVertices[size_t(index)];
}

bool AabbPart::IntersectSegment(const Vector& start, const Vector& end, SceneQuery* query, float weight,
                                Vector* outPoint) const
{
    // The room's ground: the part-tree test of this part with the caller's weight as the scale.
    Vector point;
    if (!const_cast<AabbPart*>(this)->Part::IntersectSegment(start, end, &point, query, weight))
        return false;
    if (outPoint)
        *outPoint = point;
    return true;
}
