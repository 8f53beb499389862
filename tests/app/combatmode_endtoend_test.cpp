// Combat mode in the running program on the sample data, driven by pushed SDL events: the player walks into
// the raiders' combat area and enters combat mode (the exploration layer goes, the combat camera frames the
// target); low health beats the heart with its rumble; the fight's area switched off ends combat mode and the
// room's own camera comes back; standing idle, a good player glows.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "combat/crusteffect.h"
#include "combat/rumblemanager.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "scene/scene.h"
#include "story/camerabehaviormanager.h"
#include "support/newgamefixture.h"
#include "world/area.h"
#include "world/triggercombatarea.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace combatmodetest
{

// The scene layer of what only shows while exploring.
constexpr int kExplorationLayerBit = 3;
// The crust row the sample's good alignment band glows with.
constexpr int32_t kGoodBandCrust = 2;

class CombatModeEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static IScene* AreaScene() { return g_pAppBase->m_pCampaign->GetActiveArea()->GetProviderScene(); }
    static bool RumblePlays(int32_t pattern)
    {
        const CRumbleManager* rumble = GameObjectServices::GetRumbleManager();
        if (rumble == nullptr)
            return false;
        for (const CRumbleEntry& entry : rumble->GetPlaying())
            if (entry.pattern == pattern)
                return true;
        return false;
    }
};

TEST_F(CombatModeEndToEnd, ThePlayerEntersAndLeavesCombatModeAndTheCameraFollows)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(player->m_pCameraManager, nullptr) << "the holder came with the area";
    const int32_t exploring = player->GetCameraBehaviorType();
    EXPECT_NE(exploring, kCameraBehaviorCombat);
    ASSERT_NE(AreaScene(), nullptr);
    EXPECT_TRUE(AreaScene()->TestLayerBit(kExplorationLayerBit));

    WalkBetween(*a, *b, [&] { return player->GetCurrentTargetId() != kInvalidObjectId; });
    ASSERT_EQ(player->m_bInCombat, 1) << "the fight took the player into combat mode";
    Frames(*m_loop, 2);
    for (int frame = 0; frame < 100 && player->m_pCameraManager->IsTransitionRunning(); ++frame)
        Frames(*m_loop, 1);
    EXPECT_FALSE(AreaScene()->TestLayerBit(kExplorationLayerBit)) << "the exploration layer goes";
    EXPECT_EQ(player->GetCameraBehaviorType(), kCameraBehaviorCombat) << "the combat camera frames the target";
    // Asked for while the combat camera frames a target, the player camera is refused.
    player->SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
    EXPECT_EQ(player->GetCameraBehaviorType(), kCameraBehaviorCombat);

    // Low health beats the heart: the cue with its "health" parameter and the rumble of its fraction.
    const int32_t base = player->GetHealthBase();
    ASSERT_GT(base, 0);
    player->SetHealth(base * 29 / 100);
    Frames(*m_loop, 1);
    EXPECT_TRUE(player->m_cHeartbeat.IsPlaying()) << "gui_heartbeat";
    EXPECT_NEAR(player->m_cHeartbeat.m_fParameterValue, float(base * 29 / 100) / float(base), 1e-5f);
    EXPECT_EQ(player->m_nHeartbeatRumble, 29);
    EXPECT_TRUE(RumblePlays(29));
    player->SetHealth(base);
    Frames(*m_loop, 1);
    EXPECT_FALSE(player->m_cHeartbeat.IsPlaying());
    EXPECT_EQ(player->m_nHeartbeatRumble, -1);
    EXPECT_FALSE(RumblePlays(29));

    // The fight's area switched off (as its script would) ends combat mode and gives the camera back.
    CQorArrayList<CTriggerCombatArea*> areas;
    player->GetActiveCombatAreas(areas);
    ASSERT_GT(areas.GetCount(), 0);
    for (int32_t i = areas.GetCount() - 1; i >= 0; --i)
        areas[i]->SetCombatState(0);
    for (int frame = 0; frame < 100 && player->m_bInCombat != 0; ++frame)
        Frames(*m_loop, 1);
    ASSERT_EQ(player->m_bInCombat, 0);
    Frames(*m_loop, 2);
    for (int frame = 0; frame < 100 && player->m_pCameraManager->IsTransitionRunning(); ++frame)
        Frames(*m_loop, 1);
    EXPECT_TRUE(AreaScene()->TestLayerBit(kExplorationLayerBit));
    EXPECT_NE(player->GetCameraBehaviorType(), kCameraBehaviorCombat);
    EXPECT_EQ(player->GetCameraBehaviorType(), exploring) << "the room's own camera";
    EXPECT_EQ(player->m_pCameraManager->GetRunningType(), exploring);

    // Exploring again, a good player standing idle for 15 s shows its band's glow.
    player->SetAlignment(200);
    for (int frame = 0; frame < 340 && CCrustEffect::Find(player->GetObjectId(), kGoodBandCrust, true) == nullptr;
         ++frame)
        Frames(*m_loop, 1);
    EXPECT_NE(CCrustEffect::Find(player->GetObjectId(), kGoodBandCrust, true), nullptr);
    EXPECT_EQ(player->m_nAlignmentCrust, kGoodBandCrust);
}

} // namespace combatmodetest
