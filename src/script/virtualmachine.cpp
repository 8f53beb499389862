/*
 * Loads compiled scripts, runs them in nested levels on one shared typed stack, and gives command
 * handlers typed pushes and pops. RunScript enters a level through LoadScript, publishes the
 * caller to the implementer, lets RunLoadedScript drive the interpreter, then leaves the level and
 * publishes the outer caller again. Each level has its own code, decoded table, caller and resume
 * point, while the stack, return addresses and instruction counter are common to nested scripts
 * and are reset when a run starts at level -1. RunDeferredScript follows a similar path from a
 * stored address and stack.
 */
#include "script/virtualmachine.h"

#include "base/qordebug.h"
#include "base/qorresholder.h"
#include "base/resbody.h"
#include "base/vectormath.h"

#include <cstring>

namespace
{
constexpr uint16_t kResTypeCompiledScript = 2010;

// A compiled script as the resource manager serves it: its bytes, header included.
class CResCompiledScript : public CResBody
{
};

// The header "QCS V1.0" then 'B': bytes 0-4, 6 and 8 are compared one by one, and the version
// 10 x major + minor (a digit '1'-'9' counts its value, anything else 0) must be 10.
bool IsCompiledScriptHeader(const uint8_t* pData, uint32_t size)
{
    if (size < uint32_t(CVirtualMachine::kHeaderSize))
        return false;
    if (std::memcmp(pData, "QCS V", 5) != 0 || pData[6] != '.' || pData[8] != 'B')
        return false;
    const auto digit = [](uint8_t c) { return c >= '1' && c <= '9' ? int32_t(c - '0') : 0; };
    // Version "1.0" gives 10 x 1 + 0 = 10 and passes; "1.1" gives 11 and "2.0" gives 20, so both
    // are refused.
    return 10 * digit(pData[5]) + digit(pData[7]) == 10;
}
} // namespace

CVirtualMachine::CVirtualMachine() : m_Stack(this) {}

CVirtualMachine::~CVirtualMachine()
{
    // The cells' structures are destroyed through the implementer while it is still attached.
    for (CDeferredScript& level : m_aLevel)
        level.Reset();
    m_Stack.ClearStack();
}

void CVirtualMachine::AttachCommands(CVirtualMachineCommandsBase* pCommands)
{
    m_pCommands = pCommands;
    if (m_pCommands)
    {
        // The back pointer is set before the table is built, so InitializeCommands can already
        // reach the machine.
        m_pCommands->m_pVirtualMachine = this;
        m_pCommands->InitializeCommands();
    }
}

const CQorString& CVirtualMachine::GetRunningScriptName() const
{
    static const CQorString s_none;
    return m_nLevel >= 0 ? m_aLevel[m_nLevel].m_sName : s_none;
}

int32_t CVirtualMachine::GetLastScriptResult(int32_t& type, int32_t& value) const
{
    if (m_nResultType != VM_CELL_INT)
        return 0;
    type = m_nResultType;
    value = m_nResultValue;
    return 1;
}

// ---- Levels ------------------------------------------------------------------------------------------------------

int32_t CVirtualMachine::LoadScript(const CQorString& scriptName)
{
    if (m_nLevel + 1 >= kMaxLevels)
        return VM_ERROR_TOO_MANY_LEVELS;
    // Held only while the code is copied out: the machine keeps no compiled script between runs.
    CQorResHolder<CResCompiledScript, kResTypeCompiledScript> holder;
    holder.SetResRef(CResRef(scriptName));
    CResCompiledScript* pRes = holder.GetResource();
    const uint8_t* pData = pRes ? static_cast<const uint8_t*>(pRes->Demand()) : nullptr;
    if (pData == nullptr)
        return VM_ERROR_SCRIPT_NOT_FOUND;
    const uint32_t size = pRes->GetSize();
    const bool accepted = IsCompiledScriptHeader(pData, size);
    if (accepted)
    {
        // Everything about the level is renewed with its code: a resume point or decoded table
        // left from an earlier script would refer to other byte addresses.
        m_nLevel++;
        CDeferredScript& level = m_aLevel[m_nLevel];
        level.Reset();
        m_aResume[m_nLevel] = ResumePoint();
        level.m_sName = scriptName;
        level.m_aCode.assign(pData + kHeaderSize, pData + size);
        m_abProgramReady[m_nLevel] = false;
    }
    // Release follows the copy because pData belongs to the resource, and it is reached for
    // refused data too.
    pRes->Release();
    return accepted ? 0 : VM_ERROR_NOT_A_SCRIPT;
}

void CVirtualMachine::LeaveLevel()
{
    if (m_nLevel < 0)
        return;
    m_aLevel[m_nLevel].Reset();
    m_abProgramReady[m_nLevel] = false;
    m_nLevel--;
}

void CVirtualMachine::PublishCaller()
{
    // At level -1 nothing is copied, so the implementer keeps the last caller after the outermost
    // script ends.
    if (m_pCommands == nullptr || m_nLevel < 0)
        return;
    m_pCommands->m_bCallerValid = m_aCallerValid[m_nLevel];
    m_pCommands->oidObjectRunScript = m_aCallerId[m_nLevel];
}

// ---- Running -----------------------------------------------------------------------------------------------------

int32_t CVirtualMachine::RunScript(const char* scriptName, uint32_t callerId, int32_t callerValid)
{
    // The name may live in a buffer that the script's commands overwrite: keep a copy.
    const CQorString name(scriptName);
    // Only an outermost run starts clean; a nested one works above its caller's cells and return
    // addresses and shares its instruction budget.
    if (m_nLevel == -1)
    {
        m_Stack.ClearStack();
        m_nInstructionCount = 0;
        m_nReturnDepth = 0;
    }
    if (name.IsEmpty() || LoadScript(name) != 0)
    {
        if (m_nLevel >= 0)
            QorLog("[%d] Script %s Couldn't Load\n", m_nLevel, name.CStr());
        return 0;
    }
    m_aCallerValid[m_nLevel] = callerValid;
    m_aCallerId[m_nLevel] = callerId;
    if (m_pCommands)
        m_pCommands->ReportScriptStart(name);
    PublishCaller();

    const int32_t startSP = m_Stack.m_nStackPointer;
    const int32_t result = RunLoadedScript(0);
    // The level is left before the result is judged, so the log lines below carry the outer
    // level's number, and an outermost run, now at -1, logs nothing.
    LeaveLevel();
    PublishCaller();

    if (result < 0)
    {
        if (m_nLevel >= 0)
            QorLog("[%d] Script %s Failed\n", m_nLevel, name.CStr());
        return 0;
    }
    if (m_nLevel >= 0)
        QorLog("[%d] Script %s ran successfully\n", m_nLevel, name.CStr());
    int32_t ran = 1;
    // Cells above the starting height are what the script left. With startSP 5 and a pointer of 6,
    // one cell remains, at index 5, and it is read before the stack is cut back to 5.
    const int32_t left = m_Stack.m_nStackPointer - startSP;
    if (left == 1)
    {
        if (m_Stack.m_pTypes[startSP] == VM_CELL_INT)
        {
            m_nResultType = VM_CELL_INT;
            m_nResultValue = m_Stack.m_pValues[startSP].m_nInt;
        }
        m_Stack.SetStackPointer(startSP);
    }
    else if (left > 1)
    {
        m_Stack.SetStackPointer(startSP);
        ran = 0;
    }
    if (m_nLevel == -1)
        m_Stack.ClearStack();
    return ran;
}

// Runs one program between two marks, the return depth and the stack height at entry. Success
// needs a result of 0 or more and a return depth back at its mark. Otherwise the error is reported
// with its sign turned (-105 becomes 105) and the marks are restored, the stack only downwards,
// since cells already popped are gone.
int32_t CVirtualMachine::RunLoadedScript(int32_t address)
{
    const int32_t startDepth = m_nReturnDepth;
    const int32_t startSP = m_Stack.m_nStackPointer;
    m_nResultType = 0;
    m_nResultValue = 0;
    int32_t result = VM_ERROR_PUSH_FAILED;
    if (m_nLevel >= 0 && m_nReturnDepth < kReturnStackSize)
    {
        // This -1 is the return address that ends the run: the script's last return takes it and
        // the interpreter stops there.
        m_aReturnAddress[m_nReturnDepth++] = -1;
        const CDeferredScript& level = m_aLevel[m_nLevel];
        // The level's code is decoded as it runs, once for as long as the level holds it.
        std::vector<DecodedInstruction>& program = m_aProgram[m_nLevel];
        // A second run on the same level reuses the table. Nested scripts fill other levels'
        // tables, so this one stays put while they run.
        if (!m_abProgramReady[m_nLevel])
        {
            PrepareProgram(program, level.GetCodeSize());
            m_abProgramReady[m_nLevel] = true;
        }
        result = Execute(address, level.m_aCode.data(), level.GetCodeSize(), program.data(), nullptr);
    }
    if (result >= 0 && m_nReturnDepth == startDepth)
        return result;
    if (m_pCommands && m_nLevel >= 0)
        m_pCommands->ReportScriptError(m_aLevel[m_nLevel].m_sName, -result);
    if (m_Stack.m_nStackPointer > startSP)
        m_Stack.SetStackPointer(startSP);
    m_nReturnDepth = startDepth;
    return result;
}

int32_t CVirtualMachine::RunDeferredScript(CDeferredScript* pScript, uint32_t callerId, int32_t callerValid)
{
    if (pScript == nullptr)
        return 0;
    // Its stack would replace the one a running script is using.
    if (m_nLevel != -1)
    {
        QOR_WARNING("CVirtualMachine::RunDeferredScript(): refused while a script runs");
        DeleteDeferredScript(pScript);
        return 0;
    }
    m_Stack.ClearStack();
    if (pScript->m_pStack)
        m_Stack.CopyRange(*pScript->m_pStack, 0, 0);
    pScript->m_pStack.reset();
    m_nReturnDepth = 0;
    m_nInstructionCount = 0;

    // Empty code means the script is fetched by name; otherwise its own code is moved in without a
    // copy. The level is -1 here, so it becomes 0 and needs no limit test.
    if (pScript->m_aCode.empty())
    {
        if (LoadScript(pScript->m_sName) != 0)
        {
            m_Stack.ClearStack();
            DeleteDeferredScript(pScript);
            return 0;
        }
    }
    else
    {
        m_nLevel++;
        m_aLevel[m_nLevel].Reset();
        m_aResume[m_nLevel] = ResumePoint();
        m_aLevel[m_nLevel].m_aCode = std::move(pScript->m_aCode);
        m_abProgramReady[m_nLevel] = false;
        m_aLevel[m_nLevel].m_sName = pScript->m_sName;
    }
    CDeferredScript& level = m_aLevel[m_nLevel];
    level.m_bCodeCarried = pScript->m_bCodeCarried != 0 && !level.m_aCode.empty() ? 1 : 0;
    level.m_nInstructionPointer = pScript->m_nInstructionPointer;
    level.m_nSecondaryPointer = pScript->m_nSecondaryPointer;
    level.m_nStackSize = pScript->m_nStackSize;
    m_aCallerValid[m_nLevel] = callerValid;
    m_aCallerId[m_nLevel] = callerId;
    PublishCaller();

    const int32_t result = RunLoadedScript(pScript->m_nInstructionPointer);
    LeaveLevel();
    // Cells the script left are dropped unread: unlike RunScript, this path keeps no result from
    // them.
    m_Stack.ClearStack();
    DeleteDeferredScript(pScript);
    return result == 0 ? 1 : 0;
}

// ---- Typed stack operations --------------------------------------------------------------------------------------

bool CVirtualMachine::TopIs(uint8_t type) const
{
    return m_Stack.m_nStackPointer > 0 && m_Stack.m_pTypes[m_Stack.m_nStackPointer - 1] == type;
}

// The type test also covers an empty stack, because TopIs is false at pointer 0. Lowering the
// pointer is enough for a plain value; string and structure cells hold pointers and are cut off
// through SetStackPointer.
int CVirtualMachine::PopInteger(int32_t& value)
{
    if (!TopIs(VM_CELL_INT))
        return 0;
    value = m_Stack.m_pValues[--m_Stack.m_nStackPointer].m_nInt;
    return 1;
}

int CVirtualMachine::PushInteger(int32_t value)
{
    if (m_Stack.AddDefaultCell(VM_CELL_INT) == 0)
        return 0;
    m_Stack.m_pValues[m_Stack.m_nStackPointer - 1].m_nInt = value;
    return 1;
}

int CVirtualMachine::PopFloat(float& value)
{
    if (!TopIs(VM_CELL_FLOAT))
        return 0;
    value = m_Stack.m_pValues[--m_Stack.m_nStackPointer].m_fFloat;
    return 1;
}

int CVirtualMachine::PushFloat(float value)
{
    if (m_Stack.AddDefaultCell(VM_CELL_FLOAT) == 0)
        return 0;
    m_Stack.m_pValues[m_Stack.m_nStackPointer - 1].m_fFloat = value;
    return 1;
}

int CVirtualMachine::PopVector(Vector& value)
{
    // PushVector leaves z on top, so z comes off first: (1, 2, 3) is stored as 1, 2, 3 and popped
    // as 3, 2, 1.
    return PopFloat(value.z) && PopFloat(value.y) && PopFloat(value.x) ? 1 : 0;
}

int CVirtualMachine::PushVector(const Vector& value)
{
    return PushFloat(value.x) && PushFloat(value.y) && PushFloat(value.z) ? 1 : 0;
}

int CVirtualMachine::PopString(CQorString& value)
{
    if (!TopIs(VM_CELL_STRING))
        return 0;
    const int32_t top = m_Stack.m_nStackPointer - 1;
    value = *m_Stack.m_pValues[top].m_pString;
    m_Stack.SetStackPointer(top);
    return 1;
}

int CVirtualMachine::PushString(const CQorString& value)
{
    if (m_Stack.AddDefaultCell(VM_CELL_STRING) == 0)
        return 0;
    *m_Stack.m_pValues[m_Stack.m_nStackPointer - 1].m_pString = value;
    return 1;
}

int CVirtualMachine::PopObject(uint32_t& value)
{
    if (!TopIs(VM_CELL_OBJECT))
        return 0;
    value = m_Stack.m_pValues[--m_Stack.m_nStackPointer].m_nObject;
    return 1;
}

int CVirtualMachine::PushObject(uint32_t value)
{
    if (m_Stack.AddDefaultCell(VM_CELL_OBJECT) == 0)
        return 0;
    m_Stack.m_pValues[m_Stack.m_nStackPointer - 1].m_nObject = value;
    return 1;
}

int CVirtualMachine::PopEngineStructure(int32_t kind, void** ppStructure)
{
    // Each structure kind has its own cell type, VM_CELL_STRUCTURE + kind, so a structure of
    // another kind is refused and stays on the stack.
    if (kind < 0 || kind >= VM_STRUCTURE_KIND_COUNT || m_pCommands == nullptr ||
        !TopIs(uint8_t(VM_CELL_STRUCTURE + kind)))
        return 0;
    const int32_t top = m_Stack.m_nStackPointer - 1;
    *ppStructure = m_pCommands->CopyGameDefinedStructure(kind, m_Stack.m_pValues[top].m_pStructure);
    m_Stack.SetStackPointer(top);
    return 1;
}

int CVirtualMachine::PushEngineStructure(int32_t kind, const void* pStructure)
{
    // The order matters: a bad kind or a missing implementer ends the test before AddDefaultCell
    // can add a cell.
    if (kind < 0 || kind >= VM_STRUCTURE_KIND_COUNT || m_pCommands == nullptr ||
        m_Stack.AddDefaultCell(uint8_t(VM_CELL_STRUCTURE + kind)) == 0)
        return 0;
    m_Stack.m_pValues[m_Stack.m_nStackPointer - 1].m_pStructure =
        m_pCommands->CopyGameDefinedStructure(kind, pStructure);
    return 1;
}
