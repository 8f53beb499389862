// GUI panels and screens: the combat HUD's script timer and counter.
//
// Every command here acts only while the HUD (panel 39) is open; without it the setters do nothing and the
// readers answer their "no HUD" value, so a script run during a cutscene or on the menu does no harm.
#include "script/commands.h"

#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "screens/panelfloatingcombat.h"
#include "script/virtualmachinecommands.h"
#include "story/timedmessagequeue.h"
#include "story/tutoriallist.h"

#include <iterator>

namespace
{

enum : int32_t
{
    CMD_SET_COMBAT_HUD_VALUE = 759,
    CMD_GET_COMBAT_HUD_VALUE = 760,
    CMD_SET_COMBAT_HUD_TIMER = 761,
    CMD_SET_COMBAT_HUD_TIMER_TARGET = 762,
    CMD_START_COMBAT_HUD_TIMER = 763,
    CMD_GET_COMBAT_HUD_TIMER = 764,
    CMD_GET_COMBAT_HUD_TIMER_RUNNING = 765,
    CMD_SHOW_COMBAT_HUD_VALUE = 869,
    CMD_SHOW_TIMED_HINT = 945,
    CMD_SHOW_TUTORIAL = 947,
};

CPanelFloatingCombat* OpenHud()
{
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    return gui ? gui->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat) : nullptr;
}

int32_t Push(CVirtualMachineCommands& commands, int32_t value)
{
    return commands.GetVirtualMachine()->PushInteger(value) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// Commands 759, 761, 762 and 869: (int). 759 shows the counter with the value; 761 and 762 set the timer's
// present and target time from seconds; 869 shows (non-zero) or hides the counter.
int32_t ExecuteCommandCombatHudSetInt(CVirtualMachineCommands& commands, int32_t command,
                                      int32_t /*argumentCount*/)
{
    int32_t value = 0;
    if (commands.GetVirtualMachine()->PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CPanelFloatingCombat* hud = OpenHud();
    if (hud == nullptr)
        return 0;
    switch (command)
    {
    case CMD_SET_COMBAT_HUD_VALUE:
        hud->SetCounter(value);
        break;
    case CMD_SET_COMBAT_HUD_TIMER:
        hud->SetTimerTime(uint32_t(value));
        break;
    case CMD_SET_COMBAT_HUD_TIMER_TARGET:
        hud->SetTargetTime(uint32_t(value));
        break;
    case CMD_SHOW_COMBAT_HUD_VALUE:
        hud->ShowCounter(value != 0);
        break;
    default:
        break;
    }
    return 0;
}

// Command 763: (int run, [string script]). Run non-zero requests the start, with the script to run when the
// target is reached (none when not given); run 0 stops the timer and forgets its script.
int32_t ExecuteCommandStartCombatHudTimer(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t run = 0;
    if (vm.PopInteger(run) == 0)
        return VM_ERROR_POP_FAILED;
    CQorString script;
    if (argumentCount > 1 && vm.PopString(script) == 0)
        return VM_ERROR_POP_FAILED;
    CPanelFloatingCombat* hud = OpenHud();
    if (hud == nullptr)
        return 0;
    if (run != 0)
        hud->StartTimer(script.CStr());
    else
        hud->StopTimer();
    return 0;
}

// Commands 760, 764 and 765: () -> int. The counter (-1 without the HUD), the timer in whole seconds (-1
// without the HUD), and whether the timer runs (0 without the HUD).
int32_t ExecuteCommandGetCombatHud(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    const CPanelFloatingCombat* hud = OpenHud();
    switch (command)
    {
    case CMD_GET_COMBAT_HUD_VALUE:
        return Push(commands, hud ? hud->m_nCounter : -1);
    case CMD_GET_COMBAT_HUD_TIMER:
        return Push(commands, hud ? hud->m_nTimerMinutes * 60 + int32_t(hud->m_fTimerSeconds) : -1);
    default:
        return Push(commands, hud && hud->m_nTimerState != CPanelFloatingCombat::kTimerStopped ? 1 : 0);
    }
}

} // namespace

// 945: (int strref, float seconds). Queues a timed message.
int32_t ExecuteCommandShowTimedHint(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    int32_t strRef = 0;
    float seconds = 0.0f;
    if (commands.GetVirtualMachine()->PopInteger(strRef) == 0 || commands.GetVirtualMachine()->PopFloat(seconds) == 0)
        return VM_ERROR_POP_FAILED;
    CTimedMessageQueue().Add(strRef, seconds);
    return 0;
}

// 947: (int kind, int tutorial, [string dialog]). Shows a tutorial hint of the kind's category.
int32_t ExecuteCommandShowTutorial(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t kind = 0;
    int32_t tutorial = 0;
    CQorString dialog;
    if (vm.PopInteger(kind) == 0 || vm.PopInteger(tutorial) == 0 || (argumentCount >= 3 && vm.PopString(dialog) == 0))
        return VM_ERROR_POP_FAILED;
    static constexpr uint32_t kCategories[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 12,
                                               13, 15, 14, 16, 18, 19, 20, 21, 22};
    const uint32_t category = kind >= 0 && kind < int32_t(std::size(kCategories)) ? kCategories[kind] : 1;
    ShowTutorialPopup(nullptr, category, uint32_t(tutorial), dialog,
                      commands.m_bCallerValid ? commands.oidObjectRunScript : 0xFFFFFFFFu);
    return 0;
}

void InstallGuiCommands(CScriptCommandTable& table)
{
    table.Install(CMD_SHOW_TIMED_HINT, "ShowTimedHint", ExecuteCommandShowTimedHint);
    table.Install(CMD_SHOW_TUTORIAL, "ShowTutorial", ExecuteCommandShowTutorial);
    table.Install(CMD_SET_COMBAT_HUD_VALUE, "SetCombatHudValue", ExecuteCommandCombatHudSetInt);
    table.Install(CMD_GET_COMBAT_HUD_VALUE, "GetCombatHudValue", ExecuteCommandGetCombatHud);
    table.Install(CMD_SET_COMBAT_HUD_TIMER, "SetCombatHudTimer", ExecuteCommandCombatHudSetInt);
    table.Install(CMD_SET_COMBAT_HUD_TIMER_TARGET, "SetCombatHudTimerTarget", ExecuteCommandCombatHudSetInt);
    table.Install(CMD_START_COMBAT_HUD_TIMER, "StartCombatHudTimer", ExecuteCommandStartCombatHudTimer);
    table.Install(CMD_GET_COMBAT_HUD_TIMER, "GetCombatHudTimer", ExecuteCommandGetCombatHud);
    table.Install(CMD_GET_COMBAT_HUD_TIMER_RUNNING, "GetCombatHudTimerRunning", ExecuteCommandGetCombatHud);
    table.Install(CMD_SHOW_COMBAT_HUD_VALUE, "ShowCombatHudValue", ExecuteCommandCombatHudSetInt);
}
