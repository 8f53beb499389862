#include "world/crowdobject.h"

#include "objects/objectblueprints.h"

CCrowdObject::CCrowdObject()
{
    BindParts();
}

CCrowdObject::~CCrowdObject()
{
    CCrowdObject::Remove();
}

void CCrowdObject::Remove()
{
    CGameObject::Remove();
}

void CCrowdObject::Init()
{
    CGameObject::Init();
}

void CCrowdObject::Update()
{
    CGameObject::Update();
}

void CCrowdObject::Activate()
{
    CGameObject::Activate();
}

void CCrowdObject::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
}

void CCrowdObject::EventHandler(int32_t /*eventId*/, uint32_t /*callerId*/, CAIVariantData payload,
                                uint32_t /*dueDay*/, uint32_t /*dueTime*/)
{
    payload.Free();
}

int CCrowdObject::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Load(pGFF, pStruct);
}

int CCrowdObject::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Save(pGFF, pStruct);
}

int CCrowdObject::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CCrowdBlueprint* pBlueprint = CBlueprint::Acquire<CCrowdBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

int32_t CCrowdObject::GetAppearance() const
{
    const CCrowdBlueprint* pBlueprint = BlueprintOf<CCrowdBlueprint>(m_pStaticCResObject);
    return pBlueprint != nullptr ? pBlueprint->GetAppearance() : 0;
}
