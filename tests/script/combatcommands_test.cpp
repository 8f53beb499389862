// The combat script commands, run by assembled code in an object world of one area with three creatures, the
// player, a placeable and two triggers that carry combat areas: factions and reputations, the combat settings
// a creature's scripts read and change, and the combat areas.
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "combat/factions.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objectfromint.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_fixture.h"
#include "objects/gameobject_inventory.h"
#include "script/scriptevent.h"
#include "script/virtualmachinecommands.h"
#include "world/artplaceable.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace combatcommandstest
{
using vesktest::scriptasm::Int;
using vesktest::scriptasm::Float;
using vesktest::scriptasm::Str;
using vesktest::scriptasm::Call;

// Script code that leaves the object with this id on the stack. Arguments are pushed from the last
// to the first, so an Obj written just before a Call is that command's first argument: Int(8) +
// Obj(x) + Call(412, 2) passes x first and 8 second.
std::string Obj(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}

// An id that no object of the test world has. The tests pass it to see what a command does when
// its object lookup finds nothing, so it must stay clear of the ids the world hands out.
constexpr uint32_t kGone = 0x1000ABCDu;

// Makes the objects of the test world. Triggers have to be real CTrigger objects because SetUp
// calls AsTrigger and CreateCombatArea on them; every other type is left to the shared maker.
CGameObject* MakeCombatCommandObject(uint32_t type)
{
    if (type == kObjectTypeTrigger)
        return new CTrigger();
    return objtest::MakeWorldObject(type);
}

class CombatCommandsTest : public objtest::AIWorldTest
{
protected:
    // Reputations (column: the regarding faction, row: the regarded one) chosen so that every pair differs
    // and a swapped pair shows; faction 2 is hostile to itself.
    // The style advancement table: row 0 adds advance bit 4 and arms the style with two staves.
    std::map<int, std::string> Tables() override
    {
        vesktest::TwoDATable advances;
        // Sixteen columns, 0 to 15, so that the cells at 12, 13 and 14 set below lie inside the
        // row.
        for (int column = 0; column <= 15; ++column)
            advances.columns.push_back(column == 0 ? "Label" : "C" + std::to_string(column));
        // Every cell starts as "****", the mark of an empty 2DA cell, so a cell that is not set
        // below counts as absent.
        std::vector<std::string> row(16, "****");
        // ApplyStyleAdvance reads this row back: column 12 turns up as m_nAdvanceInfo 4 and column
        // 14 as m_nWeaponCount 2. Being the table's one row, it also makes row 1 the first index
        // past the end.
        row[0] = "Staff";
        row[12] = "4";
        row[13] = "wpn_staff";
        row[14] = "2";
        advances.Row(row);
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()},
                {kStyleAdvanceTable, vesktest::Build2DAText(advances)}};
    }
    // The table index under which Tables() hands out the style advancement table.
    static constexpr int kStyleAdvanceTable = 87;

    std::map<std::string, std::string> NamedTables() override
    {
        vesktest::TwoDATable table;
        // The label takes column 0, so faction n as the regarding side is column n. Faction 2
        // regarding faction 1 is column F2 in row One, 21, while the swapped pair is column F1 in
        // row Two, 12.
        table.columns = {"Label", "F1", "F2", "F3"};
        table.Row({"Zero", "10", "20", "30"});
        table.Row({"One", "11", "21", "31"});
        // The 0 is faction 2's reputation with itself. The hostility and target tests put both
        // sides in faction 2 to make them enemies.
        table.Row({"Two", "12", "0", "32"});
        return {{"repute", vesktest::Build2DAText(table)}};
    }

    void SetUp() override
    {
        AIWorldTest::SetUp();
        // The maker has to be in place before the lists are allocated below, or the triggers would
        // not come from MakeCombatCommandObject.
        SetGameObjectMaker(MakeCombatCommandObject);
        MakeActiveArea();
        // Three creatures, the player, one placeable and three triggers. A failed allocation ends
        // SetUp here, before the slots are read below.
        for (const auto& [type, count] : {std::pair{kObjectTypeCreature, 3u},
                                          {kObjectTypePlayerCreature, 1u},
                                          {kObjectTypePlaceable, 1u},
                                          {kObjectTypeTrigger, 3u}})
            ASSERT_TRUE(Campaign()->GetList(type)->Allocate(0, type, count, 0));
        // The command table is replaced by one that also serves Obj(), and it has to be replaced
        // before the machine is attached, since the machine is given the raw pointer.
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        for (uint32_t i = 0; i < 3; i++)
        {
            m_pCreatures[i] = Campaign()->GetSlotObject(kObjectTypeCreature, i)->AsCreature();
            m_nCreatures[i] = m_pCreatures[i]->GetObjectId();
        }
        m_pPlayer = Campaign()->GetPlayerCreature();
        m_nPlayer = m_pPlayer->GetObjectId();
        m_nPlaceable = Campaign()->GetSlotObject(kObjectTypePlaceable, 0)->GetObjectId();
        // Triggers 0 and 1 carry combat areas (both off); trigger 2 carries none.
        for (uint32_t i = 0; i < 3; i++)
        {
            m_pTriggers[i] = Campaign()->GetSlotObject(kObjectTypeTrigger, i)->AsTrigger();
            m_nTriggers[i] = m_pTriggers[i]->GetObjectId();
        }
        // The area pointers are kept so that tests can set up and inspect an area directly,
        // without going through the commands under test.
        m_pAreas[0] = m_pTriggers[0]->CreateCombatArea();
        m_pAreas[1] = m_pTriggers[1]->CreateCombatArea();
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }
    CVirtualMachineCommands* Commands() { return m_pServices->m_Commands.Get(); }

    // Runs the code as a script of creature 0; its result.
    int32_t Run(const std::string& source)
    {
        // The final 1 marks the caller as valid. StandDownCaller passes 0 there to see a call
        // refused.
        return vesktest::RunAssembledCodeAs(*Commands(), *Machine(), source, m_nCreatures[0], 1);
    }
    // Runs the code and gives the one cell it leaves (int, float or object as a 32-bit word).
    uint32_t Word(const std::string& source)
    {
        // These checks are EXPECT and not ASSERT because a fatal gtest assertion can be used only
        // in a function that returns void.
        EXPECT_EQ(Run(source), 0) << source;
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 1) << source;
        const int32_t top = Machine()->m_Stack.m_nStackPointer - 1;
        // With an empty stack top is -1, so the marker 0xDEAD is returned instead of reading in
        // front of the array.
        const uint32_t word = top >= 0 ? uint32_t(Machine()->m_Stack.m_pValues[top].m_nInt) : 0xDEADu;
        // The result is taken off so that the next Word call again finds exactly one cell.
        Machine()->m_Stack.ClearStack();
        return word;
    }
    float Real(const std::string& source)
    {
        const uint32_t word = Word(source);
        float value = 0.0f;
        // The cell holds the bits of the float. Copying the bytes keeps them, whereas a cast would
        // convert the integer's value: the word 0x3E800000 is 0.25, not about a billion.
        std::memcpy(&value, &word, sizeof(value));
        return value;
    }
    // The creature stands in the trigger (the trigger list keeps the order of entering).
    void StandIn(CCreature& creature, uint32_t trigger) { creature.m_TriggerIds.Add(m_nTriggers[trigger]); }

    CCreature* m_pCreatures[3] = {};
    uint32_t m_nCreatures[3] = {};
    CPlayerCreature* m_pPlayer = nullptr;
    uint32_t m_nPlayer = kInvalidObjectId;
    uint32_t m_nPlaceable = kInvalidObjectId;
    CTrigger* m_pTriggers[3] = {};
    uint32_t m_nTriggers[3] = {};
    CTriggerCombatArea* m_pAreas[2] = {};
};

// ---- Factions

TEST_F(CombatCommandsTest, SetFactionTakesOnlyScriptFactionsAndNeverChangesThePlayer)
{
    // The expected value is the target's faction after the run. The loop sets creature 0 and the
    // player to 3 first, so an expected 3 means that the command changed nothing.
    const struct Case
    {
        const char* name;
        std::string code;
        uint32_t target;
        int32_t expected;
    } cases[] = {
        {"0 is refused", Int(0) + Obj(m_nCreatures[0]) + Call(412, 2), m_nCreatures[0], 3},
        {"9 is refused", Int(9) + Obj(m_nCreatures[0]) + Call(412, 2), m_nCreatures[0], 3},
        {"8 is taken", Int(8) + Obj(m_nCreatures[0]) + Call(412, 2), m_nCreatures[0], 8},
        {"1 is taken", Int(1) + Obj(m_nCreatures[0]) + Call(412, 2), m_nCreatures[0], 1},
        {"the player keeps its own", Int(4) + Obj(m_nPlayer) + Call(412, 2), m_nPlayer, 3},
        // The copy makes no range test; a source without an AI part gives nothing.
        {"copy of 12", Obj(m_nCreatures[1]) + Obj(m_nCreatures[0]) + Call(173, 2), m_nCreatures[0], 12},
        {"copy from nothing", Obj(kGone) + Obj(m_nCreatures[0]) + Call(173, 2), m_nCreatures[0], 3},
        {"copy to the player", Obj(m_nCreatures[1]) + Obj(m_nPlayer) + Call(173, 2), m_nPlayer, 3},
    };
    for (const Case& c : cases)
    {
        // Set again for each case because the accepted cases change creature 0. Creature 1 gets
        // 12, a number that command 412 would have to refuse if 8 is the top of its range, to show
        // that command 173 copies it as it is.
        m_pCreatures[0]->GetAI()->SetFaction(3);
        m_pCreatures[1]->GetAI()->SetFaction(12);
        m_pPlayer->GetAI()->SetFaction(3);
        EXPECT_EQ(Run(c.code), 0) << c.name;
        EXPECT_EQ(Campaign()->GetObjectById(c.target)->GetAI()->GetFaction(), c.expected) << c.name;
    }
    // The call claims two arguments but only the creature was pushed, so popping the faction fails
    // and the error reaches the caller of the script.
    EXPECT_EQ(Run(Obj(m_nCreatures[0]) + Call(412, 2)), VM_ERROR_POP_FAILED) << "no faction argument";
}

TEST_F(CombatCommandsTest, FactionAndReputationQueries)
{
    // 12 lies outside both the checked range 0..8 and the reputation table, so creature 0 serves
    // the -1 case of command 713 and the fallback reputation of 50.
    m_pCreatures[0]->GetAI()->SetFaction(12);
    m_pCreatures[1]->GetAI()->SetFaction(1);
    m_pCreatures[2]->GetAI()->SetFaction(2);
    // For the reputation commands a is the first argument and b the second, so Obj(creature 2) +
    // Obj(creature 1) asks how creature 2 regards creature 1. With b left out, a is compared with
    // itself: creature 1 gives column 1, row 1, which is 11. Had b become the caller, whose
    // faction is 12, the answer would be 50.
    const struct Case
    {
        const char* name;
        std::string code;
        int32_t expected;
    } cases[] = {
        {"faction", Obj(m_nCreatures[0]) + Call(712, 1), 12},
        {"checked faction outside 0..8", Obj(m_nCreatures[0]) + Call(713, 1), -1},
        {"checked faction", Obj(m_nCreatures[2]) + Call(713, 1), 2},
        {"faction of nothing", Obj(kGone) + Call(712, 1), 0},
        {"checked faction of nothing", Obj(kGone) + Call(713, 1), 0},
        // How b's faction regards a's: column 2, row 1; the swapped pair would read 12.
        {"reputation", Obj(m_nCreatures[2]) + Obj(m_nCreatures[1]) + Call(235, 2), 21},
        {"reputation B", Obj(m_nCreatures[2]) + Obj(m_nCreatures[1]) + Call(236, 2), 21},
        {"reputation C", Obj(m_nCreatures[2]) + Obj(m_nCreatures[1]) + Call(237, 2), 21},
        {"reputation with itself", Obj(m_nCreatures[1]) + Call(235, 1), 11},
        {"reputation with nothing", Obj(kGone) + Obj(m_nCreatures[2]) + Call(235, 2), 0},
        {"a without an AI part counts as faction 0", Obj(m_nCreatures[1]) + Obj(kGone) + Call(235, 2), 10},
        {"a pair outside the table", Obj(m_nCreatures[0]) + Call(235, 1), 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(Word(c.code)), c.expected) << c.name;
}

TEST_F(CombatCommandsTest, HostileInSharedCombatAreaNeedsAHostileFactionASharedAreaAndNoFightOfThePlayer)
{
    // The player and creature 0 share faction 2, which has reputation 0 with itself, so they are
    // hostile. Creature 1 in faction 1 is not, as the table gives 21 and 12 for that pair.
    // Creature 2 is left out of the trigger.
    m_pPlayer->GetAI()->SetFaction(2);
    m_pCreatures[0]->GetAI()->SetFaction(2);
    m_pCreatures[1]->GetAI()->SetFaction(1);
    for (CCreature* pCreature : {static_cast<CCreature*>(m_pPlayer), m_pCreatures[0], m_pCreatures[1]})
        StandIn(*pCreature, 0);
    // The area is switched on but has no participants yet, so the player is not fighting anyone
    // while the first answers are taken.
    m_pAreas[0]->SetCombatState(1);
    // The command takes just the creature asked about; the other side of the comparison is the
    // player.
    const auto ask = [&](uint32_t id) { return int32_t(Word(Obj(id) + Call(892, 1))); };
    EXPECT_EQ(ask(m_nCreatures[0]), 1);
    EXPECT_EQ(ask(m_nCreatures[1]), 0) << "not hostile by faction";
    EXPECT_EQ(ask(m_nPlayer), 0) << "the player itself";
    EXPECT_EQ(ask(kGone), 0);
    EXPECT_EQ(ask(m_nCreatures[2]), 0) << "hostile by faction but in no shared area";

    // Once the player rates a participant of its areas hostile (a fight runs), the answer is 0.
    m_pPlayer->SetFlags(m_pPlayer->GetFlags() | OBJECT_FLAG_ACTIVE);
    // Activity, the combat flag and participation are set up for both sides until IsHostileTarget
    // answers yes. Nothing else about creature 0 changes, so the 1 it got before and the 0 it gets
    // below differ by the running fight.
    m_pCreatures[0]->SetFlags(m_pCreatures[0]->GetFlags() | OBJECT_FLAG_ACTIVE);
    m_pPlayer->m_bInCombat = 1;
    m_pCreatures[0]->m_bInCombat = 1;
    m_pAreas[0]->AddParticipant(m_nCreatures[0]);
    // Checks the setup itself. Without it the 0 expected next could come from some other cause and
    // the test would still pass.
    ASSERT_TRUE(m_pPlayer->IsHostileTarget(m_pCreatures[0]));
    EXPECT_EQ(ask(m_nCreatures[0]), 0);
}

// ---- A creature's combat settings

TEST_F(CombatCommandsTest, CombatSettingQueriesAnswerOrGiveTheirDefaults)
{
    CCreature& creature = *m_pCreatures[1];
    // 40000 does not fit in a signed 16-bit number; a query that narrowed it that way would answer
    // -25536.
    creature.m_nCombatTemplate = 40000;
    // Read back as the low 16 bits without sign, so -1 comes out as 65535.
    creature.m_nAggressiveness = -1;
    creature.m_nCombatTeam = 3;
    creature.m_nRecoveryTime = 12;
    creature.m_nFavoredMove = 7;
    creature.GetAI()->m_bPlayerVisible = 1;
    // Setting these through GetCombatAI gives creature 1 a combat AI. Creature 2 stays without one
    // and answers pattern 0, which is not the -1 given for an object that does not exist.
    creature.GetCombatAI().SetScriptValue(5, 44);
    creature.GetCombatAI().m_nPatternRow = 6;
    // The order matters: index 0 of the creature's list is trigger 2, index 1 is trigger 1 and
    // index 2 is trigger 0. Command 939 takes the list index, not the trigger's slot.
    StandIn(creature, 2);
    StandIn(creature, 1);
    StandIn(creature, 0);
    // Only area 0 is on. List index 1 therefore gives -1 with the two-argument form, and trigger 1
    // when the extra argument 0 lifts the limit to active areas.
    m_pAreas[0]->SetCombatState(1);
    const uint32_t id = m_nCreatures[1];
    const struct Case
    {
        const char* name;
        std::string code;
        int32_t expected;
    } cases[] = {
        {"template", Obj(id) + Call(864, 1), 40000},
        {"aggressiveness as 16 bits unsigned", Obj(id) + Call(769, 1), 65535},
        {"team", Obj(id) + Call(767, 1), 3},
        {"recovery time", Obj(id) + Call(784, 1), 12},
        {"favoured move", Obj(id) + Call(791, 1), 7},
        {"player visible", Obj(id) + Call(289, 1), 1},
        {"ready override without a queue", Obj(id) + Call(1004, 1), 0},
        {"template of nothing", Obj(kGone) + Call(864, 1), 0},
        {"attack pattern", Obj(id) + Call(941, 1), 6},
        {"attack pattern of nothing", Obj(kGone) + Call(941, 1), -1},
        {"attack pattern of a creature without a combat AI", Obj(m_nCreatures[2]) + Call(941, 1), 0},
        {"script value 5", Int(5) + Obj(id) + Call(925, 2), 44},
        {"script value 6", Int(6) + Obj(id) + Call(925, 2), 0},
        {"script value -1", Int(-1) + Obj(id) + Call(925, 2), 0},
        // Trigger list: 2 (no combat area), 1 (off), 0 (on).
        {"combat trigger 2", Int(2) + Obj(id) + Call(939, 2), int32_t(m_nTriggers[0])},
        {"combat trigger 1, active only", Int(1) + Obj(id) + Call(939, 2), -1},
        {"combat trigger 1, any", Int(0) + Int(1) + Obj(id) + Call(939, 3), int32_t(m_nTriggers[1])},
        {"combat trigger 0 has none", Int(0) + Int(0) + Obj(id) + Call(939, 3), -1},
        {"combat trigger past the list", Int(0) + Int(3) + Obj(id) + Call(939, 3), -1},
        {"combat trigger -1", Int(0) + Int(-1) + Obj(id) + Call(939, 3), -1},
    };
    // The cast back to int32_t lets the unsigned word compare with expected values such as -1.
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(Word(c.code)), c.expected) << c.name;

    // 0.25 and 0.75 are exact in binary, so the values read back can be compared with plain
    // equality.
    creature.m_fCombatProb[0] = 0.25f;
    creature.m_fCombatProb[5] = 0.75f;
    // Commands 793 to 798 read the entries 0 to 5 in order: 795 is entry 2 and 798 is entry 5.
    EXPECT_EQ(Real(Obj(id) + Call(793, 1)), 0.25f);
    EXPECT_EQ(Real(Obj(id) + Call(798, 1)), 0.75f);
    EXPECT_EQ(Real(Obj(id) + Call(795, 1)), creature.m_fCombatProb[2]);
    EXPECT_EQ(Real(Obj(kGone) + Call(796, 1)), 0.0f);
}

TEST_F(CombatCommandsTest, CutsceneWalkDisableAndAreaSuspendSwitches)
{
    CCreature& creature = *m_pCreatures[0];
    // The argument says whether to run, and the field says whether to walk, so the value is
    // inverted: 1 clears the flag and 0 sets it.
    ASSERT_EQ(Run(Int(1) + Obj(m_nCreatures[0]) + Call(150, 2)), 0);
    EXPECT_EQ(creature.m_bCutsceneWalk, 0) << "told to run";
    ASSERT_EQ(Run(Int(0) + Obj(m_nCreatures[0]) + Call(150, 2)), 0);
    EXPECT_EQ(creature.m_bCutsceneWalk, 1);
    ASSERT_EQ(Run(Int(1) + Obj(m_nCreatures[0]) + Call(935, 2)), 0);
    EXPECT_NE(creature.m_bDisableCombatAI, 0);

    // Without a combat manager nothing happens; with one every creature of the active area is held.
    EXPECT_EQ(Run(Int(1) + Call(930, 1)), 0);
    // A local object whose address goes into a static pointer. It has to be taken out again before
    // this function returns, or later tests would reach a destroyed manager.
    CCombat combat;
    CCombatAI::SetCombatManager(&combat);
    // All three are activated first so that command 930 finds them among the creatures of the
    // active area.
    for (uint32_t i = 0; i < 3; i++)
        m_pCreatures[i]->Activate();
    // EXPECT and not ASSERT here: a fatal failure would return at once and skip the reset of the
    // manager below.
    EXPECT_EQ(Run(Int(1) + Call(930, 1)), 0);
    CCombatAI::SetCombatManager(nullptr);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_NE(m_pCreatures[i]->m_bCombatAISuspended, 0) << i;
}

// ---- Combat areas

TEST_F(CombatCommandsTest, CombatAreaSettersChangeOnlyATriggersCombatArea)
{
    CTriggerCombatArea& area = *m_pAreas[0];
    const uint32_t trigger = m_nTriggers[0];
    // The setters are checked on the area object itself, so that a setter and its query cannot be
    // wrong in the same way and still agree.
    ASSERT_EQ(Run(Int(0) + Obj(trigger) + Call(873, 2)), 0);
    EXPECT_FALSE(area.IsEnterAllowed());
    ASSERT_EQ(Run(Int(0) + Obj(trigger) + Call(874, 2)), 0);
    EXPECT_FALSE(area.IsLeaveAllowed());
    ASSERT_EQ(Run(Int(77) + Obj(trigger) + Call(879, 2)), 0);
    EXPECT_EQ(area.m_nScriptValue, 77);
    ASSERT_EQ(Run(Int(0) + Obj(trigger) + Call(880, 2)), 0);
    EXPECT_FALSE(area.IsPlayerAbsent());
    ASSERT_EQ(Run(Int(3) + Obj(trigger) + Call(890, 2)), 0);
    EXPECT_EQ(area.GetHold(), 3);
    // The state is set and read back as a number. 1 and then 2 shows that it is kept as given and
    // not reduced to on or off.
    ASSERT_EQ(Run(Int(1) + Obj(trigger) + Call(872, 2)), 0);
    EXPECT_EQ(int32_t(Word(Obj(trigger) + Call(883, 1))), 1);
    ASSERT_EQ(Run(Int(2) + Obj(trigger) + Call(872, 2)), 0);
    EXPECT_EQ(int32_t(Word(Obj(trigger) + Call(883, 1))), 2);

    // A trigger without a combat area, a placeable and nothing at all: no change, state 0.
    for (const uint32_t other : {m_nTriggers[2], m_nPlaceable, kGone})
    {
        // Run returning 0 is part of the rule: a setter aimed at an object without a combat area
        // does nothing and does not stop the script.
        EXPECT_EQ(Run(Int(1) + Obj(other) + Call(872, 2)), 0);
        EXPECT_EQ(int32_t(Word(Obj(other) + Call(883, 1))), 0);
        EXPECT_EQ(int32_t(Word(Obj(other) + Call(882, 1))), 0);
    }
    // The neighbouring area was not addressed, so it has to be as SetUp left it.
    EXPECT_FALSE(m_pAreas[1]->IsOn());
    EXPECT_EQ(Run(Obj(trigger) + Call(872, 2)), VM_ERROR_POP_FAILED) << "no state argument";
}

TEST_F(CombatCommandsTest, ParticipantsJoinWhenTheyExistLeaveByIdAndAreReadInRange)
{
    CTriggerCombatArea& area = *m_pAreas[0];
    const uint32_t trigger = m_nTriggers[0];
    // The same creature is added twice and then an id without an object; a count of 1 shows that
    // both the duplicate and the dead id were turned down.
    ASSERT_EQ(Run(Obj(m_nCreatures[1]) + Obj(trigger) + Call(875, 2)), 0);
    ASSERT_EQ(Run(Obj(m_nCreatures[1]) + Obj(trigger) + Call(875, 2)), 0);
    ASSERT_EQ(Run(Obj(kGone) + Obj(trigger) + Call(875, 2)), 0);
    EXPECT_EQ(int32_t(Word(Obj(trigger) + Call(882, 1))), 1)
        << "once, and nothing for an id that names nothing";

    // An id that no longer names an object is still dropped.
    area.AddParticipant(kGone);
    // AddParticipant on the area takes the id without looking it up, unlike command 875. That is
    // how the test gets a stale id into the list, and the count of 2 proves that it is there
    // before the removal.
    ASSERT_EQ(area.GetParticipantCount(), 2);
    ASSERT_EQ(Run(Obj(kGone) + Obj(trigger) + Call(876, 2)), 0);
    EXPECT_FALSE(area.IsParticipant(kGone));

    // By now the list holds creature 1 alone, so index 0 is the last valid one and 1 is the first
    // past the end. The largest int shows that the range check copes with extreme values.
    const struct Case
    {
        const char* name;
        int32_t index;
        uint32_t expected;
    } cases[] = {
        {"first", 0, m_nCreatures[1]},
        {"at the count", 1, kInvalidObjectId},
        {"negative", -1, kInvalidObjectId},
        {"far out", 0x7FFFFFFF, kInvalidObjectId},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Word(Int(c.index) + Obj(trigger) + Call(881, 2)), c.expected) << c.name;
    EXPECT_EQ(Word(Int(0) + Obj(m_nTriggers[2]) + Call(881, 2)), kInvalidObjectId) << "no combat area";
}

TEST_F(CombatCommandsTest, LeaveCombatAreasLeavesEveryAreaTheCreatureStandsIn)
{
    CCreature& creature = *m_pCreatures[1];
    // The trigger without a combat area comes first, so the command must pass over it and go on to
    // the other two instead of stopping there.
    StandIn(creature, 2);
    StandIn(creature, 0);
    StandIn(creature, 1);
    m_pAreas[0]->AddParticipant(m_nCreatures[1]);
    m_pAreas[1]->AddParticipant(m_nCreatures[1]);
    // A second participant, to show that the command removes the creature's own id and does not
    // empty the area.
    m_pAreas[1]->AddParticipant(m_nCreatures[2]);
    // Area 1 is on and area 0 stays off, so leaving is checked in both states.
    m_pAreas[1]->SetCombatState(1);
    ASSERT_EQ(Run(Obj(m_nCreatures[1]) + Call(921, 1)), 0);
    EXPECT_FALSE(m_pAreas[0]->IsParticipant(m_nCreatures[1]));
    EXPECT_FALSE(m_pAreas[1]->IsParticipant(m_nCreatures[1]));
    EXPECT_TRUE(m_pAreas[1]->IsParticipant(m_nCreatures[2]));
    EXPECT_EQ(creature.m_TriggerIds.GetCount(), 3) << "it still stands in them";
    EXPECT_EQ(Run(Obj(kGone) + Call(921, 1)), 0);
}

TEST_F(CombatCommandsTest, InCombatAreaAsksTheFirstTriggerAndTheTaggedQueryOnlyAnActiveOne)
{
    // Creature 1 has an area at the head of its list. Creature 2 stands in the same area, but
    // behind trigger 2, which has none, so command 884 answers 0 for it. Creature 0 stands in no
    // trigger.
    StandIn(*m_pCreatures[1], 0);
    StandIn(*m_pCreatures[2], 2);
    StandIn(*m_pCreatures[2], 0);
    Campaign()->AddObjectTag(CQorString("fighter"), m_nCreatures[1], 16);
    const auto inArea = [&](uint32_t id) { return int32_t(Word(Obj(id) + Call(884, 1))); };
    // Returns the word as it is, since the answer is an object id and not a number.
    const auto tagged = [&](uint32_t flagSource)
    { return Word(Str("fighter") + Obj(flagSource) + Call(885, 2)); };
    EXPECT_EQ(inArea(m_nCreatures[1]), 1) << "an area that is off counts";
    EXPECT_EQ(inArea(m_nCreatures[2]), 0) << "only the first trigger is asked";
    EXPECT_EQ(inArea(m_nCreatures[0]), 0);
    EXPECT_EQ(inArea(kGone), 0);
    EXPECT_EQ(tagged(m_nCreatures[0]), kInvalidObjectId) << "the area is off";
    // Nothing but the area's state changes between the two tagged queries, so the state alone
    // turns the answer from no object into creature 1.
    m_pAreas[0]->SetCombatState(1);
    EXPECT_EQ(tagged(m_nCreatures[0]), m_nCreatures[1]);
    EXPECT_EQ(Word(Str("nobody") + Obj(m_nCreatures[0]) + Call(885, 2)), kInvalidObjectId);
}

TEST_F(CombatCommandsTest, CombatAreaQueriesPushTheirDefaultWhenTheirPopFails)
{
    // The count is the number of arguments the call claims; nothing is pushed at all, so the first
    // pop already fails.
    const struct Case
    {
        int32_t command;
        int32_t count;
        int32_t expected;
    } cases[] = {{883, 1, 0}, {882, 1, 0}, {884, 1, 0}, {881, 2, -1}, {885, 2, -1}};
    for (const Case& c : cases)
    {
        // Word cannot be used here, as it expects the run to succeed. These queries report the pop
        // error and still leave their default on the stack.
        EXPECT_EQ(Run(Call(c.command, c.count)), VM_ERROR_POP_FAILED) << c.command;
        // Fatal, because the check below reads cell 0 and needs it to exist.
        ASSERT_EQ(Machine()->m_Stack.m_nStackPointer, 1) << c.command;
        EXPECT_EQ(Machine()->m_Stack.m_pValues[0].m_nInt, c.expected) << c.command;
        // Removes the default so that the next case again starts from an empty stack and ends with
        // one cell.
        Machine()->m_Stack.ClearStack();
    }
}

// ---- Targets, moves and the combat AI

TEST_F(CombatCommandsTest, SetTargetByThePlayerTakesAHostileCreatureOrATargetablePlaceable)
{
    m_pPlayer->GetAI()->SetFaction(2);
    // The player and creatures 0 and 1 become active fighters of the self-hostile faction 2 in one
    // trigger. Creature 2 is left out to serve as the target that is not in the fight.
    for (CCreature* pCreature : {static_cast<CCreature*>(m_pPlayer), m_pCreatures[0], m_pCreatures[1]})
    {
        pCreature->SetFlags(pCreature->GetFlags() | OBJECT_FLAG_ACTIVE);
        pCreature->m_bInCombat = 1;
        pCreature->GetAI()->SetFaction(2);
        StandIn(*pCreature, 0);
    }
    m_pAreas[0]->SetCombatState(1);
    CGameObject* pPlaceable = Campaign()->GetObjectById(m_nPlaceable);
    // The attacker is pushed last and is therefore the first argument. The answer is 1 when the
    // target was taken and 0 when it was refused.
    const auto setTarget = [&](uint32_t attacker, uint32_t target)
    { return int32_t(Word(Obj(target) + Obj(attacker) + Call(37, 2))); };

    EXPECT_EQ(setTarget(m_nPlayer, m_nCreatures[0]), 1);
    EXPECT_EQ(m_pPlayer->GetCurrentTargetId(), m_nCreatures[0]);
    // Asking for the target that is already set answers 0, so a script cannot read 0 as proof that
    // the attacker has some other target.
    EXPECT_EQ(setTarget(m_nPlayer, m_nCreatures[0]), 0) << "already the current target";
    EXPECT_EQ(setTarget(m_nPlayer, m_nCreatures[2]), 0) << "not in the fight";
    pPlaceable->SetFlags(pPlaceable->GetFlags() | OBJECT_FLAG_UNTARGETABLE);
    EXPECT_EQ(setTarget(m_nPlayer, m_nPlaceable), 0);
    // The flag is cleared again and the same call then succeeds, which ties the refusal above to
    // the flag alone.
    pPlaceable->SetFlags(pPlaceable->GetFlags() & ~OBJECT_FLAG_UNTARGETABLE);
    EXPECT_EQ(setTarget(m_nPlayer, m_nPlaceable), 1);
    EXPECT_EQ(setTarget(m_nPlaceable, m_nCreatures[0]), 0) << "the attacker is no creature";
    EXPECT_EQ(setTarget(kGone, m_nCreatures[0]), 0);

    // Another creature takes a target only of a faction it regards with reputation 0.
    EXPECT_EQ(setTarget(m_nCreatures[0], m_nCreatures[1]), 1);
    // Creature 0 in faction 2 now regards creature 1 with 21 instead of 0, so the call that has
    // just worked is refused.
    m_pCreatures[1]->GetAI()->SetFaction(1);
    EXPECT_EQ(setTarget(m_nCreatures[0], m_nCreatures[1]), 0);
    // Unlike the player, another creature is not given a placeable as its target, even a
    // targetable one.
    EXPECT_EQ(setTarget(m_nCreatures[0], m_nPlaceable), 0);
}

TEST_F(CombatCommandsTest, QueueCombatMoveEmptiesTheQueueUnlessKeptAndStoresTheRepeat)
{
    CCreature& creature = *m_pCreatures[0];
    // Read from the last push back, the command's arguments are the creature, 0, the move, whether
    // to keep the queue, and the repeat count.
    const auto queue = [&](int32_t move, int32_t keep, int32_t repeat) {
        return int32_t(
            Word(Int(repeat) + Int(keep) + Int(move) + Int(0) + Obj(m_nCreatures[0]) + Call(940, 5)));
    };
    EXPECT_EQ(queue(7, 0, 0), 0) << "not in combat";
    creature.m_bInCombat = 1;
    EXPECT_EQ(queue(7, 0, 0), 0) << "no combat animation queue";
    // The two calls above answer 0 because first the combat flag and then the queue is missing;
    // from here on both are there and the command goes through.
    creature.m_pAnimQueue = std::make_unique<CCombatAnimQueue>(&creature);
    // Counts the live slots over the whole ring, so the result does not depend on where in the
    // ring the entries lie.
    const auto liveEntries = [&]
    {
        int32_t count = 0;
        for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
            count += creature.m_pAnimQueue->GetRing().GetSlot(i).IsLive() ? 1 : 0;
        return count;
    };

    // A value that no call below asks for, so the 3 read afterwards must have been written by the
    // command.
    creature.m_nRepeatCount = 4;
    ASSERT_EQ(queue(5, 1, 3), 1);
    EXPECT_EQ(creature.m_nRepeatCount, 3);
    EXPECT_EQ(creature.m_RepeatEntry.m_nAnimation, 5);
    EXPECT_EQ(creature.m_RepeatEntry.m_bRepeated, 1);
    // A repeat of -1 is stored as it is, not clamped to 0.
    ASSERT_EQ(queue(9, 1, -1), 1);
    EXPECT_EQ(liveEntries(), 2) << "kept";
    EXPECT_EQ(creature.m_nRepeatCount, -1);

    // With keep 0 the two entries queued so far go before move 7 is added, which leaves one live
    // entry. The repeat of 0 also clears the repeated mark.
    ASSERT_EQ(queue(7, 0, 0), 1);
    EXPECT_EQ(liveEntries(), 1) << "emptied first";
    EXPECT_EQ(creature.m_pAnimQueue->GetCurrentAnimation(), 7);
    EXPECT_EQ(creature.m_nRepeatCount, 0);
    EXPECT_EQ(creature.m_RepeatEntry.m_bRepeated, 0);
    // Without an animation record the kind is the one of record kind 0.
    EXPECT_EQ(creature.m_RepeatEntry.m_nKind, 4);
    // Four values are pushed for a call that claims five. The repeat count, pushed first when it
    // is given, is the one missing.
    EXPECT_EQ(Run(Int(0) + Int(7) + Int(0) + Obj(m_nCreatures[0]) + Call(940, 5)), VM_ERROR_POP_FAILED)
        << "all five arguments are required";
}

TEST_F(CombatCommandsTest, CombatMoveToMovesOnlyAHeldFighterAndBacksOffFromAPointBehindIt)
{
    CCreature& creature = *m_pCreatures[0];
    // Standing at the origin and facing +y, so a point with a negative y lies behind the creature.
    creature.SetPosition(Vector{0.0f, 0.0f, 0.0f}, 0);
    creature.SetOrientation(Vector{0.0f, 1.0f, 0.0f});
    // (creature, target, mode -1, distance 1.0, tag 12, point 3 behind and 4 up).
    const std::string code = Float(0.0f) + Float(-3.0f) + Float(4.0f) + Int(12) + Float(1.0f) + Int(-1) +
                             Obj(m_nCreatures[1]) + Obj(m_nCreatures[0]) + Call(1010, 6);
    ASSERT_EQ(Run(code), 0);
    // FindCombatAI is used because it can answer null. No combat AI at all shows that the command
    // returned before giving the creature any order.
    EXPECT_EQ(creature.FindCombatAI(), nullptr) << "not in combat: nothing";
    creature.m_bInCombat = 1;
    ASSERT_EQ(Run(code), 0);
    EXPECT_EQ(creature.FindCombatAI(), nullptr) << "its combat AI is its own: nothing";

    // This flag makes the creature a held one, whose moves a script may order. The same code, run
    // a third time, now has an effect.
    creature.m_bDisableCombatAI = 1;
    ASSERT_EQ(Run(code), 0);
    CCombatAI& ai = creature.GetCombatAI();
    ASSERT_EQ(ai.GetOrders().GetCount(), 1);
    EXPECT_EQ(ai.GetOrders().GetParamAt(0), 1) << "backing off";
    // The point is 3 away on the ground and 4 up. A distance in three dimensions would be 5, so 3
    // shows that the height is left out; the distance argument of 1.0 is not used either.
    EXPECT_FLOAT_EQ(ai.GetOrders().GetAt(0).m_fAmount, 3.0f) << "the horizontal distance to the point";
    EXPECT_EQ(ai.m_nScriptMoveTag, 12);
    EXPECT_EQ(ai.m_bMovedByScript, 1);
    EXPECT_EQ(ai.m_bScriptedFacing, 1);

    // Without a point a mode outside 0..3 approaches by the distance given.
    ai.GetOrders().Clear();
    // Four arguments leave out the tag and the point. The tag then becomes -1, and the amount is
    // the 2.5 passed in because there is no point to measure to.
    ASSERT_EQ(Run(Float(2.5f) + Int(9) + Obj(m_nCreatures[1]) + Obj(m_nCreatures[0]) + Call(1010, 4)), 0);
    ASSERT_EQ(ai.GetOrders().GetCount(), 1);
    EXPECT_EQ(ai.GetOrders().GetParamAt(0), 0);
    EXPECT_FLOAT_EQ(ai.GetOrders().GetAt(0).m_fAmount, 2.5f);
    EXPECT_EQ(ai.m_nScriptMoveTag, -1);
}

TEST_F(CombatCommandsTest, CombatAISettersClampAndSpareThePlayer)
{
    // The value is first cut to its low 16 bits without sign and then limited to 9. So -1 becomes
    // 65535 and ends at 9, while 0x10003 becomes 3 and stays below the limit.
    const struct Case
    {
        const char* name;
        int32_t value;
        uint32_t creature;
        int32_t expected;
    } cases[] = {
        {"12", 12, m_nCreatures[0], 9},
        {"-1 is 65535", -1, m_nCreatures[0], 9},
        {"5", 5, m_nCreatures[0], 5},
        {"0x10003 is 3", 0x10003, m_nCreatures[0], 3},
        {"the player keeps its own", 5, m_nPlayer, 2},
    };
    for (const Case& c : cases)
    {
        // Both start from 2 in each case, so the player's expected 2 means that the command left
        // it alone.
        for (CCreature* pCreature : {static_cast<CCreature*>(m_pPlayer), m_pCreatures[0]})
            pCreature->m_nAggressiveness = 2;
        ASSERT_EQ(Run(Int(c.value) + Obj(c.creature) + Call(770, 2)), 0) << c.name;
        EXPECT_EQ(Campaign()->GetObjectById(c.creature)->AsCreature()->m_nAggressiveness, c.expected)
            << c.name;
    }
    EXPECT_EQ(m_pCreatures[0]->GetCombatAI().GetOwnerId(), m_nCreatures[0]);

    // Pushed from the last argument to the first: attack 0.1 ... idle 0.6.
    std::string probabilities;
    // Each value goes in front of the code so far, so 0.6 is pushed first and 0.1 last. With the
    // creature pushed after them, 0.1 becomes the second argument and 0.6 the seventh.
    for (const float value : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f})
        probabilities = Float(value) + probabilities;
    ASSERT_EQ(Run(probabilities + Obj(m_nCreatures[1]) + Call(799, 7)), 0);
    EXPECT_FLOAT_EQ(m_pCreatures[1]->m_fCombatProb[0], 0.1f);
    EXPECT_FLOAT_EQ(m_pCreatures[1]->m_fCombatProb[5], 0.6f);
    const float before = m_pPlayer->m_fCombatProb[0];
    ASSERT_EQ(Run(probabilities + Obj(m_nPlayer) + Call(799, 7)), 0);
    EXPECT_EQ(m_pPlayer->m_fCombatProb[0], before);

    // The arguments are the creature, index 2 and the value 44. The answer tells whether the value
    // was stored, and the next line reads it back through command 925.
    EXPECT_EQ(int32_t(Word(Int(44) + Int(2) + Obj(m_nCreatures[1]) + Call(926, 3))), 1);
    EXPECT_EQ(int32_t(Word(Int(2) + Obj(m_nCreatures[1]) + Call(925, 2))), 44);
    // The last index is 5, which the settings test writes and reads; 6 is the first one refused.
    EXPECT_EQ(int32_t(Word(Int(44) + Int(6) + Obj(m_nCreatures[1]) + Call(926, 3))), 0) << "index 6";
    EXPECT_EQ(int32_t(Word(Int(44) + Int(2) + Obj(kGone) + Call(926, 3))), 0);
    EXPECT_EQ(int32_t(Word(Int(3) + Obj(kGone) + Call(942, 2))), 0);

    // The arguments are 2, 1 and 0: how faction 2 regards faction 1 is set to 0. The table had 21
    // there, so the 0 comes from the command.
    ASSERT_EQ(Run(Int(0) + Int(1) + Int(2) + Call(775, 3)), 0);
    EXPECT_EQ(m_pRules->GetFactions().GetReputation(2, 1), 0);
}

TEST_F(CombatCommandsTest, StyleRowKindReadsTheStyleTableInsideItsEntries)
{
    CStyleTable table;
    CStyleTableEntry entry;
    entry.m_nRowKind = 2;
    table.SetEntry(1, std::move(entry));
    // The shared pointer refers to a local table and is cleared at the end. The checks in between
    // are not fatal, so that line is reached even when one of them fails.
    CStyleTable::SetShared(&table);
    const int32_t count = table.GetCount();
    // Index 1 is the filled entry and count is the first index past the end. Everything outside
    // the table answers -1.
    const struct Case
    {
        int32_t style;
        int32_t expected;
    } cases[] = {{1, 2}, {count, -1}, {-1, -1}, {0x7FFFFFFF, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(Word(Int(c.style) + Call(1036, 1))), c.expected) << c.style;
    CStyleTable::SetShared(nullptr);
}

TEST_F(CombatCommandsTest, SetLockedPostsTheEventFromTheCallerAndDelayedCommandsAreCleared)
{
    CAIMaster& master = *m_pServices->m_AIMaster.Get();
    // Events are counted from here, so the test does not depend on whether the world has already
    // queued some.
    const int32_t before = master.GetEventCount();
    ASSERT_EQ(Run(Int(1) + Obj(m_nPlaceable) + Call(324, 2)), 0);
    EXPECT_EQ(Campaign()->GetObjectById(m_nPlaceable)->AsPlaceable()->m_bLocked, 1);
    ASSERT_EQ(Run(Int(0) + Obj(m_nPlaceable) + Call(324, 2)), 0);
    EXPECT_EQ(Campaign()->GetObjectById(m_nPlaceable)->AsPlaceable()->m_bLocked, 0);
    ASSERT_EQ(Run(Int(0) + Obj(kGone) + Call(324, 2)), 0);
    // Three calls but two events: the call on the object that does not exist posts nothing.
    ASSERT_EQ(master.GetEventCount(), before + 2);
    int32_t types[2] = {};
    for (int32_t i = 0; i < 2; ++i)
    {
        // The two new events stand behind the earlier ones in the order of the calls, so index
        // before is the locking and before + 1 the unlocking.
        const CAIEventNode* pNode = master.GetEventAt(before + i);
        ASSERT_NE(pNode, nullptr);
        EXPECT_EQ(pNode->m_nObjectId, m_nPlaceable);
        // The event names the object running the script as its caller, which for Run is creature
        // 0, and not the placeable it is about.
        EXPECT_EQ(pNode->m_nCallerId, m_nCreatures[0]);
        const CScriptEvent* pEvent = pNode->m_Payload.PeekScriptEvent();
        ASSERT_NE(pEvent, nullptr);
        types[i] = pEvent->m_nType;
    }
    EXPECT_EQ(types[0], 28);
    EXPECT_EQ(types[1], 29);

    // Delayed commands aimed at the object are dropped; its script events stay.
    master.AddEvent(0, 1000, m_nCreatures[0], m_nPlaceable, AI_EVENT_RUN_SCRIPT, CAIVariantData());
    // Makes sure the delayed command really is queued; otherwise the drop back to before + 2 below
    // would prove nothing.
    ASSERT_EQ(master.GetEventCount(), before + 3);
    ASSERT_EQ(Run(Obj(m_nPlaceable) + Call(94, 1)), 0);
    EXPECT_EQ(master.GetEventCount(), before + 2);
}

TEST_F(CombatCommandsTest, AIPartSettingsAndTheCallersConversationSettings)
{
    CAIMaster& master = *m_pServices->m_AIMaster.Get();
    CCreature& creature = *m_pCreatures[1];
    creature.Activate();
    // Puts the creature on the list of level 1, so the move to another list can be seen.
    master.SetAILevel(&creature, 1);
    const auto listed = [&](int32_t level)
    { return master.GetLevelList(level).m_aObjectIds.IndexOf(m_nCreatures[1]) >= 0; };

    // A listed object moves between the lists with its level, and leaves them for a level they do not have.
    ASSERT_EQ(Run(Int(3) + Obj(m_nCreatures[1]) + Call(286, 2)), 0);
    EXPECT_EQ(creature.GetAI()->GetAILevel(), 3);
    EXPECT_FALSE(listed(1));
    EXPECT_TRUE(listed(3));
    ASSERT_EQ(Run(Int(7) + Obj(m_nCreatures[1]) + Call(286, 2)), 0);
    EXPECT_EQ(creature.GetAI()->GetAILevel(), 7);
    // Level 7 is stored on the creature but has no list, so the creature must be found on none of
    // them.
    for (int32_t level = 0; level < CAIMaster::kLevelCount; ++level)
        EXPECT_FALSE(listed(level)) << level;

    // Command 212 stores the number on creature 1 while command 247 reads the caller's own. Run as
    // creature 0 the read gives 0, run as creature 1 it gives 17.
    ASSERT_EQ(Run(Int(17) + Obj(m_nCreatures[1]) + Call(212, 2)), 0);
    EXPECT_EQ(int32_t(Word(Call(247, 0))), 0) << "the caller's own number";
    // Run directly and not through Word, which would make creature 0 the caller. The result is
    // read from cell 0 instead.
    EXPECT_EQ(
        int32_t(vesktest::RunAssembledCodeAs(*Commands(), *Machine(), Call(247, 0), m_nCreatures[1], 1)), 0);
    EXPECT_EQ(Machine()->m_Stack.m_pValues[0].m_nInt, 17);
    EXPECT_EQ(int32_t(vesktest::RunAssembledCodeAs(*Commands(), *Machine(), Call(247, 0), kGone, 1)), 0);
    EXPECT_EQ(Machine()->m_Stack.m_pValues[0].m_nInt, -1) << "no AI part";
    Machine()->m_Stack.ClearStack();

    // Here the object is pushed first, so it is the second argument and the switch is the first,
    // the other way round from the settings above.
    ASSERT_EQ(Run(Obj(m_nCreatures[1]) + Int(0) + Call(162, 2)), 0);
    EXPECT_EQ(creature.GetAI()->GetAIActive(), 0);
    // Any value other than 0 is meant to count as on; 5 is stored as 1.
    ASSERT_EQ(Run(Obj(m_nCreatures[1]) + Int(5) + Call(162, 2)), 0);
    EXPECT_EQ(creature.GetAI()->GetAIActive(), 1);

    // Without a running conversation the caller keeps both for the next one.
    CGameObject_AI& caller = *m_pCreatures[0]->GetAI();
    // Commands 39 and 112 take no object to act on. They write to the AI part of the object
    // running the script, which is creature 0.
    ASSERT_EQ(Run(Int(0) + Call(39, 1)), 0);
    EXPECT_EQ(caller.m_bSpeakerFlag, 0);
    ASSERT_EQ(Run(Int(3) + Call(39, 1)), 0);
    EXPECT_EQ(caller.m_bSpeakerFlag, 1);
    ASSERT_EQ(Run(Obj(m_nCreatures[2]) + Call(112, 1)), 0);
    EXPECT_EQ(caller.m_nPendingOwnerObject, m_nCreatures[2]);
}

// ---- A creature's combat settings and styles

TEST_F(CombatCommandsTest, AddCreatureStylePlacesThePlayersStyleByTheSlotMode)
{
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    // The expected slot is the one that must hold the style afterwards, or -1 if the map must stay
    // as it was. In mode 3 with slots 1 and 2 taken the style goes to slot 3 although slot 0 is
    // free, so the search runs upwards and does not begin at 0. In a full map the style replaces a
    // default slot, 1 for mode 3 and 0 for mode 1.
    const struct Case
    {
        const char* name;
        int32_t mode;
        std::vector<int32_t> taken;
        int32_t expectedSlot;
    } cases[] = {
        {"mode 3, slots 1 and 2 taken", 3, {1, 2}, 3},
        {"mode 3, full", 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1},
        {"mode 1, only slot 2 free", 1, {0, 1, 3, 4, 5, 6, 7, 8, 9}, 2},
        {"mode 1, full", 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {"mode 11, goes round to slot 0", 11, {9}, 0},
        {"mode 0", 0, {}, -1},
        {"mode -4", -4, {}, -1},
        // A full map whose default slot lies past the map keeps every slot.
        {"mode 40, full", 40, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, -1},
    };
    for (const Case& c : cases)
    {
        // The map is cleared for each case because the style placed by one case would otherwise
        // take a slot in the next.
        for (uint32_t& slot : m_pPlayer->m_aStyleMap)
            slot = kEmpty;
        // 50 stands for some other style. It differs from both 6 and the empty mark, so an
        // overwritten slot can be told from an untouched one.
        for (const int32_t slot : c.taken)
            m_pPlayer->m_aStyleMap[slot] = 50;
        // The arguments are the player, style 6, the value 1 and the slot mode, which is pushed
        // first and so comes last.
        ASSERT_EQ(Run(Int(c.mode) + Int(1) + Int(6) + Obj(m_nPlayer) + Call(870, 4)), 0) << c.name;
        for (int32_t slot = 0; slot < CPlayerCreature::kStyleMapSlots; ++slot)
        {
            const bool taken = std::find(c.taken.begin(), c.taken.end(), slot) != c.taken.end();
            // The expected slot holds 6 even if it was taken before. Every other slot keeps its 50
            // or stays empty, so a style placed twice is noticed as well.
            const uint32_t expected = slot == c.expectedSlot ? 6u : (taken ? 50u : kEmpty);
            EXPECT_EQ(m_pPlayer->m_aStyleMap[slot], expected) << c.name << ", slot " << slot;
        }
    }
    EXPECT_EQ(m_pPlayer->KnowsStyle(6), 1);
    // The style was added again in each case, yet it was reported only when the player did not
    // know it.
    EXPECT_EQ(m_pPlayer->m_aFeedbackStyles.GetCount(), 1) << "reported once";

    // Another creature learns the style and never touches a map; a negative style adds nothing.
    for (uint32_t& slot : m_pPlayer->m_aStyleMap)
        slot = kEmpty;
    ASSERT_EQ(Run(Int(2) + Int(1) + Int(8) + Obj(m_nCreatures[0]) + Call(870, 4)), 0);
    EXPECT_EQ(m_pCreatures[0]->KnowsStyle(8), 1);
    ASSERT_EQ(Run(Int(2) + Int(1) + Int(-1) + Obj(m_nPlayer) + Call(870, 4)), 0);
    // One check for both calls above: neither the other creature's style nor the negative one may
    // have reached the player's map.
    for (const uint32_t slot : m_pPlayer->m_aStyleMap)
        EXPECT_EQ(slot, kEmpty);
    // A report flag of 0 reports nothing.
    ASSERT_EQ(Run(Int(0) + Int(0) + Int(1) + Int(11) + Obj(m_nPlayer) + Call(870, 5)), 0);
    // Style 11 was added with the fifth argument at 0, so the count stays at the 1 left by style
    // 6.
    EXPECT_EQ(m_pPlayer->m_aFeedbackStyles.GetCount(), 1);
    EXPECT_EQ(Run(Call(870, 1)), VM_ERROR_POP_FAILED);
}

TEST_F(CombatCommandsTest, CreatureCombatSettingsAndTheirDefaults)
{
    CCreature& creature = *m_pCreatures[0];
    const uint32_t id = m_nCreatures[0];
    // Some values are too wide on purpose. 70000 is 65536 + 4464, so the 16-bit recovery time
    // becomes 4464, and 0x1FF is cut to a byte, 0xFF.
    for (const auto& [command, value] : {std::pair{785, 70000}, {863, 0x1FF}, {1009, 0}, {335, 1}, {1020, 3}})
        ASSERT_EQ(Run(Int(value) + Obj(id) + Call(command, 2)), 0) << command;
    EXPECT_EQ(creature.m_nRecoveryTime, int16_t(70000 & 0xFFFF));
    EXPECT_EQ(creature.m_bUseDefaultStyleAI, 0xFF);
    EXPECT_EQ(creature.m_bUseDefaultDeath, 0);
    EXPECT_EQ(creature.m_bTravelGiver, 1);
    EXPECT_EQ(creature.m_bIgnoreResistances, 3);
    ASSERT_EQ(Run(Int(1) + Obj(m_nPlayer) + Call(863, 2)), 0);
    EXPECT_EQ(m_pPlayer->m_bUseDefaultStyleAI, 0) << "not for the player";

    // These two are written directly to the creature and read through commands 985 and 983, which
    // answer 0 when the object does not exist.
    creature.m_nLastAttackerStyle = 14;
    creature.m_nNeutralBehavior = 2;
    EXPECT_EQ(int32_t(Word(Obj(id) + Call(985, 1))), 14);
    EXPECT_EQ(int32_t(Word(Obj(id) + Call(983, 1))), 2);
    EXPECT_EQ(int32_t(Word(Obj(kGone) + Call(985, 1))), 0);
    EXPECT_EQ(int32_t(Word(Obj(kGone) + Call(983, 1))), 0);

    EXPECT_EQ(int32_t(Word(Obj(id) + Call(38, 1))), 1) << "even without a secondary target";
    EXPECT_EQ(int32_t(Word(Obj(kGone) + Call(38, 1))), 0);
}

TEST_F(CombatCommandsTest, ApplyStyleAdvanceChangesEveryEntryOfTheStyleOnlyForARowOfTheTable)
{
    CCreature& creature = *m_pCreatures[0];
    // Style 4 is there twice with another style between, so a command that stopped at the first
    // match would be noticed, as would one that changed style 7.
    for (const int32_t id : {4, 7, 4})
    {
        auto pStyle = std::make_unique<CStyleDescriptor>();
        pStyle->m_nStyleId = id;
        creature.m_lstStyles.push_back(std::move(pStyle));
    }
    // A negative row, the first row past the one in the table, and the largest int: each run
    // succeeds and leaves the styles alone.
    for (const int32_t row : {-1, 1, 0x7FFFFFFF})
        ASSERT_EQ(Run(Int(row) + Int(4) + Obj(m_nCreatures[0]) + Call(989, 3)), 0) << row;
    for (const auto& pStyle : creature.m_lstStyles)
        EXPECT_EQ(pStyle->m_nAdvanceInfo, 0u) << "no such row";

    ASSERT_EQ(Run(Int(0) + Int(4) + Obj(m_nCreatures[0]) + Call(989, 3)), 0);
    for (const auto& pStyle : creature.m_lstStyles)
    {
        // Both entries of style 4 take the bit and the two weapons, while style 7 keeps its zeros.
        const bool advanced = pStyle->m_nStyleId == 4;
        EXPECT_EQ(pStyle->m_nAdvanceInfo, advanced ? 4u : 0u) << pStyle->m_nStyleId;
        EXPECT_EQ(pStyle->m_nWeaponCount, advanced ? 2 : 0) << pStyle->m_nStyleId;
    }
    EXPECT_EQ(Run(Int(0) + Int(4) + Obj(kGone) + Call(989, 3)), 0);
}

TEST_F(CombatCommandsTest, ReleaseActionWaitNeverGoesBelowZeroNorOverflows)
{
    CGameObject_AI& ai = *m_pCreatures[0]->GetAI();
    // The result is the counter minus the count, held between 0 and INT32_MAX. A negative count
    // raises the counter: 5 - (-2) is 7. 5 - INT32_MIN would be 2147483653 and ends at INT32_MAX,
    // and -3 - INT32_MAX would be below INT32_MIN and ends at 0.
    const struct Case
    {
        int32_t counter;
        int32_t count;
        int32_t expected;
    } cases[] = {{5, 2, 3}, {5, 9, 0}, {5, -2, 7}, {5, INT32_MIN, INT32_MAX}, {-3, INT32_MAX, 0}};
    for (const Case& c : cases)
    {
        // The counter is set directly for each case, as the command changes it.
        ai.m_nActionWaitParameter = c.counter;
        ASSERT_EQ(Run(Int(c.count) + Obj(m_nCreatures[0]) + Call(110, 2)), 0);
        EXPECT_EQ(ai.m_nActionWaitParameter, c.expected) << c.counter << " - " << c.count;
    }
}

TEST_F(CombatCommandsTest, StandDownCallerCalmsAValidCallingCreatureOnly)
{
    // Called without Run because this command acts on the caller itself, and the test needs to
    // vary both the caller and its valid flag.
    const auto standDown = [&](uint32_t caller, int32_t valid)
    { return vesktest::RunAssembledCodeAs(*Commands(), *Machine(), Call(476, 0), caller, valid); };
    for (CCreature* pCreature : {static_cast<CCreature*>(m_pPlayer), m_pCreatures[0]})
        pCreature->GetAI()->SetFaction(2);
    // The refused calls come first. Creature 0 still has faction 2 after this one, so the change
    // at the end is due to the valid call.
    ASSERT_EQ(standDown(m_nCreatures[0], 0), 0);
    EXPECT_EQ(m_pCreatures[0]->GetAI()->GetFaction(), 2) << "caller flag not valid";
    ASSERT_EQ(standDown(m_nPlayer, 1), 0);
    EXPECT_EQ(m_pPlayer->GetAI()->GetFaction(), 2) << "not the player";
    ASSERT_EQ(standDown(m_nCreatures[0], 1), 0);
    EXPECT_EQ(m_pCreatures[0]->GetAI()->GetFaction(), CGameObject_AI::kDefaultFaction);
}

} // namespace combatcommandstest
