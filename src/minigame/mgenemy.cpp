#include "minigame/mgenemy.h"

CMGEnemy::~CMGEnemy() = default;

void CMGEnemy::Update(float /*dt*/) {}

void CMGEnemy::Deactivate() {}

bool CMGEnemy::TakeDamage(int32_t /*amount*/)
{
    return false;
}

void CMGEnemy::FirePrimary() {}

void CMGEnemy::FireSecondary() {}

CMGObject* CMGEnemy::FireAt(int32_t /*weaponRow*/, CMGObject* /*target*/)
{
    return nullptr;
}

bool CMGEnemy::Spawn(int32_t /*rowIndex*/, const Vector& /*position*/, float /*speed*/, float /*spawnValue*/,
                     int32_t /*powerUp*/)
{
    return false;
}

CMGShip* CMGEnemy::FindNearestShip() const
{
    return nullptr;
}

bool CMGEnemy::IsFriendly() const
{
    return false;
}

void CMGKamikaze::Update(float /*dt*/) {}

CMGObject* CMGKamikaze::Next()
{
    return this + 1;
}

bool CMGKamikaze::Spawn(int32_t /*rowIndex*/, const Vector& /*position*/, float /*speed*/, float /*turn*/,
                        float /*lingerTime*/, float /*approachValue*/, int32_t /*powerUp*/)
{
    return false;
}

CMGSpline::~CMGSpline()
{
    Reset();
}

void CMGSpline::Reset()
{
    delete[] m_pKnots;
    delete[] m_pPoints;
    m_pKnots = nullptr;
    m_pPoints = nullptr;
    m_nPointCount = 0;
}

bool CMGSpline::Allocate(int32_t /*count*/)
{
    return false;
}

int32_t CMGSpline::FindSegment(float /*time*/) const
{
    return 0;
}

Vector CMGSpline::Evaluate(float /*time*/) const
{
    return Vector();
}

void CMGWaypointEnemy::Update(float /*dt*/) {}

CMGObject* CMGWaypointEnemy::Next()
{
    return this + 1;
}

bool CMGWaypointEnemy::Spawn(int32_t /*rowIndex*/, int32_t /*anchorCount*/, const int32_t* /*anchors*/,
                             int32_t /*splineType*/, float /*speed*/, int32_t /*powerUp*/)
{
    return false;
}

void CMGTurret::Update(float /*dt*/) {}

CMGObject* CMGTurret::Next()
{
    return this + 1;
}

bool CMGTurret::Spawn(int32_t /*rowIndex*/, const Vector& /*position*/, float /*heading*/)
{
    return false;
}
