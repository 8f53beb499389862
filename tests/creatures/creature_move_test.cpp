/*
 * Exercises how creatures move, from a single movement step up to queued AI actions, triggers,
 * evades, corpse fading, conversations and companions. Action tests build an action by hand or
 * take one from a creature's queue, call its handler directly, then read the result code, the
 * position and what the handler queued behind it. Creatures are fetched from a pool by index, so a
 * loop asking twice for the same index gets the same creature with its earlier state and has to
 * reset it. The frame time, the crusts, the style table and several service pointers are shared
 * between tests, and a test that changes one puts it back or clears it. Ground and grid are laid
 * separately, the walk mesh for standing and stepping and the hex grid for the path search.
 */
#include "creaturefixture.h"

#include "creatures/movedata.h"
#include "creatures/reachrule.h"
#include "creatures/playercontrol.h"
#include "gui/floaty.h"
#include "models/gob.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/effectlisthandler.h"
#include "combat/styletable.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "script/scriptevent.h"
#include "sound/soundbank.h"
#include "sound/wavebank.h"
#include "objects/proximityqueries.h"
#include "world/artplaceable.h"
#include "world/hexgrid.h"
#include "world/room.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"
#include "writers/walkmeshwriter.h"
#include "world/pathfinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
using creaturetest::CreatureFixture;

constexpr float kPi = 3.14159265358979f;

// Gives a unit vector at a heading measured clockwise from +y, which is why sine fills x and
// cosine fills y: 0 degrees gives (0, 1), 90 gives (1, 0) and -90 gives (-1, 0).
Vector Clockwise(float degrees)
{
    const float r = degrees * kPi / 180.0f;
    return {std::sin(r), std::cos(r), 0.0f};
}

// The returned angle is the centre of a 45 degree sector, and a sector owns its lower bound:
// 22.4999 still gives 0, while 22.5 already gives 45. Negative headings come back in the range
// from 0 to 360, so -90 becomes 270. The index does not run round the circle; going clockwise from
// 0 the indices are 0, 5, 3, 7, 1, 6, 2, 4, so it cannot be worked out as the angle divided by 45.
TEST(MoveDataTest, DirectionsSnapToEightSectorsWithInclusiveLowerBounds)
{
    struct Case
    {
        float degrees;
        int32_t index;
        float angle;
    };
    for (const Case& c : {Case{0.0f, 0, 0.0f}, Case{22.4999f, 0, 0.0f}, Case{22.5f, 5, 45.0f}, Case{90.0f, 3, 90.0f},
                          Case{180.0f, 1, 180.0f}, Case{-90.0f, 2, 270.0f}, Case{-45.0f, 4, 315.0f},
                          Case{135.0f, 7, 135.0f}, Case{-135.0f, 6, 225.0f}})
    {
        // Both outputs start at -1, which no row expects, so a call that leaves one of them
        // unwritten fails the check.
        int32_t index = -1;
        float angle = -1.0f;
        CMoveDataCreature::GetCombatMovementDirection(Vector{0, 1, 0}, Clockwise(c.degrees), &angle, &index);
        EXPECT_EQ(index, c.index) << c.degrees;
        EXPECT_FLOAT_EQ(angle, c.angle) << c.degrees;
    }
}

// The wish is 90 degrees away, but a spin rate of 90 degrees per second over a frame of 0.1 s
// allows 9 degrees, so the new facing lies a tenth of the way round. With the instant turn flag
// the wished facing is returned at once, whatever the rate and the frame.
TEST(MoveDataTest, FacingTurnsAtMostTheSpinRateTimesTheFrame)
{
    CMoveData data(nullptr);
    data.m_vFacing = Vector{0, 1, 0};
    data.m_vWishedFacing = Vector{1, 0, 0};
    data.m_fSpinRate = 90.0f;
    data.m_fDt = 0.1f;
    const Vector next = CMover::NextFacing(data);
    // The angle is in radians and has no sign, so it is turned into degrees for the comparison,
    // and the sign of x is checked separately to catch a turn of the right size to the wrong side.
    const float turned = Vector::AngleBetweenChecked(next, data.m_vFacing, nullptr, 0.0f) * 180.0f / kPi;
    EXPECT_NEAR(turned, 9.0f, 1e-3f);
    EXPECT_GT(next.x, 0.0f) << "toward the wished side";
    data.m_nFlags = kMoveInstantTurn;
    EXPECT_EQ(CMover::NextFacing(data), data.m_vWishedFacing);
}

// The wished facing (0.2, -1) is about 169 degrees away from the present (0, 1), well past the
// ninety at which a turn takes the place of a step. The move still reports 1, so its result does
// not tell a caller whether the creature changed place.
TEST_F(CreatureFixture, ATurnOfMoreThanNinetyDegreesPlaysATurnAnimationAndDoesNotMove)
{
    InstallTables(PlainAnimations());
    CCreature* pCreature = ModelledCreature(0);
    pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    pCreature->SetPosition(Vector{3, 3, 0}, 0);
    CMoveDataCreature data(pCreature);
    ASSERT_EQ(data.m_bValid, 1);
    // No walk mesh is laid here, so the move is made without collision; the position can then stay
    // put only because of the turn.
    data.m_nFlags |= kMoveNoCollision;
    data.m_fDt = 0.1f;
    data.m_vWishedFacing = Vector{0.2f, -1.0f, 0.0f};
    data.SetWishedVelocity(Vector{0.0f, -2.0f, 0.0f});
    EXPECT_EQ(CMover::Move(data), 1);
    const int32_t current = pCreature->GetAnimController().GetCurrent();
    // Either turn animation is accepted, since the test is about turning in place and not about
    // which side is chosen.
    EXPECT_TRUE(current == CMover::kTurnLeft || current == CMover::kTurnRight) << current;
    EXPECT_EQ(pCreature->GetPosition(), (Vector{3, 3, 0}));
}

// A wished velocity of 2 along the present facing for half a second moves the creature by 1. That
// speed equals the first gait speed, so the walk is chosen, and its playback rate is 1 because the
// wished speed and the walk's own speed are the same.
TEST_F(CreatureFixture, AStepMovesAndPlaysTheGaitOfItsSpeed)
{
    InstallTables(PlainAnimations());
    CCreature* pCreature = ModelledCreature(0);
    pCreature->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f, 100.0f, 360.0f});
    pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    pCreature->SetPosition(Vector{0, 0, 0}, 0);
    pCreature->GetPositional()->SetPreviousPosition(Vector{0, 0, 0});
    CMoveDataCreature data(pCreature);
    data.m_nFlags |= kMoveNoCollision;
    data.m_fDt = 0.5f;
    data.SetWishedVelocity(Vector{0.0f, 2.0f, 0.0f});
    EXPECT_EQ(CMover::Move(data), 1);
    EXPECT_NEAR(pCreature->GetPosition().y, 1.0f, 1e-5f);
    EXPECT_EQ(pCreature->GetAnimController().GetCurrent(), CAnimationController::kAnimWalk);
    EXPECT_FLOAT_EQ(pCreature->m_fLocomotionRate, 1.0f);
}

// ---- Movement actions ----------------------------------------------------------------------------------------------

class CreatureActionTest : public CreatureFixture
{
protected:
    // The base fixture is set up first and the frame time is fixed afterwards at 0.05 s, so
    // distances in the tests below can be worked out as speed times 0.05. A test wanting another
    // frame length overwrites the value in its own body.
    void SetUp() override
    {
        CreatureFixture::SetUp();
        CCreature::s_fFrameTimeOverride = 0.05f;
    }
    void TearDown() override
    {
        // The override is a static member that outlives the test, so -1 is put back here;
        // otherwise the fixed frame would carry over into tests that do not use this fixture.
        CCreature::s_fFrameTimeOverride = -1.0f;
        CreatureFixture::TearDown();
    }

    // A flat walk mesh at height 0 under the grid, so that standing points and ground heights exist.
    void MakeGround(uint32_t material = 1)
    {
        auto geometry = std::make_shared<CRoomModelGeometry>();
        // The mesh runs from (-2, -2) to (20, 18) in 11 by 10 squares, each 2 units wide. Points
        // such as (30, 30) or x = 40 are therefore off the ground, and x = -2 is its western edge.
        // The material is passed through so that a test can lay another kind of floor.
        const veskwriters::Bytes bytes =
            veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(-2, -2, 20, 18, 0.0f, 11, 10, material, 15));
        geometry->m_Data.Parse(bytes.data(), bytes.size());
        auto room = std::make_unique<CRoom>(CQorString("ground"));
        // The room gets its mesh before its bounds are computed, and it is complete before the
        // area takes ownership of it through the move.
        room->SetWalkMeshModel(geometry);
        room->ComputeBounds();
        Area()->AddRoom(std::move(room));
    }

    // Ground from x = -6 whose faces west of x = -2 cannot be walked: a wall along x = -2.
    void MakeWestWall()
    {
        // The mesh is 26 units wide in 13 squares, again 2 units each, so a line of edges falls
        // exactly on x = -2. With another column count the wall would follow the nearest edges and
        // the expected slide positions would no longer hold.
        veskwriters::WalkMesh mesh = veskwriters::FlatWalkMesh(-6, -2, 20, 18, 0.0f, 13, 10, 1, 15);
        for (veskwriters::WalkMeshTriangle& face : mesh.faces)
        {
            // A face is judged by the mean x of its three corners, because a corner of a walled
            // face can lie on x = -2 itself. Corners at -4, -4 and -2 give about -3.33 and become
            // wall; corners at -2, -2 and 0 give about -1.33 and stay walkable.
            float centre = 0.0f;
            for (const uint16_t vertex : face.vertices)
                centre += mesh.vertices[vertex][0] / 3.0f;
            if (centre < -2.0f)
                face.flags = 14;
        }
        auto geometry = std::make_shared<CRoomModelGeometry>();
        const veskwriters::Bytes bytes = veskwriters::BuildWalkMesh(mesh);
        geometry->m_Data.Parse(bytes.data(), bytes.size());
        auto room = std::make_unique<CRoom>(CQorString("walled"));
        room->SetWalkMeshModel(geometry);
        room->ComputeBounds();
        Area()->AddRoom(std::move(room));
    }

    // A grid of 10 x 10 hex cells of edge 1 with the given blocked cells, used by the campaign's path finder.
    void MakeGrid(std::initializer_list<uint32_t> blocked)
    {
        // Cells are numbered row by row, ten to a row, so cell 23 is row 2, column 3, and the list
        // 3, 13, 23, 33, 43 walls column 3 in rows 0 to 4. A cost of 0 leaves a cell free and 255
        // blocks it. A listed cell must be below 100, since it indexes the vector directly.
        std::vector<uint8_t> costs(100, 0);
        for (const uint32_t cell : blocked)
            costs[cell] = 255;
        // In a helper a failed ASSERT leaves just the helper; the calling test would run on, here
        // without the path finder having been given the grid.
        ASSERT_EQ(Area()->GetGrid().Create(10, 10, 1.0f, 0.0f, 0.0f, costs.data()), 1);
        // The path finder belongs to the campaign and not to the area, so creating the area's grid
        // is not enough and the grid has to be handed over as well.
        Campaign().GetPathFinder()->SetGrid(&Area()->GetGrid());
    }

    // Writes the numbers as float parameters from index 0. For a move, 0 to 2 are the point, 3 is
    // the target object, 4 the mode, 5 the range and 6 the time-out; for a slide, 3 is the speed.
    // Indices 3 and 4 of a move are not floats, so a test that uses them passes placeholder zeros
    // or shortens the list and then sets those two with their own types.
    static std::unique_ptr<CAIAction> Move(std::initializer_list<float> point, int32_t count = -1)
    {
        auto pAction = std::make_unique<CAIAction>();
        pAction->m_nActionId = AI_ACTION_MOVE_TO_POINT;
        int32_t i = 0;
        for (const float value : point)
        {
            CGameObject_AI::SetActionParameter(pAction.get(), i++, AI_PARAM_FLOAT, &value);
        }
        // The parameter count tells a handler how much was supplied, and what lies beyond it takes
        // its default. A test that sets further parameters afterwards therefore has to raise the
        // count as well, or they count as not given.
        pAction->m_nParameterCount = uint16_t(count >= 0 ? count : i);
        return pAction;
    }

    // Returns the front action without taking it out, or null for an empty queue. The action still
    // belongs to the queue, so the pointer must not be deleted and is good only while the action
    // lives.
    static CAIAction* Head(CCreature* pCreature)
    {
        CQorLinkedList& queue = pCreature->GetAI()->GetActionQueue();
        QorListPosition position = queue.GetHeadPosition();
        return position != nullptr ? static_cast<CAIAction*>(queue.GetAtPos(position)) : nullptr;
    }
};

// The creature already stands at (1, 2), so the first call can fail only for want of the third
// coordinate, and the second one succeeds without a grid or a path.
TEST_F(CreatureActionTest, AMoveNeedsItsPointAndTakesDefaultsForTheRest)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetPosition(Vector{1, 2, 0}, 0);
    // The action built in the argument lives until the end of this statement, long enough for the
    // direct call. A test that needs the same action over several frames keeps it in a variable
    // instead.
    EXPECT_EQ(pCreature->AIActionMoveToPoint(Move({1.0f, 2.0f}).get()), AI_ACTION_FAILED);
    // Three parameters: range 0, no time-out, and the creature already stands on the point.
    EXPECT_EQ(pCreature->AIActionMoveToPoint(Move({1.0f, 2.0f, 0.0f}).get()), AI_ACTION_DONE);
}

// One action object is passed to the handler frame after frame, as the queue would do while it
// reports that it is in progress. The creature's cell is looked up after each frame, so cutting
// through the wall is caught on the way and not just missed at the end.
TEST_F(CreatureActionTest, AMoveWalksAroundBlockedCellsToItsPoint)
{
    // Column 3 is walled from row 0 to row 4 between the creature (row 2, column 0) and its point (row 2,
    // column 7); the other creatures of the pool stand at the origin, away from the way.
    MakeGrid({3, 13, 23, 33, 43});
    // Each step must land on walkable ground.
    MakeGround();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    const Vector from = Area()->GetGrid().GetCellCenter(20);
    const Vector to = Area()->GetGrid().GetCellCenter(27);
    pCreature->SetPosition(from, 0);
    auto pMove = Move({to.x, to.y, 0.0f});
    int32_t result = AI_ACTION_IN_PROGRESS;
    int32_t frames = 0;
    // The loop is bounded at 2000 frames, or 100 seconds at 0.05 s each. A walk that gets stuck
    // leaves the result in progress, and the check after the loop then fails instead of the test
    // hanging.
    while (result == AI_ACTION_IN_PROGRESS && frames < 2000)
    {
        result = pCreature->AIActionMoveToPoint(pMove.get());
        const Vector p = pCreature->GetPosition();
        const uint32_t cell = Area()->GetGrid().GetCellAtPosition(p.x, p.y, false);
        ASSERT_NE(Area()->GetGrid().GetCellByte(cell), 255) << "frame " << frames;
        ++frames;
    }
    EXPECT_EQ(result, AI_ACTION_DONE);
    EXPECT_NEAR(pCreature->GetPosition().x, to.x, 0.2f);
    EXPECT_NEAR(pCreature->GetPosition().y, to.y, 0.2f);
}

// A creature stepping onto the way of a found path: a mover that may not ask it aside (flag 0x40) stops short,
// idle, with the move failed; any other mover asks it to step aside at the pivot before it and walks on.
TEST_F(CreatureActionTest, ACreatureInTheWayStopsAPathOrIsAskedToStepAside)
{
    MakeGround();
    // A wall in column 3 makes the path turn at pivots.
    MakeGrid({3, 13, 23, 33, 43});
    // Both rounds use the same two creatures, so queued actions are cleared and flag 0x40 is set
    // or removed explicitly in each round rather than left as the round before had it.
    for (const bool asks : {false, true})
    {
        SCOPED_TRACE(asks ? "asks it aside" : "may not ask");
        CCreature* pWalker = Object<CCreature>(kObjectTypeCreature, 0, true);
        CCreature* pStander = Object<CCreature>(kObjectTypeCreature, 1, true);
        pWalker->GetAI()->ClearAllActions();
        pStander->GetAI()->ClearAllActions();
        pWalker->SetFlags(asks ? pWalker->GetFlags() & ~0x40u : pWalker->GetFlags() | 0x40u);
        pWalker->SetPosition(Area()->GetGrid().GetCellCenter(20), 0);
        // The bystander waits at (30, 30), beyond the ground, so the first call finds its path
        // with nobody in the way. Had it stood on the way from the start, the search itself could
        // have gone round it.
        pStander->SetPosition(Vector{30.0f, 30.0f, 0.0f}, 0);
        const Vector to = Area()->GetGrid().GetCellCenter(27);
        auto pMove = Move({to.x, to.y, 0.0f});
        int32_t result = pWalker->AIActionMoveToPoint(pMove.get());
        ASSERT_EQ(result, AI_ACTION_IN_PROGRESS);
        // It steps onto the way once the path is found: between the second and third pivots, a little aside.
        const CPathNode* pNode = pWalker->m_PathRequest.m_Path.m_pHead;
        // Three nodes are needed to place the bystander between the second and the third. The
        // checks stop the test before a null node is followed, should the path turn out shorter.
        ASSERT_NE(pNode, nullptr);
        ASSERT_NE(pNode->m_pNext, nullptr);
        ASSERT_NE(pNode->m_pNext->m_pNext, nullptr);
        const Vector a = Area()->GetGrid().GetCellCenter(pNode->m_pNext->m_nCell);
        const Vector b = Area()->GetGrid().GetCellCenter(pNode->m_pNext->m_pNext->m_nCell);
        // This is the direction from a to b turned a quarter to the left. With a at (0, 0) and b
        // at (2, 0) it becomes (0, 1) after normalizing, and the spot is (1, 0.3): the middle of
        // the stretch, shifted 0.3 to the side but still in the walker's way.
        Vector side{a.y - b.y, b.x - a.x, 0.0f};
        Vector::Normalize(side);
        const Vector spot = (a + b) * 0.5f + side * 0.3f;
        // The bystander is put there by setting its active flag, its position and its room one by
        // one, without running a full activation. The room comes from the new spot, because the
        // old position had none of this ground beneath it.
        pStander->SetFlags(pStander->GetFlags() | OBJECT_FLAG_ACTIVE);
        pStander->SetPosition(spot, 0);
        pStander->SetRoomIndex(Area()->GetRoomIndexAtPoint(spot));
        // At most 600 frames, 30 seconds of walking, so that a walker waiting for ever ends the
        // test with a failed check.
        for (int32_t frame = 0; frame < 600 && result == AI_ACTION_IN_PROGRESS; ++frame)
            result = pWalker->AIActionMoveToPoint(pMove.get());
        if (!asks)
        {
            EXPECT_EQ(result, AI_ACTION_FAILED);
            EXPECT_GT(Vector::Length(pWalker->GetPosition() - spot), 0.85f) << "stopped short of it";
            EXPECT_EQ(pWalker->GetLastAnimation(), CCreature::kIdleAnimation);
            EXPECT_EQ(pWalker->m_PathRequest.m_Path.m_pHead, nullptr) << "the path is let go";
        }
        else
        {
            // The bystander's queue was emptied before the walk began, so a move as its current
            // action can have come only from the walker's request.
            EXPECT_EQ(pStander->GetAI()->GetCurrentAction(), AI_ACTION_MOVE_TO_POINT) << "asked to step aside";
            EXPECT_EQ(result, AI_ACTION_DONE);
        }
    }
}

// The handler does not walk in this call. It puts a short step to a free neighbour in front of a
// fresh copy of the wanted move and reports itself done, so the two run one after the other as
// ordinary queue entries.
TEST_F(CreatureActionTest, ACreatureOnABlockedCellFirstStepsToTheNearestFreeNeighbour)
{
    MakeGrid({});
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    const Vector centre = Area()->GetGrid().GetCellCenter(44);
    pCreature->SetPosition(centre, 0);
    // The cell is blocked only after the creature has been placed on it. The two assertions below
    // confirm that the creature belongs to this area and really stands in cell 44, without which
    // the handler would have no reason to step aside first.
    Area()->GetGrid().SetCellByte(44, 255);
    ASSERT_EQ(pCreature->GetArea(), Area());
    ASSERT_EQ(Area()->GetGrid().GetCellAtPosition(pCreature->GetPosition().x, pCreature->GetPosition().y, false), 44u);
    EXPECT_EQ(pCreature->AIActionMoveToPoint(Move({centre.x + 6.0f, centre.y, 0.0f}).get()), AI_ACTION_DONE);
    CAIAction* pStep = Head(pCreature);
    ASSERT_NE(pStep, nullptr);
    EXPECT_EQ(pStep->m_nActionId, AI_ACTION_MOVE_TO_POINT);
    // The step carries its own arrival range of 0.25, not the range of the wanted move, which was
    // left at its default.
    EXPECT_FLOAT_EQ(pStep->GetFloatParameter(5), 0.25f);
    const uint32_t stepCell = Area()->GetGrid().GetCellAtPosition(pStep->GetFloatParameter(0),
                                                                    pStep->GetFloatParameter(1), false);
    EXPECT_NE(stepCell, 44u);
    // The destination lies 6 units to the east, so among the free cells around row 4, column 4 the
    // one picked has to lie east of the centre.
    EXPECT_GT(pStep->GetFloatParameter(0), centre.x) << "the neighbour toward the destination";
    EXPECT_EQ(pCreature->GetAI()->GetQueuedActionCount(), 2) << "then the first move again";
}

// With a seventh parameter on the move, here -1, a search that cannot start is not reported as a
// failure. The handler says done and leaves two actions behind, a wait and then the move again.
TEST_F(CreatureActionTest, AFailedForcedMoveWaitsThenTriesAgain)
{
    MakeGrid({});
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetPosition(Vector{0.5f, 0.5f, 0}, 0);
    // Off the grid: the search cannot start.
    auto pMove = Move({50.0f, 50.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f}, 7);
    // The builder wrote floats at indices 3 and 4. They are replaced here with an object id of -1
    // for no target and an integer mode.
    const int32_t noTarget = -1;
    CGameObject_AI::SetActionParameter(pMove.get(), 3, AI_PARAM_OBJECT, &noTarget);
    const int32_t zero = 0;
    CGameObject_AI::SetActionParameter(pMove.get(), 4, AI_PARAM_INT, &zero);
    pMove->m_nParameterCount = 7;
    EXPECT_EQ(pCreature->AIActionMoveToPoint(pMove.get()), AI_ACTION_DONE);
    CAIAction* pWait = Head(pCreature);
    ASSERT_NE(pWait, nullptr);
    EXPECT_EQ(pWait->m_nActionId, AI_ACTION_WAIT);
    // The wait is checked against a range from 0.5 to 2.5 seconds and not against one value, so
    // the test does not depend on the exact length chosen.
    EXPECT_GE(pWait->GetFloatParameter(0), 0.5f);
    EXPECT_LE(pWait->GetFloatParameter(0), 2.5f);
    EXPECT_EQ(pCreature->GetAI()->GetQueuedActionCount(), 2);
}

// A move that fails in a fight ends in a jump to the nearest safe point within its range, but only for a fighter
// whose fight is driven (combat AI or scripted move) and that is not neutral or held by status 51.
TEST_F(CreatureActionTest, AFighterWhoseMoveFailsJumpsOnlyWhenItsFightIsDriven)
{
    // The grid is wholly free, so the move can fail only because its point (50, 50) lies outside
    // it. What varies between the rows is the state of the fighter.
    MakeGrid({});
    struct Case
    {
        const char* what;
        int32_t inCombat;
        int32_t combatAI;
        // An index of -1 means no scripted move is under way; 3 stands for one that is.
        int32_t scriptedMove;
        int32_t faction;
        bool status51;
        bool jumps;
    };
    // The first two rows show that either driver is enough by itself. Each of the other four takes
    // away one condition from a case that would jump: the driver, the side, the freedom from
    // status 51 or the fight.
    const Case cases[] = {
        {"acting combat AI", 1, 1, -1, 1, false, true},
        {"a scripted move", 1, 0, 3, 1, false, true},
        {"nothing drives the fight", 1, 0, -1, 1, false, false},
        {"neutral", 1, 1, -1, 5, false, false},
        {"status 51", 1, 1, -1, 1, true, false},
        {"out of combat", 0, 1, -1, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        // The rows share one creature. Without the clearing, a jump queued by one row would still
        // be at the head when the next row expects an empty queue.
        pCreature->GetAI()->ClearAllActions();
        pCreature->SetPosition(Vector{0.5f, 0.5f, 0}, 0);
        pCreature->SetOrientation(Vector{0.0f, 1.0f, 0.0f});
        pCreature->m_bInCombat = c.inCombat;
        pCreature->m_bCombatAI = c.combatAI;
        pCreature->m_nScriptedMoveIndex = c.scriptedMove;
        pCreature->GetAI()->SetFaction(c.faction);
        pCreature->SetStatus(51, c.status51 ? 1 : 0, -1, 2.0f);
        // Off the grid: the move fails.
        auto pMove = Move({50.0f, 50.0f, 0.0f, 0.0f, 0.0f, 2.0f});
        const int32_t noTarget = -1;
        CGameObject_AI::SetActionParameter(pMove.get(), 3, AI_PARAM_OBJECT, &noTarget);
        const int32_t zero = 0;
        CGameObject_AI::SetActionParameter(pMove.get(), 4, AI_PARAM_INT, &zero);
        pMove->m_nParameterCount = 6;
        // A jump turns the failure into a success for the caller: the move reports done and the
        // jump waits in the queue. Without it the move fails and leaves the queue empty.
        EXPECT_EQ(pCreature->AIActionMoveToPoint(pMove.get()), c.jumps ? AI_ACTION_DONE : AI_ACTION_FAILED);
        CAIAction* pJump = Head(pCreature);
        if (!c.jumps)
        {
            EXPECT_EQ(pJump, nullptr);
            continue;
        }
        ASSERT_NE(pJump, nullptr);
        EXPECT_EQ(pJump->m_nActionId, AI_ACTION_JUMP_TO_POINT);
        // The jump keeps the point of the failed move, even though that point cannot be stood on,
        // and takes over its range of 2 so that a place near it will do.
        EXPECT_FLOAT_EQ(pJump->GetFloatParameter(0), 50.0f);
        EXPECT_FLOAT_EQ(pJump->GetFloatParameter(5), 2.0f) << "within the move's range";
        EXPECT_FLOAT_EQ(pJump->GetFloatParameter(7), 1.0f) << "keeping its facing";
        EXPECT_EQ(pJump->GetIntParameter(9), 1) << "respecting shut combat areas";
    }
}

// The creatures stand 0.5 apart and 3 is asked for, so the check has work to do and puts itself
// back in the queue. Running one of the three also throws out the two still waiting; otherwise
// three chains would go on side by side.
TEST_F(CreatureActionTest, ACheckToMoveAwayQueuedThreeTimesRunsOnce)
{
    MakeGrid({});
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    pCreature->SetPosition(Vector{5, 5, 0}, 0);
    pOther->SetPosition(Vector{5.5f, 5, 0}, 0);
    const uint32_t other = pOther->GetObjectId();
    const int32_t mode = 0;
    const float distance = 3.0f;
    const int32_t budget = 10;
    for (int i = 0; i < 3; ++i)
        pCreature->GetAI()->AddAction(AI_ACTION_CHECK_MOVE_AWAY_FROM_OBJECT, AI_GROUP_NEW,
                                      {{AI_PARAM_OBJECT, &other}, {AI_PARAM_INT, &mode}, {AI_PARAM_FLOAT, &distance},
                                       {AI_PARAM_INT, &budget}});
    CQorLinkedList& queue = pCreature->GetAI()->GetActionQueue();
    // The handler is called directly, so the test takes the action out first, as it would be when
    // run from the queue. It then belongs to the test, which deletes it at the end, and two copies
    // are left behind.
    CAIAction* pFirst = static_cast<CAIAction*>(queue.RemoveHead());
    EXPECT_EQ(pCreature->AIActionCheckMoveAwayFromObject(pFirst), AI_ACTION_DONE);
    int32_t checks = 0;
    for (QorListPosition position = queue.GetHeadPosition(); position != nullptr; position = position->next)
    {
        const auto* pAction = static_cast<const CAIAction*>(queue.GetAtPos(position));
        checks += pAction->m_nActionId == AI_ACTION_CHECK_MOVE_AWAY_FROM_OBJECT ? 1 : 0;
    }
    EXPECT_EQ(checks, 1) << "only the re-queued copy of the one that ran";
    delete pFirst;
}

// A frame of 0.2 s at speed 3 would carry the creature 0.6, but it moves 3 / 30 = 0.1. This is no
// ceiling on ordinary frames: at 0.05 s, which is also longer than a thirtieth, the slides tested
// below move the full 0.15. A thirtieth is used in place of a frame that is too long.
TEST_F(CreatureActionTest, ASlideStepsAThirtiethOfItsSpeedOnALongFrame)
{
    MakeGround();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetPosition(Vector{5, 5, 0}, 0);
    CCreature::s_fFrameTimeOverride = 0.2f;
    auto pSlide = Move({15.0f, 5.0f, 0.0f, 3.0f});
    const int32_t result = pCreature->AIActionSlideToPoint(pSlide.get());
    EXPECT_EQ(result, AI_ACTION_IN_PROGRESS);
    EXPECT_NEAR(pCreature->GetPosition().x, 5.0f + 3.0f / 30.0f, 1e-4f);
}

// In focus mode a held creature (status 1, moved by force, status 7) slides by the focus meter's time factor.
TEST_F(CreatureActionTest, AHeldCreatureSlidesByTheFocusTimeFactorInFocusMode)
{
    struct FocusApp : IApplication
    {
        // The member is initialized before the constructor's body runs, so it holds the
        // application that was there before this one took its place. The destructor gives it back
        // when the test ends, including an early end.
        IApplication* previous = GameObjectServices::Hub().m_pApplication;
        uint32_t focusId = kInvalidObjectId;
        FocusApp() { GameObjectServices::Hub().m_pApplication = this; }
        ~FocusApp() override { GameObjectServices::Hub().m_pApplication = previous; }
        int32_t GetBuildNumber() const override { return 0; }
        int32_t GetInputState() const override { return 0; }
        void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
        // This answer is what switches focus mode on for the creature; the other overrides are
        // there because the interface requires them.
        uint32_t GetFocusCreatureId() const override { return focusId; }
    } app;
    MakeGround();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    // Both statuses and the time factor of 2 are set in both rounds, so the difference between
    // them comes from the focus id alone.
    pCreature->SetStatus(1, 1, -1, 2.0f);
    pCreature->SetStatus(7, 1, -1, 2.0f);
    pCreature->m_FocusMeter.m_fTimeFactor = 2.0f;
    CCreature::s_fFrameTimeOverride = 0.05f;
    for (const bool focus : {false, true})
    {
        SCOPED_TRACE(focus ? "focus mode" : "no focus mode");
        app.focusId = focus ? pCreature->GetObjectId() : kInvalidObjectId;
        pCreature->SetPosition(Vector{5, 5, 0}, 0);
        auto pSlide = Move({15.0f, 5.0f, 0.0f, 3.0f});
        EXPECT_EQ(pCreature->AIActionSlideToPoint(pSlide.get()), AI_ACTION_IN_PROGRESS);
        // Without focus the slide covers 0.05 x 3 = 0.15 and ends at 5.15; with focus the factor
        // of 2 doubles it to 0.3, ending at 5.3. The creature is put back to x = 5 before each
        // round so that the steps do not add up.
        EXPECT_NEAR(pCreature->GetPosition().x, 5.0f + (focus ? 2.0f : 1.0f) * 0.05f * 3.0f, 1e-4f);
    }
}

TEST_F(CreatureActionTest, AStepIntoAWallSlidesAlongItAHundredthBeyondTheRadius)
{
    // The step heads into the wall at a slant.
    MakeWestWall();
    // A plain record bound to the area is enough here, since resolving a move needs a radius, a
    // height and a position but no creature.
    CMoveData data(Area());
    data.m_fRadius = 0.5f;
    data.m_fHeight = 1.8f;
    data.m_vPosition = Vector{-1.0f, 5.0f, 0.0f};
    int32_t code = -1;
    const Vector slid = CMover::ResolveMove(data, Vector{-3.0f, 6.0f, 0.0f}, code);
    // The wall is at x = -2 and the radius is 0.5, so the centre can come no nearer than -1.5; the
    // clearance of 0.01 makes it -1.49. Without that gap the next step would begin in contact with
    // the wall.
    EXPECT_NEAR(slid.x, -2.0f + 0.5f + CMover::kSlideClearance, 1e-4f);
    EXPECT_NEAR(slid.y, 6.0f, 1e-4f) << "the part along the wall is kept";
    // A move shortened by a slide still reports 1, as an unhindered one does, so a caller learns
    // of the slide from the returned position.
    EXPECT_EQ(code, 1);
}

// A plain record that keeps a pending move, as the player's record does.
class PendingMoveData : public CMoveData
{
public:
    using CMoveData::CMoveData;
    // Handing out its own member gives the record somewhere to remember a slide, and lets the test
    // read the stored values directly afterwards.
    CPendingMove* GetPendingMove() override { return &m_Pending; }
    CPendingMove m_Pending;
};

// Keeps a mover from trembling in a corner, where one frame slides it along a wall and the next
// pushes it back. A step is refused when it points against the last slide and along the last wish;
// then the position stays and the code is 0. For the step (1, -2), the product with the slide
// (-0.49, 1) is -2.49 and with the wish (1, -1) it is 3, so it is refused; with the wish (-2, 1)
// it is -4 and the step is made.
TEST_F(CreatureActionTest, AMoveThatWouldUndoTheLastSlideWhileTheWishAgreesIsRefusedForUpToThirtyFrames)
{
    MakeWestWall();
    const Vector origin{-1.0f, 5.0f, 0.0f};
    // This is the displacement of a slide from the origin (-1, 5) to (-1.49, 6), the same one that
    // the second row produces for itself.
    const Vector lastSlide{-0.49f, 1.0f, 0.0f};
    struct Case
    {
        const char* what;
        bool pending;
        Vector lastWish;
        int32_t frames;
        Vector target;
        Vector expected;
        int32_t code;
        bool pendingAfter;
        // Compared just for rows that start with a record and end with one; in the others it is a
        // filler.
        int32_t framesAfter;
    };
    // A refusal counts one frame, from 3 to 4. The row starting at 29 reaches 30, is still refused
    // and loses its record, so the next step is free. In the last row the step (-0.2, 1) goes
    // along the slide, and a step that is allowed clears the record too.
    const Case cases[] = {
        {"no record, clear", false, {}, 0, {0, 3, 0}, {0, 3, 0}, 1, false, 0},
        {"no record, a slide is recorded", false, {}, 0, {-3, 6, 0}, {-1.49f, 6, 0}, 1, true, 0},
        {"back against the slide, the wish agrees", true, {1, -1, 0}, 3, {0, 3, 0}, origin, 0, true, 4},
        {"back against the slide, the wish disagrees", true, {-2, 1, 0}, 3, {0, 3, 0}, {0, 3, 0}, 1, false, 0},
        {"the thirtieth refusal drops the record", true, {1, -1, 0}, 29, {0, 3, 0}, origin, 0, false, 0},
        {"a move along the slide", true, {1, -1, 0}, 3, {-1.2f, 6, 0}, {-1.2f, 6, 0}, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PendingMoveData data(Area());
        data.m_fRadius = 0.5f;
        data.m_fHeight = 1.8f;
        data.m_vPosition = origin;
        // Rows without a record skip this call, since storing zeros would still leave a record
        // behind.
        if (c.pending)
            data.SetPendingMove(lastSlide, c.lastWish, c.frames);
        int32_t code = -1;
        const Vector result = CMover::ResolveMove(data, c.target, code);
        EXPECT_NEAR(result.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(result.y, c.expected.y, 1e-4f);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(data.HasPendingMove() != 0, c.pendingAfter);
        if (c.pendingAfter && c.pending)
        {
            EXPECT_EQ(data.m_Pending.m_nFrames, c.framesAfter);
        }
        if (c.pendingAfter && !c.pending)
        {
            // Despite their names, the two fields hold displacements and not places: from -1 to
            // -1.49 is the -0.49 made, and from -1 to the target at -3 is the -2 wished.
            EXPECT_NEAR(data.m_Pending.m_vFrom.x, -0.49f, 1e-4f) << "the move made";
            EXPECT_NEAR(data.m_Pending.m_vTo.x, -2.0f, 1e-4f) << "the move wished";
        }
    }
    // Only the player keeps a record.
    CMoveDataCreature plain(Object<CCreature>(kObjectTypeCreature, 0, true));
    // A creature's record answers null, so resolving its moves has to cope without a pending move,
    // while the player's record points into the player itself and so lasts from frame to frame.
    EXPECT_EQ(plain.GetPendingMove(), nullptr);
    CMoveDataCreature player(Player());
    EXPECT_EQ(player.GetPendingMove(), &Player()->m_PendingMove);
}

// The floor harms only a creature with status 7, and then its effect takes the place of the step.
// Status 41 goes before both: with it the creature is moved although status 7 is still set.
TEST_F(CreatureActionTest, AForcedCreatureOnABurningFloorTakesItsEffectInsteadOfTheStep)
{
    MakeGround(22);
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetPosition(Vector{5, 5, 0}, 0);
    EXPECT_EQ(pCreature->TryMoveTo(Vector{6, 5, 0}, 0), 1);
    EXPECT_FLOAT_EQ(pCreature->GetPosition().x, 6.0f) << "walking onto it is no harm";
    pCreature->SetStatus(7, 1, -1, 2.0f);
    // The call returns 1 although the creature has not moved, so a caller cannot take 1 to mean
    // that the target was reached.
    EXPECT_EQ(pCreature->TryMoveTo(Vector{7, 5, 0}, 0), 1);
    EXPECT_FLOAT_EQ(pCreature->GetPosition().x, 6.0f) << "forced onto it, it stays";
    pCreature->SetStatus(41, 1, -1, 2.0f);
    EXPECT_EQ(pCreature->TryMoveTo(Vector{7, 5, 0}, 0), 1);
    EXPECT_FLOAT_EQ(pCreature->GetPosition().x, 7.0f) << "unless placed without checks";
}

// A checked step compares the triggers at both ends: one event for coming in, none for moving
// inside, one for going out. Once a trigger has a combat area with its gates shut, a participant's
// step over the border is refused, returning 0 and changing nothing. A plain placement does not
// ask the gates but still updates the list of triggers.
TEST_F(CreatureActionTest, TriggersHearTheCreatureComeAndGoAndAShutCombatAreaHoldsIt)
{
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 1, 0));
    CTrigger* pTrigger = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    ASSERT_NE(pTrigger, nullptr);
    pTrigger->GetGeometry().SetVertices({Vector{4, 4, 0}, Vector{8, 4, 0}, Vector{8, 8, 0}, Vector{4, 8, 0}});
    // The trigger is put in play by its flag alone; the steps below are expected to notice only a
    // trigger that is active.
    pTrigger->SetFlags(pTrigger->GetFlags() | OBJECT_FLAG_ACTIVE);
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    const uint32_t trigger = pTrigger->GetObjectId();
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    ASSERT_NE(pMaster, nullptr);
    pCreature->SetPosition(Vector{2, 6, 0}, 0);
    // Events are counted from here as differences, because the master may already hold some from
    // setting up the fixture.
    const int32_t events = pMaster->GetEventCount();

    EXPECT_EQ(pCreature->TryMoveTo(Vector{5, 6, 0}, 0), 1);
    ASSERT_EQ(pCreature->m_TriggerIds.GetCount(), 1);
    EXPECT_EQ(pCreature->m_TriggerIds[0], trigger);
    EXPECT_EQ(pMaster->GetEventCount(), events + 1) << "the enter event";
    EXPECT_EQ(pCreature->TryMoveTo(Vector{6, 6, 0}, 0), 1);
    EXPECT_EQ(pMaster->GetEventCount(), events + 1) << "moving inside tells nothing";
    EXPECT_EQ(pCreature->TryMoveTo(Vector{2, 6, 0}, 0), 1);
    EXPECT_EQ(pCreature->m_TriggerIds.GetCount(), 0);
    EXPECT_EQ(pMaster->GetEventCount(), events + 2) << "the exit event";

    // A combat area holding the creature as a participant, with its gates shut.
    CTriggerCombatArea* pArena = pTrigger->CreateCombatArea();
    pArena->AddParticipant(pCreature->GetObjectId());
    pArena->SetEnterAllowed(0);
    pArena->SetLeaveAllowed(0);
    // The question can be asked without moving, and the step that follows gives the same answer.
    // The creature is outside at this point, so the gate for entering decides.
    EXPECT_EQ(pCreature->CanCrossTriggersTo(Vector{5, 6, 0}), 0);
    EXPECT_EQ(pCreature->TryMoveTo(Vector{5, 6, 0}, 0), 0);
    EXPECT_FLOAT_EQ(pCreature->GetPosition().x, 2.0f);
    pCreature->SetPosition(Vector{5, 6, 0}, 0);
    EXPECT_EQ(pCreature->m_TriggerIds.GetCount(), 1) << "a placement enters without asking";
    EXPECT_EQ(pCreature->TryMoveTo(Vector{2, 6, 0}, 0), 0);
    EXPECT_FLOAT_EQ(pCreature->GetPosition().x, 5.0f);

    // Status 88: recorded inside the combat area without an enter event.
    pArena->SetLeaveAllowed(1);
    // The creature is let out first so that the entry under status 88 starts from outside. This
    // exit posts an event of its own, which is why the count is read again only after it.
    ASSERT_EQ(pCreature->TryMoveTo(Vector{2, 6, 0}, 0), 1);
    pArena->SetEnterAllowed(1);
    pCreature->SetStatus(88, 1, -1, 2.0f);
    const int32_t before = pMaster->GetEventCount();
    EXPECT_EQ(pCreature->TryMoveTo(Vector{5, 6, 0}, 0), 1);
    EXPECT_EQ(pCreature->m_TriggerIds.GetCount(), 1);
    EXPECT_EQ(pMaster->GetEventCount(), before);
}

// Two triggers cover the same square but just one has a combat area, so the change of model has to
// deal with a plain trigger in the creature's list as well as with the arena.
TEST_F(CreatureActionTest, ANewModelTakesTheCreatureOutOfTheFightsOfTheCombatAreasItStandsIn)
{
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 2, 0));
    CTrigger* pArenaTrigger = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    CTrigger* pPlainTrigger = Object<CTrigger>(kObjectTypeTrigger, 1, true);
    for (CTrigger* pTrigger : {pArenaTrigger, pPlainTrigger})
    {
        pTrigger->GetGeometry().SetVertices({Vector{4, 4, 0}, Vector{8, 4, 0}, Vector{8, 8, 0}, Vector{4, 8, 0}});
        pTrigger->SetFlags(pTrigger->GetFlags() | OBJECT_FLAG_ACTIVE);
    }
    CTriggerCombatArea* pArena = pArenaTrigger->CreateCombatArea();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    // This placement enters both triggers at once, which fills the list through which the model
    // change later finds the arena.
    pCreature->SetPosition(Vector{5, 6, 0}, 0);
    ASSERT_EQ(pCreature->m_TriggerIds.GetCount(), 2);
    pArena->AddParticipant(pCreature->GetObjectId());
    pArena->AddParticipant(pOther->GetObjectId());

    CAIVariantData noModel;
    noModel.SetResRef(new CResRef(""));
    pCreature->EventHandler(AI_EVENT_CHANGE_MODEL, kInvalidObjectId, noModel, 0, 0);
    EXPECT_TRUE(pArena->IsParticipant(pCreature->GetObjectId())) << "no model named: nothing changes";

    CAIVariantData model;
    model.SetResRef(new CResRef("newbody"));
    pCreature->EventHandler(AI_EVENT_CHANGE_MODEL, kInvalidObjectId, model, 0, 0);
    // The fight loses this one participant. The other stays in, and the creature's own trigger
    // list is untouched, since a new body does not move it.
    EXPECT_FALSE(pArena->IsParticipant(pCreature->GetObjectId()));
    EXPECT_TRUE(pArena->IsParticipant(pOther->GetObjectId()));
    EXPECT_EQ(pCreature->m_TriggerIds.GetCount(), 2) << "it still stands in both";
    EXPECT_NE(pCreature->GetAnimBase(), nullptr);
}

// Leaving play takes the creature out of its combat areas' fights and ends its crusts, its selection image and
// its appearance; other creatures keep theirs.
TEST_F(CreatureActionTest, ADeactivatedCreatureLeavesItsFightsAndTakesItsCrustsImageAndAppearance)
{
    UseCrustTable();
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 1, 0));
    CTrigger* pArenaTrigger = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    pArenaTrigger->GetGeometry().SetVertices({Vector{4, 4, 0}, Vector{8, 4, 0}, Vector{8, 8, 0}, Vector{4, 8, 0}});
    pArenaTrigger->SetFlags(pArenaTrigger->GetFlags() | OBJECT_FLAG_ACTIVE);
    CTriggerCombatArea* pArena = pArenaTrigger->CreateCombatArea();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    pCreature->SetPosition(Vector{5, 6, 0}, 0);
    pArena->AddParticipant(pCreature->GetObjectId());
    pArena->AddParticipant(pOther->GetObjectId());
    // Crusts are kept in a store common to all creatures, so it is emptied before the test and
    // again at its end; a leftover could otherwise satisfy or spoil the lookups.
    CCrustEffect::ClearAll();
    // Crusts are worn only by active creatures.
    pCreature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    pOther->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    ASSERT_NE(CCrustEffect::Create(141, pCreature->GetObjectId(), 3, -1, 1, 0, 1), nullptr);
    ASSERT_NE(CCrustEffect::Create(141, pOther->GetObjectId(), 3, -1, 1, 0, 1), nullptr);
    pCreature->m_nMarkerFloatyId =
        AddManagedFloatyImage(pCreature->GetObjectId(), "ui_select_a", 32.0f, 32.0f, 0.5f, 0.5f);
    ASSERT_STREQ(GetManagedFloatyImage(uint32_t(pCreature->m_nMarkerFloatyId)), "ui_select_a");
    // The id is copied first because leaving play resets the member to -1, and the test still has
    // to ask whether the image behind the old id is gone.
    const uint32_t image = uint32_t(pCreature->m_nMarkerFloatyId);
    // Called for its effect and not for its result: afterwards the lookup below finds an
    // appearance, so its absence after leaving play means that it was removed.
    pCreature->GetAppearance();
    ASSERT_NE(pCreature->FindAppearance(), nullptr);

    pCreature->Deactivate(0);
    EXPECT_FALSE(pArena->IsParticipant(pCreature->GetObjectId()));
    EXPECT_TRUE(pArena->IsParticipant(pOther->GetObjectId()));
    EXPECT_EQ(CCrustEffect::Find(pCreature->GetObjectId(), 141), nullptr);
    EXPECT_NE(CCrustEffect::Find(pOther->GetObjectId(), 141), nullptr);
    EXPECT_STREQ(GetManagedFloatyImage(image), "");
    EXPECT_EQ(pCreature->m_nMarkerFloatyId, -1);
    EXPECT_EQ(pCreature->FindAppearance(), nullptr);
    CCrustEffect::ClearAll();
}

// The stick is read relative to the player's facing, with y = -1 as forward. Outside combat an
// evade plays its animation directly; in combat it stores an animation number and a parameter for
// the combat queue. The parameter of status 27 follows the evade: 1 outside combat, 0 for one
// begun sideways in combat, 2 once the "Evade" mark has passed.
TEST_F(CreatureFixture, AnEvadeIsRefusedByItsStatusesAndPicksItsAnimationByTheStickAndCombat)
{
    InstallTables(PlainAnimations());
    CCreature* pCreature = ModelledCreature(0);
    pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    // The player looks down -y: its reversed facing has heading 0, so the stick is not turned.
    if (Player() != nullptr)
        Player()->GetPositional()->SetOrientationVector(Vector{0, -1, 0});

    // Status 92 refuses the evade before anything has changed, so status 27 must not have been set
    // by the attempt.
    pCreature->SetStatus(92, 1, -1, 2.0f);
    EXPECT_EQ(pCreature->DoEvade(0.0f, -1.0f, 0), 0);
    EXPECT_FALSE(pCreature->HasStatus(27));
    pCreature->SetStatus(92, 0, -1, 2.0f);

    // Out of combat the direction does not matter: 269, or 271 in focus mode.
    for (const bool focus : {false, true})
    {
        // Status 27 marks a running evade and in combat would refuse the next one, so it is
        // cleared before each attempt here and in the loops below.
        pCreature->SetStatus(27, 0, -1, 2.0f);
        pCreature->SetStatus(18, focus ? 1 : 0, -1, 2.0f);
        EXPECT_EQ(pCreature->DoEvade(1.0f, 0.0f, 0), 1);
        EXPECT_EQ(pCreature->GetAnimController().GetCurrent(), focus ? 271 : 269);
        EXPECT_TRUE(pCreature->HasStatusWithParameter(27, 1));
    }
    pCreature->SetStatus(18, 0, -1, 2.0f);
    // The end of an evade animation ends the evade out of combat.
    pCreature->OnEvadeAnimationEvent("donea269cddgfw");
    EXPECT_FALSE(pCreature->HasStatus(27));

    pCreature->m_bInCombat = 1;
    struct Case
    {
        float x, y;
        int32_t meta;
    };
    // Forward gives 183, back 89, right 91 and left 90. The stored number is reset to -1 before
    // each attempt, so a value left from the row before cannot pass for a new one.
    for (const Case& c : {Case{0.0f, -1.0f, 183}, Case{0.0f, 1.0f, 89}, Case{1.0f, 0.0f, 91}, Case{-1.0f, 0.0f, 90}})
    {
        pCreature->SetStatus(27, 0, -1, 2.0f);
        pCreature->m_nQueuedEvadeMeta = -1;
        EXPECT_EQ(pCreature->DoEvade(c.x, c.y, 5), 1) << c.x << ", " << c.y;
        EXPECT_EQ(pCreature->m_nQueuedEvadeMeta, c.meta) << c.x << ", " << c.y;
        EXPECT_EQ(pCreature->m_nQueuedEvadeParameter, 5);
    }
    EXPECT_TRUE(pCreature->HasStatusWithParameter(27, 0)) << "a sideways evade";

    // Forward toward a target close by is the close evade; a far, a missing or a deleted target is not.
    CCreature* pTarget = Object<CCreature>(kObjectTypeCreature, 1, true);
    pCreature->SetPosition(Vector{0, 0, 0}, 0);
    struct TargetCase
    {
        float distance;
        bool known;
        int32_t meta;
    };
    // The close evade, 87, is taken up to a distance of 4.5 and no longer at 4.6. In the last row
    // a creature does stand 1 away, but it is not the target, so nearness alone does not count.
    for (const TargetCase& c : {TargetCase{4.5f, true, 87}, TargetCase{4.6f, true, 183}, TargetCase{1.0f, false, 183}})
    {
        pTarget->SetPosition(Vector{0, c.distance, 0}, 0);
        pCreature->m_Targeting.SetTargetId(c.known ? pTarget->GetObjectId() : kInvalidObjectId);
        pCreature->SetStatus(27, 0, -1, 2.0f);
        EXPECT_EQ(pCreature->DoEvade(0.0f, -1.0f, 0), 1);
        EXPECT_EQ(pCreature->m_nQueuedEvadeMeta, c.meta) << c.distance;
    }
    pCreature->m_Targeting.SetTargetId(pTarget->GetObjectId());
    pTarget->SetPosition(Vector{0, 1, 0}, 0);
    // The target id stays set while its object goes, so the evade has to look the target up and
    // not trust the id.
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(pTarget->GetObjectId()), OBJECT_LOOKUP_FOUND);
    pCreature->SetStatus(27, 0, -1, 2.0f);
    EXPECT_EQ(pCreature->DoEvade(0.0f, -1.0f, 0), 1);
    EXPECT_EQ(pCreature->m_nQueuedEvadeMeta, 183) << "a deleted target is no target";
    EXPECT_FALSE(pCreature->HasTarget());
    EXPECT_EQ(pCreature->DoEvade(0.0f, -1.0f, 0), 0) << "not while one runs in combat";
    pCreature->OnEvadeAnimationEvent("Evade");
    EXPECT_TRUE(pCreature->HasStatusWithParameter(27, 2));
    pCreature->OnEvadeAnimationEvent("donea183cddgbk");
    EXPECT_TRUE(pCreature->HasStatus(27)) << "in combat the combat queue ends it";
}

// Here the creature has a combat queue, so the evade becomes an entry in it besides being recorded
// on the creature. The same creature then goes through the animation marks, the slam and finally
// the loss of its queue.
TEST_F(CreatureFixture, AFightersEvadeJoinsItsQueueItsMarkIsTakenOnceAndASlamLetsTheSlamCrustGo)
{
    UseCrustTable();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    if (Player() != nullptr)
        Player()->GetPositional()->SetOrientationVector(Vector{0, -1, 0});
    pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pCreature);
    pCreature->m_bInCombat = 1;
    // The combat manager hears of the evade (15), and the fighter faces its target first.
    struct Notified : ICombatServices
    {
        std::vector<int32_t> heard;
        void NotifyCombatManager(CCreature&, int32_t notification) override { heard.push_back(notification); }
    } services;
    SetCombatServices(&services);
    CCreature* pTarget = Object<CCreature>(kObjectTypeCreature, 2, true);
    // The target is 3 units to the east, so turning to face it gives a facing whose x is 1; the
    // facing before was along y.
    pTarget->SetPosition(pCreature->GetPosition() + Vector{3, 0, 0}, 0);
    pCreature->m_Targeting.SetTargetId(pTarget->GetObjectId());
    pCreature->SetStatus(44, 1, -1, 2.0f);
    pCreature->m_bCombatAIChanged = 0;
    ASSERT_EQ(pCreature->DoEvade(1.0f, 0.0f, 5), 1);
    EXPECT_EQ(services.heard, std::vector<int32_t>{15});
    EXPECT_NEAR(pCreature->m_vTargetFacing.x, 1.0f, 1e-4f) << "turned to its target";
    EXPECT_FALSE(pCreature->HasStatus(44));
    // A second evade while the first runs is refused and tells nobody.
    pCreature->SetStatus(27, 1, 1, 2.0f);
    EXPECT_EQ(pCreature->DoEvade(1.0f, 0.0f, 5), 0);
    EXPECT_EQ(services.heard.size(), 1u);
    // The services object lives on this test's stack, so the pointer to it is taken back before
    // the test goes on without it.
    SetCombatServices(nullptr);
    pCreature->SetStatus(27, 0, -1, 2.0f);
    pCreature->m_Targeting.SetTargetId(kInvalidObjectId);
    // One live entry is left although two evades were asked for. It holds animation 91, the evade
    // to the right, and the 5 given as the third argument, now as its chain value.
    ASSERT_EQ(pCreature->m_pAnimQueue->GetRing().CountLive(), 1);
    EXPECT_EQ(pCreature->m_pAnimQueue->GetCurrentKind(), CCombatAnimQueue::kKindEvade);
    EXPECT_EQ(pCreature->m_pAnimQueue->GetCurrentAnimation(), 91);
    EXPECT_EQ(pCreature->m_pAnimQueue->GetRing().GetHeadEntry().m_nChainValue, 5);

    // The "Evade" mark takes the camera mark once; another "Evade" finds none and still marks the status.
    pCreature->m_pAnimQueue->m_bCameraModeSet = 1;
    pCreature->OnEvadeAnimationEvent("Evade");
    EXPECT_EQ(pCreature->m_pAnimQueue->m_bCameraModeSet, 0);
    EXPECT_TRUE(pCreature->HasStatusWithParameter(27, 2));
    // A different mark, "EvadeStart", leaves the parameter of status 27 at 2.
    pCreature->OnEvadeAnimationEvent("EvadeStart");
    EXPECT_TRUE(pCreature->HasStatusWithParameter(27, 2));

    // The slam ends the creature's own slam crust (at the crusts' next update), not other crusts or
    // another creature's.
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    // Crusts stay only on creatures in play.
    pCreature->CGameObject::Activate();
    pOther->CGameObject::Activate();
    CCrustEffect::ClearAll();
    ASSERT_NE(CCrustEffect::Create(182, pCreature->GetObjectId(), 3, -1, 1, 0, 1), nullptr);
    ASSERT_NE(CCrustEffect::Create(141, pCreature->GetObjectId(), 3, -1, 1, 0, 1), nullptr);
    ASSERT_NE(CCrustEffect::Create(182, pOther->GetObjectId(), 3, -1, 1, 0, 1), nullptr);
    // The slam only tells the crust to finish. It can still be found until the next update, and an
    // update of no time at all is enough to remove it.
    pCreature->OnAnimationEvent("slam");
    EXPECT_NE(CCrustEffect::Find(pCreature->GetObjectId(), 182), nullptr) << "it finishes rather than vanishes";
    CCrustEffect::UpdateAll(0.0f);
    EXPECT_EQ(CCrustEffect::Find(pCreature->GetObjectId(), 182), nullptr);
    EXPECT_NE(CCrustEffect::Find(pCreature->GetObjectId(), 141), nullptr);
    EXPECT_NE(CCrustEffect::Find(pOther->GetObjectId(), 182), nullptr);
    CCrustEffect::ClearAll();

    // Without a queue (never activated) an evade and its mark change nothing else.
    pCreature->m_pAnimQueue.reset();
    pCreature->SetStatus(27, 0, -1, 2.0f);
    EXPECT_EQ(pCreature->DoEvade(-1.0f, 0.0f, 0), 1);
    EXPECT_EQ(pCreature->m_nQueuedEvadeMeta, 90);
    pCreature->OnEvadeAnimationEvent("Evade");
}

// The actions of a creature's queue from its head, as (code, group) pairs.
std::vector<std::pair<int32_t, uint16_t>> QueueOf(CCreature* pCreature)
{
    // Walks the queue without changing it. The result is a snapshot, so it has to be taken again
    // after a handler has run.
    std::vector<std::pair<int32_t, uint16_t>> result;
    CQorLinkedList& queue = pCreature->GetAI()->GetActionQueue();
    for (QorListPosition position = queue.GetHeadPosition(); position != nullptr; position = position->next)
    {
        const auto* pAction = static_cast<const CAIAction*>(queue.GetAtPos(position));
        result.emplace_back(pAction->m_nActionId, pAction->m_nGroupId);
    }
    return result;
}

// The check queues a follow and a new copy of itself. The follow queues a move, a reach check, a
// wait and the next follow in front of that copy, so the cycle keeps itself going until a handler
// finds no creature and fails.
TEST_F(CreatureActionTest, AFollowWalksChecksTheReachWaitsAndFollowsAgainTillItsCreatureIsGone)
{
    MakeGrid({});
    CCreature* pFollower = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pLeader = Object<CCreature>(kObjectTypeCreature, 1, true);
    pFollower->SetPosition(Area()->GetGrid().GetCellCenter(0), 0);
    pLeader->SetPosition(Area()->GetGrid().GetCellCenter(55), 0);
    const uint32_t leader = pLeader->GetObjectId();
    const int32_t mode = 1;
    const float distance = 2.0f;
    const int32_t carried = 0;
    pFollower->GetAI()->AddAction(AI_ACTION_CHECK_FOLLOW_CREATURE, 7,
                                  {{AI_PARAM_OBJECT, &leader}, {AI_PARAM_INT, &mode}, {AI_PARAM_FLOAT, &distance},
                                   {AI_PARAM_INT, &carried}});
    CQorLinkedList& queue = pFollower->GetAI()->GetActionQueue();
    // Taking an action out of the queue passes it to the test, and the smart pointer frees it. The
    // handler then sees a queue that no longer holds the action it is running.
    std::unique_ptr<CAIAction> pCheck(static_cast<CAIAction*>(queue.RemoveHead()));
    EXPECT_EQ(pFollower->AIActionCheckFollowCreature(pCheck.get()), AI_ACTION_DONE);
    auto order = QueueOf(pFollower);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].first, AI_ACTION_FOLLOW_CREATURE);
    EXPECT_EQ(order[1].first, AI_ACTION_CHECK_FOLLOW_CREATURE);
    // The original check was in group 7. Its follow and its successor get two different new
    // groups, so that one can be dropped without the other.
    EXPECT_NE(order[0].second, order[1].second) << "each in a group of its own";
    EXPECT_NE(order[1].second, 7);

    std::unique_ptr<CAIAction> pFollow(static_cast<CAIAction*>(queue.RemoveHead()));
    EXPECT_EQ(pFollower->AIActionFollowCreature(pFollow.get()), AI_ACTION_DONE);
    order = QueueOf(pFollower);
    ASSERT_EQ(order.size(), 5u);
    const std::vector<int32_t> codes{AI_ACTION_MOVE_TO_POINT, AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS, AI_ACTION_WAIT,
                                     AI_ACTION_FOLLOW_CREATURE, AI_ACTION_CHECK_FOLLOW_CREATURE};
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(order[i].first, codes[i]) << i;
    // The four actions of a cycle share one group, which is not that of the follow that made them,
    // so removing the group takes away the whole cycle together.
    EXPECT_EQ(order[0].second, order[3].second) << "the cycle is in the group the next follow opens";
    EXPECT_EQ(order[1].second, order[3].second);
    EXPECT_EQ(order[2].second, order[3].second);
    EXPECT_NE(order[3].second, pFollow->m_nGroupId);

    const CAIAction* pMove = Head(pFollower);
    EXPECT_EQ(pMove->GetFloatParameter(0), pLeader->GetPosition().x);
    EXPECT_EQ(pMove->GetFloatParameter(1), pLeader->GetPosition().y);
    EXPECT_EQ(pMove->GetObjectIdParameter(3), leader);
    EXPECT_EQ(pMove->GetIntParameter(4), mode);
    EXPECT_FLOAT_EQ(pMove->GetFloatParameter(5), distance);
    EXPECT_FLOAT_EQ(pMove->GetFloatParameter(6), 15.0f) << "forced through after 15 seconds";

    // The leader leaves play: the reach check and the next follow find no creature and fail.
    std::unique_ptr<CAIAction> pMoveAction(static_cast<CAIAction*>(queue.RemoveHead()));
    std::unique_ptr<CAIAction> pReach(static_cast<CAIAction*>(queue.RemoveHead()));
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(leader), OBJECT_LOOKUP_FOUND);
    EXPECT_EQ(pFollower->AIActionCheckMoveToObjectRadius(pReach.get()), AI_ACTION_FAILED);
    // The follow action was already run once; it can be used again because its parameters still
    // name the leader, who is now gone.
    EXPECT_EQ(pFollower->AIActionFollowCreature(pFollow.get()), AI_ACTION_FAILED);
    // Following what is not a creature fails too.
    const uint32_t area = Area()->GetObjectId();
    // The area is an existing object with a valid id, so this failure comes from the kind of
    // object and not from a lookup that finds nothing.
    CGameObject_AI::SetActionParameter(pFollow.get(), 0, AI_PARAM_OBJECT, &area);
    EXPECT_EQ(pFollower->AIActionFollowCreature(pFollow.get()), AI_ACTION_FAILED);
}

TEST_F(CreatureActionTest, ACheckToReachAnObjectGoesByTheReachRuleFromTheInteractionPoint)
{
    // The walker stands d west of its target, which it uses from where the target stands. With a reach
    // radius of 1.5 a creature is reached while d² <= 5 x 1.6² + 0.5 = 13.3 (d about 3.65).
    MakeGround();
    CCreature* pTarget = Object<CCreature>(kObjectTypeCreature, 1, true);
    pTarget->SetPosition(Vector{12.0f, 5.0f, 0.0f}, 0);
    const uint32_t target = pTarget->GetObjectId();
    struct Case
    {
        float d;
        bool reached;
    };
    // Distances are compared as squares: 3.6 gives 12.96, within 13.3, and 3.7 gives 13.69, beyond
    // it.
    for (const Case& c : {Case{3.6f, true}, Case{3.7f, false}, Case{0.5f, true}})
    {
        CCreature* pWalker = Object<CCreature>(kObjectTypeCreature, 0, true);
        pWalker->GetAI()->ClearAllActions();
        pWalker->SetPosition(Vector{12.0f - c.d, 5.0f, 0.0f}, 0);
        const int32_t mode = 1;
        const float range = 1.0f;
        const float reach = 1.5f;
        pWalker->GetAI()->AddAction(AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS, 3,
                                    {{AI_PARAM_OBJECT, &target}, {AI_PARAM_INT, &mode}, {AI_PARAM_FLOAT, &range},
                                     {AI_PARAM_FLOAT, &reach}});
        std::unique_ptr<CAIAction> pCheck(static_cast<CAIAction*>(pWalker->GetAI()->GetActionQueue().RemoveHead()));
        // The handler reports done in both outcomes, so the result does not show whether the
        // target was reached. The queue does: empty when reached, otherwise the walk with the same
        // check behind it.
        EXPECT_EQ(pWalker->AIActionCheckMoveToObjectRadius(pCheck.get()), AI_ACTION_DONE) << c.d;
        const auto queue = QueueOf(pWalker);
        EXPECT_EQ(queue.empty(), c.reached) << c.d;
        if (!c.reached)
        {
            ASSERT_FALSE(queue.empty());
            EXPECT_EQ(queue.back().first, AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS) << "walks and checks again";
        }
    }
    // Any other object reaches twice as far in d²: radius 1.0 gives 10 x 1.1² + 0.5 = 12.6.
    EXPECT_TRUE(ReachRule::Reaches(12.6f, 1.0f, false));
    EXPECT_FALSE(ReachRule::Reaches(12.7f, 1.0f, false));
    EXPECT_FALSE(ReachRule::Reaches(12.6f, 1.0f, true));
}

TEST_F(CreatureActionTest, ReachGoesByTheTargetsKindFromItsInteractionPoint)
{
    // A creature is used from where it stands with radius 1.5: reached up to d² 5 x 1.6² + 0.5 = 13.3,
    // however small the asker. Another object is used from its position with the asker's personal radius:
    // 1.0 reaches up to d² 10 x 1.1² + 0.5 = 12.6. Extra reach widens the radius.
    MakeGround();
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypePlaceable, 1, 0));
    CCreature* pTarget = Object<CCreature>(kObjectTypeCreature, 1, true);
    pTarget->SetPosition(Vector{12.0f, 5.0f, 0.0f}, 0);
    auto* pChest = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    ASSERT_NE(pChest, nullptr);
    pChest->GetPositional()->SetPosition({12.0f, 5.0f, 0.0f});
    CCreature* pAsker = Object<CCreature>(kObjectTypeCreature, 0, true);
    struct Case
    {
        uint32_t target;
        float personalRadius;
        float dSquared;
        float extra;
        bool reached;
    };
    const uint32_t creature = pTarget->GetObjectId();
    const uint32_t chest = pChest->GetObjectId();
    // The third row shows that a large asker reaches a creature no further than a small one. In
    // the fourth, an extra 0.1 raises the limit to 5 x 1.7² + 0.5 = 14.95 and lets 13.4 pass. The
    // last row shows that size matters for the chest: radius 0.5 gives 10 x 0.6² + 0.5 = 4.1.
    for (const Case& c : {Case{creature, 0.2f, 13.25f, 0.0f, true}, Case{creature, 0.2f, 13.4f, 0.0f, false},
                          Case{creature, 3.0f, 13.4f, 0.0f, false}, Case{creature, 0.2f, 13.4f, 0.1f, true},
                          Case{chest, 1.0f, 12.55f, 0.0f, true}, Case{chest, 1.0f, 12.7f, 0.0f, false},
                          Case{chest, 0.5f, 12.55f, 0.0f, false}})
    {
        pAsker->m_fPersonalRadius = c.personalRadius;
        // The asker stands due west at the root of the squared distance, so the rows can state the
        // value that the rule compares.
        pAsker->SetPosition(Vector{12.0f - std::sqrt(c.dSquared), 5.0f, 0.0f}, 0);
        EXPECT_EQ(pAsker->IsInReachOf(c.target, c.extra, 0, 0.0f), c.reached)
            << (c.target == creature ? "creature" : "chest") << " d2 " << c.dSquared << " extra " << c.extra;
    }
    Vector point;
    float radius = 0.0f;
    pAsker->m_fPersonalRadius = 3.0f;
    ASSERT_EQ(pAsker->GetInteractionPoint(creature, point, radius), 1);
    EXPECT_EQ(radius, 1.5f) << "whatever the asker's size";
    EXPECT_EQ(point, pTarget->GetPosition());
    // The id names no object, and the function answers 0 instead of giving a point.
    EXPECT_EQ(pAsker->GetInteractionPoint(0x7FFFFu, point, radius), 0) << "a missing object";
}

// The action still names an old goal while its target has moved on. With 10 cells to go, a target
// 2 cells from the goal leaves the move as it is, and one 3 cells away has it aimed at the
// target's present place. The new aim is written into the action's own parameters, where the test
// reads it.
TEST_F(CreatureActionTest, AMovingTargetIsSearchedForAgainOnlyWhenItMovedFarForTheWayLeft)
{
    // The goal is 10 cells (columns plus rows) from the walker; the target stands 2 or 3 cells from it.
    MakeGrid({});
    MakeGround();
    struct Case
    {
        uint32_t walkerIndex;
        uint32_t targetCell;
        bool searchedAgain;
    };
    CCreature* pTarget = Object<CCreature>(kObjectTypeCreature, 1, true);
    const uint32_t target = pTarget->GetObjectId();
    const Vector goal = Area()->GetGrid().GetCellCenter(55);
    // Each row has its own walker, so the path found for the first cannot be carried on by the
    // second.
    for (const Case& c : {Case{0, 57, false}, Case{2, 58, true}})
    {
        CCreature* pWalker = Object<CCreature>(kObjectTypeCreature, c.walkerIndex, true);
        pWalker->SetPosition(Area()->GetGrid().GetCellCenter(0), 0);
        const Vector there = Area()->GetGrid().GetCellCenter(c.targetCell);
        pTarget->SetPosition(there, 0);
        auto pMove = Move({goal.x, goal.y, 0.0f});
        CGameObject_AI::SetActionParameter(pMove.get(), 3, AI_PARAM_OBJECT, &target);
        // A count of 4 includes the target but leaves mode and range out, so both take their
        // defaults.
        pMove->m_nParameterCount = 4;
        EXPECT_EQ(pWalker->AIActionMoveToPoint(pMove.get()), AI_ACTION_IN_PROGRESS) << c.targetCell;
        const Vector aimed = c.searchedAgain ? there : goal;
        EXPECT_EQ(pMove->GetFloatParameter(0), aimed.x) << c.targetCell;
        EXPECT_EQ(pMove->GetFloatParameter(1), aimed.y) << c.targetCell;
    }
}

// A walk draws a point near home, queues a move to it, a pause of 3 seconds and the walk again. If
// blocked cells lie on the line, the line is cut to three quarters again and again until it is
// clear. Without AI there is no move, just a wait of 15 seconds and then the walk.
TEST_F(CreatureActionTest, ARandomWalkDrawsAroundHomeShortensItsLineBeforeAWallAndOnlyWaitsWithoutAI)
{
    // Column 3 is walled from row 0 to row 4; home is beyond it in row 2, and radius 0 draws home itself.
    MakeGround();
    MakeGrid({3, 13, 23, 33, 43});
    const Vector start = Area()->GetGrid().GetCellCenter(20);
    const uint32_t area = Area()->GetObjectId();
    struct Case
    {
        uint32_t homeCell;
        int32_t aiLevel;
        const char* what;
    };
    // Cell 22 lies just before the wall at cell 23, so the whole line is clear; cell 27 lies
    // behind it. The third row repeats the clear line with the AI level at -1, so what is missing
    // there is due to the level alone.
    for (const Case& c : {Case{22, 0, "a clear line"}, Case{27, 0, "behind the wall"}, Case{22, -1, "no AI"}})
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        pCreature->GetAI()->ClearAllActions();
        pCreature->GetAI()->SetAILevel(c.aiLevel);
        pCreature->SetPosition(start, 0);
        const Vector home = Area()->GetGrid().GetCellCenter(c.homeCell);
        // A random walk begins with a point too, so the move builder is used and the action code
        // is changed afterwards. Parameter 3 then names the area and 4 is the radius as an
        // integer.
        auto pWalk = Move({home.x, home.y, 0.0f});
        pWalk->m_nActionId = AI_ACTION_RANDOM_WALK;
        const int32_t radius = 0;
        CGameObject_AI::SetActionParameter(pWalk.get(), 3, AI_PARAM_OBJECT, &area);
        CGameObject_AI::SetActionParameter(pWalk.get(), 4, AI_PARAM_INT, &radius);
        pWalk->m_nParameterCount = 5;
        EXPECT_EQ(pCreature->AIActionRandomWalk(pWalk.get()), AI_ACTION_DONE) << c.what;
        const auto order = QueueOf(pCreature);
        ASSERT_EQ(order.size(), c.aiLevel < 0 ? 2u : 3u) << c.what;
        EXPECT_EQ(order.back().first, AI_ACTION_RANDOM_WALK) << c.what;
        CQorLinkedList& queue = pCreature->GetAI()->GetActionQueue();
        QorListPosition position = queue.GetHeadPosition();
        if (c.aiLevel < 0)
        {
            const auto* pFirst = static_cast<const CAIAction*>(queue.GetAtPos(position));
            EXPECT_EQ(pFirst->m_nActionId, AI_ACTION_WAIT);
            EXPECT_FLOAT_EQ(pFirst->GetFloatParameter(0), 15.0f);
            continue;
        }
        const auto* pStep = static_cast<const CAIAction*>(queue.GetAtPos(position));
        const auto* pPause = static_cast<const CAIAction*>(queue.GetAtPos(position->next));
        ASSERT_EQ(pStep->m_nActionId, AI_ACTION_MOVE_TO_POINT) << c.what;
        EXPECT_EQ(pPause->m_nActionId, AI_ACTION_WAIT);
        EXPECT_FLOAT_EQ(pPause->GetFloatParameter(0), 3.0f);
        const Vector to{pStep->GetFloatParameter(0), pStep->GetFloatParameter(1), 0.0f};
        EXPECT_NEAR(to.y, start.y, 1e-4f) << c.what;
        if (c.homeCell == 22)
        {
            EXPECT_NEAR(to.x, home.x, 1e-4f);
            continue;
        }
        // Shortened by quarters from the full way until the line ends before the wall's cell.
        const float full = home.x - start.x;
        // Half a cell's width, √3 / 2, before the centre of cell 23 is the wall's near side, about
        // 4.33 from the start. The full way is 7√3, about 12.12; cutting it gives 9.09, 6.82, 5.11
        // and 3.84, and the fourth is the first to end before the wall.
        const float wallEdge = Area()->GetGrid().GetCellCenter(23).x - std::sqrt(3.0f) * 0.5f;
        EXPECT_LT(to.x, wallEdge);
        float length = full;
        // Finds the smallest power of 0.75 of the full way that is not below the length taken,
        // with a thousandth of slack for rounding. A length that is no such power stays apart from
        // the result and fails the check.
        while (length * 0.75f >= to.x - start.x - 1e-3f)
            length *= 0.75f;
        EXPECT_NEAR(to.x - start.x, length, 1e-3f) << "a power of 0.75 of the full way";
    }
}

// A placeable with one walk-to point one unit along its model's x axis, the model turned a quarter to the left.
class WalkToPointWorld : public CProximityWorld
{
public:
    // Keeps the point it was asked from, so that the test can see what the move passed in, and
    // answers null for a placeable without walk-to points.
    const Vector* GetNearestWalkToPoint(CArtPlaceable&, const Vector& point) override
    {
        m_vAskedFrom = point;
        return m_bHasPoint ? &m_vPoint : nullptr;
    }
    Quaternion GetModelOrientation(CArtPlaceable&) override { return Quaternion::FromAxisAngle(0, 0, 1, kPi / 2); }

    bool m_bHasPoint = true;
    // The point is in the model's own axes. The quarter turn takes (1, 0) to (0, 1), so for a
    // placeable at (5, 5) the place to walk to is (5, 6).
    Vector m_vPoint{1, 0, 0};
    Vector m_vAskedFrom;
};

TEST_F(CreatureActionTest, AMoveToAPlaceableEndsAtItsNearestWalkToPoint)
{
    // A creature standing on the destination the move chose is there at once (range 0.01).
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypePlaceable, 1, 0));
    auto* pChest = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    ASSERT_NE(pChest, nullptr);
    pChest->GetPositional()->SetPosition({5, 5, 0});
    const uint32_t chest = pChest->GetObjectId();
    WalkToPointWorld world;
    SetProximityWorld(&world);
    // A destructor restores the world pointer because a failed ASSERT returns from the middle of
    // the test. It is declared after the world, so it runs before the world is destroyed.
    struct Restore
    {
        ~Restore() { SetProximityWorld(nullptr); }
    } restore;
    struct Case
    {
        bool hasPoint;
        Vector end;
    };
    // The creature stands on the expected end from the start, and the action names (20, 20). With
    // a range of 0.01 the move can be done at once only if it replaced that point by the walk-to
    // point, or by the placeable's own position when there is none.
    for (const Case& c : {Case{true, {5, 6, 0}}, Case{false, {5, 5, 0}}})
    {
        world.m_bHasPoint = c.hasPoint;
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        pCreature->SetPosition(c.end, 0);
        auto pMove = Move({20.0f, 20.0f, 0.0f});
        const int32_t mode = 0;
        const float range = 0.01f;
        CGameObject_AI::SetActionParameter(pMove.get(), 3, AI_PARAM_OBJECT, &chest);
        CGameObject_AI::SetActionParameter(pMove.get(), 4, AI_PARAM_INT, &mode);
        CGameObject_AI::SetActionParameter(pMove.get(), 5, AI_PARAM_FLOAT, &range);
        pMove->m_nParameterCount = 6;
        EXPECT_EQ(pCreature->AIActionMoveToPoint(pMove.get()), AI_ACTION_DONE) << c.hasPoint;
        EXPECT_EQ(world.m_vAskedFrom, c.end) << "the point nearest to the creature";
    }
}

// No grid is made in this test, so there is nothing to search. The move fails in its first call
// and the creature keeps its position.
TEST_F(CreatureActionTest, AMoveInAnAreaWithoutAGridFailsWhereTheCreatureStands)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetPosition(Vector{1, 2, 0}, 0);
    auto pMove = Move({8.0f, 8.0f, 0.0f});
    EXPECT_EQ(pCreature->AIActionMoveToPoint(pMove.get()), AI_ACTION_FAILED);
    EXPECT_EQ(pCreature->GetPosition(), (Vector{1, 2, 0}));
}

// ---- Update and events -----------------------------------------------------------------------------------------

TEST_F(CreatureFixture, ACorpseFadesBetweenItsTimesAndLeavesPlayLater)
{
    InstallTables(PlainAnimations());
    CCreature* pCreature = ModelledCreature(0);
    pCreature->Activate();
    pCreature->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    pCreature->m_bFadePending = 1;
    pCreature->m_nFadeStartMs = 1000;
    pCreature->m_nFadeEndMs = 3000;
    // The alpha falls evenly from 1 at 1000 ms to 0 at 3000 ms: before the start it is held at 1,
    // and at 2000, halfway, it is 0.5. The faded corpse stays in play through 6000 ms and leaves
    // at 6001, a further 3000 ms having to be exceeded and not just reached.
    pCreature->UpdateCorpseFade(500);
    EXPECT_FLOAT_EQ(pCreature->m_fFadeAlpha, 1.0f);
    pCreature->UpdateCorpseFade(2000);
    EXPECT_FLOAT_EQ(pCreature->m_fFadeAlpha, 0.5f);
    pCreature->UpdateCorpseFade(6000);
    EXPECT_FLOAT_EQ(pCreature->m_fFadeAlpha, 0.0f);
    EXPECT_TRUE(pCreature->IsActive());
    pCreature->UpdateCorpseFade(6001);
    EXPECT_FALSE(pCreature->IsActive());
    EXPECT_EQ(pCreature->m_bFadePending, 0);
}

// A base of 250 adds 2 a frame, so three frames give 6, and ten would give 20 but stop at the
// current chi of 10. A small base adds nothing on some frames: with 40 the amount is 1 after three
// frames and 2 after four. A base of 0 adds nothing at all.
TEST_F(CreatureFixture, ChiPowerUpGrowsByTheChiBaseToTheCurrentChi)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    struct Case
    {
        int32_t base;
        int32_t frames;
        float amount;
    };
    for (const Case& c : {Case{250, 3, 6.0f}, Case{250, 10, 10.0f}, Case{40, 3, 1.0f}, Case{40, 4, 2.0f},
                          Case{0, 4, 0.0f}})
    {
        // The chi is set while the base is positive, with 1000 standing in for a base of 0, and
        // the base under test comes after. That allows a current chi of 10 to be paired with a
        // base of zero.
        pCreature->SetChiBase(c.base > 0 ? c.base : 1000);
        pCreature->SetChi(10.0f);
        pCreature->SetChiBase(c.base);
        pCreature->m_fChiPowerUpAmount = 0.0f;
        pCreature->m_nChiPowerUpFrames = 0;
        pCreature->SetStatus(22, 1, -1, 2.0f);
        for (int32_t frame = 0; frame < c.frames; ++frame)
            pCreature->UpdateChiPowerUp();
        EXPECT_FLOAT_EQ(pCreature->m_fChiPowerUpAmount, c.amount) << c.base << " after " << c.frames;
    }
}

TEST_F(CreatureFixture, AConversationWaitsWhileTheVoiceOverPairItsPartHoldsHasNoActivatedBank)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    ASSERT_NE(pMaster, nullptr);
    CSoundBankHandle pair;
    CSB bank;
    pCreature->GetAI()->m_pVoiceBank = &pair;
    pCreature->GetAI()->SetDelayedConversation(1);
    // Sends the creature a conversation event addressed to itself. A fresh event is made for each
    // delivery and handed to the payload, since the handler may post it again.
    const auto deliver = [&] {
        auto* pEvent = new CScriptEvent;
        pEvent->m_nType = 7;
        pEvent->SetString(0, "heron_talk");
        CAIVariantData payload;
        payload.SetScriptEvent(pEvent);
        pCreature->EventHandler(AI_EVENT_SCRIPT_EVENT, pCreature->GetObjectId(), payload, 0, 0);
    };
    struct Step
    {
        CSB* bank;
        int32_t activated;
        bool waits;
    };
    // No bank yet, a bank not yet activated, then an activated one.
    for (const Step& step : {Step{nullptr, 0, true}, Step{&bank, 0, true}, Step{&bank, 1, false}})
    {
        pair.pBank = step.bank;
        bank.m_bActivated = step.activated;
        const int32_t before = pMaster->GetEventCount();
        deliver();
        // Waiting shows as one more event at the master, the conversation being posted again for
        // later; going on posts none.
        EXPECT_EQ(pMaster->GetEventCount() - before, step.waits ? 1 : 0);
        EXPECT_EQ(pCreature->GetAI()->GetDelayedConversation(), step.waits ? 1 : 0);
    }
    EXPECT_EQ(pCreature->m_nConversationRetries, 0);
    // The AI points at objects on this test's stack, so the links are cut before those go out of
    // scope.
    pair.pBank = nullptr;
    bank.m_bActivated = 0;
    pCreature->GetAI()->m_pVoiceBank = nullptr;
}

TEST_F(CreatureFixture, AConversationWaitsForItsVoiceOverThreeHundredTimesThenGoesOn)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    ASSERT_NE(pMaster, nullptr);
    const auto ready = CCreature::s_pfnVoiceOverReady;
    // The readiness question is a static function pointer, replaced here by one that says no. The
    // old one is saved first and put back straight after the last delivery, before the remaining
    // checks.
    CCreature::s_pfnVoiceOverReady = [](CGameObject*) { return false; };
    pCreature->GetAI()->SetDelayedConversation(1);
    const int32_t before = pMaster->GetEventCount();
    const auto deliver = [&] {
        auto* pEvent = new CScriptEvent;
        pEvent->m_nType = 7;
        pEvent->SetString(0, "heron_talk");
        CAIVariantData payload;
        payload.SetScriptEvent(pEvent);
        pCreature->EventHandler(AI_EVENT_SCRIPT_EVENT, pCreature->GetObjectId(), payload, 0, 0);
    };
    // The retry limit comes from the class while the check below expects the literal 300, so a
    // changed limit fails the test. A posted event is merely counted here, and the test delivers
    // the next attempt itself.
    for (int attempt = 0; attempt < CCreature::kMaxConversationRetries; ++attempt)
        deliver();
    EXPECT_EQ(pMaster->GetEventCount() - before, 300) << "each attempt posts the event again";
    EXPECT_EQ(pCreature->GetAI()->GetDelayedConversation(), 1) << "still waiting";
    // The voice-over is still not ready, yet this attempt goes on: the limit is used up, the
    // delayed flag is cleared and the retry counter returns to 0 for the next conversation.
    deliver();
    CCreature::s_pfnVoiceOverReady = ready;
    EXPECT_EQ(pMaster->GetEventCount() - before, 300) << "the 301st goes on without posting";
    EXPECT_EQ(pCreature->GetAI()->GetDelayedConversation(), 0);
    EXPECT_EQ(pCreature->m_nConversationRetries, 0);
}

} // namespace

namespace
{
// Counts the effects that reach the effect handler, per object.
class CountingEffectHandler : public CEffectListHandlerBase
{
public:
    void Initialize() override {}
    // Records which object an effect reached and does nothing else, so an effect counted here has
    // no further consequences for the creature.
    int32_t OnApplyEffect(CGameObject* pObject, CGameEffect*, int32_t) override
    {
        m_aApplied.push_back(pObject->GetObjectId());
        return 1;
    }
    int32_t OnRemoveEffect(CGameObject*, CGameEffect*) override { return 1; }
    int32_t OnPulseEffect(CGameObject*, CGameEffect*) override { return 0; }
    int Count(uint32_t objectId) const { return int(std::count(m_aApplied.begin(), m_aApplied.end(), objectId)); }
    std::vector<uint32_t> m_aApplied;
};
} // namespace

// Two creatures differ in health alone, and a counting handler stands in for the real one during
// the test. The handler given back by the exchange is kept, and at the end it is exchanged in
// again and the counter deleted.
TEST_F(CreatureFixture, TheFirstUpdateOfACreatureWithoutHealthAppliesTheDeathEffectOnce)
{
    InstallTables(PlainAnimations());
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    ASSERT_NE(pMaster, nullptr);
    auto* pCounter = new CountingEffectHandler;
    CEffectListHandlerBase* pOriginal = pMaster->ReplaceEffectListHandler(pCounter);
    struct Restore
    {
        CAIMaster* master;
        CEffectListHandlerBase* original;
        ~Restore() { delete master->ReplaceEffectListHandler(original); }
    } restore{pMaster, pOriginal};

    CCreature* pDead = ModelledCreature(0);
    CCreature* pAlive = ModelledCreature(1);
    for (CCreature* pCreature : {pDead, pAlive})
        pCreature->SetHealthBase(100);
    pDead->SetHealth(0);
    // Health alone decides here (an effect on a dying creature is refused unless its type allows it).
    pDead->SetStatus(CCreature::kStatusDying, 0, -1, 2.0f);
    pAlive->SetHealth(10);
    pDead->Activate();
    pAlive->Activate();
    // Setting the health and activating may already have sent effects, so the record is emptied to
    // leave just what the two updates apply.
    pCounter->m_aApplied.clear();
    pDead->Update();
    pAlive->Update();
    EXPECT_EQ(pCounter->Count(pDead->GetObjectId()), 1);
    EXPECT_EQ(pCounter->Count(pAlive->GetObjectId()), 0);
    // The check is made once: later frames, or health lost later, apply nothing more here (the dying effect
    // that losing the health starts is not the update's).
    pAlive->SetHealth(0);
    pAlive->SetStatus(CCreature::kStatusDying, 0, -1, 2.0f);
    pCounter->m_aApplied.clear();
    // The dead creature has had its check and applied its effect; the living one used up its check
    // while it still had health. Neither applies a second effect.
    pDead->Update();
    pAlive->Update();
    EXPECT_EQ(pCounter->Count(pDead->GetObjectId()), 0);
    EXPECT_EQ(pCounter->Count(pAlive->GetObjectId()), 0);
}

// A binding whose body is a bare scene object: the test moves and turns it as an animation that carries its
// model would.
class BareGobBody : public CCreatureAnimBase
{
public:
    BareGobBody()
    {
        // Gives the body an animation of 2 seconds for each row of the animation table, named "a"
        // and the row number, so that playing rows 5 and 6 finds something to play.
        std::map<std::string, float> lengths;
        for (int32_t row = 0; row < creaturetest::kAnimationRows; ++row)
            lengths["a" + std::to_string(row)] = 2.0f;
        UseCatalogueBody(lengths);
        m_pModel = new Gob("body");
    }
    Gob* Body() const { return m_pModel; }
};

TEST_F(CreatureActionTest, AModelThatMovesByItselfLeadsTheCreatureOnlyWhereItsAnimationLetsItAndGroundHoldsIt)
{
    MakeGround();
    creaturetest::MemTable animations = PlainAnimations();
    // Row 5 is marked as letting the model lead and row 6 is left without the mark, so the two
    // animations differ in the one setting under test.
    animations.Set(5, CAnimationContainer::kColFollowsModelPosition, "1");
    InstallTables(animations);
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto pBase = std::make_unique<BareGobBody>();
    // The body's pointer is fetched before ownership of the binding moves to the creature, since
    // the local pointer is empty afterwards.
    Gob* pBody = pBase->Body();
    pCreature->SetAnimBase(std::move(pBase));
    pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    pCreature->GetAnimBase()->SetDirection(Vector{0, 1, 0});
    pCreature->SetPosition(Vector{4, 4, 0}, 1);
    // Checks the creature against the expected place and the body against the creature, because
    // after the motion is applied the two must be together, whichever of them had to give way.
    const auto expectTogetherAt = [&](float x, const char* what) {
        EXPECT_NEAR(pCreature->GetPosition().x, x, 1e-3f) << what;
        EXPECT_NEAR(pCreature->GetPosition().y, 4.0f, 1e-3f) << what;
        EXPECT_NEAR(pBody->GetPosition().x, pCreature->GetPosition().x, 1e-4f) << what;
        EXPECT_NEAR(pBody->GetPosition().y, pCreature->GetPosition().y, 1e-4f) << what;
    };

    ASSERT_EQ(pCreature->PlayAnimation(5, 1.0f, 0, 0, 0), 1);
    pBody->SetPosition(5.0f, 4.0f, 0.0f);
    pCreature->ApplyModelMotion();
    expectTogetherAt(5.0f, "an animation that lets its model lead carries the creature");

    // The ground ends at x = 20, so 40 is off it. The animation still lets the model lead, so here
    // the ground alone turns the motion down and brings the body back to 5.
    pBody->SetPosition(40.0f, 4.0f, 0.0f);
    pCreature->ApplyModelMotion();
    expectTogetherAt(5.0f, "a model that left the ground comes back to the creature");

    ASSERT_EQ(pCreature->PlayAnimation(6, 1.0f, 0, 0, 0), 1);
    pBody->SetPosition(6.0f, 4.0f, 0.0f);
    pCreature->ApplyModelMotion();
    expectTogetherAt(5.0f, "an animation that does not let it lead keeps the creature");

    // Placed through its position alone, the creature takes its model along.
    pCreature->GetPositional()->SetPosition(Vector{7, 4, 0});
    pCreature->ApplyModelMotion();
    expectTogetherAt(7.0f, "the model follows a creature placed without it");

    // A model that turned by itself turns the creature.
    Quaternion east;
    Quaternion::FromEulerDegrees(east, Vector::GetHeading(Vector{1, 0, 0}), 0.0f, 0.0f);
    pBody->SetOrientation(east.w, east.x, east.y, east.z);
    pCreature->ApplyModelMotion();
    // The same animation refused the model's movement above, yet the model's turn is taken over.
    EXPECT_NEAR(pCreature->GetOrientation().x, 1.0f, 1e-3f);
    EXPECT_NEAR(pCreature->GetOrientation().y, 0.0f, 1e-3f);
}

// The first gait speed is the walk, 2, and the third the run, 5, both multiplied by the animation
// speed. Out of a fight the rate is 5 x 2 = 10. In one it is 1.3 times the walk, or 1.3 times the
// style's own pace if it has one: 1.3 x 2 x 2 = 5.2, and 1.3 x 4 x 2 = 10.4 with a style pace of
// 4.
TEST_F(CreatureFixture, AFighterMovesAtItsStylePaceAndThePlayerOpensItUpByTheStick)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f, 20.0f, 360.0f});
    pCreature->SetAnimationSpeed(2.0f);
    EXPECT_FLOAT_EQ(pCreature->GetMoveRate(0), 10.0f) << "out of a fight: the run";
    pCreature->m_bInCombat = 1;
    EXPECT_FLOAT_EQ(pCreature->GetMoveRate(0), 1.3f * 2.0f * 2.0f) << "a fighter: 1.3 times the style's pace";
    pCreature->m_bInCombat = 0;
    pCreature->SetStatus(72, 1, -1, 2.0f);
    EXPECT_FLOAT_EQ(pCreature->GetMoveRate(1), 1.3f * 2.0f * 2.0f) << "status 72 keeps the pace out of a fight";
    // A style with its own reference pace sets it; a style without one, or no style, keeps the walk.
    CStyleTableEntry paced;
    paced.m_fColumn14 = 4.0f;
    CStyleTable::Shared().SetEntry(3, std::move(paced));
    CStyleTable::Shared().SetEntry(1, CStyleTableEntry{});
    struct StyleCase
    {
        uint32_t styleId;
        float base;
    };
    for (const StyleCase& c : {StyleCase{3, 4.0f}, StyleCase{1, 2.0f}, StyleCase{0x80000000u, 2.0f}})
    {
        pCreature->m_nCurrentStyleId = c.styleId;
        EXPECT_FLOAT_EQ(pCreature->GetMoveRate(1), 1.3f * c.base * 2.0f) << c.styleId;
    }
    // The style table is shared by the whole program, so the two entries are removed before the
    // part about the player, whose rates are worked out from the walk.
    CStyleTable::Shared().Clear();

    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    CPlayerControl* pControl = pPlayer->StartPlayerControl(nullptr);
    ASSERT_NE(pControl, nullptr);
    pPlayer->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f, 20.0f, 360.0f});
    pPlayer->m_bInCombat = 1;
    // The player fights (is engaged) only with someone to fight.
    pPlayer->SetCurrentTargetId(pCreature->GetObjectId());
    struct Case
    {
        float stick;
        float rate;
        bool steering;
    };
    // The player's rate rises with the stick from the walk to the run, 2 + 3 x 0.5 = 3.5 at half
    // tilt, but does not drop below the fighter's 1.3 x 2 = 2.6. At 0.1 the sum would be 2.3, so
    // 2.6 holds. Status 93 follows the stick and not the rate: it is set at 0.1 and gone at 0.
    for (const Case& c : {Case{1.0f, 5.0f, true}, Case{0.5f, 3.5f, true}, Case{0.1f, 2.6f, true}, Case{0.0f, 2.6f, false}})
    {
        pControl->SetStickX(c.stick);
        pControl->SetStickY(0.0f);
        EXPECT_FLOAT_EQ(pPlayer->GetMoveRate(0), c.rate) << c.stick;
        EXPECT_EQ(pPlayer->HasStatus(93), c.steering) << c.stick;
    }
}

// The companion's state goes from 1, waiting for its room, to 2, activated, and to 3 when it is
// put away. The update makes the changes by looking at the state of the room's model. Two
// companions share one room so that the active one can be compared with the other.
TEST_F(CreatureActionTest, AHenchmanWaitsForItsRoomToLoadAndOnlyTheActiveOneStaysWhenItUnloads)
{
    MakeGround();
    // The ground was added last, so its room has the highest index. It is marked as loading before
    // either companion is activated, since activation looks at it.
    CRoom* pRoom = Area()->GetRoom(Area()->GetRoomCount() - 1);
    ASSERT_NE(pRoom, nullptr);
    pRoom->SetModelState(true, CRoom::kModelLoading);
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    // The player stands off the ground, in no room.
    pPlayer->GetPositional()->SetPosition(Vector{-50, -50, 0});
    pPlayer->SetRoomIndex(ROOM_INDEX_UNKNOWN);
    CCreature* pWaiting = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pSummoned = Object<CCreature>(kObjectTypeCreature, 1, true);
    for (CCreature* pCreature : {pWaiting, pSummoned})
        pCreature->GetPositional()->SetPosition(Vector{5, 5, 0});
    // Companions are known by their blueprint and tag.
    const char* const bases[] = {"q00h_reed", "q00h_wren"};
    for (int i = 0; i < 2; ++i)
    {
        CCreature* pCreature = i == 0 ? pWaiting : pSummoned;
        pPlayer->m_aHenchmanRecords[i].m_sBaseResref = CQorString(bases[i]);
        // The creature's blueprint is the record's base name with a 0 added, such as "q00h_reed0",
        // while its tag is the base name itself. Both have to fit the record for the creature to
        // be recognised as that companion.
        pCreature->SetResRef(CResRef((std::string(bases[i]) + "0").c_str()));
        pCreature->SetTag(CQorString(bases[i]));
    }
    pPlayer->m_aHenchmen[0] = pWaiting->GetObjectId();
    pPlayer->m_aHenchmen[1] = pSummoned->GetObjectId();
    pPlayer->m_aHenchmanRecords[0].m_nCurrAppearance = 4;
    // The index names a slot in the companion arrays, so slot 1, the summoned creature, is the
    // active one and the waiting creature in slot 0 is not.
    pPlayer->m_nActiveHenchman = 1;

    pWaiting->Activate();
    EXPECT_EQ(pWaiting->m_bHenchman, 1);
    EXPECT_EQ(pWaiting->GetAppearanceOverride(), 4) << "the record's appearance";
    EXPECT_EQ(pWaiting->m_nHenchmanState, 1);
    EXPECT_EQ(pWaiting->GetAnimBase(), nullptr) << "waits for its room";
    EXPECT_FALSE(pWaiting->IsActivatedInArea());
    pWaiting->Update();
    EXPECT_EQ(pWaiting->m_nHenchmanState, 1);

    // In a cutscene a henchman is activated at once; a summoned one fades in.
    pSummoned->m_bHenchmanArrival = 1;
    // The cutscene depth is raised just for this call, so it is the activation and not a later
    // update that passes over the room still loading.
    Campaign().m_nCutsceneDepth = 1;
    pSummoned->Activate();
    Campaign().m_nCutsceneDepth = 0;
    EXPECT_EQ(pSummoned->m_nHenchmanState, 2);
    EXPECT_TRUE(pSummoned->IsActivatedInArea());
    ASSERT_NE(pSummoned->GetAnimBase(), nullptr);
    EXPECT_FLOAT_EQ(pSummoned->m_fFadeAlpha, 0.0f);
    // Five frames of 0.05 s make 0.25 s, half of the fade, so the alpha has climbed from 0 to 0.5.
    for (int frame = 0; frame < 5; ++frame)
        pSummoned->Update();
    EXPECT_NEAR(pSummoned->m_fFadeAlpha, 0.5f, 1e-4f) << "a quarter second into its half-second fade";
    EXPECT_EQ(pSummoned->m_bHenchmanArrival, 0);

    pRoom->SetModelState(true, CRoom::kModelLoaded);
    pWaiting->Update();
    EXPECT_EQ(pWaiting->m_nHenchmanState, 2) << "the update activates it once its room is loaded";
    EXPECT_NE(pWaiting->GetAnimBase(), nullptr);

    // The room unloads: the active henchman stays, the other is put away.
    pRoom->SetModelState(true, CRoom::kModelLoading);
    pWaiting->Update();
    pSummoned->Update();
    EXPECT_EQ(pSummoned->m_nHenchmanState, 2);
    EXPECT_TRUE(pSummoned->IsActive());
    EXPECT_EQ(pWaiting->m_nHenchmanState, 3);
    EXPECT_FALSE(pWaiting->IsActive());
    EXPECT_FALSE(pWaiting->IsActivatedInArea()) << "put away";
    EXPECT_TRUE(pSummoned->IsActivatedInArea());
}

// A fighting move drives the slide: a fallen creature still slides when the blow carries it, the slide ends
// when the move has played out, and a knock-back off the ground shows its impact, queues the stagger and ends.
TEST_F(CreatureActionTest, ASlideFollowsTheFightingMoveThatCarriesTheCreature)
{
    UseCrustTable();
    MakeGround();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pCreature);
    pCreature->SetHealthBase(10);
    pCreature->SetHealth(10);
    CCreature::s_fFrameTimeOverride = 0.05f;
    // Starts a fresh fighting move for each part, so marks such as arrival or a stopped kind do
    // not carry over. The blow points west with its aim at x = -2.2, a little beyond the edge of
    // the ground. Kind and move number are what the parts vary; -1 stands for no particular move.
    auto state = [&](int32_t kind, int32_t moveId) {
        pCreature->m_pCombatReaction = std::make_unique<CCombatMoveState>();
        pCreature->m_pCombatReaction->m_nKind = kind;
        pCreature->m_pCombatReaction->m_nMoveId = moveId;
        pCreature->m_pCombatReaction->m_vDirection = Vector{-1.0f, 0.0f, 0.0f};
        pCreature->m_pCombatReaction->m_vTarget = Vector{-2.2f, 5.0f, 0.0f};
        pCreature->m_pCombatReaction->m_fDistance = 3.0f;
    };

    // Dying (status 8): only a blow's own slide goes on.
    pCreature->SetStatus(8, 1, -1, 2.0f);
    // With kind 0 nothing carries the dying creature, so the slide is over without a step. A
    // knock-back takes it the full 0.05 x 3 = 0.15 to the west.
    for (const int32_t kind : {0, CCombatMoveState::kKindKnockBack})
    {
        state(kind, -1);
        pCreature->SetPosition(Vector{5, 5, 0}, 0);
        auto pSlide = Move({1.0f, 5.0f, 0.0f, 3.0f});
        EXPECT_EQ(pCreature->AIActionSlideToPoint(pSlide.get()),
                  kind == 0 ? AI_ACTION_DONE : AI_ACTION_IN_PROGRESS) << "kind " << kind;
        EXPECT_NEAR(pCreature->GetPosition().x, kind == 0 ? 5.0f : 5.0f - 0.15f, 1e-4f);
    }
    pCreature->SetStatus(8, 0, -1, 2.0f);

    // The move that drove it has played out (its queue is idle): over, holds and the crust go.
    state(CCombatMoveState::kKindCrusted, 40);
    pCreature->SetStatus(7, 1, -1, 2.0f);
    pCreature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1); // crusts are worn only by active creatures
    ASSERT_NE(CCrustEffect::Create(78, pCreature->GetObjectId(), 1, -1, 1, 0, 1), nullptr);
    pCreature->SetPosition(Vector{5, 5, 0}, 0);
    auto pOver = Move({1.0f, 5.0f, 0.0f, 3.0f});
    // The queue was created empty and nothing has been put in it, so move 40 counts as played out
    // and the slide ends before its first step. Its status 7 is released with it, or the creature
    // would stay held.
    EXPECT_EQ(pCreature->AIActionSlideToPoint(pOver.get()), AI_ACTION_DONE);
    EXPECT_NEAR(pCreature->GetPosition().x, 5.0f, 1e-4f) << "no step taken";
    EXPECT_FALSE(pCreature->HasStatus(7));

    // Knocked back against the edge of the ground (x = -2), close to where the blow aimed.
    state(CCombatMoveState::kKindKnockBack, -1);
    // The creature starts 0.05 inside the edge, less than one step of 0.15, so it is stopped
    // almost at once although the slide's own goal at x = -4 is still far off.
    pCreature->SetPosition(Vector{-1.95f, 5.0f, 0.0f}, 0);
    auto pBlocked = Move({-4.0f, 5.0f, 0.0f, 3.0f});
    int32_t result = AI_ACTION_IN_PROGRESS;
    for (int frame = 0; frame < 20 && result == AI_ACTION_IN_PROGRESS; ++frame)
        result = pCreature->AIActionSlideToPoint(pBlocked.get());
    // The slide itself fails, because its goal was not reached; that the blow has done its work is
    // recorded in the fighting move instead, as arrived and with its kind back at 0.
    EXPECT_EQ(result, AI_ACTION_FAILED);
    const CCombatMoveState& move = *pCreature->m_pCombatReaction;
    EXPECT_EQ(move.m_nKind, 0) << "the move was stopped";
    EXPECT_TRUE(move.m_bArrived);
    // Crust 78 shows the impact. The creature was made active for the part before, which lets it
    // wear the crust here as well.
    EXPECT_NE(CCrustEffect::Find(pCreature->GetObjectId(), 78), nullptr);
    EXPECT_FALSE(pCreature->m_pAnimQueue->IsBusy()) << "out of a fight the queue takes no stagger";
}
