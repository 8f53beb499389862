// CStyleTable: the fighting styles' records by style id, as far as moving creatures need them: each
// record names the style's resource and its reference walking speed (the pace a fighter of that style
// keeps). The fighting styles fill it; until they load, the table is empty and fighters keep their own
// walking gait.
#pragma once

#include "base/qorstring.h"

class CQorTable;

#include <cstddef>
#include <cstdint>
#include <vector>

struct CStyleRecord
{
    CQorString m_sResourceName;
    // Units per second; 0 when the style gives none.
    float m_fReferenceSpeed = 0.0f;
    // Healing from chi: health base percent healed per second, and chi paid per point of health.
    float m_fHealSpeed = 0.0f;
    float m_fChiHealCost = 0.0f;
    // Crust rows shown in combat: one while the body has its "ready" animation, one while the combat
    // animation queue is idle; 0 for none.
    int32_t m_nReadyCrustRow = 0;
    int32_t m_nIdleCrustRow = 0;
    // The school the style belongs to.
    int32_t m_nSchool = 0;
    // What a creature's descriptor of the style copies: the talk-table ids of its name and description,
    // its icon, its duration (0 for a lasting style), and its primary and secondary weapon models with
    // their counts.
    int32_t m_nNameStrRef = 0;
    int32_t m_nDescStrRef = 0;
    CQorString m_sIcon{};
    int32_t m_nDuration = 0;
    int32_t m_nWeaponCount = 0;
    CQorString m_sWeaponModel{};
    int32_t m_nSecWeaponCount = 0;
    CQorString m_sSecWeaponModel{};
};

class CStyleTable
{
public:
    // The game's one table.
    static CStyleTable& Shared();

    // The record of that style; null when the id is not below the count (compared unsigned, so the
    // "no style" id 0x80000000 has none).
    const CStyleRecord* GetRecord(uint32_t styleId) const;
    // Sets the record of that style, growing the table with empty records as needed.
    void SetRecord(uint32_t styleId, const CStyleRecord& record);
    int32_t GetCount() const { return int32_t(m_aRecords.size()); }
    void Clear() { m_aRecords.clear(); }

    // The schools of the fighting-style table (column 15, 0 for an empty cell), one per row. Kept apart from
    // the records, which exist only for the styles that are loaded.
    void LoadSchools(const CQorTable& styles);
    // The style's school: the record's (which takes the table's when made without one), else the table's,
    // else 0.
    int32_t GetSchool(uint32_t styleId) const;

    // The largest style id the table grows to (the styles table holds far fewer).
    static constexpr uint32_t kMaxStyles = 1024;

    static constexpr int32_t kSchoolColumn = 15;

private:
    std::vector<CStyleRecord> m_aRecords;
    std::vector<int32_t> m_aSchools;
};
