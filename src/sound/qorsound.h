// CQorSound: the process-wide sound manager.
//
// So far it keeps what the application sets and reads: the three volume categories, the music hold and
// the requested and area music tracks, the counted pause of effects and music, the focus-mode sound
// state and the listener. It opens no device and plays nothing yet: every play request is accepted and
// stays silent, which is also how the manager behaves when sound cannot be started.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

// Where the listener is and where it looks. The game fills it from its camera each frame; the sound layer
// knows nothing of the engine's cameras.
struct CSoundListenerPose
{
    Vector position;
    Quaternion orientation;
};

class CQorSound
{
public:
    CQorSound();
    ~CQorSound();
    CQorSound(const CQorSound&) = delete;
    CQorSound& operator=(const CQorSound&) = delete;

    // Non-zero holds the music: track requests wait and UpdateMusic does nothing. A save sets it for its
    // duration; carrying out an application request clears it.
    uint32_t m_nMusicHold = 0;

    // Once a frame after present; `listener` is the campaign camera's pose, or null without one.
    void Update(const CSoundListenerPose* listener, int unused);

    // Volumes 0.0 to 1.0 (the options' percentages x 0.01); values outside are clamped.
    void SetMusicVolume(float volume);
    void SetDialogVolume(float volume);
    void SetEffectsVolume(float volume);
    float GetMusicVolume() const { return m_fMusicVolume; }
    float GetDialogVolume() const { return m_fDialogVolume; }
    float GetEffectsVolume() const { return m_fEffectsVolume; }

    // Counted pause: each PauseAll needs one ResumeAll. `withMusic` pauses the music too.
    void PauseAll(bool withMusic);
    void ResumeAll();
    int GetPauseCount() const { return m_nPauseCount; }
    bool IsMusicPaused() const { return m_nMusicPauseCount > 0; }

    // Music: a track request (0 is silence) is applied by UpdateMusic, at once when `immediate` is set
    // and the music is not held.
    void RequestMusic(uint16_t track, int immediate, int value);
    void SetAreaMusic(uint16_t track);
    void UpdateMusic();
    // Starts the minigame's music ("mg_music") or the normal music.
    void StartMusic(bool miniGame);
    uint16_t GetRequestedTrack() const { return m_nRequestedTrack; }
    uint16_t GetCurrentTrack() const { return m_nCurrentTrack; }
    uint16_t GetAreaTrack() const { return m_nAreaTrack; }
    bool IsMiniGameMusic() const { return m_bMiniGameMusic; }

    // Focus mode's sound: slowed pitch while entered.
    void EnterFocus(float pitch, int fadeIn, int duckMusic);
    void ExitFocus(int fadeOut, int restoreMusic);
    bool IsInFocus() const { return m_bInFocus; }

    // Stops every cue and voice and releases the loaded banks; before an application request.
    void StopAll();
    // Sets the effects volume again and replays the looping cues saved by StopAll; after a request.
    void RestoreLoopingCues();
    // Cues playing now (the teardown clears it with StopAll).
    int GetPlayingCueCount() const { return m_nPlayingCues; }

    // One-shot cues by name: without a position, or placed in the world. `value` is -1 for the cue's own
    // settings. Until cues play they are only counted and the last request is kept.
    void PlayOneShotCueByName(const char* name, int32_t value);
    void PlayOneShotCueAt(const char* name, const Vector& position, int32_t value);
    int GetOneShotCount() const { return m_nOneShots; }
    const char* GetLastOneShotName() const { return m_szLastOneShot; }
    // Whether the last one-shot was placed, and where.
    bool WasLastOneShotPlaced() const { return m_bLastOneShotPlaced; }
    const Vector& GetLastOneShotPosition() const { return m_LastOneShotPosition; }

    // Voice-over banks and cues (qorsound_voice.cpp). LoadSoundBank gives a counted handle for the bank of
    // that name (an empty name gives none); ReleaseSoundBank drops one use and clears the handle.
    // PlayCueFromBank plays the cue `name` of the bank into `pCue`; 300 means the bank has no such cue.
    // No device plays yet, so no voice starts.
    void LoadSoundBank(const char* name, struct CSoundBank** ppHandle);
    void ReleaseSoundBank(struct CSoundBank** ppHandle);
    int32_t PlayCueFromBank(struct CSoundBank* pBank, class CSoundCue* pCue, const char* name);

    // Sound sets (qorsound_soundset.cpp): LoadSoundSet gives a counted handle for the set of that name in
    // the folder "soundsets" (null for an empty name); ReleaseSoundSet drops one use and clears the handle.
    struct CSoundBank* LoadSoundSet(const char* name);
    void ReleaseSoundSet(struct CSoundBank** ppHandle);
    // Handles the voice events reported since the last call; none are reported until a device plays.
    void ProcessSoundEvents() {}
    // Sound starts disabled; whoever opens the device enables it (tests do so directly).
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }

    bool IsEnabled() const { return m_bEnabled; }
    bool Is3D() const { return m_b3D; }
    float GetPitch() const { return m_fPitch; }
    const CSoundListenerPose& GetListener() const { return m_Listener; }

private:
    void RecordOneShot(const char* name, const Vector* pPosition);

    bool m_bEnabled = false;
    bool m_b3D = true;
    float m_fPitch = 1.0f;
    float m_fMusicVolume = 1.0f;
    float m_fDialogVolume = 1.0f;
    float m_fEffectsVolume = 1.0f;
    int m_nPauseCount = 0;
    int m_nMusicPauseCount = 0;
    uint16_t m_nRequestedTrack = 0;
    uint16_t m_nCurrentTrack = 0;
    uint16_t m_nAreaTrack = 0;
    bool m_bMiniGameMusic = false;
    bool m_bInFocus = false;
    int m_nPlayingCues = 0;
    int m_nOneShots = 0;
    char m_szLastOneShot[64] = {};
    bool m_bLastOneShotPlaced = false;
    Vector m_LastOneShotPosition;
    CSoundListenerPose m_Listener;
};

// The sound manager, made by the start-up; null before.
extern CQorSound* g_pSound;
