// CVirtualMachine: the script virtual machine, and CVirtualMachineCommandsBase, the interface through which
// it reaches everything of the game.
//
// The machine is the interpreter's core: it loads compiled scripts ("QCS V1.0" byte code, resource type
// 2010) through the resource manager, runs them on its typed stack (script/virtualmachinestack.h), nests up
// to eight of them, and keeps deferred scripts (script/deferredscript.h). It knows no game code: commands and
// engine structures are reached only through the implementer it is given (script/virtualmachinecommands.h
// for the game's, a table of fakes in a test).
//
// Byte code is data: every instruction, operand, jump target, stack offset and string length is checked
// against the code and the stack before it is used, and a bad script ends with an error code, never with a
// read or write outside them.
#pragma once

#include "base/qorstring.h"
#include "script/deferredscript.h"
#include "script/virtualmachinestack.h"

#include <cstdint>
#include <memory>
#include <vector>

class CResGFF;
class CScriptDebugger;
struct CResStruct;
struct CScriptStepping;
struct Vector;

// Why a run or a load ended; every code is negative. A command handler may return other negative codes,
// which end the script the same way.
enum : int32_t
{
    VM_ERROR_INSTRUCTION_BUDGET = -93,
    VM_ERROR_TOO_MANY_LEVELS = -94,
    VM_ERROR_SCRIPT_NOT_FOUND = -95,
    VM_ERROR_NOT_A_SCRIPT = -96,
    VM_ERROR_BAD_TYPE = -97,
    VM_ERROR_PUSH_FAILED = -99,
    VM_ERROR_POP_FAILED = -100,
    VM_ERROR_BAD_OPCODE = -101,
    VM_ERROR_NO_SUCH_COMMAND = -103,
    VM_ERROR_DIVIDE_BY_ZERO = -105,
    VM_ERROR_BAD_ADDRESS = -107,
    VM_ERROR_NO_IMPLEMENTER = -108,
    VM_ERROR_NO_COMPARISON = -109,
};

// One name/value pair of the debugger's texts.
struct CScriptDebugPair
{
    CQorString m_sName;
    CQorString m_sValue;
};

// The interface of a command implementer: the machine calls commands and handles engine structures only
// through it. It is attached once (CVirtualMachine::AttachCommands) and outlives the machine's runs.
class CVirtualMachineCommandsBase
{
public:
    virtual ~CVirtualMachineCommandsBase() = default;
    // Builds the command table; called once, when the implementer is attached.
    virtual void InitializeCommands() = 0;
    // Runs command `command`, whose handler pops `argumentCount` arguments: 0, or a negative code that ends
    // the script (VM_ERROR_NO_SUCH_COMMAND for a number without a handler).
    virtual int32_t RunCommand(int32_t command, int32_t argumentCount) = 0;
    // A script starts; a script ended with error `error` (positive).
    virtual void ReportScriptStart(const CQorString& name) = 0;
    virtual void ReportScriptError(const CQorString& name, int32_t error) = 0;

    // Engine structures of kind 0-9, owned by stack cells. Create and Copy give a new structure (Copy of
    // null gives the kind's default), or null for a kind the implementer cannot make; Destroy ignores null.
    virtual void* CreateGameDefinedStructure(int32_t kind) = 0;
    virtual void DestroyGameDefinedStructure(int32_t kind, void* pStructure) = 0;
    // 1 when equal, else 0.
    virtual int32_t GetEqualGameDefinedStructure(int32_t kind, const void* pFirst, const void* pSecond) = 0;
    virtual void* CopyGameDefinedStructure(int32_t kind, const void* pSource) = 0;
    // Adds the struct "GameDefinedStrct" (type id = kind) to pStruct and writes the structure into it: 1, or 0
    // for a kind it cannot save.
    virtual int32_t SaveGameDefinedStructure(int32_t kind, const void* pStructure, CResGFF* pGFF,
                                             CResStruct* pStruct) = 0;
    // Reads a new structure from pStruct's "GameDefinedStrct" into *ppStructure: 1, or 0 (null) for a kind
    // it cannot load.
    virtual int32_t LoadGameDefinedStructure(int32_t kind, void** ppStructure, CResGFF* pGFF,
                                             CResStruct* pStruct) = 0;
    virtual CQorString GetGameDefinedStructureName(int32_t kind) = 0;

    // The script debugger's side.
    virtual CQorString GetDebuggerLabel(int32_t index) = 0;
    virtual void DebugGameDefinedStructure(int32_t kind, const void* pStructure,
                                           std::vector<CScriptDebugPair>& pairs) = 0;
    virtual void DebugObject(uint32_t objectId, std::vector<CScriptDebugPair>& pairs) = 0;
    // 1 when a debugger client is attached.
    virtual int32_t DebuggerConnect() = 0;
    virtual void DebuggerDisconnect() = 0;
    virtual void DebuggerSend(const uint8_t* pMessage, int32_t length) = 0;
    // 1 when a message arrived (length in and out).
    virtual int32_t DebuggerReceive(uint8_t* pBuffer, int32_t& length) = 0;
    virtual void DebuggerReceiveDone() = 0;

    // The machine that attached this implementer; handlers pop and push through it.
    CVirtualMachine* GetVirtualMachine() const { return m_pVirtualMachine; }

    // The calling object of the running script, copied in by the machine whenever a nesting level starts
    // or ends: 1 with its id when the script runs on an object.
    int32_t m_bCallerValid = 0;
    uint32_t oidObjectRunScript = 0xFFFFFFFFu;

private:
    friend class CVirtualMachine;
    CVirtualMachine* m_pVirtualMachine = nullptr;
};

class CVirtualMachine
{
public:
    // Nesting levels of scripts run inside scripts.
    static constexpr int32_t kMaxLevels = 8;
    // Return addresses of subroutine calls, shared by every nested script.
    static constexpr int32_t kReturnStackSize = 128;
    // Instructions that may start between two resets of the counter (nested scripts included).
    static constexpr int32_t kInstructionBudget = 0x20000;
    // The compiled script's header: "QCS V1.0" and 'B', then four unread bytes; the code follows.
    static constexpr int32_t kHeaderSize = 13;

    // Level -1, no implementer, an empty stack owned by the machine.
    CVirtualMachine();
    virtual ~CVirtualMachine();
    CVirtualMachine(const CVirtualMachine&) = delete;
    CVirtualMachine& operator=(const CVirtualMachine&) = delete;

    // Attaches the implementer (kept, not owned) and lets it build its command table.
    void AttachCommands(CVirtualMachineCommandsBase* pCommands);
    CVirtualMachineCommandsBase* GetCommandImplementer() const { return m_pCommands; }

    // ---- Running scripts ----

    // Runs the compiled script of that name on a caller (valid flag 0: no caller object). 1 when it ran to
    // its end and left at most one cell (one int is kept as the result); 0 when it could not load, failed,
    // or left more. Virtual so that a stand-in machine can answer instead.
    virtual int32_t RunScript(const char* scriptName, uint32_t callerId, int32_t callerValid);
    // Runs a deferred script on a caller and destroys it in every case: 1 when it ran to its end, else 0.
    // Only while no script runs: its stack replaces the machine's, so inside a run it is refused and
    // destroyed (0).
    int32_t RunDeferredScript(CDeferredScript* pScript, uint32_t callerId, int32_t callerValid);
    // 1 with type 3 and the int when the last finished script left an int, else 0 (nothing written).
    int32_t GetLastScriptResult(int32_t& type, int32_t& value) const;
    // Enters a new level with the code of the named script: 0, or VM_ERROR_TOO_MANY_LEVELS,
    // VM_ERROR_SCRIPT_NOT_FOUND or VM_ERROR_NOT_A_SCRIPT (the level is then unchanged).
    int32_t LoadScript(const CQorString& scriptName);
    // Runs the current level's code from `address` until it returns: the interpreter's result.
    int32_t RunLoadedScript(int32_t address);
    // Runs byte code from `address` (left at the instruction that ended the run) until the address becomes
    // -1 (0), or an error (its negative code). A debugger passes a stepping record: the run then also stops
    // (0) before the first instruction that starts another line, and at a command that asks for a break.
    int32_t RunByteCode(int32_t& address, const uint8_t* pCode, int32_t codeSize,
                        const CScriptStepping* pStepping = nullptr);

    // The current nesting level: -1 when no script runs, else 0..7.
    int32_t GetLevel() const { return m_nLevel; }
    int32_t GetInstructionCount() const { return m_nInstructionCount; }
    // The name of the script at the current level; empty when none runs.
    const CQorString& GetRunningScriptName() const;

    // ---- Typed stack operations, for the interpreter and every command handler: 1 on success, 0 on a
    // failure, which changes nothing (PopVector excepted). A push fails only on a full stack, or for a
    // structure without an implementer.
    int PopInteger(int32_t& value);
    int PushInteger(int32_t value);
    int PopFloat(float& value);
    int PushFloat(float value);
    // Pops z, then y, then x; a component that is not a float ends it with 0 after the ones already read.
    int PopVector(Vector& value);
    int PushVector(const Vector& value);
    int PopString(CQorString& value);
    int PushString(const CQorString& value);
    int PopObject(uint32_t& value);
    int PushObject(uint32_t value);
    // Gives out a new copy (the caller owns it) of the top structure of that kind.
    int PopEngineStructure(int32_t kind, void** ppStructure);
    // Pushes the implementer's copy of the structure (the caller keeps its own); null pushes the default.
    int PushEngineStructure(int32_t kind, const void* pStructure);

    // ---- Deferred scripts ----

    // A new deferred script (the caller owns it) from the running script: its code when the level carries
    // it (else its name), the resume address its level marked and a slice of the stack. 1; 0 when no script
    // runs or the running level marked no resume point.
    int32_t CaptureDeferredScript(CDeferredScript** ppScript);
    // Writes the deferred script into the struct the caller names (an AI event's "EventData", an action's
    // "ParameterValue"). A script kept by name is saved with the code its resource holds now. 1.
    int32_t SaveDeferredScript(const CDeferredScript* pScript, CResGFF* pGFF, CResStruct* pStruct);
    // Reads a new deferred script (the caller owns it) from the struct. A saved game can be forged: a code
    // size beyond the file, a resume address outside the code or a stack that does not fit its cells makes
    // the script one that will not run (no code, no name; RunDeferredScript refuses it). Always 1 with
    // *ppScript set.
    int32_t LoadDeferredScript(CDeferredScript** ppScript, CResGFF* pGFF, CResStruct* pStruct);

    CVirtualMachineStack m_Stack;
    // Set to 1 by a command to ask for a debugger break after it; the machine clears it and breaks
    // (script/scriptdebugger.h) when the implementer attaches a debugger client.
    int32_t m_bDebuggerRequest = 0;

private:
    // The debugger reads the return stack and the frames of the script it breaks into.
    friend class CScriptDebugger;

    // Ends the current level: its record is emptied and the level steps down.
    void LeaveLevel();
    // Copies the current level's caller into the implementer.
    void PublishCaller();
    // One instruction decoded from the byte code, kept at the index of its address + 1 (index 0 stands for
    // address -1, the end of a run) so that a jump to any byte finds its entry. Entries start undecoded (all
    // zero) and are decoded a straight run at a time when first reached; a loaded script keeps its table for
    // as long as its level runs, so its operands are read once per load.
    struct DecodedInstruction
    {
        // The handler (the interpreter's own numbering; 0 is "not decoded yet").
        uint8_t handler = 0;
        // The instruction's type byte.
        uint8_t type = 0;
        // Bytes to the next instruction.
        uint16_t length = 0;
        // Instructions from this one to the end of its straight run (the next jump, call, return, command or
        // failure), this one included: the budget is charged for the whole run when it is entered.
        int32_t run = 0;
        // Operands, as the handler uses them (a jump's absolute target, a cell delta, a constant, ...).
        int32_t a = 0;
        int32_t b = 0;
    };
    // Sizes `table` for code of `codeSize` bytes with every entry undecoded.
    static void PrepareProgram(std::vector<DecodedInstruction>& table, int32_t codeSize);
    // Decodes the straight run of instructions that starts at `address` (whose entry is undecoded).
    void DecodeRun(DecodedInstruction* pTable, int32_t address, const uint8_t* pCode, int32_t codeSize);
    // The interpreter loop over the decoded table of that code.
    int32_t Execute(int32_t& address, const uint8_t* pCode, int32_t codeSize, DecodedInstruction* pTable,
                    const CScriptStepping* pStepping);
    // Runs one instruction of the kinds the loop does not handle itself (floats, vectors, strings,
    // structures, comparisons of cells): 0 or its error code.
    int32_t ExecuteGeneric(int32_t ip, const uint8_t* pCode, int32_t codeSize);
    // Pops a type-checked cell for the typed pops.
    bool TopIs(uint8_t type) const;

    int32_t m_nResultType = 0;
    int32_t m_nResultValue = 0;
    int32_t m_nInstructionCount = 0;
    int32_t m_nLevel = -1;
    CDeferredScript m_aLevel[kMaxLevels];
    int32_t m_aCallerValid[kMaxLevels] = {};
    uint32_t m_aCallerId[kMaxLevels] = {};
    int32_t m_nReturnDepth = 0;
    int32_t m_aReturnAddress[kReturnStackSize] = {};
    // The resume point each level marked last (address -1: none since the level began). A point belongs to
    // the script that marked it: a script that defers an action without marking one must not take a point
    // left by the script before it or by its caller, which would resume another program's code.
    struct ResumePoint
    {
        int32_t address = -1;
        int32_t baseBytes = 0;
        int32_t stackBytes = 0;
    };
    ResumePoint m_aResume[kMaxLevels];
    CVirtualMachineCommandsBase* m_pCommands = nullptr;
    // The decoded table of each level's code.
    std::vector<DecodedInstruction> m_aProgram[kMaxLevels];
    // Whether a level's table matches the code it holds now (cleared whenever the level takes new code).
    bool m_abProgramReady[kMaxLevels] = {};
    // The addresses of the straight run being decoded.
    std::vector<int32_t> m_aDecodeScratch;
};
