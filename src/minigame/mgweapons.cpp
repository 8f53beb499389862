#include "minigame/mgprojectile.h"

void CMGBullet::Update(float /*dt*/) {}

CMGObject* CMGBullet::Next()
{
    return this + 1;
}

void CMGBullet::Spawn() {}

void CMGGroundRocket::Update(float /*dt*/) {}

CMGObject* CMGGroundRocket::Next()
{
    return this + 1;
}

bool CMGGroundRocket::Init(CMGWeaponParams* /*row*/, const Vector& /*position*/, int32_t /*team*/,
                           int32_t /*tag*/)
{
    return false;
}

CMGBomb::~CMGBomb() = default;

void CMGBomb::Update(float /*dt*/) {}

CMGObject* CMGBomb::Next()
{
    return this + 1;
}

void CMGBomb::Deactivate() {}

bool CMGBomb::Init(CMGWeaponParams* /*row*/, const Vector& /*position*/, int32_t /*team*/, int32_t /*tag*/)
{
    return false;
}

void CMGBomb::ComputeHitPoint() {}

void CMGGroundToAir::Update(float /*dt*/) {}

CMGObject* CMGGroundToAir::Next()
{
    return this + 1;
}

void CMGBarrel::Update(float /*dt*/) {}

CMGObject* CMGBarrel::Next()
{
    return this + 1;
}

bool CMGBarrel::Init(CMGWeaponParams* /*row*/, const Vector& /*position*/, int32_t /*team*/, int32_t /*tag*/)
{
    return false;
}

void CMGBarrel::PickWanderDirection() {}

void CMGMine::Update(float /*dt*/) {}

CMGObject* CMGMine::Next()
{
    return this + 1;
}

bool CMGMine::TakeDamage(int32_t amount)
{
    return CMGProjectile::TakeDamage(amount);
}

void CMGHomingMissile::Update(float /*dt*/) {}

CMGObject* CMGHomingMissile::Next()
{
    return this + 1;
}

bool CMGHomingMissile::Init(CMGWeaponParams* /*row*/, const Vector& /*position*/, int32_t /*team*/,
                            int32_t /*tag*/)
{
    return false;
}

void CMGHomingMissile::AcquireTarget() {}

void CMGTrackingDrone::Update(float /*dt*/) {}

bool CMGTrackingDrone::IsShootable()
{
    return true;
}

CMGObject* CMGTrackingDrone::Next()
{
    return this + 1;
}

bool CMGTrackingDrone::TakeDamage(int32_t /*amount*/)
{
    return false;
}

void CMGTrackingDrone::SetOwner(CMGObject* /*owner*/, int32_t /*hook*/) {}

void CMGTrackingDrone::FireFromHooks(int32_t /*weaponRow*/) {}

void CMGDamageOverTime::Update(float /*dt*/) {}

CMGObject* CMGDamageOverTime::Next()
{
    return this + 1;
}

bool CMGDamageOverTime::TakeDamage(int32_t /*amount*/)
{
    return false;
}

bool CMGDamageOverTime::SetupDot(CMGWeaponParams* /*row*/, const Vector& /*position*/, int32_t /*team*/,
                                 int32_t /*tag*/)
{
    return false;
}

void CMGExplosion::Update(float /*dt*/) {}

CMGObject* CMGExplosion::Next()
{
    return this + 1;
}

bool CMGExplosion::Init(CMGWeaponParams* /*row*/, const Vector& /*position*/, int32_t /*team*/, int32_t /*tag*/)
{
    return false;
}

void CMGImpactEffect::Update(float /*dt*/) {}

CMGObject* CMGImpactEffect::Next()
{
    return this + 1;
}

bool CMGImpactEffect::Spawn(const CResRef& /*modelName*/, const Vector& /*position*/, CMGObject* /*followed*/)
{
    return false;
}

void CMGImpactEffect::OnImpactDone() {}
