// Trigger meshes: the ear clipping of the outline, the walls of an extruded mesh, the one-sided ray test
// with its material filter, and a mesh made in a scene (dropped onto the ground, filed into the room,
// taken out again).
#include "scene/triggermesh.h"

#include "render/d3drender_fixture.h"
#include "render/dx9state.h"
#include "scene/grass.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "scene/sceneroom.h"
#include "scene/verdaninterface.h"

#include "scenefakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using vesktest::FakeMesh;

// A level ground at height z over [0, 20] x [0, 20], two faces of material 1.
class TriggerTestGround : public FakeMesh
{
public:
    // Both corners take the same z, so the bounds are a flat sheet with no thickness.
    explicit TriggerTestGround(float z) : FakeMesh({0.0f, 0.0f, z}, {20.0f, 20.0f, z}), m_z(z) {}
    int GetGroundFaceCount() const override { return 2; }
    // The square is split along its diagonal from a to c: index 0 gives a, b, c and index 1 gives
    // a, c, d. Both run anticlockwise seen from above, so the ground faces up. For another index
    // the outputs stay untouched and false is returned.
    bool GetGroundFace(int index, GrassFaceRef& face, Vector (&world)[3]) const override
    {
        if (index < 0 || index > 1)
            return false;
        const Vector a{0.0f, 0.0f, m_z}, b{20.0f, 0.0f, m_z}, c{20.0f, 20.0f, m_z}, d{0.0f, 20.0f, m_z};
        world[0] = a;
        world[1] = index == 0 ? b : c;
        world[2] = index == 0 ? c : d;
        // The scene test sets column 0 for material 1, which lets its query pass this ground by.
        face.surfaceMaterial = 1;
        return true;
    }

private:
    float m_z;
};

// The mesh of a polygon given in x and y at height 0, not dropped onto any ground.
std::unique_ptr<TriggerMesh> FlatMesh(const std::vector<Vector>& points, void* user = nullptr)
{
    // The null scene passed below means the mesh is filed in no room; the returned pointer is its
    // sole owner. The user pointer comes back as hitTrigger when a ray hits.
    const float colour[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    return std::unique_ptr<TriggerMesh>(
        CreateTriggerMesh(nullptr, points.data(), int32_t(points.size()), true, colour, user));
}

// Copies the engine array into a vector so that a comparison covers length, corner order and
// triangle order at once.
std::vector<Vector> Triangles(const TriggerMesh& mesh)
{
    return std::vector<Vector>(mesh.m_aTriangles.begin(), mesh.m_aTriangles.end());
}

// Each ear is written as previous point, leftmost point, next point. In the square (0, 0) and (0,
// 1) tie for leftmost and the earlier one wins, giving (0, 1), (0, 0), (1, 0); the remaining three
// points then start from (0, 1).
TEST(TriggerMeshTest, OutlinesAreClippedEarByEarFromTheLeftmostPointSplittingAtAPointInside)
{
    struct Case
    {
        const char* what;
        std::vector<Vector> outline;
        // Three entries make one triangle, so an outline of n points that clips fully gives 3 * (n
        // - 2) entries: 6 for the square, 12 for the hexagon. In the hexagon (1, 1) lies inside
        // the first ear, as 1 + 1 is below 3, so the outline splits there into two four-point
        // outlines that are clipped in turn.
        std::vector<Vector> triangles;
    };
    const Case cases[] = {
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}}},
        {"hexagon: the first ear holds (1, 1)",
         {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
         {{1, 1, 0}, {0, 0, 0}, {3, 0, 0},
          {3, 1, 0}, {1, 1, 0}, {3, 0, 0},
          {0, 3, 0}, {0, 0, 0}, {1, 1, 0},
          {1, 3, 0}, {0, 3, 0}, {1, 1, 0}}},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, {}},
        {"heights are kept, only the tests are flat", {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}, {{0, 1, 3}, {0, 0, 1}, {1, 0, 2}}},
    };
    for (const Case& c : cases)
    {
        const auto mesh = FlatMesh(c.outline);
        EXPECT_EQ(Triangles(*mesh), c.triangles) << c.what;
    }
}

TEST(TriggerMeshTest, OutlinesFromDataThatCrossOrRepeatThemselvesEndWithoutHanging)
{
    // Forty equal points leave every possible ear without area, so no point is further left than
    // another and no ear can be told from the rest by its shape.
    std::vector<Vector> repeated(40, Vector{2.0f, 2.0f, 0.0f});
    std::vector<Vector> star;
    for (int i = 0; i < 60; ++i)
    {
        // A self-crossing star: every second point jumps across the centre.
        const float angle = float(i) * 2.3f;
        star.push_back({10.0f + 5.0f * std::cos(angle), 10.0f + 5.0f * std::sin(angle), 0.0f});
    }
    for (const auto& outline : {repeated, star})
    {
        const auto mesh = FlatMesh(outline);
        // The count is in corners, not triangles. The limit is 3 * (16 + 8 * 40) = 1008 for the
        // repeated point and 3 * (16 + 8 * 60) = 1488 for the star, far above the 3 * (n - 2) of a
        // simple outline, so it checks that the work ends and not that the result is good.
        EXPECT_LE(mesh->m_aTriangles.count, 3 * (16 + 8 * int32_t(outline.size())));
        EXPECT_EQ(mesh->m_aTriangles.count % 3, 0);
    }
    // An index list naming a point the mesh does not have adds nothing.
    const auto mesh = FlatMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // Valid indices are 0 to 2. The first two entries are good, so the list has to be refused as a
    // whole and not cut short at the bad one.
    const int32_t bad[3] = {0, 1, 7};
    const int32_t before = mesh->m_aTriangles.count;
    mesh->Triangulate(bad, 3);
    EXPECT_EQ(mesh->m_aTriangles.count, before);
}

// The walls reach the extrusion height both above and below the outline: a point at z 1 with
// height 2 gives 3 and -1. Two points are too few for a triangle but enough for walls.
TEST(TriggerMeshTest, ExtrusionBuildsWallsAndCapsFromTwoPointsAndKeepsThemWhenSwitchedOff)
{
    const auto mesh = FlatMesh({{0, 0, 1}, {4, 0, 1}});
    // The negative height is stored without its sign, and 259 keeps its low byte, 259 - 256 = 3.
    mesh->SetExtrusion(true, -2.0f, 259);
    EXPECT_FLOAT_EQ(mesh->m_fExtrudeHeight, 2.0f);
    EXPECT_EQ(mesh->GetHighlightLayer(), 3) << "the layer compares as a byte";
    const std::vector<Vector> strip(mesh->m_aWallStrip.begin(), mesh->m_aWallStrip.end());
    // Points come in pairs, top then bottom, and the first pair is repeated to close the loop: 2 *
    // (2 + 1) = 6.
    EXPECT_EQ(strip, (std::vector<Vector>{{0, 0, 3}, {0, 0, -1}, {4, 0, 3}, {4, 0, -1}, {0, 0, 3}, {0, 0, -1}}));
    EXPECT_EQ(std::vector<Vector>(mesh->m_aTopCap.begin(), mesh->m_aTopCap.end()),
              (std::vector<Vector>{{0, 0, 3}, {4, 0, 3}}));
    // The bottom cap runs against the outline's order, so it faces away from the top cap.
    EXPECT_EQ(std::vector<Vector>(mesh->m_aBottomCap.begin(), mesh->m_aBottomCap.end()),
              (std::vector<Vector>{{4, 0, -1}, {0, 0, -1}}));
    Vector boxMin, boxMax;
    mesh->GetBounds(boxMin, boxMax);
    // The bounds follow the walls and not just the outline, which lies wholly at z 1.
    EXPECT_EQ(boxMin, (Vector{0, 0, -1}));
    EXPECT_EQ(boxMax, (Vector{4, 0, 3}));
    mesh->SetExtrusion(false, 5.0f, 0);
    EXPECT_FALSE(mesh->IsExtruded());
    EXPECT_EQ(mesh->m_aWallStrip.count, 6) << "clearing the flag keeps the old walls";
}

TEST(TriggerMeshTest, RaysHitFromAboveOnlyAndOnlyWhenTheQueryTakesTheTriggerMaterial)
{
    // Material 3 is the trigger material: its column 2 is set.
    const uint8_t ones[4] = {1, 1, 1, 1};
    const uint8_t trigger[4] = {0, 0, 0, 1};
    // The second argument names the material that trigger meshes report as hitMaterial.
    SetSurfaceMaterialTable(4, 3, ones, ones, trigger, nullptr, nullptr);
    int owner = 0;
    auto mesh = FlatMesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, &owner);
    mesh->m_afColour[3] = 0.0f; // hidden meshes are still hit

    SceneQuery query;
    Vector point;
    // The point (1, 3) lies on the diagonal x + y = 4 shared by the square's two triangles, so a
    // hit on an edge has to count.
    ASSERT_TRUE(mesh->IntersectSegment({1, 3, 5}, {1, 3, -5}, &query, 1.0f, &point));
    EXPECT_EQ(point, (Vector{1, 3, 0}));
    EXPECT_EQ(query.hitTrigger, &owner);
    EXPECT_EQ(query.hitMaterial, 3);
    EXPECT_EQ(query.faceNormal, (Vector{0, 0, 1}));

    struct Case
    {
        const char* what;
        Vector start, end;
    };
    const Case misses[] = {
        {"upward", {1, 3, -5}, {1, 3, 5}},
        {"beside", {5, 3, 5}, {5, 3, -5}},
        {"ends above", {1, 3, 5}, {1, 3, 1}},
    };
    for (const Case& c : misses)
    {
        // A new query for each case, so a null hitTrigger shows that this miss wrote nothing.
        SceneQuery fresh;
        EXPECT_FALSE(mesh->IntersectSegment(c.start, c.end, &fresh, 1.0f, &point)) << c.what;
        EXPECT_EQ(fresh.hitTrigger, nullptr) << c.what;
    }
    SceneQuery noTriggers;
    // Asks for materials whose column 2 is clear. Material 3 has it set, so the ray that hit above
    // now finds nothing.
    noTriggers.AddMaterialFilter(2, false);
    EXPECT_FALSE(mesh->IntersectSegment({1, 3, 5}, {1, 3, -5}, &noTriggers, 1.0f, &point));
    // The table outlives the test, so it is emptied again for the tests that follow.
    SetSurfaceMaterialTable(0, 0x40000000, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(TriggerMeshTest, AMeshMadeInASceneLiesOnTheGroundInItsRoomUntilTakenOut)
{
    std::unique_ptr<Scene> scene(CreateScene("triggers"));
    TriggerTestGround ground(2.0f);
    SceneRoom* room = scene->AddRoom("yard", Vector{}, Quaternion::Identity);
    room->boundsMin = {0.0f, 0.0f, 0.0f};
    room->boundsMax = {20.0f, 20.0f, 10.0f};
    room->content.grassMesh = &ground;

    // The second point has no ground under it and keeps its height.
    const std::vector<Vector> outline{{2, 2, 7}, {25, 2, 7}, {6, 6, 7}, {2, 6, 7}};
    const float colour[4] = {1, 1, 1, 0.1f};
    int owner = 0;
    // Passing false asks for the drop: points over the ground end 0.01 above it, 2 + 0.01 = 2.01.
    std::unique_ptr<TriggerMesh> mesh(
        CreateTriggerMesh(scene.get(), outline.data(), int32_t(outline.size()), false, colour, &owner));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->m_aPoints.count, 4);
    EXPECT_NEAR(mesh->m_aPoints[0].z, 2.01f, 1e-5f);
    EXPECT_NEAR(mesh->m_aPoints[3].z, 2.01f, 1e-5f);
    EXPECT_FLOAT_EQ(mesh->m_aPoints[1].z, 7.0f);
    // Point 1 lies beyond the room's edge at x 20, yet the mesh is still filed into the room.
    EXPECT_FLOAT_EQ(mesh->m_vBoundsMax.x, 25.0f);
    ASSERT_EQ(room->content.triggerMeshes.count, 1);
    EXPECT_EQ(room->content.triggerMeshes[0], mesh.get());

    // A query that passes the ground by reaches the trigger.
    SceneQuery query;
    query.AddMaterialFilter(0, false);
    const uint8_t walk[2] = {0, 1};
    // Gives the ground's material 1 a set column 0, which the filter refuses. Without this the
    // ground could take the hit.
    SetSurfaceMaterialTable(2, 0x40000000, walk, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(scene->RayQuery({4.0f, 3.0f, 9.0f}, {4.0f, 3.0f, -9.0f}, nullptr, &query), kSceneHitStatic);
    EXPECT_EQ(query.hitTrigger, &owner);

    // This takes the mesh out of the room but does not delete it; the test still owns it and uses
    // it below.
    SceneRemoveTriggerMesh(scene.get(), mesh.get());
    EXPECT_EQ(room->content.triggerMeshes.count, 0);
    // Deleted without its scene (gone with its rooms), it leaves the frame's visible list all the same.
    g_aVisibleTriggerMeshes.Append(mesh.get());
    mesh.reset();
    EXPECT_EQ(g_aVisibleTriggerMeshes.count, 0);
    // The ground is declared after the scene and so is destroyed first; the room must not keep a
    // pointer to it.
    room->content.grassMesh = nullptr;
    SetSurfaceMaterialTable(0, 0x40000000, nullptr, nullptr, nullptr, nullptr, nullptr);
}

using TriggerMeshDrawTest = vesktest::D3DRenderFixture;

TEST_F(TriggerMeshDrawTest, TheOutlineAndFillDrawInTheMeshColourAndNothingShowsAtAlphaZero)
{
    auto mesh = FlatMesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    mesh->m_afColour[3] = 0.0f;
    // Drops what was recorded so far, so the list holds the calls of the next draw alone.
    m_recording->ClearRecords();
    mesh->Draw();
    EXPECT_TRUE(m_recording->draws.empty());

    mesh->m_afColour[3] = 0.5f;
    // Both blend modes run on the same mesh, so the second pass also shows that the states of the
    // first are replaced.
    for (bool additive : {false, true})
    {
        mesh->SetDrawParams({1, 1, 1}, 0.25f, false, 0.4f, additive);
        m_recording->ClearRecords();
        mesh->Draw();
        ASSERT_EQ(m_recording->draws.size(), 2u);
        EXPECT_EQ(m_recording->draws[0].primitiveType, D3DPT_LINESTRIP) << "the closed outline";
        EXPECT_EQ(m_recording->draws[1].primitiveType, D3DPT_TRIANGLELIST);
        // Four points clip into 4 - 2 = 2 triangles.
        EXPECT_EQ(m_recording->draws[1].primitiveCount, 2u);
        const DWORD* states = Dx9_State::s_renderStates;
        EXPECT_EQ(states[D3DRS_SRCBLEND], DWORD(additive ? D3DBLEND_ONE : D3DBLEND_SRCALPHA));
        EXPECT_EQ(states[D3DRS_DESTBLEND], DWORD(additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(states[D3DRS_LIGHTING], DWORD(TRUE)) << "lighting back on";
    }
}

TEST_F(TriggerMeshDrawTest, TheExtrudedWallsDrawAsAStripAndBothCapsAsFans)
{
    auto mesh = FlatMesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    mesh->SetExtrusion(true, 1.0f, 1);
    m_recording->ClearRecords();
    mesh->DrawWalls();
    ASSERT_EQ(m_recording->draws.size(), 3u);
    EXPECT_EQ(m_recording->draws[0].primitiveType, D3DPT_TRIANGLESTRIP);
    // The strip has 2 * (4 + 1) = 10 points with the closing pair, and a strip of n points draws n
    // - 2 triangles.
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 8u) << "four sides, closed";
    for (size_t cap : {1u, 2u})
    {
        EXPECT_EQ(m_recording->draws[cap].primitiveType, D3DPT_TRIANGLEFAN);
        // A fan over the four outline points also gives 4 - 2 = 2 triangles.
        EXPECT_EQ(m_recording->draws[cap].primitiveCount, 2u);
    }
}

} // namespace
