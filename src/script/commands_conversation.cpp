// Conversations, single spoken lines and on-screen text.
#include "script/commands.h"

#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "script/scriptevent.h"
#include "script/virtualmachinecommands.h"
#include "sound/qorsound.h"

namespace
{

enum : int32_t
{
    CMD_QUEUE_CONVERSATION = 417,
};

// Command 417: (string resref, [int flag = 1]). The calling object waits for a conversation and is sent a
// conversation-request event (type 44) with the resref (its own conversation when empty) and the flag.
int32_t ExecuteCommandQueueConversation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString resref;
    if (vm.PopString(resref) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t flag = 1;
    if (argumentCount > 1)
    {
        if (vm.PopInteger(flag) == 0)
            return VM_ERROR_POP_FAILED;
        flag = flag != 0 ? 1 : 0;
    }
    const uint32_t caller = commands.oidObjectRunScript;
    CGameObject* pCaller = GameObjectServices::FindObject(caller);
    CGameObject_AI* pAI = pCaller ? pCaller->GetAI() : nullptr;
    if (pAI == nullptr || pAI->GetDelayedConversation() != 0 || pCaller->GetConversationOwner() == caller)
        return 0;
    if (resref.IsEmpty())
        resref = CQorString(pAI->GetConversationResRef().GetTerminated().m_sName);
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (resref.IsEmpty() || pMaster == nullptr)
        return 0;
    pAI->SetDelayedConversation(1);
    if (g_pSound != nullptr)
    {
        pAI->ReleaseVoiceBank();
        g_pSound->LoadSoundBank(resref.CStr(), &pAI->m_pVoiceBank);
    }
    CScriptEvent* pEvent = new CScriptEvent;
    pEvent->m_nType = SCRIPT_EVENT_DELAYED_CONVERSATION;
    pEvent->SetString(0, resref);
    pEvent->SetInteger(0, flag);
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, 0, caller, caller, AI_EVENT_SCRIPT_EVENT, payload);
    return 0;
}

} // namespace

void InstallConversationCommands(CScriptCommandTable& table)
{
    table.Install(CMD_QUEUE_CONVERSATION, "QueueConversation", ExecuteCommandQueueConversation);
}
