// Area hex grids (3015 "hex") as an area loads its grid: the text handed over as the resource's own bytes
// (no terminator after them), the header, the costs and every placeable's state patches parsed, then the
// grid asked the questions the path finder asks and each patch stamped on it and taken off again.
#include "support/fuzzenv.h"

#include "world/hexgrid.h"
#include "world/hexgridparser.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

std::vector<CHexGridPatch> g_patches;

// Every placeable the text names exists, and its patches are kept for the checks below.
std::vector<CHexGridPatch>* AnyPlaceable(uint32_t)
{
    return g_patches.size() < 64 ? &g_patches : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::ScratchFolder();
    if (size == 0)
        return 0;
    // The parser writes into the text it reads: a copy of exactly the input's size, as the area reads it.
    std::unique_ptr<char[]> text(new char[size]);
    std::memcpy(text.get(), data, size);
    g_patches.clear();
    CGrid grid;
    if (!CHexGridParser::LoadHexGrid(grid, text.get(), text.get() + size, &AnyPlaceable))
        return 0;
    const uint32_t cells = uint32_t(grid.GetRows()) * uint32_t(grid.GetColumns());
    for (uint32_t cell = 0; cell < cells && cell < 64; cell += 1 + cells / 16)
    {
        grid.GetCellCost(cell);
        const Vector centre = grid.GetCellCenter(cell);
        grid.GetCellAtPosition(centre.x, centre.y, true);
        for (int32_t direction = 0; direction < 6; ++direction)
            grid.GetNeighbour(cell, direction);
        grid.GetDistanceEstimate(cell, cells - 1);
    }
    grid.GetCellAtPosition(-1.0e6f, 1.0e6f, true);
    grid.GetCellAtPosition(1.0e6f, -1.0e6f, false);
    grid.FillDynamicMask(0);
    for (const CHexGridPatch& patch : g_patches)
        grid.ApplyPatch(patch);
    return 0;
}
