// How a creature reaches an object it is to use: where it stands for it, whether it is close enough, and
// the queued walk that brings it there.
#include "creatures/creature.h"
#include "creatures/reachrule.h"

#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "objects/proximityqueries.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/trigger.h"

using GameObjectServices::FindObject;

namespace
{
// The player's creature is moved by its input, except while a cutscene runs.
bool IgnoresQueuedMoves(CCreature* pCreature)
{
    if (pCreature->AsPlayerCreature() == nullptr)
        return false;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign == nullptr || pCampaign->GetCutsceneDepth() <= 0;
}
} // namespace

int32_t CCreature::GetInteractionPoint(uint32_t objectId, Vector& point, float& radius)
{
    CGameObject* pObject = FindObject(objectId);
    if (pObject == nullptr || pObject->GetPositional() == nullptr || pObject->GetArea() == nullptr)
        return 0;
    radius = GetPersonalRadius();
    point = pObject->GetPosition();
    if (pObject->AsCreature() != nullptr)
    {
        // Another creature is used from where it stands, whatever the size of the one asking.
        radius = ReachRule::kCreatureRadius;
        return 1;
    }
    if (CTrigger* pTrigger = pObject->AsTrigger())
    {
        if (pTrigger->GetStaticCResObject() != nullptr && pTrigger->GetIsAreaTransition() != 0)
            return 1;
        pTrigger->GetGeometry().GetFirstVertex(point);
        radius += 0.5f;
        return 1;
    }
    if (CArtPlaceable* pPlaceable = pObject->AsPlaceable())
    {
        // The placeable's use point nearest to the creature, turned with its model.
        CProximityWorld& world = GetProximityWorld();
        if (const Vector* local = world.GetNearestWalkToPoint(*pPlaceable, GetPosition()))
        {
            Vector turned;
            Quaternion::Rotate(turned, world.GetModelOrientation(*pPlaceable), *local);
            point = turned + pPlaceable->GetPosition();
        }
    }
    return 1;
}

bool CCreature::IsInReachOf(uint32_t objectId, float extra, int32_t skipLineTest, float /*unused*/)
{
    CGameObject* pObject = FindObject(objectId);
    CArea* pArea = GetArea();
    if (pObject == nullptr || pArea == nullptr || pObject->GetArea() != pArea)
        return false;
    // An area transition is reached by standing on it.
    if (CTrigger* pTrigger = pObject->AsTrigger();
        pTrigger != nullptr && pTrigger->GetStaticCResObject() != nullptr && pTrigger->GetIsAreaTransition() != 0)
        return pTrigger->GetGeometry().ContainsPoint(GetPosition());
    Vector point;
    float radius = 0.0f;
    if (GetInteractionPoint(objectId, point, radius) == 0)
        return false;
    // A wall between the two, at chest height, puts the object out of reach.
    Vector hit;
    if (skipLineTest == 0 &&
        pArea->GetNearestWalkmeshIntersection(GetPosition() + Vector{0.0f, 0.0f, 1.0f},
                                              point + Vector{0.0f, 0.0f, 1.0f}, &hit) == 0)
        return false;
    return ReachRule::Reaches(ReachRule::HorizontalDistanceSq(GetPosition(), point), radius + extra,
                              pObject->AsCreature() != nullptr);
}

namespace
{
int32_t QueueMove(CCreature* pCreature, bool front, int16_t groupId, const Vector& point, uint32_t objectId,
                  int32_t flags, float radius, float value, int32_t a, int32_t b)
{
    if (IgnoresQueuedMoves(pCreature))
        return 1;
    CGameObject_AI* pAI = pCreature->GetAI();
    const int32_t keptFlags = flags & 3;
    const CAIActionArg args[] = {
        {AI_PARAM_FLOAT, &point.x},   {AI_PARAM_FLOAT, &point.y}, {AI_PARAM_FLOAT, &point.z},
        {AI_PARAM_OBJECT, &objectId}, {AI_PARAM_INT, &keptFlags}, {AI_PARAM_FLOAT, &radius},
        {AI_PARAM_FLOAT, &value},     {AI_PARAM_INT, &a},         {AI_PARAM_INT, &b},
    };
    const int32_t count = static_cast<int32_t>(sizeof(args) / sizeof(args[0]));
    if (front)
        pAI->AddActionToFront(AI_ACTION_MOVE_TO_POINT, groupId, args, count);
    else
        pAI->AddAction(AI_ACTION_MOVE_TO_POINT, groupId, args, count);
    pAI->FaceObject(kInvalidObjectId);
    return 1;
}
} // namespace

int32_t CCreature::AddPositionAction(int16_t groupId, const Vector& point, uint32_t objectId, int32_t flags,
                                     float radius, float value, int32_t a, int32_t b)
{
    return QueueMove(this, false, groupId, point, objectId, flags, radius, value, a, b);
}

int32_t CCreature::AddPositionActionToFront(int16_t groupId, const Vector& point, uint32_t objectId,
                                            int32_t flags, float radius, float value, int32_t a, int32_t b)
{
    return QueueMove(this, true, groupId, point, objectId, flags, radius, value, a, b);
}

