// Rewards in the running sample game: the raiders' defeat pays experience and silver, shown as a floating
// text while the fight lasts and as a line of the conversation history once it is over; and a saved game
// brings the focus meter and the gems back as they were.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/gem.h"
#include "objects/gemholder.h"
#include "objects/gameobjectservices.h"
#include "support/newgamefixture.h"

#include "sampleapp_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace rewardstest
{

class RewardsFightEndToEnd : public vesktest::NewGameEndToEndTest
{
};

TEST_F(RewardsFightEndToEnd, DefeatedRaidersPayExperienceAndSilverShownInTheFightAndAfterIt)
{
    BeginNewGame();
    PlayUntilControlled();
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CPlayerCreature* player = Player();
    const uint32_t experience = player->GetExperience();
    const int32_t money = player->GetMoney();
    const int32_t history = g_pAppBase->m_pCampaign->GetConversationHistoryCount();

    WalkBetween(*a, *b, [&] { return player->GetCurrentTargetId() != kInvalidObjectId; });
    ASSERT_EQ(player->m_bInCombat, 1) << "the raiders took the player into a fight";

    // The raiders fall; each pays its loot row's experience and silver.
    CreateFloatyLists();
    a->ApplyDeath(0, 1, 0);
    b->ApplyDeath(0, 1, 0);
    EXPECT_EQ(player->GetExperience(), experience + 80);
    EXPECT_EQ(player->GetMoney(), money + 30);
    Frames(*m_loop, 1);
    bool floaty = false;
    for (const CFloatyLabelRecord& label : GetTransientFloaties())
        floaty |= label.objectId == player->GetObjectId() && std::string(label.text.CStr()) == "+80 experience";
    EXPECT_TRUE(floaty) << "the fight's experience floats over the player";

    // Once the fight is over the gains go into the history.
    for (int frame = 0; frame < 400 && (player->m_bInCombat != 0 || player->HasPendingRewards()); ++frame)
        Frames(*m_loop, 1);
    EXPECT_EQ(player->m_bInCombat, 0) << "the fight ended";
    EXPECT_FALSE(player->HasPendingRewards());
    ASSERT_GT(g_pAppBase->m_pCampaign->GetConversationHistoryCount(), history);
    const CConvHistEntry* line = g_pAppBase->m_pCampaign->GetConversationHistoryLine(
        g_pAppBase->m_pCampaign->GetConversationHistoryCount() - 1);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->m_Text.m_sText.CStr(), "30 silver, 80 experience");
}

class RewardsSaveEndToEnd : public vesktest::SampleAppTest
{
};

TEST_F(RewardsSaveEndToEnd, ASavedGameBringsBackTheFocusMeterAndTheGems)
{
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    // The made character's focus of 130 passed the sample threshold of 4 packets.
    CStatMeter& meter = player->m_FocusMeter;
    EXPECT_FLOAT_EQ(meter.GetMaximum(), 130.0f);
    EXPECT_FLOAT_EQ(meter.GetPackets(), 4.0f);
    meter.m_fTimeFactor = 0.4f;
    meter.SetCurrent(77.5f);

    // Two moss gems: one worn, one carried.
    const int32_t moss = 9;
    player->AcquireItem(moss, 2, 1);
    ASSERT_EQ(player->m_aGems.size(), 2u);
    ASSERT_EQ(player->EquipGem(0, 0), 1);
    const int32_t kind = player->m_aGems[0]->m_nKind;

    ASSERT_EQ(Campaign()->SaveGame("rewards", 0), 1);
    meter.SetCurrent(3.0f);
    player->m_aGems.clear();
    player->UnequipGem(0);
    CarryOut(new CAppRequestLoad(CQorString("rewards"), g_nGameMode, 0));
    player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetMaximum(), 130.0f);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetCurrent(), 77.5f);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetPackets(), 4.0f);
    EXPECT_FLOAT_EQ(player->m_FocusMeter.m_fTimeFactor, 0.4f);
    ASSERT_EQ(player->m_aGems.size(), 1u);
    EXPECT_EQ(player->m_aGems[0]->m_nItemId, moss);
    EXPECT_EQ(player->m_aGems[0]->m_nKind, kind);
    ASSERT_NE(player->GetGemHolder().GetSocket(0), nullptr);
    EXPECT_EQ(player->GetGemHolder().GetSocket(0)->m_nItemId, moss);
}

} // namespace rewardstest
