// Where a creature faces: every request to face somewhere records a target facing, and the per-frame
// turning step carries the facing there at the appearance's spin rate, playing the turn animation for
// large turns.
#include "creatures/creature.h"

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "combat/combatservices.h"
#include "creatures/animationsystem.h"
#include "combat/combatanimqueue.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "platform/crt/crt.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kStatusStunned = 1;
constexpr int kStatusKnockedOut = 58;
constexpr int kStatusFreeAim = 93;
// The style whose moves 200-202 keep their facing to the end.
constexpr uint32_t kCommittedMoveStyle = 5;
constexpr int32_t kTurnPositive = 38;
constexpr int32_t kTurnNegative = 39;
constexpr int32_t kCombatTurnPositive = 314;
constexpr int32_t kCombatTurnNegative = 315;
constexpr uint16_t kNoTurnAnim = 0xFFFF;
// A turn queued on the combat queue: a meta entry of kind 14 whose first field is 3.
constexpr int32_t kTurnEntryKind = 14;
constexpr int32_t kTurnEntryField = 3;
// The player-steered orbit camera turns the player's model itself.
constexpr int32_t kOrbitCamera = 0x106E;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kMaxStepDegrees = 10.0f;
constexpr float kTurnDoneDot = 0.99999f;
constexpr float kRefaceDegrees = 90.0f;
// A threshold the running turn can never reach: callers that only want the facing changed pass it.
constexpr float kNoTurnAnimThreshold = 360.0f;

Vector FlatUnit(Vector v)
{
    v.z = 0.0f;
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length >= 1e-9f))
        return Vector{1.0f, 0.0f, 0.0f};
    return Vector{v.x / length, v.y / length, 0.0f};
}

float ClampedDot(const Vector& a, const Vector& b)
{
    return std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f);
}

float CrossZ(const Vector& a, const Vector& b)
{
    return a.x * b.y - a.y * b.x;
}

// The vector turned by `radians` about the up axis, flattened and of unit length.
Vector TurnedAboutUp(const Vector& v, float radians)
{
    Quaternion q = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, radians);
    if (q.w == 1.0f || q.w == -1.0f)
        return FlatUnit(v);
    Vector turned;
    Quaternion::Rotate(turned, q, v);
    return FlatUnit(turned);
}

// Whether the queue already waits on, or plays, a turn entry of that animation.
bool HoldsTurnEntry(const CCombatAnimQueue& queue, int32_t animation)
{
    const CAnimQueueRing& ring = queue.GetRing();
    for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
    {
        const CAnimQueueEntry& entry = ring.GetSlot(i);
        if (entry.IsLive() && entry.m_nKind == kTurnEntryKind && entry.m_nAnimation == kTurnEntryField &&
            entry.m_nMove == animation)
            return true;
    }
    return false;
}

} // namespace

float CCreature::TurningStep()
{
    // Without a spin rate in the appearance row the turn goes at the plain gait's rate rather than never
    // ending.
    float spinRate = m_pAnimBase != nullptr ? float(GetAppearance().m_nSpinRate) : 0.0f;
    if (!(spinRate > 0.0f))
        spinRate = m_Gaits.m_fSpinRate;
    return m_fAnimationSpeed * (3.14159265f / 180.0f) * std::min(spinRate * GetFrameSeconds(), kMaxStepDegrees);
}

void CCreature::EndTurnAnimation()
{
    if (m_nTurnAnim != kNoTurnAnim && m_pAnimBase != nullptr && m_pAnimBase->HasAnimation(m_nTurnAnim))
        ReturnToIdle(0);
    m_nTurnAnim = kNoTurnAnim;
}

void CCreature::StopTurning()
{
    m_nTurnAnim = kNoTurnAnim;
    SetStatus(kStatusTurning, 0, -1, 2.0f);
    m_nTurningFrames = 0;
}

int32_t CCreature::SetOrientation(const Vector& orientation, int32_t immediate, int32_t mode, float threshold)
{
    if (m_bEnableOrientationChanges == 0 || HasStatus(kStatusDead) || HasStatus(kStatusDying))
    {
        D3DLogPrintf("m_bEnableOrientationChanges is false, or youre dying :(\n");
        return 1;
    }
    Vector direction = orientation;
    if (Vector::IsNaN(direction))
    {
        QOR_ASSERT("vOrient == Nan passed into CCreature::SetOrientation");
        direction = Vector{0.0f, 1.0f, 0.0f};
    }
    m_fTurnThreshold = threshold;
    m_vTargetFacing = FlatUnit(direction);
    if (!HasStatus(kStatusLunge))
        SetStatus(kStatusTurning, 1, -1, 2.0f);

    if (immediate != 0 || m_pAnimBase == nullptr)
    {
        m_vNextFacing = m_vTargetFacing;
        EndTurnAnimation();
        return 1;
    }
    const Vector current = FlatUnit(GetOrientation());
    const float angle = std::acos(ClampedDot(current, m_vTargetFacing));
    float step = TurningStep();
    if (angle <= step && mode == 0)
    {
        m_vNextFacing = m_vTargetFacing;
        EndTurnAnimation();
        return 1;
    }
    // A forced sense always takes a full step, even within one step of the target.
    if ((mode == 0 && CrossZ(current, m_vTargetFacing) < 0.0f) || mode == 2)
        step = -step;
    m_vNextFacing = TurnedAboutUp(current, step);
    if (step < 0.0f)
        m_nTurnAnim = uint16_t(m_bInCombat != 0 ? kCombatTurnNegative : kTurnNegative);
    else
        m_nTurnAnim = uint16_t(m_bInCombat != 0 ? kCombatTurnPositive : kTurnPositive);
    return 0;
}

void CCreature::SetFacingImmediate(const Vector& direction)
{
    Vector facing = direction;
    Vector::Normalize(facing);
    m_Positional.SetOrientationVector(facing);
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SetDirection(facing);
    m_vTargetFacing = GetOrientation();
    m_vNextFacing = GetOrientation();
}

void CCreature::ApplyNextFacing(bool inCutscene)
{
    m_Positional.SetOrientationVector(m_vNextFacing);
    if (m_pAnimBase == nullptr)
        return;
    const bool playerSteersModel = IsPlayer() && !inCutscene &&
                                   (m_bInCombat == 0 || CPlayerControl::s_pfnCameraBehaviorType() == kOrbitCamera);
    if (!playerSteersModel)
        m_pAnimBase->SetDirection(GetOrientation());
}

void CCreature::UpdateTurning()
{
    const bool inCutscene = GameObjectServices::InCutscene();
    bool refaced = false;
    if (IsPlayer() && m_bInCombat != 0 && !inCutscene)
    {
        auto* pPlayer = static_cast<CPlayerCreature*>(this);
        CGameObject* pTarget = GameObjectServices::FindObject(pPlayer->GetCurrentTargetId());
        if (pTarget != nullptr && pTarget->GetPositional() != nullptr)
        {
            const float toTarget = Vector::GetHeading(pTarget->GetPosition() - GetPosition());
            const float facing = Vector::GetHeading(GetOrientation());
            if (std::fabs(std::remainder(toTarget - facing, 360.0f)) > kRefaceDegrees)
            {
                FaceTarget(nullptr, 1, 1);
                refaced = true;
            }
        }
    }

    if (!HasStatus(kStatusTurning) || HasStatus(kStatusStunned) || HasStatus(kStatusKnockedOut) ||
        HasStatus(kStatusDead) || HasStatus(kStatusDying))
    {
        StopTurning();
        return;
    }
    const Vector current = FlatUnit(GetOrientation());
    const float dot = ClampedDot(current, m_vTargetFacing);
    if (dot > kTurnDoneDot)
    {
        StopTurning();
        return;
    }
    const float remaining = std::acos(dot) * kDegreesPerRadian;
    if (remaining < 90.0f)
    {
        const float now = CrossZ(current, m_vTargetFacing);
        const float next = CrossZ(m_vNextFacing, m_vTargetFacing);
        if ((now > 0.0f && next < 0.0f) || (now < 0.0f && next > 0.0f))
        {
            m_vNextFacing = m_vTargetFacing;
            m_fTurnThreshold = 90.0f;
        }
    }

    // A creature walking its path turns as it walks: the step does not stop the walk for a turn animation.
    if (remaining < m_fTurnThreshold || m_nTurnAnim == kNoTurnAnim || m_bMoving != 0)
    {
        ApplyNextFacing(inCutscene);
        if (m_nTurnAnim != kNoTurnAnim && m_bMoving == 0 && m_pAnimBase != nullptr &&
            m_pAnimBase->HasAnimation(m_nTurnAnim))
        {
            if (inCutscene && m_nResumeAnim != kNoTurnAnim)
            {
                m_AnimController.PlayAnimation(m_nResumeAnim, 1.0f, 0, 0.0f, nullptr);
                m_nResumeAnim = kNoTurnAnim;
            }
            else
            {
                ReturnToIdle(0);
            }
        }
    }
    else
    {
        const float speed = std::min(remaining / 60.0f, 0.6f);
        const int32_t previous = m_AnimController.GetCurrent();
        // While a turn animation carries the model round, the model leads the facing (the creature follows
        // its model's turn each update); the step itself leaves the facing where it is.
        if (m_bInCombat != 0 && m_pAnimQueue != nullptr)
        {
            // A fighter's turn waits its turn in the combat queue (one entry for it at a time).
            if (!HoldsTurnEntry(*m_pAnimQueue, m_nTurnAnim))
            {
                CAnimQueueEntry turn;
                turn.m_nKind = kTurnEntryKind;
                turn.m_nAnimation = kTurnEntryField;
                turn.m_nMove = m_nTurnAnim;
                turn.m_fSpeed = speed;
                m_pAnimQueue->QueueMetaAnimation(&turn);
            }
            m_nLastAnimation = m_nTurnAnim;
            m_fLastAnimationSpeed = speed;
        }
        else if (m_AnimController.PlayAnimation(m_nTurnAnim, speed, 0, 0.0f, nullptr) != 0)
        {
            m_nLastAnimation = m_nTurnAnim;
            m_fLastAnimationSpeed = speed;
            if (!inCutscene)
                m_nResumeAnim = kNoTurnAnim;
            else if (previous != kTurnPositive && previous != kTurnNegative && previous >= 0)
                m_nResumeAnim = uint16_t(previous);
        }
        else
        {
            // A turn that cannot start yet still happens over a looping animation (or none); behind a
            // one-shot the facing waits for it to end.
            CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem();
            CAnimRequest* pRequest = pSystem != nullptr ? pSystem->FindCurrentRequest(this) : nullptr;
            if (pRequest == nullptr || pSystem->GetAnimations().IsLooping(pRequest->m_nAnimation, this))
                ApplyNextFacing(inCutscene);
        }
    }

    const Vector facing = GetOrientation();
    if (facing.x != m_vTargetFacing.x || facing.y != m_vTargetFacing.y || facing.z != m_vTargetFacing.z)
    {
        const float angle = std::acos(ClampedDot(FlatUnit(facing), m_vTargetFacing));
        float step = TurningStep();
        if (angle <= step)
        {
            m_vNextFacing = m_vTargetFacing;
        }
        else
        {
            if (m_nTurnAnim == kTurnNegative || m_nTurnAnim == kCombatTurnNegative)
                step = -step;
            m_vNextFacing = TurnedAboutUp(facing, step);
            if (refaced && IsPlayer() && m_bInCombat != 0 && !inCutscene)
            {
                SetOrientation(m_vNextFacing, 1, 0, kNoTurnAnimThreshold);
                if (m_pAnimBase != nullptr)
                    m_pAnimBase->SetDirection(m_vNextFacing);
            }
        }
    }
    if (m_bInCombat != 0)
        ++m_nTurningFrames;
}

int32_t CCreature::FaceTarget(CGameObject* pTarget, int32_t turnNow, int32_t immediate)
{
    if (IsDead() || HasStatus(kStatusStunned) || HasStatus(kStatusKnockedOut) ||
        HasStatus(kStatusForcedMove) || HasStatus(kStatusLunge))
        return 0;
    // Style 5's committed moves (200-202) carry the fighter the way it set off.
    if (m_nCurrentStyleId == kCommittedMoveStyle && m_pAnimQueue != nullptr)
    {
        const int32_t playing = m_pAnimQueue->GetCurrentAnimation();
        if (playing >= 200 && playing <= 202)
            return 0;
    }
    const int32_t action = m_AI.GetCurrentAction();
    if (action == 32 || action == 5)
        return 0;
    if (IsPlayer())
    {
        if (HasStatus(kStatusFreeAim))
            return 0;
        static_cast<CPlayerCreature*>(this)->m_fRunUpTimer = CPlayerCreature::kRunUpDelay;
    }
    if (pTarget == nullptr)
    {
        // The current target, else the one the combat targeting has locked on to.
        pTarget = GetCurrentTarget();
        if (pTarget == nullptr)
        {
            const uint32_t locked = GetCombatServices().GetLockedTargetId(*this);
            pTarget = locked != GetObjectId() ? GameObjectServices::FindObject(locked) : nullptr;
        }
        if (pTarget == nullptr || pTarget->GetPositional() == nullptr)
            return 0;
    }
    const Vector direction = pTarget->GetPosition() - GetPosition();
    // A lunging player (status 27 with parameter 1) may slip past an attacker: the attacker keeps its facing
    // unless a roll of 30 % + 20 % per difficulty level lets it turn.
    if (!IsPlayer() && pTarget->AsPlayerCreature() != nullptr && m_bInCombat != 0 && GetCurrentTarget() != nullptr)
    {
        const CCreature* pPlayer = pTarget->AsPlayerCreature();
        if (pPlayer != nullptr && pPlayer->HasStatusWithParameter(kStatusLunge, 1))
        {
            const IGameOptions* pOptions = GameObjectServices::GetOptions();
            const int32_t difficulty = pOptions != nullptr ? std::clamp(pOptions->GetCombatDifficulty(), 0, 3) : 0;
            if (crt::rand() % 100 >= 30 + 20 * difficulty)
            {
                D3DLogPrintf("Reorientation prevented\n");
                return 0;
            }
        }
    }
    if (turnNow == 0)
        return 0;
    return SetOrientation(direction, immediate, 0, kNoTurnAnimThreshold);
}

// ---- The facing actions ------------------------------------------------------------------------------------

int32_t CCreature::RunFacingAction(CAIAction* pAction, const Vector& point, int32_t mode, int32_t flagIndex,
                                   bool completesWithoutModel)
{
    Vector direction{point.x - GetPosition().x, point.y - GetPosition().y, 0.0f};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (length < 0.0001f)
        return AI_ACTION_DONE;
    const bool noModel = m_pAnimBase == nullptr || m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) == nullptr;
    if (pAction->GetIntParameter(flagIndex) != 0)
    {
        const int32_t reached = SetOrientation(direction * (1.0f / length), 0, mode, 15.0f);
        // A turn under way on a creature with no model to play it would never be seen through.
        if (completesWithoutModel && reached == 0 && noModel)
            return AI_ACTION_DONE;
        const int32_t cleared = 0;
        CGameObject_AI::SetActionParameter(pAction, flagIndex, AI_PARAM_INT, &cleared);
        return AI_ACTION_IN_PROGRESS;
    }
    if (!HasStatus(kStatusTurning))
        return AI_ACTION_DONE;
    if (completesWithoutModel && m_nTurnAnim != kNoTurnAnim && noModel)
        return AI_ACTION_DONE;
    return AI_ACTION_IN_PROGRESS;
}

int32_t CCreature::AIActionSetFacing(CAIAction* pAction)
{
    if (HasStatus(kStatusDead) || HasStatus(kStatusDying))
        return AI_ACTION_FAILED;
    CGameObject* pTarget = GameObjectServices::FindObject(pAction->GetObjectIdParameter(0));
    if (pTarget == nullptr || pTarget->GetPositional() == nullptr || pTarget->GetArea() != GetArea())
        return AI_ACTION_FAILED;
    return RunFacingAction(pAction, pTarget->GetPosition(), pAction->GetIntParameter(1), 2, true);
}

int32_t CCreature::AIActionChangeFacingPoint(CAIAction* pAction)
{
    if (HasStatus(kStatusDead) || HasStatus(kStatusDying))
        return AI_ACTION_FAILED;
    const Vector point{pAction->GetFloatParameter(0), pAction->GetFloatParameter(1), 0.0f};
    return RunFacingAction(pAction, point, 0, 3, false);
}
