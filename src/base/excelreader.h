// CExcelReader: reads one worksheet of a binary workbook (a compound document holding a "Workbook"
// stream of BIFF8 records) so that a 2DA can be filled from it.
//
// Designers kept some tables in workbooks. The worksheet's first row holds the column labels and its
// first column the row labels, exactly like a 2DA; the reader offers the cells as texts through
// CQorTable, and C2DA::CopyFrom turns them into a packed table. The reader never reports errors: a file
// that is not a workbook, a missing stream or a missing worksheet leave the target table empty. A damaged
// file (records, strings or chains that run past their data) is refused the same way.
#pragma once

#include "base/bytebuffer.h"
#include "base/compoundfile.h"
#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/qortable.h"

#include <cstdint>
#include <memory>
#include <vector>

class C2DA;

// CStringPool: owns texts appended one after another in blocks of at least 1,024 bytes. Texts are never
// freed one by one; everything goes with the pool.
class CStringPool
{
public:
    static constexpr size_t kMinBlockSize = 1024;

    // Copies `length` characters and a terminator into the pool; the copy lives as long as the pool.
    const char* Add(const char* text, size_t length);
    void Clear();

private:
    std::vector<std::unique_ptr<char[]>> m_Blocks;
    size_t m_nBlockSize = 0;
    size_t m_nUsed = 0;
};

class CExcelReader : public CQorTable
{
public:
    // BIFF record types the reader handles.
    enum : int32_t
    {
        BIFF_FORMULA = 0x0006,
        BIFF_EOF = 0x000A,
        BIFF_CONTINUE = 0x003C,
        BIFF_BOUNDSHEET = 0x0085,
        BIFF_MULRK = 0x00BD,
        BIFF_MULBLANK = 0x00BE,
        BIFF_SST = 0x00FC,
        BIFF_LABELSST = 0x00FD,
        BIFF_BLANK = 0x0201,
        BIFF_BLANK_OLD = 0x0202,
        BIFF_NUMBER = 0x0203,
        BIFF_LABEL = 0x0204,
        BIFF_STRING = 0x0207,
        BIFF_RK = 0x027E,
        BIFF_BOF = 0x0809,
    };
    // Records this long or longer are skipped (their type is taken as -1).
    static constexpr uint32_t kMaxRecordLength = 18000;
    // A worksheet has 256 columns; cells further right are damage and are dropped.
    static constexpr uint32_t kMaxColumns = 256;
    // Longest worksheet name a workbook can hold; longer wanted names are cut to it.
    static constexpr int32_t kMaxSheetName = 31;

    // Opens the file (a path resolved from an alias path, '\' or '/' separators) and reads the
    // container's header, FAT, mini-FAT and directory.
    explicit CExcelReader(const CQorString& path);
    ~CExcelReader() override;

    CExcelReader(const CExcelReader&) = delete;
    CExcelReader& operator=(const CExcelReader&) = delete;

    // True when the file could be opened, even when it is not a workbook (it then has no streams).
    bool IsOpen() const { return m_bOpen != 0; }

    // Reads every stream named exactly "Workbook" and copies the worksheet named `worksheet` (ignoring
    // case) into `target`. A worksheet without a data row or a data column leaves the target untouched.
    void ReadWorkbook(const CQorString& worksheet, C2DA* target);
    void Close();
    // Forgets the sheet names, shared strings and rows.
    void Reset();

    // Construct, read and close in one call: the whole of a workbook load. False when the file does not
    // open; true otherwise, whether or not the worksheet was found.
    static bool LoadWorksheet(const CQorString& path, const CQorString& worksheet, C2DA& target);

    // ---- CQorTable: the worksheet without its label row and column ----
    int32_t GetColumnCount() const override;
    int32_t GetRowCount() const override;
    // True with the text of a filled cell ("****" reads as ""); false and "" for a blank or missing one.
    bool GetCell(int32_t row, int32_t column, CQorString& out) const override;
    bool GetColumnLabel(int32_t column, CQorString& out) const override;
    bool GetRowLabel(int32_t row, CQorString& out) const override;

private:
    void ReadStream(const std::vector<uint8_t>& stream, const CQorString& worksheet, C2DA* target);
    void HandleRecord(int32_t type, const uint8_t* data, uint32_t length);
    void HandleCellRecord(int32_t type, const uint8_t* data, uint32_t length);
    void DecodeSharedStrings();
    void CopyTo(C2DA* target);
    void RecomputeWanted();
    void DropRows();

    // The cell at (row, column), created with the rows and columns before it; null when the column is
    // outside the worksheet.
    const char** CellSlot(uint32_t row, uint32_t column);
    void SetCell(uint32_t row, uint32_t column, const char* text, size_t length);
    void SetNumberCell(uint32_t row, uint32_t column, double value);
    // The text of a raw cell: null for a blank or missing cell.
    const char* RawCell(int32_t row, int32_t column) const;

    // Decodes the string at `data + pos` into the scratch buffer (8-bit characters only) and sets `end`
    // past it. `boundaries` lists the offsets at which a CONTINUE record's data began: a string whose
    // characters cross one continues with a fresh option byte. False, with "" in the scratch buffer,
    // when the string runs past `size`.
    bool DecodeString(const uint8_t* data, uint32_t size, uint32_t pos,
                      const std::vector<uint32_t>* boundaries, uint32_t& end);
    // Makes the scratch buffer hold at least `length` characters and a terminator.
    bool GrowScratch(uint32_t length);
    const char* ScratchText() const
    {
        return m_Scratch.m_pData ? reinterpret_cast<const char*>(m_Scratch.m_pData) : "";
    }

    int32_t m_bOpen = 0;
    CCompoundFile m_File;

    C2DA* m_pTarget = nullptr;
    CQorString m_sWantedSheet;
    CQorStringArray m_SheetNames;
    int32_t m_nSheetIndex = 0;
    int32_t m_bSheetWanted = 1;
    int32_t m_bInWorksheet = 0;
    int32_t m_nPrevType = 0;

    // The SST record's data with its CONTINUE records appended, and where each CONTINUE began.
    std::vector<uint8_t> m_SstData;
    std::vector<uint32_t> m_SstBoundaries;
    // Decoded shared strings: one block of terminated texts and the offset of each. Strings announced
    // but missing from the data read as "".
    std::vector<char> m_SharedText;
    std::vector<uint32_t> m_SharedOffsets;
    uint32_t m_nSharedCount = 0;

    // Cell texts by row and column; null for a blank cell. Texts live in m_Pool.
    std::vector<std::vector<const char*>> m_Rows;
    // The formula cell whose text comes with the next STRING record.
    bool m_bFormulaPending = false;
    uint32_t m_nFormulaRow = 0;
    uint32_t m_nFormulaColumn = 0;

    CStringPool m_Pool;
    CByteBuffer m_Scratch;
};
