/*
 * Compares the m_TriggerIds of two creatures in both directions, counting just the triggers whose
 * combat area is on. The first active trigger found on one side alone settles the answer as false.
 */
#include "combat/samecombatareas.h"

#include "creatures/creature.h"
#include "objects/gameobjectservices.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

namespace
{
bool SameAreasIsActiveCombatTrigger(uint32_t id)
{
    CGameObject* object = GameObjectServices::FindObject(id);
    CTrigger* trigger = object != nullptr ? object->AsTrigger() : nullptr;
    const CTriggerCombatArea* area = trigger != nullptr ? trigger->GetCombatArea() : nullptr;
    return area != nullptr && area->IsOn();
}

// Whether `from` holds an active combat trigger that `other` lacks; counts the active ones it holds.
bool SameAreasHasUnshared(const CCreature& from, const CCreature& other, int32_t& active)
{
    for (const uint32_t id : from.m_TriggerIds)
    {
        if (!SameAreasIsActiveCombatTrigger(id))
            continue;
        ++active;
        // Stopping here leaves `active` short of the full count, but the caller then returns false
        // without reading it.
        if (other.m_TriggerIds.Contains(id) == 0)
            return true;
    }
    return false;
}
} // namespace

bool IsInSameCombatAreas(const CCreature* a, const CCreature* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    int32_t activeA = 0;
    int32_t activeB = 0;
    if (SameAreasHasUnshared(*a, *b, activeA) || SameAreasHasUnshared(*b, *a, activeB))
        return false;
    // Two creatures in no active area share everything too; the counts rule that case out.
    return activeA > 0 && activeB > 0;
}
