// The fight choreography commands, run by assembled code in a fight of seven: 980 queues a scripted move
// (the first one calms the fight around its actor and starts at once), 991 cuts in with one, 990 clears them.
#include "creatures/scriptedmovefixture.h"

#include "objectfromint.h"
#include "script/virtualmachinecommands.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"
#include "writers/scriptassembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

constexpr int32_t kStatusInHitReaction = 6;

class FightMoveCommandsTest : public scriptedmovetest::ScriptedMoveWorld
{
protected:
    void SetUp() override
    {
        ScriptedMoveWorld::SetUp();
        // The world's objects, and the triggers whose combat areas the moves calm.
        SetGameObjectMaker(
            [](uint32_t type) -> CGameObject*
            { return type == kObjectTypeTrigger ? new CTrigger() : objtest::MakeWorldObject(type); });
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }

    // Runs command `command` with (actor, partner, move, reaction, 0, 0, 0.0, row); the int it leaves.
    int32_t Call(int32_t command, uint32_t actor, uint32_t partner, int32_t move, int32_t reaction,
                 int32_t row)
    {
        const auto integer = [](int32_t v) { return "PushConstant int " + std::to_string(v) + "\n"; };
        const std::string source = integer(row) + "PushConstant float 0.0\n" + integer(0) + integer(0) +
                                   integer(reaction) + integer(move) + scripttest::ObjectFromInt(partner) +
                                   scripttest::ObjectFromInt(actor) + "CallCommand " +
                                   std::to_string(command) + " 8\n";
        return RunAndTakeInt(source);
    }

    int32_t RunAndTakeInt(const std::string& source)
    {
        Machine()->m_Stack.ClearStack();
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        const int32_t result = Machine()->RunByteCode(address, code.data(), int32_t(code.size()));
        EXPECT_TRUE(result == VM_ERROR_BAD_ADDRESS && address == int32_t(code.size())) << result;
        const int32_t value =
            Machine()->m_Stack.m_nStackPointer > 0 ? Machine()->m_Stack.m_pValues[0].m_nInt : -1000;
        Machine()->m_Stack.ClearStack();
        return value;
    }
};

TEST_F(FightMoveCommandsTest, QueueingStartsOnlyTheFirstMoveAndTakesItsRowOfTheTable)
{
    // A dead actor queues nothing; a missing partner is queued as none.
    Fighter(0).SetStatus(CCreature::kStatusDead, 1, -1, 0.0f);
    EXPECT_EQ(Call(980, Id(0), Id(1), 0, 0, 0), 0);
    EXPECT_EQ(Moves().GetCount(), 0);
    EXPECT_EQ(Call(980, kInvalidObjectId, Id(1), 0, 0, 0), 0);
    EXPECT_EQ(Moves().GetCount(), 0);
    Fighter(0).SetStatus(CCreature::kStatusDead, 0, -1, 0.0f);

    EXPECT_EQ(Call(980, Id(0), 0x7FFF0001u, 0, 0, 1), 0);
    EXPECT_EQ(Call(980, Id(2), Id(3), 1, 5, 0), 0);
    EXPECT_EQ(Call(980, Id(4), Id(5), 0, 0, 9), 0);
    ASSERT_EQ(Moves().GetCount(), 3);
    EXPECT_EQ(Moves()[0].m_nPartnerId, kInvalidObjectId);
    EXPECT_EQ(Moves()[0].m_bStarted, 1);
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, 0);
    EXPECT_EQ(Moves()[1].m_bStarted, 0) << "a later move waits";
    EXPECT_EQ(Moves()[1].m_nMove, 1);
    EXPECT_EQ(Moves()[1].m_nReaction, 5);
    struct Row
    {
        int32_t approach;
        int32_t keep;
    };
    const Row rows[] = {{1, 1}, {0, 0}, {0, 0}};
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Moves()[i].m_bApproach, rows[i].approach);
        EXPECT_EQ(Moves()[i].m_bKeepPartnerTarget, rows[i].keep);
    }

    // Clearing drops every move and lets the actors go; on an empty queue it does nothing.
    EXPECT_EQ(RunAndTakeInt("CallCommand 990 0\n"), -1000);
    EXPECT_EQ(Moves().GetCount(), 0);
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, -1);
    EXPECT_EQ(RunAndTakeInt("CallCommand 990 0\n"), -1000);
}

TEST_F(FightMoveCommandsTest, TheFirstMoveCalmsTheFightOfItsActorsCombatArea)
{
    ASSERT_TRUE(Campaign()->GetList(kObjectTypeTrigger)->Allocate(0, kObjectTypeTrigger, 1, 0));
    CTrigger* pTrigger = Campaign()->GetSlotObject(kObjectTypeTrigger, 0)->AsTrigger();
    ASSERT_NE(pTrigger, nullptr);
    pTrigger->SetFlags(pTrigger->GetFlags() | OBJECT_FLAG_ACTIVE);
    CTriggerCombatArea* pArena = pTrigger->CreateCombatArea();
    pArena->SetCombatState(1);
    for (const int fighter : {0, 1, 3, 4})
        pArena->AddParticipant(Id(fighter));
    Fighter(0).m_TriggerIds.Add(pTrigger->GetObjectId());
    Fighter(4).SetStatus(CCreature::kStatusDead, 1, -1, 0.0f);
    for (const int fighter : {3, 4, 5})
        Hold(Fighter(fighter));

    EXPECT_EQ(Call(980, Id(0), Id(1), 0, 0, 0), 0);
    EXPECT_FALSE(Fighter(3).m_pAnimQueue->IsBusy()) << "a fighter of the area is calmed";
    EXPECT_TRUE(Fighter(4).m_pAnimQueue->IsBusy()) << "a dead one is left alone";
    EXPECT_TRUE(Fighter(5).m_pAnimQueue->IsBusy()) << "one outside the area is left alone";
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, 0);
}

TEST_F(FightMoveCommandsTest, CuttingInDropsTheActorsMoveWithoutItsReactionAndPlaysTheNewOneAtOnce)
{
    Queue(0, 1, 5);
    Moves().Start(0);
    ASSERT_EQ(Fighter(0).m_nScriptedMoveIndex, 0);
    Queue(2, 3);

    EXPECT_EQ(Call(991, Id(0), Id(4), 0, 0, 0), 0);
    ASSERT_EQ(Moves().GetCount(), 2);
    EXPECT_EQ(Moves()[0].m_nActorId, Id(2));
    EXPECT_EQ(Moves()[0].m_bStarted, 0) << "the cut starts nothing else";
    EXPECT_EQ(Moves()[1].m_nPartnerId, Id(4));
    EXPECT_EQ(Moves()[1].m_bStarted, 1);
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, 1);
    EXPECT_FALSE(Fighter(1).HasStatus(kStatusInHitReaction)) << "the cut move's partner gets no reaction";

    // An actor busy with an animation of its own has its queue's state reset, and the new move follows the
    // animation under way; a dying actor gets no move.
    Hold(Fighter(5));
    EXPECT_EQ(Call(991, Id(5), Id(6), 0, 0, 0), 0);
    EXPECT_EQ(Moves()[2].m_bStarted, 1);
    EXPECT_EQ(Moves()[2].m_bPending, 1);
    EXPECT_EQ(Fighter(5).m_nScriptedMoveIndex, 2);
    Fighter(6).SetStatus(CCreature::kStatusDying, 1, -1, 0.0f);
    EXPECT_EQ(Call(991, Id(6), Id(2), 0, 0, 0), 0);
    EXPECT_EQ(Moves().GetCount(), 3);
}

} // namespace
