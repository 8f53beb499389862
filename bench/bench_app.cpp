// The application's start-up on the sample data, up to the point where its first frame can run, and the cost
// of one idle main-menu frame without pacing.
//
// Both run in this process on a copy of the install folder that the build writes (the data, the settings file
// and the folders the program creates live in a scratch folder), on the GL device that players run; headless
// runs use SDL's offscreen driver and Mesa's software rasteriser, so the frame figure includes a software
// clear and present at 640x480. The start-up figure includes opening the window and creating the device; the
// shutdown between runs is not timed.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "platform/win32/files.h"
#include "render/rendersystem.h"

#include "support/sampleinstall.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{
namespace fs = std::filesystem;

// The sample data in a scratch folder for the whole run, with the settings store pointed at it.
class SampleInstall
{
public:
    SampleInstall()
    {
        SetScreenGlobals(640, 480);
    }

private:
    static bool Headless()
    {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return true;
    }
    bool m_bHeadless = Headless();
    vesktest::SampleInstall m_install{VESK_GAME_DATA};
};

SampleInstall& Install()
{
    static SampleInstall install;
    return install;
}

void BM_StartApplication(benchmark::State& state)
{
    Install();
    for (auto _ : state)
    {
        int clampFps = 0;
        if (StartApplication(&clampFps) != 0)
        {
            state.SkipWithError("the start-up failed");
            break;
        }
        state.PauseTiming();
        ShutdownApplication();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartApplication)->Unit(benchmark::kMillisecond);

void BM_IdleFrame(benchmark::State& state)
{
    Install();
    int clampFps = 0;
    if (StartApplication(&clampFps) != 0)
    {
        state.SkipWithError("the start-up failed");
        return;
    }
    CMainLoop loop(0);
    loop.Start();
    for (auto _ : state)
    {
        if (!loop.RunFrame())
        {
            state.SkipWithError("the main loop ended");
            break;
        }
    }
    ShutdownApplication();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
