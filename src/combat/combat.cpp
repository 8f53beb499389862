#include "combat/combat.h"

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
    m_bInitialized = true;
}

void CCombat::Shutdown()
{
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
