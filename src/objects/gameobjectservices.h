// GameObjectServices: the game services hub.
//
// Every subsystem below the application shell reaches the game-wide managers here and never through the
// application object: one slot per manager, each null while its manager does not exist. The application
// fills the slots when it creates its services and empties each one when that service is destroyed
// (app/gameservices.h); a test fills the slots it needs the same way. The large managers that live in the
// shell are reached through narrow interfaces: ICampaign, IApplication and IGameOptions.
#pragma once

#include <cstdint>

class CAIMaster;
class CAnimationSystem;
class CArea;
class CGameObject;
class CGemTable;
class CGuiPanelManager;
class CObjectStorage;
class CPlayerCreature;
class CRumbleManager;
class CVarTable;
class CVirtualMachine;
class CWorldTimer;
class IApplication;
class ICampaign;
class IGameOptions;
struct CAIWorldTime;

// The hub's slots. Written by the owner of each service as it comes and goes; read through the accessors
// below.
struct CGameServiceHub
{
    // The application object's services (build number, input state).
    IApplication* m_pApplication = nullptr;
    // Live for the whole run.
    CGuiPanelManager* m_pGuiManager = nullptr;
    IGameOptions* m_pOptions = nullptr;
    CAnimationSystem* m_pAnimationSystem = nullptr;
    // Rebuilt with every application request.
    CVirtualMachine* m_pVirtualMachine = nullptr;
    CAIMaster* m_pAIMaster = nullptr;
    // The focus-scaled clock (effects, statuses and most timed entries), the game clock (scripts, events)
    // and the real-time clock.
    CWorldTimer* m_pFocusTimer = nullptr;
    CWorldTimer* m_pGameTimer = nullptr;
    CWorldTimer* m_pRealTimer = nullptr;
    ICampaign* m_pCampaign = nullptr;
    CGemTable* m_pGemTable = nullptr;
    // The controller rumble player (owned by the application for the whole run).
    CRumbleManager* m_pRumble = nullptr;
};

namespace GameObjectServices
{
// The slots, for the owners of the services (the application and test fixtures).
CGameServiceHub& Hub();
// Empties every slot.
void ClearHub();

// ---- One accessor per manager; each null when absent
IApplication* GetApplication();
CGuiPanelManager* GetGuiManager();
IGameOptions* GetOptions();
CAnimationSystem* GetAnimationSystem();
CVirtualMachine* GetVirtualMachine();
CAIMaster* GetAIMaster();
CWorldTimer* GetFocusTimer();
CWorldTimer* GetGameTimer();
CWorldTimer* GetRealTimer();
ICampaign* GetCampaign();
// Whether a cutscene runs (the campaign's cutscene depth is above 0); false without a campaign.
bool InCutscene();
CGemTable* GetGemTable();
CRumbleManager* GetRumbleManager();

// ---- The campaign's state that the game-object parts read
// The campaign's object registry, or null.
CObjectStorage* GetObjectStorage();
// The campaign's active area, or null.
CArea* GetActiveArea();
// The campaign's player import stage; 0 (a normal load) without a campaign.
int32_t GetPlayerImportStage();
// The campaign's variable table (global flags among them), or null.
CVarTable* GetVariables();
// The object with that id in the campaign's registry, or null.
CGameObject* FindObject(uint32_t objectId);
// The campaign's player creature, or null.
CPlayerCreature* GetPlayerCreature();

// The game clock's present time; {0, 0} without a clock.
CAIWorldTime GameTimeNow();
// Posts a script event of `type` from the caller to the target, due at once; nothing without a master.
void PostScriptEvent(uint32_t targetId, uint32_t callerId, uint16_t type);
// The microsecond clock that AI time budgets are measured on: the base services' timer, else a timer of its
// own (so budgets still end without base services).
uint64_t Microseconds();
} // namespace GameObjectServices
