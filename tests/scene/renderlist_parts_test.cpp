// The render list's part lists: the emitters, lights and cloth of the scene's gobs, how emitters and cloth
// are culled, what the collections hand out, and the first frame's emitter warm-up.
#include <gtest/gtest.h>

#include <memory>

#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/particles.h"
#include "models/roommodels.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"

namespace
{
using namespace vesktest;

// Points with x above 10 lie outside.
const Plane kRightWall{{1.0f, 0.0f, 0.0f}, -10.0f};

class RenderListPartsTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        InstallRoomModelHooks();
    }
    void TearDown() override
    {
        delete gob;
        scene.reset();
        SetRoomModelHooks(RoomModelHooks{});
        ModelFixture::TearDown();
    }

    // A gob of a torch with a flame emitter, a lamp and a pennant of cloth, in the scene.
    Gob* MakeTorch(Vec3 lampPosition = {0.0f, 0.0f, 1.0f})
    {
        MdlNode flame = Node(kMdlEmitter, "flame");
        flame.emitter.update = "Fountain";
        MdlNode lamp = Node(kMdlLight, "lamp");
        lamp.position = lampPosition;
        lamp.light.radius = 4.0f;
        lamp.light.color = {1.0f, 1.0f, 1.0f};
        lamp.light.affectType = 3;
        Add(SimpleModel("torch", {QuadNode("pole"), flame, lamp, QuadNode("pennant", 0.0f, kMdlCloth)}));
        gob = CreateModelGob("torch", nullptr, nullptr, nullptr, nullptr);
        if (gob)
            SetSceneEx(gob, scene.get(), 1, 3);
        return gob;
    }

    std::unique_ptr<Scene> scene{CreateScene("parts")};
    Gob* gob = nullptr;
};

TEST_F(RenderListPartsTest, AGobsEmittersLightsAndClothAreListedAfterTheRoomsAndLeaveWithIt)
{
    MdlNode smoke = Node(kMdlEmitter, "smoke");
    Add(SimpleModel("hut", {QuadNode("hut_floor"), smoke, QuadNode("curtain", 0.0f, kMdlCloth)}));
    SceneRoom* room = scene->AddRoom("hut", Vector{}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);
    ASSERT_NE(MakeTorch(), nullptr);
    RenderList& list = scene->GetRenderList();

    EngineArray<Part*> parts;
    list.CollectEmitters(parts);
    ASSERT_EQ(parts.count, 2);
    EXPECT_STREQ(parts[0]->GetName(), "smoke");
    EXPECT_STREQ(parts[1]->GetName(), "flame");
    list.CollectCloth(parts);
    ASSERT_EQ(parts.count, 2);
    EXPECT_STREQ(parts[0]->GetName(), "curtain");
    EXPECT_STREQ(parts[1]->GetName(), "pennant");
    list.GetGobEmitters(parts);
    ASSERT_EQ(parts.count, 1);
    EXPECT_EQ(parts[0]->GetGob(), gob);
    list.GetGobCloth(parts);
    EXPECT_EQ(parts.count, 1);
    EngineArray<SceneLight*> lights;
    list.GetGobLights(lights);
    EXPECT_EQ(lights.count, 1);

    // Culled this frame, then the gob goes: nothing of it stays in a list or a bucket.
    scene->CullAndCollect(0);
    scene->CullAndCollect(1);
    EXPECT_EQ(g_aVisibleEmitters.count, 2);
    EXPECT_EQ(g_aVisibleCloth.count, 2);
    delete gob;
    gob = nullptr;
    list.GetGobEmitters(parts);
    EXPECT_EQ(parts.count, 0);
    list.GetGobCloth(parts);
    EXPECT_EQ(parts.count, 0);
    list.GetGobLights(lights);
    EXPECT_EQ(lights.count, 0);
    ASSERT_EQ(g_aVisibleEmitters.count, 1);
    EXPECT_STREQ(g_aVisibleEmitters[0]->GetName(), "smoke");
    EXPECT_EQ(g_aVisibleCloth.count, 1);
    // The room's own emitter and cloth leave the frame's lists with the room.
    scene->UnloadRoom(room);
    EXPECT_EQ(g_aVisibleEmitters.count, 0);
    EXPECT_EQ(g_aVisibleCloth.count, 0);
}

// With a current room, a gob's lamp lights the frame while the gob stands in a shown room, wherever the lamp
// itself is; its world position follows the gob each frame.
TEST_F(RenderListPartsTest, AGobLightIsLitWhileItsOwnerStandsInAShownRoom)
{
    Add(SimpleModel("hut", {QuadNode("hut_floor")}));
    SceneRoom* room = scene->AddRoom("hut", Vector{}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);
    room->boundsMin = {-5.0f, -5.0f, -5.0f};
    room->boundsMax = {5.0f, 5.0f, 5.0f};
    ASSERT_NE(MakeTorch({50.0f, 0.0f, 1.0f}), nullptr);
    scene->SetCurrentRoom(room);
    scene->CullAndCollect(0);
    ASSERT_EQ(g_aVisibleLights.count, 1);
    EXPECT_EQ(g_aVisibleLights[0]->position, (Vector{50.0f, 0.0f, 1.0f}));
    gob->SetPosition(20.0f, 0.0f, 0.0f);
    scene->CullAndCollect(0);
    EXPECT_EQ(g_aVisibleLights.count, 0);
    EngineArray<SceneLight*> lights;
    scene->GetRenderList().GetGobLights(lights);
    ASSERT_EQ(lights.count, 1);
    EXPECT_EQ(lights[0]->position, (Vector{70.0f, 0.0f, 1.0f}));
}

// Where an emitter goes by its sort type, its place against the frustum (radius 2.5: 1.25 times the reach of
// a 1-s life at speed 1 plus its size) and its owner's alpha.
TEST_F(RenderListPartsTest, EmittersAreFiledByTheirSortTypeAndCulledEmittersAnimateOnlyWhenAsked)
{
    ASSERT_NE(MakeTorch(), nullptr);
    EmitterPart* flame = gob->FindPart("flame")->AsEmitterPart();
    ASSERT_NE(flame, nullptr);
    EmitterNode* node = flame->GetEmitterNode();
    std::fill(std::begin(flame->m_afParams), std::end(flame->m_afParams), 0.0f);
    flame->m_afParams[kEmitBirthrate] = 1.0f;
    flame->m_afParams[kEmitVelocity] = 1.0f;
    flame->m_afParams[kEmitLifeExp] = 1.0f;
    flame->m_afParams[kEmitSizeStart] = 1.0f;
    flame->UpdateBounds();
    EXPECT_FLOAT_EQ(flame->GetEmitterRadius(), 2.5f);
    scene->Update(0.25f, 1);

    struct Case
    {
        const char* what;
        uint32_t flags;
        float x;
        float alpha;
        bool listed;     // in the emitter pass's list
        bool asGob;      // in gob bucket 3
        int updates;
        int renders;
    };
    const Case cases[] = {
        {"in view", 0, 0.0f, 1.0f, true, false, 0, 0},
        {"sphere touches the wall", 0, 12.0f, 1.0f, true, false, 0, 0},
        {"sorted as a gob", kEmitterSortGob, 0.0f, 1.0f, false, true, 0, 0},
        {"sorted by particle", kEmitterSortParticle, 0.0f, 1.0f, false, false, 1, 1},
        {"outside", 0, 13.0f, 1.0f, false, false, 0, 0},
        {"outside, always animates", kEmitterAlwaysAnimates, 13.0f, 1.0f, false, false, 1, 0},
        {"owner invisible", kEmitterAlwaysAnimates, 13.0f, 0.0f, false, false, 0, 0},
        {"owner invisible, in view", 0, 0.0f, 0.0f, false, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        node->m_nFlags = c.flags;
        gob->SetPosition(c.x, 0.0f, 0.0f);
        gob->SetModAlpha(c.alpha);
        flame->m_nUpdateCount = 0;
        flame->m_nRenderCount = 0;
        flame->m_fAge = 0.0f;
        scene->GetRenderList().CullRooms(&kRightWall, 1);
        scene->GetRenderList().CullGobs(&kRightWall, 1);
        EXPECT_EQ(g_aVisibleEmitters.Find(flame) >= 0, c.listed) << c.what;
        EXPECT_EQ(g_aRenderBuckets[3].Find(flame->GetRenderItem()) >= 0, c.asGob) << c.what;
        EXPECT_EQ(flame->m_nUpdateCount, c.updates) << c.what;
        EXPECT_EQ(flame->m_nRenderCount, c.renders) << c.what;
        EXPECT_FLOAT_EQ(flame->m_fAge, 0.1f * float(c.updates)) << c.what << ": advanced by the frame time, at most 0.1 s";
    }
}

// An emitter sorted by particle draws where it is filed; its chunks (particles that carry a gob) are filed into
// bucket 3 as gobs, each only while its own sphere is in view.
TEST_F(RenderListPartsTest, ParticleChunksAreFiledAsGobsWhileTheirSphereIsInView)
{
    ASSERT_NE(MakeTorch(), nullptr);
    Add(SimpleModel("chunk", {QuadNode("bit")}));
    EmitterPart* flame = gob->FindPart("flame")->AsEmitterPart();
    ASSERT_NE(flame, nullptr);
    flame->GetEmitterNode()->m_nFlags = kEmitterSortParticle;
    flame->m_afParams[kEmitLifeExp] = 1000.0f;
    Gob* nearChunk = CreateModelGob("chunk", nullptr, nullptr, nullptr, nullptr);
    Gob* farChunk = CreateModelGob("chunk", nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(nearChunk && farChunk);
    nearChunk->SetPosition(2.0f, 0.0f, 0.0f);
    farChunk->SetPosition(50.0f, 0.0f, 0.0f);
    // The emitter owns its chunks, and their gobs with them.
    flame->m_aParticles.Append(new ChunkyParticle(nearChunk));
    flame->m_aParticles.Append(new ChunkyParticle(farChunk));
    flame->m_aParticles.Append(new ChunkyParticle(nullptr));

    scene->GetRenderList().CullRooms(&kRightWall, 1);
    scene->GetRenderList().CullGobs(&kRightWall, 1);
    EXPECT_EQ(flame->m_nRenderCount, 1);
    EXPECT_GE(g_aRenderBuckets[3].Find(nearChunk), 0);
    EXPECT_EQ(g_aRenderBuckets[3].Find(farChunk), -1);
    EXPECT_EQ(g_aVisibleEmitters.Find(flame), -1);

    // Out of view the emitter files nothing, chunks included.
    gob->SetPosition(30.0f, 0.0f, 0.0f);
    scene->GetRenderList().CullRooms(&kRightWall, 1);
    scene->GetRenderList().CullGobs(&kRightWall, 1);
    EXPECT_EQ(g_aRenderBuckets[3].Find(nearChunk), -1);
}

// A cloth part enters the view once, is listed once a frame while in view, and leaves once.
TEST_F(RenderListPartsTest, ClothIsMarkedInViewOnEnteringAndClearedOnLeaving)
{
    ASSERT_NE(MakeTorch(), nullptr);
    ClothPart* pennant = gob->FindPart("pennant")->AsClothPart();
    ASSERT_NE(pennant, nullptr);
    RenderList& list = scene->GetRenderList();
    EXPECT_FALSE(pennant->m_bInView);
    for (int frame = 0; frame < 2; ++frame)
    {
        list.CullRooms(&kRightWall, 1);
        list.CullGobs(&kRightWall, 1);
        EXPECT_TRUE(pennant->m_bInView);
        ASSERT_EQ(g_aVisibleCloth.count, 1);
        EXPECT_EQ(g_aVisibleCloth[0], pennant);
    }
    gob->MoveTo(30.0f, 0.0f, 0.0f);
    list.CullRooms(&kRightWall, 1);
    list.CullGobs(&kRightWall, 1);
    EXPECT_FALSE(pennant->m_bInView);
    EXPECT_EQ(g_aVisibleCloth.count, 0);
}

// The first drawn frame runs every emitter 100 steps of 0.1 s; later frames do not.
TEST_F(RenderListPartsTest, TheFirstFrameWarmsEveryEmitterUpOnce)
{
    MdlNode smoke = Node(kMdlEmitter, "smoke");
    Add(SimpleModel("hut", {QuadNode("hut_floor"), smoke}));
    SceneRoom* room = scene->AddRoom("hut", Vector{}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);
    ASSERT_NE(MakeTorch(), nullptr);
    EmitterPart* roomSmoke = room->content.emitters[0]->AsEmitterPart();
    EmitterPart* flame = gob->FindPart("flame")->AsEmitterPart();
    scene->RenderStage(0);
    for (EmitterPart* emitter : {roomSmoke, flame})
    {
        EXPECT_EQ(emitter->m_nUpdateCount, 100) << emitter->GetName();
        EXPECT_NEAR(emitter->m_fAge, 10.0f, 1e-3f) << emitter->GetName();
    }
    scene->RenderStage(0);
    EXPECT_EQ(flame->m_nUpdateCount, 100);
}

TEST_F(RenderListPartsTest, GobScaleGoesThroughTheSceneRelativeToTheBaseScale)
{
    ASSERT_NE(MakeTorch(), nullptr);
    ASSERT_TRUE(gob->SetScale(2.0f, true)) << "base scale 2";
    EXPECT_TRUE(scene->SetGobScale(gob, 1.5f));
    EXPECT_FLOAT_EQ(scene->GetGobScale(gob), 3.0f);
    EXPECT_FLOAT_EQ(gob->GetBaseScale(), 2.0f) << "the base is left alone";
}

} // namespace
