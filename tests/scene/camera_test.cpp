// The camera: defaults, axes, screen mapping, the field-of-view animation, the view start on a recording
// device and the frustum planes it leaves.
#include "scene/camera.h"

#include "render/d3drender_fixture.h"
#include "render/rendersystem.h"
#include "scene/chasecontroller.h"
#include "scene/scene.h"
#include "scenefakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

TEST(CameraTest, DefaultsAxesAndInvalidOrientation)
{
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 45.0f);
    EXPECT_FLOAT_EQ(camera->GetNearDistance(), 0.1f);
    EXPECT_FLOAT_EQ(camera->GetFarDistance(), 100.0f);
    EXPECT_EQ(camera->GetViewportHeight(), 0);
    EXPECT_EQ(camera->GetForward(), (Vector{0, 0, -1}));
    EXPECT_EQ(camera->GetUp(), (Vector{0, 1, 0}));

    camera->SetViewport(10, 10, 0, -5);
    EXPECT_EQ(camera->GetViewportHeight(), 1);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    camera->SetOrientation({0.5f, nan, 0.5f, 0.5f});
    EXPECT_EQ(camera->GetOrientation(), Quaternion::Identity);
}

TEST(CameraTest, PointsAheadMapToTheViewportCentreAndBack)
{
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetViewport(0, 0, 640, 480);
    camera->SetPosition({1, 2, 3});
    camera->SetOrientation(Quaternion::FromAxisAngle(Vector::XAxis, 0.7f));
    const Vector ahead = camera->GetPosition() + camera->GetForward() * 10.0f;
    const Vector pixel = camera->WorldToScreen(ahead, false);
    EXPECT_NEAR(pixel.x, 320.0f, 1e-3f);
    EXPECT_NEAR(pixel.y, 240.0f, 1e-3f);
    const Vector normalised = camera->WorldToScreen(ahead, true);
    EXPECT_NEAR(normalised.x, 0.5f, 1e-5f);
    EXPECT_NEAR(normalised.y, 0.5f, 1e-5f);

    // The top edge of the view is half the field of view above the axis.
    const Vector up = camera->ScreenToDirection(320.0f, 480.0f);
    EXPECT_NEAR(std::acos(Vector::Dot(up, camera->GetForward())) * 180.0f / 3.14159265f, 22.5f, 1e-3f);

    camera->SetFieldOfView(0.0f); // orthographic: no mapping
    EXPECT_EQ(camera->WorldToScreen(ahead, false), Vector{});
}

TEST(CameraTest, FieldOfViewAnimationEasesAndRestarts)
{
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->AnimateFov(90.0f, 1.0f, 0);
    camera->Update(0.5f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 67.5f);
    // A second animation starts over from 45.
    camera->AnimateFov(55.0f, 1.0f, 1);
    camera->Update(0.5f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 50.0f);
    camera->Update(1.0f); // past the end: the value stays
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 50.0f);
    camera->SetFieldOfView(30.0f);
    camera->AnimateFov(60.0f, 1.0f, 7); // an unknown easing leaves the value
    camera->Update(0.5f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 30.0f);
    camera->StopFovAnimation(true);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 45.0f);
}

class CameraViewTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        SetScreenGlobals(640, 480);
        D3DRender::SetViewport(0, 0, 640, 480);
    }
};

TEST_F(CameraViewTest, FrustumPlanesEnclosePointsInViewOnly)
{
    std::unique_ptr<Scene> scene(CreateScene("view"));
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetScene(scene.get(), 3);
    camera->SetPosition({0, 0, 2});
    camera->SetOrientation(Quaternion::FromAxisAngle(Vector::XAxis, 1.5707964f)); // looks along +y
    camera->Render();
    ASSERT_TRUE(camera->HasFrustum());

    auto inside = [&](const Vector& p)
    {
        for (int i = 0; i < 6; ++i)
        {
            Plane plane;
            camera->GetFrustumPlane(&plane, i);
            if (Vector::Dot(plane.normal, p) + plane.d > 0.0f)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(inside({0, 10, 2}));
    EXPECT_FALSE(inside({0, -10, 2})); // behind
    EXPECT_FALSE(inside({0, 200, 2})); // beyond far
    EXPECT_FALSE(inside({30, 10, 2})); // right of the view
    EXPECT_FALSE(inside({0, 10, 30})); // above
    EXPECT_EQ(scene->GetFrameCounter(), 1u);
    // The stacks are balanced again.
    EXPECT_EQ(GetCurrentCamera(), nullptr);
}

// A line crossing the view enters it through the nearer side plane; a line outside the view gives the far
// distance and no point. The view axis of a camera looking straight down meets a plane through a ground line.
TEST_F(CameraViewTest, ClipSegmentAndViewAxisThroughLine)
{
    std::unique_ptr<Scene> scene(CreateScene("view"));
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetScene(scene.get(), 3);
    camera->SetPosition({0, 0, 2});
    camera->SetOrientation(Quaternion::FromAxisAngle(Vector::XAxis, 1.5707964f)); // looks along +y
    camera->Render();
    ASSERT_TRUE(camera->HasFrustum());

    // The view's half width at distance 10 is 10 tan(22.5 degrees) x 640 / 480.
    const float halfWidth = 10.0f * std::tan(0.39269908f) * 640.0f / 480.0f;
    Vector point;
    int found = -1;
    EXPECT_NEAR(camera->ClipSegment({-100, 10, 1.5f}, {100, 10, 1.5f}, &point, &found), 10.0f, 1e-3f);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(point.x, -halfWidth, 1e-3f) << "the left side is tried first; the right one is no nearer";
    EXPECT_NEAR(point.y, 10.0f, 1e-3f);
    found = -1;
    EXPECT_FLOAT_EQ(camera->ClipSegment({-100, 10, 200}, {100, 10, 200}, nullptr, &found), 100.0f);
    EXPECT_EQ(found, 0);

    camera->SetPosition({0, 0, 10});
    camera->SetOrientation(Quaternion::Identity); // looks down -z
    camera->Render();
    Vector axisPoint{9, 9, 9};
    const Plane eastward{{1, 0, 0}, 0.0f};
    EXPECT_EQ(camera->ViewAxisThroughLine({0, 0, 0}, {0, 1, 0}, eastward, &axisPoint), 1);
    EXPECT_NEAR(axisPoint.x, 0.0f, 1e-4f);
    EXPECT_NEAR(axisPoint.y, 0.0f, 1e-4f);
    EXPECT_NEAR(axisPoint.z, 0.0f, 1e-4f) << "the axis meets the ground line's plane on the ground";
    const Plane overhead{{0, 0, 1}, -100.0f};
    EXPECT_EQ(camera->ViewAxisThroughLine({0, 0, 0}, {0, 1, 0}, overhead, &axisPoint), 0);
}

TEST_F(CameraViewTest, AnOffScreenViewportDrawsNothingAndCountsTheFrame)
{
    std::unique_ptr<Scene> scene(CreateScene("view"));
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetScene(scene.get(), 3);
    camera->SetViewport(-200, 0, 100, 100);
    camera->RenderStage(0);
    camera->RenderStage(1);
    camera->RenderStage(2);
    EXPECT_FALSE(camera->HasFrustum());
    EXPECT_FALSE(scene->IsRendered());
    EXPECT_EQ(scene->GetFrameCounter(), 2u); // stage 0 began a frame, the failed view counted one
    camera->Render();
    EXPECT_EQ(scene->GetFrameCounter(), 3u);

    // The camera outlives its scene: it reads no scene afterwards.
    scene.reset();
    EXPECT_EQ(camera->GetScene(), nullptr);
    camera->Render();
}

// Frames that skip or cut a stage still close the view they opened and end the scene's frame: the world
// matrix the camera found is back on top, and the scene's fog and lighting are off again.
TEST_F(CameraViewTest, AFrameThatSkipsOrCutsAStageIsClosedAllTheSame)
{
    std::unique_ptr<Scene> scene(CreateScene("view"));
    scene->SetFogEnabled(true);
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetScene(scene.get(), 3);
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::LoadIdentity();
    D3DRender::TranslateLocal(5.0f, 0.0f, 0.0f);
    auto worldIsTheCallers = [] { return D3DRender::GetTopMatrixOf(D3DRender::kMatrixWorld)->_41 == 5.0f; };
    auto frameEnded = []
    {
        return Dx9_State::s_renderStates[D3DRS_FOGENABLE] == FALSE &&
               Dx9_State::s_renderStates[D3DRS_LIGHTING] == FALSE;
    };

    struct Case
    {
        const char* what;
        bool offScreenFrameFirst;
        std::vector<int> stages;
        bool cutAfter;
    };
    const Case cases[] = {
        {"stages 1 and 2 without a stage 0", false, {1, 2}, false},
        {"the same after a frame whose view lay off the screen", true, {1, 2}, false},
        {"stages 0 and 1, then cut", false, {0, 1}, true},
        {"stage 1 alone, then cut", false, {1}, true},
    };
    for (const Case& c : cases)
    {
        if (c.offScreenFrameFirst)
        {
            camera->SetViewport(-200, 0, 100, 100);
            for (int stage : {0, 1, 2})
                camera->RenderStage(stage);
            camera->SetViewport(0, 0, 640, 480);
        }
        scene->UpdateGobs(0.0f); // clears the rendered flag
        for (int stage : c.stages)
            camera->RenderStage(stage);
        if (c.cutAfter)
        {
            ASSERT_EQ(Dx9_State::s_renderStates[D3DRS_FOGENABLE], DWORD(TRUE)) << c.what << ": fog is on mid-frame";
            camera->FinishStage();
        }
        EXPECT_FALSE(camera->IsStageOpen()) << c.what;
        EXPECT_TRUE(worldIsTheCallers()) << c.what;
        EXPECT_TRUE(frameEnded()) << c.what;
        EXPECT_TRUE(scene->IsRendered()) << c.what;
        EXPECT_EQ(GetCurrentScene(), nullptr) << c.what;
    }
}

TEST(CameraChaseTest, TheCameraCirclesItsTargetAndTheImpulsesAreSpentOnce)
{
    std::unique_ptr<Camera> camera(CreateCamera("chaser"));
    EXPECT_EQ(camera->GetChaseYaw(), 0.0f) << "no chase controller";
    EXPECT_EQ(camera->GetChaseDistance(), 0.0f);
    camera->SendControllerKey("dist 3"); // nothing to take it

    auto target = std::make_unique<vesktest::FakeGob>("target");
    camera->SetChaseTarget(target.get());
    EXPECT_FLOAT_EQ(camera->GetChasePitch(), 45.0f);
    EXPECT_FLOAT_EQ(camera->GetChaseDistance(), 8.0f);
    // A long step settles on the target (plus the offset (0, 0, 1)) at the distance, pitched 45 degrees.
    camera->Update(100.0f);
    Quaternion expected;
    Quaternion::FromEulerDegrees(expected, 0.0f, 45.0f, 0.0f);
    Vector axis;
    Quaternion::GetZAxis(expected, axis);
    const Vector offset = camera->GetPosition() - Vector{0.0f, 0.0f, 1.0f};
    EXPECT_NEAR(Vector::Length(offset), 8.0f, 1e-4f);
    EXPECT_NEAR(Vector::Dot(offset, axis), 8.0f, 1e-4f);

    camera->SendControllerKey("TURN 90");
    camera->Update(0.5f);
    EXPECT_FLOAT_EQ(camera->GetChaseYaw(), 45.0f);
    camera->Update(0.5f);
    EXPECT_FLOAT_EQ(camera->GetChaseYaw(), 45.0f) << "the turn was spent";

    // A speed impulse s halves the distance every 2 / s seconds of the step that spends it.
    camera->SendControllerKey("speed 2");
    camera->Update(2.0f);
    EXPECT_NEAR(camera->GetChaseDistance(), 2.0f, 1e-4f);
    camera->SendControllerKey("dist 8");
    camera->SendControllerKey("mindist 2");
    camera->SendControllerKey("maxdist 4");
    camera->SendControllerKey("clampdist 1");
    camera->Update(0.1f);
    EXPECT_FLOAT_EQ(camera->GetChaseDistance(), 4.0f);

    // The target goes: the controller with it, the camera stays where it was.
    const Vector before = camera->GetPosition();
    target.reset();
    camera->Update(0.1f);
    EXPECT_EQ(camera->GetChaseController(), nullptr);
    EXPECT_EQ(camera->GetPosition(), before);
}

TEST(CameraChaseTest, KeyLinesSetFieldsByTheirFirstWordOnly)
{
    std::unique_ptr<Camera> camera(CreateCamera("chaser"));
    vesktest::FakeGob target("target");
    ChaseController chase(*camera, target);
    struct Case
    {
        const char* line;
        int set;
        float clampyaw;
    };
    const Case cases[] = {
        {"clampyaw 1", 1, 1.0f},  {"clampyaw false", 1, 0.0f}, {"ClampYaw TRUE", 1, 1.0f},
        {"clampyaw yes", 0, 1.0f}, {"clampyawx 0", 0, 1.0f},     {"yaw", 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(chase.ParseKey(c.line), c.set) << c.line;
        EXPECT_EQ(chase.clampyaw, c.clampyaw) << c.line;
    }
    EXPECT_EQ(chase.ParseKey("offset 1 2 3"), 1);
    EXPECT_EQ(chase.offset, (Vector{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(chase.ParseKey("offset 4"), 0);
    EXPECT_EQ(chase.offset, (Vector{1.0f, 2.0f, 3.0f}));
}

TEST(CameraTest, NamedAccessorsAndExtraValues)
{
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    float nearDistance = 0.0f, farDistance = 0.0f;
    camera->SetNearFar(0.5f, 250.0f);
    camera->GetNearFar(&nearDistance, &farDistance);
    EXPECT_EQ(nearDistance, 0.5f);
    EXPECT_EQ(farDistance, 250.0f);
    camera->SetFov(60.0f);
    EXPECT_EQ(camera->GetFov(), 60.0f);
    EXPECT_EQ(camera->GetFieldOfView(), 60.0f);
    const float first[4] = {1, 2, 3, 4};
    const float second[4] = {5, 6, 7, 8};
    EXPECT_EQ(camera->GetExtraValue(1)[3], 0.0f);
    camera->SetExtraValues(first, second);
    EXPECT_EQ(camera->GetExtraValue(0)[0], 1.0f);
    EXPECT_EQ(camera->GetExtraValue(1)[3], 8.0f);
    Vector end{1, 0, 0};
    EXPECT_FALSE(camera->TestSegment({-1, 0, 0}, &end, nullptr)) << "a camera has nothing to hit";
}

} // namespace
