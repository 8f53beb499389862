#include "sound/soundsource.h"

#include "platform/crt/crt.h"
#include "sound/qorsound.h"
#include "sound/soundcue.h"

namespace
{
bool SoundEnabled()
{
    return g_pSound != nullptr && g_pSound->IsEnabled();
}
} // namespace

CSoundSource::CSoundSource() = default;

CSoundSource::~CSoundSource()
{
    Stop();
}

void CSoundSource::AttachCue(CSoundCue* pCue)
{
    m_pCue = pCue;
    if (pCue != nullptr)
        pCue->SetSlot(0);
}

CSoundCue* CSoundSource::GetCue(int32_t index)
{
    return index == 0 ? m_pCue : nullptr;
}

void CSoundSource::DetachCue(int32_t index)
{
    if (index != 0 || m_pCue == nullptr)
        return;
    m_pCue->SetSlot(-1);
    m_pCue = nullptr;
}

void CSoundSource::RemoveDelayedCues(int32_t flag)
{
    RemoveDelayedSound(m_pCue, flag);
}

bool CSoundSource::IsCuePlaying(CSoundVoice* pVoice, int32_t /*value*/)
{
    return m_pCue != nullptr && pVoice != nullptr && m_pCue->GetVoice() == pVoice;
}

void CSoundSource::SetAudible(int32_t audible)
{
    if (!SoundEnabled())
        return;
    if (m_nIndex == -1)
        m_bMuted = audible == 0 ? 1 : 0;
    if (m_pCue == nullptr)
        return;
    if (audible != 0 && IsWithinHearingRange(m_pCue))
        UnMuteSoundCue(m_pCue);
    else
        MuteSoundCue(m_pCue);
}

bool CSoundSource::AreCuesFinished()
{
    return m_pCue != nullptr && m_pCue->IsFinished();
}

void CSoundSource::CountCues(int32_t* pWithBank, int32_t* pWithout)
{
    if (m_pCue == nullptr || !m_pCue->IsPlaying())
        return;
    if (m_pCue->GetBankReference() != nullptr)
    {
        if (pWithBank != nullptr)
            ++*pWithBank;
    }
    else if (pWithout != nullptr)
    {
        ++*pWithout;
    }
}

bool CSoundSource::AssignVoice()
{
    if (m_bHasVoice)
        return true;
    if (!SoundEnabled())
        return false;
    m_Voice.m_pSource = this;
    m_Voice.m_b3D = 0;
    m_bHasVoice = true;
    return true;
}

bool CSoundSource::IsWithinHearingRange(const CSoundCue* pCue) const
{
    if (pCue == nullptr || g_pSound == nullptr)
        return false;
    const Vector& listener = g_pSound->GetListener().position;
    const float dx = m_vPosition.x - listener.x;
    const float dy = m_vPosition.y - listener.y;
    const float dz = m_vPosition.z - listener.z;
    const float reach = pCue->GetMaxDistance();
    return dx * dx + dy * dy + dz * dz <= reach * reach;
}

void CSoundSource::SetPosition(const Vector& position)
{
    m_vPosition = position;
    m_vPosition.z += 0.5f;
}

void CSoundSource::Stop()
{
    // The muted looping list holds no sources until looping cues are kept there.
    m_nIndex = -1;
    if (!SoundEnabled() || !m_bHasVoice)
        return;
    OnVoiceStopped();
    m_bHasVoice = false;
    m_Voice = CSoundVoice();
}

void CSoundSource::OnVoiceStopped()
{
    if (m_pCue != nullptr && m_pCue->GetVoice() == &m_Voice)
        m_pCue->Release();
}

void CSoundSource::SetParameterControl(CSoundCue* pCue, const char* name, float value)
{
    if (pCue == nullptr || name == nullptr)
        return;
    if (crt::stricmp(name, "Pitch") == 0)
        pCue->m_fPitch = value;
    else if (crt::stricmp(name, "Volume") == 0)
        pCue->m_fVolume = value;
}

void CSoundSource::RemoveDelayedSound(CSoundCue* /*pCue*/, int32_t /*flag*/)
{
    // No cue waits for a delayed start until a device plays cues.
}

void CSoundSource::UnMuteSoundCue(CSoundCue* pCue)
{
    if (pCue != nullptr)
        pCue->SetMuted(0);
}

void CSoundSource::MuteSoundCue(CSoundCue* pCue)
{
    if (pCue != nullptr)
        pCue->SetMuted(1);
}

int32_t CSoundSource::PlayCue(const char* name, int32_t value)
{
    if (g_pSound == nullptr || name == nullptr || name[0] == '\0')
        return 0;
    g_pSound->PlayOneShotCueAt(name, m_vPosition, value);
    return 1;
}

int32_t CSoundSource::PlayOneShotCue(const char* name, int32_t value)
{
    return PlayCue(name, value);
}

// ---- CSB -----------------------------------------------------------------------------------------------

bool CSB::ActivateSoundAndWaveBanks(CSoundBank* pBank)
{
    if (pBank == nullptr)
        return false;
    pBank->m_bActive = 1;
    return true;
}

int32_t CSB::FindCue(const CSoundBank* pBank, const char* name)
{
    if (pBank == nullptr || name == nullptr)
        return -1;
    for (int32_t i = 0; i < pBank->m_aCues.GetCount(); i++)
    {
        if (crt::stricmp(pBank->m_aCues[i].m_sName.CStr(), name) == 0)
            return i;
    }
    return -1;
}

int32_t CSB::PlayCue(CSoundBank* pBank, CSoundSource* pSource, int32_t cueIndex, CSoundVoice** ppVoice,
                     int32_t b3D)
{
    if (!SoundEnabled() || pBank == nullptr || pBank->m_bActive == 0 || pSource == nullptr ||
        ppVoice == nullptr)
        return 0;
    if (cueIndex < 0 || cueIndex >= pBank->m_aCues.GetCount())
        return 0;
    CSoundVoice* pVoice = pSource->GetVoice();
    if (pVoice == nullptr)
        return 0;
    pVoice->m_b3D = b3D;
    *ppVoice = pVoice;
    return 1;
}
