// Camera behaviours on a bare camera: where the track camera stands on its track, how a shake comes and
// goes, and how a transition eases from its start to a moving target.
#include "story/camerabehavior.h"

#include "scene/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

float Distance(const Vector& a, const Vector& b)
{
    return Vector::Length(a - b);
}

// Two straight curves: (0,0,4) to (4,0,4) and (4,0,4) to (4,8,4).
CCameraSettings LShapedTrack()
{
    CCameraSettings settings;
    settings.m_bHasTrack = true;
    const Vector a{0, 0, 4}, b{4, 0, 4}, c{4, 8, 4};
    settings.m_Track.AddCurve(a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b);
    settings.m_Track.AddCurve(b, b + (c - b) * (1.0f / 3.0f), b + (c - b) * (2.0f / 3.0f), c);
    return settings;
}

TEST(CameraBehavior, TheTrackCameraStandsAtItsStartOrNearestThePlayerAndKeepsItsPlaceWithoutCurves)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    CBehaviorTrackCamera track;
    CCameraSettings settings = LShapedTrack();
    struct Case
    {
        const char* what;
        int32_t stationary;
        float start;
        Vector feet;
        Vector expected;
    } const cases[] = {
        {"stationary at the start", 1, 0.0f, {9, 9, 0}, {0, 0, 4}},
        {"stationary half way along the second curve", 1, 1.5f, {9, 9, 0}, {4, 4, 4}},
        {"a start beyond the track clamps to its end", 1, 7.0f, {0, 0, 0}, {4, 8, 4}},
        {"a negative start clamps to its beginning", 1, -2.0f, {9, 9, 0}, {0, 0, 4}},
        {"moving: beside the player on the first curve", 0, 0.0f, {2, -3, 2.9f}, {2, 0, 4}},
        {"moving: beside the player on the second curve", 0, 0.0f, {7, 6, 2.9f}, {4, 6, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        settings.m_Track.m_bStationary = c.stationary;
        settings.m_Track.m_fStartPosition = c.start;
        track.Attach(settings);
        CCameraSubject subject;
        subject.m_vFeet = c.feet;
        track.Step(*camera, subject, 0.1f);
        EXPECT_LT(Distance(camera->GetPosition(), c.expected), 0.01f);
        Vector toChest = c.feet + Vector{0, 0, 1.1f} - camera->GetPosition();
        Vector::Normalize(toChest);
        EXPECT_GT(Vector::Dot(camera->GetForward(), toChest), 0.999f) << "looking at the player";
    }

    // A track without curves: the camera stays and turns to the player.
    track.Attach(CCameraSettings{});
    camera->SetPosition({1, 2, 3});
    CCameraSubject subject;
    subject.m_vFeet = {1, 9, 1.9f};
    track.Step(*camera, subject, 0.1f);
    EXPECT_EQ(camera->GetPosition(), Vector(1, 2, 3));
    EXPECT_GT(camera->GetForward().y, 0.999f);
}

TEST(CameraBehavior, AShakeWaitsForItsDelayMovesTheCameraForItsDurationAndStrengthZeroStopsIt)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    CBehaviorPlayerCamera player;
    CCameraSubject subject;
    subject.m_vFeet = {0, 0, 0};
    player.Step(*camera, subject, 0.0f);
    const Vector rest = camera->GetPosition();

    player.StartShake(0.2f, 100, 200);
    EXPECT_TRUE(player.IsShaking());
    player.Step(*camera, subject, 0.05f);
    EXPECT_EQ(camera->GetPosition(), rest) << "within the delay";
    player.Step(*camera, subject, 0.06f);
    float largest = 0.0f;
    for (int frame = 0; frame < 3; ++frame)
    {
        player.Step(*camera, subject, 0.05f);
        largest = std::max(largest, Distance(camera->GetPosition(), rest));
        EXPECT_LE(Distance(camera->GetPosition(), rest), 0.2f * 1.75f);
    }
    EXPECT_GT(largest, 0.01f) << "the shake moves the camera";
    for (int frame = 0; frame < 4; ++frame)
        player.Step(*camera, subject, 0.05f);
    EXPECT_FALSE(player.IsShaking());
    EXPECT_EQ(camera->GetPosition(), rest) << "over after its duration";

    player.StartShake(0.2f, 0, 1000);
    player.Step(*camera, subject, 0.05f);
    player.StartShake(0.0f, 0, 1000);
    EXPECT_FALSE(player.IsShaking());
    player.Step(*camera, subject, 0.05f);
    EXPECT_EQ(camera->GetPosition(), rest) << "strength 0 stops it";
}

TEST(CameraBehavior, ATransitionEasesFromItsStartToItsMovingTargetAndEndsOnIt)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    CBehaviorPlayerCamera player;
    CBehaviorTransitionCamera transition;
    CCameraSubject subject;
    subject.m_vFeet = {0, 0, 0};
    subject.m_vFacing = {0, 1, 0};
    CCameraPose target;
    player.ComputePose(subject, *camera, 0.0f, target);
    EXPECT_LT(Distance(target.m_vPosition, {0, -CBehaviorPlayerCamera::kDefaultDistance,
                                            CBehaviorPlayerCamera::kDefaultHeight}),
              1e-4f);

    // A start on the target's own pose has nothing to blend.
    transition.Start(target, &player, subject, *camera, 2.0f);
    EXPECT_FALSE(transition.IsRunning());

    const CCameraPose from{{10, 10, 10}, Quaternion{1, 0, 0, 0}};
    transition.Start(from, &player, subject, *camera, 0.0f);
    ASSERT_TRUE(transition.IsRunning());
    transition.Step(*camera, subject, 0.25f);
    // Eased: a quarter of the default second covers 3/16 - 2/64 = 0.15625 of the way.
    const float s = 0.25f * 0.25f * (3.0f - 2.0f * 0.25f);
    EXPECT_LT(Distance(camera->GetPosition(), from.m_vPosition + (target.m_vPosition - from.m_vPosition) * s), 1e-3f);
    // The target moves with the player; the blend ends on where it is now.
    subject.m_vFeet = {1, 0, 0};
    transition.Step(*camera, subject, 0.5f);
    EXPECT_TRUE(transition.IsRunning());
    transition.Step(*camera, subject, 0.5f);
    EXPECT_FALSE(transition.IsRunning());
    EXPECT_LT(Distance(camera->GetPosition(), target.m_vPosition + Vector{1, 0, 0}), 1e-4f);

    // A target that goes away ends the transition and leaves the camera alone.
    transition.Start(from, &player, subject, *camera, 1.0f);
    transition.Forget(&player);
    EXPECT_FALSE(transition.IsRunning());
    const Vector before = camera->GetPosition();
    transition.Step(*camera, subject, 0.1f);
    EXPECT_EQ(camera->GetPosition(), before);
}

} // namespace
