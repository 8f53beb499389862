/*
 * Ties a named cue to a placed object: Load or SetSoundCue supplies the name, Activate plays it
 * through m_Cue at the stored volume, and StopSound, Init and the destructor release that cue. The
 * active flag runs beside playback rather than following it, since Update raises it whenever the
 * object has a room, without starting a cue. Events carry no meaning here, so the handler just
 * frees their payload.
 */
#include "world/soundobject.h"

#include "base/resgff.h"
#include "objects/objectblueprints.h"

CSoundObject::CSoundObject()
{
    BindParts();
}

CSoundObject::~CSoundObject()
{
    m_Cue.Release(1);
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
    m_Cue.Release(1);
    m_sSoundCue = CQorString();
    m_fVolume = -1.0f;
    m_bActive = 1;
}

void CSoundObject::Update()
{
    CGameObject::Update();
    if (GetRoomIndex() >= 0)
        m_bActive = 1;
}

void CSoundObject::Activate()
{
    CGameObject::Activate();
    // A cue that plays (or waits muted out of hearing range) goes on as it is.
    if (m_Cue.IsPlaying() || m_Cue.IsMuted())
        return;
    m_Cue.Release(1);
    SoundSource_PlayCue(&m_Cue, m_sSoundCue.CStr(), -1, m_fVolume);
    m_bActive = 1;
}

void CSoundObject::StopSound()
{
    m_Cue.Release(1);
    m_bActive = 0;
}

void CSoundObject::SetPosition(const Vector& position, int32_t /*onGround*/)
{
    m_Positional.SetPosition(position);
}

void CSoundObject::EventHandler(int32_t /*eventId*/, uint32_t /*callerId*/, CAIVariantData payload,
                                uint32_t /*dueDay*/, uint32_t /*dueTime*/)
{
    payload.Free();
}

int CSoundObject::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    m_sSoundCue = pGFF->ReadFieldString(pStruct, "SoundCue", nullptr, CQorString());
    m_fVolume = pGFF->ReadFieldFloat(pStruct, "Volume", nullptr, -1.0f);
    // The default is 0 although Init sets 1, because Save leaves out "Active" for an inactive
    // object; a missing field must load as inactive.
    m_bActive = pGFF->ReadFieldByte(pStruct, "Active", nullptr, 0);
    return 1;
}

int CSoundObject::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    if (!m_sSoundCue.IsEmpty())
        pGFF->WriteFieldString(pStruct, m_sSoundCue, "SoundCue");
    pGFF->WriteFloatUnlessDefault(pStruct, m_fVolume, "Volume", -1.0f);
    if (m_bActive != 0)
        pGFF->WriteFieldByte(pStruct, uint8_t(m_bActive != 0 ? 1 : 0), "Active");
    return 1;
}

int CSoundObject::CreateBlueprint()
{
    // Dropped first, since the assignment below overwrites the pointer this object keeps to its
    // old template.
    CBlueprint::Drop(m_pStaticCResObject);
    CSoundObjectBlueprint* pBlueprint = CBlueprint::Acquire<CSoundObjectBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}
