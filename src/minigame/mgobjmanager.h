// CMGObjManager: every object of a mission except the ships, each family in a fixed pool built once with
// the mission and reused (nothing is allocated while a mission runs), and the weapon and enemy parameter
// tables read from "mgweapons" and "mgenemies" with model scales from "mgmodels". Each frame it resolves
// collisions between the families, updates every live object and counts the living enemies.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "minigame/mgenemy.h"
#include "minigame/mgpowerup.h"
#include "minigame/mgprojectile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class C2DA;
class CMGShip;

// Weapon kinds of "mgweapons" column 1.
enum EMGWeaponKind : int32_t
{
    kMGWeaponNone = -1,
    kMGWeaponAirToAir = 0, // "AIR_TO_AIR", and "SPREAD" with the spread flag
    kMGWeaponGroundRocket = 1,
    kMGWeaponAirToGround = 2,
    kMGWeaponGroundToAir = 3,
    kMGWeaponBarrel = 4,
    kMGWeaponMine = 5,
    kMGWeaponExplosion = 6,
    kMGWeaponHoming = 7,
    kMGWeaponTracking = 8,
    kMGWeaponDot = 9,
    kMGWeaponInvisibility = 10,
    kMGWeaponFreeze = 11,
    kMGWeaponLifeDrain = 12,
    kMGWeaponA2AWeapHook = 13,
};

// One row of "mgweapons".
class CMGWeaponParams
{
public:
    CQorString m_sModelName;      // column 2
    float m_fValueA = 0.0f;       // 5
    float m_fValueB = 0.0f;       // 6
    float m_fSpeed = 0.0f;        // 7
    int32_t m_nHitPoints = 0;     // 8
    int32_t m_nContactDamage = 0; // 9
    CQorString m_sDeathSound;     // 11 ("*" empty)
    CQorString m_sFireSound;      // 10 ("*" empty)
    CQorString m_sImpactModel;    // 12
    int32_t m_nKind = kMGWeaponNone; // 1
    int32_t m_nPoints = 0;        // 13
    int32_t m_bSpread = 0;        // 1 ("SPREAD")
    float m_fFireInterval = 0.0f; // 3; the companion weapon row on a DOT row
    int32_t m_nRepeat = 0;        // 4; the companion flag on a DOT row
    CQorString m_sText14;         // 14
    CResRef m_Icon;               // 18
    float m_fModelScale = 1.0f;   // "mgmodels"
    int32_t m_nNameStrRef = -1;   // 16
    int32_t m_nChiCost = 0;       // 17
    int32_t m_nDescriptionStrRef = -1; // 19
};

// One row of "mgenemies".
class CMGEnemyParams
{
public:
    // Tags of column 12.
    static constexpr int32_t kTagBody = 1;
    static constexpr int32_t kTagMind = 2;
    static constexpr int32_t kTagSpirit = 3;

    CQorString m_sModelName;        // column 1
    int32_t m_nHitPoints = 0;       // 3
    int32_t m_nContactDamage = 0;   // 4
    int32_t m_nBehaviour = 0;       // 2
    int32_t m_nPrimaryWeapon = 0;   // 5
    int32_t m_nSecondaryWeapon = 0; // 6
    CQorString m_sDeathSound;       // 7 ("*" empty)
    int32_t m_nPoints = 0;          // 8
    int32_t m_nTallyScore = 0;      // 9; negative: a friendly
    CQorString m_sDeathEffectModel; // 10
    float m_fModelScale = 1.0f;     // "mgmodels"
    CQorString m_sLoopingSound;     // 11 ("*" empty)
    int32_t m_nTag = 0;             // 12
};

// A ship's weapon levels: rows of three weapon numbers (columns 0 to 2 of the ship's "WeaponStyle" 2DA);
// column 0 the primary and column 1 the secondary weapon row of "mgweapons".
class CMGWeaponStyleTable
{
public:
    static constexpr int32_t kColumnCount = 3;

    CMGWeaponStyleTable() = default;
    ~CMGWeaponStyleTable();
    CMGWeaponStyleTable(const CMGWeaponStyleTable&) = delete;
    CMGWeaponStyleTable& operator=(const CMGWeaponStyleTable&) = delete;

    // False when the 2DA cannot be opened or the rows cannot be allocated.
    bool Load(const CResRef& name);
    void Clear();
    // -1 for a row outside 0..count-1 or a column other than 0..2.
    int32_t GetValue(int32_t row, int32_t column) const;
    int32_t GetRowCount() const { return m_nRowCount; }

    CResRef m_Name;
    int32_t (*m_pRows)[kColumnCount] = nullptr;
    int32_t m_nRowCount = 0;
};

class CMGObjManager
{
public:
    // Pool capacities.
    static constexpr int32_t kKamikazeCount = 30;
    static constexpr int32_t kBulletCount = 70;
    static constexpr int32_t kGroundRocketCount = 70;
    static constexpr int32_t kWaypointEnemyCount = 30;
    static constexpr int32_t kEndBossCount = 3;
    static constexpr int32_t kSpiritBossCount = 1;
    static constexpr int32_t kSpiritBallCount = 5;
    static constexpr int32_t kTurretCount = 30;
    static constexpr int32_t kBombCount = 10;
    static constexpr int32_t kGroundToAirCount = 50;
    static constexpr int32_t kBarrelCount = 20;
    static constexpr int32_t kMineCount = 30;
    static constexpr int32_t kExplosionCount = 20;
    static constexpr int32_t kPowerUpCount = 10;
    static constexpr int32_t kHomingMissileCount = 50;
    static constexpr int32_t kTrackingDroneCount = 30;
    static constexpr int32_t kImpactEffectCount = 20;
    static constexpr int32_t kDamageOverTimeCount = 5;
    // The six enemy pools in the enemy iterator's order.
    static constexpr int32_t kEnemyPoolCount = 6;
    // Targets of CollideWithEnemies.
    enum ETarget : int32_t
    {
        kTargetHostile = 0,
        kTargetFriendly = 1,
    };

    CMGObjManager();
    ~CMGObjManager();
    CMGObjManager(const CMGObjManager&) = delete;
    CMGObjManager& operator=(const CMGObjManager&) = delete;

    // The first free slot from the cursor, wrapping; the cursor is set to it. -1 with a warning when none.
    int32_t FindOpenSlot(CMGObject* poolStart, int32_t capacity, CMGObject* atCursor, int32_t* cursor);
    CMGObject* FireWeapon(int32_t weaponRow, const Vector& position, int32_t team, int32_t tag);
    CMGKamikaze* SpawnKamikaze(int32_t row, const Vector& position, float speed, float turn, float lingerTime,
                               float approachValue, int32_t powerUp);
    CMGWaypointEnemy* SpawnWaypointEnemy(int32_t row, int32_t anchorCount, const int32_t* anchors,
                                         int32_t splineType, float speed, int32_t powerUp);
    CMGEndBoss* SpawnEndBoss(int32_t row, const Vector& startPosition, const Vector& stationPoint, float speed,
                             int32_t powerUp);
    CMGSpiritBoss* SpawnSpiritBoss(int32_t row, const Vector& startPosition, const Vector& stationPoint,
                                   float speed, int32_t powerUp);
    CMGTurret* SpawnTurret(int32_t row, const Vector& position, float spawnValue, float heading);
    CMGPowerUp* SpawnPowerUp(const CResRef& modelName, const Vector& position, int32_t kind);
    CMGImpactEffect* SpawnImpactEffect(const CResRef& modelName, const Vector& position, CMGObject* followed);
    CMGExplosion* SpawnExplosion(const Vector& position, int32_t team, int32_t tag);
    // A mine of a weapon row (the timeline's MINE events): team 0, tag 1, no owner.
    CMGMine* SpawnMine(int32_t weaponRow, const Vector& position, int32_t team, int32_t tag);
    void ApplyLifeDrain(CMGShip* ship, CMGWeaponParams* row);
    void DamageAll(int32_t amount, uint8_t withProjectiles);
    // One frame: the collision pass, then every live object's update.
    void Update(float dt);
    // The objects' updates alone, which also count the living enemies.
    void UpdateObjects(float dt);
    void ResolveCollisions();
    void CollideWithEnemies(CMGObject* object, int32_t target);
    void CollideWithShips(CMGObject* object);
    bool ScoreHit(CMGObject* attacker, CMGObject* victim);
    int32_t LoadParams();
    bool LoadWeaponParams();
    bool LoadEnemyParams();
    // The first "mgmodels" row whose column 0 equals the name without regard to case; -1 when none.
    int32_t FindWeaponRow(const CQorString& modelName) const;
    // The next slot of the enemy pools (free or not), or null at the end.
    CMGObject* NextEnemy();
    void ResetEnemyIterator();

    // The rows; null for a row outside the table.
    CMGWeaponParams* GetWeaponParams(int32_t row) const;
    CMGEnemyParams* GetEnemyParams(int32_t row) const;
    int32_t GetWeaponCount() const { return m_nWeaponCount; }
    int32_t GetEnemyCount() const { return m_nEnemyCount; }
    int32_t GetLivingEnemies() const { return m_nLivingEnemies; }
    // Whether any friendly enemy is alive.
    bool HasLiveFriendly();
    // Every slot of every pool, free or not, in member order.
    template <class Fn> void ForEachObject(Fn&& fn);

    // ---- Helpers of the pools, the collision pass and the table loaders
    template <class T, size_t N> T* TakeSlot(T (&pool)[N], int32_t& cursor);
    // A shot of a weapon row in a free slot of its pool, made by `init`; null when none is free or the shot
    // could not be made.
    template <class T, size_t N, class Init> T* FireInto(T (&pool)[N], int32_t& cursor, CMGWeaponParams* row,
                                                         Init&& init);
    template <class T, size_t N, class Fn> static void ForEachLive(T (&pool)[N], Fn&& fn);
    // Every slot of the six enemy pools in the iterator's order, walked apart from the shared iterator.
    template <class Fn> void ForEachEnemy(Fn&& fn);
    CMGObject* EnemySlot(int32_t pool, int32_t index);
    static int32_t EnemyPoolCapacity(int32_t pool);
    // The points of a kill go to a ship that made it, or whose shot did.
    static void AwardPoints(CMGObject* attacker, int32_t points);
    static bool IsPlayerOutOfLives(CMGObject* object);
    // Moves every live object's and every ship's collision volumes to where its model stands.
    void SyncCollisionVolumes();
    // Column 1 of the model table's row for the model, 1.0 when there is none.
    float LookUpModelScale(const CQorString& modelName) const;
    static bool ReadWeaponChain(const C2DA& table, int32_t row, CMGWeaponParams& params);
    static bool ReadEnemyChain(const C2DA& table, int32_t row, CMGEnemyParams& params);
    // Loads a parameter table into a new array, each row read by `readRow` (true when the row was whole) and
    // given its model's scale; nothing is kept when the table is missing, empty or its last row stops short.
    template <class Params, class ReadRow>
    bool LoadParamTable(const char* name, Params*& params, int32_t& count, ReadRow&& readRow);

    CMGKamikaze m_aKamikazes[kKamikazeCount];
    int32_t m_nKamikazeCursor = 0;
    CMGBullet m_aBullets[kBulletCount];
    int32_t m_nBulletCursor = 0;
    CMGGroundRocket m_aGroundRockets[kGroundRocketCount];
    int32_t m_nGroundRocketCursor = 0;
    CMGWaypointEnemy m_aWaypointEnemies[kWaypointEnemyCount];
    int32_t m_nWaypointEnemyCursor = 0;
    CMGEndBoss m_aEndBosses[kEndBossCount];
    int32_t m_nEndBossCursor = 0;
    CMGSpiritBoss m_aSpiritBoss[kSpiritBossCount];
    int32_t m_nSpiritBossCursor = 0;
    CMGSpiritBall m_aSpiritBalls[kSpiritBallCount];
    int32_t m_nSpiritBallCursor = 0;
    CMGTurret m_aTurrets[kTurretCount];
    int32_t m_nTurretCursor = 0;
    CMGBomb m_aBombs[kBombCount];
    int32_t m_nBombCursor = 0;
    CMGGroundToAir m_aGroundToAir[kGroundToAirCount];
    int32_t m_nGroundToAirCursor = 0;
    CMGBarrel m_aBarrels[kBarrelCount];
    int32_t m_nBarrelCursor = 0;
    CMGMine m_aMines[kMineCount];
    int32_t m_nMineCursor = 0;
    CMGExplosion m_aExplosions[kExplosionCount];
    int32_t m_nExplosionCursor = 0;
    CMGPowerUp m_aPowerUps[kPowerUpCount];
    int32_t m_nPowerUpCursor = 0;
    CMGHomingMissile m_aHomingMissiles[kHomingMissileCount];
    int32_t m_nHomingMissileCursor = 0;
    CMGTrackingDrone m_aTrackingDrones[kTrackingDroneCount];
    int32_t m_nTrackingDroneCursor = 0;
    CMGImpactEffect m_aImpactEffects[kImpactEffectCount];
    int32_t m_nImpactEffectCursor = 0;
    CMGDamageOverTime m_aDamageOverTime[kDamageOverTimeCount];
    int32_t m_nDamageOverTimeCursor = 0;

    CMGWeaponParams* m_pWeaponParams = nullptr;
    int32_t m_nWeaponCount = 0;
    CMGEnemyParams* m_pEnemyParams = nullptr;
    int32_t m_nEnemyCount = 0;

    // The enemy iterator: current pool (0..5; 6 past the end), index in it, current object, capacity.
    int32_t m_nIteratorPool = 0;
    int32_t m_nIteratorIndex = 0;
    CMGObject* m_pIteratorObject = nullptr;
    int32_t m_nIteratorCapacity = kKamikazeCount;

    int32_t m_nLivingEnemies = 0;

    // "mgmodels" while LoadParams runs.
    std::unique_ptr<C2DA> m_pModelTable;
};

template <class Fn> void CMGObjManager::ForEachObject(Fn&& fn)
{
    const auto each = [&fn](auto& pool)
    {
        for (auto& object : pool)
            fn(static_cast<CMGObject&>(object));
    };
    each(m_aKamikazes);
    each(m_aBullets);
    each(m_aGroundRockets);
    each(m_aWaypointEnemies);
    each(m_aEndBosses);
    each(m_aSpiritBoss);
    each(m_aSpiritBalls);
    each(m_aTurrets);
    each(m_aBombs);
    each(m_aGroundToAir);
    each(m_aBarrels);
    each(m_aMines);
    each(m_aExplosions);
    each(m_aPowerUps);
    each(m_aHomingMissiles);
    each(m_aTrackingDrones);
    each(m_aImpactEffects);
    each(m_aDamageOverTime);
}
