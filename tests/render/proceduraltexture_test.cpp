/*
 * Drives procedural textures through a fake owner texture, which supplies size and texels and
 * records uploads and the current cell. A texture is made by kind name, configured by keyword
 * lines and, for the animated kinds tested here, initialised and then advanced by Frame. Time
 * comes from the global procedural clock, so Frame sets that before each Update. Distortion and
 * colouring are called directly with known intensities.
 */
#include "render/proceduraltexture.h"

#include "render/faketexture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Gives null for an unknown kind. The texture is handed the owner's address, so tests declare the
// owner first and it is destroyed last.
std::unique_ptr<ProceduralTexture> Make(const char* kind, vesktest::FakeTexture& owner)
{
    return std::unique_ptr<ProceduralTexture>(CreateProceduralTexture(kind, &owner));
}

// Advances the render frame and updates.
void Frame(ProceduralTexture& procedural, float seconds)
{
    // The clock is shared by all procedural textures, so frame time and scale are set on each call
    // rather than left over from another test.
    ProceduralClock& clock = GetProceduralClock();
    ++clock.frame;
    clock.frameTime = seconds;
    clock.timeScale = 1.0f;
    procedural.Update();
}

} // namespace

TEST(ProceduralTexture, KindsAreNamedWithCase)
{
    vesktest::FakeTexture owner;
    for (const char* kind : {"water", "wave", "morvan", "cycle", "life", "perlin", "random", "ringtexdistort"})
        EXPECT_NE(Make(kind, owner), nullptr) << kind;
    // Kind names must match exactly, capitals included.
    EXPECT_EQ(Make("Water", owner), nullptr);
    EXPECT_EQ(Make("", owner), nullptr);
    EXPECT_EQ(Make("ringtexdistort", owner)->GetFormatFlag(), 1);
    EXPECT_EQ(Make("water", owner)->GetFormatFlag(), 0);
}

TEST(ProceduralTexture, CommonKeywords)
{
    vesktest::FakeTexture owner;
    auto p = Make("perlin", owner);
    p->ParseKeyword("distort 1");
    p->ParseKeyword("DistortAngle FALSE");
    p->ParseKeyword("distortionamplitude 2.5");
    // Setting entry 2 first grows the list to three, and the entries skipped over start at 0. That
    // is why entry 1 still reads 0 after its negative value is refused.
    p->ParseKeyword("channelscale2 0.5");
    p->ParseKeyword("channelscale1 -3");
    p->ParseKeyword("channeltranslate0 0.25");
    EXPECT_EQ(p->m_bDistort, 1);
    EXPECT_EQ(p->m_bDistortAngle, 0);
    EXPECT_FLOAT_EQ(p->m_fDistortionAmplitude, 2.5f);
    ASSERT_EQ(p->m_channelScale.count, 3) << "the list grows to hold the entry";
    EXPECT_FLOAT_EQ(p->m_channelScale[2], 0.5f);
    EXPECT_FLOAT_EQ(p->m_channelScale[1], 0.0f) << "a negative value changes nothing";
    ASSERT_EQ(p->m_channelTranslate.count, 1);
}

TEST(ProceduralTexture, DistortionMovesSourceTexelsByIntensity)
{
    vesktest::FakeTexture owner;
    owner.width = 4;
    owner.height = 4;
    owner.bytesPerPixel = 1;
    // Each texel holds its own index, so an output value names the texel it was taken from.
    for (int i = 0; i < 16; ++i)
        owner.texels.push_back(uint8_t(i));
    struct Case
    {
        float amplitude;
        int angle;
        uint8_t intensity;
        int shift; // texels the output is taken from, along both axes
    };
    for (const Case& c : {Case{0.0f, 1, 0, 0}, Case{0.0f, 1, 200, 0}, Case{0.0f, 0, 0, 0}, Case{5.0f, 0, 127, 0},
                          Case{5.0f, 0, 255, 4} /* round(5 x 1 - 0.5) = 4 (ties to even) */})
    {
        auto p = Make("random", owner);
        p->m_fDistortionAmplitude = c.amplitude;
        p->m_bDistortAngle = c.angle;
        // Distort reads from the copied source pixels, so the copy has to come first.
        p->CopySourcePixels();
        const std::vector<uint8_t> intensity(16, c.intensity);
        const uint8_t* out = p->Distort(intensity.data());
        ASSERT_NE(out, nullptr);
        // Source coordinates wrap at the edges, so on this 4 x 4 image a shift of 4 comes round to
        // the starting texel.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(out[i * 4 + j], owner.texels[((i + c.shift) % 4) * 4 + (j + c.shift) % 4])
                    << c.amplitude << " " << int(c.intensity);
    }
}

TEST(ProceduralTexture, ColourFromChannelScalesAndOffsets)
{
    vesktest::FakeTexture owner;
    owner.width = 1;
    owner.height = 1;
    owner.bytesPerPixel = 4;
    auto p = Make("random", owner);
    p->ParseKeyword("channelscale0 0.5");
    p->ParseKeyword("channelscale1 0");
    p->ParseKeyword("channeltranslate2 1.0");
    const uint8_t intensity[1] = {200};
    uint8_t out[4];
    p->Colourise(intensity, out);
    // Each channel is intensity times scale plus 255 times offset, with scale 1 and offset 0 where
    // none is given. Channel 0 is 200 x 0.5 = 100; channel 2 is 455, which keeps 455 - 256 = 199.
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], uint8_t(200 + 255)) << "kept to 8 bits";
    EXPECT_EQ(out[3], 200);
}

TEST(ProceduralTexture, CycleWithoutLoopStopsOnTheLastFrame)
{
    vesktest::FakeTexture owner;
    owner.numX = 2;
    owner.numY = 2;
    auto p = Make("cycle", owner);
    p->ParseKeyword("fps 2");
    p->ParseKeyword("loop 0");
    p->Init();
    std::vector<int> shown;
    // Four cells at 2 frames a second last 2 seconds, and twelve steps of 0.3 cover 3.6, so the
    // run goes well past the end. Only changes of cell are noted, so a wrap to 0 would show up as
    // a fifth entry.
    for (int i = 0; i < 12; ++i)
    {
        Frame(*p, 0.3f);
        if (shown.empty() || shown.back() != owner.currentCell)
            shown.push_back(owner.currentCell);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
}

TEST(ProceduralTexture, LifeBlinkerAlternatesEveryFifthFrame)
{
    vesktest::FakeTexture owner;
    owner.width = 5;
    owner.height = 5;
    owner.bytesPerPixel = 1;
    auto p = Make("life", owner);
    GetProceduralClock().frame = 100;
    p->Init();
    std::vector<uint8_t> row(25, 0), column(25, 0);
    // Index is row x 5 + column: 11 to 13 are the middle of row 2, and 7, 12 and 17 the middle of
    // column 2. The life rules turn each pattern into the other.
    row[11] = row[12] = row[13] = 255;
    column[7] = column[12] = column[17] = 255;
    ASSERT_TRUE(SeedLifeCells(p.get(), row));
    // Only uploads made by the steps below should count.
    owner.uploads.clear();
    // Reduces texels to dead or alive, so the exact brightness of a live cell does not matter.
    const auto alive = [](const std::vector<uint8_t>& image) {
        std::vector<uint8_t> out;
        for (uint8_t v : image)
            out.push_back(v ? 255 : 0);
        return out;
    };
    for (int frame = 1; frame <= 10; ++frame)
        Frame(*p, 0.01f);
    ASSERT_EQ(owner.uploads.size(), 2u) << "one step every fifth frame";
    EXPECT_EQ(alive(owner.uploads[0]), column);
    EXPECT_EQ(alive(owner.uploads[1]), row);
}
