// 2DA tables: named two-dimensional tables of text cells that hold the game's rules and tuning data.
//
// A 2DA resource (type 2017, "2da") begins with "2DA " and a version: "V2.0" for the text form, "V2.b" for
// the packed form. CRes2DA checks the header; C2DA parses the body and answers queries by row number or
// row label and by column number or column label, as text, integer or float.
#pragma once

#include "base/qorresholder.h"
#include "base/qorstring.h"
#include "base/qortable.h"
#include "base/res.h"
#include "base/resref.h"

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr uint16_t RESTYPE_2DA = 2017;

// The resource that carries a 2DA file: checks the 8-byte header and points at the body behind it.
class CRes2DA : public CRes
{
public:
    CRes2DA() = default;
    ~CRes2DA() override;

    int OnResourceFreed() override;
    // Accepts data that begins with "2DA " and "V2.0" or "V2.b"; anything else is freed and refused.
    int OnResourceServiced() override;

    bool IsParsed() const { return m_bParsed != 0; }
    bool IsPacked() const { return m_bPacked != 0; }
    const uint8_t* GetBody() const { return m_pBody; }
    uint32_t GetBodySize() const { return m_nBodySize; }

    int32_t m_bParsed = 0;
    uint32_t m_nBodySize = 0;
    uint8_t* m_pBody = nullptr;
    uint8_t* m_pHeader = nullptr;
    int32_t m_bPacked = 0;
};

// A label argument: accepts a C text or a CQorString without copying either.
struct C2DALabel
{
    C2DALabel(const char* text) : m_sText(text ? text : "") {}
    C2DALabel(const CQorString& text) : m_sText(text.CStr()) {}

    const char* m_sText;
};

// C2DA: one 2DA table, loaded once and then queried.
//
// A loaded table reads a parsed form that it shares with every table loaded from the same bytes: the
// parse of a resource is kept (see Load2DArray) and handed out again while the resource's bytes are
// unchanged. A loaded packed table also keeps a demand on its resource until it is reset.
// Lookups never fail: an unknown label or an index out of range gives the table's default value and
// false. Row and column labels are matched without regard to case; each axis remembers its last label
// lookup, so asking for the same label again costs one comparison.
class C2DA : public CQorResHolder<CRes2DA, RESTYPE_2DA>, public CQorTable
{
public:
    // The parsed form of one table's bytes, never changed once built.
    struct Parsed;

    // An empty table with no resource name.
    C2DA();
    // An empty table named after its resource (C2DANamed); `request` asks the resource manager to read it
    // ahead of Load2DArray. Nothing is parsed yet.
    C2DA(const CResRef& name, int32_t request);
    ~C2DA() override;

    C2DA(const C2DA&) = delete;
    C2DA& operator=(const C2DA&) = delete;

    // Resets the table, demands the resource and parses its body. True on success; on failure the table
    // is left empty. A packed table keeps the demand until it is reset.
    // The parse is looked up by the resource's bytes themselves (header and body, compared in full), so
    // the same bytes read again, by this table or another one, reuse the earlier parse, while any other
    // bytes under the name (a file edited, an override or a module serving another copy) are parsed
    // afresh. A parse that warned is not kept, so its warnings come again with every load.
    bool Load2DArray();
    // Lets go of the table's parse (freed with the last table reading it, unless kept), empties the
    // default and the lookup caches, and releases a kept demand. Unload is the same call.
    void Reset();
    void Unload() { Reset(); }

    // Replaces this table with a packed copy of `source` that the table owns. False (and an empty table)
    // when the copy cannot be made: too large for 16-bit cell offsets, or out of memory.
    bool CopyFrom(const CQorTable& source);

    // Fills the table from a worksheet of the workbook "Override4:\<workbook>" (resource type "xls").
    // True when the workbook opened, even when the worksheet was not found (the table is then empty).
    bool LoadFromExcel(const CQorString& workbook, const CQorString& worksheet);

    // ---- CQorTable ----
    int32_t GetColumnCount() const override { return m_nColumnCount; }
    int32_t GetRowCount() const override { return m_nRowCount; }
    // Out of range: the default value and false. Empty cell: "" and false. Filled cell: its text, true.
    bool GetCell(int32_t row, int32_t column, CQorString& out) const override;
    // The label as stored (lower-cased for text-form tables); "" and false out of range.
    bool GetColumnLabel(int32_t column, CQorString& out) const override;
    bool GetRowLabel(int32_t row, CQorString& out) const override;

    // ---- Text queries (same results as GetCell; an unknown label counts as out of range) ----
    bool GetString(int32_t row, C2DALabel column, CQorString& out) const;
    bool GetStringByLabels(C2DALabel row, C2DALabel column, CQorString& out) const;
    bool GetStringByRowLabel(C2DALabel row, int32_t column, CQorString& out) const;

    // ---- Number queries ----
    // Out of range: the default value read as an integer (0 when it is not a number), false. Empty cell:
    // 0, false. Filled cell: the cell read like "%i" (decimal, 0x hexadecimal, leading-0 octal; 0 when it
    // is not a number), true.
    bool GetIntByIndex(int32_t row, int32_t column, int32_t& out) const;
    bool GetInt(int32_t row, C2DALabel column, int32_t& out) const;
    bool GetIntByLabels(C2DALabel row, C2DALabel column, int32_t& out) const;
    bool GetIntByRowLabel(C2DALabel row, int32_t column, int32_t& out) const;
    // As the integer queries, reading the text as a float.
    bool GetFloatByIndex(int32_t row, int32_t column, float& out) const;
    bool GetFloat(int32_t row, C2DALabel column, float& out) const;
    // The cell as an integer; 0 out of range and for an empty cell.
    int32_t GetIntOrZero(int32_t row, int32_t column) const;

    // ---- Direct cell access for callers that have checked the range ----
    // The cell's text into `out`; true when it is not empty. An index out of range asserts and gives "".
    bool GetCellString(int32_t row, int32_t column, CQorString& out) const;
    // The cell's text itself (valid until the table is reset); "" (after an assertion) out of range.
    const char* GetCellText(int32_t row, int32_t column) const;

    // Label -> index, or -1 when no row / column has that label (ignoring case; the first match wins).
    int32_t GetRowIndex(C2DALabel label) const;
    int32_t GetColumnIndex(C2DALabel label) const;

    const CQorString& GetDefault() const { return *m_pDefault; }
    bool IsLoaded() const { return m_bLoaded != 0; }
    bool IsPacked() const { return m_bPacked != 0; }

    // True when both tables read one parse, so anything built from one table's cells alone is what the
    // other's would build.
    bool SharesParseWith(const C2DA& other) const
    {
        return m_pParsed != nullptr && m_pParsed == other.m_pParsed;
    }

    // The parses kept for Load2DArray: how many, and forgetting them all (tables already loaded keep
    // theirs). Kept parses that no table reads are also let go of once the kept bytes pass a budget.
    static size_t GetKeptParseCount();
    static void ForgetKeptParses();

protected:
    // A loaded packed table holds a demand on its resource: renaming it then is refused with a warning,
    // as callers count on the table staying on the resource it was loaded from. Unload it first.
    bool MayLetGoOfResource() const override;

private:
    // A label of a packed table: characters inside the resource data or the owned block, not terminated.
    struct PackedLabel
    {
        const char* m_pText;
        uint32_t m_nLength;
    };

    bool ParseBody(Parsed& out, const uint8_t* body, uint32_t size, bool packed) const;
    bool ParseTextRows(Parsed& out, const uint8_t* body, uint32_t size, uint32_t pos) const;
    bool ParsePacked(Parsed& out, const uint8_t* body, uint32_t size, uint32_t pos) const;
    // Points the table's views at a parse and marks it loaded.
    void Adopt(std::shared_ptr<const Parsed> parsed, bool owned);

    bool InRange(int32_t row, int32_t column) const
    {
        return row >= 0 && row < m_nRowCount && column >= 0 && column < m_nColumnCount;
    }
    // The text of an in-range cell; never null.
    const char* CellText(int32_t row, int32_t column) const;
    int32_t DefaultAsInt() const;
    float DefaultAsFloat() const;
    int32_t FindLabel(bool rows, const char* label) const;

    // What the views below point into; null while the table is empty.
    std::shared_ptr<const Parsed> m_pParsed;
    // The parse's default, or an empty text.
    const CQorString* m_pDefault;
    int32_t m_nRowCount = 0;
    int32_t m_nColumnCount = 0;
    int32_t m_bLoaded = 0;
    // The table holds one demand on its resource (loaded packed tables).
    int32_t m_bDemanded = 0;

    // Text form: rows x columns cells (row-major), then the row labels, then the column labels.
    const CQorString* m_pCells = nullptr;

    // Packed form (also what CopyFrom builds, m_bOwned then set).
    int32_t m_bPacked = 0;
    int32_t m_bOwned = 0;
    const PackedLabel* m_pRowLabels = nullptr;
    const PackedLabel* m_pColumnLabels = nullptr;
    // rows x columns little-endian uint16 offsets into the pool, row-major.
    const uint8_t* m_pCellOffsets = nullptr;
    const char* m_pPool = nullptr;

    // One-entry caches of the last label asked for on each axis, and the index found (-1: none).
    mutable CQorString m_sRowCacheLabel;
    mutable int32_t m_nRowCacheIndex = -1;
    mutable CQorString m_sColumnCacheLabel;
    mutable int32_t m_nColumnCacheIndex = -1;
};
