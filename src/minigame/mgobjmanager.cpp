#include "minigame/mgobjmanager.h"

CMGWeaponStyleTable::~CMGWeaponStyleTable()
{
    Clear();
}

bool CMGWeaponStyleTable::Load(const CResRef& /*name*/)
{
    return false;
}

void CMGWeaponStyleTable::Clear()
{
    delete[] m_pRows;
    m_pRows = nullptr;
    m_nRowCount = 0;
}

int32_t CMGWeaponStyleTable::GetValue(int32_t row, int32_t column) const
{
    if (row < 0 || row >= m_nRowCount || column < 0 || column >= kColumnCount)
        return -1;
    return m_pRows[row][column];
}

CMGObjManager::CMGObjManager() = default;

CMGObjManager::~CMGObjManager()
{
    delete[] m_pWeaponParams;
    delete[] m_pEnemyParams;
}

int32_t CMGObjManager::FindOpenSlot(CMGObject* /*poolStart*/, int32_t /*capacity*/, CMGObject* /*atCursor*/,
                                    int32_t* /*cursor*/)
{
    return -1;
}

CMGObject* CMGObjManager::FireWeapon(int32_t /*weaponRow*/, const Vector& /*position*/, int32_t /*team*/,
                                     int32_t /*tag*/)
{
    return nullptr;
}

CMGKamikaze* CMGObjManager::SpawnKamikaze(int32_t /*row*/, const Vector& /*position*/, float /*speed*/,
                                          float /*turn*/, float /*lingerTime*/, float /*approachValue*/,
                                          int32_t /*powerUp*/)
{
    return nullptr;
}

CMGWaypointEnemy* CMGObjManager::SpawnWaypointEnemy(int32_t /*row*/, int32_t /*anchorCount*/,
                                                    const int32_t* /*anchors*/, int32_t /*splineType*/,
                                                    float /*speed*/, int32_t /*powerUp*/)
{
    return nullptr;
}

CMGEndBoss* CMGObjManager::SpawnEndBoss(int32_t /*row*/, const Vector& /*startPosition*/,
                                        const Vector& /*stationPoint*/, float /*speed*/, int32_t /*powerUp*/)
{
    return nullptr;
}

CMGSpiritBoss* CMGObjManager::SpawnSpiritBoss(int32_t /*row*/, const Vector& /*startPosition*/,
                                              const Vector& /*stationPoint*/, float /*speed*/,
                                              int32_t /*powerUp*/)
{
    return nullptr;
}

CMGTurret* CMGObjManager::SpawnTurret(int32_t /*row*/, const Vector& /*position*/, float /*spawnValue*/,
                                      float /*heading*/)
{
    return nullptr;
}

CMGPowerUp* CMGObjManager::SpawnPowerUp(const CResRef& /*modelName*/, const Vector& /*position*/,
                                        int32_t /*kind*/)
{
    return nullptr;
}

CMGImpactEffect* CMGObjManager::SpawnImpactEffect(const CResRef& /*modelName*/, const Vector& /*position*/,
                                                  CMGObject* /*followed*/)
{
    return nullptr;
}

CMGExplosion* CMGObjManager::SpawnExplosion(const Vector& /*position*/, int32_t /*team*/, int32_t /*tag*/)
{
    return nullptr;
}

CMGMine* CMGObjManager::SpawnMine(int32_t /*weaponRow*/, const Vector& /*position*/, int32_t /*team*/,
                                  int32_t /*tag*/)
{
    return nullptr;
}

void CMGObjManager::ApplyLifeDrain(CMGShip* /*ship*/, CMGWeaponParams* /*row*/) {}

void CMGObjManager::DamageAll(int32_t /*amount*/, uint8_t /*withProjectiles*/) {}

void CMGObjManager::Update(float /*dt*/) {}

void CMGObjManager::ResolveCollisions() {}

void CMGObjManager::CollideWithEnemies(CMGObject* /*object*/, int32_t /*target*/) {}

void CMGObjManager::CollideWithShips(CMGObject* /*object*/) {}

bool CMGObjManager::ScoreHit(CMGObject* /*attacker*/, CMGObject* /*victim*/)
{
    return false;
}

int32_t CMGObjManager::LoadParams()
{
    return 0;
}

bool CMGObjManager::LoadWeaponParams()
{
    return false;
}

bool CMGObjManager::LoadEnemyParams()
{
    return false;
}

int32_t CMGObjManager::FindWeaponRow(const CQorString& /*modelName*/) const
{
    return -1;
}

CMGObject* CMGObjManager::NextEnemy()
{
    return nullptr;
}

void CMGObjManager::ResetEnemyIterator()
{
    m_nIteratorPool = 0;
    m_nIteratorIndex = 0;
    m_pIteratorObject = nullptr;
    m_nIteratorCapacity = kKamikazeCount;
}

CMGWeaponParams* CMGObjManager::GetWeaponParams(int32_t row) const
{
    return row >= 0 && row < m_nWeaponCount ? &m_pWeaponParams[row] : nullptr;
}

CMGEnemyParams* CMGObjManager::GetEnemyParams(int32_t row) const
{
    return row >= 0 && row < m_nEnemyCount ? &m_pEnemyParams[row] : nullptr;
}

bool CMGObjManager::HasLiveFriendly()
{
    return false;
}
