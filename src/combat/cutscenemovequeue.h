// CCutsceneMoveQueue: the combat manager's queue of scripted combat moves (a script's choreographed fight
// steps), a plain array of entries. Created empty with room for five entries; the scripted-move commands
// and the fighters' queues fill and drain it.
#pragma once

#include "base/qorarraylist.h"

#include <cstdint>

struct CCutsceneMove
{
    // The actor, the move and its target; the invalid object id for none.
    uint32_t m_nActorId = 0xFFFFFFFFu;
    int32_t m_nMove = -1;
    uint32_t m_nTargetId = 0xFFFFFFFFu;
    // Set while the entry waits to start.
    int32_t m_bPending = 0;
    // The actor walks up to its target before the move plays.
    int32_t m_bApproach = 0;
    // The target keeps its own target while the move plays.
    int32_t m_bKeepPartnerTarget = 0;
    // The last animation of the move's chain: its end releases the entry.
    int32_t m_nLastAnimation = -1;
    // The effect the move puts on its partner (-1 none, 0 none but the move is the actor's), its parameter
    // and its time in milliseconds.
    int32_t m_nEffectRow = -1;
    int32_t m_nEffectParam = 0;
    int32_t m_nEffectTime = 0;
};

class CCutsceneMoveQueue : public CQorArrayList<CCutsceneMove>
{
public:
    static constexpr int32_t kInitialCapacity = 5;

    CCutsceneMoveQueue() { Allocate(kInitialCapacity); }
};
