// The quest commands on the player's journal: loading task groups plainly or switching, completing tasks,
// failing and deactivating quests and the queries, with their answers for quests the journal lacks.
#include "objects/gameobject_fixture.h"
#include "app/gamepanels.h"
#include "base/qorbase.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "screens/panelplayerstatus.h"
#include "screens/panelrewards.h"
#include "script/virtualmachinecommands.h"
#include "story/journal.h"
#include "objectfromint.h"
#include "writers/scriptassembler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Drives the journal, the player and the panels through numbered script commands, then checks the
// int each script leaves and the objects it changed. SetUp gives the player one quest, built in
// memory with two groups of one task each, the first group active, and each test moves on from
// that state. Value starts from an empty stack and takes any source text, so several commands can
// be joined into one run. Within a test the order counts, as later queries see what earlier
// commands did.
class QuestCommandsTest : public objtest::AIWorldTest
{
protected:
    // The quest experience table: "q_reed" is worth 250.
    std::map<int, std::string> Tables() override
    {
        auto tables = AIWorldTest::Tables();
        // The q_none row exists but its cell is empty, so its answer can be compared with that of
        // a quest with no row; both give 0.
        tables[34] = "2DA V2.0\n\n   XP\nq_reed 250\nq_none ****\n";
        return tables;
    }

    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetGameObjectMaker(objtest::MakeWorldObject);
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        m_pPlayer = GameObjectServices::GetPlayerCreature();
        ASSERT_NE(m_pPlayer, nullptr);

        // "q_reed": groups with identifiers 2 (active, task 7) and 3 (task 8).
        CResGFF gff;
        CResStruct top;
        ASSERT_NE(gff.CreateNew(&top, CQorString("QST ")), 0);
        gff.WriteFieldResRef(&top, CResRef("q_reed"), "QuestResRef");
        gff.WriteFieldInt(&top, 1, "QuestActive");
        CResList tasks, groups;
        gff.AddListField(&tasks, &top, "TaskList");
        gff.AddListField(&groups, &top, "TaskGroupList");
        for (int i = 0; i < 2; ++i)
        {
            CResStruct task, group, entry;
            CResList indices;
            gff.AddListElement(&task, &tasks, 0);
            gff.WriteFieldInt(&task, 7 + i, "Identifier");
            gff.WriteFieldInt(&task, -1, "NextTaskGroup");
            gff.AddListElement(&group, &groups, 0);
            gff.WriteFieldInt(&group, 2 + i, "Identifier");
            gff.WriteFieldInt(&group, i == 0 ? 1 : 0, "Active");
            gff.AddListField(&indices, &group, "TaskIndexList");
            gff.AddListElement(&entry, &indices, 0);
            // Tasks are listed by their place in TaskList, not by identifier: group 3 holds index
            // 1, which is task 8.
            gff.WriteFieldInt(&entry, i, "Task");
        }
        m_pQuest = m_pPlayer->m_Journal.AddQuest(&top, &gff);
        ASSERT_NE(m_pQuest, nullptr);
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }

    // The int the code leaves on the stack; -1000 when it leaves nothing.
    int32_t Value(const std::string& source)
    {
        Machine()->m_Stack.ClearStack();
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        // Nothing here checks whether the run succeeded; a script that stops early shows only
        // through the value read below.
        Machine()->RunByteCode(address, code.data(), int32_t(code.size()));
        // Takes the bottom entry, so when joined commands leave several values the first one
        // counts. Setting the seed leaves nothing, for example, so the seed read after it is the
        // entry returned.
        const int32_t result = Machine()->m_Stack.m_nStackPointer > 0 ? Machine()->m_Stack.m_pValues[0].m_nInt : -1000;
        Machine()->m_Stack.ClearStack();
        return result;
    }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    static std::string Quest(const char* name) { return std::string("PushConstant string \"") + name + "\"\n"; }
    // The count tells the command how many arguments were pushed, and a command can act on it: 306
    // with two reads field 0, with three the field given.
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }

    CPlayerCreature* m_pPlayer = nullptr;
    CQuest* m_pQuest = nullptr;
};

TEST_F(QuestCommandsTest, ThePlainLoadWaitsForNoActiveGroupAndTheSwitchingLoadMovesOn)
{
    // Group 2 is active, so the plain load refuses group 3 and leaves both groups as they were;
    // 1028 below deactivates group 2 and activates 3.
    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(743, 2)), 0);
    EXPECT_TRUE(m_pQuest->GetTaskGroup(0)->IsActive());
    EXPECT_FALSE(m_pQuest->GetTaskGroup(1)->IsActive());

    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(1028, 2)), 1);
    EXPECT_FALSE(m_pQuest->GetTaskGroup(0)->IsActive());
    EXPECT_TRUE(m_pQuest->GetTaskGroup(1)->IsActive());
    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(901, 2)), 1);

    // A quest without a definition to load is not added.
    EXPECT_EQ(Value(Int(0) + Quest("q_nowhere") + Call(743, 2)), 0);
    // The failed load must not leave an empty quest behind, so only q_reed is counted.
    EXPECT_EQ(m_pPlayer->m_Journal.GetQuestCount(), 1);
}

// The defaults for an unknown quest differ by command: 744 answers that its task is complete,
// while 901 answers that its group is not active. The table runs before anything is changed, as
// the steps after it complete, fail and deactivate the quest.
TEST_F(QuestCommandsTest, TasksCompleteAndTheQueriesAnswerTheirDefaults)
{
    struct Case
    {
        const char* what;
        std::string code;
        int32_t result;
    } const before[] = {
        {"task not yet complete", Int(7) + Int(2) + Quest("q_reed") + Call(744, 3), 0},
        {"unknown quest's task", Int(7) + Int(2) + Quest("q_nowhere") + Call(744, 3), 1},
        {"unknown quest's group", Int(2) + Quest("q_nowhere") + Call(901, 2), 0},
        {"active", Quest("q_reed") + Call(787, 1), 1},
        {"not complete", Quest("q_reed") + Call(789, 1), 0},
    };
    for (const Case& c : before)
        EXPECT_EQ(Value(c.code), c.result) << c.what;

    Value(Int(7) + Int(2) + Quest("q_reed") + Call(749, 3));
    EXPECT_TRUE(m_pQuest->GetTask(0)->IsComplete());
    EXPECT_EQ(Value(Int(7) + Int(2) + Quest("q_reed") + Call(744, 3)), 1);
    EXPECT_EQ(Value(Int(2) + Quest("q_reed") + Call(745, 2)), 1) << "its group completed with it";

    Value(Quest("q_reed") + Call(757, 1));
    EXPECT_EQ(Value(Quest("q_reed") + Call(790, 1)), 1);
    EXPECT_EQ(Value(Quest("q_nowhere") + Call(790, 1)), 0);
    EXPECT_EQ(Value(Quest("q_reed") + Call(1038, 1)), 1);
    EXPECT_EQ(Value(Quest("q_reed") + Call(1038, 1)), 1) << "found again, though already inactive";
    EXPECT_EQ(Value(Quest("q_reed") + Call(787, 1)), 0);
    Value(Int(2) + Quest("q_reed") + Call(786, 2));
    EXPECT_EQ(Value(Quest("q_reed") + Call(787, 1)), 0) << "only 1 sets the active bit";
}

TEST_F(QuestCommandsTest, AnAndGroupCompletesOnceAndRunsItsScriptOnce)
{
    int runs = 0;
    // A counter takes the place of the script runner, so running the completion script only adds
    // one to runs.
    m_pPlayer->m_Journal.SetScriptRunner([&](const CResRef&) { ++runs; });
    CTaskGroup* group = m_pQuest->GetTaskGroup(1);
    group->m_nFlags |= CTaskGroup::kAndGroup;
    group->m_OnComplete = CResRef("qs_done");
    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(745, 2)), 0) << "its task is still open";
    // Set on the task directly, so the group is not yet marked complete. The next 745 finds its
    // task done, completes the group and runs its script: a query that can change the quest.
    m_pQuest->GetTask(1)->m_nFlags |= CTask::kComplete;
    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(745, 2)), 1);
    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(745, 2)), 1);
    EXPECT_EQ(runs, 1) << "asked again, the group is complete already";
    // An OR group with no complete task stays open.
    EXPECT_EQ(Value(Int(2) + Quest("q_reed") + Call(745, 2)), 0);
    EXPECT_EQ(Value(Int(9) + Quest("q_reed") + Call(745, 2)), 0) << "no such group";
}

// What the rules hand out for options in these tests.
class FixedOptions : public IGameOptions
{
public:
    int32_t GetSubtitles() const override { return 0; }
    int32_t GetCombatDifficulty() const override { return 1; }
    // Differs from the plain combat difficulty so that command 513 shows which of the two it read.
    int32_t GetCombatDifficultyInForce() const override { return 4; }
    int32_t GetMinigameDifficulty() const override { return 3; }
    int32_t GetGore() const override { return 0; }
};

// Numbers outside the records are answered, not failed: henchman 13 or -1 and field 35 or -1 give
// 0 from 306, while 317 gives -1 for henchman 13. For 306 the field is pushed first and the
// henchman last.
TEST_F(QuestCommandsTest, ProgressQueriesReadTheRecordsOptionsAndSeedWithinBounds)
{
    FixedOptions options;
    // The hub holds only a pointer to this local object, so it must be set back to null before the
    // test returns.
    GameObjectServices::Hub().m_pOptions = &options;
    CHenchmanRecord& record = m_pPlayer->m_aHenchmanRecords[4];
    record.m_nState = 1;
    record.m_nLevel = 6;
    record.m_nFollowPlayer = 9;
    const std::string seed = Int(-77) + Call(997, 1);
    struct Case
    {
        const char* what;
        std::string code;
        int32_t result;
    } const cases[] = {
        {"record field 5, the level", Int(5) + Int(0) + Int(4) + Call(306, 3), 6},
        {"record field 14, the follow setting", Int(14) + Int(0) + Int(4) + Call(306, 3), 9},
        {"two arguments read field 0", Int(0) + Int(4) + Call(306, 2), 0},
        {"henchman 13", Int(5) + Int(0) + Int(13) + Call(306, 3), 0},
        {"henchman -1", Int(5) + Int(0) + Int(-1) + Call(306, 3), 0},
        {"field 35", Int(35) + Int(0) + Int(4) + Call(306, 3), 0},
        {"field -1", Int(-1) + Int(0) + Int(4) + Call(306, 3), 0},
        {"row of henchman 13", Int(13) + Call(317, 1), -1},
        {"no henchman with the player", Call(326, 0), -1},
        {"no henchman, no state", Call(331, 0), 0},
        {"minigame statistic 4", Int(4) + Call(155, 1), -1},
        {"no application, statistic 0", Int(0) + Call(155, 1), 0},
        {"difficulty in force", Int(1) + Call(513, 1), 4},
        {"minigame difficulty 3 read as 2", Int(2) + Call(513, 1), 2},
        {"combat difficulty", Int(0) + Call(513, 1), 1},
        {"gore", Call(83, 0), 0},
        {"the seed set is the seed read", seed + Call(996, 0), -77},
        {"no scripted cutscene", Call(115, 0), 0},
        {"no skip script", Call(498, 0), 0},
        {"a new campaign did not start in a pending area", Call(195, 0), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.code), c.result) << c.what;

    // Until now no henchman was active, hence -1 and 0 in the table. With 4 active, 331 reads the
    // state from record 4.
    m_pPlayer->m_nActiveHenchman = 4;
    EXPECT_EQ(Value(Call(326, 0)), 4);
    EXPECT_EQ(Value(Call(331, 0)), 1);
    // The state is read as a signed byte, so 255, all eight bits set, comes back as -1.
    record.m_nState = 255;
    EXPECT_EQ(Value(Call(331, 0)), -1);
    GameObjectServices::Hub().m_pOptions = nullptr;
}

TEST_F(QuestCommandsTest, RewardsGoToThePlayerAndThePanel)
{
    RegisterGamePanels();
    m_pServices->m_GuiManager.Create();
    m_pPlayer->SetMoney(100, 0);
    const struct
    {
        const char* what;
        std::string code;
        int32_t money;
    } money[] = {{"nothing taken", Int(0) + Call(444, 1), 100},
                 {"a negative amount", Int(-20) + Call(444, 1), 100},
                 {"thirty taken", Int(30) + Call(444, 1), 70}};
    // The cases share one purse: 0 and -20 leave it at 100, so a negative amount does not add
    // money, and 30 then brings it to 70.
    for (const auto& c : money)
    {
        Value(c.code);
        EXPECT_EQ(m_pPlayer->GetMoney(), c.money) << c.what;
    }

    // Four calls in one script: 3 is added, the second 3 is already there, -1 is refused and 5 is
    // added.
    Value(Int(3) + Call(1029, 1) + Int(3) + Call(1029, 1) + Int(-1) + Call(1029, 1) + Int(5) + Call(1029, 1));
    EXPECT_EQ(m_pPlayer->m_aRecipes, (std::vector<int32_t>{3, 5})) << "listed once, none below 0";

    Value(Int(40) + Call(394, 1) + Int(-1) + Call(394, 1));
    EXPECT_EQ(m_pPlayer->GetExperience(), 40u);

    EXPECT_EQ(Value(Quest("q_reed") + Call(384, 1)), 250);
    EXPECT_EQ(Value(Quest("q_none") + Call(384, 1)), 0);
    EXPECT_EQ(Value(Quest("q_nowhere") + Call(384, 1)), 0);

    // The pushed order is the closing script, the money, the experience and one more number. The
    // test does not open the panel itself; the lookup after this expects the command to have done
    // so.
    Value(Quest("") + Int(0) + Int(100) + Int(0) + Call(948, 4));
    auto* rewards = m_pServices->m_GuiManager->GetPanelAs<CPanelRewards>(kPanelRewards);
    ASSERT_NE(rewards, nullptr);
    EXPECT_EQ(rewards->GetRewardLines().size(), 1u) << "only the experience";
    Value(Quest("q_after") + Int(12) + Int(0) + Int(0) + Call(948, 4));
    // Lines add up across calls: the experience line of the first call stays and the 12 in money
    // adds the second.
    ASSERT_EQ(rewards->GetRewardLines().size(), 2u) << "the money; a name is no line";
    EXPECT_STREQ(rewards->GetCloseScript().CStr(), "q_after") << "the script runs as the panel closes";

    // Map points go to the player only.
    const std::string player = scripttest::ObjectFromInt(m_pPlayer->GetObjectId());
    Value(Int(3) + player + Call(871, 2) + Int(2) + player + Call(871, 2));
    EXPECT_EQ(m_pPlayer->m_nMapAvailablePoints, 5u);
}

TEST_F(QuestCommandsTest, TheStatusPanelHearsOfTasksAndSwitchedGroups)
{
    RegisterGamePanels();
    m_pServices->m_GuiManager.Create();
    // Made before any command announces a quest, so that the floaty has a list to go to.
    CreateFloatyLists();
    auto* status = m_pServices->m_GuiManager->NewPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus);
    ASSERT_NE(status, nullptr);
    const auto notices = [&] { return status->GetNoticeCount(); };

    // A wrong task completes nothing, but the quest exists: the notice still shows.
    Value(Int(99) + Int(2) + Quest("q_reed") + Call(749, 3));
    EXPECT_FALSE(m_pQuest->GetTask(0)->IsComplete());
    ASSERT_EQ(notices(), 1);
    EXPECT_EQ(status->GetNotice(0)->m_nKind, 1);
    Value(Int(7) + Int(2) + Quest("q_nowhere") + Call(749, 3));
    EXPECT_EQ(notices(), 1) << "no quest, no notice";

    // Switching groups announces the quest again: the floaty over the player and a notice.
    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(1028, 2)), 1);
    EXPECT_GE(notices(), 1);
    EXPECT_TRUE(status->HasNotice(1));
    EXPECT_EQ(GetFloatyCount(), 1);
    EXPECT_TRUE(m_pQuest->IsActive());
    // Makes the lists anew so that the floaty shown here does not stay for a later test.
    CreateFloatyLists();
}

} // namespace
