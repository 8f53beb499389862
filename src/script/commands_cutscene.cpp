// Cutscene mode: scripts start and end cutscenes and hold the cutscene subject for a moment.
#include "script/commands.h"

#include "base/objectid.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_START_CUTSCENE = 181,
    CMD_END_CUTSCENE = 182,
    CMD_SET_CUTSCENE_WAIT = 363,
};

// 181: (object subject [, int mode = 1 [, float heading = -1, float view angle = -1 [, int option = 0]]]).
// Scripted cutscenes always count as started by a script.
int32_t ExecuteCommandStartCutscene(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t subject = kInvalidObjectId;
    int32_t mode = 1;
    float heading = -1.0f;
    float arc = -1.0f;
    int32_t option = 0;
    if (!vm.PopObject(subject))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 2 && !vm.PopInteger(mode))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 3 && (!vm.PopFloat(heading) || !vm.PopFloat(arc)))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 5 && !vm.PopInteger(option))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = GameObjectServices::GetCampaign())
        campaign->StartCutscene(subject, mode, 1, heading, arc, option);
    return 0;
}

// 182: ([int mode = 1 [, int option = 1]]).
int32_t ExecuteCommandEndCutscene(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t mode = 1;
    int32_t option = 1;
    if (argumentCount >= 1 && !vm.PopInteger(mode))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 2 && !vm.PopInteger(option))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = GameObjectServices::GetCampaign())
        campaign->EndCutscene(mode, 1, option);
    return 0;
}

// 363: (int on); only in cutscene mode.
int32_t ExecuteCommandSetCutsceneWait(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    int32_t on = 0;
    if (!commands.GetVirtualMachine()->PopInteger(on))
        return VM_ERROR_POP_FAILED;
    ICampaign* campaign = GameObjectServices::GetCampaign();
    if (campaign && campaign->GetCutsceneDepth() > 0)
        campaign->SetCutsceneWait(on != 0 ? 1 : 0);
    return 0;
}

} // namespace

void InstallCutsceneCommands(CScriptCommandTable& table)
{
    table.Install(CMD_START_CUTSCENE, "StartCutscene", ExecuteCommandStartCutscene);
    table.Install(CMD_END_CUTSCENE, "EndCutscene", ExecuteCommandEndCutscene);
    table.Install(CMD_SET_CUTSCENE_WAIT, "SetCutsceneWait", ExecuteCommandSetCutsceneWait);
}
