// Quests and the journal: scripts load and activate task groups, complete tasks, fail and deactivate
// quests and ask about them. A quest is named by the resource name of its definition; the journal is the
// player creature's. Without a player every command does nothing and the queries answer their default.
// Also the player's rewards and progress: experience, money, recipes, the henchman records, the minigame
// statistics, the difficulty and gore options, the campaign's random seed and flags, and map points.
#include "script/commands.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "screens/panelrewards.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "screens/panelplayerstatus.h"
#include "script/scriptcommandtable.h"
#include "script/virtualmachinecommands.h"
#include "story/journal.h"
#include "platform/crt/crt.h"

#include <algorithm>

// A named namespace: the unity build joins the theme files, whose helper names would otherwise meet.
namespace questcmd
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
    CMD_SET_PC_ALIGNMENT_GONE = 993,
    CMD_GET_QUEST_EXPERIENCE = 384,
    CMD_SHOW_REWARDS = 948,
    CMD_SET_PLAYER_EXPERIENCE = 394,
    CMD_TAKE_PLAYER_MONEY = 444,
    CMD_ADD_RECIPE = 1029,
    CMD_GET_HENCHMAN_RECORD_VALUE = 306,
    CMD_GET_HENCHMAN_ROW = 317,
    CMD_GET_CURRENT_HENCHMAN = 326,
    CMD_GET_CURRENT_HENCHMAN_STATE = 331,
    CMD_GET_MG_STATS = 155,
    CMD_GET_DIFFICULTY_SETTING = 513,
    CMD_GET_GORE_SETTING = 83,
    CMD_GET_RANDOM_SEED = 996,
    CMD_SET_RANDOM_SEED = 997,
    CMD_GET_IS_IN_SCRIPTED_CUTSCENE = 115,
    CMD_GET_IS_RUNNING_SKIP_SCRIPT = 498,
    CMD_GET_STARTED_IN_PENDING_AREA = 195,
    CMD_ADD_MAP_POINTS = 871,
};

// The quest experience table (row label per quest, column "XP").
constexpr int32_t kQuestExperienceTable = 34;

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

int32_t PushQuestInt(CVirtualMachine& vm, int32_t value)
{
    return vm.PushInteger(value) != 0 ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// 993: (int). Withdrawn: the argument is taken and only a warning says so.
int32_t ExecuteCommandSetPCAlignment(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    int32_t ignored = 0;
    if (commands.GetVirtualMachine()->PopInteger(ignored) == 0)
        return VM_ERROR_POP_FAILED;
    QOR_WARNING("SetPCAlignment Command has been removed! Use SetGoodEvilValue");
    return 0;
}

// 384: (string row label) -> the quest's experience from the quest experience table; 0 when absent.
int32_t ExecuteCommandGetQuestExperience(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString label;
    if (vm.PopString(label) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t experience = 0;
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kQuestExperienceTable) : nullptr;
    if (pTable == nullptr)
        QOR_WARNING("No QuestXP.2DA file.");
    else if (!pTable->GetIntByLabels(label.CStr(), "XP", experience))
        experience = 0;
    return PushQuestInt(vm, experience);
}

// 948: (int text strref, int experience, int money, string script). Opens the rewards panel with a line
// for each part given: experience, money and the text, in that order; a script named runs as the player
// closes the panel. It grants nothing itself.
int32_t ExecuteCommandShowRewards(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t strRef = 0;
    int32_t experience = 0;
    int32_t money = 0;
    CQorString script;
    if (vm.PopInteger(strRef) == 0 || vm.PopInteger(experience) == 0 || vm.PopInteger(money) == 0 ||
        vm.PopString(script) == 0)
        return VM_ERROR_POP_FAILED;
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    CPanelRewards* pRewards = pPanels != nullptr ? pPanels->GetPanelAs<CPanelRewards>(kPanelRewards) : nullptr;
    if (pRewards == nullptr && pPanels != nullptr)
        pRewards = pPanels->NewPanelAs<CPanelRewards>(kPanelRewards);
    if (pRewards == nullptr)
        return 0;
    if (experience >= 1)
        pRewards->AddExperienceLine(experience);
    if (money >= 1)
        pRewards->AddMoneyLine(money);
    if (strRef >= 1)
        pRewards->AddTextLine(strRef, CQorString());
    if (!script.IsEmpty())
        pRewards->SetCloseScript(script);
    return 0;
}

// 394 SetPlayerExperience (int, not below 0), 444 TakePlayerMoney (int, above 0), 1029 AddRecipe (int, not
// below 0, listed once). Nothing without a player.
int32_t ExecuteCommandPlayerReward(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    int32_t value = 0;
    if (commands.GetVirtualMachine()->PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return 0;
    if (command == CMD_SET_PLAYER_EXPERIENCE && value >= 0)
        pPlayer->SetExperience(uint32_t(value));
    else if (command == CMD_TAKE_PLAYER_MONEY && value > 0)
        pPlayer->TakeMoney(value);
    else if (command == CMD_ADD_RECIPE && value >= 0 &&
             std::find(pPlayer->m_aRecipes.begin(), pPlayer->m_aRecipes.end(), value) == pPlayer->m_aRecipes.end())
        pPlayer->m_aRecipes.push_back(value);
    return 0;
}

// Field n of a henchman record as scripts number them, one number per value of the record in its order:
// base template (0), the two state bytes, the two availabilities, the level, the combat script (6), combat
// time, mode and mode type, the locked-out line, portrait type, subtype, the creature id (13), the follow
// setting and the appearance (15). Texts, the creature id and numbers past the record's values read 0.
int32_t HenchmanRecordField(const CHenchmanRecord& record, int32_t field)
{
    switch (field)
    {
    case 1:
        return record.m_nState;
    case 2:
        return record.m_nState2;
    case 3:
        return record.m_nAvailable;
    case 4:
        return record.m_nAvailable2;
    case 5:
        return record.m_nLevel;
    case 7:
        return crt::FloatToInt(record.m_fCombatTime);
    case 8:
        return int32_t(record.m_nCombatMode);
    case 9:
        return int32_t(record.m_nCombatModeType);
    case 10:
        return record.m_nLockedLine;
    case 11:
        return record.m_nHmPortType;
    case 12:
        return record.m_nCurSubtype;
    case 14:
        return record.m_nFollowPlayer;
    case 15:
        return record.m_nCurrAppearance;
    default:
        return 0;
    }
}

// 306: (int henchman, int unused, [int field]) -> field (default 0) of the henchman's record. A henchman
// outside 0..12, a field outside 0..34 or no player reads 0, never outside the record.
int32_t ExecuteCommandGetHenchmanRecordValue(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    int32_t unused = 0;
    int32_t field = 0;
    if (vm.PopInteger(henchman) == 0 || vm.PopInteger(unused) == 0 ||
        (argumentCount == 3 && vm.PopInteger(field) == 0))
        return VM_ERROR_POP_FAILED;
    constexpr int32_t kRecordFields = 35;
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    int32_t value = 0;
    if (pPlayer != nullptr && henchman >= 0 && henchman < CPlayerCreature::kHenchmanSlotCount && field >= 0 &&
        field < kRecordFields)
        value = HenchmanRecordField(pPlayer->m_aHenchmanRecords[henchman], field);
    return PushQuestInt(vm, value);
}

// 317: (int henchman) -> the record's henchman-table row; -1 out of range or without a player.
int32_t ExecuteCommandGetHenchmanRow(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    if (vm.PopInteger(henchman) == 0)
        return VM_ERROR_POP_FAILED;
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return PushQuestInt(vm, pPlayer != nullptr ? pPlayer->GetHenchmanRow(henchman) : -1);
}

// 326: () -> the henchman with the player, -1 for none. 331: () -> its record's state byte; 0 with no
// henchman, -1 for a byte of 255.
int32_t ExecuteCommandGetCurrentHenchman(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    const int32_t current = pPlayer != nullptr && pPlayer->m_nActiveHenchman >= 0 &&
                                    pPlayer->m_nActiveHenchman < CPlayerCreature::kHenchmanSlotCount
                                ? pPlayer->m_nActiveHenchman
                                : -1;
    int32_t result = current;
    if (command == CMD_GET_CURRENT_HENCHMAN_STATE)
    {
        const uint8_t state = current >= 0 ? pPlayer->m_aHenchmanRecords[current].m_nState : 0;
        result = state == 255 ? -1 : int32_t(state);
    }
    return PushQuestInt(*commands.GetVirtualMachine(), result);
}

// 155: (int statistic) -> minigame statistic 0..3; -1 with a warning for any other.
int32_t ExecuteCommandGetMGStats(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t statistic = 0;
    if (vm.PopInteger(statistic) == 0)
        return VM_ERROR_POP_FAILED;
    if (statistic < 0 || statistic > 3)
    {
        QOR_WARNING("CVirtualMachineCommands::ExecuteCommandGetMGStats(): Unknown stats constant");
        return PushQuestInt(vm, -1);
    }
    const IApplication* pApplication = GameObjectServices::GetApplication();
    return PushQuestInt(vm, pApplication != nullptr ? pApplication->GetMiniGameStat(statistic) : 0);
}

// 513: (int which) -> 1: the difficulty in force; 2: the minigame difficulty, at most 2; else the combat
// difficulty. 83: () -> the gore option.
int32_t ExecuteCommandGetOptionSetting(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t which = 0;
    if (command == CMD_GET_DIFFICULTY_SETTING && vm.PopInteger(which) == 0)
        return VM_ERROR_POP_FAILED;
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    int32_t result = 0;
    if (pOptions != nullptr && command == CMD_GET_GORE_SETTING)
        result = pOptions->GetGore();
    else if (pOptions != nullptr && which == 1)
        result = pOptions->GetCombatDifficultyInForce();
    else if (pOptions != nullptr && which == 2)
        result = std::min(pOptions->GetMinigameDifficulty(), 2);
    else if (pOptions != nullptr)
        result = pOptions->GetCombatDifficulty();
    return PushQuestInt(vm, result);
}

// 996: () -> the campaign's random seed, which the campaign saves. 997: (int seed) sets it.
int32_t ExecuteCommandRandomSeed(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    if (command == CMD_SET_RANDOM_SEED)
    {
        int32_t seed = 0;
        if (vm.PopInteger(seed) == 0)
            return VM_ERROR_POP_FAILED;
        if (g_pQorBase != nullptr)
            g_pQorBase->m_nRandomSeed = uint32_t(seed);
        return 0;
    }
    return PushQuestInt(vm, g_pQorBase != nullptr ? int32_t(g_pQorBase->m_nRandomSeed) : 0);
}

// 115, 498 and 195: () -> the campaign's flags: a script's cutscene runs, the skip script runs, the game
// began in the player's pending area. 0 without a campaign.
int32_t ExecuteCommandCampaignFlag(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    int32_t result = 0;
    if (pCampaign != nullptr && command == CMD_GET_IS_IN_SCRIPTED_CUTSCENE)
        result = pCampaign->GetScriptCutsceneCount() > 0 ? 1 : 0;
    else if (pCampaign != nullptr && command == CMD_GET_IS_RUNNING_SKIP_SCRIPT)
        result = pCampaign->IsRunningSkipScript();
    else if (pCampaign != nullptr)
        result = pCampaign->GetStartedInPendingArea() != 0 ? 1 : 0;
    return PushQuestInt(*commands.GetVirtualMachine(), result);
}

// 871: (object, int points). The player's style-map points to spend grow by the points (wrapping as the
// stored count does).
int32_t ExecuteCommandAddMapPoints(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t points = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(points) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pCreature != nullptr && pCreature->IsPlayer())
        static_cast<CPlayerCreature*>(pCreature)->m_nMapAvailablePoints += uint32_t(points);
    return 0;
}

// Inside the namespace, so that its names win over any other theme file's in the same build batch.
void Install(CScriptCommandTable& table)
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
    table.Install(CMD_SET_PC_ALIGNMENT_GONE, "SetPCAlignment", ExecuteCommandSetPCAlignment);
    table.Install(CMD_GET_QUEST_EXPERIENCE, "GetQuestExperience", ExecuteCommandGetQuestExperience);
    table.Install(CMD_SHOW_REWARDS, "ShowRewards", ExecuteCommandShowRewards);
    table.Install(CMD_SET_PLAYER_EXPERIENCE, "SetPlayerExperience", ExecuteCommandPlayerReward);
    table.Install(CMD_TAKE_PLAYER_MONEY, "TakePlayerMoney", ExecuteCommandPlayerReward);
    table.Install(CMD_ADD_RECIPE, "AddRecipe", ExecuteCommandPlayerReward);
    table.Install(CMD_GET_HENCHMAN_RECORD_VALUE, "GetHenchmanRecordValue", ExecuteCommandGetHenchmanRecordValue);
    table.Install(CMD_GET_HENCHMAN_ROW, "GetHenchmanRow", ExecuteCommandGetHenchmanRow);
    table.Install(CMD_GET_CURRENT_HENCHMAN, "GetCurrentHenchman", ExecuteCommandGetCurrentHenchman);
    table.Install(CMD_GET_CURRENT_HENCHMAN_STATE, "GetCurrentHenchmanState", ExecuteCommandGetCurrentHenchman);
    table.Install(CMD_GET_MG_STATS, "ExecuteCommandGetMGStats", ExecuteCommandGetMGStats);
    table.Install(CMD_GET_DIFFICULTY_SETTING, "GetDifficultySetting", ExecuteCommandGetOptionSetting);
    table.Install(CMD_GET_GORE_SETTING, "GetGoreSetting", ExecuteCommandGetOptionSetting);
    table.Install(CMD_GET_RANDOM_SEED, "GetRandomSeed", ExecuteCommandRandomSeed);
    table.Install(CMD_SET_RANDOM_SEED, "SetRandomSeed", ExecuteCommandRandomSeed);
    table.Install(CMD_GET_IS_IN_SCRIPTED_CUTSCENE, "GetIsInScriptedCutscene", ExecuteCommandCampaignFlag);
    table.Install(CMD_GET_IS_RUNNING_SKIP_SCRIPT, "GetIsRunningSkipScript", ExecuteCommandCampaignFlag);
    table.Install(CMD_GET_STARTED_IN_PENDING_AREA, "GetStartedInPendingArea", ExecuteCommandCampaignFlag);
    table.Install(CMD_ADD_MAP_POINTS, "AddMapPoints", ExecuteCommandAddMapPoints);
}

} // namespace questcmd

void InstallQuestCommands(CScriptCommandTable& table)
{
    questcmd::Install(table);
}
