#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"

void CEffectListHandler::Initialize()
{
    m_pApply = std::make_unique<std::array<ApplyHandler, kTypeCount>>();
    m_pRemove = std::make_unique<std::array<RemoveHandler, kTypeCount>>();
    m_pPulse = std::make_unique<std::array<PulseHandler, kTypeCount>>();
    m_pApply->fill(nullptr);
    m_pRemove->fill(nullptr);
    m_pPulse->fill(nullptr);
    RegisterStatusHandlers(this);
    RegisterMeterHandlers(this);
    RegisterCompoundHandlers(this);
    RegisterPresentationHandlers(this);
}

void CEffectListHandler::SetHandlers(uint16_t type, ApplyHandler apply, RemoveHandler remove, PulseHandler pulse)
{
    if (type == 0 || type >= kTypeCount)
        return;
    (*m_pApply)[type] = apply;
    (*m_pRemove)[type] = remove;
    (*m_pPulse)[type] = pulse;
}

int32_t CEffectListHandler::OnRemoveEffectNone(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                               CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading)
{
    const ApplyHandler handler = pEffect != nullptr ? GetApplyHandler(pEffect->m_nType) : nullptr;
    return handler != nullptr ? handler(this, pObject, pEffect, loading) : 1;
}

int32_t CEffectListHandler::OnRemoveEffect(CGameObject* pObject, CGameEffect* pEffect)
{
    const RemoveHandler handler = pEffect != nullptr ? GetRemoveHandler(pEffect->m_nType) : nullptr;
    return handler != nullptr ? handler(this, pObject, pEffect) : 1;
}

int32_t CEffectListHandler::OnPulseEffect(CGameObject* pObject, CGameEffect* pEffect)
{
    const PulseHandler handler = pEffect != nullptr ? GetPulseHandler(pEffect->m_nType) : nullptr;
    return handler != nullptr ? handler(this, pObject, pEffect) : 1;
}
