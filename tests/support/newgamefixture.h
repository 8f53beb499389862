// An end-to-end fixture for tests that play the sample game: the program started, the legal text clicked away
// and a new game that names no input port begun, played until the player is under control.
#pragma once

#include "app/campaign.h"
#include "combat/combatai.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace vesktest
{

class NewGameEndToEndTest : public ProgramEndToEndTest
{
protected:
    void SetUp() override
    {
        ProgramEndToEndTest::SetUp();
        // Every combat AI seeds the shared random generator when it is made: a fixed clock keeps fights
        // repeatable whatever the time of day.
        m_PreviousSeedClock = std::exchange(CCombatAI::s_SeedClock, [] { return 1u; });
    }
    void TearDown() override
    {
        m_loop.reset();
        ProgramEndToEndTest::TearDown();
        CCombatAI::s_SeedClock = m_PreviousSeedClock;
    }

    CPlayerCreature* Player() { return g_pAppBase->m_pCampaign->GetPlayerCreature(); }

    // The campaign's object with the tag, or null.
    static CGameObject* ObjectByTag(const char* tag)
    {
        return GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag(CQorString(tag), 0, 0));
    }
    static CCreature* CreatureByTag(const char* tag)
    {
        CGameObject* object = ObjectByTag(tag);
        return object != nullptr ? object->AsCreature() : nullptr;
    }

    // W held, the player kept facing the point between two creatures (so that neither hides the other), until
    // `arrived` holds (at most 200 frames, 10 s); W is released again.
    void WalkBetween(CCreature& a, CCreature& b, const std::function<bool()>& arrived)
    {
        CPlayerCreature* player = Player();
        PushKey(SDL_SCANCODE_W, true);
        for (int frame = 0; frame < 200 && !arrived(); ++frame)
        {
            if (frame % 5 == 0)
            {
                const Vector at = player->GetPosition();
                const Vector goal = (a.GetPosition() + b.GetPosition()) * 0.5f;
                player->SetFacingImmediate(Vector{goal.x - at.x, goal.y - at.y, 0.0f});
            }
            Frames(*m_loop, 1);
        }
        PushKey(SDL_SCANCODE_W, false);
    }

    // W held towards the point, the player turned to face it every fifth frame, until `arrived` holds (at most
    // `frames` frames); W is released again.
    void WalkTowards(const Vector& point, int frames, const std::function<bool()>& arrived)
    {
        PushKey(SDL_SCANCODE_W, true);
        for (int frame = 0; frame < frames && !arrived(); ++frame)
        {
            if (frame % 5 == 0 && Player() != nullptr)
            {
                const Vector at = Player()->GetPosition();
                Player()->SetFacingImmediate(Vector{point.x - at.x, point.y - at.y, 0.0f});
            }
            Frames(*m_loop, 1);
        }
        PushKey(SDL_SCANCODE_W, false);
    }

    // Frames until `done` holds, at most `limit`; whether it came. `each` runs before every frame.
    bool FramesUntil(const std::function<bool()>& done, int limit, const std::function<void()>& each = {})
    {
        for (int frame = 0; frame < limit; ++frame)
        {
            if (done())
                return true;
            if (each)
                each();
            Frames(*m_loop, 1);
        }
        return done();
    }

    // The player walks into the intro trigger in the shore's south-west corner and skips the scene with a
    // click; the skip script brings Reed into the party.
    void SkipTheIntroForReed()
    {
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        WalkTowards(Vector{-10.0f, -6.0f, 0.0f}, 200, [&] { return campaign->GetCutsceneDepth() != 0; });
        ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "the intro began";
        Frames(*m_loop, 5);
        campaign->m_CutsceneSkipScript = "cs_marsh_skip";
        Click(*m_loop, 320, 240);
        Frames(*m_loop, 5);
        ASSERT_EQ(campaign->GetCutsceneDepth(), 0) << "the click skipped the intro";
    }

    // Into the raiders' fight on the shore: the player walks between the two raiders until it is in combat.
    void WalkIntoTheRaidersFight()
    {
        CCreature* a = CreatureByTag("cr_raider_a");
        CCreature* b = CreatureByTag("cr_raider_b");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        WalkBetween(*a, *b, [&] { return Player()->m_bInCombat != 0; });
        ASSERT_EQ(Player()->m_bInCombat, 1) << "the raiders took the player into a fight";
    }

    // A key pressed for one frame, then released, and three frames more.
    void Tap(SDL_Scancode key)
    {
        PushKey(key, true);
        Frames(*m_loop, 1);
        PushKey(key, false);
        Frames(*m_loop, 3);
    }

    // The program started and its legal text clicked away: the main menu shows.
    void StartOnTheMainMenu()
    {
        int clampFps = 0;
        ASSERT_EQ(StartApplication(&clampFps), 0);
        m_loop = std::make_unique<CMainLoop>(clampFps);
        ASSERT_TRUE(m_loop->Start());
        Frames(*m_loop, 2);
        Click(*m_loop, 320, 240);
        ASSERT_NE(g_pAppBase->m_pGuiManager->GetPanel(kPanelMainMenu), nullptr)
            << "the legal text gave way to the main menu";
    }

    // The new game begun; call PlayUntilControlled after it.
    void BeginNewGame()
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTheMainMenu());
        g_pAppBase->SetPendingRequest(new CAppRequestNewGame);
        Frames(*m_loop, 2);
        ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr);
    }

    // Frames until the player stands in the sample area under the player's control (at most 30 s).
    void PlayUntilControlled()
    {
        for (int i = 0; i < 600; ++i)
        {
            CPlayerCreature* player = Player();
            if (g_pAppBase->m_nInputState == kInputStateExploration && player && player->GetPlayerControl() &&
                player->GetAnimBase())
                return;
            Frames(*m_loop, 1);
        }
        CPlayerCreature* player = Player();
        FAIL() << "the player never came under control: input state " << g_pAppBase->m_nInputState
               << ", player " << (player != nullptr) << ", control " << (player && player->GetPlayerControl())
               << ", model " << (player && player->GetAnimBase()) << ", fade holds input "
               << g_pAppBase->m_pGuiManager->HoldsFadeInputRequest() << ", fade done "
               << g_pAppBase->m_pGuiManager->IsScreenFadeDone();
    }

    std::unique_ptr<CMainLoop> m_loop;

private:
    std::function<uint32_t()> m_PreviousSeedClock;
};

} // namespace vesktest
