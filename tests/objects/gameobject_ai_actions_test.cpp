// The AI part's generic actions: reaching and opening, closing, locking, using, items, animations, waits,
// sounds, conversation pauses and stored commands.
#include "objects/gameobject_ai.h"

#include "base/objectid.h"
#include "base/qortimer.h"
#include "creatures/animationsystem.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "script/scriptevent.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "sound/qorsound.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/hexgrid.h"
#include "world/pathfinder.h"
#include "world/room.h"

#include "objects/gameobject_fixture.h"
#include "support/soundfixture.h"
#include "support/soundinstall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{
// The tests drive the handlers of CGameObject_AI in two ways: RunOnce and TakeHead call one
// handler directly, while Run pushes the whole queue forward at the game clock's present time.
// They judge a handler by its result, by the follow-up actions it leaves in the queue and by the
// events waiting in the AI master. The clock moves only when a test advances it, so time limits
// can be checked to the millisecond. The fixture prepares a small world of reusable object slots,
// and tests that need a real walk must call MakeGrid before running the queue.
constexpr uint32_t kMsPerSecond = 1000;

// One posted AI event, as the tests read it back: event id, caller, receiver and script event type (-1
// for other payloads).
struct Posted
{
    // An event matches only if all four values agree. A type of -1 therefore also asserts that the
    // payload is not a script event, as with the plain open request.
    uint32_t eventId;
    uint32_t callerId;
    uint32_t objectId;
    int type;
    // The defaulted comparison lets whole vectors of events be compared at once, so a missing,
    // extra or reordered event fails a test just as a wrong field does.
    bool operator==(const Posted&) const = default;
};

class GenericActionsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, before the lines below use the inherited services and the
        // campaign.
        objtest::AIWorldTest::SetUp();
        m_pServices->m_AnimationSystem.Create();
        // The clock starts at 10,000 ms of day 0 rather than at zero, and the tests count their
        // times from there.
        SetTime(0, 10 * kMsPerSecond);
        SetGameObjectMaker(&objtest::MakeWorldObject);
        ASSERT_NE(MakeActiveArea(), nullptr);
        // The object lists are filled once per test. The tests use creature slots 0 and 1,
        // placeable slot 0 and player slot 0; a test that needs more objects has to raise the
        // counts here.
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 2, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 2, 0));
        ASSERT_TRUE(
            Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
    }

    void TearDown() override
    {
        // The override is a static member and outlives the fixture, so the tenth of a second set
        // by MakeGrid would carry over into later tests without this reset.
        CCreature::s_fFrameTimeOverride = -1.0f;
        // The sound manager goes before the base fixture takes its world down; in tests that did
        // not call StartSound the pointer is already empty.
        m_pSound.reset();
        objtest::AIWorldTest::TearDown();
    }

    // A sound install with one positional cue "gong", heard to 100, and the manager started on it.
    void StartSound()
    {
        vesktest::SoundInstallBank bank;
        bank.bank.name = "GUI";
        bank.bank.categories = {"Effects"};
        vesktest::SoundInstallBank::Sound gong = vesktest::OneWaveSound("GUI", "gong", 0, true);
        gong.maxDistance = 80.0f;
        bank.bank.sounds = {gong};
        bank.bank.cues = {{"gong", 0, {{"gong", 0}}, {}}};
        bank.waves = {{"gong.wav", vesktest::ShortTone(0.5f)}};
        // The install has to be written before the next line builds the manager, which gets no
        // argument telling it about the bank.
        vesktest::WriteSoundInstall({bank});
        m_pSound = std::make_unique<vesktest::ScopedSoundManager>();
    }
    // Whether the device mixes anything audible in the next 50 ms; the rest of what plays is then let run
    // out.
    static bool HeardNow()
    {
        // Fifty milliseconds of the device's output are rendered and their mean level is compared
        // with 0.01, so silence gives false and an audible cue gives true.
        const bool heard = vesktest::Rms(vesktest::RenderLoopback(0.05)) > 0.01;
        // A further second is rendered and the manager's events are processed, so that the sound
        // of one case is not mistaken for the sound of the next.
        vesktest::RenderLoopback(1.0);
        g_pSound->ProcessSoundEvents();
        return heard;
    }

    // The milliseconds are added to the time of day and the day stays the same, so nothing is
    // carried over at the end of a day. The steps used here are small: the longest is 600 seconds.
    void Advance(uint32_t ms)
    {
        uint32_t day = 0, now = 0;
        m_pServices->m_GameTimer->GetWorldTime(day, now);
        SetTime(day, now + ms);
    }
    CAIMaster* Master() { return m_pServices->m_AIMaster.Get(); }

    // An open hex grid of edge 1 over flat ground under the active area from (-10, -10), so that walks
    // find their paths and their steps land, and frames of a tenth of a second.
    void MakeGrid()
    {
        // A failed ASSERT in this helper leaves only the helper, not the test that called it, so
        // the test goes on and its later walk checks fail as well.
        CArea* area = Campaign()->GetActiveArea();
        ASSERT_NE(area, nullptr);
        AddFlatRoom(area, -10.0f, -10.0f, 30.0f, 30.0f, 0.0f, CRoom::kModelLoaded);
        std::vector<uint8_t> costs(40 * 40, 0);
        ASSERT_EQ(area->GetGrid().Create(40, 40, 1.0f, -10.0f, -10.0f, costs.data()), 1);
        Campaign()->GetPathFinder()->SetGrid(&area->GetGrid());
        // This frame time must agree with the 100 ms that RunWhileWalking adds to the clock per
        // frame; if only one of them changes, the creature's steps and the game clock drift apart.
        CCreature::s_fFrameTimeOverride = 0.1f;
    }
    // Runs the queue a frame at a time, the creature turning as its update would, while it holds a walk
    // (or, with `untilEmpty`, anything); at most 60 seconds of frames.
    void RunWhileWalking(CGameObject_AI& ai, bool untilEmpty)
    {
        // The frame limit turns a walk that does not end into a failed expectation in the test
        // instead of an endless loop.
        for (int frame = 0; frame < 600; frame++)
        {
            // The condition is tested before the queue runs. Without `untilEmpty` the loop thus
            // stops while the action behind the walk is still waiting and has not run, which lets
            // a test look at the moment of arrival. It also returns at once if the head is not a
            // walk to begin with.
            if (untilEmpty ? ai.GetQueuedActionCount() == 0 : ai.GetCurrentAction() != AI_ACTION_MOVE_TO_POINT)
                return;
            Run(ai);
            // Running the actions does not turn the creature; this call stands in for that part of
            // its update. Owners that are not creatures skip it.
            if (CCreature* creature = ai.GetOwner()->AsCreature())
                creature->UpdateTurning();
            Advance(100);
        }
    }

    // Gives back the existing object of a slot, made active and moved to the position. Asking for
    // the same slot again returns the same object with its other state kept, so a test that reuses
    // one must reset the fields it depends on.
    template <class T> T* Slot(uint32_t type, uint32_t index, const Vector& position)
    {
        T* object = dynamic_cast<T*>(Campaign()->GetSlotObject(type, index));
        // ASSERT cannot be used in a function that returns a value. A wrong type or an empty slot
        // is reported here, and the next line then dereferences the null pointer.
        EXPECT_NE(object, nullptr);
        object->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        object->GetPositional()->SetPosition(position);
        return object;
    }
    CCreature* Creature(uint32_t index, const Vector& position = {})
    {
        return Slot<CCreature>(kObjectTypeCreature, index, position);
    }
    CArtPlaceable* Placeable(uint32_t index, const Vector& position = {})
    {
        return Slot<CArtPlaceable>(kObjectTypePlaceable, index, position);
    }
    CPlayerCreature* Player(const Vector& position = {})
    {
        return Slot<CPlayerCreature>(kObjectTypePlayerCreature, 0, position);
    }

    // Every posted event, head first.
    std::vector<Posted> Events()
    {
        std::vector<Posted> events;
        // The walk over the master's list ends at the first index that has no event. The result
        // covers whatever is waiting there, so a test that checks events in several steps clears
        // the master in between.
        for (int32_t i = 0; const CAIEventNode* node = Master()->GetEventAt(i); i++)
        {
            const CScriptEvent* event = node->m_Payload.PeekScriptEvent();
            events.push_back({node->m_nEventId, node->m_nCallerId, node->m_nObjectId,
                              event != nullptr ? int(event->m_nType) : -1});
        }
        return events;
    }
    static Posted ScriptEvent(uint32_t caller, uint32_t receiver, int type)
    {
        return {AI_EVENT_SCRIPT_EVENT, caller, receiver, type};
    }

    // One run of the queue at the game clock's present time.
    void Run(CGameObject_AI& ai)
    {
        // The time is read anew on each call, so an Advance before Run is what makes a running
        // action see time pass.
        uint32_t day = 0, ms = 0;
        m_pServices->m_GameTimer->GetWorldTime(day, ms);
        ai.RunActions(day, ms, CQorTimer().GetMicroseconds());
    }

    // Takes the head action off the queue for a direct call of its handler; the caller deletes it.
    static CAIAction* TakeHead(CGameObject_AI& ai)
    {
        // The action leaves the queue without being deleted, which is why a test can still compare
        // it with the copies its handler queued. Whoever calls this owns it from here on.
        return static_cast<CAIAction*>(ai.GetActionQueue().RemoveHead());
    }

    // Queues an action and runs its handler once directly, as RunActions would; the result.
    template <class Handler>
    int32_t RunOnce(CGameObject_AI& ai, int32_t id, Handler handler, std::initializer_list<CAIActionArg> args)
    {
        ai.AddActionToFront(id, AI_GROUP_NEW, args);
        CAIAction* action = TakeHead(ai);
        const int32_t result = (ai.*handler)(action);
        delete action;
        return result;
    }

    // These helpers pass on the address of the value, not the value, so it must live until the
    // action has been added. That is why the tests keep named constants. A temporary such as the
    // result of GetObjectId works only inside the single call expression that uses it.
    static CAIActionArg Int(const int32_t& v) { return {AI_PARAM_INT, &v}; }
    static CAIActionArg Float(const float& v) { return {AI_PARAM_FLOAT, &v}; }
    static CAIActionArg Object(const uint32_t& v) { return {AI_PARAM_OBJECT, &v}; }
    static CAIActionArg String(const CQorString& v) { return {AI_PARAM_STRING, &v}; }

    std::unique_ptr<vesktest::ScopedSoundManager> m_pSound;
};

// ---- Opening and closing ------------------------------------------------------------------------------

// Five units from the door, whose interaction point is its own position without use points: beyond reach,
// so it walks.
TEST_F(GenericActionsTest, OpenFromFiveUnitsWalksFirstThenPostsTheOpenRequestAndWaits)
{
    // From x = -2 to x = 3 the distance is 5, which is too far to open the door. The next test
    // shows that 3 units are near enough.
    CCreature* creature = Creature(0, {-2.0f, 0.0f, 0.0f});
    CArtPlaceable* door = Placeable(0, {3.0f, 0.0f, 0.0f});
    CGameObject_AI& ai = *creature->GetAI();
    const uint32_t doorId = door->GetObjectId();
    const int32_t noAnimation = 0;

    // The handler itself: a move in front of a copy of the open, both in the copy's new group.
    ai.AddAction(AI_ACTION_OPEN_OBJECT, AI_GROUP_NEW, {Object(doorId), Int(noAnimation)});
    // The original action is kept until its group has been compared with the copy's, then deleted
    // by the test. The move and the copy stay in the queue for the second half.
    CAIAction* first = TakeHead(ai);
    EXPECT_EQ(ai.ActionOpenObject(first), AI_ACTION_DONE);
    ASSERT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_MOVE_TO_POINT, AI_ACTION_OPEN_OBJECT}));
    CAIAction* move = QueuedAt(ai, 0);
    CAIAction* copy = QueuedAt(ai, 1);
    EXPECT_NE(copy->m_nGroupId, first->m_nGroupId) << "the copy takes a new group";
    EXPECT_EQ(move->m_nGroupId, copy->m_nGroupId);
    EXPECT_EQ(copy->GetObjectIdParameter(0), doorId);
    EXPECT_EQ(move->GetFloatParameter(0), 3.0f) << "the interaction point, the door's own position";
    EXPECT_EQ(move->GetObjectIdParameter(3), kInvalidObjectId);
    EXPECT_EQ(move->GetIntParameter(4), 0);
    EXPECT_EQ(move->GetFloatParameter(5), creature->GetPersonalRadius()) << "the interaction radius";
    EXPECT_TRUE(Events().empty()) << "nothing opens before the walk";
    delete first;

    // Through the queue: the creature walks up to the door's interaction point, the copy then opens.
    MakeGrid();
    // Stops as soon as the walk has left the head of the queue, so the copy of the open is still
    // unrun and the missing event below proves that arriving alone opens nothing.
    RunWhileWalking(ai, false);
    EXPECT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_OPEN_OBJECT}));
    const Vector there = creature->GetPosition();
    // The hundredth added to the radius allows for rounding in the last step of the walk.
    EXPECT_LE(std::hypot(there.x - 3.0f, there.y), creature->GetPersonalRadius() + 0.01f)
        << "within the interaction radius of the door";
    EXPECT_TRUE(Events().empty());
    Run(ai);
    // The open request is posted with the creature as caller and the door as receiver. It carries
    // no script event, hence the type -1.
    EXPECT_EQ(Events(), (std::vector<Posted>{{AI_EVENT_OPEN_OBJECT, creature->GetObjectId(), doorId, -1}}));
    ASSERT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_WAIT}));
    EXPECT_EQ(QueuedAt(ai, 0)->GetFloatParameter(0), 0.5f);
    // An armed wait marks the AI part with this value while it runs; the wait test further down
    // shows it going back to 0 when the time is up.
    EXPECT_EQ(ai.m_nActionWaitParameter, 0x7FFFFFFF) << "the wait is running";
    // 600 ms is more than the half second of the wait, so the next run ends it and the queue is
    // empty again.
    Advance(600);
    Run(ai);
    EXPECT_EQ(ai.GetCurrentAction(), 0);
}

// A walk to the interaction point ends anywhere within its range of that point, here three units from the
// door: the door must be in reach from there, or the open would queue the same walk again every frame.
TEST_F(GenericActionsTest, WhereAWalkToTheInteractionPointMayEndTheDoorIsInReach)
{
    CCreature* creature = Creature(0, {0.0f, 0.0f, 0.0f});
    CArtPlaceable* door = Placeable(0, {3.0f, 0.0f, 0.0f});
    CGameObject_AI& ai = *creature->GetAI();
    const uint32_t doorId = door->GetObjectId();
    const int32_t noAnimation = 0;
    ai.AddAction(AI_ACTION_OPEN_OBJECT, AI_GROUP_NEW, {Object(doorId), Int(noAnimation)});
    // A single run is enough to tell: had the door been judged out of reach, the queue would now
    // hold a move and a second open instead of the wait, and no event would have been posted.
    Run(ai);
    EXPECT_EQ(Events(), (std::vector<Posted>{{AI_EVENT_OPEN_OBJECT, creature->GetObjectId(), doorId, -1}}));
    EXPECT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_WAIT}));
}

TEST_F(GenericActionsTest, OpenInReachWithTheAnimationFlagPlaysTheReachFirstAndNoOpenRefuses)
{
    CCreature* creature = Creature(0, {0.0f, 0.0f, 0.0f});
    CArtPlaceable* door = Placeable(0, {1.0f, 0.0f, 0.0f});
    CGameObject_AI& ai = *creature->GetAI();
    const uint32_t doorId = door->GetObjectId();
    const int32_t animationFirst = 1;

    EXPECT_EQ(RunOnce(ai, AI_ACTION_OPEN_OBJECT, &CGameObject_AI::ActionOpenObject,
                      {Object(doorId), Int(animationFirst)}),
              AI_ACTION_DONE);
    // The flag is cleared in the copy, so after the animation the open goes straight to the door.
    // With the flag still set, each pass would queue another animation and the door would not be
    // opened.
    ASSERT_EQ(QueuedIds(ai), (std::vector<int32_t>{AI_ACTION_PLAY_ANIMATION, AI_ACTION_OPEN_OBJECT}));
    const CAIAction* animation = QueuedAt(ai, 0);
    // The four values are read in the order the animation handler takes them: animation 0, speed
    // 1, duration 1 second and the mark for a first run.
    EXPECT_EQ(animation->GetIntParameter(0), 0);
    EXPECT_EQ(animation->GetFloatParameter(1), 1.0f);
    EXPECT_EQ(animation->GetFloatParameter(2), 1.0f);
    EXPECT_EQ(animation->GetIntParameter(3), 1);
    EXPECT_EQ(QueuedAt(ai, 1)->GetIntParameter(1), 0) << "the copy opens without the animation";
    EXPECT_NE(animation->m_nGroupId, QueuedAt(ai, 1)->m_nGroupId) << "both in new groups";
    EXPECT_TRUE(Events().empty());
    // Empties the queue so the second half starts without the animation and the copy left over
    // from the first.
    ai.ClearAllActions();

    door->m_bNoOpen = 1;
    const int32_t noAnimation = 0;
    EXPECT_EQ(RunOnce(ai, AI_ACTION_OPEN_OBJECT, &CGameObject_AI::ActionOpenObject,
                      {Object(doorId), Int(noAnimation)}),
              AI_ACTION_FAILED);
    // The refusal is told to the door as a script event with the creature as caller. It is the
    // only event in the list, so neither the animation half nor the refused open has posted an
    // open request.
    EXPECT_EQ(Events(), (std::vector<Posted>{ScriptEvent(creature->GetObjectId(), doorId, 26)}));
}

TEST_F(GenericActionsTest, OpenAndCloseFailOnMissingOrWrongTargetsAndCloseAlwaysFails)
{
    CCreature* creature = Creature(0);
    // The second creature stands half a unit away, well within reach, so the failure below comes
    // from its kind and not from its distance.
    CCreature* other = Creature(1, {0.5f, 0.0f, 0.0f});
    CArtPlaceable* door = Placeable(0, {1.0f, 0.0f, 0.0f});
    CGameObject_AI& ai = *creature->GetAI();
    const int32_t zero = 0;
    const uint32_t nobody = kInvalidObjectId;
    const uint32_t otherId = other->GetObjectId();
    const uint32_t doorId = door->GetObjectId();

    EXPECT_EQ(
        RunOnce(ai, AI_ACTION_OPEN_OBJECT, &CGameObject_AI::ActionOpenObject, {Object(nobody), Int(zero)}),
        AI_ACTION_FAILED);
    EXPECT_EQ(
        RunOnce(ai, AI_ACTION_OPEN_OBJECT, &CGameObject_AI::ActionOpenObject, {Object(otherId), Int(zero)}),
        AI_ACTION_FAILED)
        << "only placeables open";
    // Closing fails for no target, for a creature and even for a placeable one unit away, and it
    // leaves neither an event nor a queued action behind.
    for (uint32_t target : {nobody, otherId, doorId})
        EXPECT_EQ(RunOnce(ai, AI_ACTION_CLOSE_OBJECT, &CGameObject_AI::ActionCloseObject, {Object(target)}),
                  AI_ACTION_FAILED);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);

    // The door is still one unit away and may be opened, so the creature's death is the only thing
    // left to make the open fail.
    creature->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    EXPECT_EQ(
        RunOnce(ai, AI_ACTION_OPEN_OBJECT, &CGameObject_AI::ActionOpenObject, {Object(doorId), Int(zero)}),
        AI_ACTION_FAILED)
        << "the dead open nothing";
}

// ---- Locking and unlocking ----------------------------------------------------------------------------

TEST_F(GenericActionsTest, LockingAndUnlockingCases)
{
    struct Case
    {
        const char* what;
        bool byItself;    // the placeable acts on itself, else a creature in reach
        int32_t actionId; // 21 unlock, 22 lock
        int32_t locked;
        int32_t keyRequired;
        int32_t result;
        int32_t lockedAfter;
        int eventType; // script event posted to the placeable, -1 none
    };
    // The result and the lock are checked apart because they need not agree. A creature that locks
    // gets DONE while the door stays unlocked and nothing is posted. A creature without the key
    // also gets DONE, but the door stays locked and event 34 is posted. The same event 34 comes
    // with FAILED when the door tries to lock itself while a key is required.
    const Case cases[] = {
        {"locking oneself", true, AI_ACTION_LOCK_OBJECT, 0, 0, AI_ACTION_DONE, 1, 28},
        {"unlocking oneself", true, AI_ACTION_UNLOCK_OBJECT, 1, 0, AI_ACTION_DONE, 0, 29},
        {"locking a locked self", true, AI_ACTION_LOCK_OBJECT, 1, 0, AI_ACTION_FAILED, 1, -1},
        {"unlocking an unlocked self", true, AI_ACTION_UNLOCK_OBJECT, 0, 0, AI_ACTION_FAILED, 0, -1},
        {"key required", true, AI_ACTION_LOCK_OBJECT, 0, 1, AI_ACTION_FAILED, 0, 34},
        {"a creature locking", false, AI_ACTION_LOCK_OBJECT, 0, 0, AI_ACTION_DONE, 0, -1},
        {"a creature unlocking without the key", false, AI_ACTION_UNLOCK_OBJECT, 1, 0, AI_ACTION_DONE, 1, 34},
    };
    CCreature* creature = Creature(0);
    const int32_t noAnimation = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CArtPlaceable* door = Placeable(0, {1.0f, 0.0f, 0.0f});
        // Each row works on the same door object, so the lock state and the key rules are written
        // again for each row and nothing of the previous row's outcome is left. The creature
        // carries no key in this test.
        door->m_bLocked = c.locked;
        door->m_bKeyRequired = c.keyRequired;
        door->m_nKeyItem = objtest::kKey;
        CGameObject_AI& ai = c.byItself ? *door->GetAI() : *creature->GetAI();
        const uint32_t doorId = door->GetObjectId();
        const uint32_t actorId = c.byItself ? doorId : creature->GetObjectId();
        auto handler = c.actionId == AI_ACTION_LOCK_OBJECT ? &CGameObject_AI::ActionLockObject
                                                           : &CGameObject_AI::ActionUnlockObject;
        EXPECT_EQ(RunOnce(ai, c.actionId, handler, {Object(doorId), Int(noAnimation)}), c.result);
        EXPECT_EQ(door->m_bLocked, c.lockedAfter);
        // In the rows that expect 28 or 29 the door acts on itself and is both caller and
        // receiver. Event 34 names whoever acted: the door in the row with the required key, the
        // creature in the row without one.
        std::vector<Posted> expected;
        if (c.eventType >= 0)
            expected.push_back(
                ScriptEvent(c.eventType == 28 || c.eventType == 29 ? doorId : actorId, doorId, c.eventType));
        EXPECT_EQ(Events(), expected);
        EXPECT_EQ(ai.GetQueuedActionCount(), 0);
        // Events stay with the master until cleared; without this the next row would also find
        // those of this one.
        Master()->Clear();
    }
}

TEST_F(GenericActionsTest, ACreatureWithTheKeyUnlocksAndOneOutOfReachWalksAndFacesFirst)
{
    CCreature* creature = Creature(0);
    CArtPlaceable* door = Placeable(0, {1.0f, 0.0f, 0.0f});
    CGameObject_AI& ai = *creature->GetAI();
    const uint32_t doorId = door->GetObjectId();
    const int32_t noAnimation = 0;
    door->m_bLocked = 1;
    door->m_nKeyItem = objtest::kKey;
    // Two keys are given so that the check below can tell one key used up from the whole stack
    // being removed.
    creature->GetInventory()->AddItem(objtest::kKey, 2, 1);

    EXPECT_EQ(RunOnce(ai, AI_ACTION_UNLOCK_OBJECT, &CGameObject_AI::ActionUnlockObject,
                      {Object(doorId), Int(noAnimation)}),
              AI_ACTION_DONE);
    EXPECT_EQ(door->m_bLocked, 0);
    int32_t index = -1;
    ASSERT_TRUE(creature->GetInventory()->FindItem(objtest::kKey, &index));
    EXPECT_EQ(creature->GetInventory()->GetItemAt(index)->m_nCount, 1) << "one key is used up";
    // When a creature unlocks the door it is named as the caller, unlike in the table above, where
    // the door unlocks itself.
    EXPECT_EQ(Events(), (std::vector<Posted>{ScriptEvent(creature->GetObjectId(), doorId, 29)}));

    // The door is moved from 1 to 6 units away, out of reach, so the same pair of objects now
    // shows the walking case. It was left unlocked by the first half.
    door->GetPositional()->SetPosition({6.0f, 0.0f, 0.0f});
    EXPECT_EQ(RunOnce(ai, AI_ACTION_LOCK_OBJECT, &CGameObject_AI::ActionLockObject,
                      {Object(doorId), Int(noAnimation)}),
              AI_ACTION_DONE);
    ASSERT_EQ(QueuedIds(ai),
              (std::vector<int32_t>{AI_ACTION_MOVE_TO_POINT, AI_ACTION_SET_FACING, AI_ACTION_LOCK_OBJECT}));
    // This walk names the door as its target object, whereas the walk made by the open action
    // leaves that parameter at the invalid id and goes to a point only.
    EXPECT_EQ(QueuedAt(ai, 0)->GetObjectIdParameter(3), doorId);
    EXPECT_EQ(QueuedAt(ai, 0)->GetIntParameter(4), 1);
    MakeGrid();
    // Runs until the queue is empty, so the walk, the turn and the copied lock action all take
    // part.
    RunWhileWalking(ai, true);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0) << "after the walk the copy locks in reach";
    EXPECT_EQ(door->m_bLocked, 0) << "a creature's lock request is left to the placeable's scripts";
}

// ---- Using --------------------------------------------------------------------------------------------

TEST_F(GenericActionsTest, UseWalksUpThenRaisesTheUseEventAndThePlayerOutsideCutscenesDoesNotWalk)
{
    CCreature* creature = Creature(0);
    CArtPlaceable* lever = Placeable(0, {4.0f, 0.0f, 0.0f});
    CGameObject_AI& ai = *creature->GetAI();
    const uint32_t leverId = lever->GetObjectId();
    ai.AddAction(AI_ACTION_USE_OBJECT, AI_GROUP_NEW, {Object(leverId)});
    // The handler is called by hand first, to look at the chain it builds before any of it runs:
    // walk, check the distance, turn, then use again. The copy at the end is what raises the event
    // once the lever is in reach.
    CAIAction* use = TakeHead(ai);
    EXPECT_EQ(ai.ActionUseObject(use), AI_ACTION_DONE);
    delete use;
    EXPECT_EQ(QueuedIds(ai),
              (std::vector<int32_t>{AI_ACTION_MOVE_TO_POINT, AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS,
                                    AI_ACTION_CHANGE_FACING_POINT, AI_ACTION_USE_OBJECT}));
    EXPECT_EQ(QueuedAt(ai, 2)->GetFloatParameter(0), 4.0f) << "facing the lever itself";
    EXPECT_TRUE(Events().empty());
    MakeGrid();
    RunWhileWalking(ai, true);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
    // Only one event is expected although the use handler ran twice, because the first pass merely
    // queued the walk.
    EXPECT_EQ(Events(), (std::vector<Posted>{ScriptEvent(creature->GetObjectId(), leverId, 25)}));
    Master()->Clear();

    // The player stands 8 units from the lever. The action still counts as done, but it queues no
    // walk and posts nothing.
    CPlayerCreature* player = Player({-4.0f, 0.0f, 0.0f});
    EXPECT_EQ(
        RunOnce(*player->GetAI(), AI_ACTION_USE_OBJECT, &CGameObject_AI::ActionUseObject, {Object(leverId)}),
        AI_ACTION_DONE);
    EXPECT_EQ(player->GetAI()->GetQueuedActionCount(), 0);
    EXPECT_TRUE(Events().empty());

    // This takes creature slot 1, which the test has not used before, as a target of the wrong
    // kind.
    const uint32_t creatureId = Creature(1)->GetObjectId();
    EXPECT_EQ(RunOnce(ai, AI_ACTION_USE_OBJECT, &CGameObject_AI::ActionUseObject, {Object(creatureId)}),
              AI_ACTION_FAILED)
        << "only placeables are used";
}

// ---- Items --------------------------------------------------------------------------------------------

TEST_F(GenericActionsTest, GiveAndTakeMoveOneItemAndFailWithoutBothInventories)
{
    CCreature* giver = Creature(0);
    CCreature* receiver = Creature(1, {1.0f, 0.0f, 0.0f});
    CArtPlaceable* chest = Placeable(0, {0.0f, 1.0f, 0.0f});
    CGameObject_AI& ai = *giver->GetAI();
    const CQorString gem("gem");
    const uint32_t receiverId = receiver->GetObjectId();
    const uint32_t chestId = chest->GetObjectId();
    const uint32_t nobody = kInvalidObjectId;
    giver->GetInventory()->AddItem(objtest::kGem, 2, 1);
    // Counts the gems in one stack and gives 0 when the inventory holds none, so a used-up stack
    // and a missing one read the same.
    auto count = [](CCreature* creature)
    {
        int32_t index = -1;
        return creature->GetInventory()->FindItem(objtest::kGem, &index)
                   ? int(creature->GetInventory()->GetItemAt(index)->m_nCount)
                   : 0;
    };

    // The action names the item by its string while the counts use the item constant. Of the
    // giver's two gems one moves, which leaves 1 and 1.
    EXPECT_EQ(
        RunOnce(ai, AI_ACTION_GIVE_ITEM, &CGameObject_AI::ActionGiveItem, {String(gem), Object(receiverId)}),
        AI_ACTION_DONE);
    EXPECT_EQ(count(giver), 1);
    EXPECT_EQ(count(receiver), 1);
    // Now the receiver acts and the giver is the target. The last gem moves the same way, and the
    // counts go from 1 and 1 to 0 and 2.
    EXPECT_EQ(RunOnce(*receiver->GetAI(), AI_ACTION_TAKE_ITEM, &CGameObject_AI::ActionTakeItem,
                      {String(gem), Object(giver->GetObjectId())}),
              AI_ACTION_DONE);
    EXPECT_EQ(count(giver), 0);
    EXPECT_EQ(count(receiver), 2);

    // A placeable keeps its items to itself and unknown ids name nobody: the action fails, nothing moves.
    EXPECT_EQ(
        RunOnce(ai, AI_ACTION_GIVE_ITEM, &CGameObject_AI::ActionGiveItem, {String(gem), Object(chestId)}),
        AI_ACTION_FAILED);
    EXPECT_EQ(
        RunOnce(ai, AI_ACTION_TAKE_ITEM, &CGameObject_AI::ActionTakeItem, {String(gem), Object(chestId)}),
        AI_ACTION_FAILED);
    // Here the placeable is the one acting, so the missing inventory is on the taker's side; the
    // receiver has two gems to take, so a lack of items is not the reason for the failure.
    EXPECT_EQ(RunOnce(*chest->GetAI(), AI_ACTION_TAKE_ITEM, &CGameObject_AI::ActionTakeItem,
                      {String(gem), Object(receiverId)}),
              AI_ACTION_FAILED);
    EXPECT_EQ(
        RunOnce(ai, AI_ACTION_GIVE_ITEM, &CGameObject_AI::ActionGiveItem, {String(gem), Object(nobody)}),
        AI_ACTION_FAILED);
    EXPECT_EQ(RunOnce(ai, AI_ACTION_TAKE_ITEM, &CGameObject_AI::ActionTakeItem, {String(gem)}),
              AI_ACTION_FAILED)
        << "fewer than two parameters";
    // The two gems are still where they were after all the failed attempts, and none of them
    // queued a walk.
    EXPECT_EQ(count(receiver), 2);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
}

TEST_F(GenericActionsTest, GiveOutOfReachWalksUpButThePlayerOutsideCutscenesGivesNothing)
{
    CCreature* giver = Creature(0);
    CCreature* receiver = Creature(1, {8.0f, 0.0f, 0.0f});
    const CQorString gem("gem");
    const uint32_t receiverId = receiver->GetObjectId();
    CGameObject_AI& ai = *giver->GetAI();
    giver->GetInventory()->AddItem(objtest::kGem, 1, 1);

    // A fixed group of 40 is used instead of a new one so that the loop below can check that each
    // queued step keeps it. The open action differs here, as its copy takes a new group.
    ai.AddAction(AI_ACTION_GIVE_ITEM, 40, {String(gem), Object(receiverId)});
    CAIAction* give = TakeHead(ai);
    EXPECT_EQ(ai.ActionGiveItem(give), AI_ACTION_DONE);
    delete give;
    ASSERT_EQ(QueuedIds(ai),
              (std::vector<int32_t>{AI_ACTION_MOVE_TO_POINT, AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS,
                                    AI_ACTION_CHANGE_FACING_POINT, AI_ACTION_GIVE_ITEM}));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(QueuedAt(ai, i)->m_nGroupId, 40) << "all in the action's group";
    EXPECT_EQ(QueuedAt(ai, 0)->GetIntParameter(4), 1) << "a walk of 7 units is far";
    // The distance check after the walk carries the same far mark as the walk itself.
    EXPECT_EQ(QueuedAt(ai, 1)->GetIntParameter(1), 1);
    EXPECT_EQ(receiver->GetInventory()->GetCount(), 0);
    MakeGrid();
    RunWhileWalking(ai, true);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
    EXPECT_EQ(receiver->GetInventory()->GetCount(), 1);

    CPlayerCreature* player = Player({-8.0f, 0.0f, 0.0f});
    player->GetInventory()->AddItem(objtest::kGem, 1, 1);
    // The receiver is 16 units from the player. DONE with an empty queue and the gem still in the
    // player's inventory shows that the action is dropped rather than postponed.
    EXPECT_EQ(RunOnce(*player->GetAI(), AI_ACTION_GIVE_ITEM, &CGameObject_AI::ActionGiveItem,
                      {String(gem), Object(receiverId)}),
              AI_ACTION_DONE);
    EXPECT_EQ(player->GetAI()->GetQueuedActionCount(), 0);
    EXPECT_EQ(player->GetInventory()->GetCount(), 1) << "nothing given";
}

// ---- Animations ---------------------------------------------------------------------------------------

TEST_F(GenericActionsTest, AFortySecondAnimationDropsThreeIdenticalFollowersAndRunsItsDuration)
{
    CCreature* creature = Creature(0);
    CGameObject_AI& ai = *creature->GetAI();
    // The last value of the entry is the flag that lets an action's own duration count. Without it
    // the 40 seconds would be ignored, as the next test shows with animation 7.
    m_pServices->m_AnimationSystem->GetAnimations().SetEntry(12, {CQorString("dance"), 1.0f, 1});
    const int32_t dance = 12, other = 13, firstRun = 1;
    const float speed = 1.0f, otherSpeed = 2.0f, forty = 40.0f;
    // Six actions are queued in all: four alike, one with another speed and one with another
    // animation. The first starts, the three copies behind it are dropped, and three actions
    // remain.
    for (int i = 0; i < 4; i++)
        ai.AddAction(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW,
                     {Int(dance), Float(speed), Float(forty), Int(firstRun)});
    ai.AddAction(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW,
                 {Int(dance), Float(otherSpeed), Float(forty), Int(firstRun)});
    ai.AddAction(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW,
                 {Int(other), Float(speed), Float(forty), Int(firstRun)});

    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 3) << "the running one and the two that differ";
    EXPECT_EQ(QueuedAt(ai, 1)->GetFloatParameter(1), otherSpeed);
    EXPECT_EQ(QueuedAt(ai, 2)->GetIntParameter(0), other);
    EXPECT_EQ(creature->GetLastAnimation(), dance);
    EXPECT_EQ(creature->GetMovementRate(), speed);

    // After 39 seconds the animation is still running; one more second makes exactly 40, and that
    // run already ends it. The limit itself therefore counts as over.
    Advance(39 * kMsPerSecond);
    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 3) << "still within its 40 seconds";
    Advance(kMsPerSecond);
    Run(ai);
    EXPECT_EQ(QueuedAt(ai, 0)->GetFloatParameter(1), otherSpeed) << "done after 40 seconds";
    // The creature has not gone idle in between: the run that ended the first dance also began the
    // second, which plays the same animation at speed 2.
    EXPECT_EQ(creature->GetLastAnimation(), dance) << "the next one started on the same run";
}

TEST_F(GenericActionsTest, AnimationEndsAtItsOwnLengthGoingIdleOrHoldingThePose)
{
    CCreature* creature = Creature(0);
    CGameObject_AI& ai = *creature->GetAI();
    // Only a length is set for animation 7, with no table entry, so this length of 2 seconds
    // decides when it ends.
    m_pServices->m_AnimationSystem->SetAnimationLength(7, 2.0f);
    const int32_t wave = 7, firstRun = 1;
    const float speed = 1.5f, given = 10.0f, hold = -10.0f;

    // No duration flag in the table: the given 10 s do not apply, the animation's own 2 s do.
    ai.AddAction(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW,
                 {Int(wave), Float(speed), Float(given), Int(firstRun)});
    Run(ai);
    EXPECT_EQ(creature->GetLastAnimation(), wave);
    Advance(2 * kMsPerSecond);
    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
    // At its natural end the creature is put back to idle, its movement rate returns from 1.5 to
    // 1, and flag bit 4 stays clear.
    EXPECT_EQ(creature->GetLastAnimation(), CCreature::kIdleAnimation);
    EXPECT_EQ(creature->GetMovementRate(), 1.0f);
    EXPECT_FALSE(creature->GetFlagBit(4));

    // The same animation again, now with a duration of -10. It still leaves the queue after its
    // own 2 seconds, but the idle animation is not started and flag bit 4 is set.
    ai.AddAction(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW,
                 {Int(wave), Float(speed), Float(hold), Int(firstRun)});
    Run(ai);
    Advance(2 * kMsPerSecond);
    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
    EXPECT_EQ(creature->GetLastAnimation(), wave) << "a negative duration holds the last pose";
    EXPECT_TRUE(creature->GetFlagBit(4));

    // An animation of unknown length lasts a millisecond; the dead play nothing.
    const int32_t unknown = 99;
    ai.AddAction(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW,
                 {Int(unknown), Float(speed), Float(given), Int(firstRun)});
    Run(ai);
    // One millisecond is enough to end it although 10 seconds were asked for, so an unknown length
    // does not block the queue.
    Advance(1);
    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
    creature->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    EXPECT_EQ(RunOnce(ai, AI_ACTION_PLAY_ANIMATION, &CGameObject_AI::ActionPlayAnimation,
                      {Int(wave), Float(speed), Float(given), Int(firstRun)}),
              AI_ACTION_FAILED);
}

// ---- Waiting ------------------------------------------------------------------------------------------

TEST_F(GenericActionsTest, WaitRunsWhileArmedAndAStaleArmMakesAnUnarmedWaitRunItsDuration)
{
    CCreature* creature = Creature(0);
    CGameObject_AI& ai = *creature->GetAI();
    const float two = 2.0f;
    const int32_t armed = 1, unarmed = 0;

    ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {Float(two), Int(unarmed)});
    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0) << "an unarmed wait with nothing armed ends at once";

    ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {Float(two), Int(armed)});
    Run(ai);
    // At 1999 ms the wait of 2 seconds is still there, and one more millisecond ends it, so it is
    // over as soon as the elapsed time reaches the duration.
    Advance(1999);
    Run(ai);
    EXPECT_EQ(ai.GetCurrentAction(), AI_ACTION_WAIT);
    EXPECT_EQ(QueuedAt(ai, 0)->GetIntParameter(1), 0) << "the arm moved into the part";
    Advance(1);
    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);
    // Ending normally also clears the mark in the AI part, so a later unarmed wait would end at
    // once like the first one in this test.
    EXPECT_EQ(ai.m_nActionWaitParameter, 0);

    // Cleared while running: the part stays armed, so the next unarmed wait lasts its two seconds.
    ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {Float(two), Int(armed)});
    Run(ai);
    // Clearing the queue removes the action but not the mark it left in the AI part. The unarmed
    // wait added next finds that mark and runs: it is still there after 1000 ms and gone after
    // 2000 ms, instead of ending at once.
    ai.ClearAllActions();
    ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {Float(two), Int(unarmed)});
    Run(ai);
    Advance(1000);
    Run(ai);
    EXPECT_EQ(ai.GetCurrentAction(), AI_ACTION_WAIT);
    Advance(1000);
    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0);

    // A negative duration compares as a huge unsigned one: it waits until removed.
    const float negative = -1.0f;
    ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {Float(negative), Int(armed)});
    Run(ai);
    Advance(600 * kMsPerSecond);
    Run(ai);
    EXPECT_EQ(ai.GetCurrentAction(), AI_ACTION_WAIT);
}

// ---- Sounds -------------------------------------------------------------------------------------------

TEST_F(GenericActionsTest, PlaySoundCases)
{
    StartSound();
    ASSERT_TRUE(g_pSound->IsOn());
    CCreature* creature = Creature(0);
    CGameObject_AI& ai = *creature->GetAI();
    const CQorString cue("gong");
    const uint32_t creatureId = creature->GetObjectId();
    // A slot the creature pool does not have.
    const uint32_t missing = (creatureId & ~CObjectId::kStaticIndexMask) | 7u;
    const uint32_t zeroId = 0;
    const uint32_t areaId = Campaign()->GetSlotObject(kObjectTypeArea, 0)->GetObjectId();
    const float x = 1.0f, y = 2.0f, z = 3.0f, zero = 0.0f;
    // `plays` is only compared with zero. `placed` matters together with the number of arguments:
    // the creature row is placed but has just two arguments, so it is expected to add no source of
    // its own to the manager.
    struct Case
    {
        const char* what;
        std::vector<CAIActionArg> args;
        int32_t result;
        int plays;
        bool placed;
    };
    // The argument lists hold addresses of the locals above, which is fine as long as those live
    // to the end of the loop. An object without a sound source is not an error: that row expects
    // DONE and silence, while an unknown object fails.
    const std::vector<Case> cases = {
        {"name only: unplaced", {String(cue)}, AI_ACTION_DONE, 1, false},
        {"at a point", {String(cue), Float(x), Float(y), Float(z)}, AI_ACTION_DONE, 1, true},
        {"x of 0.0 counts as missing",
         {String(cue), Float(zero), Float(y), Float(z)},
         AI_ACTION_FAILED,
         0,
         false},
        {"z of 0.0 counts as missing",
         {String(cue), Float(x), Float(y), Float(zero)},
         AI_ACTION_FAILED,
         0,
         false},
        {"two coordinates", {String(cue), Float(x), Float(y)}, AI_ACTION_FAILED, 0, false},
        {"on an object without a sound source", {String(cue), Object(areaId)}, AI_ACTION_DONE, 0, false},
        {"on a creature: through its sound source",
         {String(cue), Object(creatureId)},
         AI_ACTION_DONE,
         1,
         true},
        {"on an object id of 0", {String(cue), Object(zeroId)}, AI_ACTION_FAILED, 0, false},
        {"on an unknown object", {String(cue), Object(missing)}, AI_ACTION_FAILED, 0, false},
        {"no name", {Float(x)}, AI_ACTION_FAILED, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The count is taken again for each row, so only sources added by this row enter the
        // difference below.
        const int before = g_pSound->GetOneShotSourceCount();
        // The arguments sit in a vector, so they go in as a pointer and a count; RunOnce takes an
        // initializer list and cannot be used here.
        ai.AddActionToFront(AI_ACTION_PLAY_SOUND, AI_GROUP_NEW, c.args.data(), int32_t(c.args.size()));
        CAIAction* action = TakeHead(ai);
        EXPECT_EQ(ai.ActionPlaySound(action), c.result);
        delete action;
        EXPECT_EQ(HeardNow(), c.plays > 0);
        // Only a sound at a point leaves a source of its own with the manager.
        EXPECT_EQ(g_pSound->GetOneShotSourceCount() - before, c.placed && c.args.size() == 4 ? 1 : 0);
    }
}

// ---- Conversation pauses and stored commands ----------------------------------------------------------

TEST_F(GenericActionsTest, PauseAndResumeSetTheConversationOwnersBusyCounter)
{
    CCreature* owner = Creature(0);
    CCreature* partner = Creature(1);
    CGameObject_AI& ownerAI = *owner->GetAI();
    CGameObject_AI& partnerAI = *partner->GetAI();
    // Both creatures name the same owner, the first one even itself, so an action run by either of
    // them reaches the same counter.
    ownerAI.SetConversationOwner(owner->GetObjectId());
    partnerAI.SetConversationOwner(owner->GetObjectId());
    const int32_t three = 3, two = 2, five = 5, minus = -4;

    EXPECT_EQ(RunOnce(partnerAI, AI_ACTION_PAUSE_CONVERSATION, &CGameObject_AI::ActionPauseConversation,
                      {Int(three)}),
              AI_ACTION_DONE);
    EXPECT_EQ(ownerAI.m_nConversationBusy, 3) << "the partner sets the owner's counter";
    EXPECT_EQ(partnerAI.m_nConversationBusy, 0);
    // Resuming subtracts: 3 less 2 leaves 1, and the following 1 less 5 stops at 0.
    RunOnce(ownerAI, AI_ACTION_RESUME_CONVERSATION, &CGameObject_AI::ActionResumeConversation, {Int(two)});
    EXPECT_EQ(ownerAI.m_nConversationBusy, 1);
    RunOnce(ownerAI, AI_ACTION_RESUME_CONVERSATION, &CGameObject_AI::ActionResumeConversation, {Int(five)});
    EXPECT_EQ(ownerAI.m_nConversationBusy, 0) << "not below 0";
    // Pausing sets the counter instead of adding to it. After 5, a pause of -4 gives 0; a sum
    // would have given 1.
    RunOnce(ownerAI, AI_ACTION_PAUSE_CONVERSATION, &CGameObject_AI::ActionPauseConversation, {Int(five)});
    RunOnce(ownerAI, AI_ACTION_PAUSE_CONVERSATION, &CGameObject_AI::ActionPauseConversation, {Int(minus)});
    EXPECT_EQ(ownerAI.m_nConversationBusy, 0) << "a value below 1 pauses nothing";

    partnerAI.SetConversationOwner(kInvalidObjectId);
    EXPECT_EQ(RunOnce(partnerAI, AI_ACTION_PAUSE_CONVERSATION, &CGameObject_AI::ActionPauseConversation,
                      {Int(three)}),
              AI_ACTION_DONE)
        << "no owner: nothing to pause";
    // A dead creature's resume fails, whereas the missing owner just above still let the pause
    // count as done.
    partner->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    EXPECT_EQ(RunOnce(partnerAI, AI_ACTION_RESUME_CONVERSATION, &CGameObject_AI::ActionResumeConversation,
                      {Int(two)}),
              AI_ACTION_FAILED);
}

TEST_F(GenericActionsTest, DoCommandHandsTheDeferredScriptToTheMachineOnceAndTheDeadKeepItForTheActionToFree)
{
    CCreature* creature = Creature(0);
    CGameObject_AI& ai = *creature->GetAI();
    // The action is created with a pointer to a new deferred script. Once the command has run,
    // that script belongs to the virtual machine, and the action must have let go of it before it
    // is deleted.
    ai.AddAction(AI_ACTION_DO_COMMAND, AI_GROUP_NEW, {{AI_PARAM_DEFERRED_SCRIPT, new CDeferredScript}});
    Run(ai);
    EXPECT_EQ(ai.GetQueuedActionCount(), 0)
        << "run once; freeing the action must not free the deferred script again";

    creature->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    ai.AddAction(AI_ACTION_DO_COMMAND, AI_GROUP_NEW, {{AI_PARAM_DEFERRED_SCRIPT, new CDeferredScript}});
    CAIAction* command = TakeHead(ai);
    EXPECT_EQ(ai.ActionDoCommand(command), AI_ACTION_FAILED);
    // The refused command still holds its script, so deleting the action is what frees it. Had the
    // handler dropped the pointer without running it, the script would leak.
    EXPECT_NE(command->GetDeferredScriptParameter(0), nullptr);
    delete command;
}

} // namespace
