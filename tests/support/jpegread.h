// Decoding of the JPEG pictures the program writes (screenshots, stencil dumps), to check their pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesktest
{

struct JpegPicture
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows top to bottom

    // The red, green and blue bytes of a pixel.
    const uint8_t* At(unsigned x, unsigned y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// Decodes a JPEG file to RGB; false when the file is missing or not a JPEG picture.
bool ReadJpeg(const std::string& path, JpegPicture& picture);

} // namespace vesktest
