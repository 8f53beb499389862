// CQorSound: the process-wide sound manager.
//
// CQorSound is responsible for every sound the game makes: it reads the cue sheet and owns the sound and
// wave banks it names, the 128 voice slots that sound sources compete for, the sounds that outlive their
// callers (one-shot sources, delayed, held and fading sounds, pooled one-shot records), the volume
// categories, the listener, the music (qorsound_music.cpp), the voice-over and sound-set pairs and the
// sound limiter. The start-up creates it once and publishes it through g_pSound; the main loop calls
// Update once a frame, which also drains the voice layer's end-of-sound events. When sound cannot start
// (no cue sheet) the manager stays "off" and every operation returns at once with 0, null or no effect.
//
// The game above the sound layer is reached through SoundHostHooks, installed by the application: the
// sound layer includes no game header.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/vectormath.h"
#include "sound/soundsource.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBipFile;
class CLipFile;
class CSB;
class CWaveBank;
class CWaveList;
class CSoundCue;
struct CCueEntry;
struct CCueInstance;
struct CCueTransition;
struct CDelayedSound;
struct CWaitingSound;
struct CVoiceFade;
struct CSoundBankHandle;
struct CSoundSetHandle;
struct DSFXI3DL2Reverb;

// Where the listener is and where it looks: the game's camera (looking along its -z axis, y up).
struct CSoundListenerPose
{
    Vector position;
    Quaternion orientation;
};

// What the sound manager asks of the game; unset hooks answer as a game with no player would.
struct SoundHostHooks
{
    // The game window is active (sound pauses while it is not).
    bool (*isGameWindowActive)() = nullptr;
    // Milliseconds of the application's game timer (focus transitions run on it).
    uint64_t (*worldTimeMs)() = nullptr;
    bool (*isPlayerInConversation)() = nullptr;
    bool (*isPlayerInCombat)() = nullptr;
    bool (*isMiniGameRunning)() = nullptr;
    // The player creature's sound source, null without one.
    CSoundSource* (*playerSoundSource)() = nullptr;
    // The options' music and movie volumes in percent.
    int (*musicVolumePercent)() = nullptr;
    int (*movieVolumePercent)() = nullptr;
    // The player creature's position; false without a player.
    bool (*playerPosition)(Vector* position) = nullptr;
    // The player ship of a running minigame mission; false without a mission or a ship.
    bool (*playerShipPosition)(Vector* position) = nullptr;
    // The camera is under the cutscene camera's control: the listener then stands at the camera.
    bool (*isCutsceneCameraActive)() = nullptr;
    // The sound environment of the active area at a point; -1 when there is no active area or it does not
    // know the room under the listener (the environment is then left as it is).
    int (*listenerEnvironmentAt)(const Vector& point) = nullptr;
    // The active area applies that environment (reverb, music, ambient sounds).
    void (*applyListenerEnvironment)(int environment) = nullptr;
    // A player creature exists and is not male (its lines may have recordings of their own).
    bool (*isPlayerFemale)() = nullptr;
    // The object is a creature (only creatures move their faces to speech).
    bool (*isCreature)(uint32_t objectId) = nullptr;
    // The creature plays a line's face track (one of the two is given).
    void (*playFaceTrack)(uint32_t objectId, const CLipFile* lip, const CBipFile* bip) = nullptr;
    // The player creature's gender (0 male, 1 female); -1 without a player.
    int (*playerGender)() = nullptr;
    // The id of the creature with that tag in the active area; the invalid id when none.
    uint32_t (*findCreatureByTag)(const CQorString& tag) = nullptr;
    // A cutscene that waits for its speech to start may go on.
    void (*releaseCutsceneWait)() = nullptr;
    // Seconds of the application's last real frame (the cutscene face tracks are timed by it).
    float (*realFrameTime)() = nullptr;
};
void InstallSoundHostHooks(const SoundHostHooks& hooks);
const SoundHostHooks& GetSoundHostHooks();

// The limiter: how many sounds of a few creature categories may start within a window of frames.
class CSoundLimiter
{
public:
    static constexpr int kCategories = 5;
    CSoundLimiter();
    void NotePlayed(int category);
    // `privileged`: the player, the player's target or a large creature, which are never refused.
    bool CanPlay(int category, bool privileged) const;
    // Once per manager update: every window moves on by one frame.
    void Tick();

private:
    struct Window
    {
        int32_t aCounts[20];
        int32_t nPosition;
        int32_t nSum;
        int32_t nLength;
        int32_t nLimit;
    };
    Window m_Windows[kCategories];
};

class CQorSound
{
public:
    static constexpr int kVoiceSlots = 128;
    static constexpr int kMusicBank = 54;
    static constexpr uint16_t kFocusTrack = 3100;
    static constexpr uint16_t kOverrideTrack = 3300;
    static constexpr uint16_t kCombatEndTrack = 5100;
    static constexpr uint16_t kStillTrack = 9400;
    static constexpr uint16_t kDefaultTrack = 9450;

    // Constructs and starts the manager: reads "Sound"/"EnviroFX" and "Sound"/"NoSound", the cue sheet,
    // opens the voice layer and activates the fixed banks.
    CQorSound();
    ~CQorSound();
    CQorSound(const CQorSound&) = delete;
    CQorSound& operator=(const CQorSound&) = delete;

    // Stops and unloads everything and starts again as at construction (the running game is torn down).
    void Reset();
    bool IsOn() const { return m_bOn != 0; }
    // The microphone distance a camera waypoint shot hands over; kept for the listener's use.
    void SetMicDistance(float distance) { m_fMicDistance = distance; }
    float GetMicDistance() const { return m_fMicDistance; }

    // ---- Banks (qorsound_cuesheet.cpp)
    int LoadSoundCueList();
    CSB* GetSoundBank(int index);
    CWaveBank* GetWaveBank(int index);
    int ActivateSoundBank(const char* name, int requested);
    int ActivateWaveBank(const char* name, int streaming);
    // The wave list of the global wave bank of that name (ignoring case), null when none.
    CWaveList* FindWaveList(const char* name) const;
    CCueEntry* FindCueEntry(const char* name) const;
    int GetBankCount() const { return int(m_aSoundBanks.size()); }

    // ---- Cues without a source and at a position (qorsound_cuesheet.cpp)
    int PlayCue(CSoundCue* cue, const char* name, int variation, int music, int extra);
    int PlayOneShotCueByName(const char* name, int variation);
    // Plays a cutscene's speech, the cue of the cue list's entry of that name, in place of the speech an
    // earlier call started (cutscene scripts call it); nothing for a name the list lacks.
    void PlayNamedCue(const char* name);
    int PlayCueAtPosition(CSoundCue* cue, const char* name, float x, float y, float z, int variation);
    void PlayOneShotCueAt(const char* name, float x, float y, float z, int variation);
    void PlayOneShotCueAt(const char* name, const Vector& position, int variation)
    {
        PlayOneShotCueAt(name, position.x, position.y, position.z, variation);
    }
    void RegisterCue(CSoundCue* cue);
    void ReleaseCue(CSoundCue* cue, int reset);
    void ClearActiveCue(int index);

    // ---- Voice-over and sound-set pairs (qorsound_voice.cpp, qorsound_soundset.cpp)
    int LoadSoundBank(const CQorString& name, CSoundBankHandle** handle);
    void ReleaseSoundBank(CSoundBankHandle** handle);
    // Plays a spoken line of a voice-over pair into `cue`, without a position: the pair's cue named by the
    // bank's name followed by `line` (a female player's own recording, that name with "f", when the bank
    // holds it). The bank's result (1) when it plays, 0 otherwise. The cue holds a reference of the pair
    // until its voice ends.
    int32_t PlayCueFromBank(CSoundBankHandle* handle, CSoundCue* cue, const char* line);
    // Loads a line's face track: a "bip" table, else a "lip" text of the name (for a female player the
    // name with "f" appended first, unless `noFemaleVariant`). 1 with the loaded track in its output.
    int32_t LoadLipTrack(const CQorString& name, int32_t noFemaleVariant, std::unique_ptr<CLipFile>* lip,
                         std::unique_ptr<CBipFile>* bip);
    void LoadSoundSet(const CQorString& name, CSoundSetHandle** handle);
    void ReleaseSoundSet(CSoundSetHandle** handle);

    // ---- Cutscene face tracks (qorsound_voice.cpp)
    // One spoken line of a cutscene's speech: whose face moves, with which track, from when.
    struct CCutsceneLip
    {
        CCutsceneLip();
        ~CCutsceneLip();
        CCutsceneLip(CCutsceneLip&&) noexcept;
        CCutsceneLip& operator=(CCutsceneLip&&) noexcept;
        CQorString m_sSpeakerTag;
        int32_t m_nLip = 0;
        // The track, loaded when the speech starts and handed to the cutscene cue when its time comes.
        std::unique_ptr<CBipFile> m_pBipTrack;
        std::unique_ptr<CLipFile> m_pLipTrack;
        // The speaker takes no female variant of the track.
        int32_t m_bAlien = 0;
        // Seconds after the speech starts.
        float m_fTime = 0.0f;
    };
    struct CCutsceneLips
    {
        CQorString m_sName;
        std::vector<CCutsceneLip> m_aLips;
    };
    // Reads the face tracks of an area's cutscenes from the GFF "cutscenelips" (list "Areas", the entry
    // whose "Name" is the area's); the entry replaces the table. A missing list or element ends the
    // reading, keeping what was read. Called as an area loads.
    void LoadCutsceneLips(const CQorString& area);
    const std::vector<CCutsceneLips>& GetCutsceneLips() const { return m_aCutsceneLips; }
    // Plays a cutscene's speech: the cue of the cutscene's name on the cutscene cue, after selecting the
    // cutscene's face tracks (named by their lip number, six digits). Called by the cutscene layer.
    void PlayCutsceneSpeech(const CQorString& name);
    // The selected cutscene, null when none.
    const CCutsceneLips* GetSelectedCutscene() const;
    // The entry at `index` of the selected cutscene: its tracks pass to the caller and the speaker tag is
    // copied. Outputs null and the tag unchanged when no cutscene is selected or the index is outside it.
    void GetCutsceneLip(int32_t index, std::unique_ptr<CLipFile>* lip, std::unique_ptr<CBipFile>* bip,
                        CQorString* speakerTag);
    CSoundCue* GetCutsceneCue() { return m_pCutsceneCue.get(); }
    bool IsLipTimerOn() const { return m_bLipTimer != 0; }
    float GetLipTimer() const { return m_fLipTimer; }
    // A cue played without a source starts: a waiting cutscene goes on and the face tracks are timed
    // from now.
    void StartLipTiming(CSoundCue* cue);
    int IsSoundOn(int) const { return IsOn() ? 1 : 0; }

    // ---- Volumes, 0 to 1 (the options' percentages x 0.01); values outside are clamped.
    void SetMasterVolume(float volume);
    void SetEffectsVolume(float volume);
    void SetDialogVolume(float volume);
    void SetSliderVolume(float volume);
    void SetMusicVolume(float volume);
    float GetMasterVolume() const { return m_fMasterVolume; }
    float GetEffectsGain() const { return m_fEffectsGain; }
    float GetDialogGain() const { return m_fDialogGain; }
    float GetMusicGain() const { return m_fMusicGain; }
    float GetSliderVolume() const { return m_fSliderVolume; }
    float GetMusicVolume() const { return m_fRawMusicVolume; }
    // Sets "Volume" or "Pitch" of a playing cue. For "Volume" a positive `fadeMs` moves the voice to the
    // new level over that many milliseconds (the cue's parameter value takes it at once).
    void SetVoiceParameter(CSoundCue* cue, const char* name, float value, int fadeMs);
    int GetParameterFadeCount() const { return int(m_aParameterFades.size()); }

    // ---- Pausing, focus, the frame
    void PauseAll(bool withMusic);
    void ResumeAll();
    int GetPauseCount() const { return m_nPauseCount; }
    int GetMusicPauseCount() const { return m_nMusicPauseCount; }
    void EnterFocus(float targetPitch, int effects, int music);
    void ExitFocus(int effects, int restoreMusic);
    bool IsInFocus() const { return m_bFocusOn != 0; }
    int GetFocusRemaining() const { return m_nFocusRemaining; }
    void SetCombatFlag();
    void ClearCombatFlag();

    // ---- Listener and environment reverb
    // Reads the reverb presets, one per row of the "EnvAudio" table; none when it does not load.
    void LoadEnvironmentPresets();
    // Row 0 switches reverb off; another row is used only while "Sound"/"EnviroFX" is on. A row outside the
    // table changes nothing.
    void SelectEnvironment(int row);
    int GetEnvironmentPresetCount() const;
    const DSFXI3DL2Reverb* GetEnvironmentPreset(int row) const;
    int GetSelectedEnvironment() const { return m_nSelectedEnvironment; }
    // The listener's environment as last applied; -1 before the first choice.
    int GetListenerEnvironment() const { return m_nEnvironmentTrigger; }
    // The next update applies the environment under the listener even when its value is unchanged (a new
    // area's environments start afresh).
    void ForgetListenerEnvironment() { m_nEnvironmentTrigger = -1; }
    // Applies the active area's environment at `point` when it differs from the last one.
    void ChooseListenerEnvironment(const Vector& point);
    void SetListenerOrientation(const Vector& front, const Vector& top);
    void SetListenerPosition(const Vector& position);
    // Once a frame after present; `listener` is the camera's pose, or null without a camera.
    void Update(const CSoundListenerPose* listener, int unused);
    void ProcessSoundEvents();
    // Plays the sounds held since start-up or the last reset, once the game window is active; asked while it
    // is not, they play at the first update that finds it active.
    void ReleaseHeldSounds();
    // Stops everything before the running game is torn down (Reset), and plays again afterwards: the
    // restore ends the hold the reset began, so the new game's sounds are heard.
    void StopAll();
    void RestoreLoopingCues();

    // ---- Music (qorsound_music.cpp)
    void RequestMusic(uint16_t track, int keep, int mode);
    void SetAreaMusic(uint16_t track);
    void SetOverrideMusic(uint16_t track);
    void RequestOverrideMusic();
    // Asks for the stored area track again (an arriving player brings the area's music back).
    void RequestAreaMusic() { RequestMusic(m_nAreaTrack, 0, 0); }
    void SwitchCombatMusic(int flag);
    void UpdateMusic();
    void PlayMusicTrack(int cueIndex, uint16_t track);
    void StartMusic(bool miniGame);
    uint16_t GetCurrentTrack() const { return m_nCurrentTrack; }
    uint16_t GetRequestedTrack() const { return m_nRequestedTrack; }
    uint16_t GetAreaTrack() const { return m_nAreaTrack; }
    uint16_t GetOverrideTrack() const { return m_nOverrideTrack; }
    int GetMusicMode() const { return m_nMusicMode; }
    int GetMusicVariation() const { return m_nMusicVariation; }
    CSoundCue* GetMusicCue() { return m_pMusicCue.get(); }
    bool IsMusicFadingOut() const { return m_bFadingOut != 0; }
    bool IsMusicFadingIn() const { return m_bFadingIn != 0; }
    int32_t GetOldMusicVoice() const { return m_nOldVoice; }
    int32_t GetBridgeVoice() const { return m_nBridgeVoice; }
    // While non-zero no request, area change or combat switch changes the music (a save holds it).
    int m_nMusicLock = 0;

    // ---- Voice slots and sources (soundsource.cpp)
    CSoundSource** AllocateVoice();
    CSoundSource* GetVoiceSlot(int index) const { return m_apVoices[index]; }
    void AddToMutedLoopingList(CSoundSource* source);
    void RemoveFromMutedLoopingList(CSoundSource* source);
    CSoundLimiter& GetLimiter() { return m_Limiter; }
    int GetDuckLevel() const { return m_nDuckLevel; }
    int GetOneShotSourceCount() const { return m_aOneShotSources.GetCount(); }

    // ---- What the banks and sources ask of the manager
    bool IsHoldingSounds() const { return m_bHold != 0; }
    bool IsReplayingHeld() const;
    bool IsNoSound() const;
    bool IsEnviroFX() const;
    // The options' switch for environment reverb ("Sound"/"EnviroFX" at start).
    void SetEnviroFX(bool on);
    bool IsFocusFlag() const { return m_bFocusOn != 0; }
    float GetFocusPitch() const { return m_fPitchFactor; }
    // The selected environment's reverb; null for none.
    const DSFXI3DL2Reverb* GetReverbPreset() const { return m_pReverbPreset; }
    const Vector& GetListenerPosition() const { return m_vListenerPosition; }
    const Vector& GetListenerFront() const { return m_vListenerFront; }
    const Vector& GetListenerTop() const { return m_vListenerTop; }
    const CSoundListenerPose& GetListener() const { return m_Listener; }
    void QueueDelayed(CDelayedSound* record);
    void QueueWaiting(CWaitingSound* record);
    void QueueFade(CVoiceFade* record);
    void AddPooledOneShot(CCueInstance* instance, CSB* bank);
    void RemovePooledOneShot(CCueInstance* instance);
    bool HasPooledOneShot(const CCueInstance* instance) const;
    bool IsDelayed(const CCueInstance* instance) const;
    // Drops every record that names the bank or the instance (before they are freed).
    void ForgetBank(CSB* bank);
    void ForgetInstance(const CCueInstance* instance);
    // Drops a cue that is being destroyed from the active list.
    void ForgetCue(const CSoundCue* cue);
    // Drops every holder of a voice that the voice layer is unloading (fades, music voices, wave entries).
    void ForgetVoice(int32_t handle);
    int GetFadeCount() const { return int(m_aFades.size()); }
    int GetDelayedCount() const { return int(m_aDelayed.size()); }
    int GetHeldCount() const { return int(m_aHeld.size()); }
    int GetActiveCueCount() const;

    // Applied to delayed 3D sounds when they start again: the ducking offset of their source.
    int32_t m_bSourceOffset = 1;

private:
    friend class CSoundSource;
    void Start();
    void ActivateFixedBanks();
    void ClearEverything();
    void StepFades();
    void StepParameterFades();
    void DropParameterFade(const CSoundCue* cue);
    void StepFocus();
    void SweepOneShots();
    void ServiceDelayed();
    void UpdateSources(bool inConversation);
    // How far from a minigame's player ship toward the camera the listener stands.
    static constexpr float kShipListenerDistance = 30.0f;
    void UpdateListener(const CSoundListenerPose& pose, bool inConversation);
    void UpdateMusicFades();
    void ContinueAfterBridge();
    // Ends the music's played-cue record: stops its voice (unloading a streaming one) and frees it; with
    // `freed` it is handed over instead, for the caller to make the cues let go of it and free it.
    void FreeMusicRecord(std::vector<CCueInstance*>* freed = nullptr);
    // Plays the music cue at `variation`, or through the transition's bridge when it has one, and starts
    // the transition's fade-in. False when a fade-in should start but no piece plays.
    bool StartMusicPiece(int variation, const CCueTransition* transition);
    CSB* MusicBank();
    void FocusStep(bool entering);
    void ApplyCategoryVolume(const char* name, float gain, bool firstOnly, bool allBanks);
    // Hands the cutscene cue the entries whose time has come (every event pass while the timer runs; the
    // timer itself moves on once a frame).
    void StepLipTimer();

    int32_t m_bOn = 0;
    CSoundSource* m_apVoices[kVoiceSlots] = {};
    CQorArrayList<CSoundSource*> m_aMutedLooping;
    std::vector<CWaitingSound*> m_aHeld;
    int32_t m_bHold = 1;
    // A release of the held sounds was asked while the game window was inactive.
    int32_t m_bReleaseWhenActive = 0;
    std::vector<CDelayedSound*> m_aDelayed;
    uint32_t m_nLastDelayedCheck = 0;
    std::vector<CCueInstance*> m_aPooledInstances;
    std::vector<CSB*> m_aPooledBanks;
    CQorArrayList<CSoundSource*> m_aOneShotSources;
    std::vector<CVoiceFade*> m_aFades;
    // A voice's volume moving to a new level (SetVoiceParameter with a fade time).
    struct CParameterFade
    {
        const CSoundCue* pCue;
        int32_t nVoice;
        int32_t nFrom;
        int32_t nTo;
        uint32_t nStart;
        uint32_t nLength;
    };
    std::vector<CParameterFade> m_aParameterFades;
    Vector m_vListenerPosition;
    Vector m_vListenerFront;
    Vector m_vListenerTop;
    CSoundListenerPose m_Listener;
    float m_fListenerForward = 0.0f;
    float m_fMicDistance = 0.0f;
    float m_fMasterVolume = 1.0f;
    float m_fDialogGain = 1.0f;
    float m_fEffectsGain = 1.0f;
    float m_fMusicGain = 1.0f;
    float m_fSliderVolume = 1.0f;
    float m_fRawMusicVolume = 1.0f;
    uint16_t m_nCurrentTrack = 0;
    uint16_t m_nRequestedTrack = 0;
    uint16_t m_nAreaTrack = 0;
    uint16_t m_nOverrideTrack = kOverrideTrack;
    int m_nMusicMode = 1;
    int m_nMusicPauseCount = 0;
    int m_nMusicVariation = -1;
    std::vector<std::unique_ptr<CCueEntry>> m_aCues;
    std::vector<std::unique_ptr<CSB>> m_aSoundBanks;
    std::vector<std::unique_ptr<CWaveBank>> m_aWaveBanks;
    std::unique_ptr<CWaveBank> m_pBlankWaveBank;
    // The banks and cue entries of the last sheet, emptied to their state as new: a reset hands them to the
    // sheet it reads again rather than freeing and making them anew. Nothing points at them (cues let go
    // of the banks before they come here).
    std::vector<std::unique_ptr<CCueEntry>> m_aSpareCues;
    std::vector<std::unique_ptr<CSB>> m_aSpareSoundBanks;
    std::vector<std::unique_ptr<CWaveBank>> m_aSpareWaveBanks;
    int32_t m_bFocusEntering = 0;
    int32_t m_bFocusExiting = 0;
    int32_t m_bFocusOn = 0;
    uint64_t m_nFocusLastTime = 0;
    int32_t m_nFocusRemaining = 500;
    float m_fPitchFactor = 0.0f;
    float m_fTargetPitch = 0.0f;
    int32_t m_bFocusEffects = 0;
    int m_nPauseCount = 0;
    int32_t m_bCombat = 0;
    int m_nDuckStart = 0;
    int m_nDuckLevel = -1500;
    CQorArrayList<CSoundCue*> m_aActiveCues;
    std::unique_ptr<CSoundCue> m_pMusicCue;
    std::unique_ptr<CSoundCue> m_pCutsceneCue;
    std::vector<CCutsceneLips> m_aCutsceneLips;
    // Index into the table, -1 for none (a new area's table drops the selection with the old table).
    int32_t m_nSelectedCutscene = -1;
    int32_t m_bLipTimer = 0;
    float m_fLipTimer = 0.0f;
    // The update count when the timer last moved: the event pass runs before every play as well, and a
    // frame with many sounds would otherwise run the face tracks ahead of the speech.
    uint32_t m_nLipTimerFrame = 0;
    uint32_t m_nUpdateCount = 0;
    int32_t m_nOldVoice = -1;
    int32_t m_nBridgeVoice = -1;
    const CCueTransition* m_pTransition = nullptr;
    int32_t m_bFadingOut = 0;
    uint32_t m_nFadeOutStart = 0;
    uint32_t m_nFadeOutEnd = 0;
    int32_t m_bFadingIn = 0;
    uint32_t m_nFadeInStart = 0;
    uint32_t m_nFadeInEnd = 0;
    const DSFXI3DL2Reverb* m_pReverbPreset = nullptr;
    std::vector<DSFXI3DL2Reverb> m_aEnvironmentPresets;
    int m_nSelectedEnvironment = 0;
    int m_nEnvironmentTrigger = -1;
    CQorArrayList<CSoundBankHandle*> m_aVoiceOverBanks;
    CQorArrayList<CSoundSetHandle*> m_aSoundSets;
    CSoundLimiter m_Limiter;
};

// The sound manager, made by the start-up; null before.
extern CQorSound* g_pSound;
