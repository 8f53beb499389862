// Objects: lookup by tag and by place, spatial queries, the caller's context, flags, inventory and effect
// queries, locations, facing and creation.
#include "script/commands.h"

#include "base/objectid.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_GET_WAYPOINT_BY_TAG = 197,
    CMD_GET_LOCATION = 213,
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

// Command 213: (object) -> where the object stands; the cleared location for no object or one without a
// place.
int32_t ExecuteCommandGetLocation(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    const CScriptLocation location =
        pObject != nullptr && pObject->GetPositional() != nullptr ? pObject->GetLocation() : CScriptLocation();
    return vm.PushEngineStructure(VM_STRUCTURE_LOCATION, &location) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

} // namespace

bool ScriptObjectExists(uint32_t objectId)
{
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject = nullptr;
    return pStorage != nullptr && pStorage->LookupObject(objectId, &pObject) == OBJECT_LOOKUP_FOUND;
}

void InstallObjectCommands(CScriptCommandTable& table)
{
    table.Install(CMD_GET_WAYPOINT_BY_TAG, "GetWaypointByTag", ExecuteCommandGetWaypointByTag);
    table.Install(CMD_GET_LOCATION, "GetLocation", ExecuteCommandGetLocation);
}
