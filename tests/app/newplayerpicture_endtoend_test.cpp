// What a new player sees in the running program on the sample data, headless on the GL device and driven by
// pushed SDL events: the character-select buttons show their words inside their frames, the marsh shows no
// frame-rate line unless the debug setting asks for it, and a click on a button of the first in-game tab
// acts on the screen.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "frontend/panelcharrecord.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelmenu.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "platform/win32/system.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using vesktest::Picture;

class NewPlayerPictureEndToEnd : public vesktest::ProgramPictureTest
{
protected:
    // The screen rectangle of a control of a panel, shrunk by `inset` on every side.
    static void ScreenRect(const CGuiPanel& panel, const CGuiControl& control, int inset, unsigned& x0,
                           unsigned& y0, unsigned& x1, unsigned& y1)
    {
        const CGuiRect& p = panel.GetExtent();
        const CGuiRect& c = control.GetExtent();
        x0 = unsigned((p.left + c.left + inset) * ScreenWidth / 640);
        y0 = unsigned((p.top + c.top + inset) * ScreenHeight / 480);
        x1 = unsigned((p.left + c.left + c.width - inset) * ScreenWidth / 640);
        y1 = unsigned((p.top + c.top + c.height - inset) * ScreenHeight / 480);
    }
    // Bright pixels (text on the dark frames) inside a control of a panel.
    static int TextPixelsIn(const Picture& picture, const CGuiPanel& panel, const CGuiControl& control)
    {
        unsigned x0, y0, x1, y1;
        ScreenRect(panel, control, 2, x0, y0, x1, y1);
        return picture.BrightIn(x0, y0, x1, y1);
    }
    // Frames of 50 ms until the new game has faded in from black (its first 11 s) and stands still.
    void PlayIntoTheMarsh()
    {
        for (int i = 0; i < 240; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(50));
    }
    // Where the frame-rate and mouse lines stand: the debug text grid's cells of 10 x 14 pixels, from column
    // 20 and row 30 of the 640 x 480 layout, two lines.
    static int DebugLinePixels(const Picture& picture)
    {
        const int w = ScreenWidth, h = ScreenHeight;
        const int columns = w / 10, rows = h / 14;
        const unsigned x = unsigned(int(float(w) / 640.0f * 20.0f + 0.5f) * (w / columns));
        const unsigned y = unsigned(int(float(h) / 480.0f * 30.0f + 0.5f) * (h / rows));
        return picture.BrightIn(x, y, x + 160, y + 28);
    }
};

TEST_F(NewPlayerPictureEndToEnd, TheCharacterSelectButtonsShowTheirWordsInsideTheirFrames)
{
    int clampFps = 0;
    ASSERT_EQ(StartApplication(&clampFps), 0);
    SettingsSerializer::WriteInt("Game", "ScreenShotJpg", 0);
    m_loop = std::make_unique<CMainLoop>(clampFps);
    ASSERT_TRUE(m_loop->Start());
    Frames(*m_loop, 3);
    Click(*m_loop, 320, 240);
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    auto* menu = gui.GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    const CGuiRect list = menu->m_ListBoxButtons.GetExtent();
    const CGuiRect entry = menu->m_ListBoxButtons.GetItem(0)->GetExtent();
    Click(*m_loop, list.left + entry.left + entry.width / 2, list.top + entry.top + entry.height / 2);
    Frames(*m_loop, 60);
    auto* select = gui.GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
    ASSERT_NE(select, nullptr) << "New Game opens the character select";
    Picture picture;
    ASSERT_NO_FATAL_FAILURE(Shoot(*m_loop, picture, "Screen0001.bmp"));

    // Master is greyed out while no saved game exists (as for a new player), so its words are dim.
    const std::pair<const char*, CGuiButton*> buttons[] = {{"Back", &select->m_ButtonBack},
                                                            {"Technique", &select->m_ButtonTechnique},
                                                            {"Accept", &select->m_ButtonAccept},
                                                            {"Help", &select->m_ButtonHelp}};
    int shown = 0;
    for (const auto& [name, button] : buttons)
    {
        if (!button->IsVisible())
            continue;
        ++shown;
        EXPECT_GT(TextPixelsIn(picture, *select, *button), 20) << name << " shows its words in its frame";
    }
    EXPECT_GE(shown, 3);
}

TEST_F(NewPlayerPictureEndToEnd, TheMarshShowsNoFrameRateLineUnlessTheDebugSettingIsOn)
{
    // The sample settings, as a new player has them.
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    ASSERT_NO_FATAL_FAILURE(PlayIntoTheMarsh());
    Picture plain;
    ASSERT_NO_FATAL_FAILURE(Shoot(*m_loop, plain, "Screen0001.bmp"));
    m_loop.reset();
    ShutdownApplication();
    std::filesystem::remove(m_install->Dir().Join("Screen0001.bmp"));

    // The debug setting on, in the settings file the program starts with.
    const std::string ini = m_install->Dir().Join("VeskRealm.ini");
    std::string settings = vesktest::ReadFile(ini);
    const size_t at = settings.find("ShowFPS=0");
    ASSERT_NE(at, std::string::npos) << "the sample settings keep the debug line off: " << settings;
    settings.replace(at, 9, "ShowFPS=1");
    vesktest::WriteFile(ini, settings);
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    ASSERT_NO_FATAL_FAILURE(PlayIntoTheMarsh());
    Picture debug;
    ASSERT_NO_FATAL_FAILURE(Shoot(*m_loop, debug, "Screen0001.bmp"));

    EXPECT_GT(DebugLinePixels(debug), DebugLinePixels(plain) + 60) << "the debug setting draws the lines";
    EXPECT_LT(DebugLinePixels(plain), 20) << "without it the marsh stands there";
}

TEST_F(NewPlayerPictureEndToEnd, AClickOnAButtonOfTheFirstInGameTabActs)
{
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    ASSERT_NO_FATAL_FAILURE(PlayIntoTheMarsh());
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    g_pAppBase->m_bOpenInGameTabs = 1;
    for (int i = 0; i < 60; ++i)
        ASSERT_NO_FATAL_FAILURE(Frame(50));
    auto* record = gui.GetPanelAs<CPanelCharRecord>(kPanelCharRecord);
    ASSERT_NE(record, nullptr) << "the tabs open on the character record";
    ASSERT_TRUE(record->m_ButtonBack.IsVisible());
    Picture before;
    ASSERT_NO_FATAL_FAILURE(Shoot(*m_loop, before, "Screen0001.bmp"));
    EXPECT_GT(TextPixelsIn(before, *record, record->m_ButtonBack), 20) << "Back shows its words";
    unsigned x0, y0, x1, y1;
    ScreenRect(*record, record->m_ButtonBack, 0, x0, y0, x1, y1);

    // Back, clicked with the mouse, closes the tabs with their page: the marsh shows where it stood.
    const CGuiRect& page = record->GetExtent();
    const CGuiRect& back = record->m_ButtonBack.GetExtent();
    Click(*m_loop, page.left + back.left + back.width / 2, page.top + back.top + back.height / 2);
    for (int i = 0; i < 60; ++i)
        ASSERT_NO_FATAL_FAILURE(Frame(50));
    EXPECT_EQ(gui.GetPanel(kPanelInGameTabs), nullptr);
    EXPECT_EQ(gui.GetPanel(kPanelCharRecord), nullptr);
    Picture after;
    ASSERT_NO_FATAL_FAILURE(Shoot(*m_loop, after, "Screen0002.bmp"));
    int changed = 0, pixels = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x, ++pixels)
            changed += vesktest::Near(before.At(x, y), after.At(x, y), 8) ? 0 : 1;
    EXPECT_GT(changed * 2, pixels) << "the button is gone from the screen";
}

} // namespace
