// The text scene node drawn by its scene on the OpenGL device: its glyphs show where the node stands, lie in
// the node's plane (a node turned about its up axis shows them mirrored, to the other side of its position)
// and hide a farther node's glyphs drawn after them.
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "fontfiles.h"
#include "gldevicefixture.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/fcstring.h"
#include "render/guitext.h"
#include "render/textgob.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "support/testenv.h"
#include "writers/fontwriter.h"

#include <cmath>
#include <memory>
#include <optional>

namespace
{

using vesktest::GLDeviceFixture;

class TextGobGLTest : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        if (!m_device)
            return;
        m_base.emplace();
        (*m_base)->GetAliasList()->AddAlias("HD0", m_dir.Join("").c_str());
        // 'I' is a solid bar 4 pixels wide and 12 high.
        vesktest::WriteFontFiles(m_dir, "fnt_pix", "pix_", 16, {vesktest::SolidGlyph('I', 4, 12, 4)});
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        D3DRender::CreateDynamicBuffers();
        m_scene.reset(CreateScene("textroom"));
        // The eye at the origin looks along +y, z up: 90 degrees of view, so at 1 unit ahead the picture
        // spans x -1..1 over its 64 pixels.
        m_camera.reset(CreateCamera("eye"));
        m_camera->SetViewport(0, 0, int(kSize), int(kSize));
        m_camera->SetFieldOfView(90.0f);
        Quaternion look;
        m_camera->SetOrientation(ComputeLookAtOrientation(look, Vector{0.0f, 1.0f, 0.0f}, Vector{0.0f, 0.0f, 1.0f}));
        m_camera->SetScene(m_scene.get(), 3);
    }
    void TearDown() override
    {
        if (m_device)
        {
            m_camera.reset();
            m_scene.reset();
            DestroyAllFontHandles();
            ReleaseTextVertexBuffer();
            D3DRender::ReleaseDynamicBuffers();
            D3DRender::ReleaseMatrixStacks();
            VertexProgramManager::Get().Release();
            m_base.reset();
        }
        GLDeviceFixture::TearDown();
    }

    // A node "II" in the pixel font standing upright (its plane's y along world z): facing the eye, its x
    // along world x; turned away, its x along world -x.
    std::unique_ptr<TextGob> MakeNode(const Vector& position, bool turnedAway)
    {
        auto node = std::make_unique<TextGob>(1);
        node->SetFont("fnt_pix");
        node->SetText("II");
        const float h = std::sqrt(0.5f);
        node->SetPosition(position.x, position.y, position.z);
        if (turnedAway)
            node->SetOrientation(0.0f, 0.0f, h, h); // a half turn about z after a quarter turn about x
        else
            node->SetOrientation(h, h, 0.0f, 0.0f); // a quarter turn about x
        node->SetScene(m_scene.get(), 0);
        return node;
    }

    std::vector<uint32_t> DrawFrame()
    {
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        D3DRender::g_State.sceneOpen = true;
        m_scene->Update(0.05f, 1);
        m_camera->Render();
        D3DRender::g_State.sceneOpen = false;
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBack();
    }

    static bool Lit(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return (pixels[size_t(y) * kSize + size_t(x)] & 0xFF) > 128;
    }

    vesktest::ScopedTempDir m_dir;
    std::optional<vesktest::ScopedQorBase> m_base;
    std::unique_ptr<Scene> m_scene;
    std::unique_ptr<Camera> m_camera;
};

TEST_F(TextGobGLTest, TheGlyphsShowWhereTheNodeStandsInItsPlane)
{
    if (!m_device)
        return;
    // At 0.25 ahead a unit is 128 pixels: a character cell (0.16) is 20.5 pixels, an 'I' (0.04) 5 pixels
    // wide and (0.12) 15 pixels high, its top 0.08 above the eye line at row 21.5.
    struct Case
    {
        const char* what;
        Vector position;
        bool turnedAway;
        int litColumns[2];
        int darkColumns[2];
    };
    for (const Case& c : {Case{"facing the eye", {-0.16f, 0.25f, 0.08f}, false, {14, 34}, {24, 50}},
                          Case{"turned away: mirrored", {0.16f, 0.25f, 0.08f}, true, {50, 29}, {14, 40}}})
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TextGob> node = MakeNode(c.position, c.turnedAway);
        const std::vector<uint32_t> pixels = DrawFrame();
        for (int x : c.litColumns)
            EXPECT_TRUE(Lit(pixels, x, 28)) << "column " << x << std::hex << " " << pixels[28 * kSize + size_t(x)];
        for (int x : c.darkColumns)
            EXPECT_FALSE(Lit(pixels, x, 28)) << "column " << x;
        EXPECT_FALSE(Lit(pixels, c.litColumns[0], 45)) << "below the glyphs";
        EXPECT_FALSE(Lit(pixels, c.litColumns[0], 15)) << "above the glyphs";
    }
}

TEST_F(TextGobGLTest, ANearerNodesGlyphsHideAFartherOnes)
{
    if (!m_device)
        return;
    // The far node stands twice as far, so its first 'I' (half as large; columns 12..14, rows 22..28) and
    // the near one's (columns 13..17, rows 22..36) share column 13 down to row 28. The scene draws the
    // nearer first: the farther glyph, drawn over it later, must not cover it.
    std::unique_ptr<TextGob> nearNode = MakeNode(Vector{-0.16f, 0.25f, 0.08f}, false);
    std::unique_ptr<TextGob> farNode = MakeNode(Vector{-0.32f, 0.5f, 0.16f}, false);
    nearNode->SetColour(1.0f, 0.0f, 0.0f, 1.0f);
    const std::vector<uint32_t> pixels = DrawFrame();
    const uint32_t shared = pixels[25 * kSize + 13];
    EXPECT_GT((shared >> 16) & 0xFF, 128u) << std::hex << shared;
    EXPECT_LT(shared & 0xFF, 64u) << "the far node's white glyph is hidden: " << std::hex << shared;
    EXPECT_TRUE(Lit(pixels, 12, 25)) << "the far glyph shows beside the near one";
}

} // namespace
