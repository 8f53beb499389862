/*
 * Holds a current value between 0 and a maximum and drains it at a rate derived from that maximum
 * and the packet count. SetMaximum, SetPackets and LoadBase each refresh the rate, because Decay
 * uses the stored one. SetCurrent clamps against the maximum, so the maximum has to be in place
 * first. Raising the maximum through SetMaximumWithEffects also gives table effects to the owner,
 * which is looked up by object id; loading applies none.
 */
#include "creatures/statmeter.h"

#include "base/qordebug.h"
#include "base/resgff.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "platform/crt/crt.h"
#include "screens/panelfloatingcombat.h"

#include <algorithm>
#include <cmath>

namespace statmeter
{
// The first float past the integers: a packet count stays below it.
constexpr float kPacketLimit = 2147483648.0f;

// A value read from a file: anything but a finite number at or above 0 is 0.
float SaneMeterValue(float value)
{
    // NaN would fail the comparison by itself, but positive infinity would pass it, hence the
    // finite test.
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

// Floats and ints of the focus-state part of the "Focus" struct.
struct CFocusFloatField
{
    const char* label;
    float CStatMeter::*value;
};
// Shared by LoadFocus and SaveFocus, so a row added here is both read and written.
const CFocusFloatField kFocusFloats[] = {
    {"TIMEFACTOR", &CStatMeter::m_fTimeFactor},
    {"DAMAGE", &CStatMeter::m_fDamage},
    {"SWING", &CStatMeter::m_fSwing},
    {"DAZED", &CStatMeter::m_fDazed},
};
} // namespace statmeter

using namespace statmeter;

CStatMeter::CStatMeter() : m_nOwner(OBJECT_INVALID) {}

void CStatMeter::UpdateRate()
{
    // The rate is one packet's share of the maximum: 100 in 4 packets gives 25. Without packets it
    // is 0, which avoids the division and makes Decay drain nothing.
    m_fRate = m_fPackets != 0.0f ? m_fMaximum / m_fPackets : 0.0f;
}

void CStatMeter::SetMaximum(float value)
{
    // Taken against the old maximum, so it must come before the assignment. With maximum 100 and
    // current 60, a new maximum of 80 leaves 40 and one of 120 gives 80.
    const float difference = value - m_fMaximum;
    m_fMaximum = value > 0.0f ? value : 0.0f;
    // Follows the new maximum because SetCurrent clamps to it; with the old one a full meter could
    // not rise.
    SetCurrent(m_fCurrent + difference);
    UpdateRate();

    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pPlayer == nullptr || pGui == nullptr || pPlayer->GetObjectId() != m_nOwner)
        return;
    if (auto* pHud = pGui->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat))
        pHud->m_bRelayoutBars = 1;
}

void CStatMeter::SetMaximumWithEffects(float value, int32_t apply)
{
    if (apply != 0)
    {
        CGameObject* pOwner = GameObjectServices::FindObject(m_nOwner);
        // Runs while m_fMaximum still holds the old capacity, which is the lower bound of the
        // crossing.
        if (CCreature* pCreature = pOwner != nullptr ? pOwner->AsCreature() : nullptr)
            ApplyFocusThresholdEffects(pCreature, crt::FloatToInt(m_fMaximum), crt::FloatToInt(value));
    }
    SetMaximum(value);
}

void CStatMeter::SetPackets(int32_t count)
{
    m_fPackets = count > 0 ? float(count) : 0.0f;
    UpdateRate();
}

void CStatMeter::Decay(float dt, int32_t fast)
{
    // At a rate of 25, one second takes 5 when fast and 0.25 otherwise.
    SetCurrent(m_fCurrent - m_fRate * dt * (fast != 0 ? kFastDecay : kSlowDecay));
}

void CStatMeter::SetCurrent(float value)
{
    m_fCurrent = value > 0.0f ? std::min(value, m_fMaximum) : 0.0f;
}

int32_t CStatMeter::ApplyFocusThresholdEffects(CCreature* pCreature, int32_t a, int32_t b)
{
    if (pCreature == nullptr)
        return 0;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    // An unchanged or lowered maximum crosses nothing and still returns 1. Earlier crossings are
    // not remembered, so falling below a threshold and rising past it again applies its row again.
    if (g_pRules == nullptr || pCampaign == nullptr || b <= a)
        return 1;
    const CFocusEffectTable& table = g_pRules->GetFocusEffects();
    for (int32_t row = 0; row < table.GetCount(); ++row)
    {
        const CFocusEffectRecord* pRecord = table.GetRecord(row);
        // From 50 to 100, a threshold of 50 is skipped and 75 and 100 are taken. Raising in two
        // steps, 50 to 75 and 75 to 100, therefore neither repeats nor misses a row.
        if (pRecord == nullptr || pRecord->m_nThreshold <= a || pRecord->m_nThreshold > b)
            continue;
        // The threshold's effect is the meter's gift: the creature takes it whatever would refuse it.
        g_bForcedEffectApplication = 1;
        if (CGameEffect* pEffect = pCampaign->CreateGameEffect(pRecord->m_nEffectRow, 0))
        {
            pEffect->SetFloat(0, pRecord->m_fParameter);
            pCreature->ApplyEffect(pEffect, 0, 0);
        }
        // Lowered in each round, even when no effect was created, so that effects applied later
        // elsewhere are not forced too.
        g_bForcedEffectApplication = 0;
    }
    return 1;
}

int CStatMeter::LoadBase(CResGFF* pGFF, CResStruct* pStruct)
{
    // Stored directly: SetMaximum would also shift the current value and could reach for the
    // display. It comes before SetCurrent below, which clamps to it.
    m_fMaximum = SaneMeterValue(pGFF->ReadFieldFloat(pStruct, "STAT_MAX", nullptr, 0.0f));
    // The count is set from an integer: one that is not a number or past the integers names no count.
    const float packets = pGFF->ReadFieldFloat(pStruct, "PACKETS", nullptr, 0.0f);
    m_fPackets = SaneMeterValue(packets);
    // NaN is looked for in the raw value because the cleaned one is already 0. A finite 3e9
    // survives the cleaning and is caught by the limit.
    if (std::isnan(packets) || m_fPackets >= kPacketLimit)
    {
        QOR_WARNING("CStatMeter::LoadBase(): focus packet count out of range, none taken");
        m_fPackets = 0.0f;
    }
    SetCurrent(SaneMeterValue(pGFF->ReadFieldFloat(pStruct, "STAT_CUR", nullptr, 0.0f)));
    UpdateRate();
    return 1;
}

int CStatMeter::SaveBase(CResGFF* pGFF, CResStruct* pStruct) const
{
    pGFF->WriteFloatUnlessDefault(pStruct, m_fMaximum, "STAT_MAX", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_fCurrent, "STAT_CUR", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_fPackets, "PACKETS", 0.0f);
    return 1;
}

int CStatMeter::LoadFocus(CResGFF* pGFF, CResStruct* pStruct)
{
    LoadBase(pGFF, pStruct);
    for (const CFocusFloatField& field : kFocusFloats)
    {
        const float value = pGFF->ReadFieldFloat(pStruct, field.label, nullptr, 0.0f);
        // Only finiteness is required here, so a negative value is kept, unlike in LoadBase.
        this->*field.value = std::isfinite(value) ? value : 0.0f;
    }
    m_bInvulnerable = pGFF->ReadFieldInt(pStruct, "INVUL", nullptr, 0);
    m_bVulnerable = pGFF->ReadFieldInt(pStruct, "VUL", nullptr, 0);
    return 1;
}

int CStatMeter::SaveFocus(CResGFF* pGFF, CResStruct* pStruct) const
{
    SaveBase(pGFF, pStruct);
    for (const CFocusFloatField& field : kFocusFloats)
        pGFF->WriteFloatUnlessDefault(pStruct, this->*field.value, field.label, 0.0f);
    pGFF->WriteIntUnlessDefault(pStruct, m_bInvulnerable, "INVUL", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_bVulnerable, "VUL", 0);
    return 1;
}
