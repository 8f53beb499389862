// A colour ramp on the player's screen: the real program on the sample data, headless on the GL device, in
// the sample area after a new game. A ramp that keeps red and sends green and blue to 0 makes the whole
// picture red, pixel for pixel as the ramp says; removing it brings the picture back.
#include "app/appbase.h"
#include "app/campaign.h"
#include "combat/ampeffect.h"
#include "writers/rampwriter.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{

using vesktest::Picture;
using vesktest::Rgb;

class ColourRampPictureEndToEnd : public vesktest::ProgramPictureTest
{
protected:
    // The largest green or blue level anywhere in the picture.
    static int MostGreenOrBlue(const Picture& picture)
    {
        int most = 0;
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x)
            {
                const Rgb p = picture.At(x, y);
                most = std::max({most, p[1], p[2]});
            }
        return most;
    }
};

TEST_F(ColourRampPictureEndToEnd, ARedOnlyRampTurnsThePictureRedAndItsRemovalBringsItBack)
{
    // The ramp goes into the install's override folder before the program lists it.
    veskwriters::ColourRamp redOnly = veskwriters::IdentityColourRamp();
    redOnly.green = veskwriters::LinearRampTable(0, 0);
    redOnly.blue = veskwriters::LinearRampTable(0, 0);
    const veskwriters::Bytes bytes = veskwriters::BuildColourRamp(redOnly);
    vesktest::WriteFile(m_install->Dir().Join("override/amp_redonly.amp"), std::string(bytes.begin(), bytes.end()));

    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr);
    // A new game fades in from black after 10 s, over 1 s.
    for (int i = 0; i < 60; ++i)
        Frame(200);

    Picture plain;
    Shoot(*m_loop, plain, "Screen0001.bmp");
    if (HasFatalFailure())
        return;
    // Known pixels: the sky along the top edge, which nothing moves over.
    const unsigned xs[] = {4, plain.width / 2, plain.width - 5};
    ASSERT_GT(MostGreenOrBlue(plain), 40) << "the plain picture has green and blue to lose";

    ASSERT_EQ(CAmpEffect::Create("amp_redonly", 0.0f), 1);
    Frame(20);
    Picture red;
    Shoot(*m_loop, red, "Screen0002.bmp");
    if (HasFatalFailure())
        return;
    EXPECT_LE(MostGreenOrBlue(red), 1) << "green and blue go to 0 everywhere";
    for (unsigned x : xs)
        EXPECT_NEAR(red.At(x, 4)[0], plain.At(x, 4)[0], 3) << "red is kept, at " << x;

    // Off again: the neutral ramp comes back over 0.8 s.
    CAmpEffect::Remove("amp_redonly");
    EXPECT_EQ(CAmpEffect::GetCount(), 0);
    for (int i = 0; i < 6; ++i)
        Frame(200);
    Picture back;
    Shoot(*m_loop, back, "Screen0003.bmp");
    if (HasFatalFailure())
        return;
    EXPECT_GT(MostGreenOrBlue(back), 40);
    for (unsigned x : xs)
        EXPECT_TRUE(vesktest::Near(back.At(x, 4), plain.At(x, 4))) << x << ": " << vesktest::Describe(back.At(x, 4))
                                                                   << " against " << vesktest::Describe(plain.At(x, 4));
}

} // namespace
