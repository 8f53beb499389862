#include "combat/combat.h"

#include "combat/rules.h"
#include "combat/styletable.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "story/camerabehaviormanager.h"

CCombat::CCombat() = default;

CCombat::~CCombat()
{
    Shutdown();
}

void CCombat::Initialize()
{
    // The fighting styles with their moves and animations, read once the rules have their tables.
    if (g_pRules != nullptr && g_pRules->Get2DAManager() != nullptr)
        CStyleTable::Shared().Load(*g_pRules->Get2DAManager());
    m_bInitialized = true;
}

void CCombat::Shutdown()
{
    if (m_bInitialized)
        CStyleTable::Shared().Unload();
    m_bInitialized = false;
}

void CCombat::Update()
{
}

void CCombat::UpdatePlayerTarget()
{
    // The search for a new target joins with creature targeting; the camera already follows the target the
    // player holds.
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player == nullptr || !player->m_pCameraManager)
        return;
    const IApplication* app = GameObjectServices::GetApplication();
    if (app != nullptr && app->IsCombatPaused())
        return;
    player->m_pCameraManager->FollowPlayerTarget();
}

void CCombat::ResetPlayerCommands()
{
    ++m_nCommandResets;
}

void CCombat::EndPlayerCombatAreas(int ask)
{
    // No combat area is active while no area is loaded.
}
