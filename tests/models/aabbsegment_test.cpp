// The walk mesh's box tree: one-sided crossings, the nearest of two faces whatever the visiting order,
// scale, the material filter, the query switch, the faces near a moving sphere, and trees from the file
// that name faces or vertices the mesh does not have or lead back to themselves.
#include "models/partclasses.h"

#include <algorithm>
#include <array>
#include <vector>

#include "models/gobfixture.h"
#include "scene/scenequery.h"
#include "scene/verdaninterface.h"

namespace
{
using AabbSegmentTest = vesktest::GobFixture;
using vesktest::Node;
using vesktest::SimpleModel;
using veskwriters::MdlNode;

// Two squares over x, y 0..1: faces 0 and 1 at height 0 of material 1, faces 2 and 3 at height 1 of
// material 2, all facing up. The writer splits them by height: the low faces are the root's first child.
MdlNode TwoFloors()
{
    MdlNode node = Node(veskwriters::kMdlAabb, "walk");
    node.mesh.vertexFormat = veskwriters::kMdlPosition;
    for (float z : {0.0f, 1.0f})
        for (const auto& c : {std::array<float, 2>{0, 0}, {1, 0}, {1, 1}, {0, 1}})
        {
            veskwriters::MdlVertex v;
            v.position = {c[0], c[1], z};
            node.mesh.vertices.push_back(v);
        }
    node.mesh.faces = {{{0, 1, 2}, 1}, {{0, 2, 3}, 1}, {{4, 5, 6}, 2}, {{4, 6, 7}, 2}};
    return node;
}

class AabbTest : public AabbSegmentTest
{
protected:
    void SetUp() override
    {
        AabbSegmentTest::SetUp();
        Add(SimpleModel("floors", {TwoFloors()}));
        Gob* gob = Make("floors");
        ASSERT_NE(gob, nullptr);
        part = gob->FindPart("walk")->AsAabbPart();
        ASSERT_NE(part, nullptr);
        mesh = AsAabbMesh(part->GetMeshNode());
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->m_aAabbNodes.size(), 7u);
    }
    void TearDown() override
    {
        SetSurfaceMaterialTable(0, 0x40000000, nullptr, nullptr, nullptr, nullptr, nullptr);
        AabbSegmentTest::TearDown();
    }
    int Hit(const Vector& p0, Vector& p1, SceneQuery& query, float scale = 1.0f)
    {
        Vector out{-7, -7, -7};
        const int r = part->HitTestGeometry(p0, &p1, &out, &query, scale);
        if (r != 0)
        {
            EXPECT_EQ(out, p1);
        }
        return r;
    }

    AabbPart* part = nullptr;
    AabbMeshNode* mesh = nullptr;
};

TEST_F(AabbTest, OnlyCrossingsFromTheFrontCountAndTheNearestFaceIsReportedWhicheverChildComesFirst)
{
    struct Case
    {
        const char* what;
        Vector p0, p1;
        int result;
        float z;
    };
    // Downward the low faces (first child) lie far: the root's near mask sends the descent high first.
    const Case cases[] = {
        {"up: back to front", {0.75f, 0.25f, -5}, {0.75f, 0.25f, 5}, 0, 5},
        {"down: the high face first, the low one pruned", {0.75f, 0.25f, 5}, {0.75f, 0.25f, -5}, 1, 1},
        {"ends on the high plane from above", {0.75f, 0.25f, 5}, {0.75f, 0.25f, 1}, 1, 1},
        {"lies in the high plane", {-1, 0.25f, 1}, {2, 0.25f, 1}, 0, 1},
        {"down beside the floors", {3, 3, 5}, {3, 3, -5}, 0, -5},
    };
    for (const Case& c : cases)
    {
        SceneQuery query;
        Vector p1 = c.p1;
        EXPECT_EQ(Hit(c.p0, p1, query), c.result) << c.what;
        EXPECT_FLOAT_EQ(p1.z, c.z) << c.what;
    }

    // Visiting the far (low) child first hits both faces; the nearer is still the answer.
    mesh->m_aAabbNodes[0].m_nNearMask = 32;
    SceneQuery query;
    Vector p1{0.75f, 0.25f, -5};
    EXPECT_EQ(Hit({0.75f, 0.25f, 5}, p1, query), 2);
    EXPECT_FLOAT_EQ(p1.z, 1.0f);
    EXPECT_EQ(query.hitFaceIndex, 2);
    EXPECT_EQ(query.hitMaterial, 2);
    EXPECT_EQ(query.faceNormal, (Vector{0, 0, 1}));
}

TEST_F(AabbTest, ScaleFilterAndSwitchDecideWhatTheTreeAnswers)
{
    SceneQuery query;
    Vector p1{1.5f, 0.5f, -20};
    ASSERT_EQ(Hit({1.5f, 0.5f, 20}, p1, query, 2.0f), 1);
    EXPECT_FLOAT_EQ(p1.x, 1.5f);
    EXPECT_NEAR(p1.z, 2.0f, 1e-5f) << "the hit of the half-size segment, doubled";

    // Material 2 leaves column 0 set: excluding it passes the high face by, the low one behind is hit.
    const uint8_t walk[3] = {0, 0, 1};
    SetSurfaceMaterialTable(3, 0x40000000, walk, nullptr, nullptr, nullptr, nullptr);
    SceneQuery filtered;
    filtered.AddMaterialFilter(0, false);
    p1 = {0.75f, 0.25f, -5};
    ASSERT_EQ(Hit({0.75f, 0.25f, 5}, p1, filtered), 1);
    EXPECT_FLOAT_EQ(p1.z, 0.0f);
    EXPECT_EQ(filtered.hitMaterial, 1);

    SceneQuery off;
    off.treeMeshes = 0;
    p1 = {0.75f, 0.25f, -5};
    EXPECT_EQ(Hit({0.75f, 0.25f, 5}, p1, off), 0);
    EXPECT_FLOAT_EQ(p1.z, -5.0f);
}

TEST_F(AabbTest, TheFacesNearAMovingSphereAreListedOnce)
{
    EngineArray<int32_t> faces;
    part->CollectFaces({0.75f, 0.25f, 5}, {0.75f, 0.25f, -5}, 0.1f, faces);
    std::vector<int32_t> listed(faces.begin(), faces.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int32_t>{0, 1, 2, 3}));
    // A segment without length goes along x; far from the floors nothing is near.
    faces.Clear();
    part->CollectFaces({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.1f, faces);
    EXPECT_EQ(faces.count, 4);
    faces.Clear();
    part->CollectFaces({9, 9, 9}, {9, 9, 9}, 0.1f, faces);
    EXPECT_EQ(faces.count, 0);
}

TEST_F(AabbTest, TreesThatNameMissingFacesOrVerticesOrLeadBackToThemselvesAreWalkedSafely)
{
    const Vector p0{0.75f, 0.25f, 5};
    // Leaves of the high faces naming faces the mesh does not have: only the low faces can be hit.
    for (AabbNode& node : mesh->m_aAabbNodes)
        if (node.m_nFace >= 2)
            node.m_nFace += 100;
    SceneQuery query;
    Vector p1{0.75f, 0.25f, -5};
    EXPECT_EQ(Hit(p0, p1, query), 1);
    EXPECT_FLOAT_EQ(p1.z, 0.0f);
    EngineArray<int32_t> faces;
    part->CollectFaces(p0, {0.75f, 0.25f, -5}, 0.1f, faces);
    EXPECT_EQ(faces.count, 2) << "only faces the mesh has are listed";

    // A face naming a vertex beyond the walk vertices is passed by.
    mesh->m_aFaces[0].m_anVertex[1] = 3000;
    mesh->m_aFaces[1].m_anVertex[2] = -4;
    p1 = {0.75f, 0.25f, -5};
    EXPECT_EQ(Hit(p0, p1, query), 0);

    // A node that is its own child ends the descent at the depth bound.
    mesh->m_aAabbNodes[0].m_pFirstChild = &mesh->m_aAabbNodes[0];
    p1 = {0.75f, 0.25f, -5};
    EXPECT_EQ(Hit(p0, p1, query), 0);
    faces.Clear();
    part->CollectFaces(p0, {0.75f, 0.25f, -5}, 0.1f, faces);
    EXPECT_LE(faces.count, 4);
}

} // namespace
