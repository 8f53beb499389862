/*
 * Runs the zones of an area that react to being walked into. CTriggerIdList belongs to a walker:
 * ProcessEnterExit takes what it entered and left, posts events to those triggers and keeps the
 * list of the ones it stands in. CTrigger receives them in EventHandler, as long as its area is
 * the active one, and HandleScriptEvent runs script slots, starts an area transition or passes the
 * walker to the combat area. Flags in the template choose between these paths. A one-shot or
 * disarmable trigger ends by posting itself an event that deactivates it.
 */
#include "world/trigger.h"

#include "base/2da.h"
#include "platform/crt/crt.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/ingamepanels.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/objectblueprints.h"
#include "script/scriptevent.h"
#include "script/virtualmachine.h"
#include "world/area.h"
#include "world/triggeridlist.h"

#include <cfloat>

namespace
{
constexpr int32_t kEventConversation = 7;
constexpr int32_t kEventConversationRequest = 44;
constexpr int32_t kEventDeactivateSelf = 10;
// The rules table whose column 0 holds a value for each combat trigger, by tag.
constexpr int32_t kCombatTriggerTable = 180;
// The transition that opens the world map instead of another area.
constexpr const char* kWorldMapArea = "worldmap";
constexpr const char* kDefaultWaypoint = "start";
constexpr const char* kDefaultConversationScript = "W_G0_Conversat";
// The display volume's value, and the green and blue of a plain trigger (a combat area's is red).
constexpr float kVolumeValue = 0.1f;

// Tags without a row, an unreadable cell and a missing table or rules object all give 0. Row stays
// -1 when the table is null, so the test on row also guards the table access.
int32_t CombatTableValue(const CQorString& tag)
{
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kCombatTriggerTable) : nullptr;
    const int32_t row = table != nullptr ? table->GetRowIndex(tag.CStr()) : -1;
    int32_t value = 0;
    if (row < 0 || !table->GetIntByIndex(row, 0, value))
        return 0;
    return value;
}

// The trigger's template, asserting with the accessor's name when there is none.
const CTriggerBlueprint* TriggerBlueprint(const CRes* pStatic, const char* assertion)
{
    const CTriggerBlueprint* pBlueprint = BlueprintOf<CTriggerBlueprint>(pStatic);
    if (pBlueprint == nullptr)
        QOR_ASSERT(assertion);
    return pBlueprint;
}

// Squared distance from the point to the segment a-b, in x and y.
float SegmentDistanceSquared2D(const Vector& p, const Vector& a, const Vector& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    // Position along the segment, 0 at a and 1 at b, then held in that range so points beyond an
    // end measure to that end. With a (0,0), b (10,0) and p (13,4), t is 1.3, becomes 1, and the
    // result is 9 + 16 = 25. A segment of no length takes t 0, which avoids dividing by zero.
    float t = length2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float ex = a.x + t * dx - p.x;
    const float ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}
} // namespace

CTrigger::CTrigger()
{
    BindParts();
    m_AI.SetAILevel(2);
}

CTrigger::~CTrigger()
{
    // Qualified because virtual dispatch in a destructor stops at this class anyway. Remove may
    // already have run by then, so each of its steps has to bear being repeated.
    CTrigger::Remove();
}

void CTrigger::Remove()
{
    CGameObject::Remove();
    m_Geometry.RemoveVolume();
    m_pCombatArea.reset();
}

bool CTrigger::ContainsPoint(const Vector& point)
{
    return IsActive() && m_Geometry.ContainsPoint(point);
}

bool CTrigger::IntersectsSegment(const Vector& a, const Vector& b)
{
    return IsActive() && m_Geometry.IntersectsSegment(a, b, nullptr, nullptr);
}

bool CTrigger::CanObjectEnter(uint32_t objectId) const
{
    // Only participants of the combat area can be held back; a creature outside the fight, or a
    // trigger without a combat area, gets true whatever IsEnterAllowed says.
    return m_pCombatArea == nullptr || !m_pCombatArea->IsParticipant(objectId) || m_pCombatArea->IsEnterAllowed();
}

bool CTrigger::CanObjectLeave(uint32_t objectId) const
{
    return m_pCombatArea == nullptr || !m_pCombatArea->IsParticipant(objectId) || m_pCombatArea->IsLeaveAllowed();
}

// Picks the polygon edge nearest to the player in x and y, then the end of it that lies farther
// from the player, this time measured with z. For the square (0,0), (10,0), (10,10), (0,10) and a
// player at (1,-1), the first edge wins with squared distance 1, and its ends lie at 2 and 82, so
// out becomes (10,0). Out is left alone when the answer is false.
bool CTrigger::GetNearestEdgeFarEnd(Vector& out) const
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    const int32_t count = m_Geometry.GetVertexCount();
    if (pPlayer == nullptr || count == 0)
        return false;
    const Vector player = pPlayer->GetPosition();
    int32_t nearest = 0;
    float best = FLT_MAX;
    for (int32_t i = 0; i < count; ++i)
    {
        // The remainder wraps the last vertex to vertex 0, closing the polygon; a lone vertex
        // forms an edge with itself.
        const float d2 = SegmentDistanceSquared2D(player, *m_Geometry.GetVertex(i), *m_Geometry.GetVertex((i + 1) % count));
        if (d2 < best)
        {
            best = d2;
            nearest = i;
        }
    }
    const Vector& a = *m_Geometry.GetVertex(nearest);
    const Vector& b = *m_Geometry.GetVertex((nearest + 1) % count);
    const Vector da = a - player;
    const Vector db = b - player;
    out = da.x * da.x + da.y * da.y + da.z * da.z > db.x * db.x + db.y * db.y + db.z * db.z ? a : b;
    return true;
}

CTriggerCombatArea* CTrigger::CreateCombatArea()
{
    // The trigger owns the area, and a later call or Remove destroys it, so callers must not keep
    // the pointer. The id passed may still change after loading, which is why Update, Activate and
    // the enter event set it again.
    m_pCombatArea = std::make_unique<CTriggerCombatArea>(GetObjectId());
    return m_pCombatArea.get();
}

void CTrigger::Init()
{
    CGameObject::Init();
    m_Geometry = CPolygon();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
}

void CTrigger::RefreshVolumeLook()
{
    if (!IsActive())
        return;
    // Looked up with BlueprintOf instead of the asserting accessors, because Update comes here
    // again and again and a trigger without a template just gets the look with all three flags
    // off.
    const CTriggerBlueprint* pBlueprint = BlueprintOf<CTriggerBlueprint>(m_pStaticCResObject);
    const bool detectable = pBlueprint != nullptr && pBlueprint->GetIsDetectable() != 0;
    const bool trap = pBlueprint != nullptr && pBlueprint->GetIsTrap() != 0;
    const bool transition = pBlueprint != nullptr && pBlueprint->GetIsAreaTransition() != 0;
    m_Geometry.SetVolumeLook(m_bHighlighted != 0, detectable, trap, transition);
}

void CTrigger::Update()
{
    CGameObject::Update();
    if (GetRoomIndex() < 0)
        m_Geometry.RemoveVolume();
    else
    {
        CArea* pArea = GetArea();
        const float shade = m_pCombatArea != nullptr ? 0.0f : 1.0f;
        m_Geometry.CreateVolume(pArea != nullptr ? pArea->GetProviderScene() : nullptr, 1.0f, shade, shade,
                                kVolumeValue);
        RefreshVolumeLook();
    }
    if (m_pCombatArea != nullptr)
    {
        // Ids are given after loading: the area learns its owner here at the latest.
        m_pCombatArea->SetOwnerId(GetObjectId());
        m_pCombatArea->ApplyStartRequest();
    }
}

void CTrigger::Activate()
{
    CGameObject::Activate();
    if (m_pCombatArea != nullptr)
    {
        m_pCombatArea->SetOwnerId(GetObjectId());
        m_pCombatArea->m_Rewards.Setup(this);
    }
}

void CTrigger::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
    // The combat area itself is kept and only its state is set to 0; Remove is what destroys it.
    if (m_pCombatArea != nullptr)
        m_pCombatArea->SetCombatState(0);
    m_Geometry.RemoveVolume();
}

void CTrigger::HighlightOn()
{
    m_bHighlighted = 1;
    RefreshVolumeLook();
    if (GetAreaTransitionText().IsEmpty() || GameObjectServices::InCutscene())
        return;
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui == nullptr || pGui->IsPanelOpen(kPanelAreaTransition))
        return;
    if (CGuiPanel* pPanel = pGui->NewPanel(kPanelAreaTransition))
    {
        GetInGamePanels().DisplayLocString(*pPanel, GetAreaTransitionText());
        pGui->SendPanelToBack(pPanel);
    }
}

void CTrigger::HighlightOff()
{
    m_bHighlighted = 0;
    RefreshVolumeLook();
    // No cutscene test here, so a label shown before a cutscene began can still be taken down
    // during it.
    if (GetAreaTransitionText().IsEmpty())
        return;
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui != nullptr && pGui->IsPanelOpen(kPanelAreaTransition))
        pGui->DeletePanel(kPanelAreaTransition);
}

// Sends the event that makes EventHandler call Deactivate(0). For a trigger AI_EVENT_DESTROY does
// not delete the object, and payloadType is not looked at on that path; the payload is just freed.
void CTrigger::PostSelfDeactivate(uint16_t payloadType)
{
    // Tested before the event is allocated, because only AddEvent hands it on; with no master it
    // would have no owner.
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pMaster == nullptr)
        return;
    auto* pEvent = new CScriptEvent;
    pEvent->m_nType = payloadType;
    pEvent->SetObject(0, GetObjectId());
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    const uint32_t self = GetObjectId();
    pMaster->AddEvent(0, 0, self, self, AI_EVENT_DESTROY, payload);
}

bool CTrigger::RepostUntilVoiceReady(const CScriptEvent& event, uint32_t callerId, CGameObject* pVoiced)
{
    return CCreature::RepostUntilVoiceReady(*this, m_nConversationRetries, event, callerId, pVoiced);
}

void CTrigger::EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t /*dueDay*/,
                            uint32_t /*dueTime*/)
{
    CArea* pArea = GetArea();
    // Events that arrive while another area is active are dropped, not kept for later, but the
    // payload still has to be freed.
    if (pArea == nullptr || pArea != GameObjectServices::GetActiveArea())
    {
        payload.Free();
        return;
    }
    if (eventId == AI_EVENT_RUN_SCRIPT)
        RunDeferredScriptEvent(payload);
    else if (eventId == AI_EVENT_DESTROY)
        Deactivate(0);
    else if (eventId == AI_EVENT_SCRIPT_EVENT)
    {
        if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CTrigger::EventHandler is"))
        {
            HandleScriptEvent(*pEvent, callerId);
            delete pEvent;
        }
    }
    payload.Free();
}

void CTrigger::HandleScriptEvent(CScriptEvent& event, uint32_t callerId)
{
    switch (event.m_nType)
    {
    case SCRIPT_EVENT_TYPE_COMBAT_END:
        RunScriptSlot(SCRIPT_EVENT_ON_COMBAT_END);
        break;
    case kEventConversation:
    {
        CGameObject* pCaller = GameObjectServices::FindObject(callerId);
        // Integer 0 of the event says whose voice is waited for: 0 for this trigger, anything else
        // for the caller. A true answer means the event has been posted again, so nothing may be
        // changed yet; the whole case runs afresh when it returns.
        if (RepostUntilVoiceReady(event, callerId, event.GetInteger(0) == 0 ? this : pCaller))
            break;
        m_AI.SetDelayedConversation(0);
        if (pCaller != nullptr && pCaller->GetAI() != nullptr)
            pCaller->GetAI()->SetDelayedConversation(0);
        // Partner, dialog and flag are stored before the script runs, so that it finds the data of
        // this conversation and not of an earlier one.
        m_AI.m_nConversationPartner = callerId;
        m_AI.m_EventDialog = CResRef(event.GetString(0).CStr());
        m_AI.m_nEventFlag = event.GetInteger(1);
        const CResRef* pScript = GetScript(SCRIPT_EVENT_ON_CONVERSATION);
        const CQorString script = pScript != nullptr && pScript->IsValid()
                                      ? CQorString(pScript->GetTerminated().m_sName)
                                      : CQorString(kDefaultConversationScript);
        QorLog("%x: Conversation Event Received, running script %s\n", GetObjectId(), script.CStr());
        RunScriptOnSelf(script);
        break;
    }
    case SCRIPT_EVENT_TYPE_SPAWN:
        RunScriptSlot(SCRIPT_EVENT_ON_SPAWN);
        m_AI.m_bSpawned = 1;
        break;
    case SCRIPT_EVENT_TYPE_USER_DEFINED:
        m_AI.m_nUserDefinedEventNumber = event.GetInteger(0);
        RunScriptSlot(SCRIPT_EVENT_ON_USER_DEFINED);
        break;
    case CTriggerIdList::kEventEntered:
    {
        const uint32_t walker = event.GetObject(0);
        // Stored first, because OnEnterAreaTransition reads m_nLastEnteringId to find out who
        // walked in.
        m_nLastEnteringId = walker;
        if (GetIsAreaTransition() != 0)
            OnEnterAreaTransition();
        else if (m_pCombatArea != nullptr)
        {
            // Reached only when the trigger is no transition: a transition takes on no
            // participants here, even if it has a combat area.
            m_pCombatArea->SetOwnerId(GetObjectId());
            m_pCombatArea->AddParticipant(walker);
        }
        // A trap fires with the walker as the last one in; any other trigger runs its enter script.
        RunScriptSlot(GetIsTrap() != 0 ? SCRIPT_EVENT_ON_TRAP_TRIGGERED : SCRIPT_EVENT_ON_ENTER);
        if (GetOneShot() != 0)
            PostSelfDeactivate(kEventDeactivateSelf);
        break;
    }
    case CTriggerIdList::kEventExited:
        if (!IsActive())
            break;
        m_nLastExitingId = event.GetObject(0);
        // The exit slot is run before the walker is removed from the combat area, so it still
        // counts as a participant at this call.
        RunScriptSlot(SCRIPT_EVENT_ON_EXIT);
        if (m_pCombatArea != nullptr)
            m_pCombatArea->RemoveParticipant(event.GetObject(0));
        break;
    case SCRIPT_EVENT_TYPE_DISARM:
        m_nLastDisarmingId = callerId;
        RunScriptSlot(SCRIPT_EVENT_ON_DISARM);
        if (GetIsDisarmable() != 0)
            PostSelfDeactivate(kEventDeactivateSelf);
        break;
    case SCRIPT_EVENT_TYPE_TRAP_TRIGGERED:
        RunScriptSlot(SCRIPT_EVENT_ON_TRAP_TRIGGERED);
        break;
    case SCRIPT_EVENT_TYPE_CLICKED:
        m_nLastEnteringId = callerId;
        RunScriptSlot(SCRIPT_EVENT_ON_CLICKED);
        if (GetIsDisarmable() != 0)
            PostSelfDeactivate(SCRIPT_EVENT_TYPE_DISARM);
        break;
    case CTriggerCombatArea::kEventStartFight:
        if (m_pCombatArea != nullptr && m_pCombatArea->IsOn())
            m_pCombatArea->StartCombat();
        break;
    case CTriggerCombatArea::kEventEndIntroduction:
        if (m_pCombatArea != nullptr)
            m_pCombatArea->EndCombat();
        break;
    case CTriggerCombatArea::kEventRetryFinish:
        if (m_pCombatArea != nullptr)
            m_pCombatArea->FinishCombat();
        break;
    case kEventConversationRequest:
    {
        // Unlike the conversation event above, the voice waited for is always this trigger's own,
        // and integer 0 is the flag passed on, not the choice of speaker.
        if (RepostUntilVoiceReady(event, callerId, this))
            break;
        m_AI.SetDelayedConversation(0);
        const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
        m_AI.OnConversationEvent(CResRef(event.GetString(0).CStr()),
                                 pPlayer != nullptr ? pPlayer->GetObjectId() : kInvalidObjectId, event.GetInteger(0));
        break;
    }
    case CTriggerCombatArea::kEventSubCombatEnd:
        if (m_pCombatArea != nullptr)
            m_pCombatArea->RunCombatScript(CTriggerCombatArea::kScriptSubCombatEnd);
        break;
    default:
        break;
    }
}

void CTrigger::OnEnterAreaTransition()
{
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    // Transitions answer to the player alone; other walkers leave here, though the caller still
    // runs the trigger's script slot for them.
    if (pPlayer == nullptr || m_nLastEnteringId != pPlayer->GetObjectId() ||
        CObjectId::GetType(m_nLastEnteringId) != kObjectTypePlayerCreature)
        return;
    const CQorString area = GetLinkedToArea();
    if (area == kWorldMapArea)
    {
        CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
        if (pGui == nullptr)
            return;
        // The world map is a tab of the in-game panel, so the panel is created when closed and
        // then switched to that tab; no area change is requested on this path.
        if (!pGui->IsPanelOpen(kPanelInGameTabs))
            pGui->NewPanel(kPanelInGameTabs);
        if (CGuiPanel* pTabs = pGui->GetPanel(kPanelInGameTabs))
            pTabs->SelectTabByKey(kPanelWorldMap, CQorString());
        return;
    }
    CQorString waypoint = GetLinkedToTag();
    if (waypoint.IsEmpty())
        waypoint = kDefaultWaypoint;
    // The value read from "RandomEncounter" only switches the chance on; the low bit of rand then
    // decides, so about half of the crossings look for an encounter.
    if (m_nRandomEncounter != 0 && (crt::rand() & 1) != 0)
    {
        const CArea* pActive = GameObjectServices::GetActiveArea();
        const int32_t row = GetMissionRow(pActive != nullptr ? pActive->GetTag() : CQorString(), area);
        if (row != -1)
        {
            // The encounter receives the destination and waypoint, so the usual request below must
            // not be made as well.
            if (IApplication* pApp = GameObjectServices::GetApplication())
                pApp->DoMGEncounter(area, waypoint, row, GetObjectId());
            return;
        }
        QOR_WARNING("CTrigger::OnEnterAreaTransition(): Couldn't find from-area/to-area combination in mgrandom.2da");
    }
    // Also the way out when no encounter row fits: a missing table entry costs the encounter, not
    // the transition.
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        pCampaign->SetPendingAreaNames(area.CStr(), waypoint.CStr());
}

// Despite its name the result is the value in column 3 of the first row whose columns 0 and 1 hold
// the two names, not the row's index: if row 2 matches and its column 3 holds 5, the answer is 5.
// A table that does not load, no matching row and an unreadable column 3 all give -1.
int32_t CTrigger::GetMissionRow(const CQorString& fromAreaTag, const CQorString& toArea)
{
    C2DA table(CResRef("mgrandom"), 0);
    if (!table.Load2DArray())
    {
        QOR_WARNING("CTrigger::GetMissionRow(): Couldn't load mgrandom.2da");
        return -1;
    }
    for (int32_t row = 0; row < table.GetRowCount(); ++row)
    {
        CQorString from;
        CQorString to;
        if (!table.GetCell(row, 0, from) || !table.GetCell(row, 1, to) || from != fromAreaTag || to != toArea)
            continue;
        int32_t group = -1;
        return table.GetIntByIndex(row, 3, group) ? group : -1;
    }
    return -1;
}

int CTrigger::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CTriggerBlueprint* pBlueprint = CBlueprint::Acquire<CTriggerBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

int CTrigger::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    m_nRandomEncounter = pGFF->ReadFieldInt(pStruct, "RandomEncounter", nullptr, 0);
    if (m_Geometry.Load(*pGFF, *pStruct) == 0)
        return 0;
    // An area left from an earlier load is dropped first, so a structure without "CombatArea"
    // leaves the trigger with none. m_sTag has to be filled by this point, as it selects the row
    // for CombatTableValue.
    m_pCombatArea.reset();
    if (pGFF->ReadFieldByte(pStruct, "CombatArea", nullptr, 0) != 0)
        CreateCombatArea()->Load(*pGFF, *pStruct, CombatTableValue(m_sTag));
    return 1;
}

int CTrigger::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    pGFF->WriteIntUnlessDefault(pStruct, m_nRandomEncounter, "RandomEncounter", 0);
    if (m_Geometry.Save(*pGFF, *pStruct) == 0)
        return 0;
    if (m_pCombatArea != nullptr)
        m_pCombatArea->Save(*pGFF, *pStruct);
    return 1;
}

const CResRef* CTrigger::GetScript(int32_t slot)
{
    const CTriggerBlueprint* pBlueprint = TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetScript() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetScript(slot) : nullptr;
}
int32_t CTrigger::GetOneShot() const
{
    // A trigger without a template asserts and then counts as not one-shot; the flag accessors
    // below follow the same pattern and answer 0.
    const CTriggerBlueprint* pBlueprint = TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetOneShot() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetOneShot() : 0;
}

int32_t CTrigger::GetIsTrap() const
{
    const CTriggerBlueprint* pBlueprint = TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetIsTrap() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetIsTrap() : 0;
}

int32_t CTrigger::GetIsDetectable() const
{
    const CTriggerBlueprint* pBlueprint =
        TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetIsDetectable() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetIsDetectable() : 0;
}

int32_t CTrigger::GetIsDisarmable() const
{
    const CTriggerBlueprint* pBlueprint =
        TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetIsDisarmable() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetIsDisarmable() : 0;
}

int32_t CTrigger::GetIsAreaTransition() const
{
    const CTriggerBlueprint* pBlueprint =
        TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetIsAreaTransition() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetIsAreaTransition() : 0;
}

int32_t CTrigger::GetIsHenchmanData() const
{
    const CTriggerBlueprint* pBlueprint =
        TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetIsHenchmanData() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetIsHenchmanData() : 0;
}

CQorString CTrigger::GetLinkedToTag() const
{
    // An empty tag, from the template or for lack of one, makes OnEnterAreaTransition fall back to
    // the default waypoint.
    const CTriggerBlueprint* pBlueprint =
        TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetLinkedToTag() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetLinkedToTag() : CQorString();
}

CQorString CTrigger::GetLinkedToArea() const
{
    const CTriggerBlueprint* pBlueprint =
        TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetLinkedToArea() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetLinkedToArea() : CQorString();
}

CQorLocString CTrigger::GetAreaTransitionText() const
{
    const CTriggerBlueprint* pBlueprint =
        TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetAreaTransitionText() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetAreaTransitionText() : CQorLocString();
}

// ---- CTriggerIdList ---------------------------------------------------------------------------------------------

namespace
{
// Creature status of a walker that joins combat areas without being announced.
constexpr int kStatusSilentEntry = 88;

CTrigger* TriggerOfId(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsTrigger() : nullptr;
}

void PostWalkEvent(uint32_t owner, uint32_t trigger, uint16_t type)
{
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pMaster == nullptr)
        return;
    auto* pEvent = new CScriptEvent;
    pEvent->m_nType = type;
    // The walker travels as object 0, where HandleScriptEvent reads it back, and is also the
    // caller; the trigger is the receiver.
    pEvent->SetObject(0, owner);
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, 0, owner, trigger, AI_EVENT_SCRIPT_EVENT, payload);
}

// The combat area of the trigger with that id when it is accepted (on, when only active ones count).
CTriggerCombatArea* AcceptedArea(uint32_t id, int32_t activeOnly, CTrigger** ppTrigger = nullptr)
{
    CTrigger* pTrigger = TriggerOfId(id);
    CTriggerCombatArea* pArea = pTrigger != nullptr ? pTrigger->GetCombatArea() : nullptr;
    if (pArea == nullptr || (activeOnly != 0 && !pArea->IsOn()))
        return nullptr;
    // Written only on success, so a caller that reads it regardless has to set its variable
    // beforehand.
    if (ppTrigger != nullptr)
        *ppTrigger = pTrigger;
    return pArea;
}
} // namespace

uint32_t CTriggerIdList::GetAt(int32_t index) const
{
    return index >= 0 && index < GetCount() ? (*this)[index] : kInvalidObjectId;
}

// With entered {5, 7} and left {5, 3}, 5 is cancelled, 3 gets an exit event and 7 an enter event,
// the list loses 3 and gains 7, and the answer is 1. Cancelled ids are taken out of the caller's
// left list. Exits are posted before entries.
int32_t CTriggerIdList::ProcessEnterExit(const CQorArrayList<uint32_t>& entered, CQorArrayList<uint32_t>& left)
{
    // A trigger both entered and left between two checks hears neither: no exit, and no enter event for a
    // walker that passed through it (or one already inside, which would hear a second one).
    CQorArrayList<uint32_t> passed;
    for (const uint32_t id : entered)
    {
        if (left.Contains(id) != 0)
        {
            left.Remove(id);
            passed.Add(id);
        }
    }
    int32_t changed = left.GetCount() != 0 ? 1 : 0;
    // A copy: the list may be this one.
    const CQorArrayList<uint32_t> leaving = left;
    for (const uint32_t id : leaving)
    {
        PostWalkEvent(m_nOwnerId, id, kEventExited);
        if (Contains(id) != 0)
            Remove(id);
    }
    CGameObject* pOwner = GameObjectServices::FindObject(m_nOwnerId);
    const CCreature* pCreature = pOwner != nullptr ? pOwner->AsCreature() : nullptr;
    for (const uint32_t id : entered)
    {
        if (passed.Contains(id) != 0)
            continue;
        // The template is tested for null ahead of GetIsAreaTransition, which would assert without
        // one.
        const CTrigger* pTrigger = TriggerOfId(id);
        // A creature just placed (on arrival) does not take the area transition it stands on; it is not
        // recorded, so the next check after its first update enters it.
        if (pCreature != nullptr && pCreature->m_bTriggerUpdatePending != 0 && pTrigger != nullptr &&
            pTrigger->GetStaticCResObject() != nullptr && pTrigger->GetIsAreaTransition() != 0)
            continue;
        // Set only past the test above, so a postponed transition does not by itself report a
        // change.
        changed = 1;
        // A silent walker is still recorded in the list; only the enter event is withheld, and
        // with it the enter script and the AddParticipant call that the event brings about.
        const bool silent = pCreature != nullptr && pCreature->HasStatus(kStatusSilentEntry) && pTrigger != nullptr &&
                            pTrigger->GetCombatArea() != nullptr;
        if (!silent)
            PostWalkEvent(m_nOwnerId, id, kEventEntered);
        AddUnique(id);
    }
    return changed;
}

CTrigger* CTriggerIdList::GetCombatTrigger(int32_t index, int32_t activeOnly) const
{
    CTrigger* pTrigger = nullptr;
    return AcceptedArea(GetAt(index), activeOnly, &pTrigger) != nullptr ? pTrigger : nullptr;
}

CTriggerCombatArea* CTriggerIdList::GetCombatArea(int32_t index, int32_t activeOnly) const
{
    return AcceptedArea(GetAt(index), activeOnly);
}

CTrigger* CTriggerIdList::GetFirstCombatTrigger(int32_t activeOnly) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        if (CTrigger* pTrigger = GetCombatTrigger(i, activeOnly))
            return pTrigger;
    }
    return nullptr;
}

bool CTriggerIdList::FirstIsCombatTrigger(int32_t activeOnly) const
{
    // Looks at the first entry alone; a combat trigger further down the list does not count,
    // unlike in GetFirstCombatTrigger.
    return GetCombatTrigger(0, activeOnly) != nullptr;
}

int32_t CTriggerIdList::CountCombatTriggers(int32_t activeOnly) const
{
    int32_t count = 0;
    for (const uint32_t id : *this)
    {
        if (AcceptedArea(id, activeOnly) != nullptr)
            ++count;
    }
    return count;
}

bool CTriggerIdList::IsParticipantOfCombatTrigger(int32_t activeOnly) const
{
    for (const uint32_t id : *this)
    {
        const CTriggerCombatArea* pArea = AcceptedArea(id, activeOnly);
        // Standing in the trigger is not enough: the owner must also be a participant of its
        // combat area, which the list alone does not tell.
        if (pArea != nullptr && pArea->IsParticipant(m_nOwnerId))
            return true;
    }
    return false;
}

bool CTriggerIdList::FindFlaggedCombatArea(int32_t activeOnly) const
{
    for (const uint32_t id : *this)
    {
        const CTriggerCombatArea* pArea = AcceptedArea(id, activeOnly);
        if (pArea != nullptr && pArea->IsPlayerAbsent())
            return true;
    }
    return false;
}

int32_t CTriggerIdList::CountOtherEngagedCombatTriggers(uint32_t excludedId) const
{
    int32_t count = 0;
    for (const uint32_t id : *this)
    {
        if (id == excludedId)
            continue;
        // Passes 1 itself, so areas that are off never count; one that is on counts with hostile
        // participants or with a hold other than 0.
        const CTriggerCombatArea* pArea = AcceptedArea(id, 1);
        if (pArea != nullptr && (pArea->HasHostileParticipants(false) || pArea->GetHold() != 0))
            ++count;
    }
    return count;
}

void CTriggerIdList::SignalCombatTriggers(int32_t activeOnly) const
{
    for (const uint32_t id : *this)
    {
        // Repeats the enter event for triggers the owner is already in, without touching the list.
        // The trigger handles it like a fresh entry, so its script slot is run again.
        if (AcceptedArea(id, activeOnly) != nullptr)
            PostWalkEvent(m_nOwnerId, id, kEventEntered);
    }
}

void CTriggerIdList::ApplyDamageToCombatLoot(CGameObject* pObject, int32_t activeOnly) const
{
    for (const uint32_t id : *this)
    {
        if (CTriggerCombatArea* pArea = AcceptedArea(id, activeOnly))
            pArea->m_Rewards.OnDamage(pObject, 1);
    }
}

void CTriggerIdList::LeaveCombatTriggers(int32_t activeOnly) const
{
    // A copy: leaving a fight can move the owner and change the list.
    const CQorArrayList<uint32_t> ids = *this;
    for (const uint32_t id : ids)
    {
        // Acts on the area directly instead of posting an exit event, so this call does not go
        // through the trigger's exit case, and this method itself takes no id off the list.
        if (CTriggerCombatArea* pArea = AcceptedArea(id, activeOnly))
            pArea->RemoveParticipant(m_nOwnerId);
    }
}
