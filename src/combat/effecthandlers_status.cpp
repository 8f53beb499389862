// Status and reaction effects: statuses, stuns, knock-downs, deaths, evades and the like.
#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"
#include "objects/gameobject.h"

int32_t CEffectListHandler::OnApplyEffectCrustStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                     CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectCrustStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                      CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectDead(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                              CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectDead(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                               CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                 CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectKnockback(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                   CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectResurrect(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                   CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectStun(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                              CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectStun(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                               CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnPulseEffectStun(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                              CGameEffect* /*pEffect*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectDecapitate(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectDying(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                               CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectDying(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectEvade(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                               CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectEvade(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectHost(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                              CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectHost(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                               CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectReaction(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                  CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnApplyEffectFactionStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                       CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectFactionStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectInvisible(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                   CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectInvisible(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectTextureReplace(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                        CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectTextureReplace(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                         CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectFixedCrustStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                          CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectFixedCrustStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                           CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectMultiStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                     CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectMultiStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                      CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectTimeFactorStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                          CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectTimeFactorStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                           CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectFlagStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectFlagStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                     CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectRowStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                   CGameEffect* /*pEffect*/, int32_t /*restoring*/)
{
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectRowStatus(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                                    CGameEffect* /*pEffect*/)
{
    return 1;
}

void CEffectListHandler::RegisterStatusHandlers(CEffectListHandler* pHandler)
{
    pHandler->SetHandlers(2, &CEffectListHandler::OnApplyEffectCrustStatus, &CEffectListHandler::OnRemoveEffectCrustStatus,
                          nullptr);
    pHandler->SetHandlers(4, &CEffectListHandler::OnApplyEffectDead, &CEffectListHandler::OnRemoveEffectDead,
                          nullptr);
    pHandler->SetHandlers(5, &CEffectListHandler::OnApplyEffectStatus, &CEffectListHandler::OnRemoveEffectStatus,
                          nullptr);
    pHandler->SetHandlers(8, &CEffectListHandler::OnApplyEffectKnockback, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(11, &CEffectListHandler::OnApplyEffectResurrect, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(12, &CEffectListHandler::OnApplyEffectStun, &CEffectListHandler::OnRemoveEffectStun,
                          &CEffectListHandler::OnPulseEffectStun);
    pHandler->SetHandlers(20, &CEffectListHandler::OnApplyEffectDecapitate, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(21, &CEffectListHandler::OnApplyEffectDying, &CEffectListHandler::OnRemoveEffectDying,
                          nullptr);
    pHandler->SetHandlers(22, &CEffectListHandler::OnApplyEffectEvade, &CEffectListHandler::OnRemoveEffectEvade,
                          nullptr);
    pHandler->SetHandlers(24, &CEffectListHandler::OnApplyEffectHost, &CEffectListHandler::OnRemoveEffectHost,
                          nullptr);
    pHandler->SetHandlers(28, &CEffectListHandler::OnApplyEffectReaction, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(29, &CEffectListHandler::OnApplyEffectFactionStatus, &CEffectListHandler::OnRemoveEffectFactionStatus,
                          nullptr);
    pHandler->SetHandlers(36, &CEffectListHandler::OnApplyEffectInvisible, &CEffectListHandler::OnRemoveEffectInvisible,
                          nullptr);
    pHandler->SetHandlers(40, &CEffectListHandler::OnApplyEffectTextureReplace, &CEffectListHandler::OnRemoveEffectTextureReplace,
                          nullptr);
    pHandler->SetHandlers(49, &CEffectListHandler::OnApplyEffectFixedCrustStatus, &CEffectListHandler::OnRemoveEffectFixedCrustStatus,
                          nullptr);
    pHandler->SetHandlers(50, &CEffectListHandler::OnApplyEffectMultiStatus, &CEffectListHandler::OnRemoveEffectMultiStatus,
                          nullptr);
    pHandler->SetHandlers(51, &CEffectListHandler::OnApplyEffectTimeFactorStatus, &CEffectListHandler::OnRemoveEffectTimeFactorStatus,
                          nullptr);
    pHandler->SetHandlers(53, &CEffectListHandler::OnApplyEffectFlagStatus, &CEffectListHandler::OnRemoveEffectFlagStatus,
                          nullptr);
    pHandler->SetHandlers(55, &CEffectListHandler::OnApplyEffectRowStatus, &CEffectListHandler::OnRemoveEffectRowStatus,
                          nullptr);
}
