/*
 * Keeps the playing state of a cue and the pointers it holds into sources, banks and played-cue
 * records. Constructing a cue puts it on a shared list and destroying it takes it off, so the
 * sound layer can walk the list and make cues let go of what it frees. Stopping goes through the
 * source when the cue has one, otherwise through the sound manager.
 */
#include "sound/soundcue.h"

#include "base/lipfile.h"
#include "sound/qorsound.h"
#include "sound/soundbank.h"
#include "sound/soundsource.h"

#include <algorithm>
#include <vector>

namespace
{
bool CueSoundOn()
{
    return g_pSound && g_pSound->IsOn();
}
// Every live cue, each knowing its index.
std::vector<CSoundCue*> g_Cues;
} // namespace

CSoundCue::CSoundCue()
{
    m_nRegistryIndex = int32_t(g_Cues.size());
    g_Cues.push_back(this);
}

void CSoundCue::ForgetInstance(const CCueInstance* instance)
{
    for (CSoundCue* cue : g_Cues)
    {
        if (cue->m_pInstance == instance)
        {
            cue->m_pInstance = nullptr;
            cue->m_bPlaying = 0;
        }
    }
}

void CSoundCue::ForgetBank(const CSB* bank)
{
    for (CSoundCue* cue : g_Cues)
        if (cue->m_pBank == bank)
            cue->Reset();
}

void CSoundCue::ForgetBanks(const std::vector<const CSB*>& banks, const std::vector<CCueInstance*>& instances)
{
    if (banks.empty() && instances.empty())
        return;
    for (CSoundCue* cue : g_Cues)
    {
        // The bank is tested first because Reset clears the record as well; a cue matched by its
        // record alone keeps its bank and cue index.
        if (cue->m_pBank && std::find(banks.begin(), banks.end(), cue->m_pBank) != banks.end())
        {
            cue->Reset();
        }
        else if (cue->m_pInstance && std::find(instances.begin(), instances.end(), cue->m_pInstance) != instances.end())
        {
            cue->m_pInstance = nullptr;
            cue->m_bPlaying = 0;
        }
    }
}

CSoundCue::~CSoundCue()
{
    Release(1);
    // Nothing may keep pointing at a cue that is gone: its source and the active list let go of it.
    if (m_pSource && m_pSource->GetCue(m_nListIndex) == this)
        m_pSource->ClearCue(m_nListIndex);
    if (g_pSound)
        g_pSound->ForgetCue(this);
    // The last cue fills the gap, so removal needs no search: with 5 cues, destroying index 1
    // moves the cue at 4 to 1 and leaves 4 entries.
    CSoundCue* last = g_Cues.back();
    g_Cues[size_t(m_nRegistryIndex)] = last;
    last->m_nRegistryIndex = m_nRegistryIndex;
    g_Cues.pop_back();
}

// Stops no voice, so a sound still playing has to be released first. The registry index stays,
// since the destructor finds the list entry by it.
void CSoundCue::Reset()
{
    m_pSource = nullptr;
    m_pBank = nullptr;
    m_pInstance = nullptr;
    m_bLooping = 0;
    m_bMuted = 0;
    m_bPlaying = 0;
    m_pBankHandle = nullptr;
    m_fParameterValue = 0.0f;
    m_bSpeech = 0;
    m_nCueIndex = -1;
    m_nListIndex = -1;
    m_nVariation = -1;
    m_nLipIndex = -1;
}

void CSoundCue::Release(int reset)
{
    m_nOwnerId = kInvalidObjectId;
    m_sName = "";
    m_bNoFemaleVariant = 0;
    if (!CueSoundOn())
        return;
    m_bSpeech = 0;
    if (m_pSource)
    {
        m_pSource->StopCue(this, reset);
        return;
    }
    if (m_pBankHandle)
        g_pSound->ReleaseSoundBank(&m_pBankHandle);
    g_pSound->ReleaseCue(this, 1);
}

void CSoundCue::Setup(uint32_t ownerId, const CQorString& name, int32_t flag)
{
    // Has to come first, because Release clears the owner and name set below.
    Release(1);
    m_nOwnerId = ownerId;
    m_sName = name;
    m_nFlag = flag;
}

void CSoundCue::SetPosition(float x, float y, float z)
{
    if (CueSoundOn() && m_pSource)
        m_pSource->SetPosition(x, y, z);
}

float CSoundCue::GetMaxDistance(int32_t* known) const
{
    if (known)
        *known = 1;
    if (!CueSoundOn() || !m_pBank)
        return -1.0f;
    const CCueInstance* instance = m_pBank->GetCueInstance(m_nCueIndex);
    const CSBSound* sound = instance && instance->pEntry && !instance->pEntry->aRefs.empty()
                                ? instance->pEntry->aRefs[0].pSound
                                : nullptr;
    if (!sound || !sound->b3D)
    {
        if (known)
            *known = 0;
        return -1.0f;
    }
    return sound->fMaxDistance;
}

void CSoundCue::Mute()
{
    if (m_bLooping)
        m_bMuted = 1;
    // Passes 0 because a reset would clear the muted mark just set, along with the bank and cue
    // index.
    if (m_bPlaying)
        Release(0);
}

bool CSoundCue::HasVoice() const
{
    return m_pInstance && m_pInstance->nVoice != -1;
}

int32_t CSoundCue::GetVoice() const
{
    return m_pInstance ? m_pInstance->nVoice : -1;
}
