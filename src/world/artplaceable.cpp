/*
 * Carries a placeable through reset, load, event handling and save. EventHandler unpacks queued
 * events and passes script events to HandleScriptEvent, which first records who did what in the
 * members and then runs the matching script slot, so a script finds those members up to date. A
 * fatal hit comes back as a second, posted death event. Scripts, conversation and appearance live
 * in the blueprint, so CreateBlueprint must have run before their getters are used; it should
 * follow Load, because it fills in a name only where none was read. Save mirrors Load: what it
 * leaves out is what Load restores by default.
 */
#include "world/artplaceable.h"

#include "base/2da.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/objectblueprints.h"
#include "objects/objectstorage.h"
#include "script/scriptevent.h"
#include "world/area.h"
#include "world/fsm.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

namespace
{
// An id of the AI event queue, compared in EventHandler beside the AI_EVENT_ values. The uint16_t
// constants below are types carried inside a CScriptEvent and kActionUseObject is an action
// number, so equal values in different groups do not clash.
constexpr int32_t kEventDeactivate = 3;
constexpr uint16_t kScriptEventDeath = 10;
constexpr uint16_t kScriptEventConversation = 7;
constexpr uint16_t kScriptEventHandOver = 44;
constexpr uint16_t kScriptEventUse = 25;
constexpr int32_t kActionUseObject = 23;
} // namespace

CArtPlaceable::CArtPlaceable()
{
    BindParts();
    // The inventory is not handed out through GetInventory, so BindParts does not reach it.
    m_Inventory.SetOwner(this);
}

CArtPlaceable::~CArtPlaceable() = default;

// The values set here should agree with the defaults Load passes for absent fields, such as 1 for
// the hit points and for m_bTransparent and m_bFlashOnSelected, since Save omits fields that hold
// those defaults.
void CArtPlaceable::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    m_Inventory.ClearStacks();
    m_pCurrentWalkToPoint = nullptr;
    m_nDescriptorKind = 0;
    m_bInRangeHighlight = 0;
    m_bHighlighted = 0;
    m_nUniqueNumber = 0;
    m_bLocked = 0;
    m_bKeyRequired = 0;
    m_bNoOpen = 0;
    m_nKeyItem = 0;
    m_nState = 0;
    m_nPreviousState = 0;
    m_bFadeAllowed = 1;
    m_bOccluderMark = 0;
    m_fBaseOpacity = 1.0f;
    m_Appearance = m_Reference = m_FSMName = CResRef();
    m_Name = m_TransitionText = CQorLocString();
    // No object is kInvalidObjectId rather than 0; Save tests for exactly this value to decide
    // whether an id is written.
    m_nLastDamager = m_nLastHostile = m_nLastDisarmer = m_nKiller = m_nLastUser = kInvalidObjectId;
    m_bTrapped = m_bDeleteOnKill = 0;
    m_nGold = 0;
    m_nHitPoints = 1;
    m_bTransparent = m_bFlashOnSelected = 1;
    m_sSoundCue = CQorString();
    m_bNotifyPending = m_bClosePending = 0;
    m_fCloseTimer = 0.0f;
    m_fLootTimer = -1.0f;
    m_bMarkedForDeletion = 0;
    m_fFadeDuration = 0.0f;
    m_bFading = m_bDeleteWhenFaded = 0;
    m_bFlashing = 0;
    m_fFlashLevel = 0.0f;
    m_nFlashDirection = 1;
    m_nConversationRetries = 0;
    m_nWalkToIndex = 0;
}

// Dispatches on the queue's event id. An id that matches no branch is ignored, but its payload is
// still released at the end.
void CArtPlaceable::EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t /*dueDay*/,
                                 uint32_t /*dueTime*/)
{
    if (eventId == AI_EVENT_RUN_SCRIPT)
        RunDeferredScriptEvent(payload);
    else if (eventId == kEventDeactivate)
        Deactivate(0);
    else if (eventId == AI_EVENT_SCRIPT_EVENT)
    {
        // The event belongs to this function once taken and is deleted as soon as
        // HandleScriptEvent returns, so code that handles it must not keep the reference.
        if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CArtPlaceable::EventHandler"))
        {
            HandleScriptEvent(*pEvent, callerId);
            delete pEvent;
        }
    }
    // Runs after every branch because RunDeferredScriptEvent and the taking of the script event
    // still read the payload.
    payload.Free();
}

// Each damage event costs one hit point, however strong the blow. With m_nHitPoints at 2, the
// first event leaves 1 and the second reaches 0 and destroys the placeable. HandleScriptEvent
// calls this before it runs the damaged script, so that script sees the reduced count.
void CArtPlaceable::OnDamaged(uint32_t callerId)
{
    // Recorded before the plot and indestructible test, so a placeable that cannot be hurt still
    // knows who struck it last.
    m_nLastDamager = callerId;
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    const bool indestructible = pBlueprint != nullptr && pBlueprint->GetIndestructible() != 0;
    if ((GetFlags() & OBJECT_FLAG_PLOT) != 0 || indestructible)
        return;
    // The decrement comes first in the condition, so hits on a destroyed placeable keep lowering
    // the count below 0, but the state test keeps them from breaking it or posting its death
    // again.
    if (--m_nHitPoints <= 0 && m_nState != kStateDestroyed)
    {
        Use("destroyed", callerId, 0);
        // Death is posted, not handled on the spot: m_nKiller is set and the death script runs
        // when the event arrives at HandleScriptEvent, after the current damaged script has had
        // its turn.
        GameObjectServices::PostScriptEvent(GetObjectId(), callerId, kScriptEventDeath);
    }
}

// Lends the creatures' conversation routine this placeable's own AI part and retry counter, so
// that attempts are counted per placeable.
bool CArtPlaceable::HandleConversationEvent(const CScriptEvent& event, uint32_t callerId, bool handOver)
{
    return CCreature::RunConversationEvent(*this, m_AI, m_nConversationRetries, event, callerId, handOver);
}

void CArtPlaceable::HandleScriptEvent(const CScriptEvent& event, uint32_t callerId)
{
    // Maps an event type to the script slot it runs; a type without a row runs no script. Slots
    // are the numbers GetScript takes and are unrelated in value to the event types.
    static const struct
    {
        uint16_t type;
        int32_t slot;
    } kScriptOfEvent[] = {
        {SCRIPT_EVENT_TYPE_HEARTBEAT, SCRIPT_EVENT_ON_HEARTBEAT},
        {SCRIPT_EVENT_TYPE_DAMAGED, SCRIPT_EVENT_ON_DAMAGED},
        {SCRIPT_EVENT_TYPE_SPAWN, SCRIPT_EVENT_ON_SPAWN},
        {kScriptEventDeath, SCRIPT_EVENT_ON_DEATH},
        {SCRIPT_EVENT_TYPE_USER_DEFINED, SCRIPT_EVENT_ON_USER_DEFINED},
        {SCRIPT_EVENT_TYPE_ACTIVATE, SCRIPT_EVENT_ON_ACTIVATE},
        {SCRIPT_EVENT_TYPE_OPEN, SCRIPT_EVENT_ON_OPEN},
        {SCRIPT_EVENT_TYPE_CLOSE, SCRIPT_EVENT_ON_CLOSE},
        {SCRIPT_EVENT_TYPE_DISARM, SCRIPT_EVENT_ON_DISARM},
        {kScriptEventUse, SCRIPT_EVENT_ON_USE},
        {SCRIPT_EVENT_TYPE_TRAP_TRIGGERED, SCRIPT_EVENT_ON_TRAP_TRIGGERED},
        {SCRIPT_EVENT_TYPE_UNLOCKED, 11},
        {SCRIPT_EVENT_TYPE_CLICKED, SCRIPT_EVENT_ON_CLICKED},
        {SCRIPT_EVENT_TYPE_STILL_LOCKED, 12},
        {SCRIPT_EVENT_TYPE_STATE_CHANGE, SCRIPT_EVENT_ON_STATE_CHANGE},
    };
    // Stores what the event says before the table lookup below runs a script. Cases that break go
    // on to that lookup; cases that return have done all their work here.
    switch (event.m_nType)
    {
    case kScriptEventConversation:
        HandleConversationEvent(event, callerId, false);
        return;
    case kScriptEventHandOver:
        HandleConversationEvent(event, callerId, true);
        return;
    case SCRIPT_EVENT_TYPE_DAMAGED:
        OnDamaged(callerId);
        break;
    case SCRIPT_EVENT_TYPE_SPAWN:
        m_AI.m_bSpawned = 1;
        break;
    case kScriptEventDeath:
        m_nKiller = callerId;
        break;
    case SCRIPT_EVENT_TYPE_USER_DEFINED:
        m_AI.m_nUserDefinedEventNumber = event.GetInteger(0);
        break;
    // A click has two outcomes. Without a click script, the clicking object is given an action to
    // use the placeable; with one, the script runs only for a player creature within reach, and
    // other callers are merely logged.
    case SCRIPT_EVENT_TYPE_CLICKED:
    {
        m_nLastUser = callerId;
        CGameObject* pCaller = GameObjectServices::FindObject(callerId);
        const CResRef* pScript = GetScript(SCRIPT_EVENT_ON_CLICKED);
        if (pScript == nullptr || pScript->CStr()[0] == '\0')
        {
            // No script of its own: the clicking creature goes and uses it.
            const uint32_t self = GetObjectId();
            // A caller that no longer exists or has no AI part cannot queue the action, and the
            // click then passes without effect or log entry.
            if (pCaller != nullptr && pCaller->GetAI() != nullptr)
                pCaller->GetAI()->AddAction(kActionUseObject, AI_GROUP_NEW, {CAIActionArg{AI_PARAM_OBJECT, &self}});
            return;
        }
        // Stays null both for a missing caller and for one that is not a creature; the first is
        // told apart below so that each gets its own log line.
        CCreature* pCreature = pCaller != nullptr ? pCaller->AsCreature() : nullptr;
        if (pCaller == nullptr)
            QorLog("ArtPlaceable(%s): OnClicked - Caller Object ID not found.\n", GetTag().CStr());
        else if (pCreature == nullptr || pCreature->AsPlayerCreature() == nullptr ||
                 !pCreature->IsInReachOf(GetObjectId(), 0.0f, 0, 0.0f))
            QorLog("ArtPlaceable(%s): OnClicked - Not in range or User not CPlayerCreature(%08X).\n",
                   GetTag().CStr(), callerId);
        else
            RunScriptSlot(SCRIPT_EVENT_ON_CLICKED);
        return;
    }
    default:
        break;
    }
    // The loop does not stop at a match, so a type given two rows would run both slots in table
    // order.
    for (const auto& entry : kScriptOfEvent)
    {
        if (entry.type == event.m_nType)
            RunScriptSlot(entry.slot);
    }
    // Follows the use script, so whatever that script did to the inventory counts here. Only a
    // placeable with an empty inventory reacts by itself, and a missing blueprint counts as
    // allowing it.
    if (event.m_nType == kScriptEventUse)
    {
        const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
        if (m_Inventory.GetCount() == 0 && (pBlueprint == nullptr || pBlueprint->GetDisableAutoUse() == 0))
        {
            // Interact takes no user argument, so the user has to be stored before the call.
            m_nLastUser = callerId;
            Interact();
        }
    }
}

CQorString CArtPlaceable::GetFullName() const
{
    return m_Name.GetText(0);
}

// Lets go of the blueprint held so far before acquiring the one for m_ResRef, so repeated calls do
// not pile up references. The result tells whether it was parsed; the pointer is stored either
// way.
int CArtPlaceable::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CPlaceableBlueprint* pBlueprint = CBlueprint::Acquire<CPlaceableBlueprint>(m_ResRef);
    // Set before the name lookup, so the getters that read m_pStaticCResObject work from here on.
    m_pStaticCResObject = pBlueprint;
    // A placeable named by nothing of its own takes the name its appearance row gives.
    if (m_Name.IsEmpty() && pBlueprint->GetAppearanceType() >= 0 && g_pRules != nullptr)
    {
        if (const C2DA* pTable = g_pRules->GetTable(9))
        {
            int32_t strRef = -1;
            // The name changes only when the row really yields a number. It then sits in m_Name
            // like a name of its own, so GetFullName shows it and Save writes it under "Name".
            if (pTable->GetIntByIndex(pBlueprint->GetAppearanceType(), pTable->GetColumnIndex("StrRef"), strRef))
                m_Name.m_nStrRef = strRef;
        }
    }
    return pBlueprint->IsParsed() ? 1 : 0;
}

// Null means there is no blueprint, whereas a slot without a script may give an empty name;
// callers have to test for both, as the click case does.
const CResRef* CArtPlaceable::GetScript(int32_t slot)
{
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArtPlaceable::GetScript(): m_pStaticCResObject == NULL");
        return nullptr;
    }
    return pBlueprint->GetScript(slot);
}

CResRef CArtPlaceable::GetConversation() const
{
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArtPlaceable::GetConversation(): m_pStaticCResObject == NULL");
        return CResRef();
    }
    return pBlueprint->GetConversation();
}

int32_t CArtPlaceable::GetAppearanceType() const
{
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArtPlaceable::GetAppearanceType(): m_pStaticCResObject == NULL");
        return -1;
    }
    return pBlueprint->GetAppearanceType();
}

// Compares the two trigger lists id by id. If this placeable stands in triggers 5 and 7 and a
// creature in 7 and 9, only 7 is shared, and the answer depends on whether trigger 7 has a combat
// area that is on. Objects that are neither placeable nor creature never share one.
bool CArtPlaceable::SharesCombatAreaWithObject(uint32_t objectId) const
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject == nullptr)
        return false;
    CArtPlaceable* pPlaceable = pObject->AsPlaceable();
    CCreature* pCreature = pObject->AsCreature();
    const CTriggerIdList* pTheirs =
        pPlaceable != nullptr ? &pPlaceable->m_TriggerIds : (pCreature != nullptr ? &pCreature->m_TriggerIds : nullptr);
    if (pTheirs == nullptr)
        return false;
    for (const uint32_t id : m_TriggerIds)
    {
        bool shared = false;
        for (const uint32_t theirs : *pTheirs)
            shared |= theirs == id;
        if (!shared)
            continue;
        // For another placeable the common id is enough; the trigger itself is not looked up, so
        // it need not have a combat area.
        if (pPlaceable != nullptr)
            return true;
        CGameObject* pTriggerObject = GameObjectServices::FindObject(id);
        CTrigger* pTrigger = pTriggerObject != nullptr ? pTriggerObject->AsTrigger() : nullptr;
        // A shared trigger whose area is off does not settle the matter: the loop goes on, as a
        // later shared one may be on.
        if (pTrigger != nullptr && pTrigger->GetCombatArea() != nullptr && pTrigger->GetCombatArea()->IsOn())
            return true;
    }
    return false;
}

// Works in two phases: all triggers concerned are asked first, and the list is changed only when
// none objects. A single refusal therefore leaves m_TriggerIds untouched, with no half-done move.
int32_t CArtPlaceable::UpdateTriggersAt(const Vector& point)
{
    // A copy of the present list goes in and is narrowed to the triggers being left, so the member
    // itself stays intact while the checks run.
    CTriggerIdList left = m_TriggerIds;
    CTriggerIdList entered;
    // No change at this point counts as success, since nothing stands in the way of the move.
    if (!GetTriggerChangesAtPoint(point, left, entered))
        return 1;
    const uint32_t self = GetObjectId();
    // Gives null for an id whose object is gone or is not a trigger; such an id has no say in the
    // checks below.
    auto triggerOf = [](uint32_t id) {
        CGameObject* pObject = GameObjectServices::FindObject(id);
        return pObject != nullptr ? pObject->AsTrigger() : nullptr;
    };
    for (const uint32_t id : left)
        if (CTrigger* pTrigger = triggerOf(id); pTrigger != nullptr && !pTrigger->CanObjectLeave(self))
            return 0;
    for (const uint32_t id : entered)
        if (CTrigger* pTrigger = triggerOf(id); pTrigger != nullptr && !pTrigger->CanObjectEnter(self))
            return 0;
    m_TriggerIds.m_nOwnerId = self;
    m_TriggerIds.ProcessEnterExit(entered, left);
    return 1;
}

// Reads the common part first, then the placeable's fields, then the inventory from the same
// struct. Only a failure of the first or last makes the load fail; absent fields take their
// defaults.
int CArtPlaceable::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    int32_t found = 0;
    int32_t allFound = 1;
    // Must directly follow the read it judges, because found is overwritten by the next read that
    // is given it. One miss sticks: 1 & 0 gives 0, and later hits cannot raise it again.
    auto note = [&]() { allFound &= found != 0 ? 1 : 0; };
    m_Appearance = pGFF->ReadFieldResRef(pStruct, "Appearance", &found, CResRef());
    note();
    m_Reference = pGFF->ReadFieldResRef(pStruct, "Reference", &found, CResRef());
    note();
    m_Name = pGFF->ReadFieldLocString(pStruct, "Name", &found, CQorLocString());
    note();
    m_nLastDamager = pGFF->ReadFieldDword(pStruct, "LastDamager", nullptr, kInvalidObjectId);
    m_nLastHostile = pGFF->ReadFieldDword(pStruct, "LastHostile", nullptr, kInvalidObjectId);
    m_nLastDisarmer = pGFF->ReadFieldDword(pStruct, "LastDisarmer", nullptr, kInvalidObjectId);
    m_nKiller = pGFF->ReadFieldDword(pStruct, "Killer", nullptr, kInvalidObjectId);
    m_bTrapped = pGFF->ReadFieldByte(pStruct, "IsTrapped", nullptr, 0) != 0 ? 1 : 0;
    m_bDeleteOnKill = pGFF->ReadFieldByte(pStruct, "DeleteOnKill", nullptr, 0) != 0 ? 1 : 0;
    m_nLastUser = pGFF->ReadFieldDword(pStruct, "LastTriggered", nullptr, kInvalidObjectId);
    m_nGold = pGFF->ReadFieldDword(pStruct, "Gold", nullptr, 0);
    m_nUniqueNumber = static_cast<int32_t>(pGFF->ReadFieldDword(pStruct, "UniqueId", &found, 0));
    note();
    m_FSMName = pGFF->ReadFieldResRef(pStruct, "FSM", &found, CResRef());
    note();
    m_bLocked = pGFF->ReadFieldByte(pStruct, "Locked", nullptr, 0) != 0 ? 1 : 0;
    m_nKeyItem = pGFF->ReadFieldInt(pStruct, "KeyName", &found, 0);
    // The key item matters only to a locked placeable, so an unlocked one without "KeyName" brings
    // no warning. "Locked" has to be read before this test.
    if (m_bLocked != 0)
        note();
    m_nHitPoints = pGFF->ReadFieldInt(pStruct, "HitPoints", nullptr, 1);
    m_bTransparent = pGFF->ReadFieldByte(pStruct, "Transparent", nullptr, 1) != 0 ? 1 : 0;
    m_bKeyRequired = pGFF->ReadFieldByte(pStruct, "KeyRequired", nullptr, 0) != 0 ? 1 : 0;
    m_bNoOpen = pGFF->ReadFieldByte(pStruct, "NoOpen", nullptr, 0) != 0 ? 1 : 0;
    m_nState = pGFF->ReadFieldInt(pStruct, "State", nullptr, 0);
    // Falls back to the state just read, so "State" must come first. A struct with state 3 and no
    // "PreviousState" loads as 3 and 3.
    m_nPreviousState = pGFF->ReadFieldInt(pStruct, "PreviousState", nullptr, m_nState);
    m_sSoundCue = pGFF->ReadFieldString(pStruct, "SoundCue", nullptr, CQorString());
    m_TransitionText = pGFF->ReadFieldLocString(pStruct, "TransitionText", nullptr, CQorLocString());
    m_bFlashOnSelected = pGFF->ReadFieldByte(pStruct, "FlashOnSelected", nullptr, 1) != 0 ? 1 : 0;
    // Presence needs a flag of its own, because a zero vector is a valid point and could not be
    // told from an absent one.
    int32_t hasFloatyPoint = 0;
    m_vFloatyPoint = pGFF->ReadFieldVector(pStruct, "FloatyPoint", &hasFloatyPoint, Vector());
    m_bHasFloatyPoint = hasFloatyPoint != 0 ? 1 : 0;
    // Older area files name only some of the identifying fields; their placeables still load, with the
    // absent fields at their defaults.
    if (allFound == 0)
        QOR_WARNING_F("CArtPlaceable::Load(): placeable %s lacks one of its identifying fields.", GetTag().CStr());
    return m_Inventory.Load(pGFF, pStruct);
}

// Writes in the order of Load: common part, own fields, inventory. A failed write ends the save
// with 0 and the inventory is not written.
int CArtPlaceable::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    // An unset id is skipped and counts as success; Load turns the absent field back into
    // kInvalidObjectId.
    auto objectId = [&](uint32_t id, const char* label) {
        return id == kInvalidObjectId || pGFF->WriteFieldDword(pStruct, id, label) != 0;
    };
    // An active placeable in a state that continues by itself is saved where its chain ends.
    int32_t state = m_nState;
    CFSM* pFSM = GetFSM();
    // GetAutoInput below 0 means the machine has no auto input, so there is no chain to follow. An
    // inactive placeable keeps its state as it is.
    if (IsActive() && pFSM != nullptr && pFSM->GetAutoInput() >= 0)
    {
        bool endless = false;
        // Only the local copy moves on. If state 3 continues by itself to 4 and 4 has no auto
        // transition, 4 is saved while m_nState remains 3. A chain that loops is cut off by
        // FollowAutoChain, and the state it returns is saved with a warning.
        state = FollowAutoChain(m_nState, &endless);
        if (endless)
            QOR_WARNING("CArtPlaceable::Save(): Placeable with infinite auto transitions");
    }
    // One short-circuit chain: the first write that fails stops those after it. Flags are written
    // only when they differ from Load's default, as 1 for those that default to 0 and as 0 for
    // "FlashOnSelected" and "Transparent". "PreviousState" is written even when 0, since its
    // default on loading is the saved state and not 0.
    const bool ok =
        pGFF->WriteFieldResRef(pStruct, m_Appearance, "Appearance") != 0 &&
        pGFF->WriteFieldResRef(pStruct, m_Reference, "Reference") != 0 &&
        pGFF->WriteFieldLocString(pStruct, m_Name, "Name") != 0 && objectId(m_nLastDamager, "LastDamager") &&
        objectId(m_nLastHostile, "LastHostile") && objectId(m_nLastDisarmer, "LastDisarmer") &&
        objectId(m_nKiller, "Killer") && (m_bTrapped == 0 || pGFF->WriteFieldByte(pStruct, 1, "IsTrapped") != 0) &&
        (m_bDeleteOnKill == 0 || pGFF->WriteFieldByte(pStruct, 1, "DeleteOnKill") != 0) &&
        objectId(m_nLastUser, "LastTriggered") && pGFF->WriteDwordUnlessDefault(pStruct, m_nGold, "Gold", 0) != 0 &&
        pGFF->WriteFieldDword(pStruct, static_cast<uint32_t>(m_nUniqueNumber), "UniqueId") != 0 &&
        pGFF->WriteFieldResRef(pStruct, m_FSMName, "FSM") != 0 &&
        (m_bLocked == 0 || pGFF->WriteFieldByte(pStruct, 1, "Locked") != 0) &&
        pGFF->WriteFieldInt(pStruct, m_nKeyItem, "KeyName") != 0 &&
        (m_bFlashOnSelected != 0 || pGFF->WriteFieldByte(pStruct, 0, "FlashOnSelected") != 0) &&
        pGFF->WriteIntUnlessDefault(pStruct, state, "State", 0) != 0 &&
        pGFF->WriteFieldInt(pStruct, m_nPreviousState, "PreviousState") != 0 &&
        pGFF->WriteIntUnlessDefault(pStruct, m_nHitPoints, "HitPoints", 1) != 0 &&
        (m_bTransparent != 0 || pGFF->WriteFieldByte(pStruct, 0, "Transparent") != 0) &&
        pGFF->WriteFieldString(pStruct, m_sSoundCue, "SoundCue") != 0 &&
        (m_TransitionText.IsEmpty() || pGFF->WriteFieldLocString(pStruct, m_TransitionText, "TransitionText") != 0) &&
        (m_bKeyRequired == 0 || pGFF->WriteFieldByte(pStruct, 1, "KeyRequired") != 0) &&
        (m_bNoOpen == 0 || pGFF->WriteFieldByte(pStruct, 1, "NoOpen") != 0) &&
        (m_bHasFloatyPoint == 0 || pGFF->WriteFieldVector(pStruct, m_vFloatyPoint, "FloatyPoint") != 0);
    if (!ok)
        return 0;
    return m_Inventory.Save(pGFF, pStruct);
}
