// The player's choice among its camera behaviours and the fade of its model near the camera.
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/camera.h"
#include "story/cameraworld_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

class PlayerCameraChoiceTest : public camtest::CameraWorldTest
{
protected:
    void SetUp() override
    {
        CameraWorldTest::SetUp();
        Player()->GetPositional()->SetPosition({2.0f, 3.0f, 0.0f});
    }
    void TearDown() override
    {
        Player()->m_pCameraManager.reset();
        CameraWorldTest::TearDown();
    }
    // The player's body, for the fade.
    void GiveModel()
    {
        Player()->SetAnimBase(std::make_unique<CCreatureAnimBase>());
        m_pBody = new Gob("body");
        Player()->GetAnimBase()->AdoptModel(m_pBody);
    }
    Gob* m_pBody = nullptr;
};

// In combat mode with engaging allowed, a request for the player camera becomes the combat camera while none
// runs and is dropped while one does, unless there is nobody to frame; any other request stands.
TEST_F(PlayerCameraChoiceTest, ThePlayerCameraAskedForInAFightIsDroppedWhileTheCombatCameraFramesATarget)
{
    CCameraBehaviorManager& manager = MakeCameraManager();
    CPlayerCreature& player = *Player();
    struct Case
    {
        const char* what;
        int32_t combat;
        int32_t canEngage;
        bool target;
        int32_t current;
        int32_t requested;
        int32_t result;
    } const cases[] = {
        {"combat camera framing a target", 1, 1, true, kCameraBehaviorCombat, kCameraBehaviorPlayer, 0},
        {"no target left", 1, 1, false, kCameraBehaviorCombat, kCameraBehaviorPlayer, kCameraBehaviorPlayer},
        {"from the fixed camera without a target", 1, 1, false, kCameraBehaviorFixed, kCameraBehaviorPlayer,
         kCameraBehaviorPlayer},
        {"from the track camera", 1, 1, false, kCameraBehaviorTrack, kCameraBehaviorPlayer, 0},
        {"a cutscene ended, nobody hostile", 1, 1, false, kCameraBehaviorCutscene, kCameraBehaviorPlayer,
         kCameraBehaviorPlayer},
        {"engaging switched off", 1, 0, true, kCameraBehaviorCombat, kCameraBehaviorPlayer, kCameraBehaviorPlayer},
        {"exploring", 0, 1, true, kCameraBehaviorCombat, kCameraBehaviorPlayer, kCameraBehaviorPlayer},
        {"another kind", 1, 1, true, kCameraBehaviorCombat, kCameraBehaviorTrack, kCameraBehaviorTrack},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        player.m_bInCombat = c.combat;
        player.m_bCanEngage = c.canEngage;
        player.SetCurrentTargetId(c.target ? CreatureId(0) : OBJECT_INVALID);
        // No room under anyone: the switch records its kind only.
        manager.ActivateBehavior(c.current, nullptr);
        ASSERT_EQ(manager.GetCurrentType(), c.current);
        EXPECT_EQ(manager.ResolveRequest(c.requested), c.result);
        player.SetCameraBehavior(c.requested, nullptr);
        EXPECT_EQ(player.GetCameraBehaviorType(), c.result == 0 ? c.current : c.result);
    }
    // Before anything ran, a fight with a target asks for the combat camera at once.
    player.m_pCameraManager.reset();
    CCameraBehaviorManager& fresh = MakeCameraManager();
    player.m_bInCombat = 1;
    player.m_bCanEngage = 1;
    player.SetCurrentTargetId(CreatureId(0));
    EXPECT_EQ(fresh.ResolveRequest(kCameraBehaviorPlayer), kCameraBehaviorCombat);
    player.m_bInCombat = 0;
}

// The player camera fades the model out by 0.05 a frame down to 0.4 while it stands within 0.5 of the
// player beyond its personal radius, the combat camera down to 0.6 within 0.65; farther away, or knocked
// about (status 7), the model fades back in to its full opacity and then is left alone.
TEST_F(PlayerCameraChoiceTest, ACameraCloseToThePlayerFadesItsModelStepByStepToItsFloor)
{
    GiveModel();
    CCameraBehaviorManager& manager = MakeCameraManager();
    CPlayerCreature& player = *Player();
    ICamera& camera = *Campaign()->GetCamera();
    const float radius = player.GetPersonalRadius();
    struct Case
    {
        int32_t behavior;
        float beyond;
        float floor;
    } const cases[] = {{kCameraBehaviorPlayer, 0.3f, 0.4f}, {kCameraBehaviorCombat, 0.6f, 0.6f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behavior);
        manager.ActivateBehavior(c.behavior, nullptr);
        manager.AttachActiveBehavior();
        ASSERT_EQ(manager.GetRunningType(), c.behavior);
        camera.SetPosition({2.0f + radius + c.beyond, 3.0f, 4.0f});
        float expected = 1.0f;
        for (int frame = 1; frame <= 16; ++frame)
        {
            manager.FadePlayerModel();
            expected = std::max(expected - 0.05f, c.floor);
            ASSERT_NEAR(m_pBody->GetModAlpha(), expected, 1e-5f) << frame;
        }
        player.SetStatus(7, 1, -1, 0.0f);
        manager.FadePlayerModel();
        EXPECT_NEAR(m_pBody->GetModAlpha(), c.floor + 0.05f, 1e-5f) << "pushed about: it fades in";
        player.SetStatus(7, 0, -1, 0.0f);
        camera.SetPosition({2.0f + radius + 1.0f, 3.0f, 4.0f});
        for (int frame = 0; frame < 20; ++frame)
            manager.FadePlayerModel();
        EXPECT_FLOAT_EQ(m_pBody->GetModAlpha(), 1.0f) << "back to the full opacity, and no further";
    }
    // Other cameras leave the model alone.
    manager.SetCameraBehavior(kCameraBehaviorFixed, nullptr);
    manager.AttachActiveBehavior();
    ASSERT_EQ(manager.GetRunningType(), kCameraBehaviorFixed);
    camera.SetPosition({2.0f, 3.0f, 4.0f});
    manager.FadePlayerModel();
    EXPECT_FLOAT_EQ(m_pBody->GetModAlpha(), 1.0f);
}

} // namespace
