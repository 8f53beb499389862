// The sample game's flight: the player steps onto the flight stone in the marsh, whose script launches a
// mission of the marsh group; the ship, steered and fired from a plugged-in pad, shoots down the timeline's
// enemies, the mission ends, its score becomes the mission's high score in the options, and play returns
// to the marsh at the stone's waypoint.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "base/2da.h"
#include "creatures/playercreature.h"
#include "minigame/minigame.h"
#include "minigame/minigamehost.h"
#include "sound/qorsound.h"
#include "frontend/frontendhost.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "screens/panelflighthud.h"
#include "world/area.h"

#include "support/newgamefixture.h"
#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

class MiniGameFlightEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void TearDown() override
    {
        NewGameEndToEndTest::TearDown();
        m_pad.Unplug();
        m_secondPad.Unplug();
    }

    CCampaign* Campaign() const { return g_pAppBase->m_pCampaign; }

    void Button(SDL_GameControllerButton button, bool down, SDL_Joystick* pad = nullptr)
    {
        SDL_JoystickSetVirtualButton(pad ? pad : m_pad.Get(), button, down ? 1 : 0);
    }
    // The left stick's x deflection, -1..1.
    void StickX(float x, SDL_Joystick* pad = nullptr)
    {
        SDL_JoystickSetVirtualAxis(pad ? pad : m_pad.Get(), SDL_CONTROLLER_AXIS_LEFTX,
                                   Sint16(std::lround(x * 32767.0f)));
    }
    // What the sample flight sounds and shows: the engine loop runs, every cue its tables name is on the
    // cue sheet, the armour bar counts ten steps (nine after a twentieth of it is lost), and a hit that
    // crosses a damage mark barks with its voice. The ship is mended again afterwards.
    void ExpectTheFlightsSoundsAndArmour(CMiniGame& mission)
    {
        CMGPlayerShip& ship = *mission.GetShip(0);
        EXPECT_TRUE(ship.m_EngineCue.IsPlaying()) << "the engine loop";
        std::vector<std::string> cues = {"mg_pickup1", "mg_nochi", "mg_success", "mg_spiritspawn"};
        const std::vector<std::pair<const char*, std::vector<const char*>>> soundColumns = {
            {"mgweapons", {"FireSound", "DeathSound"}}, {"mgenemies", {"DeathSound", "LoopSound"}}};
        for (const auto& [table, columns] : soundColumns)
        {
            C2DA rows{CResRef(table), 0};
            ASSERT_TRUE(rows.Load2DArray()) << table;
            for (int32_t row = 0; row < rows.GetRowCount(); ++row)
                for (const char* column : columns)
                {
                    CQorString name;
                    if (rows.GetString(row, column, name) && !name.IsEmpty() && !(name == "*"))
                        cues.push_back(name.CStr());
                }
        }
        for (const std::string& cue : cues)
        {
            EXPECT_NE(g_pSound->FindCueEntry(cue.c_str()), nullptr) << cue;
        }

        CPanelFlightHud* hud = CPanelFlightHud::Get();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetValue(), CPanelFlightHud::kHealthSteps);
        ship.m_nDamage = 50;
        Frames(*m_loop, 1);
        EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetValue(), 9) << "armour 950 of 1000";

        ship.m_nDamage = 0;
        // The timeline's opening line may still be speaking; a bark waits for the voice to be free.
        mission.m_VOCue.Release();
        ASSERT_FALSE(mission.m_VOCue.IsPlaying());
        // A third of the armour at the difficulty's damage factor: past the 25 % mark, short of the 50 %.
        ship.TakeDamage(int32_t(std::lround(300.0f / MiniGameHost::Get().GetDamageFactor())));
        EXPECT_TRUE(g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelAreaTransition)) << "the bark's text";
        EXPECT_TRUE(mission.m_VOCue.IsPlaying()) << "the bark's voice";
        ship.m_nDamage = 0;
    }

    // The program on its main menu.
    void StartToTheMenu()
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTheMainMenu());
        Frames(*m_loop, 2);
    }

    vesktest::PluggedPad m_pad;
    vesktest::PluggedPad m_secondPad;
};

TEST_F(MiniGameFlightEndToEnd, AFlightFromTheMarshIsFlownToItsEndAndPlayReturnsToTheStone)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(m_pad.Plug(vesktest::XboxPadDesc())) << SDL_GetError();
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);

    // The flight stone's trigger launches the flight. Its script asks for a pause before the launch; the
    // teardown that carries the launch out drops that request, so the flight starts unpaused.
    ASSERT_EQ(g_pAppBase->m_bPaused, 0);
    ASSERT_NE(g_pSound, nullptr);
    const int soundPauses = g_pSound->GetPauseCount();
    const int32_t pauseTokens = CScopedPause::GetCount();
    Player()->SetPosition(Vector{11.0f, 14.0f, Player()->GetPosition().z}, 1);
    ASSERT_TRUE(FramesUntil([&] { return Campaign()->GetMiniGame() != nullptr; }, 200)) << "the stone's script";
    EXPECT_EQ(g_pAppBase->m_bPaused, 0);
    EXPECT_EQ(g_pAppBase->m_bRequestedPause, 0);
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
    ExpectTheFlightsSoundsAndArmour(*mission);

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

    // Not left paused: the pause, the sound's pause count and the pause tokens are back where they were.
    Frames(*m_loop, 5);
    EXPECT_EQ(g_pAppBase->m_bPaused, 0);
    EXPECT_EQ(g_pAppBase->m_bRequestedPause, 0);
    EXPECT_EQ(g_pSound->GetPauseCount(), soundPauses);
    EXPECT_EQ(CScopedPause::GetCount(), pauseTokens);
    EXPECT_FALSE(g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelPauseBanner));
}

// From the front end's minigame list: the mission is flown from the main menu's list, keeps its high score
// and goes back to the list (through the death panel's Return when the ship falls).
TEST_F(MiniGameFlightEndToEnd, AFlightFromTheListGoesBackToTheList)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(m_pad.Plug(vesktest::XboxPadDesc())) << SDL_GetError();
    StartToTheMenu();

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

// Two players: a two-player launch gives the second pad its own port and ship; each pad steers and fires
// only its own ship, and the port closes with the mission.
TEST_F(MiniGameFlightEndToEnd, TwoPadsSteerTwoShipsApart)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(m_pad.Plug(vesktest::XboxPadDesc())) << SDL_GetError();
    ASSERT_TRUE(m_secondPad.Plug(vesktest::XboxPadDesc())) << SDL_GetError();
    StartToTheMenu();

    RequestMiniGameLaunch(0, "", "", 1, -1, 1, -1, -1, -1);
    ASSERT_TRUE(FramesUntil([&] { return Campaign() && Campaign()->GetMiniGame() != nullptr; }, 200));
    CMiniGame* mission = Campaign()->GetMiniGame();
    ASSERT_EQ(mission->GetShipCount(), 2);
    EXPECT_EQ(mission->GetShip(0)->GetControllerPort(), 0);
    EXPECT_EQ(mission->GetShip(1)->GetControllerPort(), 1) << "the second pad's own port";
    EXPECT_TRUE(g_pAppBase->m_Input.IsPortOpen(1));
    auto flying = [&](int index)
    {
        CMiniGame* running = Campaign()->GetMiniGame();
        CMGPlayerShip* ship = running ? running->GetShip(index) : nullptr;
        return ship && (ship->GetState() == CMGObject::kStateActive ||
                        ship->GetState() == CMGObject::kStateInvulnerable);
    };
    ASSERT_TRUE(FramesUntil([&] { return flying(0) && flying(1); }, 400)) << "both ships fly in";
    CMGPlayerShip& first = *mission->GetShip(0);
    CMGPlayerShip& second = *mission->GetShip(1);
    const float firstX = first.GetPosition().x;
    const float secondX = second.GetPosition().x;

    // The first pad steers left, the second right and fires.
    StickX(-0.9f);
    StickX(0.9f, m_secondPad.Get());
    Button(SDL_CONTROLLER_BUTTON_A, true, m_secondPad.Get());
    Frames(*m_loop, 30);
    StickX(0.0f);
    StickX(0.0f, m_secondPad.Get());
    Button(SDL_CONTROLLER_BUTTON_A, false, m_secondPad.Get());
    ASSERT_EQ(Campaign()->GetMiniGame(), mission);
    EXPECT_LT(first.GetPosition().x, firstX - 2.0f);
    EXPECT_GT(second.GetPosition().x, secondX + 2.0f);
    EXPECT_GT(second.GetPosition().x - first.GetPosition().x, secondX - firstX + 4.0f) << "steered apart";
    EXPECT_GT(second.m_nShots, 0) << "the second pad fires the second ship";
    EXPECT_EQ(first.m_nShots, 0);

    g_pAppBase->SetPendingRequest(new CAppRequestReturn());
    ASSERT_TRUE(FramesUntil([&] { return Campaign() == nullptr || Campaign()->GetMiniGame() == nullptr; }, 50));
    EXPECT_FALSE(g_pAppBase->m_Input.IsPortOpen(1)) << "the second pad's port closes with the mission";
    EXPECT_EQ(g_pAppBase->m_Input.GetSecondPlayerPort(), -1);
}

} // namespace
