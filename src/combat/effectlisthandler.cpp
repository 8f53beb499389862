#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"
#include "creatures/creature.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A float parameter as a whole count, cut toward 0 and held within the int range (NaN counts as 0).
int64_t WholeCount(float value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? 0 : (value > 0.0f ? std::numeric_limits<int32_t>::max()
                                                     : std::numeric_limits<int32_t>::min());
    const double cut = std::trunc(double(value));
    return int64_t(std::clamp(cut, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}
} // namespace

int32_t CEffectListHandler::OnApplyEffectFocusPackets(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const int64_t count = int64_t(pCreature->GetFocusPackets()) + WholeCount(pEffect->GetFloat(0));
    pCreature->SetFocusPackets(int32_t(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max())));
    return 1;
}

int32_t CEffectListHandler::OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t /*loading*/)
{
    if (pEffect != nullptr && pEffect->m_nType == kTypeFocusPackets)
        return OnApplyEffectFocusPackets(pObject, pEffect);
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffect(CGameObject* /*pObject*/, CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnPulseEffect(CGameObject* /*pObject*/, CGameEffect* /*pEffect*/)
{
    return 0;
}
