// Turning: a request records the target facing; the turning step carries the facing there at the spin rate,
// playing the turn animation for large turns; locked, dying and dead creatures keep their facing.
#include "creaturefixture.h"

#include "creatures/creatureappearance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr int kStatusTurning = 44;
constexpr float kDegrees = 3.14159265f / 180.0f;

Vector AtHeading(float degrees)
{
    // Exactly behind +x, without the rounding of the sine of pi.
    if (degrees == 180.0f)
        return Vector{-1.0f, 0.0f, 0.0f};
    return Vector{std::cos(degrees * kDegrees), std::sin(degrees * kDegrees), 0.0f};
}

// Degrees counter-clockwise from a to b, seen from above.
float TurnBetween(const Vector& a, const Vector& b)
{
    return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) / kDegrees;
}

class CreatureOrientationTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        InstallTables(PlainAnimations());
        m_pCreature = ModelledCreature(0);
        // 180 degrees a second at 30 frames a second: 6 degrees a step.
        m_pCreature->GetAppearance().m_nSpinRate = 180;
        CCreature::s_fFrameTimeOverride = 1.0f / 30.0f;
        m_pCreature->SetFacingImmediate(AtHeading(0.0f));
    }
    void TearDown() override
    {
        CCreature::s_fFrameTimeOverride = -1.0f;
        CreatureFixture::TearDown();
    }

    CCreature* m_pCreature = nullptr;
};

TEST_F(CreatureOrientationTest, ALockedDyingOrDeadCreatureKeepsItsFacingAndIsToldItIsDone)
{
    struct Case
    {
        const char* what;
        int32_t lock;
        int status;
    };
    const Case cases[] = {{"locked", 0, -1}, {"dying", 1, CCreature::kStatusDying}, {"dead", 1, CCreature::kStatusDead}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_pCreature->SetStatus(CCreature::kStatusDying, 0, -1, 2.0f);
        m_pCreature->SetStatus(CCreature::kStatusDead, 0, -1, 2.0f);
        m_pCreature->m_bEnableOrientationChanges = c.lock;
        if (c.status >= 0)
            m_pCreature->SetStatus(c.status, 1, -1, 2.0f);
        EXPECT_EQ(m_pCreature->SetOrientation(AtHeading(90.0f), 0, 0, 15.0f), 1);
        EXPECT_FALSE(m_pCreature->HasStatus(kStatusTurning));
        EXPECT_NEAR(TurnBetween(AtHeading(0.0f), m_pCreature->m_vTargetFacing), 0.0f, 1e-3f);
        m_pCreature->UpdateTurning();
        EXPECT_NEAR(TurnBetween(AtHeading(0.0f), m_pCreature->GetOrientation()), 0.0f, 1e-3f);
    }
}

TEST_F(CreatureOrientationTest, AnImmediateRequestTakesEffectAtTheNextStepAndAnUpwardOneFacesPlusX)
{
    m_pCreature->SetFacingImmediate(AtHeading(90.0f));
    EXPECT_EQ(m_pCreature->SetOrientation(Vector{0.0f, 0.0f, 5.0f}, 1, 0, 15.0f), 1);
    EXPECT_NEAR(m_pCreature->m_vTargetFacing.x, 1.0f, 1e-6f);
    EXPECT_NEAR(m_pCreature->m_vTargetFacing.y, 0.0f, 1e-6f);
    EXPECT_TRUE(m_pCreature->HasStatus(kStatusTurning));
    EXPECT_NEAR(TurnBetween(AtHeading(90.0f), m_pCreature->GetOrientation()), 0.0f, 1e-3f) << "not yet";
    m_pCreature->UpdateTurning();
    EXPECT_NEAR(m_pCreature->GetOrientation().x, 1.0f, 1e-5f);
    EXPECT_EQ(m_pCreature->m_nTurnAnim, 0xFFFF) << "no turn animation";
    m_pCreature->UpdateTurning();
    EXPECT_FALSE(m_pCreature->HasStatus(kStatusTurning)) << "the turn is over once the facing is reached";
}

TEST_F(CreatureOrientationTest, ALargeTurnStepsAtTheSpinRateAndPlaysTheTurnAnimationBySide)
{
    struct Case
    {
        float heading;
        int32_t mode;
        int32_t anim;
        float step;
    };
    const Case cases[] = {
        {170.0f, 0, 38, 6.0f},   // counter-clockwise is the shorter way
        {-170.0f, 0, 39, -6.0f}, // clockwise
        {180.0f, 0, 38, 6.0f},   // exactly behind: the positive sense
        {1.0f, 2, 39, -6.0f},    // a forced sense takes a full step even next to the target
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.heading);
        m_pCreature->SetFacingImmediate(AtHeading(0.0f));
        EXPECT_EQ(m_pCreature->SetOrientation(AtHeading(c.heading), 0, c.mode, 15.0f), 0);
        EXPECT_NEAR(TurnBetween(AtHeading(0.0f), m_pCreature->m_vNextFacing), c.step, 1e-3f);
        EXPECT_EQ(m_pCreature->m_nTurnAnim, c.anim);
    }

    // 170 degrees away: the step plays the turn animation at speed 0.6.
    m_pCreature->SetFacingImmediate(AtHeading(0.0f));
    m_pCreature->SetOrientation(AtHeading(170.0f), 0, 0, 15.0f);
    m_pCreature->UpdateTurning();
    EXPECT_EQ(m_pCreature->GetLastAnimation(), 38);
    EXPECT_FLOAT_EQ(m_pCreature->GetLastAnimationSpeed(), 0.6f);
}

TEST_F(CreatureOrientationTest, WithoutATurnAnimationTheFacingAdvancesAStepAFrameAndLandsOnTheTarget)
{
    m_pCreature->SetOrientation(AtHeading(20.0f), 0, 0, 360.0f);
    for (float expected : {6.0f, 12.0f, 18.0f, 20.0f})
    {
        m_pCreature->UpdateTurning();
        EXPECT_NEAR(TurnBetween(AtHeading(0.0f), m_pCreature->GetOrientation()), expected, 1e-3f);
    }
    EXPECT_NE(m_pCreature->GetLastAnimation(), 38);

    // A forced negative sense with the target one degree ahead: a full step back, then the far way round,
    // snapped onto the target when the side changes.
    m_pCreature->SetFacingImmediate(AtHeading(0.0f));
    m_pCreature->SetOrientation(AtHeading(1.0f), 0, 2, 360.0f);
    int frames = 0;
    while (m_pCreature->HasStatus(kStatusTurning) && frames < 100)
    {
        m_pCreature->UpdateTurning();
        ++frames;
    }
    EXPECT_NEAR(TurnBetween(AtHeading(1.0f), m_pCreature->GetOrientation()), 0.0f, 1e-3f);
    EXPECT_GT(frames, 50) << "the long way round";
}

} // namespace
