// Dynamic lights: pruning, ordering, the per-object selection with its fades, the scene ambient
// cross-fade, and the vertex-shader constants uploaded for a selection.
#include "scene/lightmanager.h"

#include "render/d3drender_fixture.h"
#include "render/engineservices.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Lights hold the references to them and cannot be copied, so they are placed where they live.
void Place(SceneLight& light, Vector position, float radius = 10.0f)
{
    light.position = position;
    light.radius = radius;
}

TEST(LightManagerTest, LightsThatLightNothingAreNeverListed)
{
    SceneLight good;
    Place(good, {0, 0, 0});
    SceneLight noRadius;
    Place(noRadius, {0, 0, 0}, 0.0f);
    SceneLight black;
    Place(black, {0, 0, 0});
    black.colour = {0, 0, 0};
    SceneLight noBits;
    Place(noBits, {0, 0, 0});
    noBits.affectBits = 0;
    EngineArray<SceneLight*> frame;
    for (SceneLight* light : {&noRadius, &good, &black, &noBits})
        frame.Append(light);

    LightManager manager;
    manager.SetLights(frame);
    manager.Update({0, 0, 0}, 10.0f, 0.1f);
    ASSERT_EQ(manager.GetFrameLights().count, 1);
    EXPECT_EQ(manager.GetFrameLights()[0], &good);
    manager.GatherCandidates({0, 0, 0}, 10.0f);
    manager.ClassifyCandidates({0, 0, 0});
    ASSERT_EQ(manager.GetActiveLights().count, 1);
}

TEST(LightManagerTest, ActiveLightsSortByPriorityThenReachAndFarAmbientLosesWhateverItsPriority)
{
    SceneLight near, far, first;
    Place(near, {1, 0, 0});
    Place(far, {5, 0, 0});
    Place(first, {9, 0, 0});
    first.priority = -1;
    SceneLight ambientNear, ambientFar;
    Place(ambientNear, {2, 0, 0});
    Place(ambientFar, {50, 0, 0});
    ambientNear.sceneAmbientOnly = ambientFar.sceneAmbientOnly = true;
    ambientNear.priority = 5;
    ambientFar.colour = {0, 0, 1};
    EngineArray<SceneLight*> frame;
    for (SceneLight* light : {&far, &near, &ambientFar, &first, &ambientNear})
        frame.Append(light);

    LightManager manager;
    manager.SetLights(frame);
    manager.Update({0, 0, 0}, 50.0f, 0.1f);
    // The far ambient light (reach above 1) loses to the one within its radius despite its priority.
    EXPECT_EQ(manager.GetSceneAmbientLight(), &ambientNear);
    EXPECT_EQ(manager.GetAmbientColour(), (Vector{1, 1, 1}));

    manager.GatherCandidates({0, 0, 0}, 50.0f);
    manager.ClassifyCandidates({0, 0, 0});
    const EngineArray<SceneLight*>& active = manager.GetActiveLights();
    ASSERT_EQ(active.count, 3);
    EXPECT_EQ(active[0], &first);
    EXPECT_EQ(active[1], &near);
    EXPECT_EQ(active[2], &far);
    ASSERT_EQ(manager.GetKeyLights().count, 1);
    EXPECT_EQ(manager.GetKeyLights()[0], &first);
}

TEST(LightManagerTest, FadingLightsEnterAndLeaveOverAThirdOfASecond)
{
    SceneLight fading, steady;
    Place(fading, {1, 0, 0});
    Place(steady, {2, 0, 0});
    fading.fading = true;
    fading.shadow = true;
    EngineArray<SceneLight*> frame;
    frame.Append(&fading);
    frame.Append(&steady);
    LightManager manager;
    manager.SetLights(frame);
    GobLightSet set;
    const float dt = 0.1f;

    manager.PrepareObject({0, 0, 0}, 10.0f, dt, 3, kLightAffectsGobs, &set);
    ASSERT_EQ(set.count, 2);
    EXPECT_FLOAT_EQ(set.weights[0], 3.0f * dt);
    EXPECT_FLOAT_EQ(set.weights[1], 1.0f);
    EXPECT_EQ(set.shadowLight.Get(), &fading);
    EXPECT_FLOAT_EQ(set.shadowStrength, 3.0f * dt);
    for (int i = 0; i < 3; ++i)
        manager.PrepareObject({0, 0, 0}, 10.0f, dt, 3, kLightAffectsGobs, &set);
    EXPECT_FLOAT_EQ(set.weights[0], 1.0f);

    // The fading light leaves the frame: it fades out behind the remaining one; the steady one would go at
    // once.
    frame.count = 0;
    frame.Append(&steady);
    manager.SetLights(frame);
    manager.PrepareObject({0, 0, 0}, 10.0f, dt, 3, kLightAffectsGobs, &set);
    ASSERT_EQ(set.count, 2);
    EXPECT_EQ(set.lights[0].Get(), &steady);
    EXPECT_EQ(set.lights[1].Get(), &fading);
    EXPECT_NEAR(set.weights[1], 0.7f, 1e-5f);

    // A light destroyed while a set holds it reads null there; the next selection drops it.
    const SceneLight* doomedAddress = nullptr;
    {
        SceneLight doomed;
        Place(doomed, {0.5f, 0, 0});
        doomedAddress = &doomed;
        frame.Append(&doomed);
        manager.SetLights(frame);
        manager.PrepareObject({0, 0, 0}, 10.0f, dt, 3, kLightAffectsGobs, &set);
        EXPECT_EQ(set.lights[0].Get(), &doomed);
        manager.RemoveLight(&doomed);
        frame.count = 1;
    }
    EXPECT_EQ(set.lights[0].Get(), nullptr);
    manager.SetLights(frame);
    manager.PrepareObject({0, 0, 0}, 10.0f, dt, 3, kLightAffectsGobs, &set);
    for (int i = 0; i < set.count; ++i)
    {
        EXPECT_NE(set.lights[i].Get(), nullptr);
        EXPECT_NE(set.lights[i].Get(), doomedAddress);
    }
}

class LightUploadTest : public vesktest::D3DRenderFixture
{
};

TEST_F(LightUploadTest, OneLightFillsItsRegistersAndTheRestAreNeutral)
{
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetPosition({1, 2, 3});
    SetCurrentCamera(camera.get());

    SceneLight light;
    Place(light, {4, 5, 6}, 2.0f);
    light.colour = {0.5f, 0.25f, 1.0f};
    LightManager manager;
    SceneLight* lights[] = {&light};
    const float weights[] = {0.5f};
    manager.SetSelection(lights, weights, 1);
    manager.UploadLightConstants(3, false);
    SetCurrentCamera(nullptr);

    const auto& c = m_recording->state.vsConstantsF;
    EXPECT_EQ((Vector{c[88][0], c[88][1], c[88][2]}), (Vector{1, 2, 3}));
    EXPECT_FLOAT_EQ(c[92][3], 1.0f);
    EXPECT_EQ((Vector{c[87][0], c[87][1], c[87][2]}), (Vector{4, 5, 6}));
    EXPECT_EQ((Vector{c[85][0], c[85][1], c[85][2]}), (Vector{0.25f, 0.125f, 0.5f}));
    EXPECT_EQ((Vector{c[86][0], c[86][1], c[86][2]}), Vector{});
    // Attenuation 1 / (1 + d * d * q) at the radius is 1 / 5.5.
    const float q = c[83][2];
    EXPECT_FLOAT_EQ(1.0f / (c[83][0] + c[83][1] * 2.0f + q * 4.0f), 1.0f / 5.5f);
    // Slots 2 and 3 are neutral: no position, black, attenuation (1, 1, 1).
    for (int reg : {82, 77})
    {
        EXPECT_FLOAT_EQ(c[reg][3], 0.0f);
        EXPECT_FLOAT_EQ(c[reg - 2][0], 0.0f);
        EXPECT_FLOAT_EQ(c[reg - 4][0], 1.0f);
        EXPECT_FLOAT_EQ(c[reg - 4][2], 1.0f);
    }
    EXPECT_FLOAT_EQ(c[73][1], 1.0f);
    EXPECT_FLOAT_EQ(c[72][0], 0.0f); // nothing below the third slot
}

// An object at the origin seen from (0, -10, 0): its rim light lies beyond it, lights gobs, has a rim colour and
// a reach below 0.5625; between two such lights the smaller radius wins over the lower reach. Without the
// renderer's rim lights, or without a camera, there is none.
TEST(LightManagerTest, TheRimLightIsTheNearestSmallLightBeyondTheObject)
{
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetPosition({0, -10, 0});
    SceneLight smallBehind, bigBehind, inFront, noRim, roomsOnly, tooFar;
    Place(smallBehind, {0, 3, 0}, 8.0f); // reach 0.375
    Place(bigBehind, {0, 2, 0});         // reach 0.2
    Place(inFront, {0, -1, 0}, 4.0f);
    Place(noRim, {0, 1, 0}, 4.0f);
    Place(roomsOnly, {0, 1, 0}, 4.0f);
    roomsOnly.affectBits = kLightAffectsRooms;
    Place(tooFar, {0, 6, 0}); // reach 0.6
    EngineArray<SceneLight*> frame;
    for (SceneLight* light : {&bigBehind, &inFront, &noRim, &roomsOnly, &tooFar, &smallBehind})
    {
        if (light != &noRim)
            light->rimColour = {0.5f, 0.5f, 0.5f};
        frame.Append(light);
    }
    LightManager manager;
    auto pick = [&]()
    {
        manager.SetLights(frame);
        manager.Update({0, 0, 0}, 50.0f, 0.1f);
        manager.GatherCandidates({0, 0, 0}, 50.0f);
        manager.ClassifyCandidates({0, 0, 0});
        return manager.PickRimLight({0, 0, 0});
    };
    EXPECT_EQ(pick(), nullptr) << "no current camera";
    SetCurrentCamera(camera.get());
    EXPECT_EQ(pick(), &smallBehind);
    frame.Remove(&smallBehind);
    EXPECT_EQ(pick(), &bigBehind);
    g_bRimLights = 0;
    EXPECT_EQ(pick(), nullptr);
    g_bRimLights = 1;
    SetCurrentCamera(nullptr);

    // The order itself: lights of gobs first, then reach (radius between two near lights), then address.
    SceneLight a, b;
    a.affectBits = kLightAffectsRooms;
    EXPECT_GT(CompareRimLights(&a, &b), 0);
    a.affectBits = b.affectBits;
    a.reach = 0.7f, b.reach = 0.6f;
    a.radius = 1.0f, b.radius = 5.0f;
    EXPECT_GT(CompareRimLights(&a, &b), 0) << "far lights by reach";
    a.reach = 0.5f, b.reach = 0.1f;
    EXPECT_LT(CompareRimLights(&a, &b), 0) << "near lights by radius";
    a.radius = b.radius;
    EXPECT_GT(CompareRimLights(&a, &b), 0) << "equal radii by reach";
    EXPECT_EQ(CompareRimLights(&a, &a), 0);
}

// The current scene takes the manager's ambient (ambient-only lights added, at most 1) whenever the selection
// or the key lights change; no other scene is touched.
TEST(LightManagerTest, TheSelectionHandsTheAmbientToTheCurrentScene)
{
    SceneLight glow;
    Place(glow, {0, 0, 0});
    glow.ambientOnly = true;
    glow.colour = {0.5f, 0.75f, 2.0f};
    glow.fadeWeight = 0.5f;
    EngineArray<SceneLight*> frame;
    frame.Append(&glow);
    LightManager manager;
    manager.SetLights(frame);
    manager.GatherCandidates({0, 0, 0}, 10.0f);
    manager.ClassifyCandidates({0, 0, 0});
    ASSERT_EQ(manager.GetAmbientOnlyLights().count, 1);

    std::unique_ptr<Scene> scene(CreateScene("ambient"));
    manager.SetSelection(nullptr, nullptr, 0);
    EXPECT_EQ(scene->GetAmbientColour(), Vector{}) << "not the current scene";
    SetCurrentScene(scene.get());
    manager.SetSelection(nullptr, nullptr, 0);
    EXPECT_EQ(scene->GetAmbientColour(), (Vector{0.25f, 0.375f, 1.0f}));
    scene->SetAmbientColour({});
    manager.EnableKeyLights();
    EXPECT_EQ(scene->GetAmbientColour(), (Vector{0.25f, 0.375f, 1.0f}));
    scene->SetAmbientColour({});
    manager.DisableKeyLights();
    EXPECT_EQ(scene->GetAmbientColour(), (Vector{0.25f, 0.375f, 1.0f}));
    SetCurrentScene(nullptr);

    g_nLightingChangedMark = 0;
    manager.MarkLightingChanged();
    EXPECT_EQ(g_nLightingChangedMark, 1);
    g_nLightingChangedMark = 0;
}

} // namespace
