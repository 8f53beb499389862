// Presentation effects: floating texts, crusts, shrinking, markers and debug pulses.
#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"
#include "objects/gameobject.h"

int32_t CEffectListHandler::OnApplyEffectFloaty(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectCrust(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                               CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectShrink(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnPulseEffectShrink(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                CGameEffect* /*pEffect*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectProximityMarker(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectDebugPulse(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnPulseEffectDebugPulse(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/)
{
    return 0;
}

void CEffectListHandler::RegisterPresentationHandlers(CEffectListHandler* pHandler)
{
    pHandler->SetHandlers(18, &CEffectListHandler::OnApplyEffectFloaty, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(38, &CEffectListHandler::OnApplyEffectCrust, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(46, &CEffectListHandler::OnApplyEffectShrink, &CEffectListHandler::OnRemoveEffectNone,
                          &CEffectListHandler::OnPulseEffectShrink);
    pHandler->SetHandlers(52, &CEffectListHandler::OnApplyEffectProximityMarker, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(54, &CEffectListHandler::OnApplyEffectDebugPulse, &CEffectListHandler::OnRemoveEffectNone,
                          &CEffectListHandler::OnPulseEffectDebugPulse);
}
