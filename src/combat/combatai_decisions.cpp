// The combat AI from frame to frame: the steps against a current, a locked or no target, the reactions to
// the target's threats and moves, and the planners that turn a drawn option into orders.
#include "combat/combatai.h"
#include "combat/combatai_internal.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "combat/combat.h"
#include "combat/combataistyles.h"
#include "combat/styleanimstorage.h"
#include "combat/styledescriptor.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "base/objectid.h"
#include "platform/crt/crt.h"
#include "world/area.h"
#include "world/collisionmesh.h"

#include <algorithm>
#include <cmath>

namespace cai = combatai_detail;


// ---- The per-frame steps ----------------------------------------------------------------------------------

void CCombatAI::UpdateAgainstTarget()
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    // Both animation queues are required here because the reactions further down read them, so a
    // creature without one takes no combat step at all this frame.
    if (pOwner == nullptr || pTarget == nullptr || pOwner->m_pAnimQueue == nullptr || pTarget->m_pAnimQueue == nullptr)
        return;
    // A forced mode switches off the reactions to the target. The newest order is still carried
    // out, and PlanNext picks what that order is from the same mode number.
    if (m_nForcedMode != 0)
    {
        m_Orders.ExecuteNewest(*this);
        return;
    }
    // The threat reaction comes first because it may clear the order list and replace it. A true
    // result ends the frame even when nothing new was planned, so the order below is not run a
    // second time.
    if (ReactToThreat())
        return;
    m_Orders.ExecuteNewest(*this);
    if (ShouldCounter())
    {
        // The block has to be taken down before the attack is planned, or the counter would be
        // queued behind a block entry that is still in the animation queue.
        if (pOwner->HasStatus(cai::kStatusBlocking))
            StopBlocking();
        PlanAttack(1);
        m_Orders.ExecuteNewest(*this);
        return;
    }
    if (ShouldStrikeFromBlock())
    {
        PlanAttack(2);
        m_Orders.ExecuteNewest(*this);
        return;
    }
    if (ReactToTargetMove())
    {
        m_Orders.ExecuteNewest(*this);
        return;
    }
    // A hold of 0 or 1 counts as no block. That is why other methods write 1 to m_nBlockHold when
    // they want a block to run out. At 2 or more the code drops to the block handling below.
    if (!pOwner->HasStatus(cai::kStatusBlocking) && pOwner->m_nBlockHold < 2)
    {
        // The branches of this chain exclude each other, so their order is their priority. The
        // first test also has a side effect: it can reset the state of a stunned owner even when
        // it answers false.
        if (HasReachedAttackRange())
            ResetState();
        else if (IsLineToTargetClear())
        {
            // The blocked flag is cleared together with the state and the queued actions, so that
            // the detour chosen while the path was blocked does not go on once the line is open.
            m_bBlockedPath = 0;
            ResetState();
            if (CGameObject_AI* pAI = pOwner->GetAI())
                pAI->ClearAllActions();
        }
        else if (IsActing(1) && m_nMovementKind == 0 && m_fGap < 0.5f)
            ResetState();
        else if (m_fGap > 20.0f - pOwner->GetPersonalRadius() && !IsActing(0) && !pOwner->HasStatus(cai::kStatusEvading) &&
                 Roll(m_afFrameWeights[kOptionMove]))
            PlanApproach(m_fGap - 20.0f);
        else if (m_bHasChargeMoves != 0 && pOwner->GetStyleCount() > 1 && pOwner->GetChi() <= 0.0f)
        {
            // A style switch is held back while a plain entry is queued. The branch is still taken
            // in that case, so no detour or sidestep is planned in this frame either.
            if (!QueueHoldsKind(cai::kKindPlain))
                PlanStyleSwitch();
        }
        else if (m_nStepCounter < 40)
        {
            // Both flags are raised only when a point was found. m_bAreaPoint then makes
            // PlanMoveToAreaPoint refuse a second trip while the first one stands.
            if (PlanMoveToAreaPoint())
                m_bAreaPoint = m_bRepositioning = 1;
        }
        else
        {
            // Once the step counter has reached 40, the counter starts again and the owner breaks
            // sideways. With m_anRank[7] at 30 that is an evade in 30 of 100 cases, to either side
            // equally, and otherwise a strafe of 1.0.
            pOwner->SetStatus(cai::kStatusTurning, 0, -1, 2.0f);
            m_nStepCounter = 0;
            if (Roll(float(m_anRank[7]) * 0.01f))
                PlanEvade(Roll(0.5f) ? -3 : -4);
            else
                PlanStrafe(1.0f, Roll(0.5f) ? 1 : 0);
        }
        m_Orders.ExecuteNewest(*this);
        return;
    }
    // A block weight of exactly 1.0 means a creature that only blocks. Its hold is topped up every
    // frame, and the return keeps it away from the release tests below.
    if (m_afFrameWeights[kOptionBlock] == 1.0f)
    {
        pOwner->m_nBlockHold = 65535;
        m_Orders.ExecuteNewest(*this);
        return;
    }
    // The block is dropped when it has no more use: the target is over 3.0 beyond its reach, is
    // blocking or held itself, or the hold has passed 150.
    if (m_fGap > cai::TargetReach(*pTarget) + 3.0f || pTarget->HasStatus(cai::kStatusBlocking) || pTarget->HasStatus(cai::kStatusHeld) ||
        pOwner->m_nBlockHold > 150)
    {
        StopBlocking();
        m_Orders.ExecuteNewest(*this);
        return;
    }
    // Leaving a block by evading needs an evading or opening target, or a hold from 46 up to the
    // 150 limit above with a 5 percent chance in each frame.
    const bool canEvade = cai::CanEvade(*pOwner);
    if ((canEvade && (pTarget->HasStatus(cai::kStatusEvading) || pTarget->HasStatus(cai::kStatusOpening))) ||
        (canEvade && pOwner->m_nBlockHold >= 46 && Roll(0.05f)))
    {
        StopBlocking();
        PlanEvade(Roll(0.5f) ? -3 : -4);
        m_Orders.ExecuteNewest(*this);
    }
}

// Returns true when the frame is used up, and the caller then does nothing more. The branches run
// from the most specific case to the general choice between block and counter, and the two
// reaction flags keep one threat from drawing both answers.
bool CCombatAI::ReactToThreat()
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    // A creature whose block or attack weight is 0.05 or less is left out, because each answer
    // here ends in one of those two.
    if (pOwner == nullptr || pTarget == nullptr || m_afBaseWeights[kOptionBlock] <= 0.05f ||
        m_afBaseWeights[kOptionAttack] <= 0.05f || cai::IsDown(*pOwner))
        return false;
    const int32_t threat = cai::ThreatOf(*pTarget);
    if (threat == 0)
        return false;
    const bool blocking = pOwner->HasStatus(cai::kStatusBlocking);
    const bool evading = pOwner->HasStatus(cai::kStatusEvading);
    // A threat of 3 that comes after a block reaction, with the block already down, gets a fresh
    // block. Without this case the set flag would send it to the evade branch below.
    if (m_bBlockReacted != 0 && threat == 3 && !blocking && !evading)
    {
        pOwner->m_nActionHold = 0;
        ResetState();
        PlanBlock(0);
    }
    else if ((QueueHoldsKind(cai::kKindBlock) || QueueHoldsKind(cai::kKindHeld)) && CanCounterThreat())
    {
        // The owner is already in a block and good enough to counter. StopBlocking flushes the
        // block entries before the old orders are cleared and the attack is planned, so that the
        // attack does not wait behind them.
        pOwner->SetStatus(cai::kStatusTurning, 1, -1, 2.0f);
        StopBlocking();
        m_Orders.Clear();
        PlanAttack(1);
        m_bCounterReacted = 1;
    }
    else if (!IsStunned() || m_bBlockReacted != 0 || m_bCounterReacted != 0 || !CanBlockThreat())
    {
        // This branch is reached when a reaction was already made, the owner is not stunned, or
        // the threat is beyond its skill. Only a stunned owner that can evade and is neither
        // blocking nor evading gets a new order here.
        const bool canEvade = cai::CanEvade(*pOwner);
        if (canEvade && IsStunned() && !blocking && !evading)
        {
            pOwner->m_nActionHold = 0;
            ResetState();
            m_Orders.Clear();
            if (Roll(0.5f))
                PlanBlock(0);
            else
                PlanEvade(Roll(0.5f) ? -3 : -4);
            m_Orders.ExecuteNewest(*this);
            return true;
        }
        // An owner that cannot evade gives up the frame, since true stops the caller. One that can
        // evade but met no condition above goes on with the normal step.
        return !canEvade;
    }
    else if (Roll(float(m_anRank[8]) * 0.01f))
    {
        // m_anRank[8] is the percentage for answering with a block. At 70, seven of ten threats
        // are blocked, and the others go to the counter in the branch below.
        pOwner->m_nActionHold = 0;
        ResetState();
        pOwner->SetStatus(cai::kStatusTurning, 1, -1, 2.0f);
        m_Orders.Clear();
        PlanBlock(0);
        // With this flag set, CanCounterThreat refuses. m_bCounterReacted does the same to
        // CanBlockThreat.
        m_bBlockReacted = 1;
    }
    else
    {
        pOwner->SetStatus(cai::kStatusTurning, 1, -1, 2.0f);
        StopBlocking();
        m_Orders.Clear();
        PlanAttack(1);
        m_bCounterReacted = 1;
    }
    m_Orders.ExecuteNewest(*this);
    return true;
}

namespace
{
// A lower skill number is the better one. Skill 1 answers threats 1 to 3, skill 2 answers 2 and 3,
// and any other skill answers only 3. Threat 0 fails for all of them.
bool ThreatAnswerable(int32_t skill, int32_t threat)
{
    if (skill == 1)
        return threat >= 1 && threat <= 3;
    if (skill == 2)
        return threat == 2 || threat == 3;
    return threat == 3;
}
} // namespace

bool CCombatAI::CanCounterThreat()
{
    const CCreature* pTarget = GetTarget();
    // An earlier block reaction rules out a counter to the same threat, whatever the skill.
    if (m_bBlockReacted != 0 || pTarget == nullptr)
        return false;
    return ThreatAnswerable(m_anRank[5], cai::ThreatOf(*pTarget));
}

bool CCombatAI::CanBlockThreat()
{
    const CCreature* pTarget = GetTarget();
    // This mirrors CanCounterThreat: after a counter reaction the block is no longer on offer.
    if (m_bCounterReacted != 0 || pTarget == nullptr)
        return false;
    return ThreatAnswerable(m_anRank[5], cai::ThreatOf(*pTarget));
}

bool CCombatAI::ShouldCounter()
{
    const CCreature* pTarget = GetTarget();
    if (m_nLastOrderKind == 0 || m_afBaseWeights[kOptionAttack] <= 0.0f || pTarget == nullptr ||
        pTarget->m_pAnimQueue == nullptr)
        return false;
    const int32_t animation = pTarget->m_pAnimQueue->GetCurrentAnimation();
    // The move flag is looked up by the target's animation within the target's own style, so both
    // a running animation and at least one style are needed before the lookup.
    if (animation < 0 || s_pCombat == nullptr || pTarget->GetStyleCount() <= 0 ||
        s_pCombat->GetStyleMoveFlag(animation, pTarget->GetCurrentStyleId()) == 0)
        return false;
    // The chance falls with the skill number: 0.9 for 1, 0.5 for 2 and none for the rest. It is
    // drawn anew on every call while the target's move lasts.
    const float chance = m_anRank[5] == 1 ? 0.9f : m_anRank[5] == 2 ? 0.5f : 0.0f;
    return Roll(chance);
}

bool CCombatAI::ShouldStrikeFromBlock()
{
    const CCreature* pOwner = GetOwner();
    // The roll stands last, so a random number is drawn only when the owner is blocking, may
    // attack and has had an order. A rank of 25 gives a chance of 0.25 per frame.
    return pOwner != nullptr && pOwner->HasStatus(cai::kStatusBlocking) && m_afBaseWeights[kOptionAttack] > 0.0f &&
           m_nLastOrderKind != 0 && Roll(float(m_anRank[6]) * 0.01f);
}

bool CCombatAI::ReactToTargetMove()
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    if (m_anRank[7] <= 0 || m_afFrameWeights[kOptionBlock] <= 0.0f || pOwner == nullptr || pTarget == nullptr)
        return false;
    const float chance = float(m_anRank[7]) * 0.01f;
    const bool ownerBusy = pOwner->m_pAnimQueue != nullptr && pOwner->m_pAnimQueue->IsBusy();
    // The evade at the end is left for an owner that is free to act against a blocking target. All
    // other cases come in here, where the target's current attack is examined.
    if (pOwner->HasStatus(cai::kStatusEvading) || !pTarget->HasStatus(cai::kStatusBlocking) || IsActing(1) || ownerBusy)
    {
        const CCombatAnimQueue* pQueue = pTarget->m_pAnimQueue.get();
        if (pQueue == nullptr || !pQueue->IsBusy() || pQueue->GetCurrentKind() != cai::kKindAttackEntry)
            return false;
        const int32_t styleId = pTarget->GetStyleCount() > 0 ? pTarget->GetCurrentStyleId() : -1;
        const int32_t moveIndex = CurrentQueuedMove(*pTarget);
        const CStyleMove* pMove = styleId >= 0 ? CombatAIStyles().GetMove(styleId, moveIndex) : nullptr;
        // Only moves with the input mask 257 draw this reaction. Other attacks return false, and
        // the normal step continues.
        if (pMove == nullptr || pMove->m_nInputMask != 257 || !Roll(chance))
            return false;
        // The distance decides the answer: evade below 5.0, back off by 3.0 below 7.0, stand idle
        // beyond that. The close case rolls a second time, so a rank of 50 leads to an evade in
        // 0.5 * 0.5 = 25 percent of cases. The result is true even when that second roll fails.
        if (m_fGap < 5.0f)
        {
            if (!pOwner->HasStatus(cai::kStatusEvading) && Roll(chance))
            {
                m_Orders.Clear();
                PlanEvade(-2);
            }
        }
        else if (m_fGap < 7.0f)
        {
            m_Orders.Clear();
            PlanBackOff(3.0f);
        }
        else if (m_nLastOrderKind != 5)
        {
            m_Orders.Clear();
            PlanIdle();
        }
        return true;
    }
    if (Roll(chance))
    {
        PlanEvade(Roll(0.5f) ? -3 : -4);
        return true;
    }
    return false;
}

void CCombatAI::UpdateAgainstLockedTarget()
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    if (pOwner == nullptr || pTarget == nullptr || pOwner->m_pAnimQueue == nullptr || pTarget->m_pAnimQueue == nullptr)
        return;
    // An owner that is not neutral fights whenever m_anRank[1] is not zero. A neutral one must
    // pass the test below, which needs the player to be targeting the same creature.
    bool fights = !pOwner->IsNeutralFaction() && m_anRank[1] != 0;
    if (!fights && pOwner->IsNeutralFaction())
    {
        const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
        if (pPlayer != nullptr && pPlayer->GetCurrentTargetId() == pTarget->GetObjectId())
        {
            // Exactly one hostile creature takes part in the player's fights.
            int32_t hostiles = 0;
            if (CArea* pArea = GameObjectServices::GetActiveArea())
            {
                uint32_t cursor = 0;
                for (CGameObject* pObject = pArea->GetFirstObjectOfType(kObjectTypeCreature, cursor); pObject != nullptr;
                     pObject = pArea->GetNextObjectOfType(kObjectTypeCreature, cursor))
                {
                    CCreature* pOther = pObject->AsCreature();
                    if (pOther != nullptr && pOther != pPlayer && pOther->SharesCombatAreaWithObject(pPlayer->GetObjectId()) &&
                        pPlayer->IsHostileTarget(pOther))
                        ++hostiles;
                }
            }
            fights = hostiles == 1;
        }
    }
    if (fights)
    {
        UpdateAgainstTarget();
        return;
    }
    // These flags make the positioning below a single step: once the owner has spaced itself,
    // closed in or approached, it plans nothing more here until they are cleared.
    if (m_nForcedMode != 0 || m_bSpacing != 0 || m_bClosedIn != 0 || m_bApproached != 0)
        return;
    const float reach = m_fReachPlusOne;
    const float targetReach = cai::TargetReach(*pTarget);
    if (pOwner->HasStatus(cai::kStatusBlocking))
    {
        // The block stays up while the target is within its reach plus 1.0 and is neither held nor
        // blocking. Returning here also leaves a waiting order untouched.
        if (m_fGap <= targetReach + 1.0f && !pTarget->HasStatus(cai::kStatusHeld) && !pTarget->HasStatus(cai::kStatusBlocking))
            return;
        // A hold of 1 lets the block run out, as it falls under the limit of 2 that
        // UpdateAgainstTarget checks.
        pOwner->m_nBlockHold = 1;
        if (m_fGap > targetReach + 1.0f)
        {
            PlanMove();
            m_bApproached = 1;
        }
        m_Orders.ExecuteNewest(*this);
        return;
    }
    if (IsPausing() && m_fGap > reach + 1.0f)
    {
        // The pause is cut short because the target has moved away. With a reach of 3.0 and a gap
        // of 6.0 the approach covers 2.0 and ends at 4.0, exactly on the limit tested above.
        pOwner->m_nActionHold = 1;
        PlanApproach(m_fGap - reach - 1.0f);
        m_bApproached = 1;
        m_Orders.ExecuteNewest(*this);
        return;
    }
    if (m_bSpacing == 0 && PlanSpacing())
    {
        m_bSpacing = 1;
        m_Orders.ExecuteNewest(*this);
        return;
    }
    // The factor is one ninth, so an aggressiveness of 9 gives a chance of about 1.0 and one of 3
    // about 0.33.
    const float aggression = float(m_nAggressiveness) * 0.11111111f;
    if (m_fGap > reach + 1.0f && m_bApproached == 0 && Roll(m_afFrameWeights[kOptionMove]))
    {
        PlanApproach(m_fGap - reach - 1.0f);
        m_bApproached = 1;
        // If the aggression roll fails, the owner still walks up, but waiting attack orders are
        // taken out so that it does not arrive striking.
        if (!Roll(aggression))
            m_Orders.RemoveKind(CCombatAIOrder::kAttack);
        m_Orders.ExecuteNewest(*this);
        return;
    }
    // Between reach minus 0.5 and reach plus 1.0 the owner keeps its place. This band stops it
    // from stepping back and forth around a single distance.
    if (m_fGap < reach - 0.5f)
    {
        if (m_fGap < m_fAttackReach + 0.5f && m_Orders.GetNewestKind() != CCombatAIOrder::kAttack &&
            m_afFrameWeights[kOptionAttack] > 0.0f && Roll(aggression))
        {
            PlanAttack(-1);
            m_Orders.ExecuteNewest(*this);
            return;
        }
        // m_bClosedIn allows this step back once. With a reach of 3.0 and a gap of 2.0 it asks for
        // 1.0, which restores the full reach.
        if (m_bClosedIn == 0 && Roll(m_afFrameWeights[kOptionMove]))
        {
            PlanBackOff(reach - m_fGap);
            m_bClosedIn = 1;
        }
    }
    m_Orders.ExecuteNewest(*this);
}

void CCombatAI::UpdateWithoutTarget()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return;
    if (pOwner->HasStatus(cai::kStatusRoaming))
    {
        // A walk in progress is finished before another is planned.
        if (IsActing(0))
            return;
        PlanMove();
        if (m_Orders.IsEmpty())
            pOwner->ReturnToReady(-1.0f);
        else
        {
            // The roaming move is started directly and the list emptied afterwards, so no order is
            // carried over to the next frame. m_bMoving is raised only if the move really started.
            if (m_Orders.StartMove(*this) != 0)
                m_bMoving = 1;
            m_Orders.Clear();
        }
        return;
    }
    if (!pOwner->IsNeutralFaction() && Roll(0.01f))
        PlanMove();
}

// ---- Planning -----------------------------------------------------------------------------------------------

void CCombatAI::PlanNext()
{
    if (GetOwner() == nullptr || GetTarget() == nullptr)
        return;
    switch (m_nForcedMode)
    {
    case 1:
    case 2:
    case 3:
        // The three attacking modes need no argument of their own, because PlanAttack reads
        // m_nForcedMode and uses it as the move class.
        PlanAttack(-1);
        return;
    case 4:
        PlanBlock(1);
        return;
    case 5:
        PlanMove();
        return;
    case 6:
        PlanIdle();
        return;
    default:
        break;
    }
    if (m_nPatternRow != 0 && m_bEngaged != 0 && !m_aPattern.empty())
    {
        if (size_t(m_nPatternPosition) >= m_aPattern.size())
            m_nPatternPosition = 0;
        // The pattern is a list of pairs: a number of choices, then a pause length. With {3, 20,
        // 2, 40} three calls choose freely and the fourth plans a pause of 20. Two more choices
        // and a pause of 40 follow, and then it starts over.
        const int32_t choices = m_aPattern[size_t(m_nPatternPosition)];
        if (m_nPatternCounter >= choices)
        {
            m_nPatternCounter = 0;
            const size_t next = size_t(m_nPatternPosition) + 1;
            // In a pattern of odd length the last pair has no pause entry, so 0 is used instead of
            // reading past the end.
            const int32_t pause = next < m_aPattern.size() ? m_aPattern[next] : 0;
            m_nPatternPosition += 2;
            if (size_t(m_nPatternPosition) >= m_aPattern.size())
                m_nPatternPosition = 0;
            // A creature that only blocks fills the pause of its pattern with a block.
            if (m_afBaseWeights[kOptionBlock] == 1.0f)
                PlanBlock(1);
            else
                PlanPause(pause);
            return;
        }
        ++m_nPatternCounter;
    }
    switch (ChooseOption())
    {
    case kOptionAttack:
        PlanAttack(-1);
        break;
    case kOptionBlock:
        PlanBlock(1);
        break;
    case kOptionHeal:
        // Outside an engagement a drawn heal option plans nothing; it is not replaced by another
        // option.
        if (m_bEngaged != 0)
            PlanHeal();
        break;
    case kOptionMove:
        PlanMove();
        break;
    case kOptionSwitchStyle:
        PlanStyleSwitch();
        break;
    default:
        PlanIdle();
        break;
    }
}

// Builds a candidate list, draws from it and adds one attack order. The return value is 0 for a
// missing creature or a bad move index and 1 otherwise, so 1 does not prove that an order was
// added.
int32_t CCombatAI::PlanAttack(int32_t mode)
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    if (pOwner == nullptr || pTarget == nullptr)
        return 0;
    m_aCandidates.clear();
    int32_t moveClass = mode;
    // The forced mode outranks everything. After it comes the owner's favored move if it is not
    // zero, and the mode passed in counts only when it is at least 1 and there is no favored move.
    if (m_nForcedMode >= 1 && m_nForcedMode <= 3)
        moveClass = m_nForcedMode;
    else if (mode < 1)
        moveClass = pOwner->m_nFavoredMove;
    else if (pOwner->m_nFavoredMove != 0)
        moveClass = pOwner->m_nFavoredMove;
    const int32_t pick = PickClassMove(moveClass);
    const int32_t styleId = CurrentStyleId();
    const int32_t count = MoveCount();

    for (int32_t attempt = 0; attempt < 5; ++attempt)
    {
        int32_t group = -1;
        // A fixed class yields this one pick. If the pick is -1 the check before the order rejects
        // it, and after five attempts no attack is planned.
        if (m_nForcedMode != 0 || mode >= 1 || pick != -1)
            m_aCandidates.push_back(pick);
        else
        {
            int32_t filled = 0;
            for (const std::vector<int32_t>& g : m_aMoveGroups)
                filled += g.empty() ? 0 : 1;
            group = 0;
            // Each group that holds moves is equally likely. With groups 0 and 2 filled, x up to
            // 0.5 takes group 0 and the rest group 2. If rounding leaves the sum just below x,
            // group 0 remains, which may be empty, so the draw is repeated.
            for (int32_t draw = 0; draw < 4 && filled > 0; ++draw)
            {
                const float x = Uniform();
                float cumulative = 0.0f;
                group = 0;
                for (int32_t g = 0; g < 4; ++g)
                {
                    if (m_aMoveGroups[g].empty())
                        continue;
                    cumulative += 1.0f / float(filled);
                    if (x <= cumulative)
                    {
                        group = g;
                        break;
                    }
                }
                if (!m_aMoveGroups[size_t(group)].empty())
                    break;
            }
            const std::vector<int32_t>& moves = m_aMoveGroups[size_t(group)];
            static const float kTolerances[4] = {1.0f, 3.0f, 5.0f, 7.0f};
            for (int32_t pass = 0; pass < 4; ++pass)
            {
                // Each pass widens the allowed range. For a move reaching from 2.0 to 4.0 and a
                // gap of 8.0, tolerance 1.0 allows up to 5.0 and 3.0 up to 7.0, so it is accepted
                // in the third pass at 9.0.
                const float t = kTolerances[pass];
                bool rangeFailed = false;
                for (const int32_t index : moves)
                {
                    if (index < 0 || index >= count)
                        return 0;
                    const CStyleMove& move = *GetStyleMove(index);
                    // The last pass takes the whole group without checking requirements or range,
                    // so that an owner standing too far off still gets an attack to walk up for.
                    if (pass == 3)
                    {
                        m_aCandidates.push_back(index);
                        continue;
                    }
                    if (MeetsMoveRequirements(index) == 0)
                        continue;
                    const CStyleAnim* pAnim = GetMoveAnim(move);
                    const int32_t kind = pAnim != nullptr ? pAnim->m_nColumn32 : -1;
                    if (move.m_nInputMask == 257)
                    {
                        // Moves with mask 257 are reserved for skill 1 owners that are not
                        // neutral. If the aggression roll fails, they are also dropped when a
                        // creature close by is friendly or neutral to the owner.
                        if (m_anRank[5] != 1 || pOwner->IsNeutralFaction())
                            continue;
                        if (!Roll(float(m_nAggressiveness) * 0.11111111f) && SeenAsFriendByCrowd())
                            continue;
                    }
                    // Kind 17 is passed over while the owner's chi still covers the smallest chi
                    // cost.
                    if (m_bHasChargeMoves != 0 && kind == 17 && pOwner->GetChi() >= float(m_nSmallestChiCost))
                        continue;
                    const float near = (pAnim != nullptr ? pAnim->m_fColumn3 : 0.0f) + GetDifficultyValue(11);
                    const float far = GetMoveFarRange(GetMoveAnimIndex(move), styleId);
                    if (m_fGap < near - t || m_fGap > far + t)
                    {
                        rangeFailed = true;
                        continue;
                    }
                    m_aCandidates.push_back(index);
                }
                // Widening helps only against moves that failed on range. If none did, further
                // passes would reject the same moves again, so the search ends here.
                if (!m_aCandidates.empty() || !rangeFailed)
                    break;
            }
        }
        if (!m_aCandidates.empty())
        {
            const int32_t chosen = m_aCandidates[size_t(BaseRandom()) % m_aCandidates.size()];
            if (chosen != -1)
            {
                CCombatAIOrder order;
                order.m_nParam = chosen;
                order.m_nKind = CCombatAIOrder::kAttack;
                // This is an integer division, so the amount grows in whole steps and shrinks for
                // higher groups. Aggressiveness 9 gives 9 / 5 + 1 = 2 in group 0 and 9 / 10 + 1 =
                // 1 in group 1.
                order.m_fAmount = group >= 0 ? float(m_nAggressiveness / (5 * group + 5) + 1) : 1.0f;
                m_Orders.Add(order);
                break;
            }
        }
    }
    return 1;
}

bool CCombatAI::SeenAsFriendByCrowd()
{
    CCreature* pOwner = GetOwner();
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pOwner == nullptr || pArea == nullptr)
        return false;
    uint32_t* pIds = nullptr;
    const uint32_t found = pArea->GetObjectsInRadius(pOwner->GetPosition(), 2.0f, kObjectTypeCreature, &pIds);
    // The search is centred on the owner and can return the owner itself, so a single hit is
    // treated as no crowd.
    if (found <= 1 || pIds == nullptr)
        return false;
    // The loop walks its own copy of the ids and does not depend on the area's array while objects
    // are looked up and classified.
    const std::vector<uint32_t> ids(pIds, pIds + found);
    for (const uint32_t id : ids)
    {
        if (id == pOwner->GetObjectId())
            continue;
        CGameObject* pObject = GameObjectServices::FindObject(id);
        CCreature* pOther = pObject != nullptr ? pObject->AsCreature() : nullptr;
        if (pOther == nullptr)
            continue;
        // The question is how the other creature sees the owner, not the reverse, and one friendly
        // or neutral view is enough.
        const int32_t relation = pOther->ClassifyTarget(pOwner, 0);
        if (relation == CCreature::kRelationFriendly || relation == CCreature::kRelationNeutral)
            return true;
    }
    return false;
}

uint32_t CCombatAI::BaseRandom()
{
    // The base services' generator; the same sequence of our own where they are absent (tools, tests).
    if (g_pQorBase != nullptr)
        return uint32_t(g_pQorBase->Random());
    m_nBaseSeed = m_nBaseSeed * 22695477u + 1u;
    // The upper bits are used and cut to 15, which gives 0 to 32767. From a seed of 0 the first
    // two results are 0 and 346.
    return (m_nBaseSeed >> 16) & 0x7FFFu;
}

void CCombatAI::PlanBlock(int32_t flag)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->HasStatus(cai::kStatusBlocking) || m_Orders.GetNewestKind() == CCombatAIOrder::kAnimation)
        return;
    // This draw can cancel the block in one of five cases, but it takes effect only after the
    // evade below had its chance. A block weight of 1.0 switches it off.
    const bool c = m_afBaseWeights[kOptionBlock] != 1.0f && cai::CanEvade(*pOwner) && Roll(0.2f);
    if (m_anRank[3] != 0 && (IsStunned() || m_fGap < 1.0f) && Roll(0.4f))
    {
        PlanEvade(0);
        return;
    }
    if (c)
        return;
    // The short step back is added before the block, so the block is still the newest order.
    if (m_nForcedMode == 0 && flag != 0 && Roll(0.3f) && m_fGap < 3.0f && m_afBaseWeights[kOptionBlock] <= 0.98f)
        PlanBackOff(1.0f);
    // A base of zero is replaced by 1 because both values are divisors below.
    const int32_t healthBase = pOwner->GetHealthBase() != 0 ? pOwner->GetHealthBase() : 1;
    const int32_t chiBase = pOwner->GetChiBase() != 0 ? pOwner->GetChiBase() : 1;
    const float x = float(std::llabs(int64_t(pOwner->GetModeValue(0)))) / float(healthBase) * 100.0f;
    const float y = float(std::llabs(int64_t(pOwner->GetModeValue(1)))) / float(chiBase) * 100.0f;
    // Large mode values make a long block, not an overflow: the product is formed wide and capped.
    const double base = std::trunc(double((y + 1.0f) * (x + 1.0f) / float(m_nAggressiveness + 1) + 1.0f));
    // With both mode values at 0 and aggressiveness 4, the base is 1 / 5 + 1 = 1.2, cut to 1, and
    // the block lasts 45 to 89. With aggressiveness 0 the base is 2, which gives 90 to 178 before
    // the limit of 150.
    const double product = base * double(crt::rand() % 45 + 45);
    const int32_t m = ClampBlockLength(product > 1.0e6 ? 1000000 : int32_t(product));
    if (m == 0)
        return;
    CCombatAIOrder order;
    order.m_nParam = kBlockAnimation;
    order.m_nKind = CCombatAIOrder::kAnimation;
    // Outside an engagement the computed length decides only whether there is a block at all; the
    // amount is then fixed at 25.
    order.m_fAmount = m_bEngaged != 0 ? float(m) : 25.0f;
    m_Orders.Add(order);
}

int32_t CCombatAI::ClampBlockLength(int32_t computed)
{
    if (computed <= 0)
        return 45;
    if (computed > 150)
        return 150;
    // Lengths from 1 to 44 become 0, which PlanBlock reads as no block. So 30 gives no block and
    // 200 gives 150, while zero or a negative value gives the shortest block of 45.
    return computed < 45 ? 0 : computed;
}

void CCombatAI::PlanHeal()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return;
    const float base = float(pOwner->GetHealthBase());
    // Healing starts below 80 percent of the base health: with a base of 100, a value of 79
    // qualifies and 80 does not.
    if (!(pOwner->GetHealthValue() < base - 0.2f * base))
        return;
    CCombatAIOrder order;
    order.m_nParam = m_aHealAnimations.empty() ? kHealAnimation : m_aHealAnimations.front();
    order.m_nKind = CCombatAIOrder::kHeal;
    // The draw gives 5 to 19 and is capped by the owner's chi, so the amount is never more than
    // the chi it has.
    order.m_fAmount = float(std::min(crt::FloatToInt(pOwner->GetChi()), crt::rand() % 15 + 5));
    m_Orders.Add(order);
}

void CCombatAI::PlanPause(int32_t frames)
{
    CCombatAIOrder order;
    order.m_nParam = m_aPauseAnimations.empty() ? kPauseAnimation : m_aPauseAnimations.front();
    order.m_nKind = CCombatAIOrder::kPause;
    order.m_fAmount = float(frames);
    m_Orders.Add(order);
}

void CCombatAI::PlanIdle()
{
    // An engaged owner with its target closer than 1.0 does not stand idle.
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || (m_bEngaged != 0 && m_fGap < 1.0f))
        return;
    int32_t animation = kPauseAnimation;
    const int32_t first = m_aPauseAnimations.empty() ? kPauseAnimation : m_aPauseAnimations.front();
    if (pOwner->HasStatus(cai::kStatusTired))
        animation = kTiredPauseAnimation;
    else if (pOwner->HasStatus(cai::kStatusHeld) || Uniform() <= 0.5f || m_aPauseAnimations.empty())
        animation = first;
    else
        animation = m_aPauseAnimations[size_t(crt::rand()) % m_aPauseAnimations.size()];
    CCombatAIOrder order;
    order.m_nParam = animation;
    order.m_nKind = CCombatAIOrder::kPause;
    // The pause is 5 to 34 while engaged, and 20 to 79 outside a fight or when idling is the
    // forced mode.
    order.m_fAmount = float(m_bEngaged != 0 && m_nForcedMode != 6 ? crt::rand() % 30 + 5 : crt::rand() % 60 + 20);
    m_Orders.Add(order);
    // An idle owner that stands too close also steps back. With m_fReachPlusOne at 4.0 and a gap
    // of 2.5 it backs off 1.5, and that order is then newer than the pause.
    if (m_bEngaged == 0 && m_fReachPlusOne - 1.0f > m_fGap)
        PlanBackOff(m_fReachPlusOne - m_fGap);
}

void CCombatAI::PlanMove()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return;
    if (pOwner->HasStatus(cai::kStatusRoaming) || pOwner->HasStatus(cai::kStatusCrowded))
    {
        if (m_bSpacing != 0)
            return;
        // The sidestep reports success through m_bSpacing, which is why the flag is tested again
        // right after the call. Only if it found nobody may the owner drift at random, and neutral
        // owners do not.
        PlanSidestepCrowd();
        if (m_bSpacing != 0 || pOwner->IsNeutralFaction())
            return;
        const float x = float(crt::rand() % 5 + 1);
        if (Uniform() <= 0.05f)
            PlanStrafe(x, 1);
        else if (Roll(0.05f))
            PlanStrafe(x, 0);
        else if (Roll(0.05f))
            PlanBackOff(x);
        return;
    }
    if (m_bEngaged != 0)
    {
        // Seven times in ten the owner closes a random part of the distance that is missing to its
        // attack reach. It does not plan to go past that reach; otherwise it circles by 1 to 5.
        if (m_fGap > m_fAttackReach && Roll(0.7f))
        {
            PlanApproach(Uniform() * (m_fGap - m_fAttackReach));
            return;
        }
        const float distance = float(crt::rand() % 5 + 1);
        PlanStrafe(distance, Roll(0.7f) ? 1 : 0);
        return;
    }
    // Out of a fight, six calls in ten strafe. The other four mostly stay put: about 12 percent of
    // all calls back off and about 3 percent approach.
    if (Uniform() > 0.6f)
    {
        if (Roll(0.3f))
            PlanBackOff(pOwner->GetPersonalRadius() + 0.5f);
        else if (Roll(0.1f))
            PlanApproach(pOwner->GetPersonalRadius() + 0.5f);
        return;
    }
    const float distance = float(crt::rand() % 3 + 1);
    PlanStrafe(distance, Roll(0.7f) ? 1 : 0);
}

float CCombatAI::GetLeastMove()
{
    CCreature* pOwner = GetOwner();
    const CCreatureAppearance* pAppearance = pOwner != nullptr ? pOwner->FindAppearance() : nullptr;
    const float speed = pAppearance != nullptr ? pAppearance->m_fWalkSpeed : 0.0f;
    // This is the distance walked in one frame, and the planners drop anything shorter. A speed of
    // 3.0 at 30 frames a second gives 0.1. Without an appearance the result is 0, so only negative
    // distances are dropped.
    return speed * CCreature::GetFrameSeconds();
}

void CCombatAI::PlanBackOff(float distance)
{
    if (distance < GetLeastMove())
        return;
    CCombatAIOrder order;
    order.m_nParam = 1;
    order.m_nKind = CCombatAIOrder::kMove;
    order.m_fAmount = distance;
    m_Orders.Add(order);
}

void CCombatAI::PlanStrafe(float distance, int32_t side)
{
    if (distance < GetLeastMove())
        return;
    CCombatAIOrder order;
    // Move orders use 0 for forward, 1 for back and 2 or 3 for the sides, the same numbers that
    // ClassifySide returns.
    order.m_nParam = side == 1 ? 2 : 3;
    order.m_nKind = CCombatAIOrder::kMove;
    order.m_fAmount = distance;
    m_Orders.Add(order);
}

void CCombatAI::PlanApproach(float distance)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || distance < GetLeastMove())
        return;
    // Approaches longer than 5.0 may become an evade of type -1, with m_anRank[7] as the
    // percentage. Scripted moves, combat flags or an evade in progress rule this out.
    if (pOwner->m_nScriptedMoveIndex == -1 && pOwner->m_nCombatFlags == 0 && m_anRank[7] > 0 && distance > 5.0f &&
        !pOwner->HasStatus(cai::kStatusEvading) && Roll(float(m_anRank[7]) * 0.01f))
    {
        PlanEvade(-1);
        return;
    }
    CCombatAIOrder order;
    order.m_nParam = 0;
    order.m_nKind = CCombatAIOrder::kMove;
    order.m_fAmount = distance;
    m_Orders.Add(order);
}

void CCombatAI::PlanMoveToPoint(float x, float y, float z, int32_t direction)
{
    CCombatAIOrder order;
    order.m_nParam = direction;
    order.m_nKind = CCombatAIOrder::kMove;
    // The amount stays zero because the point, not a distance, describes this move.
    order.m_fAmount = 0.0f;
    order.m_afPoint[0] = x;
    order.m_afPoint[1] = y;
    order.m_afPoint[2] = z;
    m_Orders.Add(order);
}

void CCombatAI::PlanEvade(int32_t type)
{
    // Type 0 leaves the choice to this method. Types -2 and -1 come up only for rank 2 with a gap
    // under 2.0 and a 40 percent draw; all other cases are split evenly between -3 and -4.
    if (type == 0)
    {
        if (m_fGap < 2.0f && Uniform() <= 0.4f && m_anRank[3] == 2)
            type = Roll(0.9f) ? -2 : -1;
        else
            type = Uniform() <= 0.5f ? -3 : -4;
    }
    CCombatAIOrder order;
    order.m_nParam = type;
    order.m_nKind = CCombatAIOrder::kAnimation;
    m_Orders.Add(order);
}

void CCombatAI::StartEvade(int32_t type)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->m_pAnimQueue == nullptr)
        return;
    // The status is cleared first and set again after the animation is queued, so it carries the
    // parameter of the new evade and not that of an earlier one.
    pOwner->SetStatus(cai::kStatusEvading, 0, -1, 2.0f);
    int32_t animation = 90;
    int32_t parameter = 0;
    switch (type)
    {
    case -4:
        break;
    case -3:
        animation = 91;
        break;
    case -2:
        animation = 89;
        parameter = 1;
        break;
    default:
        // Type -1 and any unlisted type end up here, and the gap selects the animation: 87 below
        // 4.5 and 183 from there on.
        animation = m_fGap < 4.5f ? 87 : 183;
        parameter = 1;
        break;
    }
    QueueEvadeEntry(animation);
    pOwner->SetStatus(cai::kStatusEvading, 1, parameter, 2.0f);
}

void CCombatAI::PlanStyleSwitch()
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    if (m_bEngaged == 0 || pOwner == nullptr || pTarget == nullptr || pOwner->HasStatus(cai::kStatusSwitching) ||
        pOwner->HasStatus(cai::kStatusStunnedB) || pOwner->HasStatus(cai::kStatusNoSwitch) || pOwner->GetStyleCount() <= 1 ||
        pOwner->m_bNoStyleSwitch != 0)
        return;
    // A target without styles is passed on as style -1, so the resistance query still gets a
    // defined argument.
    const int32_t targetStyle = pTarget->GetStyleCount() > 0 ? pTarget->GetCurrentStyleId() : -1;
    const int32_t current = pOwner->GetCurrentStyleId();
    int32_t best = -100;
    std::vector<int32_t> candidates;
    for (const auto& pStyle : pOwner->m_lstStyles)
    {
        if (pStyle == nullptr || pStyle->m_nStyleId < 0)
            continue;
        const int32_t resistance = pStyle->GetResistance(targetStyle, pTarget->GetObjectId());
        if (resistance < best || pStyle->m_nStyleId == current || pOwner->HasChiForStyle(pStyle->m_nStyleId) == 0 ||
            candidates.size() >= 10)
            continue;
        const CStyleTableEntry* pRecord = CombatAIStyles().GetRecord(pStyle->m_nStyleId);
        // With no chi left, styles whose table row is of kind 2 are not worth switching to and are
        // left out.
        if (pOwner->GetChi() <= 0.0f && pRecord != nullptr && pRecord->m_nRowKind == 2)
            continue;
        best = resistance;
        candidates.push_back(pStyle->m_nStyleId);
    }
    if (candidates.empty())
        return;
    const int32_t chosen = candidates[size_t(crt::rand()) % candidates.size()];
    if (m_anRank[2] != 0)
    {
        IApplication* pApp = GameObjectServices::GetApplication();
        // The owner toggles its focus: if it is the focus creature it may drop it, and if not it
        // may take it. Each happens in three of ten switches, and the second also needs the
        // callback to be set.
        if (pApp != nullptr && pApp->GetFocusCreatureId() == pOwner->GetObjectId())
        {
            if (Roll(0.3f))
                pApp->DeactivateFocusMode(1);
        }
        else if (Roll(0.3f) && s_ActivateFocusMode)
            s_ActivateFocusMode(pOwner->GetObjectId());
    }
    // Attack orders store a move index within the current style, and after the switch the same
    // index would mean another move. They must go before the new style starts.
    m_Orders.Clear();
    pOwner->StartStyleSwitch(chosen, 0, 0);
}

// ---- Crowds and spacing ---------------------------------------------------------------------------------

CCreature* CCombatAI::FindNearbyCreature(float distance)
{
    CCreature* pOwner = GetOwner();
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pOwner == nullptr)
        return nullptr;
    const Vector position = pOwner->GetPosition();
    if (pArea != nullptr)
    {
        uint32_t cursor = 0;
        for (CGameObject* pObject = pArea->GetFirstObjectOfType(kObjectTypeCreature, cursor); pObject != nullptr;
             pObject = pArea->GetNextObjectOfType(kObjectTypeCreature, cursor))
        {
            CCreature* pOther = pObject->AsCreature();
            if (pOther == nullptr || pOther == pOwner || !pOther->IsActive() || !pOwner->SharesCombatAreaWith(pOther) ||
                pOther->GetAI()->GetFaction() == CCreature::kNeutralFaction)
                continue;
            // The first creature within the distance is returned, in the area's order, so it need
            // not be the nearest.
            if (Vector::Length(pOther->GetPosition() - position) <= distance)
                return pOther;
        }
    }
    // The player is tested last and without the filters of the loop, so the player can be found
    // even when the loop would have skipped them.
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer != nullptr && pPlayer != pOwner && Vector::Length(pPlayer->GetPosition() - position) <= distance)
        return pPlayer;
    return nullptr;
}

int32_t CCombatAI::ClassifySide(const Vector& point, const Vector& facing, int32_t sidewaysOnly)
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return 2;
    // Height is removed before the vectors are normalised, so a difference in level does not
    // change the side.
    const Vector d = cai::Normalised(cai::Horizontal(point - pOwner->GetPosition()));
    const Vector f = cai::Normalised(cai::Horizontal(facing));
    const float c = f.x * d.x + f.y * d.y;
    if (sidewaysOnly == 0)
    {
        // The limit of 0.7 is the cosine of about 45 degrees, so front and back each cover a
        // quarter circle. With sidewaysOnly set these tests are skipped and one of the two sides
        // is returned.
        if (c > 0.7f)
            return 0;
        if (c < -0.7f)
            return 1;
    }
    // With a facing of (0, 1) and a point at (1, 0) from the owner, the cross product is -1 and
    // the result is 3, the right-hand side. A point exactly ahead gives 0 and counts as 2.
    const float cross = f.x * d.y - f.y * d.x;
    return cross < 0.0f ? 3 : 2;
}

void CCombatAI::PlanSidestepCrowd()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return;
    CCreature* pOther = FindNearbyCreature(3.0f);
    if (pOther == nullptr)
        return;
    const Vector position = pOwner->GetPosition();
    const float distance = Vector::Length(pOther->GetPosition() - position);
    // The step is at least the personal radius plus 3.0, with a random part of the distance to the
    // other creature on top.
    const float s = pOwner->GetPersonalRadius() + Uniform() * distance + 3.0f;
    if (IsActing(0) || IsStunned())
        ResetState();
    const Vector f = cai::Normalised(cai::Horizontal(pOwner->GetOrientation()));
    const int32_t side = ClassifySide(pOther->GetPosition(), f, 1);
    Vector destination = position;
    // Side 2 means the other creature is on the left, so the owner goes right: a facing of (0, 1)
    // turns into (1, 0). The other branch is the mirror image.
    if (side == 2)
        destination = position + Vector(f.y, -f.x, 0.0f) * s;
    else
        destination = position + Vector(-f.y, f.x, 0.0f) * s;
    if (!pOwner->HasStatus(cai::kStatusTurning))
        pOwner->SetOrientation(cai::Normalised(cai::Horizontal(destination - position)), 1, 0, 360.0f);
    PlanMoveToPoint(destination.x, destination.y, destination.z, -1);
    m_bRepositioning = 1;
    // Set only when a sidestep was really planned; PlanMove relies on this to know whether to go
    // on.
    m_bSpacing = 1;
}

bool CCombatAI::PlanSpacing()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return false;
    if (IsStunned() && pOwner->m_nCombatFlags == 0)
        ResetState();
    // An owner walking forward searches within 2.0. One that is roaming or crowded searches within
    // 4.0, and any other only within 1.0, so a standing fighter does not give way too early.
    const bool close = (m_bActing != 0 || m_bMoving != 0) && m_nMovementKind == 0;
    const bool crowded = !close && (pOwner->HasStatus(cai::kStatusRoaming) || pOwner->HasStatus(cai::kStatusCrowded));
    const float search = close ? 2.0f : crowded ? 4.0f : 1.0f;
    CCreature* pOther = FindNearbyCreature(search);
    if (pOther == nullptr)
        return false;
    const float distance = Vector::Length(pOther->GetPosition() - pOwner->GetPosition());
    const float step = Uniform() * distance + (close || crowded ? 1.0f : 0.5f);
    const int32_t side = ClassifySide(pOther->GetPosition(), pOwner->GetOrientation(), 1);
    // The current action is stopped only after somebody was found, so a search without result does
    // not interrupt the owner's movement.
    if ((IsStunned() && pOwner->m_nCombatFlags == 0) || m_bActing != 0 || m_bMoving != 0)
        ResetState();
    if (!close && Uniform() <= 0.1f)
        PlanBackOff(1.0f);
    // The strafe goes away from the other creature: one on side 2 leads to move 3, and one on side
    // 3 to move 2. It is added after the optional step back and is therefore the newer order.
    PlanStrafe(pOwner->GetPersonalRadius() + step, side == 2 ? 0 : 1);
    if (pOwner->HasStatus(cai::kStatusRoaming))
        pOwner->FaceTarget(pOther, 1, 0);
    m_bSpacing = 1;
    return true;
}

bool CCombatAI::PlanMoveToAreaPoint()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->m_nAreaPointPermission != 1 || m_bAreaPoint != 0 ||
        m_afBaseWeights[kOptionMove] <= 0.0f || !s_AreaPoints)
        return false;
    const Vector position = pOwner->GetPosition();
    for (const CCombatAIAreaPoint& point : s_AreaPoints())
    {
        // The first active point of kind 1 closer than 20.0 wins, so the order of the list decides
        // and not the distance.
        if (point.m_nKind != 1 || point.m_bActive == 0 || Vector::Length(point.m_vPosition - position) >= 20.0f)
            continue;
        if (IsActing(1))
            ResetState();
        const int32_t direction = ClassifySide(point.m_vPosition, pOwner->GetOrientation(), 0);
        PlanMoveToPoint(point.m_vPosition.x, point.m_vPosition.y, point.m_vPosition.z, direction);
        return true;
    }
    return false;
}

// ---- Helpers ----------------------------------------------------------------------------------------------

void CCombatAI::StopBlocking()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return;
    pOwner->m_nBlockHold = 0;
    // The queue is flushed only when it holds a block or held entry, because a flush would
    // otherwise also throw away an unrelated animation.
    if (QueueHoldsKind(cai::kKindBlock) || QueueHoldsKind(cai::kKindHeld))
        FlushQueue(*pOwner);
    pOwner->StopBlocking(1);
}

void CCombatAI::StopMoving()
{
    CCreature* pOwner = GetOwner();
    if (pOwner != nullptr && !pOwner->HasStatus(cai::kStatusStunnedB))
        pOwner->ReturnToReady(-1.0f);
}

void CCombatAI::OnTargetChanged()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || cai::IsDown(*pOwner))
        return;
    // The waiting orders were planned against the old target's position and moves, so none of them
    // is kept.
    m_Orders.Clear();
    if (IsActing(1) && pOwner->m_nCombatFlags == 0)
        ResetState();
    if (pOwner->HasStatus(cai::kStatusBlocking))
    {
        // The block is left to run out on a hold of 1. The return to the ready stance is skipped
        // for a stunned owner, whose animation must not be broken off.
        pOwner->m_nBlockHold = 1;
        if (!pOwner->HasStatus(cai::kStatusStunnedB))
            pOwner->ReturnToReady(-1.0f);
    }
    if (IsPausing())
    {
        pOwner->m_nActionHold = 1;
        if (!pOwner->HasStatus(cai::kStatusStunnedB))
            pOwner->ReturnToReady(-1.0f);
    }
    else if (pOwner->HasStatus(cai::kStatusHealing))
    {
        pOwner->m_nHealHold = 0;
        pOwner->SetStatus(cai::kStatusHealing, 0, -1, 2.0f);
    }
}

bool CCombatAI::HasReachedAttackRange()
{
    CCreature* pOwner = GetOwner();
    if (m_bBlockedPath != 0 || pOwner == nullptr)
        return false;
    // Although this method reads like a question, it resets a stunned owner without combat flags.
    // Callers must not count on the movement state being unchanged afterwards.
    if (IsStunned() && pOwner->m_nCombatFlags == 0)
        ResetState();
    if ((m_bMoving == 0 && m_bActing == 0) || m_nMovementKind != 0 || m_Orders.GetNewestKind() != CCombatAIOrder::kAttack)
        return false;
    const CStyleMove* pMove = GetStyleMove(m_Orders.GetParamAt(m_Orders.GetCount() - 1));
    if (pMove == nullptr)
        return false;
    // The far range is compared without the tolerance that PlanAttack allows, so a move chosen
    // from too far away is walked up to before it is carried out.
    return GetMoveFarRange(GetMoveAnimIndex(*pMove), CurrentStyleId()) >= m_fGap;
}

bool CCombatAI::SegmentToTargetClear(bool* pHitSomething)
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pHitSomething != nullptr)
        *pHitSomething = false;
    // With nothing to test against, the line counts as clear, so missing data does not hold the
    // owner back.
    if (pOwner == nullptr || pTarget == nullptr || pArea == nullptr)
        return true;
    const CCreatureAppearance* pOwnLooks = pOwner->FindAppearance();
    const CCreatureAppearance* pTargetLooks = pTarget->FindAppearance();
    if (pOwnLooks == nullptr || pTargetLooks == nullptr)
        return true;
    const Vector from = pOwner->GetPosition() + Vector(0.0f, 0.0f, pOwnLooks->GetHeadBoneHeight());
    const Vector to = pTarget->GetPosition() + Vector(0.0f, 0.0f, pTargetLooks->GetHeadBoneHeight());
    CWalkMeshHitTest hit;
    // The line runs between the head heights of both creatures with the owner's radius as its
    // width, and only the result 1 means that nothing was hit.
    if (pArea->HitTest(from, to, pOwner->GetPersonalRadius(), 0.0f, nullptr, pOwner->GetObjectId(), 0, &hit) == 1)
        return true;
    // Reaching the target itself also returns false. The flag separates the two cases and is true
    // only when the object hit is not the target.
    if (pHitSomething != nullptr)
        *pHitSomething = hit.m_nHitObject != pTarget->GetObjectId();
    return false;
}

bool CCombatAI::IsLineToTargetClear()
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    // The answer is true only if the path was marked as blocked before. It therefore reports that
    // an obstacle is gone, and false does not mean that something is in the way.
    if (m_bBlockedPath == 0 || pOwner == nullptr || pTarget == nullptr || pOwner->FindAppearance() == nullptr ||
        pTarget->FindAppearance() == nullptr)
        return false;
    return SegmentToTargetClear(nullptr);
}

bool CCombatAI::IsPausing()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return false;
    // Being stunned ends a pause: both the hold and the last order kind are cleared, so the test
    // below fails now and in later calls until a new pause begins.
    if (IsStunned())
    {
        pOwner->m_nActionHold = 0;
        SetLastOrderKind(0);
    }
    return pOwner->m_nActionHold != 0 && m_nLastOrderKind == 5;
}

void CCombatAI::TryFarAnimation()
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    if (pOwner == nullptr || pTarget == nullptr || pOwner->m_pAnimQueue == nullptr || GameObjectServices::InCutscene() ||
        m_bEngaged == 0 || m_fGap <= 5.0f || cai::TargetReach(*pTarget) >= 10.0f || !Roll(0.3f))
        return;
    const Vector d = cai::Normalised(cai::Horizontal(pTarget->GetPosition() - pOwner->GetPosition()));
    const Vector f = cai::Normalised(cai::Horizontal(pOwner->GetOrientation()));
    // The value 0.866 is the cosine of 30 degrees, so the owner must face the target to within 30
    // degrees on either side.
    if (d.x * f.x + d.y * f.y < 0.866f)
        return;
    QueueAnimationEntry(kFarAnimation, 0);
}
