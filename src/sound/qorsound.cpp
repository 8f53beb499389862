/*
 * Keeps the sound banks, cues, sources and voice handles of the running game together and moves
 * them on once a frame. Update handles window focus and pausing, starts a requested music track,
 * places the listener, then drains the device's events and steps the fades. Banks queue delayed,
 * held and fading records here, and these lists own what is queued. The lists refer to one another
 * by raw pointer or voice handle, so a bank, instance, cue or voice that goes away must be
 * reported through the matching Forget method. Reset tears all of this down in a fixed order and
 * loads the fixed banks again.
 */
#include "sound/qorsound.h"

#include "base/2da.h"
#include "base/lipfile.h"
#include "base/qordebug.h"
#include "base/settingsserializer.h"
#include "platform/crt/crt.h"
#include "platform/win32/system.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "sound/wavebank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CQorSound* g_pSound = nullptr;

namespace
{

// A hook may be empty: the code tests each one before calling it and falls back to a default or
// skips the step.
SoundHostHooks g_SoundHooks;
// The "Sound"/"NoSound" and "Sound"/"EnviroFX" settings, and the focus-loss stage (0 in normal play).
bool g_bNoSound = false;
int g_nEnviroFX = 1;
// Update sets 1 when the window loses focus. Once the window is active again each update adds one:
// at 10 the sound resumes, and at 20 the stage returns to 0.
int g_nFocusStage = 0;
uint32_t g_nFrame = 0;
uint32_t g_nEventCalls = 0;
// Set while the held sounds are played again.
bool g_bReplaying = false;
// A pooled one-shot stays at least this long after its wave was last used, so a sound repeated
// soon finds its voice still loaded.
constexpr uint32_t kPooledIdleMs = 10000;

float Clamp01(float value)
{
    return value <= 0.0f ? 0.0f : value >= 1.0f ? 1.0f : value;
}

bool WindowActive()
{
    return !g_SoundHooks.isGameWindowActive || g_SoundHooks.isGameWindowActive();
}

// Focus ramps run on this clock, while volume fades and delayed sounds use GetTickCount directly.
uint64_t WorldTimeMs()
{
    return g_SoundHooks.worldTimeMs ? g_SoundHooks.worldTimeMs() : GetTickCount();
}

// Called by the device layer when a voice is unloaded. It does nothing before the constructor has
// set g_pSound or after the destructor has cleared it.
void OnVoiceUnloaded(int32_t handle)
{
    if (g_pSound)
        g_pSound->ForgetVoice(handle);
}

// -1 stands for no voice and matches nothing, not even another -1. Handles are compared by what
// they decode to, since two different handle values can stand for one voice.
bool SameVoice(int32_t a, int32_t b)
{
    return a != -1 && b != -1 && SOUNDAPI_Decode(a) == SOUNDAPI_Decode(b);
}

} // namespace

void InstallSoundHostHooks(const SoundHostHooks& hooks)
{
    g_SoundHooks = hooks;
}

const SoundHostHooks& GetSoundHostHooks()
{
    return g_SoundHooks;
}

// ---- Start-up and reset ----------------------------------------------------------------------------

CQorSound::CQorSound() : m_pMusicCue(std::make_unique<CSoundCue>()), m_pCutsceneCue(std::make_unique<CSoundCue>())
{
    g_nEnviroFX = SettingsSerializer::ReadInt("Sound", "EnviroFX", 1);
    g_nFocusStage = 0;
    // Without the cue list the manager stays off: m_bOn is not set here, g_pSound stays null, and
    // the methods that test m_bOn return at once.
    if (!LoadSoundCueList())
        return;
    // The setting reaches the device layer before SOUNDAPI_Init, so that start-up already knows
    // whether sound is wanted.
    g_bNoSound = SettingsSerializer::ReadInt("Sound", "NoSound", 0) != 0;
    SOUNDAPI_SetNoSound(g_bNoSound ? 1 : 0);
    // The device ignores the window: it owns no part of the screen.
    SOUNDAPI_Init(nullptr, 0);
    SOUNDAPI_SetUnloadHook(OnVoiceUnloaded);
    SetMasterVolume(0.9f);
    m_bOn = 1;
    // Set before the fixed banks load, because the unload hook finds the manager only through this
    // pointer.
    g_pSound = this;
    ActivateFixedBanks();
    LoadEnvironmentPresets();
}

CQorSound::~CQorSound()
{
    if (m_bOn)
    {
        // This moves the banks and cue entries to the spare lists instead of destroying them, so
        // the spares have to be cleared after it.
        ClearEverything();
        m_aSpareSoundBanks.clear();
        m_aSpareWaveBanks.clear();
        m_aSpareCues.clear();
        // The manager owns every pair; holders that still count on one go before it.
        for (CSoundBankHandle*& pair : m_aVoiceOverBanks)
        {
            delete pair;
            pair = nullptr;
        }
        for (CSoundSetHandle*& pair : m_aSoundSets)
        {
            delete pair;
            pair = nullptr;
        }
        // A bank let go while its voice-over plays queues that voice's fade-out; none will run now.
        for (CVoiceFade* record : m_aFades)
            delete record;
        m_aFades.clear();
        // The hook goes before the shutdown, so that voices unloaded there no longer call back
        // into a manager that is being taken apart.
        SOUNDAPI_SetUnloadHook(nullptr);
        SOUNDAPI_Shutdown();
        SOUNDAPI_SetNoSound(0);
    }
    m_pMusicCue.reset();
    m_pCutsceneCue.reset();
    // The pointer is cleared only if it is this object's, so destroying a manager that never
    // started leaves a running one in place.
    if (g_pSound == this)
        g_pSound = nullptr;
}

// Runs at start-up and again on each successful Reset, because ClearEverything drops the blank
// wave bank and moves all other banks to the spares.
void CQorSound::ActivateFixedBanks()
{
    m_pBlankWaveBank = std::make_unique<CWaveBank>();
    m_pBlankWaveBank->m_sName = "Blank";
    m_pBlankWaveBank->Activate(0, CQorString(), 0);
    const struct
    {
        const char* name;
        int flag;
    } fixed[] = {{"GUI", 0}, {"GUISTREAM", 1}, {"COMBATBANK", 1}, {"VFX", 1}, {"MUSICBANK", 1}};
    for (const auto& bank : fixed)
    {
        ActivateWaveBank(bank.name, bank.flag);
        ActivateSoundBank(bank.name, bank.flag);
    }
}

// Shared by Reset and the destructor. The order matters: voices stop first, then sources and cues
// let go, then banks are emptied, and the instance records are deleted only when no cue points at
// them. Voice-over and sound-set pairs that still have references survive this.
void CQorSound::ClearEverything()
{
    if (!m_nMusicLock && m_nCurrentTrack != 0)
    {
        m_nMusicMode = 1;
        m_nRequestedTrack = 0;
    }
    SOUNDAPI_StopAll();
    // A count above zero keeps Update from starting a track. Reset puts it back to 0 once
    // everything is cleared.
    m_nMusicPauseCount = 1;
    for (CSoundSource* source : m_aOneShotSources)
        delete source;
    m_aOneShotSources.SetSize(0);
    for (CSoundSource*& slot : m_apVoices)
    {
        if (!slot)
            continue;
        slot->ClearCue(0);
        // The link is cut on both sides: the source forgets its slot and the slot forgets its
        // source, so neither is left pointing at the other.
        slot->m_ppVoice = nullptr;
        slot = nullptr;
    }
    for (size_t i = 0; i < m_aPooledInstances.size(); ++i)
        m_aPooledBanks[i]->StopCue(m_aPooledInstances[i]);
    std::vector<CCueInstance*> pooled;
    // The records move to a local list, which empties the member before the banks are deactivated
    // and still leaves the pointers at hand for deletion afterwards.
    pooled.swap(m_aPooledInstances);
    m_aPooledBanks.clear();
    // The records freed on the way stay alive until the cues let go of them, in the one pass over every
    // cue that the freed banks need at the end.
    std::vector<CCueInstance*> freed;
    FreeMusicRecord(&freed);
    m_pMusicCue->Reset();
    m_pCutsceneCue->FreeLips();
    m_pCutsceneCue->Reset();
    m_bLipTimer = 0;
    for (auto& bank : m_aSoundBanks)
        bank->Deactivate(&freed);
    // Records of pooled one-shots were kept alive by the list; they go now that their banks are empty.
    for (CCueInstance* instance : pooled)
        if (instance->bOwned)
            delete instance;
    // Waves are unloaded after the sound banks are deactivated, since instances in those banks
    // point at wave entries.
    for (auto& bank : m_aWaveBanks)
        bank->Unload();
    // Game-object sources on the muted list belong to their objects: they only leave the list.
    for (CSoundSource* source : m_aMutedLooping)
        if (source)
            source->m_nMutedIndex = -1;
    m_aMutedLooping.SetSize(0);
    // Pairs still referenced by their holders stay (their holders release them later); the rest go.
    for (int32_t i = 0; i < m_aVoiceOverBanks.GetCount(); ++i)
    {
        // Only pairs that nobody counts on are deleted. Their slots are set to null rather than
        // removed, so the indices of the other pairs stay the same.
        if (m_aVoiceOverBanks[i] && m_aVoiceOverBanks[i]->nRefs <= 0)
        {
            delete m_aVoiceOverBanks[i];
            m_aVoiceOverBanks[i] = nullptr;
        }
    }
    for (int32_t i = 0; i < m_aSoundSets.GetCount(); ++i)
    {
        if (m_aSoundSets[i] && m_aSoundSets[i]->nRefs <= 0)
        {
            delete m_aSoundSets[i];
            m_aSoundSets[i] = nullptr;
        }
    }
    for (CDelayedSound* record : m_aDelayed)
        delete record;
    m_aDelayed.clear();
    for (CWaitingSound* record : m_aHeld)
        delete record;
    m_aHeld.clear();
    for (CVoiceFade* record : m_aFades)
        delete record;
    m_aFades.clear();
    m_aParameterFades.clear();
    for (int32_t i = 0; i < m_aActiveCues.GetCount(); ++i)
        if (m_aActiveCues[i])
            m_aActiveCues[i]->Reset();
    m_aActiveCues.SetSize(0);
    m_pBlankWaveBank.reset();
    std::vector<const CSB*> banks;
    banks.reserve(m_aSoundBanks.size());
    for (auto& bank : m_aSoundBanks)
        banks.push_back(bank.get());
    // One pass makes the cues drop both the banks and the freed records. Deleting the records
    // before it would leave cues with dangling pointers.
    CSoundCue::ForgetBanks(banks, freed);
    for (CCueInstance* instance : freed)
        delete instance;
    // The spares are taken from the back: stacked in reverse, the next sheet's bank of a slot is mostly the
    // one of the same name.
    for (auto& bank : m_aSoundBanks)
        bank->Recycle();
    for (auto bank = m_aSoundBanks.rbegin(); bank != m_aSoundBanks.rend(); ++bank)
        m_aSpareSoundBanks.push_back(std::move(*bank));
    m_aSoundBanks.clear();
    for (auto& bank : m_aWaveBanks)
        bank->Recycle();
    for (auto bank = m_aWaveBanks.rbegin(); bank != m_aWaveBanks.rend(); ++bank)
        m_aSpareWaveBanks.push_back(std::move(*bank));
    m_aWaveBanks.clear();
    // Each entry is put back to its default state before it becomes a spare, so a later user does
    // not inherit old values.
    for (auto& entry : m_aCues)
        *entry = CCueEntry();
    for (auto entry = m_aCues.rbegin(); entry != m_aCues.rend(); ++entry)
        m_aSpareCues.push_back(std::move(*entry));
    m_aCues.clear();
    SOUNDAPI_Clear();
}

// Returns the manager to its state for a new load. The hold is raised again, so sounds started
// during the load are queued in m_aHeld until ReleaseHeldSounds plays them.
void CQorSound::Reset()
{
    if (!m_bOn)
        return;
    ClearEverything();
    m_bHold = 1;
    m_bReleaseWhenActive = 0;
    m_nLastDelayedCheck = 0;
    m_fListenerForward = 0.0f;
    // ClearEverything left this at 1 to block music; at 0 Update may start tracks again.
    m_nMusicPauseCount = 0;
    m_nCurrentTrack = 0;
    m_nRequestedTrack = 0;
    m_nAreaTrack = 0;
    m_nOverrideTrack = kOverrideTrack;
    m_nMusicMode = 1;
    m_nMusicVariation = -1;
    m_bFocusEntering = m_bFocusExiting = m_bFocusOn = 0;
    m_nFocusRemaining = 500;
    m_nPauseCount = 0;
    m_nOldVoice = -1;
    m_nBridgeVoice = -1;
    m_pTransition = nullptr;
    m_bFadingOut = m_bFadingIn = 0;
    m_nDuckLevel = -1500;
    // -1 matches no environment, so the first one found after a reset is applied even if it was
    // also the last one before it.
    m_nEnvironmentTrigger = -1;
    if (!LoadSoundCueList())
    {
        // A cue list that fails to load switches the manager off, and later calls that test m_bOn
        // do nothing.
        m_bOn = 0;
        return;
    }
    ActivateFixedBanks();
    LoadEnvironmentPresets();
}

// This is a full reset and not just silence: the banks are loaded again and the hold on new sounds
// is raised.
void CQorSound::StopAll()
{
    Reset();
}

void CQorSound::RestoreLoopingCues()
{
    if (!m_bOn)
        return;
    // The banks came back with the category volumes of the stored gains; playing loops restart as their
    // sources come into range.
    SetEffectsVolume(m_fEffectsGain * m_fEffectsGain);
    // The game runs again: what its load started while the reset's hold stood is heard now. Only a new
    // menu or a minigame starts music at this point, and that would have been the hold's only end.
    if (m_bHold)
        ReleaseHeldSounds();
}

// ---- Volumes ---------------------------------------------------------------------------------------

void CQorSound::SetMasterVolume(float volume)
{
    // Only records the level, limited to 0..1; no bank or playing voice is touched here.
    m_fMasterVolume = Clamp01(volume);
}

// Turns a linear gain into the device's volume unit and hands it to the banks by category name.
// With allBanks the voice-over and sound-set banks are included; their slots can be null or lack a
// bank, hence the tests.
void CQorSound::ApplyCategoryVolume(const char* name, float gain, bool firstOnly, bool allBanks)
{
    const int32_t volume = SoundGainToVolume(gain);
    for (auto& bank : m_aSoundBanks)
        bank->SetCategoryVolume(name, volume, firstOnly);
    if (!allBanks)
        return;
    for (CSoundBankHandle* handle : m_aVoiceOverBanks)
        if (handle && handle->pBank)
            handle->pBank->SetCategoryVolume(name, volume, firstOnly);
    for (CSoundSetHandle* handle : m_aSoundSets)
        if (handle && handle->pBank)
            handle->pBank->SetCategoryVolume(name, volume, firstOnly);
}

// The square root makes the setting rise faster at the low end: 0.25 becomes a gain of 0.5. The
// category levels are set first, because the loop below reads them to work out the volume of
// sounds already playing.
void CQorSound::SetEffectsVolume(float volume)
{
    m_fEffectsGain = std::sqrt(Clamp01(volume));
    for (const char* name : {"Effects", "Peffects", "ZGui"})
        ApplyCategoryVolume(name, m_fEffectsGain, false, true);
    for (auto& bank : m_aSoundBanks)
    {
        CSBData* data = bank->GetData();
        for (CCueInstance* instance : data->aPlaying)
        {
            if (!instance->pRef || !instance->pRef->pSound)
                continue;
            // The level is the sum of the sound's two volumes and its category's. For example
            // -300, -200 and -600 give -1100, and a boosted sound is sent at -500. A category
            // index outside the table adds nothing.
            const CSBSound& sound = *instance->pRef->pSound;
            int32_t level = sound.nVolumeA + sound.nVolumeB;
            if (sound.nCategory >= 0 && sound.nCategory < int32_t(data->aCategories.size()))
                level += data->aCategories[size_t(sound.nCategory)].nVolume;
            // The cap at 0 comes before the boost, so a boosted sound can still be sent at up to
            // 600. The instance keeps the level without the boost.
            level = std::min(level, 0);
            instance->nVolume = level;
            SOUNDAPI_SetParam(instance->nVoice, SOUNDAPI_PARAM_VOLUME, sound.bBoost ? level + 600 : level);
        }
    }
}

void CQorSound::SetDialogVolume(float volume)
{
    // Full volume gives 0.95 and not 1; a setting of 0.25 gives 0.5 * 0.95 = 0.475.
    m_fDialogGain = std::sqrt(Clamp01(volume)) * 0.95f;
    ApplyCategoryVolume("Dialog", m_fDialogGain, true, true);
}

void CQorSound::SetSliderVolume(float volume)
{
    // Unlike the effects and dialog settings this one is used as it is, without a square root.
    m_fSliderVolume = Clamp01(volume);
    ApplyCategoryVolume("VolumeSlider", m_fSliderVolume, true, true);
}

// Sets "Pitch" or "Volume" on the voice a cue is playing. The value is limited to 0..1, and other
// names are only stored on the cue.
void CQorSound::SetVoiceParameter(CSoundCue* cue, const char* name, float value, int fadeMs)
{
    if (!m_bOn || !cue || !cue->m_pInstance || !name)
        return;
    value = Clamp01(value);
    const bool exactVolume = std::strcmp(name, "Volume") == 0;
    // Most requests are stored before the voice is looked at, so they are kept even when nothing
    // plays. A "Volume" with a fade is stored at the end instead, once a voice has taken it.
    if (!(exactVolume && fadeMs))
        cue->m_fParameterValue = value;
    CCueInstance* instance = cue->m_pInstance;
    if (instance->nVoice == -1 || !instance->pRef || !instance->pRef->pSound)
        return;
    const CSBSound& sound = *instance->pRef->pSound;
    if (crt::stricmp(name, "Pitch") == 0)
    {
        // Only endless loops that have a pitch variation follow the focus pitch, and the amount
        // comes from m_fPitchFactor, not from the value passed in. At a rate of 44100, a variation
        // of 8192 and a factor of 0.5, the frequency is 44100 * (1 + 0.5 * 0.5) = 55125.
        if (sound.nLoopCount == kLoopForever && sound.nPitchVariation != 0)
        {
            const int32_t rate = SOUNDAPI_GetParam(instance->nVoice, SOUNDAPI_PARAM_SAMPLERATE);
            SOUNDAPI_SetParam(instance->nVoice, SOUNDAPI_PARAM_FREQUENCY,
                              int32_t(float(rate) * (1.0f + float(sound.nPitchVariation) / 16384.0f * m_fPitchFactor)));
        }
    }
    else if (crt::stricmp(name, "Volume") == 0)
    {
        int32_t volume = g_bNoSound ? -10000 : SoundGainToVolume(value);
        instance->nVolume = volume;
        if (sound.bBoost)
            volume += 600;
        // A newer level replaces a fade still under way.
        DropParameterFade(cue);
        // The fade starts from the level the voice has at this moment. The voice handle is stored
        // with it, so that StepParameterFades can tell when the cue has moved to another voice.
        if (fadeMs > 0 && !g_bNoSound)
            m_aParameterFades.push_back({cue, instance->nVoice,
                                         SOUNDAPI_GetParam(instance->nVoice, SOUNDAPI_PARAM_VOLUME), volume,
                                         GetTickCount(), uint32_t(fadeMs)});
        else
            SOUNDAPI_SetParam(instance->nVoice, SOUNDAPI_PARAM_VOLUME, volume);
        if (exactVolume)
            cue->m_fParameterValue = value;
    }
}

// ---- Pausing and focus -------------------------------------------------------------------------------

void CQorSound::PauseAll(bool withMusic)
{
    if (!m_bOn)
        return;
    // Pauses nest: the device is paused only by the first call, and ResumeAll lets it run again
    // only when the count is back at 0.
    if (m_nPauseCount == 0)
        SOUNDAPI_PauseAll(1);
    const int32_t music = m_pMusicCue->GetVoice();
    if (!withMusic)
    {
        // Effects only: the music goes on.
        if (m_nMusicPauseCount == 0 && music != -1)
            SOUNDAPI_PauseVoice(music, 0);
    }
    else
    {
        if (m_nMusicPauseCount == 0 && music != -1)
            SOUNDAPI_PauseVoice(music, 1);
        // This count does more than match pauses with resumes: while it is above zero Update
        // starts no new track.
        m_nMusicPauseCount++;
    }
    m_nPauseCount++;
}

void CQorSound::ResumeAll()
{
    if (!m_bOn)
        return;
    if (m_nPauseCount > 0)
    {
        m_nPauseCount--;
        if (m_nPauseCount == 0)
        {
            // The streams are serviced while the voices still stand, so their data is brought up
            // to date before playback continues.
            SOUNDAPI_UpdateStreams();
            SOUNDAPI_UpdateStreams();
            SOUNDAPI_PauseAll(0);
        }
    }
    if (m_nMusicPauseCount > 0)
        m_nMusicPauseCount--;
}

// Starts the 500 ms ramp in one direction, or turns round a ramp that is running the other way
// without a jump in pitch.
void CQorSound::FocusStep(bool entering)
{
    const uint64_t now = WorldTimeMs();
    const bool other = entering ? m_bFocusExiting : m_bFocusEntering;
    if (other)
    {
        const int32_t elapsed = int32_t(now - m_nFocusLastTime);
        m_nFocusLastTime = now;
        // The new time left is 500 minus the old time left. With 300 ms to go and 50 ms passed,
        // 250 ms remain and the reverse ramp gets 50 - 300 + 500 = 250, so the progress is the
        // same on both sides of the turn.
        if (elapsed < m_nFocusRemaining)
            m_nFocusRemaining = elapsed - m_nFocusRemaining + 500;
    }
    else
    {
        m_nFocusLastTime = now;
        m_nFocusRemaining = 500;
    }
    m_bFocusEntering = entering ? 1 : 0;
    m_bFocusExiting = entering ? 0 : 1;
}

void CQorSound::EnterFocus(float targetPitch, int effects, int music)
{
    if (!m_bOn)
        return;
    m_bFocusEffects = effects;
    // The target is stored even when a ramp is already going in, so the running ramp heads for the
    // new pitch from its next step.
    m_fTargetPitch = targetPitch;
    m_bFocusOn = 1;
    if (m_bFocusEntering)
        return;
    FocusStep(true);
    if (!effects)
        return;
    // Only a request is made here; Update starts the track when music is not paused. A locked
    // music state is left alone.
    if (music && !m_nMusicLock)
    {
        m_nMusicMode = 0;
        if (m_nCurrentTrack != kFocusTrack)
            m_nRequestedTrack = kFocusTrack;
    }
    if (CSoundSource* player = g_SoundHooks.playerSoundSource ? g_SoundHooks.playerSoundSource() : nullptr)
        player->PlayOneShotCue("vfx_fnf_enterfocus", 2);
}

void CQorSound::ExitFocus(int effects, int restoreMusic)
{
    if (!m_bOn || !m_bFocusOn)
        return;
    m_bFocusOn = 0;
    if (m_bFocusExiting)
        return;
    FocusStep(false);
    if (!effects)
        return;
    // The music goes back only if the focus track is both playing and still the one requested. A
    // track asked for in the meantime is not overridden.
    if (restoreMusic && m_nCurrentTrack == kFocusTrack && m_nRequestedTrack == kFocusTrack)
        RequestOverrideMusic();
    if (CSoundSource* player = g_SoundHooks.playerSoundSource ? g_SoundHooks.playerSoundSource() : nullptr)
        player->PlayOneShotCue("vfx_fnf_exitfocus", 2);
}

// Moves the pitch ramp on by the world time that passed and passes the factor to the sources in
// voice slots and to the active cues.
void CQorSound::StepFocus()
{
    if (!m_bFocusEntering && !m_bFocusExiting)
        return;
    const uint64_t now = WorldTimeMs();
    // The floor at 0 covers a frame longer than the time left, and 0 is also what ends the ramp
    // below.
    m_nFocusRemaining = std::max<int32_t>(0, m_nFocusRemaining - int32_t(now - m_nFocusLastTime));
    m_nFocusLastTime = now;
    float progress;
    if (m_nFocusRemaining == 0)
    {
        progress = m_bFocusEntering ? 1.0f : 0.0f;
        m_bFocusEntering = 0;
        m_bFocusExiting = 0;
    }
    else
    {
        // 0.002 is 1/500, which turns the time left into a share of the ramp. With 125 ms left t
        // is 0.25, so the progress is 0.75 going in and 0.25 going out.
        const float t = float(m_nFocusRemaining) * 0.002f;
        progress = m_bFocusEntering ? 1.0f - t : t;
    }
    m_fPitchFactor = m_fTargetPitch * progress;
    for (CSoundSource* source : m_apVoices)
        if (source)
            source->ApplyFocusPitch();
    for (CSoundCue* cue : m_aActiveCues)
        if (cue)
            SetVoiceParameter(cue, "Pitch", m_fPitchFactor, 0);
}

void CQorSound::SetCombatFlag()
{
    if (m_bOn)
        m_bCombat = 1;
}

void CQorSound::ClearCombatFlag()
{
    if (m_bOn)
        m_bCombat = 0;
}

// ---- Listener and environment reverb -------------------------------------------------------------------

void CQorSound::LoadEnvironmentPresets()
{
    m_aEnvironmentPresets.clear();
    // The pointer aims into the vector that was just emptied, so it has to go with it.
    m_pReverbPreset = nullptr;
    m_nSelectedEnvironment = 0;
    C2DA table(CResRef("EnvAudio"), 0);
    // With no table the preset list stays empty, and SelectEnvironment then ignores every row.
    if (!table.Load2DArray())
        return;
    // An empty cell reads as 0. Each column is looked up by its label once for all rows.
    auto integer = [&](int32_t row, int32_t column) { return LONG(table.GetIntOrZero(row, column)); };
    auto real = [&](int32_t row, int32_t column) {
        float value = 0.0f;
        return table.GetFloatByIndex(row, column, value) ? value : 0.0f;
    };
    const int32_t room = table.GetColumnIndex("lRoom"), roomHF = table.GetColumnIndex("lRoomHF"),
                  rolloff = table.GetColumnIndex("flRoomRolloffFactor"), decay = table.GetColumnIndex("flDecayTime"),
                  decayHF = table.GetColumnIndex("flDecayHFRatio"), reflections = table.GetColumnIndex("lReflections"),
                  reflectionsDelay = table.GetColumnIndex("flReflectionsDelay"), reverb = table.GetColumnIndex("lReverb"),
                  reverbDelay = table.GetColumnIndex("flReverbDelay"), diffusion = table.GetColumnIndex("flDiffusion"),
                  density = table.GetColumnIndex("flDensity"), hfReference = table.GetColumnIndex("flHFReference");
    m_aEnvironmentPresets.reserve(size_t(std::max(0, table.GetRowCount())));
    for (int32_t row = 0; row < table.GetRowCount(); ++row)
    {
        DSFXI3DL2Reverb preset{};
        preset.lRoom = integer(row, room);
        preset.lRoomHF = integer(row, roomHF);
        preset.flRoomRolloffFactor = real(row, rolloff);
        preset.flDecayTime = real(row, decay);
        preset.flDecayHFRatio = real(row, decayHF);
        preset.lReflections = integer(row, reflections);
        preset.flReflectionsDelay = real(row, reflectionsDelay);
        preset.lReverb = integer(row, reverb);
        preset.flReverbDelay = real(row, reverbDelay);
        preset.flDiffusion = real(row, diffusion);
        preset.flDensity = real(row, density);
        preset.flHFReference = real(row, hfReference);
        m_aEnvironmentPresets.push_back(preset);
    }
}

int CQorSound::GetEnvironmentPresetCount() const
{
    return int(m_aEnvironmentPresets.size());
}

// The pointer leads into the preset list and holds only until the presets are loaded again. Rows
// outside the table give null.
const DSFXI3DL2Reverb* CQorSound::GetEnvironmentPreset(int row) const
{
    return row >= 0 && row < GetEnvironmentPresetCount() ? &m_aEnvironmentPresets[size_t(row)] : nullptr;
}

void CQorSound::SelectEnvironment(int row)
{
    // Areas pass the numbers their files hold: a negative row is as far outside the table as a large one.
    if (row < 0 || row >= GetEnvironmentPresetCount())
        return;
    // Row 0 means no reverb. Other rows set a preset only while EnviroFX is on, but the row number
    // is recorded either way.
    if (row == 0)
        m_pReverbPreset = nullptr;
    else if (IsEnviroFX())
        m_pReverbPreset = &m_aEnvironmentPresets[size_t(row)];
    m_nSelectedEnvironment = row;
}

void CQorSound::SetListenerOrientation(const Vector& front, const Vector& top)
{
    if (!m_bOn || (front == m_vListenerFront && top == m_vListenerTop))
        return;
    m_vListenerFront = front;
    m_vListenerTop = top;
    // The device call takes position and orientation together, so the stored position is sent
    // along to keep the listener where it is.
    const float position[3] = {m_vListenerPosition.x, m_vListenerPosition.y, m_vListenerPosition.z};
    const float velocity[3] = {0.0f, 0.0f, 0.0f};
    const float frontValues[3] = {front.x, front.y, front.z};
    const float topValues[3] = {top.x, top.y, top.z};
    SOUNDAPI_SetListener(position, velocity, frontValues, topValues, 1.0f, 1.0f, 1.0f);
}

void CQorSound::SetListenerPosition(const Vector& position)
{
    if (!m_bOn || position == m_vListenerPosition)
        return;
    m_vListenerPosition = position;
    SOUNDAPI_SetListenerPosition(position.x, position.y, position.z);
}

// Looks up the environment at a point and applies it only when it differs from the last one. An
// answer of -1 keeps the current one.
void CQorSound::ChooseListenerEnvironment(const Vector& point)
{
    if (!g_SoundHooks.listenerEnvironmentAt)
        return;
    const int environment = g_SoundHooks.listenerEnvironmentAt(point);
    if (environment == -1 || environment == m_nEnvironmentTrigger)
        return;
    m_nEnvironmentTrigger = environment;
    if (g_SoundHooks.applyListenerEnvironment)
        g_SoundHooks.applyListenerEnvironment(environment);
}

void CQorSound::UpdateListener(const CSoundListenerPose& pose, bool inConversation)
{
    m_Listener = pose;
    // The camera looks along its -z axis with its y axis up; the listener faces the same way.
    Vector front, top;
    Quaternion::GetZAxis(pose.orientation, front);
    front = -front;
    Quaternion::GetYAxis(pose.orientation, top);
    SetListenerOrientation(front, top);
    // Orientation is set first because this point lies m_fListenerForward units ahead of the
    // camera along the new front direction.
    const Vector atCamera = pose.position + front * m_fListenerForward;
    Vector player;
    if (!g_SoundHooks.playerPosition || !g_SoundHooks.playerPosition(&player))
    {
        // A minigame's player ship is heard from 30 units toward the camera; with no one to follow (menus)
        // the listener stands at the camera. Neither changes the environment.
        Vector ship;
        if (g_SoundHooks.playerShipPosition && g_SoundHooks.playerShipPosition(&ship))
        {
            Vector toCamera = pose.position - ship;
            Vector::Normalize(toCamera);
            SetListenerPosition(ship + toCamera * kShipListenerDistance);
        }
        else
            SetListenerPosition(atCamera);
        return;
    }
    Vector head = player + Vector{0.0f, 0.0f, 1.8f};
    // A conversation under a cutscene camera still uses the halfway point below; only a cutscene
    // without one puts the listener at the camera.
    const bool cutscene = g_SoundHooks.isCutsceneCameraActive && g_SoundHooks.isCutsceneCameraActive();
    if (cutscene && !inConversation)
    {
        SetListenerPosition(atCamera);
    }
    else
    {
        // Halfway between the camera and a point above the player's head, so that both the player's
        // surroundings and what the camera looks at are heard.
        head.z += 1.8f;
        // The two raises put head 3.6 above the player's position. With the player at height 0 and
        // the camera at 5, the listener stands at 3.6 + (5 - 3.6) * 0.5 = 4.3.
        SetListenerPosition(head + (pose.position - head) * 0.5f);
    }
    ChooseListenerEnvironment(head);
}

// ---- The frame -------------------------------------------------------------------------------------

void CQorSound::Update(const CSoundListenerPose* listener, int)
{
    ++g_nFrame;
    ++m_nUpdateCount;
    if (!WindowActive())
    {
        // Losing focus adds a pause only if nothing is paused yet, so a pause the game made itself
        // is not counted twice.
        if (m_nPauseCount == 0 && g_nFocusStage == 0 && m_bOn)
        {
            PauseAll(true);
            g_nFocusStage = 1;
        }
    }
    else if (g_nFocusStage >= 1 && g_nFocusStage < 10)
    {
        // The resume waits until the window has been active for nine updates; the eight before the
        // last only jitter the volumes. Sounds held during a load are released at the same moment.
        if (++g_nFocusStage == 10)
        {
            if (m_nPauseCount != 0)
                ResumeAll();
            if (m_bHold)
                ReleaseHeldSounds();
        }
        else
        {
            SOUNDAPI_JitterVolumes();
        }
    }
    else if (g_nFocusStage >= 10)
    {
        if (++g_nFocusStage >= 20)
            g_nFocusStage = 0;
        else
            SOUNDAPI_JitterVolumes();
    }
    else if (m_bReleaseWhenActive && m_bHold && m_bOn)
    {
        // The window took focus before any update saw it without: no focus regain follows to end the hold.
        ReleaseHeldSounds();
    }
    if (!m_bOn)
        return;
    m_Limiter.Tick();
    // Several requests between two updates start only the last one. While music is paused the
    // request waits.
    if (m_nMusicPauseCount == 0 && m_nRequestedTrack != m_nCurrentTrack)
    {
        m_nCurrentTrack = m_nRequestedTrack;
        PlayMusicTrack(0, m_nCurrentTrack);
    }
    const bool inConversation = g_SoundHooks.isPlayerInConversation && g_SoundHooks.isPlayerInConversation();
    if (listener)
        UpdateListener(*listener, inConversation);
    ProcessSoundEvents();
    // About once every 60 frames, and not during a pause.
    if (m_nPauseCount == 0 && g_nFrame % 60 == 0)
        SweepOneShots();
    // Two steps per update, so a fade queued with 10 steps is over after 5 updates.
    StepFades();
    StepFades();
    StepParameterFades();
    StepFocus();
    if (m_nPauseCount == 0)
        UpdateSources(inConversation);
}

// Gives back pooled one-shots that have been idle too long and removes a finished plain source.
// Both pooled lists run in parallel, so every removal must take the same index from each.
void CQorSound::SweepOneShots()
{
    const uint32_t now = GetTickCount();
    for (size_t i = 0; i < m_aPooledInstances.size();)
    {
        CCueInstance* instance = m_aPooledInstances[i];
        const CWaveEntry* wave = instance->pWave;
        bool keep = wave == nullptr;
        if (!keep && wave->nVoice != -1)
        {
            const uint32_t status = SOUNDAPI_GetStatus(wave->nVoice);
            // A pooled sound stays while its last use is recent or its voice is playing or paused.
            // The unsigned subtraction stays right when the tick count wraps round.
            keep = now - wave->nLastUse <= kPooledIdleMs || (status & (SOUNDAPI_FLAG_PLAYING | SOUNDAPI_FLAG_PAUSED));
        }
        if (keep)
        {
            ++i;
            continue;
        }
        CSB* bank = m_aPooledBanks[i];
        // The record leaves the lists before the bank stops it, so HasPooledOneShot already
        // answers no during StopCue.
        m_aPooledInstances.erase(m_aPooledInstances.begin() + ptrdiff_t(i));
        m_aPooledBanks.erase(m_aPooledBanks.begin() + ptrdiff_t(i));
        bank->StopCue(instance);
    }
    // At most one plain source goes per sweep. A source made for a one-shot has no cue of its own: it
    // goes once its slot was taken or its voice has ended (otherwise the list would grow until a reset).
    for (int32_t i = 0; i < m_aOneShotSources.GetCount(); ++i)
    {
        CSoundSource* source = m_aOneShotSources[i];
        if (!source)
        {
            // The step back makes up for the entry just removed, so the next one is not skipped.
            m_aOneShotSources.RemoveAt(i--);
            continue;
        }
        CSoundCue* cue = source->GetCue(0);
        // A looping cue waiting out of range keeps its source: it starts again when the listener returns.
        if (cue && cue->IsMuted())
            continue;
        // A source with its own cue is judged by that cue's voice, one without by its one-shot
        // voice. The latter must also still hold its slot, since otherwise the voice may serve
        // another source.
        const int32_t voice = cue ? (cue->m_pInstance ? cue->m_pInstance->nVoice : -1) : source->m_nOneShotVoice;
        const bool holdsSlot = source->m_ppVoice && *source->m_ppVoice == source;
        if ((cue || holdsSlot) && voice != -1 &&
            (SOUNDAPI_GetStatus(voice) & (SOUNDAPI_FLAG_PLAYING | SOUNDAPI_FLAG_PAUSED)))
            continue;
        source->ReleaseVoice(1);
        m_aOneShotSources.RemoveAt(i);
        delete source;
        break;
    }
}

// Fades out voices whose owners have let go of them, then stops and unloads them. The record is
// owned by the list and deleted with the last step.
void CQorSound::StepFades()
{
    for (size_t i = 0; i < m_aFades.size();)
    {
        CVoiceFade* fade = m_aFades[i];
        if (fade->nSteps > 1)
        {
            const int32_t n = --fade->nSteps;
            // Amplitude-like share of the range that is left, scaled by (1 - 1/n). From a start of
            // 0 with 5 steps the levels are -2500, about -3333, -5000 and -10000, and the call
            // after that ends the voice.
            const int32_t volume = -10000 - int32_t((1.0f + float(fade->nStartVolume) / 10000.0f) *
                                                    (1.0f - 1.0f / float(n)) * -10000.0f);
            SOUNDAPI_SetParam(fade->nVoice, SOUNDAPI_PARAM_VOLUME, volume);
            ++i;
            continue;
        }
        // The record leaves the list before the unload, because the unload hook leads to
        // ForgetVoice, which deletes the listed fades of that voice and would otherwise free this
        // one as well.
        m_aFades.erase(m_aFades.begin() + ptrdiff_t(i));
        SOUNDAPI_SetParam(fade->nVoice, SOUNDAPI_PARAM_VOLUME, -10000);
        SOUNDAPI_Stop(fade->nVoice);
        SOUNDAPI_Unload(fade->nVoice);
        delete fade;
    }
}

// The fades hold a bare cue pointer, so this also has to run when a cue goes away; ForgetCue does
// that.
void CQorSound::DropParameterFade(const CSoundCue* cue)
{
    std::erase_if(m_aParameterFades, [cue](const CParameterFade& fade) { return fade.pCue == cue; });
}

// Moves timed volume changes along. Unlike StepFades it goes by elapsed time and leaves the voice
// playing at the end.
void CQorSound::StepParameterFades()
{
    const uint32_t now = GetTickCount();
    for (size_t i = 0; i < m_aParameterFades.size();)
    {
        const CParameterFade& fade = m_aParameterFades[i];
        // The cue let its voice go (released, or the voice was taken for another sound): the fade ends.
        const CCueInstance* instance = fade.pCue->m_pInstance;
        if (instance == nullptr || instance->nVoice != fade.nVoice)
        {
            m_aParameterFades.erase(m_aParameterFades.begin() + ptrdiff_t(i));
            continue;
        }
        const uint32_t elapsed = now - fade.nStart;
        // A finished fade sets the exact target, so rounding on the way cannot leave the level
        // slightly off.
        if (elapsed >= fade.nLength)
        {
            SOUNDAPI_SetParam(fade.nVoice, SOUNDAPI_PARAM_VOLUME, fade.nTo);
            m_aParameterFades.erase(m_aParameterFades.begin() + ptrdiff_t(i));
            continue;
        }
        // Even steps in hundredths of a decibel sound even to the ear.
        const float t = float(elapsed) / float(fade.nLength);
        // From -2000 to -1000 over 500 ms, the level after 250 ms is -2000 + 1000 * 0.5 = -1500.
        SOUNDAPI_SetParam(fade.nVoice, SOUNDAPI_PARAM_VOLUME,
                          fade.nFrom + int32_t(std::lround(float(fade.nTo - fade.nFrom) * t)));
        ++i;
    }
}

// Plays repeating sounds again once their random wait is over. ProcessSoundEvents calls it at most
// about once a second, so waits are only that exact.
void CQorSound::ServiceDelayed()
{
    const uint32_t now = GetTickCount();
    for (CDelayedSound* record : m_aDelayed)
    {
        if (!record->pInstance || int32_t(now - record->nQueueTime) <= record->nWait)
            continue;
        CCueInstance* instance = record->pInstance;
        auto draw = [&] {
            // The wait is between half the delay and the whole delay, plus the sound's length. A
            // delay of 4000 with a length of 1500 gives 3500 to 5500 ms.
            const int32_t half = int32_t(float(record->nDelay) * 0.5f);
            record->nWait = half + int32_t(float(crt::rand()) * (1.0f / 32767.0f) * float(record->nDelay - half)) +
                            record->nDuration;
            record->nQueueTime = now;
        };
        if (instance->nVoice == -1)
        {
            int played = 0;
            CCueInstance* same = instance;
            // The existing record is passed in so that it is played again. If the call fails the
            // wait is not drawn anew, and the next check tries again.
            if (record->pBank->PlayCue(record->pSource, instance->pEntry->nCueIndex, &same, 0, 0, &played))
            {
                record->nDuration = SOUNDAPI_GetParam(instance->nVoice, SOUNDAPI_PARAM_LENGTH);
                SOUNDAPI_Watch(instance->nVoice, -1, instance, record->pBank);
                draw();
            }
        }
        else
        {
            // The record still has a voice, so nothing is started and only a new wait is drawn.
            draw();
        }
    }
}

// Services the streams and then works off the device's events. A kind of -1 reports the end of a
// voice and any other kind a marker; both are passed to the cue and the source that play the
// instance.
void CQorSound::ProcessSoundEvents()
{
    if (!m_bOn)
        return;
    ++g_nEventCalls;
    SOUNDAPI_UpdateStreams();
    if (g_nEventCalls % 2 == 0)
        SOUNDAPI_UpdateProgressive();
    SOUNDAPI_CheckWatches();
    int32_t kind = 0;
    void* user1 = nullptr;
    void* user2 = nullptr;
    for (int32_t handle; (handle = SOUNDAPI_GetEvent(&kind, &user1, &user2)) != -1;)
    {
        auto* instance = static_cast<CCueInstance*>(user1);
        auto* bank = static_cast<CSB*>(user2);
        // Records are checked against the banks that own them: an event can outlive what it names.
        bool known = false;
        // The bank pointer is only compared here and not followed, as the bank may be gone. Owns
        // is called on it only after it has been found in one of the three lists.
        for (auto& owned : m_aSoundBanks)
            known = known || owned.get() == bank;
        for (CSoundBankHandle* pair : m_aVoiceOverBanks)
            known = known || (pair && pair->pBank == bank);
        for (CSoundSetHandle* pair : m_aSoundSets)
            known = known || (pair && pair->pBank == bank);
        // The bridge between two music tracks is known by its voice alone, so it is handled before
        // the checks on instance and bank.
        if (SameVoice(handle, m_nBridgeVoice) && kind == -1)
        {
            ContinueAfterBridge();
            continue;
        }
        if (!instance || !bank || !known || !bank->Owns(instance))
            continue;
        // A delayed sound is not finished when its voice ends: ServiceDelayed starts the same
        // record again later.
        if (kind == -1 && instance->bDelayed)
            continue;
        if (kind != -1)
        {
            // A marker: the first time it starts the cue's face timing, later ones take the next entry.
            for (int32_t i = 0; i < m_aActiveCues.GetCount(); ++i)
            {
                CSoundCue* cue = m_aActiveCues[i];
                if (cue && cue->m_pInstance == instance && cue->m_pBank == bank)
                {
                    if (cue->m_nLipIndex == -1)
                        StartLipTiming(cue);
                    else
                    {
                        cue->PickCutsceneLip();
                        cue->StartLipSync();
                    }
                    break;
                }
            }
        }
        else
        {
            for (int32_t i = 0; i < m_aActiveCues.GetCount(); ++i)
            {
                CSoundCue* cue = m_aActiveCues[i];
                if (cue && cue->m_pInstance == instance)
                {
                    if (cue->m_pBankHandle)
                        ReleaseSoundBank(&cue->m_pBankHandle);
                    // The line's face tracks end with its voice.
                    cue->FreeLips();
                    if (cue == m_pCutsceneCue.get())
                        m_bLipTimer = 0;
                    // The slot is emptied before the reset, so the list no longer names the cue
                    // while it clears itself.
                    m_aActiveCues[i] = nullptr;
                    cue->Reset();
                    break;
                }
            }
        }
        for (CSoundSource* source : m_apVoices)
            if (source && source->OnVoiceEvent(instance, kind))
                break;
        if (kind != -1)
            continue;
        // If the instance has moved to another voice, only the old voice is closed and the
        // instance goes on. Otherwise its bank stops it.
        if (handle != instance->nVoice && !SameVoice(handle, instance->nVoice))
        {
            SOUNDAPI_Stop(handle);
            SOUNDAPI_Unload(handle);
        }
        else if (bank->Owns(instance))
        {
            bank->StopCue(instance);
        }
        for (int32_t i = 0; i < m_aVoiceOverBanks.GetCount(); ++i)
        {
            CSoundBankHandle* pair = m_aVoiceOverBanks[i];
            // A voice-over pair without references is kept while its line plays, and the end of
            // the voice is the point where it can go.
            if (pair && pair->nRefs == 0 && pair->pBank == bank)
            {
                delete pair;
                m_aVoiceOverBanks[i] = nullptr;
            }
        }
    }
    UpdateMusicFades();
    const uint32_t now = GetTickCount();
    // Delayed sounds rest while the game is paused.
    if (m_nPauseCount == 0 && now - m_nLastDelayedCheck > 1000)
    {
        m_nLastDelayedCheck = now;
        ServiceDelayed();
    }
    StepLipTimer();
}

bool CQorSound::IsReplayingHeld() const
{
    return g_bReplaying;
}

bool CQorSound::IsNoSound() const
{
    return g_bNoSound;
}

// Only the flag changes here. The preset in use stays until SelectEnvironment is called again.
void CQorSound::SetEnviroFX(bool on)
{
    g_nEnviroFX = on ? 1 : 0;
}

bool CQorSound::IsEnviroFX() const
{
    return g_nEnviroFX != 0;
}

// Ends the hold that Reset raised and plays what was queued under it, or puts this off until the
// window is active.
void CQorSound::ReleaseHeldSounds()
{
    if (g_SoundHooks.musicVolumePercent)
        SetMusicVolume(float(g_SoundHooks.musicVolumePercent()) * 0.01f);
    if (!WindowActive())
    {
        // Update looks at this flag and calls again when the window is active. With no hold there
        // is nothing to put off.
        m_bReleaseWhenActive = m_bHold;
        return;
    }
    m_bReleaseWhenActive = 0;
    const bool held = m_bHold != 0;
    // The hold is lifted before the sounds are played, so that they start now and are not held a
    // second time.
    m_bHold = 0;
    if (held)
    {
        g_bReplaying = true;
        // The walk goes by index, which stays valid even if playing a sound adds to the list.
        for (size_t i = 0; i < m_aHeld.size(); ++i)
        {
            CWaitingSound* record = m_aHeld[i];
            // ForgetInstance clears the pointer of a record whose instance went away, and such
            // records are skipped.
            if (!record->pInstance || !record->pBank->Owns(record->pInstance))
                continue;
            CCueInstance* instance = record->pInstance;
            int played = 0;
            // Only an instance that really plays gets an end watch. A delayed one is left out,
            // since the event loop ignores its end anyway.
            if (record->pBank->PlayCue(record->pSource, instance->pEntry->nCueIndex, &instance, 0, 0, &played) &&
                instance && !instance->bDelayed)
                SOUNDAPI_Watch(instance->nVoice, -1, instance, record->pBank);
        }
        g_bReplaying = false;
    }
    for (CWaitingSound* record : m_aHeld)
        delete record;
    m_aHeld.clear();
}

// ---- Records kept for the banks ------------------------------------------------------------------------

void CQorSound::QueueDelayed(CDelayedSound* record)
{
    // The list takes ownership, as do the two queues below: records are deleted by the Forget
    // methods, by ClearEverything or once they are finished.
    m_aDelayed.push_back(record);
}

void CQorSound::QueueWaiting(CWaitingSound* record)
{
    m_aHeld.push_back(record);
}

void CQorSound::QueueFade(CVoiceFade* record)
{
    m_aFades.push_back(record);
}

// The lists are parallel: an instance and its bank share one index. The instance itself is not
// owned by them.
void CQorSound::AddPooledOneShot(CCueInstance* instance, CSB* bank)
{
    m_aPooledInstances.push_back(instance);
    m_aPooledBanks.push_back(bank);
}

void CQorSound::RemovePooledOneShot(CCueInstance* instance)
{
    for (size_t i = 0; i < m_aPooledInstances.size(); ++i)
    {
        if (m_aPooledInstances[i] == instance)
        {
            m_aPooledInstances.erase(m_aPooledInstances.begin() + ptrdiff_t(i));
            m_aPooledBanks.erase(m_aPooledBanks.begin() + ptrdiff_t(i));
            return;
        }
    }
}

bool CQorSound::HasPooledOneShot(const CCueInstance* instance) const
{
    return std::find(m_aPooledInstances.begin(), m_aPooledInstances.end(), instance) != m_aPooledInstances.end();
}

bool CQorSound::IsDelayed(const CCueInstance* instance) const
{
    for (const CDelayedSound* record : m_aDelayed)
        if (record->pInstance == instance)
            return true;
    return false;
}

// Must be called before an instance record is deleted. Delayed records go completely, while held
// ones only lose their pointer, so the list keeps its indices for a walk in ReleaseHeldSounds.
void CQorSound::ForgetInstance(const CCueInstance* instance)
{
    for (size_t i = 0; i < m_aDelayed.size();)
    {
        if (m_aDelayed[i]->pInstance == instance)
        {
            delete m_aDelayed[i];
            m_aDelayed.erase(m_aDelayed.begin() + ptrdiff_t(i));
        }
        else
        {
            ++i;
        }
    }
    for (CWaitingSound* record : m_aHeld)
        if (record->pInstance == instance)
            record->pInstance = nullptr;
    CSoundCue::ForgetInstance(instance);
}

// Deletes the delayed and held records of a bank. Pooled instances only leave the lists, as this
// method does not free them.
void CQorSound::ForgetBank(CSB* bank)
{
    auto drop = [bank](auto& list) {
        for (size_t i = 0; i < list.size();)
        {
            if (list[i]->pBank == bank)
            {
                delete list[i];
                list.erase(list.begin() + ptrdiff_t(i));
            }
            else
            {
                ++i;
            }
        }
    };
    drop(m_aDelayed);
    drop(m_aHeld);
    for (size_t i = 0; i < m_aPooledBanks.size();)
    {
        if (m_aPooledBanks[i] == bank)
        {
            m_aPooledBanks.erase(m_aPooledBanks.begin() + ptrdiff_t(i));
            m_aPooledInstances.erase(m_aPooledInstances.begin() + ptrdiff_t(i));
        }
        else
        {
            ++i;
        }
    }
}

// The slot is set to null and not removed, so loops over the active cues can go on by index; they
// test for null.
void CQorSound::ForgetCue(const CSoundCue* cue)
{
    DropParameterFade(cue);
    for (int32_t i = 0; i < m_aActiveCues.GetCount(); ++i)
        if (m_aActiveCues[i] == cue)
            m_aActiveCues[i] = nullptr;
}

// Removes every trace of an unloaded voice: fades, music handles and wave entries. It makes no
// stop or unload call itself, since it runs from the unload hook.
void CQorSound::ForgetVoice(int32_t handle)
{
    std::erase_if(m_aParameterFades, [handle](const CParameterFade& fade) { return SameVoice(fade.nVoice, handle); });
    for (size_t i = 0; i < m_aFades.size();)
    {
        if (SameVoice(m_aFades[i]->nVoice, handle))
        {
            delete m_aFades[i];
            m_aFades.erase(m_aFades.begin() + ptrdiff_t(i));
        }
        else
        {
            ++i;
        }
    }
    // With the outgoing voice gone there is nothing left to fade out, so the fade flag is cleared
    // with it.
    if (SameVoice(m_nOldVoice, handle))
    {
        m_nOldVoice = -1;
        m_bFadingOut = 0;
    }
    if (SameVoice(m_nBridgeVoice, handle))
        m_nBridgeVoice = -1;
    auto clearList = [handle](CWaveList* list) {
        if (!list)
            return;
        // A wave entry set to -1 counts as not loaded, so SweepOneShots lets a pooled sound on it
        // go without asking for a status.
        for (CWaveEntry& entry : list->aEntries)
            if (SameVoice(entry.nVoice, handle))
                entry.nVoice = -1;
    };
    for (auto& bank : m_aWaveBanks)
        clearList(bank->GetList());
    for (CSoundBankHandle* pair : m_aVoiceOverBanks)
        if (pair && pair->pWaveBank)
            clearList(pair->pWaveBank->GetList());
    for (CSoundSetHandle* pair : m_aSoundSets)
        if (pair && pair->pWaveBank)
            clearList(pair->pWaveBank->GetList());
}

int CQorSound::GetActiveCueCount() const
{
    // Forgotten and finished cues leave null slots behind, so the size of the list would count too
    // many.
    int count = 0;
    for (const CSoundCue* cue : m_aActiveCues)
        count += cue != nullptr;
    return count;
}
