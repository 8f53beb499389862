// Healing from chi: while status 5 holds, the creature turns chi into health at its style's pace, and the
// player shares what it heals with its active henchman.
#include "creatures/creature.h"

#include "combat/crusteffect.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "sound/soundcue.h"

#include <cmath>

namespace
{
constexpr int32_t kCrustHealing = 10;
constexpr int32_t kCrustNoChi = 180;
constexpr int32_t kFloatyWarning = 14;
constexpr int32_t kTextNoChi = 113474;

void StartCrustUnlessPresent(uint32_t ownerId, int32_t row)
{
    if (CCrustEffect::Find(ownerId, row) == nullptr)
        CCrustEffect::Create(row, ownerId, 0, -2, 1, 0, 1);
}
} // namespace

void CCreature::UpdateHealing()
{
    if (!HasStatus(kStatusHealing))
    {
        if (m_bHealCrust != 0)
        {
            CCrustEffect::End(CCrustEffect::Find(GetObjectId(), kCrustHealing));
            m_bHealCrust = 0;
        }
        return;
    }
    // The pace is the current style's own ("HEALSPEED", "CHIHEALCOST", which level-ups raise); a creature
    // without a current style heals at no pace (it keeps the status and pays nothing).
    const CStyleDescriptor* pStyle = nullptr;
    if (m_nCurrentStyleIndex >= 0 && size_t(m_nCurrentStyleIndex) < m_lstStyles.size())
        pStyle = m_lstStyles[size_t(m_nCurrentStyleIndex)].get();
    const float healSpeed = pStyle != nullptr ? pStyle->m_fHealSpeed : 0.0f;
    const float chiCost = pStyle != nullptr ? pStyle->m_fChiHealCost : 0.0f;
    const float healthStep = float(GetHealthBase()) * healSpeed * 0.01f * GetFrameSeconds();
    const float chiStep = chiCost * healthStep;

    if (crt::FloatToInt(m_fChi) <= 0 || GetHealth() >= GetHealthBase() || IsDeadOrDying() || m_fHealth < 1.0f)
    {
        SetStatus(kStatusHealing, 0, -1, 2.0f);
        ShareHealingWithHenchman(0.0f);
        if (crt::FloatToInt(m_fChi) < 1 && m_bInCombat != 0)
        {
            AddFloatyStrRef(GetObjectId(), kFloatyWarning, kTextNoChi);
            StartCrustUnlessPresent(GetObjectId(), kCrustNoChi);
        }
    }
    else
    {
        m_fHealAccumHealth += healthStep;
        m_fHealAccumChi += chiStep;
        if (m_fHealAccumHealth >= 1.0f && m_fHealAccumChi >= 1.0f)
        {
            float health = std::floor(m_fHealAccumHealth);
            float chi = std::floor(m_fHealAccumChi);
            // Short of chi: heal as much as the chi left pays for.
            if (m_fChi < chi)
            {
                health = std::floor(m_fChi * health / chi);
                chi = m_fChi;
            }
            SetHealth(m_fHealth + health, 0);
            SetChi(m_fChi - chi);
            ShareHealingWithHenchman(health);
            m_fHealAccumHealth -= health;
            m_fHealAccumChi -= chi;
        }
        if (m_bHealCrust == 0)
        {
            StartCrustUnlessPresent(GetObjectId(), kCrustHealing);
            m_bHealCrust = 1;
        }
    }
    if (m_pVoiceCue == nullptr || !m_pVoiceCue->IsPlaying())
    {
        if (m_pVoiceCue == nullptr)
            m_pVoiceCue = std::make_unique<CSoundCue>();
        m_SoundSource.PlayCue(m_pVoiceCue.get(), "Heal", -1, -1.0f, 0);
    }
}

void CCreature::ShareHealingWithHenchman(float amount)
{
    CPlayerCreature* pPlayer = AsPlayerCreature();
    if (pPlayer == nullptr)
        return;
    uint32_t id = kInvalidObjectId;
    pPlayer->GetActiveHenchmanId(&id);
    // A henchman deleted meanwhile resolves to no object.
    CGameObject* pObject = GameObjectServices::FindObject(id);
    CCreature* pHenchman = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pHenchman == nullptr || pHenchman == this)
        return;
    if (!pHenchman->IsDeadOrDying() && m_fHealth >= 1.0f && amount > 0.0f &&
        pHenchman->GetHealth() < pHenchman->GetHealthBase())
    {
        pHenchman->SetStatus(kStatusHealing, 0, -1, 2.0f);
        pHenchman->SetHealth(pHenchman->GetHealthValue() + amount, 1);
        StartCrustUnlessPresent(pHenchman->GetObjectId(), kCrustHealing);
        return;
    }
    CCrustEffect::End(CCrustEffect::Find(pHenchman->GetObjectId(), kCrustHealing));
}
