// Voice-over pairs: counted sound and wave banks loaded from "vo\<first three letters>\" on demand, and
// playing one of their lines without a position.
#include "sound/qorsound.h"
#include "base/resgff.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "sound/wavebank.h"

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

void CQorSound::ReleaseSoundBank(CSoundBankHandle** handle)
{
    if (!handle)
        return;
    if (*handle && (*handle)->nRefs > 0)
        (*handle)->nRefs--;
    *handle = nullptr;
}

int32_t CQorSound::PlayCueFromBank(CSoundBankHandle* handle, CSoundCue* cue, const char* name)
{
    constexpr int32_t kNoSuchCue = 300;
    if (!handle || !handle->pBank || !cue || !name)
        return kNoSuchCue;
    CSB* bank = handle->pBank;
    const int32_t index = bank->FindCue(name);
    if (index < 0)
        return kNoSuchCue;
    if (!m_bOn)
        return 1;
    ProcessSoundEvents();
    cue->LoadLips(0);
    CCueInstance* instance = nullptr;
    int result = 0;
    if (!bank->PlayCue(nullptr, index, &instance, 0, IsFocusFlag() ? 1 : 0, &result) || !instance)
        return 1;
    cue->m_pBank = bank;
    cue->m_nCueIndex = index;
    cue->m_pInstance = instance;
    cue->m_bSpeech = 1;
    cue->m_pBankHandle = handle;
    handle->nRefs++;
    RegisterCue(cue);
    SOUNDAPI_Watch(instance->nVoice, -1, instance, bank);
    cue->StartLipSync();
    cue->m_bPlaying = 1;
    return 0;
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
        m_aCutsceneLips.assign(size_t(cutscenes.Count()), CCutsceneLips());
        if (!cutscenes.Found())
            return;
        for (CResListElement cutscene : cutscenes)
        {
            if (!cutscene.IsValid())
                return;
            CCutsceneLips& record = m_aCutsceneLips[size_t(cutscene.m_nPosition)];
            record.m_sName = gff.ReadFieldString(&cutscene, "Name", nullptr, CQorString());
            const CResListElements lips(gff, &cutscene, "Lips");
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
                record.m_aLips.push_back(line);
            }
        }
    }
}
