/*
 * Checks walk mesh files and the sphere sweeps made against the meshes they describe. A WalkMesh
 * description is turned into bytes by BuildWalkMesh, and CWalkMeshData::Parse either reads them
 * back or refuses a damaged copy. For sweeps the description becomes room geometry, which
 * BoundMesh binds to a CRoomWalkMesh, and Sweep moves a sphere through it, with 0 meaning a hit
 * and 1 a miss. The last tests attach parsed data to meshes directly and check the conversions
 * between local and world space.
 */
#include "walkmeshfixture.h"

#include "support/testenv.h"
#include "world/collisionmesh.h"
#include "world/room.h"
#include "world/walkmeshdata.h"
#include "writers/walkmeshwriter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using veskwriters::Bytes;
using veskwriters::WalkMesh;

// Both constants are bits of a face's flags, which share one word with its material number:
// material 7 with both bits set reads back as 7 << 4 | 9, so flags have to stay below 16.
constexpr uint32_t kWalk = 1;
constexpr uint32_t kWalkCheck = 8;

// A wall in the plane x = 2 facing -x (from y 0 to 4, z 0 to 4) with the given flag bits.
WalkMesh Wall(uint32_t flags)
{
    WalkMesh mesh;
    mesh.vertices = {{2, 0, 0}, {2, 4, 0}, {2, 4, 4}, {2, 0, 4}};
    // The winding decides the facing. For 0, 2, 1 the edges (0, 4, 4) and (0, 4, 0) have the cross
    // product (-16, 0, 0), so the front looks toward -x; swapping two indices would turn the wall
    // around.
    mesh.faces = {{{0, 2, 1}, 3, flags}, {{0, 3, 2}, 3, flags}};
    return mesh;
}

bool Parses(const Bytes& bytes)
{
    CWalkMeshData data;
    return data.Parse(bytes.data(), bytes.size());
}

// A room walk mesh bound to the geometry (kept alive by the caller).
struct BoundMesh
{
    explicit BoundMesh(const WalkMesh& mesh, const Vector& position = {}) : geometry(worldtest::GeometryOf(mesh, position))
    {
        // Bind gets only a raw pointer, so this struct holds the shared pointer beside the mesh.
        // Members are destroyed in reverse order, so the geometry declared first outlives
        // walkMesh.
        walkMesh.Bind(geometry.get());
    }
    std::shared_ptr<CRoomModelGeometry> geometry;
    CRoomWalkMesh walkMesh;
};

int Sweep(const CCollisionMesh& mesh, const Vector& from, const Vector& to, int32_t slot, CWalkMeshHitTest* pHit)
{
    // The hit record carries input as well as output: the slot has to be in it before the sweep,
    // since it selects the faces that count.
    pHit->m_nMaterialIndex = slot;
    return mesh.SweepSphereInBox(from, to, 0.5f, 1.5f, 0.5f, pHit);
}
} // namespace

TEST(WalkMeshFile, ASoundFileReadsBackWhatWasWritten)
{
    WalkMesh mesh = veskwriters::FlatWalkMesh(0, 0, 4, 4, 1.5f, 4, 4, 7, kWalk | kWalkCheck);
    mesh.withFaceValues = true;
    mesh.position = {1, 2, 3};
    const Bytes bytes = veskwriters::BuildWalkMesh(mesh);
    CWalkMeshData data;
    ASSERT_TRUE(data.Parse(bytes.data(), bytes.size()));
    // A grid of 4 by 4 cells has 5 * 5 = 25 vertices and 4 * 4 * 2 = 32 triangles. A binary tree
    // with one leaf per triangle has 2 * 32 - 1 = 63 nodes.
    EXPECT_EQ(data.m_aVertices.size(), 25u);
    EXPECT_EQ(data.m_aFaces.size(), 32u);
    EXPECT_EQ(data.m_aNodes.size(), 63u);
    EXPECT_EQ(data.m_aMaterials[5], 7u << 4 | 9u);
    EXPECT_FLOAT_EQ(data.m_aFaceValues[5], 5.0f);
    EXPECT_EQ(data.m_vPosition, (Vector{1, 2, 3}));
    // The box stays in the mesh's own coordinates: its top corner is (4, 4, 1.5), not shifted by
    // the position (1, 2, 3).
    EXPECT_EQ(data.m_vBoxMax, (Vector{4, 4, 1.5f}));
    Vector p1{1.1f, 1.3f, -10.0f};
    // HitSegment writes the hit point back into the segment's end, so p1.z moves from -10 to the
    // floor at 1.5. The reversed segment below therefore starts with a fresh end point.
    const int32_t face = data.HitSegment({1.1f, 1.3f, 10.0f}, p1, 0);
    ASSERT_GE(face, 0);
    EXPECT_FLOAT_EQ(p1.z, 1.5f);
    Vector up{1.1f, 1.3f, 10.0f};
    EXPECT_EQ(data.HitSegment({1.1f, 1.3f, -10.0f}, up, 0), -1) << "faces are hit from their front only";
}

TEST(WalkMeshFile, IndicesCountsAndOffsetsOutsideTheFileAreRefused)
{
    const Bytes good = veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(0, 0, 2, 2, 0, 2, 2, 0, 15));
    ASSERT_TRUE(Parses(good));
    // The table offsets come from the good image's own header, so the patches still land on the
    // right records if the writer lays out its tables differently.
    const size_t faceOffset = bytecursor::LoadU32(good.data() + veskwriters::kWokFaceOffset);
    const size_t nodeOffset = bytecursor::LoadU32(good.data() + veskwriters::kWokNodeOffset);
    struct Patch
    {
        const char* m_sName;
        size_t m_nOffset;
        uint32_t m_nValue;
        bool m_bSixteenBits;
    };
    // Each patch damages one value in an otherwise good file. The 2 by 2 mesh has 9 vertices and 8
    // faces, so 9 and 8 are the first indices past the end, which catches a bound check that is
    // off by one.
    const Patch patches[] = {
        {"vertex count beyond the file", veskwriters::kWokVertexCount, 0x00FFFFFF, false},
        {"face count beyond the file", veskwriters::kWokFaceCount, 0x10000000, false},
        {"node count beyond the file", veskwriters::kWokNodeCount, 0x7FFFFFFF, false},
        {"node table outside the file", veskwriters::kWokNodeOffset, uint32_t(good.size() - 8), false},
        {"a face naming vertex 9 of 9", faceOffset + 20, 9, true},
        {"a root whose child is itself", nodeOffset + 24, 0, false},
        {"a node naming face 8 of 8", nodeOffset + 40 + 32, 8, false},
    };
    for (const Patch& patch : patches)
    {
        Bytes bad = good;
        CByteWriter writer(bad);
        patch.m_bSixteenBits ? writer.PatchU16(patch.m_nOffset, uint16_t(patch.m_nValue))
                             : writer.PatchU32(patch.m_nOffset, patch.m_nValue);
        EXPECT_FALSE(Parses(bad)) << patch.m_sName;
    }
    // Every shorter prefix, from empty to one byte missing, must be refused.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(Parses(Bytes(good.begin(), good.begin() + std::ptrdiff_t(length)))) << length;
}

TEST(WalkMeshFile, ABoxTreeWhoseNodesShareChildrenIsRefused)
{
    // Every node must be reached once from the root: a tree whose nodes share a child would be walked
    // once per path to it, and a chain of such nodes takes time doubling with each link.
    const Bytes good = veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(0, 0, 4, 4, 0, 4, 4, 0, 15));
    ASSERT_TRUE(Parses(good));
    const size_t nodeOffset = bytecursor::LoadU32(good.data() + veskwriters::kWokNodeOffset);
    const size_t nodeCount = bytecursor::LoadU32(good.data() + veskwriters::kWokNodeCount);
    ASSERT_GT(nodeCount, 41u);
    auto node = [&](size_t i) { return nodeOffset + i * veskwriters::kWokNodeSize; };

    Bytes twins = good;
    CByteWriter(twins).PatchU32(node(0) + 28, bytecursor::LoadU32(good.data() + node(0) + 24));
    EXPECT_FALSE(Parses(twins)) << "a root whose two children are one node";

    // Forty inner nodes, each with both children the next node, over the whole mesh, then a leaf.
    Bytes chain = good;
    CByteWriter writer(chain);
    for (size_t i = 0; i < 40; ++i)
    {
        // The first three floats are the box's low corner and the next three its high corner. All
        // forty boxes are equally large, so their sizes give no reason to refuse the file and the
        // shared links are what is tested.
        for (size_t k = 0; k < 6; ++k)
            writer.PatchF32(node(i) + 4 * k, k < 3 ? -100.0f : 100.0f);
        writer.PatchU32(node(i) + 24, uint32_t(i + 1));
        writer.PatchU32(node(i) + 28, uint32_t(i + 1));
        writer.PatchU32(node(i) + 32, 0xFFFFFFFFu);
    }
    // Node 40 becomes a leaf: no children, and face 0. Without the check, a walk from the root
    // would arrive here 2^40 times.
    writer.PatchU32(node(40) + 24, 0xFFFFFFFFu);
    writer.PatchU32(node(40) + 28, 0xFFFFFFFFu);
    writer.PatchU32(node(40) + 32, 0);
    EXPECT_FALSE(Parses(chain)) << "a chain of forty shared links";
}

TEST(CollisionMesh, MaterialSlotsChooseWhichFacesASweepCanHit)
{
    // The slot picks the rule: slot 0 hits the wall only when both bits are set, slot 1 only when
    // kWalkCheck is set without kWalk, and slot -1 hits the wall with kWalkCheck. A result of 0 is
    // a hit.
    struct Case
    {
        uint32_t m_nFlags;
        int32_t m_nSlot;
        int m_nResult;
    } cases[] = {
        {kWalkCheck, 1, 0},          {kWalkCheck, 0, 1},          {kWalkCheck | kWalk, 0, 0},
        {kWalkCheck | kWalk, 1, 1},  {kWalk, 0, 1},               {kWalk, 1, 1},
        {kWalk, 5, 1},               {kWalkCheck, 6, 1},          {kWalkCheck, -1, 0},
    };
    for (const Case& c : cases)
    {
        BoundMesh mesh(Wall(c.m_nFlags));
        CWalkMeshHitTest hit;
        EXPECT_EQ(Sweep(mesh.walkMesh, {0, 2, 1}, {3, 2, 1}, c.m_nSlot, &hit), c.m_nResult)
            << "flags " << c.m_nFlags << " slot " << c.m_nSlot;
    }
}

TEST(CollisionMesh, ASweepStopsWhereTheSphereTouchesAndAStartInContactGivesZero)
{
    BoundMesh mesh(Wall(kWalkCheck), {10, 0, 0});
    CWalkMeshHitTest hit;
    ASSERT_EQ(Sweep(mesh.walkMesh, {10, 2, 1}, {14, 2, 1}, 1, &hit), 0);
    // Despite the field's name the value is a plain distance: the centre stops at 11.5, which is
    // 1.5 from the start at 10, and not 2.25.
    EXPECT_NEAR(hit.m_fSquaredDistance, 1.5f, 1e-4f) << "from x 10 to the wall at 12 less the radius";
    EXPECT_NEAR(hit.m_vHitPoint.x, 12.0f, 1e-4f);
    EXPECT_NEAR(hit.m_vNormal.x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.m_bContact, 1);

    CWalkMeshHitTest touching;
    // At x 11.7 the centre is 0.3 from the wall, less than the radius of 0.5, so the sphere
    // already touches before it moves.
    ASSERT_EQ(Sweep(mesh.walkMesh, {11.7f, 2, 1}, {14, 2, 1}, 1, &touching), 0);
    EXPECT_EQ(touching.m_fSquaredDistance, 0.0f);
    CWalkMeshHitTest still;
    EXPECT_EQ(Sweep(mesh.walkMesh, {11.7f, 2, 1}, {11.7f, 2, 1}, 1, &still), 0) << "a zero-length sweep in contact";
    EXPECT_EQ(Sweep(mesh.walkMesh, {10, 2, 1}, {10, 2, 1}, 1, &still), 1) << "a zero-length sweep apart";
}

TEST(CollisionMesh, AttachingTakesTheFilesHeaderAndARoomMeshAnswersItsHooksItsOwnWay)
{
    WalkMesh file = Wall(kWalkCheck);
    file.worldSpace = 1;
    file.pivot = {0.5f, 0, 0};
    file.headerPoints[1] = {1, 2, 3};
    const Bytes bytes = veskwriters::BuildWalkMesh(file);
    CWalkMeshData data;
    ASSERT_TRUE(data.Parse(bytes.data(), bytes.size()));

    CCollisionMesh base(2053, 2053);
    CRoomWalkMesh room;
    EXPECT_EQ(base.AttachToResource(nullptr), 0);
    EXPECT_EQ(room.AttachToResource(nullptr), 0);
    // Both meshes run the same steps through a base pointer, so differences between them can show
    // only in the checks after the loop.
    for (CCollisionMesh* mesh : {&base, static_cast<CCollisionMesh*>(&room)})
    {
        ASSERT_EQ(mesh->AttachToResource(&data), 1);
        EXPECT_EQ(mesh->m_bShared, 1);
        EXPECT_EQ(mesh->m_bWorldSpace, 1u);
        EXPECT_EQ(mesh->m_vPivot, (Vector{0.5f, 0, 0}));
        EXPECT_EQ(mesh->m_avHeaderPoints[1], (Vector{1, 2, 3}));
        EXPECT_EQ(mesh->GetFaceMaterial(1), 3u << 4 | kWalkCheck);
        EXPECT_EQ(mesh->AnswersQuery(), 1);
        EXPECT_EQ(mesh->Detach(), 1);
    }
    EXPECT_EQ(base.m_bShared, 0) << "the base lets the words go";
    EXPECT_EQ(room.m_bShared, 1) << "a room's words stay its model's";
    EXPECT_EQ(base.TakeHookValue(5), 1);
    EXPECT_EQ(room.TakeHookValue(5), 0);
    room.TakeRoomPosition({9, 9, 9});
    EXPECT_EQ(room.m_vPosition, Vector()) << "a room mesh takes its placement from its model";
}

TEST(CollisionMesh, AQuaternionWithWMinusOneIsNoRotation)
{
    CCollisionMesh mesh(2053, 2053);
    mesh.m_vPosition = {1, 2, 3};
    mesh.m_vPivot = {0.5f, 0, 0};
    // A quaternion and its negative describe the same rotation, so both must give position plus
    // pivot plus point: x is 1 + 0.5 + 1 = 2.5.
    for (const Quaternion& q : {Quaternion{-1, 0, 0, 0}, Quaternion{1, 0, 0, 0}})
    {
        mesh.m_qOrientation = q;
        EXPECT_EQ(mesh.LocalToWorld({1, 1, 1}), (Vector{2.5f, 3, 4}));
        EXPECT_EQ(mesh.WorldToLocal({2.5f, 3, 4}), (Vector{1, 1, 1}));
    }
    // The scalar part comes first here. The cosine and sine of 45 degrees make a turn of 90
    // degrees, taking +x to +y.
    mesh.m_qOrientation = {0.70710677f, 0, 0, 0.70710677f};
    const Vector turned = mesh.RotateToWorld({1, 0, 0});
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f) << "a quarter turn about z";
    vesktest::BoxCapture boxes;
    // A mask with several bits set has no single material: it yields 0 and raises one assertion,
    // which the capture counts.
    EXPECT_EQ(WalkMeshMaterialFromMask(7), 0);
    EXPECT_EQ(boxes.AssertCount(), 1);
    EXPECT_EQ(WalkMeshMaterialFromMask(2), 7);
}
