// The projectile classes and the two effects beside them: a row's values and a model that cannot be made,
// impact effects, motion with the scroll and slow motion, the barrel's wander and blast, the explosion's
// growth, the homing missile without a target, the damage-over-time ticks and end, and the drone's hooks.
#include "minigame/mgprojectile.h"

#include "mgobj_fixture.h"

#include "minigame/mgobjmanager.h"
#include "minigame/mgship.h"
#include "models/gobbuilder.h"
#include "platform/crt/crt.h"
#include "scene/weakref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace mgobjtest;

namespace mgprojectiletest
{

// Rows of the test table.
enum : int32_t
{
    kShot = 0,      // a bullet whose end leaves a spark
    kPlainShot = 1, // "*" as its impact model: none
    kMine = 2,
    kBarrel = 3,
    kHoming = 4,
    kStillHoming = 5, // speed 0
    kDot = 6,         // no delay, two ticks half a second apart
    kEmptyDot = 7,    // no ticks
    kDrone = 8,
    kMissingModel = 9,
    kBigShot = 10, // its model is twice the size
    kBomb = 11,    // aims 12 ahead, falls at 5
    kRocket = 12,  // falls under 20, skims climbing at 10
    kFlak = 13,
    // SpawnExplosion takes no row number, so the explosion's values have to sit at this index; it
    // is also the last of the 39 rows.
    kExplosionRow = 38,
};

// Builds the weapon table the tests fire from. Every row starts with a served model, speed 10 and
// contact damage 5, and the lines after the loop change only what a case needs. A row left without
// a kind fires as a bullet. The meaning of valueA, valueB and speed depends on the kind, so a
// number cannot be carried from one kind to another.
std::vector<MGWeaponRow> TestWeapons()
{
    std::vector<MGWeaponRow> rows(39);
    for (MGWeaponRow& row : rows)
    {
        row.model = "mgt_ball";
        row.speed = 10.0f;
        row.contactDamage = 5;
    }
    rows[kShot].impactModel = "mgt_spark";
    rows[kMine].kind = "MINE";
    rows[kMine].hitPoints = 10;
    rows[kBarrel].kind = "BARREL";
    // For a barrel this is the fuse in seconds; the flash and blast times in its test follow from
    // it.
    rows[kBarrel].valueA = 1.0f;
    rows[kBarrel].speed = 2.0f;
    rows[kHoming].kind = "HOMING";
    rows[kHoming].valueA = 1.0f;
    rows[kHoming].valueB = 1.0f;
    // The copy has to come after the homing row is filled in, since later changes to that row
    // would not reach this one.
    rows[kStillHoming] = rows[kHoming];
    rows[kStillHoming].speed = 0.0f;
    rows[kDot].kind = "DOT";
    // For this kind valueB is the number of ticks, speed the seconds between them and
    // contactDamage the damage of one tick: two ticks of 3, half a second apart.
    rows[kDot].valueB = 2.0f;
    rows[kDot].speed = 0.5f;
    rows[kDot].contactDamage = 3;
    rows[kEmptyDot] = rows[kDot];
    rows[kEmptyDot].valueB = 0.0f;
    rows[kDrone].kind = "TRACKING";
    rows[kDrone].model = "mgt_drone";
    rows[kMissingModel].model = "mgt_nosuchmodel";
    rows[kBigShot].model = "mgt_big";
    rows[kBomb].kind = "AIR_TO_GROUND";
    rows[kBomb].valueA = 5.0f;
    rows[kBomb].valueB = 12.0f;
    rows[kRocket].kind = "GROUND_ROCKET";
    rows[kRocket].valueA = 10.0f;
    rows[kRocket].valueB = 20.0f;
    rows[kFlak].kind = "GROUND_TO_AIR";
    rows[kExplosionRow].kind = "EXPLOSION";
    rows[kExplosionRow].speed = 20.0f;
    rows[kExplosionRow].contactDamage = 40;
    return rows;
}

// Gives the tests a mission with the table above loaded and a scroll speed of 4, plus helpers to
// fire a row as a given class and to count the live objects in a pool. Expected distances in the
// tests are worked out from that scroll speed and the row values, so changing either shifts them.
class MGProjectileTest : public MGObjTest
{
protected:
    void SetUp() override
    {
        MGObjTest::SetUp();
        // The "impact" animation's 0.3 s is what the last test runs out to end an effect.
        m_Models.Add(MGServedModels::Ball("mgt_spark", 0.2f, {}, {{"impact", 0.3f}}));
        m_Models.Add(MGServedModels::Ball("mgt_big", 0.5f));
        // The hooks are listed out of numeric order on purpose, so the drone test can tell firing
        // by hook number from firing in model order.
        m_Models.Add(MGServedModels::Ball("mgt_drone", 0.5f, {"WeapHook_prim02", "WeapHook_prim01"}));
        // The tables have to be in place before the mount, and the mount before LoadParams, which
        // reads them into the manager.
        PutTables(TestWeapons(), {MGEnemyRow{}}, {MGModelRow{"mgt_big", 2.0f}});
        Mount();
        ASSERT_EQ(Objects().LoadParams(), 1);
        Mission().m_fScrollSpeed = 4.0f;
    }

    CMGObjManager& Objects() { return Mission().GetObjManager(); }

    // Null means either that nothing was fired or that the row's kind made a different class, so a
    // test's null check also proves the class.
    template <class T> T* Fire(int32_t row, const Vector& at = Vector{}, int32_t team = 0, int32_t tag = 0)
    {
        return dynamic_cast<T*>(Objects().FireWeapon(row, at, team, tag));
    }

    // Taking the pool by array reference lets the compiler deduce its size, so one helper serves
    // pools of different lengths.
    template <class T, size_t N> static int LiveCount(T (&pool)[N])
    {
        int count = 0;
        for (T& object : pool)
            count += object.IsLive() ? 1 : 0;
        return count;
    }

    static float Y(const CMGObject& object) { return object.GetModel()->GetPosition().y; }
};

TEST_F(MGProjectileTest, AShotTakesItsRowAndAModelThatCannotBeMadeLeavesItsSlotFree)
{
    CMGBullet* shot = Fire<CMGBullet>(kBigShot, Vector{1.0f, 2.0f, 3.0f}, 1, 4);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetState(), CMGObject::kStateSpawned);
    EXPECT_FLOAT_EQ(shot->m_fSpeed, 10.0f);
    EXPECT_EQ(shot->GetHitPoints(), 1);
    EXPECT_EQ(shot->GetContactDamage(), 5);
    EXPECT_EQ(shot->GetTeam(), 1);
    EXPECT_EQ(shot->GetTag(), 4);
    // This compares pointers: the shot refers to the manager's own row and not to a copy of it.
    EXPECT_EQ(shot->GetWeaponRow(), Objects().GetWeaponParams(kBigShot));
    // The scale comes from the model table, where only mgt_big has an entry, not from the weapon
    // row.
    EXPECT_FLOAT_EQ(shot->GetModel()->GetScale(), 2.0f);

    EXPECT_EQ(Objects().FireWeapon(kMissingModel, Vector{}, 0, 0), nullptr);
    EXPECT_EQ(LiveCount(Objects().m_aBullets), 1);
}

TEST_F(MGProjectileTest, OnlyANamedImpactModelLeavesAnImpactEffect)
{
    CMGBullet* shot = Fire<CMGBullet>(kShot, Vector{2.0f, 3.0f, 0.0f});
    CMGBullet* plain = Fire<CMGBullet>(kPlainShot);
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(shot->TakeDamage(MG_KILL_DAMAGE));
    ASSERT_EQ(LiveCount(Objects().m_aImpactEffects), 1);
    // Reading slot 0 relies on the pool filling from its first slot; the count above only shows
    // that one effect is live.
    const Vector at = Objects().m_aImpactEffects[0].GetPosition();
    EXPECT_FLOAT_EQ(at.x, 2.0f);
    EXPECT_FLOAT_EQ(at.y, 3.0f);
    EXPECT_TRUE(plain->TakeDamage(MG_KILL_DAMAGE));
    EXPECT_EQ(LiveCount(Objects().m_aImpactEffects), 1);
}

TEST_F(MGProjectileTest, ShotsAndMinesMoveWithTheScrollAndPlayerShotsKeepRealTime)
{
    struct Case
    {
        const char* what;
        int32_t row;
        int32_t team;
        uint8_t scrollRelative;
        bool slowMotion; // at half speed
        float dy;        // after 0.1 s
    };
    // A shot covers 10 x 0.1 = 1, and the scroll adds 4 x 0.1 = 0.4 when asked for. For player
    // objects half speed is undone by dividing by 0.5, which doubles both parts; a hostile shot
    // gets no such correction. Mines ignore their row speed and move at half the scroll: 0.2, or
    // 0.4 for the player's in slow motion.
    for (const Case& c : {Case{"player shot with the scroll", kPlainShot, 1, 1, false, 1.0f + 0.4f},
                          Case{"player shot in slow motion", kPlainShot, 1, 1, true, 2.0f + 0.8f},
                          Case{"hostile shot in slow motion", kPlainShot, 0, 0, true, 1.0f},
                          Case{"hostile mine", kMine, 0, 0, false, 0.2f},
                          Case{"player mine in slow motion", kMine, 1, 0, true, 0.4f}})
    {
        // Both the flag and the scale are written for every case, because the mission is shared
        // across the loop and would otherwise carry slow motion into the next one.
        Mission().m_bSlowMotionOn = c.slowMotion ? 1 : 0;
        Mission().m_fTimeScale = c.slowMotion ? 0.5f : 1.0f;
        auto* shot = dynamic_cast<CMGProjectile*>(Objects().FireWeapon(c.row, Vector{}, c.team, 0));
        ASSERT_NE(shot, nullptr) << c.what;
        // Set by hand so that the distance along y does not depend on the direction the spawn
        // chose.
        shot->m_vDirection = Vector{0.0f, 1.0f, 0.0f};
        shot->SetScrollRelative(c.scrollRelative);
        shot->Update(0.1f);
        EXPECT_NEAR(Y(*shot), c.dy, 1e-4f) << c.what;
        shot->TakeDamage(MG_KILL_DAMAGE);
    }
    // A timeline mine has no owner and is hostile.
    CMGMine* mine = Objects().SpawnMine(kMine, Vector{}, 0, 1);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetOwner(), nullptr);
    EXPECT_EQ(mine->GetTeam(), 0);
}

TEST_F(MGProjectileTest, ABarrelWandersByTheGeneratorFlashesAndBlowsUp)
{
    // Draws the two numbers the barrel is going to draw, then seeds again so that it gets the same
    // pair. This holds only while the barrel takes x before y and nothing else uses the generator
    // in between. Subtracting 16383 lets either component be negative.
    crt::srand(11);
    const int x = crt::rand() - 16383;
    const int y = crt::rand() - 16383;
    Vector expected{float(x), float(y), 0.0f};
    Vector::Normalize(expected);
    crt::srand(11);
    CMGBarrel* barrel = Fire<CMGBarrel>(kBarrel, Vector{}, 1, 6);
    ASSERT_NE(barrel, nullptr);
    EXPECT_NEAR(barrel->m_vWanderDirection.x, expected.x, 1e-6f);
    EXPECT_NEAR(barrel->m_vWanderDirection.y, expected.y, 1e-6f);

    // A fuse of one second: the flash alternates after 0.75 s, the blast comes after 1 s.
    std::vector<int> flashes;
    Vector last;
    for (int frame = 0; frame < 12 && barrel->IsLive(); ++frame)
    {
        // Taken before the update, so after the loop it holds the position at the start of the
        // barrel's final frame. At speed 2 that frame adds at most 0.25 of wander, within the 0.5
        // allowed for the blast below.
        last = barrel->GetPosition();
        barrel->Update(0.125f);
        flashes.push_back(barrel->IsLive() && barrel->GetMaterialOverride() != nullptr ? 1 : 0);
    }
    // Entry 5 is at exactly 0.75 s and still dark, entry 6 at 0.875 s is lit, and entry 7 at 1 s
    // is dark again. Entry 8, at 1.125 s, is the frame in which the barrel ends, so the fuse must
    // be passed and not just reached.
    EXPECT_EQ(flashes, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_FALSE(barrel->IsLive());
    ASSERT_EQ(LiveCount(Objects().m_aExplosions), 1);
    const CMGExplosion& blast = Objects().m_aExplosions[0];
    // The blast takes over the barrel's team and tag, so its damage still counts for whoever fired
    // the barrel.
    EXPECT_EQ(blast.GetTeam(), 1);
    EXPECT_EQ(blast.GetTag(), 6);
    EXPECT_NEAR(blast.GetPosition().x, last.x, 0.5f);
}

TEST_F(MGProjectileTest, AnExplosionGrowsToItsEndUnlessItHasNoGrowth)
{
    CMGExplosion* blast = Objects().SpawnExplosion(Vector{}, 0, 0);
    ASSERT_NE(blast, nullptr);
    int frames = 0;
    // The frame limit keeps a blast that never ends from hanging the test; the count check then
    // fails instead.
    while (blast->IsLive() && frames < 20)
    {
        blast->Update(0.1f);
        ++frames;
    }
    // 1 + 20 a second reaches 15 after 0.7 s.
    EXPECT_EQ(frames, 7);

    // Changes the loaded row in place, so the next explosion spawns with no growth. It never
    // reaches the end size and is still alive at scale 1 after 100 frames, or 10 s.
    Objects().GetWeaponParams(kExplosionRow)->m_fSpeed = 0.0f;
    CMGExplosion* still = Objects().SpawnExplosion(Vector{}, 0, 0);
    ASSERT_NE(still, nullptr);
    for (int frame = 0; frame < 100; ++frame)
        still->Update(0.1f);
    EXPECT_TRUE(still->IsLive());
    EXPECT_FLOAT_EQ(still->m_fScale, 1.0f);
}

TEST_F(MGProjectileTest, AHomingMissileWithoutTargetFliesFlatUntilItsLifeEnds)
{
    CMGHomingMissile* missile = Fire<CMGHomingMissile>(kHoming, Vector{}, 1, 0);
    ASSERT_NE(missile, nullptr);
    // A unit vector (0.36 + 0.64 = 1) that climbs steeply, so one update has room to show the
    // missile levelling out: z falls while y grows.
    missile->m_vDirection = Vector{0.0f, 0.6f, 0.8f};
    missile->Update(0.1f);
    EXPECT_EQ(missile->m_pTarget, nullptr);
    EXPECT_LT(missile->m_vDirection.z, 0.8f);
    EXPECT_GT(missile->m_vDirection.y, 0.6f);
    // Starts at 1 because the update above already used 0.1 s of the missile's life.
    int frames = 1;
    while (missile->IsLive() && frames < 20)
    {
        missile->Update(0.1f);
        ++frames;
    }
    EXPECT_NEAR(frames, 10, 1); // a second of life at 0.1 s a frame

    // Without speed the scroll is left out rather than divided by it: the missile stays where it is.
    CMGHomingMissile* still = Fire<CMGHomingMissile>(kStillHoming, Vector{1.0f, 1.0f, 0.0f}, 1, 0);
    ASSERT_NE(still, nullptr);
    still->Update(0.1f);
    const Vector at = still->GetPosition();
    // A division by the zero speed would show up here as an infinity or a NaN.
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    EXPECT_FLOAT_EQ(at.y, 1.0f);
}

TEST_F(MGProjectileTest, DamageOverTimeTicksItsCountAndThenEnds)
{
    CMGMine* mine = Fire<CMGMine>(kMine);
    ASSERT_NE(mine, nullptr);
    // Fired for team 1 against the hostile mine. With 10 hit points the mine outlives both ticks
    // of 3, so its damage can still be read at the end.
    CMGDamageOverTime* dot = Fire<CMGDamageOverTime>(kDot, Vector{}, 1, 0);
    ASSERT_NE(dot, nullptr);
    // Hits do nothing to it.
    EXPECT_FALSE(dot->TakeDamage(MG_KILL_DAMAGE));
    EXPECT_TRUE(dot->IsLive());
    // No delay: the first tick comes with the first update, the second half a second later.
    dot->Update(0.1f);
    EXPECT_EQ(mine->GetDamage(), 3);
    dot->Update(0.5f);
    EXPECT_EQ(mine->GetDamage(), 6);
    // Its ticks done, the next tick time ends it and frees its slot.
    dot->Update(0.5f);
    EXPECT_FALSE(dot->IsLive());
    EXPECT_EQ(mine->GetDamage(), 6);

    CMGDamageOverTime* empty = Fire<CMGDamageOverTime>(kEmptyDot, Vector{}, 1, 0);
    ASSERT_NE(empty, nullptr);
    // With a count of zero the first update ends it before any tick, so the mine's total stays at
    // 6.
    empty->Update(0.1f);
    EXPECT_FALSE(empty->IsLive());
    EXPECT_EQ(mine->GetDamage(), 6);
}

TEST_F(MGProjectileTest, ADroneFiresFromEachHookAndItsShipForgetsItWhenItDies)
{
    CMGPlayerShip ship;
    // The ship is built directly instead of by the manager, so it needs a model of its own to have
    // a position for the shots to start from.
    ship.m_pModel = CreateModelGob("mgt_ball", "", nullptr, nullptr, nullptr);
    ASSERT_NE(ship.m_pModel, nullptr);
    ship.m_pModel->SetPosition(5.0f, 6.0f, 0.0f);
    CMGTrackingDrone* drone = Fire<CMGTrackingDrone>(kDrone, Vector{5.0f, 6.0f, 0.0f}, 1, 0);
    ASSERT_NE(drone, nullptr);
    EXPECT_TRUE(drone->IsShootable());
    drone->SetOwner(&ship, 0);
    // SetOwner sets the drone's side of the link and this line the ship's. The drone's death has
    // to clear the ship's side, or the ship would keep a pointer to a freed slot.
    ship.m_pDrone = drone;

    drone->FireFromHooks(kPlainShot);
    std::vector<float> xs;
    for (CMGBullet& shot : Objects().m_aBullets)
    {
        if (!shot.IsLive())
            continue;
        EXPECT_EQ(shot.GetOwner(), &ship);
        EXPECT_EQ(shot.m_bScrollRelative, 1);
        EXPECT_EQ(shot.GetTeam(), 1);
        // The ship's y of 6 plus the hook's offset of 1.
        EXPECT_FLOAT_EQ(shot.GetPosition().y, 7.0f);
        xs.push_back(shot.GetPosition().x);
    }
    // Hook 01 was written second, one unit along x: the ship's position plus each hook's offset.
    EXPECT_EQ(xs, (std::vector<float>{6.0f, 5.0f}));

    EXPECT_TRUE(drone->TakeDamage(MG_KILL_DAMAGE));
    EXPECT_EQ(ship.m_pDrone, nullptr);
}

TEST_F(MGProjectileTest, ABombWithoutWalkMeshFallsTowardTheOriginPointAndTakesItsMarkerAlong)
{
    // The reticle model is static and outlives the test, which is why it is put back to empty at
    // the end.
    CMiniGame::s_BombReticleModel = CResRef("mgt_ball");
    CMGPlayerShip ship;
    ship.m_pModel = CreateModelGob("mgt_ball", "", nullptr, nullptr, nullptr);
    ASSERT_NE(ship.m_pModel, nullptr);
    ship.m_pModel->SetPosition(0.0f, 0.0f, 10.0f);
    CMGBomb* bomb = Fire<CMGBomb>(kBomb, Vector{0.0f, 0.0f, 10.0f}, 1, 0);
    ASSERT_NE(bomb, nullptr);
    bomb->SetOwner(&ship, 0);
    // Has to exist before the update, so that the warning raised while the hit point is computed
    // is caught.
    MGWarnings warnings;
    bomb->Update(0.1f);
    EXPECT_TRUE(warnings.Holds("CMGBomb::ComputeHitPoint(): No intersection with walkmesh"));
    EXPECT_FLOAT_EQ(bomb->m_vHitPoint.z, 0.5f);
    EXPECT_NE(bomb->m_pTargetMarker, nullptr);
    // Straight down: 0.1 s x 5 x (1 + 1 / 1.1) the first frame.
    EXPECT_NEAR(bomb->GetPosition().z, 10.0f - 0.5f * (1.0f + 1.0f / 1.1f), 1e-4f);
    int frames = 1;
    while (bomb->IsLive() && frames < 50)
    {
        bomb->Update(0.1f);
        ++frames;
    }
    EXPECT_FALSE(bomb->IsLive());
    // The marker goes with the bomb.
    EXPECT_EQ(bomb->m_pTargetMarker, nullptr);
    CMiniGame::s_BombReticleModel = CResRef();
}

TEST_F(MGProjectileTest, RocketsFallThenSkimAndFlakEndsAboveTheFlightPlane)
{
    CMGGroundRocket* rocket = Fire<CMGGroundRocket>(kRocket, Vector{0.0f, 0.0f, 10.0f});
    ASSERT_NE(rocket, nullptr);
    for (int frame = 0; frame < 9; ++frame)
        rocket->Update(0.1f);
    // 10 - 20 x 0.9^2 / 2 = 1.9 above the ground (at 0): it skims from there.
    EXPECT_EQ(rocket->m_nPhase, 1);
    EXPECT_NEAR(rocket->m_fHeightAboveGround, 1.9f, 1e-3f);
    // The skim builds up its forward speed from nothing, so y is measured from here: two frames at
    // 10 give 10 x 0.2 x 0.2 / 2 = 0.2, while the height stays at 1.9.
    const float y = rocket->GetPosition().y;
    rocket->Update(0.1f);
    rocket->Update(0.1f);
    EXPECT_NEAR(rocket->GetPosition().y - y, 10.0f * 0.2f * 0.2f / 2.0f, 1e-4f);
    EXPECT_NEAR(rocket->GetPosition().z, 1.9f, 1e-3f);

    CMGProjectile* flak = Fire<CMGProjectile>(kFlak);
    ASSERT_NE(flak, nullptr);
    // Aimed straight up, it gains 1 unit a frame. After five frames it is at the limit of 5, and
    // the sixth carries it past and ends it.
    flak->m_vDirection = Vector{0.0f, 0.0f, 1.0f};
    int frames = 0;
    while (flak->IsLive() && frames < 20)
    {
        flak->Update(0.1f);
        ++frames;
    }
    EXPECT_EQ(frames, 6); // 5 above the flight plane at 0, at 10 a second
}

TEST_F(MGProjectileTest, AnImpactEffectFollowsItsObjectAndGoesWhenItsAnimationEnds)
{
    CMGBullet* shot = Fire<CMGBullet>(kPlainShot, Vector{3.0f, 4.0f, 0.0f});
    ASSERT_NE(shot, nullptr);
    // Spawned at the origin while the shot is at (3, 4), so an x of 3 can only come from following
    // it.
    CMGImpactEffect* effect = Objects().SpawnImpactEffect(CResRef("mgt_spark"), Vector{}, shot);
    ASSERT_NE(effect, nullptr);
    // A zero time step moves the effect to its object without advancing any animation.
    effect->Update(0.0f);
    EXPECT_FLOAT_EQ(effect->GetPosition().x, 3.0f);
    shot->TakeDamage(MG_KILL_DAMAGE);
    effect->Update(0.0f);
    // The dead shot's slot can be used again, so the effect has to let go of it or it would jump
    // to whatever is fired next.
    EXPECT_EQ(effect->m_pFollowed, nullptr);

    // The "impact" animation (0.3 s) runs out inside the model's own update, which frees the effect.
    WeakRef<ISceneGob> alive(effect->GetModel());
    effect->GetModel()->Update(0.5f);
    if (alive)
        effect->GetModel()->Update(0.5f);
    EXPECT_FALSE(effect->IsLive());
}

} // namespace mgprojectiletest
