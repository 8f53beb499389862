// A frame of the sample area on the GL device (Mesa's llvmpipe when headless) with the stencil shadow of the
// shore lamp and its lens flares, next to the same frame with "EnableShadows" 0 (the flares still drawn), in
// the same run on the same game.
//
// The new game stands in the marsh with its player under the shore lamp, the lamp's flares in view and the
// other sample creatures around; the first iteration of the run lets the game fade in. One iteration is one
// main-loop frame of 33 ms: the update and the whole draw of the scene and the GUI, with a present. The
// shadow pass adds its caster collection, the volumes of the characters near the lamp (each drawn twice into
// the stencil) and one full-screen shade.
#include "scene/scene.h"

#include "benchgame.h"

#include <benchmark/benchmark.h>

namespace
{

benchgame::SampleGame& Game()
{
    static benchgame::SampleGame game(benchgame::SampleGameOptions{false, true});
    static bool fadedIn = false;
    if (game.Started() && !fadedIn)
    {
        // A new game fades in from black after 10 s, over 1 s.
        game.Play(400);
        fadedIn = true;
    }
    return game;
}

void BM_MarshFrame(benchmark::State& state, bool shadows)
{
    benchgame::SampleGame& game = Game();
    if (!game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    g_bEnableShadows = shadows ? 1 : 0;
    for (auto _ : state)
        game.Play(1);
    g_bEnableShadows = 1;
}
BENCHMARK_CAPTURE(BM_MarshFrame, ShadowsAndFlares, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MarshFrame, EnableShadows0, false)->Unit(benchmark::kMillisecond);

} // namespace
