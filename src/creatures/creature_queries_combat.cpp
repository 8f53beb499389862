// The creature's combat AI switches, its focus values and the damage a hit does to a meter: the least the
// fighting code and the scripts need of the combat AI until it plans by itself.
#include "creatures/creature.h"

#include "combat/combatai.h"
#include "creatures/creatureappearance.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <algorithm>

namespace
{
// Holds the switches that decide whether a creature's combat AI step may run, and answers small
// questions for fights, such as focus fill, the damage a meter takes and whether two creatures
// share a combat area. The switches are plain flags that UpdateCombatAI tests each time it is
// called. For a creature already in combat, changing them also resets its queue or its target at
// once. A forced jump goes to the front of the same AI action queue that other orders use.
constexpr float kForcedJumpRadius = 20.0f;
} // namespace

// The flag is stored even out of combat, where UpdateCombatAI can still find it later. Everything
// after the early return touches the running fight only.
void CCreature::SetCombatAISuspended(int32_t on)
{
    m_bCombatAISuspended = on != 0 ? 1 : 0;
    if (m_bInCombat == 0)
        return;
    if (on != 0)
    {
        // A held fighter lowers its guard and stands ready.
        if (HasStatus(kStatusBlocking))
            EndStatus17();
        m_bCombatAI = 0;
        m_nCombatAIState = 0;
        if (m_pAnimQueue)
            m_pAnimQueue->Flush(0, 0);
        ReturnToReady(-1.0f);
    }
    else
    {
        // Resuming starts from a clean choice: the old target is dropped and the change flag stays
        // raised until UpdateCombatAI next gets past its tests.
        m_bCombatAI = 1;
        m_Targeting.ClearTarget();
        m_bCombatAIChanged = 1;
    }
}

// Borrows the guard, queue and target handling of SetCombatAISuspended, then puts the suspended
// flag back, so the two switches are remembered separately.
void CCreature::SetDisableCombatAI(int32_t on)
{
    // Read before the call below, which overwrites it.
    const int32_t suspended = m_bCombatAISuspended;
    SetCombatAISuspended(on);
    m_bCombatAISuspended = suspended;
    m_bDisableCombatAI = on != 0 ? 1 : 0;
}

// Returns 1 when a step was taken and 0 when it was held back. The player needs m_bForceCombatAI;
// for others that flag overrides suspension, disabling and an inactive AI.
int32_t CCreature::UpdateCombatAI(float /*frameTime*/)
{
    if (HasStatus(kStatusDead) || HasStatus(kStatusDying) || FindAppearance() == nullptr)
        return 0;
    if (IsPlayer())
    {
        if (m_bForceCombatAI == 0)
            return 0;
    }
    else if (m_bForceCombatAI == 0 &&
             (m_bCombatAISuspended != 0 || m_bDisableCombatAI != 0 || m_AI.GetAIActive() == 0))
        return 0;
    // The step itself: a re-plan asked for is taken up.
    ++m_nCombatAISteps;
    m_bCombatAIChanged = 0;
    return 1;
}

// Returns the faction while neither test finds it neutral. Otherwise it strips the combat effect,
// flags and target and returns 0.
int32_t CCreature::LeaveFactionIfInvalid()
{
    const int32_t faction = m_AI.GetFaction();
    if (!IsNeutralFaction() && faction != kNeutralFaction)
        return faction;
    if (m_nCombatAIEffectId != 0)
        m_Effects.RemoveEffectById(m_nCombatAIEffectId, 0);
    m_nCombatAIEffectId = 0;
    m_nCombatAIFlags = 0;
    // The neutral behaviour's flags go with it.
    if (CCombatAI* pAI = FindCombatAI())
        pAI->ClearFlags();
    m_Targeting.ClearTarget();
    return 0;
}

void CCreature::SetFocusMaximum(float value)
{
    if (IsInFlaggedCombatArea())
        return;
    m_FocusMeter.SetMaximumWithEffects(value, 1);
}

float CCreature::GetFocusFillValue() const
{
    const float maximum = m_FocusMeter.GetMaximum();
    // Written as a negated test so that NaN is turned away along with zero and negative maximums,
    // before the division.
    if (!(maximum > 0.0f))
        return 0.0f;
    // The filled share counted in packets: 30 of 60 with 4 packets gives 2.0.
    return m_FocusMeter.GetCurrent() / maximum * float(GetFocusPackets());
}

float CCreature::ComputeStatDamage(int32_t meter, float amount, int32_t /*move*/, uint32_t /*attackerId*/,
                                   int32_t /*resist*/, int32_t /*shield*/, int32_t& blocked)
{
    // Resistances and block amounts come with a style's descriptor; without one neither takes anything off.
    const int32_t blockValue = 0;
    // With a block value of 0, an amount of zero or less ends here and counts as blocked. The
    // blocked argument is written nowhere else, so the caller must set it beforehand.
    if (float(blockValue) >= amount)
    {
        blocked = 1;
        return 0.0f;
    }
    float damage = amount;
    if (meter == 1)
        damage = std::min(damage, GetChi());
    else if (meter == 3)
        damage = std::min(damage, std::max(m_fDrunk, 0.0f));
    if (!(damage > 0.0f) || !IsPlayer())
        return damage;
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    const float factor = pOptions != nullptr ? pOptions->GetDamageTakenFactor() : 1.0f;
    // The player's hit is scaled but never falls below 1: 10 at a factor of 0.05 gives 0.5, which
    // becomes 1.
    return std::max(damage * factor, 1.0f);
}

int32_t CCreature::StartJumpFromEvent(const CAIActionTarget& record)
{
    const int32_t one = 1;
    // A valid target object wins over the coordinates, which are used only without one.
    if (record.m_nTargetObject != kInvalidObjectId)
        return m_AI.AddActionToFront(AI_ACTION_JUMP_TO_OBJECT, int16_t(record.m_nGroupId),
                                     {{AI_PARAM_OBJECT, &record.m_nTargetObject}, {AI_PARAM_INT, &one}}) != 0
                   ? 1
                   : 0;
    const float radius = kForcedJumpRadius;
    return m_AI.AddActionToFront(AI_ACTION_JUMP_TO_POINT, int16_t(record.m_nGroupId),
                                 {{AI_PARAM_FLOAT, &record.m_fTargetX},
                                  {AI_PARAM_FLOAT, &record.m_fTargetY},
                                  {AI_PARAM_FLOAT, &record.m_fTargetZ},
                                  {AI_PARAM_OBJECT, &record.m_nTargetArea},
                                  {AI_PARAM_INT, &one},
                                  {AI_PARAM_FLOAT, &radius}}) != 0
               ? 1
               : 0;
}

bool CCreature::SharesCombatAreaWith(const CCreature* pOther) const
{
    if (pOther == nullptr)
        return false;
    for (int32_t i = 0; i < m_TriggerIds.GetCount(); ++i)
    {
        const uint32_t id = m_TriggerIds[i];
        bool shared = false;
        for (int32_t j = 0; j < pOther->m_TriggerIds.GetCount() && !shared; ++j)
            shared = pOther->m_TriggerIds[j] == id;
        if (!shared)
            continue;
        CGameObject* pObject = GameObjectServices::FindObject(id);
        CTrigger* pTrigger = pObject != nullptr ? pObject->AsTrigger() : nullptr;
        const CTriggerCombatArea* pCombat = pTrigger != nullptr ? pTrigger->GetCombatArea() : nullptr;
        // A shared trigger that is no combat area, or is switched off, does not end the search; a
        // later one may still match.
        if (pCombat != nullptr && pCombat->IsOn())
            return true;
    }
    return false;
}

bool CCreature::SharesCombatAreaWithObject(uint32_t objectId) const
{
    // Placeables keep no trigger list, so only a creature can share a fight.
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return pObject != nullptr && SharesCombatAreaWith(pObject->AsCreature());
}

// Calls multiply together: 0.5 followed by 2.0 restores the old speed. The product is kept as a
// double and the float is derived from it each time.
void CCreature::ScaleTimeFactor(double factor)
{
    m_dAnimationSpeed *= factor;
    m_fAnimationSpeed = float(m_dAnimationSpeed);
}
