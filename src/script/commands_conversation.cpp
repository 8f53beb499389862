// Conversations, single spoken lines and on-screen text.
#include "script/commands.h"

#include "base/qordebug.h"
#include "combat/combatanimqueue.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "render/screentext.h"
#include "script/scriptevent.h"
#include "script/virtualmachinecommands.h"
#include "sound/qorsound.h"
#include "world/area.h"

namespace
{

enum : int32_t
{
    CMD_BEGIN_CONVERSATION = 255,
    CMD_SHOW_FLOATY_STR_REF = 377,
    CMD_QUEUE_CONVERSATION = 417,
    CMD_ADD_DEBUG_SCREEN_TEXT = 582,
    CMD_SPEAK_STR_REF_ONE_LINER = 671,
};

// The floaty table's row of a caller's floating talk-table text.
constexpr int32_t kConversationFloatyRow = 3;

bool IsDeadOrDyingPlayer(CGameObject* pObject)
{
    CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    return pCreature != nullptr && pCreature->AsPlayerCreature() != nullptr && pCreature->IsDeadOrDying();
}

void StopFacing(CGameObject* pObject)
{
    if (pObject != nullptr && pObject->GetAI() != nullptr)
        pObject->GetAI()->FaceObject(kInvalidObjectId);
}

// Command 255: (object partner, string resref) -> int. Prepares both participants and hands the dialog to
// the non-player one's AI part; 1 when the conversation started. The invalid partner means the object that
// last started a conversation with the caller; an empty resref the dialog of the caller's last conversation
// event.
int32_t ExecuteCommandBeginConversation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t partnerId = kInvalidObjectId;
    CQorString resref;
    if (vm.PopObject(partnerId) == 0 || vm.PopString(resref) == 0)
        return VM_ERROR_POP_FAILED;
    if (!resref.IsEmpty())
        QOR_ASSERT("You can no longer pass a nonblank resref in the script command BeginConversation()");

    const auto finish = [&vm](int32_t result)
    { return vm.PushInteger(result) != 0 ? 0 : VM_ERROR_PUSH_FAILED; };
    CGameObject* pCaller =
        commands.m_bCallerValid == 1 ? GameObjectServices::FindObject(commands.oidObjectRunScript) : nullptr;
    if (pCaller == nullptr)
        return finish(0);
    CGameObject_AI* pCallerAI = pCaller->GetAI();
    CGameObject* pPartner = nullptr;
    const auto fail = [&]()
    {
        StopFacing(pCaller);
        StopFacing(pPartner);
        return finish(0);
    };
    if (IsDeadOrDyingPlayer(pCaller))
        return fail();
    if (partnerId == kInvalidObjectId && pCallerAI != nullptr)
        partnerId = pCallerAI->m_nEventStarterId;
    pPartner = GameObjectServices::FindObject(partnerId);
    if (pPartner == nullptr || IsDeadOrDyingPlayer(pPartner))
        return fail();

    pCaller->AI_ClearActions();
    pPartner->AI_ClearActions();
    IApplication* pApp = GameObjectServices::GetApplication();
    if (pApp != nullptr && pApp->IsPlayerInCombatMode())
    {
        pApp->EndPlayerCombatAreas();
        CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
        // The fight move under way is cut off and the queue starts its next entry.
        if (pPlayer != nullptr && pPlayer->m_pAnimQueue)
            pPlayer->m_pAnimQueue->Interrupt(1, 0);
    }

    CResRef dialog(resref.CStr());
    if (resref.IsEmpty() && pCallerAI != nullptr)
        dialog = pCallerAI->m_EventDialog;
    const int32_t flag = pCallerAI != nullptr ? pCallerAI->m_nEventFlag : 1;
    const bool partnerIsPlayer = pPartner->AsPlayerCreature() != nullptr;
    CGameObject* pRunner = partnerIsPlayer ? pCaller : pPartner;
    CGameObject* pOther = partnerIsPlayer ? pPartner : pCaller;
    CGameObject_AI* pRunnerAI = pRunner->GetAI();
    if (pRunnerAI == nullptr || pRunnerAI->StartConversation(pOther->GetObjectId(), dialog, 0, flag) == 0)
        return fail();
    return finish(1);
}

// Command 671: (object speaker, int strref). The speaker says the talk-table line to the player as floating
// speech; a speaker without an AI part speaks through its area, an id that names nothing through the active
// area.
int32_t ExecuteCommandSpeakStrRefOneLiner(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t speakerId = kInvalidObjectId;
    int32_t strRef = -1;
    if (vm.PopObject(speakerId) == 0 || vm.PopInteger(strRef) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pSpeaker = GameObjectServices::FindObject(speakerId);
    CGameObject* pSpeaking = nullptr;
    if (pSpeaker == nullptr)
        pSpeaking = GameObjectServices::GetActiveArea();
    else if (pSpeaker->GetAI() != nullptr)
        pSpeaking = pSpeaker;
    else
        pSpeaking = pSpeaker->GetArea();
    if (pSpeaking == nullptr)
        return 0;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    CQorLocString line;
    line.m_nStrRef = strRef;
    float displayTime = 0.0f;
    pSpeaking->SpeakOneLiner(line, pPlayer != nullptr ? pPlayer->GetObjectId() : kInvalidObjectId,
                             pPlayer != nullptr ? pPlayer->GetGender() : 0, CQorString(), 0, &displayTime, 1,
                             1, 1, 1, 0);
    return 0;
}

// Command 377: (object unused, int strref). The talk-table text floats over the caller.
int32_t ExecuteCommandShowFloatyStrRef(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t unused = kInvalidObjectId;
    int32_t strRef = -1;
    if (vm.PopObject(unused) == 0 || vm.PopInteger(strRef) == 0)
        return VM_ERROR_POP_FAILED;
    if (ScriptObjectExists(commands.oidObjectRunScript))
        AddFloatyStrRef(commands.oidObjectRunScript, kConversationFloatyRow, strRef);
    return 0;
}

// Command 582: (string text, int x, int y, float seconds). One line of the on-screen debug text.
int32_t ExecuteCommandAddDebugScreenText(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString text;
    int32_t x = 0;
    int32_t y = 0;
    float seconds = 0.0f;
    if (vm.PopString(text) == 0 || vm.PopInteger(x) == 0 || vm.PopInteger(y) == 0 ||
        vm.PopFloat(seconds) == 0)
        return VM_ERROR_POP_FAILED;
    AddScreenText(text.CStr(), x, y, seconds);
    return 0;
}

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
    table.Install(CMD_BEGIN_CONVERSATION, "BeginConversation", ExecuteCommandBeginConversation);
    table.Install(CMD_SHOW_FLOATY_STR_REF, "ShowFloatyStrRef", ExecuteCommandShowFloatyStrRef);
    table.Install(CMD_QUEUE_CONVERSATION, "QueueConversation", ExecuteCommandQueueConversation);
    table.Install(CMD_ADD_DEBUG_SCREEN_TEXT, "AddDebugScreenText", ExecuteCommandAddDebugScreenText);
    table.Install(CMD_SPEAK_STR_REF_ONE_LINER, "SpeakStrRefOneLiner", ExecuteCommandSpeakStrRefOneLiner);
}
