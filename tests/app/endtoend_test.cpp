// The program from start to quit, in this process, on the sample data of the install folder: start-up,
// main-loop frames, the quit request, and the shutdown that leaves the process as it found it.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/inputstaterequest.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/settingsserializer.h"
#include "frontend/panelmenu.h"
#include "gui/guipanelmanager.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"
#include "scene/scene.h"
#include "sound/qorsound.h"
#include "support/testpaths.h"

#include "support/sampleinstall.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
namespace fs = std::filesystem;

int g_nExitCode = -1;
int g_nExitCalls = 0;
void RecordProgramExit(int exitCode)
{
    g_nExitCode = exitCode;
    ++g_nExitCalls;
}

// The sample data in a scratch folder, headless, on a manual clock. The game runs on the GL device that
// players use (under SDL's offscreen driver); only where OpenGL cannot run here does it fall back to the
// recording device.
class EndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    void SetUp() override
    {
        const fs::path source = vesktest::GameDataDir();
        ASSERT_TRUE(fs::exists(source / "CHITIN.key")) << "the build writes the sample data into " << source;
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

        SetDebugOutputHook([this](const char* text) { m_output += text; });
        SetPlatformClock(&m_clock);
        ResetTimeMs();
        SetAppExitFunction(RecordProgramExit);
        g_nExitCode = -1;
        g_nExitCalls = 0;
    }

    void TearDown() override
    {
        ShutdownApplication();
        SetAppExitFunction(nullptr);
        SetPlatformClock(nullptr);
        ResetTimeMs();
        SetDebugOutputHook(nullptr);
        m_install.reset();
    }

    // Start-up, a few frames on the main menu, the quit request; answers the frames the quit took.
    int RunOnce()
    {
        int clampFps = 0;
        EXPECT_EQ(StartApplication(&clampFps), 0);
        EXPECT_EQ(clampFps, 1);
        if (!g_pAppBase)
            return -1;
        auto* menu = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelMenu>(kPanelMainMenu);
        EXPECT_NE(menu, nullptr) << "the start reached the main menu";

        CMainLoop loop(clampFps);
        EXPECT_TRUE(loop.Start());
        const uint64_t framesBefore = g_nFrameCount;
        const uint64_t startNs = m_clock.m_nNow;
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(loop.RunFrame());
        EXPECT_EQ(g_nFrameCount - framesBefore, 10u) << "the main menu does not pause the game";
        // Ten frames paced to 33 ms on the injected clock: the test never waits for them.
        EXPECT_GE(m_clock.m_nNow - startNs, 9u * 33000000u);
        EXPECT_LE(g_fFrameTime, 0.034f);
        EXPECT_GE(g_fFrameTime, 0.032f);

        g_pAppBase->SetPendingRequest(new CAppRequest(CAppRequest::kQuit));
        int frames = 0;
        while (frames < 5 && loop.RunFrame())
            ++frames;
        return frames;
    }

    std::unique_ptr<vesktest::SampleInstall> m_install;
    std::unique_ptr<ScopedRecordingDirect3D> m_recording;
    CManualClock m_clock;
    vesktest::BoxCapture m_boxes;
    std::string m_output;
};

TEST_F(EndToEnd, StartsRunsFramesQuitsAndLeavesTheProcessAsItFoundIt)
{
    RecordProperty("device", m_recording ? "recording" : "GL");
    const int tokensBefore = GetInputStateRequestCount();
    const int scenesBefore = GetSceneCount();

    // Twice in one process: the second start only works when the first shutdown left nothing behind.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        m_output.clear();
        const int framesToQuit = RunOnce();
        EXPECT_EQ(framesToQuit, 1) << "carried out at the end of one frame, the loop ends at the next start";
        EXPECT_EQ(g_nExitCalls, run + 1);
        EXPECT_EQ(g_nExitCode, 0);
        EXPECT_TRUE(g_bQuitRequested);
        EXPECT_NE(m_output.find("Leave Kiosk on Potential Reboot - Shutdown\n"), std::string::npos);
        EXPECT_TRUE(m_boxes.Boxes().empty())
            << m_boxes.Boxes().front().caption << ": " << m_boxes.Boxes().front().text;

        ShutdownApplication();
        EXPECT_EQ(g_pAppBase, nullptr);
        EXPECT_EQ(g_pQorBase, nullptr);
        EXPECT_EQ(g_pResMan, nullptr);
        EXPECT_EQ(g_pScene, nullptr);
        EXPECT_EQ(g_pSound, nullptr);
        EXPECT_EQ(g_hGameWindow, nullptr);
        EXPECT_FALSE(g_bQuitRequested);
        EXPECT_EQ(GetInputStateRequestCount(), tokensBefore) << "every input token was given back";
        EXPECT_EQ(GetSceneCount(), scenesBefore);
        EXPECT_EQ(D3DRender::GetEngineDevice(), nullptr);
        if (m_recording)
        {
            EXPECT_EQ((*m_recording)->LiveObjectCount(), 0u) << "every device object was released";
        }
    }
}

} // namespace
