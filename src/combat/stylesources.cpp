/*
 * Opens the table that a style-source row names, trying the row's Excel worksheet first and the
 * 2DA named in the row second, and hands ownership to the caller.
 */
#include "combat/stylesources.h"

#include "base/2da.h"
#include "base/qorstring.h"
#include "base/resref.h"

std::unique_ptr<C2DA> LoadStyleSourceTable(const CStyleSourceContext& context, int32_t row,
                                           const char* worksheetColumn, const char* tableColumn)
{
    const C2DA* sources = context.m_pSources;
    if (sources == nullptr || row < 0 || row >= sources->GetRowCount())
        return nullptr;

    auto table = std::make_unique<C2DA>();
    int32_t useExcel = 0;
    if (context.m_bUseExcel && sources->GetInt(row, "UseExcel", useExcel) && useExcel != 0)
    {
        CQorString workbook;
        CQorString worksheet;
        sources->GetString(row, "Workbook", workbook);
        sources->GetString(row, worksheetColumn, worksheet);
        if (table->LoadFromExcel(workbook, worksheet))
            return table;
    }

    CQorString name;
    if (!sources->GetString(row, tableColumn, name))
        return nullptr;
    // A fresh object, so nothing that a failed worksheet read may have left in the first one
    // reaches the 2DA load.
    table = std::make_unique<C2DA>(CResRef(name), 0);
    if (!table->Load2DArray())
        return nullptr;
    return table;
}
