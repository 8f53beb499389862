// CSoundSource: a point in the world that plays one cue at a time on a voice slot of the sound manager.
//
// CSoundSource is responsible for where a sound comes from (its position, stored 0.5 above the point it
// is given), whether the listener is close enough to hear its cue (its range), the voice slot it holds,
// silencing a looping cue while the listener is out of range and starting it again on return, ducking
// its volume while the player is in a conversation, and giving up its slot when the slot is taken over.
// The game objects' sound-source part derives from it and holds several cues; the sound manager makes
// plain sources for sounds played at a position.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class CSoundCue;
struct CCueInstance;

class CSoundSource
{
public:
    CSoundSource();
    CSoundSource(const CSoundSource&) = delete;
    CSoundSource& operator=(const CSoundSource&) = delete;

    // ---- The cue operations a derived source replaces (it may hold several cues)
    virtual void SetRange(float range) { m_fRange = range; }
    // Makes the cue current; the cue's list index becomes 0.
    virtual void SetCue(CSoundCue* cue);
    virtual CSoundCue* GetCue(int32_t index);
    virtual void ClearCue(int32_t index);
    // StopCue of the current cue, resetting it unless `keep`.
    virtual void StopCurrentCue(int32_t keep);
    // Leaves the muted looping list and, while sound is on, stops the current cue and frees the slot.
    virtual ~CSoundSource();
    // A voice event of the manager; non-zero when it was this source's.
    virtual int32_t OnVoiceEvent(CCueInstance* instance, int32_t index);
    virtual void SetInRange(int32_t inRange);
    virtual int32_t IsCueMuted();
    // Non-zero for a game object's source, which the slot allocation keeps on the muted list.
    virtual int32_t IsPersistent() { return 0; }
    // Non-zero when the source belongs to the player creature (its sounds ignore focus pitch).
    virtual int32_t IsPlayerSource() { return 0; }
    virtual void ApplyFocusPitch();
    // Adds 1 to `requested` when the playing cue's bank was requested, else to `other`.
    virtual void CountPlayingCue(int32_t* requested, int32_t* other);

    // The same steps as the destructor, for a deactivated game object.
    void Deactivate();
    // Stores the position with z + 0.5; a live voice of the current cue follows it.
    void SetPosition(float x, float y, float z);
    void SetPosition(const Vector& position) { SetPosition(position.x, position.y, position.z); }
    const Vector& GetPosition() const { return m_vPosition; }
    float GetRange() const { return m_fRange; }
    bool IsListenerInRange() const;
    bool IsWithinHearingRange(CSoundCue* cue) const;
    // 1 when the source holds a voice slot afterwards.
    int32_t AssignVoice();
    void ReleaseVoice(int32_t keep);
    bool HasVoiceSlot() const { return m_ppVoice != nullptr; }
    int32_t PlayCue(CSoundCue* cue, const char* name, int32_t variation, float volume, int32_t loopingOnly);
    void PlayOneShotCue(const char* name, int32_t variation);
    void UnMuteSoundCue(CSoundCue* cue);
    void StopCue(CSoundCue* cue, int32_t reset);
    int32_t HandleVoiceEvent(CCueInstance* instance, int32_t index, CSoundCue* cue);
    void SetParameterControl(CSoundCue* cue, const char* name, float value);
    void UpdateDucking(bool inConversation);
    // The ducking offset last applied to the voice (a delayed sound starts again with it).
    int32_t GetAppliedOffset() const { return m_nAppliedOffset; }
    int32_t GetDuckOffset() const { return m_nDuckOffset; }
    int32_t IsOutOfRange() const { return m_bOutOfRange; }
    int32_t GetMutedIndex() const { return m_nMutedIndex; }
    void SetMutedIndex(int32_t index) { m_nMutedIndex = index; }
    void TriggerDucking() { m_fDuckTrigger = 1.0f; }

    // The voice of the last one-shot played through this source (-1 none).
    int32_t m_nOneShotVoice = -1;

protected:
    CSoundCue* m_pCue = nullptr;

private:
    friend class CQorSound;
    int32_t m_bOutOfRange = 0;
    CSoundSource** m_ppVoice = nullptr;
    float m_fRange = 0.0f;
    int32_t m_nMutedIndex = -1;
    Vector m_vPosition;
    float m_fDuckTrigger = 0.0f;
    int32_t m_nDuckOffset = 0;
    int32_t m_nAppliedOffset = 0;
};
