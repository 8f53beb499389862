// The scene and camera: the process-wide scene list and the world scene pointer, the layer mask, and the
// camera's three-stage sequence around its scene.
#include "scene/camera.h"
#include "scene/scene.h"
#include "scenefakes.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(scene->GetGobCount(), 4);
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
    EXPECT_EQ(scene->GetGobListCount(1), 3);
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
