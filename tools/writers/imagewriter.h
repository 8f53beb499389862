// Writers of the image resource formats: TGA images (types 1, 2, 3, 9, 10, with run-length packets
// written by hand or encoded) and binary textures with their 128-byte header, byte-exact.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <string>

namespace veskwriters
{

struct TgaImage
{
    uint8_t type = 2;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 24;
    std::string id;
    // Entry count and bits per entry; the map bytes are written as given.
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntryBits = 0;
    Bytes colorMap;
    // Raw pixels for types 1-3, packets for types 9 and 10.
    Bytes pixels;
};

// 18-byte header (ID length at 0, colour-map type at 1, image type at 2, map length at 5, entry bits at
// 7, width at 12, height at 14, depth at 16), the ID, the colour map, then the pixel bytes.
Bytes BuildTga(const TgaImage& image);

// Appends a packet repeating one pixel `count` (1..128) times.
void AppendRlePacketRepeat(Bytes& out, uint32_t count, const Bytes& pixel);
// Appends a packet of 1..128 literal pixels (pixels.size() / bytesPerPixel of them).
void AppendRlePacketRaw(Bytes& out, const Bytes& pixels, uint32_t bytesPerPixel);
// Packets for a whole image: runs of equal pixels as repeat packets, the rest as literal packets.
Bytes EncodeRle(const Bytes& pixels, uint32_t bytesPerPixel);

struct TxbImage
{
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t formatFlags = 0;
    uint8_t byte13 = 0;
    uint8_t byte14 = 0;
    uint8_t compressed = 0;
    uint32_t value4 = 0;
    uint32_t value16 = 0;
    Bytes pixels;
    Bytes trailing;
};

// Header field offsets of a binary texture.
constexpr size_t kTxbPixelSizeField = 0;

// The 128-byte header (pixel size = pixels.size()), the pixels, then the trailing data.
Bytes BuildTxb(const TxbImage& image);

} // namespace veskwriters
