// The player control: the speed factor, walking backwards, coasting when the stick is not the player's,
// and the search that frees a stuck player.
#include "creatures/playercontrol.h"

#include "creaturefixture.h"

#include "../world/walkmeshfixture.h"
#include "creatures/creatureappearance.h"
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

int32_t s_nInputState = CPlayerControl::kInputStateFreePlay;
int32_t TestInputState()
{
    return s_nInputState;
}

class PlayerControlTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        InstallTables(PlainAnimations());
        worldtest::AddFlatRoom(Area(), "floor", 0.0f, 0.0f, 20.0f, 20.0f, 0.0f);
        m_previousInputState = CPlayerControl::s_pfnInputState;
        CPlayerControl::s_pfnInputState = TestInputState;
        s_nInputState = CPlayerControl::kInputStateFreePlay;
        m_previousFrame = CCreature::s_fFrameTimeOverride;

        CPlayerCreature* player = Player();
        std::map<std::string, float> lengths;
        for (int32_t row = 0; row < creaturetest::kAnimationRows; ++row)
            lengths["a" + std::to_string(row)] = 2.0f;
        auto base = std::make_unique<CCreatureAnimBase>();
        base->UseCatalogueBody(lengths);
        player->SetAnimBase(std::move(base));
        player->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
        player->SetPosition(Vector{10, 10, 0}, 0);
        m_pControl = player->StartPlayerControl(&m_camera);
    }

    void TearDown() override
    {
        CPlayerControl::s_pfnInputState = m_previousInputState;
        CPlayerControl::s_bBackPedal = 0;
        CCreature::s_fFrameTimeOverride = m_previousFrame;
        CreatureFixture::TearDown();
    }

    Camera m_camera{"test"};
    CPlayerControl* m_pControl = nullptr;
    int32_t (*m_previousInputState)() = nullptr;
    float m_previousFrame = 0.0f;
};

TEST(PlayerControlSpeed, TheDeflectionsAddUpToAtMostFullSpeed)
{
    struct Case
    {
        float x, y, factor;
    };
    for (const Case& c : {Case{0.5f, 0.5f, 1.0f}, Case{0.5f, -0.5f, 1.0f}, Case{0.25f, 0.25f, 0.5f},
                          Case{1.0f, 1.0f, 1.0f}, Case{0.0f, -0.3f, 0.3f}})
        EXPECT_FLOAT_EQ(CPlayerControl::SpeedFactor(c.x, c.y), c.factor) << c.x << ", " << c.y;
}

TEST_F(PlayerControlTest, PullingBackAndSidewaysOutOfCombatWalksStraightBackUnlessBackPedalling)
{
    for (int32_t backPedal : {0, 1})
    {
        SCOPED_TRACE(backPedal);
        CPlayerControl::s_bBackPedal = backPedal;
        Player()->SetPosition(Vector{10, 10, 0}, 0);
        Player()->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
        m_pControl->SetStickX(1.0f);
        m_pControl->SetStickY(1.0f);
        for (int frame = 0; frame < 5; ++frame)
            EXPECT_EQ(m_pControl->Update(0.1f), 1);
        const Vector moved = Player()->GetPosition() - Vector{10, 10, 0};
        EXPECT_LT(moved.y, -0.1f) << "backwards";
        if (backPedal)
        {
            EXPECT_GT(moved.x, 0.1f) << "and to the right";
        }
        else
        {
            EXPECT_NEAR(moved.x, 0.0f, 1e-4f) << "straight back";
        }
    }
}

TEST_F(PlayerControlTest, ForwardWalksAlongTheFacingAndStillSticksSettleIntoIdle)
{
    m_pControl->SetStickY(-1.0f);
    for (int frame = 0; frame < 10; ++frame)
        m_pControl->Update(0.1f);
    const Vector moved = Player()->GetPosition() - Vector{10, 10, 0};
    EXPECT_GT(moved.y, 1.0f);
    EXPECT_NEAR(moved.x, 0.0f, 1e-4f);
    EXPECT_GT(Player()->GetMovementRate(), 0.0f);

    m_pControl->SetStickY(0.0f);
    m_pControl->Update(0.1f);
    EXPECT_EQ(Player()->GetMovementRate(), 0.0f);
}

TEST_F(PlayerControlTest, OutsideFreePlayThePlayerGlidesToAStopAndBelowAQuarterStopsAtOnce)
{
    s_nInputState = 1;
    struct Case
    {
        float speed;
        bool glides;
    };
    for (const Case& c : {Case{0.2f, false}, Case{4.0f, true}})
    {
        SCOPED_TRACE(c.speed);
        Player()->SetPosition(Vector{10, 10, 0}, 0);
        m_pControl->m_State.m_vVelocity = Vector{0.0f, c.speed, 0.0f};
        m_pControl->m_State.m_vPosition = Vector{10, 10, 0};
        m_pControl->SetStickY(-1.0f);
        EXPECT_EQ(m_pControl->Update(0.1f), 1);
        EXPECT_EQ(m_pControl->GetStickY(), 0.0f) << "the stick plays no part";
        const float moved = Player()->GetPosition().y - 10.0f;
        if (c.glides)
        {
            EXPECT_GT(moved, 0.1f);
            EXPECT_LT(m_pControl->GetState().m_vVelocity.y, c.speed) << "slowing down";
            EXPECT_GT(m_pControl->GetState().m_vVelocity.y, 0.0f);
        }
        else
        {
            EXPECT_EQ(moved, 0.0f);
            EXPECT_EQ(m_pControl->GetState().m_vVelocity, Vector{});
        }
    }
    // A glide ends: the drag brings it under a quarter and it stops.
    for (int frame = 0; frame < 100; ++frame)
        m_pControl->Update(0.1f);
    EXPECT_EQ(m_pControl->GetState().m_vVelocity, Vector{});
}

TEST_F(PlayerControlTest, TheDragModelPullsTowardTheTopSpeed)
{
    const CCreatureAppearance& appearance = Player()->GetAppearance();
    EXPECT_FLOAT_EQ(m_pControl->GetMaxSpeed(), appearance.m_fMaxSpeedA);
    CPlayerMotionState state;
    state.m_vVelocity = Vector{0.0f, m_pControl->GetMaxSpeed(), 0.0f};
    const Vector atTop = m_pControl->Acceleration(state, Vector{0, 1, 0});
    EXPECT_NEAR(atTop.y, 0.0f, 1e-4f) << "no acceleration at the top speed";
    m_pControl->SetMaxSpeed(3.0f);
    EXPECT_FLOAT_EQ(m_pControl->GetMaxSpeed(), 3.0f);
    Player()->SetStatus(18, 1, -1, 2.0f);
    EXPECT_FLOAT_EQ(m_pControl->GetMaxSpeed(), 6.0f) << "focus mode doubles it";
}

TEST_F(PlayerControlTest, AStuckPlayerWaitsTwentyNineFramesAndSearchesOnTheThirtieth)
{
    CPlayerCreature* player = Player();
    player->m_fPersonalRadius = 0.5f;
    // Off the floor: the search finds the floor's nearest free point.
    player->GetPositional()->SetPosition(Vector{20.2f, 10.0f, 0.0f});
    for (int frame = 1; frame < 30; ++frame)
    {
        player->UnstickFromGeometry(1);
        ASSERT_EQ(player->m_nStuckFrames, frame);
    }
    EXPECT_EQ(player->GetPosition(), (Vector{20.2f, 10.0f, 0.0f}));
    player->UnstickFromGeometry(1);
    EXPECT_EQ(player->m_nStuckFrames, 0) << "found: the counters start again";
    EXPECT_LE(player->GetPosition().x, 20.0f);

    player->m_nStuckFrames = 5;
    player->UnstickFromGeometry(0);
    EXPECT_EQ(player->m_nStuckFrames, 0);
}

TEST(PlayerUnstickRadius, GrowsWithTheFramesStuckThenSearchesFarMostFrames)
{
    CPlayerCreature player(0x1234u);
    player.m_fPersonalRadius = 0.8f;
    struct Case
    {
        int32_t frames;
        int32_t far;
        float radius;
    };
    for (const Case& c : {Case{29, 0, 0.0f}, Case{30, 0, 1.0f}, Case{60, 0, 1.6f}, Case{120, 0, 4.0f},
                          Case{240, 0, 1000.0f}, Case{300, 1, 0.0f}, Case{301, 1, 1000.0f}})
    {
        player.m_nStuckFrames = c.frames;
        player.m_bStuckFar = c.far;
        EXPECT_FLOAT_EQ(player.UnstickRadius(), c.radius) << c.frames;
    }
    player.m_fPersonalRadius = 0.0f;
    player.m_nStuckFrames = 45;
    player.m_bStuckFar = 0;
    EXPECT_EQ(player.UnstickRadius(), 0.0f) << "no radius only counts";
}

} // namespace
