// CFactions: how each faction regards each other one, a byte per pair read from the reputation table
// "repute" and changed by scripts during play. Only the changes are saved, as the campaign's
// "FactionList", so a loaded game is the table plus its saved changes.
//
// A pair is (faction column, row): the column counts from 1 (column 0 of the table is its label), the row
// from 0. A pair outside the table reads as 50 (neutral) and ignores writes.
#pragma once

#include <cstdint>
#include <vector>

class CResGFF;
struct CResStruct;
class CQorTable;

class CFactions
{
public:
    static constexpr int32_t kOutsideReputation = 50;

    // Reads the "repute" table (a table that is not square only warns). False when it cannot be read; the
    // matrix is then empty and every pair reads as 50.
    bool Load();
    // The matrix from a table already in memory (the load's body).
    void LoadFromTable(const CQorTable& table);
    // Frees the matrix and every change.
    void Clear();

    int32_t GetReputation(int32_t column, int32_t row) const;
    // Stores the byte and records the change (one record per pair, in the order of its first change).
    void SetReputation(int32_t column, int32_t row, int32_t reputation);

    // Clear, Load, then every "FactionList" element of the top-level struct is replayed.
    void LoadFromGff(CResGFF& gff, const CResStruct& top);
    // Adds "FactionList" with one struct per change; each field only when it is not 0. 1, 0 on failure.
    int SaveToGff(CResGFF& gff, const CResStruct& top) const;

    int32_t GetColumnCount() const { return m_nColumnCount; }
    int32_t GetRowCount() const { return m_nRowCount; }
    int32_t GetChangeCount() const { return int32_t(m_aChanges.size()); }

private:
    struct Change
    {
        int32_t m_nColumn;
        int32_t m_nRow;
        uint8_t m_nReputation;
    };
    bool Contains(int32_t column, int32_t row) const;

    uint16_t m_nColumnCount = 0;
    uint16_t m_nRowCount = 0;
    // Row-major: (column f, row r) at r * column count + (f - 1).
    std::vector<uint8_t> m_aReputations;
    std::vector<Change> m_aChanges;
};
