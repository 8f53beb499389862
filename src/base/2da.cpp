#include "base/2da.h"

#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "platform/crt/crt.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

// One table's parse: the views of C2DA point into it. Built once, then only read, so any number of tables
// may share it.
struct C2DA::Parsed
{
    // The bytes parsed (the resource's header and body; a packed parse points into them), or the block
    // CopyFrom fills.
    std::unique_ptr<uint8_t[]> m_pBytes;
    uint32_t m_nBytes = 0;
    size_t m_nHash = 0;

    CQorString m_sDefault;
    int32_t m_nRowCount = 0;
    int32_t m_nColumnCount = 0;
    bool m_bPacked = false;
    // Text form: rows x columns cells, then the row labels, then the column labels.
    std::unique_ptr<CQorString[]> m_pCells;
    // Packed form.
    std::unique_ptr<PackedLabel[]> m_pRowLabels;
    std::unique_ptr<PackedLabel[]> m_pColumnLabels;
    const uint8_t* m_pCellOffsets = nullptr;
    const char* m_pPool = nullptr;
};

namespace
{

// Longest token the text form keeps; the rest of a longer token is skipped.
constexpr uint32_t kMaxTokenLength = 255;

constexpr uint8_t kTab = 0x09;

// Warnings given by the parse running on this thread; a parse that adds to it is not kept.
thread_local uint32_t t_nParseWarnings = 0;

const CQorString& EmptyDefault()
{
    static const CQorString empty;
    return empty;
}

// The parses Load2DArray keeps, by the bytes they were made from. Only identical bytes find an entry, so
// an entry can never stand for data the resource no longer gives: a changed file or another source simply
// misses and is parsed. Entries no table uses are let go of once the kept bytes pass the budget.
class KeptParses
{
public:
    static constexpr size_t kBudgetBytes = size_t(8) << 20;

    std::shared_ptr<const C2DA::Parsed> Find(size_t hash, const uint8_t* bytes, uint32_t size)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Entries.find(hash);
        if (it == m_Entries.end())
            return nullptr;
        const C2DA::Parsed& kept = *it->second;
        if (kept.m_nBytes != size || std::memcmp(kept.m_pBytes.get(), bytes, size) != 0)
            return nullptr;
        return it->second;
    }

    void Keep(std::shared_ptr<const C2DA::Parsed> parsed)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Other bytes of the same hash give way: the newest read is the likeliest to be asked for again.
        auto [it, added] = m_Entries.try_emplace(parsed->m_nHash);
        if (!added)
            m_nBytes -= it->second->m_nBytes;
        m_nBytes += parsed->m_nBytes;
        it->second = std::move(parsed);
        if (m_nBytes <= kBudgetBytes)
            return;
        for (auto entry = m_Entries.begin(); entry != m_Entries.end() && m_nBytes > kBudgetBytes;)
        {
            if (entry->second.use_count() == 1)
            {
                m_nBytes -= entry->second->m_nBytes;
                entry = m_Entries.erase(entry);
            }
            else
                ++entry;
        }
    }

    size_t GetCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries.size();
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.clear();
        m_nBytes = 0;
    }

private:
    std::mutex m_Mutex;
    std::unordered_map<size_t, std::shared_ptr<const C2DA::Parsed>> m_Entries;
    size_t m_nBytes = 0;
};

KeptParses& GetKeptParses()
{
    // Tables share their parse with the cache, so tables outliving it keep theirs.
    static KeptParses kept;
    return kept;
}

bool IsBlank(uint8_t c)
{
    return c == ' ' || c == '\t';
}

// A NUL ends a line too: the packed form's label line is closed by one, and stray NULs in a text table
// must not run a token into the bytes behind them.
bool IsLineEnd(uint8_t c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// A read position inside a 2DA body. Every read stops at the body's end.
struct Cursor
{
    const uint8_t* m_pData;
    uint32_t m_nSize;
    uint32_t m_nPos;

    bool AtEnd() const { return m_nPos >= m_nSize; }
};

// One token: at most kMaxTokenLength characters and a terminator.
struct Token
{
    char m_sText[kMaxTokenLength + 1];
    uint32_t m_nLength;
};

// Consumes line breaks and lines of only blanks and tabs. The leading blanks of the next line with
// content are kept; at the end of the body everything is consumed.
void SkipBlankLines(Cursor& c)
{
    while (!c.AtEnd())
    {
        uint32_t p = c.m_nPos;
        while (p < c.m_nSize && IsBlank(c.m_pData[p]))
            p++;
        if (p >= c.m_nSize)
        {
            c.m_nPos = c.m_nSize;
            return;
        }
        if (!IsLineEnd(c.m_pData[p]))
            return;
        c.m_nPos = p + 1;
    }
}

// Reads the next token of the current line into `out` (may be null to skip it). False when the line has
// no token left; the line end itself is not consumed. A token that begins with a double quote runs to the
// next double quote (or the body's end) and may hold blanks; the quotes are not part of it.
bool ReadToken(Cursor& c, Token* out)
{
    while (!c.AtEnd() && IsBlank(c.m_pData[c.m_nPos]))
        c.m_nPos++;
    if (c.AtEnd() || IsLineEnd(c.m_pData[c.m_nPos]))
        return false;

    uint32_t length = 0;
    auto keep = [&](uint8_t ch)
    {
        if (out && length < kMaxTokenLength)
            out->m_sText[length] = char(ch);
        length++;
    };
    if (c.m_pData[c.m_nPos] == '"')
    {
        c.m_nPos++;
        while (!c.AtEnd() && c.m_pData[c.m_nPos] != '"')
            keep(c.m_pData[c.m_nPos++]);
        if (!c.AtEnd())
            c.m_nPos++; // the closing quote
    }
    else
    {
        while (!c.AtEnd() && !IsBlank(c.m_pData[c.m_nPos]) && !IsLineEnd(c.m_pData[c.m_nPos]))
            keep(c.m_pData[c.m_nPos++]);
    }
    if (out)
    {
        if (length > kMaxTokenLength)
        {
            ++t_nParseWarnings;
            QOR_WARNING_F("C2DA::Load2DArray(): token of %u characters cut to %u", length, kMaxTokenLength);
            length = kMaxTokenLength;
        }
        out->m_sText[length] = '\0';
        out->m_nLength = length;
    }
    return true;
}

// Skips what is left of the current line (its remaining tokens) and the line break after it.
void NextLine(Cursor& c)
{
    while (ReadToken(c, nullptr))
    {
    }
    if (!c.AtEnd())
        c.m_nPos++;
}

int32_t CountTokens(Cursor c)
{
    int32_t count = 0;
    while (ReadToken(c, nullptr))
        count++;
    return count;
}

void LowerCase(Token& token)
{
    crt::strlwr(token.m_sText);
}

// A cell read like "%i": decimal, 0x hexadecimal or leading-0 octal, with an optional sign; 0 when the
// text does not start with a number. Values beyond 32 bits keep their low 32 bits.
int32_t CellAsInt(const char* text)
{
    return int32_t(uint32_t(std::strtoll(text, nullptr, 0)));
}

// A cell read like "%f", in the "C" locale whatever the process locale is.
float CellAsFloat(const char* text)
{
    return crt::atof_float(text);
}

// Compared within both lengths: a stored label may hold a NUL byte, which must not end the comparison
// early and send the caller's text past its terminator.
bool LabelEquals(const char* stored, uint32_t storedLength, const char* label, size_t labelLength)
{
    return storedLength == labelLength && crt::strnicmp(stored, label, storedLength) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// CRes2DA
// ---------------------------------------------------------------------------------------------------------

CRes2DA::~CRes2DA()
{
    OnResourceFreed();
}

int CRes2DA::OnResourceFreed()
{
    m_bParsed = 0;
    m_nBodySize = 0;
    m_pBody = nullptr;
    m_pHeader = nullptr;
    m_bPacked = 0;
    return 1;
}

int CRes2DA::OnResourceServiced()
{
    if (!m_pResource)
        return 0;
    if (m_bParsed)
        return 1;
    uint8_t* data = static_cast<uint8_t*>(m_pResource);
    if (m_nSize < 8 || std::memcmp(data, "2DA ", 4) != 0)
    {
        OnResourceFreed();
        return 0;
    }
    if (std::memcmp(data + 4, "V2.b", 4) == 0)
        m_bPacked = 1;
    else if (std::memcmp(data + 4, "V2.0", 4) != 0)
    {
        OnResourceFreed();
        return 0;
    }
    m_pHeader = data;
    m_nBodySize = m_nSize - 8;
    m_pBody = data + 8;
    m_bParsed = 1;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// C2DA: life cycle and loading
// ---------------------------------------------------------------------------------------------------------

C2DA::C2DA() : m_pDefault(&EmptyDefault())
{
}

C2DA::C2DA(const CResRef& name, int32_t request) : m_pDefault(&EmptyDefault())
{
    SetResRef(name, request);
}

C2DA::~C2DA()
{
    Reset();
}

size_t C2DA::GetKeptParseCount()
{
    return GetKeptParses().GetCount();
}

void C2DA::ForgetKeptParses()
{
    GetKeptParses().Clear();
}

void C2DA::Reset()
{
    m_pParsed.reset();
    m_pDefault = &EmptyDefault();
    m_pCells = nullptr;
    m_pRowLabels = nullptr;
    m_pColumnLabels = nullptr;
    m_pCellOffsets = nullptr;
    m_pPool = nullptr;
    m_bPacked = 0;
    m_bOwned = 0;
    m_nRowCount = 0;
    m_nColumnCount = 0;
    m_bLoaded = 0;
    // Both caches start as the empty label with no index, so the empty label never finds a row or a
    // column even when one is labelled "" (kept on purpose: "" means "no label" to the callers).
    m_sRowCacheLabel = "";
    m_nRowCacheIndex = -1;
    m_sColumnCacheLabel = "";
    m_nColumnCacheIndex = -1;
    if (m_bDemanded)
    {
        m_bDemanded = 0;
        if (GetResource())
            GetResource()->Release();
    }
}

void C2DA::Adopt(std::shared_ptr<const Parsed> parsed, bool owned)
{
    m_pParsed = std::move(parsed);
    const Parsed& p = *m_pParsed;
    m_pDefault = &p.m_sDefault;
    m_nRowCount = p.m_nRowCount;
    m_nColumnCount = p.m_nColumnCount;
    m_pCells = p.m_pCells.get();
    m_pRowLabels = p.m_pRowLabels.get();
    m_pColumnLabels = p.m_pColumnLabels.get();
    m_pCellOffsets = p.m_pCellOffsets;
    m_pPool = p.m_pPool;
    m_bPacked = p.m_bPacked ? 1 : 0;
    m_bOwned = owned ? 1 : 0;
    m_bLoaded = 1;
}

bool C2DA::MayLetGoOfResource() const
{
    if (!m_bDemanded)
        return true;
    QOR_WARNING_F("C2DA::SetResRef: the packed 2DA %s is read in place from its resource; unload it before "
                  "renaming it",
                  m_cResRef.GetTerminated().m_sName);
    return false;
}

bool C2DA::Load2DArray()
{
    Reset();
    CRes2DA* res = GetResource();
    if (!res || !res->Demand())
    {
        QOR_WARNING_F("C2DA::Load2DArray: Failed to demand the 2DA %s", m_cResRef.GetTerminated().m_sName);
        return false;
    }
    bool ok = false;
    if (res->IsParsed())
    {
        // The key is every byte the parse reads: header (which form) and body.
        const uint8_t* bytes = res->m_pHeader;
        const uint32_t size = res->GetBodySize() + 8;
        const size_t hash =
            std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes), size));
        std::shared_ptr<const Parsed> parsed = GetKeptParses().Find(hash, bytes, size);
        if (!parsed)
        {
            auto fresh = std::make_shared<Parsed>();
            fresh->m_pBytes.reset(new (std::nothrow) uint8_t[size]);
            if (fresh->m_pBytes)
            {
                std::memcpy(fresh->m_pBytes.get(), bytes, size);
                fresh->m_nBytes = size;
                fresh->m_nHash = hash;
                const uint32_t warningsBefore = t_nParseWarnings;
                if (ParseBody(*fresh, fresh->m_pBytes.get() + 8, size - 8, res->IsPacked()))
                {
                    parsed = fresh;
                    if (t_nParseWarnings == warningsBefore)
                        GetKeptParses().Keep(std::move(fresh));
                }
            }
            else
                QOR_WARNING_F("C2DA::Load2DArray(): out of memory for 2DA %s",
                              m_cResRef.GetTerminated().m_sName);
        }
        if (parsed)
        {
            Adopt(std::move(parsed), false);
            ok = true;
        }
    }
    else
        QOR_WARNING_F("C2DA::Load2DArray: Failed to demand the 2DA %s", m_cResRef.GetTerminated().m_sName);
    if (ok && m_bPacked)
        m_bDemanded = 1;
    else
        res->Release();
    if (!ok)
        Reset();
    return ok;
}

bool C2DA::ParseBody(Parsed& out, const uint8_t* body, uint32_t size, bool packed) const
{
    Cursor c{body, size, 0};
    SkipBlankLines(c);

    // An optional first line "DEFAULT: value" (or "DEFAULT value", "DEFAULT :value", "DEFAULT : value").
    CQorString defaultValue;
    Cursor probe = c;
    Token token;
    if (ReadToken(probe, &token))
    {
        crt::strupr(token.m_sText);
        // "DEFAULT:5" as one token is not a default line but the column labels; kept on purpose, so
        // existing tables keep reading the way they always have.
        bool isDefaultLine = false;
        if (std::strcmp(token.m_sText, "DEFAULT:") == 0)
        {
            isDefaultLine = true;
            if (ReadToken(probe, &token))
                defaultValue = token.m_sText;
        }
        else if (std::strcmp(token.m_sText, "DEFAULT") == 0)
        {
            isDefaultLine = true;
            if (ReadToken(probe, &token))
            {
                if (token.m_sText[0] != ':')
                    defaultValue = token.m_sText;
                else if (token.m_nLength > 1)
                    defaultValue = token.m_sText + 1;
                else if (ReadToken(probe, &token))
                    defaultValue = token.m_sText;
            }
        }
        if (isDefaultLine)
        {
            NextLine(probe);
            c = probe;
            SkipBlankLines(c);
        }
    }

    const int32_t columns = CountTokens(c);
    if (columns == 0)
    {
        QOR_WARNING_F("C2DA::Load2DArray(): No column labels in 2DA %s", m_cResRef.GetTerminated().m_sName);
        return false;
    }
    out.m_nColumnCount = columns;
    out.m_sDefault = defaultValue;
    return packed ? ParsePacked(out, body, size, c.m_nPos) : ParseTextRows(out, body, size, c.m_nPos);
}

bool C2DA::ParseTextRows(Parsed& out, const uint8_t* body, uint32_t size, uint32_t pos) const
{
    const CResRef::Terminated nameText = m_cResRef.GetTerminated();
    const char* name = nameText.m_sName;
    Cursor c{body, size, pos};
    const int32_t columns = out.m_nColumnCount;

    std::vector<CQorString> columnLabels(static_cast<size_t>(columns));
    Token token;
    for (int32_t i = 0; i < columns && ReadToken(c, &token); i++)
    {
        LowerCase(token);
        columnLabels[size_t(i)] = token.m_sText;
    }
    NextLine(c);

    // Rows are counted with the same walk that reads them, so the two always agree.
    int64_t rows = 0;
    for (Cursor r = c;; rows++)
    {
        SkipBlankLines(r);
        if (r.AtEnd())
            break;
        NextLine(r);
    }
    if (rows == 0)
    {
        QOR_WARNING_F("C2DA::Load2DArray(): No rows in 2DA %s", name);
        return false;
    }

    // Cells are addressed with int32 arithmetic: refuse a shape whose cell count does not fit.
    const int64_t total = rows * columns + rows + columns;
    if (rows * columns > INT32_MAX || total > INT32_MAX)
    {
        QOR_WARNING_F("C2DA::Load2DArray(): 2DA %s is too large", name);
        return false;
    }
    out.m_pCells.reset(new (std::nothrow) CQorString[size_t(total)]);
    if (!out.m_pCells)
    {
        QOR_WARNING_F("C2DA::Load2DArray(): out of memory for 2DA %s", name);
        return false;
    }
    out.m_nRowCount = int32_t(rows);
    CQorString* rowLabels = out.m_pCells.get() + rows * columns;
    CQorString* colLabels = rowLabels + rows;
    for (int32_t i = 0; i < columns; i++)
        colLabels[i] = columnLabels[size_t(i)];

    for (int32_t row = 0; row < out.m_nRowCount; row++)
    {
        SkipBlankLines(c);
        if (ReadToken(c, &token))
        {
            LowerCase(token);
            rowLabels[row] = token.m_sText;
        }
        else
        {
            ++t_nParseWarnings;
            QOR_WARNING("C2DA::Load2DArray(): No row label.");
        }
        CQorString* cells = out.m_pCells.get() + int64_t(row) * columns;
        for (int32_t column = 0; column < columns; column++)
        {
            if (!ReadToken(c, &token))
            {
                ++t_nParseWarnings;
                QOR_WARNING_F("C2DA::Load2DArray(): No row data, using default value in 2DA %s", name);
                cells[column] = out.m_sDefault;
            }
            else if (std::strcmp(token.m_sText, "****") != 0 && token.m_nLength > 0)
                cells[column] = token.m_sText;
        }
        NextLine(c);
    }
    return true;
}

bool C2DA::ParsePacked(Parsed& out, const uint8_t* body, uint32_t size, uint32_t pos) const
{
    const CResRef::Terminated nameText = m_cResRef.GetTerminated();
    const char* name = nameText.m_sName;
    const int32_t columns = out.m_nColumnCount;

    // Labels end at the next tab within the body. They are kept as (start, length) rather than cut in
    // place: the bytes are the key the parse is kept under.
    auto readLabels = [&](PackedLabel* labels, int64_t count)
    {
        for (int64_t i = 0; i < count; i++)
        {
            const void* tab = pos < size ? std::memchr(body + pos, kTab, size - pos) : nullptr;
            if (!tab)
                return false;
            const uint32_t end = uint32_t(static_cast<const uint8_t*>(tab) - body);
            labels[i] = {reinterpret_cast<const char*>(body + pos), end - pos};
            pos = end + 1;
        }
        return true;
    };

    out.m_pColumnLabels.reset(new PackedLabel[size_t(columns)]);
    if (!readLabels(out.m_pColumnLabels.get(), columns))
    {
        QOR_WARNING_F("C2DA::Load2DArray(): column labels run past the end of 2DA %s", name);
        return false;
    }
    if (pos >= size || body[pos] != 0)
    {
        QOR_WARNING_F("C2DA::Load2DArray(): column labels of 2DA %s are not terminated", name);
        return false;
    }
    pos++;

    if (size - pos < 4)
    {
        QOR_WARNING_F("C2DA::Load2DArray(): no row count in 2DA %s", name);
        return false;
    }
    const uint32_t rows = bytecursor::LoadU32(body + pos);
    pos += 4;
    // Every row label takes at least its tab, so a count beyond the bytes left is corrupt.
    if (rows > size - pos || rows > uint32_t(INT32_MAX) || int64_t(rows) * columns > INT32_MAX)
    {
        QOR_WARNING_F("C2DA::Load2DArray(): row count %u does not fit 2DA %s", rows, name);
        return false;
    }
    out.m_pRowLabels.reset(new PackedLabel[rows ? rows : 1]);
    if (!readLabels(out.m_pRowLabels.get(), rows))
    {
        QOR_WARNING_F("C2DA::Load2DArray(): row labels run past the end of 2DA %s", name);
        return false;
    }

    // The offset table, then two bytes the format leaves unused, then the text pool.
    const uint64_t cells = uint64_t(rows) * uint64_t(columns);
    if (cells * 2 + 2 > uint64_t(size - pos))
    {
        QOR_WARNING_F("C2DA::Load2DArray(): cell offsets run past the end of 2DA %s", name);
        return false;
    }
    const uint8_t* offsets = body + pos;
    pos += uint32_t(cells * 2 + 2);
    const char* pool = reinterpret_cast<const char*>(body + pos);
    const uint32_t poolSize = size - pos;

    // Every offset must start a text that ends inside the pool: before the pool's last NUL.
    int64_t lastNul = int64_t(poolSize) - 1;
    while (lastNul >= 0 && pool[lastNul] != '\0')
        lastNul--;
    for (uint64_t i = 0; i < cells; i++)
    {
        if (int64_t(bytecursor::LoadU16(offsets + i * 2)) > lastNul)
        {
            QOR_WARNING_F("C2DA::Load2DArray(): cell offset %u out of the text pool of 2DA %s",
                          unsigned(bytecursor::LoadU16(offsets + i * 2)), name);
            return false;
        }
    }

    // Labels and cells are used exactly as stored: no case change, and "****" stays a text, as the
    // packed tables expect.
    out.m_nRowCount = int32_t(rows);
    out.m_pCellOffsets = offsets;
    out.m_pPool = pool;
    out.m_bPacked = true;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// C2DA: copying from another table
// ---------------------------------------------------------------------------------------------------------

bool C2DA::CopyFrom(const CQorTable& source)
{
    Reset();
    const int32_t rows = source.GetRowCount();
    const int32_t columns = source.GetColumnCount();
    if (rows < 0 || columns < 0 || int64_t(rows) * columns > INT32_MAX)
    {
        QOR_ASSERT("Could not copy 2DA");
        return false;
    }

    // Measure: every label and cell text with its terminator.
    CQorString text;
    std::vector<CQorString> rowLabels(static_cast<size_t>(rows));
    std::vector<CQorString> columnLabels(static_cast<size_t>(columns));
    uint64_t labelBytes = 0;
    for (int32_t i = 0; i < rows; i++)
    {
        source.GetRowLabel(i, rowLabels[size_t(i)]);
        labelBytes += uint64_t(rowLabels[size_t(i)].GetLength()) + 1;
    }
    for (int32_t i = 0; i < columns; i++)
    {
        source.GetColumnLabel(i, columnLabels[size_t(i)]);
        labelBytes += uint64_t(columnLabels[size_t(i)].GetLength()) + 1;
    }
    const uint64_t cells = uint64_t(rows) * uint64_t(columns);
    uint64_t poolBytes = 0;
    for (int32_t row = 0; row < rows; row++)
    {
        for (int32_t column = 0; column < columns; column++)
        {
            text = "";
            source.GetCell(row, column, text);
            poolBytes += uint64_t(text.GetLength()) + 1;
        }
    }
    // Cell offsets are 16 bits: a pool past 65,535 bytes cannot be addressed.
    if (poolBytes > 0xFFFF)
    {
        QOR_ASSERT("Could not copy 2DA");
        return false;
    }

    const uint64_t blockBytes = labelBytes + cells * 2 + poolBytes;
    auto copy = std::make_shared<Parsed>();
    copy->m_pBytes.reset(new (std::nothrow) uint8_t[size_t(blockBytes ? blockBytes : 1)]);
    copy->m_pRowLabels.reset(new (std::nothrow) PackedLabel[size_t(rows ? rows : 1)]);
    copy->m_pColumnLabels.reset(new (std::nothrow) PackedLabel[size_t(columns ? columns : 1)]);
    if (!copy->m_pBytes || !copy->m_pRowLabels || !copy->m_pColumnLabels)
    {
        QOR_ASSERT("Could not copy 2DA");
        return false;
    }
    copy->m_nBytes = uint32_t(blockBytes);

    uint8_t* at = copy->m_pBytes.get();
    auto copyLabel = [&](PackedLabel& label, const CQorString& from)
    {
        const uint32_t length = uint32_t(from.GetLength());
        std::memcpy(at, from.CStr(), length + 1);
        label = {reinterpret_cast<const char*>(at), length};
        at += length + 1;
    };
    for (int32_t i = 0; i < rows; i++)
        copyLabel(copy->m_pRowLabels[i], rowLabels[size_t(i)]);
    for (int32_t i = 0; i < columns; i++)
        copyLabel(copy->m_pColumnLabels[i], columnLabels[size_t(i)]);

    uint8_t* offsets = at;
    char* pool = reinterpret_cast<char*>(offsets + cells * 2);
    uint32_t offset = 0;
    for (int32_t row = 0; row < rows; row++)
    {
        for (int32_t column = 0; column < columns; column++)
        {
            text = "";
            source.GetCell(row, column, text);
            // A source that answers differently the second time must not overrun the measured pool.
            const uint32_t length = uint32_t(text.GetLength());
            if (offset + length + 1 > poolBytes)
            {
                QOR_ASSERT("Could not copy 2DA");
                return false;
            }
            bytecursor::StoreU16(offsets + (int64_t(row) * columns + column) * 2, uint16_t(offset));
            std::memcpy(pool + offset, text.CStr(), length + 1);
            offset += length + 1;
        }
    }

    copy->m_nRowCount = rows;
    copy->m_nColumnCount = columns;
    copy->m_pCellOffsets = offsets;
    copy->m_pPool = pool;
    copy->m_bPacked = true;
    Adopt(std::move(copy), true);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// C2DA: queries
// ---------------------------------------------------------------------------------------------------------

const char* C2DA::CellText(int32_t row, int32_t column) const
{
    const int64_t index = int64_t(row) * m_nColumnCount + column;
    if (m_bPacked)
        return m_pPool + bytecursor::LoadU16(m_pCellOffsets + index * 2);
    return m_pCells[index].CStr();
}

bool C2DA::GetCell(int32_t row, int32_t column, CQorString& out) const
{
    if (!InRange(row, column))
    {
        out = *m_pDefault;
        return false;
    }
    const char* text = CellText(row, column);
    out = text;
    return text[0] != '\0';
}

bool C2DA::GetColumnLabel(int32_t column, CQorString& out) const
{
    if (column < 0 || column >= m_nColumnCount)
    {
        QOR_ASSERT("C2DA::GetColumnLabel: column out of range");
        out = "";
        return false;
    }
    if (m_bPacked)
        out = CQorString(m_pColumnLabels[column].m_pText, int32_t(m_pColumnLabels[column].m_nLength));
    else
        out = m_pCells[int64_t(m_nRowCount) * m_nColumnCount + m_nRowCount + column];
    return true;
}

bool C2DA::GetRowLabel(int32_t row, CQorString& out) const
{
    if (row < 0 || row >= m_nRowCount)
    {
        QOR_ASSERT("C2DA::GetRowLabel: row out of range");
        out = "";
        return false;
    }
    if (m_bPacked)
        out = CQorString(m_pRowLabels[row].m_pText, int32_t(m_pRowLabels[row].m_nLength));
    else
        out = m_pCells[int64_t(m_nRowCount) * m_nColumnCount + row];
    return true;
}

int32_t C2DA::FindLabel(bool rows, const char* label) const
{
    CQorString& cacheLabel = rows ? m_sRowCacheLabel : m_sColumnCacheLabel;
    int32_t& cacheIndex = rows ? m_nRowCacheIndex : m_nColumnCacheIndex;
    if (crt::stricmp(cacheLabel.CStr(), label) == 0)
        return cacheIndex;

    const int32_t count = rows ? m_nRowCount : m_nColumnCount;
    int32_t found = -1;
    if (m_bPacked)
    {
        const PackedLabel* labels = rows ? m_pRowLabels : m_pColumnLabels;
        const size_t labelLength = std::strlen(label);
        for (int32_t i = 0; i < count && found < 0; i++)
            if (LabelEquals(labels[i].m_pText, labels[i].m_nLength, label, labelLength))
                found = i;
    }
    else if (m_pCells)
    {
        const CQorString* labels =
            m_pCells + int64_t(m_nRowCount) * m_nColumnCount + (rows ? 0 : m_nRowCount);
        for (int32_t i = 0; i < count && found < 0; i++)
            if (crt::stricmp(labels[i].CStr(), label) == 0)
                found = i;
    }
    cacheLabel = label;
    cacheIndex = found;
    return found;
}

int32_t C2DA::GetRowIndex(C2DALabel label) const
{
    return FindLabel(true, label.m_sText);
}

int32_t C2DA::GetColumnIndex(C2DALabel label) const
{
    return FindLabel(false, label.m_sText);
}

bool C2DA::GetString(int32_t row, C2DALabel column, CQorString& out) const
{
    return GetCell(row, GetColumnIndex(column), out);
}

bool C2DA::GetStringByLabels(C2DALabel row, C2DALabel column, CQorString& out) const
{
    return GetCell(GetRowIndex(row), GetColumnIndex(column), out);
}

bool C2DA::GetStringByRowLabel(C2DALabel row, int32_t column, CQorString& out) const
{
    return GetCell(GetRowIndex(row), column, out);
}

int32_t C2DA::DefaultAsInt() const
{
    return crt::atoi(m_pDefault->CStr());
}

float C2DA::DefaultAsFloat() const
{
    return float(crt::atof(m_pDefault->CStr()));
}

bool C2DA::GetIntByIndex(int32_t row, int32_t column, int32_t& out) const
{
    if (!InRange(row, column))
    {
        out = DefaultAsInt();
        return false;
    }
    const char* text = CellText(row, column);
    if (text[0] == '\0')
    {
        out = 0;
        return false;
    }
    out = CellAsInt(text);
    return true;
}

bool C2DA::GetInt(int32_t row, C2DALabel column, int32_t& out) const
{
    return GetIntByIndex(row, GetColumnIndex(column), out);
}

bool C2DA::GetIntByLabels(C2DALabel row, C2DALabel column, int32_t& out) const
{
    return GetIntByIndex(GetRowIndex(row), GetColumnIndex(column), out);
}

bool C2DA::GetIntByRowLabel(C2DALabel row, int32_t column, int32_t& out) const
{
    return GetIntByIndex(GetRowIndex(row), column, out);
}

bool C2DA::GetFloatByIndex(int32_t row, int32_t column, float& out) const
{
    if (!InRange(row, column))
    {
        out = DefaultAsFloat();
        return false;
    }
    const char* text = CellText(row, column);
    if (text[0] == '\0')
    {
        out = 0.0f;
        return false;
    }
    out = CellAsFloat(text);
    return true;
}

bool C2DA::GetFloat(int32_t row, C2DALabel column, float& out) const
{
    return GetFloatByIndex(row, GetColumnIndex(column), out);
}

int32_t C2DA::GetIntOrZero(int32_t row, int32_t column) const
{
    if (!InRange(row, column))
        return 0;
    const char* text = CellText(row, column);
    return text[0] ? CellAsInt(text) : 0;
}

bool C2DA::GetCellString(int32_t row, int32_t column, CQorString& out) const
{
    out = GetCellText(row, column);
    return !out.IsEmpty();
}

const char* C2DA::GetCellText(int32_t row, int32_t column) const
{
    if (!InRange(row, column))
    {
        QOR_ASSERT("C2DA::GetCellText: cell out of range");
        return "";
    }
    return CellText(row, column);
}
