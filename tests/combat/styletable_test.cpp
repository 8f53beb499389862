// The fighting-style table: entries from the style table's columns, moves and animation records from the
// style-source table's 2DAs or compiled blocks, the shared animation table and chained lookups, and
// damaged or missing sources.
#include "combat/styletable.h"

#include "base/2da.h"
#include "base/twoda_fixture.h"
#include "platform/win32/system.h"
#include "support/xlsbuilder.h"
#include "writers/stylewriter.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace twodatest;
using vesktest::Build2DAText;
using vesktest::TwoDATable;

namespace
{

// StyleTestRow does not check its column numbers, so each count must be above the highest column a
// test fills. The style rows go up to column 40, which needs 41 columns.
constexpr int kStyleColumns = 41;
constexpr int kMoveColumns = 14;
constexpr int kAnimColumns = 42;

// A row of `columns` empty cells with the given (column, text) cells set; column 0 is the row's name.
std::vector<std::string> StyleTestRow(int columns, const std::string& name,
                                      std::initializer_list<std::pair<int, std::string>> cells)
{
    // All cells start empty, and only the listed ones are filled, so a test names just the columns
    // it is about. If a column is listed twice, the later text wins; listing column 0 would
    // replace the name.
    std::vector<std::string> row(size_t(columns), "");
    row[0] = name;
    for (const auto& [column, text] : cells)
        row[size_t(column)] = text;
    return row;
}

// Makes only the header, with the columns named C0, C1 and so on; the caller adds the rows. With
// such names a loader can find these columns only by position.
TwoDATable StyleTestTable(int columns)
{
    TwoDATable table;
    for (int c = 0; c < columns; ++c)
        table.columns.push_back("C" + std::to_string(c));
    return table;
}

// The style-source table: rows 0..33, each naming its move and animation 2DAs ("" for none).
TwoDATable StyleTestSources(const std::vector<std::pair<std::string, std::string>>& rows, int useExcelRow = -1)
{
    TwoDATable table;
    table.columns = {"Label", "UseExcel", "Workbook", "MoveWorksheet", "AnimSoundWorksheet", "Move2DA", "AnimSound2DA"};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The default of -1 matches no row, so no row uses the workbook unless a test asks for it.
        // The chosen row keeps its 2DA names too, which lets one row be read either way.
        const bool excel = int(i) == useExcelRow;
        table.Row({"r", excel ? "1" : "0", excel ? "styles" : "", excel ? "Moves" : "", excel ? "Anims" : "",
                   rows[i].first, rows[i].second});
    }
    return table;
}

// `count` animation records named "<prefix><i>", each with its index as base health damage.
TwoDATable StyleTestAnims(const std::string& prefix, int count)
{
    // Column 1 takes the name and column 5 the number, so the prefix "own" with a count of 6 gives
    // own0 to own5. The names tell a test which table a record came from.
    TwoDATable table = StyleTestTable(kAnimColumns);
    for (int i = 0; i < count; ++i)
        table.Row(StyleTestRow(kAnimColumns, "a", {{1, prefix + std::to_string(i)}, {5, std::to_string(i)}}));
    return table;
}

// Captures the warnings the loaders give (they are only formatted while warnings are switched on).
class StyleWarnings
{
public:
    // Must be created before the load whose warnings a test wants to see. The hook keeps a pointer
    // to this object, so the object has to stay where it is until its destructor takes the hook
    // away.
    StyleWarnings()
    {
        setenv("VESK_WARNINGS", "1", 1);
        SetDebugOutputHook([this](const char* text) { m_sText += text; });
    }
    ~StyleWarnings()
    {
        SetDebugOutputHook(nullptr);
        unsetenv("VESK_WARNINGS");
    }
    bool Saw(const std::string& text) const { return m_sText.find(text) != std::string::npos; }
    const std::string& Text() const { return m_sText; }

private:
    std::string m_sText;
};

// Each test first puts its 2DAs, blocks or workbook, then calls LoadTable once, and reads the
// results through m_Table. The fixture owns the two source 2DAs, so a test can load the table from
// them a second time.
class StyleTableTest : public TwoDATest
{
protected:
    // The tables let go of their resources before the resource manager goes.
    void TearDown() override
    {
        m_Table.Unload();
        m_pStyles.reset();
        m_pSources.reset();
        TwoDATest::TearDown();
    }
    // Loads the tables put so far under "styles" and "sources" into m_Table.
    void LoadTable(bool useExcel = false)
    {
        // Mounting comes after the puts and before the two loads, which look their tables up by
        // name in the mounted data.
        Mount();
        m_pStyles = Load("styles");
        m_pSources = Load("sources");
        m_Table.Load(m_pStyles.get(), m_pSources.get(), useExcel);
    }
    // Stores a compiled block under its resource name. The tests use MAI_ for moves and AAI_ for
    // animations, followed by the source row that the style names in column 4.
    void PutBlock(const std::string& name, const veskwriters::Bytes& bytes)
    {
        Put("override/" + name + ".pvd", std::string(bytes.begin(), bytes.end()));
    }
    // The sample layout: style 0 from 2DAs (chained), style 1 from compiled blocks, style 2 not loaded,
    // style 3 with no source at all; shared animations (row 33) with 40 records.
    void PutSampleStyles()
    {
        TwoDATable styles = StyleTestTable(kStyleColumns);
        // Column 4 names the source row, column 9 chains the style to the shared animations and
        // column 15 holds the school. Nearly every value differs, so a column read into the wrong
        // field shows up in the checks.
        styles.Row(StyleTestRow(kStyleColumns, "text", {{1, "100"}, {2, "200"}, {3, "ic_text"}, {4, "0"}, {7, "30"},
                                                        {8, "st_text"}, {9, "1"}, {14, "0"}, {15, "1"}, {16, "11"},
                                                        {17, "12"}, {19, "Text"}, {23, "2.5"}, {27, "13"},
                                                        {39, "third"}, {40, "second"}}));
        // Source row 1 names no 2DAs, so this style has to take the blocks MAI_1 and AAI_1. The -4
        // in column 14 is there for the fallback speed.
        styles.Row(StyleTestRow(kStyleColumns, "block", {{1, "101"}, {4, "1"}, {14, "-4"}, {15, "2"}, {19, "Block"}}));
        // The other cells hold real values on purpose: zeros read from this style then prove that
        // the row was skipped, not that it was empty.
        styles.Row(StyleTestRow(kStyleColumns, "off", {{1, "102"}, {2, "202"}, {4, "0"}, {7, "9"}, {15, "3"}}));
        // Source row 5 exists but names no 2DAs, and no block is put for it, so this style ends up
        // with the default records.
        styles.Row(StyleTestRow(kStyleColumns, "none", {{4, "5"}, {14, "1.25"}}));
        Put2DA("styles", Build2DAText(styles));

        // There must be 34 rows, because the shared animations are read from row 33.
        std::vector<std::pair<std::string, std::string>> rows(34);
        rows[0] = {"m_text", "a_text"};
        rows[33] = {"", "a_shared"};
        Put2DA("sources", Build2DAText(StyleTestSources(rows)));

        TwoDATable moves = StyleTestTable(kMoveColumns);
        // Column 7 is the animation index. Move 0 uses 12, which lies in the 40 shared records;
        // moves 1 to 3 use 41 to 43, which are the style's own records 1 to 3 after the shared 40
        // are taken off.
        moves.Row(StyleTestRow(kMoveColumns, "block", {{5, "-1"}, {6, "16"}, {7, "12"}}));
        for (int i = 1; i < 4; ++i)
            moves.Row(StyleTestRow(kMoveColumns, "m", {{5, "0"}, {6, "1"}, {7, std::to_string(40 + i)}}));
        Put2DA("m_text", Build2DAText(moves));
        Put2DA("a_text", Build2DAText(StyleTestAnims("own", 6)));
        Put2DA("a_shared", Build2DAText(StyleTestAnims("shared", 40)));

        veskwriters::StyleMoveImage compiled;
        // Twelve different numbers in block order, so that two swapped fields cannot go unnoticed.
        // The second move keeps the image's defaults and must read back as undefined.
        compiled.fields = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        PutBlock("MAI_1", veskwriters::BuildStyleMoveBlock({compiled, veskwriters::StyleMoveImage{}}));
        veskwriters::StyleAnimImage named;
        named.animName = "kick";
        named.secondName = "kick2";
        named.hitScript = "st_onhit";
        // The number put at position 124 comes back as m_nImpactVisualEffect.
        named.SetInt(124, 77);
        veskwriters::StyleAnimImage unnamed;
        // Entry 0 of the length overrides belongs to the animation name, so this record stores a
        // name length of 0.
        unnamed.lengthOverride[0] = 0;
        unnamed.animName = "";
        PutBlock("AAI_1", veskwriters::BuildStyleAnimBlock({named, unnamed}));
    }

    std::unique_ptr<C2DA> m_pStyles;
    std::unique_ptr<C2DA> m_pSources;
    CStyleTable m_Table;
};

TEST_F(StyleTableTest, EntriesTakeTheStyleRowsColumnsAndSkipRowsOfKindThree)
{
    PutSampleStyles();
    StyleWarnings warnings;
    LoadTable();
    ASSERT_EQ(m_Table.GetEntryCount(), 4u);

    const CStyleTableEntry* text = m_Table.GetRecord(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_nNameStrRef, 100);
    EXPECT_EQ(text->m_nDescStrRef, 200);
    EXPECT_TRUE(text->m_cIcon == "ic_text");
    EXPECT_TRUE(text->m_cFirstResImage == "st_text");
    EXPECT_TRUE(text->m_cSecondResImage == "second") << "column 40";
    EXPECT_TRUE(text->m_cThirdResImage == "third") << "column 39";
    EXPECT_EQ(text->m_nDuration, 30);
    EXPECT_EQ(text->m_bChained, 1);
    EXPECT_FLOAT_EQ(text->m_fHealSpeed, 2.5f);
    EXPECT_EQ(text->m_nCrustRow1, 11);
    EXPECT_EQ(text->m_nCrustRow2, 12);
    EXPECT_EQ(text->m_nCrustRow3, 13);
    EXPECT_EQ(text->GetSchool(), 1);
    // The storage exists only for a loaded style, so it is checked before its name and source row
    // are read.
    ASSERT_NE(text->m_pStorage, nullptr);
    EXPECT_STREQ(text->m_pStorage->GetName().CStr(), "Text");
    EXPECT_EQ(text->m_pStorage->GetSourceRow(), 0);

    // Column 14 of 0 or below becomes 2.0.
    struct SpeedCase
    {
        uint32_t style;
        float speed;
    };
    // Style 0 holds 0 and style 1 holds -4, so both get the fallback; style 3 keeps its own 1.25.
    for (const SpeedCase& c : {SpeedCase{0, 2.0f}, SpeedCase{1, 2.0f}, SpeedCase{3, 1.25f}})
        EXPECT_FLOAT_EQ(m_Table.GetRecord(c.style)->GetReferenceSpeed(), c.speed) << "style " << c.style;

    // A row of kind 3 is not loaded: no storage and zero values, while its neighbours load.
    const CStyleTableEntry* off = m_Table.GetRecord(2);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->m_pStorage, nullptr);
    // The row holds 102, 202 and 9, yet the accessors give 0. Only the school, 3, is still taken
    // from the row.
    EXPECT_EQ(m_Table.GetStorage(2), nullptr);
    EXPECT_EQ(m_Table.GetStyleNameStrRef(2), 0);
    EXPECT_EQ(m_Table.GetStyleDescStrRef(2), 0);
    EXPECT_EQ(m_Table.GetStyleDuration(2), 0);
    EXPECT_FALSE(m_Table.GetStyleResRef(2).IsValid());
    EXPECT_EQ(m_Table.GetSchool(2), 3);
    EXPECT_FALSE(m_Table.IsRewardSuppressed(0)) << "a table without the column announces every style";

    // Accessors by style id past the table.
    for (uint32_t id : {4u, 0x80000000u, 0xFFFFFFFFu})
    {
        // Id 4 is the first one past the four entries. The other two turn negative when read as a
        // signed 32-bit number, so a check against the upper end alone would let them through if
        // it were signed.
        EXPECT_EQ(m_Table.GetRecord(id), nullptr) << id;
        EXPECT_EQ(m_Table.GetStorage(id), nullptr) << id;
        EXPECT_EQ(m_Table.GetStyleNameStrRef(id), 0) << id;
        EXPECT_EQ(m_Table.GetStyleDuration(id), 0) << id;
        EXPECT_EQ(m_Table.GetSchool(id), 0) << id;
    }
    // The same accessors give real values for style 0, so the zeros above come from the ids and
    // not from accessors that never answer.
    EXPECT_EQ(m_Table.GetStyleNameStrRef(0), 100);
    EXPECT_EQ(m_Table.GetStyleDuration(0), 30);
    EXPECT_TRUE(m_Table.GetStyleResRef(0) == "ic_text");

    m_Table.Unload();
    EXPECT_EQ(m_Table.GetEntryCount(), 0u);
    // The shared storage object can still be reached after the unload; only its records are gone.
    EXPECT_EQ(m_Table.GetSharedAnimStorage()->GetCount(), 0);
}

TEST_F(StyleTableTest, TheSuppressRewardColumnIsReadByName)
{
    // One column more than usual. The last one gets the real name, and the rows are built to the
    // same width, so row.back() lands under it.
    TwoDATable styles = StyleTestTable(kStyleColumns + 1);
    styles.columns.back() = "SuppressReward";
    for (const char* suppress : {"1", "", "0"})
    {
        std::vector<std::string> row = StyleTestRow(kStyleColumns + 1, "s", {{1, "100"}, {4, "5"}, {15, "1"}});
        row.back() = suppress;
        styles.Row(row);
    }
    Put2DA("styles", Build2DAText(styles));
    Put2DA("sources", Build2DAText(StyleTestSources(std::vector<std::pair<std::string, std::string>>(34))));
    LoadTable();
    ASSERT_EQ(m_Table.GetEntryCount(), 3u);
    // Only "1" suppresses the announcement here. An empty cell, "0" and an id past the three rows
    // all give false.
    EXPECT_TRUE(m_Table.IsRewardSuppressed(0));
    EXPECT_FALSE(m_Table.IsRewardSuppressed(1)) << "an empty cell";
    EXPECT_FALSE(m_Table.IsRewardSuppressed(2));
    EXPECT_FALSE(m_Table.IsRewardSuppressed(3)) << "past the table";

}

TEST_F(StyleTableTest, MovesAndAnimationsComeFromTheirTwoDAsOrTheirCompiledBlocks)
{
    PutSampleStyles();
    StyleWarnings warnings;
    LoadTable();

    const CStyleStorage* text = m_Table.GetStorage(0);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->GetMoveCount(), 4);
    // The -1 of move 0 becomes 200, while the 0 of move 1 stays 0, because 0 is itself the number
    // of a move and must remain usable as a predecessor.
    EXPECT_EQ(text->GetMove(0).m_nPredecessor, 200) << "a predecessor of -1 opens a combo";
    EXPECT_EQ(text->GetMove(0).m_nColumn12, -1) << "an empty column 12";
    EXPECT_EQ(text->GetMove(0).m_nInputMask, 16);
    EXPECT_EQ(text->GetMove(1).m_nPredecessor, 0);
    EXPECT_TRUE(text->IsMoveDefined(3));
    // The count covers the style's own 6 records, not the 40 shared ones that it is chained to.
    EXPECT_EQ(text->GetAnimStorage()->GetCount(), 6);

    const CStyleStorage* block = m_Table.GetStorage(1);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->GetMoveCount(), 2);
    const CStyleMove& compiled = block->GetMove(0);
    // The fields are listed in the order of the block, which is not that of the 2DA: the block has
    // the predecessor third and the required advances fourth, while the 2DA keeps the advances in
    // column 4 and the predecessor in column 5.
    const int32_t fields[] = {compiled.m_nColumn1,   compiled.m_nColumn2,          compiled.m_nPredecessor,
                              compiled.m_nRequiredAdvances, compiled.m_nInputMask, compiled.m_nAnimIndex,
                              compiled.m_nColumn8,   compiled.m_nColumn9,          compiled.m_nColumn10,
                              compiled.m_nColumn11,  compiled.m_nColumn12,         compiled.m_nGate};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fields[i], i + 1) << "field " << i << " in block order";
    EXPECT_FALSE(block->IsMoveDefined(1));

    const CStyleAnimStorage* anims = block->GetAnimStorage();
    ASSERT_EQ(anims->GetCount(), 2);
    EXPECT_STREQ(anims->GetAnim(0)->m_sAnimName.CStr(), "kick");
    EXPECT_STREQ(anims->GetAnim(0)->m_sSecondName.CStr(), "kick2");
    // The hit script is kept in two forms, as a string and as a resource name, and both must be
    // filled from the one text in the block.
    EXPECT_STREQ(anims->GetAnim(0)->m_sHitScript.CStr(), "st_onhit");
    EXPECT_TRUE(anims->GetAnim(0)->m_cHitScript == "st_onhit");
    EXPECT_EQ(anims->GetAnim(0)->m_nImpactVisualEffect, 77);
    EXPECT_STREQ(anims->GetAnim(1)->m_sAnimName.CStr(), "") << "a name of length 0";

    // Style 3 names source row 5, which has no source of either kind.
    const CStyleStorage* none = m_Table.GetStorage(3);
    ASSERT_NE(none, nullptr);
    // With no source the storage still has one move and one animation, both holding defaults, so a
    // caller that asks for index 0 always gets a record. IsMoveDefined tells such a move from a
    // real one.
    ASSERT_EQ(none->GetMoveCount(), 1);
    EXPECT_FALSE(none->IsMoveDefined(0));
    EXPECT_EQ(none->GetMove(0).m_nPredecessor, 200);
    EXPECT_EQ(none->GetMove(0).m_nColumn12, -1);
    EXPECT_EQ(none->GetAnimStorage()->GetCount(), 1);
    EXPECT_TRUE(warnings.Saw("Could not find 2da for CStyleStorage 5.")) << warnings.Text();
    EXPECT_TRUE(warnings.Saw("Could not find 2da for CStyleAnimStorage 5.")) << warnings.Text();
    // Looks for the end of the message that a missing source would give for row 0.
    EXPECT_FALSE(warnings.Saw("CStyleStorage 0.")) << "sources that exist load without a warning";
}

// With 40 shared and 6 own records, a chained index from 0 to 39 reads the shared record, 40 to 45
// reads the own record at index minus 40, and anything else gives the empty record. A plain
// storage reads only its own.
TEST_F(StyleTableTest, ChainedStylesContinueTheSharedAnimations)
{
    PutSampleStyles();
    StyleWarnings warnings;
    LoadTable();
    const CStyleAnimStorage* shared = m_Table.GetSharedAnimStorage();
    ASSERT_EQ(shared->GetCount(), 40);
    EXPECT_FALSE(shared->IsChained());

    const CStyleAnimStorage* chained = m_Table.GetStorage(0)->GetAnimStorage();
    ASSERT_TRUE(chained->IsChained());
    const CStyleAnimStorage* plain = m_Table.GetStorage(1)->GetAnimStorage();
    ASSERT_FALSE(plain->IsChained());
    // A failed lookup returns the address of this one record and not null, so the cases below
    // compare pointers, not contents.
    const CStyleAnim* empty = &CStyleAnimStorage::GetEmptyAnim();

    struct Case
    {
        const CStyleAnimStorage* storage;
        int32_t index;
        const CStyleAnim* expected;
    };
    // 45 is the last own record (45 - 40 = 5) and 46 the first index past it. INT32_MIN is
    // included because taking the shared count from it would overflow, so a negative index has to
    // be turned away before the subtraction.
    const Case cases[] = {
        {chained, 45, chained->GetOwnAnim(5)},
        {chained, 40, chained->GetOwnAnim(0)},
        {chained, 12, shared->GetOwnAnim(12)},
        {chained, 0, shared->GetOwnAnim(0)},
        {chained, 46, empty},
        {chained, -1, empty},
        {chained, INT32_MIN, empty},
        {chained, INT32_MAX, empty},
        {plain, 1, plain->GetOwnAnim(1)},
        {plain, 2, empty},
        {plain, -1, empty},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.storage->GetAnim(c.index), c.expected) << c.index;
    // The pointer checks lean on GetOwnAnim; the names confirm that it hands out the right records
    // as well.
    EXPECT_STREQ(chained->GetAnim(45)->m_sAnimName.CStr(), "own5");
    EXPECT_STREQ(chained->GetAnim(12)->m_sAnimName.CStr(), "shared12");
    // The empty record is not all zeros. Its row and effect numbers are -1, because 0 would name a
    // real row, and column 2 is 1.0.
    EXPECT_EQ(empty->m_nEffectRow, -1);
    EXPECT_EQ(empty->m_nImpactVisualEffect, -1);
    EXPECT_EQ(empty->m_nImpactCrust, -1);
    EXPECT_FLOAT_EQ(empty->m_fColumn2, 1.0f);
    EXPECT_FLOAT_EQ(empty->m_fColumn27, -1.0f);
}

TEST_F(StyleTableTest, AChainThatRefersToItselfOrLoopsEndsAfterOneStep)
{
    // A chained style built from the shared row itself reads the shared records below 3 and its own copy above.
    TwoDATable styles = StyleTestTable(kStyleColumns);
    // Column 4 names row 33, the shared row itself, and column 9 chains the style to it.
    styles.Row(StyleTestRow(kStyleColumns, "self", {{4, "33"}, {9, "1"}}));
    Put2DA("styles", Build2DAText(styles));
    std::vector<std::pair<std::string, std::string>> rows(34);
    rows[33] = {"", "a_shared"};
    Put2DA("sources", Build2DAText(StyleTestSources(rows)));
    Put2DA("a_shared", Build2DAText(StyleTestAnims("shared", 3)));
    StyleWarnings warnings;
    LoadTable();
    const CStyleAnimStorage* self = m_Table.GetStorage(0)->GetAnimStorage();
    EXPECT_STREQ(self->GetAnim(1)->m_sAnimName.CStr(), "shared1");
    // Three shared records come first, so index 4 is own record 4 - 3 = 1, which was read from the
    // same 2DA and has the same name. Index 5 is the last one, and 6 gives the empty record.
    EXPECT_STREQ(self->GetAnim(4)->m_sAnimName.CStr(), "shared1");
    EXPECT_EQ(self->GetAnim(6), &CStyleAnimStorage::GetEmptyAnim());

    // Storages pointed at themselves, or at each other, both chained: each lookup takes one step.
    CStyleAnimStorage a;
    CStyleAnimStorage b;
    // Two default records, kept as one string whose bytes both storages load.
    const std::string block = [] {
        const veskwriters::Bytes bytes = veskwriters::BuildStyleAnimBlock(std::vector<veskwriters::StyleAnimImage>(2));
        return std::string(bytes.begin(), bytes.end());
    }();
    CStyleSourceContext loopContext;
    loopContext.m_pShared = &b;
    // Row -1 has no source, so this call only sets the chain; SetAnims supplies the records
    // afterwards. The context is then reused with another pointer, and the checks below show that
    // a still reads from b, so a keeps the pointer it was given here.
    a.Load(-1, 1, loopContext);
    loopContext.m_pShared = &a;
    b.Load(-1, 1, loopContext);
    ASSERT_EQ(a.SetAnims(block.data(), block.size()), 1);
    ASSERT_EQ(b.SetAnims(block.data(), block.size()), 1);
    // Each storage has 2 records. Index 1 of a is record 1 of b, and index 3 of a is its own
    // record 3 - 2 = 1. Index 5 of b leaves 3, which is past its records, so the lookup ends there
    // and does not go round the loop again.
    EXPECT_EQ(a.GetAnim(1), b.GetOwnAnim(1));
    EXPECT_EQ(a.GetAnim(3), a.GetOwnAnim(1));
    EXPECT_EQ(b.GetAnim(5), &CStyleAnimStorage::GetEmptyAnim());
    a.SetShared(&a);
    EXPECT_EQ(a.GetAnim(1), a.GetOwnAnim(1)) << "a storage chained to itself reads its own records";
}

TEST_F(StyleTableTest, EmptyCellsGiveEachColumnsDefault)
{
    TwoDATable moves = StyleTestTable(kMoveColumns);
    struct MoveCase
    {
        std::string predecessor, advances, column12;
        int32_t expectedPredecessor, expectedAdvances, expectedColumn12;
    };
    // Only -1 and an empty cell select the default: the advances turn -1 into 0 but keep -2. "0x6"
    // shows that hexadecimal text is read, and the 0 in column 12 stays 0 instead of becoming -1.
    const MoveCase moveCases[] = {
        {"", "", "", 200, 0, -1}, {"-1", "-1", "-1", 200, 0, -1}, {"7", "0x6", "0", 7, 6, 0}, {"0", "-2", "5", 0, -2, 5},
    };
    // The rows are added in the order of the cases, so move i is checked against case i.
    for (const MoveCase& c : moveCases)
        moves.Row(StyleTestRow(kMoveColumns, "m", {{5, c.predecessor}, {4, c.advances}, {12, c.column12}}));
    TwoDATable anims = StyleTestTable(kAnimColumns);
    anims.Row(StyleTestRow(kAnimColumns, "empty", {}));
    // The flag cells hold 7, -1, 0 and 2, to show that each nonzero number is stored as 1 and not
    // as itself.
    anims.Row(StyleTestRow(kAnimColumns, "set", {{2, "0.5"}, {14, "3"}, {25, "7"}, {26, "-1"}, {30, "0"}, {31, "2"},
                                                 {27, "4.5"}, {18, "st_hit"}}));
    // Compiled from the same text, the blocks must read back as the 2DAs do.
    Put2DA("m_text", Build2DAText(moves));
    Put2DA("a_text", Build2DAText(anims));
    PutBlock("MAI_1", veskwriters::BuildStyleMoveBlock(veskwriters::StyleMovesFromTable(moves)));
    PutBlock("AAI_1", veskwriters::BuildStyleAnimBlock(veskwriters::StyleAnimsFromTable(anims)));
    TwoDATable styles = StyleTestTable(kStyleColumns);
    styles.Row(StyleTestRow(kStyleColumns, "text", {{4, "0"}}));
    styles.Row(StyleTestRow(kStyleColumns, "block", {{4, "1"}}));
    Put2DA("styles", Build2DAText(styles));
    std::vector<std::pair<std::string, std::string>> rows(34);
    // Only row 0 names 2DAs. Style 1 uses row 1 and can get its records from the blocks alone.
    rows[0] = {"m_text", "a_text"};
    Put2DA("sources", Build2DAText(StyleTestSources(rows)));
    StyleWarnings warnings;
    LoadTable();

    // Style 0 comes from the 2DAs and style 1 from the blocks. Both must meet the same
    // expectations, so a default applied on just one of the two paths fails here.
    for (uint32_t style : {0u, 1u})
    {
        const CStyleStorage* storage = m_Table.GetStorage(style);
        ASSERT_NE(storage, nullptr);
        ASSERT_EQ(storage->GetMoveCount(), 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(storage->GetMove(i).m_nPredecessor, moveCases[i].expectedPredecessor) << style << "/" << i;
            EXPECT_EQ(storage->GetMove(i).m_nRequiredAdvances, moveCases[i].expectedAdvances) << style << "/" << i;
            EXPECT_EQ(storage->GetMove(i).m_nColumn12, moveCases[i].expectedColumn12) << style << "/" << i;
        }
        const CStyleAnimStorage* records = storage->GetAnimStorage();
        ASSERT_EQ(records->GetCount(), 2);
        const CStyleAnim& empty = *records->GetAnim(0);
        EXPECT_FLOAT_EQ(empty.m_fColumn2, 1.0f) << "column 2 keeps 1.0";
        EXPECT_FLOAT_EQ(empty.m_fColumn27, -1.0f);
        EXPECT_EQ(empty.m_nFollowUpAnim, -1) << "column 14 keeps -1";
        EXPECT_EQ(empty.m_nEffectRow, -1);
        EXPECT_EQ(empty.m_nImpactCrust, -1);
        EXPECT_EQ(empty.m_nImpactVisualEffect, -1);
        EXPECT_EQ(empty.m_nMoveCrust, -1);
        // Not every number defaults to -1: empty cells in columns 11, 13 and 17 give 0, and a
        // loader that filled all of them alike would break one group or the other.
        EXPECT_EQ(empty.m_nHitSoundRow, 0) << "an empty column 11 reads 0";
        EXPECT_EQ(empty.m_nColumn13, 0);
        EXPECT_EQ(empty.m_nColumn17, 0);
        const CStyleAnim& set = *records->GetAnim(1);
        EXPECT_FLOAT_EQ(set.m_fColumn2, 0.5f);
        EXPECT_FLOAT_EQ(set.m_fColumn27, 4.5f);
        EXPECT_EQ(set.m_nFollowUpAnim, 3);
        EXPECT_EQ(set.m_bEffectFlag, 1) << "any nonzero value sets the flag";
        EXPECT_EQ(set.m_bWeaponsOpen, 1);
        EXPECT_EQ(set.m_bUninterruptible, 0);
        EXPECT_EQ(set.m_bNoSpeedMultiplier, 1);
        EXPECT_TRUE(set.m_cHitScript == "st_hit");
    }
}

TEST_F(StyleTableTest, UseExcelReadsTheWorkbookOnlyWithTheManagersPermission)
{
    TwoDATable styles = StyleTestTable(kStyleColumns);
    styles.Row(StyleTestRow(kStyleColumns, "text", {{4, "0"}}));
    Put2DA("styles", Build2DAText(styles));
    std::vector<std::pair<std::string, std::string>> rows(34);
    rows[0] = {"m_text", "a_text"};
    // Row 0 asks for the workbook but names its 2DAs as well, so only the argument of the load
    // decides between the two.
    Put2DA("sources", Build2DAText(StyleTestSources(rows, 0)));
    TwoDATable moves = StyleTestTable(kMoveColumns);
    // The 2DAs give 3 moves and 2 animations, the worksheets one of each, so the counts alone show
    // which source was read.
    for (int i = 0; i < 3; ++i)
        moves.Row(StyleTestRow(kMoveColumns, "m", {{7, "1"}}));
    Put2DA("m_text", Build2DAText(moves));
    Put2DA("a_text", Build2DAText(StyleTestAnims("own", 2)));
    vesktest::XlsWorkbook book;
    TwoDATable sheetMoves = StyleTestTable(kMoveColumns);
    sheetMoves.Row(StyleTestRow(kMoveColumns, "m", {{7, "4"}}));
    vesktest::AddTableSheet(book, "Moves", sheetMoves);
    vesktest::AddTableSheet(book, "Anims", StyleTestAnims("sheet", 1));
    Put("override/styles.xls", vesktest::BuildXls(book));
    StyleWarnings warnings;
    LoadTable(false);
    ASSERT_NE(m_Table.GetStorage(0), nullptr);
    EXPECT_EQ(m_Table.GetStorage(0)->GetMoveCount(), 3) << "without permission the 2DA is read";
    EXPECT_EQ(m_Table.GetStorage(0)->GetAnimStorage()->GetCount(), 2);

    // Loads again from the same two 2DAs without unloading first. The new entries replace the old
    // ones: one move, not four. The storage is asked for again each time, and no pointer from the
    // first load is kept.
    m_Table.Load(m_pStyles.get(), m_pSources.get(), true);
    ASSERT_NE(m_Table.GetStorage(0), nullptr);
    ASSERT_EQ(m_Table.GetStorage(0)->GetMoveCount(), 1) << "with it, the worksheets";
    EXPECT_EQ(m_Table.GetStorage(0)->GetMove(0).m_nAnimIndex, 4);
    ASSERT_EQ(m_Table.GetStorage(0)->GetAnimStorage()->GetCount(), 1);
    EXPECT_STREQ(m_Table.GetStorage(0)->GetAnimStorage()->GetAnim(0)->m_sAnimName.CStr(), "sheet0");
}

TEST_F(StyleTableTest, SourceRowsOutsideTheSourceTableGiveTheDefaultsAndOutOfRangeMovesAssert)
{
    TwoDATable styles = StyleTestTable(kStyleColumns);
    styles.Row(StyleTestRow(kStyleColumns, "negative", {{4, "-7"}}));
    styles.Row(StyleTestRow(kStyleColumns, "far", {{4, "999999"}}));
    Put2DA("styles", Build2DAText(styles));
    // The source table has a single row here, so -7 lies before it and 999999 after it. Row 33 for
    // the shared animations is absent too, and the load must still complete.
    Put2DA("sources", Build2DAText(StyleTestSources({{"m_text", "a_text"}})));
    StyleWarnings warnings;
    LoadTable();
    for (uint32_t style : {0u, 1u})
    {
        const CStyleStorage* storage = m_Table.GetStorage(style);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->GetMoveCount(), 1);
        EXPECT_EQ(storage->GetAnimStorage()->GetCount(), 1);
    }
    EXPECT_TRUE(warnings.Saw("Could not find 2da for CStyleStorage -7.")) << warnings.Text();
    EXPECT_TRUE(warnings.Saw("Could not find 2da for CStyleStorage 999999.")) << warnings.Text();

    // Drops the boxes collected so far, so that the count below covers the loop alone.
    m_boxes.Clear();
    const CStyleStorage* storage = m_Table.GetStorage(0);
    for (int32_t index : {-1, 1, INT32_MAX})
    {
        // The storage holds one move, so 1 is already out of range. Each index gets the default
        // move back. Two calls are made per index, but three assertions are expected in all, so
        // only one of the two may report.
        EXPECT_EQ(storage->GetMove(index).m_nPredecessor, 200) << index;
        EXPECT_FALSE(storage->IsMoveDefined(index)) << index;
    }
    EXPECT_EQ(m_boxes.AssertCount(), 3) << "each move outside the storage reports the assertion";
}

// Damaged compiled blocks: the storage keeps one default record and warns; nothing past the bytes is read
// (the sanitizer build would report it).
TEST(StyleBlocks, DamagedBlocksGiveTheDefaultRecord)
{
    StyleWarnings warnings;
    using veskwriters::Bytes;
    // An intact block, loaded whole further down. The cut version lacks just its last byte, so its
    // refusal can only come from that missing byte.
    const Bytes twoMoves = veskwriters::BuildStyleMoveBlock(std::vector<veskwriters::StyleMoveImage>(2));
    struct MoveCase
    {
        const char* why;
        Bytes bytes;
    };
    // The second argument of the block builder replaces the stored count without adding records.
    // Bytes{2, 0} is shorter than the count itself, so even reading the count has to check the
    // size first.
    const MoveCase moveCases[] = {
        {"a count larger than the data", veskwriters::BuildStyleMoveBlock(std::vector<veskwriters::StyleMoveImage>(2), 3)},
        {"a negative count", veskwriters::BuildStyleMoveBlock({}, -1)},
        {"a huge count", veskwriters::BuildStyleMoveBlock({}, INT32_MAX)},
        {"a count cut short", Bytes{2, 0}},
        {"the last move cut short", Bytes(twoMoves.begin(), twoMoves.end() - 1)},
    };
    for (const MoveCase& c : moveCases)
    {
        CStyleStorage storage;
        // A damaged block is refused as a whole: the result is 0 and no move that came before the
        // damage is kept.
        EXPECT_EQ(storage.SetMoves(c.bytes.data(), c.bytes.size()), 0) << c.why;
        ASSERT_EQ(storage.GetMoveCount(), 1) << c.why;
        EXPECT_EQ(storage.GetMove(0).m_nPredecessor, 200) << c.why;
        EXPECT_EQ(storage.GetMove(0).m_nColumn12, -1) << c.why;
    }
    CStyleStorage good;
    EXPECT_EQ(good.SetMoves(twoMoves.data(), twoMoves.size()), 1);
    EXPECT_EQ(good.GetMoveCount(), 2);

    // The 9 put at position 112 reads back as m_nEffectRow. The default there is -1, so the checks
    // below can tell a default record from one that was filled halfway.
    auto named = [](const std::string& name) {
        veskwriters::StyleAnimImage anim;
        anim.animName = name;
        anim.SetInt(112, 9);
        return anim;
    };
    // Replaces one stored string length and leaves the text itself alone. Entry 0 is the animation
    // name, 1 the second name and 2 the hit script.
    auto withLength = [&](int which, int32_t length) {
        veskwriters::StyleAnimImage anim = named("jab");
        anim.lengthOverride[size_t(which)] = length;
        return veskwriters::BuildStyleAnimBlock({anim});
    };
    const Bytes oneAnim = veskwriters::BuildStyleAnimBlock({named("jab")});
    struct AnimCase
    {
        const char* why;
        Bytes bytes;
    };
    // The image is cut after the 4 bytes of the count and 100 bytes of the record, in the middle
    // of its fixed part. The last case loses only the final byte of the strings that follow.
    const AnimCase animCases[] = {
        {"a count larger than the data", veskwriters::BuildStyleAnimBlock({named("a"), named("b")}, 3)},
        {"a count whose records could not fit", veskwriters::BuildStyleAnimBlock({named("a")}, 2)},
        {"a negative count", veskwriters::BuildStyleAnimBlock({}, -5)},
        {"a huge count", veskwriters::BuildStyleAnimBlock({}, INT32_MAX)},
        {"a name length past the end", withLength(0, 1000)},
        {"a hit-script length past the end", withLength(2, 4)},
        {"a length over 2047", withLength(1, 2048)},
        {"the image cut short", Bytes(oneAnim.begin(), oneAnim.begin() + 4 + 100)},
        {"the last string cut short", Bytes(oneAnim.begin(), oneAnim.end() - 1)},
    };
    for (const AnimCase& c : animCases)
    {
        CStyleAnimStorage storage;
        EXPECT_EQ(storage.SetAnims(c.bytes.data(), c.bytes.size()), 0) << c.why;
        ASSERT_EQ(storage.GetCount(), 1) << c.why;
        EXPECT_EQ(storage.GetAnim(0)->m_nEffectRow, -1) << c.why;
        EXPECT_STREQ(storage.GetAnim(0)->m_sAnimName.CStr(), "") << c.why;
    }
    EXPECT_TRUE(warnings.Saw("compiled animation block")) << warnings.Text();
    EXPECT_TRUE(warnings.Saw("compiled move block")) << warnings.Text();

    // The longest string allowed, and lengths below 0, are fine.
    veskwriters::StyleAnimImage longest = named(std::string(2047, 'x'));
    // A negative length reads as an empty string and does not end the record, so the fields around
    // it still load, as the effect row of 9 shows.
    longest.lengthOverride[1] = -3;
    const Bytes fine = veskwriters::BuildStyleAnimBlock({longest});
    CStyleAnimStorage storage;
    ASSERT_EQ(storage.SetAnims(fine.data(), fine.size()), 1);
    EXPECT_EQ(storage.GetAnim(0)->m_sAnimName.GetLength(), 2047);
    EXPECT_STREQ(storage.GetAnim(0)->m_sSecondName.CStr(), "");
    EXPECT_EQ(storage.GetAnim(0)->m_nEffectRow, 9);
}

TEST_F(StyleTableTest, ADamagedBlockInTheDataLoadsAsTheDefaultRecord)
{
    TwoDATable styles = StyleTestTable(kStyleColumns);
    styles.Row(StyleTestRow(kStyleColumns, "block", {{4, "0"}}));
    Put2DA("styles", Build2DAText(styles));
    // Row 0 exists but names no 2DAs, which leads the loader to the two damaged blocks below.
    Put2DA("sources", Build2DAText(StyleTestSources({{"", ""}})));
    // The block claims 100 moves and holds none, and the animation name claims 5000 characters,
    // more than the 2047 allowed.
    PutBlock("MAI_0", veskwriters::BuildStyleMoveBlock({}, 100));
    veskwriters::StyleAnimImage anim;
    anim.lengthOverride[0] = 5000;
    PutBlock("AAI_0", veskwriters::BuildStyleAnimBlock({anim}));
    StyleWarnings warnings;
    LoadTable();
    // The style still gets its storage, with one default record of each kind, so damage in a block
    // does not take the entry out of the table. The warnings name the source row, which tells
    // which block to look at.
    const CStyleStorage* storage = m_Table.GetStorage(0);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->GetMoveCount(), 1);
    EXPECT_FALSE(storage->IsMoveDefined(0));
    EXPECT_EQ(storage->GetAnimStorage()->GetCount(), 1);
    EXPECT_TRUE(warnings.Saw("CStyleStorage 0: the compiled move block")) << warnings.Text();
    EXPECT_TRUE(warnings.Saw("CStyleAnimStorage 0: the compiled animation block")) << warnings.Text();
}

} // namespace
