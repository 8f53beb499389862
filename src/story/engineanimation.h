// CEngineAnimation: a running change of one animated engine value (a float or a vector parameter of the
// scene) towards a target over a time, and AddEngineAnimation, which starts one in the active area.
//
// Pixel flares and the campaign's animated parameters start them; the active area keeps them running.
// CAnimateFloat and CAnimateVector glide one of the animated scene parameters (animatedparameters.h).
#pragma once

#include "base/qorarraylist.h"
#include "base/vectormath.h"

#include <cstdint>

class CEngineAnimation
{
public:
    CEngineAnimation(int32_t identifier, float duration, int32_t blendType)
        : m_nIdentifier(identifier), m_fDuration(duration), m_nBlendType(blendType)
    {
    }
    virtual ~CEngineAnimation() = default;
    CEngineAnimation(const CEngineAnimation&) = delete;
    CEngineAnimation& operator=(const CEngineAnimation&) = delete;

    // One frame of the animation, `dt` seconds long; answers the fraction done, and the running list
    // deletes the animation once that reaches 1. Animations that only record their target never end here.
    virtual float Step(float /*dt*/) { return 0.0f; }

    int32_t GetIdentifier() const { return m_nIdentifier; }
    float GetDuration() const { return m_fDuration; }
    int32_t GetBlendType() const { return m_nBlendType; }

private:
    int32_t m_nIdentifier;
    float m_fDuration;
    int32_t m_nBlendType;
};

// The blend curves of engine animations: 0 linear, 1 quadratic, 2 square root, 3 sine ease; any other
// type is reported and leaves t as it is.
float BlendEngineAnimation(int32_t blendType, float t);

// Animates engine float `identifier` (animatedparameters.h) from its present value to the target. Its time
// runs on the clock the area steps it by; a zero duration reaches the target on the first step.
class CAnimateFloat : public CEngineAnimation
{
public:
    CAnimateFloat(int32_t identifier, float target, float duration, int32_t blendType);
    float Step(float dt) override;
    float GetTarget() const { return m_fTarget; }
    float GetStart() const { return m_fStart; }
    float GetCurrent() const { return m_fCurrent; }
    bool IsDone() const { return m_bDone != 0; }

private:
    float m_fStart;
    float m_fCurrent;
    float m_fTarget;
    uint32_t m_nElapsedMs = 0;
    uint32_t m_nTotalMs;
    int32_t m_bDone = 0;
};

// Animates engine vector `identifier` from its present value to the target.
class CAnimateVector : public CEngineAnimation
{
public:
    CAnimateVector(int32_t identifier, const Vector& target, float duration, int32_t blendType);
    float Step(float dt) override;
    const Vector& GetTarget() const { return m_vTarget; }
    const Vector& GetCurrent() const { return m_vCurrent; }
    bool IsDone() const { return m_bDone != 0; }

private:
    Vector m_vStart;
    Vector m_vCurrent;
    Vector m_vTarget;
    uint32_t m_nElapsedMs = 0;
    uint32_t m_nTotalMs;
    int32_t m_bDone = 0;
};

using CEngineAnimationList = CQorArrayList<CEngineAnimation*>;

// Takes the animation over and puts it into the active area's running list, deleting a running one with
// the same identifier; without an active area it is deleted.
void AddEngineAnimation(CEngineAnimation* pAnimation);
// Steps every animation of a running list by `dt` seconds, in list order, and deletes those that end.
void StepEngineAnimations(CEngineAnimationList& list, float dt);
// Deletes every animation of a running list and empties it; the area calls it as it leaves play.
void DeleteEngineAnimations(CEngineAnimationList& list);
