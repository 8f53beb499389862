// The game's script commands run by assembled scripts in an object world: deferred actions posted through the
// AI event queue and run on their receiver, script events posted to objects, and local and global variables.
#include "app/gamepanels.h"
#include "combat/combatanimqueue.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/panelfloatingtext.h"
#include "objectfromint.h"
#include "objects/animbase.h"
#include "objects/gameobject_fixture.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/variabletable.h"
#include "script/scriptevent.h"
#include "script/virtualmachinecommands.h"
#include "story/conversation.h"
#include "support/gffbuilder.h"
#include "writers/scriptassembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// The index under which the global commands look up their names.
constexpr int32_t kGlobalsTable = 21;
// What a run returns when a script names a global that has no row in the table, or a row without
// an id.
constexpr int32_t kUnknownGlobal = -17389;

// Table 21: each global's name as the row label, its id in column 0.
std::string GlobalsText()
{
    vesktest::TwoDATable table;
    table.columns = {"ID", "Type"};
    table.rowLabels = {"TOLL", "FERRY_PAID", "NO_ID"};
    // Id 33 lies past the first 32 booleans, so it tests the step to the second word. The empty id
    // of NO_ID serves the failing case.
    table.cells = {{"2", "int"}, {"33", "boolean"}, {"", "int"}};
    return vesktest::Build2DAText(table);
}

using TestCommands = scripttest::ObjectFromIntCommands;

// Scripts are written as assembler text, stored in the override folder by PutScript and run by
// name. What they defer waits in the AI master's event queue until RunEventsUntil moves the clock
// and delivers it, and the tests read the outcome from the variable table.
class ScriptCommandsTest : public objtest::AIWorldTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()}, {kGlobalsTable, GlobalsText()}};
    }

    void SetUp() override
    {
        // The base set-up comes first because it makes the services used below. The clock is then
        // fixed at day 1, 1000 ms, the base for the due times the tests expect.
        AIWorldTest::SetUp();
        SetTime(1, 1000);
        // The maker is set before any creature is allocated, so that the slots are filled with the
        // test's world objects.
        SetGameObjectMaker(objtest::MakeWorldObject);
        MakeActiveArea();
        // Two creatures placed in the area (static slots) and one made at run time (a dynamic slot).
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 2, 1));
        // The machine gets the command table that has the extra object-pushing command, without
        // which the text from Object could not run.
        m_pServices->m_Commands.Reset(std::make_unique<TestCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }
    CAIMaster* Master() { return m_pServices->m_AIMaster.Get(); }
    // One table holds locals and globals alike. A local is keyed by its owner's id and its number,
    // a global by its own id and number 0, and a word of global booleans by 0x80000000 plus the
    // word's index.
    CVarTable* Vars() { return Campaign()->GetGlobalVariables(); }
    // The slot must hold an object, as the result is used unchecked; the set-up fills slots 0 and
    // 1.
    uint32_t CreatureId(uint32_t slot)
    {
        return Campaign()->GetSlotObject(kObjectTypeCreature, slot)->GetObjectId();
    }

    // Tests store a new script under the same name again and again. The folder is added anew after
    // each write so that the next run finds the latest one.
    void PutScript(const std::string& name, const std::string& source)
    {
        Put("override/" + name + ".ncs", veskwriters::AssembleScript(source));
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    }
    // Runs byte code outside any script (so that its error code and the stack it leaves can be read).
    int32_t RunDirect(const std::string& source)
    {
        // Only the bare code is assembled, and it runs from address 0. A command's error comes
        // back as the return value, and the cells it leaves stay on the stack until the test
        // clears them.
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        return Machine()->RunByteCode(address, code.data(), int32_t(code.size()));
    }
    // Delivers the events due by (day 1, ms).
    void RunEventsUntil(uint32_t ms)
    {
        // The clock must move before the update, because the update delivers what is due by the
        // current time.
        SetTime(1, ms);
        Master()->Update();
    }
    // Gives assembler text that leaves the id on the stack by way of the test command.
    // PushConstant object is used here only with 0 for the caller and 1 for no object.
    static std::string Object(uint32_t id)
    {
        return scripttest::ObjectFromInt(id);
    }
};

// Sets local int 5 of the calling object to 77, after a delay of `seconds`.
std::string DelayScript(const char* seconds)
{
    // MarkResumePoint saves the place of the label for the command to take as its action. The
    // first Return ends the script itself, and the code after the label runs only when the event
    // is delivered. Command 55 takes the object, the number and then the value, so they are pushed
    // in reverse.
    return std::string("MarkResumePoint action\nPushConstant float ") + seconds +
           "\nCallCommand 7 2\nReturn\n"
           "action:\nPushConstant int 77\nPushConstant int 5\nPushConstant object 0\nCallCommand 55 "
           "3\nReturn";
}

TEST_F(ScriptCommandsTest, DelayCommandRunsTheActionOnTheCallerWhenItFallsDue)
{
    PutScript("t_delay", DelayScript("2.5"));
    const uint32_t caller = CreatureId(0);
    ASSERT_EQ(Machine()->RunScript("t_delay", caller, 1), 1);
    ASSERT_EQ(Master()->GetEventCount(), 1);
    // The node is read in full before the events run, since delivery takes it out of the queue.
    const CAIEventNode* pNode = Master()->GetEventAt(0);
    EXPECT_EQ(pNode->m_nEventId, uint32_t(AI_EVENT_RUN_SCRIPT));
    EXPECT_EQ(pNode->m_nObjectId, caller);
    EXPECT_EQ(pNode->m_nCallerId, caller);
    EXPECT_EQ(pNode->m_nDay, 1u);
    EXPECT_EQ(pNode->m_nTime, 3500u) << "2.5 s after 1000 ms";
    EXPECT_EQ(Vars()->GetInt(caller, 5), 0);

    RunEventsUntil(3400);
    EXPECT_EQ(Vars()->GetInt(caller, 5), 0) << "not yet due";
    // The event is due at 3500. The clock stays at 3600 from here on, so the cases below, whose
    // delay comes to nothing, expect exactly that time.
    RunEventsUntil(3600);
    EXPECT_EQ(Vars()->GetInt(caller, 5), 77) << "ran on the caller, which is object 0 inside the action";
    EXPECT_EQ(Master()->GetEventCount(), 0);

    // Under a millisecond: due at once.
    PutScript("t_delay", DelayScript("0.0009"));
    ASSERT_EQ(Machine()->RunScript("t_delay", caller, 1), 1);
    ASSERT_EQ(Master()->GetEventCount(), 1);
    EXPECT_EQ(Master()->GetEventAt(0)->m_nTime, 3600u);
    // Emptied by hand, since this event is not delivered and would spoil the next count.
    Master()->Clear();

    // A delay that is no number, or a negative one, comes from a broken script: it is taken as none.
    for (const char* seconds : {"nan", "-5.0"})
    {
        SCOPED_TRACE(seconds);
        PutScript("t_delay", DelayScript(seconds));
        ASSERT_EQ(Machine()->RunScript("t_delay", caller, 1), 1);
        ASSERT_EQ(Master()->GetEventCount(), 1);
        // Day and time are both checked: 5 s taken off 3600 ms would fall before the start of day
        // 1.
        EXPECT_EQ(Master()->GetEventAt(0)->m_nDay, 1u);
        EXPECT_EQ(Master()->GetEventAt(0)->m_nTime, 3600u);
        Master()->Clear();
    }

    // A script that runs on no object cannot wait: nothing is queued and the script goes on.
    EXPECT_EQ(Machine()->RunScript("t_delay", caller, 0), 1);
    EXPECT_EQ(Master()->GetEventCount(), 0);
}

TEST_F(ScriptCommandsTest, AssignCommandRunsTheActionOnTheTarget)
{
    const uint32_t target = CreatureId(1);
    // The target is pushed after the action, so command 6 takes it first. Inside the action object
    // 0 means the target, which is why the value lands in the target's local 6 and not in the
    // sender's.
    PutScript("t_assign", "MarkResumePoint action\n" + Object(target) +
                              "CallCommand 6 2\nReturn\n"
                              "action:\nPushConstant int 9\nPushConstant int 6\nPushConstant object 0\n"
                              "CallCommand 55 3\nReturn");
    // From a script without a calling object, with no object as the sender.
    ASSERT_EQ(Machine()->RunScript("t_assign", kInvalidObjectId, 0), 1);
    ASSERT_EQ(Master()->GetEventCount(), 1);
    EXPECT_EQ(Master()->GetEventAt(0)->m_nCallerId, kInvalidObjectId);
    EXPECT_EQ(Master()->GetEventAt(0)->m_nObjectId, target);
    // An assigned action has no delay: it is due at 1000, so one millisecond more is enough to
    // deliver it.
    RunEventsUntil(1001);
    EXPECT_EQ(Vars()->GetInt(target, 6), 9);

    // At no object: dropped.
    PutScript("t_assign",
              "MarkResumePoint action\nPushConstant object 1\nCallCommand 6 2\nReturn\naction:\nReturn");
    EXPECT_EQ(Machine()->RunScript("t_assign", CreatureId(0), 1), 1);
    EXPECT_EQ(Master()->GetEventCount(), 0);
}

TEST_F(ScriptCommandsTest, PostEventToObjectQueuesTheEventFromTheCaller)
{
    const uint32_t caller = CreatureId(0);
    const uint32_t target = CreatureId(1);
    // The event lies under the target on the stack. A default event with nothing filled in is
    // enough, as the test only asks that the queue carries an event payload from caller to target.
    PutScript("t_post", "PushDefault event\n" + Object(target) + "CallCommand 131 2\nReturn");
    ASSERT_EQ(Machine()->RunScript("t_post", caller, 1), 1);
    ASSERT_EQ(Master()->GetEventCount(), 1);
    const CAIEventNode* pNode = Master()->GetEventAt(0);
    EXPECT_EQ(pNode->m_nEventId, uint32_t(AI_EVENT_SCRIPT_EVENT));
    EXPECT_EQ(pNode->m_nCallerId, caller);
    EXPECT_EQ(pNode->m_nObjectId, target);
    EXPECT_NE(pNode->m_Payload.PeekScriptEvent(), nullptr);
}

TEST_F(ScriptCommandsTest, QueueConversationAsksTheCallerOnceWithItsFlag)
{
    const uint32_t caller = CreatureId(0);
    CGameObject_AI* ai = Campaign()->GetSlotObject(kObjectTypeCreature, 0)->GetAI();
    ASSERT_NE(ai, nullptr);
    // Without a resref and without a conversation of its own, the caller has nothing to say.
    PutScript("t_talk", "PushConstant string \"\"\nCallCommand 417 1\nReturn");
    ASSERT_EQ(Machine()->RunScript("t_talk", caller, 1), 1);
    EXPECT_EQ(Master()->GetEventCount(), 0);

    // The flag is optional and counts as 1 when left out. Any non-zero value is stored as 1, so 7
    // arrives as 1 and only 0 turns it off.
    const struct
    {
        const char* what;
        const char* flagArgument;
        int32_t argumentCount;
        int32_t flag;
    } cases[] = {{"one argument", "", 1, 1},
                 {"flag 7", "PushConstant int 7\n", 2, 1},
                 {"flag 0", "PushConstant int 0\n", 2, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each accepted request marks the caller as waiting, and the mark refuses the next one.
        // Both the mark and the queue are reset so that every case starts alone.
        ai->SetDelayedConversation(0);
        Master()->Clear();
        // The flag is the last argument, so it is pushed first and the resref ends on top; the
        // count tells the command whether the flag is there.
        PutScript("t_talk", std::string(c.flagArgument) + "PushConstant string \"ferry\"\nCallCommand 417 " +
                                std::to_string(c.argumentCount) + "\nReturn");
        ASSERT_EQ(Machine()->RunScript("t_talk", caller, 1), 1);
        ASSERT_EQ(Master()->GetEventCount(), 1);
        const CAIEventNode* pNode = Master()->GetEventAt(0);
        EXPECT_EQ(pNode->m_nCallerId, caller);
        EXPECT_EQ(pNode->m_nObjectId, caller);
        const CScriptEvent* pEvent = pNode->m_Payload.PeekScriptEvent();
        ASSERT_NE(pEvent, nullptr);
        EXPECT_EQ(pEvent->m_nType, SCRIPT_EVENT_DELAYED_CONVERSATION);
        EXPECT_STREQ(pEvent->GetString(0).CStr(), "ferry");
        EXPECT_EQ(pEvent->GetInteger(0), c.flag);
        EXPECT_EQ(ai->GetDelayedConversation(), 1);
    }
    // While that request waits, another is not queued.
    ASSERT_EQ(Machine()->RunScript("t_talk", caller, 1), 1);
    EXPECT_EQ(Master()->GetEventCount(), 1);
}

// Boolean n is bit n % 16 of the local int numbered 0x8000 + n / 16, which keeps these words apart
// from the low numbers used for plain ints.
TEST_F(ScriptCommandsTest, LocalBooleansPackSixteenToAWord)
{
    const uint32_t owner = CreatureId(0);
    // Builds the text that sets one boolean of the calling object. It has no Return, so several
    // can be joined into one script.
    const auto setBoolean = [](int32_t number, int32_t value)
    {
        return "PushConstant int " + std::to_string(value) + "\nPushConstant int " + std::to_string(number) +
               "\nPushConstant object 0\nCallCommand 779 3\n";
    };
    PutScript("t_bool", setBoolean(17, 1) + setBoolean(16, 1) + "Return");
    ASSERT_EQ(Machine()->RunScript("t_bool", owner, 1), 1);
    // Booleans 16 and 17 are bits 0 and 1 of word 1: 1 + 2 = 3. Clearing 17 below leaves 1, so a
    // write touches only its own bit.
    EXPECT_EQ(Vars()->GetInt(owner, 0x8001), 3);
    PutScript("t_bool", setBoolean(17, 0) + setBoolean(-3, 1) + "Return");
    ASSERT_EQ(Machine()->RunScript("t_bool", owner, 1), 1);
    EXPECT_EQ(Vars()->GetInt(owner, 0x8001), 1);
    // The table still holds just the one word, so number -3 did not create another.
    EXPECT_EQ(Vars()->GetCount(), 1) << "a negative boolean number names no bit and writes nothing";

    // The script leaves the boolean as its only result, which is read back after the run. The
    // value starts at -1, so a script without a result cannot pass for a false boolean.
    const auto getBoolean = [&](int32_t number)
    {
        PutScript("t_bool", "PushConstant int " + std::to_string(number) +
                                "\nPushConstant object 0\nCallCommand 778 2\nReturn");
        EXPECT_EQ(Machine()->RunScript("t_bool", owner, 1), 1);
        int32_t type = 0;
        int32_t value = -1;
        Machine()->GetLastScriptResult(type, value);
        return value;
    };
    EXPECT_EQ(getBoolean(16), 1);
    EXPECT_EQ(getBoolean(17), 0);
    // A negative number reads as false, matching the write above that was ignored.
    EXPECT_EQ(getBoolean(-16), 0);
}

TEST_F(ScriptCommandsTest, LocalVariablesOfThePlayerDoNotDependOnItsArea)
{
    // The player's id as taken in area 3 and in area 0 name the same variables.
    uint32_t inArea3 = 0;
    CObjectId::SetType(inArea3, kObjectTypePlayerCreature);
    CObjectId::SetAreaIndex(inArea3, 3);
    // The two ids are built alike and differ only in their area index, so that alone is under
    // test.
    uint32_t inArea0 = inArea3;
    CObjectId::SetAreaIndex(inArea0, 0);
    // The script writes string 4 under the id from area 3, then reads it back under the id from
    // area 0 and leaves it on the stack.
    PutScript("t_local", "PushConstant string \"toll\"\nPushConstant int 4\n" + Object(inArea3) +
                             "CallCommand 57 3\nPushConstant int 4\n" + Object(inArea0) +
                             "CallCommand 53 2\nReturn");
    ASSERT_EQ(Machine()->RunScript("t_local", kInvalidObjectId, 0), 1);
    EXPECT_STREQ(Vars()->GetString(inArea0, 4).CStr(), "toll");
    // The string the script read back was its only cell: a string result is no int result.
    int32_t type = 0;
    int32_t value = 0;
    EXPECT_EQ(Machine()->GetLastScriptResult(type, value), 0);
}

TEST_F(ScriptCommandsTest, ALocalOfACreatureMadeAtRunTimeAssertsAndIsStillWritten)
{
    // The id is checked to be a dynamic one first, as the assert under test depends on that.
    const uint32_t dynamic = Campaign()->GetObjectByIndex(kObjectTypeCreature, 0, false)->GetObjectId();
    ASSERT_FALSE(CObjectId::IsStatic(dynamic));
    // The value stored is the bare id 7; the test only compares it as a number.
    PutScript("t_dynamic", Object(7) + "PushConstant int 2\n" + Object(dynamic) + "CallCommand 58 3\nReturn");
    // Earlier boxes are dropped so that the count of 1 belongs to this script alone. The assert
    // does not stop the write, as the next check shows.
    m_boxes.Clear();
    ASSERT_EQ(Machine()->RunScript("t_dynamic", kInvalidObjectId, 0), 1);
    EXPECT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_EQ(Vars()->GetObject(dynamic, 2), 7u);
}

TEST_F(ScriptCommandsTest, GlobalsAreFoundByNameInTable21)
{
    // The script sets a number, sets a boolean and then reads the number back as its result. It
    // writes to "toll" and reads from "TOLL", so both must find the same row whatever the case.
    PutScript("t_global", "PushConstant int 40\nPushConstant string \"toll\"\nCallCommand 581 2\n"
                          "PushConstant int 1\nPushConstant string \"FERRY_PAID\"\nCallCommand 777 2\n"
                          "PushConstant string \"TOLL\"\nCallCommand 580 1\nReturn");
    ASSERT_EQ(Machine()->RunScript("t_global", kInvalidObjectId, 0), 1);
    EXPECT_EQ(Vars()->GetInt(2, 0), 40);
    // 33 / 32 = 1 picks the word with key 0x80000001, and 33 % 32 = 1 picks the bit of value 2.
    // Global words hold 32 booleans, unlike the 16 of local ones.
    EXPECT_EQ(Vars()->GetInt(0x80000001u, 0), 2) << "boolean 33 is bit 1 of the second word";
    int32_t type = 0;
    int32_t value = 0;
    ASSERT_EQ(Machine()->GetLastScriptResult(type, value), 1);
    EXPECT_EQ(value, 40);

    // A name the table lacks (or a row without an id) ends the script before the value is popped.
    for (const char* name : {"NOT_THERE", "NO_ID"})
    {
        SCOPED_TRACE(name);
        // The stack is cleared first so that the count afterwards tells what the failed command
        // took: the name is gone and the 5 is still there.
        Machine()->m_Stack.ClearStack();
        EXPECT_EQ(RunDirect(std::string("PushConstant int 5\nPushConstant string \"") + name +
                            "\"\nCallCommand 581 2"),
                  kUnknownGlobal);
        ASSERT_EQ(Machine()->m_Stack.m_nStackPointer, 1);
        EXPECT_EQ(Machine()->m_Stack.m_pValues[0].m_nInt, 5);
    }
    Machine()->m_Stack.ClearStack();
    // Command 576 also looks a global up by its name and fails with the same result.
    EXPECT_EQ(RunDirect("PushConstant string \"lost\"\nCallCommand 576 1"), kUnknownGlobal);
}

TEST_F(ScriptCommandsTest, AnEmotionIsSetAndReadOnCreaturesOnlyAndNeedsItsArguments)
{
    // Sets emotion 3 on the object and keeps what GetEmotion reads of it in the caller's local int 7.
    const auto script = [](uint32_t target)
    {
        // The emotion read by command 283 stays on the stack as the value for command 55, so only
        // the number 7 and the caller are pushed on top of it.
        return "PushConstant int 3\n" + Object(target) + "CallCommand 282 2\n" + Object(target) +
               "CallCommand 283 1\nPushConstant int 7\nPushConstant object 0\nCallCommand 55 3\nReturn";
    };
    const uint32_t caller = CreatureId(0);
    const uint32_t creature = CreatureId(1);
    auto* pCreature = GameObjectServices::FindObject(creature)->AsCreature();
    ASSERT_NE(pCreature, nullptr);
    PutScript("t_emotion", script(creature));
    ASSERT_EQ(Machine()->RunScript("t_emotion", caller, 1), 1);
    EXPECT_EQ(pCreature->m_nEmotion, 3);
    EXPECT_EQ(Vars()->GetInt(caller, 7), 3);

    // The area is no creature, and an id of nothing is nothing: nothing is set and -1 is read.
    const uint32_t area = Campaign()->GetSlotObject(kObjectTypeArea, 0)->GetObjectId();
    // Both runs must also succeed as scripts: a wrong target is passed over and does not end the
    // script, so the store into local 7 is still reached.
    for (const uint32_t other : {area, kInvalidObjectId})
    {
        PutScript("t_emotion_other", script(other));
        ASSERT_EQ(Machine()->RunScript("t_emotion_other", caller, 1), 1);
        EXPECT_EQ(Vars()->GetInt(caller, 7), -1);
    }
    // Only the object is on the stack while two arguments are claimed, so the second pop fails.
    EXPECT_EQ(RunDirect(Object(creature) + "CallCommand 282 2"), VM_ERROR_POP_FAILED) << "no emotion given";
}

// The creature switches scripts set and read: plot giver, turning, alignment (the player's only), the body and
// head variants without a model, and the animation speed; anything but a creature is left alone.
TEST_F(ScriptCommandsTest, CreatureSwitchesAreSetAndReadOnTheRightCreaturesOnly)
{
    // The shared set-up places creatures only, so the player is allocated here for the alignment
    // cases.
    ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
    CGameObject* pPlayerObject = Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0);
    ASSERT_NE(pPlayerObject, nullptr);
    CCreature* pPlayer = pPlayerObject->AsCreature();
    ASSERT_NE(pPlayer, nullptr);
    const uint32_t player = pPlayer->GetObjectId();
    const uint32_t creature = CreatureId(1);
    CCreature* pCreature = GameObjectServices::FindObject(creature)->AsCreature();
    const uint32_t area = Campaign()->GetSlotObject(kObjectTypeArea, 0)->GetObjectId();
    // Runs the code and gives the int or float it leaves on the stack (or -1000 when none).
    const auto value = [this](const std::string& source, bool isFloat = false) {
        Machine()->m_Stack.ClearStack();
        RunDirect(source);
        float result = -1000.0f;
        if (Machine()->m_Stack.m_nStackPointer > 0)
            result = isFloat ? Machine()->m_Stack.m_pValues[0].m_fFloat : float(Machine()->m_Stack.m_pValues[0].m_nInt);
        Machine()->m_Stack.ClearStack();
        return result;
    };

    RunDirect("PushConstant int 1\n" + Object(creature) + "CallCommand 1023 2");
    EXPECT_EQ(pCreature->m_bPlotGiver, 1);
    EXPECT_EQ(value(Object(creature) + "CallCommand 1022 1"), 1.0f);
    EXPECT_EQ(value(Object(area) + "CallCommand 1022 1"), 0.0f);
    RunDirect("PushConstant int 0\n" + Object(creature) + "CallCommand 1023 2");
    EXPECT_EQ(value(Object(creature) + "CallCommand 1022 1"), 0.0f);

    RunDirect("PushConstant int 0\n" + Object(creature) + "CallCommand 164 2");
    EXPECT_EQ(pCreature->m_bEnableOrientationChanges, 0);
    // Any non-zero argument is stored as 1, here from 7.
    RunDirect("PushConstant int 7\n" + Object(creature) + "CallCommand 164 2");
    EXPECT_EQ(pCreature->m_bEnableOrientationChanges, 1);

    // Alignment: the player's meter is kept within 0..255; another creature neither takes nor gives one.
    struct Case
    {
        int32_t set;
        int32_t stored;
    };
    // The values lie above, below and inside the range, so 300 is stored as 255, -4 as 0, and 40
    // stays as it is.
    for (const Case& c : {Case{300, 255}, Case{-4, 0}, Case{40, 40}})
    {
        RunDirect("PushConstant int " + std::to_string(c.set) + "\n" + Object(player) + "CallCommand 124 2");
        EXPECT_EQ(value(Object(player) + "CallCommand 125 1"), float(c.stored)) << c.set;
    }
    RunDirect("PushConstant int 10\n" + Object(creature) + "CallCommand 124 2");
    // The creature's meter still gives 127 after the attempt to set 10, and the script command
    // answers -1 for it instead of that value.
    EXPECT_EQ(pCreature->GetAlignment(), 127);
    EXPECT_EQ(value(Object(creature) + "CallCommand 125 1"), -1.0f);

    // No appearance: the head-bone height of a creature is 0.0, as for the area. A binding without models
    // takes the body variant (a variant above the last is the last) but has no part to lay it over: 0.
    EXPECT_EQ(value(Object(creature) + "CallCommand 479 1", true), 0.0f);
    EXPECT_EQ(value(Object(area) + "CallCommand 479 1", true), 0.0f);
    // The animation binding is needed from here on, as the body variant is taken by a creature
    // that has one. Variant 9 is above the last and is kept as 5, while the command still answers
    // 0.
    pCreature->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    EXPECT_EQ(value("PushConstant int 9\n" + Object(creature) + "CallCommand 956 2"), 0.0f);
    EXPECT_EQ(pCreature->m_nBodyOverride, 5);
    EXPECT_EQ(value("PushConstant int 2\n" + Object(area) + "CallCommand 957 2"), 0.0f);

    // The animation speed: a negative factor changes nothing; the optional integer is taken and unused.
    const float speed = pCreature->GetAnimationSpeed();
    RunDirect("PushConstant float -2.0\n" + Object(creature) + "CallCommand 1011 2");
    EXPECT_FLOAT_EQ(pCreature->GetAnimationSpeed(), speed);
    Machine()->m_Stack.ClearStack();
    // The optional integer is the last argument and is pushed first, so it lies deepest. Were it
    // not popped, the stack check below would find one cell.
    RunDirect("PushConstant int 4\nPushConstant float 2.0\n" + Object(creature) + "CallCommand 1011 3");
    EXPECT_FLOAT_EQ(pCreature->GetAnimationSpeed(), speed * 2.0f);
    EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0) << "the optional integer is popped";

    EXPECT_EQ(RunDirect(Object(creature) + "CallCommand 1023 2"), VM_ERROR_POP_FAILED) << "no value given";
}

TEST_F(ScriptCommandsTest, TheGamesTableLeavesUnimplementedCommandsEmpty)
{
    const CVirtualMachineCommands* pCommands = m_pServices->m_Commands.Get();
    CVirtualMachineCommands game;
    // This second table is set up without the test's own command, so that command's number must be
    // unknown to it. Number -1 checks that one below the table is refused and not used as an
    // index.
    game.InitializeCommands();
    for (const int32_t command : {1059, -1, 264, scripttest::kObjectFromIntCommand})
        EXPECT_EQ(game.RunCommand(command, 0), VM_ERROR_NO_SUCH_COMMAND) << command;
    // Here the fixture's table is asked instead, and only whether the command is installed;
    // nothing is run.
    for (const int32_t command : {6, 7, 51, 58, 131, 152, 153, 417, 574, 581, 692, 693, 776, 779})
        EXPECT_TRUE(pCommands->GetCommandTable()->IsInstalled(command)) << command;
}

// ---- Conversations -------------------------------------------------------------------------------------

// A dialog of one line spoken by its owner, with one reply for the player.
vesktest::Bytes OneLineDialog()
{
    // The links go by index: StartingList names entry 0, the entry's RepliesList names reply 0,
    // and that reply has an empty EntriesList, so nothing follows it. Each struct must be added to
    // its list before its fields are written.
    return vesktest::BuildGff("DLG ",
                              [](CResGFF& gff, const CResStruct& top)
                              {
                                  CResList entries;
                                  gff.AddListField(&entries, &top, "EntryList");
                                  CResStruct entry;
                                  gff.AddListElement(&entry, &entries, 0);
                                  gff.WriteFieldInt(&entry, -1, "SpeakerIndex");
                                  gff.WriteFieldInt(&entry, -2, "ListenerIndex");
                                  CQorLocString text;
                                  text.m_sText = "Hi";
                                  gff.WriteFieldLocString(&entry, text, "Text");
                                  CResList links;
                                  gff.AddListField(&links, &entry, "RepliesList");
                                  CResStruct link;
                                  gff.AddListElement(&link, &links, 0);
                                  gff.WriteFieldDword(&link, 0, "Index");
                                  CResList replies;
                                  gff.AddListField(&replies, &top, "ReplyList");
                                  CResStruct reply;
                                  gff.AddListElement(&reply, &replies, 0);
                                  CQorLocString bye;
                                  bye.m_sText = "Bye";
                                  gff.WriteFieldLocString(&reply, bye, "Text");
                                  CResList back;
                                  gff.AddListField(&back, &reply, "EntriesList");
                                  CResList starting;
                                  gff.AddListField(&starting, &top, "StartingList");
                                  CResStruct start;
                                  gff.AddListElement(&start, &starting, 0);
                                  gff.WriteFieldDword(&start, 0, "Index");
                              });
}

// The application's combat state as BeginConversation asks it.
class BeginTalkFakeApp : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 1; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    bool IsPlayerInCombatMode() override { return m_bCombat; }
    // Calls are counted and not just noted, so a test can tell that the areas were ended exactly
    // once.
    void EndPlayerCombatAreas() override { ++m_nEnded; }
    bool m_bCombat = false;
    int m_nEnded = 0;
};

// Adds an active player and a one-line dialog to the two placed creatures, and puts a fake
// application in the hub so that a test can decide whether a fight is on.
class BeginConversationTest : public ScriptCommandsTest
{
protected:
    void SetUp() override
    {
        ScriptCommandsTest::SetUp();
        Put("override/t_hi.dlg", OneLineDialog());
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
        ASSERT_TRUE(
            Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_pPlayer = Campaign()->GetPlayerCreature();
        m_pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        for (uint32_t slot : {0u, 1u})
            Creature(slot)->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        // The hub outlives the test while the fake is a member of the fixture. The former pointer
        // is kept so that the hub is not left pointing at a destroyed object.
        m_pPreviousApp = GameObjectServices::Hub().m_pApplication;
        GameObjectServices::Hub().m_pApplication = &m_app;
    }
    void TearDown() override
    {
        // Put back before the base tears the world down, so nothing in that step reaches the fake.
        GameObjectServices::Hub().m_pApplication = m_pPreviousApp;
        ScriptCommandsTest::TearDown();
    }
    CCreature* Creature(uint32_t slot)
    {
        return Campaign()->GetSlotObject(kObjectTypeCreature, slot)->AsCreature();
    }

    // Runs BeginConversation(partner, resref) as `caller`; its result, or -1 when the script failed.
    int32_t Begin(uint32_t caller, uint32_t partner, const char* resref = "")
    {
        // The script adds 10 to the command's result before storing it in local 9. A result of 0
        // is stored as 10 and one of 1 as 11, so neither can be mistaken for the 0 the local is
        // reset to; a script that never reached the store would give -10.
        PutScript("t_begin", std::string("PushConstant string \"") + resref + "\"\n" + Object(partner) +
                                 "CallCommand 255 2\nPushConstant int 10\nAdd int int\nPushConstant int 9\n"
                                 "PushConstant object 0\nCallCommand 55 3\nReturn");
        Vars()->SetInt(caller, 9, 0);
        if (Machine()->RunScript("t_begin", caller, 1) != 1)
            return -1;
        return Vars()->GetInt(caller, 9) - 10;
    }

    CPlayerCreature* m_pPlayer = nullptr;
    BeginTalkFakeApp m_app;
    IApplication* m_pPreviousApp = nullptr;
    // The creatures have no blueprint: their gender and name assert.
    vesktest::BoxCapture m_boxes;
};

TEST_F(BeginConversationTest, NoPartnerAndNoStarterLeavesBothQueuesAlone)
{
    CGameObject_AI& ai = *Creature(0)->GetAI();
    const float seconds = 5.0f;
    const int32_t arm = 0;
    // The waiting action is there to show whether the queue was touched: it must survive the
    // refused call and be gone after the accepted one. The parameters are passed by address, so
    // both variables have to live until the call.
    ASSERT_EQ(ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &arm}}),
              1);
    EXPECT_EQ(Begin(CreatureId(0), kInvalidObjectId), 0);
    EXPECT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_WAIT}));
    EXPECT_EQ(ai.GetConversation(), nullptr);

    // Once a conversation event recorded who started it, the invalid partner means that object.
    ai.m_nEventStarterId = m_pPlayer->GetObjectId();
    // No resref is passed, so the dialog comes from the one recorded on the caller by the event.
    ai.m_EventDialog = CResRef("t_hi");
    EXPECT_EQ(Begin(CreatureId(0), kInvalidObjectId), 1);
    EXPECT_TRUE(QueuedIds(ai).empty()) << "both participants' queues were cleared";
    EXPECT_NE(ai.GetConversation(), nullptr);
    ai.EndConversation();
}

TEST_F(BeginConversationTest, TheConversationRunsOnTheParticipantThatIsNotThePlayer)
{
    const uint32_t player = m_pPlayer->GetObjectId();
    // The runner is the caller in the first case and the partner in the second, so the choice
    // depends on who is the player and not on who calls.
    const struct
    {
        const char* what;
        uint32_t caller;
        uint32_t partner;
        uint32_t runner;
    } cases[] = {{"a creature speaks to the player", CreatureId(0), player, CreatureId(0)},
                 {"the player's script speaks to a creature", player, CreatureId(1), CreatureId(1)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The dialog is set on the caller even where the conversation then runs on the other
        // participant, as in the second case.
        GameObjectServices::FindObject(c.caller)->GetAI()->m_EventDialog = CResRef("t_hi");
        EXPECT_EQ(Begin(c.caller, c.partner), 1);
        CGameObject_AI* runner = GameObjectServices::FindObject(c.runner)->GetAI();
        ASSERT_NE(runner->GetConversation(), nullptr);
        EXPECT_EQ(runner->GetConversation()->m_nPlayerId, player);
        EXPECT_EQ(m_pPlayer->GetAI()->GetConversationOwner(), c.runner);
        // Ended here so that the player is free again for the next case and for the refused call
        // after the loop.
        runner->EndConversation();
    }

    // A dead player takes no part.
    m_pPlayer->SetStatus(CCreature::kStatusDead, 1, -1, 0.0f);
    EXPECT_EQ(Begin(CreatureId(0), player), 0);
    EXPECT_EQ(Creature(0)->GetAI()->GetConversation(), nullptr);
}

TEST_F(BeginConversationTest, AGivenResrefAssertsButIsUsedAndAFightEndsFirst)
{
    m_app.m_bCombat = true;
    // The player is switching styles in the fight: the interrupt cuts that off with the rest of its queue.
    m_pPlayer->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(m_pPlayer);
    m_pPlayer->m_pAnimQueue->m_bStyleSwitching = 1;
    m_boxes.Clear();
    EXPECT_EQ(Begin(CreatureId(0), CreatureId(1), "t_hi"), 1);
    bool asserted = false;
    // The creatures' missing gender and name raise boxes of their own, so the expected text is
    // searched for and the boxes are not counted.
    for (const auto& box : m_boxes.Boxes())
        asserted |= box.text.find("You can no longer pass a nonblank resref in the script command "
                                  "BeginConversation()") != std::string::npos;
    EXPECT_TRUE(asserted);
    EXPECT_EQ(m_app.m_nEnded, 1) << "the player's combat areas ended";
    EXPECT_EQ(m_pPlayer->m_pAnimQueue->m_bStyleSwitching, 0) << "the player's fight was interrupted";
    // Neither participant is the player here, and the conversation is found on the partner.
    CGameObject_AI* runner = Creature(1)->GetAI();
    ASSERT_NE(runner->GetConversation(), nullptr) << "the partner runs it with the given dialog";
    EXPECT_STRCASEEQ(runner->GetConversation()->m_DialogName.GetTerminated().m_sName, "t_hi");
    runner->EndConversation();
}

TEST_F(BeginConversationTest, AFloatingTextShowsOverTheCallerWhateverObjectIsPassed)
{
    // The lists are made anew before the first text, so the count starts from none, and again at
    // the end so that no text is left for later tests.
    CreateFloatyLists();
    PutScript("t_floaty", "PushConstant int 14\n" + Object(kInvalidObjectId) + "CallCommand 377 2\nReturn");
    ASSERT_EQ(Machine()->RunScript("t_floaty", CreatureId(0), 1), 1);
    EXPECT_EQ(GetFloatyCount(), 1);
    // The same script runs without a caller. It still succeeds, but adds no text, so the count
    // stays at the 1 from before.
    ASSERT_EQ(Machine()->RunScript("t_floaty", kInvalidObjectId, 1), 1);
    EXPECT_EQ(GetFloatyCount(), 1) << "no caller, no text";
    CreateFloatyLists();
}

TEST_F(BeginConversationTest, AOneLinerOfAnUnknownSpeakerIsSpokenByTheActiveArea)
{
    // The panel types are registered before the manager is created, as the line is shown through a
    // panel the manager is asked for.
    RegisterGamePanels();
    m_pServices->m_GuiManager.Create();
    const struct
    {
        const char* what;
        uint32_t speaker;
        uint32_t shownBy;
    } cases[] = {{"a creature", CreatureId(1), CreatureId(1)},
                 {"nothing", kInvalidObjectId, Campaign()->GetActiveArea()->GetObjectId()}};
    // Both runs have creature 0 as the caller, yet it is never the speaker: the first line belongs
    // to the object passed, and the second, with no object, to the active area. The listener is
    // the player each time.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PutScript("t_line", "PushConstant int 14\n" + Object(c.speaker) + "CallCommand 671 2\nReturn");
        ASSERT_EQ(Machine()->RunScript("t_line", CreatureId(0), 1), 1);
        auto* text = m_pServices->m_GuiManager->GetPanelAs<CPanelFloatingText>(kPanelFloatingText);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetSpeakerId(), c.shownBy);
        EXPECT_EQ(text->GetLine().m_nStrRef, 14);
        EXPECT_EQ(text->GetListenerId(), m_pPlayer->GetObjectId());
    }
}

} // namespace
