#include "combat/combatservices.h"

#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "objects/gameobjectservices.h"

int32_t g_anFocusModeWords[2] = {0, 0};

namespace
{
ICombatServices g_DefaultCombatServices;
ICombatServices* g_pCombatServices = nullptr;
} // namespace

ICombatServices& GetCombatServices()
{
    return g_pCombatServices != nullptr ? *g_pCombatServices : g_DefaultCombatServices;
}

void SetCombatServices(ICombatServices* services)
{
    g_pCombatServices = services;
}

void ICombatServices::UpdateTargeting(CCreature& creature)
{
    // A target that has left the registry (deleted meanwhile) is no target any more.
    if (CPlayerCreature* pPlayer = creature.AsPlayerCreature())
    {
        const uint32_t id = pPlayer->GetCurrentTargetId();
        if (id != kInvalidObjectId && GameObjectServices::FindObject(id) == nullptr)
            pPlayer->SetCurrentTargetId(kInvalidObjectId);
        return;
    }
    if (creature.m_nTargetId != kInvalidObjectId && GameObjectServices::FindObject(creature.m_nTargetId) == nullptr)
        creature.m_nTargetId = kInvalidObjectId;
}

uint32_t ICombatServices::GetLockedTargetId(const CCreature& /*creature*/)
{
    return kInvalidObjectId;
}

void ICombatServices::SetCombatAITarget(CCreature& /*attacker*/, CCreature* /*pTarget*/, int32_t /*attacking*/) {}

void ICombatServices::StartAttack(CCreature& /*attacker*/) {}

void ICombatServices::StopAttack(CCreature& /*attacker*/) {}

void ICombatServices::StopBlocking(CCreature& creature)
{
    creature.StopBlocking(1);
}

bool ICombatServices::HasPendingAction(const CCreature& /*creature*/)
{
    return false;
}

bool ICombatServices::IsActing(CCreature& /*creature*/, int32_t /*reset*/)
{
    return false;
}

void ICombatServices::ResetCombatAI(CCreature& creature)
{
    creature.m_nCombatAIState = 0;
}

void ICombatServices::AddAttacker(CCreature& /*target*/, CCreature& /*attacker*/) {}

void ICombatServices::NotifyCombatManager(CCreature& /*creature*/, int32_t /*notification*/)
{
}

bool ICombatServices::FindScriptedMove(int32_t /*index*/, bool* pending)
{
    if (pending != nullptr)
        *pending = false;
    return false;
}

void ICombatServices::StartScriptedMove(int32_t /*index*/) {}

void ICombatServices::RemoveScriptedMove(int32_t /*index*/) {}

bool ICombatServices::HasStyleRecord(uint32_t styleId)
{
    return CStyleTable::Shared().GetRecord(styleId) != nullptr;
}

void ICombatServices::GetStyleCrustRows(uint32_t styleId, int32_t* pReadyRow, int32_t* pIdleRow)
{
    const CStyleTableEntry* pRecord = CStyleTable::Shared().GetRecord(styleId);
    if (pReadyRow != nullptr)
        *pReadyRow = pRecord != nullptr ? pRecord->m_nCrustRow1 : 0;
    if (pIdleRow != nullptr)
        *pIdleRow = pRecord != nullptr ? pRecord->m_nCrustRow2 : 0;
}

void ICombatServices::ClearFocusModeGlobals()
{
    g_anFocusModeWords[0] = 0;
    g_anFocusModeWords[1] = 0;
}

void ICombatServices::StartStyleSwitchAnimations(CCreature& creature, const CAnimQueueEntry& entry)
{
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->StartStyleSwitchAnimations(entry.m_nStyle, entry.m_nStyleLevel, entry.m_nMove, 0);
}

void ICombatServices::FinishStyleSwitchAnimations(CCreature& creature, const CAnimQueueEntry& entry)
{
    // The entry was queued by index; the list may have changed since, so it must still name the style.
    if (entry.m_nStyle < 0 || creature.GetStyleIdAt(entry.m_nMove) != entry.m_nStyle)
    {
        QOR_WARNING("ICombatServices::FinishStyleSwitchAnimations(): the switch names no known style; the "
                    "style stays.");
        return;
    }
    creature.SelectStyleIndex(entry.m_nMove, entry.m_nStyle, 0);
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->FinishStyleSwitchAnimations(entry.m_nStyle, entry.m_nStyleLevel);
}

void ICombatServices::StepPushRecord(CCreature& /*creature*/, CPushRecord& /*record*/) {}

void ICombatServices::StartCombat(CCreature& creature)
{
    // Without a combat AI of its own the fighter starts from a clean state.
    ResetCombatAI(creature);
}

// The built-in fighters have no combat AI object to own.
void ICombatServices::SetCombatAIOwner(CCreature& /*creature*/) {}

void ICombatServices::RestartCombatAI(CCreature& creature)
{
    ResetCombatAI(creature);
}

void ICombatServices::LoadStyleData(CCreature& /*creature*/) {}

void ICombatServices::ReapplyStyle(CCreature& /*creature*/, CStyleDescriptor& style, int32_t appearance)
{
    style.LoadResistances(appearance);
}
