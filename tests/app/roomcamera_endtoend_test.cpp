// The camera in the running program on the sample data: on the shore the player camera follows behind the
// player at the distance and height the area's ".art" file gives the shore; in the reeds the room's track
// camera takes over as the player walks in with the movement keys, blending onto the track south of the
// reeds and watching the player from there; walking back onto the shore the player camera blends back.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/objectid.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "render/enginewindow.h"
#include "scene/camera.h"
#include "sound/qorsound.h"
#include "story/camerabehaviormanager.h"
#include "story/playercamera.h"
#include "support/newgamefixture.h"
#include "support/windowevents.h"
#include "world/area.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{

using vesktest::PushWindowEvent;

class RoomCameraEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void StartNewGame()
    {
        BeginNewGame();
        PlayUntilControlled();
    }

    // Where the player camera stands for the player at `distance` behind and `height` above its feet.
    Vector Behind(float distance, float height)
    {
        Vector back = Player()->GetOrientation();
        back.z = 0.0f;
        Vector::Normalize(back);
        return Player()->GetPosition() - back * distance + Vector{0.0f, 0.0f, height};
    }

    static ::testing::AssertionResult LooksAt(const ICamera& camera, const Vector& point)
    {
        Vector toPoint = point - camera.GetPosition();
        Vector::Normalize(toPoint);
        const float dot = Vector::Dot(camera.GetForward(), toPoint);
        if (dot > 0.999f)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "forward . direction = " << dot;
    }
};

TEST_F(RoomCameraEndToEnd, TheShoreFollowsThePlayerAndTheReedsWatchFromTheirTrack)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(player->m_pCameraManager, nullptr) << "the camera following the player made its holder";
    const CCameraBehaviorManager& holder = *player->m_pCameraManager;
    const Vector chest{0.0f, 0.0f, 1.1f};

    // The shore: "CamDistance=5", "CamHeight=2.5", "CamFOV=70": 5 behind the player, two above the ground
    // (the room's height only caps that).
    Frames(*m_loop, 20);
    EXPECT_EQ(holder.GetRunningType(), kCameraBehaviorPlayer);
    EXPECT_EQ(g_pAppBase->m_pCampaign->GetCameraBehaviorType(), kCameraBehaviorPlayer);
    EXPECT_LT(Vector::Length(camera->GetPosition() - Behind(5.0f, 2.0f)), 0.01f);
    EXPECT_TRUE(LooksAt(*camera, player->GetPosition() + chest));
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 70.0f);

    // A player whose personal radius reaches to 0.3 short of the camera fades out by 0.05 a frame down to 0.4
    // (body and head); with its radius back it fades in again to full opacity.
    Gob* body = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->GetModAlpha(), 1.0f);
    const float radius = player->m_fPersonalRadius;
    player->m_fPersonalRadius = 5.0f - 0.3f;
    Frames(*m_loop, 1);
    EXPECT_NEAR(body->GetModAlpha(), 0.95f, 1e-4f);
    Frames(*m_loop, 3);
    EXPECT_NEAR(body->GetModAlpha(), 0.8f, 1e-4f);
    Frames(*m_loop, 12);
    EXPECT_NEAR(body->GetModAlpha(), 0.4f, 1e-4f) << "no further than 0.4";
    if (Gob* head = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_HEAD))
    {
        EXPECT_NEAR(head->GetModAlpha(), 0.4f, 1e-4f);
    }
    player->m_fPersonalRadius = radius;
    Frames(*m_loop, 2);
    EXPECT_NEAR(body->GetModAlpha(), 0.5f, 1e-4f);
    Frames(*m_loop, 12);
    EXPECT_FLOAT_EQ(body->GetModAlpha(), 1.0f);

    // Into the reeds, walking right with D across the join of the shore's walk mesh (x -12..8, z 1.5) and
    // the reeds' (x 8..20, z 1.25): the frame the player enters the reeds their track camera takes over,
    // blending over 0.8 s onto the track (y -6) beside the player. First back with S to y -3, out of the
    // way of the warden, who walks along y 2 to its post in the reeds.
    PushKey(SDL_SCANCODE_S, true);
    for (int i = 0; i < 40 && player->GetPosition().y > -3.0f; ++i)
        Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_S, false);
    Frames(*m_loop, 2);
    const Vector shore = player->GetPosition();
    ASSERT_LT(shore.x, 8.0f) << "the player starts on the shore";
    ASSERT_LE(shore.y, -3.0f);
    PushKey(SDL_SCANCODE_D, true);
    for (int i = 0; i < 40 && holder.GetCurrentType() != kCameraBehaviorTrack; ++i)
    {
        EXPECT_EQ(holder.GetCurrentType(), kCameraBehaviorPlayer) << "at x " << player->GetPosition().x;
        Frames(*m_loop, 1);
    }
    ASSERT_EQ(holder.GetCurrentType(), kCameraBehaviorTrack) << "stopped at x " << player->GetPosition().x;
    EXPECT_GT(player->GetPosition().x, 8.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 60.0f);
    EXPECT_TRUE(holder.IsTransitionRunning());
    EXPECT_GT(std::fabs(camera->GetPosition().y + 6.0f), 0.1f) << "not on the track yet";
    for (int i = 0; i < 40 && player->GetPosition().x < 15.0f; ++i)
        Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_D, false);
    Frames(*m_loop, 20);
    const Vector reeds = player->GetPosition();
    EXPECT_GE(reeds.x, 15.0f);
    EXPECT_FLOAT_EQ(reeds.z, 1.25f) << "on the reeds' walk mesh";
    EXPECT_EQ(holder.GetRunningType(), kCameraBehaviorTrack);
    EXPECT_NEAR(camera->GetPosition().y, -6.0f, 1e-3f);
    EXPECT_NEAR(camera->GetPosition().x, reeds.x - 4.0f, 0.2f)
        << "the track's target distance (4) short of the player";
    EXPECT_GT(camera->GetPosition().z, 4.0f);
    EXPECT_TRUE(LooksAt(*camera, reeds + chest));

    // Back on the shore with A: the player camera again from the frame the player leaves the reeds,
    // blended back behind the player.
    PushKey(SDL_SCANCODE_A, true);
    for (int i = 0; i < 40 && holder.GetCurrentType() != kCameraBehaviorPlayer; ++i)
        Frames(*m_loop, 1);
    ASSERT_EQ(holder.GetCurrentType(), kCameraBehaviorPlayer) << "stopped at x " << player->GetPosition().x;
    EXPECT_LT(player->GetPosition().x, 8.0f);
    for (int i = 0; i < 40 && player->GetPosition().x > shore.x; ++i)
        Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_A, false);
    EXPECT_LE(player->GetPosition().x, shore.x);
    EXPECT_FLOAT_EQ(player->GetPosition().z, 1.5f) << "on the shore's walk mesh";
    Frames(*m_loop, 25);
    EXPECT_EQ(holder.GetRunningType(), kCameraBehaviorPlayer);
    EXPECT_LT(Vector::Length(camera->GetPosition() - Behind(5.0f, 2.0f)), 0.01f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 70.0f);

    // A cutscene hands the camera to the cutscene camera, and the listener stands at the camera instead of
    // half way between the camera and the player; after it the player camera and the half-way listener
    // return.
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    campaign->StartCutscene(kInvalidObjectId, 0, 0, -1.0f, -1.0f, 0);
    camera->SetPosition(Vector{-5.0f, -5.0f, 8.0f});
    Frames(*m_loop, 1);
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorCutscene);
    EXPECT_EQ(camera->GetPosition(), Vector(-5.0f, -5.0f, 8.0f)) << "the cutscene places the camera";
    EXPECT_LT(Vector::Length(g_pSound->GetListenerPosition() - camera->GetPosition()), 0.01f);
    campaign->EndCutscene(0, 0, 0);
    Frames(*m_loop, 2);
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorPlayer);
    const Vector head = player->GetPosition() + Vector{0.0f, 0.0f, 3.6f};
    EXPECT_LT(
        Vector::Length(g_pSound->GetListenerPosition() - (head + (camera->GetPosition() - head) * 0.5f)),
        0.01f);
}

TEST_F(RoomCameraEndToEnd, ThePlayerCameraPutsTheMouseCursorBackInTheMiddleOfTheWindow)
{
    StartNewGame();
    Frames(*m_loop, 20);
    ASSERT_EQ(Player()->m_pCameraManager->GetRunningType(), kCameraBehaviorPlayer);
    RECT window;
    ASSERT_TRUE(GetWindowRect(g_EngineWindow.window, &window));

    // The mouse moves near the window's corner; the frame's camera input puts it back in the middle, so
    // that steering by the mouse never runs out of window.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 600;
    motion.motion.y = 450;
    motion.motion.xrel = 20;
    vesktest::PushWindowEvent(motion);
    Frames(*m_loop, 1);
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, window.left + (window.right - window.left) / 2);
    EXPECT_EQ(cursor.y, window.top + (window.bottom - window.top) / 2);
}

TEST_F(RoomCameraEndToEnd, AMouseMovementOrbitsThePlayerCameraRoundThePlayerAtItsDistance)
{
    StartNewGame();
    Frames(*m_loop, 20);
    CPlayerCreature* player = Player();
    ASSERT_EQ(player->m_pCameraManager->GetRunningType(), kCameraBehaviorPlayer);
    ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    RECT window;
    ASSERT_TRUE(GetWindowRect(g_EngineWindow.window, &window));
    // The camera's heading round the player and its flat distance from it.
    const auto around = [&]
    {
        Vector way = camera->GetPosition() - player->GetPosition();
        way.z = 0.0f;
        return std::pair{std::atan2(way.y, way.x) * 57.29578f, Vector::Length(way)};
    };
    const auto [heading, distance] = around();
    ASSERT_NEAR(distance, 5.0f, 0.01f) << "the shore's camera distance";
    const Vector feet = player->GetPosition();

    // The mouse pulled 30 to the right: in that frame the camera swings 30 degrees clockwise round the
    // player, which turns the view right, and stays at its distance; the cursor is back in the middle of the
    // window.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 600;
    motion.motion.y = 240;
    motion.motion.xrel = 30;
    PushWindowEvent(motion);
    Frames(*m_loop, 1);
    EXPECT_LT(Vector::Length(player->GetPosition() - feet), 1e-3f) << "the player stayed where it stood";
    EXPECT_TRUE(player->m_pCameraManager->GetPlayerCamera()->IsOrbiting());
    const auto [turned, kept] = around();
    float swing = turned - heading;
    swing += swing > 180.0f ? -360.0f : swing < -180.0f ? 360.0f : 0.0f;
    EXPECT_NEAR(swing, -30.0f, 0.5f) << "from " << heading << " to " << turned;
    EXPECT_NEAR(kept, distance, 0.01f);
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, window.left + (window.right - window.left) / 2);
    EXPECT_EQ(cursor.y, window.top + (window.bottom - window.top) / 2);
}

} // namespace
