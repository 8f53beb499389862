// The ocean: the grid's strip, the columns a view draws, and the pass on the recording device (cull side,
// constants, programs, the clock of the two-pass ocean).
#include "render/d3drender_fixture.h"
#include "render/d3drender_shaders.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/ocean.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"
#include "support/samplemarsh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Twice the signed area of the triangle's ground picture as a camera above the water sees it: the row
// index to the right, the column (larger looks steeper down, so nearer) downwards.
float ScreenArea(const float* a, const float* b, const float* c)
{
    auto column = [](const float* p) { return -std::asin(std::min(p[2] + 0.001f, 1.0f)); };
    const float ax = a[0], ay = column(a), bx = b[0], by = column(b), cx = c[0], cy = column(c);
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

TEST(OceanGridTest, TheStripCoversTheGridWithOneWindingAndDropsEveryPoint)
{
    EXPECT_EQ(OceanStripVertexCount(130, 40), 10790);
    struct Case
    {
        int segments, rings;
    };
    for (const Case c : {Case{130, 40}, Case{3, 2}, Case{1, 1}})
    {
        SCOPED_TRACE(c.segments);
        const int count = OceanStripVertexCount(c.segments, c.rings);
        std::vector<float> strip(size_t(count) * 3, -99.0f);
        BuildOceanStrip(c.segments, c.rings, 1.5f, strip.data());
        // From straight up (the first pair starts at column S, row 0) to the horizon (the last point).
        EXPECT_FLOAT_EQ(strip[0], -0.75f);
        EXPECT_NEAR(strip[2], 1.0f - 0.001f, 1e-6f);
        EXPECT_NEAR(strip[size_t(count) * 3 - 1], -0.001f, 1e-6f);
        int front = 0, back = 0;
        for (int i = 0; i + 2 < count; ++i)
        {
            const float* v = &strip[size_t(i) * 3];
            float area = ScreenArea(v, v + 3, v + 6);
            if (i & 1)
                area = -area; // a strip flips every second triangle
            front += area < -1e-7f;
            back += area > 1e-7f;
        }
        EXPECT_GT(front, 0);
        EXPECT_EQ(back, 0) << "every triangle of the strip turns the same way on screen";
    }
}

TEST(OceanGridTest, AViewDrawsTheColumnsItSeesFromAnEvenVertex)
{
    constexpr float kDegrees = 3.1415927f / 180.0f;
    constexpr int kPair = 83;
    struct Case
    {
        float centre, halfFov; // degrees, the centre counted up from the horizon towards the water's side
        int start, count;
    };
    const Case cases[] = {
        // Level: from the column straight under the view's lower edge (30 degrees down) to the horizon.
        {0.0f, 30.0f, 87 * kPair - 1, 43 * kPair + 1},
        // Straight down: from straight down to the view's upper edge, 60 degrees down.
        {-90.0f, 30.0f, 0, 43 * kPair},
        // Looking down 45 degrees: the band between 15 and 75 degrees down.
        {-45.0f, 30.0f, 22 * kPair, 86 * kPair},
        // The view's lower edge at the horizon: an empty band.
        {30.0f, 30.0f, 130 * kPair, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.centre);
        const OceanStripRange range = OceanVisibleStrip(130, kPair, c.centre * kDegrees, c.halfFov * kDegrees);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.count, c.count);
        EXPECT_EQ(range.start % 2, 0);
    }
}

class OceanScene : public Scene
{
public:
    OceanScene() : Scene("sea") {}
    using Scene::RenderOcean;
};

class OceanPassTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        m_savedCaps = vesktest::SetUpFixedFunctionPrograms(m_dir, {kOceanVertexProgram, kOceanTwoPassVertexProgram});
        vesktest::SetUpPixelShaders(m_dir, {"BumpyShinyOcean", "BumpyShinyOcean2Pass"});
        SetOceanClock(0.0f);
        m_scene = std::make_unique<OceanScene>();
        m_scene->SetOceanEnabled(true);
        m_scene->SetOceanHeight(2.0f);
        m_camera.reset(CreateCamera("eye"));
        m_camera->SetViewport(0, 0, 64, 48);
        m_camera->SetFieldOfView(60.0f);
        m_camera->SetScene(m_scene.get(), 3);
        m_device->BeginScene();
    }
    void TearDown() override
    {
        m_device->EndScene();
        g_EnginePerformance.twoPassOcean = 0;
        SetCurrentCamera(nullptr);
        SetCurrentScene(nullptr);
        m_camera.reset();
        m_scene.reset();
        SetOceanClock(0.0f);
        D3DRender::ReleasePixelShaders();
        VertexProgramManager::Get().Release();
        D3DRender::g_State.capsMask = m_savedCaps;
        D3DRenderFixture::TearDown();
    }

    void Place(const Vector& eye, const Vector& forward)
    {
        m_camera->SetPosition(eye);
        Quaternion look;
        m_camera->SetOrientation(ComputeLookAtOrientation(look, forward, Vector{0.0f, 0.0f, 1.0f}));
    }

    // One ocean pass through the camera; the draws it made.
    std::vector<DrawCall> Pass()
    {
        m_recording->ClearRecords();
        SetCurrentScene(m_scene.get());
        SetCurrentCamera(m_camera.get());
        m_scene->RenderOcean();
        return m_recording->draws;
    }

    uint32_t m_savedCaps = 0;
    std::unique_ptr<OceanScene> m_scene;
    std::unique_ptr<Camera> m_camera;
};

TEST_F(OceanPassTest, AboveAndBelowTheWaterTheStripFacesTheCameraAndTheSideGoesToTheProgram)
{
    struct Case
    {
        const char* name;
        Vector eye, forward;
        DWORD cull;
        float side;
    };
    const Case cases[] = {
        {"above, looking down", {0.0f, 0.0f, 12.0f}, {0.0f, 1.0f, -0.6f}, D3DCULL_CCW, 1.0f},
        {"below, looking up", {0.0f, 0.0f, -3.0f}, {0.0f, 1.0f, 0.6f}, D3DCULL_CW, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Place(c.eye, c.forward);
        const std::vector<DrawCall> draws = Pass();
        ASSERT_EQ(draws.size(), 1u);
        const DrawCall& draw = draws[0];
        EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(draw.start % 2, 0u);
        EXPECT_GT(draw.primitiveCount, 0u);
        EXPECT_EQ(draw.vertexShader, kOceanVertexProgram);
        EXPECT_EQ(draw.pixelShader, "BumpyShinyOcean");
        EXPECT_EQ(m_recording->state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW)) << "put back";
        bool culled = false;
        for (const auto& write : m_recording->renderStateWrites)
            culled = culled || (write.state == D3DRS_CULLMODE && write.value == c.cull);
        EXPECT_TRUE(culled);
        const float* c35 = m_recording->state.vsConstantsF[35];
        EXPECT_FLOAT_EQ(c35[1], c.side);
        EXPECT_FLOAT_EQ(c35[3], 1.0f) << "fresnel";
        EXPECT_FLOAT_EQ(m_recording->state.vsConstantsF[22][3], -2.0f);
        EXPECT_FLOAT_EQ(m_recording->state.vsConstantsF[27][1], -0.16161616f);
        EXPECT_EQ(m_recording->state.renderStates[D3DRS_LIGHTING], DWORD(TRUE));
        EXPECT_EQ(m_recording->state.renderStates[D3DRS_ALPHATESTENABLE], DWORD(TRUE));
    }
    EXPECT_EQ(m_scene->GetOceanState().gridVertexCount, 10790);
    EXPECT_NE(m_scene->GetOceanMaterial(), nullptr) << "the first grid makes the default material";
}

TEST_F(OceanPassTest, TheWavesFadeBetweenTheClipDistancesAndEqualOnesKeepThemWhole)
{
    Place({0.0f, 0.0f, 12.0f}, {0.0f, 1.0f, -0.6f});
    struct Case
    {
        float nearDistance, farDistance, slope, offset;
    };
    // A room that names no clip distances gives 0 and 0: no fade, where dividing by the span would leave
    // the program nothing but undefined values.
    for (const Case c : {Case{20.0f, 40.0f, -0.05f, 2.0f}, Case{0.0f, 0.0f, 0.0f, 1.0f}, Case{30.0f, 30.0f, 0.0f, 1.0f}})
    {
        SCOPED_TRACE(c.farDistance);
        m_scene->SetOceanClip(c.nearDistance, c.farDistance);
        ASSERT_EQ(Pass().size(), 1u);
        const float* c29 = m_recording->state.vsConstantsF[29];
        EXPECT_FLOAT_EQ(c29[2], c.slope);
        EXPECT_FLOAT_EQ(c29[3], c.offset);
    }
}

TEST_F(OceanPassTest, TheSkyAloneOrADisabledOceanDrawsNothingAndLeavesTheClock)
{
    m_scene->Update(0.5f, 0);
    Place({0.0f, 0.0f, 12.0f}, {0.0f, 1.0f, 1.0f}); // 45 degrees up with 30 degrees each way
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(GetOceanClock(), 0.0f);
    Place({0.0f, 0.0f, 12.0f}, {0.0f, 1.0f, -0.2f});
    m_scene->SetOceanEnabled(false);
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(GetOceanClock(), 0.0f);
}

TEST_F(OceanPassTest, TheTwoPassOceanDrawsBeforeAndAfterTheBucketsAndAdvancesTheClockTwice)
{
    Place({0.0f, 0.0f, 12.0f}, {0.0f, 1.0f, -0.6f});
    m_scene->SetSecondaryTimeScale(0.5f);
    m_scene->Update(0.2f, 0);
    for (int twoPass : {0, 1})
    {
        SCOPED_TRACE(twoPass);
        g_EnginePerformance.twoPassOcean = twoPass;
        SetOceanClock(0.0f);
        m_recording->ClearRecords();
        m_camera->Render();
        std::vector<DrawCall> ocean;
        for (const DrawCall& draw : m_recording->draws)
            if (draw.vertexShader == kOceanVertexProgram || draw.vertexShader == kOceanTwoPassVertexProgram)
                ocean.push_back(draw);
        ASSERT_EQ(ocean.size(), twoPass ? 2u : 1u);
        for (const DrawCall& draw : ocean)
        {
            EXPECT_EQ(draw.vertexShader, twoPass ? kOceanTwoPassVertexProgram : kOceanVertexProgram);
            EXPECT_EQ(draw.pixelShader, twoPass ? "BumpyShinyOcean2Pass" : "BumpyShinyOcean");
        }
        EXPECT_FLOAT_EQ(GetOceanClock(), (twoPass ? 2.0f : 1.0f) * 0.2f * 0.5f);
        EXPECT_FLOAT_EQ(m_recording->state.vsConstantsF[35][0], GetOceanClock());
    }
}

} // namespace
