// Camera behaviours on a bare camera: where the track camera stands on its track, how a transition eases from
// its start to a moving target, and how the look input turns the player, first-person and free cameras.
#include "story/camerabehavior.h"

#include "scene/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// One frame of a pose-computing behaviour on the camera.
void StepOn(CBehaviorCamera& behavior, ICamera& camera, const CCameraSubject& subject, float dt)
{
    CCameraPose pose{camera.GetPosition(), camera.GetOrientation()};
    if (!behavior.ComputePose(subject, camera, dt, pose))
        return;
    camera.SetPosition(pose.m_vPosition);
    camera.SetOrientation(pose.m_qOrientation);
}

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
        StepOn(track, *camera, subject, 0.1f);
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
    StepOn(track, *camera, subject, 0.1f);
    EXPECT_EQ(camera->GetPosition(), Vector(1, 2, 3));
    EXPECT_GT(camera->GetForward().y, 0.999f);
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
    EXPECT_LT(Distance(target.m_vPosition,
                       {0, -CBehaviorPlayerCamera::kDefaultDistance, CBehaviorPlayerCamera::kDefaultHeight}),
              1e-4f);

    // A start on the target's own pose has nothing to blend.
    transition.Start(target, &player, subject, *camera, 2.0f);
    EXPECT_FALSE(transition.IsRunning());

    const CCameraPose from{{10, 10, 10}, Quaternion{1, 0, 0, 0}};
    transition.Start(from, &player, subject, *camera, 0.0f);
    ASSERT_TRUE(transition.IsRunning());
    StepOn(transition, *camera, subject, 0.25f);
    // Eased: a quarter of the default second covers 3/16 - 2/64 = 0.15625 of the way.
    const float s = 0.25f * 0.25f * (3.0f - 2.0f * 0.25f);
    EXPECT_LT(Distance(camera->GetPosition(), from.m_vPosition + (target.m_vPosition - from.m_vPosition) * s),
              1e-3f);
    // The target moves with the player; the blend ends on where it is now.
    subject.m_vFeet = {1, 0, 0};
    StepOn(transition, *camera, subject, 0.5f);
    EXPECT_TRUE(transition.IsRunning());
    StepOn(transition, *camera, subject, 0.5f);
    EXPECT_FALSE(transition.IsRunning());
    EXPECT_LT(Distance(camera->GetPosition(), target.m_vPosition + Vector{1, 0, 0}), 1e-4f);

    // A target that goes away ends the transition and leaves the camera alone.
    transition.Start(from, &player, subject, *camera, 1.0f);
    transition.Forget(&player);
    EXPECT_FALSE(transition.IsRunning());
    const Vector before = camera->GetPosition();
    StepOn(transition, *camera, subject, 0.1f);
    EXPECT_EQ(camera->GetPosition(), before);
}

TEST(CameraBehavior, ThePlayerCameraSwingsAroundThePlayerByTheLookInputUntilRecentred)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    CBehaviorPlayerCamera player;
    CCameraSubject subject;
    subject.m_vFacing = {0, 1, 0};
    // Pushing right turns the view right: the camera goes round to the player's left, still looking at it.
    player.HandleInput(1.0f, 0.0f, 0.75f);
    EXPECT_FLOAT_EQ(player.m_fYaw, -90.0f);
    StepOn(player, *camera, subject, 0.0f);
    EXPECT_LT(Distance(camera->GetPosition(),
                       {-CBehaviorPlayerCamera::kDefaultDistance, 0, CBehaviorPlayerCamera::kDefaultHeight}),
              1e-4f);
    EXPECT_GT(camera->GetForward().x, 0.8f);
    player.HandleInput(-1.0f, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(player.m_fYaw, 150.0f) << "wrapped within -180..180";
    player.Recentre();
    StepOn(player, *camera, subject, 0.0f);
    EXPECT_LT(Distance(camera->GetPosition(),
                       {0, -CBehaviorPlayerCamera::kDefaultDistance, CBehaviorPlayerCamera::kDefaultHeight}),
              1e-4f);
}

TEST(CameraBehavior, TheFirstPersonViewKeepsItsPitchWrapsItsHeadingAndFacesThePlayerWhenItEnds)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    CBehaviorFirstPersonCamera view;
    CCameraSubject subject;
    subject.m_vFacing = {1, 0, 0};
    // The eye: a quarter ahead of the chest, or of the body's camera hook when it has one.
    EXPECT_LT(Distance(view.ComputeEyePosition(subject), {0.25f, 0, 1.1f}), 1e-5f);
    subject.m_bHasHook = true;
    subject.m_vHook = {0, 0, 1.6f};
    const CCameraPose start = view.Start(subject);
    EXPECT_TRUE(view.IsRunning());
    EXPECT_LT(Distance(start.m_vPosition, {0.25f, 0, 1.6f}), 1e-5f);
    StepOn(view, *camera, subject, 0.1f);
    EXPECT_LT(Distance(camera->GetForward(), {1, 0, 0}), 1e-4f) << "level, along the player's heading";

    // The look input: the mean of two frames, a third of a degree a unit; the player turns to the view.
    Vector direction = view.HandleInput(30.0f, 0.0f, *camera);
    EXPECT_NEAR(view.GetHeading(), -95.0f, 1e-3f);
    EXPECT_LT(Distance(direction, camera->GetForward()), 1e-5f);
    for (int frame = 0; frame < 20; ++frame)
    {
        view.HandleInput(1000.0f, 1000.0f, *camera);
        EXPECT_GT(view.GetHeading(), -180.0f);
        EXPECT_LT(view.GetHeading(), 180.0f);
        EXPECT_GE(view.GetPitch(), CBehaviorFirstPersonCamera::kMinPitch);
    }
    EXPECT_FLOAT_EQ(view.GetPitch(), CBehaviorFirstPersonCamera::kMinPitch);
    view.HandleInput(-1000.0f, -1000.0f, *camera);
    view.HandleInput(-1000.0f, -1000.0f, *camera);
    EXPECT_FLOAT_EQ(view.GetPitch(), CBehaviorFirstPersonCamera::kMaxPitch);

    // Ending the view: by itself the player faces the view; for the player camera the view's up axis (at a
    // level view the opposite way); another camera leaves the player alone.
    struct Case
    {
        int32_t active;
        bool turns;
        float sense;
    } const cases[] = {{kCameraBehaviorRoom, true, 1.0f},
                       {kCameraBehaviorPlayer, true, -1.0f},
                       {kCameraBehaviorFixed, false, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.active);
        view.HandleInput(0.0f, 0.0f, *camera); // no input left over from the frames before
        view.Begin(-90.0f);
        const Vector looked = view.HandleInput(0.0f, 0.0f, *camera);
        EXPECT_EQ(view.AlignPlayerWithCameraView(c.active, direction), c.turns);
        EXPECT_FALSE(view.IsRunning());
        if (c.turns)
        {
            EXPECT_LT(Distance(direction, looked * c.sense), 1e-4f);
        }
    }
}

TEST(CameraBehavior, TheFreeCameraFliesAlongItsAxesClampsItsPitchAndAFrameLeavesIt)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    Quaternion level;
    Quaternion::FromEulerDegrees(level, 0.0f, 90.0f, 0.0f);
    CBehaviorFreeCamera free;
    struct Case
    {
        const char* what;
        float a, b;
        int rise;
        Vector moved;
    } const cases[] = {
        {"a positive first axis backs away from the view", 1.0f, 0.0f, 0, {0, -1.5f, 0}},
        {"the second axis slides right", 0.0f, 1.0f, 0, {1.5f, 0, 0}},
        {"lowered by half a unit a frame", 0.0f, 0.0f, -1, {0, 0, -0.5f}},
        {"raised by half a unit a frame", 0.0f, 0.0f, 1, {0, 0, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        camera->SetPosition({0, 0, 5});
        camera->SetOrientation(level);
        free.HandleInput(c.a, c.b, 0.0f, 0.0f, 0.1f, c.rise, *camera);
        EXPECT_LT(Distance(camera->GetPosition(), Vector{0, 0, 5} + c.moved), 1e-4f);
    }
    free.HandleInput(0.0f, 0.0f, 0.0f, -10.0f, 1.0f, 0, *camera);
    EXPECT_FLOAT_EQ(free.GetPitch(), CBehaviorFreeCamera::kMaxPitch);
    free.HandleInput(0.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0, *camera);
    EXPECT_FLOAT_EQ(free.GetPitch(), 0.0f);
    const Vector before = camera->GetPosition();
    const Quaternion turned = camera->GetOrientation();
    StepOn(free, *camera, CCameraSubject{}, 0.5f);
    EXPECT_EQ(camera->GetPosition(), before);
    EXPECT_EQ(camera->GetOrientation().w, turned.w);
}

} // namespace
