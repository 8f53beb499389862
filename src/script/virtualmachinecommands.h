// CVirtualMachineCommands: the command implementer, the game's side of the script virtual machine.
//
// CVirtualMachineCommands is responsible for the table of script commands that the machine's command calls
// reach by number. The commands live in files by theme (script/commands_<theme>.cpp), each installing its
// slots into the table (script/commands.h); InitializeCommands builds the table from every theme. No
// command exists yet, so every slot is empty.
#pragma once

#include "script/scriptcommandtable.h"
#include "script/virtualmachine.h"

#include <cstdint>
#include <memory>

class CVirtualMachineCommands : public CVirtualMachineCommandsBase
{
public:
    CVirtualMachineCommands();
    ~CVirtualMachineCommands() override;

    // Allocates a new command table and lets every theme install its commands.
    void InitializeCommands() override;
    // Runs command `index` with its argument count: the handler's result, or kScriptCommandMissing for a
    // number outside the table, an empty slot, or before the table exists.
    int32_t RunCommand(int32_t index, int32_t argumentCount) override;

    // Slots that hold a command; the table always has kScriptCommandCount slots.
    int32_t GetImplementedCommandCount() const;
    bool IsInitialized() const { return m_pCommandTable != nullptr; }
    // Null until InitializeCommands.
    const CScriptCommandTable* GetCommandTable() const { return m_pCommandTable.get(); }

protected:
    // Fills a new table: every theme's installer. A test overrides it to run a table of fake commands.
    virtual void InstallCommands(CScriptCommandTable& table);

private:
    std::unique_ptr<CScriptCommandTable> m_pCommandTable;
};
