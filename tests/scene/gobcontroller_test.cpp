// Gob controllers: the base's target updates, the attach family (following a part, mirroring the parent,
// dying with it), and the chase controller's impulses, clamps and key lines.
#include "scene/attachcontroller.h"
#include "scene/chasecontroller.h"

#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{
using namespace vesktest;

// Fixture for the controller tests. It registers two models, "cart" with a child node "hook" at
// (1, 0, 2) and the bare "lamp". Tests own the gobs they make and must delete them before
// TearDown, which expects a gob count of zero.
class GobControllerTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        MdlNode hook = Node(kMdlNode, "hook");
        hook.position = {1.0f, 0.0f, 2.0f};
        Add(SimpleModel("cart", {hook}));
        Add(SimpleModel("lamp", {}));
    }
    void TearDown() override
    {
        // The camera is itself a gob and a fixture member, so without this reset it would live on
        // past the count below and the model fixture's teardown.
        camera.reset();
        EXPECT_EQ(GetGobCount(), 0);
        ModelFixture::TearDown();
    }
    Gob* MakeGob(const char* model) { return CreateModelGob(model, nullptr, nullptr, nullptr, nullptr); }

    std::unique_ptr<Camera> camera{CreateCamera("camera")};
};

// A controller whose update runs a callback: lets a test delete things from inside a target's update.
class CallbackController : public GobController
{
public:
    CallbackController(Gob* owner, std::function<void()> onUpdate)
        : GobController(owner), m_onUpdate(std::move(onUpdate))
    {
    }
    bool Update(float dt) override
    {
        // The base walk runs first. If it answers false, the callback is skipped and false is
        // passed on, so the callback runs only after a successful base update.
        if (!GobController::Update(dt))
            return false;
        m_onUpdate();
        return true;
    }

private:
    std::function<void()> m_onUpdate;
};

TEST_F(GobControllerTest, TheBaseUpdatesLiveTargetsDropsDeadOnesAndStopsWhenATargetEndsItsOwner)
{
    Gob* a = MakeGob("lamp");
    Gob* b = MakeGob("lamp");
    auto* controller = new GobController(camera.get());
    camera->SetController(controller, true);
    controller->AddGob(a);
    controller->AddGob(b);
    controller->AddGob(a);
    // Adding a gob twice gives it two entries. The list goes a, b, a (3), then b, a (2) after one
    // removal, then a (1) once b is deleted and an update has run.
    EXPECT_EQ(controller->GetTargetCount(), 3);
    controller->RemoveGob(a);
    EXPECT_EQ(controller->GetTargetCount(), 2);
    EXPECT_EQ(controller->GetTargetAt(0), b) << "the first entry of a went, order kept";
    delete b;
    EXPECT_TRUE(controller->Update(0.1f));
    EXPECT_EQ(controller->GetTargetCount(), 1) << "the dead target's entry is dropped";

    // Not the owner's controller any more: false.
    camera->ForgetController(controller);
    EXPECT_FALSE(controller->Update(0.1f));
    // ForgetController only detached the controller, so the test still owns it and deletes it
    // here.
    delete controller;

    // A target whose own update deletes the controller's owner: the walk stops and answers false.
    Gob* owner = MakeGob("lamp");
    WeakRef<Gob> ownerWatch(owner);
    // The callback sits on a but deletes owner, so the function object stays alive while it runs.
    a->SetController(new CallbackController(a, [owner] { delete owner; }), true);
    auto* chase = new GobController(owner);
    owner->SetController(chase, true);
    chase->AddGob(a);
    // The call goes from owner's controller to a's update, then to the callback that deletes owner
    // in the middle of the walk. Afterwards owner must not be touched, so the check below goes
    // through the weak reference.
    EXPECT_FALSE(owner->GetController(-1)->Update(0.1f));
    EXPECT_EQ(ownerWatch.Get(), nullptr);
    delete a;
}

TEST_F(GobControllerTest, AttachedChildrenFollowMirrorAndDieWithTheirParentOnlyWhenMarked)
{
    std::unique_ptr<Scene> scene(CreateScene("scene"));
    Gob* parent = MakeGob("cart");
    parent->SetScene(scene.get(), 0);
    parent->SetScale(2.0f, false);

    struct Case
    {
        const char* value;
        bool dies;
    } const cases[] = {{"TRUE", true}, {"true", true}, {"1", true}, {"yes", false}, {"FALSE", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Gob* child = MakeGob("lamp");
        WeakRef<Gob> childWatch(child);
        // The third argument picks the kind of attachment, here 0 for type 1001. The last holds
        // the copy flags: 3 sets bits 0 and 1.
        GobController* attach = child->AttachToGobPart(parent, "hook", 0, 3);
        ASSERT_NE(attach, nullptr);
        EXPECT_EQ(attach->GetType(), 1001);
        EXPECT_EQ(child->GetScene(), scene.get()) << "the child joins its parent's scene";
        EXPECT_FLOAT_EQ(child->GetScale(), 2.0f) << "and takes its scale";
        parent->SetModAlpha(0.5f);
        parent->Notify(kGobEventModAlpha, nullptr);
        // The child has had no update since the parent's alpha changed, so the mirroring does not
        // wait for one.
        EXPECT_FLOAT_EQ(child->GetModAlpha(), 0.5f) << "copy flag bit 1 mirrors the alpha";
        child->ForwardControllerKey((std::string("DieWithoutParent ") + c.value).c_str());
        EXPECT_EQ(attach->AsAttachController()->GetDieWithoutParent(), c.dies ? 1 : 0);
        parent->SetPosition(4.0f, 0.0f, 0.0f);
        // A gob in a scene updates at most once per frame count. No stage is rendered here, so the
        // counter is raised by hand or the child's update could be skipped.
        scene->IncrementFrameCounter();
        child->Update(0.1f);
        // Hook (1, 0, 2) times scale 2 is (2, 0, 4), plus the parent's (4, 0, 0) gives (6, 0, 4).
        EXPECT_EQ(child->GetPosition(), (Vector{6.0f, 0.0f, 4.0f})) << "the hook, scaled by two";
        if (c.dies)
        {
            delete parent;
            EXPECT_EQ(childWatch.Get(), nullptr) << "gone with its parent";
        }
        else
        {
            // Moving the child to a second parent lets the first survive into the next round. This
            // attachment gets no DieWithoutParent line, so it also shows that outliving the parent
            // is the default.
            Gob* second = MakeGob("cart");
            child->AttachToGobPart(second, "hook", 0, 0);
            delete second;
            ASSERT_NE(childWatch.Get(), nullptr);
            EXPECT_NE(child->GetController(-1), nullptr) << "kept until its next update";
            const Vector where = child->GetPosition();
            scene->IncrementFrameCounter();
            child->Update(0.1f);
            EXPECT_EQ(child->GetController(-1), nullptr);
            EXPECT_EQ(child->GetPosition(), where) << "left where it stood";
            delete child;
        }
        if (c.dies)
        {
            // The old parent was deleted above, so the next round needs a new one with the same
            // scene and scale.
            parent = MakeGob("cart");
            parent->SetScene(scene.get(), 0);
            parent->SetScale(2.0f, false);
        }
    }
    delete parent;
}

TEST_F(GobControllerTest, TheOffsetAndRotateKindsAddTheirVectorAndThePositionKindKeepsTheOrientation)
{
    Gob* parent = MakeGob("cart");
    Gob* child = MakeGob("lamp");
    // The offset kind on an identity orientation: the translation unrotated.
    GobController* offset = child->AttachToGobPart(parent, "hook", 1, 0);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->GetType(), 1002);
    EXPECT_EQ(offset->ParseKey("m_vTranslation 0 3 0"), 1);
    // Neither gob is in a scene, so updates can follow each other without raising a frame counter.
    // Hook (1, 0, 2) plus (0, 3, 0) gives (1, 3, 2).
    child->Update(0.1f);
    EXPECT_EQ(child->GetPosition(), (Vector{1.0f, 3.0f, 2.0f}));

    GobController* rotate = child->AttachToGobPart(parent, "hook", 2, 0);
    EXPECT_EQ(rotate->GetType(), 1003);
    EXPECT_EQ(rotate->ParseKey("m_vRotation 0 0 90"), 1);
    child->Update(0.1f);
    Vector forward;
    Quaternion::GetYAxis(child->GetOrientation(), forward);
    EXPECT_NEAR(forward.x, -1.0f, 1e-5f) << "heading 90 turns +y onto -x";

    const Quaternion turned = child->GetOrientation();
    GobController* position = child->AttachToGobPart(parent, "hook", 3, 0);
    EXPECT_EQ(position->GetType(), 1008);
    // Set again after attaching, so the comparison below tests what the update does to the
    // orientation and not what attaching did.
    child->SetOrientation(turned.w, turned.x, turned.y, turned.z);
    parent->SetPosition(0.0f, 5.0f, 0.0f);
    child->Update(0.1f);
    EXPECT_EQ(child->GetPosition(), (Vector{1.0f, 5.0f, 2.0f}));
    EXPECT_EQ(child->GetOrientation(), turned);

    EXPECT_EQ(child->AttachToGobPart(parent, "hook", 4, 0), nullptr) << "no fifth kind";
    delete child;
    delete parent;
}

TEST_F(GobControllerTest, AChaseCirclesItsPointConsumesItsImpulsesAndClampsItsDistance)
{
    Gob* cart = MakeGob("lamp");
    camera->SetChaseTarget(cart);
    ChaseController* chase = camera->GetChaseController();
    ASSERT_NE(chase, nullptr);

    // Defaults and a long frame: 8 from (0, 0, 1) along the third axis, pitched 45 degrees.
    camera->Gob::Update(1000.0f);
    Vector axis;
    Quaternion::GetZAxis(camera->GetOrientation(), axis);
    EXPECT_NEAR(Vector::Length(camera->GetPosition() - Vector{0, 0, 1}), 8.0f, 1e-4f);
    EXPECT_NEAR(Vector::Length(camera->GetPosition() - (Vector{0, 0, 1} + axis * 8.0f)), 0.0f, 1e-4f);
    // The factor turns degrees into radians; a 45 degree pitch leaves the axis a z of about 0.707.
    EXPECT_NEAR(axis.z, std::cos(45.0f * 0.017453292f), 1e-5f);

    // A turn impulse is consumed once.
    EXPECT_EQ(chase->ParseKey("turn 90"), 1);
    // 90 times 0.5 s adds 45 to the yaw. The second update adds nothing because the impulse is
    // spent.
    chase->Update(0.5f);
    EXPECT_FLOAT_EQ(chase->yaw, 45.0f);
    chase->Update(0.5f);
    EXPECT_FLOAT_EQ(chase->yaw, 45.0f);

    // A speed impulse s halves the distance for every 2/s seconds.
    chase->ParseKey("speed 4");
    // With s = 4 the distance halves every 0.5 s, so one second takes it from 8 to 4 to 2.
    chase->Update(1.0f);
    EXPECT_FLOAT_EQ(chase->dist, 2.0f);

    // Key lines: any case of the keyword, TRUE/FALSE for the switches, unreadable values change nothing.
    struct Key
    {
        const char* line;
        int taken;
    } const keys[] = {{"ClampDist TRUE", 1}, {"mindist 2", 1},  {"maxdist 4", 1},     {"dist 8", 1},
                      {"dist", 0},           {"distance 3", 0}, {"clampyaw maybe", 0}};
    // The lines run in order on one controller. "dist 8" puts the distance above the maximum; left
    // at 2, it would already lie in range and the upper clamp would go untested.
    for (const Key& key : keys)
        EXPECT_EQ(chase->ParseKey(key.line), key.taken) << key.line;
    chase->Update(0.01f);
    EXPECT_FLOAT_EQ(chase->dist, 4.0f) << "clamped into [2, 4]";

    // The target goes: the next update clears the camera's controller.
    delete cart;
    // The qualified call runs the gob's own update even if Camera overrides it.
    camera->Gob::Update(0.1f);
    EXPECT_EQ(camera->GetController(-1), nullptr);
}

} // namespace
