// 2DA tables (text "V2.0" and packed "V2.b") as the rules tables are read: a loose resource demanded and
// parsed by the table, every cell and label asked for as text, number and by label, then the table written
// again in the packed form and read back: the same labels and cells.
#include "support/fuzzenv.h"

#include "base/2da.h"
#include "writers/twodawriter.h"

#include <string>

namespace
{

// Bounds the queries of a huge table; the parse itself sees every byte.
constexpr int32_t kMaxCells = 4096;

veskwriters::TwoDATable Contents(const C2DA& table)
{
    veskwriters::TwoDATable out;
    CQorString text;
    for (int32_t c = 0; c < table.GetColumnCount(); ++c)
    {
        table.GetColumnLabel(c, text);
        out.columns.emplace_back(text.CStr());
    }
    for (int32_t r = 0; r < table.GetRowCount(); ++r)
    {
        table.GetRowLabel(r, text);
        out.rowLabels.emplace_back(text.CStr());
        out.cells.emplace_back();
        for (int32_t c = 0; c < table.GetColumnCount(); ++c)
        {
            table.GetCell(r, c, text);
            out.cells.back().emplace_back(text.CStr());
        }
    }
    return out;
}

void Query(const C2DA& table)
{
    CQorString text;
    int32_t number = 0;
    float real = 0;
    const int32_t rows = table.GetRowCount();
    const int32_t columns = table.GetColumnCount();
    // Just outside the table as well: the queries must answer the default, not read past it.
    for (int32_t r = -1; r <= rows && (r + 1) * (columns + 2) < kMaxCells; ++r)
    {
        for (int32_t c = -1; c <= columns; ++c)
        {
            table.GetCell(r, c, text);
            table.GetIntByIndex(r, c, number);
            table.GetFloatByIndex(r, c, real);
        }
        table.GetRowLabel(r, text);
        table.GetIntByRowLabel(text.CStr(), 0, number);
        table.GetRowIndex(text.CStr());
    }
    for (int32_t c = -1; c <= columns && c < kMaxCells; ++c)
    {
        table.GetColumnLabel(c, text);
        table.GetColumnIndex(text.CStr());
        table.GetInt(0, text.CStr(), number);
        table.GetFloat(rows - 1, text.CStr(), real);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::PutOverrideResource("fuzz", "2da", data, size);
    C2DA table(CResRef("fuzz"), 0);
    if (!table.Load2DArray())
        return 0;
    Query(table);
    if (int64_t(table.GetRowCount()) * table.GetColumnCount() > kMaxCells)
        return 0;

    const veskwriters::TwoDATable contents = Contents(table);
    // The packed copy the game makes of a table read another way.
    C2DA copy;
    if (copy.CopyFrom(table) && Contents(copy).cells != contents.cells)
        veskfuzz::Fail("twoda", "a packed copy holds other cells");

    // The packed form counts its column labels as words, and ends every label with a tab: labels that are
    // empty or hold blanks (a quoted text label) have no packed form.
    for (const std::string& label : contents.columns)
        if (label.empty() || label.find_first_of(" \t\r\n") != std::string::npos)
            return 0;
    for (const std::string& label : contents.rowLabels)
        if (label.find('\t') != std::string::npos)
            return 0;
    if (!veskwriters::FitsPacked(contents))
        return 0;
    const std::string packed = veskwriters::Build2DAPacked(contents);
    veskfuzz::PutOverrideResource("fuzzagain", "2da", reinterpret_cast<const uint8_t*>(packed.data()),
                                  packed.size());
    C2DA again(CResRef("fuzzagain"), 0);
    if (!again.Load2DArray())
        veskfuzz::Fail("twoda", "a written table does not read back");
    const veskwriters::TwoDATable reread = Contents(again);
    if (reread.columns != contents.columns || reread.rowLabels != contents.rowLabels ||
        reread.cells != contents.cells)
        veskfuzz::Fail("twoda", "a written table reads back differently");
    return 0;
}
