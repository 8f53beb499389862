// CAmpEffect: one entry of the process-wide colour-ramp stack: a colour-ramp resource blended in over a
// time. Visual-effect rows with an "AmpEffect" push one.
//
// The stack keeps at most kMaxEntries; the renderer's colour ramp joins with the renderer. ResetAmpEffects
// (teardown) empties it.
#pragma once

#include "base/resref.h"

#include <cstdint>

class CAmpEffect
{
public:
    static constexpr int32_t kMaxEntries = 7;

    // Pushes an entry; null (nothing pushed) when the stack is full or the name is empty.
    static CAmpEffect* Create(const CResRef& rampName, float blendTime);
    // Removes the first entry (from the bottom) of that name; nothing for an empty name or none found.
    static void Remove(const CResRef& rampName);
    // Deletes every entry.
    static void ClearAll();
    static int32_t GetCount();
    // Entry `index` from the bottom of the stack; null out of range.
    static const CAmpEffect* GetAt(int32_t index);

    const CResRef& GetRampName() const { return m_RampName; }
    float GetBlendTime() const { return m_fBlendTime; }

private:
    CAmpEffect(const CResRef& rampName, float blendTime) : m_RampName(rampName), m_fBlendTime(blendTime) {}
    ~CAmpEffect() = default;

    CResRef m_RampName;
    float m_fBlendTime;
};
