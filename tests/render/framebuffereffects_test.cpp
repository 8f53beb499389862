// The frame-buffer effect driver on the recording device: which passes run for a mask and the switches, the
// copies of the back buffer they make, the bloom tables and the tint's one- and two-colour forms.
#include "render/framebuffereffects.h"

#include "d3drender_fixture.h"
#include "render/d3drender.h"
#include "render/engineservices.h"
#include "render/immrender.h"

namespace
{
using namespace D3DRender;

// Runs the effect driver with chosen masks and judges each run by its pass counters and by the
// calls and draws the recording device kept. The switch, bloom parameters, tint and trails outlive
// a single call, so SetUp puts them in a known state before each test. Targets are left to the
// tests, because their absence is itself a case. TearDown releases them before the base fixture's
// own teardown.
class FrameBufferEffectsTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        ASSERT_TRUE(CreateMatrixStacks());
        ImmRender::CreateStreams();
        g_bFrameBufferEffectsOn = 1;
        // The bloom test's expected numbers rest on these values.
        SetBloomParams(0.92f, 0.85f, 0.85f, 2.0f);
        SetScreenTintOn(false);
        StopFocusTrails();
    }
    void TearDown() override
    {
        ReleaseFrameBufferTargets();
        SetScreenTintOn(false);
        StopFocusTrails();
        D3DRenderFixture::TearDown();
    }
};

TEST_F(FrameBufferEffectsTest, NothingRunsWithoutTheScreenTextureAndTheCopyBitOnlyCopies)
{
    // Tint is on and every mask bit set, so the missing targets alone keep the passes from
    // running.
    SetScreenTintOn(true);
    RunFrameBufferEffects(0xFFFFFFFFu);
    EXPECT_EQ(GetFrameBufferEffectStats().copies, 0);
    EXPECT_EQ(m_recording->CountCalls("StretchRect"), 0u);

    CreateFrameBufferTargets();
    ASSERT_TRUE(HasFrameBufferTargets());
    SetScreenTintOn(false);
    m_recording->ClearRecords();
    RunFrameBufferEffects(kEffectCopyOnly);
    const FrameBufferEffectStats& stats = GetFrameBufferEffectStats();
    EXPECT_EQ(stats.copies, 1);
    EXPECT_EQ(m_recording->CountCalls("StretchRect"), 1u);
    EXPECT_TRUE(m_recording->draws.empty()) << "a copy draws nothing";

    // The targets still exist, so only the switch can explain the zero. The count falls from 1 to
    // 0 because the counters describe the latest run, not a running total.
    g_bFrameBufferEffectsOn = 0;
    RunFrameBufferEffects(kEffectCopyOnly);
    EXPECT_EQ(GetFrameBufferEffectStats().copies, 0) << "switched off while the GUI draws";
}

TEST_F(FrameBufferEffectsTest, BloomTablesCutAtTheThresholdAndScaleByTheGain)
{
    uint32_t red[256], green[256], blue[256];
    BuildBloomTables(red, green, blue);
    // Red: threshold rint(0.92 x 255) = 235, gain 2.
    EXPECT_EQ(red[235], 0u);
    // The expected values fit (entry - threshold) x (gain - 1): 236 - 235 = 1 and 255 - 235 = 20,
    // each times 1. Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    EXPECT_EQ(red[236], 1u << 16);
    EXPECT_EQ(red[255], 20u << 16);
    EXPECT_EQ(green[255], 38u << 8) << "threshold rint(0.85 x 255) = 217";
    EXPECT_EQ(blue[255], 38u);

    // The first row puts the thresholds at 255, with no entry above; the second has a gain of 1,
    // which adds nothing; the third asks for less than 1.
    const float zeroing[][4] = {{1.0f, 1.0f, 1.0f, 2.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.25f}};
    for (const auto& params : zeroing)
    {
        SetBloomParams(params[0], params[1], params[2], params[3]);
        BuildBloomTables(red, green, blue);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(red[i] | green[i] | blue[i], 0u) << "entry " << i << " gain " << params[3];
    }
    float gain = 0.0f;
    // Reads what the loop's last row left behind, a requested gain of 0.25.
    GetBloomParams(nullptr, nullptr, nullptr, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f) << "a gain below 1 is raised to 1";
}

TEST_F(FrameBufferEffectsTest, EqualTintsUseOneColourAndLeaveTheSecondStageEmpty)
{
    CreateFrameBufferTargets();
    SetScreenTintOn(true);
    SetScreenTint(Vector{0.5f, 0.4f, 0.3f}, 0.7f);
    m_recording->ClearRecords();
    RunFrameBufferEffects(kEffectTint);
    EXPECT_EQ(GetFrameBufferEffectStats().tints, 1);
    EXPECT_TRUE(GetFrameBufferEffectStats().singleTint);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].textures[1], nullptr);

    // The amounts match but the colours differ, which is enough to need the two-colour form.
    // GetScreenTint then reports the first of the pair.
    SetScreenTintPair(Vector{1.0f, 0.0f, 0.0f}, 0.5f, Vector{0.0f, 0.0f, 1.0f}, 0.5f);
    RunFrameBufferEffects(kEffectTint);
    EXPECT_FALSE(GetFrameBufferEffectStats().singleTint);
    Vector colour;
    float amount = 0.0f;
    GetScreenTint(&colour, &amount);
    EXPECT_EQ(colour, (Vector{1.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(amount, 0.5f);
}

TEST_F(FrameBufferEffectsTest, TrailsStoreTheFirstFrameAndBlendTheNext)
{
    CreateFrameBufferTargets();
    StartFocusTrails();
    RunFrameBufferEffects(kEffectFocusTrails);
    EXPECT_EQ(GetFrameBufferEffectStats().trailBlends, 0) << "fresh targets and the first trail frame";
    EXPECT_EQ(GetFrameBufferEffectStats().trailStores, 1);
    // Ends the frame, so the next run counts as a later one with a stored image to blend.
    EndEffectFrame();
    RunFrameBufferEffects(kEffectFocusTrails);
    EXPECT_EQ(GetFrameBufferEffectStats().trailBlends, 1);
    EXPECT_EQ(GetFrameBufferEffectStats().copies, 2);

    // Stopped by the snapshot: nothing.
    SetTrailsAllowed(false);
    // Trails are still started here; only the permission is gone, and even the back buffer copy is
    // skipped.
    RunFrameBufferEffects(kEffectFocusTrails);
    EXPECT_EQ(GetFrameBufferEffectStats().copies, 0);
    // Neither SetUp nor TearDown calls this setter, so the test turns the permission back on
    // itself.
    SetTrailsAllowed(true);
}

} // namespace
