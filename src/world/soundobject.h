// CSoundObject: the game object of a placed sound (object type 12): a sound cue playing at a place in the
// area. Its template ("SND ") is read by the object itself: "SoundCue" (string), "Volume" (float,
// default 1.0) and "Continuous" (byte). The cue plays through the sound-source part once it exists.
#pragma once

#include "base/qorstring.h"
#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"

class CSoundObject : public CGameObject
{
public:
    CSoundObject();
    ~CSoundObject() override;

    void Remove() override;
    void Init() override;
    void Update() override;
    CSoundObject* AsSoundObject() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "SND " blueprint and reads the template fields. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_SoundSource* GetSoundSource() override { return &m_SoundSource; }
    void Activate() override;

    const CQorString& GetSoundCue() const { return m_sSoundCue; }
    float GetVolume() const { return m_fVolume; }
    int32_t GetContinuous() const { return m_bContinuous; }

private:
    CGameObject_Positional m_Positional;
    CGameObject_SoundSource m_SoundSource;
    CQorString m_sSoundCue;
    float m_fVolume = 1.0f;
    int32_t m_bContinuous = 0;
};
