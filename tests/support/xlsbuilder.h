// Builder of binary workbooks for tests: the BIFF8 records of one or more worksheets in a "Workbook"
// stream, packed into a compound document (512-byte sectors, a FAT, a directory, and a mini-stream for
// streams under 4096 bytes). Only what the workbook reader reads is written. The builder reports where
// the container's parts lie so a test can corrupt one value with CByteWriter's PatchU32 and check that the
// reader refuses the file.
#pragma once

#include "support/archivebuilder.h"
#include "support/twodabuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesktest
{

// One shared string. `wide` stores 16-bit characters; `runs` formatting runs and `extBytes` bytes of
// phonetic data follow the characters (filled with junk the reader must skip). `declaredLength`, when
// not negative, is written as the character count instead of the real one.
struct XlsSharedString
{
    std::string text;
    bool wide = false;
    uint16_t runs = 0;
    uint32_t extBytes = 0;
    int32_t declaredLength = -1;
};

// One worksheet: its name and its records in order (each record is type + data).
class XlsSheet
{
public:
    explicit XlsSheet(std::string sheetName) : name(std::move(sheetName)) {}

    // A text cell as a LABELSST; `index` is a shared-string index of the workbook.
    XlsSheet& SharedText(uint16_t row, uint16_t column, uint32_t index);
    // A text cell with its string in the record (LABEL); `wide` stores 16-bit characters.
    XlsSheet& Label(uint16_t row, uint16_t column, const std::string& text, bool wide = false);
    XlsSheet& Number(uint16_t row, uint16_t column, double value);
    XlsSheet& Rk(uint16_t row, uint16_t column, uint32_t rk);
    XlsSheet& MulRk(uint16_t row, uint16_t firstColumn, const std::vector<uint32_t>& rks);
    XlsSheet& Blank(uint16_t row, uint16_t column);
    XlsSheet& MulBlank(uint16_t row, uint16_t firstColumn, uint16_t lastColumn);
    // Formula cells: a number result; a text result (a STRING record follows); a Boolean; an error.
    XlsSheet& FormulaNumber(uint16_t row, uint16_t column, double value);
    XlsSheet& FormulaText(uint16_t row, uint16_t column, const std::string& text);
    XlsSheet& FormulaBool(uint16_t row, uint16_t column, bool value);
    XlsSheet& FormulaError(uint16_t row, uint16_t column);
    // Any record, written as given (its length field is data.size() unless `length` says otherwise).
    XlsSheet& Raw(uint16_t type, const Bytes& data, int32_t length = -1);

    struct Record
    {
        uint16_t type;
        Bytes data;
        int32_t length;
    };

    std::string name;
    std::vector<Record> records;
};

// RK encodings.
uint32_t RkInt(int32_t value, bool times100 = false);
uint32_t RkDouble(double value, bool times100 = false);

class XlsWorkbook
{
public:
    // Adds a shared string (or finds an identical plain one) and returns its index.
    uint32_t Share(const std::string& text);
    uint32_t Share(const XlsSharedString& text);
    // A sheet whose cells are all texts: grid[r][c] as shared strings, "" left without a record.
    XlsSheet& AddTextSheet(const std::string& name, const std::vector<std::vector<std::string>>& grid);
    XlsSheet& AddSheet(const std::string& name);

    std::vector<XlsSharedString> sharedStrings;
    std::vector<XlsSheet> sheets;
    // Most data bytes one record carries; the SST goes on in CONTINUE records past it.
    size_t maxRecordData = 8224;
    // The SST's unique-string count as written (default: the real count).
    int64_t announcedSharedCount = -1;
    // Pads the stream with a filler record in the globals until it is at least this long, so it lives in
    // regular sectors (4096 and more) instead of the mini-stream.
    size_t minStreamSize = 0;
};

// The "Workbook" stream: globals BOF, BOUNDSHEETs, SST (+ CONTINUEs), globals EOF, then per sheet a
// worksheet BOF, its records and an EOF.
Bytes BuildWorkbookStream(const XlsWorkbook& workbook);

// A worksheet laid out like the 2DA: first row the corner text and the column labels, then per row its
// label and cells ("" written as "****", as designers did).
XlsSheet& AddTableSheet(XlsWorkbook& workbook, const std::string& name, const TwoDATable& table);

struct CompoundStream
{
    std::string name;
    Bytes data;
};

// Where the container's parts lie. Sector n starts at file offset (n + 1) * 512.
struct CompoundLayout
{
    static constexpr size_t kHeaderFatCount = 44;
    static constexpr size_t kHeaderFirstDir = 48;
    static constexpr size_t kHeaderFirstMiniFat = 60;
    static constexpr size_t kHeaderFirstDifat = 68;
    static constexpr size_t kHeaderDifatCount = 72;
    static constexpr size_t kHeaderDifat = 76;

    std::vector<uint32_t> fatSectors;
    std::vector<uint32_t> difatSectors;
    uint32_t dirSector = 0;
    uint32_t miniFatSector = 0xFFFFFFFE;
    uint32_t rootStart = 0xFFFFFFFE;
    // First sector (regular or mini) and size of each stream, in the order given.
    std::vector<uint32_t> streamStart;
    std::vector<uint32_t> streamSize;

    static size_t SectorOffset(uint32_t sector) { return (size_t(sector) + 1) * 512; }
    // File offset of FAT entry `sector`.
    size_t FatEntry(uint32_t sector) const
    {
        return SectorOffset(fatSectors[sector / 128]) + (sector % 128) * 4;
    }
    // File offset of directory entry `index` (entry 0 is the root).
    size_t DirEntry(uint32_t index) const { return SectorOffset(dirSector) + size_t(index) * 128; }
    // File offset of mini-FAT entry `sector`.
    size_t MiniFatEntry(uint32_t sector) const { return SectorOffset(miniFatSector) + size_t(sector) * 4; }
};

struct CompoundOptions
{
    // Writes at least this many FAT sectors (the extra ones free), so more than 109 need the DIFAT.
    uint32_t minFatSectors = 0;
    // Puts the sectors of the large streams after the FAT, at the end of the file (so cutting the file
    // cuts a stream, not the FAT).
    bool streamsAtEnd = false;
};

// A compound document holding the root entry and the given streams.
Bytes BuildCompoundFile(const std::vector<CompoundStream>& streams, const CompoundOptions& options = {},
                        CompoundLayout* layout = nullptr);

// The workbook as a file: its stream, named "Workbook", in a compound document.
Bytes BuildXls(const XlsWorkbook& workbook, CompoundLayout* layout = nullptr,
               const CompoundOptions& options = {});

} // namespace vesktest
