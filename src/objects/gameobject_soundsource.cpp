/*
 * Plays cues for one game object and keeps the attached ones in the slots of m_aCues, so several
 * can sound at once. A request for a sound-set entry, a positional cue or a spoken line ends in
 * StartCue, which gets a voice, tests the hearing distance, plays, and only then attaches the
 * record. Slot and record refer to each other: the slot holds the record and m_nListIndex holds
 * the slot number. A freed slot becomes null and is not removed, so the numbers of the other cues
 * stay valid.
 */
#include "objects/gameobject_soundsource.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/wavebank.h"

namespace
{
constexpr int32_t kSoundSetTable = 74;

// True also means that g_pSound is not null, so callers that pass this test use the manager
// without testing it again.
bool SoundOn()
{
    return g_pSound != nullptr && g_pSound->IsOn();
}
} // namespace

CGameObject_SoundSource::CGameObject_SoundSource() = default;

// Once this body ends, virtual calls from the base destructor no longer reach the overrides of
// this class, so the work on the slots has to be done here.
CGameObject_SoundSource::~CGameObject_SoundSource()
{
    // The base's destructor stops the cues through the slot operations, which must still find them.
    Deactivate();
    for (CSoundCue* pCue : {&m_MainCue, &m_SecondCue, &m_ExclusiveCue})
        pCue->Reset();
    // The set goes back only after the records are reset, because a record's m_pBank can point to
    // this set's bank.
    if (g_pSound != nullptr)
        g_pSound->ReleaseSoundSet(&m_pSoundSet);
    // Records of other parts may still sit in a slot; they must not point back at a source that is gone.
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue != nullptr && pCue->m_pSource == this)
        {
            pCue->m_pSource = nullptr;
            pCue->m_nListIndex = -1;
        }
    }
    m_aCues.SetSize(0);
}

bool CGameObject_SoundSource::OwnerIsPlayer() const
{
    return m_pOwner != nullptr && m_pOwner->AsPlayerCreature() != nullptr;
}

// ---- CSoundSource --------------------------------------------------------------------------------------

void CGameObject_SoundSource::SetRange(float range)
{
    // With a current range of 20, a cue reaching 10 changes nothing and one reaching 30 raises it
    // to 30, so a short cue cannot cut down a longer one on the same source. This override never
    // lowers the range.
    if (range > GetRange())
        CSoundSource::SetRange(range);
}

// The list keeps the bare pointer, and the destructor still reads it, so a record must stay alive
// for as long as it sits in a slot.
void CGameObject_SoundSource::SetCue(CSoundCue* pCue)
{
    if (pCue == nullptr)
        return;
    // A cue played again keeps its slot rather than filling a second one.
    const int32_t slot = pCue->m_nListIndex;
    // The index alone proves nothing, since another cue may have taken that slot meanwhile; the
    // slot's content is compared too.
    if (slot >= 0 && slot < m_aCues.GetCount() && m_aCues[slot] == pCue)
        return;
    // With slots A, null, B a new cue takes index 1 and the list stays at three; with no null
    // among them it is appended at index 3.
    for (int32_t i = 0; i < m_aCues.GetCount(); i++)
    {
        if (m_aCues[i] == nullptr)
        {
            m_aCues[i] = pCue;
            pCue->m_nListIndex = i;
            return;
        }
    }
    m_aCues.Add(pCue);
    pCue->m_nListIndex = m_aCues.GetCount() - 1;
}

CSoundCue* CGameObject_SoundSource::GetCue(int32_t index)
{
    // Null stands for a bad index as well as for a free slot; the caller cannot tell them apart.
    if (index < 0 || index >= m_aCues.GetCount())
        return nullptr;
    return m_aCues[index];
}

void CGameObject_SoundSource::ClearCue(int32_t index)
{
    if (index < 0 || index >= m_aCues.GetCount())
    {
        // A negative index, such as the -1 the destructor gives a detached record, passes
        // silently.
        QOR_ASSERT_IF(index >= m_aCues.GetCount(), "cgameobject_soundsource");
        return;
    }
    // The record itself is not touched and may keep its old index, which is why the code that uses
    // m_nListIndex also compares the slot's content.
    m_aCues[index] = nullptr;
}

void CGameObject_SoundSource::StopCurrentCue(int32_t keep)
{
    for (int32_t i = 0; i < m_aCues.GetCount(); i++)
    {
        // The sense flips on the way: keep 0 becomes 1 for StopCue and any other value becomes 0.
        // A slot cleared during the walk does not shift the ones after it.
        if (CSoundCue* pCue = m_aCues[i])
            StopCue(pCue, keep == 0 ? 1 : 0);
    }
}

int32_t CGameObject_SoundSource::OnVoiceEvent(CCueInstance* pInstance, int32_t index)
{
    if (!SoundOn())
        return 0;
    for (int32_t i = 0; i < m_aCues.GetCount(); i++)
    {
        CSoundCue* pCue = m_aCues[i];
        // An event is offered to a record only through the slot it names as its own. The first
        // record that handles it ends the search.
        if (pCue != nullptr && pCue->m_nListIndex == i && HandleVoiceEvent(pInstance, index, pCue))
            return 1;
    }
    return 0;
}

void CGameObject_SoundSource::SetInRange(int32_t inRange)
{
    if (!SoundOn())
        return;
    // The mute index decides only whether the base is told; the cues below are muted or unmuted
    // either way.
    if (GetMutedIndex() == -1)
        CSoundSource::SetInRange(inRange);
    for (int32_t i = 0; i < m_aCues.GetCount(); i++)
    {
        CSoundCue* pCue = m_aCues[i];
        if (pCue == nullptr)
            continue;
        // A source in range is not enough: each cue must also pass its own hearing test, so one
        // source can have some cues muted and others sounding.
        if (inRange != 0 && IsWithinHearingRange(pCue))
            UnMuteSoundCue(pCue);
        else
            pCue->Mute();
    }
}

int32_t CGameObject_SoundSource::IsCueMuted()
{
    // Without this flag an empty list would count as muted, since no cue would be found sounding.
    bool any = false;
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue == nullptr)
            continue;
        any = true;
        if (!pCue->IsMuted())
            return 0;
    }
    return any ? 1 : 0;
}

void CGameObject_SoundSource::ApplyFocusPitch()
{
    // Only a missing manager stops this, not sound that is switched off, so attached cues get the
    // pitch in that state too.
    if (OwnerIsPlayer() || g_pSound == nullptr)
        return;
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue != nullptr)
            SetParameterControl(pCue, "Pitch", g_pSound->GetFocusPitch());
    }
}

void CGameObject_SoundSource::CountPlayingCue(int32_t* pRequested, int32_t* pOther)
{
    for (CSoundCue* pCue : m_aCues)
    {
        if (pCue == nullptr || !pCue->IsPlaying())
            continue;
        // Within this class only PlayVoiceLine sets m_pBankHandle, so spoken lines go to
        // pRequested and other cues to pOther. The counters are added to, not set: from 0 and 0,
        // one line and two other cues give 1 and 2.
        int32_t* pCounter = pCue->m_pBankHandle != nullptr ? pRequested : pOther;
        if (pCounter != nullptr)
            ++*pCounter;
    }
}

// ---- The sound set -------------------------------------------------------------------------------------

void CGameObject_SoundSource::SetSoundSet(const CQorString& name)
{
    // A set without a bank never matches, so asking for it again repeats the load.
    if (m_pSoundSet != nullptr && m_pSoundSet->pBank != nullptr && m_pSoundSet->pBank->m_sName == name)
        return;
    // The records point into the old set's cues: they stop with it.
    ReleaseCue(m_MainCue);
    ReleaseCue(m_ExclusiveCue);
    if (g_pSound == nullptr)
        return;
    // The old handle is given back before LoadSoundSet puts the new one in the same member.
    g_pSound->ReleaseSoundSet(&m_pSoundSet);
    g_pSound->LoadSoundSet(name, &m_pSoundSet);
}

void CGameObject_SoundSource::SetCueMask(int32_t mask)
{
    // From -1, a mask of 31 is stored; a following 7 is ignored until -1 has been set in between.
    if (m_nCueMask == -1 || mask == -1)
        m_nCueMask = mask;
}

// ---- Playing ---------------------------------------------------------------------------------------------

void CGameObject_SoundSource::PlayCue(int32_t entry)
{
    // Mask 31 has bits 0 to 4 set: entry 3 passes, entry 7 does not, and entry 35 passes because
    // 35 % 32 is 3. Refusing entries below 1 also keeps the shift count from going negative.
    if (entry <= 0 || ((uint32_t(m_nCueMask) >> (entry % 32)) & 1u) == 0)
        return;
    CQorString name;
    int32_t priority = 0;
    // Without the table the name stays empty, and PlayPositional then returns without touching the
    // main cue.
    if (C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kSoundSetTable) : nullptr)
    {
        pTable->GetString(entry, "Name", name);
        pTable->GetInt(entry, "Priority", priority);
    }
    PlayPositional(name, 0, priority);
}

void CGameObject_SoundSource::ReleaseCue(CSoundCue& cue)
{
    if (cue.m_pSource == this || cue.m_pSource == nullptr)
        cue.Release(1);
    // The slot is emptied before Reset, while the record can still tell which slot it had. The
    // content is compared so that a stale index cannot free another cue's slot.
    const int32_t slot = cue.m_nListIndex;
    if (slot >= 0 && slot < m_aCues.GetCount() && m_aCues[slot] == &cue)
        m_aCues[slot] = nullptr;
    cue.Reset();
}

// The caller must have checked SoundOn, activated the bank and released the record. On failure the
// record is left reset and in no slot.
bool CGameObject_SoundSource::StartCue(CSB* pBank, int32_t cueIndex, CSoundCue* pCue)
{
    // GetMaxDistance and the hearing test are given only the record, so bank and index must be in
    // it first.
    pCue->m_pBank = pBank;
    pCue->m_nCueIndex = cueIndex;
    if (!AssignVoice())
    {
        pCue->Reset();
        return false;
    }
    int32_t known = 0;
    SetRange(pCue->GetMaxDistance(&known));
    bool played = false;
    // A cue out of hearing is dropped, not held back until the listener comes near. The range
    // raised just above stays raised.
    if (IsWithinHearingRange(pCue))
    {
        CCueInstance* pInstance = nullptr;
        int32_t result = 0;
        const int32_t focus = g_pSound->IsFocusFlag() && !OwnerIsPlayer() ? 1 : 0;
        if (pBank->PlayCue(this, cueIndex, &pInstance, 0, focus, &result) != 0 && pInstance != nullptr)
        {
            pCue->m_pSource = this;
            pCue->m_pInstance = pInstance;
            SOUNDAPI_Watch(pInstance->nVoice, -1, pInstance, pBank);
            SetCue(pCue);
            pCue->m_bPlaying = 1;
            played = true;
        }
    }
    if (!played)
        pCue->Reset();
    return played;
}

void CGameObject_SoundSource::PlayPositional(const CQorString& cueName, int32_t exclusive, int32_t priority)
{
    if (!SoundOn())
        return;
    // The mask's sign bit clear means a mask is in force.
    if (exclusive != 0 && m_nCueMask >= 0)
        return;
    CSB* pBank = m_pSoundSet != nullptr ? m_pSoundSet->pBank : nullptr;
    if (cueName.IsEmpty() || pBank == nullptr || !pBank->ActivateSoundAndWaveBanks())
        return;
    const int32_t cueIndex = pBank->FindCue(cueName.CStr());
    if (cueIndex < 0)
        return;
    // Pending events go first, so that the priority test below does not take a cue that has
    // already ended for one still playing.
    g_pSound->ProcessSoundEvents();

    CSoundCue* pCue = nullptr;
    if (exclusive != 0)
    {
        ReleaseCue(m_ExclusiveCue);
        pCue = &m_ExclusiveCue;
    }
    else
    {
        // While a cue of priority 10 plays, a request of 5 is dropped, but 10 or 12 replaces it.
        // m_nCurrentPriority is not lowered when a cue ends, so IsPlaying has to be asked as well.
        if (priority < m_nCurrentPriority && m_MainCue.IsPlaying())
            return;
        ReleaseCue(m_MainCue);
        m_nCurrentPriority = priority;
        pCue = &m_MainCue;
    }
    // The result is dropped: when the start fails, the earlier cue has already been stopped and
    // nothing sounds in its place.
    StartCue(pBank, cueIndex, pCue);
}

int32_t CGameObject_SoundSource::PlayVoiceLine(CSoundBankHandle* pLines, CSoundCue* pCue, const CQorString& lineName,
                                               int32_t* pOutOfRange)
{
    if (pOutOfRange != nullptr)
        *pOutOfRange = 0;
    CSB* pBank = pLines != nullptr ? pLines->pBank : nullptr;
    // A record that still has a voice refuses the new line, so a line being spoken is not cut off.
    if (lineName.IsEmpty() || !SoundOn() || pCue == nullptr || pCue->HasVoice() || pBank == nullptr)
        return 0;
    // A record still attached from an earlier line leaves its slot before it is reset.
    ReleaseCue(*pCue);

    // For a bank named "Vo" and a line "Hello" the lookup is "vohellof" for a player of gender 1,
    // then "vohello" if that is not found.
    const CQorString fullName = (pBank->m_sName + lineName).LowerCase();
    int32_t cueIndex = -1;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
    if (pPlayer != nullptr && pPlayer->GetGender() == 1)
        cueIndex = pBank->FindCue((fullName + CQorString("f")).CStr());
    if (cueIndex < 0)
        cueIndex = pBank->FindCue(fullName.CStr());
    if (cueIndex < 0 || !pBank->ActivateSoundAndWaveBanks())
        return 0;
    // A failed start resets the record, so the handle is stored and the count raised only after
    // success.
    if (!StartCue(pBank, cueIndex, pCue))
        return 0;
    // The line holds the pair until its voice ends.
    pCue->m_pBankHandle = pLines;
    pLines->nRefs++;
    return 1;
}

void CGameObject_SoundSource::UpdatePosition()
{
    if (!SoundOn() || m_pOwner == nullptr)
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
    // This goes straight to the base, so it uses the main cue without PlayPositional's priority
    // test and without updating m_nCurrentPriority.
    pSoundSource->CSoundSource::PlayCue(&pSoundSource->GetMainCue(), cueName, value, -1.0f, 0);
}

void CGameObject::SoundSource_PlayCue(CSoundCue* pCue, const char* cueName, int32_t value, float volume)
{
    CGameObject_SoundSource* pSoundSource = GetSoundSource();
    if (pSoundSource == nullptr)
    {
        QOR_ASSERT("CGameObject::SoundSource_PlayCue() Object does not have soundobject data");
        return;
    }
    pSoundSource->CSoundSource::PlayCue(pCue, cueName, value, volume, 0);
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
