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

#include <memory>

namespace
{

// Every test runs against a recording device installed as the renderer's own, so the calls a GUI
// backend makes can be counted and its render state writes read back in order.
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
        // The fresh state has to come first: assigned after the next line, it would wipe the
        // device pointer.
        D3DRender::g_State = D3DRender::State{};
        D3DRender::g_State.engineDevice = m_device;
        m_nSavedAntiAliasing = RenderSystem::Get().GetSettings().m_nAntiAliasing;
    }
    void TearDown() override
    {
        RenderSystem::Get().GetSettings().m_nAntiAliasing = m_nSavedAntiAliasing;
        D3DRender::g_State = D3DRender::State{};
        // The globals let go of the device before it is released, so none of them points to a dead
        // one. TearDown also runs when CreateDevice failed, hence the null check.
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
    // A refused suspend leaves the render state untouched, so the caller has nothing to resume.
    EXPECT_TRUE(m_recording->WritesOf(D3DRS_MULTISAMPLEANTIALIAS).empty());

    RenderSystem::Get().GetSettings().m_nAntiAliasing = 4;
    ASSERT_TRUE(backend.SuspendMultisampling());
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_MULTISAMPLEANTIALIAS], DWORD(FALSE));
    backend.ResumeMultisampling();
    EXPECT_EQ(m_recording->WritesOf(D3DRS_MULTISAMPLEANTIALIAS), (std::vector<DWORD>{FALSE, TRUE}));
}

TEST_F(GuiDrawRendererTest, PixelTexturesAreDeviceTexturesOfTheirGridsSizeAndNoneForAnEmptyGrid)
{
    IGuiDrawBackend& backend = GetRendererGuiDrawBackend();
    EXPECT_EQ(backend.CreatePixelTexture(0, 3), nullptr);
    // Taken before the scope opens, so the comparison after it shows whether destroying the handle
    // freed the texture.
    const size_t before = m_recording->LiveResourceCount();
    {
        std::unique_ptr<IGuiPixelTexture> fog = backend.CreatePixelTexture(40, 3);
        ASSERT_NE(fog, nullptr);
        EXPECT_EQ(fog->GetWidth(), 40);
        EXPECT_EQ(fog->GetHeight(), 3);
        EXPECT_EQ(m_recording->CountCalls("CreateTexture"), 1u);
        // Forty bits to a row need two 32-bit words. Counting from the low bit, 1u << 7 in the
        // second word is number 32 + 7 = 39, the last of the row.
        const uint32_t words[3][2] = {{1u, 0u}, {0u, 0u}, {0u, 1u << 7}};
        const uint32_t* rows[3] = {words[0], words[1], words[2]};
        const size_t locks = m_recording->CountCalls("LockRect");
        fog->WriteBits(rows, 0, 0, 40, 3);
        EXPECT_EQ(m_recording->CountCalls("LockRect"), locks + 1) << "one lock for the whole write";
    }
    EXPECT_EQ(m_recording->LiveResourceCount(), before) << "the texture goes with its handle";
}

} // namespace
