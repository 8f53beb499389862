// Segment queries over a gob's part tree: where a segment first crosses the gob's geometry, for the
// scene's ray queries (picking, lines of sight, projectiles, the camera's collision).
//
// The gob carries the world segment into its own frame and rejects it against its bounding sphere; the part
// walk carries it into each part's frame, tests the part's own geometry and then its children, and carries
// a hit back up. Every hit moves the segment's end to it, so later tests can only find nearer crossings and
// the answer is the nearest one. Faces are crossed from their front side to their back side only. Mesh
// parts read their triangles from the index buffer and their positions from the packed stream 0 through the
// mesh's stream table; indices that name no vertex are passed by, as is a mesh whose buffers do not hold
// what its counts claim.
#include "models/gob.h"

#include <vector>

#include "base/bytecursor.h"
#include "base/geometry.h"
#include "base/polygonqueries.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "render/d3drender_buffers.h"
#include "scene/cdvolume.h"
#include "scene/scenequery.h"

namespace
{
// Stands in for a query the caller does not give.
SceneQuery& SegmentStaticQuery()
{
    static SceneQuery query;
    query.Init(0, 0);
    return query;
}

bool SegmentTurned(const Quaternion& q)
{
    return q.w != 1.0f && q.w != -1.0f;
}

// Into a frame at `position` turned by `orientation`: subtract, then turn back.
Vector SegmentIntoFrame(const Vector& point, const Vector& position, const Quaternion& orientation)
{
    Vector local = point - position;
    if (SegmentTurned(orientation))
    {
        Quaternion inverse;
        Quaternion::Inverse(inverse, orientation);
        Quaternion::Rotate(local, inverse, local);
    }
    return local;
}

// Out of that frame: turn, then add.
Vector SegmentOutOfFrame(const Vector& point, const Vector& position, const Quaternion& orientation)
{
    Vector turned = point;
    if (SegmentTurned(orientation))
        Quaternion::Rotate(turned, orientation, turned);
    return turned + position;
}

// The positions of one packed mesh's stream 0, locked for reading; empty when the stream table or the
// buffer does not hold the mesh's vertices.
class PackedPositions
{
public:
    explicit PackedPositions(const MeshNode& mesh)
    {
        const Model* model = AsModel(mesh.m_pOwner);
        const VertexStreamTable* table = mesh.m_pStreamTable.get();
        if (!model || !table || model->m_pStreamBuffers.size() < size_t(kStreamBufferSlots) || mesh.m_nVertexCount <= 0)
            return;
        const int32_t pool = table->pool[0];
        m_nStride = table->stride[0];
        m_nAt = mesh.m_aComponentOffset[kCompPosition];
        if (pool < 0 || pool >= kVertexPools || m_nAt < 0 || m_nStride < m_nAt + 12 || table->offset[0] < 0)
            return;
        m_hBuffer = model->m_pStreamBuffers[size_t(pool)];
        // The lock refuses a range the buffer does not hold.
        m_pBytes = static_cast<const uint8_t*>(D3DRender::LockBuffer(
            m_hBuffer, uint32_t(table->offset[0]), uint32_t(mesh.m_nVertexCount) * uint32_t(m_nStride),
            D3DLOCK_READONLY));
        if (m_pBytes)
            m_nCount = mesh.m_nVertexCount;
    }
    ~PackedPositions()
    {
        if (m_pBytes)
            D3DRender::UnlockBuffer(m_hBuffer);
    }
    PackedPositions(const PackedPositions&) = delete;
    PackedPositions& operator=(const PackedPositions&) = delete;

    int32_t Count() const { return m_nCount; }
    // Vertex i (checked by the caller against Count).
    Vector Get(int32_t i) const
    {
        const uint8_t* p = m_pBytes + size_t(i) * size_t(m_nStride) + size_t(m_nAt);
        return {bytecursor::LoadF32(p), bytecursor::LoadF32(p + 4), bytecursor::LoadF32(p + 8)};
    }

private:
    const uint8_t* m_pBytes = nullptr;
    int32_t m_hBuffer = -1;
    int32_t m_nStride = 0;
    int32_t m_nAt = 0;
    int32_t m_nCount = 0;
};

// The node's index buffer, locked for reading over exactly the indices the node declares; null when the
// buffer does not hold that many.
class LockedIndices
{
public:
    explicit LockedIndices(const MeshNode& mesh) : m_hBuffer(mesh.m_hIndexBuffer)
    {
        if (m_hBuffer == -1 || mesh.m_nIndexCount <= 0)
            return;
        m_pIndices = static_cast<const uint8_t*>(
            D3DRender::LockBuffer(m_hBuffer, 0, uint32_t(mesh.m_nIndexCount) * 2u, D3DLOCK_READONLY));
        if (m_pIndices)
            m_nCount = mesh.m_nIndexCount;
    }
    ~LockedIndices()
    {
        if (m_pIndices)
            D3DRender::UnlockBuffer(m_hBuffer);
    }
    LockedIndices(const LockedIndices&) = delete;
    LockedIndices& operator=(const LockedIndices&) = delete;

    int32_t Count() const { return m_nCount; }
    int32_t Get(int32_t i) const { return bytecursor::LoadU16(m_pIndices + 2 * size_t(i)); }

private:
    int32_t m_hBuffer;
    const uint8_t* m_pIndices = nullptr;
    int32_t m_nCount = 0;
};
} // namespace

// ---- The gob -----------------------------------------------------------------------------------------------

Gob* Gob::IntersectSegment(Vector p0, Vector p1, Vector* out, SceneQuery* query)
{
    if (!query)
        query = &SegmentStaticQuery();
    if (!m_pModel || (m_pModel->m_nModelFlags & kModelSplit))
        return nullptr;
    if (query->skipFlag2Gobs && TestFlags(kGobFlag2))
        return nullptr;
    if (query->skipFadedGobs && m_fColourModifierAlpha <= 0.25f)
        return nullptr;

    const Vector localP0 = SegmentIntoFrame(p0, m_vPosition, m_qOrientation);
    Vector localP1 = SegmentIntoFrame(p1, m_vPosition, m_qOrientation);
    // The cheap rejection: the sphere around the cached box (refreshed when stale).
    Vector boxMin;
    Vector boxMax;
    GetWorldBounds(&boxMin, &boxMax);
    Vector centre;
    float radius = 0.0f;
    GetBoundingSphere(&centre, &radius);
    // The gob keeps the radius it last measured; the scene's level-of-detail and cloth reach read it.
    m_fSphereRadius = radius;
    if (!SegmentNearPoint(localP0, localP1, SegmentIntoFrame(centre, m_vPosition, m_qOrientation), radius))
        return nullptr;

    Vector hit;
    if (query->volumes)
    {
        hit = p1;
        if (!IntersectVolumes(p0, p1, &hit, true, query))
            return nullptr;
    }
    else
    {
        if (!m_pRootPart || !m_pRootPart->IntersectSegment(localP0, localP1, &localP1, query, m_fScale))
            return nullptr;
        hit = SegmentOutOfFrame(localP1, m_vPosition, m_qOrientation);
    }
    query->hitPoint = hit;
    if (SegmentTurned(m_qOrientation))
        Quaternion::Rotate(query->faceNormal, m_qOrientation, query->faceNormal);
    if (out)
        *out = hit;
    return this;
}

bool Gob::IntersectVolumes(Vector p0, Vector p1, Vector* out, bool flaggedOnly, SceneQuery* query)
{
    for (const CdVolume* volume : m_apVolumeParts)
    {
        if (!volume)
            continue;
        const CdVolumeNode* node = AsCdVolume(volume->m_pNode);
        if (flaggedOnly && node && !node->m_bBlockLensFlares)
            continue;
        if (!volume->IntersectSegment(p0, p1, out, true))
            continue;
        // The first volume in list order, not the nearest.
        if (query)
        {
            query->hitVolumeName = volume->GetName();
            if (out)
                query->hitPoint = *out;
        }
        return true;
    }
    return false;
}

bool Gob::TestSegment(const Vector& start, Vector* end, SceneQuery* query)
{
    return end && IntersectSegment(start, *end, end, query) != nullptr;
}

// ---- The part walk -------------------------------------------------------------------------------------------

Part* Part::IntersectSegment(Vector p0, Vector p1, Vector* out, SceneQuery* query, float scale)
{
    if (!query)
        query = &SegmentStaticQuery();
    const float s = scale * m_fScale;
    const Vector offset = m_vPosition * s;
    const Vector localP0 = SegmentIntoFrame(p0, offset, m_qOrientation);
    Vector localP1 = SegmentIntoFrame(p1, offset, m_qOrientation);

    Part* result = nullptr;
    const int r = HitTestGeometry(localP0, &localP1, &localP1, query, s);
    if (r != 0 && (!query->modeValue || r != -1))
    {
        query->hitVolumeName = m_pNode && m_pNode->m_pOwner ? GetName() : "";
        result = this;
    }
    for (Part* child : m_apChildren)
    {
        if (!child)
            continue;
        if (Part* hit = child->IntersectSegment(localP0, localP1, &localP1, query, s))
            result = hit;
    }
    if (!result)
        return nullptr;
    const Vector point = SegmentOutOfFrame(localP1, offset, m_qOrientation);
    query->hitPoint = point;
    if (SegmentTurned(m_qOrientation))
        Quaternion::Rotate(query->faceNormal, m_qOrientation, query->faceNormal);
    if (out)
        *out = point;
    return result;
}

int MeshPart::HitTestGeometry(const Vector& p0, Vector* p1, Vector* out, SceneQuery* query, float scale)
{
    const MeshNode* mesh = GetMeshNode();
    if (!p1 || !query || !query->meshParts || !mesh || AsWeaponTrail(m_pNode) || mesh->m_nVertexCount == 0)
        return 0;
    Vector boxMin = mesh->m_vBoxMin;
    Vector boxMax = mesh->m_vBoxMax;
    if (scale != 1.0f)
    {
        boxMin = boxMin * scale;
        boxMax = boxMax * scale;
    }

    // Box mode: the node's box stands for its triangles.
    if (query->userValue != 0)
    {
        const Vector kept = *p1;
        Vector entry = *p1;
        const int r = SegmentBoxEntry(p0, *p1, boxMin, boxMax, entry);
        if (r == 0)
            return 0;
        if (r == -1)
        {
            if (query->modeValue)
                *p1 = kept;
            else
                query->Reset();
        }
        else
        {
            query->Reset();
            *p1 = entry;
            float* normal[3] = {&query->faceNormal.x, &query->faceNormal.y, &query->faceNormal.z};
            *normal[(r - 1) / 2] = (r % 2 == 1) ? -1.0f : 1.0f;
        }
        if (out)
            *out = *p1;
        query->hitPoint = *p1;
        return r;
    }

    if (SegmentHitsBox(p0, *p1, boxMin, boxMax) == 0)
        return 0;
    const PackedPositions positions(*mesh);
    const LockedIndices indices(*mesh);
    const int32_t indexCount = indices.Count();
    int32_t triangles = 0;
    if (mesh->m_nPrimitiveType == 3)
        triangles = indexCount / 3;
    else if (mesh->m_nPrimitiveType == 4)
        triangles = indexCount >= 2 ? indexCount - 2 : 0;
    bool hit = false;
    Vector hitNormal;
    for (int32_t i = 0; i < triangles; ++i)
    {
        int32_t corner[3];
        if (mesh->m_nPrimitiveType == 3)
            corner[0] = 3 * i, corner[1] = 3 * i + 1, corner[2] = 3 * i + 2;
        else if (i % 2 == 0)
            corner[0] = i, corner[1] = i + 1, corner[2] = i + 2;
        else
            corner[0] = i, corner[1] = i + 2, corner[2] = i + 1;
        Vector a[3];
        bool valid = true;
        for (int k = 0; k < 3 && valid; ++k)
        {
            const int32_t index = indices.Get(corner[k]);
            // An index from the file that names no vertex of the mesh: the triangle is passed by.
            valid = index < positions.Count();
            if (valid)
                a[k] = positions.Get(index) * scale;
        }
        if (!valid)
            continue;
        Vector normal;
        TriangleNormal(normal, a[0], a[1], a[2]);
        const float d = -Vector::Dot(normal, a[0]);
        if (SegmentCrossesPolygonPlane(a, 3, normal, d, p0, *p1, p1))
        {
            hit = true;
            hitNormal = normal;
        }
    }
    if (hit && out)
    {
        query->Reset();
        query->faceNormal = hitNormal;
        query->hitPoint = *p1;
        query->facePoint = *p1;
        *out = *p1;
    }
    return hit ? 1 : 0;
}

// The vertex positions of a mesh in its own frame, as far as they are kept in memory; empty otherwise.
std::vector<Vector> ReadMeshPositions(MeshPart& part)
{
    std::vector<Vector> vertices;
    MeshNode* mesh = part.GetMeshNode();
    if (!mesh)
        return vertices;
    if (AabbMeshNode* walk = AsAabbMesh(mesh))
        return walk->m_avWalkVertices;
    const PackedPositions positions(*mesh);
    vertices.reserve(size_t(positions.Count()));
    for (int32_t i = 0; i < positions.Count(); ++i)
        vertices.push_back(positions.Get(i));
    return vertices;
}
