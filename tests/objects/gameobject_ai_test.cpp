// The AI part's action queue (groups, parameters, running, clearing, trimming, facing, the frame step with
// heartbeat and perception) and its save and load.
#include "objects/gameobject_ai.h"

#include "base/objectid.h"
#include "base/qortimer.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "script/scriptevent.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "story/conversation.h"

#include "objects/gameobject_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
using objtest::LoadImage;
using objtest::SaveImage;

// Converts seconds to the millisecond part of a world time: 10 * kAiMsPerSecond is 10000, the time
// at which the tests of this fixture start.
constexpr uint32_t kAiMsPerSecond = 1000;

// A game object of no particular type with a positional and an AI part; counts the heartbeat script
// lookups (slot 0) and names a heartbeat script.
class AiTestObject : public CGameObject
{
public:
    // The parts are members, so both exist before this body binds them, and a virtual call made
    // from here already resolves to the getters of this class.
    AiTestObject() { BindParts(); }
    // Remove has to run in this body: the AI and positional parts are destroyed after it, so they
    // are still alive while the object is taken out.
    ~AiTestObject() override { Remove(); }

    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    int CreateBlueprint() override { return 1; }
    // Each slot answers with the same script name, but only slot 0 is counted, so lookups for
    // other events leave the heartbeat count alone.
    const CResRef* GetScript(int32_t slot) override
    {
        if (slot == 0)
            m_nHeartbeatLookups++;
        return &m_Heartbeat;
    }
    // Overwrites the id directly. The object does not come from a campaign pool, so a test that
    // depends on the id's type, slot index or deleted bit has to set it here.
    void SetId(uint32_t id) { m_nObjectId = id; }

    int m_nHeartbeatLookups = 0;
    CResRef m_Heartbeat{"k_heartbeat"};
    CGameObject_Positional m_Positional;
    CGameObject_AI m_AI;
};

// Gives each test a world whose clock stands at ten seconds, with helpers that fill object pools,
// read the master's event queue and run an action queue once. The clock moves only when a test
// calls SetTime again.
class AIPartTest : public objtest::AIWorldTest
{
protected:
    // The base set-up comes first because the later steps work on the world it builds. The time is
    // set before a test creates its objects, since an AI part takes the current time as its last
    // heartbeat when it is constructed.
    void SetUp() override
    {
        objtest::AIWorldTest::SetUp();
        SetTime(0, 10 * kAiMsPerSecond);
        SetGameObjectMaker(&objtest::MakeWorldObject);
    }
    CAIMaster* Master() { return m_pServices->m_AIMaster.Get(); }

    // Builds a pool of `count` static objects of `type` in area 0 and answers slot `index`, active.
    template <class T> T* Registered(uint32_t type, int32_t count, uint32_t index)
    {
        // The pool is allocated only when its slot count differs from the one asked for. Several
        // calls with the same count therefore share one pool: counts of 3 with indexes 0, 1 and 2
        // give three different creatures of the same pool. Calls for one type within a test should
        // keep to one count.
        CObjectStorageList* pool = Campaign()->GetList(type);
        if (pool->GetSlotCount() != uint32_t(count))
        {
            EXPECT_TRUE(pool->Allocate(0, type, count, 0));
        }
        // The cast gives null for an empty slot as well as for an object of another class, so
        // callers check the result before they use it.
        T* object = dynamic_cast<T*>(Campaign()->GetSlotObject(type, index));
        if (object != nullptr)
            object->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        return object;
    }

    // The script event types queued for an object, in queue order.
    std::vector<int> ScriptEventsFor(uint32_t objectId)
    {
        // Reads the queue by index and takes nothing out, so events from earlier steps of a test
        // stay in later results. The loop ends at the first index without a node.
        std::vector<int> types;
        for (int32_t i = 0; const CAIEventNode* node = Master()->GetEventAt(i); i++)
        {
            // The payload may hold no script event, so the pointer is tested for null below before
            // its type is read.
            const CScriptEvent* event = node->m_Payload.PeekScriptEvent();
            if (node->m_nObjectId == objectId && node->m_nEventId == AI_EVENT_SCRIPT_EVENT && event != nullptr)
                types.push_back(event->m_nType);
        }
        return types;
    }

    // One run as the frame step starts it, the microsecond clock standing still.
    void Run(CGameObject_AI& ai) { ai.RunActions(0, 10 * kAiMsPerSecond, CQorTimer().GetMicroseconds()); }
};

// ---- Groups and parameters ----------------------------------------------------------------------------

TEST_F(AIPartTest, GroupIdsNewCurrentExplicitAndTheCounterSkips0xFFFF)
{
    AiTestObject object;
    CGameObject_AI& ai = object.m_AI;
    // Each AI_GROUP_NEW takes the next number, here 0, 1 and 2. AI_GROUP_CURRENT then repeats 2,
    // and a plain number such as 77 is used as it stands.
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(ai.AddAction(2, AI_GROUP_NEW), 1);
    ai.AddAction(2, AI_GROUP_CURRENT);
    ai.AddAction(2, 77);
    std::vector<uint16_t> groups;
    for (int i = 0; i < 5; i++)
        groups.push_back(QueuedAt(ai, i)->m_nGroupId);
    EXPECT_EQ(groups, (std::vector<uint16_t>{0, 1, 2, 2, 77}));
    EXPECT_EQ(QueuedAt(ai, 0)->m_bInterruptible, 1);

    // Starts just below the skipped value. The first new group is 0xFFFE and the counter moves on
    // to 0, past 0xFFFF. The current group is still 0xFFFE at that point, so it cannot be found by
    // plainly subtracting one from the counter, which would give 0xFFFF.
    ai.m_nNextGroupId = 0xFFFE;
    EXPECT_EQ(ai.ResolveGroupId(AI_GROUP_NEW), 0xFFFE);
    EXPECT_EQ(ai.m_nNextGroupId, 0) << "0xFFFF is never handed out";
    EXPECT_EQ(ai.ResolveGroupId(AI_GROUP_CURRENT), 0xFFFE);
    EXPECT_EQ(ai.ResolveGroupId(AI_GROUP_NEW), 0);
}

TEST_F(AIPartTest, AddActionCopiesStringsTakesDeferredScriptsAndStopsAtTheFirstEmptyPair)
{
    AiTestObject object;
    CGameObject_AI& ai = object.m_AI;
    int32_t number = -7;
    float speed = 1.5f;
    uint32_t target = 0x10000005u;
    CQorString name("door_01");
    // Allocated on the heap because the queued action takes ownership of it; the test must not
    // delete it.
    CDeferredScript* deferred = new CDeferredScript;
    int32_t ignored = 99;
    // Seven pairs are passed, but the empty sixth one ends the list, so five parameters are stored
    // and the value 99 behind it is never taken.
    ASSERT_EQ(ai.AddActionToFront(20, AI_GROUP_NEW,
                                  {{AI_PARAM_INT, &number},
                                   {AI_PARAM_FLOAT, &speed},
                                   {AI_PARAM_OBJECT, &target},
                                   {AI_PARAM_STRING, &name},
                                   {AI_PARAM_DEFERRED_SCRIPT, deferred},
                                   {AI_PARAM_NONE, nullptr},
                                   {AI_PARAM_INT, &ignored}}),
              1);
    // Changing the string after queueing tells a copy from a stored pointer: a pointer would now
    // read "changed".
    name = "changed";

    CAIAction* action = QueuedAt(ai, 0);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->m_nParameterCount, 5);
    EXPECT_EQ(action->GetIntParameter(0), -7);
    EXPECT_EQ(action->GetFloatParameter(1), 1.5f);
    EXPECT_EQ(action->GetObjectIdParameter(2), 0x10000005u);
    EXPECT_EQ(action->GetStringParameter(3), "door_01") << "the action keeps its own copy";
    EXPECT_EQ(action->GetDeferredScriptParameter(4), deferred) << "the deferred script itself is taken over";
    // Index 5 lies just past the five stored parameters, and such a read answers 0 instead of
    // failing.
    EXPECT_EQ(action->GetIntParameter(5), 0) << "nothing after the first empty pair";
    EXPECT_EQ(action->GetFloatParameter(0), 0.0f) << "a read of the wrong type gives the default";
    // Freeing the part frees the string and the deferred script (the sanitizer reports a leak otherwise).
}

TEST_F(AIPartTest, AnInactiveAIQueuesNothingAndClearsNothing)
{
    AiTestObject object;
    CGameObject_AI& ai = object.m_AI;
    // Queued while the part is still active, this action takes group 0 and moves the counter to 1.
    // It is also what the refused clear further down must leave in place.
    ai.AddAction(2, AI_GROUP_NEW);
    ai.SetAIActive(0);
    // It lives on the stack, so an action that took it over would later free memory that was never
    // allocated with new.
    CDeferredScript deferred; // stays the caller's: a refused action takes nothing over
    EXPECT_EQ(ai.AddAction(20, AI_GROUP_NEW, {{AI_PARAM_DEFERRED_SCRIPT, &deferred}}), 0);
    EXPECT_EQ(ai.AddActionToFront(2, AI_GROUP_NEW), 0);
    EXPECT_EQ(ai.m_nNextGroupId, 1) << "a refused action takes no group";
    ai.ClearAllActions();
    EXPECT_EQ(ai.GetQueuedActionCount(), 1);

    // AddAction on the object passes on the refusal of its AI part, and an object without an AI
    // part answers 0 in the same way.
    EXPECT_EQ(object.AddAction(2, AI_GROUP_NEW), 0) << "through the object as well";
    objtest::TestObject withoutAI;
    EXPECT_EQ(withoutAI.AddAction(2, AI_GROUP_NEW), 0);
    // The same clear works once the part is active again, which shows that the activity switch
    // alone held it back.
    ai.SetAIActive(1);
    ai.ClearAllActions();
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
}

// ---- Running the queue --------------------------------------------------------------------------------

TEST_F(AIPartTest, UnknownActionsAssertAndTheRunGoesOnUntilAMoveEndsIt)
{
    // Has to exist before the run so that it catches the assertion raised for action 4 and can
    // count it.
    vesktest::BoxCapture boxes;
    AiTestObject object;
    CGameObject_AI& ai = object.m_AI;
    // 4: unrecognised; 2: fails at once; 9: a creature action on a non-creature fails with its warning;
    // 5: fails too, but ends the run; 2 waits for the next frame.
    for (int32_t id : {4, 2, 9, 5, 2})
        ai.AddAction(id, AI_GROUP_NEW);
    Run(ai);
    // Only the unrecognised id asserts. The failures of 2, 9 and 5 are ordinary results and do not
    // add to the count.
    EXPECT_EQ(boxes.AssertCount(), 1);
    // One run consumes 4, 2, 9 and 5 in that order; the move ends it, so the last 2 is still
    // queued.
    EXPECT_EQ(QueuedIds(ai), (std::vector<int32_t>{2}));
    EXPECT_EQ(Master()->m_nLastActionId, 5);
    // The start time belongs to an action in progress. None is left after the run, so it is back
    // to zero and there is no running action.
    EXPECT_TRUE(ai.m_ActionStartTime.IsZero());
    EXPECT_EQ(ai.GetRunningAction(), nullptr);
    // The second run consumes the waiting action, and an empty queue answers 0 as its current
    // action.
    Run(ai);
    EXPECT_EQ(ai.GetCurrentAction(), 0);
}

TEST_F(AIPartTest, DriveStaysAtTheHeadInterruptiblyAndItsRemovalSettlesTheDriveState)
{
    // A real player creature from the pool is needed, because other objects fail the drive action,
    // as the end of this test shows.
    CPlayerCreature* player = Registered<CPlayerCreature>(kObjectTypePlayerCreature, 1, 0);
    ASSERT_NE(player, nullptr);
    CGameObject_AI& ai = *player->GetAI();
    // The drive state is followed through the whole test: 1 while the action is in progress, 2
    // once the action has been removed, and 0 after a run that finds the queue empty.
    ai.AddAction(AI_ACTION_DRIVE, AI_GROUP_NEW);
    ai.AddAction(2, AI_GROUP_CURRENT);
    Run(ai);
    EXPECT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_DRIVE, 2})) << "in progress: back at the head";
    EXPECT_EQ(player->m_nDriveState, 1);
    EXPECT_EQ(QueuedAt(ai, 0)->m_bInterruptible, 1) << "drive runs interruptible";
    // The start time is the world time passed to the run, ten seconds, and it is kept for as long
    // as the action stays in progress.
    EXPECT_EQ(ai.m_ActionStartTime, (CAIWorldTime{0, 10 * kAiMsPerSecond}));

    // Because drive is interruptible, clearing removes it although it is running, and the start
    // time goes with it.
    ai.ClearAllActions();
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
    EXPECT_EQ(player->m_nDriveState, 2);
    EXPECT_TRUE(ai.m_ActionStartTime.IsZero());
    Run(ai);
    EXPECT_EQ(player->m_nDriveState, 0) << "an empty queue ends a removed drive";

    AiTestObject other;
    other.m_AI.AddAction(AI_ACTION_DRIVE, AI_GROUP_NEW);
    Run(other.m_AI);
    EXPECT_EQ(other.m_AI.GetQueuedActionCount(), 0) << "only a player creature drives";
}

TEST_F(AIPartTest, ARunningActionThatIsNotInterruptibleSurvivesClearingButTheOnesBehindItGo)
{
    AiTestObject object;
    CGameObject_AI& ai = object.m_AI;
    for (int32_t id : std::initializer_list<int32_t>{AI_ACTION_OPEN_OBJECT, 2, 2})
        ai.AddAction(id, 3);
    // Group 4 holds this single action, while the three before it share group 3, so clearing by
    // group can be checked without touching the head.
    ai.AddAction(2, 4);
    // As RunActions leaves an action whose row is not interruptible after it answered "in progress".
    QueuedAt(ai, 0)->m_bInterruptible = 0;

    // The result tells whether something was cleared: false for group 9, which has no actions, and
    // true for group 4.
    EXPECT_FALSE(ai.ClearActionsOfGroup(9));
    EXPECT_TRUE(ai.ClearActionsOfGroup(4));
    EXPECT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_OPEN_OBJECT, 2, 2}));
    // Only the head is protected. The two actions behind it go although they belong to its group
    // and to the same batch.
    ai.ClearAllActions();
    EXPECT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_OPEN_OBJECT}));
}

TEST_F(AIPartTest, ClearingACreaturesActionsStopsWhatTheyStarted)
{
    CCreature* creature = Registered<CCreature>(kObjectTypeCreature, 2, 0);
    ASSERT_NE(creature, nullptr);
    CGameObject_AI& ai = *creature->GetAI();
    // Pairs a queued action with the animation the creature must show after the clear. Clearing a
    // move gives 8, clearing a played animation gives 313, and -1 means the clear left the
    // animation untouched.
    struct Case
    {
        int32_t action;
        int32_t animation;
    } cases[] = {{AI_ACTION_MOVE_TO_POINT, 8}, {AI_ACTION_PLAY_ANIMATION, 313}, {2, -1}};
    for (const Case& c : cases)
    {
        // Resets the last animation to -1 before each case, so that a value left by the previous
        // case cannot pass for the result of this one.
        creature->PlayAnimation(-1, 0.0f, 0, 0, 0);
        ai.AddAction(c.action, AI_GROUP_NEW);
        ai.ClearAllActions();
        EXPECT_EQ(creature->GetLastAnimation(), c.animation) << "action " << c.action;
        EXPECT_EQ(ai.GetQueuedActionCount(), 0);
    }
}

// The queue limits: above 500 the removable head actions go up to the first that is not removable;
// above 1000 everything goes. A failing move heads each queue so that the run itself handles one action.
TEST_F(AIPartTest, LongQueuesAreTrimmedAfterTheRun)
{
    // The head is trimmed before the limit of 1000 is applied to what is left. With 1001 queued
    // and number 600 kept, the 600 ahead of it go and 401 remain, which is within the limit. With
    // number 0 kept nothing can be trimmed, 1001 are still there and all of them go.
    struct Case
    {
        int queued;          // behind the move
        int keepAt;          // index (behind the move) of the one action that is not removable, -1 none
        int remainingAfter;  // after the run
    } cases[] = {
        {500, 3, 500},   // 500 left after the run: no trimming
        {501, 3, 498},   // the three ahead of the kept one go
        {501, -1, 0},    // all removable: all go
        {1001, 0, 0},    // nothing removable at the head, but more than 1000: all go
        {1001, 600, 401},
    };
    for (const Case& c : cases)
    {
        AiTestObject object;
        CGameObject_AI& ai = object.m_AI;
        ai.AddAction(AI_ACTION_MOVE_TO_POINT, AI_GROUP_NEW);
        for (int i = 0; i < c.queued; i++)
            ai.AddAction(2, AI_GROUP_NEW);
        // The failing move still occupies index 0 here, so an index counted behind the move is
        // shifted by one.
        if (c.keepAt >= 0)
            QueuedAt(ai, c.keepAt + 1)->m_bInterruptible = 0;
        Run(ai);
        EXPECT_EQ(ai.GetQueuedActionCount(), c.remainingAfter) << c.queued << " queued, kept " << c.keepAt;
        // The kept action must have reached the head only when trimming removed some actions and
        // left others. In the 500 case nothing was trimmed, so the head is still a removable
        // action.
        if (c.remainingAfter > 0 && c.remainingAfter < c.queued)
        {
            EXPECT_EQ(QueuedAt(ai, 0)->m_bInterruptible, 0) << c.queued << " queued, kept " << c.keepAt;
        }
    }
}

// ---- Facing -------------------------------------------------------------------------------------------

TEST_F(AIPartTest, FaceObjectLocksOnlyOntoActivePositionedOthersAndTurnsTheCreature)
{
    CArea* area = MakeActiveArea();
    ASSERT_NE(area, nullptr);
    CCreature* creature = Registered<CCreature>(kObjectTypeCreature, 3, 0);
    CCreature* target = Registered<CCreature>(kObjectTypeCreature, 3, 1);
    CCreature* inactive = Registered<CCreature>(kObjectTypeCreature, 3, 2);
    inactive->SetFlagBits(OBJECT_FLAG_ACTIVE, 0);
    // The offset to the target is (0, 4, 3). The height is dropped and the rest is scaled to
    // length one, which gives the facing (0, 1, 0) expected below.
    creature->GetPositional()->SetPosition({1, 1, 0});
    target->GetPositional()->SetPosition({1, 5, 3});
    CGameObject_AI& ai = *creature->GetAI();

    EXPECT_EQ(ai.FaceObject(target->GetObjectId()), 1);
    EXPECT_EQ(ai.GetLockOnTarget(), target->GetObjectId());
    // The facing is taken at the creature's next turning step.
    creature->UpdateTurning();
    EXPECT_EQ(creature->GetOrientation(), (Vector{0, 1, 0})) << "toward the target, level";

    // Four ids that cannot be faced: no object, the creature itself, an inactive creature and an
    // area, which has no position.
    for (uint32_t id : {kInvalidObjectId, creature->GetObjectId(), inactive->GetObjectId(), area->GetObjectId()})
    {
        // Locks onto the valid target again before each refused one, so the check shows that a
        // refusal clears an existing lock and not merely that none was set.
        ai.FaceObject(target->GetObjectId());
        EXPECT_EQ(ai.FaceObject(id), -1) << std::hex << id;
        EXPECT_EQ(ai.GetLockOnTarget(), kInvalidObjectId);
    }

    AiTestObject notACreature;
    EXPECT_EQ(notACreature.m_AI.FaceObject(target->GetObjectId()), -1);

    // A finished action releases the lock.
    ai.FaceObject(target->GetObjectId());
    // Action 2 fails at once, and a failed action counts as finished for the release of the lock.
    ai.AddAction(2, AI_GROUP_NEW);
    Run(ai);
    EXPECT_EQ(ai.GetLockOnTarget(), kInvalidObjectId);
}

TEST_F(AIPartTest, AnEndingConversationReleasesTheFacingOfItsParticipantsButNotOfAStuntModel)
{
    MakeActiveArea();
    CCreature* talker = Registered<CCreature>(kObjectTypeCreature, 2, 0);
    CCreature* other = Registered<CCreature>(kObjectTypeCreature, 2, 1);
    talker->GetPositional()->SetPosition({1, 1, 0});
    other->GetPositional()->SetPosition({1, 5, 0});
    CGameObject_AI& ai = *talker->GetAI();
    // The same conversation is ended twice, first by an ordinary creature and then by one flagged
    // as a stunt model. The conversation owner is cleared both times; only the facing lock
    // differs.
    for (const bool stunt : {false, true})
    {
        talker->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, stunt ? 1 : 0);
        ai.FaceObject(other->GetObjectId());
        // The conversation is held together by the owner's id: the talker names itself as owner,
        // which makes it a participant when the conversation ends.
        talker->SetConversationOwner(talker->GetObjectId());
        CConversation conversation;
        conversation.m_nOwnerId = talker->GetObjectId();
        conversation.EndConversation();
        EXPECT_EQ(talker->GetConversationOwner(), kInvalidObjectId);
        EXPECT_EQ(ai.GetLockOnTarget(), stunt ? other->GetObjectId() : kInvalidObjectId) << "stunt " << stunt;
    }
}

// A creature pool's only dynamic slot, handed out again while its creature still lives, holds a creature as
// new as the first one it held.
TEST_F(AIPartTest, ARecycledCreatureSlotStartsLikeANewOne)
{
    MakeActiveArea();
    // One static slot holds the partner and one dynamic slot holds the creature under test. With a
    // single dynamic slot, the second allocation has to take the same one again.
    ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 1, 1));
    CCreature* partner =
        Campaign()->GetCreatureById(Campaign()->GetSlotObject(kObjectTypeCreature, 0)->GetObjectId());
    ASSERT_NE(partner, nullptr);
    CCreature* creature = dynamic_cast<CCreature*>(Campaign()->AllocateDynamicSlot(0, kObjectTypeCreature));
    ASSERT_NE(creature, nullptr);
    CGameObject_AI& ai = *creature->GetAI();
    // Gathers the state that must not pass from one life to the next into one value, so that two
    // moments can be compared as a whole. The tag is copied into a std::string so that the earlier
    // snapshot does not depend on the creature's own buffer.
    auto observe = [&]
    {
        return std::make_tuple(
            ai.GetQueuedActionCount(), ai.GetLockOnTarget(), ai.GetAILevel(), ai.GetConversation() != nullptr,
            ai.GetConversationOwner(), ai.GetDelayedConversation(), ai.GetFaction(), ai.m_nNextGroupId,
            std::string(creature->GetTag().CStr()), creature->GetKillerId(), creature->GetLastAnimation(),
            creature->GetMovementRate(), creature->m_bPlayerInArea);
    };
    // Has to be taken before the life below begins, since it is the standard the recycled creature
    // is measured against.
    const auto fresh = observe();

    // A life: active on level 2, two queued actions, facing its partner, owning a conversation with it.
    const uint32_t oldId = creature->GetObjectId();
    // Both are made active first, because FaceObject refuses an inactive target.
    for (CCreature* who : {creature, partner})
        who->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    partner->GetPositional()->SetPosition({1, 5, 0});
    ASSERT_EQ(Master()->SetAILevel(creature, 2), 1);
    ai.AddAction(2, AI_GROUP_NEW);
    ai.AddAction(2, AI_GROUP_NEW);
    ASSERT_EQ(ai.FaceObject(partner->GetObjectId()), 1);
    ai.SetDelayedConversation(1);
    ai.m_nFaction = 3;
    // Handed to the AI part through m_pConversation and not deleted by the test. Both creatures
    // name the old id as conversation owner, so recycling has to let the partner go as well.
    auto* conversation = new CConversation;
    conversation->m_nOwnerId = oldId;
    conversation->m_nOtherId = partner->GetObjectId();
    ai.m_pConversation = conversation;
    creature->SetConversationOwner(oldId);
    partner->SetConversationOwner(oldId);
    creature->SetTag(CQorString("guard"));
    creature->SetKillerId(partner->GetObjectId());
    creature->PlayAnimation(5, 1.0f, 0, 0, 0);
    creature->SetMovementRates(2.0f, 1.0f);
    creature->m_bPlayerInArea = 1;
    // Makes sure the life left traces. Without a difference here, the equality after recycling
    // would prove nothing.
    ASSERT_NE(observe(), fresh);

    // The same address comes back although the creature was never removed, so the pointers held by
    // this test stay usable while the id behind them changes.
    ASSERT_EQ(Campaign()->AllocateDynamicSlot(0, kObjectTypeCreature), creature)
        << "the live creature is recycled";
    EXPECT_NE(creature->GetObjectId(), oldId);
    EXPECT_EQ(observe(), fresh);
    // Level lists hold ids, not pointers, so the old id has to be taken out; the creature no
    // longer answers to it.
    EXPECT_EQ(Master()->GetLevelList(2).m_aObjectIds.GetCount(), 0) << "the old id left its level list";
    EXPECT_EQ(partner->GetConversationOwner(), kInvalidObjectId) << "the partner was let go";
}

// ---- The frame step -----------------------------------------------------------------------------------

TEST_F(AIPartTest, AThirteenSecondGapGivesOneHeartbeatAndKeepsTheRemainder)
{
    // The object stands outside the pools and is stepped directly through its AI part, with the
    // lookups of slot 0 standing for heartbeats.
    AiTestObject object;
    object.SetId(CObjectId::Make(0, kObjectTypeTrigger, 1, false, true, 0));
    CGameObject_AI& ai = object.m_AI;
    EXPECT_EQ(ai.m_LastHeartbeatTime, (CAIWorldTime{0, 10 * kAiMsPerSecond})) << "now at construction";
    ai.m_fTimeScale = 0.5;

    // The clock goes from 10 to 23 seconds, a gap of 13. The last heartbeat moves on by 12 seconds
    // to 22, so one second is carried over, and only one lookup is made. The scaled time covers
    // the whole gap: 13000 * 0.5 = 6500.
    SetTime(0, 23 * kAiMsPerSecond);
    ai.Update();
    EXPECT_EQ(object.m_nHeartbeatLookups, 1);
    EXPECT_EQ(ai.m_LastHeartbeatTime, (CAIWorldTime{0, 22 * kAiMsPerSecond}));
    EXPECT_EQ(ai.m_nScaledTimeSinceHeartbeat, 6500);

    SetTime(0, 27 * kAiMsPerSecond);
    ai.Update();
    EXPECT_EQ(object.m_nHeartbeatLookups, 1) << "5 s since the last one";

    // A deleted object's step ends before the heartbeat and the queue.
    object.SetId(object.GetObjectId() | CObjectId::kDeletedBit);
    // This action would fail and leave the queue if the step ran it, so a count of 1 afterwards
    // proves that the queue was not reached. The clock is then 18 seconds past the last heartbeat,
    // more than the gap that gave one before, so only the deleted bit holds the heartbeat back.
    ai.AddAction(2, AI_GROUP_NEW);
    SetTime(0, 40 * kAiMsPerSecond);
    ai.Update();
    EXPECT_EQ(object.m_nHeartbeatLookups, 1);
    EXPECT_EQ(ai.GetQueuedActionCount(), 1);
}

TEST_F(AIPartTest, PerceptionPostsEnterAndLeaveOnceAndWaitsForAPlayer)
{
    CCreature* creature = Registered<CCreature>(kObjectTypeCreature, 1, 0);
    ASSERT_NE(creature, nullptr);
    const uint32_t id = creature->GetObjectId();
    CGameObject_AI& ai = *creature->GetAI();

    // No player creature yet: nothing to perceive, and nothing breaks.
    ai.Update();
    EXPECT_TRUE(ScriptEventsFor(id).empty());
    EXPECT_EQ(creature->m_bPlayerInArea, 0);

    // A player alone is not enough: until an area exists the step finds no shared area and posts
    // nothing.
    ASSERT_NE(Registered<CPlayerCreature>(kObjectTypePlayerCreature, 1, 0), nullptr);
    ai.Update();
    EXPECT_TRUE(ScriptEventsFor(id).empty()) << "no area yet: the player is not in the creature's area";

    ASSERT_NE(MakeActiveArea(), nullptr);
    // Stepping twice with nothing changed shows that the event marks the change. The first step
    // sets m_bPlayerInArea and the second finds it already set.
    ai.Update();
    ai.Update();
    EXPECT_EQ(ScriptEventsFor(id), (std::vector<int>{1})) << "entered, once";
    EXPECT_EQ(creature->m_bPlayerInArea, 1);

    // The campaign lets go of the active area before the pool is freed, so it does not keep a
    // pointer to a destroyed object. With the area gone, the next step sees the player as having
    // left.
    Campaign()->SetActiveAreaObject(nullptr);
    Campaign()->GetList(kObjectTypeArea)->Free();
    ai.Update();
    // Nothing takes events out of the queue in this test, so the enter event, type 1, still stands
    // before the leave event, type 2.
    EXPECT_EQ(ScriptEventsFor(id), (std::vector<int>{1, 2}));
    EXPECT_EQ(creature->m_bPlayerInArea, 0);
}

TEST_F(AIPartTest, ActivateJoinsTheLevelListAndPostsTheStartEventDeactivateLeaves)
{
    AiTestObject object;
    object.SetId(CObjectId::Make(0, kObjectTypeTrigger, 2, false, true, 0));
    // The level is set before activation because Activate enters the object in the list of the
    // level it has at that moment.
    object.m_AI.SetAILevel(3);
    object.Activate();
    EXPECT_EQ(Master()->GetLevelList(3).m_aObjectIds.GetCount(), 1);
    EXPECT_EQ(ScriptEventsFor(object.GetObjectId()), (std::vector<int>{8}));

    object.Deactivate(0);
    EXPECT_EQ(Master()->GetLevelList(3).m_aObjectIds.GetCount(), 0);
    EXPECT_FALSE(object.GetActiveBit());
}

// A creature that takes part in combat joins it when its faction leaves a neutral one and leaves it when
// its faction becomes neutral (5 or outside 0 to 8).
TEST_F(AIPartTest, FactionChangesMoveACombatCreatureInAndOutOfCombat)
{
    // The overrides only count and do not call the base class, so the test sees which way
    // SetFaction decided without any real combat change.
    struct CountingCreature : CCreature
    {
        void JoinCombatFromFaction() override { m_nJoins++; }
        void LeaveCombatFromFaction() override { m_nLeaves++; }
        int m_nJoins = 0;
        int m_nLeaves = 0;
    };
    // Faction 9 lies outside 0 to 8 and so counts as neutral: going from 9 to 2 joins, just as 5
    // to 2 does. Going from 2 to -1 leaves, while 2 to 3 stays among the factions that are not
    // neutral and does neither. The last case repeats 5 to 2 without combat AI, and nothing is
    // called.
    struct Case
    {
        int32_t from, to, combat, joins, leaves;
    } cases[] = {{5, 2, 1, 1, 0}, {9, 2, 1, 1, 0}, {2, 5, 1, 0, 1}, {2, -1, 1, 0, 1},
                 {2, 3, 1, 0, 0}, {2, 2, 1, 0, 0}, {5, 2, 0, 0, 0}};
    for (const Case& c : cases)
    {
        CountingCreature creature;
        creature.m_bCombatAI = c.combat;
        // Written straight into the field, since setting the starting faction through SetFaction
        // could itself count as a join or a leave.
        creature.GetAI()->m_nFaction = c.from;
        creature.GetAI()->SetFaction(c.to);
        EXPECT_EQ(creature.GetAI()->GetFaction(), c.to);
        EXPECT_EQ(creature.m_nJoins, c.joins) << c.from << " -> " << c.to;
        EXPECT_EQ(creature.m_nLeaves, c.leaves) << c.from << " -> " << c.to;
    }
}

// ---- Saving and loading -------------------------------------------------------------------------------

TEST_F(AIPartTest, TheStateAndTheQueueSurviveASaveAndLoad)
{
    vesktest::ScopedTempDir dir;
    AiTestObject saved;
    CGameObject_AI& ai = saved.m_AI;
    // The faction is deliberately not set here, so the part's own starting value goes through the
    // save as well.
    ai.m_nPriorActivation = 4;
    ai.m_bDelayedConversation = 1;
    ai.SetAILevel(2);
    ai.m_ActionStartTime = {1, 2500};
    ai.m_LastHeartbeatTime = {3, 4000};
    ai.m_nLockOnTarget = 0x10000007u;
    ai.m_bPlayerVisible = 1;

    int32_t animation = 6;
    float duration = -2.5f;
    uint32_t target = 0x48000001u;
    CQorString item("staff");
    CQorString empty;
    CDeferredScript* deferred = new CDeferredScript;
    deferred->m_sName = "k_delayed";
    deferred->m_aCode.assign(48, 45); // the save carries the code; the resume address lies inside it
    deferred->m_nInstructionPointer = 42;
    // The four actions cover a new group (0), the current group (0 again), an explicit one (500)
    // and an explicit 0. Between them they carry each parameter type, and the last one has no
    // parameters at all.
    ai.AddAction(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW, {{AI_PARAM_INT, &animation}, {AI_PARAM_FLOAT, &duration}});
    ai.AddAction(AI_ACTION_GIVE_ITEM, AI_GROUP_CURRENT, {{AI_PARAM_STRING, &item}, {AI_PARAM_OBJECT, &target}});
    ai.AddAction(AI_ACTION_DO_COMMAND, 500, {{AI_PARAM_DEFERRED_SCRIPT, deferred}, {AI_PARAM_STRING, &empty}});
    ai.AddAction(2, 0);
    // One action is made not interruptible so that both values of the flag have to survive the
    // round trip.
    QueuedAt(ai, 1)->m_bInterruptible = 0;

    int result = 0;
    const vesktest::Bytes image = SaveImage([&](CResGFF* gff, CResStruct* top) { return saved.Save(gff, top); },
                                            &result);
    ASSERT_EQ(result, 1);

    // A separate object is loaded, so a value that matches must have come from the image or from
    // the loading defaults.
    AiTestObject loaded;
    ASSERT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* top) { return loaded.Load(gff, top); }), 1);
    CGameObject_AI& back = loaded.m_AI;
    EXPECT_EQ(back.m_nPriorActivation, 4u);
    EXPECT_EQ(back.m_bDelayedConversation, 1);
    EXPECT_EQ(back.GetAILevel(), 2);
    EXPECT_EQ(back.GetFaction(), CGameObject_AI::kDefaultFaction) << "50 is written";
    EXPECT_EQ(back.m_ActionStartTime, (CAIWorldTime{1, 2500}));
    EXPECT_EQ(back.m_LastHeartbeatTime, (CAIWorldTime{3, 4000}));
    EXPECT_EQ(back.GetLockOnTarget(), 0x10000007u);
    EXPECT_EQ(back.m_bPlayerVisible, 1);

    ASSERT_EQ(QueuedIds(back), (std::vector<int32_t>{AI_ACTION_PLAY_ANIMATION, AI_ACTION_GIVE_ITEM,
                                                     AI_ACTION_DO_COMMAND, 2}));
    const CAIAction* first = QueuedAt(back, 0);
    EXPECT_EQ(first->GetIntParameter(0), 6);
    EXPECT_EQ(first->GetFloatParameter(1), -2.5f);
    EXPECT_EQ(first->m_nGroupId, 0);
    EXPECT_EQ(first->m_bInterruptible, 1);
    const CAIAction* second = QueuedAt(back, 1);
    EXPECT_EQ(second->GetStringParameter(0), "staff");
    EXPECT_EQ(second->GetObjectIdParameter(1), 0x48000001u);
    EXPECT_EQ(second->m_bInterruptible, 0);
    const CAIAction* third = QueuedAt(back, 2);
    EXPECT_EQ(third->m_nGroupId, 500);
    EXPECT_EQ(third->m_nParameterCount, 2);
    ASSERT_NE(third->GetDeferredScriptParameter(0), nullptr);
    EXPECT_EQ(third->GetDeferredScriptParameter(0)->m_sName, "k_delayed");
    EXPECT_EQ(third->GetDeferredScriptParameter(0)->m_nInstructionPointer, 42);
    // The type is checked apart from the value, because a read of the wrong type answers with a
    // default and would not show that the parameter had been lost.
    EXPECT_EQ(third->GetParameterType(1), AI_PARAM_STRING) << "an empty string comes back as a string";
    EXPECT_EQ(third->GetStringParameter(1), "");
    EXPECT_EQ(QueuedAt(back, 3)->m_nParameterCount, 0);
}

TEST_F(AIPartTest, DefaultsAreNotWrittenAndAbsentFieldsReadAsTheirDefaults)
{
    vesktest::ScopedTempDir dir;
    AiTestObject saved;
    // Neutral is the value an absent "Faction" stands for, while a new part starts with
    // kDefaultFaction. That is why the starting value is written and the neutral one is left out.
    saved.m_AI.m_nFaction = CGameObject_AI::kNeutralFaction;
    saved.m_AI.m_nLockOnTarget = kInvalidObjectId;
    const vesktest::Bytes image = SaveImage([&](CResGFF* gff, CResStruct* top) { return saved.Save(gff, top); });
    // The fields are checked inside the loading callback, where the structure is open for reading.
    // GetFieldType answers the -1 passed to it when a label is absent.
    LoadImage(image, [&](CResGFF* gff, CResStruct* top) {
        CResStruct ai;
        EXPECT_EQ(gff->GetStructField(&ai, top, "AI"), 1);
        for (const char* label : {"PriorActivation", "DelayedConver", "Faction", "StartActionCD", "StartActionTOD",
                                  "LockOnTarget", "PlayerVisible"})
            EXPECT_EQ(gff->GetFieldType(&ai, label, -1), -1) << label;
        // These are written even when there is nothing to tell; the action list is present with a
        // count of 0.
        for (const char* label : {"AILevel", "LastUpdateCD", "LastUpdateTOD", "QueuedActions"})
            EXPECT_NE(gff->GetFieldType(&ai, label, -1), -1) << label;
        CResList list;
        EXPECT_EQ(gff->GetListField(&list, &ai, "QueuedActions"), 1);
        EXPECT_EQ(gff->GetListCount(&list), 0);
        return 1;
    });

    AiTestObject loaded;
    LoadImage(image, [&](CResGFF* gff, CResStruct* top) { return loaded.Load(gff, top); });
    // The new object began with the default faction, so neutral here shows that loading sets the
    // faction even when the field is missing.
    EXPECT_EQ(loaded.m_AI.GetFaction(), CGameObject_AI::kNeutralFaction);
    EXPECT_EQ(loaded.m_AI.GetQueuedActionCount(), 0);
}

// Without "AI" the object's own struct is read; without "LastUpdateTOD" the heartbeat is staggered by
// the id's slot index; a stored lock of 0 means none.
TEST_F(AIPartTest, OldStyleFieldsTheHeartbeatStaggerAndALockOfZero)
{
    vesktest::ScopedTempDir dir;
    const vesktest::Bytes image = SaveImage([](CResGFF* gff, CResStruct* top) {
        gff->WriteFieldDword(top, 0, "LockOnTarget");
        gff->WriteFieldInt(top, 4, "AILevel");
        gff->WriteFieldInt(top, 7, "Faction");
        return 1;
    });
    // Slot index 1 gives 3000 + 1 = 3001 ms and index 2 gives 1500 + 2 = 1502 ms. For index 0x101,
    // which is 257, 23 * 257 = 5911 and a shift right by four leaves 369, so the offset is 3369
    // ms.
    struct Case
    {
        uint32_t id;
        uint32_t offset;
    } cases[] = {
        {CObjectId::Make(0, kObjectTypeTrigger, 1, false, false, 0), 3000 + 1},
        {CObjectId::Make(0, kObjectTypeTrigger, 2, false, false, 0), 1500 + 2},
        {CObjectId::Make(0, kObjectTypeTrigger, 0x101, false, true, 0), 3000 + ((23 * 0x101) >> 4)},
    };
    for (const Case& c : cases)
    {
        AiTestObject object;
        // The id has to be in place before Load, because the stagger is worked out from it.
        object.SetId(c.id);
        // The clock does not move between construction and loading, so this time can serve as the
        // base to which the offset is added.
        const CAIWorldTime constructed = object.m_AI.m_LastHeartbeatTime;
        LoadImage(image, [&](CResGFF* gff, CResStruct* top) { return object.m_AI.Load(gff, top); });
        EXPECT_EQ(object.m_AI.m_LastHeartbeatTime.m_nTime, constructed.m_nTime + c.offset) << std::hex << c.id;
        EXPECT_EQ(object.m_AI.GetLockOnTarget(), kInvalidObjectId);
        EXPECT_EQ(object.m_AI.GetAILevel(), 4);
        EXPECT_EQ(object.m_AI.GetFaction(), 7);
    }
}

// A saved game claims more parameters than it holds, or than an action has: only what is there, up to
// twelve, is read.
TEST_F(AIPartTest, ASavedParameterCountIsNotTrusted)
{
    vesktest::ScopedTempDir dir;
    // The number read is the smallest of the claimed count, the parameters present and twelve:
    // 0xFFFF claimed with 2 present gives 2, 20 with 20 gives 12, 1 with 3 gives 1, and 3 with
    // none gives 0.
    struct Case
    {
        uint16_t claimed;
        int present;
        int expected;
    } cases[] = {{0xFFFF, 2, 2}, {20, 20, 12}, {1, 3, 1}, {3, 0, 0}};
    for (const Case& c : cases)
    {
        // The image is put together field by field, which lets the stored count disagree with the
        // length of the list.
        const vesktest::Bytes image = SaveImage([&](CResGFF* gff, CResStruct* top) {
            CResStruct ai;
            gff->AddStructField(&ai, top, "AI", 0);
            CResList actions;
            gff->AddListField(&actions, &ai, "QueuedActions");
            CResStruct action;
            gff->AddListElement(&action, &actions, 0);
            gff->WriteFieldDword(&action, 14, "Id");
            gff->WriteFieldWord(&action, c.claimed, "Num Parameters");
            CResList parameters;
            gff->AddListField(&parameters, &action, "ParameterList");
            for (int i = 0; i < c.present; i++)
            {
                CResStruct parameter;
                gff->AddListElement(&parameter, &parameters, 0);
                gff->WriteFieldDword(&parameter, AI_PARAM_INT, "ParameterType");
                // Parameter i holds i + 1, so the last one read has the expected count as its
                // value: with twelve read, index 11 holds 12. A case that expects none has no last
                // parameter and skips that check.
                gff->WriteFieldInt(&parameter, i + 1, "ParameterValue");
            }
            return 1;
        });
        AiTestObject object;
        LoadImage(image, [&](CResGFF* gff, CResStruct* top) { return object.m_AI.Load(gff, top); });
        ASSERT_EQ(object.m_AI.GetQueuedActionCount(), 1);
        const CAIAction* action = QueuedAt(object.m_AI, 0);
        EXPECT_EQ(action->m_nParameterCount, c.expected) << c.claimed << " claimed, " << c.present << " present";
        EXPECT_EQ(action->m_bInterruptible, 0) << "absent \"Inturruptable\" reads 0";
        if (c.expected > 0)
        {
            EXPECT_EQ(action->GetIntParameter(c.expected - 1), c.expected);
        }
    }
}

} // namespace
