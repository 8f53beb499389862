// The placeable, trigger reward and item commands, run by assembled code in an object world of one area with
// a creature, the player, a chest whose state machine opens and closes, a trigger with a combat area and one
// without.
#include "objects/gameobject_fixture.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_inventory.h"
#include "script/virtualmachinecommands.h"
#include "world/artplaceable.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"
#include "objectfromint.h"
#include "support/scriptrun.h"
#include "writers/fsmwriter.h"
#include "writers/scriptassembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace placeabletest
{
using vesktest::scriptasm::Int;
using vesktest::scriptasm::Float;
using vesktest::scriptasm::Str;
using vesktest::scriptasm::Call;

// Builds short pieces of assembler text, runs them as scripts and compares what they leave on the
// stack, and what they changed, with the fields of the world objects. Arguments are pushed last to
// first, so the object a command works on sits nearest the top. Run leaves the stack as the script
// left it, while Value, Real and Text take the top entry and then clear the stack. The tests
// prepare objects by writing their fields directly, and later checks in a test build on what
// earlier ones changed.
std::string Obj(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}

// Hands the slots a real CTrigger, which the tests need for its combat area, and leaves every
// other type to the shared maker. It must be set before the lists are allocated.
CGameObject* MakePlaceableWorldObject(uint32_t type)
{
    if (type == kObjectTypeTrigger)
        return new CTrigger();
    return objtest::MakeWorldObject(type);
}

class PlaceableCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetTime(1, 1000);
        SetGameObjectMaker(MakePlaceableWorldObject);
        MakeActiveArea();
        for (const auto& [type, count] : {std::pair{kObjectTypeCreature, 1u}, {kObjectTypePlayerCreature, 1u},
                                          {kObjectTypePlaceable, 1u}, {kObjectTypeTrigger, 2u}})
            ASSERT_TRUE(Campaign()->GetList(type)->Allocate(0, type, count, 0));
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        // The machine must be given the new command set once the services' old one is replaced,
        // since Obj's text is written for this set.
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        m_pCreature = Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
        m_pPlayer = Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0)->AsCreature();
        m_pChest = Campaign()->GetSlotObject(kObjectTypePlaceable, 0)->AsPlaceable();
        m_pArena = Campaign()->GetSlotObject(kObjectTypeTrigger, 0)->AsTrigger();
        m_pPlain = Campaign()->GetSlotObject(kObjectTypeTrigger, 1)->AsTrigger();
        m_pArena->CreateCombatArea();

        // The chest opens, closes and breaks; "closed" takes "open", "destroyed" and "unlock".
        veskwriters::Fsm fsm;
        // A state is known by its place here: 0 is closed, 1 OPENED and 2 broken. A test writes
        // these numbers straight into the chest, so the order matters.
        fsm.states = {"closed", "OPENED", "broken"};
        // Inputs are numbered by place too: the locked chest test passes 0 for open, 2 for
        // destroyed and 3 for unlock.
        fsm.inputs = {"open", "closed", "destroyed", "unlock"};
        // Each row is a state, an input and the state it leads to. Unlock leads from closed back
        // to closed, so it is accepted without changing the state.
        fsm.transitions = {{"closed", "open", "OPENED"},
                           {"closed", "destroyed", "broken"},
                           {"closed", "unlock", "closed"},
                           {"OPENED", "closed", "closed"}};
        fsm.machineClass = 1;
        Put("override/tchest.fsm", veskwriters::BuildFsm(fsm));
        // Taking the directory out and adding it again makes the resource manager list the file
        // just written.
        g_pResMan->RemoveDirectory("OVERRIDE:");
        g_pResMan->AddDirectory("OVERRIDE:");
        m_pChest->m_FSMName = CResRef("tchest");
        m_pChest->LoadFSM();
        ASSERT_NE(m_pChest->GetFSM(), nullptr);
    }

    void TearDown() override
    {
        // Gives the machine's resource back to the blueprint cache.
        m_pChest->Deactivate(0);
        AIWorldTest::TearDown();
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }

    // Runs the code as a script of the creature; the run must succeed.
    void Run(const std::string& source)
    {
        // A failed run is recorded but does not end the test, so Value, Real and Text still go on
        // to read the stack.
        EXPECT_EQ(vesktest::RunAssembledCodeAs(*m_pServices->m_Commands.Get(), *Machine(), source,
                                               m_pCreature->GetObjectId(), 1),
                  0);
    }
    // The int (or float bits) the code leaves on top.
    int32_t Value(const std::string& source)
    {
        Run(source);
        // The stack pointer counts the entries in use, so the top is one below it. An empty stack
        // gives -1 here and the answer -1000.
        const int32_t top = Machine()->m_Stack.m_nStackPointer - 1;
        const int32_t value = top >= 0 ? Machine()->m_Stack.m_pValues[top].m_nInt : -1000;
        Machine()->m_Stack.ClearStack();
        return value;
    }
    // The stack word is copied bit by bit, not converted. If the script left nothing, the bits of
    // -1000 (0xFFFFFC18) form a NaN, which equals no expected float, so the check fails.
    float Real(const std::string& source)
    {
        const int32_t word = Value(source);
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof(value));
        return value;
    }
    std::string Text(const std::string& source)
    {
        Run(source);
        const int32_t top = Machine()->m_Stack.m_nStackPointer - 1;
        const CQorString* text = top >= 0 ? Machine()->m_Stack.m_pValues[top].m_pString : nullptr;
        // Copied before the stack is cleared, since the pointer belongs to the stack's entry. A
        // missing string gets a marker text, to tell it from an empty one.
        std::string value = text != nullptr ? text->CStr() : "<none>";
        Machine()->m_Stack.ClearStack();
        return value;
    }

    CCreature* m_pCreature = nullptr;
    CCreature* m_pPlayer = nullptr;
    CArtPlaceable* m_pChest = nullptr;
    CTrigger* m_pArena = nullptr;
    CTrigger* m_pPlain = nullptr;
};

TEST_F(PlaceableCommandsTest, TheStateMachineIsAskedAndFed)
{
    const std::string chest = Obj(m_pChest->GetObjectId());
    const std::string creature = Obj(m_pCreature->GetObjectId());
    EXPECT_EQ(Text(chest + Call(33, 1)), "closed");
    EXPECT_EQ(Value(chest + Call(443, 1)), 0);
    // The inputs of the closed state, then the placeholder past the last.
    EXPECT_EQ(Text(chest + Call(31, 1)), "open");
    // Command 31 starts the list of inputs and each 32 steps on from where the last run stopped,
    // so these lines depend on their order. The closed state takes three inputs, hence the
    // placeholder on the fourth question.
    EXPECT_EQ(Text(chest + Call(32, 1)), "destroyed");
    EXPECT_EQ(Text(chest + Call(32, 1)), "unlock");
    EXPECT_EQ(Text(chest + Call(32, 1)), "DUMBASS");
    EXPECT_EQ(Value(Str("open") + chest + Call(15, 2)), 1);
    EXPECT_EQ(Value(Str("closed") + chest + Call(15, 2)), 0);

    // Without a model the machine moves nothing, and using it answers 0.
    EXPECT_EQ(Value(Str("open") + chest + Call(29, 2)), 0);
    EXPECT_EQ(Text(chest + Call(33, 1)), "closed");
    // Written directly because the command cannot move the machine here; 0 and 1 are the places of
    // closed and OPENED in the state list.
    m_pChest->m_nPreviousState = 0;
    m_pChest->m_nState = 1;
    EXPECT_EQ(Text(chest + Call(33, 1)), "OPENED");
    EXPECT_EQ(Text(chest + Call(126, 1)), "closed");
    EXPECT_EQ(Value(chest + Call(443, 1)), 1) << "the state's name holds OPEN";
    EXPECT_EQ(Value(Str("open") + chest + Call(15, 2)), 0) << "no transition from there";

    // Anything but a placeable answers the defaults after taking all its arguments.
    struct Case
    {
        const char* what;
        std::string code;
        int32_t result;
    } const others[] = {
        {"use on a creature, two arguments", Str("open") + creature + Call(29, 2), 0},
        {"use on a creature, with a user", creature + Str("open") + creature + Call(29, 3), 0},
        {"input named on a creature", Str("open") + creature + Call(15, 2), 0},
        {"open on a creature", creature + Call(443, 1), 0},
    };
    for (const Case& c : others)
    {
        EXPECT_EQ(Value(c.code), c.result) << c.what;
    }
    Run(creature + Call(33, 1));
    EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 1) << "one string pushed";
    Machine()->m_Stack.ClearStack();
    EXPECT_EQ(Text(creature + Call(31, 1)), "");
}

TEST_F(PlaceableCommandsTest, OperatingALockedChestNeedsItsKeyAndAProtectedOneCannotBeBroken)
{
    const std::string chest = Obj(m_pChest->GetObjectId());
    m_pChest->m_bLocked = 1;
    m_pChest->m_nKeyItem = objtest::kKey;
    m_pChest->m_nGold = 75;
    m_pChest->m_bTransparent = 0;
    struct Case
    {
        const char* what;
        std::string code;
        int32_t result;
    } const values[] = {
        {"locked", chest + Call(325, 1), 1},
        {"key item", chest + Call(537, 1), objtest::kKey},
        {"key item, second number", chest + Call(538, 1), objtest::kKey},
        {"gold", chest + Call(418, 1), 75},
        {"transparent", chest + Call(928, 1), 0},
        {"no key: cannot open", Int(0) + chest + Call(337, 2), 0},
        {"break", Int(2) + chest + Call(546, 2), 1},
        {"input 3 from the closed state", Int(3) + chest + Call(337, 2), 1},
    };
    for (const Case& c : values)
        EXPECT_EQ(Value(c.code), c.result) << c.what;

    // The scripts run as this creature, so the key must be in its inventory. The same input 0 was
    // refused in the table above.
    m_pCreature->GetInventory()->AddItem(objtest::kKey, 1, 1);
    EXPECT_EQ(Value(Int(0) + chest + Call(337, 2)), 1) << "the caller holds the key";
    // Flag 0x20 makes the chest refuse input 2, destroyed, even though the caller now holds the
    // key.
    m_pChest->SetFlagBits(0x20, 1);
    EXPECT_EQ(Value(Int(2) + chest + Call(337, 2)), 0) << "protected";

    static_cast<CPlayerCreature*>(m_pPlayer)->SetMoney(33, 0);
    EXPECT_EQ(Value(Obj(m_pPlayer->GetObjectId()) + Call(418, 1)), 33) << "the player's gold is its money";
    EXPECT_EQ(Value(Obj(m_pCreature->GetObjectId()) + Call(418, 1)), 0);
}

TEST_F(PlaceableCommandsTest, TriggerRewardsAreReadAndWrittenByTheirNumbers)
{
    const std::string arena = Obj(m_pArena->GetObjectId());
    const std::string plain = Obj(m_pPlain->GetObjectId());
    CLootDrops& rewards = m_pArena->GetCombatArea()->m_Rewards;
    // Each int pair: the setter writes the field the getter reads.
    int32_t* const fields[] = {&rewards.m_nRewardXP,        &rewards.m_nRewardSilver, &rewards.m_nRewardTreasure,
                               &rewards.m_nRewardTreasureLimit, nullptr,           &rewards.m_nRewardPUpChance,
                               &rewards.m_nRewardWeight,    &rewards.m_bRewardRefresh, &rewards.m_nRewardWOver,
                               &rewards.m_bRewardActive};
    // Setters run from 969 and getters from 959 in the order of the fields. For i = 7, command 976
    // writes 107 into m_bRewardRefresh and 966 reads it back whole, not as 0 or 1. Entry 4 is null
    // because 973 and 963 carry a string, tested below.
    for (int32_t i = 0; i < 10; ++i)
    {
        if (fields[i] == nullptr)
            continue;
        SCOPED_TRACE(i);
        Run(Int(100 + i) + arena + Call(969 + i, 2));
        EXPECT_EQ(*fields[i], 100 + i);
        EXPECT_EQ(Value(arena + Call(959 + i, 1)), 100 + i);
        // On a trigger with no combat area the setter must still run without error, and the 7 is
        // dropped.
        Run(Int(7) + plain + Call(969 + i, 2));
        EXPECT_EQ(Value(plain + Call(959 + i, 1)), 0) << "no combat area";
    }

    Run(Str("ab") + arena + Call(973, 2));
    EXPECT_EQ(Text(arena + Call(963, 1)), "ab");
    Run(Str("longer class") + arena + Call(973, 2));
    EXPECT_EQ(Text(arena + Call(963, 1)), "longer class");
    EXPECT_EQ(Text(plain + Call(963, 1)), "");

    // A combat area starts at 90 and takes the new value; without one the getter answers 45 and
    // the setter reports 0.
    EXPECT_FLOAT_EQ(Real(arena + Call(915, 1)), 90.0f);
    EXPECT_EQ(Value(Float(30.0f) + arena + Call(916, 2)), 1);
    EXPECT_FLOAT_EQ(Real(arena + Call(915, 1)), 30.0f);
    EXPECT_FLOAT_EQ(Real(plain + Call(915, 1)), 45.0f);
    EXPECT_EQ(Value(Float(30.0f) + plain + Call(916, 2)), 0);
}

TEST_F(PlaceableCommandsTest, ItemsAreGivenTakenAndMoved)
{
    const std::string creature = Obj(m_pCreature->GetObjectId());
    const std::string player = Obj(m_pPlayer->GetObjectId());
    CGameObject_Inventory& inventory = *m_pCreature->GetInventory();
    // An item that is not in the inventory counts as 0, so the index is used only after a
    // successful find.
    const auto count = [](CGameObject_Inventory& from, uint16_t item) {
        int32_t index = -1;
        return from.FindItem(item, &index) ? int32_t(from.GetItemAt(index)->m_nCount) : 0;
    };
    // The count is taken as 8 bits: 300 gives 44.
    Run(Int(300) + Int(objtest::kKey) + creature + Call(174, 3));
    EXPECT_EQ(count(inventory, objtest::kKey), 44);
    Run(Int(4) + Int(objtest::kKey) + creature + Call(175, 3));
    EXPECT_EQ(count(inventory, objtest::kKey), 40);

    // What the source gives up the destination gets; into itself nothing changes.
    Run(Int(5) + Int(objtest::kKey) + player + creature + Call(176, 4));
    // The source is pushed last and the destination just before it: the creature drops from 40 to
    // 35 and the player gains the 5.
    EXPECT_EQ(count(*m_pPlayer->GetInventory(), objtest::kKey), 5);
    EXPECT_EQ(count(inventory, objtest::kKey), 35);
    Run(Int(1) + Int(objtest::kKey) + creature + creature + Call(176, 4));
    EXPECT_EQ(count(inventory, objtest::kKey), 35);
    // Only the success of the run is checked here; the chest's contents are not looked at.
    Run(Int(3) + Int(objtest::kKey) + Obj(m_pChest->GetObjectId()) + Call(174, 3));
    EXPECT_EQ(Value(Int(0) + Call(157, 1)), 0) << "no gems";
}

} // namespace placeabletest
