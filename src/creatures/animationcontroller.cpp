/*
 * Chooses the animation a creature plays and remembers its id in m_nCurrent. Movement starts from
 * the creature's speed: SelectMovementAnimation turns it into a gait id and a reference speed, and
 * PlayMovementAnimation derives the playback rate and start point from these before handing the id
 * to the owner. PlayAnimation submits an id to the animation system and is the one place here that
 * writes m_nCurrent. PlayNamed drives the model's channels directly by name, so neither the held
 * override nor m_nCurrent is involved.
 */
#include "creatures/animationcontroller.h"

#include "base/qordebug.h"
#include "creatures/animationsystem.h"
#include "creatures/creature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"

#include <cmath>
#include <cstring>

namespace
{
// Status 1 holds a creature in place; with parameter 5 it plays its own held animation.
constexpr int kHeldParameterSpecial = 5;
constexpr int32_t kAnimHeldSpecial = 98;
constexpr int kStatusEvading = 27;
// While the current animation is of this kind the held override waits.
constexpr int32_t kKindUninterruptible = 13;
} // namespace

int32_t CAnimationController::PlayAnimation(int32_t animation, float speed, uint32_t flags, float start,
                                            const CAnimRequest* pTemplate)
{
    if (m_pOwner == nullptr || m_pOwner->GetAnimBase() == nullptr)
        return 0;
    CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem();
    if (pSystem == nullptr)
    {
        QOR_ASSERT("CAnimationController::PlayAnimation: no animation system");
        return 0;
    }
    // Looked up without a creature, so the row of m_nCurrent itself is judged, not a combat or
    // hurt variant; an id of -1 falls back to entry 0.
    if (pSystem->GetAnimations().GetKind(m_nCurrent, nullptr) != kKindUninterruptible)
    {
        // The narrower test comes first, since a plain held match would choose idle.
        if (m_pOwner->HasStatusWithParameter(CCreature::kStatusHeld, kHeldParameterSpecial))
            animation = kAnimHeldSpecial;
        else if (m_pOwner->HasStatus(CCreature::kStatusHeld))
            animation = kAnimIdle;
    }
    CAnimRequest request(animation, m_pOwner->GetObjectId(), 3);
    // The template supplies just these three values; speed, play flags and start always come from
    // the arguments.
    if (pTemplate != nullptr)
    {
        request.m_fBlendTime = pTemplate->m_fBlendTime;
        request.m_nRequestFlags = pTemplate->m_nRequestFlags;
        request.m_nReturnAnimation = pTemplate->m_nReturnAnimation;
    }
    request.m_fSpeed = speed;
    request.m_nPlayFlags = flags;
    request.m_fStart = start;
    const int32_t result = pSystem->Submit(request);
    // m_nCurrent holds the id after the held override. A result other than 0 or 1 leaves it as it
    // was, though the caller still gets 0.
    if (result == 1)
        m_nCurrent = animation;
    else if (result == 0)
        m_nCurrent = -1;
    if (result != 1 && m_pOwner->HasStatus(kStatusEvading))
    {
        switch (animation)
        {
        case 244:
        case 245:
        case 246:
        case 247:
        case 269:
        case 271:
            m_pOwner->SetStatus(kStatusEvading, 0, -1, 2.0f);
            break;
        default:
            break;
        }
    }
    return result == 1 ? 1 : 0;
}

// Returns the id after combat and hurt redirection, and in `reference` the speed at which that
// animation plays at rate 1. A reference of 0 means the rate does not depend on speed.
int32_t CAnimationController::SelectMovementAnimation(int32_t kind, uint32_t /*flags*/, float& reference)
{
    reference = 0.0f;
    if (m_pOwner == nullptr)
        return kAnimIdle;
    const float v = m_pOwner->GetMovementSpeed();
    const CCreatureGaits gaits = m_pOwner->GetGaitSpeeds();
    const float walk = m_pOwner->IsEngaged() ? m_pOwner->GetStyleReferenceSpeed(gaits.m_fWalk) : gaits.m_fWalk;
    int32_t id = kAnimIdle;
    if (v <= 0.0f || kind > 7 || kind < 0)
        return kAnimIdle;
    if (kind == 0)
    {
        const float jog = gaits.m_fJog * kGaitFactor;
        const float run = gaits.m_fRun * kGaitFactor;
        // An engaged creature keeps to the combat walk unless it is a player with a non-zero run
        // factor moving at jog speed or faster; the gaits below are then tested from fastest to
        // slowest.
        if (m_pOwner->IsEngaged() && (!m_pOwner->IsPlayer() || m_pOwner->GetRunFactor() == 0.0f || v < jog))
        {
            id = kAnimCombatWalk;
            reference = walk;
        }
        else if (v >= run && v >= kSprintFactor * run)
        {
            id = kAnimSprint;
            reference = 2.0f * gaits.m_fRun;
        }
        else if (v >= run)
        {
            id = kAnimRun;
            reference = gaits.m_fRun;
        }
        else if (v >= jog)
        {
            id = kAnimJog;
            reference = gaits.m_fJog;
        }
        else
        {
            id = kAnimWalk;
            reference = walk;
        }
    }
    else
    {
        static constexpr int32_t kOtherKinds[7] = {16, 20, 24, 221, 222, 223, 224};
        // Kinds 1 to 7 map to indices 0 to 6, so kind 4 gives 221; the range check above keeps the
        // index valid.
        id = kOtherKinds[kind - 1];
        reference = walk;
    }
    if (CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem())
        id = pSystem->GetAnimations().ResolveAnimation(id, m_pOwner);
    // With a run speed of 4 and a move scale of 1.5 the reference is 6, so a creature moving at 9
    // plays its run at rate 1.5.
    reference *= gaits.m_fMoveScale;
    return id;
}

int32_t CAnimationController::PlayMovementAnimation(int32_t kind, uint32_t flags)
{
    if (m_pOwner == nullptr)
        return 0;
    float reference = 0.0f;
    const int32_t id = SelectMovementAnimation(kind, flags, reference);
    const float v = m_pOwner->GetMovementSpeed();
    const float rate = m_pOwner->m_fLocomotionRate;
    // A zero reference never counts as a change, which also keeps it out of the division.
    const bool changed = reference != 0.0f && std::fabs(rate - v / reference) > 0.00001f;
    if (id == m_nCurrent && !changed)
        return 0;
    CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem();
    CAnimBase* pBase = m_pOwner->GetAnimBase();
    CAnimChannels* pBody = pBase != nullptr ? pBase->GetChannels(CANIMBASE_CREATURE_BODY) : nullptr;
    float phase = 0.0f;
    if (m_nCurrent != kAnimIdle && pBody != nullptr && pSystem != nullptr)
    {
        float time = 0.0f;
        float length = 0.0f;
        pBody->Find(pSystem->GetAnimations().GetEntryFor(m_nCurrent, nullptr).m_sName.CStr(), time, length);
        if (time <= 0.0f)
            time = 0.0f;
        // The fraction played of the outgoing animation carries over to the new one, keeping the
        // stride in step: 0.3 of 1.2 gives 0.25, which starts an animation of length 0.8 at 0.2.
        // From idle the phase stays 0.
        phase = length > 0.0f ? time / length : 0.0f;
    }
    CQorString name;
    if (pSystem != nullptr)
        name = pSystem->GetAnimations().GetEntryFor(id, m_pOwner).m_sName;
    float newLength = 0.0f;
    if (pBody != nullptr)
    {
        float time = 0.0f;
        pBody->Find(name.CStr(), time, newLength);
    }
    // Stored before the ready check, so the rate is updated even when nothing is played below.
    m_pOwner->m_fLocomotionRate = reference != 0.0f ? v / reference : 1.0f;
    if (m_pOwner->m_bInCombat != 0 && std::strncmp(name.CStr(), "ready", 5) == 0)
    {
        // The combat animation queue returns the creature to its ready stance.
        m_pOwner->ReturnToReady(-1.0f);
        return 0;
    }
    return m_pOwner->PlayAnimation(id, m_pOwner->m_fLocomotionRate, flags, int32_t(0), 0,
                                   phase * (newLength > 0.0f ? newLength : 0.0f));
}

int32_t CAnimationController::PlayNamed(const CQorString& name, float speed, uint32_t flags, float start, float blend)
{
    CAnimBase* pBase = m_pOwner != nullptr ? m_pOwner->GetAnimBase() : nullptr;
    CAnimChannels* pBody = pBase != nullptr ? pBase->GetChannels(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return 0;
    const int result = pBody->Play(name.CStr(), speed, flags, start, blend);
    // The head follows only when the body accepted the animation, and its own result is ignored.
    if (result != 0)
    {
        if (CAnimChannels* pHead = pBase->GetChannels(CANIMBASE_CREATURE_HEAD))
            pHead->Play(name.CStr(), speed, flags, start, blend);
    }
    return result;
}
