// The faction table: reputations from the "repute" table by (column, row), the outside value, the
// change list and its saved form, and the rules object reading it.
#include "combat/factions.h"

#include "base/2damanager.h"
#include "base/twoda_fixture.h"
#include "combat/rules.h"
#include "support/gffbuilder.h"

#include <functional>

using namespace twodatest;
using vesktest::Build2DAText;
using vesktest::TwoDATable;

namespace
{

// Three factions: column F1..F3, rows 0..2. Faction 2 regards row 0 as an enemy (0); row 1 holds an empty
// cell and a value past a byte.
std::string ReputeText(bool square = true)
{
    // With square set to false the last row is left out, which leaves three faction columns over
    // two rows.
    TwoDATable table;
    table.columns = {"Label", "F1", "F2", "F3"};
    table.Row({"player", "100", "0", "50"});
    // "****" marks an empty cell in a 2DA. 300 does not fit a byte and reads back as 300 - 256 =
    // 44.
    table.Row({"friend", "100", "****", "300"});
    if (square)
        table.Row({"beast", "50", "50", "100"});
    return Build2DAText(table);
}

class FactionsTest : public TwoDATest
{
};

// Pairs are given as (column, row), with columns counted from 1 because column 0 holds the labels,
// and rows counted from 0. So (2, 0) is the F2 cell of the "player" row.
TEST_F(FactionsTest, ReputationsComeFromTheTableAndPairsOutsideItReadAsFifty)
{
    Put2DA("repute", ReputeText());
    Mount();
    CFactions factions;
    ASSERT_TRUE(factions.Load());
    EXPECT_EQ(factions.GetColumnCount(), 3);
    EXPECT_EQ(factions.GetRowCount(), 3);
    struct Case
    {
        int32_t column, row, expected;
        const char* why;
    };
    // The cases sit on both sides of each edge: columns 0 and 4 around the valid 1 to 3, and rows
    // -1 and 3 around the valid 0 to 2. Outside pairs give the neutral 50, while an empty cell
    // inside the table gives 0.
    const Case cases[] = {
        {2, 0, 0, "faction 2 regards row 0 as an enemy"},
        {1, 0, 100, "column 1 is the first faction column"},
        {2, 1, 0, "an empty cell reads as 0"},
        {3, 1, 300 & 0xFF, "only the low byte is kept"},
        {0, 0, 50, "column 0 is the label, outside the table"},
        {4, 0, 50, "past the last column"},
        {1, 3, 50, "a row equal to the row count"},
        {1, -1, 50, "a negative row"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(factions.GetReputation(c.column, c.row), c.expected) << c.why;

    // A refused write must leave no record either, since the change list is what gets saved.
    factions.SetReputation(9, 0, 7);
    EXPECT_EQ(factions.GetChangeCount(), 0) << "a write outside the table is ignored";
}

// Load reports the missing table by returning false, but the object stays usable and answers 50.
TEST_F(FactionsTest, WithoutATableEveryPairReadsFifty)
{
    Mount();
    CFactions factions;
    EXPECT_FALSE(factions.Load());
    EXPECT_EQ(factions.GetReputation(1, 0), 50);
}

TEST_F(FactionsTest, ATableThatIsNotSquareIsStillRead)
{
    Put2DA("repute", ReputeText(false));
    Mount();
    CFactions factions;
    ASSERT_TRUE(factions.Load()) << "a table that is not square only warns";
    EXPECT_EQ(factions.GetRowCount(), 2);
    // 0 differs from the outside value 50, so this shows that the table was really read.
    EXPECT_EQ(factions.GetReputation(2, 0), 0);
    EXPECT_EQ(factions.GetReputation(1, 2), 50);
}

TEST_F(FactionsTest, OnlyChangesAreSavedOncePerPairAndALoadReplaysThemOverTheTable)
{
    Put2DA("repute", ReputeText());
    Mount();
    CFactions factions;
    ASSERT_TRUE(factions.Load());
    // The third call changes a pair that already has a record. It overwrites the 40 with 0 in
    // place, so the list stays (3, 2) and then (1, 0).
    factions.SetReputation(3, 2, 40);
    factions.SetReputation(1, 0, 5);
    factions.SetReputation(3, 2, 0);
    EXPECT_EQ(factions.GetChangeCount(), 2) << "the same pair twice keeps one record";

    const vesktest::Bytes image = vesktest::BuildGff("TST ", [&](CResGFF& gff, const CResStruct& top) {
        EXPECT_EQ(factions.SaveToGff(gff, top), 1);
    });
    vesktest::ServicedGff gff(image, "TST ");
    ASSERT_EQ(gff.Result(), 1);
    CResStruct top;
    ASSERT_TRUE(gff.GetTopLevelStruct(&top));
    CResList list;
    ASSERT_TRUE(gff.GetListField(&list, &top, "FactionList"));
    ASSERT_EQ(gff.GetListCount(&list), 2);
    CResStruct first;
    ASSERT_TRUE(gff.GetListElement(&first, &list, 0));
    // Starts at 1 so that the 0 expected below has to be written by the reader. The 99 is the
    // default for a missing field, and the saver leaves the field out when the reputation is 0.
    int32_t found = 1;
    gff.ReadFieldByte(&first, "FactionRep", &found, 99);
    EXPECT_EQ(found, 0) << "a reputation of 0 is not written";
    EXPECT_EQ(gff.ReadFieldDword(&first, "FactionPC", nullptr, 0), 3u) << "records keep the order of first change";

    CFactions loaded;
    // Load is not called on this object: LoadFromGff reads the table itself and then applies the
    // saved changes on top of it.
    loaded.LoadFromGff(gff, top);
    // The table has 100 for this pair, so the 0 can only come from the replayed record.
    EXPECT_EQ(loaded.GetReputation(3, 2), 0) << "the missing field loads back as 0";
    EXPECT_EQ(loaded.GetReputation(1, 0), 5);
    EXPECT_EQ(loaded.GetReputation(2, 0), 0) << "the rest is the table's";
    EXPECT_EQ(loaded.GetReputation(1, 1), 100);
    EXPECT_EQ(loaded.GetChangeCount(), 2) << "the replayed changes are saved again";
}

// A saved list comes from anyone: elements that name no pair of the table, carry other field types or lack
// fields change nothing the table does not have, and the rest still load.
TEST_F(FactionsTest, SavedChangesOutsideTheTableOrMalformedAreDropped)
{
    Put2DA("repute", ReputeText());
    Mount();
    const vesktest::Bytes image = vesktest::BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        CResList list;
        ASSERT_TRUE(gff.AddListField(&list, &top, "FactionList"));
        // Appends one list element and lets the caller write just the fields its case needs, so
        // that a field can be left out or given another type.
        const auto add = [&](const std::function<void(const CResStruct&)>& fill) {
            CResStruct element;
            ASSERT_TRUE(gff.AddListElement(&element, &list, 0));
            fill(element);
        };
        // Without FactionPC the column reads as 0, which is the label column, so the element is
        // dropped.
        add([&](const CResStruct& e) { gff.WriteFieldByte(&e, 9, "FactionRep"); });  // pair (0, 0)
        add([&](const CResStruct& e) {
            gff.WriteFieldDword(&e, 0xFFFFFFFFu, "FactionPC");
            gff.WriteFieldByte(&e, 9, "FactionRep");
        });
        add([&](const CResStruct& e) {
            gff.WriteFieldDword(&e, 1, "FactionPC");
            // Cut to 16 bits this row would become 0 and name the valid pair (1, 0). The check
            // that (1, 0) still reads 100 shows that the full value is tested against the table.
            gff.WriteFieldDword(&e, 0x10000u, "FactionPCA");
            gff.WriteFieldByte(&e, 9, "FactionRep");
        });
        add([&](const CResStruct& e) {
            gff.WriteFieldDword(&e, 2, "FactionPC");
            gff.WriteFieldDword(&e, 1, "FactionPCA");
            gff.WriteFieldInt(&e, 77, "FactionRep");  // not a byte: read as the default 0
        });
        add([&](const CResStruct& e) {
            gff.WriteFieldDword(&e, 3, "FactionPC");
            gff.WriteFieldByte(&e, 20, "FactionRep");
        });
    });
    vesktest::ServicedGff gff(image, "TST ");
    ASSERT_EQ(gff.Result(), 1);
    CResStruct top;
    ASSERT_TRUE(gff.GetTopLevelStruct(&top));
    CFactions factions;
    factions.LoadFromGff(gff, top);
    // Of the five elements, the first three name no pair of the table and are dropped. The last
    // two are kept, for (2, 1) and (3, 0).
    EXPECT_EQ(factions.GetChangeCount(), 2);
    EXPECT_EQ(factions.GetReputation(2, 1), 0);
    EXPECT_EQ(factions.GetReputation(3, 0), 20) << "a missing row field is row 0";
    EXPECT_EQ(factions.GetReputation(1, 0), 100) << "the table's own value";

    // A save without the list is the table alone.
    const vesktest::Bytes empty = vesktest::BuildGff("TST ", [](CResGFF&, const CResStruct&) {});
    vesktest::ServicedGff bare(empty, "TST ");
    ASSERT_TRUE(bare.GetTopLevelStruct(&top));
    // The same object is loaded again, so its two earlier changes must go: the count falls to 0
    // and (3, 0) returns from 20 to the table's 50.
    factions.LoadFromGff(bare, top);
    EXPECT_EQ(factions.GetChangeCount(), 0);
    EXPECT_EQ(factions.GetReputation(3, 0), 50);
}

TEST_F(FactionsTest, TheRulesObjectReadsFactions)
{
    // Nineteen numbered tables, the fighting styles at 18.
    TwoDATable master;
    master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
    // The position in this list is the table's number. Numbers 0 to 17 can share one filler table,
    // because only 18 needs real content here.
    for (int i = 0; i < 19; ++i)
        master.Row({i == 18 ? "styles" : "filler", "0", "****", "****"});
    Put2DA("2DAs", Build2DAText(master));
    TwoDATable filler;
    filler.columns = {"A"};
    filler.Row({"0"});
    Put2DA("filler", Build2DAText(filler));
    TwoDATable styles;
    // Gives 16 columns, C0 to C15, so each row below needs 16 cells. The 6 in the first row falls
    // in C15.
    for (int c = 0; c <= 15; ++c)
        styles.columns.push_back("C" + std::to_string(c));
    styles.Row({"a", "****", "****", "****", "****", "****", "****", "****", "****", "****", "****", "****", "****",
                "****", "****", "6"});
    styles.Row({"b", "****", "****", "****", "****", "****", "****", "****", "****", "****", "****", "****", "****",
                "****", "****", "****"});
    Put2DA("styles", Build2DAText(styles));
    Put2DA("repute", ReputeText());
    Mount();

    CRules rules;
    rules.Initialize();
    // 0 is the table's own value for this pair and not the outside value, so Initialize must have
    // loaded the factions.
    EXPECT_EQ(rules.GetFactions().GetReputation(2, 0), 0);
    rules.Shutdown();
    EXPECT_EQ(rules.GetFactions().GetReputation(2, 0), 50) << "shutdown empties the table";
}

} // namespace
