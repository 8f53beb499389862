// The meter and compound effects of the sample game: the tables they read reach the rules object, and a
// burning effect and a percent restore act on the player through the running game's effect lists.
#include "base/2da.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/worldtimer.h"

#include "sampleapp_fixture.h"

namespace effectsample
{

// Rows of the sample effect-definition table.
constexpr int32_t kBurn = 31;
constexpr int32_t kPercentRestore = 34;

class EffectHandlersSampleEndToEnd : public vesktest::SampleAppTest
{
protected:
    void SetUp() override
    {
        SampleAppTest::SetUp();
        if (HasFatalFailure())
            return;
        StartNewGame();
        ASSERT_NE(Player(), nullptr);
    }
    static CPlayerCreature* Player() { return GameObjectServices::GetPlayerCreature(); }
};

TEST_F(EffectHandlersSampleEndToEnd, TheSampleEffectTablesActOnThePlayer)
{
    for (int32_t table : {6, 14, 44, 47, 49, 58, 65, 66, 70, 72, 86, 89, 90, 97, 98})
    {
        const C2DA* pTable = g_pRules->GetTable(table);
        ASSERT_NE(pTable, nullptr) << "table " << table;
        EXPECT_GE(pTable->GetRowCount(), 2) << "table " << table;
    }

    CPlayerCreature* pPlayer = Player();
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const int32_t base = pPlayer->GetHealthBase();
    ASSERT_GT(base, 10);
    pPlayer->SetHealth(base / 2);

    // Burning: 4 health a second while it lasts, held once per row.
    CGameEffect* pBurn = pCampaign->CreateGameEffect(kBurn, 1);
    pBurn->m_fDuration = 5.0f;
    pPlayer->ApplyEffect(pBurn, 0, 0);
    ASSERT_NE(pPlayer->GetEffects()->FindEffect(3, 1), nullptr);
    EXPECT_TRUE(pPlayer->HasStatusWithParam(25, 1));
    CWorldTimer* pClock = GameObjectServices::GetFocusTimer();
    uint32_t day = 0;
    uint32_t ms = 0;
    pClock->GetWorldTime(day, ms);
    pClock->SetCalendar(day, ms + 1100, false);
    pPlayer->GetEffects()->Update(0, 0);
    EXPECT_LT(pPlayer->GetHealth(), base / 2);

    // A restore of half the base.
    const int32_t before = pPlayer->GetHealth();
    CGameEffect* pRestore = pCampaign->CreateGameEffect(kPercentRestore, 1);
    pRestore->SetInteger(0, 50);
    pPlayer->ApplyEffect(pRestore, 0, 0);
    EXPECT_EQ(pPlayer->GetHealth(), std::min(base, before + base / 2));
}

} // namespace effectsample
