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
    // What the move's hit gives the partner: below 0 the move's own effect, 0 none, above 0 that row of the
    // effect-definition table with its parameter. An effect with a duration lasts the time value divided by
    // (1000 x the real frame time), on the unscaled game clock.
    int32_t m_nEffectType = -1;
    int32_t m_nEffectParameter = 0;
    float m_fEffectTime = 0.0f;
};

class CCutsceneMoveQueue : public CQorArrayList<CCutsceneMove>
{
public:
    static constexpr int32_t kInitialCapacity = 5;

    CCutsceneMoveQueue() { Allocate(kInitialCapacity); }
};
