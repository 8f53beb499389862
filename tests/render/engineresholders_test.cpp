// The engine's resource holders: TGA acceptance and stamps, release bookkeeping, body holders, and the
// resource-backed TGA raster loader.
#include "render/engineresholders.h"

#include "base/qorres_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

class EngineResHolderTest : public restest::ResManTest
{
protected:
    void AddOverride() { ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1); }

    // A type 2 TGA of w x h pixels of `depth` bits, pixel bytes 1, 2, 3, ...
    static std::string Tga(uint16_t w, uint16_t h, uint8_t depth, size_t cut = 0)
    {
        std::string bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = char(w), bytes[13] = char(w >> 8), bytes[14] = char(h), bytes[15] = char(h >> 8);
        bytes[16] = char(depth);
        for (size_t i = 0; i < size_t(w) * h * depth / 8 - cut; ++i)
            bytes.push_back(char(i + 1));
        return bytes;
    }
};

TEST_F(EngineResHolderTest, TgaImagesAreAcceptedAtEightTwentyFourAndThirtyTwoBitsOnly)
{
    Put("override/rgb.tga", Tga(2, 1, 24));
    Put("override/wide.tga", Tga(2, 1, 16));
    AddOverride();

    TgaResHolder rgb{CResRef("rgb")};
    ASSERT_EQ(rgb.DemandAndStamp(), 1);
    int32_t w = 0, h = 0, bits = 0;
    ASSERT_TRUE(rgb.GetImageInfo(&w, &h, &bits));
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(rgb.GetPixelSize(), 6u);
    const uint8_t* pixels = rgb.GetPixels();
    uint16_t type = 0;
    EXPECT_EQ(ResolveHolderStamp(pixels + 6, false, &type), &rgb);
    EXPECT_EQ(type, RESTYPE_TGA);
    CRes* res = rgb.GetRes();
    EXPECT_EQ(res->GetDemands(), 1);
    rgb.Release();
    rgb.Release();
    EXPECT_EQ(res->GetDemands(), 0) << "two releases give back one demand";
    EXPECT_EQ(rgb.GetPixels(), nullptr);

    // 16 bits a pixel is refused and its demand given back.
    TgaResHolder wide{CResRef("wide")};
    EXPECT_EQ(wide.DemandAndStamp(), 0);
    EXPECT_EQ(wide.GetRes()->GetDemands(), 0);
    // The same name again keeps the resource.
    CRes* held = wide.GetRes();
    wide.SetResRef(CResRef("wide"));
    EXPECT_EQ(wide.GetRes(), held);
}

TEST_F(EngineResHolderTest, BodyHoldersStampInFrontAndTheRasterLoaderKeepsTheFileByteOrder)
{
    Put("override/rock.txi", "mipmap 0\n");
    Put("override/rgb.tga", Tga(2, 1, 24));
    Put("override/short.tga", Tga(2, 2, 32, 1));
    AddOverride();
    TxiResHolder txi{CResRef("rock")};
    EXPECT_EQ(txi.GetBody(), nullptr);
    ASSERT_EQ(txi.DemandAndStamp(), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(txi.GetBody()), txi.GetBodySize()), "mipmap 0\n");
    EXPECT_EQ(ResolveHolderStamp(txi.GetBody(), true), &txi);

    int32_t w = 0, h = 0, b = 0;
    uint8_t* raster = LoadTgaResourceRaster("rgb", &w, &h, &b);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(b, 3);
    // The file's byte order is the device textures' (B, G, R), so the pixels are not reordered.
    EXPECT_EQ(raster[0], 1);
    EXPECT_EQ(raster[2], 3);
    EXPECT_EQ(raster[3], 4);
    std::free(raster);
    // Without a resource the loose file is read, in the same order.
    const std::string loose = m_dir.Join("loose.tga");
    vesktest::WriteFile(loose, Tga(2, 1, 24));
    raster = LoadTgaResourceRaster(loose.c_str(), &w, &h, &b);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster[0], 1);
    EXPECT_EQ(raster[2], 3);
    std::free(raster);
    EXPECT_EQ(LoadTgaResourceRaster("short", &w, &h, &b), nullptr) << "pixels missing";
}

TEST_F(EngineResHolderTest, RawHeaderInfoIsReadWithoutADemandAndNeedsTheWholeHeader)
{
    Put("override/rgba.tga", Tga(3, 2, 32));
    Put("override/cut.tga", std::string(10, '\0'));
    std::string txb(128, '\0');
    txb[0] = 16;             // data size
    txb[4] = 7;              // value at 4
    txb[8] = 4, txb[10] = 2; // 4 x 2
    txb[12] = 0x6;           // bits 1 and 2: the first set wins (format 3)
    txb[15] = 1;             // compressed
    txb[16] = 9;
    txb += std::string(16, 'x');
    Put("override/tile.txb", txb);
    AddOverride();

    TgaResHolder rgba{CResRef("rgba")};
    int32_t w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(rgba.GetRawHeaderInfo(&w, &h, &bpp));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bpp, 4);
    EXPECT_EQ(rgba.GetRes()->GetDemands(), 0);
    EXPECT_EQ(rgba.GetRes()->m_pResource, nullptr) << "the header read does not read the image";
    // Read again while demanded: the demanded image keeps its size.
    ASSERT_EQ(rgba.DemandAndStamp(), 1);
    const uint32_t size = rgba.GetRes()->GetSize();
    ASSERT_TRUE(rgba.GetRawHeaderInfo(&w, &h, &bpp));
    EXPECT_EQ(rgba.GetRes()->GetSize(), size);
    EXPECT_EQ(rgba.GetPixelSize(), 24u);

    TgaResHolder cut{CResRef("cut")};
    EXPECT_FALSE(cut.GetRawHeaderInfo(&w, &h, &bpp)) << "a file shorter than the header";
    TgaResHolder none{CResRef("absent")};
    EXPECT_FALSE(none.GetRawHeaderInfo(&w, &h, &bpp));

    TxbResHolder tile{CResRef("tile")};
    TxbRawHeaderInfo info;
    ASSERT_TRUE(tile.GetRawHeaderInfo(&info));
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.format, 3);
    EXPECT_EQ(info.compressedSize, 16u);
    EXPECT_EQ(info.plainSize, 0u);
    EXPECT_EQ(info.value4, 7u);
    EXPECT_EQ(info.value16, 9u);
    EXPECT_EQ(tile.GetRes()->GetDemands(), 0);
}

} // namespace
