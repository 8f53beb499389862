// The confirmation box in the running program: opened on the main menu of the sample data, it answers a
// click on its OK button pushed as SDL events.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/d3drender.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"

#include "support/sampleinstall.h"
#include "support/testenv.h"
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{
namespace fs = std::filesystem;

// Records which button answered.
class Answer : public CGuiHandlerTarget
{
public:
    void OnOk(CGuiControl*, intptr_t value)
    {
        if (value == 0 || value == -1)
            return;
        ++m_nOk;
        g_pAppBase->m_pGuiManager->DeletePanel(kPanelConfirmation);
    }
    int m_nOk = 0;
};

class ConfirmationEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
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
    }
    void TearDown() override
    {
        ShutdownApplication();
        SetPlatformClock(nullptr);
        ResetTimeMs();
        m_install.reset();
    }

    CPanelConfirmation* OpenBox(CGuiPanelManager& gui, Answer& answer)
    {
        auto* box = gui.NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
        if (!box)
            return nullptr;
        box->SetSingleButton(1);
        box->SetMessageText("Leave the marsh for now?");
        for (int event : {5, 9, 41})
            box->GetOkButton().SetEventHandler(event, &answer, &Answer::OnOk);
        return box;
    }
    void Push(SDL_Event event)
    {
        SDL_Window* window = GetSDLWindow(g_EngineWindow.window);
        event.motion.windowID = window ? SDL_GetWindowID(window) : 0;
        SDL_PushEvent(&event);
    }
    void Frames(CMainLoop& loop, int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(loop.RunFrame());
    }

    std::unique_ptr<vesktest::SampleInstall> m_install;
    std::unique_ptr<ScopedRecordingDirect3D> m_recording;
    CManualClock m_clock;
    vesktest::BoxCapture m_boxes;
};

TEST_F(ConfirmationEndToEnd, AnswersAClickOnOk)
{
    int clampFps = 0;
    ASSERT_EQ(StartApplication(&clampFps), 0);
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    ASSERT_NE(gui.GetPanel(kPanelMainMenu), nullptr);
    CMainLoop loop(clampFps);
    ASSERT_TRUE(loop.Start());
    Frames(loop, 2);

    Answer answer;
    CPanelConfirmation* box = OpenBox(gui, answer);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(gui.FindModal(box), int32_t(gui.GetModalStack().size()) - 1) << "the box is the modal top";
    Frames(loop, 1);

    // The OK button's centre on the 640x480 screen, in window pixels.
    const CGuiRect& panel = box->GetExtent();
    const CGuiRect& ok = box->GetOkButton().GetExtent();
    const int x = (panel.left + ok.left + ok.width / 2) * ScreenWidth / 640;
    const int y = (panel.top + ok.top + ok.height / 2) * ScreenHeight / 480;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    Push(event);
    Frames(loop, 1);
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.x = x;
    event.button.y = y;
    Push(event);
    Frames(loop, 1);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    Push(event);
    Frames(loop, 2);
    EXPECT_EQ(answer.m_nOk, 1) << "the click answered OK";
    EXPECT_EQ(gui.GetPanel(kPanelConfirmation), nullptr);

    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
