// The area's hot queries: ground heights on the sample marsh's walk meshes, and hex-grid path finding
// across grids with obstacles, next to a plain A* (binary heap, arrays indexed by cell) over the same
// grid, costs and estimate in the same run.
#include "world/area.h"
#include "world/hexgrid.h"
#include "world/pathfinder.h"
#include "world/room.h"
#include "writers/walkmeshwriter.h"

#include "benchmain.h"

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

// Walls of blocked cells with gaps, and some dearer ground, on a grid `side` cells a side.
std::vector<uint8_t> ObstacleCosts(int32_t side)
{
    std::vector<uint8_t> costs(size_t(side * side), 0);
    std::mt19937 engine(3);
    for (int32_t wall = 16; wall < side - 8; wall += 24)
    {
        const int32_t gap = int32_t(engine() % uint32_t(side - 20)) + 10;
        for (int32_t row = 0; row < side; ++row)
        {
            if (row < gap || row > gap + 3)
                costs[size_t(row * side + wall)] = 255;
        }
    }
    for (int32_t i = 0; i < side * side / 16; ++i)
    {
        const uint32_t cell = engine() % uint32_t(side * side);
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

// Plain A*: the same neighbours, step costs (the grid's bytes) and estimate, a binary heap and arrays made
// for each search.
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

// A grid `side` cells a side searched from its first cell to its last.
class GridFixture
{
public:
    explicit GridFixture(int32_t side)
    {
        const std::vector<uint8_t> costs = ObstacleCosts(side);
        m_Grid.Create(side, side, 1.0f, 0.0f, 0.0f, costs.data());
        m_nStart = 0;
        m_nGoal = uint32_t(side * side - 1);
    }
    CGrid m_Grid;
    uint32_t m_nStart;
    uint32_t m_nGoal;
};

// The game's path finder and the plain A* on the same grid, alternately (A-B-B-A): `ratio` is the path
// finder's time over the plain search's. On 64 and 128 cells a side both find the path; on 256 the path
// finder's bound (kMaxExpansions, eight times its node pool) stops it before the goal (found 0), and its
// figure is the cost of a failed search.
void BM_PathFinderVsPlainAStar(benchmark::State& state)
{
    GridFixture fixture(int32_t(state.range(0)));
    CPathFinder finder;
    finder.SetGrid(&fixture.m_Grid);
    CPathRequest request;
    int64_t expanded = 0, found = 0, plainExpanded = 0, plainFound = 0, searches = 0;
    const auto game = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        Vector goal = fixture.m_Grid.GetCellCenter(fixture.m_nGoal);
        finder.StartSearch(fixture.m_nStart, fixture.m_nGoal, goal, 0xFFFFFFFFu, request, -1, -1);
        found += finder.Search(request) == CPathFinder::kFound ? 1 : 0;
        expanded += finder.GetLastExpansions();
        finder.ResetRequest(request);
        ++searches;
        return vesk_bench::SecondsSince(start);
    };
    const auto plain = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        const PlainResult result = PlainAStar(fixture.m_Grid, fixture.m_nStart, fixture.m_nGoal);
        plainExpanded += result.m_nExpanded;
        plainFound += result.m_bFound ? 1 : 0;
        return vesk_bench::SecondsSince(start);
    };
    vesk_bench::TimeAlternately(state, "pathfinder_ms", game, "plain_ms", plain);
    const double runs = double(searches > 0 ? searches : 1);
    state.counters["expanded"] = double(expanded) / runs;
    state.counters["found"] = double(found) / runs;
    state.counters["plain_expanded"] = double(plainExpanded) / runs;
    state.counters["plain_found"] = double(plainFound) / runs;
}
BENCHMARK(BM_PathFinderVsPlainAStar)->Arg(64)->Arg(128)->Arg(256)->Apply(vesk_bench::FiveRepetitionsWithSpread);

} // namespace
