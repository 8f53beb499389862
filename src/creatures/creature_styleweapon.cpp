// The current style's weapons on the creature's weapon hooks: loaded and hung from the body model's
// "WeapHook<n>" parts, primaries first, then the secondaries on the hooks that are left.
#include "creatures/creature.h"

#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "scene/scene.h"
#include "story/camerabehaviormanager.h"
#include "world/trigger.h"

namespace
{
// Set when the creature leaves a temporary style: the next weapon update only clears it.
constexpr int kStatusLeftTempStyle = 87;
// A weapon follows its hook as an attach controller of this kind.
constexpr int kWeaponAttachKind = 3;
constexpr uint8_t kWeaponModelSlot = 255;
} // namespace

int32_t CCreature::CountCombatTriggers()
{
    int32_t count = 0;
    for (const uint32_t id : m_TriggerIds)
    {
        CGameObject* pObject = GameObjectServices::FindObject(id);
        const CTrigger* pTrigger = pObject != nullptr ? pObject->AsTrigger() : nullptr;
        if (pTrigger != nullptr && pTrigger->GetCombatArea() != nullptr)
            ++count;
    }
    return count;
}

void CCreature::UpdateStyleWeapon(int32_t force)
{
    if (const CPlayerCreature* pPlayer = AsPlayerCreature();
        pPlayer != nullptr && pPlayer->m_pCameraManager != nullptr &&
        pPlayer->m_pCameraManager->m_bTransitionFlag != 0)
        return;
    if (HasStatus(kStatusLeftTempStyle))
    {
        SetStatus(kStatusLeftTempStyle, 0, -1, 2.0f);
        return;
    }
    const size_t index = size_t(m_nCurrentStyleIndex < 0 ? 0 : m_nCurrentStyleIndex);
    CStyleDescriptor* pStyle = index < m_lstStyles.size() ? m_lstStyles[index].get() : nullptr;
    if (pStyle == nullptr || !pStyle->IsEnabled())
        return;
    if (force == 0 && (m_bInCombat == 0 || CountCombatTriggers() == 0))
        return;
    pStyle->LoadWeapon();

    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    size_t hook = 0;
    const auto hang = [&](const std::vector<std::shared_ptr<CAnimBase>>& weapons, int32_t count)
    {
        if (count > 0 && weapons.empty())
            QOR_ASSERT("A creature's style has weapons but the animbases are NULL.");
        for (const std::shared_ptr<CAnimBase>& pWeapon : weapons)
        {
            if (hook >= m_lstWeaponHooks.size())
                return;
            pWeapon->SetScene(g_pScene);
            Gob* pModel = pWeapon->GetModel(kWeaponModelSlot);
            if (pModel != nullptr && pBody != nullptr)
                pModel->CreateController(pBody, m_lstWeaponHooks[hook], kWeaponAttachKind, 0);
            ++hook;
        }
    };
    hang(pStyle->m_apWeapons, pStyle->m_nWeaponCount);
    hang(pStyle->m_apSecWeapons, pStyle->m_nSecWeaponCount);
}

void CCreature::DetachStyleWeapons()
{
    const size_t index = size_t(m_nCurrentStyleIndex < 0 ? 0 : m_nCurrentStyleIndex);
    CStyleDescriptor* pStyle = index < m_lstStyles.size() ? m_lstStyles[index].get() : nullptr;
    if (pStyle == nullptr || !pStyle->IsEnabled())
        return;
    for (const auto* pWeapons : {&pStyle->m_apWeapons, &pStyle->m_apSecWeapons})
        for (const std::shared_ptr<CAnimBase>& pWeapon : *pWeapons)
        {
            pWeapon->SetScene(nullptr);
            if (Gob* pModel = pWeapon->GetModel(kWeaponModelSlot))
                pModel->SetController(nullptr, false);
        }
    if (m_nAlwaysPacking == 0)
        pStyle->ReleaseWeapon();
}

void CCreature::SetStyleWeaponsOpen(int32_t open)
{
    const size_t index = size_t(m_nCurrentStyleIndex < 0 ? 0 : m_nCurrentStyleIndex);
    CStyleDescriptor* pStyle = index < m_lstStyles.size() ? m_lstStyles[index].get() : nullptr;
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pStyle == nullptr || !pStyle->IsEnabled() || pBody == nullptr)
        return;
    constexpr int32_t kOpenFlags = 3;
    for (const std::shared_ptr<CAnimBase>& pWeapon : pStyle->m_apWeapons)
    {
        if (Gob* pModel = pWeapon != nullptr ? pWeapon->GetModel(kWeaponModelSlot) : nullptr)
            pModel->PlayAnimation(open != 0 ? "open" : "closed", 1.0f, kOpenFlags, 0.0f, -1.0f, nullptr);
    }
}
