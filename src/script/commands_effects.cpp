// Game effects, script events and visual effects: building, applying, posting and removing them.
#include "script/commands.h"

#include "base/objectid.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "script/scriptevent.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_POST_EVENT_TO_OBJECT = 131,
};

// Command 131: (object target, event). The script event is queued for the target, due at once; the sender is
// the caller while it exists, else no object.
int32_t ExecuteCommandPostEventToObject(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    void* pStructure = nullptr;
    if (vm.PopObject(target) == 0 || vm.PopEngineStructure(VM_STRUCTURE_EVENT, &pStructure) == 0)
        return VM_ERROR_POP_FAILED;
    CAIVariantData payload;
    payload.SetScriptEvent(static_cast<CScriptEvent*>(pStructure));
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pStructure == nullptr || pMaster == nullptr || !ScriptObjectExists(target))
    {
        if (pStructure != nullptr)
            payload.Free();
        return 0;
    }
    const uint32_t sender = ScriptObjectExists(commands.oidObjectRunScript) ? commands.oidObjectRunScript : kInvalidObjectId;
    pMaster->AddEvent(0, 0, sender, target, AI_EVENT_SCRIPT_EVENT, payload);
    return 0;
}

} // namespace

void InstallEffectCommands(CScriptCommandTable& table)
{
    table.Install(CMD_POST_EVENT_TO_OBJECT, "PostEventToObject", ExecuteCommandPostEventToObject);
}
