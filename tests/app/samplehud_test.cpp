// The heads-up display in the running sample game: entering the area brings up the combat HUD and the
// player status, the bars take the player's values, and a wound flashes the strip it took off the bar.
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelplayerstatus.h"

#include "sampleapp_fixture.h"

namespace
{

class SampleHudTest : public vesktest::SampleAppTest
{
};

TEST_F(SampleHudTest, TheHudComesUpWithTheAreaAndFollowsThePlayersHealth)
{
    StartNewGame();
    ASSERT_NE(Campaign(), nullptr);
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    auto* hud = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat);
    ASSERT_NE(hud, nullptr) << "the area's activation opens the HUD";
    EXPECT_TRUE(hud->IsActive());
    EXPECT_NE(g_pAppBase->m_pGuiManager->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus), nullptr);
    EXPECT_STREQ(hud->GetName().CStr(), "CGuiPanel.kyv_fltingcombat") << "the sample layout loaded";

    for (int frame = 0; frame < 3; frame++)
        m_loop->RunFrame();
    const int32_t base = player->GetHealthBase();
    ASSERT_GT(base, 0);
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetMaxValue(), base);
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetValue(), player->GetHealth());
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetExtent().width, int32_t(float(base) * 0.2f + 20.0f));

    const CGuiRect fullFill = hud->m_ProgBarPlayerHealth.GetProgressBorder().GetExtent();
    player->SetHealth(player->GetHealth() / 2);
    m_loop->RunFrame();
    const CGuiRect fill = hud->m_ProgBarPlayerHealth.GetProgressBorder().GetExtent();
    EXPECT_LT(fill.width, fullFill.width);
    const CGuiRect& flash = hud->m_LabelHealthFlash.GetExtent();
    EXPECT_EQ(flash.left + flash.width, fullFill.left + fullFill.width) << "the strip ends where the fill ended";
    EXPECT_EQ(flash.width, fullFill.width - fill.width);
}

} // namespace
