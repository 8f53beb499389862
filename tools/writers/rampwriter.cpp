/*
 * Tables are worked out or taken from the caller, then laid end to end in one byte buffer. Only
 * its position tells one table from another, so the append order is the format.
 */
#include "writers/rampwriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace veskwriters
{

RampTable LinearRampTable(int atBlack, int atWhite)
{
    RampTable table{};
    for (int i = 0; i < 256; ++i)
    {
        // A table from 0 to 128 has 50.196 at input 100, stored as 50. Ends outside 0 to 255 are
        // clamped after rounding, so the table flattens instead of wrapping the byte.
        const double value = double(atBlack) + double(atWhite - atBlack) * double(i) / 255.0;
        table[size_t(i)] = uint8_t(std::clamp(int(std::lround(value)), 0, 255));
    }
    return table;
}

ColourRamp IdentityColourRamp()
{
    const RampTable identity = LinearRampTable(0, 255);
    return {identity, identity, identity};
}

namespace
{
void AppendRampTable(Bytes& bytes, const RampTable& table)
{
    bytes.insert(bytes.end(), table.begin(), table.end());
}
} // namespace

Bytes BuildColourRamp(const ColourRamp& ramp)
{
    Bytes bytes;
    bytes.reserve(768);
    AppendRampTable(bytes, ramp.red);
    AppendRampTable(bytes, ramp.green);
    AppendRampTable(bytes, ramp.blue);
    return bytes;
}

Bytes BuildRemappedColourRamp(const RampTable& remap, const ColourRamp& ramp, size_t size)
{
    if (size < 1024 || size > 1280)
        throw std::invalid_argument("a remapped colour ramp is 1024 to 1280 bytes");
    Bytes bytes;
    bytes.reserve(size);
    AppendRampTable(bytes, remap);
    AppendRampTable(bytes, ramp.red);
    AppendRampTable(bytes, ramp.green);
    AppendRampTable(bytes, ramp.blue);
    // Four tables fill 1024 bytes, so after the size check this can add zeros but not cut a table.
    bytes.resize(size, 0);
    return bytes;
}

} // namespace veskwriters
