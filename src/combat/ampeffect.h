// CAmpEffect: the process-wide colour-ramp stack. Effects tint the whole screen by replacing the colour
// ramp (the red, green and blue transfer tables) with the tables of a ramp file ("amp"), blended in over a
// time. Requests are stacked: the top entry is what the screen shows, and removing it brings back the one
// below; an empty stack shows the neutral (identity) ramp. Visual-effect rows, crust elements, room
// animation loops and script commands push and remove entries by ramp name.
//
// Ramp file (resource type 3024, "amp"), one of two layouts:
// - 768 bytes: red (bytes 0-255), green (256-511), blue (512-767); entry i is the output for input i.
// - 1024 to 1280 bytes: a remap table (0-255), then red (256-511), green (512-767), blue (768-1023);
//   every colour entry v becomes remap[v]. Bytes after 1023 are ignored.
// Any other size is not a ramp.
#pragma once

#include "base/resref.h"

#include <cstddef>
#include <cstdint>

class CAmpEffect
{
public:
    static constexpr int32_t kMaxEntries = 7;
    // The neutral ramp comes back over this time when the stack empties.
    static constexpr float kResetBlendTime = 0.8f;
    static constexpr uint16_t kResType = 3024;
    static constexpr int32_t kRampSize = 256;

    // Pushes a ramp and shows it, blending from what shows now over `blendTime` (negative counts as 0).
    // 1 on success; 0 without an active area, for an empty name, with a full stack (warning "CAmpEffect::
    // Create(): Stack Overflow"), and for a missing ramp or one of a size that is no ramp (the screen keeps
    // its ramp in every failure).
    static int32_t Create(const CResRef& rampName, float blendTime);
    // Removes the first entry from the bottom with that name (all 16 characters). Removing the top shows
    // the new top with its own blend time; removing the last entry resets; a lower entry changes nothing
    // on screen. Empty or unknown names are ignored.
    static void Remove(const CResRef& rampName);
    // Removes the top entry; an empty stack is reset.
    static void Pop();
    // Empties the stack and brings the neutral ramp back over kResetBlendTime. The game teardown calls it.
    static void Reset();
    // Same as Reset, under the name earlier callers use.
    static void ClearAll() { Reset(); }

    static int32_t GetCount();
    // Entry `index` from the bottom of the stack; null out of range.
    static const CAmpEffect* GetAt(int32_t index);

    // Reads the colour tables of a ramp file's bytes (layouts above); false, leaving the tables as they
    // were, for a size that is no ramp.
    static bool ReadRampTables(const uint8_t* data, size_t size, uint8_t* red, uint8_t* green, uint8_t* blue);

    const CResRef& GetRampName() const { return m_RampName; }
    float GetBlendTime() const { return m_fBlendTime; }

private:
    friend struct CAmpEffectStack;
    CAmpEffect() = default;

    CResRef m_RampName;
    float m_fBlendTime = 0.0f;
};
