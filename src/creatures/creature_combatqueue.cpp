// The creature's side of its combat animation queue: the body's end events that the queue waits for.
#include "combat/combatanimqueue.h"
#include "creatures/creature.h"

#include <cstring>
#include <strings.h>

void CCreature::ForwardDoneEventToCombatQueue(const char* event)
{
    if (event == nullptr || m_pAnimQueue == nullptr || strncasecmp(event, "done", 4) != 0)
        return;
    const char* name = event + 4;
    const size_t length = std::strlen(name);
    const auto endsWith = [&](const char* tail) {
        const size_t tailLength = std::strlen(tail);
        return length >= tailLength && strcasecmp(name + length - tailLength, tail) == 0;
    };
    if (strncasecmp(name, "dead", 4) == 0 || endsWith("ready") || endsWith("pause"))
        return;
    m_pAnimQueue->OnAnimationEvent(event, endsWith("tran") ? 1 : 0);
}
