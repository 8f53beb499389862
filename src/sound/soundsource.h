// CSoundSource: a positioned emitter of the sound layer, and CSB, the operations on a loaded sound bank.
//
// CSoundSource is responsible for where a sound comes from (its position, raised 0.5 above the point it
// is given), how far it is heard (its maximum distance), the one voice it plays on and its mute state.
// The base plays a single cue; derived sources (a game object's sound source) hold several cues and
// replace the cue operations. The sound manager opens no device yet: a voice is a record the source owns,
// and cues that "play" on it stay silent until a device exists.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class CSoundCue;
class CSoundSource;
struct CSoundBank;

// A voice of the sound layer: the source it belongs to and whether it plays in 3D.
struct CSoundVoice
{
    CSoundSource* m_pSource = nullptr;
    int32_t m_b3D = 0;
};

class CSoundSource
{
public:
    CSoundSource();
    CSoundSource(const CSoundSource&) = delete;
    CSoundSource& operator=(const CSoundSource&) = delete;

    // ---- Cue operations (the base holds one cue; derived sources hold more)
    virtual void SetMaxDistance(float distance) { m_fMaxDistance = distance; }
    virtual void AttachCue(CSoundCue* pCue);
    // The cue of a slot; null when there is none.
    virtual CSoundCue* GetCue(int32_t index);
    virtual void DetachCue(int32_t index);
    virtual void RemoveDelayedCues(int32_t flag);
    // Stops the voice (Stop).
    virtual ~CSoundSource();
    // Whether the voice plays one of the source's cues.
    virtual bool IsCuePlaying(CSoundVoice* pVoice, int32_t value);
    virtual void SetAudible(int32_t audible);
    virtual bool AreCuesFinished();
    virtual bool IsGameObjectSource() const { return false; }
    virtual void ApplyPitch() {}
    // Counts the playing cues: into *pWithBank those that hold a bank reference, else *pWithout.
    virtual void CountCues(int32_t* pWithBank, int32_t* pWithout);

    // ---- Voice and position
    // Makes sure the source owns a voice; false while the sound manager is disabled.
    bool AssignVoice();
    bool HasVoice() const { return m_bHasVoice; }
    CSoundVoice* GetVoice() { return m_bHasVoice ? &m_Voice : nullptr; }
    // Whether the source lies within the cue's maximum distance of the listener.
    bool IsWithinHearingRange(const CSoundCue* pCue) const;
    // Stores the position with z raised by 0.5 (a playing 3D voice follows it).
    void SetPosition(const Vector& position);
    const Vector& GetPosition() const { return m_vPosition; }
    float GetMaxDistance() const { return m_fMaxDistance; }
    // Takes the source off the muted looping list and, while the manager is enabled, stops the voice and
    // detaches it: every cue playing on it loses its voice.
    void Stop();

    // ---- One cue
    // "Pitch" or "Volume"; other names are ignored.
    void SetParameterControl(CSoundCue* pCue, const char* name, float value);
    // Drops a cue that waits for a delayed start (none wait until a device plays).
    void RemoveDelayedSound(CSoundCue* pCue, int32_t flag);
    void UnMuteSoundCue(CSoundCue* pCue);
    void MuteSoundCue(CSoundCue* pCue);
    // Named cues played at the source's position through the sound manager (value -1: the cue's own
    // settings). 1 when the request was taken.
    int32_t PlayCue(const char* name, int32_t value);
    int32_t PlayOneShotCue(const char* name, int32_t value);

    // The base's mute state and its place on the manager's muted looping list (-1: not on it).
    int32_t m_bMuted = 0;
    int32_t m_nIndex = -1;

protected:
    // Every cue that plays on the voice loses it; Stop calls it.
    virtual void OnVoiceStopped();

    Vector m_vPosition;
    float m_fMaxDistance = 0.0f;
    CSoundVoice m_Voice;
    bool m_bHasVoice = false;
    // The base's one cue (not owned).
    CSoundCue* m_pCue = nullptr;
};

// Operations on a loaded bank of cues.
class CSB
{
public:
    // Makes sure the bank and its wave bank are loaded and active; false without a bank.
    static bool ActivateSoundAndWaveBanks(CSoundBank* pBank);
    // The index of the first cue named `name` (ignoring case); -1 when none.
    static int32_t FindCue(const CSoundBank* pBank, const char* name);
    // Plays cue `cueIndex` of the bank on the source's voice: *ppVoice receives the voice. 1 when it
    // plays; 0 while the manager is disabled, the bank is not active, the index is outside the bank or
    // the source has no voice.
    static int32_t PlayCue(CSoundBank* pBank, CSoundSource* pSource, int32_t cueIndex, CSoundVoice** ppVoice,
                           int32_t b3D);
};
