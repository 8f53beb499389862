/*
 * Keeps an ordered list of heap-allocated status entries that it owns, either plain or timed, and
 * lets several entries share an id. Lookups scan from the front and answer with the first match,
 * and the removals by id build on the same scan. A timed entry gets an absolute expiry in world
 * time when it is added, but it leaves the list only when RemoveExpired is called. Saving omits
 * fields that hold their defaults, and loading fills the same defaults back in.
 */
#include "objects/statuslist.h"

#include "base/objectid.h"
#include "base/resgff.h"
#include "gui/floaty.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"

#include <limits>

namespace
{
// Timed entries expire on the focus-scaled world timer; null when there is none.
CWorldTimer* StatusTimer()
{
    return GameObjectServices::GetFocusTimer();
}

// Defaults of the saved fields that "Value" and "Value2" are compared with: the callers' "none".
constexpr int32_t kNoValue = -1;
} // namespace

CStatusList::~CStatusList()
{
    for (CStatusEntry* pEntry : m_aEntries)
        delete pEntry;
}

// Any index outside the list gives null, including the -1 of a failed search. Find relies on this
// to pass a search result straight in.
CStatusEntry* CStatusList::GetAt(int32_t index) const
{
    return index >= 0 && index < m_aEntries.GetCount() ? m_aEntries[index] : nullptr;
}

// With matchValue false the value is ignored entirely, so callers may pass anything for it.
bool CStatusList::Matches(const CStatusEntry* pEntry, int16_t id, bool matchValue, int32_t value)
{
    return pEntry->m_nId == id && (!matchValue || pEntry->m_nValue == value);
}

int32_t CStatusList::FindFirst(int16_t id, bool matchValue, int32_t value) const
{
    for (int32_t i = 0; i < m_aEntries.GetCount(); ++i)
    {
        if (Matches(m_aEntries[i], id, matchValue, value))
            return i;
    }
    return -1;
}

int32_t CStatusList::FindIndex(int16_t id) const
{
    return FindFirst(id, false, 0);
}

int32_t CStatusList::FindIndexWithValue(int16_t id, int32_t value) const
{
    return FindFirst(id, true, value);
}

// Has its own loop because Matches compares only the first value.
int32_t CStatusList::FindIndexWithValue2(int16_t id, int32_t value2) const
{
    for (int32_t i = 0; i < m_aEntries.GetCount(); ++i)
    {
        if (m_aEntries[i]->m_nId == id && m_aEntries[i]->m_nValue2 == value2)
            return i;
    }
    return -1;
}

CStatusEntry* CStatusList::Find(int16_t id) const
{
    return GetAt(FindIndex(id));
}

// The unique test looks at the id alone. If id 5 is present with value 1, a unique add of id 5
// with value 2 does nothing and the old value stays.
void CStatusList::Add(int16_t id, int32_t value, int32_t value2, int32_t unique)
{
    if (unique != 0 && Has(id))
        return;
    m_aEntries.Add(new CStatusEntry(id, value, value2));
}

// A unique add of an id already present does not extend or restart the running entry. Without a
// timer the entry is still added, but no expiry is computed for it.
void CStatusList::AddTimed(int16_t id, float duration, int32_t value, int32_t value2, int32_t unique)
{
    if (unique != 0 && Has(id))
        return;
    CTimedStatusEntry* pEntry = new CTimedStatusEntry(id, value, value2, duration);
    if (CWorldTimer* pTimer = StatusTimer())
    {
        uint32_t day = 0;
        uint32_t ms = 0;
        pTimer->GetWorldTime(day, ms);
        // The duration is converted to days plus a time of day and added to the current world
        // time, so the entry stores the moment it ends, not a countdown that would need updating.
        pTimer->AddWorldTimes(day, ms, uint32_t(pTimer->GetDaysFromSeconds(duration)),
                              uint32_t(pTimer->GetTimeOfDayFromSeconds(duration)), pEntry->m_nExpireDay,
                              pEntry->m_nExpireTime);
    }
    m_aEntries.Add(pEntry);
}

// Does no range check, so the index must be valid. The pointer is fetched first, because after the
// array removal the slot no longer refers to this entry.
void CStatusList::DeleteAt(int32_t index)
{
    CStatusEntry* pEntry = m_aEntries[index];
    m_aEntries.RemoveAt(index);
    delete pEntry;
}

void CStatusList::RemoveAt(int32_t index, int32_t removeText)
{
    if (index < 0 || index >= m_aEntries.GetCount())
        return;
    // The entry's value serves as the id of its floating text here, so it must be read before the
    // entry is deleted. Pass a nonzero removeText only for entries whose value is such an id.
    if (removeText != 0)
        RemoveManagedFloaty(uint32_t(m_aEntries[index]->m_nValue), kInvalidObjectId);
    DeleteAt(index);
}

void CStatusList::RemoveAll(int32_t removeText)
{
    // Going from the back means a removal never moves an entry that is still to be visited.
    for (int32_t i = m_aEntries.GetCount() - 1; i >= 0; --i)
        RemoveAt(i, removeText);
}

// Returns the index of the first match as it was before the removal, or -1 when nothing matched.
// With matches at 1 and 3 and all set, both go and the result is 1. That index may afterwards
// belong to another entry or lie past the end.
int32_t CStatusList::RemoveMatching(int16_t id, bool matchValue, int32_t value, int32_t removeText, int32_t all)
{
    const int32_t first = FindFirst(id, matchValue, value);
    if (first < 0)
        return -1;
    if (all == 0)
    {
        RemoveAt(first, removeText);
        return first;
    }
    // Removing every match leaves the floating texts alone.
    for (int32_t index = first; index >= 0; index = FindFirst(id, matchValue, value))
        DeleteAt(index);
    return first;
}

int32_t CStatusList::Remove(int16_t id, int32_t removeText, int32_t all)
{
    return RemoveMatching(id, false, 0, removeText, all);
}

int32_t CStatusList::RemoveWithValue(int16_t id, int32_t value, int32_t removeText, int32_t all)
{
    return RemoveMatching(id, true, value, removeText, all);
}

void CStatusList::RemoveExpired()
{
    CWorldTimer* pTimer = StatusTimer();
    // Without a timer there is no current time to compare with, so timed entries simply stay.
    if (pTimer == nullptr)
        return;
    uint32_t day = 0;
    uint32_t ms = 0;
    pTimer->GetWorldTime(day, ms);
    for (int32_t i = 0; i < m_aEntries.GetCount();)
    {
        // Plain entries give null here and are never removed by this pass.
        CTimedStatusEntry* pTimed = m_aEntries[i]->AsTimed();
        // The entry that takes a removed one's place is looked at next.
        if (pTimed != nullptr && pTimer->CompareWorldTimes(day, ms, pTimed->m_nExpireDay, pTimed->m_nExpireTime) == 1)
            DeleteAt(i);
        else
            ++i;
    }
}

// ---- Saved form ---------------------------------------------------------------------------------------------

int CStatusList::Save(CResGFF* pGFF, CResStruct* pStruct, const char* label) const
{
    CResList list;
    // A zero from this or a later write ends the save at once with 0. What was written up to then
    // is not taken back.
    if (pGFF->AddListField(&list, pStruct, label) == 0)
        return 0;
    for (CStatusEntry* pEntry : m_aEntries)
    {
        CResStruct element;
        // The id is written every time, as Load skips an element without it. The two values are
        // left out when they are -1, which Load supplies for a missing field.
        if (pGFF->AddListElement(&element, &list, 0) == 0 ||
            pGFF->WriteFieldInt(&element, pEntry->m_nId, "Status") == 0 ||
            pGFF->WriteIntUnlessDefault(&element, pEntry->m_nValue, "Value", kNoValue) == 0 ||
            pGFF->WriteIntUnlessDefault(&element, pEntry->m_nValue2, "Value2", kNoValue) == 0)
            return 0;
        if (const CTimedStatusEntry* pTimed = pEntry->AsTimed())
        {
            if (pGFF->WriteFloatUnlessDefault(&element, pTimed->m_fDuration, "Duration", 0.0f) == 0 ||
                pGFF->WriteDwordUnlessDefault(&element, pTimed->m_nExpireDay, "ExpireDay", 0) == 0 ||
                pGFF->WriteDwordUnlessDefault(&element, pTimed->m_nExpireTime, "ExpireTime", 0) == 0)
                return 0;
        }
    }
    return 1;
}

// Replaces the current entries, leaving their floating texts alone. A missing list counts as
// success and leaves the object empty, while an invalid element returns 0 and keeps the entries
// read before it. The timed argument alone decides which kind is created, so it must suit the list
// that was saved.
int CStatusList::Load(CResGFF* pGFF, CResStruct* pStruct, const char* label, int32_t timed)
{
    RemoveAll(0);
    const CResListElements list(*pGFF, pStruct, label);
    if (!list.Found())
        return 1;
    for (CResListElement element : list)
    {
        if (!element.IsValid())
            return 0;
        int32_t found = 0;
        const int32_t id = pGFF->ReadFieldInt(&element, "Status", &found, 0);
        // Ids are 16-bit; anything else in a saved game is not a status.
        if (found == 0 || id < std::numeric_limits<int16_t>::min() || id > std::numeric_limits<int16_t>::max())
            continue;
        const int32_t value = pGFF->ReadFieldInt(&element, "Value", nullptr, kNoValue);
        const int32_t value2 = pGFF->ReadFieldInt(&element, "Value2", nullptr, kNoValue);
        if (timed == 0)
        {
            m_aEntries.Add(new CStatusEntry(int16_t(id), value, value2));
            continue;
        }
        CTimedStatusEntry* pEntry =
            new CTimedStatusEntry(int16_t(id), value, value2, pGFF->ReadFieldFloat(&element, "Duration", nullptr, 0.0f));
        // The saved expiry is taken over as it is rather than computed again from the duration, so
        // loading does not grant the status its full time anew.
        pEntry->m_nExpireDay = pGFF->ReadFieldDword(&element, "ExpireDay", nullptr, 0);
        pEntry->m_nExpireTime = pGFF->ReadFieldDword(&element, "ExpireTime", nullptr, 0);
        m_aEntries.Add(pEntry);
    }
    return 1;
}
