// The front end in the running program on the sample data, driven by pushed SDL events: the start shows the
// legal text, a click ends it, the main menu stands in its room with its six entries, a click on New Game
// leads through the small loading bar to character selection, a typed name to the summary, and its Accept
// to the new game in the sample area.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "frontend/panelcharselect.h"
#include "frontend/panellegal.h"
#include "frontend/panelmenu.h"
#include "gui/guipanelmanager.h"
#include "gui/panelkeyboard.h"
#include "world/area.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"

#include "support/sampleinstall.h"
#include "support/testenv.h"
#include "support/windowevents.h"
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{
namespace fs = std::filesystem;

class FrontEndEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    void SetUp() override
    {
        const fs::path source = VESK_GAME_DATA;
        ASSERT_TRUE(fs::exists(source / "CHITIN.key"));
        m_install = std::make_unique<vesktest::SampleInstall>(source.string());
        SetScreenGlobals(640, 480);
        if (IDirect3D9* gl = CreateGLDirect3D())
        {
            gl->Release();
            SetDirect3DBackend(D3DBackend::GL);
        }
        else
        {
            m_recording = std::make_unique<ScopedRecordingDirect3D>();
        }
        SetPlatformClock(&m_clock);
        ResetTimeMs();
        CPanelMenu::ResetOpenedOnce();
    }
    void TearDown() override
    {
        ShutdownApplication();
        SetPlatformClock(nullptr);
        ResetTimeMs();
        m_install.reset();
    }

    // A left click at a point of the 640x480 screen, pushed as window events over three frames.
    void Click(CMainLoop& loop, int32_t x640, int32_t y480)
    {
        vesktest::PushLeftClick(x640 * ScreenWidth / 640, y480 * ScreenHeight / 480, [&] { Frames(loop, 1); });
    }
    // A click on the centre of a control of a panel.
    void ClickOn(CMainLoop& loop, CGuiPanel& panel, CGuiControl& control)
    {
        const CGuiRect& p = panel.GetExtent();
        const CGuiRect& c = control.GetExtent();
        Click(loop, p.left + c.left + c.width / 2, p.top + c.top + c.height / 2);
    }
    // Letters typed on the keyboard: each key down for a frame, then up.
    void TypeLetters(CMainLoop& loop, const char* letters)
    {
        SDL_Window* window = GetSDLWindow(g_EngineWindow.window);
        for (const char* c = letters; *c; ++c)
            for (bool down : {true, false})
            {
                SDL_Event event{};
                event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                event.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + (*c - 'a'));
                event.key.windowID = window ? SDL_GetWindowID(window) : 0;
                SDL_PushEvent(&event);
                Frames(loop, 1);
            }
    }
    // Frames 50 ms apart on the program's clock.
    void Frames(CMainLoop& loop, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_clock.AdvanceMilliseconds(50);
            ASSERT_TRUE(loop.RunFrame());
        }
    }

    std::unique_ptr<vesktest::SampleInstall> m_install;
    std::unique_ptr<ScopedRecordingDirect3D> m_recording;
    CManualClock m_clock;
    vesktest::BoxCapture m_boxes;
};

TEST_F(FrontEndEndToEnd, FromTheLegalTextThroughCharacterCreationToTheNewGame)
{
    int clampFps = 0;
    ASSERT_EQ(StartApplication(&clampFps), 0);
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    CMainLoop loop(clampFps);
    ASSERT_TRUE(loop.Start());
    Frames(loop, 2);

    // The sample settings skip the logos: the legal text shows at once.
    auto* legal = gui.GetPanelAs<CPanelLegal>(kPanelLegal);
    ASSERT_NE(legal, nullptr);
    EXPECT_EQ(legal->GetStep(), 9);
    Click(loop, 320, 240);
    EXPECT_EQ(gui.GetPanel(kPanelLegal), nullptr) << "a click ends the legal text";

    auto* menu = gui.GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->m_ListBoxButtons.GetItemCount(), 6);
    CGuiScene* room = menu->m_LabelScene.GetScene();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetRoomCount(), 1) << "the menu room of \"startrooms\"";

    // An entry's rectangle is inside its list's.
    const CGuiRect list = menu->m_ListBoxButtons.GetExtent();
    const CGuiRect entry = menu->m_ListBoxButtons.GetItem(0)->GetExtent();
    Click(loop, list.left + entry.left + entry.width / 2, list.top + entry.top + entry.height / 2);
    EXPECT_NE(gui.GetPanel(kPanelHideLoad), nullptr) << "New Game shows the small loading bar";
    Frames(loop, 60);
    auto* select = gui.GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
    ASSERT_NE(select, nullptr) << "character selection follows the bar";
    EXPECT_FALSE(menu->IsActive());
    EXPECT_EQ(select->GetRows().size(), 2u);

    // Accept asks for a name; the typed text joins the default name, Done opens the summary.
    ClickOn(loop, *select, select->m_ButtonAccept);
    auto* keyboard = static_cast<CPanelKeyboard*>(gui.GetHolder(CGuiPanelManager::kHolderKeyboard));
    ASSERT_NE(keyboard, nullptr) << "the name entry opens";
    keyboard->SetText(CQorString(""));
    TypeLetters(loop, "wren");
    EXPECT_STREQ(keyboard->GetText().CStr(), "wren");
    ClickOn(loop, *keyboard, keyboard->m_ButtonDone);
    auto* summary = gui.GetPanelAs<CPanelCharSummary>(kPanelCharacterSummary);
    ASSERT_NE(summary, nullptr) << "the summary follows the name";
    EXPECT_STREQ(summary->m_LabelName.GetText().GetProps().m_sText.CStr(), "wren");

    // Accept fades out for two seconds, then the new game starts in the sample area.
    ClickOn(loop, *summary, summary->m_ButtonAccept);
    Frames(loop, 50);
    ASSERT_NE(g_pAppBase->m_pCampaign, nullptr);
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr) << "the new game entered its area";
    EXPECT_STREQ(g_pAppBase->m_pCampaign->GetActiveArea()->GetTag().CStr(), "duskmarsh");
    EXPECT_EQ(gui.GetPanel(kPanelCharacterSelect), nullptr);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
