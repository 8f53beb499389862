// The scripted-move queue: starting entries when their creatures are free, their links to the actors, the
// partner's closing reaction, and the combat AI's approach step that walks an actor up to its partner.
#include "creatures/cutscenemovequeue.h"

#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "combat/combatstyles.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"
#include "world/triggeridlist.h"

namespace
{

CCreature* ScriptedMoveCreature(uint32_t id)
{
    if (id == kInvalidObjectId)
        return nullptr;
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

bool DeadOrDying(const CCreature& creature)
{
    return creature.HasStatus(CCreature::kStatusDead) || creature.HasStatus(CCreature::kStatusDying);
}

} // namespace

void CCutsceneMoveQueue::Add(uint32_t actorId, uint32_t partnerId, int32_t move, int32_t reaction,
                             int32_t effectType, int32_t effectParameter, float effectTime, int32_t approach,
                             int32_t keepPartnerTarget)
{
    CCutsceneMove entry;
    entry.m_nActorId = actorId;
    entry.m_nPartnerId = partnerId;
    entry.m_nMove = move;
    entry.m_nReaction = reaction;
    entry.m_nEffectType = effectType;
    entry.m_nEffectParameter = effectParameter;
    entry.m_fEffectTime = effectTime;
    entry.m_bApproach = approach;
    entry.m_bKeepPartnerTarget = keepPartnerTarget;
    Add(entry);
}

CCutsceneMove* CCutsceneMoveQueue::GetAt(int32_t index)
{
    return index >= 0 && index < GetCount() ? &(*this)[index] : nullptr;
}

void CCutsceneMoveQueue::Start(int32_t index)
{
    CCutsceneMove* pEntry = GetAt(index);
    CCreature* pActor = pEntry != nullptr ? ScriptedMoveCreature(pEntry->m_nActorId) : nullptr;
    if (pActor == nullptr)
    {
        RemoveAt(index, 1, 1);
        return;
    }
    // A partner that has gone from the world counts as gone from the fight: the move has no one to play on.
    const bool hasPartner = pEntry->m_nPartnerId != kInvalidObjectId;
    CCreature* pPartner = ScriptedMoveCreature(pEntry->m_nPartnerId);
    if (DeadOrDying(*pActor) || (hasPartner && (pPartner == nullptr || pPartner->IsDeadOrDying())))
    {
        RemoveAt(index, 1, 1);
        return;
    }
    if (pEntry->m_nReaction == CCutsceneMove::kReactionBlock && pPartner != nullptr &&
        pPartner->m_pAnimQueue != nullptr)
    {
        CAnimQueueEntry block;
        block.m_nAnimation = kPartnerBlockAnimation;
        block.m_nKind = CCombatAnimQueue::kKindBlock;
        block.m_nStyle = pPartner->GetCurrentStyleId();
        block.m_nStyleLevel = pPartner->GetCurrentStyleLevel();
        pPartner->m_pAnimQueue->QueueEntry(&block, 0);
        // Queuing on the partner may have dropped an entry of its own and moved this one down.
        pEntry = GetAt(index);
        if (pEntry == nullptr || pEntry->m_nActorId != pActor->GetObjectId())
            return;
    }
    pActor->m_nScriptedMoveIndex = index;
    pEntry->m_bStarted = 1;
    if ((pActor->m_pAnimQueue != nullptr && pActor->m_pAnimQueue->IsBusy()) || pActor->m_nCombatFlags != 0)
    {
        // The actor is still busy: the creature update starts the move once it is free.
        pEntry->m_bPending = 1;
        return;
    }
    PlayMove(index);
}

void CCutsceneMoveQueue::PlayMove(int32_t index)
{
    const CCutsceneMove* pEntry = GetAt(index);
    CCombat* pCombat = m_pOwner != nullptr ? m_pOwner : CCombatAI::GetCombatManager();
    CCombatStyles* pStyles = pCombat != nullptr ? pCombat->GetStyles() : CCombatStyles::Get();
    if (pEntry == nullptr || pStyles == nullptr)
        return;
    CCreature* pActor = ScriptedMoveCreature(pEntry->m_nActorId);
    if (pActor == nullptr)
        return;
    pStyles->PlayCutsceneMove(pEntry->m_nMove, pActor, ScriptedMoveCreature(pEntry->m_nPartnerId),
                              pEntry->m_bApproach);
}

void CCutsceneMoveQueue::RemoveAt(int32_t index, int32_t noCancel, int32_t startNext)
{
    CCutsceneMove* pEntry = GetAt(index);
    if (pEntry == nullptr)
        return;
    const CCutsceneMove entry = *pEntry;
    // Only the link that points here is undone: an actor may already run a later entry (one that a script
    // started at once) while an earlier one of its entries is dropped.
    if (CCreature* pActor = ScriptedMoveCreature(entry.m_nActorId);
        pActor != nullptr && pActor->m_nScriptedMoveIndex == index)
    {
        pActor->m_nScriptedMoveIndex = -1;
        pActor->m_Targeting.SetTarget(kInvalidObjectId, 1);
    }
    for (int32_t i = index + 1; i < GetCount(); ++i)
    {
        const CCutsceneMove& later = (*this)[i];
        if (later.m_bStarted == 0)
            continue;
        if (CCreature* pActor = ScriptedMoveCreature(later.m_nActorId);
            pActor != nullptr && pActor->m_nScriptedMoveIndex == i)
            pActor->m_nScriptedMoveIndex = i - 1;
    }
    CQorArrayList<CCutsceneMove>::RemoveAt(index);
    // The partner's reaction comes after the entry has gone: queuing it on a partner that acts in an entry of
    // its own drops that entry, which must find the list whole.
    if (noCancel == 0)
        FinishPartner(entry);
    else if (entry.m_nReaction == CCutsceneMove::kReactionBlock)
    {
        if (CCreature* pPartner = ScriptedMoveCreature(entry.m_nPartnerId))
            pPartner->GetCombatAI().StopBlocking();
    }
    if (startNext != 0)
        StartReady();
}

void CCutsceneMoveQueue::Clear()
{
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        if (CCreature* pActor = ScriptedMoveCreature((*this)[i].m_nActorId);
            pActor != nullptr && pActor->m_nScriptedMoveIndex == i)
            pActor->m_nScriptedMoveIndex = -1;
    }
    SetSize(0);
}

void CCutsceneMoveQueue::StartReady()
{
    if (GetCount() == 0 || (*this)[0].m_bStarted != 0)
        return;
    CQorArrayList<uint32_t> actors;
    CQorArrayList<uint32_t> partners;
    auto taken = [&](uint32_t id) { return actors.Contains(id) != 0 || partners.Contains(id) != 0; };
    for (int32_t position = 0; position < GetCount(); ++position)
    {
        const CCutsceneMove entry = (*this)[position];
        if (entry.m_nActorId == kInvalidObjectId)
            return;
        const bool hasPartner = entry.m_nPartnerId != kInvalidObjectId;
        // The first entry that shares a creature with an earlier one of the pass ends it; none is skipped.
        if (taken(entry.m_nActorId) || (hasPartner && taken(entry.m_nPartnerId)))
            return;
        actors.Add(entry.m_nActorId);
        if (hasPartner)
            partners.Add(entry.m_nPartnerId);
        // An entry that already runs (a script started it at once) is not played a second time.
        if (entry.m_bStarted == 0)
        {
            const int32_t count = GetCount();
            Start(position);
            // A removal has already run a pass of its own from the head of the list.
            if (GetCount() != count)
                return;
        }
        if (!hasPartner)
            return;
    }
}

void CCutsceneMoveQueue::FinishPartner(const CCutsceneMove& entry)
{
    CCreature* pPartner = ScriptedMoveCreature(entry.m_nPartnerId);
    if (pPartner == nullptr || DeadOrDying(*pPartner))
        return;
    CCombatAnimQueue* pQueue = pPartner->m_pAnimQueue.get();
    if (entry.m_nReaction == CCutsceneMove::kReactionBlock)
    {
        if (pQueue != nullptr)
        {
            pQueue->CancelKind(CCombatAnimQueue::kKindBlockedHit, 0);
            pQueue->CancelKind(CCombatAnimQueue::kKindBlock, 0);
            pQueue->Flush(0, 0);
        }
    }
    else if (entry.m_nReaction >= 1 && entry.m_bReactionPlayed == 0)
    {
        if (pQueue != nullptr)
            pQueue->QueueHitReaction(entry.m_nReaction, CCombatAnimQueue::kKindHitReaction, 0, 0);
    }
}

void CCutsceneMoveQueue::CalmCombatArea()
{
    if (GetCount() == 0)
        return;
    CCreature* pActor = ScriptedMoveCreature((*this)[0].m_nActorId);
    if (pActor == nullptr)
        return;
    CTrigger* pTrigger = pActor->m_TriggerIds.GetFirstCombatTrigger(1);
    CTriggerCombatArea* pArea = pTrigger != nullptr ? pTrigger->GetCombatArea() : nullptr;
    if (pArea == nullptr)
        return;
    for (int32_t i = 0; i < pArea->GetParticipantCount(); ++i)
    {
        CCreature* pCreature = ScriptedMoveCreature(pArea->GetParticipant(i));
        if (pCreature == nullptr || DeadOrDying(*pCreature))
            continue;
        CCombatAI& ai = pCreature->GetCombatAI();
        ai.EndCombat();
        ai.StopBlocking();
        CCombatAnimQueue* pQueue = pCreature->m_pAnimQueue.get();
        if (pQueue == nullptr)
            continue;
        if (pCreature->AsPlayerCreature() != nullptr)
            pQueue->Interrupt(1, 0);
        else
            pQueue->Flush(0, 0);
        pQueue->PlayReady(-1.0f);
    }
}

CCutsceneMove* CCutsceneMoveQueue::FindLinkedEntry(uint32_t actorId)
{
    const CCreature* pActor = ScriptedMoveCreature(actorId);
    CCombat* pCombat = CCombatAI::GetCombatManager();
    CCutsceneMoveQueue* pQueue = pCombat != nullptr ? pCombat->GetCutsceneMoves() : nullptr;
    CCutsceneMove* pEntry =
        pActor != nullptr && pQueue != nullptr ? pQueue->GetAt(pActor->m_nScriptedMoveIndex) : nullptr;
    return pEntry != nullptr && pEntry->m_nActorId == actorId ? pEntry : nullptr;
}

void CCutsceneMoveQueue::FollowApproachPath(CCreature& creature)
{
    CCombatAI& ai = creature.GetCombatAI();
    if (ai.GetOrders().StartMove(ai) != 0)
        ai.m_bMoving = 1;
    else
    {
        creature.m_nCombatFlags = 0;
        ai.ResetState();
    }
    ai.GetOrders().Clear();
}

void CCutsceneMoveQueue::UpdateSidePoint(CCreature& creature, int32_t kind, const Vector& previous)
{
    Vector d = creature.GetOrientation();
    Vector::FastNormalize(d);
    const Vector position = creature.GetPosition();
    const float r = Vector::FastLength(position - previous);
    Vector point(0.0f, 0.0f, 0.0f);
    if (kind == 2)
        point = position + Vector(-d.y, d.x, 0.0f) * r;
    else if (kind == 3)
        point = position + Vector(d.y, -d.x, 0.0f) * r;
    CCombatAI& ai = creature.GetCombatAI();
    ai.m_vMoveFacing = d;
    ai.m_vMoveDestination = point;
    ai.m_nMovementKind = kind;
}
