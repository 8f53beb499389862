// The fighting styles' side of the combat animation queue: a pressed move, the block and its release, and
// the chains the combat AI and the scripts queue.
#include "combat/combatstyles.h"

#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "base/2da.h"
#include "creatures/cutscenemovequeue.h"
#include "combat/stylesources.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"

namespace
{
// ActivateBlocking queues no block while the creature has one of these three statuses.
constexpr int kChainStatusKnockedDown = 7;
constexpr int kChainStatusEvading = 27;
constexpr int kChainStatusHeld = 50;
// A scripted move's approach: shorter gaps than this neither walk nor play; longer ones than the run gap
// run (status 45 while they do).
constexpr float kChainApproachMinimum = 0.1f;
constexpr float kChainApproachRunGap = 1.0f;
constexpr int kChainStatusApproachRun = 45;

} // namespace

// Queues one move of the creature's current style for a command. The bookkeeping that counts
// repeated commands is written at the end, after the queue has taken the entry, so a refused press
// neither counts as a repeat nor replaces the last command.
void CCombatStyles::QueueCommandMove(int32_t move, int32_t animation, int32_t command, int32_t previous,
                                     CCreature& c)
{
    CCombatAnimQueue* queue = c.m_pAnimQueue.get();
    const CStyleMove* found = FindMove(c.GetCurrentStyleId(), move);
    if (queue == nullptr || found == nullptr)
        return;
    // A negative predecessor is folded into kNoPreviousMove, which the m_bKeep test below
    // excludes, so a move without a predecessor cannot count as a follow-up.
    const int32_t predecessor = found->m_nPredecessor < 0 ? kNoPreviousMove : found->m_nPredecessor;

    CAnimQueueEntry entry;
    entry.m_nAnimation = animation;
    entry.m_nMove = move;
    entry.m_nStyle = c.GetCurrentStyleId();
    entry.m_nStyleLevel = c.GetCurrentStyleLevel();
    entry.m_bChain = 1;
    entry.m_nChainValue = command;
    // Set when the move follows its own predecessor. If 4 is a real move and the table names it as
    // predecessor, asking for this move after 4 gives 1, and after 5 gives 0.
    entry.m_bKeep = predecessor == previous && previous != kNoPreviousMove && previous != -1 ? 1 : 0;
    if (queue->QueueEntry(&entry, false) == 0)
        return;
    // Compared before m_nLastCommand is overwritten below. The same command three times running
    // counts 0, 1, 2; a different one goes back to 0.
    c.m_nCommandRepeat = command == c.m_nLastCommand ? c.m_nCommandRepeat + 1 : 0;
    c.m_nLastCommand = command;
    c.m_nLastCommandAnimation = entry.m_nAnimation;
    c.m_nLastCommandStyle = entry.m_nStyle;
}

// Queues a move together with the moves that lead up to it, found by following the predecessor
// links backwards. The result is the animation of the requested move, even if the creature has no
// queue or the queue refuses an entry; 0 means the style or the move was not found.
int32_t CCombatStyles::QueueMoveChain(int32_t move, CCreature* creature)
{
    CCreature* c = Resolve(creature);
    if (c == nullptr || !m_pStyleTable)
        return 0;
    const int32_t style = c->GetCurrentStyleId();
    const CStyleStorage* storage = m_pStyleTable->GetStorage(uint32_t(style));
    if (storage == nullptr || storage->GetMoveCount() > m_nMaxMoveCount || storage->GetMoveCount() < 0)
        return 0;
    const CStyleMove* last = FindMove(style, move);
    if (last == nullptr)
        return 0;

    // The move and its predecessors, newest first; a predecessor outside the table ends the chain.
    int32_t chain[kMaxChain] = {move};
    int32_t count = 1;
    // kMaxChain also stops predecessor links that run in a circle. A longer chain loses its oldest
    // moves, not the requested one.
    for (int32_t p = last->m_nPredecessor; count < kMaxChain && p != kNoPreviousMove && p != -1;)
    {
        const CStyleMove* before = FindMove(style, p);
        if (before == nullptr)
            break;
        chain[count++] = p;
        p = before->m_nPredecessor;
    }

    CCombatAnimQueue* queue = c->m_pAnimQueue.get();
    // Filled newest first, so it is read from the back: if 9 follows 5 and 5 follows 2, the array
    // is 9, 5, 2 and the queue receives 2, 5, 9.
    for (int32_t i = count - 1; i >= 0; --i)
    {
        CAnimQueueEntry entry;
        // FindMove can be dereferenced here because each number in the chain was already found in
        // this same style above.
        entry.m_nAnimation = MoveAnimation(style, *FindMove(style, chain[i]));
        entry.m_nMove = chain[i];
        entry.m_nStyle = style;
        entry.m_nStyleLevel = c->GetCurrentStyleLevel();
        entry.m_nChainValue = 0;
        entry.m_bKeep = count > 1 ? 1 : 0;
        if (queue != nullptr)
            queue->QueueEntry(&entry, false);
    }
    return MoveAnimation(style, *last);
}

void CCombatStyles::ActivateBlocking(int32_t animation, CCreature* creature)
{
    // A nested call made while a block is being activated does nothing, even if it is for another
    // creature, as the flag belongs to the styles object.
    if (m_bInBlockActivation)
        return;
    m_bInBlockActivation = 1;
    CCreature* c = Resolve(creature);
    // A null creature does not return early: control has to reach the end, where the flag is
    // cleared, or later calls would be turned away.
    if (c == nullptr)
    {
        QOR_ASSERT("Activate Blocking on a NULL creature");
    }
    else if (!c->HasStatus(kChainStatusEvading) && !c->HasStatus(kChainStatusKnockedDown) && !c->HasStatus(kChainStatusHeld) &&
             c->m_pAnimQueue != nullptr)
    {
        CCombatAnimQueue& queue = *c->m_pAnimQueue;
        // A combo whose reset is still pending ends before the block.
        if (queue.m_bComboResetPending != 0)
        {
            // The pending reset is cancelled for whichever creature blocks, but ResetCombo runs
            // for the player alone.
            queue.m_bComboResetPending = 0;
            queue.m_nComboResetDelay = 0;
            if (c->IsPlayer())
                ResetCombo();
        }
        CAnimQueueEntry entry;
        entry.m_nAnimation = animation;
        entry.m_nMove = kMoveBlock;
        entry.m_nStyle = c->GetCurrentStyleId();
        entry.m_nStyleLevel = c->GetCurrentStyleLevel();
        entry.m_bChain = 1;
        entry.m_nChainValue = 0;
        entry.m_bKeep = 1;
        // ReleaseBlock finds the entry again by this kind, not by its animation.
        entry.m_nKind = CAnimQueueEntry::kKindBlock;
        entry.m_fBlend = kBlockBlend;
        queue.QueueBlock(&entry);
    }
    m_bInBlockActivation = 0;
}

// Ends a block. A queued block entry is cancelled first and the queue is then asked to play on;
// StopBlocking runs even when the queue is absent or holds no block.
void CCombatStyles::ReleaseBlock(int32_t /*animation*/, CCreature* creature)
{
    CCreature* c = Resolve(creature);
    if (c == nullptr)
        return;
    if (CCombatAnimQueue* queue = c->m_pAnimQueue.get();
        queue != nullptr && queue->GetRing().FindKind(CAnimQueueEntry::kKindBlock) != -1)
    {
        queue->CancelKindAndResume(CAnimQueueEntry::kKindBlock);
        queue->PlayReady(-1.0f);
    }
    c->StopBlocking(1);
}

// ---- Scripted moves

int32_t CCombatStyles::PlayCutsceneMove(int32_t row, CCreature* creature, CCreature* partner, int32_t approach)
{
    CCreature* c = Resolve(creature);
    CCutsceneMoveQueue* moves = m_pCombat != nullptr ? m_pCombat->GetCutsceneMoves() : nullptr;
    if (c == nullptr || moves == nullptr || !m_pStyleTable)
        return 0;
    // The creature carries the index of its scripted move. An index outside the queue returns 0
    // and removes nothing, whereas the later failures take the slot out of the queue.
    const int32_t slot = c->m_nScriptedMoveIndex;
    if (slot < 0 || slot >= moves->GetCount())
        return 0;

    const int32_t style = c->GetCurrentStyleId();
    const CStyleStorage* storage = m_pStyleTable->GetStorage(uint32_t(style));
    // Loaded again on each call. Without style storage the table stays null and the row count 0,
    // so the row check further down rejects the request and removes the slot.
    std::unique_ptr<C2DA> table =
        storage != nullptr
            ? LoadStyleSourceTable(m_pStyleTable->GetSourceContext(), storage->GetSourceRow(), "CutSceneMoves",
                                   "CutSceneMove2DA")
            : nullptr;
    const int32_t rows = table != nullptr ? table->GetRowCount() : 0;
    if (rows > m_nMaxMoveCount || rows < 0)
    {
        moves->RemoveAt(slot, 1, 1);
        return 0;
    }
    const int32_t shared = storage != nullptr && storage->IsChained() ? SharedAnimCount() : 0;
    // Column 7 holds the animation, moved up by the shared count for chained storage: a cell of 12
    // with 100 shared animations gives 112.
    auto animationOf = [&](int32_t r) { return table != nullptr ? table->GetIntOrZero(r, 7) + shared : 0; };
    // A missing table or an unreadable cell gives -1, which ends the walk over the predecessors.
    auto predecessorOf = [&](int32_t r) {
        int32_t value = -1;
        if (table == nullptr || !table->GetIntByIndex(r, 5, value))
            return -1;
        return value;
    };

    const bool partnerLives = partner != nullptr && !partner->IsDeadOrDying();
    // Targets are changed before the row is checked, so a bad row still leaves the creature turned
    // to its partner.
    if (partnerLives)
    {
        if (c->GetCurrentTargetId() != partner->GetObjectId())
            c->SetTarget(partner->GetObjectId(), 1);
        c->FaceTarget(partner, 1, 1);
        // The partner drops its own target unless the slot asks to keep it.
        if ((*moves)[slot].m_bKeepPartnerTarget == 0)
            partner->SetTarget(kInvalidObjectId, 0);
    }
    else
    {
        c->m_Targeting.SetTarget(kInvalidObjectId, 0);
    }

    // The row and its predecessors, newest first; a row outside the table ends the chain.
    if (row < 0 || row >= rows)
    {
        moves->RemoveAt(slot, 1, 1);
        return 0;
    }
    int32_t chain[kMaxChain] = {row};
    int32_t count = 1;
    for (int32_t p = predecessorOf(row); count < kMaxChain && p != kNoPreviousMove && p >= 0 && p < rows;
         p = predecessorOf(p))
        chain[count++] = p;

    // Too far from the partner: the creature walks up first, and the move starts when the approach ends.
    if (approach != 0 && partner != nullptr)
    {
        const float distance = Vector::Length(c->GetPosition() - partner->GetPosition());
        const int32_t animation = animationOf(row);
        CCombatAI& ai = c->GetCombatAI();
        ai.SetTarget(c->GetObjectId(), partner->GetObjectId(), 1);
        const float reach = ai.GetMoveFarRange(animation, style);
        if (distance > reach)
        {
            // With a reach of 2.0, a distance of 2.05 returns with nothing queued and the slot
            // untouched, 2.5 plans an approach at speed index 1, and 3.5 plans one at speed index
            // 3 with the run status.
            const float gap = distance - reach;
            if (gap < kChainApproachMinimum)
                return animation;
            ai.m_nSpeedIndex = gap > kChainApproachRunGap ? 3 : 1;
            if (gap > kChainApproachRunGap)
                c->SetStatus(kChainStatusApproachRun, 1, -1, 2.0f);
            c->m_nCombatFlags = 1;
            ai.PlanApproach(gap);
            (*moves)[slot].m_bPending = 1;
            (*moves)[slot].m_bApproach = 0;
            // Nothing has been queued on this path. The slot is marked pending, and the caller
            // gets the animation that is still to come.
            return animation;
        }
    }
    CCombatAnimQueue* queue = c->m_pAnimQueue.get();
    for (int32_t i = count - 1; i >= 0; --i)
    {
        CAnimQueueEntry entry;
        entry.m_nAnimation = animationOf(chain[i]);
        // The chain holds rows of the cutscene table, not moves of the style, so the entry carries
        // no move number.
        entry.m_nMove = -1;
        entry.m_nStyle = style;
        entry.m_nStyleLevel = c->GetCurrentStyleLevel();
        entry.m_bKeep = count > 1 ? 1 : 0;
        entry.m_nChainValue = 0;
        // A refused entry gives up the rest of the chain, but entries queued before it stay. The
        // function returns at once because the slot index no longer stands for this move after the
        // removal.
        if (queue == nullptr || queue->QueueEntry(&entry, 1) == 0)
        {
            moves->RemoveAt(slot, 1, 1);
            return entry.m_nAnimation;
        }
        // Index 0 is the requested row, queued last, so only its animation decides what the slot
        // records as the last one.
        if (i == 0)
            (*moves)[slot].m_nLastAnimation = GetLastChainAnim(entry.m_nAnimation, c);
    }
    return animationOf(row);
}
