// The movement and interaction action commands, run by assembled code in an object world: what each queues on
// its caller (codes, groups, parameters), and the callers, targets and places for which it queues nothing.
#include "objects/gameobject_fixture.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "script/deferredscript.h"
#include "script/virtualmachinecommands.h"
#include "actionparams.h"
#include "objectfromint.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace actiontest
{
using vesktest::scriptasm::Int;
using vesktest::scriptasm::Float;
using vesktest::scriptasm::Str;

std::string Obj(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}
// The location of the object (command 213).
std::string Loc(uint32_t id)
{
    return Obj(id) + "CallCommand 213 1\n";
}

scripttest::ActionParam I(int32_t value) { return {AI_PARAM_INT, uint32_t(value), 0.0f, {}}; }
scripttest::ActionParam F(float value) { return {AI_PARAM_FLOAT, 0, value, {}}; }
scripttest::ActionParam O(uint32_t id) { return {AI_PARAM_OBJECT, id, 0.0f, {}}; }
scripttest::ActionParam S(const std::string& text) { return {AI_PARAM_STRING, 0, 0.0f, text}; }

class ActionCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetTime(1, 1000);
        SetGameObjectMaker(objtest::MakeWorldObject);
        m_pArea = MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 2, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 1, 0));
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        m_pCaller = Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
        m_pOther = Campaign()->GetSlotObject(kObjectTypeCreature, 1)->AsCreature();
        m_pPlayer = Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0)->AsCreature();
        m_pPlaceable = Campaign()->GetSlotObject(kObjectTypePlaceable, 0);
        ASSERT_NE(m_pPlaceable, nullptr);
        m_nArea = m_pArea->GetObjectId();
        m_pCaller->SetPosition(Vector{1.0f, 1.0f, 0.0f}, 0);
        m_pOther->SetPosition(Vector{4.0f, 5.0f, 0.5f}, 0);
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }

    // Runs the code as a script of `caller`; the interpreter's result (running off the end counts as 0).
    int32_t Run(const std::string& source, uint32_t caller, int32_t valid = 1)
    {
        return vesktest::RunAssembledCodeAs(*m_pServices->m_Commands.Get(), *Machine(), source, caller, valid);
    }

    CArea* m_pArea = nullptr;
    uint32_t m_nArea = kInvalidObjectId;
    CCreature* m_pCaller = nullptr;
    CCreature* m_pOther = nullptr;
    CCreature* m_pPlayer = nullptr;
    CGameObject* m_pPlaceable = nullptr;
};

struct QueuedAction
{
    int32_t action;
    std::vector<scripttest::ActionParam> params;
};

// Each command queues its actions behind what the caller already waits on (or in front of it), with the
// parameter lists the action handlers read; actions that check a move share the move's group.
TEST_F(ActionCommandsTest, CommandsQueueTheirActionsWithTheirParameters)
{
    const uint32_t other = m_pOther->GetObjectId();
    const uint32_t placeable = m_pPlaceable->GetObjectId();
    const uint32_t self = m_pCaller->GetObjectId();
    const struct Case
    {
        const char* name;
        std::string code;
        bool front;
        // The actions added, in queue order; `sameGroup` when they all share one group.
        std::vector<QueuedAction> actions;
        bool sameGroup;
    } cases[] = {
        {"ActionDoNothing", "CallCommand 14 0", false, {{2, {}}}, true},
        {"ActionRandomWalk, default", "CallCommand 20 0", false,
         {{AI_ACTION_RANDOM_WALK, {F(1.0f), F(1.0f), F(0.0f), O(m_nArea), I(7)}}}, true},
        {"ActionMoveToLocation", Int(4) + Int(3) + Loc(other) + "CallCommand 21 3", false,
         {{AI_ACTION_MOVE_TO_POINT,
           {F(4.0f), F(5.0f), F(0.5f), O(kInvalidObjectId), I(3), F(0.0f), F(0.0f), I(4), I(-1)}}},
         true},
        // Flags keep their two low bits; no extra int means -1.
        {"ActionForceMoveToLocation", Float(6.0f) + Int(7) + Loc(other) + "CallCommand 382 3", false,
         {{AI_ACTION_MOVE_TO_POINT,
           {F(4.0f), F(5.0f), F(0.5f), O(kInvalidObjectId), I(3), F(0.0f), F(6.0f), I(-1), I(-1)}}},
         true},
        // Distance 0 toward a creature is its interaction radius 1.5; the radius check joins the move's group.
        {"ActionMoveToObject", Float(0.0f) + Int(1) + Obj(other) + "CallCommand 22 3", false,
         {{AI_ACTION_MOVE_TO_POINT, {F(4.0f), F(5.0f), F(0.5f), O(other), I(1), F(1.5f), F(0.0f), I(-1), I(-1)}},
          {AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS,
           {O(other), I(1), F(1.5f), F(1.5f), I(1), I(0), I(5), I(-1)}}},
         true},
        {"ActionForceMoveToObject", Int(9) + Float(2.0f) + Float(3.0f) + Int(0) + Obj(other) + "CallCommand 383 5",
         false,
         {{AI_ACTION_MOVE_TO_POINT, {F(4.0f), F(5.0f), F(0.5f), O(other), I(0), F(3.0f), F(2.0f), I(9), I(-1)}}},
         true},
        {"ActionMoveAwayFromObject", Float(8.0f) + Int(2) + Obj(other) + "CallCommand 23 3", false,
         {{AI_ACTION_CHECK_MOVE_AWAY_FROM_OBJECT, {O(other), I(2), F(8.0f), I(10), I(-1)}}}, true},
        // A leader to follow, then the check that it is still followed, each its own group.
        {"ActionFollow", Int(3) + Float(2.5f) + Obj(other) + "CallCommand 167 3", false,
         {{AI_ACTION_FOLLOW_CREATURE, {O(other), I(1), F(2.5f), I(3)}},
          {AI_ACTION_CHECK_FOLLOW_CREATURE, {O(other), I(1), F(2.5f), I(3)}}},
         false},
        {"ActionWait, count", Int(3) + Float(1.5f) + "CallCommand 202 2", false,
         {{AI_ACTION_WAIT, {F(1.5f), I(3)}}}, true},
        {"ActionWait, no count", Float(1.5f) + "CallCommand 202 1", false,
         {{AI_ACTION_WAIT, {F(1.5f), I(2147483647)}}}, true},
        {"ActionWait, count 0", Int(0) + Float(1.5f) + "CallCommand 202 2", false,
         {{AI_ACTION_WAIT, {F(1.5f), I(2147483647)}}}, true},
        {"ActionWait, count -4", Int(-4) + Float(1.5f) + "CallCommand 202 2", false,
         {{AI_ACTION_WAIT, {F(1.5f), I(2147483647)}}}, true},
        {"ActionOpenObject", Obj(placeable) + "CallCommand 43 1", false,
         {{AI_ACTION_OPEN_OBJECT, {O(placeable), I(1)}}}, true},
        {"ActionCloseObject", Obj(placeable) + "CallCommand 44 1", false,
         {{AI_ACTION_CLOSE_OBJECT, {O(placeable)}}}, true},
        {"ActionOpenObjectAtFront", Int(0) + Obj(placeable) + "CallCommand 338 2", true,
         {{AI_ACTION_OPEN_OBJECT, {O(placeable), I(1)}}}, true},
        {"ActionUseObjectAtFront", Int(0) + Obj(placeable) + "CallCommand 547 2", true,
         {{AI_ACTION_USE_OBJECT, {O(placeable)}}}, true},
        {"ActionUnlockObject", Obj(placeable) + "CallCommand 483 1", false,
         {{AI_ACTION_UNLOCK_OBJECT, {O(placeable), I(1)}}}, true},
        {"ActionLockObject", Obj(placeable) + "CallCommand 484 1", false,
         {{AI_ACTION_LOCK_OBJECT, {O(placeable), I(1)}}}, true},
        {"ActionGiveItem", Str("gem") + Obj(other) + "CallCommand 135 2", false,
         {{AI_ACTION_GIVE_ITEM, {S("gem"), O(other)}}}, true},
        {"ActionTakeItem", Str("gem") + Obj(other) + "CallCommand 136 2", false,
         {{AI_ACTION_TAKE_ITEM, {S("gem"), O(other)}}}, true},
        {"ActionPlaySound", Str("cue") + "CallCommand 740 1", false, {{AI_ACTION_PLAY_SOUND, {S("cue")}}}, true},
        {"ActionPlaySoundOnSelf", Str("cue") + "CallCommand 741 1", false,
         {{AI_ACTION_PLAY_SOUND, {S("cue"), I(int32_t(self))}}}, true},
        {"ActionPlaySoundAt", Float(1.0f) + Float(2.0f) + Float(3.0f) + Str("cue") + "CallCommand 742 2", false,
         {{AI_ACTION_PLAY_SOUND, {S("cue"), F(1.0f), F(2.0f), F(3.0f)}}}, true},
        // a and b are at least 0, d is turned over; f defaults to 1.
        {"ActionStartConversation",
         Int(5) + Int(7) + Int(2) + Int(-1) + Int(-5) + Str("talk") + Obj(other) + "CallCommand 204 7", false,
         {{AI_ACTION_START_CONVERSATION, {O(other), S("talk"), I(0), I(0), I(2), I(0), I(5), I(1)}}}, true},
        {"ActionStartConversation, f and d 0",
         Int(0) + Int(5) + Int(0) + Int(2) + Int(3) + Int(4) + Str("talk") + Obj(other) + "CallCommand 204 8", false,
         {{AI_ACTION_START_CONVERSATION, {O(other), S("talk"), I(4), I(3), I(2), I(1), I(5), I(0)}}}, true},
        {"ActionSpeakStrRef", Int(77) + "CallCommand 240 1", false, {{AI_ACTION_SPEAK_ONE_LINER, {I(77)}}}, true},
        {"ActionSetConversationWait", Int(4) + "CallCommand 205 1", false,
         {{AI_ACTION_PAUSE_CONVERSATION, {I(4)}}}, true},
        {"ActionLowerConversationWait", Int(2) + "CallCommand 206 1", false,
         {{AI_ACTION_RESUME_CONVERSATION, {I(2)}}}, true},
    };
    CGameObject_AI& ai = *m_pCaller->GetAI();
    const float seconds = 9.0f;
    const int32_t count = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ai.ClearAllActions();
        ASSERT_EQ(ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &count}}), 1);
        ASSERT_EQ(Run(c.code, self), 0);
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0) << "every argument is taken, nothing is pushed";
        std::vector<int32_t> expected;
        for (const QueuedAction& a : c.actions)
            expected.push_back(a.action);
        if (c.front)
            expected.push_back(AI_ACTION_WAIT);
        else
            expected.insert(expected.begin(), AI_ACTION_WAIT);
        ASSERT_EQ(QueuedIds(ai), expected);
        const int first = c.front ? 0 : 1;
        for (size_t i = 0; i < c.actions.size(); i++)
            scripttest::ExpectActionParams(*QueuedAt(ai, first + int(i)), c.actions[i].params);
        if (c.actions.size() > 1)
        {
            EXPECT_EQ(QueuedAt(ai, first)->m_nGroupId == QueuedAt(ai, first + 1)->m_nGroupId, c.sameGroup);
        }
        EXPECT_NE(QueuedAt(ai, first)->m_nGroupId, QueuedAt(ai, c.front ? int(c.actions.size()) : 0)->m_nGroupId)
            << "a new group";
    }
}

// Callers that may not act, targets and places out of reach queue nothing and let the script go on.
TEST_F(ActionCommandsTest, CommandsQueueNothingForCallersThatMayNotAct)
{
    const uint32_t other = m_pOther->GetObjectId();
    const uint32_t self = m_pCaller->GetObjectId();
    const uint32_t player = m_pPlayer->GetObjectId();
    const uint32_t placeable = m_pPlaceable->GetObjectId();
    const std::string moveToLocation = Int(0) + Loc(other) + "CallCommand 21 2";
    const std::string moveToObject = Float(0.0f) + Int(0) + Obj(other) + "CallCommand 22 3";
    const struct Case
    {
        const char* name;
        std::string code;
        uint32_t caller;
        int32_t valid;
        int32_t cutscene;
    } cases[] = {
        {"move to a location, invalid caller flag", moveToLocation, self, 0, 0},
        {"move to a location by the player", moveToLocation, player, 1, 0},
        {"move to a location by the player in a cutscene", moveToLocation, player, 1, 1},
        {"move to an object by the player", moveToObject, player, 1, 0},
        {"move to nothing", Float(0.0f) + Int(0) + Obj(kInvalidObjectId) + "CallCommand 22 3", self, 1, 0},
        {"move to a location by a placeable", moveToLocation, placeable, 1, 0},
        {"move away from nothing", Float(3.0f) + Int(0) + Obj(kInvalidObjectId) + "CallCommand 23 3", self, 1, 0},
        {"wait, invalid caller flag", Float(1.0f) + "CallCommand 202 1", self, 0, 0},
        {"wait, caller gone", Float(1.0f) + "CallCommand 202 1", 0x1000ABCDu, 1, 0},
        {"open at front, gate 1", Int(1) + Obj(placeable) + "CallCommand 338 2", self, 1, 0},
        {"use at front, not a placeable", Int(0) + Obj(other) + "CallCommand 547 2", self, 1, 0},
        {"use at front, nothing", Int(0) + Obj(kInvalidObjectId) + "CallCommand 547 2", self, 1, 0},
        {"open, invalid caller flag", Obj(placeable) + "CallCommand 43 1", self, 0, 0},
        {"speak, invalid caller flag", Int(3) + "CallCommand 240 1", self, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Campaign()->m_nCutsceneDepth = c.cutscene;
        EXPECT_EQ(Run(c.code, c.caller, c.valid), 0);
        Campaign()->m_nCutsceneDepth = 0;
        for (CGameObject* pObject : {static_cast<CGameObject*>(m_pCaller), static_cast<CGameObject*>(m_pPlayer)})
            EXPECT_EQ(pObject->GetAI()->GetQueuedActionCount(), 0);
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0);
    }
}

// The player moves to an object only in a cutscene, and then the radius check follows in its group.
TEST_F(ActionCommandsTest, PlayerMovesToAnObjectOnlyInACutscene)
{
    Campaign()->m_nCutsceneDepth = 1;
    ASSERT_EQ(Run(Float(2.0f) + Int(0) + Obj(m_pOther->GetObjectId()) + "CallCommand 22 3", m_pPlayer->GetObjectId()),
              0);
    Campaign()->m_nCutsceneDepth = 0;
    CGameObject_AI& ai = *m_pPlayer->GetAI();
    EXPECT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_MOVE_TO_POINT, AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS}));
    EXPECT_EQ(QueuedAt(ai, 0)->GetFloatParameter(5), 2.0f) << "a distance beyond the interaction radius stays";
}

// Moving away from a place: only a caller within the distance of a place in its own area moves; it steps away
// and checks the distance in the same group.
TEST_F(ActionCommandsTest, MoveAwayFromLocationNeedsAPlaceNearbyInTheCallersArea)
{
    AddFlatRoom(m_pArea, -50.0f, -50.0f, 50.0f, 50.0f, 0.0f, 2);
    const uint32_t self = m_pCaller->GetObjectId();
    CGameObject_AI& ai = *m_pCaller->GetAI();
    const std::string away = Float(10.0f) + Int(1) + Loc(m_pOther->GetObjectId()) + "CallCommand 360 3";

    ASSERT_EQ(Run(away, self), 0);
    const std::vector<int32_t> ids = QueuedIds(ai);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), AI_ACTION_CHECK_MOVE_AWAY_FROM_LOCATION);
    scripttest::ExpectActionParams(*QueuedAt(ai, int(ids.size()) - 1),
                                   {F(4.0f), F(5.0f), F(0.5f), I(1), F(10.0f), I(10), I(-1)});
    if (ids.size() == 2)
    {
        EXPECT_EQ(QueuedAt(ai, 0)->m_nGroupId, QueuedAt(ai, 1)->m_nGroupId);
    }

    // Farther away than the distance: nothing.
    ai.ClearAllActions();
    ASSERT_EQ(Run(Float(1.0f) + Int(1) + Loc(m_pOther->GetObjectId()) + "CallCommand 360 3", self), 0);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);

    // A place in no area (or another area) is not the caller's: nothing.
    ASSERT_EQ(Run(Float(10.0f) + Int(1) + Loc(kInvalidObjectId) + "CallCommand 360 3", self), 0);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
}

// A stored command is queued as the caller's own action and runs when the queue reaches it; a caller whose
// queue takes nothing frees it at once (no leak under the sanitizer).
TEST_F(ActionCommandsTest, DoCommandQueuesTheRestOfTheScriptOrFreesIt)
{
    Put("override/t_do.ncs", veskwriters::AssembleScript("MarkResumePoint action\nCallCommand 294 0\nReturn\n"
                                                         "action:\nPushConstant float 1.0\nCallCommand 202 1\n"
                                                         "Return"));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    ASSERT_EQ(Machine()->RunScript("t_do", m_pCaller->GetObjectId(), 1), 1);
    CGameObject_AI& ai = *m_pCaller->GetAI();
    ASSERT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_DO_COMMAND}));
    EXPECT_NE(QueuedAt(ai, 0)->GetDeferredScriptParameter(0), nullptr);

    // The area has no queue to take it; a switched-off queue takes nothing.
    EXPECT_EQ(Machine()->RunScript("t_do", m_nArea, 1), 1);
    m_pOther->AI_SetAIActive(0);
    EXPECT_EQ(Machine()->RunScript("t_do", m_pOther->GetObjectId(), 1), 1);
    EXPECT_EQ(m_pOther->GetAI()->GetQueuedActionCount(), 0);
}

// The last action of the head group, for the group of a move and its check, a single action and no queue.
TEST_F(ActionCommandsTest, CurrentGroupLastActionReadsTheHeadGroup)
{
    const uint32_t self = m_pCaller->GetObjectId();
    const std::string query = Obj(self) + "CallCommand 522 1\n";
    const auto last = [&](const std::string& code) {
        EXPECT_EQ(Run(code, self), 0);
        const int32_t value =
            Machine()->m_Stack.m_nStackPointer == 1 ? Machine()->m_Stack.m_pValues[0].m_nInt : -1000;
        Machine()->m_Stack.ClearStack();
        return value;
    };
    EXPECT_EQ(last(query), 0);
    EXPECT_EQ(last(Float(0.0f) + Int(0) + Obj(m_pOther->GetObjectId()) + "CallCommand 22 3\n" + Float(1.0f) +
                   "CallCommand 202 1\n" + query),
              AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS);
    EXPECT_EQ(last(Obj(kInvalidObjectId) + "CallCommand 522 1\n"), 0);
    EXPECT_EQ(last(Obj(m_nArea) + "CallCommand 522 1\n"), 0);
}

// The conversation wait count set at once: below 1 is 0; the invalid owner means the player's conversation.
TEST_F(ActionCommandsTest, SetConversationWaitStoresTheCount)
{
    const uint32_t self = m_pCaller->GetObjectId();
    CGameObject_AI& ai = *m_pCaller->GetAI();
    const struct
    {
        int32_t count;
        int32_t stored;
    } cases[] = {{3, 3}, {-3, 0}, {0, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        ai.m_nConversationBusy = 99;
        ASSERT_EQ(Run(Int(c.count) + "CallCommand 36 1", self), 0);
        EXPECT_EQ(ai.m_nConversationBusy, c.stored);
    }
    m_pPlayer->GetAI()->SetConversationOwner(m_pOther->GetObjectId());
    ASSERT_EQ(Run(Obj(kInvalidObjectId) + Int(6) + "CallCommand 36 2", self), 0);
    EXPECT_EQ(m_pOther->GetAI()->m_nConversationBusy, 6);
    EXPECT_EQ(ai.m_nConversationBusy, 1);
}

// Arguments that are missing from the stack end the script with -100; a location popped first is freed.
TEST_F(ActionCommandsTest, MissingArgumentsFailThePop)
{
    const uint32_t self = m_pCaller->GetObjectId();
    const std::string cases[] = {
        Loc(self) + "CallCommand 21 2",  Loc(self) + "CallCommand 360 3",  Int(1) + Loc(self) + "CallCommand 382 3",
        "CallCommand 202 1",             Obj(self) + "CallCommand 22 3",   Str("x") + "CallCommand 204 7",
        "CallCommand 36 1",              Obj(self) + "CallCommand 167 2",  Str("c") + "CallCommand 742 2",
    };
    for (const std::string& code : cases)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(Run(code, self), VM_ERROR_POP_FAILED);
        EXPECT_EQ(m_pCaller->GetAI()->GetQueuedActionCount(), 0);
    }
}

} // namespace actiontest
