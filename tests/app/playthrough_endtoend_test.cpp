// The sample game played through in one run: Reed joins on the marsh's shore and fights the raiders at the
// player's side; the win pays experience and silver and tells of it; the player crosses into the fen and walks
// past its villagers, lifting the fog on the way; a save and a load bring back the fog, the companion, the focus
// meter and the gems as they were.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "objects/gemholder.h"
#include "screens/panelcurselhench.h"
#include "world/area.h"
#include "world/crowdobject.h"

#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{

class PlayThroughEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CArea* Area() { return g_pAppBase->m_pCampaign->GetActiveArea(); }
    static int32_t ExploredCells()
    {
        int32_t count = 0;
        for (uint32_t word : Area()->GetFogOfWarWords())
            count += __builtin_popcount(word);
        return count;
    }
    static float Apart(CGameObject& a, CGameObject& b)
    {
        const Vector d = a.GetPosition() - b.GetPosition();
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    static bool InFen()
    {
        CArea* area = Area();
        CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
        return area != nullptr && area->GetTag() == "fenhold" && player != nullptr && player->GetAnimBase() != nullptr;
    }
    // W held towards the point until `arrived` holds (at most `frames` frames); W is released again.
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
    CPanelCurSelHench* CompanionPanel()
    {
        return g_pAppBase->m_pGuiManager->GetPanelAs<CPanelCurSelHench>(kPanelHenchman);
    }
};

TEST_F(PlayThroughEndToEnd, ACompanionFightsAtThePlayersSideTheWinPaysAndASaveInTheFenBringsEverythingBack)
{
    BeginNewGame();
    PlayUntilControlled();
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    CPlayerCreature* player = Player();

    // The intro on the shore: skipping it brings Reed into the party, and the companion panel shows it.
    const Vector trigger{-10.0f, -6.0f, 0.0f};
    WalkTowards(trigger, 200, [&] { return campaign->GetCutsceneDepth() != 0; });
    ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "the intro began";
    Frames(*m_loop, 5);
    campaign->m_CutsceneSkipScript = "cs_marsh_skip";
    Click(*m_loop, 320, 240);
    Frames(*m_loop, 5);
    CCreature* reed = player->GetHenchmanObject(0);
    ASSERT_NE(reed, nullptr) << "Reed joined";
    ASSERT_NE(CompanionPanel(), nullptr);
    EXPECT_EQ(CompanionPanel()->GetShownHenchman(), 0);
    EXPECT_STREQ(CompanionPanel()->GetShownName().CStr(), "Reed");

    // The raiders' fight, with Reed at the player's side.
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint32_t experience = player->GetExperience();
    const int32_t money = player->GetMoney();
    const int32_t history = campaign->GetConversationHistoryCount();
    WalkBetween(*a, *b, [&] { return player->m_bInCombat != 0; });
    ASSERT_EQ(player->m_bInCombat, 1) << "the raiders took the player into a fight";
    bool reedFought = false;
    for (int frame = 0; frame < 300 && !reedFought; ++frame)
    {
        Frames(*m_loop, 1);
        reedFought = reed->m_bInCombat != 0 && player->m_bHenchmanCombatSetup != 0;
    }
    ASSERT_TRUE(reedFought) << "Reed joined the fight in its combat setup";
    EXPECT_LT(Apart(*reed, *player), 10.0f) << "at the player's side";

    // The raiders fall: experience and silver, and once the fight is over the rewards are told.
    a->ApplyDeath(0, 1, 0);
    b->ApplyDeath(0, 1, 0);
    EXPECT_EQ(player->GetExperience(), experience + 80);
    EXPECT_EQ(player->GetMoney(), money + 30);
    for (int frame = 0; frame < 400 && (player->m_bInCombat != 0 || player->HasPendingRewards()); ++frame)
        Frames(*m_loop, 1);
    ASSERT_EQ(player->m_bInCombat, 0) << "the fight ended";
    EXPECT_FALSE(player->HasPendingRewards()) << "the win was told";
    EXPECT_EQ(reed->m_bInCombat, 0) << "Reed's fight ended with the player's";
    ASSERT_GT(campaign->GetConversationHistoryCount(), history);
    const CConvHistEntry* line = campaign->GetConversationHistoryLine(campaign->GetConversationHistoryCount() - 1);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->m_Text.m_sText.CStr(), "30 silver, 80 experience");

    // Through the marsh's gate into the fen; Reed comes along.
    player->SetPosition(Vector{-8.5f, 9.0f, player->GetPosition().z}, 0);
    Frames(*m_loop, 2);
    WalkTowards(Vector{-8.5f, 13.0f, 0.0f}, 400, [] { return InFen(); });
    ASSERT_TRUE(InFen()) << "the transition to the fen was not carried out";
    PlayUntilControlled();
    player = Player();
    reed = player->GetHenchmanObject(0);
    ASSERT_NE(reed, nullptr) << "Reed came into the fen";
    EXPECT_TRUE(reed->IsActive());

    // Past the villagers: the path crosses their outline and lifts the fog ahead.
    ASSERT_TRUE(Area()->HasFogOfWar());
    CGameObject* object = ObjectByTag("cw_fenfolk");
    ASSERT_NE(object, nullptr);
    CCrowdObject* crowd = object->AsCrowd();
    ASSERT_NE(crowd, nullptr);
    ASSERT_GT(crowd->GetVehicleCount(), 0);
    const int32_t exploredBefore = ExploredCells();
    float nearest = 1e9f;
    WalkTowards(Vector{-7.0f, 7.5f, 0.0f}, 300, [&] {
        for (int32_t i = 0; i < crowd->GetVehicleCount(); ++i)
        {
            const Vector apart = crowd->GetVehicle(i).m_vPosition - player->GetPosition();
            nearest = std::min(nearest, Vector::Length(Vector{apart.x, apart.y, 0.0f}));
        }
        return player->GetPosition().x < -6.5f;
    });
    EXPECT_LT(player->GetPosition().x, -6.5f) << "the villagers do not stop the player";
    EXPECT_LT(nearest, 2.0f) << "the player went past them";
    EXPECT_GT(ExploredCells(), exploredBefore) << "the walk lifted the fog";
    EXPECT_NE(Area()->GetFOWCellAtPoint(player->GetPosition()), 0);

    // What the save must bring back: the fog, Reed, the focus meter, a worn and a carried gem.
    CStatMeter& meter = player->m_FocusMeter;
    meter.SetCurrent(std::min(meter.GetMaximum(), 42.5f));
    const float focus = meter.GetCurrent();
    const float focusMaximum = meter.GetMaximum();
    const float packets = meter.GetPackets();
    EXPECT_FLOAT_EQ(meter.m_fTimeFactor, 0.4f) << "the sample focus rows set the time factor with the packets";
    const int32_t moss = 9;
    player->AcquireItem(moss, 2, 1);
    ASSERT_EQ(player->m_aGems.size(), 2u);
    ASSERT_EQ(player->EquipGem(0, 0), 1);
    const std::vector<uint32_t> fog = Area()->GetFogOfWarWords();
    const uint32_t savedExperience = player->GetExperience();
    const int32_t savedMoney = player->GetMoney();
    campaign = g_pAppBase->m_pCampaign;
    ASSERT_EQ(campaign->SaveGame("PlayThrough", 0), 1);

    Area()->RevealAllFogOfWar();
    meter.SetCurrent(0.0f);
    player->m_aGems.clear();
    player->UnequipGem(0);
    player->SelectHenchman(CPlayerCreature::kNoHenchman, 0, kInvalidObjectId, kInvalidObjectId, 1);
    ASSERT_EQ(player->GetHenchmanObject(0), nullptr);
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("PlayThrough"), 0, 0));
    Frames(*m_loop, 10);

    ASSERT_TRUE(InFen());
    EXPECT_EQ(Area()->GetFogOfWarWords(), fog) << "the fog as it was saved";
    player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetExperience(), savedExperience);
    EXPECT_EQ(player->GetMoney(), savedMoney);
    EXPECT_EQ(player->m_nActiveHenchman, 0);
    reed = player->GetHenchmanObject(0);
    ASSERT_NE(reed, nullptr) << "Reed is with the player again";
    EXPECT_TRUE(reed->IsActive());
    EXPECT_LT(Apart(*reed, *player), 6.0f);
    ASSERT_NE(CompanionPanel(), nullptr);
    EXPECT_EQ(CompanionPanel()->GetShownHenchman(), 0) << "the companion panel shows Reed again";
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetCurrent(), focus);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetMaximum(), focusMaximum);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetPackets(), packets);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.m_fTimeFactor, 0.4f);
    ASSERT_EQ(player->m_aGems.size(), 1u);
    EXPECT_EQ(player->m_aGems[0]->m_nItemId, moss);
    ASSERT_NE(player->GetGemHolder().GetSocket(0), nullptr);
    EXPECT_EQ(player->GetGemHolder().GetSocket(0)->m_nItemId, moss);
}

} // namespace
