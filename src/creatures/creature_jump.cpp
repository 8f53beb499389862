// The creature's jump actions: a jump puts the creature at once on a standing point near a point or an
// object of the active area, facing a given way, and then it waits 0.75 s before its next action.
#include "creatures/creature.h"

#include "base/d3dlog.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/proximityqueries.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/pathfinder.h"

#include <cfloat>

using GameObjectServices::FindObject;

namespace
{
constexpr float kDefaultJumpRadius = 3.0f;
constexpr float kObjectJumpRadius = 20.0f;
constexpr float kJumpWait = 0.75f;
constexpr int32_t kWaitForever = 2147483647;
// How far before an art placeable's walk-to point a jump to it lands.
constexpr float kPlaceableStandOff = 1.2f;

void QueueJumpWait(CGameObject_AI& ai, int16_t group)
{
    float seconds = kJumpWait;
    ai.AddActionToFront(AI_ACTION_WAIT, group, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &kWaitForever}});
}

CPathFinder* PathFinder()
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPathFinder() : nullptr;
}

Vector FlatUnit(Vector v, const Vector& fallback)
{
    v.z = 0.0f;
    if (Vector::IsZero(v))
        return fallback;
    Vector::Normalize(v);
    return v;
}
} // namespace

int32_t CCreature::AIActionJumpToPoint(CAIAction* pAction)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr || GetArea() != pArea || pAction->m_nParameterCount < 3)
        return AI_ACTION_FAILED;
    if (CPathFinder* pFinder = PathFinder())
    {
        pFinder->ClearFootprints();
        pFinder->ResetRequest(m_PathRequest);
    }
    ReturnToIdle(0);

    Vector point{pAction->GetFloatParameter(0), pAction->GetFloatParameter(1), pAction->GetFloatParameter(2)};
    const float radius = pAction->m_nParameterCount > 5 ? pAction->GetFloatParameter(5) : kDefaultJumpRadius;
    const Vector before = GetPosition();
    Vector facing = GetOrientation();
    if (pAction->m_nParameterCount > 7)
    {
        facing.x = pAction->GetFloatParameter(6);
        facing.y = pAction->GetFloatParameter(7);
    }
    if (GetCutsceneWalkFlag() != 0)
    {
        Vector safe;
        if (pArea->FindSafePointNear(point.x, point.y, point.z, radius, this, 0.5f, safe, nullptr, 1, 1, 1) == 0)
        {
            D3DLogPrintf("Jumping To Point:Cannot find safe point\n");
            return AI_ACTION_FAILED;
        }
        point = safe;
    }
    D3DLogPrintf("Jumping To Point: %s found safe point at %f %f\n", GetTag().CStr(), point.x, point.y);
    // The largest finite value in either component asks to face along the jump.
    if (facing.x == FLT_MAX || facing.y == FLT_MAX)
        facing = FlatUnit(point - before, GetOrientation());
    SetPosition(point, 1);
    SetOrientation(FlatUnit(facing, Vector{1.0f, 0.0f, 0.0f}), 1, 0, 360.0f);
    QueueJumpWait(m_AI, int16_t(pAction->m_nGroupId));
    return AI_ACTION_DONE;
}

int32_t CCreature::AIActionJumpToObject(CAIAction* pAction)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    CGameObject* pTarget = FindObject(pAction->GetObjectIdParameter(0));
    if (pArea == nullptr || pTarget == nullptr || pTarget->GetPositional() == nullptr || pTarget->GetArea() != pArea)
        return AI_ACTION_FAILED;

    Vector point = pTarget->GetPosition();
    // An object that offers no facing of its own leaves the creature facing the way it did.
    Vector facing = GetOrientation();
    if (CArtPlaceable* pPlaceable = pTarget->AsPlaceable())
    {
        const Vector placeableFacing = FlatUnit(pPlaceable->GetOrientation(), Vector{0.0f, 1.0f, 0.0f});
        CProximityWorld& world = GetProximityWorld();
        Vector walkTo = point;
        if (const Vector* local = world.GetNearestWalkToPoint(*pPlaceable, point - placeableFacing))
        {
            Vector turned;
            Quaternion::Rotate(turned, world.GetModelOrientation(*pPlaceable), *local);
            walkTo = turned + point;
        }
        const Vector placeablePosition = point;
        point = walkTo - placeableFacing * kPlaceableStandOff;
        facing = FlatUnit(point - placeablePosition, facing);
    }
    else if (pTarget->GetObjectType() == kObjectTypeWaypoint)
    {
        facing = FlatUnit(pTarget->GetOrientation(), facing);
    }

    ReturnToIdle(0);
    if (GetCutsceneWalkFlag() != 0)
    {
        Vector safe;
        if (pArea->FindSafePointNear(point.x, point.y, point.z, kObjectJumpRadius, this, 0.5f, safe, nullptr, 1, 1,
                                     1) == 0)
        {
            D3DLogPrintf("Jumping To Point:Cannot find safe point\n");
            return AI_ACTION_FAILED;
        }
        point = safe;
    }
    D3DLogPrintf("Jumping To Point:Found safe point at %f %f\n", point.x, point.y);
    SetOrientation(facing, 1, 0, 360.0f);
    SetPosition(point, 1);
    QueueJumpWait(m_AI, int16_t(pAction->m_nGroupId));
    return AI_ACTION_DONE;
}
