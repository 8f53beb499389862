// Loot drops: shares of the pools over the weight, the power-up rolls by difficulty, and a creature's loot
// read from its area's row when it enters play and paid when it dies.
#include "objects/lootdrops.h"

#include "creaturefixture.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "objects/aimaster.h"
#include "script/scriptevent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using creaturetest::CreatureFixture;
using creaturetest::MemTable;
using creaturetest::ToTable;

// One row "warden": 10 experience, 8 silver, class "orbs" at 20 %, no refresh.
MemTable LootRows()
{
    MemTable table(1, 9);
    const std::vector<std::string> cells = {"10", "8", "0", "0", "orbs", "20", "0", "-2", "-2"};
    for (size_t column = 0; column < cells.size(); ++column)
        table.Set(0, int32_t(column), cells[column]);
    return table;
}

// Row labels of the loot table are owners' tags.
class LabelledTable : public MemTable
{
public:
    using MemTable::MemTable;
    bool GetRowLabel(int32_t row, CQorString& out) const override
    {
        out = CQorString(row == 0 ? "warden" : "other");
        return true;
    }
};

TEST_F(CreatureFixture, LootSharesSpreadThePoolsOverTheWeightAndStopWhenItIsUsedUp)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->SetExperience(0);
    CLootDrops loot;
    loot.m_nRewardXP = 10;
    loot.m_nRewardSilver = 10;
    loot.m_nRewardWeight = 4;
    std::vector<int32_t> shares;
    for (int payment = 0; payment < 4; ++payment)
    {
        shares.push_back(loot.GiveExperience(1));
        --loot.m_nRewardWeight;
    }
    EXPECT_EQ(shares, (std::vector<int32_t>{2, 2, 3, 3}));
    EXPECT_EQ(pPlayer->GetExperience(), 10u);
    EXPECT_EQ(loot.GiveExperience(1), 0) << "no weight left";

    // A payment larger than the weight left pays the whole pool; nothing after it.
    const int32_t gold = pPlayer->GetMoney();
    loot.m_nRewardWeight = 2;
    loot.OnDamage(nullptr, 5);
    EXPECT_EQ(pPlayer->GetMoney(), gold + 10);
    EXPECT_EQ(loot.m_nRewardSilver, 0);
    EXPECT_EQ(loot.m_nRewardWeight, -3);
    loot.m_nRewardSilver = 7;
    loot.OnDamage(nullptr, 1);
    EXPECT_EQ(loot.m_nRewardSilver, 7);

    // Inactive loot and payments during a cutscene give nothing and keep the weight.
    loot.m_nRewardWeight = 1;
    loot.m_bRewardActive = 0;
    loot.OnDamage(nullptr, 1);
    EXPECT_EQ(loot.m_nRewardWeight, 1);
    loot.m_bRewardActive = 1;
    Campaign().m_nCutsceneDepth = 1;
    loot.OnDamage(nullptr, 1);
    Campaign().m_nCutsceneDepth = 0;
    EXPECT_EQ(loot.m_nRewardWeight, 1);
    EXPECT_EQ(loot.m_nRewardSilver, 7);
}

TEST_F(CreatureFixture, PowerUpRollsFollowTheDifficulty)
{
    struct ChanceCase
    {
        int32_t chance, difficulty, expected;
    };
    for (const ChanceCase& c : {ChanceCase{20, 0, 22}, ChanceCase{20, 1, 17}, ChanceCase{100, 0, 114},
                                ChanceCase{100, 1, 85}})
        EXPECT_EQ(CLootDrops::ClassDropChance(c.chance, c.difficulty), c.expected) << c.chance << "/" << c.difficulty;

    // Class "orbs" holds items 6 and 7; "none" is empty; "chi" holds item 8.
    MemTable classes(3, 3);
    classes.m_labels = {"orbs", "none", "chi"};
    classes.Set(0, 0, "2");
    classes.Set(1, 0, "6");
    classes.Set(2, 0, "7");
    classes.Set(0, 1, "0");
    classes.Set(0, 2, "1");
    classes.Set(1, 2, "8");
    // Difficulties 0 and 1: health threshold 50, chance 100, class "chi"; no chi rolls.
    MemTable difficulty(2, 9);
    for (int32_t row = 0; row < 2; ++row)
    {
        difficulty.Set(row, 3, "50");
        difficulty.Set(row, 4, "100");
        difficulty.Set(row, 5, "chi");
    }
    const auto pClasses = ToTable(classes);
    const auto pDifficulty = ToTable(difficulty);
    ASSERT_NE(g_pQorBase, nullptr);

    CLootDrops loot;
    loot.m_sRewardPUpClass = "orbs";
    loot.m_nRewardPUpChance = 100;
    g_pQorBase->m_nRandomSeed = 1234;
    const int32_t item = loot.RollPowerUp(pClasses.get(), pDifficulty.get(), 0);
    EXPECT_TRUE(item == 6 || item == 7) << item;

    // The hardest difficulties drop nothing but still draw one number.
    g_pQorBase->m_nRandomSeed = 1234;
    EXPECT_EQ(loot.RollPowerUp(pClasses.get(), pDifficulty.get(), 2), -1);
    g_pQorBase->m_nRandomSeed = 1234;
    g_pQorBase->Random();
    const uint32_t afterOneDraw = g_pQorBase->m_nRandomSeed;
    g_pQorBase->m_nRandomSeed = 1234;
    loot.RollPowerUp(pClasses.get(), pDifficulty.get(), 3);
    EXPECT_EQ(g_pQorBase->m_nRandomSeed, afterOneDraw);

    // An empty class ends the rolls with nothing; without a class chance the health roll takes over, at
    // difficulty 0 whatever the player's health, at 1 only below its threshold.
    loot.m_sRewardPUpClass = "none";
    EXPECT_EQ(loot.RollPowerUp(pClasses.get(), pDifficulty.get(), 0), -1);
    loot.m_nRewardPUpChance = 0;
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->SetHealthBase(100);
    pPlayer->SetHealth(80);
    EXPECT_EQ(loot.RollPowerUp(pClasses.get(), pDifficulty.get(), 0), 8);
    EXPECT_EQ(loot.RollPowerUp(pClasses.get(), pDifficulty.get(), 1), -1);
    pPlayer->SetHealth(20);
    // Doubled at difficulty 1, the roll still stays under a chance of 100 only for rolls below 50.
    int32_t drops = 0;
    for (int attempt = 0; attempt < 40; ++attempt)
        drops += loot.RollPowerUp(pClasses.get(), pDifficulty.get(), 1) == 8 ? 1 : 0;
    EXPECT_GT(drops, 5);
    EXPECT_LT(drops, 35);
}

TEST_F(CreatureFixture, ClassCountsAndDifficultyRowsOutsideTheirTablesGiveNoDrop)
{
    ASSERT_NE(g_pQorBase, nullptr);
    // "big" claims 50 items but holds one; "negative" a count below 1; "gap" one item in an empty cell.
    MemTable classes(2, 3);
    classes.m_labels = {"big", "negative", "gap"};
    classes.Set(0, 0, "50");
    classes.Set(1, 0, "6");
    classes.Set(0, 1, "-3");
    classes.Set(0, 2, "1");
    const auto pClasses = ToTable(classes);
    g_pQorBase->m_nRandomSeed = 99;
    int32_t misses = 0;
    for (int draw = 0; draw < 40; ++draw)
    {
        const int32_t item = CLootDrops::DrawFromClass(pClasses.get(), "big");
        ASSERT_TRUE(item == 6 || item == -1) << item;
        misses += item == -1 ? 1 : 0;
    }
    EXPECT_GT(misses, 0) << "a row past the table's end drops nothing";
    for (const char* name : {"negative", "gap", "unknown"})
        EXPECT_EQ(CLootDrops::DrawFromClass(pClasses.get(), name), -1) << name;
    EXPECT_EQ(CLootDrops::DrawFromClass(nullptr, "big"), -1);

    // A difficulty table without the difficulty's row tries no health or chi drop, yet draws its three numbers.
    MemTable difficulty(1, 9);
    difficulty.Set(0, 3, "100");
    difficulty.Set(0, 4, "100");
    difficulty.Set(0, 5, "big");
    const auto pDifficulty = ToTable(difficulty);
    CLootDrops loot;
    loot.m_sRewardPUpClass = "big";
    g_pQorBase->m_nRandomSeed = 1234;
    for (int draw = 0; draw < 3; ++draw)
        g_pQorBase->Random();
    const uint32_t afterThree = g_pQorBase->m_nRandomSeed;
    g_pQorBase->m_nRandomSeed = 1234;
    EXPECT_EQ(loot.RollPowerUp(pClasses.get(), pDifficulty.get(), 1), -1);
    EXPECT_EQ(g_pQorBase->m_nRandomSeed, afterThree);
}

const C2DA* g_pTestLootTable = nullptr;

TEST_F(CreatureFixture, ACreatureReadsItsLootRowOnEnteringPlayAndPaysItWhenItDies)
{
    LabelledTable rows(2, 9);
    const MemTable warden = LootRows();
    for (int32_t column = 0; column < 9; ++column)
        rows.Set(0, column, [&] {
            CQorString cell;
            warden.GetCell(0, column, cell);
            return std::string(cell.CStr());
        }());
    const auto pTable = ToTable(rows);
    g_pTestLootTable = pTable.get();
    const auto areasOwnTable = CLootDrops::s_pfnAreaLootTable;
    CLootDrops::s_pfnAreaLootTable = [](CArea*) { return g_pTestLootTable; };

    CLootDrops loot = CLootDrops::ForCreature();
    EXPECT_EQ(loot.LoadFromRow(pTable.get(), "nobody"), 0);
    EXPECT_EQ(loot.m_bRewardActive, 0) << "a missing row leaves the loot inactive";

    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetTag("warden");
    EXPECT_EQ(pCreature->m_LootDrops.m_bRewardActive, 0) << "a creature's loot waits for its row";
    pCreature->m_LootDrops.Setup(pCreature);
    EXPECT_EQ(pCreature->m_LootDrops.m_bRewardActive, 1);
    EXPECT_EQ(pCreature->m_LootDrops.m_nRewardXP, 10);
    EXPECT_EQ(pCreature->m_LootDrops.m_nRewardSilver, 8);
    EXPECT_EQ(pCreature->m_LootDrops.m_sRewardPUpClass, CQorString("orbs"));
    EXPECT_EQ(pCreature->m_LootDrops.m_bRewardRefresh, 0);
    EXPECT_EQ(pCreature->m_LootDrops.m_nRewardWeight, 1);
    // Without refresh a later set-up keeps the pools.
    pCreature->m_LootDrops.m_nRewardXP = 4;
    pCreature->m_LootDrops.Setup(pCreature);
    EXPECT_EQ(pCreature->m_LootDrops.m_nRewardXP, 4);

    // Its death pays the one unit of its weight.
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->SetExperience(100);
    pCreature->ApplyDeath(0, 0, 0);
    EXPECT_EQ(pPlayer->GetExperience(), 104u);
    EXPECT_EQ(pCreature->m_LootDrops.m_nRewardWeight, 0);

    CLootDrops::s_pfnAreaLootTable = areasOwnTable;
    g_pTestLootTable = nullptr;
}

} // namespace
