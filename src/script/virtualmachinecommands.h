// CVirtualMachineCommands: the command implementer, the game's side of the script virtual machine.
//
// CVirtualMachineCommands is responsible for everything game-specific that the machine reaches: the table
// of script commands that its command calls reach by number, the calling object of the running script, and
// the engine structures that scripts hold in stack cells (kind 0 the game effect, 1 the script event, 2 the
// script location): making, copying, comparing, saving, loading, naming and destroying them. The commands
// live in files by theme (script/commands_<theme>.cpp), each installing its slots into the table
// (script/commands.h); InitializeCommands builds the table from every theme. No debugger client exists in
// this game, so the debugger's transport does nothing.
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
    // Runs command `command` with its argument count: the handler's result, or kScriptCommandMissing for a
    // number outside the table, an empty slot, or before the table exists.
    int32_t RunCommand(int32_t command, int32_t argumentCount) override;
    void ReportScriptStart(const CQorString& name) override;
    void ReportScriptError(const CQorString& name, int32_t error) override;

    void* CreateGameDefinedStructure(int32_t kind) override;
    void DestroyGameDefinedStructure(int32_t kind, void* pStructure) override;
    int32_t GetEqualGameDefinedStructure(int32_t kind, const void* pFirst, const void* pSecond) override;
    void* CopyGameDefinedStructure(int32_t kind, const void* pSource) override;
    int32_t SaveGameDefinedStructure(int32_t kind, const void* pStructure, CResGFF* pGFF,
                                     CResStruct* pStruct) override;
    int32_t LoadGameDefinedStructure(int32_t kind, void** ppStructure, CResGFF* pGFF, CResStruct* pStruct) override;
    // "effect", "event", "location"; empty for another kind.
    CQorString GetGameDefinedStructureName(int32_t kind) override;

    CQorString GetDebuggerLabel(int32_t index) override;
    void DebugGameDefinedStructure(int32_t kind, const void* pStructure, std::vector<CScriptDebugPair>& pairs) override;
    // The object's type and tag; nothing for an id the registry does not hold.
    void DebugObject(uint32_t objectId, std::vector<CScriptDebugPair>& pairs) override;
    int32_t DebuggerConnect() override { return 0; }
    void DebuggerDisconnect() override {}
    void DebuggerSend(const uint8_t* /*pMessage*/, int32_t /*length*/) override {}
    int32_t DebuggerReceive(uint8_t* /*pBuffer*/, int32_t& /*length*/) override { return 0; }
    void DebuggerReceiveDone() override {}

    // Slots that hold a command; the table always has kScriptCommandCount slots.
    int32_t GetImplementedCommandCount() const;
    bool IsInitialized() const { return m_pCommandTable != nullptr; }
    // Null until InitializeCommands.
    const CScriptCommandTable* GetCommandTable() const { return m_pCommandTable.get(); }

    // The area iteration of the shape and trigger commands: their first-of commands reset it, their next-of
    // commands go on from it, so interleaving the two families disturbs both.
    uint32_t m_nObjectCursor = 0;
    // The inventory walk of the item commands: the holder and the index reached, shared by all scripts.
    uint32_t m_nItemWalkHolder = 0xFFFFFFFFu;
    int32_t m_nItemWalkIndex = 0;

protected:
    // Fills a new table: every theme's installer. A test overrides it to run a table of fake commands.
    virtual void InstallCommands(CScriptCommandTable& table);

private:
    std::unique_ptr<CScriptCommandTable> m_pCommandTable;
};
