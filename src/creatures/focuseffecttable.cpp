/*
 * Reads a 2DA once into a vector of records and hands them out by row; LoadFrom replaces the rows
 * held, while LoadFocusEffects needs the table emptied before it reads again.
 */
#include "creatures/focuseffecttable.h"

#include "base/2da.h"

void CFocusEffectTable::LoadFocusEffects()
{
    if (!m_aRecords.empty())
        return;
    C2DA table(CResRef("focuseffects"), 0);
    if (table.Load2DArray())
        LoadFrom(table);
}

void CFocusEffectTable::LoadFrom(const C2DA& table)
{
    const int32_t rows = table.GetRowCount() > 0 ? table.GetRowCount() : 0;
    m_aRecords.assign(size_t(rows), CFocusEffectRecord());
    for (int32_t row = 0; row < rows; ++row)
    {
        CFocusEffectRecord& record = m_aRecords[size_t(row)];
        // A cell that cannot be read becomes zero instead of dropping the row, so record numbers
        // stay equal to row numbers.
        if (!table.GetIntByIndex(row, 1, record.m_nThreshold))
            record.m_nThreshold = 0;
        if (!table.GetIntByIndex(row, 2, record.m_nEffectRow))
            record.m_nEffectRow = 0;
        if (!table.GetFloatByIndex(row, 3, record.m_fParameter))
            record.m_fParameter = 0.0f;
    }
}

const CFocusEffectRecord* CFocusEffectTable::GetRecord(int32_t row) const
{
    if (row < 0 || row >= GetCount())
        return nullptr;
    return &m_aRecords[size_t(row)];
}
