// CCutsceneMoveQueue: the combat manager's queue of scripted combat moves.
//
// A script makes one creature (the actor) perform a row of its style's cutscene-move table on a second one
// (the partner): a throw, a finishing blow, a staged exchange. Scripts append entries; the queue starts them
// in list order as soon as their creatures are free, runs several at once only when they share no creature,
// links each running entry to its actor (CCreature::m_nScriptedMoveIndex) and, when a move ends, gives the
// partner its closing reaction and starts the next entries.
//
// Created empty with room for five entries by the combat manager; one queue in the process. Indices are
// positions in the list and change when an earlier entry is erased: the actor of every started entry holds
// its entry's current index.
#pragma once

#include "base/objectid.h"
#include "base/qorarraylist.h"
#include "base/vectormath.h"

#include <cstdint>

class CCombat;
class CCreature;

struct CCutsceneMove
{
    // The entry's reaction that makes the partner block while the move plays.
    static constexpr int32_t kReactionBlock = -10;

    // The actor and the partner; the invalid object id for none (a move without partner).
    uint32_t m_nActorId = kInvalidObjectId;
    uint32_t m_nPartnerId = kInvalidObjectId;
    // The row of the actor's cutscene-move table.
    int32_t m_nMove = -1;
    // -10: the partner blocks during the move; 1 or more: the hit reaction the partner plays; else none.
    int32_t m_nReaction = 0;
    // What the move's hit gives the partner: below 0 the move's own effect, 0 none, above 0 that row of the
    // effect-definition table with its parameter. An effect with a duration lasts the time value divided by
    // (1000 x the real frame time), on the unscaled game clock.
    int32_t m_nEffectType = -1;
    int32_t m_nEffectParameter = 0;
    float m_fEffectTime = 0.0f;
    // The last animation of the move's chain: its end releases the entry.
    int32_t m_nLastAnimation = -1;
    // Set while the entry is started but its move waits for the actor to be free.
    int32_t m_bPending = 0;
    // The actor walks up to its partner first when it stands out of the move's reach.
    int32_t m_bApproach = 0;
    // The partner keeps its own target while the move plays.
    int32_t m_bKeepPartnerTarget = 0;
    int32_t m_bStarted = 0;
    // The move's hit already played the partner's reaction, so the end of the move plays none.
    int32_t m_bReactionPlayed = 0;
    // When a script started the entry (the base clock's microseconds); 0 until then.
    uint64_t m_nStartTimeUs = 0;
};

class CCutsceneMoveQueue : public CQorArrayList<CCutsceneMove>
{
public:
    static constexpr int32_t kInitialCapacity = 5;
    // The block the partner holds while a move with the block reaction plays.
    static constexpr int32_t kPartnerBlockAnimation = 74;

    // `pOwner` is the manager whose styles play the moves; null for the process's manager.
    explicit CCutsceneMoveQueue(CCombat* pOwner = nullptr) : m_pOwner(pOwner) { Allocate(kInitialCapacity); }

    // Appends an entry (not started, nothing played yet).
    void Add(uint32_t actorId, uint32_t partnerId, int32_t move, int32_t reaction, int32_t effectType,
             int32_t effectParameter, float effectTime, int32_t approach, int32_t keepPartnerTarget);
    using CQorArrayList<CCutsceneMove>::Add;
    // The entry at `index`; null outside the list.
    CCutsceneMove* GetAt(int32_t index);

    // Starts one entry: links it to its actor and plays its move, or marks it pending while the actor is
    // busy. An entry whose actor is gone, or whose actor or partner is dead or dying, is removed instead.
    void Start(int32_t index);
    // Unlinks and erases one entry. Without `noCancel` the partner gets its closing reaction; with it a
    // blocking partner only stops blocking. `startNext` then starts what has become free.
    void RemoveAt(int32_t index, int32_t noCancel, int32_t startNext);
    // Starts the leading entries that share no creature, unless the head of the list already runs.
    void StartReady();
    // The partner's closing reaction at the end of a move: its block ends, or it plays the entry's hit
    // reaction unless the hit already did.
    void FinishPartner(const CCutsceneMove& entry);
    // Takes the fight of the first actor's combat area out of combat, so that the scripted moves play
    // undisturbed.
    void CalmCombatArea();
    // Empties the list. The actors let go of their entries: a link left behind would name whatever entry
    // later takes that place.
    void Clear();

    // The entry of the process's queue that the creature with that id acts in; null when it acts in none.
    static CCutsceneMove* FindLinkedEntry(uint32_t actorId);

    // The combat AI's approach step while a scripted move walks its actor up: the newest movement order is
    // taken as the step; when there is none the walk ends. The orders are emptied either way.
    static void FollowApproachPath(CCreature& creature);
    // Keeps a sideways step (kind 2 left, 3 right) beside the creature, perpendicular to its facing, at the
    // creature's distance from `previous`; any other kind stores the origin.
    static void UpdateSidePoint(CCreature& creature, int32_t kind, const Vector& previous);

private:
    void PlayMove(int32_t index);

    CCombat* m_pOwner = nullptr;
};
