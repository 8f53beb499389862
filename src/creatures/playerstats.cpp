/*
 * Counts kills, keeps values by id and moves both to and from a GFF struct. The tables kLists and
 * kCounters pair each label with a member pointer and drive both Save and Load, so the two
 * directions share their labels. The constructor seeds the kill records from a rules table, and
 * RecordKill raises only records that already exist. An object built before the rules are there
 * therefore counts kills in total only, until Load brings in a saved kill list.
 */
#include "creatures/playerstats.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "base/resgff.h"
#include "combat/rules.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace
{
// The appearances whose kills are counted one by one.
constexpr int32_t kTrackedKillsTable = 53;

// One saved list: its label, the label of the id inside each element, and the vector behind it.
// The value's label is absent because all the lists use "Data".
struct CListLayout
{
    const char* list;
    const char* id;
    std::vector<CPlayerStats::CRecord> CPlayerStats::*records;
};
const CListLayout kLists[] = {
    {"KillList", "App", &CPlayerStats::m_aKills},
    {"SynergyList", "Syn", &CPlayerStats::m_aSynergies},
    {"ScriptList", "Ref", &CPlayerStats::m_aScriptValues},
};

struct CCounterLayout
{
    const char* label;
    int32_t CPlayerStats::*counter;
};
const CCounterLayout kCounters[] = {
    {"Kills", &CPlayerStats::m_nKills},     {"Romance", &CPlayerStats::m_nRomance},
    {"Hits", &CPlayerStats::m_nHits},       {"HitChances", &CPlayerStats::m_nHitChances},
    {"Success", &CPlayerStats::m_nSuccesses}, {"SuccessChances", &CPlayerStats::m_nSuccessChances},
    {"HighScore", &CPlayerStats::m_nHighScore},
};
} // namespace

CPlayerStats::CPlayerStats()
{
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kTrackedKillsTable) : nullptr;
    if (table == nullptr)
        return;
    for (int32_t row = 0; row < table->GetRowCount(); ++row)
    {
        m_aKills.push_back({table->GetIntOrZero(row, 0), 0});
    }
}

void CPlayerStats::RecordKill(int32_t appearance)
{
    // Both counts stop at INT32_MAX, as signed overflow is undefined. An appearance without a
    // record changes the total alone.
    m_nKills = m_nKills < INT32_MAX ? m_nKills + 1 : m_nKills;
    for (CRecord& record : m_aKills)
        if (record.m_nId == appearance && record.m_nValue < INT32_MAX)
            ++record.m_nValue;
}

void CPlayerStats::SetScriptValue(int32_t id, int32_t value)
{
    // The first record of the id is overwritten, the same one GetScriptValue finds, so the new
    // value reads back even when a loaded list repeats the id.
    for (CRecord& record : m_aScriptValues)
        if (record.m_nId == id)
        {
            record.m_nValue = value;
            return;
        }
    m_aScriptValues.push_back({id, value});
}

void CPlayerStats::RemoveScriptValue(int32_t id)
{
    // A list read from a file may repeat an id: every record of it goes.
    std::erase_if(m_aScriptValues, [id](const CRecord& record) { return record.m_nId == id; });
}

int32_t CPlayerStats::GetScriptValue(int32_t id, int32_t fallback) const
{
    for (const CRecord& record : m_aScriptValues)
        if (record.m_nId == id)
            return record.m_nValue;
    return fallback;
}

int CPlayerStats::Save(CResGFF* pGFF, CResStruct* pStruct) const
{
    for (const CCounterLayout& counter : kCounters)
        pGFF->WriteIntUnlessDefault(pStruct, this->*counter.counter, counter.label, 0);
    for (const CListLayout& layout : kLists)
    {
        CResList list;
        // Added even for an empty vector: on Load an empty list clears the records, while an
        // absent one leaves them as they are.
        if (pGFF->AddListField(&list, pStruct, layout.list) == 0)
            return 0;
        for (const CRecord& record : this->*layout.records)
        {
            CResStruct element;
            if (pGFF->AddListElement(&element, &list, 0) == 0)
                return 0;
            // A 0 leaves no field and Load reads it back as 0, so the record {7, 0} is saved as an
            // element holding only its id.
            pGFF->WriteIntUnlessDefault(&element, record.m_nId, layout.id, 0);
            pGFF->WriteIntUnlessDefault(&element, record.m_nValue, "Data", 0);
        }
    }
    return 1;
}

int CPlayerStats::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    // The lists are gathered here and moved in only after all of them pass the size check, so a
    // refusal at the last one leaves the object untouched.
    std::vector<CRecord> loaded[std::size(kLists)];
    bool present[std::size(kLists)] = {};
    for (size_t i = 0; i < std::size(kLists); ++i)
    {
        CResList list;
        if (pGFF->GetListField(&list, pStruct, kLists[i].list) == 0)
            continue;
        present[i] = true;
        const int32_t count = pGFF->GetListCount(&list);
        if (count > kMaxListEntries)
        {
            D3DLogPrintf("CPlayerStats::Load: %s holds %d entries, more than %d\n", kLists[i].list, count,
                         kMaxListEntries);
            return 0;
        }
        for (int32_t n = 0; n < count; ++n)
        {
            CResStruct element;
            if (pGFF->GetListElement(&element, &list, n) == 0)
                continue;
            loaded[i].push_back({pGFF->ReadFieldInt(&element, kLists[i].id, nullptr, 0),
                                 pGFF->ReadFieldInt(&element, "Data", nullptr, 0)});
        }
    }
    // Counters have no presence flag: a missing field sets its counter to 0, whatever it held
    // before.
    for (const CCounterLayout& counter : kCounters)
        this->*counter.counter = pGFF->ReadFieldInt(pStruct, counter.label, nullptr, 0);
    // A struct without "KillList" keeps the records seeded by the constructor.
    for (size_t i = 0; i < std::size(kLists); ++i)
        if (present[i])
            this->*kLists[i].records = std::move(loaded[i]);
    return 1;
}
