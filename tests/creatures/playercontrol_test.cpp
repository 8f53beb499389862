// The player control: the speed factor, walking backwards, coasting when the stick is not the player's,
// and the search that frees a stuck player.
#include "creatures/playercontrol.h"

#include "creaturefixture.h"

#include "../world/walkmeshfixture.h"
#include "world/hexgrid.h"
#include "world/pathfinder.h"
#include "combat/styletable.h"
#include "combat/combatanimqueue.h"
#include "creatures/creatureappearance.h"
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
        // Standing tests read the hex grid too: an open one over the floor.
        std::vector<uint8_t> costs(400, 0);
        ASSERT_EQ(Area()->GetGrid().Create(20, 20, 1.0f, 0.0f, 0.0f, costs.data()), 1);
        Campaign().GetPathFinder()->SetGrid(&Area()->GetGrid());
        m_previousInputState = CPlayerControl::s_pfnInputState;
        m_previousCamera = CPlayerControl::s_pfnCameraBehaviorType;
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
        Place(Vector{10, 10, 0});
        m_pControl = player->StartPlayerControl(&m_camera);
    }

    // The player standing at the point, facing +y, as the last frame left it.
    void Place(const Vector& point)
    {
        Player()->SetPosition(point, 0);
        Player()->GetPositional()->SetPreviousPosition(point);
        Player()->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    }

    void TearDown() override
    {
        CPlayerControl::s_pfnInputState = m_previousInputState;
        CPlayerControl::s_pfnCameraBehaviorType = m_previousCamera;
        CPlayerControl::s_bBackPedal = 0;
        CCreature::s_fFrameTimeOverride = m_previousFrame;
        CreatureFixture::TearDown();
    }

    Camera m_camera{"test"};
    CPlayerControl* m_pControl = nullptr;
    int32_t (*m_previousInputState)() = nullptr;
    int32_t (*m_previousCamera)() = nullptr;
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
        Place(Vector{10, 10, 0});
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
    for (int frame = 0; frame < 5; ++frame)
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
        Place(Vector{10, 10, 0});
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

    // A fighter keeps a third over its style's reference pace; a style that names none leaves the body's.
    Player()->m_bInCombat = 1;
    Player()->m_nCurrentStyleId = 2;
    CStyleTableEntry paced;
    paced.m_fColumn14 = 3.0f;
    CStyleTable::Shared().SetEntry(2, std::move(paced));
    EXPECT_FLOAT_EQ(m_pControl->GetMaxSpeed(), 3.0f * 1.333f);
    // Only while the fighter's combat queue lets it start a move.
    if (Player()->m_pAnimQueue == nullptr)
        Player()->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(Player());
    { CAnimQueueEntry busy; busy.m_nAnimation = 12; busy.m_nKind = CCombatAnimQueue::kKindPause; Player()->m_pAnimQueue->GetRing().Insert(busy); }
    EXPECT_FLOAT_EQ(m_pControl->GetMaxSpeed(), 6.0f) << "held by its queue";
    Player()->m_pAnimQueue->Flush(0, 0);
    EXPECT_FLOAT_EQ(m_pControl->GetMaxSpeed(), 3.0f * 1.333f);
    CStyleTable::Shared().SetEntry(2, CStyleTableEntry{});
    EXPECT_FLOAT_EQ(m_pControl->GetMaxSpeed(), 6.0f);
    CStyleTable::Shared().Clear();
}

TEST_F(PlayerControlTest, ThePlayerRunsOnlyAfterARunUpForwardAndEasesOffNearItsTarget)
{
    // The run-up counts down while the fight moves forward (or a forward diagonal); the factor then rises
    // over a quarter second. Within 2.0 of the target there is no running, up to 2.5 at most 2 x (d - 2).
    CPlayerCreature* player = Player();
    CCreature* target = Object<CCreature>(kObjectTypeCreature, 0, true);
    struct Case
    {
        float timer;
        int32_t index;
        float targetDistance; // 0: no target
        float factor;
    };
    for (const Case& c : {Case{0.1f, 0, 0.0f, 0.0f}, Case{-0.1f, 1, 0.0f, 0.0f}, Case{-0.1f, 0, 0.0f, 0.4f},
                          Case{-0.3f, 0, 0.0f, 1.0f}, Case{-0.3f, 0, 2.2f, 0.4f}, Case{-0.3f, 0, 1.9f, 0.0f},
                          Case{-0.05f, 0, 2.4f, 0.2f}, Case{-0.3f, 0, 3.0f, 1.0f}})
    {
        player->m_fRunUpTimer = c.timer;
        player->m_nCombatMoveIndex = c.index;
        player->SetCurrentTargetId(c.targetDistance > 0.0f ? target->GetObjectId() : OBJECT_INVALID);
        target->SetPosition(Vector{10.0f + c.targetDistance, 10.0f, 0.0f}, 0);
        EXPECT_NEAR(player->GetRunFactor(), c.factor, 1e-5f) << c.timer << " index " << c.index << " at "
                                                            << c.targetDistance;
    }
    player->SetStatus(72, 1, -1, 2.0f);
    EXPECT_EQ(player->GetRunFactor(), 0.0f) << "status 72 forbids running";

    // The move data reports the way of each fighting step: forward counts the run-up down, back restarts it.
    CCreature::s_fFrameTimeOverride = 0.05f;
    player->m_fRunUpTimer = CPlayerCreature::kRunUpDelay;
    player->NoteCombatMove(0, 0.0f);
    player->NoteCombatMove(4, 45.0f);
    EXPECT_NEAR(player->m_fRunUpTimer, CPlayerCreature::kRunUpDelay - 0.1f, 1e-5f);
    player->NoteCombatMove(2, 180.0f);
    EXPECT_EQ(player->m_fRunUpTimer, CPlayerCreature::kRunUpDelay);
}

TEST_F(PlayerControlTest, AStuckPlayerWaitsTwentyNineFramesAndSearchesOnTheThirtieth)
{
    CPlayerCreature* player = Player();
    player->m_fPersonalRadius = 0.5f;
    // Where the player stands the search finds a point at once: only the frame count decides.
    for (int frame = 1; frame < 30; ++frame)
    {
        player->UnstickFromGeometry(1);
        ASSERT_EQ(player->m_nStuckFrames, frame) << "no search yet";
    }
    player->UnstickFromGeometry(1);
    EXPECT_EQ(player->m_nStuckFrames, 0) << "the thirtieth frame searched and found: the counters start again";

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

TEST_F(PlayerControlTest, WithATargetTheStickMovesAlongTheFacingAtFullPaceAndFreeAimSteersOnlyWithinSixtyDegrees)
{
    CPlayerCreature* player = Player();
    CCreature* target = Object<CCreature>(kObjectTypeCreature, 0, true);

    // A target to the east: pushing forward walks north (the facing), and a slow walk slows only a player
    // without a target (to a quarter).
    target->SetPosition(Vector{15.0f, 10.0f, 0.0f}, 0);
    player->m_bSlowWalk = 1;
    float distance[2] = {};
    for (int withTarget : {1, 0})
    {
        SCOPED_TRACE(withTarget ? "target" : "no target");
        Place(Vector{10, 10, 0});
        player->SetCurrentTargetId(withTarget ? target->GetObjectId() : OBJECT_INVALID);
        m_pControl->SetStickX(0.0f);
        m_pControl->SetStickY(-1.0f);
        m_pControl->Update(0.1f);
        const Vector moved = player->GetPosition() - Vector{10, 10, 0};
        EXPECT_NEAR(moved.x, 0.0f, 1e-3f) << "along the facing, not toward the target";
        EXPECT_GT(moved.y, 0.0f);
        distance[withTarget] = moved.y;
    }
    EXPECT_NEAR(distance[1], 4.0f * distance[0], 1e-3f);
    player->m_bSlowWalk = 0;

    // Free aim (status 93) with the target straight ahead: a stick 59 degrees off steers the facing toward
    // the stick; at 61 degrees the player keeps facing the target and its run-up starts again.
    target->SetPosition(Vector{10.0f, 15.0f, 0.0f}, 0);
    player->SetCurrentTargetId(target->GetObjectId());
    player->SetStatus(93, 1, -1, 2.0f);
    struct Case
    {
        float degrees;
        bool steers;
    };
    for (const Case& c : {Case{59.0f, true}, Case{61.0f, false}})
    {
        SCOPED_TRACE(c.degrees);
        Place(Vector{10, 10, 0});
        player->m_fRunUpTimer = 0.0f;
        const float radians = c.degrees * 3.14159265f / 180.0f;
        m_pControl->SetStickX(std::sin(radians));
        m_pControl->SetStickY(-std::cos(radians));
        m_pControl->Update(0.1f);
        // The step asks for the facing; the turning step applies it.
        const Vector facing = player->m_vTargetFacing;
        if (c.steers)
        {
            EXPECT_GT(facing.x, 0.1f) << "turning toward the stick";
            EXPECT_EQ(player->m_fRunUpTimer, 0.0f);
        }
        else
        {
            EXPECT_NEAR(facing.x, 0.0f, 1e-3f) << "still facing the target";
            EXPECT_EQ(player->m_fRunUpTimer, CPlayerCreature::kRunUpDelay);
        }
    }
}

namespace
{
int32_t FixedAxisCamera()
{
    return CPlayerControl::kFixedAxisCamera;
}
} // namespace

// In area 81 under the fixed side camera, without a target, a basis heading of 90 degrees maps the stick as
// (stick y, stick x, 0) turned by that heading, and a slow walk does not slow it.
TEST_F(PlayerControlTest, TheFixedSideViewMapsTheStickToItsOwnAxesWhateverTheSlowWalk)
{
    CPlayerCreature* player = Player();
    uint32_t id = player->GetObjectId();
    CObjectId::SetAreaIndex(id, CPlayerControl::kFixedAxisArea);
    player->SetObjectId(id);
    m_pControl->SetPlayerId(id);
    ASSERT_EQ(m_pControl->GetPlayer(), player);
    CPlayerControl::s_pfnCameraBehaviorType = FixedAxisCamera;

    const Vector facing{-1.0f, 0.0f, 0.0f};
    ASSERT_NEAR(Vector::GetHeading(facing), 90.0f, 1e-3f);
    Quaternion q;
    Quaternion::FromEulerDegrees(q, 90.0f, 0.0f, 0.0f);
    Vector expected;
    Quaternion::Rotate(expected, q, Vector{-1.0f, 0.0f, 0.0f}); // (stick y, stick x, 0) for a forward push
    float distance[2] = {};
    for (int32_t slow : {0, 1})
    {
        SCOPED_TRACE(slow);
        Place(Vector{10, 10, 0});
        player->GetPositional()->SetOrientationVector(facing);
        player->m_bSlowWalk = slow;
        m_pControl->SetStickX(0.0f);
        m_pControl->SetStickY(-1.0f);
        m_pControl->Update(0.1f);
        Vector moved = player->GetPosition() - Vector{10, 10, 0};
        distance[slow] = Vector::Length(moved);
        ASSERT_GT(distance[slow], 0.0f);
        moved = moved * (1.0f / distance[slow]);
        EXPECT_NEAR(moved.x, expected.x, 1e-3f);
        EXPECT_NEAR(moved.y, expected.y, 1e-3f);
        EXPECT_EQ(m_pControl->m_nAxisLatch, 1);
    }
    EXPECT_NEAR(distance[1], distance[0], 1e-4f);
    player->m_bSlowWalk = 0;
}
