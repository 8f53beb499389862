// Objects: lookup by tag and by place, spatial queries, the caller's context, flags, inventory and effect
// queries, locations, facing and creation.
#include "script/commands.h"

#include "base/objectid.h"
#include "base/qordebug.h"
#include "creatures/creature.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"
#include "world/artplaceable.h"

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

void InstallObjectCommands(CScriptCommandTable& table)
{
    table.Install(CMD_GET_WAYPOINT_BY_TAG, "GetWaypointByTag", ExecuteCommandGetWaypointByTag);
    table.Install(CMD_GET_OBJECT_BY_TAG, "GetObjectByTag", ExecuteCommandGetObjectByTag);
    table.Install(CMD_GET_LOCATION, "GetLocation", ExecuteCommandGetLocation);
    table.Install(CMD_FADE_OBJECT_ALPHA, "FadeObjectAlpha", ExecuteCommandFadeObjectAlpha);
    table.Install(CMD_LAUNCH_TRAP_PROJECTILE, "LaunchTrapProjectile", ExecuteCommandLaunchTrapProjectile);
}
