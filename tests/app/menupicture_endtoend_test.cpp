// The main menu as the player sees it: the real program on the sample data, headless on the GL device, takes
// a screenshot when the Print Screen key is pushed, and the picture shows the menu in its 3D room under the
// textured backdrop, and the debug setting's frame-rate line drawn in the console font.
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
    // Print Screen saves. The clock stands still, so every fade stays where the menu opened it. The sample
    // settings keep the debug overlay off; a test of the frame-rate line turns it on.
    void ShootTheMenu(Picture& picture, bool frameRateLine = false)
    {
        m_nFrameMs = 0;
        if (frameRateLine)
        {
            const std::string ini = m_install->Dir().Join("VeskRealm.ini");
            std::string settings = vesktest::ReadFile(ini);
            const size_t at = settings.find("ShowFPS=0");
            ASSERT_NE(at, std::string::npos) << settings;
            settings.replace(at, 9, "ShowFPS=1");
            vesktest::WriteFile(ini, settings);
        }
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

// The menu stands in its 3D room: seen from the hall's "lookat" node, its back wall, side walls, floor and
// dais show their own colours at known points, the backdrop shows above the back wall (the room's label is
// clipped, not filled), and the six entries stand in the sample font over the room.
TEST_F(MenuPictureEndToEnd, TheMainMenuStandsInItsRoomUnderTheTexturedBackdrop)
{
    Picture picture;
    ShootTheMenu(picture);
    if (HasFatalFailure())
        return;
    const int w = ScreenWidth, h = ScreenHeight;
    // A point of the 640 x 480 layout on the screen.
    auto at = [&](int x, int y) { return picture.At(unsigned(x * w / 640), unsigned(y * h / 480)); };
    struct Point
    {
        int x, y;
        Rgb colour;
        const char* what;
    };

    // The backdrop "ui_menubg" (a checker of 32-texel cells in two blues) stretched over the screen: cells
    // of 80 x 60 layout units, seen in the band above the back wall (whose top edge stands near y = 20, the
    // camera looking down at the player's hook on the dais). The points lie inside their cells, off the logos
    // (420,20 200x40).
    const Rgb fill = {0x20, 0x30, 0x4A}, checker = {0x2C, 0x44, 0x68};
    const Rgb first = at(200, 8), right = at(280, 8);
    EXPECT_TRUE((Near(first, fill) && Near(right, checker)) || (Near(first, checker) && Near(right, fill)))
        << Describe(first) << " / " << Describe(right) << " (a tint on the backdrop darkens both)";
    for (const Point& p : {Point{40, 8, first, "top left cell"}, Point{120, 8, right, "cell beside it"},
                           Point{630, 8, right, "top right cell"}})
        EXPECT_TRUE(Near(at(p.x, p.y), p.colour)) << p.what << " at " << p.x << "," << p.y << ": "
                                                   << Describe(at(p.x, p.y));

    // The hall's pieces in their vertex colours (sample model "aui_mmhall").
    const Rgb backWall = {0xB4, 0xAA, 0x96}, sideWall = {0x8C, 0x82, 0x6E}, floor = {0x6E, 0x66, 0x5A},
              dais = {0x5A, 0x4A, 0x3C};
    for (const Point& p : {Point{480, 120, backWall, "back wall"}, Point{560, 60, backWall, "back wall"},
                           Point{4, 150, sideWall, "left wall"}, Point{636, 150, sideWall, "right wall"},
                           Point{120, 420, floor, "floor"}, Point{600, 300, floor, "floor"},
                           Point{350, 260, dais, "dais under the player's hook"}})
        EXPECT_TRUE(Near(at(p.x, p.y), p.colour)) << p.what << " at " << p.x << "," << p.y << ": "
                                                   << Describe(at(p.x, p.y));

    // The entries (list at 54,190, items 25 high) each show glyphs in the sample font.
    for (int entry = 0; entry < 6; ++entry)
    {
        const unsigned top = unsigned((190 + 25 * entry) * h / 480), bottom = unsigned((215 + 25 * entry) * h / 480);
        EXPECT_GT(picture.BrightIn(unsigned(54 * w / 640), top, unsigned(294 * w / 640), bottom), 40)
            << "glyphs of entry " << entry;
    }
}

// With the debug setting on, the frame-rate line stands readable in the console font over the room's floor.
TEST_F(MenuPictureEndToEnd, TheFrameRateLineStandsInTheConsoleFont)
{
    Picture picture;
    ShootTheMenu(picture, true);
    if (HasFatalFailure())
        return;
    const int w = ScreenWidth, h = ScreenHeight;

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
