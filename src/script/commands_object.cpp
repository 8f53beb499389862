// Objects: lookup by tag and by place, spatial queries, the caller's context, flags, inventory and effect
// queries, locations, facing and creation.
#include "script/commands.h"

#include "base/objectid.h"
#include "base/qordebug.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"
#include "sound/soundcue.h"
#include "story/conversation.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/trigger.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

namespace
{

enum : int32_t
{
    CMD_GET_WAYPOINT_BY_TAG = 197,
    CMD_GET_OBJECT_BY_TAG = 200,
    CMD_GET_LOCATION = 213,
    CMD_FADE_OBJECT_ALPHA = 979,
    CMD_LAUNCH_TRAP_PROJECTILE = 1044,
};

// Command 197: (string tag) -> the first waypoint with the tag (lower-cased); the invalid id when none.
int32_t ExecuteCommandGetWaypointByTag(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString tag;
    if (vm.PopString(tag) == 0)
        return VM_ERROR_POP_FAILED;
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const uint32_t found = pCampaign != nullptr
                               ? pCampaign->GetObjectIdByTag(tag.LowerCase(), 0, int32_t(kObjectTypeWaypoint))
                               : kInvalidObjectId;
    return vm.PushObject(found) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 200: (string tag, int nth) -> the nth object (from 0) of any type with the tag (lower-cased); the
// invalid id when none.
int32_t ExecuteCommandGetObjectByTag(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString tag;
    int32_t nth = 0;
    if (vm.PopString(tag) == 0 || vm.PopInteger(nth) == 0)
        return VM_ERROR_POP_FAILED;
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const uint32_t found =
        pCampaign != nullptr ? pCampaign->GetObjectIdByTag(tag.LowerCase(), nth, 0) : kInvalidObjectId;
    return vm.PushObject(found) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 213: (object) -> where the object stands; the cleared location for no object or one without a
// place.
int32_t ExecuteCommandGetLocation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                  int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    const CScriptLocation location = pObject != nullptr && pObject->GetPositional() != nullptr
                                         ? pObject->GetLocation()
                                         : CScriptLocation();
    return vm.PushEngineStructure(VM_STRUCTURE_LOCATION, &location) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 979: (object, float alpha, float seconds) -> 0. A placeable or a creature with a model fades to the
// alpha over the seconds; an alpha outside [0, 1] is clamped with a warning.
int32_t ExecuteCommandFadeObjectAlpha(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    float alpha = 0.0f;
    float seconds = 0.0f;
    if (vm.PopObject(objectId) == 0 || vm.PopFloat(alpha) == 0 || vm.PopFloat(seconds) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (!(alpha >= 0.0f && alpha <= 1.0f))
    {
        const float clamped = alpha > 1.0f ? 1.0f : 0.0f;
        QOR_WARNING_F(
            "Script %s is trying to fade alpha on creature %s to invalid value %f.  Clamping value to %f.",
            vm.GetRunningScriptName().CStr(), pObject != nullptr ? pObject->GetTag().CStr() : "",
            double(alpha), double(clamped));
        alpha = clamped;
    }
    CAnimBase* pAnimBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    if (pObject != nullptr && pObject->AsPlaceable() != nullptr && pAnimBase != nullptr)
    {
        pAnimBase->FadeAlpha(alpha, seconds);
    }
    else if (CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
             pCreature != nullptr && pAnimBase != nullptr &&
             pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) != nullptr)
    {
        // Marked as a fade on its way to the creature's target, so the camera's fade of a henchman waits for
        // it.
        pCreature->m_bFadeRestoring = 1;
        pAnimBase->FadeAlpha(alpha, seconds);
        pCreature->m_fDestAlpha = alpha;
    }
    return vm.PushInteger(0) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

} // namespace

bool ScriptObjectExists(uint32_t objectId)
{
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject = nullptr;
    return pStorage != nullptr && pStorage->LookupObject(objectId, &pObject) == OBJECT_LOOKUP_FOUND;
}

// Command 1044: (object placeable, object target, vector position, int spell row, int effect row, int effect
// parameter) -> 0. The placeable's trap fires the row's projectile from the position at the target; nothing
// when the first object is no placeable.
int32_t ExecuteCommandLaunchTrapProjectile(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t placeableId = kInvalidObjectId;
    uint32_t targetId = kInvalidObjectId;
    Vector position;
    int32_t row = 0;
    int32_t effectRow = -1;
    int32_t effectParameter = -1;
    if (vm.PopObject(placeableId) == 0 || vm.PopObject(targetId) == 0 || vm.PopVector(position) == 0 ||
        vm.PopInteger(row) == 0 || vm.PopInteger(effectRow) == 0 || vm.PopInteger(effectParameter) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(placeableId);
    if (CArtPlaceable* pPlaceable = pObject != nullptr ? pObject->AsPlaceable() : nullptr)
        pPlaceable->LaunchProjectile(row, position, targetId, effectRow, effectParameter);
    return vm.PushInteger(0) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}


// Lookups and spatial queries. Kept in a named namespace: the unity build joins this file with the other
// theme files, whose anonymous helpers would otherwise collide.
namespace objectquery
{

enum : int32_t
{
    CMD_GET_AREA = 24,
    CMD_GET_POSITION = 27,
    CMD_GET_DISTANCE_TO_OBJECT = 41,
    CMD_GET_IS_OBJECT_VALID = 42,
    CMD_GET_OBJECT_TYPE_MASK = 106,
    CMD_FIRST_IN_SHAPE = 128,
    CMD_NEXT_IN_SHAPE = 129,
    CMD_GET_DISTANCE_BETWEEN = 151,
    CMD_GET_OBJECT_SCRIPT = 207,
    CMD_NEAREST_TO_OBJECT = 227,
    CMD_NEAREST_TO_LOCATION = 228,
    CMD_FIRST_IN_TRIGGER = 262,
    CMD_NEXT_IN_TRIGGER = 263,
    CMD_GET_DISTANCE_BETWEEN_LOCATIONS = 298,
    CMD_GET_IS_PROTECTED = 455,
    CMD_GET_ROOM_INDEX = 502,
    CMD_GET_IS_OBJECT_ACTIVE = 755,
    CMD_GET_PLAYER_TARGET = 758,
};

// The protected bit of an object's flag word.
constexpr uint32_t kFlagProtected = 0x20;
// The event slots an object's blueprint names scripts for.
constexpr int32_t kScriptSlotCount = 30;
// The nearest-object search reaches across the whole area.
constexpr float kNearestSearchDistance = 1.0e10f;
// The half-width of the cylinder of shape 0 and the cosine of the half-angle of shape 3.
constexpr float kCylinderRadius = 1.5f;
constexpr float kConeCosine = 0.866f;

int32_t PushObj(CVirtualMachine& vm, uint32_t id)
{
    return vm.PushObject(id) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}
int32_t PushReal(CVirtualMachine& vm, float value)
{
    return vm.PushFloat(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

bool PopLocationStructure(CVirtualMachine& vm, std::unique_ptr<CScriptLocation>& pLocation)
{
    void* pStructure = nullptr;
    if (vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure) == 0)
        return false;
    pLocation.reset(static_cast<CScriptLocation*>(pStructure));
    return true;
}

Vector PositionOf(const CScriptLocation& location)
{
    return Vector{location.m_fPositionX, location.m_fPositionY, location.m_fPositionZ};
}

float Length(const Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The unit vector along v; the zero vector for a zero one.
Vector Unit(const Vector& v)
{
    const float length = Length(v);
    return length > 0.0f ? v * (1.0f / length) : Vector();
}

// The object at the id when it has a place in the world; null otherwise.
CGameObject* FindPlaced(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr && pObject->GetPositional() != nullptr ? pObject : nullptr;
}

// The area object that the id names, when it is one.
CArea* FindArea(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsArea() : nullptr;
}

// Commands 42, 106, 455, 502 and 755: (object) -> what the command asks of the object, or its default.
int32_t ExecuteCommandObjectIntQuery(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    switch (command)
    {
    case CMD_GET_IS_OBJECT_VALID:
        return PushInt(vm, ScriptObjectExists(objectId) ? 1 : 0);
    case CMD_GET_OBJECT_TYPE_MASK:
    {
        if (pObject == nullptr)
            return PushInt(vm, -1);
        const uint32_t type = CObjectId::GetType(objectId);
        return PushInt(vm, type >= 1 ? int32_t(1u << (type - 1)) : 0);
    }
    case CMD_GET_IS_PROTECTED:
        return PushInt(vm, pObject != nullptr && pObject->GetAI() != nullptr &&
                                   (pObject->GetFlags() & kFlagProtected) != 0
                               ? 1
                               : 0);
    case CMD_GET_ROOM_INDEX:
        return PushInt(vm, pObject != nullptr ? pObject->GetRoomIndex() : -1);
    default:
        return PushInt(vm, pObject != nullptr && pObject->GetActiveBit() ? 1 : 0);
    }
}

// Command 24: (object) -> the area that holds the object; the invalid id for none.
int32_t ExecuteCommandGetArea(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    const CGameObject* pObject = GameObjectServices::FindObject(objectId);
    const CArea* pArea = pObject != nullptr ? pObject->GetArea() : nullptr;
    return PushObj(vm, pArea != nullptr ? pArea->GetObjectId() : kInvalidObjectId);
}

// Command 27: (object) -> where the object stands; the origin for none.
int32_t ExecuteCommandGetPosition(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = FindPlaced(objectId);
    return vm.PushVector(pObject != nullptr ? pObject->GetPosition() : Vector()) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 41: (object) -> its distance from the valid caller in the same area; -1.0 otherwise.
int32_t ExecuteCommandGetDistanceToObject(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = commands.m_bCallerValid == 1 ? FindPlaced(commands.oidObjectRunScript) : nullptr;
    CGameObject* pObject = FindPlaced(objectId);
    if (pCaller == nullptr || pObject == nullptr || pCaller->GetArea() != pObject->GetArea())
        return PushReal(vm, -1.0f);
    return PushReal(vm, Length(pObject->GetPosition() - pCaller->GetPosition()));
}

// Command 151: (object a, object b) -> the distance between the two, whatever their areas; 0.0 when either has
// no place.
int32_t ExecuteCommandGetDistanceBetween(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t firstId = kInvalidObjectId;
    uint32_t secondId = kInvalidObjectId;
    if (vm.PopObject(firstId) == 0 || vm.PopObject(secondId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pFirst = FindPlaced(firstId);
    CGameObject* pSecond = FindPlaced(secondId);
    if (pFirst == nullptr || pSecond == nullptr)
        return PushReal(vm, 0.0f);
    return PushReal(vm, Length(pFirst->GetPosition() - pSecond->GetPosition()));
}

// Command 298: (location a, location b) -> the distance between the two places, whatever their areas.
int32_t ExecuteCommandGetDistanceBetweenLocations(CVirtualMachineCommands& commands, int32_t /*command*/,
                                                  int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    std::unique_ptr<CScriptLocation> pFirst;
    std::unique_ptr<CScriptLocation> pSecond;
    if (!PopLocationStructure(vm, pFirst) || !PopLocationStructure(vm, pSecond))
        return VM_ERROR_POP_FAILED;
    const CScriptLocation none;
    return PushReal(vm, Length(PositionOf(pFirst != nullptr ? *pFirst : none) -
                               PositionOf(pSecond != nullptr ? *pSecond : none)));
}

// Commands 227 and 228: (object | location origin, int type, int nth) -> the nth nearest (from 0) object of the
// type in the origin's area; an origin object of that type is never its own nearest.
int32_t ExecuteCommandGetNearestObject(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t originId = kInvalidObjectId;
    std::unique_ptr<CScriptLocation> pLocation;
    const bool fromObject = command == CMD_NEAREST_TO_OBJECT;
    if (fromObject ? vm.PopObject(originId) == 0 : !PopLocationStructure(vm, pLocation))
        return VM_ERROR_POP_FAILED;
    int32_t type = 0;
    int32_t nth = 0;
    if (vm.PopInteger(type) == 0 || vm.PopInteger(nth) == 0)
        return VM_ERROR_POP_FAILED;
    Vector point;
    const CArea* pArea = nullptr;
    if (fromObject)
    {
        CGameObject* pOrigin = FindPlaced(originId);
        if (pOrigin == nullptr)
            return PushObj(vm, kInvalidObjectId);
        point = pOrigin->GetPosition();
        pArea = pOrigin->GetArea();
        // The search counts from 0 to 255; the origin's own type moves the count on by one to skip the
        // origin, and a count already at the end must not wrap round to the origin itself.
        nth &= 0xFF;
        if (CObjectId::GetType(originId) == uint32_t(type))
        {
            if (nth == 0xFF)
                return PushObj(vm, kInvalidObjectId);
            nth++;
        }
    }
    else if (pLocation != nullptr)
    {
        point = PositionOf(*pLocation);
        pArea = FindArea(pLocation->m_nArea);
    }
    if (pArea == nullptr)
        return PushObj(vm, kInvalidObjectId);
    return PushObj(vm, pArea->GetNearestObject(nullptr, point, uint32_t(type), kNearestSearchDistance,
                                               uint8_t(nth & 0xFF)));
}

// Whether the point lies in the shape (see ExecuteCommandGetObjectInShape).
bool ShapeContains(int32_t shape, const Vector& point, const Vector& origin, const Vector& target, float size)
{
    const Vector axis = target - origin;
    const Vector toPoint = point - origin;
    const float axisLength = Length(axis);
    const Vector direction = Unit(axis);
    const float cosine = Dot(Unit(toPoint), direction);
    // The foot of the point on the line from the origin through the target.
    const Vector foot = origin + direction * Dot(toPoint, direction);
    switch (shape)
    {
    case 0:
        return Length(toPoint) <= size && cosine >= 0.0f && Length(point - foot) <= kCylinderRadius;
    case 1:
        return cosine > 0.0f && axisLength > 0.0f && Length(point - foot) <= Length(foot - origin) * size / axisLength;
    case 2:
        return point.x >= target.x - size && point.x <= target.x + size && point.y >= target.y - size &&
               point.y <= target.y + size && point.z >= target.z - size && point.z <= target.z + size;
    case 3:
        return cosine >= kConeCosine && Length(foot - origin) <= size;
    default:
    {
        const Vector away = point - target;
        return Dot(away, away) <= size * size;
    }
    }
}

// Commands 128 and 129: (location target, int shape, float size, int line of sight, int type, vector origin) ->
// the first (128) or next (129) active object of the type in the shape: 0 a cylinder of radius 1.5 and length
// size from the origin toward the target, 1 a cone from the origin whose radius is size at the target, 2 a box
// of half-size size around the target, 3 a cone of 30 degrees from the origin (the caller's place) reaching
// size, anything else a sphere of radius size around the target. With line of sight, the walk mesh must not
// lie between the origin and the object.
int32_t ExecuteCommandGetObjectInShape(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    std::unique_ptr<CScriptLocation> pLocation;
    int32_t shape = 0;
    float size = 0.0f;
    int32_t lineOfSight = 0;
    int32_t type = 0;
    Vector origin;
    if (!PopLocationStructure(vm, pLocation) || vm.PopInteger(shape) == 0 || vm.PopFloat(size) == 0 ||
        vm.PopInteger(lineOfSight) == 0 || vm.PopInteger(type) == 0 || vm.PopVector(origin) == 0)
        return VM_ERROR_POP_FAILED;
    const CArea* pArea = pLocation != nullptr ? FindArea(pLocation->m_nArea) : nullptr;
    if (pArea == nullptr)
        return PushObj(vm, kInvalidObjectId);
    Vector target = PositionOf(*pLocation);
    if (shape == 3)
        if (CGameObject* pCaller = FindPlaced(commands.oidObjectRunScript))
            origin = pCaller->GetPosition();
    if (shape == 0)
    {
        Vector direction = Unit(target - origin);
        // A cylinder with no direction of its own runs along the y axis.
        if (Dot(direction, direction) <= 1.0e-8f)
            direction = Vector{0.0f, 1.0f, 0.0f};
        target = origin + direction * size;
    }
    uint32_t& cursor = commands.m_nObjectCursor;
    for (CGameObject* pObject = command == CMD_FIRST_IN_SHAPE ? pArea->GetFirstObjectOfType(uint32_t(type), cursor)
                                                               : pArea->GetNextObjectOfType(uint32_t(type), cursor);
         pObject != nullptr; pObject = pArea->GetNextObjectOfType(uint32_t(type), cursor))
    {
        if (!pObject->GetActiveBit() || pObject->GetPositional() == nullptr)
            continue;
        const Vector position = pObject->GetPosition();
        if (!ShapeContains(shape, position, origin, target, size))
            continue;
        Vector hit;
        if (lineOfSight != 0 && pArea->GetNearestWalkmeshIntersection(origin, position, &hit) == 0)
            continue;
        return PushObj(vm, pObject->GetObjectId());
    }
    return PushObj(vm, kInvalidObjectId);
}

// Commands 262 and 263: (object trigger, int type, [int include dead = 0]) -> the first (262) or next (263)
// object of the type standing inside the active trigger's outline; dead ones only when asked for.
int32_t ExecuteCommandGetObjectInTrigger(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    int32_t type = 0;
    int32_t includeDead = 0;
    if (vm.PopObject(triggerId) == 0 || vm.PopInteger(type) == 0 ||
        (argumentCount > 2 && vm.PopInteger(includeDead) == 0))
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(triggerId);
    CTrigger* pTrigger = pObject != nullptr ? pObject->AsTrigger() : nullptr;
    const CArea* pArea = pObject != nullptr ? pObject->GetArea() : nullptr;
    if (pArea == nullptr)
        return PushObj(vm, kInvalidObjectId);
    uint32_t& cursor = commands.m_nObjectCursor;
    for (CGameObject* pInside = command == CMD_FIRST_IN_TRIGGER ? pArea->GetFirstObjectOfType(uint32_t(type), cursor)
                                                                 : pArea->GetNextObjectOfType(uint32_t(type), cursor);
         pInside != nullptr; pInside = pArea->GetNextObjectOfType(uint32_t(type), cursor))
    {
        if ((includeDead == 0 && pInside->IsDead()) || pTrigger == nullptr || !pObject->GetActiveBit() ||
            pInside->GetPositional() == nullptr)
            continue;
        if (pTrigger->ContainsPoint(pInside->GetPosition()))
            return PushObj(vm, pInside->GetObjectId());
    }
    return PushObj(vm, kInvalidObjectId);
}

// Command 758: () -> the player's current target; the invalid id without a player.
int32_t ExecuteCommandGetPlayerTarget(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    const CCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return PushObj(*commands.GetVirtualMachine(),
                   pPlayer != nullptr ? pPlayer->GetCurrentTargetId() : kInvalidObjectId);
}

// Command 207: (object, int slot) -> the name of the object's script in the event slot (0 to 29); "" otherwise.
int32_t ExecuteCommandGetObjectScript(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t slot = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(slot) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    const CResRef* pScript =
        pObject != nullptr && slot >= 0 && slot < kScriptSlotCount ? pObject->GetScript(slot) : nullptr;
    CQorString name;
    if (pScript != nullptr)
        pScript->CopyToString(name);
    return vm.PushString(name) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

void Install(CScriptCommandTable& table)
{
    table.Install(CMD_GET_IS_OBJECT_VALID, "GetIsObjectValid", ExecuteCommandObjectIntQuery);
    table.Install(CMD_GET_OBJECT_TYPE_MASK, "GetObjectTypeMask", ExecuteCommandObjectIntQuery);
    table.Install(CMD_GET_IS_PROTECTED, "GetIsProtected", ExecuteCommandObjectIntQuery);
    table.Install(CMD_GET_ROOM_INDEX, "GetRoomIndex", ExecuteCommandObjectIntQuery);
    table.Install(CMD_GET_IS_OBJECT_ACTIVE, "GetIsObjectActive", ExecuteCommandObjectIntQuery);
    table.Install(CMD_GET_AREA, "GetArea", ExecuteCommandGetArea);
    table.Install(CMD_GET_POSITION, "GetPosition", ExecuteCommandGetPosition);
    table.Install(CMD_GET_DISTANCE_TO_OBJECT, "GetDistanceToObject", ExecuteCommandGetDistanceToObject);
    table.Install(CMD_GET_DISTANCE_BETWEEN, "GetDistanceBetween", ExecuteCommandGetDistanceBetween);
    table.Install(CMD_GET_DISTANCE_BETWEEN_LOCATIONS, "GetDistanceBetweenLocations",
                  ExecuteCommandGetDistanceBetweenLocations);
    table.Install(CMD_NEAREST_TO_OBJECT, "ExecuteCommandGetNearestObject", ExecuteCommandGetNearestObject);
    table.Install(CMD_NEAREST_TO_LOCATION, "ExecuteCommandGetNearestObject", ExecuteCommandGetNearestObject);
    table.Install(CMD_FIRST_IN_SHAPE, "ExecuteCommandGetObjectInShape", ExecuteCommandGetObjectInShape);
    table.Install(CMD_NEXT_IN_SHAPE, "ExecuteCommandGetObjectInShape", ExecuteCommandGetObjectInShape);
    table.Install(CMD_FIRST_IN_TRIGGER, "GetFirstObjectInTrigger", ExecuteCommandGetObjectInTrigger);
    table.Install(CMD_NEXT_IN_TRIGGER, "GetNextObjectInTrigger", ExecuteCommandGetObjectInTrigger);
    table.Install(CMD_GET_PLAYER_TARGET, "GetPlayerTarget", ExecuteCommandGetPlayerTarget);
    table.Install(CMD_GET_OBJECT_SCRIPT, "GetObjectScript", ExecuteCommandGetObjectScript);
}

} // namespace objectquery


// What the caller's event handlers and conversation recorded: who entered, damaged, spoke or started what.
namespace callercontext
{

enum : int32_t
{
    CMD_GET_ENTERING_OBJECT = 25,
    CMD_GET_EXITING_OBJECT = 26,
    CMD_GET_CAMERA_ENTRY = 34,
    CMD_GET_CAMERA_REPLIES = 35,
    CMD_GET_DESIGNER_NUMBER = 113,
    CMD_GET_CONVERSATION_OWNER_OBJECT = 114,
    CMD_GET_PLAYER_CONVERSATION_OWNER = 116,
    CMD_GET_DIALOG_RESREF = 117,
    CMD_GET_PRIOR_ACTIVATION = 159,
    CMD_GET_IS_AI_ACTIVE = 163,
    CMD_GET_CONVERSATION_ACTION_VALUE = 248,
    CMD_GET_CALLER_CONVERSATION_SPEAKER = 252,
    CMD_GET_LAST_CONVERSATION_STARTER = 254,
    CMD_GET_AI_LEVEL = 285,
    CMD_GET_LAST_TRIGGERED_BY_AGAIN = 330,
    CMD_GET_LAST_CREATURE_EVENT_OBJECT = 336,
    CMD_GET_MODE_VALUE = 344,
    CMD_GET_LAST_DAMAGER = 346,
    CMD_GET_TRIGGERING_OBJECT = 347,
    CMD_GET_PLACEABLE_OBJECT_A = 349,
    CMD_GET_PLACEABLE_OBJECT_B = 350,
    CMD_GET_LAST_TRIGGERED_BY = 376,
    CMD_GET_LAST_CREATURE_EVENT_VALUE = 419,
    CMD_GET_LAST_EVENT_OBJECT = 437,
    CMD_GET_IS_IN_CONVERSATION = 445,
    CMD_GET_RUNNING_DIALOG_RESREF = 503,
    CMD_GET_VOICE_CUE_STATE = 672,
    CMD_GET_DIALOG_RESREF_OF_CALLER = 711,
    CMD_GET_LAST_COMBAT_OBJECT = 1039,
};

int32_t PushId(CVirtualMachine& vm, uint32_t id)
{
    return vm.PushObject(id) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}
int32_t PushNumber(CVirtualMachine& vm, int32_t value)
{
    return vm.PushInteger(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}
int32_t PushText(CVirtualMachine& vm, const CResRef& name)
{
    CQorString text;
    name.CopyToString(text);
    return vm.PushString(text) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

CGameObject* Caller(const CVirtualMachineCommands& commands)
{
    return GameObjectServices::FindObject(commands.oidObjectRunScript);
}
CGameObject_AI* AIOf(CGameObject* pObject)
{
    return pObject != nullptr ? pObject->GetAI() : nullptr;
}
CConversation* ConversationOf(CGameObject* pObject)
{
    CGameObject_AI* pAI = AIOf(pObject);
    return pAI != nullptr ? pAI->GetConversation() : nullptr;
}
// The object that an argument names; the invalid id names the owner of the player's conversation.
CGameObject* ObjectOrPlayersConversation(uint32_t id)
{
    if (id == kInvalidObjectId)
    {
        CGameObject_AI* pPlayerAI = AIOf(GameObjectServices::GetPlayerCreature());
        id = pPlayerAI != nullptr ? pPlayerAI->GetConversationOwner() : kInvalidObjectId;
    }
    return GameObjectServices::FindObject(id);
}

// The commands without arguments that answer an object id about the caller.
int32_t ExecuteCommandCallerObject(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CGameObject* pCaller = Caller(commands);
    CTrigger* pTrigger = pCaller != nullptr ? pCaller->AsTrigger() : nullptr;
    CArtPlaceable* pPlaceable = pCaller != nullptr ? pCaller->AsPlaceable() : nullptr;
    CCreature* pCreature = pCaller != nullptr ? pCaller->AsCreature() : nullptr;
    uint32_t id = kInvalidObjectId;
    switch (command)
    {
    case CMD_GET_ENTERING_OBJECT:
        if (commands.m_bCallerValid == 1 && pTrigger != nullptr)
            id = pTrigger->m_nLastEnteringId;
        else if (commands.m_bCallerValid == 1 && pPlaceable != nullptr)
            id = pPlaceable->m_nLastUser;
        break;
    case CMD_GET_EXITING_OBJECT:
        if (commands.m_bCallerValid == 1 && pTrigger != nullptr)
            id = pTrigger->m_nLastExitingId;
        break;
    case CMD_GET_TRIGGERING_OBJECT:
        if (pTrigger != nullptr)
            id = pTrigger->m_nLastDisarmingId;
        else if (pPlaceable != nullptr)
            id = pPlaceable->m_nLastDisarmer;
        break;
    case CMD_GET_LAST_TRIGGERED_BY:
    case CMD_GET_LAST_TRIGGERED_BY_AGAIN:
        if (pPlaceable != nullptr)
            id = pPlaceable->m_nLastUser;
        break;
    case CMD_GET_LAST_EVENT_OBJECT:
        if (pCaller != nullptr)
            id = pCaller->GetKillerId();
        break;
    case CMD_GET_LAST_DAMAGER:
        if (pCaller != nullptr)
            id = pCaller->GetLastDamagerId();
        break;
    case CMD_GET_LAST_CREATURE_EVENT_OBJECT:
        if (pCreature != nullptr)
            id = pCreature->m_nBlockingObjectId;
        break;
    case CMD_GET_LAST_COMBAT_OBJECT:
        if (pCreature != nullptr)
            id = pCreature->m_nLastFriendlyAttacker;
        break;
    case CMD_GET_LAST_CONVERSATION_STARTER:
        if (CGameObject_AI* pAI = AIOf(pCaller))
            id = pAI->m_nEventStarterId;
        break;
    case CMD_GET_CALLER_CONVERSATION_SPEAKER:
        if (const CConversation* pConversation = ConversationOf(pCaller))
            id = pConversation->m_nSpeakerId;
        break;
    case CMD_GET_CONVERSATION_OWNER_OBJECT:
        if (pCaller != nullptr)
        {
            // A caller with no owner object of its own stands for its conversation itself.
            id = pCaller->GetObjectId();
            CGameObject_AI* pAI = AIOf(pCaller);
            const CConversation* pConversation = ConversationOf(pCaller);
            const uint32_t owner = pConversation != nullptr ? pConversation->m_nOwnerObjectId
                                   : pAI != nullptr         ? pAI->m_nPendingOwnerObject
                                                            : kInvalidObjectId;
            if (owner != kInvalidObjectId)
                id = owner;
        }
        break;
    case CMD_GET_PLAYER_CONVERSATION_OWNER:
        if (CGameObject_AI* pAI = AIOf(GameObjectServices::GetPlayerCreature()))
            id = pAI->GetConversationOwner();
        break;
    default:
        // Placeable objects A and B: nothing ever sets them.
        break;
    }
    return PushId(vm, id);
}

// Commands 113, 248, 419 and 344 (int answers about the caller); 113 pops an object it does not use and 344
// pops the mode index.
int32_t ExecuteCommandCallerValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t unused = kInvalidObjectId;
    int32_t index = 0;
    if ((command == CMD_GET_DESIGNER_NUMBER && vm.PopObject(unused) == 0) ||
        (command == CMD_GET_MODE_VALUE && vm.PopInteger(index) == 0))
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = Caller(commands);
    switch (command)
    {
    case CMD_GET_DESIGNER_NUMBER:
    {
        const CConversation* pConversation = ConversationOf(pCaller);
        return PushNumber(vm, pConversation != nullptr ? pConversation->m_nDesignerNumber : 0);
    }
    case CMD_GET_LAST_CREATURE_EVENT_VALUE:
    {
        const CCreature* pCreature = pCaller != nullptr ? pCaller->AsCreature() : nullptr;
        return PushNumber(vm, pCreature != nullptr ? pCreature->m_nScriptParam : 0);
    }
    case CMD_GET_MODE_VALUE:
    {
        const uint32_t type = pCaller != nullptr ? CObjectId::GetType(pCaller->GetObjectId()) : 0;
        const bool takes = type == kObjectTypeCreature || type == kObjectTypePlaceable;
        return PushNumber(vm, takes && index >= 0 && index <= 3 ? pCaller->GetModeValue(index) : 0);
    }
    default:
        // The conversation action records no value in this game: every caller has the default.
        return PushNumber(vm, -1);
    }
}

// Commands 163, 285, 159, 445 and 672: (object) -> what the object's AI part holds. 163 takes the caller when
// no object is given.
int32_t ExecuteCommandObjectAIValue(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = commands.oidObjectRunScript;
    if ((command != CMD_GET_IS_AI_ACTIVE || argumentCount > 0) && vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CGameObject_AI* pAI = AIOf(pObject);
    switch (command)
    {
    case CMD_GET_IS_AI_ACTIVE:
        return PushNumber(vm, pAI != nullptr ? pAI->GetAIActive() : 0);
    case CMD_GET_AI_LEVEL:
        return PushNumber(vm, pAI != nullptr ? pAI->GetAILevel() : -1);
    case CMD_GET_PRIOR_ACTIVATION:
        return PushNumber(vm, pAI != nullptr ? int32_t(pAI->m_nPriorActivation) : 0);
    case CMD_GET_VOICE_CUE_STATE:
        return PushNumber(vm, pAI != nullptr ? (pAI->m_VoiceCue.IsPlaying() ? 1 : 0) : 1);
    default:
    {
        if (pAI == nullptr)
            return PushNumber(vm, 0);
        const uint32_t owner = pAI->GetConversationOwner();
        if (owner == objectId)
            return PushNumber(vm, 1);
        CGameObject_AI* pOwnerAI = AIOf(GameObjectServices::FindObject(owner));
        return PushNumber(vm, pOwnerAI != nullptr && pOwnerAI->GetConversationOwner() == owner ? 1 : 0);
    }
    }
}

// Commands 711, 117, 503, 34 and 35: the dialog names and camera texts of conversations.
int32_t ExecuteCommandDialogText(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if ((command == CMD_GET_DIALOG_RESREF || command == CMD_GET_RUNNING_DIALOG_RESREF) && vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    switch (command)
    {
    case CMD_GET_DIALOG_RESREF_OF_CALLER:
    {
        CGameObject_AI* pAI = AIOf(Caller(commands));
        return PushText(vm, pAI != nullptr ? pAI->m_EventDialog : CResRef());
    }
    case CMD_GET_DIALOG_RESREF:
    {
        CGameObject_AI* pAI = AIOf(ObjectOrPlayersConversation(objectId));
        return PushText(vm, pAI != nullptr ? pAI->GetConversationResRef() : CResRef());
    }
    case CMD_GET_RUNNING_DIALOG_RESREF:
    {
        const CConversation* pConversation = ConversationOf(ObjectOrPlayersConversation(objectId));
        return PushText(vm, pConversation != nullptr ? pConversation->m_DialogName : CResRef());
    }
    default:
    {
        // The current entry's index comes from the dialog file: one past the entries reads nothing.
        const CConversation* pConversation = ConversationOf(Caller(commands));
        CQorString text;
        if (pConversation != nullptr && pConversation->m_nCurrentEntry >= 0 &&
            pConversation->m_nCurrentEntry < pConversation->GetEntryCount())
        {
            const CDialogEntry& entry = pConversation->m_Entries[size_t(pConversation->m_nCurrentEntry)];
            text = command == CMD_GET_CAMERA_ENTRY ? entry.m_sCameraEntry : entry.m_sCameraReplies;
        }
        return vm.PushString(text) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
    }
    }
}

void Install(CScriptCommandTable& table)
{
    const struct
    {
        int32_t number;
        const char* name;
    } objects[] = {
        {CMD_GET_ENTERING_OBJECT, "GetEnteringObject"},
        {CMD_GET_EXITING_OBJECT, "GetExitingObject"},
        {CMD_GET_TRIGGERING_OBJECT, "GetTriggeringObject"},
        {CMD_GET_LAST_TRIGGERED_BY, "GetLastTriggeredBy"},
        {CMD_GET_LAST_TRIGGERED_BY_AGAIN, "GetLastTriggeredByAgain"},
        {CMD_GET_PLACEABLE_OBJECT_A, "GetPlaceableObjectA"},
        {CMD_GET_PLACEABLE_OBJECT_B, "GetPlaceableObjectB"},
        {CMD_GET_LAST_EVENT_OBJECT, "GetLastEventObject"},
        {CMD_GET_LAST_DAMAGER, "GetLastDamager"},
        {CMD_GET_LAST_CREATURE_EVENT_OBJECT, "GetLastCreatureEventObject"},
        {CMD_GET_LAST_COMBAT_OBJECT, "GetLastCombatObject"},
        {CMD_GET_LAST_CONVERSATION_STARTER, "GetLastConversationStarter"},
        {CMD_GET_CALLER_CONVERSATION_SPEAKER, "GetCallerConversationSpeaker"},
        {CMD_GET_CONVERSATION_OWNER_OBJECT, "GetConversationOwnerObject"},
        {CMD_GET_PLAYER_CONVERSATION_OWNER, "GetPlayerConversationOwner"},
    };
    for (const auto& entry : objects)
        table.Install(entry.number, entry.name, ExecuteCommandCallerObject);
    table.Install(CMD_GET_DESIGNER_NUMBER, "GetConversationDesignerNumber", ExecuteCommandCallerValue);
    table.Install(CMD_GET_LAST_CREATURE_EVENT_VALUE, "GetLastCreatureEventValue", ExecuteCommandCallerValue);
    table.Install(CMD_GET_MODE_VALUE, "GetModeValue", ExecuteCommandCallerValue);
    table.Install(CMD_GET_CONVERSATION_ACTION_VALUE, "GetConversationActionValue", ExecuteCommandCallerValue);
    table.Install(CMD_GET_IS_AI_ACTIVE, "GetIsAIActive", ExecuteCommandObjectAIValue);
    table.Install(CMD_GET_AI_LEVEL, "GetAILevel", ExecuteCommandObjectAIValue);
    table.Install(CMD_GET_PRIOR_ACTIVATION, "GetPriorActivation", ExecuteCommandObjectAIValue);
    table.Install(CMD_GET_IS_IN_CONVERSATION, "GetIsInConversation", ExecuteCommandObjectAIValue);
    table.Install(CMD_GET_VOICE_CUE_STATE, "GetVoiceCueState", ExecuteCommandObjectAIValue);
    table.Install(CMD_GET_DIALOG_RESREF_OF_CALLER, "GetDialogResRefOfCaller", ExecuteCommandDialogText);
    table.Install(CMD_GET_DIALOG_RESREF, "GetDialogResRef", ExecuteCommandDialogText);
    table.Install(CMD_GET_RUNNING_DIALOG_RESREF, "GetRunningDialogResRef", ExecuteCommandDialogText);
    table.Install(CMD_GET_CAMERA_ENTRY, "GetConversationCameraEntry", ExecuteCommandDialogText);
    table.Install(CMD_GET_CAMERA_REPLIES, "GetConversationCameraReplies", ExecuteCommandDialogText);
}

} // namespace callercontext


// Switches of an object's flag word, placing it, walking its inventory and its effects.
namespace objectstate
{

enum : int32_t
{
    CMD_GET_FIRST_EFFECT = 85,
    CMD_GET_NEXT_EFFECT = 86,
    CMD_SET_SEARCH_HIDDEN = 111,
    CMD_SET_NO_HIT_TEST = 287,
    CMD_GET_FIRST_ITEM = 339,
    CMD_GET_NEXT_ITEM = 340,
    CMD_SET_PROTECTED = 456,
    CMD_GET_ITEM_COUNT = 475,
    CMD_PLACE_OBJECT = 766,
    CMD_MAKE_EMPTY_EFFECT_A = 780,
    CMD_MAKE_EMPTY_EFFECT_B = 781,
    CMD_MAKE_EMPTY_EFFECT_C = 782,
    CMD_SET_NOT_TARGETABLE = 896,
};

constexpr uint32_t kFlagNotTargetable = 0x02;
constexpr uint32_t kFlagSearchHidden = 0x04;
constexpr uint32_t kFlagProtectedBit = 0x20;
constexpr uint32_t kFlagNoHitTest = 0x40;
// Effects of this type never show in the effect walk.
constexpr uint16_t kHiddenEffectType = 9;

int32_t PushCount(CVirtualMachine& vm, int32_t value)
{
    return vm.PushInteger(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}
int32_t PushEffect(CVirtualMachine& vm, const CGameEffect& effect)
{
    return vm.PushEngineStructure(VM_STRUCTURE_EFFECT, &effect) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}
// A blank effect with an id of its own.
int32_t PushBlankEffect(CVirtualMachine& vm)
{
    const CGameEffect blank(1);
    return PushEffect(vm, blank);
}

// Commands 896, 111, 456 and 287: (object target, int on). One bit of the flag word on or off; the protected
// bit only on an object with an AI part.
int32_t ExecuteCommandSetObjectFlag(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t on = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(on) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject == nullptr)
        return 0;
    switch (command)
    {
    case CMD_SET_NOT_TARGETABLE:
        pObject->SetFlagBits(kFlagNotTargetable, on);
        break;
    case CMD_SET_SEARCH_HIDDEN:
        pObject->SetFlagBits(kFlagSearchHidden, on);
        break;
    case CMD_SET_PROTECTED:
        if (pObject->GetAI() != nullptr)
            pObject->SetFlagBits(kFlagProtectedBit, on);
        break;
    default:
        pObject->SetFlagBits(kFlagNoHitTest, on);
        break;
    }
    return 0;
}

// Command 766: (object target, vector position) -> 1 when the object exists and was put there, else 0.
int32_t ExecuteCommandPlaceObject(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    Vector position;
    if (vm.PopObject(objectId) == 0 || vm.PopVector(position) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject != nullptr)
        pObject->SetPosition(position, 1);
    return PushCount(vm, pObject != nullptr ? 1 : 0);
}

// Command 475: (object holder, int item) -> the count of the holder's stack of the item, -1 without one; the
// player adds the gems of that item it carries; 0 for no holder.
int32_t ExecuteCommandGetItemCount(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t holderId = kInvalidObjectId;
    int32_t item = 0;
    if (vm.PopObject(holderId) == 0 || vm.PopInteger(item) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pHolder = GameObjectServices::FindObject(holderId);
    if (pHolder == nullptr)
        return PushCount(vm, 0);
    int32_t count = -1;
    CGameObject_Inventory* pInventory = pHolder->GetInventory();
    int32_t index = -1;
    if (pInventory != nullptr && pInventory->FindItem(uint16_t(item), &index))
        if (const CInventoryItem* pStack = pInventory->GetItemAt(index))
            count = pStack->m_nCount;
    if (const CPlayerCreature* pPlayer = pHolder->AsPlayerCreature())
        for (const std::unique_ptr<CGem>& pGem : pPlayer->m_aGems)
            if (pGem != nullptr && pGem->m_nItemId == item)
                count++;
    return PushCount(vm, count);
}

// Commands 339 and 340: (object holder) / () -> the item of the stack at the walk's index: 339 starts at 0, 340
// goes on; 0 for a holder that is gone, -1 past the end or for an empty stack.
int32_t ExecuteCommandItemWalk(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    if (command == CMD_GET_FIRST_ITEM)
    {
        uint32_t holderId = kInvalidObjectId;
        if (vm.PopObject(holderId) == 0)
        {
            commands.m_nItemWalkHolder = kInvalidObjectId;
            return VM_ERROR_POP_FAILED;
        }
        commands.m_nItemWalkHolder = holderId;
        commands.m_nItemWalkIndex = 0;
    }
    else if (commands.m_nItemWalkIndex < INT32_MAX)
        commands.m_nItemWalkIndex++;
    CGameObject* pHolder = GameObjectServices::FindObject(commands.m_nItemWalkHolder);
    if (pHolder == nullptr)
        return PushCount(vm, 0);
    CGameObject_Inventory* pInventory = pHolder->GetInventory();
    const CInventoryItem* pStack = pInventory != nullptr ? pInventory->GetItemAt(commands.m_nItemWalkIndex) : nullptr;
    return PushCount(vm, pStack != nullptr && pStack->m_nCount != 0 ? int32_t(pStack->m_nItemId) : -1);
}

// Whether the walk shows the effect: exposed, not of the hidden type, and permanent or of a temporary kind.
bool IsWalkedEffect(const CGameEffect& effect)
{
    const uint16_t duration = effect.GetDurationType();
    return effect.m_bExposed != 0 && effect.m_nType != kHiddenEffectType && duration != 0 && duration != 3 &&
           duration != 4;
}

// Commands 85 and 86: (object target) -> a copy of the first (85) or next (86) shown effect on the target; a
// blank effect past the last one, which starts the walk again.
int32_t ExecuteCommandEffectWalk(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    if (vm.PopObject(targetId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pTarget = ScriptObjectExists(targetId) ? GameObjectServices::FindObject(targetId) : nullptr;
    CGameObject_Effects* pEffects = pTarget != nullptr ? pTarget->GetEffects() : nullptr;
    if (pEffects == nullptr)
        return PushBlankEffect(vm);
    if (command == CMD_GET_FIRST_EFFECT || pEffects->m_nEffectListPosition < 0)
        pEffects->m_nEffectListPosition = 0;
    const int32_t count = pEffects->GetEffectCount();
    for (int32_t index = pEffects->m_nEffectListPosition; index < count && index < INT16_MAX; index++)
    {
        const CGameEffect* pEffect = pEffects->GetEffectAt(index);
        if (pEffect == nullptr || !IsWalkedEffect(*pEffect))
            continue;
        pEffects->m_nEffectListPosition = int16_t(index + 1);
        return PushEffect(vm, *pEffect);
    }
    pEffects->m_nEffectListPosition = 0;
    return PushBlankEffect(vm);
}

// Commands 780, 781 and 782: ([int unused]) -> a new blank effect.
int32_t ExecuteCommandMakeEmptyEffect(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t unused = 0;
    if (command == CMD_MAKE_EMPTY_EFFECT_A && vm.PopInteger(unused) == 0)
        return VM_ERROR_POP_FAILED;
    return PushBlankEffect(vm);
}

void Install(CScriptCommandTable& table)
{
    table.Install(CMD_SET_NOT_TARGETABLE, "SetNotTargetable", ExecuteCommandSetObjectFlag);
    table.Install(CMD_SET_SEARCH_HIDDEN, "SetSearchHidden", ExecuteCommandSetObjectFlag);
    table.Install(CMD_SET_PROTECTED, "SetProtected", ExecuteCommandSetObjectFlag);
    table.Install(CMD_SET_NO_HIT_TEST, "SetNoHitTest", ExecuteCommandSetObjectFlag);
    table.Install(CMD_PLACE_OBJECT, "PlaceObject", ExecuteCommandPlaceObject);
    table.Install(CMD_GET_ITEM_COUNT, "GetItemCount", ExecuteCommandGetItemCount);
    table.Install(CMD_GET_FIRST_ITEM, "GetFirstItem", ExecuteCommandItemWalk);
    table.Install(CMD_GET_NEXT_ITEM, "GetNextItem", ExecuteCommandItemWalk);
    table.Install(CMD_GET_FIRST_EFFECT, "GetFirstEffectOnObject", ExecuteCommandEffectWalk);
    table.Install(CMD_GET_NEXT_EFFECT, "GetNextEffectOnObject", ExecuteCommandEffectWalk);
    table.Install(CMD_MAKE_EMPTY_EFFECT_A, "MakeEmptyEffectA", ExecuteCommandMakeEmptyEffect);
    table.Install(CMD_MAKE_EMPTY_EFFECT_B, "MakeEmptyEffectB", ExecuteCommandMakeEmptyEffect);
    table.Install(CMD_MAKE_EMPTY_EFFECT_C, "MakeEmptyEffectC", ExecuteCommandMakeEmptyEffect);
}

} // namespace objectstate

// Locations, facing and creation. Kept in a named namespace like the families above.
namespace locationcommands
{

enum : int32_t
{
    CMD_HAS_ITEM_OF_TYPE = 30,
    CMD_GET_TAG = 168,
    CMD_GET_TRIGGER_OBJECT = 198,
    CMD_MAKE_LOCATION = 215,
    CMD_GET_SPELL_TARGET_LOCATION = 222,
    CMD_GET_POSITION_FROM_LOCATION = 223,
    CMD_GET_FACING_FROM_LOCATION = 225,
    CMD_CREATE_OBJECT = 243,
    CMD_GET_MODE_TOTAL = 345,
};

constexpr double kLocationRadiansPerDegree = 0.017453292519943295;
constexpr double kLocationDegreesPerRadian = 57.29578;

int32_t PushLocation(CVirtualMachine& vm, const CScriptLocation& location)
{
    return vm.PushEngineStructure(VM_STRUCTURE_LOCATION, &location) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Pops a location into `location`; false with a failed pop.
bool PopLocationValue(CVirtualMachine& vm, CScriptLocation& location)
{
    void* pStructure = nullptr;
    if (vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure) == 0 || pStructure == nullptr)
        return false;
    std::unique_ptr<CScriptLocation> pLocation(static_cast<CScriptLocation*>(pStructure));
    location = *pLocation;
    return true;
}

// Command 215: (object area, vector position, float facing) -> a location facing that many degrees. The
// area is taken as given.
int32_t ExecuteCommandMakeLocation(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t areaId = kInvalidObjectId;
    Vector position;
    float facing = 0.0f;
    if (vm.PopObject(areaId) == 0 || vm.PopVector(position) == 0 || vm.PopFloat(facing) == 0)
        return VM_ERROR_POP_FAILED;
    const double radians = double(facing) * kLocationRadiansPerDegree;
    Vector direction{float(std::cos(radians)), float(std::sin(radians)), 0.0f};
    Vector unit;
    Vector::Normalized(unit, direction);
    CScriptLocation location;
    location.m_nArea = areaId;
    location.m_fPositionX = position.x;
    location.m_fPositionY = position.y;
    location.m_fPositionZ = position.z;
    location.m_fOrientationX = unit.x;
    location.m_fOrientationY = unit.y;
    location.m_fOrientationZ = unit.z;
    return PushLocation(vm, location);
}

// Command 222: () -> where the calling creature's last power without a projectile went: the target's area
// (else the caller's), the AI part's stored point (never moved from the origin) and the caller's
// orientation. The cleared location for any other caller.
int32_t ExecuteCommandGetSpellTargetLocation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                             int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CScriptLocation location;
    CGameObject* pCaller =
        commands.m_bCallerValid != 0 ? GameObjectServices::FindObject(commands.oidObjectRunScript) : nullptr;
    CCreature* pCreature = pCaller != nullptr ? pCaller->AsCreature() : nullptr;
    if (pCreature != nullptr)
    {
        const uint32_t targetId = pCreature->GetAI() != nullptr ? pCreature->m_idLastSpellTarget : kInvalidObjectId;
        CGameObject* pTarget = GameObjectServices::FindObject(targetId);
        const CArea* pArea = pTarget != nullptr ? pTarget->GetArea() : pCreature->GetArea();
        location.m_nArea = pArea != nullptr ? pArea->GetObjectId() : kInvalidObjectId;
        location.m_fPositionX = 0.0f;
        location.m_fPositionY = 0.0f;
        location.m_fPositionZ = 0.0f;
        const Vector orientation = pCreature->GetOrientation();
        location.m_fOrientationX = orientation.x;
        location.m_fOrientationY = orientation.y;
        location.m_fOrientationZ = orientation.z;
    }
    return PushLocation(vm, location);
}

// Commands 223 and 225: (location) -> its position, or its facing in degrees.
int32_t ExecuteCommandLocationPart(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CScriptLocation location;
    if (!PopLocationValue(vm, location))
        return VM_ERROR_POP_FAILED;
    if (command == CMD_GET_POSITION_FROM_LOCATION)
    {
        const Vector position{location.m_fPositionX, location.m_fPositionY, location.m_fPositionZ};
        return vm.PushVector(position) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
    }
    const double degrees =
        std::atan2(double(location.m_fOrientationY), double(location.m_fOrientationX)) * kLocationDegreesPerRadian;
    return vm.PushFloat(float(degrees)) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 243: (int type, string template, location) -> a new object of the type made from the template and
// put at the location (its area is not used); the invalid id when none could be made or it has no place.
int32_t ExecuteCommandCreateObject(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t type = 0;
    CQorString templateName;
    CScriptLocation location;
    if (vm.PopInteger(type) == 0 || vm.PopString(templateName) == 0 || !PopLocationValue(vm, location))
        return VM_ERROR_POP_FAILED;
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject =
        pStorage != nullptr && type >= 0 ? pStorage->CreateDynamicObject(CResRef(templateName), uint32_t(type)) : nullptr;
    if (pObject == nullptr || pObject->GetPositional() == nullptr)
        return vm.PushObject(kInvalidObjectId) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
    const Vector position{location.m_fPositionX, location.m_fPositionY, location.m_fPositionZ};
    // A creature places itself (its override keeps its own records in step); any other object's place is
    // its positional part's.
    if (pObject->AsCreature() != nullptr)
        pObject->SetPosition(position, 0);
    else
        pObject->GetPositional()->SetPosition(position);
    pObject->SetOrientation(Vector{location.m_fOrientationX, location.m_fOrientationY, location.m_fOrientationZ});
    pObject->Activate();
    return vm.PushObject(pObject->GetObjectId()) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Commands 168 and 198: (object) -> its tag ("" for no object); 198 always the invalid id, since what it
// should name for a trigger was never settled.
int32_t ExecuteCommandObjectText(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (command == CMD_GET_TRIGGER_OBJECT)
        return vm.PushObject(kInvalidObjectId) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
    return vm.PushString(pObject != nullptr ? pObject->GetTag() : CQorString()) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 30: (object, int type) -> 1 when the object's inventory holds an item of the type (16 bits).
int32_t ExecuteCommandHasItemOfType(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t type = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(type) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CGameObject_Inventory* pInventory = pObject != nullptr ? pObject->GetInventory() : nullptr;
    const bool has = pInventory != nullptr && pInventory->FindItem(uint16_t(type), nullptr);
    return vm.PushInteger(has ? 1 : 0) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 345: () -> the sum of the caller's mode values above 0.
int32_t ExecuteCommandGetModeTotal(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const CGameObject* pCaller = GameObjectServices::FindObject(commands.oidObjectRunScript);
    int32_t total = 0;
    for (int32_t i = 0; pCaller != nullptr && i < 4; ++i)
    {
        const int32_t value = pCaller->GetModeValue(i);
        if (value > 0)
            total += value;
    }
    return vm.PushInteger(total) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

void Install(CScriptCommandTable& table)
{
    table.Install(CMD_HAS_ITEM_OF_TYPE, "HasItemOfType", ExecuteCommandHasItemOfType);
    table.Install(CMD_GET_TAG, "GetTag", ExecuteCommandObjectText);
    table.Install(CMD_GET_TRIGGER_OBJECT, "GetTriggerObject", ExecuteCommandObjectText);
    table.Install(CMD_MAKE_LOCATION, "MakeLocation", ExecuteCommandMakeLocation);
    table.Install(CMD_GET_SPELL_TARGET_LOCATION, "GetSpellTargetLocation", ExecuteCommandGetSpellTargetLocation);
    table.Install(CMD_GET_POSITION_FROM_LOCATION, "GetPositionFromLocation", ExecuteCommandLocationPart);
    table.Install(CMD_GET_FACING_FROM_LOCATION, "GetFacingFromLocation", ExecuteCommandLocationPart);
    table.Install(CMD_CREATE_OBJECT, "CreateObject", ExecuteCommandCreateObject);
    table.Install(CMD_GET_MODE_TOTAL, "GetModeTotal", ExecuteCommandGetModeTotal);
}

} // namespace locationcommands

void InstallObjectCommands(CScriptCommandTable& table)
{
    locationcommands::Install(table);
    objectstate::Install(table);
    callercontext::Install(table);
    objectquery::Install(table);
    table.Install(CMD_GET_WAYPOINT_BY_TAG, "GetWaypointByTag", ExecuteCommandGetWaypointByTag);
    table.Install(CMD_GET_OBJECT_BY_TAG, "GetObjectByTag", ExecuteCommandGetObjectByTag);
    table.Install(CMD_GET_LOCATION, "GetLocation", ExecuteCommandGetLocation);
    table.Install(CMD_FADE_OBJECT_ALPHA, "FadeObjectAlpha", ExecuteCommandFadeObjectAlpha);
    table.Install(CMD_LAUNCH_TRAP_PROJECTILE, "LaunchTrapProjectile", ExecuteCommandLaunchTrapProjectile);
}
