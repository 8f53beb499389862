#include "minigame/mgpowerup.h"

#include "minigame/minigame.h"
#include "models/gob.h"

namespace
{
// Power-ups fall behind the scrolling camera at this share of the scroll speed.
constexpr float kMGPowerUpDrift = 0.5f;
// What a power-up is made with: it never moves by itself, and only the global kill removes it.
constexpr int32_t kMGPowerUpHitPoints = 4;
} // namespace

const char* GetPowerUpModelName(int32_t kind)
{
    switch (kind)
    {
    case kMGPowerUpHealth:
        return "MG_PUHealth";
    case kMGPowerUpWeapon:
        return "MG_PUWeapon";
    case kMGPowerUpBomb:
        return "MG_PUBomb";
    case kMGPowerUpLife:
        return "MG_PULife";
    default:
        return "Could not find model";
    }
}

CMGPowerUp::~CMGPowerUp() = default;

int32_t CMGPowerUp::Create(const CResRef& modelName, const Vector& position, int32_t kind)
{
    m_nKind = kind;
    return CMGObject::Create(modelName, position, 0.0f, kMGPowerUpHitPoints, 0, kTeamHostile, 0);
}

void CMGPowerUp::Update(float dt)
{
    CMGObject::Update(dt);
    CMiniGame* pMission = CMiniGame::GetCurrent();
    if (!IsLive() || m_pModel == nullptr || pMission == nullptr)
        return;
    Vector position = m_pModel->GetPosition();
    position.y += dt * pMission->GetScrollSpeed() * kMGPowerUpDrift;
    m_pModel->SetPosition(position.x, position.y, position.z);
}

CMGObject* CMGPowerUp::Next()
{
    return this + 1;
}

bool CMGPowerUp::TakeDamage(int32_t amount)
{
    if (amount != MG_KILL_DAMAGE)
        return false;
    return CMGObject::TakeDamage(MG_KILL_DAMAGE);
}
