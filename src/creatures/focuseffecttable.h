// CFocusEffectTable: the rows of "focuseffects", each a focus capacity at which an effect is given to the
// creature whose focus maximum rises past it.
//
// Process-wide through the rules object, which reads it at start-up and frees it at shutdown. The effect row
// is a row of the effect-definition table (2DA 6) as the data gives it; whoever applies it checks it
// against that table, which is not loaded yet when this one is read.
#pragma once

#include <cstdint>
#include <vector>

class C2DA;

struct CFocusEffectRecord
{
    // The focus capacity at which the row applies (column 1; 0 when empty).
    int32_t m_nThreshold = 0;
    // Row of the effect-definition table (column 2; 0 when empty).
    int32_t m_nEffectRow = 0;
    // The effect's first float parameter (column 3; 0.0 when empty).
    float m_fParameter = 0.0f;
};

class CFocusEffectTable
{
public:
    // Reads "focuseffects" unless the table already holds rows; a missing table leaves it empty.
    void LoadFocusEffects();
    // The rows of a table already in memory (the load's body).
    void LoadFrom(const C2DA& table);
    void FreeFocusEffects() { m_aRecords.clear(); }

    int32_t GetCount() const { return int32_t(m_aRecords.size()); }
    // Null for a row outside the table.
    const CFocusEffectRecord* GetRecord(int32_t row) const;

private:
    std::vector<CFocusEffectRecord> m_aRecords;
};
