// The camera as a scene object: hung from a part of another gob through the gob's attach family, its
// chase controller held as the gob's controller, the gob-side setters, and one camera step per frame.
#include "scene/camera.h"

#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "scene/chasecontroller.h"
#include "scene/scene.h"
#include "scenefakes.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
using namespace vesktest;

class CameraGobTest : public ModelFixture
{
protected:
    void TearDown() override
    {
        camera.reset();
        cart.reset();
        scene.reset();
        EXPECT_EQ(GetGobCount(), 0);
        ModelFixture::TearDown();
    }

    // A cart with a hook one unit ahead of it and two up, in a scene.
    void MakeCart()
    {
        MdlNode hook = Node(kMdlNode, "hook");
        hook.position = {1.0f, 0.0f, 2.0f};
        Add(SimpleModel("cart", {hook}));
        scene.reset(CreateScene("scene"));
        cart.reset(CreateModelGob("cart", nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(cart, nullptr);
        cart->SetScene(scene.get(), 0);
    }

    std::unique_ptr<Scene> scene;
    std::unique_ptr<Gob> cart;
    std::unique_ptr<Camera> camera{CreateCamera("camera")};
};

TEST_F(CameraGobTest, AnAttachedCameraFollowsItsPartEvenInADisabledScene)
{
    MakeCart();
    ICamera* view = camera.get();
    EXPECT_EQ(view->AttachToGobPart(cart.get(), "nowhere", 0, 0), nullptr);
    EXPECT_EQ(view->GetController(-1), nullptr);

    GobController* attach = view->AttachToGobPart(cart.get(), "hook", 0, 0);
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(view->GetController(-1), attach);
    EXPECT_EQ(view->GetController(1001), attach);
    EXPECT_EQ(view->GetController(1005), nullptr);
    EXPECT_EQ(view->GetScene(), scene.get()) << "the camera joins its parent's scene";
    EXPECT_EQ(scene->GetCameraCount(), 1);
    EXPECT_EQ(view->GetPosition(), (Vector{1.0f, 0.0f, 2.0f}));

    cart->SetPosition(5.0f, 0.0f, 0.0f);
    scene->UpdateGobs(0.1f);
    EXPECT_EQ(view->GetPosition(), (Vector{6.0f, 0.0f, 2.0f}));

    // A paused world is still looked at: the camera's gob updates while its scene is disabled.
    scene->Disable();
    scene->IncrementFrameCounter();
    cart->SetPosition(7.0f, 0.0f, 0.0f);
    scene->UpdateGobs(0.1f);
    EXPECT_EQ(view->GetPosition(), (Vector{8.0f, 0.0f, 2.0f}));

    // A chase replaces the attach controller; clearing the controller ends the chase.
    view->SetChaseTarget(cart.get());
    ASSERT_NE(view->GetController(-1), nullptr);
    EXPECT_EQ(view->GetController(-1)->GetType(), 1005);
    EXPECT_NE(view->GetController(-1)->AsChaseController(), nullptr);
    EXPECT_FLOAT_EQ(view->GetChasePitch(), 45.0f);
    view->SetController(nullptr, true);
    EXPECT_EQ(view->GetChasePitch(), 0.0f);
}

TEST_F(CameraGobTest, TheGobSideAnswersTheCameraAndKeepsItsChecks)
{
    Gob* gob = camera->GetGob();
    EXPECT_EQ(gob->AsCamera(), static_cast<ICamera*>(camera.get()));
    EXPECT_EQ(FindGobByName("camera"), gob);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    gob->SetOrientation(0.0f, nan, 1.0f, 0.0f);
    EXPECT_EQ(camera->GetOrientation(), Quaternion::Identity);
    gob->SetPosition(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(camera->GetPosition(), (Vector{1.0f, 2.0f, 3.0f}));
    // Key lines reach the controller through the gob as through the camera.
    FakeGob target("target");
    camera->SetChaseTarget(&target);
    gob->ForwardControllerKey("dist 3");
    EXPECT_FLOAT_EQ(camera->GetChaseDistance(), 3.0f);
}

TEST_F(CameraGobTest, TheFieldOfViewAdvancesOnceAFrameThoughTheSceneReachesTheCameraTwice)
{
    scene.reset(CreateScene("scene"));
    camera->SetScene(scene.get(), 3);
    camera->AnimateFov(90.0f, 1.0f, 0);
    // The scene updates its cameras, then every gob of its lists (the camera among them).
    scene->UpdateGobs(0.25f);
    scene->Update(0.25f, 0);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 56.25f);
    // The camera's own step runs even though the scene updated it this frame.
    static_cast<ICamera*>(camera.get())->Update(0.25f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 67.5f);
    scene->IncrementFrameCounter();
    scene->Update(0.25f, 1);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 78.75f);
}

} // namespace
