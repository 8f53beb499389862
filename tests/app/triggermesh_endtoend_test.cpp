// The sample marsh's south post trigger in the running game: its outline lies on the marsh ground as the
// scene's trigger mesh, filed into the room under it, and a ray that looks for triggers only picks it.
#include "app/appbase.h"
#include "app/campaign.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "scene/sceneroom.h"
#include "scene/triggermesh.h"
#include "scene/verdaninterface.h"
#include "world/area.h"
#include "world/trigger.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

namespace
{

using TriggerMeshEndToEnd = vesktest::NewGameEndToEndTest;

TEST_F(TriggerMeshEndToEnd, TheSouthPostsOutlineLiesOnTheGroundInItsRoomAndATriggerRayPicksIt)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    CGameObject* object = ObjectByTag("tr_q_south");
    ASSERT_NE(object, nullptr);
    CTrigger* trigger = object->AsTrigger();
    ASSERT_NE(trigger, nullptr);
    TriggerMesh* mesh = trigger->GetGeometry().GetVolume();
    ASSERT_NE(mesh, nullptr) << "the trigger shows in the scene";
    ASSERT_EQ(mesh->m_aPoints.count, 4);
    EXPECT_EQ(mesh->m_aTriangles.count, 6) << "the post's square in two triangles";

    // Each corner sits a hair above the ground the scene finds under it.
    IScene* scene = g_pAppBase->m_pCampaign->GetActiveArea()->GetProviderScene();
    ASSERT_NE(scene, nullptr);
    for (const Vector& point : mesh->m_aPoints)
    {
        SceneQuery ground(1, 0);
        ground.AddMaterialFilter(2, false);
        Vector hit;
        ASSERT_EQ(scene->RayQuery({point.x, point.y, 1000.0f}, {point.x, point.y, -11.0f}, &hit, &ground),
                  kSceneHitStatic);
        EXPECT_NEAR(point.z, hit.z + 0.01f, 1e-4f);
    }
    auto* engineScene = dynamic_cast<Scene*>(scene);
    ASSERT_NE(engineScene, nullptr);
    int rooms = 0;
    for (int i = 0; i < engineScene->GetRoomCount(); ++i)
        rooms += engineScene->GetRoom(i)->content.triggerMeshes.Find(mesh) >= 0 ? 1 : 0;
    EXPECT_GE(rooms, 1) << "filed into the room under its centre";

    // Looking for triggers only (the trigger column), a ray down through the post's middle finds it.
    SceneQuery picking(1, 0);
    picking.AddMaterialFilter(2, true);
    Vector hit;
    ASSERT_EQ(scene->RayQuery({-3.0f, -3.7f, 50.0f}, {-3.0f, -3.7f, -50.0f}, &hit, &picking), kSceneHitStatic);
    EXPECT_EQ(picking.hitTrigger, &trigger->GetGeometry());
    EXPECT_EQ(picking.hitMaterial, GetTriggerSurfaceMaterial());
    EXPECT_NEAR(hit.z, mesh->m_aPoints[0].z, 0.5f);
    // Beside the post the same ray finds nothing.
    picking.Reset();
    EXPECT_EQ(scene->RayQuery({3.0f, -3.7f, 50.0f}, {3.0f, -3.7f, -50.0f}, &hit, &picking), kSceneHitNone);
}

} // namespace
