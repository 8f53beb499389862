// The player ship of the minigame: loading its struct, damage and its refusals, barks, the death fall and
// respawn, the fly-out of an ending, the ghost, pick-ups, kills and the special slots.
#include "minigame/mgship.h"

#include "combat/cdtree.h"
#include "minigame/mginput.h"
#include "minigame/mgtimeline.h"
#include "minigame/minigame.h"
#include "minigame/minigamehost.h"
#include "models/gob.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include "app/gamepanels.h"
#include "gui/guipanelmanager.h"
#include "gui/guitest_fixture.h"
#include "gui/panelareatransition.h"
#include "gui/paneltypes.h"
#include "mgobj_fixture.h"
#include "models/modelfixture.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "screens/panelflighthud.h"
#include "support/gffbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace mgshiptest
{

using namespace veskwriters;

// Two flat quads closing the box lo..hi from below and above: enough geometry for the model's bounds.
MdlNode FlatBox(const std::string& name, const Vec3& lo, const Vec3& hi)
{
    // Both quads share one winding and an upward normal. That is enough for tests that measure the
    // box, since they read its bounds and not how its faces look from outside.
    MdlNode node;
    node.kind = kMdlMesh;
    node.name = name;
    MdlMesh& mesh = node.mesh;
    for (const float z : {lo[2], hi[2]})
    {
        // The index is taken before the four corners go in, so it names the quad's first vertex: 0
        // for the lower quad and 4 for the upper, whose faces become 4, 5, 6 and 4, 6, 7.
        const int16_t first = int16_t(mesh.vertices.size());
        const float corners[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
        for (const auto& c : corners)
        {
            MdlVertex v;
            v.position = {c[0], c[1], z};
            v.normal = PackNormal(0.0f, 0.0f, 1.0f);
            mesh.vertices.push_back(v);
        }
        mesh.faces.push_back({{first, int16_t(first + 1), int16_t(first + 2)}, 0});
        mesh.faces.push_back({{first, int16_t(first + 2), int16_t(first + 3)}, 0});
    }
    // The flat index list repeats the corners of the faces, so it is filled after both quads are
    // complete: 4 faces of 3 corners give 12 indices.
    for (const MdlFace& face : mesh.faces)
        for (const int16_t index : face.vertices)
            mesh.indices.push_back(uint16_t(index));
    return node;
}

// Copies the shape of a node tree for an animation by calling itself on each child. The new nodes
// keep the names and record the kind of the node they stand for, but carry no keys, so playing
// such an animation moves nothing.
MdlNode AnimTree(const MdlNode& node)
{
    MdlNode anim;
    anim.kind = kMdlAnim;
    anim.name = node.name;
    anim.animatedKind = node.kind;
    for (const MdlNode& child : node.children)
        anim.children.push_back(AnimTree(child));
    return anim;
}

// A ship 4 x 4 x 1 with a collision sphere and the animations the ship plays.
MdlModel ShipModel()
{
    MdlModel model;
    model.name = "t_ship";
    model.root = vesktest::Node(kMdlNode, "t_ship");
    model.root.children.push_back(FlatBox("hull", {-2.0f, -2.0f, -0.5f}, {2.0f, 2.0f, 0.5f}));
    MdlNode sphere = vesktest::Node(kMdlSphere, "Ship_Collision");
    sphere.volume.radius = 1.5f;
    // The child list takes a copy of the node, so the radius has to be set before this line. A
    // later change to the local sphere would not reach the model.
    model.root.children.push_back(sphere);
    for (const char* name : {"pause", "damage01", "damage02", "damage03", "damage04"})
    {
        MdlAnimation animation;
        animation.name = name;
        animation.length = 1.0f;
        // The tree is copied after the hull and the sphere were added to the root, so every
        // animation has a node for both of them.
        animation.root = AnimTree(model.root);
        model.animations.push_back(animation);
    }
    return model;
}

// What the shell would answer: a damage factor, and the rumbles asked for.
class RecordingHost : public IMiniGameHost
{
public:
    struct Rumbled
    {
        int motor;
        float strength;
        uint32_t ms;
        int port;
    };
    // Reads the field on each call, so a test can change the difficulty between two ships without
    // installing another host.
    float GetDamageFactor() override { return m_fFactor; }
    int Rumble(int motor, float strength, uint32_t durationMs, int port) override
    {
        // Calls are kept in the order they arrive. The hit test relies on this to tell the first
        // motor from the second when a heavy hit makes two calls.
        m_Rumbles.push_back({motor, strength, durationMs, port});
        return 1;
    }

    float m_fFactor = 1.0f;
    std::vector<Rumbled> m_Rumbles;
};

// Fixture for ships without the object manager's tables. It serves one model, installs the
// recording host and keeps a mission alive around the ship, which LoadShip builds from a struct
// made in memory.
class MGShipTest : public vesktest::ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        Add(ShipModel());
        MiniGameHost::Set(&m_Host);
        m_pMission = std::make_unique<CMiniGame>();
        // The speeds are static and outlive a test, so TearDown sets them back to 0. With base 10
        // and increment 2, the Speed of 3 written by LoadShip comes out as 16.
        CMiniGame::s_fSpeedBase = 10.0f;
        CMiniGame::s_fSpeedIncrement = 2.0f;
    }

    void TearDown() override
    {
        // The ship goes first, while its mission, the host and the served models still exist. The
        // host pointer is cleared before the fixture that owns the host is destroyed.
        m_pShip.reset();
        m_pMission.reset();
        CMiniGame::s_fSpeedBase = 0.0f;
        CMiniGame::s_fSpeedIncrement = 0.0f;
        MiniGameHost::Set(nullptr);
        ModelFixture::TearDown();
    }

    // A ship loaded from a struct with these armor values (MaxArmor left out when below 0).
    CMGPlayerShip& LoadShip(int32_t baseArmor = 600, int32_t maxArmor = 1000, const char* model = "t_ship")
    {
        const vesktest::Bytes image =
            vesktest::BuildGff("MIN ",
                               [&](CResGFF& gff, const CResStruct& top)
                               {
                                   gff.WriteFieldInt(&top, 3, "Speed");
                                   gff.WriteFieldInt(&top, baseArmor, "BaseArmor");
                                   // A negative value leaves the field out instead of writing it,
                                   // which gives a ship whose struct says nothing about its hit
                                   // points.
                                   if (maxArmor >= 0)
                                       gff.WriteFieldInt(&top, maxArmor, "MaxArmor");
                                   gff.WriteFieldInt(&top, 50, "InflictDamage");
                                   gff.WriteFieldResRef(&top, CResRef(model), "Model");
                               });
        vesktest::ServicedGff gff(image, "MIN ");
        CResStruct top;
        EXPECT_TRUE(gff.GetTopLevelStruct(&top));
        // Assigning here destroys the ship of an earlier call. A reference returned by that call
        // is dead afterwards, so a test that loads twice must take the new one.
        m_pShip = std::make_unique<CMGPlayerShip>();
        // The result is stored and not checked here, because one test names a missing model and
        // expects the load to fail.
        m_bLoaded = m_pShip->LoadFromStruct(&gff, &top);
        // The port differs from 0 so that the rumble checks can show that the ship passes on its
        // own port.
        m_pShip->SetControllerPort(1);
        return *m_pShip;
    }

    // A loaded ship flying in state 2 at the origin.
    CMGPlayerShip& FlyingShip(int32_t baseArmor = 600, int32_t maxArmor = 1000)
    {
        CMGPlayerShip& ship = LoadShip(baseArmor, maxArmor);
        ship.SetState(CMGObject::kStateActive);
        return ship;
    }

    // The position is read from the model, so the ship must have loaded one. After a failed load
    // GetModel gives null and this must not be called.
    static Vector PositionOf(const CMGShip& ship) { return ship.GetModel()->GetPosition(); }

    RecordingHost m_Host;
    std::unique_ptr<CMiniGame> m_pMission;
    std::unique_ptr<CMGPlayerShip> m_pShip;
    bool m_bLoaded = false;
};

TEST_F(MGShipTest, LoadingTakesSpeedArmorDamageAndModel)
{
    CMGPlayerShip& ship = LoadShip();
    ASSERT_TRUE(m_bLoaded);
    // Speed 3 counts increments above the base: 3 times 2 plus 10 is 16.
    EXPECT_FLOAT_EQ(ship.m_fShipSpeed, 3 * 2.0f + 10.0f);
    EXPECT_EQ(ship.GetHitPoints(), 1000);
    // BaseArmor is what the ship starts with and MaxArmor what it can have. The difference counts
    // as damage already taken: 1000 less 600 is 400.
    EXPECT_EQ(ship.GetDamage(), 400);
    EXPECT_EQ(ship.GetContactDamage(), 50);
    EXPECT_EQ(ship.GetState(), CMGObject::kStateFree);
    // Half the diagonal of the 4 x 4 x 1 box.
    EXPECT_NEAR(ship.GetRadius(), 0.5f * std::sqrt(16.0f + 16.0f + 1.0f), 1e-4f);
    EXPECT_FLOAT_EQ(ship.m_fBaseRadius, ship.GetRadius());
    // The model carries a single collision sphere, so the tree built from it has one part.
    ASSERT_NE(ship.GetCollisionTree(), nullptr);
    EXPECT_EQ(ship.GetCollisionTree()->GetPartCount(), 1);

    // This call replaces the ship, so the reference above is no longer valid and the checks below
    // go through m_pShip.
    LoadShip(600, 1000, "t_nosuchship");
    EXPECT_FALSE(m_bLoaded);
    EXPECT_EQ(m_pShip->GetModel(), nullptr);
}

TEST_F(MGShipTest, HitsAreRefusedOutsideFreeFlight)
{
    struct Case
    {
        const char* what;
        int32_t state;
        bool ghost;
    };
    // The amount of 2000 is far above the 600 points of armor left. If a state let the hit
    // through, the damage and the state would both change, so a refusal cannot be mistaken for a
    // weak hit.
    for (const Case& c : {Case{"flying in", CMGObject::kStateSpawned, false},
                          Case{"dying", CMGObject::kStateDestroyed, false},
                          Case{"invulnerable", CMGObject::kStateInvulnerable, false},
                          Case{"ghosted", CMGObject::kStateActive, true}})
    {
        CMGPlayerShip& ship = FlyingShip();
        ship.SetState(c.state);
        // The ghosted ship stays in the active state, in which a hit normally counts. Its refusal
        // therefore comes from the ghost alone.
        if (c.ghost)
            ship.StartGhost(5.0f);
        EXPECT_FALSE(ship.TakeDamage(2000)) << c.what;
        EXPECT_EQ(ship.GetDamage(), 400) << c.what;
        EXPECT_EQ(ship.GetState(), c.state) << c.what;
    }
    // The host is shared by all four cases and is not cleared between them, so one check at the
    // end covers every refused hit.
    EXPECT_TRUE(m_Host.m_Rumbles.empty());
}

TEST_F(MGShipTest, HitsFlashRumbleAndDestroyByTheirSize)
{
    struct Case
    {
        const char* what;
        float factor;
        int32_t amount;
        int32_t damage; // damage taken after the hit
        size_t rumbles; // rumble calls; a hit that rumbles also flashes
        float strength; // of the first call
    };
    // Each ship starts at 400 damage of 1000. A hit of 1 halved to 0.5 does nothing, 150 gives
    // 550, 250 gives 650, and 300 halved gives 550 again. Healing by 500 would reach -100 and
    // stops at 0.
    for (const Case& c :
         {Case{"below 1 after the factor", 0.5f, 1, 400, 0, 0.0f}, Case{"light", 1.0f, 150, 550, 1, 0.7f},
          Case{"heavy", 1.0f, 250, 650, 2, 0.5f}, Case{"halved by the difficulty", 0.5f, 300, 550, 1, 0.7f},
          Case{"healing", 1.0f, -500, 0, 0, 0.0f}})
    {
        // The host outlives the ship of each case, so the calls of the case before must go or the
        // count below would include them.
        m_Host.m_Rumbles.clear();
        m_Host.m_fFactor = c.factor;
        CMGPlayerShip& ship = FlyingShip();
        EXPECT_FALSE(ship.TakeDamage(c.amount)) << c.what;
        EXPECT_EQ(ship.GetDamage(), c.damage) << c.what;
        // The armor field mirrors the damage from the other side: with 550 taken, 450 is left.
        EXPECT_FLOAT_EQ(ship.m_fArmor, float(1000 - c.damage)) << c.what;
        ASSERT_EQ(m_Host.m_Rumbles.size(), c.rumbles) << c.what;
        if (c.rumbles > 0)
        {
            EXPECT_EQ(m_Host.m_Rumbles[0].motor, 2) << c.what;
            EXPECT_FLOAT_EQ(m_Host.m_Rumbles[0].strength, c.strength) << c.what;
            EXPECT_EQ(m_Host.m_Rumbles[0].ms, 200u) << c.what;
            EXPECT_EQ(m_Host.m_Rumbles[0].port, 1) << c.what;
        }
        if (c.rumbles == 2)
        {
            EXPECT_EQ(m_Host.m_Rumbles[1].motor, 1) << c.what;
        }
        // The flash is a full white colour offset on the model. It is read right after the hit,
        // with no Update between that could fade it.
        const bool flashed = ship.GetModel()->GetColourOffset() == (Vector{1.0f, 1.0f, 1.0f});
        EXPECT_EQ(flashed, c.rumbles > 0) << c.what;
    }

    m_Host.m_fFactor = 1.0f;
    CMGPlayerShip& ship = FlyingShip();
    // 400 and 700 make 1100, which is above the 1000 hit points. The damage stops at 1000,
    // TakeDamage returns true, one death is counted, and the pitch target of 180 starts the ship
    // turning over.
    EXPECT_TRUE(ship.TakeDamage(700));
    EXPECT_EQ(ship.GetState(), CMGObject::kStateDestroyed);
    EXPECT_EQ(ship.GetDamage(), 1000);
    EXPECT_EQ(ship.GetDeaths(), 1);
    EXPECT_FLOAT_EQ(ship.m_fTargetPitch, 180.0f);
    EXPECT_FLOAT_EQ(ship.m_fArmor, 0.0f);
}

TEST_F(MGShipTest, AShipWithoutHitPointsCannotBeHurt)
{
    // "MaxArmor" missing: no hit points. Every share of them would divide by zero.
    CMGPlayerShip& ship = FlyingShip(0, -1);
    EXPECT_EQ(ship.GetHitPoints(), 0);
    EXPECT_FALSE(ship.TakeDamage(50));
    EXPECT_EQ(ship.GetState(), CMGObject::kStateActive);
    // Neither call returns anything to check. The test is that both come back with zero hit points
    // and that the damage is still 0 afterwards.
    ship.UpdateDamageAnimation();
    ship.PickUp(1);
    EXPECT_EQ(ship.GetDamage(), 0);
}

TEST_F(MGShipTest, TheBarkIsOneOfTheHighestPercentCrossed)
{
    EngineArray<CMGDamageBark> barks;
    const CMGDamageBark items[] = {{25, 101}, {50, 102}, {50, 103}, {75, 104}};
    for (const CMGDamageBark& item : items)
        barks.Append(item);
    struct Case
    {
        int64_t from, to;
        std::vector<uint32_t> allowed; // empty: no bark
    };
    // The start of the range is excluded and the end included: 24 to 25 crosses 25, while 25 to 30
    // crosses nothing. From 0 to 100 all the percents are crossed and 75 wins. From 76 the highest
    // entry is already behind.
    for (const Case& c : {Case{10, 60, {102, 103}}, Case{24, 25, {101}}, Case{25, 30, {}},
                          Case{0, 100, {104}}, Case{76, 100, {}}})
    {
        // Seeding before each draw makes the choice between equal percents the same on every run.
        crt::srand(7);
        const CMGDamageBark* bark = CMGShip::PickDamageBark(barks, c.from, c.to);
        if (c.allowed.empty())
        {
            EXPECT_EQ(bark, nullptr) << c.from << ".." << c.to;
            continue;
        }
        ASSERT_NE(bark, nullptr) << c.from << ".." << c.to;
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), bark->m_nText), c.allowed.end())
            << c.from << ".." << c.to;
    }
    // Both entries of the highest percent come up over a run of draws.
    std::vector<uint32_t> seen;
    crt::srand(1);
    for (int i = 0; i < 20; ++i)
        seen.push_back(CMGShip::PickDamageBark(barks, 10, 60)->m_nText);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 102u), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 103u), seen.end());
}

TEST_F(MGShipTest, PickUpsKillsAndSpecials)
{
    CMGPlayerShip& ship = FlyingShip(17, 20); // 3 damage on 20 hit points
    ship.PickUp(1);
    EXPECT_EQ(ship.GetDamage(), 0);

    // LoadShip names no weapon style, so the row count is set by hand. Two rows allow the levels 0
    // and 1, and the second pick-up has nowhere further to go.
    ship.GetWeaponStyleTable().m_nRowCount = 2;
    ship.PickUp(2);
    ship.PickUp(2); // the top row: the level stays
    EXPECT_EQ(ship.GetPrimaryLevel(), 1);
    ship.PickUp(3);
    EXPECT_EQ(ship.GetSecondaryLevel(), 1);
    const int32_t lives = ship.GetLives();
    ship.PickUp(4);
    EXPECT_EQ(ship.GetLives(), lives + 1);
    // The count is taken back once the levels are checked, because no loaded rows stand behind it.
    ship.GetWeaponStyleTable().m_nRowCount = 0;

    // The limit is tested before the chi is added, and the sum is not cut: 990 is below the top,
    // so 40 more gives 1030. The next kill adds no chi but still counts, which makes 2 kills and a
    // score of 80.
    ship.m_nChi = 990;
    ship.AddKill(40);
    EXPECT_EQ(ship.GetChi(), 1030);
    ship.AddKill(40); // at or above the top chi stays
    EXPECT_EQ(ship.GetChi(), 1030);
    EXPECT_EQ(ship.m_nKills, 2);
    EXPECT_EQ(ship.GetScore(), 80);

    struct Case
    {
        int32_t rows[3];
        int32_t start;
        int32_t step;
        int32_t expected;
    };
    // A step of 1 lowers the slot and a step of -1 raises it, wrapping at both ends: 0 by 1 gives
    // 2, 1 by 1 gives 0 and 2 by -1 gives 0. With no special at all the slot stays at -1.
    for (const Case& c : {Case{{4, 5, 6}, 0, 1, 2}, Case{{4, 5, 6}, 2, -1, 0}, Case{{4, 5, 6}, 1, 1, 0},
                          Case{{4, -1, 6}, 1, -1, 0}, Case{{-1, -1, -1}, -1, 1, -1}})
    {
        ship.SetSpecials(c.rows);
        // SetSpecials also resets the choice: to slot 0 when there is a special, to -1 when all
        // three are empty. The start slot of the case is therefore written after this check.
        EXPECT_EQ(ship.GetCurrentSpecial(), c.rows[0] != -1 || c.rows[1] != -1 || c.rows[2] != -1 ? 0 : -1);
        ship.m_nCurrentSpecial = c.start;
        ship.CycleSpecial(c.step);
        EXPECT_EQ(ship.GetCurrentSpecial(), c.expected) << c.start << " by " << c.step;
    }
}

// The application's real frame time, which steering keeps whatever the mission's time scale.
class FrameTimeApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    // The fixed tenth of a second is the one value the steering test needs from the application;
    // the other answers are placeholders.
    float GetFrameTime() const override { return 0.1f; }
};

TEST_F(MGShipTest, SteeringTakesTheRealFrameTimeAndTheScrollCarriesAllButAnIncomingShip)
{
    FrameTimeApplication app;
    // The hub gets a pointer to a local object, so it must be cleared before the test returns. The
    // checks in between are EXPECTs, which do not leave the function early.
    GameObjectServices::Hub().m_pApplication = &app;
    CMGPlayerShip& ship = FlyingShip(); // speed 16
    ship.GetModel()->SetPosition(1.0f, 2.0f, 3.0f);
    CMGInputRecord input;
    input.m_fLeftRight = 1.0f;
    input.m_fForwardBack = -0.5f;
    // Speed 16 for 0.1 s is 1.6 units at full input. Full right adds 1.6 to x and half back takes
    // 0.8 from y, while the height stays. No mission time is passed in; the step comes from the
    // application's frame time.
    ship.Move(input);
    EXPECT_EQ(ship.m_vPreviousPosition, (Vector{1.0f, 2.0f, 3.0f}));
    EXPECT_NEAR(PositionOf(ship).x, 1.0f + 1.6f, 1e-5f);
    EXPECT_NEAR(PositionOf(ship).y, 2.0f - 0.8f, 1e-5f);
    EXPECT_FLOAT_EQ(PositionOf(ship).z, 3.0f);
    EXPECT_FLOAT_EQ(ship.m_fTargetBank, 45.0f);
    GameObjectServices::Hub().m_pApplication = nullptr;

    const float y = PositionOf(ship).y;
    ship.ScrollBy(2.0f);
    EXPECT_FLOAT_EQ(PositionOf(ship).y, y + 2.0f);
    // A ship flying in ignores the scroll, so the second call leaves y where the first one put it.
    ship.SetState(CMGObject::kStateSpawned);
    ship.ScrollBy(2.0f);
    EXPECT_FLOAT_EQ(PositionOf(ship).y, y + 2.0f);
}

TEST_F(MGShipTest, AShipWithALifeLeftRespawnsAfterItsFall)
{
    CMGPlayerShip& ship = FlyingShip();
    ship.m_nLives = 1;
    ASSERT_TRUE(ship.TakeDamage(5000));
    // The limit of 100 frames is 5 seconds. A fall that does not end then fails the assertion
    // below instead of hanging the run.
    int frames = 0;
    while (ship.GetState() == CMGObject::kStateDestroyed && frames < 100)
    {
        ship.Update(0.05f);
        ++frames;
    }
    ASSERT_EQ(ship.GetState(), CMGObject::kStateFree) << "still falling after " << frames << " frames";
    EXPECT_NEAR(ship.m_fPitch, 180.0f, 2.0f);
    // The end of the fall only frees the ship. The next Update brings it back in and takes the
    // life, so the state passes through free for one frame.
    ship.Update(0.05f);
    EXPECT_EQ(ship.GetState(), CMGObject::kStateSpawned);
    EXPECT_EQ(ship.GetLives(), 0);
    // Level again for the new flight.
    EXPECT_EQ(ship.GetModel()->GetOrientation(), Quaternion::Identity);

    // Without a life in reserve the fall goes on and the ship climbs away from the flight plane.
    ship.SetState(CMGObject::kStateActive);
    // The ship was put back in the active state for this, since a ship flying in refuses the hit
    // and would not die a second time.
    ASSERT_TRUE(ship.TakeDamage(5000));
    for (int i = 0; i < 100; ++i)
        ship.Update(0.05f);
    EXPECT_EQ(ship.GetState(), CMGObject::kStateDestroyed);
    // The expected height is 9 times the square of the time fallen: 100 frames of 0.05 s are 5
    // seconds, and 25 times 9 is 225. The tolerance of 1 leaves room for adding it up frame by
    // frame.
    EXPECT_NEAR(PositionOf(ship).z, 5.0f * 5.0f * 9.0f, 1.0f);
}

TEST_F(MGShipTest, TheFlyOutOfAnEndingStartsAfreshEachMission)
{
    CMGPlayerShip& ship = FlyingShip();
    m_pMission->m_bEnding = 1;
    float y = PositionOf(ship).y;
    for (const float step : {1.0f, 1.05f, 1.1025f})
    {
        // The frame time is zero, so the movement comes from a step per frame and not from a
        // speed. Each step is 5 % longer than the last: 1, 1.05, then 1.1025.
        ship.Update(0.0f);
        EXPECT_NEAR(PositionOf(ship).y - y, step, 1e-4f);
        y = PositionOf(ship).y;
    }
    // The next mission's ship, and the same ship loaded again, start from the first step.
    m_pShip.reset();
    // The old mission is destroyed before the new one is made. Assigning the new one directly
    // would build it while the old one still exists.
    m_pMission.reset();
    m_pMission = std::make_unique<CMiniGame>();
    m_pMission->m_bEnding = 1;
    CMGPlayerShip& next = FlyingShip();
    y = PositionOf(next).y;
    next.Update(0.0f);
    EXPECT_NEAR(PositionOf(next).y - y, 1.0f, 1e-4f);
}

TEST_F(MGShipTest, TheGhostBlinksFasterAndEnds)
{
    CMGPlayerShip& ship = FlyingShip();
    ship.StartGhost(1.0f);
    EXPECT_TRUE(ship.IsInvulnerable());
    EXPECT_FLOAT_EQ(ship.GetModel()->GetModAlpha(), 0.35f);
    std::vector<int> seen; // 1 while the ghost look is on
    // Twelve frames of 0.1 s run 0.2 s past the end of the ghost, so the last entries also show
    // that the look does not come back.
    for (int frame = 0; frame < 12; ++frame)
    {
        ship.Update(0.1f);
        seen.push_back(ship.GetModel()->GetModAlpha() < 1.0f ? 1 : 0);
    }
    // Off for one frame at 0.5 s (the first wait, 0.4545 s), at 0.8 s (0.2066 s later) and at 1.0 s the end.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 0, 0}));
    EXPECT_FALSE(ship.IsInvulnerable());
}

} // namespace mgshiptest

// ---- Firing, with the object manager's pools and tables

namespace mgshipfiretest
{

using namespace mgobjtest;

// The values are row numbers in the weapon table that SetUp builds, and they also appear as
// numbers in the style table. A new entry needs a row there too, and the row count of 6 must
// follow.
enum : int32_t
{
    kBolt = 0,   // paced at half a second
    kSpread = 1, // three at once
    kBomb = 2,
    kDroneSpecial = 3, // costs 300 chi
    kGhostSpecial = 4, // two seconds, 100 chi
    kDroneShot = 5,
};

// Fixture for firing: it builds weapon and style tables, loads them through the object manager and
// gives the mission one active ship. Shots and drones then come from the manager's real pools.
class MGShipFireTest : public MGObjTest
{
protected:
    void SetUp() override
    {
        MGObjTest::SetUp();
        // The drone's model has two primary hooks, which is why it adds two shots whenever it
        // fires along with the ship.
        m_Models.Add(MGServedModels::Ball("mgt_wasp", 0.5f, {"WeapHook_prim01", "WeapHook_prim02"}));
        std::vector<MGWeaponRow> rows(6);
        for (MGWeaponRow& row : rows)
        {
            row.model = "mgt_ball";
            row.speed = 10.0f;
        }
        rows[kBolt].fireInterval = 0.5f;
        rows[kSpread].kind = "SPREAD";
        rows[kBomb].kind = "AIR_TO_GROUND";
        // The meaning of valueB depends on the kind. For the bomb it is the aim distance that the
        // reticle test reads back; for the tracking drone below it is the row of the weapon the
        // drone fires.
        rows[kBomb].valueB = 12.0f;
        rows[kDroneSpecial].kind = "TRACKING";
        rows[kDroneSpecial].model = "mgt_wasp";
        rows[kDroneSpecial].valueA = 1.0f; // hung from the ship
        rows[kDroneSpecial].valueB = float(kDroneShot);
        rows[kDroneSpecial].chiCost = 300;
        rows[kGhostSpecial].kind = "INVISIBILITY";
        rows[kGhostSpecial].valueA = 2.0f;
        rows[kGhostSpecial].chiCost = 100;
        PutTables(rows, {MGEnemyRow{}});
        vesktest::TwoDATable style;
        style.columns = {"Primary", "Secondary", "Spare"};
        // Each style row is one weapon level. Level 0 fires the bolt and level 1 the spread, while
        // the bomb is the secondary weapon on both.
        style.Row({std::to_string(kBolt), std::to_string(kBomb), "-1"});
        style.Row({std::to_string(kSpread), std::to_string(kBomb), "-1"});
        Put2DA("mgt_style", vesktest::Build2DAText(style));
        Mount();
        ASSERT_EQ(Mission().GetObjManager().LoadParams(), 1);

        // The ship must exist in the mission before Ship can return it, and the weapon tables must
        // be loaded before the ship is made to fire.
        GiveShips(1);
        const vesktest::Bytes image =
            vesktest::BuildGff("MIN ",
                               [](CResGFF& gff, const CResStruct& top)
                               {
                                   gff.WriteFieldInt(&top, 100, "MaxArmor");
                                   gff.WriteFieldInt(&top, 100, "BaseArmor");
                                   gff.WriteFieldResRef(&top, CResRef("mgt_style"), "WeaponStyle");
                                   gff.WriteFieldResRef(&top, CResRef("mgt_ball"), "Model");
                               });
        vesktest::ServicedGff gff(image, "MIN ");
        CResStruct top;
        ASSERT_TRUE(gff.GetTopLevelStruct(&top));
        ASSERT_TRUE(Ship().LoadFromStruct(&gff, &top));
        ASSERT_EQ(Ship().GetWeaponStyleTable().GetRowCount(), 2);
        Ship().SetState(CMGObject::kStateActive);
    }

    CMGPlayerShip& Ship() { return *Mission().GetShip(0); }

    // Taking the pool as an array reference lets the compiler supply its size, so the function
    // works on the manager's array members but not on a pointer.
    template <class T, size_t N> static int LiveCount(T (&pool)[N])
    {
        int count = 0;
        for (T& object : pool)
            count += object.IsLive() ? 1 : 0;
        return count;
    }

    // The shots come back in pool order, not sorted by age. The spread test finds its two side
    // shots at places 2 and 3 and so depends on that order.
    std::vector<CMGBullet*> LiveBullets()
    {
        std::vector<CMGBullet*> live;
        for (CMGBullet& shot : Mission().GetObjManager().m_aBullets)
            if (shot.IsLive())
                live.push_back(&shot);
        return live;
    }
};

TEST_F(MGShipFireTest, AShipSpawnsBelowTheViewFliesInAndIsInvulnerableForTwoSeconds)
{
    CMGPlayerShip& ship = Ship();
    ship.m_fRadius = ship.m_fBaseRadius = 1.0f; // the test model has no mesh to measure
    ship.SetState(CMGObject::kStateFree);
    ship.m_nLives = 2;
    // Raises the primary level to 1, so that the level of 0 found after the entry shows that the
    // respawn took it back.
    ship.PickUp(2);
    ship.Update(0.1f);
    EXPECT_EQ(ship.GetState(), CMGObject::kStateSpawned);
    EXPECT_EQ(ship.GetLives(), 1);
    Vector entry;
    Mission().GetTimeLine().GetAnchorPoint(&entry, CMGTimeLine::kAnchorBC, 1.0f);
    EXPECT_FLOAT_EQ(ship.GetPosition().y, entry.y);
    // Below the bottom edge (the camera looks down on the plane from 60 up), it flies in at 40 a second.
    ship.GetModel()->SetPosition(0.0f, -40.0f, 0.0f);
    // If the ship already stood inside the view, it would not have to fly in and the speed check
    // below would have nothing to measure.
    ASSERT_FALSE(Mission().IsInsideView(ship.GetPosition(), 1.0f));

    int frames = 0;
    while (ship.GetState() == CMGObject::kStateSpawned && frames < 100)
    {
        const float y = ship.GetPosition().y;
        ship.Update(0.1f);
        // The frame in which the ship arrives ends in another state and is left out of the
        // measurement. The others move 40 times 0.1, or 4 units.
        if (ship.GetState() == CMGObject::kStateSpawned)
        {
            EXPECT_FLOAT_EQ(ship.GetPosition().y - y, 4.0f); // 40 a second
        }
        ++frames;
    }
    ASSERT_EQ(ship.GetState(), CMGObject::kStateInvulnerable);
    EXPECT_EQ(ship.GetPrimaryLevel(), 0);
    // The damage is written directly because the ship refuses hits in this state. It gives the
    // return to full health something to restore.
    ship.m_nDamage = 30;
    EXPECT_FALSE(ship.TakeDamage(10));
    // Three frames of 0.5 s make 1.5 s, still inside the two seconds. The fourth one reaches 2.0
    // and ends the protection.
    for (int i = 0; i < 3; ++i)
        ship.Update(0.5f);
    EXPECT_EQ(ship.GetState(), CMGObject::kStateInvulnerable);
    ship.Update(0.5f);
    EXPECT_EQ(ship.GetState(), CMGObject::kStateActive);
    // Health back to the base armor (all 100 here).
    EXPECT_EQ(ship.GetDamage(), 0);
}

// A ship respawning after the camera moved on takes its entry point from a view of the camera drawn where
// it stands now, not from the planes of the view drawn before.
TEST_F(MGShipFireTest, ARespawnDrawsAViewBeforeItTakesItsEntryPoint)
{
    std::unique_ptr<Scene> scene(CreateScene("mgt_respawn"));
    struct SceneOfCamera
    {
        Camera& camera;
        // Takes the camera off the scene when the test ends, also when an ASSERT leaves early. The
        // guard is declared after the scene, so it is destroyed before it and the camera does not
        // keep a dead scene.
        ~SceneOfCamera() { camera.SetScene(nullptr, 3); }
    } const joined{*m_pCamera};
    m_pCamera->SetScene(scene.get(), 3);
    // The camera moves without a view being drawn. An entry point at x 40 can then come only from
    // a view drawn during the respawn itself.
    m_pCamera->SetPosition(40.0f, 25.0f, 60.0f);
    CMGPlayerShip& ship = Ship();
    ship.m_fRadius = ship.m_fBaseRadius = 1.0f;
    ship.SetState(CMGObject::kStateFree);
    ship.m_nLives = 2;
    const uint32_t frames = scene->GetFrameCounter();
    ship.Update(0.1f);
    ASSERT_EQ(ship.GetState(), CMGObject::kStateSpawned);
    EXPECT_EQ(scene->GetFrameCounter(), frames + 1) << "one view drawn";
    EXPECT_NEAR(ship.GetPosition().x, 40.0f, 1e-3f) << "at the bottom centre of the camera's view now";
    Vector entry;
    Mission().GetTimeLine().GetAnchorPoint(&entry, CMGTimeLine::kAnchorBC, 1.0f);
    EXPECT_FLOAT_EQ(ship.GetPosition().y, entry.y);
    EXPECT_LT(entry.y, 25.0f);
}

TEST_F(MGShipFireTest, PrimaryFireWaitsForItsIntervalAndASpreadFiresThree)
{
    CMGPlayerShip& ship = Ship();
    ship.FirePrimary(); // the cooldown starts at 0, below the half second
    EXPECT_TRUE(LiveBullets().empty());
    // The cooldown counts up: a shot needs it to have reached the interval and sets it back to 0.
    // 0.6 is past the bolt's 0.5.
    ship.m_fPrimaryCooldown = 0.6f;
    ship.FirePrimary();
    ASSERT_EQ(LiveBullets().size(), 1u);
    const CMGBullet* bolt = LiveBullets()[0];
    EXPECT_EQ(bolt->GetOwner(), &ship);
    EXPECT_EQ(bolt->GetTeam(), 1);
    EXPECT_EQ(bolt->m_bScrollRelative, 1);
    EXPECT_FLOAT_EQ(bolt->m_vDirection.y, 1.0f);
    EXPECT_FLOAT_EQ(ship.m_fPrimaryCooldown, 0.0f);
    EXPECT_EQ(ship.m_nShots, 1);

    ship.PickUp(2); // the spread level
    // The cooldown is 0 after the last shot, yet the spread fires at once. SetUp gave an interval
    // to the bolt row and none to this one.
    ship.FirePrimary();
    const std::vector<CMGBullet*> live = LiveBullets();
    ASSERT_EQ(live.size(), 4u);
    // 0.26 and 0.966 are the rounded sine and cosine of 15 degrees. The shot to the left has
    // negative x and a heading of +15, the one to the right the opposite signs.
    EXPECT_FLOAT_EQ(live[2]->m_vDirection.x, -0.26f);
    EXPECT_FLOAT_EQ(live[2]->m_vDirection.y, 0.966f);
    EXPECT_FLOAT_EQ(live[3]->m_vDirection.x, 0.26f);
    EXPECT_NEAR(Quaternion::GetHeading(live[2]->GetModel()->GetOrientation()), 15.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::GetHeading(live[3]->GetModel()->GetOrientation()), -15.0f, 1e-3f);
    // The counter goes up once for each firing, not for each bullet: the spread put three in the
    // air and added one.
    EXPECT_EQ(ship.m_nShots, 2);

    // The reticle lies the bomb's aim distance ahead, one unit down.
    Vector reticle;
    ship.GetReticlePoint(&reticle);
    EXPECT_FLOAT_EQ(reticle.y - ship.GetPosition().y, 12.0f);
    EXPECT_FLOAT_EQ(reticle.z - ship.GetPosition().z, -1.0f);
}

TEST_F(MGShipFireTest, SpecialsPayTheirChiAndOneDroneFliesAtATime)
{
    CMGPlayerShip& ship = Ship();
    const int32_t specials[3] = {kDroneSpecial, kGhostSpecial, -1};
    ship.SetSpecials(specials);
    ship.FireSpecial();
    ASSERT_NE(ship.m_pDrone, nullptr);
    EXPECT_EQ(ship.m_pDrone->GetOwner(), &ship);
    EXPECT_NE(ship.m_pDrone->GetModel()->GetController(), nullptr);
    EXPECT_EQ(ship.m_nDroneWeapon, kDroneShot);
    // The drone costs 300 and the ship started with 1000 chi, so 700 is left.
    EXPECT_EQ(ship.GetChi(), 700);
    // While it flies, another costs nothing and makes nothing.
    ship.FireSpecial();
    EXPECT_EQ(ship.GetChi(), 700);
    EXPECT_EQ(LiveCount(Mission().GetObjManager().m_aTrackingDrones), 1);

    // The drone fires with the ship's primary, from its two hooks.
    ship.m_fPrimaryCooldown = 1.0f;
    // One bolt from the ship and one shot from each of the drone's two hooks make three.
    ship.FirePrimary();
    EXPECT_EQ(LiveBullets().size(), 3u);

    // Its slot freed (it left the view) and taken by another ship's drone: the ship lets it go, fires no
    // drone shots through it, and may make a new one.
    CMGTrackingDrone* slot = ship.m_pDrone;
    slot->Deactivate();
    CMGPlayerShip other;
    // The assertion that the same slot comes back matters. The ship's old pointer then leads to a
    // live drone that belongs to someone else, so being live is not enough to recognise its own
    // drone.
    ASSERT_EQ(Mission().GetObjManager().FireWeapon(kDroneSpecial, Vector{}, 1, 0), slot);
    slot->SetOwner(&other, 0);
    ship.m_fPrimaryCooldown = 1.0f;
    ship.FirePrimary();
    // The three earlier shots and one new bolt make four. A drone shot fired through the other
    // ship's drone would make it six.
    EXPECT_EQ(LiveBullets().size(), 4u);
    EXPECT_EQ(ship.m_pDrone, nullptr);
    ship.FireSpecial();
    EXPECT_NE(ship.m_pDrone, nullptr);
    EXPECT_NE(ship.m_pDrone, slot);
    EXPECT_EQ(ship.GetChi(), 400);

    // Too little chi: nothing, and nothing paid.
    ship.CycleSpecial(-1);
    // The step of -1 moved the choice from the drone to the ghost in the next slot. Its price is
    // 100, so 50 is too little, and 150 later leaves 50.
    ship.m_nChi = 50;
    ship.FireSpecial();
    EXPECT_FALSE(ship.IsInvulnerable());
    EXPECT_EQ(ship.GetChi(), 50);
    ship.m_nChi = 150;
    ship.FireSpecial();
    EXPECT_TRUE(ship.IsInvulnerable());
    EXPECT_FLOAT_EQ(ship.m_fGhostDuration, 2.0f);
    EXPECT_EQ(ship.GetChi(), 50);
}

} // namespace mgshipfiretest

// ---- What the ship shows: the flight HUD's bars and the damage bark banner

namespace mgshiphudtest
{

using namespace guitest;

// Fixture with a real panel manager and layouts holding just the controls these tests read. The
// hub points to a member of the fixture, so TearDown clears it before the manager goes.
class MGShipHudTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        PutLayout("kyv_fltingcombat",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, {0, 0, 640, 90});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      AddControl(gff, list, "ProgBarPlayerHealth", 0, {16, 14, 100, 12});
                      AddControl(gff, list, "ProgBarPlayerChi", 1, {16, 30, 100, 12});
                  });
        PutLabels("areatrans", {120, 40, 400, 30}, {{"LabelAreaTrans", {0, 0, 400, 30}}});
        GameObjectServices::Hub().m_pGuiManager = &m_gui;
        m_talk.m_texts = {{502, "Hull breach!"}, {503, "Going down"}};
        m_talk.m_entries = {{502, 77}};
    }
    void TearDown() override
    {
        GameObjectServices::Hub().m_pGuiManager = nullptr;
        GuiTest::TearDown();
    }

    CGuiPanelManager m_gui;
};

TEST_F(MGShipHudTest, TheShipFeedsTheHudAndBarksTheHighestPercentItCrossed)
{
    auto* hud = static_cast<CPanelFlightHud*>(m_gui.CreateFlightHud());
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(CMGShip::GetFlightHud(), hud);

    CMiniGame mission;
    for (const CMGDamageBark& bark :
         {CMGDamageBark{25, 501}, CMGDamageBark{50, 502}, CMGDamageBark{100, 503}})
        mission.m_DamageBarks.Append(bark);
    // This ship is filled in by hand and loads no struct, so it has no model. Damage, bars and
    // barks have to work without one.
    CMGPlayerShip ship;
    ship.m_nHitPoints = 1000;
    ship.SetState(CMGObject::kStateActive);

    // 0 to 60 %: 25 and 50 are crossed, the 50 % line shows.
    EXPECT_FALSE(ship.TakeDamage(600));
    auto* banner = m_gui.GetPanelAs<CPanelAreaTransition>(kPanelAreaTransition);
    ASSERT_NE(banner, nullptr);
    EXPECT_STREQ(banner->GetLabel().GetText().GetProps().m_sText.CStr(), "Hull breach!");
    // The time on screen follows the length of the text: 12 characters at 0.075 s each give 0.9 s.
    EXPECT_FLOAT_EQ(banner->m_fAutoCloseTime, 0.075f * 12);
    EXPECT_FLOAT_EQ(banner->GetAlpha(), 0.3f);
    EXPECT_FLOAT_EQ(mission.GetEndDelay(), 5.0f);
    // 400 of 1000 hit points are left and the health bar stands at 4, while the untouched chi
    // fills its bar to 100.
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetValue(), 4);
    EXPECT_EQ(hud->m_ProgBarPlayerChi.GetValue(), 100);

    // The blow that ends the ship shows its line and holds the end for at least three seconds.
    EXPECT_TRUE(ship.TakeDamage(400));
    EXPECT_STREQ(m_gui.GetPanelAs<CPanelAreaTransition>(kPanelAreaTransition)
                     ->GetLabel()
                     .GetText()
                     .GetProps()
                     .m_sText.CStr(),
                 "Going down");
    EXPECT_FLOAT_EQ(mission.GetEndDelay(), 3.0f);
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetValue(), 0);
}

} // namespace mgshiphudtest
