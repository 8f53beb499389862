// The creature's movement actions: walking to a point over the hex-grid path finder, walking to an object
// until it is within reach, moving away from a location or an object, following another creature,
// wandering at random and sliding toward a point.
//
// A handler never loops over frames: it takes one step and reports in progress (1), or it queues what
// must follow (copies of itself, a move, a short wait) at the head of the queue and reports complete (2)
// or failed (3). Actions put at the head run in the reverse order of queueing.
#include "creatures/creature.h"
#include "creatures/reachrule.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobject_ai.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/proximityqueries.h"
#include "objects/worldtimer.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/hexgrid.h"
#include "world/pathfinder.h"

#include <cfloat>
#include <cmath>

using GameObjectServices::FindObject;

namespace
{
constexpr int kStatusDying = 8;
constexpr int kStatusDead = 9;
// A creature with this status gets no jump out of a fight when its plain move fails; the failure
// is then returned as it is.
constexpr int kStatusNoCombatJump = 51;
// Waits queued by these actions cannot be cut short by the wait's own counter.
constexpr int32_t kWaitFlag = 2147483647;
// A henchman's search outside cutscenes expands at most this many nodes.
constexpr int32_t kHenchmanNodeLimit = 200;
// Only the sign of a move's timeout matters once the forced move has begun, so a retry carries
// this value in place of the original one: it stays negative and no second timed event is added.
constexpr float kForcedMoveRetryTimeout = -1.0f;
// Being positive, it sends the follow's move through the forced branch of AIActionMoveToPoint,
// where a failed path is retried instead of ending the move.
constexpr float kFollowTimeout = 15.0f;

// The crust of a slide that ends in an impact.
constexpr int32_t kSlideImpactCrust = 78;

// Dying counts as down just as dead does, so the handlers stop as soon as either status is set.
bool IsDown(const CCreature* pCreature)
{
    return pCreature->HasStatus(kStatusDead) || pCreature->HasStatus(kStatusDying);
}

// Callers compare the result with a squared range, which saves the root; a plain distance must be
// squared first or taken through sqrt, as the move-away checks do.
float DistanceSquared(const Vector& a, const Vector& b)
{
    const Vector d = a - b;
    return Vector::Dot(d, d);
}

// Returns null while there is no campaign, so every caller tests the result before use.
CPathFinder* PathFinder()
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPathFinder() : nullptr;
}

// The base library's shared generator (the creature actions draw from it).
int32_t SharedRandom()
{
    // Without the base library the draw is 0, which turns a random walk's offset into its lowest
    // value: 0 % 15 - 7 = -7 for radius 7.
    return g_pQorBase != nullptr ? g_pQorBase->Random() : 0;
}

// Where a creature at `from` walks to reach a placeable: the placeable's walk-to point nearest to it, turned
// with the placeable's model and moved to its position; the position itself when it has none.
Vector PlaceableWalkTarget(CArtPlaceable& placeable, const Vector& from)
{
    CProximityWorld& world = GetProximityWorld();
    const Vector position = placeable.GetPosition();
    const Vector* local = world.GetNearestWalkToPoint(placeable, from);
    if (local == nullptr)
        return position;
    // The walk-to point is local to the model, so it is rotated first and moved second; the other
    // order would swing the placeable's position around the world origin.
    Vector turned;
    Quaternion::Rotate(turned, world.GetModelOrientation(placeable), *local);
    return turned + position;
}

// The nine parameters of ActionMoveToPoint.
struct MoveArgs
{
    // The defaults stand in for trailing parameters that an action leaves out. The timeout has
    // three meanings by its sign: positive is a forced move on its first pass, negative is a
    // forced move already set going, and zero is a plain move that may fail.
    Vector point;
    uint32_t target = kInvalidObjectId;
    int32_t mode = 0;
    float range = 0.0f;
    float timeout = 0.0f;
    int32_t animation = -1;
    int32_t budget = -1;

    static MoveArgs From(const CAIAction* pAction)
    {
        // Parameters go by position and each is read only when the count reaches it, so an action
        // with three parameters is a plain move to a point. The first three are read without a
        // test; the caller must have checked for them.
        MoveArgs args;
        args.point = {pAction->GetFloatParameter(0), pAction->GetFloatParameter(1), pAction->GetFloatParameter(2)};
        const int32_t count = pAction->m_nParameterCount;
        if (count > 3)
            args.target = pAction->GetObjectIdParameter(3);
        if (count > 4)
            args.mode = pAction->GetIntParameter(4);
        if (count > 5)
            args.range = pAction->GetFloatParameter(5);
        if (count > 6)
            args.timeout = pAction->GetFloatParameter(6);
        if (count > 7)
            args.animation = pAction->GetIntParameter(7);
        if (count > 8)
            args.budget = pAction->GetIntParameter(8);
        return args;
    }

    void QueueFront(CGameObject_AI& ai, int16_t group) const
    {
        // Only the low two bits of the mode are kept, matching the four entries of the animation
        // table that the move looks up: mode 5 travels on as 1.
        const int32_t maskedMode = mode & 3;
        ai.AddActionToFront(AI_ACTION_MOVE_TO_POINT, group,
                            {{AI_PARAM_FLOAT, &point.x},
                             {AI_PARAM_FLOAT, &point.y},
                             {AI_PARAM_FLOAT, &point.z},
                             {AI_PARAM_OBJECT, &target},
                             {AI_PARAM_INT, &maskedMode},
                             {AI_PARAM_FLOAT, &range},
                             {AI_PARAM_FLOAT, &timeout},
                             {AI_PARAM_INT, &animation},
                             {AI_PARAM_INT, &budget}});
    }
};

void QueueWaitFront(CGameObject_AI& ai, int16_t group, float seconds)
{
    ai.AddActionToFront(AI_ACTION_WAIT, group, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &kWaitFlag}});
}

// Queues a copy of the action at the head (same parameters, the given group).
void RequeueFront(CGameObject_AI& ai, const CAIAction* pAction, int16_t group)
{
    // The arguments are taken from the action as it is now, so a handler that wants a changed
    // value in the copy, such as a reduced budget, must write it into the action before calling
    // this.
    CAIActionArg args[CAIAction::kMaxParameters];
    const int32_t count = pAction->GetArgs(args);
    ai.AddActionToFront(pAction->m_nActionId, group, args, count);
}
} // namespace

// Negative means no override. Zero is a real override: time then stands still and steps cover no
// distance.
float CCreature::s_fFrameTimeOverride = -1.0f;

float CCreature::GetFrameSeconds()
{
    if (s_fFrameTimeOverride >= 0.0f)
        return s_fFrameTimeOverride;
    // The timer's delta is in microseconds, so 33333 becomes about 0.033 seconds. Without a timer
    // the frame lasts zero seconds and nothing moves.
    const CWorldTimer* pTimer = GameObjectServices::GetRealTimer();
    return pTimer != nullptr ? float(double(pTimer->GetTimeDelta()) / 1000000.0) : 0.0f;
}

// The wait goes to the head of the queue, so a caller queues it last to have it run before the
// move and the repeated check. Callers here ignore the returned 1 and report complete themselves.
int32_t CCreature::QueueShortWait(int16_t groupId)
{
    QueueWaitFront(m_AI, groupId, IsPlayer() ? 0.1f : 0.3f);
    return 1;
}

// Runs once per frame while walking. A first pass with a positive timeout only arms the forced
// move and requeues it. Later passes test for arrival, then search or follow the path kept in
// m_PathRequest. While in progress that request survives to the next frame; a finished or failed
// walk falls through to the shared ending, which drops it and decides between retry, combat jump
// and plain result.
int32_t CCreature::AIActionMoveToPoint(CAIAction* pAction)
{
    if (IsDown(this) || pAction->m_nParameterCount < 3)
        return AI_ACTION_FAILED;
    const int16_t group = int16_t(pAction->m_nGroupId);
    MoveArgs args = MoveArgs::From(pAction);
    Vector destination = args.point;
    CGameObject* pTarget = args.target != kInvalidObjectId ? FindObject(args.target) : nullptr;
    // The walk-to point is worked out afresh on each pass from where the creature stands now, so
    // the nearest one can change on the way. args.point keeps the point given in the action.
    if (CArtPlaceable* pPlaceable = pTarget != nullptr ? pTarget->AsPlaceable() : nullptr)
        destination = PlaceableWalkTarget(*pPlaceable, GetPosition());

    if (args.timeout > 0.0f)
    {
        QorLog("ForceMoveTo %s\n", GetTag().CStr());
        CAIMaster* pMaster = GameObjectServices::GetAIMaster();
        const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
        // A player outside a cutscene gets no timed event, yet still goes through the sign change
        // below and so keeps the retries of a forced move.
        if (!(IsPlayer() && !GameObjectServices::InCutscene()) && pMaster != nullptr && pTimer != nullptr)
        {
            auto* pRecord = new CAIActionTarget;
            pRecord->m_nActionId = AI_ACTION_MOVE_TO_POINT;
            pRecord->m_nGroupId = pAction->m_nGroupId;
            CArea* pArea = GetArea();
            pRecord->m_nTargetArea = pArea != nullptr ? pArea->GetObjectId() : kInvalidObjectId;
            // The record holds the destination resolved above, so for a placeable it is the
            // walk-to point and not the point passed in.
            pRecord->m_fTargetX = destination.x;
            pRecord->m_fTargetY = destination.y;
            pRecord->m_fTargetZ = destination.z;
            pRecord->m_nTargetObject = args.target;
            CAIVariantData payload;
            payload.SetActionRecord(pRecord);
            const uint32_t self = GetObjectId();
            // The creature sends the event to itself. Its day and time come from the timeout,
            // which must still be positive here; the sign is turned only afterwards.
            pMaster->AddEvent(uint32_t(pTimer->GetDaysFromSeconds(args.timeout)),
                              uint32_t(pTimer->GetTimeOfDayFromSeconds(args.timeout)), self, self,
                              AI_EVENT_FORCED_ACTION, payload);
        }
        // The negative value marks the event as dealt with. A follow's 15 becomes -15, so the
        // queued copy skips this branch and goes on to walk; left positive, it would arm and
        // requeue itself for ever.
        args.timeout = -args.timeout;
        args.QueueFront(m_AI, group);
        return AI_ACTION_DONE;
    }

    int32_t result = AI_ACTION_IN_PROGRESS;
    CPathFinder* pFinder = PathFinder();
    CArea* pArea = GetArea();
    // Arrival is tested before the grid or the path finder is needed, so a creature already in
    // range completes even without them. With range 2 and distance 1.5 the test is 2.25 <= 4. The
    // default range of 0 needs the exact point.
    if (DistanceSquared(GetPosition(), destination) <= args.range * args.range)
        result = AI_ACTION_DONE;
    else if (pFinder == nullptr || pArea == nullptr || !pArea->GetGrid().HasCells())
    {
        // No grid, no path: the move fails where it stands rather than putting the creature at its goal.
        QOR_WARNING("CCreature::AIActionMoveToPoint(): Source or destination hex is NULL. Is the grid "
                    "properly loaded?");
        result = AI_ACTION_FAILED;
    }
    else
    {
        CGrid& grid = pArea->GetGrid();
        const Vector position = GetPosition();
        const uint32_t start = grid.GetCellAtPosition(position.x, position.y, false);
        uint32_t goal = grid.GetCellAtPosition(destination.x, destination.y, false);
        // 0xFFFFFFFF is the grid's answer for a position outside any cell, and neither end of a
        // search may have it.
        if (start == 0xFFFFFFFFu || goal == 0xFFFFFFFFu)
        {
            QOR_WARNING("CCreature::AIActionMoveToPoint(): Source or destination hex is NULL. Is the grid properly loaded?");
            result = AI_ACTION_FAILED;
        }
        else
        {
            // A target that moved far enough from the goal, for the distance left, is searched for again.
            if (pTarget != nullptr && pTarget->AsCreature() != nullptr)
            {
                const Vector there = pTarget->GetPosition();
                const uint32_t targetCell = grid.GetCellAtPosition(there.x, there.y, false);
                // The further there is to go, the more drift is put up with. With 20 left to the
                // goal, a target 5 away from it gives 20 > 20 and the path stays, while 6 gives 24
                // > 20 and a new search. With 4 left, a drift of 2 is enough.
                if (targetCell != 0xFFFFFFFFu && targetCell != goal &&
                    4u * grid.GetDistanceEstimate(targetCell, goal) > grid.GetDistanceEstimate(start, goal))
                {
                    pFinder->ClearFootprints();
                    pFinder->ResetRequest(m_PathRequest);
                    // The new goal is written into the action as well, because the next pass reads
                    // its parameters again. Otherwise it would measure the drift from the old
                    // point and throw the new path away.
                    pAction->SetFloatParameter(0, there.x);
                    pAction->SetFloatParameter(1, there.y);
                    pAction->SetFloatParameter(2, there.z);
                    args.point = there;
                    destination = there;
                    goal = targetCell;
                }
            }
            // A path already found is only walked along here; the search below belongs to the
            // first pass or to one whose request was reset.
            if (m_PathRequest.m_bSearchStarted != 0)
            {
                ++m_nPathFrames;
                result = FollowPathStep(GetFrameSeconds());
            }
            else
            {
                const uint8_t here = grid.GetCellByte(start);
                bool adjacent = false;
                // The neighbour test covers all six sides of the hex. A goal right next to a
                // blocked start needs no stepping out, unless the goal cell's own byte is 253.
                for (int32_t direction = 0; direction < 6; ++direction)
                    adjacent = adjacent || grid.GetNeighbour(start, direction) == goal;
                if (GetCutsceneWalkFlag() != 0 && (here == 255 || here == 254) &&
                    (!adjacent || grid.GetCellByte(goal) == 253))
                {
                    // Standing on a blocked cell: step out to the free neighbour nearest the destination,
                    // then walk on.
                    MoveArgs again = args;
                    // The full move is queued first and the short step or the jump second, so the
                    // step or jump runs first and the walk follows from the new place.
                    again.point = destination;
                    again.QueueFront(m_AI, group);
                    uint32_t best = 0xFFFFFFFFu;
                    float bestDistance = FLT_MAX;
                    for (int32_t direction = 0; direction < 6; ++direction)
                    {
                        const uint32_t cell = grid.GetNeighbour(start, direction);
                        if (!grid.IsCell(cell))
                            continue;
                        const uint8_t cost = grid.GetCellByte(cell);
                        // A neighbour of 253 is refused as a place to step to, although standing
                        // on 253 does not by itself bring the creature into this branch.
                        if (cost == 255 || cost == 254 || cost == 253)
                            continue;
                        const Vector centre = grid.GetCellCenter(cell);
                        // Both heights are set to zero so that only the distance on the ground
                        // decides, whatever height the cell centre or the destination has.
                        const float d = DistanceSquared(Vector{centre.x, centre.y, 0.0f},
                                                        Vector{destination.x, destination.y, 0.0f});
                        // The comparison is strict, so of two equally near cells the one with the
                        // lower direction number wins.
                        if (d < bestDistance)
                        {
                            bestDistance = d;
                            best = cell;
                        }
                    }
                    if (best != 0xFFFFFFFFu)
                    {
                        MoveArgs step = args;
                        step.point = grid.GetCellCenter(best);
                        // The height is looked up for the cell's centre once x and y are set,
                        // since the arrival test of the step compares whole positions.
                        step.point.z = pArea->GetHeightAtPoint(step.point, 1, 0);
                        // Without a target the step cannot be led off to a moving creature or a
                        // placeable's walk-to point before the blocked cell is left.
                        step.target = kInvalidObjectId;
                        // The caller's range must not carry over: with a range of 5 the step would
                        // count as arrived where it stands, still on the blocked cell.
                        step.range = 0.25f;
                        step.QueueFront(m_AI, group);
                    }
                    else
                    {
                        // With none of the six neighbours free, a jump aimed at the creature's own
                        // position goes ahead of the queued walk, in a group of its own.
                        const Vector here3 = GetPosition();
                        const uint32_t areaId = pArea->GetObjectId();
                        const int32_t zero = 0;
                        const int32_t one = 1;
                        const float radius = 1000.0f;
                        const float keep = FLT_MAX;
                        m_AI.AddActionToFront(AI_ACTION_JUMP_TO_POINT, AI_GROUP_NEW,
                                              {{AI_PARAM_FLOAT, &here3.x},
                                               {AI_PARAM_FLOAT, &here3.y},
                                               {AI_PARAM_FLOAT, &here3.z},
                                               {AI_PARAM_OBJECT, &areaId},
                                               {AI_PARAM_INT, &zero},
                                               {AI_PARAM_FLOAT, &radius},
                                               {AI_PARAM_FLOAT, &keep},
                                               {AI_PARAM_FLOAT, &keep},
                                               {AI_PARAM_INT, &one}});
                    }
                    // This return passes by the shared ending, so the creature is not sent back to
                    // idle between the step and the walk that follows it.
                    return AI_ACTION_DONE;
                }
                const int32_t limit =
                    m_bHenchman != 0 && !GameObjectServices::InCutscene() ? kHenchmanNodeLimit : -1;
                if (pFinder->StartSearch(start, goal, destination, args.target, m_PathRequest, limit, args.budget) == 0)
                    result = AI_ACTION_FAILED;
                else
                {
                    // The time is taken once the search has been accepted and before it runs, so
                    // it is set even when no path is found.
                    m_nLastPathSearchTime = GameObjectServices::GetRealTimer() != nullptr
                                                ? GameObjectServices::GetRealTimer()->GetTime()
                                                : 0;
                    // The path must be found within this one call; any other answer fails the
                    // move.
                    if (pFinder->Search(m_PathRequest) != CPathFinder::kFound)
                        result = AI_ACTION_FAILED;
                    else
                    {
                        // The frame count starts again with each new path, and the first step is
                        // taken in the same frame as the search.
                        m_nPathFrames = 0;
                        result = FollowPathStep(GetFrameSeconds());
                    }
                }
            }
            if (result == AI_ACTION_IN_PROGRESS)
            {
                static constexpr int32_t kModeAnimations[4] = {-1, 4, 12, 28};
                // An animation given with the action wins over the mode. Otherwise mode 0 gives
                // -1, which means the default animation below, and mode 2 gives 12.
                const int32_t animation = args.animation >= 0 ? args.animation : kModeAnimations[args.mode & 3];
                // An animation already playing is left running rather than restarted every step.
                if (animation < 0)
                    PlayDefaultAnimation();
                else if (m_AnimController.GetCurrent() != animation || m_pAnimBase == nullptr)
                    PlayAnimation(animation, 1.0f, 0, 0, 0);
            }
        }
    }
    // The path request must stay as it is for the next pass, so a walk still under way leaves
    // before the clean-up.
    if (result == AI_ACTION_IN_PROGRESS)
        return result;

    // Arrival and failure both end here. The request is reset so that the next move searches for
    // its own path instead of following this one; the finder is tested because the move may have
    // failed for want of it.
    ReturnToIdle(0);
    if (pFinder != nullptr)
    {
        pFinder->ClearFootprints();
        pFinder->ResetRequest(m_PathRequest);
    }
    // A forced move does not report failure; it queues another try and reports complete.
    if (args.timeout < 0.0f && result == AI_ACTION_FAILED)
    {
        const int32_t r = SharedRandom();
        // In combat the wait runs from 0 to 1 second in tenths, otherwise from 0.5 to 2.5 seconds:
        // a draw of 27 gives 27 % 11 = 5 and 0.5 seconds in a fight, or 27 % 21 = 6 and 1.1
        // seconds outside one.
        const float wait = m_bInCombat != 0 ? 0.1f * float(r % 11) : 0.5f + 0.1f * float(r % 21);
        QorLog("ForceMoveTo failed %s is waiting %f then trying again\n", GetTag().CStr(), double(wait));
        // A creature may have moved since the goal was set, so the retry heads for where it stands
        // now. If that is already within range nothing is queued and the move is over.
        if (pTarget != nullptr && pTarget->AsCreature() != nullptr)
            destination = pTarget->GetPosition();
        if (DistanceSquared(GetPosition(), destination) > args.range * args.range)
        {
            MoveArgs again = args;
            again.point = destination;
            again.timeout = kForcedMoveRetryTimeout;
            again.QueueFront(m_AI, group);
            // Queued after the move so that it runs before it; the other way round the retry would
            // start at once.
            QueueWaitFront(m_AI, group, wait);
        }
        return AI_ACTION_DONE;
    }
    // Only a fighter whose fight is driven (its combat AI acting, or a scripted move it acts in) gets out by a
    // jump; a neutral one stays where it is.
    const auto driven = [this]() {
        return m_bCombatAI != 0 || GetCombatServices().IsActing(*this, 1) || m_nScriptedMoveIndex != -1;
    };
    // Only a plain move, with a timeout of exactly zero, can end in a jump, since forced ones have
    // returned above. The area is tested because a missing area is itself one of the ways to fail.
    if (args.timeout == 0.0f && result == AI_ACTION_FAILED && m_bInCombat != 0 && !HasStatus(kStatusNoCombatJump) &&
        !IsNeutralFaction() && driven() && pArea != nullptr)
    {
        // Stuck in a fight: jump to the nearest safe point within the range.
        const Vector facing = m_Positional.GetOrientation();
        const uint32_t areaId = pArea->GetObjectId();
        const int32_t zero = 0;
        const int32_t one = 1;
        m_AI.AddActionToFront(AI_ACTION_JUMP_TO_POINT, AI_GROUP_NEW,
                              {{AI_PARAM_FLOAT, &destination.x},
                               {AI_PARAM_FLOAT, &destination.y},
                               {AI_PARAM_FLOAT, &destination.z},
                               {AI_PARAM_OBJECT, &areaId},
                               {AI_PARAM_INT, &zero},
                               {AI_PARAM_FLOAT, &args.range},
                               {AI_PARAM_FLOAT, &facing.x},
                               {AI_PARAM_FLOAT, &facing.y},
                               {AI_PARAM_INT, &zero},
                               {AI_PARAM_INT, &one}});
        // Reported as complete because the jump at the head of the queue now takes over the job of
        // getting there.
        return AI_ACTION_DONE;
    }
    return result;
}

// Tests whether the object is within reach and, if not, queues a wait, a walk and a copy of itself
// with one try less. The object is looked up again on each round, so a moving one is followed.
// Range is how near the walk stops and reach is how near counts as there.
int32_t CCreature::AIActionCheckMoveToObjectRadius(CAIAction* pAction)
{
    const uint32_t objectId = pAction->GetObjectIdParameter(0);
    CGameObject* pObject = FindObject(objectId);
    if (IsDown(this) || pObject == nullptr)
        return AI_ACTION_FAILED;
    const int32_t count = pAction->m_nParameterCount;
    const int32_t mode = count > 1 ? pAction->GetIntParameter(1) : 0;
    float range = count > 2 ? pAction->GetFloatParameter(2) : 0.0f;
    float reach = count > 3 ? pAction->GetFloatParameter(3) : 0.0f;
    const int32_t carried = count > 4 ? pAction->GetIntParameter(4) : 0;
    const int32_t skipLine = count > 5 ? pAction->GetIntParameter(5) : 0;
    int32_t budget = count > 6 ? pAction->GetIntParameter(6) : 5;
    const int32_t animation = count > 7 ? pAction->GetIntParameter(7) : -1;

    Vector point;
    float radius = 0.0f;
    GetInteractionPoint(objectId, point, radius);
    CArea* pArea = GetArea();
    if (pObject->GetArea() == nullptr || pArea == nullptr)
        return AI_ACTION_FAILED;
    // The reach rule asked with the reach radius less the interaction radius, to which it adds the
    // interaction radius back: the reach radius itself, measured to the interaction point where the walk
    // below ends. Unless skipped, a wall between the two (at chest height) puts the object out of reach.
    const float reachRadius = (reach - radius) + radius;
    Vector wallHit;
    // A nonzero answer from the walkmesh query means nothing is in the way, and zero means a wall
    // was hit. With skipLine set the query is not made at all.
    const bool lineClear =
        skipLine != 0 || pArea->GetNearestWalkmeshIntersection(GetPosition() + Vector{0, 0, 1.0f},
                                                               point + Vector{0, 0, 1.0f}, &wallHit) != 0;
    const bool inReach =
        lineClear && ReachRule::Reaches(ReachRule::HorizontalDistanceSq(GetPosition(), point), reachRadius,
                                        pObject->AsCreature() != nullptr);
    bool lineBlocked = false;
    if (pObject->AsCreature() != nullptr)
    {
        // Tested before the halving below, whose results travel in the copy. A creature behind a
        // wall with both values at 2 is tried at 1, 0.5 and 0.25, and the round that receives 0.25
        // fails here.
        if (range < 0.5f || reach < 0.5f)
            return AI_ACTION_FAILED;
        Vector hit;
        // This second line goes to the creature's own position and not to the interaction point,
        // and it is traced even when skipLine is set.
        if (pArea->GetNearestWalkmeshIntersection(GetPosition() + Vector{0, 0, 1.0f},
                                                  pObject->GetPosition() + Vector{0, 0, 1.0f}, &hit) == 0)
        {
            // Half the range makes the walk end closer to the creature, which can bring it round
            // the wall. lineBlocked also keeps this round from completing, even if the distance
            // alone would do.
            range *= 0.5f;
            reach *= 0.5f;
            lineBlocked = true;
        }
    }
    if (pObject->GetArea() == pArea && inReach && !lineBlocked)
        return AI_ACTION_DONE;
    // The old value is tested and the reduced one goes into the copy. The default of 5 allows five
    // walks; the sixth check finds 0 and gives up.
    if (budget-- <= 0)
    {
        // The rest of the group goes too, so that whatever was queued to happen at the object does
        // not run out of reach.
        m_AI.ClearActionsOfGroup(pAction->m_nGroupId);
        return AI_ACTION_FAILED;
    }
    // A player outside a cutscene is not walked by this check. It completes even though the object
    // is out of reach, and what is queued behind it goes ahead.
    if (IsPlayer() && !GameObjectServices::InCutscene())
        return AI_ACTION_DONE;
    const int16_t group = int16_t(pAction->m_nGroupId);
    // The check is queued first, the walk second and the wait last, so they run as wait, walk,
    // check.
    m_AI.AddActionToFront(AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS, group,
                          {{AI_PARAM_OBJECT, &objectId},
                           {AI_PARAM_INT, &mode},
                           {AI_PARAM_FLOAT, &range},
                           {AI_PARAM_FLOAT, &reach},
                           {AI_PARAM_INT, &carried},
                           {AI_PARAM_INT, &skipLine},
                           {AI_PARAM_INT, &budget},
                           {AI_PARAM_INT, &animation}});
    // The timeout stays at zero, so this is a plain walk: it can fail, or end in a jump during a
    // fight.
    MoveArgs move;
    move.point = point;
    move.target = objectId;
    move.mode = mode;
    move.range = range;
    move.animation = animation;
    move.QueueFront(m_AI, group);
    QueueShortWait(group);
    return AI_ACTION_DONE;
}

// Repeats a short wait, a walk away and the check itself until the creature is farther from the
// point than the distance or the tries run out. Both ends report complete; only a creature that is
// down or has no area fails.
int32_t CCreature::AIActionCheckMoveAwayFromLocation(CAIAction* pAction)
{
    CArea* pArea = GetArea();
    if (IsDown(this) || pArea == nullptr)
        return AI_ACTION_FAILED;
    const Vector point{pAction->GetFloatParameter(0), pAction->GetFloatParameter(1), pAction->GetFloatParameter(2)};
    const int32_t count = pAction->m_nParameterCount;
    const float distance = count > 4 ? pAction->GetFloatParameter(4) : 0.0f;
    int32_t budget = count > 5 ? pAction->GetIntParameter(5) : 10;
    const Vector position = GetPosition();
    // Standing at exactly the distance is not yet far enough. With the default distance of 0, any
    // spot other than the point itself completes at once.
    if (std::sqrt(DistanceSquared(position, point)) > distance)
        return AI_ACTION_DONE;
    // Unlike the object variant the budget was never counted; it is counted here so that a creature
    // that cannot get away stops trying instead of repeating for ever.
    if (budget-- <= 0)
        return AI_ACTION_DONE;
    // Must come before the requeue, which copies the action's parameters; otherwise each copy
    // would start with the full budget.
    pAction->SetIntParameter(5, budget);
    const int16_t group = int16_t(pAction->m_nGroupId);
    RequeueFront(m_AI, pAction, group);
    const Vector away = pArea->FindMoveAwayPoint(position, point, distance, m_fPersonalRadius, GetObjectId());
    // Getting its own position back means the creature has nowhere to go. No walk is queued, but
    // the wait and the check remain, so it looks again shortly with one try less.
    if (away != position)
    {
        MoveArgs move;
        move.point = away;
        move.mode = count > 3 ? pAction->GetIntParameter(3) : 0;
        move.animation = count > 6 ? pAction->GetIntParameter(6) : -1;
        move.QueueFront(m_AI, group);
    }
    QueueShortWait(group);
    return AI_ACTION_DONE;
}

// Works like the check against a location, but measures from the object's present position on
// every round, and first drops other checks against the same object so that two of them do not
// compete for the queue.
int32_t CCreature::AIActionCheckMoveAwayFromObject(CAIAction* pAction)
{
    const uint32_t objectId = pAction->GetObjectIdParameter(0);
    CGameObject* pObject = FindObject(objectId);
    if (IsDown(this) || pObject == nullptr)
        return AI_ACTION_FAILED;
    // Another check for the same object takes its whole group with it.
    for (bool removed = true; removed;)
    {
        // Each removal starts the scan again from the head, because clearing a group can take away
        // the very entry the scan stands on. The outer loop ends with the first scan that removes
        // nothing.
        removed = false;
        CQorLinkedList& queue = m_AI.GetActionQueue();
        for (QorListPosition position = queue.GetHeadPosition(); position != nullptr; position = position->next)
        {
            CAIAction* pOther = static_cast<CAIAction*>(queue.GetAtPos(position));
            if (pOther != nullptr && pOther != pAction && pOther->m_nActionId == AI_ACTION_CHECK_MOVE_AWAY_FROM_OBJECT &&
                pOther->GetObjectIdParameter(0) == objectId)
            {
                // A group that cannot be cleared stays; the scan then goes on past it.
                removed = m_AI.ClearActionsOfGroup(pOther->m_nGroupId);
                if (removed)
                    break;
            }
        }
    }
    const int32_t count = pAction->m_nParameterCount;
    const float distance = count > 2 ? pAction->GetFloatParameter(2) : 0.0f;
    int32_t budget = count > 3 ? pAction->GetIntParameter(3) : 10;
    const Vector position = GetPosition();
    const Vector there = pObject->GetPosition();
    // An object in another area counts as far enough away. A budget of 0 also completes, so the
    // default of 10 allows ten rounds.
    if (pObject->GetArea() != GetArea() || std::sqrt(DistanceSquared(position, there)) > distance || budget < 1)
        return AI_ACTION_DONE;
    --budget;
    pAction->SetIntParameter(3, budget);
    const int16_t group = int16_t(pAction->m_nGroupId);
    RequeueFront(m_AI, pAction, group);
    const Vector away = GetArea()->FindMoveAwayPoint(position, there, distance, m_fPersonalRadius, GetObjectId());
    if (away != position)
    {
        MoveArgs move;
        move.point = away;
        move.mode = count > 1 ? pAction->GetIntParameter(1) : 0;
        move.animation = count > 4 ? pAction->GetIntParameter(4) : -1;
        move.QueueFront(m_AI, group);
    }
    QueueShortWait(group);
    return AI_ACTION_DONE;
}

// Keeps following by queueing itself again on each round. What it queues runs as forced walk,
// reach check, one second's wait, then the follow again with the same parameters. It fails only
// when the object is gone or is no creature.
int32_t CCreature::AIActionFollowCreature(CAIAction* pAction)
{
    const uint32_t objectId = pAction->GetObjectIdParameter(0);
    CGameObject* pObject = FindObject(objectId);
    if (pObject == nullptr || pObject->AsCreature() == nullptr)
        return AI_ACTION_FAILED;
    if (IsPlayer() && !GameObjectServices::InCutscene())
        return AI_ACTION_DONE;
    const int32_t count = pAction->m_nParameterCount;
    const int32_t mode = count > 1 ? pAction->GetIntParameter(1) : 0;
    const float distance = count > 2 ? pAction->GetFloatParameter(2) : 0.0f;
    // The follow again in a new group, then the cycle in front of it in the group that follow opened.
    RequeueFront(m_AI, pAction, AI_GROUP_NEW);
    QueueWaitFront(m_AI, AI_GROUP_CURRENT, 1.0f);
    const int32_t one = 1;
    const int32_t zero = 0;
    // The one distance serves as both range and reach, and the check refuses a creature when
    // either is below 0.5, so a follow needs at least that. The budget is left out and defaults to
    // 5. A check that runs out clears its group, which is also the group of the queued follow.
    m_AI.AddActionToFront(AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS, AI_GROUP_CURRENT,
                          {{AI_PARAM_OBJECT, &objectId},
                           {AI_PARAM_INT, &mode},
                           {AI_PARAM_FLOAT, &distance},
                           {AI_PARAM_FLOAT, &distance},
                           {AI_PARAM_INT, &one},
                           {AI_PARAM_INT, &zero}});
    MoveArgs move;
    // This is where the creature stands now; the target id passed along lets the walk change its
    // goal when the creature moves on.
    move.point = pObject->GetPosition();
    move.target = objectId;
    move.mode = mode;
    move.range = distance;
    move.timeout = kFollowTimeout;
    move.QueueFront(m_AI, AI_GROUP_CURRENT);
    return AI_ACTION_DONE;
}

// Puts a follow in front of a copy of itself, each in its own group. When the follow ends, or its
// group is cleared by a failed reach check, the copy is still queued and starts a new follow with
// the same parameters.
int32_t CCreature::AIActionCheckFollowCreature(CAIAction* pAction)
{
    RequeueFront(m_AI, pAction, AI_GROUP_NEW);
    CAIActionArg args[CAIAction::kMaxParameters];
    const int32_t count = pAction->GetArgs(args);
    m_AI.AddActionToFront(AI_ACTION_FOLLOW_CREATURE, AI_GROUP_NEW, args, count);
    return AI_ACTION_DONE;
}

// Replaces the whole queue with one round of wandering: a walk to a random point near home, a
// wait, and a copy of this action that starts the next round. The area is checked first, so a
// failure leaves the queue untouched.
int32_t CCreature::AIActionRandomWalk(CAIAction* pAction)
{
    CGameObject* pObject = FindObject(pAction->GetObjectIdParameter(3));
    CArea* pArea = pObject != nullptr ? pObject->AsArea() : nullptr;
    if (pArea == nullptr)
        return AI_ACTION_FAILED;
    const Vector home{pAction->GetFloatParameter(0), pAction->GetFloatParameter(1), pAction->GetFloatParameter(2)};
    const int32_t radius = pAction->m_nParameterCount > 4 ? pAction->GetIntParameter(4) : 7;
    CAIActionArg args[CAIAction::kMaxParameters];
    const int32_t count = pAction->GetArgs(args);
    // The copy must be taken before the queue is cleared, which frees this action too when it is queued.
    CAIAction copy;
    // args holds pointers to the values, so each is put into the copy while the action still
    // exists. After the queue is cleared only the copy and the saved group are used.
    for (int32_t i = 0; i < count; ++i)
        CGameObject_AI::SetActionParameter(&copy, i, args[i].m_nType, args[i].m_pValue);
    copy.m_nParameterCount = uint16_t(count);
    copy.m_nActionId = pAction->m_nActionId;
    const int16_t group = int16_t(pAction->m_nGroupId);
    m_AI.ClearAllActions();
    RequeueFront(m_AI, &copy, group);
    // Below level 0 the creature does not walk and merely asks again after 15 seconds.
    if (m_AI.GetAILevel() < 0)
    {
        QueueWaitFront(m_AI, group, 15.0f);
        return AI_ACTION_DONE;
    }
    QueueWaitFront(m_AI, group, 3.0f);
    // Radius 7 gives a span of 15, and a draw of 20 gives 20 % 15 - 7 = -2. Offsets are whole
    // units, drawn for x and y apart, so the points fill a square around home and not a circle. A
    // radius of zero or less still leaves a span of 1, so the remainder never divides by zero.
    const int32_t span = 2 * (radius > 0 ? radius : 0) + 1;
    const int32_t r1 = SharedRandom();
    const int32_t r2 = SharedRandom();
    Vector target{home.x + float(r1 % span - radius), home.y + float(r2 % span - radius), 0.0f};
    // The height can only be looked up once x and y are known.
    target.z = pArea->GetHeightAtPoint(target, 1, 0);
    const Vector position = GetPosition();
    Vector direction = target - position;
    float length = Vector::Length(direction);
    // A target on the creature's own position has no direction, and dividing by its length of zero
    // must be avoided.
    if (length > 0.0f)
        direction = direction * (1.0f / length);
    CPathFinder* pFinder = PathFinder();
    // The wait and the copy are queued already, so giving up on a walk here costs one round and
    // not the wandering itself.
    if (pFinder == nullptr || !pArea->GetGrid().HasCells())
        return AI_ACTION_DONE;
    // The way is shortened by a quarter until it is clear: 8, 6, 4.5 and so on, measured from
    // where the creature stands. Below 0.5 the walk is dropped for this round, which also makes
    // sure the loop ends.
    while (pFinder->IsLineClear(position, target, m_PathRequest, 1) == 0)
    {
        length *= 0.75f;
        if (length < 0.5f)
            return AI_ACTION_DONE;
        target = position + direction * length;
    }
    MoveArgs move;
    move.point = target;
    move.QueueFront(m_AI, group);
    return AI_ACTION_DONE;
}

// Moves the creature one frame along its slide and settles what happens when it ends. The slide
// may be driven by the combat move state or, when there is none, by the action's parameters alone,
// so pMove can be null throughout.
int32_t CCreature::AIActionSlideToPoint(CAIAction* pAction)
{
    CCombatMoveState* pMove = m_pCombatReaction.get();
    const int32_t kind = pMove != nullptr ? pMove->m_nKind : 0;
    // A fallen creature slides on only when the blow itself carries it.
    if (IsDown(this) && kind != CCombatMoveState::kKindLunge && kind != CCombatMoveState::kKindKnockBack)
        return AI_ACTION_DONE;
    const Vector target{pAction->GetFloatParameter(0), pAction->GetFloatParameter(1), pAction->GetFloatParameter(2)};
    int32_t result = AI_ACTION_IN_PROGRESS;
    // A move with an id lasts only as long as the animation queue is busy; once that is idle or
    // missing, the slide ends as complete wherever the creature has got to.
    if (pMove != nullptr && pMove->m_nMoveId != -1 && (m_pAnimQueue == nullptr || !m_pAnimQueue->IsBusy()))
        result = AI_ACTION_DONE; // the move that drove it has played out
    else
        result = SlideStep(pAction, target, pMove);

    // For a knock-back, a failed step means something stood in the way. Only a creature still up
    // and with health left staggers. The result stays failed and goes on to the clean-up below.
    if (result == AI_ACTION_FAILED && pMove != nullptr && kind == CCombatMoveState::kKindKnockBack && !IsDown(this) &&
        m_fHealth > 0.0f)
    {
        // Knocked into something: the impact shows, the queue plays the stagger next, and the move ends.
        CCrustEffect::Create(kSlideImpactCrust, GetObjectId(), 1, -1, 1, 0, 1);
        if (m_pAnimQueue != nullptr)
        {
            CAnimQueueEntry stagger;
            stagger.m_nAnimation = 1;
            m_pAnimQueue->QueueEntry(&stagger, 0);
        }
        pMove->Stop();
        const Vector position = GetPosition();
        const float gap = Vector::Length(position - pMove->m_vTarget);
        // Stopping within 1.5 of the target counts as arriving, but a short move must also come
        // within a fifth of its length. A move of 4 with a gap of 1.4 has arrived; a move of 0.8
        // with a gap of 0.3 has not, as its limit is 0.16.
        if (gap <= 1.5f && (pMove->m_fDistance > 1.0f || gap <= 0.2f * pMove->m_fDistance))
            pMove->m_bArrived = true;
    }
    // Complete and failed slides both pass here, while the early return for a fallen creature does
    // not.
    if (result != AI_ACTION_IN_PROGRESS)
    {
        SetStatus(7, 0, -1, 2.0f);
        SetStatus(6, 0, -1, 2.0f);
        if (kind == CCombatMoveState::kKindCrusted)
            CCrustEffect::End(CCrustEffect::Find(GetObjectId(), kSlideImpactCrust));
    }
    return result;
}

// Takes one step in a straight line with no path finding. It fails when the creature is held up,
// completes at or past the target, and otherwise reports in progress; the caller deals with the
// consequences.
int32_t CCreature::SlideStep(CAIAction* pAction, const Vector& target, const CCombatMoveState* pMove)
{
    const float speed = pAction->GetFloatParameter(3);
    float dt = GetFrameSeconds();
    // A long frame is replaced by a thirtieth of a second and not cut to the limit, so a stall
    // causes no leap: at speed 6 a frame of 0.25 seconds moves the creature 0.2 instead of 1.5.
    if (dt >= 0.1f)
        dt = 1.0f / 30.0f;
    float step = dt * speed;
    // In focus mode the slide keeps pace with the body's animation (or, held by status 1, with the focus time).
    const IApplication* pApp = GameObjectServices::GetApplication();
    if (pApp != nullptr && pApp->GetFocusCreatureId() != kInvalidObjectId)
    {
        const Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
        const char* name = nullptr;
        float time = 0.0f;
        float length = 0.0f;
        int32_t flags = 0;
        float rate = 1.0f;
        // Status 1 replaces the step, while a playing body animation scales the one already worked
        // out. With neither, the plain step stands. dt is the limited frame time in each case.
        if (HasStatus(1))
            step = m_FocusMeter.m_fTimeFactor * dt * speed;
        else if (pBody != nullptr && pBody->GetTopInstance(&name, &time, &length, &flags, &rate) != nullptr)
            step *= m_fAnimationSpeed * rate;
    }
    const Vector start = GetPosition();
    Vector direction = target - start;
    const float length = Vector::Length(direction);
    if (length > 0.0f)
        direction = direction * (1.0f / length);
    // The step is not shortened to the distance left, so the last one may pass the target; the
    // test at the end allows for that.
    const Vector next = start + direction * step;
    // Covering less than 85 percent of the step counts as being blocked: a step of 0.2 must move
    // the creature at least 0.17. The comparison is strict, so a frame of zero length does not
    // fail by it.
    if (MoveToValidPoint(next, nullptr) == 0 || Vector::Length(GetPosition() - start) < 0.85f * step)
        return AI_ACTION_FAILED;
    // Past the point along the move's own direction counts as there (the slide's when no move drives it).
    const Vector along =
        pMove != nullptr && Vector::Dot(pMove->m_vDirection, pMove->m_vDirection) > 0.0f ? pMove->m_vDirection : direction;
    const Vector rest = target - GetPosition();
    // 0.0625 is 0.25 squared, so within a quarter of a unit is there. A negative product means the
    // target now lies behind the creature: one that has overshot by 0.3 completes instead of
    // turning back.
    if (Vector::Dot(rest, rest) < 0.0625f || Vector::Dot(rest, along) < 0.0f)
        return AI_ACTION_DONE;
    return AI_ACTION_IN_PROGRESS;
}

// Takes the same parameters as a slide, the target point and then the speed, and ends in the same
// way.
int32_t CCreature::AIActionCombatMove(CAIAction* pAction)
{
    return AIActionSlideToPoint(pAction);
}
