#include "objects/gameobject_soundsource.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "sound/qorsound.h"

namespace
{
constexpr int32_t kSoundSetTable = 74;

bool SoundEnabled()
{
    return g_pSound != nullptr && g_pSound->IsEnabled();
}
} // namespace

CGameObject_SoundSource::CGameObject_SoundSource() = default;

CGameObject_SoundSource::~CGameObject_SoundSource()
{
    if (g_pSound != nullptr)
        g_pSound->ReleaseSoundSet(&m_pSoundSet);
    else
        ReleaseSoundBankHandle(&m_pSoundSet);
    // Records of other parts may still sit in a slot; they outlive nothing of this part.
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue != nullptr)
            pCue->SetSlot(-1);
    }
    m_aCues.SetSize(0);
}

bool CGameObject_SoundSource::OwnerIsPlayer() const
{
    return m_pOwner != nullptr && m_pOwner->AsPlayerCreature() != nullptr;
}

// ---- CSoundSource --------------------------------------------------------------------------------------

void CGameObject_SoundSource::SetMaxDistance(float distance)
{
    if (distance > m_fMaxDistance)
        m_fMaxDistance = distance;
}

void CGameObject_SoundSource::AttachCue(CSoundCue* pCue)
{
    if (pCue == nullptr)
        return;
    // A cue played again keeps its slot rather than filling a second one.
    const int32_t slot = pCue->GetSlot();
    if (slot >= 0 && slot < m_aCues.GetCount() && m_aCues[slot] == pCue)
        return;
    for (int32_t i = 0; i < m_aCues.GetCount(); i++)
    {
        if (m_aCues[i] == nullptr)
        {
            m_aCues[i] = pCue;
            pCue->SetSlot(i);
            return;
        }
    }
    m_aCues.Add(pCue);
    pCue->SetSlot(m_aCues.GetCount() - 1);
}

CSoundCue* CGameObject_SoundSource::GetCue(int32_t index)
{
    if (index < 0 || index >= m_aCues.GetCount())
        return nullptr;
    return m_aCues[index];
}

void CGameObject_SoundSource::DetachCue(int32_t index)
{
    if (index < 0 || index >= m_aCues.GetCount())
    {
        QOR_ASSERT(nullptr);
        return;
    }
    if (CSoundCue* pCue = m_aCues[index]; pCue != nullptr && pCue->GetSlot() == index)
        pCue->SetSlot(-1);
    m_aCues[index] = nullptr;
}

void CGameObject_SoundSource::RemoveDelayedCues(int32_t /*flag*/)
{
    // The base call takes the cue, not the flag.
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue != nullptr)
            RemoveDelayedSound(pCue, 0);
    }
}

bool CGameObject_SoundSource::IsCuePlaying(CSoundVoice* pVoice, int32_t value)
{
    if (!SoundEnabled())
        return false;
    for (int32_t i = 0; i < m_aCues.GetCount(); i++)
    {
        CSoundCue* pCue = m_aCues[i];
        if (pCue == nullptr || pCue->GetSlot() != i)
            continue;
        // The base's single-cue test, asked for this cue.
        CSoundCue* pSaved = m_pCue;
        m_pCue = pCue;
        const bool playing = CSoundSource::IsCuePlaying(pVoice, value);
        m_pCue = pSaved;
        if (playing)
            return true;
    }
    return false;
}

void CGameObject_SoundSource::SetAudible(int32_t audible)
{
    if (!SoundEnabled())
        return;
    if (m_nIndex == -1)
        m_bMuted = audible == 0 ? 1 : 0;
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue == nullptr)
            continue;
        if (audible != 0 && IsWithinHearingRange(pCue))
            UnMuteSoundCue(pCue);
        else
            MuteSoundCue(pCue);
    }
}

bool CGameObject_SoundSource::AreCuesFinished()
{
    bool any = false;
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue == nullptr)
            continue;
        any = true;
        if (!pCue->IsFinished())
            return false;
    }
    return any;
}

void CGameObject_SoundSource::ApplyPitch()
{
    if (OwnerIsPlayer() || g_pSound == nullptr)
        return;
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue != nullptr)
            SetParameterControl(pCue, "Pitch", g_pSound->GetPitch());
    }
}

void CGameObject_SoundSource::CountCues(int32_t* pWithBank, int32_t* pWithout)
{
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue == nullptr || !pCue->IsPlaying())
            continue;
        int32_t* pCounter = pCue->GetBankReference() != nullptr ? pWithBank : pWithout;
        if (pCounter != nullptr)
            ++*pCounter;
    }
}

void CGameObject_SoundSource::OnVoiceStopped()
{
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue != nullptr && pCue->GetVoice() == &m_Voice)
            pCue->Release();
    }
}

// ---- The sound set -------------------------------------------------------------------------------------

void CGameObject_SoundSource::SetSoundSet(const CQorString& name)
{
    if (m_pSoundSet != nullptr && m_pSoundSet->m_sName == name)
        return;
    // The records point into the old set's cues: they stop with it.
    ReleaseCue(m_MainCue);
    ReleaseCue(m_ExclusiveCue);
    if (g_pSound == nullptr)
    {
        ReleaseSoundBankHandle(&m_pSoundSet);
        return;
    }
    g_pSound->ReleaseSoundSet(&m_pSoundSet);
    m_pSoundSet = g_pSound->LoadSoundSet(name.CStr());
}

void CGameObject_SoundSource::SetCueMask(int32_t mask)
{
    if (m_nCueMask == -1 || mask == -1)
        m_nCueMask = mask;
}

// ---- Playing ---------------------------------------------------------------------------------------------

void CGameObject_SoundSource::PlayCue(int32_t entry)
{
    if (entry <= 0 || ((uint32_t(m_nCueMask) >> (entry % 32)) & 1u) == 0)
        return;
    CQorString name;
    int32_t priority = 0;
    if (C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kSoundSetTable) : nullptr)
    {
        pTable->GetString(entry, "Name", name);
        pTable->GetInt(entry, "Priority", priority);
    }
    PlayPositional(name, 0, priority);
}

void CGameObject_SoundSource::ReleaseCue(CSoundCue& cue)
{
    const int32_t slot = cue.GetSlot();
    if (slot >= 0 && slot < m_aCues.GetCount() && m_aCues[slot] == &cue)
        DetachCue(slot);
    cue.Release();
    cue.Reset();
}

bool CGameObject_SoundSource::StartCue(CSoundBank* pBank, int32_t cueIndex, CSoundCue* pCue)
{
    pCue->SetBankCue(pBank, cueIndex);
    if (!AssignVoice())
    {
        pCue->Reset();
        return false;
    }
    SetMaxDistance(pCue->GetMaxDistance());
    bool played = false;
    if (IsWithinHearingRange(pCue))
    {
        const int32_t b3D = g_pSound->Is3D() && !OwnerIsPlayer() ? 1 : 0;
        CSoundVoice* pVoice = nullptr;
        CSoundSource* pPlayOn = m_Voice.m_pSource;
        if (pPlayOn == nullptr)
        {
            // Kept as a trace: a voice without a source plays on this one.
            QorLog("S3D: NULL SOURCE pSoundSource(%f,%f,%f)\n", double(m_vPosition.x), double(m_vPosition.y),
                   double(m_vPosition.z));
            pPlayOn = this;
        }
        if (CSB::PlayCue(pBank, pPlayOn, cueIndex, &pVoice, b3D) != 0 && pVoice != nullptr)
        {
            pCue->SetVoice(pVoice);
            AttachCue(pCue);
            pCue->SetPlaying(1);
            played = true;
        }
    }
    if (!played)
        pCue->Reset();
    return played;
}

void CGameObject_SoundSource::PlayPositional(const CQorString& cueName, int32_t exclusive, int32_t priority)
{
    if (!SoundEnabled())
        return;
    // The mask's sign bit clear means a mask is in force.
    if (exclusive != 0 && m_nCueMask >= 0)
        return;
    if (cueName.IsEmpty() || m_pSoundSet == nullptr || !CSB::ActivateSoundAndWaveBanks(m_pSoundSet))
        return;
    const int32_t cueIndex = CSB::FindCue(m_pSoundSet, cueName.CStr());
    if (cueIndex < 0)
        return;
    g_pSound->ProcessSoundEvents();

    CSoundCue* pCue = nullptr;
    if (exclusive != 0)
    {
        ReleaseCue(m_ExclusiveCue);
        pCue = &m_ExclusiveCue;
    }
    else
    {
        if (priority < m_nCurrentPriority && m_MainCue.HasVoice())
            return;
        ReleaseCue(m_MainCue);
        m_nCurrentPriority = priority;
        pCue = &m_MainCue;
    }
    StartCue(m_pSoundSet, cueIndex, pCue);
}

int32_t CGameObject_SoundSource::PlayVoiceLine(CSoundBank* pSoundSet, CSoundCue* pCue,
                                               const CQorString& lineName, int32_t* pOutOfRange)
{
    if (pOutOfRange != nullptr)
        *pOutOfRange = 0;
    if (lineName.IsEmpty() || !SoundEnabled() || pCue == nullptr || pCue->HasVoice() || pSoundSet == nullptr)
        return 0;
    // A record still attached from an earlier line leaves its slot before it is reset.
    const int32_t slot = pCue->GetSlot();
    if (slot >= 0 && slot < m_aCues.GetCount() && m_aCues[slot] == pCue)
        DetachCue(slot);
    pCue->Reset();

    const CQorString fullName = (pSoundSet->m_sName + lineName).LowerCase();

    int32_t cueIndex = -1;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
    if (pPlayer != nullptr && pPlayer->GetGender() == 1)
    {
        const CQorString femaleName = fullName + CQorString("f");
        cueIndex = CSB::FindCue(pSoundSet, femaleName.CStr());
    }
    if (cueIndex < 0)
        cueIndex = CSB::FindCue(pSoundSet, fullName.CStr());
    if (cueIndex < 0 || !CSB::ActivateSoundAndWaveBanks(pSoundSet))
        return 0;
    if (!StartCue(pSoundSet, cueIndex, pCue))
        return 0;
    pCue->SetBankReference(pSoundSet);
    return 1;
}

void CGameObject_SoundSource::UpdatePosition()
{
    if (!SoundEnabled() || m_pOwner == nullptr)
        return;
    Vector position = m_pOwner->GetPosition();
    if (m_pOwner->AsSoundObject() == nullptr)
        position.z += 0.5f;
    SetPosition(position);
}

// ---- CGameObject's sound-source accessors ------------------------------------------------------------

void CGameObject::SoundSource_PlayCue(const char* cueName, int32_t value)
{
    CGameObject_SoundSource* pSoundSource = GetSoundSource();
    if (pSoundSource == nullptr)
    {
        QOR_ASSERT("CGameObject::SoundSource_PlayCue() Object does not have soundobject data");
        return;
    }
    pSoundSource->CSoundSource::PlayCue(cueName, value);
}

void CGameObject::SoundSource_PlayOneShotCue(const char* cueName, int32_t value)
{
    CGameObject_SoundSource* pSoundSource = GetSoundSource();
    if (pSoundSource == nullptr)
    {
        QOR_ASSERT("CGameObject::SoundSource_PlayOneShotCue() Object does not have soundobject data");
        return;
    }
    pSoundSource->PlayOneShotCue(cueName, value);
}

void CGameObject::SoundSource_SetSoundSet(const CQorString& soundSet)
{
    CGameObject_SoundSource* pSoundSource = GetSoundSource();
    if (pSoundSource == nullptr)
    {
        QOR_ASSERT("CGameObject::SoundSource_SetSoundSet() Object does not have soundobject data");
        return;
    }
    pSoundSource->SetSoundSet(soundSet);
}

void CGameObject::SoundSource_PlayStyleSwitchSound(const CQorString& cueName)
{
    CGameObject_SoundSource* pSoundSource = GetSoundSource();
    if (pSoundSource == nullptr)
    {
        QOR_ASSERT("CGameObject::SoundSource_PlayStyleSwitchSound() Object does not have soundobject data");
        return;
    }
    pSoundSource->PlayPositional(cueName, 0, CGameObject_SoundSource::kStyleSwitchPriority);
}

void CGameObject::SoundSource_PlaySoundSet(int32_t entry)
{
    CGameObject_SoundSource* pSoundSource = GetSoundSource();
    if (pSoundSource == nullptr)
    {
        QOR_ASSERT("CGameObject::SoundSource_PlaySoundSet() Object does not have soundobject data");
        return;
    }
    pSoundSource->PlayCue(entry);
}
