// The AI event master: event order and delivery, the type-30 throttle, the AI time budget over the level
// lists, the level lists themselves, the saved queue, and the payload's ownership rules.
#include "objects/aimaster.h"

#include "base/resref.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "objects/gameobject_ai.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "script/scriptevent.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"

#include "gameobject_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

// The clock the AI budget reads; objects advance it to make their AI step seem to take time.
CManualClock* g_pTestClock = nullptr;

// Never written by a real AI step: a part that still holds it after a frame had no step.
constexpr int32_t kNoStep = -12345;

// One delivery as EventHandler saw it, copied out as plain numbers because the payload is already
// freed when a test looks at the record.
struct ReceivedEvent
{
    int32_t eventId;
    uint32_t callerId;
    int32_t kind;
    // The script event's type and integer 0; -1 for other payloads.
    int32_t type;
    int32_t param;
};

// A game object with an AI part (optional) that records the events it receives.
class AIObject : public CGameObject
{
public:
    AIObject() { BindParts(); }
    ~AIObject() override { Remove(); }

    // Null with m_bHasAI off, which makes the object look like one without an AI part. m_AI itself
    // still exists then, so Frame can reset its marker on every object.
    CGameObject_AI* GetAI() override { return m_bHasAI ? &m_AI : nullptr; }
    int CreateBlueprint() override { return 1; }
    // The master looks an object up just before its AI step: moving the clock here makes the step take
    // m_nStepCostUs as the budget measures it.
    bool IsInWorld() override
    {
        // The pointer is null before SetUp has set it and after TearDown has cleared it; a lookup
        // at such a time just costs nothing.
        if (g_pTestClock != nullptr)
            g_pTestClock->AdvanceMicroseconds(m_nStepCostUs);
        return m_bInWorld;
    }
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t /*dueDay*/,
                      uint32_t /*dueTime*/) override
    {
        // The -1 values stay for a payload that holds no script event, so a recorded param of -1
        // can also mean that there was none.
        ReceivedEvent event{eventId, callerId, payload.GetKind(), -1, -1};
        if (const CScriptEvent* pEvent = payload.PeekScriptEvent())
        {
            event.type = pEvent->m_nType;
            event.param = pEvent->GetInteger(0);
        }
        m_aReceived.push_back(event);
        // The receiver owns the payload's content and has to free it. pEvent points into that
        // content and is not to be used past this line, which is why type and param were copied
        // first.
        payload.Free();
        // The hook runs last, with the event recorded and its payload gone, so it may post new
        // events to the master from inside a delivery.
        if (m_OnEvent)
            m_OnEvent(event);
    }

    // True once an AI step has overwritten the marker that AIMasterTest::Frame put there. Before
    // the first Frame it tells nothing, since no marker has been set yet.
    bool Stepped() const { return m_AI.m_nScaledTimeSinceHeartbeat != kNoStep; }

    CGameObject_AI m_AI;
    bool m_bHasAI = true;
    bool m_bInWorld = true;
    // Zero by default, so looking an object up leaves the clock still unless a test gives the
    // object a cost.
    uint64_t m_nStepCostUs = 0;
    std::vector<ReceivedEvent> m_aReceived;
    std::function<void(const ReceivedEvent&)> m_OnEvent;
};

// Records what the master forwards to its effect list handler and answers fixed results.
class RecordingEffectHandler : public CEffectListHandlerBase
{
public:
    void Initialize() override {}
    int32_t OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading) override
    {
        m_aCalls.push_back({"apply", pObject, pEffect, loading});
        // The three answers differ (11, 12, 13), so a test can tell which call's result came back
        // through the master.
        return 11;
    }
    int32_t OnRemoveEffect(CGameObject* pObject, CGameEffect* pEffect) override
    {
        m_aCalls.push_back({"remove", pObject, pEffect, -1});
        return 12;
    }
    int32_t OnPulseEffect(CGameObject* pObject, CGameEffect* pEffect) override
    {
        m_aCalls.push_back({"pulse", pObject, pEffect, -1});
        return 13;
    }
    struct Call
    {
        std::string what;
        CGameObject* object;
        CGameEffect* effect;
        // Holds -1 for remove and pulse, which have no such argument.
        int32_t loading;
    };
    std::vector<Call> m_aCalls;
};

// Slots 0 to 9. Frame touches every one of them without a null check, so SetUp has to fill them
// all.
constexpr uint32_t kObjectCount = 10;

// A world with an active area and ten placeables that record what reaches them. Two clocks are in
// play and move independently: SetTime sets the day and millisecond by which events fall due,
// while m_Clock is the one the AI budget reads and moves only when an object is looked up at a
// cost.
class AIMasterTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        g_pTestClock = &m_Clock;
        // Day 1, 1000 ms: the moment from which the due times in the tests count. An event posted
        // now with a delay of 300 falls due at 1300.
        SetTime(1, 1000);
        // Allocating placeables builds AIObjects, which is what makes the cast in Object() valid.
        // Types other than area and placeable get no object.
        SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            if (type == kObjectTypeArea)
                return new CArea();
            return type == kObjectTypePlaceable ? new AIObject() : nullptr;
        });
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, kObjectCount, 0));
    }

    void TearDown() override
    {
        AIWorldTest::TearDown();
        // Cleared last, so that an object looked up during the base teardown still finds the
        // clock.
        g_pTestClock = nullptr;
    }

    CAIMaster* Master() { return m_pServices->m_AIMaster.Get(); }
    CWorldTimer* Timer() { return m_pServices->m_GameTimer.Get(); }
    // The cast holds because the maker builds nothing but AIObject for placeables. The index has
    // to be below kObjectCount: Id and Frame follow the result without checking it.
    AIObject* Object(uint32_t index)
    {
        return static_cast<AIObject*>(Campaign()->GetSlotObject(kObjectTypePlaceable, index));
    }
    uint32_t Id(uint32_t index) { return Object(index)->GetObjectId(); }

    // Posts a script event of `type` carrying `param` as integer 0.
    int32_t PostScriptEvent(uint32_t receiver, uint32_t delayMs, uint16_t type, int32_t param,
                            uint32_t caller = kInvalidObjectId)
    {
        CScriptEvent* pEvent = new CScriptEvent;
        pEvent->m_nType = type;
        pEvent->SetInteger(0, param);
        CAIVariantData payload;
        payload.SetScriptEvent(pEvent);
        // AddEvent takes the payload over even when it refuses the event, so nothing is deleted
        // here. It answers 1 for a queued event and 0 for a refused one.
        return Master()->AddEvent(0, delayMs, caller, receiver, AI_EVENT_SCRIPT_EVENT, payload);
    }
    // Posts an event without payload and without caller. The delay comes last here, where
    // PostScriptEvent has it second.
    int32_t PostEmpty(uint32_t receiver, uint32_t eventId, uint32_t delayMs = 0)
    {
        const uint32_t caller = kInvalidObjectId;
        return Master()->AddEvent(0, delayMs, caller, receiver, eventId, CAIVariantData());
    }

    // The integer parameters of the script events `object` received, in order.
    static std::vector<int32_t> Params(const AIObject* object)
    {
        // An event without a script payload is not left out: it shows up as -1.
        std::vector<int32_t> params;
        for (const ReceivedEvent& event : object->m_aReceived)
            params.push_back(event.param);
        return params;
    }

    // One frame of the master, with every object's step marker reset first.
    void Frame()
    {
        for (uint32_t i = 0; i < kObjectCount; ++i)
            Object(i)->m_AI.m_nScaledTimeSinceHeartbeat = kNoStep;
        Master()->Update();
    }
    // Counts how many of the given objects had an AI step in the last Frame. An object counts
    // once, however often it was stepped.
    int StepCount(const std::vector<uint32_t>& indices)
    {
        int count = 0;
        for (uint32_t i : indices)
            count += Object(i)->Stepped() ? 1 : 0;
        return count;
    }

};

// ---- Order and delivery -------------------------------------------------------------------------------

TEST_F(AIMasterTest, EventsRunInDueOrderAndEqualDelaysInPostingOrder)
{
    const uint32_t receiver = Id(0);
    // The five events fall due at 1300, 1100, 1300, 1100 and 1000. Sorted by time, with ties in
    // posting order, that makes 5, 2, 4, 1, 3, although 5 was posted last.
    PostScriptEvent(receiver, 300, 11, 1);
    PostScriptEvent(receiver, 100, 11, 2);
    PostScriptEvent(receiver, 300, 11, 3);
    PostScriptEvent(receiver, 100, 11, 4);
    PostScriptEvent(receiver, 0, 11, 5);

    // Due means strictly earlier than now: an event due exactly now waits.
    SetTime(1, 1100);
    Frame();
    EXPECT_EQ(Params(Object(0)), (std::vector<int32_t>{5}));

    SetTime(1, 1301);
    Frame();
    EXPECT_EQ(Params(Object(0)), (std::vector<int32_t>{5, 2, 4, 1, 3}));
    EXPECT_EQ(Master()->GetEventCount(), 0);
}

TEST_F(AIMasterTest, EventPostedWithDelayZeroFromAHandlerWaitsForTheNextFrame)
{
    AIObject* object = Object(0);
    object->m_OnEvent = [&](const ReceivedEvent& event) {
        if (event.param == 1)
            PostScriptEvent(object->GetObjectId(), 0, 11, 2);
    };
    PostScriptEvent(object->GetObjectId(), 0, 11, 1);

    // At 1001 event 1, due at 1000, is delivered and its handler posts event 2, due at 1001. That
    // is not earlier than now, so it stays queued. If it ran at once, a handler that keeps posting
    // to itself would never let the frame end.
    SetTime(1, 1001);
    Frame();
    EXPECT_EQ(Params(object), (std::vector<int32_t>{1}));
    EXPECT_EQ(Master()->GetEventCount(), 1);

    SetTime(1, 1002);
    Frame();
    EXPECT_EQ(Params(object), (std::vector<int32_t>{1, 2}));
}

TEST_F(AIMasterTest, EventsForMissingOrOutOfWorldReceiversAreDropped)
{
    // Three events cannot be delivered: one to an object out of the world, one to an id no object
    // has and one to the invalid id. They are posted ahead of the good one, so the test also shows
    // that they do not block what stands behind them.
    Object(1)->m_bInWorld = false;
    PostScriptEvent(Id(1), 0, 11, 1);
    PostScriptEvent(0x7FFFFFFEu, 0, 11, 2);
    PostEmpty(kInvalidObjectId, AI_EVENT_DESTROY);
    PostScriptEvent(Id(0), 0, 11, 3);

    SetTime(1, 1001);
    Frame();
    EXPECT_TRUE(Object(1)->m_aReceived.empty());
    EXPECT_EQ(Params(Object(0)), (std::vector<int32_t>{3}));
    // Undeliverable events leave the queue for good; they are not kept until the receiver comes
    // back.
    EXPECT_EQ(Master()->GetEventCount(), 0);
}

TEST_F(AIMasterTest, PostingADelayPastTheCalendarDayIsRefusedAndFreesThePayload)
{
    // A full day of milliseconds in the delay argument is refused with 0 and nothing is queued.
    // The payload has been freed by then, so a caller must not use or free it after a refusal.
    EXPECT_EQ(PostScriptEvent(Id(0), Timer()->m_nMsPerDay, 11, 1), 0);
    EXPECT_EQ(Master()->GetEventCount(), 0);
    // Whole days are fine.
    const uint32_t caller = kInvalidObjectId;
    const uint32_t receiver = Id(0);
    EXPECT_EQ(Master()->AddEvent(3, 0, caller, receiver, AI_EVENT_DESTROY, CAIVariantData()), 1);
    ASSERT_EQ(Master()->GetEventCount(), 1);
    // Three days after day 1, where SetUp put the calendar.
    EXPECT_EQ(Master()->GetEventAt(0)->m_nDay, 4u);
}

// ---- Script events of type 30 -------------------------------------------------------------------------

TEST_F(AIMasterTest, Type30EventsAreThrottledTo500MsAndSuppressed)
{
    const uint32_t receiver = Id(0);
    struct Step
    {
        uint32_t postDelayMs;
        int32_t param;
        uint32_t nowMs;
        bool delivered;
    };
    // Each row posts one event (due now + delay), then moves the clock and runs a frame.
    const Step steps[] = {
        {0, 1, 1001, true},    // first one passes; the next waits until 1501
        {0, 2, 1200, false},   // within 500 ms: dropped, not kept for later
        {0, 3, 1502, true},    // at or after the deadline
        {400, 4, 2000, false}, // due 1902, before 2002
        {0, 5, 2002, true},
    };
    // Grows only with the delivered events, so each row checks the whole history and a dropped
    // event that turned up in a later frame would fail it.
    std::vector<int32_t> expected;
    for (const Step& step : steps)
    {
        // The 500 ms run from the frame that delivered, not from the event's due time: event 3 was
        // due at 1502 or earlier but went out at 1502, so the next may pass from 2002. What is
        // held against that deadline is the frame's time too: event 5 is due at 2000, yet passes
        // because its frame runs at 2002.
        PostScriptEvent(receiver, step.postDelayMs, SCRIPT_EVENT_TYPE_30, step.param);
        SetTime(1, step.nowMs);
        Frame();
        if (step.delivered)
            expected.push_back(step.param);
        EXPECT_EQ(Params(Object(0)), expected) << "event " << step.param;
        EXPECT_EQ(Master()->GetEventCount(), 0);
    }

    // Suppress(1000) from 3000: nothing of type 30 before 4000; other script events pass.
    SetTime(1, 3000);
    // The deadline is now 4000. The frame at 3999 finds event 6 (due 3000) and event 8 (due 3500)
    // and drops both, while event 7 is of type 11 and goes through. Event 9 is posted at 3999 and
    // passes at 4000, which shows that the deadline itself is already allowed.
    Master()->SuppressType30Events(1000);
    PostScriptEvent(receiver, 0, SCRIPT_EVENT_TYPE_30, 6);
    PostScriptEvent(receiver, 0, 11, 7);
    PostScriptEvent(receiver, 500, SCRIPT_EVENT_TYPE_30, 8);
    SetTime(1, 3999);
    Frame();
    PostScriptEvent(receiver, 0, SCRIPT_EVENT_TYPE_30, 9);
    SetTime(1, 4000);
    Frame();
    expected.push_back(7);
    expected.push_back(9);
    EXPECT_EQ(Params(Object(0)), expected);
}

// ---- The AI budget over the level lists ----------------------------------------------------------------

TEST_F(AIMasterTest, BudgetGivesEachLevelItsShareAndLevelZeroStillStepsOne)
{
    // Level: objects (step cost in microseconds).
    const std::vector<uint32_t> level4 = {0, 1, 2}, level3 = {3, 4}, level2 = {5}, level1 = {6}, level0 = {7, 8};
    const std::pair<int32_t, const std::vector<uint32_t>*> levels[] = {
        {4, &level4}, {3, &level3}, {2, &level2}, {1, &level1}, {0, &level0}};
    for (const auto& [level, objects] : levels)
    {
        for (uint32_t i : *objects)
        {
            // A step at level 1 to 4 costs 4000 us, more than the whole slice of level 3, 2 or 1.
            // Only level 4 has room to begin a second one.
            Object(i)->m_nStepCostUs = level > 0 ? 4000 : 300;
            ASSERT_EQ(Master()->SetAILevel(Object(i), level), 1);
        }
    }

    // Level 4 may use 6000 of 10000 us: its second step overruns the slice and ends its round. The
    // levels below get 60 % of what is left (2400, 960, 384) and level 0 the rest (256), less than one
    // step of its objects costs: it still steps one.
    Frame();
    // The slices follow from the shares, not from the time really used: 10000 - 6000 leaves 4000,
    // of which 2400 go to level 3; of the remaining 1600, 960 go to level 2; of the remaining 640,
    // 384 go to level 1; 256 are left. Level 4 really uses 8000, but that overrun does not cost
    // the lower levels their step.
    EXPECT_EQ(StepCount(level4), 2);
    EXPECT_EQ(StepCount(level3), 1);
    EXPECT_EQ(StepCount(level2), 1);
    EXPECT_EQ(StepCount(level1), 1);
    EXPECT_EQ(StepCount(level0), 1);

    // The next frame carries on round the lists where the last one stopped.
    Frame();
    EXPECT_EQ(StepCount(level4), 2);
    // The cursor moves before it reads, so the first frame stepped objects 1 and 2 of level 4, and
    // this one goes on with 0 and then 1. Had the round started afresh, object 0 would have been
    // passed over again.
    EXPECT_TRUE(Object(0)->Stepped());
    EXPECT_TRUE(Object(3)->Stepped() != Object(4)->Stepped());
}

TEST_F(AIMasterTest, EachListedObjectStepsOncePerFrameAndAnObjectOutOfTheWorldEndsTheRound)
{
    // The objects here have no step cost, so the clock stands still and the budget does not end a
    // round. What ends one is the cursor coming round again or an object out of the world.
    ASSERT_EQ(Master()->SetAILevel(Object(0), 0), 1);
    Frame();
    EXPECT_TRUE(Object(0)->Stepped());

    for (uint32_t i = 1; i <= 3; ++i)
        ASSERT_EQ(Master()->SetAILevel(Object(i), 2), 1);
    // The cursor moves before it reads: level 2's first look is at its second entry, object 2.
    Object(2)->m_bInWorld = false;
    Frame();
    EXPECT_EQ(StepCount({1, 2, 3}), 0);
    // Only the round of level 2 was cut short; level 0 still had its turn in the same frame.
    EXPECT_TRUE(Object(0)->Stepped());

    // The next frame continues after it and ends when it comes round again.
    Frame();
    // The cursor was left on object 2, so this round goes 3, 1 and then 2, which is still out of
    // the world and ends it without a step. One absent object thus delays the others by a frame
    // but does not starve them.
    EXPECT_TRUE(Object(3)->Stepped());
    EXPECT_TRUE(Object(1)->Stepped());
    EXPECT_FALSE(Object(2)->Stepped());
}

// ---- Level lists --------------------------------------------------------------------------------------

TEST_F(AIMasterTest, LevelListsFollowSetChangeAndRemove)
{
    AIObject* a = Object(0);
    EXPECT_EQ(Master()->SetAILevel(nullptr, 1), 0);
    // Levels run from 0 to 4. A call with a level outside them answers 0 and changes nothing: the
    // object keeps -1, the level of an object that is on no list.
    EXPECT_EQ(Master()->SetAILevel(a, 5), 0);
    EXPECT_EQ(Master()->SetAILevel(a, -1), 0);
    EXPECT_EQ(a->AI_GetAILevel(), -1);

    EXPECT_EQ(Master()->SetAILevel(a, 2), 1);
    // Setting a new level also takes the object off its old list. If it stayed on both, it would
    // be stepped from each of them.
    EXPECT_EQ(Master()->SetAILevel(a, 3), 1);
    EXPECT_EQ(a->AI_GetAILevel(), 3);
    EXPECT_EQ(Master()->GetLevelList(2).m_aObjectIds.GetCount(), 0);
    // Changing to the level the object already has succeeds and leaves it listed. A level out of
    // range fails and leaves the object where it was, as the check on list 3 shows.
    EXPECT_EQ(Master()->ChangeAILevel(a, 3), 1);
    EXPECT_EQ(Master()->ChangeAILevel(a, 7), 0);
    EXPECT_EQ(Master()->GetLevelList(3).m_aObjectIds.Contains(a->GetObjectId()), 1);

    EXPECT_EQ(Master()->RemoveFromLevelList(a), 1);
    EXPECT_EQ(Master()->GetLevelList(3).m_aObjectIds.GetCount(), 0);

    // An object without an AI part is listed but has no level to leave by.
    AIObject* noAI = Object(1);
    noAI->m_bHasAI = false;
    EXPECT_EQ(Master()->SetAILevel(noAI, 1), 1);
    EXPECT_EQ(Master()->GetLevelList(1).m_aObjectIds.GetCount(), 1);
    EXPECT_EQ(Master()->RemoveFromLevelList(noAI), 0);
}

// ---- Removing and clearing ----------------------------------------------------------------------------

TEST_F(AIMasterTest, RemovalsTakeOnlyTheMatchingEventsAndKeepTheOrder)
{
    const uint32_t a = Id(0), b = Id(1), caller = kInvalidObjectId;
    // Posts a delayed script, the kind of event RemoveDelayedScripts looks for. The empty
    // CDeferredScript passes to the queue with the payload.
    auto postScript = [&](uint32_t receiver, uint32_t delay) {
        CAIVariantData payload;
        payload.SetDeferredScript(new CDeferredScript);
        Master()->AddEvent(0, delay, caller, receiver, AI_EVENT_RUN_SCRIPT, payload);
    };
    postScript(a, 10);
    PostScriptEvent(b, 20, 11, 1);
    PostScriptEvent(a, 30, 11, 2);
    postScript(a, 40);
    postScript(b, 50);

    // Both receiver and kind have to match. Of a's events those at 10 and 40 go, but its script
    // event at 30 stays, and so does b's delayed script at 50. Left are the events at 20, 30 and
    // 50, still in that order.
    Master()->RemoveDelayedScripts(a);
    ASSERT_EQ(Master()->GetEventCount(), 3);
    EXPECT_EQ(Master()->GetEventAt(0)->m_nObjectId, b);
    EXPECT_EQ(Master()->GetEventAt(1)->m_nObjectId, a);
    EXPECT_EQ(Master()->GetEventAt(2)->m_nEventId, uint32_t(AI_EVENT_RUN_SCRIPT));

    // This one goes by the receiver alone: b loses its script event and its delayed script
    // together.
    Master()->RemoveEventsFor(b);
    ASSERT_EQ(Master()->GetEventCount(), 1);
    EXPECT_EQ(Master()->GetEventAt(0)->m_nObjectId, a);
}

TEST_F(AIMasterTest, ClearReleasesTheDelayedConversationFlagsOfPendingConversations)
{
    for (uint32_t i = 0; i < 4; ++i)
        Object(i)->AI_SetDelayedConversation(1);
    // A plain conversation event releases both sides, here caller 0 and receiver 1. The second
    // event has object 3 as its caller only, and the third is no conversation at all though object
    // 3 is on both ends of it. Object 3 therefore keeps its flag only if neither rule reaches too
    // far.
    PostScriptEvent(Id(1), 100, SCRIPT_EVENT_CONVERSATION, 0, Id(0));
    PostScriptEvent(Id(2), 100, SCRIPT_EVENT_DELAYED_CONVERSATION, 0, Id(3));
    PostScriptEvent(Id(3), 100, 11, 0, Id(3));

    Master()->Clear();
    EXPECT_EQ(Master()->GetEventCount(), 0);
    EXPECT_EQ(Object(0)->AI_GetDelayedConversation(), 0);
    EXPECT_EQ(Object(1)->AI_GetDelayedConversation(), 0);
    EXPECT_EQ(Object(2)->AI_GetDelayedConversation(), 0);
    // A type-44 event releases only its receiver; other script events release nothing.
    EXPECT_EQ(Object(3)->AI_GetDelayedConversation(), 1);
}

// ---- Saving and loading -------------------------------------------------------------------------------

TEST_F(AIMasterTest, EveryPayloadSurvivesASaveAndLoad)
{
    const uint32_t receiver = Id(0), caller = Id(1);

    CDeferredScript* pDeferredScript = new CDeferredScript;
    pDeferredScript->m_aCode = {1, 2, 3};
    pDeferredScript->m_nInstructionPointer = 2;
    pDeferredScript->m_sName = "k_delayed";
    CAIVariantData deferred;
    deferred.SetDeferredScript(pDeferredScript);
    Master()->AddEvent(0, 10, caller, receiver, AI_EVENT_RUN_SCRIPT, deferred);

    CScriptEvent* pEvent = new CScriptEvent;
    pEvent->m_nType = 22;
    // Integer 1 is set without integer 0, which makes the list two long. The gap has to be saved
    // with it, or the value would come back at index 0.
    pEvent->SetInteger(1, -4);
    pEvent->SetFloat(0, 2.5f);
    pEvent->SetString(0, "hello");
    pEvent->SetObject(2, caller);
    CAIVariantData scriptEvent;
    scriptEvent.SetScriptEvent(pEvent);
    Master()->AddEvent(0, 20, caller, receiver, AI_EVENT_SCRIPT_EVENT, scriptEvent);

    CAIActionTarget* pRecord = new CAIActionTarget;
    pRecord->m_nActionId = 5;
    pRecord->m_nGroupId = 9;
    pRecord->m_fTargetY = -1.5f;
    pRecord->m_nTargetObject = caller;
    CAIVariantData record;
    record.SetActionRecord(pRecord);
    Master()->AddEvent(0, 30, caller, receiver, AI_EVENT_FORCED_ACTION, record);

    Master()->AddEvent(0, 40, caller, receiver, AI_EVENT_DESTROY, CAIVariantData());

    CGameEffect* pEffect = new CGameEffect(1);
    pEffect->m_nType = 14;
    CAIVariantData effect;
    effect.SetGameEffect(pEffect);
    Master()->AddEvent(0, 50, caller, receiver, AI_EVENT_APPLY_EFFECT, effect);

    CAIVariantData model;
    model.SetResRef(new CResRef("c_dead_bandit"));
    Master()->AddEvent(2, 60, caller, receiver, AI_EVENT_CHANGE_MODEL, model);

    const vesktest::Bytes image = objtest::SaveImage([&](CResGFF* gff, CResStruct* top) {
        return Master()->SaveEventQueue(gff, top);
    });
    // Empties the queue after the save, so that whatever is checked below must have come out of
    // the image.
    Master()->Clear();
    ASSERT_EQ(objtest::LoadImage(image, [&](CResGFF* gff, CResStruct* top) {
                  return Master()->LoadEventQueue(gff, top);
              }),
              1);

    ASSERT_EQ(Master()->GetEventCount(), 6);
    for (int32_t i = 0; i < 6; ++i)
    {
        const CAIEventNode* node = Master()->GetEventAt(i);
        EXPECT_EQ(node->m_nObjectId, receiver);
        EXPECT_EQ(node->m_nCallerId, caller);
        // Only the last event was posted with whole days, so it lands on day 1 + 2 = 3. Days and
        // milliseconds add up separately: its time is 1000 + 60 like that of any event posted with
        // a delay of 60.
        EXPECT_EQ(node->m_nDay, i == 5 ? 3u : 1u);
        EXPECT_EQ(node->m_nTime, 1000u + 10u * uint32_t(i + 1));
    }
    const CAIVariantData loadedDeferred = Master()->GetEventAt(0)->GetPayload();
    ASSERT_NE(loadedDeferred.GetDeferredScript(), nullptr);
    EXPECT_EQ(loadedDeferred.GetDeferredScript()->m_aCode, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(loadedDeferred.GetDeferredScript()->m_nInstructionPointer, 2);
    EXPECT_STREQ(loadedDeferred.GetDeferredScript()->m_sName.CStr(), "k_delayed");

    const CScriptEvent* loadedEvent = Master()->GetEventAt(1)->m_Payload.PeekScriptEvent();
    ASSERT_NE(loadedEvent, nullptr);
    EXPECT_EQ(loadedEvent->m_nType, 22);
    EXPECT_EQ(loadedEvent->m_aIntegers.GetCount(), 2);
    EXPECT_EQ(loadedEvent->GetInteger(1), -4);
    EXPECT_FLOAT_EQ(loadedEvent->GetFloat(0), 2.5f);
    EXPECT_STREQ(loadedEvent->GetString(0).CStr(), "hello");
    EXPECT_EQ(loadedEvent->GetObject(2), caller);

    const CAIEventNode* recordNode = Master()->GetEventAt(2);
    // m_pData carries no type of its own, so the kind is asserted before the cast. For another
    // kind the cast would read the wrong record.
    ASSERT_EQ(recordNode->m_Payload.GetKind(), CAIVariantData::KIND_ACTION_TARGET);
    const CAIActionTarget* loadedRecord = static_cast<const CAIActionTarget*>(recordNode->m_Payload.m_pData);
    EXPECT_EQ(loadedRecord->m_nActionId, 5u);
    EXPECT_EQ(loadedRecord->m_nGroupId, 9);
    EXPECT_FLOAT_EQ(loadedRecord->m_fTargetY, -1.5f);
    EXPECT_EQ(loadedRecord->m_nTargetObject, caller);
    // Left alone before saving, so what comes back has to be the invalid id and not 0, which would
    // name an object.
    EXPECT_EQ(loadedRecord->m_nTargetArea, kInvalidObjectId);

    EXPECT_EQ(Master()->GetEventAt(3)->m_nEventId, uint32_t(AI_EVENT_DESTROY));
    EXPECT_TRUE(Master()->GetEventAt(3)->m_Payload.IsEmpty());

    const CAIEventNode* effectNode = Master()->GetEventAt(4);
    ASSERT_EQ(effectNode->m_Payload.GetKind(), CAIVariantData::KIND_GAME_EFFECT);
    EXPECT_EQ(static_cast<const CGameEffect*>(effectNode->m_Payload.m_pData)->m_nType, 14);

    const CAIEventNode* modelNode = Master()->GetEventAt(5);
    ASSERT_EQ(modelNode->m_Payload.GetKind(), CAIVariantData::KIND_RESREF);
    EXPECT_TRUE(*static_cast<const CResRef*>(modelNode->m_Payload.m_pData) == CResRef("c_dead_bandit"));
}

TEST_F(AIMasterTest, LoadedEventsJoinTheQueueInTimeOrder)
{
    // A saved queue that is not in time order, loaded into a queue that already holds an event.
    const vesktest::Bytes image = vesktest::BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        CResList list;
        gff.AddListField(&list, &top, "EventQueue");
        // Written latest first, so a loader that merely appended would leave the event at 9000
        // ahead of the two early ones.
        for (uint32_t time : {9000u, 1500u, 1200u})
        {
            CResStruct element;
            gff.AddListElement(&element, &list, 0);
            gff.WriteFieldDword(&element, 1, "Day");
            gff.WriteFieldDword(&element, time, "Time");
            gff.WriteFieldDword(&element, time, "CallerId");
            gff.WriteFieldDword(&element, AI_EVENT_DESTROY, "EventId");
        }
    });
    // Due at 1000 + 4000 = 5000, which puts it between the loaded events at 1500 and 9000.
    PostEmpty(Id(0), AI_EVENT_DESTROY, 4000);
    objtest::LoadImage(image, [&](CResGFF* gff, CResStruct* top) { return Master()->LoadEventQueue(gff, top); });

    ASSERT_EQ(Master()->GetEventCount(), 4);
    const uint32_t expected[] = {1200, 1500, 5000, 9000};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Master()->GetEventAt(i)->m_nTime, expected[i]);

    // The early loaded events are not held back by a later one.
    SetTime(1, 2000);
    Frame();
    // At 2000 the events of 1200 and 1500 are past and leave the queue; those of 5000 and 9000
    // stay.
    EXPECT_EQ(Master()->GetEventCount(), 2);
}

TEST_F(AIMasterTest, AnAreaSaveCarriesTheQueue)
{
    PostEmpty(Id(0), AI_EVENT_DESTROY, 100);
    CArea* area = Campaign()->GetActiveArea();
    ASSERT_NE(area, nullptr);
    // The event was posted to the master, and nothing here passes the queue on: the area's own
    // Save has to fetch it and write the list.
    const vesktest::Bytes image = objtest::SaveImage([&](CResGFF* gff, CResStruct* top) { return area->Save(gff, top); });
    objtest::LoadImage(image, [&](CResGFF* gff, CResStruct* top) {
        CResList list;
        EXPECT_EQ(gff->GetListField(&list, top, "EventQueue"), 1);
        EXPECT_EQ(gff->GetListCount(&list), 1);
        return 1;
    });
}

TEST_F(AIMasterTest, DamagedOrEmptySavedQueuesLoadSafely)
{
    // An empty queue still writes its list, and loading it (or a struct without one) adds nothing.
    const vesktest::Bytes empty = objtest::SaveImage([&](CResGFF* gff, CResStruct* top) {
        return Master()->SaveEventQueue(gff, top);
    });
    objtest::LoadImage(empty, [&](CResGFF* gff, CResStruct* top) {
        CResList list;
        EXPECT_EQ(gff->GetListField(&list, top, "EventQueue"), 1);
        EXPECT_EQ(gff->GetListCount(&list), 0);
        return Master()->LoadEventQueue(gff, top);
    });
    const vesktest::Bytes none = vesktest::BuildGff("TST ", [](CResGFF&, const CResStruct&) {});
    // A missing list is no error: the load still answers 1.
    EXPECT_EQ(objtest::LoadImage(none, [&](CResGFF* gff, CResStruct* top) {
                  return Master()->LoadEventQueue(gff, top);
              }),
              1);
    EXPECT_EQ(Master()->GetEventCount(), 0);

    // Event id 9 loads with an empty payload; a time past the calendar's day would never fall due and
    // is dropped; a script-event node without "EventData" loads an empty script event.
    const vesktest::Bytes damaged = vesktest::BuildGff("TST ", [&](CResGFF& gff, const CResStruct& top) {
        CResList list;
        gff.AddListField(&list, &top, "EventQueue");
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldDword(&element, 9, "EventId");
        CResStruct data;
        gff.AddStructField(&data, &element, "EventData", 0);
        // Event id 9 does come with data, so the empty payload below shows that the event id
        // decides how EventData is read, not its mere presence.
        gff.WriteFieldWord(&data, 30, "EventType");
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldDword(&element, Timer()->m_nMsPerDay, "Time");
        gff.WriteFieldDword(&element, AI_EVENT_DESTROY, "EventId");
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldDword(&element, 5, "Time");
        gff.WriteFieldDword(&element, AI_EVENT_SCRIPT_EVENT, "EventId");
    });
    objtest::LoadImage(damaged, [&](CResGFF* gff, CResStruct* top) { return Master()->LoadEventQueue(gff, top); });
    // Three elements were written; the one whose time is a full day of milliseconds is the one
    // dropped. The largest time a day can hold is one less.
    ASSERT_EQ(Master()->GetEventCount(), 2);
    EXPECT_EQ(Master()->GetEventAt(0)->m_nEventId, 9u);
    EXPECT_TRUE(Master()->GetEventAt(0)->m_Payload.IsEmpty());
    // A field the element does not name reads as 0, here the receiver. The missing time does too,
    // which puts this event ahead of the one at 5.
    EXPECT_EQ(Master()->GetEventAt(0)->m_nObjectId, 0u);
    const CScriptEvent* loaded = Master()->GetEventAt(1)->m_Payload.PeekScriptEvent();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_nType, 0);
}

TEST_F(AIMasterTest, ASavedQueueLoadsEachSavedParameterOnceAndNoMoreThanAScriptCanSet)
{
    // Three script events with two int parameters each, and one with more than a script can set.
    std::vector<int32_t> data;
    int32_t firstElement = 0;
    vesktest::Bytes image = vesktest::BuildGff("TST ", [&](CResGFF& gff, const CResStruct& top) {
        CResList queue;
        gff.AddListField(&queue, &top, "EventQueue");
        for (int32_t event = 0; event < 4; ++event)
        {
            CResStruct element, eventData, parameter;
            gff.AddListElement(&element, &queue, 0);
            gff.WriteFieldDword(&element, 1, "Day");
            gff.WriteFieldDword(&element, 1000u + uint32_t(event), "Time");
            gff.WriteFieldDword(&element, AI_EVENT_SCRIPT_EVENT, "EventId");
            gff.AddStructField(&eventData, &element, "EventData", 0);
            // The struct's index is noted because the image is patched below: in a GFF file a
            // struct field holds no data itself, only the index of its struct.
            data.push_back(eventData.m_nIndex);
            CResList ints;
            gff.AddListField(&ints, &eventData, "IntList");
            for (int32_t n = 0; n < (event == 3 ? 1100 : 2); ++n)
            {
                // The parameter values count up from 7, so the value that comes back tells which
                // element it was read from.
                gff.AddListElement(&parameter, &ints, 0);
                gff.WriteFieldInt(&parameter, 7 + n, "Parameter");
                if (event == 0 && n == 0)
                    firstElement = parameter.m_nIndex;
            }
        }
    });
    // Events 1 and 2 name event 0's data; event 0's second parameter names its first.
    const uint32_t fields = vesktest::GetU32(image, vesktest::kGffFieldCount);
    for (uint32_t field = 0; field < fields; ++field)
    {
        // A field record starts with its type, and its data word follows 8 bytes in. For a struct
        // field that word is the struct's index, so overwriting it makes events 1 and 2 share
        // event 0's data.
        const size_t word = vesktest::GffFieldPos(image, field) + 8;
        const uint32_t held = vesktest::GetU32(image, word);
        if (vesktest::GetU32(image, vesktest::GffFieldPos(image, field)) == GFF_TYPE_STRUCT &&
            (held == uint32_t(data[1]) || held == uint32_t(data[2])))
            vesktest::SetU32(image, word, uint32_t(data[0]));
    }
    // The data word of a list field locates a block in the list indices: first the element count,
    // then one 4-byte struct index per element. Offset 4 is thus the first element and offset 8
    // the second, which is made to name the first one's struct.
    const uint32_t ints = uint32_t(vesktest::GffFindFieldRecord(image, "IntList"));
    const uint32_t block = vesktest::GetU32(image, vesktest::GffFieldPos(image, ints) + 8);
    vesktest::SetU32(image, vesktest::GffListIndicesPos(image, block) + 8, uint32_t(firstElement));

    objtest::LoadImage(image, [&](CResGFF* gff, CResStruct* top) { return Master()->LoadEventQueue(gff, top); });
    ASSERT_EQ(Master()->GetEventCount(), 4);
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < 4; ++i)
    {
        const CScriptEvent* loaded = Master()->GetEventAt(i)->m_Payload.PeekScriptEvent();
        ASSERT_NE(loaded, nullptr);
        counts.push_back(loaded->m_aIntegers.GetCount());
    }
    // Event 0 names one struct twice and gets its value once. Events 1 and 2 name data that event
    // 0 has already read, so they load as script events without integers. Event 3 holds 1100 and
    // is cut to the 1024 a script can set.
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 0, 0, 1024}));
    EXPECT_EQ(Master()->GetEventAt(0)->m_Payload.PeekScriptEvent()->GetInteger(0), 7);
    // Element 1023 is the last one kept, so the cut takes the tail of the list and leaves the
    // order as it was.
    EXPECT_EQ(Master()->GetEventAt(3)->m_Payload.PeekScriptEvent()->GetInteger(1023), 7 + 1023);
}

// ---- Payloads and the effect list handler --------------------------------------------------------------

TEST_F(AIMasterTest, InconsistentPayloadsAssertFreeNothingAndEndEmpty)
{
    // A local variable, so its address was never allocated. Free has to leave a pointer alone when
    // kind and pointer do not fit together; deleting this one would be an error.
    int notOwned = 0;
    const struct
    {
        int32_t kind;
        void* pointer;
        const char* message;
    } cases[] = {
        {CAIVariantData::KIND_SCRIPT_EVENT, nullptr, "pointer is NULL, but type is not."},
        {CAIVariantData::KIND_DEFERRED_SCRIPT, nullptr, "pointer is NULL, but type is not."},
        {CAIVariantData::KIND_EMPTY, &notOwned, "type is NULL, but pointer is not."},
        {CAIVariantData::KIND_DEAD, nullptr, "Trying to free an invalid event node."},
        {9, &notOwned, "Trying to free an invalid event node."},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so the count below is that case's own assertion and not a
        // running total.
        vesktest::BoxCapture boxes;
        CAIVariantData payload;
        payload.m_nKind = c.kind;
        payload.m_pData = c.pointer;
        if (c.kind == CAIVariantData::KIND_DEAD)
            payload.MarkDead();
        payload.Free();
        // A payload ends empty even after an assertion, so a second Free would not meet the same
        // mismatch again.
        EXPECT_TRUE(payload.IsEmpty());
        EXPECT_EQ(payload.m_pData, nullptr);
        ASSERT_EQ(boxes.AssertCount(), 1) << c.message;
        EXPECT_NE(boxes.Boxes()[0].text.find(c.message), std::string::npos) << boxes.Boxes()[0].text;
    }

    // Taking the wrong kind frees the content (the leak checker watches) and gives null.
    vesktest::BoxCapture boxes;
    CAIVariantData payload;
    payload.SetResRef(new CResRef("model"));
    EXPECT_EQ(payload.TakeScriptEvent(), nullptr);
    EXPECT_TRUE(payload.IsEmpty());
    payload.SetActionRecord(new CAIActionTarget);
    // Taking the right kind hands the content to the caller: the payload is empty afterwards, and
    // the record has to be deleted here.
    CAIActionTarget* pRecord = payload.TakeActionRecord();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_TRUE(payload.IsEmpty());
    delete pRecord;
    // Neither the wrong take nor the right one counts as a mistake worth an assertion; a caller
    // learns of a wrong kind only from the null.
    EXPECT_EQ(boxes.AssertCount(), 0);
}

TEST_F(AIMasterTest, EffectCallsReachTheHandlerAndItsAnswersComeBack)
{
    RecordingEffectHandler recorder;
    CEffectListHandlerBase* pOriginal = Master()->ReplaceEffectListHandler(&recorder);
    CGameEffect effect(1);
    EXPECT_EQ(Master()->ApplyEffect(Object(0), &effect, 1), 11);
    EXPECT_EQ(Master()->RemoveEffect(Object(0), &effect), 12);
    EXPECT_EQ(Master()->PulseEffect(Object(0), &effect), 13);
    // Put back before the ASSERT below, which leaves the test when it fails. The recorder lives on
    // this stack frame, and the master would otherwise be left pointing at it after its end.
    Master()->ReplaceEffectListHandler(pOriginal);

    ASSERT_EQ(recorder.m_aCalls.size(), 3u);
    EXPECT_EQ(recorder.m_aCalls[0].what, "apply");
    EXPECT_EQ(recorder.m_aCalls[0].loading, 1);
    EXPECT_EQ(recorder.m_aCalls[2].what, "pulse");
    // Object and effect have to arrive as the very same pointers for all three calls, not as
    // copies.
    for (const auto& call : recorder.m_aCalls)
    {
        EXPECT_EQ(call.object, Object(0));
        EXPECT_EQ(call.effect, &effect);
    }
}

} // namespace
