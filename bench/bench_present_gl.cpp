// The marsh frame of bench_shadows_gl shown in the program's window, as on a player's display: the GL context is
// made on the window's own surface (SDL's offscreen driver gives a window a real off-screen EGL surface) rather
// than surfaceless, so every present goes through the window's framebuffer. One iteration is one main-loop frame
// of 33 ms: the update, the whole draw of the scene and the GUI, and the present, ended with glFinish so the
// time is the whole frame's. The counter main_cpu_ms is the main thread's processor time per frame, which
// leaves out the software rasteriser's own threads.
#include "platform/d3d9/gl/glcontext.h"
#include "scene/scene.h"

#include "benchgame.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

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

void BM_MarshFrameInWindow(benchmark::State& state)
{
    benchgame::SampleGame& game = WindowGame();
    if (!game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = vesk_bench::ThreadCpuSeconds();
        game.Play(1);
        glFinish();
        cpu += vesk_bench::ThreadCpuSeconds() - cpuStart;
        state.SetIterationTime(vesk_bench::SecondsSince(start));
    }
    state.counters["main_cpu_ms"] = 1000.0 * cpu / double(state.iterations());
    state.counters["lp_threads"] = vesk_bench::LlvmpipeThreads();
}

} // namespace

BENCHMARK(BM_MarshFrameInWindow)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    return vesk_bench::RunPerLlvmpipeThreadCount(argc, argv);
}
