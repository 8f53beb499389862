// Segment queries through a scene: the rooms' walk meshes (the first room that reports a hit), the gobs (the
// nearest), the query's filters and switches, and what a reused query keeps.
#include "scene/scenequery.h"

#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "scene/verdaninterface.h"

#include "scenefakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using vesktest::FakeGob;
using vesktest::FakeMesh;

// A flat ground at height z over [x0, x1] x [0, 10], two triangles, each with its surface material.
class FakeGround : public FakeMesh
{
public:
    FakeGround(float x0, float x1, float z, int32_t material0, int32_t material1)
        : FakeMesh({x0, 0.0f, z}, {x1, 10.0f, z}), m_x0(x0), m_x1(x1), m_z(z), m_materials{material0, material1}
    {
    }
    int GetGroundFaceCount() const override { return 2; }
    bool GetGroundFace(int index, GrassFaceRef& face, Vector (&world)[3]) const override
    {
        if (index < 0 || index > 1)
            return false;
        const Vector a{m_x0, 0.0f, m_z}, b{m_x1, 0.0f, m_z}, c{m_x1, 10.0f, m_z}, d{m_x0, 10.0f, m_z};
        world[0] = a;
        world[1] = index == 0 ? b : c;
        world[2] = index == 0 ? c : d;
        face.surfaceMaterial = m_materials[index];
        return true;
    }

private:
    float m_x0, m_x1, m_z;
    int32_t m_materials[2];
};

// A gob that is a wall across the x axis at its position's x: a segment crossing it hits there.
class WallGob : public FakeGob
{
public:
    WallGob(const char* name, float x) : FakeGob(name) { position = {x, 5.0f, 0.0f}; }
    bool TestSegment(const Vector& start, Vector* end, SceneQuery* /*query*/) override
    {
        ++tests;
        const float x = position.x;
        if ((start.x - x) * (end->x - x) > 0.0f || start.x == end->x)
            return false;
        const float t = (x - start.x) / (end->x - start.x);
        *end = start + (*end - start) * t;
        return true;
    }
    int tests = 0;
};

// A trigger box that reports where a segment enters it.
class FakeTrigger : public ISceneTriggerMesh
{
public:
    FakeTrigger(const Vector& boxMin, const Vector& boxMax, int32_t user) : boxMin(boxMin), boxMax(boxMax), user(user)
    {
    }
    void GetBounds(Vector& outMin, Vector& outMax) const override
    {
        outMin = boxMin;
        outMax = boxMax;
    }
    bool IntersectSegment(const Vector& start, const Vector& end, SceneQuery* query, float, Vector* outPoint) override
    {
        Vector entry;
        if (SegmentBoxEntry(start, end, boxMin, boxMax, entry) <= 0)
            return false;
        if (outPoint)
            *outPoint = entry;
        if (query)
            query->hitTrigger = this;
        return true;
    }
    Vector boxMin, boxMax;
    int32_t user;
};

class SceneQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Material 1 is walkable (column 0), material 2 is not.
        const uint8_t walk[3] = {0, 1, 0};
        SetSurfaceMaterialTable(3, 0x40000000, walk, nullptr, nullptr, nullptr, nullptr);
        // Room "low" (x 0..10, ground at 0) and room "high" (x 0..20, ground at 2) overlap.
        AddRoomWithGround("low", 0.0f, 10.0f, 0.0f, lowGround);
        AddRoomWithGround("high", 0.0f, 20.0f, 2.0f, highGround);
    }
    void TearDown() override
    {
        for (int i = 0; i < scene->GetRoomCount(); ++i)
            scene->GetRoom(i)->content.grassMesh = nullptr;
        for (auto& gob : gobs)
            scene->RemoveGob(gob.get());
        scene.reset();
        SetSurfaceMaterialTable(0, 0x40000000, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void AddRoomWithGround(const char* name, float x0, float x1, float z, std::unique_ptr<FakeGround>& ground)
    {
        ground = std::make_unique<FakeGround>(x0, x1, z, 1, 2);
        SceneRoom* room = scene->AddRoom(name, Vector{}, Quaternion::Identity);
        room->boundsMin = {x0, 0.0f, z - 1.0f};
        room->boundsMax = {x1, 10.0f, z + 10.0f};
        room->content.grassMesh = ground.get();
    }
    WallGob* AddWall(const char* name, float x)
    {
        gobs.push_back(std::make_unique<WallGob>(name, x));
        scene->AddGob(gobs.back().get());
        return gobs.back().get();
    }

    std::unique_ptr<Scene> scene{CreateScene("query")};
    std::unique_ptr<FakeGround> lowGround, highGround;
    std::vector<std::unique_ptr<WallGob>> gobs;
};

TEST_F(SceneQueryTest, TheFirstRoomInOrderThatIsHitWinsNotTheNearest)
{
    SceneQuery query(0, 7);
    Vector hit;
    // Straight down at x 5: "high" (z 2) is nearer, but "low" comes first.
    ASSERT_EQ(scene->RayQuery({5.0f, 4.0f, 10.0f}, {5.0f, 4.0f, -10.0f}, &hit, &query), kSceneHitStatic);
    EXPECT_EQ(query.hitRoom, scene->FindRoom("low"));
    EXPECT_EQ(hit, (Vector{5.0f, 4.0f, 0.0f}));
    EXPECT_EQ(query.hitPoint, hit);
    EXPECT_EQ(query.hitMaterial, 1) << "below the diagonal: the first triangle";
    EXPECT_EQ(query.hitFaceIndex, 0);
    EXPECT_EQ(query.faceNormal, (Vector{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(query.userValue, 7);
    // At x 15 only "high" is there.
    query.Reset();
    ASSERT_EQ(scene->RayQuery({15.0f, 4.0f, 10.0f}, {15.0f, 4.0f, -10.0f}, &hit, &query), kSceneHitStatic);
    EXPECT_EQ(query.hitRoom, scene->FindRoom("high"));
    EXPECT_FLOAT_EQ(hit.z, 2.0f);
    // A segment that ends above the grounds hits nothing; without a query a default one answers.
    EXPECT_EQ(scene->RayQuery({5.0f, 4.0f, 10.0f}, {5.0f, 4.0f, 3.0f}, nullptr, nullptr), kSceneHitNone);
}

TEST_F(SceneQueryTest, MaterialFiltersPassThroughRefusedFaces)
{
    SceneQuery query;
    query.AddMaterialFilter(0, true);
    EXPECT_TRUE(query.AcceptsMaterial(1));
    EXPECT_FALSE(query.AcceptsMaterial(2));
    EXPECT_FALSE(query.AcceptsMaterial(99)) << "outside the table reads 0";
    // Above the diagonal the face has material 2: the walkable-only query goes through both rooms.
    Vector hit;
    EXPECT_EQ(scene->RayQuery({2.0f, 8.0f, 10.0f}, {2.0f, 8.0f, -10.0f}, &hit, &query), kSceneHitNone);
    query.ClearMaterialFilters();
    query.AddMaterialFilter(0, false);
    EXPECT_EQ(scene->RayQuery({2.0f, 8.0f, 10.0f}, {2.0f, 8.0f, -10.0f}, &hit, &query), kSceneHitStatic);
    EXPECT_EQ(query.hitMaterial, 2);
    SceneQuery full;
    for (int i = 0; i < 10; ++i)
    {
        full.AddMaterialFilter(0, true);
        full.AddMaterialFilter(1, false);
    }
    EXPECT_EQ(full.includeCount, kMaxQueryMaterialColumns) << "a ninth column is refused";
    EXPECT_EQ(full.excludeCount, kMaxQueryMaterialColumns);
    EXPECT_EQ(full.excludeColumns[kMaxQueryMaterialColumns - 1], 1);
}

TEST_F(SceneQueryTest, IncludeColumnThreeAloneAcceptsOnlyMaterialsWithColumnThree)
{
    // Column 3 (flare-block) set for materials 1 and 3 only; the other columns are set everywhere.
    const uint8_t ones[4] = {1, 1, 1, 1};
    const uint8_t flareBlock[4] = {0, 1, 0, 1};
    SetSurfaceMaterialTable(4, 0x40000000, ones, ones, ones, flareBlock, ones);
    SceneQuery query;
    query.AddMaterialFilter(3, true);
    const bool expected[6] = {false, false, true, false, true, false};
    for (int material = -1; material < 5; ++material)
        EXPECT_EQ(query.AcceptsMaterial(material), expected[material + 1]) << "material " << material;
    // Through the ground: the face of material 2 is passed by, so nothing of the rooms is hit.
    Vector hit;
    EXPECT_EQ(scene->RayQuery({2.0f, 8.0f, 10.0f}, {2.0f, 8.0f, -10.0f}, &hit, &query), kSceneHitNone);
    EXPECT_EQ(scene->RayQuery({5.0f, 4.0f, 10.0f}, {5.0f, 4.0f, -10.0f}, &hit, &query), kSceneHitStatic);
    EXPECT_EQ(query.hitMaterial, 1);
}

// With the visible-only switch the candidates are this frame's drawn bucket items, less those marked left out.
TEST_F(SceneQueryTest, VisibleOnlyQueriesTestDrawnItemsThatAreNotLeftOut)
{
    WallGob* near = AddWall("near", 3.0f);
    WallGob* far = AddWall("far", 6.0f);
    WallGob* hidden = AddWall("hidden", 1.0f);
    for (EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
        bucket.count = 0;
    g_aRenderBuckets[2].Append(far);
    g_aRenderBuckets[1].Append(near);
    near->flags = far->flags = kGobFlagDrawnThisFrame;
    EngineArray<int32_t>& order = scene->GetBucketOrder(1);
    ASSERT_TRUE(order.Resize(1));
    order[0] = -1;

    SceneQuery query;
    query.visibleGobsOnly = 1;
    query.skipStaticGeometry = 1;
    Vector hit;
    ASSERT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitGob);
    EXPECT_EQ(query.GetHitGob(), near) << "the undrawn wall in front is no candidate";
    EXPECT_EQ(hidden->tests, 0);
    order[0] = -2;
    query.Reset();
    ASSERT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitGob);
    EXPECT_EQ(query.GetHitGob(), far);
    far->flags = 0;
    query.Reset();
    EXPECT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitNone);
    for (EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
        bucket.count = 0;
    order.count = 0;
}

TEST_F(SceneQueryTest, TheNearestGobWinsAndReplacesAStaticHitIgnoredGobsAreNeverHit)
{
    WallGob* far = AddWall("far", 8.0f);
    WallGob* near = AddWall("near", 3.0f);
    SceneQuery query;
    Vector hit;
    // Along the ground from x 0 to 9 at height 0.5: both walls are crossed, the nearer is returned.
    ASSERT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitGob);
    EXPECT_EQ(query.GetHitGob(), near);
    EXPECT_FLOAT_EQ(hit.x, 3.0f);
    query.Reset();
    query.ignoreList.Append(near);
    ASSERT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitGob);
    EXPECT_EQ(query.GetHitGob(), far);

    // A gob behind the ground still replaces the static hit.
    query.Init(0, 0);
    far->position = {5.0f, 5.0f, 0.0f};
    ASSERT_EQ(scene->RayQuery({1.0f, 5.0f, 5.0f}, {9.0f, 5.0f, -5.0f}, &hit, &query), kSceneHitGob);
    EXPECT_EQ(query.hitRoom, scene->FindRoom("low")) << "the static hit was found first";
    EXPECT_FLOAT_EQ(hit.x, 3.0f) << "the nearer wall";

    // Flagged gobs and gobs of models that are never hit are skipped.
    query.Init(0, 0);
    near->flags = 0x4;
    far->modelFlags = 0x80;
    query.skipStaticGeometry = 1;
    EXPECT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitNone);
    EXPECT_EQ(near->tests + far->tests, 5) << "neither was asked this time";
}

TEST_F(SceneQueryTest, AQueryKeepsItsResultsUntilResetAndForgetsADestroyedGob)
{
    WallGob* wall = AddWall("wall", 3.0f);
    SceneQuery query;
    Vector hit;
    ASSERT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitGob);
    // Both switches set: nothing is tested and the previous kind comes back; a fresh query answers 0.
    query.skipStaticGeometry = 1;
    query.staticOnly = 1;
    EXPECT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitGob);
    EXPECT_EQ(query.GetHitGob(), nullptr) << "no gob was hit this time";
    SceneQuery fresh(1, 0);
    fresh.skipStaticGeometry = 1;
    EXPECT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &fresh), kSceneHitNone);

    query.Init(0, 0);
    ASSERT_EQ(scene->RayQuery({0.0f, 5.0f, 0.5f}, {9.0f, 5.0f, 0.5f}, &hit, &query), kSceneHitGob);
    scene->RemoveGob(wall);
    gobs.clear();
    EXPECT_EQ(query.GetHitGob(), nullptr);
}

// Trigger meshes go into every room under their box centre, are culled once a frame however many shown
// rooms hold them, and are hit by queries that do not skip them.
TEST_F(SceneQueryTest, TriggerMeshesAreFiledByTheirCentreCulledOnceAndHitUnlessSkipped)
{
    RenderList& list = scene->GetRenderList();
    FakeTrigger edge({9.0f, 4.0f, 5.0f}, {11.0f, 6.0f, 7.0f}, 41);
    FakeTrigger inHigh({14.0f, 4.0f, 5.0f}, {16.0f, 6.0f, 7.0f}, 42);
    list.AddToRooms(&edge);
    list.AddToRooms(&inHigh);
    list.AddToRooms(nullptr);
    SceneRoom* low = scene->FindRoom("low");
    SceneRoom* high = scene->FindRoom("high");
    ASSERT_EQ(low->content.triggerMeshes.count, 1) << "the centre on the shared edge x 10";
    EXPECT_EQ(low->content.triggerMeshes[0], &edge);
    EXPECT_EQ(high->content.triggerMeshes.count, 2);

    list.UpdateRooms(nullptr);
    const Plane rightWall{{1.0f, 0.0f, 0.0f}, -12.0f};
    list.CullRooms(&rightWall, 1);
    ASSERT_EQ(g_aVisibleTriggerMeshes.count, 1);
    EXPECT_EQ(g_aVisibleTriggerMeshes[0], &edge);

    // Up through the edge box, above both grounds.
    SceneQuery query;
    ASSERT_EQ(scene->RayQuery({10.0f, 5.0f, 3.5f}, {10.0f, 5.0f, 20.0f}, nullptr, &query), kSceneHitStatic);
    EXPECT_EQ(query.hitTrigger, &edge);
    EXPECT_FLOAT_EQ(query.hitPoint.z, 5.0f);
    query.Reset();
    query.skipTriggerMeshes = 1;
    EXPECT_EQ(scene->RayQuery({10.0f, 5.0f, 3.5f}, {10.0f, 5.0f, 20.0f}, nullptr, &query), kSceneHitNone);

    list.RemoveFromRooms(&edge);
    EXPECT_EQ(low->content.triggerMeshes.count, 0);
    EXPECT_EQ(high->content.triggerMeshes.count, 1);
    EXPECT_EQ(g_aVisibleTriggerMeshes.count, 0);
    list.RemoveFromRooms(&inHigh);
}

TEST_F(SceneQueryTest, ACameraPicksTheGroundThroughTheMiddleOfItsView)
{
    std::unique_ptr<Camera> camera(CreateCamera("picker"));
    EXPECT_EQ(camera->PickScreenPoint(50.0f, 50.0f, nullptr, nullptr), 0) << "no scene";
    camera->SetScene(scene.get(), 0);
    camera->SetViewport(0, 0, 100, 100);
    // Above (15, 4), looking straight down.
    camera->SetPosition({15.0f, 4.0f, 10.0f});
    camera->SetOrientation(Quaternion::Identity);
    SceneQuery query;
    Vector hit;
    ASSERT_EQ(camera->PickScreenPoint(50.0f, 50.0f, &hit, &query), kSceneHitStatic);
    EXPECT_NEAR(hit.x, 15.0f, 1e-4f);
    EXPECT_NEAR(hit.z, 2.0f, 1e-4f);
    // Beyond the far distance nothing is hit.
    camera->SetNearFar(0.1f, 5.0f);
    EXPECT_EQ(camera->PickScreenPoint(50.0f, 50.0f, &hit, nullptr), kSceneHitNone);
    camera->SetScene(nullptr, 0);
}

} // namespace
