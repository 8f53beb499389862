/*
 * Walks the render layer through one life on a recording device: start-up, a refused shutdown, a
 * confirmed one, and a repeat that stays inert until Initialize() runs again.
 */
#include "render/d3drender.h"

#include "render/d3drender_gamma.h"
#include "render/d3drender_shaders.h"
#include "render/d3drender_textures.h"
#include "rendersystem_fixture.h"

namespace
{

using D3DRenderLifecycleTest = vesktest::RenderSystemFixture;
using namespace D3DRender;

TEST_F(D3DRenderLifecycleTest, ShutdownReleasesEverythingOnceAndOnlyWhenConfirmed)
{
    ASSERT_EQ(Init(), 0);
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(GetTextureTableCount(), 16);
    EXPECT_EQ(GetVertexProgramTableCount(), 16);
    HandOverDevice();
    // Taken before the shutdown, because the render system's own pointer is null afterwards and
    // the live count is still read through this one.
    RecordingDevice* device = Device();
    ASSERT_NE(GetColourRampTable(kRampRed), nullptr);

    Shutdown(false);
    EXPECT_EQ(GetEngineDevice(), g_pRenderSystem->GetD3DDevice());

    Shutdown(true);
    EXPECT_EQ(GetEngineDevice(), nullptr);
    EXPECT_EQ(g_pRenderSystem->GetD3DDevice(), nullptr);
    EXPECT_EQ(GetTopMatrixOf(kMatrixWorld), nullptr);
    EXPECT_EQ(GetColourRampTable(kRampRed), nullptr);
    EXPECT_EQ(GetVertexProgramTableCount(), 0);
    // Nothing of the device is left behind.
    EXPECT_EQ(device->LiveResourceCount(), 0u);
    EXPECT_TRUE(device->Released());

    // A second shutdown does nothing, until the renderer starts a new life.
    ASSERT_TRUE(CreateMatrixStacks());
    // The stacks made by hand are the probe: they survive this call, and the same call frees them
    // once Initialize() has run.
    Shutdown(true);
    EXPECT_NE(GetTopMatrixOf(kMatrixWorld), nullptr);
    ASSERT_TRUE(Initialize());
    Shutdown(true);
    EXPECT_EQ(GetTopMatrixOf(kMatrixWorld), nullptr);
}

} // namespace
