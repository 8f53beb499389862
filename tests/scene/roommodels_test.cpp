// Room models in the scene: sections become gobs, the rest is moved into world space and filed into the
// room's content; gobs and their lights join and leave the scene's lists; the sample marsh's rooms are
// culled by their visibility lists when drawn from inside one of them.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/settingsserializer.h"
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/partclasses.h"
#include "models/roommodels.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/d3drender_shaders.h"
#include "render/material.h"
#include "render/rendermodelmaterials.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/lightmanager.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "support/samplemarsh.h"
#include "support/testenv.h"
#include "support/testpaths.h"

namespace
{
using namespace vesktest;

MdlNode LightNode(const std::string& name, Vec3 position, float radius)
{
    MdlNode light = Node(kMdlLight, name);
    light.position = position;
    light.light.color = {1.0f, 0.9f, 0.8f};
    light.light.radius = radius;
    light.light.affectType = 3;
    return light;
}

// A walk mesh of right triangles with legs of 2, one per (corner x, corner y, surface material).
struct GroundTriangle
{
    float x, y;
    int32_t material;
};
MdlNode Ground(const std::string& name, std::initializer_list<GroundTriangle> triangles)
{
    MdlNode node = Node(kMdlAabb, name);
    MdlMesh& mesh = node.mesh;
    for (const GroundTriangle& t : triangles)
    {
        const auto first = int16_t(mesh.vertices.size());
        for (const Vec3& p : {Vec3{t.x, t.y, 0.0f}, Vec3{t.x + 2.0f, t.y, 0.0f}, Vec3{t.x, t.y + 2.0f, 0.0f}})
        {
            MdlVertex v;
            v.position = p;
            v.normal = PackNormal(0.0f, 0.0f, 1.0f);
            mesh.vertices.push_back(v);
            mesh.indices.push_back(uint16_t(mesh.vertices.size() - 1));
        }
        mesh.faces.push_back({{first, int16_t(first + 1), int16_t(first + 2)}, t.material});
    }
    return node;
}

class RoomModelTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        InstallRoomModelHooks();
    }
    void TearDown() override
    {
        scene.reset();
        SetRoomModelHooks(RoomModelHooks{});
        ModelFixture::TearDown();
    }

    std::unique_ptr<Scene> scene{CreateScene("rooms")};
};

TEST_F(RoomModelTest, SectionPartsBecomeGobsAndTheRestIsFiledInWorldSpace)
{
    MdlModel model = SimpleModel("room01", {QuadNode("room01a"), QuadNode("room01a2"), QuadNode("room01b"),
                                            QuadNode("room01ab"), QuadNode("room01_floor"),
                                            LightNode("room01_lamp", {1.0f, 2.0f, 3.0f}, 6.0f)});
    model.flags = kModelFlagRoomModel;
    Add(model);
    SceneRoom* room = scene->AddRoom("room01", Vector{10.0f, 0.0f, 0.0f}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);

    EXPECT_EQ(room->m_aSectionAGobs.count, 2);
    EXPECT_EQ(room->m_aSectionBGobs.count, 1);
    EXPECT_EQ(room->GetGobCount(), 3);
    // Section A gobs draw from list 1, section B gobs from list 0, all at the room's position.
    EXPECT_EQ(scene->GetGobListCount(1), 3) << "with the scene's focus gob";
    EXPECT_EQ(scene->GetGobListCount(0), 1);
    auto* sectionA = static_cast<Gob*>(room->m_aSectionAGobs[0]);
    EXPECT_STREQ(sectionA->GetName(), "room01a");
    EXPECT_EQ(sectionA->GetPosition(), (Vector{10.0f, 0.0f, 0.0f}));
    EXPECT_NE(sectionA->FindPart("room01a"), nullptr);
    EXPECT_TRUE(sectionA->TestFlags(kGobHasDrawable));
    // "room01ab" is no section: it is a mesh of the room, like the floor.
    ASSERT_EQ(room->content.meshes.count, 2);
    Vector lo, hi;
    room->content.meshes[0]->GetBounds(lo, hi);
    EXPECT_EQ(lo, (Vector{10.0f, 0.0f, 0.0f})) << "the quad moved into world space";
    EXPECT_EQ(hi, (Vector{11.0f, 1.0f, 0.0f}));
    ASSERT_EQ(room->content.lights.count, 1);
    EXPECT_EQ(room->content.lights[0]->position, (Vector{11.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(room->content.lights[0]->radius, 6.0f);
    EXPECT_TRUE(room->HasEmptyBounds()) << "only grass-carrying meshes give a room bounds";
    EXPECT_EQ(room->model->m_nRefCount, 4) << "three section gobs and the room";

    WeakRef<Gob> watched(sectionA);
    WeakRef<SceneLight> lamp(room->content.lights[0]);
    scene->UnloadRoom(room);
    EXPECT_EQ(watched.Get(), nullptr);
    EXPECT_EQ(lamp.Get(), nullptr);
    EXPECT_EQ(scene->GetGobCount(), 1) << "only the scene's focus gob";
    EXPECT_EQ(room->content.meshes.count, 0);
    EXPECT_EQ(room->model, nullptr);
    EXPECT_EQ(Part::s_nLiveMeshParts, 0);
}

TEST_F(RoomModelTest, ARoomWithoutSectionsFilesItsRootAndTurnedMeshesGetTurnedBoxes)
{
    MdlNode slight = QuadNode("slight");
    MdlNode steep = QuadNode("steep");
    const float half5 = 0.5f * 5.0f * 3.14159265f / 180.0f;
    const float half10 = 0.5f * 10.0f * 3.14159265f / 180.0f;
    slight.orientation = {std::cos(half5), 0.0f, 0.0f, std::sin(half5)};
    steep.orientation = {std::cos(half10), 0.0f, 0.0f, std::sin(half10)};
    // A walk triangle (0,0), (2,0), (0,2) turned by 45 degrees: its turned vertices reach y = 2 sin 45, the
    // turned box of its box would reach 2 x 2 sin 45.
    MdlNode walk = Ground("floor", {{0.0f, 0.0f, 0}});
    const float half45 = 0.5f * 45.0f * 3.14159265f / 180.0f;
    walk.orientation = {std::cos(half45), 0.0f, 0.0f, std::sin(half45)};
    Add(SimpleModel("hall", {slight, steep, walk}));
    SceneRoom* room = scene->AddRoom("hall", Vector{}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);
    EXPECT_EQ(room->GetGobCount(), 0);
    ASSERT_EQ(room->content.meshes.count, 2);
    Vector lo, hi;
    room->content.meshes[0]->GetBounds(lo, hi);
    EXPECT_EQ(hi, (Vector{1.0f, 1.0f, 0.0f})) << "below 7 degrees the box is not turned";
    room->content.meshes[1]->GetBounds(lo, hi);
    EXPECT_NEAR(lo.x, -0.174f, 1e-6f) << "at 10 degrees the turned box is taken, rounded to a thousandth";
    EXPECT_NEAR(hi.y, 1.158f, 1e-6f);
    EXPECT_NEAR(room->boundsMin.x, -1.414f, 1e-6f) << "the walk mesh's box bounds its turned vertices";
    EXPECT_NEAR(room->boundsMax.x, 1.414f, 1e-6f);
    EXPECT_NEAR(room->boundsMin.y, 0.0f, 1e-6f);
    EXPECT_NEAR(room->boundsMax.y, 1.414f, 1e-6f);
}

TEST_F(RoomModelTest, FindPartInTreeSearchesDepthFirstWithoutCase)
{
    MdlNode deep = Node(kMdlNode, "Level7");
    for (int level = 6; level >= 1; --level)
        deep = Node(kMdlNode, "level" + std::to_string(level), {deep});
    Add(SimpleModel("tower", {deep}));
    std::unique_ptr<Gob> gob(CreateModelGob("tower", nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(gob, nullptr);
    EXPECT_EQ(FindPartInTree(gob->m_pRootPart, "TOWER"), gob->m_pRootPart);
    Part* found = FindPartInTree(gob->m_pRootPart, "level7");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetName(), "Level7");
    EXPECT_EQ(FindPartInTree(gob->m_pRootPart, "level8"), nullptr);
}

// Grass grows on the last walk mesh of the room, one grass object per bin and surface material; faces of a
// material without grass grow none, and a face whose first vertex lies on the far edge goes to the edge cell.
TEST_F(RoomModelTest, GrassIsPlantedOnTheLastWalkMeshByBinAndMaterial)
{
    GrassRecord kind;
    kind.density = 1.0f;
    SetupGrass(1, kind);
    kind.density = 2.0f;
    SetupGrass(2, kind);
    SetGrassBinSize(10.0f);
    MdlNode ground = Ground(
        "ground", {{0.0f, 0.0f, 1}, {1.0f, 0.0f, 2}, {4.0f, 0.0f, 0}, {12.0f, 0.0f, 1}, {20.0f, 0.0f, 1}});
    MdlNode far = Ground("farfield", {{-50.0f, -50.0f, 1}});
    MdlModel model = SimpleModel("meadow", {far, ground});
    Add(model);
    SceneRoom* room = scene->AddRoom("meadow", Vector{0.0f, 0.0f, 0.0f}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);

    EXPECT_EQ(room->boundsMin, (Vector{-50.0f, -50.0f, 0.0f})) << "the room covers every walk mesh";
    EXPECT_EQ(room->boundsMax, (Vector{22.0f, 2.0f, 0.0f}));
    ASSERT_NE(room->content.grassMesh, nullptr);
    // The grass bounds span both walk meshes (x -50..22, y -50..2: 8 columns, 6 rows); only "ground" is
    // planted. Cells in order: column 5 (x 0..10) has material 1 and material 2, column 6 has the triangle at
    // 12, and column 7 those at 20.
    std::vector<std::tuple<int32_t, int32_t, float>> grown; // type, blades, centre x
    for (const GrassObject* grass : room->content.grass)
    {
        EXPECT_EQ(grass->GetMesh(), room->content.grassMesh);
        grown.emplace_back(grass->GetType(), grass->GetBladeTotal(), grass->GetCentre().x);
    }
    const std::vector<std::tuple<int32_t, int32_t, float>> expected{
        {1, 2, 1.0f}, {2, 4, 2.0f}, {1, 2, 13.0f}, {1, 2, 21.0f}};
    EXPECT_EQ(grown, expected);
    EXPECT_GT(room->content.grass[0]->GetRadius(), 0.0f) << "finalised";

    // Seen from x = -5 along the meadow with a grass range of 10, only the two objects near x = 0 are within
    // reach; each gets the squared distance from the eye to its sphere.
    g_fGrassRangeSq = 100.0f;
    scene->DisableRoomCulling();
    std::unique_ptr<Camera> camera(CreateCamera("eye"));
    camera->SetViewport(0, 0, 64, 64);
    camera->SetPosition({-5.0f, 1.0f, 1.0f});
    Quaternion look;
    camera->SetOrientation(
        ComputeLookAtOrientation(look, Vector{1.0f, 0.0f, 0.0f}, Vector{0.0f, 0.0f, 1.0f}));
    camera->SetScene(scene.get(), 3);
    SetRenderListDirty();
    camera->Render();
    ASSERT_EQ(g_aVisibleGrass.count, 2);
    EXPECT_EQ(g_aVisibleGrass[0], room->content.grass[0]);
    const float gap = std::sqrt(37.0f) - std::sqrt(8.0f) / 2.0f;
    EXPECT_NEAR(g_aVisibleGrass[0]->GetDistanceSq(), gap * gap, 1e-3f);
    camera.reset();
    g_fGrassRangeSq = 900.0f;

    scene->UnloadRoom(room);
    EXPECT_EQ(room->content.grass.count, 0);
    EXPECT_EQ(Part::s_nLiveMeshParts, 0);
    ClearGrassTypes();
    SetGrassBinSize(GetDefaultGrassBinSize());
}

// A face whose first vertex lies exactly on the far edge of the grass bounds is filed into the last cell.
TEST_F(RoomModelTest, AFaceOnTheFarEdgeOfTheGrassGoesToTheEdgeCell)
{
    GrassRecord kind;
    kind.density = 1.0f;
    SetupGrass(0, kind);
    SetGrassBinSize(10.0f);
    MdlNode ground = Ground("ground", {{0.0f, 0.0f, 0}});
    // A second face whose first vertex is the corner (20, 2) of the bounds x 0..20, y 0..2.
    ground.mesh.vertices.push_back(ground.mesh.vertices[0]);
    ground.mesh.vertices.back().position = {20.0f, 2.0f, 0.0f};
    ground.mesh.faces.push_back({{3, 1, 2}, 0});
    Add(SimpleModel("edge", {ground}));
    SceneRoom* room = scene->AddRoom("edge", Vector{}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);
    ASSERT_EQ(room->content.grass.count, 2) << "two cells: the first face's and the edge's";
    EXPECT_EQ(room->content.grass[1]->GetFaces().count, 1);
    EXPECT_EQ(room->content.grass[1]->GetFaces()[0].vertices[0], (Vector{20.0f, 2.0f, 0.0f}));
    ClearGrassTypes();
    SetGrassBinSize(GetDefaultGrassBinSize());
}

// Cloth and emitter parts of a room model are kept in the room's cloth and emitter lists, not drawn as room
// meshes, and go with it (LeakSanitizer reports a part left behind).
TEST_F(RoomModelTest, ClothAndEmittersOfARoomAreKeptApartAndUnloadedWithIt)
{
    MdlNode smoke = Node(kMdlEmitter, "chimney_smoke");
    smoke.position = {1.0f, 2.0f, 3.0f};
    Add(SimpleModel("yard", {QuadNode("yard_floor"), QuadNode("banner", 0.0f, kMdlCloth), smoke}));
    SceneRoom* room = scene->AddRoom("yard", Vector{4.0f, 0.0f, 0.0f}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);
    EXPECT_EQ(room->content.meshes.count, 1);
    ASSERT_EQ(room->content.cloth.count, 1);
    EXPECT_STREQ(room->content.cloth[0]->GetName(), "banner");
    ASSERT_EQ(room->content.emitters.count, 1);
    Part* emitter = room->content.emitters[0];
    EXPECT_EQ(emitter->AsEmitterPart(), emitter);
    EXPECT_STREQ(emitter->GetName(), "chimney_smoke");
    EXPECT_EQ(emitter->GetGob(), nullptr);
    EXPECT_EQ(emitter->m_vPosition, (Vector{5.0f, 2.0f, 3.0f})) << "moved into world space";
    scene->UnloadRoom(room);
    EXPECT_EQ(room->content.cloth.count, 0);
    EXPECT_EQ(room->content.emitters.count, 0);
    EXPECT_EQ(Part::s_nLiveMeshParts, 0);
}

// The layout's track models become gobs of the scene, named like their model, at their positions; a track
// whose model cannot be made is skipped, and the scene deletes the ones it made.
TEST_F(RoomModelTest, LayoutTrackModelsBecomeGobsOfTheScene)
{
    Add(SimpleModel("rail", {QuadNode("sleeper")}));
    const std::string layout =
        "beginlayout\nroomcount 0\ntrackcount 2\nrail 1 2 3\nnosuchtrack 0 0 0\ndonelayout\n";
    files["yard.lyt"].assign(layout.begin(), layout.end());
    EXPECT_EQ(scene->LoadLayout("yard"), 0);
    ASSERT_EQ(scene->GetGobListCount(1), 2) << "the rail and the scene's focus gob";
    auto* rail = static_cast<Gob*>(scene->FindGob("rail"));
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->GetPosition(), (Vector{1.0f, 2.0f, 3.0f}));
    WeakRef<Gob> watched(rail);
    scene.reset();
    EXPECT_EQ(watched.Get(), nullptr);
    EXPECT_EQ(Part::s_nLiveMeshParts, 0);
}

// Room meshes are filed into the texture bucket of their material's base texture; a mesh without a material
// shares bucket 0.
TEST_F(RoomModelTest, RoomMeshesAreBucketedByTheirBaseTexture)
{
    materials.facts.m_nBaseTextureHandle = 7;
    MdlNode stone = QuadNode("stone");
    stone.mesh.materialId = 3;
    Add(SimpleModel("vault", {stone, QuadNode("plain")}));
    SceneRoom* room = scene->AddRoom("vault", Vector{}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);
    ASSERT_EQ(room->content.meshes.count, 2);
    EXPECT_EQ(room->content.meshes[0]->GetTextureIndex(), 7);
    EXPECT_EQ(room->content.meshes[1]->GetTextureIndex(), 0);

    // Seen from above with room culling off, each lands in its bucket.
    scene->DisableRoomCulling();
    std::unique_ptr<Camera> camera(CreateCamera("eye"));
    camera->SetViewport(0, 0, 64, 64);
    camera->SetPosition({0.5f, 0.5f, 5.0f});
    Quaternion look;
    camera->SetOrientation(
        ComputeLookAtOrientation(look, Vector{0.0f, 0.0f, -1.0f}, Vector{0.0f, 1.0f, 0.0f}));
    camera->SetScene(scene.get(), 3);
    SetRenderListDirty();
    scene->Update(0.1f, 1);
    scene->CullAndCollect(0);
    EXPECT_EQ(g_aTextureBuckets[7].Find(room->content.meshes[0]), 0);
    EXPECT_EQ(g_aTextureBuckets[0].Find(room->content.meshes[1]), 0);
}

// Textures a room's model asks for while the room loads are made at once, not a frame later; each room
// mesh then makes its material's waiting textures and its light map; afterwards new textures wait again.
// A room whose model is missing leaves the default as it was.
TEST_F(RoomModelTest, ARoomLoadMakesItsTexturesAtOnce)
{
    MdlNode stone = QuadNode("stone");
    stone.mesh.materialId = 3;
    stone.mesh.texture1 = "lm_vault";
    Add(SimpleModel("vault", {stone, QuadNode("plain")}));
    SceneRoom* room = scene->AddRoom("vault", Vector{}, Quaternion::Identity);
    ASSERT_EQ(scene->LoadRoom(room), room);
    ASSERT_EQ(materials.textureRequests, std::vector<std::string>{"lm_vault"});
    EXPECT_EQ(materials.deferredAtRequest, std::vector<bool>{false});
    EXPECT_TRUE(GetDeferNewTextures());
    ASSERT_EQ(materials.deferredCreations.size(), 2u) << "one call per room mesh";
    EXPECT_EQ(materials.deferredCreations[0].first->id, 3);
    ASSERT_NE(materials.deferredCreations[0].second, nullptr);
    EXPECT_EQ(materials.deferredCreations[0].second->name, "lm_vault");
    EXPECT_EQ(materials.deferredCreations[1].second, nullptr);

    SceneRoom* lost = scene->AddRoom("nosuchroom", Vector{}, Quaternion::Identity);
    EXPECT_EQ(scene->LoadRoom(lost), nullptr);
    EXPECT_TRUE(GetDeferNewTextures());
    SetDeferNewTextures(false);
    EXPECT_EQ(scene->LoadRoom(lost), nullptr);
    EXPECT_FALSE(GetDeferNewTextures()) << "the caller's setting is put back";
    SetDeferNewTextures(true);
}

// A gob in a scene is the scene's gob: its lights are listed by the render list, and once it is destroyed
// nothing of the scene reads it or its lights any more.
TEST_F(RoomModelTest, ADestroyedGobAndItsLightsLeaveEveryListOfTheScene)
{
    Add(SimpleModel("lantern", {QuadNode("glass"), LightNode("flame", {0.0f, 0.0f, 1.0f}, 5.0f)}));
    Gob* lantern = CreateModelGob("lantern", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(lantern, nullptr);
    lantern->SetPosition(3.0f, 0.0f, 0.0f);
    ASSERT_EQ(SetSceneEx(lantern, scene.get(), 1, 3), 1);
    EXPECT_EQ(scene->FindGob("lantern"), lantern);
    EngineArray<SceneLight*> lights;
    scene->GetRenderList().CollectLights(lights);
    ASSERT_EQ(lights.count, 1);
    EXPECT_EQ(lights[0]->position, (Vector{3.0f, 0.0f, 1.0f})) << "the light's world position";

    scene->Update(0.1f, 1);
    scene->CullAndCollect(0);
    scene->CullAndCollect(1);
    EXPECT_GE(g_aRenderBuckets[2].Find(lantern), 0);
    EXPECT_EQ(g_aVisibleLights.count, 1);
    GobLightSet* set = lantern->GetLightSet();
    WeakRef<SceneLight> kept(lights[0]);
    WeakRef<ISceneGob> target(lantern);

    delete lantern;
    EXPECT_EQ(target.Get(), nullptr);
    EXPECT_EQ(kept.Get(), nullptr);
    EXPECT_EQ(scene->GetGobCount(), 1) << "only the scene's focus gob";
    ASSERT_EQ(g_aRenderBuckets[2].count, 1);
    EXPECT_EQ(g_aRenderBuckets[2][0], scene->GetFocusGob()) << "only the scene's focus gob stays";
    EXPECT_EQ(g_aVisibleLights.count, 0);
    scene->GetRenderList().CollectLights(lights);
    EXPECT_EQ(lights.count, 0);
    EXPECT_EQ(scene->GetLightManager().GetFrameLights().count, 0);
    (void)set;
}

// The sample marsh's room models (as the data builder wrote them), drawn from inside the shore.
class SampleRoomsTest : public RoomModelTest
{
protected:
    void SetUp() override
    {
        RoomModelTest::SetUp();
        ReadSampleRoomModels(vesktest::GameDataDir(), files);
        m_savedMask =
            SetUpFixedFunctionPrograms(m_dir, {"FFDiffuseTex1VP", "FFTex1VP", "FFLitVP", "VertexColorVP"});
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        // The sample rooms draw with their real material (the model fixture's stand-in is not a material).
        InstallRendererModelMaterials();
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    }
    void TearDown() override
    {
        camera.reset();
        scene.reset();
        // The lamp's lens flares keep their quad buffers pooled for the process; the fixture counts the
        // models' buffers only.
        DestroyAllModels();
        D3DRender::DestroyBufferPool();
        VertexProgramManager::Get().Release();
        D3DRender::SetVertexProgramPath(false);
        D3DRender::ReleaseMatrixStacks();
        D3DRender::ClearVertexProgramTable();
        SetModuleFileNameOverride("");
        D3DRender::g_State.capsMask = m_savedMask;
        ResetDeviceCapsCache();
        RoomModelTest::TearDown();
        GetMaterialManager().Clear();
    }

    // The three rooms with the sample ".vis" lists, seen from the shore.
    void LayOutTheMarsh() { camera.reset(LayOutSampleMarsh(*scene, 640, 480)); }

    size_t DrawFrame()
    {
        m_recording->ClearRecords();
        scene->Update(0.1f, 1);
        camera->Render();
        return m_recording->draws.size();
    }

    // The first value written to a vertex register this frame (the room lights are uploaded first).
    float FirstWriteOf(UINT reg) const
    {
        for (const ConstantWrite& write : m_recording->constantWrites)
            if (!write.pixelShader && write.startRegister == reg)
                return write.values[0];
        return -1.0f;
    }

    std::unique_ptr<Camera> camera;
    uint32_t m_savedMask = 0;
};

TEST_F(SampleRoomsTest, FromTheShoreThePoolIsNeitherLoadedNorDrawnAndTheShoreIsLitByItsLamp)
{
    ASSERT_FALSE(files["dm_shore.mdl"].empty()) << "the install folder has no sample room models";
    LayOutTheMarsh();
    // Each room is a ground mesh of the room and one section gob (a post).
    const size_t draws = DrawFrame();
    EXPECT_EQ(scene->FindRoom("dm_shore")->state, kRoomLoaded);
    EXPECT_EQ(scene->FindRoom("dm_reeds")->state, kRoomLoaded);
    EXPECT_EQ(scene->FindRoom("dm_pool")->state, kRoomNotLoaded);
    EXPECT_EQ(draws, 7u) << "the shore's and the reeds' ground and post, and the shore lamp's three flares";
    EXPECT_EQ(scene->FindGob("dm_poola"), nullptr);
    EXPECT_TRUE(AllDrawsValid(*m_recording));

    // The lights of the shown rooms (each room's lamp and its dusk ambient) are the frame's lights; the
    // nearest, the shore's lamp, is uploaded first (register 87 holds the first light's position).
    EXPECT_EQ(g_aVisibleLights.count, 4);
    bool shoreLampUploaded = false;
    for (const ConstantWrite& write : m_recording->constantWrites)
    {
        if (write.pixelShader || write.startRegister != 87)
            continue;
        EXPECT_NE(write.values[0], 26.0f) << "the pool's lamp lights nothing from the shore";
        shoreLampUploaded = shoreLampUploaded || (write.values[0] == -2.0f && write.values[1] == 4.0f);
    }
    EXPECT_TRUE(shoreLampUploaded);
    // The lamps fade in (3 per second): the room lights' choice is kept from frame to frame, so the second
    // frame's lamp is twice as bright as the first's.
    const float firstFrame = FirstWriteOf(85);
    DrawFrame();
    EXPECT_NEAR(firstFrame, 0.3f, 1e-4f) << "the shore lamp's red 1.0 at weight 3 x 0.1 s";
    EXPECT_NEAR(FirstWriteOf(85), 0.6f, 1e-4f);

    // The rooms' walk meshes give them their bounds: a gob standing in the reeds is drawn from the shore, one
    // standing in the pool is not.
    const SceneRoom* shore = scene->FindRoom("dm_shore");
    EXPECT_EQ(shore->boundsMin, (Vector{-12.0f, -8.0f, 1.3f}));
    EXPECT_EQ(shore->boundsMax, (Vector{8.0f, 16.0f, 1.5f}));
    EXPECT_EQ(shore->content.meshes.count, 1) << "the walk mesh is not drawn";
    Add(SimpleModel("marker", {QuadNode("flag")}));
    std::unique_ptr<Gob> inReeds(CreateModelGob("marker", nullptr, nullptr, nullptr, nullptr));
    std::unique_ptr<Gob> inPool(CreateModelGob("marker", nullptr, nullptr, nullptr, nullptr));
    inReeds->SetPosition(14.0f, 0.0f, 1.25f);
    inPool->SetPosition(28.0f, 0.0f, 1.0f);
    SetSceneEx(inReeds.get(), scene.get(), 1, 3);
    SetSceneEx(inPool.get(), scene.get(), 1, 3);
    DrawFrame();
    EXPECT_GE(g_aRenderBuckets[2].Find(inReeds.get()), 0);
    EXPECT_LT(g_aRenderBuckets[2].Find(inPool.get()), 0);
    inReeds.reset();
    inPool.reset();

    // With room culling off every room is shown: the pool's ground and post are drawn too (with the flares).
    scene->DisableRoomCulling();
    SetRenderListDirty();
    EXPECT_EQ(DrawFrame(), 9u);
    EXPECT_EQ(scene->FindRoom("dm_pool")->state, kRoomLoaded);
    EXPECT_NE(scene->FindGob("dm_poola"), nullptr);
}

// The pool's post is marked to scroll its texture coordinates: each scene update moves them by its step.
TEST_F(SampleRoomsTest, ThePoolsPostScrollsItsTextureCoordinatesAtEachUpdate)
{
    ASSERT_FALSE(files["dm_pool.mdl"].empty()) << "the install folder has no sample room models";
    LayOutTheMarsh();
    scene->DisableRoomCulling();
    SetRenderListDirty();
    // Near enough for the post to animate (from the shore it is too far away).
    camera->SetPosition({18.0f, 4.0f, 4.0f});
    DrawFrame();
    DrawFrame();
    auto* post = static_cast<Gob*>(scene->FindGob("dm_poola"));
    ASSERT_NE(post, nullptr);
    Part* part = post->FindPart("dm_poola");
    ASSERT_NE(part, nullptr);
    MeshNode* mesh = AsMesh(part->m_pNode);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->m_nRenderFlags & kMeshAnimateUV);
    const std::vector<float> before = mesh->m_afScrolledUV;
    ASSERT_EQ(before.size(), size_t(mesh->m_nVertexCount) * 2);
    DrawFrame();
    ASSERT_EQ(mesh->m_afScrolledUV.size(), before.size());
    EXPECT_NEAR(mesh->m_afScrolledUV[0] - before[0], 0.01f, 1e-6f);
    EXPECT_NEAR(mesh->m_afScrolledUV[1] - before[1], 0.005f, 1e-6f);
}

} // namespace
