#include "world/crowdvehicle.h"

#include "creatures/creatureappearance.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/objectblueprints.h"
#include "platform/crt/crt.h"
#include "world/area.h"
#include "world/crowdobject.h"

#include <algorithm>

namespace crowdsteer
{
// The area reports -9 where no walk mesh lies.
constexpr float kNoGround = -9.0f;

Vector Flat(const Vector& v)
{
    return Vector{v.x, v.y, 0.0f};
}

Vector Unit(const Vector& v)
{
    Vector out;
    Vector::Normalized(out, v);
    return out;
}

bool AnimationIsPause(int32_t animation)
{
    return animation >= CCrowdVehicle::kAnimPause && animation <= CCrowdVehicle::kAnimPauseLast;
}
} // namespace crowdsteer

bool CrowdGroundIsOpen(float x, float y)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr)
        return false;
    const CGrid& grid = pArea->GetGrid();
    const uint32_t cell = grid.GetCellAtPosition(x, y, false);
    if (!grid.IsCell(cell))
        return false;
    const uint8_t cost = grid.GetCellCost(cell);
    return cost != CGrid::kCostSearchBlocked && cost != CGrid::kCostBlocked;
}

float CrowdFrameTime()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetGameFrameTime() : 0.0f;
}

CCrowdVehicle::CCrowdVehicle() = default;

CCrowdVehicle::~CCrowdVehicle()
{
    DropModel(true);
}

void CCrowdVehicle::SetModel(std::unique_ptr<CCreatureAnimBase> pModel,
                             std::unique_ptr<CCreatureAppearance> pAppearance)
{
    DropModel(true);
    m_pModel = std::move(pModel);
    m_pAppearance = std::move(pAppearance);
    m_nCurrentAnimation = -1;
}

void CCrowdVehicle::DropModel(bool appearance)
{
    if (m_pModel != nullptr)
        m_pModel->SetScene(nullptr);
    // The appearance points at the binding: it goes first.
    if (appearance)
        m_pAppearance.reset();
    else if (m_pAppearance != nullptr)
        m_pAppearance->m_pAnimBase = nullptr;
    m_pModel.reset();
    m_nCurrentAnimation = -1;
}

void CCrowdVehicle::SetHeading(const Vector& direction)
{
    m_vForward = crowdsteer::Unit(direction);
    Vector::Cross(m_vSide, m_vForward, Vector::ZAxis);
}

void CCrowdVehicle::PlaceAt(const Vector& point)
{
    m_vPosition = point;
    if (CArea* pArea = GameObjectServices::GetActiveArea())
    {
        const float ground = pArea->GetHeightAtPoint(point.x, point.y, point.z, 1, 0);
        if (ground != crowdsteer::kNoGround)
            m_vPosition.z = ground;
    }
    if (m_pModel != nullptr)
    {
        m_pModel->MoveTo(m_vPosition);
        m_pModel->SetDirection(m_vForward);
    }
}

Vector CCrowdVehicle::Seek(const Vector& playerPosition)
{
    if (m_pGoal == nullptr)
        return m_vForward;
    const Vector to = m_vTarget - m_vPosition;
    const float d = Vector::Length(to);
    const float goalRadius = m_pGoal->m_fRadius;
    if (d < goalRadius)
    {
        if (m_nState != kStateAtGoal)
        {
            m_nState = kStateAtGoal;
            m_fTimer = 1.0f;
        }
        else if (m_fTimer <= 0.0f)
        {
            m_nState = kStateChooseGoal;
            m_fTimer = 0.0f;
        }
    }
    else if (m_nState == kStateAtGoal && m_fTimer <= 0.0f)
    {
        m_nState = kStateChooseGoal;
        m_fTimer = 0.0f;
    }
    if (m_fTimer > 0.0f)
        m_fTimer -= CrowdFrameTime();
    if (Vector::Length(playerPosition - m_vPosition) < kRadius)
        m_nState = kStateChooseGoal;
    if (d > goalRadius)
        return crowdsteer::Flat(crowdsteer::Unit(to) * (kMaxSpeed * (d / goalRadius)));
    return crowdsteer::Flat(-m_vVelocity);
}

Vector CCrowdVehicle::Separate(const CCrowdVehicle* vehicles, int32_t count) const
{
    Vector force;
    for (int32_t i = 0; i < count; ++i)
    {
        const CCrowdVehicle& other = vehicles[i];
        // Walkers on the very same spot (this one among them) have no direction to push along.
        if (Vector::Equals(other.m_vPosition, m_vPosition))
            continue;
        const Vector diff = other.m_vPosition - m_vPosition;
        const float d = Vector::Length(diff);
        if (d >= kRadius)
            continue;
        const Vector n = crowdsteer::Unit(diff);
        force.x += -n.x / (kRadius * kRadius) + (kRadius - d) * m_vVelocity.x;
        force.y += -n.y / (kRadius * kRadius) + (kRadius - d) * m_vVelocity.y;
    }
    return force;
}

Vector CCrowdVehicle::AvoidPoints(const Vector& playerPosition, const Vector& secondPoint)
{
    m_bPlayerNear = 0;
    Vector force;
    for (const Vector* point : {&playerPosition, &secondPoint})
    {
        const Vector diff = *point - m_vPosition;
        const float d = Vector::Length(diff);
        if (d >= kRadius)
            continue;
        const Vector n = crowdsteer::Unit(diff);
        force.x += -n.x / kRadius + (kRadius - d) * m_vVelocity.x;
        force.y += -n.y / kRadius + (kRadius - d) * m_vVelocity.y;
        if (d < kRadius * 0.1f)
            m_bPlayerNear = 1;
    }
    return force;
}

Vector CCrowdVehicle::Idle()
{
    if (m_nState == kStateIdle)
    {
        if (m_fTimer <= 0.0f)
        {
            m_nState = kStateChooseGoal;
            m_fTimer = 0.0f;
        }
    }
    else if (m_nState != kStateAtGoal)
    {
        m_nState = kStateIdle;
        m_fTimer = float(crt::rand() % 5);
    }
    if (m_fTimer > 0.0f)
        m_fTimer -= CrowdFrameTime();
    return Vector();
}

Vector CCrowdVehicle::StayInside(const Vector& centre, const CCrowdObject& crowd) const
{
    if (crowd.ContainsPoint(m_vPosition + m_vVelocity))
        return Vector();
    return crowdsteer::Flat((centre - m_vPosition) * (1.0f / kRadius));
}

Vector CCrowdVehicle::AvoidBlockedGround() const
{
    if (GameObjectServices::GetActiveArea() == nullptr)
        return Vector();
    const Vector ahead = m_vPosition + m_vForward * kRadius;
    if (CrowdGroundIsOpen(ahead.x, ahead.y))
        return Vector();
    return crowdsteer::Flat(-m_vForward - m_vVelocity);
}

Vector CCrowdVehicle::Step(const Vector& centre, float /*radius*/, const Vector& playerPosition,
                           const CCrowdVehicle* vehicles, int32_t count, bool full,
                           const CCrowdBlueprint* pBlueprint, const CCrowdObject& crowd, const Vector& secondPoint)
{
    const uint8_t state = m_nState;
    if (state == kStateWalking && full)
    {
        if (crt::rand() % kIdleDice >= kIdleChance)
        {
            // One behaviour after the other: seeking can change the state the later ones read.
            const Vector seek = Seek(playerPosition);
            const Vector separate = Separate(vehicles, count);
            const Vector avoid = AvoidPoints(playerPosition, secondPoint);
            const Vector ground = AvoidBlockedGround();
            const Vector inside = StayInside(centre, crowd);
            m_vSteer += seek * 0.3f + separate * 0.3f + avoid * 0.2f + ground * 0.1f + inside * 0.1f;
        }
        else
            m_vSteer = Idle();
    }
    else if (state == kStateWalking)
    {
        const Vector ground = AvoidBlockedGround();
        if (Vector::IsZero(ground))
        {
            const Vector inside = StayInside(centre, crowd);
            if (!Vector::IsZero(inside))
                m_vSteer += inside * 0.2f;
        }
        else
            m_vSteer += ground;
    }
    else if (state == kStateAtGoal && full)
    {
        const Vector seek = Seek(playerPosition);
        const Vector avoid = AvoidPoints(playerPosition, secondPoint);
        m_vSteer = seek * 0.6f + avoid * 0.2f;
    }
    else if (state == kStateIdle && full)
        m_vSteer = Idle();

    if (Vector::Length(m_vSteer) > kMaxForce)
        m_vSteer = crowdsteer::Unit(m_vSteer) * kMaxForce;
    m_vVelocity += m_vSteer * (1.0f / kMass);
    const float frameTime = CrowdFrameTime();
    if (m_pAppearance != nullptr)
    {
        if (m_bPlayerNear == 0)
        {
            const float most = m_pAppearance->m_fWalkSpeed * frameTime;
            if (Vector::Length(m_vVelocity) > most)
                m_vVelocity = crowdsteer::Unit(m_vVelocity) * most;
        }
        else
            m_vVelocity = crowdsteer::Unit(m_vVelocity) * (m_pAppearance->m_fRunSpeed * frameTime);
    }
    const Vector next = m_vPosition + m_vVelocity;
    if (!CrowdGroundIsOpen(next.x, next.y))
        m_vVelocity = Idle();
    else
        m_vPosition = next;
    if (Vector::Length(m_vVelocity) > kMovingSpeed)
        SetHeading(m_vVelocity);
    Animate(pBlueprint, crowd, frameTime);
    return m_vSteer;
}

void CCrowdVehicle::Animate(const CCrowdBlueprint* pBlueprint, const CCrowdObject& crowd, float frameTime)
{
    if (m_pModel == nullptr)
        return;
    const int32_t walk = pBlueprint != nullptr ? std::max(pBlueprint->GetActionWalk(), 0) : 0;
    int32_t animation;
    if (m_nState == kStateAtGoal)
    {
        const uint8_t action = m_pGoal != nullptr ? m_pGoal->m_aActions[0] : 0;
        const int32_t talk = pBlueprint != nullptr ? pBlueprint->GetActionTalk() : 0;
        const int32_t scratch = pBlueprint != nullptr ? pBlueprint->GetActionScratch() : 0;
        const int32_t browse = pBlueprint != nullptr ? pBlueprint->GetActionBrowse() : 0;
        animation = action == 2 ? talk : action == 3 ? scratch : action == 4 ? browse : kAnimPause;
        m_nAction = action;
    }
    else if (m_nState == kStateIdle)
        animation = kAnimPause;
    else
    {
        animation = m_bPlayerNear != 0 ? kAnimRun : walk;
        m_nAction = kActionWalking;
    }
    if (Vector::Length(m_vVelocity) > kMovingSpeed)
        animation = m_bPlayerNear != 0 ? kAnimRun : walk;

    m_pModel->SetDirection(m_vForward);
    Vector modelPosition;
    m_pModel->GetPosition(modelPosition);
    m_fGroundDrift += Vector::LengthSquared(m_vPosition - modelPosition);
    if (crowd.GetGroundSnappingOff() == 0 && m_fGroundDrift > kResnapDrift)
    {
        if (CArea* pArea = GameObjectServices::GetActiveArea())
        {
            const float ground = pArea->GetHeightAtPoint(m_vPosition.x, m_vPosition.y, m_vPosition.z, 1, 0);
            if (ground != crowdsteer::kNoGround)
                m_vPosition.z = ground;
        }
        m_fGroundDrift = 0.0f;
    }
    m_pModel->MoveTo(m_vPosition);

    const bool keepPause = m_nState == kStateIdle && crowdsteer::AnimationIsPause(m_nCurrentAnimation) &&
                           crowdsteer::AnimationIsPause(animation);
    if (!keepPause && m_pModel->GetModel(CANIMBASE_CREATURE_BODY) != nullptr && animation != m_nCurrentAnimation)
    {
        m_pModel->PlayAnimation(animation, 1.0f, 0, 0.0f);
        m_nCurrentAnimation = animation;
    }
    m_pModel->UpdateChannels(frameTime);
}
