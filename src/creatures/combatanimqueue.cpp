/*
 * Appends meta-animation requests in arrival order.
 */
#include "creatures/combatanimqueue.h"

void CCombatAnimQueue::QueueMetaAnimation(int32_t meta, int32_t parameter)
{
    // Erasing before the push shifts the remaining entries' indices down by one.
    if (m_aEntries.size() >= kCapacity)
        m_aEntries.erase(m_aEntries.begin());
    m_aEntries.push_back(Entry{meta, parameter});
}
