/*
 * Runs timed changes of scene parameters in the active area. AddEngineAnimation puts an animation
 * into the area's list, and StepEngineAnimations advances the list and deletes what has finished.
 * A step turns dt into whole milliseconds, Progress makes a fraction of them, BlendEngineAnimation
 * bends it, and the result is written to the parameter with the animation's identifier. The list
 * owns its animations, so a pointer must not be used after it is handed over.
 */
#include "story/engineanimation.h"

#include "base/qordebug.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "story/animatedparameters.h"
#include "world/area.h"

#include <algorithm>
#include <cmath>

void AddEngineAnimation(CEngineAnimation* pAnimation)
{
    if (pAnimation == nullptr)
        return;
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr)
    {
        delete pAnimation;
        return;
    }
    CEngineAnimationList& list = pArea->m_aEngineAnimations;
    for (int32_t i = list.GetCount() - 1; i >= 0; i--)
    {
        // Two animations of one identifier would overwrite each other's value, so the older one
        // goes. Walking backwards keeps RemoveAt from shifting entries still to be checked.
        if (list[i]->GetIdentifier() == pAnimation->GetIdentifier())
        {
            delete list[i];
            list.RemoveAt(i);
        }
    }
    list.Add(pAnimation);
}

void StepEngineAnimations(CEngineAnimationList& list, float dt)
{
    for (int32_t i = 0; i < list.GetCount();)
    {
        CEngineAnimation* pAnimation = list[i];
        if (pAnimation->Step(dt) >= 1.0f)
        {
            list.RemoveAt(i);
            delete pAnimation;
            // RemoveAt has moved the next animation to i, so i stays put.
            continue;
        }
        ++i;
    }
}

void DeleteEngineAnimations(CEngineAnimationList& list)
{
    for (CEngineAnimation* pAnimation : list)
        delete pAnimation;
    list.SetSize(0);
}

namespace engineanimation_detail
{
uint32_t DurationMs(float seconds)
{
    const int32_t ms = crt::FloatToInt(seconds * 1000.0f);
    return ms > 0 ? uint32_t(ms) : 0u;
}

// The progress of an animation `elapsed` ms into `total`; sets `done` once it is over.
float Progress(uint32_t& elapsed, uint32_t total, float dt, int32_t& done)
{
    const int32_t step = crt::FloatToInt(dt * 1000.0f);
    // Added in 64 bits and capped, so elapsed cannot wrap round and start the animation over.
    if (step > 0)
        elapsed = uint32_t(std::min<uint64_t>(uint64_t(elapsed) + uint64_t(step), 0xFFFFFFFFu));
    if (total == 0 || elapsed >= total)
    {
        done = 1;
        return 1.0f;
    }
    return float(elapsed) / float(total);
}
} // namespace engineanimation_detail

float BlendEngineAnimation(int32_t blendType, float t)
{
    switch (blendType)
    {
    case 0:
        return t;
    case 1:
        return t * t;
    case 2:
        return std::sqrt(t);
    case 3:
        // The sine runs from -pi/2 to pi/2 and is rescaled to 0..1: t = 0.25 gives about 0.146,
        // 0.5 gives 0.5.
        return (std::sin(t * 3.1415927f - 1.5707964f) + 1.0f) / 2.0f;
    default:
        QOR_WARNING("Invalid Blendtype in DoInterpolation()");
        return t;
    }
}

// The start is read at construction, so an animation built while another runs takes up from the
// value last written.
CAnimateFloat::CAnimateFloat(int32_t identifier, float target, float duration, int32_t blendType)
    : CEngineAnimation(identifier, duration, blendType), m_fStart(GetAnimatedFloatParameter(identifier)),
      m_fCurrent(m_fStart), m_fTarget(target), m_nTotalMs(engineanimation_detail::DurationMs(duration))
{
}

float CAnimateFloat::Step(float dt)
{
    const float progress = engineanimation_detail::Progress(m_nElapsedMs, m_nTotalMs, dt, m_bDone);
    const float t = BlendEngineAnimation(GetBlendType(), progress);
    m_fCurrent = m_fStart + t * (m_fTarget - m_fStart);
    SetAnimatedFloatParameter(GetIdentifier(), m_fCurrent);
    // With very long totals the fraction can round to 1 early; the cap leaves the end, and the
    // deletion, to m_bDone.
    return m_bDone ? 1.0f : std::min(progress, 0.999f);
}

CAnimateVector::CAnimateVector(int32_t identifier, const Vector& target, float duration, int32_t blendType)
    : CEngineAnimation(identifier, duration, blendType), m_vStart(GetAnimatedVectorParameter(identifier)),
      m_vCurrent(m_vStart), m_vTarget(target), m_nTotalMs(engineanimation_detail::DurationMs(duration))
{
}

float CAnimateVector::Step(float dt)
{
    const float progress = engineanimation_detail::Progress(m_nElapsedMs, m_nTotalMs, dt, m_bDone);
    const float t = BlendEngineAnimation(GetBlendType(), progress);
    m_vCurrent = m_vStart + (m_vTarget - m_vStart) * t;
    SetAnimatedVectorParameter(GetIdentifier(), m_vCurrent);
    return m_bDone ? 1.0f : std::min(progress, 0.999f);
}
