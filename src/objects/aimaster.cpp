/*
 * Queues timed events on the game clock and shares each frame's AI time among the level lists.
 * Posted and loaded events both enter through InsertEventNode, which keeps the queue in due-time
 * order, so a look at the head tells whether anything is due. Update walks the levels from high to
 * low and, between object steps, passes due events to their receivers through DeliverHead. Objects
 * are held by id and looked up at the moment of use, so an event whose receiver has gone is
 * dropped. A payload passes from poster to node to handler, and a path that drops an event frees
 * it.
 */
#include "objects/aimaster.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortimer.h"
#include "base/resgff.h"
#include "base/resref.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "script/scriptevent.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"

#include <algorithm>

using GameObjectServices::FindObject;
using GameObjectServices::GetGameTimer;
using GameObjectServices::GetVirtualMachine;
using GameObjectServices::Microseconds;

namespace
{
// The list hands back untyped pointers; the cast holds because InsertEventNode, the one place that
// adds to the queue, adds nothing but CAIEventNode.
CAIEventNode* NodeAt(const CQorLinkedList& list, QorListPosition position)
{
    return static_cast<CAIEventNode*>(list.GetAtPos(position));
}
} // namespace

// ---- CAIObjectList --------------------------------------------------------------------------------------

CGameObject* CAIObjectList::GetNextObject()
{
    const int32_t count = m_aObjectIds.GetCount();
    if (count == 0)
        return nullptr;
    // The cursor moves before it reads, so a fresh list of three ids starts at index 1, then
    // visits 2 and 0. With a single id it goes to 1, wraps to 0 and answers that object each time.
    m_nCursor++;
    // The list may have shrunk since the cursor last moved.
    if (m_nCursor >= count)
        m_nCursor = 0;
    CGameObject* pObject = FindObject(m_aObjectIds[m_nCursor]);
    return pObject != nullptr && pObject->IsInWorld() ? pObject : nullptr;
}

// ---- CAIEventNode ---------------------------------------------------------------------------------------

int CAIEventNode::Save(CResGFF* pGFF, CResStruct* pStruct) const
{
    // Fields equal to 0 are left out of the file. Load reads them back with the same default of 0,
    // so the two defaults must change together.
    pGFF->WriteDwordUnlessDefault(pStruct, m_nDay, "Day", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, m_nTime, "Time", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, m_nObjectId, "ObjectId", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, m_nCallerId, "CallerId", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, m_nEventId, "EventId", 0);

    const int32_t kind = m_Payload.m_nKind;
    if (kind == CAIVariantData::KIND_EMPTY || kind == CAIVariantData::KIND_DEAD)
        return 1;
    if (m_nEventId > AI_EVENT_LAST)
    {
        QorWarning(__LINE__, "aimaster", "Unknown CAIEventNode EventId");
        return 1;
    }
    // The payload's data pointer is cast by its kind, while Load picks the type to build from the
    // event id alone. Data is therefore written only when id and kind agree; any other pair is
    // saved as bare fields without "EventData".
    const bool deferred = m_nEventId == AI_EVENT_RUN_SCRIPT && kind == CAIVariantData::KIND_DEFERRED_SCRIPT;
    const bool scriptEvent = m_nEventId == AI_EVENT_SCRIPT_EVENT && kind == CAIVariantData::KIND_SCRIPT_EVENT;
    const bool record = m_nEventId == AI_EVENT_FORCED_ACTION && kind == CAIVariantData::KIND_ACTION_TARGET;
    const bool effect = m_nEventId == AI_EVENT_APPLY_EFFECT && kind == CAIVariantData::KIND_GAME_EFFECT;
    const bool model = m_nEventId == AI_EVENT_CHANGE_MODEL && kind == CAIVariantData::KIND_RESREF;
    if (!deferred && !scriptEvent && !record && !effect && !model)
        return 1;

    CResStruct data;
    if (pGFF->AddStructField(&data, pStruct, "EventData", 0) == 0)
        return 1;
    if (deferred)
    {
        // Writing a deferred script needs the virtual machine; without one, "EventData" stays in
        // the file as an empty struct.
        if (CVirtualMachine* pMachine = GetVirtualMachine())
            pMachine->SaveDeferredScript(static_cast<const CDeferredScript*>(m_Payload.m_pData), pGFF, &data);
    }
    else if (scriptEvent)
        static_cast<const CScriptEvent*>(m_Payload.m_pData)->SaveEvent(pGFF, &data);
    else if (record)
        static_cast<const CAIActionTarget*>(m_Payload.m_pData)->Save(pGFF, &data);
    else if (effect)
        static_cast<CGameEffect*>(m_Payload.m_pData)->Save(pGFF, &data);
    else
        pGFF->WriteFieldResRef(&data, *static_cast<const CResRef*>(m_Payload.m_pData), "Model");
    return 1;
}

// Rebuilds the payload from the event id, as the file does not record the payload kind. When
// "EventData" is absent, the script event, action, effect and model cases still attach a
// default-built payload, so the receiver gets the kind that goes with the id.
int CAIEventNode::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    m_Payload.Free();
    int32_t found = 0;
    m_nDay = pGFF->ReadFieldDword(pStruct, "Day", &found, 0);
    m_nTime = pGFF->ReadFieldDword(pStruct, "Time", &found, 0);
    m_nObjectId = pGFF->ReadFieldDword(pStruct, "ObjectId", &found, 0);
    m_nCallerId = pGFF->ReadFieldDword(pStruct, "CallerId", &found, 0);
    m_nEventId = pGFF->ReadFieldDword(pStruct, "EventId", &found, 0);
    if (m_nEventId > AI_EVENT_LAST)
    {
        QorWarning(__LINE__, "aimaster", "Unknown CAIEventNode EventId");
        return 1;
    }

    CResStruct data;
    const bool hasData = pGFF->GetStructField(&data, pStruct, "EventData") != 0;
    switch (m_nEventId)
    {
    case AI_EVENT_RUN_SCRIPT:
        if (CVirtualMachine* pMachine = GetVirtualMachine())
        {
            CDeferredScript* pDeferredScript = nullptr;
            // The machine creates the script object itself and is told of missing data by a null
            // file pointer. Without a machine the payload stays empty.
            pMachine->LoadDeferredScript(&pDeferredScript, hasData ? pGFF : nullptr, &data);
            m_Payload.SetDeferredScript(pDeferredScript);
        }
        break;
    case AI_EVENT_SCRIPT_EVENT:
    {
        CScriptEvent* pEvent = new CScriptEvent;
        if (hasData)
            pEvent->LoadEvent(pGFF, &data);
        m_Payload.SetScriptEvent(pEvent);
        break;
    }
    case AI_EVENT_FORCED_ACTION:
    {
        CAIActionTarget* pRecord = new CAIActionTarget;
        if (hasData)
            pRecord->Load(pGFF, &data);
        m_Payload.SetActionRecord(pRecord);
        break;
    }
    case AI_EVENT_APPLY_EFFECT:
    {
        CGameEffect* pEffect = new CGameEffect(1);
        if (hasData)
            pEffect->Load(pGFF, &data);
        m_Payload.SetGameEffect(pEffect);
        break;
    }
    case AI_EVENT_CHANGE_MODEL:
        m_Payload.SetResRef(new CResRef(hasData ? pGFF->ReadFieldResRef(&data, "Model", &found, CResRef())
                                                : CResRef()));
        break;
    default:
        // Destroy, close and open carry no payload.
        break;
    }
    return 1;
}

// ---- CAIMaster ------------------------------------------------------------------------------------------

CAIMaster::CAIMaster()
{
    m_pEffectListHandler = new CEffectListHandler;
    m_pEffectListHandler->Initialize();
}

CAIMaster::~CAIMaster()
{
    delete m_pEffectListHandler;
    // The owner clears the queue first (Clear also releases conversation flags); whatever is still
    // queued is only freed here, without looking any object up, so that nothing leaks.
    while (!m_EventQueue.IsEmpty())
    {
        CAIEventNode* pNode = static_cast<CAIEventNode*>(m_EventQueue.RemoveHead());
        pNode->m_Payload.Free();
        delete pNode;
    }
}

// Turns a delay into an absolute due time and queues the event. The payload belongs to the master
// from the call on, so the failure path must free it here: the caller can't tell from a 0 that
// anything is left to release.
int32_t CAIMaster::AddEvent(uint32_t delayDays, uint32_t delayMs, const uint32_t& callerId, const uint32_t& objectId,
                            uint32_t eventId, CAIVariantData payload)
{
    const CWorldTimer* pTimer = GetGameTimer();
    uint32_t day = 0;
    uint32_t time = 0;
    uint32_t dueDay = 0;
    uint32_t dueTime = 0;
    if (pTimer != nullptr)
        pTimer->GetWorldTime(day, time);
    if (pTimer == nullptr || pTimer->AddWorldTimes(day, time, delayDays, delayMs, dueDay, dueTime) != 0)
    {
        payload.Free();
        return 0;
    }
    return InsertEventNode(dueDay, dueTime, callerId, objectId, eventId, payload);
}

int32_t CAIMaster::InsertEventNode(uint32_t day, uint32_t time, uint32_t callerId, uint32_t objectId,
                                   uint32_t eventId, CAIVariantData payload)
{
    CAIEventNode* pNode = new CAIEventNode;
    pNode->m_nDay = day;
    pNode->m_nTime = time;
    pNode->m_nCallerId = callerId;
    pNode->m_nObjectId = objectId;
    pNode->m_nEventId = eventId;
    pNode->m_Payload = payload;

    // The queue is in due-time order (posts and loads queue only valid times), so the node goes after
    // the last one that is not strictly later: the place before the first strictly later one, found from the
    // tail. Events due at the same time stay in posting order, and the usual post, due after everything
    // queued, costs one comparison.
    const CWorldTimer* pTimer = GetGameTimer();
    QorListPosition position = m_EventQueue.GetTailPosition();
    while (pTimer != nullptr && position != nullptr)
    {
        const CAIEventNode* pQueued = NodeAt(m_EventQueue, position);
        if (pTimer->CompareWorldTimes(pQueued->m_nDay, pQueued->m_nTime, day, time) != 1)
            break;
        position = position->prev;
    }
    // A null position means that the queue is empty or that every queued event is strictly later;
    // the new node becomes the head in both cases.
    if (position == nullptr)
        m_EventQueue.AddHead(pNode);
    else if (position->next != nullptr)
        m_EventQueue.AddBefore(pNode, position->next);
    else
        m_EventQueue.AddTail(pNode);
    return 1;
}

// On an empty queue the output parameters keep their former values, so callers must test the
// result before using them.
int32_t CAIMaster::PopEvent(uint32_t& day, uint32_t& time, uint32_t& callerId, uint32_t& objectId,
                            uint32_t& eventId, CAIVariantData& payload)
{
    CAIEventNode* pNode = static_cast<CAIEventNode*>(m_EventQueue.RemoveHead());
    if (pNode == nullptr)
        return 0;
    day = pNode->m_nDay;
    time = pNode->m_nTime;
    callerId = pNode->m_nCallerId;
    objectId = pNode->m_nObjectId;
    eventId = pNode->m_nEventId;
    // Taken, not copied: the node is left empty before it is deleted, and the caller becomes the
    // payload's one owner.
    payload = pNode->TakePayload();
    delete pNode;
    return 1;
}

// Walks the links from the head, so the cost grows with the index. An index of 0 or below answers
// the head.
const CAIEventNode* CAIMaster::GetEventAt(int32_t index) const
{
    QorListPosition position = m_EventQueue.GetHeadPosition();
    for (int32_t i = 0; i < index && position != nullptr; i++)
        position = position->next;
    return position != nullptr ? NodeAt(m_EventQueue, position) : nullptr;
}

// Checking the head alone is enough because nothing behind it is due earlier. The comparison is
// strict: an event due exactly now waits until the clock has moved past it.
bool CAIMaster::IsHeadDue(uint32_t nowDay, uint32_t nowTime) const
{
    const CWorldTimer* pTimer = GetGameTimer();
    QorListPosition head = m_EventQueue.GetHeadPosition();
    if (head == nullptr || pTimer == nullptr)
        return false;
    const CAIEventNode* pNode = NodeAt(m_EventQueue, head);
    return pTimer->CompareWorldTimes(pNode->m_nDay, pNode->m_nTime, nowDay, nowTime) == -1;
}

// Pops the event before calling the receiver, so a handler that posts or removes events works on a
// queue that no longer holds this one.
void CAIMaster::DeliverHead(uint32_t nowDay, uint32_t nowTime)
{
    uint32_t day = 0;
    uint32_t time = 0;
    uint32_t callerId = 0;
    uint32_t objectId = 0;
    uint32_t eventId = 0;
    CAIVariantData payload;
    if (PopEvent(day, time, callerId, objectId, eventId, payload) == 0)
        return;

    // The receiver is checked before the type-30 throttle, so an event for an object that is gone
    // or out of the world does not start a new waiting interval.
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject = nullptr;
    if (pStorage == nullptr || pStorage->LookupObject(objectId, &pObject) != OBJECT_LOOKUP_FOUND ||
        pObject == nullptr || !pObject->IsInWorld())
    {
        payload.Free();
        return;
    }

    const CScriptEvent* pScriptEvent = payload.PeekScriptEvent();
    if (eventId == AI_EVENT_SCRIPT_EVENT && pScriptEvent != nullptr && pScriptEvent->m_nType == SCRIPT_EVENT_TYPE_30)
    {
        const CWorldTimer* pTimer = GetGameTimer();
        // The hold is shared by all receivers, not kept per object. After a delivery at time t, an
        // event handled at t + 499 is dropped and one at t + 500 passes, since only a time
        // strictly before the hold is refused.
        if (pTimer->CompareWorldTimes(nowDay, nowTime, m_nType30Day, m_nType30Time) == -1)
        {
            // Dropped, not deferred: only the first of a burst reaches the receiver.
            payload.Free();
            return;
        }
        pTimer->AddWorldTimes(nowDay, nowTime, 0, kType30IntervalMs, m_nType30Day, m_nType30Time);
    }

    // The handler is given the time the event was due, which can lie before the current time.
    pObject->EventHandler(int32_t(eventId), callerId, payload, day, time);
    // The handler owns the content now.
    payload.Reset();
}

// The world time is read once and used for the whole call, so events that fall due while it runs
// wait for a later frame. Elapsed AI time is measured separately, in real microseconds.
void CAIMaster::Update()
{
    const CWorldTimer* pTimer = GetGameTimer();
    if (pTimer == nullptr)
        return;
    uint32_t nowDay = 0;
    uint32_t nowTime = 0;
    pTimer->GetWorldTime(nowDay, nowTime);

    uint64_t budget = kFrameBudgetMicroseconds;
    for (int32_t level = kLevelCount - 1; level >= 0; level--)
    {
        // From 10000, level 4 may use 6000. If each level spends its full slice, level 3 gets 2400
        // of the remaining 4000, level 2 gets 960, level 1 gets 384 and level 0 the last 256. Time
        // a level leaves unused stays in the budget for those below.
        const uint64_t slice = level > 0 ? budget * kLevelSharePercent / 100 : budget;
        const uint64_t start = Microseconds();
        uint64_t last = start;
        CGameObject* pFirst = nullptr;
        bool firstStep = true;
        bool done = false;
        CAIObjectList& list = m_aLevelLists[level];
        for (;;)
        {
            while (IsHeadDue(nowDay, nowTime))
                DeliverHead(nowDay, nowTime);

            // Time is read after each step, so one long step may overrun the slice; a level whose slice
            // is spent still steps one object.
            if (last - start <= slice)
            {
                CGameObject* pObject = list.GetNextObject();
                if (firstStep)
                    pFirst = pObject;
                // Meeting the first object again means that the list has gone round once. With A,
                // B, C and the cursor on A, the steps are B, C, A, then B ends the level and the
                // next frame starts at C. A null answer also ends the level for this frame.
                if (pObject == nullptr || (!firstStep && pObject == pFirst))
                {
                    done = true;
                }
                else if (CGameObject_AI* pAI = pObject->GetAI())
                {
                    pAI->Update();
                    // The AI part is fetched again because the update just run may have removed
                    // it.
                    if (CGameObject_AI* pStillAI = pObject->GetAI())
                        pStillAI->UpdateConversation();
                }
                firstStep = false;
                last = Microseconds();
            }
            // An event that has become due during the step ends this level early; the next level
            // delivers it before its own first step, and after level 0 it waits for the next
            // frame.
            if (IsHeadDue(nowDay, nowTime) || done || last - start > slice)
                break;
        }
        // Capped at the slice because one long step can overrun it, and the unsigned budget would
        // otherwise wrap round to a huge value.
        budget -= std::min(last - start, slice);
    }
}

// Both objects are looked up by id and may be gone by now, so each flag is released only where its
// object is still found.
void CAIMaster::ReleaseConversationFlags(const CAIEventNode* pNode)
{
    const CScriptEvent* pEvent = pNode->m_Payload.PeekScriptEvent();
    if (pNode->m_nEventId != AI_EVENT_SCRIPT_EVENT || pEvent == nullptr)
        return;
    if (pEvent->m_nType == SCRIPT_EVENT_CONVERSATION)
    {
        if (CGameObject* pCaller = FindObject(pNode->m_nCallerId))
            pCaller->AI_SetDelayedConversation(0);
        if (CGameObject* pReceiver = FindObject(pNode->m_nObjectId))
            pReceiver->AI_SetDelayedConversation(0);
    }
    else if (pEvent->m_nType == SCRIPT_EVENT_DELAYED_CONVERSATION)
    {
        if (CGameObject* pReceiver = FindObject(pNode->m_nObjectId))
            pReceiver->AI_SetDelayedConversation(0);
    }
}

void CAIMaster::Clear()
{
    while (!m_EventQueue.IsEmpty())
    {
        CAIEventNode* pNode = static_cast<CAIEventNode*>(m_EventQueue.RemoveHead());
        // Must come before the payload is freed, as it reads the script event's type from it.
        ReleaseConversationFlags(pNode);
        pNode->m_Payload.Free();
        delete pNode;
    }
}

// Shared by both removal calls. Unlike Clear, it frees the nodes without releasing conversation
// flags.
void CAIMaster::RemoveMatching(uint32_t objectId, bool scriptsOnly)
{
    QorListPosition position = m_EventQueue.GetHeadPosition();
    while (position != nullptr)
    {
        // The next position is fetched first, since the current one is no longer valid once
        // removed from the list.
        QorListPosition next = position->next;
        CAIEventNode* pNode = NodeAt(m_EventQueue, position);
        if (pNode->m_nObjectId == objectId && (!scriptsOnly || pNode->m_nEventId == AI_EVENT_RUN_SCRIPT))
        {
            m_EventQueue.Remove(position);
            pNode->Kill();
            delete pNode;
        }
        position = next;
    }
}

void CAIMaster::RemoveEventsFor(uint32_t objectId)
{
    RemoveMatching(objectId, false);
}

void CAIMaster::RemoveDelayedScripts(uint32_t objectId)
{
    RemoveMatching(objectId, true);
}

// The new hold replaces the old one even when it ends sooner: 1000 ms followed at once by 500 ms
// leaves 500 ms.
void CAIMaster::SuppressType30Events(uint32_t delayMs)
{
    const CWorldTimer* pTimer = GetGameTimer();
    if (pTimer == nullptr)
        return;
    uint32_t day = 0;
    uint32_t time = 0;
    pTimer->GetWorldTime(day, time);
    pTimer->AddWorldTimes(day, time, 0, delayMs, m_nType30Day, m_nType30Time);
}

// ---- AI levels ------------------------------------------------------------------------------------------

int32_t CAIMaster::SetAILevel(CGameObject* pObject, int32_t level)
{
    if (level < 0 || level >= kLevelCount || pObject == nullptr)
        return 0;
    // The old entry has to go before the new level is stored, because RemoveFromLevelList finds
    // the list through the object's current level. A level of -1 means that the object is on no
    // list.
    if (pObject->GetAI() != nullptr && pObject->AI_GetAILevel() != -1)
        RemoveFromLevelList(pObject);
    m_aLevelLists[level].m_aObjectIds.AddUnique(pObject->GetObjectId());
    pObject->AI_SetAILevel(level);
    return 1;
}

// Leaving an object on its present level untouched also keeps its place in the list's round. The
// equality test comes before the range check, so asking for -1 answers 1 when the object has no
// level.
int32_t CAIMaster::ChangeAILevel(CGameObject* pObject, int32_t level)
{
    if (pObject != nullptr && pObject->AI_GetAILevel() == level)
        return 1;
    if (level < 0 || level >= kLevelCount)
        return 0;
    return SetAILevel(pObject, level);
}

// Only the list entry is removed; the object's own level number stays as it was. An id that is not
// on the list still counts as success.
int32_t CAIMaster::RemoveFromLevelList(CGameObject* pObject)
{
    if (pObject == nullptr || pObject->GetAI() == nullptr)
        return 0;
    const int32_t level = pObject->AI_GetAILevel();
    if (level < 0 || level >= kLevelCount)
        return 0;
    CQorArrayList<uint32_t>& ids = m_aLevelLists[level].m_aObjectIds;
    const int32_t index = ids.IndexOf(pObject->GetObjectId());
    if (index >= 0)
        ids.RemoveAt(index);
    return 1;
}

// ---- Saving ---------------------------------------------------------------------------------------------

int32_t CAIMaster::SaveEventQueue(CResGFF* pGFF, CResStruct* pStruct)
{
    CResList list;
    if (pGFF->AddListField(&list, pStruct, "EventQueue") == 0)
        return 1;
    // Written from head to tail, so that events with the same due time come back in their order
    // when LoadEventQueue inserts them one by one. The queue itself is left unchanged.
    for (QorListPosition position = m_EventQueue.GetHeadPosition(); position != nullptr; position = position->next)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, 0) != 0)
            NodeAt(m_EventQueue, position)->Save(pGFF, &element);
    }
    return 1;
}

int32_t CAIMaster::LoadEventQueue(CResGFF* pGFF, CResStruct* pStruct)
{
    const CResListElements list(*pGFF, pStruct, "EventQueue");
    if (!list.Found())
        return 1;
    const CWorldTimer* pTimer = GetGameTimer();
    for (CResListElement element : list)
    {
        if (!element.IsValid())
            continue;
        // A temporary on the stack: the queue gets its own node from InsertEventNode, and
        // TakePayload empties this one so that the payload has a single owner.
        CAIEventNode node;
        node.Load(pGFF, &element);
        // A time of day past the calendar's day never falls due and would hold every later event
        // behind it; such an event comes from a damaged save.
        if (pTimer != nullptr && pTimer->CompareWorldTimes(node.m_nDay, node.m_nTime, 0, 0) == -2)
        {
            QorWarning(__LINE__, "aimaster", "CAIMaster::LoadEventQueue(): event time out of range, dropped");
            node.m_Payload.Free();
            continue;
        }
        // Inserted in time order (not appended as read): a saved queue mixed with the events already
        // queued would otherwise put a later event ahead of earlier ones and hold them back.
        InsertEventNode(node.m_nDay, node.m_nTime, node.m_nCallerId, node.m_nObjectId, node.m_nEventId,
                        node.TakePayload());
    }
    return 1;
}

// ---- The effect list handler ----------------------------------------------------------------------------

int32_t CAIMaster::ApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading)
{
    return m_pEffectListHandler->OnApplyEffect(pObject, pEffect, loading);
}

int32_t CAIMaster::RemoveEffect(CGameObject* pObject, CGameEffect* pEffect)
{
    return m_pEffectListHandler->OnRemoveEffect(pObject, pEffect);
}

int32_t CAIMaster::PulseEffect(CGameObject* pObject, CGameEffect* pEffect)
{
    return m_pEffectListHandler->OnPulseEffect(pObject, pEffect);
}

// The destructor deletes whichever handler is installed at the end, so the new one must come from
// new. It must not be null either, as the effect calls above use it unchecked.
CEffectListHandlerBase* CAIMaster::ReplaceEffectListHandler(CEffectListHandlerBase* pHandler)
{
    CEffectListHandlerBase* pOld = m_pEffectListHandler;
    m_pEffectListHandler = pHandler;
    return pOld;
}
