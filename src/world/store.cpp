#include "world/store.h"

#include "objects/objectblueprints.h"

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

void CStore::EventHandler(int32_t /*eventId*/, uint32_t /*callerId*/, CAIVariantData payload, uint32_t /*dueDay*/,
                          uint32_t /*dueTime*/)
{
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
