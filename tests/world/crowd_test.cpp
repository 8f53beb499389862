// Crowds: their saved definition (limits, defaults, a save and load), the walkers' spawn points, character
// types from the attributes file, and the steering of one walker (blocked ground, neighbours, the player,
// goals and exits).
#include "worldfixture.h"
#include "walkmeshfixture.h"

#include "creatures/creatureappearance.h"
#include "platform/crt/crt.h"
#include "support/gffbuilder.h"
#include "support/twodabuilder.h"
#include "world/crowdvehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace crowdtest
{
using worldtest::WarningCapture;

// The goal's contents as written to the file. The defaults give a goal at the origin that loads
// without being corrected, so a test needs to set only the values it is about.
struct GoalSpec
{
    uint8_t type = 0;
    Vector position;
    float radius = 1.0f;
    // The number of entries written to the action list; the loading test accepts 4 and refuses 5.
    int32_t actions = 4;
    uint8_t firstAction = 1;
};

// The has flags leave a field out altogether, which is different from writing an empty list: a
// crowd without a goal list is refused, while one with an empty list loads and gets a made goal.
struct CrowdSpec
{
    bool hasVehicles = true;
    uint8_t vehicles = 5;
    bool hasOutline = true;
    // A 4 by 4 square around the origin, so its centre is (0, 0, 0) and its radius, from centre to
    // corner, is the square root of 8, about 2.83.
    std::vector<Vector> outline = {Vector{-2, -2, 0}, Vector{2, -2, 0}, Vector{2, 2, 0}, Vector{-2, 2, 0}};
    bool hasGoals = true;
    std::vector<GoalSpec> goals = {GoalSpec{}};
    std::string blueprint;
};

// Builds the crowd's file image in memory. Top-level fields are written only when the spec asks
// for them, so a test can produce a file that lacks exactly one of them.
vesktest::Bytes CrowdFile(const CrowdSpec& spec)
{
    return vesktest::BuildGff("GFF ", [&](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldString(&top, CQorString("folk"), "Tag");
        if (!spec.blueprint.empty())
            gff.WriteFieldResRef(&top, CResRef(spec.blueprint.c_str()), "ResRef");
        if (spec.hasVehicles)
            gff.WriteFieldByte(&top, spec.vehicles, "NumVehicles");
        if (spec.hasOutline)
        {
            CResList outline;
            gff.AddListField(&outline, &top, "AreaPolygon");
            for (const Vector& point : spec.outline)
            {
                CResStruct element;
                gff.AddListElement(&element, &outline, 0);
                gff.WriteFieldVector(&element, point, "Position");
            }
        }
        if (spec.hasGoals)
        {
            CResList goals;
            gff.AddListField(&goals, &top, "GoalList");
            for (const GoalSpec& goal : spec.goals)
            {
                CResStruct element;
                gff.AddListElement(&element, &goals, 0);
                gff.WriteFieldByte(&element, goal.type, "Type");
                gff.WriteFieldVector(&element, goal.position, "Position");
                gff.WriteFieldFloat(&element, goal.radius, "Radius");
                CResList actions;
                gff.AddListField(&actions, &element, "ActionList");
                for (int32_t i = 0; i < goal.actions; ++i)
                {
                    CResStruct action;
                    gff.AddListElement(&action, &actions, 0);
                    // Only the first entry gets an Action field. The others are empty structs,
                    // which lets a test see the default the reader puts in for a missing value.
                    if (i == 0)
                        gff.WriteFieldByte(&action, goal.firstAction, "Action");
                }
            }
        }
    });
}

int LoadCrowd(CCrowdObject& crowd, const vesktest::Bytes& image)
{
    CResGFF gff;
    // An image that cannot be opened gives -1, so a broken test file is not mistaken for a crowd
    // that Load refused with 0.
    if (vesktest::LoadGffFile(gff, image, "crowd.gff") != 0)
        return -1;
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    // Init runs before every Load, as a crowd object is loaded from a prepared state.
    crowd.Init();
    return crowd.Load(&gff, &top);
}

class Crowds : public worldtest::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Every Step below takes 0.05 s, and the expected distances and timers are worked out from
        // it: a speed of 4 moves a walker 0.2 in one frame.
        m_app->m_fGameFrameTime = 0.05f;
        // A fixed seed makes the random spawn points, idle times and goal choices the same in each
        // run.
        crt::srand(7);
    }

    // An open hex grid over [-10, 14] x [-10, 18] in the active area, and a flat room at height 1.5 under it.
    void OpenGround()
    {
        const std::vector<uint8_t> costs(20 * 14, 0);
        // The cost list needs one byte per cell, 20 * 14 = 280, and zero leaves a cell open. A
        // failed ASSERT here returns only from this helper, so the calling test carries on after
        // it.
        ASSERT_EQ(Area()->GetGrid().Create(20, 14, 1.0f, -10.0f, -10.0f, costs.data()), 1);
        worldtest::AddFlatRoom(Area(), "ground", -10, -10, 14, 18, 1.5f);
    }
    // Changes the one cell under the point, so a test can name ground by world position without
    // knowing how the hex cells are numbered.
    void SetCost(float x, float y, uint8_t cost)
    {
        CGrid& grid = Area()->GetGrid();
        grid.SetCellByte(grid.GetCellAtPosition(x, y, false), cost);
    }

    CCrowdObject m_crowd;
};

TEST_F(Crowds, LoadingKeepsTheLimitsOfItsLists)
{
    // Makes a list of identical default goals, so that the number of goals is all that differs
    // between the 30 and 31 cases.
    auto goals = [](int32_t count) { return std::vector<GoalSpec>(size_t(count), GoalSpec{}); };
    // The first row is the control: each later row changes one thing in the same spec, so its
    // result can be put down to that change.
    struct Case
    {
        const char* why;
        std::function<void(CrowdSpec&)> change;
        int result;
    } cases[] = {
        {"a plain crowd", [](CrowdSpec&) {}, 1},
        {"no walker count", [](CrowdSpec& s) { s.hasVehicles = false; }, 0},
        {"no outline", [](CrowdSpec& s) { s.hasOutline = false; }, 0},
        {"no goal list", [](CrowdSpec& s) { s.hasGoals = false; }, 0},
        {"30 goals", [&](CrowdSpec& s) { s.goals = goals(30); }, 1},
        {"31 goals", [&](CrowdSpec& s) { s.goals = goals(31); }, 0},
        {"4 actions", [](CrowdSpec& s) { s.goals[0].actions = 4; }, 1},
        {"5 actions", [](CrowdSpec& s) { s.goals[0].actions = 5; }, 0},
    };
    for (const Case& c : cases)
    {
        CrowdSpec spec;
        c.change(spec);
        // A new crowd for each case keeps goals from an earlier load out of the count.
        CCrowdObject crowd;
        EXPECT_EQ(LoadCrowd(crowd, CrowdFile(spec)), c.result) << c.why;
        if (c.result == 1)
        {
            EXPECT_EQ(crowd.GetGoalCount(), int32_t(spec.goals.size())) << c.why;
        }
    }

    CrowdSpec many;
    many.vehicles = 200;
    many.outline = {Vector{0, 0, 0}, Vector{1, 0, 0}, Vector{2, 0, 0}, Vector{3, 0, 0},
                    Vector{4, 0, 0}, Vector{5, 0, 0}, Vector{6, 0, 0}, Vector{7, 0, 0}};
    ASSERT_EQ(LoadCrowd(m_crowd, CrowdFile(many)), 1);
    // The count is cut to the limit and the load still succeeds, unlike too many goals or actions,
    // which make it fail.
    EXPECT_EQ(m_crowd.GetVehicleCount(), 60) << "a count above 60 reads as 60";
    EXPECT_EQ(m_crowd.GetPointCount(), 6) << "only the first six outline points are read";
    // The first six points run from x 0 to 5, with their middle at 2.5. Had all eight been used,
    // it would lie at 3.5.
    EXPECT_FLOAT_EQ(m_crowd.GetCentre().x, 2.5f);
    EXPECT_FLOAT_EQ(m_crowd.GetRadius(), 2.5f) << "from the centre to point 0";
}

TEST_F(Crowds, GoalsTakeTheirDefaults)
{
    // No goals: one at the centre, a quarter of the outline's radius wide.
    CrowdSpec none;
    // The list is emptied but still written, since hasGoals stays true; a file without the list
    // would be refused instead.
    none.goals.clear();
    ASSERT_EQ(LoadCrowd(m_crowd, CrowdFile(none)), 1);
    ASSERT_EQ(m_crowd.GetGoalCount(), 1);
    const CCrowdGoal& made = m_crowd.GetGoal(0);
    EXPECT_EQ(made.m_nType, 1);
    EXPECT_EQ(made.m_vPosition, Vector());
    // A quarter of the square's radius: 2.83 * 0.25 is about 0.71.
    EXPECT_FLOAT_EQ(made.m_fRadius, std::sqrt(8.0f) * 0.25f);
    EXPECT_FLOAT_EQ(made.m_fLoiter, 10.0f);

    // A crowd of one point has no radius: its made goal must still be reachable (a goal radius of 0 would
    // divide the seek force by zero).
    none.outline = {Vector{3, 3, 0}};
    CCrowdObject point;
    ASSERT_EQ(LoadCrowd(point, CrowdFile(none)), 1);
    EXPECT_FLOAT_EQ(point.GetGoal(0).m_fRadius, 1.0f);

    // A goal without a positive radius gets 1.0.
    CrowdSpec flat;
    // A negative radius is replaced, not turned positive, so -3 becomes 1.0 and not 3.0.
    flat.goals[0].radius = -3.0f;
    CCrowdObject loaded;
    ASSERT_EQ(LoadCrowd(loaded, CrowdFile(flat)), 1);
    EXPECT_FLOAT_EQ(loaded.GetGoal(0).m_fRadius, 1.0f);
}

TEST_F(Crowds, SavesItsDefinitionAndReadsItBack)
{
    CrowdSpec spec;
    // The two goals differ in every value, so fields swapped or taken from the wrong goal would
    // show. The second writes only two of its four actions, and only the first of those holds a
    // value.
    spec.goals = {GoalSpec{2, Vector{1, 2, 0}, 1.5f, 4, 0}, GoalSpec{3, Vector{-1, 0, 0}, 2.0f, 2, 4}};
    ASSERT_EQ(LoadCrowd(m_crowd, CrowdFile(spec)), 1);

    CResGFF out;
    CResStruct top;
    ASSERT_NE(out.CreateNew(&top, CQorString("GFF ")), 0);
    ASSERT_EQ(m_crowd.Save(&out, &top), 1);
    const vesktest::Bytes image = vesktest::ImageOf(out);
    // A negative index means the image holds no field with that name.
    EXPECT_LT(vesktest::GffFindFieldRecord(image, "ActivityLevel"), 0) << "the default level is not written";

    // A second crowd reads the saved image, so a value that Save left out cannot be hidden by what
    // m_crowd still holds.
    CCrowdObject again;
    ASSERT_EQ(LoadCrowd(again, image), 1);
    EXPECT_EQ(again.GetVehicleCount(), 5);
    EXPECT_EQ(again.GetPointCount(), 4);
    ASSERT_EQ(again.GetGoalCount(), 2);
    EXPECT_EQ(again.GetGoal(0).m_nType, 2);
    EXPECT_EQ(again.GetGoal(0).m_vPosition, (Vector{1, 2, 0}));
    EXPECT_FLOAT_EQ(again.GetGoal(1).m_fRadius, 2.0f);
    // An action 0 comes back as 0, not as the reader's default 1.
    EXPECT_EQ(again.GetGoal(0).m_aActions[0], 0);
    EXPECT_EQ(again.GetGoal(1).m_aActions[0], 4);
    EXPECT_EQ(again.GetGoal(1).m_aActions[3], 1) << "actions the file leaves out read as 1";
}

TEST_F(Crowds, WalkersSpawnInsideTheOutlineOnTheGround)
{
    // The ground has to exist before the walkers spawn: the outline lies at z 0, and the expected
    // height of 1.5 comes from the room.
    OpenGround();
    ASSERT_EQ(LoadCrowd(m_crowd, CrowdFile(CrowdSpec{})), 1);
    // Checks every walker, because a spawn point is random and a single one might fall inside by
    // chance.
    for (int32_t i = 0; i < m_crowd.GetVehicleCount(); ++i)
    {
        CCrowdVehicle& vehicle = m_crowd.GetVehicle(i);
        m_crowd.SetRandomSpawnPoint(vehicle);
        EXPECT_TRUE(m_crowd.ContainsPoint(vehicle.m_vPosition)) << i;
        EXPECT_FLOAT_EQ(vehicle.m_vPosition.z, 1.5f) << i;
        EXPECT_EQ(vehicle.m_nState, CCrowdVehicle::kStateWalking);
        EXPECT_EQ(vehicle.m_nAction, CCrowdVehicle::kActionWalking);
        EXPECT_EQ(vehicle.m_pGoal, &m_crowd.GetGoal(0));
        EXPECT_EQ(vehicle.m_vForward, Vector::XAxis);
    }

    // An outline narrower than one unit spawns every walker at its centre (the offsets would otherwise be
    // taken modulo 0).
    CrowdSpec narrow;
    // A triangle with sides of only 0.6 along x and y, so its radius is above 0 but below 1. The
    // two asserts after loading confirm that the outline really covers this case.
    narrow.outline = {Vector{1, 1, 0}, Vector{1.6f, 1, 0}, Vector{1.6f, 1.6f, 0}};
    CCrowdObject small;
    ASSERT_EQ(LoadCrowd(small, CrowdFile(narrow)), 1);
    ASSERT_GT(small.GetRadius(), 0.0f);
    ASSERT_LT(small.GetRadius(), 1.0f);
    CCrowdVehicle& vehicle = small.GetVehicle(0);
    small.SetRandomSpawnPoint(vehicle);
    EXPECT_FLOAT_EQ(vehicle.m_vPosition.x, small.GetCentre().x);
    EXPECT_FLOAT_EQ(vehicle.m_vPosition.y, small.GetCentre().y);
}

TEST_F(Crowds, AWalkerAboutToStepOntoBlockedGroundIdles)
{
    OpenGround();
    ASSERT_EQ(LoadCrowd(m_crowd, CrowdFile(CrowdSpec{})), 1);
    // Costs of 254 and 255 block a walker, while 253 and anything lower, such as 10, lets it pass.
    // The two middle rows sit on either side of that limit.
    struct Case
    {
        uint8_t cost;
        bool moves;
    } cases[] = {{255, false}, {254, false}, {253, true}, {10, true}};
    for (const Case& c : cases)
    {
        // Facing the cell 2 ahead and fast enough to land in it this frame.
        for (float x : {2.0f, 2.1f})
            SetCost(x, 0.0f, c.cost);
        // A fresh walker in each case, since a blocked one ends up idle with no velocity and would
        // spoil the next.
        CCrowdVehicle vehicle;
        vehicle.m_vPosition = Vector{0, 0, 1.5f};
        vehicle.SetHeading(Vector::XAxis);
        vehicle.m_vVelocity = Vector{2.3333333f, 0, 0};
        vehicle.m_nState = CCrowdVehicle::kStateWalking;
        // The neighbour list holds just the walker itself, and the player stands far off at (50,
        // 50), so neither separation nor flight affects the step.
        vehicle.Step(m_crowd.GetCentre(), m_crowd.GetRadius(), Vector{50, 50, 0}, &vehicle, 1, false, nullptr,
                     m_crowd, Vector{50, 50, 0});
        if (c.moves)
        {
            EXPECT_GT(vehicle.m_vPosition.x, 2.0f) << int(c.cost);
            EXPECT_EQ(vehicle.m_nState, CCrowdVehicle::kStateWalking) << int(c.cost);
        }
        else
        {
            // The ground is checked before the move is made: a blocked walker stays exactly where
            // it was and loses its whole velocity.
            EXPECT_EQ(vehicle.m_vPosition, (Vector{0, 0, 1.5f})) << int(c.cost);
            EXPECT_EQ(vehicle.m_vVelocity, Vector()) << int(c.cost);
            EXPECT_EQ(vehicle.m_nState, CCrowdVehicle::kStateIdle) << int(c.cost);
            // The idle time is random, so only its range is checked. The lower bound leaves room
            // for one frame of 0.05 s taken off a timer that began at 0.
            EXPECT_GE(vehicle.m_fTimer, -0.05f) << int(c.cost);
            EXPECT_LT(vehicle.m_fTimer, 4.0f) << int(c.cost);
        }
    }
}

TEST_F(Crowds, NeighboursOnTheSameSpotDoNotPush)
{
    // Walker 0 is in its own neighbour list, so Separate also meets a distance of zero in ordinary
    // use and must not divide by it.
    CCrowdVehicle walkers[3];
    walkers[0].m_vPosition = Vector{1, 1, 0};
    walkers[1].m_vPosition = Vector{1, 1, 0};
    walkers[2].m_vPosition = Vector{5, 1, 0};
    EXPECT_EQ(walkers[0].Separate(walkers, 2), Vector()) << "the same spot has no direction";
    // The third walker is 4 units away. It joins the list only through the count of 3, while the
    // second still shares the first walker's spot.
    EXPECT_EQ(walkers[0].Separate(walkers, 3), Vector()) << "beyond the neighbourhood radius";
    walkers[1].m_vPosition = Vector{2, 1, 0};
    const Vector push = walkers[0].Separate(walkers, 2);
    // At a distance of 1 the push is 1 / (2 * 2) = 0.25, which puts the neighbourhood radius at 2.
    EXPECT_FLOAT_EQ(push.x, -0.25f) << "away from the neighbour, by 1 / RADIUS squared";
    EXPECT_FLOAT_EQ(push.y, 0.0f);
}

TEST_F(Crowds, SteeringBuildsUpToTheMostForce)
{
    OpenGround();
    ASSERT_EQ(LoadCrowd(m_crowd, CrowdFile(CrowdSpec{})), 1);
    CCrowdVehicle vehicle;
    auto appearance = std::make_unique<CCreatureAppearance>(nullptr);
    // The speeds are set before SetModel, because std::move hands the appearance over and the
    // local pointer is empty afterwards.
    appearance->m_fWalkSpeed = 0.2f;
    vehicle.SetModel(nullptr, std::move(appearance));
    // The start lies 7 units from the centre, well outside the radius of about 2.83. At 0.2 * 0.05
    // = 0.01 per frame, forty frames cover at most 0.4, so the walker stays outside for the whole
    // loop.
    vehicle.m_vPosition = Vector{-7, 0, 1.5f};
    vehicle.SetHeading(Vector::XAxis);
    float last = 0.0f;
    for (int frame = 0; frame < 40; ++frame)
    {
        const Vector steer = vehicle.Step(m_crowd.GetCentre(), m_crowd.GetRadius(), Vector{50, 50, 0}, &vehicle, 1,
                                          false, nullptr, m_crowd, Vector{50, 50, 0});
        const float length = Vector::Length(steer);
        EXPECT_LE(length, CCrowdVehicle::kMaxForce + 1e-4f) << frame;
        // Each frame is compared with the one before; the small tolerance allows for float
        // rounding once the force has reached its limit.
        EXPECT_GE(length, last - 1e-4f) << "outside the outline the pull only grows, frame " << frame;
        last = length;
        EXPECT_LE(Vector::Length(vehicle.m_vVelocity), 0.2f * 0.05f + 1e-6f) << "at most the walk rate";
    }
    // Shows that the limit is really reached within the forty frames. The checks inside the loop
    // would also hold for a force that stayed at zero.
    EXPECT_NEAR(last, CCrowdVehicle::kMaxForce, 1e-4f);
}

TEST_F(Crowds, APlayerCloseByMakesAWalkerRunAndChooseAnotherGoal)
{
    OpenGround();
    ASSERT_EQ(LoadCrowd(m_crowd, CrowdFile(CrowdSpec{})), 1);
    // The same walker is tried with a player 0.1 away and again with one 5 units away, so the
    // player's distance is the only cause of the different outcomes.
    for (float away : {0.1f, 5.0f})
    {
        CCrowdVehicle vehicle;
        auto appearance = std::make_unique<CCreatureAppearance>(nullptr);
        appearance->m_fWalkSpeed = 2.0f;
        appearance->m_fRunSpeed = 4.0f;
        vehicle.SetModel(nullptr, std::move(appearance));
        vehicle.m_vPosition = Vector{0, 0, 1.5f};
        // The target is the walker's own position, so it has nowhere to go and any movement must
        // come from the player.
        vehicle.m_vTarget = vehicle.m_vPosition;
        vehicle.m_pGoal = &m_crowd.GetGoal(0);
        vehicle.m_nState = CCrowdVehicle::kStateAtGoal;
        // A full second is left on the timer and one frame takes only 0.05 s, so leaving the goal
        // cannot be the result of the wait running out.
        vehicle.m_fTimer = 1.0f;
        const Vector player{away, 0, 1.5f};
        vehicle.Step(m_crowd.GetCentre(), m_crowd.GetRadius(), player, &vehicle, 1, true, nullptr, m_crowd, player);
        if (away < 1.0f)
        {
            EXPECT_EQ(vehicle.m_bPlayerNear, 1);
            // Running gives 4 * 0.05 = 0.2 per frame, where walking would give 2 * 0.05 = 0.1, so
            // the length tells the two speeds apart.
            EXPECT_FLOAT_EQ(Vector::Length(vehicle.m_vVelocity), 4.0f * 0.05f) << "the run rate";
            EXPECT_LT(vehicle.m_vVelocity.x, 0.0f) << "away from the player";
            EXPECT_EQ(vehicle.m_nState, CCrowdVehicle::kStateChooseGoal);
        }
        else
        {
            EXPECT_EQ(vehicle.m_bPlayerNear, 0);
            EXPECT_EQ(vehicle.m_vVelocity, Vector()) << "lingering at the goal";
            EXPECT_EQ(vehicle.m_nState, CCrowdVehicle::kStateAtGoal);
        }
    }
}

TEST_F(Crowds, WalkersLingerAtAGoalThenTakeANewOneAndLeaveByTheEntries)
{
    OpenGround();
    CrowdSpec spec;
    // Goals of type 2 serve as entries and the one of type 3 as the exit. With entries at index 0
    // and 2, the test can tell the last entry from the first.
    spec.goals = {GoalSpec{2, Vector{1, 1, 0}, 1.0f}, GoalSpec{3, Vector{0, 0, 0}, 1.0f},
                  GoalSpec{2, Vector{-1, -1, 0}, 1.0f}};
    ASSERT_EQ(LoadCrowd(m_crowd, CrowdFile(spec)), 1);
    m_crowd.Activate();
    ASSERT_EQ(m_crowd.GetVehicleCount(), 5);

    // Reaching the exit moves a walker to the last entry.
    CCrowdVehicle& leaving = m_crowd.GetVehicle(0);
    leaving.m_pGoal = &m_crowd.GetGoal(1);
    // The walker stands 0.2 from the exit's middle, inside its radius of 1.
    leaving.m_vPosition = Vector{0.2f, 0, 1.5f};
    leaving.m_nState = CCrowdVehicle::kStateAtGoal;
    m_crowd.UpdateExits();
    EXPECT_EQ(leaving.m_pGoal, &m_crowd.GetGoal(2));
    // The walker is moved to the entry's x and y but takes the height of the ground, 1.5, not the
    // goal's z of 0.
    EXPECT_EQ(leaving.m_vPosition, (Vector{-1, -1, 1.5f}));
    EXPECT_EQ(leaving.m_nState, CCrowdVehicle::kStateWalking);

    // Arrival: one second of lingering, then a new goal.
    CCrowdVehicle& arriving = m_crowd.GetVehicle(1);
    arriving.m_pGoal = &m_crowd.GetGoal(0);
    // Setting m_pGoal does not change m_vTarget, so the target has to follow by hand or Seek would
    // steer by an old one.
    arriving.m_vTarget = arriving.m_pGoal->m_vPosition;
    // Half a unit from the goal at (1, 1), so inside its radius of 1 and counted as arrived.
    arriving.m_vPosition = Vector{1.5f, 1, 1.5f};
    arriving.m_nState = CCrowdVehicle::kStateWalking;
    EXPECT_EQ(arriving.Seek(Vector{50, 50, 0}), Vector()) << "at the goal the force stops the walker";
    EXPECT_EQ(arriving.m_nState, CCrowdVehicle::kStateAtGoal);
    // Seek both starts the wait and takes the current frame off it: 1.0 - 0.05 = 0.95.
    EXPECT_FLOAT_EQ(arriving.m_fTimer, 0.95f);
    int frames = 0;
    // The limit of 100 frames ends the loop if the state never changes, so a failure shows up in
    // the checks below instead of as a hang.
    while (arriving.m_nState == CCrowdVehicle::kStateAtGoal && frames < 100)
    {
        m_crowd.UpdateVehicles(true);
        ++frames;
    }
    // The remaining 0.95 s lasts 0.95 / 0.05 = 19 frames; the range up to 21 allows for rounding
    // and for the frame in which the state changes.
    EXPECT_GE(frames, 19) << "one second of 0.05 s frames, then the state changes";
    EXPECT_LE(frames, 21);
    EXPECT_EQ(arriving.m_nState, CCrowdVehicle::kStateWalking) << "the crowd gave it a new goal";
    // Goal and target must change together, or the walker would head for its old goal.
    EXPECT_EQ(arriving.m_vTarget, arriving.m_pGoal->m_vPosition);
}

TEST_F(Crowds, CharacterTypesGiveWalkersTheirModels)
{
    // Row i of "CrowdList" names the attributes file "folkattr<i>"; blueprint "folk<i>" picks row i. The
    // last row names a file that does not exist.
    struct Case
    {
        std::vector<float> ratios;
        int32_t withModels;
        const char* why;
    } cases[] = {
        {{0.3f, 0.3f}, 6, "ratios below 1 in sum leave the last walkers without models"},
        {{0.01f, 0.5f}, 6, "a type whose share rounds to 0 still gets one walker"},
        {{0.8f, 0.8f}, 10, "a type gets no more walkers than are left"},
    };
    // One row past the cases. It gets a line in the table and a blueprint but no attributes file,
    // so its lookup succeeds and only opening the file fails.
    const int32_t missingRow = int32_t(std::size(cases));
    // Writes one character type per ratio, each with a palette of a single colour, so that the
    // ratios are all that differs between the files.
    auto typesFile = [](const std::vector<float>& ratios) {
        return vesktest::BuildGff("CWA ", [&](CResGFF& gff, const CResStruct& top) {
            CResList types;
            gff.AddListField(&types, &top, "CharacterTypes");
            for (float ratio : ratios)
            {
                CResStruct type;
                gff.AddListElement(&type, &types, 0);
                gff.WriteFieldFloat(&type, ratio, "MixRatio");
                CResList palette;
                gff.AddListField(&palette, &type, "Palette");
                CResStruct colour;
                gff.AddListElement(&colour, &palette, 0);
                gff.WriteFieldVector(&colour, Vector{1, 0, 0}, "AngryGuy");
            }
        });
    };
    vesktest::TwoDATable list;
    list.columns = {"CrowdAttrib"};
    for (int32_t row = 0; row <= missingRow; ++row)
    {
        list.Row({"folkattr" + std::to_string(row)});
        vesktest::WriteFile(m_dir.Join("override/folk" + std::to_string(row) + ".cwd"),
                            vesktest::BuildGff("CWD ", [&](CResGFF& gff, const CResStruct& top) {
                                gff.WriteFieldInt(&top, row, "Appearance");
                            }));
    }
    vesktest::WriteFile(m_dir.Join("override/crowdlist.2da"), vesktest::Build2DAText(list));
    for (int32_t row = 0; row < int32_t(std::size(cases)); ++row)
        vesktest::WriteFile(m_dir.Join("override/folkattr" + std::to_string(row) + ".cwa"), typesFile(cases[row].ratios));
    // The resource manager reads the folder again to see the new files.
    g_pResMan->RemoveDirectory("OVERRIDE:");
    g_pResMan->AddDirectory("OVERRIDE:");
    CrowdSpec spec;
    spec.vehicles = 10;
    for (int32_t row = 0; row < missingRow; ++row)
    {
        const Case& c = cases[row];
        spec.blueprint = "folk" + std::to_string(row);
        CCrowdObject crowd;
        ASSERT_EQ(LoadCrowd(crowd, CrowdFile(spec)), 1);
        // CreateBlueprint reads the row from the .cwd file, and AssignCharacterTypes depends on
        // it, so the order of these calls matters.
        ASSERT_EQ(crowd.CreateBlueprint(), 1);
        ASSERT_EQ(crowd.GetAppearance(), row);
        EXPECT_EQ(crowd.AssignCharacterTypes(), 1) << c.why;
        int32_t withModels = 0;
        for (int32_t i = 0; i < crowd.GetVehicleCount(); ++i)
            withModels += crowd.GetVehicle(i).GetModel() != nullptr ? 1 : 0;
        EXPECT_EQ(withModels, c.withModels) << c.why;
        // Types are handed out from the first walker on, so walker 0 has an appearance even when
        // the last ones go without a model.
        EXPECT_NE(crowd.GetVehicle(0).GetAppearance(), nullptr) << c.why;
    }

    // The capture starts before the crowd is loaded, so it is already listening when
    // AssignCharacterTypes reports the absent file.
    WarningCapture warnings;
    spec.blueprint = "folk" + std::to_string(missingRow);
    CCrowdObject missing;
    ASSERT_EQ(LoadCrowd(missing, CrowdFile(spec)), 1);
    ASSERT_EQ(missing.CreateBlueprint(), 1);
    // The missing file makes the call return 0 and leaves the walkers without models, while the
    // crowd itself has still loaded.
    EXPECT_EQ(missing.AssignCharacterTypes(), 0);
    EXPECT_TRUE(warnings.Holds("Failed to find crowd attribute file. Using defaults.")) << warnings.Text();
    EXPECT_EQ(missing.GetVehicle(0).GetModel(), nullptr);
}

} // namespace crowdtest
