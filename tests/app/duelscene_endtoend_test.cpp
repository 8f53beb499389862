// A scripted scene in the running program on the sample data: the player walks into the trigger on the west
// shore, whose script starts a letterboxed cutscene, glides the cutscene camera to the camera waypoint west
// of the raiders' camp, makes the first raider play a choreographed feint on the second (who
// staggers) and dims the picture with a tint fade; four seconds later the trigger's deferred half ends the
// scene, lifts the tint and gives the camera and the controls back. Walked into again, it does not play
// twice.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "creatures/cutscenemovequeue.h"
#include "creatures/playercreature.h"
#include "scene/camera.h"
#include "story/camerabehavior.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{

// The stagger the script gives the second raider.
constexpr int32_t kDuelStagger = 14;
// The middle of the scene's trigger.
const Vector kTrigger{-10.0f, -1.0f, 0.0f};
// The amount the scene's tint glides to.
constexpr float kDuelTint = 0.6f;

class DuelSceneEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // W held, the player kept facing `target`, until a cutscene starts (at most `frames` frames).
    void WalkUntilASceneStarts(const Vector& target, int frames)
    {
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        PushKey(SDL_SCANCODE_W, true);
        for (int frame = 0; frame < frames && campaign->GetCutsceneDepth() == 0; ++frame)
        {
            if (frame % 5 == 0)
            {
                const Vector at = Player()->GetPosition();
                Player()->SetFacingImmediate(Vector{target.x - at.x, target.y - at.y, 0.0f});
            }
            Frames(*m_loop, 1);
        }
        PushKey(SDL_SCANCODE_W, false);
    }
    static float TintAmount()
    {
        Vector colour;
        float amount = -1.0f;
        g_pAppBase->GetFadeColour(colour, amount);
        return amount;
    }
};

TEST_F(DuelSceneEndToEnd, WalkingIntoTheDuelTriggerPlaysTheRaidersFeintUnderAMovingCameraAndATint)
{
    BeginNewGame();
    PlayUntilControlled();
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    CGameObject* waypoint = ObjectByTag("cam_duel");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(waypoint, nullptr);
    ASSERT_NE(waypoint->AsCameraWaypoint(), nullptr);
    const Vector shot = waypoint->GetPosition();
    CCutsceneMoveQueue* moves = CCombatAI::GetCombatManager()->GetCutsceneMoves();
    ASSERT_NE(moves, nullptr);
    const float tintBefore = TintAmount();
    ASSERT_EQ(a->m_bInCombat, 0) << "the raiders stand at peace";

    // From the start the player turns to the trigger (x -11..-9, y -2..0) and walks in; nothing blocks the
    // way there.
    WalkUntilASceneStarts(kTrigger, 300);
    ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "walking in started the scene";
    const Vector entered = Player()->GetPosition();
    EXPECT_GE(entered.x, -11.5f);
    EXPECT_LE(entered.x, -8.5f);
    EXPECT_GE(entered.y, -2.5f);
    EXPECT_LE(entered.y, 0.5f);
    EXPECT_EQ(g_pAppBase->m_nInputState, int32_t(kInputStateGui)) << "the controls are held";

    // Over the next seconds: the camera glides onto the waypoint, the tint fades down, and as the camera
    // comes to rest the first raider plays the wing jab and the beak thrust on the second, who staggers.
    ICamera* camera = campaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    const float startDistance = Vector::Length(camera->GetPosition() - shot);
    std::set<int32_t> played;
    int32_t last = -1;
    bool queued = false;
    bool staggered = false;
    float endDistance = startDistance;
    bool cutsceneCamera = true;
    // The tint's amount each frame while the scene runs.
    std::vector<float> tints;
    for (int frame = 0; frame < 100 && campaign->GetCutsceneDepth() > 0; ++frame)
    {
        Frames(*m_loop, 1);
        if (campaign->GetCutsceneDepth() > 0)
            cutsceneCamera &= campaign->GetCameraBehaviorType() == kCameraBehaviorCutscene;
        endDistance = std::fmin(endDistance, Vector::Length(campaign->GetCamera()->GetPosition() - shot));
        if (moves->GetCount() == 1 && !queued)
        {
            queued = true;
            EXPECT_EQ((*moves)[0].m_nActorId, a->GetObjectId());
            EXPECT_EQ((*moves)[0].m_nPartnerId, b->GetObjectId());
            EXPECT_EQ(a->m_nScriptedMoveIndex, 0) << "the feint starts at once";
            last = (*moves)[0].m_nLastAnimation;
            EXPECT_NE(last, -1) << "the raider played the move";
        }
        if (a->m_pAnimQueue != nullptr && a->m_pAnimQueue->GetCurrentKind() == CCombatAnimQueue::kKindMove)
            played.insert(a->m_pAnimQueue->GetCurrentAnimation());
        staggered |= b->m_pAnimQueue != nullptr &&
                     b->m_pAnimQueue->GetCurrentKind() == CCombatAnimQueue::kKindHitReaction &&
                     b->m_pAnimQueue->GetCurrentAnimation() == kDuelStagger;
        if (campaign->GetCutsceneDepth() > 0)
            tints.push_back(TintAmount());
    }
    EXPECT_GT(startDistance, 5.0f) << "the camera started away from the waypoint";
    // The glide ends within its last frame's step (a thirtieth of the way) of the waypoint.
    EXPECT_LT(endDistance, startDistance * 0.05f) << "the camera moved to the waypoint";
    EXPECT_TRUE(cutsceneCamera) << "the cutscene camera drove it all along";
    EXPECT_TRUE(queued) << "the feint was queued";
    EXPECT_GE(played.size(), 2u) << "the wing jab and the beak thrust";
    EXPECT_EQ(played.count(last), 1u);
    EXPECT_TRUE(staggered) << "the second raider staggers under the feint";
    EXPECT_EQ(moves->GetCount(), 0) << "the feint ended";
    // The fade glides over a second and a half (30 frames) and then holds its amount.
    ASSERT_GT(tints.size(), 40u);
    EXPECT_NEAR(tints.back(), kDuelTint, 1e-4f) << "the tint reached its amount";
    EXPECT_NE(tintBefore, kDuelTint);
    int gliding = 0;
    for (size_t i = 1; i < tints.size(); ++i)
        gliding += std::fabs(tints[i] - tints[i - 1]) > 1e-4f ? 1 : 0;
    EXPECT_GE(gliding, 20) << "the amount changed step by step";
    EXPECT_NEAR(tints[35], kDuelTint, 1e-4f) << "and was there after 1.5 s";

    // Four seconds after it began, the scene ends: the tint is lifted, the raiders' staged fight is over, and
    // the player has the controls and the camera again.
    EXPECT_EQ(campaign->GetCutsceneDepth(), 0) << "the scene ended";
    Frames(*m_loop, 5);
    Vector colour;
    float amount = 0.0f;
    g_pAppBase->GetFadeColour(colour, amount);
    EXPECT_EQ(amount, 1.0f) << "the tint is lifted";
    EXPECT_EQ(colour, (Vector{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(g_pAppBase->m_nInputState, int32_t(kInputStateExploration));
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorPlayer) << "the player camera is back";
    EXPECT_EQ(a->m_bInCombat, 0);
    EXPECT_EQ(b->m_bInCombat, 0);

    // Out of the trigger and in again: the scene has played.
    WalkUntilASceneStarts(Vector{-10.0f, 4.0f, 0.0f}, 40);
    ASSERT_GT(Player()->GetPosition().y, 0.5f) << "the player left the trigger";
    WalkUntilASceneStarts(kTrigger, 60);
    EXPECT_LT(Player()->GetPosition().y, -0.5f) << "the player is back in the trigger";
    EXPECT_EQ(campaign->GetCutsceneDepth(), 0) << "the scene plays once";
}

} // namespace
