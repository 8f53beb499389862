// The cutscene camera's script commands run by assembled code: arguments popped in script order with their
// optional tails, what each command does to the player's cutscene camera, the results pushed, and what the
// commands do outside a cutscene. The sample conversation's camera script is run as the game ships it.
#include "objectfromint.h"
#include "scene/camera.h"
#include "story/camerabehaviormanager.h"
#include "story/cameraworld_fixture.h"
#include "story/cutscenecamera.h"
#include "support/testpaths.h"
#include "world/camerawaypoint.h"
#include "writers/scriptassembler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{

// Runs small assembled byte code programs against the player's cutscene camera and checks both the
// camera and the machine's stack afterwards. SetUp gives the machine its command table, makes the
// camera manager and opens a cutscene. The tests build source from the string helpers, hand it to
// RunDirect, then read the camera or pop the results. The campaign's cutscene depth is the shared
// switch: at 1 the commands act, at 0 they only pop their arguments or push defaults. The last
// test goes through RunScript instead, with whole scripts read from the content directory.
class CameraCommandsTest : public camtest::CameraWorldTest
{
protected:
    // The command table is replaced before it is attached, since AttachCommands gets the raw
    // pointer of the table now in place. The depth goes to 1 last, so every test starts inside a
    // cutscene and has to set 0 itself to leave it.
    void SetUp() override
    {
        CameraWorldTest::SetUp();
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        MakeCameraManager();
        // A fatal failure here makes gtest skip the test body, so the tests use CutsceneCamera()
        // without checking it again.
        ASSERT_NE(CutsceneCamera(), nullptr);
        Camera()->SetPosition({0, 0, 0});
        Quaternion level;
        Camera()->SetOrientation(Quaternion::FromEulerDegrees(level, 0.0f, 90.0f, 0.0f));
        Campaign()->m_nCutsceneDepth = 1;
    }
    // The depth returns to 0 before the base class takes the world down, so teardown does not run
    // inside a cutscene, even when a test stopped early at an ASSERT.
    void TearDown() override
    {
        Campaign()->m_nCutsceneDepth = 0;
        CameraWorldTest::TearDown();
    }

public:
    // These helpers are public because the check functions in the case table reach them through a
    // CameraCommandsTest reference. Inside a TEST_F body, which is a derived class, protected
    // members cannot be used through a reference to the base.
    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }
    CBehaviorCutsceneCamera* CutsceneCamera() { return Campaign()->GetPlayerCutsceneCamera(); }
    ICamera* Camera() { return Campaign()->GetCamera(); }

    // Runs byte code outside any script (so that the stack it leaves can be read): 0 when it ran to the end
    // of the code, else its error code.
    int32_t RunDirect(const std::string& source)
    {
        // The assembled code has no Return, so the machine runs off its end and reports a bad
        // address. That counts as success only when the address, updated by the run, equals the
        // code size. A bad address anywhere else is passed on as an error.
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        const int32_t result = Machine()->RunByteCode(address, code.data(), int32_t(code.size()));
        return result == VM_ERROR_BAD_ADDRESS && address == int32_t(code.size()) ? 0 : result;
    }
    // std::to_string writes six decimals, so 0.5 becomes 0.500000 and reaches the machine exactly,
    // while anything finer than a millionth would be lost.
    static std::string Float(float value) { return "PushConstant float " + std::to_string(value) + "\n"; }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    // The components are pushed x, y, z, which leaves z on top, unlike separate arguments, which
    // go last first. The three floats count as one argument: a vector, two floats and an int make
    // Call(185, 4).
    static std::string Vec(const Vector& v) { return Float(v.x) + Float(v.y) + Float(v.z); }
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }
};

TEST_F(CameraCommandsTest, EachCommandPopsItsArgumentsInScriptOrderAndDrivesTheCamera)
{
    // Arguments are pushed last first, so that the first in script order is popped first.
    struct Case
    {
        const char* what;
        std::string code;
        std::function<void(CameraCommandsTest&)> check;
    } const cases[] = {
        {"185 with a stop distance and no time: on the point",
         Int(1) + Float(0) + Float(2) + Vec({1, 2, 3}) + Call(185, 4),
         [](CameraCommandsTest& t) {
             // The camera lands on the point itself although 2 was passed as the stop distance;
             // with a time of 0 the move is complete as soon as the code has run.
             EXPECT_EQ(t.Camera()->GetPosition(), (Vector{1, 2, 3}));
         }},
        {"185 with accelerate (n = 5) over 2 s",
         Int(1) + Int(0) + Float(2) + Float(0) + Vec({0, 8, 0}) + Call(185, 5),
         [](CameraCommandsTest& t)
         {
             EXPECT_EQ(t.CutsceneCamera()->GetFlags(), uint32_t(kCutsceneMoveToPoint));
             EXPECT_EQ(t.CutsceneCamera()->m_MoveTo.m_bAccelerate, 1);
             // The way from the origin to (0, 8, 0) is 8 long and takes 2 s. Speeding up for the
             // first second and braking for the next, each over 4 units, needs 4 * 8 / (2 * 2) =
             // 8.
             EXPECT_FLOAT_EQ(t.CutsceneCamera()->m_MoveTo.m_fAcceleration, 8.0f);
         }},
        {"192 up by 2 at once", Int(0) + Float(0) + Float(2) + Call(192, 3),
         [](CameraCommandsTest& t) {
             EXPECT_EQ(t.Camera()->GetPosition(), (Vector{0, 0, 2}));
         }},
        {"193 turns by 30 about the vertical at once", Int(0) + Float(0) + Float(30) + Call(193, 3),
         [](CameraCommandsTest& t)
         { EXPECT_NEAR(Vector::GetHeading(t.Camera()->GetForward()), 30.0f, 1e-3f); }},
        {"210 narrows by 10 at once", Int(0) + Float(0) + Float(10) + Call(210, 3),
         [](CameraCommandsTest& t) {
             EXPECT_FLOAT_EQ(t.Camera()->GetFieldOfView(),
                             t.CutsceneCamera()->GetDefaultFieldOfView() - 10.0f);
         }},
        {"242 with -1 over 1 s, waited, accelerating", Int(1) + Int(1) + Float(1) + Float(-1) + Call(242, 4),
         [](CameraCommandsTest& t)
         {
             // The change takes 1 s and no time passes between the run and this check, so its flag
             // is still set.
             EXPECT_EQ(t.CutsceneCamera()->GetFlags(), uint32_t(kCutsceneSetFov));
             EXPECT_EQ(t.CutsceneCamera()->m_Fov.m_bAccelerate, 1);
         }},
        {"184 in its short form (n = 3)", Int(0) + Float(0) + scripttest::ObjectFromInt(0) + Call(184, 3),
         [](CameraCommandsTest& t)
         {
             EXPECT_EQ(t.CutsceneCamera()->m_nLookObject, 0u);
             // The argument count decides how the list is read: with 3 the third argument is an
             // int, with 5 the third is the float height offset and the mode comes fourth.
             EXPECT_EQ(t.CutsceneCamera()->m_nLookMode, 0);
         }},
        {"184 in its long form (n = 5)",
         Int(0) + Int(2) + Float(0.5f) + Float(0) + scripttest::ObjectFromInt(0) + Call(184, 5),
         [](CameraCommandsTest& t)
         {
             EXPECT_EQ(t.CutsceneCamera()->m_nLookMode, 2);
             EXPECT_FLOAT_EQ(t.CutsceneCamera()->m_fLookHeightOffset, 0.5f);
         }},
        {"187 orbits the point", Float(3) + Vec({0, 5, 0}) + Call(187, 2),
         [](CameraCommandsTest& t)
         {
             EXPECT_EQ(t.CutsceneCamera()->GetFlags(), uint32_t(kCutsceneOrbit));
             EXPECT_EQ(t.CutsceneCamera()->m_vOrbitCentre, (Vector{0, 5, 0}));
         }},
        {"246 with queue: the shot waits in the queue",
         Int(1) + Float(2) + scripttest::ObjectFromInt(0) + Call(246, 3),
         [](CameraCommandsTest& t) { EXPECT_EQ(t.CutsceneCamera()->GetShotQueue()->GetCount(), 1); }},
        {"246 with no object does nothing", Int(1) + Float(2) + scripttest::ObjectFromInt(-1) + Call(246, 3),
         [](CameraCommandsTest& t) { EXPECT_EQ(t.CutsceneCamera()->GetShotQueue()->GetCount(), 0); }},
        {"238 stops every motion", Float(3) + Vec({0, 5, 0}) + Call(187, 2) + Call(238, 0),
         [](CameraCommandsTest& t) { EXPECT_EQ(t.CutsceneCamera()->GetFlags(), 0u); }},
    };
    // Each case starts from the same camera: no motion, at the origin, level, with the default
    // field of view. The table relies on this. The first 246 case leaves one shot in the queue and
    // the next one expects none, and the 210 case measures from the default field of view.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CutsceneCamera()->Reinitialize(Camera(), kInvalidObjectId);
        CutsceneCamera()->StopAllMotions();
        Camera()->SetPosition({0, 0, 0});
        Quaternion level;
        Camera()->SetOrientation(Quaternion::FromEulerDegrees(level, 0.0f, 90.0f, 0.0f));
        Camera()->SetFieldOfView(CutsceneCamera()->GetDefaultFieldOfView());
        ASSERT_EQ(RunDirect(c.code), 0);
        c.check(*this);
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0) << "every argument popped";
        // The EXPECT above does not stop the loop, so leftovers of a failed case are dropped
        // before they can be popped as arguments of the next.
        Machine()->m_Stack.ClearStack();
    }
}

TEST_F(CameraCommandsTest, QueriesPushTheCameraOrTheirDefaultsOutsideACutsceneAndPopsThatFailEndTheScript)
{
    Camera()->SetPosition({1, 2, 3});
    CutsceneCamera()->m_nRelativeSide = 2;
    struct Case
    {
        int32_t depth;
        Vector position;
        Vector forward;
        int32_t side;
    } const cases[] = {
        {1, {1, 2, 3}, {0, 1, 0}, 2},
        {0, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Campaign()->m_nCutsceneDepth = c.depth;
        // The four results lie on the stack in call order, so they are popped in reverse: speaker
        // from 354, side from 352, position from 356 and forward from 357.
        ASSERT_EQ(RunDirect(Call(357, 0) + Call(356, 0) + Call(352, 0) + Call(354, 0)), 0);
        uint32_t speaker = 0;
        // Starts at a value no row expects, so a pop that wrote nothing cannot pass for the
        // default 0.
        int32_t side = -1;
        Vector position, forward;
        ASSERT_NE(Machine()->PopObject(speaker), 0);
        ASSERT_NE(Machine()->PopInteger(side), 0);
        ASSERT_NE(Machine()->PopVector(position), 0);
        ASSERT_NE(Machine()->PopVector(forward), 0);
        EXPECT_EQ(speaker, kInvalidObjectId) << "no wait owner, or no cutscene";
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(position, c.position);
        // Only y is compared: the level camera looks along +y, giving 1 inside a cutscene and 0
        // from the zero vector outside one.
        EXPECT_NEAR(forward.y, c.forward.y, 1e-5f);
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0);
    }

    // Inside one, 342 with the two characters makes the shot and pushes its answer (nothing blocks the view
    // without an active area).
    Campaign()->m_nCutsceneDepth = 1;
    Campaign()->GetSlotObject(kObjectTypeCreature, 1)->GetPositional()->SetPosition({4, 0, 0});
    // Read from the right, this is script order: three ints, a float, an int, then creature 0 and
    // creature 1. The pair is remembered in that same order.
    const std::string shot = scripttest::ObjectFromInt(CreatureId(1)) +
                             scripttest::ObjectFromInt(CreatureId(0)) + Int(0) + Float(0) + Int(1) + Int(2) +
                             Int(2) + Call(342, 7);
    ASSERT_EQ(RunDirect(shot), 0);
    int32_t answer = -1;
    ASSERT_NE(Machine()->PopInteger(answer), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(CutsceneCamera()->m_anPreviousPair[0], CreatureId(0));
    EXPECT_EQ(CutsceneCamera()->m_anPreviousPair[1], CreatureId(1));
    Campaign()->m_nCutsceneDepth = 0;
    Camera()->SetPosition({1, 2, 3});
    // Cleared as a marker: a shot would store creature 1 here, as the run above did, so finding it
    // still invalid later shows that none was made.
    CutsceneCamera()->m_anPreviousPair[1] = kInvalidObjectId;

    // Outside a cutscene 342 pushes 0 without a shot, and the motions pop their arguments and do nothing.
    CutsceneCamera()->m_anPreviousPair[0] = CreatureId(0);
    // Both commands run in one program on purpose. The 0 pushed by 342 lies beneath the three
    // arguments of 192, so it can be popped afterwards only if 192 took exactly its own.
    ASSERT_EQ(RunDirect(scripttest::ObjectFromInt(CreatureId(1)) + scripttest::ObjectFromInt(CreatureId(0)) +
                        Int(0) + Float(0) + Int(99) + Int(99) + Int(99) + Call(342, 7) + Int(0) + Float(0) +
                        Float(2) + Call(192, 3)),
              0);
    answer = -1;
    ASSERT_NE(Machine()->PopInteger(answer), 0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(CutsceneCamera()->m_anPreviousPair[1], kInvalidObjectId) << "no dialog shot was made";
    EXPECT_EQ(Camera()->GetPosition(), (Vector{1, 2, 3}));

    // Too few arguments: the pop fails and the script ends with the machine's code.
    Campaign()->m_nCutsceneDepth = 1;
    // Each call announces more than the stack can give: 183 finds one float where its point needs
    // three, 192 finds an int where it wants a float first, and 246 and 323 were pushed nothing.
    for (const std::string& code :
         {Float(0) + Call(183, 3), Int(0) + Call(192, 3), Call(246, 2), Call(323, 4)})
        EXPECT_EQ(RunDirect(code), VM_ERROR_POP_FAILED) << code;
}

TEST_F(CameraCommandsTest, OutsideACutsceneEveryCameraCommandOnlyPopsItsArguments)
{
    const std::string object = scripttest::ObjectFromInt(CreatureId(1));
    const std::string waypoint =
        scripttest::ObjectFromInt(Campaign()->GetSlotObject(kObjectTypeCameraWaypoint, 0)->GetObjectId());
    const std::string str = "PushConstant string \"flyby\"\n";
    // Each command with the longest argument list it takes, pushed last first.
    const std::string timed = Int(1) + Int(1) + Float(0) + Float(5);
    // Most of the timed commands get a time of 0 and a change that is not zero, such as the 5 in
    // timed. If one acted outside a cutscene, its effect would show at once in the checks below,
    // with no camera update needed.
    const std::string commands[] = {
        Int(0) + Float(0) + Vec({5, 5, 5}) + Call(183, 3),
        Int(0) + Int(1) + Float(1) + Float(0) + object + Call(184, 5),
        Int(1) + Int(0) + Float(0) + Float(0) + Vec({5, 5, 5}) + Call(185, 5),
        Int(1) + Int(0) + Float(0) + Float(0) + object + Call(186, 5),
        Int(0) + Float(0) + object + object + Call(323, 4),
        Float(3) + Vec({5, 5, 5}) + Call(187, 2),
        Float(3) + object + Call(188, 2),
        timed + Call(190, 4), timed + Call(191, 4), timed + Call(192, 4), timed + Call(193, 4),
        timed + Call(194, 4), timed + Call(201, 4), timed + Call(210, 4), timed + Call(242, 4),
        Int(0) + Float(0) + Vec({1, 0, 0}) + Call(245, 3),
        Int(0) + Int(1) + Float(0) + waypoint + Call(246, 4),
        Int(0) + Int(0) + Float(30) + str + str + Call(253, 5),
        Call(211, 0), Call(221, 0), Call(238, 0),
        Int(0) + Int(0) + object + object + Int(0) + Float(1) + Int(99) + Int(99) + Int(99) + Call(257, 9),
    };
    Campaign()->m_nCutsceneDepth = 0;
    Camera()->SetPosition({1, 2, 3});
    Quaternion level;
    Camera()->SetOrientation(Quaternion::FromEulerDegrees(level, 0.0f, 90.0f, 0.0f));
    Camera()->SetFieldOfView(40.0f);
    // A look-at under way, which a stop or reset would end.
    CutsceneCamera()->LookAtPoint({0, 9, 0}, 5.0f, false);
    const uint32_t flags = CutsceneCamera()->GetFlags();
    // Without a motion under way the flags would be 0 before and after, and the comparison in the
    // loop could not notice 211, 221 or 238 stopping something.
    ASSERT_NE(flags, 0u);
    for (const std::string& code : commands)
    {
        SCOPED_TRACE(code);
        ASSERT_EQ(RunDirect(code), 0);
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0) << "every argument popped, nothing pushed";
        EXPECT_EQ(Camera()->GetPosition(), (Vector{1, 2, 3}));
        // Exact comparison works because level still holds the very quaternion that was given to
        // the camera, and nothing should have recomputed it.
        EXPECT_EQ(Camera()->GetOrientation(), level);
        EXPECT_EQ(Camera()->GetFieldOfView(), 40.0f);
        EXPECT_EQ(CutsceneCamera()->GetFlags(), flags);
        EXPECT_EQ(CutsceneCamera()->GetShotQueue()->GetCount(), 0);
        EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
        Machine()->m_Stack.ClearStack();
    }
}

TEST_F(CameraCommandsTest, TheSampleCameraScriptQueuesTheTwoWaypointShotsOfTheHeronTalk)
{
    // The sample area's two camera waypoints, by their tags.
    const char* tags[] = {"cam_ferry", "cam_heron"};
    // Slot 0 becomes cam_ferry and slot 1 cam_heron. The tags have to be registered before the
    // script runs.
    for (uint32_t slot = 0; slot < 2; ++slot)
    {
        CGameObject* waypoint = Campaign()->GetSlotObject(kObjectTypeCameraWaypoint, slot);
        Campaign()->AddObjectTag(CQorString(tags[slot]), waypoint->GetObjectId(), 16);
    }
    // With them the conversations' default camera scripts, which make automatic dialog shots.
    for (const char* name : {"cv_heron_shots", "camscrentdef", "camscrrepdef"})
    {
        // The scripts are kept as assembly text, so each is assembled here and stored under
        // override as name.ncs. The stream is checked first, as a missing file would otherwise be
        // assembled as empty text. The directory is added only after all three are in place.
        std::ifstream file(vesktest::ContentDir() + "/scripts/" + name + ".ncs.asm");
        ASSERT_TRUE(file.good()) << name;
        std::stringstream text;
        text << file.rdbuf();
        Put(std::string("override/") + name + ".ncs", veskwriters::AssembleScript(text.str()));
    }
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    // This relies on the depth of 1 set in SetUp; outside a cutscene the shot commands would queue
    // nothing.
    ASSERT_EQ(Machine()->RunScript("cv_heron_shots", CreatureId(0), 1), 1);
    EXPECT_EQ(CutsceneCamera()->GetShotQueue()->GetCount(), 2);

    // The default entry script frames the speaker of the line; without a conversation it frames nobody.
    Campaign()->GetSlotObject(kObjectTypeCreature, 1)->GetPositional()->SetPosition({4, 0, 0});
    EXPECT_EQ(Machine()->RunScript("camscrentdef", CreatureId(0), 1), 1);
    EXPECT_EQ(Machine()->RunScript("camscrrepdef", CreatureId(0), 1), 1);
    EXPECT_EQ(CutsceneCamera()->m_anPreviousPair[0], kInvalidObjectId);
}

} // namespace
