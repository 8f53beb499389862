#include "world/trigger.h"

#include "base/resgff.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/objectblueprints.h"
#include "script/scriptevent.h"
#include "world/area.h"

namespace
{
// The trigger's template, asserting with the accessor's name when there is none.
const CTriggerBlueprint* TriggerBlueprint(const CRes* pStatic, const char* assertion)
{
    const CTriggerBlueprint* pBlueprint = BlueprintOf<CTriggerBlueprint>(pStatic);
    if (pBlueprint == nullptr)
        QOR_ASSERT(assertion);
    return pBlueprint;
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
}

void CTrigger::Activate()
{
    CGameObject::Activate();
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
    return 1;
}

int CTrigger::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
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
