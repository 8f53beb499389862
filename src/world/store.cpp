#include "world/store.h"

#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/objectblueprints.h"
#include "objects/objectstorage.h"
#include "script/scriptevent.h"

CStore::CStore()
{
    BindParts();
}

CStore::~CStore() = default;

void CStore::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    m_Inventory.ClearStacks();
}

int CStore::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Load(pGFF, pStruct);
}

int CStore::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Save(pGFF, pStruct);
}

void CStore::EventHandler(int32_t eventId, uint32_t /*callerId*/, CAIVariantData payload, uint32_t /*dueDay*/,
                          uint32_t /*dueTime*/)
{
    // Unlike the objects placed in the area, a store handles its events whatever area is active.
    if (eventId == AI_EVENT_DESTROY)
    {
        Deactivate(0);
        if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
            pStorage->DeleteObject(m_nObjectId);
    }
    else if (eventId == AI_EVENT_SCRIPT_EVENT)
    {
        if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CStore::EventHandler"))
        {
            if (pEvent->m_nType == SCRIPT_EVENT_TYPE_OPEN)
                RunScriptSlot(SCRIPT_EVENT_ON_OPEN);
            else if (pEvent->m_nType == SCRIPT_EVENT_TYPE_CLOSE)
                RunScriptSlot(SCRIPT_EVENT_ON_CLOSE);
            else if (pEvent->m_nType == SCRIPT_EVENT_TYPE_CLICKED)
                RunScriptSlot(SCRIPT_EVENT_ON_CLICKED);
            delete pEvent;
        }
    }
    payload.Free();
}

int CStore::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CStoreBlueprint* pBlueprint = CBlueprint::Acquire<CStoreBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

const CResRef* CStore::GetScript(int32_t slot)
{
    const CStoreBlueprint* pBlueprint = BlueprintOf<CStoreBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CStore::GetScript() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetScript(slot);
}
