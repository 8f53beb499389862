// End to end on the OpenGL device: a processed DXT1 texture made by D3DRender's texture code is bound
// through it and sampled where each of its blocks lands on the screen.
#include "render/d3drender_textures.h"

#include "platform/d3d9/backends.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/faketexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using namespace D3DRender;

constexpr UINT kSize = 64;

struct RhwVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

bool ColourNear(uint32_t actual, uint32_t expected)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

class GLDeviceTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_d3d = CreateGLDirect3D();
        if (!m_d3d)
            GTEST_SKIP() << "the OpenGL backend is not available";
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kSize;
        pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        const HRESULT hr = m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device);
        if (hr == D3DERR_NOTAVAILABLE)
            GTEST_SKIP() << "no OpenGL 3.3 core context can be made here";
        ASSERT_EQ(hr, D3D_OK);
        g_State.engineDevice = m_device;
        g_State.currentStage = 0;
        Dx9_State::SetDevice(m_device);
        ResetTextureTable();
    }

    void TearDown() override
    {
        if (m_device)
        {
            ResetTextureTable();
            g_State.engineDevice = nullptr;
            Dx9_State::SetDevice(nullptr);
            EXPECT_EQ(m_device->Release(), 0u);
        }
        SafeRelease(m_d3d);
    }

    std::vector<uint32_t> ReadBack()
    {
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DSurface9* copy = nullptr;
        std::vector<uint32_t> pixels(kSize * kSize);
        EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        EXPECT_EQ(m_device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                        &copy, nullptr),
                  D3D_OK);
        if (backBuffer && copy && m_device->GetRenderTargetData(backBuffer, copy) == D3D_OK)
        {
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (UINT y = 0; y < kSize; ++y)
                std::memcpy(&pixels[y * kSize], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                            kSize * 4);
            copy->UnlockRect();
        }
        SafeRelease(copy);
        SafeRelease(backBuffer);
        return pixels;
    }

    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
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
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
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
