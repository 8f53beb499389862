// The cutscene camera animation in the running program on the sample data: the fly-by script starts a
// cutscene and plays the camera model cam_flyby, the camera follows the model's camerahook (and its field of
// view the fov part) while the animation runs, and the model's event ends the cutscene, giving the camera
// back to the player. The scene's animated parameters glide back to what was remembered.
#include "app/appbase.h"
#include "app/campaign.h"
#include "models/gob.h"
#include "scene/camera.h"
#include "scene/gobcontroller.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "script/virtualmachine.h"
#include "story/animatedparameters.h"
#include "story/camerabehavior.h"
#include "story/engineanimation.h"
#include "world/area.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

class CameraAnimEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    CCampaign* Campaign() { return g_pAppBase->m_pCampaign; }
    ICamera* Camera() { return Campaign()->GetCamera(); }
    Gob* CameraParent()
    {
        GobController* controller = Camera()->GetController(-1);
        return controller != nullptr ? controller->GetTargetGob() : nullptr;
    }
};

TEST_F(CameraAnimEndToEnd, TheCameraRidesTheFlybyHookUntilTheModelsEventEndsTheCutscene)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("cs_flyby", player->GetObjectId(), 1), 1);
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 1);
    Gob* model = Campaign()->GetCameraAnimModel();
    ASSERT_NE(model, nullptr) << "the fly-by played cam_flyby";
    EXPECT_EQ(CameraParent(), model);

    // The hook runs 8 along -x in 4 s; the camera stays on it (at most one frame's way behind), looking
    // along the shore, while the field of view narrows from 50 towards 35.
    std::vector<float> xs;
    std::vector<float> fovs;
    for (int frame = 0; frame < 40; ++frame)
    {
        Frames(*m_loop, 1);
        ASSERT_EQ(Campaign()->GetCameraAnimModel(), model) << "frame " << frame;
        ASSERT_EQ(CameraParent(), model) << "frame " << frame;
        Vector hook;
        ASSERT_TRUE(model->GetPartWorldTransform("camerahook", &hook, nullptr));
        const Vector camera = Camera()->GetPosition();
        EXPECT_LE(Vector::Length(camera - hook), 0.11f) << "frame " << frame;
        EXPECT_NEAR(camera.y, -6.0f, 1e-3f);
        EXPECT_NEAR(camera.z, 3.0f, 1e-3f);
        xs.push_back(camera.x);
        fovs.push_back(Camera()->GetFieldOfView());
    }
    EXPECT_GT(xs.front(), 5.5f);
    EXPECT_NEAR(xs.back(), 2.0f, 0.2f) << "half way after 2 s";
    EXPECT_TRUE(std::is_sorted(xs.rbegin(), xs.rend())) << "the camera moves with the hook";
    EXPECT_NEAR(fovs.back(), 42.5f, 1.0f);
    const Vector forward = Camera()->GetForward();
    EXPECT_NEAR(forward.y, 1.0f, 1e-3f) << "the hook looks along +y";

    // The event at 3.5 s ran cs_flybyend, which ended the cutscene: the camera is the player's again.
    for (int frame = 0; frame < 40 && Campaign()->GetCutsceneDepth() > 0; ++frame)
        Frames(*m_loop, 1);
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 0);
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
    Frames(*m_loop, 2);
    EXPECT_EQ(CameraParent(), nullptr);
    EXPECT_NE(Campaign()->GetCameraBehaviorType(), kCameraBehaviorCutscene);
    EXPECT_NE(Campaign()->GetCameraBehaviorType(), -1) << "a behaviour of the player's drives the camera";
}

TEST_F(CameraAnimEndToEnd, ParametersReadTheirSettingAndThoseChangedSinceRememberedGlideBack)
{
    BeginNewGame();
    CArea* area = Campaign()->GetActiveArea();
    ASSERT_NE(area, nullptr);
    IScene* scene = area->GetProviderScene();
    ASSERT_NE(scene, nullptr);
    DeleteEngineAnimations(area->m_aEngineAnimations);

    // Each identifier reads its own value: the scene's, and the engine's settings for 0, 25 and 102.
    scene->SetFogRange(1.5f, 2.5f);
    scene->SetOceanFresnel(3.0f);
    scene->SetOceanHeight(4.0f);
    scene->SetOceanWaveHeight(5.0f, 6.0f, 7.0f, 8.0f);
    scene->SetOceanWaveOffset(9.0f, 10.0f, 11.0f, 12.0f);
    scene->SetOceanWaveFreq(13.0f, 14.0f, 15.0f, 16.0f);
    scene->SetOceanWaveDirX(17.0f, 18.0f, 19.0f, 20.0f);
    scene->SetOceanWaveDirY(21.0f, 22.0f, 23.0f, 24.0f);
    scene->SetOceanClip(0.5f, 0.75f);
    scene->SetFogColour({0.1f, 0.2f, 0.3f});
    const float savedTrail = GetFocusTrailStrength();
    float savedBloom[4] = {};
    GetBloomParams(&savedBloom[0], &savedBloom[1], &savedBloom[2], &savedBloom[3]);
    SetFocusTrailStrength(0.25f);
    SetBloomParams(0.4f, 0.5f, 0.6f, 25.0f);
    EXPECT_FLOAT_EQ(GetAnimatedFloatParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(GetAnimatedFloatParameter(1), 1.5f);
    EXPECT_FLOAT_EQ(GetAnimatedFloatParameter(2), 2.5f);
    for (int32_t identifier = 3; identifier <= 25; ++identifier)
        EXPECT_FLOAT_EQ(GetAnimatedFloatParameter(identifier), float(identifier)) << identifier;
    EXPECT_EQ(GetAnimatedVectorParameter(100), (Vector{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(GetAnimatedVectorParameter(101), (Vector{0.5f, 0.75f, 0.0f}));
    EXPECT_EQ(GetAnimatedVectorParameter(102), (Vector{0.4f, 0.5f, 0.6f}));
    for (int32_t outside : {-1, 26, 99})
        EXPECT_EQ(GetAnimatedFloatParameter(outside), 0.0f) << outside;
    for (int32_t outside : {25, 99, 105})
        EXPECT_EQ(GetAnimatedVectorParameter(outside), Vector()) << outside;
    SetFocusTrailStrength(savedTrail);
    SetBloomParams(savedBloom[0], savedBloom[1], savedBloom[2], savedBloom[3]);
    TakeBloomRestart();

    Campaign()->RefreshAnimatedParameters();
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    scene->GetFogRange(&fogStart, &fogEnd);
    float waves[4] = {};
    scene->GetOceanWaveHeight(&waves[0], &waves[1], &waves[2], &waves[3]);
    scene->SetFogRange(fogStart, fogEnd + 12.0f);
    scene->SetOceanWaveHeight(waves[0], waves[1], waves[2] + 0.5f, waves[3]);
    Campaign()->AnimateParametersFromCache(2.0f, 3);

    CEngineAnimationList& running = area->m_aEngineAnimations;
    ASSERT_EQ(running.GetCount(), 2);
    const int32_t ids[] = {2, 7};
    const float targets[] = {fogEnd, waves[2]};
    for (int i = 0; i < 2; ++i)
    {
        auto* animation = dynamic_cast<CAnimateFloat*>(running[i]);
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->GetIdentifier(), ids[i]);
        EXPECT_FLOAT_EQ(animation->GetTarget(), targets[i]) << "back to the remembered value";
        EXPECT_FLOAT_EQ(animation->GetDuration(), 2.0f);
        EXPECT_EQ(animation->GetBlendType(), 3);
    }

    // A changed vector parameter glides likewise; a second call replaces the running float animations.
    const Vector colour = scene->GetFogColour();
    scene->SetFogColour(colour + Vector{0.25f, 0.0f, 0.0f});
    Campaign()->AnimateParametersFromCache(1.0f, 0);
    ASSERT_EQ(running.GetCount(), 3);
    auto* glide = dynamic_cast<CAnimateVector*>(running[2]);
    ASSERT_NE(glide, nullptr);
    EXPECT_EQ(glide->GetIdentifier(), 100);
    EXPECT_EQ(glide->GetTarget(), colour);
    EXPECT_FLOAT_EQ(running[0]->GetDuration(), 1.0f);
}

} // namespace
