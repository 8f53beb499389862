/*
 * Checks the texture format helpers: level and block sizes, mip arithmetic, single-texel
 * conversion to and from 32-bit ARGB, and encoding and decoding of DXT blocks. Expected values are
 * worked out by hand or obtained by a round trip, in which the output of the write or encode side
 * is compared with what the read or decode side started from. Texel bytes are listed in memory
 * order, so multi-byte formats appear low byte first. The helpers are called directly on memory,
 * without a device.
 */
#include "platform/d3d9/formats.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(D3D9Formats, SizesOfLevelsAndBlocks)
{
    const struct
    {
        D3DFORMAT format;
        UINT width, height;
        UINT pitch, rows;
        size_t size;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 5, 3, 20, 3, 60},  {D3DFMT_R8G8B8, 5, 3, 15, 3, 45},
        {D3DFMT_R5G6B5, 5, 3, 10, 3, 30},    {D3DFMT_L8, 5, 3, 5, 3, 15},
        {D3DFMT_DXT1, 16, 8, 32, 2, 64},     {D3DFMT_DXT5, 16, 8, 64, 2, 128},
        {D3DFMT_DXT1, 1, 1, 8, 1, 8},        {D3DFMT_DXT3, 6, 5, 32, 2, 64}, // partial blocks round up
    };
    // For DXT formats the pitch is the size of one row of 4x4 blocks. DXT3 at 6x5 needs 2 blocks
    // across and 2 down at 16 bytes each: pitch 32, 2 rows, 64 bytes.
    for (const auto& c : cases)
    {
        EXPECT_EQ(FormatPitch(c.format, c.width), c.pitch) << c.format;
        EXPECT_EQ(FormatRowCount(c.format, c.height), c.rows) << c.format;
        EXPECT_EQ(FormatLevelSize(c.format, c.width, c.height), c.size) << c.format;
    }
    EXPECT_EQ(FormatBlockBytes(D3DFMT_DXT1), 8u);
    EXPECT_EQ(FormatBlockBytes(D3DFMT_A8R8G8B8), 0u);
    // The largest dimension decides the count: 256 halves down to 1 in 9 levels, and a depth of 16
    // gives 5 although width and height are 4.
    EXPECT_EQ(FullMipLevelCount(256, 64), 9u);
    EXPECT_EQ(FullMipLevelCount(1, 1), 1u);
    EXPECT_EQ(FullMipLevelCount(4, 4, 16), 5u);
    EXPECT_EQ(MipDimension(100, 3), 12u);
    // 4 >> 5 would be 0; a dimension stops at 1.
    EXPECT_EQ(MipDimension(4, 5), 1u);
}

TEST(D3D9Formats, TexelConversionsThroughArgb)
{
    const struct
    {
        D3DFORMAT format;
        std::vector<BYTE> texel;
        uint32_t argb;
    } cases[] = {
        {D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x80}, 0x80102030u},
        {D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030u}, // X reads as opaque
        {D3DFMT_A8B8G8R8, {0x10, 0x20, 0x30, 0x80}, 0x80102030u},
        {D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000u},
        {D3DFMT_A1R5G5B5, {0x1F, 0x00}, 0x000000FFu},
        {D3DFMT_A4R4G4B4, {0x0F, 0xF0}, 0xFF0000FFu},
        {D3DFMT_L8, {0x40}, 0xFF404040u},
        {D3DFMT_A8L8, {0x40, 0x80}, 0x80404040u},
        {D3DFMT_A8, {0x7F}, 0x7F000000u},
    };
    for (const auto& c : cases)
    {
        uint32_t argb = 0;
        // Narrow channels widen to the full range: 0x001F in A1R5G5B5 has blue 31, which becomes
        // 0xFF, and a clear alpha bit, which becomes 0.
        ASSERT_TRUE(ReadTexelARGB(c.format, c.texel.data(), argb)) << c.format;
        EXPECT_EQ(argb, c.argb) << c.format;
        std::vector<BYTE> written(c.texel.size());
        ASSERT_TRUE(WriteTexelARGB(c.format, c.argb, written.data())) << c.format;
        // The X byte is left out of the round trip, since the table starts from 0x00 there but
        // writes from an alpha of 0xFF.
        if (c.format != D3DFMT_X8R8G8B8)
        {
            EXPECT_EQ(written, c.texel) << c.format;
        }
    }
    uint32_t argb;
    BYTE texel[4] = {};
    EXPECT_FALSE(ReadTexelARGB(D3DFMT_D24S8, texel, argb));
    EXPECT_FALSE(WriteTexelARGB(D3DFMT_V8U8, 0, texel));

    const BYTE pixels[4] = {1, 2, 3, 4};
    std::vector<BYTE> swapped(pixels, pixels + 4);
    SwapRedBlue32(swapped.data(), 1);
    EXPECT_EQ(swapped, (std::vector<BYTE>{3, 2, 1, 4}));
}

TEST(D3D9Formats, CompressedBlocksRoundTrip)
{
    // A 4x4 block of two colours and, for DXT1, one transparent texel; 565-exact colours come back exactly.
    std::vector<uint32_t> texels(16, 0xFFFF0000u);
    for (int i = 8; i < 16; ++i)
        texels[i] = 0xFF0000FFu;
    // DXT1 has transparency only in its three-colour mode, so this one texel makes the encoder
    // choose that mode for the whole block.
    texels[15] = 0x00000000u;
    BYTE block[16];
    std::vector<uint32_t> decoded(16);

    ASSERT_TRUE(EncodeFromARGB(D3DFMT_DXT1, texels.data(), 4, 4, block, 8));
    ASSERT_TRUE(DecodeToARGB(D3DFMT_DXT1, block, 8, 4, 4, decoded.data()));
    EXPECT_EQ(decoded, texels);

    // Alpha runs from 0 to 255 in steps of 17. DXT5 interpolates eight levels about 36 apart, so a
    // texel may be off by about 18, hence the tolerance of 19 below.
    for (int i = 0; i < 16; ++i)
        texels[i] = (uint32_t(i * 17) << 24) | (i < 8 ? 0xFF0000u : 0x0000FFu);
    ASSERT_TRUE(EncodeFromARGB(D3DFMT_DXT5, texels.data(), 4, 4, block, 16));
    ASSERT_TRUE(DecodeToARGB(D3DFMT_DXT5, block, 16, 4, 4, decoded.data()));
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(decoded[i] & 0xFFFFFFu, texels[i] & 0xFFFFFFu) << i;
        EXPECT_NEAR(int(decoded[i] >> 24), int(texels[i] >> 24), 19) << i; // eight alpha steps over 255
    }

    // A 2x2 image still occupies one whole block; texels past the edge do not disturb the colours.
    const uint32_t small[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    ASSERT_TRUE(EncodeFromARGB(D3DFMT_DXT3, small, 2, 2, block, 16));
    uint32_t back[4];
    // Decoding to 2x2 writes four texels, so `back` needs no room for the rest of the block.
    ASSERT_TRUE(DecodeToARGB(D3DFMT_DXT3, block, 16, 2, 2, back));
    EXPECT_EQ(std::vector<uint32_t>(back, back + 4), std::vector<uint32_t>(small, small + 4));
}

} // namespace
