/*
 * Exercises the hex grid from its text form up to path searches across it. Texts come from the
 * writer, are copied to a buffer of their exact size and parsed into a CGrid, while the patches of
 * placeables arrive through a lookup into one shared vector that the tests empty before counting
 * its entries. Later tests create grids directly, stamp footprints on them and check the node list
 * and pool alone before whole searches run. A search draws its nodes from the finder's pool and a
 * found path keeps them until its request is reset, so pool counts show whether nodes were left
 * behind.
 */
#include "world/hexgrid.h"
#include "world/hexgridparser.h"
#include "world/pathfinder.h"

#include "support/testenv.h"
#include "writers/hexgridwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using veskwriters::HexGridText;

// Fills the text with one cost for all cells. The value is the one written to the file, and the
// grid's byte can differ: a cost of 4 here is read back as 5.
HexGridText FlatText(int32_t width, int32_t height, uint32_t cost)
{
    HexGridText text;
    text.edge = 1.0f;
    text.width = width;
    text.height = height;
    text.costs.assign(size_t(width * height), cost);
    return text;
}

// The vector holds the characters without a terminating zero, so the end pointer is the only thing
// that tells the parser where to stop. Without a lookup, no placeable's patches are collected.
int LoadText(CGrid& grid, const std::string& text, CHexGridParser::PatchLookup lookup = nullptr)
{
    std::vector<char> buffer(text.begin(), text.end());
    return CHexGridParser::LoadHexGrid(grid, buffer.data(), buffer.data() + buffer.size(), lookup);
}

std::vector<CHexGridPatch> g_patches;
// Knows only placeable 77. For other ids it answers null, so the parser has to get past their
// sections without storing patches.
std::vector<CHexGridPatch>* PatchesOf(uint32_t id)
{
    return id == 77 ? &g_patches : nullptr;
}
} // namespace

TEST(HexGrid, FileCostsAreRaisedByOneBelow252AndKeptAbove)
{
    HexGridText text = FlatText(8, 1, 0);
    // The values sit around the limit: 251 is raised to 252 and 252 stays, so both end as the same
    // byte. 256 does not fit a byte; its low eight bits are 0, which is then raised to 1.
    text.costs = {0, 1, 251, 252, 253, 256, 254, 255};
    CGrid grid;
    ASSERT_EQ(LoadText(grid, veskwriters::BuildHexGridText(text)), 1);
    const uint8_t expected[] = {1, 2, 252, 252, 253, 1, 254, 255};
    for (uint32_t cell = 0; cell < 8; ++cell)
        EXPECT_EQ(grid.GetCellByte(cell), expected[cell]) << cell;
    // A grid with no rows is refused before the existing one is touched, so the eight cells loaded
    // above remain.
    EXPECT_EQ(grid.Create(0, 3, 1.0f, 0, 0, nullptr), 0);
    EXPECT_EQ(grid.GetCellCount(), 8);
}

TEST(HexGrid, HeaderKeywordsAreCaseSensitivePrefixes)
{
    const std::string good = veskwriters::BuildHexGridText(FlatText(2, 2, 3));
    // Each case swaps one piece of a valid text for another and gives the expected result. The
    // first shows that words after the version are ignored; the others break a keyword, the
    // version or the edge length.
    struct Case
    {
        const char* m_sFrom;
        const char* m_sTo;
        int m_nResult;
    } cases[] = {
        {"HEXGRID v1.0", "HEXGRID v1.0 of the marsh", 1},
        {"Costs\n", "costs\n", 0},
        {"GridWidth", "gridwidth", 0},
        {"HEXGRID v1.0", "HEXGRID v2.0", 0},
        {"EdgeLength 1.000000", "EdgeLength 0", 0},
    };
    for (const Case& c : cases)
    {
        std::string text = good;
        // Only the first occurrence is replaced. If the writer's wording changed, find would give
        // npos and replace would throw, so a case cannot quietly run on an unaltered text.
        text.replace(text.find(c.m_sFrom), std::string(c.m_sFrom).size(), c.m_sTo);
        vesktest::BoxCapture boxes;
        CGrid grid;
        EXPECT_EQ(LoadText(grid, text), c.m_nResult) << c.m_sTo;
        EXPECT_EQ(grid.HasCells(), c.m_nResult == 1) << c.m_sTo;
    }
}

TEST(HexGrid, TheLastValueWithoutALineEndReadsAsBlocked)
{
    HexGridText text = FlatText(2, 1, 4);
    CGrid grid;
    ASSERT_EQ(LoadText(grid, veskwriters::BuildHexGridText(text)), 1);
    EXPECT_EQ(grid.GetCellByte(1), 5) << "with the line end";
    text.finalLineEnd = false;
    ASSERT_EQ(LoadText(grid, veskwriters::BuildHexGridText(text)), 1);
    EXPECT_EQ(grid.GetCellByte(0), 5);
    EXPECT_EQ(grid.GetCellByte(1), 255) << "the value that ends the text";

    // The same holds for the last value of a placeable's patch.
    text.placeables = {{"77", {{1, 1, 0, {7}}}}};
    // The text still lacks its final line end, but now the patch's 7 comes last instead of the
    // grid's second cost. That is why the 7 becomes 255 while the grid's 4 is read as 5 again.
    g_patches.clear();
    ASSERT_EQ(LoadText(grid, veskwriters::BuildHexGridText(text), &PatchesOf), 1);
    ASSERT_EQ(g_patches.size(), 1u);
    ASSERT_EQ(g_patches[0].m_aCosts.size(), 1u);
    EXPECT_EQ(g_patches[0].m_aCosts[0], 255);
    EXPECT_EQ(grid.GetCellByte(1), 5) << "a value followed by the sections reads as written";

    text.placeables.clear();
    // Leaves one cost for a grid of two cells.
    text.costs.pop_back();
    EXPECT_EQ(LoadText(grid, veskwriters::BuildHexGridText(text)), 0) << "too few values";
}

TEST(HexGrid, AFileCutAnywhereIsNeverReadPastItsEnd)
{
    // Each cut ends the text inside some line (a number of the header, an id, a count, a patch size)
    // with no line end after it; the buffer is exactly the text, so a read past it is caught.
    HexGridText text = FlatText(3, 2, 1);
    text.placeables.push_back({"77", {{2, 1, 12345, {3, 4}}, {0, 0, 0, {}}}});
    text.placeables.push_back({"4294967295", {}});
    const std::string full = veskwriters::BuildHexGridText(text);
    vesktest::BoxCapture boxes;
    for (size_t length = 1; length <= full.size(); ++length)
    {
        g_patches.clear();
        CGrid grid;
        const int result = LoadText(grid, full.substr(0, length), &PatchesOf);
        // Both results are allowed, because some cuts still leave a complete text. What counts is
        // that the parser returns at all and stays inside the buffer.
        EXPECT_TRUE(result == 0 || result == 1) << length;
    }
    g_patches.clear();
    CGrid grid;
    ASSERT_EQ(LoadText(grid, full, &PatchesOf), 1);
    ASSERT_EQ(g_patches.size(), 2u);
    // The grid has six cells, yet a start cell of 12345 is stored as written. Loading does not
    // check the start; applying a patch has to cope with one outside the grid.
    EXPECT_EQ(g_patches[0].m_nStartCell, 12345u);
}

TEST(HexGrid, PlaceableSectionsFillTheirPatchesAndBadSizesAreRefused)
{
    HexGridText text = FlatText(4, 4, 0);
    text.placeables.push_back({"x12", {{1, 1, 0, {9}}}});
    // A patch is given as width, height, start cell and costs. On a grid four cells wide, a start
    // of 5 puts the costs 0 and 254 on cells 5 and 6, and 7 and 8 on cells 9 and 10.
    text.placeables.push_back({"77", {{2, 2, 5, {0, 254, 7, 8}}, {0, 0, 0, {}}}});
    g_patches.clear();
    CGrid grid;
    ASSERT_EQ(LoadText(grid, veskwriters::BuildHexGridText(text), &PatchesOf), 1);
    ASSERT_EQ(g_patches.size(), 2u);
    EXPECT_EQ(g_patches[0].m_nWidth, 2);
    EXPECT_EQ(g_patches[0].m_nStartCell, 5u);
    EXPECT_EQ(g_patches[1].m_nCellCount, 0);

    grid.SetCellByte(6, CGrid::kCostPlayer);
    grid.ApplyPatch(g_patches[0]);
    EXPECT_EQ(grid.GetCellByte(5), 1) << "a patch 0 counts as 1";
    EXPECT_EQ(grid.GetCellByte(6), CGrid::kCostPlayer) << "254 does not overwrite the player's cell";
    // Patch costs are stamped as written, whereas a 7 among the grid's own costs would have become
    // 8.
    EXPECT_EQ(grid.GetCellByte(9), 7) << "the second patch row lies one grid row up";
    EXPECT_EQ(grid.GetCellByte(10), 8);

    // A patch reaching past the grid's edge stamps only its cells inside; a start outside stamps nothing.
    CHexGridPatch wide{4, 2, {}, 14};
    // Cell 14 is column 2 of the top row, so only two of the patch's four columns lie inside the
    // grid. Its cost list is empty, and the cells it does reach become blocked.
    grid.ApplyPatch(wide);
    EXPECT_EQ(grid.GetCellByte(14), 255);
    EXPECT_EQ(grid.GetCellByte(15), 255);
    EXPECT_EQ(grid.GetCellByte(0), 1) << "no wrap into the next row";
    grid.ApplyPatch(CHexGridPatch{1, 1, {}, 400});

    // A patch larger than the grid, or a missing StateCount, stops the sections.
    text.placeables = {{"77", {{40, 40, 0, std::vector<uint32_t>(1600, 1)}}}};
    EXPECT_EQ(LoadText(grid, veskwriters::BuildHexGridText(text), &PatchesOf), 0);
    // The section has an id and then goes straight to State, without the count that must come
    // between them. The grid's own costs are complete at that point, so only the sections fail.
    std::string noCount = veskwriters::BuildHexGridText(FlatText(2, 2, 1)) + "5\nState\n";
    EXPECT_EQ(LoadText(grid, noCount), 0);
    EXPECT_TRUE(grid.HasCells()) << "the grid built before the sections stays";
}

TEST(HexGrid, PositionsFindTheirCellAndPositionsOffTheGridFindNone)
{
    CGrid grid;
    ASSERT_EQ(grid.Create(5, 6, 1.0f, 10.0f, 20.0f, nullptr), 1);
    for (uint32_t cell = 0; cell < 30; ++cell)
    {
        const Vector c = grid.GetCellCenter(cell);
        EXPECT_EQ(grid.GetCellAtPosition(c.x, c.y, false), cell);
        // With edge 1 a cell's upright sides end 0.5 above its centre, so 0.6 lies in the slanted
        // part, where neighbouring rows share the same heights. At 0.3 to the side the slanted
        // edge is about 0.83 up, so the point is still inside, and choosing the row by height
        // alone could go wrong.
        EXPECT_EQ(grid.GetCellAtPosition(c.x + 0.3f, c.y + 0.6f, false), cell);
        for (int32_t d = 0; d < 6; ++d)
        {
            const uint32_t n = grid.GetNeighbour(cell, d);
            if (n != CGrid::kNoCell)
            {
                // Asked in the opposite direction from the lookup, so the relation has to hold
                // both ways, on even and odd rows alike.
                EXPECT_EQ(grid.AreNeighbours(n, cell), 1) << cell << " " << d;
            }
        }
    }
    // Cell 5 ends row 0 of a grid six cells wide. The step has to leave the grid and not run on to
    // cell 6, which begins row 1.
    EXPECT_EQ(grid.GetNeighbour(5, 1), CGrid::kNoCell);
    // Cell 6 is row 1, column 0, and its upper right neighbour is row 2, column 1: 2 * 6 + 1 = 13.
    // From an even row the same step keeps the column.
    EXPECT_EQ(grid.GetNeighbour(6, 0), 13u) << "odd rows are shifted towards +x";
    EXPECT_EQ(grid.GetCellAtPosition(500.0f, 20.0f, false), CGrid::kNoCell);
    EXPECT_EQ(grid.GetCellAtPosition(10.0f, 900.0f, false), CGrid::kNoCell);
    // Numbers this large do not fit an integer index, and converting them would be undefined, so
    // they have to be turned away while still floating point.
    EXPECT_EQ(grid.GetCellAtPosition(-1e30f, 1e30f, false), CGrid::kNoCell);
    const uint32_t clamped = grid.GetCellAtPosition(500.0f, 900.0f, true);
    EXPECT_TRUE(clamped == CGrid::kNoCell || grid.IsCell(clamped));
    vesktest::BoxCapture boxes;
    // Corners are numbered 0 to 5. Corner 6 raises one assertion and falls back to the cell's
    // centre.
    EXPECT_EQ(grid.GetVertexOfCell(0, 6), grid.GetCellCenter(0));
    EXPECT_EQ(boxes.AssertCount(), 1);
}

TEST(HexGrid, FootprintsSaturateAndClearingRestoresTheBytes)
{
    CGrid grid;
    ASSERT_EQ(grid.Create(3, 3, 1.0f, 0, 0, nullptr), 1);
    // Starts close to the limit, so that adding the creature's centre cost would go past 252 and
    // has to stop there.
    grid.SetCellByte(4, 240);
    grid.SetCellByte(1, 254);
    CPathFinder finder;
    finder.SetGrid(&grid);
    finder.StampFootprint(4, CPathFinder::kCreatureCentre, CPathFinder::kCreatureRing);
    EXPECT_EQ(grid.GetCellByte(4), 252);
    EXPECT_EQ(grid.GetCellByte(1), 254) << "blocked cells are left alone";
    const uint8_t ring = grid.GetCellByte(grid.GetNeighbour(4, 1));
    EXPECT_EQ(ring, 6);
    finder.StampFootprint(4, CPathFinder::kPlayerCentre, CPathFinder::kPlayerRing);
    EXPECT_EQ(grid.GetCellByte(4), CGrid::kCostPlayer) << "a stamped cell below 253 takes the player's mark";
    finder.StampFootprint(CGrid::kNoCell, 25, 5);
    // Cell 4 went from 240 to 252 and then to the player's mark. Neither value tells what was
    // there before, so clearing has to bring back the byte from before the first stamp and cannot
    // subtract.
    finder.ClearFootprints();
    for (uint32_t cell = 0; cell < 9; ++cell)
        EXPECT_EQ(grid.GetCellByte(cell), cell == 4 ? 240 : (cell == 1 ? 254 : 1)) << cell;
}

TEST(PathNodeList, EqualFPopsTheNewestFirst)
{
    CPathNodePool pool(4);
    CPathNodeList list;
    for (uint32_t cell : {1u, 2u, 3u})
    {
        CPathNode* node = pool.Acquire();
        node->m_nCell = cell;
        // With an estimate of 1 the totals are 6, 10 and 6 for cells 1, 2 and 3. Cells 1 and 3
        // tie, and the one inserted later comes out first.
        node->m_nG = cell == 2 ? 9 : 5;
        node->m_nH = 1;
        list.Insert(node);
    }
    EXPECT_EQ(list.PopHead()->m_nCell, 3u);
    EXPECT_EQ(list.PopHead()->m_nCell, 1u);
    EXPECT_EQ(list.PopHead()->m_nCell, 2u);
    // Taking a node off the list does not give it back to the pool; that needs a separate Release.
    EXPECT_EQ(pool.GetInUse(), 3);
    pool.Acquire();
    EXPECT_EQ(pool.Acquire(), nullptr) << "an exhausted pool gives no node";
}

TEST(PathNodePool, ReleasedNodesComeBackNewestFirstThenUntouchedOnesInOrder)
{
    CPathNodePool pool(3);
    CPathNode* a = pool.Acquire();
    CPathNode* b = pool.Acquire();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(a->m_nCell, CGrid::kNoCell);
    EXPECT_EQ(a->m_pParent, nullptr);
    EXPECT_EQ(a->m_nG, 0);
    a->m_nCell = 7;
    a->m_pNext = b;
    // The cell and the link were changed on purpose. Acquire has to clear them again, or a reused
    // node would drag an old list along.
    pool.Release(a);
    EXPECT_EQ(pool.Acquire(), a) << "a released node before an untouched one";
    EXPECT_EQ(a->m_pNext, nullptr);
    EXPECT_EQ(a->m_nCell, CGrid::kNoCell);
    CPathNode* c = pool.Acquire();
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(pool.GetTouched(), 3);
    EXPECT_EQ(pool.Acquire(), nullptr);
    // Releasing b and then c makes c the newest, so the two come back in reverse order.
    pool.Release(b);
    pool.Release(c);
    EXPECT_EQ(pool.Acquire(), c);
    EXPECT_EQ(pool.Acquire(), b);
    EXPECT_EQ(pool.GetInUse(), 3);

    for (int32_t capacity : {0, -5})
    {
        CPathNodePool empty(capacity);
        EXPECT_EQ(empty.GetCapacity(), 0);
        EXPECT_EQ(empty.Acquire(), nullptr);
    }
}

// Searches on a grid of ten by ten, where a cell's number is row * 10 + column. Cells cost 1 until
// a test changes them.
class PathSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_grid.Create(10, 10, 1.0f, 0, 0, nullptr), 1);
        m_finder.SetGrid(&m_grid);
    }
    // Answers 0xFF when StartSearch refuses the request, and the code of Search otherwise. A
    // budget or limit of -1 means none. Take care with the order: this method takes the budget
    // first, while StartSearch takes the limit first.
    uint8_t Run(uint32_t start, uint32_t goal, int32_t budget = -1, int32_t limit = -1)
    {
        Vector goalPoint = m_grid.GetCellCenter(goal);
        if (m_finder.StartSearch(start, goal, goalPoint, 0xFFFFFFFFu, m_request, limit, budget) == 0)
            return 0xFF;
        return m_finder.Search(m_request);
    }
    std::vector<uint32_t> Path() const
    {
        std::vector<uint32_t> cells;
        for (CPathNode* node = m_request.m_Path.m_pHead; node != nullptr; node = node->m_pNext)
            cells.push_back(node->m_nCell);
        return cells;
    }

    // The finder points at the grid, and the request's path is made of nodes from the finder's
    // pool. Members are destroyed in reverse order, so neither outlives what it points to.
    CGrid m_grid;
    CPathFinder m_finder;
    CPathRequest m_request;
};

TEST_F(PathSearch, AStraightLineOfCostOneCellsNeedsNoSearch)
{
    EXPECT_EQ(Run(0, 9), CPathFinder::kFound);
    // An empty path together with kFound means that the goal can be reached in a straight line.
    // Callers must go by the code and not by the length.
    EXPECT_TRUE(Path().empty());
    EXPECT_EQ(m_finder.GetPool().GetInUse(), 0);
}

TEST_F(PathSearch, APathGoesAroundBlockedCellsAndKeepsItsNodesUntilReset)
{
    // A wall across column 5, open only in the top row.
    for (uint32_t row = 0; row < 9; ++row)
        m_grid.SetCellByte(row * 10 + 5, CGrid::kCostBlocked);
    ASSERT_EQ(Run(2, 8), CPathFinder::kFound);
    const std::vector<uint32_t> path = Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), 8u);
    EXPECT_EQ(m_request.m_Path.m_nCount, int32_t(path.size()));
    bool passedTop = false;
    for (uint32_t cell : path)
    {
        EXPECT_NE(m_grid.GetCellByte(cell), CGrid::kCostBlocked) << cell;
        passedTop = passedTop || cell / 10 == 9;
    }
    EXPECT_TRUE(passedTop);
    // Only the path's own nodes are still taken; those of the open and closed lists went back when
    // the search ended.
    EXPECT_EQ(m_finder.GetPool().GetInUse(), int32_t(path.size()));
    m_finder.ResetRequest(m_request);
    EXPECT_EQ(m_finder.GetPool().GetInUse(), 0);
}

TEST_F(PathSearch, BudgetZeroStopsAfterTheFirstExpansionWithTheStartCell)
{
    // A dearer cell on the line keeps the shortcut for straight lines from answering, so a real
    // search begins and meets the budget.
    m_grid.SetCellByte(4, 2);
    ASSERT_EQ(Run(0, 9, 0), CPathFinder::kTimedOut);
    EXPECT_EQ(Path(), std::vector<uint32_t>{0});
    EXPECT_EQ(m_finder.GetLastExpansions(), 1);
}

TEST_F(PathSearch, UnreachableGoalsAndCellsOffTheGridFail)
{
    m_grid.SetCellByte(99, CGrid::kCostBlocked);
    EXPECT_EQ(Run(0, 99), CPathFinder::kNoPath);
    EXPECT_EQ(m_finder.GetPool().GetInUse(), 0);
    EXPECT_EQ(Run(0, 100), 0xFF);
    EXPECT_EQ(Run(CGrid::kNoCell, 3), 0xFF);
    EXPECT_EQ(m_finder.Search(m_request), CPathFinder::kNoPath) << "a search never set up fails";
    // Walled in: the open list runs dry.
    for (int32_t d = 0; d < 6; ++d)
        m_grid.SetCellByte(m_grid.GetNeighbour(55, d), CGrid::kCostBlocked);
    EXPECT_EQ(Run(55, 0), CPathFinder::kNoPath);
    // A node limit reached ends the search.
    m_grid.SetCellByte(3, 9);
    // Cell 3 was made dearer just above for the same reason: without it the straight line would
    // succeed before the limit of 3 could matter.
    EXPECT_EQ(Run(0, 9, -1, 3), CPathFinder::kNoPath);
}

// Without a node limit or a time budget a search still ends: a walled-in goal on a grid far larger than
// the node pool fails once the pool runs dry, and the nodes go back.
TEST(PathSearchBounds, AnUnreachableGoalOnAHugeGridEndsWithoutALimit)
{
    CGrid grid;
    ASSERT_EQ(grid.Create(256, 256, 1.0f, 0, 0, nullptr), 1);
    // Row 200, column 200 lies well inside the grid, so all six neighbours exist and the ring
    // around the goal is closed.
    const uint32_t goal = 200 * 256 + 200;
    for (int32_t d = 0; d < 6; ++d)
        grid.SetCellByte(grid.GetNeighbour(goal, d), CGrid::kCostBlocked);
    CPathFinder finder;
    finder.SetGrid(&grid);
    CPathRequest request;
    Vector goalPoint = grid.GetCellCenter(goal);
    ASSERT_NE(finder.StartSearch(0, goal, goalPoint, 0xFFFFFFFFu, request, -1, -1), 0);
    EXPECT_EQ(finder.Search(request), CPathFinder::kNoPath);
    // Proves that the search really ran and was not turned down at the start.
    EXPECT_GT(finder.GetLastExpansions(), 0);
    EXPECT_LE(finder.GetLastExpansions(), CPathFinder::kMaxExpansions);
    EXPECT_EQ(finder.GetPool().GetInUse(), 0);
}
