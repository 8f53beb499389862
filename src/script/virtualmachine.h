// CVirtualMachine: the script virtual machine, and CVirtualMachineCommandsBase, the interface through which
// it reaches everything of the game.
//
// The machine is the interpreter's core: it knows no game code and calls commands only through the
// implementer it is given (script/virtualmachinecommands.h for the game's, a table of fakes in a test).
// So far it holds its implementer and looks compiled scripts up by name through the resource manager; a
// script cannot run yet: RunScript answers 0 (the interpreter joins it with the script subsystem).
#pragma once

#include <cstdint>

class CResGFF;
class CScriptSituation;
struct CResStruct;

// The all-pure base of a command implementer: the machine calls commands only through it.
class CVirtualMachineCommandsBase
{
public:
    virtual ~CVirtualMachineCommandsBase() = default;
    // Builds the machine's command table; called once when the implementer is attached.
    virtual void InitializeCommands() = 0;
    // Runs command `index`; 0 on success, a negative code when the command does not exist.
    virtual int32_t RunCommand(int32_t index, int32_t argumentCount) = 0;
};

class CVirtualMachine
{
public:
    CVirtualMachine();
    virtual ~CVirtualMachine();
    CVirtualMachine(const CVirtualMachine&) = delete;
    CVirtualMachine& operator=(const CVirtualMachine&) = delete;

    // Attaches the implementer (kept, not owned) and lets it build the command table.
    void SetCommandImplementer(CVirtualMachineCommandsBase* commands);
    CVirtualMachineCommandsBase* GetCommandImplementer() const { return m_pCommands; }

    // Runs the compiled script of that name with a caller (valid-caller flag 0: no caller object).
    // Non-zero on success; 0 for an empty name, a script that does not exist, or while the machine has
    // no interpreter. Virtual so that a stand-in machine can run scripts instead.
    virtual int32_t RunScript(const char* scriptName, uint32_t callerId, int32_t validCaller);

    // Stored script commands (script/scriptsituation.h). Save writes the situation into the struct the
    // caller names (an AI event's "EventData", an action's "ParameterValue"); always 1.
    int32_t SaveScriptSituation(const CScriptSituation* pSituation, CResGFF* pGFF, CResStruct* pStruct);
    // Reads a new situation (the caller owns it) from the struct; always 1 with *ppSituation set.
    int32_t LoadScriptSituation(CScriptSituation** ppSituation, CResGFF* pGFF, CResStruct* pStruct);
    // Runs a stored command on the caller and takes the situation over (it is freed in every case).
    // Non-zero on success; 0 while the machine has no interpreter.
    int32_t RunScriptSituation(CScriptSituation* pSituation, uint32_t callerId, int32_t validCaller);

private:
    CVirtualMachineCommandsBase* m_pCommands = nullptr;
};
