// Weapon trails: the blade and its mirror, the ribbon's side, taper and sub-steps, the draw's states, and
// the pass that holds trails back until the gobs are drawn.
#include "render/weapontrail.h"

#include <cmath>
#include <vector>

#include "drawfixture.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "render/immrender.h"
#include "render/material.h"

namespace
{

// A blade from (0, 0, 0) to (0, 0, 1) whose side corners lie 0.1 along +x; texture u runs across.
struct TrailModel
{
    TrailModel()
    {
        node.m_avCorners[0] = {0.0f, 0.0f, 0.0f};
        node.m_avCorners[1] = {0.0f, 0.0f, 1.0f};
        node.m_avCorners[2] = {0.1f, 0.0f, 0.0f};
        node.m_avCorners[3] = {0.1f, 0.0f, 1.0f};
        const float uvs[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
        for (int k = 0; k < 4; ++k)
        {
            node.m_afCornerUVs[k][0] = uvs[k][0];
            node.m_afCornerUVs[k][1] = uvs[k][1];
        }
        node.m_nTrailFlags = 0;
    }
    ~TrailModel() { part.m_pOwnMaterial = nullptr; }

    // Samples newest last, each `age` seconds old, the part standing at `positions[i]` with no turn.
    void SetSamples(const std::vector<float>& xs, const std::vector<float>& ages)
    {
        part.ClearTrail();
        for (size_t i = 0; i < xs.size(); ++i)
        {
            part.m_avPositions[i] = {xs[i], 0.0f, 0.0f};
            part.m_aqOrientations[i] = Quaternion::Identity;
            part.m_afAges[i] = ages[i];
        }
        part.m_nLiveCount = int16_t(xs.size());
        part.m_nWriteIndex = int16_t(xs.size() % WeaponTrailPart::kSamples);
    }

    std::vector<WeaponTrailQuad> Quads(const Vector& at = {}) const
    {
        std::vector<WeaponTrailQuad> quads;
        BuildWeaponTrailQuads(node, part, at, Quaternion::Identity, quads);
        return quads;
    }

    WeaponTrailNode node;
    WeaponTrailPart part{&node};
};

TEST(WeaponTrailQuadsTest, FewerThanTwoSamplesDrawOnlyTheBladeAndItsMirror)
{
    TrailModel trail;
    for (int samples = 0; samples < 2; ++samples)
    {
        trail.SetSamples(std::vector<float>(size_t(samples), 0.0f), std::vector<float>(size_t(samples), 0.05f));
        const std::vector<WeaponTrailQuad> quads = trail.Quads();
        ASSERT_EQ(quads.size(), 2u) << samples;
        // Blade: P0, P2, P1, P3. Mirror: 2·P0 − P2, P0, 2·P1 − P3, P1, with the side corners' coordinates.
        EXPECT_EQ(quads[0].corners[1].position, (Vector{0.1f, 0.0f, 0.0f}));
        EXPECT_EQ(quads[1].corners[0].position, (Vector{-0.1f, 0.0f, 0.0f}));
        EXPECT_EQ(quads[1].corners[2].position, (Vector{-0.1f, 0.0f, 1.0f}));
        EXPECT_EQ(quads[1].corners[0].u, 1.0f);
        EXPECT_EQ(quads[1].corners[1].position, (Vector{0.0f, 0.0f, 0.0f}));
    }
}

TEST(WeaponTrailQuadsTest, TheRibbonTrailsOnTheSideFacingWhereTheBladeCameFrom)
{
    struct Case
    {
        float previousX; // the older sample's position; the part is now at the newer one, x = 0
        float sideX;     // the ribbon edge's x in the part's frame at the newest sample
        bool newFirst;   // the quad starts with the new (older) edge
    };
    const Case cases[] = {
        {1.0f, 0.1f, false}, // came from +x, the node's own side: P2, P3
        {-1.0f, -0.1f, true}, // came from −x: the mirrored corners, vertices in the other order
    };
    for (const Case& c : cases)
    {
        TrailModel trail;
        trail.SetSamples({c.previousX, 0.0f}, {0.02f, 0.01f});
        const std::vector<WeaponTrailQuad> quads = trail.Quads();
        // quads[2] starts on the newest edge itself; quads[3] reaches back towards the older sample.
        ASSERT_GT(quads.size(), 3u);
        const WeaponTrailQuad& first = quads[3];
        const WeaponTrailVertex& newestEdge = c.newFirst ? first.corners[1] : first.corners[0];
        const WeaponTrailVertex& olderEdge = c.newFirst ? first.corners[0] : first.corners[1];
        EXPECT_NEAR(newestEdge.position.x, c.sideX, 1e-6f) << c.previousX;
        // The older edge lies towards the earlier position.
        EXPECT_GT((olderEdge.position.x - newestEdge.position.x) * c.previousX, 0.0f) << c.previousX;
    }
}

TEST(WeaponTrailQuadsTest, TaperShrinksTheEdgeAlongTheBladeWithAge)
{
    for (const float taper : {1.0f, 0.4f})
    {
        TrailModel trail;
        trail.node.m_fTaper = taper;
        trail.node.m_fSegmentInterval = 0.05f;
        // The part stands still: every edge lies on the side corners, only the taper moves them.
        trail.SetSamples({0.0f, 0.0f}, {0.1f, 0.0f});
        const std::vector<WeaponTrailQuad> quads = trail.Quads();
        // Blade, mirror, then the sub-steps at ages 0 (on the newest edge) and 0.05 (half the oldest age).
        ASSERT_EQ(quads.size(), 4u);
        for (size_t q = 2; q < quads.size() && taper == 1.0f; ++q)
        {
            for (const WeaponTrailVertex& v : quads[q].corners)
                EXPECT_TRUE(v.position.z == 0.0f || v.position.z == 1.0f) << v.position.z;
        }
        // The top corner at half the age: 1 + 0.5 × (taper − 1) along the blade.
        EXPECT_NEAR(quads[3].corners[3].position.z, 0.5f * (1.0f + taper), 1e-5f) << taper;
        // Texture u runs from the blade across the ribbon with the normalised age.
        EXPECT_NEAR(quads[3].corners[3].u, 0.5f, 1e-5f);
    }
}

TEST(WeaponTrailQuadsTest, OneQuadPerIntervalOfAgeThenOnePerRemainingSegment)
{
    TrailModel trail;
    // Defaults: 0.007-s steps up to 0.2 s. Three samples 0.1 s apart reach 0.2 s at the oldest.
    trail.node.m_nTrailFlags = kTrailSplines;
    trail.SetSamples({2.0f, 1.0f, 0.0f}, {0.2f, 0.1f, 0.0f});
    const size_t ribbon = trail.Quads().size() - 2;
    // Ages 0, 0.007, … while below 0.1 give 15 quads in the first segment, 14 in the second up to 0.2.
    EXPECT_EQ(ribbon, 29u);
    // Past the life every remaining segment still draws one quad.
    trail.node.m_fSegmentLife = 0.05f;
    EXPECT_EQ(trail.Quads().size() - 2, 8u + 1u);

    // A zero interval would never advance: the sweep stops at the cap.
    trail.node.m_fSegmentLife = 0.2f;
    trail.node.m_fSegmentInterval = 0.0f;
    EXPECT_EQ(trail.Quads().size() - 2, size_t(kMaxWeaponTrailRibbonQuads));
}

TEST(WeaponTrailQuadsTest, SplinesBendThroughTheSamplesAndTwoSamplesStayStraight)
{
    TrailModel trail;
    trail.node.m_nTrailFlags = kTrailSplines;
    trail.node.m_fSegmentInterval = 0.05f;
    trail.node.m_fTaper = 1.0f;
    // The samples stand at y 0, 1, 0 (ages 0.2, 0.1, 0): a curve through them, not two straight legs.
    trail.part.ClearTrail();
    const float ys[3] = {0.0f, 1.0f, 0.0f};
    const float ages[3] = {0.2f, 0.1f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        trail.part.m_avPositions[i] = {0.0f, ys[i], 0.0f};
        trail.part.m_aqOrientations[i] = Quaternion::Identity;
        trail.part.m_afAges[i] = ages[i];
    }
    trail.part.m_nLiveCount = 3;
    trail.part.m_nWriteIndex = 3;
    std::vector<WeaponTrailQuad> quads = trail.Quads();
    ASSERT_GE(quads.size(), 4u);
    // The edge at age 0.05 lies above the straight leg's 0.5.
    EXPECT_GT(quads[3].corners[1].position.y, 0.55f);

    // With two samples the spline is the line between them, as without splines.
    trail.SetSamples({0.0f, 1.0f}, {0.1f, 0.0f});
    quads = trail.Quads();
    ASSERT_GE(quads.size(), 4u);
    // Half-way at age 0.05: x 0.5, on the mirrored side (the blade came from −x) at 0.5 − 0.1.
    EXPECT_NEAR(quads[3].corners[0].position.x, 0.4f, 1e-5f);
}

class WeaponTrailDrawTest : public drawtest::DrawFixture
{
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        ImmRender::CreateStreams();
        trail.part.m_pOwnMaterial = &material;
    }
    void TearDown() override
    {
        trail.part.m_pOwnMaterial = nullptr;
        DrawFixture::TearDown();
    }
    // The last value written to a render state since the records were cleared (-1 when none).
    int64_t Last(D3DRENDERSTATETYPE state) const
    {
        int64_t value = -1;
        for (const RenderStateWrite& write : m_recording->renderStateWrites)
            if (write.state == state)
                value = write.value;
        return value;
    }

    Material material;
    TrailModel trail;
};

TEST_F(WeaponTrailDrawTest, EachQuadIsOneFanAndAdditiveTrailsBlendOneOneWithoutStencilWrites)
{
    trail.SetSamples({}, {});
    trail.part.Render(true); // the setup-only flag does not hold a trail back
    ASSERT_EQ(m_recording->draws.size(), 2u);
    for (const DrawCall& draw : m_recording->draws)
    {
        EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLEFAN);
        EXPECT_EQ(draw.primitiveCount, 2u);
        EXPECT_EQ(draw.streams[0].stride, 20u);
    }

    trail.node.m_nTrailFlags = kTrailAdditiveBlend;
    trail.SetSamples({1.0f, 0.0f}, {0.02f, 0.01f});
    m_recording->ClearRecords();
    D3DRender::SetBlendFunc(0, 1);
    trail.part.DrawTrail();
    EXPECT_GT(m_recording->draws.size(), 2u);
    // While drawing: ONE/ONE, no depth or stencil writes, no lighting, no culling; afterwards all back.
    bool sawAdditive = false;
    for (const RenderStateWrite& write : m_recording->renderStateWrites)
        if (write.state == D3DRS_SRCBLEND && write.value == D3DBLEND_ONE)
            sawAdditive = true;
    EXPECT_TRUE(sawAdditive);
    EXPECT_EQ(D3DRender::g_State.lastSrcBlend, 0);
    EXPECT_EQ(Last(D3DRS_DESTBLEND), int64_t(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(Last(D3DRS_STENCILWRITEMASK), 255);
    EXPECT_EQ(Last(D3DRS_ZWRITEENABLE), TRUE);
    EXPECT_EQ(Last(D3DRS_CULLMODE), int64_t(D3DCULL_CW));
    DWORD stencilMask = 0;
    bool stencilOff = false;
    for (const RenderStateWrite& write : m_recording->renderStateWrites)
    {
        if (write.state == D3DRS_STENCILWRITEMASK && !stencilOff)
        {
            stencilMask = write.value;
            stencilOff = true;
        }
    }
    EXPECT_EQ(stencilMask, 0u);
    EXPECT_TRUE(AllDrawsValid());
}

TEST_F(WeaponTrailDrawTest, WithoutAMaterialNothingIsDrawnNorChanged)
{
    trail.part.m_pOwnMaterial = nullptr;
    trail.SetSamples({1.0f, 0.0f}, {0.02f, 0.01f});
    m_recording->ClearRecords();
    trail.part.DrawTrail();
    EXPECT_TRUE(m_recording->draws.empty());
    EXPECT_TRUE(m_recording->renderStateWrites.empty());
}

TEST_F(WeaponTrailDrawTest, TheTrailPassHoldsTrailsBackUntilItDrawsThemOnce)
{
    trail.SetSamples({}, {});
    BeginWeaponTrailPass();
    trail.part.Render(false);
    trail.part.Render(false); // walked twice in the frame: drawn once
    EXPECT_TRUE(m_recording->draws.empty());
    {
        // A trail destroyed while waiting leaves the pass.
        TrailModel gone;
        gone.part.m_pOwnMaterial = &material;
        gone.part.Render(false);
    }
    const uint64_t before = GetWeaponTrailQuadsDrawn();
    DrawWeaponTrailPass();
    EXPECT_FALSE(IsWeaponTrailPassOpen());
    EXPECT_EQ(m_recording->draws.size(), 2u);
    EXPECT_EQ(GetWeaponTrailQuadsDrawn() - before, 2u);
    // Closed: a trail draws at once again.
    trail.part.Render(false);
    EXPECT_EQ(m_recording->draws.size(), 4u);
}

} // namespace
