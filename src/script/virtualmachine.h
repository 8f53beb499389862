// CVirtualMachine: the script virtual machine, and CVirtualMachineCommands, the command implementer that
// fills its table of script commands.
//
// So far the machine holds its command implementer and looks compiled scripts ("ncs") up by name through
// the resource manager; the command table has its 1059 slots, none of which has a command yet. A script
// therefore cannot run: RunScript answers 0 (the interpreter joins it with the script subsystem).
#pragma once

#include <cstdint>

class CResGFF;
class CScriptSituation;
class CVirtualMachineCommands;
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

// The number of script command slots.
constexpr int32_t kScriptCommandCount = 1059;

class CVirtualMachineCommands : public CVirtualMachineCommandsBase
{
public:
    CVirtualMachineCommands();
    ~CVirtualMachineCommands() override;

    void InitializeCommands() override;
    int32_t RunCommand(int32_t index, int32_t argumentCount) override;

    // Slots that hold a command (none yet); the table always has kScriptCommandCount slots.
    int32_t GetImplementedCommandCount() const;
    bool IsInitialized() const { return m_bInitialized; }

private:
    using CommandFn = int32_t (*)(int32_t argumentCount);
    CommandFn m_aCommands[kScriptCommandCount] = {};
    bool m_bInitialized = false;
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
