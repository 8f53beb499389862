// Grass types and grass objects: blade counts from face area and density, the type table's growth and
// normalisation, the far range, the bins over a room's grass bounds, and the blades built from the faces and
// bent by the wind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/crt/crt.h"
#include "render/d3drender_fixture.h"
#include "scene/animinstance.h"
#include "scene/grass.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"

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

// ---- Blades: built through the recording device's buffer pool

namespace
{

class GrassBladeTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        GrassRecord record;
        std::strcpy(record.textureName, "grass01");
        record.density = 1.0f;
        record.size = 0.5f;
        SetupGrass(0, record);
        record.density = 0.1f;
        SetupGrass(1, record);
    }
    void TearDown() override
    {
        ClearGrassTypes();
        g_fGrassRangeSq = 900.0f;
        D3DRenderFixture::TearDown();
    }
    // A right triangle of the given area on the ground.
    static void AddTriangle(GrassObject& grass, int32_t material, float area, float x = 0.0f)
    {
        GrassFaceRef face;
        face.surfaceMaterial = material;
        const float side = std::sqrt(2.0f * area);
        grass.AddFace(face, {x, 0, 0}, {x + side, 0, 0}, {x, side, 0});
    }
};

TEST_F(GrassBladeTest, ReleasedAndRebuiltBuffersGiveTheSameBlades)
{
    GrassObject grass(nullptr, false);
    AddTriangle(grass, 0, 6.0f);
    AddTriangle(grass, 0, 3.0f, 10.0f);
    grass.Finalise();
    ASSERT_EQ(grass.GetBladeTotal(), 9);
    grass.Prepare();
    ASSERT_TRUE(grass.GetFlags() & kGrassBuffersBuilt);
    EXPECT_NE(grass.GetPositionBuffer(), -1);
    EXPECT_EQ(grass.GetVertexStride(), 20);
    const std::vector<float> first = grass.GetPositionCopy();
    const std::vector<float> firstAttributes = grass.GetAttributeCopy();
    ASSERT_EQ(first.size(), 9u * 12u);
    ASSERT_EQ(firstAttributes.size(), 9u * 4u * 2u);
    // Every blade stands upright on its face: feet at z 0, tops at its size (0.5 +- 20 %).
    for (size_t blade = 0; blade < 9; ++blade)
    {
        EXPECT_EQ(first[blade * 12 + 2], 0.0f);
        EXPECT_GE(first[blade * 12 + 8], 0.4f - 1e-6f);
        EXPECT_LE(first[blade * 12 + 8], 0.6f + 1e-6f);
    }
    // Other users of the generator in between change nothing.
    crt::rand();
    grass.ReleaseBuffers();
    EXPECT_FALSE(grass.GetFlags() & kGrassBuffersBuilt);
    EXPECT_TRUE(grass.GetPositionCopy().empty());
    EXPECT_EQ(grass.GetPositionBuffer(), -1);
    grass.Prepare();
    EXPECT_EQ(grass.GetPositionCopy(), first);
    EXPECT_EQ(grass.GetAttributeCopy(), firstAttributes);
}

TEST_F(GrassBladeTest, SparseFacesGrowClumpsAroundTheirFirstBlade)
{
    GrassObject grass(nullptr, false);
    // Density 0.1 is below the sparse level: 10 blades on 100 units, clumps of 4 within radius 1.
    AddTriangle(grass, 1, 100.0f);
    grass.Finalise();
    ASSERT_EQ(grass.GetBladeTotal(), 10);
    grass.Prepare();
    const std::vector<float>& p = grass.GetPositionCopy();
    auto foot = [&](int blade)
    {
        const float* v = &p[size_t(blade) * 12];
        return Vector{(v[0] + v[3]) / 2, (v[1] + v[4]) / 2, 0};
    };
    // Blades 1-3 lie within the clump radius (plus the blade's half width) of blade 0's centre; so do 5-7
    // of blade 4's, and 9 of blade 8's (8 + 2 <= 10 starts a third clump).
    for (int start : {0, 4, 8})
        for (int member = start + 1; member < start + 4 && member < 10; ++member)
            EXPECT_LE(Vector::Length(foot(member) - foot(start)), 1.0f + 0.61f) << member;
}

TEST_F(GrassBladeTest, ABentBladeSwingsBackUpright)
{
    std::unique_ptr<Scene> scene(CreateScene("scene"));
    GrassObject grass(nullptr, false);
    AddTriangle(grass, 0, 1.0f);
    grass.Finalise();
    grass.Prepare();
    ASSERT_EQ(grass.GetBladeTotal(), 1);
    g_fEngineFrameTime = 0.05f;
    const std::vector<float> upright = grass.GetPositionCopy();
    // No wind and no push: an upright blade does not move.
    grass.Animate(scene.get());
    EXPECT_EQ(grass.GetPositionCopy(), upright);
    // Wind along x bends the top (c2 and c3) and never the feet or any z.
    scene->GetWindField().SetVector({3.0f, 0.0f, 0.0f});
    grass.Animate(scene.get());
    const std::vector<float>& bent = grass.GetPositionCopy();
    ASSERT_EQ(bent.size(), 12u);
    for (int i : {0, 1, 2, 3, 4, 5, 8, 11})
        EXPECT_EQ(bent[size_t(i)], upright[size_t(i)]) << i;
    EXPECT_GT(bent[9], upright[9]);
    EXPECT_GT(bent[6], upright[6]);
    const float lean = bent[9] - upright[9];
    // Wind gone: the top swings back toward its foot.
    scene->GetWindField().SetVector({0.0f, 0.0f, 0.0f});
    grass.Animate(scene.get());
    EXPECT_LT(std::fabs(grass.GetPositionCopy()[9] - upright[9]), lean);
}

} // namespace
