// The quest commands on the player's journal: loading task groups plainly or switching, completing tasks,
// failing and deactivating quests and the queries, with their answers for quests the journal lacks.
#include "objects/gameobject_fixture.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachinecommands.h"
#include "story/journal.h"
#include "objectfromint.h"
#include "writers/scriptassembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

class QuestCommandsTest : public objtest::AIWorldTest
{
protected:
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
        Machine()->RunByteCode(address, code.data(), int32_t(code.size()));
        const int32_t result = Machine()->m_Stack.m_nStackPointer > 0 ? Machine()->m_Stack.m_pValues[0].m_nInt : -1000;
        Machine()->m_Stack.ClearStack();
        return result;
    }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    static std::string Quest(const char* name) { return std::string("PushConstant string \"") + name + "\"\n"; }
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }

    CPlayerCreature* m_pPlayer = nullptr;
    CQuest* m_pQuest = nullptr;
};

TEST_F(QuestCommandsTest, ThePlainLoadWaitsForNoActiveGroupAndTheSwitchingLoadMovesOn)
{
    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(743, 2)), 0);
    EXPECT_TRUE(m_pQuest->GetTaskGroup(0)->IsActive());
    EXPECT_FALSE(m_pQuest->GetTaskGroup(1)->IsActive());

    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(1028, 2)), 1);
    EXPECT_FALSE(m_pQuest->GetTaskGroup(0)->IsActive());
    EXPECT_TRUE(m_pQuest->GetTaskGroup(1)->IsActive());
    EXPECT_EQ(Value(Int(3) + Quest("q_reed") + Call(901, 2)), 1);

    // A quest without a definition to load is not added.
    EXPECT_EQ(Value(Int(0) + Quest("q_nowhere") + Call(743, 2)), 0);
    EXPECT_EQ(m_pPlayer->m_Journal.GetQuestCount(), 1);
}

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

} // namespace
