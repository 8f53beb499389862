// The marsh frame of the sample game shown in the program's window, as on a player's display: the GL context is
// made on the window's own surface (SDL's offscreen driver gives a window a real off-screen EGL surface) rather
// than surfaceless, so every present goes through the window's framebuffer. One frame is one main-loop frame of
// 33 ms (the update, the whole draw of the scene and the GUI, and the present), ended with glFinish so the time is
// the whole frame's.
//
// Frames drawn straight into the window alternate (A-B-B-A) with frames drawn into the device's own back buffer
// and copied onto the window at the present, the baseline. Each side plays one frame untimed first, so the
// switch between the two ways is not timed. Counters per side, per frame: wall time (in_window_ms, copied_ms),
// the processor time of the whole process (the software rasteriser's threads included: in_window_cpu_ms,
// copied_cpu_ms) and of the main thread alone (in_window_main_ms, copied_main_ms).
#include "platform/d3d9/gl/glcontext.h"
#include "platform/d3d9/gl/gldevice.h"

#include "benchgame.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <time.h>

#include <chrono>

namespace
{

benchgame::SampleGame& WindowGame()
{
    static benchgame::SampleGame* game = []
    {
        vesk::gl::GLContext::UseOffscreenWindowSurfaces(true);
        auto* made = new benchgame::SampleGame(benchgame::SampleGameOptions{.glDevice = true});
        // A new game fades in from black after 10 s, over 1 s.
        if (made->Started())
            made->Play(400);
        return made;
    }();
    return *game;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Side
{
    bool inWindow = false;
    double cpu = 0.0, main = 0.0;
    int frames = 0;
};

double TimedFrame(benchgame::SampleGame& game, Side& side)
{
    vesk::gl::GLDevice::AllowWindowDrawing(side.inWindow);
    game.Play(1);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds(), mainStart = vesk_bench::ThreadCpuSeconds();
    game.Play(1);
    glFinish();
    side.cpu += ProcessCpuSeconds() - cpuStart;
    side.main += vesk_bench::ThreadCpuSeconds() - mainStart;
    ++side.frames;
    return vesk_bench::SecondsSince(start);
}

void BM_MarshFrameInWindow(benchmark::State& state)
{
    benchgame::SampleGame& game = WindowGame();
    if (!game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    Side window{true}, copied{false};
    vesk_bench::TimeAlternately(
        state, "in_window_ms", [&] { return TimedFrame(game, window); }, "copied_ms",
        [&] { return TimedFrame(game, copied); });
    vesk::gl::GLDevice::AllowWindowDrawing(true);
    state.counters["in_window_cpu_ms"] = 1000.0 * window.cpu / window.frames;
    state.counters["copied_cpu_ms"] = 1000.0 * copied.cpu / copied.frames;
    state.counters["in_window_main_ms"] = 1000.0 * window.main / window.frames;
    state.counters["copied_main_ms"] = 1000.0 * copied.main / copied.frames;
    state.counters["lp_threads"] = vesk_bench::LlvmpipeThreads();
}

} // namespace

BENCHMARK(BM_MarshFrameInWindow)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    return vesk_bench::RunPerLlvmpipeThreadCount(argc, argv);
}
