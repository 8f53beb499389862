// The motion effect game code switches on a moving body: the gob pushes its scene's wind with the strength
// given, from the defaults for radius and amount, until it is switched off.
#include "../scene/animrig.h"
#include "models/gob.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

struct WindRig : vesktest::AnimRig
{
    WindRig()
    {
        scene.reset(CreateScene("scene"));
        SetSceneEx(gob, scene.get(), 1, 0);
        AddAnimation("idle", 1.0f);
    }
    ~WindRig()
    {
        if (Gob* g = Get())
            SetSceneEx(g, nullptr, 0, 0);
    }
    void Frame(float dt)
    {
        scene->RenderStage(0);
        scene->Update(dt, 0);
    }
    std::unique_ptr<Scene> scene;
};

TEST(GobMotionEffectTest, AMovingGobWithTheEffectOnPushesTheWindWithItsStrengthAndOffStopsIt)
{
    WindRig rig;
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
