// The base of the end-to-end tests that drive the running program headless: a copy of the sample install,
// a 640x480 screen on the GL device (the recording device where no GL context can be made), and a manual
// clock that each frame moves on by a fixed step. Each test starts the program as a fresh run would (the menu
// opens the legal text first). Header-only: the support library does not link the game.
#pragma once

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "frontend/panelmenu.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "platform/crt/crt.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "render/rendersystem.h"
#include "support/testpaths.h"

#include "support/bmppicture.h"
#include "support/sampleinstall.h"
#include "support/testenv.h"
#include "support/windowevents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vesktest
{

class ProgramEndToEndTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    void SetUp() override
    {
        const std::filesystem::path source = vesktest::GameDataDir();
        ASSERT_TRUE(std::filesystem::exists(source / "CHITIN.key")) << "the build writes the sample data";
        m_install = std::make_unique<SampleInstall>(source.string());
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
        // The random sequence a fresh process starts with: what the program picks at random (the character
        // offered first, say) must not depend on the tests that ran before in this process.
        crt::srand(1);
    }
    void TearDown() override
    {
        ShutdownApplication();
        SetPlatformClock(nullptr);
        ResetTimeMs();
        m_install.reset();
    }

    // Frames of the main loop, the clock moving on by m_nFrameMs before each.
    void Frames(CMainLoop& loop, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_clock.AdvanceMilliseconds(m_nFrameMs);
            ASSERT_TRUE(loop.RunFrame());
        }
    }
    // A left click at a point of the 640x480 screen, pushed as window events over three frames.
    void Click(CMainLoop& loop, int32_t x640, int32_t y480)
    {
        PushLeftClick(x640 * ScreenWidth / 640, y480 * ScreenHeight / 480, [&] { Frames(loop, 1); });
    }
    // A left click on the centre of a control of a panel (of an item of `list` when one is given).
    void ClickOn(CMainLoop& loop, CGuiPanel& panel, CGuiControl& control, CGuiListBox* list = nullptr)
    {
        const CGuiRect& p = panel.GetExtent();
        CGuiRect c = control.GetExtent();
        if (list)
        {
            c.left += list->GetItemArea().left;
            c.top += list->GetItemArea().top;
        }
        Click(loop, p.left + c.left + c.width / 2, p.top + c.top + c.height / 2);
    }
    // Lower-case letters typed on the keyboard: each key down for a frame, then up.
    void TypeLetters(CMainLoop& loop, const char* letters)
    {
        for (const char* c = letters; *c; ++c)
            for (bool down : {true, false})
            {
                PushKey(SDL_Scancode(SDL_SCANCODE_A + (*c - 'a')), down);
                Frames(loop, 1);
            }
    }
    void PushKey(SDL_Scancode code, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        PushWindowEvent(event);
    }
    // Print Screen pressed and released over two frames, and the file it saved (the game numbers them from
    // "Screen0001") read back at the screen's size.
    void Shoot(CMainLoop& loop, Picture& picture, const char* file)
    {
        PushKey(SDL_SCANCODE_PRINTSCREEN, true);
        Frames(loop, 1);
        PushKey(SDL_SCANCODE_PRINTSCREEN, false);
        Frames(loop, 1);
        ASSERT_TRUE(picture.Read(m_install->Dir().Join(file))) << "Print Screen saved the frame";
        ASSERT_EQ(picture.width, unsigned(ScreenWidth));
        ASSERT_EQ(picture.height, unsigned(ScreenHeight));
    }

    std::unique_ptr<SampleInstall> m_install;
    std::unique_ptr<ScopedRecordingDirect3D> m_recording;
    CManualClock m_clock;
    uint32_t m_nFrameMs = 50;
    BoxCapture m_boxes;
};

// An end-to-end test that reads the program's pictures, which only the GL device draws.
class ProgramPictureTest : public ProgramEndToEndTest
{
protected:
    void SetUp() override
    {
        ProgramEndToEndTest::SetUp();
        if (m_recording)
            GTEST_SKIP() << "the picture needs the OpenGL device";
    }
    void TearDown() override
    {
        m_loop.reset();
        ProgramEndToEndTest::TearDown();
    }
    // A frame after `ms` of real time.
    void Frame(uint64_t ms)
    {
        m_clock.AdvanceMilliseconds(ms);
        ASSERT_TRUE(m_loop->RunFrame());
    }
    // The program started with Print Screen saving plain pictures, the legal text clicked away and a new game
    // asked for; after it the campaign has its player (the game fades in from black over its first 11 s).
    void StartNewGame()
    {
        int clampFps = 0;
        ASSERT_EQ(StartApplication(&clampFps), 0);
        SettingsSerializer::WriteInt("Game", "ScreenShotJpg", 0);
        m_loop = std::make_unique<CMainLoop>(clampFps);
        ASSERT_TRUE(m_loop->Start());
        for (int i = 0; i < 3; ++i)
            Frame(20);
        PushLeftClick(320, 240, [&] { Frame(20); });
        g_pAppBase->SetPendingRequest(new CAppRequestNewGame);
        Frame(20);
    }

    std::unique_ptr<CMainLoop> m_loop;
};

} // namespace vesktest
