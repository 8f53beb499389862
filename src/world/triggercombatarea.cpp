#include "world/triggercombatarea.h"

void CTriggerCombatArea::SetCombatState(int32_t state)
{
    const bool wasArmed = m_bArmed != 0;
    m_bOn = state == 1 ? 1 : 0;
    m_bArmed = state == 2 ? 1 : 0;
    if (m_bOn == 0 && wasArmed && m_bArmed == 0)
        m_bLeaveAllowed = 1;
}

void CTriggerCombatArea::SetLeaveAllowed(int32_t allowed)
{
    m_bLeaveAllowed = allowed != 0 && m_bArmed == 0 ? 1 : 0;
}

void CTriggerCombatArea::AddParticipant(uint32_t objectId)
{
    if (!IsParticipant(objectId))
        m_aParticipants.Add(objectId);
}

void CTriggerCombatArea::RemoveParticipant(uint32_t objectId)
{
    const int32_t index = m_aParticipants.IndexOf(objectId);
    if (index >= 0)
        m_aParticipants.RemoveAt(index);
}

bool CTriggerCombatArea::IsParticipant(uint32_t objectId) const
{
    return m_aParticipants.IndexOf(objectId) >= 0;
}
