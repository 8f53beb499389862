// Combat: the fighting styles a creature knows and the switch between them.
#include "script/commands.h"

#include "base/qordebug.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_SWITCH_STYLE = 709,
    CMD_GET_CURRENT_STYLE_ID = 708,
    CMD_GET_KNOWS_STYLE = 499,
    CMD_GET_STYLE_COUNT = 500,
    CMD_GET_KNOWN_STYLE = 501,
    CMD_GET_KNOWN_STYLE_LEVEL = 138,
    CMD_REMOVE_CREATURE_STYLE = 78,
};

// Pops an object argument; false when the stack has none. The creature is null for anything else.
bool PopStyleCreature(CVirtualMachine& vm, CCreature*& pCreature)
{
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return false;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    return true;
}

int32_t PushStyleResult(CVirtualMachine& vm, int32_t value)
{
    return vm.PushInteger(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 709: (object, style [, force = 1]) -> nothing. The style id is 16 bits wide; the script's force
// travels as the switch's tag.
int32_t ExecuteCommandSwitchStyle(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t style = 0;
    int32_t force = 1;
    if (!PopStyleCreature(vm, pCreature) || vm.PopInteger(style) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 2 && vm.PopInteger(force) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        pCreature->StartStyleSwitch(int32_t(int16_t(style)), 0, force);
    return 0;
}

// Commands 708 and 500: (object) -> the current style id / the number of known styles; 0 for no creature.
int32_t ExecuteCommandGetStyleValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopStyleCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    int32_t value = 0;
    if (pCreature != nullptr)
        value = command == CMD_GET_CURRENT_STYLE_ID ? pCreature->GetCurrentStyleId() : pCreature->GetStyleCount();
    return PushStyleResult(vm, value);
}

// Commands 499, 501 and 138: (object, int) -> whether the style is known / the id at the index (-1) / the
// level of the known style (0).
int32_t ExecuteCommandGetKnownStyleValue(CVirtualMachineCommands& commands, int32_t command,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopStyleCreature(vm, pCreature) || vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t result = command == CMD_GET_KNOWN_STYLE ? -1 : 0;
    if (pCreature != nullptr)
    {
        if (command == CMD_GET_KNOWS_STYLE)
            result = pCreature->KnowsStyle(value);
        else if (command == CMD_GET_KNOWN_STYLE)
            result = pCreature->GetStyleIdAt(value);
        else if (const int32_t index = pCreature->FindKnownStyle(value); index >= 0)
            result = pCreature->m_lstStyles[size_t(index)]->m_nStyleLevel;
    }
    return PushStyleResult(vm, result);
}

// Command 78: (object, style) -> nothing. Not while the creature fights.
int32_t ExecuteCommandRemoveCreatureStyle(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t style = 0;
    if (!PopStyleCreature(vm, pCreature) || vm.PopInteger(style) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return 0;
    if (pCreature->m_bInCombat != 0)
    {
        QOR_WARNING("Can not remove temporary style from a creature while it is in combat");
        return 0;
    }
    if (style >= 0)
        pCreature->RemoveStyle(style);
    return 0;
}

} // namespace

void InstallCombatCommands(CScriptCommandTable& table)
{
    table.Install(CMD_SWITCH_STYLE, "SwitchStyle", ExecuteCommandSwitchStyle);
    table.Install(CMD_GET_CURRENT_STYLE_ID, "GetCurrentStyleId", ExecuteCommandGetStyleValue);
    table.Install(CMD_GET_STYLE_COUNT, "GetStyleCount", ExecuteCommandGetStyleValue);
    table.Install(CMD_GET_KNOWS_STYLE, "GetKnowsStyle", ExecuteCommandGetKnownStyleValue);
    table.Install(CMD_GET_KNOWN_STYLE, "GetKnownStyle", ExecuteCommandGetKnownStyleValue);
    table.Install(CMD_GET_KNOWN_STYLE_LEVEL, "GetKnownStyleLevel", ExecuteCommandGetKnownStyleValue);
    table.Install(CMD_REMOVE_CREATURE_STYLE, "RemoveCreatureStyle", ExecuteCommandRemoveCreatureStyle);
}
