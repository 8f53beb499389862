// The creature's own movement primitives: its speed, plain and checked position updates, the standing-
// point move, and the step that walks it along the path of its path request.
#include "creatures/creature.h"

#include "base/qordebug.h"
#include "combat/styletable.h"
#include "creatures/animationsystem.h"
#include "creatures/playercontrol.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "world/area.h"
#include "world/hexgrid.h"
#include "world/pathfinder.h"

#include <algorithm>
#include <cmath>

namespace
{
// Statuses of the fighting pace: 72 keeps it out of a fight, 93 marks the player steering by the stick.
constexpr int kStatusCombatPace = 72;
constexpr int kStatusSteering = 93;
// A fighter moves at up to this many times its style's pace.
constexpr float kCombatPaceLimit = 1.3f;
// Frame times at or above this step as one thirtieth of a second.
constexpr float kLongFrame = 0.1f;
constexpr float kFallbackFrame = 1.0f / 30.0f;
} // namespace

float CCreature::GetStyleReferenceSpeed(float walk) const
{
    const CStyleTableEntry* pRecord = CStyleTable::Shared().GetRecord(m_nCurrentStyleId);
    return pRecord != nullptr && pRecord->GetReferenceSpeed() > 0.0f ? pRecord->GetReferenceSpeed() : walk;
}

float CCreature::GetMoveRate(int32_t applyState)
{
    const float run = m_Gaits.m_fRun * m_Gaits.m_fMoveScale;
    if (HasStatus(kStatusCombatPace) || IsEngaged())
    {
        const float base = GetStyleReferenceSpeed(m_Gaits.m_fWalk) * m_Gaits.m_fMoveScale;
        const float limit = kCombatPaceLimit * base;
        if (!IsPlayer())
            return limit * m_fAnimationSpeed;
        // The player's stick opens the pace up toward the run; letting go faces the target again.
        const CPlayerControl* pControl = static_cast<const CPlayerCreature*>(this)->GetPlayerControl();
        const float t = pControl != nullptr ? CPlayerControl::SpeedFactor(pControl->GetStickX(), pControl->GetStickY())
                                            : 0.0f;
        const bool steering = HasStatus(kStatusSteering);
        if (t > 0.0f)
            SetStatus(kStatusSteering, 1, -1, 2.0f);
        else
        {
            SetStatus(kStatusSteering, 0, -1, 2.0f);
            if (steering)
                FaceTarget(nullptr, 1, 0);
        }
        const float rate = base + (run - base) * t;
        return std::max(limit, rate) * m_fAnimationSpeed;
    }
    if (applyState != 0)
    {
        if (HasStatus(kStatusFocusMode))
            return 1.5f * run * m_fAnimationSpeed;
        if (IsBadlyHurt())
            return m_Gaits.m_fWalk * m_Gaits.m_fMoveScale * m_fAnimationSpeed;
    }
    return run * m_fAnimationSpeed;
}

CGameObject* CCreature::GetCurrentTarget() const
{
    const uint32_t id = GetCurrentTargetId();
    if (id == kInvalidObjectId || id == GetObjectId())
        return nullptr;
    // Looked up each time: a target deleted meanwhile is simply no target.
    return GameObjectServices::FindObject(id);
}

bool CCreature::IsTargetWithin(float distanceSq) const
{
    CGameObject* pTarget = GetCurrentTarget();
    if (pTarget == nullptr || pTarget->GetPositional() == nullptr)
        return false;
    const Vector offset = pTarget->GetPosition() - m_Positional.GetPosition();
    return Vector::LengthSquared(offset) <= distanceSq;
}

void CCreature::SetPosition(const Vector& position, int32_t onGround)
{
    if (onGround != 0)
        m_Positional.SetPositionOnGround(position, GetArea());
    else
        m_Positional.SetPosition(position);
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SetPosition(m_Positional.GetPosition());
    m_vLastSetPosition = position;
    // Placed, not walked: triggers are left and entered without asking them.
    UpdateTriggersForMove(m_Positional.GetPosition(), true);
}

int32_t CCreature::TryMoveTo(const Vector& point, int32_t onGround)
{
    if (AppliedFloorEffect(point))
        return 1;
    if (HasStatus(kStatusNoChecks))
    {
        m_Positional.SetPosition(point);
        if (m_pAnimBase != nullptr)
            m_pAnimBase->SetPosition(point);
        return 1;
    }
    if (CanCrossTriggersTo(point) == 0)
        return 0;
    if (HasStatus(kStatusHeld) && !HasStatus(kStatusForcedMove))
        return 0;
    SetPosition(point, onGround);
    return 1;
}

int32_t CCreature::MoveToValidPoint(const Vector& point, Vector* pOut)
{
    CArea* pArea = GetArea();
    if (pArea == nullptr)
        return 0;
    Vector found;
    if (pArea->FindSafePointNear(point.x, point.y, point.z, m_fPersonalRadius + 0.5f, this, 0.5f, found, nullptr, 1, 1,
                                 0) == 0)
        return 0;
    if (pOut != nullptr)
    {
        *pOut = found;
        return 1;
    }
    return TryMoveTo(found, 0);
}

int32_t CCreature::FollowPathStep(float frameTime)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CPathFinder* pFinder = pCampaign != nullptr ? pCampaign->GetPathFinder() : nullptr;
    CArea* pArea = GetArea();
    if (pFinder == nullptr || pArea == nullptr)
        return AI_ACTION_DONE;
    CGrid& grid = pArea->GetGrid();
    const bool cutscene = pCampaign->GetCutsceneDepth() > 0;
    const auto finish = [&](int32_t result) {
        if (result != AI_ACTION_IN_PROGRESS)
        {
            pFinder->ClearFootprints();
            pFinder->ResetRequest(m_PathRequest);
        }
        return result;
    };

    // Speed: a fixed one, else the appearance's rate for the kind of the current animation.
    float speed = m_PathRequest.m_fFixedSpeed;
    if (speed == 0.0f)
    {
        const CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem();
        const int32_t current = m_AnimController.GetCurrent();
        int32_t kind = 0;
        float factor = 1.0f;
        if (pSystem != nullptr)
        {
            CAnimationContainer& table = const_cast<CAnimationSystem*>(pSystem)->GetAnimations();
            kind = table.GetKind(current, nullptr);
            factor = table.GetMoveFactor(current, nullptr);
        }
        float rate = m_Gaits.m_fWalk;
        if (kind == 2 || kind == 17)
            rate = m_Gaits.m_fSneak;
        else if (kind == 4 || kind == 19)
            rate = m_Gaits.m_fJog;
        else if (kind == 5 || kind == 20)
            rate = m_Gaits.m_fRun;
        speed = rate * m_Gaits.m_fMoveScale * factor;
    }
    m_fMoveRate = speed;
    const float dt = frameTime < kLongFrame ? frameTime : kFallbackFrame;
    const float step = speed * m_fAnimationSpeed * dt;

    const Vector position = GetPosition();
    CPathNode* pNode = m_PathRequest.m_Path.m_pHead;
    Vector target = pNode != nullptr ? grid.GetCellCenter(pNode->m_nCell) : m_PathRequest.m_vGoalPoint;
    const float ground = pArea->GetHeightAtPoint(target, 1, 0);
    target.z = ground != CArea::kNoGroundHeight ? ground : position.z;
    Vector direction{target.x - position.x, target.y - position.y, 0.0f};
    const float distance = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (distance > 0.0f)
        direction = direction * (1.0f / distance);
    // Never overshoot the node.
    Vector next = position + direction * std::min(step, distance);
    next.z = position.z;

    const auto isBlocked = [&grid](const Vector& point) {
        const uint8_t cost = grid.GetCellByte(grid.GetCellAtPosition(point.x, point.y, false));
        return cost == 255 || cost == 254;
    };
    const bool walkBlind = cutscene && m_bCutsceneWalk == 0;
    bool blocked = isBlocked(next);
    if (blocked && !walkBlind)
    {
        // A corner of a blocked cell (or a creature's footprint) is passed by looking one cell edge further on.
        next = next + direction * grid.GetEdge();
        blocked = isBlocked(next);
    }
    // The player, once on a blocked cell, may always walk off it.
    const bool playerOnBlocked = IsPlayer() && isBlocked(position);
    if (!walkBlind && !playerOnBlocked && (blocked || IsPointFree(next, 0, kInvalidObjectId) == 0))
    {
        ReturnToIdle(0);
        return finish(AI_ACTION_FAILED);
    }

    if (m_PathRequest.m_bNoTurn == 0 && distance > 0.0f)
    {
        m_AI.FaceObject(kInvalidObjectId);
        // The creature turns before it walks on: while the turn is under way it stays where it is.
        if (SetOrientation(direction, 0, 0, 15.0f) == 0)
            return AI_ACTION_IN_PROGRESS;
    }
    if (TryMoveTo(next, 1) == 0)
        return finish(AI_ACTION_DONE);
    // Idle creatures on the way to the next pivot step aside (unless this mover never asks them): as the path
    // starts, and at each pivot below.
    const auto askAside = [&](const Vector& pivot) {
        if ((GetFlags() & 0x40u) == 0)
            pArea->ClearPathOfCreatures(this, GetPosition(), pivot, m_fPersonalRadius);
    };
    if (m_nPathFrames == 0)
        askAside(pNode != nullptr ? target : m_PathRequest.m_vGoalPoint);

    // The node is reached when the creature stands on its centre.
    if (pNode != nullptr && distance <= step)
    {
        m_PathRequest.m_Path.m_pHead = pNode->m_pNext;
        --m_PathRequest.m_Path.m_nCount;
        pNode->m_pNext = nullptr;
        pFinder->ReleaseNode(pNode);
        const CPathNode* pNext = m_PathRequest.m_Path.m_pHead;
        const Vector pivot = pNext != nullptr ? grid.GetCellCenter(pNext->m_nCell) : m_PathRequest.m_vGoalPoint;
        CPlayerCreature* pPlayer = pCampaign->GetPlayerCreature();
        if (!IsPlayer() && pPlayer != nullptr && pPlayer->GetAI() != nullptr)
        {
            const int32_t action = pPlayer->GetAI()->GetCurrentAction();
            const Vector there = pPlayer->GetPosition();
            const float dx = pivot.x - there.x;
            const float dy = pivot.y - there.y;
            const float radius = pPlayer->GetPersonalRadius();
            if (action != AI_ACTION_MOVE_TO_POINT && action != AI_ACTION_JUMP_TO_OBJECT &&
                dx * dx + dy * dy < radius * radius)
                QOR_WARNING("Pivot point on NPC path is within stationary PC's personal space");
        }
        askAside(pivot);
    }
    const Vector goal = m_PathRequest.m_vGoalPoint;
    const float dx = goal.x - GetPosition().x;
    const float dy = goal.y - GetPosition().y;
    if (m_PathRequest.m_Path.m_pHead == nullptr && dx * dx + dy * dy <= m_PathRequest.m_fArrivalDistanceSquared)
    {
        if (!HasStatus(kStatusForcedMove))
            ReturnToIdle(0);
        return finish(AI_ACTION_DONE);
    }
    return AI_ACTION_IN_PROGRESS;
}

int32_t CCreature::GetCutsceneWalkFlag() const
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr || pCampaign->GetCutsceneDepth() <= 0)
        return 1;
    return m_bCutsceneWalk;
}
