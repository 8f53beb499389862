// The main menu as the player sees it: the real program on the sample data, headless on the GL device, takes
// a screenshot when the Print Screen key is pushed, and the picture shows the menu's textured backdrop and
// the frame-rate line drawn in the console font.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "gui/guipanelmanager.h"
#include "platform/d3d9/backends.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace
{
using vesktest::Describe;
using vesktest::Near;
using vesktest::Picture;
using vesktest::Rgb;

class MenuPictureEndToEnd : public vesktest::ProgramPictureTest
{
protected:
    // Starts the program, ends the legal text with a click and reads a screenshot of the main menu that
    // Print Screen saves. The clock stands still, so every fade stays where the menu opened it.
    void ShootTheMenu(Picture& picture)
    {
        m_nFrameMs = 0;
        int clampFps = 0;
        ASSERT_EQ(StartApplication(&clampFps), 0);
        // Bitmaps are exact where a JPEG would blur the glyphs.
        SettingsSerializer::WriteInt("Game", "ScreenShotJpg", 0);
        CMainLoop loop(clampFps);
        ASSERT_TRUE(loop.Start());
        Frames(loop, 3);
        // The legal text stands over the menu at start; a click ends it.
        ASSERT_NE(g_pAppBase->m_pGuiManager->GetPanel(kPanelLegal), nullptr);
        Click(loop, 320, 240);
        ASSERT_EQ(g_pAppBase->m_pGuiManager->GetPanel(kPanelLegal), nullptr);
        ASSERT_NE(g_pAppBase->m_pGuiManager->GetPanel(kPanelMainMenu), nullptr);
        Shoot(loop, picture, "Screen0001.bmp");
    }
};

// The menu's room is drawn inside its scene label without filling the label first: nothing white covers the
// screen's top right quarter, where no control of the menu stands and the backdrop shows.
TEST_F(MenuPictureEndToEnd, TheMenuRoomLeavesTheBackdropUncovered)
{
    Picture picture;
    ShootTheMenu(picture);
    if (HasFatalFailure())
        return;
    const unsigned w = unsigned(ScreenWidth), h = unsigned(ScreenHeight);
    EXPECT_EQ(picture.BrightIn(w / 2, h / 6, w, h / 2), 0);
}

// The backdrop shows its own colours wherever no control covers it, over the whole screen, and the
// frame-rate line stands readable in the console font.
TEST_F(MenuPictureEndToEnd, TheMainMenuShowsItsTexturedBackdropAndTheFrameRateLine)
{
    Picture picture;
    ShootTheMenu(picture);
    if (HasFatalFailure())
        return;
    const int w = ScreenWidth, h = ScreenHeight;
    // A point of the 640 x 480 layout on the screen.
    auto at = [&](int x, int y) { return picture.At(unsigned(x * w / 640), unsigned(y * h / 480)); };

    // The backdrop "ui_menubg" (256 x 256 texels, a checker of 32-texel cells in two blues) stretched over
    // the screen: cells of 80 x 60 layout units. The points lie inside their cells, off the title
    // (54,126 256x64), the entry list (54,190 240x150), the help line (40,352 560x30), the legends
    // (400,440 200x40), the logos (420,20 200x40) and the debug lines (from 200,420).
    const Rgb fill = {0x20, 0x30, 0x4A}, checker = {0x2C, 0x44, 0x68};
    const Rgb first = at(360, 150), right = at(440, 150);
    EXPECT_TRUE((Near(first, fill) && Near(right, checker)) || (Near(first, checker) && Near(right, fill)))
        << Describe(first) << " / " << Describe(right) << " (a tint on the backdrop darkens both)";
    struct Point
    {
        int x, y;
        bool likeFirst; // in a cell of the first point's colour
    };
    // The diagonal neighbours, and a point in each corner cell.
    for (const Point& p : {Point{440, 210, true}, Point{360, 210, false}, Point{40, 30, true},
                           Point{630, 10, false}, Point{40, 450, false}, Point{620, 450, true}})
    {
        const Rgb seen = at(p.x, p.y);
        EXPECT_TRUE(Near(seen, p.likeFirst ? first : right)) << p.x << "," << p.y << ": " << Describe(seen);
    }

    // The frame-rate line "FPS: ..." sits on the debug text grid (cells of 10 x 14 pixels) at column 20 and
    // row 30 of the 640 x 480 layout, scaled to the screen.
    const int columns = w / 10, rows = h / 14;
    const unsigned x = unsigned(int(float(w) / 640.0f * 20.0f + 0.5f) * (w / columns));
    const unsigned y = unsigned(int(float(h) / 480.0f * 30.0f + 0.5f) * (h / rows));
    EXPECT_GT(picture.BrightIn(x, y, x + 120, y + 14), 40) << "glyphs of the frame-rate line at " << x << "," << y;
    EXPECT_EQ(picture.BrightIn(x, y - 40, x + 120, y - 4), 0) << "nothing bright above it";
    EXPECT_EQ(picture.BrightIn(unsigned(w) - 150, y, unsigned(w) - 10, y + 14), 0) << "nor to the right";
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
