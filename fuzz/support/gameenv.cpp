/*
 * Starts the game program once inside the fuzzing process and hands out its main loop, either as
 * started or with a new game running. The new-game path builds on the plain start, so both return
 * the same loop object. Each stage sits in the initialiser of a function-local static: later calls
 * skip it, while a stage that throws is tried again on the next call.
 */
#include "support/gameenv.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/rendersystem.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace veskfuzz
{

namespace
{

class StandingClock : public IPlatformClock
{
public:
    // One second in nanoseconds at each reading, so the time between two readings is 0.
    uint64_t NowNanoseconds() override { return 1000000000ull; }
    void SleepMilliseconds(DWORD) override {}
};

} // namespace

CMainLoop& EnsureSampleGame()
{
    static CMainLoop* s_loop = []
    {
        const fs::path scratch(ScratchFolder());
        const fs::path source(VESK_GAME_DATA);
        if (!fs::exists(source / "CHITIN.key"))
            throw std::runtime_error("the sample data is missing: " + source.string());
        // ScratchFolder() has already made folders such as "override", so the recursive copy
        // merges into them. The entry "veskrealm" is left out; only its path is used, as the
        // module file name below.
        for (const fs::directory_entry& entry : fs::directory_iterator(source))
            if (entry.path().filename() != "veskrealm")
                fs::copy(entry.path(), scratch / entry.path().filename(),
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        SetModuleFileNameOverride((scratch / "veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        SettingsSerializer::WriteInt("Render", "Windowed", 1);
        SettingsSerializer::WriteInt("Render", "NoLogos", 1);
        SetScreenGlobals(640, 480);
        static ScopedRecordingDirect3D* s_d3d = new ScopedRecordingDirect3D;
        (void)s_d3d;
        // Static because SetPlatformClock receives its address, which must outlive this
        // initialiser.
        static StandingClock s_clock;
        SetPlatformClock(&s_clock);
        ResetTimeMs();
        int clampFps = 0;
        if (StartApplication(&clampFps) != 0)
            throw std::runtime_error("the program does not start on the sample data");
        auto* loop = new CMainLoop(0);
        if (!loop->Start())
            throw std::runtime_error("the main loop does not start");
        // The program lives as long as the process and is never shut down: a fuzzer never ends a run
        // cleanly, and the replay driver ends with a leak check and a quick exit (see replay.cpp).
        return loop;
    }();
    return *s_loop;
}

CMainLoop& EnsureNewGame()
{
    CMainLoop& loop = EnsureSampleGame();
    static bool s_started = [&loop]
    {
        auto* request = new CAppRequestNewGame;
        request->m_nHealth = request->m_nFocus = request->m_nChi = 130;
        request->m_sName = "wren";
        // This only queues the request; the single frame below must carry it out before the
        // campaign and its active area are checked.
        g_pAppBase->SetPendingRequest(request);
        loop.RunFrame();
        if (!g_pAppBase->m_pCampaign || !g_pAppBase->m_pCampaign->GetActiveArea())
            throw std::runtime_error("a new game of the sample campaign does not start");
        return true;
    }();
    (void)s_started;
    return loop;
}

} // namespace veskfuzz
