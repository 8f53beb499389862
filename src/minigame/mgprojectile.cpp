#include "minigame/mgprojectile.h"

CMGProjectile::~CMGProjectile() = default;

bool CMGProjectile::IsProjectile()
{
    return true;
}

void CMGProjectile::Deactivate() {}

bool CMGProjectile::TakeDamage(int32_t /*amount*/)
{
    return false;
}

void CMGProjectile::SetOwner(CMGObject* /*owner*/, int32_t /*hook*/) {}

void CMGProjectile::SetScrollRelative(uint8_t /*flag*/) {}

bool CMGProjectile::Init(CMGWeaponParams* /*row*/, const Vector& /*position*/, int32_t /*team*/, int32_t /*tag*/)
{
    return false;
}

float CMGProjectile::ScaleFrameTime(float dt) const
{
    return dt;
}
