// The combat AI's orders carried out: the gate that lets the newest order run, the executor, the approach
// before an attack, and the movement of a planned move with its speed, facing, arrival and circling.
#include "combat/combatai.h"
#include "combat/combatai_internal.h"

#include "base/qordebug.h"
#include "combat/combat.h"
#include "combat/combataistyles.h"
#include "combat/combatstyles.h"
#include "combat/combatservices.h"
#include "combat/styleanimstorage.h"
#include "combat/styledescriptor.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "creatures/cutscenemovequeue.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "platform/crt/crt.h"
#include "world/area.h"
#include "world/hexgrid.h"

#include <algorithm>
#include <cmath>

namespace cai = combatai_detail;


// ---- The gate -----------------------------------------------------------------------------------------------

bool CCombatAIOrderList::CanExecute(CCombatAI& ai)
{
    // Beyond answering yes or no, the gate can reset a stunned AI, plan new orders and drop the
    // newest one, so calling it twice is not the same as calling it once. Planning still happens
    // while a recovery count or a running action keeps the answer at false.
    CCreature* pOwner = ai.GetOwner();
    if (pOwner == nullptr || pOwner->m_pAnimQueue == nullptr)
        return false;
    bool allowed = false;
    if (pOwner->m_nRecoveryCounter == 0)
    {
        // The reset comes before the flags below are read, so whatever it changes already counts
        // in this call.
        if (ai.IsStunned() && pOwner->m_nCombatFlags == 0)
            ai.ResetState();
        allowed = !(ai.m_bActing != 0 || ai.m_bMoving != 0 || pOwner->HasStatus(cai::kStatusBlocking) || ai.IsPausing() ||
                    pOwner->HasStatus(cai::kStatusHeld) || pOwner->HasStatus(cai::kStatusTurning));
    }
    if (IsEmpty() || ai.m_bReplan != 0)
    {
        // While status 16 is set nothing is planned and m_bReplan stays set, so the new plan is
        // made by a later call, once the status has gone.
        if (!pOwner->HasStatus(cai::kStatusSwitching))
        {
            ai.PlanNext();
            ai.m_bReplan = 0;
        }
        TrimToTen();
    }
    CGameObject_AI* pAI = pOwner->GetAI();
    // Tested again because planning may have added nothing; without this the index below would be
    // -1.
    if (IsEmpty() || (pAI != nullptr && pAI->GetCurrentAction() != 0) || !allowed)
        return false;

    // The list works as a stack: the last entry is the newest and runs first. The reference must
    // not be used after a RemoveAt, which is why each removal below returns at once.
    CCombatAIOrder& order = GetAt(GetCount() - 1);
    CCombatAnimQueue& queue = *pOwner->m_pAnimQueue;
    const bool busy = queue.IsBusy();
    switch (order.m_nKind)
    {
    case CCombatAIOrder::kMove:
    case CCombatAIOrder::kPause:
        if (!busy)
            return true;
        // A move or pause waits for a busy queue, but a stunned owner loses it instead of carrying
        // it out late.
        if (ai.IsStunned())
            RemoveAt(GetCount() - 1);
        return false;
    case CCombatAIOrder::kAnimation:
        // An evade waits for a busy queue too, except under status 6, where the queue is flushed
        // so that the evade can break in. Other animation orders skip this test and may run while
        // the queue is busy.
        if (cai::IsEvade(order) && busy)
        {
            if (pOwner->HasStatus(cai::kStatusStunnedA))
            {
                CCombatAI::FlushQueue(*pOwner);
                return true;
            }
            return false;
        }
        if (pOwner->HasStatus(cai::kStatusStunnedB) || pOwner->HasStatus(cai::kStatusNoSwitch))
        {
            RemoveAt(GetCount() - 1);
            return false;
        }
        return true;
    case CCombatAIOrder::kHeal:
        // A second heal is dropped rather than kept, as it would otherwise stay newest and hold up
        // the orders beneath it.
        if (pOwner->HasStatus(cai::kStatusHealing))
        {
            RemoveAt(GetCount() - 1);
            return false;
        }
        return true;
    case CCombatAIOrder::kAttack:
        // The facing test may turn the owner, so it runs only with an idle queue. On false the
        // attack stays on the list and is tried again at a later call.
        return !busy && FaceTargetForAttack(ai);
    default:
        return true;
    }
}

// Lets an attack start once the owner faces within about 31 degrees of its target (cosine 0.86);
// otherwise it asks for a turn and answers false. Facing (1,0,0) with the target at offset (4,2,0)
// gives 0.89 and passes, while offset (3,3,0) gives 0.71 and turns. Height counts, as the product
// takes in z.
bool CCombatAIOrderList::FaceTargetForAttack(CCombatAI& ai)
{
    CCreature* pOwner = ai.GetOwner();
    if (pOwner == nullptr)
        return false;
    CGameObject* pObject = pOwner->GetCurrentTarget();
    CCreature* pTarget = pObject != nullptr ? pObject->AsCreature() : nullptr;
    // With no creature as current target, or with the player as target, the attack goes ahead
    // whatever the facing.
    if (pTarget == nullptr || pTarget->IsPlayer())
        return true;
    const Vector direction = cai::Normalised(pTarget->GetPosition() - pOwner->GetPosition());
    const Vector facing = cai::Normalised(pOwner->GetOrientation());
    if (direction.x * facing.x + direction.y * facing.y + direction.z * facing.z >= 0.86f)
        return true;
    pOwner->FaceTarget(pTarget, 1, 0);
    return false;
}

// The roll stands last, so a random number is drawn only when the move and the gap already
// qualify. The rank is read in hundredths: 40 hands Roll 0.4.
bool CCombatAIOrderList::ShouldEvadeAfter(CCombatAI& ai, int32_t move)
{
    const CStyleMove* pMove = ai.GetStyleMove(move);
    return pMove != nullptr && pMove->m_nInputMask == 257 && ai.m_fGap > 5.0f &&
           ai.Roll(float(ai.m_anRank[7]) * 0.01f);
}

// ---- Execution ------------------------------------------------------------------------------------------

void CCombatAIOrderList::ExecuteNewest(CCombatAI& ai)
{
    // Runs at most one order per call. The steps before the switch may themselves change the list,
    // so the newest kind is read afresh after them.
    CCreature* pOwner = ai.GetOwner();
    CCreature* pTarget = ai.GetTarget();
    if (pOwner == nullptr || pTarget == nullptr || pOwner->m_pAnimQueue == nullptr || pTarget->m_pAnimQueue == nullptr)
        return;
    if (!CanExecute(ai))
        return;
    // The order is not used up here; it stays newest for as long as the status lasts.
    if (pOwner->HasStatus(cai::kStatusReadyOnly))
    {
        pOwner->ReturnToReady(-1.0f);
        return;
    }
    // Set when an earlier attack was queued. An order planned here is not put through CanExecute
    // again before it runs.
    if (m_bEvadePending != 0)
    {
        ai.PlanEvade(-1);
        m_bEvadePending = 0;
    }
    // Comes before PrepareAttack, so the focus decision still sees an attack that is about to be
    // covered by an approach or a step back.
    if (ai.m_anRank[2] != 0)
        ai.MaybeSwitchFocusMode();
    // May clear the list, remove the attack or plan a move, hence the empty test that follows.
    if (GetNewestKind() == CCombatAIOrder::kAttack)
        PrepareAttack(ai);
    if (IsEmpty())
        return;
    const int32_t kind = GetNewestKind();
    // Kind 3 was recorded when the last order started a move; a walk still under way is stopped
    // unless another move follows it.
    if (ai.m_nLastOrderKind == 3 && kind != CCombatAIOrder::kMove)
        ai.StopMoving();
    ai.m_bMoving = 0;

    // A copy, not a reference: the cases below may plan further orders, and the copy is compared
    // with the list afterwards.
    CCombatAIOrder order = GetAt(GetCount() - 1);
    switch (kind)
    {
    case CCombatAIOrder::kMove:
        // A refused move leaves m_bMoving at 0 but is still removed below. A started one is walked
        // by UpdateMovement, and m_bMoving keeps the gate shut meanwhile.
        if (StartMove(ai) != 0)
        {
            ai.m_bMoving = 1;
            ai.SetLastOrderKind(3);
        }
        break;
    case CCombatAIOrder::kAnimation:
        if (cai::IsEvade(order))
            ai.StartEvade(order.m_nParam);
        else
        {
            const bool queued = ai.QueueAnimationEntry(order.m_nParam, cai::kKindBlockEntry);
            if (order.m_nParam == CCombatAI::kBlockAnimation)
                pOwner->m_nBlockAnimation = CCombatAI::kBlockAnimation;
            // The block time counts only when the animation was really queued; otherwise it is
            // cleared, so no old time lingers.
            ai.m_nBlockTime = queued ? crt::FloatToInt(order.m_fAmount) : 0;
        }
        ai.SetLastOrderKind(1);
        break;
    case CCombatAIOrder::kPause:
    {
        const float frames = order.m_fAmount * CCombatAI::GetDifficultyValue(10);
        pOwner->m_nActionHold = std::max(0, crt::FloatToInt(frames));
        if (order.m_nParam == CCombatAI::kPauseAnimation)
            pOwner->ReturnToReady(-1.0f);
        else
            ai.QueueAnimationEntry(order.m_nParam, cai::kKindPauseEntry);
        ai.SetLastOrderKind(5);
        break;
    }
    case CCombatAIOrder::kHeal:
    {
        if (ai.m_bEngaged == 0)
            break;
        const float health = pOwner->GetHealthValue();
        const float base = float(pOwner->GetHealthBase());
        if (health >= base)
            break;
        // Never heals past the base: an order for 20 at health 90 of 100 gives n = 10, and the chi
        // cost is worked out from that 10.
        const float n = std::min(order.m_fAmount, base - health);
        const CStyleDescriptor* pStyle = nullptr;
        const int32_t index = pOwner->GetCurrentStyleIndex();
        if (index >= 0 && size_t(index) < pOwner->m_lstStyles.size())
            pStyle = pOwner->m_lstStyles[size_t(index)].get();
        const float cost = n * (pStyle != nullptr ? pStyle->m_fChiHealCost : 1.0f);
        const float speed = pStyle != nullptr ? pStyle->m_fHealSpeed : 1.0f;
        const float frame = CCreature::GetFrameSeconds();
        // Heals of less than 2 points are not worth starting, and chi must exceed the cost, not
        // just equal it. The last two tests keep the divisions below from dividing by zero.
        if (n >= 2.0f && pOwner->GetChi() > cost && base * speed > 0.0f && frame > 0.0f)
        {
            pOwner->SetStatus(cai::kStatusHealing, 1, -1, 2.0f);
            // Frames to hold the heal. Base 100 and speed 2 give 2 points a second, so 0.5 s a
            // point; with frames of 0.025 s that is 20 frames a point, or about 200 for n = 10.
            pOwner->m_nHealHold = crt::FloatToInt(1.0f / (base * speed * 0.01f) / frame * n);
            ai.SetLastOrderKind(2);
        }
        break;
    }
    case CCombatAIOrder::kAttack:
        // An attack whose requirements are not met is not queued, yet it is used up below just
        // like one that ran.
        if (ai.MeetsMoveRequirements(order.m_nParam) != 0)
        {
            ai.QueueAttack(order.m_nParam);
            // These two flags together let PrepareAttack position the owner again for the next
            // attack.
            m_bAttackExecuted = 1;
            m_bBackedOff = 0;
            ai.m_bBlockedPath = 0;
            m_bEvadePending = ShouldEvadeAfter(ai, order.m_nParam) ? 1 : 0;
            ai.SetLastOrderKind(0);
        }
        break;
    default:
        break;
    }

    // The order that ran is still the newest unless it planned others (an evade starts none).
    if (!IsEmpty())
    {
        CCombatAIOrder& newest = GetAt(GetCount() - 1);
        if (newest.m_nKind == kind && newest.m_nParam == order.m_nParam)
        {
            // For attacks the amount is a repeat count: 3 becomes 2, then 1, and the third run
            // removes the order. An amount of 2.5 runs twice, since 0.5 is below 1.
            if (kind == CCombatAIOrder::kAttack && newest.m_fAmount - 1.0f >= 1.0f)
                newest.m_fAmount -= 1.0f;
            else
                RemoveAt(GetCount() - 1);
        }
    }
    TrimToTen();
}

void CCombatAIOrderList::PrepareAttack(CCombatAI& ai)
{
    // Checks range, line and neighbours before an attack. For a wrong range it plans a move and
    // leaves the attack on the list rather than removing it.
    CCreature* pOwner = ai.GetOwner();
    CCreature* pTarget = ai.GetTarget();
    if (pOwner == nullptr || pTarget == nullptr || GetNewestKind() != CCombatAIOrder::kAttack || ai.IsActing(1) ||
        (m_bBackedOff != 0 && m_bAttackExecuted == 0))
        return;
    ai.m_bBlockedPath = 0;
    const int32_t moveIndex = GetParamAt(GetCount() - 1);
    const CStyleMove* pMove = ai.GetStyleMove(moveIndex);
    const int32_t animIndex = pMove != nullptr ? ai.GetMoveAnimIndex(*pMove) : -1;
    // Without a usable animation there are no ranges to measure, so the whole list is dropped in
    // favour of a short approach.
    if (pMove == nullptr || animIndex < 0 || animIndex > 65534)
    {
        Clear();
        ai.PlanApproach(1.0f);
        return;
    }
    const int32_t styleId = ai.CurrentStyleId();
    const float far = ai.GetMoveFarRange(animIndex, styleId);
    const float near = ai.GetMoveNearRange(animIndex, styleId);
    const float gap = ai.m_fGap;
    if (gap > far)
    {
        // The roll is drawn even when it adds nothing, so the draws stay in step.
        const bool extra = ai.Roll(0.5f);
        ai.PlanApproach(gap - far + (extra ? 4.0f * CCombatAI::Uniform() : 0.0f));
        return;
    }
    // Half a unit of slack avoids tiny steps back: with near at 2, a gap of 1.6 is accepted, while
    // a gap of 1 backs off by 1.
    if (gap < near - 0.5f)
    {
        ai.PlanBackOff(near - gap);
        m_bBackedOff = 1;
        m_bAttackExecuted = 0;
        return;
    }
    // Only moves reaching beyond 10 check the line to the target. If another creature stands in
    // it, the owner closes in to near range, and the blocked flag skips the spacing step below.
    if (far > 10.0f && pOwner->FindAppearance() != nullptr && pTarget->FindAppearance() != nullptr)
    {
        bool hitOther = false;
        if (!ai.SegmentToTargetClear(&hitOther) && hitOther)
        {
            ai.PlanApproach(gap - near);
            ai.m_bBlockedPath = 1;
        }
    }
    if (ai.m_bBlockedPath != 0 || ai.m_bSpacing != 0)
        return;
    CCreature* pOther = ai.FindNearbyCreature(1.5f);
    if (pOther == nullptr)
        return;
    const int32_t relation = pOwner->ClassifyTarget(pOther, 1);
    // Room is made only for friendly or neutral neighbours.
    if (relation != CCreature::kRelationFriendly && relation != CCreature::kRelationNeutral)
        return;
    if (ai.m_bEngaged == 0)
    {
        if (ai.Roll(0.5f))
            RemoveAt(GetCount() - 1);
        return;
    }
    // With radius 0.5, a neighbour 1.2 away and a draw of 0.5, the sidestep is 0.5 + 0.6 + 0.5 =
    // 1.6.
    const float distance = pOwner->GetPersonalRadius() +
                           CCombatAI::Uniform() * Vector::Length(pOther->GetPosition() - pOwner->GetPosition()) + 0.5f;
    const int32_t side = ai.ClassifySide(pOther->GetPosition(), pOwner->GetOrientation(), 1);
    if (side == 2)
        ai.PlanStrafe(distance, 0);
    else if (side == 3)
        ai.PlanStrafe(distance, 1);
    // Set even when the neighbour's side called for no strafe, so this spacing check is not
    // repeated while the flag stands.
    ai.m_bSpacing = 1;
}

int32_t CCombatAIOrderList::StartMove(CCombatAI& ai)
{
    // Records where and how to move; the walking itself is left to UpdateMovement. Only kind -1
    // hands the walk to a position action.
    CCreature* pOwner = ai.GetOwner();
    if (pOwner == nullptr || IsEmpty() || GetNewestKind() != CCombatAIOrder::kMove)
        return 0;
    const CCombatAIOrder& order = GetAt(GetCount() - 1);
    const float d = order.m_fAmount;
    const int32_t k = order.m_nParam;
    const Vector f = pOwner->GetOrientation();
    const Vector position = pOwner->GetPosition();
    // Moves that are too short are refused, except walks to a point, whose amount does not matter.
    if (k != -1 && d < ai.GetLeastMove())
        return 0;
    Vector destination = position;
    switch (k)
    {
    case 0:
        destination = position + f * d;
        break;
    case 1:
        destination = position - f * d;
        // When the way back cannot be crossed the owner goes to its left instead, though the kind
        // recorded below stays 1.
        if (pOwner->CanCrossTriggersTo(destination) == 0)
            destination = position + Vector(-f.y, f.x, 0.0f) * d;
        break;
    case 2:
        // Left is the facing turned a quarter: facing (0,1) with d = 2 gives an offset of (-2,0).
        // Kind 3 is its mirror image.
        destination = position + Vector(-f.y, f.x, 0.0f) * d;
        break;
    case 3:
        destination = position + Vector(f.y, -f.x, 0.0f) * d;
        break;
    default:
        break;
    }
    // A point given in the order overrides the direction worked out from the kind.
    if (order.m_afPoint[0] != 0.0f && order.m_afPoint[1] != 0.0f)
        destination = Vector(order.m_afPoint[0], order.m_afPoint[1], order.m_afPoint[2]);
    if (k == -1)
    {
        // A point on a blocked cell of the area's grid is no place to walk to.
        CArea* pArea = GameObjectServices::GetActiveArea();
        if (pArea != nullptr && pArea->GetGrid().HasCells())
        {
            const uint32_t cell = pArea->GetGrid().GetCellAtPosition(destination.x, destination.y, false);
            const uint8_t cost = pArea->GetGrid().GetCellCost(cell);
            if (cost == CGrid::kCostSearchBlocked || cost == CGrid::kCostBlocked)
                return 0;
        }
        uint32_t targetId = pOwner->GetCurrentTargetId();
        if (targetId == 0xFFFFFFFFu)
            targetId = GetCombatServices().GetLockedTargetId(*pOwner);
        float stop = 10.0f;
        // A roaming owner walks to the point itself, with no target and no stopping distance.
        if (pOwner->HasStatus(cai::kStatusRoaming))
        {
            stop = 0.0f;
            targetId = 0xFFFFFFFFu;
        }
        pOwner->AddPositionAction(int16_t(cai::kPositionActionId), destination, targetId, 0, stop, 0.0f, 50, 0);
    }
    ai.m_vMoveDirection = cai::Normalised(destination - position);
    // The facing at the start is kept so that IsFacingMoveDirection can tell when the owner has
    // turned away from it.
    ai.m_vMoveFacing = cai::Normalised(f);
    ai.m_vMoveDestination = destination;
    ai.m_nMovementKind = k;
    return 1;
}

// ---- Movement -----------------------------------------------------------------------------------------------

float CCombatAI::GetMoveSpeed()
{
    // More than a getter: it also sets or clears the running status, which UpdateMovement reads
    // straight afterwards. A speed index from 0 to 3 overrides the choice and leaves the status
    // alone.
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return 0.0f;
    const CCreatureAppearance* pAppearance = pOwner->FindAppearance();
    const float speeds[4] = {pAppearance != nullptr ? pAppearance->m_fSneakSpeed : 0.0f,
                             pAppearance != nullptr ? pAppearance->m_fWalkSpeed : 0.0f,
                             pAppearance != nullptr ? pAppearance->m_fJogSpeed : 0.0f,
                             pAppearance != nullptr ? pAppearance->m_fRunSpeed : 0.0f};
    if (m_nSpeedIndex >= 0 && m_nSpeedIndex <= 3)
        return speeds[m_nSpeedIndex];
    const float d = cai::HorizontalDistance(m_vMoveDestination, pOwner->GetPosition());
    // Running starts beyond 5 but, once begun, lasts down to 0.5, so the pace does not flicker
    // around one distance. At 3 units a runner keeps running, while a walker goes on walking.
    if ((d > 5.0f || pOwner->HasStatus(cai::kStatusRunning)) && d > 0.5f && m_nMovementKind == 0 && m_bEngaged != 0 &&
        pOwner->GetPersonalRadius() < 1.0f)
    {
        pOwner->SetStatus(cai::kStatusRunning, 1, -1, 2.0f);
        return speeds[3];
    }
    pOwner->SetStatus(cai::kStatusRunning, 0, -1, 2.0f);
    const CStyleTableEntry* pRecord = CombatAIStyles().GetRecord(CurrentStyleId());
    return pRecord != nullptr ? pRecord->GetReferenceSpeed() : speeds[1];
}

bool CCombatAI::IsFacingMoveDirection()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return false;
    const Vector f = cai::Normalised(pOwner->GetOrientation());
    // Measured against the facing the move was planned with, not the way it heads: a fighter backing off or
    // stepping aside keeps facing its target.
    const Vector d = cai::Normalised(m_vMoveFacing);
    const float c = f.x * d.x + f.y * d.y + f.z * d.z;
    // Accepts up to 60 degrees off. The upper bound just above 1 allows for rounding, and a zero
    // vector gives 0 and fails.
    return c >= 0.5f && c <= 1.001f;
}

// Walks one step of the planned move per call. True means a step was made, or that a scripted turn
// or status 1 takes the frame; every end of a move answers false.
bool CCombatAI::UpdateMovement(float dt)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return false;
    // The scripted link has to be called first, as it also resets a stunned owner and updates the
    // side point, even when status 1 is set.
    if (UpdateScriptedMoveLink() || pOwner->HasStatus(cai::kStatusHeld))
        return true;
    CGameObject_AI* pAI = pOwner->GetAI();
    const int32_t action = pAI != nullptr ? pAI->GetCurrentAction() : 0;
    bool actionDrives = false;
    if (action != 0)
    {
        // These two actions may carry the planned move for the AI; any other running action leaves
        // the AI nothing to do here.
        if ((action == cai::kActionMoveToPoint || action == cai::kActionCombatMove) && m_bMoving != 0)
            actionDrives = true;
        else
            return false;
    }
    CCombatAnimQueue* pQueue = pOwner->m_pAnimQueue.get();
    const bool queueIdle = pQueue == nullptr || !pQueue->IsBusy();
    // A dt of zero must stay out, since the speed is later found by dividing by it.
    if (m_bMoving != 0 && dt != 0.0f && queueIdle && !actionDrives)
    {
        const CCreature* pTarget = GetTarget();
        // Kind -1 is walked by its position action, so once no action is running that move is
        // over.
        if (IsStunned() || m_nMovementKind == -1 ||
            (pTarget != nullptr && (pTarget->HasStatus(cai::kStatusDying) || pTarget->HasStatus(cai::kStatusDead))))
        {
            ResetState();
            return false;
        }
        const bool waiting = pOwner->m_nCombatFlags != 0;
        const float v = GetMoveSpeed();
        // Sets the band a step may fall in. With dt 0.1, speed 3 and k 1.5 it runs from 0.2 to
        // 0.45; with k = 1 both ends are 0.3. The speed must be fetched first, as that call
        // updates the running status tested here.
        const float k = waiting || pOwner->HasStatus(cai::kStatusRunning) ? 1.0f : m_bEngaged == 0 ? 1.5f : 1.333f;
        const float least = dt * v / k;
        const float largest = dt * v * k;
        if (m_nMovementKind == 0 && m_fGap <= least && !waiting)
        {
            ResetState();
            return false;
        }
        if (m_vMoveDestination.x == 0.0f || m_vMoveDestination.y == 0.0f)
            return false;
        if (!waiting && !IsFacingMoveDirection())
        {
            ResetState();
            return false;
        }
        m_vMoveDestination.z = 0.0f;
        const Vector position = pOwner->GetPosition();
        float o = cai::HorizontalDistance(m_vMoveDestination, position);
        if (!waiting)
        {
            // An approach never aims further than the gap to the target. Other moves are given up
            // when they could end too far off: 6 left at a gap of 16 makes 22, above 21.
            if (m_nMovementKind == 0)
                o = std::min(o, m_fGap);
            else if (o + m_fGap > 21.0f)
            {
                ResetState();
                return false;
            }
        }
        if (o < least)
        {
            ResetState();
            return false;
        }
        float s = 0.0f;
        // Finds the smallest twentieth of the way that reaches the least step. With a band of 0.2
        // to 0.45, 3 units left gives 0.15, then 0.3, which is taken; 12 left gives 0.6, cut to
        // 0.45 below.
        for (int32_t i = 1; i <= 20; ++i)
        {
            s = o * 0.05f * float(i);
            if (s >= least)
                break;
        }
        s = std::min(s, largest);
        if (s < least)
        {
            ResetState();
            return false;
        }
        const Vector direction = cai::Normalised(cai::Horizontal(m_vMoveDestination - position));
        Vector point = position + direction * (s * pOwner->GetAnimationSpeed());
        point.z = position.z;
        if (cai::StepWithCollision(*pOwner, point))
        {
            const float covered = cai::HorizontalDistance(pOwner->GetPosition(), position);
            // A move that was accepted but fell more than 0.01 short counts as blocked and goes on
            // to UpdateCircling.
            if (covered >= Vector::Length(cai::Horizontal(point - position)) - 0.01f)
            {
                CCreature* pTurnTo = GetTarget();
                if (pTurnTo != nullptr && m_bRepositioning == 0)
                    pOwner->FaceTarget(pTurnTo, 1, 0);
                pOwner->SetMovementRates(covered / dt, 0.0f);
                pOwner->m_nTurningFrames = 0;
                pOwner->PlayMovementAnimation(m_nMovementKind < 0 ? 0 : m_nMovementKind, 0);
                // Shuts the gate in CanExecute, so no new order starts in the middle of a step.
                m_bActing = 1;
                return true;
            }
        }
        UpdateCircling();
        return false;
    }
    if (queueIdle)
    {
        // With no step made here, the animation is matched to what drives the owner: a walk that
        // nothing drives returns to ready, and an action not yet showing a walk still marks the
        // owner as acting.
        const int32_t state = pOwner->GetAnimController().GetCurrent();
        const bool walking = (state >= 2 && state <= 5) || (state >= 17 && state <= 20);
        if (walking && !actionDrives)
            pOwner->ReturnToReady(-1.0f);
        else if (!walking && actionDrives)
            m_bActing = 1;
    }
    return false;
}

void CCombatAI::UpdateCircling()
{
    // Called when a step was blocked. The first blocked approach takes a random detour and sets
    // m_bCircling; if the owner is blocked again while that is set, it heads for the destination
    // by a point move instead.
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    if (pOwner == nullptr)
        return;
    if (pTarget == nullptr || pOwner->m_nCombatFlags != 0)
    {
        ResetState();
        pOwner->ReturnToReady(-1.0f);
        return;
    }
    const Vector position = pOwner->GetPosition();
    const float toDestination = Vector::Length(m_vMoveDestination - position);
    const float toTarget = Vector::Length(pTarget->GetPosition() - position);
    // Close to the destination or the target the point move is not used, and another short detour
    // is tried.
    if (toDestination <= 4.0f || toTarget <= 6.0f)
        m_bCircling = 0;
    if (m_bCircling != 0)
    {
        Vector point = m_vMoveDestination;
        CArea* pArea = GameObjectServices::GetActiveArea();
        const bool standable = pOwner->CanCrossTriggersTo(point) != 0 &&
                               (pArea == nullptr ||
                                pArea->CanStandAt(point, pOwner, 1.0f, nullptr, nullptr, 0, 0, 0) != 0);
        // If the destination cannot be stood on or reached across triggers, the target's own
        // position serves as the point.
        if (!standable)
            point = pTarget->GetPosition();
        PlanMoveToPoint(point.x, point.y, point.z, -1);
        m_bCircling = 0;
        ResetState();
        return;
    }
    if (m_nMovementKind == 0)
        m_bCircling = 1;
    int32_t direction = 0;
    // A draw above 0.95 approaches again; otherwise a kind from 1 to 3 is picked that differs from
    // the blocked one. A blocked strafe of kind 2 leaves 1 or 3.
    if (!(Uniform() > 0.95f))
    {
        do
            direction = crt::rand() % 3 + 1;
        while (direction == m_nMovementKind);
    }
    const float r = pOwner->GetPersonalRadius();
    // Adds 0, 1 or 2 to the radius: with radius 0.5 the detour is 0.5, 1.5 or 2.5 long.
    const float w = float(crt::rand() % 3);
    switch (direction)
    {
    case 0:
        PlanApproach(r + w);
        break;
    case 1:
        PlanBackOff(r + float(crt::rand() % 3));
        break;
    case 2:
        PlanStrafe(r + w, 1);
        break;
    default:
        PlanStrafe(r + w, 0);
        break;
    }
    ResetState();
}

void CCombatAI::MaybeSwitchFocusMode()
{
    CCreature* pOwner = GetOwner();
    IApplication* pApp = GameObjectServices::GetApplication();
    if (pOwner == nullptr || pApp == nullptr)
        return;
    if (pApp->GetFocusCreatureId() == pOwner->GetObjectId())
    {
        // An owner holding the focus gives it up at once when its newest order is no attack; with
        // an attack it does so only on a roll of 0.1.
        if (m_Orders.GetNewestKind() != CCombatAIOrder::kAttack || Roll(0.1f))
            pApp->DeactivateFocusMode(1);
        return;
    }
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    // The owner answers only a focus held by the player. The hook is tested before the call
    // because it may be unset.
    if (pOwner->m_nFocusTrigger > 0 && pPlayer != nullptr && pApp->GetFocusCreatureId() == pPlayer->GetObjectId() &&
        Roll(0.3f) && s_ActivateFocusMode)
        s_ActivateFocusMode(pOwner->GetObjectId());
}

bool CCombatAI::UpdateScriptedMoveLink()
{
    // Acts only while combat flags are set, and answers true only during a scripted turn, which
    // makes UpdateMovement skip its step.
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->m_nCombatFlags == 0)
        return false;
    if (pOwner->HasStatus(cai::kStatusTurning))
        return true;
    // CanExecute resets a stunned owner only without combat flags; this covers the case with them.
    if (IsStunned())
        ResetState();
    else if (m_bMoving != 0)
    {
        // A sideways step keeps its point beside the walker as it turns; the other kinds head on as planned.
        if (m_nMovementKind == 2 || m_nMovementKind == 3)
            CCutsceneMoveQueue::UpdateSidePoint(*pOwner, m_nMovementKind, m_vMoveDestination);
    }
    else
        CCutsceneMoveQueue::FollowApproachPath(*pOwner);
    // False even after the side point has changed, so that UpdateMovement goes on to step towards
    // the new point in the same call.
    return false;
}
