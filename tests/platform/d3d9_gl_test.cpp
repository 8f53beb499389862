// End-to-end tests of the OpenGL device backend: they draw through the device interface on Mesa's software
// rasteriser and read the pixels back. Each drawing test runs twice: headless (EGL without a surface), and
// with the device on a window whose context has the window's own surface (SDL's offscreen driver gives it a
// real EGL surface), where the back buffer is drawn in the window's framebuffer.
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/glcontext.h"
#include "platform/d3d9/gl/glshaderregistry.h"
#include "platform/win32/window.h"
#include "support/presentparams.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

// Side of the square back buffer and of the test window, in pixels. Many expected positions rest
// on it: 32 is the middle, one clip-space unit is 32 pixels, and Pixel takes it as the row width
// unless told otherwise.
constexpr UINT kSize = 64;

struct RhwVertex
{
    // The field order is the one the vertex format below prescribes: position with rhw, then
    // diffuse, then one pair of texture coordinates, 28 bytes without gaps. The device is given
    // sizeof(RhwVertex) as the stride, so a field added or moved here has to be matched in
    // kRhwFVF.
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kRhwFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct XyzVertex
{
    // Untransformed counterpart of RhwVertex: without rhw the position goes through the world,
    // view and projection matrices, or through a vertex program. The 24 bytes have to stay in step
    // with kXyzFVF.
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kXyzFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

D3DMATRIX Identity()
{
    // The braces zero the whole matrix first, so setting the diagonal is enough. Tests change
    // single elements of the result to make translations and rotations.
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

int Channel(uint32_t argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

// Colours compare channel by channel (red, green, blue) within a tolerance for rounding.
::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance = 2)
{
    // Alpha (shift 24) is left out, so expected colours may be written as 0xRRGGBB. A test that
    // cares about alpha has to compare it separately, as the texel format test does.
    for (int shift : {16, 8, 0})
    {
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure()
                   << "got 0x" << std::hex << (actual & 0xFFFFFF) << ", expected 0x" << (expected & 0xFFFFFF);
    }
    return ::testing::AssertionSuccess();
}

// The parameter: true when the device draws on a window.
class GLDeviceTest : public ::testing::TestWithParam<bool>
{
protected:
    // Builds things in the order they depend on each other: window, Direct3D object, device, back
    // buffer, states. A skip or failed assertion leaves the later members null, and since
    // googletest still calls TearDown then, TearDown has to cope with a half-built fixture.
    void SetUp() override
    {
        if (GetParam())
        {
            // Set before the window and the device are made, and switched off again in TearDown,
            // because the setting is static and would otherwise carry over into the headless
            // tests.
            vesk::gl::GLContext::UseOffscreenWindowSurfaces(true);
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "VeskGLDeviceTestWindow";
            RegisterClassA(&wc); // answers 0 once the class exists
            m_window = CreateWindowA("VeskGLDeviceTestWindow", "GL device test", 0, 0, 0, int(kSize), int(kSize),
                                     nullptr, nullptr, wc.hInstance, nullptr);
            ASSERT_NE(m_window, nullptr);
        }
        m_d3d = CreateGLDirect3D();
        ASSERT_NE(m_d3d, nullptr) << "the OpenGL backend is not linked in";
        D3DPRESENT_PARAMETERS pp = Parameters();
        // In the headless run m_window is still null here, and that is what tells the two
        // parameterisations apart when the device is created.
        pp.hDeviceWindow = m_window;
        const HRESULT hr = m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                               &m_device);
        // A machine without a suitable OpenGL driver skips the test; any other failing code is
        // caught by the assertion below and counts as an error.
        if (hr == D3DERR_NOTAVAILABLE)
            GTEST_SKIP() << "no OpenGL 3.3 core context can be made here (needs Mesa's EGL with "
                            "EGL_MESA_platform_surfaceless: packages libegl-mesa0 and libgl1-mesa-dri)";
        ASSERT_EQ(hr, D3D_OK);
        // SDL's context is current only when the device's context is on the window.
        if (GetParam() && !SDL_GL_GetCurrentContext())
            GTEST_SKIP() << "SDL's offscreen driver made no GL context on the window here";
        ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_backBuffer), D3D_OK);
        // The plain state most tests start from: no lighting or culling, texture times diffuse.
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // Stage 0 modulates colour by default in Direct3D 9, but its default alpha operation
        // passes on the first argument alone. Setting both alpha values makes alpha follow the
        // same texture times diffuse rule as colour.
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }

    // Releases in reverse order of dependence: shaders and back buffer first, then the device, the
    // Direct3D object and last the window that the device was drawing on.
    void TearDown() override
    {
        SafeRelease(m_litProgram);
        SafeRelease(m_litPixelShader);
        SafeRelease(m_backBuffer);
        if (m_device)
        {
            // The count must fall to 0 here, so the references the fixture holds are dropped
            // before this line. A test that leaves something holding the device shows up as a
            // failure at this point even when its own pixel checks passed.
            EXPECT_EQ(m_device->Release(), 0u);
        }
        m_device = nullptr;
        SafeRelease(m_d3d);
        if (m_window)
            DestroyWindow(m_window);
        m_window = nullptr;
        vesk::gl::GLContext::UseOffscreenWindowSurfaces(false);
    }

    static D3DPRESENT_PARAMETERS Parameters() { return vesktest::WindowedPresentParameters(kSize, kSize); }

    // A quad facing -z at depth 0.5, with its normals, for the lit programs.
    struct NormalVertex
    {
        // Three position floats and three normal floats, 24 bytes, matching D3DFVF_XYZ |
        // D3DFVF_NORMAL as set in SetUpLitQuad. There is no vertex colour: the quad takes its
        // colour from a constant register.
        float x, y, z;
        float nx, ny, nz;
    };

    // Binds "FFLitVP" with "Passv0", identity clip and world-view transforms and the quad's colour in
    // register 94, as the lit-program tests draw; TearDownLitQuad gives the programs back.
    void SetUpLitQuad()
    {
        // The assertions in this helper return from the helper alone, not from the test that
        // called it. Callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE, so that a failed
        // creation does not lead to draws with missing programs.
        ASSERT_EQ(m_device->CreateVertexShaderByName("FFLitVP", nullptr, 0, &m_litProgram), D3D_OK);
        ASSERT_EQ(m_device->CreatePixelShaderByName("Passv0", nullptr, 0, &m_litPixelShader), D3D_OK);
        m_device->SetVertexShader(m_litProgram);
        m_device->SetPixelShader(m_litPixelShader);
        m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Registers 0 to 3 hold the clip transform and 8 to 11 the world-view transform, four
        // registers to a matrix. With identity in both, the quad's corners at -1 and 1 cover the
        // whole viewport and view space equals world space.
        ASSERT_EQ(m_device->SetVertexShaderConstantF(0, identity, 4), D3D_OK);
        ASSERT_EQ(m_device->SetVertexShaderConstantF(8, identity, 4), D3D_OK);
        // Fully lit, this colour reads back as 0xFF8040: 0.5 * 255 and 0.25 * 255 round to 0x80
        // and 0x40. Three different channels make a wrong register or a swapped channel visible.
        const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        ASSERT_EQ(m_device->SetVertexShaderConstantF(94, colour, 1), D3D_OK);
    }

    // Clears to black, draws the lit quad and answers the pixel at its middle.
    uint32_t DrawLitQuad()
    {
        // The normals point to -z, so a light at negative z shines on the face and one at positive
        // z is behind it. The strip order is top left, top right, bottom left, bottom right.
        static const NormalVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1},
                                             {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one. A failed draw then also shows as the black of
        // the clear.
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex)), D3D_OK);
        return Pixel(ReadBack(), 32, 32);
    }

    void TearDownLitQuad()
    {
        // The programs are unbound before their references are dropped, so the device goes back to
        // the fixed-function stages and nothing stays bound from the lit tests.
        m_device->SetVertexShader(nullptr);
        m_device->SetPixelShader(nullptr);
        SafeRelease(m_litProgram);
        SafeRelease(m_litPixelShader);
    }

    // The back buffer (or `target` of `device`) as 0xAARRGGBB values, rows top first.
    std::vector<uint32_t> ReadBack(IDirect3DSurface9* target = nullptr, IDirect3DDevice9* device = nullptr)
    {
        // The two defaults belong together. A surface of another device needs that device passed
        // as well, since the copy is made and filled by the device that owns the target.
        if (!target)
            target = m_backBuffer;
        if (!device)
            device = m_device;
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        std::vector<uint32_t> pixels;
        // A render target cannot in general be locked, so its pixels go through a system-memory
        // surface. GetRenderTargetData wants the same size and format on both sides, which is why
        // both come from the target's own description.
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr),
                  D3D_OK);
        // Without a copy the answer is an empty vector. Pixel reads through at(), so the caller
        // then gets an out_of_range exception and not a read beyond the data.
        if (!copy)
            return pixels;
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        pixels.resize(size_t(desc.Width) * desc.Height);
        // Rows are copied one at a time because the locked pitch may be larger than the row. The
        // width times 4 assumes a 32-bit format, so targets of any other depth cannot be read
        // through this helper.
        for (UINT y = 0; y < desc.Height; ++y)
            memcpy(&pixels[size_t(y) * desc.Width], static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                   desc.Width * 4);
        copy->UnlockRect();
        copy->Release();
        return pixels;
    }

    // `width` has to be the row length of the image that was read, not of the back buffer. For a
    // 32-pixel target, Pixel(p, 4, 28, 32) reads element 28 * 32 + 4 = 900; with the default of 64
    // it would ask for another texel or run off the end.
    uint32_t Pixel(const std::vector<uint32_t>& pixels, UINT x, UINT y, UINT width = kSize)
    {
        return pixels.at(size_t(y) * width + x);
    }

    // A screen rectangle (pixel edges) as a strip of pre-transformed vertices mapping the whole texture;
    // the half-pixel shift puts texel centres on pixel centres, as the device API wants.
    void DrawRect(float x0, float y0, float x1, float y1, float z, D3DCOLOR color)
    {
        // With x0 = 0 and x1 = 64 the edges go to -0.5 and 63.5. Pixel centres lie on whole
        // coordinates, so pixel 0 is half a pixel inside and reads u = 0.5 / 64, the centre of the
        // first of 64 texels.
        const RhwVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1.0f, color, 0.0f, 0.0f},
                                {x1 - 0.5f, y0 - 0.5f, z, 1.0f, color, 1.0f, 0.0f},
                                {x0 - 0.5f, y1 - 0.5f, z, 1.0f, color, 0.0f, 1.0f},
                                {x1 - 0.5f, y1 - 0.5f, z, 1.0f, color, 1.0f, 1.0f}};
        // The call leaves kRhwFVF set on the device, so a test that goes on with another vertex
        // layout must set its own FVF again. A failed assertion here ends the helper but not the
        // test.
        ASSERT_EQ(m_device->SetFVF(kRhwFVF), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), D3D_OK);
    }

    // Lighting on, showing the lit diffuse colour, with a white diffuse material and light 0 (not enabled
    // yet) a grey directional light of `level`. Answers the material for changes.
    D3DMATERIAL9 SetUpDirectionalLight(float level, D3DVECTOR direction)
    {
        // The texture stage is switched to its second argument, which SetUp pointed at diffuse, so
        // the result of the lighting reaches the pixel without any texture in between.
        m_device->SetRenderState(D3DRS_LIGHTING, TRUE);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        // The fields left at zero, ambient and emissive among them, contribute nothing until a
        // caller fills them in and sets the material again. That lets a test add one term of the
        // lighting sum at a time.
        D3DMATERIAL9 material{};
        material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        m_device->SetMaterial(&material);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {level, level, level, 1.0f};
        light.Direction = direction;
        // Setting a light does not switch it on. The caller decides when with LightEnable, so the
        // same set-up can also be used to draw the unlit case first.
        m_device->SetLight(0, &light);
        return material;
    }

    // A managed A8R8G8B8 texture filled from rows of 0xAARRGGBB values.
    IDirect3DTexture9* MakeTexture(UINT width, UINT height, const std::vector<uint32_t>& texels)
    {
        // The caller owns the returned reference and has to release it before the device goes.
        // `texels` must hold at least width * height values, row by row from the top, because the
        // copy below does not check its size.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Copied by rows, as the texture's pitch may exceed width * 4. The values land in memory
        // low byte first, which is the B, G, R, A order of A8R8G8B8.
        for (UINT y = 0; y < height; ++y)
            memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, &texels[size_t(y) * width],
                   width * 4);
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    // The window's framebuffer as 0xAARRGGBB values, rows top first (GL reads them bottom first).
    std::vector<uint32_t> ReadWindow(UINT width = kSize, UINT height = kSize)
    {
        // The device knows nothing of the GL calls made here, so the read binding is remembered
        // and put back at the end. Without that, a later read by the device could come from the
        // window instead of its own framebuffer.
        GLint readFramebuffer = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        // Framebuffer 0 is the one belonging to the surface of the current context. The helper
        // makes no context current itself, so it is called after a Present on the window device.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        std::vector<uint32_t> rows(size_t(width) * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // BGRA bytes on a little-endian machine form exactly the 0xAARRGGBB values that ReadBack
        // returns, so both can be compared element by element.
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
        std::vector<uint32_t> pixels(rows.size());
        // Row 0 of the result comes from row height - 1 of what GL delivered, and so on down,
        // which turns the bottom-first image into the top-first order of ReadBack.
        for (UINT y = 0; y < height; ++y)
            memcpy(&pixels[size_t(y) * width], &rows[size_t(height - 1 - y) * width], width * 4);
        return pixels;
    }

    // The fixture owns one reference to each interface below. The two lit members stay null in
    // tests that do not call SetUpLitQuad, and m_window stays null in headless runs.
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DSurface9* m_backBuffer = nullptr;
    IDirect3DVertexShader9* m_litProgram = nullptr;
    IDirect3DPixelShader9* m_litPixelShader = nullptr;
    HWND m_window = nullptr;
};

// The same tests are instantiated twice under different prefixes, so the test name in a report
// tells which way of drawing failed.
INSTANTIATE_TEST_SUITE_P(Surfaceless, GLDeviceTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Window, GLDeviceTest, ::testing::Values(true));

TEST_P(GLDeviceTest, ClearFillsTheViewportAndHonoursTheScissor)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // The viewport covers x 16 to 47 and y 8 to 23. A clear without rectangles fills just this
    // area, so the red of the first clear must survive around it.
    const D3DVIEWPORT9 viewport = {16, 8, 32, 16, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    // Rectangles are cut by the viewport, and the scissor cuts further when it is on.
    const RECT scissor = {0, 0, 20, 64};
    m_device->SetScissorRect(&scissor);
    m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    // Three areas meet in this clear: the viewport (x 16 to 47, y 8 to 23), the scissor (x below
    // 20) and the rectangle (y 20 to 23). What is left is x 16 to 19 and y 20 to 23, and the
    // pixels checked below lie just inside and outside it.
    const D3DRECT rect = {0, 20, 64, 24};
    ASSERT_EQ(m_device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);

    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 0, 0), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 16, 8), 0x00FF00));    // top-left of the viewport
    EXPECT_TRUE(ColorNear(Pixel(pixels, 47, 23), 0x00FF00));   // its bottom-right pixel: y is not flipped
    EXPECT_TRUE(ColorNear(Pixel(pixels, 48, 8), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 16, 24), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 17, 21), 0x0000FF));   // viewport, rect and scissor all hold
    EXPECT_TRUE(ColorNear(Pixel(pixels, 20, 21), 0x00FF00));   // right of the scissor
    EXPECT_TRUE(ColorNear(Pixel(pixels, 17, 19), 0x00FF00));   // above the rect
}

// Each device has a context of its own, and the device whose turn it is must draw in its own, whichever
// was made or used last: a second device made after the first, devices used in turn, one released.
TEST_P(GLDeviceTest, DevicesUsedInTurnEachDrawIntoTheirOwnBackBuffer)
{
    // A device of its own with its own back buffer, created while the fixture's device already
    // exists. It has no window in either parameterisation, so the windowed run also mixes two
    // kinds of device.
    D3DPRESENT_PARAMETERS pp = Parameters();
    IDirect3DDevice9* second = nullptr;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &second),
              D3D_OK);
    IDirect3DSurface9* secondBack = nullptr;
    ASSERT_EQ(second->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &secondBack), D3D_OK);

    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(second->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    // A small corner is cleared in the first device after the second was used. If the clear went
    // to whichever context was used last, the blue would appear in the second back buffer and be
    // missing from the first.
    const D3DRECT corner = {0, 0, 8, 8};
    ASSERT_EQ(m_device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    const auto first = ReadBack();
    const auto other = ReadBack(secondBack, second);
    EXPECT_TRUE(ColorNear(Pixel(first, 32, 32), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(first, 2, 2), 0x0000FF));
    EXPECT_TRUE(ColorNear(Pixel(other, 32, 32), 0x00FF00));
    EXPECT_TRUE(ColorNear(Pixel(other, 2, 2), 0x00FF00));

    // The second device goes while its context is current; the first carries on.
    secondBack->Release();
    // The count of 0 shows that nothing else holds the second device. Its back buffer had to be
    // released before, as that reference was taken by this test.
    EXPECT_EQ(second->Release(), 0u);
    ASSERT_EQ(m_device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0), D3D_OK);
    const auto after = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(after, 2, 2), 0xFFFF00));
    EXPECT_TRUE(ColorNear(Pixel(after, 32, 32), 0xFF0000));
}

// The live GL object counts follow what the device makes and gives back: a texture, a render target and a
// vertex buffer each count while they live, a drawn frame's programs and shaders count, and a whole device
// released gives back everything it made.
TEST_P(GLDeviceTest, LiveObjectCountsFollowWhatTheDeviceMakesAndGivesBack)
{
    // The counts cover all live devices, the fixture's own included, so the test compares
    // differences. `start` is taken before the second device exists and `made` just after, and
    // later numbers are judged against one or the other.
    const GLObjectCounts start = GetLiveGLObjectCounts();
    D3DPRESENT_PARAMETERS pp = Parameters();
    IDirect3DDevice9* second = nullptr;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &second),
              D3D_OK);
    const GLObjectCounts made = GetLiveGLObjectCounts();
    EXPECT_GT(made.framebuffers, start.framebuffers);
    EXPECT_GT(made.vertexArrays, start.vertexArrays);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(second->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(second->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(second->CreateVertexBuffer(3 * sizeof(RhwVertex), 0, kRhwFVF, D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    // Two textures were made, the managed one and the render target, so the count must already
    // have risen by 2 before anything is drawn. GL objects are thus expected at creation, not at
    // first use.
    EXPECT_EQ(GetLiveGLObjectCounts().textures, made.textures + 2);
    EXPECT_EQ(GetLiveGLObjectCounts().buffers, made.buffers + 1);

    const RhwVertex triangle[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {8, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                                   {0, 8, 0, 1, 0xFFFFFFFF, 0, 1}};
    // The draw goes through the fixed-function path: no shader is set, so the device has to
    // generate and link a program for this combination of states. That is why the program count is
    // compared only after it.
    ASSERT_EQ(second->SetFVF(kRhwFVF), D3D_OK);
    ASSERT_EQ(second->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(second->BeginScene(), D3D_OK);
    ASSERT_EQ(second->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(RhwVertex)), D3D_OK);
    ASSERT_EQ(second->EndScene(), D3D_OK);
    EXPECT_GT(GetLiveGLObjectCounts().programs, made.programs) << "the draw linked a program";
    EXPECT_GT(GetLiveGLObjectCounts().shaders, made.shaders);

    // In Direct3D 9 a bound texture is held by the device. Were it still bound to stage 0, the
    // Release below would not be the last one and the texture count would stay one too high.
    second->SetTexture(0, nullptr);
    texture->Release();
    target->Release();
    buffer->Release();
    // Checked while the second device is still alive, so the GL objects must go with the last
    // reference to each resource and may not wait for the device to be destroyed.
    EXPECT_EQ(GetLiveGLObjectCounts().textures, made.textures);
    EXPECT_EQ(GetLiveGLObjectCounts().buffers, made.buffers);
    EXPECT_EQ(second->Release(), 0u);
    // With the device gone all counts must be back at their starting values. This also catches
    // objects the test did not ask for by name, such as the framebuffers, vertex arrays, samplers
    // and programs that the device made for itself.
    const GLObjectCounts end = GetLiveGLObjectCounts();
    EXPECT_EQ(end.textures, start.textures);
    EXPECT_EQ(end.buffers, start.buffers);
    EXPECT_EQ(end.programs, start.programs);
    EXPECT_EQ(end.shaders, start.shaders);
    EXPECT_EQ(end.framebuffers, start.framebuffers);
    EXPECT_EQ(end.renderbuffers, start.renderbuffers);
    EXPECT_EQ(end.vertexArrays, start.vertexArrays);
    EXPECT_EQ(end.samplers, start.samplers);
}

TEST_P(GLDeviceTest, PretransformedTriangleIsTexelTimesDiffuseInsideAndUntouchedOutside)
{
    IDirect3DTexture9* texture = MakeTexture(1, 1, {0xFF8040FFu});
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    m_device->SetTexture(0, texture);
    const D3DCOLOR diffuse = 0xFFFF8080;
    // All three corners carry the same texture coordinate, the centre of the one texel, so the
    // texture contributes a constant and the result depends on the multiplication alone.
    const RhwVertex triangle[3] = {{0.0f, 0.0f, 0.5f, 1.0f, diffuse, 0.5f, 0.5f},
                                   {64.0f, 0.0f, 0.5f, 1.0f, diffuse, 0.5f, 0.5f},
                                   {0.0f, 64.0f, 0.5f, 1.0f, diffuse, 0.5f, 0.5f}};
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(kRhwFVF), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(RhwVertex)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // The pixels are read after the present, so the back buffer has to keep its contents through
    // it in both ways of drawing.
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    const auto pixels = ReadBack();
    // 0x80 x 0xFF, 0x40 x 0x80, 0xFF x 0x80 (each / 255).
    EXPECT_TRUE(ColorNear(Pixel(pixels, 8, 8), 0x802080));
    // The right angle is at (0, 0), and the third side runs along x + y = 64. Pixel (8, 8) has a
    // sum of 16 and lies inside; (40, 40) has a sum of 80 and lies outside.
    EXPECT_TRUE(ColorNear(Pixel(pixels, 56, 56), 0x102030));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 40, 40), 0x102030)); // just beyond the hypotenuse
    texture->Release();
}

TEST_P(GLDeviceTest, TexturesKeepTheirTopLeftOriginAndTexelsMeetPixels)
{
    // A 2x2 texture stretched over the target with point sampling: each quadrant shows one texel.
    IDirect3DTexture9* texture = MakeTexture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    m_device->SetTexture(0, texture);
    // Each texel is stretched over 32 pixels. Checking 31 and 32, the last pixel of one texel and
    // the first of the next, pins the boundary to the exact pixel, so a shift of one pixel or a
    // flipped image fails.
    DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.5f, 0xFFFFFFFF);
    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 0, 0), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 31, 31), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 32, 0), 0x00FF00));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 0, 32), 0x0000FF));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 63, 63), 0xFFFFFF));
    texture->Release();
}

TEST_P(GLDeviceTest, ALockedRectangleChangesOnlyItsOwnTexels)
{
    // A 4x4 texture in one colour; the lock of the middle 2x1 texels of row 1 writes another, and only those
    // texels change (the upload takes the rectangle, not the whole level or whole rows).
    IDirect3DTexture9* texture = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFF102030u));
    // Right and bottom are exclusive: the rectangle {1, 1, 3, 2} holds the texels (1, 1) and (2,
    // 1).
    const RECT middle = {1, 1, 3, 2};
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, &middle, 0), D3D_OK);
    const uint32_t green[2] = {0xFF00FF00u, 0xFF00FF00u};
    // pBits points at the first texel of the locked rectangle, not of the level, so the two values
    // are written at offset 0. They lie in one row, so the pitch does not come into it.
    memcpy(locked.pBits, green, sizeof(green));
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    m_device->SetTexture(0, texture);
    DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.5f, 0xFFFFFFFF);
    const auto pixels = ReadBack();
    // Texel (x, y) covers pixels 16x .. 16x + 15.
    for (UINT ty = 0; ty < 4; ++ty)
    {
        for (UINT tx = 0; tx < 4; ++tx)
        {
            // Samples the middle of each 16x16 pixel square. The neighbours (0, 1) and (3, 1) in
            // the same row catch an upload of whole rows, and the other rows catch an upload of
            // the whole level or at a wrong offset.
            const bool changed = ty == 1 && (tx == 1 || tx == 2);
            EXPECT_TRUE(ColorNear(Pixel(pixels, 16 * tx + 8, 16 * ty + 8), changed ? 0x00FF00 : 0x102030))
                << tx << "," << ty;
        }
    }
    texture->Release();
}

TEST_P(GLDeviceTest, PixelCentresSitOnWholeScreenCoordinates)
{
    // Red stripes down the columns of even texels, green along the rows of even texels, filtered linearly.
    std::vector<uint32_t> texels(kSize * kSize);
    // The parity of the column decides red and that of the row decides green, so a texel at even x
    // and even y is yellow (0xFFFF00), odd x with even y is green, and even x with odd y is red. A
    // shift by one texel in either direction changes the colour.
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x)
            texels[y * kSize + x] = 0xFF000000u | (x % 2 ? 0 : 0xFF0000u) | (y % 2 ? 0 : 0x00FF00u);
    IDirect3DTexture9* texture = MakeTexture(kSize, kSize, texels);
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Linear filtering is what makes the test sensitive: sampling exactly at a texel centre
    // returns that texel unchanged, while an offset of a fraction of a pixel mixes in the
    // neighbour.
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Moved up and left by half a pixel, each texel's centre meets a pixel's centre: the texels come through.
    DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.5f, 0xFFFFFFFF);
    auto pixels = ReadBack();
    for (UINT at : {0u, 1u, 30u, 63u})
    {
        EXPECT_TRUE(ColorNear(Pixel(pixels, at, 8), at % 2 ? 0x00FF00 : 0xFFFF00)) << "column " << at;
        EXPECT_TRUE(ColorNear(Pixel(pixels, 8, at), at % 2 ? 0xFF0000 : 0xFFFF00)) << "row " << at;
    }
    // Over the whole clip volume, a pixel's centre lies on the edge between two texels in each direction.
    const D3DMATRIX identity = Identity();
    m_device->SetTransform(D3DTS_WORLD, &identity);
    m_device->SetTransform(D3DTS_VIEW, &identity);
    m_device->SetTransform(D3DTS_PROJECTION, &identity);
    // Corners at -1 and 1 map to the screen edges 0 and 64 without the half-pixel shift of
    // DrawRect. Pixel 30 then samples at u * 64 = 30, the edge between texels 29 and 30. One of
    // the two is red and the other is not, so red comes out at half, and green likewise by rows:
    // 0x808000.
    const XyzVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0},
                               {1, 1, 0.5f, 0xFFFFFFFF, 1, 0},
                               {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1},
                               {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}};
    m_device->SetFVF(kXyzFVF);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XyzVertex)), D3D_OK);
    pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 30, 7), 0x808000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 7, 30), 0x808000));
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_P(GLDeviceTest, TransformedGeometryUsesRowVectorsAndTheDepthRangeZeroToOne)
{
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2); // the diffuse colour alone
    // A triangle over the left half in clip space; the world matrix moves it right by half the width
    // through its fourth row, as row vectors need.
    D3DMATRIX world = Identity();
    // A row vector times the matrix picks up the fourth row, so x grows by 1, half of the clip
    // volume's width of 2. Passed the wrong way round, the 1 would end up in w and the triangle
    // would not move by half the width.
    world._41 = 1.0f;
    const D3DMATRIX identity = Identity();
    m_device->SetTransform(D3DTS_WORLD, &world);
    m_device->SetTransform(D3DTS_VIEW, &identity);
    m_device->SetTransform(D3DTS_PROJECTION, &identity);
    const XyzVertex triangle[3] = {{-1.0f, 1.0f, 0.25f, 0xFF00FF00, 0, 0},
                                   {0.0f, 1.0f, 0.25f, 0xFF00FF00, 0, 0},
                                   {-1.0f, -1.0f, 0.25f, 0xFF00FF00, 0, 0}};
    ASSERT_EQ(m_device->SetFVF(kXyzFVF), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(XyzVertex)), D3D_OK);
    // The same triangle behind it (depth 0.75) in red does not show; depth 0..1 is not clipped at 0.25.
    m_device->SetTransform(D3DTS_WORLD, &identity);
    world._41 = 1.0f;
    // Depth becomes 0.25 + 0.5 = 0.75, so the red triangle covers the same pixels but lies further
    // away. The default depth function passes less or equal, so it must lose against the 0.25
    // already written.
    world._43 = 0.5f;
    m_device->SetTransform(D3DTS_WORLD, &world);
    XyzVertex behind[3];
    memcpy(behind, triangle, sizeof(behind));
    for (auto& v : behind)
        v.color = 0xFFFF0000;
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, behind, sizeof(XyzVertex)), D3D_OK);

    const auto pixels = ReadBack();
    // After the move the triangle has its corners at (32, 0), (64, 0) and (32, 64) in pixels. (36,
    // 4) lies near its right angle, while (60, 60) is beyond its slanted side.
    EXPECT_TRUE(ColorNear(Pixel(pixels, 36, 4), 0x00FF00));  // moved into the right half
    EXPECT_TRUE(ColorNear(Pixel(pixels, 4, 4), 0x000000));   // the left half stays clear
    EXPECT_TRUE(ColorNear(Pixel(pixels, 60, 60), 0x000000)); // outside the triangle
}

// Draws light exactly the pixels the device API's rasteriser gives them: pixel centres at whole screen
// coordinates, and a centre on an edge belongs to the triangle when the edge is a top or a left one.
TEST_P(GLDeviceTest, DrawsCoverThePixelsOfTheTopLeftFillRule)
{
    const D3DCOLOR white = 0xFFFFFFFF;
    // Takes corners straight as screen positions, three to a triangle. Unlike DrawRect it makes no
    // half-pixel shift, because the cases want their edges to run exactly through pixel centres,
    // where the fill rule decides.
    auto pretransformed = [&](std::vector<std::array<float, 2>> corners)
    {
        std::vector<RhwVertex> v;
        for (const auto& c : corners)
            v.push_back({c[0], c[1], 0.5f, 1.0f, white, 0.0f, 0.0f});
        m_device->SetFVF(kRhwFVF);
        ASSERT_EQ(
            m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(), sizeof(RhwVertex)),
            D3D_OK);
    };
    // Screen corners through world, view and a projection from pixels of a `width` x `height` viewport.
    auto transformed = [&](UINT width, UINT height, std::vector<std::array<float, 2>> corners)
    {
        D3DMATRIX projection = Identity();
        // Maps x from 0..width to -1..1 by 2x / width - 1, and y from 0..height to 1..-1, since
        // screen y grows downward and clip y upward. The same corner lists can therefore be used
        // as with the pre-transformed vertices.
        projection._11 = 2.0f / float(width);
        projection._22 = -2.0f / float(height);
        projection._41 = -1.0f;
        projection._42 = 1.0f;
        const D3DMATRIX identity = Identity();
        m_device->SetTransform(D3DTS_WORLD, &identity);
        m_device->SetTransform(D3DTS_VIEW, &identity);
        m_device->SetTransform(D3DTS_PROJECTION, &projection);
        std::vector<XyzVertex> v;
        for (const auto& c : corners)
            v.push_back({c[0], c[1], 0.5f, white, 0.0f, 0.0f});
        m_device->SetFVF(kXyzFVF);
        ASSERT_EQ(
            m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(), sizeof(XyzVertex)),
            D3D_OK);
    };
    // The same through a named vertex program without a body: c0..c3 hold the projection's columns.
    auto named = [&](UINT width, UINT height, std::vector<std::array<float, 2>> corners)
    {
        IDirect3DVertexShader9* shader = nullptr;
        ASSERT_EQ(m_device->CreateVertexShaderByName("NoSuchProgramVP", nullptr, 0, &shader), D3D_OK);
        // Each row of four here is one column of the projection matrix: c0 = (2 / width, 0, 0, -1)
        // dotted with (x, y, z, 1) gives the same clip x as the fixed-function path.
        const float columns[16] = {
            2.0f / float(width), 0, 0, -1, 0, -2.0f / float(height), 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
        m_device->SetVertexShaderConstantF(0, columns, 4);
        m_device->SetVertexShader(shader);
        // Reuses the lambda above for the vertices. It also sets the fixed-function matrices to
        // the same projection, but with a program bound the position comes from the constant
        // registers.
        transformed(width, height, std::move(corners));
        m_device->SetVertexShader(nullptr);
        shader->Release();
    };
    auto quad = [](float x0, float y0, float x1, float y1) {
        // Two triangles that share the diagonal from top right to bottom left. For quad(10, 20,
        // 11, 21) all four corners are pixel centres, and only (10, 20) is on a top and a left
        // edge; the other three lie on a right or bottom edge and stay dark.
        return std::vector<std::array<float, 2>>{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    };
    // Where a case draws: the back buffer, a viewport of 32 x 16 at (16, 8) in it, or a render-target texture
    // of 32 x 16.
    enum class Target
    {
        BackBuffer,
        Viewport,
        Texture,
    };
    struct Case
    {
        // One shape to draw and the exact set of pixels it must light. `lit` is asked for each
        // pixel of the target, in the target's own coordinates, so pixels lit by mistake are found
        // as well as missing ones.
        const char* what;
        Target target;
        std::function<void()> draw;
        std::function<bool(int, int)> lit;
    };
    auto only = [](int px, int py) { return [px, py](int x, int y) { return x == px && y == py; }; };
    auto every = [](int, int) { return true; };
    const Case cases[] = {
        {"a pre-transformed one-pixel square lights its top-left pixel", Target::BackBuffer,
         [&] { pretransformed(quad(10, 20, 11, 21)); }, only(10, 20)},
        {"a pre-transformed square over the target lights every pixel", Target::BackBuffer,
         [&] { pretransformed(quad(0, 0, 64, 64)); }, every},
        {"slanted edges: a left one is in, a right one out", Target::BackBuffer,
         [&] {
             // In the first triangle the slanted side bounds it on the left, so centres with x = y
             // belong to it. In the second the slanted side bounds it on the right, so centres
             // with x - 24 = y - 8 do not. The vertical sides at 16 and 24 show the same rule.
             pretransformed({{8, 8}, {16, 8}, {16, 16}, {24, 8}, {32, 16}, {24, 16}});
         },
         [](int x, int y) { return (y >= 8 && x < 16 && x >= y) || (x >= 24 && y < 16 && x - 24 < y - 8); }},
        {"a transformed one-pixel square lights its top-left pixel", Target::BackBuffer,
         [&] { transformed(kSize, kSize, quad(10, 20, 11, 21)); }, only(10, 20)},
        {"a transformed square over the clip volume lights every pixel", Target::BackBuffer,
         [&] { transformed(kSize, kSize, quad(0, 0, 64, 64)); }, every},
        {"a named vertex program's one-pixel square", Target::BackBuffer,
         [&] { named(kSize, kSize, quad(10, 20, 11, 21)); }, only(10, 20)},
        {"a viewport cuts a larger triangle at its own edges", Target::Viewport,
         [&] {
             // The triangle is much larger than the 32 x 16 viewport and covers it completely. The
             // lit area must therefore be the viewport itself: x 16 to 47 and y 8 to 23 of the
             // back buffer, without a row or column more or less.
             transformed(32, 16, {{-100, -100}, {300, -100}, {-100, 300}});
         },
         [](int x, int y) { return x >= 16 && x < 48 && y >= 8 && y < 24; }},
        {"pre-transformed vertices are screen positions whatever the viewport", Target::Viewport,
         [&] { pretransformed(quad(20, 10, 21, 11)); }, only(20, 10)},
        {"a render-target texture's top row", Target::Texture, [&] { pretransformed(quad(0, 0, 32, 1)); },
         [](int, int y) { return y == 0; }},
        {"a render-target texture's one-pixel square", Target::Texture,
         [&] { transformed(32, 16, quad(10, 5, 11, 6)); }, only(10, 5)},
    };
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Stays null unless the case draws into a texture, and so also serves as the mark for the
        // clean-up at the end of the loop.
        IDirect3DTexture9* texture = nullptr;
        IDirect3DSurface9* target = m_backBuffer;
        const bool toTexture = c.target == Target::Texture;
        const UINT width = toTexture ? 32 : kSize, height = toTexture ? 16 : kSize;
        if (toTexture)
        {
            ASSERT_EQ(m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                              D3DPOOL_DEFAULT, &texture, nullptr),
                      D3D_OK);
            // Replaces the fixture's back buffer in `target` with a new reference to the texture's
            // surface. This reference is the loop's own and is released below, whereas
            // m_backBuffer is not.
            ASSERT_EQ(texture->GetSurfaceLevel(0, &target), D3D_OK);
        }
        // Done for each case, also for the plain back buffer: it undoes the small viewport that an
        // earlier case may have left behind, before the clear and the draw depend on it.
        ASSERT_EQ(m_device->SetRenderTarget(0, target), D3D_OK); // the viewport becomes the whole target
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        const D3DVIEWPORT9 viewport = {16, 8, 32, 16, 0.0f, 1.0f};
        if (c.target == Target::Viewport)
        {
            ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
        }
        c.draw();
        const auto pixels = ReadBack(target);
        int wrong = 0;
        for (UINT y = 0; y < height; ++y)
        {
            for (UINT x = 0; x < width; ++x)
            {
                // The shapes are white on black, so the red channel alone tells lit from dark.
                // Halfway is far from both values, which keeps rounding out of the decision.
                const bool lit = Channel(Pixel(pixels, x, y, width), 16) > 0x80;
                // The count goes on to the end but no more than four pixels are reported, so a
                // shape that is off everywhere does not flood the log.
                if (lit != c.lit(int(x), int(y)) && ++wrong <= 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << (lit ? "lit" : "not lit");
            }
        }
        EXPECT_EQ(wrong, 0);
        if (texture)
        {
            // The back buffer is set again before the surface and the texture are released, so
            // that the device no longer draws into the texture when its last outside reference
            // goes.
            ASSERT_EQ(m_device->SetRenderTarget(0, m_backBuffer), D3D_OK);
            target->Release();
            texture->Release();
        }
    }
}

TEST_P(GLDeviceTest, Dxt1TextureUploadsAndSamplesItsColoursInRowOrder)
{
    // One 4x4 block: colour 0 pure red, colour 1 pure blue (four-colour mode, colour 0 > colour 1);
    // the top row of texels uses colour 0, the bottom row colour 1.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A 4x4 DXT1 level is a single row of one 8-byte block, so the pitch counts block rows and not
    // texel rows.
    EXPECT_EQ(locked.Pitch, 8);
    // The first two pairs of bytes are the colours, low byte first: 0xF800 is red and 0x001F blue
    // in 5-6-5. Then follows one byte of 2-bit indices per texel row, top row first: three rows of
    // 0 and, in 0x55 (01 01 01 01), a last row of index 1.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x55};
    memcpy(locked.pBits, block, sizeof(block));
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    m_device->SetTexture(0, texture);
    DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.5f, 0xFFFFFFFF);
    const auto pixels = ReadBack();
    // A texel is 16 pixels high, so y = 2 falls into texel row 0 and y = 61 into row 3. An upload
    // that turned the block upside down would swap the two colours.
    EXPECT_TRUE(ColorNear(Pixel(pixels, 8, 2), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 8, 61), 0x0000FF));
    texture->Release();
}

// One render state that changes the pixels, as the device API would.
struct StateCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. It runs after
    // the shared state and the clear, which lets a case clear depth, stencil or colour again with
    // values of its own.
    void (*setUp)(IDirect3DDevice9* device);
    // Diffuse colour of the rectangle, alpha included: the blending and alpha test cases get their
    // source alpha from its top byte.
    D3DCOLOR drawColor;
    uint32_t expected; // at the centre, over a clear of 0x204060
};

const StateCase kStateCases[] = {
    {"blending mixes by source alpha",
     [](IDirect3DDevice9* d) {
         // Source alpha 0x80 is about one half: red is 255 * 0.5 + 32 * 0.5 = 144 = 0x90, and
         // green and blue come to 0xA0 and 0xB0 in the same way from 0x40 and 0x60.
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
         d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
     },
     0x80FFFFFF, 0x90A0B0},
    {"additive blending",
     [](IDirect3DDevice9* d) {
         // One plus one adds the colours channel by channel: 0x10 + 0x20 = 0x30, 0x20 + 0x40 =
         // 0x60, 0x10 + 0x60 = 0x70. No channel reaches the limit.
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
         d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
     },
     0xFF102010, 0x306070},
    {"alpha test rejects alpha not above the reference",
     [](IDirect3DDevice9* d) {
         // The drawn alpha equals the reference of 0x80, and greater-than must fail on equality.
         // The next case draws with 0x81, one step above, so the two together fix the boundary
         // exactly.
         d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
         d->SetRenderState(D3DRS_ALPHAREF, 0x80);
         d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
     },
     0x80FF0000, 0x204060},
    {"alpha test passes alpha above the reference",
     [](IDirect3DDevice9* d) {
         d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
         d->SetRenderState(D3DRS_ALPHAREF, 0x80);
         d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
     },
     0x81FF0000, 0xFF0000},
    {"depth test hides what lies behind",
     [](IDirect3DDevice9* d) {
         d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
         // The rectangle is drawn at depth 0.5, behind the cleared 0.25. The comparison is the
         // default, less or equal, so nothing is drawn; the next case keeps the depths and turns
         // the comparison round.
         d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
     },
     0xFFFF0000, 0x204060},
    {"a greater-than depth test passes what lies behind",
     [](IDirect3DDevice9* d) {
         d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
         d->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
         d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
     },
     0xFFFF0000, 0xFF0000},
    {"clockwise culling removes the clockwise rectangle",
     [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW); }, 0xFFFF0000, 0x204060},
    {"counter-clockwise culling keeps it",
     [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW); }, 0xFFFF0000, 0xFF0000},
    {"scissor test clips drawing",
     [](IDirect3DDevice9* d) {
         // The centre pixel lies outside this scissor and so keeps the clear colour. The corner
         // pixel that the test also checks lies inside it, but the rectangle does not reach there.
         const RECT r = {0, 0, 16, 16};
         d->SetScissorRect(&r);
         d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
     },
     0xFFFF0000, 0x204060},
    {"colour writes can be masked per channel",
     [](IDirect3DDevice9* d) {
         // Green is not written and keeps the 0x40 of the clear, while red and blue take the 0xFF
         // of the draw.
         d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
     },
     0xFFFFFFFF, 0xFF40FF},
    {"destination alpha of an X8R8G8B8 target reads as one",
     [](IDirect3DDevice9* d) {
         // The clear asks for alpha 0, but the target has no alpha to store. The blend then shows
         // the destination times its alpha: with an alpha of one the clear colour stays, and with
         // a stored 0 the centre would turn black.
         d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00204060, 1.0f, 0);
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
         d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTALPHA);
     },
     0xFFFF0000, 0x204060},
    {"stencil test against a cleared reference",
     [](IDirect3DDevice9* d) {
         // The stencil holds 5 everywhere and the reference is 5, so "not equal" fails and the
         // rectangle is rejected.
         d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 5);
         d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
         d->SetRenderState(D3DRS_STENCILREF, 5);
         d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
     },
     0xFFFF0000, 0x204060},
    {"two-sided stencil uses the counter-clockwise states for those faces",
     [](IDirect3DDevice9* d) {
         // DrawRect winds its rectangle clockwise, so the first function applies and rejects it.
         // Were the two sides swapped, the "equal" function would pass and the centre would turn
         // red.
         d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 5);
         d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
         d->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
         d->SetRenderState(D3DRS_STENCILREF, 5);
         d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);   // the clockwise rectangle fails
         d->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_EQUAL);  // would pass; not used for it
     },
     0xFFFF0000, 0x204060},
};

TEST_P(GLDeviceTest, RenderStatesChangeThePixelsAsTheDeviceApiDoes)
{
    for (const StateCase& c : kStateCases)
    {
        SCOPED_TRACE(c.name);
        D3DPRESENT_PARAMETERS pp = Parameters();
        // Reset returns the device to its default states, so what one case switched on cannot
        // reach the next. The lines that follow then have to repeat the plain state, as what SetUp
        // did is lost as well.
        ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Colour, depth and stencil all start from known values: depth 1 and stencil 0. A case
        // that needs others clears just that part again in its own set-up.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF204060, 1.0f, 0);
        c.setUp(m_device);
        DrawRect(8.0f, 8.0f, 56.0f, 56.0f, 0.5f, c.drawColor);
        const auto pixels = ReadBack();
        EXPECT_TRUE(ColorNear(Pixel(pixels, 32, 32), c.expected));
        // The corner lies outside the rectangle, so it must keep the clear colour in all cases. It
        // catches a state that affects more than the draw, such as a set-up that spoils the
        // background.
        EXPECT_TRUE(ColorNear(Pixel(pixels, 2, 2), 0x204060));
    }
}

TEST_P(GLDeviceTest, RenderTargetTextureIsDrawnIntoAndSampled)
{
    IDirect3DTexture9* target = nullptr;
    // A render target has to be in the default pool. Such an object also blocks Reset while it
    // lives, so it is released at the end of the test.
    ASSERT_EQ(m_device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                      nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    // From here on clears and draws go to the texture. The back buffer is not touched again until
    // it is set as the target once more.
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 viewport{};
    m_device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 32u); // a new target resets the viewport to its size
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    DrawRect(0.0f, 0.0f, 32.0f, 16.0f, 0.5f, 0xFFFF0000); // the top half
    // Read directly from the surface first, so that a failure here points to drawing into the
    // texture and a failure further down to sampling from it. The row width of 32 has to be passed
    // to Pixel.
    const auto drawn = ReadBack(surface);
    EXPECT_TRUE(ColorNear(Pixel(drawn, 4, 4, 32), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(drawn, 4, 28, 32), 0x00FF00));

    // The texture stops being the target before it is bound for sampling; reading a texture while
    // it is also drawn into has no defined result.
    ASSERT_EQ(m_device->SetRenderTarget(0, m_backBuffer), D3D_OK);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTexture(0, target);
    DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.5f, 0xFFFFFFFF);
    const auto pixels = ReadBack();
    // The 32 rows are stretched to 64, so the red top half ends at pixel row 32. Red at y = 10 and
    // green at y = 54 show that the picture is not upside down after the round trip.
    EXPECT_TRUE(ColorNear(Pixel(pixels, 10, 10), 0xFF0000)); // sampled the right way up
    EXPECT_TRUE(ColorNear(Pixel(pixels, 10, 54), 0x00FF00));
    m_device->SetTexture(0, nullptr);
    surface->Release();
    target->Release();
}

TEST_P(GLDeviceTest, DynamicVertexBufferDiscardAndNoOverwriteBetweenDraws)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Room for 12 vertices, that is two squares of 6. The first half is written twice with a
    // discard, the second half once without.
    ASSERT_EQ(m_device->CreateVertexBuffer(12 * sizeof(RhwVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kRhwFVF,
                                           D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    // Writes one rectangle as a list of two triangles, six vertices or 168 bytes, to the start of
    // the given memory. The caller chooses the place in the buffer through the offset of the lock.
    auto fill = [](void* memory, float x0, float y0, float x1, float y1, D3DCOLOR color) {
        const RhwVertex quad[6] = {{x0, y0, 0.5f, 1, color, 0, 0}, {x1, y0, 0.5f, 1, color, 0, 0},
                                   {x0, y1, 0.5f, 1, color, 0, 0}, {x1, y0, 0.5f, 1, color, 0, 0},
                                   {x1, y1, 0.5f, 1, color, 0, 0}, {x0, y1, 0.5f, 1, color, 0, 0}};
        memcpy(memory, quad, sizeof(quad));
    };
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetFVF(kRhwFVF);
    m_device->SetStreamSource(0, buffer, 0, sizeof(RhwVertex));
    void* memory = nullptr;
    // Offset and size of 0 lock the whole buffer. The discard flag gives up the old contents, so
    // nothing may be expected in the memory that is not written now.
    ASSERT_EQ(buffer->Lock(0, 0, &memory, D3DLOCK_DISCARD), D3D_OK);
    fill(memory, 0, 0, 32, 32, 0xFFFF0000);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // The second discard comes after a draw that used the same bytes. The first draw must still
    // show the red square on the left: if the new vertices overwrote memory that the draw had yet
    // to read, it would move to the right and turn blue.
    ASSERT_EQ(buffer->Lock(0, 0, &memory, D3DLOCK_DISCARD), D3D_OK);
    fill(memory, 32, 0, 64, 32, 0xFF0000FF);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // Starts 6 vertices or 168 bytes in. The no-overwrite flag promises that vertices used by
    // earlier draws are left alone, which holds, since the draw before used vertices 0 to 5.
    ASSERT_EQ(buffer->Lock(6 * sizeof(RhwVertex), 6 * sizeof(RhwVertex), &memory, D3DLOCK_NOOVERWRITE), D3D_OK);
    fill(memory, 0, 32, 64, 64, 0xFF00FF00);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Start vertex 6 selects the part just written. The green rectangle fills the lower half, so
    // it does not cover the two squares checked above it.
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2), D3D_OK);

    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 16, 16), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 48, 16), 0x0000FF));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 16, 48), 0x00FF00));
    m_device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

struct CubeVertex
{
    // Like RhwVertex but with three texture coordinates, 32 bytes in all. The format below must
    // say so through D3DFVF_TEXCOORDSIZE3(0), because set 0 would otherwise be read as two floats.
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v, w;
};
constexpr DWORD kCubeFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0);

TEST_P(GLDeviceTest, CubeAndVolumeTexturesSampleTheRightTexel)
{
    // Each cube face a colour; on +X the top-left texel differs from the rest so the face orientation shows.
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // In the order of the face numbers: +X, -X, +Y, -Y, +Z, -Z. So -Y is yellow and -Z is cyan in
    // the checks at the end.
    const D3DCOLOR faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
    for (int face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    face == 0 && x == 0 && y == 0 ? 0xFFFFFFFF : faces[face];
        ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACES(face), 0), D3D_OK);
    }
    m_device->SetTexture(0, cube);
    m_device->SetFVF(kCubeFVF);
    // All four corners carry the same direction, so the whole strip of 16 pixels shows a single
    // texel and the choice of face and texel can be checked without any interpolation.
    auto drawDirection = [&](float x0, float x1, float u, float v, float w) {
        const CubeVertex quad[4] = {{x0, 0, 0.5f, 1, 0xFFFFFFFF, u, v, w},
                                    {x1, 0, 0.5f, 1, 0xFFFFFFFF, u, v, w},
                                    {x0, 16, 0.5f, 1, 0xFFFFFFFF, u, v, w},
                                    {x1, 16, 0.5f, 1, 0xFFFFFFFF, u, v, w}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(CubeVertex)), D3D_OK);
    };
    // On the +X face the texel column grows toward -z and the row toward -y. The direction (1,
    // -0.5, -0.5) therefore lands at the bottom right, and (1, 0.5, 0.5) at the top left, where
    // the white texel is.
    drawDirection(0, 16, 1.0f, -0.5f, -0.5f);  // +X, bottom-right texel
    drawDirection(16, 32, 1.0f, 0.5f, 0.5f);   // +X, top-left texel
    drawDirection(32, 48, 0.0f, -1.0f, 0.0f);  // -Y
    drawDirection(48, 64, 0.0f, 0.0f, -1.0f);  // -Z

    // A 1x1x2 volume: slice 0 red, slice 1 blue.
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(m_device->CreateVolumeTexture(1, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    // The second slice starts SlicePitch bytes after the first. With 1x1 slices one value each
    // fills the volume.
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    *static_cast<D3DCOLOR*>(box.pBits) = 0xFFFF0000;
    *reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(box.pBits) + box.SlicePitch) = 0xFF0000FF;
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    m_device->SetTexture(0, volume);
    auto drawSlice = [&](float x0, float x1, float w) {
        const CubeVertex quad[4] = {{x0, 32, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f, w},
                                    {x1, 32, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f, w},
                                    {x0, 48, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f, w},
                                    {x1, 48, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f, w}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(CubeVertex)), D3D_OK);
    };
    // With two slices the centres lie at w = 0.25 and w = 0.75, so each draw reads one slice
    // without a share of the other.
    drawSlice(0, 32, 0.25f);
    drawSlice(32, 64, 0.75f);

    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 8, 8), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 24, 8), 0xFFFFFF));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 40, 8), 0xFFFF00));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 56, 8), 0x00FFFF));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 16, 40), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 48, 40), 0x0000FF));
    m_device->SetTexture(0, nullptr);
    volume->Release();
    cube->Release();
}

TEST_P(GLDeviceTest, FixedFunctionLightingFollowsMaterialSourcesAndLights)
{
    struct LitVertex
    {
        // Position, normal and diffuse, 28 bytes, in the order that D3DFVF_XYZ, D3DFVF_NORMAL and
        // D3DFVF_DIFFUSE require.
        float x, y, z, nx, ny, nz;
        D3DCOLOR color;
    };
    const D3DMATRIX identity = Identity();
    m_device->SetTransform(D3DTS_WORLD, &identity);
    m_device->SetTransform(D3DTS_VIEW, &identity);
    m_device->SetTransform(D3DTS_PROJECTION, &identity);
    // The light travels toward -z at half strength and the normals of the quads point to +z, so
    // the angle term is 1 and the light gives exactly half of the surface colour.
    D3DMATERIAL9 material = SetUpDirectionalLight(0.5f, {0.0f, 0.0f, -1.0f});
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    // Draws one upright strip between two clip-space x values. Four strips of half a unit, 16
    // pixels each, stand side by side, so one read-back shows four lighting set-ups.
    auto draw = [&](float x0, float x1, D3DCOLOR color) {
        const LitVertex quad[4] = {{x0, 1, 0.5f, 0, 0, 1, color},
                                   {x1, 1, 0.5f, 0, 0, 1, color},
                                   {x0, -1, 0.5f, 0, 0, 1, color},
                                   {x1, -1, 0.5f, 0, 0, 1, color}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
    };
    // Blue is not the result of any strip, so an unlit black strip can be told from one that was
    // not drawn.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // No light on and nothing emissive: black.
    draw(-1.0f, -0.5f, 0xFFFF0000);
    // Emissive from the vertex colour (the engine's vertex-colour feature): the colour itself.
    m_device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    draw(-0.5f, 0.0f, 0xFF00FF00);
    // The emissive source goes back to the material, whose emissive colour is zero. Otherwise the
    // white vertex colours of the next two strips would make them white by themselves.
    m_device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    // A light facing the normal: its diffuse times the vertex colour (the default diffuse source).
    m_device->LightEnable(0, TRUE);
    draw(0.0f, 0.5f, 0xFFFFFFFF);
    // Global ambient times the material ambient adds in.
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    // The material has to be set again, as changing the local copy does not reach the device.
    // Ambient 0x20 times 1 is added to the light's 0x80, which gives the expected 0xA0.
    m_device->SetMaterial(&material);
    m_device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    draw(0.5f, 1.0f, 0xFFFFFFFF);

    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 8, 32), 0x000000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 24, 32), 0x00FF00));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 40, 32), 0x808080));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 56, 32), 0xA0A0A0));
}

TEST_P(GLDeviceTest, NormalsTurnWithTheWorldAndViewMatrices)
{
    struct NormalVertex
    {
        float x, y, z, nx, ny, nz;
    };
    // The world turns a quarter about z (normal +x becomes +y), the view a half turn about z and back by
    // half a unit; the square still covers the target, and its normal looks down the screen.
    D3DMATRIX world = Identity();
    // The first row becomes (0, 1, 0) and the second (-1, 0, 0). A normal (1, 0, 0) multiplied as
    // a row vector picks out the first row and turns into (0, 1, 0).
    world._11 = world._22 = 0.0f;
    world._12 = 1.0f;
    world._21 = -1.0f;
    D3DMATRIX view = Identity();
    // The half turn negates x and y, so the world normal (0, 1, 0) is (0, -1, 0) in view space.
    // World and view results differ in sign, and the two parts of the test can each detect a
    // normal taken from the wrong space.
    view._11 = view._22 = -1.0f;
    view._43 = 0.5f;
    const D3DMATRIX identity = Identity();
    m_device->SetTransform(D3DTS_WORLD, &world);
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_PROJECTION, &identity);
    const NormalVertex quad[4] = {
        {-1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 0}, {-1, -1, 0, 1, 0, 0}, {1, -1, 0, 1, 0, 0}};
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);

    // A white light travelling down world y meets the turned normal head on.
    SetUpDirectionalLight(1.0f, {0.0f, -1.0f, 0.0f});
    // The light's direction is in world space and opposite to the turned normal, so the factor is
    // 1 and the result full white. Were either the normal or the light left unturned by a matrix,
    // the face would come out darker or black.
    m_device->LightEnable(0, TRUE);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex)), D3D_OK);
    EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), 0xFFFFFF));

    // The camera-space normal (0, -1, 0) as texture coordinates, clamped: the top-left texel.
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture9* texture = MakeTexture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    // The generated coordinates are u = 0 and v = -1, and clamping brings v to 0. With wrapping, v
    // = -1 and a wrongly signed v = 1 would fall on the same spot; clamped, the wrong sign would
    // show the bottom-left blue.
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex)), D3D_OK);
    EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), 0xFF0000));
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_P(GLDeviceTest, PointSpritesShowTheTextureUpright)
{
    struct PointVertex
    {
        // The point size comes after the position and before the colour, the place that
        // D3DFVF_PSIZE has in the vertex format.
        float x, y, z, rhw, size;
        D3DCOLOR color;
    };
    IDirect3DTexture9* texture = MakeTexture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    m_device->SetTexture(0, texture);
    m_device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // A sprite of 16 pixels centred on (32, 32): texture coordinates (0, 0) at its top-left corner.
    const PointVertex point = {32.0f, 32.0f, 0.5f, 1.0f, 16.0f, 0xFFFFFFFF};
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(PointVertex)), D3D_OK);
    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 27, 27), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 36, 27), 0x00FF00));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 27, 36), 0x0000FF));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 36, 36), 0xFFFFFF));
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_P(GLDeviceTest, TableFogBlendsTowardTheFogColourByDepth)
{
    const D3DMATRIX identity = Identity();
    m_device->SetTransform(D3DTS_WORLD, &identity);
    m_device->SetTransform(D3DTS_VIEW, &identity);
    m_device->SetTransform(D3DTS_PROJECTION, &identity);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0x000000);
    const float start = 0.0f, end = 1.0f;
    // Render states are DWORDs, and the fog distances are passed as the bit pattern of a float.
    // The memcpy keeps the bits; a cast would turn 1.0 into the integer 1.
    DWORD bits;
    memcpy(&bits, &start, 4);
    m_device->SetRenderState(D3DRS_FOGSTART, bits);
    memcpy(&bits, &end, 4);
    m_device->SetRenderState(D3DRS_FOGEND, bits);
    const XyzVertex quad[4] = {{-1, 1, 0.25f, 0xFFFFFFFF, 0, 0},
                               {1, 1, 0.25f, 0xFFFFFFFF, 0, 0},
                               {-1, -1, 0.25f, 0xFFFFFFFF, 0, 0},
                               {1, -1, 0.25f, 0xFFFFFFFF, 0, 0}};
    m_device->SetFVF(kXyzFVF);
    // Linear fog keeps (end - z) / (end - start) = (1 - 0.25) / 1 = 0.75 of the white and takes
    // the rest from black: 255 * 0.75 = 191 = 0xBF.
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XyzVertex)), D3D_OK);
    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 32, 32), 0xBFBFBF)); // three quarters of the way from the fog
}

TEST_P(GLDeviceTest, NamedShadersKeepTheConstantRegisterContract)
{
    // A program the registry does not know runs the stand-ins: position by c0..c3, texture 0 times colour 0.
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Creating a program by an unregistered name succeeds, so an unknown name does not stop the
    // caller from drawing. The name given is still what GetName returns.
    ASSERT_EQ(m_device->CreateVertexShaderByName("NoSuchProgramVP", nullptr, 0, &vertexShader), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShaderByName("NoSuchShader", nullptr, 0, &pixelShader), D3D_OK);
    EXPECT_STREQ(vertexShader->GetName(), "NoSuchProgramVP");
    IDirect3DTexture9* texture = MakeTexture(1, 1, {0xFF808080u});
    m_device->SetTexture(0, texture);
    m_device->SetVertexShader(vertexShader);
    m_device->SetPixelShader(pixelShader);
    // c0..c3: the transposed clip transform, here a halving of x.
    const float transform[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Halving x makes the quad cover pixels 16 to 48 across. The red vertex colour times the grey
    // texture gives 0x80 in the middle, and x = 4 stays black, which shows that the registers were
    // used.
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, transform, 4), D3D_OK);
    const XyzVertex quad[4] = {{-1, 1, 0.5f, 0xFFFF0000, 0, 0},
                               {1, 1, 0.5f, 0xFFFF0000, 1, 0},
                               {-1, -1, 0.5f, 0xFFFF0000, 0, 1},
                               {1, -1, 0.5f, 0xFFFF0000, 1, 1}};
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetFVF(kXyzFVF);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XyzVertex)), D3D_OK);
    auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 32, 32), 0x800000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 4, 32), 0x000000));

    // A registered body reads the pixel constants c0..c31.
    vesk::gl::RegisterShaderSource(vesk::gl::ShaderStage::Pixel, "GLTestConstantColour",
                                   "vec4 PixelMain()\n{\n    return pc[3];\n}\n");
    // The body registered above returns register 3 without looking at the texture or the vertex
    // colour. The vertex program stays as before, so the change of colour comes from the pixel
    // side alone.
    IDirect3DPixelShader9* constant = nullptr;
    ASSERT_EQ(m_device->CreatePixelShaderByName("GLTestConstantColour", nullptr, 0, &constant), D3D_OK);
    m_device->SetPixelShader(constant);
    const float colour[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    ASSERT_EQ(m_device->SetPixelShaderConstantF(3, colour, 1), D3D_OK);
    // Two registers from 31 would end at 32. The whole call is refused, so a caller cannot rely on
    // the part that would have fitted.
    EXPECT_EQ(m_device->SetPixelShaderConstantF(31, colour, 2), D3DERR_INVALIDCALL); // past c31
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XyzVertex)), D3D_OK);
    pixels = ReadBack();
    // 0.25, 0.5 and 1 become 0x40, 0x80 and 0xFF, which differ in each channel and so also show
    // the order of the components.
    EXPECT_TRUE(ColorNear(Pixel(pixels, 32, 32), 0x4080FF));

    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    m_device->SetTexture(0, nullptr);
    constant->Release();
    texture->Release();
    pixelShader->Release();
    vertexShader->Release();
}

TEST_P(GLDeviceTest, FixedFunctionReplacementProgramsColourByRegister94)
{
    // "Diffuse" forms multiply the vertex colour by c94; the plain forms output c94 alone. The stand-in pixel
    // stage then modulates texture stage 0 (grey) by that colour.
    IDirect3DTexture9* texture = MakeTexture(1, 1, {0xFF808080u});
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(m_device->CreatePixelShaderByName("NoSuchShader", nullptr, 0, &pixelShader), D3D_OK);
    m_device->SetTexture(0, texture);
    m_device->SetPixelShader(pixelShader);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, identity, 4), D3D_OK);
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // Register 94 holds (1, 0.5, 0). With the grey texture it gives 0x80, 0x40 and 0 in the three
    // channels.
    ASSERT_EQ(m_device->SetVertexShaderConstantF(94, colour, 1), D3D_OK);
    struct Case
    {
        const char* program;
        DWORD vertexColour;
        uint32_t expected;
    };
    // The green vertex colour separates the two kinds of program: the diffuse form multiplies (1,
    // 0.5, 0) by (0, 1, 0) and leaves green alone, 0x004000 after the texture, while the plain
    // form ignores it and gives the same 0x804000 as with white.
    const Case cases[] = {{"FFDiffuseTex1VP", 0xFFFFFFFF, 0x804000},
                          {"FFDiffuseTex1VP", 0xFF00FF00, 0x004000},
                          {"FFTex1VP", 0xFF00FF00, 0x804000}};
    for (const Case& c : cases)
    {
        IDirect3DVertexShader9* program = nullptr;
        ASSERT_EQ(m_device->CreateVertexShaderByName(c.program, nullptr, 0, &program), D3D_OK);
        m_device->SetVertexShader(program);
        // Built inside the loop because the vertex colour is part of the case. Everything else,
        // the registers included, stays the same from one program to the next.
        const XyzVertex quad[4] = {{-1, 1, 0.5f, c.vertexColour, 0, 0},
                                   {1, 1, 0.5f, c.vertexColour, 1, 0},
                                   {-1, -1, 0.5f, c.vertexColour, 0, 1},
                                   {1, -1, 0.5f, c.vertexColour, 1, 1}};
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_device->SetFVF(kXyzFVF);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XyzVertex)), D3D_OK);
        EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), c.expected)) << c.program << std::hex << c.vertexColour;
        m_device->SetVertexShader(nullptr);
        program->Release();
    }
    m_device->SetPixelShader(nullptr);
    m_device->SetTexture(0, nullptr);
    pixelShader->Release();
    texture->Release();
}

TEST_P(GLDeviceTest, LitProgramsTakeWorldSpaceLightsThroughTheCameraRegisters)
{
    // The lit quad in the colour of register 94; one white light without fall-off, given in world space and
    // turned into view space with the camera's axes (92..90) and position (88).
    ASSERT_NO_FATAL_FAILURE(SetUpLitQuad());
    struct Case
    {
        // Camera and light move along z independently. The face lies near the origin of view space
        // in all cases, because the world-view registers stay identity while the camera registers
        // change.
        float cameraZ;
        float lightZ;
        uint32_t expected;
    };
    // Lighting is per vertex: a far light reaches the four corners alike. In view space the light sits at
    // lightZ - cameraZ: in front of the face it lights it fully, behind it not at all.
    const Case cases[] = {{0.0f, -1000.0f, 0xFF8040}, {0.0f, 1000.0f, 0x000000}, {2000.0f, 1000.0f, 0xFF8040},
                          {-2000.0f, -1000.0f, 0x000000}};
    for (const Case& c : cases)
    {
        // 92, 91, 90 then 89 (unused) and 88; the registers are written from 88 up.
        const float axes[20] = {0, 0, c.cameraZ, 1, 0, 0, 0, 1, 0, 0, 1, c.cameraZ, 0, 1, 0, 0, 1, 0, 0, 0};
        ASSERT_EQ(m_device->SetVertexShaderConstantF(88, axes, 5), D3D_OK);
        // Registers 83 to 87 of one light: attenuation (1, 0, 0), which means no fall-off, then an
        // unused one, white diffuse, black ambient and the position.
        const float light[20] = {1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, c.lightZ, 0};
        ASSERT_EQ(m_device->SetVertexShaderConstantF(83, light, 5), D3D_OK);
        EXPECT_TRUE(ColorNear(DrawLitQuad(), c.expected)) << c.cameraZ << " " << c.lightZ;
    }
    TearDownLitQuad();
}

TEST_P(GLDeviceTest, LitProgramsLightEveryLightUpToTheLastOneThatShines)
{
    // The quad of the test above, lit by the three light slots from register 87 down. A slot as the light
    // manager leaves an unused one adds nothing, wherever it stands among the others; the device may build
    // shorter programs for them, so every case changes only the light registers between draws of one program.
    ASSERT_NO_FATAL_FAILURE(SetUpLitQuad());
    // The same layout of registers 88 to 92 as in the test above, with the camera at the origin,
    // so world-space and view-space positions of the lights are equal here.
    const float camera[20] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(88, camera, 5), D3D_OK);

    enum Slot
    {
        // Unused has the attenuation (1, 1, 1, 1), black colours and a position at the origin. It
        // is a light whose colours add nothing, not one that is switched off by a flag.
        Unused,   // as the light manager fills the slots it has no light for
        White,    // diffuse white, far in front, without fall-off
        Half,     // the same at half strength
        Ambient,  // ambient-only half grey
    };
    // Registers 73..87: slot 2 (73..77), slot 1 (78..82), slot 0 (83..87); in each from the bottom the
    // attenuation, unused, diffuse, ambient and position.
    auto write = [&](const std::array<Slot, 3>& slots)
    {
        float registers[15][4] = {};
        for (int i = 0; i < 3; ++i)
        {
            // Slot 0 is the highest block: i = 0 points at row 10, which is register 83, i = 1 at
            // row 5 (78) and i = 2 at row 0 (73). Within a block, r[0] is the attenuation and r[4]
            // the position.
            float(*r)[4] = &registers[10 - 5 * i];
            // White has level 1, and both Half and Ambient have 0.5. For Unused the level is
            // computed too, but the two colour rows below ignore it and write 0.
            const float level = slots[size_t(i)] == White ? 1.0f : 0.5f;
            const bool shines = slots[size_t(i)] == White || slots[size_t(i)] == Half;
            const float unusedAttenuation[4] = {1, 1, 1, 1}, attenuation[4] = {1, 0, 0, 1};
            std::memcpy(r[0], slots[size_t(i)] == Unused ? unusedAttenuation : attenuation, sizeof(r[0]));
            for (int k : {1, 2, 3})
                r[k][3] = 1.0f;
            for (int c = 0; c < 3; ++c)
            {
                // A slot gets its level either as diffuse or as ambient, and not as both. Ambient
                // light does not depend on the direction of the face, so the two kinds test
                // different terms of the sum.
                r[2][c] = shines ? level : 0.0f;
                r[3][c] = slots[size_t(i)] == Ambient ? level : 0.0f;
            }
            r[4][2] = slots[size_t(i)] == Unused ? 0.0f : -1000.0f;
        }
        return m_device->SetVertexShaderConstantF(73, registers[0], 15);
    };
    struct Case
    {
        std::array<Slot, 3> slots;
        uint32_t expected;
    };
    // The surface is 0xFF8040 at full light, so half light gives 0x804020, and Half in slot 0 with
    // Ambient in slot 2 adds up to full again. The rows with three unused slots stand between lit
    // ones, so that a light left over from the case before would show up as a colour.
    const Case cases[] = {
        {{Unused, Unused, Unused}, 0x000000}, {{Unused, White, Unused}, 0xFF8040},
        {{White, Unused, Unused}, 0xFF8040},  {{Unused, Unused, Half}, 0x804020},
        {{Unused, Unused, Unused}, 0x000000}, {{Unused, Ambient, Unused}, 0x804020},
        {{Half, Unused, Ambient}, 0xFF8040},  {{Unused, Unused, Unused}, 0x000000},
    };
    for (const Case& c : cases)
    {
        // Only these 15 registers change between draws. The programs stay bound, so if the device
        // picks a shorter program by the number of lights, it has to notice the change from the
        // register values.
        ASSERT_EQ(write(c.slots), D3D_OK);
        EXPECT_TRUE(ColorNear(DrawLitQuad(), c.expected))
            << c.slots[0] << " " << c.slots[1] << " " << c.slots[2];
    }
    TearDownLitQuad();
}

TEST_P(GLDeviceTest, ProgramsDrawnInTurnEachSeeTheRegistersWrittenWhileTheOtherWasCurrent)
{
    // Two programs that colour by register 94, drawn in turn as a skin and its rigid meshes are; the colour
    // changes while one or the other is current, or not at all, before each draw.
    IDirect3DVertexShader9* programs[2] = {};
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(m_device->CreateVertexShaderByName("FFTex1VP", nullptr, 0, &programs[0]), D3D_OK);
    ASSERT_EQ(m_device->CreateVertexShaderByName("FFDiffuseTex1VP", nullptr, 0, &programs[1]), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShaderByName("Passv0", nullptr, 0, &pixelShader), D3D_OK);
    m_device->SetPixelShader(pixelShader);
    m_device->SetFVF(kXyzFVF);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, identity, 4), D3D_OK);
    const XyzVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0},
                               {1, 1, 0.5f, 0xFFFFFFFF, 1, 0},
                               {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1},
                               {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}};
    struct Step
    {
        // Index into `programs`. The program is bound before the register is written, so `write`
        // happens while this program is the current one.
        int program;
        uint32_t write; // 0: no write before the draw
        uint32_t expected;
    };
    // Step 2 draws with program 1 after red was written under program 0, and step 4 is the reverse
    // with green. Steps 5 to 7 write blue under program 0 and go to the other program and back
    // without a write. The last steps draw twice with one program before they switch.
    const Step steps[] = {{0, 0xFF0000, 0xFF0000}, {1, 0, 0xFF0000}, {1, 0x00FF00, 0x00FF00}, {0, 0, 0x00FF00},
                          {0, 0x0000FF, 0x0000FF}, {1, 0, 0x0000FF}, {0, 0, 0x0000FF}, {1, 0xFFFF00, 0xFFFF00},
                          {1, 0, 0xFFFF00}, {0, 0, 0xFFFF00}};
    int index = 0;
    for (const Step& step : steps)
    {
        m_device->SetVertexShader(programs[step.program]);
        // Because 0 means that nothing is written, black cannot be used as a test colour here.
        if (step.write)
        {
            // Each byte of the 0xRRGGBB value becomes a float from 0 to 1, so the drawn pixel can
            // be compared with the very same number.
            const float colour[4] = {float((step.write >> 16) & 0xFF) / 255.0f, float((step.write >> 8) & 0xFF) / 255.0f,
                                     float(step.write & 0xFF) / 255.0f, 1.0f};
            ASSERT_EQ(m_device->SetVertexShaderConstantF(94, colour, 1), D3D_OK);
        }
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XyzVertex)), D3D_OK);
        EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), step.expected)) << "step " << index;
        ++index;
    }
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    for (IDirect3DVertexShader9* program : programs)
        program->Release();
    pixelShader->Release();
}

// A vertex with its position, normal, one texture coordinate and the tangent frame (tangent, binormal and
// normal as the three tangent elements), as the bumped programs read it.
struct FrameVertex
{
    // 68 bytes without gaps. The offsets in the declaration below (0, 12, 24, 32, 44, 56) are
    // written out as numbers, so a change of the fields has to be carried over there by hand.
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float t[3], b[3], n[3];
};

// Describes FrameVertex to the device. The three frame vectors share the tangent usage and are
// told apart by their index: 0 tangent, 1 binormal, 2 normal. The caller owns the declaration;
// null means that the device refused it, and the callers assert on that.
IDirect3DVertexDeclaration9* CreateTangentFrameDeclaration(IDirect3DDevice9* device)
{
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 1},
        {0, 56, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 2},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    return device->CreateVertexDeclaration(elements, &declaration) == D3D_OK ? declaration : nullptr;
}

TEST_P(GLDeviceTest, BumpedProgramsLightTheBumpMapThroughTheVertexTangentFrame)
{
    // A quad facing the camera (-z) drawn by the bumped decal's programs with a flat bump map (the
    // tangent-space normal (0, 0, 1)), a white base and one white light straight in front, given in view
    // space. Lit through a frame whose normal faces the light the bump map is fully lit; the same light
    // through a frame turned over (normal +z) leaves it dark: the frame reaches the program.
    IDirect3DVertexDeclaration9* declaration = CreateTangentFrameDeclaration(m_device);
    ASSERT_NE(declaration, nullptr);
    IDirect3DVertexShader9* program = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(m_device->CreateVertexShaderByName("BumpedDecalVP", nullptr, 0, &program), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShaderByName("BumpedDecal", nullptr, 0, &pixelShader), D3D_OK);
    IDirect3DTexture9* base = MakeTexture(1, 1, {0xFFFFFFFFu});
    // A normal map stores a component n as (n + 1) / 2, so 0x80 stands for about 0 and 0xFF for 1:
    // the texel reads as (0, 0, 1).
    IDirect3DTexture9* flat = MakeTexture(1, 1, {0xFF8080FFu});
    IDirect3DTexture9* black = MakeTexture(1, 1, {0xFF000000u});
    m_device->SetTexture(0, base);
    m_device->SetTexture(1, flat);
    m_device->SetTexture(3, black);
    // A declaration takes the place of an FVF, which has no code for a tangent frame. It is set
    // back to null at the end.
    m_device->SetVertexDeclaration(declaration);
    m_device->SetVertexShader(program);
    m_device->SetPixelShader(pixelShader);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, identity, 4), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShaderConstantF(8, identity, 4), D3D_OK);
    // Black in register 93, so that no constant light is added and the dark case can really reach
    // black.
    const float none[4] = {0, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(93, none, 1), D3D_OK);
    const float scale[4] = {1, 1, 1, 0};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(14, scale, 1), D3D_OK);
    // One white light at (0, 0, -1000) without fall-off (registers 83-87), the other two black.
    const float light[20] = {1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, -1000, 0};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(83, light, 5), D3D_OK);
    // Ten registers for the two other lights. The initialiser names the first one and zeroes the
    // rest, so diffuse and ambient of both lights are black.
    const float dark[40] = {1, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(73, dark, 10), D3D_OK);
    struct Case
    {
        float frameNormalZ;
        uint32_t expected;
    };
    const Case cases[] = {{-1.0f, 0xFFFFFF}, {1.0f, 0x000000}};
    for (const Case& c : cases)
    {
        FrameVertex quad[4];
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        // The plain vertex normal stays (0, 0, -1) in both cases while the frame normal changes. A
        // program that lit by the vertex normal would give white twice.
        for (int i = 0; i < 4; ++i)
            quad[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1, 0, 0, {1, 0, 0}, {0, 1, 0},
                       {0, 0, c.frameNormalZ}};
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FrameVertex)), D3D_OK);
        // The tolerance is 4, as the 8-bit normal map cannot store 0 exactly: 0x80 decodes to
        // about 0.004.
        EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), c.expected, 4)) << c.frameNormalZ;
    }
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    m_device->SetVertexDeclaration(nullptr);
    // The stages set above; stage 2 was not used.
    for (DWORD stage : {0u, 1u, 3u})
        m_device->SetTexture(stage, nullptr);
    for (IUnknown* object : std::initializer_list<IUnknown*>{program, pixelShader, base, flat, black, declaration})
        object->Release();
}

TEST_P(GLDeviceTest, LightMappedGlazeLightsItsBumpMapThroughTheVertexTangentFrameAndCoversByItsFalloff)
{
    // The light-mapped glaze's decal pass in both its forms, with a white base and light map, a flat bump
    // map on stage 2 and one white light straight in front, given in world space (the camera at the origin
    // looking along +z). A frame whose normal faces the light lights the bump map fully, one turned over
    // leaves it dark, and the back-face pass (normal sign -1 in register 13) lights the turned frame again.
    // Then a transparent base blended over blue (the reflection drawn before it) with CubeMultiplier 1 and
    // a bump map leaning the normal to face the eye and the light by 0.87: falloff 0 leaves the blue
    // uncovered, 1 covers 87% of it with the decal (lit 0.87), -1 covers 13%.
    struct GlazeVertex
    {
        // 80 bytes: as FrameVertex, with a second pair of texture coordinates for the light map
        // and a vertex colour before the tangent frame.
        float x, y, z;
        float nx, ny, nz;
        float u0, v0, u1, v1;
        uint32_t colour;
        float t[3], b[3], n[3];
    };
    // The colour at offset 40 is a packed 4-byte value, which moves the frame vectors to 44, 56
    // and 68. One declaration serves both program pairs: the light-map form and the vertex-colour
    // form read from the same vertex.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 40, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {0, 56, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 1},
        {0, 68, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 2},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    IDirect3DTexture9* white = MakeTexture(1, 1, {0xFFFFFFFFu});
    IDirect3DTexture9* flat = MakeTexture(1, 1, {0xFF8080FFu});
    // White with alpha 0: the base colour itself stays, but the coverage now has to come from the
    // falloff.
    IDirect3DTexture9* clear = MakeTexture(1, 1, {0x00FFFFFFu});
    // Tangent-space normal (0.5, 0, 0.87).
    IDirect3DTexture9* leaning = MakeTexture(1, 1, {0xFFBF80EEu});
    // Stage 0 is the base, stage 1 the light map and stage 2 the bump map. Stages 0 and 2 are
    // exchanged in the second half of the loop and put back at its end.
    m_device->SetTexture(0, white);
    m_device->SetTexture(1, white);
    m_device->SetTexture(2, flat);
    m_device->SetVertexDeclaration(declaration);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, identity, 4), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShaderConstantF(8, identity, 4), D3D_OK);
    // The camera at the world origin with its axes along the world's (registers 88 and 90-92).
    const float camera[20] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(88, camera, 5), D3D_OK);
    const float none[4] = {0, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(93, none, 1), D3D_OK);
    const float bumpScale[4] = {0, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(14, bumpScale, 1), D3D_OK);
    const float light[20] = {1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, -1000, 0};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(83, light, 5), D3D_OK);
    const float dark[40] = {1, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(73, dark, 10), D3D_OK);
    // Two pixel registers: a white tint in c0 and the falloff in c1, here 0, so the first half of
    // the test sees the decal without it.
    const float tint[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(m_device->SetPixelShaderConstantF(0, tint, 2), D3D_OK);

    struct Pair
    {
        const char* program;
        const char* pixelShader;
    };
    // The same expectations hold for both pairs. The light map and the vertex colours are white,
    // so the two sources of the baked light are equivalent here.
    const Pair pairs[] = {{"LightMapGlazeVP", "GlazeLightmapDecal"}, {"VertexColorGlazeVP", "GlazeColorDecal"}};
    struct Case
    {
        float frameNormalZ;
        float normalSign;
        uint32_t expected;
    };
    // The third case keeps the turned frame of the second and changes nothing but the sign. That
    // it is white again shows that the sign is applied to the normal from the frame.
    const Case cases[] = {{-1.0f, 1.0f, 0xFFFFFF}, {1.0f, 1.0f, 0x000000}, {1.0f, -1.0f, 0xFFFFFF}};
    for (const Pair& pair : pairs)
    {
        IDirect3DVertexShader9* program = nullptr;
        IDirect3DPixelShader9* pixelShader = nullptr;
        ASSERT_EQ(m_device->CreateVertexShaderByName(pair.program, nullptr, 0, &program), D3D_OK);
        ASSERT_EQ(m_device->CreatePixelShaderByName(pair.pixelShader, nullptr, 0, &pixelShader), D3D_OK);
        m_device->SetVertexShader(program);
        m_device->SetPixelShader(pixelShader);
        for (const Case& c : cases)
        {
            // The sign is passed in the last component of register 13; the other three are zero.
            const float sign[4] = {0, 0, 0, c.normalSign};
            ASSERT_EQ(m_device->SetVertexShaderConstantF(13, sign, 1), D3D_OK);
            GlazeVertex quad[4];
            const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
            for (int i = 0; i < 4; ++i)
                quad[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1, 0, 0, 0, 0, 0xFFFFFFFFu,
                           {1, 0, 0}, {0, 1, 0}, {0, 0, c.frameNormalZ}};
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(GlazeVertex)), D3D_OK);
            EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), c.expected, 4))
                << pair.program << " " << c.frameNormalZ << " " << c.normalSign;
        }
        const float front[4] = {0, 0, 0, 1};
        // The last case left -1 in the register. The blended draws use a frame that faces the
        // light, so the sign has to be positive again.
        ASSERT_EQ(m_device->SetVertexShaderConstantF(13, front, 1), D3D_OK);
        m_device->SetTexture(0, clear);
        m_device->SetTexture(2, leaning);
        // With source alpha blending the pixel is decal * alpha + blue * (1 - alpha), so the
        // colour read back shows the alpha that the pixel program produced.
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        struct Cover
        {
            float falloff;
            uint32_t expected;
        };
        // For falloff 1 the alpha is 0.87 and the decal 0.87 bright: red and green are 0.87 * 0.87
        // * 255 = 193 = 0xC1, and blue has 0.13 * 255 = 33 more, 0xE2. For -1 the alpha is 0.13:
        // 0.13 * 0.87 * 255 = 29 = 0x1D, and blue adds 0.87 * 255 to reach 0xFB.
        for (const Cover& c : {Cover{0.0f, 0x0000FF}, Cover{1.0f, 0xC1C1E2}, Cover{-1.0f, 0x1D1DFB}})
        {
            const float constants[8] = {1, 1, 1, 1, c.falloff, c.falloff, c.falloff, 0};
            ASSERT_EQ(m_device->SetPixelShaderConstantF(0, constants, 2), D3D_OK);
            GlazeVertex quad[4];
            const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
            for (int i = 0; i < 4; ++i)
                quad[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1, 0, 0, 0, 0, 0xFFFFFFFFu,
                           {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(GlazeVertex)), D3D_OK);
            // A tolerance of 8, since the rounding of the bump texel enters twice, once through
            // the coverage and once through the light.
            EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), c.expected, 8)) << pair.program << " falloff " << c.falloff;
        }
        // Everything the second half changed is put back, because the loop starts over with the
        // other pair and its first half counts on opaque drawing, the flat bump map and a falloff
        // of 0.
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        m_device->SetPixelShaderConstantF(0, tint, 2);
        m_device->SetTexture(0, white);
        m_device->SetTexture(2, flat);
        m_device->SetVertexShader(nullptr);
        m_device->SetPixelShader(nullptr);
        program->Release();
        pixelShader->Release();
    }
    m_device->SetVertexDeclaration(nullptr);
    for (DWORD stage : {0u, 1u, 2u})
        m_device->SetTexture(stage, nullptr);
    for (IUnknown* object : std::initializer_list<IUnknown*>{white, flat, clear, leaning, declaration})
        object->Release();
}

TEST_P(GLDeviceTest, GlazeReflectsItsEnvironmentCubeAboutTheBumpNormalTurnedByTheTangentFrame)
{
    // The glaze's environment pass on a quad facing the camera: its bump map leans the normal half-way
    // along the tangent, so the reflection of the view leans to the tangent's side and reads that face of
    // the environment cube (+x blue, -x red, every other face green). A frame whose tangent points the
    // other way reflects to the other face. The falloff (register 14's w) keeps the reflection by how
    // squarely the bumped normal faces the viewer (0.87 here): all of it at 0, 13% at 1, 87% at -1.
    IDirect3DVertexDeclaration9* declaration = CreateTangentFrameDeclaration(m_device);
    ASSERT_NE(declaration, nullptr);
    IDirect3DVertexShader9* program = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(m_device->CreateVertexShaderByName("GlazeEnvVP", nullptr, 0, &program), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShaderByName("BumpyShiny", nullptr, 0, &pixelShader), D3D_OK);
    // Tangent-space normal (0.5, 0, 0.87).
    IDirect3DTexture9* leaning = MakeTexture(1, 1, {0xFFBF80EEu});
    IDirect3DCubeTexture9* environment = nullptr;
    // Each face has a single texel, so any direction that falls on a face gives its colour and the
    // test does not depend on the exact angle.
    ASSERT_EQ(m_device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &environment, nullptr), D3D_OK);
    for (int face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(environment->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        const uint32_t colour = face == D3DCUBEMAP_FACE_POSITIVE_X   ? 0xFF0000FFu
                                : face == D3DCUBEMAP_FACE_NEGATIVE_X ? 0xFFFF0000u
                                                                     : 0xFF00FF00u;
        memcpy(locked.pBits, &colour, 4);
        ASSERT_EQ(environment->UnlockRect(D3DCUBEMAP_FACES(face), 0), D3D_OK);
    }
    m_device->SetTexture(0, leaning);
    // The environment goes to stage 3 and the bump map to stage 0, unlike in the decal programs
    // above.
    m_device->SetTexture(3, environment);
    m_device->SetVertexDeclaration(declaration);
    m_device->SetVertexShader(program);
    m_device->SetPixelShader(pixelShader);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, identity, 4), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShaderConstantF(8, identity, 4), D3D_OK);
    const float camera[20] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(88, camera, 5), D3D_OK);
    const float ambient[4] = {1, 1, 1, 1};
    // Register 93 is white here and the lights below are all black, so the reflection is shown at
    // a constant full strength.
    ASSERT_EQ(m_device->SetVertexShaderConstantF(93, ambient, 1), D3D_OK);
    // Fifteen registers, all three lights. Apart from the first register they are zero, so no
    // light has a colour.
    const float dark[60] = {1, 0, 0, 1};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(73, dark, 15), D3D_OK);
    const float tint[4] = {1, 1, 1, 1};
    ASSERT_EQ(m_device->SetPixelShaderConstantF(0, tint, 1), D3D_OK);
    struct Case
    {
        float tangentX;
        float falloff;
        uint32_t expected;
    };
    // With the tangent along +x the bumped normal is (0.5, 0, -0.87). The view direction (0, 0, 1)
    // reflects to (0.87, 0, -0.5), whose largest part is +x, the blue face; a tangent along -x
    // mirrors that to red. Falloff 1 leaves 0.13 * 255 = 33 = 0x21, and -1 leaves 0.87 * 255 = 222
    // = 0xDE.
    const Case cases[] = {{1.0f, 0.0f, 0x0000FF}, {-1.0f, 0.0f, 0xFF0000}, {1.0f, 1.0f, 0x000021},
                          {-1.0f, -1.0f, 0xDE0000}};
    for (const Case& c : cases)
    {
        // The register carries two things: the bump scale in its first three components and the
        // falloff in the last. The pixel constants therefore stay the same for all cases.
        const float bumpScale[4] = {1, 1, 1, c.falloff};
        ASSERT_EQ(m_device->SetVertexShaderConstantF(14, bumpScale, 1), D3D_OK);
        FrameVertex quad[4];
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        // The binormal and the frame normal are the same in all cases, so the face that is
        // reflected depends on the tangent alone.
        for (int i = 0; i < 4; ++i)
            quad[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1, 0, 0, {c.tangentX, 0, 0}, {0, 1, 0},
                       {0, 0, -1}};
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FrameVertex)), D3D_OK);
        EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), c.expected, 8)) << c.tangentX << " falloff " << c.falloff;
    }
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    m_device->SetVertexDeclaration(nullptr);
    for (DWORD stage : {0u, 3u})
        m_device->SetTexture(stage, nullptr);
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{program, pixelShader, leaning, environment, declaration})
        object->Release();
}

TEST_P(GLDeviceTest, UnsafeRequestsAreRefusedWithoutDrawing)
{
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(6 * sizeof(RhwVertex), 0, kRhwFVF, D3DPOOL_MANAGED, &vertices, nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(9 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3D_OK);
    void* memory = nullptr;
    // The buffer has 6 vertices, and this asks for 4 from vertex 4, that is up to 8. The refused
    // lock must also leave the caller's pointer null.
    EXPECT_EQ(vertices->Lock(4 * sizeof(RhwVertex), 4 * sizeof(RhwVertex), &memory, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(memory, nullptr);
    ASSERT_EQ(vertices->Lock(0, 0, &memory, 0), D3D_OK);
    const RhwVertex quad[6] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},  {64, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                               {0, 64, 0.5f, 1, 0xFFFF0000, 0, 0}, {64, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                               {64, 64, 0.5f, 1, 0xFFFF0000, 0, 0}, {0, 64, 0.5f, 1, 0xFFFF0000, 0, 0}};
    memcpy(memory, quad, sizeof(quad));
    vertices->Unlock();
    ASSERT_EQ(indices->Lock(0, 0, &memory, 0), D3D_OK);
    const WORD list[9] = {0, 1, 2, 3, 4, 5, 0, 1, 1000}; // the last index names no vertex
    memcpy(memory, list, sizeof(list));
    indices->Unlock();

    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetFVF(kRhwFVF);
    m_device->SetStreamSource(0, vertices, 0, sizeof(RhwVertex));
    m_device->SetIndices(indices);
    // Two triangles from vertex 3 need vertices 3 to 8, but the buffer ends at 5.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 2), D3DERR_INVALIDCALL);        // past the end
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 6, 1), D3DERR_INVALIDCALL); // index 1000
    // The indices 3, 4, 5 are within the buffer by themselves; the base vertex of 1 makes them 4,
    // 5, 6, and 6 is one too many. The check thus has to add the base before it compares.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 6, 3, 1), D3DERR_INVALIDCALL); // vertex 6
    // Two triangles from index 6 need indices 6 to 11, and the index buffer holds 9.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 6, 2), D3DERR_INVALIDCALL); // past the end
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 3, 1), D3D_OK); // the lower-right half
    // Index 7 lies beyond the 6 vertices passed with the call, so the same rule holds for draws
    // from the caller's own memory, where no buffer object knows the size.
    const WORD wild[3] = {0, 1, 7};
    EXPECT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 6, 1, wild, D3DFMT_INDEX16, quad,
                                               sizeof(RhwVertex)),
              D3DERR_INVALIDCALL);
    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 56, 56), 0xFF0000)); // the one valid draw
    // The upper-left half belongs to vertices 0 to 2, which the valid draw does not use. Black
    // here shows that the refused calls drew nothing, not even the part that was in range.
    EXPECT_TRUE(ColorNear(Pixel(pixels, 8, 8), 0x000000));

    IDirect3DTexture9* texture = MakeTexture(2, 2, {0, 0, 0, 0});
    D3DLOCKED_RECT locked{};
    // The texture is 2 texels wide, and the rectangle ends at 3. It starts inside, so the far edge
    // has to be checked too.
    const RECT outside = {1, 1, 3, 2};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL); // no such level
    texture->Release();
    // The buffers are unbound before they are released, so that these are the last references and
    // the device can go down to 0 in TearDown.
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    indices->Release();
    vertices->Release();
}

TEST_P(GLDeviceTest, ResetNeedsDefaultPoolObjectsReleasedAndResizesTheBackBuffer)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Placed in the default pool on purpose: it is what makes the first Reset fail. The managed
    // resources of other tests do not have this effect.
    ASSERT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS pp = Parameters();
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 16;
    // The call is refused as a whole and leaves the device in working order, as
    // TestCooperativeLevel confirms after the buffer is gone. The same parameters then succeed.
    EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL);
    buffer->Release();
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    D3DSURFACE_DESC desc{};
    // The surface fetched in SetUp is still held and is asked again. It has to describe the new
    // size, so a caller may keep the back buffer pointer across a Reset.
    m_backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    D3DVIEWPORT9 viewport{};
    m_device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 32u);
    DWORD cull = 0;
    // SetUp switched culling off. The default value read here can therefore only come from the
    // Reset.
    m_device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW)); // the device's defaults again
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    const auto pixels = ReadBack();
    // An ASSERT, because the pixel read below depends on the row length of 32; with another size
    // it would look at the wrong place.
    ASSERT_EQ(pixels.size(), 32u * 16u);
    EXPECT_TRUE(ColorNear(Pixel(pixels, 31, 15, 32), 0x00FF00));
}

TEST_P(GLDeviceTest, GammaRampIsAppliedToThePresentedFrameWhenTheWindowSystemCannot)
{
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    D3DGAMMARAMP ramp{};
    // A reversed ramp. The factor 257 spreads 8 bits over 16, 255 * 257 = 65535, so entry 0 is
    // full brightness and entry 255 is 0. A channel value v is shown as 255 - v.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD((255 - i) * 257);
    // The ramp takes effect when a frame is presented, so it is set before the Present and is
    // looked for in the front buffer, not in the back buffer.
    m_device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->GetFrontBufferData(0, front), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // 255 - 0x20 = 0xDF, 255 - 0x40 = 0xBF and 255 - 0x60 = 0x9F. The whole frame has one colour,
    // so the first pixel is enough.
    EXPECT_TRUE(ColorNear(static_cast<const uint32_t*>(locked.pBits)[0], 0xDFBF9F));
    front->UnlockRect();
    front->Release();
    // The back buffer itself is untouched by the ramp.
    EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 0, 0), 0x204060));
}

TEST(GLDirect3DTest, OffersOneAdapterWithTheModesFormatsAndCapsTheRendererNeeds)
{
    // Asks the Direct3D object alone and makes no device, so this test needs neither the fixture
    // nor an OpenGL context of its own and runs once.
    IDirect3D9* d3d = CreateGLDirect3D();
    ASSERT_NE(d3d, nullptr);
    ASSERT_GE(d3d->GetAdapterCount(), 1u);
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    {
        const UINT count = d3d->GetAdapterModeCount(0, format);
        ASSERT_GT(count, 0u);
        // Set when a mode of 640x480 turns up. The modes may come in any order, and no mode may be
        // narrower than 640.
        bool has640 = false;
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            ASSERT_EQ(d3d->EnumAdapterModes(0, format, i, &mode), D3D_OK);
            EXPECT_EQ(mode.Format, format);
            EXPECT_GE(mode.Width, 640u);
            has640 = has640 || (mode.Width == 640 && mode.Height == 480);
        }
        EXPECT_TRUE(has640);
        D3DDISPLAYMODE beyond{};
        // Valid indices run from 0 to count - 1, so `count` itself is the first one that must be
        // refused. A caller may thus also enumerate until the call fails.
        EXPECT_EQ(d3d->EnumAdapterModes(0, format, count, &beyond), D3DERR_INVALIDCALL);
    }
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_GE(caps.MaxStreams, 4u);
    EXPECT_GE(caps.MaxVertexShaderConst, 256u);
    const DWORD declTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N;
    // Masks out the four vertex element types asked for and compares with the mask, so that all of
    // them have to be present; other types may be offered as well.
    EXPECT_EQ(caps.DeclTypes & declTypes, declTypes);
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP);
    EXPECT_TRUE(caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC);
    for (D3DFORMAT depth : {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32})
    {
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                         depth),
                  D3D_OK);
        // A depth format has to pass both questions: whether it exists for this display format and
        // whether it can be used together with the colour target.
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, depth), D3D_OK);
    }
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5), D3D_OK);
    // Compressed textures are offered as plain textures but not as volumes, and the same format
    // query has to tell the two apart by resource type.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_L8),
              D3DERR_NOTAVAILABLE);
    DWORD quality = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_2_SAMPLES,
                                              &quality),
              D3D_OK);
    // One quality level, which means that 0 is the only valid quality to ask for. The level count
    // is optional: the next call passes null for it.
    EXPECT_EQ(quality, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_3_SAMPLES,
                                              nullptr),
              D3DERR_NOTAVAILABLE);
    // The first adapter number past the end answers with no modes.
    EXPECT_EQ(d3d->GetAdapterModeCount(d3d->GetAdapterCount(), D3DFMT_X8R8G8B8), 0u);
    d3d->Release();
}

// One texel of a format and the colour the device API reads from it.
struct FormatCase
{
    // The size of `bytes` also tells the test what kind of format it is: 16 bytes mean one
    // compressed block, anything shorter a single texel.
    D3DFORMAT format;
    std::vector<uint8_t> bytes; // one texel (a whole 4x4 block for DXT)
    uint32_t expected;          // 0xAARRGGBB
};

TEST_P(GLDeviceTest, TexelFormatsReadAsTheDeviceApiDefinesThem)
{
    // 16-bit texels are given low byte first: {0x42, 0x8F} is 0x8F42, whose nibbles 8, F, 4, 2
    // double to 0x88FF4422. In 0xFA08 (R5G6B5) green is 16 of 63 and becomes 0x41, while blue is 8
    // of 31 and becomes 0x42, so the two widths are told apart.
    const FormatCase cases[] = {
        {D3DFMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}, 0x80FF4020},
        {D3DFMT_X8R8G8B8, {0x20, 0x40, 0xFF, 0x00}, 0xFFFF4020}, // alpha reads one
        {D3DFMT_A8B8G8R8, {0xFF, 0x40, 0x20, 0x80}, 0x80FF4020},
        {D3DFMT_L8, {0x40}, 0xFF404040},
        {D3DFMT_A8, {0x80}, 0x80000000},
        {D3DFMT_A8L8, {0x40, 0x80}, 0x80404040},
        {D3DFMT_A4R4G4B4, {0x42, 0x8F}, 0x88FF4422},
        {D3DFMT_A1R5G5B5, {0x04, 0xFD}, 0xFFFF4221},
        {D3DFMT_R5G6B5, {0x08, 0xFA}, 0xFFFF4142},
        // Alpha 0x80 from two equal endpoints; colour 0 pure red.
        {D3DFMT_DXT5, {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}, 0x80FF0000},
        {D3DFMT_DXT3, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 0x880000FF},
    };
    // An A8R8G8B8 target keeps alpha, so the sampled texel arrives whole.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, target), D3D_OK);
    // Colour and alpha both pass the texture through unchanged, so the diffuse colour of the
    // rectangle has no part in the result.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << DWORD(c.format));
        // Works because the table holds DXT3 and DXT5 blocks, which are 16 bytes long. A DXT1
        // block of 8 bytes would need another test here.
        const bool block = c.bytes.size() == 16;
        const UINT size = block ? 4 : 1;
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(size, size, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // One texel or one block is a single row in memory, so it is copied in one piece and the
        // pitch is not needed.
        memcpy(locked.pBits, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        m_device->SetTexture(0, texture);
        // Cleared to transparent black, so that a draw that does not happen cannot pass with the
        // pixels of the case before.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        DrawRect(0.0f, 0.0f, 4.0f, 4.0f, 0.5f, 0xFFFFFFFF);
        const uint32_t pixel = ReadBack(target)[0];
        EXPECT_TRUE(ColorNear(pixel, c.expected));
        // ColorNear leaves alpha out, and for A8 and the DXT formats alpha is the very thing to
        // check.
        EXPECT_NEAR(Channel(pixel, 24), Channel(c.expected, 24), 2);
        m_device->SetTexture(0, nullptr);
        texture->Release();
    }
    // The back buffer is set again before the last reference to the target is released.
    m_device->SetRenderTarget(0, m_backBuffer);
    target->Release();
}

TEST_P(GLDeviceTest, ListsStripsAndFansCoverTheSameRectangle)
{
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetFVF(kRhwFVF);
    const RhwVertex a = {8, 8, 0.5f, 1, 0xFFFF0000, 0, 0}, b = {56, 8, 0.5f, 1, 0xFFFF0000, 0, 0};
    const RhwVertex c = {56, 56, 0.5f, 1, 0xFFFF0000, 0, 0}, d = {8, 56, 0.5f, 1, 0xFFFF0000, 0, 0};
    // The four corners are a, b, c, d clockwise from the top left. The list takes a b d and b c d.
    // A strip continues with the last two vertices, so it needs a b d c, and a fan turns around
    // its first, a b c d.
    const RhwVertex list[6] = {a, b, d, b, c, d};
    const RhwVertex strip[4] = {a, b, d, c};
    const RhwVertex fan[4] = {a, b, c, d};
    // The indices refer to the fan's order, a = 0 to d = 3, and build the same two triangles as
    // the plain list.
    const WORD indices[6] = {0, 1, 3, 1, 2, 3};
    struct Draw
    {
        const char* name;
        D3DPRIMITIVETYPE type;
        const RhwVertex* vertices;
        bool indexed;
    };
    const Draw draws[] = {{"list", D3DPT_TRIANGLELIST, list, false},
                          {"strip", D3DPT_TRIANGLESTRIP, strip, false},
                          {"fan", D3DPT_TRIANGLEFAN, fan, false},
                          {"indexed list", D3DPT_TRIANGLELIST, fan, true}};
    for (const Draw& draw : draws)
    {
        SCOPED_TRACE(draw.name);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        if (draw.indexed)
            ASSERT_EQ(m_device->DrawIndexedPrimitiveUP(draw.type, 0, 4, 2, indices, D3DFMT_INDEX16, draw.vertices,
                                                       sizeof(RhwVertex)),
                      D3D_OK);
        else
            ASSERT_EQ(m_device->DrawPrimitiveUP(draw.type, 2, draw.vertices, sizeof(RhwVertex)), D3D_OK);
        const auto pixels = ReadBack();
        // Nine points near the corners, on the sides and in the middle. They lie in both
        // triangles, so a missing one is noticed whichever way the shape was split.
        for (UINT x : {9u, 32u, 54u})
            for (UINT y : {9u, 32u, 54u})
                EXPECT_TRUE(ColorNear(Pixel(pixels, x, y), 0xFF0000)) << x << "," << y;
        EXPECT_TRUE(ColorNear(Pixel(pixels, 4, 32), 0x000000));
        EXPECT_TRUE(ColorNear(Pixel(pixels, 32, 60), 0x000000));
    }
    // A draw from caller memory leaves stream 0 unset, as the device API does.
    IDirect3DVertexBuffer9* stream = nullptr;
    // Offset and stride start at 1 and the pointer at null. The pointer is what is checked: a
    // buffer of the device's own used for the draw must not show through as stream 0.
    UINT offset = 1, stride = 1;
    ASSERT_EQ(m_device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
}

TEST_P(GLDeviceTest, StretchRectAndColorFillCopyBetweenTargets)
{
    IDirect3DSurface9* source = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &source, nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->ColorFill(source, nullptr, 0xFF0000FF), D3D_OK);
    // Right and bottom are exclusive, so the red part is the 2x2 quarter at the top left and the
    // remaining three quarters stay blue.
    const RECT topLeft = {0, 0, 2, 2};
    ASSERT_EQ(m_device->ColorFill(source, &topLeft, 0xFFFF0000), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // 4 pixels are stretched to 32, 8 for each, so red fills x and y from 16 to 31 and blue begins
    // at 32. With point filtering the border is sharp.
    const RECT dest = {16, 16, 48, 48};
    ASSERT_EQ(m_device->StretchRect(source, nullptr, m_backBuffer, &dest, D3DTEXF_POINT), D3D_OK);
    const RECT outside = {60, 60, 70, 70};
    // The rectangle reaches to 70 on a 64-pixel target. The copy is refused instead of being cut
    // off, and the black pixels checked below must not change.
    EXPECT_EQ(m_device->StretchRect(source, nullptr, m_backBuffer, &outside, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 17, 17), 0xFF0000)); // the source's top-left lands top-left
    EXPECT_TRUE(ColorNear(Pixel(pixels, 46, 46), 0x0000FF));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 8, 8), 0x000000));
    source->Release();
}

TEST_P(GLDeviceTest, MultisampledBackBufferDrawsAndReadsBack)
{
    D3DPRESENT_PARAMETERS pp = Parameters();
    // The sample count takes effect through the Reset. That also restores the default states, so
    // lighting has to be switched off again; culling stays at its default, which keeps the
    // clockwise rectangle.
    pp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000080, 1.0f, 0);
    DrawRect(0.0f, 0.0f, 32.0f, 64.0f, 0.5f, 0xFF00FF00);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Reading a multisampled target requires its samples to be combined first. The two points
    // checked lie away from the edge at x = 32, so all samples of each pixel agree.
    const auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 8, 8), 0x00FF00));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 56, 8), 0x000080));
}

struct StageOpCase
{
    const char* name;
    // The operation with its arguments in the device's numbering. Argument 0 is used by the
    // three-argument operations, such as lerp and multiply-add, and is set to the current colour
    // elsewhere.
    DWORD op, arg0, arg1, arg2;
    uint32_t expected;
};

TEST_P(GLDeviceTest, TextureStageOperationsCombineTheirArgumentsAsTheDeviceApiDefines)
{
    // Texture factor (0x80, 0x40, 0xC0, alpha 0x80) and diffuse (0x40, 0x80, 0x20) as the arguments.
    const StageOpCase cases[] = {
        {"modulate", D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x202018},
        {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x404030},
        {"add", D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xC0C0E0},
        {"subtract", D3DTOP_SUBTRACT, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x4000A0},
        {"add signed", D3DTOP_ADDSIGNED, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x414161},
        {"blend factor alpha", D3DTOP_BLENDFACTORALPHA, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x606070},
        {"lerp", D3DTOP_LERP, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x606070},
        {"dot product", D3DTOP_DOTPRODUCT3, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, 0x626262},
        {"complemented argument", D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TFACTOR | D3DTA_COMPLEMENT, 0, 0x7FBF3F},
        {"modulate alpha add colour", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_DIFFUSE,
         0xA080D0},
        {"multiply add", D3DTOP_MULTIPLYADD, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x60A038},
    };
    // The value is alpha first: 0x80, then 0x80, 0x40, 0xC0. Add gives 0x80 + 0x40 = 0xC0 for red.
    // Subtract stops at 0 for green, where 0x40 - 0x80 is negative. Multiply-add takes argument 0
    // plus the product, so red is 0x40 + 0x20 = 0x60.
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x808040C0);
    for (const StageOpCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All four values are set for each case, so a case does not depend on the one before, and
        // no Reset is needed between them.
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG0, c.arg0);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // The diffuse colour comes from the vertices and the factor from the render state. No
        // texture is bound, and none of the cases takes the texture as an argument.
        DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.5f, 0xFF408020);
        // The dot product puts one value in all channels: the sum of 4 * (a - 0.5) * (b - 0.5)
        // over the channels is about 0.38, which is 0x62.
        EXPECT_TRUE(ColorNear(Pixel(ReadBack(), 32, 32), c.expected));
    }
}

TEST_P(GLDeviceTest, EveryFixedFunctionVariantCompilesAndDraws)
{
    IDirect3DTexture9* flat = MakeTexture(2, 2, {0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u});
    IDirect3DCubeTexture9* cube = nullptr;
    // Cube and volume are not filled, as their contents do not matter: this test looks at the
    // results of the calls and not at pixels.
    ASSERT_EQ(m_device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(m_device->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    struct FullVertex
    {
        // One vertex with all the inputs the variations may ask for, so a single format serves
        // them all. The three texture coordinate sets have 2, 3 and 4 components, as the size
        // flags below state.
        float x, y, z, nx, ny, nz, size;
        D3DCOLOR diffuse, specular;
        float t0[2], t1[3], t2[4];
    };
    const DWORD fullFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX3 |
                          D3DFVF_TEXCOORDSIZE2(0) | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE4(2);
    const FullVertex full[3] = {{-1, 1, 0.5f, 0, 0, 1, 4, 0xFFFFFFFF, 0xFF202020, {0, 0}, {1, 0, 0}, {0, 0, 0, 1}},
                                {1, 1, 0.5f, 0, 0, 1, 4, 0xFFFFFFFF, 0xFF202020, {1, 0}, {0, 1, 0}, {1, 0, 0, 1}},
                                {-1, -1, 0.5f, 0, 0, 1, 4, 0xFFFFFFFF, 0xFF202020, {0, 1}, {0, 0, 1}, {0, 1, 0, 1}}};
    using Variation = std::function<void(IDirect3DDevice9*)>;
    // The variations are collected first and run in one loop below. They are called after their
    // loops have ended, so the lambdas capture the loop variables by value.
    std::vector<Variation> variations;
    for (DWORD op = D3DTOP_SELECTARG1; op <= D3DTOP_LERP; ++op)
    {
        // Uses the operation in both stages for colour and alpha. Stage 0 writes to the temporary
        // register and stage 1 reads it, so these variants also cover the result argument and the
        // modifiers for alpha replication and complement.
        variations.push_back([op, flat](IDirect3DDevice9* d) {
            d->SetTexture(0, flat);
            d->SetTexture(1, flat);
            d->SetTextureStageState(0, D3DTSS_COLOROP, op);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
            d->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_SPECULAR);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_CONSTANT);
            d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
            d->SetTextureStageState(1, D3DTSS_COLOROP, op);
            d->SetTextureStageState(1, D3DTSS_ALPHAOP, op);
            d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEMP | D3DTA_ALPHAREPLICATE);
            d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
        });
    }
    for (DWORD gen : {D3DTSS_TCI_PASSTHRU, D3DTSS_TCI_CAMERASPACENORMAL, D3DTSS_TCI_CAMERASPACEPOSITION,
                      D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTSS_TCI_SPHEREMAP})
    {
        for (DWORD flags : {DWORD(D3DTTFF_DISABLE), DWORD(D3DTTFF_COUNT2), DWORD(D3DTTFF_COUNT3 | D3DTTFF_PROJECTED),
                            DWORD(D3DTTFF_COUNT4 | D3DTTFF_PROJECTED)})
        {
            // Binds a cube, a volume and a 2D texture at once, so that each way of generating
            // coordinates meets each kind of sampler in a single program.
            variations.push_back([gen, flags, cube, volume, flat](IDirect3DDevice9* d) {
                d->SetTexture(0, cube);
                d->SetTexture(1, volume);
                d->SetTexture(2, flat);
                for (DWORD stage = 0; stage < 3; ++stage)
                {
                    d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    // The low part of the value is the number of the coordinate set and the high
                    // part is the way of generating it, so the two can be combined with an or.
                    d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, gen | stage);
                    d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
                }
            });
        }
    }
    for (DWORD type : {D3DLIGHT_POINT, D3DLIGHT_SPOT, D3DLIGHT_DIRECTIONAL})
    {
        variations.push_back([type](IDirect3DDevice9* d) {
            D3DLIGHT9 light{};
            light.Type = D3DLIGHTTYPE(type);
            light.Diffuse = light.Specular = light.Ambient = {1, 1, 1, 1};
            light.Position = {0, 0, 2};
            light.Direction = {0, 0, -1};
            light.Range = 10;
            light.Attenuation0 = 1;
            light.Theta = 0.5f;
            light.Phi = 1.0f;
            light.Falloff = 1;
            // Lights 3 and 5 are used rather than 0 and 1, so gaps in the numbering are covered.
            // Light 5 is enabled without having been set, which Direct3D 9 answers with a default
            // directional light.
            d->SetLight(3, &light);
            d->LightEnable(3, TRUE);
            d->LightEnable(5, TRUE);
            d->SetRenderState(D3DRS_LIGHTING, TRUE);
            d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
            d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
            // The local viewer is on for the spot light and off for the other two, so both ways of
            // computing the highlight are compiled.
            d->SetRenderState(D3DRS_LOCALVIEWER, type == D3DLIGHT_SPOT);
            d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR2);
        });
    }
    for (DWORD mode : {D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_LINEAR})
    {
        // The mode is used once as vertex fog, with distance measured by range, and once as table
        // fog in the next variation.
        variations.push_back([mode](IDirect3DDevice9* d) {
            d->SetRenderState(D3DRS_FOGENABLE, TRUE);
            d->SetRenderState(D3DRS_FOGVERTEXMODE, mode);
            d->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
        });
        variations.push_back([mode](IDirect3DDevice9* d) {
            d->SetRenderState(D3DRS_FOGENABLE, TRUE);
            d->SetRenderState(D3DRS_FOGTABLEMODE, mode);
        });
    }
    for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func)
    {
        variations.push_back([func](IDirect3DDevice9* d) {
            d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            d->SetRenderState(D3DRS_ALPHAFUNC, func);
        });
    }
    // Four rarely used states in one variation. Point size scaling and sprites matter for the
    // point draw below, and wireframe for the triangle.
    variations.push_back([](IDirect3DDevice9* d) {
        d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        d->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
        d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    });
    variations.push_back([flat](IDirect3DDevice9* d) {
        d->SetTexture(0, flat);
        d->SetTexture(1, flat);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAPLUMINANCE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    });

    const D3DMATRIX identity = Identity();
    int index = 0;
    for (const Variation& vary : variations)
    {
        SCOPED_TRACE(::testing::Message() << "variation " << index++);
        D3DPRESENT_PARAMETERS pp = Parameters();
        // Each variation starts from the default states. The cube, the volume and the flat texture
        // are managed, so they may stay alive across the Reset.
        ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
        m_device->SetTransform(D3DTS_VIEW, &identity);
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Runs after lighting has been switched off, so the light variations can switch it on
        // again.
        vary(m_device);
        m_device->SetFVF(fullFVF);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, full, sizeof(FullVertex)), D3D_OK);
        // The same three vertices once more as points, which need a different vertex output for
        // their size and sprite coordinates.
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, full, sizeof(FullVertex)), D3D_OK);
    }
    // All three stages, as the coordinate variations used them; the textures are then released
    // with no stage holding them.
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    m_device->SetTexture(2, nullptr);
    volume->Release();
    cube->Release();
    flat->Release();
}

// The window's own framebuffer after the present: the frame stands upright (a rectangle drawn at the top-left
// corner shows at the window's top left, one at the bottom right at its bottom right), the culled winding stays
// culled, viewport and scissor rectangles keep their places, and a screenshot (the back buffer read before the
// present, as the Print Screen key saves it) and the front buffer read after it are exactly what the window shows.
TEST_P(GLDeviceTest, TheWindowShowsTheFrameUprightAndScreenshotsReadWhatItShows)
{
    if (!GetParam())
        GTEST_SKIP() << "drawn in a window only";
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // The colour at the bottom right changes with the frame, so a window that still showed the
    // first frame after the second present would be noticed.
    for (int frame = 0; frame < 2; ++frame) // the second frame draws into the window the first was shown from
    {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000080, 1.0f, 0);
        DrawRect(0.0f, 0.0f, 16.0f, 8.0f, 0.5f, 0xFFFF0000);
        DrawRect(48.0f, 56.0f, 64.0f, 64.0f, 0.5f, frame ? 0xFF00FF00 : 0xFF808080);
        // The same kind of rectangle wound the other way round is culled.
        const RhwVertex reversed[4] = {{16.0f, 24.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                                       {16.0f, 40.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f},
                                       {48.0f, 24.0f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f},
                                       {48.0f, 40.0f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f}};
        // The order here is top left, bottom left, top right, which is counter-clockwise on the
        // screen. If the image were turned upside down by mirroring the geometry, the winding
        // would change with it unless the culling were adjusted too.
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, reversed, sizeof(RhwVertex)), D3D_OK);
        // x 40 to 47 and y 8 to 11. The area is off centre in both directions, so a viewport
        // placed from the bottom instead of the top would be found elsewhere.
        const D3DVIEWPORT9 corner = {40, 8, 8, 4, 0.0f, 1.0f};
        ASSERT_EQ(m_device->SetViewport(&corner), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0), D3D_OK);
        const D3DVIEWPORT9 whole = {0, 0, kSize, kSize, 0.0f, 1.0f};
        ASSERT_EQ(m_device->SetViewport(&whole), D3D_OK);
        // x 0 to 3 and y 44 to 51. The rectangle drawn next covers the whole target, so its
        // visible part is the scissor alone.
        const RECT scissor = {0, 44, 4, 52};
        m_device->SetScissorRect(&scissor);
        m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.5f, 0xFF00FFFF);
        // Switched off again, as the clear at the start of the second frame would otherwise be
        // limited to the scissor.
        m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);

        // Taken before the present and compared with the window afterwards, so both the reading
        // and the showing of the frame have to agree on which row is on top.
        const auto shot = ReadBack();
        ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const auto shown = ReadWindow();
        ASSERT_EQ(shown.size(), shot.size());
        for (const auto* pixels : {&shot, &shown})
        {
            // Most of the checks come in pairs on both sides of an edge, for example (15, 7) and
            // (16, 8) at the corner of the red rectangle, so a shift of one pixel in any direction
            // fails.
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 0, 0), 0xFF0000));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 15, 7), 0xFF0000));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 16, 8), 0x000080));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 63, 63), frame ? 0x00FF00 : 0x808080));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 48, 56), frame ? 0x00FF00 : 0x808080));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 47, 55), 0x000080));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 32, 32), 0x000080)); // culled
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 40, 8), 0xFFFF00));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 47, 11), 0xFFFF00));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 47, 12), 0x000080));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 3, 44), 0x00FFFF));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 3, 51), 0x00FFFF));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 4, 48), 0x000080));
            EXPECT_TRUE(ColorNear(Pixel(*pixels, 2, 43), 0x000080));
        }
        // After the selected points, all pixels are compared exactly and without tolerance. Alpha
        // is masked out, since the window's alpha has no meaning for what is seen.
        for (size_t i = 0; i < shot.size(); ++i)
            ASSERT_EQ(shown[i] & 0xFFFFFF, shot[i] & 0xFFFFFF) << "pixel " << i % kSize << ", " << i / kSize;

        IDirect3DSurface9* front = nullptr;
        ASSERT_EQ(m_device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front,
                                                        nullptr),
                  D3D_OK);
        // The front buffer is a third view of the same frame. It is compared with what was read
        // from the window itself, not with the screenshot.
        ASSERT_EQ(m_device->GetFrontBufferData(0, front), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x)
                ASSERT_EQ(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                            size_t(y) * locked.Pitch)[x] & 0xFFFFFF,
                          Pixel(shown, x, y) & 0xFFFFFF)
                    << x << ", " << y;
        front->UnlockRect();
        front->Release();
    }
}

// The auto depth surface goes with the back buffer into the window and comes back out for another target, in
// the right rows each way: depth written in the window masks a draw into a texture target, and depth written
// there masks the next draw in the window. A back buffer of another size than the window is stretched onto it.
TEST_P(GLDeviceTest, DepthTravelsWithTheBackBufferAndAnotherSizeIsStretchedOntoTheWindow)
{
    // These tests of depth need a rectangle's own colour, so the texture stage passes diffuse
    // alone. Depth testing, which SetUp switched off, is on from here.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Leaves depth 0.2 in the rows 0 to 15 and the columns 0 to 31, and 1.0 elsewhere. A corner
    // that is neither symmetric left to right nor top to bottom shows whether rows are mirrored on
    // the way.
    DrawRect(0.0f, 0.0f, 32.0f, 16.0f, 0.2f, 0xFFFF0000); // near, top left

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                      &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &target), D3D_OK);
    // Changes the colour target alone. The automatic depth surface stays bound, so the depth
    // written above has to be there for the next draw.
    ASSERT_EQ(m_device->SetRenderTarget(0, target), D3D_OK);
    // Clears colour but not depth; clearing depth here would remove the very values the test
    // follows.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // At 0.5 this fails against 0.2 in the top-left corner and passes against 1.0 elsewhere, where
    // it writes its own depth. The black corner at (4, 4) therefore shows the depth from the
    // window at work in the texture.
    DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.5f, 0xFF0000FF); // behind the near rectangle, in front elsewhere
    const auto drawn = ReadBack(target);
    EXPECT_TRUE(ColorNear(Pixel(drawn, 4, 4), 0x000000));
    EXPECT_TRUE(ColorNear(Pixel(drawn, 40, 4), 0x0000FF));
    EXPECT_TRUE(ColorNear(Pixel(drawn, 4, 40), 0x0000FF));

    ASSERT_EQ(m_device->SetRenderTarget(0, m_backBuffer), D3D_OK);
    // At 0.4 this fails against the 0.2 in the corner, which stays red, and passes against the 0.5
    // written while the texture was the target. The other pixels therefore turn green.
    DrawRect(0.0f, 0.0f, 64.0f, 64.0f, 0.4f, 0xFF00FF00); // in front of 0.5 only
    auto pixels = ReadBack();
    EXPECT_TRUE(ColorNear(Pixel(pixels, 4, 4), 0xFF0000));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 40, 4), 0x00FF00));
    EXPECT_TRUE(ColorNear(Pixel(pixels, 4, 40), 0x00FF00));
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The window can be read in the windowed run only; the drawing and the Present above are the
    // same for both.
    if (GetParam())
    {
        const auto shown = ReadWindow();
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(shown[i] & 0xFFFFFF, pixels[i] & 0xFFFFFF) << "pixel " << i % kSize << ", " << i / kSize;
    }
    // Released before the Reset below, which is refused while objects of the default pool are
    // alive.
    target->Release();
    texture->Release();

    // A back buffer half the window's size: the window shows it stretched to its whole size.
    D3DPRESENT_PARAMETERS pp = Parameters();
    // The window is named again in the new parameters. In the headless run it is null, and the
    // rest of the test then checks the smaller back buffer alone.
    pp.hDeviceWindow = m_window;
    pp.BackBufferWidth = pp.BackBufferHeight = kSize / 2;
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000080, 1.0f, 0);
    DrawRect(0.0f, 0.0f, 8.0f, 8.0f, 0.5f, 0xFFFF0000);
    pixels = ReadBack();
    ASSERT_EQ(pixels.size(), size_t(kSize / 2) * (kSize / 2));
    // The rows are now 32 pixels long, which Pixel has to be told.
    EXPECT_TRUE(ColorNear(Pixel(pixels, 4, 4, kSize / 2), 0xFF0000));
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    if (GetParam())
    {
        const auto shown = ReadWindow();
        // The scale is 64 / 32 = 2, so the red square of 8 pixels covers 16 in the window. (13,
        // 13) is inside it and (20, 20) outside; both keep some distance from the edge, where
        // filtering could mix the colours.
        EXPECT_TRUE(ColorNear(Pixel(shown, 2, 2), 0xFF0000));
        EXPECT_TRUE(ColorNear(Pixel(shown, 13, 13), 0xFF0000));
        EXPECT_TRUE(ColorNear(Pixel(shown, 20, 20), 0x000080));
        EXPECT_TRUE(ColorNear(Pixel(shown, 60, 60), 0x000080));
    }
}

} // namespace
