/*
 * Keeps the player's quests: reads them from quest resources or saved games, writes them back and
 * moves them on as tasks are completed. CTask::SetComplete drives the progress: it has its group
 * checked, and a finished group can complete the quest or activate another group, with the quest's
 * description changing along the way. The journal owns the quests, and each quest owns its tasks
 * and groups; groups refer to tasks by index, and tasks hold plain pointers back. AddQuest builds
 * these links for quests from resources and from saves alike.
 */
#include "story/journal.h"

#include "base/qordebug.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachine.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace journal_detail
{
// Journal warnings are cut to 79 characters like every formatted warning of the game.
__attribute__((format(printf, 1, 2))) void JournalWarning(const char* format, ...)
{
    char text[80];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    QOR_WARNING(text);
}

// The quest's description follows its progress: a non-empty text replaces it.
void ShowInDescription(CQuest* pQuest, const CQorLocString& text)
{
    if (pQuest != nullptr && !text.IsEmpty())
        pQuest->m_Description = text;
}

int ReadFlag(const CResGFF& gff, const CResStruct* pStruct, const char* label)
{
    return gff.ReadFieldInt(pStruct, label, nullptr, 0) != 0 ? 1 : 0;
}
} // namespace journal_detail

using journal_detail::JournalWarning;

// ---- tasks and groups ----

void CTaskGroup::SetActive(int flag)
{
    if (flag == 0)
    {
        m_nFlags &= uint8_t(~kActive);
        return;
    }
    m_nFlags |= kActive;
    if (m_pQuest == nullptr || m_pQuest->IsComplete())
        return;
    if (CTask* pFirst = GetTaskAt(0))
        journal_detail::ShowInDescription(m_pQuest, pFirst->m_PreSummary);
    // Marks the quest as changed; AddQuest, which also activates groups, sets this flag again from
    // the saved value afterwards.
    m_pQuest->m_nFlags |= CQuest::kUpdated;
}

// The position counts within the group, while the stored index counts within the quest: with
// indices {2, 5}, position 1 is the quest's task 5. Null for a bad position, a group without a
// quest or an index the quest does not have.
CTask* CTaskGroup::GetTaskAt(int32_t position) const
{
    if (position < 0 || position >= GetTaskCount() || m_pQuest == nullptr)
        return nullptr;
    const int32_t index = m_aTaskIndices[size_t(position)];
    return index < m_pQuest->GetTaskCount() ? m_pQuest->m_aTasks[size_t(index)].get() : nullptr;
}

int CTaskGroup::CheckComplete()
{
    // A complete group is not evaluated again, so its completion script does not run a second time
    // from here.
    if (IsComplete())
        return 1;
    const bool andGroup = IsAndGroup();
    // An AND group starts as complete and fails at the first task still open; an OR group starts
    // as open and passes at the first finished one. One task done out of three completes an OR
    // group but not an AND group. Without tasks an AND group counts as complete and an OR group
    // does not.
    bool complete = andGroup;
    for (int32_t i = 0; i < GetTaskCount(); ++i)
    {
        const CTask* pTask = GetTaskAt(i);
        if (pTask != nullptr && pTask->IsComplete() != andGroup)
        {
            complete = !andGroup;
            break;
        }
    }
    if (complete != IsComplete())
        SetComplete(complete ? 1 : 0);
    return IsComplete() ? 1 : 0;
}

void CTaskGroup::SetComplete(int flag)
{
    if (flag == 0)
    {
        m_nFlags &= uint8_t(~kComplete);
        return;
    }
    // Set before the script is started, so a CheckComplete made from within the script returns at
    // once.
    m_nFlags |= kComplete;
    if (m_OnComplete.IsValid() && m_pQuest != nullptr && m_pQuest->m_pJournal != nullptr)
        m_pQuest->m_pJournal->RunCompletionScript(m_OnComplete);
}

void CTask::SetComplete(int flag)
{
    if (flag == 0)
    {
        m_nFlags &= uint8_t(~kComplete);
        return;
    }
    m_nFlags |= kComplete;
    CTaskGroup* pGroup = m_pGroup;
    if (pGroup == nullptr)
        return;
    CQuest* pQuest = pGroup->m_pQuest;
    // Shown before the group is checked, so that a group activated below can replace it with its
    // first task's m_PreSummary. If that text is empty, this one stays.
    journal_detail::ShowInDescription(pQuest, m_PostSummary);
    // The task's own flag must be set by now, as the group reads it. The group's completion script
    // is started inside this call, before the group is made inactive and before the next one is
    // activated.
    if (pGroup->CheckComplete() != 0)
    {
        pGroup->SetActive(0);
        if (pQuest == nullptr)
            return;
        if (m_nNextTaskGroup == kCompletesQuest)
        {
            pQuest->m_nFlags |= CQuest::kComplete;
            pQuest->m_nFlags &= uint8_t(~(CQuest::kFailed | CQuest::kActive));
        }
        else if (m_nNextTaskGroup >= 0)
        {
            // The number is a position in m_aTaskGroups, not a group identifier. A negative number
            // other than kCompletesQuest activates nothing.
            if (CTaskGroup* pNext = pQuest->GetTaskGroup(m_nNextTaskGroup))
                pNext->SetActive(1);
        }
        return;
    }
    // The group goes on: its next task still to do tells the player what comes next.
    for (int32_t i = 0; i < pGroup->GetTaskCount(); ++i)
    {
        const CTask* pNext = pGroup->GetTaskAt(i);
        if (pNext != nullptr && !pNext->IsComplete())
        {
            journal_detail::ShowInDescription(pQuest, pNext->m_PreSummary);
            break;
        }
    }
}

// ---- quests ----

void CQuest::Fail()
{
    // With its groups inactive the quest has no current step. The quest's own kActive flag is left
    // as it was.
    for (const auto& pGroup : m_aTaskGroups)
        pGroup->SetActive(0);
    m_nFlags &= uint8_t(~kComplete);
    m_nFlags |= kFailed;
}

// Takes a position in the quest's task list, as GetTaskGroup does for groups; the lookups by
// identifier use the numbers stored in the quest data instead.
CTask* CQuest::GetTask(int32_t index) const
{
    if (index < 0 || index >= GetTaskCount())
    {
        JournalWarning("GetTask(): Task \"%d\" Not Found!\n", index);
        return nullptr;
    }
    return m_aTasks[size_t(index)].get();
}

CTaskGroup* CQuest::GetTaskGroup(int32_t index) const
{
    if (index < 0 || index >= GetTaskGroupCount())
    {
        JournalWarning("GetTaskGroup(): TaskGroup \"%d\" Not Found!\n", index);
        return nullptr;
    }
    return m_aTaskGroups[size_t(index)].get();
}

// Identifiers come from the quest data and are not checked for duplicates, so the first match
// wins.
CTask* CQuest::GetTaskByIdentifier(int32_t identifier) const
{
    for (const auto& pTask : m_aTasks)
        if (pTask->m_nIdentifier == identifier)
            return pTask.get();
    JournalWarning("GetTaskByIdentifier(): Task \"%d\" in Quest \"%s\" Not Found!\n", identifier,
                   m_ResRef.CStr());
    return nullptr;
}

// Null comes without a warning, unlike in GetTaskByIdentifier, so this can serve as a test for
// existence.
CTaskGroup* CQuest::GetTaskGroupById(int32_t identifier) const
{
    for (const auto& pGroup : m_aTaskGroups)
        if (pGroup->m_nIdentifier == identifier)
            return pGroup.get();
    return nullptr;
}

CTask* CQuest::GetTaskByGroupAndIdentifier(int32_t groupIdentifier, int32_t taskIdentifier) const
{
    // The group only has to exist; the task is then sought in the whole quest, whether or not the
    // group lists it.
    if (GetTaskGroupById(groupIdentifier) == nullptr)
        return nullptr;
    for (const auto& pTask : m_aTasks)
        if (pTask->m_nIdentifier == taskIdentifier)
            return pTask.get();
    return nullptr;
}

CTask* CQuest::GetTaskFromTaskGroup(int32_t groupIndex, int32_t position) const
{
    if (groupIndex < 0 || groupIndex >= GetTaskGroupCount())
    {
        JournalWarning("GetTaskFromTaskGroup(): Task \"%d\" in TaskGroup \"%d\" Not Found!\n", position,
                       groupIndex);
        return nullptr;
    }
    // A bad position gives null silently; the warning above covers the group index alone.
    return m_aTaskGroups[size_t(groupIndex)]->GetTaskAt(position);
}

// ---- the journal ----

CJournal::~CJournal() = default;

void CJournal::Clear()
{
    // The view holds plain pointers to the quests, so it is emptied before they are destroyed.
    m_aView.clear();
    m_aQuests.clear();
}

uint64_t CJournal::CurrentFileTime()
{
    // 100-ns ticks between 1601-01-01 and the Unix epoch.
    constexpr uint64_t kEpochOffset = 116444736000000000ULL;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Counts whole 100-ns ticks: one second after the Unix epoch gives 116444736010000000. A clock
    // set before 1970 counts as the epoch itself.
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    return kEpochOffset + uint64_t(ticks > 0 ? ticks : 0);
}

void CJournal::RunCompletionScript(const CResRef& script) const
{
    // A runner that has been set takes the place of the virtual machine. Otherwise the script runs
    // with the player's object id, and without a player or a machine it is dropped silently.
    if (m_ScriptRunner)
    {
        m_ScriptRunner(script);
        return;
    }
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine();
    if (pPlayer != nullptr && pMachine != nullptr)
        pMachine->RunScript(script.CStr(), pPlayer->GetObjectId(), 1);
}

CQuest* CJournal::AddQuest(const CResStruct* pStruct, const CResGFF* pGFF)
{
    if (pStruct == nullptr || pGFF == nullptr)
        return nullptr;
    const CResGFF& gff = *pGFF;
    // Built outside the list and appended at the end, so an early return discards the whole quest
    // and leaves the journal unchanged. The plain pointers taken from it stay valid, since moving
    // a unique_ptr does not move its object.
    auto pQuest = std::make_unique<CQuest>();
    pQuest->m_pJournal = this;
    // The present count is the position the quest gets when it is appended.
    pQuest->m_nJournalIndex = GetQuestCount();
    if (gff.ReadFieldInt(pStruct, "QuestType", nullptr, 0) & 1)
        pQuest->m_nFlags |= CQuest::kQuestType;
    pQuest->m_Name = gff.ReadFieldLocString(pStruct, "QuestName", nullptr, CQorLocString());
    pQuest->m_Description = gff.ReadFieldLocString(pStruct, "QuestDescription", nullptr, CQorLocString());
    pQuest->m_ResRef = gff.ReadFieldResRef(pStruct, "QuestResRef", nullptr, CResRef());
    if (journal_detail::ReadFlag(gff, pStruct, "QuestActive"))
        pQuest->m_nFlags |= CQuest::kActive;
    if (journal_detail::ReadFlag(gff, pStruct, "QuestFailed"))
        pQuest->m_nFlags |= CQuest::kFailed;
    // Complete wins when the data also sets failed.
    if (journal_detail::ReadFlag(gff, pStruct, "QuestComplete"))
    {
        pQuest->m_nFlags |= CQuest::kComplete;
        pQuest->m_nFlags &= uint8_t(~CQuest::kFailed);
    }
    pQuest->m_nTimeHi = gff.ReadFieldDword(pStruct, "TimeHi", nullptr, 0);
    pQuest->m_nTimeLo = gff.ReadFieldDword(pStruct, "TimeLo", nullptr, 0);

    // A complete quest is loaded without its tasks and groups, so looking up its tasks finds
    // nothing, and saving it again writes both lists empty.
    if (!pQuest->IsComplete())
    {
        const CResListElements tasks(gff, pStruct, "TaskList");
        // Task indices are kept in bytes, here and in the groups, so kMaxTasks must not exceed
        // 256.
        if (tasks.Count() > kMaxTasks)
        {
            JournalWarning("CJournal::AddQuest(): Too Many TASKS! Increase 'CJOURNAL_MAX_TASKS'");
            return nullptr;
        }
        for (CResListElement element : tasks)
        {
            if (!element.IsValid())
                return nullptr;
            auto pTask = std::make_unique<CTask>();
            pTask->m_pQuest = pQuest.get();
            pTask->m_Name = gff.ReadFieldLocString(&element, "TaskName", nullptr, CQorLocString());
            pTask->m_nIndex = uint8_t(pQuest->GetTaskCount());
            pTask->m_nJournalIndex = uint8_t(pQuest->m_nJournalIndex);
            pTask->m_Summary = gff.ReadFieldLocString(&element, "TaskSummary", nullptr, CQorLocString());
            pTask->m_PostSummary = gff.ReadFieldLocString(&element, "QuestSummaryPost", nullptr, CQorLocString());
            pTask->m_PreSummary = gff.ReadFieldLocString(&element, "QuestSummaryPre", nullptr, CQorLocString());
            // No group is linked to the task yet, so SetComplete sets just the flag. Done after
            // the groups are linked, it would run completion scripts and activate groups again on
            // each load.
            if (journal_detail::ReadFlag(gff, &element, "Complete"))
                pTask->SetComplete(1);
            pTask->m_nNextTaskGroup = int8_t(gff.ReadFieldInt(&element, "NextTaskGroup", nullptr, 0));
            pTask->m_nIdentifier = int16_t(gff.ReadFieldInt(&element, "Identifier", nullptr, 0));
            if (journal_detail::ReadFlag(gff, &element, "NotifyActive"))
                pTask->m_nFlags |= CTask::kNotifyActive;
            if (journal_detail::ReadFlag(gff, &element, "NotifyComplete"))
                pTask->m_nFlags |= CTask::kNotifyComplete;
            pQuest->m_aTasks.push_back(std::move(pTask));
        }

        const CResListElements groups(gff, pStruct, "TaskGroupList");
        if (groups.Count() > kMaxTaskGroups)
        {
            JournalWarning("CJournal::AddQuest(): %d task groups, more than %d", groups.Count(), kMaxTaskGroups);
            return nullptr;
        }
        for (CResListElement element : groups)
        {
            if (!element.IsValid())
                return nullptr;
            auto pGroup = std::make_unique<CTaskGroup>();
            pGroup->m_pQuest = pQuest.get();
            for (CResListElement entry : CResListElements(gff, &element, "TaskIndexList"))
            {
                // A bad entry ends this index list only, while a bad task or group element gives
                // up the whole quest.
                if (!entry.IsValid())
                    break;
                const int32_t index = gff.ReadFieldInt(&entry, "Task", nullptr, 0);
                // A group naming a task the quest does not have (or listing more than fit) keeps the rest.
                if (index < 0 || index >= pQuest->GetTaskCount() || pGroup->GetTaskCount() >= kMaxTasks)
                {
                    JournalWarning("CJournal::AddQuest(): TaskGroup lists Task \"%d\" of %d", index,
                                   pQuest->GetTaskCount());
                    continue;
                }
                pGroup->m_aTaskIndices.push_back(uint8_t(index));
                // A task points to one group: if several list it, the last one read is the one
                // that completing the task checks.
                pQuest->m_aTasks[size_t(index)]->m_pGroup = pGroup.get();
            }
            // Must follow the index list, because SetActive takes the quest's description from the
            // group's first task.
            if (journal_detail::ReadFlag(gff, &element, "Active"))
                pGroup->SetActive(1);
            if (journal_detail::ReadFlag(gff, &element, "ANDGroup"))
                pGroup->m_nFlags |= CTaskGroup::kAndGroup;
            pGroup->m_OnComplete = gff.ReadFieldResRef(&element, "OnComplete", nullptr, CResRef());
            pGroup->m_nIdentifier = int16_t(gff.ReadFieldInt(&element, "Identifier", nullptr, 0));
            pQuest->m_aTaskGroups.push_back(std::move(pGroup));
        }
    }

    // Comes last because SetActive(1) above sets kUpdated; otherwise a quest with an active group
    // would be marked as updated by loading alone.
    if (journal_detail::ReadFlag(gff, pStruct, "QuestUpdated"))
        pQuest->m_nFlags |= CQuest::kUpdated;
    else
        pQuest->m_nFlags &= uint8_t(~CQuest::kUpdated);

    m_aQuests.push_back(std::move(pQuest));
    return m_aQuests.back().get();
}

CQuest* CJournal::LoadQuest(const CResRef& name)
{
    CResGFF gff(kResTypeQuest, CQorString("QST "), name);
    CResStruct top;
    if (!gff.IsLoaded() || gff.GetTopLevelStruct(&top) == 0)
        return nullptr;
    CQuest* pQuest = AddQuest(&top, &gff);
    if (pQuest == nullptr)
        return nullptr;
    // The name it was loaded by replaces the stored QuestResRef, so GetQuestByResRef finds the
    // quest under that name.
    pQuest->m_ResRef = name;
    // A quest that brings no time is stamped with the present one, split into halves:
    // 0x01D9ABCD12345678 gives 0x01D9ABCD high and 0x12345678 low.
    if (pQuest->m_nTimeHi == 0 && pQuest->m_nTimeLo == 0)
    {
        const uint64_t now = CurrentFileTime();
        pQuest->m_nTimeLo = uint32_t(now);
        pQuest->m_nTimeHi = uint32_t(now >> 32);
    }
    return pQuest;
}

// Fields equal to their default are left out, and AddQuest reads a missing field as that same
// default, so the two must change together. The field results are joined with a bitwise AND: a
// failed write does not stop the later ones, and a success value needs bit 0 set. A list or
// element that cannot be added ends the save at once.
int CJournal::SaveQuest(const CResStruct* pStruct, CResGFF* pGFF, int32_t index) const
{
    if (pStruct == nullptr || pGFF == nullptr || index < 0 || index >= GetQuestCount())
        return 0;
    CResGFF& gff = *pGFF;
    const CQuest& quest = *m_aQuests[size_t(index)];
    const CQorLocString none;
    // AddQuest takes bit 0 of this number, so the round trip relies on kQuestType being that bit.
    int ok = gff.WriteFieldInt(pStruct, quest.m_nFlags & CQuest::kQuestType, "QuestType");
    ok &= gff.WriteLocStringUnlessDefault(pStruct, quest.m_Name, "QuestName", none);
    ok &= gff.WriteLocStringUnlessDefault(pStruct, quest.m_Description, "QuestDescription", none);
    ok &= gff.WriteResRefUnlessDefault(pStruct, quest.m_ResRef, "QuestResRef", CResRef());
    ok &= gff.WriteIntUnlessDefault(pStruct, quest.IsActive() ? 1 : 0, "QuestActive", 0);
    ok &= gff.WriteIntUnlessDefault(pStruct, quest.IsComplete() ? 1 : 0, "QuestComplete", 0);
    // Without it a failed quest would come back active and not failed.
    ok &= gff.WriteIntUnlessDefault(pStruct, quest.IsFailed() ? 1 : 0, "QuestFailed", 0);
    ok &= gff.WriteDwordUnlessDefault(pStruct, quest.m_nTimeHi, "TimeHi", 0);
    ok &= gff.WriteDwordUnlessDefault(pStruct, quest.m_nTimeLo, "TimeLo", 0);
    ok &= gff.WriteIntUnlessDefault(pStruct, (quest.m_nFlags & CQuest::kUpdated) ? 1 : 0, "QuestUpdated", 0);

    CResList tasks;
    if (gff.AddListField(&tasks, pStruct, "TaskList") == 0)
        return 0;
    // The order matters: TaskIndexList stores positions in this list, and AddQuest numbers the
    // tasks as it reads them.
    for (const auto& pTask : quest.m_aTasks)
    {
        CResStruct element;
        if (gff.AddListElement(&element, &tasks, 0) == 0)
            return 0;
        ok &= gff.WriteLocStringUnlessDefault(&element, pTask->m_Name, "TaskName", none);
        ok &= gff.WriteLocStringUnlessDefault(&element, pTask->m_Summary, "TaskSummary", none);
        ok &= gff.WriteLocStringUnlessDefault(&element, pTask->m_PostSummary, "QuestSummaryPost", none);
        ok &= gff.WriteLocStringUnlessDefault(&element, pTask->m_PreSummary, "QuestSummaryPre", none);
        ok &= gff.WriteIntUnlessDefault(&element, pTask->IsComplete() ? 1 : 0, "Complete", 0);
        ok &= gff.WriteIntUnlessDefault(&element, pTask->m_nNextTaskGroup, "NextTaskGroup", 0);
        ok &= gff.WriteIntUnlessDefault(&element, pTask->m_nIdentifier, "Identifier", 0);
        ok &= gff.WriteIntUnlessDefault(&element, (pTask->m_nFlags & CTask::kNotifyActive) ? 1 : 0,
                                        "NotifyActive", 0);
        ok &= gff.WriteIntUnlessDefault(&element, (pTask->m_nFlags & CTask::kNotifyComplete) ? 1 : 0,
                                        "NotifyComplete", 0);
    }

    CResList groups;
    if (gff.AddListField(&groups, pStruct, "TaskGroupList") == 0)
        return 0;
    for (const auto& pGroup : quest.m_aTaskGroups)
    {
        CResStruct element;
        CResList indices;
        if (gff.AddListElement(&element, &groups, 0) == 0 || gff.AddListField(&indices, &element, "TaskIndexList") == 0)
            return 0;
        for (uint8_t index : pGroup->m_aTaskIndices)
        {
            CResStruct entry;
            if (gff.AddListElement(&entry, &indices, 0) == 0)
                return 0;
            ok &= gff.WriteIntUnlessDefault(&entry, index, "Task", 0);
        }
        ok &= gff.WriteIntUnlessDefault(&element, pGroup->IsActive() ? 1 : 0, "Active", 0);
        ok &= gff.WriteIntUnlessDefault(&element, pGroup->IsAndGroup() ? 1 : 0, "ANDGroup", 0);
        ok &= gff.WriteResRefUnlessDefault(&element, pGroup->m_OnComplete, "OnComplete", CResRef());
        ok &= gff.WriteIntUnlessDefault(&element, pGroup->m_nIdentifier, "Identifier", 0);
    }
    return ok != 0 ? 1 : 0;
}

CQuest* CJournal::GetQuest(int32_t index, int view)
{
    if (index < 0 || index >= GetQuestCount())
    {
        JournalWarning("CJournal::GetQuest(): \"%d\" Invalid Quest Index!\n", index);
        return nullptr;
    }
    if (view == 0)
        return m_aQuests[size_t(index)].get();
    // The journal screen's list, in journal order.
    if (m_aView.size() != m_aQuests.size())
    {
        // A differing size is the only sign of a stale view. Code that replaced or reordered
        // quests without changing their number would have to clear m_aView itself.
        m_aView.clear();
        for (const auto& pQuest : m_aQuests)
            m_aView.push_back(pQuest.get());
    }
    return m_aView[size_t(index)];
}

CQuest* CJournal::GetQuestByResRef(const CResRef& name) const
{
    // AddQuest does not refuse a second quest of the same name; the earlier one is found.
    for (const auto& pQuest : m_aQuests)
        if (pQuest->m_ResRef == name)
            return pQuest.get();
    return nullptr;
}

CQuest* CJournal::GetQuestByName(const CQorLocString& name) const
{
    // Names are compared by the text they yield, so two names from different sources match when
    // they read the same.
    const CQorString wanted = name.GetText(0);
    for (const auto& pQuest : m_aQuests)
        if (pQuest->m_Name.GetText(0) == wanted)
            return pQuest.get();
    JournalWarning("GetQuestByName(): Quest \"%s\" Not Found!\n", wanted.CStr());
    return nullptr;
}

int CJournal::DeactivateQuest(const CResRef& name)
{
    CQuest* pQuest = GetQuestByResRef(name);
    if (pQuest == nullptr)
        return 0;
    // Just the quest's own flag is cleared; its groups and tasks keep their state.
    pQuest->m_nFlags &= uint8_t(~CQuest::kActive);
    return 1;
}

int CJournal::SaveList(CResGFF* pGFF, const CResStruct* pStruct) const
{
    CResList list;
    if (pGFF == nullptr || pGFF->AddListField(&list, pStruct, "Journal") == 0)
        return 0;
    // The first failure ends the save with 0 and leaves the list partly written.
    for (int32_t i = 0; i < GetQuestCount(); ++i)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, 0) == 0 || SaveQuest(&element, pGFF, i) == 0)
            return 0;
    }
    return 1;
}

// Appends the saved quests to those already in the journal; to replace them, the caller has to
// call Clear first.
int CJournal::LoadList(const CResGFF* pGFF, const CResStruct* pStruct)
{
    if (pGFF == nullptr)
        return 0;
    const CResListElements list(*pGFF, pStruct, "Journal");
    // A save without this list counts as success and adds nothing.
    if (!list.Found())
        return 1;
    if (list.Count() > kMaxQuests)
    {
        JournalWarning("CJournal: %d saved quests, more than %d", list.Count(), kMaxQuests);
        return 0;
    }
    for (CResListElement element : list)
    {
        if (!element.IsValid())
            return 0;
        // Older saves named each quest's definition as a string; the field layout also allows a ResRef.
        int32_t found = 0;
        CResRef definition(pGFF->ReadFieldString(&element, "Quest", &found, CQorString()));
        if (found == 0)
            definition = pGFF->ReadFieldResRef(&element, "Quest", &found, CResRef());
        // An entry naming a definition is loaded afresh from that quest resource, and its other
        // fields are not read. Entries written by SaveQuest have no "Quest" field and hold the
        // quest and its progress themselves.
        CQuest* pQuest = found != 0 && definition.IsValid() ? LoadQuest(definition) : AddQuest(&element, pGFF);
        // One quest that cannot be loaded is reported and skipped; the rest still load and the
        // result stays 1.
        if (pQuest == nullptr)
            JournalWarning("CJournal: saved quest %d not loaded", element.m_nPosition);
    }
    return 1;
}
