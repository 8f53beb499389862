/*
 * Plays cues from points in the world by lending each sounding source one slot from the manager's
 * table of voices. A source and its slot point at each other, through m_ppVoice and the slot's own
 * entry, and either link can be cut first, so releasing code compares the slot with itself before
 * clearing it. PlayCue finds the cue's entry, activates its banks, takes a slot and starts the
 * cue, or registers a loop as muted when the listener is too far away. UpdateSources then compares
 * distances, muting or restarting loops and ducking volumes. When no slot is empty, AllocateVoice
 * takes one from an idle or finished source. CSoundLimiter separately counts recent plays per
 * category.
 */
#include "sound/soundsource.h"

#include "base/qordebug.h"
#include "platform/crt/crt.h"
#include "platform/win32/system.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"

#include <algorithm>
#include <cmath>

namespace
{

bool SourceSoundOn()
{
    return g_pSound && g_pSound->IsOn();
}

// Reads g_pSound without a test, so callers check SourceSoundOn first. Source positions passed in
// already carry the 0.5 lift that SetPosition adds.
float DistanceToListener(const Vector& position)
{
    const Vector& listener = g_pSound->GetListenerPosition();
    const float dx = position.x - listener.x, dy = position.y - listener.y, dz = position.z - listener.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The focus pitch applies to every source but the player's own.
int FocusFlagFor(CSoundSource* source)
{
    // Both tests must hold for a source to count as the player's own; a player source that is not
    // persistent still gets the flag.
    return g_pSound->IsFocusFlag() && !(source->IsPersistent() && source->IsPlayerSource()) ? 1 : 0;
}

// "Pitch" of a record: the frequency of a sound looping for ever with a pitch variation follows the
// manager's focus pitch factor.
void ApplyPitch(const CCueInstance* instance)
{
    if (!instance || instance->nVoice == -1 || !instance->pRef || !instance->pRef->pSound)
        return;
    const CSBSound& sound = *instance->pRef->pSound;
    if (sound.nLoopCount != kLoopForever || sound.nPitchVariation == 0)
        return;
    const int32_t rate = SOUNDAPI_GetParam(instance->nVoice, SOUNDAPI_PARAM_SAMPLERATE);
    // The variation is a fraction of 16384, scaled by the focus factor. With a rate of 44100, a
    // variation of 8192 and a factor of 0.5, the result is 44100 * (1 + 0.5 * 0.5) = 55125.
    SOUNDAPI_SetParam(instance->nVoice, SOUNDAPI_PARAM_FREQUENCY,
                      int32_t(float(rate) * (1.0f + float(sound.nPitchVariation) / 16384.0f * g_pSound->GetFocusPitch())));
}

} // namespace

CSoundSource::CSoundSource() = default;

CSoundSource::~CSoundSource()
{
    // Virtual calls made from here reach this class's own versions, because the derived part is
    // already destroyed. A derived source holding further cues has to stop them in its own
    // destructor.
    Deactivate();
    // The cue can still be attached when Deactivate returned early with sound off, or when StopCue
    // skipped a cue without a bank. The cue outlives this source, so its back pointer must go.
    if (m_pCue && m_pCue->m_pSource == this)
        m_pCue->m_pSource = nullptr;
}

void CSoundSource::Deactivate()
{
    // Done before the sound test, so the muted list drops the source even while sound is off.
    if (g_pSound)
        g_pSound->RemoveFromMutedLoopingList(this);
    if (!SourceSoundOn())
        return;
    // The cue is stopped before the slot is given up.
    StopCurrentCue(0);
    if (m_ppVoice && *m_ppVoice == this)
        *m_ppVoice = nullptr;
    m_ppVoice = nullptr;
}

void CSoundSource::SetCue(CSoundCue* cue)
{
    m_pCue = cue;
    if (cue)
        cue->m_nListIndex = 0;
}

CSoundCue* CSoundSource::GetCue(int32_t)
{
    return m_pCue;
}

void CSoundSource::ClearCue(int32_t)
{
    m_pCue = nullptr;
}

void CSoundSource::StopCurrentCue(int32_t keep)
{
    // The sense flips here: keep 0 becomes reset 1, which also detaches the cue. With keep set,
    // the cue stays current and can be started again later.
    StopCue(m_pCue, keep == 0 ? 1 : 0);
}

int32_t CSoundSource::OnVoiceEvent(CCueInstance* instance, int32_t index)
{
    return HandleVoiceEvent(instance, index, m_pCue);
}

void CSoundSource::SetInRange(int32_t inRange)
{
    // While the source waits on the muted list, its out-of-range mark is left alone. Restarting
    // the cue takes it off that list through AssignVoice, and the next update of its slot can then
    // clear the mark.
    if (m_nMutedIndex == -1)
        m_bOutOfRange = inRange ? 0 : 1;
    if (!m_pCue)
        return;
    // Called for in-range sources on every update; UnMuteSoundCue returns at once for a cue that
    // is not muted, so repeating it costs little.
    if (inRange)
        UnMuteSoundCue(m_pCue);
    else
        m_pCue->Mute();
}

int32_t CSoundSource::IsCueMuted()
{
    return m_pCue ? m_pCue->m_bMuted : 0;
}

void CSoundSource::ApplyFocusPitch()
{
    SetParameterControl(m_pCue, "Pitch", g_pSound ? g_pSound->GetFocusPitch() : 0.0f);
}

void CSoundSource::CountPlayingCue(int32_t* requested, int32_t* other)
{
    if (!m_pCue || !m_pCue->IsPlaying() || !m_pCue->m_pBank)
        return;
    // Either counter may be null when the caller wants just the other one.
    int32_t* counter = m_pCue->m_pBank->m_nRequested ? requested : other;
    if (counter)
        ++*counter;
}

void CSoundSource::SetPosition(float x, float y, float z)
{
    // With sound off the call is ignored and the previous position stays.
    if (!SourceSoundOn())
        return;
    // Passing a stored position back in lifts it again: a z of 2.0 is kept as 2.5, and feeding
    // that back gives 3.0.
    m_vPosition = {x, y, z + 0.5f};
    if (m_ppVoice && m_pCue && m_pCue->HasVoice())
        SOUNDAPI_Set3DParam(m_pCue->GetVoice(), SOUNDAPI_3D_POSITION, m_vPosition.x, m_vPosition.y, m_vPosition.z, 0);
}

bool CSoundSource::IsListenerInRange() const
{
    // The comparison is strict, so a source whose range is 0, the initial value, is out of range
    // even with the listener on top of it.
    return SourceSoundOn() && DistanceToListener(m_vPosition) < m_fRange;
}

// Judges by the cue's own maximum distance, not by m_fRange. A cue that cannot tell its distance
// counts as out of hearing.
bool CSoundSource::IsWithinHearingRange(CSoundCue* cue) const
{
    if (!cue || !SourceSoundOn())
        return false;
    int32_t known = 0;
    const float reach = cue->GetMaxDistance(&known);
    return known && DistanceToListener(m_vPosition) < reach;
}

int32_t CSoundSource::AssignVoice()
{
    if (!SourceSoundOn())
        return 0;
    // A source that already has a slot keeps it and reports success; the slot is claimed again in
    // case its entry was emptied or changed.
    if (m_ppVoice)
    {
        if (*m_ppVoice == nullptr)
            QorLog("CSoundSource::AssignVoice - Already got a voice, but it's sound source wasn't set. Making it's source us\n");
        else if (*m_ppVoice != this)
            QorLog("CSoundSource::AssignVoice - Already got a voice, but it's sound source isn't us. Making it's source us\n");
        *m_ppVoice = this;
        return 1;
    }
    CSoundSource** slot = g_pSound->AllocateVoice();
    if (!slot)
        return 0;
    *slot = this;
    // Must be set before SetPosition, which moves a live voice only when the source has a slot.
    m_ppVoice = slot;
    // Kept as the game does it: placing the source again raises it by a further 0.5.
    SetPosition(m_vPosition);
    // A source with a slot is visited through the slot table, so it no longer needs its place on
    // the muted list.
    g_pSound->RemoveFromMutedLoopingList(this);
    return 1;
}

// With keep set, a muted loop gives up its slot but stays the current cue, ready for
// UnMuteSoundCue. The slot entry is cleared only if it still names this source.
void CSoundSource::ReleaseVoice(int32_t keep)
{
    StopCurrentCue(keep);
    if (m_ppVoice && *m_ppVoice == this)
        *m_ppVoice = nullptr;
    m_ppVoice = nullptr;
}

// Returns the bank's play result, and 0 on refusal. A loop that begins out of hearing also returns
// 0, though it has been registered and holds a slot. The cue must have no instance yet.
int32_t CSoundSource::PlayCue(CSoundCue* cue, const char* name, int32_t variation, float volume, int32_t loopingOnly)
{
    if (!SourceSoundOn() || !cue || cue->m_pInstance || !name || !name[0])
        return 0;
    CCueEntry* entry = g_pSound->FindCueEntry(name);
    if (!entry)
        return 0;
    // An early way out that skips activating banks. A distance of 0 means none has been recorded,
    // so the full check further down decides; a looping entry passes because it may start muted.
    if (entry->fMaxDistance != 0.0f && !entry->bLooping && !(DistanceToListener(m_vPosition) < entry->fMaxDistance))
        return 0;
    cue->Reset();
    CSB* bank = g_pSound->GetSoundBank(entry->nBankSlot);
    if (!bank || !bank->ActivateSoundAndWaveBanks())
    {
        QorLog("SND: CSS::PlayCue(%s) - FAILED Cannot Activate SoundAndWave Banks\n", name);
        return 0;
    }
    if (!bank->SetCueValue(entry->nCueIndex, variation))
        return 0;
    if (!entry->aRefs.empty())
    {
        // A variation outside the list falls back to the first reference: with 3 references, both
        // -1 and 5 select 0.
        const size_t ref = variation >= 0 && size_t(variation) < entry->aRefs.size() ? size_t(variation) : 0;
        if (entry->aRefs[ref].pSound->nLoopCount == kLoopForever)
            cue->m_bLooping = 1;
    }
    // Remembered on the entry so that the early distance test of the next PlayCue can let loops
    // through.
    entry->bLooping = cue->m_bLooping;
    g_pSound->ProcessSoundEvents();
    if (loopingOnly && !cue->m_bLooping)
    {
        cue->Reset();
        return 0;
    }
    // Bank, variation and cue index are stored before the hearing test because UnMuteSoundCue
    // needs them to start a loop that was registered muted.
    cue->m_pBank = bank;
    cue->m_nVariation = variation;
    cue->m_nCueIndex = entry->nCueIndex;
    if (!AssignVoice())
    {
        QorLog("SND: CSS::PlayCue(%s) - FAILED NO VOICES\n", name);
        cue->Reset();
        return 0;
    }
    cue->m_pSource = this;
    int32_t known = 0;
    entry->fMaxDistance = cue->GetMaxDistance(&known);
    SetRange(entry->fMaxDistance);
    if (!IsWithinHearingRange(cue))
    {
        // A one-shot out of hearing would be over before the listener arrives, so it is dropped; a
        // loop waits muted instead.
        if (!cue->m_bLooping)
        {
            cue->Reset();
            return 0;
        }
        cue->m_bMuted = 1;
    }
    int result = 0;
    if (!cue->m_bMuted)
    {
        CCueInstance* instance = nullptr;
        int played = 0;
        result = bank->PlayCue(this, entry->nCueIndex, &instance, 0, FocusFlagFor(this), &played);
        if (!result)
        {
            if (instance)
                cue->Reset();
            return result;
        }
        cue->m_pInstance = instance;
        // Both index 0 and index -1 are watched. HandleVoiceEvent treats -1 as the end of the
        // voice and merely acknowledges other indexes.
        SOUNDAPI_Watch(instance->nVoice, 0, instance, bank);
        SOUNDAPI_Watch(instance->nVoice, -1, instance, bank);
    }
    SetCue(cue);
    if (!cue->m_bMuted)
        cue->m_bPlaying = 1;
    // The level goes to the voice once the cue has one: set any earlier, it would find no voice to change.
    if (volume != -1.0f)
        g_pSound->SetVoiceParameter(cue, "Volume", volume, 0);
    return result;
}

// Plays without a cue object, so nothing is kept for muting or restarting. Loops get no exception
// from the distance test here, unlike in PlayCue.
void CSoundSource::PlayOneShotCue(const char* name, int32_t variation)
{
    if (!SourceSoundOn() || !name)
        return;
    CCueEntry* entry = g_pSound->FindCueEntry(name);
    if (!entry)
        return;
    if (entry->fMaxDistance != 0.0f && !(DistanceToListener(m_vPosition) < entry->fMaxDistance))
        return;
    CSB* bank = g_pSound->GetSoundBank(entry->nBankSlot);
    if (!bank || !bank->ActivateSoundAndWaveBanks())
        return;
    bank->SetCueValue(entry->nCueIndex, variation);
    g_pSound->ProcessSoundEvents();
    float range = 0.0f;
    if (!entry->aRefs.empty())
    {
        const size_t ref = variation >= 0 && size_t(variation) < entry->aRefs.size() ? size_t(variation) : 0;
        const CSBSound* sound = entry->aRefs[ref].pSound;
        // A non-positional sound gets range 0, and since no distance is below 0 the strict test
        // that follows turns it away.
        range = sound->b3D ? sound->fMaxDistance : 0.0f;
    }
    entry->fMaxDistance = range;
    SetRange(range);
    // A sound that is not positional never plays through a source.
    if (!(DistanceToListener(m_vPosition) < range))
        return;
    AssignVoice();
    // AssignVoice may find no slot; the bank is then handed this source directly.
    CSoundSource* source = m_ppVoice && *m_ppVoice ? *m_ppVoice : this;
    int played = 0;
    bank->PlayOneShotCue(source, entry->nCueIndex, variation, FocusFlagFor(this), &played);
}

void CSoundSource::UnMuteSoundCue(CSoundCue* cue)
{
    if (!SourceSoundOn() || !cue || !cue->m_bMuted || !cue->m_pBank)
        return;
    const int focus = FocusFlagFor(this);
    // The stored variation is selected again before playing, so the loop returns with the
    // variation it was first given.
    cue->m_pBank->SetCueValue(cue->m_nCueIndex, cue->m_nVariation);
    AssignVoice();
    g_pSound->ProcessSoundEvents();
    CCueInstance* instance = nullptr;
    int played = 0;
    // On failure the cue stays muted, so a later update with the listener in range tries again.
    if (cue->m_pBank->PlayCue(this, cue->m_nCueIndex, &instance, 0, focus, &played))
    {
        cue->m_pInstance = instance;
        SOUNDAPI_Watch(instance->nVoice, -1, instance, cue->m_pBank);
        cue->m_bMuted = 0;
        cue->m_bPlaying = 1;
    }
    else
    {
        QorLog("SND: UnMuteSoundCue Failed to play %s(%i)\n", cue->m_sName.CStr(), int(cue->m_nCueIndex));
    }
}

void CSoundSource::StopCue(CSoundCue* cue, int32_t reset)
{
    // With reset set, a cue that is not playing still goes through, so that a muted or idle cue is
    // detached as well. Without reset there is nothing to do for it.
    if (!SourceSoundOn() || !cue || !cue->m_pBank || (!cue->m_bPlaying && !reset))
        return;
    QOR_ASSERT_IF(cue->m_pSource != this, "soundsource.cpp");
    // Copied up front because the index is needed again for ClearCue after the voice has been
    // stopped.
    const int32_t listIndex = cue->m_nListIndex;
    if (listIndex != -1)
    {
        if (GetCue(listIndex) != cue)
            return;
        CCueInstance* instance = cue->m_pInstance;
        if (cue->m_bPlaying && instance && instance->bDelayed)
        {
            QorLog("SND: Remove Delay Sound(%s)\n", cue->m_sName.CStr());
            g_pSound->ForgetInstance(instance);
            // Off the delayed list it is an ordinary played record, which stopping frees.
            instance->bDelayed = 0;
        }
        if (instance && cue->m_pBank->Owns(instance))
            cue->m_pBank->StopCue(instance);
        cue->m_bPlaying = 0;
    }
    // PlayCue refuses a cue that has an instance, and AllocateVoice regards one without an
    // instance as idle unless it is muted.
    cue->m_pInstance = nullptr;
    if (reset)
    {
        ClearCue(listIndex);
        cue->Reset();
    }
}

int32_t CSoundSource::HandleVoiceEvent(CCueInstance* instance, int32_t index, CSoundCue* cue)
{
    // An event for another instance is reported as not ours. This also filters late events of a
    // voice that the cue has since dropped.
    if (!cue || !cue->m_pBank || cue->m_pInstance != instance)
        return 0;
    if (index != -1)
        return 1;
    if (cue->m_pBankHandle)
        g_pSound->ReleaseSoundBank(&cue->m_pBankHandle);
    // A muted loop ended because it was silenced, not because it finished. It stays attached so
    // that it can start again when the listener returns.
    if (cue->m_bMuted)
    {
        cue->m_bPlaying = 0;
        return 1;
    }
    QOR_ASSERT_IF(GetCue(cue->m_nListIndex) != cue, "soundsource.cpp");
    ClearCue(cue->m_nListIndex);
    cue->Reset();
    return 1;
}

void CSoundSource::SetParameterControl(CSoundCue* cue, const char* name, float value)
{
    if (!SourceSoundOn() || !cue || !name)
        return;
    QOR_ASSERT_IF(cue->m_pSource != this, "soundsource.cpp");
    if (!cue->IsPlaying() || !cue->HasVoice())
        return;
    if (crt::stricmp(name, "Pitch") == 0)
    {
        // The passed value is not used for pitch; ApplyPitch takes the factor from the manager.
        ApplyPitch(cue->m_pInstance);
    }
    else if (crt::stricmp(name, "Volume") == 0)
    {
        // The level is capped at 0 before the boost is added, so a boosted sound can end above 0:
        // -200 becomes 400, and full gain becomes 600.
        int32_t volume = std::min(SoundGainToVolume(value), 0);
        if (g_pSound->IsNoSound())
            volume = -10000;
        const CCueSoundRef* ref = cue->m_pInstance->pRef;
        if (ref && ref->pSound && ref->pSound->bBoost)
            volume += 600;
        SOUNDAPI_SetParam(cue->GetVoice(), SOUNDAPI_PARAM_VOLUME, volume);
    }
    else
    {
        QorLog("SND: UNSUPPORTED PARAMETER CSoundSource::SetParameterControl %s\n", name);
    }
}

// Moves the offset towards the duck level by a tenth of it per call. With a level of -1000, a
// conversation takes it from 0 to -100, -200 and so on to -1000 in ten calls; afterwards it climbs
// back by 100 a call to 0.
void CSoundSource::UpdateDucking(bool inConversation)
{
    if (!m_ppVoice || !g_pSound)
        return;
    const int32_t level = g_pSound->GetDuckLevel();
    const int32_t step = level / 10;
    bool changed = false;
    if (inConversation)
    {
        if (m_nDuckOffset > level)
        {
            m_nDuckOffset = std::max(level, m_nDuckOffset + step);
            changed = true;
        }
    }
    else
    {
        if (m_nDuckOffset != 0)
        {
            m_nDuckOffset = std::min(0, m_nDuckOffset - step);
            changed = true;
        }
        const auto& hooks = GetSoundHostHooks();
        // Combat ends the fade at once. The change was already noted above, so the full volume
        // reaches the voice in this same call.
        if (hooks.isPlayerInCombat && hooks.isPlayerInCombat() && m_nDuckOffset != 0)
            m_nDuckOffset = 0;
    }
    // A trigger forces one write of the volume even when the offset has not moved.
    if (m_fDuckTrigger == 0.0f && !changed)
        return;
    m_fDuckTrigger = 0.0f;
    // Recorded even when no voice is live, so that a delayed sound can pick it up when it starts.
    m_nAppliedOffset = m_nDuckOffset;
    // The sum starts from the record's own volume, so repeated calls do not pile offsets on top of
    // each other.
    if (m_pCue && m_pCue->HasVoice())
        SOUNDAPI_SetParam(m_pCue->GetVoice(), SOUNDAPI_PARAM_VOLUME,
                          g_pSound->IsNoSound() ? -10000 : m_pCue->m_pInstance->nVolume + m_nDuckOffset);
}

// ---- CSoundLimiter -----------------------------------------------------------------------------------

CSoundLimiter::CSoundLimiter()
{
    // Each pair is the window length in ticks and the number of plays allowed within it. A length
    // must not exceed the size of aCounts, which it indexes.
    const int32_t windows[kCategories][2] = {{15, 5}, {20, 2}, {20, 2}, {20, 2}, {20, 3}};
    for (int i = 0; i < kCategories; ++i)
        m_Windows[i] = Window{{}, 0, 0, windows[i][0], windows[i][1]};
}

void CSoundLimiter::NotePlayed(int category)
{
    if (category < 0 || category >= kCategories)
        return;
    Window& window = m_Windows[category];
    // nSum must stay equal to the total of the window's counts; Tick relies on this when it
    // subtracts an old count.
    window.aCounts[window.nPosition]++;
    window.nSum++;
}

bool CSoundLimiter::CanPlay(int category, bool privileged) const
{
    // Privileged sounds and unknown categories are not limited. The check does not count the play;
    // NotePlayed has to be called for that.
    if (category >= kCategories || category < 0 || privileged)
        return true;
    return m_Windows[category].nSum < m_Windows[category].nLimit;
}

void CSoundLimiter::Tick()
{
    for (Window& window : m_Windows)
    {
        // The counts form a ring. Stepping forward lands on the oldest count, which leaves the sum
        // before its place is reused. In a window of 15 with limit 5, five plays noted in one tick
        // block the category until the fifteenth tick after it returns to that place.
        window.nPosition = (window.nPosition + 1) % window.nLength;
        window.nSum -= window.aCounts[window.nPosition];
        window.aCounts[window.nPosition] = 0;
    }
}

// ---- The manager's voice slots -------------------------------------------------------------------------

CSoundSource** CQorSound::AllocateVoice()
{
    // Tries three passes, from least to most disruptive: an empty slot, a source with an idle cue,
    // then a source whose voice has ended. The returned slot is empty, and the caller must write
    // itself into it to claim it.
    if (!IsOn())
        return nullptr;
    for (CSoundSource*& slot : m_apVoices)
        if (!slot)
            return &slot;
    for (CSoundSource*& slot : m_apVoices)
    {
        // Not null here, because the first pass would have returned an empty slot.
        CSoundSource* source = slot;
        CSoundCue* cue = source->GetCue(0);
        // A muted loop waits for the listener on its slot, even before an update has marked its source out
        // of range: taking the slot would leave the source without its cue while the cue still names it.
        if ((!cue || (!cue->m_pInstance && !cue->IsMuted())) && !source->m_bOutOfRange)
        {
            // The idle cue lets go of the source too, which may go before the cue does.
            if (cue && cue->m_pSource == source)
                cue->m_pSource = nullptr;
            // Cleared before the release, so that a plain source finds no cue to stop and just
            // gives up its slot.
            source->ClearCue(0);
            source->ReleaseVoice(1);
            slot = nullptr;
            return &slot;
        }
    }
    for (CSoundSource*& slot : m_apVoices)
    {
        CSoundSource* source = slot;
        CSoundCue* cue = source->GetCue(0);
        // Muted loops without an instance are passed over again, so they keep their slots.
        if (!cue || !cue->m_pInstance)
            continue;
        const uint32_t status = SOUNDAPI_GetStatus(cue->m_pInstance->nVoice);
        if (status & (SOUNDAPI_FLAG_PLAYING | SOUNDAPI_FLAG_PAUSED))
            continue;
        if (source->IsPersistent())
        {
            // Without a slot the source would no longer be visited by UpdateSources; the muted
            // list keeps its range checked so that the loop can return.
            if (source->m_bOutOfRange || source->IsCueMuted())
                AddToMutedLoopingList(source);
            source->ReleaseVoice(1);
        }
        else
        {
            // A plain source lives only for its sound; it leaves every list before it goes.
            for (int32_t i = 0; i < m_aOneShotSources.GetCount(); ++i)
                if (m_aOneShotSources[i] == source)
                    m_aOneShotSources[i] = nullptr;
            // The destructor also takes the source off the muted list and clears its slot entry.
            delete source;
        }
        slot = nullptr;
        return &slot;
    }
    // Every slot is busy or reserved by a waiting source; AssignVoice passes this on as 0.
    return nullptr;
}

void CQorSound::AddToMutedLoopingList(CSoundSource* source)
{
    if (!source)
        return;
    for (int32_t i = 0; i < m_aMutedLooping.GetCount(); ++i)
    {
        // Holes left by removed sources are filled first. Entries never shift, which keeps the
        // index stored in each source valid.
        if (!m_aMutedLooping[i])
        {
            m_aMutedLooping[i] = source;
            source->m_nMutedIndex = i;
            return;
        }
    }
    m_aMutedLooping.Add(source);
    source->m_nMutedIndex = m_aMutedLooping.GetCount() - 1;
}

void CQorSound::RemoveFromMutedLoopingList(CSoundSource* source)
{
    if (!source)
        return;
    const int32_t index = source->m_nMutedIndex;
    if (index >= 0 && index < m_aMutedLooping.GetCount())
    {
        // The entry is emptied in place rather than erased, so the other sources keep their
        // indexes and UpdateSources can go on walking the list while a source leaves it.
        if (m_aMutedLooping[index] == source)
            m_aMutedLooping[index] = nullptr;
        else
            QOR_WARNING("CQorSound::RemoveFromMutedLoopingList()  CSoundSource doesn't match position on muted list");
    }
    source->m_nMutedIndex = -1;
}

void CQorSound::UpdateSources(bool inConversation)
{
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int n = 0; n < kVoiceSlots; ++n)
    {
        // Starts at the remembered slot and wraps round, so each slot is visited once per call.
        const int index = (m_nDuckStart + n) % kVoiceSlots;
        CSoundSource* source = m_apVoices[index];
        if (!source)
            continue;
        if (source->IsListenerInRange())
        {
            source->SetInRange(1);
            // The ducking pass stops after a millisecond of work and goes on from here next frame.
            QueryPerformanceCounter(&now);
            // Converts counter ticks to microseconds: at 10,000,000 ticks a second, 10,010 ticks
            // are 1001 and exceed the limit. Past it ducking is skipped, but the range checks of
            // the remaining slots still run.
            if (frequency.QuadPart > 0 && (now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart > 1000)
            {
                m_nDuckStart = index;
                continue;
            }
            // SetInRange can restart a cue and process sound events, so the slot is read again and
            // the source is used only if it still holds it.
            if (m_apVoices[index] == source)
                source->UpdateDucking(inConversation);
        }
        else if (!source->m_bOutOfRange)
        {
            // Reached on the change to out of range; the mark set by SetInRange keeps later
            // updates from muting the cue again.
            source->SetInRange(0);
        }
    }
    // These sources gave up their slots, so only a return into range matters. Restarting asks for
    // a new slot, and getting one empties the entry being visited.
    for (int32_t i = 0; i < m_aMutedLooping.GetCount(); ++i)
    {
        CSoundSource* source = m_aMutedLooping[i];
        if (source && source->IsListenerInRange())
            source->SetInRange(1);
    }
}
