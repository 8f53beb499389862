// 2DA tables: the text and packed forms, their default line, the queries and their fall-backs, label
// caches, copying from another table, and refusal of corrupt or truncated files.
#include "twoda_fixture.h"

#include <cstring>
#include <vector>

using namespace twodatest;
using vesktest::Build2DAPacked;
using vesktest::Build2DAText;
using vesktest::PackedCorruption;
using vesktest::TwoDATable;
using namespace std::string_literals;

namespace
{

std::string Text(const C2DA& table, int32_t row, int32_t column)
{
    CQorString out;
    table.GetCell(row, column, out);
    return out.CStr();
}

// The sample both forms are checked against: an empty cell, numbers in three bases, a word, a float.
TwoDATable Sample()
{
    TwoDATable table;
    table.defaultValue = "7";
    table.columns = {"Name", "Value", "Rate"};
    table.Row({"alpha", "12", "0.5"}).Row({"", "0x1F", "-2.25"}).Row({"Gamma Ray", "010", ""});
    table.rowLabels[2] = "Last";
    return table;
}

// An in-code table for CopyFrom: cells are "r<row>c<column>" unless set.
class FakeTable : public CQorTable
{
public:
    FakeTable(int32_t rows, int32_t columns) : m_nRows(rows), m_nColumns(columns) {}
    int32_t GetColumnCount() const override { return m_nColumns; }
    int32_t GetRowCount() const override { return m_nRows; }
    bool GetCell(int32_t row, int32_t column, CQorString& out) const override
    {
        if (m_sCellText.empty())
            out.Format("r%dc%d", row, column);
        else
            out = m_sCellText.c_str();
        return !out.IsEmpty();
    }
    bool GetColumnLabel(int32_t column, CQorString& out) const override
    {
        out.Format("Col%d", column);
        return true;
    }
    bool GetRowLabel(int32_t row, CQorString& out) const override
    {
        out.Format("Row%d", row);
        return true;
    }

    int32_t m_nRows;
    int32_t m_nColumns;
    std::string m_sCellText;
};

} // namespace

// ---- Queries over both forms ------------------------------------------------------------------------

TEST_F(TwoDATest, TextAndPackedFormsAnswerTheSameQueries)
{
    Put2DA("sampletext", Build2DAText(Sample()));
    Put2DA("samplepacked", Build2DAPacked(Sample()));
    Mount();
    for (const char* name : {"sampletext", "samplepacked"})
    {
        SCOPED_TRACE(name);
        bool loaded = false;
        auto table = Load(name, &loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(table->GetRowCount(), 3);
        EXPECT_EQ(table->GetColumnCount(), 3);
        EXPECT_STREQ(table->GetDefault().CStr(), "7");

        CQorString s;
        EXPECT_TRUE(table->GetString(0, "NAME", s));
        EXPECT_STREQ(s.CStr(), "alpha");
        EXPECT_TRUE(table->GetStringByLabels("last", "name", s));
        EXPECT_STREQ(s.CStr(), "Gamma Ray"); // a quoted token keeps its blank
        EXPECT_TRUE(table->GetStringByRowLabel("LAST", 1, s));
        EXPECT_STREQ(s.CStr(), "010");

        int32_t n = -1;
        EXPECT_TRUE(table->GetInt(0, "value", n));
        EXPECT_EQ(n, 12);
        EXPECT_TRUE(table->GetIntByIndex(1, 1, n));
        EXPECT_EQ(n, 31);
        EXPECT_TRUE(table->GetIntByLabels("last", "Value", n));
        EXPECT_EQ(n, 8); // leading 0: octal
        EXPECT_TRUE(table->GetIntByRowLabel("1", 1, n));
        EXPECT_EQ(n, 31);
        EXPECT_TRUE(table->GetInt(0, "Name", n)); // letters: 0, but the cell is filled
        EXPECT_EQ(n, 0);
        EXPECT_EQ(table->GetIntOrZero(1, 1), 31);
        EXPECT_EQ(table->GetIntOrZero(5, 1), 0);

        float f = 0;
        EXPECT_TRUE(table->GetFloat(1, "Rate", f));
        EXPECT_FLOAT_EQ(f, -2.25f);
        EXPECT_TRUE(table->GetFloatByIndex(0, 2, f));
        EXPECT_FLOAT_EQ(f, 0.5f);

        // Out of range or unknown label: the default value, false.
        EXPECT_FALSE(table->GetCell(3, 0, s));
        EXPECT_STREQ(s.CStr(), "7");
        EXPECT_FALSE(table->GetString(0, "nosuch", s));
        EXPECT_STREQ(s.CStr(), "7");
        EXPECT_FALSE(table->GetIntByIndex(-1, 0, n));
        EXPECT_EQ(n, 7);
        EXPECT_FALSE(table->GetFloatByIndex(0, 3, f));
        EXPECT_FLOAT_EQ(f, 7.0f);

        EXPECT_EQ(table->GetRowIndex("LAST"), 2);
        EXPECT_EQ(table->GetRowIndex("nosuch"), -1);
        EXPECT_EQ(table->GetColumnIndex(CQorString("rate")), 2);
        EXPECT_STREQ(table->GetCellText(0, 0), "alpha");
    }
}

TEST_F(TwoDATest, EmptyCellsAndLabelCaseDifferBetweenTheForms)
{
    Put2DA("sampletext", Build2DAText(Sample()));
    Put2DA("samplepacked", Build2DAPacked(Sample()));
    Put2DA("stars", "2DA V2.b\nA\t\0\1\0\0\0r\t\0\0\0\0****\0"s);
    Put2DA("zerorows", "2DA V2.b\nA\tB\t\0\0\0\0\0\0\0"s);
    Mount();

    // Text form: labels are stored lower-cased and "****" is an empty cell.
    auto text = Load("sampletext");
    CQorString s("x");
    int32_t n = -1;
    float f = -1;
    EXPECT_FALSE(text->GetCell(2, 2, s));
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_FALSE(text->GetIntByIndex(2, 2, n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(text->GetFloatByIndex(2, 2, f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_FALSE(text->GetCellString(2, 2, s));
    EXPECT_TRUE(text->GetColumnLabel(0, s));
    EXPECT_STREQ(s.CStr(), "name");
    EXPECT_TRUE(text->GetRowLabel(2, s));
    EXPECT_STREQ(s.CStr(), "last");

    // Packed form: labels and cells exactly as stored, "****" included.
    auto packed = Load("samplepacked");
    EXPECT_FALSE(packed->GetCell(2, 2, s));
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_TRUE(packed->GetColumnLabel(0, s));
    EXPECT_STREQ(s.CStr(), "Name");
    EXPECT_TRUE(packed->GetRowLabel(2, s));
    EXPECT_STREQ(s.CStr(), "Last");
    bool loaded = false;
    auto stars = Load("stars", &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(stars->GetCell(0, 0, s));
    EXPECT_STREQ(s.CStr(), "****");
    // Unlike the text form, a packed table without rows loads (its labels are all there is).
    auto zero = Load("zerorows", &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(zero->GetRowCount(), 0);
    EXPECT_EQ(zero->GetColumnIndex("b"), 1);
}

TEST_F(TwoDATest, PackedTableKeepsItsDemandAndTextTableDoesNot)
{
    Put2DA("sampletext", Build2DAText(Sample()));
    Put2DA("samplepacked", Build2DAPacked(Sample()));
    Mount();
    auto text = Load("sampletext");
    auto packed = Load("samplepacked");
    EXPECT_EQ(text->GetResource()->GetDemands(), 0);
    EXPECT_EQ(packed->GetResource()->GetDemands(), 1);
    EXPECT_TRUE(packed->Load2DArray()); // reloading releases the earlier demand first
    EXPECT_EQ(packed->GetResource()->GetDemands(), 1);
    packed->Unload();
    EXPECT_EQ(packed->GetResource()->GetDemands(), 0);
    EXPECT_EQ(packed->GetRowCount(), 0);
    EXPECT_FALSE(packed->IsLoaded());
    // A second load reads the cached bytes again: the first parse must have left them intact.
    EXPECT_TRUE(packed->Load2DArray());
    EXPECT_STREQ(Text(*packed, 2, 0).c_str(), "Gamma Ray");
}

TEST_F(TwoDATest, APackedTableReadInPlaceRefusesARenameUntilUnloaded)
{
    Put2DA("samplepacked", Build2DAPacked(Sample()));
    Put2DA("sampletext", Build2DAText(Sample()));
    Mount();
    auto packed = Load("samplepacked");
    CRes* res = packed->GetResource();

    // The cells lie in the resource's bytes: letting go of it would free them under the table.
    packed->SetResRef(CResRef("sampletext"), 0);
    EXPECT_EQ(packed->GetResRef(), CResRef("samplepacked"));
    EXPECT_EQ(packed->GetResource(), res);
    EXPECT_EQ(Text(*packed, 2, 0), "Gamma Ray");

    packed->Unload();
    packed->SetResRef(CResRef("sampletext"), 0);
    EXPECT_EQ(packed->GetResRef(), CResRef("sampletext"));
    ASSERT_TRUE(packed->Load2DArray());
    EXPECT_FALSE(packed->IsPacked());
    EXPECT_EQ(Text(*packed, 2, 0), "Gamma Ray");
}

// ---- Text form parsing -------------------------------------------------------------------------------

TEST_F(TwoDATest, DefaultLineForms)
{
    const struct
    {
        const char* line;
        const char* value;
        int32_t columns;
    } cases[] = {
        {"DEFAULT: 5", "5", 2},
        {"default :5", "5", 2},
        {"Default : 5", "5", 2},
        {"DEFAULT 5 extra", "5", 2},
        {"DEFAULT:", "", 2},
        {"  \"DEFAULT:\" \"a b\"", "a b", 2},
        // The value joined to "DEFAULT:" makes the line the column labels.
        {"DEFAULT:5 x", "", 2},
    };
    int i = 0;
    for (const auto& c : cases)
        Put2DA("def" + std::to_string(i++),
               std::string("2DA V2.0\r\n\r\n") + c.line + "\r\n \t\r\nA B\r\n0 1 2\r\n");
    Mount();
    i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        bool loaded = false;
        auto table = Load("def" + std::to_string(i++), &loaded);
        ASSERT_TRUE(loaded);
        EXPECT_STREQ(table->GetDefault().CStr(), c.value);
        EXPECT_EQ(table->GetColumnCount(), c.columns);
        int32_t n = -1;
        EXPECT_FALSE(table->GetIntByIndex(0, 9, n));
        EXPECT_EQ(n, std::atoi(c.value));
    }
    // The joined form: its tokens are the labels, the next line is the first row.
    auto joined = Load("def6");
    EXPECT_EQ(joined->GetColumnIndex("default:5"), 0);
    EXPECT_EQ(joined->GetRowCount(), 2);
}

// A text table may name its first column "DEFAULT:" once a default line comes before it; the packed form
// holds such a table only with its default line, since without one the label would read as the default.
TEST_F(TwoDATest, AFirstColumnNamedDefaultIsPackedOnlyWithADefaultLine)
{
    TwoDATable table;
    table.columns = {"Default:", "Rate"};
    table.Row({"1", "2"});
    for (const char* label : {"DEFAULT", "default:"})
    {
        table.columns[0] = label;
        EXPECT_FALSE(veskwriters::FitsPacked(table)) << label;
    }
    table.defaultValue = "0";
    ASSERT_TRUE(veskwriters::FitsPacked(table));
    Put2DA("defaultcolumn", Build2DAPacked(table));
    Mount();
    bool loaded = false;
    auto packed = Load("defaultcolumn", &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(packed->GetColumnCount(), 2);
    EXPECT_EQ(packed->GetColumnIndex("default:"), 0);
    EXPECT_EQ(Text(*packed, 0, 1), "2");
}

TEST_F(TwoDATest, RowsShortLongBlankAndOddlyTokenised)
{
    const std::string longToken(300, 'z');
    Put2DA("rows", "2DA V2.0\nDEFAULT: dflt\n  a\tb   c\n\n"
                   "Short x\n"                       // runs out: b and c take the default
                   "Long 1 2 3 4 5\n"                // extra tokens ignored
                   "\t  \t\n"                        // blank line between rows
                   "quoted \"p q\"\t\"\" \"****\"\r" // empty quoted token, quoted stars
                   "cut " +
                       longToken +
                       " 9 9\n"
                       "Same 1 1 1\n"
                       "same 2 2 2"); // last line without a break; duplicate label
    Mount();
    bool loaded = false;
    auto table = Load("rows", &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(table->GetRowCount(), 6);
    EXPECT_EQ(Text(*table, 0, 0), "x");
    EXPECT_EQ(Text(*table, 0, 1), "dflt");
    EXPECT_EQ(Text(*table, 0, 2), "dflt");
    EXPECT_EQ(Text(*table, 1, 2), "3");
    EXPECT_EQ(Text(*table, 2, 0), "p q");
    EXPECT_EQ(Text(*table, 2, 1), "");
    EXPECT_EQ(Text(*table, 2, 2), "");
    EXPECT_EQ(Text(*table, 3, 0), std::string(255, 'z')); // cut at 255, the rest is not a new token
    EXPECT_EQ(Text(*table, 3, 1), "9");
    EXPECT_EQ(table->GetRowIndex("SAME"), 4); // the first match wins
    EXPECT_EQ(Text(*table, 5, 2), "2");
}

TEST_F(TwoDATest, TablesThatDoNotLoad)
{
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"labelsonly", "2DA V2.0\nDEFAULT: 3\nA B C\n\n  \n"},
        {"defaultonly", "2DA V2.0\nDEFAULT: 3\n"},
        {"emptybody", "2DA V2.0"},
        {"blankbody", "2DA V2.0\r\n \t \n"},
        {"shortheader", "2DA V2"},
        {"badmagic", "2DX V2.0\nA\n0 1\n"},
        {"badversion", "2DA V3.0\nA\n0 1\n"},
        {"packedempty", "2DA V2.b"},
    };
    for (const auto& c : cases)
        Put2DA(c.name, c.bytes);
    Mount();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool loaded = true;
        auto table = Load(c.name, &loaded);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(table->IsLoaded());
        EXPECT_EQ(table->GetRowCount(), 0);
        EXPECT_EQ(table->GetColumnCount(), 0);
        EXPECT_STREQ(table->GetDefault().CStr(), "");
        EXPECT_EQ(table->GetResource()->GetDemands(), 0);
    }
    bool loaded = true;
    Load("absent", &loaded);
    EXPECT_FALSE(loaded);
    C2DA unnamed;
    EXPECT_FALSE(unnamed.Load2DArray());
}

TEST_F(TwoDATest, UnterminatedQuoteEndsAtTheBodysEnd)
{
    Put2DA("quote", "2DA V2.0\nA B\n0 \"open to the end");
    Put2DA("nul", std::string("2DA V2.0\nA B\n0 x\0y\n1 z w", 24));
    Mount();
    bool loaded = false;
    auto quote = Load("quote", &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Text(*quote, 0, 0), "open to the end");
    EXPECT_EQ(Text(*quote, 0, 1), ""); // no default: the missing cell is empty
    auto nul = Load("nul", &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(nul->GetRowCount(), 3); // the NUL ends a line
    EXPECT_EQ(Text(*nul, 1, 0), "");
    EXPECT_EQ(nul->GetRowIndex("y"), 1);
}

// ---- Corrupt packed tables ---------------------------------------------------------------------------

TEST_F(TwoDATest, CorruptPackedTablesAreRefused)
{
    vesktest::PackedLayout layout;
    const std::string good = Build2DAPacked(Sample(), {}, &layout);
    auto corrupt = [](auto edit)
    {
        PackedCorruption c;
        edit(c);
        return Build2DAPacked(Sample(), c);
    };
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"rowshuge", corrupt([](PackedCorruption& c) { c.rowCount = 0xFFFFFFFFu; })},
        {"rowsbig", corrupt([](PackedCorruption& c) { c.rowCount = 40; })},
        {"offsetout", corrupt(
                          [](PackedCorruption& c)
                          {
                              c.cellIndex = 4;
                              c.cellOffsetValue = 0xFFFF;
                          })},
        {"offsetend", corrupt(
                          [&](PackedCorruption& c)
                          {
                              c.cellIndex = 0;
                              c.cellOffsetValue = uint16_t(layout.poolSize); // one past the last NUL
                          })},
        {"noterm", corrupt([](PackedCorruption& c) { c.dropLabelTerminator = true; })},
        {"poolnonul", corrupt([](PackedCorruption& c) { c.dropLastPoolNul = true; })},
        {"nolabeltab", std::string("2DA V2.b\nA B")},
    };
    for (const auto& c : cases)
        Put2DA(c.name, c.bytes);
    // Every truncation of a good file, from just after the header to one byte short.
    for (size_t length = 9; length < good.size(); length++)
        Put2DA("cut" + std::to_string(length), good.substr(0, length));
    Mount();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool loaded = true;
        auto table = Load(c.name, &loaded);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(table->GetRowCount(), 0);
        EXPECT_EQ(table->GetResource()->GetDemands(), 0);
    }
    for (size_t length = 9; length < good.size(); length++)
    {
        bool loaded = true;
        Load("cut" + std::to_string(length), &loaded);
        EXPECT_FALSE(loaded) << length;
    }
}

TEST_F(TwoDATest, TruncatedTextTablesNeverReadPastTheBody)
{
    const std::string good = Build2DAText(Sample());
    for (size_t length = 8; length < good.size(); length++)
        Put2DA("cut" + std::to_string(length), good.substr(0, length));
    Mount();
    for (size_t length = 8; length < good.size(); length++)
    {
        auto table = Load("cut" + std::to_string(length));
        for (int32_t row = 0; row < table->GetRowCount(); row++)
            for (int32_t column = 0; column < table->GetColumnCount(); column++)
                EXPECT_NE(table->GetCellText(row, column), nullptr);
    }
}

// ---- Label caches ------------------------------------------------------------------------------------

TEST_F(TwoDATest, LabelCacheStartsEmptyAndIsResetWithTheTable)
{
    Put2DA("emptylabel", "2DA V2.0\n\"\" B\n\"\" 1 2\n");
    Mount();
    auto table = Load("emptylabel");
    // The cache starts as the empty label with no index, so the empty label is never found.
    EXPECT_EQ(table->GetColumnIndex(""), -1);
    EXPECT_EQ(table->GetRowIndex(""), -1);
    EXPECT_EQ(table->GetColumnIndex("B"), 1);
    EXPECT_EQ(table->GetColumnIndex("b"), 1);

    C2DA copy;
    FakeTable wide(2, 3);
    ASSERT_TRUE(copy.CopyFrom(wide));
    EXPECT_EQ(copy.GetColumnIndex("col2"), 2);
    FakeTable narrow(1, 1);
    ASSERT_TRUE(copy.CopyFrom(narrow));
    EXPECT_EQ(copy.GetColumnIndex("COL2"), -1); // not the index cached from the earlier contents
}

TEST_F(TwoDATest, APackedLabelHoldingANulByteIsComparedWithinBothLengths)
{
    TwoDATable sample = Sample();
    sample.rowLabels[0] = "a\0bc"s;
    sample.rowLabels[1] = "A";
    Put2DA("nullabel", Build2DAPacked(sample));
    Mount();
    auto table = Load("nullabel");
    ASSERT_TRUE(table->IsPacked());

    // The caller's text ends at its first NUL: a stored label that merely begins the same way is another
    // label, whatever lies after the caller's text (an exact-size copy catches a read past it).
    const char followedByMore[] = {'a', '\0', 'b', 'c', '\0'};
    EXPECT_EQ(table->GetRowIndex(followedByMore), 1);
    EXPECT_EQ(table->GetRowIndex("Last"), 2); // another label, so the next lookup searches again
    const std::unique_ptr<char[]> exact(new char[2]{'a', '\0'});
    EXPECT_EQ(table->GetRowIndex(exact.get()), 1);
}

// ---- CopyFrom ----------------------------------------------------------------------------------------

TEST_F(TwoDATest, CopyFromAnotherTable)
{
    Put2DA("sampletext", Build2DAText(Sample()));
    Mount();
    auto source = Load("sampletext");
    C2DA copy;
    ASSERT_TRUE(copy.CopyFrom(*source));
    EXPECT_TRUE(copy.IsPacked());
    EXPECT_TRUE(copy.IsLoaded());
    ASSERT_EQ(copy.GetRowCount(), 3);
    ASSERT_EQ(copy.GetColumnCount(), 3);
    for (int32_t row = 0; row < 3; row++)
        for (int32_t column = 0; column < 3; column++)
            EXPECT_EQ(Text(copy, row, column), Text(*source, row, column)) << row << "," << column;
    EXPECT_EQ(copy.GetRowIndex("last"), 2);
    CQorString s("x");
    EXPECT_FALSE(copy.GetCell(2, 2, s)); // empty stays empty
    EXPECT_FALSE(copy.GetCell(3, 0, s));
    EXPECT_STREQ(s.CStr(), ""); // the copy has no default value

    C2DA empty;
    FakeTable none(0, 0);
    EXPECT_TRUE(empty.CopyFrom(none));
    EXPECT_EQ(empty.GetRowCount(), 0);
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST_F(TwoDATest, CopyWhosePoolPassesSixteenBitOffsetsIsRefused)
{
    FakeTable fits(1, 1);
    fits.m_sCellText = std::string(0xFFFE, 'a'); // 65,535 bytes with its terminator
    C2DA table;
    ASSERT_TRUE(table.CopyFrom(fits));
    EXPECT_EQ(std::strlen(table.GetCellText(0, 0)), 0xFFFEu);

    FakeTable big(600, 20); // 12,000 cells of about 8 bytes each
    EXPECT_FALSE(table.CopyFrom(big));
    EXPECT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_FALSE(table.IsLoaded());
}

TEST_F(TwoDATest, DirectAccessOutOfRangeAssertsAndGivesEmptyText)
{
    C2DA table;
    CQorString s("x");
    EXPECT_STREQ(table.GetCellText(0, 0), "");
    EXPECT_FALSE(table.GetCellString(0, 0, s));
    EXPECT_FALSE(table.GetRowLabel(0, s));
    EXPECT_FALSE(table.GetColumnLabel(-1, s));
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_EQ(m_boxes.AssertCount(), 4);
}

// ---- Kept parses -------------------------------------------------------------------------------------

TEST_F(TwoDATest, TablesOfTheSameBytesShareOneParseThatOutlivesTheOthers)
{
    C2DA::ForgetKeptParses();
    for (const bool packed : {false, true})
    {
        SCOPED_TRACE(packed ? "packed" : "text");
        const std::string bytes = packed ? Build2DAPacked(Sample()) : Build2DAText(Sample());
        const std::string tag = packed ? "p" : "t";
        Put2DA("first" + tag, bytes);
        Put2DA("second" + tag, bytes);
    }
    Mount();
    for (const bool packed : {false, true})
    {
        SCOPED_TRACE(packed ? "packed" : "text");
        const std::string tag = packed ? "p" : "t";
        auto first = Load("first" + tag);
        auto second = Load("second" + tag);
        ASSERT_TRUE(first->IsLoaded());
        ASSERT_TRUE(second->IsLoaded());
        EXPECT_EQ(first->GetCellText(2, 0), second->GetCellText(2, 0)) << "one parse for both";
        EXPECT_EQ(second->GetResource()->GetDemands(), packed ? 1 : 0);
        EXPECT_STREQ(second->GetDefault().CStr(), "7");

        first.reset();
        C2DA::ForgetKeptParses();
        EXPECT_EQ(Text(*second, 2, 0), "Gamma Ray");
        EXPECT_EQ(second->GetRowIndex("last"), 2);
        int32_t value = 0;
        EXPECT_TRUE(second->GetInt(1, "Value", value));
        EXPECT_EQ(value, 31);
    }
}

TEST_F(TwoDATest, OtherBytesUnderTheSameNameAreParsedAgain)
{
    TwoDATable edited = Sample();
    edited.cells[2][0] = "Gamma Rax"; // same length: only the content tells the two apart
    TwoDATable longer = Sample();
    longer.Row({"delta", "4", "1.5"});
    const struct
    {
        const char* name;
        bool packed;
    } forms[] = {{"changingt", false}, {"changingp", true}};
    auto build = [](bool packed, const TwoDATable& t)
    { return packed ? Build2DAPacked(t) : Build2DAText(t); };
    for (const auto& form : forms)
        Put2DA(form.name, build(form.packed, Sample()));
    Mount();
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.name);
        ASSERT_EQ(Text(*Load(form.name), 2, 0), "Gamma Ray");
        // The file edited between two loads.
        Put2DA(form.name, build(form.packed, edited));
        EXPECT_EQ(Text(*Load(form.name), 2, 0), "Gamma Rax");
        Put("second/"s + form.name + ".2da", build(form.packed, longer));
    }
    // A folder searched first that serves another copy.
    ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.name);
        auto shadowed = Load(form.name);
        EXPECT_EQ(shadowed->GetRowCount(), 4);
        EXPECT_EQ(Text(*shadowed, 2, 0), "Gamma Ray");
    }
}

TEST_F(TwoDATest, AParseThatWarnedIsNotKept)
{
    Put2DA("shortrow", "2DA V2.0\nA B\n0 x\n1 y z\n");
    Put2DA("clean", "2DA V2.0\nA B\n0 x w\n1 y z\n");
    Mount();
    C2DA::ForgetKeptParses();
    for (int pass = 0; pass < 2; pass++)
    {
        auto table = Load("shortrow");
        ASSERT_TRUE(table->IsLoaded());
        EXPECT_EQ(Text(*table, 1, 1), "z");
    }
    EXPECT_EQ(C2DA::GetKeptParseCount(), 0u);
    Load("clean");
    Load("clean");
    EXPECT_EQ(C2DA::GetKeptParseCount(), 1u);
}
