#include "base/excelreader.h"

#include "base/2da.h"
#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// An RK value: bit 1 says the upper 30 bits are a signed integer, otherwise they are the upper 30 bits of
// a double; bit 0 says the value was multiplied by 100.
double RkValue(uint32_t rk)
{
    double value;
    if (rk & 2)
    {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    }
    else
    {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof(value));
    }
    if (rk & 1)
        value *= 0.01;
    return value;
}

bool IsNumberRecord(int32_t type)
{
    // The number record of every BIFF version a workbook may still carry.
    return type == 0x0003 || type == 0x0103 || type == CExcelReader::BIFF_NUMBER || type == 0x0303;
}

} // namespace

// ---- CStringPool ----

const char* CStringPool::Add(const char* text, size_t length)
{
    const size_t needed = length + 1;
    if (m_Blocks.empty() || m_nBlockSize - m_nUsed < needed)
    {
        m_nBlockSize = std::max(kMinBlockSize, needed);
        m_Blocks.push_back(std::make_unique<char[]>(m_nBlockSize));
        m_nUsed = 0;
    }
    char* copy = m_Blocks.back().get() + m_nUsed;
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    m_nUsed += needed;
    return copy;
}

void CStringPool::Clear()
{
    m_Blocks.clear();
    m_nBlockSize = 0;
    m_nUsed = 0;
}

// ---- CExcelReader ----

CExcelReader::CExcelReader(const CQorString& path)
{
    std::string nativePath;
    if (!path.IsEmpty())
        ResolvePlatformPath(path.CStr(), nativePath);
    m_bOpen = !nativePath.empty() && m_File.Open(nativePath.c_str()) ? 1 : 0;
}

CExcelReader::~CExcelReader()
{
    Close();
}

void CExcelReader::Close()
{
    m_File.Close();
}

void CExcelReader::Reset()
{
    m_pTarget = nullptr;
    m_sWantedSheet = "";
    m_SheetNames.SetSize(0);
    m_nSheetIndex = 0;
    m_bSheetWanted = 1;
    m_bInWorksheet = 0;
    m_nPrevType = 0;
    m_SstData.clear();
    m_SstBoundaries.clear();
    m_SharedText.clear();
    m_SharedOffsets.clear();
    m_nSharedCount = 0;
    DropRows();
}

bool CExcelReader::LoadWorksheet(const CQorString& path, const CQorString& worksheet, C2DA& target)
{
    CExcelReader reader(path);
    if (!reader.IsOpen())
        return false;
    reader.ReadWorkbook(worksheet, &target);
    reader.Close();
    return true;
}

void CExcelReader::ReadWorkbook(const CQorString& worksheet, C2DA* target)
{
    std::vector<uint8_t> stream;
    m_File.RewindDirectory();
    while (const CCompoundDirEntry* entry = m_File.NextEntry())
    {
        if (entry->m_nType != COMPOUND_ENTRY_STREAM || entry->m_sName != "Workbook")
            continue;
        // A stream whose chain is damaged or cut short is refused whole.
        if (m_File.ReadStream(*entry, stream))
            ReadStream(stream, worksheet, target);
    }
}

void CExcelReader::ReadStream(const std::vector<uint8_t>& stream, const CQorString& worksheet, C2DA* target)
{
    Reset();
    m_pTarget = target;
    m_sWantedSheet = worksheet.GetLength() > kMaxSheetName ? worksheet.Left(kMaxSheetName) : worksheet;

    // Records: a 16-bit type, a 16-bit length and that many bytes.
    CByteReader records(stream.data(), stream.size());

    // Skip to the workbook's BOF record.
    bool found = false;
    while (records.Remaining() >= 4)
    {
        const uint16_t type = records.ReadU16();
        const uint16_t length = records.ReadU16();
        if (!records.Skip(length))
            break;
        if (type == BIFF_BOF && length == 16)
        {
            found = true;
            break;
        }
    }
    if (!found)
        return;

    while (records.Remaining() >= 4)
    {
        int32_t type = records.ReadU16();
        const uint32_t length = records.ReadU16();
        const uint8_t* body = records.ReadSpan(length);
        if (!body)
        {
            // The stream ends inside a record: a damaged workbook. The sheet being read is dropped.
            QOR_WARNING("CExcelReader::ReadStream(): a record runs past the end of the workbook stream");
            DropRows();
            return;
        }
        if (length >= kMaxRecordLength)
            type = -1;
        HandleRecord(type, body, type == -1 ? 0 : length);
    }
    HandleRecord(BIFF_EOF, nullptr, 0);
}

void CExcelReader::HandleRecord(int32_t type, const uint8_t* data, uint32_t length)
{
    // The shared strings arrive as an SST record and its CONTINUE records; they are decoded once the run
    // of records has ended.
    const bool inSst = m_nPrevType == BIFF_SST;
    if (inSst && type != BIFF_CONTINUE)
        DecodeSharedStrings();

    switch (type)
    {
    case BIFF_EOF:
        if (m_bInWorksheet)
        {
            if (m_bSheetWanted && m_nSheetIndex < m_SheetNames.GetCount() &&
                m_SheetNames[m_nSheetIndex].CompareNoCase(m_sWantedSheet))
                CopyTo(m_pTarget);
            DropRows();
            m_nSheetIndex++;
            RecomputeWanted();
            m_bInWorksheet = 0;
        }
        break;
    case BIFF_CONTINUE:
        if (inSst && length != 0)
        {
            m_SstBoundaries.push_back(static_cast<uint32_t>(m_SstData.size()));
            m_SstData.insert(m_SstData.end(), data, data + length);
        }
        break;
    case BIFF_BOUNDSHEET:
    {
        uint32_t end = 0;
        // A name that cannot be decoded still takes its place, so later sheets keep their indexes.
        if (!DecodeString(data, length, 6, nullptr, end))
            QOR_WARNING("CExcelReader::HandleRecord(): a sheet name is damaged");
        m_SheetNames.Add(CQorString(ScratchText()));
        RecomputeWanted();
        if (!m_bSheetWanted)
            DropRows();
        break;
    }
    case BIFF_SST:
        m_SstData.assign(data, data + length);
        m_SstBoundaries.clear();
        break;
    case BIFF_BOF:
        if (length >= 4 && bytecursor::LoadU16(data + 2) == 0x0010)
            m_bInWorksheet = 1;
        break;
    default:
        if (m_bSheetWanted)
            HandleCellRecord(type, data, length);
        break;
    }

    // CONTINUE records belong to the record they continue.
    if (!(type == BIFF_CONTINUE && inSst))
        m_nPrevType = type;
}

void CExcelReader::RecomputeWanted()
{
    // Sheets past the known names are read anyway; the name is checked again at the sheet's end.
    m_bSheetWanted =
        m_nSheetIndex >= m_SheetNames.GetCount() || m_SheetNames[m_nSheetIndex].CompareNoCase(m_sWantedSheet)
            ? 1
            : 0;
}

void CExcelReader::DropRows()
{
    m_Rows.clear();
    m_bFormulaPending = false;
}

void CExcelReader::HandleCellRecord(int32_t type, const uint8_t* data, uint32_t length)
{
    if (length < 4)
        return;
    const uint32_t row = bytecursor::LoadU16(data);
    const uint32_t column = bytecursor::LoadU16(data + 2);
    uint32_t end = 0;

    if (IsNumberRecord(type))
    {
        if (length >= 14)
            SetNumberCell(row, column, bytecursor::LoadF64(data + 6));
        return;
    }

    switch (type)
    {
    case BIFF_RK:
        if (length >= 10)
            SetNumberCell(row, column, RkValue(bytecursor::LoadU32(data + 6)));
        break;
    case BIFF_MULRK:
    {
        // Row, first column, one (format, RK) pair of 6 bytes per column, last column. The range comes
        // from the file: only the pairs the record really holds are read.
        if (length < 6)
            break;
        const uint32_t last = bytecursor::LoadU16(data + length - 2);
        const uint32_t pairs = (length - 6) / 6;
        for (uint32_t i = 0; column + i <= last && i < pairs; i++)
            SetNumberCell(row, column + i, RkValue(bytecursor::LoadU32(data + 6 + i * 6)));
        break;
    }
    case BIFF_LABEL:
        if (length < 6)
            break;
        if (!DecodeString(data, length, 6, nullptr, end))
            QOR_WARNING("CExcelReader::HandleCellRecord(): a LABEL string runs past its record");
        SetCell(row, column, ScratchText(), std::strlen(ScratchText()));
        break;
    case BIFF_LABELSST:
    {
        if (length < 8)
            break;
        const uint32_t index = length >= 10 ? bytecursor::LoadU32(data + 6) : bytecursor::LoadU16(data + 6);
        if (index >= m_nSharedCount)
            break;
        const char* text = index < m_SharedOffsets.size() ? m_SharedText.data() + m_SharedOffsets[index] : "";
        SetCell(row, column, text, std::strlen(text));
        break;
    }
    case BIFF_FORMULA:
    {
        if (length < 14)
            break;
        if (data[12] != 0xFF || data[13] != 0xFF)
        {
            SetNumberCell(row, column, bytecursor::LoadF64(data + 6));
            break;
        }
        CellSlot(row, column);
        switch (data[6])
        {
        case 0: // the text follows in a STRING record
            m_bFormulaPending = true;
            m_nFormulaRow = row;
            m_nFormulaColumn = column;
            break;
        case 1:
        {
            const char boolean[2] = {static_cast<char>('0' + data[8]), '\0'};
            SetCell(row, column, boolean, 1);
            break;
        }
        case 2:
            SetCell(row, column, "ERROR", 5);
            break;
        default:
            break;
        }
        break;
    }
    case BIFF_STRING:
        if (!m_bFormulaPending)
            break;
        m_bFormulaPending = false;
        if (!DecodeString(data, length, 0, nullptr, end))
            QOR_WARNING("CExcelReader::HandleCellRecord(): a STRING runs past its record");
        SetCell(m_nFormulaRow, m_nFormulaColumn, ScratchText(), std::strlen(ScratchText()));
        break;
    case BIFF_BLANK:
    case BIFF_BLANK_OLD:
        CellSlot(row, column);
        break;
    case BIFF_MULBLANK:
        CellSlot(row, bytecursor::LoadU16(data + length - 2));
        break;
    default:
        break;
    }
}

const char** CExcelReader::CellSlot(uint32_t row, uint32_t column)
{
    if (column >= kMaxColumns)
    {
        QOR_WARNING("CExcelReader::CellSlot(): a cell lies outside the worksheet's columns");
        return nullptr;
    }
    if (row >= m_Rows.size())
        m_Rows.resize(row + 1);
    std::vector<const char*>& cells = m_Rows[row];
    if (column >= cells.size())
        cells.resize(column + 1, nullptr);
    return &cells[column];
}

void CExcelReader::SetCell(uint32_t row, uint32_t column, const char* text, size_t length)
{
    if (const char** slot = CellSlot(row, column))
        *slot = m_Pool.Add(text, length);
}

void CExcelReader::SetNumberCell(uint32_t row, uint32_t column, double value)
{
    char buffer[64];
    int written = std::snprintf(buffer, sizeof(buffer), "%.10g", value);
    if (written < 0)
        written = 0;
    SetCell(row, column, buffer, std::min<size_t>(static_cast<size_t>(written), sizeof(buffer) - 1));
}

bool CExcelReader::GrowScratch(uint32_t length)
{
    const int64_t needed = static_cast<int64_t>(length) + 1;
    if (m_Scratch.m_nCapacity >= needed)
        return true;
    int64_t capacity = std::max<int64_t>(32, m_Scratch.m_nCapacity);
    while (capacity < needed)
        capacity *= 2;
    if (capacity > INT32_MAX || !m_Scratch.Resize(static_cast<int32_t>(capacity)))
        return false;
    return true;
}

bool CExcelReader::DecodeString(const uint8_t* data, uint32_t size, uint32_t pos,
                                const std::vector<uint32_t>* boundaries, uint32_t& end)
{
    if (!GrowScratch(0))
        return false;
    m_Scratch.m_pData[0] = 0;
    m_Scratch.m_nSize = 0;
    end = pos;
    if (pos >= size || size - pos < 2)
        return false;

    // Two layouts share this decoder: a sheet name has an 8-bit count and an option byte, cell texts a
    // 16-bit count and an option byte. A third byte that is no valid option byte (16 or more, or bit 1
    // set) marks the short layout.
    uint64_t at = pos;
    uint32_t count;
    uint8_t options;
    uint32_t runs = 0;
    uint32_t extra = 0;
    const bool shortForm = size - pos < 3 || data[pos + 2] >= 16 || (data[pos + 2] & 2) != 0;
    if (shortForm)
    {
        count = data[pos];
        options = data[pos + 1];
        at += 2;
    }
    else
    {
        count = bytecursor::LoadU16(data + pos);
        options = data[pos + 2];
        at += 3;
        // Formatting runs and phonetic data sit after the characters; their sizes come first.
        if (options & 0x08)
        {
            if (at + 2 > size)
                return false;
            runs = bytecursor::LoadU16(data + at);
            at += 2;
        }
        if (options & 0x04)
        {
            if (at + 4 > size)
                return false;
            extra = bytecursor::LoadU32(data + at);
            at += 4;
        }
    }

    if (!GrowScratch(count))
        return false;
    char* out = reinterpret_cast<char*>(m_Scratch.m_pData);
    uint32_t length = 0;
    bool wide = (options & 1) != 0;

    // Within the shared strings a text may be split between records; its characters then go on after a
    // fresh option byte at the start of the next record.
    const uint32_t* nextBoundary = nullptr;
    const uint32_t* lastBoundary = nullptr;
    if (boundaries != nullptr && !boundaries->empty())
    {
        nextBoundary = std::lower_bound(boundaries->data(), boundaries->data() + boundaries->size(),
                                        static_cast<uint32_t>(at));
        lastBoundary = boundaries->data() + boundaries->size();
    }

    for (uint32_t i = 0; i < count; i++)
    {
        if (nextBoundary != lastBoundary && *nextBoundary == at)
        {
            if (at >= size)
            {
                at = UINT64_MAX;
                break;
            }
            wide = (data[at] & 1) != 0;
            at++;
            nextBoundary++;
        }
        const uint32_t width = wide ? 2 : 1;
        if (at + width > size)
        {
            at = UINT64_MAX;
            break;
        }
        // Texts are 8-bit: a 16-bit character yields nothing (the data is kept to Latin letters).
        if (!wide && data[at] != 0)
            out[length++] = static_cast<char>(data[at]);
        at += width;
    }
    if (at <= size)
        at += static_cast<uint64_t>(runs) * 4 + extra;
    if (at > size)
    {
        out[0] = 0;
        return false;
    }
    out[length] = 0;
    m_Scratch.m_nSize = static_cast<int32_t>(length);
    end = static_cast<uint32_t>(at);
    return true;
}

void CExcelReader::DecodeSharedStrings()
{
    m_SharedText.clear();
    m_SharedOffsets.clear();
    m_nSharedCount = 0;
    const uint32_t size = static_cast<uint32_t>(m_SstData.size());
    if (size < 8)
    {
        QOR_WARNING("CExcelReader::DecodeSharedStrings(): the shared-string table is cut short");
        return;
    }
    // The announced count is believed only as far as the data goes: strings past the end read as "",
    // without any memory being set aside for them.
    m_nSharedCount = bytecursor::LoadU32(m_SstData.data() + 4);
    uint32_t pos = 8;
    for (uint32_t i = 0; i < m_nSharedCount && pos < size; i++)
    {
        uint32_t end = 0;
        if (!DecodeString(m_SstData.data(), size, pos, &m_SstBoundaries, end))
        {
            QOR_WARNING("CExcelReader::DecodeSharedStrings(): a shared string runs past the table");
            break;
        }
        m_SharedOffsets.push_back(static_cast<uint32_t>(m_SharedText.size()));
        const char* text = ScratchText();
        m_SharedText.insert(m_SharedText.end(), text, text + m_Scratch.m_nSize);
        m_SharedText.push_back('\0');
        pos = end;
    }
}

void CExcelReader::CopyTo(C2DA* target)
{
    // Trailing rows without a single filled cell (formatted but empty) are not part of the table.
    while (!m_Rows.empty() && std::all_of(m_Rows.back().begin(), m_Rows.back().end(),
                                          [](const char* cell) { return cell == nullptr; }))
        m_Rows.pop_back();
    if (target != nullptr && GetRowCount() > 0 && GetColumnCount() > 0)
        target->CopyFrom(*this);
}

// ---- CQorTable ----

int32_t CExcelReader::GetColumnCount() const
{
    if (m_Rows.empty() || m_Rows[0].empty())
        return 0;
    return static_cast<int32_t>(m_Rows[0].size()) - 1;
}

int32_t CExcelReader::GetRowCount() const
{
    return m_Rows.empty() ? 0 : static_cast<int32_t>(m_Rows.size()) - 1;
}

const char* CExcelReader::RawCell(int32_t row, int32_t column) const
{
    if (row < 0 || column < 0 || static_cast<size_t>(row) >= m_Rows.size())
        return nullptr;
    const std::vector<const char*>& cells = m_Rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : nullptr;
}

bool CExcelReader::GetCell(int32_t row, int32_t column, CQorString& out) const
{
    const char* text = row < INT32_MAX && column < INT32_MAX ? RawCell(row + 1, column + 1) : nullptr;
    if (text == nullptr)
    {
        out = "";
        return false;
    }
    // "****" is the 2DA spelling of an empty cell; designers typed it into workbooks too.
    out = std::strcmp(text, "****") == 0 ? "" : text;
    return true;
}

bool CExcelReader::GetColumnLabel(int32_t column, CQorString& out) const
{
    const char* text = column < INT32_MAX ? RawCell(0, column + 1) : nullptr;
    out = text ? text : "";
    return text != nullptr;
}

bool CExcelReader::GetRowLabel(int32_t row, CQorString& out) const
{
    const char* text = row < INT32_MAX ? RawCell(row + 1, 0) : nullptr;
    out = text ? text : "";
    return text != nullptr;
}
