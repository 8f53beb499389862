/*
 * Loads a matrix of one-byte reputations from a table, answers lookups by pair, and lists the
 * pairs changed since the load so that a save holds just those. Contains guards reads and writes
 * alike, so a pair outside the table never reaches the index arithmetic. Loading a save rebuilds
 * the matrix from the table first, then replays the saved changes through SetReputation, which
 * also refills the change list for the next save.
 */
#include "combat/factions.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/qortable.h"
#include "base/resgff.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr const char* kReputationTable = "repute";
}

bool CFactions::Load()
{
    C2DA table(CResRef(kReputationTable), 0);
    if (!table.Load2DArray())
    {
        // The change list is left alone. With both counts at 0, Contains rejects every pair.
        m_nColumnCount = 0;
        m_nRowCount = 0;
        m_aReputations.clear();
        return false;
    }
    LoadFromTable(table);
    return true;
}

void CFactions::LoadFromTable(const CQorTable& table)
{
    if (table.GetColumnCount() - 1 != table.GetRowCount())
        QOR_WARNING("CFactions::Load: the reputation table is not square");
    // Counts are kept in 16 bits; a larger table is cut rather than wrapped.
    m_nColumnCount = uint16_t(std::clamp(table.GetColumnCount() - 1, 0, 0xFFFF));
    m_nRowCount = uint16_t(std::clamp(table.GetRowCount(), 0, 0xFFFF));
    m_aReputations.assign(size_t(m_nColumnCount) * m_nRowCount, 0);
    CQorString cell;
    for (int32_t column = 1; column <= m_nColumnCount; ++column)
        for (int32_t row = 0; row < m_nRowCount; ++row)
        {
            int32_t value = 0;
            // A cell that cannot be read stays 0. Base 0 lets strtol take hexadecimal, so "0x32"
            // gives 50, and treats a leading zero as octal, so "010" gives 8.
            if (table.GetCell(row, column, cell))
                value = int32_t(std::strtol(cell.CStr(), nullptr, 0));
            // Only the low byte is kept, so 300 is stored as 44. With 5 columns, column 2 of row 1
            // lands at 1 * 5 + 1 = 6.
            m_aReputations[size_t(row) * m_nColumnCount + size_t(column - 1)] = uint8_t(value & 0xFF);
        }
}

void CFactions::Clear()
{
    m_nColumnCount = 0;
    m_nRowCount = 0;
    m_aReputations.clear();
    m_aChanges.clear();
}

bool CFactions::Contains(int32_t column, int32_t row) const
{
    return column >= 1 && row >= 0 && column - 1 < m_nColumnCount && row < m_nRowCount;
}

int32_t CFactions::GetReputation(int32_t column, int32_t row) const
{
    if (!Contains(column, row))
        return kOutsideReputation;
    return m_aReputations[size_t(row) * m_nColumnCount + size_t(column - 1)];
}

void CFactions::SetReputation(int32_t column, int32_t row, int32_t reputation)
{
    if (!Contains(column, row))
        return;
    // The value wraps instead of being clamped: 256 becomes 0 and -1 becomes 255.
    const auto value = uint8_t(reputation & 0xFF);
    m_aReputations[size_t(row) * m_nColumnCount + size_t(column - 1)] = value;
    for (Change& change : m_aChanges)
        if (change.m_nColumn == column && change.m_nRow == row)
        {
            change.m_nReputation = value;
            return;
        }
    m_aChanges.push_back(Change{column, row, value});
}

void CFactions::LoadFromGff(CResGFF& gff, const CResStruct& top)
{
    Clear();
    // Clear has to come first because Load keeps the change list. If Load fails, the matrix is
    // empty and the replay below drops every saved change.
    Load();
    const CResListElements changes(gff, &top, "FactionList");
    for (CResListElement element : changes)
    {
        if (!element.IsValid())
            continue;
        // Missing fields read as 0; a change the table has no pair for (a save made over other data, or a
        // value past 32 bits of sign) is dropped by SetReputation.
        SetReputation(int32_t(gff.ReadFieldDword(&element, "FactionPC", nullptr, 0)),
                      int32_t(gff.ReadFieldDword(&element, "FactionPCA", nullptr, 0)),
                      gff.ReadFieldByte(&element, "FactionRep", nullptr, 0));
    }
}

int CFactions::SaveToGff(CResGFF& gff, const CResStruct& top) const
{
    CResList list;
    if (!gff.AddListField(&list, &top, "FactionList"))
        return 0;
    for (const Change& change : m_aChanges)
    {
        CResStruct element;
        if (!gff.AddListElement(&element, &list, 0))
            return 0;
        // Zero fields can be left out because LoadFromGff reads a missing field as 0: a change of
        // row 0 to reputation 0 stores just its column.
        if ((change.m_nColumn != 0 && !gff.WriteFieldDword(&element, uint32_t(change.m_nColumn), "FactionPC")) ||
            (change.m_nRow != 0 && !gff.WriteFieldDword(&element, uint32_t(change.m_nRow), "FactionPCA")) ||
            (change.m_nReputation != 0 && !gff.WriteFieldByte(&element, change.m_nReputation, "FactionRep")))
            return 0;
    }
    return 1;
}
