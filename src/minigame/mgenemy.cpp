/*
 * Drives the minigame's enemies: it makes them from rows of the enemy table, fires their weapons,
 * steers their models and settles their deaths. The base class keeps a pointer to its row from
 * spawn on, and its update runs the fire timers and the looping sound from it. Kamikaze, spline
 * flyer and turret call that base update first, check that they are still live and have a model,
 * and only then place or turn the model. Ships, weapon rows and scroll speed are fetched from the
 * current game at each use, so each lookup has to allow for there being none.
 */
#include "minigame/mgenemy.h"

#include "base/qordebug.h"
#include "minigame/mgobjmanager.h"
#include "minigame/mgpowerup.h"
#include "minigame/mgprojectile.h"
#include "minigame/mgship.h"
#include "minigame/minigame.h"
#include "models/gob.h"
#include "models/part.h"
#include "scene/camera.h"
#include "sound/qorsound.h"

#include <cmath>

namespace
{

constexpr float kMGEnemyPi = 3.1415927f;
constexpr float kMGEnemyDegrees = 180.0f / kMGEnemyPi;
// Looping enemy sounds are dropped beyond this distance from the camera.
constexpr float kMGLoopSoundReach = 200.0f;
// The spawn value the timeline's spawns hand over.
constexpr float kMGTimelineSpawnValue = 1.0f;

// Null means that no game is current; callers test for it and then skip the work that needs the
// tables.
CMGObjManager* MGEnemyManager()
{
    CMiniGame* game = CMiniGame::GetCurrent();
    return game != nullptr ? &game->GetObjManager() : nullptr;
}

// Without a game the scroll counts as 0, so the movement and aiming formulas need no test of their
// own.
float MGEnemyScrollSpeed()
{
    CMiniGame* game = CMiniGame::GetCurrent();
    return game != nullptr ? game->GetScrollSpeed() : 0.0f;
}

void MGEnemyFace(Gob* model, float heading, float pitch, float roll)
{
    if (model == nullptr)
        return;
    Quaternion q;
    Quaternion::FromEulerDegrees(q, heading, pitch, roll);
    model->SetOrientation(q.w, q.x, q.y, q.z);
}

void MGEnemyPlace(Gob* model, const Vector& position)
{
    if (model != nullptr)
        model->SetPosition(position.x, position.y, position.z);
}

// Rotation of the xy part of v about the z axis by `radians`; z is kept.
Vector MGEnemyTurnAboutZ(const Vector& v, float radians)
{
    // A positive angle turns +x toward +y: (1, 0) turned by a quarter turn becomes (0, 1).
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return Vector{v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

} // namespace

// Degrees from +y, turning toward -x: 180 is added for a direction pointing down the screen.
float MGHeadingOf(const Vector& direction)
{
    // A level direction is handled apart because the formula below divides by y.
    if (direction.y == 0.0f)
    {
        if (direction.x == 0.0f)
            return 0.0f;
        return direction.x > 0.0f ? -90.0f : 90.0f;
    }
    // The arc tangent alone cannot tell a direction from its opposite, so the sign of y picks the
    // half turn. (1, 1) gives -45, (-1, -1) gives 180 - 45 = 135 and (1, -1) gives 180 + 45 = 225.
    // Results run from -90 to 270 and are not wrapped into 0..360.
    const float base = direction.y < 0.0f ? 180.0f : 0.0f;
    return base - std::atan(direction.x / direction.y) * kMGEnemyDegrees;
}

// Moves a position by dt × speed along a direction with the camera's scroll carried in y. A speed of 0
// would divide the scroll by zero: then the object only drifts with its direction (which is nothing).
void MGAdvanceWithScroll(Vector& position, const Vector& direction, float speed, float dt, float zeroYTerm)
{
    // The scroll is divided by the speed here because the whole term is multiplied by it below.
    // With direction.y -1, speed 20 and scroll 10 the term is -1 + 0.5 = -0.5, so y changes by -10
    // per second, which is -20 + 10.
    float yTerm = direction.y;
    if (speed != 0.0f)
        yTerm += MGEnemyScrollSpeed() / speed;
    if (yTerm == 0.0f)
        yTerm = zeroYTerm;
    position.x += dt * speed * direction.x;
    position.y += dt * speed * yTerm;
    position.z += dt * speed * direction.z;
}

// ---- CMGEnemy ---------------------------------------------------------------------------------------

CMGEnemy::~CMGEnemy()
{
    m_LoopCue.Release();
}

bool CMGEnemy::Spawn(int32_t rowIndex, const Vector& position, float speed, float spawnValue, int32_t powerUp)
{
    CMGObjManager* manager = MGEnemyManager();
    CMGEnemyParams* row = manager != nullptr ? manager->GetEnemyParams(rowIndex) : nullptr;
    if (row == nullptr)
    {
        // A row from the timeline that the table does not hold spawns nothing.
        QOR_WARNING_F("CMGEnemy::Spawn(): enemy row %d is not in the enemy table", rowIndex);
        return false;
    }
    m_pRow = row;
    m_nReserved = 0;
    m_bReserved = 0;
    m_pLastHitBy = nullptr;
    // The sign of the tally score also picks the side: a negative score marks a friend, and
    // IsFriendly applies the same test.
    const int32_t team = row->m_nTallyScore < 0 ? kTeamPlayer : kTeamHostile;
    if (!Create(CResRef(row->m_sModelName), position, speed, row->m_nHitPoints, row->m_nContactDamage, team,
                row->m_nTag))
        return false;
    m_fSpawnValue = spawnValue;
    m_nPowerUp = powerUp;
    m_pModel->SetScale(row->m_fModelScale, false);
    if (!row->m_sLoopingSound.IsEmpty())
    {
        // The object may be spawned again while its handle still holds an earlier cue, so that one
        // is let go before the handle is filled.
        m_LoopCue.Release();
        if (g_pSound != nullptr)
            g_pSound->PlayCueAtPosition(&m_LoopCue, row->m_sLoopingSound.CStr(), position.x, position.y,
                                        position.z, -1);
    }
    return true;
}

void CMGEnemy::Update(float dt)
{
    CMGObjManager* manager = MGEnemyManager();
    if (m_pRow != nullptr && manager != nullptr)
    {
        m_fPrimaryTimer += dt;
        m_fSecondaryTimer += dt;
        const CMGWeaponParams* primary = manager->GetWeaponParams(m_pRow->m_nPrimaryWeapon);
        // The timer restarts from 0 and the overshoot is dropped, so there is at most one salvo
        // per frame and the real interval rounds up to whole frames. With an interval of 1.0 and
        // frames of 0.3 it fires at 1.2, then at 2.4. A null weapon row simply never fires.
        if (primary != nullptr && m_fPrimaryTimer >= primary->m_fFireInterval)
        {
            // This is a virtual call, so a derived class can put another attack on the same timer.
            FirePrimary();
            m_fPrimaryTimer = 0.0f;
        }
        const CMGWeaponParams* secondary = manager->GetWeaponParams(m_pRow->m_nSecondaryWeapon);
        if (secondary != nullptr && m_fSecondaryTimer >= secondary->m_fFireInterval)
        {
            FireSecondary();
            m_fSecondaryTimer = 0.0f;
        }
        UpdateLoopSound();
    }
    CMGObject::Update(dt);
}

void CMGEnemy::UpdateLoopSound()
{
    if (m_pRow == nullptr || m_pRow->m_sLoopingSound.IsEmpty() || m_pModel == nullptr)
        return;
    const Vector position = GetPosition();
    CMiniGame* game = CMiniGame::GetCurrent();
    ICamera* camera = game != nullptr ? game->GetCamera() : nullptr;
    if (camera != nullptr)
    {
        const Vector toCamera = camera->GetPosition() - position;
        // Squared lengths are compared, 200 * 200 = 40000, which saves a square root. Without a
        // camera the test is skipped and the sound is kept.
        if (Vector::LengthSquared(toCamera) > kMGLoopSoundReach * kMGLoopSoundReach)
        {
            m_LoopCue.Release();
            return;
        }
    }
    // A cue dropped for distance is no longer playing, so this branch also starts the sound again
    // when the enemy comes back into reach.
    if (!m_LoopCue.IsPlaying())
    {
        m_LoopCue.Release();
        if (g_pSound != nullptr)
            g_pSound->PlayCueAtPosition(&m_LoopCue, m_pRow->m_sLoopingSound.CStr(), position.x, position.y,
                                        position.z, -1);
    }
    m_LoopCue.SetPosition(position.x, position.y, position.z);
}

void CMGEnemy::Deactivate()
{
    m_LoopCue.Release();
    CMGObject::Deactivate();
}

bool CMGEnemy::TakeDamage(int32_t amount)
{
    // The base may take the model away (an object without a "die" animation goes at once): the place of
    // death is read first.
    const Vector position = m_pModel != nullptr ? GetPosition() : Vector();
    // True from the base is taken as the killing hit; everything below is the payout for the death
    // and must not run for a hit that is survived.
    if (!CMGObject::TakeDamage(amount))
        return false;
    CMiniGame* game = CMiniGame::GetCurrent();
    if (m_pRow == nullptr || game == nullptr)
        return true;
    game->CountKill(m_pRow->m_nTallyScore);
    CMGObjManager& manager = game->GetObjManager();
    // A power-up kind of 0 means that the enemy drops nothing.
    if (m_nPowerUp != 0)
        manager.SpawnPowerUp(CResRef(GetPowerUpModelName(m_nPowerUp)), position, m_nPowerUp);
    if (g_pSound != nullptr && !m_pRow->m_sDeathSound.IsEmpty())
        g_pSound->PlayOneShotCueAt(m_pRow->m_sDeathSound.CStr(), position, -1);
    m_LoopCue.Release();
    if (!m_pRow->m_sDeathEffectModel.IsEmpty())
        manager.SpawnImpactEffect(CResRef(m_pRow->m_sDeathEffectModel), position, this);
    // The case hangs on the model name and not on the row number, so each row that uses this model
    // sets the flag when its enemy dies.
    if (m_pRow->m_sModelName == "C_SiegeSAM_")
        game->m_bSiege = 1;
    return true;
}

CMGShip* CMGEnemy::FindNearestShip() const
{
    CMiniGame* game = CMiniGame::GetCurrent();
    if (game == nullptr || m_pModel == nullptr)
        return nullptr;
    const Vector position = GetPosition();
    CMGShip* nearest = nullptr;
    float best = 0.0f;
    for (int32_t i = 0; i < game->GetShipCount(); i++)
    {
        CMGShip* ship = game->GetShip(i);
        // Ghosted ships and ships without a model are passed over, so the result can be null even
        // while the game has ships.
        if (ship == nullptr || ship->GetModel() == nullptr || ship->m_bGhostActive != 0)
            continue;
        const float d2 = Vector::LengthSquared(ship->GetPosition() - position);
        // The null test lets the first candidate in whatever its distance, since best starts at 0.
        // At equal distances the ship with the lower index stays.
        if (nearest == nullptr || d2 < best)
        {
            nearest = ship;
            best = d2;
        }
    }
    return nearest;
}

bool CMGEnemy::IsFriendly() const
{
    return m_pRow != nullptr && m_pRow->m_nTallyScore < 0;
}

void CMGEnemy::FirePrimary()
{
    if (m_pRow != nullptr)
        FireFromHooks(m_pRow->m_nPrimaryWeapon, kWeaponPrimary);
}

void CMGEnemy::FireSecondary()
{
    if (m_pRow != nullptr)
        FireFromHooks(m_pRow->m_nSecondaryWeapon, kWeaponSecondary);
}

// Fires one shot per hook and then overrides the direction that Fire gave it. The target is chosen
// once, before the loop, so all aimed shots of a salvo go for the same ship.
void CMGEnemy::FireFromHooks(int32_t weaponRow, int32_t weapon)
{
    CMGObjManager* manager = MGEnemyManager();
    const CMGWeaponParams* params = manager != nullptr ? manager->GetWeaponParams(weaponRow) : nullptr;
    if (params == nullptr || m_pModel == nullptr)
        return;
    const bool primary = weapon == kWeaponPrimary;
    // Hook weapons (and homing launchers on the secondary hooks) shoot along their hooks; the rest aim.
    const bool alongHook =
        params->m_nKind == kMGWeaponA2AWeapHook || (!primary && params->m_nKind == kMGWeaponHoming);
    CMGShip* target = nullptr;
    // A homing launcher on a secondary hook shoots along its hook but still passes through here,
    // so it holds its fire when no ship can be targeted.
    if (params->m_nKind != kMGWeaponA2AWeapHook)
    {
        target = FindNearestShip();
        if (target == nullptr)
            return;
    }
    const float shotSpeed = params->m_fSpeed;
    const float scroll = MGEnemyScrollSpeed();
    const EnginePtrArray<Part>& hooks = primary ? m_PrimaryHooks : m_SecondaryHooks;
    const int32_t count = hooks.count;
    for (int32_t i = 0; i < count; i++)
    {
        Part* hook = hooks.data[i];
        CMGObject* shot = Fire(weaponRow, weapon, i);
        // Only projectiles get a direction and an owner here, which also makes the cast below
        // valid; any other kind of shot stays as Fire made it.
        if (shot == nullptr || !shot->IsProjectile() || hook == nullptr)
            continue;
        Vector direction;
        if (alongHook)
        {
            Quaternion rotation = hook->m_qOrientation;
            // The secondary hook's rotation is combined with the model's, so these shots turn with
            // the enemy. The primary hook's rotation is used as it stands and flattened into the
            // xy plane.
            if (!primary)
                rotation = m_pModel->GetOrientation() * rotation;
            Quaternion::GetYAxis(rotation, direction);
            if (primary)
                direction.z = 0.0f;
            // Carries the shot along with the view: scroll 10 and shot speed 50 add 0.2 to y. The
            // direction is then in general no longer of unit length, and normalizing it would lose
            // the scroll share.
            if (shotSpeed != 0.0f)
                direction.y += scroll / shotSpeed;
        }
        else
        {
            direction = AimAt(*target, hook->m_vPosition, shotSpeed);
        }
        shot->m_vDirection = direction;
        MGEnemyFace(shot->GetModel(), MGHeadingOf(direction), Vector::GetPitch(direction), 0.0f);
        auto* projectile = static_cast<CMGProjectile*>(shot);
        // The owner is told the hook index for primary shots, and -1 for secondary ones.
        projectile->SetOwner(this, primary ? i : -1);
    }
}

// The lead is a single step, with the flight time taken from the distance to where the target is
// now. At distance 100, shot speed 50 and scroll 10 the flight takes 2 seconds, so the aim point
// moves up by 20.
Vector CMGEnemy::AimAt(const CMGObject& target, const Vector& hookOffset, float shotSpeed) const
{
    const Vector from = GetPosition() + hookOffset;
    Vector to = target.GetPosition();
    // Lead the target by the scroll it covers while the shot flies.
    if (shotSpeed != 0.0f)
        to.y += Vector::Length(to - from) / shotSpeed * MGEnemyScrollSpeed();
    Vector direction = to - from;
    // Points this close give no usable direction, and normalizing would divide by a length near 0.
    if (Vector::Length(direction) < 0.000001f)
        return Vector{1.0f, 0.0f, 0.0f};
    return Vector::Normalize(direction);
}

CMGObject* CMGEnemy::FireAt(int32_t weaponRow, CMGObject* target)
{
    if (target == nullptr || m_pModel == nullptr || target->GetModel() == nullptr)
        return nullptr;
    CMGObject* shot = Fire(weaponRow, kWeaponPrimary, 0);
    if (shot == nullptr)
        return nullptr;
    // Aims from the enemy's own position without the hook offset or the scroll lead that AimAt
    // applies.
    Vector direction = target->GetPosition() - GetPosition();
    Vector::Normalize(direction);
    shot->m_vDirection = direction;
    if (shot->IsProjectile())
        static_cast<CMGProjectile*>(shot)->SetOwner(this, 0);
    return shot;
}

// ---- CMGKamikaze ------------------------------------------------------------------------------------

CMGObject* CMGKamikaze::Next()
{
    // The step is the size of this class, so it works only for objects lying side by side in an
    // array of exactly this type. A derived class of another size needs its own override.
    return this + 1;
}

bool CMGKamikaze::Spawn(int32_t rowIndex, const Vector& position, float speed, float turn, float lingerTime,
                        float approachValue, int32_t powerUp)
{
    if (speed == 0.0f)
        QOR_WARNING("CMGKamikaze::Spawn(): speed is 0");
    if (!CMGEnemy::Spawn(rowIndex, position, speed, kMGTimelineSpawnValue, powerUp))
        return false;
    m_pTargetShip = nullptr;
    m_fLingerTime = lingerTime;
    m_fApproachThreshold = approachValue;
    m_nPhase = 0;
    m_fLingerTimer = 0.0f;
    m_fHeading = 0.0f;
    // The turn value counts half turns per second: 0.5 becomes about 1.57 radians, or 90 degrees,
    // per second.
    m_fTurnRate = turn * kMGEnemyPi;
    return true;
}

// Phase 0 looks for a ship, phase 1 chases it until it is close, phase 2 keeps following for the
// linger time, and phase 3 flies down the screen. Each phase only sets the wanted direction; the
// code after the branches turns toward it at a limited rate and moves the model.
void CMGKamikaze::Update(float dt)
{
    CMGEnemy::Update(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    const Vector position = GetPosition();
    Vector wanted;
    // This test comes before the phases and holds in each of them, so even a craft already leaving
    // in phase 3 starts hunting again when its old target becomes a ghost.
    if (m_pTargetShip != nullptr && m_pTargetShip->m_bGhostActive != 0)
    {
        // It breaks off down the screen and hunts again from the next frame.
        m_nPhase = 0;
        m_pTargetShip = nullptr;
        wanted = Vector{0.0f, -1.0f, 0.0f};
    }
    else if (m_nPhase == 0)
    {
        m_pTargetShip = FindNearestShip();
        if (m_pTargetShip != nullptr)
        {
            // Half the squared diagonal of the ship's box, whose half is the ship's radius.
            const float radius = m_pTargetShip->GetRadius();
            // Replaces the threshold given to Spawn and is compared with a squared distance. A
            // radius of 5 gives 2 * 25 = 50, so the chase counts as close at about 7.07 units.
            m_fApproachThreshold = 2.0f * radius * radius;
            wanted = m_pTargetShip->GetPosition() - position;
            m_nPhase = 1;
        }
    }
    else if (m_nPhase == 1 || m_nPhase == 2)
    {
        wanted =
            m_pTargetShip != nullptr ? m_pTargetShip->GetPosition() - position : Vector{0.0f, -1.0f, 0.0f};
        if (m_nPhase == 1)
        {
            if (Vector::LengthSquared(wanted) < m_fApproachThreshold)
            {
                m_nPhase = 2;
                m_fLingerTimer = 0.0f;
            }
        }
        else
        {
            m_fLingerTimer += dt;
            if (m_fLingerTimer > m_fLingerTime)
                m_nPhase = 3;
        }
    }
    else
    {
        wanted = Vector{0.0f, -1.0f, 0.0f};
    }

    wanted.z = 0.0f;
    Vector::Normalize(wanted);
    const float maxTurn = dt * m_fTurnRate;
    float cosine = Vector::Dot(m_vDirection, wanted);
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN. The
    // comparison below would then be false and the craft would snap to the wanted direction.
    cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    if (std::acos(cosine) > maxTurn)
    {
        // The sign of the cross product picks the shorter way round; when the wanted direction is
        // exactly opposite it is 0 and the turn is positive.
        const float side = Vector::Cross2D(m_vDirection, wanted) < 0.0f ? -1.0f : 1.0f;
        m_vDirection = MGEnemyTurnAboutZ(m_vDirection, side * maxTurn);
        m_vDirection.z = 0.0f;
        Vector::Normalize(m_vDirection);
    }
    else
    {
        m_vDirection = wanted;
    }
    m_fHeading = MGHeadingOf(m_vDirection);
    MGEnemyFace(m_pModel, m_fHeading, 0.0f, 0.0f);
    Vector moved = position;
    MGAdvanceWithScroll(moved, m_vDirection, m_fSpeed, dt, 0.0f);
    MGEnemyPlace(m_pModel, moved);
}

// ---- CMGSpline --------------------------------------------------------------------------------------

void CMGSpline::Reset()
{
    m_nPointCount = 0;
    for (int32_t i = 0; i < kMaxPoints; i++)
    {
        m_afKnots[i] = 0.0f;
        m_avPoints[i] = Vector();
    }
}

bool CMGSpline::Allocate(int32_t count)
{
    if (count <= 0 || count > kMaxPoints)
        return false;
    // Reset leaves the curve type alone, so the caller has to set it. A refused count changes
    // nothing.
    Reset();
    m_nPointCount = count;
    return true;
}

int32_t CMGSpline::FindSegment(float time) const
{
    int32_t segment = 0;
    for (int32_t i = 0; i < m_nPointCount; i++)
        if (m_afKnots[i] < time)
            segment = i;
    // The last two knots of a flown path are equal, so a time past the end jumps to the last
    // index. With knots 0, 0, 4, 6, 6, time 5 gives segment 2, while time 7 gives 4 and is stepped
    // back to 3.
    if (segment == m_nPointCount - 1)
        segment--;
    return segment;
}

Vector CMGSpline::Point(int32_t segment, float t) const
{
    float w[4];
    if (m_nType == 0)
    {
        // These weights pass through the anchors: t = 0 gives 0, 1, 0, 0 and t = 1 gives 0, 0, 1,
        // 0. At t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625, which add up to 1.
        w[0] = t * (t * (2.0f - t) - 1.0f) / 2.0f;
        w[1] = (t * t * (3.0f * t - 5.0f) + 2.0f) / 2.0f;
        w[2] = t * (t * (4.0f - 3.0f * t) + 1.0f) / 2.0f;
        w[3] = t * t * (t - 1.0f) / 2.0f;
    }
    else if (m_nType == 1)
    {
        // These weights smooth more and in general miss the inner anchors: t = 0 gives 1/6, 4/6,
        // 1/6, 0.
        w[0] = (t * (t * (3.0f - t) - 3.0f) + 1.0f) / 6.0f;
        w[1] = (t * t * (3.0f * t - 6.0f) + 4.0f) / 6.0f;
        w[2] = (t * (t * (3.0f - 3.0f * t) + 3.0f) + 1.0f) / 6.0f;
        w[3] = t * t * t / 6.0f;
    }
    else
    {
        return Vector();
    }
    // The sum reads one point before the segment and two after its start, so with 5 points only
    // segments 1 and 2 are valid.
    if (segment < 1 || segment + 2 >= m_nPointCount)
        return Vector();
    Vector result;
    for (int32_t k = 0; k < 4; k++)
    {
        const Vector& p = m_avPoints[segment - 1 + k];
        result.x += w[k] * p.x;
        result.y += w[k] * p.y;
        result.z += w[k] * p.z;
    }
    return result;
}

Vector CMGSpline::Evaluate(float time) const
{
    const int32_t segment = FindSegment(time);
    if (segment < 1 || segment + 2 >= m_nPointCount)
        return Vector();
    const float span = m_afKnots[segment + 1] - m_afKnots[segment];
    // Time maps evenly onto t, and t is not arc length, so the speed can vary within a segment
    // although its total duration is right.
    float t = span > 0.0f ? (time - m_afKnots[segment]) / span : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return Point(segment, t);
}

float CMGSpline::SegmentLength(int32_t segment) const
{
    float length = 0.0f;
    Vector previous = Point(segment, 0.0f);
    // Straight chords never exceed the length of the curve, so a bend measures slightly short.
    for (int32_t k = 1; k <= 12; k++)
    {
        const Vector next = Point(segment, float(k) / 12.0f);
        const float dx = next.x - previous.x;
        const float dy = next.y - previous.y;
        length += std::sqrt(dx * dx + dy * dy);
        previous = next;
    }
    return length;
}

// ---- CMGWaypointEnemy -------------------------------------------------------------------------------

CMGObject* CMGWaypointEnemy::Next()
{
    return this + 1;
}

bool CMGWaypointEnemy::Spawn(int32_t rowIndex, int32_t anchorCount, const int32_t* anchors,
                             int32_t splineType, float speed, int32_t powerUp)
{
    // A path needs two anchors to have a direction at both ends, and a speed to be flown in finite time.
    if (anchors == nullptr || anchorCount < 2)
    {
        QOR_WARNING_F("CMGWaypointEnemy::Spawn(): a path needs at least 2 anchors, not %d", anchorCount);
        return false;
    }
    if (speed == 0.0f)
    {
        QOR_WARNING("CMGWaypointEnemy::Spawn(): speed is 0");
        return false;
    }
    // Surplus anchors are dropped. The point count is then between 4 and 12, which Allocate
    // accepts.
    if (anchorCount > CMGSpline::kMaxAnchors)
        anchorCount = CMGSpline::kMaxAnchors;
    CMiniGame* game = CMiniGame::GetCurrent();
    if (game == nullptr)
        return false;

    m_Spline.Allocate(anchorCount + 2);
    m_Spline.m_nType = splineType;
    Vector* points = m_Spline.m_avPoints;
    for (int32_t i = 0; i < anchorCount; i++)
        game->GetTimeLine().GetAnchorPoint(&points[i + 1], anchors[i], 0.0f);
    const int32_t n = anchorCount;
    // The end points mirror the second and next-to-last anchors: anchors at x 10 and 30 put point
    // 0 at -10. This also makes the smoothing curve start exactly on the first anchor, since (2a -
    // b + 4a + b) / 6 = a, and likewise end on the last.
    points[0] = points[1] * 2.0f - points[2];
    points[n + 1] = points[n] * 2.0f - points[n - 1];
    float* knots = m_Spline.m_afKnots;
    knots[0] = 0.0f;
    knots[1] = 0.0f;
    // SegmentLength reads the points and the type, so both must be set by now. Lengths 100 and 50
    // at speed 25 give the knots 0, 0, 4, 6, 6.
    for (int32_t i = 2; i <= n; i++)
        knots[i] = knots[i - 1] + m_Spline.SegmentLength(i - 1) / speed;
    knots[n + 1] = knots[n];

    m_fPathTime = 0.0f;
    // Despite its name this is a time: the last knot, at which the path ends.
    m_fPathLength = knots[n + 1];
    m_fScrollOffset = 0.0f;
    m_fPreviousHeading = 0.0f;
    m_fBank = 0.0f;
    m_fTargetBank = 0.0f;
    return CMGEnemy::Spawn(rowIndex, points[1], speed, kMGTimelineSpawnValue, powerUp);
}

void CMGWaypointEnemy::Update(float dt)
{
    CMGEnemy::Update(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    const float scroll = MGEnemyScrollSpeed();
    m_fPathTime += dt;
    // The anchors were read once at spawn, so the scroll since then is summed up and added to the
    // curve to keep the path in step with the view.
    m_fScrollOffset += dt * scroll;
    Vector position = GetPosition();
    const int32_t segment = m_Spline.FindSegment(m_fPathTime);
    // True only for the segment that FindSegment returns past the last anchor; Evaluate would give
    // zero there.
    if (segment + 2 == m_Spline.m_nPointCount)
    {
        // Past the last anchor it keeps its last direction.
        MGAdvanceWithScroll(position, m_vDirection, m_fSpeed, dt, -0.00001f);
        MGEnemyPlace(m_pModel, position);
        return;
    }
    const Vector onPath = m_Spline.Evaluate(m_fPathTime);
    CMiniGame* game = CMiniGame::GetCurrent();
    const Vector next{onPath.x, m_fScrollOffset + onPath.y, game != nullptr ? game->GetFlightHeight() : 0.0f};
    // Measured from the model's present place to the next one, so the heading follows the real
    // movement, scroll included.
    Vector step = next - position;
    m_vDirection = Vector::Normalize(step);
    const float heading = MGHeadingOf(m_vDirection);
    if (m_pRow != nullptr && m_pRow->m_nBehaviour != 0)
    {
        // The lean comes from the heading change of a single frame: 3 degrees more give a target
        // of -30. The bank closes in on it at 180 degrees per second, and the margin of 2 keeps it
        // from flickering around the target.
        m_fTargetBank = (heading - m_fPreviousHeading) * -10.0f;
        if (m_fTargetBank - m_fBank > 2.0f)
            m_fBank += 180.0f * dt;
        else if (m_fTargetBank - m_fBank < -2.0f)
            m_fBank -= 180.0f * dt;
    }
    else
    {
        m_fBank = 0.0f;
    }
    MGEnemyPlace(m_pModel, next);
    MGEnemyFace(m_pModel, heading, 0.0f, m_fBank);
    m_fPreviousHeading = heading;
}

// ---- CMGTurret --------------------------------------------------------------------------------------

CMGObject* CMGTurret::Next()
{
    return this + 1;
}

bool CMGTurret::Spawn(int32_t rowIndex, const Vector& position, float heading)
{
    // A turret has no speed of its own and carries no power-up.
    if (!CMGEnemy::Spawn(rowIndex, position, 0.0f, kMGTimelineSpawnValue, 0))
        return false;
    m_fHeading = heading;
    MGEnemyFace(m_pModel, m_fHeading, 0.0f, 0.0f);
    return true;
}

void CMGTurret::Update(float dt)
{
    CMGEnemy::Update(dt);
    // In this class a behaviour of 0 means a fixed turret that keeps its spawn heading.
    if (!IsLive() || m_pModel == nullptr || m_pRow == nullptr || m_pRow->m_nBehaviour == 0)
        return;
    CMiniGame* game = CMiniGame::GetCurrent();
    CMGShip* ship = game != nullptr ? game->GetShip(0) : nullptr;
    if (ship == nullptr || ship->GetModel() == nullptr)
        return;
    Vector toShip = ship->GetPosition() - GetPosition();
    toShip.z = 0.0f;
    if (toShip.x == 0.0f && toShip.y == 0.0f)
        return;
    float wanted = Vector::GetHeading(toShip);
    if (wanted < 0.0f)
        wanted += 360.0f;
    // The shorter way round, at 180 degrees per second.
    float difference = wanted - m_fHeading;
    // One correction is enough while both headings lie within 0 to 360. From 350 to 10 the
    // difference is -340, which becomes 20, so the turret turns through 0 instead of all the way
    // back.
    if (difference > 180.0f)
        difference -= 360.0f;
    else if (difference < -180.0f)
        difference += 360.0f;
    const float step = 180.0f * dt;
    // Taking the wanted heading once it is within one step prevents swinging back and forth across
    // it.
    if (std::fabs(difference) <= step)
        m_fHeading = wanted;
    else
        m_fHeading += difference > 0.0f ? step : -step;
    // Keeps the stored heading in the range that the difference above relies on: 350 plus a step
    // of 18 gives 368, stored as 8.
    if (m_fHeading >= 360.0f)
        m_fHeading -= 360.0f;
    else if (m_fHeading < 0.0f)
        m_fHeading += 360.0f;
    MGEnemyFace(m_pModel, m_fHeading, 0.0f, 0.0f);
}
