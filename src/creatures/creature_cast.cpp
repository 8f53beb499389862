// The "Cast" event of a fighting-style move's animation: it casts the spell that belongs to the move the
// combat animation queue is playing.
#include "creatures/creature.h"

#include "base/d3dlog.h"

#include <cstring>

int32_t CCreature::GetCombatQueueAnimation() const
{
    // No combat animation queue plays a move yet.
    return -1;
}

int32_t CCreature::OnCastAnimationEvent(const char* eventName)
{
    if (eventName == nullptr || std::strcmp(eventName, "Cast") != 0)
        return 0;
    D3DLogPrintf("Cast Event Fired\n");
    const int32_t move = GetCombatQueueAnimation();
    if (move == -1)
        return -1;
    // The spell of a style move comes from the combat manager, which has none to give yet.
    return 0;
}
