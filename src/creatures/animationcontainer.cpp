#include "creatures/animationcontainer.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/resref.h"
#include "creatures/creature.h"

#include <cstdlib>

namespace
{
float ReadFloat(const C2DA& table, int32_t row, int32_t column, float fallback)
{
    float value = fallback;
    return table.GetFloatByIndex(row, column, value) ? value : fallback;
}

int32_t ReadInt(const C2DA& table, int32_t row, int32_t column, int32_t fallback)
{
    int32_t value = fallback;
    return table.GetIntByIndex(row, column, value) ? value : fallback;
}

bool ReadBool(const C2DA& table, int32_t row, int32_t column)
{
    int32_t value = 0;
    return table.GetIntByIndex(row, column, value) && value != 0;
}

// Column 16: decimal numbers, each followed by one separator character of any kind ("5_5", "3,4").
// Stops at the end, at text that is not a number, or at a negative number.
std::vector<int32_t> ParsePredecessors(const CQorString& text)
{
    std::vector<int32_t> result;
    const char* p = text.CStr();
    while (p != nullptr && *p != '\0')
    {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p || value < 0 || value > INT32_MAX)
            break;
        result.push_back(int32_t(value));
        p = end;
        if (*p != '\0')
            ++p;
    }
    return result;
}

// Whether the chain from `from` passes `first` or `second`. The chains built so far hold no loop, but the
// walk is bounded all the same.
bool ChainReaches(const std::vector<CAnimationEntry>& entries, int32_t from, int32_t first, int32_t second)
{
    const int32_t count = int32_t(entries.size());
    for (int32_t row = from, steps = 0; row >= 0 && row < count && steps <= count; ++steps)
    {
        if (row == first || row == second)
            return true;
        row = entries[size_t(row)].m_nNextAlternative;
    }
    return false;
}
} // namespace

void CAnimationContainer::Load()
{
    C2DA table(CResRef("animations"), 0);
    if (!table.Load2DArray())
    {
        Clear();
        return;
    }
    LoadFrom(table);
}

void CAnimationContainer::Clear()
{
    m_aEntries.clear();
    m_aPredecessorCounts.clear();
    m_aGroups.clear();
}

bool CAnimationContainer::LoadFrom(const C2DA& table)
{
    Clear();
    bool clean = true;
    const int32_t count = table.GetRowCount() > 0 ? table.GetRowCount() : 0;
    m_aEntries.resize(size_t(count));
    m_aPredecessorCounts.assign(size_t(count), 0);
    std::vector<int32_t> predecessor(size_t(count), -1);
    std::vector<int32_t> groupValue(size_t(count), 0);

    for (int32_t i = 0; i < count; ++i)
    {
        CAnimationEntry& entry = m_aEntries[size_t(i)];
        entry.m_nNextAlternative = -1;
        entry.m_nRecentUse = 0;
        CQorString name;
        if (table.GetCellString(i, kColName, name))
            entry.m_sName = name;
        entry.m_fSpeed = ReadFloat(table, i, kColSpeed, 1.0f);
        entry.m_fBlendTime = ReadFloat(table, i, kColBlendTime, -1.0f);
        entry.m_nCombatVariant = ReadInt(table, i, kColCombatVariant, -1);
        entry.m_nHurtVariant = ReadInt(table, i, kColHurtVariant, -1);
        entry.m_nKind = ReadInt(table, i, kColKind, 0);
        entry.m_bLooping = ReadBool(table, i, kColLooping);
        entry.m_bBlocksHeadTracking = ReadBool(table, i, kColBlocksHeadTracking);
        entry.m_nDurationFlags = ReadBool(table, i, kColDurationFlags) ? 1u : 0u;
        entry.m_bFlag11 = ReadBool(table, i, kColFlag11);
        entry.m_nConditionBits = ReadInt(table, i, kColConditionBits, 0);
        entry.m_fWeight = ReadFloat(table, i, kColWeight, 0.0f);
        entry.m_fMoveFactor = ReadFloat(table, i, kColMoveFactor, 1.0f);
        entry.m_bFollowsModelPosition = ReadBool(table, i, kColFollowsModelPosition);
        groupValue[size_t(i)] = ReadInt(table, i, kColGroup, 0);

        CQorString list;
        if (!table.GetCellString(i, kColPredecessors, list))
            continue;
        for (const int32_t p : ParsePredecessors(list))
        {
            ++m_aPredecessorCounts[size_t(i)];
            // Only an earlier row can head a chain: a later row (or one past the table) would link the
            // chain into rows not read yet or outside the table, so the listing is dropped.
            if (p >= i)
            {
                QOR_ASSERT("Animation chain predecessor is not an earlier row");
                clean = false;
                continue;
            }
            int32_t v = p;
            if (predecessor[size_t(v)] != -1)
            {
                // Bounded: a row listed behind several rows can leave the backward links in a loop.
                for (int32_t steps = 0;
                     steps < count && m_aEntries[size_t(v)].m_nConditionBits > entry.m_nConditionBits;
                     ++steps)
                {
                    v = predecessor[size_t(v)];
                    if (predecessor[size_t(v)] == -1)
                        break;
                }
            }
            // A row listed behind the same row twice ("5_5") is already linked there; linking it again
            // would make it its own successor and every chain walk endless.
            if (m_aEntries[size_t(v)].m_nNextAlternative == i)
                continue;
            const int32_t oldNext = m_aEntries[size_t(v)].m_nNextAlternative;
            // A second listing can walk back onto the row itself, or into the part of a chain that already
            // leads to it; either link would close a loop, so that listing is dropped.
            if (v == i || ChainReaches(m_aEntries, oldNext, v, i))
            {
                QOR_WARNING("Animation chain listing would link a row into a loop; dropped");
                clean = false;
                continue;
            }
            entry.m_nNextAlternative = oldNext;
            m_aEntries[size_t(v)].m_nNextAlternative = i;
            predecessor[size_t(i)] = v;
            if (oldNext != -1)
                predecessor[size_t(oldNext)] = i;
            if (m_aPredecessorCounts[size_t(v)] >= 2 && v != p)
            {
                QOR_ASSERT("Animation chain walked back behind a row with several predecessors");
                clean = false;
            }
        }
    }

    // Random groups: every row of one group value, with the weighted rows linked in row order.
    std::vector<char> visited(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i)
    {
        if (visited[size_t(i)] != 0)
            continue;
        const int32_t g = groupValue[size_t(i)];
        float total = 0.0f;
        int32_t first = -1;
        for (int32_t j = i; j < count; ++j)
        {
            if (groupValue[size_t(j)] != g || !(m_aEntries[size_t(j)].m_fWeight > 0.0f))
                continue;
            total += m_aEntries[size_t(j)].m_fWeight;
            if (first == -1)
                first = j;
        }
        int32_t lastWeighted = -1;
        for (int32_t j = i; j < count; ++j)
        {
            if (groupValue[size_t(j)] != g)
                continue;
            visited[size_t(j)] = 1;
            CAnimationEntry& entry = m_aEntries[size_t(j)];
            if (entry.m_fWeight > 0.0f)
            {
                entry.m_nNextWeighted = -1;
                if (lastWeighted != -1)
                    m_aEntries[size_t(lastWeighted)].m_nNextWeighted = j;
                lastWeighted = j;
            }
            else
                entry.m_nNextWeighted = first;
        }
        if (total > 0.0f)
            m_aGroups.push_back({g, total, first});
    }
    return clean;
}

int32_t CAnimationContainer::ResolveAnimation(int32_t animation, const CCreature* pCreature) const
{
    if (pCreature == nullptr)
        return animation;
    // Each step follows a variant; a table whose variants loop is cut off after as many steps as it has rows.
    for (int32_t steps = 0; steps <= GetCount(); ++steps)
    {
        if (!IsValid(animation))
            return -1;
        const CAnimationEntry& entry = m_aEntries[size_t(animation)];
        if (pCreature->m_bInCombat != 0 && pCreature->IsCombatCapable() && entry.m_nCombatVariant != -1)
        {
            animation = entry.m_nCombatVariant;
            continue;
        }
        if (pCreature->IsBadlyHurt() && entry.m_nHurtVariant != -1)
        {
            animation = entry.m_nHurtVariant;
            continue;
        }
        return animation;
    }
    QOR_WARNING("Animation variants loop");
    return animation;
}

const CAnimationEntry& CAnimationContainer::GetEntryFor(int32_t animation, const CCreature* pCreature) const
{
    static const CAnimationEntry kEmpty;
    if (m_aEntries.empty())
        return kEmpty;
    const int32_t resolved = ResolveAnimation(animation, pCreature);
    if (!IsValid(resolved))
        return m_aEntries[0];
    return m_aEntries[size_t(resolved)];
}

int32_t CAnimationContainer::GetRecentUse(int32_t animation) const
{
    if (!IsValid(animation))
    {
        QOR_ASSERT("CAnimationContainer::GetRecentUse: animation id outside the table");
        return 0;
    }
    return m_aEntries[size_t(animation)].m_nRecentUse;
}

void CAnimationContainer::SetRecentUse(int32_t animation, int32_t value)
{
    if (!IsValid(animation))
    {
        QOR_ASSERT("CAnimationContainer::SetRecentUse: animation id outside the table");
        return;
    }
    m_aEntries[size_t(animation)].m_nRecentUse = value;
}

int32_t CAnimationContainer::GetPredecessorCount(int32_t animation) const
{
    return IsValid(animation) ? m_aPredecessorCounts[size_t(animation)] : 0;
}
