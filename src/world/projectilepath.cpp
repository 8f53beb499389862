/*
 * Advances a projectile's position frame by frame along a straight, homing or wandering flight. A
 * straight step sweeps a capsule over the ground covered, tests it against nearby creatures and
 * placeables, and asks the shooter's scene about walls when nothing was hit. A homing step looks
 * up a node on the target's model afresh, tests for arrival and only then moves. The wandering
 * flight has its own arrival test and movement, which circle a moving centre. They share the step
 * length, which follows the shooter's or scene's pace. A true result means arrival, while a
 * straight flight that merely ends sets m_bDone.
 */
#include "world/projectilepath.h"

#include "base/2da.h"
#include "combat/cdtree.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "platform/crt/crt.h"
#include "scene/cdvolume.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "world/area.h"
#include "world/projectile.h"

#include <cmath>

namespace
{
constexpr int32_t kPathHookTable = 25;
constexpr int32_t kPathStatusHeld = 1;
constexpr float kPathHitSearchRadius = 2.0f;
constexpr float kPathTwoPi = 6.2831855f;
constexpr float kPathPi = 3.1415927f;
constexpr float kPathQuarterPi = 0.7853982f;
constexpr float kPathTenDegrees = 0.17453292f;
constexpr float kPathOneThird = 0.33333334f;
// Scales a value from 0 to 32767 into the range from 0 up to, but not including, 1: 16384 becomes
// 0.5.
constexpr float kPathRandScale = 1.0f / 32768.0f;

// The types a straight path can hit, in the order they are searched.
constexpr uint32_t kPathHitTypes[] = {kObjectTypeCreature, kObjectTypePlaceable, kObjectTypeProjectile,
                                  kObjectTypePlayerCreature};

// Table 25, "Hook" of the row; empty when the table, row or cell is missing.
CQorString PathHookNodeName(int32_t row)
{
    CQorString name;
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kPathHookTable) : nullptr;
    if (pTable != nullptr && row >= 0 && row < pTable->GetRowCount())
        pTable->GetString(row, "Hook", name);
    return name;
}
} // namespace

// Gives the world position of the model node that the table row names. Without an object, a model
// or a node name it returns false and leaves `out` untouched.
bool FindProjectileHookPoint(CGameObject* pObject, int32_t hookRow, Vector& out)
{
    CAnimBase* pBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    Gob* pModel = pBase != nullptr ? pBase->GetModel(255) : nullptr;
    if (pModel == nullptr)
        return false;
    const CQorString node = PathHookNodeName(hookRow);
    if (node.IsEmpty())
        return false;
    Quaternion orientation;
    return pModel->GetPartWorldTransform(node.CStr(), &out, &orientation);
}

// ---- Base ------------------------------------------------------------------------------------------------

CProjectilePath::~CProjectilePath() = default;

// Speed times pace times frame time: 20 at a pace of 0.5 over 0.1 gives 1. The pace is the
// animation speed of a creature shooter that is not held, otherwise the active scene's secondary
// time scale, or 1 without either. The shooter is looked up on each call, so the pace can change
// in mid-flight.
float CProjectilePath::GetStepLength(float dt) const
{
    float factor = 1.0f;
    CGameObject* pShooter = GameObjectServices::FindObject(m_idShooter);
    CCreature* pCreature = pShooter != nullptr ? pShooter->AsCreature() : nullptr;
    if (pCreature != nullptr && !pCreature->HasStatus(kPathStatusHeld))
        factor = pCreature->GetAnimationSpeed();
    else if (CArea* pArea = GameObjectServices::GetActiveArea())
    {
        if (IScene* pScene = pArea->GetProviderScene())
            factor = pScene->GetSecondaryTimeScale();
    }
    return m_fSpeed * factor * dt;
}

// ---- Straight --------------------------------------------------------------------------------------------

CProjectileLinePath::~CProjectileLinePath() = default;

bool CProjectileLinePath::Step(float dt)
{
    const float multiplier = m_pProjectile != nullptr ? m_pProjectile->m_fSpeedMultiplier : 1.0f;
    return StepBy(GetStepLength(dt) * multiplier);
}

// Unlike the plain straight path, this one ignores the projectile's own speed multiplier.
bool CProjectileBeamPath::Step(float dt)
{
    return StepBy(GetStepLength(dt));
}

// Returns true only for a hit on an object. A wall or the end of the range sets m_bDone and still
// returns false, so a caller has to look at both.
bool CProjectileLinePath::StepBy(float step)
{
    const Vector from = m_vPosition;
    const Vector to = from + m_vDirection * step;
    m_vPosition = to;
    m_fTravelled += step;

    // This step's segment, as thick as the projectile's own volume, stands in for the tree while the
    // step is tested. Its node must outlive the part that points at it.
    CdSegmentNode segmentNode;
    // Declared after the node so that it is destroyed before it: locals go in reverse order.
    std::unique_ptr<CCdTree> pSegmentTree;
    CdVolume* pOwnVolume = m_pCollisionTree != nullptr ? m_pCollisionTree->GetPart(0) : nullptr;
    // The projectile's own tree is the fallback when it has no volume or no capsule can be made.
    m_pTestTree = m_pCollisionTree.get();
    if (pOwnVolume != nullptr)
    {
        // The capsule covers the whole way between the two positions, so a thin target passed
        // between two frames is still touched.
        segmentNode.m_vPointA = from;
        segmentNode.m_vPointB = to;
        segmentNode.m_fRadius = pOwnVolume->GetScaledRadius();
        segmentNode.m_fClothRadius = segmentNode.m_fRadius;
        CdCapsule* pSegment = CreateCdCapsule(&segmentNode);
        if (pSegment != nullptr)
        {
            pSegment->UpdateWorld();
            pSegmentTree = std::make_unique<CCdTree>();
            pSegmentTree->SetOwnsSinglePart(true);
            pSegmentTree->BuildUnknownFromPart(pSegment);
            m_pTestTree = pSegmentTree.get();
        }
    }

    bool arrived = false;
    uint32_t hitId = kInvalidObjectId;
    int32_t hitFlag = 0;
    // An object hit takes precedence: the wall query is skipped for that step.
    if (FindHit(hitId, hitFlag))
        arrived = true;
    else
    {
        // Walls end the flight: the shooter's scene is asked about the step, its rooms only (the
        // projectile's own model and the bodies it flies past are not walls).
        CGameObject* pShooter = GameObjectServices::FindObject(m_idShooter);
        // Walls are only asked about when the shooter is a creature whose model is in a scene.
        // Otherwise a hit or the range ends the flight.
        CCreature* pCreature = pShooter != nullptr ? pShooter->AsCreature() : nullptr;
        CAnimBase* pBase = pCreature != nullptr ? pCreature->GetAnimBase() : nullptr;
        Gob* pModel = pBase != nullptr ? pBase->GetModel(255) : nullptr;
        IScene* pScene = pModel != nullptr ? pModel->GetScene() : nullptr;
        if (pScene != nullptr && step != 0.0f)
        {
            SceneQuery query(1, 0);
            Vector hit;
            if (pScene->RayQuery(from, to, &hit, &query) != 0)
                m_bDone = 1;
        }
    }
    // The position is not cut back to the range. With a range of 10 and steps of 3 the flight ends
    // on the fourth step, at 12.
    if (m_fTravelled >= m_fRange)
        m_bDone = 1;
    // The segment's tree dies on return, so the member must stop pointing at it.
    m_pTestTree = m_pCollisionTree.get();
    return arrived;
}

// Takes the first touching object in type order, then in the storage's order, which need not be
// the nearest. It is searched for around the end of the step, since the position has already
// moved.
bool CProjectileLinePath::FindHit(uint32_t& hitId, int32_t& hitFlag)
{
    CCdTree* pTree = m_pTestTree != nullptr ? m_pTestTree : m_pCollisionTree.get();
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pTree == nullptr || pStorage == nullptr)
        return false;
    const uint32_t selfId = m_pProjectile != nullptr ? m_pProjectile->GetObjectId() : kInvalidObjectId;
    for (const uint32_t type : kPathHitTypes)
    {
        uint32_t* pIds = nullptr;
        const uint32_t count = pStorage->GetObjectsInRadius(0, m_vPosition, type, kPathHitSearchRadius, &pIds, 0, 0);
        for (uint32_t i = 0; i < count && pIds != nullptr; ++i)
        {
            const uint32_t id = pIds[i];
            CGameObject* pObject = pStorage->GetObjectById(id);
            // The shooter is passed over, or a shot could hit it on leaving.
            if (pObject == nullptr || id == selfId || !pObject->IsActive() || id == m_idShooter)
                continue;
            CCdTree* pOther = nullptr;
            if (CCreature* pCreature = pObject->AsCreature())
                pOther = pCreature->IsDead() ? nullptr : pCreature->GetCollisionTree();
            else if (pObject->AsPlaceable() != nullptr)
                pOther = pObject->GetCollisionTree();
            if (pOther == nullptr)
                continue;
            const uint32_t mask = pTree->CollideAll(pOther, 0.0f);
            if (mask == 0)
                continue;
            m_idHit = id;
            // The step's end serves as hit point unless the touched part can supply its own.
            m_vHitPoint = m_vPosition;
            // Bit n of the mask stands for part n, and the lowest set bit wins: a mask of 12 picks
            // part 2. The limit of 32 keeps the shift within the mask's width.
            for (int32_t part = 0; part < pOther->GetPartCount() && part < 32; ++part)
            {
                if ((mask >> part) & 1u)
                {
                    if (CdVolume* pVolume = pOther->GetPart(part))
                        m_vHitPoint = pVolume->GetPoint();
                    break;
                }
            }
            hitId = id;
            hitFlag = 1;
            return true;
        }
    }
    return false;
}

// ---- Homing ----------------------------------------------------------------------------------------------

CProjectileHomingPath::~CProjectileHomingPath() = default;

bool CProjectileHomingPath::FindTargetPoint(Vector& out) const
{
    // Only creatures can be homed on; any other target counts as lost.
    CGameObject* pTarget = GameObjectServices::FindObject(m_idTarget);
    if (pTarget == nullptr || pTarget->AsCreature() == nullptr)
        return false;
    return FindProjectileHookPoint(pTarget, m_nTargetHookRow, out);
}

// Arrival is tested before moving, so reaching the point is reported on the following step. A lost
// target also returns true, so the result alone does not prove a hit.
bool CProjectileHomingPath::Step(float dt)
{
    Vector target;
    // Nothing left to fly to: the path has arrived at nothing.
    if (!FindTargetPoint(target))
        return true;
    if (IsAtTarget(target))
        return true;
    MoveToward(target, dt);
    return false;
}

bool CProjectileHomingPath::IsAtTarget(const Vector& point)
{
    if (Vector::FastLength(point - m_vPosition) > m_fArrivalRadius)
        return false;
    // Snaps onto the point, so the test itself moves the projectile on success.
    m_vPosition = point;
    return true;
}

float CProjectileHomingPath::MoveToward(const Vector& point, float dt)
{
    Vector direction;
    Vector::Normalized(direction, point - m_vPosition);
    m_vPosition = m_vPosition + direction * GetStepLength(dt);
    if (m_pProjectile != nullptr)
        m_pProjectile->SetDirection(direction);
    return 0.0f;
}

// ---- Wandering -------------------------------------------------------------------------------------------

CProjectileWanderPath::CProjectileWanderPath()
{
    // Draws an angle below 45 degrees, then a random sign: 16384 gives 22.5 degrees to one side or
    // the other.
    m_fAngle = float(crt::rand()) * kPathRandScale * kPathQuarterPi;
    if ((crt::rand() & 1) != 0)
        m_fAngle = -m_fAngle;
}

CProjectileWanderPath::~CProjectileWanderPath() = default;

void CProjectileWanderPath::SetPosition(const Vector& point)
{
    m_vPosition = point;
    // The centre must start with the position, because every later position is computed from the
    // centre.
    m_vCentre = point;
}

bool CProjectileWanderPath::IsAtTarget(const Vector& point)
{
    // The opening corkscrew may pass through the target; only the meander arrives.
    return m_bWandering != 0 && CProjectileHomingPath::IsAtTarget(point);
}

// Moves a centre toward the point and places the projectile m_fRadius away from it. The radius
// first swells, then shrinks, and after that both radius and angle drift at random. The result is
// the distance left from the centre, not from the projectile.
float CProjectileWanderPath::MoveToward(const Vector& point, float /*dt*/)
{
    // The wander's shape is counted in frames, so its step is one frame's whatever the frame time.
    const float step = GetStepLength(1.0f);
    if (m_bWandering == 0)
    {
        // A zero axis means not yet chosen. It is fixed on the first call, so the opening keeps
        // its course even if the target moves; the closing part aims anew each frame.
        if (m_vAxis.x == 0.0f && m_vAxis.y == 0.0f && m_vAxis.z == 0.0f)
            Vector::FastNormalized(m_vAxis, point - m_vCentre);
        Vector travel = m_vAxis;
        if (m_bOpening == 0)
            Vector::Normalized(travel, point - m_vCentre);
        m_vCentre = m_vCentre + travel * (step * kPathOneThird);
        // The angle stays the same throughout this phase, so the projectile swings out to one side
        // and back.
        const Quaternion turn = Quaternion::FromAxisAngle(travel, m_fAngle);
        Vector offset;
        Quaternion::Rotate(offset, turn, Vector{0.0f, 0.0f, 1.0f});
        Vector::Normalize(offset);
        m_vPosition = m_vCentre + offset * m_fRadius;
        m_fRadius += m_fRadiusStep;
        if (m_bOpening != 0)
        {
            // Growth slows by a fifth each frame, then turns into shrinking that speeds up by a
            // quarter. A step of 0.06 becomes 0.048, flips to -0.048 and passes -0.75 thirteen
            // frames later.
            m_fRadiusStep *= 0.8f;
            if (m_fRadiusStep <= 0.05f)
            {
                m_fRadiusStep = -m_fRadiusStep;
                m_bOpening = 0;
            }
        }
        else
            m_fRadiusStep *= 1.25f;
        if (m_bOpening == 0 && m_fRadiusStep <= -0.75f)
        {
            m_bWandering = 1;
            m_fAngle = float(crt::rand()) * kPathRandScale * kPathTwoPi;
        }
        return Vector::Length(point - m_vCentre);
    }

    Vector toTarget = point - m_vCentre;
    // Close to the target the centre stops and the projectile flies straight at the point, so that
    // it can arrive instead of circling.
    if (Vector::Length(toTarget) < 1.0f)
    {
        Vector direction;
        Vector::Normalized(direction, point - m_vPosition);
        m_vPosition = m_vPosition + direction * step;
        return Vector::Length(point - m_vCentre);
    }
    Vector direction;
    Vector::Normalized(direction, toTarget);
    m_vCentre = m_vCentre + direction * step;
    // Both counters are random walks of which only the sign matters, so a trend lasts several
    // frames; at zero the value holds still.
    m_nTurnDrift += (crt::rand() & 1) != 0 ? 1 : -1;
    m_nRadiusDrift += (crt::rand() & 1) != 0 ? 1 : -1;
    if (m_nRadiusDrift > 0)
    {
        m_fRadius += 0.1f;
        if (m_fRadius > 1.0f)
        {
            m_fRadius = 1.0f;
            // Forces the radius to shrink for at least the next four frames, even if every draw
            // counts upward.
            m_nRadiusDrift = -5;
        }
    }
    else if (m_nRadiusDrift < 0)
    {
        m_fRadius -= 0.1f;
        if (m_fRadius < 0.0f)
        {
            // A radius below zero has crossed the centre: 0.04 less 0.1 becomes 0.06 on the
            // opposite side, hence the half turn. Flipping the drift lets it grow from there.
            m_fRadius = std::fabs(m_fRadius);
            m_nRadiusDrift = -m_nRadiusDrift;
            m_fAngle += kPathPi;
        }
    }
    if (m_nTurnDrift > 0)
        m_fAngle += kPathTenDegrees;
    else if (m_nTurnDrift < 0)
        m_fAngle -= kPathTenDegrees;
    if (m_fAngle > kPathTwoPi || m_fAngle < 0.0f)
    {
        // fmod keeps the sign, so a negative angle still needs a full turn added: -0.1 becomes
        // about 6.18.
        m_fAngle = std::fmod(m_fAngle, kPathTwoPi);
        if (m_fAngle < 0.0f)
            m_fAngle += kPathTwoPi;
    }
    const Quaternion turn = Quaternion::FromAxisAngle(direction, m_fAngle);
    Vector offset;
    Quaternion::Rotate(offset, turn, Vector{0.0f, 0.0f, 1.0f});
    Vector::Normalize(offset);
    m_vPosition = m_vCentre + offset * m_fRadius;
    return Vector::Length(point - m_vCentre);
}
