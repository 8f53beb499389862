#include "render/stripbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace
{

using Triangle = std::array<uint16_t, 3>;

// Rotated so the smallest index comes first: the same triangle with the same winding compares equal.
Triangle Canonical(Triangle t)
{
    while (t[0] > t[1] || t[0] > t[2])
        t = {t[1], t[2], t[0]};
    return t;
}

// The non-degenerate triangles a strip draws, with the winding the strip gives them.
std::vector<Triangle> Decode(const std::vector<uint16_t>& strip)
{
    std::vector<Triangle> out;
    for (size_t i = 2; i < strip.size(); ++i)
    {
        Triangle t = i % 2 == 0 ? Triangle{strip[i - 2], strip[i - 1], strip[i]}
                                : Triangle{strip[i - 1], strip[i - 2], strip[i]};
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
            out.push_back(Canonical(t));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Triangle> CanonicalList(const std::vector<uint16_t>& list)
{
    std::vector<Triangle> out;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        out.push_back(Canonical(Triangle{list[i], list[i + 1], list[i + 2]}));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint16_t> Build(const std::vector<uint16_t>& list)
{
    uint16_t* out = nullptr;
    uint32_t count = 0;
    const uint32_t returned = BuildTriangleStrips(uint32_t(list.size() / 3), list.data(), &count, &out, 0);
    EXPECT_EQ(returned, count);
    std::vector<uint16_t> strip(out, out + count);
    std::free(out);
    return strip;
}

// A grid of n x n quads, two same-winding triangles each.
std::vector<uint16_t> Grid(int n)
{
    std::vector<uint16_t> list;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const auto v = [n](int cx, int cy) { return uint16_t(cy * (n + 1) + cx); };
            list.insert(list.end(), {v(x, y), v(x + 1, y), v(x, y + 1)});
            list.insert(list.end(), {v(x + 1, y), v(x + 1, y + 1), v(x, y + 1)});
        }
    return list;
}

} // namespace

TEST(StripBuilder, SingleTriangleKeepsItsWindingAtCostThirty)
{
    const std::vector<uint16_t> strip = Build({7, 8, 9});
    EXPECT_EQ(strip, (std::vector<uint16_t>{9, 7, 8}));
    EXPECT_EQ(StripCost(strip.data(), uint32_t(strip.size()), 1), 30);
}

TEST(StripBuilder, NeighboursJoinWithoutDegeneratesAndSeparateTrianglesGetABridge)
{
    // Sharing the edge 1-2 walked both ways: one strip of four indices.
    const std::vector<uint16_t> pair = {0, 1, 2, 2, 1, 3};
    const std::vector<uint16_t> joined = Build(pair);
    EXPECT_EQ(joined.size(), 4u);
    EXPECT_EQ(Decode(joined), CanonicalList(pair));

    // No shared edge: a two-index bridge and a padding index so the second keeps its winding.
    const std::vector<uint16_t> apart = {0, 1, 2, 3, 4, 5};
    const std::vector<uint16_t> bridged = Build(apart);
    EXPECT_EQ(bridged.size(), 3u + 2u + 1u + 3u);
    EXPECT_EQ(Decode(bridged), CanonicalList(apart));

    // The same edge walked the same way is no neighbour: the winding would flip.
    const std::vector<uint16_t> opposite = {0, 1, 2, 1, 2, 3};
    EXPECT_EQ(Decode(Build(opposite)), CanonicalList(opposite));
}

TEST(StripBuilder, LargeMeshesDrawEveryTriangleOnceWithItsWinding)
{
    for (int n : {3, 5, 12})
    {
        const std::vector<uint16_t> list = Grid(n);
        const std::vector<uint16_t> strip = Build(list);
        EXPECT_EQ(Decode(strip), CanonicalList(list)) << n;
        // Cheaper than drawing the list, which misses on almost every vertex of a large grid.
        EXPECT_LT(StripCost(strip.data(), uint32_t(strip.size()), uint32_t(list.size() / 3)),
                  StripCost(list.data(), uint32_t(list.size()), uint32_t(list.size() / 3)))
            << n;
    }
}

TEST(StripBuilder, NothingToBuild)
{
    uint16_t* out = reinterpret_cast<uint16_t*>(uintptr_t(1));
    uint32_t count = 77;
    const uint16_t one[3] = {0, 1, 2};
    EXPECT_EQ(BuildTriangleStrips(0, one, &count, &out, 0), 0u);
    EXPECT_EQ(BuildTriangleStrips(1, nullptr, &count, &out, 0), 0u);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(out, reinterpret_cast<uint16_t*>(uintptr_t(1)));
}
