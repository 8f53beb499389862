// CDyingTypeTable: the rows of the "dyingType" table as six integers each.
#pragma once

#include <cstdint>

// Embedded in the application; the creature code loads it from the table and frees it again when the
// game services are rebuilt. Empty (no rows) until loaded.
struct CDyingTypeTable
{
    static constexpr int32_t kColumns = 6;

    // m_nRows * kColumns integers, row after row; owned (new[]), null when empty.
    int32_t* m_pValues = nullptr;
    int32_t m_nRows = 0;

    // The value of a cell; 0 outside the table.
    int32_t Get(int32_t row, int32_t column) const
    {
        if (!m_pValues || row < 0 || row >= m_nRows || column < 0 || column >= kColumns)
            return 0;
        return m_pValues[row * kColumns + column];
    }
};
