// Running assembled script code in tests.
#pragma once

#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "writers/scriptassembler.h"

#include <cstdint>
#include <string>

namespace vesktest
{

// Runs the assembled code on `vm` outside any script, leaving the stack as the code leaves it; 0 when the code
// ran to its end (which outside a script the interpreter reports as a jump past the code), else its error.
inline int32_t RunAssembledCode(CVirtualMachine& vm, const std::string& source)
{
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
    int32_t address = 0;
    const int32_t result = vm.RunByteCode(address, code.data(), int32_t(code.size()));
    return result == VM_ERROR_BAD_ADDRESS && address == int32_t(code.size()) ? 0 : result;
}

// The same on a cleared stack, as a script of `caller` (with the valid-caller flag `valid`).
inline int32_t RunAssembledCodeAs(CVirtualMachineCommands& commands, CVirtualMachine& vm, const std::string& source,
                                  uint32_t caller, int32_t valid)
{
    commands.oidObjectRunScript = caller;
    commands.m_bCallerValid = valid;
    vm.m_Stack.ClearStack();
    return RunAssembledCode(vm, source);
}

// Assembly text for the script tests' sources: a constant pushed, and a command called with its argument count.
namespace scriptasm
{
inline std::string Int(int32_t value)
{
    return "PushConstant int " + std::to_string(value) + "\n";
}
inline std::string Float(float value)
{
    return "PushConstant float " + std::to_string(value) + "\n";
}
inline std::string Str(const std::string& text)
{
    return "PushConstant string \"" + text + "\"\n";
}
inline std::string Call(int32_t command, int32_t count)
{
    return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
}
} // namespace scriptasm

} // namespace vesktest
