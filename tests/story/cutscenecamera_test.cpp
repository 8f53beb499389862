// The cutscene camera on a camera of its own: timed moves, turns and field-of-view changes, the waits that
// hold a conversation, look-ats that lose their object, the queue of waypoint shots on the microsecond
// clock, and the dialog shot's memory of the pair it framed.
#include "story/cutscenecamera.h"

#include "platform/win32/system.h"
#include "scene/camera.h"
#include "story/cameraworld_fixture.h"
#include "story/dialogshot.h"
#include "world/camerawaypoint.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A level camera at the origin looking along +y with the heading `heading`.
std::unique_ptr<Camera> LevelCamera(float heading = 0.0f)
{
    std::unique_ptr<Camera> camera(CreateCamera("cutscene"));
    Quaternion q;
    camera->SetOrientation(Quaternion::FromEulerDegrees(q, heading, 90.0f, 0.0f));
    camera->SetFieldOfView(60.0f);
    return camera;
}

float HeadingOf(const ICamera& camera)
{
    return Vector::GetHeading(camera.GetForward());
}

TEST(CutsceneCamera, TimedMovesCoverTheirDistanceFrameByFrameAndNotInTheFrameThatEndsThem)
{
    struct Case
    {
        const char* what;
        int axis; // 0 up, 1 forward
        float distance;
        float time;
        bool accelerate;
        std::vector<float> expected; // the moved coordinate after each frame of 0.5 s
    } const cases[] = {
        {"4 units over 2 s: 2 u/s, the fourth frame ends it where it stands",
         0,
         4.0f,
         2.0f,
         false,
         {1, 2, 3, 3}},
        {"accelerating: faster through the first half, braking through the second",
         0,
         4.0f,
         2.0f,
         true,
         {1, 3, 4, 4}},
        {"a negative forward distance moves back along the view at |d| / t",
         1,
         -3.0f,
         1.5f,
         false,
         {-1, -2, -2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Camera> camera = LevelCamera();
        CBehaviorCutsceneCamera cutscene(camera.get(), kInvalidObjectId);
        const uint32_t bit = c.axis == 0 ? kCutsceneMoveUp : kCutsceneMoveForward;
        if (c.axis == 0)
            cutscene.MoveUp(c.distance, c.time, false, c.accelerate);
        else
            cutscene.MoveForward(c.distance, c.time, false, c.accelerate);
        EXPECT_EQ(cutscene.GetFlags(), bit);
        for (size_t frame = 0; frame < c.expected.size(); ++frame)
        {
            EXPECT_FALSE(cutscene.Update(0.5f));
            const Vector p = camera->GetPosition();
            EXPECT_NEAR(c.axis == 0 ? p.z : p.y, c.expected[frame], 1e-4f) << "frame " << frame;
        }
        EXPECT_EQ(cutscene.GetFlags(), 0u) << "ended";
    }

    // At once: on the point itself, whatever the stop distance.
    std::unique_ptr<Camera> camera = LevelCamera();
    CBehaviorCutsceneCamera cutscene(camera.get(), kInvalidObjectId);
    cutscene.MoveToPoint({5, 6, 7}, 2.0f, 0.0f, true, false);
    EXPECT_EQ(camera->GetPosition(), (Vector{5, 6, 7}));
    EXPECT_EQ(cutscene.GetFlags(), 0u);
    EXPECT_EQ(cutscene.GetPendingWaitCount(), 0) << "no wait without a motion";
}

TEST(CutsceneCamera, ATurnAtOnceRaisesTheHeadingAndATimedTurnGoesTheOtherWay)
{
    std::unique_ptr<Camera> camera = LevelCamera(10.0f);
    CBehaviorCutsceneCamera cutscene(camera.get(), kInvalidObjectId);
    cutscene.Turn(30.0f, 0.0f, false, false, false);
    EXPECT_NEAR(HeadingOf(*camera), 40.0f, 1e-3f);

    // -30 degrees a second about the world's vertical; the frame that ends it does not turn.
    cutscene.Turn(30.0f, 1.0f, false, false, false);
    const float expected[] = {32.5f, 25.0f, 17.5f, 17.5f};
    for (float heading : expected)
    {
        cutscene.Update(0.25f);
        EXPECT_NEAR(HeadingOf(*camera), heading, 1e-3f);
    }
    EXPECT_EQ(cutscene.GetFlags(), 0u);
    EXPECT_EQ(cutscene.m_Turn.m_bRelative, 1) << "a finished turn is relative again";
}

TEST(CutsceneCamera, TheFieldOfViewRunsOneFrameLongerThanATurnAndMinusOneRestoresTheDefault)
{
    std::unique_ptr<Camera> camera = LevelCamera();
    CBehaviorCutsceneCamera cutscene(camera.get(), kInvalidObjectId);
    ASSERT_EQ(cutscene.GetDefaultFieldOfView(), 60.0f);
    cutscene.ChangeFieldOfView(10.0f, 2.0f, false, false);
    cutscene.Pitch(8.0f, 2.0f, false, false);
    // 5 degrees a second narrower; the frame that brings the time to exactly 0 still changes it.
    const float fov[] = {57.5f, 55.0f, 52.5f, 50.0f, 50.0f};
    const uint32_t flags[] = {0x50, 0x50, 0x50, 0x40, 0};
    for (int frame = 0; frame < 5; ++frame)
    {
        cutscene.Update(0.5f);
        EXPECT_NEAR(camera->GetFieldOfView(), fov[frame], 1e-4f) << frame;
        EXPECT_EQ(cutscene.GetFlags(), flags[frame]) << frame;
    }
    cutscene.SetFieldOfView(-1.0f, 0.0f, false, false);
    EXPECT_EQ(camera->GetFieldOfView(), 60.0f);
}

TEST(CutsceneCamera, AShakeNeverAccumulatesAndLeavesTheCameraWhereItWasWhenItEnds)
{
    std::unique_ptr<Camera> camera = LevelCamera(20.0f);
    CBehaviorCutsceneCamera cutscene(camera.get(), kInvalidObjectId);
    const Quaternion start = camera->GetOrientation();
    cutscene.StartShake(1, 0, 300);
    bool shook = false;
    for (int frame = 0; frame < 12; ++frame)
    {
        cutscene.Update(0.033f);
        const float heading = HeadingOf(*camera);
        // Each frame shows only this frame's offsets (never more than 0.7 degrees) on the 20-degree heading.
        EXPECT_NEAR(heading, 20.0f, 0.7f) << frame;
        shook = shook || std::fabs(heading - 20.0f) > 1e-3f;
    }
    EXPECT_TRUE(shook);
    EXPECT_FALSE(cutscene.IsShaking());
    cutscene.Update(0.033f);
    const Quaternion end = camera->GetOrientation();
    EXPECT_NEAR(std::fabs(end.w * start.w + end.x * start.x + end.y * start.y + end.z * start.z), 1.0f, 1e-5f)
        << "back on its own orientation";
}

TEST(CutsceneCamera, AQueuedShotPlaysAtOnceAndTheNextFollowsAfterTheWholeSecondsOfItsTime)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    {
        std::unique_ptr<Camera> camera = LevelCamera();
        CBehaviorCutsceneCamera cutscene(camera.get(), kInvalidObjectId);
        CCutsceneShotQueue& queue = *cutscene.GetShotQueue();
        cutscene.ApplyCameraWaypoint(101, 2.9f, true, false);
        cutscene.ApplyCameraWaypoint(102, 1.0f, true, false);
        EXPECT_EQ(queue.GetCount(), 2) << "queued, nothing applied";
        cutscene.Update(0.033f);
        EXPECT_EQ(queue.GetCount(), 1) << "an idle queue plays its first shot in the next frame";
        clock.AdvanceMilliseconds(1999);
        cutscene.Update(0.033f);
        EXPECT_EQ(queue.GetCount(), 1) << "2.9 s counts as 2 whole seconds";
        clock.AdvanceMilliseconds(1);
        cutscene.Update(0.033f);
        EXPECT_EQ(queue.GetCount(), 0);

        // A time that is not a number waits no time at all; one far beyond a day waits a day.
        cutscene.ApplyCameraWaypoint(103, std::nanf(""), true, false);
        cutscene.ApplyCameraWaypoint(104, 1e30f, true, false);
        cutscene.ApplyCameraWaypoint(105, 0.0f, true, false);
        clock.AdvanceMilliseconds(1000);
        cutscene.Update(0.033f);
        cutscene.Update(0.033f);
        EXPECT_EQ(queue.GetCount(), 1);
        EXPECT_EQ(queue.GetNextTime(), GameObjectServices::Microseconds() + 86400ull * 1000000ull);

        cutscene.Reinitialize(camera.get(), kInvalidObjectId);
        EXPECT_EQ(cutscene.GetShotQueue()->GetCount(), 0) << "re-initialised with an empty queue";
    }
    SetPlatformClock(nullptr);
}

TEST(DialogShotHash, AnEmptyNameHashesAsTheStandInTextAndSumsWrapWithoutOverflow)
{
    EXPECT_EQ(DialogShotNameHash(""), DialogShotNameHash("WTFOMGLOL!!!11ONE!"));
    EXPECT_EQ(DialogShotNameHash(nullptr), DialogShotNameHash("WTFOMGLOL!!!11ONE!"));
    // 'a' x (1 + 1) + 'b' x (10 + 1).
    EXPECT_EQ(DialogShotNameHash("ab"), 97u * 2u + 98u * 11u);
    // A long name: the powers of ten pass 2^32 and wrap (checked against a 64-bit sum cut to 32 bits).
    const std::string name = "cv_heron_talk_long";
    uint64_t sum = 0, power = 1;
    for (char c : name)
    {
        sum += uint64_t(uint8_t(c)) * (power + 1);
        power *= 10;
    }
    EXPECT_EQ(DialogShotNameHash(name.c_str()), uint32_t(sum));

    struct Case
    {
        int32_t counter;
        uint32_t hash;
        int32_t expected;
    } const cases[] = {
        {15221, 1000, 16221},
        {15221, uint32_t(-20000), 4779},
        // The sum's magnitude cannot be an int: it stays the smallest int, as stored counters have it.
        {INT_MAX, 1, INT_MIN},
        {INT_MIN, 0, INT_MIN},
        {-5, 2, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogShotSeedCounter(c.counter, c.hash), c.expected) << c.counter << " + " << c.hash;
}

// ---- With game objects ----------------------------------------------------------------------------------

class CutsceneCameraWorld : public camtest::CameraWorldTest
{
protected:
    void SetUp() override
    {
        CameraWorldTest::SetUp();
        m_pCamera = LevelCamera();
    }
    void TearDown() override
    {
        m_pCamera.reset();
        CameraWorldTest::TearDown();
    }

    // Makes the creature own its conversation, so that camera waits hold it.
    CGameObject_AI& OwnConversation(uint32_t slot)
    {
        CGameObject_AI& ai = *Creature(slot)->GetAI();
        ai.SetConversationOwner(CreatureId(slot));
        return ai;
    }

    std::unique_ptr<Camera> m_pCamera;
};

TEST_F(CutsceneCameraWorld, WaitedMotionsHoldTheConversationUntilEachHasEnded)
{
    CGameObject_AI& ai = OwnConversation(0);
    CBehaviorCutsceneCamera cutscene(m_pCamera.get(), CreatureId(0));
    ASSERT_EQ(cutscene.GetWaitOwner(), Creature(0));

    cutscene.MoveUp(1.0f, 0.5f, true, false);
    cutscene.Pitch(10.0f, 1.0f, true, false);
    EXPECT_EQ(ai.m_nConversationBusy, 2);
    EXPECT_EQ(cutscene.GetPendingWaitCount(), 2);
    cutscene.Update(0.5f);
    EXPECT_EQ(ai.m_nConversationBusy, 1) << "the move ended";
    cutscene.Update(0.5f);
    EXPECT_EQ(ai.m_nConversationBusy, 0) << "the pitch ended";
    EXPECT_EQ(cutscene.GetPendingWaitBits(), 0u);

    // A new wait on the same bit replaces the old one; stopping a motion does not end its wait.
    cutscene.MoveUp(1.0f, 2.0f, true, false);
    cutscene.MoveUp(1.0f, 2.0f, true, false);
    EXPECT_EQ(ai.m_nConversationBusy, 1);
    EXPECT_EQ(cutscene.GetPendingWaitCount(), 1);
    cutscene.StopAllMotions();
    cutscene.Update(0.5f);
    EXPECT_EQ(ai.m_nConversationBusy, 1);

    // An owner that is not its own conversation's owner counts the wait but holds nothing.
    ai.SetConversationOwner(CreatureId(1));
    cutscene.Pitch(10.0f, 1.0f, true, false);
    EXPECT_EQ(ai.m_nConversationBusy, 1);
    EXPECT_EQ(cutscene.GetPendingWaitCount(), 2);

    // The owner leaving the game while a wait is pending: the camera forgets it rather than reach it.
    Campaign()->GetObjectStorage()->DeleteObject(CreatureId(0));
    cutscene.Update(1.0f);
    EXPECT_EQ(cutscene.GetWaitOwner(), nullptr);
    cutscene.MoveUp(1.0f, 1.0f, true, false);
}

TEST_F(CutsceneCameraWorld, ALookAtWhoseObjectIsGoneAimsAtTheHeightOffsetAboveTheOrigin)
{
    Place(0, {0, 10, 0});
    CBehaviorCutsceneCamera cutscene(m_pCamera.get(), kInvalidObjectId);
    m_pCamera->SetPosition({0, 0, 1.5f});
    ASSERT_TRUE(cutscene.LookAtObject(CreatureId(0), 0.0f, 0.0f, 0, false));
    EXPECT_EQ(cutscene.GetLookPoint(), (Vector{0, 10, 1.5f})) << "a creature is aimed at 1.5 up";

    // The creature moves: the look keeps following after it has arrived.
    Place(0, {10, 0, 0});
    cutscene.Update(0.1f);
    EXPECT_NEAR(HeadingOf(*m_pCamera), -90.0f, 1e-3f);

    // A failed look-at during a running one hands it its object, offset and mode.
    EXPECT_FALSE(cutscene.LookAtObject(0x7123456u, 0.0f, 2.0f, 0, false));
    EXPECT_EQ(cutscene.GetFlags(), uint32_t(kCutsceneLookAtObject));
    m_pCamera->SetPosition({0, -4, 2.0f});
    cutscene.Update(0.1f);
    EXPECT_EQ(cutscene.GetLookPoint(), (Vector{0, 0, 2.0f}));
    EXPECT_NEAR(HeadingOf(*m_pCamera), 0.0f, 1e-3f);

    // Likewise when the object itself leaves the game.
    ASSERT_TRUE(cutscene.LookAtObject(CreatureId(1), 0.0f, 3.0f, 0, false));
    Campaign()->GetObjectStorage()->DeleteObject(CreatureId(1));
    cutscene.Update(0.1f);
    EXPECT_EQ(cutscene.GetLookPoint(), (Vector{0, 0, 3.0f}));
}

TEST_F(CutsceneCameraWorld, AWaypointShotMovesTurnsAndZoomsTheCameraAndClearsTheDialogSide)
{
    CGameObject* object = Campaign()->GetSlotObject(kObjectTypeCameraWaypoint, 0);
    CCameraWaypoint* waypoint = object->AsCameraWaypoint();
    waypoint->GetPositional()->SetPosition({3, 4, 5});
    waypoint->GetPositional()->SetOrientationVector({-1, 0, 0});
    waypoint->m_fFieldOfView = 40.0f;
    CBehaviorCutsceneCamera cutscene(m_pCamera.get(), kInvalidObjectId);
    cutscene.m_nSide = 2;
    cutscene.ApplyCameraWaypoint(waypoint->GetObjectId(), 0.0f, false, false);
    EXPECT_EQ(m_pCamera->GetPosition(), (Vector{3, 4, 5}));
    EXPECT_NEAR(HeadingOf(*m_pCamera), 90.0f, 1e-3f) << "faces the waypoint's facing";
    EXPECT_EQ(m_pCamera->GetFieldOfView(), 40.0f);
    EXPECT_EQ(cutscene.GetSide(), 0);

    // A waypoint without a field of view (read as 0) moves the camera but keeps its field of view.
    waypoint->m_fFieldOfView = 0.0f;
    waypoint->GetPositional()->SetPosition({1, 1, 1});
    cutscene.ApplyCameraWaypoint(waypoint->GetObjectId(), 0.0f, false, false);
    EXPECT_EQ(m_pCamera->GetPosition(), (Vector{1, 1, 1}));
    EXPECT_EQ(m_pCamera->GetFieldOfView(), 40.0f);

    // Not a camera waypoint: nothing applied, the side still cleared.
    cutscene.m_nSide = 1;
    cutscene.ApplyCameraWaypoint(CreatureId(0), 0.0f, false, false);
    EXPECT_EQ(m_pCamera->GetPosition(), (Vector{1, 1, 1}));
    EXPECT_EQ(cutscene.GetSide(), 0);
}

TEST_F(CutsceneCameraWorld, AWaypointKeepsItsFieldOfViewAndMicrophoneDistanceOnlyWhenNotZero)
{
    CCameraWaypoint saved;
    saved.m_fFieldOfView = 0.0f;
    saved.m_fMicDistance = 7.5f;
    const vesktest::Bytes image =
        objtest::SaveImage([&](CResGFF* gff, CResStruct* top) { return saved.Save(gff, top); });
    auto gff = objtest::Parse(image);
    CResStruct top;
    gff->GetTopLevelStruct(&top);
    EXPECT_EQ(gff->GetFieldType(&top, "FieldOfView", 0), -1) << "a zero field of view is not written";
    CCameraWaypoint loaded;
    ASSERT_EQ(loaded.Load(gff.get(), &top), 1);
    EXPECT_EQ(loaded.m_fFieldOfView, 0.0f) << "absent: 0, not the constructor's 45";
    EXPECT_EQ(loaded.m_fMicDistance, 7.5f);
}

TEST_F(CutsceneCameraWorld, TheSamePairInTheSameRolesReusesThePoseTwiceThenGetsANewShot)
{
    Place(0, {0, 0, 0});
    Place(1, {4, 0, 0});
    Creature(0)->GetPositional()->SetOrientationVector({1, 0, 0});
    Creature(1)->GetPositional()->SetOrientationVector({-1, 0, 0});
    CBehaviorCutsceneCamera cutscene(m_pCamera.get(), kInvalidObjectId);
    const uint32_t a = CreatureId(0), b = CreatureId(1);
    const char c = kDialogShotAuto;

    // The pair stands 4 apart, so the automatic choice never takes type 1 (which swaps the roles).
    ASSERT_EQ(cutscene.DialogShot(c, c, c, 0.0f, false, a, b), 1);
    EXPECT_EQ(cutscene.GetShotCounter(),
              DialogShotSeedCounter(CBehaviorCutsceneCamera::kFirstShotCounter, DialogShotNameHash("")) + 1)
        << "no conversation name: the first shot seeds the counter with the stand-in text's hash";
    const Vector pose = m_pCamera->GetPosition();
    EXPECT_NE(cutscene.GetSide(), 0);

    for (int repeat = 1; repeat <= 2; ++repeat)
    {
        m_pCamera->SetPosition({99, 99, 99});
        cutscene.m_nShotCounter = 400; // choice 0: type 2
        EXPECT_EQ(cutscene.DialogShot(c, c, c, 0.0f, false, a, b), 1);
        EXPECT_EQ(cutscene.GetRepeatCount(), repeat);
        EXPECT_EQ(m_pCamera->GetPosition(), pose) << "the saved pose again";
    }
    m_pCamera->SetPosition({99, 99, 99});
    cutscene.m_nShotCounter = 400;
    EXPECT_EQ(cutscene.DialogShot(c, c, c, 0.0f, false, a, b), 1);
    EXPECT_EQ(cutscene.GetRepeatCount(), 0) << "a new shot";
    EXPECT_NE(m_pCamera->GetPosition(), (Vector{99, 99, 99}));

    // An explicit type never reuses.
    m_pCamera->SetPosition({99, 99, 99});
    cutscene.DialogShot(2, 2, 1, 0.0f, false, a, b);
    EXPECT_EQ(cutscene.GetRepeatCount(), 0);
    EXPECT_NE(m_pCamera->GetPosition(), (Vector{99, 99, 99}));
}

TEST_F(CutsceneCameraWorld, ABlockedViewTriesOneFallbackAndNoMoreUntilAViewIsClearAgain)
{
    Place(0, {0, 0, 0});
    Place(1, {4, 0, 0});
    Player()->GetPositional()->SetPosition({-50, -50, 0}); // out of the way
    CBehaviorCutsceneCamera cutscene(m_pCamera.get(), kInvalidObjectId);
    const uint32_t a = CreatureId(0), b = CreatureId(1);
    ASSERT_EQ(cutscene.DialogShot(2, 2, 1, 0.0f, false, a, b), 1) << "no area: nothing blocks";
    const Vector shot = m_pCamera->GetPosition();

    // An active creature half way between the camera and the speaker hides him.
    MakeActiveArea();
    CGameObject* blocker = Creature(2);
    blocker->SetFlags(blocker->GetFlags() | OBJECT_FLAG_ACTIVE);
    Place(2, shot * 0.5f);
    EXPECT_EQ(cutscene.DialogShot(2, 2, 1, 0.0f, false, a, b), 0);
    EXPECT_EQ(cutscene.GetFallbackGuard(), 1) << "the fallback was tried";
    EXPECT_EQ(cutscene.DialogShot(2, 2, 1, 0.0f, false, a, b), 0);
    EXPECT_EQ(cutscene.GetFallbackGuard(), 1) << "and is not tried again while the view stays blocked";
    EXPECT_EQ(cutscene.m_anPreviousPair[0], a) << "the blocked shot is remembered";

    // The framed pair never blocks itself; a clear view ends the guard.
    Place(2, {50, 50, 0});
    EXPECT_EQ(cutscene.DialogShot(2, 2, 1, 0.0f, false, a, b), 1);
    EXPECT_EQ(cutscene.GetFallbackGuard(), 0);
}

TEST_F(CutsceneCameraWorld, ACharacterTalkingToHimselfIsFramedAlongHisFacingAndMissingOnesGiveNoShot)
{
    Place(0, {2, 2, 0});
    Creature(0)->GetPositional()->SetOrientationVector({0, 1, 0});
    CBehaviorCutsceneCamera cutscene(m_pCamera.get(), kInvalidObjectId);
    const uint32_t a = CreatureId(0);
    // Type 3: on the line, looking back at him; size 6 frames his whole head.
    EXPECT_EQ(cutscene.DialogShot(3, 6, 0, 0.0f, false, a, a), 1);
    EXPECT_NEAR(cutscene.m_vLineVector.y, 1.4f, 1e-5f);
    const Vector p = m_pCamera->GetPosition();
    EXPECT_NEAR(p.x, 2.0f, 1e-3f) << "on the line of his facing";
    EXPECT_GT(p.y, 2.0f) << "in front of him";

    const Vector before = m_pCamera->GetPosition();
    EXPECT_EQ(cutscene.DialogShot(3, 6, 0, 0.0f, false, a, 0x7123456u), 0);
    EXPECT_EQ(cutscene.DialogShot('c', 'c', 'c', 0.0f, false, kInvalidObjectId, kInvalidObjectId), 0)
        << "no conversation and no characters";
    EXPECT_EQ(m_pCamera->GetPosition(), before);
}

} // namespace
