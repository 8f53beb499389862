// The scene's wind: the game's calls and their scene lookup, gust waves along the wind, the variation swing
// and flat mode, and the timed pushes.
#include "platform/crt/crt.h"
#include "scene/scene.h"
#include "scene/windfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

void ExpectVector(const Vector& v, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(WindFieldTest, GameCallsFailWithoutASceneAndFindMainsceneOrScene)
{
    ASSERT_EQ(GetSceneCount(), 0);
    ExpectVector(GetWindVector(), -1.0f, -1.0f, -1.0f);
    ExpectVector(GetWindGustParams(), -1.0f, -1.0f, -1.0f);
    EXPECT_FALSE(SetWindVector(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(SetWindAngles(10.0f, 0.0f));
    EXPECT_FALSE(SetWindGustPeriod(2.0f));
    EXPECT_FALSE(SetWindGustFactor(2.0f));

    std::unique_ptr<Scene> world(CreateScene("scene"));
    std::unique_ptr<Scene> other(CreateScene("gui"));
    EXPECT_TRUE(SetWindVector(1.0f, 2.0f, 3.0f));
    ExpectVector(world->GetWindField().GetVector(), 1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(SetWindAngles(90.0f, 0.0f));
    ExpectVector(GetWindGustParams(), 1.5707964f, 0.0f, 0.0f);

    // While another scene updates, the getter reads its wind but the setter still writes the world's.
    other->GetWindField().SetVector({5.0f, 0.0f, 0.0f});
    SetCurrentScene(other.get());
    ExpectVector(GetWindVector(), 5.0f, 0.0f, 0.0f);
    EXPECT_TRUE(SetWindVector(0.0f, 7.0f, 0.0f));
    EXPECT_TRUE(SetWindGustFactor(0.5f));
    SetCurrentScene(nullptr);
    ExpectVector(world->GetWindField().GetVector(), 0.0f, 7.0f, 0.0f);
    ExpectVector(other->GetWindField().GetVector(), 5.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(other->GetWindField().GetGustFactor(), 1.0f);
    EXPECT_TRUE(SetWindGustFactor(3.0f));
    EXPECT_FLOAT_EQ(world->GetWindField().GetGustFactor(), 3.0f);
}

TEST(WindFieldTest, DirectionIsTheHorizontalUnitVector)
{
    WindField wind;
    ExpectVector(wind.GetDirection(), 0.0f, 0.0f, 0.0f);
    wind.SetVector({3.0f, 4.0f, 9.0f});
    ExpectVector(wind.GetDirection(), 0.6f, 0.8f, 0.0f);
    // A purely vertical wind runs its waves along x.
    wind.SetVector({0.0f, 0.0f, 2.0f});
    ExpectVector(wind.GetDirection(), 1.0f, 0.0f, 0.0f);
}

TEST(WindFieldTest, GustWavesPulseTheWindAlongItsDirection)
{
    WindField wind;
    ExpectVector(wind.GetWindAt({3.0f, 1.0f, 0.0f}, false), 0.0f, 0.0f, 0.0f);
    wind.SetVector({2.0f, 0.0f, 1.0f});
    // Phase 0 at d = 0: sine table entry 0, M = 0.5; x gets M x strength + 0.25, z gets M + 0.25.
    ExpectVector(wind.GetWindAt({0.0f, 5.0f, 0.0f}, false), 2.0f * (0.5f * g_fWindGustStrength + 0.25f), 0.0f,
                 0.75f);
    // d = 1.25: u = 0.25, a quarter wave, table entry 8 (sine 1): M = 1.
    ExpectVector(wind.GetWindAt({1.25f, 0.0f, 0.0f}, false), 2.0f * (g_fWindGustStrength + 0.25f), 0.0f, 1.25f);
    // Five units make one wave.
    const Vector a = wind.GetWindAt({0.7f, 0.0f, 0.0f}, false);
    const Vector b = wind.GetWindAt({5.7f, 0.0f, 0.0f}, false);
    ExpectVector(b, a.x, a.y, a.z);
    // Flat mode drops z.
    EXPECT_EQ(wind.GetWindAt({1.25f, 0.0f, 0.0f}, true).z, 0.0f);
}

TEST(WindFieldTest, VariationTurnsOnlyNonLightOrNonFlatWind)
{
    WindField wind;
    wind.SetAngles(2.0f, 0.0f);
    wind.SetVector({0.5f, 0.0f, 0.0f});
    // At a quarter wave M = 1, theta = 0.5 x 2 = 1 rad: table index round(5.09) = 5.
    const Vector turned = wind.GetWindAt({1.25f, 0.0f, 0.0f}, false);
    const float q = g_fWindGustStrength + 0.25f;
    ExpectVector(turned, 0.5f * q * FastCos(1.0f), 0.5f * q * FastSin(1.0f), 0.0f);
    EXPECT_NE(turned.y, 0.0f);
    // Flat and light (|x|, |y| below 1): never turned. The flat light wave follows 0.04 d^2.
    const Vector flat = wind.GetWindAt({0.0f, 0.0f, 0.0f}, true);
    EXPECT_EQ(flat.y, 0.0f);
    EXPECT_EQ(flat.z, 0.0f);
}

TEST(WindFieldTest, PushesFallOffLinearlyInTheirCubeAndAgeOut)
{
    WindField wind;
    wind.AddPush({1.0f, 1.0f, 1.0f}, 2.0f, 0.5f, 4.0f);
    ExpectVector(wind.GetPushAt({1.0f, 1.0f, 1.0f}), 4.0f, 0.0f, 0.0f);
    // (0.9 r, 0.9 r, 0.9 r) off the centre: a tenth of the strength along the diagonal.
    const float diagonal = 0.4f / std::sqrt(3.0f);
    ExpectVector(wind.GetPushAt({2.8f, 2.8f, 2.8f}), diagonal, diagonal, diagonal, 1e-5f);
    ExpectVector(wind.GetPushAt({3.0f, 1.0f, 1.0f}), 0.0f, 0.0f, 0.0f);
    // With no wind, the wind with pushes is the pushes alone.
    ExpectVector(wind.GetWindWithPushes({1.0f, 1.0f, 1.0f}), 4.0f, 0.0f, 0.0f);

    // A push whose time reaches exactly 0 survives that update; a push added with 0 survives a zero step.
    wind.AddPush({}, 1.0f, 0.0f, 1.0f);
    wind.Update(0.0f);
    EXPECT_EQ(wind.GetPushes().count, 2);
    wind.Update(0.5f);
    ASSERT_EQ(wind.GetPushes().count, 1);
    EXPECT_EQ(wind.GetPushes()[0].remaining, 0.0f);
    wind.Update(0.01f);
    EXPECT_EQ(wind.GetPushes().count, 0);
}

TEST(WindFieldTest, TheGustClockWrapsOncePerPeriodAndMayRedrawTheSharedGusts)
{
    WindField wind;
    wind.SetGustPeriod(2.0f);
    const float rate = g_fWindGustRate;
    wind.Update(0.5f);
    EXPECT_FLOAT_EQ(wind.GetGustPhase(), 0.5f / (2.0f / rate));
    // Seed 1's first draw is 41 / 32768, not above 0.5: no redraw.
    crt::srand(1);
    wind.Update(2.0f / rate);
    EXPECT_FLOAT_EQ(g_fWindGustRate, rate);
    EXPECT_NEAR(wind.GetGustPhase(), 0.5f / (2.0f / rate), 1e-5f);
}

} // namespace
