// The projectile and weapon objects of the minigame: every shot, bomb, mine, barrel, missile, drone and
// damage-over-time effect is a CMGProjectile of one of the classes below, each class in its own fixed pool
// of the object manager; the explosion and the impact effect are plain minigame objects beside them.
//
// While the mission's slow motion runs, every player-team projectile (and the explosion) divides its frame
// time by the mission's time scale, so the player's shots keep their real speed while the world slows.
#pragma once

#include "minigame/mgobject.h"

class CMGWeaponParams;

class CMGProjectile : public CMGObject
{
public:
    CMGProjectile() = default;
    ~CMGProjectile() override;

    bool IsProjectile() override;
    // Forgets the fire sound, then the base's.
    void Deactivate() override;
    // The base's; a projectile destroyed here leaves its row's impact effect (none for "" or "*").
    bool TakeDamage(int32_t amount) override;
    virtual void SetOwner(CMGObject* owner, int32_t hook);
    virtual void SetScrollRelative(uint8_t flag);

    // The base initialization with the row's model, speed, hit points and contact damage; then the row's
    // values, its scale and its fire sound. False when the model cannot be made.
    bool Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag);
    // The frame time of a player-team projectile while slow motion runs is scaled back to real time.
    float ScaleFrameTime(float dt) const { return PlayerTime(m_nTeam, dt); }
    // The same rule for any object of a team (the explosion is no projectile but keeps it too).
    static float PlayerTime(int32_t team, float dt);

    CMGObject* GetOwner() const { return m_pOwner; }
    CMGWeaponParams* GetWeaponRow() const { return m_pWeaponRow; }

    float m_fValueB = 0.0f;
    float m_fValueA = 0.0f;
    const char* m_pFireSound = nullptr;
    CMGObject* m_pOwner = nullptr;
    uint8_t m_bScrollRelative = 0;
    int32_t m_nOwnerHook = 0;
    CMGWeaponParams* m_pWeaponRow = nullptr;

protected:
    // A projectile ends itself by the hit that destroys anything.
    void DestroySelf() { TakeDamage(MG_KILL_DAMAGE); }
    void MoveModelTo(const Vector& position);
};

// AIR_TO_AIR, SPREAD and A2A_WEAPHOOK shots: straight flight until they leave the view or hit.
class CMGBullet : public CMGProjectile
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    void Spawn() override;
};

// GROUND_ROCKET: falls under gravity (value B) to the ground, then skims it climbing (value A).
class CMGGroundRocket : public CMGProjectile
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    bool Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag);

    float m_fElapsed = 0.0f;
    Vector m_vVelocity;
    Vector m_vOrigin;
    int32_t m_nPhase = 0;
    float m_fHeightAboveGround = 0.0f;
};

// AIR_TO_GROUND: a bomb that falls from the ship toward the walk-mesh point under the reticle, with a
// target marker while it falls.
class CMGBomb : public CMGProjectile
{
public:
    ~CMGBomb() override;
    void Update(float dt) override;
    CMGObject* Next() override;
    void Deactivate() override;
    bool Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag);
    void ComputeHitPoint();

    float m_fElapsed = 0.0f;
    float m_fHeightAboveGround = 0.0f;
    Vector m_vLaunchPosition;
    Vector m_vCameraPosition;
    Gob* m_pTargetMarker = nullptr;
    Vector m_vHitPoint;
    float m_fAimDistance = 0.0f;
    float m_fSpeedFactor = 0.0f;
};

// GROUND_TO_AIR: flies straight until it rises 5 above the flight plane.
class CMGGroundToAir : public CMGProjectile
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
};

// BARREL: wanders around its origin, flashes near the end of its fuse (value A) and explodes.
class CMGBarrel : public CMGProjectile
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    bool Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag);
    // A random direction on the flight plane from the run-time generator.
    void PickWanderDirection();

    float m_fFuseTimer = 0.0f;
    float m_fFuse = 0.0f;
    float m_fWanderRadius = 0.0f;
    Vector m_vWanderDirection;
    Vector m_vOrigin;
    uint8_t m_bFlashPhase = 0;
};

// MINE: drifts behind the scrolling camera at half the scroll speed.
class CMGMine : public CMGProjectile
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    bool TakeDamage(int32_t amount) override;
};

// HOMING: turns toward its target (value B the turn rate) for value A seconds.
class CMGHomingMissile : public CMGProjectile
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    bool Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag);
    virtual void AcquireTarget();

    CMGObject* m_pTarget = nullptr;
    float m_fRemainingLife = 0.0f;
};

// TRACKING: an escort drone that flies with its owner ship and fires with it.
class CMGTrackingDrone : public CMGProjectile
{
public:
    void Update(float dt) override;
    bool IsShootable() override;
    CMGObject* Next() override;
    bool TakeDamage(int32_t amount) override;
    void SetOwner(CMGObject* owner, int32_t hook) override;
    virtual void FireFromHooks(int32_t weaponRow);
};

// DOT: after a delay (value A), deals the row's damage to everything on screen every tick (speed), value B
// times.
class CMGDamageOverTime : public CMGProjectile
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    bool TakeDamage(int32_t amount) override;
    virtual bool SetupDot(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag);

    float m_fDelay = 0.0f;
    int32_t m_nTickCount = 0;
    float m_fTickInterval = 0.0f;
    int32_t m_nTicksDone = 0;
    float m_fTickTimer = 0.0f;
    float m_fDelayTimer = 0.0f;
};

// A growing sphere that hurts at most one ship in its life.
class CMGExplosion : public CMGObject
{
public:
    // The weapon row every explosion of the manager uses.
    static constexpr int32_t kWeaponRow = 38;
    static constexpr float kMaxScale = 15.0f;

    void Update(float dt) override;
    CMGObject* Next() override;
    bool Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag);

    float m_fElapsed = 0.0f;
    float m_fScale = 1.0f;
    uint8_t m_bHitOnce = 0;
};

// A short effect model that may follow an object, gone when its "impact" animation ends.
class CMGImpactEffect : public CMGObject
{
public:
    void Update(float dt) override;
    CMGObject* Next() override;
    bool Spawn(const CResRef& modelName, const Vector& position, CMGObject* followed);
    void Spawn() override { CMGObject::Spawn(); }
    void OnImpactDone();

    CMGObject* m_pFollowed = nullptr;
};
