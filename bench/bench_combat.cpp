// The target cycle's ordering step over a full list of 30 candidates, beside a plain sort of the same list by
// bearing from the player (what a simpler cycle would do), for scale.
#include "combat/combat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Thirty candidates around the player within 20 units, at scattered bearings and distances, some on one
// bearing; the current target is the first.
std::vector<CCycleCandidate> ThirtyCandidates()
{
    std::vector<CCycleCandidate> list;
    for (uint32_t i = 0; i < uint32_t(CCombat::kMaxCycleCandidates); ++i)
    {
        const float angle = float((i * 7919u) % 360u) * 0.017453292f;
        const float distance = 2.0f + float((i * 104729u) % 170u) * 0.1f;
        const float height = (i % 3 == 0) ? 0.5f : 0.0f;
        list.push_back(CCycleCandidate{0x10000000u + i, distance * std::cos(angle), distance * std::sin(angle),
                                       height});
    }
    // Two beyond and short of the current target on its bearing.
    list[5] = CCycleCandidate{list[5].m_nId, list[0].m_fX * 1.5f, list[0].m_fY * 1.5f, 0.0f};
    list[9] = CCycleCandidate{list[9].m_nId, list[0].m_fX * 0.5f, list[0].m_fY * 0.5f, 0.0f};
    return list;
}

void BM_PickCycledTarget30(benchmark::State& state)
{
    const std::vector<CCycleCandidate> list = ThirtyCandidates();
    const Vector centre{0.0f, 0.0f, 0.0f};
    bool pickFirst = true;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            CCombat::PickCycledTarget(list.data(), int32_t(list.size()), 0, centre, pickFirst, true));
        pickFirst = !pickFirst;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}
BENCHMARK(BM_PickCycledTarget30);

void BM_SortByBearing30(benchmark::State& state)
{
    const std::vector<CCycleCandidate> list = ThirtyCandidates();
    std::vector<CCycleCandidate> sorted;
    for (auto _ : state)
    {
        sorted = list;
        std::sort(sorted.begin(), sorted.end(), [](const CCycleCandidate& a, const CCycleCandidate& b) {
            return std::atan2(a.m_fY, a.m_fX) < std::atan2(b.m_fY, b.m_fX);
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}
BENCHMARK(BM_SortByBearing30);

} // namespace
