/*
 * Describes the memory layout of pixel formats and converts images between them and 32-bit ARGB.
 * The size functions derive pitch, row count and level size from bytes per texel or, for DXT, from
 * bytes per 4x4 block. DecodeToARGB and EncodeFromARGB are the image-level entry points: each
 * sends DXT formats through the block codec and other formats through the single-texel reader or
 * writer. ARGB here means 0xAARRGGBB in a tightly packed array, while the formatted side uses a
 * pitch in bytes. There is no shared state, and a format that cannot be converted is reported by
 * returning false.
 */
#include "platform/d3d9/formats.h"

#include <algorithm>
#include <cstring>

namespace
{
uint32_t Expand(uint32_t value, int bits)
{
    // Scales an n-bit channel to 8 bits with rounding, so full scale stays 255.
    const uint32_t max = (1u << bits) - 1;
    // Adding max / 2 rounds to nearest: 5-bit 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
    // The value must already be masked to its bit count.
    return (value * 255 + max / 2) / max;
}

// Inverse of Expand, also rounding to nearest: 132 in 5 bits gives (4092 + 127) / 255 = 16. The
// channel widths used here, 2 to 6 bits, survive Expand followed by Quantize unchanged.
uint32_t Quantize(uint32_t value8, int bits)
{
    const uint32_t max = (1u << bits) - 1;
    return (value8 * max + 127) / 255;
}

// Does not mask its arguments, so each must be at most 255 or it spills into the channel above.
uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Builds the value byte by byte, low byte first, so p needs no alignment and the result does not
// depend on the host's byte order. The other load and store helpers work the same way.
uint16_t Load16(const BYTE* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t Load32(const BYTE* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Keeps only the low 16 bits of v.
void Store16(BYTE* p, uint32_t v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

void Store32(BYTE* p, uint32_t v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

uint32_t Luminance(uint32_t r, uint32_t g, uint32_t b)
{
    // The weights add up to 256, so the shift by 8 normalises them and 128 rounds. White stays
    // 255, and a grey input returns its own value.
    return (r * 77 + g * 150 + b * 29 + 128) >> 8;
}

// ---- DXT blocks --------------------------------------------------------------------------------------

void ColourPalette(uint16_t c0, uint16_t c1, bool fourColours, uint32_t palette[4])
{
    // Endpoints are widened to 8 bits before mixing, so the blends below work on 8-bit channels
    // rather than on the coarse 5- and 6-bit values.
    const uint32_t r0 = Expand((c0 >> 11) & 31, 5), g0 = Expand((c0 >> 5) & 63, 6), b0 = Expand(c0 & 31, 5);
    const uint32_t r1 = Expand((c1 >> 11) & 31, 5), g1 = Expand((c1 >> 5) & 63, 6), b1 = Expand(c1 & 31, 5);
    palette[0] = Pack(255, r0, g0, b0);
    palette[1] = Pack(255, r1, g1, b1);
    if (fourColours)
    {
        // Entries 2 and 3 lie one third and two thirds of the way from c0 to c1. Red values of 255
        // and 0 give 170 and 85.
        palette[2] = Pack(255, (2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3);
        palette[3] = Pack(255, (r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3);
    }
    else
    {
        palette[2] = Pack(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
        palette[3] = 0; // transparent black
    }
}

// Decodes the 8-byte colour part of a block: two 5-6-5 endpoints, then sixteen 2-bit indices. When
// three-colour mode is allowed, the order of the endpoints as plain 16-bit numbers selects it: c0
// > c1 means four colours, anything else means three plus transparent black.
void DecodeColourBlock(const BYTE* block, bool allowThreeColour, uint32_t out[16])
{
    const uint16_t c0 = Load16(block), c1 = Load16(block + 2);
    uint32_t palette[4];
    ColourPalette(c0, c1, !allowThreeColour || c0 > c1, palette);
    // Texel 0 sits in the lowest two bits and the rest follow row by row, so texel 5 (row 1,
    // column 1) uses bits 10 and 11.
    const uint32_t indices = Load32(block + 4);
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(indices >> (2 * i)) & 3];
}

// Builds the eight alpha values from two endpoints, whose order selects the mode. With a0 > a1,
// six blends fill the gap: 255 and 0 give 218 for entry 2 down to 36 for entry 7. Otherwise there
// are four blends, and the last two entries are fixed at 0 and 255.
void AlphaPalette(uint32_t a0, uint32_t a1, uint32_t palette[8])
{
    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1)
    {
        for (uint32_t i = 1; i < 7; ++i)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
    else
    {
        for (uint32_t i = 1; i < 5; ++i)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

// Decodes one 4x4 block to ARGB in row order. DXT1 is 8 bytes of colour; the other formats put 8
// bytes of alpha first and the colour after them. Colours are returned as stored, so DXT2 and DXT4
// stay premultiplied by alpha.
void DecodeBlock(D3DFORMAT format, const BYTE* block, uint32_t out[16])
{
    if (format == D3DFMT_DXT1)
    {
        DecodeColourBlock(block, true, out);
        return;
    }
    // Must run before the alpha is read: it writes whole texels with alpha 255, and the steps
    // below then replace only the top byte.
    DecodeColourBlock(block + 8, false, out);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
    {
        for (int i = 0; i < 16; ++i)
        {
            // Two texels share a byte, the even one in the low half: texel 5 is the high half of
            // block[2].
            const uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
            out[i] = (out[i] & 0x00FFFFFF) | (Expand(a, 4) << 24);
        }
        return;
    }
    uint32_t palette[8];
    AlphaPalette(block[0], block[1], palette);
    // Sixteen 3-bit indices fill 48 bits and cross byte borders (texel 5 uses bits 15 to 17), so
    // the six bytes are joined into one integer first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i] = (out[i] & 0x00FFFFFF) | (palette[(bits >> (3 * i)) & 7] << 24);
}

uint16_t To565(uint32_t argb)
{
    return uint16_t((Quantize((argb >> 16) & 255, 5) << 11) | (Quantize((argb >> 8) & 255, 6) << 5) |
                    Quantize(argb & 255, 5));
}

// Squared RGB distance, ignoring alpha. It serves only for comparisons, so no square root is
// needed; the largest result, 3 * 255 * 255 = 195075, fits easily.
uint32_t ColourDistance(uint32_t a, uint32_t b)
{
    const int dr = int((a >> 16) & 255) - int((b >> 16) & 255);
    const int dg = int((a >> 8) & 255) - int((b >> 8) & 255);
    const int db = int(a & 255) - int(b & 255);
    return uint32_t(dr * dr + dg * dg + db * db);
}

// Endpoints: the two most distant colours of the block (opaque texels only for DXT1). Exact for blocks of
// one or two colours and good enough for generated mip levels.
void EncodeColourBlock(const uint32_t texels[16], bool dxt1, BYTE* block)
{
    bool transparent = false;
    int first = -1, second = -1;
    uint32_t widest = 0;
    for (int i = 0; i < 16; ++i)
    {
        // DXT1 has only on/off alpha, cut at 128. Transparent texels are kept out of the endpoint
        // search because their colour is not stored.
        if (dxt1 && (texels[i] >> 24) < 128)
        {
            transparent = true;
            continue;
        }
        // Seeds both endpoints with the first usable texel. In a block of one colour no distance
        // exceeds 0, so this seed is what remains.
        if (first < 0)
            first = second = i;
        for (int j = 0; j < i; ++j)
        {
            if (dxt1 && (texels[j] >> 24) < 128)
                continue;
            const uint32_t d = ColourDistance(texels[i], texels[j]);
            if (d > widest)
                widest = d, first = i, second = j;
        }
    }
    // With every texel transparent, first and second are still -1. Both endpoints become 0 and
    // every index becomes 3.
    const uint32_t colourA = first < 0 ? 0 : texels[first];
    const uint32_t colourB = second < 0 ? 0 : texels[second];
    uint16_t c0 = To565(colourA);
    uint16_t c1 = To565(colourB);
    bool four = true;
    if (transparent)
    {
        // The order c0 <= c1 is what tells a DXT1 decoder to use three colours plus transparent
        // black. Equal endpoints also select that mode, so no further adjustment is needed.
        four = false;
        if (c0 > c1)
            std::swap(c0, c1);
    }
    else if (c0 < c1)
        std::swap(c0, c1);
    else if (c0 == c1)
        four = true; // a single colour: index 0 everywhere
    uint32_t palette[4];
    // Uses the same palette function as the decoder, so distances are measured against the colours
    // that decoding will produce. Equal endpoints skip the search below, which leaves index 0 for
    // the opaque texels.
    ColourPalette(c0, c1, four && c0 > c1, palette);
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i)
    {
        uint32_t best = 0;
        if (transparent && (texels[i] >> 24) < 128)
            best = 3;
        else if (c0 != c1)
        {
            uint32_t bestDistance = ~0u;
            // In three-colour mode entry 3 is transparent black, so opaque texels must choose
            // among the first three or dark ones could turn into holes.
            const uint32_t candidates = transparent ? 3 : 4;
            for (uint32_t p = 0; p < candidates; ++p)
            {
                const uint32_t d = ColourDistance(texels[i], palette[p]);
                if (d < bestDistance)
                    bestDistance = d, best = p;
            }
        }
        indices |= best << (2 * i);
    }
    Store16(block, c0);
    Store16(block + 2, c1);
    Store32(block + 4, indices);
}

// Counterpart of DecodeBlock. Formats other than DXT1 and DXT3 get the interpolated alpha of DXT5;
// EncodeFromARGB rejects DXT2 and DXT4 before calling here.
void EncodeBlock(D3DFORMAT format, const uint32_t texels[16], BYTE* block)
{
    if (format == D3DFMT_DXT1)
    {
        EncodeColourBlock(texels, true, block);
        return;
    }
    EncodeColourBlock(texels, false, block + 8);
    if (format == D3DFMT_DXT3)
    {
        // The loop ORs two half-bytes into each byte, so the bytes must start at zero.
        std::memset(block, 0, 8);
        for (int i = 0; i < 16; ++i)
            block[i / 2] |= BYTE(Quantize(texels[i] >> 24, 4) << ((i & 1) * 4));
        return;
    }
    // Each starts at the opposite extreme, so a0 ends as the largest alpha and a1 as the smallest.
    // Unless they are equal, a0 > a1 selects the mode with six blends.
    uint32_t a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i)
        a0 = std::max(a0, texels[i] >> 24), a1 = std::min(a1, texels[i] >> 24);
    uint32_t palette[8];
    AlphaPalette(a0, a1, palette);
    uint64_t bits = 0;
    // With uniform alpha all indices stay 0, which selects a0 in either mode.
    if (a0 != a1)
    {
        for (int i = 0; i < 16; ++i)
        {
            const uint32_t a = texels[i] >> 24;
            uint32_t best = 0, bestDistance = ~0u;
            for (uint32_t p = 0; p < 8; ++p)
            {
                const uint32_t d = a > palette[p] ? a - palette[p] : palette[p] - a;
                if (d < bestDistance)
                    bestDistance = d, best = p;
            }
            bits |= uint64_t(best) << (3 * i);
        }
    }
    block[0] = BYTE(a0);
    block[1] = BYTE(a1);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = BYTE(bits >> (8 * i));
}
} // namespace

bool IsCompressedFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

bool IsDepthStencilFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
        return true;
    default:
        return false;
    }
}

// Returns 0 for block-compressed and unlisted formats, and callers use that as the test for "no
// single-texel layout". The largest result is 16, which the 16-byte probe buffers in the two image
// converters rely on.
UINT FormatBytesPerTexel(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
        return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_L16:
    case D3DFMT_CxV8U8:
    case D3DFMT_R16F:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_INDEX16:
    // These formats store two texels in four bytes, so 2 is an average; one texel cannot be read
    // on its own.
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
        return 2;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_INDEX32:
        return 4;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

UINT FormatBlockBytes(D3DFORMAT format)
{
    if (format == D3DFMT_DXT1)
        return 8;
    return IsCompressedFormat(format) ? 16 : 0;
}

bool IsKnownTexelFormat(D3DFORMAT format)
{
    return FormatBytesPerTexel(format) != 0 || IsCompressedFormat(format);
}

// Bytes in one tightly packed row, or in one row of blocks for DXT. Partial blocks count in full:
// DXT1 at width 5 needs 2 blocks, or 16 bytes. The minimum of one block applies even at width 0.
UINT FormatPitch(D3DFORMAT format, UINT width)
{
    if (IsCompressedFormat(format))
        return std::max(1u, (width + 3) / 4) * FormatBlockBytes(format);
    return width * FormatBytesPerTexel(format);
}

// Counts the rows that FormatPitch measures, which for DXT are rows of blocks: height 6 gives 2.
// Loops that step by pitch must use this, not the texel height.
UINT FormatRowCount(D3DFORMAT format, UINT height)
{
    if (IsCompressedFormat(format))
        return std::max(1u, (height + 3) / 4);
    return height;
}

size_t FormatLevelSize(D3DFORMAT format, UINT width, UINT height)
{
    // Widened to size_t before multiplying, so the product is not limited to UINT. A 10x6 DXT5
    // level is 48 * 2 = 96 bytes.
    return size_t(FormatPitch(format, width)) * FormatRowCount(format, height);
}

// Counts halvings of the largest dimension down to 1: 256x64x1 gives 9 levels. If all dimensions
// are 0 the answer is still 1.
UINT FullMipLevelCount(UINT width, UINT height, UINT depth)
{
    UINT largest = std::max(width, std::max(height, depth));
    UINT levels = 1;
    while (largest > 1)
        largest >>= 1, ++levels;
    return levels;
}

// Reads one texel and fills in missing channels: alpha becomes 255 when the format has none, and
// luminance is copied to red, green and blue. For an unsupported format it returns false and
// leaves argb untouched.
bool ReadTexelARGB(D3DFORMAT format, const BYTE* p, uint32_t& argb)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        argb = Load32(p);
        return true;
    case D3DFMT_X8R8G8B8:
        // The top byte of an X format carries no meaning, so it is forced to opaque.
        argb = Load32(p) | 0xFF000000u;
        return true;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: {
        const uint32_t v = Load32(p);
        const uint32_t a = format == D3DFMT_X8B8G8R8 ? 255 : v >> 24;
        argb = Pack(a, v & 255, (v >> 8) & 255, (v >> 16) & 255);
        return true;
    }
    case D3DFMT_R8G8B8:
        argb = Pack(255, p[2], p[1], p[0]);
        return true;
    case D3DFMT_R5G6B5: {
        const uint32_t v = Load16(p);
        argb = Pack(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
        return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const uint32_t v = Load16(p);
        const uint32_t a = format == D3DFMT_X1R5G5B5 ? 255 : ((v >> 15) ? 255 : 0);
        argb = Pack(a, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
        return true;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        const uint32_t v = Load16(p);
        const uint32_t a = format == D3DFMT_X4R4G4B4 ? 255 : Expand(v >> 12, 4);
        argb = Pack(a, Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
        return true;
    }
    case D3DFMT_R3G3B2:
        argb = Pack(255, Expand(p[0] >> 5, 3), Expand((p[0] >> 2) & 7, 3), Expand(p[0] & 3, 2));
        return true;
    case D3DFMT_A8R3G3B2:
        argb = Pack(p[1], Expand(p[0] >> 5, 3), Expand((p[0] >> 2) & 7, 3), Expand(p[0] & 3, 2));
        return true;
    case D3DFMT_A8:
        argb = Pack(p[0], 0, 0, 0);
        return true;
    case D3DFMT_L8:
        argb = Pack(255, p[0], p[0], p[0]);
        return true;
    case D3DFMT_A8L8:
        argb = Pack(p[1], p[0], p[0], p[0]);
        return true;
    case D3DFMT_A4L4: {
        const uint32_t l = Expand(p[0] & 15, 4);
        argb = Pack(Expand(p[0] >> 4, 4), l, l, l);
        return true;
    }
    case D3DFMT_L16: {
        const uint32_t l = Load16(p) >> 8;
        argb = Pack(255, l, l, l);
        return true;
    }
    case D3DFMT_A2R10G10B10: {
        const uint32_t v = Load32(p);
        // Dropping the low two bits takes 10-bit channels to 8. The 2-bit alpha expands to 0, 85,
        // 170 or 255.
        argb = Pack(Expand(v >> 30, 2), ((v >> 20) & 1023) >> 2, ((v >> 10) & 1023) >> 2, (v & 1023) >> 2);
        return true;
    }
    case D3DFMT_A2B10G10R10: {
        const uint32_t v = Load32(p);
        argb = Pack(Expand(v >> 30, 2), (v & 1023) >> 2, ((v >> 10) & 1023) >> 2, ((v >> 20) & 1023) >> 2);
        return true;
    }
    case D3DFMT_A16B16G16R16: {
        argb = Pack(p[7], p[1], p[3], p[5]); // high byte of each 16-bit channel
        return true;
    }
    default:
        return false;
    }
}

// Accepts the same formats as ReadTexelARGB; for others it returns false without writing. Narrow
// channels are rounded, and the L formats reduce the colour to its luminance.
bool WriteTexelARGB(D3DFORMAT format, uint32_t argb, BYTE* p)
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // For X8R8G8B8 the input alpha ends up in the unused byte, which ReadTexelARGB replaces
        // with 255.
        Store32(p, argb);
        return true;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        Store32(p, Pack(a, b, g, r));
        return true;
    case D3DFMT_R8G8B8:
        p[0] = BYTE(b), p[1] = BYTE(g), p[2] = BYTE(r);
        return true;
    case D3DFMT_R5G6B5:
        Store16(p, (Quantize(r, 5) << 11) | (Quantize(g, 6) << 5) | Quantize(b, 5));
        return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        Store16(p, ((a >= 128 || format == D3DFMT_X1R5G5B5) ? 0x8000u : 0u) | (Quantize(r, 5) << 10) |
                       (Quantize(g, 5) << 5) | Quantize(b, 5));
        return true;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        Store16(p, ((format == D3DFMT_X4R4G4B4 ? 15 : Quantize(a, 4)) << 12) | (Quantize(r, 4) << 8) |
                       (Quantize(g, 4) << 4) | Quantize(b, 4));
        return true;
    case D3DFMT_R3G3B2:
        p[0] = BYTE((Quantize(r, 3) << 5) | (Quantize(g, 3) << 2) | Quantize(b, 2));
        return true;
    case D3DFMT_A8R3G3B2:
        p[0] = BYTE((Quantize(r, 3) << 5) | (Quantize(g, 3) << 2) | Quantize(b, 2));
        p[1] = BYTE(a);
        return true;
    case D3DFMT_A8:
        p[0] = BYTE(a);
        return true;
    case D3DFMT_L8:
        p[0] = BYTE(Luminance(r, g, b));
        return true;
    case D3DFMT_A8L8:
        p[0] = BYTE(Luminance(r, g, b));
        p[1] = BYTE(a);
        return true;
    case D3DFMT_A4L4:
        p[0] = BYTE((Quantize(a, 4) << 4) | Quantize(Luminance(r, g, b), 4));
        return true;
    case D3DFMT_L16: {
        const uint32_t l = Luminance(r, g, b);
        // Repeating the byte maps 255 to 65535, and the reader, which keeps the high byte, gets
        // the same value back.
        Store16(p, (l << 8) | l);
        return true;
    }
    case D3DFMT_A2R10G10B10:
        // Refilling the low two bits from the top of the channel makes 255 become 1023 instead of
        // 1020. Shifting right by 2 on reading restores the 8-bit value exactly.
        Store32(p, (Quantize(a, 2) << 30) | (((r << 2) | (r >> 6)) << 20) | (((g << 2) | (g >> 6)) << 10) |
                       ((b << 2) | (b >> 6)));
        return true;
    case D3DFMT_A2B10G10R10:
        Store32(p, (Quantize(a, 2) << 30) | (((b << 2) | (b >> 6)) << 20) | (((g << 2) | (g >> 6)) << 10) |
                       ((r << 2) | (r >> 6)));
        return true;
    case D3DFMT_A16B16G16R16:
        Store16(p, (r << 8) | r), Store16(p + 2, (g << 8) | g), Store16(p + 4, (b << 8) | b);
        Store16(p + 6, (a << 8) | a);
        return true;
    default:
        return false;
    }
}

// The output must hold width * height values, without row padding. The pitch is the distance in
// bytes between texel rows, or between block rows for DXT.
bool DecodeToARGB(D3DFORMAT format, const void* bits, INT pitch, UINT width, UINT height, uint32_t* out)
{
    const BYTE* base = static_cast<const BYTE*>(bits);
    if (IsCompressedFormat(format))
    {
        const UINT blockBytes = FormatBlockBytes(format);
        for (UINT by = 0; by < FormatRowCount(format, height); ++by)
        {
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx)
            {
                uint32_t texels[16];
                DecodeBlock(format, base + ptrdiff_t(by) * pitch + bx * blockBytes, texels);
                // Blocks that overhang the right or bottom edge are decoded whole but copied only
                // inside the image: at width 6 the second block supplies two columns.
                for (UINT y = 0; y < 4 && by * 4 + y < height; ++y)
                    for (UINT x = 0; x < 4 && bx * 4 + x < width; ++x)
                        out[size_t(by * 4 + y) * width + bx * 4 + x] = texels[y * 4 + x];
            }
        }
        return true;
    }
    const UINT bytes = FormatBytesPerTexel(format);
    uint32_t probe;
    BYTE zero[16] = {};
    // A trial read of a zeroed texel settles whether the format is supported before anything goes
    // to out, so the row loop can ignore the return value.
    if (bytes == 0 || !ReadTexelARGB(format, zero, probe))
        return false;
    for (UINT y = 0; y < height; ++y)
    {
        const BYTE* row = base + ptrdiff_t(y) * pitch;
        for (UINT x = 0; x < width; ++x)
            ReadTexelARGB(format, row + size_t(x) * bytes, out[size_t(y) * width + x]);
    }
    return true;
}

bool EncodeFromARGB(D3DFORMAT format, const uint32_t* in, UINT width, UINT height, void* bits, INT pitch)
{
    BYTE* base = static_cast<BYTE*>(bits);
    // Must come before the block loop, where width - 1 and height - 1 would wrap around to huge
    // values for an empty image.
    if (width == 0 || height == 0)
        return IsKnownTexelFormat(format);
    if (IsCompressedFormat(format))
    {
        if (format == D3DFMT_DXT2 || format == D3DFMT_DXT4)
            return false; // premultiplied variants are never written
        const UINT blockBytes = FormatBlockBytes(format);
        for (UINT by = 0; by < FormatRowCount(format, height); ++by)
        {
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx)
            {
                // Texels past the edge repeat the last row/column so they do not pull the endpoints.
                uint32_t texels[16];
                for (UINT y = 0; y < 4; ++y)
                    for (UINT x = 0; x < 4; ++x)
                    {
                        // At width 6 the second block takes columns 4, 5, 5 and 5.
                        const UINT sx = std::min(bx * 4 + x, width - 1), sy = std::min(by * 4 + y, height - 1);
                        texels[y * 4 + x] = in[size_t(sy) * width + sx];
                    }
                EncodeBlock(format, texels, base + ptrdiff_t(by) * pitch + bx * blockBytes);
            }
        }
        return true;
    }
    const UINT bytes = FormatBytesPerTexel(format);
    BYTE scratch[16];
    // The trial write goes to a scratch buffer, so an unsupported format returns false with the
    // destination unchanged.
    if (bytes == 0 || !WriteTexelARGB(format, 0, scratch))
        return false;
    for (UINT y = 0; y < height; ++y)
    {
        BYTE* row = base + ptrdiff_t(y) * pitch;
        for (UINT x = 0; x < width; ++x)
            WriteTexelARGB(format, in[size_t(y) * width + x], row + size_t(x) * bytes);
    }
    return true;
}

// Swaps bytes 0 and 2 of each 4-byte texel in place, turning A8R8G8B8 into A8B8G8R8 or back; a
// second call undoes the first.
void SwapRedBlue32(void* texels, size_t count)
{
    BYTE* p = static_cast<BYTE*>(texels);
    for (size_t i = 0; i < count; ++i, p += 4)
        std::swap(p[0], p[2]);
}

// Copies one ready-made texel over a rectangle whose right and bottom edges are exclusive; an
// empty or inverted rectangle writes nothing. There is no clipping, so coordinates must be
// non-negative and inside the surface, and bytes must match the size of the texel.
void FillTexelRect(BYTE* bits, size_t pitch, const RECT& rect, const BYTE* texel, UINT bytes)
{
    for (LONG y = rect.top; y < rect.bottom; ++y)
    {
        BYTE* row = bits + size_t(y) * pitch;
        for (LONG x = rect.left; x < rect.right; ++x)
            std::memcpy(row + size_t(x) * bytes, texel, bytes);
    }
}
