// CAnimationContainer: the animation table, one entry per animation id.
//
// Each entry names the animation, gives its playing speed and carries the duration flag word: when it is
// not 0, a duration that an animation action gives replaces the animation's own length. Creature-dependent
// redirection of ids joins the table with the creature subsystem; until then an id means the same entry
// for every creature.
#pragma once

#include "base/qorstring.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CCreature;

struct CAnimationEntry
{
    CQorString m_sName;
    float m_fSpeed = 1.0f;
    // Non-zero: a given duration applies instead of the animation's own length.
    uint32_t m_nDurationFlags = 0;
};

class CAnimationContainer
{
public:
    // The entry of an id; entry 0 for an id out of range (a fixed empty entry while the table is empty).
    const CAnimationEntry& GetEntryFor(int32_t animation, CCreature* /*pCreature*/) const
    {
        static const CAnimationEntry kEmpty;
        if (m_aEntries.empty())
            return kEmpty;
        if (animation < 0 || static_cast<size_t>(animation) >= m_aEntries.size())
            return m_aEntries[0];
        return m_aEntries[static_cast<size_t>(animation)];
    }
    float GetSpeedFor(int32_t animation, CCreature* pCreature) const
    {
        return GetEntryFor(animation, pCreature).m_fSpeed;
    }
    // Sets the entry of an id (>= 0), growing the table with empty entries as needed.
    void SetEntry(int32_t animation, const CAnimationEntry& entry)
    {
        if (animation < 0)
            return;
        if (static_cast<size_t>(animation) >= m_aEntries.size())
            m_aEntries.resize(static_cast<size_t>(animation) + 1);
        m_aEntries[static_cast<size_t>(animation)] = entry;
    }
    int32_t GetCount() const { return static_cast<int32_t>(m_aEntries.size()); }

private:
    std::vector<CAnimationEntry> m_aEntries;
};
