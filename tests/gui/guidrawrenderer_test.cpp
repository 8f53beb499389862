// The GUI's drawing backend on the renderer: what it asks of the device around the GUI's own draws.
#include "gui/guidraw.h"
#include "gui/guidrawrenderer.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/rendersystem.h"
#include "support/presentparams.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace
{

class GuiDrawRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(640, 480);
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device),
                  D3D_OK);
        m_recording = AsRecordingDevice(m_device);
        Dx9_State::SetDevice(m_device);
        D3DRender::g_State = D3DRender::State{};
        D3DRender::g_State.engineDevice = m_device;
        m_nSavedAntiAliasing = RenderSystem::Get().GetSettings().m_nAntiAliasing;
    }
    void TearDown() override
    {
        RenderSystem::Get().GetSettings().m_nAntiAliasing = m_nSavedAntiAliasing;
        D3DRender::g_State = D3DRender::State{};
        Dx9_State::SetDevice(nullptr);
        if (m_device)
            m_device->Release();
    }

    vesktest::ScopedTempDir m_dir;
    ScopedRecordingDirect3D m_d3d;
    IDirect3DDevice9* m_device = nullptr;
    RecordingDevice* m_recording = nullptr;
    int m_nSavedAntiAliasing = 0;
};

TEST_F(GuiDrawRendererTest, MultisamplingIsSuspendedAndResumedOnlyWhereTheDisplayMultisamples)
{
    IGuiDrawBackend& backend = GetRendererGuiDrawBackend();
    RenderSystem::Get().GetSettings().m_nAntiAliasing = 0;
    EXPECT_FALSE(backend.SuspendMultisampling());
    EXPECT_TRUE(m_recording->WritesOf(D3DRS_MULTISAMPLEANTIALIAS).empty());

    RenderSystem::Get().GetSettings().m_nAntiAliasing = 4;
    ASSERT_TRUE(backend.SuspendMultisampling());
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_MULTISAMPLEANTIALIAS], DWORD(FALSE));
    backend.ResumeMultisampling();
    EXPECT_EQ(m_recording->WritesOf(D3DRS_MULTISAMPLEANTIALIAS), (std::vector<DWORD>{FALSE, TRUE}));
}

} // namespace
