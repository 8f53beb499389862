// Flight paths of projectiles: a point moved through the world frame by frame that reports arrival (with
// what it hit and where) or the end of the flight. A projectile owns one path, made by its set-up.
//
// Four kinds share one interface: the straight path tests collisions along every step (the beam variant
// does not scale its step by the projectile's speed multiplier), the homing path flies to a node of its
// target's model, and the wandering homing path corkscrews out of the shooter and meanders in.
#pragma once

#include "base/objectid.h"
#include "base/vectormath.h"

#include <cstdint>
#include <memory>

class CCdTree;
class CGameObject;
class CProjectile;

// The world point of the object's body-model node named by "Hook" of the hook table's row; false when the
// object has no model, the row no name or the model no such node.
bool FindProjectileHookPoint(CGameObject* pObject, int32_t hookRow, Vector& out);

class CProjectilePath
{
public:
    CProjectilePath() = default;
    virtual ~CProjectilePath();
    CProjectilePath(const CProjectilePath&) = delete;
    CProjectilePath& operator=(const CProjectilePath&) = delete;

    // One frame of flight; true when the path arrived (at its hit or its target).
    virtual bool Step(float dt) = 0;
    virtual void SetPosition(const Vector& point) { m_vPosition = point; }
    virtual Vector GetHitPosition() { return m_vPosition; }
    virtual uint32_t GetHitId() { return kInvalidObjectId; }

    // speed × the shooter's time factor × dt: a creature shooter's own time factor unless it is held
    // (status 1), else the active scene's secondary time scale (1 without a scene).
    float GetStepLength(float dt) const;

    const Vector& GetPosition() const { return m_vPosition; }
    bool IsDone() const { return m_bDone != 0; }

    // Deleted with the path (the owner's model data kept alive while the path flies); may be null.
    std::unique_ptr<CCdTree> m_pOwnedObject;
    Vector m_vPosition;
    float m_fSpeed = 0.0f;
    float m_fRange = 0.0f;
    CProjectile* m_pProjectile = nullptr;
    int32_t m_bDone = 0;
    uint32_t m_idShooter = kInvalidObjectId;
};

class CProjectileLinePath : public CProjectilePath
{
public:
    CProjectileLinePath() = default;
    ~CProjectileLinePath() override;

    bool Step(float dt) override;
    Vector GetHitPosition() override { return m_vHitPoint; }
    uint32_t GetHitId() override { return m_idHit; }
    // Searches creatures, placeables, projectiles and the player within 2.0 of the position for the first
    // whose collision tree the path's tree touches; sets the hit id and point. True on a hit.
    virtual bool FindHit(uint32_t& hitId, int32_t& hitFlag);

    // The projectile's volumes (built from its model; owned); null: nothing can be hit.
    std::unique_ptr<CCdTree> m_pCollisionTree;
    Vector m_vDirection{1.0f, 0.0f, 0.0f};
    float m_fTravelled = 0.0f;
    uint32_t m_idHit = kInvalidObjectId;
    Vector m_vHitPoint;

protected:
    // The shared step with the step length already worked out.
    bool StepBy(float step);
    // The tree FindHit tests: the path's own, or the step's segment while a step runs.
    CCdTree* m_pTestTree = nullptr;
};

// The straight path whose step ignores the projectile's speed multiplier.
class CProjectileBeamPath : public CProjectileLinePath
{
public:
    bool Step(float dt) override;
};

class CProjectileHomingPath : public CProjectilePath
{
public:
    CProjectileHomingPath() = default;
    ~CProjectileHomingPath() override;

    bool Step(float dt) override;
    Vector GetHitPosition() override { return m_vPosition; }
    uint32_t GetHitId() override { return m_idTarget; }
    // Within the arrival radius of the point: the position jumps there, true.
    virtual bool IsAtTarget(const Vector& point);
    // Advances toward the point; the result is what is left of the way (the wandering path's
    // centre distance; the plain path answers 0).
    virtual float MoveToward(const Vector& point, float dt);

    // The world point of the target model's node named by the hook row; false when the target creature,
    // its model or the node is missing.
    bool FindTargetPoint(Vector& out) const;

    uint32_t m_idTarget = kInvalidObjectId;
    int32_t m_nTargetHookRow = 0;
    float m_fArrivalRadius = 0.5f;
};

class CProjectileWanderPath : public CProjectileHomingPath
{
public:
    // Draws the starting angle from the 15-bit generator.
    CProjectileWanderPath();
    ~CProjectileWanderPath() override;

    void SetPosition(const Vector& point) override;
    bool IsAtTarget(const Vector& point) override;
    float MoveToward(const Vector& point, float dt) override;

    Vector m_vCentre;
    int32_t m_bWandering = 0;
    float m_fAngle = 0.0f;
    float m_fRadius = 0.0f;
    int32_t m_nTurnDrift = 0;
    int32_t m_nRadiusDrift = 0;
    int32_t m_bOpening = 1;
    Vector m_vAxis;
    float m_fRadiusStep = 0.75f;
};
