// What other subsystems ask of the player creature: its henchman records by index, its stat bases, its
// social values and the pending move the input side leaves for the move data.
#include "creatures/playercreature.h"

#include <cmath>

namespace
{
// The player's stats (Body, Mind, Spirit) as stat types after the four meters.
constexpr int32_t kStatBody = 4;
// Numbered after Body in the same order in which AddAttributes takes its arguments: body, mind,
// spirit.
constexpr int32_t kStatMind = 5;
constexpr int32_t kStatSpirit = 6;
// Each point of a stat is worth this much of its meter's base.
constexpr int32_t kBasePerStatPoint = 10;

// Half the sum of two stats, rounded up.
int32_t HalfSumUp(int32_t a, int32_t b)
{
    // Dividing as double keeps the half that an integer division would drop before it could be
    // rounded: 3 and 4 give 3.5 and so 4, while 3 and 5 give exactly 4.
    return int32_t(std::ceil(double(a + b) / 2.0));
}
} // namespace

const CHenchmanRecord* CPlayerCreature::HenchmanRecord(int32_t index) const
{
    // The bounds check that the read accessors below share: an index outside 0 to
    // kHenchmanSlotCount - 1 gives null, so a caller must test the pointer before using it.
    return index >= 0 && index < kHenchmanSlotCount ? &m_aHenchmanRecords[index] : nullptr;
}

// The writable form, for the setters. It points into the player's own array, so a write through it
// changes the record itself.
CHenchmanRecord* CPlayerCreature::HenchmanRecord(int32_t index)
{
    return index >= 0 && index < kHenchmanSlotCount ? &m_aHenchmanRecords[index] : nullptr;
}

int32_t CPlayerCreature::GetHenchmanFlag(int32_t index, int32_t which) const
{
    const CHenchmanRecord* pRecord = HenchmanRecord(index);
    if (pRecord == nullptr)
        return 0;
    // Zero picks the first state and any other value the second. A bad index also answers 0, so a
    // caller cannot tell it from a stored 0.
    return which == 0 ? pRecord->m_nState : pRecord->m_nState2;
}

int32_t CPlayerCreature::GetHenchmanAvailable(int32_t index, int32_t which) const
{
    const CHenchmanRecord* pRecord = HenchmanRecord(index);
    if (pRecord == nullptr)
        return 0;
    return which == 0 ? pRecord->m_nAvailable : pRecord->m_nAvailable2;
}

int32_t CPlayerCreature::GetHenchmanLevel(int32_t index) const
{
    const CHenchmanRecord* pRecord = HenchmanRecord(index);
    // Here a missing record is -1, which keeps it apart from a record whose level is 0.
    return pRecord != nullptr ? pRecord->m_nLevel : -1;
}

int32_t CPlayerCreature::GetHenchmanRow(int32_t index) const
{
    const CHenchmanRecord* pRecord = HenchmanRecord(index);
    // The row is the record's combat mode, the same number IsCombatModeAllowed uses as a row of
    // the combat-mode table.
    return pRecord != nullptr ? int32_t(pRecord->m_nCombatMode) : -1;
}

int32_t CPlayerCreature::GetHenchmanCombatModeType(int32_t index) const
{
    const CHenchmanRecord* pRecord = HenchmanRecord(index);
    return pRecord != nullptr ? int32_t(pRecord->m_nCombatModeType) : -1;
}

int32_t CPlayerCreature::GetHenchmanDescription(int32_t index) const
{
    const CHenchmanRecord* pRecord = HenchmanRecord(index);
    return pRecord != nullptr ? pRecord->m_nDescription : 0;
}

int32_t CPlayerCreature::GetHenchmanFollowMode(int32_t index) const
{
    const CHenchmanRecord* pRecord = HenchmanRecord(index);
    return pRecord != nullptr ? pRecord->m_nFollowPlayer : 0;
}

void CPlayerCreature::SetHenchmanFollowMode(int32_t index, int32_t value)
{
    // An index without a record is ignored silently, here and in the two setters that follow.
    if (CHenchmanRecord* pRecord = HenchmanRecord(index))
        pRecord->m_nFollowPlayer = value;
}

void CPlayerCreature::SetHenchmanPortraitType(int32_t index, int32_t value)
{
    if (CHenchmanRecord* pRecord = HenchmanRecord(index))
        pRecord->m_nHmPortType = value;
}

void CPlayerCreature::SetHenchmanLockedLine(int32_t index, int32_t strRef)
{
    if (CHenchmanRecord* pRecord = HenchmanRecord(index))
        pRecord->m_nLockedLine = strRef;
}

int32_t CPlayerCreature::GetHenchLock() const
{
    // The lock counts only while a henchman is selected; m_nActiveHenchman is -1 for none. The
    // stored lock itself is left as it is.
    return m_nActiveHenchman >= 0 ? m_nHenchLock : 0;
}

int32_t CPlayerCreature::GetStatBase(int32_t meter) const
{
    switch (meter)
    {
    case kStatBody:
        return GetBody();
    case kStatMind:
        return GetMind();
    case kStatSpirit:
        return GetSpirit();
    default:
        return CCreature::GetStatBase(meter);
    }
}

void CPlayerCreature::ModifyStatBase(int32_t type, int32_t amount, int32_t flag)
{
    // A change of 2 in a stat moves its meter's base by 20, and a negative amount lowers both.
    const int32_t meterAmount = kBasePerStatPoint * amount;
    switch (type)
    {
    case kStatBody:
        AddAttributes(amount, 0, 0);
        CCreature::ModifyStatBase(0, meterAmount, flag);
        break;
    case kStatMind:
        AddAttributes(0, amount, 0);
        // The meters do not follow the order of the stats: Mind feeds meter 2 and Spirit meter 1.
        CCreature::ModifyStatBase(2, meterAmount, flag);
        break;
    case kStatSpirit:
        AddAttributes(0, 0, amount);
        CCreature::ModifyStatBase(1, meterAmount, flag);
        break;
    default:
        // A type that is not one of the three stats takes the amount as given, without the factor
        // of ten.
        CCreature::ModifyStatBase(type, amount, flag);
        break;
    }
}

int32_t CPlayerCreature::GetCharm() const
{
    // Only the stats' half is rounded; the creature's own value is added afterwards. Body 5 and
    // Mind 4 give 5 plus that value.
    return HalfSumUp(GetBody(), GetMind()) + CCreature::GetCharm();
}

int32_t CPlayerCreature::GetIntimidate() const
{
    return HalfSumUp(GetBody(), GetSpirit()) + CCreature::GetIntimidate();
}

int32_t CPlayerCreature::GetIntuition() const
{
    return HalfSumUp(GetSpirit(), GetMind()) + CCreature::GetIntuition();
}

