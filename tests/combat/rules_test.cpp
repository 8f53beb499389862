// The rules object: its 2DA manager, the visual-effect index, the dice, the experience table, the gem
// rules and what it reads at start-up; the dying-type table and the crust-effect column lookup.
#include "combat/rules.h"

#include "base/2damanager.h"
#include "base/twoda_fixture.h"
#include "combat/crusteffect.h"
#include "combat/dyingtypes.h"
#include "combat/dyingtypetable.h"
#include "combat/visualeffect.h"
#include "platform/win32/system.h"

#include <array>
#include <memory>
#include <utility>

using namespace twodatest;
using vesktest::Build2DAText;
using vesktest::TwoDATable;

namespace
{

// Runs CRules and its helpers against small 2DA tables that the tests write themselves. Table()
// turns columns and rows into 2DA text, the fixture's Put2DA files it under a name, and Mount()
// follows the last Put2DA and precedes the objects that read the tables. The numbered tables are
// found through the master table "2DAs", where a table's row is its number, so a test that needs
// table 7 must list eight. State outside the CRules object, namely g_pRules, the random seed in
// g_pQorBase and the recipes shared by CGemRules objects, is set or checked by the tests that
// depend on it.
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
            // The single cell holds the table's own number, so a value read back tells which table
            // it came from: t3 gives 3.
            Put2DA(name, Table({"DefaultSoundSet"}, {{std::to_string(i)}}));
        }
        Put2DA("2DAs", Table({"File", "UseExcel", "Workbook", "Worksheet"}, rows));
    }
    // As PutTables, with `table` as table `index` (named "n<index>").
    void PutTablesWith(int count, int index, const std::string& table)
    {
        // This writes t0, t1 and so on together with a first master table. The master is then put
        // again under the same name with one entry changed to "n<index>", so the replaced table's
        // text stays behind but is no longer listed.
        PutTables(count);
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({i == index ? "n" + std::to_string(i) : "t" + std::to_string(i), "0", "****", "****"});
        Put2DA("2DAs", Table({"File", "UseExcel", "Workbook", "Worksheet"}, rows));
        Put2DA("n" + std::to_string(index), table);
    }
};

// Collects the warnings given while it lives.
class RulesWarningCapture
{
public:
    RulesWarningCapture()
    {
        setenv("VESK_WARNINGS", "1", 1);
        // The hook holds a pointer to this object, which is why copying is deleted below and why
        // the destructor removes the hook before m_sText goes away.
        SetDebugOutputHook([this](const char* text) { m_sText += text; });
    }
    ~RulesWarningCapture()
    {
        SetDebugOutputHook(nullptr);
        unsetenv("VESK_WARNINGS");
    }
    RulesWarningCapture(const RulesWarningCapture&) = delete;
    RulesWarningCapture& operator=(const RulesWarningCapture&) = delete;
    bool Holds(const char* text) const { return m_sText.find(text) != std::string::npos; }

private:
    std::string m_sText;
};

// A 2DA text whose rows carry the given labels (one "Model" column).
std::string LabelledRows(const std::vector<std::string>& labels)
{
    // Written by hand because Table() takes only cells and gives the caller no say over row
    // labels. The header starts with a tab, leaving the label column unnamed; the label "30" gives
    // the row "30", tab, "fx_30".
    std::string text = "2DA V2.0\n\n\tModel\n";
    for (const std::string& label : labels)
        text += label + "\tfx_" + label + "\n";
    return text;
}

// The index maps the number in a row's label to the row's position. The table has to be number 7,
// hence the eight listed tables.
TEST_F(RulesTest, VisualEffectsAreFoundByTheirLabelAndTheFirstOfTwoEqualLabelsWins)
{
    // Rows 0..5: out of order, two rows "12", and a label that is not a number (id 0).
    PutTablesWith(8, 7, LabelledRows({"30", "4", "17", "12", "12", "fire"}));
    Mount();
    CRules rules;
    vesktest::BoxCapture boxes;
    rules.Initialize();
    ASSERT_EQ(boxes.AssertCount(), 1);
    EXPECT_NE(boxes.Boxes()[0].text.find("Duplicate effectids 12 on rows 3 and 4 of the visual effect 2da"),
              std::string::npos)
        << boxes.Boxes()[0].text;
    // Six rows make five entries, because the second "12" on row 4 is reported and left out.
    EXPECT_EQ(rules.GetVisualEffectIndexCount(), 5);

    const struct
    {
        // Id 0 finds row 5 because "fire" reads as 0. Id 5 finds nothing although a row 5 exists,
        // which shows that the lookup goes by label and not by row position. Negative ids and ids
        // above the largest label give -1.
        int32_t id, row;
    } cases[] = {{30, 0}, {4, 1}, {17, 2}, {12, 3}, {0, 5}, {5, -1}, {31, -1}, {-4, -1}, {1000000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(rules.GetVisualEffectRow(c.id), c.row) << "effect id " << c.id;

    // The visual effects reach the index through the published rules object.
    g_pRules = &rules;
    EXPECT_EQ(GetVisualEffectRow(17), 2);
    // The global must not outlive the local rules object it points to, so it is cleared before the
    // test ends. This also sets up the check for the missing object.
    g_pRules = nullptr;
    EXPECT_EQ(GetVisualEffectRow(17), -1) << "no rules object";

    rules.Shutdown();
    EXPECT_EQ(rules.GetVisualEffectRow(30), -1) << "shutdown empties the index";
}

TEST_F(RulesTest, WithoutAVisualEffectTableTheIndexIsEmptyAfterAnAssertion)
{
    // Seven tables are numbered 0 to 6, so number 7 is the first one missing.
    PutTables(7);
    Mount();
    CRules rules;
    vesktest::BoxCapture boxes;
    rules.Initialize();
    EXPECT_EQ(boxes.AssertCount(), 1) << "the manager holds no table 7";
    EXPECT_EQ(rules.GetVisualEffectIndexCount(), 0);
    EXPECT_EQ(rules.GetVisualEffectRow(0), -1);
}

// The dice draw from the base generator: x = x * 22695477 + 1, each draw (x >> 16) & 0x7FFF.
TEST_F(RulesTest, DiceSumOneDrawOfTheBaseGeneratorPerDie)
{
    CRules rules;
    ASSERT_NE(g_pQorBase, nullptr);
    // Works out the roll independently and returns the final seed as well, so that a draw too many
    // or too few is caught even when the totals agree. From seed 0 the first state is 1, whose
    // upper bits give 0 and a die of 1; the next is 22695478, which gives 346, and 346 % 6 + 1 =
    // 5. The unsigned arithmetic wraps at 32 bits, as the generator needs.
    const auto expected = [](uint32_t seed, int dice, int sides) {
        int total = 0;
        for (int i = 0; i < dice; ++i)
        {
            seed = seed * 22695477u + 1u;
            total += int((seed >> 16) & 0x7FFFu) % sides + 1;
        }
        return std::make_pair(total, seed);
    };
    const struct
    {
        int32_t dice, sides;
        // The number of dice really rolled. Only the low 8 bits of the requested count are used:
        // 256 becomes 0 dice and 257 becomes 1.
        int drawn;
    } cases[] = {{3, 6, 3}, {1, 1, 1}, {2, 100, 2}, {5, 255, 5}, {0, 6, 0}, {256, 6, 0}, {257, 20, 1}};
    for (const auto& c : cases)
    {
        for (uint32_t seed : {0u, 12345u, 0xFFFFFFFFu})
        {
            g_pQorBase->m_nRandomSeed = seed;
            const auto [total, after] = expected(seed, c.drawn, c.sides);
            const int32_t rolled = rules.RollDice(c.dice, c.sides);
            EXPECT_EQ(rolled, total) << c.dice << "d" << c.sides << " from seed " << seed;
            // With no dice both bounds are 0, so the total must be 0 as well.
            EXPECT_GE(rolled, c.drawn);
            EXPECT_LE(rolled, c.drawn * c.sides);
            EXPECT_EQ(g_pQorBase->m_nRandomSeed, after) << "one draw per die";
        }
    }
}

TEST_F(RulesTest, DiceWithoutSidesGiveZeroWithAWarningAndDrawNothing)
{
    CRules rules;
    // Unlike the dice count, the sides are not cut to 8 bits first: 262 would then be a valid 6
    // and -6 would be 250, yet both must be refused. Valid sides run from 1 to 255.
    for (int32_t sides : {0, 256, -6, 262})
    {
        // A fresh capture for each value keeps an earlier warning from satisfying the check for a
        // later one.
        RulesWarningCapture warnings;
        g_pQorBase->m_nRandomSeed = 77;
        EXPECT_EQ(rules.RollDice(3, sides), 0) << sides << " sides";
        EXPECT_TRUE(warnings.Holds("CRules::RollDice")) << sides << " sides";
        EXPECT_EQ(g_pQorBase->m_nRandomSeed, 77u);
    }
}

TEST_F(RulesTest, ExperienceComesFromColumnZeroOfTable150AndIsUnreachablePastIt)
{
    // Number 150 needs 151 listed tables. The level is used directly as the row, so row 0 belongs
    // to level 0, and the text in the second column would show up if the wrong column were read.
    PutTablesWith(151, 150, Table({"XP", "Note"}, {{"0", "a"}, {"1000", "b"}, {"****", "c"}, {"0x20", "d"}}));
    Mount();
    CRules rules;
    rules.Initialize();
    const struct
    {
        // The level is cut to its low 8 bits before it is compared with the row count: 257 and
        // -255 both become 1 and read row 1, while 200 stays 200 and lies past the four rows.
        int32_t level, experience;
        const char* why;
    } cases[] = {
        {1, 1000, "column 0 of the level's row"},
        {2, 0, "an empty cell needs nothing"},
        {3, 32, "read like %i"},
        {4, 2147483647, "the row count"},
        {200, 2147483647, "past the table"},
        {257, 1000, "only the low 8 bits of the level count"},
        {-255, 1000, "a negative level is taken by its low 8 bits too"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.GetExperienceForLevel(c.level), c.experience) << c.why;

    // Level 0 has a row holding 0, so getting the maximum afterwards proves that the table is no
    // longer consulted.
    rules.Shutdown();
    EXPECT_EQ(rules.GetExperienceForLevel(0), 2147483647) << "without the table";
}

TEST_F(RulesTest, GemRecipesAreReadOnceForAllLiveObjectsAndKeptWhenOutOfOrder)
{
    // Columns 1 to 5 after the label; row 1 has its middle value above the third (reported, kept), row 2
    // an empty cell.
    Put2DA("recipes", Table({"Label", "A", "B", "C", "D", "E"}, {{"r0", "1", "2", "3", "4", "5"},
                                                                  {"r1", "5", "9", "7", "0", "0"},
                                                                  {"r2", "2", "2", "****", "6", "-1"}}));
    Mount();
    // The recipes are shared by the live objects and read when the count rises from zero. An
    // object left alive by another test would keep this table from being read.
    ASSERT_EQ(CGemRules::GetLiveCount(), 0);
    vesktest::BoxCapture boxes;
    auto first = std::make_unique<CGemRules>();
    // The check covers the first three values. Row 1 has 5, 9, 7 with 9 above 7; row 2 has 2, 2
    // and an empty cell that reads as 0, so its 2 is above 0. Both rows still count as recipes.
    EXPECT_EQ(boxes.AssertCount(), 2) << "rows 1 and 2: the middle value is not between the others";
    ASSERT_EQ(CGemRules::GetRecipeCount(), 3);
    const CGemRecipe* kept = CGemRules::GetRecipe(1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_aValues, (std::array<int32_t, 5>{5, 9, 7, 0, 0}));
    EXPECT_EQ(kept->m_nRow, 1);
    EXPECT_EQ(CGemRules::GetRecipe(2)->m_aValues, (std::array<int32_t, 5>{2, 2, 0, 6, -1}));
    EXPECT_EQ(CGemRules::GetRecipe(3), nullptr);
    EXPECT_EQ(CGemRules::GetRecipe(-1), nullptr);
    // The loop runs one step past either end on purpose: a slot number out of range gives the same
    // -1 as an empty slot.
    for (int32_t slot = -1; slot <= CGemRules::kSlotCount; ++slot)
        EXPECT_EQ(first->GetSlot(slot), -1);
    EXPECT_EQ(first->GetExtra(), -1);

    boxes.Clear();
    {
        CGemRules second;
        EXPECT_EQ(boxes.AssertCount(), 0) << "only the first live object reads the table";
        EXPECT_EQ(CGemRules::GetRecipeCount(), 3);
    }
    EXPECT_EQ(CGemRules::GetRecipeCount(), 3) << "the first one still holds them";
    first.reset();
    EXPECT_EQ(CGemRules::GetRecipeCount(), 0) << "the last one frees them";
}

TEST_F(RulesTest, InitializeReadsEveryPartAndShutdownFreesThem)
{
    PutTablesWith(8, 7, LabelledRows({"3"}));
    Put2DA("repute", Table({"Label", "F1"}, {{"player", "0"}}));
    Put2DA("recipes", Table({"Label", "A", "B", "C", "D", "E"}, {{"r0", "1", "2", "3", "4", "5"}}));
    Put2DA("focuseffects", Table({"Label", "Threshold", "Effect", "Param"},
                                 {{"a", "20", "5", "1.5"}, {"b", "****", "****", "****"}}));
    // The columns are generated up to the highest column constant used here, so the row is wide
    // enough for the name and the model-position column. Only the name is filled; the remaining
    // cells are empty.
    std::vector<std::string> animationColumns;
    for (int c = 0; c <= CAnimationContainer::kColFollowsModelPosition; ++c)
        animationColumns.push_back("C" + std::to_string(c));
    std::vector<std::string> animationRow(animationColumns.size(), "****");
    animationRow[CAnimationContainer::kColName] = "idle";
    Put2DA("animations", Table(animationColumns, {animationRow, animationRow}));
    Mount();

    CRules rules;
    EXPECT_EQ(rules.Initialize(), 1);
    // The 0 comes from the "player" row, column F1. After Shutdown the same query gives 50, so
    // this value can't be mistaken for the default.
    EXPECT_EQ(rules.GetFactions().GetReputation(1, 0), 0);
    EXPECT_EQ(CGemRules::GetRecipeCount(), 1);
    ASSERT_EQ(rules.GetFocusEffects().GetCount(), 2);
    EXPECT_EQ(rules.GetFocusEffects().GetRecord(0)->m_nThreshold, 20);
    EXPECT_EQ(rules.GetFocusEffects().GetRecord(0)->m_nEffectRow, 5);
    EXPECT_FLOAT_EQ(rules.GetFocusEffects().GetRecord(0)->m_fParameter, 1.5f);
    EXPECT_EQ(rules.GetFocusEffects().GetRecord(1)->m_nThreshold, 0) << "empty cells read as 0";
    EXPECT_EQ(rules.GetFocusEffects().GetRecord(2), nullptr);
    EXPECT_EQ(rules.GetAnimationContainer().GetCount(), 2);
    EXPECT_EQ(rules.GetVisualEffectRow(3), 0);

    // Initialising again reads everything afresh rather than adding to it.
    EXPECT_EQ(rules.Initialize(), 1);
    EXPECT_EQ(rules.GetFocusEffects().GetCount(), 2);
    EXPECT_EQ(rules.GetVisualEffectIndexCount(), 1);

    rules.Shutdown();
    EXPECT_EQ(rules.GetFactions().GetReputation(1, 0), 50);
    EXPECT_EQ(CGemRules::GetRecipeCount(), 0);
    EXPECT_EQ(rules.GetFocusEffects().GetCount(), 0);
    EXPECT_EQ(rules.GetAnimationContainer().GetCount(), 0);
    EXPECT_EQ(rules.GetVisualEffectIndexCount(), 0);
}

TEST_F(RulesTest, InitializeLoadsTheNumberedTablesAndShutdownDropsThem)
{
    // Four tables are just enough, since the appearance table is number 3.
    PutTables(4);
    Mount();
    CRules rules;
    EXPECT_EQ(rules.Initialize(), 1);
    ASSERT_NE(rules.Get2DAManager(), nullptr);
    ASSERT_NE(rules.GetAppearanceTable(), nullptr);
    // Starts at a value the table does not hold, so a call that leaves it untouched is noticed.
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
    // The capture starts only after Initialize, which raises its own assertion when table 7 is
    // absent. The one counted below therefore belongs to GetAppearanceTable.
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
    // The caller releases the rows explicitly; afterwards the row count and the pointer are both
    // reset, so the table reads as empty.
    FreeDyingTypeTable(table);
    EXPECT_EQ(table.m_nRows, 0);
    EXPECT_EQ(table.m_pValues, nullptr);
}

TEST_F(RulesTest, CrustColumnsComeFromTables7And110)
{
    PutTables(8);
    // Replaces the text of t7 under its existing name, so the master table needs no change.
    Put2DA("t7", Table({"Model", "Sound", "LowGoreModel"}, {{"m", "s", "l"}}));
    Mount();
    CRules rules;
    rules.Initialize();
    // LoadCrustEffectColumns takes no argument and finds its tables through the global. The
    // results are plain column numbers, so they stay valid after the pointer is cleared.
    g_pRules = &rules;
    LoadCrustEffectColumns();
    g_pRules = nullptr;
    EXPECT_EQ(g_CrustEffectColumns.model, 0);
    EXPECT_EQ(g_CrustEffectColumns.sound, 1);
    EXPECT_EQ(g_CrustEffectColumns.lowGoreModel, 2);
    // There are two ways to get -1: table 7 exists but has no such column, while for ampFile the
    // whole table is missing.
    EXPECT_EQ(g_CrustEffectColumns.rumblePattern, -1);
    EXPECT_EQ(g_CrustEffectColumns.ampFile, -1) << "no table 110";
}

} // namespace
