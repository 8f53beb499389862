// CJournal: the player's quests. A quest is a list of tasks and a list of task groups; a group completes
// when all its tasks are complete (an AND group) or any of them is; completing it runs its "OnComplete"
// script and, by the completing task's next group, activates another group or completes the quest.
//
// Quests come from "QST " resources (3012) and are saved with the player character in the same field
// layout, one struct per quest in the player's "Journal" list. A failed quest also saves "QuestFailed"
// (absent reads 0) so that failing survives a save; files without it load as before.
#pragma once

#include "base/qorstring.h"
#include "base/resgff.h"
#include "base/resref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CQuest;
class CTaskGroup;

class CTask
{
public:
    enum : uint8_t
    {
        kComplete = 0x01,
        kNotifyActive = 0x02,
        kNotifyComplete = 0x04,
    };
    // Next-group values: none, and "the quest is complete"; n >= 0 activates group n.
    static constexpr int8_t kNoNextGroup = -1;
    static constexpr int8_t kCompletesQuest = -2;

    // Sets the complete bit; completing a task of a group may complete the group and move the quest on.
    void SetComplete(int flag);
    bool IsComplete() const { return (m_nFlags & kComplete) != 0; }

    CQorLocString m_Name;
    CQorLocString m_Summary;
    CQorLocString m_PreSummary;
    CQorLocString m_PostSummary;
    CTaskGroup* m_pGroup = nullptr;
    CQuest* m_pQuest = nullptr;
    int16_t m_nIdentifier = 0;
    uint8_t m_nIndex = 0;
    uint8_t m_nJournalIndex = 0;
    int8_t m_nNextTaskGroup = kNoNextGroup;
    uint8_t m_nFlags = 0;
};

class CTaskGroup
{
public:
    enum : uint8_t
    {
        kComplete = 0x01,
        kActive = 0x02,
        kAndGroup = 0x04,
    };

    void SetActive(int flag);
    // Settles and answers the complete bit from the tasks (an empty AND group completes, another does not).
    int CheckComplete();
    // Sets the complete bit; setting it runs "OnComplete" with the player as caller.
    void SetComplete(int flag);
    CTask* GetTaskAt(int32_t position) const;
    int32_t GetTaskCount() const { return int32_t(m_aTaskIndices.size()); }
    bool IsActive() const { return (m_nFlags & kActive) != 0; }
    bool IsComplete() const { return (m_nFlags & kComplete) != 0; }
    bool IsAndGroup() const { return (m_nFlags & kAndGroup) != 0; }

    CResRef m_OnComplete;
    CQuest* m_pQuest = nullptr;
    int16_t m_nIdentifier = 0;
    uint8_t m_nFlags = 0;
    std::vector<uint8_t> m_aTaskIndices;
};

class CJournal;

class CQuest
{
public:
    enum : uint8_t
    {
        kQuestType = 0x01,
        kActive = 0x02,
        kComplete = 0x04,
        kFailed = 0x08,
        kUpdated = 0x10,
    };

    bool IsActive() const { return (m_nFlags & kActive) != 0 && (m_nFlags & kComplete) == 0; }
    bool IsComplete() const { return (m_nFlags & kComplete) != 0; }
    bool IsFailed() const { return (m_nFlags & kFailed) != 0; }
    // Every group loses its active bit; complete is cleared and failed set (active is left as it was).
    void Fail();

    CTask* GetTask(int32_t index) const;
    CTaskGroup* GetTaskGroup(int32_t index) const;
    CTask* GetTaskByIdentifier(int32_t identifier) const;
    CTaskGroup* GetTaskGroupById(int32_t identifier) const;
    CTask* GetTaskByGroupAndIdentifier(int32_t groupIdentifier, int32_t taskIdentifier) const;
    CTask* GetTaskFromTaskGroup(int32_t groupIndex, int32_t position) const;
    int32_t GetTaskCount() const { return int32_t(m_aTasks.size()); }
    int32_t GetTaskGroupCount() const { return int32_t(m_aTaskGroups.size()); }

    CQorLocString m_Name;
    CQorLocString m_Description;
    CResRef m_ResRef;
    uint8_t m_nFlags = 0;
    int32_t m_nJournalIndex = 0;
    uint32_t m_nTimeLo = 0;
    uint32_t m_nTimeHi = 0;
    std::vector<std::unique_ptr<CTask>> m_aTasks;
    std::vector<std::unique_ptr<CTaskGroup>> m_aTaskGroups;
    CJournal* m_pJournal = nullptr;
};

class CJournal
{
public:
    // Tasks and groups one quest may hold: task indices and next groups are stored in a byte.
    static constexpr int32_t kMaxTasks = 255;
    static constexpr int32_t kMaxTaskGroups = 128;
    static constexpr uint16_t kResTypeQuest = 3012;

    // Runs a group's completion script; by default through the script machine with the player as caller.
    using ScriptRunner = std::function<void(const CResRef& script)>;

    explicit CJournal(uint32_t ownerId = 0) : m_nOwnerId(ownerId) {}
    ~CJournal();
    CJournal(const CJournal&) = delete;
    CJournal& operator=(const CJournal&) = delete;

    // Builds a quest from a struct and appends it; null for a null struct or GFF, or a quest with more
    // tasks or groups than fit.
    CQuest* AddQuest(const CResStruct* pStruct, const CResGFF* pGFF);
    // Demands the "QST " resource of that name and adds its quest; null (journal unchanged) when missing.
    CQuest* LoadQuest(const CResRef& name);
    // Writes quest `index` into the struct; 0 for an index outside the list or a null struct or GFF.
    int SaveQuest(const CResStruct* pStruct, CResGFF* pGFF, int32_t index) const;
    CQuest* GetQuest(int32_t index, int view);
    CQuest* GetQuestByResRef(const CResRef& name) const;
    CQuest* GetQuestByName(const CQorLocString& name) const;
    int DeactivateQuest(const CResRef& name);
    int32_t GetQuestCount() const { return int32_t(m_aQuests.size()); }
    // Deletes every quest.
    void Clear();

    // The player's saved form: every quest in the "Journal" list, and back. Load appends; an element with a
    // "Quest" resource name loads that definition instead. 0 when the list is larger than kMaxQuests.
    int SaveList(CResGFF* pGFF, const CResStruct* pStruct) const;
    int LoadList(const CResGFF* pGFF, const CResStruct* pStruct);
    static constexpr int32_t kMaxQuests = 1024;

    void SetScriptRunner(ScriptRunner runner) { m_ScriptRunner = std::move(runner); }
    void RunCompletionScript(const CResRef& script) const;

    // The present time as a 64-bit count of 100-ns ticks since 1601, the quests' time stamp.
    static uint64_t CurrentFileTime();

private:
    uint32_t m_nOwnerId;
    std::vector<CQuest*> m_aView;
    std::vector<std::unique_ptr<CQuest>> m_aQuests;
    ScriptRunner m_ScriptRunner;
};
