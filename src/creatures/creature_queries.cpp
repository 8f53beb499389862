// Small creature queries the AI actions, combat, effects and scripts call: status parameters, meter values,
// the alignment meter and the hit-reaction choice.
#include "creatures/creature.h"

#include <algorithm>

namespace
{
constexpr int kStatusBlocking = 17;
constexpr int kStatusAlignmentChanged = 80;
constexpr int kStatusAlignmentDown = 82;
constexpr int kStatusAlignmentUp = 83;
// A hit of at least this share of the health base is a heavy one.
constexpr float kHeavyHitShare = 0.2f;
} // namespace

int32_t CCreature::GetStatusParam(int status) const
{
    if (status < 0 || status >= kStatusCount)
        return -1;
    const CStatusEntry* pEntry = m_Statuses.Find(int16_t(status));
    return pEntry != nullptr ? pEntry->m_nValue2 : -1;
}

int32_t CCreature::GetStatValue(int32_t meter) const
{
    switch (meter)
    {
    case 0:
        return GetHealth();
    case 1:
        return int32_t(GetChi());
    case 2:
        return int32_t(m_fFocusPoints);
    case 3:
        return int32_t(m_fDrunk);
    default:
        return 0;
    }
}

void CCreature::SetAlignment(int32_t value)
{
    if (value == m_nAlignment)
        return;
    if (IsPlayer())
        SetStatus(value > m_nAlignment ? kStatusAlignmentUp : kStatusAlignmentDown, 1, -1, 2.0f);
    SetStatus(kStatusAlignmentChanged, 1, -1, 2.0f);
    m_nAlignment = std::clamp(value, 0, 255);
}

void CCreature::GetHitReaction(float damage, int32_t type, int32_t source, int32_t& kind, int32_t& animation)
{
    if (HasStatus(kStatusBlocking) && damage == 0.0f)
    {
        // The blocked reaction of the combat animation queue's guard; the guard variants join with it.
        kind = 13;
        animation = 72;
        return;
    }
    kind = 1;
    // A creature without a health base takes every hit as a heavy one rather than dividing by zero.
    const int32_t base = GetHealthBase();
    const bool heavy = base > 0 ? damage / float(base) >= kHeavyHitShare : damage > 0.0f;
    switch (type)
    {
    case 0:
        animation = heavy ? 16 : 14;
        break;
    case 1:
        animation = heavy ? 20 : 18;
        break;
    case 2:
        animation = heavy ? 24 : 22;
        break;
    case 3:
        animation = heavy ? 28 : 26;
        break;
    case 4:
    case 6:
        animation = 158;
        break;
    case 5:
        animation = 158;
        kind = 0;
        break;
    case 7:
        animation = 162;
        kind = 0;
        break;
    case 8:
        animation = source != 0 ? (heavy ? 6 : 4) : 12;
        break;
    case 9:
        animation = source == 1 ? (heavy ? 2 : 0) : 12;
        break;
    case 10:
        animation = source != 0 ? (heavy ? 2 : 0) : 10;
        break;
    default:
        animation = 0;
        break;
    }
}
