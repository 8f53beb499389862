// CEngineAnimation: a running change of one animated engine value (a float or a vector parameter of the
// scene) towards a target over a time, and AddEngineAnimation, which starts one in the active area.
//
// Pixel flares and the campaign's animated parameters start them; the active area keeps them running.
// The values they drive join with the campaign's animated scene parameters; until then an animation
// records its identifier, target, duration and blend type and ages with the area.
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

// Animates engine float `identifier` from its current value to the target.
class CAnimateFloat : public CEngineAnimation
{
public:
    CAnimateFloat(int32_t identifier, float target, float duration, int32_t blendType)
        : CEngineAnimation(identifier, duration, blendType), m_fTarget(target)
    {
    }
    float GetTarget() const { return m_fTarget; }

private:
    float m_fTarget;
};

// Animates engine vector `identifier` from its current value to the target.
class CAnimateVector : public CEngineAnimation
{
public:
    CAnimateVector(int32_t identifier, const Vector& target, float duration, int32_t blendType)
        : CEngineAnimation(identifier, duration, blendType), m_vTarget(target)
    {
    }
    const Vector& GetTarget() const { return m_vTarget; }

private:
    Vector m_vTarget;
};

using CEngineAnimationList = CQorArrayList<CEngineAnimation*>;

// Takes the animation over and puts it into the active area's running list, deleting a running one with
// the same identifier; without an active area it is deleted.
void AddEngineAnimation(CEngineAnimation* pAnimation);
// Steps every animation of a running list by `dt` seconds, in list order, and deletes those that end.
void StepEngineAnimations(CEngineAnimationList& list, float dt);
// Deletes every animation of a running list and empties it; the area calls it as it leaves play.
void DeleteEngineAnimations(CEngineAnimationList& list);
