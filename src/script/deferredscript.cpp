/*
 * Turns the unfinished part of a running script into a record that outlives it, writes that record
 * to a save and builds it again on load. Capture reads the machine's current nesting level, its
 * marked resume point and the live stack, and gives the caller a new record to own. Saving and
 * loading share one rule: a record either carries its code bytes or relies on its name to fetch
 * them again. Values read back are checked before the record is kept as it is.
 */
#include "script/deferredscript.h"

#include "base/qordebug.h"
#include "base/resgff.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinestack.h"

// Defined here, where the stack's header is included: the class header only declares
// CVirtualMachineStack, and the unique_ptr member needs the whole type to destroy the slice.
CDeferredScript::CDeferredScript() = default;
CDeferredScript::~CDeferredScript() = default;

void CDeferredScript::Reset()
{
    m_pStack.reset();
    m_nStackSize = 0;
    m_nInstructionPointer = 0;
    m_nSecondaryPointer = 0;
    m_aCode.clear();
    m_sName = CQorString();
    m_bCodeCarried = 0;
}

void DeleteDeferredScript(CDeferredScript* pScript)
{
    delete pScript;
}

// ---- The machine's side: capturing, saving and loading ----------------------------------------------------------

int32_t CVirtualMachine::CaptureDeferredScript(CDeferredScript** ppScript)
{
    *ppScript = nullptr;
    if (m_nLevel < 0)
        return 0;
    const ResumePoint& resume = m_aResume[m_nLevel];
    if (resume.address < 0)
    {
        QOR_WARNING_F("CVirtualMachine::CaptureDeferredScript(): script \"%s\" marked no resume point",
                      m_aLevel[m_nLevel].m_sName.CStr());
        return 0;
    }
    const CDeferredScript& level = m_aLevel[m_nLevel];
    CDeferredScript* pScript = new CDeferredScript;
    // The bytes are copied only when the level itself runs on carried code. For a script loaded by
    // name the vector stays empty, and the name stored below is enough to load it again.
    if (level.m_bCodeCarried != 0)
        pScript->m_aCode = level.m_aCode;
    pScript->m_bCodeCarried = level.m_bCodeCarried;
    pScript->m_nSecondaryPointer = 0;
    pScript->m_nInstructionPointer = resume.address;
    pScript->m_nStackSize = m_Stack.m_nStackPointer;
    pScript->m_pStack = std::make_unique<CVirtualMachineStack>(this);
    // The slice is cut by the two byte counts marked with the resume point, while m_nStackSize
    // above keeps the whole stack pointer.
    pScript->m_pStack->CopyRange(m_Stack, resume.stackBytes, resume.baseBytes);
    pScript->m_sName = level.m_sName;
    *ppScript = pScript;
    return 1;
}

int32_t CVirtualMachine::SaveDeferredScript(const CDeferredScript* pScript, CResGFF* pGFF, CResStruct* pStruct)
{
    if (pScript == nullptr || pGFF == nullptr)
        return 1;
    const std::vector<uint8_t>* pCode = &pScript->m_aCode;
    bool loaded = false;
    if (pCode->empty() && !pScript->m_sName.IsEmpty())
    {
        // A script kept by name is saved with the code its resource holds now, so the save alone runs it.
        if (LoadScript(pScript->m_sName) == 0)
        {
            // LoadScript has opened a level of its own, and its code is borrowed here, not copied.
            // LeaveLevel has to wait until both code fields are written, or pCode would point into
            // a level already left.
            pCode = &m_aLevel[m_nLevel].m_aCode;
            loaded = true;
        }
        else
            QOR_ASSERT("Failed to save script.  The deferred script is saved without its code.");
    }
    if (!pCode->empty())
    {
        pGFF->WriteFieldInt(pStruct, int32_t(pCode->size()), "CodeSize");
        pGFF->WriteFieldBinary(pStruct, pCode->data(), uint32_t(pCode->size()), "Code");
    }
    if (loaded)
        LeaveLevel();
    pGFF->WriteIntUnlessDefault(pStruct, pScript->m_nInstructionPointer, "InstructionPtr", 0);
    pGFF->WriteIntUnlessDefault(pStruct, pScript->m_nSecondaryPointer, "SecondaryPtr", 0);
    pGFF->WriteStringUnlessDefault(pStruct, pScript->m_sName, "Name", CQorString());
    pGFF->WriteIntUnlessDefault(pStruct, pScript->m_nStackSize, "StackSize", 0);
    CResStruct stack;
    if (pGFF->AddStructField(&stack, pStruct, "Stack", 0) != 0)
    {
        if (pScript->m_pStack)
            pScript->m_pStack->SaveStack(pGFF, &stack);
        else
            CVirtualMachineStack().SaveStack(pGFF, &stack);
    }
    return 1;
}

int32_t CVirtualMachine::LoadDeferredScript(CDeferredScript** ppScript, CResGFF* pGFF, CResStruct* pStruct)
{
    // The record is handed out before anything is read, so the caller owns one after each return,
    // even when the data is refused.
    CDeferredScript* pScript = new CDeferredScript;
    *ppScript = pScript;
    pScript->m_bCodeCarried = 1;
    pScript->m_pStack = std::make_unique<CVirtualMachineStack>(this);
    if (pGFF == nullptr)
        return 1;
    const int32_t codeSize = pGFF->ReadFieldInt(pStruct, "CodeSize", nullptr, 0);
    pScript->m_nInstructionPointer = pGFF->ReadFieldInt(pStruct, "InstructionPtr", nullptr, 0);
    pScript->m_nSecondaryPointer = pGFF->ReadFieldInt(pStruct, "SecondaryPtr", nullptr, 0);
    pScript->m_sName = pGFF->ReadFieldString(pStruct, "Name", nullptr, CQorString());
    pScript->m_nStackSize = pGFF->ReadFieldInt(pStruct, "StackSize", nullptr, 0);

    // The code and the stack come from a saved game: a size beyond the file, a resume address outside
    // the code or a stack that does not fit its cells leaves a script that will not run. A script saved
    // without its code (its resource could not be read then) is loaded again by name when it runs.
    const bool byName = codeSize == 0 && !pScript->m_sName.IsEmpty();
    // By name, the length of the code is not known yet, so only a negative address is refused.
    // With code, the size is held against the whole file before it sizes the vector below.
    bool valid = byName ? pScript->m_nInstructionPointer >= 0
                        : codeSize > 0 && uint32_t(codeSize) <= pGFF->GetTotalSize();
    if (byName)
        pScript->m_bCodeCarried = 0;
    else if (valid)
    {
        pScript->m_aCode.assign(size_t(codeSize), 0);
        int32_t found = 0;
        pGFF->ReadFieldBinary(pStruct, pScript->m_aCode.data(), uint32_t(codeSize), "Code", &found, nullptr);
        // With a code size of 100, resume addresses 0 to 99 pass and 100 is refused.
        valid = found != 0 && pScript->m_nInstructionPointer >= 0 && pScript->m_nInstructionPointer < codeSize;
    }
    CResStruct stack;
    if (valid && pGFF->GetStructField(&stack, pStruct, "Stack") != 0)
        valid = pScript->m_pStack->LoadStack(pGFF, &stack) != 0;
    if (!valid)
    {
        QOR_WARNING_F("CVirtualMachine::LoadDeferredScript(): deferred script \"%s\" refused (code size %d, "
                      "resume address %d)",
                      pScript->m_sName.CStr(), codeSize, pScript->m_nInstructionPointer);
        // Reset comes after the warning because it empties the name the warning prints.
        pScript->Reset();
        pScript->m_bCodeCarried = 1;
    }
    return 1;
}
