#include "screens/panelstartscene.h"

#include "scene/camera.h"
#include "scene/scene.h"

namespace
{
// The pose of the camera when no model of the scene has a look-at node.
constexpr float kStartScenePosition[3] = {-10.607f, -16.225f, -16.301f};
constexpr float kStartSceneAngles[3] = {-28.169f, -29.261f, -15.276f};
} // namespace

CPanelStartScene::CPanelStartScene(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("startscene");
    LoadControl(&m_LabelScene, "LabelScene", true);
    EndLoadFromLayout();
    m_LabelScene.SetExtent({0, 0, 640, 480});
    CGuiScene* scene = m_LabelScene.GetScene();
    if (scene == nullptr || !scene->LoadLayout("aui1"))
        return;
    if (scene->StartFirstLookAtCamera() >= 0)
        return;
    // The same reading of a fixed pose as the main menu's room.
    scene->SetCameraPose(kStartScenePosition[0], kStartScenePosition[1], kStartScenePosition[2], 0.0f,
                         kStartSceneAngles);
    if (scene->GetCamera() != nullptr && scene->GetScene() != nullptr)
    {
        const Vector& at = scene->GetCamera()->GetPosition();
        scene->GetScene()->SetFocusPosition(at.x, at.y, at.z);
    }
}
