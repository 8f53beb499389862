// Move-data rules checked against their edge cases: the velocity keeps the wished speed while it turns,
// a creature that is told where to look does not play a turn on the spot, and the player's stick decides
// which way it walks and where its upper body aims.
#include "creaturefixture.h"

#include "app/appbase.h"
#include "app/campaign.h"
#include "base/objectid.h"
#include "combat/combatanimqueue.h"
#include "creatures/movedata.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace
{
using creaturetest::CreatureFixture;

// The player of the fixture standing at the origin with a body, ready for standing steps.
CPlayerCreature* StandingPlayer(CPlayerCreature* pPlayer)
{
    std::map<std::string, float> lengths;
    // The keys run from "a0" up to one below kAnimationRows, each with a length of 2, so that
    // every row the mover picks has an animation behind it.
    for (int32_t row = 0; row < creaturetest::kAnimationRows; ++row)
        lengths["a" + std::to_string(row)] = 2.0f;
    // The player takes ownership of the new body here. The next line fetches it back through the
    // getter, so the two can't be swapped.
    pPlayer->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    pPlayer->GetAnimBase()->UseCatalogueBody(lengths);
    pPlayer->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f});
    pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    return pPlayer;
}

TEST(MoveDataVelocityTest, TheVelocityTurnsAtTheSpinRateAndKeepsTheWishedSpeedUpToTheMaximum)
{
    // Angles are measured between the two vectors. For the first case atan(0.1 / 3) is about 1.9
    // degrees, inside the 9 allowed, and the speed is sqrt(0.01 + 9) = 3.0016662. In the second
    // case the wish is 90 degrees away, so the turn is cut short but the speed is still the wished
    // 3. In the last case the wished 8 is cut to the maximum of 6.
    struct Case
    {
        const char* what;
        Vector velocity;
        Vector wished;
        float maxSpeed;
        float speed;
    };
    // A spin rate of 90 degrees a second over 0.1 s: 9 degrees.
    for (const Case& c : {Case{"within the turn", {0, 2, 0}, {0.1f, 3, 0}, 10.0f, 3.0016662f},
                          Case{"beyond the turn", {0, 2, 0}, {3, 0, 0}, 10.0f, 3.0f},
                          Case{"slow and within the turn", {0, 0.2f, 0}, {0, 0.5f, 0}, 10.0f, 0.5f},
                          Case{"capped", {0, 2, 0}, {0, 8, 0}, 6.0f, 6.0f}})
    {
        // NextVelocity needs no creature: the five fields set below are all the test gives it.
        CMoveData data(nullptr);
        data.m_vVelocity = c.velocity;
        data.m_vWishedVelocity = c.wished;
        data.m_fSpinRate = 90.0f;
        data.m_fDt = 0.1f;
        data.m_fMaxSpeed = c.maxSpeed;
        const Vector next = CMover::NextVelocity(data);
        // Only the length is compared. The direction after the turn is not part of this check.
        EXPECT_NEAR(Vector::Length(next), c.speed, 1e-4f) << c.what;
    }
}

TEST_F(CreatureFixture, AStandingCreatureWithAFacingTargetTurnsWithoutATurnAnimation)
{
    InstallTables(PlainAnimations());
    CCreature* pOther = ModelledCreature(1);
    pOther->SetPosition(Vector{-10, 0, 0}, 0);
    pOther->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    const Vector east{1, 0, 0};
    // 80 degrees: more than the 45 a standing creature turns without a turn animation, less than the 90
    // that make it turn in place first.
    const Vector wished = Vector{std::sin(80.0f * 3.14159265f / 180.0f), std::cos(80.0f * 3.14159265f / 180.0f), 0};
    // Both runs use the same wish and start facing, and differ only in whether the AI was given
    // something to face.
    for (const bool facingTarget : {false, true})
    {
        // Slots 2 and 0 keep the two creatures apart from each other and from the one in slot 1
        // that serves as the target.
        CCreature* pCreature = ModelledCreature(facingTarget ? 2 : 0);
        pCreature->SetPosition(Vector{0, 0, 0}, 0);
        if (facingTarget)
        {
            // The creature is told to face the other one, to the west.
            ASSERT_NE(pCreature->GetAI()->FaceObject(pOther->GetObjectId()), -1);
        }
        // Set after FaceObject, so both runs begin the step facing exactly north and the wish lies
        // 80 degrees to the right.
        pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
        CMoveDataCreature data(pCreature);
        // The flags are added with |= so that those the constructor may have set stay in place.
        data.m_nFlags |= kMoveNoCollision | kMoveInstantTurn;
        data.m_fDt = 0.1f;
        data.m_vWishedFacing = wished;
        CMover::Move(data);
        const int32_t current = pCreature->GetAnimController().GetCurrent();
        if (facingTarget)
        {
            EXPECT_NE(current, CMover::kTurnLeft);
            EXPECT_NE(current, CMover::kTurnRight);
            // The wish itself has a dot product with east of sin 80 = 0.985. North would give 0
            // and the target's direction, west, would give -1, so passing 0.9 shows that the
            // wished facing won over the object to face.
            EXPECT_GT(Vector::Dot(pCreature->m_vTargetFacing, east), 0.9f) << "turns to the wish";
        }
        else
        {
            EXPECT_EQ(current, CMover::kTurnRight) << "a turn to the right of the facing";
            // The comparison is exact: in this step the turn has only been started, and the
            // orientation has not moved at all.
            EXPECT_EQ(pCreature->GetPositional()->GetOrientation(), (Vector{0, 1, 0})) << "the turn animation turns it";
        }
    }
}

TEST_F(CreatureFixture, ThePlayersStickDecidesWhichWayItWalksAndAtWhatPace)
{
    InstallTables(PlainAnimations());
    // StandingPlayer dereferences its argument, so a missing player has to end the test before the
    // next line.
    ASSERT_NE(Player(), nullptr);
    CPlayerCreature* pPlayer = StandingPlayer(Player());
    CCreature* pFoe = ModelledCreature(0);
    pFoe->SetPosition(Vector{0, 10, 0}, 0);

    // Facing north; the velocity is 1 unit a second in the given direction (x east, y north).
    struct Case
    {
        const char* what;
        bool inCombat;
        bool target;
        Vector stick;
        Vector velocity;
        int32_t animation;
        float rate;
    };
    // This is the square root of one half. (d, d, 0) therefore has length 1, and diagonal cases
    // move at the same speed as straight ones.
    const float d = 0.70710678f;
    // The stick and the velocity differ on purpose in some cases. In the fourth the velocity
    // points back and right, but the stick is straight back, and row 16 is expected rather than a
    // strafe. In the fifth the stick is almost at rest at 0.05 while the velocity goes left, which
    // gives row 20.
    for (const Case& c : {
             Case{"diagonally forward walks forward at full pace", false, false, {d, d, 0}, {d, d, 0}, 0, 1.0f},
             Case{"back-left walks back at half pace", false, false, {0, -1, 0}, {-d, -d, 0}, 16, 0.5f},
             Case{"a stick to the side strafes", false, false, {1, 0, 0}, {1, 0, 0}, 24, 0.5f},
             Case{"a straight stick at a target walks straight back", true, true, {0, -1, 0}, {d, -d, 0}, 16, 1.0f},
             Case{"a strafe at a target stays a strafe", true, true, {0, 0.05f, 0}, {-1, 0, 0}, 20, 1.0f},
             Case{"without a target the player in combat mode is not engaged: it walks as exploring", true, false,
                  {0, 1, 0}, {-d, d, 0}, 0, 1.0f},
         })
    {
        pPlayer->m_bInCombat = c.inCombat ? 1 : 0;
        pPlayer->SetCurrentTargetId(c.target ? pFoe->GetObjectId() : kInvalidObjectId);
        pPlayer->SetPosition(Vector{0, 0, 0}, 0);
        pPlayer->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
        // Row 0 is a valid result, so the current animation is set to -1 first. A 0 read
        // afterwards was then started by this step and is not left from an earlier case.
        pPlayer->GetAnimController().SetCurrent(-1);
        CMoveDataCreature data(pPlayer);
        data.m_vStick = c.stick;
        // The first argument is the travel of a tenth of a second, 0.1 units. As the player stands
        // at the origin, it is the end point as well.
        data.ApplyMove(c.velocity * 0.1f, Vector{0, 1, 0}, c.velocity);
        EXPECT_EQ(pPlayer->GetAnimController().GetCurrent(), c.animation) << c.what;
        EXPECT_FLOAT_EQ(pPlayer->GetMovementSpeed(), c.rate) << c.what;
    }
}

TEST_F(CreatureFixture, AWalkStepStartsNoGaitWhileTheCreatureMayNotChangeIt)
{
    InstallTables(PlainAnimations());
    // A creature for each case, the turning one and the partner.
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 10, 0));
    // The list has ten slots: the eight cases take 0 to 7, the turning creature takes 8 and the
    // partner 9. One more case would push the turning creature onto the partner's slot, so the
    // list and this index must grow with the table.
    CCreature* pPartner = ModelledCreature(9);
    ASSERT_NE(pPartner, nullptr);
    struct Case
    {
        const char* what;
        // A std::function is used because the last case's lambda captures the partner, which a
        // plain function pointer could not hold.
        std::function<void(CCreature&)> hold;
        bool walks;
    };
    const Case cases[] = {
        {"a free creature walks", [](CCreature&) {}, true},
        {"a dying one does not", [](CCreature& c) { c.SetStatus(CCreature::kStatusDying, 1, -1, 2.0f); }, false},
        {"nor one a stunt model stands in for", [](CCreature& c) { c.SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 1); },
         false},
        {"nor one whose move-to-point action picks its animation",
         [](CCreature& c) { c.GetAI()->AddAction(AI_ACTION_MOVE_TO_POINT, -1); }, false},
        {"nor one playing an animation action",
         [](CCreature& c) { c.GetAI()->AddAction(AI_ACTION_PLAY_ANIMATION, -1); }, false},
        {"nor a fighter whose queue holds its next moves",
         [](CCreature& c) {
             // The fighter needs all three: the combat flag, a queue of its own that points back
             // to it, and an entry waiting in that queue.
             c.m_bInCombat = 1;
             c.m_pAnimQueue = std::make_unique<CCombatAnimQueue>(&c);
             { CAnimQueueEntry busy; busy.m_nAnimation = 12; busy.m_nKind = CCombatAnimQueue::kKindPause; c.m_pAnimQueue->GetRing().Insert(busy); }
         },
         false},
        // The step gives the creature a movement rate, and a creature given a rate lets its held pose go.
        {"one holding its pose walks again", [](CCreature& c) { c.SetFlagBits(OBJECT_FLAG_HOLD_POSE, 1); }, true},
        {"a partner of a conversation that is over walks and forgets it",
         [&](CCreature& c) { c.GetAI()->SetConversationOwner(pPartner->GetObjectId()); }, true},
    };
    uint32_t index = 0;
    for (const Case& c : cases)
    {
        // Each case gets a fresh creature, so a status, action or queue left by one hold can't
        // stop the next from walking.
        CCreature* pCreature = ModelledCreature(index++);
        ASSERT_NE(pCreature, nullptr);
        pCreature->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f});
        pCreature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        pCreature->SetPosition(Vector{0, 0, 0}, 0);
        pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
        pCreature->GetAnimController().SetCurrent(-1);
        // The hold runs after the common setup, so nothing above can undo it, and before the step
        // that it is meant to influence.
        c.hold(*pCreature);
        // The walk step the mover takes: one unit a second, straight ahead.
        CMoveDataCreature data(pCreature);
        data.ApplyMove(Vector{0, 0.1f, 0}, Vector{0, 1, 0}, Vector{0, 1, 0});
        EXPECT_EQ(pCreature->GetAnimController().GetCurrent(), c.walks ? 0 : -1) << c.what;
        // This check and the next run for every case, but they matter most in the last two, where
        // the hold itself set the owner or the pose flag and the step has to clear it.
        EXPECT_EQ(pCreature->GetAI()->GetConversationOwner(), kInvalidObjectId) << c.what;
        EXPECT_EQ(pCreature->GetFlags() & OBJECT_FLAG_HOLD_POSE, 0u) << c.what;
    }

    // A turn animation under way keeps its place until the turn ends.
    CCreature* pTurning = ModelledCreature(index);
    pTurning->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f});
    // PlayMovementAnimation is called directly below, with no ApplyMove before it, so the rate is
    // written by hand.
    pTurning->m_fMoveRate = 1.0f;
    pTurning->GetAnimController().SetCurrent(-1);
    pTurning->m_nTurnAnim = 38;
    // The return value tells whether a gait was started: 0 here, while the same call returns 1 at
    // the end once nothing holds it back.
    EXPECT_EQ(pTurning->PlayMovementAnimation(0, 0), 0);
    EXPECT_EQ(pTurning->GetAnimController().GetCurrent(), -1);
    // 0xFFFF means that no turn is under way. Without this reset the turn would still block the
    // gait, and the held pose would not be tested by itself.
    pTurning->m_nTurnAnim = 0xFFFF;
    // A held pose, with no step's rate to let it go, keeps the gait from starting.
    pTurning->SetFlagBits(OBJECT_FLAG_HOLD_POSE, 1);
    EXPECT_EQ(pTurning->PlayMovementAnimation(0, 0), 0);
    EXPECT_EQ(pTurning->GetAnimController().GetCurrent(), -1);
    // Setting the rates through this method releases the held pose, which the direct write to
    // m_fMoveRate above could not show.
    pTurning->SetMovementRates(1.0f, 0.0f);
    EXPECT_EQ(pTurning->PlayMovementAnimation(0, 0), 1);
    EXPECT_EQ(pTurning->GetAnimController().GetCurrent(), 0);
}

} // namespace

namespace
{

// One standing step of the player (no wished motion) with the stick and wished facing given; the facing is
// the wished one, so nothing turns on the spot.
void StandingStep(CPlayerCreature* pPlayer, const Vector& stick, const Vector& wishedFacing)
{
    pPlayer->SetPosition(Vector{0, 0, 0}, 0);
    // With the previous position equal to the current one, the step sees no distance covered since
    // the last frame.
    pPlayer->GetPositional()->SetPreviousPosition(Vector{0, 0, 0});
    pPlayer->GetPositional()->SetOrientationVector(wishedFacing);
    CMoveDataCreature data(pPlayer);
    // A failed ASSERT leaves only this helper, not the test that called it. The caller then goes
    // on to read the aim as it was before the step.
    ASSERT_EQ(data.m_bValid, 1);
    data.m_fDt = 0.1f;
    data.m_vStick = stick;
    data.m_vWishedFacing = wishedFacing;
    data.m_vWishedVelocity = Vector();
    // The aim is a side effect of the whole step: the mover writes it to the player's body, where
    // the tests read it back.
    CMover::Move(data);
}
} // namespace

TEST_F(CreatureFixture, ThePlayersAimIsTheWishedFacingTurnedTowardTheStick)
{
    InstallTables(PlainAnimations());
    CPlayerCreature* pPlayer = StandingPlayer(Player());
    // This pointer is borrowed from the player, which owns the body. It must be fetched after
    // StandingPlayer, since that call installs a new one.
    CCreatureAnimBase* pBase = pPlayer->GetCreatureAnimBase();
    const float d = 0.70710678f;
    const Vector north{0, 1, 0};
    struct Case
    {
        const char* what;
        bool inCombat;
        Vector stick;
        Vector wishedFacing;
        Vector aim;
    };
    // The stick's angle from straight ahead is added to the wished facing. With a facing of east,
    // (1, 0, 0), a stick 45 degrees to the right gives south-east, (d, -d, 0). In the nearly
    // forward case in a fight the sideways part changes sign, from 0.05 to -0.05, about 2.9
    // degrees. The pitched facing has length 1, as 0.64 + 0.36 = 1, and comes through unchanged.
    for (const Case& c : {
             Case{"a stick forward and right turns the aim right", false, {d, d, 0}, north, {d, d, 0}},
             Case{"a stick forward and left turns it left", false, {-d, d, 0}, north, {-d, d, 0}},
             Case{"a stick back and right turns it round to the back right", false, {d, -d, 0}, north, {d, -d, 0}},
             Case{"from a facing east the stick turns the aim from there", false, {d, d, 0}, {1, 0, 0}, {d, -d, 0}},
             Case{"a stick straight to the side lies in the dead zone of y", false, {1, 0, 0}, north, north},
             Case{"a stick straight back out of a fight keeps the aim ahead", false, {0, -1, 0}, north, north},
             Case{"a stick straight back in a fight aims behind", true, {0, -1, 0}, north, {0, -1, 0}},
             Case{"a stick nearly forward in a fight turns the aim a little left", true, {0.05f, 0.99875f, 0},
                  north, {-0.0500f, 0.99875f, 0}},
             Case{"the wished facing's pitch tilts the aim", false, {0, 0, 0}, {0, 0.8f, 0.6f}, {0, 0.8f, 0.6f}},
         })
    {
        SCOPED_TRACE(c.what);
        pPlayer->m_bInCombat = c.inCombat ? 1 : 0;
        // No case here expects an aim straight down, so a step that hands over no aim fails the
        // checks.
        pBase->SetAimVector(Vector{0, 0, -1});
        StandingStep(pPlayer, c.stick, c.wishedFacing);
        const Vector aim = pBase->GetAimVector();
        EXPECT_NEAR(aim.x, c.aim.x, 1e-3f);
        EXPECT_NEAR(aim.y, c.aim.y, 1e-3f);
        EXPECT_NEAR(aim.z, c.aim.z, 1e-3f);
    }
    pPlayer->m_bInCombat = 0;

    // Anyone but the player aims straight ahead, whatever the stick.
    CCreature* pOther = ModelledCreature(0);
    pOther->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f});
    CMoveDataCreature other(pOther);
    other.m_vStick = Vector{d, d, 0};
    other.m_vWishedFacing = Vector{1, 0, 0};
    // The answer is the fixed forward vector, although both the stick and the wished facing point
    // elsewhere.
    EXPECT_EQ(other.PlayerAimVector(), (Vector{0, 1, 0}));
    EXPECT_FALSE(other.HandsAimToPlayer());
}

// In a fight without a target, area 81 (and area 58 under the alternate control scheme) leave the aim to
// the camera; during a cutscene the player's step hands over the plain aim ahead.
TEST_F(CreatureFixture, ThePlayersAimIsLeftAloneInAFightWithoutATargetInTheFixedViewAreas)
{
    InstallTables(PlainAnimations());
    CPlayerCreature* pPlayer = StandingPlayer(Player());
    CCreatureAnimBase* pBase = pPlayer->GetCreatureAnimBase();
    CCreature* pFoe = ModelledCreature(0);
    pFoe->SetPosition(Vector{0, 10, 0}, 0);
    // The area index is part of the object id, so moving the player to another area means changing
    // its id. The first one is kept to be put back.
    const uint32_t originalId = pPlayer->GetObjectId();
    const float d = 0.70710678f;
    const Vector untouched{0, 0, -1};
    // This serves as both the stick and the expected aim: with the player facing north, a stick 45
    // degrees to the right yields an aim equal to the stick.
    const Vector turned{d, d, 0};
    struct Case
    {
        const char* what;
        uint32_t area;
        bool inCombat;
        bool target;
        bool alternate;
        bool cutscene;
        Vector aim;
    };
    // The last case settles the order of the two rules: in area 81's fight without a target the
    // aim stays untouched even during a cutscene, so the area rule comes before the plain aim.
    for (const Case& c : {
             Case{"area 81 in a fight without a target", 81, true, false, false, false, untouched},
             Case{"area 81 in a fight with a target", 81, true, true, false, false, turned},
             Case{"area 81 out of a fight", 81, false, false, false, false, turned},
             Case{"area 58 under the alternate scheme", 58, true, false, true, false, untouched},
             Case{"area 58 without it", 58, true, false, false, false, turned},
             Case{"area 58 under the scheme with a target", 58, true, true, true, false, turned},
             Case{"another area under the scheme", 2, true, false, true, false, turned},
             Case{"a cutscene hands the plain aim", 2, false, false, false, true, Vector{0, 1, 0}},
             Case{"a cutscene in area 81's fight still leaves it", 81, true, false, false, true, untouched},
         })
    {
        SCOPED_TRACE(c.what);
        // Each case starts from the first id, so only the area index differs between them.
        uint32_t id = originalId;
        CObjectId::SetAreaIndex(id, c.area);
        pPlayer->SetObjectId(id);
        ASSERT_EQ(pPlayer->GetAreaIndex(), c.area);
        m_app->m_bAlternateControl = c.alternate ? 1 : 0;
        Campaign().m_nCutsceneDepth = c.cutscene ? 1 : 0;
        pPlayer->m_bInCombat = c.inCombat ? 1 : 0;
        pPlayer->SetCurrentTargetId(c.target ? pFoe->GetObjectId() : kInvalidObjectId);
        // Unlike in the test before, three cases expect this value to survive, which proves that
        // the step wrote no aim at all.
        pBase->SetAimVector(untouched);
        StandingStep(pPlayer, turned, Vector{0, 1, 0});
        const Vector aim = pBase->GetAimVector();
        EXPECT_NEAR(aim.x, c.aim.x, 1e-3f);
        EXPECT_NEAR(aim.y, c.aim.y, 1e-3f);
        EXPECT_NEAR(aim.z, c.aim.z, 1e-3f);
    }
    Campaign().m_nCutsceneDepth = 0;
    m_app->m_bAlternateControl = 0;
    pPlayer->m_bInCombat = 0;
    pPlayer->SetCurrentTargetId(kInvalidObjectId);
    // The last case left area 81 in the player's id, so the first id is restored along with the
    // other state.
    pPlayer->SetObjectId(originalId);
}
