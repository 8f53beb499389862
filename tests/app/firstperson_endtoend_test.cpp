// The first-person view in the running program on the sample data: asked for as the look control asks (the
// player's first-person request), it blends in to the player's eyes and takes the player's model out of the
// world while it runs; asked again, it gives the model back and the player camera takes over.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/camera.h"
#include "story/camerabehaviormanager.h"
#include "support/newgamefixture.h"

#include <gtest/gtest.h>

namespace
{

class FirstPersonEndToEnd : public vesktest::NewGameEndToEndTest
{
};

TEST_F(FirstPersonEndToEnd, TheViewSeesFromThePlayersEyesWithoutItsModelAndGivesTheModelBack)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(player->m_pCameraManager, nullptr);
    const CCameraBehaviorManager& holder = *player->m_pCameraManager;
    Gob* body = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    IScene* world = body->GetScene();
    ASSERT_NE(world, nullptr);
    Frames(*m_loop, 5);
    ASSERT_EQ(holder.GetRunningType(), kCameraBehaviorPlayer);

    player->m_bRoomCameraRequest = 1;
    player->m_bRoomCameraToggle = 1;
    Frames(*m_loop, 40);
    ASSERT_EQ(holder.GetRunningType(), kCameraBehaviorFirstPerson);
    EXPECT_EQ(body->GetScene(), nullptr) << "the player's own model is out of the view";
    Vector eye;
    if (!body->GetPartWorldTransform("camerahook", &eye, nullptr))
        eye = body->GetPosition() + Vector{0.0f, 0.0f, CBehaviorCamera::kAimHeight};
    Vector ahead;
    Quaternion::GetYAxis(body->GetOrientation(), ahead);
    Vector::Normalize(ahead);
    EXPECT_LT(Vector::Length(camera->GetPosition() - (eye + ahead * 0.25f)), 0.01f);
    const float pitch = holder.GetRoomCamera()->GetPitch();
    EXPECT_GE(pitch, 60.0f);
    EXPECT_LE(pitch, 120.0f);

    player->m_bRoomCameraRequest = 1;
    Frames(*m_loop, 40);
    EXPECT_EQ(holder.GetRunningType(), kCameraBehaviorPlayer);
    EXPECT_EQ(body->GetScene(), world) << "back in the world";
}

} // namespace
