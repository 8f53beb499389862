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

    bool IsEnabled() const { return m_bEnabled; }
    bool Is3D() const { return m_b3D; }
    float GetPitch() const { return m_fPitch; }
    const CSoundListenerPose& GetListener() const { return m_Listener; }

private:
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
    CSoundListenerPose m_Listener;
};

// The sound manager, made by the start-up; null before.
extern CQorSound* g_pSound;
