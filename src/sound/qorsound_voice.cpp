// Voice-over pairs: counted sound and wave banks loaded from "vo\<first three letters>\" on demand, and
// playing one of their lines without a position.
#include "sound/qorsound.h"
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
