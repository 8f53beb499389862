/*
 * Fills two hook tables with functions that look up the running game at each call, so the display
 * follows a change of area or player without a new installation.
 */
#include "app/hudhost.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "objects/gameobjectservices.h"
#include "creatures/playercreature.h"
#include "scene/scene.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelplayerstatus.h"
#include "world/area.h"

void InstallGameHudHooks()
{
    FloatingCombatHooks hooks;
    hooks.gameFrameSeconds = [] { return g_pAppBase ? g_pAppBase->m_fGameFrameTime : 0.0f; };
    hooks.timeScale = [] {
        CArea* area = GameObjectServices::GetActiveArea();
        IScene* scene = area ? area->GetProviderScene() : nullptr;
        // Without an area or scene, 1.0 leaves time unscaled.
        return scene ? scene->GetSecondaryTimeScale() : 1.0f;
    };
    InstallFloatingCombatHooks(hooks);

    PlayerStatusHooks status;
    status.gameMode = [] { return g_nGameMode; };
    status.playerInOwnBody = [] {
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        // No player gives false, as a polymorphed one does.
        return player && player->m_bPolymorphed == 0;
    };
    InstallPlayerStatusHooks(status);
}
