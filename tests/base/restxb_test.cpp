// Binary texture resources: header fields, compressed and plain sizes, format flags, and refusal of
// data that does not hold what the header says.
#include "base/restxb.h"

#include "resimage_testutil.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

namespace
{

using vesktest::Bytes;
using vesktest::TxbImage;

TxbImage Texture(uint8_t flags, uint8_t compressed)
{
    TxbImage image;
    image.width = 64;
    image.height = 32;
    image.formatFlags = flags;
    image.compressed = compressed;
    image.byte13 = 13;
    image.byte14 = 14;
    image.value4 = 0x04040404;
    image.value16 = 0x16161616;
    image.pixels = Bytes(40, 0xAB);
    image.trailing = {1, 2, 3};
    return image;
}

TEST(ResTXB, HeaderFieldsAndSizes)
{
    const struct
    {
        uint8_t flags;
        uint8_t compressed;
        int32_t format; // -7: left unchanged
    } cases[] = {
        {0x1, 0, 1}, {0x7, 0, 1}, {0x2, 1, 3}, {0x6, 0, 3}, {0x4, 1, 4}, {0x0, 0, -7}, {0x8, 1, -7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " compressed " << int(c.compressed));
        DirectRes<CResTXB> txb;
        ASSERT_EQ(txb.Service(vesktest::BuildTxb(Texture(c.flags, c.compressed))), 1);
        int32_t width = 0, height = 0, format = -7;
        uint32_t compressedSize = 99, plainSize = 99, trailingSize = 0, value4 = 0, value16 = 0;
        uint8_t byte13 = 0, byte14 = 0;
        ASSERT_TRUE(txb.Res().GetTextureInfo(&width, &height, &format, &compressedSize, &plainSize,
                                             &trailingSize, &byte14, &value4, &value16, &byte13));
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 32);
        EXPECT_EQ(format, c.format);
        // The first field is the plain size unless the compressed byte is set.
        EXPECT_EQ(compressedSize, c.compressed ? 40u : 0u);
        EXPECT_EQ(plainSize, c.compressed ? 0u : 40u);
        EXPECT_EQ(trailingSize, 3u);
        EXPECT_EQ(byte13, 13);
        EXPECT_EQ(byte14, 14);
        EXPECT_EQ(value4, 0x04040404u);
        EXPECT_EQ(value16, 0x16161616u);
        EXPECT_EQ(txb.Res().GetPixelData(), txb.Data() + 128);
        EXPECT_EQ(txb.Res().GetTrailingData(), txb.Data() + 168);
    }
}

TEST(ResTXB, EmptyPixelDataIsStillTaken)
{
    TxbImage image = Texture(0x1, 0);
    image.pixels.clear();
    DirectRes<CResTXB> txb;
    ASSERT_EQ(txb.Service(vesktest::BuildTxb(image)), 1);
    uint32_t plainSize = 99, trailingSize = 0;
    ASSERT_TRUE(txb.Res().GetTextureInfo(nullptr, nullptr, nullptr, nullptr, &plainSize, &trailingSize,
                                         nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(plainSize, 0u);
    EXPECT_EQ(trailingSize, 3u);
}

TEST(ResTXB, DataThatDoesNotHoldTheTextureIsRefused)
{
    Bytes full = vesktest::BuildTxb(Texture(0x1, 0));
    Bytes headerOnlyPart(full.begin(), full.begin() + 127);
    Bytes pastData = full;
    CByteWriter(pastData).PatchU32(vesktest::kTxbPixelSizeField, 44); // 40 pixels + 3 trailing bytes
    Bytes wraps = full;
    CByteWriter(wraps).PatchU32(vesktest::kTxbPixelSizeField, 0xFFFFFFF0u);

    for (const Bytes& bytes : {Bytes(), headerOnlyPart, pastData, wraps})
    {
        DirectRes<CResTXB> txb;
        EXPECT_EQ(txb.Service(bytes), 0);
        EXPECT_FALSE(txb.Res().GetTextureInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr));
        EXPECT_EQ(txb.Res().GetPixelData(), nullptr);
    }
}

} // namespace
