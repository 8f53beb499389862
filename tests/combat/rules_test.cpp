// The rules object's 2DA manager, the dying-type table and the crust-effect registry.
#include "combat/rules.h"

#include "base/2damanager.h"
#include "base/twoda_fixture.h"
#include "combat/crusteffect.h"
#include "combat/dyingtypes.h"
#include "combat/dyingtypetable.h"

using namespace twodatest;
using vesktest::Build2DAText;
using vesktest::TwoDATable;

namespace
{

std::string Table(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows)
{
    TwoDATable table;
    table.columns = columns;
    for (const auto& row : rows)
        table.Row(row);
    return Build2DAText(table);
}

class RulesTest : public TwoDATest
{
protected:
    // A master table listing `count` tables t0, t1, ...; table 3 has a "DefaultSoundSet" column.
    void PutTables(int count)
    {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "t" + std::to_string(i);
            rows.push_back({name, "0", "****", "****"});
            Put2DA(name, Table({"DefaultSoundSet"}, {{std::to_string(i)}}));
        }
        Put2DA("2DAs", Table({"File", "UseExcel", "Workbook", "Worksheet"}, rows));
    }
};

TEST_F(RulesTest, InitializeLoadsTheNumberedTablesAndShutdownDropsThem)
{
    PutTables(4);
    Mount();
    CRules rules;
    EXPECT_EQ(rules.Initialize(), 1);
    ASSERT_NE(rules.Get2DAManager(), nullptr);
    ASSERT_NE(rules.GetAppearanceTable(), nullptr);
    int32_t value = -1;
    EXPECT_TRUE(rules.GetAppearanceTable()->GetInt(0, "DefaultSoundSet", value));
    EXPECT_EQ(value, 3);

    rules.Shutdown();
    EXPECT_EQ(rules.Get2DAManager(), nullptr);
    EXPECT_EQ(rules.GetTable(0), nullptr);
}

TEST_F(RulesTest, AppearanceTableAssertsWhenTheManagerHasTooFewTables)
{
    PutTables(3);
    Mount();
    CRules rules;
    rules.Initialize();
    vesktest::BoxCapture boxes;
    EXPECT_EQ(rules.GetAppearanceTable(), nullptr);
    EXPECT_EQ(boxes.AssertCount(), 1);
}

TEST_F(RulesTest, DyingTypesReadSixIntegersPerRowAndFreeCleanly)
{
    Put2DA("dyingType", Table({"A", "B", "C", "D", "E", "F", "G"},
                              {{"1", "2", "3", "4", "5", "6", "7"}, {"****", "9", "x", "0", "0", "0", "0"}}));
    Mount();
    CDyingTypeTable table;
    ASSERT_EQ(LoadDyingTypeTable(table), 1);
    EXPECT_EQ(table.m_nRows, 2);
    // Columns 1 to 6: the first column names the row.
    EXPECT_EQ(table.Get(0, 0), 2);
    EXPECT_EQ(table.Get(0, 5), 7);
    EXPECT_EQ(table.Get(0, 6), 0) << "only six columns are kept";
    EXPECT_EQ(table.Get(1, 0), 9);
    EXPECT_EQ(table.Get(1, 1), 0) << "not a number";
    // Loading again replaces the rows (no leak); freeing empties.
    ASSERT_EQ(LoadDyingTypeTable(table), 1);
    FreeDyingTypeTable(table);
    EXPECT_EQ(table.m_nRows, 0);
    EXPECT_EQ(table.m_pValues, nullptr);
}

TEST_F(RulesTest, CrustColumnsComeFromTables7And110)
{
    PutTables(8);
    Put2DA("t7", Table({"Model", "Sound", "LowGoreModel"}, {{"m", "s", "l"}}));
    Mount();
    CRules rules;
    rules.Initialize();
    g_pRules = &rules;
    LoadCrustEffectColumns();
    g_pRules = nullptr;
    EXPECT_EQ(g_CrustEffectColumns.model, 0);
    EXPECT_EQ(g_CrustEffectColumns.sound, 1);
    EXPECT_EQ(g_CrustEffectColumns.lowGoreModel, 2);
    EXPECT_EQ(g_CrustEffectColumns.rumblePattern, -1);
    EXPECT_EQ(g_CrustEffectColumns.ampFile, -1) << "no table 110";
}

TEST(CrustEffectTest, LiveCrustsAreFoundByOwnerAndRowAndEndWithTheirTime)
{
    CCrustEffect::ClearAll();
    EXPECT_EQ(CCrustEffect::Create(-1, 5, 3, -1, 1, 0, 1), nullptr);
    CCrustEffect* crust = CCrustEffect::Create(181, 5, 3, -1, 1, 0, 1);
    ASSERT_NE(crust, nullptr);
    EXPECT_EQ(CCrustEffect::Find(5, 181), crust);
    EXPECT_EQ(CCrustEffect::Find(6, 181), nullptr);
    CCrustEffect::UpdateAll(CCrustEffect::kDefaultDuration * 0.5f);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 1);
    CCrustEffect::UpdateAll(CCrustEffect::kDefaultDuration * 0.5f);
    EXPECT_EQ(CCrustEffect::Find(5, 181), nullptr);

    CCrustEffect::Create(185, 1, 3, -1, 1, 0, 1);
    CCrustEffect::ClearAll();
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);
}

// A crust lasts its timer in milliseconds, or until it is ended; asking for a live one again starts it over
// with the new timer rather than making a second one (owners are not judged without the object storage).
TEST(CrustEffectTest, ACrustLastsItsTimerOrUntilEndedAndIsStartedOverWhenAskedAgain)
{
    struct Case
    {
        const char* what;
        int32_t timerMs;
        float aliveAfter;  // seconds it is still live after
        float goneAfter;   // seconds by which it has ended (0: never on its own)
    };
    const Case cases[] = {
        {"2.5 s", 2500, 2.4f, 2.6f},
        {"by its animation: the default", CCrustEffect::kTimerByAnimation, 0.9f, 1.1f},
        {"until ended", CCrustEffect::kTimerUntilEnded, 60.0f, 0.0f},
        {"no time", 0, 0.0f, 0.01f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCrustEffect::ClearAll();
        CCrustEffect* crust = CCrustEffect::Create(124, 7, 0, c.timerMs, 1, 0, 1);
        ASSERT_NE(crust, nullptr);
        EXPECT_EQ(crust->IsHeldUntilEnded(), c.timerMs == CCrustEffect::kTimerUntilEnded);
        if (c.aliveAfter > 0.0f)
        {
            for (float t = 0.0f; t + 0.1f <= c.aliveAfter + 1e-4f; t += 0.1f)
                CCrustEffect::UpdateAll(0.1f);
            EXPECT_EQ(CCrustEffect::Find(7, 124), crust);
        }
        if (c.goneAfter > 0.0f)
        {
            CCrustEffect::UpdateAll(c.goneAfter - c.aliveAfter);
            EXPECT_EQ(CCrustEffect::Find(7, 124), nullptr);
        }
        else
        {
            CCrustEffect::End(crust);
            CCrustEffect::UpdateAll(0.0f);
            EXPECT_EQ(CCrustEffect::Find(7, 124), nullptr) << "an ended crust goes";
        }
    }

    // Asked again: the same crust, its timer started over (and a held one now timed); an ending one revives.
    CCrustEffect::ClearAll();
    CCrustEffect* held = CCrustEffect::Create(16, 7, 0, CCrustEffect::kTimerUntilEnded, 1, 0, 1);
    CCrustEffect::UpdateAll(0.5f);
    EXPECT_EQ(CCrustEffect::Create(16, 7, 0, 1000, 1, 0, 1), held);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 1);
    EXPECT_FALSE(held->IsHeldUntilEnded());
    CCrustEffect::UpdateAll(0.9f);
    EXPECT_EQ(CCrustEffect::Find(7, 16), held);
    CCrustEffect::End(held);
    EXPECT_EQ(CCrustEffect::Create(16, 7, 0, CCrustEffect::kTimerUntilEnded, 1, 0, 1), held);
    CCrustEffect::UpdateAll(5.0f);
    EXPECT_EQ(CCrustEffect::Find(7, 16), held) << "started again before it went";
    CCrustEffect::ClearAll();
}

} // namespace
