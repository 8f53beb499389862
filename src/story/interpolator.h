// CInterpolator: a value that moves from a start to an end over a time, written each frame through a
// setter into a target object; and the running-interpolator lists that own them.
//
// So far the base class carries the timing (elapsed over duration, the result reaching 1 at the end) and
// the blend helpers; the kinds that write a particular value derive from it with the subsystems that use
// them.
#pragma once

#include "base/qorarraylist.h"
#include "base/vectormath.h"

#include <cstdint>

class CInterpolator
{
public:
    // `setter` identifies what is written (one id per kind of value), `target` to whom.
    CInterpolator(int32_t setter, uint32_t target, float duration);
    virtual ~CInterpolator() = default;

    // Advances by the frame time and writes the value; answers the progress, 1 or more when finished.
    virtual float Update(float frameTime);
    virtual int32_t GetSetter() const { return m_nSetter; }
    virtual uint32_t GetTarget() const { return m_nTarget; }
    // The object written to when the target is an object rather than an id (null otherwise): running
    // interpolators with the same setter and object replace each other.
    virtual const void* GetTargetObject() const { return nullptr; }

    static float Blend(float start, float end, float t) { return start + (end - start) * t; }
    static int32_t Blend(int32_t start, int32_t end, float t)
    {
        return static_cast<int32_t>(static_cast<float>(start) + static_cast<float>(end - start) * t);
    }
    static Vector Blend(const Vector& start, const Vector& end, float t) { return start + (end - start) * t; }

protected:
    // Writes the value for progress t (0..1) into the target; the kinds override it.
    virtual void Apply(float t) {}

private:
    int32_t m_nSetter;
    uint32_t m_nTarget;
    float m_fDuration;
    float m_fElapsed = 0.0f;
};

using CInterpolatorList = CQorArrayList<CInterpolator*>;

// Adds an interpolator (taking it over) after deleting every running one with the same setter and target.
void AddRunningInterpolator(CInterpolatorList& list, CInterpolator* interpolator);
// Deletes the running interpolators with that setter and target.
void RemoveRunningInterpolators(CInterpolatorList& list, int32_t setter, uint32_t target);
// Per frame: updates each one and deletes those whose result is at least 1.
void UpdateRunningInterpolators(CInterpolatorList& list, float frameTime);
// Deletes every interpolator of the list and empties it; at teardown.
void DeleteAllInterpolators(CInterpolatorList& list);
