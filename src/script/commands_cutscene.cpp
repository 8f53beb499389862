#include "script/commands.h"

#include "base/objectid.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "script/scriptcommandtable.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_START_CUTSCENE = 181,
    CMD_END_CUTSCENE = 182,
};

// 181: (object subject [, int conversation mode = 1 [, float heading = -1, float view arc = -1 [, int keep
// input = 0]]]); -1 means no heading or arc. Scripts' cutscenes are counted.
int32_t ExecuteCommandStartCutscene(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t subject = kInvalidObjectId;
    int32_t mode = 1;
    float heading = -1.0f;
    float arc = -1.0f;
    int32_t keepInput = 0;
    if (vm.PopObject(subject) == 0 || (argumentCount >= 2 && vm.PopInteger(mode) == 0) ||
        (argumentCount >= 3 && (vm.PopFloat(heading) == 0 || vm.PopFloat(arc) == 0)) ||
        (argumentCount >= 5 && vm.PopInteger(keepInput) == 0))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = GameObjectServices::GetCampaign())
        campaign->StartCutscene(subject, mode, 1, heading, arc, keepInput);
    return 0;
}

// 182: ([int conversation mode = 1 [, int keep camera = 1]]).
int32_t ExecuteCommandEndCutscene(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t mode = 1;
    int32_t keepCamera = 1;
    if ((argumentCount >= 1 && vm.PopInteger(mode) == 0) ||
        (argumentCount >= 2 && vm.PopInteger(keepCamera) == 0))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = GameObjectServices::GetCampaign())
        campaign->EndCutscene(mode, 1, keepCamera);
    return 0;
}

} // namespace

void InstallCutsceneCommands(CScriptCommandTable& table)
{
    table.Install(CMD_START_CUTSCENE, "StartCutscene", ExecuteCommandStartCutscene);
    table.Install(CMD_END_CUTSCENE, "EndCutscene", ExecuteCommandEndCutscene);
}
