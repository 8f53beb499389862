// Turning: a request records the target facing; the turning step carries the facing there at the spin rate,
// playing the turn animation for large turns; locked, dying and dead creatures keep their facing.
#include "creaturefixture.h"

#include "app/gameoptions.h"
#include "combat/combatanimqueue.h"
#include "creatures/creatureappearance.h"
#include "platform/crt/crt.h"
#include "objects/gameobject_ai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int kStatusTurning = 44;
constexpr float kDegrees = 3.14159265f / 180.0f;
constexpr int32_t kTurnNegativeRow = 39;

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

// Out of combat a large turn plays the turn animation, which carries the model round: the step leaves the
// facing alone on a frame where it starts. When it cannot start, the step turns the creature itself over
// a looping animation (or none), and waits behind a one-shot.
TEST_F(CreatureOrientationTest, TheFacingWaitsForAStartedTurnAnimationAndStepsOnlyOverALoopingOne)
{
    creaturetest::MemTable table = PlainAnimations();
    table.Set(kTurnNegativeRow, CAnimationContainer::kColName, "****"); // the clockwise turn cannot start
    table.Set(5, CAnimationContainer::kColLooping, "0");
    InstallTables(table);
    struct Case
    {
        const char* what;
        uint32_t index;
        float heading;
        int32_t playing; // -1: nothing played yet
        float turned;    // degrees the facing moves this frame
    };
    const Case cases[] = {
        {"a turn that starts leaves the facing", 1, 170.0f, 8, 0.0f},
        {"a turn that cannot start over a loop steps", 2, -170.0f, 8, -6.0f},
        {"a turn that cannot start behind a one-shot waits", 3, -170.0f, 5, 0.0f},
        {"a turn that cannot start with nothing playing steps", 0, -170.0f, -1, -6.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCreature* pCreature = ModelledCreature(c.index);
        pCreature->GetAppearance().m_nSpinRate = 180;
        if (c.playing < 0)
        {
            // A creature the animation system has never seen.
            ASSERT_EQ(System().FindCurrentRequest(pCreature), nullptr);
        }
        else
        {
            ASSERT_EQ(pCreature->PlayAnimation(c.playing, 1.0f, 0, 0, 0), 1);
        }
        pCreature->SetFacingImmediate(AtHeading(0.0f));
        ASSERT_EQ(pCreature->SetOrientation(AtHeading(c.heading), 0, 0, 15.0f), 0);
        pCreature->UpdateTurning();
        EXPECT_NEAR(TurnBetween(AtHeading(0.0f), pCreature->GetOrientation()), c.turned, 1e-3f);
        if (c.heading > 0.0f)
        {
            EXPECT_EQ(pCreature->GetAnimController().GetCurrent(), 38);
        }
        EXPECT_TRUE(pCreature->HasStatus(kStatusTurning)) << "the turn goes on";
    }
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

namespace
{

TEST_F(CreatureOrientationTest, TheFacingActionsStartTheTurnThenWaitForIt)
{
    CCreature* pOther = ModelledCreature(1);
    const auto facingAction = [&](const Vector& at) {
        auto pAction = std::make_unique<CAIAction>();
        pAction->m_nActionId = AI_ACTION_SET_FACING;
        pOther->SetPosition(at, 0);
        const uint32_t id = pOther->GetObjectId();
        const int32_t mode = 0;
        const int32_t first = 1;
        CGameObject_AI::SetActionParameter(pAction.get(), 0, AI_PARAM_OBJECT, &id);
        CGameObject_AI::SetActionParameter(pAction.get(), 1, AI_PARAM_INT, &mode);
        CGameObject_AI::SetActionParameter(pAction.get(), 2, AI_PARAM_INT, &first);
        pAction->m_nParameterCount = 3;
        return pAction;
    };
    m_pCreature->SetPosition(Vector{2, 2, 0}, 0);

    // Standing on the creature: nothing to turn to.
    auto pOnTop = facingAction(Vector{2, 2, 0});
    EXPECT_EQ(m_pCreature->AIActionSetFacing(pOnTop.get()), AI_ACTION_DONE);

    // A creature with no body model to show the turn is done with the object at once.
    auto pNoModel = facingAction(Vector{2, 7, 0});
    EXPECT_EQ(m_pCreature->AIActionSetFacing(pNoModel.get()), AI_ACTION_DONE);

    // Toward a point ninety degrees to the left: in progress until the turning steps have brought it round.
    m_pCreature->SetFacingImmediate(AtHeading(0.0f));
    auto pLeft = std::make_unique<CAIAction>();
    pLeft->m_nActionId = AI_ACTION_CHANGE_FACING_POINT;
    const float x = 2.0f;
    const float y = 7.0f;
    const float z = 0.0f;
    const int32_t first = 1;
    CGameObject_AI::SetActionParameter(pLeft.get(), 0, AI_PARAM_FLOAT, &x);
    CGameObject_AI::SetActionParameter(pLeft.get(), 1, AI_PARAM_FLOAT, &y);
    CGameObject_AI::SetActionParameter(pLeft.get(), 2, AI_PARAM_FLOAT, &z);
    CGameObject_AI::SetActionParameter(pLeft.get(), 3, AI_PARAM_INT, &first);
    pLeft->m_nParameterCount = 4;
    EXPECT_EQ(m_pCreature->AIActionChangeFacingPoint(pLeft.get()), AI_ACTION_IN_PROGRESS);
    EXPECT_EQ(pLeft->GetIntParameter(3), 0) << "the first call is over";
    // The turn animation carries the model round; meanwhile the action waits and the step holds the facing.
    for (int frame = 0; frame < 5; ++frame)
    {
        m_pCreature->UpdateTurning();
        EXPECT_EQ(m_pCreature->AIActionChangeFacingPoint(pLeft.get()), AI_ACTION_IN_PROGRESS);
    }
    EXPECT_NEAR(m_pCreature->GetOrientation().x, 1.0f, 1e-4f);
    // Come round to the point, the next step finds the turn over and the action is done.
    m_pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    m_pCreature->UpdateTurning();
    EXPECT_EQ(m_pCreature->AIActionChangeFacingPoint(pLeft.get()), AI_ACTION_DONE);

    // A dead creature's facing action fails.
    m_pCreature->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    auto pDead = facingAction(Vector{7, 2, 0});
    EXPECT_EQ(m_pCreature->AIActionSetFacing(pDead.get()), AI_ACTION_FAILED);
}

TEST_F(CreatureOrientationTest, WithoutAGivenObjectACreatureFacesItsCurrentTarget)
{
    CCreature* pOther = ModelledCreature(1);
    m_pCreature->SetPosition(Vector{2, 2, 0}, 0);
    pOther->SetPosition(Vector{2, 7, 0}, 0);
    EXPECT_EQ(m_pCreature->FaceTarget(nullptr, 1, 1), 0) << "no target";
    EXPECT_NEAR(m_pCreature->m_vTargetFacing.x, 1.0f, 1e-5f);
    m_pCreature->m_Targeting.SetTargetId(pOther->GetObjectId());
    EXPECT_EQ(m_pCreature->FaceTarget(nullptr, 1, 1), 1);
    EXPECT_NEAR(m_pCreature->m_vTargetFacing.y, 1.0f, 1e-5f) << "toward the target";
    m_pCreature->m_Targeting.SetTargetId(kInvalidObjectId);
}

TEST_F(CreatureOrientationTest, AFightersTurnAndItsEndGoThroughItsCombatQueue)
{
    m_pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(m_pCreature);
    m_pCreature->m_bInCombat = 1;
    const int32_t idleBefore = m_pCreature->GetAnimController().GetCurrent();
    m_pCreature->SetOrientation(AtHeading(170.0f), 0, 0, 15.0f);
    ASSERT_EQ(m_pCreature->m_nTurnAnim, 314);
    m_pCreature->UpdateTurning();
    m_pCreature->UpdateTurning();
    const CAnimQueueRing& ring = m_pCreature->m_pAnimQueue->GetRing();
    ASSERT_EQ(ring.CountLive(), 1) << "one turn entry";
    const CAnimQueueEntry& turn = ring.GetHeadEntry();
    EXPECT_EQ(turn.m_nKind, 14);
    EXPECT_EQ(turn.m_nAnimation, 3);
    EXPECT_EQ(turn.m_nMove, 314);
    EXPECT_FLOAT_EQ(turn.m_fSpeed, 0.6f);
    (void)idleBefore;
    // The queued turn carries the model round; the step leaves the facing meanwhile.
    EXPECT_NEAR(TurnBetween(AtHeading(0.0f), m_pCreature->GetOrientation()), 0.0f, 1e-3f);
    EXPECT_TRUE(m_pCreature->HasStatus(kStatusTurning));

    // Come round to the target, the next step ends the turn.
    m_pCreature->GetPositional()->SetOrientationVector(AtHeading(170.0f));
    m_pCreature->UpdateTurning();
    EXPECT_FALSE(m_pCreature->HasStatus(kStatusTurning));

    // A fighter returns to its queue's ready stance, anyone else to the idle.
    for (const int32_t fighting : {1, 0})
    {
        SCOPED_TRACE(fighting);
        m_pCreature->m_bInCombat = fighting;
        m_pCreature->m_pAnimQueue->Flush(0, 0);
        m_pCreature->SetStatus(kStatusTurning, 0, -1, 0.0f);
        // The queue's ready stance shows as its override animation.
        m_pCreature->m_pAnimQueue->m_nReadyAnimOverride = 377;
        m_pCreature->PlayAnimation(5, 1.0f, 0, 0, 0);
        m_pCreature->ReturnToIdle(0);
        EXPECT_EQ(m_pCreature->GetLastAnimation(), fighting != 0 ? 377 : CCreature::kIdleAnimation);
    }
}

TEST_F(CreatureOrientationTest, ACastEventWithTheCombatQueueIdleCastsNothing)
{
    EXPECT_EQ(m_pCreature->OnCastAnimationEvent("Cast"), -1);
    EXPECT_EQ(m_pCreature->OnCastAnimationEvent("cast"), 0) << "the name is compared exactly";
}

// An attacker of a lunging player (status 27 with parameter 1) turns toward it only on a roll of 30 % plus
// 20 % a difficulty level; without the lunge's parameter 1 it always turns.
TEST_F(CreatureOrientationTest, AnAttackerOfALungingPlayerTurnsOnlyAsOftenAsTheDifficultyAllows)
{
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    player->SetPosition(Vector{0.0f, 3.0f, 0.0f}, 0);
    m_pCreature->m_bInCombat = 1;
    m_pCreature->m_Targeting.SetTargetId(player->GetObjectId());
    auto turnsOutOf200 = [&]
    {
        int turns = 0;
        for (int i = 0; i < 200; ++i)
        {
            m_pCreature->SetStatus(kStatusTurning, 0, -1, 0.0f);
            m_pCreature->FaceTarget(player, 1, 0);
            turns += m_pCreature->HasStatus(kStatusTurning) ? 1 : 0;
        }
        return turns;
    };
    crt::srand(7);
    player->SetStatus(27, 1, 1, 0.0f);
    struct Case
    {
        int32_t difficulty;
        int low, high;
    };
    for (const Case& c : {Case{0, 40, 80}, Case{3, 165, 195}})
    {
        SCOPED_TRACE(c.difficulty);
        m_app->m_pOptions->m_nCombatDifficulty = c.difficulty;
        const int turns = turnsOutOf200();
        EXPECT_GE(turns, c.low);
        EXPECT_LE(turns, c.high);
    }
    player->SetStatus(27, 0, -1, 0.0f);
    player->SetStatus(27, 1, 2, 0.0f);
    m_app->m_pOptions->m_nCombatDifficulty = 0;
    EXPECT_EQ(turnsOutOf200(), 200) << "another lunge parameter";
}

// A fighter of style 5 in one of its committed moves (200-202) keeps its facing; other moves and styles turn.
TEST_F(CreatureOrientationTest, AStyleFiveFighterInACommittedMoveDoesNotTurnToItsTarget)
{
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    player->SetPosition(Vector{0.0f, 3.0f, 0.0f}, 0);
    if (m_pCreature->m_pAnimQueue == nullptr)
        m_pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(m_pCreature);
    struct Case
    {
        uint32_t style;
        int32_t animation;
        bool turns;
    };
    for (const Case& c : {Case{5, 200, false}, Case{5, 202, false}, Case{5, 203, true}, Case{4, 201, true}})
    {
        SCOPED_TRACE(testing::Message() << "style " << c.style << ", animation " << c.animation);
        m_pCreature->m_nCurrentStyleId = c.style;
        CAnimQueueEntry entry;
        entry.m_nAnimation = c.animation;
        m_pCreature->m_pAnimQueue->GetRing().Clear();
        m_pCreature->m_pAnimQueue->GetRing().Insert(entry);
        m_pCreature->SetStatus(kStatusTurning, 0, -1, 0.0f);
        m_pCreature->FaceTarget(player, 1, 0);
        EXPECT_EQ(m_pCreature->HasStatus(kStatusTurning) != 0, c.turns);
    }
}

} // namespace
