// Meter, stat and style effects: health, chi and focus changes, stats and style modifiers.
#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A float parameter as a whole count, cut toward 0 and held within the int range (NaN counts as 0).
int64_t FocusPacketWholeCount(float value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? 0 : (value > 0.0f ? std::numeric_limits<int32_t>::max()
                                                     : std::numeric_limits<int32_t>::min());
    const double cut = std::trunc(double(value));
    return int64_t(std::clamp(cut, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}
} // namespace

// The creature's focus meter drains in as many more portions as float 0 says (whole numbers; the count never
// drops below 0). The change is permanent: the effect is not kept.
int32_t CEffectListHandler::OnApplyEffectFocusPackets(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                      CGameEffect* pEffect, int32_t /*restoring*/)
{
    CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const int64_t count = int64_t(pCreature->GetFocusPackets()) + FocusPacketWholeCount(pEffect->GetFloat(0));
    pCreature->SetFocusPackets(int32_t(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max())));
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectDamageOverTime(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectDamageOverTime(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnPulseEffectDamageOverTime(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectPeriodic(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                  CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectPeriodic(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                   CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnPulseEffectPeriodic(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                  CGameEffect* /*pEffect*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectStatChange(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectStatModifyBase(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectStatModifyBase(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectIntimidateBonus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectIntimidateBonus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                          CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectIntuitionBonus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectIntuitionBonus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectCharmBonus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectCharmBonus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                     CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectHenchmanBoost(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                       CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectHenchmanBoost(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnPulseEffectHenchmanBoost(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                       CGameEffect* /*pEffect*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectStyleDescriptorMod(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                            CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectStyleDescriptorMod(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                             CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectHenchmanAssist(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectHenchmanAssist(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectHenchmanGift(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                      CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectHenchmanGift(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                       CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnPulseEffectHenchmanGift(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                      CGameEffect* /*pEffect*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectFocusDamage(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                     CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectFocusTimeFactor(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectFocusInvulnerable(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                           CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectFocusVulnerable(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectFocusDazed(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectPercentRestore(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

void CEffectListHandler::RegisterMeterHandlers(CEffectListHandler* pHandler)
{
    pHandler->SetHandlers(3, &CEffectListHandler::OnApplyEffectDamageOverTime, &CEffectListHandler::OnRemoveEffectDamageOverTime,
                          &CEffectListHandler::OnPulseEffectDamageOverTime);
    pHandler->SetHandlers(6, &CEffectListHandler::OnApplyEffectPeriodic, &CEffectListHandler::OnRemoveEffectPeriodic,
                          &CEffectListHandler::OnPulseEffectPeriodic);
    pHandler->SetHandlers(13, &CEffectListHandler::OnApplyEffectStatChange, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(19, &CEffectListHandler::OnApplyEffectStatModifyBase, &CEffectListHandler::OnRemoveEffectStatModifyBase,
                          nullptr);
    pHandler->SetHandlers(25, &CEffectListHandler::OnApplyEffectIntimidateBonus, &CEffectListHandler::OnRemoveEffectIntimidateBonus,
                          nullptr);
    pHandler->SetHandlers(26, &CEffectListHandler::OnApplyEffectIntuitionBonus, &CEffectListHandler::OnRemoveEffectIntuitionBonus,
                          nullptr);
    pHandler->SetHandlers(27, &CEffectListHandler::OnApplyEffectCharmBonus, &CEffectListHandler::OnRemoveEffectCharmBonus,
                          nullptr);
    pHandler->SetHandlers(30, &CEffectListHandler::OnApplyEffectHenchmanBoost, &CEffectListHandler::OnRemoveEffectHenchmanBoost,
                          &CEffectListHandler::OnPulseEffectHenchmanBoost);
    pHandler->SetHandlers(31, &CEffectListHandler::OnApplyEffectStyleDescriptorMod, &CEffectListHandler::OnRemoveEffectStyleDescriptorMod,
                          nullptr);
    pHandler->SetHandlers(33, &CEffectListHandler::OnApplyEffectHenchmanAssist, &CEffectListHandler::OnRemoveEffectHenchmanAssist,
                          nullptr);
    pHandler->SetHandlers(34, &CEffectListHandler::OnApplyEffectHenchmanGift, &CEffectListHandler::OnRemoveEffectHenchmanGift,
                          &CEffectListHandler::OnPulseEffectHenchmanGift);
    pHandler->SetHandlers(35, &CEffectListHandler::OnApplyEffectFocusPackets, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(41, &CEffectListHandler::OnApplyEffectFocusDamage, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(42, &CEffectListHandler::OnApplyEffectFocusTimeFactor, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(43, &CEffectListHandler::OnApplyEffectFocusInvulnerable, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(44, &CEffectListHandler::OnApplyEffectFocusVulnerable, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(45, &CEffectListHandler::OnApplyEffectFocusDazed, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(47, &CEffectListHandler::OnApplyEffectPercentRestore, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
}
