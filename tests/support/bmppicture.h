// A screenshot as the running program saves it (an uncompressed bottom-up BMP of 24 or 32 bits), read back
// for picture tests that check what must be true at known pixels. Header-only.
#pragma once

#include "support/testenv.h"

#include <array>
#include <cstdlib>
#include <string>

namespace vesktest
{

using Rgb = std::array<int, 3>;

// A picture read from an uncompressed bottom-up BMP of 24 or 32 bits.
struct Picture
{
    std::string file;
    unsigned width = 0, height = 0, offset = 0, bytesPerPixel = 0, rowBytes = 0;

    bool Read(const std::string& path)
    {
        file = vesktest::ReadFile(path);
        if (file.size() < 54 || file.compare(0, 2, "BM") != 0)
            return false;
        offset = U32(10);
        width = U32(18);
        height = U32(22);
        bytesPerPixel = (unsigned(uint8_t(file[28])) | unsigned(uint8_t(file[29])) << 8) / 8;
        rowBytes = (width * bytesPerPixel + 3) & ~3u;
        return bytesPerPixel >= 3 && offset + size_t(rowBytes) * height <= file.size();
    }
    Rgb At(unsigned x, unsigned y) const
    {
        const size_t at = offset + size_t(height - 1 - y) * rowBytes + size_t(x) * bytesPerPixel;
        return {uint8_t(file[at + 2]), uint8_t(file[at + 1]), uint8_t(file[at])};
    }
    // Pixels of the rectangle with a channel above 160: text on the dark backdrop.
    int BrightIn(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const
    {
        int count = 0;
        for (unsigned y = y0; y < y1 && y < height; ++y)
            for (unsigned x = x0; x < x1 && x < width; ++x)
            {
                const Rgb p = At(x, y);
                count += (p[0] > 160 || p[1] > 160 || p[2] > 160) ? 1 : 0;
            }
        return count;
    }

private:
    unsigned U32(size_t at) const
    {
        return unsigned(uint8_t(file[at])) | unsigned(uint8_t(file[at + 1])) << 8 |
               unsigned(uint8_t(file[at + 2])) << 16 | unsigned(uint8_t(file[at + 3])) << 24;
    }
};

inline bool Near(const Rgb& a, const Rgb& b, int tolerance = 3)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

inline std::string Describe(const Rgb& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

} // namespace vesktest
