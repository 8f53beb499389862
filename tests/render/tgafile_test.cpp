/*
 * Checks the reading and writing of TGA files and the helpers that work on raw pixel buffers. The
 * file tests build an 18-byte header, append pixel bytes, write the result to disk and load it by
 * name, or read a written file back byte by byte. Files hold blue first while buffers in memory
 * hold red first, so the expected bytes differ in order between the two sides. Loaded and cropped
 * images belong to the caller, who releases them with std::free.
 */
#include "render/tgafile.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// A failed open is a fatal failure, but ASSERT_NE returns only from this helper, so the calling
// test still runs on.
void WriteBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Builds an uncompressed true-colour header (type 2 in byte 2) with sizes stored low byte first: a
// width of 300 is 0x012C and gives 0x2C, 0x01. The descriptor in byte 17 stays 0, which puts the
// first row at the bottom.
std::vector<uint8_t> Header(uint16_t width, uint16_t height, uint8_t bits)
{
    std::vector<uint8_t> header(18, 0);
    header[2] = 2;
    header[12] = uint8_t(width);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height);
    header[15] = uint8_t(height >> 8);
    header[16] = bits;
    return header;
}

std::vector<uint8_t> ReadAll(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return bytes;
    // An int keeps a 0xFF data byte apart from EOF; in a char the two could compare equal and cut
    // the file short.
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(file);
    return bytes;
}

// The file tests write into a scratch folder of their own, never the test binary's folder.
class TgaFile : public ::testing::Test
{
protected:
    vesktest::ScopedTempDir m_dir;
};

} // namespace

TEST_F(TgaFile, LoadsUnderTheNameOrWithExtensionAndSwapsRedAndBlue)
{
    std::vector<uint8_t> file = Header(2, 1, 24);
    file.insert(file.end(), {1, 2, 3, 4, 5, 6});
    WriteBytes("pair.tga", file);
    for (const char* name : {"pair", "pair.tga"})
    {
        int32_t w = 0, h = 0, b = 0;
        uint8_t* pixels = LoadTgaFile(name, &w, &h, &b);
        ASSERT_NE(pixels, nullptr) << name;
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(b, 3);
        // Each file triple is blue, green, red, so 1, 2, 3 loads as 3, 2, 1. With a single row,
        // row order plays no part.
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
        std::free(pixels);
    }
    int32_t w = 0, h = 0, b = 0;
    EXPECT_EQ(GetTgaFileInfo("pair", &w, &h, &b), 1);
    EXPECT_EQ(w * h * b, 6);
    EXPECT_EQ(LoadTgaFile("absent", &w, &h, &b), nullptr);
    EXPECT_EQ(LoadTgaFile("", &w, &h, &b), nullptr);
    EXPECT_EQ(GetTgaFileInfo("absent", &w, &h, &b), 0);
    // The successful query above left 2 in w, so 0 shows that the outputs do not keep stale sizes
    // after a failed query.
    EXPECT_EQ(w, 0);
}

TEST_F(TgaFile, RefusesPixelDataShorterThanTheHeaderPromises)
{
    std::vector<uint8_t> file = Header(4, 4, 32);
    // 4 x 4 pixels of 4 bytes need 64 bytes.
    file.resize(file.size() + 63); // one byte short
    WriteBytes("short.tga", file);
    // The -1 values reveal whether a refused load touches its outputs; w must still be -1
    // afterwards.
    int32_t w = -1, h = -1, b = -1;
    EXPECT_EQ(LoadTgaFile("short.tga", &w, &h, &b), nullptr);
    EXPECT_EQ(w, -1);
    // Ten bytes cannot hold even the 18-byte header.
    WriteBytes("header.tga", std::vector<uint8_t>(10, 0));
    EXPECT_EQ(LoadTgaFile("header.tga", &w, &h, &b), nullptr);
    // A header may promise far more than any file holds (here 65535 x 65535 pixels of 31 bytes, 133 GB):
    // the bytes present are counted before anything is allocated for them.
    const std::vector<uint8_t> header = Header(0xFFFF, 0xFFFF, 0xFF);
    std::vector<uint8_t> huge(header.size() + 64, 0x80);
    // The header replaces the first 18 bytes and leaves 64 bytes of 0x80 as the only pixel data.
    std::copy(header.begin(), header.end(), huge.begin());
    WriteBytes("huge.tga", huge);
    EXPECT_EQ(LoadTgaFile("huge.tga", &w, &h, &b), nullptr);
    EXPECT_EQ(w, -1);
}

TEST_F(TgaFile, WritesBottomRowFirstInBlueGreenRedOrderAndReadsBack)
{
    // 1 x 2, 32-bit: top row red, bottom row blue.
    const std::vector<uint8_t> pixels = {255, 0, 0, 200, 0, 0, 255, 100};
    ASSERT_TRUE(WriteTgaFile("out.tga", 1, 2, 4, pixels.data()));
    const std::vector<uint8_t> bytes = ReadAll("out.tga");
    ASSERT_EQ(bytes.size(), 18u + 8u);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[16], 32);
    // File row 0 is the image's bottom row (blue), file row 1 the top (red), each B, G, R, A.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.end()),
              (std::vector<uint8_t>{255, 0, 0, 100, 0, 0, 255, 200}));
    EXPECT_EQ(pixels[0], 255) << "the caller's buffer is not changed";
    EXPECT_FALSE(WriteTgaFile("no/such/folder/out.tga", 1, 2, 4, pixels.data()));
}

TEST_F(TgaFile, ImageHelpers)
{
    std::vector<uint8_t> grey = {10, 20};
    // One byte per pixel has no red and blue to exchange, so the buffer must stay as it was.
    SwapRedBlue(grey.data(), 2, 1, 1);
    EXPECT_EQ(grey, (std::vector<uint8_t>{10, 20}));
    // Three bytes per pixel carry no alpha and count as opaque. The buffer has 2 bytes where 2 x 1
    // x 3 would need 6, so the answer must come without reading pixels.
    EXPECT_FLOAT_EQ(MeanAlpha(grey.data(), 2, 1, 3), 1.0f);

    const std::vector<uint8_t> rgba = {0, 0, 0, 255, 0, 0, 0, 0};
    EXPECT_FLOAT_EQ(MeanAlpha(rgba.data(), 2, 1, 4), 0.5f);
    // One of the eight bytes is 255, and alpha counts like the other channels, so the mean is 1/8.
    EXPECT_NEAR(MeanIntensity(rgba.data(), 2, 1, 4, 8), 255.0f / 8 / 255.0f, 1e-6f);

    std::vector<uint8_t> half = {0, 255, 128, 64};
    // Gamma 1 is the identity. Gamma 2 lifts the middle values, such as 64, while 255 stays at the
    // top.
    ApplyImageGamma(2, 1, 2, half.data(), 1.0f);
    EXPECT_EQ(half, (std::vector<uint8_t>{0, 255, 128, 64}));
    ApplyImageGamma(2, 1, 2, half.data(), 2.0f);
    EXPECT_EQ(half[1], 255);
    EXPECT_GT(half[3], 64);

    // A 3 x 2 image of one byte a pixel cropped to its right column.
    const std::vector<uint8_t> image = {1, 2, 3, 4, 5, 6};
    // The last four arguments are x 2, y 0, width 1 and height 2, which pick the third byte of the
    // rows 1 2 3 and 4 5 6.
    uint8_t* crop = CropImage(image.data(), 3, 2, 1, 2, 0, 1, 2);
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop[0], 3);
    EXPECT_EQ(crop[1], 6);
    std::free(crop);
    // A width of 2 from x 2 ends at column 4 of a 3-column image, and the crop is refused rather
    // than clamped.
    EXPECT_EQ(CropImage(image.data(), 3, 2, 1, 2, 0, 2, 2), nullptr) << "outside the source";

    std::vector<uint8_t> over = {255, 255, 255, 0, 0, 0, 0, 255};
    const float blue[3] = {0.0f, 0.0f, 1.0f};
    // The transparent white pixel becomes pure background, the opaque black one keeps its colour,
    // and both end with alpha 255.
    CompositeOverColour(over.data(), 2, 1, 4, blue);
    EXPECT_EQ(over, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 0, 255}));
}
