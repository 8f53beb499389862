// Binary workbooks ("Override4:\<name>.xls": a compound document holding a BIFF8 "Workbook" stream) as the
// 2DA manager fills a table from a worksheet: the container's sectors, chains and directory, the records and
// shared strings of the stream, then every cell of the table asked for.
#include "support/fuzzenv.h"

#include "base/2da.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    veskfuzz::WriteScratchFile("override/fuzz.xls", data, size);
    C2DA table;
    if (!table.LoadFromExcel(CQorString("fuzz"), CQorString("Sheet1")))
        return 0;
    CQorString text;
    int32_t number = 0;
    for (int32_t r = -1; r <= table.GetRowCount() && r < 256; ++r)
    {
        table.GetRowLabel(r, text);
        for (int32_t c = -1; c <= table.GetColumnCount() && c < 64; ++c)
        {
            table.GetCell(r, c, text);
            table.GetIntByIndex(r, c, number);
        }
    }
    for (int32_t c = 0; c < table.GetColumnCount() && c < 64; ++c)
    {
        table.GetColumnLabel(c, text);
        table.GetColumnIndex(text.CStr());
    }
    return 0;
}
