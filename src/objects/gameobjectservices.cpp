/*
 * Keeps one file-local hub of service pointers and lets the rest of the program read it. Owners
 * write the slots through the reference that Hub returns; the plain getters hand back whatever a
 * slot holds at that moment, so a caller must be ready for null. The campaign lookups fetch the
 * campaign first and fall back to null, false or the no-import stage without one. GameTimeNow and
 * PostScriptEvent build on the same slots, while Microseconds reads the base services' global
 * instead.
 */
#include "objects/gameobjectservices.h"

#include "base/qorbase.h"
#include "base/qortimer.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "script/scriptevent.h"

namespace GameObjectServices
{
namespace
{
CGameServiceHub s_Hub;
} // namespace

CGameServiceHub& Hub()
{
    return s_Hub;
}

void ClearHub()
{
    // A default-built hub has null in every slot. The services behind the old pointers are not
    // deleted here; they stay with their owners.
    s_Hub = CGameServiceHub();
}

IApplication* GetApplication()
{
    return s_Hub.m_pApplication;
}

CGuiPanelManager* GetGuiManager()
{
    return s_Hub.m_pGuiManager;
}

IGameOptions* GetOptions()
{
    return s_Hub.m_pOptions;
}

CAnimationSystem* GetAnimationSystem()
{
    return s_Hub.m_pAnimationSystem;
}

CVirtualMachine* GetVirtualMachine()
{
    return s_Hub.m_pVirtualMachine;
}

CAIMaster* GetAIMaster()
{
    return s_Hub.m_pAIMaster;
}

CWorldTimer* GetFocusTimer()
{
    return s_Hub.m_pFocusTimer;
}

CWorldTimer* GetGameTimer()
{
    return s_Hub.m_pGameTimer;
}

CWorldTimer* GetRealTimer()
{
    return s_Hub.m_pRealTimer;
}

ICampaign* GetCampaign()
{
    return s_Hub.m_pCampaign;
}

bool InCutscene()
{
    const ICampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr && pCampaign->GetCutsceneDepth() > 0;
}

CGemTable* GetGemTable()
{
    return s_Hub.m_pGemTable;
}

CRumbleManager* GetRumbleManager()
{
    return s_Hub.m_pRumble;
}

CObjectStorage* GetObjectStorage()
{
    ICampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetObjectStorage() : nullptr;
}

CArea* GetActiveArea()
{
    ICampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetActiveArea() : nullptr;
}

int32_t GetPlayerImportStage()
{
    ICampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPlayerImportStage() : CObjectStorage::kImportNone;
}

CVarTable* GetVariables()
{
    ICampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetGlobalVariables() : nullptr;
}

CGameObject* FindObject(uint32_t objectId)
{
    CObjectStorage* pStorage = GetObjectStorage();
    // Two lookups can come up empty here, the storage and the id, and a caller cannot tell which
    // one did.
    return pStorage != nullptr ? pStorage->GetObjectById(objectId) : nullptr;
}

CPlayerCreature* GetPlayerCreature()
{
    ICampaign* pCampaign = GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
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
    // Tested before the allocation, so no event object is created when there is no master to take
    // it.
    if (pMaster == nullptr)
        return;
    CScriptEvent* pEvent = new CScriptEvent();
    pEvent->m_nType = type;
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    // The master takes the caller before the target, the reverse of this function's own
    // parameters.
    pMaster->AddEvent(0, 0, callerId, targetId, AI_EVENT_SCRIPT_EVENT, payload);
}

uint64_t Microseconds()
{
    if (g_pQorBase != nullptr && g_pQorBase->GetTimer() != nullptr)
        return g_pQorBase->GetTimer()->GetMicroseconds();
    // Built on the first call that finds no base timer and kept from then on, so successive
    // readings come from the same timer object.
    static const CQorTimer fallback;
    return fallback.GetMicroseconds();
}
} // namespace GameObjectServices
