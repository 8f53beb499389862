#include "script/virtualmachine.h"

CVirtualMachineCommands::CVirtualMachineCommands() = default;
CVirtualMachineCommands::~CVirtualMachineCommands() = default;

void CVirtualMachineCommands::InitializeCommands()
{
    // Every slot starts empty; the script commands fill their slots as they are built.
    for (CommandFn& command : m_aCommands)
        command = nullptr;
    m_bInitialized = true;
}

int32_t CVirtualMachineCommands::RunCommand(int32_t index, int32_t argumentCount)
{
    if (index < 0 || index >= kScriptCommandCount || !m_aCommands[index])
        return -1;
    return m_aCommands[index](argumentCount);
}

int32_t CVirtualMachineCommands::GetImplementedCommandCount() const
{
    int32_t count = 0;
    for (CommandFn command : m_aCommands)
        count += command ? 1 : 0;
    return count;
}

CVirtualMachine::CVirtualMachine() = default;
CVirtualMachine::~CVirtualMachine() = default;

void CVirtualMachine::SetCommandImplementer(CVirtualMachineCommandsBase* commands)
{
    m_pCommands = commands;
    if (m_pCommands)
        m_pCommands->InitializeCommands();
}

int32_t CVirtualMachine::RunScript(const char* scriptName, uint32_t callerId, int32_t validCaller)
{
    if (!scriptName || !scriptName[0])
        return 0;
    // No interpreter yet: no script runs.
    return 0;
}
