/*
 * Moves creatures through an area one time step at a time: it turns them toward a wished facing,
 * works out a velocity, resolves the step against the walk mesh and hands the outcome to the
 * creature and its animations. CMoveData carries the state of one move, and CMoveDataCreature
 * fills it from a creature and applies the result. CMover::Move chooses between direct placement
 * and Step; both go through ResolveMove, which slides along obstacles and asks CheckPendingMove
 * whether the step would undo the last slide. The wished velocity and facing have to be set before
 * Move is called.
 */
#include "creatures/movedata.h"

#include "base/qordebug.h"
#include "combat/combatanimqueue.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "world/area.h"
#include "world/collisionmesh.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kRadToDeg = 57.29578f;
constexpr int kStatusSliding = 60;

// Walk and drive flags of the ground-height query for a height material.
void HeightFlags(int32_t material, int32_t& walk, int32_t& drive)
{
    // With the materials of GetHeightMaterial, the player's 3 gives walk 0 and drive 1, and the 0
    // of other creatures gives walk 1 and drive 0.
    walk = material == 3 || material == 5 ? 0 : 1;
    drive = material == 3 ? 1 : 0;
}

// Without an area the point's own height comes back, so the caller's z stays unchanged. With one,
// the result can be CArea::kNoGroundHeight, which callers must test before they store it.
float GroundAt(const CArea* pArea, const Vector& p, int32_t material)
{
    int32_t walk = 1;
    int32_t drive = 0;
    HeightFlags(material, walk, drive);
    return pArea != nullptr ? pArea->GetHeightAtPoint(p, walk, drive) : p.z;
}

// Angle between two directions in degrees, with exact lengths.
float DegreesBetween(const Vector& a, const Vector& b)
{
    return Vector::AngleBetweenChecked(a, b, nullptr, 0.0f) * kRadToDeg;
}

// Starts the time at -1 and counts an animation as playing when the lookup leaves it at 0 or more.
// The callers use this so that a turn under way is not restarted on each step.
bool IsTurnPlaying(CCreature* pCreature, std::initializer_list<int32_t> animations)
{
    CAnimBase* pBase = pCreature->GetAnimBase();
    CAnimChannels* pBody = pBase != nullptr ? pBase->GetChannels(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return false;
    for (const int32_t animation : animations)
    {
        float time = -1.0f;
        float length = -1.0f;
        pBody->Find(pBase->GetAnimationName(animation).CStr(), time, length);
        if (time >= 0.0f)
            return true;
    }
    return false;
}
} // namespace

// ---- CMoveData ----------------------------------------------------------------------------------------------------

CMoveData::CMoveData(CArea* pArea) : m_pArea(pArea) {}

// Records the resolved position and moves no object; facing and velocity are ignored here.
int32_t CMoveData::ApplyMove(const Vector& position, const Vector& /*facing*/, const Vector& /*velocity*/)
{
    m_vResult = position;
    return 1;
}

// ---- CMoveDataCreature --------------------------------------------------------------------------------------------

CMoveDataCreature::CMoveDataCreature(CCreature* pCreature) : CMoveData(nullptr), m_pCreature(pCreature)
{
    // Each early return leaves the data invalid, because the valid mark is set as the very last
    // step. CMover::Move then refuses a normal step unless kMoveEvenWhenInvalid is set.
    if (pCreature == nullptr)
        return;
    // A fighter whose queue holds its next moves stays put: the data is left invalid.
    if (pCreature->m_pAnimQueue != nullptr && !pCreature->m_pAnimQueue->CanStartMove())
        return;
    const CCreatureGaits& gaits = pCreature->GetGaitSpeeds();
    m_vPosition = pCreature->GetPosition();
    // The target starts at the current position, so a direct placement without a new target aims
    // at the spot where the creature stands.
    m_vTarget = m_vPosition;
    // Taken as the displacement since the previous position, not from a stored speed.
    m_vVelocity = m_vPosition - pCreature->GetPositional()->GetPreviousPosition();
    m_fAcceleration = gaits.m_fAcceleration;
    m_vFacing = pCreature->GetPositional()->GetOrientation();
    m_vWishedFacing = m_vFacing;
    m_fSpinRate = gaits.m_fSpinRate;
    m_fRadius = pCreature->GetPersonalRadius();
    m_fHeight = 0.5f;
    m_pArea = pCreature->GetArea();
    m_nMoverId = pCreature->GetObjectId();
    m_pWalkRecord = pCreature;
    m_fAnimationSpeed = pCreature->GetAnimationSpeed();
    m_fMaxSpeed = pCreature->GetTopSpeed();
    if (pCreature->m_bInCombat != 0)
    {
        // Mode 1 marks a creature in combat, which HandsAimToPlayer reads later. A player turns
        // twice as fast there: a spin rate of 200 becomes 400 degrees per second.
        m_nMode = 1;
        if (pCreature->IsPlayer())
            m_fSpinRate *= 2.0f;
    }
    m_bValid = 1;
}

int32_t CMoveDataCreature::GetWalkMaterial() const
{
    return m_pCreature != nullptr && m_pCreature->IsPlayer() ? 4 : 1;
}

int32_t CMoveDataCreature::GetHeightMaterial() const
{
    return m_pCreature != nullptr && m_pCreature->IsPlayer() ? 3 : 0;
}

// Measures the move as a clockwise angle from the facing and snaps it to one of eight directions
// of 45 degrees. The indices are 0 forward, 1 back, 2 left, 3 right, 4 and 5 forward-left and
// forward-right, 6 and 7 back-left and back-right. Either output pointer may be null.
void CMoveDataCreature::GetCombatMovementDirection(const Vector& facing, const Vector& move, float* pAngle,
                                                   int32_t* pIndex)
{
    Vector f = facing;
    Vector m = move;
    Vector::Normalize(f);
    Vector::Normalize(m);
    // Rounding can push the dot product of unit vectors slightly past 1, where acos has no result,
    // hence the clamp. The angle alone cannot tell left from right; the cross product below does.
    // Facing (0,1) and moving (1,0) gives 90, index 3; moving (-1,0) gives a positive cross
    // product and 270, index 2.
    float alpha = float(std::acos(std::clamp(double(Vector::Dot(f, m)), -1.0, 1.0)) * (180.0 / 3.14159265358979323846));
    if (f.x * m.y - f.y * m.x > 0.0f)
        alpha = 360.0f - alpha;
    struct Sector
    {
        float from;
        float to;
        int32_t index;
        float angle;
    };
    static constexpr Sector kSectors[] = {{22.5f, 67.5f, 5, 45.0f},    {67.5f, 112.5f, 3, 90.0f},
                                          {112.5f, 157.5f, 7, 135.0f}, {157.5f, 202.5f, 1, 180.0f},
                                          {202.5f, 247.5f, 6, 225.0f}, {247.5f, 292.5f, 2, 270.0f},
                                          {292.5f, 337.5f, 4, 315.0f}};
    int32_t index = 0;
    float angle = 0.0f;
    // The forward sector wraps around zero, so it takes two tests joined by "or" and stays out of
    // the table.
    if (alpha >= 337.5f || alpha < 22.5f)
    {
        index = 0;
        angle = 0.0f;
    }
    else
    {
        bool found = false;
        for (const Sector& sector : kSectors)
        {
            if (alpha >= sector.from && alpha < sector.to)
            {
                index = sector.index;
                angle = sector.angle;
                found = true;
                break;
            }
        }
        // The table covers 22.5 up to 337.5 without gaps, so just an angle that is not a number
        // gets here. The result then stays at forward.
        if (!found)
            QOR_ASSERT("CMoveDataCreature::GetCombatMovementDirection: direction is not a number");
    }
    if (pAngle != nullptr)
        *pAngle = angle;
    if (pIndex != nullptr)
        *pIndex = index;
}

// Stores the wish as given unless the creature is engaged. An engaged one moves in one of eight
// directions relative to its facing: a wish of speed 3 at 100 degrees clockwise becomes speed 3 at
// 90 degrees, with index 3 noted on a player. The facing must therefore be set before this call.
void CMoveDataCreature::SetWishedVelocity(const Vector& v)
{
    if (m_pCreature == nullptr || !m_pCreature->IsEngaged())
    {
        m_vWishedVelocity = v;
        return;
    }
    float angle = 0.0f;
    int32_t index = 0;
    GetCombatMovementDirection(m_vFacing, v, &angle, &index);
    if (CPlayerCreature* pPlayer = m_pCreature->AsPlayerCreature())
        pPlayer->NoteCombatMove(index, angle);
    // The facing turned clockwise (seen from above) by the snapped angle, at the wished speed.
    Vector direction;
    Vector::RotateAboutAxis(direction, m_vFacing, Vector{0.0f, 0.0f, -1.0f}, angle / kRadToDeg);
    Vector::Normalize(direction);
    m_vWishedVelocity = direction * Vector::Length(v);
}

// Handles a wished facing more than 90 degrees away by playing a turn animation. A nonzero result
// ends CMover::Step at once, so position and facing are not written in that step. At 90 degrees or
// less it returns 0 and the normal gradual turn applies.
int32_t CMoveDataCreature::TurnInPlace()
{
    if (m_pCreature == nullptr || !(Vector::AngleBetweenChecked(m_vFacing, m_vWishedFacing, nullptr, 0.0f) > 1.5707964f))
        return 0;
    m_pCreature->SetStatus(CCreature::kStatusTurning, 0, -1, 2.0f);
    const float run = m_pCreature->GetGaitSpeeds().m_fRun;
    int32_t animation = 0;
    // The actual speed is tested before the wished one, so a creature already running gets the
    // running turn even when it also wishes to run on. The side matters just for the slower turns.
    if (Vector::Length(m_vVelocity) > run)
        animation = CMover::kTurnRunning;
    else if (Vector::Length(m_vWishedVelocity) >= run)
        animation = CMover::kTurnToRun;
    else
        animation = Vector::Cross2D(m_vFacing, m_vWishedFacing) < 0.0f ? CMover::kTurnRight : CMover::kTurnLeft;
    if (!IsTurnPlaying(m_pCreature, {CMover::kTurnRight, CMover::kTurnLeft, CMover::kTurnRunning, CMover::kTurnToRun}))
        return m_pCreature->GetAnimController().PlayAnimation(animation, 1.0f, 0, 0.0f, nullptr);
    return 1;
}

// Takes its speed from x and y alone, so a change of height by itself counts as standing still. A
// standing creature either plays a turn or is placed and put into animation 0; a moving one is
// placed and given a direction and a rate for its gait.
int32_t CMoveDataCreature::ApplyMove(const Vector& position, const Vector& facing, const Vector& velocity)
{
    if (m_pCreature == nullptr)
        return 0;
    const float s = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    const Vector current = m_pCreature->GetPositional()->GetOrientation();
    if (!(s > 0.0f))
    {
        const float turn = Vector::AngleBetweenChecked(facing, current, nullptr, 0.0f);
        // A creature told what to face turns to it through its AI, not by a turn on the spot.
        if (facing != current && m_pCreature->GetAI()->GetLockOnTarget() == kInvalidObjectId && m_fAnimationSpeed > 0.0f &&
            turn / m_fAnimationSpeed > 0.785398f)
        {
            const Vector moved = m_pCreature->GetPosition() - m_pCreature->GetPositional()->GetPreviousPosition();
            int32_t animation = Vector::Length(moved) > m_pCreature->GetGaitSpeeds().m_fWalk
                                    ? CMover::kTurnRunning
                                    : (Vector::Cross2D(current, facing) < 0.0f ? CMover::kTurnRight : CMover::kTurnLeft);
            if (!IsTurnPlaying(m_pCreature, {CMover::kTurnRight, CMover::kTurnLeft, CMover::kTurnRunning}))
                m_pCreature->GetAnimController().PlayAnimation(animation, 1.0f, 0, 0.0f, nullptr);
            return 1;
        }
        m_pCreature->SetPosition(position, 0);
        m_pCreature->SetOrientation(facing, 1, 0, 360.0f);
        m_pCreature->m_fMoveRate = 0.0f;
        return m_pCreature->PlayMovementAnimation(0, 0);
    }
    // A creature that is neither engaged nor a player keeps direction 0 and uses the forward gait
    // whichever way it moves.
    int32_t direction = 0;
    if (m_pCreature->IsEngaged() || m_pCreature->IsPlayer())
        GetCombatMovementDirection(current, velocity, nullptr, &direction);
    if (direction != 0 && m_pCreature->IsPlayer())
        direction = PlayerDirection(direction);
    const int32_t currentAnimation = m_pCreature->GetAnimController().GetCurrent();
    // While animation 4 or 8 is current, a step straight back, left or right does not move or turn
    // the creature. The movement animation is still requested below, so a later step can take
    // effect once the current one has changed.
    if (!((currentAnimation == 4 || currentAnimation == 8) && direction >= 1 && direction <= 3))
    {
        m_pCreature->SetPosition(position, 0);
        m_pCreature->SetOrientation(facing, 1, 0, 360.0f);
    }
    // The rate fits the gait to the ground covered: speed 3 with animation speed 1.5 gives 2. For
    // a direction other than forward, outside combat or without a target, it is halved to 1.
    float rate = m_fAnimationSpeed > 0.0f ? s / m_fAnimationSpeed : s;
    if (direction != 0 && (m_pCreature->m_bInCombat == 0 || !m_pCreature->HasTarget()))
        rate *= 0.5f;
    m_pCreature->SetMovementRates(rate, 0.0f);
    m_pCreature->m_fMoveRate = rate;
    return m_pCreature->PlayMovementAnimation(direction, 0);
}

// Corrects the snapped direction by how the stick is held. It is called for players with a nonzero
// direction, and an answer of 0 selects the forward gait.
int32_t CMoveDataCreature::PlayerDirection(int32_t direction) const
{
    const float x = std::fabs(m_vStick.x);
    const bool inCombat = m_pCreature->m_bInCombat != 0;
    if (inCombat && m_pCreature->HasTarget())
    {
        // Facing a target, a stick held straight walks straight forward or back; strafes and forward
        // diagonals keep their own gait.
        if (x < kStickDeadZone && !(direction >= 2 && direction <= 5))
            return m_vStick.y > 0.0f ? 0 : 1;
        return direction;
    }
    if (x < kStickDeadZone)
    {
        // With the stick held straight outside combat, the diagonals fold into plain forward or
        // back, while back, left and right stay as they are.
        if (!inCombat)
        {
            if (direction == 4 || direction == 5)
                return 0;
            if (direction == 6 || direction == 7)
                return 1;
            return direction;
        }
        // In combat without a target, strafes keep their gait, and in the fixed-axis area so does
        // any other direction. Elsewhere the remaining directions walk forward.
        if (direction == 2 || direction == 3 || m_pCreature->GetAreaIndex() == kFixedAxisArea)
            return direction;
        return 0;
    }
    // A diagonal stick walks forward.
    return std::fabs(m_vStick.y) >= kStickDeadZone ? 0 : direction;
}

// Turns the wished facing by the stick's angle and keeps its pitch. Anyone but a player, and a
// player in a cutscene, gets the plain Y axis.
Vector CMoveDataCreature::PlayerAimVector() const
{
    if (m_pCreature == nullptr || !m_pCreature->IsPlayer() || GameObjectServices::InCutscene())
        return Vector::YAxis;
    float heading = Vector::GetHeading(m_vWishedFacing);
    const float pitch = Vector::GetPitch(m_vWishedFacing);
    if (std::fabs(m_vStick.y) >= kStickDeadZone)
    {
        // The stick's angle from straight ahead turns the aim to the stick's side.
        const float u = std::acos(std::clamp(m_vStick.y, -1.0f, 1.0f)) * kRadToDeg;
        // Right lowers the heading and left raises it. A stick at (0.8, 0.6) gives about 53
        // degrees, so a heading of 90 becomes about 37. Held straight, the stick counts in combat
        // alone: fully back adds 180, fully forward adds 0.
        if (m_vStick.x >= kStickDeadZone)
            heading -= u;
        else if (m_vStick.x <= -kStickDeadZone || (m_vStick.y != 0.0f && m_pCreature->m_bInCombat != 0))
            heading += u;
    }
    Quaternion q;
    Quaternion::FromEulerDegrees(q, heading, pitch, 0.0f);
    Vector aim;
    Quaternion::Rotate(aim, q, Vector::YAxis);
    return aim;
}

// Decides whether CMover::Step passes the aim on to the animations. For a player moving itself in
// combat without a target, the area and the control scheme decide; in the other player cases the
// answer is yes.
bool CMoveDataCreature::HandsAimToPlayer() const
{
    if (m_pCreature == nullptr || !m_pCreature->IsPlayer())
        return false;
    if (m_nMoverId != m_pCreature->GetObjectId() || m_nMode != 1 || m_pCreature->HasTarget())
        return true;
    const uint32_t area = m_pCreature->GetAreaIndex();
    const IApplication* pApp = GameObjectServices::GetApplication();
    const bool alternate = pApp != nullptr && pApp->IsAlternateControl();
    return !(area == kFixedAxisArea || (area == kAlternateControlArea && alternate));
}

// ---- CMover -------------------------------------------------------------------------------------------------------

Vector CMover::TurnToward(const Vector& from, const Vector& to, float degrees)
{
    // An arriving turn returns the target vector with its own length, while a partial turn returns
    // a unit vector. Callers that care about length must normalize the result, as NextVelocity
    // does.
    if (DegreesBetween(from, to) <= degrees)
        return to;
    // The sign of the cross product picks the shorter way round. From (1,0) toward (0,1) with 30
    // degrees allowed it is positive and gives about (0.87, 0.5). Exactly opposite directions give
    // 0 and turn counterclockwise.
    const float sign = to.y * from.x - from.y * to.x < 0.0f ? -1.0f : 1.0f;
    Vector out;
    Vector::RotateAboutAxis(out, from, Vector::ZAxis, sign * degrees / kRadToDeg);
    Vector::Normalize(out);
    return out;
}

// The spin rate is in degrees per second, so a rate of 180 over a step of 0.05 allows 9 degrees.
Vector CMover::NextFacing(const CMoveData& data)
{
    if ((data.m_nFlags & kMoveInstantTurn) != 0 || data.m_vFacing == data.m_vWishedFacing)
        return data.m_vWishedFacing;
    return TurnToward(data.m_vFacing, data.m_vWishedFacing, data.m_fSpinRate * data.m_fDt);
}

Vector CMover::NextVelocity(const CMoveData& data)
{
    Vector r;
    // Starting from rest and stopping take the wish directly, since a zero vector has no direction
    // to turn from or toward.
    if (Vector::IsZero(data.m_vVelocity) || Vector::IsZero(data.m_vWishedVelocity) ||
        (data.m_nFlags & kMoveInstantTurn) != 0)
        r = data.m_vWishedVelocity;
    else
    {
        // The turned direction carries the wished speed; a turn that arrives gives the wish itself, which
        // must not be scaled by its own length again.
        Vector direction = TurnToward(data.m_vVelocity, data.m_vWishedVelocity, data.m_fSpinRate * data.m_fDt);
        Vector::Normalize(direction);
        r = direction * Vector::Length(data.m_vWishedVelocity);
    }
    const float length = Vector::Length(r);
    // Shortens a velocity above the top speed without changing its direction: length 6 with a
    // limit of 4 is scaled by two thirds.
    if (length > data.m_fMaxSpeed && length > 0.0f)
        r = r * (data.m_fMaxSpeed / length);
    return r;
}

void CMover::EulerStep(const Vector& acceleration, const Vector& velocity, const Vector& position,
                       Vector& outVelocity, Vector& outPosition, float dt)
{
    // The position uses the new velocity, not the old one: velocity 2, acceleration 4 and a step
    // of 0.5 give velocity 4 and an advance of 2. Step passes the same variable as input and
    // output velocity, which works because the input is not read again after this line.
    outVelocity = velocity + acceleration * dt;
    outPosition = position + outVelocity * dt;
}

int32_t CMover::Move(CMoveData& data)
{
    // Direct placement skips turning and acceleration but still resolves the target against the
    // walk mesh. Facing and velocity are passed on unchanged, and without an area nothing is
    // placed.
    if (data.UsesDirectPlacement() != 0)
    {
        if (data.m_pArea == nullptr)
            return 0;
        int32_t code = 0;
        const Vector position = ResolveMove(data, data.m_vTarget, code);
        data.ApplyMove(position, data.m_vFacing, data.m_vVelocity);
        return code;
    }
    if (((data.m_nFlags & kMoveEvenWhenInvalid) != 0 || data.m_bValid != 0) && (data.m_nMode == 0 || data.m_nMode == 1))
        return Step(data);
    return 0;
}

// The order is fixed: a turn on the spot comes first and may end the step, then the wish is
// settled, then facing and velocity are derived from it, and the resolved position is applied
// last. The returned code tells whether the path was clear, not what ApplyMove answered.
int32_t CMover::Step(CMoveData& data)
{
    if (data.TurnInPlace() != 0)
        return 1;
    if (IsWishStill(data))
        data.SetWishedVelocity(Vector());
    CMoveDataCreature* pCreatureData = data.AsCreatureMoveData();
    const Vector aim = pCreatureData != nullptr ? pCreatureData->PlayerAimVector() : Vector::YAxis;
    const Vector facing = NextFacing(data);
    Vector velocity = NextVelocity(data);
    const float s0 = Vector::Length(data.m_vVelocity);
    const float s1 = Vector::Length(data.m_vWishedVelocity);
    Vector position;
    // Slowing down gives a negative difference and takes this plain step, as does a gain in speed
    // no larger than the acceleration value.
    if (s1 - s0 <= data.m_fAcceleration)
        position = data.m_vPosition + velocity * data.m_fDt;
    else
    {
        const float length = Vector::Length(velocity);
        const Vector acceleration = length > 0.0f ? velocity * (data.m_fAcceleration / length) : Vector();
        EulerStep(acceleration, velocity, data.m_vPosition, velocity, position, data.m_fDt);
    }
    int32_t code = 1;
    // A step that leads nowhere skips the collision test, and its zero velocity sends ApplyMove
    // down its standing branch.
    if (position == data.m_vPosition)
        velocity = Vector();
    else
    {
        position = ResolveMove(data, position, code);
        // The velocity is worked out again from the distance really covered, so a slowed or
        // blocked creature does not animate at its wished speed. An advance of 0.1 in a step of
        // 0.05 gives 2.
        velocity = data.m_fDt > 0.0f ? (position - data.m_vPosition) * (1.0f / data.m_fDt) : Vector();
    }
    data.ApplyMove(position, facing, velocity);
    if (pCreatureData != nullptr && pCreatureData->HandsAimToPlayer())
    {
        if (CCreatureAnimBase* pBase = pCreatureData->m_pCreature->GetCreatureAnimBase())
            pBase->SetAimVector(aim);
    }
    return code;
}

// Returns the point the mover may take, with code 1 for a clear path and 0 when it has to stay.
// When blocked it returns the start, which may already have been set on the ground, moved to a
// safe point or pushed out of an obstacle.
Vector CMover::ResolveMove(CMoveData& data, Vector target, int32_t& code)
{
    const Vector wished = target;
    if ((data.m_nFlags & kMoveNoCollision) != 0 || data.m_pArea == nullptr)
    {
        code = 1;
        return target;
    }
    const CArea* pArea = data.m_pArea;
    const int32_t material = data.GetHeightMaterial();
    Vector start = data.m_vPosition;
    const float ground = GroundAt(pArea, start, material);
    if (ground == CArea::kNoGroundHeight)
    {
        // With no ground under the start, the move begins from a nearby safe point. If none is
        // found, the original start is kept.
        Vector safe;
        if (pArea->FindSafePointNear(start.x, start.y, start.z, 1000.0f, data.m_pWalkRecord, data.m_fHeight, safe,
                                     nullptr, 1, 1, 1) != 0)
        {
            start = safe;
            code = 0;
        }
    }
    else
        start.z = ground;

    CCreature* pCreature = nullptr;
    if (CGameObject* pMover = GameObjectServices::FindObject(data.m_nMoverId))
        pCreature = pMover->AsCreature();
    // Cleared before the tests and set again after a slide, so the status reflects this move and
    // not an earlier one.
    if (pCreature != nullptr)
        pCreature->SetStatus(kStatusSliding, 0, -1, 2.0f);

    CWalkMeshHitTest hitTemplate;
    hitTemplate.m_nMaterialIndex = data.GetWalkMaterial();
    hitTemplate.m_nFlag = data.GetHitFlag();
    // Each pass tests the path and, when something is hit, shifts the target along the obstacle
    // and tries again. The limit ends the search in corners where each slide meets another wall.
    for (int32_t slide = 0; slide < kMaxSlides; ++slide)
    {
        CWalkMeshHitTest hit;
        const int result = pArea->HitTest(start, target, data.m_fRadius, data.m_fHeight, &hitTemplate, data.m_nMoverId,
                                          0, &hit);
        if (result == 1)
        {
            const float z = GroundAt(pArea, target, material);
            if (z != CArea::kNoGroundHeight)
                target.z = z;
            code = 1;
            return CheckPendingMove(data, wished, target, slide > 0, code);
        }
        if (hit.m_bHit == 0)
        {
            data.ClearPendingMove();
            code = 0;
            return start;
        }
        // Sliding is worked out in the plane. A hit whose normal points straight up or down leaves
        // no direction to slide along, so the mover stays.
        Vector normal{hit.m_vNormal.x, hit.m_vNormal.y, 0.0f};
        if (Vector::IsZero(normal))
        {
            data.ClearPendingMove();
            code = 0;
            return start;
        }
        Vector::Normalize(normal);
        // Removes the part of the target that lies along the normal. With normal (-1,0), hit point
        // (5,1) and target (6,2) the depth is -1 and the slid target is (5,2): the advance into
        // the wall is gone and the movement along it remains.
        const float depth = (target.x - hit.m_vHitPoint.x) * normal.x + (target.y - hit.m_vHitPoint.y) * normal.y;
        Vector slid{target.x - depth * normal.x, target.y - depth * normal.y, target.z};
        if (slide == 0)
        {
            const Vector probe = start + Vector{0.001f, 0.0f, 0.0f};
            // A sideways probe of 0.001 that also fails shows that the start itself is blocked,
            // not just the way ahead. It is made on the first pass alone.
            if (pArea->HitTest(start, probe, data.m_fRadius, data.m_fHeight, &hitTemplate, data.m_nMoverId, 0, nullptr) != 1)
            {
                // Stuck inside the obstacle: step out along its normal.
                start = hit.m_vHitPoint + normal * (data.m_fRadius + kSlideClearance);
                const float z = GroundAt(pArea, start, material);
                if (z != CArea::kNoGroundHeight)
                    start.z = z;
            }
        }
        // Keeps the mover's radius plus a small clearance between the target and the wall, so the
        // next test does not touch the same wall. For result -5 the radius is left out and just
        // the clearance is added.
        const float extent = result == -5 ? 0.0f : data.m_fRadius;
        target = slid + normal * (extent + kSlideClearance);
        const float z = GroundAt(pArea, target, material);
        if (z != CArea::kNoGroundHeight)
            target.z = z;
        if (pCreature != nullptr)
            pCreature->SetStatus(kStatusSliding, 1, -1, 2.0f);
    }
    data.ClearPendingMove();
    code = 0;
    return start;
}

// Keeps a mover from swinging back and forth in a corner. A slide is remembered as two
// displacements from the position, not as points: the move made and the move wished. A path
// reached without sliding clears the memory.
Vector CMover::CheckPendingMove(CMoveData& data, const Vector& wished, const Vector& target, bool slid, int32_t& code)
{
    const Vector origin = data.m_vPosition;
    const Vector move = target - origin;
    if (CPendingMove* pPending = data.HasPendingMove() != 0 ? data.GetPendingMove() : nullptr)
    {
        const float fromLength = Vector::Length(pPending->m_vFrom);
        const float moveLength = Vector::Length(move);
        // Very short vectors have no dependable direction, and the minimum also keeps the division
        // below away from zero.
        if (fromLength >= kPendingMinLength && moveLength >= kPendingMinLength)
        {
            const float cosine = Vector::Dot(pPending->m_vFrom, move) / (fromLength * moveLength);
            // More than 135 degrees back against the last slide, while the wish and the last wish agree along
            // the new move: this would undo the slide, so the mover stays.
            if (cosine < kPendingBackCosine)
            {
                const Vector direction = move * (1.0f / moveLength);
                const float wishedAlong = Vector::Dot(wished - origin, direction);
                const float lastAlong = Vector::Dot(pPending->m_vTo, direction);
                // Take a last slide of (1,0) with a wish of (-0.2,1), and now a move of (-1,0)
                // with a wish of (-0.1,1). The cosine is -1 and the wishes along the new move are
                // 0.1 and 0.2, so the product is positive and the mover stays. The stored vectors
                // are kept and the frame count goes up by one.
                if (wishedAlong * lastAlong > 0.0f)
                {
                    data.SetPendingMove(pPending->m_vFrom, pPending->m_vTo, pPending->m_nFrames + 1);
                    code = 0;
                    return origin;
                }
            }
        }
    }
    if (slid)
        data.SetPendingMove(move, wished - origin, 0);
    else
        data.ClearPendingMove();
    return target;
}

// The record lives in the player creature, so it outlasts the data of a single move. For other
// creatures this is null, and CheckPendingMove then lets the move through.
CPendingMove* CMoveDataCreature::GetPendingMove()
{
    CPlayerCreature* pPlayer = m_pCreature != nullptr ? m_pCreature->AsPlayerCreature() : nullptr;
    return pPlayer != nullptr ? &pPlayer->m_PendingMove : nullptr;
}
