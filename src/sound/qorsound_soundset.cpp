// The sound-set side of the sound manager: counted handles of the sets that objects' sound sources use.
#include "sound/qorsound.h"
#include "sound/soundcue.h"

CSoundBank* CQorSound::LoadSoundSet(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    // The set's cues are read from "soundsets" once banks are read from files; the handle already carries
    // the name that sound sources compare.
    CSoundBank* pSet = new CSoundBank;
    pSet->m_sName = name;
    pSet->m_nUseCount = 1;
    return pSet;
}

void CQorSound::ReleaseSoundSet(CSoundBank** ppHandle)
{
    ReleaseSoundBankHandle(ppHandle);
}
