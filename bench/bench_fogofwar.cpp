// The fog of war's per-frame cost: the player's update explores the cells within 8 units of where it
// stands, every frame, on a map of 256 x 256 cells; next to it, clearing the same bit grid outright (the
// cheapest pass over every word) as a yardstick.
#include "base/resgff.h"
#include "world/area.h"

#include "support/gffbuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kMapSide = 256;

// An area whose map spans (0, 0) to (256, 256) with an unexplored grid of 256 x 256 cells, restored
// through the saved-game path the game uses.
void MakeMap(CArea& area)
{
    const std::string rows(size_t(kMapSide) * (kMapSide / 32) * 4, '\0');
    const vesktest::Bytes image = vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldInt(&top, kMapSide, "FogOfWarW");
        gff.WriteFieldInt(&top, kMapSide, "FogOfWarH");
        gff.WriteFieldBinary(&top, rows.data(), uint32_t(rows.size()), "FogOfWar");
    });
    vesktest::ServicedGff gff(image, "SAV ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    area.LoadFogOfWar(&gff, &top);
    area.m_fMapLeft = 0.0f;
    area.m_fMapBottom = 0.0f;
    area.m_fWorldWidth = float(kMapSide);
    area.m_fWorldHeight = float(kMapSide);
}

void BM_FogRevealAtThePlayerPerFrame(benchmark::State& state)
{
    CArea area;
    MakeMap(area);
    if (!area.HasFogOfWar())
    {
        state.SkipWithError("no fog of war grid");
        return;
    }
    // The player walks a circle at running pace (about 0.2 units a frame).
    float angle = 0.0f;
    for (auto _ : state)
    {
        const Vector at{128.0f + 60.0f * std::cos(angle), 128.0f + 60.0f * std::sin(angle), 0.0f};
        area.RevealFogOfWar(at);
        angle += 0.2f / 60.0f;
        benchmark::DoNotOptimize(area.GetFogOfWarWords().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FogRevealAtThePlayerPerFrame);

void BM_FogClearTheBitGrid(benchmark::State& state)
{
    std::vector<uint32_t> grid(size_t(kMapSide) * (kMapSide / 32), 0xFFFFFFFFu);
    for (auto _ : state)
    {
        std::fill(grid.begin(), grid.end(), 0u);
        benchmark::DoNotOptimize(grid.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FogClearTheBitGrid);

} // namespace
