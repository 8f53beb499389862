// Enemies and bosses: refused spawns, the kamikaze's hunt, the turret's turn, the waypoint path, the end
// boss's approach and its boss-stage end, the spirit boss's shield of balls, and what a death leaves.
#include "minigame/mgenemy.h"

#include "mgenemytestkit.h"
#include "mgobj_fixture.h"
#include "minigame/mgobjmanager.h"
#include "minigame/mgship.h"
#include "minigame/minigame.h"
#include "models/gob.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace
{

using mgenemytest::MissionKit;
using mgobjtest::MGServedModels;
using mgobjtest::MGWarnings;

// Objects made in these tests have models without meshes, so their radius is given by the test.
constexpr float kTestRadius = 0.5f;

class MGEnemyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using M = MGServedModels;
        m_Models.Add(M::Ball("mgt_ship", kTestRadius, {}, {{"pause", 1.0f}}));
        m_Models.Add(M::Ball("mgt_enemy", kTestRadius, {"WeapHook_prim01"}, {{"pause", 1.0f}}));
        m_Models.Add(M::Ball("MG_095_SpiritS", kTestRadius, {}, {{"pause", 1.0f}}));
        m_Models.Add(M::Ball("MG_096_SpirBall", kTestRadius, {}, {{"pause", 1.0f}}));
        m_Models.Add(M::Ball("MG_PUHealth", kTestRadius));
        m_Models.Add(M::Ball("C_SiegeSAM_", kTestRadius));
        m_Models.Add(M::Ball("mgt_shot", 0.1f));
        m_pRows = m_Kit.SetEnemies(4);
        for (int32_t i = 0; i < 4; i++)
        {
            m_pRows[i].m_sModelName = "mgt_enemy";
            m_pRows[i].m_nHitPoints = 10;
            m_pRows[i].m_nContactDamage = 5;
            m_pRows[i].m_nTallyScore = 1;
        }
        // Row 1 is a friendly, row 2 turns (turrets) and banks (paths), row 3 is the siege launcher.
        m_pRows[1].m_nTallyScore = -1;
        m_pRows[1].m_nTag = CMGEnemyParams::kTagMind;
        m_pRows[2].m_nBehaviour = 1;
        m_pRows[3].m_sModelName = "C_SiegeSAM_";
        m_pRows[3].m_nTallyScore = 3;
    }

    CMiniGame& Game() { return m_Kit.Game(); }
    CMGObjManager& Manager() { return m_Kit.Manager(); }

    // Gives the mission ships flying at the given places.
    void GiveShips(std::initializer_list<Vector> places)
    {
        CMiniGame& game = Game();
        delete[] game.m_pShips;
        game.m_pShips = new CMGPlayerShip[places.size()];
        game.m_nShipCount = int32_t(places.size());
        int32_t i = 0;
        for (const Vector& at : places)
        {
            CMGPlayerShip& ship = game.m_pShips[i++];
            ASSERT_EQ(ship.Create(CResRef("mgt_ship"), at, 10.0f, 100, 10, CMGObject::kTeamPlayer, 0), 1);
            ship.GetModel()->SetPosition(at.x, at.y, at.z);
            ship.SetState(CMGObject::kStateActive);
            ship.m_fRadius = kTestRadius;
        }
    }

    static void Place(CMGObject& object, const Vector& at)
    {
        object.GetModel()->SetPosition(at.x, at.y, at.z);
    }

    MGServedModels m_Models;
    MissionKit m_Kit;
    CMGEnemyParams* m_pRows = nullptr;
};

TEST_F(MGEnemyTest, RowsOutsideTheTableShortPathsAndStillPathsSpawnNothing)
{
    MGWarnings warnings;
    CMGObjManager& manager = Manager();
    for (int32_t row : {-1, -2, 4, 1000, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(manager.SpawnKamikaze(row, Vector{}, 10.0f, 1.0f, 2.0f, 10.0f, 0), nullptr);
        EXPECT_EQ(manager.SpawnTurret(row, Vector{}, 1.0f, 0.0f), nullptr);
        EXPECT_EQ(manager.SpawnEndBoss(row, Vector{}, Vector{0, 1, 0}, 5.0f, 0), nullptr);
    }
    const int32_t anchors[3] = {CMGTimeLine::kAnchorLC, CMGTimeLine::kAnchorIC, CMGTimeLine::kAnchorRC};
    EXPECT_EQ(manager.SpawnWaypointEnemy(0, 1, anchors, 0, 10.0f, 0), nullptr);
    EXPECT_EQ(manager.SpawnWaypointEnemy(0, 0, anchors, 0, 10.0f, 0), nullptr);
    EXPECT_EQ(manager.SpawnWaypointEnemy(0, 3, anchors, 0, 0.0f, 0), nullptr);
    EXPECT_EQ(manager.SpawnWaypointEnemy(7, 3, anchors, 0, 10.0f, 0), nullptr);
    for (const CMGKamikaze& kamikaze : manager.m_aKamikazes)
        EXPECT_EQ(kamikaze.GetState(), CMGObject::kStateFree);
    for (const CMGWaypointEnemy& flyer : manager.m_aWaypointEnemies)
        EXPECT_EQ(flyer.GetState(), CMGObject::kStateFree);
    EXPECT_TRUE(warnings.Holds("is not in the enemy table"));

    // A table that failed to load (no rows) refuses every row.
    m_Kit.SetEnemies(0);
    EXPECT_EQ(manager.SpawnKamikaze(0, Vector{}, 10.0f, 1.0f, 2.0f, 10.0f, 0), nullptr);

    // A good row: the model, team by the tally score, tag and power-up from the spawn.
    m_pRows = m_Kit.SetEnemies(2);
    m_pRows[1].m_sModelName = "mgt_enemy";
    m_pRows[1].m_nTallyScore = -1;
    m_pRows[1].m_nTag = CMGEnemyParams::kTagSpirit;
    CMGKamikaze* friendly = manager.SpawnKamikaze(1, Vector{1, 2, 0}, 10.0f, 1.0f, 2.0f, 10.0f, 4);
    ASSERT_NE(friendly, nullptr);
    EXPECT_EQ(friendly->GetTeam(), CMGObject::kTeamPlayer);
    EXPECT_EQ(friendly->GetTag(), CMGEnemyParams::kTagSpirit);
    EXPECT_EQ(friendly->m_nPowerUp, 4);
    EXPECT_TRUE(friendly->IsFriendly());
    EXPECT_EQ(friendly->m_PrimaryHooks.count, 1);
}

TEST_F(MGEnemyTest, KamikazeHuntsTheNearestShipLingersAndBreaksOffFromAGhost)
{
    GiveShips({Vector{0, 10, 0}, Vector{12, 30, 0}});
    CMGShip* near = Game().GetShip(0);
    CMGShip* far = Game().GetShip(1);
    CMGKamikaze* kamikaze = Manager().SpawnKamikaze(0, Vector{0, 20, 0}, 0.001f, 1.0f, 2.0f, 10.0f, 0);
    ASSERT_NE(kamikaze, nullptr);
    kamikaze->m_fRadius = kTestRadius;

    kamikaze->Update(0.1f);
    EXPECT_EQ(kamikaze->m_pTargetShip, near);
    EXPECT_EQ(kamikaze->m_nPhase, 1);
    // Within half the squared diagonal of the ship's box it lingers, then breaks off down the screen.
    Place(*kamikaze, Vector{0.2f, 10.2f, 0});
    kamikaze->Update(0.1f);
    EXPECT_EQ(kamikaze->m_nPhase, 2);
    kamikaze->Update(1.5f);
    EXPECT_EQ(kamikaze->m_nPhase, 2);
    kamikaze->Update(0.6f);
    EXPECT_EQ(kamikaze->m_nPhase, 3);
    for (int frame = 0; frame < 20; frame++)
        kamikaze->Update(0.1f);
    EXPECT_NEAR(kamikaze->m_vDirection.y, -1.0f, 1e-4f);

    // Hunting again: a target that turns ghosted is dropped at once, the new one taken on the next frame.
    kamikaze->m_nPhase = 0;
    kamikaze->Update(0.1f);
    ASSERT_EQ(kamikaze->m_pTargetShip, near);
    near->m_bGhostActive = 1;
    kamikaze->Update(0.1f);
    EXPECT_EQ(kamikaze->m_nPhase, 0);
    EXPECT_EQ(kamikaze->m_pTargetShip, nullptr);
    kamikaze->Update(0.1f);
    EXPECT_EQ(kamikaze->m_pTargetShip, far);
    EXPECT_EQ(kamikaze->m_nPhase, 1);
}

TEST_F(MGEnemyTest, KamikazeTurnsAtItsRateAndASpeedOfZeroLeavesTheScrollOut)
{
    GiveShips({Vector{0, 0, 0}});
    Game().m_fScrollSpeed = 5.0f;
    // Turn 0.5: a quarter turn (pi / 2) per second.
    CMGKamikaze* kamikaze = Manager().SpawnKamikaze(0, Vector{10, 0, 0}, 4.0f, 0.5f, 2.0f, 10.0f, 0);
    ASSERT_NE(kamikaze, nullptr);
    kamikaze->m_fRadius = kTestRadius;
    kamikaze->m_vDirection = Vector{0, 1, 0};
    kamikaze->Update(0.5f);
    // The ship lies along -x: after half a second the direction has turned 45 degrees toward it.
    EXPECT_NEAR(kamikaze->m_vDirection.x, -std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(kamikaze->m_vDirection.y, std::sqrt(0.5f), 1e-4f);
    // The scroll is carried in y: 0.5 s x 4 x (0.707 + 5 / 4).
    EXPECT_NEAR(kamikaze->GetPosition().y, 0.5f * 4.0f * (std::sqrt(0.5f) + 1.25f), 1e-3f);

    CMGKamikaze* still = Manager().SpawnKamikaze(0, Vector{-5, 3, 0}, 0.0f, 1.0f, 2.0f, 10.0f, 0);
    ASSERT_NE(still, nullptr);
    still->m_fRadius = kTestRadius;
    for (int frame = 0; frame < 5; frame++)
        still->Update(0.1f);
    const Vector at = still->GetPosition();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    EXPECT_FLOAT_EQ(at.x, -5.0f);
    EXPECT_FLOAT_EQ(at.y, 3.0f);
}

TEST_F(MGEnemyTest, TurretWithBehaviourZeroNeverTurnsAnotherTurnsTheShortWay)
{
    GiveShips({Vector{10, 10, 0}});
    CMGTurret* fixed = Manager().SpawnTurret(0, Vector{0, 0, 0}, 1.0f, 30.0f);
    CMGTurret* tracker = Manager().SpawnTurret(2, Vector{0, 0, 0}, 1.0f, 0.0f);
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(tracker, nullptr);
    fixed->m_fRadius = kTestRadius;
    tracker->m_fRadius = kTestRadius;
    EXPECT_FLOAT_EQ(fixed->m_fSpeed, 0.0f);

    // The ship is at heading 315 from the turrets: the tracker turns back through 360 at 180 per second.
    fixed->Update(0.1f);
    tracker->Update(0.1f);
    EXPECT_FLOAT_EQ(fixed->m_fHeading, 30.0f);
    EXPECT_NEAR(tracker->m_fHeading, 342.0f, 1e-3f);
    for (int frame = 0; frame < 10; frame++)
    {
        fixed->Update(0.1f);
        tracker->Update(0.1f);
    }
    EXPECT_FLOAT_EQ(fixed->m_fHeading, 30.0f);
    EXPECT_NEAR(tracker->m_fHeading, 315.0f, 1e-3f);
    // Neither moves.
    EXPECT_EQ(tracker->GetPosition(), (Vector{0, 0, 0}));
}

TEST_F(MGEnemyTest, WaypointPathRunsThroughItsAnchorsThenFliesOnStraight)
{
    GiveShips({Vector{0, 5, 0}});
    // Three anchors across the middle of the view: (-20, 20), (0, 20), (20, 20); at speed 10 the path lasts
    // 4 seconds.
    const int32_t anchors[3] = {CMGTimeLine::kAnchorLC, CMGTimeLine::kAnchorIC, CMGTimeLine::kAnchorRC};
    CMGWaypointEnemy* flyer = Manager().SpawnWaypointEnemy(0, 3, anchors, 0, 10.0f, 0);
    ASSERT_NE(flyer, nullptr);
    flyer->m_fRadius = kTestRadius;
    EXPECT_EQ(flyer->GetPosition(), (Vector{-20, 20, 0}));
    EXPECT_FLOAT_EQ(flyer->m_fPathLength, 4.0f);

    flyer->Update(1.0f);
    EXPECT_NEAR(flyer->GetPosition().x, -10.0f, 1e-3f);
    EXPECT_NEAR(flyer->GetPosition().y, 20.0f, 1e-3f);
    flyer->Update(1.0f);
    EXPECT_NEAR(flyer->GetPosition().x, 0.0f, 1e-3f);
    // The scroll carries the path along y.
    Game().m_fScrollSpeed = 2.0f;
    flyer->Update(1.0f);
    EXPECT_NEAR(flyer->GetPosition().x, 10.0f, 1e-3f);
    EXPECT_NEAR(flyer->GetPosition().y, 22.0f, 1e-3f);
    flyer->Update(0.9f);
    Game().m_fScrollSpeed = 0.0f;
    // Past the last anchor: straight on along the last direction, until it leaves the view.
    const Vector before = flyer->GetPosition();
    const Vector direction = flyer->m_vDirection;
    flyer->Update(0.2f);
    EXPECT_NEAR(flyer->GetPosition().x - before.x, 2.0f * direction.x, 1e-3f);
    EXPECT_NEAR(flyer->GetPosition().y - before.y, 2.0f * direction.y, 1e-3f);
    EXPECT_GT(direction.x, 0.9f);
    flyer->Update(0.5f);
    EXPECT_EQ(flyer->GetState(), CMGObject::kStateFree);
}

TEST(MGSpline, CatmullRomMeetsItsPointsAndBothBasesWeighToOne)
{
    CMGSpline spline;
    ASSERT_TRUE(spline.Allocate(5));
    EXPECT_FALSE(spline.Allocate(CMGSpline::kMaxPoints + 1));
    ASSERT_TRUE(spline.Allocate(5));
    const Vector points[5] = {{0, 0, 0}, {1, 2, 0}, {3, 5, 0}, {4, 1, 0}, {6, 0, 0}};
    for (int i = 0; i < 5; i++)
        spline.m_avPoints[i] = points[i];
    spline.m_afKnots[0] = 0.0f;
    spline.m_afKnots[1] = 0.0f;
    spline.m_afKnots[2] = 1.0f;
    spline.m_afKnots[3] = 3.0f;
    spline.m_afKnots[4] = 3.0f;
    spline.m_nType = 0;
    EXPECT_EQ(spline.Point(1, 0.0f), points[1]);
    EXPECT_EQ(spline.Point(1, 1.0f), points[2]);
    EXPECT_EQ(spline.Point(2, 1.0f), points[3]);
    // The segment at a path time: the last knot below it, one less at the last knot.
    EXPECT_EQ(spline.FindSegment(0.5f), 1);
    EXPECT_EQ(spline.FindSegment(2.0f), 2);
    EXPECT_EQ(spline.FindSegment(3.5f), 3);

    // Over points all at (1, 1, 1) both bases give that point everywhere; another type gives nothing.
    for (Vector& p : spline.m_avPoints)
        p = Vector{1, 1, 1};
    for (int32_t type : {0, 1})
    {
        spline.m_nType = type;
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
        {
            const Vector p = spline.Point(1, t);
            EXPECT_NEAR(p.x, 1.0f, 1e-5f) << type << " " << t;
            EXPECT_NEAR(p.z, 1.0f, 1e-5f) << type << " " << t;
        }
    }
    spline.m_nType = 2;
    EXPECT_EQ(spline.Evaluate(0.5f), Vector{});
}

TEST_F(MGEnemyTest, EndBossFliesToItsStationAndThenHoldsItsPlaceOnScreen)
{
    GiveShips({Vector{0, 5, 0}});
    CMGEndBoss* boss = Manager().SpawnEndBoss(0, Vector{0, 40, 0}, Vector{0, 20, 0}, 10.0f, 0);
    ASSERT_NE(boss, nullptr);
    // It starts one radius behind its start point.
    EXPECT_NEAR(boss->GetPosition().y, 40.0f + boss->m_fRadius, 1e-2f);
    boss->m_fRadius = kTestRadius;
    Place(*boss, Vector{0, 40, 0});
    EXPECT_EQ(boss->m_vDirection, (Vector{0, -1, 0}));

    int frames = 0;
    while (boss->m_nPhase == 0 && frames++ < 100)
        boss->Update(0.25f);
    EXPECT_EQ(boss->m_nPhase, 1);
    EXPECT_NEAR(boss->GetPosition().y, 17.5f, 1e-3f);
    // On station it moves with the scroll.
    Game().m_fScrollSpeed = 4.0f;
    boss->Update(0.5f);
    EXPECT_NEAR(boss->GetPosition().y, 19.5f, 1e-3f);
}

TEST_F(MGEnemyTest, AnEndBossKilledInABossStageEndsTheTimelineAndEverythingElse)
{
    GiveShips({Vector{0, 5, 0}});
    const std::string text = "0 sss 0\n50 eol\n";
    struct Case
    {
        float scroll;
        bool stageEnds;
    };
    for (const Case c : {Case{0.0f, true}, Case{3.0f, false}})
    {
        SCOPED_TRACE(c.scroll);
        Game().m_fScrollSpeed = c.scroll;
        Game().m_bSlowMotionOn = 0;
        Game().GetTimeLine().Init();
        Game().ReadTimeLineEvents(text.data(), int32_t(text.size()));
        CMGEndBoss* boss = Manager().SpawnEndBoss(0, Vector{0, 30, 0}, Vector{0, 20, 0}, 10.0f, 0);
        CMGKamikaze* escort = Manager().SpawnKamikaze(0, Vector{5, 30, 0}, 4.0f, 1.0f, 2.0f, 10.0f, 0);
        ASSERT_NE(boss, nullptr);
        ASSERT_NE(escort, nullptr);
        boss->m_fRadius = kTestRadius;
        escort->m_fRadius = kTestRadius;
        Place(*boss, Vector{0, 30, 0});

        EXPECT_FALSE(boss->TakeDamage(3));
        EXPECT_TRUE(boss->TakeDamage(MG_KILL_DAMAGE));
        EXPECT_EQ(Game().GetTimeLine().GetCount(), c.stageEnds ? 0 : 2);
        EXPECT_EQ(Game().GetTimeLine().IsExhausted(), c.stageEnds);
        EXPECT_EQ(escort->IsLive(), !c.stageEnds);
        EXPECT_EQ(Game().IsSlowMotionOn(), c.stageEnds);
        if (escort->IsLive())
            escort->TakeDamage(MG_KILL_DAMAGE);
    }
}

TEST_F(MGEnemyTest, SpiritBallsShieldTheBossAndComeBackWhileItLives)
{
    GiveShips({Vector{0, 5, 0}});
    Game().m_fScrollSpeed = 2.0f;
    CMGSpiritBoss* boss = Manager().SpawnSpiritBoss(0, Vector{0, 30, 0}, Vector{0, 25, 0}, 5.0f, 0);
    ASSERT_NE(boss, nullptr);
    boss->m_fRadius = kTestRadius;
    EXPECT_EQ(boss->m_nBallsAlive, CMGSpiritBoss::kBallCount);
    for (CMGSpiritBall* ball : boss->m_apBalls)
    {
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->m_pBoss, boss);
        EXPECT_TRUE(ball->IsLive());
        ball->m_fRadius = kTestRadius;
    }

    // With every ball alive the respawn time passes without a sixth.
    boss->Update(2.1f);
    EXPECT_EQ(boss->m_nBallsAlive, CMGSpiritBoss::kBallCount);

    // While one ball lives, hits do nothing.
    for (int i = 0; i < CMGSpiritBoss::kBallCount - 1; i++)
        EXPECT_TRUE(boss->m_apBalls[i]->TakeDamage(MG_KILL_DAMAGE));
    EXPECT_EQ(boss->m_nBallsAlive, 1);
    EXPECT_FALSE(boss->TakeDamage(MG_KILL_DAMAGE));
    EXPECT_EQ(boss->GetDamage(), 0);

    // Two seconds on, the first fallen ball comes back, made afresh when its model went with it.
    boss->Update(1.0f);
    EXPECT_FALSE(boss->m_apBalls[0]->IsLive());
    boss->Update(1.1f);
    EXPECT_TRUE(boss->m_apBalls[0]->IsLive());
    EXPECT_NE(boss->m_apBalls[0]->GetModel(), nullptr);
    EXPECT_EQ(boss->m_nBallsAlive, 2);

    // With every ball down the boss can be killed, and it takes no ball with it that is not there.
    boss->m_apBalls[0]->TakeDamage(MG_KILL_DAMAGE);
    boss->m_apBalls[4]->TakeDamage(MG_KILL_DAMAGE);
    EXPECT_EQ(boss->m_nBallsAlive, 0);
    EXPECT_TRUE(boss->TakeDamage(MG_KILL_DAMAGE));
    // Not a boss stage (the scroll runs): the timeline is left as it is.
    EXPECT_EQ(Game().GetTimeLine().GetCount(), 0);
}

TEST_F(MGEnemyTest, SpiritBossAttackLashesItsExtendedBallsAndThenSpinsThemAgain)
{
    GiveShips({Vector{0, 5, 0}});
    CMGWeaponParams* weapons = m_Kit.SetWeapons(34);
    weapons[33].m_sModelName = "mgt_shot";
    weapons[33].m_nKind = kMGWeaponAirToAir;
    weapons[33].m_fSpeed = 30.0f;
    weapons[33].m_nHitPoints = 1;
    CMGSpiritBoss* boss = Manager().SpawnSpiritBoss(0, Vector{0, 30, 0}, Vector{0, 25, 0}, 5.0f, 0);
    ASSERT_NE(boss, nullptr);
    boss->m_fRadius = kTestRadius;
    Place(*boss, Vector{0, 25, 0});
    boss->m_nPhase = 1;
    // Four balls fully out on their orbit, one still coming out.
    for (CMGSpiritBall* ball : boss->m_apBalls)
    {
        ball->m_fRadius = kTestRadius;
        ball->m_fExtension = CMGSpiritBall::kMaxExtension;
    }
    boss->m_apBalls[2]->m_fExtension = 10.0f;

    boss->m_fTargetSpinRate = 150.0f;
    boss->StartAttack();
    EXPECT_FLOAT_EQ(boss->m_fSavedSpinRate, 150.0f);
    EXPECT_FLOAT_EQ(boss->m_fTargetSpinRate, 0.0f);
    boss->Update(4.9f);
    EXPECT_EQ(Manager().m_aBullets[0].GetState(), CMGObject::kStateFree);
    boss->Update(0.2f);
    int lashes = 0;
    for (const CMGBullet& shot : Manager().m_aBullets)
        lashes += shot.IsLive();
    EXPECT_EQ(lashes, 4);
    for (const CMGSpiritBall* ball : boss->m_apBalls)
        EXPECT_EQ(ball->m_bSpinning, 0);
    // The lashes fly from the boss to their balls.
    const CMGBullet& lash = Manager().m_aBullets[0];
    const Vector toBall = boss->m_apBalls[0]->GetPosition() - boss->GetPosition();
    EXPECT_NEAR(Vector::Dot(lash.m_vDirection, toBall), Vector::Length(toBall), 1e-2f);

    boss->Update(3.0f);
    EXPECT_EQ(boss->m_bAttacking, 0);
    EXPECT_FLOAT_EQ(boss->m_fTargetSpinRate, 150.0f);
    for (const CMGSpiritBall* ball : boss->m_apBalls)
        EXPECT_EQ(ball->m_bSpinning, 1);
}

TEST_F(MGEnemyTest, ADeathCountsTheTallyDropsThePowerUpAndASiegeLauncherArmsTheShake)
{
    GiveShips({Vector{0, 5, 0}});
    CMGKamikaze* carrier = Manager().SpawnKamikaze(0, Vector{3, 30, 0}, 4.0f, 1.0f, 2.0f, 10.0f, 1);
    CMGTurret* launcher = Manager().SpawnTurret(3, Vector{-3, 30, 0}, 1.0f, 0.0f);
    CMGKamikaze* friendly = Manager().SpawnKamikaze(1, Vector{0, 30, 0}, 4.0f, 1.0f, 2.0f, 10.0f, 0);
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(launcher, nullptr);
    ASSERT_NE(friendly, nullptr);

    EXPECT_TRUE(carrier->TakeDamage(MG_KILL_DAMAGE));
    EXPECT_EQ(Game().m_nEnemiesKilled, 1);
    const CMGPowerUp& dropped = Manager().m_aPowerUps[0];
    EXPECT_TRUE(dropped.IsLive());
    EXPECT_EQ(dropped.m_nKind, 1);
    EXPECT_EQ(dropped.GetPosition(), (Vector{3, 30, 0}));

    EXPECT_FALSE(Game().m_bSiege);
    EXPECT_TRUE(launcher->TakeDamage(MG_KILL_DAMAGE));
    EXPECT_EQ(Game().m_nEnemiesKilled, 4);
    EXPECT_TRUE(Game().m_bSiege);

    // A friendly lost counts against the player.
    EXPECT_TRUE(friendly->TakeDamage(MG_KILL_DAMAGE));
    EXPECT_EQ(Game().m_nFriendliesLost, 1);
}

TEST_F(MGEnemyTest, EnemiesFireFromEveryHookAtTheNearestVisibleShipAndFriendsKeepTheirTeam)
{
    GiveShips({Vector{12, 5, 0}, Vector{-30, 60, 0}});
    CMGWeaponParams* weapons = m_Kit.SetWeapons(2);
    for (int32_t i = 0; i < 2; i++)
    {
        weapons[i].m_sModelName = "mgt_shot";
        weapons[i].m_fSpeed = 20.0f;
        weapons[i].m_fFireInterval = 0.5f;
        weapons[i].m_nHitPoints = 1;
    }
    weapons[0].m_nKind = kMGWeaponAirToAir;
    weapons[1].m_nKind = kMGWeaponA2AWeapHook;
    m_pRows[0].m_nPrimaryWeapon = 0;
    m_pRows[1].m_nPrimaryWeapon = 0;
    m_pRows[2].m_nPrimaryWeapon = 1;
    Game().m_fScrollSpeed = 5.0f;
    CMGObjManager& manager = Manager();
    CMGTurret* gunner = manager.SpawnTurret(0, Vector{0, 20, 0}, 1.0f, 0.0f);
    ASSERT_NE(gunner, nullptr);
    gunner->m_fRadius = kTestRadius;

    // Not before the weapon's interval; then one aimed shot from its one hook (0, 1, 0 off the centre),
    // led by the scroll that passes while it flies: 20 units at speed 20 is 5 units up.
    gunner->Update(0.4f);
    EXPECT_EQ(manager.m_aBullets[0].GetState(), CMGObject::kStateFree);
    gunner->Update(0.1f);
    const CMGBullet& shot = manager.m_aBullets[0];
    ASSERT_TRUE(shot.IsLive());
    Vector expected{12.0f, -11.0f, 0.0f};
    Vector::Normalize(expected);
    EXPECT_NEAR(shot.m_vDirection.x, expected.x, 1e-4f);
    EXPECT_NEAR(shot.m_vDirection.y, expected.y, 1e-4f);
    EXPECT_EQ(shot.GetOwner(), gunner);
    EXPECT_EQ(shot.GetTeam(), CMGObject::kTeamHostile);
    EXPECT_EQ(shot.GetPosition(), (Vector{0, 21, 0}));

    // Every ship ghosted: aimed weapons hold their fire.
    for (int32_t i = 0; i < 2; i++)
        Game().GetShip(i)->m_bGhostActive = 1;
    gunner->Update(0.5f);
    EXPECT_EQ(manager.m_aBullets[1].GetState(), CMGObject::kStateFree);

    // A hook weapon needs no target: it flies along its hook with the scroll added.
    CMGTurret* hookGun = manager.SpawnTurret(2, Vector{5, 20, 0}, 1.0f, 0.0f);
    ASSERT_NE(hookGun, nullptr);
    hookGun->m_fRadius = kTestRadius;
    hookGun->FirePrimary();
    const CMGBullet& along = manager.m_aBullets[1];
    ASSERT_TRUE(along.IsLive());
    EXPECT_NEAR(along.m_vDirection.x, 0.0f, 1e-5f);
    EXPECT_NEAR(along.m_vDirection.y, 1.0f + 5.0f / 20.0f, 1e-5f);
    EXPECT_FLOAT_EQ(along.m_vDirection.z, 0.0f);

    // A friendly's shots stay on the player's team, so they pass the player and do not hit their firer.
    Game().GetShip(0)->m_bGhostActive = 0;
    CMGKamikaze* friendly = manager.SpawnKamikaze(1, Vector{-5, 20, 0}, 0.001f, 1.0f, 2.0f, 10.0f, 0);
    ASSERT_NE(friendly, nullptr);
    friendly->m_fRadius = kTestRadius;
    friendly->FirePrimary();
    const CMGBullet& friendShot = manager.m_aBullets[2];
    ASSERT_TRUE(friendShot.IsLive());
    EXPECT_EQ(friendShot.GetTeam(), CMGObject::kTeamPlayer);
}

} // namespace
