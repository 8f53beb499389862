// The gob's per-frame update: once a frame, the level of detail, the settle request, the wind push, and a
// gob destroyed by its own events.
#include "animrig.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using vesktest::AnimRig;
using vesktest::EventLog;

struct SceneRig : AnimRig
{
    SceneRig()
    {
        scene.reset(CreateScene("scene"));
        SetSceneEx(gob, scene.get(), 1, 0);
    }
    ~SceneRig()
    {
        if (Gob* g = Get())
            SetSceneEx(g, nullptr, 0, 0);
    }
    // One frame of the game: the first stage counts it, then the gobs update.
    void Frame(float dt)
    {
        scene->RenderStage(0);
        scene->Update(dt, 0);
    }
    std::unique_ptr<Scene> scene;
};

TEST(GobUpdateTest, AGobIsUpdatedAtMostOncePerSceneFrame)
{
    SceneRig rig;
    rig.AddAnimation("idle", 2.0f);
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    rig.Frame(0.1f);
    AnimationInstance* idle = rig.gob->m_aInstances[0];
    EXPECT_NEAR(idle->time, 0.1f, 1e-6f);
    // A second update in the same frame does nothing.
    rig.scene->Update(0.1f, 0);
    rig.gob->Update(0.1f);
    EXPECT_NEAR(idle->time, 0.1f, 1e-6f);
    rig.Frame(0.1f);
    EXPECT_NEAR(idle->time, 0.2f, 1e-6f);
    // The gob's speed and time scale scale the step.
    rig.gob->SetSpeed(2.0f);
    rig.gob->SetTimeScale(0.5f, false);
    rig.Frame(0.1f);
    EXPECT_NEAR(idle->time, 0.3f, 1e-6f);
    // A disabled scene updates no plain gob.
    rig.scene->Disable();
    rig.Frame(0.1f);
    EXPECT_NEAR(idle->time, 0.3f, 1e-6f);
}

TEST(GobUpdateTest, FarGobsKeepTheirPoseButMayStillFireEvents)
{
    SceneRig rig;
    rig.AddAnimation("idle", 1.0f, 1.0f, {{0.15f, "tick", 0}});
    EventLog log;
    log.Listen(rig.gob, "tick");
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    // A new gob is animated whatever its distance until its first animated update; this one is past that.
    rig.gob->ClearFlags(kGobSceneBusy | kGobFadeable);
    rig.gob->m_fCameraDistance = 30.0f;
    const Vector before = rig.bodyPart->m_vPosition;
    rig.Frame(0.1f);
    EXPECT_EQ(rig.gob->m_aInstances[0]->time, -1e-7f);
    // With flag 0x10000 the animation still advances for its events, without posing the parts.
    rig.gob->SetFlags(kGobFadeable);
    rig.Frame(0.2f);
    EXPECT_EQ(log.events, (std::vector<std::string>{"tick"}));
    EXPECT_EQ(rig.bodyPart->m_vPosition.x, before.x);
    // A part that asks for animation in every frame keeps the far gob posed.
    rig.gob->SetAnimateEveryFrame(true);
    rig.Frame(0.2f);
    EXPECT_GT(rig.bodyPart->m_vPosition.x, before.x);
    rig.gob->SetAnimateEveryFrame(false);
    const float posed = rig.bodyPart->m_vPosition.x;
    rig.Frame(0.2f);
    EXPECT_EQ(rig.bodyPart->m_vPosition.x, posed);
    // Near again: posed.
    rig.gob->m_fCameraDistance = 1.0f;
    rig.Frame(0.2f);
    EXPECT_GT(rig.bodyPart->m_vPosition.x, posed);
}

void DestroyUpdatedGob(Gob* gob, const char*, void* user, int32_t)
{
    ++*static_cast<int*>(user);
    delete gob;
}

TEST(GobUpdateTest, AGobDestroyedByAnEventStopsItsUpdateAtOnce)
{
    SceneRig rig;
    rig.AddAnimation("idle", 1.0f, 1.0f, {{0.05f, "boom", 0}});
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    int calls = 0;
    rig.gob->AddAnimationEvent(&DestroyUpdatedGob, "boom", &calls, 0, 0);
    rig.gob->SetFlags(kGobFlag2000000);
    rig.Frame(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.Get(), nullptr);
    EXPECT_EQ(rig.scene->GetGobCount(), 1) << "only the scene's focus gob";
    // The wind push after the animations never ran.
    EXPECT_EQ(rig.scene->GetWindField().GetPushes().count, 0);
    rig.Frame(0.1f);
    EXPECT_EQ(calls, 1);
}

TEST(GobUpdateTest, MovingGobsPushTheWindAndHardStartsSettle)
{
    SceneRig rig;
    rig.AddAnimation("idle", 1.0f);
    rig.gob->SetFlags(kGobFlag2000000);
    rig.gob->SetPosition(0.02f, 0.0f, 0.0f);
    rig.Frame(0.1f);
    EXPECT_EQ(rig.scene->GetWindField().GetPushes().count, 0);
    rig.gob->SetPosition(0.52f, 0.0f, 0.0f);
    rig.Frame(0.1f);
    ASSERT_EQ(rig.scene->GetWindField().GetPushes().count, 1);
    const WindPush& push = rig.scene->GetWindField().GetPushes()[0];
    EXPECT_FLOAT_EQ(push.radius, 1.2f);
    EXPECT_NEAR(push.remaining, 0.5f, 1e-6f);

    // A start without a fade asks the next update to settle; the update clears the request.
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    EXPECT_TRUE(rig.gob->TestFlags(kGobFlag40000));
    rig.Frame(0.1f);
    EXPECT_FALSE(rig.gob->TestFlags(kGobFlag40000));
}

// The motion effect game code switches on a moving body: the gob pushes its scene's wind with the strength
// given, from the defaults for radius and amount, until it is switched off.
TEST(GobUpdateTest, AMovingGobWithTheMotionEffectOnPushesTheWindWithItsStrengthAndOffStopsIt)
{
    SceneRig rig;
    rig.AddAnimation("idle", 1.0f);
    rig.gob->SetMotionEffect(1, 0.75f, 0.0f, 0.0f);
    rig.gob->SetPosition(0.5f, 0.0f, 0.0f);
    rig.Frame(0.1f);
    const auto& pushes = rig.scene->GetWindField().GetPushes();
    ASSERT_EQ(pushes.count, 1);
    EXPECT_FLOAT_EQ(pushes[0].strength, 0.75f);
    EXPECT_FLOAT_EQ(pushes[0].radius, 1.2f) << "radius 0 takes the default";
    EXPECT_NEAR(pushes[0].remaining, 0.5f, 1e-6f) << "amount 0 takes the distance moved";

    rig.gob->SetMotionEffect(0, 0.0f, 0.0f, 0.0f);
    rig.gob->SetPosition(1.5f, 0.0f, 0.0f);
    rig.Frame(0.1f);
    EXPECT_EQ(rig.scene->GetWindField().GetPushes().count, 1) << "no new push once off";
}

} // namespace
