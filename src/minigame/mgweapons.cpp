// The ten projectile classes' motion, lifetimes and self-destruction, and the two effect objects beside them
// (the explosion and the impact effect). Each class lives in its own fixed pool of the object manager; the
// manager's weapon dispatch picks the class by the weapon row's kind and runs its initializer.
#include "minigame/mgprojectile.h"

#include "base/geometry.h"
#include "base/qordebug.h"
#include "minigame/mgenemy.h"
#include "minigame/mgobjmanager.h"
#include "minigame/mgship.h"
#include "minigame/minigame.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/part.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "sound/qorsound.h"
#include "world/collisionmesh.h"
#include "world/room.h"

#include <algorithm>
#include <cmath>

namespace mgweaponsdetail
{
// Ground rockets skim once they come this close to the ground, and are gone above this height.
constexpr float kRocketSkimHeight = 2.0f;
// Compared with the rocket's absolute z and not with its height above the ground, so a skimming
// rocket ends where rising ground has carried it past 40.
constexpr float kRocketCeiling = 40.0f;
// A bomb's aiming ray ends at this height; its hit point and the height at which it bursts.
constexpr float kBombRayFloor = -5.0f;
// Smaller than the burst height below, so over flat ground a bomb comes under 1.0 and bursts
// before it reaches its hit point at 0.5.
constexpr float kBombHitLift = 0.5f;
constexpr float kBombBurstHeight = 1.0f;
// Ground-to-air shots end this far above the flight plane.
constexpr float kFlakCeiling = 5.0f;
// Mines, barrels and power-ups fall behind the scrolling camera at half its speed.
constexpr float kDriftFactor = 0.5f;
// Barrels: their wander radius, the share of the fuse after which they flash, and their spin per second.
constexpr float kBarrelWanderRadius = 5.5f;
// With a fuse of 4 seconds the flashing starts after 3 seconds and lasts for the final one.
constexpr float kBarrelFlashShare = 0.75f;
constexpr float kBarrelPitchRate = 17.0f;
constexpr float kBarrelRollRate = 11.0f;
// Subtracted from a random draw so that small draws give negative components: a draw of 383
// becomes -16000.
constexpr int kRandomCentre = 16383;
// Homing missiles turn five times their row's rate.
constexpr float kHomingTurnFactor = 5.0f;
constexpr const char* kFlashLook = "om_MGFlash";
constexpr const char* kImpactAnimation = "impact";
constexpr const char* kImpactDoneEvent = "doneimpact";

// Up the screen. Homing missiles measure their rotations from this direction, and drone shots fly
// along it.
const Vector kForward{0.0f, 1.0f, 0.0f};

// The scroll speed of the running mission (0 without one).
float ScrollSpeed()
{
    const CMiniGame* mission = CMiniGame::GetCurrent();
    return mission != nullptr ? mission->GetScrollSpeed() : 0.0f;
}

// Without a running mission the ground counts as lying at 0, so a height above ground is then
// simply z.
float GroundHeight(float x, float y, float z)
{
    const CMiniGame* mission = CMiniGame::GetCurrent();
    return mission != nullptr ? mission->GetGroundHeight(x, y, z, 0) : 0.0f;
}
} // namespace mgweaponsdetail

namespace mwd = mgweaponsdetail;

// ---------------------------------------------------------------- CMGBullet

CMGObject* CMGBullet::Next()
{
    // The pool holds objects of this concrete class side by side, so the step has to be taken
    // here, where the compiler knows the element size. The same step through a base pointer would
    // land inside an object. Nothing here checks for the end of the pool; that is up to the
    // walker.
    return this + 1;
}

void CMGBullet::Spawn()
{
    CMGObject::Spawn();
    if (m_pModel != nullptr)
        m_pModel->PlayAnimation("start", 1.0f, 0, 0.0f, -1.0f, nullptr);
}

void CMGBullet::Update(float dt)
{
    // The base class gets the raw frame time and only the motion below uses the scaled one. The
    // live check follows the base update, so an object that is no longer live by then is not
    // moved.
    CMGObject::Update(dt);
    dt = ScaleFrameTime(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    Vector p = m_pModel->GetPosition() + dt * m_fSpeed * m_vDirection;
    // A scroll-relative bullet keeps its speed as seen on screen: with speed 30 straight up and
    // scroll 5 it covers 35 units of ground a second. Other bullets ignore the scroll.
    if (m_bScrollRelative)
        p.y += dt * mwd::ScrollSpeed();
    MoveModelTo(p);
}

// ---------------------------------------------------------------- CMGGroundRocket

CMGObject* CMGGroundRocket::Next()
{
    return this + 1;
}

// The rocket starts in phase 0, the fall, with its clock at 0. Both phases compute the position
// from an origin and the time since it was set, not from the last position, so origin and clock
// have to be reset together.
bool CMGGroundRocket::Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag)
{
    const bool made = CMGProjectile::Init(row, position, team, tag);
    m_nPhase = 0;
    m_fElapsed = 0.0f;
    // Sampled once at launch, so a later change of scroll speed does not bend a fall already under
    // way.
    m_vVelocity = Vector{0.0f, mwd::ScrollSpeed(), 0.0f};
    m_vOrigin = position;
    m_fHeightAboveGround = 0.0f;
    return made;
}

void CMGGroundRocket::Update(float dt)
{
    CMGObject::Update(dt);
    dt = ScaleFrameTime(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    m_fElapsed += dt;
    Vector p;
    if (m_nPhase == 0)
    {
        // Falling under value B, carried along by the scroll it was fired with.
        p.x = m_vOrigin.x + m_fElapsed * m_vVelocity.x;
        p.y = m_vOrigin.y + m_fElapsed * m_vVelocity.y;
        // Constant acceleration from rest: with value B at 10 the rocket has dropped 5 units after
        // one second and 20 after two.
        p.z = m_vOrigin.z - m_fValueB * m_fElapsed * m_fElapsed * 0.5f;
        m_fHeightAboveGround = p.z - mwd::GroundHeight(p.x, p.y, p.z);
        if (m_fHeightAboveGround < mwd::kRocketSkimHeight)
        {
            // The switch happens once. The point reached becomes the new origin and the clock
            // restarts, so the acceleration below begins at zero. With the old clock the rocket
            // would jump ahead on the next frame.
            m_nPhase = 1;
            m_vOrigin = p;
            m_fElapsed = 0.0f;
            m_pModel->PlayAnimation("start", 1.0f, 0, 0.0f, -1.0f, nullptr);
        }
        MoveModelTo(p);
        return;
    }
    // Skimming the ground at the height it arrived with, speeding up the screen by value A.
    p.x = m_vOrigin.x;
    // The carried scroll speed is no longer added; the run starts from rest. With value A at 20
    // the rocket is 10 units on after one second and 40 after two.
    p.y = m_vOrigin.y + m_fValueA * m_fElapsed * m_fElapsed * 0.5f;
    // The height stored when the skim began is kept over the ground under the new position, so the
    // rocket follows slopes up and down.
    p.z = mwd::GroundHeight(p.x, p.y, m_vOrigin.z) + m_fHeightAboveGround;
    MoveModelTo(p);
    if (p.z > mwd::kRocketCeiling)
        DestroySelf();
}

// ---------------------------------------------------------------- CMGBomb

CMGBomb::~CMGBomb()
{
    // The bomb owns its marker. This covers a bomb destroyed without having gone through
    // Deactivate, which leaves the pointer null.
    delete m_pTargetMarker;
    m_pTargetMarker = nullptr;
}

CMGObject* CMGBomb::Next()
{
    return this + 1;
}

bool CMGBomb::Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag)
{
    // For bombs the row's value B is how far ahead of the owner to aim and value A scales the
    // flight speed.
    if (row != nullptr)
    {
        m_fAimDistance = row->m_fValueB;
        m_fSpeedFactor = row->m_fValueA;
    }
    const bool made = CMGProjectile::Init(row, position, team, tag);
    m_fElapsed = 0.0f;
    m_fHeightAboveGround = 0.0f;
    m_vLaunchPosition = position;
    m_vHitPoint = Vector();
    // The camera position is kept from the moment of launch, because the aiming ray belongs to the
    // view the bomb was dropped in. The marker in Update uses the current camera instead.
    m_vCameraPosition = Vector();
    if (CMiniGame* mission = CMiniGame::GetCurrent())
        mission->GetCameraPosition(&m_vCameraPosition);
    return made;
}

// Finds where the bomb will land: a ray from the launch camera through a point ahead of the owner
// is tested against the walk meshes of the mission's rooms. Without an owner the launch position
// stands in for the owner's.
void CMGBomb::ComputeHitPoint()
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    Vector aim = m_pOwner != nullptr ? m_pOwner->GetPosition() : m_vLaunchPosition;
    aim.y += m_fAimDistance;
    // The ray from the camera through the aim point, cut where it comes down to z = -5.
    const Vector from = m_vCameraPosition;
    const float drop = aim.z - from.z;
    bool found = false;
    Vector best;
    // The aim point has to lie below the camera. A level or rising ray would never come down to
    // the floor height, and a drop of 0 would divide by zero.
    if (mission != nullptr && drop < 0.0f)
    {
        // Stretches the ray to the floor height: from z 10 through an aim point at z 5 the drop is
        // -5, and (-5 - 10) / -5 = 3 makes the ray three times as long.
        const Vector to = from + (aim - from) * ((mwd::kBombRayFloor - from.z) / drop);
        float bestDistance = 0.0f;
        for (int32_t i = 0; i < mission->GetRoomCount(); ++i)
        {
            const CRoom* room = mission->GetRoom(i);
            const CRoomWalkMesh* mesh = room != nullptr ? room->GetWalkMesh() : nullptr;
            if (mesh == nullptr)
                continue;
            Vector lo, hi;
            // The box test is a cheap filter that spares the full mesh test for rooms the ray does
            // not come near.
            if (!mesh->GetWorldBoundingBox(lo, hi) || SegmentHitsBox(from, to, lo, hi) == 0)
                continue;
            CCollisionMeshHit hit;
            if (!mesh->LineTest(from, to, hit))
                continue;
            // Where several rooms are hit, the point nearest to the launch position wins, not the
            // one nearest to the camera. Squared lengths are enough for comparing.
            const float distance = Vector::LengthSquared(hit.m_vHitPoint - m_vLaunchPosition);
            if (!found || distance < bestDistance)
            {
                found = true;
                best = hit.m_vHitPoint;
                bestDistance = distance;
            }
        }
    }
    if (found)
        m_vHitPoint = Vector{best.x, best.y, best.z + mwd::kBombHitLift};
    else
    {
        // Without a hit the bomb still needs somewhere to go, so it heads for the world origin,
        // lifted like a real hit point.
        m_vHitPoint = Vector{0.0f, 0.0f, mwd::kBombHitLift};
        QOR_WARNING("CMGBomb::ComputeHitPoint(): No intersection with walkmesh");
    }
}

void CMGBomb::Update(float dt)
{
    CMGObject::Update(dt);
    dt = ScaleFrameTime(dt);
    CMiniGame* mission = CMiniGame::GetCurrent();
    // A clock still at 0 marks the first update. The aiming waits until here because it reads the
    // owner, which Init does not receive. A frame with a time step of 0 leaves the clock at 0 and
    // the aiming is repeated; the null check on the marker prevents a second one.
    if (m_fElapsed == 0.0f)
    {
        ComputeHitPoint();
        // Only a bomb owned by a player gets a marker, and the IsPlayer test is what makes the
        // cast to a ship valid.
        auto* ship = m_pOwner != nullptr && m_pOwner->IsPlayer() ? static_cast<CMGShip*>(m_pOwner) : nullptr;
        if (ship != nullptr && m_pTargetMarker == nullptr && CMiniGame::s_BombReticleModel.IsValid())
        {
            m_pTargetMarker =
                CreateModelGob(CMiniGame::s_BombReticleModel.CStr(), "", nullptr, nullptr, nullptr);
            if (m_pTargetMarker != nullptr)
            {
                Vector reticle;
                ship->GetReticlePoint(&reticle);
                m_pTargetMarker->SetScale(CMiniGame::s_fBombReticleScale, true);
                m_pTargetMarker->SetPosition(reticle.x, reticle.y, reticle.z);
                if (mission != nullptr)
                    m_pTargetMarker->SetScene(mission->GetScene(), 3);
            }
        }
    }
    if (!IsLive() || m_pModel == nullptr)
        return;
    if (m_pTargetMarker != nullptr && mission != nullptr)
    {
        // The marker shows where the line of sight to the hit point crosses the flight plane.
        Vector eye;
        mission->GetCameraPosition(&eye);
        const float dz = m_vHitPoint.z - eye.z;
        // An eye level with the hit point has no single crossing and would divide by zero; the
        // marker then stays where it was.
        if (dz != 0.0f)
        {
            // With the eye at z 20, the hit point at 0 and the flight plane at 10, the factor is
            // (10 - 20) / -20 = 0.5, so the marker sits halfway along the line.
            const Vector mark = eye + (m_vHitPoint - eye) * ((mission->GetFlightHeight() - eye.z) / dz);
            m_pTargetMarker->SetPosition(mark.x, mark.y, mark.z);
        }
    }
    m_fElapsed += dt;
    Vector d = m_vHitPoint - m_vLaunchPosition;
    Vector::Normalize(d);
    // The distance is measured from the launch point and the total time. The last factor falls
    // from 2 towards 1, so the bomb starts at about twice its speed factor and slows towards it:
    // with a factor of 10 it is 15 units away after one second and 37.5 after three.
    const Vector p =
        m_vLaunchPosition + d * (m_fElapsed * m_fSpeedFactor * (1.0f + 1.0f / (m_fElapsed + 1.0f)));
    MoveModelTo(p);
    m_fHeightAboveGround = p.z - mwd::GroundHeight(p.x, p.y, p.z);
    if (m_fHeightAboveGround < mwd::kBombBurstHeight)
        DestroySelf();
}

// The marker leaves the scene before it is deleted. Setting the pointer to null matters because
// the object can be launched again, and Update makes a new marker only when there is none.
void CMGBomb::Deactivate()
{
    CMGProjectile::Deactivate();
    if (m_pTargetMarker != nullptr)
    {
        m_pTargetMarker->SetScene(nullptr, 3);
        delete m_pTargetMarker;
        m_pTargetMarker = nullptr;
    }
}

// ---------------------------------------------------------------- CMGGroundToAir

CMGObject* CMGGroundToAir::Next()
{
    return this + 1;
}

void CMGGroundToAir::Update(float dt)
{
    CMGObject::Update(dt);
    dt = ScaleFrameTime(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    const Vector p = m_pModel->GetPosition() + dt * m_fSpeed * m_vDirection;
    MoveModelTo(p);
    const CMiniGame* mission = CMiniGame::GetCurrent();
    // With the flight plane at 10 the shot ends above 15. Without a mission there is no ceiling to
    // test against.
    if (mission != nullptr && p.z > mission->GetFlightHeight() + mwd::kFlakCeiling)
        DestroySelf();
}

// ---------------------------------------------------------------- CMGMine

CMGObject* CMGMine::Next()
{
    return this + 1;
}

void CMGMine::Update(float dt)
{
    CMGObject::Update(dt);
    dt = ScaleFrameTime(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    Vector p = m_pModel->GetPosition();
    // The view moves on at the full scroll speed while the mine gets half of it: at scroll 8 the
    // mine advances 4 units a second and slips 4 down the screen.
    p.y += dt * mwd::ScrollSpeed() * mwd::kDriftFactor;
    MoveModelTo(p);
}

bool CMGMine::TakeDamage(int32_t amount)
{
    return CMGProjectile::TakeDamage(amount);
}

// ---------------------------------------------------------------- CMGBarrel

CMGObject* CMGBarrel::Next()
{
    return this + 1;
}

bool CMGBarrel::Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag)
{
    m_fFuseTimer = 0.0f;
    m_vOrigin = position;
    m_bFlashPhase = 0;
    const bool made = CMGProjectile::Init(row, position, team, tag);
    // The fuse length is value A, so it is copied only after the base Init has run on the row.
    m_fFuse = m_fValueA;
    m_fWanderRadius = mwd::kBarrelWanderRadius;
    PickWanderDirection();
    return made;
}

void CMGBarrel::PickWanderDirection()
{
    // Two draws of the run-time generator, x first, so a seeded run wanders the same way every time.
    const int x = crt::rand() - mwd::kRandomCentre;
    const int y = crt::rand() - mwd::kRandomCentre;
    // With z at 0 the wandering stays level. Normalizing leaves only the direction of the draw, so
    // the barrel's speed does not depend on the random numbers.
    m_vWanderDirection = Vector{float(x), float(y), 0.0f};
    Vector::Normalize(m_vWanderDirection);
}

void CMGBarrel::Update(float dt)
{
    CMGObject::Update(dt);
    dt = ScaleFrameTime(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    m_fFuseTimer += dt;
    if (m_fFuseTimer > mwd::kBarrelFlashShare * m_fFuse)
    {
        // Toggled on every update, so the flashing follows the frame rate and not a fixed
        // interval.
        m_bFlashPhase = m_bFlashPhase ? 0 : 1;
        if (m_bFlashPhase)
            SetMaterialOverride(mwd::kFlashLook);
        else
            ClearMaterialOverride();
    }
    if (m_fFuseTimer > m_fFuse)
    {
        // The flash look is taken off first, as the fuse may run out in a lit phase. The explosion
        // is spawned while the barrel's position, team and tag are still its own, and inherits
        // team and tag.
        ClearMaterialOverride();
        if (CMiniGame* mission = CMiniGame::GetCurrent())
            mission->GetObjManager().SpawnExplosion(GetPosition(), m_nTeam, m_nTag);
        DestroySelf();
        return;
    }
    Quaternion spin;
    // The angles come from the total time and are not added up per frame: after 2 seconds the
    // pitch is 34 degrees and the roll 22.
    Quaternion::FromEulerDegrees(spin, 0.0f, mwd::kBarrelPitchRate * m_fFuseTimer,
                                 mwd::kBarrelRollRate * m_fFuseTimer);
    m_pModel->SetOrientation(spin.w, spin.x, spin.y, spin.z);
    Vector p = m_pModel->GetPosition();
    // Beyond 5.5 units from the launch point, 30.25 squared, a new direction is drawn. It is
    // random and need not lead back, so the draw is repeated on later frames for as long as the
    // barrel is outside.
    if (Vector::LengthSquared(p - m_vOrigin) > m_fWanderRadius * m_fWanderRadius)
        PickWanderDirection();
    p += dt * m_fSpeed * m_vWanderDirection;
    p.y += dt * mwd::ScrollSpeed() * mwd::kDriftFactor;
    MoveModelTo(p);
}

// ---------------------------------------------------------------- CMGHomingMissile

CMGObject* CMGHomingMissile::Next()
{
    return this + 1;
}

bool CMGHomingMissile::Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag)
{
    const bool made = CMGProjectile::Init(row, position, team, tag);
    // With no target set, the first Update looks for one. The missile leaves straight up the
    // screen whatever direction it had before, and value A is its life in seconds.
    m_pTarget = nullptr;
    m_fRemainingLife = m_fValueA;
    m_vDirection = mwd::kForward;
    return made;
}

// Picks the nearest candidate by squared distance: ships for a hostile missile, enemies for one of
// any other team. The target stays null when nothing qualifies.
void CMGHomingMissile::AcquireTarget()
{
    m_pTarget = nullptr;
    CMiniGame* mission = CMiniGame::GetCurrent();
    if (mission == nullptr || m_pModel == nullptr)
        return;
    const Vector position = GetPosition();
    float best = 0.0f;
    auto consider = [&](CMGObject* candidate)
    {
        const float distance = Vector::LengthSquared(candidate->GetPosition() - position);
        // The stored distance means something only once a target is set, so the first candidate is
        // taken without comparing.
        if (m_pTarget == nullptr || distance < best)
        {
            m_pTarget = candidate;
            best = distance;
        }
    };
    if (m_nTeam == kTeamHostile)
    {
        for (int32_t i = 0; i < mission->GetShipCount(); ++i)
            if (CMGShip* ship = mission->GetShip(i); ship != nullptr && ship->GetModel() != nullptr)
                consider(ship);
        return;
    }
    CMGObjManager& objects = mission->GetObjManager();
    // The position of the enemy walk is kept in the object manager, so it has to be rewound first,
    // and this must not be called from within another walk that uses the same iterator.
    objects.ResetEnemyIterator();
    for (CMGObject* enemy = objects.NextEnemy(); enemy != nullptr; enemy = objects.NextEnemy())
    {
        // Friendly enemies and those off the screen are passed over, so a missile is not drawn out
        // of the view when it chooses.
        if (!enemy->IsLive() || enemy->GetModel() == nullptr || static_cast<CMGEnemy*>(enemy)->IsFriendly() ||
            !enemy->IsOnScreen())
            continue;
        consider(enemy);
    }
}

void CMGHomingMissile::Update(float dt)
{
    CMGObject::Update(dt);
    dt = ScaleFrameTime(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    // A target is kept until its state reads free, so a closer one that turns up later does not
    // divert the missile.
    if (m_pTarget == nullptr || m_pTarget->GetState() == kStateFree)
        AcquireTarget();
    Vector wanted;
    if (m_pTarget != nullptr && m_pTarget->GetModel() != nullptr)
        wanted = m_pTarget->GetPosition() - GetPosition();
    else
        wanted = Vector{m_vDirection.x, m_vDirection.y, 0.0f};
    Vector::Normalize(wanted);
    Quaternion current, target, turned;
    // Both rotations are built afresh from the forward direction, so no roll builds up over many
    // frames.
    Quaternion::FromTwoVectors(current, mwd::kForward, m_vDirection);
    Quaternion::FromTwoVectors(target, mwd::kForward, wanted);
    // The last argument is the share of the remaining turn made in this frame: a frame of 0.02
    // seconds with value B at 0.4 gives 0.02 * 0.4 * 5 = 0.04. The turn therefore slows as the
    // missile lines up.
    Quaternion::Slerp(turned, current, target, dt * m_fValueB * mwd::kHomingTurnFactor);
    Quaternion::Rotate(m_vDirection, turned, mwd::kForward);
    // The model lies along its own z axis: a quarter pitch lays it along the flight direction.
    Quaternion pitch, orientation;
    Quaternion::FromEulerDegrees(pitch, 0.0f, 90.0f, 0.0f);
    Quaternion::Multiply(orientation, turned, pitch);
    m_pModel->SetOrientation(orientation.w, orientation.x, orientation.y, orientation.z);
    Vector p = m_pModel->GetPosition() + dt * m_fSpeed * m_vDirection;
    // The scroll term rides on the missile's own speed; without speed it is left out rather than divided by
    // 0.
    if (m_fSpeed != 0.0f)
        p.y += dt * m_fSpeed * (mwd::ScrollSpeed() / m_fSpeed);
    MoveModelTo(p);
    m_fRemainingLife -= dt;
    if (m_fRemainingLife <= 0.0f)
        DestroySelf();
}

// ---------------------------------------------------------------- CMGTrackingDrone

CMGObject* CMGTrackingDrone::Next()
{
    return this + 1;
}

bool CMGTrackingDrone::IsShootable()
{
    return true;
}

// Value A chooses how the drone stays with its owner. Non-zero attaches its model to a part of the
// owner's model here, which needs both models to exist; zero leaves it free, and Update moves it
// to the owner's position instead.
void CMGTrackingDrone::SetOwner(CMGObject* owner, int32_t hook)
{
    CMGProjectile::SetOwner(owner, hook);
    if (m_fValueA == 0.0f || owner == nullptr || owner->GetModel() == nullptr || m_pModel == nullptr)
        return;
    // Hung from the owner's primary hook of that index, or from its root when it has no such hook.
    Part* part = hook >= 0 && hook < owner->m_PrimaryHooks.count ? owner->m_PrimaryHooks[hook] : nullptr;
    m_pModel->AttachToGobPart(owner->GetModel(), part != nullptr ? part->GetName() : "root", 0, 0);
}

void CMGTrackingDrone::Update(float dt)
{
    // Done before the base update, so that the base class already works with this frame's
    // position.
    if (m_fValueA == 0.0f && m_pOwner != nullptr && m_pOwner->GetModel() != nullptr && m_pModel != nullptr)
        MoveModelTo(m_pOwner->GetPosition());
    CMGObject::Update(dt);
}

void CMGTrackingDrone::FireFromHooks(int32_t weaponRow)
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    if (mission == nullptr || !IsLive() || m_pModel == nullptr || m_pOwner == nullptr)
        return;
    const Vector origin = m_pOwner->GetPosition();
    for (int32_t i = 0; i < m_PrimaryHooks.count; ++i)
    {
        const Part* hook = m_PrimaryHooks[i];
        // The hook's offset is added to the owner's position without any rotation, and the shot
        // belongs to the player's team whatever the drone's own team is.
        CMGObject* shot = mission->FireWeapon(weaponRow, origin + hook->m_vPosition, kTeamPlayer, 0);
        // The row may yield no object, or one that is not a projectile; the cast below is valid
        // only after this test.
        if (shot == nullptr || !shot->IsProjectile())
            continue;
        auto* projectile = static_cast<CMGProjectile*>(shot);
        projectile->m_vDirection = mwd::kForward;
        projectile->SetScrollRelative(1);
        // The shot's owner is the drone's owner and not the drone, so the shot does not depend on
        // the drone lasting as long as it does.
        projectile->SetOwner(m_pOwner, 0);
    }
}

bool CMGTrackingDrone::TakeDamage(int32_t amount)
{
    const bool destroyed = CMGProjectile::TakeDamage(amount);
    if (destroyed && m_pOwner != nullptr && m_pOwner->IsPlayer())
    {
        auto* ship = static_cast<CMGShip*>(m_pOwner);
        // The ship may carry another drone by now, so its pointer is cleared only while it still
        // refers to this one.
        if (ship->m_pDrone == this)
            ship->ClearDrone();
    }
    return destroyed;
}

// ---------------------------------------------------------------- CMGDamageOverTime

CMGObject* CMGDamageOverTime::Next()
{
    return this + 1;
}

// Reads the row in its own way: value A is the delay before the first tick, value B the number of
// ticks and the speed field the seconds between them. A null row is refused before anything
// changes.
bool CMGDamageOverTime::SetupDot(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag)
{
    if (row == nullptr)
        return false;
    m_fDelay = row->m_fValueA;
    m_nTickCount = crt::FloatToInt(row->m_fValueB);
    m_fTickInterval = row->m_fSpeed;
    // The first tick comes as soon as the delay is over.
    m_fTickTimer = m_fTickInterval;
    m_nTicksDone = 0;
    m_fDelayTimer = 0.0f;
    return Init(row, position, team, tag);
}

void CMGDamageOverTime::Update(float dt)
{
    CMGObject::Update(dt);
    dt = ScaleFrameTime(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    Vector p = m_pModel->GetPosition();
    // Moving at the full scroll speed holds the effect at the same place in the view.
    p.y += dt * mwd::ScrollSpeed();
    MoveModelTo(p);
    if (m_fDelayTimer < m_fDelay)
    {
        m_fDelayTimer += dt;
        return;
    }
    // With delay 1, interval 0.5 and 3 ticks, damage falls at about 1, 1.5 and 2 seconds. One more
    // interval then passes before the effect ends at about 2.5.
    m_fTickTimer += dt;
    if (m_fTickTimer < m_fTickInterval)
        return;
    if (m_nTicksDone < m_nTickCount)
    {
        m_fTickTimer = 0.0f;
        if (CMiniGame* mission = CMiniGame::GetCurrent())
            mission->GetObjManager().DamageAll(m_nContactDamage, 0);
        ++m_nTicksDone;
        return;
    }
    // Its own TakeDamage refuses every hit, so it ends through the projectile's.
    CMGProjectile::TakeDamage(MG_KILL_DAMAGE);
}

bool CMGDamageOverTime::TakeDamage(int32_t /*amount*/)
{
    return false;
}

// ---------------------------------------------------------------- CMGExplosion

CMGObject* CMGExplosion::Next()
{
    return this + 1;
}

// The row's speed field is the growth of the scale per second here, not a movement. The clock and
// scale are reset first, so a reused object starts again at its normal size.
bool CMGExplosion::Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag)
{
    m_bHitOnce = 0;
    m_fElapsed = 0.0f;
    m_fScale = 1.0f;
    if (row == nullptr || !Create(CResRef(row->m_sModelName), position, row->m_fSpeed, row->m_nHitPoints,
                                  row->m_nContactDamage, team, tag))
        return false;
    if (m_pModel != nullptr)
        m_pModel->PlayAnimation(mwd::kImpactAnimation, 1.0f, 1, 0.0f, -1.0f, nullptr);
    return true;
}

void CMGExplosion::Update(float dt)
{
    CMGObject::Update(dt);
    dt = CMGProjectile::PlayerTime(m_nTeam, dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    m_fElapsed += dt;
    if (m_fScale < kMaxScale)
    {
        // A growth of 0 never reaches the end size: such an explosion stays until something else ends it.
        m_fScale += dt * m_fSpeed;
        m_pModel->SetScale(m_fScale, true);
    }
    if (m_fScale >= kMaxScale)
        TakeDamage(MG_KILL_DAMAGE);
}

// ---------------------------------------------------------------- CMGImpactEffect

namespace mgweaponsdetail
{
// The user pointer is the effect that Spawn registered, handed back unchanged, which is what makes
// the cast valid.
void OnImpactEvent(Gob* /*gob*/, const char* /*event*/, void* user, int32_t /*argument*/)
{
    static_cast<CMGImpactEffect*>(user)->OnImpactDone();
}
} // namespace mgweaponsdetail

CMGObject* CMGImpactEffect::Next()
{
    return this + 1;
}

bool CMGImpactEffect::Spawn(const CResRef& modelName, const Vector& position, CMGObject* followed)
{
    // Cleared before Create so that a failed spawn does not keep the object followed in an earlier
    // use.
    m_pFollowed = nullptr;
    if (!Create(modelName, position, 0.0f, 1, 0, kTeamHostile, 0))
        return false;
    m_pFollowed = followed;
    // This event in the impact animation is what ends the effect; its Update has no timer.
    m_pModel->AddAnimationEvent(mwd::OnImpactEvent, mwd::kImpactDoneEvent, this, 0, 0);
    m_pModel->PlayAnimation(mwd::kImpactAnimation, 1.0f, 1, 0.0f, -1.0f, nullptr);
    return true;
}

void CMGImpactEffect::Update(float dt)
{
    CMGObject::Update(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    if (m_pFollowed != nullptr && m_pFollowed->IsLive() && m_pFollowed->GetModel() != nullptr)
    {
        const Vector p = m_pFollowed->GetPosition();
        m_pModel->SetPosition(p.x, p.y, p.z);
    }
    else
        m_pFollowed = nullptr;
}

void CMGImpactEffect::OnImpactDone()
{
    if (m_pModel == nullptr)
        return;
    // The position is read while the model is still there, and a cue left from an earlier use is
    // released before the same handle takes the new sound.
    const Vector position = GetPosition();
    m_DeathCue.Release();
    if (g_pSound != nullptr && m_pDeathSoundName != nullptr && m_pDeathSoundName[0] != '\0')
        g_pSound->PlayCueAtPosition(&m_DeathCue, m_pDeathSoundName, position.x, position.y, position.z, -1);
    if (m_hSpawnEvent != 0)
    {
        m_pModel->RemoveAnimationEvent(reinterpret_cast<AnimationEventListener*>(m_hSpawnEvent));
        // The listener handle is zeroed after removal so that it cannot be removed a second time.
        m_hSpawnEvent = 0;
    }
    ClearMaterialOverride();
    Deactivate();
}
