// The campaign state the game-object parts read: the registry, the active area, the player import stage
// and the global variables. One place, so the parts do not each walk the application object.
#pragma once

#include <cstdint>

class CArea;
class CCampaign;
class CObjectStorage;
class CVarTable;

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
} // namespace GameObjectServices
