/*
 * Checks the texture conversions on small buffers whose results can be worked out by hand: undoing
 * swizzled texel order, turning heights into normals, shrinking normal maps and sizing compressed
 * mip chains. The helpers build inputs that make an error traceable, such as words that hold their
 * own index or one normal repeated everywhere. Expected values come from separate arithmetic or
 * written-out bytes, not from the code under test. Pixels are four bytes in the order blue, green,
 * red, alpha, with z, y and x of a normal in the first three.
 */
#include "render/texelconvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace
{

// Morton index written out bit by bit, independent of the table-driven code under test.
uint32_t MortonBits(uint32_t x, uint32_t y)
{
    // Bits of x go to the even places and bits of y to the odd ones. For (3, 1), x gives 1 + 4 and
    // y gives 2, so the index is 7. Sixteen bits from each fill the 32-bit result exactly.
    uint32_t out = 0;
    for (int bit = 0; bit < 16; ++bit)
    {
        out |= ((x >> bit) & 1u) << (2 * bit);
        out |= ((y >> bit) & 1u) << (2 * bit + 1);
    }
    return out;
}

// Each word holds its own index, so a word found in the output tells which source element was
// moved there.
std::vector<uint8_t> CountingWords(size_t count)
{
    std::vector<uint8_t> bytes(count * 4);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&bytes[i * 4], &i, 4);
    return bytes;
}

// The index counts words, not bytes, and must lie inside the buffer. Copying with memcpy reads the
// word without any demand on the alignment of the bytes.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t index)
{
    uint32_t v;
    std::memcpy(&v, &bytes[index * 4], 4);
    return v;
}

} // namespace

TEST(Deswizzle, FourByFourBlockGivesMortonRows)
{
    std::vector<uint8_t> source(16);
    // Each byte equals its position, so the output lists the source index of every texel. Texel
    // (2, 1) takes 4 from x and 2 from y, hence the 6 in the third place of row 1.
    std::iota(source.begin(), source.end(), 0);
    const std::vector<uint8_t> out = Deswizzle8(4, 4, source.data(), source.size());
    const std::vector<uint8_t> expected = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    EXPECT_EQ(out, expected);
}

TEST(Deswizzle, WideAndTallImagesAreSquareTilesAlongTheLongerSide)
{
    struct Case
    {
        int32_t width, height;
    };
    for (const Case c : {Case{256, 64}, Case{64, 256}, Case{8, 8}, Case{2, 16}})
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const size_t count = size_t(c.width) * size_t(c.height);
        const std::vector<uint8_t> source = CountingWords(count);
        const std::vector<uint8_t> out = Deswizzle32(c.width, c.height, source.data(), source.size());
        ASSERT_EQ(out.size(), count * 4);
        // The shorter side sets the tile size, and tiles follow each other along the longer one.
        // In a 256x64 image, texel (70, 1) lies in tile 1 at (6, 1): 1 * 64 * 64 + 22 = 4118.
        const uint32_t tile = uint32_t(std::min(c.width, c.height));
        for (uint32_t y = 0; y < uint32_t(c.height); ++y)
        {
            for (uint32_t x = 0; x < uint32_t(c.width); ++x)
            {
                const uint32_t tileIndex = c.width >= c.height ? x / tile : y / tile;
                const uint32_t expected = tileIndex * tile * tile + MortonBits(x % tile, y % tile);
                ASSERT_EQ(WordAt(out, size_t(y) * c.width + x), expected) << "at " << x << "," << y;
            }
        }
    }
}

TEST(Deswizzle, SixteenBitElementsMoveAsWholes)
{
    // Element i holds the bytes (i, 100 + i).
    std::vector<uint8_t> source(32);
    // The two bytes of an element differ by 100, so swapped or separated halves show up at once.
    for (uint8_t i = 0; i < 16; ++i)
    {
        source[2 * i] = i;
        source[2 * i + 1] = uint8_t(100 + i);
    }
    const std::vector<uint8_t> out = Deswizzle16(4, 4, source.data(), source.size());
    // Row 1 of a 4x4 block is elements 2 3 6 7.
    const std::vector<uint8_t> row1(out.begin() + 8, out.begin() + 16);
    // A row is four elements of two bytes, so row 1 is bytes 8 to 15.
    EXPECT_EQ(row1, (std::vector<uint8_t>{2, 102, 3, 103, 6, 106, 7, 107}));
}

TEST(Deswizzle, ShortSourceReadsNothingBeyondItAndZeroSizeGivesNothing)
{
    std::vector<uint8_t> source(8, 0xAB); // a 4x4 image needs 16
    const std::vector<uint8_t> out = Deswizzle8(4, 4, source.data(), source.size());
    ASSERT_EQ(out.size(), 16u);
    // Swizzled indices 8..15 are the bottom half.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], 0xAB);
    // Bit 3 of the index is the upper bit of y, so the indices past the eight source bytes all
    // belong to rows 2 and 3; those texels stay zero.
    for (size_t i = 8; i < 16; ++i)
        EXPECT_EQ(out[i], 0);
    EXPECT_TRUE(Deswizzle32(0, 4, source.data(), source.size()).empty());
    // A size that is not a power of two stays inside the buffer too.
    const std::vector<uint8_t> odd(6 * 3);
    // Only the size is checked here, as 6x3 does not divide into whole square tiles.
    EXPECT_EQ(Deswizzle8(6, 3, odd.data(), odd.size()).size(), 18u);
}

TEST(HeightToNormalMap, FlatHeightsGiveStraightUpNormals)
{
    const std::vector<uint8_t> heights(4 * 4, 77);
    // Equal heights give zero differences, so the scale of 3 has nothing to enlarge. The normal is
    // (0, 0, 1), and a component v is stored as v * 127 + 128: 255 for z and 128 for the others.
    const std::vector<uint8_t> out = HeightToNormalMap(heights.data(), heights.size(), 4, 4, 4, 4, 3.0f);
    ASSERT_EQ(out.size(), 64u);
    for (size_t i = 0; i < out.size(); i += 4)
    {
        EXPECT_EQ(out[i + 0], 255); // blue
        EXPECT_EQ(out[i + 1], 128); // green
        EXPECT_EQ(out[i + 2], 128); // red
        EXPECT_EQ(out[i + 3], 255);
    }
}

TEST(HeightToNormalMap, SlopesUseWrappedNeighbours)
{
    // One raised texel at (0, 0) of a 2x2 map.
    const std::vector<uint8_t> heights = {255, 0, 0, 0};
    // Heights count from 0 to 1, and a slope is the texel's height minus that of its right or
    // lower neighbour. The factor f scales (slopes, 1) to unit length.
    const std::vector<uint8_t> out = HeightToNormalMap(heights.data(), heights.size(), 2, 2, 2, 2, 1.0f);
    ASSERT_EQ(out.size(), 16u);
    // (0, 0): dx = dy = 1, f = 1/sqrt(3).
    EXPECT_EQ(out[0], 201);
    // Green carries the negated dx: -0.577 * 127 + 128 is 54.7, and the fraction is dropped.
    EXPECT_EQ(out[1], 54);
    EXPECT_EQ(out[2], 201);
    // (0, 1): its right neighbour wraps to column 0: dx = -1, dy = 0, f = 1/sqrt(2).
    EXPECT_EQ(out[4], 217);
    EXPECT_EQ(out[5], 217);
    EXPECT_EQ(out[6], 128);
    // (1, 0): its lower neighbour wraps to row 0: dx = 0, dy = -1.
    EXPECT_EQ(out[8], 217);
    EXPECT_EQ(out[9], 128);
    // Red carries dy with its own sign: -0.707 * 127 + 128 is 38.2, stored as 38.
    EXPECT_EQ(out[10], 38);
}

TEST(HeightToNormalMap, SizesBeyondTheBufferAreRefused)
{
    // Sixteen heights are enough for 4x4 only: 4x5 would need twenty, a 3 falls short of the
    // requested 4, and a zero side leaves nothing to convert. An empty result signals the refusal.
    const std::vector<uint8_t> heights(16);
    EXPECT_TRUE(HeightToNormalMap(heights.data(), heights.size(), 4, 4, 4, 5, 1.0f).empty());
    EXPECT_TRUE(HeightToNormalMap(heights.data(), heights.size(), 4, 4, 3, 4, 1.0f).empty());
    EXPECT_TRUE(HeightToNormalMap(heights.data(), heights.size(), 0, 4, 4, 4, 1.0f).empty());
}

namespace
{
std::vector<uint8_t> UniformNormals(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red,
                                    uint8_t alpha)
{
    // Both sides are widened before multiplying, so the byte count is worked out in size_t and not
    // in 32-bit int.
    std::vector<uint8_t> t(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < t.size(); i += 4)
    {
        t[i] = blue;
        t[i + 1] = green;
        t[i + 2] = red;
        t[i + 3] = alpha;
    }
    return t;
}
} // namespace

TEST(ReduceNormalMap, TinyLevelsAreFlatWithAlphaFromTheMeanLength)
{
    // Straight-up normals at half alpha: the summed length is about 2.02, so alpha = 255 * 2.02 / 4.
    const std::vector<uint8_t> in = UniformNormals(4, 8, 255, 128, 128, 128);
    struct Case
    {
        int32_t width, height;
    };
    // Each size has a side of 2 or less. 1x4 shows that one short side is enough for the flat
    // result, even when the other is 4.
    for (const Case c : {Case{2, 2}, Case{1, 4}, Case{2, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::vector<uint8_t> out = ReduceNormalMap(in.data(), in.size(), 4, 8, c.width, c.height);
        ASSERT_EQ(out.size(), size_t(c.width * c.height * 4));
        for (size_t i = 0; i < out.size(); i += 4)
        {
            EXPECT_EQ(out[i + 0], 255);
            EXPECT_EQ(out[i + 1], 128);
            EXPECT_EQ(out[i + 2], 128);
            EXPECT_EQ(out[i + 3], 129);
        }
    }
}

TEST(ReduceNormalMap, SmallLevelsHalveTheirSlopeAndLargerOnesDoNot)
{
    // Normals pointing along +x (red 255).
    const std::vector<uint8_t> small = UniformNormals(8, 8, 128, 128, 255, 255);
    // Four normals of length about 1.008 sum to 4.03 along x, and halving gives 2.016. Alpha is
    // then 255 * 2.016 / 4 = 128.5, stored as 128.
    const std::vector<uint8_t> halved = ReduceNormalMap(small.data(), small.size(), 8, 8, 4, 4);
    ASSERT_EQ(halved.size(), 64u);
    // Byte 128 decodes to slightly more than zero, and z is not halved along with x and y, so it
    // ends one step above y.
    EXPECT_EQ(halved[0], 129); // z
    EXPECT_EQ(halved[1], 128); // y
    EXPECT_EQ(halved[2], 254); // x
    EXPECT_EQ(halved[3], 128); // length about 2.016 after halving x and y

    const std::vector<uint8_t> large = UniformNormals(16, 16, 128, 128, 255, 255);
    const std::vector<uint8_t> full = ReduceNormalMap(large.data(), large.size(), 16, 16, 8, 8);
    ASSERT_EQ(full.size(), 256u);
    EXPECT_EQ(full[2], 254);
    // Without halving, the sum of 4.03 over 4 is just above 1, so alpha is held at 255 instead of
    // wrapping round.
    EXPECT_EQ(full[3], 255); // length / 4 above 1
}

TEST(ReduceNormalMap, TransparentBlockIsFlatAndShortBufferIsRefused)
{
    // Normals are weighted by their alpha, so zero alpha leaves a sum of length zero that has no
    // direction. The flat normal stands in for it, and the odd colours 10, 20, 30 must not come
    // through.
    const std::vector<uint8_t> clear = UniformNormals(8, 8, 10, 20, 30, 0);
    const std::vector<uint8_t> out = ReduceNormalMap(clear.data(), clear.size(), 8, 8, 4, 4);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[2], 128);
    EXPECT_EQ(out[3], 0);
    // An 8x8 map needs 256 bytes; one byte less is enough for a refusal.
    EXPECT_TRUE(ReduceNormalMap(clear.data(), clear.size() - 1, 8, 8, 4, 4).empty());
}

TEST(CompressedChainSize, SumsBlockLevels)
{
    struct Case
    {
        // A level count of 0 means the whole chain down to 1x1. blockBytes is the size of one 4x4
        // block.
        int32_t width, height, blockBytes, levels;
        bool pad;
        int64_t expected;
    };
    // A level's sides are rounded up to whole blocks, so 4x4, 2x2 and 1x1 cost one block each. For
    // 8x2 at 16 bytes that is two blocks, then one for each of three levels: 32 + 16 + 16 + 16 =
    // 80.
    const Case cases[] = {
        {8, 8, 8, 0, false, 56},              // 32 + 8 + 8 + 8
        {8, 8, 8, 0, true, 128},              // rounded up
        {8, 8, 8, 2, false, 40},              // two levels only
        {256, 64, 8, 4, false, 10880},        // 8192 + 2048 + 512 + 128
        {8, 2, 16, 0, false, 80},             // 8x2, 4x1, 2x1, 1x1: a side of 1 stays 1
        {0, 8, 8, 0, false, 0},               // nothing for an empty side
        {1, 1, 16, 3, false, 48},             // a fixed level count repeats the 1x1 level
        {4096, 4096, 16, 1, false, 16777216}, // one level of a large texture
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompressedChainSize(c.width, c.height, c.blockBytes, c.levels, c.pad), c.expected)
            << c.width << "x" << c.height << " levels " << c.levels;
}
