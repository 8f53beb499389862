// What the combat AI asks of its creature's combat animation queue: entries for blocks, pauses, evades and
// attacks, the kinds its ring holds, the move it plays, and a flush.
#include "combat/combatai.h"
#include "combat/combatai_internal.h"

#include "combat/combat.h"
#include "combat/combatstyles.h"
#include "combat/stylestorage.h"
#include "creatures/creature.h"

namespace cai = combatai_detail;

bool CCombatAI::QueueAnimationEntry(int32_t animation, int32_t kind)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->m_pAnimQueue == nullptr)
        return false;
    CAnimQueueEntry entry;
    entry.m_nAnimation = animation;
    entry.m_nKind = kind;
    entry.m_nStyle = CurrentStyleId();
    entry.m_nStyleLevel = uint8_t(pOwner->GetStyleCount() > 0 ? pOwner->GetCurrentStyleLevel() : 0);
    return pOwner->m_pAnimQueue->QueueEntry(&entry, 0) != 0;
}

void CCombatAI::QueueEvadeEntry(int32_t animation)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->m_pAnimQueue == nullptr)
        return;
    CAnimQueueEntry entry;
    entry.m_nMove = -1;
    entry.m_nAnimation = animation;
    entry.m_nKind = cai::kKindEvade;
    entry.m_nStyle = 0;
    entry.m_nStyleLevel = 0;
    entry.m_fSpeed = 1.0f;
    entry.m_nCount = 1;
    pOwner->m_pAnimQueue->QueueEntry(&entry, 0);
}

void CCombatAI::QueueAttack(int32_t move)
{
    CCreature* pOwner = GetOwner();
    const CStyleMove* pMove = GetStyleMove(move);
    if (pOwner == nullptr || pMove == nullptr || pOwner->m_pAnimQueue == nullptr)
        return;
    // The style part queues the move with its combo predecessors; where it queues nothing (no style part,
    // or a style it cannot use) the move goes on the queue by itself.
    CCombatStyles* pStyles = s_pCombat != nullptr ? s_pCombat->GetStyles() : nullptr;
    if (pStyles != nullptr && pStyles->QueueMoveChain(move, pOwner) != 0)
        return;
    CAnimQueueEntry entry;
    entry.m_nMove = move;
    entry.m_nAnimation = GetMoveAnimIndex(*pMove);
    entry.m_nKind = 0;
    entry.m_nStyle = CurrentStyleId();
    entry.m_nStyleLevel = uint8_t(pOwner->GetStyleCount() > 0 ? pOwner->GetCurrentStyleLevel() : 0);
    pOwner->m_pAnimQueue->QueueEntry(&entry, 0);
}

bool CCombatAI::QueueHoldsKind(int32_t kind) const
{
    const CCreature* pOwner = GetOwner();
    const CCombatAnimQueue* pQueue = pOwner != nullptr ? pOwner->m_pAnimQueue.get() : nullptr;
    return pQueue != nullptr && (pQueue->GetCurrentKind() == kind || pQueue->GetRing().FindKind(kind) >= 0);
}

int32_t CCombatAI::CurrentQueuedMove(const CCreature& creature)
{
    const CCombatAnimQueue* pQueue = creature.m_pAnimQueue.get();
    return pQueue != nullptr ? pQueue->GetCurrentMove() : -1;
}

void CCombatAI::FlushQueue(CCreature& creature)
{
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->Flush(0, 0);
}
