// The game's own script commands plus one of the tests': compiled code names no object but its caller, so the
// tests hand ids in through a command in a slot the game leaves empty: (int id) -> object.
#pragma once

#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

#include <cstdint>
#include <string>

namespace scripttest
{

constexpr int32_t kObjectFromIntCommand = 1021;

class ObjectFromIntCommands : public CVirtualMachineCommands
{
protected:
    void InstallCommands(CScriptCommandTable& table) override
    {
        CVirtualMachineCommands::InstallCommands(table);
        table.Install(kObjectFromIntCommand, "ObjectFromInt",
                      [](CVirtualMachineCommands& commands, int32_t, int32_t)
                      {
                          CVirtualMachine& vm = *commands.GetVirtualMachine();
                          int32_t id = 0;
                          if (vm.PopInteger(id) == 0)
                              return int32_t(VM_ERROR_POP_FAILED);
                          return vm.PushObject(uint32_t(id)) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
                      });
    }
};

// Assembly that pushes the object of the id.
inline std::string ObjectFromInt(uint32_t id)
{
    return "PushConstant int " + std::to_string(int32_t(id)) + "\nCallCommand " +
           std::to_string(kObjectFromIntCommand) + " 1\n";
}

} // namespace scripttest
