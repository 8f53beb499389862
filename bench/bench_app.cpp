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
// starts bench/startupchild (the same start-up code, linked against the game's libraries and nothing else),
// which reports the monotonic times of its milestones up to its first presented main-loop frame, or, for the
// baseline, up to a current GL context; each is measured from just before the fork.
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

// The parts the process benchmark's child (bench/startupchild) plays.
constexpr const char* kFirstFrame = "first-frame";
constexpr const char* kGLContext = "gl-context";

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

// The milestones a child reported, in seconds from just before the fork; negative when it did not report one.
struct ChildTimeline
{
    double main = -1.0;
    double started = -1.0;
    double present = -1.0;
};

// Starts the start-up child (bench/startupchild) for `part` in the install folder and reads its milestones;
// false when it failed.
bool TimeChild(const char* part, ChildTimeline* timeline)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    const std::string folder = Install().Folder();
    std::fflush(nullptr);
    const int64_t start = MonotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        execl(VESK_STARTUP_CHILD, "startupchild", part, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string text;
    char chunk[256];
    while (child > 0)
    {
        const ssize_t got = read(pipeEnds[0], chunk, sizeof(chunk));
        if (got <= 0)
            break;
        text.append(chunk, size_t(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    char name[32] = {};
    long long at = 0;
    int used = 0;
    for (const char* p = text.c_str(); std::sscanf(p, "%31s %lld\n%n", name, &at, &used) == 2; p += used)
    {
        const double seconds = double(at - start) / 1e9;
        if (std::strcmp(name, "main") == 0)
            timeline->main = seconds;
        else if (std::strcmp(name, "started") == 0)
            timeline->started = seconds;
        else if (std::strcmp(name, "present") == 0)
            timeline->present = seconds;
    }
    return timeline->present >= 0.0;
}

// The timeline of a whole process, A-B-B-A against a process that only makes its GL context: exec to the
// first presented frame of the main loop (the main menu stands under the legal text from the first frame
// on), with its stages (fork and exec to main, main to the end of the start-up, the start-up to the
// present), and the budget of twice the GL context's own time plus 100 ms with the first frame's margin.
void BM_ProcessStartToFirstFrame(benchmark::State& state)
{
    Install();
    bool failed = false;
    double toMain = 0.0, toStarted = 0.0, toPresent = 0.0, glToMain = 0.0;
    int runs = 0, glRuns = 0;
    const auto firstFrame = [&]
    {
        ChildTimeline t;
        if (!TimeChild(kFirstFrame, &t) || t.main < 0.0 || t.started < 0.0)
        {
            failed = true;
            return 0.0;
        }
        toMain += t.main;
        toStarted += t.started - t.main;
        toPresent += t.present - t.started;
        ++runs;
        return t.present;
    };
    const auto glContext = [&]
    {
        ChildTimeline t;
        if (!TimeChild(kGLContext, &t))
        {
            failed = true;
            return 0.0;
        }
        glToMain += t.main;
        ++glRuns;
        return t.present;
    };
    vesk_bench::TimeAlternately(state, "first_frame_ms", firstFrame, "gl_context_ms", glContext);
    if (runs > 0)
    {
        state.counters["exec_to_main_ms"] = 1000.0 * toMain / runs;
        state.counters["main_to_started_ms"] = 1000.0 * toStarted / runs;
        state.counters["started_to_present_ms"] = 1000.0 * toPresent / runs;
    }
    if (glRuns > 0)
        state.counters["gl_exec_to_main_ms"] = 1000.0 * glToMain / glRuns;
    const double budget = 2.0 * state.counters["gl_context_ms"] + 100.0;
    state.counters["budget_ms"] = budget;
    state.counters["margin_ms"] = budget - state.counters["first_frame_ms"];
    if (failed)
        state.SkipWithError("a child process failed");
}
BENCHMARK(BM_ProcessStartToFirstFrame)
    ->Apply(vesk_bench::FiveRepetitionsWithSpread)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return vesk_bench::RunBenchmarks(argc, argv);
}
