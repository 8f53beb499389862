// CSoundObject: the game object of a placed sound (object type 12).
//
// CSoundObject is responsible for one named sound cue that plays from its position through its own 3D
// sound source while the object is active: it starts as the object is activated (never restarting a cue
// that still plays), stops on request and counts as active again once it stands in a known room. Its
// saved fields are "SoundCue", "Volume" (-1: the cue's own volume) and "Active"; its template ("SND ")
// carries nothing it reads.
#pragma once

#include "base/qorstring.h"
#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"
#include "sound/soundcue.h"

class CSoundObject : public CGameObject
{
public:
    CSoundObject();
    ~CSoundObject() override;

    void Remove() override;
    // The base's reset; active 1 and volume -1.
    void Init() override;
    // The base's update; while the object stands in a known room it counts as active.
    void Update() override;
    CSoundObject* AsSoundObject() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "SND " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_SoundSource* GetSoundSource() override { return &m_SoundSource; }
    // The base's activation, then the cue plays at the object unless it already does.
    void Activate() override;

    // Releases the cue; the object counts as inactive until its next update in a known room.
    void StopSound();
    void SetPosition(const Vector& position, int32_t onGround) override;

    const CQorString& GetSoundCue() const { return m_sSoundCue; }
    void SetSoundCue(const CQorString& name) { m_sSoundCue = name; }
    float GetVolume() const { return m_fVolume; }
    void SetVolume(float volume) { m_fVolume = volume; }
    int32_t GetActive() const { return m_bActive; }
    CSoundCue& GetCue() { return m_Cue; }

private:
    CGameObject_Positional m_Positional;
    CGameObject_SoundSource m_SoundSource;
    int32_t m_bActive = 1;
    float m_fVolume = -1.0f;
    CQorString m_sSoundCue;
    CSoundCue m_Cue;
};
