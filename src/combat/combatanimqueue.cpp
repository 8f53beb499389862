#include "combat/combatanimqueue.h"

#include "combat/combatservices.h"
#include "creatures/creature.h"

#include <algorithm>

void CCombatAnimQueue::QueueMetaAnimation(int32_t meta, int32_t parameter)
{
    CAnimQueueEntry entry;
    entry.m_nMeta = meta;
    entry.m_nParameter = parameter;
    QueueMetaAnimation(entry);
}

void CCombatAnimQueue::QueueMetaAnimation(const CAnimQueueEntry& entry)
{
    if (m_aEntries.size() >= kCapacity)
        m_aEntries.erase(m_aEntries.begin());
    m_aEntries.push_back(entry);
}

void CCombatAnimQueue::PlayReady(float blend)
{
    m_bHasCurrent = false;
    m_Current = CAnimQueueEntry();
    ++m_nReadyCount;
    m_fLastReadyBlend = blend;
}

void CCombatAnimQueue::CancelQueuedStyleSwitch()
{
    const auto found = std::find_if(m_aEntries.begin(), m_aEntries.end(), [](const CAnimQueueEntry& entry) {
        return entry.m_nKind == kKindStyleSwitch && entry.m_nField == kFieldQueuedSwitch;
    });
    if (found != m_aEntries.end())
        m_aEntries.erase(found);
}

bool CCombatAnimQueue::CanStartMove(CCreature& owner)
{
    if (owner.m_bInCombat == 0)
        return true;
    if (!IsBusy())
    {
        for (const int status : {6, 7, 27, 24})
        {
            if (owner.HasStatus(status))
                owner.SetStatus(status, 0, -1, 2.0f);
        }
    }
    return m_bInterruptGranted || m_aEntries.empty();
}

void CCombatAnimQueue::Step(CCreature& owner)
{
    m_bHasCurrent = false;
    if (m_aEntries.empty())
        return;
    m_Current = m_aEntries.front();
    m_aEntries.erase(m_aEntries.begin());
    m_bHasCurrent = true;
    if (m_Current.m_nKind == kKindStyleSwitch && m_Current.m_nField == kFieldQueuedSwitch)
    {
        ICombatServices& services = GetCombatServices();
        services.StartStyleSwitchAnimations(owner, m_Current);
        services.FinishStyleSwitchAnimations(owner, m_Current);
    }
}
