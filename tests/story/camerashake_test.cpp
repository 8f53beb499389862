// The camera behaviour base: the shake's delay, duration and drawn offsets in whole milliseconds, and the
// spring step that caps its frame time.
#include "story/camerabehavior.h"

#include "platform/crt/crt.h"
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

// The offset a running shake draws with `remaining` milliseconds left.
float ShakeAmplitude(int32_t remaining)
{
    const float r = float(remaining);
    return (std::cos(6.2831855f * r / r) + 1.0f) * std::sin(0.20943952f * r) * 0.34906584f;
}

TEST(CameraShake, DelayAndDurationCountWholeMillisecondsAndTheLastFrameDrawsNothing)
{
    CBehaviorCamera behavior;
    EXPECT_EQ(behavior.GetType(), 4200);
    behavior.StartShake(3, 10, 100);
    EXPECT_FALSE(behavior.IsShaking()) << "delayed";
    for (int frame = 0; frame < 50; ++frame)
        behavior.UpdateShake(0.0009f);
    EXPECT_EQ(behavior.GetShakeDelay(), 10) << "frames under 1 ms never advance the delay";

    // A frame longer than the delay: the rest of its milliseconds already count against the duration.
    crt::srand(7);
    const int heads = crt::rand(), pitches = crt::rand();
    crt::srand(7);
    behavior.UpdateShake(0.025f);
    EXPECT_EQ(behavior.GetShakeDelay(), 0);
    EXPECT_EQ(behavior.GetShakeRemaining(), 85);
    EXPECT_TRUE(behavior.IsShaking());
    const float a = ShakeAmplitude(100);
    EXPECT_FLOAT_EQ(behavior.GetShakeHeadingOffset(), (heads & 1) ? -a : 0.0f);
    EXPECT_FLOAT_EQ(behavior.GetShakePitchOffset(), (pitches & 1) ? -a : 0.0f);
    for (int frame = 0; frame < 50; ++frame)
        behavior.UpdateShake(0.0009f);
    EXPECT_EQ(behavior.GetShakeRemaining(), 85) << "nor the duration";

    // The frame whose milliseconds reach the remaining time ends it with zero offsets.
    behavior.UpdateShake(0.080f);
    EXPECT_EQ(behavior.GetShakeRemaining(), 5);
    behavior.UpdateShake(0.005f);
    EXPECT_EQ(behavior.GetShakeRemaining(), 0);
    EXPECT_EQ(behavior.GetShakeStrength(), 0);
    EXPECT_EQ(behavior.GetShakeHeadingOffset(), 0.0f);
    EXPECT_EQ(behavior.GetShakePitchOffset(), 0.0f);
    EXPECT_FALSE(behavior.IsShaking());
}

TEST(CameraShake, OffsetsStayWithinTheirBoundAStopClearsThemAndANewDelayKeepsTheOldOnes)
{
    CBehaviorCamera behavior;
    crt::srand(1);
    behavior.StartShake(1, 0, 10000);
    float largest = 0.0f;
    bool drawnBoth = false;
    for (int frame = 0; frame < 200; ++frame)
    {
        behavior.UpdateShake(0.017f);
        largest = std::max({largest, std::fabs(behavior.GetShakeHeadingOffset()),
                            std::fabs(behavior.GetShakePitchOffset())});
        drawnBoth =
            drawnBoth || (behavior.GetShakeHeadingOffset() != 0.0f && behavior.GetShakePitchOffset() != 0.0f);
    }
    EXPECT_LE(largest, 0.69813168f);
    EXPECT_GT(largest, 0.1f);
    EXPECT_TRUE(drawnBoth);

    // A restart with a delay keeps the running offsets until the delay has passed.
    while (behavior.GetShakeHeadingOffset() == 0.0f)
        behavior.UpdateShake(0.017f);
    const float heading = behavior.GetShakeHeadingOffset();
    const float pitch = behavior.GetShakePitchOffset();
    behavior.StartShake(2, 50, 1000);
    behavior.UpdateShake(0.030f);
    EXPECT_EQ(behavior.GetShakeHeadingOffset(), heading);
    EXPECT_EQ(behavior.GetShakePitchOffset(), pitch);

    // StartShake (0, 0, 0) stops it: both offsets 0 from the next update on.
    behavior.StartShake(0, 0, 0);
    behavior.UpdateShake(0.017f);
    EXPECT_EQ(behavior.GetShakeHeadingOffset(), 0.0f);
    EXPECT_EQ(behavior.GetShakePitchOffset(), 0.0f);
}

TEST(CameraShake, TheSpringStepTreatsLongFramesAsFiftyMillisecondsAndKeepsItsVelocity)
{
    std::unique_ptr<Camera> camera(CreateCamera("spring"));
    ASSERT_NE(camera, nullptr);
    camera->SetPosition({1.0f, 2.0f, 3.0f});
    CBehaviorCamera longFrame(camera.get());
    CBehaviorCamera shortFrame(camera.get());
    const Vector target{5.0f, -2.0f, 3.0f};
    const Vector a = longFrame.StepSpring(0.2f, target, 400.0f, 20.0f);
    const Vector b = shortFrame.StepSpring(0.05f, target, 400.0f, 20.0f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(longFrame.GetSpringVelocity(), shortFrame.GetSpringVelocity());
    // One step by hand: v = a dt, P + v dt.
    const Vector accel = (Vector{1.0f, 2.0f, 3.0f} - target) * -400.0f;
    EXPECT_LT(Vector::Length(a - (Vector{1.0f, 2.0f, 3.0f} + accel * 0.05f * 0.05f)), 1e-4f);
    // The kept velocity damps the next step.
    camera->SetPosition(a);
    const Vector v0 = longFrame.GetSpringVelocity();
    longFrame.StepSpring(0.01f, target, 400.0f, 20.0f);
    const Vector expected = v0 + ((a - target) * -400.0f - v0 * 20.0f) * 0.01f;
    EXPECT_LT(Vector::Length(longFrame.GetSpringVelocity() - expected), 1e-3f);
}

} // namespace
