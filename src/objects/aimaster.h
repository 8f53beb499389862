// CAIMaster: the game's AI event master: the queue of timed events for game objects, the AI-level lists
// whose objects get their AI step each frame, and the owner of the effect list handler.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorlinkedlist.h"
#include "objects/aivariantdata.h"

#include <cstdint>

class CEffectListHandlerBase;
class CGameEffect;
class CGameObject;
class CResGFF;
struct CResStruct;

// AI event ids: what a queued event asks of its receiver, and the payload it carries.
enum : uint32_t
{
    // Payload kind 4: run a delayed script command on the receiver.
    AI_EVENT_RUN_SCRIPT = 0,
    // Payload kind 0: a script event, dispatched by the script event's own type.
    AI_EVENT_SCRIPT_EVENT = 1,
    // Payload kind 3: retry an action of a group (a failed path of a creature's move).
    AI_EVENT_FORCED_ACTION = 2,
    // Empty payload: take the receiver out of the world.
    AI_EVENT_DESTROY = 3,
    // Payload kind 2: an effect for the receiver (no sender; still saved and loaded).
    AI_EVENT_APPLY_EFFECT = 4,
    // Payload kind 1: change the receiver's model.
    AI_EVENT_CHANGE_MODEL = 5,
    // Empty payload: the caller closes, or opens, the receiver.
    AI_EVENT_CLOSE_OBJECT = 6,
    AI_EVENT_OPEN_OBJECT = 7,
};
// The highest event id a saved queue may hold.
constexpr uint32_t AI_EVENT_LAST = AI_EVENT_OPEN_OBJECT;

// Script event types the master itself looks at.
enum : uint16_t
{
    // A conversation about to start; it holds the delayed-conversation flags of caller and receiver.
    SCRIPT_EVENT_CONVERSATION = 7,
    // Throttled: at most one every 500 ms of game time, and none while suppressed.
    SCRIPT_EVENT_TYPE_30 = 30,
    // A delayed conversation of the receiver; it holds the receiver's delayed-conversation flag.
    SCRIPT_EVENT_DELAYED_CONVERSATION = 44,
};

// One AI level: the ids of the objects on it and a cursor that walks them round-robin across frames.
class CAIObjectList
{
public:
    // Moves the cursor on by one (back to 0 at or past the end) and answers the object there when it
    // exists and is in the world; null otherwise. An empty list answers null without moving.
    CGameObject* GetNextObject();

    CQorArrayList<uint32_t> m_aObjectIds;
    int32_t m_nCursor = 0;
};

// One queued event. The queue owns the node from insertion until it is delivered, removed or cleared.
struct CAIEventNode
{
    // The world time the event falls due on the game clock.
    uint32_t m_nDay = 0;
    uint32_t m_nTime = 0;
    uint32_t m_nCallerId = 0xFFFFFFFFu;
    uint32_t m_nObjectId = 0xFFFFFFFFu;
    uint32_t m_nEventId = 0;
    CAIVariantData m_Payload;

    // A copy; ownership stays with the node.
    CAIVariantData GetPayload() const { return m_Payload; }
    // Hands the payload out and leaves the node empty.
    CAIVariantData TakePayload()
    {
        CAIVariantData payload = m_Payload;
        m_Payload.Reset();
        return payload;
    }
    // Frees the payload, then marks it dead.
    void Kill()
    {
        m_Payload.Free();
        m_Payload.MarkDead();
    }
    // Writes the node into a list element of "EventQueue"; always 1.
    int Save(CResGFF* pGFF, CResStruct* pStruct) const;
    // Reads the node (its old payload is freed first); always 1. An unknown event id loads with an
    // empty payload.
    int Load(CResGFF* pGFF, CResStruct* pStruct);
};

// CAIMaster is responsible for the queue of timed AI events and their delivery to the receivers'
// event handlers, for the five AI-level lists whose objects get an AI step each frame within a time
// budget (higher levels first), and for the effect list handler that the effects parts reach through
// it. The application object owns the one master and calls Update once per unpaused frame.
class CAIMaster
{
public:
    // The number of AI levels; level 4 gets its AI step first.
    static constexpr int kLevelCount = 5;
    // AI time per frame, in microseconds; each level above 0 may use 60 % of what is left.
    static constexpr uint64_t kFrameBudgetMicroseconds = 10000;
    static constexpr uint64_t kLevelSharePercent = 60;
    // After a delivered type-30 script event the next one waits this long (game time).
    static constexpr uint32_t kType30IntervalMs = 500;

    // Creates and initialises the effect list handler.
    CAIMaster();
    // The owner calls Clear first; events still queued are freed without releasing anything.
    ~CAIMaster();
    CAIMaster(const CAIMaster&) = delete;
    CAIMaster& operator=(const CAIMaster&) = delete;

    // ---- The event queue ----

    // Posts an event due after the delay on the game clock. The payload's ownership passes to the master
    // in every case: 1 when queued, 0 when the delay is not a valid span (the payload is then freed).
    int32_t AddEvent(uint32_t delayDays, uint32_t delayMs, const uint32_t& callerId, const uint32_t& objectId,
                     uint32_t eventId, CAIVariantData payload);
    // Queues an event at an absolute due time, after every event due at the same time or earlier; 1.
    int32_t InsertEventNode(uint32_t day, uint32_t time, uint32_t callerId, uint32_t objectId, uint32_t eventId,
                            CAIVariantData payload);
    // Unlinks the head event and hands its fields and payload out; 1, or 0 for an empty queue.
    int32_t PopEvent(uint32_t& day, uint32_t& time, uint32_t& callerId, uint32_t& objectId, uint32_t& eventId,
                     CAIVariantData& payload);
    // Once per unpaused frame: delivers the due events, then the objects of the level lists take their
    // AI step.
    void Update();
    // Frees every queued event without delivering it (the teardown of the running game); conversation
    // events release the delayed-conversation flags they hold.
    void Clear();
    // Removes and frees every queued event whose receiver is that object (a departing object, the player
    // leaving an area).
    void RemoveEventsFor(uint32_t objectId);
    // Removes and frees the delayed script commands (event id 0) queued for that object.
    void RemoveDelayedScripts(uint32_t objectId);
    // No type-30 script event is delivered before now + delayMs of game time; the end of a conversation
    // holds them 500 ms, the player creature 1000 ms.
    void SuppressType30Events(uint32_t delayMs);
    // The name other subsystems use for the same call.
    void HoldScriptEventsOfType30(uint32_t delayMs) { SuppressType30Events(delayMs); }

    int32_t GetEventCount() const { return m_EventQueue.GetCount(); }
    // The queued events from the head (earliest) on, for inspection; null past the tail.
    const CAIEventNode* GetEventAt(int32_t index) const;

    // ---- The AI-level lists ----

    // Puts the object on the list of `level` (0-4), taking it off its former level's list; 0 for a level
    // outside 0-4 or a null object, else 1. Objects without an AI part are listed but keep no level.
    int32_t SetAILevel(CGameObject* pObject, int32_t level);
    // SetAILevel unless the object is already on that level (1 at once).
    int32_t ChangeAILevel(CGameObject* pObject, int32_t level);
    // Takes the object's id off the list of its current level; 0 without an AI part or a level, else 1.
    // The AI part's Deactivate calls it.
    int32_t RemoveFromLevelList(CGameObject* pObject);
    const CAIObjectList& GetLevelList(int32_t level) const { return m_aLevelLists[level]; }

    // ---- Saving (an area's save and load) ----

    // Writes the whole queue as the list "EventQueue" (also when empty); always 1.
    int32_t SaveEventQueue(CResGFF* pGFF, CResStruct* pStruct);
    // Adds the events of the struct's "EventQueue" list to the queue, each in time order; always 1.
    int32_t LoadEventQueue(CResGFF* pGFF, CResStruct* pStruct);

    // ---- The effect list handler (the effects part calls only these) ----

    int32_t ApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading);
    int32_t RemoveEffect(CGameObject* pObject, CGameEffect* pEffect);
    int32_t PulseEffect(CGameObject* pObject, CGameEffect* pEffect);
    CEffectListHandlerBase* GetEffectListHandler() const { return m_pEffectListHandler; }
    // Installs another handler (the master owns it from now on; it is not initialised here) and answers
    // the old one, which the caller then owns. For tests that watch what the effects part asks.
    CEffectListHandlerBase* ReplaceEffectListHandler(CEffectListHandlerBase* pHandler);

    // The id of the action the AI part has just run; nothing reads it.
    int32_t m_nLastActionId = -1;

private:
    // Delivers the head event, due at (nowDay, nowTime) or before.
    void DeliverHead(uint32_t nowDay, uint32_t nowTime);
    // Whether the head event is strictly earlier than now.
    bool IsHeadDue(uint32_t nowDay, uint32_t nowTime) const;
    // Clears the delayed-conversation flags that a pending conversation event holds.
    void ReleaseConversationFlags(const CAIEventNode* pNode);
    // Frees each queued event of `objectId` (and, when scriptsOnly, of event id 0).
    void RemoveMatching(uint32_t objectId, bool scriptsOnly);

    CAIObjectList m_aLevelLists[kLevelCount];
    // Owned CAIEventNode pointers, earliest due time at the head.
    CQorLinkedList m_EventQueue;
    CEffectListHandlerBase* m_pEffectListHandler = nullptr;
    // No type-30 script event is delivered before this world time.
    uint32_t m_nType30Day = 0;
    uint32_t m_nType30Time = 0;
};
