// End to end on the OpenGL device: a screenshot holds the colour the frame was cleared to.
#include "render/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/settingsserializer.h"
#include "gldevicefixture.h"
#include "platform/win32/files.h"
#include "support/jpegread.h"
#include "support/testenv.h"

namespace
{

class GLScreenShotTest : public vesktest::GLDeviceFixture
{
protected:
    // The request flag and the module name outlive the test, so both are put back here.
    void TearDown() override
    {
        ScreenShotRequested = 0;
        SetModuleFileNameOverride("");
        GLDeviceFixture::TearDown();
    }

    // The top half cleared to one colour and the bottom half to another, so that a picture upside down
    // shows.
    void ClearAndShoot(D3DCOLOR top, D3DCOLOR bottom)
    {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        // The whole target is cleared first and the upper half second; the other way round the
        // full clear would wipe out the top colour.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, bottom, 1.0f, 0), D3D_OK);
        const D3DRECT topHalf = {0, 0, LONG(kSize), LONG(kSize / 2)};
        ASSERT_EQ(m_device->Clear(1, &topHalf, D3DCLEAR_TARGET, top, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        ScreenShotRequested = 1;
        EXPECT_EQ(ScreenShot(0), D3D_OK);
    }
};

// The red, green and blue bytes of a pixel of an uncompressed bottom-up BMP (24 or 32 bits).
bool BmpPixel(const std::string& file, unsigned x, unsigned y, int rgb[3], unsigned* width, unsigned* height)
{
    // Reads a little-endian number byte by byte. The cast to uint8_t matters where char is signed:
    // 0xC0 would otherwise widen to 0xFFFFFFC0 and spoil the higher bytes.
    auto u32 = [&](size_t at)
    {
        return unsigned(uint8_t(file[at])) | unsigned(uint8_t(file[at + 1])) << 8 |
               unsigned(uint8_t(file[at + 2])) << 16 | unsigned(uint8_t(file[at + 3])) << 24;
    };
    // 54 bytes are the 14-byte file header and the 40-byte info header, which covers the fixed
    // offsets read below.
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0)
        return false;
    const unsigned offset = u32(10);
    *width = u32(18);
    *height = u32(22);
    const unsigned bytesPerPixel = (unsigned(uint8_t(file[28])) | unsigned(uint8_t(file[29])) << 8) / 8;
    // Rows are padded to four bytes: 3 pixels of 24 bits are 9 bytes and take 12.
    const unsigned rowBytes = (*width * bytesPerPixel + 3) & ~3u;
    // The last row is stored first, so y = 0 at the top is row height - 1 in the file.
    const size_t at = offset + size_t(*height - 1 - y) * rowBytes + size_t(x) * bytesPerPixel;
    if (at + 3 > file.size())
        return false;
    // BMP keeps blue first, so the order is turned round.
    rgb[0] = uint8_t(file[at + 2]);
    rgb[1] = uint8_t(file[at + 1]);
    rgb[2] = uint8_t(file[at]);
    return true;
}

TEST_F(GLScreenShotTest, TheSavedPictureHoldsTheClearedBackBuffer)
{
    vesktest::ScopedTempDir dir;
    SetModuleFileNameOverride(dir.Join("veskrealm").c_str());
    SettingsSerializer::Init("VeskRealm");
    // The same colours as the ARGB values below; the three channels differ, so swapped ones show.
    const int top[3] = {0x20, 0x80, 0xC0};
    const int bottom[3] = {0xE0, 0x40, 0x10};

    ClearAndShoot(0xFF2080C0, 0xFFE04010);
    vesktest::JpegPicture picture;
    ASSERT_TRUE(vesktest::ReadJpeg(dir.Join("Screen0001.jpg"), picture));
    ASSERT_EQ(picture.width, kSize);
    ASSERT_EQ(picture.height, kSize);
    for (int channel = 0; channel < 3; ++channel)
    {
        // JPEG is lossy, hence the tolerance of 4, and each sample is taken mid-band, away from
        // the blurred edge.
        EXPECT_LE(std::abs(int(picture.At(kSize / 2, kSize / 4)[channel]) - top[channel]), 4) << channel;
        EXPECT_LE(std::abs(int(picture.At(kSize / 2, kSize * 3 / 4)[channel]) - bottom[channel]), 4)
            << channel;
    }

    // The bitmap is exact.
    SettingsSerializer::WriteInt("Game", "ScreenShotJpg", 0);
    ClearAndShoot(0xFF2080C0, 0xFFE04010);
    // The number is 1 again: the JPEG already saved does not use up a number for bitmaps.
    const std::string bmp = vesktest::ReadFile(dir.Join("Screen0001.bmp"));
    int rgb[3] = {};
    unsigned width = 0, height = 0;
    ASSERT_TRUE(BmpPixel(bmp, 3, 5, rgb, &width, &height));
    EXPECT_EQ(width, kSize);
    EXPECT_EQ(height, kSize);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(rgb[channel], top[channel]) << channel;
    // Row 5 lies in the top half and this one near the bottom, so a flipped picture fails.
    ASSERT_TRUE(BmpPixel(bmp, 60, kSize - 2, rgb, &width, &height));
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(rgb[channel], bottom[channel]) << channel;
}

} // namespace
