/*
 * Carries a deferred script command through a saved game: saving writes its code, addresses, name
 * and stack pointers as fields, and loading builds a new object from the same labels and defaults.
 * Loading hands ownership to the caller, and running takes it back by destroying the object.
 * Saving and loading return 1 whatever they found, so the result does not tell which fields were
 * present.
 */
#include "script/scriptsituation.h"

#include "base/qordebug.h"
#include "base/resgff.h"
#include "script/virtualmachine.h"

void DeleteScriptSituation(CScriptSituation* pSituation)
{
    delete pSituation;
}

int32_t CVirtualMachine::SaveScriptSituation(const CScriptSituation* pSituation, CResGFF* pGFF,
                                             CResStruct* pStruct)
{
    if (pSituation == nullptr || pGFF == nullptr)
        return 1;
    const int32_t codeSize = int32_t(pSituation->m_aCode.size());
    // Empty code writes neither field; the reader then gets size 0 and leaves its code empty,
    // which marks a command to be loaded again by name.
    if (codeSize != 0)
    {
        pGFF->WriteFieldInt(pStruct, codeSize, "CodeSize");
        pGFF->WriteFieldBinary(pStruct, pSituation->m_aCode.data(), uint32_t(codeSize), "Code");
    }
    pGFF->WriteIntUnlessDefault(pStruct, pSituation->m_nInstructionPointer, "InstructionPtr", 0);
    pGFF->WriteIntUnlessDefault(pStruct, pSituation->m_nSecondaryPointer, "SecondaryPtr", 0);
    pGFF->WriteStringUnlessDefault(pStruct, pSituation->m_sName, "Name", CQorString());
    pGFF->WriteIntUnlessDefault(pStruct, pSituation->m_nStackSize, "StackSize", 0);
    CResStruct stack;
    if (pGFF->AddStructField(&stack, pStruct, "Stack", 0) != 0)
    {
        pGFF->WriteIntUnlessDefault(&stack, pSituation->m_nStackBasePointer, "BasePointer", 0);
        pGFF->WriteIntUnlessDefault(&stack, pSituation->m_nStackPointer, "StackPointer", 0);
        pGFF->WriteIntUnlessDefault(&stack, pSituation->m_nStackTotalSize, "TotalSize", 0);
    }
    return 1;
}

int32_t CVirtualMachine::LoadScriptSituation(CScriptSituation** ppSituation, CResGFF* pGFF, CResStruct* pStruct)
{
    // The object is handed over before anything is read, so the caller owns one even when pGFF is
    // null.
    CScriptSituation* pSituation = new CScriptSituation;
    *ppSituation = pSituation;
    pSituation->m_bCodeCarried = 1;
    if (pGFF == nullptr)
        return 1;
    int32_t found = 0;
    const int32_t codeSize = pGFF->ReadFieldInt(pStruct, "CodeSize", &found, 0);
    // The size comes from a saved game: a code block cannot be larger than the file that holds it.
    if (codeSize < 0 || uint32_t(codeSize) > pGFF->GetTotalSize())
    {
        QOR_WARNING_F("CVirtualMachine::LoadScriptSituation(): bad CodeSize %d", codeSize);
    }
    else if (codeSize > 0)
    {
        // The buffer gets its full size first because the read writes straight into it.
        pSituation->m_aCode.assign(size_t(codeSize), 0);
        pGFF->ReadFieldBinary(pStruct, pSituation->m_aCode.data(), uint32_t(codeSize), "Code", &found, nullptr);
    }
    pSituation->m_nInstructionPointer = pGFF->ReadFieldInt(pStruct, "InstructionPtr", &found, 0);
    pSituation->m_nSecondaryPointer = pGFF->ReadFieldInt(pStruct, "SecondaryPtr", &found, 0);
    pSituation->m_sName = pGFF->ReadFieldString(pStruct, "Name", &found, CQorString());
    pSituation->m_nStackSize = pGFF->ReadFieldInt(pStruct, "StackSize", &found, 0);
    CResStruct stack;
    // Without a "Stack" struct the three values keep the 0 of a new object.
    if (pGFF->GetStructField(&stack, pStruct, "Stack") != 0)
    {
        pSituation->m_nStackBasePointer = pGFF->ReadFieldInt(&stack, "BasePointer", &found, 0);
        pSituation->m_nStackPointer = pGFF->ReadFieldInt(&stack, "StackPointer", &found, 0);
        pSituation->m_nStackTotalSize = pGFF->ReadFieldInt(&stack, "TotalSize", &found, 0);
    }
    return 1;
}

int32_t CVirtualMachine::RunScriptSituation(CScriptSituation* pSituation, uint32_t /*callerId*/,
                                            int32_t /*validCaller*/)
{
    // No interpreter yet: the command cannot run, but the situation is consumed as the contract says.
    DeleteScriptSituation(pSituation);
    return 0;
}
