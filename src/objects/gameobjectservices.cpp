#include "objects/gameobjectservices.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"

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
} // namespace GameObjectServices
