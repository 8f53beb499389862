// CPlayerStats: what the player has done, kept with the player and saved in its "Progress" struct: kills in
// total and per tracked appearance (the appearances of rules table 53), hit and success counters with their
// chances, a high score, a romance value, synergy values and the values scripts set by id.
//
// "Progress" holds the seven counters as ints (each written only when not 0) and the lists "KillList"
// ("App", "Data"), "SynergyList" ("Syn", "Data") and "ScriptList" ("Ref", "Data"), each written even when
// empty. A saved kill list replaces the one built from the table, so a kill is never counted twice.
#pragma once

#include <cstdint>
#include <vector>

class CResGFF;
struct CResStruct;

class CPlayerStats
{
public:
    // An id with its value: the kill records (appearance, kills), synergy and script records.
    struct CRecord
    {
        int32_t m_nId = 0;
        int32_t m_nValue = 0;
    };
    // Entries a saved list may hold; a longer list is refused.
    static constexpr int32_t kMaxListEntries = 4096;

    // Every counter 0, the kill list one record per row of rules table 53 (its first column).
    CPlayerStats();

    void RecordKill(int32_t appearance);
    void SetScriptValue(int32_t id, int32_t value);
    // Drops every script record of the id.
    void RemoveScriptValue(int32_t id);
    // Drops the kill records (the player's end frees the other lists with it).
    void FreeKillList() { m_aKills.clear(); }
    // The script value of the id; `fallback` when none is set.
    int32_t GetScriptValue(int32_t id, int32_t fallback) const;

    // 1 when written; 0 when a list could not be added.
    int Save(CResGFF* pGFF, CResStruct* pStruct) const;
    // 1; 0 when a list holds more than kMaxListEntries elements (nothing is changed then).
    int Load(CResGFF* pGFF, CResStruct* pStruct);

    int32_t m_nKills = 0;
    int32_t m_nHits = 0;
    int32_t m_nHitChances = 0;
    int32_t m_nSuccesses = 0;
    int32_t m_nSuccessChances = 0;
    int32_t m_nHighScore = 0;
    int32_t m_nRomance = 0;
    std::vector<CRecord> m_aKills;
    std::vector<CRecord> m_aSynergies;
    std::vector<CRecord> m_aScriptValues;
};
