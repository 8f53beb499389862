#include "objects/gameobjectservices.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "base/qorbase.h"
#include "base/qortimer.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/worldtimer.h"
#include "script/scriptevent.h"

namespace GameObjectServices
{
CCampaign* GetCampaign()
{
    return g_pAppBase != nullptr ? g_pAppBase->m_pCampaign : nullptr;
}

CObjectStorage* GetObjectStorage()
{
    return GetCampaign();
}

CArea* GetActiveArea()
{
    CCampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetActiveArea() : nullptr;
}

int32_t GetPlayerImportStage()
{
    CCampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? pCampaign->m_nPlayerImportStage : CObjectStorage::kImportNone;
}

CVarTable* GetVariables()
{
    CCampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? &pCampaign->m_GlobalVariables : nullptr;
}

CGameObject* FindObject(uint32_t objectId)
{
    CObjectStorage* pStorage = GetObjectStorage();
    return pStorage != nullptr ? pStorage->GetObjectById(objectId) : nullptr;
}

CPlayerCreature* GetPlayerCreature()
{
    CCampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
}

CWorldTimer* GetGameTimer()
{
    return g_pAppBase != nullptr ? g_pAppBase->m_pGameTimer : nullptr;
}

CAIMaster* GetAIMaster()
{
    return g_pAppBase != nullptr ? g_pAppBase->m_pAIMaster : nullptr;
}

CVirtualMachine* GetVirtualMachine()
{
    return g_pAppBase != nullptr ? g_pAppBase->m_pVirtualMachine : nullptr;
}

CGuiManager* GetGuiManager()
{
    return g_pAppBase != nullptr ? g_pAppBase->m_pGuiManager : nullptr;
}

CAIWorldTime GameTimeNow()
{
    CAIWorldTime now;
    if (CWorldTimer* pTimer = GetGameTimer())
        pTimer->GetWorldTime(now.m_nDay, now.m_nTime);
    return now;
}

void PostScriptEvent(uint32_t targetId, uint32_t callerId, uint16_t type)
{
    CAIMaster* pMaster = GetAIMaster();
    if (pMaster == nullptr)
        return;
    CScriptEvent* pEvent = new CScriptEvent();
    pEvent->m_nType = type;
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, 0, callerId, targetId, AI_EVENT_SCRIPT_EVENT, payload);
}

uint64_t Microseconds()
{
    if (g_pQorBase != nullptr && g_pQorBase->GetTimer() != nullptr)
        return g_pQorBase->GetTimer()->GetMicroseconds();
    static const CQorTimer fallback;
    return fallback.GetMicroseconds();
}
} // namespace GameObjectServices
