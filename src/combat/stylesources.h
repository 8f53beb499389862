// The style-source table (2DA table 77) as the fighting-style loaders read it: one row per move set,
// naming where its move table and its animation table come from. Each is taken from the first source that
// exists: the worksheet of an Excel workbook (when the 2DA manager allows workbooks and the row's
// "UseExcel" is set), then the 2DA named in the row, then a compiled block ("MAI_<row>", "AAI_<row>").
#pragma once

#include <cstdint>
#include <memory>

class C2DA;
class CStyleAnimStorage;

// Where style storages find their sources while the fighting-style table loads.
struct CStyleSourceContext
{
    // The style-source table; null: no row has a table source.
    const C2DA* m_pSources = nullptr;
    // The 2DA manager allows tables from Excel workbooks.
    bool m_bUseExcel = false;
    // The shared animation table that chained animation storages continue; null before it exists.
    const CStyleAnimStorage* m_pShared = nullptr;
};

// The table that row `row` of the style-source table names: its worksheet `worksheetColumn` of the
// workbook "Workbook", else the 2DA named in `tableColumn`. Null when the row is outside the table or
// neither loads (the caller then tries the compiled block).
std::unique_ptr<C2DA> LoadStyleSourceTable(const CStyleSourceContext& context, int32_t row,
                                           const char* worksheetColumn, const char* tableColumn);
