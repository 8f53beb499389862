/*
 * Runs BeginFrame and EndFrame over a render system on the recording backend and checks that scene
 * calls, g_State.sceneOpen and the engine's frame flag agree. The result injected for
 * TestCooperativeLevel steers the path: a lost device opens no scene, and one that asks for a
 * reset is reset within the frame. A frame without an engine device must not query it at all.
 */
#include "d3drender_fixture.h"
#include "render/displaysettings.h"
#include "render/rendersystem.h"

namespace
{

using namespace D3DRender;

// The frame bracket over a render system running on the recording backend.
class D3DRenderFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are set before Init, which creates the device from this adapter.
        m_d3d->Adapter(0).caps.MaxTextureBlendStages = 4;
        ASSERT_EQ(g_pRenderSystem->Init(nullptr), 0);
        g_State = State{};
        g_State.engineDevice = g_pRenderSystem->GetD3DDevice();
        ASSERT_NE(g_State.engineDevice, nullptr);
        m_recording = AsRecordingDevice(g_State.engineDevice);
    }

    void TearDown() override
    {
        // The render system owns the device, so g_State drops its pointer before Shutdown.
        g_State = State{};
        g_pRenderSystem->Shutdown();
    }

    vesktest::ScopedTempDir m_dir;
    ScopedRecordingDirect3D m_d3d;
    RecordingDevice* m_recording = nullptr;
};

TEST_F(D3DRenderFrameTest, BeginFrameTwiceBeginsOneScene)
{
    BeginFrame();
    BeginFrame();
    EXPECT_EQ(m_recording->beginSceneCount, 1);
    EXPECT_TRUE(g_State.sceneOpen);
    EXPECT_EQ(GetEngineFrameFlag(), 1) << "the engine sees the open frame";
    EndFrame();
    EndFrame();
    EXPECT_EQ(m_recording->endSceneCount, 1);
    EXPECT_FALSE(g_State.sceneOpen);
    EXPECT_EQ(GetEngineFrameFlag(), 0);

    // The next frame opens a scene again.
    BeginFrame();
    EndFrame();
    EXPECT_EQ(m_recording->beginSceneCount, 2);
    EXPECT_EQ(m_recording->endSceneCount, 2);
}

TEST_F(D3DRenderFrameTest, ALostDeviceOpensNoSceneAndTheFrameEndsWithoutEndScene)
{
    m_d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICELOST);
    // Cleared first, so the 0 read below shows that BeginFrame did not raise the flag.
    ClearEngineFrameFlag();
    BeginFrame();
    EXPECT_FALSE(g_State.sceneOpen);
    EXPECT_EQ(GetEngineFrameFlag(), 0) << "no frame opened";
    EndFrame();
    EXPECT_EQ(m_recording->beginSceneCount, 0);
    EXPECT_EQ(m_recording->endSceneCount, 0);

    // Without an engine device nothing is asked of the device at all.
    g_State.engineDevice = nullptr;
    m_recording->ClearRecords();
    BeginFrame();
    EXPECT_EQ(m_recording->CountCalls("TestCooperativeLevel"), 0u);
    EXPECT_FALSE(g_State.sceneOpen);
}

TEST_F(D3DRenderFrameTest, ADeviceResetLeavesTheBlendPairToBeSetAgain)
{
    BeginFrame();
    SetBlendFunc(kBlendOne, kBlendZero);
    // Plants 5 in the bound-texture cache; the 0 read at the end shows that the reset dropped it.
    SetBoundTextureCache(0, 5);
    EndFrame();

    // The device asks for a reset: it comes back with its defaults and the cache's defaults.
    m_d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    BeginFrame();
    EndFrame();
    ASSERT_EQ(m_recording->resets.size(), 1u);
    ASSERT_EQ(m_recording->state.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_SRCALPHA));

    m_recording->ClearRecords();
    SetBlendFunc(kBlendOne, kBlendZero);
    // Three writes show that nothing was skipped, although this pair was already set before the
    // reset.
    EXPECT_EQ(m_recording->renderStateWrites.size(), 3u);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(GetBoundTexture(), 0);
}

} // namespace
