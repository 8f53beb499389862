#include "minigame/mgenemy.h"

void CMGEndBoss::Update(float /*dt*/) {}

CMGObject* CMGEndBoss::Next()
{
    return this + 1;
}

bool CMGEndBoss::TakeDamage(int32_t /*amount*/)
{
    return false;
}

bool CMGEndBoss::Spawn(int32_t /*rowIndex*/, const Vector& /*position*/, const Vector& /*stationPoint*/,
                       float /*speed*/, int32_t /*powerUp*/)
{
    return false;
}

void CMGSpiritBoss::Update(float /*dt*/) {}

CMGObject* CMGSpiritBoss::Next()
{
    return this + 1;
}

bool CMGSpiritBoss::TakeDamage(int32_t /*amount*/)
{
    return false;
}

void CMGSpiritBoss::FirePrimary() {}

void CMGSpiritBoss::StartAttack() {}

bool CMGSpiritBoss::Spawn(int32_t /*rowIndex*/, const Vector& /*position*/, const Vector& /*stationPoint*/,
                          float /*speed*/, int32_t /*powerUp*/)
{
    return false;
}

void CMGSpiritBall::Update(float /*dt*/) {}

CMGObject* CMGSpiritBall::Next()
{
    return this + 1;
}

void CMGSpiritBall::Spawn() {}

bool CMGSpiritBall::TakeDamage(int32_t /*amount*/)
{
    return false;
}

void CMGSpiritBall::FirePrimary() {}

void CMGSpiritBall::FireSecondary() {}

bool CMGSpiritBall::Spawn(const CResRef& /*modelName*/, const Vector& /*position*/, float /*speed*/,
                          int32_t /*hitPoints*/, int32_t /*damage*/, int32_t /*team*/)
{
    return false;
}
