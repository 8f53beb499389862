// End to end on the OpenGL device: the dump's picture shows the stencil values drawn before it.
#include "render/stencildump.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gldevicefixture.h"
#include "support/jpegread.h"
#include "support/testenv.h"

namespace
{

using GLStencilDumpTest = vesktest::GLDeviceFixture;

// The member order must match D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four floats, then the colour.
// Positions are already in screen pixels, so no matrices need setting up.
struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};

TEST_F(GLStencilDumpTest, ThePictureShowsEachStencilValueAsTheGreyOfItsBand)
{
    vesktest::ScopedTempDir dir;
    // The picture's number comes from a counter that outlives a dump; the reset makes the name
    // Stencil_0000.jpg certain.
    ResetStencilDumpCounter();

    // Four vertical stripes with stencil values 0, 40, 130 and 255, written without touching the colour.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF,
                              1.0f, 0),
              D3D_OK);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // With colour writes off, the stripes change the stencil alone and the blue of the clear
    // stays, which the last check depends on.
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    m_device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // Always passing and replacing stores the reference value in every covered pixel.
    m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    const DWORD values[4] = {0, 40, 130, 255};
    const float stripe = float(kSize) / 4;
    // Stripe 0 is not drawn, as the clear already left its stencil at 0.
    for (int i = 1; i < 4; ++i)
    {
        m_device->SetRenderState(D3DRS_STENCILREF, values[i]);
        const float left = stripe * float(i);
        const float right = left + stripe;
        const ScreenVertex strip[4] = {{left, 0, 0, 1, 0},
                                       {right, 0, 0, 1, 0},
                                       {left, float(kSize), 0, 1, 0},
                                       {right, float(kSize), 0, 1, 0}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex)), D3D_OK);
    }
    // 15 turns all four colour channels back on before the dump.
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);

    DumpStencilBuffer(m_device, kSize, kSize);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);

    vesktest::JpegPicture picture;
    ASSERT_TRUE(vesktest::ReadJpeg(dir.Join("Stencil_0000.jpg"), picture));
    ASSERT_EQ(picture.width, kSize);
    ASSERT_EQ(picture.height, kSize);
    // Each grey is the stencil value rounded down to a multiple of 32: 40 gives 32, 130 gives 128
    // and 255 gives 224.
    const int greys[4] = {0, 32, 128, 224};
    for (int i = 0; i < 4; ++i)
    {
        // Sampling the middle of a stripe keeps clear of its edges, where JPEG compression smears
        // neighbouring greys; the tolerance of 4 covers the remaining loss.
        const uint8_t* pixel = picture.At(unsigned(stripe * (float(i) + 0.5f)), kSize / 2);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_LE(std::abs(int(pixel[channel]) - greys[i]), 4)
                << "stripe " << i << " channel " << channel << ": " << int(pixel[channel]);
    }

    // The device draws to its back buffer again, which the dump did not touch.
    EXPECT_EQ(ReadBack()[kSize / 2 * kSize + kSize / 2] & 0xFFFFFF, 0x0000FFu);
}

} // namespace
