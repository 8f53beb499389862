// End to end on the OpenGL device: a textured, tinted, clipped GUI rectangle through the 2D overlay, and a
// line of text in a font written by the font writer, read back from the back buffer.
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "fontfiles.h"
#include "gldevicefixture.h"
#include "render/cachefontmanager.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_gui.h"
#include "render/d3drender_shaders.h"
#include "render/d3drender_textures.h"
#include "render/fcstring.h"
#include "render/guioverlay.h"
#include "render/guitext.h"
#include "render/guitexture.h"
#include "render/material.h"
#include "render/rendersystem.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"
#include "scene/hostcallbacks.h"
#include "support/testenv.h"
#include "writers/fontwriter.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace
{

using vesktest::GLDeviceFixture;

int Channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

class GuiGLTest : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        if (!m_device)
            return;
        m_saved = {ScreenWidth, ScreenHeight, ScreenScaleX, ScreenScaleY, TextScale};
        ScreenWidth = ScreenHeight = int(kSize);
        ScreenScaleX = float(kSize) / 640.0f;
        ScreenScaleY = float(kSize) / 480.0f;
        TextScale = 1.0f;
        D3DRender::ResetTextureTable();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        D3DRender::CreateDynamicBuffers();
        D3DRender::SetViewport(0, 0, kSize, kSize);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        D3DRender::g_State.sceneOpen = true;
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        SetupGuiViewport();
        BeginLite2D();
    }
    void TearDown() override
    {
        if (m_device)
        {
            D3DRender::g_State.sceneOpen = false;
            DestroyAllFontHandles();
            ReleaseTextVertexBuffer();
            ReleaseAllTextures();
            D3DRender::ResetTextureTable();
            D3DRender::DestroyBufferPool();
            D3DRender::ReleaseDynamicBuffers();
            D3DRender::ReleaseMatrixStacks();
            VertexProgramManager::Get().Release();
            InstallHostCallbacks(HostCallbacks{});
            ScreenWidth = m_saved.width, ScreenHeight = m_saved.height;
            ScreenScaleX = m_saved.scaleX, ScreenScaleY = m_saved.scaleY, TextScale = m_saved.textScale;
        }
        GLDeviceFixture::TearDown();
    }

    // Makes the engine's vertex programs the overlay draws with, from program files in a scratch folder.
    void MakeVertexPrograms()
    {
        m_programDir.emplace();
        vesktest::MakeDirs(m_programDir->Join("shaderpc"));
        for (const char* name : {"FFTex1VP", "FFDiffuseTex1VP"})
            vesktest::WriteFile(m_programDir->Join(std::string("shaderpc/") + name + ".vso"), "vs");
        VertexProgramManager::Get().Initialize();
        const VertexProgram* program = VertexProgramManager::Get().Find("FFTex1VP");
        ASSERT_TRUE(program && D3DRender::IsVertexProgramSlot(program->ShaderId()));
    }

    std::vector<uint32_t> Finish()
    {
        EndLite2D();
        m_device->EndScene();
        return ReadBack();
    }

    struct Saved
    {
        int width, height;
        float scaleX, scaleY, textScale;
    } m_saved{};
    std::optional<vesktest::ScopedTempDir> m_programDir;
};

TEST_F(GuiGLTest, ATexturedTintedRectangleDrawsInsideItsClipRectangle)
{
    // 4 x 1 texels: white, white, green, green (B, G, R, A bytes).
    HostCallbacks callbacks;
    callbacks.loadTgaRaster = [](const char*, int32_t* w, int32_t* h, int32_t* b) {
        static const uint8_t texels[16] = {255, 255, 255, 255, 255, 255, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255};
        *w = 4, *h = 1, *b = 4;
        auto* copy = static_cast<uint8_t*>(std::malloc(sizeof(texels)));
        std::memcpy(copy, texels, sizeof(texels));
        return copy;
    };
    callbacks.releaseRaster = [](uint8_t* texels, int32_t, int32_t, bool) { std::free(texels); };
    InstallHostCallbacks(callbacks);
    std::unique_ptr<GuiTextureHandle> image(CreateGuiTexture("stripes"));
    ProcessPendingTextures();
    ASSERT_EQ(image->GetWidth(), 4);

    // The clip rectangle is the left three quarters of the screen; the rectangle covers the whole clip.
    ASSERT_EQ(PushGuiClipRect(0, 0, 480, 480, nullptr, false, 1.0f), 1);
    GuiRect rect;
    rect.SetRect(0, 0, 640, 480);
    const float yellow[3] = {1.0f, 1.0f, 0.0f};
    rect.SetColour(yellow, 1.0f);
    image->Draw(rect);
    PopGuiClipRect();
    const std::vector<uint32_t> pixels = Finish();

    const uint32_t white = pixels[32 * kSize + 8];  // a quarter into the rectangle: a white texel, tinted
    const uint32_t green = pixels[32 * kSize + 40]; // three quarters in: a green texel
    const uint32_t outside = pixels[32 * kSize + 56];
    EXPECT_GT(Channel(white, 16), 200);
    EXPECT_GT(Channel(white, 8), 200);
    EXPECT_LT(Channel(white, 0), 40) << std::hex << white;
    EXPECT_LT(Channel(green, 16), 40) << std::hex << green;
    EXPECT_GT(Channel(green, 8), 200);
    EXPECT_EQ(outside & 0xFFFFFFu, 0u) << "clipped away";
}

// A panel's colour fill after a tinted picture (a hilit button of the frame before) shows its own colour,
// with and without the engine's vertex programs.
TEST_F(GuiGLTest, AClipRectangleFillShowsItsOwnColourAfterATintedPicture)
{
    HostCallbacks callbacks;
    callbacks.loadTgaRaster = [](const char*, int32_t* w, int32_t* h, int32_t* b) {
        *w = 2, *h = 2, *b = 4;
        auto* white = static_cast<uint8_t*>(std::malloc(16));
        std::memset(white, 255, 16);
        return white;
    };
    callbacks.releaseRaster = [](uint8_t* texels, int32_t, int32_t, bool) { std::free(texels); };
    InstallHostCallbacks(callbacks);
    for (const bool programs : {false, true})
    {
        SCOPED_TRACE(programs ? "vertex programs" : "fixed function");
        if (programs)
        {
            // The frame before ended; the second one runs with the programs made.
            MakeVertexPrograms();
            if (HasFatalFailure())
                return;
            ASSERT_EQ(m_device->BeginScene(), D3D_OK);
            SetupGuiViewport();
            BeginLite2D();
        }
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        Material picture;
        picture.SetTexture(0, "white");
        ProcessPendingTextures();
        GuiImage image;
        image.material = &picture;
        image.width = image.height = 2;
        GuiRect rect;
        rect.SetRect(0, 0, 320, 480);
        const float hilight[3] = {0.5f, 0.25f, 1.0f};
        rect.SetColour(hilight, 1.0f);
        DrawGuiRect(image, rect);

        const float fill[3] = {0.8f, 0.6f, 0.4f};
        ASSERT_EQ(PushGuiClipRect(320, 0, 320, 480, fill, false, 1.0f), 1);
        PopGuiClipRect();
        const std::vector<uint32_t> pixels = Finish();
        const uint32_t tinted = pixels[32 * kSize + 16], filled = pixels[32 * kSize + 48];
        EXPECT_NEAR(Channel(tinted, 16), 128, 3) << std::hex << tinted;
        EXPECT_NEAR(Channel(tinted, 8), 64, 3) << std::hex << tinted;
        EXPECT_NEAR(Channel(tinted, 0), 255, 3) << std::hex << tinted;
        EXPECT_NEAR(Channel(filled, 16), 204, 3) << std::hex << filled;
        EXPECT_NEAR(Channel(filled, 8), 153, 3) << std::hex << filled;
        EXPECT_NEAR(Channel(filled, 0), 102, 3) << std::hex << filled;
    }
}

// With the engine's vertex programs, a picture whose colour travels in its vertices (the first GUI draw of a
// frame, and every tinted batch) shows its own colour, not that of the tinted picture drawn before it (the
// brown hilight of a menu entry in the frame before darkened the menu's whole backdrop).
TEST_F(GuiGLTest, VertexColouredPicturesKeepTheirColourAfterATintedPicture)
{
    HostCallbacks callbacks;
    callbacks.loadTgaRaster = [](const char*, int32_t* w, int32_t* h, int32_t* b) {
        *w = 2, *h = 2, *b = 4;
        auto* white = static_cast<uint8_t*>(std::malloc(16));
        std::memset(white, 255, 16);
        return white;
    };
    callbacks.releaseRaster = [](uint8_t* texels, int32_t, int32_t, bool) { std::free(texels); };
    InstallHostCallbacks(callbacks);
    MakeVertexPrograms();
    if (HasFatalFailure())
        return;
    Material picture;
    picture.SetTexture(0, "white");
    ProcessPendingTextures();
    GuiImage image;
    image.material = &picture;
    image.width = image.height = 2;
    const float brown[3] = {0.55f, 0.35f, 0.15f};
    const float white[3] = {1.0f, 1.0f, 1.0f}, green[3] = {0.0f, 1.0f, 0.0f};

    struct Case
    {
        const char* what;
        bool newFrame; // the second picture is the first GUI draw of the next frame
        const float* colour;
        bool batched;
    };
    for (const Case& c : {Case{"the next frame's first picture", true, white, false},
                          Case{"a tinted batch", false, green, true}})
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        GuiRect hilight;
        hilight.SetRect(0, 0, 320, 480);
        hilight.SetColour(brown, 1.0f);
        DrawGuiRect(image, hilight);
        if (c.newFrame)
        {
            EndLite2D();
            SetupGuiViewport();
            BeginLite2D();
        }
        GuiRect rect;
        rect.SetRect(320, 0, 320, 480);
        rect.SetColour(c.colour, 1.0f);
        if (c.batched)
        {
            AddGuiRectToBatch(image, rect);
            FlushGuiQuads(1.0f);
        }
        else
            DrawGuiRect(image, rect);
        const std::vector<uint32_t> pixels = Finish();
        const uint32_t first = pixels[32 * kSize + 16], second = pixels[32 * kSize + 48];
        EXPECT_NEAR(Channel(first, 16), 140, 3) << std::hex << first;
        EXPECT_NEAR(Channel(first, 0), 38, 3) << std::hex << first;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Channel(second, 16 - 8 * i), int(c.colour[i] * 255.0f), 3) << std::hex << second;
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        SetupGuiViewport();
        BeginLite2D();
    }
}

TEST_F(GuiGLTest, ALineOfTextDrawsItsGlyphsInsideItsBox)
{
    vesktest::ScopedTempDir dir;
    vesktest::ScopedQorBase base;
    base->GetAliasList()->AddAlias("HD0", dir.Join("").c_str());
    // A glyph 'I' of 4 x 12 solid pixels, advance 4.
    vesktest::WriteFontFiles(dir, "fnt_pix", "pix_", 16, {vesktest::SolidGlyph('I', 4, 12, 4)});

    // At 64 pixels for 640 units the glyph is 0.4 pixels wide: scale the font up by drawing at 10 x.
    const float white[3] = {1, 1, 1};
    std::unique_ptr<GuiText> text(CreateGuiText("II", "fnt_pix", white));
    ASSERT_GE(text->GetFontIndex(), 0);
    CCacheFontManager& fonts = CCacheFontManager::Get();
    DrawFontString(m_device, fonts.GetGlyphCache(text->GetFontIndex()), fonts.GetFontRecord(text->GetFontIndex()),
                   reinterpret_cast<const uint16_t*>(u"II"), 0xFFFFFFFFu, 10.0f, 20.0f, 10.0f, 10.0f);
    const std::vector<uint32_t> pixels = Finish();
    // 'I' spans x 10..14 (4 x 10 x 0.1 pixels), y 20..36; the second starts at 10 + 8 = 18.
    EXPECT_GT(Channel(pixels[25 * kSize + 12], 16), 200) << std::hex << pixels[25 * kSize + 12];
    EXPECT_GT(Channel(pixels[25 * kSize + 20], 16), 200);
    EXPECT_EQ(pixels[25 * kSize + 16] & 0xFFFFFFu, 0u) << "the gap between the glyphs";
    EXPECT_EQ(pixels[40 * kSize + 12] & 0xFFFFFFu, 0u) << "below the glyph's 12 rows";
    EXPECT_EQ(pixels[25 * kSize + 40] & 0xFFFFFFu, 0u);
}

TEST_F(GuiGLTest, DebugShapesDrawThroughTheFixedFunctionPathWithoutVertexPrograms)
{
    // No vertex program exists on this device: the sphere is drawn with the device's own transforms, here
    // the 2D overlay's projection that maps the unit square onto the screen.
    const VertexProgram* program = VertexProgramManager::Get().Find("FFDiffuseVP");
    ASSERT_TRUE(!program || !D3DRender::IsVertexProgramSlot(program->ShaderId()));
    const float centre[3] = {0.5f, 0.5f, 0.0f}, red[3] = {1.0f, 0.0f, 0.0f};
    D3DMATRIX before{};
    m_device->GetTransform(D3DTS_WORLD, &before);
    D3DRender::DrawSphere(0.25f, centre, red, 2);
    D3DMATRIX after{};
    m_device->GetTransform(D3DTS_WORLD, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << "the device's transform is put back";
    const std::vector<uint32_t> pixels = Finish();
    const uint32_t middle = pixels[32 * kSize + 32];
    EXPECT_EQ(Channel(middle, 16), 255);
    EXPECT_EQ(Channel(middle, 8), 0);
    EXPECT_EQ(Channel(middle, 0), 0);
    for (const uint32_t corner : {pixels[4 * kSize + 4], pixels[60 * kSize + 60], pixels[32 * kSize + 4]})
        EXPECT_EQ(corner & 0xFFFFFF, 0u) << "outside the sphere's outline";
}

} // namespace
