// Compound, delayed and area effects: bursts, bundles, delays, links and transformations.
#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"
#include "objects/gameobject.h"

int32_t CEffectListHandler::OnApplyEffectAreaBurst(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                   CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectCompound(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                  CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectTransformEnd(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                      CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectTransform(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                   CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectTransform(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectOnExpire(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                  CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectOnExpire(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                   CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectTransformed(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                     CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectTransformed(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                      CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnPulseEffectTransformed(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                     CGameEffect* /*pEffect*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectBundle(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectDelayed(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                 CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectProjectile(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectSignalCreator(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                       CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

void CEffectListHandler::RegisterCompoundHandlers(CEffectListHandler* pHandler)
{
    pHandler->SetHandlers(1, &CEffectListHandler::OnApplyEffectAreaBurst, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(14, &CEffectListHandler::OnApplyEffectCompound, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(15, &CEffectListHandler::OnApplyEffectTransformEnd, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(16, &CEffectListHandler::OnApplyEffectTransform, &CEffectListHandler::OnRemoveEffectTransform,
                          nullptr);
    pHandler->SetHandlers(17, &CEffectListHandler::OnApplyEffectOnExpire, &CEffectListHandler::OnRemoveEffectOnExpire,
                          nullptr);
    pHandler->SetHandlers(23, &CEffectListHandler::OnApplyEffectTransformed, &CEffectListHandler::OnRemoveEffectTransformed,
                          &CEffectListHandler::OnPulseEffectTransformed);
    pHandler->SetHandlers(32, &CEffectListHandler::OnApplyEffectBundle, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(37, &CEffectListHandler::OnApplyEffectDelayed, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(39, &CEffectListHandler::OnApplyEffectProjectile, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(48, &CEffectListHandler::OnApplyEffectSignalCreator, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
}
