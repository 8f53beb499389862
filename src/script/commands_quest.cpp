// Quests and the journal: scripts load and activate task groups, complete tasks, fail and deactivate
// quests and ask about them. A quest is named by the resource name of its definition; the journal is the
// player creature's. Without a player every command does nothing and the queries answer their default.
#include "script/commands.h"

#include "base/qordebug.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "screens/panelplayerstatus.h"
#include "script/scriptcommandtable.h"
#include "script/virtualmachinecommands.h"
#include "story/journal.h"

namespace
{

enum : int32_t
{
    CMD_LOAD_TASK_GROUP = 743,
    CMD_GET_TASK_COMPLETE = 744,
    CMD_CHECK_TASK_GROUP_COMPLETE = 745,
    CMD_SET_TASK_COMPLETE = 749,
    CMD_FAIL_QUEST = 757,
    CMD_SET_QUEST_ACTIVE = 786,
    CMD_GET_QUEST_ACTIVE = 787,
    CMD_COMPLETE_QUEST_GONE = 788,
    CMD_GET_QUEST_COMPLETE = 789,
    CMD_GET_QUEST_FAILED = 790,
    CMD_GET_TASK_GROUP_ACTIVE = 901,
    CMD_LOAD_TASK_GROUP_SWITCHING = 1028,
    CMD_DEACTIVATE_QUEST = 1038,
};

// The talk-table text of the floaty over the player when a quest joins the journal.
constexpr int32_t kQuestAddedStrRef = 46843;
// Journal notices of the player status panel: a quest moved on, a quest complete.
constexpr int32_t kNoticeQuestUpdated = 1;
constexpr int32_t kNoticeQuestComplete = 2;

CJournal* PlayerJournal()
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return pPlayer != nullptr ? &pPlayer->m_Journal : nullptr;
}

CQuest* FindQuest(const CQorString& name)
{
    CJournal* pJournal = PlayerJournal();
    return pJournal != nullptr ? pJournal->GetQuestByResRef(CResRef(name)) : nullptr;
}

void ShowJournalNotice(int32_t kind)
{
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    if (auto* pStatus = pPanels != nullptr ? pPanels->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus) : nullptr)
        pStatus->ShowNotice(kind, 0.0f, 0, nullptr, -1);
}

void ShowQuestAddedFloaty()
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return;
    CFloatyTextParams params;
    params.m_fDuration = 2.0f;
    params.m_fStartHeight = 1.8f;
    params.m_fEndHeight = 1.8f;
    params.m_pOwner = pPlayer;
    CQorLocString text;
    text.m_nStrRef = kQuestAddedStrRef;
    params.m_sText = text.GetText(pPlayer->m_nGender);
    AddFloaty(params);
}

void AnnounceActiveQuest(CQuest* pQuest)
{
    pQuest->m_nFlags |= CQuest::kActive;
    ShowQuestAddedFloaty();
    ShowJournalNotice(kNoticeQuestUpdated);
}

// 743 and 1028: (string quest, int group) -> int. Adds the quest from its definition when the journal lacks
// it; 1028 first deactivates every group. 1 when the group was activated.
int32_t ExecuteCommandLoadTaskGroup(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    int32_t groupId = 0;
    if (vm.PopString(name) == 0 || vm.PopInteger(groupId) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t result = 0;
    if (CJournal* pJournal = PlayerJournal())
    {
        CQuest* pQuest = pJournal->GetQuestByResRef(CResRef(name));
        const bool added = pQuest == nullptr;
        if (added)
        {
            pQuest = pJournal->LoadQuest(CResRef(name));
            if (pQuest == nullptr)
                QOR_WARNING_F("ExecuteCommandLoadTaskGroup(): Failed to add quest '%s'\n", name.CStr());
            else
                AnnounceActiveQuest(pQuest);
        }
        bool blocked = false;
        if (pQuest != nullptr && command == CMD_LOAD_TASK_GROUP_SWITCHING)
        {
            for (int32_t i = 0; i < pQuest->GetTaskGroupCount(); ++i)
                pQuest->GetTaskGroup(i)->SetActive(0);
            if (!added)
                AnnounceActiveQuest(pQuest);
        }
        else if (pQuest != nullptr && !added)
        {
            for (int32_t i = 0; i < pQuest->GetTaskGroupCount() && !blocked; ++i)
                blocked = pQuest->GetTaskGroup(i)->IsActive();
        }
        if (pQuest != nullptr && !blocked)
        {
            if (CTaskGroup* pGroup = pQuest->GetTaskGroupById(groupId))
            {
                pGroup->SetActive(1);
                result = 1;
            }
        }
    }
    return vm.PushInteger(result) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// 749: (string quest, int group, int task). Completes the task; the status panel shows the journal notice.
int32_t ExecuteCommandSetTaskComplete(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    int32_t groupId = 0;
    int32_t taskId = 0;
    if (vm.PopString(name) == 0 || vm.PopInteger(groupId) == 0 || vm.PopInteger(taskId) == 0)
        return VM_ERROR_POP_FAILED;
    CQuest* pQuest = FindQuest(name);
    if (pQuest == nullptr)
        return 0;
    if (CTask* pTask = pQuest->GetTaskByGroupAndIdentifier(groupId, taskId))
        pTask->SetComplete(1);
    ShowJournalNotice(pQuest->IsComplete() ? kNoticeQuestComplete : kNoticeQuestUpdated);
    return 0;
}

// 744: (string quest, int group, int task) -> int: the task's complete bit; 1 when anything is missing.
// 901: (string quest, int group) -> int: the group's active bit; 0 when missing.
// 745: (string quest, int group) -> int: CheckComplete of the group; 0 when missing.
int32_t ExecuteCommandTaskQuery(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    int32_t groupId = 0;
    int32_t taskId = 0;
    if (vm.PopString(name) == 0 || vm.PopInteger(groupId) == 0)
        return VM_ERROR_POP_FAILED;
    if (command == CMD_GET_TASK_COMPLETE && vm.PopInteger(taskId) == 0)
        return VM_ERROR_POP_FAILED;
    CQuest* pQuest = FindQuest(name);
    int32_t result = 0;
    if (command == CMD_GET_TASK_COMPLETE)
    {
        const CTask* pTask = pQuest != nullptr ? pQuest->GetTaskByGroupAndIdentifier(groupId, taskId) : nullptr;
        result = pTask == nullptr || pTask->IsComplete() ? 1 : 0;
    }
    else if (CTaskGroup* pGroup = pQuest != nullptr ? pQuest->GetTaskGroupById(groupId) : nullptr)
    {
        result = command == CMD_GET_TASK_GROUP_ACTIVE ? (pGroup->IsActive() ? 1 : 0) : pGroup->CheckComplete();
    }
    return vm.PushInteger(result) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// 757 FailQuest, 786 SetQuestActive (string, int), 1038 DeactivateQuest -> int, 788 (withdrawn).
int32_t ExecuteCommandQuestChange(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    if (vm.PopString(name) == 0)
        return VM_ERROR_POP_FAILED;
    switch (command)
    {
    case CMD_FAIL_QUEST:
        if (CQuest* pQuest = FindQuest(name))
            pQuest->Fail();
        return 0;
    case CMD_SET_QUEST_ACTIVE:
    {
        int32_t active = 0;
        if (vm.PopInteger(active) == 0)
            return VM_ERROR_POP_FAILED;
        CQuest* pQuest = FindQuest(name);
        if (pQuest == nullptr)
            QOR_WARNING_F("ExecuteCommandSetQuestActive(): Quest \"%s\" Not Found!\n", name.CStr());
        else if (active == 1)
            pQuest->m_nFlags |= CQuest::kActive;
        else
            pQuest->m_nFlags &= uint8_t(~CQuest::kActive);
        return 0;
    }
    case CMD_DEACTIVATE_QUEST:
    {
        CJournal* pJournal = PlayerJournal();
        const int32_t result = pJournal != nullptr ? pJournal->DeactivateQuest(CResRef(name)) : 0;
        return vm.PushInteger(result) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
    }
    default:
        QOR_WARNING("ExecuteCommandCompleteQuest(): This Command is now gone. Use SetTaskComplete() Instead.");
        return 0;
    }
}

// 787 GetQuestActive, 789 GetQuestComplete, 790 GetQuestFailed: (string) -> int, 0 when not found.
int32_t ExecuteCommandQuestQuery(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    if (vm.PopString(name) == 0)
        return VM_ERROR_POP_FAILED;
    const CQuest* pQuest = FindQuest(name);
    int32_t result = 0;
    if (pQuest == nullptr && command == CMD_GET_QUEST_COMPLETE)
        QOR_WARNING_F("ExecuteCommandGetQuestComplete(): Quest \"%s\" Not Found!\n", name.CStr());
    else if (pQuest == nullptr && command == CMD_GET_QUEST_FAILED)
        QOR_WARNING_F("ExecuteCommandGetQuestFailed(): Quest \"%s\" Not Found!\n", name.CStr());
    else if (pQuest != nullptr)
        result = command == CMD_GET_QUEST_ACTIVE ? pQuest->IsActive()
                 : command == CMD_GET_QUEST_COMPLETE ? pQuest->IsComplete()
                                                      : pQuest->IsFailed();
    return vm.PushInteger(result) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

} // namespace

void InstallQuestCommands(CScriptCommandTable& table)
{
    table.Install(CMD_LOAD_TASK_GROUP, "ExecuteCommandLoadTaskGroup", ExecuteCommandLoadTaskGroup);
    table.Install(CMD_LOAD_TASK_GROUP_SWITCHING, "ExecuteCommandLoadTaskGroup", ExecuteCommandLoadTaskGroup);
    table.Install(CMD_SET_TASK_COMPLETE, "SetTaskComplete", ExecuteCommandSetTaskComplete);
    table.Install(CMD_GET_TASK_COMPLETE, "GetTaskComplete", ExecuteCommandTaskQuery);
    table.Install(CMD_GET_TASK_GROUP_ACTIVE, "GetTaskGroupActive", ExecuteCommandTaskQuery);
    table.Install(CMD_CHECK_TASK_GROUP_COMPLETE, "CheckTaskGroupComplete", ExecuteCommandTaskQuery);
    table.Install(CMD_FAIL_QUEST, "FailQuest", ExecuteCommandQuestChange);
    table.Install(CMD_SET_QUEST_ACTIVE, "ExecuteCommandSetQuestActive", ExecuteCommandQuestChange);
    table.Install(CMD_DEACTIVATE_QUEST, "DeactivateQuest", ExecuteCommandQuestChange);
    table.Install(CMD_COMPLETE_QUEST_GONE, "ExecuteCommandCompleteQuest", ExecuteCommandQuestChange);
    table.Install(CMD_GET_QUEST_ACTIVE, "GetQuestActive", ExecuteCommandQuestQuery);
    table.Install(CMD_GET_QUEST_COMPLETE, "ExecuteCommandGetQuestComplete", ExecuteCommandQuestQuery);
    table.Install(CMD_GET_QUEST_FAILED, "ExecuteCommandGetQuestFailed", ExecuteCommandQuestQuery);
}
