// Writer of the colour-ramp file (3024 "amp"): three 256-byte transfer tables (red, green, blue), entry i
// the output level for input level i; or, in the remap layout, a 256-byte remap table in front of them
// through which every colour entry is looked up, padded with unread bytes to a size of 1024 to 1280.
#pragma once

#include "writers/bytes.h"

#include <array>
#include <cstdint>

namespace veskwriters
{

using RampTable = std::array<uint8_t, 256>;

struct ColourRamp
{
    RampTable red{};
    RampTable green{};
    RampTable blue{};
};

// A table rising in a straight line from `atBlack` (input 0) to `atWhite` (input 255), rounded.
RampTable LinearRampTable(int atBlack, int atWhite);
// The identity ramp on all three channels.
ColourRamp IdentityColourRamp();

// The 768-byte layout.
Bytes BuildColourRamp(const ColourRamp& ramp);
// The remap layout: remap table, red, green, blue, then `size` - 1024 bytes of 0. Throws
// std::invalid_argument for a size outside 1024 to 1280.
Bytes BuildRemappedColourRamp(const RampTable& remap, const ColourRamp& ramp, size_t size = 1024);

} // namespace veskwriters
