#include "combat/effectlisthandler.h"

int32_t CEffectListHandler::OnApplyEffect(CGameObject* /*pObject*/, CGameEffect* /*pEffect*/, int32_t /*loading*/)
{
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
