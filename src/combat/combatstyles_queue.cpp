// The fighting styles' side of the combat animation queue (queued once the queue takes style moves).
#include "combat/combatstyles.h"

#include "creatures/creature.h"

void CCombatStyles::QueueCommandMove(int32_t, int32_t, int32_t, int32_t, CCreature&) {}

int32_t CCombatStyles::QueueMoveChain(int32_t, CCreature*)
{
    return 0;
}

void CCombatStyles::ActivateBlocking(int32_t, CCreature*) {}

void CCombatStyles::ReleaseBlock(int32_t, CCreature* creature)
{
    if (CCreature* c = Resolve(creature))
        c->StopBlocking(1);
}
