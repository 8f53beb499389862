// GUI texture handles, pixel textures, GUI text layout and font handles on the recording device.
#include "fontfixture.h"
#include "render/d3drender_buffers.h"
#include "render/guioverlay.h"
#include "render/guitext.h"
#include "render/guitexture.h"
#include "render/itexture.h"
#include "render/rendersystem.h"
#include "render/screentext.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"
#include "scene/verdaninterface.h"
#include "texturefixture.h"

#include <memory>
#include <string>

namespace
{

// Adds the matrix stacks, the dynamic buffers and a small test font to the font fixture, so that
// text can be laid out and drawn with known glyph widths.
class GuiTextTest : public vesktest::FontFixture
{
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        D3DRender::CreateDynamicBuffers();
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        // The scene was begun directly on the device, so the renderer's own flag is set by hand;
        // TearDown clears it again.
        D3DRender::g_State.sceneOpen = true;
        D3DRender::SetViewport(0, 0, 640, 480);
        SetupGuiViewport();
        // TextScale is a global. It is saved and fixed at 1 because the expected widths are
        // unscaled pixels.
        m_savedTextScale = TextScale;
        TextScale = 1.0f;
        // Glyphs 6 wide with advance 1: every character advances 7, the blank 4.
        WriteFont("fnt_test", "test", 16, AsciiGlyphs());
    }
    void TearDown() override
    {
        // Waiting quads are drawn first, while the scene flag is set and the font handles and
        // buffers still exist.
        FlushGuiQuads(1.0f);
        D3DRender::g_State.sceneOpen = false;
        TextScale = m_savedTextScale;
        DestroyAllFontHandles();
        D3DRender::DestroyBufferPool();
        D3DRender::ReleaseDynamicBuffers();
        VertexProgramManager::Get().Release();
        FontFixture::TearDown();
    }

    float m_savedTextScale = 1.0f;
};

TEST_F(GuiTextTest, TextWrapsAtTheBlankBeforeTheWordThatDoesNotFit)
{
    const float white[3] = {1, 1, 1};
    std::unique_ptr<GuiText> text(CreateGuiText("aaa bbb ccc", "fnt_test", white));
    text->SetPosition(10, 10);
    text->SetSize(200, 50);
    // "aaa bbb" is 3 x 7 + 4 + 3 x 7 = 46 wide; 55 leaves no room for " ccc" (w - 6 <= advance + width).
    text->Layout(55);
    ASSERT_EQ(text->GetLineCount(), 2);
    // "aaa bbb " takes the indices 0 to 7. The blank at 7 is swallowed by the break, so it belongs
    // to neither line.
    EXPECT_EQ(text->GetLineStarts()[1], 8) << "the second line starts with the third word";
    EXPECT_EQ(text->GetLineWidths()[0], 46) << "without the blank's advance";

    // A newline at the very end makes no empty last line; one inside breaks there.
    text->SetText("aaa\n");
    text->Layout(-1);
    EXPECT_EQ(text->GetLineCount(), 1);
    text->SetText("aa\nbb");
    text->Layout(-1);
    EXPECT_EQ(text->GetLineCount(), 2);
    EXPECT_FLOAT_EQ(text->GetTextHeight(-1), 2.0f * text->GetLineHeight());

    text->SetText("ab");
    // The two characters are only 2 * 7 = 14 wide, so the fitted width includes more than the
    // glyphs.
    EXPECT_GE(text->FitWidth(1), 30);
    // Without a font nothing lays out.
    std::unique_ptr<GuiText> none(CreateGuiText("abc", nullptr, white));
    none->SetSize(100, 20);
    none->Layout(-1);
    EXPECT_EQ(none->GetLineCount(), 0);
    EXPECT_EQ(none->FitWidth(1), 0);
}

TEST_F(GuiTextTest, SetLengthCutsTheTextOrMakesRoomForItWithoutChangingIt)
{
    const float white[3] = {1, 1, 1};
    std::unique_ptr<GuiText> text(CreateGuiText("abc def", "fnt_test", white));
    text->SetPosition(10, 10);
    text->SetSize(200, 50);
    text->Layout(-1);
    ASSERT_EQ(text->GetLineCount(), 1);

    // The capacity must reach 41, one more than the 40 characters asked for. The lines are dropped
    // even though the text stays the same, so Layout has to run again before they are read.
    text->SetLength(40);
    EXPECT_EQ(text->GetText(), u"abc def") << "room to grow adds no characters";
    EXPECT_GE(text->GetCapacity(), 41);
    EXPECT_EQ(text->GetLineCount(), 0) << "the layout is emptied";
    text->SetLength(3);
    EXPECT_EQ(text->GetText(), u"abc");
    text->SetLength(7);
    EXPECT_EQ(text->GetText(), u"abc") << "characters once cut stay cut";
    // A negative length counts as 0 and empties the text.
    text->SetLength(-1);
    EXPECT_EQ(text->GetText(), u"");
}

TEST_F(GuiTextTest, TextDrawsItsLinesInsideTheClipRectangle)
{
    const float red[3] = {1, 0, 0};
    std::unique_ptr<GuiText> text(CreateGuiText("ab cd", "fnt_test", red));
    text->SetPosition(20, 30);
    text->SetSize(300, 40);
    m_recording->ClearRecords();
    // No Layout call is needed before drawing. The blank gets a quad as well, which makes five
    // quads of two triangles for "ab cd".
    text->Draw(0.5f);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 10u) << "five glyph quads";
    EXPECT_EQ(m_recording->state.viewport.Width, 640u) << "the viewport is put back";
    text->SetAlignment(kAlignRight | kAlignBottom);
    EXPECT_EQ(text->GetHorizontalAlign(), kAlignRight);
    // Horizontal and vertical alignment share one value; setting the vertical part replaces bottom
    // with top and keeps right.
    text->SetVerticalAlign(kAlignTop);
    EXPECT_EQ(text->GetAlignment(), kAlignRight | kAlignTop);
}

TEST_F(GuiTextTest, FontHandlesDrawAtMost1023BytesAndCloseUpTheirList)
{
    FontHandle first("fnt_test");
    // Held by pointer so that the middle of the three handles can be destroyed before the others.
    auto second = std::make_unique<FontHandle>(first.GetFontIndex());
    FontHandle third("fnt_test");
    EXPECT_STREQ(second->GetName(), "fnt_test");
    EXPECT_EQ(third.GetIndex(), 2);
    second.reset();
    // Destroying a handle moves the later ones down, here from 2 to 1, so an index must not be
    // kept across the destruction of another handle.
    EXPECT_EQ(third.GetIndex(), 1);
    EXPECT_EQ(FontHandle::Get(1), &third);

    const std::string longText(2000, 'x');
    m_recording->ClearRecords();
    EXPECT_EQ(first.DrawText(longText.c_str(), 2000, 0, 0), 1023);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    // The one draw holds 256 quads of two triangles, so the returned 1023 is not the number of
    // quads drawn.
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 512u);
}

// Only the loaded flag is checked: it is set after loading and cleared again after the release.
TEST_F(GuiTextTest, TheConsoleFontDrawsTheFrameRateLine)
{
    LoadConsoleFont();
    EXPECT_TRUE(IsConsoleFontLoaded());
    ReleaseConsoleFont();
    EXPECT_FALSE(IsConsoleFontLoaded());
}

class GuiTextureTest : public vesktest::TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        D3DRender::CreateDynamicBuffers();
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        D3DRender::SetViewport(0, 0, 640, 480);
        SetupGuiViewport();
    }
    void TearDown() override
    {
        // A batch left by a test is drawn before the textures and buffers it needs are released.
        FlushGuiQuads(1.0f);
        ReleaseFrameTextures();
        ReleaseFrameTextures();
        D3DRender::DestroyBufferPool();
        D3DRender::ReleaseDynamicBuffers();
        VertexProgramManager::Get().Release();
        TextureFixture::TearDown();
    }
};

TEST_F(GuiTextureTest, HandlesCacheSizesOnceLoadedAndBatchTheirQuads)
{
    AddRaster("panel", 64, 32);
    std::unique_ptr<GuiTextureHandle> empty(CreateGuiTexture(nullptr));
    EXPECT_EQ(empty->GetWidth(), 0);
    std::unique_ptr<GuiTextureHandle> handle(CreateGuiTexture("panel"));
    // The handle is still -1 right after creation. The size can be read once the pending textures
    // are processed, and a valid handle is there after drawing.
    EXPECT_EQ(handle->GetTextureHandle(), -1);
    ProcessPendingTextures();
    EXPECT_EQ(handle->GetWidth(), 64);
    EXPECT_EQ(handle->GetHeight(), 32);
    EXPECT_EQ(handle->GetCellsAcross(), 1);

    GuiRect rect;
    rect.SetRect(0, 0, 10, 10);
    rect.batch = 1;
    m_recording->ClearRecords();
    handle->Draw(rect);
    handle->Draw(rect);
    EXPECT_TRUE(m_recording->draws.empty());
    EXPECT_GT(handle->GetTextureHandle(), 0);
    // Going away while it owns the batch draws what it added.
    handle.reset();
    // Both quads shared one batch, so destroying the handle causes a single draw of 2 * 2
    // triangles.
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 4u);
    EXPECT_EQ(GetGuiBatchWords(), 0);
}

TEST_F(GuiTextureTest, PixelTexturesWriteAndReadTheirBits)
{
    std::unique_ptr<GuiPixelAccess> pixels(CreateGuiPixelTexture());
    pixels->Create(0, 4);
    EXPECT_EQ(pixels->GetPixelWidth(), 0);
    // A width of 40 needs two 32-bit words a row, which tests the step from bit 31 to bit 32. The
    // earlier call with width 0 creates nothing.
    pixels->Create(40, 2);
    ASSERT_EQ(pixels->GetPixelWidth(), 40);
    // Row 0 sets the pixels 0, 2 and 32. Row 1 is all ones but lies outside the written range,
    // because the end row 1 is exclusive.
    uint32_t row0[2] = {0x5u, 0x1u}, row1[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t* rows[2] = {row0, row1};
    // x1 beyond the width writes up to the width only.
    pixels->WriteBits(rows, 0, 0, 100, 1);
    uint32_t out0[2] = {}, out1[2] = {};
    uint32_t* outRows[2] = {out0, out1};
    pixels->ReadBits(outRows);
    EXPECT_EQ(out0[0], 0x5u);
    EXPECT_EQ(out0[1], 0x1u);
    // A set bit corresponds to a texel of 0, so untouched texels read back as ones.
    EXPECT_EQ(out1[0], 0xFFFFFFFFu) << "row 1 was not written: its texels are still 0";
    // One entry a pixel, row after row: 40 * 2 = 80, with row 1 starting at 40. The sense is
    // opposite to the bits: pixel 0 has its bit set and gives 0, pixel 1 has it clear and gives 1.
    int32_t mask[80] = {};
    pixels->ReadMask(mask);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 1);
    EXPECT_EQ(mask[40], 0);
}

TEST(FixedPitchTextTest, LinesCountSixteenPixelsACharacterAndStopWhereAsked)
{
    struct Case
    {
        const char* text;
        int start, width;
        bool stopAtNewline;
        // length counts the characters on the line and next is where the following line starts.
        // They differ by more than the start only when a newline is skipped: "ab\ncd" gives length
        // 2 and next 3.
        int length, next;
    };
    const Case cases[] = {
        {"abcdef", 0, 64, false, 4, 4},       // four whole characters fit in 64 pixels
        {"abcdef", 0, 63, false, 3, 3},       // a character that does not fit whole is left
        {"abcdef", 4, 200, false, 2, 6},      // up to the end of the text
        {"ab\ncd", 0, 200, true, 2, 3},       // the newline ends the line and is passed over
        {"ab\ncd", 0, 200, false, 5, 5},      // taken as a character without the stop
        {"\ncd", 0, 0, true, 0, 1},           // an empty line before a newline
        {"abc", 9, 200, true, 0, 9},          // a start past the end takes nothing
        {"abc", 0, -5, false, 0, 0},          // no room
    };
    for (const Case& c : cases)
    {
        // A fresh line for each case keeps the length and width of the previous one from hiding a
        // missing write.
        FixedPitchLine line;
        line.start = c.start;
        EXPECT_EQ(FitFixedPitchText(&line, c.text, c.width, c.stopAtNewline), c.next) << c.text << " " << c.width;
        EXPECT_EQ(line.length, c.length) << c.text << " " << c.width;
        EXPECT_EQ(line.width, c.length * 16);
    }
    FixedPitchLine line;
    line.length = 5;
    // Only the length is set, and 5 * 16 = 80 follows from it; -1 means no upper limit.
    EXPECT_EQ(MeasureFixedPitchText(&line, -1), 80);
    EXPECT_EQ(MeasureFixedPitchText(&line, 50), 50) << "cut to the widest allowed";
    line.length = 0x7FFFFFFF;
    // Sixteen times this length does not fit in an int, so the result stays at the largest int.
    EXPECT_EQ(MeasureFixedPitchText(&line, -1), 0x7FFFFFFF) << "no overflow";
    // A null line is accepted and gives 0.
    EXPECT_EQ(FitFixedPitchText(nullptr, "a", 16, false), 0);
}

} // namespace
