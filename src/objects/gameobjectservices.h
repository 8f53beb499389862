// The campaign state and application services the game-object parts read: the registry, the active area,
// the player, the import stage, the global variables, the game clock, the AI event master, the script machine
// and the GUI manager. One place, so the parts do not each walk the application object.
#pragma once

#include <cstdint>

class CAIMaster;
class CArea;
class CCampaign;
class CGameObject;
class CGuiManager;
class CObjectStorage;
class CPlayerCreature;
class CVarTable;
class CVirtualMachine;
class CWorldTimer;
struct CAIWorldTime;

namespace GameObjectServices
{
// The running campaign, or null (no application object or no campaign).
CCampaign* GetCampaign();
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

// The application's game clock, AI event master, script machine and GUI manager; each null when absent.
CWorldTimer* GetGameTimer();
CAIMaster* GetAIMaster();
CVirtualMachine* GetVirtualMachine();
CGuiManager* GetGuiManager();
// The game clock's present time; {0, 0} without a clock.
CAIWorldTime GameTimeNow();
// Posts a script event of `type` from the caller to the target, due at once; nothing without a master.
void PostScriptEvent(uint32_t targetId, uint32_t callerId, uint16_t type);
// The microsecond clock that AI time budgets are measured on: the base services' timer, else a timer of its
// own (so budgets still end without base services).
uint64_t Microseconds();
} // namespace GameObjectServices
