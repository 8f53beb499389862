// Cost of the mesh-load welding (quadratic in the vertex count) and of the per-query geometry helpers that
// run the linear solver or several segment tests.
#include "base/polygonqueries.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{

void BM_WeldPositions(benchmark::State& state)
{
    // A mesh-like cloud: every third position duplicates a neighbour within the tolerance.
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::mt19937 engine(1);
    std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
    EngineArray<Vector> positions;
    for (int32_t i = 0; i < count; ++i)
    {
        if (i % 3 == 2)
            positions.Append(positions[i - 1] + Vector{0.0001f, 0.0f, 0.0f});
        else
            positions.Append({spread(engine), spread(engine), spread(engine)});
    }
    EngineArray<Vector> merged;
    EngineArray<uint32_t> map;
    for (auto _ : state)
    {
        WeldPositions(positions, 0.001f, merged, map);
        benchmark::DoNotOptimize(merged.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_WeldPositions)->Arg(256)->Arg(2048);

void BM_TriangleBarycentricWeights(benchmark::State& state)
{
    const Vector triangle[3] = {{0, 0, 0}, {3, 0.5f, 0.2f}, {1, 2, -0.3f}};
    Vector normal;
    TriangleNormal(normal, triangle[0], triangle[1], triangle[2]);
    Vector weights;
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.001f;
        benchmark::DoNotOptimize(
            TriangleBarycentricWeights(weights, {x, 0.7f, 0.0f}, triangle, normal, true));
    }
}
BENCHMARK(BM_TriangleBarycentricWeights);

void BM_SegmentQuadDistanceSquared(benchmark::State& state)
{
    Quad quad;
    MakeParallelogram(quad, {0, 0, 0}, {2, 0, 0.5f}, {2.5f, 2, 1});
    Vector normal;
    Vector::Cross(normal, quad.c[1] - quad.c[0], quad.c[3] - quad.c[0]);
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.001f;
        benchmark::DoNotOptimize(
            SegmentQuadDistanceSquared({x, -1, 3}, {3, x, 2}, quad, normal, nullptr, nullptr));
    }
}
BENCHMARK(BM_SegmentQuadDistanceSquared);

} // namespace
