// In the running sample game: the player's change of form carries its camera, control and combat HUD over to
// the new body, and asks again for the player camera it ran (not during a cutscene).
#include "creatures/creature.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "screens/panelfloatingcombat.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"

#include "sampleapp_fixture.h"

namespace
{

// Calls the player's Transform three times in one running game: with no new form, with the wolf
// form, and again inside a cutscene. The camera, control and HUD are first put into a wrong state,
// so a value that is right afterwards must have been set by the change of form. The camera
// behavior manager is followed through its pending flag, which a request raises and later frames
// clear.
constexpr int32_t kTransformWolfRow = 2;

class PlayerTransformEndToEnd : public vesktest::SampleAppTest
{
};

TEST_F(PlayerTransformEndToEnd, TheCameraControlAndHudFollowTheNewForm)
{
    StartNewGame();
    // Lets the player camera start and its switch finish, so the pending flag begins at 0.
    for (int frame = 0; frame < 3; ++frame)
        m_loop->RunFrame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    CCameraBehaviorManager* holder = player->m_pCameraManager.get();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->GetRunningType(), kCameraBehaviorPlayer);
    ASSERT_EQ(holder->m_bSwitchPending, 0);
    CPlayerControl* control = player->GetPlayerControl();
    ASSERT_NE(control, nullptr);
    ICamera* camera = Campaign()->GetCamera();
    ASSERT_NE(camera, nullptr);
    auto* hud = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat);
    ASSERT_NE(hud, nullptr);

    // Everything the change must put right is put wrong first.
    auto unsettle = [&]
    {
        camera->SetScene(nullptr, 3);
        control->m_nPlayerWord = 0;
        control->m_pCamera = nullptr;
        hud->m_bRelayoutBars = 0;
    };
    // Set once for two calls: the first Transform must leave all of this wrong, and the wolf
    // change then starts from the same state.
    unsettle();
    player->Transform(-1, -1);
    EXPECT_FALSE(control->IsEnabled()) << "no change of form, no player side either";
    EXPECT_EQ(camera->GetScene(), nullptr);
    EXPECT_EQ(holder->m_bSwitchPending, 0);

    // Raises the base by 400 so that a health bar still holding its old maximum fails the check
    // below.
    const int32_t base = player->GetHealthBase() + 400;
    player->SetHealthBase(base);
    player->Transform(kTransformWolfRow, -1);
    ASSERT_EQ(player->GetAppearanceType(), kTransformWolfRow);
    EXPECT_EQ(camera->GetScene(), g_pScene) << "the camera draws the area's scene again";
    EXPECT_TRUE(control->IsEnabled());
    EXPECT_EQ(control->m_pCamera, camera);
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetMaxValue(), base);
    EXPECT_EQ(hud->m_bRelayoutBars, 1);
    EXPECT_EQ(holder->m_bSwitchPending, 1) << "the running player camera is asked for again";
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer);
    EXPECT_EQ(holder->GetCombatCamera()->GetFirstCombatant(), player->GetObjectId());
    // The request is carried out by the frame loop, not by Transform, so the flag drops only after
    // frames have run.
    for (int frame = 0; frame < 3; ++frame)
        m_loop->RunFrame();
    EXPECT_EQ(holder->GetRunningType(), kCameraBehaviorPlayer);
    EXPECT_EQ(holder->m_bSwitchPending, 0);

    // During a cutscene the running camera is left alone; the rest still follows.
    Campaign()->StartCutscene(kInvalidObjectId, 0, 0, -1.0f, -1.0f, 0);
    const int32_t cutsceneType = holder->GetCurrentType();
    // Cleared after the cutscene's start, so a 1 found below could only come from Transform.
    holder->m_bSwitchPending = 0;
    unsettle();
    player->Transform(player->m_nTransformWord, -1);
    EXPECT_EQ(holder->GetCurrentType(), cutsceneType);
    EXPECT_EQ(holder->m_bSwitchPending, 0);
    EXPECT_TRUE(control->IsEnabled());
    EXPECT_EQ(camera->GetScene(), g_pScene);
    Campaign()->EndCutscene(0, 0, 0);
}

} // namespace
