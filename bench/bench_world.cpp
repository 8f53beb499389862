// The area's hot queries: ground heights on the sample marsh's walk meshes, and hex-grid path finding
// across a 256 × 256 grid with obstacles, next to a plain A* (binary heap, arrays indexed by cell) over
// the same grid, costs and estimate in the same run.
#include "world/area.h"
#include "world/hexgrid.h"
#include "world/pathfinder.h"
#include "world/room.h"
#include "writers/walkmeshwriter.h"

#include <benchmark/benchmark.h>

#include <queue>
#include <random>

namespace
{

std::shared_ptr<CRoomModelGeometry> Geometry(const veskwriters::WalkMesh& mesh)
{
    auto geometry = std::make_shared<CRoomModelGeometry>();
    const veskwriters::Bytes bytes = veskwriters::BuildWalkMesh(mesh);
    geometry->m_Data.Parse(bytes.data(), bytes.size());
    return geometry;
}

// The sample marsh's two rooms, as content/areas/ar_duskmarsh lays them out.
void BuildMarsh(CArea& area)
{
    const struct
    {
        const char* m_sName;
        veskwriters::WalkMesh m_Mesh;
    } rooms[] = {
        {"dm_shore", veskwriters::FlatWalkMesh(-12, -8, 8, 16, 1.5f, 10, 12, 1, 15)},
        {"dm_reeds", veskwriters::FlatWalkMesh(8, -8, 20, 16, 1.25f, 6, 12, 11, 15)},
    };
    for (const auto& r : rooms)
    {
        auto room = std::make_unique<CRoom>(CQorString(r.m_sName));
        room->SetWalkMeshModel(Geometry(r.m_Mesh));
        room->ComputeBounds();
        area.AddRoom(std::move(room));
    }
}

void BM_GroundHeightOnTheSampleMarsh(benchmark::State& state)
{
    CArea area;
    BuildMarsh(area);
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> x(-14.0f, 22.0f);
    std::uniform_real_distribution<float> y(-10.0f, 18.0f);
    std::vector<Vector> points(1024);
    for (Vector& p : points)
        p = {x(engine), y(engine), 0.0f};
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(area.GetHeightAtPoint(points[i & 1023], 1, 0));
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GroundHeightOnTheSampleMarsh);

constexpr int32_t kSide = 256;

// Walls of blocked cells with gaps, and some dearer ground.
std::vector<uint8_t> ObstacleCosts()
{
    std::vector<uint8_t> costs(size_t(kSide * kSide), 0);
    std::mt19937 engine(3);
    for (int32_t wall = 16; wall < kSide - 8; wall += 24)
    {
        const int32_t gap = int32_t(engine() % uint32_t(kSide - 20)) + 10;
        for (int32_t row = 0; row < kSide; ++row)
        {
            if (row < gap || row > gap + 3)
                costs[size_t(row * kSide + wall)] = 255;
        }
    }
    for (int32_t i = 0; i < kSide * kSide / 16; ++i)
    {
        const uint32_t cell = engine() % uint32_t(kSide * kSide);
        if (costs[cell] == 0)
            costs[cell] = 4;
    }
    return costs;
}

struct PlainResult
{
    bool m_bFound = false;
    int64_t m_nExpanded = 0;
};

// Plain A*: the same neighbours, step costs (the grid's bytes) and estimate, a binary heap and arrays.
PlainResult PlainAStar(const CGrid& grid, uint32_t start, uint32_t goal)
{
    const size_t cells = size_t(grid.GetCellCount());
    std::vector<uint32_t> g(cells, 0xFFFFFFFFu);
    std::vector<uint8_t> closed(cells, 0);
    using Entry = std::pair<uint32_t, uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    g[start] = 0;
    open.push({grid.GetDistanceEstimate(start, goal), start});
    PlainResult result;
    while (!open.empty())
    {
        const uint32_t cell = open.top().second;
        open.pop();
        if (closed[cell] != 0)
            continue;
        closed[cell] = 1;
        ++result.m_nExpanded;
        if (cell == goal)
        {
            result.m_bFound = true;
            break;
        }
        for (int32_t direction = 0; direction < 6; ++direction)
        {
            const uint32_t n = grid.GetNeighbour(cell, direction);
            if (n == CGrid::kNoCell)
                continue;
            const uint8_t cost = grid.GetCellCost(n);
            if (cost >= CGrid::kCostSearchBlocked)
                continue;
            const uint32_t ng = g[cell] + cost;
            if (ng < g[n])
            {
                g[n] = ng;
                closed[n] = 0;
                open.push({ng + grid.GetDistanceEstimate(n, goal), n});
            }
        }
    }
    return result;
}

class GridFixture
{
public:
    GridFixture()
    {
        const std::vector<uint8_t> costs = ObstacleCosts();
        m_Grid.Create(kSide, kSide, 1.0f, 0.0f, 0.0f, costs.data());
        m_nStart = 0;
        m_nGoal = uint32_t(kSide * kSide - 1);
    }
    CGrid m_Grid;
    uint32_t m_nStart;
    uint32_t m_nGoal;
};

void BM_PathFinderAcrossA256GridWithObstacles(benchmark::State& state)
{
    GridFixture fixture;
    CPathFinder finder;
    finder.SetGrid(&fixture.m_Grid);
    CPathRequest request;
    int64_t expanded = 0;
    int64_t found = 0;
    for (auto _ : state)
    {
        Vector goal = fixture.m_Grid.GetCellCenter(fixture.m_nGoal);
        finder.StartSearch(fixture.m_nStart, fixture.m_nGoal, goal, 0xFFFFFFFFu, request, -1, -1);
        found += finder.Search(request) == CPathFinder::kFound ? 1 : 0;
        expanded += finder.GetLastExpansions();
        finder.ResetRequest(request);
    }
    state.counters["cells_expanded"] = double(expanded) / double(state.iterations());
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_PathFinderAcrossA256GridWithObstacles)->Unit(benchmark::kMillisecond);

void BM_PlainAStarAcrossA256GridWithObstacles(benchmark::State& state)
{
    GridFixture fixture;
    int64_t expanded = 0;
    int64_t found = 0;
    for (auto _ : state)
    {
        const PlainResult result = PlainAStar(fixture.m_Grid, fixture.m_nStart, fixture.m_nGoal);
        expanded += result.m_nExpanded;
        found += result.m_bFound ? 1 : 0;
    }
    state.counters["cells_expanded"] = double(expanded) / double(state.iterations());
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_PlainAStarAcrossA256GridWithObstacles)->Unit(benchmark::kMillisecond);

} // namespace
