#include "minigame/mgship.h"

#include "minigame/mginput.h"

CMGShip::CMGShip()
{
    m_nContactDamage = 2;
    m_nHitPoints = 10;
}

CMGShip::~CMGShip() = default;

void CMGShip::Update(float /*dt*/) {}

bool CMGShip::IsInvulnerable()
{
    return m_nState == kStateInvulnerable || m_bGhostActive;
}

bool CMGShip::IsProjectile()
{
    return false;
}

bool CMGShip::IsPlayer()
{
    return true;
}

bool CMGShip::IsShootable()
{
    return false;
}

void CMGShip::Spawn() {}

bool CMGShip::TakeDamage(int32_t /*amount*/)
{
    return false;
}

void CMGShip::Move(const CMGInputRecord& /*input*/) {}

bool CMGShip::LoadFromStruct(CResGFF* /*gff*/, CResStruct* /*shipStruct*/)
{
    return false;
}

void CMGShip::UpdateDamageAnimation() {}

void CMGShip::ClearDrone()
{
    m_pDrone = nullptr;
}

bool CMGShip::LoadReticle(const CResRef& /*reticle*/)
{
    return false;
}

void CMGShip::SetReticleScale(float scale)
{
    m_fReticleScale = scale;
}

void CMGShip::SetScale(float scale)
{
    m_fShipScale = scale;
}

void CMGShip::ScrollBy(float /*dy*/) {}

void CMGShip::CycleSpecial(int32_t /*step*/) {}

void CMGShip::SetSpecials(const int32_t /*rows*/[kSpecialSlotCount]) {}

void CMGShip::AddKill(int32_t /*points*/) {}

void CMGShip::PickUp(int32_t /*kind*/) {}

void CMGShip::StartGhost(float /*duration*/) {}

void CMGShip::UpdateHud() {}

void CMGShip::UpdateDeathFall(float /*dt*/) {}

void CMGShip::ShowReticle(bool /*show*/) {}

void CMGShip::Reset() {}

CMGPlayerShip::CMGPlayerShip()
{
    m_fMaxBank = 45.0f;
    m_fBankRate = 180.0f;
}

CMGPlayerShip::~CMGPlayerShip() = default;

CMGObject* CMGPlayerShip::Next()
{
    return nullptr;
}

void CMGPlayerShip::FirePrimary() {}

void CMGPlayerShip::FireSecondary() {}

void CMGPlayerShip::FireSpecial() {}

void CMGPlayerShip::GetReticlePoint(Vector* out)
{
    if (out)
        *out = Vector();
}
