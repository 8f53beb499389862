// The journal: quests built from their GFF struct, task groups completing and moving the quest on, the
// saved form and damaged saves.
#include "story/journal.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

CQorLocString JournalText(const char* text)
{
    CQorLocString value;
    value.m_sText = text;
    return value;
}

struct TaskSpec
{
    const char* pre = "";
    const char* post = "";
    int next = 0;
    bool writeNext = true;
    int complete = 0;
};

struct GroupSpec
{
    std::vector<int> tasks;
    int andGroup = 0;
    int active = 0;
    const char* onComplete = "";
};

// Writes a quest struct as the "QST " files and the saved journal hold it.
void WriteQuest(CResGFF& gff, const CResStruct& top, const std::vector<TaskSpec>& tasks,
                const std::vector<GroupSpec>& groups, int complete = 0)
{
    gff.WriteFieldResRef(&top, CResRef("q_test"), "QuestResRef");
    gff.WriteFieldLocString(&top, JournalText("The Test"), "QuestName");
    gff.WriteFieldInt(&top, 1, "QuestActive");
    if (complete)
        gff.WriteFieldInt(&top, 1, "QuestComplete");
    CResList taskList;
    gff.AddListField(&taskList, &top, "TaskList");
    for (const TaskSpec& spec : tasks)
    {
        CResStruct element;
        gff.AddListElement(&element, &taskList, 0);
        gff.WriteFieldLocString(&element, JournalText(spec.pre), "QuestSummaryPre");
        gff.WriteFieldLocString(&element, JournalText(spec.post), "QuestSummaryPost");
        if (spec.writeNext)
            gff.WriteFieldInt(&element, spec.next, "NextTaskGroup");
        if (spec.complete)
            gff.WriteFieldInt(&element, 1, "Complete");
    }
    CResList groupList;
    gff.AddListField(&groupList, &top, "TaskGroupList");
    for (const GroupSpec& spec : groups)
    {
        CResStruct element;
        CResList indices;
        gff.AddListElement(&element, &groupList, 0);
        gff.AddListField(&indices, &element, "TaskIndexList");
        for (int task : spec.tasks)
        {
            CResStruct entry;
            gff.AddListElement(&entry, &indices, 0);
            gff.WriteFieldInt(&entry, task, "Task");
        }
        gff.WriteFieldInt(&element, spec.andGroup, "ANDGroup");
        gff.WriteFieldInt(&element, spec.active, "Active");
        if (*spec.onComplete)
            gff.WriteFieldResRef(&element, CResRef(spec.onComplete), "OnComplete");
    }
}

class JournalTest : public testing::Test
{
protected:
    JournalTest()
    {
        m_journal.SetScriptRunner([this](const CResRef& script) { m_scripts.push_back(script.CStr()); });
    }

    CQuest* Add(const std::vector<TaskSpec>& tasks, const std::vector<GroupSpec>& groups, int complete = 0)
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("QST ")), 0);
        WriteQuest(gff, top, tasks, groups, complete);
        return m_journal.AddQuest(&top, &gff);
    }

    // Saves the journal into a player-like struct and loads it into a fresh journal.
    void RoundTrip(CJournal& into)
    {
        CResGFF gff;
        CResStruct top;
        ASSERT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        ASSERT_EQ(m_journal.SaveList(&gff, &top), 1);
        ASSERT_EQ(into.LoadList(&gff, &top), 1);
    }

    CJournal m_journal;
    // Script names as resource names hold them (upper case).
    std::vector<std::string> m_scripts;
};

TEST_F(JournalTest, AnAndGroupCompletesOnItsLastTaskRunsItsScriptOnceAndFollowsThatTasksNextGroup)
{
    // Group 0 (AND: tasks 0, 1) leads through task 1 to group 2; group 1 is never reached.
    ASSERT_NE(Add({{"go north", "north done", 1}, {"go south", "south done", 2}, {"report", "", -2}},
                  {{{0, 1}, 1, 1, "qs_done"}, {{2}}, {{2}}}),
              nullptr);
    // Through a save and a load, so the fields the save writes are the ones that drive the quest.
    CJournal loaded;
    std::vector<std::string> scripts;
    loaded.SetScriptRunner([&](const CResRef& script) { scripts.push_back(script.CStr()); });
    RoundTrip(loaded);
    CQuest* quest = loaded.GetQuest(0, 0);
    ASSERT_NE(quest, nullptr);
    ASSERT_EQ(quest->GetTaskCount(), 3);
    EXPECT_STREQ(quest->m_Description.m_sText.CStr(), "go north") << "the active group's first pre-summary";

    quest->GetTask(0)->SetComplete(1);
    EXPECT_FALSE(quest->GetTaskGroup(0)->IsComplete());
    EXPECT_TRUE(quest->GetTaskGroup(0)->IsActive());
    EXPECT_STREQ(quest->m_Description.m_sText.CStr(), "go south") << "the group's next task to do";
    EXPECT_TRUE(scripts.empty());

    quest->GetTask(1)->SetComplete(1);
    EXPECT_TRUE(quest->GetTaskGroup(0)->IsComplete());
    EXPECT_FALSE(quest->GetTaskGroup(0)->IsActive());
    EXPECT_EQ(scripts, std::vector<std::string>{"QS_DONE"});
    EXPECT_FALSE(quest->GetTaskGroup(1)->IsActive()) << "task 0's next group is not followed";
    EXPECT_TRUE(quest->GetTaskGroup(2)->IsActive());
    EXPECT_STREQ(quest->m_Description.m_sText.CStr(), "report");

    // Completing a task of the completed group again runs nothing more.
    quest->GetTask(1)->SetComplete(1);
    EXPECT_EQ(scripts.size(), 1u);

    quest->GetTask(2)->SetComplete(1);
    EXPECT_TRUE(quest->IsComplete());
    EXPECT_FALSE(quest->IsActive());
}

TEST_F(JournalTest, GroupKindsAndNextGroups)
{
    // A task without "NextTaskGroup" activates group 0; another group completes on any one task.
    CQuest* quest = Add({{"a", "", 0, false}, {"b", "", 0, false}, {"c"}}, {{{2}}, {{0, 1}, 0, 1}});
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->GetTask(0)->m_nNextTaskGroup, 0);
    quest->GetTask(1)->SetComplete(1);
    EXPECT_TRUE(quest->GetTaskGroup(1)->IsComplete());
    EXPECT_TRUE(quest->GetTaskGroup(0)->IsActive());

    // An empty AND group completes when checked; an empty other group does not.
    CQuest* empty = Add({}, {{{}, 1}, {{}, 0}});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetTaskGroup(0)->CheckComplete(), 1);
    EXPECT_EQ(empty->GetTaskGroup(1)->CheckComplete(), 0);

    // A complete quest reads no tasks or groups, whatever its lists hold.
    CQuest* done = Add({{"a"}, {"b"}}, {{{0, 1}, 1, 1}}, 1);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->GetTaskCount(), 0);
    EXPECT_EQ(done->GetTaskGroupCount(), 0);
    EXPECT_TRUE(done->IsComplete());

    // The view lists the quests in journal order.
    ASSERT_EQ(m_journal.GetQuestCount(), 3);
    EXPECT_EQ(m_journal.GetQuest(2, 1), done);
    EXPECT_EQ(m_journal.GetQuest(0, 1), quest);
    EXPECT_EQ(m_journal.GetQuest(3, 1), nullptr);
    EXPECT_EQ(m_journal.GetQuestByResRef(CResRef("q_test")), quest);
    EXPECT_EQ(m_journal.GetQuestByName(JournalText("The Test")), quest);
}

TEST_F(JournalTest, AFailedQuestStaysFailedThroughASaveAndAnOlderSaveLoadsNotFailed)
{
    CQuest* quest = Add({{"a"}}, {{{0}, 0, 1}});
    ASSERT_NE(quest, nullptr);
    quest->Fail();
    EXPECT_TRUE(quest->IsFailed());
    EXPECT_TRUE(quest->IsActive()) << "failing leaves the active bit";
    EXPECT_FALSE(quest->GetTaskGroup(0)->IsActive());

    CResGFF gff;
    CResStruct top;
    ASSERT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
    ASSERT_EQ(m_journal.SaveQuest(&top, &gff, 0), 1);
    EXPECT_EQ(gff.ReadFieldInt(&top, "QuestFailed", nullptr, 0), 1);
    EXPECT_EQ(m_journal.SaveQuest(&top, &gff, 1), 0);
    EXPECT_EQ(m_journal.SaveQuest(&top, nullptr, 0), 0);
    CJournal loaded;
    ASSERT_NE(loaded.AddQuest(&top, &gff), nullptr);
    EXPECT_TRUE(loaded.GetQuest(0, 0)->IsFailed());
    EXPECT_TRUE(loaded.GetQuest(0, 0)->IsActive());

    // Zero values and the first task index are left out; lists are written even when empty.
    CResList groups, indices;
    ASSERT_NE(gff.GetListField(&groups, &top, "TaskGroupList"), 0);
    CResStruct group, entry;
    ASSERT_NE(gff.GetListElement(&group, &groups, 0), 0);
    ASSERT_NE(gff.GetListField(&indices, &group, "TaskIndexList"), 0);
    ASSERT_NE(gff.GetListElement(&entry, &indices, 0), 0);
    EXPECT_LT(gff.GetFieldType(&entry, "Task", -1), 0);
    EXPECT_LT(gff.GetFieldType(&group, "Active", -1), 0);

    // An older save has no "QuestFailed": the quest loads active and not failed.
    CResGFF older;
    CResStruct olderTop;
    ASSERT_NE(older.CreateNew(&olderTop, CQorString("SAV ")), 0);
    WriteQuest(older, olderTop, {{"a"}}, {{{0}}});
    CQuest* old = loaded.AddQuest(&olderTop, &older);
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->IsFailed());
    EXPECT_TRUE(old->IsActive());
}

TEST_F(JournalTest, DamagedQuestsLoadWhatIsSoundOrAreRefused)
{
    vesktest::BoxCapture boxes;
    // Next groups outside the list, a group naming missing or negative tasks, and a group whose completing
    // task leads back to itself.
    CQuest* quest = Add({{"a", "", 9}, {"b", "", -7}, {"c", "", 1}, {"d", "", 2}},
                        {{{0, 5, -1, 300}, 0, 1}, {{1}, 0, 1, "qs_one"}, {{2, 3}, 1, 1, "qs_self"}});
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->GetTaskGroup(0)->GetTaskCount(), 1) << "only the task the quest has";
    quest->GetTask(0)->SetComplete(1);
    EXPECT_TRUE(quest->GetTaskGroup(0)->IsComplete());
    EXPECT_FALSE(quest->IsComplete()) << "a next group past the list moves nothing";
    quest->GetTask(1)->SetComplete(1);
    EXPECT_FALSE(quest->IsComplete()) << "a next group below -2 moves nothing";
    EXPECT_EQ(m_scripts, std::vector<std::string>{"QS_ONE"});

    quest->GetTask(2)->SetComplete(1);
    quest->GetTask(3)->SetComplete(1);
    EXPECT_EQ(m_scripts, (std::vector<std::string>{"QS_ONE", "QS_SELF"}));
    EXPECT_TRUE(quest->GetTaskGroup(2)->IsActive()) << "its task activated the group again";
    quest->GetTask(3)->SetComplete(1);
    EXPECT_EQ(m_scripts.size(), 2u) << "the completed group runs its script once";

    // More tasks or groups than the byte-wide indices hold refuse the whole quest.
    const int before = m_journal.GetQuestCount();
    EXPECT_EQ(Add(std::vector<TaskSpec>(256), {}), nullptr);
    EXPECT_EQ(Add({}, std::vector<GroupSpec>(129)), nullptr);
    EXPECT_NE(Add(std::vector<TaskSpec>(255), std::vector<GroupSpec>(128)), nullptr);
    EXPECT_EQ(m_journal.GetQuestCount(), before + 1);
    EXPECT_EQ(boxes.AssertCount(), 0);

    // A saved journal with more quests than a player keeps fails; a missing definition is skipped.
    CResGFF gff;
    CResStruct top;
    ASSERT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
    CResList list;
    gff.AddListField(&list, &top, "Journal");
    for (int i = 0; i <= CJournal::kMaxQuests; ++i)
    {
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
    }
    CJournal refused;
    EXPECT_EQ(refused.LoadList(&gff, &top), 0);
    EXPECT_EQ(refused.GetQuestCount(), 0);
    EXPECT_EQ(refused.LoadQuest(CResRef("q_nowhere")), nullptr);
    EXPECT_EQ(refused.GetQuestCount(), 0);
}

} // namespace
