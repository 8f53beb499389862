// The enemies of the minigame: kamikazes that hunt the nearest ship, craft that fly a spline through anchor
// points of the view, turrets that track the first ship, end bosses that fly to a station point, and the
// spirit boss with its five orbiting spirit balls. Each is driven by one row of "mgenemies".
#pragma once

#include "minigame/mgobject.h"

class CMGEnemyParams;
class CMGShip;

// Degrees from +y, turning toward -x, as the models face: 180 is added for a direction down the screen.
float MGHeadingOf(const Vector& direction);
// Moves a position by dt x speed along a direction, the mission's scroll carried in y as scroll / speed; a
// speed of 0 leaves the scroll out instead of dividing by it. A y term of exactly 0 becomes `zeroYTerm`.
void MGAdvanceWithScroll(Vector& position, const Vector& direction, float speed, float dt, float zeroYTerm);

class CMGEnemy : public CMGObject
{
public:
    CMGEnemy() = default;
    ~CMGEnemy() override;

    void Update(float dt) override;
    // Releases the loop cue, then the base's.
    void Deactivate() override;
    bool TakeDamage(int32_t amount) override;
    virtual void FirePrimary();
    virtual void FireSecondary();
    // Fires a weapon row from primary hook 0 straight at the target.
    virtual CMGObject* FireAt(int32_t weaponRow, CMGObject* target);
    using CMGObject::Spawn;

    // Takes row `rowIndex` of "mgenemies" (false for a row outside the table or a model that cannot be
    // made), makes the object at the position and stores the spawn value and the power-up kind.
    bool Spawn(int32_t rowIndex, const Vector& position, float speed, float spawnValue, int32_t powerUp);
    // The nearest ship that is not ghosted, or null.
    CMGShip* FindNearestShip() const;
    // Fires a weapon row from every hook of one kind (0 primary, 1 secondary): hook weapons along their
    // hooks, the others aimed at the nearest ship.
    void FireFromHooks(int32_t weaponRow, int32_t weapon);
    // The unit direction from the enemy's position plus a hook offset to the target, led by the scroll the
    // shot's flight takes; (1, 0, 0) when the two points meet.
    Vector AimAt(const CMGObject& target, const Vector& hookOffset, float shotSpeed) const;
    // Keeps the row's looping sound playing near the camera and following the enemy.
    void UpdateLoopSound();
    // Friendly enemies (negative tally score) are on the player's team.
    bool IsFriendly() const;
    CMGEnemyParams* GetRow() const { return m_pRow; }

    float m_fSpawnValue = 0.0f;
    int32_t m_nReserved = 0;
    uint8_t m_bReserved = 0;
    int32_t m_nPowerUp = 0;
    CMGEnemyParams* m_pRow = nullptr;
    float m_fPrimaryTimer = 0.0f;
    float m_fSecondaryTimer = 0.0f;
    CMGObject* m_pLastHitBy = nullptr;
    CSoundCue m_LoopCue;
};

class CMGKamikaze : public CMGEnemy
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    using CMGEnemy::Spawn;
    bool Spawn(int32_t rowIndex, const Vector& position, float speed, float turn, float lingerTime,
               float approachValue, int32_t powerUp);

    CMGShip* m_pTargetShip = nullptr;
    float m_fLingerTime = 0.0f;
    float m_fLingerTimer = 0.0f;
    float m_fApproachThreshold = 0.0f;
    int32_t m_nPhase = 0;
    float m_fHeading = 0.0f;
    float m_fTurnRate = 0.0f;
};

// A path through anchor points: Catmull-Rom (type 0) or uniform cubic B-spline (type 1); any other type
// gives a zero curve. Points 1..n are the anchors, points 0 and n + 1 extend the first and last segment;
// knot i is the path time at point i. The storage is fixed (at most 10 anchors), so that a spawn in a
// running mission allocates nothing.
class CMGSpline
{
public:
    static constexpr int32_t kMaxAnchors = 10;
    static constexpr int32_t kMaxPoints = kMaxAnchors + 2;

    // No points, every knot and point 0.
    void Reset();
    // Room for `count` points and knots (reset); false when the count is not in 1..kMaxPoints.
    bool Allocate(int32_t count);
    // The segment index at a path time: the last knot whose time is below it, one less at the last.
    int32_t FindSegment(float time) const;
    // The curve at a path time (zero outside the anchors' segments).
    Vector Evaluate(float time) const;
    // The curve on segment `segment` (from point segment to segment + 1) at t in 0..1.
    Vector Point(int32_t segment, float t) const;
    // The segment's length in x and y, summed over 12 steps.
    float SegmentLength(int32_t segment) const;

    int32_t m_nType = 0;
    int32_t m_nPointCount = 0;
    float m_afKnots[kMaxPoints] = {};
    Vector m_avPoints[kMaxPoints];
};

class CMGWaypointEnemy : public CMGEnemy
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    using CMGEnemy::Spawn;
    bool Spawn(int32_t rowIndex, int32_t anchorCount, const int32_t* anchors, int32_t splineType, float speed,
               int32_t powerUp);

    float m_fPathTime = 0.0f;
    float m_fPathLength = 0.0f;
    float m_fScrollOffset = 0.0f;
    float m_fPreviousHeading = 0.0f;
    float m_fBank = 0.0f;
    float m_fTargetBank = 0.0f;
    CMGSpline m_Spline;
};

class CMGTurret : public CMGEnemy
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    using CMGEnemy::Spawn;
    bool Spawn(int32_t rowIndex, const Vector& position, float heading);

    float m_fHeading = 0.0f;
    int32_t m_nReservedTurret = 0;
};

class CMGEndBoss : public CMGEnemy
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    bool TakeDamage(int32_t amount) override;
    using CMGEnemy::Spawn;
    virtual bool Spawn(int32_t rowIndex, const Vector& position, const Vector& stationPoint, float speed,
                       int32_t powerUp);
    // Heads for the station point from one radius behind the position.
    void StartApproach(const Vector& position, const Vector& stationPoint);

    Vector m_vStationPoint;
    int32_t m_nPhase = 0;
    float m_fBestDistance = 1.0e9f;
};

class CMGSpiritBall;

class CMGSpiritBoss : public CMGEndBoss
{
public:
    static constexpr int32_t kBallCount = 5;

    void Update(float dt) override;
    CMGObject* Next() override;
    bool TakeDamage(int32_t amount) override;
    // Takes the place of the primary fire: the boss's primary interval starts the attack.
    void FirePrimary() override;
    virtual void StartAttack();
    using CMGEndBoss::Spawn;
    bool Spawn(int32_t rowIndex, const Vector& position, const Vector& stationPoint, float speed,
               int32_t powerUp) override;
    // A ball that is alive and fully out on its orbit.
    static bool IsReadyBall(const CMGSpiritBall* ball);
    // Brings back the first ball that is not alive; false when every ball lives.
    bool RespawnFirstBall();

    CMGSpiritBall* m_apBalls[kBallCount] = {};
    float m_fTargetSpinRate = 50.0f;
    float m_fSavedSpinRate = 0.0f;
    float m_fSpinRate = 0.0f;
    float m_fOrbitAngle = 0.0f;
    float m_fBallSpacing = 72.0f;
    float m_fRespawnTimer = 0.0f;
    int32_t m_nBallsAlive = 0;
    uint8_t m_bAttacking = 0;
    uint8_t m_bAttackStage1 = 0;
    uint8_t m_bAttackStage2 = 0;
    float m_fAttackTimer = 0.0f;
};

class CMGSpiritBall : public CMGEnemy
{
public:
    // The "mgenemies" row whose weapons and sounds the balls use.
    static constexpr int32_t kEnemyRow = 116;
    static constexpr float kMaxExtension = 40.0f;

    void Update(float dt) override;
    CMGObject* Next() override;
    // Respawn: the running animation stops, extension 0, the base spawn, damage 0.
    void Spawn() override;
    bool TakeDamage(int32_t amount) override;
    void FirePrimary() override;
    void FireSecondary() override;
    using CMGEnemy::Spawn;
    bool Spawn(const CResRef& modelName, const Vector& position, float speed, int32_t hitPoints,
               int32_t damage, int32_t team);

    CMGSpiritBoss* m_pBoss = nullptr;
    float m_fSpinSpeed = 0.0f;
    float m_fSpinAngle = 0.0f;
    float m_fExtension = 0.0f;
    uint8_t m_bSpinning = 0;
};
