// Camera behaviours on a bare camera: where the track camera stands on its track, how a transition eases from
// its start to a moving target, and how the look input turns the player, first-person and free cameras.
#include "story/camerabehavior.h"

#include "combat/combat.h"
#include "models/gob.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "story/beziertrack.h"
#include "story/cameraworld_fixture.h"
#include "story/playercamera.h"
#include "story/trackcamera.h"
#include "world/room.h"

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

// A straight track of two curves along +x: (0,0,4) to (4,0,4) and (4,0,4) to (8,0,4).
std::unique_ptr<CAreaCameraTrack> StraightTrack(int32_t stationary)
{
    auto settings = std::make_unique<CAreaCameraTrack>();
    settings->m_pTrack = std::make_unique<CBezierTrack>();
    const Vector a{0, 0, 4}, b{4, 0, 4}, c{8, 0, 4};
    settings->m_pTrack->AddCurve(a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b);
    settings->m_pTrack->AddCurve(b, b + (c - b) * (1.0f / 3.0f), b + (c - b) * (2.0f / 3.0f), c);
    settings->m_pTrack->m_bStationary = stationary;
    settings->m_pTrack->m_fTargetDistance = 2.0f;
    return settings;
}

bool CameraLooksAt(const ICamera& camera, const Vector& point)
{
    Vector to = point - camera.GetPosition();
    Vector::Normalize(to);
    return Vector::Dot(camera.GetForward(), to) > 0.999f;
}

TEST(CameraBehavior, TheTrackCameraStartsOnItsTrackFollowsItAtItsDistanceAndLooksAtItsTarget)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    Gob target("target");
    target.SetPosition(6.0f, 5.0f, 0.0f);
    CBehaviorTrackCamera track(camera.get(), &target, nullptr);
    EXPECT_TRUE(track.Update(0.1f)) << "no track: nothing to do";
    EXPECT_EQ(track.SetTrack(nullptr, nullptr, nullptr), Vector()) << "(0, 0, 0) without a track";

    // Stationary: the start is the first point; the camera stays there and turns to the target.
    auto stationary = StraightTrack(1);
    EXPECT_EQ(track.SetTrack(stationary.get(), camera.get(), &target), (Vector{0, 0, 4}));
    camera->SetPosition({0, 0, 4});
    camera->SetController(&track, false);
    EXPECT_TRUE(track.Update(0.1f));
    EXPECT_EQ(camera->GetPosition(), (Vector{0, 0, 4}));
    EXPECT_TRUE(CameraLooksAt(*camera, target.GetPosition()));
    EXPECT_NEAR(track.GetPitch(), 90.0f - Vector::GetPitch(Vector{0, 0, 4} - target.GetPosition()), 1e-4f);

    // Moving: the start is the point nearest the camera; each frame the camera keeps the track's target
    // distance behind the target's projection on the span.
    auto moving = StraightTrack(0);
    camera->SetPosition({5.0f, 1.0f, 4.0f});
    EXPECT_LT(Distance(track.SetTrack(moving.get(), camera.get(), &target), {5, 0, 4}), 1e-4f);
    EXPECT_EQ(track.GetTrack()->GetCurrentCurve(), 1);
    track.Update(0.1f);
    EXPECT_LT(Distance(camera->GetPosition(), {4, 0, 4}), 1e-4f)
        << "2 short of the target's projection at x 6";
    target.SetPosition(7.5f, 5.0f, 0.0f);
    track.Update(0.1f);
    EXPECT_LT(Distance(camera->GetPosition(), {5.5f, 0, 4}), 1e-4f);
    EXPECT_TRUE(CameraLooksAt(*camera, target.GetPosition()));
    camera->SetController(nullptr, false);
}

TEST(CameraBehavior, ATransitionEasesItsStepsToTheWholeWayCompletesAtOnceWhenThereAndStopsWithoutSettings)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    Gob target("target");
    target.SetPosition(0.0f, 0.0f, 0.0f);
    CAreaCameraTrack settings;
    CBehaviorTransitionCamera transition(camera.get(), nullptr);
    EXPECT_EQ(transition.GetDuration(), 0.3f);
    EXPECT_EQ(transition.GetEasing(), 1);

    // Already there: done at once.
    camera->SetPosition({1, 2, 3});
    transition.Start({1.00005f, 2, 3}, &settings, {}, camera.get(), &target);
    EXPECT_FALSE(transition.IsRunning());
    EXPECT_EQ(camera->GetPosition(), (Vector{1.00005f, 2, 3}));

    // Without a manager no kind is active: the default 0.3 s with the sine profile, whose steps add up to
    // the whole way, ending on the destination.
    camera->SetPosition({0, -10, 3});
    transition.Start({0, -3, 2}, &settings, {}, camera.get(), &target);
    ASSERT_TRUE(transition.IsRunning());
    float sum = 0.0f;
    const float frame = 0.3f / 7.0f;
    for (int i = 0; i < 7; ++i)
        sum += transition.EaseStep(frame);
    EXPECT_NEAR(sum, 1.0f, 1e-5f);

    transition.Start({0, -3, 2}, &settings, {}, camera.get(), &target);
    camera->SetController(&transition, false);
    for (int i = 0; i < 7 && transition.IsRunning(); ++i)
        EXPECT_TRUE(transition.Update(frame));
    EXPECT_FALSE(transition.IsRunning());
    EXPECT_EQ(camera->GetPosition(), (Vector{0, -3, 2}));
    EXPECT_TRUE(CameraLooksAt(*camera, Vector{0, 0, 0})) << "turned onto the target";

    // The other profiles: their steps add up as well.
    for (const int32_t easing : {2, 3, 7})
    {
        settings.m_anTransitions[0] = easing;
        transition.Start({0, -3, 2}, &settings, {}, camera.get(), &target);
        // Modes come from the settings only with a room time while the player or track camera is active.
        EXPECT_EQ(transition.GetEasing(), 1);
    }
    transition.ForgetSettings();
    EXPECT_FALSE(transition.Update(frame)) << "no settings: false";
    camera->SetController(nullptr, false);
}

TEST(CameraBehavior, ThePlayerCameraFacesItsAnchorReturnsItsPitchAndKeepsThePitchInRange)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    Gob target("body");
    target.SetPosition(2.0f, 3.0f, 0.0f);
    CBehaviorPlayerCamera player(camera.get(), &target, 4.0f, 3.0f);
    EXPECT_EQ(player.GetType(), 4206);
    EXPECT_EQ(player.GetCameraHeight(), 2.0f) << "at most 2";
    EXPECT_EQ(player.GetPitch(), 82.0f) << "the reset clamps the pitch into range";
    camera->SetController(&player, false);
    camera->SetPosition({2.0f, -5.0f, 2.0f});

    // No input: a pitch of 100 falls to 82 in 18/35 s and stays there.
    player.SetPitch(100.0f);
    for (int frame = 0; frame < 18; ++frame)
        ASSERT_TRUE(player.Update(1.0f / 35.0f));
    EXPECT_NEAR(player.GetPitch(), 82.0f, 1e-3f);
    player.Update(1.0f / 35.0f);
    EXPECT_EQ(player.GetPitch(), 82.0f);

    // The heading always points at the anchor, wherever the spring has put the camera.
    for (int frame = 0; frame < 10; ++frame)
    {
        player.Update(0.03f);
        Vector forward = camera->GetForward();
        Vector toAnchor = player.GetAnchor() - camera->GetPosition();
        forward.z = toAnchor.z = 0.0f;
        Vector::Normalize(forward);
        Vector::Normalize(toAnchor);
        EXPECT_GT(Vector::Dot(forward, toAnchor), 0.9999f);
    }

    // Mouse movement turns the pitch, never out of [82, 102.5].
    for (const float mouseY : {-500.0f, 500.0f})
    {
        player.HandleInput(0.0f, 0.0f, 0.0f, mouseY, 0.03f);
        player.Update(0.03f);
        EXPECT_GE(player.GetPitch(), 82.0f);
        EXPECT_LE(player.GetPitch(), 102.5f);
    }
    EXPECT_EQ(player.GetPitch(), 102.5f) << "the turn averages this and the last movement: 0 the second time";
    player.HandleInput(0.0f, 0.0f, 0.0f, 500.0f, 0.03f);
    player.Update(0.03f);
    EXPECT_EQ(player.GetPitch(), 82.0f);

    // The model goes: the camera lets go of the behaviour.
    camera->SetController(&player, false);
    {
        Gob other("other");
        player.Attach(nullptr, nullptr, &other, false);
    }
    player.Update(0.03f);
    EXPECT_EQ(camera->GetController(-1), nullptr);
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

TEST(CameraBehavior, TheFirstPersonViewTakesThePlayersModelOutOfTheWorldAndSeesFromAheadOfIt)
{
    std::unique_ptr<Scene> world(CreateScene("world"));
    IScene* const savedWorld = g_pScene;
    g_pScene = world.get();
    {
        std::unique_ptr<Camera> camera(CreateCamera("test"));
        camera->SetScene(world.get(), 3);
        Gob model("body");
        model.SetScene(world.get(), 0);
        model.SetPosition(2.0f, 3.0f, 0.0f);
        // Facing -x: the model's second axis turned a quarter to the left.
        Quaternion facing = Quaternion::FromAxisAngle(Vector{0, 0, 1}, 1.5707964f);
        model.SetOrientation(facing.w, facing.x, facing.y, facing.z);
        CBehaviorFirstPersonCamera view(camera->GetGob(), &model);
        camera->SetController(&view, false);

        view.Begin(90.0f);
        EXPECT_EQ(model.GetScene(), nullptr) << "the player's model is out of the world while the view is up";
        EXPECT_TRUE(view.Update(0.1f));
        // The model has no camera hook: its chest, a quarter unit along its facing.
        EXPECT_LT(Distance(camera->GetPosition(), {1.75f, 3.0f, CBehaviorCamera::kAimHeight}), 1e-5f);
        EXPECT_EQ(world->GetFocusPosition(), (Vector{2.0f, 3.0f, 0.0f}));

        Vector direction;
        EXPECT_TRUE(view.AlignPlayerWithCameraView(kCameraBehaviorRoom, direction));
        EXPECT_EQ(model.GetScene(), world.get()) << "back in the main scene";
        camera->SetPosition({0, 0, 0});
        view.Update(0.1f);
        EXPECT_EQ(camera->GetPosition(), (Vector{0, 0, 0})) << "an ended view leaves the camera alone";
        camera->SetController(nullptr, false);
    }
    g_pScene = savedWorld;
}

TEST(CameraBehavior, TheFreeCameraFliesAlongItsAxesClampsItsPitchAndAFrameLeavesIt)
{
    std::unique_ptr<Camera> camera(CreateCamera("test"));
    ASSERT_NE(camera, nullptr);
    Quaternion level;
    Quaternion::FromEulerDegrees(level, 0.0f, 90.0f, 0.0f);
    CBehaviorFreeCamera unanchored;
    camera->SetPosition({0, 0, 5});
    camera->SetOrientation(level);
    unanchored.HandleInput(1.0f, 1.0f, 3.0f, 3.0f, 0.1f, 1, *camera);
    EXPECT_EQ(camera->GetPosition(), (Vector{0, 0, 5})) << "nothing moves without the player's model";
    Gob model("anchor");
    CBehaviorFreeCamera free(nullptr, &model);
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
    // The look input turns the camera from where something else (a cutscene, a script) left it.
    Quaternion::FromEulerDegrees(level, 30.0f, 100.0f, 0.0f);
    camera->SetOrientation(level);
    free.HandleInput(0.0f, 0.0f, 0.5f, 0.1f, 0.1f, 0, *camera);
    EXPECT_NEAR(free.GetHeading(), 30.0f - 18.0f, 1e-3f);
    EXPECT_NEAR(free.GetPitch(), 100.0f - 3.6f, 1e-3f);
    const Vector before = camera->GetPosition();
    const Quaternion turned = camera->GetOrientation();
    StepOn(free, *camera, CCameraSubject{}, 0.5f);
    EXPECT_EQ(camera->GetPosition(), before);
    EXPECT_EQ(camera->GetOrientation().w, turned.w);
}

// ---- With the player creature ----------------------------------------------------------------------------

class PlayerCameraWorld : public camtest::CameraWorldTest
{
protected:
    void SetUp() override
    {
        CameraWorldTest::SetUp();
        m_pCamera.reset(CreateCamera("test"));
        ASSERT_NE(m_pCamera, nullptr);
        Player()->GetPositional()->SetPosition({2.0f, 3.0f, 0.0f});
    }
    void TearDown() override
    {
        m_pCamera.reset();
        CameraWorldTest::TearDown();
    }

    std::unique_ptr<Camera> m_pCamera;
};

TEST_F(PlayerCameraWorld, TheOrbitStartsWhereTheCameraStandsWeighsUpToFifteenAndWrapsItsHeading)
{
    Gob body("body");
    body.SetPosition(2.0f, 3.0f, 0.0f);
    CBehaviorPlayerCamera camera(m_pCamera.get(), &body, 4.0f, 2.0f);
    // East of the player: the first turn of the mouse starts there rather than at a fixed side.
    m_pCamera->SetPosition({6.0f, 3.0f, 2.0f});
    CPlayerCreature& player = *Player();
    player.m_bCameraOrbitInput = 1;
    camera.UpdateOrbit(0.0f, 0.0f);
    EXPECT_TRUE(camera.IsOrbiting());
    EXPECT_LT(Distance(camera.GetOrbitPosition(), {6.0f, 3.0f, 2.0f}), 1e-4f);
    camera.UpdateOrbit(90.0f, 0.0f);
    EXPECT_LT(Distance(camera.GetOrbitPosition(), {2.0f, -1.0f, 2.0f}), 1e-4f)
        << "a quarter turn about the player";

    // Twenty turned frames weigh 15; then it coasts for 14 frames and stops orbiting in the 15th.
    for (int frame = 2; frame < 20; ++frame)
        camera.UpdateOrbit(0.0f, 0.0f);
    EXPECT_EQ(camera.GetOrbitWeight(), 15.0f);
    player.m_bCameraOrbitInput = 0;
    for (int frame = 1; frame <= 14; ++frame)
    {
        camera.UpdateOrbit(0.0f, 0.0f);
        EXPECT_TRUE(camera.IsOrbiting()) << frame;
        EXPECT_EQ(camera.GetOrbitWeight(), std::max(15.0f - float(frame), 1.0f)) << frame;
    }
    camera.UpdateOrbit(0.0f, 0.0f);
    EXPECT_FALSE(camera.IsOrbiting());

    // While orbiting the heading is kept and wraps into [-180, 180].
    struct Case
    {
        float heading, movement, expected;
    } const cases[] = {{179.0f, -3.0f, -178.0f}, {-179.0f, 3.0f, 178.0f}, {10.0f, 20.0f, -10.0f}};
    player.m_bCameraOrbitInput = 1;
    camera.UpdateOrbit(0.0f, 0.0f);
    for (const Case& c : cases)
    {
        camera.SetOrbitHeading(c.heading);
        camera.UpdateOrbit(c.movement, 0.0f);
        EXPECT_FLOAT_EQ(camera.GetOrbitHeading(), c.expected) << c.heading << " - " << c.movement;
    }
}

TEST_F(PlayerCameraWorld, FromTheCombatCameraToThePlayerCameraTheTransitionEasesOverASecondInSineSteps)
{
    CCameraBehaviorManager& manager = MakeCameraManager();
    CBehaviorTransitionCamera& transition = *manager.GetTransitionCamera();
    CAreaCameraTrack settings; // no transition time of its own
    struct Case
    {
        int32_t from;
        float duration;
    } const cases[] = {{kCameraBehaviorCombat, 1.0f}, {kCameraBehaviorTrack, 0.3f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        // No room under the player: the switches record their kinds only.
        manager.ActivateBehavior(c.from, nullptr);
        manager.ActivateBehavior(kCameraBehaviorPlayer, nullptr);
        ASSERT_EQ(manager.GetPreviousType(), c.from);
        const Vector start{2.0f, 0.0f, 1.0f}, destination{2.0f, 1.0f, 1.0f};
        m_pCamera->SetPosition(start);
        transition.Start(destination, &settings, {2.0f, 3.0f, 1.0f}, m_pCamera.get(), nullptr);
        ASSERT_TRUE(transition.IsRunning());
        EXPECT_EQ(transition.GetDuration(), c.duration);
        EXPECT_EQ(transition.GetEasing(), 1);
    }

    // The second from the combat camera, in eight frames: each ends at the sine of its share of the way,
    // and the last on the destination.
    manager.ActivateBehavior(kCameraBehaviorCombat, nullptr);
    manager.ActivateBehavior(kCameraBehaviorPlayer, nullptr);
    m_pCamera->SetPosition({2.0f, 0.0f, 1.0f});
    transition.Start({2.0f, 1.0f, 1.0f}, &settings, {2.0f, 3.0f, 1.0f}, m_pCamera.get(), nullptr);
    m_pCamera->SetController(&transition, false);
    for (int frame = 1; frame <= 8; ++frame)
    {
        ASSERT_TRUE(transition.IsRunning()) << frame;
        transition.Update(0.125f);
        EXPECT_NEAR(m_pCamera->GetPosition().y, std::sin(float(frame) * 0.125f * 1.5707964f), 1e-5f) << frame;
    }
    EXPECT_FALSE(transition.IsRunning());
    EXPECT_EQ(m_pCamera->GetPosition(), (Vector{2.0f, 1.0f, 1.0f}));
    m_pCamera->SetController(nullptr, false);
}

TEST_F(PlayerCameraWorld, ThePlayersCombatTargetAsksForTheCombatCameraAndNoTargetForThePlayerCamera)
{
    CCameraBehaviorManager& manager = MakeCameraManager();
    CPlayerCreature& player = *Player();
    player.m_bInCombat = 1;
    CCombat combat;

    // A target held (chosen elsewhere) asks for the combat camera; choosing it framed it.
    player.SetCurrentTargetId(CreatureId(0));
    combat.UpdatePlayerTarget();
    EXPECT_EQ(manager.GetActiveType(), kCameraBehaviorCombat);
    manager.Update(0.1f);
    EXPECT_EQ(manager.GetRunningType(), kCameraBehaviorCombat);
    // Once it runs, the same target asks for nothing more.
    const int32_t previous = manager.GetPreviousType();
    combat.UpdatePlayerTarget();
    EXPECT_EQ(manager.GetPreviousType(), previous);

    player.SetCurrentTargetId(OBJECT_INVALID);
    combat.UpdatePlayerTarget();
    EXPECT_EQ(manager.GetActiveType(), kCameraBehaviorPlayer);
    EXPECT_EQ(manager.GetPreviousType(), kCameraBehaviorCombat);
    EXPECT_EQ(manager.GetCombatCamera()->GetSecondCombatant(), kInvalidObjectId) << "the player alone";
    manager.Update(0.1f);
    EXPECT_EQ(manager.GetRunningType(), kCameraBehaviorPlayer);

    // The first-person view is not interrupted by a new target.
    manager.SetCameraBehavior(kCameraBehaviorFirstPerson, nullptr);
    manager.Update(0.1f);
    ASSERT_EQ(manager.GetRunningType(), kCameraBehaviorFirstPerson);
    player.SetCurrentTargetId(CreatureId(1));
    combat.UpdatePlayerTarget();
    EXPECT_EQ(manager.GetActiveType(), kCameraBehaviorFirstPerson);
}

} // namespace
