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
// Hanging, detaching and opening all fetch a weapon's model by this number, so they have to agree
// on it.
constexpr uint8_t kWeaponModelSlot = 255;
} // namespace

int32_t CCreature::CountCombatTriggers()
{
    return m_TriggerIds.CountCombatTriggers(0);
}

// A nonzero force skips only the combat test. A camera transition, the status left by a temporary
// style and a disabled style still stop the update.
void CCreature::UpdateStyleWeapon(int32_t force)
{
    // Tested before the status below, so an update refused during a transition does not use that
    // status up.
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
    // Without force both conditions are needed: the creature is in combat and has at least one
    // combat trigger.
    if (force == 0 && (m_bInCombat == 0 || CountCombatTriggers() == 0))
        return;
    // Comes first because the weapon sets and loaded counts read below belong to the loaded
    // weapons.
    pStyle->LoadWeapon();

    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    // Shared by both calls of the lambda, so the secondaries go on where the primaries stopped.
    // With three hooks and two primaries, the first secondary takes hook 2 and a second one gets
    // none.
    size_t hook = 0;
    const auto hang = [&](const std::shared_ptr<CCdWeaponSet>& pWeapons, int32_t count)
    {
        // Only reports the mismatch; the test below is what ends the call for a missing set.
        if (count > 0 && pWeapons == nullptr)
            QOR_ASSERT("A creature's style has weapons but the animbases are NULL.");
        if (pWeapons == nullptr)
            return;
        for (const std::unique_ptr<CAnimBase>& pWeapon : pWeapons->m_apModels)
        {
            // Weapons beyond the last hook are neither placed in the scene nor attached.
            if (hook >= m_lstWeaponHooks.size())
                return;
            pWeapon->SetScene(g_pScene);
            Gob* pModel = pWeapon->GetModel(kWeaponModelSlot);
            if (pModel != nullptr && pBody != nullptr)
                pModel->CreateController(pBody, m_lstWeaponHooks[hook], kWeaponAttachKind, 0);
            // The hook is used up even if the weapon had no model to attach, so each weapon keeps
            // the hook of its position.
            ++hook;
        }
    };
    hang(pStyle->GetWeapons(), pStyle->GetLoadedWeaponCount());
    hang(pStyle->GetSecWeapons(), pStyle->GetLoadedSecWeaponCount());
    // The weapons sweep with the body: their trees become the fighter's children.
    if (m_pFighterShapes != nullptr)
        m_pFighterShapes->SetWeaponTrees(pStyle->GetWeapons(), pStyle->GetSecWeapons());
}

// Undoes UpdateStyleWeapon for both sets: each weapon leaves the scene and its model drops the
// controller that tied it to the hook.
void CCreature::DetachStyleWeapons()
{
    const size_t index = size_t(m_nCurrentStyleIndex < 0 ? 0 : m_nCurrentStyleIndex);
    CStyleDescriptor* pStyle = index < m_lstStyles.size() ? m_lstStyles[index].get() : nullptr;
    if (pStyle == nullptr || !pStyle->IsEnabled())
        return;
    for (const std::shared_ptr<CCdWeaponSet>* pWeapons : {&pStyle->GetWeapons(), &pStyle->GetSecWeapons()})
    {
        if (*pWeapons == nullptr)
            continue;
        for (const std::unique_ptr<CAnimBase>& pWeapon : (*pWeapons)->m_apModels)
        {
            pWeapon->SetScene(nullptr);
            if (Gob* pModel = pWeapon->GetModel(kWeaponModelSlot))
                pModel->SetController(nullptr, false);
        }
    }
    // When m_nAlwaysPacking is nonzero the weapons are only detached: they are not released, and
    // the fighter's shapes keep their weapon trees.
    if (m_nAlwaysPacking == 0)
    {
        pStyle->ReleaseWeapon();
        if (m_pFighterShapes != nullptr)
            m_pFighterShapes->ClearWeaponTrees();
    }
}

void CCreature::SetStyleWeaponsOpen(int32_t open)
{
    const size_t index = size_t(m_nCurrentStyleIndex < 0 ? 0 : m_nCurrentStyleIndex);
    CStyleDescriptor* pStyle = index < m_lstStyles.size() ? m_lstStyles[index].get() : nullptr;
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    // The body is not used further down, but without one the weapons are left as they are.
    if (pStyle == nullptr || !pStyle->IsEnabled() || pBody == nullptr)
        return;
    constexpr int32_t kOpenFlags = 3;
    const float emitters = open != 0 ? 1.0f : 0.0f;
    if (pStyle->GetWeapons() != nullptr)
    {
        for (const std::unique_ptr<CAnimBase>& pWeapon : pStyle->GetWeapons()->m_apModels)
        {
            if (Gob* pModel = pWeapon != nullptr ? pWeapon->GetModel(kWeaponModelSlot) : nullptr)
            {
                // The primaries get all three changes together: the "open" or "closed" animation,
                // the emitters and the trails.
                pModel->PlayAnimation(open != 0 ? "open" : "closed", 1.0f, kOpenFlags, 0.0f, -1.0f, nullptr);
                pModel->SetEmittersSwitch(emitters);
                Gob::ShowWeaponTrails(pModel, open != 0);
            }
        }
    }
    // The secondary weapons only light up or go dark.
    if (pStyle->GetSecWeapons() != nullptr)
    {
        for (const std::unique_ptr<CAnimBase>& pWeapon : pStyle->GetSecWeapons()->m_apModels)
            if (Gob* pModel = pWeapon != nullptr ? pWeapon->GetModel(kWeaponModelSlot) : nullptr)
                pModel->SetEmittersSwitch(emitters);
    }
}
