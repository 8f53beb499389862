#include "script/virtualmachine.h"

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
