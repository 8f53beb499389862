// Room walk meshes (2016 "wok") as a walk-mesh room loads its model geometry: the file demanded through the
// resource manager and checked whole (counts, offsets, indices, the box tree), then the questions the game
// asks of it: line tests, the face, height and material under a point, the faces near a moving sphere and
// in a box. A mesh that loads is written again with the writer and must read back with the same vertices
// and faces.
#include "support/fuzzenv.h"

#include "world/room.h"
#include "world/walkmeshdata.h"
#include "writers/walkmeshwriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

void Ask(CRoom& room)
{
    const CRoomModelGeometry* model = room.GetModelGeometry().get();
    CRoomWalkMesh* mesh = room.GetWalkMesh();
    const CWalkMeshData& data = model->m_Data;
    // Points to ask at: the box's corners and middle, and some of the vertices themselves.
    std::vector<Vector> points = {data.m_vBoxMin, data.m_vBoxMax, (data.m_vBoxMin + data.m_vBoxMax) * 0.5f};
    for (size_t i = 0; i < data.m_aVertices.size() && points.size() < 12; i += 1 + data.m_aVertices.size() / 8)
        points.push_back(data.m_aVertices[i]);
    std::vector<int32_t> faces;
    for (const Vector& point : points)
    {
        const Vector world = mesh->LocalToWorld(point);
        const Vector above = world + Vector{0.1f, 0.1f, 10.0f};
        const Vector below = world - Vector{-0.1f, -0.1f, 10.0f};
        CCollisionMeshHit hit;
        mesh->LineTest(above, below, hit);
        mesh->GetMaterialAtPoint(world);
        mesh->GetFaceAtPoint(world, 1, 0, Vector{1.0f, 1.0f, 0.0f});
        mesh->GetHeightAtPoint(world.x, world.y, world.z + 1.0f, 1, 1);
        Vector end = below;
        data.HitSegment(above, end, 0);
        faces.clear();
        data.CollectFaces(point - Vector{1.0f, 0.0f, 0.0f}, point + Vector{1.0f, 0.0f, 0.0f}, 0.5f, faces);
        faces.clear();
        data.CollectFacesInBox(point - Vector{0.5f, 0.5f, 0.5f}, point + Vector{0.5f, 0.5f, 0.5f}, faces);
    }
    faces.clear();
    data.CollectFacesInBox(data.m_vBoxMin, data.m_vBoxMax, faces);
}

veskwriters::WalkMesh ToWriter(const CWalkMeshData& data)
{
    veskwriters::WalkMesh mesh;
    mesh.worldSpace = data.m_bWorldSpace;
    for (int i = 0; i < 2; ++i)
        mesh.headerPoints[i] = {data.m_avHeaderPoints[i].x, data.m_avHeaderPoints[i].y, data.m_avHeaderPoints[i].z};
    mesh.position = {data.m_vPosition.x, data.m_vPosition.y, data.m_vPosition.z};
    mesh.pivot = {data.m_vPivot.x, data.m_vPivot.y, data.m_vPivot.z};
    mesh.orientation = {data.m_qOrientation.w, data.m_qOrientation.x, data.m_qOrientation.y, data.m_qOrientation.z};
    for (const Vector& v : data.m_aVertices)
        mesh.vertices.push_back({v.x, v.y, v.z});
    for (size_t i = 0; i < data.m_aFaces.size(); ++i)
    {
        veskwriters::WalkMeshTriangle triangle;
        std::copy(std::begin(data.m_aFaces[i].m_anVertex), std::end(data.m_aFaces[i].m_anVertex),
                  triangle.vertices.begin());
        const uint32_t word = i < data.m_aMaterials.size() ? data.m_aMaterials[i] : data.m_aFaces[i].m_nMaterial << 4;
        triangle.material = word >> 4;
        triangle.flags = word & 0xF;
        mesh.faces.push_back(triangle);
    }
    return mesh;
}

bool SameBits(const std::vector<Vector>& a, const std::vector<Vector>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::PutOverrideResource("fuzz_", "wok", data, size);
    CRoom room(CQorString("fuzz_"));
    if (!room.LoadModelGeometry())
        return 0;
    room.SetWalkMeshModel(room.GetModelGeometry());
    Ask(room);

    const CWalkMeshData& first = room.GetModelGeometry()->m_Data;
    const veskwriters::Bytes written = veskwriters::BuildWalkMesh(ToWriter(first));
    CWalkMeshData again;
    if (!again.Parse(written.data(), written.size()))
        veskfuzz::Fail("walkmesh", "a written walk mesh does not read back");
    bool same = SameBits(again.m_aVertices, first.m_aVertices) && again.m_aFaces.size() == first.m_aFaces.size();
    for (size_t i = 0; same && i < first.m_aFaces.size(); ++i)
        same = std::memcmp(again.m_aFaces[i].m_anVertex, first.m_aFaces[i].m_anVertex,
                           sizeof(first.m_aFaces[i].m_anVertex)) == 0;
    if (!same)
        veskfuzz::Fail("walkmesh", "a written walk mesh reads back differently");
    return 0;
}
