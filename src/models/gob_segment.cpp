// The gob's segment test: which face of the gob's meshes a segment crosses first, for the scene's ray
// queries (picking, lines of sight, the camera's collision).
//
// The gob's world box is tested first. Then every mesh part of the gob's trees is tested face by face in
// world space: walk meshes from the vertices their box tree keeps, the other meshes from the system copy of
// the model's packed vertex buffer. Skins are tested in their bind pose (their deformed pose exists only
// on the graphics card); cloth and weapon trails, whose vertices move every frame, are not tested. With the
// query's volume switch the gob's collision volumes are tested instead of its meshes.
#include "models/gob.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/bytecursor.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "render/d3drender_buffers.h"
#include "scene/cdvolume.h"
#include "scene/scenequery.h"

namespace
{
// A part's frame in world space: world = position + rotate(orientation, scale × local).
struct WorldFrame
{
    Vector position;
    Quaternion orientation;
    float scale = 1.0f;

    Vector Apply(const Vector& local) const
    {
        Vector rotated;
        Quaternion::Rotate(rotated, orientation, local * scale);
        return position + rotated;
    }
    // This frame seen from a parent frame (position, orientation, scale of the parent).
    void Within(const Vector& p, const Quaternion& q, float s)
    {
        Vector rotated;
        Quaternion::Rotate(rotated, q, position * s);
        position = p + rotated;
        orientation = q * orientation;
        scale *= s;
    }
};

// The frame a mesh part's vertices are drawn in: its own transform, its parents' (gob-node parts add
// nothing, as when drawing) and the gob's.
WorldFrame FrameOf(const Part& part, const Gob& gob)
{
    WorldFrame frame;
    for (const Part* each = &part; each; each = each->m_pParent)
    {
        if (!IsGobNode(each->m_pNode))
            frame.Within(each->m_vPosition, each->m_qOrientation, each->m_fScale);
    }
    frame.Within(gob.m_vPosition, gob.m_qOrientation, gob.m_fScale);
    return frame;
}

// Whether the segment meets the box (ends included).
bool SegmentMeetsBox(const Vector& start, const Vector& end, const Vector& boxMin, const Vector& boxMax)
{
    float enter = 0.0f;
    float leave = 1.0f;
    const float s[3] = {start.x, start.y, start.z};
    const float d[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (d[axis] == 0.0f)
        {
            if (s[axis] < lo[axis] || s[axis] > hi[axis])
                return false;
            continue;
        }
        float t0 = (lo[axis] - s[axis]) / d[axis];
        float t1 = (hi[axis] - s[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

// The nearest face crossing so far, as the fraction of the segment from start to end.
struct FaceHit
{
    float t = 2.0f;
    int32_t face = -1;
    int32_t material = 0;
    Vector normal;
};

void TestMeshFaces(MeshPart& part, const Gob& gob, const Vector& start, const Vector& end,
                   const SceneQuery* query, FaceHit& best)
{
    const MeshNode* mesh = part.GetMeshNode();
    if (!mesh || mesh->m_aFaces.empty())
        return;
    const std::vector<Vector> local = ReadMeshPositions(part);
    if (local.empty())
        return;
    const WorldFrame frame = FrameOf(part, gob);
    std::vector<Vector> world;
    world.reserve(local.size());
    for (const Vector& v : local)
        world.push_back(frame.Apply(v));
    for (size_t i = 0; i < mesh->m_aFaces.size(); ++i)
    {
        const MeshFace& face = mesh->m_aFaces[i];
        if (query && !query->AcceptsMaterial(face.m_nSurfaceMaterial))
            continue;
        const int a = face.m_anVertex[0], b = face.m_anVertex[1], c = face.m_anVertex[2];
        // Indices come from the file: a face naming a vertex the mesh does not have is passed by.
        const int n = int(world.size());
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
            continue;
        float t = 0.0f;
        if (!SegmentHitsTriangle(start, end, world[size_t(a)], world[size_t(b)], world[size_t(c)], &t) ||
            t >= best.t)
            continue;
        best.t = t;
        best.face = int32_t(i);
        best.material = face.m_nSurfaceMaterial;
        Vector::Cross(best.normal, world[size_t(b)] - world[size_t(a)], world[size_t(c)] - world[size_t(a)]);
        Vector::Normalize(best.normal);
    }
}

template <class Fn> void ForEachPart(Part* part, int depth, Fn&& fn)
{
    if (!part || depth > 64)
        return;
    fn(*part);
    for (Part* child : part->m_apChildren)
        ForEachPart(child, depth + 1, fn);
}
} // namespace

bool Gob::TestSegment(const Vector& start, Vector* end, SceneQuery* query)
{
    if (!end || !m_pModel)
        return false;
    if (query && query->skipFadedGobs && m_fColourModifierAlpha <= 0.25f)
        return false;
    if (query && query->skipFlag2Gobs && TestFlags(kGobFlag2))
        return false;

    if (query && query->volumes)
    {
        // The volume nearest the start wins.
        float bestDistance = 0.0f;
        const CdVolume* bestVolume = nullptr;
        Vector bestPoint;
        for (const CdVolume* volume : m_apVolumeParts)
        {
            Vector point;
            if (!volume || !volume->IntersectSegment(start, *end, &point, true))
                continue;
            const float distance = Vector::LengthSquared(point - start);
            if (!bestVolume || distance < bestDistance)
            {
                bestVolume = volume;
                bestDistance = distance;
                bestPoint = point;
            }
        }
        if (!bestVolume)
            return false;
        *end = bestPoint;
        query->facePoint = bestPoint;
        query->hitVolumeName = bestVolume->GetName();
        return true;
    }

    Vector boxMin;
    Vector boxMax;
    GetWorldBounds(&boxMin, &boxMax);
    if (!SegmentMeetsBox(start, *end, boxMin, boxMax))
        return false;

    const bool treeMeshes = !query || query->treeMeshes;
    const bool meshParts = !query || query->meshParts;
    FaceHit best;
    auto test = [&](Part& part)
    {
        MeshPart* mesh = part.AsMeshPart();
        if (!mesh || part.AsClothPart() || part.AsWeaponTrailPart())
            return;
        if (part.AsAabbPart() ? !treeMeshes : !meshParts)
            return;
        TestMeshFaces(*mesh, *this, start, *end, query, best);
    };
    ForEachPart(m_pRootPart, 0, test);
    for (Part* root : m_apFurtherRoots)
        ForEachPart(root, 0, test);
    if (best.face < 0)
        return false;
    const Vector point = start + (*end - start) * best.t;
    *end = point;
    if (query)
    {
        query->facePoint = point;
        query->hitMaterial = best.material;
        query->hitFaceIndex = best.face;
        query->faceNormal = best.normal;
    }
    return true;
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
    const Model* model = AsModel(mesh->m_pOwner);
    const VertexStreamTable* table = mesh->m_pStreamTable.get();
    const int32_t count = mesh->m_nVertexCount;
    if (!model || !table || model->m_pStreamBuffers.size() < size_t(kStreamBufferSlots) || count <= 0)
        return vertices;
    const int32_t pool = table->pool[0];
    const int32_t stride = table->stride[0];
    const int32_t at = mesh->m_aComponentOffset[kCompPosition];
    if (pool < 0 || pool >= kVertexPools || at < 0 || stride < at + 12)
        return vertices;
    const int32_t handle = model->m_pStreamBuffers[size_t(pool)];
    const auto* bytes = static_cast<const uint8_t*>(D3DRender::LockBuffer(
        handle, uint32_t(table->offset[0]), uint32_t(count) * uint32_t(stride), D3DLOCK_READONLY));
    if (!bytes)
        return vertices;
    vertices.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* p = bytes + size_t(i) * size_t(stride) + size_t(at);
        vertices.push_back({bytecursor::LoadF32(p), bytecursor::LoadF32(p + 4), bytecursor::LoadF32(p + 8)});
    }
    D3DRender::UnlockBuffer(handle);
    return vertices;
}
