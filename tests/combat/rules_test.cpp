// The rules object's 2DA manager, the dying-type table and the crust-effect column lookup.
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
    EXPECT_EQ(table.Get(0, 5), 6);
    EXPECT_EQ(table.Get(0, 6), 0) << "only six columns are kept";
    EXPECT_EQ(table.Get(1, 0), 0);
    EXPECT_EQ(table.Get(1, 1), 9);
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

} // namespace
