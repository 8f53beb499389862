// Grass types and the collecting side of grass objects: blade counts from face area and density, the type
// table's growth and normalisation, the far range, and the bins over a room's grass bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "scene/grass.h"
#include "scene/performancesettings.h"

namespace
{

class GrassTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ClearGrassTypes();
        g_fGrassRangeSq = 900.0f;
        SetGrassBinSize(GetDefaultGrassBinSize());
    }

    static GrassRecord Kind(float density, float farSq = 900.0f)
    {
        GrassRecord record;
        std::strcpy(record.textureName, "grass01");
        record.density = density;
        record.size = 0.5f;
        record.farDistanceSq = farSq;
        return record;
    }
};

TEST_F(GrassTest, TypesGrowToTheIdSpreadTheirQuadrantsAndOnlyRaiseTheRange)
{
    EXPECT_FALSE(HasGrass(0)) << "no types at start";
    GrassRecord record = Kind(1.0f, 2500.0f);
    for (float& p : record.probabilities)
        p = 1.0f;
    record.sparseLevel = 9.0f;
    record.clumpSize = 9;
    SetupGrass(5, record);
    ASSERT_EQ(g_aGrassTypes.count, 6);
    for (int id : {-1, 0, 4, 6})
        EXPECT_FALSE(HasGrass(id)) << id;
    EXPECT_TRUE(HasGrass(5));
    const GrassRecord& made = g_aGrassTypes[5];
    for (float p : made.probabilities)
        EXPECT_FLOAT_EQ(p, 0.25f);
    EXPECT_STREQ(made.textureName, "grass01");
    EXPECT_FLOAT_EQ(made.sparseLevel, 0.5f) << "clumping is not taken from the record";
    EXPECT_EQ(made.clumpSize, 4);
    EXPECT_FLOAT_EQ(g_fGrassRangeSq, 2500.0f);
    EXPECT_FLOAT_EQ(g_aGrassTypes[0].farDistanceSq, 900.0f) << "defaults read the range when made";

    GrassRecord halves = Kind(1.0f, 400.0f);
    halves.probabilities[0] = halves.probabilities[1] = 0.5f;
    halves.probabilities[2] = halves.probabilities[3] = 0.0f;
    SetupGrass(1, halves);
    EXPECT_FLOAT_EQ(g_aGrassTypes[1].probabilities[1], 0.5f);
    EXPECT_FLOAT_EQ(g_aGrassTypes[1].probabilities[3], 0.0f);
    EXPECT_FLOAT_EQ(g_fGrassRangeSq, 2500.0f) << "a nearer range never lowers it";

    ResetGrass();
    EXPECT_FALSE(HasGrass(5));
}

TEST_F(GrassTest, AFaceGetsItsAreaTimesDensityInBladesToTheNearestEven)
{
    SetupGrass(1, Kind(1.0f));
    struct Case
    {
        float legX, legY; // a right triangle's legs: area legX x legY / 2
        int blades;       // 0: dropped
    } cases[] = {{1.4f, 1.0f, 1}, {0.6f, 1.0f, 0}, {5.0f, 1.0f, 2}, {7.0f, 1.0f, 4}, {2.0f, 2.0f, 2}};
    for (const Case& c : cases)
    {
        GrassObject grass(nullptr, true);
        EXPECT_EQ(grass.GetFlags() & kGrassLightmapped, 0) << "no mesh, no lightmap";
        GrassFaceRef face;
        face.surfaceMaterial = 1;
        grass.AddFace(face, {0, 0, 0}, {c.legX, 0, 0}, {0, c.legY, 0});
        EXPECT_EQ(grass.GetType(), 1) << "the first face sets the type, kept or not";
        EXPECT_EQ(grass.GetBladeTotal(), c.blades) << c.legX << " x " << c.legY;
        EXPECT_EQ(grass.GetFaces().count, c.blades > 0 ? 1 : 0);
    }
    // A material outside the table grows nothing.
    GrassObject stray(nullptr, false);
    GrassFaceRef face;
    face.surfaceMaterial = 7;
    stray.AddFace(face, {0, 0, 0}, {100, 0, 0}, {0, 100, 0});
    EXPECT_EQ(stray.GetBladeTotal(), 0);
}

TEST_F(GrassTest, BoundsCentreAndRadiusCoverEveryKeptFace)
{
    SetupGrass(0, Kind(1.0f));
    GrassObject grass(nullptr, false);
    GrassFaceRef face;
    grass.AddFace(face, {0, 0, 1}, {2, 0, 1}, {0, 2, 1});
    grass.AddFace(face, {4, 0, 1}, {6, 0, 3}, {4, 2, 1});
    grass.Finalise();
    EXPECT_NE(grass.GetFlags() & kGrassBoundsSet, 0);
    EXPECT_EQ(grass.GetBoundsMin(), (Vector{0, 0, 1}));
    EXPECT_EQ(grass.GetBoundsMax(), (Vector{6, 2, 3}));
    EXPECT_EQ(grass.GetCentre(), (Vector{3, 1, 2}));
    EXPECT_FLOAT_EQ(grass.GetRadius(), 0.5f * std::sqrt(36.0f + 4.0f + 4.0f));
    EXPECT_EQ(grass.GetBladeTotal(), 2 + 3) << "the sloped face has an area of 2 x sqrt(2)";
}

TEST_F(GrassTest, BinsCoverTheBoundsInCellsOfTheBinSize)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector lo, hi;
        int columns, rows;
    } cases[] = {
        {{0, 0, 0}, {30, 10, 0}, 3, 1},               // 30 / 12.6 and 10 / 12.6, rounded up
        {{0, 0, 0}, {0, 10, 0}, 0, 1},                // no extent along x
        {{1e5f, 1e5f, 1e5f}, {-1e5f, -1e5f, 0}, 0, 0}, // empty bounds
        {{0, 0, 0}, {nan, 10, 0}, 0, 0},              // not a number
        {{-1e7f, -1e7f, 0}, {1e7f, 1e7f, 0}, 0, 0},   // too many cells
    };
    for (const Case& c : cases)
    {
        GrassBins bins;
        BuildGrassBins(c.lo, c.hi, bins);
        EXPECT_EQ(bins.columns, c.columns) << c.hi.x;
        EXPECT_EQ(bins.rows, c.rows) << c.hi.x;
        EXPECT_EQ(bins.cells.size(), size_t(c.columns) * size_t(c.rows));
    }
    SetGrassBinSize(5.0f);
    GrassBins bins;
    BuildGrassBins({0, 0, 0}, {30, 10, 0}, bins);
    EXPECT_EQ(bins.columns, 6);
    EXPECT_EQ(bins.rows, 2);
    EXPECT_FLOAT_EQ(GetDefaultGrassBinSize(), 12.6f);
}

} // namespace
