// The sample game's flight: the player steps onto the flight stone in the marsh, whose script launches a
// mission of the marsh group; the ship, steered and fired from a plugged-in pad, shoots down the timeline's
// enemies, the mission ends, its score becomes the mission's high score in the options, and play returns
// to the marsh at the stone's waypoint.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "creatures/playercreature.h"
#include "minigame/minigame.h"
#include "frontend/frontendhost.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "world/area.h"

#include "support/newgamefixture.h"
#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

class MiniGameFlightEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void TearDown() override
    {
        NewGameEndToEndTest::TearDown();
        m_pad.Unplug();
    }

    CCampaign* Campaign() const { return g_pAppBase->m_pCampaign; }

    void Button(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(m_pad.Get(), button, down ? 1 : 0);
    }
    // The left stick's x deflection, -1..1.
    void StickX(float x)
    {
        SDL_JoystickSetVirtualAxis(m_pad.Get(), SDL_CONTROLLER_AXIS_LEFTX, Sint16(std::lround(x * 32767.0f)));
    }

    vesktest::PluggedPad m_pad;
};

TEST_F(MiniGameFlightEndToEnd, AFlightFromTheMarshIsFlownToItsEndAndPlayReturnsToTheStone)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(m_pad.Plug(vesktest::XboxPadDesc())) << SDL_GetError();
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);

    // The flight stone's trigger launches the flight.
    Player()->SetPosition(Vector{11.0f, 14.0f, Player()->GetPosition().z}, 1);
    ASSERT_TRUE(FramesUntil([&] { return Campaign()->GetMiniGame() != nullptr; }, 200)) << "the stone's script";
    CMiniGame* mission = Campaign()->GetMiniGame();
    const int32_t index = mission->GetMission();
    EXPECT_TRUE(index == 1 || index == 3 || index == 4) << index;
    EXPECT_EQ(mission->GetGroup(), 1);
    EXPECT_EQ(Campaign()->GetActiveArea(), nullptr);
    ASSERT_EQ(mission->GetShipCount(), 1) << "the mission's data file loaded";
    EXPECT_EQ(mission->GetRoomCount(), 3);
    auto shipState = [&] {
        CMiniGame* running = Campaign()->GetMiniGame();
        CMGPlayerShip* ship = running ? running->GetShip(0) : nullptr;
        return ship ? ship->GetState() : -1;
    };
    ASSERT_TRUE(FramesUntil([&] { return shipState() == CMGObject::kStateActive; }, 400))
        << "the ship flies in and its invulnerable start runs out; state " << shipState();

    // Fire held; the ship sweeps from side to side across the view.
    Button(SDL_CONTROLLER_BUTTON_A, true);
    int frame = 0;
    int32_t score = 0;
    int32_t kills = 0;
    int32_t shots = 0;
    int32_t enemiesKilled = 0;
    const bool ended = FramesUntil([&] { return Campaign()->GetMiniGame() == nullptr; }, 4000, [&] {
        if (CMiniGame* running = Campaign()->GetMiniGame())
        {
            StickX(std::sin(float(frame) * 0.05f) * 0.8f);
            if (CMGPlayerShip* flying = running->GetShip(0))
            {
                score = flying->GetScore();
                kills = flying->m_nKills;
                shots = flying->m_nShots;
            }
            enemiesKilled = running->m_nEnemiesKilled;
        }
        ++frame;
    });
    Button(SDL_CONTROLLER_BUTTON_A, false);
    StickX(0.0f);
    ASSERT_TRUE(ended) << "the mission ended";
    EXPECT_GT(shots, 0) << "the held button fired";
    EXPECT_GT(kills, 0) << "the ship's shots destroyed enemies";
    EXPECT_GT(enemiesKilled, 0);
    EXPECT_GT(score, 0);

    // Back in the marsh at the stone's waypoint, with the score kept as the mission's high score.
    ASSERT_TRUE(FramesUntil([&] { return Campaign()->GetActiveArea() != nullptr && Player() != nullptr; }, 400));
    EXPECT_STREQ(Campaign()->GetActiveArea()->GetTag().CStr(), "duskmarsh");
    const Vector at = Player()->GetPosition();
    EXPECT_NEAR(at.x, 11.0f, 1.0f);
    EXPECT_NEAR(at.y, 11.0f, 1.0f);
    EXPECT_EQ(g_pAppBase->m_pOptions->GetHighScore(index), score);
}

// From the front end's minigame list: the mission is flown from the main menu's list, keeps its high score
// and goes back to the list (through the death panel's Return when the ship falls).
TEST_F(MiniGameFlightEndToEnd, AFlightFromTheListGoesBackToTheList)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(m_pad.Plug(vesktest::XboxPadDesc())) << SDL_GetError();
    int clampFps = 0;
    ASSERT_EQ(StartApplication(&clampFps), 0);
    m_loop = std::make_unique<CMainLoop>(clampFps);
    ASSERT_TRUE(m_loop->Start());
    Frames(*m_loop, 2);
    Click(*m_loop, 320, 240);
    Frames(*m_loop, 2);

    const int32_t carried[3] = {-1, -1, -1};
    GetFrontEndHost().RequestMiniGameLaunch(0, carried);
    ASSERT_TRUE(FramesUntil([&] { return Campaign() && Campaign()->GetMiniGame() != nullptr; }, 200));
    EXPECT_TRUE(Campaign()->GetMiniGame()->IsFromList());
    EXPECT_EQ(Campaign()->GetMiniGame()->GetMission(), 0);
    EXPECT_TRUE(g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelMiniGameSpecials)) << "the specials HUD";

    // Fire held; should the ship fall, its death panel's Return (Escape) ends the mission all the same.
    Button(SDL_CONTROLLER_BUTTON_A, true);
    int32_t score = -1;
    bool escaped = false;
    const bool ended = FramesUntil([&] { return Campaign()->GetMiniGame() == nullptr; }, 2000, [&] {
        if (CMiniGame* running = Campaign()->GetMiniGame())
            score = running->GetShip(0) ? running->GetShip(0)->GetScore() : score;
        if (!escaped && g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelMiniGameDeath))
        {
            escaped = true;
            PushKey(SDL_SCANCODE_ESCAPE, true);
            Frames(*m_loop, 1);
            PushKey(SDL_SCANCODE_ESCAPE, false);
        }
    });
    Button(SDL_CONTROLLER_BUTTON_A, false);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(FramesUntil([&] { return g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelMiniGameList); }, 200))
        << "back on the minigame list";
    EXPECT_EQ(g_pAppBase->m_pOptions->GetHighScore(0), score);
}

} // namespace
