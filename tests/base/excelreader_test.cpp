// Workbook reader: worksheets of workbooks built in code, compared with the equivalent 2DA, and damaged
// workbooks that must be refused without reading outside the file or looping.
#include "base/excelreader.h"

#include "support/xlsbuilder.h"
#include "twoda_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using vesktest::Bytes;
using vesktest::CompoundLayout;
using vesktest::RkDouble;
using vesktest::RkInt;
using vesktest::TwoDATable;
using vesktest::XlsSharedString;
using vesktest::XlsWorkbook;

class ExcelReaderTest : public twodatest::TwoDATest
{
protected:
    // Writes the workbook file and reads `sheet` of it into `table`; the loader's result.
    bool LoadBytes(const Bytes& file, const char* sheet, C2DA& table)
    {
        Put("override/book.xls", file);
        return CExcelReader::LoadWorksheet("override\\book.xls", sheet, table);
    }

    // Expects `table` to hold exactly the cells of `expected` (labels compared without case, as lookups
    // do; both tables agree on which cells are empty).
    static void ExpectSameTable(const C2DA& actual, const C2DA& expected)
    {
        ASSERT_EQ(actual.GetRowCount(), expected.GetRowCount());
        ASSERT_EQ(actual.GetColumnCount(), expected.GetColumnCount());
        CQorString a, e;
        for (int32_t c = 0; c < expected.GetColumnCount(); c++)
        {
            actual.GetColumnLabel(c, a);
            expected.GetColumnLabel(c, e);
            EXPECT_TRUE(a.CompareNoCase(e)) << "column " << c << ": " << a.CStr() << " vs " << e.CStr();
        }
        for (int32_t r = 0; r < expected.GetRowCount(); r++)
        {
            actual.GetRowLabel(r, a);
            expected.GetRowLabel(r, e);
            EXPECT_TRUE(a.CompareNoCase(e)) << "row " << r;
            for (int32_t c = 0; c < expected.GetColumnCount(); c++)
            {
                const bool filledA = actual.GetCell(r, c, a);
                const bool filledE = expected.GetCell(r, c, e);
                EXPECT_EQ(filledA, filledE) << "cell " << r << "," << c;
                EXPECT_STREQ(a.CStr(), e.CStr()) << "cell " << r << "," << c;
            }
        }
    }

    // The cell texts of a loaded table, row by row (labels not included).
    static std::vector<std::vector<std::string>> Cells(const C2DA& table)
    {
        std::vector<std::vector<std::string>> cells;
        CQorString text;
        for (int32_t r = 0; r < table.GetRowCount(); r++)
        {
            cells.emplace_back();
            for (int32_t c = 0; c < table.GetColumnCount(); c++)
            {
                table.GetCell(r, c, text);
                cells.back().push_back(text.CStr());
            }
        }
        return cells;
    }

    // A small valid workbook: one sheet "Data" with two columns and two rows.
    static XlsWorkbook SmallWorkbook(size_t minStreamSize = 0)
    {
        XlsWorkbook book;
        book.minStreamSize = minStreamSize;
        book.AddTextSheet("Data", {{"label", "a", "b"}, {"r0", "1", "x"}, {"r1", "2", "y"}});
        return book;
    }
};

TEST_F(ExcelReaderTest, FirstRowAndColumnAreTheLabels)
{
    XlsWorkbook book;
    book.AddTextSheet("Sheet1", {{"label", "a", "b"}, {"r0", "1", "x"}});
    Put("override/book.xls", BuildXls(book));
    // The way the game reaches a workbook: by name below "Override4:".
    C2DA table;
    ASSERT_TRUE(table.LoadFromExcel("book", "Sheet1"));
    EXPECT_TRUE(table.IsLoaded());

    ASSERT_EQ(table.GetColumnCount(), 2);
    ASSERT_EQ(table.GetRowCount(), 1);
    EXPECT_EQ(table.GetColumnIndex("a"), 0);
    EXPECT_EQ(table.GetColumnIndex("b"), 1);
    EXPECT_EQ(table.GetRowIndex("r0"), 0);
    CQorString text;
    EXPECT_TRUE(table.GetString(0, "a", text));
    EXPECT_STREQ(text.CStr(), "1");
    EXPECT_TRUE(table.GetString(0, "b", text));
    EXPECT_STREQ(text.CStr(), "x");
}

// The same table written as a 2DA and as a worksheet reads the same, whether the workbook stream lives in
// the mini-stream (under 4096 bytes) or in regular sectors.
TEST_F(ExcelReaderTest, WorksheetLoadsLikeTheEquivalent2DA)
{
    TwoDATable source;
    source.columns = {"name", "cost", "model", "notes"};
    source.Row({"sword", "15", "w_sword01", ""});
    source.Row({"axe", "22", "w_axe01", "heavy"});
    source.Row({"bow", "", "", "ranged"});
    source.rowLabels[2] = "lastrow";
    Put2DA("items", Build2DAText(source));
    Mount();
    bool loaded = false;
    std::unique_ptr<C2DA> expected = Load("items", &loaded);
    ASSERT_TRUE(loaded);

    for (size_t minSize : {size_t(0), size_t(6000)})
    {
        SCOPED_TRACE(minSize);
        XlsWorkbook book;
        book.minStreamSize = minSize;
        vesktest::AddTableSheet(book, "Items", source);
        CompoundLayout layout;
        Bytes file = BuildXls(book, &layout);
        ASSERT_EQ(layout.streamSize[0] >= 4096, minSize != 0);

        C2DA table;
        ASSERT_TRUE(LoadBytes(file, "Items", table));
        EXPECT_TRUE(table.IsLoaded());
        ExpectSameTable(table, *expected);
    }
}

TEST_F(ExcelReaderTest, CellRecordsGiveTheirTexts)
{
    XlsWorkbook book;
    vesktest::XlsSheet& sheet = book.AddTextSheet("Cells", {{"label", "c0", "c1", "c2", "c3"}});
    sheet.Label(1, 0, "numbers")
        .Number(1, 1, 0.1)
        .Rk(1, 2, RkInt(5))
        .Rk(1, 3, RkInt(12345, true))
        .Rk(1, 4, RkDouble(2.5));
    sheet.Label(2, 0, "mulrk").MulRk(2, 1, {RkInt(-7), RkDouble(1.25), RkInt(300, true), RkInt(0)});
    sheet.Label(3, 0, "formula")
        .FormulaNumber(3, 1, 3.25)
        .FormulaText(3, 2, "abc")
        .FormulaBool(3, 3, true)
        .FormulaError(3, 4);
    sheet.Label(4, 0, "text").Label(4, 1, "****").Label(4, 2, "wide", true).Blank(4, 3).Label(4, 4, "plain");
    // A STRING record without a formula waiting for it changes nothing.
    sheet.Raw(0x0207, {3, 0, 0, 'z', 'z', 'z'});
    C2DA table;
    ASSERT_TRUE(LoadBytes(BuildXls(book), "Cells", table));

    const std::vector<std::vector<std::string>> expected = {
        {"0.1", "5", "123.45", "2.5"},
        {"-7", "1.25", "3", "0"},
        {"3.25", "abc", "1", "ERROR"},
        {"", "", "", "plain"},
    };
    EXPECT_EQ(Cells(table), expected);
    CQorString text;
    // "****" and 16-bit text read as empty cells.
    EXPECT_FALSE(table.GetCell(3, 0, text));
    EXPECT_FALSE(table.GetCell(3, 1, text));
}

TEST_F(ExcelReaderTest, WorksheetIsChosenByNameIgnoringCase)
{
    XlsWorkbook book;
    book.AddTextSheet("First", {{"l", "c"}, {"r", "first"}});
    book.AddTextSheet("Wanted", {{"l", "c"}, {"r", "wanted"}});
    book.AddTextSheet("Last", {{"l", "c"}, {"r", "last"}});
    const Bytes file = BuildXls(book);

    for (const char* name : {"wanted", "WANTED", "Wanted"})
    {
        C2DA table;
        ASSERT_TRUE(LoadBytes(file, name, table));
        EXPECT_EQ(Cells(table), (std::vector<std::vector<std::string>>{{"wanted"}})) << name;
    }
    C2DA last;
    ASSERT_TRUE(LoadBytes(file, "last", last));
    EXPECT_EQ(Cells(last), (std::vector<std::vector<std::string>>{{"last"}}));

    // A worksheet that is not there leaves the table empty, but the workbook did open.
    C2DA missing;
    EXPECT_TRUE(LoadBytes(file, "Missing", missing));
    EXPECT_EQ(missing.GetRowCount(), 0);
    EXPECT_EQ(missing.GetColumnCount(), 0);
}

TEST_F(ExcelReaderTest, SheetsWithoutDataLeaveTheTableEmpty)
{
    XlsWorkbook book;
    book.AddTextSheet("LabelsOnly", {{"label", "a", "b"}});
    book.AddTextSheet("RowLabelsOnly", {{"label"}, {"r0"}, {"r1"}});
    book.AddTextSheet("Empty", {});
    // Formatted but empty rows after the data are not rows of the table.
    book.AddTextSheet("TrailingBlanks", {{"label", "a"}, {"r0", "1"}}).MulBlank(2, 0, 5).Blank(3, 1);
    const Bytes file = BuildXls(book);

    for (const char* name : {"LabelsOnly", "RowLabelsOnly", "Empty"})
    {
        C2DA table;
        ASSERT_TRUE(LoadBytes(file, name, table)) << name;
        EXPECT_EQ(table.GetRowCount(), 0) << name;
        EXPECT_EQ(table.GetColumnCount(), 0) << name;
    }
    C2DA trailing;
    ASSERT_TRUE(LoadBytes(file, "TrailingBlanks", trailing));
    EXPECT_EQ(trailing.GetRowCount(), 1);
    EXPECT_EQ(trailing.GetColumnCount(), 1);
}

// Shared strings split over CONTINUE records (inside their characters, behind a fresh option byte), with
// 16-bit characters, formatting runs and phonetic data that must be skipped to find the next string.
TEST_F(ExcelReaderTest, SharedStringsAcrossContinueRecords)
{
    XlsWorkbook book;
    book.maxRecordData = 23;
    std::vector<std::vector<std::string>> grid = {{"label", "text", "after"}};
    const uint32_t rich = book.Share(XlsSharedString{"richtext", false, 3, 0});
    const uint32_t phonetic = book.Share(XlsSharedString{"phonetic", false, 0, 11});
    const uint32_t both = book.Share(XlsSharedString{"both", false, 2, 5});
    const uint32_t wide = book.Share(XlsSharedString{"widechars", true, 0, 0});
    vesktest::XlsSheet& sheet = book.AddTextSheet("S", grid);
    const uint32_t ids[] = {rich, phonetic, both, wide};
    for (uint16_t r = 0; r < 4; r++)
    {
        const std::string label = "r" + std::to_string(r);
        const std::string after = "a long string number " + std::to_string(r) + " that crosses records";
        sheet.SharedText(uint16_t(r + 1), 0, book.Share(label));
        sheet.SharedText(uint16_t(r + 1), 1, ids[r]);
        sheet.SharedText(uint16_t(r + 1), 2, book.Share(after));
    }
    C2DA table;
    ASSERT_TRUE(LoadBytes(BuildXls(book), "S", table));

    const std::vector<std::vector<std::string>> expected = {
        {"richtext", "a long string number 0 that crosses records"},
        {"phonetic", "a long string number 1 that crosses records"},
        {"both", "a long string number 2 that crosses records"},
        {"", "a long string number 3 that crosses records"},
    };
    EXPECT_EQ(Cells(table), expected);
}

TEST_F(ExcelReaderTest, FilesThatAreNotWorkbooks)
{
    C2DA table;
    // No file: the only failure the loader reports.
    EXPECT_FALSE(CExcelReader::LoadWorksheet("override\\none.xls", "Data", table));
    EXPECT_FALSE(CExcelReader::LoadWorksheet("", "Data", table));

    // A file that opens but holds no workbook leaves the table empty.
    EXPECT_TRUE(LoadBytes(Bytes(2048, 'x'), "Data", table));
    EXPECT_TRUE(LoadBytes(Bytes(), "Data", table));
    Bytes noWorkbook =
        vesktest::BuildCompoundFile({{"Book", vesktest::BuildWorkbookStream(SmallWorkbook())}});
    EXPECT_TRUE(LoadBytes(noWorkbook, "Data", table));
    EXPECT_EQ(table.GetRowCount(), 0);
}

TEST_F(ExcelReaderTest, MoreFatSectorsThanTheHeaderLists)
{
    vesktest::CompoundOptions options;
    options.minFatSectors = 240; // two DIFAT sectors
    CompoundLayout layout;
    Bytes file = vesktest::BuildCompoundFile(
        {{"Workbook", vesktest::BuildWorkbookStream(SmallWorkbook(5000))}}, options, &layout);
    ASSERT_EQ(layout.fatSectors.size(), 240u);
    C2DA table;
    ASSERT_TRUE(LoadBytes(file, "Data", table));
    EXPECT_EQ(Cells(table), (std::vector<std::vector<std::string>>{{"1", "x"}, {"2", "y"}}));

    // A DIFAT chain that loops back on itself is refused.
    ASSERT_EQ(layout.difatSectors.size(), 2u);
    CByteWriter(file).PatchU32(CompoundLayout::SectorOffset(layout.difatSectors[0]) + 127 * 4,
                               layout.difatSectors[0]);
    C2DA looped;
    ASSERT_TRUE(LoadBytes(file, "Data", looped));
    EXPECT_EQ(looped.GetRowCount(), 0);
}

// Damage to the container: each case is refused (the table stays empty) without a read outside the file
// and without looping.
TEST_F(ExcelReaderTest, DamagedContainersAreRefused)
{
    struct Case
    {
        const char* name;
        size_t minStreamSize;
        void (*damage)(Bytes&, const CompoundLayout&);
    };
    const Case cases[] = {
        {"regular chain loops", 6000,
         [](Bytes& f, const CompoundLayout& l)
         { CByteWriter(f).PatchU32(l.FatEntry(l.streamStart[0] + 3), l.streamStart[0]); }},
        {"regular chain points past the file", 6000,
         [](Bytes& f, const CompoundLayout& l)
         { CByteWriter(f).PatchU32(l.FatEntry(l.streamStart[0] + 1), 0x00FFFFFF); }},
        {"regular chain ends early", 6000,
         [](Bytes& f, const CompoundLayout& l)
         { CByteWriter(f).PatchU32(l.FatEntry(l.streamStart[0] + 1), 0xFFFFFFFE); }},
        {"regular stream size beyond its chain", 6000,
         [](Bytes& f, const CompoundLayout& l) { CByteWriter(f).PatchU32(l.DirEntry(1) + 120, 0xFFFFFF00); }},
        {"regular stream start past the file", 6000,
         [](Bytes& f, const CompoundLayout& l) { CByteWriter(f).PatchU32(l.DirEntry(1) + 116, 0x7FFFFFFF); }},
        {"mini chain loops", 0,
         [](Bytes& f, const CompoundLayout& l)
         { CByteWriter(f).PatchU32(l.MiniFatEntry(l.streamStart[0] + 2), l.streamStart[0]); }},
        {"mini chain points past the mini-stream", 0,
         [](Bytes& f, const CompoundLayout& l)
         { CByteWriter(f).PatchU32(l.MiniFatEntry(l.streamStart[0] + 1), 5000); }},
        {"mini-stream (root) size beyond its chain", 0,
         [](Bytes& f, const CompoundLayout& l) { CByteWriter(f).PatchU32(l.DirEntry(0) + 120, 0x10000000); }},
        {"root chain loops", 2000,
         [](Bytes& f, const CompoundLayout& l)
         { CByteWriter(f).PatchU32(l.FatEntry(l.rootStart + 1), l.rootStart); }},
        {"FAT count beyond the file", 0,
         [](Bytes& f, const CompoundLayout&)
         { CByteWriter(f).PatchU32(CompoundLayout::kHeaderFatCount, 0xFFFFFFFF); }},
        {"FAT sector past the file", 0,
         [](Bytes& f, const CompoundLayout&)
         { CByteWriter(f).PatchU32(CompoundLayout::kHeaderDifat, 0x00FFFFFF); }},
        {"directory past the file", 0,
         [](Bytes& f, const CompoundLayout&)
         { CByteWriter(f).PatchU32(CompoundLayout::kHeaderFirstDir, 0x00FFFFFF); }},
        {"bad signature", 0, [](Bytes& f, const CompoundLayout&) { f[7] = 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompoundLayout layout;
        Bytes file = BuildXls(SmallWorkbook(c.minStreamSize), &layout);
        c.damage(file, layout);
        C2DA table;
        EXPECT_TRUE(LoadBytes(file, "Data", table));
        EXPECT_EQ(table.GetRowCount(), 0);
    }
}

TEST_F(ExcelReaderTest, DirectoryChainLoopIsCut)
{
    CompoundLayout layout;
    Bytes file = BuildXls(SmallWorkbook(), &layout);
    CByteWriter(file).PatchU32(layout.FatEntry(layout.dirSector), layout.dirSector);
    C2DA table;
    ASSERT_TRUE(LoadBytes(file, "Data", table));
    // The entries before the loop are read, so the workbook still loads.
    EXPECT_EQ(table.GetRowCount(), 2);
}

// A file cut anywhere: never a read past its end, never half a table; a cut inside the workbook stream
// refuses the sheet. The regular stream is put at the end of the file so the cut reaches it first.
TEST_F(ExcelReaderTest, TruncatedWorkbooksAreRefused)
{
    const std::vector<std::vector<std::string>> full = {{"1", "x"}, {"2", "y"}};
    vesktest::CompoundOptions atEnd;
    atEnd.streamsAtEnd = true;
    for (size_t minSize : {size_t(0), size_t(6000)})
    {
        CompoundLayout layout;
        const Bytes file = BuildXls(SmallWorkbook(minSize), &layout, atEnd);
        const uint32_t first = minSize ? layout.streamStart[0] : layout.rootStart;
        const size_t dataEnd = CompoundLayout::SectorOffset(first) + layout.streamSize[0];
        for (size_t cut = 0; cut < file.size(); cut += 61)
        {
            SCOPED_TRACE(cut);
            C2DA table;
            EXPECT_TRUE(LoadBytes(Bytes(file.begin(), file.begin() + long(cut)), "Data", table));
            if (cut < dataEnd)
            {
                EXPECT_EQ(table.GetRowCount(), 0);
            }
            else if (table.GetRowCount() != 0)
            {
                EXPECT_EQ(Cells(table), full);
            }
        }
    }
}

// Records whose counts and lengths disagree with their data: nothing is read past a record, and only
// what the record really holds becomes cells.
TEST_F(ExcelReaderTest, RecordsAreBoundedByTheirLength)
{
    XlsWorkbook book;
    book.Share("unused");
    book.announcedSharedCount = 0x7FFFFFFF; // far more than the table holds
    vesktest::XlsSheet& sheet = book.AddTextSheet("S", {{"label", "c0", "c1", "c2"}});
    sheet.Label(1, 0, "mulrk");
    // The range says columns 1 to 200, the record holds two values.
    sheet.Raw(0x00BD, {1, 0, 1, 0, 0x0F, 0, 0x2A, 0, 0, 0, 0x0F, 0, 0x0E, 0, 0, 0, 200, 0});
    sheet.Label(2, 0, "label");
    // A LABEL announcing 65,535 characters with three present reads as an empty cell.
    sheet.Raw(0x0204, {2, 0, 1, 0, 0x0F, 0, 0xFF, 0xFF, 0, 'a', 'b', 'c'});
    // Rich-text sizes in a LABEL that point past the record.
    sheet.Raw(0x0204, {2, 0, 2, 0, 0x0F, 0, 1, 0, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'});
    sheet.Label(3, 0, "sst");
    // A shared-string index that the announced count allows but the data does not hold reads as "".
    sheet.SharedText(3, 1, 1000);
    // Short records are ignored: NUMBER, RK, LABELSST, FORMULA without their values.
    sheet.Raw(0x0203, {3, 0, 2, 0, 0x0F, 0, 1, 2});
    sheet.Raw(0x027E, {3, 0, 2, 0, 0x0F});
    sheet.Raw(0x00FD, {3, 0, 3, 0, 0x0F, 0, 1});
    sheet.Raw(0x0006, {3, 0, 3, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0xFF});
    // Cells beyond the worksheet's 256 columns are dropped; a huge record is skipped whole.
    sheet.Number(3, 300, 1.0).MulBlank(3, 250, 400);
    sheet.Raw(0x0203, Bytes(18000, 0x41));
    C2DA table;
    ASSERT_TRUE(LoadBytes(BuildXls(book), "S", table));

    const std::vector<std::vector<std::string>> expected = {
        {"10", "3", ""},
        {"", "", ""},
        {"", "", ""},
    };
    EXPECT_EQ(Cells(table), expected);
    EXPECT_EQ(table.GetColumnCount(), 3);
}

TEST_F(ExcelReaderTest, RecordRunningPastTheStreamDropsTheSheet)
{
    XlsWorkbook book = SmallWorkbook();
    book.sheets[0].Raw(0x0203, {2, 0, 1, 0}, 0x4000);
    C2DA table;
    ASSERT_TRUE(LoadBytes(BuildXls(book), "Data", table));
    EXPECT_EQ(table.GetRowCount(), 0);
}

// A shared string whose characters run past the table ends the decoding; the strings before it stay, and
// the ones after it read as "".
TEST_F(ExcelReaderTest, SharedStringRunningPastTheTable)
{
    XlsWorkbook book;
    vesktest::XlsSheet& sheet = book.AddTextSheet("S", {{"label", "a", "b"}, {"r0", "good"}});
    sheet.SharedText(1, 2, book.Share(XlsSharedString{"tail", false, 0, 0, 60000}));
    C2DA table;
    ASSERT_TRUE(LoadBytes(BuildXls(book), "S", table));
    EXPECT_EQ(Cells(table), (std::vector<std::vector<std::string>>{{"good", ""}}));
}

// Every byte that steers the reader in a small workbook (the header's fields, the first directory entries,
// the start of the FAT and of the mini-FAT, and the whole workbook stream) set to hostile values in turn:
// whatever the reader makes of it, it stays inside the file and finishes.
TEST_F(ExcelReaderTest, SingleByteDamageAnywhere)
{
    CompoundLayout layout;
    const Bytes original = BuildXls(SmallWorkbook(), &layout);
    auto damage = [&](size_t from, size_t count, std::initializer_list<uint8_t> values)
    {
        for (size_t at = from; at < from + count && at < original.size(); at++)
        {
            for (uint8_t value : values)
            {
                if (original[at] == value)
                    continue;
                Bytes file = original;
                file[at] = value;
                C2DA table;
                ASSERT_TRUE(LoadBytes(file, "Data", table)) << at;
            }
        }
    };
    damage(0, CompoundLayout::kHeaderDifat + 8, {0xFF, 0x80, 0x00});
    damage(layout.DirEntry(0), 256, {0xFF, 0x80, 0x00});
    damage(CompoundLayout::SectorOffset(layout.fatSectors[0]), 64, {0xFF, 0x80, 0x00});
    damage(CompoundLayout::SectorOffset(layout.miniFatSector), 64, {0xFF, 0x80, 0x00});
    // In the records a damaged row number makes a table of 65,536 rows: one value is enough there.
    damage(CompoundLayout::SectorOffset(layout.rootStart), layout.streamSize[0], {0xFF});
}

} // namespace
