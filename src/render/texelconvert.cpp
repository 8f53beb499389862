/*
 * Rearranges and derives texel data in plain byte buffers, with no device involved. The deswizzle
 * routines share one generic loop that computes a source index for each linear position from a
 * bit-spreading table, and SwizzledIndex gives the same index for a single element. The normal-map
 * routines decode bytes to vectors, work in floats and truncate back to bytes. Sizes are checked
 * before buffers are read, and a request that cannot be met gives an empty vector or zeroed
 * texels.
 */
#include "render/texelconvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{

// Entry i holds the bits of i spread to the even positions; built once and kept for the run, so the
// deswizzle's inner loop is two lookups instead of bit-by-bit interleaving.
const std::array<uint32_t, 1024>& InterleaveTable()
{
    static const std::array<uint32_t, 1024> table = []
    {
        std::array<uint32_t, 1024> t{};
        for (uint32_t i = 0; i < 1024; ++i)
        {
            uint32_t spread = 0;
            for (uint32_t bit = 0; bit < 10; ++bit)
                spread |= ((i >> bit) & 1u) << (2 * bit);
            // For i = 5, binary 101, the entry is binary 10001, which is 17.
            t[i] = spread;
        }
        return t;
    }();
    return table;
}

// The table covers 10 bits; sides above 1024 (never in valid data) take one lookup per 10 bits.
inline uint64_t Spread(uint32_t v)
{
    const auto& t = InterleaveTable();
    if (v < 1024)
        return t[v];
    return uint64_t(t[v & 1023]) | (uint64_t(t[(v >> 10) & 1023]) << 20) |
           (uint64_t(t[(v >> 20) & 1023]) << 40);
}

// For a mask of the form 2^n - 1 this is n, the number of bits one coordinate takes inside a tile:
// 3 gives 2.
int32_t LowOneBits(uint32_t v)
{
    int32_t n = 0;
    while (v & 1u)
    {
        ++n;
        v >>= 1;
    }
    return n;
}

} // namespace

std::vector<uint8_t> DeswizzleElements(int32_t width, int32_t height, const uint8_t* texels,
                                       size_t sourceBytes, size_t elementSize)
{
    if (width <= 0 || height <= 0 || elementSize == 0)
        return {};
    // The buffer starts zeroed, so a null source, or an element the source does not reach, needs
    // no further handling.
    std::vector<uint8_t> out(size_t(width) * size_t(height) * elementSize);
    if (!texels)
        return out;
    const size_t sourceElements = sourceBytes / elementSize;
    const uint32_t mask = uint32_t(std::min(width, height)) - 1;
    const int32_t shift = LowOneBits(mask);
    uint8_t* dst = out.data();
    for (uint32_t y = 0; y < uint32_t(height); ++y)
    {
        const uint64_t yBits = Spread(y & mask) << 1;
        for (uint32_t x = 0; x < uint32_t(width); ++x, dst += elementSize)
        {
            // Above the mask only the longer side has bits, so x | y picks the tile whichever side
            // that is, and the shift multiplies it by the elements per tile. In an 8 x 4 image, x
            // = 5 and y = 2 give tile part 4 << 2 = 16, x part 1 and y part 8: index 25.
            const uint64_t index = (uint64_t((x | y) & ~mask) << shift) | Spread(x & mask) | yBits;
            if (index < sourceElements)
                std::memcpy(dst, texels + index * elementSize, elementSize);
        }
    }
    return out;
}

namespace
{

inline uint8_t TruncByte(float v)
{
    // Values are in 1..255 by construction; the clamp only guards rounding at the ends.
    const int32_t i = static_cast<int32_t>(v);
    return static_cast<uint8_t>(std::clamp(i, 0, 255));
}

} // namespace

uint64_t SwizzledIndex(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    const uint32_t m = std::min(width, height);
    const uint32_t mask = m - 1;
    const int32_t n = LowOneBits(mask);
    return (uint64_t((x | y) & ~mask) << n) | Spread(x & mask) | (Spread(y & mask) << 1);
}

std::vector<uint8_t> Deswizzle8(int32_t width, int32_t height, const uint8_t* texels, size_t sourceBytes)
{
    return DeswizzleElements(width, height, texels, sourceBytes, 1);
}

std::vector<uint8_t> Deswizzle16(int32_t width, int32_t height, const uint8_t* texels, size_t sourceBytes)
{
    return DeswizzleElements(width, height, texels, sourceBytes, 2);
}

std::vector<uint8_t> Deswizzle32(int32_t width, int32_t height, const uint8_t* texels, size_t sourceBytes)
{
    return DeswizzleElements(width, height, texels, sourceBytes, 4);
}

std::vector<uint8_t> HeightToNormalMap(const uint8_t* heights, size_t heightBytes, int32_t width,
                                       int32_t height, int32_t stride, int32_t rows, float scale)
{
    // The stride and row checks come before the product, so both factors are known to be positive
    // when they are converted to size_t.
    if (!heights || width <= 0 || height <= 0 || stride < width || rows < height ||
        size_t(stride) * size_t(rows) > heightBytes)
        return {};
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    uint8_t* dst = out.data();
    for (int32_t i = 0; i < height; ++i)
    {
        const uint8_t* row = heights + size_t(i) * size_t(stride);
        // The last of the stored rows takes row 0 as its lower neighbour, so a tiling map stays
        // seamless.
        const uint8_t* below = heights + size_t((i + 1) % rows) * size_t(stride);
        for (int32_t j = 0; j < width; ++j, dst += 4)
        {
            const float h = row[j] / 255.0f;
            const float right = row[(j + 1) % stride] / 255.0f;
            const float lower = below[j] / 255.0f;
            const float dx = scale * (h - right);
            const float dy = scale * (h - lower);
            // The normal is (dx, dy, 1) scaled to unit length. Level ground gives f = 1 and the
            // bytes 255, 128, 128; a drop of 1 to the right at scale 1 gives f = 0.707, so blue
            // 217 and green 38.
            const float f = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
            dst[0] = TruncByte(128.0f + 127.0f * f);
            dst[1] = TruncByte(128.0f - 127.0f * dx * f);
            dst[2] = TruncByte(128.0f + 127.0f * dy * f);
            dst[3] = 255;
        }
    }
    return out;
}

std::vector<uint8_t> ReduceNormalMap(const uint8_t* texels, size_t texelBytes, int32_t width, int32_t height,
                                     int32_t newWidth, int32_t newHeight)
{
    if (!texels || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0 ||
        size_t(width) * size_t(height) * 4 > texelBytes)
        return {};
    std::vector<uint8_t> out(size_t(newWidth) * size_t(newHeight) * 4);
    const bool flat = newWidth == 1 || newHeight == 1 || (newWidth < 3 && newHeight < 3);
    const bool halveXY = newWidth < 5 && newHeight < 5;
    uint8_t* dst = out.data();
    for (int32_t r = 0; r < newHeight; ++r)
    {
        // The remainder keeps the block at four samples when a side is already 1: both columns are
        // then column 0 and it counts twice.
        const int32_t rowsIn[2] = {(2 * r) % height, (2 * r + 1) % height};
        for (int32_t c = 0; c < newWidth; ++c, dst += 4)
        {
            const int32_t colsIn[2] = {(2 * c) % width, (2 * c + 1) % width};
            float x = 0.0f, y = 0.0f, z = 0.0f;
            for (int32_t row : rowsIn)
            {
                for (int32_t col : colsIn)
                {
                    const uint8_t* t = texels + (size_t(row) * size_t(width) + size_t(col)) * 4;
                    const float weight = t[3] / 255.0f;
                    // Byte 127 decodes to 0 and 255 to about 1.008, so a decoded component can
                    // slightly exceed 1.
                    z += (t[0] / 127.0f - 1.0f) * weight;
                    y += (t[1] / 127.0f - 1.0f) * weight;
                    x += (t[2] / 127.0f - 1.0f) * weight;
                }
            }
            // For small levels that are not yet forced flat, halving the sideways parts leans the
            // normal towards z, which eases the step to the flat ones.
            if (!flat && halveXY)
            {
                x *= 0.5f;
                y *= 0.5f;
            }
            // The length is that of the averaged sum even where the direction is forced flat: the alpha
            // still carries how much the block's normals agree.
            const float length = std::sqrt(x * x + y * y + z * z);
            // A zero length, from zero alpha or normals that cancel out, would otherwise be
            // divided by; such a texel points straight along z with alpha 0.
            if (flat || length == 0.0f)
            {
                x = 0.0f;
                y = 0.0f;
                z = 1.0f;
            }
            else
            {
                x /= length;
                y /= length;
                z /= length;
            }
            dst[0] = TruncByte(128.0f + 127.0f * z);
            dst[1] = TruncByte(128.0f + 127.0f * y);
            dst[2] = TruncByte(128.0f + 127.0f * x);
            // Four opaque texels with blue 255 and the rest 127 sum to about 4.03, so the quotient
            // passes 1 and must be capped.
            dst[3] = length / 4.0f > 1.0f ? 255 : TruncByte(255.0f * length / 4.0f);
        }
    }
    return out;
}

int64_t CompressedChainSize(int32_t width, int32_t height, int32_t bytesPerBlock, int32_t levels, bool pad)
{
    if (width <= 0 || height <= 0)
        return 0;
    int64_t w = width;
    int64_t h = height;
    int64_t total = ((w + 3) / 4) * ((h + 3) / 4) * bytesPerBlock;
    // The top level is already counted, so a count of 1 adds nothing. An 8 x 8 chain at 8 bytes
    // per block with levels 0 takes 32 + 8 + 8 + 8 = 56 bytes, or 128 when padded.
    for (int32_t level = 1; levels == 0 ? (w > 1 || h > 1) : level < levels; ++level)
    {
        if (w > 1)
            w /= 2;
        if (h > 1)
            h /= 2;
        total += ((w + 3) / 4) * ((h + 3) / 4) * bytesPerBlock;
    }
    if (pad)
        total = (total + 127) / 128 * 128;
    return total;
}
