// TGA image resources: every accepted type, run-length expansion, and refusal of images that do not fit
// their data.
#include "base/qorresholder.h"
#include "base/restga.h"

#include "qorres_fixture.h"
#include "resimage_testutil.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

namespace
{

using vesktest::AppendRlePacketRaw;
using vesktest::AppendRlePacketRepeat;
using vesktest::BuildTga;
using vesktest::Bytes;
using vesktest::TgaImage;

TgaImage Image(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, Bytes pixels)
{
    TgaImage image;
    image.type = type;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.pixels = std::move(pixels);
    return image;
}

TEST(ResTGA, AcceptedTypesGiveTheirPixels)
{
    TgaImage mapped = Image(1, 2, 1, 8, {1, 0});
    mapped.id = "hi";
    mapped.colorMapLength = 2;
    mapped.colorMapEntryBits = 24;
    mapped.colorMap = {10, 11, 12, 20, 21, 22};

    Bytes rle8;
    AppendRlePacketRepeat(rle8, 3, {7});
    AppendRlePacketRaw(rle8, {9}, 1);

    const Bytes rgb = {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes rgba = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8};

    // A packet running past the image is cut at its end.
    Bytes overlong;
    AppendRlePacketRepeat(overlong, 5, {1, 2, 3});
    Bytes overlongRaw;
    AppendRlePacketRaw(overlongRaw, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);

    const struct
    {
        const char* what;
        TgaImage image;
        Bytes pixels;  // expected pixel bytes
        uint32_t size; // expected GetPixelDataSize
        bool rle;
        bool colorMapped;
    } cases[] = {
        {"true colour, in place, footer kept in the size",
         Image(2, 2, 1, 24, {1, 2, 3, 4, 5, 6, 'F', 'T'}),
         {1, 2, 3, 4, 5, 6},
         8,
         false,
         false},
        {"grey", Image(3, 3, 1, 8, {5, 6, 7}), {5, 6, 7}, 3, false, false},
        {"colour-mapped after ID and map", mapped, {1, 0}, 2, false, true},
        {"RLE colour-mapped", Image(9, 4, 1, 8, rle8), {7, 7, 7, 9}, 4, true, false},
        {"RLE 24-bit", Image(10, 5, 1, 24, vesktest::EncodeRle(rgb, 3)), rgb, 15, true, false},
        {"RLE 32-bit", Image(10, 3, 1, 32, vesktest::EncodeRle(rgba, 4)), rgba, 12, true, false},
        {"RLE empty image needs no packet", Image(10, 0, 0, 24, {}), {}, 0, true, false},
        {"RLE repeat packet cut", Image(10, 2, 1, 24, overlong), {1, 2, 3, 1, 2, 3}, 6, true, false},
        {"RLE raw packet cut", Image(10, 2, 1, 24, overlongRaw), {1, 2, 3, 4, 5, 6}, 6, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DirectRes<CResTGA> tga;
        ASSERT_EQ(tga.Service(BuildTga(c.image)), 1);
        int32_t width = -1, height = -1, bits = -1;
        ASSERT_TRUE(tga.Res().GetImageInfo(&width, &height, &bits));
        EXPECT_EQ(width, c.image.width);
        EXPECT_EQ(height, c.image.height);
        EXPECT_EQ(bits, c.image.depth);
        EXPECT_EQ(tga.Res().GetPixelDataSize(), c.size);
        EXPECT_EQ(tga.Res().IsRLE(), c.rle);
        EXPECT_EQ(tga.Res().IsColorMapped(), c.colorMapped);
        ASSERT_NE(tga.Res().GetPixelData(), nullptr);
        EXPECT_EQ(Bytes(tga.Res().GetPixelData(), tga.Res().GetPixelData() + c.pixels.size()), c.pixels);
        if (!c.rle)
        {
            EXPECT_EQ(tga.Res().GetPixelData(),
                      tga.Data() + 18 + c.image.id.size() + c.image.colorMap.size());
        }
    }
}

TEST(ResTGA, ColourMapFollowsTheId)
{
    TgaImage image = Image(1, 1, 1, 8, {0});
    image.id = "abc";
    image.colorMapLength = 3;
    image.colorMapEntryBits = 15; // 15 / 8 = 1 byte per entry, rounded down
    image.colorMap = {4, 5, 6};
    DirectRes<CResTGA> tga;
    ASSERT_EQ(tga.Service(BuildTga(image)), 1);
    EXPECT_EQ(tga.Res().GetColorMap(), tga.Data() + 21);
    EXPECT_EQ(tga.Res().GetPixelData(), tga.Data() + 24);
}

TEST(ResTGA, UnusableImagesAreRefusedAndForgotten)
{
    TgaImage idPastData = Image(2, 1, 1, 8, {1});
    idPastData.id = "x";
    Bytes idBytes = BuildTga(idPastData);
    idBytes[0] = 200;

    TgaImage mapPastData = Image(1, 1, 1, 8, {0});
    mapPastData.colorMapLength = 100;
    mapPastData.colorMapEntryBits = 24;

    Bytes shortRepeat = {0x81, 1};             // repeat of 2, pixel cut off
    Bytes shortRaw = {0x02, 1, 2, 3, 4, 5, 6}; // three literal pixels, two present
    Bytes notEnoughPackets;
    AppendRlePacketRepeat(notEnoughPackets, 2, {1, 2, 3});

    Bytes seventeen = BuildTga(Image(2, 0, 0, 24, {}));
    seventeen.pop_back();

    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"17 bytes", seventeen},
        {"ID past the data", idBytes},
        {"colour map past the data", BuildTga(mapPastData)},
        {"short uncompressed pixels", BuildTga(Image(2, 2, 2, 24, Bytes(11, 1)))},
        {"unknown type", BuildTga(Image(11, 1, 1, 8, {1}))},
        {"RLE 16-bit", BuildTga(Image(10, 1, 1, 16, {0x80, 1, 2}))},
        {"RLE repeat pixel cut", BuildTga(Image(10, 2, 1, 24, shortRepeat))},
        {"RLE raw pixels cut", BuildTga(Image(10, 3, 1, 24, shortRaw))},
        {"RLE input ends first", BuildTga(Image(10, 4, 1, 24, notEnoughPackets))},
        {"RLE far larger than its input", BuildTga(Image(10, 65535, 65535, 32, {0xFF, 1, 2, 3, 4}))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DirectRes<CResTGA> tga;
        EXPECT_EQ(tga.Service(c.bytes), 0);
        EXPECT_FALSE(tga.Res().GetImageInfo(nullptr, nullptr, nullptr));
        EXPECT_EQ(tga.Res().GetPixelData(), nullptr);
        EXPECT_EQ(tga.Res().GetColorMap(), nullptr);
        EXPECT_EQ(tga.Res().GetPixelDataSize(), 0u);
    }
}

class ResTGAManagerTest : public restest::ResManTest
{
};

TEST_F(ResTGAManagerTest, DemandExpandsAndRefusesThroughTheManager)
{
    const Bytes pixels = {1, 2, 3, 1, 2, 3, 9, 8, 7};
    Put("override/good.tga", BuildTga(Image(10, 3, 1, 24, vesktest::EncodeRle(pixels, 3))));
    Put("override/bad.tga", BuildTga(Image(10, 1, 1, 16, {0x80, 1, 2})));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);

    CQorResHolder<CResTGA, RESTYPE_TGA> good;
    good.SetResRef("good", 0);
    ASSERT_NE(good.GetResource()->Demand(), nullptr);
    EXPECT_EQ(Bytes(good.GetResource()->GetPixelData(), good.GetResource()->GetPixelData() + 9), pixels);
    good.GetResource()->Release();
    // Freeing the data frees the expanded pixels with it.
    good.GetResource()->FreeIfUnused();
    EXPECT_EQ(good.GetResource()->GetPixelData(), nullptr);

    CQorResHolder<CResTGA, RESTYPE_TGA> bad;
    bad.SetResRef("bad", 0);
    EXPECT_EQ(bad.GetResource()->Demand(), nullptr);
    EXPECT_FALSE(bad.GetResource()->GetImageInfo(nullptr, nullptr, nullptr));
}

} // namespace
