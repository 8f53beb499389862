// The player in the running program on the sample data, driven by pushed SDL events: W walks the player
// forward over the walk mesh at its speed, the mouse turns it, and a save and a load bring back where it
// stood and the way it faced.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "creatures/movedata.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/scene.h"
#include "objects/gameobject_ai.h"
#include "objects/iapplication.h"
#include "support/newgamefixture.h"
#include "support/virtualpad.h"
#include "world/area.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{

class PlayerEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void TearDown() override
    {
        NewGameEndToEndTest::TearDown();
        m_pad.Unplug();
    }

    // A game pad plugged in, its triggers at rest. The offscreen window never holds SDL's input focus, and
    // without focus SDL drops joystick events unless background events are allowed.
    void PlugInPad()
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_TRUE(m_pad.Plug()) << SDL_GetError();
    }

    // The program started, the legal text clicked away and a new game that names no input port begun; the
    // keyboard and mouse (port 0) take it up, with no input notice.
    void StartNewGame()
    {
        BeginNewGame();
        PlayUntilControlled();
        EXPECT_EQ(g_pAppBase->m_pGuiManager->GetPanel(kPanelInputPanic), nullptr);
        EXPECT_EQ(g_pAppBase->m_Input.GetActivePort(), 0);
        Frames(*m_loop, 2);
    }

    // One second (20 frames) of `hold` went at the player's speed along the facing it had, onto the walk
    // mesh.
    template <typename Hold, typename Release> void ExpectWalksOneSecond(Hold&& hold, Release&& release)
    {
        CPlayerCreature* player = Player();
        CArea* area = g_pAppBase->m_pCampaign->GetActiveArea();
        const Vector start = player->GetPosition();
        const Vector facing = player->GetOrientation();
        const float speed = CMoveDataCreature(player).m_fMaxSpeed;
        hold();
        Frames(*m_loop, 1);
        EXPECT_GT(Vector::Length(player->GetPosition() - start), 0.0f)
            << "the frame that reads the input moves";
        Frames(*m_loop, 19);
        release();
        Frames(*m_loop, 1);
        const Vector walked = player->GetPosition() - start;
        const float distance = std::sqrt(walked.x * walked.x + walked.y * walked.y);
        EXPECT_NEAR(distance, speed * 1.0f, 0.05f * speed) << "speed " << speed;
        EXPECT_GT(walked.x * facing.x + walked.y * facing.y, 0.99f * distance) << "along the facing";
        const Vector at = player->GetPosition();
        EXPECT_NEAR(area->GetHeightAtPoint(at, 1, 0), at.z, 0.01f) << "on the walk mesh";
    }

    // The signed change of the player's heading over `turn` (degrees, counter-clockwise seen from above).
    template <typename Turn> float HeadingChange(Turn&& turn)
    {
        const float heading = Vector::GetHeading(Player()->GetOrientation());
        turn();
        return std::remainder(Vector::GetHeading(Player()->GetOrientation()) - heading, 360.0f);
    }


    void PushMouseMotion(int dx)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = 320 + dx;
        event.motion.y = 240;
        event.motion.xrel = dx;
        vesktest::PushWindowEvent(event);
    }

    vesktest::PluggedPad m_pad;
};

TEST_F(PlayerEndToEnd, WalksForwardOnTheWalkMeshTurnsAndComesBackFromASave)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    CArea* area = g_pAppBase->m_pCampaign->GetActiveArea();

    // One second of W.
    ExpectWalksOneSecond([&] { PushKey(SDL_SCANCODE_W, true); }, [&] { PushKey(SDL_SCANCODE_W, false); });

    // The mouse to the right turns the player to the right (clockwise seen from above: the heading drops).
    const float turned = HeadingChange(
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                PushMouseMotion(10);
                Frames(*m_loop, 1);
            }
            Frames(*m_loop, 5);
        });
    EXPECT_LT(turned, -5.0f);

    // A jump two metres ahead lands the player on the walk mesh, facing along the jump.
    {
        const Vector from = player->GetPosition();
        const Vector ahead = player->GetOrientation();
        const float x = from.x + 2.0f * ahead.x;
        const float y = from.y + 2.0f * ahead.y;
        const float z = from.z;
        const uint32_t areaId = area->GetObjectId();
        const int32_t flag = 1;
        const float radius = 3.0f;
        const float along = FLT_MAX;
        const int queued = player->GetAI()->AddAction(AI_ACTION_JUMP_TO_POINT, AI_GROUP_NEW,
                                                      {{AI_PARAM_FLOAT, &x},
                                                       {AI_PARAM_FLOAT, &y},
                                                       {AI_PARAM_FLOAT, &z},
                                                       {AI_PARAM_OBJECT, &areaId},
                                                       {AI_PARAM_INT, &flag},
                                                       {AI_PARAM_FLOAT, &radius},
                                                       {AI_PARAM_FLOAT, &along},
                                                       {AI_PARAM_FLOAT, &along}});
        ASSERT_EQ(queued, 1);
        Frames(*m_loop, 1);
        EXPECT_NE(player->GetAI()->GetCurrentAction(), AI_ACTION_JUMP_TO_POINT) << "the player's queue runs";
        Frames(*m_loop, 2);
        const Vector landed = player->GetPosition();
        const Vector jumped = landed - from;
        EXPECT_GT(std::sqrt(jumped.x * jumped.x + jumped.y * jumped.y), 1.0f) << "the jump moved the player";
        EXPECT_NEAR(area->GetHeightAtPoint(landed, 1, 0), landed.z, 0.01f) << "landed on the walk mesh";
        const Vector facing = player->GetOrientation();
        EXPECT_GT(facing.x * jumped.x + facing.y * jumped.y,
                  0.99f * std::sqrt(jumped.x * jumped.x + jumped.y * jumped.y))
            << "facing along the jump";
        Frames(*m_loop, 20);
    }

    // A save and a load put the player back where it stood, facing the same way.
    const Vector savedAt = player->GetPosition();
    const Vector savedFacing = player->GetOrientation();
    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("Walked", 0), 1);
    PushKey(SDL_SCANCODE_W, true);
    Frames(*m_loop, 10);
    PushKey(SDL_SCANCODE_W, false);
    Frames(*m_loop, 1);
    ASSERT_GT(Vector::Length(Player()->GetPosition() - savedAt), 1.0f);
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("Walked"), 0, 0));
    Frames(*m_loop, 3);
    ASSERT_NE(Player(), nullptr);
    EXPECT_LT(Vector::Length(Player()->GetPosition() - savedAt), 0.01f);
    EXPECT_GT(Player()->GetOrientation().x * savedFacing.x + Player()->GetOrientation().y * savedFacing.y,
              0.999f);
}

// Port 0 holds the keyboard, the mouse and the pad together, so the port that took up the game answers to
// the pad's sticks too; a pad plugged in during play, in place of one pulled out, takes over.
TEST_F(PlayerEndToEnd, WalksWithTheLeftStickAndTurnsWithTheRightStickOfAPadPluggedInDuringPlay)
{
    PlugInPad();
    StartNewGame();

    // Up on the left stick is the negative end of its axis.
    ExpectWalksOneSecond([&] { SDL_JoystickSetVirtualAxis(m_pad.Get(), SDL_CONTROLLER_AXIS_LEFTY, -32768); },
                         [&] { SDL_JoystickSetVirtualAxis(m_pad.Get(), SDL_CONTROLLER_AXIS_LEFTY, 0); });

    m_pad.Unplug();
    Frames(*m_loop, 2);
    vesktest::PluggedPad other;
    ASSERT_TRUE(other.Plug(vesktest::GamePadDesc("Virtual Second Pad"))) << SDL_GetError();
    const float turned = HeadingChange(
        [&]
        {
            SDL_JoystickSetVirtualAxis(other.Get(), SDL_CONTROLLER_AXIS_RIGHTX, 32767);
            Frames(*m_loop, 5);
            SDL_JoystickSetVirtualAxis(other.Get(), SDL_CONTROLLER_AXIS_RIGHTX, 0);
            Frames(*m_loop, 3);
        });
    EXPECT_LT(turned, -5.0f) << "the right stick to the right turns the player to the right";
    m_loop.reset();
}

// The walking player's body stirs the scene's wind at 0.15 of its speed; standing still stops it.
TEST_F(PlayerEndToEnd, WalkingStirsTheWindAroundThePlayersBodyAndStandingStillStopsIt)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    Gob* body = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->TestFlags(kGobFlag2000000)) << "standing";
    const float speed = CMoveDataCreature(player).m_fMaxSpeed;
    PushKey(SDL_SCANCODE_W, true);
    Frames(*m_loop, 10);
    EXPECT_TRUE(body->TestFlags(kGobFlag2000000));
    EXPECT_NEAR(body->m_fWindPushStrength, 0.15f * speed, 0.02f * speed);
    auto* scene = dynamic_cast<Scene*>(body->GetScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_GT(scene->GetWindField().GetPushes().count, 0) << "the wind field took the body's pushes";
    PushKey(SDL_SCANCODE_W, false);
    Frames(*m_loop, 3);
    EXPECT_FALSE(body->TestFlags(kGobFlag2000000));
}

} // namespace
