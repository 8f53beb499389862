// The scene and camera: the process-wide scene list and the world scene pointer, the layer mask, and the
// camera's three-stage sequence around its scene.
#include "base/settingsserializer.h"
#include "platform/win32/files.h"
#include "render/itexture.h"
#include "render/material.h"
#include "render/textureregistry.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "models/gob.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "scenefakes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A scene that records the stage calls it receives.
class RecordingScene : public Scene
{
public:
    RecordingScene() : Scene("recording") {}
    void RenderStage(int stage) override
    {
        calls.push_back(stage);
        Scene::RenderStage(stage);
    }
    void FinishStage(int stage) override { calls.push_back(10 + stage); }
    std::vector<int> calls;
};

TEST(SceneTest, ListFindsByNameWithoutCaseAndForgetsDestroyedScenes)
{
    const int before = GetSceneCount();
    std::unique_ptr<Scene> scene(CreateScene("WorldView"));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(GetSceneCount(), before + 1);
    EXPECT_EQ(FindSceneByName("worldview"), scene.get());
    EXPECT_EQ(FindSceneByName("other"), nullptr);

    g_pScene = scene.get();
    scene.reset();
    EXPECT_EQ(GetSceneCount(), before);
    EXPECT_EQ(FindSceneByName("worldview"), nullptr);
    // The world scene pointer never dangles.
    EXPECT_EQ(g_pScene, nullptr);
}

TEST(SceneTest, DefaultsAndSwitches)
{
    std::unique_ptr<Scene> scene(CreateScene("scene"));
    EXPECT_TRUE(scene->IsEnabled());
    EXPECT_FLOAT_EQ(scene->GetTimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(scene->GetSecondaryTimeScale(), 1.0f);
    // Layers 0 to 3 are on at the start; bit numbers wrap at 32.
    for (int bit = 0; bit < 4; ++bit)
        EXPECT_TRUE(scene->TestLayerBit(bit));
    EXPECT_FALSE(scene->TestLayerBit(4));
    scene->SetLayerBit(33, false);
    EXPECT_FALSE(scene->TestLayerBit(1));

    scene->Disable();
    scene->SetSecondaryTimeScale(0.0f);
    scene->SetTimeScale(0.25f, 1, 1);
    EXPECT_FALSE(scene->IsEnabled());
    EXPECT_FLOAT_EQ(scene->GetSecondaryTimeScale(), 0.0f);
    EXPECT_FLOAT_EQ(scene->GetTimeScale(), 0.25f);
    // Flags bit 1 sets the environment clocks' scale as well.
    scene->SetTimeScale(0.5f, 3, 1);
    EXPECT_FLOAT_EQ(scene->GetSecondaryTimeScale(), 0.5f);

    // Without rooms any index leaves no current room.
    scene->SetCurrentRoomByIndex(0);
    EXPECT_EQ(scene->GetCurrentRoom(), nullptr);
}

// The ocean's rows and values read back as set, starting from their defaults; the screen noise starts off
// and swaps its texture; the effect textures are held for the scene's life.
TEST(SceneTest, OceanScreenNoiseAndEffectTextures)
{
    std::unique_ptr<Scene> scene(CreateScene("scene"));
    IScene& view = *scene;
    float a = 0, b = 0, c = 0, d = 0;
    view.GetOceanWaveOffset(&a, &b, &c, &d);
    EXPECT_EQ((std::vector<float>{a, b, c, d}), (std::vector<float>{0.0f, 0.2f, 0.0f, 0.0f}));
    view.GetOceanWaveDirX(&a, &b, &c, &d);
    EXPECT_EQ((std::vector<float>{a, b, c, d}), (std::vector<float>{0.25f, 0.4f, -0.7f, -0.8f}));
    view.GetOceanWaveDirY(&a, nullptr, nullptr, &d);
    EXPECT_FLOAT_EQ(a, 0.1f);
    EXPECT_FLOAT_EQ(d, 0.1f);
    float nearDistance = 0, farDistance = 0;
    view.GetOceanClip(&nearDistance, &farDistance);
    EXPECT_FLOAT_EQ(nearDistance, 20.0f);
    EXPECT_FLOAT_EQ(farDistance, 40.0f);
    EXPECT_FLOAT_EQ(view.GetOceanFresnel(), 1.0f);
    EXPECT_FLOAT_EQ(view.GetOceanTiling(), 0.25f);
    Vector lo, hi;
    view.GetOceanBounds(&lo, nullptr);
    EXPECT_FLOAT_EQ(lo.x, -1000000.0f);
    EXPECT_FALSE(scene->GetOceanState().enabled);
    EXPECT_EQ(scene->GetOceanState().gridSegments, 130);

    view.SetOceanWaveHeight(1, 2, 3, 4);
    view.SetOceanWaveFreq(5, 6, 7, 8);
    view.SetOceanClip(10, 30);
    view.SetOceanHeight(-2.5f);
    view.SetOceanBounds({-5, -6, -7}, {5, 6, 7});
    view.GetOceanWaveHeight(&a, &b, &c, &d);
    EXPECT_EQ((std::vector<float>{a, b, c, d}), (std::vector<float>{1, 2, 3, 4}));
    view.GetOceanWaveFreq(nullptr, nullptr, &c, nullptr);
    EXPECT_FLOAT_EQ(c, 7.0f);
    view.GetOceanClip(nullptr, &farDistance);
    EXPECT_FLOAT_EQ(farDistance, 30.0f);
    EXPECT_FLOAT_EQ(view.GetOceanHeight(), -2.5f);
    view.GetOceanBounds(&lo, &hi);
    EXPECT_EQ(hi, (Vector{5, 6, 7}));
    view.SetOceanMaterial(new Material);
    view.SetOceanMaterial(new Material); // the first is deleted (the sanitizer would see a leak)

    SceneScreenNoise* noise = view.GetScreenNoise();
    EXPECT_EQ(noise->GetOwner(), scene.get());
    EXPECT_FALSE(noise->IsScreenNoise());
    noise->SetScreenNoise(true);
    EXPECT_TRUE(noise->IsScreenNoise());
    ASSERT_NE(scene->GetFilmNoiseTexture(), nullptr);
    EXPECT_STREQ(noise->GetNoiseTextureInfo()->GetName(), "GG_FilmNoiseTex");
    ITexture* grain = noise->SetNoiseTexture("grain01");
    EXPECT_EQ(grain, scene->GetFilmNoiseTexture());
    EXPECT_STREQ(grain->GetName(), "grain01");
    EXPECT_STREQ(scene->GetDistortionTexture()->GetName(), "GG_DistortionTex");
    EXPECT_STREQ(scene->GetAccumMaskTexture()->GetName(), "GG_AccumMask");
    EXPECT_STREQ(scene->GetRimLightTexture()->GetName(), "GG_RimLightMap");
    EXPECT_NE(FindTexture("grain01"), nullptr);
    scene.reset();
    EXPECT_EQ(FindTexture("grain01"), nullptr) << "the scene gave its textures back";
    EXPECT_EQ(FindTexture("GG_AccumMask"), nullptr);
}

// The "Debug" switches are read by each scene's construction; the last one wins.
TEST(SceneTest, DebugSwitchesAreReadByEachConstruction)
{
    vesktest::ScopedTempDir dir;
    SetModuleFileNameOverride(dir.Join("veskrealm").c_str());
    SettingsSerializer::Init("VeskRealm");
    vesktest::WriteFile(dir.Join("VeskRealm.ini"), std::string("[Debug]\nEnableShadows=0\nEnableEmitters=2\n"));
    std::unique_ptr<Scene> first(CreateScene("scene"));
    EXPECT_EQ(g_bEnableShadows, 0);
    EXPECT_EQ(g_bEnableEmitters, 1) << "any value but 0 is on";
    EXPECT_EQ(g_bEnableCrustEffects, 1);
    vesktest::WriteFile(dir.Join("VeskRealm.ini"), std::string("[Debug]\nEnableCrustEffects=0\n"));
    std::unique_ptr<Scene> second(CreateScene("scene"));
    EXPECT_EQ(g_bEnableShadows, 1);
    EXPECT_EQ(g_bEnableCrustEffects, 0);
    second.reset();
    first.reset();
    SetModuleFileNameOverride("");
    g_bEnableCrustEffects = 1;
}

TEST(SceneTest, NamesAreMadeUniqueAndWeakReferencesForgetADeadScene)
{
    ASSERT_EQ(GetSceneCount(), 0);
    std::unique_ptr<Scene> first(CreateScene("scene"));
    std::unique_ptr<Scene> second(CreateScene("scene"));
    std::unique_ptr<Scene> third(CreateScene("SCENE"));
    EXPECT_STREQ(first->GetName(), "scene");
    EXPECT_STREQ(second->GetName(), "scene1");
    EXPECT_STREQ(third->GetName(), "SCENE2");
    EXPECT_EQ(FindSceneByName("Scene1"), second.get());

    // A candidate a gob already holds is passed over as well, whatever its case.
    Gob arena("arena");
    Gob arena1("ARENA1");
    std::unique_ptr<Scene> beside(CreateScene("Arena"));
    EXPECT_STREQ(beside->GetName(), "Arena2");
    beside.reset();

    // A name at the length limit keeps its suffix (the stem is cut instead), so it stays unique.
    const std::string longName(70, 'x');
    std::unique_ptr<Scene> longA(CreateScene(longName.c_str()));
    std::unique_ptr<Scene> longB(CreateScene(longName.c_str()));
    EXPECT_EQ(std::strlen(longB->GetName()), 63u);
    EXPECT_STRNE(longA->GetName(), longB->GetName());

    WeakRef<IScene> ref(second.get());
    second.reset();
    EXPECT_EQ(ref.Get(), nullptr);

    first.reset();
    third.reset();
    longA.reset();
    longB.reset();
    // The last scene gone frees the list; a new scene starts a fresh one.
    EXPECT_EQ(GetSceneListCapacity(), 0);
    std::unique_ptr<Scene> fresh(CreateScene("scene"));
    EXPECT_STREQ(fresh->GetName(), "scene");
    EXPECT_EQ(GetSceneListCapacity(), 8);
}

TEST(SceneTest, ATimeScaleForAllGobsReachesLooseGobsButNotAnotherScenes)
{
    std::unique_ptr<Scene> world(CreateScene("world"));
    std::unique_ptr<Scene> other(CreateScene("other"));
    Gob inWorld("inworld"), inOther("inother"), loose("loose");
    inWorld.SetScene(world.get(), 0);
    inOther.SetScene(other.get(), 0);
    world->SetTimeScale(0.5f, 1, 1);
    world->MultiplyTimeScale(0.5f, 1, 1);
    EXPECT_FLOAT_EQ(inWorld.GetTimeScale(), 0.25f);
    EXPECT_FLOAT_EQ(loose.GetTimeScale(), 0.25f);
    EXPECT_FLOAT_EQ(inOther.GetTimeScale(), 1.0f);
    // Without it only the scene's own gobs change.
    world->SetTimeScale(2.0f, 1, 0);
    EXPECT_FLOAT_EQ(inWorld.GetTimeScale(), 2.0f);
    EXPECT_FLOAT_EQ(loose.GetTimeScale(), 0.25f);
}

TEST(SceneTest, GobListsTimeScalesAndNearestGob)
{
    std::unique_ptr<Scene> scene(CreateScene("gobs"));
    vesktest::FakeGob a("a"), b("b"), hidden("hidden"), noModel("nomodel", false);
    a.position = {5, 0, 0};
    b.position = {1, 0, 0};
    hidden.position = {0, 0, 0};
    hidden.modelFlags = kModelFlagRoomModel;
    scene->SetTimeScale(0.5f, 1, 0);
    scene->AddGob(&a);
    scene->AddGobToList(&b, 0, 0);
    scene->AddGob(&hidden);
    scene->AddGob(&noModel);
    EXPECT_FLOAT_EQ(a.timeScale, 0.5f); // flags bit 0 hands over the scene's scale
    EXPECT_FLOAT_EQ(b.timeScale, 1.0f);
    EXPECT_EQ(scene->GetGobCount(), 5) << "the four and the scene's focus gob";
    EXPECT_EQ(scene->FindGob("B"), &b);

    // Room models and gobs without a model are skipped; the gob asked about is not.
    EXPECT_EQ(scene->FindNearestGob(&hidden), &b);
    EXPECT_EQ(scene->FindNearestGob(&a), &a);

    scene->MultiplyTimeScale(0.5f, 1, 0);
    EXPECT_FLOAT_EQ(scene->GetTimeScale(), 0.25f);
    EXPECT_FLOAT_EQ(b.timeScale, 0.5f);

    scene->Update(0.1f, 1);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 1);

    EXPECT_FALSE(scene->SetGlobalRenderMode(3));
    EXPECT_TRUE(scene->SetGlobalRenderMode(2));
    EXPECT_FALSE(scene->IsGlobalRenderMode());
    EXPECT_TRUE(scene->SetGlobalRenderMode(1));

    scene->RemoveGob(&b);
    EXPECT_EQ(scene->GetGobListCount(0), 0);
    EXPECT_EQ(scene->GetGobListCount(1), 4);
}

TEST(SceneTest, EachSceneKeepsAFocusGobWithItsOwnDummyModelForItsLife)
{
    std::unique_ptr<Scene> first(CreateScene("focus"));
    std::unique_ptr<Scene> second(CreateScene("focus"));
    Gob* focus = first->GetFocusGob();
    ASSERT_NE(focus, nullptr);
    EXPECT_STREQ(focus->GetName(), "c_FocusGob");
    ASSERT_EQ(first->GetGobListCount(1), 1);
    EXPECT_EQ(first->GetGobInList(1, 0), focus);
    EXPECT_EQ(first->GetGobListCount(0), 0);

    // Every scene numbers its own dummy model, which the focus gob alone holds (and frees).
    int firstNumber = -1;
    int secondNumber = -1;
    ASSERT_NE(focus->m_pModel, nullptr);
    ASSERT_NE(second->GetFocusGob()->m_pModel, nullptr);
    EXPECT_EQ(std::sscanf(focus->m_pModel->m_szName, "c_FocusGobDummyModel%d", &firstNumber), 1);
    EXPECT_EQ(std::sscanf(second->GetFocusGob()->m_pModel->m_szName, "c_FocusGobDummyModel%d", &secondNumber), 1);
    EXPECT_EQ(secondNumber, firstNumber + 1);
    EXPECT_EQ(focus->m_pModel->m_nRefCount, 1);

    // It is never the nearest gob, even standing on the spot asked about.
    vesktest::FakeGob far("far");
    far.position = {50.0f, 0.0f, 0.0f};
    first->AddGob(&far);
    EXPECT_EQ(first->FindNearestGob(focus), &far);
    first->RemoveGob(&far);

    // Nothing finds its model by name; it goes with its scene.
    EXPECT_EQ(FindModel(focus->m_pModel->m_szName), nullptr);
    WeakRef<ISceneGob> watched(focus);
    first.reset();
    EXPECT_EQ(watched.Get(), nullptr);
}

TEST(CameraTest, StagesDriveTheSceneAndFinishClosesAnOpenStage)
{
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    // Without a scene the stages do nothing and record nothing.
    camera->RenderStage(0);
    camera->RenderStage(1);
    EXPECT_FALSE(camera->IsStageOpen());
    EXPECT_EQ(GetStagedCamera(), nullptr);

    RecordingScene scene;
    camera->SetScene(&scene, 3);
    camera->RenderStage(0);
    EXPECT_EQ(GetStagedCamera(), camera.get());
    camera->RenderStage(1);
    EXPECT_TRUE(camera->IsStageOpen());
    // A frame cut short mid-way (a menu taking the screen) closes the open stage once.
    camera->FinishStage();
    camera->FinishStage();
    EXPECT_FALSE(camera->IsStageOpen());
    // Stage 2 after the finish no longer reaches the scene.
    camera->RenderStage(2);
    EXPECT_EQ(scene.calls, (std::vector<int>{0, 1, 12}));

    camera.reset();
    EXPECT_EQ(GetStagedCamera(), nullptr);
}

} // namespace
