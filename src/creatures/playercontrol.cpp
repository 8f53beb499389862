/*
 * Moves the player creature once per frame. Update picks one of two paths. With free input, the
 * stick becomes a wished velocity and facing in a move-data record that CMover steps against the
 * world. Otherwise the player coasts, its last velocity integrated down under drag. The paths
 * share m_State: the driven path stores the position and velocity really achieved, and coasting
 * carries on from there. The player is looked up by id on each use, so each path checks for null
 * first.
 */
#include "creatures/playercontrol.h"

#include "base/qordebug.h"
#include "combat/styletable.h"
#include "combat/combatanimqueue.h"
#include "creatures/creatureappearance.h"
#include "creatures/movedata.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "world/area.h"

#include <cmath>

namespace
{

constexpr int kStatusNoSpeedScale = 45;
constexpr int kStatusFreeAim = 93;
// 60 degrees in radians, compared with a full rotation angle, not a half angle.
constexpr float kFreeAimCone = 1.0471976f;
constexpr float kStyleSpeedFactor = 1.333f;
// The lunge's push is given once, on the first frame of its status.
bool s_bLungeApplied = false;

int32_t DefaultInputState()
{
    IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetInputState() : CPlayerControl::kInputStateFreePlay;
}

int32_t NoCameraBehavior()
{
    return -1;
}

// v turned about the up axis to the heading (degrees).
Vector TurnedToHeading(const Vector& v, float heading)
{
    Quaternion q;
    Quaternion::FromEulerDegrees(q, heading, 0.0f, 0.0f);
    Vector out;
    Quaternion::Rotate(out, q, v);
    return out;
}

Vector NormalizedOrZero(Vector v)
{
    if (!Vector::IsZero(v))
        Vector::Normalize(v);
    return v;
}

// Zero is on neither side, so a centred stick matches nothing, not even another zero.
bool SameSide(float a, float b)
{
    return (a < 0.0f && b < 0.0f) || (a > 0.0f && b > 0.0f);
}

// Whether the player's combat animation queue lets it start a move (a player not yet given a queue may).
// The queue's answer also lets go of the holds only its animations keep, so the player is not const.
bool MoveAllowed(CPlayerCreature& player)
{
    return player.m_pAnimQueue == nullptr || player.m_pAnimQueue->CanStartMove();
}

} // namespace

// Both hooks are called without a null check, so a replacement must be a real function.
int32_t (*CPlayerControl::s_pfnInputState)() = DefaultInputState;
int32_t (*CPlayerControl::s_pfnCameraBehaviorType)() = NoCameraBehavior;
int32_t CPlayerControl::s_bBackPedal = 0;

CPlayerControl::CPlayerControl(uint32_t playerId, ICamera* pCamera) : m_pCamera(pCamera), m_nPlayerId(playerId) {}

CPlayerCreature* CPlayerControl::GetPlayer() const
{
    if (m_nPlayerWord == 0)
        return nullptr;
    CGameObject* pObject = GameObjectServices::FindObject(m_nPlayerId);
    return pObject != nullptr ? pObject->AsPlayerCreature() : nullptr;
}

// Focus mode doubles only the body's speed: the style branch returns before it. A style reference
// speed of 3 gives 3.999.
float CPlayerControl::GetMaxSpeed() const
{
    CPlayerCreature* pPlayer = GetPlayer();
    if (pPlayer == nullptr)
        return CCreatureAppearance::kDefaultMaxSpeed;
    // A fighter moves at its style's pace, a third over the style's reference speed; without a style record
    // that names one the body's top speed holds.
    if (pPlayer->m_bInCombat != 0 && MoveAllowed(*pPlayer))
    {
        const CStyleTableEntry* pRecord = CStyleTable::Shared().GetRecord(pPlayer->m_nCurrentStyleId);
        if (pRecord != nullptr && pRecord->GetReferenceSpeed() > 0.0f)
            return pRecord->GetReferenceSpeed() * kStyleSpeedFactor;
    }
    float speed = const_cast<CPlayerCreature*>(pPlayer)->GetAppearance().m_fMaxSpeedA;
    if (pPlayer->HasStatus(CCreature::kStatusFocusMode))
        speed *= 2.0f;
    return speed;
}

void CPlayerControl::SetMaxSpeed(float value)
{
    if (CPlayerCreature* pPlayer = GetPlayer())
        pPlayer->GetAppearance().m_fMaxSpeedA = value;
}

// Drag is acceleration over top speed, so the two terms cancel exactly at top speed: with
// acceleration 10 and top 5, drag is 2, and at speed 5 the sum is 10 - 10 = 0. A zero direction
// leaves pure drag, which is how coasting slows down.
Vector CPlayerControl::Acceleration(const CPlayerMotionState& state, const Vector& direction) const
{
    CPlayerCreature* pPlayer = GetPlayer();
    const float accel = pPlayer != nullptr ? pPlayer->GetAppearance().m_fAcceleration
                                           : CCreatureAppearance::kDefaultAcceleration;
    const float top = GetMaxSpeed();
    const float drag = top != 0.0f ? accel / top : 0.0f;
    return direction * accel - state.m_vVelocity * drag;
}

bool CPlayerControl::InFixedAxisView(const CPlayerCreature& player) const
{
    return player.GetAreaIndex() == kFixedAxisArea && s_pfnCameraBehaviorType() == kFixedAxisCamera;
}

int CPlayerControl::Update(float dt)
{
    const int32_t state = s_pfnInputState();
    if (m_bHold == 0 && (state == kInputStateFreePlay || state == kInputStateCombat))
        return DriveFromInput(dt);
    return Coast(dt);
}

int CPlayerControl::DriveFromInput(float dt)
{
    CPlayerCreature* pPlayer = GetPlayer();
    if (pPlayer == nullptr)
    {
        QOR_ASSERT("CPlayerControl::DriveFromInput: no player");
        return 1;
    }
    const bool inCombat = pPlayer->m_bInCombat != 0;
    const Vector facing = NormalizedOrZero(pPlayer->GetOrientation());
    // Normalizing drops how far the stick is pushed; SpeedFactor brings that back below from the
    // raw stick values. Y is negated, so a negative stick y means forward.
    Vector input = NormalizedOrZero(Vector{m_fStickX, -m_fStickY, 0.0f});
    // Walking backwards out of combat goes straight back unless back-pedalling is allowed.
    if (s_bBackPedal == 0 && !inCombat && input.y < 0.0f)
    {
        input.x = 0.0f;
        // Restores unit length after the sideways part is dropped: (0.6, -0.8) becomes (0, -0.8),
        // then (0, -1).
        input = NormalizedOrZero(input);
    }

    CMoveDataCreature move(pPlayer);
    move.m_fDt = dt;
    const float w = pPlayer->HasStatus(kStatusNoSpeedScale) ? 1.0f : SpeedFactor(m_fStickX, m_fStickY);
    const bool fixedAxes = InFixedAxisView(*pPlayer);

    Vector basis = facing;
    Vector wished;
    CGameObject* pTarget = GameObjectServices::FindObject(pPlayer->GetCurrentTargetId());
    if (pTarget == nullptr || pTarget->GetPositional() == nullptr)
    {
        if (m_bCameraRelative)
        {
            // The limit keeps the basis less than a quarter turn from the current facing: angles
            // summing to 200 turn it by 50 degrees, while 400 would give 100 and is cut to 89.5.
            const float turn = std::clamp(0.25f * (pPlayer->m_afCameraAngle[0] + pPlayer->m_afCameraAngle[1]), -89.5f,
                                          89.5f);
            basis = TurnedToHeading(Vector{0.0f, 1.0f, 0.0f}, Vector::GetHeading(facing) - turn);
        }
        const float h = Vector::GetHeading(basis);
        // In the fixed-axis view this remapped input matters only as m_vStick, because the wished
        // velocity made from it is replaced further down.
        if (fixedAxes)
        {
            Quaternion q;
            Quaternion::FromEulerDegrees(q, 0.0f, 0.0f, h);
            Vector turned;
            Quaternion::Rotate(turned, q, input);
            input = turned;
            input.x = -input.x;
            if (h >= -90.0f && h <= 90.0f)
            {
                input.y = -input.y;
                m_nAxisLatch = 1;
            }
            else
                m_nAxisLatch = 0;
        }
        move.m_vStick = input;
        const Vector direction = NormalizedOrZero(TurnedToHeading(input, h));
        float speed = move.m_fMaxSpeed * w;
        if (pPlayer->m_bSlowWalk != 0 && !inCombat)
            speed *= 0.25f;
        wished = direction * speed;
        if (fixedAxes)
        {
            // Uses the raw stick, rearranged by heading quadrant, so that turning it by h cancels
            // the player's own turn. At heading 0, (-x, y) stays as it is; at 180, (x, -y) is
            // turned half round to (-x, y) as well. A push therefore keeps its world direction at
            // both headings.
            Vector v;
            if (std::fabs(h) <= 45.0f)
                v = Vector{-m_fStickX, m_fStickY, 0.0f};
            else if (std::fabs(h) >= 135.0f)
                v = Vector{m_fStickX, -m_fStickY, 0.0f};
            else if (h > 45.0f && h < 135.0f)
                v = Vector{m_fStickY, m_fStickX, 0.0f};
            else
                v = Vector{-m_fStickY, -m_fStickX, 0.0f};
            wished = NormalizedOrZero(TurnedToHeading(v, h)) * (move.m_fMaxSpeed * w);
        }
    }
    else
    {
        basis = pTarget->GetPosition() - pPlayer->GetPosition();
        if (pPlayer->HasStatus(kStatusFreeAim))
        {
            const Vector world = TurnedToHeading(input, Vector::GetHeading(facing));
            Quaternion q;
            // Twice the arctangent of vector length over w is the whole angle between the stick's
            // direction and the target's. Within the cone the player faces where the stick points;
            // outside it the player keeps facing the target and the run-up delay restarts. The
            // basis is flattened only afterwards, so a height difference counts in this angle.
            Quaternion::FromTwoVectors(q, world, basis);
            const float vectorLength = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
            if (2.0f * std::atan2(vectorLength, q.w) < kFreeAimCone)
                basis = world;
            else
                pPlayer->m_fRunUpTimer = CPlayerCreature::kRunUpDelay;
        }
        basis.z = 0.0f;
        basis = NormalizedOrZero(basis);
        if (fixedAxes)
        {
            // Keeps the stick's meaning steady while the bearing to the target crosses 90 degrees.
            // Starting inside with x held at 0.5 and no outside value, the input is flipped;
            // crossing outside with 0.5 still held finds the same side and flips it still. Once x
            // is released, the inside value is cleared and the flip ends.
            const float h = Vector::GetHeading(basis);
            if (h >= -90.0f && h <= 90.0f)
            {
                m_nAxisLatch = 1;
                m_fInsideStickX = m_fStickX;
                if (!SameSide(m_fOutsideStickX, m_fStickX))
                {
                    m_fOutsideStickX = 0.0f;
                    input = input * -1.0f;
                }
            }
            else
            {
                m_fOutsideStickX = m_fStickX;
                m_nAxisLatch = 0;
                if (SameSide(m_fInsideStickX, m_fStickX))
                    input = input * -1.0f;
                else
                    m_fInsideStickX = 0.0f;
            }
        }
        // Movement is relative to where the player faces now, not to the wished facing in basis,
        // which it may still be turning toward.
        const Vector direction = TurnedToHeading(input, Vector::GetHeading(facing));
        wished = direction * (move.m_fMaxSpeed * w);
    }

    if (!std::isfinite(wished.x) || !std::isfinite(wished.y) || !std::isfinite(wished.z))
        wished = Vector{};
    if (pPlayer->HasStatus(CCreature::kStatusLunge))
    {
        if (!s_bLungeApplied)
        {
            wished.y += 1.0f;
            s_bLungeApplied = true;
        }
    }
    else
        s_bLungeApplied = false;

    move.m_vWishedFacing = basis;
    move.SetWishedVelocity(wished);
    move.SetHitFlag();
    const Vector before = pPlayer->GetPosition();
    if (move.m_bValid)
    {
        const int32_t result = CMover::Move(move);
        // A result of 0 means nothing moved, and only then is 1 passed here.
        pPlayer->UnstickFromGeometry(result == 0 ? 1 : 0);
    }
    // The coasting path starts from the motion the stick gave.
    m_State.m_vPosition = pPlayer->GetPosition();
    // Taken from the distance really covered, not from the wish, so a player stopped by a wall has
    // no speed to coast on. Covering 0.1 in 0.05 seconds gives 2.
    m_State.m_vVelocity = dt > 0.0f ? (pPlayer->GetPosition() - before) * (1.0f / dt) : Vector{};
    m_vPreviousPosition = pPlayer->GetPosition();

    if (m_fStickX == 0.0f && m_fStickY == 0.0f)
    {
        pPlayer->SetMovementRates(0.0f, 0.0f);
        pPlayer->m_fMoveRate = 0.0f;
        pPlayer->PlayMovementAnimation(0, 0);
    }
    return 1;
}

int CPlayerControl::Coast(float dt)
{
    CPlayerCreature* pPlayer = GetPlayer();
    if (pPlayer == nullptr || m_pCamera == nullptr || pPlayer->IsDead())
        return 0;
    // Clears the old deflection so that it cannot drive the player when input returns before a new
    // stick value is set.
    m_fStickX = 0.0f;
    m_fStickY = 0.0f;
    // Both horizontal axes must be slow; height is ignored. The reset state stays at rest until
    // the driven path fills it again.
    if (std::fabs(m_State.m_vVelocity.x) < kCoastStopSpeed && std::fabs(m_State.m_vVelocity.y) < kCoastStopSpeed)
    {
        m_State = CPlayerMotionState{};
        return 1;
    }
    const Vector none;
    auto derivative = [&](const CPlayerMotionState& s) {
        // A derivative held in the state's own type: acceleration stands in for velocity and
        // velocity for position, so the sums below work on whole states.
        return CPlayerMotionState{Acceleration(s, none), s.m_vVelocity};
    };
    const CPlayerMotionState k1 = derivative(m_State) * dt;
    const CPlayerMotionState k2 = derivative(m_State + k1 * 0.5f) * dt;
    const CPlayerMotionState k3 = derivative(m_State + k2 * 0.5f) * dt;
    const CPlayerMotionState k4 = derivative(m_State + k3) * dt;
    // Fourth-order Runge-Kutta, with weights that add up to 1. With drag 2 and a step of 0.1
    // seconds, velocity 5 falls to about 4.094, very close to the exact exponential decay.
    m_Next = m_State + k1 / 6.0f + k2 / 3.0f + k3 / 3.0f + k4 / 6.0f;

    if (m_Next.m_vPosition != m_State.m_vPosition)
    {
        Vector step = (m_Next.m_vPosition - m_State.m_vPosition) * pPlayer->GetAnimationSpeed();
        const bool combatMove = pPlayer->m_bInCombat != 0 && MoveAllowed(*pPlayer);
        int32_t direction = 0;
        if (combatMove)
        {
            float angle = 0.0f;
            CMoveDataCreature::GetCombatMovementDirection(pPlayer->GetOrientation(), step, &angle, &direction);
            Vector snapped;
            // The snapped angle is in degrees clockwise, hence the downward axis and the division
            // to get radians. Only the direction is snapped; the next line restores the step's
            // length.
            Vector::RotateAboutAxis(snapped, NormalizedOrZero(pPlayer->GetOrientation()), Vector{0.0f, 0.0f, -1.0f},
                                    angle / 57.29578f);
            step = NormalizedOrZero(snapped) * Vector::Length(step);
        }
        const Vector from = pPlayer->GetPosition();
        pPlayer->MoveToValidPoint(from + step, nullptr);
        // Measured after placement, so the gait follows the ground really covered when the point
        // found differs from the one asked for.
        const float moved = Vector::Length(pPlayer->GetPosition() - from);
        const float speed = pPlayer->GetAnimationSpeed();
        // A fighter whose queue holds it keeps the gait its queue plays.
        if (pPlayer->m_bInCombat == 0)
        {
            // Divides out the animation speed that scaled the step: 0.2 covered in 0.1 seconds at
            // animation speed 1.25 gives 1.6. The combat rate below keeps the plain speed, 2.
            const float rate = dt > 0.0f && speed > 0.0f ? moved / dt / speed : 0.0f;
            pPlayer->SetMovementRates(rate, 0.0f);
            pPlayer->m_fMoveRate = rate;
            pPlayer->PlayMovementAnimation(0, 0);
        }
        else if (combatMove)
        {
            const float rate = dt > 0.0f ? moved / dt : 0.0f;
            pPlayer->SetMovementRates(rate, 0.0f);
            pPlayer->m_fMoveRate = rate;
            pPlayer->PlayMovementAnimation(direction, 0);
        }
    }
    // The placed position is not fed back. Only the difference between successive states moves the
    // player, so the two positions may drift apart, and velocity keeps decaying even when the way
    // is blocked.
    m_State = m_Next;
    return 1;
}
