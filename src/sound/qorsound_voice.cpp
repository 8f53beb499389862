// The voice-over side of the sound manager: counted banks and playing a cue of a bank.
#include "sound/qorsound.h"
#include "sound/soundcue.h"

void CQorSound::LoadSoundBank(const char* name, CSoundBank** ppHandle)
{
    if (ppHandle == nullptr)
        return;
    if (*ppHandle != nullptr)
        ReleaseSoundBank(ppHandle);
    if (name == nullptr || name[0] == '\0')
        return;
    CSoundBank* pBank = new CSoundBank;
    pBank->m_sName = name;
    pBank->m_nUseCount = 1;
    *ppHandle = pBank;
}

void CQorSound::ReleaseSoundBank(CSoundBank** ppHandle)
{
    ReleaseSoundBankHandle(ppHandle);
}

int32_t CQorSound::PlayCueFromBank(CSoundBank* pBank, CSoundCue* pCue, const char* name)
{
    if (pCue == nullptr || name == nullptr)
        return 0;
    pCue->Setup(pCue->GetOwnerId(), CQorString(name), pCue->GetFlag());
    // Without a bank the cue cannot be found; with one, nothing plays until a device exists.
    return pBank == nullptr ? 300 : 0;
}
