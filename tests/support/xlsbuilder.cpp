/*
 * Turns a workbook described in code into the bytes of an .xls file. The cell methods of XlsSheet
 * append records through Raw, and XlsWorkbook keeps the sheets and the shared strings that cells
 * refer to by index. BuildWorkbookStream lays these out as one stream of records, and
 * BuildCompoundFile packs streams into sectors with their allocation tables and directory;
 * BuildXls runs one after the other. Both steps settle sizes first and patch offsets in
 * afterwards, because a position depends on the size of all that precedes it. Declared lengths and
 * counts may be set to disagree with the data, so tests can describe damaged files.
 */
#include "support/xlsbuilder.h"

#include <algorithm>
#include <cstring>

namespace vesktest
{

namespace
{

constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kBlank = 0x0201;
constexpr uint16_t kMulBlank = 0x00BE;
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kString = 0x0207;
// A drawing-group record: the reader skips it, so it pads the globals.
constexpr uint16_t kFiller = 0x00EB;
// The one format index given to every cell; no format records are written to back it.
constexpr uint16_t kDefaultXf = 0x000F;

// Marks that stand in a FAT entry where the number of the next sector would be. kFreeSect also
// serves as "no entry" in directory links and "no sector" in the FAT sector lists.
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kSector = 512;
constexpr uint32_t kMiniSector = 64;
// Streams of this size or more get sectors of their own; a stream of 4095 bytes still goes into
// the mini-stream.
constexpr uint32_t kCutoff = 4096;

// The six bytes that start each single-cell record; MulRk and MulBlank write their own start
// because they repeat the format index per column.
Bytes CellHeader(uint16_t row, uint16_t column)
{
    Bytes data;
    CByteWriter(data).WriteU16(row).WriteU16(column).WriteU16(kDefaultXf);
    return data;
}

// A string with a 16-bit count and an option byte, characters inline.
void PutLongString(Bytes& out, const std::string& text, bool wide)
{
    CByteWriter writer(out);
    writer.WriteU16(uint16_t(text.size())).WriteU8(wide ? 1 : 0);
    for (char c : text)
    {
        // The wide form only adds a zero high byte to each char, so "Hi" becomes 02 00 01 48 00 69
        // 00: count, option byte, then two 16-bit characters.
        writer.WriteU8(uint8_t(c));
        if (wide)
            writer.WriteU8(0);
    }
}

// A negative `length` writes the true size of `data`. Any other value goes into the header as it
// is while `data` is still written whole, which lets a test make the header lie.
void PutRecord(Bytes& out, uint16_t type, const Bytes& data, int32_t length = -1)
{
    CByteWriter(out)
        .WriteU16(type)
        .WriteU16(uint16_t(length < 0 ? data.size() : size_t(length)))
        .WriteBytes(data.data(), data.size());
}

// `substream` tells the workbook globals (0x0005) from a sheet (0x0010), as BuildWorkbookStream
// passes them.
Bytes BofData(uint16_t substream)
{
    Bytes data;
    CByteWriter(data)
        .WriteU16(0x0600)
        .WriteU16(substream)
        .WriteU16(0x0DBB)
        .WriteU16(0x07CC)
        .WriteU32(0)
        .WriteU32(0x06);
    return data;
}

// Builds the shared string table as one SST record and as many CONTINUE records as maxRecordData
// calls for. Each element of `records` is the data of one record; headers are added only at the
// end, when the sizes are known.
Bytes BuildSst(const XlsWorkbook& workbook)
{
    std::vector<Bytes> records(1);
    const uint32_t count = uint32_t(workbook.sharedStrings.size());
    CByteWriter(records[0])
        .WriteU32(count)
        .WriteU32(workbook.announcedSharedCount < 0 ? count : uint32_t(workbook.announcedSharedCount));
    // The subtraction is unsigned, so it holds only while the current record has not outgrown the
    // limit. A limit of 11 bytes is enough for the 8 bytes of counts and for the longest string
    // header (9) with one wide character.
    auto room = [&] { return workbook.maxRecordData - records.back().size(); };

    for (const XlsSharedString& s : workbook.sharedStrings)
    {
        const size_t width = s.wide ? 2 : 1;
        Bytes header;
        CByteWriter fields(header);
        fields.WriteU16(uint16_t(s.declaredLength < 0 ? s.text.size() : size_t(s.declaredLength)));
        // The option bits announce which fields follow: a wide string with runs gets 1 | 8 = 9 and
        // then a run count. The run count has to come before the phonetic size.
        fields.WriteU8(uint8_t((s.wide ? 1 : 0) | (s.runs ? 8 : 0) | (s.extBytes ? 4 : 0)));
        if (s.runs)
            fields.WriteU16(s.runs);
        if (s.extBytes)
            fields.WriteU32(s.extBytes);
        // A string header is never split; its characters may be, behind a fresh option byte.
        if (room() < header.size() + (s.text.empty() ? 0 : width))
            records.emplace_back();
        records.back().insert(records.back().end(), header.begin(), header.end());
        for (char c : s.text)
        {
            // With a limit of 20, a first narrow string of 12 characters finds 8 + 3 bytes used,
            // so 9 characters fit. The other 3 go into a CONTINUE that starts with option byte 0.
            // A wide character is never cut in half, because both of its bytes must fit.
            if (room() < width)
            {
                records.emplace_back();
                records.back().push_back(s.wide ? 1 : 0);
            }
            records.back().push_back(uint8_t(c));
            if (s.wide)
                records.back().push_back(0);
        }
        // Runs and phonetic data: bytes that look like option bytes and counts, to be skipped.
        for (size_t i = 0; i < size_t(s.runs) * 4 + s.extBytes; i++)
        {
            // Unlike characters, this data continues in the next record without an option byte.
            // Two runs and 5 phonetic bytes make 2 * 4 + 5 = 13 bytes.
            if (room() < 1)
                records.emplace_back();
            records.back().push_back(i % 2 ? 0x00 : 0x01);
        }
    }

    Bytes out;
    for (size_t i = 0; i < records.size(); i++)
        PutRecord(out, i == 0 ? kSst : kContinue, records[i]);
    return out;
}

// Rounds up to whole units: 0 gives 0, 512 gives 1 and 513 gives 2 for a unit of 512. The sum is
// done in 64 bits so that it cannot wrap for 32-bit sizes.
uint32_t Ceil(uint64_t value, uint32_t unit)
{
    return uint32_t((value + unit - 1) / unit);
}

} // namespace

// ---- RK values ----

uint32_t RkInt(int32_t value, bool times100)
{
    // Bit 1 marks an integer and bit 0 a value to be divided by 100, so 5 becomes 22, or 23 with
    // times100. The shift drops the top two bits, which leaves a signed range of 30 bits.
    return (uint32_t(value) << 2) | 2u | (times100 ? 1u : 0u);
}

uint32_t RkDouble(double value, bool times100)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // Keeps only the top 30 bits of the double, so 1.0 becomes 0x3FF00000 exactly, while a value
    // such as 0.1 loses its low bits. Bit 1 stays clear to mark a floating-point value.
    return (uint32_t(bits >> 32) & ~3u) | (times100 ? 1u : 0u);
}

// ---- sheets ----

XlsSheet& XlsSheet::SharedText(uint16_t row, uint16_t column, uint32_t index)
{
    Bytes data = CellHeader(row, column);
    CByteWriter(data).WriteU32(index);
    return Raw(kLabelSst, data);
}

XlsSheet& XlsSheet::Label(uint16_t row, uint16_t column, const std::string& text, bool wide)
{
    Bytes data = CellHeader(row, column);
    PutLongString(data, text, wide);
    return Raw(kLabel, data);
}

XlsSheet& XlsSheet::Number(uint16_t row, uint16_t column, double value)
{
    Bytes data = CellHeader(row, column);
    CByteWriter(data).WriteF64(value);
    return Raw(kNumber, data);
}

XlsSheet& XlsSheet::Rk(uint16_t row, uint16_t column, uint32_t rk)
{
    Bytes data = CellHeader(row, column);
    CByteWriter(data).WriteU32(rk);
    return Raw(kRk, data);
}

XlsSheet& XlsSheet::MulRk(uint16_t row, uint16_t firstColumn, const std::vector<uint32_t>& rks)
{
    Bytes data;
    CByteWriter writer(data);
    writer.WriteU16(row).WriteU16(firstColumn);
    for (uint32_t rk : rks)
        writer.WriteU16(kDefaultXf).WriteU32(rk);
    // The last column closes the record: three values from column 2 end at column 4. The list
    // needs at least one value, or the last column would lie before the first.
    writer.WriteU16(uint16_t(firstColumn + rks.size() - 1));
    return Raw(kMulRk, data);
}

XlsSheet& XlsSheet::Blank(uint16_t row, uint16_t column)
{
    return Raw(kBlank, CellHeader(row, column));
}

XlsSheet& XlsSheet::MulBlank(uint16_t row, uint16_t firstColumn, uint16_t lastColumn)
{
    Bytes data;
    CByteWriter writer(data);
    writer.WriteU16(row).WriteU16(firstColumn);
    // The counter is wider than the column type, since a 16-bit one could never pass a lastColumn
    // of 65535 and the loop would not end.
    for (uint32_t c = firstColumn; c <= lastColumn; c++)
        writer.WriteU16(kDefaultXf);
    writer.WriteU16(lastColumn);
    return Raw(kMulBlank, data);
}

namespace
{

// A formula cell with an empty expression; `result` is the 8-byte cached result.
Bytes FormulaData(uint16_t row, uint16_t column, const Bytes& result)
{
    Bytes data = CellHeader(row, column);
    data.insert(data.end(), result.begin(), result.end());
    CByteWriter(data).WriteU16(0).WriteU32(0).WriteU16(0); // options, chn, expression size
    return data;
}

// The cached result of a formula that is not a number: kind 0 is text, 1 a boolean and 2 an error.
// The two 0xFF bytes at the end set it apart from an ordinary double, as they would make it a NaN.
Bytes SpecialResult(uint8_t kind, uint8_t value)
{
    return Bytes{kind, 0, value, 0, 0, 0, 0xFF, 0xFF};
}

} // namespace

XlsSheet& XlsSheet::FormulaNumber(uint16_t row, uint16_t column, double value)
{
    Bytes result;
    CByteWriter(result).WriteF64(value);
    return Raw(kFormula, FormulaData(row, column, result));
}

XlsSheet& XlsSheet::FormulaText(uint16_t row, uint16_t column, const std::string& text)
{
    // The cached result only says that there is text; the text itself is in the STRING record,
    // which must come directly after the formula.
    Raw(kFormula, FormulaData(row, column, SpecialResult(0, 0)));
    Bytes data;
    PutLongString(data, text, false);
    return Raw(kString, data);
}

XlsSheet& XlsSheet::FormulaBool(uint16_t row, uint16_t column, bool value)
{
    return Raw(kFormula, FormulaData(row, column, SpecialResult(1, value ? 1 : 0)));
}

XlsSheet& XlsSheet::FormulaError(uint16_t row, uint16_t column)
{
    return Raw(kFormula, FormulaData(row, column, SpecialResult(2, 0x07)));
}

XlsSheet& XlsSheet::Raw(uint16_t type, const Bytes& data, int32_t length)
{
    records.push_back({type, data, length});
    return *this;
}

// ---- workbook ----

uint32_t XlsWorkbook::Share(const std::string& text)
{
    for (size_t i = 0; i < sharedStrings.size(); i++)
    {
        const XlsSharedString& s = sharedStrings[i];
        if (s.text == text && !s.wide && !s.runs && !s.extBytes)
            return uint32_t(i);
    }
    return Share(XlsSharedString{text});
}

uint32_t XlsWorkbook::Share(const XlsSharedString& text)
{
    sharedStrings.push_back(text);
    return uint32_t(sharedStrings.size() - 1);
}

XlsSheet& XlsWorkbook::AddSheet(const std::string& name)
{
    sheets.emplace_back(name);
    return sheets.back();
}

XlsSheet& XlsWorkbook::AddTextSheet(const std::string& name,
                                    const std::vector<std::vector<std::string>>& grid)
{
    std::vector<std::vector<uint32_t>> indexes;
    for (const auto& row : grid)
    {
        indexes.emplace_back();
        // UINT32_MAX marks an empty text, which gets neither a shared string nor a cell. The row
        // {"a", "", "b"} yields cells in columns 0 and 2 only.
        for (const std::string& text : row)
            indexes.back().push_back(text.empty() ? UINT32_MAX : Share(text));
    }
    XlsSheet& sheet = AddSheet(name);
    for (size_t r = 0; r < indexes.size(); r++)
        for (size_t c = 0; c < indexes[r].size(); c++)
            if (indexes[r][c] != UINT32_MAX)
                sheet.SharedText(uint16_t(r), uint16_t(c), indexes[r][c]);
    return sheet;
}

XlsSheet& AddTableSheet(XlsWorkbook& workbook, const std::string& name, const TwoDATable& table)
{
    std::vector<std::vector<std::string>> grid;
    // The corner above the row labels is empty, so column names start in column 1, in line with
    // the cells below them.
    grid.emplace_back(1, "");
    for (const std::string& column : table.columns)
        grid.back().push_back(column);
    for (size_t r = 0; r < table.rowLabels.size(); r++)
    {
        grid.emplace_back(1, table.rowLabels[r]);
        // A row without cell data still gets its label. Empty cells are written as "****" because
        // AddTextSheet would leave an empty text out.
        if (r < table.cells.size())
            for (const std::string& cell : table.cells[r])
                grid.back().push_back(cell.empty() ? "****" : cell);
    }
    return workbook.AddTextSheet(name, grid);
}

Bytes BuildWorkbookStream(const XlsWorkbook& workbook)
{
    Bytes bof;
    PutRecord(bof, kBof, BofData(0x0005));

    // BOUNDSHEETs carry the stream offset of their sheet's BOF: written with 0 first, patched below.
    Bytes boundSheets;
    std::vector<size_t> plyFields;
    for (const XlsSheet& sheet : workbook.sheets)
    {
        Bytes data;
        CByteWriter(data)
            .WriteU32(0)
            .WriteU8(0) // visible
            .WriteU8(0) // worksheet
            .WriteU8(uint8_t(sheet.name.size()))
            .WriteU8(0)
            .WriteString(sheet.name);
        // The offset field is the first of the record's data, so it lies 4 bytes past the record's
        // start, behind type and length. The position counts from the start of boundSheets, not of
        // the stream.
        plyFields.push_back(boundSheets.size() + 4);
        PutRecord(boundSheets, kBoundSheet, data);
    }
    Bytes tail = BuildSst(workbook);
    PutRecord(tail, kEof, {});

    std::vector<Bytes> sheetStreams;
    size_t sheetBytes = 0;
    for (const XlsSheet& sheet : workbook.sheets)
    {
        Bytes out;
        PutRecord(out, kBof, BofData(0x0010));
        for (const XlsSheet::Record& record : sheet.records)
            PutRecord(out, record.type, record.data, record.length);
        PutRecord(out, kEof, {});
        // Sheets are built before the filler because their size counts towards minStreamSize.
        sheetBytes += out.size();
        sheetStreams.push_back(std::move(out));
    }

    Bytes filler;
    size_t total = bof.size() + boundSheets.size() + tail.size() + sheetBytes;
    while (total < workbook.minStreamSize)
    {
        // Each chunk leaves room for its own 4-byte header: 10 missing bytes give 6 bytes of data,
        // 10000 give a record of 8224 and then one of 1768. With fewer than 4 missing, an empty
        // record overshoots the minimum slightly.
        size_t chunk = std::min<size_t>(8224, std::max<size_t>(workbook.minStreamSize - total, 4) - 4);
        PutRecord(filler, kFiller, Bytes(chunk, 0));
        total += chunk + 4;
    }

    // The first sheet starts after all the globals, filler included. The offsets are patched
    // before the parts are joined, since joining copies boundSheets.
    size_t sheetStart = bof.size() + filler.size() + boundSheets.size() + tail.size();
    for (size_t i = 0; i < sheetStreams.size(); i++)
    {
        CByteWriter(boundSheets).PatchU32(plyFields[i], uint32_t(sheetStart));
        sheetStart += sheetStreams[i].size();
    }

    Bytes stream = bof;
    for (const Bytes* part : {&filler, &boundSheets, &tail})
        stream.insert(stream.end(), part->begin(), part->end());
    for (const Bytes& sheet : sheetStreams)
        stream.insert(stream.end(), sheet.begin(), sheet.end());
    return stream;
}

// ---- compound document ----

Bytes BuildCompoundFile(const std::vector<CompoundStream>& streams, const CompoundOptions& options,
                        CompoundLayout* pLayout)
{
    // The order of the steps below fixes the sector numbers: `next` is the first unused sector,
    // and each part placed moves it on. Nothing is written to the file until all parts have their
    // place.
    CompoundLayout layout;
    std::vector<uint32_t> fat;
    uint32_t next = 0;
    // Gives `count` consecutive sectors a chain in `table`; returns the first (end-of-chain when none).
    auto chain = [](std::vector<uint32_t>& table, uint32_t& nextFree, uint32_t count)
    {
        if (count == 0)
            return kEndOfChain;
        uint32_t first = nextFree;
        if (table.size() < size_t(nextFree) + count)
            table.resize(size_t(nextFree) + count, kFreeSect);
        // Three sectors from sector 5 give entries 5 -> 6, 6 -> 7 and 7 -> end of chain, and the
        // next free sector becomes 8.
        for (uint32_t i = 0; i < count; i++)
            table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
        nextFree += count;
        return first;
    };

    // Small streams are packed into the mini-stream; large ones get a run of sectors each, before the
    // other parts or (streamsAtEnd) after the FAT.
    Bytes miniStream;
    std::vector<uint32_t> miniFat;
    uint32_t nextMini = 0;
    uint32_t largeSectors = 0;
    layout.streamStart.resize(streams.size());
    layout.streamSize.resize(streams.size());
    for (size_t i = 0; i < streams.size(); i++)
    {
        const Bytes& data = streams[i].data;
        layout.streamSize[i] = uint32_t(data.size());
        if (data.size() >= kCutoff)
        {
            largeSectors += Ceil(data.size(), kSector);
            continue;
        }
        layout.streamStart[i] = chain(miniFat, nextMini, Ceil(data.size(), kMiniSector));
        miniStream.insert(miniStream.end(), data.begin(), data.end());
        // Pads to a whole mini sector so that the next stream starts where its chain says: 100
        // bytes take 2 mini sectors, hence 128 bytes. An empty stream adds nothing and starts at
        // end-of-chain.
        miniStream.resize(size_t(nextMini) * kMiniSector, 0);
    }
    auto placeLarge = [&]
    {
        for (size_t i = 0; i < streams.size(); i++)
            if (streams[i].data.size() >= kCutoff)
                layout.streamStart[i] = chain(fat, next, Ceil(streams[i].data.size(), kSector));
    };
    if (!options.streamsAtEnd)
        placeLarge();
    layout.rootStart = chain(fat, next, Ceil(miniStream.size(), kSector));
    const uint32_t miniFatSectors = Ceil(miniFat.size() * 4, kSector);
    layout.miniFatSector = chain(fat, next, miniFatSectors);
    // One directory entry of 128 bytes per stream and one for the root, so four to a sector: 4
    // streams need 640 bytes, hence 2 sectors.
    const uint32_t dirSectors = Ceil((streams.size() + 1) * 128, kSector);
    layout.dirSector = chain(fat, next, dirSectors);

    // The FAT must also cover its own sectors and the DIFAT's.
    const uint32_t others = next + (options.streamsAtEnd ? largeSectors : 0);
    uint32_t fatCount = std::max<uint32_t>(options.minFatSectors, 1);
    uint32_t difatCount = 0;
    // Adding FAT sectors can itself call for more of them, so the count grows until it covers
    // itself. With 128 other sectors, one FAT sector is short (129 entries), and two hold the 130
    // needed. Past 109 FAT sectors the header's list is full, and each DIFAT sector lists 127
    // more.
    for (;;)
    {
        difatCount = fatCount > 109 ? Ceil(fatCount - 109, 127) : 0;
        uint32_t needed = Ceil(uint64_t(others) + fatCount + difatCount, 128);
        if (needed <= fatCount)
            break;
        fatCount = needed;
    }
    for (uint32_t i = 0; i < difatCount; i++)
        layout.difatSectors.push_back(next++);
    for (uint32_t i = 0; i < fatCount; i++)
        layout.fatSectors.push_back(next++);
    if (options.streamsAtEnd)
        placeLarge();
    const std::vector<uint32_t>& difatSectors = layout.difatSectors;
    // Fills the table up to whole FAT sectors. With streamsAtEnd the chains already reach past the
    // FAT's own sectors, whose entries were left free until the two loops below mark them.
    fat.resize(size_t(fatCount) * 128, kFreeSect);
    for (uint32_t s : difatSectors)
        fat[s] = kDifSect;
    for (uint32_t s : layout.fatSectors)
        fat[s] = kFatSect;

    // The header takes one sector's space ahead of sector 0. The file has its final size from here
    // on, and everything below writes in place.
    Bytes file(kSector + size_t(next) * kSector, 0);
    CByteWriter patch(file);
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(file.data(), signature, 8);
    patch.PatchU16(24, 0x003E);
    patch.PatchU16(26, 0x0003);
    patch.PatchU16(28, 0xFFFE);
    // 9 and 6 are the powers of two for kSector (512) and kMiniSector (64), so they have to change
    // together with those constants.
    patch.PatchU16(30, 9);
    patch.PatchU16(32, 6);
    patch.PatchU32(CompoundLayout::kHeaderFatCount, fatCount);
    patch.PatchU32(CompoundLayout::kHeaderFirstDir, layout.dirSector);
    patch.PatchU32(56, kCutoff);
    patch.PatchU32(CompoundLayout::kHeaderFirstMiniFat, layout.miniFatSector);
    patch.PatchU32(64, miniFatSectors);
    patch.PatchU32(CompoundLayout::kHeaderFirstDifat, difatCount ? difatSectors[0] : kEndOfChain);
    patch.PatchU32(CompoundLayout::kHeaderDifatCount, difatCount);
    for (uint32_t i = 0; i < 109; i++)
        patch.PatchU32(CompoundLayout::kHeaderDifat + i * 4, i < fatCount ? layout.fatSectors[i] : kFreeSect);
    for (uint32_t d = 0; d < difatCount; d++)
    {
        const size_t base = CompoundLayout::SectorOffset(difatSectors[d]);
        for (uint32_t i = 0; i < 127; i++)
        {
            // The header lists FAT sectors 0 to 108, so the first DIFAT sector goes on from 109
            // and the second from 236.
            const uint32_t index = 109 + d * 127 + i;
            patch.PatchU32(base + i * 4, index < fatCount ? layout.fatSectors[index] : kFreeSect);
        }
        // The last of the 128 slots links to the next DIFAT sector, which is why only 127 carry
        // FAT sectors.
        patch.PatchU32(base + 127 * 4, d + 1 < difatCount ? difatSectors[d + 1] : kEndOfChain);
    }

    // Entry 300 belongs in the third FAT sector (300 / 128 = 2), at slot 44.
    for (size_t i = 0; i < fat.size(); i++)
        patch.PatchU32(CompoundLayout::SectorOffset(layout.fatSectors[i / 128]) + (i % 128) * 4, fat[i]);
    for (size_t i = 0; i < miniFat.size(); i++)
        patch.PatchU32(layout.MiniFatEntry(uint32_t(i)), miniFat[i]);
    // The rest of the last mini FAT sector has to be marked free, as the zeros already there would
    // read as links to mini sector 0.
    for (size_t i = miniFat.size(); i < size_t(miniFatSectors) * 128; i++)
        patch.PatchU32(layout.MiniFatEntry(uint32_t(i)), kFreeSect);

    for (size_t i = 0; i < streams.size(); i++)
        if (streams[i].data.size() >= kCutoff)
            std::copy(streams[i].data.begin(), streams[i].data.end(),
                      file.begin() + CompoundLayout::SectorOffset(layout.streamStart[i]));
    // Without small streams rootStart is end-of-chain, which is no sector to copy to.
    if (!miniStream.empty())
        std::copy(miniStream.begin(), miniStream.end(),
                  file.begin() + CompoundLayout::SectorOffset(layout.rootStart));

    auto writeEntry = [&](uint32_t index, const std::string& name, uint8_t type, uint32_t child,
                          uint32_t right, uint32_t start, uint32_t size)
    {
        const size_t at = layout.DirEntry(index);
        for (size_t c = 0; c < name.size() && c < 31; c++)
            patch.PatchU16(at + c * 2, uint8_t(name[c]));
        // The length is in bytes and includes the terminator: "Workbook" gives (8 + 1) * 2 = 18.
        // Names are cut to 31 characters, and the terminator itself is the zero already in the
        // file.
        patch.PatchU16(at + 64, uint16_t((std::min<size_t>(name.size(), 31) + 1) * 2));
        file[at + 66] = type;
        file[at + 67] = 1; // black
        patch.PatchU32(at + 68, kFreeSect);
        patch.PatchU32(at + 72, right);
        patch.PatchU32(at + 76, child);
        patch.PatchU32(at + 116, start);
        patch.PatchU32(at + 120, size);
    };
    // The root entry carries the start and size of the mini-stream. Its child is entry 1, and each
    // stream entry links to the next as its right sibling, so the tree is a plain list in the
    // order given, not sorted by name.
    writeEntry(0, "Root Entry", 5, streams.empty() ? kFreeSect : 1, kFreeSect, layout.rootStart,
               uint32_t(miniStream.size()));
    for (size_t i = 0; i < streams.size(); i++)
        writeEntry(uint32_t(i + 1), streams[i].name, 2, kFreeSect,
                   i + 1 < streams.size() ? uint32_t(i + 2) : kFreeSect, layout.streamStart[i],
                   layout.streamSize[i]);

    if (pLayout)
        *pLayout = layout;
    return file;
}

Bytes BuildXls(const XlsWorkbook& workbook, CompoundLayout* layout, const CompoundOptions& options)
{
    // A workbook stream under 4096 bytes ends up in the mini-stream; raise minStreamSize to get
    // one with sectors of its own.
    return BuildCompoundFile({{"Workbook", BuildWorkbookStream(workbook)}}, options, layout);
}

} // namespace vesktest
