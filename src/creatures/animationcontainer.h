// CAnimationContainer: the "animations" table as one entry per animation id, with the links that let the
// animation system pick what a creature actually plays.
//
// An animation id is a row of "animations". Besides a row's own values (model animation name, speed,
// blend time, looping, kind, movement factor) the container resolves three kinds of substitution:
//   - redirection: a combat variant played in combat mode, a hurt variant played while badly hurt;
//   - alternatives: rows chained behind a base row (column 16 lists the predecessors), kept sorted by
//     their condition bits so that the animation system takes the last row the creature qualifies for;
//   - random groups: rows sharing a group value (column 12) with a weight (column 18), drawn from at
//     random with a recent-use counter per row.
// Built once when the rules are set up and read-only afterwards except for the recent-use counters.
#pragma once

#include "base/qorstring.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class C2DA;
class CCreature;

struct CAnimationEntry
{
    // Empty or beginning with "*": the row plays nothing.
    CQorString m_sName;
    float m_fSpeed = 1.0f;
    // Column 10: non-zero when a duration that an animation action gives replaces the animation's length.
    uint32_t m_nDurationFlags = 0;
    // Given to a request that brings a negative blend time.
    float m_fBlendTime = -1.0f;
    int32_t m_nCombatVariant = -1;
    int32_t m_nHurtVariant = -1;
    // Row of "animpriority".
    int32_t m_nKind = 0;
    bool m_bLooping = false;
    bool m_bBlocksHeadTracking = false;
    bool m_bFlag11 = false;
    int32_t m_nConditionBits = 0;
    int32_t m_nNextAlternative = -1;
    // Weighted row: the next weighted row of its group; row without weight: the group's first weighted row.
    int32_t m_nNextWeighted = -1;
    float m_fWeight = 0.0f;
    int32_t m_nRecentUse = 0;
    float m_fMoveFactor = 1.0f;
    bool m_bFollowsModelPosition = false;
};

struct CAnimationGroup
{
    int32_t m_nGroupValue = 0;
    float m_fTotalWeight = 0.0f;
    int32_t m_nFirstWeighted = -1;
};

class CAnimationContainer
{
public:
    // Column numbers of "animations" (data columns, the row label not counted).
    enum Column : int32_t
    {
        kColName = 1,
        kColSpeed = 2,
        kColCombatVariant = 3,
        kColHurtVariant = 4,
        kColKind = 5,
        kColLooping = 6,
        kColPlayFlags = 7,
        kColBlocksHeadTracking = 8,
        kColBlendTime = 9,
        kColDurationFlags = 10,
        kColFlag11 = 11,
        kColGroup = 12,
        kColTransitionIn = 13,
        kColTransitionInMask = 14,
        kColSyncMask = 15,
        kColPredecessors = 16,
        kColConditionBits = 17,
        kColWeight = 18,
        kColRepeatInterval = 19,
        kColMoveFactor = 20,
        kColTransitionOut = 21,
        kColTransitionOutMask = 22,
        kColFollowsModelPosition = 26,
    };

    // Loads "animations" through the resource manager; an absent table leaves the container empty.
    void Load();
    // Builds the entries, chains and groups from a table already read. False when a predecessor listing
    // was refused (and asserted): what was built then depends on more than the table's cells.
    bool LoadFrom(const C2DA& table);
    void Clear();

    // The id after combat and hurt redirection: unchanged without a creature, -1 out of range with one.
    int32_t ResolveAnimation(int32_t animation, const CCreature* pCreature) const;
    // The resolved entry; entry 0 when the resolved id is outside the table (a fixed empty entry while the
    // table has no rows).
    const CAnimationEntry& GetEntryFor(int32_t animation, const CCreature* pCreature) const;
    float GetSpeedFactor(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_fSpeed;
    }
    float GetSpeedFor(int32_t animation, const CCreature* pCreature) const
    {
        return GetSpeedFactor(animation, pCreature);
    }
    float GetBlendTime(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_fBlendTime;
    }
    int32_t GetKind(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_nKind;
    }
    bool IsLooping(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_bLooping;
    }
    bool BlocksHeadTracking(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_bBlocksHeadTracking;
    }
    bool FollowsModelPosition(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_bFollowsModelPosition;
    }
    int32_t GetNextAlternative(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_nNextAlternative;
    }
    int32_t GetConditionBits(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_nConditionBits;
    }
    int32_t GetNextWeighted(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_nNextWeighted;
    }
    float GetWeight(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_fWeight;
    }
    float GetMoveFactor(int32_t animation, const CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_fMoveFactor;
    }
    // Recent-use counters of the random variants; an id outside the table asserts (0 / nothing).
    int32_t GetRecentUse(int32_t animation) const;
    void SetRecentUse(int32_t animation, int32_t value);
    // How many rows list this row as a chain predecessor (load bookkeeping kept for inspection).
    int32_t GetPredecessorCount(int32_t animation) const;

    const std::vector<CAnimationGroup>& GetGroups() const { return m_aGroups; }
    // Sets the entry of an id (>= 0), growing the table with empty entries as needed (tools and tests).
    void SetEntry(int32_t animation, const CAnimationEntry& entry)
    {
        if (animation < 0)
            return;
        if (static_cast<size_t>(animation) >= m_aEntries.size())
        {
            m_aEntries.resize(static_cast<size_t>(animation) + 1);
            m_aPredecessorCounts.resize(m_aEntries.size(), 0);
        }
        m_aEntries[static_cast<size_t>(animation)] = entry;
    }
    int32_t GetCount() const { return static_cast<int32_t>(m_aEntries.size()); }
    bool IsValid(int32_t animation) const { return animation >= 0 && animation < GetCount(); }

private:
    std::vector<CAnimationEntry> m_aEntries;
    std::vector<int32_t> m_aPredecessorCounts;
    std::vector<CAnimationGroup> m_aGroups;
};
