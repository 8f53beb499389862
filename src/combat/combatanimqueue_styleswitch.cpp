// The combat animation queue's style switches and style resources, in their least form: a switch hands the
// style to the combat services at once (which make it current), and there are no resources to load.
#include "combat/combatanimqueue.h"

#include "combat/combatservices.h"
#include "creatures/creature.h"

int32_t CCombatAnimQueue::StartStyleSwitchAnimations(int32_t style, int32_t level, int32_t listPosition,
                                                     int32_t /*object*/)
{
    if (m_pCreature == nullptr)
        return 0;
    CAnimQueueEntry entry;
    entry.m_nKind = kKindMeta;
    entry.m_nAnimation = kMetaStyleSwitch;
    entry.m_nStyle = style;
    entry.m_nStyleLevel = uint8_t(level);
    entry.m_nMove = listPosition;
    if (m_pCreature->HasStatus(CCreature::kStatusDead) || m_pCreature->HasStatus(CCreature::kStatusDying))
        return 0;
    m_nPrevStyle = int32_t(m_pCreature->m_nCurrentStyleId);
    m_nSwitchStyle = style;
    m_nSwitchStyleLevel = uint8_t(level);
    m_pCreature->SetStatus(28, 0, -1, 2.0f);
    m_pCreature->SetStatus(16, 1, -1, 2.0f);
    m_Ring.Clear();
    Reset();
    GetCombatServices().StartStyleSwitchAnimations(*m_pCreature, entry);
    return 1;
}

void CCombatAnimQueue::FinishStyleSwitchAnimations(int32_t style, int32_t level)
{
    if (m_pCreature == nullptr)
        return;
    CAnimQueueEntry entry;
    entry.m_nKind = kKindMeta;
    entry.m_nAnimation = kMetaStyleSwitch;
    entry.m_nStyle = style;
    entry.m_nStyleLevel = uint8_t(level);
    entry.m_nMove = m_pCreature->FindKnownStyle(style);
    GetCombatServices().FinishStyleSwitchAnimations(*m_pCreature, entry);
    m_pCreature->SetStatus(16, 0, -1, 2.0f);
}

bool CCombatAnimQueue::IsSwitchStyleLoaded()
{
    return true;
}

void CCombatAnimQueue::UnloadStyleResources(int32_t style)
{
    const int32_t index = m_LoadedStyles.IndexOf(style);
    if (index >= 0)
        m_LoadedStyles.RemoveAt(index);
}
