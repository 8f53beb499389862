// End to end on the OpenGL device: a processed DXT1 texture made by D3DRender's texture code is bound
// through it and sampled where each of its blocks lands on the screen.
#include "render/d3drender_textures.h"

#include "gldevicefixture.h"
#include "render/faketexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

using namespace D3DRender;

// Members must keep the order Direct3D fixes for the FVF passed to SetFVF below: transformed
// position with rhw, then diffuse colour, then one pair of texture coordinates. Swapping two would
// make the device read one as the other.
struct RhwVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

// Compares red, green and blue separately, each within 2 steps, and ignores the top byte, so alpha
// cannot fail a check. Against 0xFF0000, 0xFD0100 passes and 0xFC0000 does not.
bool ColourNear(uint32_t actual, uint32_t expected)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

class GLDeviceTextureTest : public vesktest::GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        if (m_device)
            ResetTextureTable();
    }

    void TearDown() override
    {
        // The table is emptied while the device that made its textures still exists, so this must
        // come before the base TearDown.
        if (m_device)
            ResetTextureTable();
        GLDeviceFixture::TearDown();
    }
};

} // namespace

TEST_F(GLDeviceTextureTest, ProcessedDxt1TextureSamplesEachBlockWhereItLies)
{
    // An 8x8 DXT1 texture of four solid blocks in row order: red, green, blue, white.
    vesktest::FakeTexture texture;
    texture.width = 8;
    texture.height = 8;
    texture.bytesPerPixel = 3;
    texture.mipmapLevels = 1;
    texture.filter = 0; // point sampling: each quadrant shows one block
    // A block is 8 bytes: colour 0 as a little-endian 5-6-5 value, colour 1, then 2-bit indices.
    // All indices are 0, so the 16 texels take colour 0; the bytes 0x00, 0xF8 give 0xF800, full
    // red.
    texture.texels = {0x00, 0xF8, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0, 0, 0, 0, 0, 0,
                      0x1F, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    texture.compressedSize = int32_t(texture.texels.size());
    texture.compressedFormat = kTexelDxt1;

    const int32_t handle = AllocateTextureHandle();
    BindTexture(handle);
    ASSERT_NE(CreateProcessedTexture(&texture, 0, false), 0);
    BindTexture(handle);

    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // The quad's diffuse colour is white, so modulating leaves the texel colour unchanged.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Direct3D 9 puts pixel centres on whole coordinates, so the quad is shifted by half a pixel
    // to cover the target exactly.
    const float e = float(kSize) - 0.5f;
    const RhwVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                               {e, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f},
                               {-0.5f, e, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f},
                               {e, e, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f}};
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(RhwVertex)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);

    const std::vector<uint32_t> pixels = ReadBack();
    EXPECT_TRUE(ColourNear(pixels[8 * kSize + 8], 0xFF0000)) << std::hex << pixels[8 * kSize + 8];
    EXPECT_TRUE(ColourNear(pixels[8 * kSize + 56], 0x00FF00)) << std::hex << pixels[8 * kSize + 56];
    EXPECT_TRUE(ColourNear(pixels[56 * kSize + 8], 0x0000FF)) << std::hex << pixels[56 * kSize + 8];
    EXPECT_TRUE(ColourNear(pixels[56 * kSize + 56], 0xFFFFFF)) << std::hex << pixels[56 * kSize + 56];
}
