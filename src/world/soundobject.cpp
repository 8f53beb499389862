#include "world/soundobject.h"

#include "base/resgff.h"
#include "objects/objectblueprints.h"

CSoundObject::CSoundObject()
{
    BindParts();
}

CSoundObject::~CSoundObject()
{
    CSoundObject::Remove();
}

void CSoundObject::Remove()
{
    CGameObject::Remove();
}

void CSoundObject::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    m_sSoundCue = CQorString();
    m_fVolume = 1.0f;
    m_bContinuous = 0;
}

void CSoundObject::Update()
{
    CGameObject::Update();
}

void CSoundObject::Activate()
{
    CGameObject::Activate();
}

void CSoundObject::EventHandler(int32_t /*eventId*/, uint32_t /*callerId*/, CAIVariantData payload,
                                uint32_t /*dueDay*/, uint32_t /*dueTime*/)
{
    payload.Free();
}

int CSoundObject::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Load(pGFF, pStruct);
}

int CSoundObject::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Save(pGFF, pStruct);
}

int CSoundObject::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CSoundObjectBlueprint* pBlueprint = CBlueprint::Acquire<CSoundObjectBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    if (!pBlueprint->IsParsed())
        return 0;
    // The template's fields are the sound object's own to read; the blueprint keeps the file for it.
    CResStruct top;
    if (pBlueprint->GetTopLevelStruct(&top) == 0)
        return 0;
    m_sSoundCue = pBlueprint->ReadFieldString(&top, "SoundCue", nullptr, CQorString());
    m_fVolume = pBlueprint->ReadFieldFloat(&top, "Volume", nullptr, 1.0f);
    m_bContinuous = pBlueprint->ReadFieldByte(&top, "Continuous", nullptr, 0) != 0 ? 1 : 0;
    return 1;
}
