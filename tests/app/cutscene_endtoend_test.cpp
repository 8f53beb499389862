// A scripted scene in the running program on the sample data: the player walks into the marsh's intro
// trigger, whose cutscene hides the HUD, brings in the letterbox bars, holds the player's movement keys and
// flies the camera along the shore on the camera model's hook; a pushed click skips it through its skip
// script and play goes on with the player camera. Walked into again and left alone, the scene ends with the
// fly-by's end event. A cutscene that keeps the input still holds the player's control.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconvo.h"
#include "models/gob.h"
#include "objects/iapplication.h"
#include "scene/camera.h"
#include "scene/gobcontroller.h"
#include "story/camerabehavior.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int32_t kCutsceneEntryBar = 22;
constexpr int32_t kCutsceneReplyBar = 23;
constexpr int32_t kCutsceneSkipNotice = 93;

class CutsceneEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    float Walked(const Vector& from) const
    {
        const Vector at = g_pAppBase->m_pCampaign->GetPlayerCreature()->GetPosition();
        return std::hypot(at.x - from.x, at.y - from.y);
    }
    // Half a second of W; the horizontal distance the player went.
    float WalkHalfASecond()
    {
        const Vector from = Player()->GetPosition();
        PushKey(SDL_SCANCODE_W, true);
        Frames(*m_loop, 10);
        PushKey(SDL_SCANCODE_W, false);
        Frames(*m_loop, 2);
        return Walked(from);
    }
    // W held, the player kept facing `target`, until a cutscene starts (at most 10 s).
    void WalkUntilASceneStarts(const Vector& target)
    {
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        PushKey(SDL_SCANCODE_W, true);
        for (int frame = 0; frame < 200 && campaign->GetCutsceneDepth() == 0; ++frame)
        {
            // Re-aimed now and then so the walk does not drift past the trigger's two metres.
            if (frame % 5 == 0)
            {
                const Vector at = Player()->GetPosition();
                Player()->SetFacingImmediate(Vector{target.x - at.x, target.y - at.y, 0.0f});
            }
            Frames(*m_loop, 1);
        }
        PushKey(SDL_SCANCODE_W, false);
    }
    // Frames until the player stands still: a walk that was cut short still coasts to a stop.
    void UntilStill()
    {
        Vector last = Player()->GetPosition();
        for (int i = 0; i < 60; ++i)
        {
            Frames(*m_loop, 1);
            if (Walked(last) < 1e-4f)
                return;
            last = Player()->GetPosition();
        }
    }
};

TEST_F(CutsceneEndToEnd, WalkingIntoTheIntroTriggerFliesTheCameraAndHoldsThePlayerUntilTheSceneIsSkipped)
{
    BeginNewGame();
    PlayUntilControlled();
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    ASSERT_EQ(campaign->GetCutsceneDepth(), 0);
    ASSERT_EQ(gui.GetHudHiddenMask() & kHudHiddenByCutscene, 0u);

    // From the start the player turns to the trigger in the shore's south-west corner (x -11..-9,
    // y -7..-5) and walks in with W held; nothing blocks the way there.
    CPlayerCreature* player = Player();
    const Vector trigger{-10.0f, -6.0f, 0.0f};
    const Vector start = player->GetPosition();
    ASSERT_GT(std::hypot(start.x - trigger.x, start.y - trigger.y), 8.0f);
    WalkUntilASceneStarts(trigger);
    ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "walking in started the scene";
    const Vector entered = player->GetPosition();
    EXPECT_GT(Walked(start), 8.0f) << "the player walked there";
    EXPECT_GE(entered.x, -11.5f);
    EXPECT_LE(entered.x, -8.5f);
    EXPECT_GE(entered.y, -7.5f);
    EXPECT_LE(entered.y, -4.5f);
    Frames(*m_loop, 2);
    EXPECT_NE(gui.GetHudHiddenMask() & kHudHiddenByCutscene, 0u) << "the HUD hides";
    auto* entryBar = dynamic_cast<CPanelConvoEntry*>(gui.GetPanel(kCutsceneEntryBar));
    auto* replyBar = dynamic_cast<CPanelConvoReply*>(gui.GetPanel(kCutsceneReplyBar));
    ASSERT_NE(entryBar, nullptr) << "the letterbox bars are up";
    ASSERT_NE(replyBar, nullptr);
    EXPECT_EQ(entryBar->GetLayoutMode(), 1) << "letterbox";
    EXPECT_EQ(replyBar->GetLayoutMode(), 1);
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorCutscene);
    EXPECT_EQ(g_pAppBase->m_nInputState, int32_t(kInputStateGui));
    UntilStill();
    EXPECT_LT(WalkHalfASecond(), 0.01f) << "the movement keys are held";

    // The scene flies the camera on cam_flyby's hook, which runs along -x: the camera moves with it.
    Gob* model = campaign->GetCameraAnimModel();
    ASSERT_NE(model, nullptr) << "the scene plays the camera model";
    ICamera* camera = campaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    std::vector<float> xs;
    for (int frame = 0; frame < 10; ++frame)
    {
        Frames(*m_loop, 1);
        ASSERT_EQ(campaign->GetCameraAnimModel(), model) << "frame " << frame;
        GobController* controller = camera->GetController(-1);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetTargetGob(), model) << "frame " << frame;
        Vector hook;
        ASSERT_TRUE(model->GetPartWorldTransform("camerahook", &hook, nullptr));
        EXPECT_LE(Vector::Length(camera->GetPosition() - hook), 0.11f) << "frame " << frame;
        xs.push_back(camera->GetPosition().x);
    }
    EXPECT_LT(xs.back(), xs.front() - 0.5f) << "the camera moved along the shore";
    ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "the fly-by is still running";

    // The scene's skip script is named for the campaign; a click skips the scene.
    campaign->m_CutsceneSkipScript = "cs_marsh_skip";
    Click(*m_loop, 320, 240);
    Frames(*m_loop, 2);
    EXPECT_EQ(campaign->GetCutsceneDepth(), 0) << "the skip script ended the scene";
    EXPECT_EQ(campaign->GetCameraAnimModel(), nullptr) << "the fly-by stopped with it";
    EXPECT_NE(gui.GetPanel(kCutsceneSkipNotice), nullptr) << "the skip notice flashes";
    EXPECT_EQ(gui.GetHudHiddenMask() & kHudHiddenByCutscene, 0u);
    EXPECT_EQ(gui.GetPanel(kCutsceneEntryBar), nullptr);
    EXPECT_EQ(gui.GetPanel(kCutsceneReplyBar), nullptr);
    EXPECT_EQ(g_pAppBase->m_nInputState, int32_t(kInputStateExploration));
    Frames(*m_loop, 5);
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorPlayer) << "the player camera is back";
    // The trigger lies in the shore's corner: the player turns back towards the start to walk on.
    player->SetFacingImmediate(
        Vector{start.x - player->GetPosition().x, start.y - player->GetPosition().y, 0.0f});
    EXPECT_GT(WalkHalfASecond(), 1.0f) << "the player walks again";

    // A conversation's cutscene that keeps the input leaves the input state alone, yet the player's control
    // is held.
    campaign->StartCutscene(kInvalidObjectId, 1, 0, -1.0f, -1.0f, 1);
    Frames(*m_loop, 1);
    EXPECT_EQ(g_pAppBase->m_nInputState, int32_t(kInputStateExploration));
    EXPECT_LT(WalkHalfASecond(), 0.01f) << "the control is held";
    campaign->EndCutscene(1, 0, 0);
    Frames(*m_loop, 1);
    EXPECT_GT(WalkHalfASecond(), 1.0f);

    // Walking in again replays the scene; left alone, the fly-by's end event ends it and gives the player
    // the camera and the keys back.
    ASSERT_GT(Player()->GetPosition().x, -9.0f) << "the player left the trigger";
    WalkUntilASceneStarts(trigger);
    ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "walking in again replayed the scene";
    ASSERT_NE(campaign->GetCameraAnimModel(), nullptr);
    for (int frame = 0; frame < 120 && campaign->GetCutsceneDepth() > 0; ++frame)
        Frames(*m_loop, 1);
    EXPECT_EQ(campaign->GetCutsceneDepth(), 0) << "the fly-by's end event ended the scene";
    EXPECT_EQ(campaign->GetCameraAnimModel(), nullptr);
    EXPECT_EQ(gui.GetHudHiddenMask() & kHudHiddenByCutscene, 0u);
    EXPECT_EQ(g_pAppBase->m_nInputState, int32_t(kInputStateExploration));
    Frames(*m_loop, 5);
    EXPECT_EQ(gui.GetPanel(kCutsceneEntryBar), nullptr);
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorPlayer);
    UntilStill();
    player->SetFacingImmediate(
        Vector{start.x - player->GetPosition().x, start.y - player->GetPosition().y, 0.0f});
    EXPECT_GT(WalkHalfASecond(), 1.0f) << "the player walks on";
}

} // namespace
