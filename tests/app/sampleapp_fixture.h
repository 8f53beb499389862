// The program started on a copy of the sample data (headless, on the recording device) and driven frame by
// frame through its main loop, on a clock that stands still: sleeps take no time, so the time played, the
// world calendar and the loading screens' pauses are the same before a save and after its load.
#pragma once

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/savegamearchive.h"
#include "app/startup.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/rendersystem.h"
#include "support/testpaths.h"

#include "support/sampleinstall.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <strings.h>

namespace vesktest
{

class StandingClock : public IPlatformClock
{
public:
    uint64_t NowNanoseconds() override { return 1000000000ull; }
    void SleepMilliseconds(DWORD) override {}
};

class SampleAppTest : public ::testing::Test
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
        m_recording = std::make_unique<ScopedRecordingDirect3D>();
        SetPlatformClock(&m_clock);
        ResetTimeMs();
        SetDebugOutputHook([this](const char* text) { m_output += text; });
        Start();
    }

    void TearDown() override
    {
        m_loop.reset();
        ShutdownApplication();
        SetPlatformClock(nullptr);
        ResetTimeMs();
        SetDebugOutputHook(nullptr);
        m_recording.reset();
        m_install.reset();
    }

    // Start-up to the main menu; frames are not paced (the clock stands still).
    void Start()
    {
        int clampFps = 0;
        ASSERT_EQ(StartApplication(&clampFps), 0);
        m_loop = std::make_unique<CMainLoop>(0);
        ASSERT_TRUE(m_loop->Start());
    }

    // A fresh application in the same install folder: nothing but the files on disk carries over.
    void Restart()
    {
        m_loop.reset();
        ShutdownApplication();
        Start();
    }

    // Posts the request and runs the frame at whose end it is carried out.
    void CarryOut(CAppRequest* request)
    {
        g_pAppBase->SetPendingRequest(request);
        m_loop->RunFrame();
    }

    // A new game with a character as the character screens make one (body, mind and spirit 3).
    void StartNewGame() { CarryOut(MakeNewGameRequest()); }
    static CAppRequest* MakeNewGameRequest()
    {
        auto* request = new CAppRequestNewGame;
        request->m_nHealth = request->m_nFocus = request->m_nChi = 130;
        request->m_sName = "wren";
        return request;
    }
    void LoadSlot(const char* slot) { CarryOut(new CAppRequestLoad(CQorString(slot), g_nGameMode, 0)); }

    CCampaign* Campaign() const { return g_pAppBase ? g_pAppBase->m_pCampaign : nullptr; }

    // A file of the in-progress folder, whole; empty when it cannot be read.
    std::string InProgressFile(const char* name) const
    {
        CQorString folder;
        std::string path;
        if (!ResolveInProgressFolder(folder) || !ResolvePlatformPath(folder.CStr(), path))
            return std::string();
        // Resource names come back upper case from saved files, so the area's file name may be too.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
        {
            if (strcasecmp(entry.path().filename().c_str(), name) != 0)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return std::string();
    }

    std::unique_ptr<SampleInstall> m_install;
    std::unique_ptr<ScopedRecordingDirect3D> m_recording;
    std::unique_ptr<CMainLoop> m_loop;
    StandingClock m_clock;
    BoxCapture m_boxes;
    // Everything the program logged (the diagnostic log goes to the debugger output too).
    std::string m_output;
};

} // namespace vesktest
