// The path finder's answers on many generated grids, recorded from the search as it was when its open list
// was a sorted linked list: every result code, expansion count, path and pool count must stay the same
// whatever the lists are made of. The grids mix step costs, blocked cells, cells marked as the player's,
// walls with gaps (whose estimate makes the search reopen closed cells), node limits, and pools that other
// requests have nearly used up.
#include "world/hexgrid.h"
#include "world/pathfinder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// A small generator of our own, so that the grids never change with the standard library.
class PathCaseRandom
{
public:
    // The arithmetic is unsigned and wraps modulo 2^32 on every platform alike. The multiplication
    // spreads neighbouring seeds, so that seeds 1 and 2 do not begin with nearly the same state.
    explicit PathCaseRandom(uint32_t seed) : m_nState(seed * 2654435761u + 12345u) {}
    // Gives a value from 0 to bound - 1, so bound must not be 0. The low eight bits are dropped
    // because the lowest bits of such a generator repeat after a few steps; bit 0 merely
    // alternates. Changing a constant here changes the generated grids and makes the recorded
    // table worthless.
    uint32_t Next(uint32_t bound)
    {
        m_nState = m_nState * 1664525u + 1013904223u;
        return (m_nState >> 8) % bound;
    }

private:
    uint32_t m_nState;
};

struct PathCase
{
    int32_t m_nRows = 0;
    int32_t m_nColumns = 0;
    // One cost per cell, row by row: row * columns + column gives both the place in this list and
    // the cell's number.
    std::vector<uint8_t> m_aCosts;
    uint32_t m_nStart = 0;
    uint32_t m_nGoal = 0;
    // -1 sets no limit.
    int32_t m_nNodeLimit = -1;
    // Nodes other requests hold while this search runs.
    int32_t m_nHeld = 0;
};

// Long walls with narrow gaps and some dearer ground across a grid `side` cells a side, searched corner to
// corner: the estimate misleads the search at every wall, so it reopens cells thousands of times.
PathCase MakeWalledPathCase(uint32_t seed, int32_t side)
{
    PathCaseRandom random(seed);
    PathCase c;
    c.m_nRows = side;
    c.m_nColumns = side;
    c.m_aCosts.assign(size_t(side * side), 0);
    // Walls stand at columns 16, 40 and so on, and stop short of the last eight columns, which
    // keeps both corners clear. A side of 40 gets one wall, a side of 56 gets two.
    for (int32_t wall = 16; wall < side - 8; wall += 24)
    {
        // The gap begins between row 10 and row side - 11 and is four rows high, so it never
        // touches the top or bottom edge, where the start and the goal lie. The side has to be
        // greater than 20, or the bound passed to Next would be 0 or wrap round. With side 40 the
        // gap begins at rows 10 to 29.
        const int32_t gap = int32_t(random.Next(uint32_t(side - 20))) + 10;
        for (int32_t row = 0; row < side; ++row)
            if (row < gap || row > gap + 3)
                c.m_aCosts[size_t(row * side + wall)] = 255;
    }
    // One draw for every sixteen cells, 100 for a side of 40. The same cell can be drawn twice,
    // and only cells still at 0 are changed, so no draw can open a hole in a wall.
    for (int32_t i = 0; i < side * side / 16; ++i)
    {
        const uint32_t cell = random.Next(uint32_t(side * side));
        if (c.m_aCosts[cell] == 0)
            c.m_aCosts[cell] = 4;
    }
    c.m_nStart = 0;
    c.m_nGoal = uint32_t(side * side - 1);
    return c;
}

// Builds the grid for a seed; seeds above 1000 give the large walled ones. The order and number of
// draws belong to the recorded results: adding, removing or swapping a call to Next shifts all
// values after it, and the table no longer fits.
PathCase MakePathCase(uint32_t seed)
{
    // The side runs from 40 to 72 in steps of 8: seed 1003 leaves a remainder of 3 and gets 64,
    // seed 1005 leaves 0 and gets 40.
    if (seed > 1000)
        return MakeWalledPathCase(seed, int32_t(40 + (seed % 5) * 8));
    PathCaseRandom random(seed);
    PathCase c;
    const bool walls = seed % 4 == 3;
    // Rows and columns each lie between 4 and 63 with walls and between 4 and 39 without.
    c.m_nRows = int32_t(4 + random.Next(walls ? 60 : 36));
    c.m_nColumns = int32_t(4 + random.Next(walls ? 60 : 36));
    const uint32_t count = uint32_t(c.m_nRows * c.m_nColumns);
    c.m_aCosts.assign(count, 0);
    // The share of blocked cells in percent, 0 to 29.
    const uint32_t blocked = random.Next(30);
    for (uint32_t cell = 0; cell < count; ++cell)
    {
        // One roll decides the kind of cell. With blocked at 20, rolls 0 to 19 block it, 20 and 21
        // give 253, 22 to 49 give a random cost, and 50 to 99 leave it at 0. The cost takes a
        // second draw, so the number of draws depends on the rolls.
        const uint32_t roll = random.Next(100);
        if (roll < blocked)
            c.m_aCosts[cell] = 255;
        else if (roll < blocked + 2)
            c.m_aCosts[cell] = 253;
        else if (roll < blocked + 30)
            c.m_aCosts[cell] = uint8_t(random.Next(seed % 5 == 0 ? 250 : 9));
    }
    if (walls)
    {
        // Walls at columns 5, 12, 19 and so on. A grid of seven columns or fewer gets none.
        for (int32_t wall = 5; wall < c.m_nColumns - 2; wall += 7)
        {
            const int32_t gap = int32_t(random.Next(uint32_t(c.m_nRows)));
            // Two rows stay open, or one when the gap falls on the last row. Cells in the gap keep
            // what the rolls gave them, which may be blocked, so a wall can turn out to have no
            // way through.
            for (int32_t row = 0; row < c.m_nRows; ++row)
                if (row < gap || row > gap + 1)
                    c.m_aCosts[uint32_t(row * c.m_nColumns + wall)] = 255;
        }
    }
    // Nothing keeps the start or the goal off blocked cells or apart from each other; such grids
    // are recorded like the rest.
    c.m_nStart = random.Next(count);
    // Every third seed aims at one of the last three cells. The other seeds take a further draw,
    // which the first kind skips.
    c.m_nGoal = seed % 3 == 0 ? count - 1 - c.m_nStart % 3 : random.Next(count);
    // Limits from 5 to 304 nodes.
    if (seed % 7 == 2)
        c.m_nNodeLimit = int32_t(5 + random.Next(300));
    // Leaves between 20 and 419 free nodes for the search, so it may run out of them before it
    // reaches the goal.
    if (seed % 11 == 5)
        c.m_nHeld = CPathFinder::kNodePoolSize - int32_t(20 + random.Next(400));
    return c;
}

// What one search gave. The order of the members is the order of the values in the recorded table,
// so the two have to change together.
struct PathOutcome
{
    int32_t m_nCode = 0;
    int32_t m_nExpansions = 0;
    int32_t m_nInUse = 0;
    int32_t m_nLength = 0;
    uint32_t m_nPathHash = 0;
};

// Runs one case on a finder of its own and returns what can be compared. The checks inside are
// EXPECT and not ASSERT, because the fatal form cannot be used in a function that returns a value.
PathOutcome RunPathCase(const PathCase& c)
{
    CGrid grid;
    EXPECT_EQ(grid.Create(c.m_nRows, c.m_nColumns, 1.0f, 0.0f, 0.0f, c.m_aCosts.data()), 1);
    CPathFinder finder;
    finder.SetGrid(&grid);
    std::vector<CPathNode*> held;
    // Taken before the search starts, so that it finds only the rest of the pool. They have to be
    // given back below for the last check to reach 0.
    for (int32_t i = 0; i < c.m_nHeld; ++i)
        held.push_back(finder.GetPool().Acquire());
    CPathRequest request;
    Vector goal = grid.GetCellCenter(c.m_nGoal);
    PathOutcome outcome;
    // No time budget is set, so the results do not depend on how fast the machine is. A refused
    // start is recorded as -1, apart from the codes of Search.
    if (finder.StartSearch(c.m_nStart, c.m_nGoal, goal, 0xFFFFFFFFu, request, c.m_nNodeLimit, -1) == 0)
        outcome.m_nCode = -1;
    else
        outcome.m_nCode = finder.Search(request);
    outcome.m_nExpansions = finder.GetLastExpansions();
    // Without the held nodes, what remains is what this request still keeps, which after a found
    // path should be the path's nodes.
    outcome.m_nInUse = finder.GetPool().GetInUse() - c.m_nHeld;
    // Folds the cell numbers into one value in the manner of FNV-1a, but a whole number at a time
    // and not byte by byte. The order of the cells matters, so a path of the same length through
    // other cells shows up as well.
    uint32_t hash = 2166136261u;
    for (const CPathNode* node = request.m_Path.m_pHead; node != nullptr; node = node->m_pNext)
    {
        hash = (hash ^ node->m_nCell) * 16777619u;
        ++outcome.m_nLength;
    }
    outcome.m_nPathHash = hash;
    EXPECT_EQ(request.m_Path.m_nCount, outcome.m_nLength);
    // Whatever the result, a finished search must have emptied its open and closed lists.
    EXPECT_EQ(request.m_Open.m_pHead, nullptr);
    EXPECT_EQ(request.m_Closed.m_pHead, nullptr);
    // Resetting gives the path's nodes back to the pool, so the path has to be counted and hashed
    // before this.
    finder.ResetRequest(request);
    for (CPathNode* node : held)
        finder.GetPool().Release(node);
    EXPECT_EQ(finder.GetPool().GetInUse(), 0);
    return outcome;
}

// seed, code, expansions, nodes left in use (the path's), path length, hash of the path's cells.
struct RecordedPath
{
    uint32_t m_nSeed;
    PathOutcome m_Outcome;
};

// Code 0 is a found path and 3 is no path. Seed 4, for instance, found a path of 16 nodes after
// 206 expansions. A path without nodes keeps the hash's starting value, 0x811C9DC5, as seed 14
// does: it was found without expanding a cell, as happens on a clear straight line.
const RecordedPath kRecordedPaths[] = {
    {1, {0, 8, 3, 3, 0xEB6D3719u}},
    {2, {3, 4, 0, 0, 0x811C9DC5u}},
    {3, {0, 11, 2, 2, 0xFF3DC5B8u}},
    {4, {0, 206, 16, 16, 0x2C546CBFu}},
    {5, {3, 198, 0, 0, 0x811C9DC5u}},
    {6, {0, 37, 10, 10, 0x1E197554u}},
    {7, {0, 335, 25, 25, 0x1CC12B14u}},
    {8, {0, 2, 1, 1, 0x1D0C82E7u}},
    {9, {3, 52, 0, 0, 0x811C9DC5u}},
    {10, {0, 71, 5, 5, 0xB12E9807u}},
    {11, {0, 243, 15, 15, 0x1B70FD2Eu}},
    {12, {0, 8, 1, 1, 0x080C61D8u}},
    {13, {0, 17, 3, 3, 0x159E7F90u}},
    {14, {0, 0, 0, 0, 0x811C9DC5u}},
    {15, {0, 15, 4, 4, 0xA05D1FCDu}},
    {16, {0, 38, 8, 8, 0x20860ABCu}},
    {17, {0, 19, 4, 4, 0x45EBDD51u}},
    {18, {0, 68, 7, 7, 0x27A67C25u}},
    {19, {0, 25, 5, 5, 0x363603C8u}},
    {20, {0, 6, 4, 4, 0xB9BEFC6Bu}},
    {21, {3, 26, 0, 0, 0x811C9DC5u}},
    {22, {0, 15, 5, 5, 0xA25823F0u}},
    {23, {3, 226, 0, 0, 0x811C9DC5u}},
    {24, {3, 0, 0, 0, 0x811C9DC5u}},
    {25, {0, 92, 12, 12, 0x474B1CA7u}},
    {26, {0, 28, 4, 4, 0x1E9BC6A8u}},
    {27, {3, 0, 0, 0, 0x811C9DC5u}},
    {28, {0, 6, 3, 3, 0x507AF150u}},
    {29, {0, 100, 7, 7, 0xFF510E40u}},
    {30, {0, 0, 0, 0, 0x811C9DC5u}},
    {31, {0, 215, 16, 16, 0x48C45D12u}},
    {32, {0, 41, 12, 12, 0x548283EBu}},
    {33, {0, 119, 14, 14, 0x1F602D01u}},
    {34, {0, 28, 6, 6, 0x78F7CA5Bu}},
    {35, {0, 265, 21, 21, 0xB67DB168u}},
    {36, {0, 102, 11, 11, 0xC9D558A1u}},
    {37, {0, 30, 9, 9, 0xF59577EAu}},
    {38, {0, 42, 7, 7, 0x4D81B085u}},
    {39, {0, 384, 18, 18, 0xAA192C3Au}},
    {40, {0, 29, 2, 2, 0x5867FD08u}},
    {41, {3, 0, 0, 0, 0x811C9DC5u}},
    {42, {0, 45, 9, 9, 0xD2655DBCu}},
    {43, {0, 236, 19, 19, 0x6111ECD9u}},
    {44, {0, 0, 0, 0, 0x811C9DC5u}},
    {45, {0, 10, 6, 6, 0x744856F6u}},
    {46, {0, 118, 9, 9, 0xC09D64DBu}},
    {47, {0, 661, 31, 31, 0xC6013CE4u}},
    {48, {3, 0, 0, 0, 0x811C9DC5u}},
    {49, {3, 0, 0, 0, 0x811C9DC5u}},
    {50, {0, 16, 5, 5, 0x5D3396CAu}},
    {51, {3, 0, 0, 0, 0x811C9DC5u}},
    {52, {3, 0, 0, 0, 0x811C9DC5u}},
    {53, {0, 25, 4, 4, 0xAF08AA6Du}},
    {54, {0, 19, 3, 3, 0xF57E9FB3u}},
    {55, {0, 66, 7, 7, 0xA8EB3913u}},
    {56, {0, 6, 4, 4, 0x30A4D2CCu}},
    {57, {3, 0, 0, 0, 0x811C9DC5u}},
    {58, {0, 26, 8, 8, 0x47623F47u}},
    {59, {0, 19, 10, 10, 0xB4DC478Du}},
    {60, {3, 103, 0, 0, 0x811C9DC5u}},
    {61, {0, 73, 12, 12, 0x467BCE8Fu}},
    {62, {0, 11, 4, 4, 0x84834EC6u}},
    {63, {3, 0, 0, 0, 0x811C9DC5u}},
    {64, {0, 25, 9, 9, 0xAF576975u}},
    {65, {3, 0, 0, 0, 0x811C9DC5u}},
    {66, {0, 57, 14, 14, 0x3CF1576Eu}},
    {67, {0, 89, 9, 9, 0x152A2EB2u}},
    {68, {0, 47, 7, 7, 0x12FAAAE1u}},
    {69, {0, 3, 2, 2, 0xEE5A62B3u}},
    {70, {0, 18, 7, 7, 0xD420DF75u}},
    {71, {3, 0, 0, 0, 0x811C9DC5u}},
    {72, {0, 46, 9, 9, 0xF013066Cu}},
    {73, {0, 11, 4, 4, 0x83C24485u}},
    {74, {0, 9, 4, 4, 0x3F51DC91u}},
    {75, {3, 373, 0, 0, 0x811C9DC5u}},
    {76, {0, 16, 4, 4, 0xEBA70B29u}},
    {77, {0, 125, 16, 16, 0x1BADE608u}},
    {78, {3, 0, 0, 0, 0x811C9DC5u}},
    {79, {0, 31, 9, 9, 0x1A7DA9F7u}},
    {80, {3, 0, 0, 0, 0x811C9DC5u}},
    {81, {0, 112, 10, 10, 0x905420F6u}},
    {82, {0, 28, 3, 3, 0x93CCBB80u}},
    {83, {0, 37, 4, 4, 0x7779F755u}},
    {84, {0, 73, 6, 6, 0xDBD20568u}},
    {85, {0, 28, 7, 7, 0x568DEDD2u}},
    {86, {3, 54, 0, 0, 0x811C9DC5u}},
    {87, {0, 1001, 25, 25, 0x0D694C95u}},
    {88, {0, 47, 12, 12, 0xDA6E3F08u}},
    {89, {3, 0, 0, 0, 0x811C9DC5u}},
    {90, {0, 210, 21, 21, 0x108938FDu}},
    {91, {0, 364, 20, 20, 0xAA21DCE0u}},
    {92, {0, 87, 8, 8, 0x04B990E9u}},
    {93, {0, 121, 12, 12, 0x3EA8DFEAu}},
    {94, {0, 10, 5, 5, 0x0CA335B7u}},
    {95, {0, 135, 11, 11, 0x1C7F540Eu}},
    {96, {0, 86, 6, 6, 0x8C2BB9E1u}},
    {97, {0, 226, 9, 9, 0x7A4EFAAFu}},
    {98, {0, 51, 5, 5, 0x1A41FD7Du}},
    {99, {3, 0, 0, 0, 0x811C9DC5u}},
    {100, {0, 11, 4, 4, 0x42DEC131u}},
    {101, {0, 135, 15, 15, 0xC34845ECu}},
    {102, {0, 38, 6, 6, 0x3B6B9BAAu}},
    {103, {0, 35, 9, 9, 0x0B25B5DDu}},
    {104, {0, 27, 5, 5, 0xD659F1A7u}},
    {105, {0, 13, 2, 2, 0xAC91CF4Bu}},
    {106, {3, 0, 0, 0, 0x811C9DC5u}},
    {107, {3, 0, 0, 0, 0x811C9DC5u}},
    {108, {0, 314, 8, 8, 0x2B841EA1u}},
    {109, {3, 32, 0, 0, 0x811C9DC5u}},
    {110, {3, 0, 0, 0, 0x811C9DC5u}},
    {111, {0, 8, 3, 3, 0xE6C69D10u}},
    {112, {0, 6, 2, 2, 0xADE5FFECu}},
    {113, {0, 12, 6, 6, 0x822538AFu}},
    {114, {0, 54, 9, 9, 0x0275FCA1u}},
    {115, {3, 0, 0, 0, 0x811C9DC5u}},
    {116, {0, 119, 9, 9, 0xA5FE4A34u}},
    {117, {0, 13, 3, 3, 0x08B98E32u}},
    {118, {0, 77, 4, 4, 0x3D6CBDF4u}},
    {119, {3, 0, 0, 0, 0x811C9DC5u}},
    {120, {0, 32, 6, 6, 0xDCF2447Du}},
    {121, {0, 33, 8, 8, 0xD763A57Au}},
    {122, {0, 54, 7, 7, 0xC5EBEB78u}},
    {123, {3, 415, 0, 0, 0x811C9DC5u}},
    {124, {0, 48, 11, 11, 0x84C09BCAu}},
    {125, {0, 715, 8, 8, 0xA4E3C841u}},
    {126, {0, 74, 8, 8, 0x9BD28D16u}},
    {127, {0, 5, 3, 3, 0x0AF0C60Cu}},
    {128, {0, 26, 7, 7, 0x59AE9B51u}},
    {129, {0, 101, 7, 7, 0xCECB3F5Au}},
    {130, {3, 0, 0, 0, 0x811C9DC5u}},
    {131, {3, 9, 0, 0, 0x811C9DC5u}},
    {132, {0, 110, 9, 9, 0x2C7DC489u}},
    {133, {0, 49, 9, 9, 0x16F6AD4Au}},
    {134, {0, 86, 15, 15, 0xF21D1B47u}},
    {135, {3, 154, 0, 0, 0x811C9DC5u}},
    {136, {0, 48, 16, 16, 0xF2C4A782u}},
    {137, {0, 14, 6, 6, 0x3A8FB606u}},
    {138, {0, 72, 10, 10, 0x9EB54B1Bu}},
    {139, {0, 503, 41, 41, 0xF25B0A7Bu}},
    {140, {3, 0, 0, 0, 0x811C9DC5u}},
    {141, {0, 14, 3, 3, 0xD2B84A03u}},
    {142, {3, 0, 0, 0, 0x811C9DC5u}},
    {143, {3, 0, 0, 0, 0x811C9DC5u}},
    {144, {3, 198, 0, 0, 0x811C9DC5u}},
    {145, {0, 300, 13, 13, 0x1D79FC27u}},
    {146, {0, 29, 9, 9, 0x88D4D389u}},
    {147, {0, 116, 22, 22, 0x0AB338CAu}},
    {148, {3, 14, 0, 0, 0x811C9DC5u}},
    {149, {0, 154, 8, 8, 0x3FACDC96u}},
    {150, {0, 45, 8, 8, 0xA51AF64Du}},
    {151, {0, 281, 33, 33, 0x0EA4AAF5u}},
    {152, {0, 0, 0, 0, 0x811C9DC5u}},
    {153, {0, 60, 11, 11, 0x62E5BACDu}},
    {154, {0, 47, 4, 4, 0x34C27657u}},
    {155, {0, 1734, 49, 49, 0x91D8B61Du}},
    {156, {3, 2, 0, 0, 0x811C9DC5u}},
    {157, {0, 51, 13, 13, 0x8EA94EADu}},
    {158, {0, 15, 4, 4, 0x13787AB6u}},
    {159, {3, 150, 0, 0, 0x811C9DC5u}},
    {160, {0, 52, 8, 8, 0x80810588u}},
    {161, {0, 25, 5, 5, 0x1ECF3A89u}},
    {162, {0, 146, 9, 9, 0xB73B90D1u}},
    {163, {0, 7, 4, 4, 0x0EA33852u}},
    {164, {0, 110, 8, 8, 0x12BF4DAAu}},
    {165, {0, 770, 14, 14, 0xF4959862u}},
    {166, {0, 32, 8, 8, 0x8BEA041Eu}},
    {167, {0, 22, 5, 5, 0x5FA63C93u}},
    {168, {0, 293, 24, 24, 0x049D1F84u}},
    {169, {0, 16, 5, 5, 0x9036CA59u}},
    {170, {0, 14, 4, 4, 0x24DA6E93u}},
    {171, {0, 69, 7, 7, 0x0B71E8FBu}},
    {172, {0, 492, 25, 25, 0x62D1CA2Du}},
    {173, {3, 0, 0, 0, 0x811C9DC5u}},
    {174, {3, 95, 0, 0, 0x811C9DC5u}},
    {175, {0, 15, 5, 5, 0xEFAA326Cu}},
    {176, {0, 11, 7, 7, 0x8E8A1808u}},
    {177, {0, 16, 5, 5, 0xECEFCF81u}},
    {178, {0, 10, 6, 6, 0x83581C12u}},
    {179, {3, 565, 0, 0, 0x811C9DC5u}},
    {180, {0, 574, 25, 25, 0x49E9D245u}},
    {181, {0, 59, 9, 9, 0x6E7232FEu}},
    {182, {0, 0, 0, 0, 0x811C9DC5u}},
    {183, {0, 531, 26, 26, 0x38C33E4Du}},
    {184, {3, 17, 0, 0, 0x811C9DC5u}},
    {185, {0, 70, 12, 12, 0xF5800D25u}},
    {186, {0, 26, 9, 9, 0xAC8D5A16u}},
    {187, {0, 6, 3, 3, 0xCF34C048u}},
    {188, {0, 13, 7, 7, 0x2A88BFBFu}},
    {189, {0, 0, 0, 0, 0x811C9DC5u}},
    {190, {0, 6, 2, 2, 0x4B5460D9u}},
    {191, {0, 254, 24, 24, 0x18CED1CCu}},
    {192, {3, 381, 0, 0, 0x811C9DC5u}},
    {193, {0, 15, 5, 5, 0x7C898B84u}},
    {194, {0, 14, 8, 8, 0x1FF6AB4Du}},
    {195, {3, 0, 0, 0, 0x811C9DC5u}},
    {196, {0, 120, 7, 7, 0x2153F14Bu}},
    {197, {0, 170, 11, 11, 0x6DEAE888u}},
    {198, {0, 3, 2, 2, 0x2F17AD6Fu}},
    {199, {0, 192, 11, 11, 0x37F0A318u}},
    {200, {0, 31, 6, 6, 0x3E46791Eu}},
    {1001, {0, 301, 9, 9, 0x78382CBBu}},
    {1002, {0, 459, 15, 15, 0xCD497800u}},
    {1003, {0, 12921, 16, 16, 0x66101651u}},
    {1004, {0, 12733, 14, 14, 0x071C74D3u}},
    {1005, {0, 95, 10, 10, 0x0CF494A5u}},
};
} // namespace

TEST(PathSearchRecorded, GeneratedGridsGiveTheRecordedPaths)
{
    // These count the recorded rows and not the fresh results, so they guard the table itself: if
    // it is made anew and loses one of these kinds, the checks at the end fail.
    int32_t found = 0, failed = 0, reopened = 0;
    for (const RecordedPath& recorded : kRecordedPaths)
    {
        const PathCase c = MakePathCase(recorded.m_nSeed);
        const PathOutcome got = RunPathCase(c);
        const PathOutcome& want = recorded.m_Outcome;
        // EXPECT lets the loop go on after a difference, so one run names all the seeds that
        // changed.
        EXPECT_EQ(got.m_nCode, want.m_nCode) << "seed " << recorded.m_nSeed;
        EXPECT_EQ(got.m_nExpansions, want.m_nExpansions) << "seed " << recorded.m_nSeed;
        EXPECT_EQ(got.m_nInUse, want.m_nInUse) << "seed " << recorded.m_nSeed;
        EXPECT_EQ(got.m_nLength, want.m_nLength) << "seed " << recorded.m_nSeed;
        EXPECT_EQ(got.m_nPathHash, want.m_nPathHash) << "seed " << recorded.m_nSeed;
        found += want.m_nCode == CPathFinder::kFound && want.m_nLength > 0 ? 1 : 0;
        failed += want.m_nCode == CPathFinder::kNoPath ? 1 : 0;
        // More expansions than cells means that some cell was expanded more than once. Seed 1003
        // has 64 * 64 = 4096 cells and 12921 expansions. Searches that reopen cells but stay below
        // the cell count are not counted.
        reopened += want.m_nExpansions > c.m_nRows * c.m_nColumns ? 1 : 0;
    }
    // The table covers searched paths, failures and searches that reopen cells.
    EXPECT_GT(found, 20);
    EXPECT_GT(failed, 10);
    EXPECT_GT(reopened, 0);
}

// Prints the table above from the search as it stands (run by hand with --gtest_also_run_disabled_tests).
TEST(PathSearchRecorded, DISABLED_PrintTable)
{
    std::vector<uint32_t> seeds;
    // The seeds have to match the rows of the table: 1 to 200 for the mixed grids and 1001 to 1005
    // for the large walled ones.
    for (uint32_t seed = 1; seed <= 200; ++seed)
        seeds.push_back(seed);
    for (uint32_t seed = 1001; seed <= 1005; ++seed)
        seeds.push_back(seed);
    for (uint32_t seed : seeds)
    {
        const PathOutcome o = RunPathCase(MakePathCase(seed));
        // Prints a row just as the table writes it, so the output can be pasted in. Doing so
        // accepts the present behaviour as correct, so it only makes sense after an intended
        // change to the search or the grids.
        std::printf("    {%u, {%d, %d, %d, %d, 0x%08Xu}},\n", seed, o.m_nCode, o.m_nExpansions, o.m_nInUse, o.m_nLength,
                    o.m_nPathHash);
    }
}
