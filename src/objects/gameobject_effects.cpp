#include "objects/gameobject_effects.h"

#include "base/2da.h"
#include "base/resgff.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "gui/floaty.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"

#include <vector>

using GameObjectServices::FindObject;
using GameObjectServices::GetAIMaster;

int32_t g_bForcedEffectApplication = 0;

namespace
{
// Effect types the part treats specially.
constexpr uint16_t kEffectTypeReplaceable = 1;
constexpr uint16_t kEffectTypeNoBlock4 = 4;
constexpr uint16_t kEffectTypeNoFeedback = 8;
constexpr uint16_t kEffectTypeNoBlock11 = 11;
// Effect types on the player that an exclusive temporary effect does not replace.
constexpr uint16_t kPlayerKeptTypes[] = {30, 33, 34};

// Creature statuses read here: 8 dying (blocks most effects), 17 blocking.
constexpr int kStatusDying = 8;
constexpr int kStatusBlocking = 17;

// Resist feedback: crust rows (normal, large creature), the player's sound-set entry, the floating text.
constexpr int32_t kResistCrustRow = 185;
constexpr int32_t kResistCrustRowLarge = 192;
constexpr int32_t kResistSoundSetEntry = 28;
constexpr int32_t kResistFloatyRow = 17;
constexpr int32_t kResistFloatyStrRef = 116743;

// The effect-definition table and the column holding an effect row's type.
constexpr int32_t kEffectTable = 6;
const char* const kEffectIdColumn = "EffectID";

// Handlers re-enter the effect lists: a pulse that deals damage can kill its creature, and the death
// strips the creature's effects, the pulsing one among them, while its handler still runs. So an effect
// that leaves a list while any list operation is under way is parked here and deleted only when the
// outermost operation has returned: the handler's pointer stays valid, and no new effect can take its
// address while the list is being walked, so "is it still listed" is always a sound question.
int32_t g_nListDepth = 0;

std::vector<CGameEffect*>& ParkedEffects()
{
    static std::vector<CGameEffect*> parked;
    return parked;
}

class ListScope
{
public:
    ListScope() { ++g_nListDepth; }
    ~ListScope()
    {
        if (--g_nListDepth != 0)
            return;
        std::vector<CGameEffect*>& parked = ParkedEffects();
        while (!parked.empty())
        {
            CGameEffect* pEffect = parked.back();
            parked.pop_back();
            delete pEffect;
        }
    }
    ListScope(const ListScope&) = delete;
    ListScope& operator=(const ListScope&) = delete;
};

// Deletes an effect that has left its list, or parks it while a list operation is under way.
void Discard(CGameEffect* pEffect)
{
    if (g_nListDepth > 0)
        ParkedEffects().push_back(pEffect);
    else
        delete pEffect;
}

CWorldTimer* ClockOf(const CGameEffect* pEffect)
{
    // Scripted effects run on game time, the rest slow down with the world in focus mode.
    return pEffect->m_bScripted != 0 ? GameObjectServices::GetGameTimer()
                                     : GameObjectServices::GetFocusTimer();
}

// Now on the effect's clock; (0, 0) without one.
void NowOf(const CGameEffect* pEffect, uint32_t& day, uint32_t& ms)
{
    day = 0;
    ms = 0;
    if (CWorldTimer* pTimer = ClockOf(pEffect))
        pTimer->GetWorldTime(day, ms);
}

// (day, ms) + seconds on the effect's clock; the time stays (day, ms) without a clock.
void AddSeconds(const CGameEffect* pEffect, uint32_t day, uint32_t ms, float seconds, uint32_t& outDay,
                uint32_t& outMs)
{
    outDay = day;
    outMs = ms;
    if (CWorldTimer* pTimer = ClockOf(pEffect))
        pTimer->AddWorldTimes(day, ms, uint32_t(pTimer->GetDaysFromSeconds(seconds)),
                              uint32_t(pTimer->GetTimeOfDayFromSeconds(seconds)), outDay, outMs);
}

// Whether now on the effect's clock is later than (day, ms); never without a clock.
bool NowIsLaterThan(const CGameEffect* pEffect, uint32_t day, uint32_t ms)
{
    CWorldTimer* pTimer = ClockOf(pEffect);
    if (pTimer == nullptr)
        return false;
    uint32_t nowDay = 0;
    uint32_t nowMs = 0;
    pTimer->GetWorldTime(nowDay, nowMs);
    return pTimer->CompareWorldTimes(nowDay, nowMs, day, ms) == 1;
}

// The handler's answers. Without a master (no running application) effects behave as the default
// handler makes them: kept when applied, free to leave, never ended by a pulse.
int32_t ForwardApply(CGameObject* pOwner, CGameEffect* pEffect, int32_t loading)
{
    CAIMaster* pMaster = GetAIMaster();
    return pMaster != nullptr ? pMaster->ApplyEffect(pOwner, pEffect, loading) : 0;
}

int32_t ForwardRemove(CGameObject* pOwner, CGameEffect* pEffect)
{
    CAIMaster* pMaster = GetAIMaster();
    return pMaster != nullptr ? pMaster->RemoveEffect(pOwner, pEffect) : 1;
}

int32_t ForwardPulse(CGameObject* pOwner, CGameEffect* pEffect)
{
    CAIMaster* pMaster = GetAIMaster();
    return pMaster != nullptr ? pMaster->PulseEffect(pOwner, pEffect) : 0;
}

bool IsExclusiveTemporary(uint16_t durationType)
{
    return durationType == 1 || durationType == 5;
}

bool IsPlayerKeptType(uint16_t type)
{
    for (uint16_t kept : kPlayerKeptTypes)
    {
        if (type == kept)
            return true;
    }
    return false;
}
} // namespace

CGameObject_Effects::~CGameObject_Effects()
{
    DeleteAll(m_aEffects);
    DeleteAll(m_aPending);
    DeleteAll(m_aDelayed);
}

void CGameObject_Effects::DeleteAll(CQorArrayList<CGameEffect*>& list)
{
    for (CGameEffect* pEffect : list)
        Discard(pEffect);
    list.SetSize(0);
}

// ---- Applying -----------------------------------------------------------------------------------------------

int CGameObject_Effects::ApplyEffect(CGameEffect* pEffect, int32_t loading, int32_t replace)
{
    if (pEffect == nullptr)
        return 0;
    if (m_pOwner == nullptr)
    {
        delete pEffect;
        return 0;
    }

    uint32_t nowDay = 0;
    uint32_t nowMs = 0;
    NowOf(pEffect, nowDay, nowMs);

    pEffect->m_bSkipOnLoad = (m_bSkipOnLoadAll != 0 || pEffect->m_bExposed == 0) ? 1 : 0;

    int32_t hostile = 0;
    int32_t immune = 0;
    bool resisted = false;
    if (pEffect->m_nCreator != m_pOwner->GetObjectId())
    {
        hostile = ((pEffect->m_nSubtype & CGameEffect::kHostileBit) != 0 || pEffect->m_bScripted != 0) ? 1 : 0;
        const uint32_t resistance =
            m_pOwner->GetEffectResistance(pEffect->m_nSpellId, hostile, pEffect->m_nCreator, &immune);
        resisted = pEffect->m_nEffectiveDamage < resistance;
    }

    bool showFeedback = false;
    bool blocked = false;
    if (CCreature* pCreature = m_pOwner->AsCreature())
    {
        showFeedback = resisted && immune == 0 && !pCreature->HasStatus(kStatusBlocking) &&
                       pEffect->m_nType != kEffectTypeNoFeedback;
        // A hostile hit breaks the block, unless the effect says it keeps it.
        if (hostile != 0 && !resisted && pCreature->HasStatus(kStatusBlocking) &&
            !(pEffect->m_nType == kEffectTypeNoFeedback && pEffect->GetInteger(2) != 0) &&
            pEffect->m_bKeepBlockEffect == 0)
            pCreature->BreakBlock();
        blocked = pCreature->HasStatus(kStatusDying) && pEffect->m_nType != kEffectTypeNoBlock11 &&
                  pEffect->m_nType != kEffectTypeNoBlock4;
    }

    if (g_bForcedEffectApplication == 0 && (!m_pOwner->GetActiveBit() || resisted || blocked))
    {
        if (pEffect->m_nType == kEffectTypeReplaceable && replace == 1)
        {
            if (m_bType1Replacement == 1)
                RemoveEffectById(pEffect->m_nId, 0);
        }
        else if (resisted && showFeedback)
        {
            ShowResistFeedback(pEffect);
        }
        delete pEffect;
        return 0;
    }

    if (pEffect->m_fDelay > 0.0f)
    {
        uint32_t dueDay = 0;
        uint32_t dueMs = 0;
        AddSeconds(pEffect, nowDay, nowMs, pEffect->m_fDelay, dueDay, dueMs);
        pEffect->SetDueTime(dueDay, dueMs);
        pEffect->m_fDelay = 0.0f;
        m_aDelayed.Add(pEffect);
        return 1;
    }

    const ListScope scope;
    if (IsExclusiveTemporary(pEffect->GetDurationType()) && m_bNoReplacement == 0 &&
        pEffect->m_nType != kEffectTypeReplaceable)
        ReplaceTemporaryEffects();

    if (ForwardApply(m_pOwner, pEffect, loading) == 1)
    {
        // Completed at once: nothing stays listed.
        if (pEffect->m_nType == kEffectTypeReplaceable && replace == 1 && m_bType1Replacement == 1)
            RemoveEffectById(pEffect->m_nId, 0);
        Discard(pEffect);
        return 1;
    }

    KeepEffect(pEffect, nowDay, nowMs, false);
    return 1;
}

void CGameObject_Effects::ReplaceTemporaryEffects()
{
    const bool onPlayer = m_pOwner->AsPlayerCreature() != nullptr;
    // The ids first: each removal runs a handler that may change the list.
    CQorArrayList<uint64_t> ids;
    for (const CGameEffect* pListed : m_aEffects)
    {
        if (!IsExclusiveTemporary(pListed->GetDurationType()))
            continue;
        if (onPlayer && IsPlayerKeptType(pListed->m_nType))
            continue;
        ids.Add(pListed->m_nId);
    }
    for (uint64_t id : ids)
        RemoveEffectById(id, 0);
}

void CGameObject_Effects::KeepEffect(CGameEffect* pEffect, uint32_t nowDay, uint32_t nowMs, bool keepExpiry)
{
    m_bType1Replacement = 0;
    if (pEffect->IsTemporaryDuration())
    {
        uint32_t day = 0;
        uint32_t ms = 0;
        if (!keepExpiry)
        {
            const float duration =
                pEffect->m_fOverrideDuration > 0.0f ? pEffect->m_fOverrideDuration : pEffect->m_fDuration;
            AddSeconds(pEffect, nowDay, nowMs, duration, day, ms);
            pEffect->SetExpiry(day, ms);
        }
        const uint16_t durationType = pEffect->GetDurationType();
        if (durationType == 5 || durationType == 7)
        {
            if (pEffect->m_bImmediatePulse != 0)
                pEffect->SetSecondTime(nowDay, nowMs);
            else
            {
                AddSeconds(pEffect, nowDay, nowMs, pEffect->m_fPulsePeriod, day, ms);
                pEffect->SetSecondTime(day, ms);
            }
        }
    }

    int32_t index = 0;
    while (index < m_aEffects.GetCount() && m_aEffects[index]->m_nType <= pEffect->m_nType)
        ++index;
    m_aEffects.InsertAt(pEffect, index);

    if (CGameObject* pCreator = FindObject(pEffect->m_nCreator))
    {
        if (CGameObject_Effects* pCreatorEffects = pCreator->GetEffects())
            pCreatorEffects->AddTarget(m_pOwner->GetObjectId());
    }
}

void CGameObject_Effects::ShowResistFeedback(const CGameEffect* pEffect)
{
    CCreature* pCreature = m_pOwner->AsCreature();
    if (pCreature == nullptr)
        return;
    const uint32_t ownerId = m_pOwner->GetObjectId();
    CCrustEffect::Create(pCreature->IsLargeCreature() ? kResistCrustRowLarge : kResistCrustRow, ownerId, 3, -1, 1,
                         0, 1);
    CGameObject* pCreator = FindObject(pEffect->m_nCreator);
    CPlayerCreature* pPlayer = pCreator != nullptr ? pCreator->AsPlayerCreature() : nullptr;
    if (pPlayer != nullptr && pPlayer->IsHostileTarget(pCreature))
        pPlayer->SoundSource_PlaySoundSet(kResistSoundSetEntry);
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CPlayerCreature* pThePlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
    if (pThePlayer != nullptr && pThePlayer->SharesCombatAreaWith(pCreature))
        AddFloatyStrRef(ownerId, kResistFloatyRow, kResistFloatyStrRef);
}

void CGameObject_Effects::ApplyPendingEffects()
{
    // Taken out first: applying may run handlers that reach this part again.
    CQorArrayList<CGameEffect*> pending(std::move(m_aPending));
    const ListScope scope;
    for (CGameEffect* pEffect : pending)
    {
        if (m_pOwner == nullptr || ForwardApply(m_pOwner, pEffect, 1) == 1)
        {
            Discard(pEffect);
            continue;
        }
        uint32_t nowDay = 0;
        uint32_t nowMs = 0;
        NowOf(pEffect, nowDay, nowMs);
        KeepEffect(pEffect, nowDay, nowMs, true);
    }
}

// ---- Removing -----------------------------------------------------------------------------------------------

int CGameObject_Effects::RemoveEffect(CGameEffect* pEffect)
{
    if (pEffect == nullptr)
        return 0;
    const ListScope scope;
    pEffect->m_bRemoveInProgress = 1;
    const int32_t answer = ForwardRemove(m_pOwner, pEffect);
    if (answer != 1)
    {
        pEffect->m_bRemoveInProgress = 0;
        return answer;
    }
    const int32_t index = m_aEffects.IndexOf(pEffect);
    if (index < 0)
    {
        // Not one of ours (pending or delayed effects are never removed this way): the owner keeps it.
        pEffect->m_bRemoveInProgress = 0;
        return answer;
    }
    m_aEffects.RemoveAt(index);
    if (m_pOwner != nullptr)
    {
        if (CGameObject* pCreator = FindObject(pEffect->m_nCreator))
        {
            if (CGameObject_Effects* pCreatorEffects = pCreator->GetEffects())
                pCreatorEffects->ForgetTarget(m_pOwner->GetObjectId());
        }
    }
    Discard(pEffect);
    return answer;
}

bool CGameObject_Effects::RemoveEffectById(uint64_t id, int32_t keepDelayed)
{
    // Handlers may remove further effects: each candidate is looked up again before it is removed, and
    // one whose removal is already under way is left to that removal.
    const ListScope scope;
    CQorArrayList<CGameEffect*> candidates;
    for (CGameEffect* pListed : m_aEffects)
    {
        if (pListed->m_nId == id)
            candidates.Add(pListed);
    }
    bool removed = false;
    for (CGameEffect* pCandidate : candidates)
    {
        if (m_aEffects.IndexOf(pCandidate) < 0 || pCandidate->m_nId != id || pCandidate->m_bRemoveInProgress != 0)
            continue;
        if (RemoveEffect(pCandidate) == 1)
            removed = true;
    }
    if (!removed && keepDelayed == 0)
    {
        for (int32_t i = 0; i < m_aDelayed.GetCount(); ++i)
        {
            if (m_aDelayed[i]->m_nId == id)
            {
                CGameEffect* pDelayed = m_aDelayed[i];
                m_aDelayed.RemoveAt(i);
                Discard(pDelayed);
                break;
            }
        }
    }
    return removed;
}

void CGameObject_Effects::RemoveEffectsByCreator(uint32_t creatorId)
{
    const ListScope scope;
    CQorArrayList<CGameEffect*> candidates;
    for (CGameEffect* pListed : m_aEffects)
    {
        if (pListed->m_nCreator == creatorId)
            candidates.Add(pListed);
    }
    for (CGameEffect* pCandidate : candidates)
    {
        if (m_aEffects.IndexOf(pCandidate) < 0 || pCandidate->m_nCreator != creatorId ||
            pCandidate->m_bRemoveInProgress != 0)
            continue;
        RemoveEffect(pCandidate);
    }
}

void CGameObject_Effects::Clear()
{
    if (!m_aEffects.IsEmpty() && m_pOwner != nullptr)
        m_pOwner->RemoveAllEffects();
    // The object is leaving play and its slot may be reused: what RemoveAllEffects keeps (permanent kept
    // effects, refused removals) is dropped without handlers rather than passed on to the next object.
    DeleteAll(m_aEffects);
    m_aTargets.SetSize(0);
    DeleteAll(m_aPending);
    DeleteAll(m_aDelayed);
}

// ---- Queries ------------------------------------------------------------------------------------------------

bool CGameObject_Effects::HasEffectWithSpellId(int32_t spellId) const
{
    if (spellId == -1)
        return false;
    for (const CGameEffect* pListed : m_aEffects)
    {
        if (pListed->m_nSpellId == spellId)
            return true;
    }
    return false;
}

bool CGameObject_Effects::IsListed(const CGameEffect* pEffect) const
{
    for (const CGameEffect* pListed : m_aEffects)
    {
        if (pListed == pEffect)
            return true;
    }
    return false;
}

CGameEffect* CGameObject_Effects::GetEffectAt(int32_t index) const
{
    return index >= 0 && index < m_aEffects.GetCount() ? m_aEffects[index] : nullptr;
}

CGameEffect* CGameObject_Effects::FindEffect(uint16_t type, int32_t rowIndex) const
{
    for (CGameEffect* pListed : m_aEffects)
    {
        if (pListed->m_nType == type && (rowIndex == -1 || pListed->m_nRowIndex == rowIndex))
            return pListed;
    }
    return nullptr;
}

CGameEffect* CGameObject_Effects::FindEffectByRow(int32_t row, int32_t rowIndex) const
{
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kEffectTable) : nullptr;
    int32_t type = 0;
    if (pTable == nullptr || !pTable->GetInt(row, kEffectIdColumn, type))
        return nullptr;
    return FindEffect(uint16_t(type), rowIndex);
}

// ---- Targets ------------------------------------------------------------------------------------------------

void CGameObject_Effects::AddTarget(uint32_t objectId)
{
    m_aTargets.AddUnique(objectId);
}

void CGameObject_Effects::ForgetTarget(uint32_t objectId)
{
    CGameObject* pTarget = FindObject(objectId);
    CGameObject_Effects* pTargetEffects = pTarget != nullptr ? pTarget->GetEffects() : nullptr;
    if (pTargetEffects == nullptr || m_aTargets.IsEmpty() || m_pOwner == nullptr)
        return;
    const uint32_t ownerId = m_pOwner->GetObjectId();
    for (const CGameEffect* pOnTarget : pTargetEffects->m_aEffects)
    {
        if (pOnTarget->m_nCreator == ownerId)
            return;
    }
    const int32_t index = m_aTargets.IndexOf(objectId);
    if (index >= 0)
        m_aTargets.RemoveAt(index);
}

uint32_t CGameObject_Effects::GetTargetAt(int32_t index) const
{
    return index >= 0 && index < m_aTargets.GetCount() ? m_aTargets[index] : 0xFFFFFFFFu;
}

// ---- Per frame ----------------------------------------------------------------------------------------------

bool CGameObject_Effects::HasExpired(const CGameEffect* pEffect)
{
    uint32_t day = 0;
    uint32_t ms = 0;
    pEffect->GetExpiry(day, ms);
    return pEffect->m_fDuration != -1.0f && NowIsLaterThan(pEffect, day, ms);
}

void CGameObject_Effects::Update(uint32_t /*day*/, uint32_t /*time*/)
{
    // Last first, each once; handlers may remove further effects, so each is looked up again (an
    // effect removed meanwhile keeps its address until the scope ends, so the look-up cannot mistake a
    // newcomer for it).
    const ListScope scope;
    CQorArrayList<CGameEffect*> listed(m_aEffects);
    for (int32_t i = listed.GetCount() - 1; i >= 0; --i)
    {
        CGameEffect* pEffect = listed[i];
        if (m_aEffects.IndexOf(pEffect) < 0)
            continue;
        const uint16_t durationType = pEffect->GetDurationType();
        if (durationType == 1 || durationType == 6)
        {
            if (HasExpired(pEffect))
                RemoveEffectById(pEffect->m_nId, 0);
        }
        else if (durationType == 5 || durationType == 7)
        {
            if (HasExpired(pEffect))
            {
                RemoveEffectById(pEffect->m_nId, 0);
                continue;
            }
            uint32_t pulseDay = 0;
            uint32_t pulseMs = 0;
            pEffect->GetSecondTime(pulseDay, pulseMs);
            if (!NowIsLaterThan(pEffect, pulseDay, pulseMs))
                continue;
            uint32_t nowDay = 0;
            uint32_t nowMs = 0;
            NowOf(pEffect, nowDay, nowMs);
            AddSeconds(pEffect, nowDay, nowMs, pEffect->m_fPulsePeriod, pulseDay, pulseMs);
            pEffect->SetSecondTime(pulseDay, pulseMs);
            // A pulse whose effect went during the pulse (a death it caused) has nothing left to end.
            if (ForwardPulse(m_pOwner, pEffect) == 1 && m_aEffects.IndexOf(pEffect) >= 0 &&
                pEffect->m_bRemoveInProgress == 0)
                RemoveEffect(pEffect);
        }
    }

    CQorArrayList<CGameEffect*> delayed(m_aDelayed);
    for (int32_t i = delayed.GetCount() - 1; i >= 0; --i)
    {
        CGameEffect* pEffect = delayed[i];
        const int32_t index = m_aDelayed.IndexOf(pEffect);
        if (index < 0)
            continue;
        uint32_t dueDay = 0;
        uint32_t dueMs = 0;
        pEffect->GetDueTime(dueDay, dueMs);
        if (!NowIsLaterThan(pEffect, dueDay, dueMs))
            continue;
        m_aDelayed.RemoveAt(index);
        pEffect->m_fDelay = 0.0f;
        ApplyEffect(pEffect, 0, 0);
    }
}

// ---- Saved form ---------------------------------------------------------------------------------------------

int CGameObject_Effects::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (m_nEffectListPosition != 0 &&
        pGFF->WriteFieldWord(pStruct, uint16_t(m_nEffectListPosition), "EffectListPosition") == 0)
        return 0;
    CResList list;
    if (pGFF->AddListField(&list, pStruct, "EffectList") == 0)
        return 0;
    for (const CGameEffect* pEffect : m_aEffects)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, 0) == 0 || pEffect->Save(pGFF, &element) == 0)
            return 0;
    }
    return 1;
}

int CGameObject_Effects::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    m_nEffectListPosition = int16_t(pGFF->ReadFieldWord(pStruct, "EffectListPosition", nullptr, 0));
    const CResListElements list(*pGFF, pStruct, "EffectList");
    if (!list.Found())
        return 1;
    for (CResListElement element : list)
    {
        if (!element.IsValid())
            continue;
        CGameEffect* pEffect = new CGameEffect(0);
        pEffect->Load(pGFF, &element);
        m_aPending.Add(pEffect);
    }
    return 1;
}
