// Actions run later or on behalf of another object: the deferred commands. The action argument of the call is
// the rest of the calling script from its recorded resume point, captured as a deferred script and posted to
// the receiver through the AI event queue (event id 0), whose event handling runs it with the receiver as
// the calling object.
#include "script/commands.h"

#include "base/objectid.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "script/virtualmachinecommands.h"

#include <algorithm>
#include <climits>

namespace
{

enum : int32_t
{
    CMD_ASSIGN_COMMAND = 6,
    CMD_DELAY_COMMAND = 7,
};

// Posts the deferred script to the receiver (the queue owns it from then on).
void PostDeferredScript(uint32_t days, uint32_t ms, uint32_t senderId, uint32_t receiverId, CDeferredScript* pScript)
{
    CAIVariantData payload;
    payload.SetDeferredScript(pScript);
    if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
        pMaster->AddEvent(days, ms, senderId, receiverId, AI_EVENT_RUN_SCRIPT, payload);
    else
        payload.Free();
}

// Command 6: (object target, action). The action runs on the target at the next event processing.
int32_t ExecuteCommandAssignCommand(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    CDeferredScript* pScript = nullptr;
    if (vm.PopObject(target) == 0 || vm.CaptureDeferredScript(&pScript) == 0)
        return VM_ERROR_POP_FAILED;
    if (!ScriptObjectExists(target))
    {
        DeleteDeferredScript(pScript);
        return 0;
    }
    const uint32_t sender = commands.m_bCallerValid == 1 ? commands.oidObjectRunScript : kInvalidObjectId;
    PostDeferredScript(0, 0, sender, target, pScript);
    return 0;
}

// Command 7: (float seconds, action). The action runs on the calling object after the delay.
int32_t ExecuteCommandDelayCommand(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float seconds = 0.0f;
    CDeferredScript* pScript = nullptr;
    if (vm.PopFloat(seconds) == 0 || vm.CaptureDeferredScript(&pScript) == 0)
        return VM_ERROR_POP_FAILED;
    const uint32_t caller = commands.oidObjectRunScript;
    if (commands.m_bCallerValid != 1 || !ScriptObjectExists(caller))
    {
        // Only an object can wait: the action is dropped and the script goes on.
        DeleteDeferredScript(pScript);
        return 0;
    }
    // The delay comes from data: a NaN, negative or huge one is taken as 0 or the longest delay, and a
    // delay longer than a calendar day is carried into whole days.
    uint32_t days = 0;
    uint32_t ms = 0;
    if (const CWorldTimer* pTimer = GameObjectServices::GetGameTimer())
    {
        days = uint32_t(pTimer->GetDaysFromSeconds(seconds));
        ms = uint32_t(pTimer->GetTimeOfDayFromSeconds(seconds));
    }
    else if (seconds > 0.0f)
        ms = uint32_t(std::min(double(seconds) * 1000.0, double(INT_MAX)));
    PostDeferredScript(days, ms, caller, caller, pScript);
    return 0;
}

} // namespace

void InstallActionCommands(CScriptCommandTable& table)
{
    table.Install(CMD_ASSIGN_COMMAND, "AssignCommand", ExecuteCommandAssignCommand);
    table.Install(CMD_DELAY_COMMAND, "DelayCommand", ExecuteCommandDelayCommand);
}
