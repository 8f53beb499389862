// The creature's side of the AI part: its own action handlers and the turning, head tracking and
// animation calls that the action queue makes.
//
// The movement actions live in creatures/creature_actions.cpp and the jumps in creatures/creature_jump.cpp.
// Until turning and casting join, a facing action turns the creature at once and a spell fails.
#include "creatures/creature.h"

#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"

#include <cmath>

using GameObjectServices::FindObject;

namespace
{
// The point in parameters 0 to 2 (three floats).
Vector PointOf(const CAIAction* pAction)
{
    return {pAction->GetFloatParameter(0), pAction->GetFloatParameter(1), pAction->GetFloatParameter(2)};
}
} // namespace





int32_t CCreature::AIActionSetFacing(CAIAction* pAction)
{
    CGameObject* pTarget = FindObject(pAction->GetObjectIdParameter(0));
    if (pTarget == nullptr || pTarget->GetPositional() == nullptr)
        return AI_ACTION_FAILED;
    Vector direction = pTarget->GetPosition() - GetPosition();
    direction.z = 0.0f;
    Vector::Normalize(direction);
    SetOrientation(direction, 0, 0, 360.0f);
    return AI_ACTION_DONE;
}




int32_t CCreature::AIActionChangeFacingPoint(CAIAction* pAction)
{
    Vector direction = PointOf(pAction) - GetPosition();
    direction.z = 0.0f;
    Vector::Normalize(direction);
    SetOrientation(direction, 0, 0, 360.0f);
    return AI_ACTION_DONE;
}

int32_t CCreature::AIActionCastSpellObject(CAIAction* /*pAction*/)
{
    return AI_ACTION_FAILED;
}




int32_t CCreature::LookAtObject(uint32_t /*objectId*/, float /*distance*/, int32_t /*flag*/)
{
    // No head tracking without an animation controller: the caller turns the whole creature instead.
    return 0;
}
