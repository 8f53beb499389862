// Voice-over pairs: counted sound and wave banks loaded from "vo\<first three letters>\" on demand, and
// playing one of their lines without a position.
#include "sound/qorsound.h"
#include "base/resgff.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "sound/wavebank.h"

#include "base/lipfile.h"
#include "platform/crt/crt.h"

// Keeps counted pairs of voice-over banks, plays lines from them, and runs a cutscene's speech
// with its timed face tracks. A pair is looked up by lower-case name and stays in the list after
// its count reaches zero. For cutscenes, LoadCutsceneLips fills the table of an area,
// PlayCutsceneSpeech selects a cutscene, loads its tracks and starts the cue, and StepLipTimer
// then moves through the lines as their times come. GetCutsceneLip moves the tracks out of the
// table, so a line's tracks can be taken once per start of the speech.
CQorSound::CCutsceneLip::CCutsceneLip() = default;
// Destroying the unique_ptr members needs the complete track types, which is why this is defined
// here.
CQorSound::CCutsceneLip::~CCutsceneLip() = default;
CQorSound::CCutsceneLip::CCutsceneLip(CCutsceneLip&&) noexcept = default;
CQorSound::CCutsceneLip& CQorSound::CCutsceneLip::operator=(CCutsceneLip&&) noexcept = default;

// Returns 1 only for a newly loaded pair. Both a failure and a pair that was already loaded return
// 0, so the handle tells them apart: null after a failed load, set otherwise.
int CQorSound::LoadSoundBank(const CQorString& name, CSoundBankHandle** handle)
{
    if (!handle || name.IsEmpty())
        return 0;
    const CQorString lower = name.LowerCase();
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < m_aVoiceOverBanks.GetCount(); ++i)
    {
        CSoundBankHandle* pair = m_aVoiceOverBanks[i];
        if (!pair)
        {
            // The scan goes on past an empty place, because the wanted pair may still come later
            // in the list.
            freeSlot = i;
            continue;
        }
        if (pair->pBank && pair->pBank->m_sName == lower)
        {
            pair->nRefs++;
            *handle = pair;
            return 0;
        }
    }
    auto* pair = new CSoundBankHandle;
    if (!pair->Load(lower))
    {
        delete pair;
        *handle = nullptr;
        return 0;
    }
    // This first reference belongs to the caller, who gives it back through ReleaseSoundBank.
    pair->nRefs = 1;
    if (freeSlot >= 0)
    {
        m_aVoiceOverBanks[freeSlot] = pair;
    }
    else
    {
        m_aVoiceOverBanks.Add(pair);
        ProcessSoundEvents();
    }
    *handle = pair;
    return 1;
}

// Lowers the count, not below zero, and clears the caller's pointer. Nothing is unloaded, so
// LoadSoundBank can find the pair again by name.
void CQorSound::ReleaseSoundBank(CSoundBankHandle** handle)
{
    if (!handle)
        return;
    if (*handle && (*handle)->nRefs > 0)
        (*handle)->nRefs--;
    *handle = nullptr;
}

// A cue that still has an instance is refused, so the caller has to release it before the next
// line.
int32_t CQorSound::PlayCueFromBank(CSoundBankHandle* handle, CSoundCue* cue, const char* line)
{
    if (!line || !line[0] || !m_bOn || !cue || cue->m_pInstance)
        return 0;
    cue->Reset();
    CSB* bank = handle ? handle->pBank : nullptr;
    if (!bank || !bank->ActivateSoundAndWaveBanks())
        return 0;
    // The line is appended to the bank's name: bank "abc" and line "01" give "abc01".
    const CQorString cueName = (bank->m_sName + line).LowerCase();
    int32_t index = -1;
    const SoundHostHooks& hooks = GetSoundHostHooks();
    // The "f" variant, "abc01f" in that case, is tried first when the hook returns 1; if the bank
    // lacks it, the plain name is used.
    if (hooks.playerGender && hooks.playerGender() == 1)
        index = bank->FindCue((cueName + "f").CStr());
    if (index < 0)
        index = bank->FindCue(cueName.CStr());
    if (index < 0 || !bank->SetCueValue(index, -1))
        return 0;
    ProcessSoundEvents();
    cue->m_pBankHandle = handle;
    cue->m_pBank = bank;
    cue->m_nCueIndex = index;
    cue->m_nVariation = -1;
    cue->LoadLips(0);
    CCueInstance* instance = nullptr;
    int result = 0;
    const int played = bank->PlayCue(nullptr, index, &instance, 0, IsFocusFlag() ? 1 : 0, &result);
    SOUNDAPI_SetLoadFlags(0);
    if (!played || !instance)
    {
        // Also clears the bank, index and lips that were set ahead of the play.
        cue->Reset();
        return 0;
    }
    cue->m_pInstance = instance;
    cue->m_bSpeech = 1;
    RegisterCue(cue);
    SOUNDAPI_Watch(instance->nVoice, -1, instance, bank);
    cue->StartLipSync();
    cue->m_bPlaying = 1;
    // The playing cue holds a reference of its own, taken only once the play has succeeded.
    handle->nRefs++;
    return played;
}

void CQorSound::LoadCutsceneLips(const CQorString& area)
{
    if (!m_bOn)
        return;
    CResGFF gff(RESTYPE_GFF, CQorString("GFF "), CResRef("cutscenelips"));
    CResStruct top;
    if (!gff.IsLoaded() || gff.GetTopLevelStruct(&top) == 0)
        return;
    for (CResListElement entry : CResListElements(gff, &top, "Areas"))
    {
        if (!entry.IsValid())
            return;
        if (gff.ReadFieldString(&entry, "Name", nullptr, CQorString()) != area)
            continue;
        const CResListElements cutscenes(gff, &entry, "Cutscenes");
        // The selection points into the table it replaces.
        m_nSelectedCutscene = -1;
        m_aCutsceneLips.clear();
        // Sized for the whole list up front, since the records are filled by their position in it.
        m_aCutsceneLips.resize(size_t(cutscenes.Count()));
        if (!cutscenes.Found())
            return;
        for (CResListElement cutscene : cutscenes)
        {
            if (!cutscene.IsValid())
                return;
            CCutsceneLips& record = m_aCutsceneLips[size_t(cutscene.m_nPosition)];
            record.m_sName = gff.ReadFieldString(&cutscene, "Name", nullptr, CQorString());
            const CResListElements lips(gff, &cutscene, "Lips");
            // A missing list ends the whole load; the records read up to then stay in the table.
            if (!lips.Found())
                return;
            for (CResListElement lip : lips)
            {
                if (!lip.IsValid())
                    return;
                CCutsceneLip line;
                line.m_nLip = int32_t(gff.ReadFieldDword(&lip, "Lip", nullptr, 0));
                line.m_bAlien = gff.ReadFieldByte(&lip, "Alien", nullptr, 0) == 1 ? 1 : 0;
                line.m_sSpeakerTag = gff.ReadFieldString(&lip, "Speaker Tag", nullptr, CQorString());
                line.m_fTime = gff.ReadFieldFloat(&lip, "Time", nullptr, 0.0f);
                record.m_aLips.push_back(std::move(line));
            }
        }
    }
}

const CQorSound::CCutsceneLips* CQorSound::GetSelectedCutscene() const
{
    if (m_nSelectedCutscene < 0 || size_t(m_nSelectedCutscene) >= m_aCutsceneLips.size())
        return nullptr;
    return &m_aCutsceneLips[size_t(m_nSelectedCutscene)];
}

void CQorSound::PlayCutsceneSpeech(const CQorString& name)
{
    if (!m_bOn)
        return;
    // Cleared first, so a speech that has no entry in the table plays without the lines of an
    // earlier cutscene.
    m_nSelectedCutscene = -1;
    for (size_t i = 0; i < m_aCutsceneLips.size(); ++i)
    {
        if (crt::stricmp(m_aCutsceneLips[i].m_sName.CStr(), name.CStr()) != 0)
            continue;
        m_nSelectedCutscene = int32_t(i);
        for (CCutsceneLip& entry : m_aCutsceneLips[i].m_aLips)
        {
            // Face tracks are named by their number, six digits with leading zeros.
            CQorString track;
            // Lip number 42 becomes "000042".
            track.Format("%06u", uint32_t(entry.m_nLip));
            entry.m_pLipTrack.reset();
            entry.m_pBipTrack.reset();
            LoadLipTrack(track, entry.m_bAlien, &entry.m_pLipTrack, &entry.m_pBipTrack);
        }
        break;
    }
    // The previous speech has to be released before PlayCue resets the cue, or its instance would
    // be lost while still playing.
    m_pCutsceneCue->Release(1);
    // Comes after the selection and the loading, because this call starts the lip timer through
    // StartLipTiming.
    PlayCue(m_pCutsceneCue.get(), name.CStr(), -1, 0, 0);
}

void CQorSound::GetCutsceneLip(int32_t index, std::unique_ptr<CLipFile>* lip, std::unique_ptr<CBipFile>* bip,
                               CQorString* speakerTag)
{
    // The outputs are emptied first, so a bad index yields no tracks; the speaker tag is then left
    // as it was.
    if (lip)
        lip->reset();
    if (bip)
        bip->reset();
    if (m_nSelectedCutscene < 0 || size_t(m_nSelectedCutscene) >= m_aCutsceneLips.size())
        return;
    std::vector<CCutsceneLip>& lips = m_aCutsceneLips[size_t(m_nSelectedCutscene)].m_aLips;
    if (index < 0 || size_t(index) >= lips.size())
        return;
    CCutsceneLip& entry = lips[size_t(index)];
    if (lip)
        *lip = std::move(entry.m_pLipTrack);
    if (bip)
        *bip = std::move(entry.m_pBipTrack);
    if (speakerTag)
        *speakerTag = entry.m_sSpeakerTag;
}

void CQorSound::StartLipTiming(CSoundCue* cue)
{
    // Only the cutscene's speech is timed: a click or a scripted cue that starts during it must not move
    // its face tracks back to the start.
    const SoundHostHooks& hooks = GetSoundHostHooks();
    if (hooks.releaseCutsceneWait)
        hooks.releaseCutsceneWait();
    if (cue)
        cue->m_nLipIndex = 0;
    if (cue != m_pCutsceneCue.get())
        return;
    m_fLipTimer = 0.0f;
    m_bLipTimer = 1;
    // Remembering the present update keeps StepLipTimer from adding frame time within the update
    // that started the speech.
    m_nLipTimerFrame = m_nUpdateCount;
}

void CQorSound::StepLipTimer()
{
    if (!m_bLipTimer)
        return;
    const SoundHostHooks& hooks = GetSoundHostHooks();
    // The frame time is added once per update count, however often this is called in between.
    if (m_nLipTimerFrame != m_nUpdateCount)
    {
        m_nLipTimerFrame = m_nUpdateCount;
        m_fLipTimer += hooks.realFrameTime ? hooks.realFrameTime() : 0.0f;
    }
    const CCutsceneLips* cutscene = GetSelectedCutscene();
    if (!cutscene)
        return;
    CSoundCue& cue = *m_pCutsceneCue;
    const int32_t count = int32_t(cutscene->m_aLips.size());
    // At most one line is taken per call, so lines with equal or already passed times follow one
    // by one on later calls.
    if (cue.m_nLipIndex >= 0 && cue.m_nLipIndex < count &&
        m_fLipTimer >= cutscene->m_aLips[size_t(cue.m_nLipIndex)].m_fTime)
    {
        const int32_t taken = cue.m_nLipIndex;
        cue.PickCutsceneLip();
        cue.StartLipSync();
        // A speaker that is no creature moves no face, but the speech goes on to the next line: without
        // this step the same entry would be taken again every frame and no later speaker would move.
        if (cue.m_nLipIndex == taken)
            ++cue.m_nLipIndex;
    }
    // Stops the timer after the last line, and at the first step for a cutscene without lines.
    if (cue.m_nLipIndex >= count)
        m_bLipTimer = 0;
}
