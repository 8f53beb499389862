// The 2DA manager: numbered slots from the master table "2DAs", null slots for tables that fail, and the
// Excel switch.
#include "base/2damanager.h"
#include "support/xlsbuilder.h"
#include "twoda_fixture.h"

using namespace twodatest;
using vesktest::Build2DAText;
using vesktest::TwoDATable;

namespace
{

TwoDATable Master(const std::vector<std::vector<std::string>>& rows)
{
    TwoDATable master;
    master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
    for (const auto& row : rows)
        master.Row(row);
    return master;
}

std::string Small(const std::string& tag)
{
    TwoDATable table;
    table.columns = {"Tag"};
    table.Row({tag});
    return Build2DAText(table);
}

std::string TagOf(const C2DA* table)
{
    CQorString tag;
    if (table)
        table->GetString(0, "tag", tag);
    return tag.CStr();
}

class TwoDAManagerTest : public TwoDATest
{
protected:
    void SetUp() override
    {
        TwoDATest::SetUp();
        m_nSavedNoExcel = g_bNoExcel;
        g_bNoExcel = 1; // as the application sets it
    }
    void TearDown() override
    {
        g_bNoExcel = m_nSavedNoExcel;
        TwoDATest::TearDown();
    }

    int32_t m_nSavedNoExcel = 0;
};

} // namespace

TEST_F(TwoDAManagerTest, FailedRowsLeaveNullSlotsAndLaterRowsStillLoad)
{
    Put2DA("2das", Build2DAText(Master({
                       {"tzero", "0", "", ""},
                       {"", "0", "", ""},              // no file name
                       {"ttwo", "1", "book", "sheet"}, // Excel asked for, but the switch is off
                       {"tmissing", "0", "", ""},      // no such resource
                       {"tfour", "0", "", ""},
                   })));
    Put2DA("tzero", Small("zero"));
    Put2DA("ttwo", Small("two"));
    Put2DA("tfour", Small("four"));
    Mount();

    C2DAManager manager;
    EXPECT_EQ(manager.GetUseExcel(), 0);
    EXPECT_EQ(manager.LoadTables(), 0);
    ASSERT_EQ(manager.GetTableCount(), 5);
    EXPECT_EQ(TagOf(manager.GetTable(0)), "zero");
    EXPECT_EQ(manager.GetTable(1), nullptr);
    EXPECT_EQ(TagOf(manager.GetTable(2)), "two");
    EXPECT_EQ(manager.GetTable(3), nullptr);
    EXPECT_EQ(TagOf(manager.GetTable(4)), "four");
    EXPECT_EQ(manager.GetTable(5), nullptr);
    EXPECT_EQ(manager.GetTable(-1), nullptr);

    // Loading again replaces the tables rather than adding to them.
    EXPECT_EQ(manager.LoadTables(), 0);
    EXPECT_EQ(manager.GetTableCount(), 5);
    EXPECT_EQ(manager.UnloadTables(), 1);
    EXPECT_EQ(manager.GetTableCount(), 0);
    EXPECT_EQ(manager.GetMasterTable(), nullptr);
    EXPECT_EQ(manager.GetTable(0), nullptr);
}

TEST_F(TwoDAManagerTest, AllTablesLoadedGivesOne)
{
    Put2DA("2das", Build2DAText(Master({{"tzero", "0", "", ""}, {"tzero", "0", "", ""}})));
    Put2DA("tzero", Small("zero"));
    Mount();
    C2DAManager manager;
    EXPECT_EQ(manager.LoadTables(), 1);
    EXPECT_EQ(TagOf(manager.GetTable(1)), "zero");
    // Two rows naming one file: two tables reading one parse.
    ASSERT_NE(manager.GetTable(0), manager.GetTable(1));
    EXPECT_TRUE(manager.GetTable(0)->SharesParseWith(*manager.GetTable(1)));
    manager.GetTable(0)->Unload();
    EXPECT_EQ(TagOf(manager.GetTable(1)), "zero");
}

TEST_F(TwoDAManagerTest, MissingMasterTableLeavesNoTables)
{
    Mount();
    C2DAManager manager;
    EXPECT_EQ(manager.LoadTables(), 0);
    EXPECT_EQ(manager.GetTableCount(), 0);
    EXPECT_EQ(manager.GetTable(0), nullptr);
}

TEST_F(TwoDAManagerTest, ExcelSwitchFollowsTheProcessFlagAndFallsBackToTheFile)
{
    Put2DA("2das", Build2DAText(Master({
                       {"tzero", "1", "book", "Stats"},
                       {"tzero", "1", "absentbook", "Stats"},
                       {"tzero", "1", "..\\override\\book", "Stats"},
                       {"tzero", "1", "book", "NoSuchSheet"},
                   })));
    Put2DA("tzero", Small("zero"));
    TwoDATable stats;
    stats.columns = {"Tag"};
    stats.Row({"excel"});
    vesktest::XlsWorkbook workbook;
    vesktest::AddTableSheet(workbook, "Stats", stats);
    Put("override/book.xls", vesktest::BuildXls(workbook));
    Mount();

    g_bNoExcel = 0;
    C2DAManager manager;
    g_bNoExcel = 1; // only the value at construction counts
    EXPECT_EQ(manager.GetUseExcel(), 1);
    EXPECT_EQ(manager.LoadTables(), 1);
    EXPECT_EQ(TagOf(manager.GetTable(0)), "excel");
    EXPECT_TRUE(manager.GetTable(0)->IsPacked());
    // An absent workbook, or a name that would leave its folder, falls back to "File".
    EXPECT_EQ(TagOf(manager.GetTable(1)), "zero");
    EXPECT_EQ(TagOf(manager.GetTable(2)), "zero");
    // A workbook that opens without the worksheet still counts as loaded, with an empty table.
    ASSERT_NE(manager.GetTable(3), nullptr);
    EXPECT_EQ(manager.GetTable(3)->GetRowCount(), 0);
}
