#include "combat/combat.h"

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
}

void CCombat::ResetPlayerCommands()
{
    ++m_nCommandResets;
}

void CCombat::EndPlayerCombatAreas(int ask)
{
    // No combat area is active while no area is loaded.
}
