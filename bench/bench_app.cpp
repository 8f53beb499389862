// The application's start-up on the sample data, up to the point where its first frame can run, and the cost
// of one idle main-menu frame without pacing; in-process, the start-up up to the main menu's first drawn frame
// next to the creation of the GL context alone; and the start-up of a whole process from exec to its first
// presented frame next to a process that only creates its GL context.
//
// The first two run in this process on a copy of the install folder that the build writes (the data, the
// settings file and the folders the program creates live in a scratch folder), on the GL device that players
// run; headless runs use SDL's offscreen driver and Mesa's software rasteriser, so the frame figure includes a
// software clear and present at 640x480. The start-up figure includes opening the window and creating the
// device; the shutdown between runs is not timed. It leaves out what a player waits for before any of that: the process
// start, the dynamic linking and the GL driver's own start-up. The process figures count them: this program
// starts itself again (the same start-up code, linked against the same libraries as the game), and the child
// reports the monotonic time at which its first main-loop frame was presented, or, for the baseline, at which
// its GL context was current; each is measured from just before the fork.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "frontend/panelmenu.h"
#include "gui/guipanelmanager.h"
#include "gui/guiscene.h"
#include "gui/paneltypes.h"
#include "platform/d3d9/gl/glcontext.h"
#include "platform/win32/files.h"
#include "render/rendersystem.h"

#include "support/sampleinstall.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The first argument that makes this program a child of the process benchmark; the second names its part.
constexpr const char* kChildFlag = "--startup-child";
constexpr const char* kFirstFrame = "first-frame";
constexpr const char* kGLContext = "gl-context";
// Where the first-frame child finds its install folder.
constexpr const char* kInstallVariable = "VESK_BENCH_INSTALL";

// The sample data in a scratch folder for the whole run, with the settings store pointed at it.
class SampleInstall
{
public:
    SampleInstall()
    {
        SetScreenGlobals(640, 480);
    }

    const std::string& Folder() const { return m_install.Dir().Path(); }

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

// In this process: the start-up and the main-loop frames up to the first frame in which the main menu drew its
// room (it stands under the legal text from the first frame on), against creating and making current the GL
// context alone, A-B-B-A. The shutdown between runs is not timed.
void BM_StartToMainMenuFirstFrame(benchmark::State& state)
{
    Install();
    bool failed = false;
    const auto toMenu = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        int clampFps = 0;
        bool drawn = false;
        if (StartApplication(&clampFps) == 0)
        {
            CMainLoop loop(0);
            loop.Start();
            for (int frame = 0; frame < 100 && !drawn; ++frame)
            {
                if (!loop.RunFrame())
                    break;
                auto* menu = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelMenu>(kPanelMainMenu);
                CGuiScene* room = menu ? menu->m_LabelScene.GetScene() : nullptr;
                drawn = room && room->GetSceneDraws() > 0;
            }
        }
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        failed |= !drawn;
        ShutdownApplication();
        CPanelMenu::ResetOpenedOnce();
        return seconds.count();
    };
    const auto glContext = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<vesk::gl::GLContext> context(vesk::gl::GLContext::Create(nullptr, nullptr));
        if (context)
            context->MakeCurrent();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        failed |= !context;
        return seconds.count();
    };
    vesk_bench::TimeAlternately(state, "menu_first_frame_ms", toMenu, "gl_context_ms", glContext);
    const double gl = state.counters["gl_context_ms"];
    state.counters["ratio"] = gl > 0.0 ? state.counters["menu_first_frame_ms"] / gl : 0.0;
    if (failed)
        state.SkipWithError("the main menu did not draw, or no GL context could be made");
}
BENCHMARK(BM_StartToMainMenuFirstFrame)
    ->Apply(vesk_bench::FiveRepetitionsWithSpread)
    ->Iterations(2);

int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The child's part: the game's start-up on the install folder and one main-loop frame (which presents), or
// only the GL context the device would draw with. Writes the monotonic time when it is done to stdout.
int RunChild(const char* part)
{
    if (std::strcmp(part, kFirstFrame) == 0)
    {
        const char* folder = std::getenv(kInstallVariable);
        if (!folder || chdir(folder) != 0)
            return 2;
        SetModuleFileNameOverride((std::string(folder) + "/veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        SetScreenGlobals(640, 480);
        int clampFps = 0;
        if (StartApplication(&clampFps) != 0)
            return 3;
        CMainLoop loop(0);
        loop.Start();
        if (!loop.RunFrame())
            return 4;
    }
    else if (std::strcmp(part, kGLContext) == 0)
    {
        std::unique_ptr<vesk::gl::GLContext> context(vesk::gl::GLContext::Create(nullptr, nullptr));
        if (!context)
            return 3;
        context->MakeCurrent();
    }
    else
    {
        return 2;
    }
    std::printf("%lld\n", static_cast<long long>(MonotonicNanoseconds()));
    std::fflush(stdout);
    // Whatever the shutdown costs is not part of the start-up.
    _exit(0);
}

// Starts this program as a child for `part`; the seconds from just before the fork to the time the child
// reports, or a negative value when it failed.
double TimeChild(const char* part)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1.0;
    std::fflush(nullptr);
    const int64_t start = MonotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/proc/self/exe", "bench_app", kChildFlag, part, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char text[32] = {};
    size_t used = 0;
    while (child > 0 && used + 1 < sizeof(text))
    {
        const ssize_t got = read(pipeEnds[0], text + used, sizeof(text) - 1 - used);
        if (got <= 0)
            break;
        used += size_t(got);
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        used == 0)
        return -1.0;
    return double(std::strtoll(text, nullptr, 10) - start) / 1e9;
}

// Process start to first presented frame against process start to a current GL context, A-B-B-A.
void BM_ProcessStartToFirstFrame(benchmark::State& state)
{
    setenv(kInstallVariable, Install().Folder().c_str(), 1);
    bool failed = false;
    const auto timed = [&](const char* part)
    {
        const double seconds = TimeChild(part);
        failed |= seconds < 0.0;
        return seconds < 0.0 ? 0.0 : seconds;
    };
    vesk_bench::TimeAlternately(
        state, "first_frame_ms", [&] { return timed(kFirstFrame); }, "gl_context_ms",
        [&] { return timed(kGLContext); });
    if (failed)
        state.SkipWithError("a child process failed");
}
BENCHMARK(BM_ProcessStartToFirstFrame)
    ->Apply(vesk_bench::FiveRepetitionsWithSpread)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return RunChild(argv[2]);
    return vesk_bench::RunBenchmarks(argc, argv);
}
