// The scene's light passes on the recording device: the focus light's stencil shadow, the
// casters it collects, the lens flares with their view test and their occlusion fade, and the gobs' rim
// lights.
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/modelrecords.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/d3drender_shaders.h"
#include "render/engineservices.h"
#include "render/vertexprogrammanager.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "scene/lightmanager.h"
#include "scene/performancesettings.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"
#include "scene/scenequery.h"
#include "scenefakes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vesktest;

// The passes are the scene's own; the test reaches them through this.
class PassScene : public Scene
{
public:
    PassScene() : Scene("passes") {}
    using Scene::RenderLensFlares;
    using Scene::RenderShadows;
};

struct ColourVertex
{
    float x, y, z;
    uint32_t colour;
};

class SceneShadowsTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        m_savedMask = D3DRender::g_State.capsMask;
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        MakeDirs(m_dir.Join("shaderpc"));
        for (const char* name : {"ShadowGPUVariantVP", "FFDiffuseVP", "FFDiffuseTex1VP"})
            WriteFile(m_dir.Join(std::string("shaderpc/") + name + ".vso"), "vs");
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        scene = std::make_unique<PassScene>();
        camera.reset(CreateCamera("camera"));
        camera->SetPosition({0.0f, -10.0f, 2.0f});
        SetCurrentCamera(camera.get());
        SetCurrentScene(scene.get());
        light.position = {0.0f, 0.0f, 6.0f};
        light.radius = 12.0f;
        light.shadowColour = {0.2f, 0.4f, 0.6f};
    }
    void TearDown() override
    {
        for (Gob* gob : gobs)
            delete gob;
        gobs.clear();
        SetCurrentScene(nullptr);
        SetCurrentCamera(nullptr);
        scene.reset();
        camera.reset();
        // The passes keep their pooled buffers for the process; the fixture counts the models' only.
        DestroyAllModels();
        D3DRender::DestroyBufferPool();
        SetSceneRenderFlag(true);
        g_nStencilMaskValue = 0;
        g_fShadowPassValue = 0.0f;
        VertexProgramManager::Get().Release();
        D3DRender::SetVertexProgramPath(false);
        D3DRender::ReleaseMatrixStacks();
        D3DRender::ClearVertexProgramTable();
        SetModuleFileNameOverride("");
        D3DRender::g_State.capsMask = m_savedMask;
        ModelFixture::TearDown();
    }

    // A character of one casting quad standing at `position` in the scene, of that shadow (display) mode.
    Gob* MakeCaster(const char* name, const Vector& position, int32_t shadowMode = 1, uint16_t modelFlags = 4)
    {
        MdlNode quad = QuadNode(std::string(name) + "_body");
        quad.mesh.shadow = 1;
        MdlModel model = SimpleModel(name, {quad});
        model.flags = modelFlags;
        model.displayMode = shadowMode;
        Add(model);
        Gob* gob = CreateModelGob(name, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(gob, nullptr);
        if (!gob)
            return nullptr;
        gob->MoveTo(position.x, position.y, position.z);
        SetSceneEx(gob, scene.get(), 1, 3);
        gobs.push_back(gob);
        return gob;
    }

    // The focus gob's shadow light and strength, as the light manager would have chosen them.
    void ChooseShadowLight(SceneLight* chosen, float strength)
    {
        GobLightSet* set = scene->GetFocusGob()->GetLightSet();
        set->shadowLight.Assign(chosen);
        set->shadowStrength = strength;
    }

    // The last value written to a vertex-shader register since the records were cleared.
    std::vector<float> LastVertexConstant(UINT reg) const
    {
        std::vector<float> found;
        for (const ConstantWrite& write : m_recording->constantWrites)
        {
            if (write.pixelShader || reg < write.startRegister || reg >= write.startRegister + write.values.size() / 4)
                continue;
            const size_t at = size_t(reg - write.startRegister) * 4;
            found.assign(write.values.begin() + long(at), write.values.begin() + long(at) + 4);
        }
        return found;
    }

    std::vector<const DrawCall*> DrawsWith(const char* program) const
    {
        std::vector<const DrawCall*> found;
        for (const DrawCall& draw : m_recording->draws)
            if (draw.vertexShader == program)
                found.push_back(&draw);
        return found;
    }

    // The first vertices of the buffer bound on stream 0 of a draw.
    template <class Vertex> std::vector<Vertex> VerticesOf(const DrawCall& draw, size_t count) const
    {
        std::vector<Vertex> out(count);
        IDirect3DVertexBuffer9* buffer = draw.streams[0].buffer;
        void* data = nullptr;
        if (!buffer || buffer->Lock(0, 0, &data, D3DLOCK_READONLY) != D3D_OK)
            return {};
        std::memcpy(out.data(), data, count * sizeof(Vertex));
        buffer->Unlock();
        return out;
    }

    uint32_t m_savedMask = 0;
    SceneLight light;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<PassScene> scene;
    std::vector<Gob*> gobs;
};

TEST_F(SceneShadowsTest, WithEightStencilBitsTheStencilClearsTo127AndTheShadeFillsWhereItReached128)
{
    Gob* caster = MakeCaster("hero", {1.0f, 0.0f, 0.0f});
    ASSERT_NE(caster, nullptr);
    light.shadowRadius = 9.0f;
    ChooseShadowLight(&light, 0.5f);
    m_recording->ClearRecords();
    scene->RenderShadows();

    // The stencil is cleared to the mask value for the volumes, then to 0 at the end.
    ASSERT_EQ(m_recording->clears.size(), 2u);
    EXPECT_EQ(m_recording->clears[0].flags, DWORD(D3DCLEAR_STENCIL));
    EXPECT_EQ(m_recording->clears[0].stencil, 127u);
    EXPECT_EQ(m_recording->clears[1].stencil, 0u);
    // Register 13 carries the reach ("shadowradius" when positive), which the renderer keeps too; register
    // 14 the light in the camera's frame (the camera stands at (0, -10, 2)).
    EXPECT_EQ(LastVertexConstant(13), (std::vector<float>{1.0f, 0.0f, 0.0f, 9.0f}));
    EXPECT_FLOAT_EQ(g_fShadowPassValue, 9.0f);
    Vector inView;
    Quaternion inverse;
    Quaternion::Inverse(inverse, camera->GetOrientation());
    Quaternion::Rotate(inView, inverse, light.position - camera->GetPosition());
    const std::vector<float> reg14 = LastVertexConstant(14);
    ASSERT_EQ(reg14.size(), 4u);
    EXPECT_NEAR(reg14[0], inView.x, 1e-5f);
    EXPECT_NEAR(reg14[1], inView.y, 1e-5f);
    EXPECT_NEAR(reg14[2], inView.z, 1e-5f);
    EXPECT_EQ(reg14[3], 1.0f);
    // One volume: back faces and front faces, counting by depth fail.
    EXPECT_EQ(DrawsWith("ShadowGPUVariantVP").size(), 2u);
    EXPECT_TRUE(caster->TestFlags(kGobPoseDrawn));

    // The shade: one quad over the view in the shadow colour at the focus's shadow strength, drawn where the
    // stencil reached 1 << 7.
    const std::vector<const DrawCall*> shades = DrawsWith("FFDiffuseVP");
    ASSERT_EQ(shades.size(), 1u);
    EXPECT_EQ(shades[0]->primitiveType, D3DPT_TRIANGLEFAN);
    const std::vector<ColourVertex> quad = VerticesOf<ColourVertex>(*shades[0], 4);
    ASSERT_EQ(quad.size(), 4u);
    const uint32_t colour = (127u << 24) | (51u << 16) | (102u << 8) | 153u;
    for (const ColourVertex& v : quad)
        EXPECT_EQ(v.colour, colour);
    EXPECT_EQ(quad[0].x, -1.0f);
    EXPECT_EQ(quad[0].y, -1.0f);
    EXPECT_EQ(quad[2].x, 1.0f);
    EXPECT_EQ(quad[2].y, 1.0f);
    const std::vector<DWORD> refs = m_recording->WritesOf(D3DRS_STENCILREF);
    EXPECT_NE(std::find(refs.begin(), refs.end(), 128u), refs.end());
    const std::vector<DWORD> funcs = m_recording->WritesOf(D3DRS_STENCILFUNC);
    EXPECT_NE(std::find(funcs.begin(), funcs.end(), DWORD(D3DCMP_LESSEQUAL)), funcs.end());

    // The pass leaves the frame's state: mask value 0, stencil off, every write on, ALWAYS with ZERO ops.
    EXPECT_EQ(g_nStencilMaskValue, 0u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILENABLE], DWORD(FALSE));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILWRITEMASK], 255u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILFUNC], DWORD(D3DCMP_ALWAYS));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILPASS], DWORD(D3DSTENCILOP_ZERO));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_COLORWRITEENABLE], 15u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ZWRITEENABLE], DWORD(TRUE));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_LIGHTING], DWORD(TRUE));
    EXPECT_FALSE(D3DRender::IsVertexProgramPathOn());

    // Without "shadowradius" the radius is the reach.
    light.shadowRadius = -1.0f;
    m_recording->ClearRecords();
    scene->RenderShadows();
    EXPECT_EQ(LastVertexConstant(13), (std::vector<float>{1.0f, 0.0f, 0.0f, 12.0f}));
    ChooseShadowLight(nullptr, 0.0f);
}

TEST_F(SceneShadowsTest, ShadowModeTwoIsCollectedIntoTheOtherListAndCastsNoStencilShadow)
{
    Gob* second = MakeCaster("blob", {1.0f, 0.0f, 0.0f}, 2);
    Gob* first = MakeCaster("hero", {-1.0f, 0.0f, 0.0f}, 1);
    ASSERT_TRUE(first && second);
    EngineArray<Gob*> casters, others;
    scene->CollectShadowCasters(light, casters, others);
    ASSERT_EQ(casters.count, 1);
    EXPECT_EQ(casters[0], first);
    ASSERT_EQ(others.count, 1);
    EXPECT_EQ(others[0], second);

    // Alone, the mode-2 gob leaves the stencil as it was: no volume, no shade.
    delete first;
    gobs.erase(std::find(gobs.begin(), gobs.end(), first));
    ChooseShadowLight(&light, 1.0f);
    m_recording->ClearRecords();
    scene->RenderShadows();
    EXPECT_TRUE(DrawsWith("ShadowGPUVariantVP").empty());
    EXPECT_TRUE(DrawsWith("FFDiffuseVP").empty());
    ASSERT_EQ(m_recording->clears.size(), 1u);
    EXPECT_EQ(m_recording->clears[0].stencil, 0u) << "only the closing clear";
    ChooseShadowLight(nullptr, 0.0f);
}

TEST_F(SceneShadowsTest, CastersAreCollectedLastFirstWhenNearTheLightInViewAndSeen)
{
    Gob* near = MakeCaster("near", {1.0f, 0.0f, 0.0f});
    Gob* later = MakeCaster("later", {0.0f, 1.0f, 0.0f});
    Gob* outOfReach = MakeCaster("reach", {13.0f, 0.0f, 0.0f});
    Gob* noCharacter = MakeCaster("prop", {0.5f, 0.0f, 0.0f}, 1, 0);
    Gob* noMode = MakeCaster("flat", {0.5f, 0.5f, 0.0f}, 0);
    Gob* faded = MakeCaster("ghost", {0.0f, 0.5f, 0.0f});
    Gob* distant = MakeCaster("distant", {-0.5f, 0.0f, 0.0f});
    ASSERT_TRUE(near && later && outOfReach && noCharacter && noMode && faded && distant);
    faded->SetModAlpha(0.0f);
    distant->m_fCameraDistance = g_EnginePerformance.shadowLodFar + 1.0f;
    EngineArray<Gob*> casters, others;
    scene->CollectShadowCasters(light, casters, others);
    ASSERT_EQ(casters.count, 2);
    EXPECT_EQ(casters[0], later) << "each list from its last gob";
    EXPECT_EQ(casters[1], near);
    EXPECT_EQ(others.count, 0);

    // Flags 0x10 and 0x20 cast however far the camera is; the fog's end bounds them all.
    distant->SetFlags(kGobHidden2);
    scene->CollectShadowCasters(light, casters, others);
    EXPECT_EQ(casters.count, 3);
    scene->SetFogRange(5.0f, 9.0f);
    scene->CollectShadowCasters(light, casters, others);
    EXPECT_EQ(casters.count, 0) << "every caster is 10 or more from the camera";
}

TEST_F(SceneShadowsTest, WithoutStencilBitsOrALightHighEnoughAboveTheFocusNoVolumeIsDrawn)
{
    ASSERT_NE(MakeCaster("hero", {1.0f, 0.0f, 0.0f}), nullptr);
    ChooseShadowLight(&light, 1.0f);
    // The light must stand 1.75 above the focus.
    scene->SetFocusPosition(0.0f, 0.0f, 4.25f);
    m_recording->ClearRecords();
    scene->RenderShadows();
    EXPECT_TRUE(DrawsWith("ShadowGPUVariantVP").empty());
    scene->SetFocusPosition(0.0f, 0.0f, 4.2f);
    m_recording->ClearRecords();
    scene->RenderShadows();
    EXPECT_EQ(DrawsWith("ShadowGPUVariantVP").size(), 2u);

    // A device without stencil bits: nothing drawn or cleared, the state restored all the same.
    m_d3d->InjectResult("GetDepthStencilSurface", D3DERR_NOTFOUND, RecordingDirect3D::kForever);
    m_recording->ClearRecords();
    scene->RenderShadows();
    m_d3d->ClearInjectedResults();
    EXPECT_TRUE(m_recording->draws.empty());
    EXPECT_TRUE(m_recording->clears.empty());
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILFUNC], DWORD(D3DCMP_ALWAYS));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ZWRITEENABLE], DWORD(TRUE));
    ChooseShadowLight(nullptr, 0.0f);
}

// The two shadow operations no pass calls: a round blob under the focus where the light's reach meets the
// focus height, and per caster a volume counted from a fresh stencil and a band in the shadow colour.
TEST_F(SceneShadowsTest, TheBlobIsAFanToTheLightsReachAtTheFocusAndTheBandFollowsEachCastersVolume)
{
    m_recording->ClearRecords();
    scene->RenderBlobShadow(light, 1.0f, 8);
    std::vector<const DrawCall*> fans = DrawsWith("FFDiffuseVP");
    ASSERT_EQ(fans.size(), 1u);
    EXPECT_EQ(fans[0]->primitiveType, D3DPT_TRIANGLEFAN);
    const std::vector<ColourVertex> fan = VerticesOf<ColourVertex>(*fans[0], 11);
    ASSERT_EQ(fan.size(), 11u);
    // Reach 12 from 6 above the focus: a circle of radius sqrt(144 - 36) round the light's foot.
    EXPECT_EQ(fan[0].colour, (165u << 24) | (51u << 16) | (102u << 8) | 153u);
    for (int i = 1; i < 11; ++i)
    {
        EXPECT_EQ(fan[size_t(i)].colour >> 24, 0u);
        EXPECT_NEAR(std::hypot(fan[size_t(i)].x, fan[size_t(i)].y), std::sqrt(108.0f), 1e-4f);
    }
    EXPECT_NEAR(fan[10].x, fan[1].x, 1e-4f) << "the tenth rim vertex closes on the first";
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILREF], 128u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
    // No reach, no blob.
    SceneLight dark;
    m_recording->ClearRecords();
    scene->RenderBlobShadow(dark, 1.0f, 8);
    EXPECT_TRUE(m_recording->draws.empty());

    Gob* caster = MakeCaster("hero", {1.0f, 0.0f, 0.0f});
    ASSERT_NE(caster, nullptr);
    EngineArray<Gob*> casters;
    casters.Append(caster);
    m_recording->ClearRecords();
    scene->RenderCasterShadow(light, 1.0f, 8, casters);
    ASSERT_EQ(m_recording->clears.size(), 1u);
    EXPECT_EQ(DrawsWith("ShadowGPUVariantVP").size(), 2u);
    EXPECT_EQ(LastVertexConstant(13), (std::vector<float>{1.0f, 0.0f, 0.5f, 12.0f}));
    EXPECT_EQ(LastVertexConstant(16), (std::vector<float>{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(LastVertexConstant(17), (std::vector<float>{0.0f, 0.0f, 1.0f / 255.0f, 0.0f}));
    const std::vector<const DrawCall*> bands = DrawsWith("FFDiffuseVP");
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0]->primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILFUNC], DWORD(D3DCMP_LESS));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILREF], 127u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
}

// ---- Lens flares ------------------------------------------------------------------------------------------

class LensFlareTest : public SceneShadowsTest
{
protected:
    void SetUp() override
    {
        SceneShadowsTest::SetUp();
        data.m_fFlareRadius = 20.0f;
        data.m_afFlareSizes = {2.0f, 1.0f};
        data.m_afFlarePositions = {-1.0f, 0.5f};
        data.m_avFlareColorShifts = {Vector{}, Vector{0.0f, 0.0f, 0.5f}};
        data.m_nFlareHitCheck = 0;
        flare.lightData = &data;
        flare.lensFlares = true;
        flare.colour = {1.0f, 0.5f, 0.25f};
        flare.radius = 5.0f;
        camera->SetPosition({0.0f, 0.0f, 0.0f});
        camera->SetOrientation(Quaternion::Identity);
    }
    void TearDown() override
    {
        scene->GetLightManager().RemoveLight(&flare);
        SceneShadowsTest::TearDown();
    }

    // The flare light at distance 10 in a direction whose dot product with the camera's forward direction,
    // as the pass computes it, is exactly `dot` (or the nearest float below it when `below`).
    void PlaceAtDot(float dot, bool below)
    {
        const Vector forward = camera->GetForward();
        const Vector side = std::fabs(forward.x) < 0.9f ? Vector{1.0f, 0.0f, 0.0f} : Vector{0.0f, 1.0f, 0.0f};
        Vector across = side - forward * Vector::Dot(side, forward);
        across = across * (1.0f / Vector::Length(across));
        const float target = below ? std::nextafter(dot, 0.0f) : dot;
        float sine = std::sqrt(1.0f - target * target);
        for (int step = 0; step < 20000; ++step)
        {
            const Vector v = (forward * target + across * sine) * 10.0f;
            const float d = Vector::Length(v);
            const float got = Vector::Dot(forward, v * (1.0f / d));
            if (got == target)
            {
                flare.position = camera->GetPosition() + v;
                return;
            }
            sine = std::nextafter(sine, got > target ? 2.0f : 0.0f);
        }
        FAIL() << "no direction gives the dot product " << target;
    }

    size_t FlareFrame()
    {
        EngineArray<SceneLight*> lights;
        lights.Append(&flare);
        scene->GetLightManager().SetLights(lights);
        m_recording->ClearRecords();
        scene->RenderLensFlares();
        return DrawsWith("FFDiffuseTex1VP").size();
    }

    ::LightNode data;
    SceneLight flare;
};

TEST_F(LensFlareTest, AFlareLightAtDotSevenTenthsDrawsItsElementsAndOneBelowItDoesNot)
{
    PlaceAtDot(0.7f, false);
    EXPECT_EQ(FlareFrame(), 2u) << "one quad per element";
    PlaceAtDot(0.7f, true);
    EXPECT_EQ(FlareFrame(), 0u);
    // Beyond the flare radius nothing either.
    flare.position = camera->GetPosition() + camera->GetForward() * 20.5f;
    EXPECT_EQ(FlareFrame(), 0u);
    // A light without flare elements takes no part.
    flare.position = camera->GetPosition() + camera->GetForward() * 10.0f;
    data.m_afFlareSizes.clear();
    EXPECT_EQ(FlareFrame(), 0u);
}

TEST_F(LensFlareTest, ElementsSitOnTheLineThroughTheViewsMiddleInTheLightsColourFadedByDistanceAndAngle)
{
    flare.position = camera->GetPosition() + camera->GetForward() * 10.0f;
    ASSERT_EQ(FlareFrame(), 2u);
    const std::vector<const DrawCall*> quads = DrawsWith("FFDiffuseTex1VP");
    struct FlareVertex
    {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // Straight ahead at 10 of 20, so at half strength: the elements share one quad buffer, which holds the
    // second's when the pass ends: half size 1 / 20 x 10 x 0.1 = 0.05, colour (light + (0, 0, 0.5)) / 2.
    const std::vector<FlareVertex> second = VerticesOf<FlareVertex>(*quads[1], 4);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_FLOAT_EQ(second[2].x, 0.05f);
    EXPECT_FLOAT_EQ(second[2].y, 0.05f);
    EXPECT_EQ(second[0].colour, 0xFF000000u | (127u << 16) | (63u << 8) | 95u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_LIGHTING], DWORD(TRUE));
}

// A gob drawn this frame whose segment test always hits: it stands between the camera and the light.
class BlockingGob : public FakeGob
{
public:
    BlockingGob() : FakeGob("blocker") { flags = kGobFlagDrawnThisFrame; }
    bool TestSegment(const Vector& start, Vector* end, SceneQuery* query) override
    {
        ++tests;
        lastQuery = *query;
        if (!blocking)
            return false;
        *end = (start + *end) * 0.5f;
        return true;
    }
    struct Seen
    {
        int32_t modeValue = 0;
        int32_t includeCount = 0;
        int32_t include0 = 0;
        uint8_t visibleOnly = 0, volumes = 0, meshParts = 1, skipMarked = 1;
        Seen& operator=(const SceneQuery& q)
        {
            modeValue = q.modeValue;
            includeCount = q.includeCount;
            include0 = q.includeColumns[0];
            visibleOnly = q.visibleGobsOnly;
            volumes = q.volumes;
            meshParts = q.meshParts;
            skipMarked = q.skipMarkedModels;
            return *this;
        }
    } lastQuery;
    bool blocking = true;
    int tests = 0;
};

TEST_F(LensFlareTest, ABlockedLightFadesItsFlaresOutOverAThirdOfASecondOrAtOnceWithoutSmoothing)
{
    data.m_nFlareHitCheck = 1;
    flare.position = camera->GetPosition() + camera->GetForward() * 10.0f;
    BlockingGob blocker;
    blocker.position = camera->GetPosition() + camera->GetForward() * 5.0f;
    scene->AddGob(&blocker);
    g_aRenderBuckets[2].Append(&blocker);
    scene->Update(0.1f, 0);
    EXPECT_EQ(FlareFrame(), 2u);
    EXPECT_NEAR(flare.flareFade, 0.7f, 1e-6f);
    // The occlusion query: flare-blocking faces (column 3), visible gobs by their volumes, mode value 1.
    EXPECT_EQ(blocker.lastQuery.modeValue, 1);
    EXPECT_EQ(blocker.lastQuery.includeCount, 1);
    EXPECT_EQ(blocker.lastQuery.include0, 3);
    EXPECT_EQ(blocker.lastQuery.visibleOnly, 1);
    EXPECT_EQ(blocker.lastQuery.volumes, 1);
    EXPECT_EQ(blocker.lastQuery.meshParts, 0);
    EXPECT_EQ(blocker.lastQuery.skipMarked, 0);
    EXPECT_EQ(FlareFrame(), 2u);
    EXPECT_EQ(FlareFrame(), 2u);
    EXPECT_EQ(FlareFrame(), 0u) << "the fourth tenth of a second reaches 0";
    EXPECT_EQ(flare.flareFade, 0.0f);

    // Clear again, it comes back by the same step; with smoothing off it jumps.
    blocker.blocking = false;
    EXPECT_EQ(FlareFrame(), 2u);
    EXPECT_NEAR(flare.flareFade, 0.3f, 1e-6f);
    SetSceneRenderFlag(false);
    EXPECT_EQ(FlareFrame(), 2u);
    EXPECT_EQ(flare.flareFade, 1.0f);
    blocker.blocking = true;
    EXPECT_EQ(FlareFrame(), 0u);
    EXPECT_EQ(flare.flareFade, 0.0f);
    g_aRenderBuckets[2].Remove(&blocker);
    scene->RemoveGob(&blocker);
}

// ---- Rim lights -------------------------------------------------------------------------------------------

TEST_F(SceneShadowsTest, AGobTakesTheRimLightBehindItAtOnceFirstThenEasesByTheFrameTime)
{
    Gob* gob = MakeCaster("hero", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(gob, nullptr);
    // The camera at (0, -10, 2) sees the gob with the light beyond it.
    SceneLight behind;
    behind.position = {0.0f, 3.0f, 1.0f};
    behind.radius = 8.0f;
    behind.rimColour = {0.8f, 0.4f, 0.2f};
    EngineArray<SceneLight*> frame;
    frame.Append(&behind);
    LightManager& lights = scene->GetLightManager();
    lights.SetLights(frame);
    lights.Update({0, 0, 0}, 50.0f, 0.1f);
    lights.GatherCandidates({0, 0, 0}, 50.0f);
    lights.ClassifyCandidates({0, 0, 0});
    ASSERT_EQ(lights.PickRimLight({0, 0, 0.9f}), &behind);

    Vector boxMin, boxMax;
    gob->GetWorldBounds(&boxMin, &boxMax);
    const Vector probe{0.0f, 0.0f, 0.9f * (boxMax.z - boxMin.z)};
    const float d = std::min(Vector::LengthSquared(probe - behind.position) / 64.0f, 1.0f);
    const Vector target = behind.rimColour * (1.0f - d);
    const float savedFrameTime = g_fEngineFrameTime;
    g_fEngineFrameTime = 0.25f;
    gob->UpdateRimLight(lights);
    EXPECT_TRUE(gob->TestFlags(kGobRimLightSet));
    EXPECT_FLOAT_EQ(gob->m_avShaderLight[0].x, target.x) << "the first rim light is taken at once";
    EXPECT_FLOAT_EQ(gob->m_avShaderLight[1].y, 3.0f);

    // The light gone: the colour eases toward nothing by a quarter a frame, the position stays.
    lights.RemoveLight(&behind);
    gob->UpdateRimLight(lights);
    EXPECT_FLOAT_EQ(gob->m_avShaderLight[0].x, target.x * 0.75f);
    EXPECT_FLOAT_EQ(gob->m_avShaderLight[1].y, 3.0f);
    // Frame times of a second or more take the whole way; so does switching smoothing off.
    g_fEngineFrameTime = 1.5f;
    gob->UpdateRimLight(lights);
    EXPECT_EQ(gob->m_avShaderLight[0].x, 0.0f);
    g_fEngineFrameTime = 0.1f;
    gob->m_avShaderLight[0] = {1.0f, 1.0f, 1.0f};
    SetSceneRenderFlag(false);
    gob->UpdateRimLight(lights);
    EXPECT_EQ(gob->m_avShaderLight[0].x, 0.0f);
    // The renderer's rim lights off: both values are zero.
    gob->m_avShaderLight[1] = {1.0f, 2.0f, 3.0f};
    g_bRimLights = 0;
    gob->UpdateRimLight(lights);
    g_bRimLights = 1;
    g_fEngineFrameTime = savedFrameTime;
    EXPECT_EQ(gob->m_avShaderLight[1].z, 0.0f);
}

TEST_F(SceneShadowsTest, TheHandOverBeforeADrawGivesTheSphereTheLightsAndTheShaderLights)
{
    Gob* plain = MakeCaster("hero", {2.0f, 0.0f, 0.0f});
    Gob* roomLit = MakeCaster("shed", {0.0f, 0.0f, 0.0f}, 1, 0x800);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(roomLit, nullptr);
    SceneLight behind;
    behind.position = {2.0f, 3.0f, 1.0f};
    behind.radius = 8.0f;
    behind.rimColour = {0.8f, 0.4f, 0.2f};
    EngineArray<SceneLight*> frame;
    frame.Append(&behind);
    LightManager& lights = scene->GetLightManager();
    lights.SetLights(frame);
    lights.Update({0, 0, 0}, 50.0f, 0.1f);
    lights.GatherCandidates({2, 0, 0}, 50.0f);
    lights.ClassifyCandidates({2, 0, 0});

    SceneRenderContext context;
    context.lights = &lights;
    plain->PrepareRenderContext(context, 3);
    EXPECT_EQ(context.position.x, 2.0f);
    EXPECT_EQ(context.lightPosition.x, 2.0f);
    EXPECT_FLOAT_EQ(context.radius, Vector::Length(plain->m_vLocalMax - plain->m_vLocalMin));
    EXPECT_EQ(context.pass, 3);
    EXPECT_EQ(context.kind, 3);
    EXPECT_EQ(context.lightMask, 2) << "a gob takes the gobs' lights";
    EXPECT_EQ(context.lightSet, plain->GetLightSet());
    EXPECT_TRUE(context.chosen) << "the lights are chosen before the shader lights are read from them";
    EXPECT_GT(plain->m_avShaderLight[0].x, 0.0f) << "the shader lights come from the context's lights";
    EXPECT_FLOAT_EQ(plain->m_avShaderLight[1].y, 3.0f);

    context.chosen = false;
    roomLit->PrepareRenderContext(context, 0);
    EXPECT_EQ(context.lightMask, 1) << "model flag 0x800 takes the rooms' lights";
    // Without a light manager the shader lights stay as they were.
    plain->m_avShaderLight[0] = {0.5f, 0.5f, 0.5f};
    context.lights = nullptr;
    plain->PrepareRenderContext(context, 1);
    EXPECT_EQ(plain->m_avShaderLight[0].x, 0.5f);
}

} // namespace
