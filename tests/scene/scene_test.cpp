// The scene and camera: the process-wide scene list and the world scene pointer, the layer mask, and the
// camera's three-stage sequence around its scene.
#include "scene/camera.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>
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
    scene->SetTimeScale(0.25f, 3, 1);
    EXPECT_FALSE(scene->IsEnabled());
    EXPECT_FLOAT_EQ(scene->GetSecondaryTimeScale(), 0.0f);
    EXPECT_FLOAT_EQ(scene->GetTimeScale(), 0.25f);

    // Without rooms any index leaves no current room.
    scene->SetCurrentRoomByIndex(0);
    EXPECT_EQ(scene->GetCurrentRoom(), nullptr);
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
