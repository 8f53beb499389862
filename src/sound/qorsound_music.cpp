// The music: one cue, "music", of the music bank, whose pieces are chosen by track id and joined by the
// cue's transitions (a direct change, a bridge piece, or a fade-out of the old piece with a fade-in of the
// new one).
#include "platform/win32/system.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "sound/wavebank.h"

#include <algorithm>
#include <cmath>

namespace
{

// Set while a transition is chosen and started.
bool g_bTransitionPending = false;

// Turns a gain from 0 to 1 into a volume for the sound API: 1 gives about -1200, 0.25 about -5600
// and 0 gives -10000. Callers clamp the gain first, which keeps negative values away from the
// square root.
int32_t MusicCurve(float gain, bool noSound)
{
    if (noSound)
        return -10000;
    return std::min(0, int32_t((1.0f - std::sqrt(gain) * 0.88f) * -10000.0f));
}

// Accepts null, so callers need no test of their own. A piece with its own stream must be unloaded
// as well as stopped.
bool Streams(const CCueInstance* instance)
{
    return instance && instance->bOwnStream;
}

} // namespace

CSB* CQorSound::MusicBank()
{
    // Without a music bank line on the sheet there is no music.
    return int(m_aSoundBanks.size()) > kMusicBank ? m_aSoundBanks[kMusicBank].get() : nullptr;
}

// Ends the current piece and detaches its record from the music cue. Voice -1 means there is
// nothing to stop, either because the piece never got a voice or because PlayMusicTrack handed the
// voice to the fade-out.
void CQorSound::FreeMusicRecord(std::vector<CCueInstance*>* freed)
{
    CSoundCue& music = *m_pMusicCue;
    CCueInstance* instance = music.m_pInstance;
    if (!instance)
        return;
    if (instance->nVoice != -1)
    {
        SOUNDAPI_Stop(instance->nVoice);
        if (Streams(instance))
        {
            SOUNDAPI_Stop(instance->nVoice);
            SOUNDAPI_Unload(instance->nVoice);
            // The wave must not keep the number of a voice that has just been unloaded.
            if (instance->pWave)
                instance->pWave->nVoice = -1;
        }
    }
    music.m_pInstance = nullptr;
    if (freed)
    {
        // A reset: it deletes every delayed and held record itself.
        freed->push_back(instance);
        return;
    }
    // Other holders have to drop the pointer before the record is deleted.
    ForgetInstance(instance);
    delete instance;
}

// Only notes the wish; UpdateMusic starts the track later. A nonzero keep changes the mode and
// leaves the requested track alone.
void CQorSound::RequestMusic(uint16_t track, int keep, int mode)
{
    if (!m_bOn || m_nMusicLock)
        return;
    m_nMusicMode = mode;
    if (keep == 0 && track != m_nCurrentTrack)
        m_nRequestedTrack = track;
}

void CQorSound::SetAreaMusic(uint16_t track)
{
    if (!m_bOn)
        return;
    // Stored even when the switch is held back below, so that SwitchCombatMusic and StartMusic can
    // come back to the area's track.
    m_nAreaTrack = track;
    // The area's track does not push aside the still track, the override track, music under a
    // nonzero mode or locked music.
    if (m_nCurrentTrack == kStillTrack || m_nCurrentTrack == m_nOverrideTrack || m_nMusicMode != 0 || m_nMusicLock)
        return;
    if (track != m_nCurrentTrack)
        m_nRequestedTrack = track;
}

void CQorSound::SetOverrideMusic(uint16_t track)
{
    if (m_bOn)
        m_nOverrideTrack = track;
}

void CQorSound::RequestOverrideMusic()
{
    RequestMusic(m_nOverrideTrack, 0, 0);
}

// Flag 0 plays the combat end track at once; another flag plays the override track, but only from
// the focus track. In both cases the area's track is then requested, so it follows at an update.
void CQorSound::SwitchCombatMusic(int flag)
{
    if (!m_bOn || m_nCurrentTrack == m_nAreaTrack)
        return;
    if (!m_nMusicLock)
    {
        if (flag == 0)
        {
            PlayMusicTrack(0, kCombatEndTrack);
            ProcessSoundEvents();
        }
        else if (m_nCurrentTrack == kFocusTrack)
        {
            PlayMusicTrack(0, m_nOverrideTrack);
            ProcessSoundEvents();
        }
    }
    if (!m_nMusicLock)
    {
        m_nMusicMode = 0;
        // PlayMusicTrack does not touch m_nCurrentTrack, so the comparison still sees the track
        // from before the direct plays above.
        if (m_nAreaTrack != m_nCurrentTrack)
            m_nRequestedTrack = m_nAreaTrack;
    }
}

void CQorSound::UpdateMusic()
{
    if (!m_bOn || m_nMusicPauseCount != 0 || m_nRequestedTrack == m_nCurrentTrack)
        return;
    // Taken over before the play, so a track that finds no piece is not tried again at every
    // update.
    m_nCurrentTrack = m_nRequestedTrack;
    PlayMusicTrack(0, m_nCurrentTrack);
}

// Returns false only when a fade-in was wanted but no instance came up. The caller then leaves
// g_bTransitionPending set, which keeps UpdateMusicFades from dropping the transition.
bool CQorSound::StartMusicPiece(int variation, const CCueTransition* transition)
{
    CSB* bank = MusicBank();
    CCueInstance* registered = bank ? bank->GetCueInstance(0) : nullptr;
    if (!registered || !registered->pEntry)
        return true;
    CCueEntry& entry = *registered->pEntry;
    // The range test also covers piece -1, which stands for no piece.
    const auto loops = [&entry](int piece) {
        return piece >= 0 && piece < int(entry.aRefs.size()) && entry.aRefs[size_t(piece)].pSound->nLoopCount == kLoopForever;
    };
    if (transition && transition->nBridge >= 0)
    {
        entry.bLooping = loops(transition->nBridge) ? 1 : 0;
        // For a change from piece 2 to 5 over bridge 7, the variation is 7 while PlayCue runs and
        // 5 afterwards, so the next search for a transition starts from the target and not from
        // the bridge.
        m_nMusicVariation = transition->nBridge;
        PlayCue(m_pMusicCue.get(), "music", -1, 1, 0);
        m_nMusicVariation = transition->nTo;
        m_nBridgeVoice = m_pMusicCue->GetVoice();
        // PlayCue sets no watch for music, so the bridge is watched from here.
        if (m_pMusicCue->m_pInstance)
            SOUNDAPI_Watch(m_nBridgeVoice, -1, m_pMusicCue->m_pInstance, bank);
        return true;
    }
    if (loops(variation))
        entry.bLooping = 1;
    m_nMusicVariation = variation;
    PlayCue(m_pMusicCue.get(), entry.sName.CStr(), -1, 1, 0);
    if (transition && transition->nFadeIn > 0)
    {
        if (!m_pMusicCue->m_pInstance)
            return false;
        // Silenced right away, or the piece would sound at its starting level until
        // UpdateMusicFades first runs.
        SOUNDAPI_SetParam(m_pMusicCue->GetVoice(), SOUNDAPI_PARAM_VOLUME, -10000);
        m_nFadeInStart = GetTickCount();
        m_nFadeInEnd = m_nFadeInStart + uint32_t(transition->nFadeIn);
        m_bFadingIn = 1;
        return true;
    }
    SetMusicVolume(m_fRawMusicVolume);
    return true;
}

// Finds the piece that covers the track, finds the transition from the present piece to it, clears
// away the old voice and record, and then starts the new piece. Track 0 means silence.
void CQorSound::PlayMusicTrack(int cueIndex, uint16_t track)
{
    if (!m_bOn || cueIndex != 0)
        return;
    CSB* bank = MusicBank();
    CCueInstance* registered = bank ? bank->GetCueInstance(0) : nullptr;
    if (!registered || !registered->pEntry)
        return;
    CCueEntry& entry = *registered->pEntry;
    int variation = -1;
    if (track != 0)
    {
        if (entry.aRefs.empty())
            return;
        // Each piece covers the track ids from its low to its high bound.
        for (size_t i = 0; i < entry.aRefs.size(); ++i)
        {
            // The high bound is stored ahead of the low one. With low 10 and high 14, track 12
            // matches; where ranges overlap, the first piece wins.
            const int32_t high = entry.aRefs[i].aKept[0], low = entry.aRefs[i].aKept[1];
            if (low <= track && track <= high)
            {
                variation = int(i);
                break;
            }
        }
    }
    const CCueTransition* transition = nullptr;
    for (const CCueTransition& candidate : entry.aTransitions)
    {
        // Variation -1 stands for silence on either side, so a transition into or out of silence
        // is found by the same comparison.
        if (candidate.nFrom == m_nMusicVariation && candidate.nTo == variation)
        {
            transition = &candidate;
            m_pTransition = transition;
            g_bTransitionPending = true;
            break;
        }
    }
    m_nBridgeVoice = -1;
    // There is room for one fading voice only, so a fade-out still under way is cut off before
    // another can begin.
    if (m_bFadingOut)
    {
        SOUNDAPI_Stop(m_nOldVoice);
        SOUNDAPI_Unload(m_nOldVoice);
        m_nOldVoice = -1;
        m_bFadingOut = 0;
    }
    m_bFadingIn = 0;
    CCueInstance* record = m_pMusicCue->m_pInstance;
    if (transition && transition->nFadeOut > 0 && record)
    {
        // The old piece fades out on its own; the record lets go of it.
        m_nOldVoice = record->nVoice;
        m_nFadeOutStart = GetTickCount();
        m_nFadeOutEnd = m_nFadeOutStart + uint32_t(transition->nFadeOut);
        m_bFadingOut = 1;
        // Without this, FreeMusicRecord would stop the very voice that is meant to fade out.
        record->nVoice = -1;
        FreeMusicRecord();
    }
    else if (record)
    {
        // Also a record whose piece never got a voice (held while the window had no focus): the next
        // piece's record takes its place, so kept it would be lost, and released later it would play a
        // piece that is no longer wanted.
        FreeMusicRecord();
    }
    // Nothing new starts here, but a fade-out begun above goes on. Only track 0 resets the
    // variation.
    if (track == 0 || variation == -1)
    {
        if (track == 0)
            m_nMusicVariation = -1;
        g_bTransitionPending = false;
        return;
    }
    if (!StartMusicPiece(variation, transition))
        return;
    g_bTransitionPending = false;
}

void CQorSound::ContinueAfterBridge()
{
    const int32_t bridge = m_nBridgeVoice;
    m_nBridgeVoice = -1;
    if (m_pMusicCue->m_pInstance && m_pMusicCue->m_pInstance->nVoice != -1)
        FreeMusicRecord();
    if (m_pTransition)
    {
        // A copy without the bridge sends StartMusicPiece straight to the target piece with its
        // fade-in; the transition table itself stays unchanged.
        CCueTransition step = *m_pTransition;
        step.nBridge = -1;
        StartMusicPiece(step.nTo, &step);
    }
    if (bridge != -1 && bridge == m_nOldVoice)
    {
        m_bFadingOut = 0;
        m_nOldVoice = -1;
    }
}

// Moves both fades by elapsed time and not by a fixed step, so their length does not depend on the
// update rate.
void CQorSound::UpdateMusicFades()
{
    const uint32_t now = GetTickCount();
    if (m_bFadingOut)
    {
        // The signed difference survives the wrap of the tick counter: with the end at 5 and now
        // at 0xFFFFFFF0 it is -21, so the fade is not over yet.
        if (int32_t(now - m_nFadeOutEnd) >= 0)
        {
            SOUNDAPI_Stop(m_nOldVoice);
            SOUNDAPI_Unload(m_nOldVoice);
            // A change to silence without a bridge has no piece to follow, so the record goes and
            // the variation returns to -1.
            if (m_pTransition && m_pTransition->nTo == -1 && m_pTransition->nBridge == -1)
            {
                FreeMusicRecord();
                m_nMusicVariation = -1;
            }
            m_nOldVoice = -1;
            m_bFadingOut = 0;
        }
        else
        {
            // The lower limit of 1 avoids a division by zero. Halfway through a fade at raw volume
            // 0.8 the gain is 0.4, which MusicCurve turns into about -4434.
            const float t = float(now - m_nFadeOutStart) / float(std::max<uint32_t>(1, m_nFadeOutEnd - m_nFadeOutStart));
            const float gain = std::clamp((1.0f - t) * m_fRawMusicVolume, 0.0f, 1.0f);
            SOUNDAPI_SetParam(m_nOldVoice, SOUNDAPI_PARAM_VOLUME, MusicCurve(gain, IsNoSound()));
        }
    }
    if (m_bFadingIn)
    {
        if (int32_t(now - m_nFadeInEnd) >= 0)
        {
            SetMusicVolume(m_fRawMusicVolume);
            m_bFadingIn = 0;
        }
        else if (CCueInstance* record = m_pMusicCue->m_pInstance)
        {
            const float t = float(now - m_nFadeInStart) / float(std::max<uint32_t>(1, m_nFadeInEnd - m_nFadeInStart));
            const float gain = std::clamp(t * m_fRawMusicVolume, 0.0f, 1.0f);
            int32_t volume = MusicCurve(gain, IsNoSound());
            // SetMusicVolume adds the same 600 for boosted sounds, so a fade has to include it as
            // well. With no sound the volume stays at -10000.
            if (!IsNoSound() && record->pRef && record->pRef->pSound && record->pRef->pSound->bBoost)
                volume += 600;
            SOUNDAPI_SetParam(record->nVoice, SOUNDAPI_PARAM_VOLUME, volume);
        }
    }
    // ContinueAfterBridge and the end of a fade-out still read the transition, so it is dropped
    // only when no fade, bridge or pending start is left.
    if (!m_bFadingOut && !m_bFadingIn && m_nBridgeVoice == -1 && m_nOldVoice == -1 && !g_bTransitionPending)
        m_pTransition = nullptr;
}

void CQorSound::SetMusicVolume(float volume)
{
    // The raw and scaled levels are stored even while sound is off. The fades multiply by the raw
    // value and clamp the product themselves.
    m_fRawMusicVolume = volume;
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    const float previous = m_fMusicGain;
    m_fMusicGain = std::sqrt(clamped) * 0.88f;
    if (!m_bOn)
        return;
    // Going from silent to audible, or back, clears the mode unless the music is locked.
    if ((previous == 0.0f) != (m_fMusicGain == 0.0f) && !m_nMusicLock)
        m_nMusicMode = 0;
    const int32_t volumeMb = std::min(0, SoundGainToVolume(m_fMusicGain));
    for (auto& bank : m_aSoundBanks)
        bank->SetCategoryVolume("Music", volumeMb, false);
    // A music voice keeps its level when the music is turned off: later pieces start silent instead.
    if (previous != 0.0f && m_fMusicGain == 0.0f)
        return;
    CCueInstance* record = m_pMusicCue->m_pInstance;
    if (!record || record->nVoice == -1)
        return;
    // The record keeps the level without the boost, which is added only to the value sent to the
    // voice.
    record->nVolume = IsNoSound() ? -10000 : volumeMb;
    const bool boost = record->pRef && record->pRef->pSound && record->pRef->pSound->bBoost;
    SOUNDAPI_SetParam(record->nVoice, SOUNDAPI_PARAM_VOLUME, record->nVolume + (boost ? 600 : 0));
}

// Plays the mini game's cue, the area's track or, with no area track, piece 0 as a change out of
// silence.
void CQorSound::StartMusic(bool miniGame)
{
    if (!m_bOn)
        return;
    const SoundHostHooks& hooks = GetSoundHostHooks();
    // The hook gives a percentage: 75 becomes 0.75. Without a hook the present level stays.
    if (hooks.musicVolumePercent)
        SetMusicVolume(float(hooks.musicVolumePercent()) * 0.01f);
    const bool wasHeld = m_bHold != 0;
    m_bHold = 0;
    bool fading = false;
    if (miniGame)
    {
        FreeMusicRecord();
        m_nMusicVariation = 0;
        PlayCue(m_pMusicCue.get(), "mg_music", -1, 1, 0);
    }
    else
    {
        if (m_nCurrentTrack == 0 && m_nRequestedTrack == 0 && m_nAreaTrack == 0)
            m_nCurrentTrack = m_nRequestedTrack = kDefaultTrack;
        if (m_nAreaTrack != 0)
        {
            PlayMusicTrack(0, m_nAreaTrack);
        }
        else
        {
            CSB* bank = MusicBank();
            CCueInstance* registered = bank ? bank->GetCueInstance(0) : nullptr;
            const CCueTransition* transition = nullptr;
            if (registered && registered->pEntry)
                for (const CCueTransition& candidate : registered->pEntry->aTransitions)
                    if (candidate.nFrom == -1 && candidate.nTo == 0)
                    {
                        transition = &candidate;
                        m_pTransition = transition;
                        break;
                    }
            if (m_pMusicCue->m_pInstance && m_pMusicCue->m_pInstance->nVoice != -1)
                FreeMusicRecord();
            // Mirrors the choice in StartMusicPiece: a transition with a bridge does not fade in
            // yet. Setting the volume below during a fade-in would undo its silent start.
            fading = transition && transition->nFadeIn > 0 && transition->nBridge < 0;
            if (!StartMusicPiece(0, transition))
                return;
        }
    }
    if (!fading)
        SetMusicVolume(m_fRawMusicVolume);
    m_bHold = 1;
    // A missing hook counts as an active window, so the hold ends within this call.
    if (hooks.isGameWindowActive && !hooks.isGameWindowActive())
    {
        // A window that takes focus later ends the hold at the first update that finds it active.
        m_bReleaseWhenActive = 1;
        return;
    }
    // Held sounds are released only if a hold was already in force when the call began.
    if (wasHeld)
        ReleaseHeldSounds();
    m_bHold = 0;
}
