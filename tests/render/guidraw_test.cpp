// The GUI element draw, the debug shapes and the 2D overlay's clip stack, rectangles and quad batch, on the
// recording device.
#include "render/d3drender_buffers.h"
#include "render/d3drender_gui.h"
#include "render/guioverlay.h"
#include "render/itexture.h"
#include "render/rendersystem.h"
#include "render/vertexprogrammanager.h"
#include "texturefixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using namespace D3DRender;

// Every test starts inside an open scene with a 640 by 480 viewport as the base of the clip stack,
// tiling off and no recorded calls, so draw counts and indices in the tests start from zero.
class GuiDrawTest : public vesktest::TextureFixture
{
protected:
    // The base SetUp comes first because it provides the device and the recording used after it.
    // ClearRecords comes last, so the calls made while setting up do not count in a test.
    void SetUp() override
    {
        TextureFixture::SetUp();
        ASSERT_TRUE(CreateMatrixStacks());
        CreateDynamicBuffers();
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        SetViewport(0, 0, 640, 480);
        SetupGuiViewport();
        SetGuiTiling(false);
        m_recording->ClearRecords();
    }
    void TearDown() override
    {
        // Quads a test left in the batch are drawn while the dynamic buffers and the vertex
        // programs still exist; both are released further down.
        FlushGuiQuads(1.0f);
        // ImageOf names the fixture as the owner of its images, and the fixture dies after the
        // test, so the batch must let go of its address.
        ForgetGuiBatchOwner(this);
        m_material.ReleaseTextures();
        // The clip stack is global and outlives the fixture. Entry 0 is the base viewport, so
        // popping stops there.
        while (GetGuiClipTop() > 0)
            PopGuiClipRect();
        // The screen size and scales are globals that one test changes; resetting them here also
        // covers a test that an ASSERT ends early.
        ScreenWidth = 640, ScreenHeight = 480, ScreenScaleX = ScreenScaleY = 1.0f;
        DestroyBufferPool();
        ReleaseDynamicBuffers();
        VertexProgramManager::Get().Release();
        TextureFixture::TearDown();
    }

    // The plain vertices the last draw read from the GUI plain buffer.
    std::vector<GuiPlainVertex> DrawnPlainVertices() const
    {
        // An empty result stands for no draw, no bound buffer or a failed lock. A test should
        // therefore check the size or the draw count before it indexes the vertices.
        std::vector<GuiPlainVertex> out;
        if (m_recording->draws.empty())
            return out;
        const DrawCall& draw = m_recording->draws.back();
        void* data = nullptr;
        IDirect3DVertexBuffer9* buffer = draw.streams[0].buffer;
        // Offset and size 0 lock the whole buffer, and the copy starts at its first byte. The
        // result matches the last draw as long as that draw wrote its vertices at the start of the
        // buffer.
        if (!buffer || buffer->Lock(0, 0, &data, D3DLOCK_READONLY) < 0)
            return out;
        // The draw is read as a triangle list with three vertices a primitive: 4 primitives give
        // 12 vertices, which is two quads of six.
        out.resize(draw.primitiveCount * 3);
        std::memcpy(out.data(), data, out.size() * sizeof(GuiPlainVertex));
        buffer->Unlock();
        return out;
    }

    // Writes the four corners in the order a (x0, y0), b (x0, y1), c (x1, y1), d (x1, y0), with
    // texture coordinates running from 0 to 1 along the same edges. The tests that look at single
    // written vertices depend on this order.
    static void Quad(GuiPlainVertex* out, float x0, float y0, float x1, float y1)
    {
        out[0] = {x0, y0, 0, 0, 0};
        out[1] = {x0, y1, 0, 0, 1};
        out[2] = {x1, y1, 0, 1, 1};
        out[3] = {x1, y0, 0, 1, 0};
    }

    // A null texture gives a 1 by 1 image with no texture name in slot 0. The image only points to
    // m_material, so a second call also changes the material seen through an image returned
    // earlier.
    GuiImage ImageOf(ITexture* texture)
    {
        m_material.SetTexture(0, texture ? texture->GetName() : nullptr);
        GuiImage image;
        image.material = &m_material;
        image.width = texture ? texture->GetWidth() : 1;
        image.height = texture ? texture->GetHeight() : 1;
        image.owner = this;
        return image;
    }

    Material m_material;
};

TEST_F(GuiDrawTest, GuiElementMapsClipFractionsIntoTheViewportAndWritesSixVerticesAQuad)
{
    GuiPlainVertex quads[8];
    Quad(quads, 0.0f, 0.0f, 1.0f, 1.0f);
    Quad(quads + 4, 0.25f, 0.5f, 0.5f, 0.75f);
    // Eight corners are two quads, and each becomes two triangles, hence 4 primitives and 12
    // vertices. The colour is packed as ARGB: alpha 0x80 is 128 of 255 and red is 0xFF.
    DrawGuiElement(false, quads, 8, nullptr, nullptr, 0x80FF0000u, nullptr);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 4u);
    EXPECT_STREQ(VertexProgramManager::Get().GetCurrent()->Name(), "FFTex1VP");
    const std::vector<GuiPlainVertex> written = DrawnPlainVertices();
    ASSERT_EQ(written.size(), 12u);
    EXPECT_FLOAT_EQ(written[0].x, 0.0f);
    EXPECT_FLOAT_EQ(written[0].y, 0.0f);
    EXPECT_FLOAT_EQ(written[2].x, 1.0f);
    EXPECT_FLOAT_EQ(written[2].y, 1.0f);
    EXPECT_FLOAT_EQ(written[11].y, 0.5f) << "a, b, c, a, c, d: d of the second quad last";
    // The plain colour reaches register 94; nothing is bound and the blend is (0, 1).
    EXPECT_FLOAT_EQ(m_recording->state.vsConstantsF[94][0], 1.0f);
    EXPECT_NEAR(m_recording->state.vsConstantsF[94][3], 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(m_recording->state.textures[0], nullptr);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_SCISSORTESTENABLE], DWORD(FALSE));
    // The single draw accounts for exactly two writes of the scissor switch, the second of which
    // leaves it off.
    EXPECT_TRUE(m_recording->WritesOf(D3DRS_SCISSORTESTENABLE).size() == 2u);

    // Inside a pushed clip rectangle (100, 50, 200, 100) the unit square becomes that rectangle.
    ASSERT_EQ(PushGuiClipRect(100, 50, 200, 100, nullptr, false, 1.0f), 1);
    DrawGuiElement(false, quads, 4, nullptr, nullptr, 0xFFFFFFFFu, nullptr);
    const std::vector<GuiPlainVertex> clipped = DrawnPlainVertices();
    EXPECT_FLOAT_EQ(clipped[0].x, 100.0f / 640.0f);
    // The vertices measure y from the bottom as a fraction of the screen: the rectangle starts 50
    // pixels from the top and is 100 high, so its lower edge is at 330 / 480 = 0.6875.
    EXPECT_FLOAT_EQ(clipped[0].y, (480.0f - 50.0f - 100.0f) / 480.0f);
    // The scissor rectangle stays in pixels measured from the top, so the same area is left 100,
    // top 50, right 100 + 200 and bottom 50 + 100.
    EXPECT_EQ(m_recording->state.scissor.left, 100);
    EXPECT_EQ(m_recording->state.scissor.top, 50);
    EXPECT_EQ(m_recording->state.scissor.right, 300);
    EXPECT_EQ(m_recording->state.scissor.bottom, 150);
}

TEST_F(GuiDrawTest, AddressModesFollowTheTilingSwitchAndPowerOfTwoSizes)
{
    // 100 is not a power of two while 64 is, so the two textures differ in the one property that
    // decides between clamp and wrap once tiling is on.
    AddRaster("wide", 100, 64);
    AddRaster("square", 64, 64);
    ITexture* wide = GetTexture("wide");
    ITexture* square = GetTexture("square");
    ProcessPendingTextures();
    GuiPlainVertex quad[4];
    Quad(quad, 0, 0, 1, 1);
    // Draws one quad and returns the U address mode that stage 0 is left with. The texture and the
    // device texture are passed separately because giving the second one changes the outcome.
    auto addressOf = [&](ITexture* texture, IDirect3DBaseTexture9* device) {
        DrawGuiElement(false, quad, 4, nullptr, texture, 0xFFFFFFFFu, device);
        return m_recording->state.samplerStates[0][D3DSAMP_ADDRESSU];
    };
    SetGuiTiling(true);
    EXPECT_EQ(addressOf(wide, nullptr), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(addressOf(square, nullptr), DWORD(D3DTADDRESS_WRAP));
    // The same 64 by 64 texture clamps with tiling on when its device texture is passed
    // explicitly.
    EXPECT_EQ(addressOf(square, GetDeviceTexture(square->GetCurrentHandle())), DWORD(D3DTADDRESS_CLAMP));
    SetGuiTiling(false);
    EXPECT_EQ(addressOf(square, nullptr), DWORD(D3DTADDRESS_CLAMP));
    // Without any texture the address mode stays as it was and stage 0 is unbound.
    SetGuiTiling(true);
    // This draw leaves the stage on wrap, so the next check would notice if a draw without a
    // texture wrote clamp.
    addressOf(square, nullptr);
    EXPECT_EQ(addressOf(nullptr, nullptr), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(m_recording->state.textures[0], nullptr);
    ReleaseTexture(wide);
    ReleaseTexture(square);
}

TEST_F(GuiDrawTest, DebugShapesRestoreFillAndCullAndTheCylinderFollowsItsAxis)
{
    ::SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    ::SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Clearing after the two states are set makes the first recorded fill mode write the one made
    // by DrawSphere itself.
    m_recording->ClearRecords();
    const float centre[3] = {1, 2, 3}, colour[3] = {1.0f, 0.5f, 0.0f};
    DrawSphere(2.0f, centre, colour, 0);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 108u);
    EXPECT_EQ(m_recording->WritesOf(D3DRS_FILLMODE).front(), DWORD(D3DFILL_POINT));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_FILLMODE], DWORD(D3DFILL_SOLID));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));

    m_recording->ClearRecords();
    const float from[3] = {0, 0, 0}, up[3] = {0, 0, 2}, down[3] = {0, 0, -2};
    DrawCylinder(0.5f, from, up, colour, 0);
    EXPECT_EQ(m_recording->WritesOf(D3DRS_FILLMODE).front(), DWORD(D3DFILL_SOLID));
    const D3DMATRIX upWorld = m_recording->state.Transform(D3DTS_WORLD);
    EXPECT_EQ(m_recording->draws.back().primitiveCount, 72u);
    // c8..c11 hold transpose(world * view): row 3 of the transpose is the z column of the world.
    const float* zRow = m_recording->state.vsConstantsF[10];
    // With an identity view this element is the z scale of the world matrix. The axis from (0, 0,
    // 0) to (0, 0, 2) has length 2, and the radius 0.5 appears as the x scale in c8.
    EXPECT_FLOAT_EQ(zRow[2], 2.0f) << "scaled by the length along z, not turned";
    EXPECT_FLOAT_EQ(m_recording->state.vsConstantsF[8][0], 0.5f);
    (void)upWorld;
    // Straight down: turned half a circle instead of a zero rotation axis.
    DrawCylinder(0.5f, from, down, colour, 1);
    // The cross product of z and its opposite is zero, and normalising such an axis could fill the
    // matrix with NaN, so all sixteen constants are checked.
    for (int row = 8; row < 12; ++row)
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(std::isnan(m_recording->state.vsConstantsF[row][i]));
    // The length 2 turned by half a circle gives 2 * cos(180 degrees) = -2; the tolerance absorbs
    // the rounding of the angle.
    EXPECT_NEAR(m_recording->state.vsConstantsF[10][2], -2.0f, 1e-5);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_FILLMODE], DWORD(D3DFILL_SOLID));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
}

TEST_F(GuiDrawTest, ClipStackPushesPopsAndRefusesWhatItCannotHold)
{
    // A rectangle without width is refused: the return value is 0 and nothing is pushed.
    EXPECT_EQ(PushGuiClipRect(0, 0, 0, 10, nullptr, false, 1.0f), 0);
    ::SetRenderState(D3DRS_ZENABLE, 7);
    // Negative components mean no tint, so this push draws nothing. The 7 in the Z state is no
    // valid D3DZB value and serves as a marker that would show any write to it.
    const float untinted[3] = {-1, -1, -1};
    ASSERT_EQ(PushGuiClipRect(10, 20, 30, 40, untinted, false, 0.5f), 1);
    EXPECT_TRUE(m_recording->draws.empty());
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_ZENABLE], 7u);
    const float red[3] = {1, 0, 0};
    ASSERT_EQ(PushGuiClipRect(5, 5, 10, 10, red, true, 0.5f), 1);
    EXPECT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->clears.size(), 1u);
    // A nested rectangle is placed relative to its parent, so x is 10 + 5 = 15. Opacity multiplies
    // down the stack in the same way: 0.5 * 0.5 = 0.25.
    EXPECT_EQ(GetGuiClipEntry(2)->x, 15);
    EXPECT_FLOAT_EQ(GetGuiOpacity(), 0.25f);
    PopGuiClipRect();
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_ZENABLE], DWORD(D3DZB_FALSE));

    // The base and nine pushed rectangles; the tenth push is refused.
    int pushed = 1;
    // One rectangle is still on the stack, which is why the count starts at 1. The loop ends only
    // because a full stack makes the push return 0.
    while (PushGuiClipRect(0, 0, 10, 10, nullptr, false, 1.0f))
        ++pushed;
    EXPECT_EQ(pushed, kGuiClipStackSize - 1);
    EXPECT_EQ(GetGuiClipTop(), kGuiClipStackSize - 1);

    // The part left of the screen is cut off: -10 to 90 becomes 0 to 90. In the second call 600 to
    // 700 ends at 640 and 470 to 520 ends at 480, leaving 40 by 10.
    SetGuiViewportRect(-10, 0, 100, 50);
    EXPECT_EQ(m_recording->state.viewport.X, 0u);
    EXPECT_EQ(m_recording->state.viewport.Width, 90u);
    SetGuiViewportRect(600, 470, 100, 50);
    EXPECT_EQ(m_recording->state.viewport.Width, 40u);
    EXPECT_EQ(m_recording->state.viewport.Height, 10u);
}

TEST_F(GuiDrawTest, RectanglesScaleRotateAndMirror)
{
    ScreenWidth = 1280, ScreenHeight = 960, ScreenScaleX = ScreenScaleY = 2.0f;
    GuiRect rect;
    rect.SetRect(10, 20, 100, 50);
    EXPECT_EQ(rect.x, 20);
    EXPECT_EQ(rect.y, 40);
    EXPECT_EQ(rect.width, 200);
    EXPECT_EQ(rect.height, 100);
    // Scale 1 is put back so that the rectangles below map straight onto the 640 by 480 viewport.
    ScreenWidth = 640, ScreenHeight = 480, ScreenScaleX = ScreenScaleY = 1.0f;

    GuiImage image = ImageOf(nullptr);
    image.width = image.height = 4;
    rect = GuiRect{};
    rect.SetRect(0, 0, 320, 240);
    DrawGuiRect(image, rect);
    const std::vector<GuiPlainVertex> plain = DrawnPlainVertices();
    // Corner 0 is the top left; it takes the texture corner (0, v scale), pulled half a texel inwards.
    EXPECT_FLOAT_EQ(plain[0].x, 0.0f);
    // The top edge is at 1 because y runs upwards. Corner 2 is the bottom right: 320 / 640 = 0.5
    // across and 1 - 240 / 480 = 0.5 up.
    EXPECT_FLOAT_EQ(plain[0].y, 1.0f);
    EXPECT_FLOAT_EQ(plain[2].x, 0.5f);
    EXPECT_FLOAT_EQ(plain[2].y, 0.5f);
    EXPECT_NEAR(plain[0].v, 0.875f, 1e-6) << "v scale 1 less half a texel of a 4-texel texture";

    // A quarter turn keeps the positions and moves the texture corners round; 45 degrees turns the quad.
    rect.SetOrientation(0, 90.0f, false);
    DrawGuiRect(image, rect);
    const std::vector<GuiPlainVertex> quarter = DrawnPlainVertices();
    EXPECT_FLOAT_EQ(quarter[0].x, 0.0f);
    EXPECT_FLOAT_EQ(quarter[0].y, 1.0f);
    // The corner took its u from the left half of the texture before the turn and takes it from
    // the right half now, although its position is unchanged.
    EXPECT_GT(quarter[0].u, 0.5f);
    EXPECT_LT(plain[0].u, 0.5f);
    rect.SetOrientation(0, 45.0f, false);
    DrawGuiRect(image, rect);
    EXPECT_GT(std::fabs(DrawnPlainVertices()[0].x), 0.01f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(GetTopMatrixOf(kMatrixWorld))) << "the turn is popped again";

    // Mirrored halves: eight vertices, two quads.
    rect.SetOrientation(0, 0.0f, false);
    rect.mirrored = 1;
    DrawGuiRect(image, rect);
    EXPECT_EQ(m_recording->draws.back().primitiveCount, 4u);
}

TEST_F(GuiDrawTest, TheBatchFlushesOnAlphaTintTextureAndFullness)
{
    GuiImage image = ImageOf(nullptr);
    GuiRect rect;
    rect.SetRect(0, 0, 10, 10);
    rect.batch = 1;
    AddGuiRectToBatch(image, rect);
    AddGuiRectToBatch(image, rect);
    // An untinted quad takes four vertices of five words, 20 in all, so two quads make 40.
    EXPECT_EQ(GetGuiBatchWords(), 40);
    EXPECT_TRUE(m_recording->draws.empty());
    rect.alpha = 0.5f;
    AddGuiRectToBatch(image, rect);
    ASSERT_EQ(m_recording->draws.size(), 1u) << "the alpha change flushes the first two";
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 4u);
    EXPECT_EQ(GetGuiBatchWords(), 20);
    const float tint[3] = {1, 1, 1};
    // The alpha stays at 0.5, so the tint alone causes the next flush. White counts as a tint too,
    // and each of the four vertices grows by one colour word: 4 * 6 = 24.
    rect.SetColour(tint, 0.5f);
    AddGuiRectToBatch(image, rect);
    EXPECT_EQ(m_recording->draws.size(), 2u);
    EXPECT_TRUE(IsGuiBatchTinted());
    EXPECT_EQ(GetGuiBatchWords(), 24);
    FlushGuiQuads(GetGuiBatchAlpha());
    EXPECT_STREQ(VertexProgramManager::Get().GetCurrent()->Name(), "FFDiffuseTex1VP");
    EXPECT_EQ(GetGuiBatchWords(), 0);

    // 102 untinted quads fill 2040 words; the next one flushes them first.
    rect = GuiRect{};
    rect.SetRect(0, 0, 10, 10);
    for (int i = 0; i < 102; ++i)
        AddGuiRectToBatch(image, rect);
    EXPECT_EQ(GetGuiBatchWords(), 2040);
    // The count is taken with 102 quads still waiting. One more would need 2060 words, so it
    // triggers a draw of 102 * 2 = 204 triangles and then starts a new batch with its own 20
    // words.
    const size_t draws = m_recording->draws.size();
    AddGuiRectToBatch(image, rect);
    EXPECT_EQ(m_recording->draws.size(), draws + 1);
    EXPECT_EQ(m_recording->draws.back().primitiveCount, 204u);
    EXPECT_EQ(GetGuiBatchWords(), 20);
    // The owner going away flushes what it left.
    ForgetGuiBatchOwner(this);
    EXPECT_EQ(GetGuiBatchWords(), 0);
}

} // namespace
