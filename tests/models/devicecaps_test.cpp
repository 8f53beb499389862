/*
 * Checks the device capability questions, whose answers come from D3DRender's capability mask or
 * the depth-stencil surface and are then cached for the process. Each test starts a device with a
 * chosen mask and compares the answers. The cache outlives a device, so the fixture clears it
 * before and after each test, and a test that needs a fresh answer partway through has to reset it
 * itself.
 */
#include "models/devicecaps.h"

#include "../render/rendersystem_fixture.h"

#include <gtest/gtest.h>

namespace
{

class DeviceCapsTest : public vesktest::RenderSystemFixture
{
protected:
    void SetUp() override
    {
        RenderSystemFixture::SetUp();
        ResetDeviceCapsCache();
    }
    void TearDown() override
    {
        ResetDeviceCapsCache();
        RenderSystemFixture::TearDown();
    }
    // Starts a device and gives D3DRender its capability mask.
    void Start(uint32_t capsMask)
    {
        // Init has to succeed first, since the next line takes the device from the render system
        // it sets up.
        ASSERT_EQ(Init(), 0);
        D3DRender::g_State.engineDevice = g_pRenderSystem->GetD3DDevice();
        D3DRender::g_State.capsMask = capsMask;
    }
};

constexpr uint32_t kAlways = D3DRender::kCapsAlways;

TEST_F(DeviceCapsTest, VertexShadersWithoutPixelShadersRunProgramsButNoBumpOrEnvironmentMaps)
{
    // The mask below also leaves out the pixel shader bits, so environment mapping is refused even
    // though cube textures are present.
    Adapter().caps.PixelShaderVersion = 0;
    Start(kAlways | D3DRender::kCapsVertexShader11 | D3DRender::kCapsCubeTextures);
    EXPECT_EQ(SupportsProgramMaskA(), 1);
    EXPECT_EQ(SupportsProgramMaskB(), 1);
    EXPECT_EQ(SupportsBumpTextures(), 0);
    EXPECT_EQ(DeviceHasPixelShaders(), 0);
    EXPECT_EQ(SupportsEnvironmentMapping(), 0);
}

TEST_F(DeviceCapsTest, AnswersAreKeptForTheProcess)
{
    Start(kAlways | D3DRender::kCapsVertexShader11 | D3DRender::kCapsCubeTextures |
          D3DRender::kCapsPixelShaderAny | D3DRender::kCapsPixelShader10);
    EXPECT_EQ(SupportsBumpTextures(), 1);
    EXPECT_EQ(SupportsEnvironmentMapping(), 1);
    EXPECT_EQ(DeviceHasPixelShaders(), 1);

    // A lesser device later does not change them (a reset or another adapter never recomputes).
    D3DRender::g_State.capsMask = kAlways;
    EXPECT_EQ(SupportsBumpTextures(), 1);
    // Each answer is cached on its own when first asked for. This question was not asked under the
    // richer mask, so it sees only the reduced one.
    EXPECT_EQ(SupportsProgramMaskA(), 0); // first asked now
    EXPECT_EQ(SupportsEnvironmentMapping(), 1);
}

TEST_F(DeviceCapsTest, StencilBitsComeFromTheDepthStencilSurfaceOnce)
{
    struct Case
    {
        int displayFormat;
        std::vector<D3DFORMAT> depthFormats;
        int bits;
    };
    // D24X4S4 does have four stencil bits, yet the expected answer is 0; of these formats only the
    // one with eight bits counts as having a stencil.
    const Case cases[] = {{0, {D3DFMT_D16}, 0}, {1, {D3DFMT_D24X4S4}, 0}, {1, {D3DFMT_D24S8}, 8}};
    for (const Case& c : cases)
    {
        Adapter().depthFormats = c.depthFormats;
        SetRender("DispFmt", c.displayFormat);
        Start(kAlways);
        EXPECT_EQ(DeviceHasStencilBuffer(), c.bits);
        // The global device pointer is cleared before Shutdown so that it never refers to a
        // released device.
        D3DRender::g_State.engineDevice = nullptr;
        g_pRenderSystem->Shutdown();
        ResetDeviceCapsCache();
    }

    // D16 first: later devices keep the first answer.
    Adapter().depthFormats = {D3DFMT_D16};
    SetRender("DispFmt", 0);
    Start(kAlways);
    EXPECT_EQ(DeviceHasStencilBuffer(), 0);
    D3DRender::g_State.engineDevice = nullptr;
    g_pRenderSystem->Shutdown();
    Adapter().depthFormats = {D3DFMT_D24S8};
    SetRender("DispFmt", 1);
    Start(kAlways);
    // With a cleared cache this D24S8 device would answer 8, as the last case of the table shows.
    EXPECT_EQ(DeviceHasStencilBuffer(), 0);

    // No device at all: no stencil.
    ResetDeviceCapsCache();
    // The cache was cleared just above; otherwise the kept 0 would answer and the null device
    // would never be looked at.
    D3DRender::g_State.engineDevice = nullptr;
    EXPECT_EQ(DeviceHasStencilBuffer(), 0);
}

} // namespace
