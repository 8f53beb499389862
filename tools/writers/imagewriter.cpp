/*
 * Assembles TGA and binary texture images in memory. Both builders start from a zeroed header,
 * patch the known fields in place and append the payload after it, so header bytes they do not set
 * stay zero. Pixel bytes are copied as given; a caller who wants run-length packets makes them
 * first with EncodeRle or the two packet functions.
 */
#include "writers/imagewriter.h"

#include <algorithm>

namespace veskwriters
{

Bytes BuildTga(const TgaImage& image)
{
    Bytes out(18, 0);
    CByteWriter header(out);
    // The length field is one byte, so the ID must be at most 255 characters for the header to
    // match what is appended.
    out[0] = static_cast<uint8_t>(image.id.size());
    out[1] = image.colorMapLength ? 1 : 0;
    out[2] = image.type;
    header.PatchU16(5, image.colorMapLength);
    out[7] = image.colorMapEntryBits;
    header.PatchU16(12, image.width);
    header.PatchU16(14, image.height);
    out[16] = image.depth;
    header.WriteBytes(image.id.data(), image.id.size());
    header.WriteBytes(image.colorMap.data(), image.colorMap.size());
    header.WriteBytes(image.pixels.data(), image.pixels.size());
    return out;
}

void AppendRlePacketRepeat(Bytes& out, uint32_t count, const Bytes& pixel)
{
    // The high bit marks a repeat and the low seven bits hold the count less one: three repeats
    // give 0x82.
    out.push_back(static_cast<uint8_t>(0x80 | (count - 1)));
    out.insert(out.end(), pixel.begin(), pixel.end());
}

void AppendRlePacketRaw(Bytes& out, const Bytes& pixels, uint32_t bytesPerPixel)
{
    out.push_back(static_cast<uint8_t>(pixels.size() / bytesPerPixel - 1));
    out.insert(out.end(), pixels.begin(), pixels.end());
}

// Works greedily from left to right and ignores row ends, so a packet may span two rows. Bytes
// after the last whole pixel are left out, and bytesPerPixel must not be zero. For pixels A A A B
// C C it writes a repeat of 3, a literal of 1 and a repeat of 2.
Bytes EncodeRle(const Bytes& pixels, uint32_t bytesPerPixel)
{
    Bytes out;
    const size_t count = pixels.size() / bytesPerPixel;
    auto same = [&](size_t a, size_t b)
    {
        return std::equal(pixels.begin() + a * bytesPerPixel, pixels.begin() + (a + 1) * bytesPerPixel,
                          pixels.begin() + b * bytesPerPixel);
    };
    size_t i = 0;
    while (i < count)
    {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run > 1)
        {
            AppendRlePacketRepeat(
                out, uint32_t(run),
                Bytes(pixels.begin() + i * bytesPerPixel, pixels.begin() + (i + 1) * bytesPerPixel));
            i += run;
            continue;
        }
        size_t literal = 1;
        // Stops before a pixel that equals its successor, so the next round can start a repeat
        // packet there.
        while (i + literal < count && literal < 128 &&
               !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
            ++literal;
        AppendRlePacketRaw(
            out, Bytes(pixels.begin() + i * bytesPerPixel, pixels.begin() + (i + literal) * bytesPerPixel),
            bytesPerPixel);
        i += literal;
    }
    return out;
}

Bytes BuildTxb(const TxbImage& image)
{
    Bytes out(128, 0);
    CByteWriter header(out);
    header.PatchU32(kTxbPixelSizeField, static_cast<uint32_t>(image.pixels.size()));
    header.PatchU32(4, image.value4);
    header.PatchU16(8, image.width);
    header.PatchU16(10, image.height);
    out[12] = image.formatFlags;
    out[13] = image.byte13;
    out[14] = image.byte14;
    out[15] = image.compressed;
    header.PatchU32(16, image.value16);
    header.WriteBytes(image.pixels.data(), image.pixels.size());
    header.WriteBytes(image.trailing.data(), image.trailing.size());
    return out;
}

} // namespace veskwriters
