// In the running sample game: the arriving player's id carries the area's index, the combat HUD takes the
// player's bar maxima and lays its bars out anew at the arrival, and a cutscene start lets go of whatever
// the player's head was tracking.
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "scene/lookat.h"
#include "screens/panelfloatingcombat.h"

#include "sampleapp_fixture.h"

namespace
{

class PlayerArrivalEndToEnd : public vesktest::SampleAppTest
{
};

TEST_F(PlayerArrivalEndToEnd, TheArrivalBringsTheAreaIndexAndTheHudsNewBars)
{
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    const uint32_t area = CObjectId::GetAreaIndex(Campaign()->GetActiveAreaId());
    EXPECT_EQ(CObjectId::GetAreaIndex(player->GetObjectId()), area);
    EXPECT_EQ(player->GetAreaIndex(), area);

    auto* hud = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat);
    ASSERT_NE(hud, nullptr);
    m_loop->RunFrame();
    // The health base grows (a level gained elsewhere); the arrival shows it at once and widens the bar.
    const int32_t base = player->GetHealthBase() + 400;
    player->SetHealthBase(base);
    player->EnterArea("");
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetMaxValue(), base);
    m_loop->RunFrame();
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetExtent().width, std::min(int32_t(float(base) * 0.2f + 20.0f), 300));
}

TEST_F(PlayerArrivalEndToEnd, ACutsceneStartReleasesThePlayersHeadTracking)
{
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetAnimBase(), nullptr);
    Gob* body = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    // The player's head bone turned to the warden's, as head tracking turns it.
    CGameObject* warden = GameObjectServices::FindObject(Campaign()->GetObjectIdByTag("cr_warden", 0, 0));
    ASSERT_TRUE(warden != nullptr && warden->GetAnimBase() != nullptr);
    Gob* target = warden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    const char* bone = player->m_sHeadBoneName.CStr();
    body->StartLookAt(target, bone, bone, 60.0f, 30.0f, 0.1f, 100.0f);
    ASSERT_TRUE(body->m_pLookAt != nullptr && !body->m_pLookAt->IsReleased());
    Campaign()->StartCutscene(kInvalidObjectId, 0, 0, -1.0f, -1.0f, 0);
    EXPECT_TRUE(body->m_pLookAt->IsReleased());
    Campaign()->EndCutscene(0, 0, 0);
}

} // namespace
