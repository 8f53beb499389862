/*
 * Maps an object type number to a newly constructed game object through a single switch. The
 * concrete class headers are included here because new and the conversion to CGameObject* need the
 * full definitions; callers need only the forward declaration.
 */
#include "app/objectmaker.h"

#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/camerawaypoint.h"
#include "world/crowdobject.h"
#include "world/projectile.h"
#include "world/soundobject.h"
#include "world/store.h"
#include "world/trigger.h"
#include "world/waypoint.h"

CGameObject* MakeGameObjectOfType(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeCreature:
        return new CCreature();
    case kObjectTypeTrigger:
        return new CTrigger();
    case kObjectTypePlayerCreature:
        return new CPlayerCreature();
    case kObjectTypeArea:
        return new CArea();
    case kObjectTypeProjectile:
        return new CProjectile();
    case kObjectTypePlaceable:
        return new CArtPlaceable();
    case kObjectTypeWaypoint:
        return new CWaypoint();
    case kObjectTypeSoundObject:
        return new CSoundObject();
    case kObjectTypeCrowd:
        return new CCrowdObject();
    case kObjectTypeStore:
        return new CStore();
    case kObjectTypeCameraWaypoint:
        return new CCameraWaypoint();
    // The type arrives as a plain uint32_t, so any number can reach this; callers have to test for
    // null before using the result.
    default:
        return nullptr;
    }
}
