// What the combat AI asks of its creature's combat animation queue: entries for blocks, pauses, evades and
// attacks, the kinds it holds, the move it plays, and a flush.
#include "combat/combatai.h"
#include "combat/combatai_internal.h"

#include "combat/combat.h"
#include "combat/combatstyles.h"
#include "combat/stylestorage.h"
#include "creatures/creature.h"

#include <algorithm>

namespace cai = combatai_detail;

bool CCombatAI::QueueAnimationEntry(int32_t animation, int32_t kind)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->m_pAnimQueue == nullptr)
        return false;
    CAnimQueueEntry entry;
    entry.m_nAnimation = animation;
    entry.m_nKind = kind;
    entry.m_nStyleIndex = pOwner->GetCurrentStyleIndex();
    entry.m_nStyleId = CurrentStyleId();
    entry.m_nStyleLevel = pOwner->GetStyleCount() > 0 ? pOwner->GetCurrentStyleLevel() : 0;
    const size_t before = pOwner->m_pAnimQueue->GetEntries().size();
    pOwner->m_pAnimQueue->QueueMetaAnimation(entry);
    return pOwner->m_pAnimQueue->GetEntries().size() > before;
}

void CCombatAI::QueueEvadeEntry(int32_t animation)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->m_pAnimQueue == nullptr)
        return;
    CAnimQueueEntry entry;
    entry.m_nMeta = -1;
    entry.m_nAnimation = animation;
    entry.m_nKind = cai::kKindEvade;
    entry.m_nStyleId = 0;
    entry.m_nStyleLevel = 0;
    entry.m_fSpeed = 1.0f;
    entry.m_nCount = 1;
    pOwner->m_pAnimQueue->QueueMetaAnimation(entry);
}

void CCombatAI::QueueAttack(int32_t move)
{
    CCreature* pOwner = GetOwner();
    const CStyleMove* pMove = GetStyleMove(move);
    if (pOwner == nullptr || pMove == nullptr || pOwner->m_pAnimQueue == nullptr)
        return;
    // The style part queues the move with its combo predecessors; where it queued nothing the move goes on
    // the queue by itself.
    CCombatStyles* pStyles = s_pCombat != nullptr ? s_pCombat->GetStyles() : nullptr;
    const size_t before = pOwner->m_pAnimQueue->GetEntries().size();
    if (pStyles != nullptr && pStyles->QueueMoveChain(move, pOwner) != 0 &&
        pOwner->m_pAnimQueue->GetEntries().size() > before)
        return;
    CAnimQueueEntry entry;
    entry.m_nMeta = move;
    entry.m_nAnimation = GetMoveAnimIndex(*pMove);
    entry.m_nKind = 0;
    entry.m_nStyleIndex = pOwner->GetCurrentStyleIndex();
    entry.m_nStyleId = CurrentStyleId();
    entry.m_nStyleLevel = pOwner->GetStyleCount() > 0 ? pOwner->GetCurrentStyleLevel() : 0;
    pOwner->m_pAnimQueue->QueueMetaAnimation(entry);
}

bool CCombatAI::QueueHoldsKind(int32_t kind) const
{
    const CCreature* pOwner = GetOwner();
    const CCombatAnimQueue* pQueue = pOwner != nullptr ? pOwner->m_pAnimQueue.get() : nullptr;
    if (pQueue == nullptr)
        return false;
    if (pQueue->HasCurrentEntry() && pQueue->GetCurrentKind() == kind)
        return true;
    return std::any_of(pQueue->GetEntries().begin(), pQueue->GetEntries().end(),
                       [kind](const CAnimQueueEntry& entry) { return entry.m_nKind == kind; });
}

int32_t CCombatAI::CurrentQueuedMove(const CCreature& creature)
{
    const CCombatAnimQueue* pQueue = creature.m_pAnimQueue.get();
    return pQueue != nullptr && pQueue->HasCurrentEntry() ? pQueue->GetCurrentEntry().m_nMeta : -1;
}

void CCombatAI::FlushQueue(CCreature& creature)
{
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->Flush();
}
