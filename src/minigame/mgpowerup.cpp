#include "minigame/mgpowerup.h"

const char* GetPowerUpModelName(int32_t /*kind*/)
{
    return "Could not find model";
}

CMGPowerUp::~CMGPowerUp() = default;

void CMGPowerUp::Update(float /*dt*/) {}

CMGObject* CMGPowerUp::Next()
{
    return this + 1;
}

bool CMGPowerUp::TakeDamage(int32_t /*amount*/)
{
    return false;
}

int32_t CMGPowerUp::Create(const CResRef& /*modelName*/, const Vector& /*position*/, int32_t /*kind*/)
{
    return 0;
}
