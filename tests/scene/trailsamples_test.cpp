// The sample ring of a weapon trail: what moves far enough is recorded, samples age by at least the
// smallest step and expire down to the newest, a full ring overwrites its oldest, a gob that skipped a
// frame starts over, and a hidden trail takes no samples.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A blade from (0, 0, 0) to (0, 0, 1) with its side corners 0.1 beside it: a corner must move more than
// 0.1 / sqrt(2) for a sample to be taken.
struct TrailRig
{
    TrailRig()
    {
        node.m_avCorners[0] = {0.0f, 0.0f, 0.0f};
        node.m_avCorners[1] = {0.0f, 0.0f, 1.0f};
        node.m_avCorners[2] = {0.1f, 0.0f, 0.0f};
        node.m_avCorners[3] = {0.1f, 0.0f, 1.0f};
        node.m_fSegmentLife = 0.2f;
        node.m_fMinDeltaT = 0.01f;
    }
    // Moves the part along x and advances it by dt.
    void MoveTo(float x, float dt)
    {
        trail.m_vPosition = {x, 0.0f, 0.0f};
        trail.AdvanceTrail(dt);
    }
    float NewestAge() const { return trail.m_afAges[WeaponTrailPart::PreviousSlot(trail.m_nWriteIndex)]; }

    WeaponTrailNode node;
    WeaponTrailPart trail{&node};
};

TEST(TrailSamplesTest, MovesFarEnoughAreRecordedAndAFullRingOverwritesItsOldest)
{
    TrailRig rig;
    rig.MoveTo(0.05f, 0.01f); // less than 0.0707 from the start: no sample
    EXPECT_EQ(rig.trail.m_nLiveCount, 0);
    rig.MoveTo(0.2f, 0.01f);
    EXPECT_EQ(rig.trail.m_nLiveCount, 1);
    // Measured against the newest sample, not the last position seen.
    rig.MoveTo(0.25f, 0.01f);
    rig.MoveTo(0.26f, 0.01f);
    EXPECT_EQ(rig.trail.m_nLiveCount, 1);

    TrailRig full;
    full.node.m_fSegmentLife = 10.0f;
    for (int move = 1; move <= 26; ++move)
        full.MoveTo(0.2f * float(move), 0.01f);
    EXPECT_EQ(full.trail.m_nLiveCount, 25);
    EXPECT_EQ(full.trail.m_nWriteIndex, 1);
    EXPECT_EQ(full.trail.m_nStartIndex, 1);
    // The first move's sample was overwritten: the oldest is the second move's.
    EXPECT_FLOAT_EQ(full.trail.m_avPositions[full.trail.m_nStartIndex].x, 0.4f);
    EXPECT_FLOAT_EQ(full.trail.m_avPositions[0].x, 0.2f * 26.0f);
}

TEST(TrailSamplesTest, SamplesAgeByAtLeastTheSmallestStepAndExpireDownToTheNewest)
{
    TrailRig rig;
    rig.MoveTo(0.2f, 0.001f);
    rig.MoveTo(0.4f, 0.001f);
    rig.MoveTo(0.4f, 0.001f); // standing still
    // A 0.001-s frame ages by the 0.01 floor: the first sample has aged two frames, the second one.
    EXPECT_FLOAT_EQ(rig.trail.m_afAges[0], 0.02f);
    EXPECT_FLOAT_EQ(rig.trail.m_afAges[1], 0.01f);
    EXPECT_EQ(rig.trail.m_nLiveCount, 2);

    for (int frame = 0; frame < 40; ++frame)
        rig.MoveTo(0.4f, 0.05f);
    EXPECT_EQ(rig.trail.m_nLiveCount, 1);
    EXPECT_EQ(rig.trail.m_nStartIndex, 1);
    EXPECT_GT(rig.NewestAge(), rig.node.m_fSegmentLife);
}

TEST(TrailSamplesTest, AHiddenTrailTakesNoSamplesButAgesThemAndFollowsTheTurn)
{
    TrailRig rig;
    rig.MoveTo(0.2f, 0.01f);
    rig.trail.m_fScale = 0.0f;
    rig.trail.m_qOrientation = Quaternion::FromAxisAngle(Vector::ZAxis, 1.0f);
    rig.MoveTo(1.0f, 0.05f);
    EXPECT_EQ(rig.trail.m_nLiveCount, 1);
    EXPECT_FLOAT_EQ(rig.trail.m_afAges[0], 0.05f);
    EXPECT_EQ(rig.trail.m_qLastOrientation, rig.trail.m_qOrientation);
    // The position seen last stays where the trail was shown.
    EXPECT_FLOAT_EQ(rig.trail.m_vLastPosition.x, 0.2f);
}

TEST(TrailSamplesTest, AGobThatSkippedAFrameStartsItsTrailOver)
{
    std::unique_ptr<Scene> scene(CreateScene("trails"));
    TrailRig rig;
    auto gob = std::make_unique<Gob>("trailgob");
    SetSceneEx(gob.get(), scene.get(), 1, 0);
    rig.trail.m_pGob = gob.get();
    scene->RenderStage(0);
    scene->RenderStage(0);
    const int32_t frame = int32_t(scene->GetFrameCounter());

    gob->m_nUpdateStamp = frame - 1; // updated last frame: the ring is kept
    rig.MoveTo(0.2f, 0.01f);
    rig.MoveTo(0.4f, 0.01f);
    EXPECT_EQ(rig.trail.m_nLiveCount, 2);

    gob->m_nUpdateStamp = frame - 2; // one frame missed: emptied before the next sample
    rig.MoveTo(0.6f, 0.01f);
    EXPECT_EQ(rig.trail.m_nLiveCount, 1);
    EXPECT_EQ(rig.trail.m_nStartIndex, 0);
    EXPECT_FLOAT_EQ(rig.trail.m_avPositions[0].x, 0.6f);
    SetSceneEx(gob.get(), nullptr, 0, 0);
}

} // namespace
