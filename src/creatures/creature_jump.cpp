// The creature's jump actions: a jump puts the creature at once on a standing point near a point or an
// object of the active area, facing a given way, and then it waits 0.75 s before its next action.
#include "creatures/creature.h"

#include "base/d3dlog.h"
#include "combat/combatanimqueue.h"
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
// A fighter's jump shows this effect and fades the creature in over this time.
constexpr uint16_t kJumpEffect = 8020;
constexpr float kJumpFadeSeconds = 3.0f;

void QueueJumpWait(CGameObject_AI& ai, int16_t group)
{
    float seconds = kJumpWait;
    ai.AddActionToFront(AI_ACTION_WAIT, group, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &kWaitForever}});
}

CPathFinder* JumpPathFinder()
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

void CCreature::StartFadeIn(uint16_t effect, float seconds)
{
    m_VisualEffects.CreateVisualEffect(effect, 1, 3, nullptr, 0.0f, -1, CQorString("HeadBone"), CQorString("Root"),
                                       Vector());
    SetModelAlpha(0.0f);
    m_fArrivalFadeLeft = m_fArrivalFadeSeconds = seconds;
}

bool CCreature::IsFightingWithCombatAI() const
{
    return m_bInCombat != 0 && m_bCombatAI != 0;
}

int32_t CCreature::AIActionJumpToPoint(CAIAction* pAction)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr || GetArea() != pArea || pAction->m_nParameterCount < 3)
        return AI_ACTION_FAILED;
    if (CPathFinder* pFinder = JumpPathFinder())
    {
        pFinder->ClearFootprints();
        pFinder->ResetRequest(m_PathRequest);
    }
    ReturnToIdle(0);

    const uint16_t count = pAction->m_nParameterCount;
    Vector point{pAction->GetFloatParameter(0), pAction->GetFloatParameter(1), pAction->GetFloatParameter(2)};
    const float radius = count > 5 ? pAction->GetFloatParameter(5) : kDefaultJumpRadius;
    const Vector before = GetPosition();
    Vector facing = GetOrientation();
    if (count > 6)
        facing.x = pAction->GetFloatParameter(6);
    if (count > 7)
        facing.y = pAction->GetFloatParameter(7);
    const bool refuseFences = count > 9 && pAction->GetIntParameter(9) != 0;
    // Only the player's search reads the flag, and only for its own time.
    m_bJumpHexTest = IsPlayer() && count > 8 ? pAction->GetIntParameter(8) : 0;
    if (GetCutsceneWalkFlag() != 0)
    {
        Vector safe;
        const int found =
            pArea->FindSafePointNear(point.x, point.y, point.z, radius, this, 0.5f, safe, nullptr, 1, 1, 1);
        if (found == 0)
        {
            m_bJumpHexTest = 0;
            D3DLogPrintf("Jumping To Point:Cannot find safe point\n");
            return AI_ACTION_FAILED;
        }
        point = safe;
    }
    m_bJumpHexTest = 0;
    D3DLogPrintf("Jumping To Point: %s found safe point at %f %f\n", GetTag().CStr(), point.x, point.y);
    if (m_bInCombat != 0 && refuseFences && CanCrossTriggersTo(point) == 0)
    {
        if (m_pAnimQueue != nullptr)
            m_pAnimQueue->Flush(0, 0);
        D3DLogPrintf("Jumping To Point:Cannot find safe point\n");
        return AI_ACTION_FAILED;
    }
    // The largest finite value in either component asks to face along the jump.
    if (facing.x == FLT_MAX || facing.y == FLT_MAX)
        facing = FlatUnit(point - before, GetOrientation());
    // Placing the creature also brings its triggers up to date.
    SetPosition(point, 1);
    // A fighter appears where it lands instead of blinking across.
    if (IsFightingWithCombatAI())
        StartFadeIn(kJumpEffect, kJumpFadeSeconds);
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
    if (IsFightingWithCombatAI() && CanCrossTriggersTo(point) == 0)
    {
        if (m_pAnimQueue != nullptr)
            m_pAnimQueue->Flush(0, 0);
        D3DLogPrintf("Jumping To Point:Cannot find safe point\n");
        return AI_ACTION_FAILED;
    }
    SetOrientation(facing, 1, 0, 360.0f);
    SetPosition(point, 1);
    if (IsFightingWithCombatAI())
        StartFadeIn(kJumpEffect, kJumpFadeSeconds);
    QueueJumpWait(m_AI, int16_t(pAction->m_nGroupId));
    return AI_ACTION_DONE;
}
