// The render list: bucket choice, frustum and room culling, and the visible and streamed room sets.
#include "scene/renderlist.h"

#include "render/d3drender_fixture.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "scene/verdaninterface.h"

#include "scenefakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

using vesktest::FakeGob;

TEST(RenderListBucketTest, BucketsFollowListAlphaNameAndModelFlags)
{
    struct Case
    {
        int list;
        float alpha;
        const char* name;
        uint16_t modelFlags;
        bool depthOfField;
        int bucket;
    };
    const Case cases[] = {
        {0, 0.5f, "gob", 0, false, 0},
        {1, 1.0f, "gob", 0, false, 2},
        {1, 0.5f, "gob", 0, false, 4},
        {1, 0.8f, "gob", 0, false, 3},
        {1, 0.8f, "crusteffect01", 0, false, 4},
        {1, 0.8f, "gob", kModelFlagTranslucentBucket4, false, 4},
        {1, 1.0f, "gob", kModelFlagBucket1, false, 1},
        {1, 1.0f, "gob", kModelFlagBucket1 | kModelFlagBucket0, false, 0},
        {1, 1.0f, "gob", kModelFlagDepthOfFieldBucket, false, 2},
        {1, 1.0f, "gob", kModelFlagDepthOfFieldBucket, true, 4},
    };
    for (const Case& c : cases)
    {
        FakeGob gob(c.name);
        gob.alpha = c.alpha;
        gob.modelFlags = c.modelFlags;
        EXPECT_EQ(ChooseGobBucket(c.list, gob, c.depthOfField), c.bucket) << c.name << " " << c.alpha;
    }
    FakeGob flagged;
    flagged.flags = kGobFlagTranslucent;
    EXPECT_EQ(ChooseGobBucket(1, flagged, false), 3);
}

// Three rooms side by side along x (a: 0..10, b: 10..20, c: 20..30), b seen from a, c next to b.
class RenderListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        float x = 0.0f;
        for (const char* name : {"a", "b", "c", "d"})
        {
            SceneRoom* room = m_scene->AddRoom(name, {}, Quaternion::Identity);
            room->boundsMin = {x, 0, 0};
            room->boundsMax = {x + 10, 10, 10};
            x += 10;
        }
        a = m_scene->FindRoom("a");
        b = m_scene->FindRoom("b");
        c = m_scene->FindRoom("c");
        d = m_scene->FindRoom("d");
        a->visibleRooms.Append(b);
        a->adjacentRooms.Append(c);
        c->visibleRooms.Append(d);
        c->visibleRooms.Append(b);
    }

    RenderList& List() { return m_scene->GetRenderList(); }

    vesktest::MemoryHost m_host;
    vesktest::CountingRoomModels m_models;
    std::unique_ptr<Scene> m_scene{CreateScene("culling")};
    SceneRoom *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

TEST_F(RenderListTest, VisibleRoomsLoadAdjacentRoomsAndStreamTheirViews)
{
    List().UpdateRooms(a);
    ASSERT_EQ(List().GetVisibleRooms().count, 2);
    EXPECT_EQ(List().GetVisibleRooms()[0], b);
    EXPECT_EQ(List().GetVisibleRooms()[1], a);
    EXPECT_EQ(c->state, kRoomLoaded); // adjacent: loaded, not shown
    // b is seen from c too but already shown, so only d is streamed; the first step preloads it at once.
    ASSERT_EQ(List().GetPrefetchRooms().count, 1);
    EXPECT_EQ(List().GetPrefetchRooms()[0], d);
    EXPECT_EQ(d->state, kRoomPending);
    EXPECT_EQ(m_host.imageUses["d-a"], 1);

    // The same room again changes nothing; the streaming step waits for the image every fifth call.
    const auto loads = vesktest::CountingRoomModels::loads;
    for (int i = 0; i < 4; ++i)
        List().UpdateRooms(a);
    EXPECT_EQ(vesktest::CountingRoomModels::loads, loads);
    m_host.imageStates["d-a"] = 2;
    List().UpdateRooms(a);
    EXPECT_EQ(d->state, kRoomLoaded);

    // Moving to d (which sees nothing else): the rooms shown before are unloaded.
    List().UpdateRooms(d);
    EXPECT_EQ(List().GetVisibleRooms().count, 1);
    EXPECT_EQ(a->state, kRoomNotLoaded);
    EXPECT_EQ(b->state, kRoomNotLoaded);
}

TEST_F(RenderListTest, LayerBitThreeSwitchesStreamingAndDirtyForcesARecompute)
{
    m_scene->SetLayerBit(3, false);
    List().UpdateRooms(a);
    EXPECT_EQ(List().GetPrefetchRooms().count, 0);
    EXPECT_EQ(c->state, kRoomLoaded);
    EXPECT_EQ(d->state, kRoomNotLoaded);

    // A recompute for the same room happens only when forced.
    m_scene->SetLayerBit(3, true);
    List().UpdateRooms(a);
    EXPECT_EQ(List().GetPrefetchRooms().count, 0);
    SetRenderListDirty();
    List().UpdateRooms(a);
    EXPECT_EQ(List().GetPrefetchRooms().count, 1);

    // Without room culling every room is shown.
    m_scene->DisableRoomCulling();
    List().UpdateRooms(a);
    EXPECT_EQ(List().GetVisibleRooms().count, 4);
    EXPECT_TRUE(m_scene->IsRoomCullingOff());
}

TEST_F(RenderListTest, GobsOfRoomsNotVisibleAndOutsideTheFrustumAreNotFiled)
{
    FakeGob inA("inA"), inD("inD"), always("always"), behind("behind");
    inA.position = {5, 5, 5};
    inD.position = {35, 5, 5};
    always.position = {35, 5, 5};
    always.flags = kGobFlagAlwaysDrawn;
    behind.position = {5, 5, -50};
    for (FakeGob* gob : {&inA, &inD, &always, &behind})
        m_scene->AddGob(gob);

    // A frustum that is the box x 0..40, y 0..10, z 0..10.
    const Plane planes[6] = {{{-1, 0, 0}, 0},  {{1, 0, 0}, -40}, {{0, -1, 0}, 0},
                             {{0, 1, 0}, -10}, {{0, 0, -1}, 0},  {{0, 0, 1}, -10}};
    List().UpdateRooms(a);
    List().Cull(planes, 6);
    const EngineArray<ISceneGob*>& opaque = g_aRenderBuckets[2];
    EXPECT_NE(opaque.Find(&inA), -1);
    EXPECT_EQ(opaque.Find(&inD), -1);    // room d is not visible from a
    EXPECT_NE(opaque.Find(&always), -1); // always drawn
    EXPECT_EQ(opaque.Find(&behind), -1); // outside the frustum
    EXPECT_TRUE(inA.flags & kGobFlagDrawnThisFrame);
    EXPECT_FALSE(behind.flags & kGobFlagDrawnThisFrame);

    // No current room: only the frustum decides.
    m_scene->GetRenderList().UpdateRooms(nullptr);
    List().Cull(planes, 6);
    EXPECT_NE(g_aRenderBuckets[2].Find(&inD), -1);

    // A gob that left the scene is not filed again.
    m_scene->RemoveGob(&inD);
    List().Cull(planes, 6);
    EXPECT_EQ(g_aRenderBuckets[2].Find(&inD), -1);
    for (FakeGob* gob : {&inA, &always, &behind})
        m_scene->RemoveGob(gob);
}

TEST_F(RenderListTest, RoomMeshesGoToTextureBucketsAndRoomLightsAreAlwaysListed)
{
    vesktest::FakeMesh seen({1, 1, 1}, {2, 2, 2}, 7), hidden({1, 1, 50}, {2, 2, 60}, 7),
        background({1, 1, 1}, {2, 2, 2}), plain({1, 1, 1}, {2, 2, 2}, 0);
    background.background = true;
    for (vesktest::FakeMesh* mesh : {&seen, &hidden, &background, &plain})
        a->content.meshes.Append(mesh);
    SceneLight roomLight, farLight;
    roomLight.radius = farLight.radius = 5.0f;
    roomLight.position = {5, 5, 500}; // outside the view, still lit
    a->content.lights.Append(&roomLight);
    d->content.lights.Append(&farLight);

    const Plane planes[6] = {{{-1, 0, 0}, 0},  {{1, 0, 0}, -40}, {{0, -1, 0}, 0},
                             {{0, 1, 0}, -10}, {{0, 0, -1}, 0},  {{0, 0, 1}, -10}};
    List().UpdateRooms(a);
    List().CullRooms(planes, 6);
    EXPECT_EQ(g_aTextureBuckets[7].count, 1);
    EXPECT_EQ(g_aTextureBuckets[7][0], &seen);
    EXPECT_EQ(g_aTextureBuckets[0].count, 1);
    EXPECT_EQ(g_aBackgroundMeshes.count, 1);
    ASSERT_EQ(g_aVisibleLights.count, 1);
    EXPECT_EQ(g_aVisibleLights[0], &roomLight);

    a->content.meshes.Clear();
    a->content.lights.Clear();
    d->content.lights.Clear();
}

// Grass memory follows the camera: an object's blades are built while it is near and in a shown room, and
// given back when the camera is half as far again beyond its reach or its room is no longer shown.
class RenderListGrassTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        GrassRecord record;
        std::strcpy(record.textureName, "grass01");
        record.density = 1.0f;
        record.size = 0.5f;
        SetupGrass(0, record);
        float x = 0.0f;
        for (const char* name : {"a", "b", "c"})
        {
            SceneRoom* room = m_scene->AddRoom(name, {}, Quaternion::Identity);
            room->boundsMin = {x, 0, 0};
            room->boundsMax = {x + 10, 10, 10};
            x += 10;
        }
        a = m_scene->FindRoom("a");
        b = m_scene->FindRoom("b");
        c = m_scene->FindRoom("c");
        a->visibleRooms.Append(b);
        // The room loading switch off: rooms that drop out of view stay as they are, grass and all.
        m_scene->SetVisibilityFlag(false);
        grass = new GrassObject(nullptr, false);
        GrassFaceRef face;
        grass->AddFace(face, {12, 2, 0}, {14, 2, 0}, {12, 4, 0});
        grass->Finalise();
        // Loaded, so that the scene's end unloads it and its grass with it.
        b->state = kRoomLoaded;
        b->content.grass.Append(grass);
        SetCurrentCamera(m_camera.get());
    }
    void TearDown() override
    {
        SetCurrentCamera(nullptr);
        m_scene.reset();
        m_camera.reset();
        ClearGrassTypes();
        g_fGrassRangeSq = 900.0f;
        D3DRenderFixture::TearDown();
    }

    bool Built() const { return (grass->GetFlags() & kGrassBuffersBuilt) != 0; }
    bool Listed() const { return g_aVisibleGrass.Find(grass) >= 0; }

    vesktest::MemoryHost m_host;
    std::unique_ptr<Scene> m_scene{CreateScene("grass")};
    std::unique_ptr<Camera> m_camera{CreateCamera("eye")};
    SceneRoom *a = nullptr, *b = nullptr, *c = nullptr;
    // Owned by room b.
    GrassObject* grass = nullptr;
};

TEST_F(RenderListGrassTest, FarGrassIsGivenBackBeyondHalfAgainItsReach)
{
    m_scene->GetRenderList().UpdateRooms(nullptr);
    const Vector centre = grass->GetCentre();
    // The reach is the grass range (30) plus the object's radius.
    const float reach = 30.0f + grass->GetRadius();
    struct Step
    {
        float distance;
        bool listed;
        bool built;
    };
    const Step steps[] = {
        {5.0f, true, true},            // near: built and drawn
        {reach + 2.0f, false, true},   // beyond the reach: not drawn, blades kept
        {reach * 1.5f + 2.0f, false, false}, // half as far again: given back
        {reach * 1.2f, false, false},  // back within 1.5 times: nothing is built while out of reach
        {10.0f, true, true},           // near again: rebuilt
    };
    for (const Step& step : steps)
    {
        m_camera->SetPosition(centre + Vector{step.distance, 0.0f, 0.0f});
        m_scene->GetRenderList().CullRooms(nullptr, 0);
        EXPECT_EQ(Listed(), step.listed) << step.distance;
        EXPECT_EQ(Built(), step.built) << step.distance;
        EXPECT_EQ(grass->GetPositionBuffer() != -1, step.built) << step.distance;
    }
}

// A frame drawn in one call (a loading frame, a saved game's picture) comes between two steps of the world:
// the wind does not bend the blades for it, however often it is drawn. The main loop's staged frame does.
TEST_F(RenderListGrassTest, AStillFrameLeavesTheBladesWhereTheWindLastPutThem)
{
    m_camera->SetPosition(grass->GetCentre() + Vector{0.0f, 0.0f, 2.0f});
    RenderList& list = m_scene->GetRenderList();
    list.UpdateRooms(a);
    list.CullRooms(nullptr, 0);
    ASSERT_TRUE(Built());
    m_scene->GetWindField().SetVector({3.0f, 0.0f, 0.0f});
    const float frameTime = g_fEngineFrameTime;
    g_fEngineFrameTime = 0.05f;
    const std::vector<float> standing = grass->GetPositionCopy();
    for (int frame = 0; frame < 3; ++frame)
        m_scene->Render();
    EXPECT_EQ(grass->GetPositionCopy(), standing);
    for (int stage = 0; stage < 3; ++stage)
        m_scene->RenderStage(stage);
    EXPECT_NE(grass->GetPositionCopy(), standing) << "the staged frame bends them";
    g_fEngineFrameTime = frameTime;
}

TEST_F(RenderListGrassTest, TheGrassOfARoomNoLongerShownIsGivenBack)
{
    m_camera->SetPosition(grass->GetCentre() + Vector{0.0f, 0.0f, 2.0f});
    RenderList& list = m_scene->GetRenderList();
    list.UpdateRooms(a); // a sees b
    list.CullRooms(nullptr, 0);
    ASSERT_TRUE(Built());
    // The same room again recomputes nothing and keeps the blades.
    list.UpdateRooms(a);
    EXPECT_TRUE(Built());
    // From c, b is not shown: its grass goes back although the room stays (the loading switch is off).
    list.UpdateRooms(c);
    EXPECT_FALSE(Built());
    EXPECT_EQ(grass->GetPositionBuffer(), -1);
    EXPECT_TRUE(grass->GetPositionCopy().empty());
    ASSERT_EQ(b->content.grass.count, 1);
    // Shown again, it is built again.
    list.UpdateRooms(a);
    list.CullRooms(nullptr, 0);
    EXPECT_TRUE(Built());
}

} // namespace
