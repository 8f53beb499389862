/*
 * Loads the "dyingType" 2DA into one flat array of integers, row after row, and frees it again. A
 * load frees the old rows first, so it can be repeated.
 */
#include "combat/dyingtypes.h"

#include "base/2da.h"
#include "combat/dyingtypetable.h"

int LoadDyingTypeTable(CDyingTypeTable& table)
{
    FreeDyingTypeTable(table);
    C2DA source(CResRef("dyingType"), 0);
    if (!source.Load2DArray() || source.GetRowCount() <= 0)
        return 0;
    const int32_t rows = source.GetRowCount();
    // The trailing () zeroes the array: with four source columns, only values 0 to 2 are filled
    // and the rest stay 0.
    table.m_pValues = new int32_t[static_cast<size_t>(rows) * CDyingTypeTable::kColumns]();
    table.m_nRows = rows;
    const int32_t columns = source.GetColumnCount();
    // Columns 1 to 6: column 0 is the row's name ("Fade", "Vanish" ...), not a value.
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < CDyingTypeTable::kColumns && column + 1 < columns; ++column)
            table.m_pValues[row * CDyingTypeTable::kColumns + column] = source.GetIntOrZero(row, column + 1);
    return 1;
}

void FreeDyingTypeTable(CDyingTypeTable& table)
{
    delete[] table.m_pValues;
    // The null pointer makes a second call harmless.
    table.m_pValues = nullptr;
    table.m_nRows = 0;
}
