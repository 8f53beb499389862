// A scripted scene in the running program on the sample data: the marsh's intro trigger starts a cutscene
// that hides the HUD, brings in the letterbox bars and holds the player's movement keys; a pushed click
// skips it through its skip script and play goes on with the player camera. A cutscene that keeps the input
// still holds the player's control.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "objects/iapplication.h"
#include "story/camerabehavior.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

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
};

TEST_F(CutsceneEndToEnd, TheIntroTriggerHoldsThePlayerUntilTheSceneIsSkipped)
{
    BeginNewGame();
    PlayUntilControlled();
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    ASSERT_EQ(campaign->GetCutsceneDepth(), 0);
    ASSERT_EQ(gui.GetHudHiddenMask() & kHudHiddenByCutscene, 0u);

    // The player is put down inside the trigger in the shore's south-west corner.
    Player()->SetPosition(Vector{-10.0f, -6.0f, 0.0f}, 1);
    for (int i = 0; i < 20 && campaign->GetCutsceneDepth() == 0; ++i)
        Frames(*m_loop, 1);
    ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "the enter script started the scene";
    Frames(*m_loop, 2);
    EXPECT_NE(gui.GetHudHiddenMask() & kHudHiddenByCutscene, 0u) << "the HUD hides";
    EXPECT_NE(gui.GetPanel(kCutsceneEntryBar), nullptr) << "the letterbox bars are up";
    EXPECT_NE(gui.GetPanel(kCutsceneReplyBar), nullptr);
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorCutscene);
    EXPECT_EQ(g_pAppBase->m_nInputState, int32_t(kInputStateGui));
    EXPECT_LT(WalkHalfASecond(), 0.01f) << "the movement keys are held";

    // The scene's skip script is named for the campaign; a click skips the scene.
    campaign->m_CutsceneSkipScript = "cs_marsh_skip";
    Click(*m_loop, 320, 240);
    Frames(*m_loop, 2);
    EXPECT_EQ(campaign->GetCutsceneDepth(), 0) << "the skip script ended the scene";
    EXPECT_NE(gui.GetPanel(kCutsceneSkipNotice), nullptr) << "the skip notice flashes";
    EXPECT_EQ(gui.GetHudHiddenMask() & kHudHiddenByCutscene, 0u);
    EXPECT_EQ(gui.GetPanel(kCutsceneEntryBar), nullptr);
    EXPECT_EQ(gui.GetPanel(kCutsceneReplyBar), nullptr);
    EXPECT_EQ(g_pAppBase->m_nInputState, int32_t(kInputStateExploration));
    Frames(*m_loop, 5);
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorPlayer) << "the player camera is back";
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
}

} // namespace
