// The script commands that reach a creature's own operations, run by assembled code in an object world: the
// jump, animation and cast actions they queue on the caller, facing, and the creature's state and appearance
// queries.
#include "objects/gameobject_fixture.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "combat/combatcd.h"
#include "combat/styledescriptor.h"
#include "support/gffbuilder.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/ingamepanels.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "render/screentext.h"
#include "script/virtualmachinecommands.h"
#include "actionparams.h"
#include "objectfromint.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using TestCommands = scripttest::ObjectFromIntCommands;

// Gives assembler text, not an object. Callers join it directly to a following CallCommand line,
// so the text has to end with its own line break.
std::string Object(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}
// The location of the object (command 213).
std::string LocationOf(uint32_t id)
{
    // The number after the command is the count of arguments given to it. The object is pushed
    // just before the call and the location it yields stays on the stack, ready to be the topmost
    // argument of a jump command.
    return Object(id) + "CallCommand 213 1\n";
}

// World shared by the tests below: an active area, two ordinary creatures and one player. A test
// assembles a few script lines, runs them through Run or Value, and then looks at the
// interpreter's result, the stack or the objects themselves. No frame is run here, so what a
// command queues or asks for stays as the command left it.
class CreatureCommandsTest : public objtest::AIWorldTest
{
protected:
    // The order counts: the base fixture first, then the object maker and the area, then the lists
    // whose slots are read as creatures further down. A fatal failure in here keeps the test body
    // from running, so the tests use the pointers without checking them again.
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetTime(1, 1000);
        SetGameObjectMaker(objtest::MakeWorldObject);
        m_pArea = MakeActiveArea();
        // Two creature slots are enough for the tests: slot 0 becomes the caller and slot 1 the
        // creature that commands are aimed at. The player comes from a list of its own with a
        // single slot.
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 2, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        // The table must be put in place before it is attached, because the machine is handed the
        // plain pointer that Get returns after this Reset.
        m_pServices->m_Commands.Reset(std::make_unique<TestCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        m_pCaller = Creature(Campaign()->GetSlotObject(kObjectTypeCreature, 0));
        m_pOther = Creature(Campaign()->GetSlotObject(kObjectTypeCreature, 1));
        m_pPlayer = Creature(Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0));
        // Creature() passes a null slot on as null, so a slot that was not filled or holds no
        // creature is reported here and not by a crash inside a test.
        ASSERT_NE(m_pCaller, nullptr);
        ASSERT_NE(m_pOther, nullptr);
        ASSERT_NE(m_pPlayer, nullptr);
        m_nArea = m_pArea->GetObjectId();
    }

    // Accepts null so that the result of a slot lookup can be passed straight in. An object that
    // is no creature is left to AsCreature to answer for.
    static CCreature* Creature(CGameObject* pObject) { return pObject != nullptr ? pObject->AsCreature() : nullptr; }
    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }

    // Runs the code as a script of `caller` (valid-caller flag `valid`); the interpreter's result. The stack
    // is left as the code leaves it.
    int32_t Run(const std::string& source, uint32_t caller, int32_t valid = 1)
    {
        // The returned code is 0 for a script that ran through and VM_ERROR_POP_FAILED when a
        // command found too few arguments or one of the wrong type. Whatever lies on the stack
        // afterwards is for the test to inspect.
        return vesktest::RunAssembledCodeAs(*m_pServices->m_Commands.Get(), *Machine(), source, caller, valid);
    }
    // The int (or float) the code leaves on the stack; -1000 when it leaves nothing.
    float Value(const std::string& source, bool isFloat = false)
    {
        // Runs without a caller and with the valid-caller flag off, so a command read this way has
        // to work from its arguments alone. The interpreter's result is dropped; a command that
        // fails and leaves the stack empty shows up as -1000, a value none of the expectations
        // use.
        Run(source, kInvalidObjectId, 0);
        float result = -1000.0f;
        // Reads the bottom entry, which is the first thing the code left. The entry does not tell
        // here which of its members was written, so the caller has to say through isFloat whether
        // the command answers with a float.
        if (Machine()->m_Stack.m_nStackPointer > 0)
            result = isFloat ? Machine()->m_Stack.m_pValues[0].m_fFloat : float(Machine()->m_Stack.m_pValues[0].m_nInt);
        // Run leaves the stack alone, so the answer is removed here once it has been copied out.
        Machine()->m_Stack.ClearStack();
        return result;
    }

    // The objects behind these pointers come from the world and the campaign's lists, and the
    // fixture does not delete them.
    CArea* m_pArea = nullptr;
    // Doubles as the standard negative case: an id that names a real object which is not a
    // creature, as opposed to kInvalidObjectId, which names nothing.
    uint32_t m_nArea = kInvalidObjectId;
    // The creature whose AI receives queued actions when a test runs a script in its name.
    CCreature* m_pCaller = nullptr;
    // The target of most commands. It is no player, so it also shows how player commands answer
    // for ordinary creatures.
    CCreature* m_pOther = nullptr;
    CCreature* m_pPlayer = nullptr;
};

// Short builders for expected action parameters. The type tag decides which number counts: ints
// and object ids share the unsigned member, floats have their own. The cast keeps the bits of a
// negative int.
scripttest::ActionParam I(int32_t value) { return {AI_PARAM_INT, uint32_t(value), 0.0f, {}}; }
scripttest::ActionParam F(float value) { return {AI_PARAM_FLOAT, 0, value, {}}; }
scripttest::ActionParam O(uint32_t id) { return {AI_PARAM_OBJECT, id, 0.0f, {}}; }

// Each action command puts its action behind or in front of what the caller already waits on, with the
// parameters the action's handler reads.
TEST_F(CreatureCommandsTest, ActionCommandsQueueTheirActionOnTheCallerInOrder)
{
    // These numbers come back in the expectations below: 4, 5 and 0.5 as the target's place, and
    // the facing's x and y, 0 and 1, as the last two parameters of a jump to a location.
    m_pOther->SetPosition(Vector{4.0f, 5.0f, 0.5f}, 0);
    m_pOther->SetOrientation(Vector{0.0f, 1.0f, 0.0f});
    const uint32_t other = m_pOther->GetObjectId();
    // One row for each command call. Script arguments are pushed last to first, so the line just
    // before CallCommand holds the first argument. In the first row 3 is pushed before the object,
    // and the action then lists the object ahead of the 3.
    const struct Case
    {
        const char* name;
        std::string code;
        int32_t action;
        // True when the action must come before the one already waiting, false when it must come
        // after it.
        bool front;
        // In the order in which the action stores them, which is not the order of the pushes. Some
        // entries are no script argument at all, such as the closing I(1) of the facing action.
        std::vector<scripttest::ActionParam> params;
    } cases[] = {
        {"ActionJumpToObject", "PushConstant int 3\n" + Object(other) + "CallCommand 196 2", AI_ACTION_JUMP_TO_OBJECT,
         false, {O(other), I(3)}},
        {"ActionJumpToObjectAtFront", "PushConstant int 3\n" + Object(other) + "CallCommand 385 2",
         AI_ACTION_JUMP_TO_OBJECT, true, {O(other), I(3)}},
        {"ActionJumpToLocation", "PushConstant int 1\n" + LocationOf(other) + "CallCommand 214 2",
         AI_ACTION_JUMP_TO_POINT, false,
         {F(4.0f), F(5.0f), F(0.5f), O(m_nArea), I(1), F(20.0f), F(0.0f), F(1.0f)}},
        {"ActionJumpToLocationAtFront", "PushConstant int 0\n" + LocationOf(other) + "CallCommand 313 2",
         AI_ACTION_JUMP_TO_POINT, true,
         {F(4.0f), F(5.0f), F(0.5f), O(m_nArea), I(0), F(20.0f), F(0.0f), F(1.0f)}},
        // A location of no area is taken in the caller's own area; the action keeps the location's area.
        {"ActionJumpToLocation, no area", "PushConstant int 0\n" + LocationOf(kInvalidObjectId) + "CallCommand 214 2",
         AI_ACTION_JUMP_TO_POINT, false,
         {F(0.0f), F(0.0f), F(0.0f), O(kInvalidObjectId), I(0), F(20.0f), F(0.0f), F(0.0f)}},
        {"ActionPlayAnimation",
         "PushConstant float 2.0\nPushConstant float 1.5\nPushConstant int 38\nCallCommand 40 3",
         AI_ACTION_PLAY_ANIMATION, false, {I(38), F(1.5f), F(2.0f), I(1)}},
        {"ActionPlayAnimationAtFront",
         "PushConstant float 2.0\nPushConstant float 1.5\nPushConstant int 38\nCallCommand 300 3",
         AI_ACTION_PLAY_ANIMATION, true, {I(38), F(1.5f), F(2.0f), I(1)}},
        {"ActionPlayAnimationEx, four arguments",
         "PushConstant float 0.25\nPushConstant float 2.0\nPushConstant float 1.5\nPushConstant int 38\n"
         "CallCommand 1033 4",
         AI_ACTION_PLAY_ANIMATION, true, {I(38), F(1.5f), F(2.0f), I(1), F(0.25f)}},
        {"ActionPlayAnimationEx, five arguments",
         "PushConstant int 6\nPushConstant float 0.25\nPushConstant float 2.0\nPushConstant float 1.5\n"
         "PushConstant int 38\nCallCommand 1033 5",
         AI_ACTION_PLAY_ANIMATION, true, {I(38), F(1.5f), F(2.0f), I(1), F(0.25f), I(6)}},
        {"ActionFaceObject", "PushConstant int 2\n" + Object(other) + "CallCommand 160 2", AI_ACTION_SET_FACING,
         false, {O(other), I(2), I(1)}},
        // Kind 4 is cast as kind 5; the target's place is taken now.
        {"CastSpell", "PushConstant int 4\nPushConstant int 3\n" + Object(other) + "CallCommand 234 3",
         AI_ACTION_CAST_SPELL_OBJECT, false, {I(3), O(other), F(4.0f), F(5.0f), F(0.5f), I(5)}},
        {"CastSpell, kind 2", "PushConstant int 2\nPushConstant int 3\n" + Object(other) + "CallCommand 234 3",
         AI_ACTION_CAST_SPELL_OBJECT, false, {I(3), O(other), F(4.0f), F(5.0f), F(0.5f), I(2)}},
    };
    CGameObject_AI& ai = *m_pCaller->GetAI();
    // Held in named variables because AddAction is given their addresses; both have to exist for
    // as long as the calls in the loop.
    const float seconds = 9.0f;
    const int32_t count = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, the action of the previous row would still be queued and the comparison
        // with exactly two entries would fail.
        ai.ClearAllActions();
        // The wait serves as a marker. With an empty queue, adding in front and adding behind
        // would give the same result, and the test could not tell command 196 from 385.
        ASSERT_EQ(ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &count}}), 1);
        ASSERT_EQ(Run(c.code, m_pCaller->GetObjectId()), 0);
        // Command 385 has to give jump, wait; command 196 has to give wait, jump. Comparing the
        // whole list also catches an action that was queued twice or replaced the wait.
        const std::vector<int32_t> expected =
            c.front ? std::vector<int32_t>{c.action, AI_ACTION_WAIT} : std::vector<int32_t>{AI_ACTION_WAIT, c.action};
        ASSERT_EQ(QueuedIds(ai), expected);
        // The new action sits at index 0 if it went to the front and at index 1 behind the wait.
        // The ASSERT above guarantees that this index exists.
        scripttest::ExpectActionParams(*QueuedAt(ai, c.front ? 0 : 1), c.params);
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0) << "every argument is taken, nothing is pushed";
    }
}

// Callers that may not act, and casts that have nothing to cast at, queue nothing and let the script go on; a
// missing argument is a pop failure.
TEST_F(CreatureCommandsTest, ActionCommandsQueueNothingForCallersAndTargetsThatCannotAct)
{
    const uint32_t other = m_pOther->GetObjectId();
    // The three snippets are shared by the table and the loops below, so the same code that queues
    // an action in the test above is shown to queue none here.
    const std::string jump = "PushConstant int 0\n" + LocationOf(other) + "CallCommand 214 2";
    const std::string jumpToObject = "PushConstant int 0\n" + Object(other) + "CallCommand 196 2";
    const std::string animation = "PushConstant float 2.0\nPushConstant float 1.0\nPushConstant int 38\nCallCommand 40 3";
    // Pushes the kind first and the target last, so the target is the first argument and the kind
    // the third. The middle value stays at 3, leaving just the target and the kind to vary.
    const auto cast = [&](uint32_t target, int32_t kind) {
        return "PushConstant int " + std::to_string(kind) + "\nPushConstant int 3\n" + Object(target) +
               "CallCommand 234 3";
    };
    // Each row changes a single condition: the valid-caller flag, the caller's status, the kind of
    // the cast or its target.
    struct Case
    {
        const char* name;
        std::string code;
        // Passed on to Run as the valid-caller flag. With 0 the caller's id is still given, so it
        // is the flag and not an unknown id that stops the command.
        int32_t valid;
        // Done before the run, undone after it.
        int status;
    };
    const Case cases[] = {
        {"jump, caller flag not valid", jump, 0, -1},
        {"animation, caller flag not valid", animation, 0, -1},
        {"cast, caller flag not valid", cast(other, 1), 0, -1},
        {"animation, caller dying", animation, 1, CCreature::kStatusDying},
        {"animation, caller dead", animation, 1, CCreature::kStatusDead},
        {"cast, kind 7", cast(other, 7), 1, -1},
        {"cast, kind -1", cast(other, -1), 1, -1},
        {"cast at the area", cast(m_nArea, 1), 1, -1},
        {"cast at nothing", cast(kInvalidObjectId, 1), 1, -1},
    };
    CGameObject_AI& ai = *m_pCaller->GetAI();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A status of -1 stands for no change, so just the rows for the dying and the dead caller
        // touch the creature.
        if (c.status >= 0)
            m_pCaller->SetStatus(c.status, 1, -1, 2.0f);
        EXPECT_EQ(Run(c.code, m_pCaller->GetObjectId(), c.valid), 0);
        // The queue is not emptied between rows, so the count has to stay at 0 through the whole
        // table. The result of 0 alone would not tell a refused command from a successful one.
        EXPECT_EQ(ai.GetQueuedActionCount(), 0);
        if (c.status >= 0)
            m_pCaller->SetStatus(c.status, 0, -1, 2.0f);
    }

    // The area runs scripts too, but only a creature jumps; a creature whose AI is switched off queues nothing.
    for (const std::string& code : {jump, jumpToObject})
        EXPECT_EQ(Run(code, m_nArea), 0);
    // With the AI off the same creature and the same snippets are used as before, so the switch is
    // the one thing that differs. The cast here has kind 1 and a real target, which rules out the
    // refusals of the table.
    ai.SetAIActive(0);
    for (const std::string& code : {jump, jumpToObject, animation, cast(other, 1)})
        EXPECT_EQ(Run(code, m_pCaller->GetObjectId()), 0);
    ai.SetAIActive(1);
    // The counter belongs to the caller's AI and is read once, after the AI is on again, for the
    // four kinds of command tried in the loop.
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);

    // Three arguments are announced but one is pushed. The animation number is there, and the next
    // pop finds nothing.
    EXPECT_EQ(Run("PushConstant int 38\nCallCommand 40 3", m_pCaller->GetObjectId()), VM_ERROR_POP_FAILED);
    // Here the number of arguments is right and the type is wrong: the topmost value is an int
    // where the command takes a location.
    EXPECT_EQ(Run("PushConstant int 0\nPushConstant int 0\nCallCommand 214 2", m_pCaller->GetObjectId()),
              VM_ERROR_POP_FAILED)
        << "an int is no location";
    EXPECT_EQ(Run(LocationOf(other) + "CallCommand 214 2", m_pCaller->GetObjectId()), VM_ERROR_POP_FAILED)
        << "no flag after the location";
}

// Facing in degrees around the vertical, the turns scripts give, and the facing target.
TEST_F(CreatureCommandsTest, FacingIsReadInDegreesAndSetByAngleByPointAndByTarget)
{
    const uint32_t caller = m_pCaller->GetObjectId();
    // The answer runs from 0 up to 360 counterclockwise from the x axis. The last row shows that z
    // is ignored and that the vector need not have length 1: 0.5 and -0.5 lie at -45 degrees,
    // which is given as 315.
    const struct
    {
        Vector facing;
        float degrees;
    } facings[] = {{{1, 0, 0}, 0.0f}, {{0, 1, 0}, 90.0f}, {{-1, 0, 0}, 180.0f}, {{0, -1, 0}, 270.0f},
                   {{0.5f, -0.5f, 0.9f}, 315.0f}};
    for (const auto& f : facings)
    {
        m_pCaller->SetOrientation(f.facing);
        // The angle is worked out in floats, so it is compared with a small tolerance.
        EXPECT_NEAR(Value(Object(caller) + "CallCommand 28 1", true), f.degrees, 1e-3f) << f.degrees;
    }
    // -1 lies outside the range of real angles, so a script can tell a lost object from one that
    // faces along the x axis.
    EXPECT_EQ(Value(Object(kInvalidObjectId) + "CallCommand 28 1", true), -1.0f);

    // The creature is given the way to turn to; its update turns it.
    const auto next = [&] { return Vector{m_pCaller->m_vNextFacing.x, m_pCaller->m_vNextFacing.y, 0.0f}; };
    // Checks the direction the creature is to turn to, not the one it has now. No update runs in
    // this test, so GetOrientation would still give the last vector set in the loop above.
    const auto expectNext = [&](float x, float y) {
        EXPECT_NEAR(next().x, x, 1e-5f);
        EXPECT_NEAR(next().y, y, 1e-5f);
    };
    // Chosen to make the directions easy to follow: a point at (1, 1) is no distance away, and one
    // at (5, 1) lies straight along x.
    m_pCaller->SetPosition(Vector{1.0f, 1.0f, 0.0f}, 0);
    // 90 degrees becomes the cosine and sine of the angle, so x 0 and y 1.
    ASSERT_EQ(Run("PushConstant float 90.0\nCallCommand 10 1", caller), 0);
    expectNext(0.0f, 1.0f);
    // A point on its own spot turns nothing; another point turns it toward it.
    ASSERT_EQ(Run("PushConstant float 1.0\nPushConstant float 1.0\nPushConstant float 0.0\nCallCommand 143 1", caller),
              0);
    // The difference to its own position is zero and has no direction, so the facing asked for by
    // the earlier command must survive.
    expectNext(0.0f, 1.0f);
    // The three floats make up one vector, which counts as a single argument, and they are pushed
    // x first. From (1, 1) to (5, 1) the difference is (4, 0), brought to length 1 as (1, 0).
    ASSERT_EQ(Run("PushConstant float 5.0\nPushConstant float 1.0\nPushConstant float 0.0\nCallCommand 143 1", caller),
              0);
    expectNext(1.0f, 0.0f);
    // Without the valid-caller flag nothing turns; all four arguments are taken.
    ASSERT_EQ(Run("PushConstant float 180.0\nCallCommand 10 1", caller, 0), 0);
    // 180 degrees would have given (-1, 0). The old value shows that the command was ignored
    // although the script itself ended normally.
    expectNext(1.0f, 0.0f);
    // The angle is on top as the first argument; the other three follow below it. 270 degrees
    // gives x 0 and y -1.
    ASSERT_EQ(Run("PushConstant int 0\n" + Object(caller) + "PushConstant int 1\nPushConstant float 270.0\nCallCommand 10 4",
                  caller),
              0);
    expectNext(0.0f, -1.0f);
    // Run does not clean up, so an empty stack means that the command itself took the extra
    // arguments.
    EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0);

    // The facing target: the creature keeps turning to it; the invalid id lets go.
    m_pOther->SetPosition(Vector{1.0f, 6.0f, 0.0f}, 0);
    m_pOther->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    const uint32_t other = m_pOther->GetObjectId();
    // The creature that turns is the first argument and the one to look at is the second, so the
    // target is pushed first. No caller is given: this command acts on the creature named, not on
    // the one running the script.
    ASSERT_EQ(Run(Object(other) + Object(caller) + "CallCommand 146 2", kInvalidObjectId, 0), 0);
    EXPECT_EQ(m_pCaller->GetAI()->GetLockOnTarget(), other);
    ASSERT_EQ(Run(Object(kInvalidObjectId) + Object(caller) + "CallCommand 146 2", kInvalidObjectId, 0), 0);
    EXPECT_EQ(m_pCaller->GetAI()->GetLockOnTarget(), kInvalidObjectId);
    // The area is no creature: nothing to turn.
    ASSERT_EQ(Run(Object(other) + Object(m_nArea) + "CallCommand 146 2", kInvalidObjectId, 0), 0);
    // The creature is on the stack but there is nothing below it for the target.
    EXPECT_EQ(Run(Object(caller) + "CallCommand 146 2", kInvalidObjectId, 0), VM_ERROR_POP_FAILED);
}

// Death, appearance and head rows, and the statuses scripts switch by number.
TEST_F(CreatureCommandsTest, StateQueriesAnswerForCreaturesAndGiveTheirDefaultsOtherwise)
{
    const uint32_t creature = m_pOther->GetObjectId();
    // Reads the answer as an int, so 0 and 1 are the alive and dead results the checks below
    // compare with.
    const auto isDead = [&](uint32_t id) { return Value(Object(id) + "CallCommand 140 1"); };
    EXPECT_EQ(isDead(creature), 0.0f);
    EXPECT_EQ(isDead(m_nArea), 0.0f) << "an area has its own dead test";
    EXPECT_EQ(isDead(kInvalidObjectId), 1.0f) << "what is gone counts as dead";
    // Either status alone must count as dead. The first is taken off before the second is set, so
    // the second pass does not lean on the first.
    for (const int status : {CCreature::kStatusDying, CCreature::kStatusDead})
    {
        m_pOther->SetStatus(status, 1, -1, 2.0f);
        EXPECT_EQ(isDead(creature), 1.0f) << status;
        m_pOther->SetStatus(status, 0, -1, 2.0f);
    }

    // Appearance and head get different numbers, so that a command reading the wrong one of the
    // two would be noticed.
    m_pOther->SetAppearanceOverride(2);
    m_pOther->m_nHeadTypeOverride = 4;
    EXPECT_EQ(Value(Object(creature) + "CallCommand 109 1"), 2.0f);
    EXPECT_EQ(Value(Object(creature) + "CallCommand 119 1"), 4.0f);
    // An object of another kind and no object at all give the same answer, -1.
    for (const uint32_t other : {m_nArea, kInvalidObjectId})
    {
        EXPECT_EQ(Value(Object(other) + "CallCommand 109 1"), -1.0f);
        EXPECT_EQ(Value(Object(other) + "CallCommand 119 1"), -1.0f);
    }

    // Pairs a command number with the number of the status it must switch.
    const struct
    {
        int32_t command;
        int status;
    } switches[] = {{568, 94}, {1052, 88}, {1053, 89}, {1051, 49}};
    for (const auto& s : switches)
    {
        SCOPED_TRACE(s.command);
        // Holds just the object and the call. Putting a value in front makes a complete script,
        // and running it bare leaves the value out, as the last check in the loop does.
        const std::string call = Object(creature) + "CallCommand " + std::to_string(s.command) + " 2";
        ASSERT_EQ(Run("PushConstant int 1\n" + call, kInvalidObjectId, 0), 0);
        // On is checked as well as off, since a command that did nothing would pass the second
        // check alone.
        EXPECT_TRUE(m_pOther->HasStatus(s.status));
        ASSERT_EQ(Run("PushConstant int 0\n" + call, kInvalidObjectId, 0), 0);
        EXPECT_FALSE(m_pOther->HasStatus(s.status));
        EXPECT_EQ(Run(call, kInvalidObjectId, 0), VM_ERROR_POP_FAILED);
    }

    // The player's own two statuses, on the campaign's player.
    for (const auto& s : {std::pair{1003, 54}, std::pair{1055, 92}})
    {
        // No object is pushed and there is no caller, so the command has to find the player
        // through the campaign by itself.
        ASSERT_EQ(Run("PushConstant int 1\nCallCommand " + std::to_string(s.first) + " 1", kInvalidObjectId, 0), 0);
        EXPECT_TRUE(m_pPlayer->HasStatus(s.second)) << s.first;
        ASSERT_EQ(Run("PushConstant int 0\nCallCommand " + std::to_string(s.first) + " 1", kInvalidObjectId, 0), 0);
        EXPECT_FALSE(m_pPlayer->HasStatus(s.second)) << s.first;
    }

    // The creature does not have status 90 yet, and the answer is -1. Once the status is set, the
    // command gives back the third value passed to SetStatus, here 7.
    EXPECT_EQ(Value(Object(creature) + "CallCommand 318 1"), -1.0f);
    m_pOther->SetStatus(90, 1, 7, 2.0f);
    EXPECT_EQ(Value(Object(creature) + "CallCommand 318 1"), 7.0f);
    EXPECT_EQ(Value(Object(m_nArea) + "CallCommand 318 1"), -1.0f);
}

// Meters read as whole numbers, bases set with the meter refilled, the minimum health, and the player's own
// values; other objects give the defaults.
TEST_F(CreatureCommandsTest, MeterAndPlayerValuesAreReadAndSetOnTheRightCreatures)
{
    const uint32_t creature = m_pOther->GetObjectId();
    const uint32_t player = m_pPlayer->GetObjectId();
    const auto call = [](uint32_t id, int32_t command) {
        return Object(id) + "CallCommand " + std::to_string(command) + " 1";
    };
    // The health base goes to 40 and the second meter's base to 12. The table below expects each
    // number twice, since the current value is raised along with the base.
    ASSERT_EQ(Run("PushConstant int 40\n" + Object(creature) + "CallCommand 156 2", kInvalidObjectId, 0), 0);
    ASSERT_EQ(Run("PushConstant int 12\n" + Object(creature) + "CallCommand 1046 2", kInvalidObjectId, 0), 0);
    // Any value but 0 would do; 5 is used to show that command 566 answers with a plain 1 and not
    // with the stored number.
    m_pOther->m_bInCombat = 5;
    // The last column is what the area answers for the same command.
    const struct
    {
        int32_t command;
        float creature;
        float other;
    } reads[] = {{49, 40.0f, 0.0f}, {50, 40.0f, 0.0f}, {909, 12.0f, 0.0f}, {907, 12.0f, 0.0f}, {566, 1.0f, 0.0f}};
    for (const auto& r : reads)
    {
        EXPECT_EQ(Value(call(creature, r.command)), r.creature) << r.command;
        EXPECT_EQ(Value(call(m_nArea, r.command)), r.other) << r.command;
    }
    // Health runs down to 25 and is truncated; SetHealthBase refills it even to a lower base.
    m_pOther->SetHealth(25);
    EXPECT_EQ(Value(call(creature, 49)), 25.0f);
    ASSERT_EQ(Run("PushConstant int 30\n" + Object(creature) + "CallCommand 156 2", kInvalidObjectId, 0), 0);
    EXPECT_EQ(Value(call(creature, 49)), 30.0f);
    // A protected creature, which may not die, is refilled too: the base's own health is no death.
    m_pOther->SetHealth(10);
    m_pOther->SetFlagBits(OBJECT_FLAG_PLOT, 1);
    ASSERT_EQ(Run("PushConstant int 50\n" + Object(creature) + "CallCommand 156 2", kInvalidObjectId, 0), 0);
    EXPECT_EQ(Value(call(creature, 49)), 50.0f);
    m_pOther->SetFlagBits(OBJECT_FLAG_PLOT, 0);

    ASSERT_EQ(Run("PushConstant int 6\n" + Object(creature) + "CallCommand 716 2", kInvalidObjectId, 0), 0);
    EXPECT_EQ(Value(call(creature, 715)), 6.0f);
    EXPECT_EQ(Run(Object(creature) + "CallCommand 716 2", kInvalidObjectId, 0), VM_ERROR_POP_FAILED)
        << "a missing value is a failed pop like any other";
    // The failed call must leave the stored value untouched, so the 6 from before is read again.
    EXPECT_EQ(Value(call(creature, 715)), 6.0f);
    ClearScreenText(); // the debug line the setter put up

    // Focus: maximum 100, 50 held, 4 packets: two packets filled, ten segments of twenty.
    m_pOther->m_FocusMeter.SetMaximum(100.0f);
    m_pOther->m_FocusMeter.SetCurrent(50.0f);
    m_pOther->SetFocusPackets(4);
    // Three of these commands answer with ints and three with floats. The flag has to match,
    // because Value reads a different member of the stack entry for each.
    const struct
    {
        int32_t command;
        bool isFloat;
        float value;
    } focus[] = {{908, false, 100.0f}, {910, false, 50.0f}, {913, false, 20.0f},
                 {914, true, 4.0f},    {912, true, 2.0f},   {911, true, 10.0f}};
    for (const auto& f : focus)
    {
        EXPECT_FLOAT_EQ(Value(call(creature, f.command), f.isFloat), f.value) << f.command;
        EXPECT_FLOAT_EQ(Value(call(m_nArea, f.command), f.isFloat), 0.0f) << f.command;
    }

    EXPECT_EQ(Value(call(player, 217)), 1.0f);
    EXPECT_EQ(Value(call(creature, 217)), 0.0f);
    // This command leaves an object, which Value cannot return, so the stack entry is read
    // directly.
    Run("CallCommand 548 0", kInvalidObjectId, 0);
    ASSERT_EQ(Machine()->m_Stack.m_nStackPointer, 1);
    EXPECT_EQ(Machine()->m_Stack.m_pValues[0].m_nObject, player);

    // Three different inputs, one of them 0, to tell the attributes apart and to reach the lower
    // limit.
    m_pPlayer->SetAttributes(3, 0, 5);
    auto* pPlayer = m_pPlayer->AsPlayerCreature();
    pPlayer->m_nClass = 2;
    pPlayer->m_nLevel = 7;
    // The object is on top as the first argument, and the number of the attribute lies below it.
    const auto attribute = [&](uint32_t id, int32_t which) {
        return Value("PushConstant int " + std::to_string(which) + "\n" + Object(id) + "CallCommand 139 2");
    };
    EXPECT_EQ(attribute(player, 0), 3.0f);
    EXPECT_EQ(attribute(player, 1), 1.0f) << "an attribute is at least 1";
    EXPECT_EQ(attribute(player, 2), 5.0f);
    // Numbers run from 0 to 2, so 3 names no attribute. The answer 0 cannot be mistaken for a
    // value, as the player's attributes do not go below 1.
    EXPECT_EQ(attribute(player, 3), 0.0f);
    EXPECT_EQ(attribute(creature, 0), 0.0f);
    EXPECT_EQ(Value(call(player, 341)), 2.0f);
    EXPECT_EQ(Value(call(player, 343)), 7.0f);
    // Class and level give -1 for a creature that is not the player, while the attributes above
    // give 0, so scripts must test for a different number.
    EXPECT_EQ(Value(call(creature, 341)), -1.0f);
    EXPECT_EQ(Value(call(creature, 343)), -1.0f);
}

// The player's henchman records: read and set by index, with the defaults outside 0..12.
TEST_F(CreatureCommandsTest, HenchmanRecordsAreReadAndSetByIndexWithinTheThirteen)
{
    auto* pPlayer = m_pPlayer->AsPlayerCreature();
    // Index 4 lies inside the list, and the three values written into the record differ, so a
    // command that reads the wrong member gives itself away.
    CHenchmanRecord* pRecord = &pPlayer->m_aHenchmanRecords[4];
    pRecord->m_nState = 3;
    pRecord->m_nState2 = 6;
    pRecord->m_nLevel = 9;
    // Pushes b before a, which makes a the first argument. int2(4, 1) therefore means henchman 4
    // with a second argument of 1.
    const auto int2 = [](int32_t a, int32_t b) {
        return "PushConstant int " + std::to_string(b) + "\nPushConstant int " + std::to_string(a) + "\n";
    };
    EXPECT_EQ(Value("PushConstant int 4\nCallCommand 308 1"), 3.0f) << "the first state by default";
    EXPECT_EQ(Value(int2(4, 1) + "CallCommand 308 2"), 6.0f);
    // 13 is one past the last record. The state answers 0 here but the level, checked below,
    // answers -1.
    EXPECT_EQ(Value("PushConstant int 13\nCallCommand 308 1"), 0.0f);
    EXPECT_EQ(Value("PushConstant int 4\nCallCommand 315 1"), 9.0f);
    EXPECT_EQ(Value("PushConstant int 13\nCallCommand 315 1"), -1.0f);
    EXPECT_EQ(Value("PushConstant int -1\nCallCommand 315 1"), -1.0f);

    // The three setters write to three different members of the same record, and all are checked
    // afterwards, so a write to a neighbour would be seen.
    ASSERT_EQ(Run(int2(4, 1) + "CallCommand 1045 2", kInvalidObjectId, 0), 0);
    ASSERT_EQ(Run(int2(4, 2) + "CallCommand 1019 2", kInvalidObjectId, 0), 0);
    ASSERT_EQ(Run(int2(4, 19880) + "CallCommand 292 2", kInvalidObjectId, 0), 0);
    EXPECT_EQ(pRecord->m_nFollowPlayer, 1);
    EXPECT_EQ(pRecord->m_nHmPortType, 2);
    EXPECT_EQ(pRecord->m_nLockedLine, 19880);
    // With an index outside the records the setters still take both arguments and let the script
    // go on.
    for (const int32_t command : {1045, 1019, 292})
        EXPECT_EQ(Run(int2(13, 5) + "CallCommand " + std::to_string(command) + " 2", kInvalidObjectId, 0), 0);
    // This switch belongs to the player as a whole, so the command takes a value and no index.
    ASSERT_EQ(Run("PushConstant int 1\nCallCommand 321 1", kInvalidObjectId, 0), 0);
    EXPECT_EQ(pPlayer->m_nHenchLock, 1);
}

// An application with a focus creature the test names.
class FocusingApplication : public IApplication
{
public:
    // Remembers whichever application the hub had, which may be none. The member is initialised
    // before the constructor's body replaces the hub's pointer; the other way round the object
    // would remember itself.
    FocusingApplication() : m_pPrevious(GameObjectServices::Hub().m_pApplication)
    {
        GameObjectServices::Hub().m_pApplication = this;
    }
    // Puts the earlier pointer back, so that the hub does not keep the address of an object that
    // has gone out of scope.
    ~FocusingApplication() override { GameObjectServices::Hub().m_pApplication = m_pPrevious; }
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    // Answers from the public member each time, so a test can change the focus while the
    // application stays installed.
    uint32_t GetFocusCreatureId() const override { return m_nFocusId; }

    // Borrowed from the hub and not deleted here.
    IApplication* m_pPrevious;
    uint32_t m_nFocusId = kInvalidObjectId;
};

// The profile values: the social values set and read back, the values a creature without a blueprint has, the
// gender of anything found, the values no longer kept; each takes its object off the stack.
TEST_F(CreatureCommandsTest, ProfileValuesAreReadAndSetWithTheirDefaults)
{
    const uint32_t creature = m_pOther->GetObjectId();
    // For commands that take the object as their single argument and answer with an int.
    const auto read = [&](int32_t command, uint32_t id) {
        return Value(Object(id) + "CallCommand " + std::to_string(command) + " 1");
    };
    // Returns the interpreter's result, so a test can tell a command that was ignored, which gives
    // 0, from one that failed.
    const auto set = [&](int32_t command, uint32_t id, int32_t value) {
        return Run("PushConstant int " + std::to_string(value) + "\n" + Object(id) + "CallCommand " +
                       std::to_string(command) + " 2",
                   kInvalidObjectId, 0);
    };
    // Setter and getter of the same value side by side. One of the numbers is negative, to show
    // that the sign survives the way in and out.
    const struct
    {
        int32_t setter, getter, value;
    } social[] = {{277, 276, 7}, {279, 278, -3}, {281, 280, 12}};
    for (const auto& c : social)
    {
        SCOPED_TRACE(c.getter);
        EXPECT_EQ(read(c.getter, creature), 0.0f);
        ASSERT_EQ(set(c.setter, creature, c.value), 0);
        EXPECT_EQ(read(c.getter, creature), float(c.value));
        EXPECT_EQ(read(c.getter, m_nArea), 0.0f);
        // Setting a value on the area is accepted by the interpreter and has no effect on the
        // creature, as the members checked after the loop confirm.
        EXPECT_EQ(set(c.setter, m_nArea, 5), 0);
        EXPECT_EQ(Run(Object(creature) + "CallCommand " + std::to_string(c.setter) + " 2", kInvalidObjectId, 0),
                  VM_ERROR_POP_FAILED);
    }
    // Checked after all three setters have run. Had one of them written to another's member, one
    // of these numbers would be wrong.
    EXPECT_EQ(m_pOther->m_nCharm, 7);
    EXPECT_EQ(m_pOther->m_nIntimidate, -3);
    EXPECT_EQ(m_pOther->m_nIntuition, 12);

    // One switch is set to 1 and the other to 3; the table expects the 3 back as it is, not
    // reduced to 1.
    m_pOther->m_bObtainPowerUp = 1;
    m_pOther->m_bUseDefaultStyleAI = 3;
    const struct
    {
        int32_t command;
        float creature, other;
    } reads[] = {
        {866, 1.0f, 0.0f},  // takes power-ups
        {1037, 0.0f, 0.0f}, // auto-balance: no blueprint
        {1014, 0.0f, 0.0f}, // rank: no blueprint
        {1008, 1.0f, 0.0f}, // dies the default way unless told otherwise
        {862, 3.0f, 0.0f},  // the style's default AI
        {1056, 0.0f, 0.0f}, // no focus mode without an application
        {409, 0.0f, 0.0f},  {496, 0.0f, 0.0f}, {545, 0.0f, 0.0f},
    };
    for (const auto& r : reads)
    {
        SCOPED_TRACE(r.command);
        EXPECT_EQ(read(r.command, creature), r.creature);
        EXPECT_EQ(read(r.command, m_nArea), r.other);
        // Even commands whose answer is a fixed 0 have to take their object, so a call with an
        // empty stack fails.
        EXPECT_EQ(Run("CallCommand " + std::to_string(r.command) + " 0", kInvalidObjectId, 0), VM_ERROR_POP_FAILED);
    }
    // Focus mode is on while the application records a focus creature; only creatures are asked.
    {
        // The inner block limits how long the application is installed; its destructor takes it
        // out of the hub at the closing brace.
        FocusingApplication application;
        EXPECT_EQ(read(1056, creature), 0.0f);
        // The focus is on the player while the question is put about another creature, and the
        // answer is still 1. The command asks whether there is a focus creature at all, not
        // whether it is the one named.
        application.m_nFocusId = m_pPlayer->GetObjectId();
        EXPECT_EQ(read(1056, creature), 1.0f);
        EXPECT_EQ(read(1056, m_nArea), 0.0f);
    }
    // Gender: anything found answers (the area has none of its own); an id that names nothing gives -1.
    EXPECT_EQ(read(358, m_nArea), 0.0f);
    EXPECT_EQ(read(358, kInvalidObjectId), -1.0f);
    EXPECT_EQ(Value("CallCommand 81 0"), 0.0f);
}

// Focus in packets uses the whole packets only: 50 of 100 over 4.7 packets fills 2.0 of them.
TEST_F(CreatureCommandsTest, FocusFillCountsWholePackets)
{
    // Loading the meter from a built GFF gives it a fractional packet count of 4.7. The test above
    // sets a whole number through SetFocusPackets and would not show the rounding.
    const vesktest::Bytes image = vesktest::BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldFloat(&top, 100.0f, "STAT_MAX");
        gff.WriteFieldFloat(&top, 50.0f, "STAT_CUR");
        gff.WriteFieldFloat(&top, 4.7f, "PACKETS");
    });
    vesktest::ServicedGff gff(image, "TST ");
    ASSERT_EQ(gff.Result(), 1);
    CResStruct top;
    ASSERT_TRUE(gff.GetTopLevelStruct(&top));
    // Must succeed before the checks below mean anything, since they describe the loaded numbers.
    ASSERT_EQ(m_pOther->m_FocusMeter.LoadFocus(&gff, &top), 1);
    const uint32_t creature = m_pOther->GetObjectId();
    // The fraction is dropped, not rounded: 4.7 counts as 4.
    EXPECT_FLOAT_EQ(Value(Object(creature) + "CallCommand 914 1", true), 4.0f);
    // With four whole packets one holds 100 / 4 = 25, and 50 / 25 = 2. Dividing by 4.7 would have
    // given 2.35.
    EXPECT_FLOAT_EQ(Value(Object(creature) + "CallCommand 912 1", true), 2.0f);
    // The segments do not depend on the packets: half of the meter is half of the 20 segments.
    EXPECT_FLOAT_EQ(Value(Object(creature) + "CallCommand 911 1", true), 10.0f);
    EXPECT_EQ(Value(Object(creature) + "CallCommand 913 1"), 20.0f);
}

// The alignment of the player: kept within 0..255, with the statuses that tell which way it went; the same
// value again changes nothing at all.
TEST_F(CreatureCommandsTest, AlignmentIsHeldWithinAByteAndReportsItsWay)
{
    const uint32_t player = m_pPlayer->GetObjectId();
    const auto set = [&](uint32_t id, int32_t value) {
        return Run("PushConstant int " + std::to_string(value) + "\n" + Object(id) + "CallCommand 124 2",
                   kInvalidObjectId, 0);
    };
    // The statuses stay on once they are set, so they have to be removed before each case;
    // otherwise one left from the case before could satisfy the check.
    const auto clearStatuses = [&] {
        for (const int status : {80, 82, 83})
            m_pPlayer->SetStatus(status, 0, -1, 2.0f);
    };
    // The untouched start value, from which the first case goes up.
    EXPECT_EQ(Value(Object(player) + "CallCommand 125 1"), 127.0f);
    const struct
    {
        // The order of the rows matters, since each starts from what the one before stored: 127 to
        // 300 is kept at 255 and went up, 255 to -5 is kept at 0 and went down, 0 to 40 went up.
        // Status 83 tells of a rise, 82 of a fall, and 80 is set for both.
        int32_t value, stored, status;
    } cases[] = {{300, 255, 83}, {-5, 0, 82}, {40, 40, 83}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        clearStatuses();
        ASSERT_EQ(set(player, c.value), 0);
        EXPECT_EQ(Value(Object(player) + "CallCommand 125 1"), float(c.stored));
        EXPECT_TRUE(m_pPlayer->HasStatus(c.status));
        EXPECT_TRUE(m_pPlayer->HasStatus(80));
    }
    clearStatuses();
    // 40 is what the last row stored, so there is no change to report and the three statuses stay
    // off.
    ASSERT_EQ(set(player, 40), 0);
    EXPECT_FALSE(m_pPlayer->HasStatus(80) || m_pPlayer->HasStatus(82) || m_pPlayer->HasStatus(83));
    // Only the player has an alignment.
    ASSERT_EQ(set(m_pOther->GetObjectId(), 3), 0);
    EXPECT_EQ(Value(Object(m_pOther->GetObjectId()) + "CallCommand 125 1"), -1.0f);
    // The creature does hold a number of its own, which the command left at its start value; the
    // script just cannot see it.
    EXPECT_EQ(m_pOther->GetAlignment(), 127);
}

// The known styles by position, and the combat settings scripts give a creature that is not the player.
TEST_F(CreatureCommandsTest, KnownStylesAndCombatSettingsStayWithinTheirRanges)
{
    const uint32_t creature = m_pOther->GetObjectId();
    // Two styles, one with a negative id. They let the test tell a position beyond the end from a
    // position whose style has no usable id, though both are answered with -1.
    for (const int32_t id : {4, -2})
    {
        auto style = std::make_unique<CStyleDescriptor>();
        style->m_nStyleId = id;
        // The creature takes over the descriptor, so the local pointer is empty from here on.
        m_pOther->m_lstStyles.push_back(std::move(style));
    }
    // The object is the first argument and the position in the list the second, so the position is
    // pushed first.
    const auto known = [&](uint32_t id, int32_t index) {
        return Value("PushConstant int " + std::to_string(index) + "\n" + Object(id) + "CallCommand 501 2");
    };
    EXPECT_EQ(known(creature, 0), 4.0f);
    EXPECT_EQ(known(creature, 1), -1.0f) << "a negative id";
    EXPECT_EQ(known(creature, 2), -1.0f) << "at the list's length";
    EXPECT_EQ(known(creature, -1), -1.0f);
    EXPECT_EQ(known(m_nArea, 0), -1.0f);

    const auto set = [&](int32_t command, uint32_t id, int32_t value) {
        return Run("PushConstant int " + std::to_string(value) + "\n" + Object(id) + "CallCommand " +
                       std::to_string(command) + " 2",
                   kInvalidObjectId, 0);
    };
    ASSERT_EQ(set(768, creature, 6), 0);
    // 3 is accepted first and the two rejected values follow. If either of them were stored, or
    // reset the setting, the 3 would no longer be found below.
    ASSERT_EQ(set(792, creature, 3), 0);
    ASSERT_EQ(set(792, creature, 4), 0);
    ASSERT_EQ(set(792, creature, -1), 0);
    // The setting is kept in a byte: 0x1FE is 510, and its low eight bits are 0xFE.
    ASSERT_EQ(set(867, creature, 0x1FE), 0);
    EXPECT_EQ(m_pOther->m_nCombatTeam, 6);
    EXPECT_EQ(m_pOther->m_nFavoredMove, 3) << "4 and -1 are no favoured moves";
    EXPECT_EQ(m_pOther->m_bObtainPowerUp, 0xFE);
    // Besides storing the number, this command makes sure that the creature has a combat AI, which
    // the pointer check below relies on.
    ASSERT_EQ(set(865, creature, 2), 0);
    EXPECT_EQ(m_pOther->m_nCombatTemplate, 2);
    ASSERT_NE(m_pOther->FindCombatAI(), nullptr) << "the combat AI took the template up";
    EXPECT_EQ(m_pOther->FindCombatAI()->GetOwner(), m_pOther);

    // The player keeps its own settings; other objects have none.
    for (const int32_t command : {768, 792, 865, 867})
    {
        SCOPED_TRACE(command);
        // The value 1 differs from the 0 that the player's settings hold, so an accepted command
        // would be seen after the loop.
        ASSERT_EQ(set(command, m_pPlayer->GetObjectId(), 1), 0);
        ASSERT_EQ(set(command, m_nArea, 1), 0);
        EXPECT_EQ(Run(Object(creature) + "CallCommand " + std::to_string(command) + " 2", kInvalidObjectId, 0),
                  VM_ERROR_POP_FAILED);
    }
    EXPECT_EQ(m_pPlayer->m_nCombatTeam, 0);
    EXPECT_EQ(m_pPlayer->m_nFavoredMove, 0);
    EXPECT_EQ(m_pPlayer->m_nCombatTemplate, 0);
    EXPECT_EQ(m_pPlayer->m_bObtainPowerUp, 0);
    // A command that refused the number but still gave the player a combat AI would be caught
    // here.
    EXPECT_EQ(m_pPlayer->FindCombatAI(), nullptr);
}

// The ready animation a script gives the combat queue, and the interruption; a creature without a queue (not
// activated) takes neither.
TEST_F(CreatureCommandsTest, ReadyAnimationAndInterruptionReachTheCombatQueue)
{
    const uint32_t creature = m_pOther->GetObjectId();
    const auto ready = [&](int32_t animation) {
        return Run("PushConstant int " + std::to_string(animation) + "\n" + Object(creature) + "CallCommand 1005 2",
                   kInvalidObjectId, 0);
    };
    // The creature has no queue yet, so this call and the interruption after it show that the
    // commands take their arguments and end normally without one.
    ASSERT_EQ(ready(12), 0);
    EXPECT_EQ(Run(Object(creature) + "CallCommand 148 1", kInvalidObjectId, 0), 0);
    // The queue is created by hand and owned by the creature. From here on the same commands have
    // something to reach.
    m_pOther->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(m_pOther);
    ASSERT_EQ(ready(12), 0);
    EXPECT_EQ(m_pOther->m_pAnimQueue->m_nReadyAnimOverride, 12);
    // -1 replaces the earlier 12, so a script can withdraw the animation it gave.
    ASSERT_EQ(ready(-1), 0);
    EXPECT_EQ(m_pOther->m_pAnimQueue->m_nReadyAnimOverride, -1);
    EXPECT_EQ(Run(Object(creature) + "CallCommand 148 1", kInvalidObjectId, 0), 0);
    EXPECT_EQ(Run("CallCommand 148 0", kInvalidObjectId, 0), VM_ERROR_POP_FAILED);
    EXPECT_EQ(Run(Object(creature) + "CallCommand 1005 2", kInvalidObjectId, 0), VM_ERROR_POP_FAILED);
}

// Not targetable: status 55, and the switches of every hit check the creature runs as attacker are off (on
// again when it is targetable); checks of others are left alone.
TEST_F(CreatureCommandsTest, TargetableSwitchesTheAttackersHitChecks)
{
    CCombatCD collision(nullptr);
    // Commands find the hit checks through this registered pointer. It refers to a local object,
    // which is why the test ends by withdrawing it.
    CCombatCD::SetActive(&collision);
    const uint32_t player = m_pPlayer->GetObjectId();
    const uint32_t other = m_pOther->GetObjectId();
    CHitCheck* playerChecks = collision.GetChecks(CCombatCD::kPlayerQueue);
    CHitCheck* generalChecks = collision.GetChecks(CCombatCD::kGeneralQueue);
    // Fills the whole player queue, so that a command which stopped at the first match would leave
    // some switches on.
    for (int32_t i = 0; i < CCombatCD::kPlayerChecks; ++i)
    {
        playerChecks[i].m_nAttacker = player;
        playerChecks[i].m_nVictim = other;
        playerChecks[i].m_bArmed = playerChecks[i].m_bDamageArmed = 1;
    }
    // Attacker and victim are the other way round here. A command that matched the victim instead
    // of the attacker would switch off the wrong checks and be noticed.
    generalChecks[3].m_nAttacker = other;
    generalChecks[3].m_nVictim = player;
    generalChecks[3].m_bArmed = generalChecks[3].m_bDamageArmed = 1;
    const auto targetable = [&](uint32_t id, int32_t value) {
        return Run("PushConstant int " + std::to_string(value) + "\n" + Object(id) + "CallCommand 1017 2",
                   kInvalidObjectId, 0);
    };
    // Adds up both switches of each check, so one fully armed check counts as 2 and a half-armed
    // one as 1.
    const auto armedChecks = [&](const CHitCheck* checks, int32_t count) {
        int32_t armed = 0;
        for (int32_t i = 0; i < count; ++i)
            armed += checks[i].m_bArmed + checks[i].m_bDamageArmed;
        return armed;
    };

    // The player is the attacker in its own queue and the victim in the general one, so just the
    // first of the two may go quiet.
    ASSERT_EQ(targetable(player, 0), 0);
    EXPECT_TRUE(m_pPlayer->HasStatus(55));
    EXPECT_EQ(armedChecks(playerChecks, CCombatCD::kPlayerChecks), 0);
    EXPECT_EQ(armedChecks(generalChecks, CCombatCD::kGeneralChecks), 2) << "the other creature's check stays";
    ASSERT_EQ(targetable(player, 1), 0);
    EXPECT_FALSE(m_pPlayer->HasStatus(55));
    // Both switches of each check must come back, which gives twice the number of checks.
    EXPECT_EQ(armedChecks(playerChecks, CCombatCD::kPlayerChecks), 2 * CCombatCD::kPlayerChecks);

    // Now the other creature is named. Its single check in the general queue goes off, while the
    // player's queue, where it is the victim, keeps its switches.
    ASSERT_EQ(targetable(other, 0), 0);
    EXPECT_EQ(armedChecks(generalChecks, CCombatCD::kGeneralChecks), 0);
    EXPECT_EQ(armedChecks(playerChecks, CCombatCD::kPlayerChecks), 2 * CCombatCD::kPlayerChecks);
    // The local object ends with this function, so the registered pointer to it has to go first.
    CCombatCD::SetActive(nullptr);
}

// ChangeAppearance: a negative row does nothing; the player remembers the row it was given. (The new models
// themselves are the transformation's, tested with it and in the running game.)
TEST_F(CreatureCommandsTest, ChangeAppearanceRecordsThePlayersRowAndIgnoresNegativeRows)
{
    auto* pPlayer = m_pPlayer->AsPlayerCreature();
    ASSERT_NE(pPlayer, nullptr);
    // Starts at 1, so that neither an ignored call nor an accepted row 2 can be confused with the
    // start value.
    pPlayer->m_nPlayerOrigApp = 1;
    // The command takes the object, the appearance row and the head, in that order. The head is
    // passed as -1 throughout.
    const auto change = [&](uint32_t id, int32_t appearance) {
        return Run("PushConstant int -1\nPushConstant int " + std::to_string(appearance) + "\n" + Object(id) +
                       "CallCommand 118 3",
                   kInvalidObjectId, 0);
    };
    ASSERT_EQ(change(m_pPlayer->GetObjectId(), -1), 0);
    EXPECT_EQ(pPlayer->m_nPlayerOrigApp, 1);
    ASSERT_EQ(change(m_pPlayer->GetObjectId(), 2), 0);
    EXPECT_EQ(pPlayer->m_nPlayerOrigApp, 2);
    // The area has no appearance to change, and the script still goes on.
    ASSERT_EQ(change(m_nArea, 2), 0);
    // Object and row are there, but the third argument is announced and not pushed.
    EXPECT_EQ(Run("PushConstant int 2\n" + Object(m_pOther->GetObjectId()) + "CallCommand 118 3", kInvalidObjectId, 0),
              VM_ERROR_POP_FAILED)
        << "no head given";
}

// Targetable, protected and the glow: each reaches the creature named, and nothing else.
TEST_F(CreatureCommandsTest, TargetableProtectedAndGlowAreSetOnCreaturesOnly)
{
    const uint32_t creature = m_pOther->GetObjectId();
    const auto set = [&](int32_t command, uint32_t id, int32_t value) {
        return Run("PushConstant int " + std::to_string(value) + "\n" + Object(id) + "CallCommand " +
                       std::to_string(command) + " 2",
                   kInvalidObjectId, 0);
    };
    // The value says whether the creature can be targeted, while status 55 says that it cannot, so
    // 0 sets the status and 1 removes it.
    ASSERT_EQ(set(1017, creature, 0), 0);
    EXPECT_TRUE(m_pOther->HasStatus(55)) << "not targetable";
    ASSERT_EQ(set(1017, creature, 1), 0);
    EXPECT_FALSE(m_pOther->HasStatus(55));
    // Command 919 works the other way from 1017: 1 sets the plot flag and 0 takes it away.
    ASSERT_EQ(set(919, creature, 1), 0);
    EXPECT_NE(m_pOther->GetFlags() & OBJECT_FLAG_PLOT, 0u);
    EXPECT_TRUE(m_pOther->IsDeathPrevented(0)) << "a protected creature may not die";
    ASSERT_EQ(set(919, creature, 0), 0);
    EXPECT_EQ(m_pOther->GetFlags() & OBJECT_FLAG_PLOT, 0u);

    // Recorded before the calls and compared after them, so a command that changed the area's
    // flags is found whatever they were to begin with.
    const uint32_t areaFlags = m_pArea->GetFlags();
    for (const int32_t command : {1017, 919})
    {
        SCOPED_TRACE(command);
        EXPECT_EQ(set(command, m_nArea, 0), 0);
        EXPECT_EQ(set(command, kInvalidObjectId, 0), 0);
        EXPECT_EQ(Run("CallCommand " + std::to_string(command) + " 0", kInvalidObjectId, 0), VM_ERROR_POP_FAILED);
    }
    EXPECT_EQ(m_pArea->GetFlags(), areaFlags);

    // The glow is given a running time and a colour first; otherwise the zeros expected afterwards
    // would prove nothing.
    m_pOther->m_fIlluminationDuration = 3.0f;
    m_pOther->m_vIllumination = Vector{1.0f, 0.5f, 0.25f};
    ASSERT_EQ(Run(Object(creature) + "CallCommand 1007 1", kInvalidObjectId, 0), 0);
    EXPECT_EQ(m_pOther->m_fIlluminationDuration, 0.0f);
    EXPECT_EQ(m_pOther->m_vIllumination.x + m_pOther->m_vIllumination.y + m_pOther->m_vIllumination.z, 0.0f);
    EXPECT_EQ(Run(Object(m_nArea) + "CallCommand 1007 1", kInvalidObjectId, 0), 0);
}

// A material for something that is no creature answers 0; a creature without models takes nothing either.
TEST_F(CreatureCommandsTest, MaterialOverrideAnswersZeroWithoutACreaturesModels)
{
    // The name is pushed first and the object last, so the object is the first argument.
    const auto material = [&](uint32_t id, const char* name) {
        return Value(std::string("PushConstant string \"") + name + "\"\n" + Object(id) + "CallCommand 84 2");
    };
    EXPECT_EQ(material(m_nArea, "5"), 0.0f);
    EXPECT_EQ(material(kInvalidObjectId, "5"), 0.0f);
    // This creature exists but has no models in the object world, so the answer is the same 0 as
    // for no creature.
    EXPECT_EQ(material(m_pOther->GetObjectId(), "5"), 0.0f);
    EXPECT_EQ(material(m_pOther->GetObjectId(), ""), 0.0f);
    EXPECT_EQ(Run(Object(m_pOther->GetObjectId()) + "CallCommand 93 1", kInvalidObjectId, 0), 0);
    EXPECT_EQ(Run(Object(m_pOther->GetObjectId()) + "CallCommand 84 1", kInvalidObjectId, 0), VM_ERROR_POP_FAILED);
}

// The player's points, style map, amulet, flags and script-set statistics.
TEST_F(CreatureCommandsTest, PlayerValuesAreReadAndSetWithinTheirRanges)
{
    auto* pPlayer = m_pPlayer->AsPlayerCreature();
    // The two point counts differ, so the commands cannot be swapped without the test noticing.
    // Both commands find the player without an argument.
    pPlayer->m_nUnassignedPts = 4;
    pPlayer->m_nMapAvailablePoints = 6;
    EXPECT_EQ(Value("CallCommand 1049 0"), 4.0f);
    EXPECT_EQ(Value("CallCommand 1050 0"), 6.0f);

    // The map accepts styles the player knows, so style 7 is added first. Style 8 is left out on
    // purpose and is tried below as an unknown one.
    auto style = std::make_unique<CStyleDescriptor>();
    style->m_nStyleId = 7;
    pPlayer->m_lstStyles.push_back(std::move(style));
    // 99 is not a style used in this test, so a slot that still holds it has not been written.
    for (uint32_t& slot : pPlayer->m_aStyleMap)
        slot = 99;
    // The style is the first argument and the slot the second.
    const auto map = [&](int32_t style, int32_t slot) {
        return Run("PushConstant int " + std::to_string(slot) + "\nPushConstant int " + std::to_string(style) +
                       "\nCallCommand 924 2",
                   kInvalidObjectId, 0);
    };
    struct MapCase
    {
        int32_t style, slot;
        bool stored;
    };
    // A stored slot tells the style selector the GUI holds to read the map again.
    struct RefreshCounter : IInGamePanels
    {
        // Registers itself as the panels while it exists, so the refresh a command asks for
        // arrives in the counter below.
        RefreshCounter() { SetInGamePanels(this); }
        ~RefreshCounter() override { SetInGamePanels(nullptr); }
        void RefreshHudStyles() override { ++refreshes; }
        int refreshes = 0;
    } panels;
    // The services may already hold a manager; one is created just when there is none.
    if (m_pServices->m_GuiManager.Get() == nullptr)
        m_pServices->m_GuiManager.Create();
    CGuiPanelManager& gui = *m_pServices->m_GuiManager.Get();
    // A plain panel is enough here: the command has to find something in the holder, and the
    // counter stands in for the work of refreshing.
    gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, new CGuiPanel(&gui));
    // The slots run from 0 to 9, so both ends are tried and then the first number beyond each. The
    // last two rows have a good slot and a style that the player does not know.
    for (const MapCase& c : {MapCase{7, 0, true}, MapCase{7, 9, true}, MapCase{7, 10, false}, MapCase{7, -1, false},
                             MapCase{8, 3, false}, MapCase{-1, 4, false}})
    {
        SCOPED_TRACE(std::to_string(c.style) + " in " + std::to_string(c.slot));
        // Taken before each call, because the counter goes on through all rows.
        const int before = panels.refreshes;
        ASSERT_EQ(map(c.style, c.slot), 0);
        // Slots 10 and -1 lie outside the array and must not be read. For them the unchanged
        // refresh count is the evidence.
        if (c.slot >= 0 && c.slot < 10)
        {
            EXPECT_EQ(pPlayer->m_aStyleMap[c.slot], c.stored ? uint32_t(c.style) : 99u);
        }
        EXPECT_EQ(panels.refreshes, before + (c.stored ? 1 : 0));
    }
    // Empties the holder but leaves the counter registered. Style 7 in slot 2 is a good pair, so
    // the missing selector is the one reason left for no refresh; the 2 comes from the two stored
    // rows above.
    gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, nullptr);
    ASSERT_EQ(map(7, 2), 0);
    EXPECT_EQ(panels.refreshes, 2) << "no selector held, nothing to refresh";

    struct AmuletCase
    {
        int32_t type, stored, active;
    };
    // Types above 4 are brought down to 4, and type 0 switches the amulet off. 256 also ends as 4:
    // cut to a byte first it would have become 0, so the limit is applied to the full int.
    for (const AmuletCase& c : {AmuletCase{2, 2, 1}, AmuletCase{9, 4, 1}, AmuletCase{0, 0, 0}, AmuletCase{256, 4, 1}})
    {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(Run("PushConstant int " + std::to_string(c.type) + "\nCallCommand 891 1", kInvalidObjectId, 0), 0);
        EXPECT_EQ(pPlayer->GetGemHolder().GetType(), c.stored);
        EXPECT_EQ(pPlayer->GetGemHolder().GetActive(), c.active);
    }

    ASSERT_EQ(Run("PushConstant int 3\nCallCommand 567 1", kInvalidObjectId, 0), 0);
    // A negative number shows that the marker keeps its sign.
    ASSERT_EQ(Run("PushConstant int -8\nCallCommand 938 1", kInvalidObjectId, 0), 0);
    EXPECT_EQ(pPlayer->m_nEncounterFlag, 3);
    EXPECT_EQ(pPlayer->m_nMarker, -8);

    // Without a key table every row keys 0: one entry, set, overwritten, then cleared.
    ASSERT_EQ(Run("PushConstant int 5\nPushConstant int 2\nCallCommand 936 2", kInvalidObjectId, 0), 0);
    ASSERT_EQ(Run("PushConstant int 6\nPushConstant int 40\nCallCommand 936 2", kInvalidObjectId, 0), 0);
    auto& values = pPlayer->m_Stats.m_aScriptValues;
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].m_nValue, 6);
    // The list now holds the keys 0, 3 and 0. Clearing key 0 has to remove the first and the last
    // entry and leave the one between them, which a search that stopped at the first hit would not
    // do.
    values.push_back({3, 1});
    values.push_back({0, 2});
    ASSERT_EQ(Run("PushConstant int 2\nCallCommand 937 1", kInvalidObjectId, 0), 0);
    ASSERT_EQ(values.size(), 1u) << "every entry of the key goes";
    EXPECT_EQ(values[0].m_nId, 3);
    EXPECT_EQ(Run("PushConstant int 2\nCallCommand 936 1", kInvalidObjectId, 0), VM_ERROR_POP_FAILED);
}

// A henchman's appearance is recorded only for a henchman whose creature is out and active; without the second
// argument the selected henchman is meant.
TEST_F(CreatureCommandsTest, HenchmanAppearanceIsRecordedOnlyForAnActiveHenchmansCreature)
{
    auto* pPlayer = m_pPlayer->AsPlayerCreature();
    // Empties the whole list first, so that just the two entries set below name an object.
    for (uint32_t& id : pPlayer->m_aHenchmen)
        id = kInvalidObjectId;
    pPlayer->m_aHenchmen[3] = m_pOther->GetObjectId();
    // An id that leads to an object which is not a creature, to be refused like an empty entry.
    pPlayer->m_aHenchmen[5] = m_nArea;
    const auto set = [&](int32_t appearance, int32_t henchman) {
        // -100 is this helper's sign for leaving the second argument out. -1 could not be used for
        // it, because -1 is itself tried as an index below.
        std::string code = henchman == -100 ? "" : "PushConstant int " + std::to_string(henchman) + "\n";
        // The announced number of arguments has to match what was pushed: 1 without the henchman,
        // 2 with it.
        code += "PushConstant int " + std::to_string(appearance) + "\nCallCommand 299 " +
                std::to_string(henchman == -100 ? 1 : 2);
        return Run(code, kInvalidObjectId, 0);
    };
    const auto appearance = [&](int32_t index) { return pPlayer->m_aHenchmanRecords[index].m_nCurrAppearance; };

    // The right creature is in the list, but its active flag is off. The same call is repeated
    // with the flag on, so the flag alone makes the difference.
    m_pOther->SetFlagBits(OBJECT_FLAG_ACTIVE, 0);
    ASSERT_EQ(set(2, 3), 0);
    EXPECT_EQ(appearance(3), -1) << "an inactive creature changes nothing";
    m_pOther->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    ASSERT_EQ(set(2, 3), 0);
    EXPECT_EQ(appearance(3), 2);
    // Entry 0 is empty, entry 5 is the area, and 13 and -1 lie outside the records.
    for (const int32_t henchman : {0, 5, 13, -1})
    {
        SCOPED_TRACE(henchman);
        ASSERT_EQ(set(4, henchman), 0);
        // Keeps the check from reading a record that does not exist; for 13 and -1 the normal end
        // of the script is what is tested.
        if (henchman >= 0 && henchman < 13)
        {
            EXPECT_EQ(appearance(henchman), -1) << "no creature of its own";
        }
    }
    // Selects henchman 3, whose creature is active from the calls above, and the short form of the
    // command then reaches the same record.
    pPlayer->m_nActiveHenchman = 3;
    ASSERT_EQ(set(1, -100), 0);
    EXPECT_EQ(appearance(3), 1) << "the selected henchman";
    // With nobody selected the short form has no henchman to work on. The value 0 it carries is
    // not stored, and the 1 from before remains.
    pPlayer->m_nActiveHenchman = -1;
    ASSERT_EQ(set(0, -100), 0);
    EXPECT_EQ(appearance(3), 1);
}

} // namespace
