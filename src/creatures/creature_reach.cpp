// How a creature reaches an object it is to use: where it stands for it, whether it is close enough, and
// the queued walk that brings it there.
//
// Until placeables report walk-to points, a creature stands kInteractionDistance from the object on the
// line toward itself and reaches the object from within kReachRadius of that point.
#include "creatures/creature.h"

#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"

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
    if (pObject == nullptr || pObject->GetPositional() == nullptr)
        return 0;
    const Vector target = pObject->GetPosition();
    Vector toCreature = GetPosition() - target;
    toCreature.z = 0.0f;
    Vector::Normalize(toCreature);
    point = target + toCreature * kInteractionDistance;
    radius = kReachRadius;
    return 1;
}

bool CCreature::IsInReachOf(uint32_t objectId, float radius, int32_t /*unused*/, float slack)
{
    CGameObject* pObject = FindObject(objectId);
    if (pObject == nullptr || pObject->GetPositional() == nullptr || pObject->GetArea() != GetArea())
        return false;
    // Measured from the interaction point, where the queued walk ends: a walk that arrives within the
    // radius of that point must find the object in reach, or the action would queue the same walk again
    // and again without the creature moving.
    Vector point;
    float interaction = 0.0f;
    if (GetInteractionPoint(objectId, point, interaction) == 0)
        return false;
    Vector offset = GetPosition() - point;
    offset.z = 0.0f;
    const float reach = radius + slack;
    return Vector::LengthSquared(offset) <= reach * reach;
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

