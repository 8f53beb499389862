// The object manager: the parameter tables and their read chains, the free-slot search of the fixed pools,
// the weapon rows it refuses, the global damage and which families it spares, the collision pass between
// the families, and the living-enemy count.
#include "minigame/mgobjmanager.h"

#include "mgobj_fixture.h"

#include "models/gob.h"
#include "support/testpaths.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace mgobjtest;

namespace
{

// A weapon row that loads whole, with the numbers the collision tests count on. One hit point
// means any contact damage ends the shot, and a contact damage of 5 matches the hit points the
// collision fixture gives its hostile, so one hit destroys it. The default model is the ball that
// MGObjTest::SetUp serves; another name has to be served by the test before an object can be made
// of it.
MGWeaponRow Weapon(const std::string& kind, const std::string& model = "mgt_ball")
{
    MGWeaponRow row;
    row.kind = kind;
    row.model = model;
    row.speed = 10.0f;
    row.hitPoints = 1;
    row.contactDamage = 5;
    return row;
}

// An enemy row whose tally score also picks its side: a negative one makes a friendly. Its contact
// damage of 3 is more than the single hit point of a shot from Weapon(), so a shot that strikes
// this enemy is used up.
MGEnemyRow Enemy(int32_t tally = 1, const std::string& model = "mgt_ball")
{
    MGEnemyRow row;
    row.model = model;
    row.hitPoints = 10;
    row.contactDamage = 3;
    row.points = 100;
    row.tallyScore = tally;
    return row;
}

// Reads a whole file under the content folder, in binary so that line ends stay as they are
// stored. A file that cannot be opened gives an empty string and no error here, so callers have to
// check what they load from it.
std::string ReadSource(const std::string& relative)
{
    std::ifstream in(vesktest::ContentDir() + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MGObjManagerTest : public MGObjTest
{
};

} // namespace

TEST_F(MGObjManagerTest, RowsAreReadAsChainsThatStopAtTheFirstEmptyCell)
{
    std::vector<MGWeaponRow> weapons;
    // Row 0 gives its cells values that differ from the defaults, so that a column read in the
    // wrong order shows up in the checks below.
    MGWeaponRow spread = Weapon("SPREAD");
    spread.fireInterval = 0.25f;
    spread.repeat = 1;
    spread.valueA = 1.5f;
    spread.valueB = 2.5f;
    spread.fireSound = "";
    spread.deathSound = "mgt_boom";
    spread.impactModel = "mgt_spark";
    spread.points = 40;
    spread.nameStrRef = 340;
    spread.chiCost = 15;
    spread.icon = "ui_mgt";
    spread.descStrRef = 350;
    weapons.push_back(spread);
    // Same kind and model in another letter case: "spread" must not match "SPREAD", while
    // "MGT_BIG" must still find the scale listed for "MGT_Big".
    weapons.push_back(Weapon("spread", "MGT_BIG"));
    MGWeaponRow cut = Weapon("MINE");
    cut.nameStrRef = 341;
    weapons.push_back(cut);
    // A complete row has to follow the cut one. A table is refused when its last row is cut short,
    // as the next test shows, so a cut row at the end would leave nothing to look at.
    weapons.push_back(Weapon("DOT"));
    vesktest::TwoDATable table = veskwriters::BuildMGWeaponsTable(weapons);
    // Row 2 stops at its contact damage: what follows keeps the defaults.
    table.cells[2][9] = "";
    Put2DA("mgweapons", vesktest::Build2DAText(table));
    // The second enemy spells the model a third way, "mgt_big", so the scale lookup without case
    // is checked for enemies as well as for weapons.
    std::vector<MGEnemyRow> enemies{Enemy(-2), Enemy(1, "mgt_big")};
    enemies[0].tag = "MIND";
    enemies[0].deathSound = "";
    enemies[0].loopSound = "mgt_hum";
    enemies[1].tag = "Body";
    Put2DA("mgenemies", vesktest::Build2DAText(veskwriters::BuildMGEnemiesTable(enemies)));
    Put2DA("mgmodels", vesktest::Build2DAText(veskwriters::BuildMGModelsTable({{"MGT_Big", 2.5f}})));
    Mount();

    CMGObjManager& manager = Mission().GetObjManager();
    EXPECT_EQ(manager.LoadParams(), 1);
    ASSERT_EQ(manager.GetWeaponCount(), 4);
    ASSERT_EQ(manager.GetEnemyCount(), 2);

    const CMGWeaponParams& first = *manager.GetWeaponParams(0);
    // "SPREAD" is no kind of its own: it loads as an air-to-air weapon with the spread flag set.
    EXPECT_EQ(first.m_nKind, kMGWeaponAirToAir);
    EXPECT_EQ(first.m_bSpread, 1);
    EXPECT_FLOAT_EQ(first.m_fFireInterval, 0.25f);
    EXPECT_EQ(first.m_nRepeat, 1);
    EXPECT_FLOAT_EQ(first.m_fValueA, 1.5f);
    EXPECT_FLOAT_EQ(first.m_fValueB, 2.5f);
    EXPECT_FLOAT_EQ(first.m_fSpeed, 10.0f);
    EXPECT_TRUE(first.m_sFireSound.IsEmpty()); // written "*"
    EXPECT_STREQ(first.m_sDeathSound.CStr(), "mgt_boom");
    EXPECT_STREQ(first.m_sImpactModel.CStr(), "mgt_spark");
    EXPECT_EQ(first.m_nPoints, 40);
    EXPECT_EQ(first.m_nNameStrRef, 340);
    EXPECT_EQ(first.m_nChiCost, 15);
    EXPECT_TRUE(first.m_Icon == "ui_mgt");
    EXPECT_EQ(first.m_nDescriptionStrRef, 350);
    EXPECT_FLOAT_EQ(first.m_fModelScale, 1.0f);
    // Kinds are compared with case; the model scale is looked up without.
    EXPECT_EQ(manager.GetWeaponParams(1)->m_nKind, kMGWeaponNone);
    EXPECT_EQ(manager.GetWeaponParams(1)->m_bSpread, 0);
    EXPECT_FLOAT_EQ(manager.GetWeaponParams(1)->m_fModelScale, 2.5f);
    const CMGWeaponParams& cutRow = *manager.GetWeaponParams(2);
    EXPECT_EQ(cutRow.m_nKind, kMGWeaponMine);
    // The chain read this cell before it met the empty one. The row was written with contact
    // damage 5 and name 341, yet they load as 0 and -1, because reading does not pick up again
    // after the gap.
    EXPECT_EQ(cutRow.m_nHitPoints, 1);
    EXPECT_EQ(cutRow.m_nContactDamage, 0);
    EXPECT_EQ(cutRow.m_nNameStrRef, -1);
    EXPECT_EQ(cutRow.m_nDescriptionStrRef, -1);
    EXPECT_EQ(manager.GetWeaponParams(3)->m_nKind, kMGWeaponDot);
    // Four rows are numbered 0 to 3, so 4 is the first index past the end. Both ends give null
    // instead of an entry.
    EXPECT_EQ(manager.GetWeaponParams(4), nullptr);
    EXPECT_EQ(manager.GetWeaponParams(-1), nullptr);

    const CMGEnemyParams& friendly = *manager.GetEnemyParams(0);
    EXPECT_EQ(friendly.m_nTallyScore, -2);
    EXPECT_EQ(friendly.m_nTag, CMGEnemyParams::kTagMind);
    EXPECT_TRUE(friendly.m_sDeathSound.IsEmpty());
    EXPECT_STREQ(friendly.m_sLoopingSound.CStr(), "mgt_hum");
    EXPECT_EQ(friendly.m_nPrimaryWeapon, -1);
    EXPECT_EQ(friendly.m_nHitPoints, 10);
    // "Body" gives tag 0, unlike "MIND" in the row before.
    EXPECT_EQ(manager.GetEnemyParams(1)->m_nTag, 0);
    EXPECT_FLOAT_EQ(manager.GetEnemyParams(1)->m_fModelScale, 2.5f);
}

TEST_F(MGObjManagerTest, ATableWhoseLastRowIsCutShortIsRefusedWhole)
{
    struct Case
    {
        const char* what;
        bool cutWeapons;
        bool cutEnemies;
        bool emptyWeapons;
        int32_t loaded;
        int32_t weapons;
        int32_t enemies;
    };
    // The enemy table loads first; the weapon table only when it did.
    const Case cases[] = {{"whole", false, false, false, 1, 2, 1},
                          {"weapons cut", true, false, false, 0, 0, 1},
                          {"enemies cut", false, true, false, 0, 0, 0},
                          {"no weapon rows", false, false, true, 0, 0, 1}};
    for (const Case& c : cases)
    {
        // Two weapon rows, so that a refusal can be told from a cut: with row 1 cut short the
        // count must be 0, not 1, although row 0 is complete.
        vesktest::TwoDATable weapons = veskwriters::BuildMGWeaponsTable({Weapon("AIR_TO_AIR"), Weapon("MINE")});
        if (c.cutWeapons)
            weapons.cells[1].resize(19);
        if (c.emptyWeapons)
        {
            weapons.cells.clear();
            weapons.rowLabels.clear();
        }
        // The one enemy row is also the last, so emptying a single cell of it is enough to have
        // the table refused.
        vesktest::TwoDATable enemies = veskwriters::BuildMGEnemiesTable({Enemy()});
        if (c.cutEnemies)
            enemies.cells[0][12] = "";
        Put2DA("mgweapons", vesktest::Build2DAText(weapons));
        Put2DA("mgenemies", vesktest::Build2DAText(enemies));
        // Each pass writes the tables under the same names, so the override folder is taken out
        // and mounted again before the load.
        m_pResMan->RemoveDirectory("OVERRIDE:");
        Mount();
        // No "mgmodels": a warning, and every scale stays 1.0.
        MGWarnings warnings;
        // A mission of its own for each pass. Mission() would hand back the same one every time,
        // and counts left by an earlier case could hide a failed load.
        CMiniGame mission;
        CMGObjManager& manager = mission.GetObjManager();
        EXPECT_EQ(manager.LoadParams(), c.loaded) << c.what;
        EXPECT_TRUE(warnings.Holds("CMGObjManager::LoadParams(): Could not load mgmodels.2da")) << c.what;
        EXPECT_EQ(manager.GetWeaponCount(), c.weapons) << c.what;
        // The two tables are not loaded as a unit: when the weapons are refused LoadParams returns
        // 0, but the enemy table read before them stays, so the count is still 1.
        EXPECT_EQ(manager.GetEnemyCount(), c.enemies) << c.what;
        // With no weapon rows even row 0 lies outside the table, and firing it must give null
        // rather than read a missing entry.
        if (c.weapons == 0)
        {
            EXPECT_EQ(manager.FireWeapon(0, Vector{}, 0, 0), nullptr) << c.what;
        }
    }
}

TEST_F(MGObjManagerTest, TheSampleTablesLoadWhole)
{
    for (const char* name : {"mgweapons", "mgenemies", "mgmodels"})
        Put2DA(name, ReadSource(std::string("minigame/") + name + ".2da"));
    Mount();
    CMGObjManager& manager = Mission().GetObjManager();
    ASSERT_EQ(manager.LoadParams(), 1);
    // Row 38 is the explosion every blast uses.
    ASSERT_GT(manager.GetWeaponCount(), CMGExplosion::kWeaponRow);
    // GetWeaponParams gives null outside the table, so the count is asserted above before this
    // result is dereferenced.
    EXPECT_EQ(manager.GetWeaponParams(CMGExplosion::kWeaponRow)->m_nKind, kMGWeaponExplosion);
    EXPECT_EQ(manager.GetWeaponParams(1)->m_bSpread, 1);
    // The specials name themselves and cost chi.
    for (int32_t row = 0; row < 10; ++row)
    {
        // Names and descriptions run in step with the row number: row 4 has name 344 and
        // description 354. Moving one of the first ten rows in the sample table breaks this.
        EXPECT_EQ(manager.GetWeaponParams(row)->m_nNameStrRef, 340 + row) << row;
        EXPECT_EQ(manager.GetWeaponParams(row)->m_nDescriptionStrRef, 350 + row) << row;
    }
    // Every weapon an enemy names is a row of the weapon table, and one enemy is a friendly.
    bool friendly = false;
    for (int32_t row = 0; row < manager.GetEnemyCount(); ++row)
    {
        const CMGEnemyParams& enemy = *manager.GetEnemyParams(row);
        // -1 stands for no weapon. Any other number has to be a row that GetWeaponParams finds, or
        // the enemy would fire nothing.
        for (int32_t weapon : {enemy.m_nPrimaryWeapon, enemy.m_nSecondaryWeapon})
            EXPECT_TRUE(weapon == -1 || manager.GetWeaponParams(weapon) != nullptr) << row;
        friendly = friendly || enemy.m_nTallyScore < 0;
    }
    EXPECT_TRUE(friendly);
    // This ties the sample tables together: the model named by enemy row 1 must have its scale of
    // 1.2 in "mgmodels".
    EXPECT_FLOAT_EQ(manager.GetEnemyParams(1)->m_fModelScale, 1.2f);
}

TEST_F(MGObjManagerTest, AFullPoolRefusesWithAWarningAndAFreedSlotIsFoundAfterTheWrap)
{
    CMGObjManager& manager = Mission().GetObjManager();
    // Setting the state alone is enough to make a slot count as taken; no models are made, and
    // this test loads no tables.
    for (CMGKamikaze& kamikaze : manager.m_aKamikazes)
        kamikaze.SetState(CMGObject::kStateActive);
    manager.m_nKamikazeCursor = 7;
    MGWarnings warnings;
    // A 31st kamikaze: no slot, the cursor stays.
    EXPECT_EQ(manager.SpawnKamikaze(0, Vector{}, 10.0f, 1.0f, 2.0f, 10.0f, 0), nullptr);
    // The search is told where to start by a slot pointer and gets the cursor to write back, so
    // the two have to name the same slot. Called directly here, it shows -1, which SpawnKamikaze
    // turns into null.
    EXPECT_EQ(manager.FindOpenSlot(manager.m_aKamikazes, CMGObjManager::kKamikazeCount,
                                   &manager.m_aKamikazes[7], &manager.m_nKamikazeCursor),
              -1);
    // One warning comes from the search inside SpawnKamikaze and one from the direct call, which
    // proves that the spawn failed for want of a slot and not for its missing enemy row.
    EXPECT_EQ(warnings.Count("CMGObjManager::FindOpenSlot(): Couldn't find an open slot."), 2u);
    EXPECT_EQ(manager.m_nKamikazeCursor, 7);

    // Slots 3 (behind the cursor) and 20 free up: 20 comes first, 3 only once the search wraps.
    manager.m_aKamikazes[3].SetState(CMGObject::kStateFree);
    manager.m_aKamikazes[20].SetState(CMGObject::kStateFree);
    // Reads the cursor afresh on each call, since a successful search moves it and the next one
    // has to start from there.
    const auto find = [&]
    {
        return manager.FindOpenSlot(manager.m_aKamikazes, CMGObjManager::kKamikazeCount,
                                    &manager.m_aKamikazes[manager.m_nKamikazeCursor], &manager.m_nKamikazeCursor);
    };
    EXPECT_EQ(find(), 20);
    EXPECT_EQ(manager.m_nKamikazeCursor, 20);
    // The cursor is not moved past a slot it found: the same slot again until it is taken.
    EXPECT_EQ(find(), 20);
    manager.m_aKamikazes[20].SetState(CMGObject::kStateSpawned);
    // With 20 taken, the search runs from there through 29, wraps to 0 and passes 1 and 2 before
    // it reaches 3.
    EXPECT_EQ(find(), 3);
    EXPECT_EQ(manager.m_nKamikazeCursor, 3);
}

TEST_F(MGObjManagerTest, WeaponRowsOutsideTheTableFireNothing)
{
    PutTables({Weapon("AIR_TO_AIR"), Weapon("MINE")}, {Enemy()});
    Mount();
    CMGObjManager& manager = Mission().GetObjManager();
    ASSERT_EQ(manager.LoadParams(), 1);
    // The table has rows 0 and 1, so 2 is the first bad index above and -1 the first below; the
    // extremes catch index arithmetic that overflows. SpawnMine is called directly as well,
    // because it must refuse a bad row without relying on FireWeapon.
    for (int32_t row : {-1, -2, -1000, INT_MIN, 2, 3, INT_MAX})
    {
        EXPECT_EQ(manager.FireWeapon(row, Vector{}, 0, 0), nullptr) << row;
        EXPECT_EQ(manager.SpawnMine(row, Vector{}, 0, 1), nullptr) << row;
    }
    // A refused shot must not have claimed a slot on its way to returning null.
    for (CMGBullet& bullet : manager.m_aBullets)
        EXPECT_EQ(bullet.GetState(), CMGObject::kStateFree);
}

namespace
{

// A mission with the tables below loaded, two ships and the test ball as every model.
class MGObjCollisionTest : public MGObjManagerTest
{
protected:
    // Weapon rows by kind; row 38 is the explosion.
    enum : int32_t
    {
        // These are row numbers, so they have to keep the order of the kind list in SetUp: kDrone
        // is 9 because "TRACKING" is the tenth name there.
        kBullet = 0,
        kMine = 1,
        kHoming = 2,
        kFreeze = 3,
        kInvisible = 4,
        kGroundRocket = 5,
        kBomb = 6,
        kGroundToAir = 7,
        kBarrel = 8,
        kDrone = 9,
        kDot = 10,
        kWeapHook = 11,
        // The first row after the twelve named kinds, an explosion from the padding in SetUp.
        kSpare = 12,
        kBlast = 38,
    };
    // Enemy rows: a hostile worth 100 points, and a friendly.
    enum : int32_t
    {
        kHostile = 0,
        kFriendly = 1,
    };

    void SetUp() override
    {
        MGObjManagerTest::SetUp();
        std::vector<MGWeaponRow> weapons;
        for (const char* kind : {"AIR_TO_AIR", "MINE", "HOMING", "FREEZE", "INVISIBILITY", "GROUND_ROCKET",
                                 "AIR_TO_GROUND", "GROUND_TO_AIR", "BARREL", "TRACKING", "DOT", "A2A_WEAPHOOK"})
            weapons.push_back(Weapon(kind));
        // With 10 hit points a mine outlives the two blows of 2 in the DamageAll test, so its
        // damage can be read back.
        weapons[kMine].hitPoints = 10;
        weapons[kMine].points = 30;
        weapons[kFreeze].valueA = 2.0f;
        weapons[kBarrel].valueA = 100.0f;
        weapons[kHoming].valueA = 100.0f;
        weapons[kDot].valueA = 100.0f;
        // Pads the table until row 38 exists: the twelve kinds fill rows 0 to 11, and rows 12 to
        // 38 become explosions.
        while (weapons.size() <= size_t(kBlast))
            weapons.push_back(Weapon("EXPLOSION"));
        // 40 is less than the 100 hit points FlyingShip gives by default, so a ship survives one
        // blast and its damage can be checked.
        weapons[kBlast].contactDamage = 40;
        weapons[kBlast].hitPoints = 1;
        weapons[kBlast].speed = 0.0f;
        std::vector<MGEnemyRow> enemies{Enemy(1), Enemy(-1)};
        // 5 is exactly the contact damage of a shot, so one hit kills, while two blows of 2 leave
        // the hostile alive at 4 of 5.
        enemies[kHostile].hitPoints = 5;
        PutTables(weapons, enemies);
        Mount();
        // A fatal failure here keeps the test body from running, so no test works on tables that
        // did not load.
        ASSERT_EQ(Manager().LoadParams(), 1);
        GiveShips(2);
    }

    CMGObjManager& Manager() { return Mission().GetObjManager(); }
};

} // namespace

TEST_F(MGObjCollisionTest, EachWeaponKindFillsItsOwnPool)
{
    CMGObjManager& manager = Manager();
    // Tells which pool an object came from by its address: it must lie between the pool's first
    // slot and the one past its last. The pool is taken by reference so that its array size is
    // still known.
    const auto within = [](CMGObject* object, auto& pool)
    { return object >= &pool[0] && object < &pool[0] + std::size(pool); };
    struct Case
    {
        int32_t row;
        std::function<bool(CMGObject*)> pool;
    };
    const Case cases[] = {
        {kBullet, [&](CMGObject* o) { return within(o, manager.m_aBullets); }},
        {kWeapHook, [&](CMGObject* o) { return within(o, manager.m_aBullets); }},
        {kGroundRocket, [&](CMGObject* o) { return within(o, manager.m_aGroundRockets); }},
        {kBomb, [&](CMGObject* o) { return within(o, manager.m_aBombs); }},
        {kGroundToAir, [&](CMGObject* o) { return within(o, manager.m_aGroundToAir); }},
        {kBarrel, [&](CMGObject* o) { return within(o, manager.m_aBarrels); }},
        {kMine, [&](CMGObject* o) { return within(o, manager.m_aMines); }},
        {kHoming, [&](CMGObject* o) { return within(o, manager.m_aHomingMissiles); }},
        {kDrone, [&](CMGObject* o) { return within(o, manager.m_aTrackingDrones); }},
        {kDot, [&](CMGObject* o) { return within(o, manager.m_aDamageOverTime); }},
    };
    for (const Case& c : cases)
    {
        CMGObject* pShot = manager.FireWeapon(c.row, Vector{1.0f, 2.0f, 0.0f}, CMGObject::kTeamPlayer, 3);
        ASSERT_NE(pShot, nullptr) << c.row;
        EXPECT_TRUE(c.pool(pShot)) << c.row;
        EXPECT_TRUE(pShot->IsLive()) << c.row;
        EXPECT_EQ(pShot->GetTeam(), CMGObject::kTeamPlayer) << c.row;
        EXPECT_EQ(pShot->GetTag(), 3) << c.row;
        // The cast holds because the rows listed above make projectiles. The pointers are
        // compared, not the values: a shot refers to the manager's own table entry.
        EXPECT_EQ(static_cast<CMGProjectile*>(pShot)->GetWeaponRow(), manager.GetWeaponParams(c.row)) << c.row;
    }
    // Explosions as weapons and invisibility make nothing; a shot whose model is missing takes no slot.
    EXPECT_EQ(manager.FireWeapon(kSpare, Vector{}, 0, 0), nullptr);
    EXPECT_EQ(manager.FireWeapon(kInvisible, Vector{}, 0, 0), nullptr);
    // Changes the loaded row in place, so row 0 stays without a model for the rest of this test.
    manager.GetWeaponParams(kBullet)->m_sModelName = "mgt_nothere";
    EXPECT_EQ(manager.FireWeapon(kBullet, Vector{}, 0, 0), nullptr);
    int32_t bullets = 0;
    for (CMGBullet& bullet : manager.m_aBullets)
        bullets += bullet.IsLive() ? 1 : 0;
    // The two live bullets are the kBullet and kWeapHook shots of the loop, which share this pool.
    // A third would mean that the shot without a model had kept its slot.
    EXPECT_EQ(bullets, 2);

    // Freeze starts the slow motion once; a second one while it runs changes nothing.
    EXPECT_EQ(manager.FireWeapon(kFreeze, Vector{}, 1, 0), nullptr);
    EXPECT_TRUE(Mission().IsSlowMotionOn());
    // Moves the elapsed time off its start, so that a freeze which restarted the slow motion would
    // show as a changed value.
    Mission().m_fSlowMotionElapsed = 1.0f;
    EXPECT_EQ(manager.FireWeapon(kFreeze, Vector{}, 1, 0), nullptr);
    EXPECT_FLOAT_EQ(Mission().m_fSlowMotionElapsed, 1.0f);
}

TEST_F(MGObjCollisionTest, DamageAllSparesShotsAndOffScreenEnemiesUnlessTold)
{
    CMGObjManager& manager = Manager();
    // The three kamikazes differ in what should spare them: this one is hostile and in view, the
    // next is hostile but far outside the view, and the third is friendly and in view.
    CMGKamikaze* pSeen = manager.SpawnKamikaze(kHostile, Vector{0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 2.0f, 10.0f, 0);
    CMGKamikaze* pUnseen = manager.SpawnKamikaze(kHostile, Vector{0.0f, 300.0f, 0.0f}, 1.0f, 1.0f, 2.0f, 10.0f, 0);
    CMGKamikaze* pFriend = manager.SpawnKamikaze(kFriendly, Vector{5.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 2.0f, 10.0f, 0);
    CMGObject* pBullet = manager.FireWeapon(kBullet, Vector{-5.0f, 0.0f, 0.0f}, 0, 0);
    CMGObject* pMine = manager.FireWeapon(kMine, Vector{-8.0f, 0.0f, 0.0f}, 0, 0);
    CMGObject* pMissile = manager.FireWeapon(kHoming, Vector{-8.0f, 5.0f, 0.0f}, 0, 0);
    CMGPowerUp* pPowerUp = manager.SpawnPowerUp(CResRef("mgt_ball"), Vector{8.0f, 5.0f, 0.0f}, 1);
    // The list type is spelled out because the pointers are of different classes, from which a
    // plain braced list could not deduce one.
    for (CMGObject* object : std::initializer_list<CMGObject*>{pSeen, pUnseen, pFriend, pBullet, pMine, pMissile,
                                                              pPowerUp})
        ASSERT_NE(object, nullptr);

    // The bullet and the missile have one hit point each, so a blow of 2 that reached them would
    // destroy them. The mine is a weapon too, but it is not spared.
    manager.DamageAll(2, 0);
    EXPECT_EQ(pSeen->GetDamage(), 2);
    EXPECT_EQ(pUnseen->GetDamage(), 0);
    EXPECT_EQ(pFriend->GetDamage(), 0);
    EXPECT_TRUE(pBullet->IsLive());
    EXPECT_EQ(pMine->GetDamage(), 2);
    EXPECT_EQ(pMissile->GetDamage(), 0);
    EXPECT_TRUE(pPowerUp->IsLive());

    // With the shots: the off-screen enemy and the bullet take it too; friendlies and missiles never.
    manager.DamageAll(2, 1);
    // Still 2 and not 4, since the first call passed it by.
    EXPECT_EQ(pUnseen->GetDamage(), 2);
    EXPECT_FALSE(pBullet->IsLive());
    EXPECT_EQ(pFriend->GetDamage(), 0);
    EXPECT_EQ(pMissile->GetDamage(), 0);
    EXPECT_TRUE(pPowerUp->IsLive());
    manager.DamageAll(MG_KILL_DAMAGE, 0);
    EXPECT_FALSE(pPowerUp->IsLive());
    EXPECT_TRUE(pFriend->IsLive());

    // The friendly still counts among the living enemies; the kamikaze off screen too while it waits.
    manager.Update(0.0f);
    // The two are pFriend and pUnseen. The last call passed 0 again, so the kill missed the
    // hostile off screen, which stands at 2 of 5, and took pSeen.
    EXPECT_EQ(manager.GetLivingEnemies(), 2);
}

TEST_F(MGObjCollisionTest, AnExplosionTouchingBothShipsHurtsOnlyTheFirst)
{
    CMGPlayerShip& first = FlyingShip(0, Vector{0.0f, 0.0f, 0.0f});
    CMGPlayerShip& second = FlyingShip(1, Vector{0.6f, 0.0f, 0.0f});
    // Placed midway, 0.3 from each ship's centre and so inside both radii of 0.5: only the order
    // of the ships decides who is hurt.
    CMGExplosion* pBlast = Manager().SpawnExplosion(Vector{0.3f, 0.0f, 0.0f}, CMGObject::kTeamHostile, 0);
    ASSERT_NE(pBlast, nullptr);
    EXPECT_EQ(pBlast->GetContactDamage(), 40);
    Manager().ResolveCollisions();
    EXPECT_EQ(first.GetDamage(), 40);
    EXPECT_EQ(second.GetDamage(), 0);
    // Its whole life long: the next frames hurt nobody.
    Manager().ResolveCollisions();
    EXPECT_EQ(first.GetDamage(), 40);
    EXPECT_EQ(second.GetDamage(), 0);

    // A first ship that cannot be hurt leaves the blast to the second.
    CMGExplosion* pSecond = Manager().SpawnExplosion(Vector{0.3f, 0.0f, 0.0f}, CMGObject::kTeamHostile, 0);
    ASSERT_NE(pSecond, nullptr);
    // An invulnerable ship must not use up the blast's single hit, or the second ship would go
    // unharmed.
    first.SetState(CMGObject::kStateInvulnerable);
    Manager().ResolveCollisions();
    // Exactly 40: the new blast landed once, and the spent one at the same spot added nothing.
    EXPECT_EQ(second.GetDamage(), 40);
}

TEST_F(MGObjCollisionTest, HitsScoreForTheShipWhoseShotMadeThemAndHostileShotsHitShips)
{
    // The ships stand 20 units to either side, clear of the enemies on x 0, so that the hits below
    // come from the shots alone.
    CMGPlayerShip& ship = FlyingShip(0, Vector{-20.0f, 0.0f, 0.0f});
    CMGPlayerShip& other = FlyingShip(1, Vector{20.0f, 0.0f, 0.0f});
    CMGObjManager& manager = Manager();
    CMGKamikaze* pEnemy = manager.SpawnKamikaze(kHostile, Vector{0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 2.0f, 10.0f, 0);
    CMGKamikaze* pFriend = manager.SpawnKamikaze(kFriendly, Vector{0.0f, 10.0f, 0.0f}, 1.0f, 1.0f, 2.0f, 10.0f, 0);
    ASSERT_NE(pEnemy, nullptr);
    ASSERT_NE(pFriend, nullptr);

    // The player's shot passes the friendly and destroys the hostile (5 hit points, 5 damage): the ship that
    // fired it gets the row's 100 points, and the enemy's contact damage ends the shot.
    auto* pShot = static_cast<CMGProjectile*>(manager.FireWeapon(kBullet, Vector{0.0f, 10.0f, 0.0f}, 1, 0));
    ASSERT_NE(pShot, nullptr);
    // FireWeapon is given a team and a tag but no ship. The owner set here is what sends the
    // points to this ship rather than to the other one on the same team.
    pShot->SetOwner(&ship, 0);
    manager.ResolveCollisions();
    EXPECT_EQ(pFriend->GetDamage(), 0);
    EXPECT_TRUE(pShot->IsLive());
    // An object's position is that of its model, so moving the model carries the live shot from
    // the friendly to the hostile.
    pShot->GetModel()->SetPosition(0.0f, 0.0f, 0.0f);
    manager.ResolveCollisions();
    EXPECT_FALSE(pEnemy->IsLive());
    EXPECT_FALSE(pShot->IsLive());
    EXPECT_EQ(ship.GetScore(), 100);
    EXPECT_EQ(other.GetScore(), 0);

    // A hostile shot on the second ship: the ship takes the shot's damage, the shot the ship's.
    CMGObject* pHostile = manager.FireWeapon(kBullet, Vector{20.0f, 0.0f, 0.0f}, 0, 0);
    ASSERT_NE(pHostile, nullptr);
    // The ball has no mesh and so gives empty bounds; the radius is set by hand to that of its
    // collision sphere, as FlyingShip does for a ship.
    pHostile->m_fRadius = 0.5f;
    manager.ResolveCollisions();
    EXPECT_EQ(other.GetDamage(), 5);
    // FlyingShip makes ships with contact damage 7, more than the shot's one hit point.
    EXPECT_FALSE(pHostile->IsLive());
    // And one on the friendly, which is on the player's side.
    CMGObject* pAtFriend = manager.FireWeapon(kBullet, Vector{0.0f, 10.0f, 0.0f}, 0, 0);
    ASSERT_NE(pAtFriend, nullptr);
    manager.ResolveCollisions();
    // A friendly keeps the 10 hit points of Enemy(), so it survives the 5 and the damage can be
    // read.
    EXPECT_EQ(pFriend->GetDamage(), 5);
}

TEST_F(MGObjCollisionTest, APowerUpGoesToTheFirstShipThatTouchesIt)
{
    // The power-up lies 0.2 from both ships, within reach of either, so the lower ship index has
    // to decide. One extra life takes the first from 2 to 3.
    CMGPlayerShip& first = FlyingShip(0, Vector{0.0f, 0.0f, 0.0f}, 100, 2);
    CMGPlayerShip& second = FlyingShip(1, Vector{0.4f, 0.0f, 0.0f}, 100, 2);
    CMGPowerUp* pLife = Manager().SpawnPowerUp(CResRef("mgt_ball"), Vector{0.2f, 0.0f, 0.0f}, kMGPowerUpLife);
    ASSERT_NE(pLife, nullptr);
    pLife->m_fRadius = 0.5f;
    Manager().ResolveCollisions();
    EXPECT_EQ(first.GetLives(), 3);
    EXPECT_EQ(second.GetLives(), 2);
    EXPECT_FALSE(pLife->IsLive());
}
