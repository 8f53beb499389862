// CScriptCommandTable: the script commands by number, as the machine's command calls reach them.
//
// CScriptCommandTable is responsible for the slots of the command numbers 0 to 1058: each empty or holding
// one handler with the name it was installed under (for diagnostics). It is part of the machine's core and
// knows no command of the game: the command themes install theirs (script/commands.h), and a test installs
// fake ones.
#pragma once

#include <cstdint>

class CVirtualMachineCommands;

// The number of script command slots.
constexpr int32_t kScriptCommandCount = 1059;

// The answer for a command number outside the table or an empty slot; it ends the running script.
constexpr int32_t kScriptCommandMissing = -103;

// A command handler: pops as many arguments as `argumentCount` says, pushes at most one result, and answers
// 0, or a negative code that ends the running script. A handler that serves several command numbers tells
// them apart by `command`; `commands` is the implementer that runs it.
using ScriptCommandFn = int32_t (*)(CVirtualMachineCommands& commands, int32_t command,
                                    int32_t argumentCount);

class CScriptCommandTable
{
public:
    // Puts a handler into slot `command` under `name` (a literal: the table keeps the pointer). A number
    // outside the table, a null handler or a slot already filled (two themes claiming one command number is
    // a wiring fault) asserts, keeps the table as it was and answers false.
    bool Install(int32_t command, const char* name, ScriptCommandFn handler);
    bool IsInstalled(int32_t command) const;
    // The name of the slot's handler; null for an empty slot or a number outside the table.
    const char* GetName(int32_t command) const;
    int32_t GetInstalledCount() const;

    // Runs the handler of `command` and answers its result; kScriptCommandMissing, calling nothing, for a
    // number outside the table or an empty slot (which also warns: content called a command this game does
    // not have).
    int32_t Run(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount) const;

private:
    struct Slot
    {
        ScriptCommandFn handler = nullptr;
        const char* name = nullptr;
    };
    Slot m_aSlots[kScriptCommandCount];
};

// Installs the commands of one theme into the table.
using ScriptCommandInstaller = void (*)(CScriptCommandTable& table);
