// The full-screen passes after the scene, in the real program on the sample data, headless on the GL device:
// a red tint turns every pixel into its grey level in red, and bloom with no threshold lays the blurred
// picture over itself while thresholds of 1.0 add nothing. Checked at the sky along the top edge, which
// nothing moves over.
#include "app/appbase.h"
#include "app/campaign.h"
#include "render/framebuffereffects.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

using vesktest::Picture;
using vesktest::Rgb;

class FrameBufferEffectsPictureEndToEnd : public vesktest::ProgramPictureTest
{
protected:
    void TearDown() override
    {
        // The effect state is the process's: the next test starts from the defaults.
        D3DRender::SetScreenTintOn(false);
        D3DRender::SetScreenTint(Vector{1.0f, 1.0f, 1.0f}, 0.0f);
        D3DRender::SetBloomParams(0.92f, 0.85f, 0.85f, 2.0f);
        vesktest::ProgramPictureTest::TearDown();
    }

    // A new game played until it has faded in from black (after 10 s, over 1 s).
    void StartAndFadeIn()
    {
        ASSERT_NO_FATAL_FAILURE(StartNewGame());
        ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr);
        for (int i = 0; i < 60; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(200));
    }

    void ShootNext(Picture& picture)
    {
        ASSERT_NO_FATAL_FAILURE(Frame(20));
        const std::string name = "Screen000" + std::to_string(++m_nShots) + ".bmp";
        Shoot(*m_loop, picture, name.c_str());
    }

    static std::string Show(const Rgb& p) { return vesktest::Describe(p); }

    int m_nShots = 0;
};

TEST_F(FrameBufferEffectsPictureEndToEnd, ARedTintLeavesEachPixelsGreyLevelInRed)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFadeIn());
    Picture plain;
    ASSERT_NO_FATAL_FAILURE(ShootNext(plain));

    D3DRender::SetScreenTint(Vector{1.0f, 0.0f, 0.0f}, 1.0f);
    D3DRender::SetScreenTintOn(true);
    Picture tinted;
    ASSERT_NO_FATAL_FAILURE(ShootNext(tinted));
    EXPECT_TRUE(D3DRender::GetFrameBufferEffectStats().singleTint) << "one colour, one-colour shader";

    const unsigned xs[] = {4, plain.width / 2, plain.width - 5};
    for (unsigned x : xs)
    {
        const Rgb before = plain.At(x, 4);
        const Rgb after = tinted.At(x, 4);
        SCOPED_TRACE(std::to_string(x) + ": " + Show(before) + " tinted " + Show(after));
        ASSERT_GT(before[1] + before[2], 60) << "the sky has green and blue to lose";
        const float grey = 0.3086f * float(before[0]) + 0.6094f * float(before[1]) + 0.082f * float(before[2]);
        EXPECT_NEAR(float(after[0]), grey, 4.0f);
        EXPECT_LE(after[1], 2);
        EXPECT_LE(after[2], 2);
    }

    // Half the amount: half-way between the picture and its red grey.
    D3DRender::SetScreenTint(Vector{1.0f, 0.0f, 0.0f}, 0.5f);
    Picture half;
    ASSERT_NO_FATAL_FAILURE(ShootNext(half));
    for (unsigned x : xs)
    {
        const Rgb before = plain.At(x, 4);
        const Rgb after = half.At(x, 4);
        const float grey = 0.3086f * float(before[0]) + 0.6094f * float(before[1]) + 0.082f * float(before[2]);
        EXPECT_NEAR(float(after[0]), 0.5f * (float(before[0]) + grey), 4.0f) << x;
        EXPECT_NEAR(float(after[2]), 0.5f * float(before[2]), 4.0f) << x;
    }
}

TEST_F(FrameBufferEffectsPictureEndToEnd, BloomWithoutThresholdsBrightensTheSkyAndThresholdsOfOneAddNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFadeIn());
    // Thresholds of 1.0: zero tables, the overlay adds black.
    D3DRender::SetBloomParams(1.0f, 1.0f, 1.0f, 2.0f);
    Picture none;
    ASSERT_NO_FATAL_FAILURE(ShootNext(none));

    // Without thresholds every level passes: the blurred picture, its 5 x 5 weights summing to 8.59, is added.
    D3DRender::SetBloomParams(0.0f, 0.0f, 0.0f, 2.0f);
    Picture bright;
    ASSERT_NO_FATAL_FAILURE(ShootNext(bright));

    // Back to thresholds of 1.0: the picture is the first again.
    D3DRender::SetBloomParams(1.0f, 1.0f, 1.0f, 2.0f);
    Picture again;
    ASSERT_NO_FATAL_FAILURE(ShootNext(again));

    const unsigned xs[] = {4, none.width / 2, none.width - 5};
    for (unsigned x : xs)
    {
        const Rgb base = none.At(x, 4);
        const Rgb lit = bright.At(x, 4);
        SCOPED_TRACE(std::to_string(x) + ": " + Show(base) + " with bloom " + Show(lit));
        for (size_t c = 0; c < 3; ++c)
        {
            if (base[c] < 30)
                continue;
            EXPECT_GE(lit[c], std::min(250, 2 * base[c])) << "channel " << c;
        }
        EXPECT_TRUE(vesktest::Near(again.At(x, 4), base)) << Show(again.At(x, 4));
    }
}

} // namespace
