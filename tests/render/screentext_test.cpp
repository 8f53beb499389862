#include "render/screentext.h"

#include <cstring>
#include <string>
#include <vector>

#include "d3drender_fixture.h"
#include "render/engineservices.h"
#include "render/guitext.h"
#include "render/rendersystem.h"

namespace
{

struct DrawnLine
{
    std::string text;
    int x;
    int y;
    float colour[4];
};
std::vector<DrawnLine> g_drawn;

void RecordLine(const char* text, int length, int x, int y)
{
    DrawnLine line{std::string(text, size_t(length)), x, y, {}};
    for (int i = 0; i < 4; ++i)
        line.colour[i] = GetScreenTextColour()[i];
    g_drawn.push_back(line);
}

// An 800x600 screen with the frame-rate display on and the console font's lines recorded.
class ScreenTextTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        D3DRender::g_State.engineDevice = nullptr;
        Dx9_State::SetDevice(nullptr);
        SafeRelease(m_device);
        D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(800, 600);
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                      &m_device),
                  D3D_OK);
        m_recording = AsRecordingDevice(m_device);
        Dx9_State::SetDevice(m_device);
        D3DRender::g_State.engineDevice = m_device;
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        SetScreenGlobals(800, 600);
        m_savedShowFps = g_pRenderSystem->GetSettings().m_bShowFrameRate;
        g_pRenderSystem->GetSettings().m_bShowFrameRate = 1;
        m_savedFrameTime = FrameTime;
        SetConsoleTextDrawer(&RecordLine);
        SetScreenTextColours("1 1 1 1");
        ClearScreenText();
        g_drawn.clear();
    }

    void TearDown() override
    {
        ClearScreenText();
        SetScreenTextColours("1 1 1 1");
        SetConsoleTextDrawer(nullptr);
        ReleaseConsoleFont();
        // The console font's glyph texture belongs to this test's device: it goes with it, as at shutdown.
        DestroyAllFontHandles();
        FrameTime = m_savedFrameTime;
        g_pRenderSystem->GetSettings().m_bShowFrameRate = m_savedShowFps;
        SetScreenGlobals(640, 480);
        D3DRenderFixture::TearDown();
    }

    void SetViewportSize(DWORD width, DWORD height)
    {
        const D3DVIEWPORT9 viewport = {0, 0, width, height, 0.0f, 1.0f};
        ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    }

    uint8_t m_savedShowFps = 0;
    float m_savedFrameTime = 0.0f;
};

TEST_F(ScreenTextTest, LinesArePlacedOnTheCharacterGridAndOnlyTheFrameRateLinesShow)
{
    // 800x600: 80 columns of 10 pixels, 42 rows of 14 pixels.
    struct Case
    {
        const char* text;
        int column;
        int row;
        bool shown;
        int x;
        int y;
    };
    const Case cases[] = {
        {"FPS 60.000", -1, 0, true, 700, 0},    // right-aligned: columns 70 to 79
        {"FPS 60.000", 75, 0, true, 700, 0},    // would pass the right edge
        {"FPS", 3, -1, true, 30, 41 * 14},      // bottom row
        {"FPS", 0, 100, true, 0, 41 * 14},      // below the grid: last row
        {"FPS", 0, -50, true, 0, 0},            // far above: first row
        {"Mouse 10 20", 0, 5, true, 0, 5 * 14}, // the mouse line shows too
        {"Setting Min Health", 0, 5, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ClearScreenText();
        g_drawn.clear();
        AddScreenText(c.text, c.column, c.row, 5.0f);
        DrawScreenText();
        if (!c.shown)
        {
            EXPECT_TRUE(g_drawn.empty());
            continue;
        }
        ASSERT_EQ(g_drawn.size(), 1u);
        EXPECT_EQ(g_drawn[0].text, c.text);
        EXPECT_EQ(g_drawn[0].x, c.x);
        EXPECT_EQ(g_drawn[0].y, c.y);
    }
    EXPECT_TRUE(IsConsoleFontLoaded());

    // Lighting is off around the line only; the projection comes back and the mode ends as world.
    ClearScreenText();
    AddScreenText("FPS", 0, 0, 5.0f);
    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::SetPerspective(60.0, 4.0 / 3.0, 1.0, 100.0);
    const D3DMATRIX before = m_recording->state.Transform(D3DTS_PROJECTION);
    m_recording->ClearRecords();
    DrawScreenText();
    EXPECT_EQ(m_recording->WritesOf(D3DRS_LIGHTING), (std::vector<DWORD>{0, 1}));
    const D3DMATRIX after = m_recording->state.Transform(D3DTS_PROJECTION);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    EXPECT_EQ(D3DRender::GetMatrixMode(), D3DRender::kMatrixWorld);

    // Nothing is drawn without the frame-rate display or on a viewport narrower than 300 pixels; the
    // lines still age.
    g_drawn.clear();
    g_pRenderSystem->GetSettings().m_bShowFrameRate = 0;
    DrawScreenText();
    g_pRenderSystem->GetSettings().m_bShowFrameRate = 1;
    SetViewportSize(250, 600);
    DrawScreenText();
    EXPECT_TRUE(g_drawn.empty());
}

TEST_F(ScreenTextTest, ANewLineReplacesTheLinesItOverlapsOnItsRow)
{
    AddScreenText("twelve chars", 0, 3, 1.0f);
    AddScreenText("other row", 4, 4, 1.0f);
    AddScreenText("apart", 20, 3, 1.0f);
    ASSERT_EQ(GetScreenTextCount(), 3);
    // [5, 10] meets [0, 12] on row 3; [20, 25] and row 4 stay.
    ScreenTextEntry* replacement = AddScreenText("value", 5, 3, 1.0f);
    ASSERT_EQ(GetScreenTextCount(), 3);
    EXPECT_STREQ(GetScreenTextEntry(0)->text, "other row");
    EXPECT_STREQ(GetScreenTextEntry(1)->text, "apart");
    EXPECT_EQ(GetScreenTextEntry(2), replacement);
    // Touching spans overlap: [15, 20] reaches column 20.
    AddScreenText("touch", 15, 3, 1.0f);
    EXPECT_EQ(GetScreenTextCount(), 3);
    EXPECT_STREQ(GetScreenTextEntry(1)->text, "value");

    // Text is cut to 1023 characters.
    const std::string longText(2000, 'x');
    EXPECT_EQ(AddScreenText(longText.c_str(), 0, 9, 1.0f)->length, 1023);
}

TEST_F(ScreenTextTest, LinesFadeAsTheyAgeAndExpireUnlessTheyHaveNoDuration)
{
    SetScreenTextColours("1.0 1.0 1.0 1.0 1.0 1.0 1.0 0.5");
    AddScreenText("FPS fading", 0, 0, 2.0f);
    AddScreenText("FPS steady", 0, 1, 0.0f);
    FrameTime = 0.5f;

    std::vector<float> fadingAlpha;
    for (int frame = 0; frame < 5; ++frame)
    {
        g_drawn.clear();
        DrawScreenText();
        for (const DrawnLine& line : g_drawn)
        {
            if (line.text == "FPS fading")
                fadingAlpha.push_back(line.colour[3]);
            else
                EXPECT_FLOAT_EQ(line.colour[3], 1.0f);
        }
    }
    // Drawn at 2.0, 1.5, 1.0, 0.5 and 0 seconds left; after one second the alpha is 0.75.
    ASSERT_EQ(fadingAlpha.size(), 5u);
    EXPECT_FLOAT_EQ(fadingAlpha[0], 1.0f);
    EXPECT_FLOAT_EQ(fadingAlpha[2], 0.75f);
    EXPECT_FLOAT_EQ(fadingAlpha[4], 0.5f);
    EXPECT_FLOAT_EQ(D3DRender::g_State.currentColour[3], 0.5f); // the oldest line is drawn last
    // The fading line ran out; the one without a duration stays.
    ASSERT_EQ(GetScreenTextCount(), 1);
    EXPECT_STREQ(GetScreenTextEntry(0)->text, "FPS steady");
    // The text colour is put back after each line.
    EXPECT_FLOAT_EQ(GetScreenTextColour()[3], 1.0f);
}

TEST_F(ScreenTextTest, ColoursAreParsedWithOneForEveryMissingComponent)
{
    struct Case
    {
        const char* text;
        float start[4];
        float end[4];
    };
    const Case cases[] = {
        {"0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8", {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}},
        {"0.1 0.2 0.3 0.4 0.5", {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 1.0f, 1.0f, 1.0f}},
        {"0.1 0.2", {0.1f, 0.2f, 1.0f, 1.0f}, {0.1f, 0.2f, 1.0f, 1.0f}}, // four or fewer: end = start
        {"not colours", {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"", {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        SetScreenTextColours(c.text);
        const ScreenTextEntry* entry = AddScreenText("x", 0, 0, 1.0f);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(entry->startColour[i], c.start[i]);
            EXPECT_FLOAT_EQ(entry->endColour[i], c.end[i]);
        }
    }
}

} // namespace
