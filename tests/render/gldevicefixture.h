// A small OpenGL device for the renderer's end-to-end tests: a windowed back buffer of kSize x kSize with a
// D24S8 depth-stencil surface, handed to D3DRender and the render-state cache. Skips where no OpenGL 3.3
// core context can be made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/backends.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "support/presentparams.h"

namespace vesktest
{

class GLDeviceFixture : public ::testing::Test
{
protected:
    static constexpr UINT kSize = 64;

    void SetUp() override
    {
        m_d3d = CreateGLDirect3D();
        if (!m_d3d)
            GTEST_SKIP() << "the OpenGL backend is not available";
        D3DPRESENT_PARAMETERS pp = WindowedPresentParameters(kSize, kSize);
        const HRESULT hr = m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device);
        if (hr == D3DERR_NOTAVAILABLE)
            GTEST_SKIP() << "no OpenGL 3.3 core context can be made here";
        ASSERT_EQ(hr, D3D_OK);
        D3DRender::g_State.engineDevice = m_device;
        D3DRender::g_State.currentStage = 0;
        Dx9_State::SetDevice(m_device);
    }

    void TearDown() override
    {
        if (m_device)
        {
            D3DRender::g_State.engineDevice = nullptr;
            Dx9_State::SetDevice(nullptr);
            EXPECT_EQ(m_device->Release(), 0u);
        }
        SafeRelease(m_d3d);
    }

    // The back buffer's pixels, row by row, as X8R8G8B8.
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

} // namespace vesktest
