#include "world/trigger.h"

#include "base/2da.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/objectblueprints.h"
#include "script/scriptevent.h"
#include "world/area.h"

namespace
{
// Script events a trigger gets when an object walks into or out of its outline (object 0 is the walker).
constexpr int32_t kScriptEventEntered = 12;
constexpr int32_t kScriptEventExited = 13;
// The fight of a combat area the player joined outside combat mode starts with this event, half a second on.
constexpr int32_t kScriptEventStartFight = 41;
constexpr uint32_t kStartFightDelayMs = 500;
// The rules table whose column 0 holds a value for each combat trigger, by tag.
constexpr int32_t kCombatTriggerTable = 180;

int32_t CombatTableValue(const CQorString& tag)
{
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kCombatTriggerTable) : nullptr;
    const int32_t row = table != nullptr ? table->GetRowIndex(tag.CStr()) : -1;
    int32_t value = 0;
    if (row < 0 || !table->GetIntByIndex(row, 0, value))
        return 0;
    return value;
}

// A participant joined the trigger's combat area: when the area is on and holds a hostile pair the fight
// starts, at once, or half a second later (through the start event) for a player not yet in combat mode.
void JoinCombatAreaFight(CTrigger& trigger, CTriggerCombatArea& area, uint32_t objectId)
{
    if (!area.IsOn() || !area.HasHostileParticipants())
        return;
    area.SetLeaveAllowed(0);
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player != nullptr && player->GetObjectId() == objectId && player->m_bInCombat == 0)
    {
        CAIMaster* master = GameObjectServices::GetAIMaster();
        if (master == nullptr)
            return;
        auto* event = new CScriptEvent;
        event->m_nType = kScriptEventStartFight;
        CAIVariantData payload;
        payload.SetScriptEvent(event);
        const uint32_t self = trigger.GetObjectId();
        master->AddEvent(0, kStartFightDelayMs, self, self, AI_EVENT_SCRIPT_EVENT, payload);
        return;
    }
    area.StartCombat();
}

// The trigger's template, asserting with the accessor's name when there is none.
const CTriggerBlueprint* TriggerBlueprint(const CRes* pStatic, const char* assertion)
{
    const CTriggerBlueprint* pBlueprint = BlueprintOf<CTriggerBlueprint>(pStatic);
    if (pBlueprint == nullptr)
        QOR_ASSERT(assertion);
    return pBlueprint;
}
// Whether the template marks an area transition (silent without one).
bool IsTransitionTemplate(const CRes* pStatic)
{
    const CTriggerBlueprint* pBlueprint = BlueprintOf<CTriggerBlueprint>(pStatic);
    return pBlueprint != nullptr && pBlueprint->GetIsAreaTransition() != 0;
}
} // namespace

CTrigger::CTrigger()
{
    BindParts();
}

CTrigger::~CTrigger()
{
    CTrigger::Remove();
}

void CTrigger::Remove()
{
    CGameObject::Remove();
    m_pCombatArea.reset();
}

bool CTrigger::CanObjectEnter(uint32_t objectId) const
{
    return m_pCombatArea == nullptr || !m_pCombatArea->IsParticipant(objectId) || m_pCombatArea->IsEnterAllowed();
}

bool CTrigger::CanObjectLeave(uint32_t objectId) const
{
    return m_pCombatArea == nullptr || !m_pCombatArea->IsParticipant(objectId) || m_pCombatArea->IsLeaveAllowed();
}

CTriggerCombatArea* CTrigger::CreateCombatArea()
{
    m_pCombatArea = std::make_unique<CTriggerCombatArea>();
    return m_pCombatArea.get();
}

void CTrigger::Init()
{
    CGameObject::Init();
    m_Geometry = CPolygon();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
}

void CTrigger::Update()
{
    CGameObject::Update();
    if (m_pCombatArea != nullptr)
        m_pCombatArea->ApplyStartRequest();
}

void CTrigger::Activate()
{
    CGameObject::Activate();
    if (m_pCombatArea != nullptr)
        m_pCombatArea->m_Rewards.Setup(this);
}

void CTrigger::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
}

void CTrigger::EventHandler(int32_t eventId, uint32_t /*callerId*/, CAIVariantData payload, uint32_t /*dueDay*/,
                            uint32_t /*dueTime*/)
{
    CArea* pArea = GetArea();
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
        // Entering, leaving, clicks, disarming, conversations and combat areas are handled with the
        // trigger's own regions; the events below only run a script.
        if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CTrigger::EventHandler is"))
        {
            switch (pEvent->m_nType)
            {
            case kScriptEventEntered:
                // Creatures that walk into a combat area join its fight (area transitions take no part);
                // any other trigger runs its trap or its enter script.
                if (!IsTransitionTemplate(m_pStaticCResObject))
                {
                    if (m_pCombatArea != nullptr)
                    {
                        m_pCombatArea->AddParticipant(pEvent->GetObject(0));
                        JoinCombatAreaFight(*this, *m_pCombatArea, pEvent->GetObject(0));
                    }
                    RunScriptSlot(GetIsTrap() != 0 ? SCRIPT_EVENT_ON_TRAP_TRIGGERED : SCRIPT_EVENT_ON_ENTER);
                }
                break;
            case kScriptEventExited:
                if (m_pCombatArea != nullptr && IsActive())
                    m_pCombatArea->RemoveParticipant(pEvent->GetObject(0));
                break;
            case kScriptEventStartFight:
                if (m_pCombatArea != nullptr && m_pCombatArea->IsOn() && m_pCombatArea->HasHostileParticipants())
                    m_pCombatArea->StartCombat();
                break;
            case SCRIPT_EVENT_TYPE_COMBAT_END:
                RunScriptSlot(SCRIPT_EVENT_ON_COMBAT_END);
                break;
            case SCRIPT_EVENT_TYPE_SPAWN:
                RunScriptSlot(SCRIPT_EVENT_ON_SPAWN);
                m_AI.m_bSpawned = 1;
                break;
            case SCRIPT_EVENT_TYPE_USER_DEFINED:
                m_AI.m_nUserDefinedEventNumber = pEvent->GetInteger(0);
                RunScriptSlot(SCRIPT_EVENT_ON_USER_DEFINED);
                break;
            case SCRIPT_EVENT_TYPE_TRAP_TRIGGERED:
                RunScriptSlot(SCRIPT_EVENT_ON_TRAP_TRIGGERED);
                break;
            default:
                break;
            }
            delete pEvent;
        }
    }
    payload.Free();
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
    m_Geometry = CPolygon();
    CResList geometry;
    if (pGFF->GetListField(&geometry, pStruct, "Geometry") != 0 && m_Geometry.Load(*pGFF, *pStruct) == 0)
        return 0;
    m_pCombatArea.reset();
    if (pGFF->ReadFieldByte(pStruct, "CombatArea", nullptr, 0) != 0)
        CreateCombatArea()->Load(*pGFF, *pStruct, CombatTableValue(m_sTag));
    return 1;
}

int CTrigger::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    if (m_pCombatArea != nullptr)
        m_pCombatArea->Save(*pGFF, *pStruct);
    if (m_Geometry.GetVertexCount() == 0)
        return 1;
    CResList geometry;
    if (pGFF->AddListField(&geometry, pStruct, "Geometry") == 0)
        return 0;
    for (int32_t i = 0; i < m_Geometry.GetVertexCount(); ++i)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &geometry, 0) == 0 ||
            pGFF->WriteFieldVector(&element, *m_Geometry.GetVertex(i), "Vertex") == 0)
            return 0;
    }
    return 1;
}

const CResRef* CTrigger::GetScript(int32_t slot)
{
    const CTriggerBlueprint* pBlueprint = TriggerBlueprint(m_pStaticCResObject, "CTrigger::GetScript() Static CResObject NULL");
    return pBlueprint != nullptr ? pBlueprint->GetScript(slot) : nullptr;
}

int32_t CTrigger::GetOneShot() const
{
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
