// CStatusList: a small keyed list of status entries (16-bit id and two values), optionally timed.
//
// CStatusList is responsible for the entries it owns, kept in insertion order: finding them by id (and
// value), adding them (optionally unique by id), removing them (optionally taking down the managed
// floating text whose id an entry holds as its value) and, for timed entries, dropping the expired ones.
// A creature keeps its statuses in one list of untimed entries and its time-limited statuses in a second
// list of timed entries; one list never mixes the two kinds. Timed entries expire on the focus-scaled
// world timer.
#pragma once

#include "base/qorarraylist.h"

#include <cstdint>

class CResGFF;
struct CResStruct;
struct CTimedStatusEntry;

// One untimed entry. For statuses shown with a floating text, the value is the floating text's id.
struct CStatusEntry
{
    CStatusEntry(int16_t id, int32_t value, int32_t value2) : m_nId(id), m_nValue(value), m_nValue2(value2) {}
    virtual ~CStatusEntry() = default;
    CStatusEntry(const CStatusEntry&) = delete;
    CStatusEntry& operator=(const CStatusEntry&) = delete;

    virtual CTimedStatusEntry* AsTimed() { return nullptr; }

    int16_t m_nId;
    int32_t m_nValue;
    int32_t m_nValue2;
};

// A timed entry: it expires at (m_nExpireDay, m_nExpireTime) of the focus-scaled world timer.
struct CTimedStatusEntry : CStatusEntry
{
    CTimedStatusEntry(int16_t id, int32_t value, int32_t value2, float duration)
        : CStatusEntry(id, value, value2), m_fDuration(duration)
    {
    }
    CTimedStatusEntry* AsTimed() override { return this; }

    // Seconds, as given to AddTimed.
    float m_fDuration;
    uint32_t m_nExpireDay = 0;
    uint32_t m_nExpireTime = 0;
};

class CStatusList
{
public:
    CStatusList() = default;
    // Deletes the entries; floating texts are left alone.
    ~CStatusList();
    CStatusList(const CStatusList&) = delete;
    CStatusList& operator=(const CStatusList&) = delete;

    int32_t GetCount() const { return m_aEntries.GetCount(); }
    // The entry at an index; null when out of range.
    CStatusEntry* GetAt(int32_t index) const;

    // Index of the first entry with that id (and value); -1 when none.
    int32_t FindIndex(int16_t id) const;
    int32_t FindIndexWithValue(int16_t id, int32_t value) const;
    // The first entry with that id, or null.
    CStatusEntry* Find(int16_t id) const;
    // Index of the first entry with that id and second value (a creature's status parameter); -1 when none.
    int32_t FindIndexWithValue2(int16_t id, int32_t value2) const;
    bool Has(int16_t id) const { return FindIndex(id) >= 0; }
    bool HasWithValue(int16_t id, int32_t value) const { return FindIndexWithValue(id, value) >= 0; }

    // Appends an untimed entry; with unique set, nothing is added when an entry with the id exists.
    void Add(int16_t id, int32_t value, int32_t value2, int32_t unique);
    // Appends a timed entry expiring `duration` seconds of focus-scaled world time from now (the expiry
    // stays unset without that timer); with unique set, nothing is added when an entry with the id exists.
    void AddTimed(int16_t id, float duration, int32_t value, int32_t value2, int32_t unique);

    // Deletes the entry at an index (nothing when out of range). With removeText set, the managed floating
    // texts whose id is the entry's value go first, whoever owns them.
    void RemoveAt(int32_t index, int32_t removeText);
    // RemoveAt for every entry, last first.
    void RemoveAll(int32_t removeText);
    // Without `all`: RemoveAt of the first entry with the id. With `all`: every entry with the id is
    // deleted, and floating texts are not touched. The index of the (first) entry removed; -1 for none.
    int32_t Remove(int16_t id, int32_t removeText, int32_t all);
    // The same for entries with that id and value.
    int32_t RemoveWithValue(int16_t id, int32_t value, int32_t removeText, int32_t all);
    // Deletes every timed entry whose expiry lies before the focus-scaled world timer's now (an entry due
    // exactly now stays). Nothing happens without that timer. The creature calls it once per update.
    void RemoveExpired();

    // The saved form: a list field `label`, one element per entry with "Status" (int, the id), "Value"
    // and "Value2" (int, written when not -1), and for timed entries "Duration" (float), "ExpireDay" and
    // "ExpireTime" (dword), each written when not 0. The list is always written.
    int Save(CResGFF* pGFF, CResStruct* pStruct, const char* label) const;
    // Replaces the entries with those of the list field `label` (timed entries when `timed` is set).
    // An absent list leaves the list empty; ids outside 16 bits are dropped. 1, or 0 on a broken element.
    int Load(CResGFF* pGFF, CResStruct* pStruct, const char* label, int32_t timed);

private:
    // The entry when its id (and, with matchValue, its value) match.
    static bool Matches(const CStatusEntry* pEntry, int16_t id, bool matchValue, int32_t value);
    int32_t FindFirst(int16_t id, bool matchValue, int32_t value) const;
    int32_t RemoveMatching(int16_t id, bool matchValue, int32_t value, int32_t removeText, int32_t all);
    // Deletes the entry at a valid index and takes it out.
    void DeleteAt(int32_t index);

    CQorArrayList<CStatusEntry*> m_aEntries;
};
