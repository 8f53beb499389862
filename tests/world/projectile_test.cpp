// Projectiles and their flight paths: aiming at launch, straight flights that end at their range, hits on
// placeables and creatures, homing and wandering paths, the endings, and saves that never bring a flight
// back.
#include "world/projectile.h"
#include "world/projectilepath.h"

#include "../creatures/creaturefixture.h"
#include "../creatures/rulesandmodels.h"

#include "base/qorresman.h"
#include "combat/cdtree.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatstyles.h"
#include "combat/styletable.h"
#include "combat/gameeffect.h"
#include "models/gob.h"
#include "scene/animrig.h"
#include "models/modelrecords.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "scene/cdvolume.h"
#include "script/scriptevent.h"
#include "support/archivebuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using creaturetest::ScopedRulesTables;

// A collision tree of one sphere standing at a world point.
struct SphereTree
{
    // The sphere is built from the address of `node`, placed with UpdateWorld and then handed to a
    // tree that owns it. Members are destroyed in reverse order, so `tree` goes before the node
    // its sphere was made from; keep `node` declared first.
    SphereTree(const Vector& at, float radius)
    {
        node.m_vPointA = at;
        node.m_fRadius = radius;
        node.m_fClothRadius = radius;
        CdSphere* pSphere = CreateCdSphere(&node);
        pSphere->UpdateWorld();
        tree = std::make_unique<CCdTree>();
        tree->SetOwnsSinglePart(true);
        tree->BuildUnknownFromPart(pSphere);
    }
    CdSphereNode node;
    std::unique_ptr<CCdTree> tree;
};

// Objects with a body to hit, and a projectile that always stands in a room (the test area has none).
class BodyCreature : public CCreature
{
public:
    CCdTree* GetCollisionTree() override { return m_pBody ? m_pBody->tree.get() : nullptr; }
    std::unique_ptr<SphereTree> m_pBody;
};
class BodyPlaceable : public CArtPlaceable
{
public:
    CCdTree* GetCollisionTree() override { return m_pBody ? m_pBody->tree.get() : nullptr; }
    std::unique_ptr<SphereTree> m_pBody;
};
class RoomedProjectile : public CProjectile
{
public:
    // Puts the projectile in room 0; without this a shot ends at its first update, as the plain
    // CProjectile in the expiry test shows.
    void UpdateRoom() override { SetRoomIndex(0); }
};

// Takes the place of the earlier object maker while a ProjectileTest runs, so that the fixture's
// objects and the projectiles from AllocateProjectile are of the classes above. Other types go to
// the world fixture's maker.
CGameObject* MakeBodyObject(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeCreature: return new BodyCreature;
    case kObjectTypePlaceable: return new BodyPlaceable;
    case kObjectTypeProjectile: return new RoomedProjectile;
    default: return worldtest::MakeWorldObject(type);
    }
}

// Projectile rows: 1 straight, 2 homing, 3 wandering, 4 a type no path knows. Hook row 1 names "hand".
vesktest::TwoDATable ProjectileRows()
{
    // Launch picks a row by its position here. Type and TypeNoTarget agree in each row, so a shot
    // launched without a target has the same type as one with a target.
    vesktest::TwoDATable rows;
    rows.columns = {"Label", "Model", "Sound", "Type", "TypeNoTarget", "SpawnPoint", "TargetPoint", "BeamModel",
                    "TargetEffect"};
    rows.Row({"none", "", "", "0", "0", "0", "0", "", "0"});
    rows.Row({"dart", "", "", "1", "1", "1", "0", "", "0"});
    rows.Row({"seeker", "", "", "2", "2", "1", "1", "", "0"});
    rows.Row({"wisp", "", "", "3", "3", "1", "1", "", "0"});
    rows.Row({"odd", "", "", "9", "9", "0", "0", "", "0"});
    return rows;
}

vesktest::TwoDATable HookRows()
{
    vesktest::TwoDATable rows;
    rows.columns = {"Label", "Hook"};
    rows.Row({"none", ""});
    rows.Row({"hand", "hand"});
    return rows;
}

class ProjectileTest : public creaturetest::CreatureFixture
{
protected:
    // The maker has to be in place before the first object is made, and the tables (10 for
    // projectiles, 25 for hooks) before Load. The projectile list starts with no slots, so
    // AllocateProjectile has to find room itself.
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_previous = SetGameObjectMaker(&MakeBodyObject);
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 2, 0));
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypePlaceable, 1, 0));
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeProjectile, 0, 0));
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        m_rules->Put(10, ProjectileRows());
        m_rules->Put(25, HookRows());
        m_rules->Load();
        m_pShooter = Object<BodyCreature>(kObjectTypeCreature, 0, true);
        m_pTarget = Object<BodyCreature>(kObjectTypeCreature, 1, true);
        m_pPlaceable = Object<BodyPlaceable>(kObjectTypePlaceable, 0, true);
        for (CGameObject* pObject : {static_cast<CGameObject*>(m_pShooter), static_cast<CGameObject*>(m_pTarget),
                                     static_cast<CGameObject*>(m_pPlaceable)})
            pObject->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        m_pShooter->SetPosition(Vector{0.0f, 0.0f, 0.0f}, 0);
        m_pShooter->GetPositional()->SetOrientationVector(Vector{1.0f, 0.0f, 0.0f});
        // The target and the placeable wait 50 behind the shooter, which faces +x, so a straight
        // shot meets them only in a test that moves them.
        m_pTarget->SetPosition(Vector{-50.0f, 0.0f, 0.0f}, 0);
        m_pPlaceable->GetPositional()->SetPosition(Vector{-50.0f, 5.0f, 0.0f});
        // At Launch's default speed of 10, each update carries a straight shot 1 unit; the frame
        // counts in the tests build on this.
        m_app->m_fFrameTime = 0.1f;
    }
    // The tables and the earlier maker go back before the base fixture is torn down; a maker left
    // behind would give later tests these classes.
    void TearDown() override
    {
        m_rules.reset();
        SetGameObjectMaker(m_previous);
        CreatureFixture::TearDown();
    }

    // Takes a shot through the whole launch: slot, shooter, table row, then Activate. By default
    // it has range for 30 updates at the fixture's frame time. A straight shot is aimed here, so
    // its target has to be in position before the call.
    CProjectile* Launch(int32_t row, uint32_t targetId, float speed = 10.0f, float range = 30.0f)
    {
        CProjectile* pProjectile = Campaign().AllocateProjectile();
        EXPECT_NE(pProjectile, nullptr);
        pProjectile->m_idShooter = m_pShooter->GetObjectId();
        EXPECT_EQ(pProjectile->SetupFromTable(row, m_pShooter->GetObjectId(), targetId, speed, range), 1);
        pProjectile->Activate();
        return pProjectile;
    }
    // Null when the first motion is of another kind or there is none, which is how the aiming test
    // checks that row 1 gives a straight path.
    static CProjectileLinePath* Line(CProjectile* pProjectile)
    {
        return dynamic_cast<CProjectileLinePath*>(pProjectile->GetFirstMotion());
    }
    // A small ball for the projectile itself, so that it can touch what it flies through.
    static void GiveVolume(CProjectile* pProjectile, std::unique_ptr<SphereTree>& keep)
    {
        // `keep` owns the ball and the path's own tree only refers to it, as it does not ask for
        // ownership, so `keep` has to outlive the path's collision tests. Line's result is not
        // checked: call this for straight shots only.
        keep = std::make_unique<SphereTree>(Vector{}, 0.1f);
        CdVolume* pBall = keep->tree->GetPart(0);
        auto pTree = std::make_unique<CCdTree>();
        pTree->BuildUnknownFromPart(pBall);
        Line(pProjectile)->m_pCollisionTree = std::move(pTree);
    }
    static bool Lives(uint32_t id) { return GameObjectServices::FindObject(id) != nullptr; }
    static bool Playing(CProjectile* pProjectile, const char* name)
    {
        // Both start at -1, so a name that Find leaves unfilled counts as not playing; so does an
        // animation whose time has reached its length.
        float time = -1.0f;
        float length = -1.0f;
        pProjectile->GetAnimBase()->GetChannels(255)->Find(name, time, length);
        return time >= 0.0f && time < length;
    }
    static void GiveEndings(CProjectile* pProjectile)
    {
        pProjectile->GetAnimBase()->UseCatalogueBody({{"travel01", 1.0f}, {"expire", 0.5f}, {"cessation", 0.5f}});
    }

    GameObjectMaker m_previous = nullptr;
    std::unique_ptr<ScopedRulesTables> m_rules;
    BodyCreature* m_pShooter = nullptr;
    BodyCreature* m_pTarget = nullptr;
    BodyPlaceable* m_pPlaceable = nullptr;
};

TEST_F(ProjectileTest, AStraightShotAimsOnlyAtATargetWellAheadAndFarEnough)
{
    // The shooter faces +x; without a spawn node the shot starts 1.3 above its feet.
    struct Case
    {
        const char* what;
        Vector target;
        bool aimed;
    } cases[] = {
        {"ahead and far", {10.0f, 2.0f, 1.3f}, true},
        {"within 30 degrees but too close (d2 < 6)", {2.0f, 0.5f, 1.3f}, false},
        {"far but 45 degrees off", {10.0f, 10.0f, 1.3f}, false},
    };
    // Both conditions have to hold. (10, 2) is about 11 degrees off at a squared distance of 104
    // and is aimed at; (2, 0.5) is 14 degrees off, but its 4.25 is below 6; (10, 10) is far enough
    // at 200 but too far to the side. The last two shots follow the shooter's facing.
    for (const Case& c : cases)
    {
        m_pTarget->SetPosition(c.target, 0);
        CProjectile* pProjectile = Launch(1, m_pTarget->GetObjectId());
        ASSERT_NE(Line(pProjectile), nullptr) << c.what;
        Vector aim;
        Vector::Normalized(aim, c.target - Vector{0.0f, 0.0f, 1.3f});
        const Vector flight = Line(pProjectile)->m_vDirection;
        const Vector expected = c.aimed ? aim : Vector{1.0f, 0.0f, 0.0f};
        EXPECT_NEAR(flight.x, expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(flight.y, expected.y, 1e-4f) << c.what;
        EXPECT_NEAR(pProjectile->GetPosition().z, 1.3f, 1e-5f) << c.what;
    }
}

TEST_F(ProjectileTest, AStraightPathEndsExactlyWhenItHasFlownItsRange)
{
    // speed × dt per step; the path is done at the step that reaches the range, not one before.
    struct Case
    {
        float speed;
        float dt;
        float range;
        int steps;
    } cases[] = {{10.0f, 0.5f, 25.0f, 5}, {10.0f, 1.0f, 25.0f, 3}, {4.0f, 0.25f, 1.0f, 1}};
    // Range 25 at 5 a step takes 5 steps; at 10 a step the path stands at 10, 20 and 30 and ends
    // on the third; range 1 at 1 a step ends after the first.
    for (const Case& c : cases)
    {
        CProjectileLinePath path;
        path.m_vDirection = Vector{0.0f, 1.0f, 0.0f};
        path.m_fSpeed = c.speed;
        path.m_fRange = c.range;
        int steps = 0;
        while (!path.IsDone() && steps < 100)
        {
            // Step's result tells of an arrival, so it stays false even on the step that uses up
            // the range; IsDone reports that.
            EXPECT_FALSE(path.Step(c.dt));
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << "range " << c.range << " at " << c.speed * c.dt << " a step";
        // The last step is not cut short: with range 25 and 10 a step the path ends at 30.
        EXPECT_FLOAT_EQ(path.GetPosition().y, c.speed * c.dt * float(c.steps));
    }
}

TEST_F(ProjectileTest, APlaceableHitIsPostedToItAndTheShotFliesOnToHitTheCreatureBehind)
{
    // Along +x: the placeable's body at 3, the target's at 6.
    m_pPlaceable->GetPositional()->SetPosition(Vector{3.0f, 0.0f, 1.3f});
    // The bodies are centred 1.3 up, the launch height. With radii 0.4 and 0.1 the shot touches
    // within 0.5 of a centre, so at 1 unit an update it should meet the placeable by the third
    // update and the target by the sixth, inside the 10 frames below.
    m_pPlaceable->m_pBody = std::make_unique<SphereTree>(Vector{3.0f, 0.0f, 1.3f}, 0.4f);
    m_pTarget->SetPosition(Vector{6.0f, 0.0f, 1.3f}, 0);
    m_pTarget->m_pBody = std::make_unique<SphereTree>(Vector{6.0f, 0.0f, 1.3f}, 0.4f);
    CProjectile* pProjectile = Launch(1, m_pTarget->GetObjectId(), 10.0f, 30.0f);
    std::unique_ptr<SphereTree> ball;
    GiveVolume(pProjectile, ball);
    GiveEndings(pProjectile);
    CGameEffect* pCarried = new CGameEffect(1);
    pProjectile->SetHitEffect(pCarried);

    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    ASSERT_NE(pMaster, nullptr);
    pMaster->Clear();
    bool posted = false;
    for (int frame = 0; frame < 10 && pProjectile->m_bFlying != 0; ++frame)
    {
        // Only events added by this update are looked at, so m_bFlying is checked in the same
        // frame as the hit and not after the creature has ended the flight.
        const int32_t before = pMaster->GetEventCount();
        pProjectile->Update();
        for (int32_t i = before; i < pMaster->GetEventCount(); ++i)
        {
            const CAIEventNode* pNode = pMaster->GetEventAt(i);
            const CScriptEvent* pEvent = pNode->m_Payload.PeekScriptEvent();
            if (pNode->m_nObjectId == m_pPlaceable->GetObjectId() && pEvent != nullptr &&
                pEvent->m_nType == CProjectile::kPlaceableHitEventType)
            {
                posted = true;
                EXPECT_EQ(pEvent->GetObject(0), m_pPlaceable->GetObjectId());
                EXPECT_EQ(pNode->m_nCallerId, m_pShooter->GetObjectId());
                EXPECT_EQ(pProjectile->m_bFlying, 1) << "a placeable does not stop the shot";
            }
        }
    }
    EXPECT_TRUE(posted);
    EXPECT_EQ(pProjectile->m_bFlying, 0) << "the creature behind ends the flight";
    EXPECT_EQ(pProjectile->GetHitEffect(), nullptr) << "the carried effect went to the creature";
    EXPECT_EQ(pProjectile->m_bEndedWithoutHit, 0);
    EXPECT_TRUE(Playing(pProjectile, "cessation"));
    EXPECT_EQ(pProjectile->GetFirstMotion(), nullptr);
    pMaster->Clear();
}

TEST_F(ProjectileTest, AShooterThatCanStillFightShootsThroughACreatureOutsideItsFight)
{
    // No combat area holds the two: while the shooter's health is above its minimum the shot flies on.
    m_pShooter->SetHealthBase(200);
    m_pShooter->SetHealth(200);
    m_pTarget->SetPosition(Vector{3.0f, 0.0f, 1.3f}, 0);
    m_pTarget->m_pBody = std::make_unique<SphereTree>(Vector{3.0f, 0.0f, 1.3f}, 0.4f);
    CProjectile* pProjectile = Launch(1, m_pTarget->GetObjectId(), 10.0f, 30.0f);
    std::unique_ptr<SphereTree> ball;
    GiveVolume(pProjectile, ball);
    pProjectile->SetHitEffect(new CGameEffect(1));
    for (int frame = 0; frame < 6; ++frame)
        pProjectile->Update();
    EXPECT_EQ(pProjectile->m_bFlying, 1);
    EXPECT_GT(pProjectile->GetPosition().x, 4.0f) << "past the creature";
    EXPECT_NE(pProjectile->GetHitEffect(), nullptr) << "nothing was applied";
}

TEST_F(ProjectileTest, AFlightThatEndsWithoutAHitExpiresAndThenDeletesItself)
{
    // Out of range without touching anything: "expire", and once it has played the slot goes back.
    CProjectile* pProjectile = Launch(1, kInvalidObjectId, 10.0f, 1.5f);
    GiveEndings(pProjectile);
    const uint32_t id = pProjectile->GetObjectId();
    // Range 1.5 at 1 unit an update: the first leaves the shot at 1, still flying, and the second
    // takes it to 2 and ends it.
    pProjectile->Update();
    EXPECT_EQ(pProjectile->m_bFlying, 1);
    pProjectile->Update();
    EXPECT_EQ(pProjectile->m_bFlying, 0);
    EXPECT_EQ(pProjectile->m_bEndedWithoutHit, 1);
    EXPECT_TRUE(Playing(pProjectile, "expire"));
    pProjectile->Update();
    EXPECT_TRUE(Lives(id)) << "waits for the ending animation";
    // Ten more updates make 1 second, twice the length that GiveEndings gives "expire".
    for (int frame = 0; frame < 10; ++frame)
        pProjectile->Update();
    EXPECT_FALSE(Lives(id));

    // A row no path knows, and a shot outside every room, end at their first update.
    for (int32_t row : {4})
    {
        // Type 9 gives no path, so the shot has no motion and its first update ends it.
        CProjectile* pOdd = Launch(row, m_pTarget->GetObjectId());
        EXPECT_EQ(pOdd->GetFirstMotion(), nullptr);
        pOdd->Update();
        EXPECT_EQ(pOdd->m_bFlying, 0);
        EXPECT_EQ(pOdd->m_bEndedWithoutHit, 1);
    }
    // A plain CProjectile, not the roomed one: row 1 is a valid straight shot, so the ending comes
    // from the missing room alone.
    CProjectile plain;
    plain.SetupFromTable(1, m_pShooter->GetObjectId(), kInvalidObjectId, 10.0f, 30.0f);
    plain.Activate();
    plain.Update();
    EXPECT_EQ(plain.m_bFlying, 0) << "no room under it: ended";
    EXPECT_EQ(plain.m_bEndedWithoutHit, 1);
}

TEST_F(ProjectileTest, AHomingPathWhoseTargetHasNoNodeArrivesAtOnce)
{
    CProjectileHomingPath path;
    path.m_idTarget = m_pTarget->GetObjectId();
    path.m_nTargetHookRow = 1;
    path.m_fSpeed = 1.0f;
    path.SetPosition(Vector{1.0f, 2.0f, 3.0f});
    // True means arrived, and the target's id is reported as the hit although there is no "hand"
    // node to fly to.
    EXPECT_TRUE(path.Step(0.1f)) << "a target without a model";
    EXPECT_EQ(path.GetHitId(), m_pTarget->GetObjectId());
    path.m_idTarget = kInvalidObjectId;
    EXPECT_TRUE(path.Step(0.1f)) << "no target at all";
    EXPECT_FLOAT_EQ(path.GetPosition().x, 1.0f) << "it does not move";

    // Launched, a seeker whose target is gone ends its flight instead of hanging in the air for good.
    CProjectile* pProjectile = Campaign().AllocateProjectile();
    pProjectile->m_idShooter = m_pShooter->GetObjectId();
    // The path is built by hand, without SetupFromTable, to be sure of a homing path with no
    // target. Arriving at nobody is not a hit, so m_bEndedWithoutHit has to be 1.
    auto* pSeeker = new CProjectileHomingPath();
    pSeeker->m_idTarget = kInvalidObjectId;
    pSeeker->m_pProjectile = pProjectile;
    pProjectile->AddMotion(pSeeker);
    pProjectile->Activate();
    pProjectile->Update();
    EXPECT_EQ(pProjectile->m_bFlying, 0);
    EXPECT_EQ(pProjectile->m_bEndedWithoutHit, 1);
}

TEST_F(ProjectileTest, AWanderingPathMovesTheSameWayWhateverTheFrameTimeAndOnlyArrivesOnceWandering)
{
    const Vector target{20.0f, 0.0f, 0.0f};
    auto fly = [&](float dt, int frames)
    {
        // Seeded anew for each flight, so that the random numbers are the same and two flights can
        // differ by dt alone.
        crt::srand(7);
        auto pPath = std::make_unique<CProjectileWanderPath>();
        pPath->m_fSpeed = 0.5f;
        pPath->SetPosition(Vector{});
        for (int i = 0; i < frames; ++i)
            pPath->MoveToward(target, dt);
        return pPath;
    };
    // The frame times differ by a factor of 50, so a path that scaled its movement by dt would end
    // far apart. It moves by the call, and the same number of calls must give the same point.
    for (int frames : {1, 5, 40})
    {
        const auto slow = fly(0.5f, frames);
        const auto fast = fly(0.01f, frames);
        EXPECT_FLOAT_EQ(slow->GetPosition().x, fast->GetPosition().x) << frames << " frames";
        EXPECT_FLOAT_EQ(slow->GetPosition().y, fast->GetPosition().y) << frames << " frames";
        EXPECT_FLOAT_EQ(slow->GetPosition().z, fast->GetPosition().z) << frames << " frames";
    }
    const auto first = fly(0.1f, 1);
    EXPECT_GT(first->GetPosition().x, 0.0f) << "it heads for the target";
    EXPECT_EQ(first->m_bWandering, 0);
    // Asking about the path's own position takes distance out of the question, so the phase
    // decides: false after 1 call, true after 60.
    EXPECT_FALSE(first->IsAtTarget(first->GetPosition())) << "no arrival while opening, even on the spot";
    auto later = fly(0.1f, 60);
    ASSERT_EQ(later->m_bWandering, 1) << "the corkscrew has closed by now";
    EXPECT_TRUE(later->IsAtTarget(later->GetPosition()));
}

TEST_F(ProjectileTest, AnAreaSavedWithAProjectileInFlightLoadsWithoutIt)
{
    CProjectile* pProjectile = Launch(1, m_pTarget->GetObjectId());
    pProjectile->m_nSpellRow = 2;
    pProjectile->m_vDesiredPosition = Vector{1.0f, 2.0f, 3.0f};
    const uint32_t id = pProjectile->GetObjectId();
    const vesktest::Bytes image = SaveAreaImage();
    ASSERT_TRUE(LoadAreaImage(image));
    EXPECT_FALSE(Lives(id));
    // The slots may stay, but the load has to leave each one empty. The count is checked to be
    // above 0 because a loop over no slots would prove nothing.
    const uint32_t slots = Campaign().GetSlotCount(kObjectTypeProjectile);
    EXPECT_GT(slots, 0u);
    for (uint32_t slot = 0; slot < slots; ++slot)
        EXPECT_EQ(Campaign().GetLiveObjectAt(kObjectTypeProjectile, slot), nullptr) << "slot " << slot;
}
TEST_F(ProjectileTest, AStyleImageLockIsReleasedWhetherTheShotIsDeactivatedOrOnlyRemoved)
{
    // Style 0's animation image, locked while a shot of that style flies.
    vesktest::WriteFile(m_dir.Join("Data/pstyle.rim"), vesktest::BuildResourceImage({{"blob", 10, "x"}}));
    ASSERT_EQ(g_pResMan->AddResourceImage("HD0:Data\\pstyle", 0, 1), 1);
    // Uses the combat manager that is already there, or makes one for this test; its style table
    // has to name the image of style 0 before a shot is set up.
    CCombat* pPrevious = CCombatAI::GetCombatManager();
    std::unique_ptr<CCombat> pOwn;
    if (pPrevious == nullptr)
    {
        pOwn = std::make_unique<CCombat>();
        pOwn->Initialize();
    }
    CCombat* pCombat = CCombatAI::GetCombatManager();
    ASSERT_NE(pCombat, nullptr);
    CStyleTableEntry entry;
    entry.m_cFirstResImage = CResRef("pstyle");
    pCombat->GetStyles()->GetStyleTable()->SetEntry(0, std::move(entry));
    const int32_t locked = g_pResMan->GetLockedImageCount();

    // The style index has to be set before SetupFromTable, which takes the lock. There is no
    // Activate call, so the lock comes with the set-up and must be given back even by a shot that
    // was not activated.
    auto launchOfStyle = [&]()
    {
        CProjectile* pProjectile = Campaign().AllocateProjectile();
        pProjectile->m_nStyleIndex = 0;
        pProjectile->m_nMoveIndex = 3;
        EXPECT_EQ(pProjectile->SetupFromTable(1, m_pShooter->GetObjectId(), kInvalidObjectId, 10.0f, 30.0f), 1);
        EXPECT_EQ(pProjectile->m_bImageLocked, 1);
        EXPECT_EQ(g_pResMan->GetLockedImageCount(), locked + 1);
        return pProjectile;
    };
    // Deleted the usual way (deactivated), and taken out of play by its slot's reuse without it.
    Campaign().DeleteObject(launchOfStyle()->GetObjectId());
    EXPECT_EQ(g_pResMan->GetLockedImageCount(), locked);
    CProjectile* pRemoved = launchOfStyle();
    pRemoved->Remove();
    EXPECT_EQ(g_pResMan->GetLockedImageCount(), locked) << "a removed shot keeps no image locked";
    EXPECT_EQ(pRemoved->m_bImageLocked, 0);
    EXPECT_EQ(pRemoved->m_nStyleIndex, -1);

    // The test's own manager goes first and the earlier one, null in that case, is set afterwards,
    // so that nothing is left pointing at the destroyed one.
    if (pOwn != nullptr)
        pOwn.reset();
    CCombatAI::SetCombatManager(pPrevious);
    g_pResMan->ReleaseResourceImage("HD0:Data\\pstyle");
}
} // namespace

TEST(ProjectileBeam, ABeamTurnsItsLengthTowardsThePointAndIsScaledToReachIt)
{
    struct Case
    {
        Vector to;
        float modelLength;
        float scale;
        const char* what;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 7.0f}, 2.0f, 2.0f, "straight up, a model two units long"},
        {{5.0f, 2.0f, 3.0f}, 0.0f, 4.0f, "sideways, a model with no length counts as one unit"},
        {{1.0f, -1.0f, -1.0f}, 0.5f, 10.0f, "down and back"},
    };
    // From (1, 2, 3) the points are 4, 4 and 5 units away; divided by the lengths 2, 1 and 0.5
    // this gives the scales 2, 4 and 10.
    for (const Case& c : cases)
    {
        vesktest::AnimRig rig;
        Gob& beam = *rig.gob;
        beam.SetPosition(1.0f, 2.0f, 3.0f);
        CProjectile::StretchBeam(beam, c.to, c.modelLength);
        EXPECT_NEAR(beam.GetScale(), c.scale, 1e-4f) << c.what;
        // The beam's far end, its z axis scaled by its length, lands on the point.
        Vector axis;
        Quaternion::GetZAxis(beam.GetOrientation(), axis);
        // Lengths up to 0.01 count as 1, the same rule the expected scale of the second case rests
        // on.
        const float reach = beam.GetScale() * (c.modelLength > 0.01f ? c.modelLength : 1.0f);
        const Vector end = beam.GetPosition() + axis * reach;
        EXPECT_NEAR(end.x, c.to.x, 1e-3f) << c.what;
        EXPECT_NEAR(end.y, c.to.y, 1e-3f) << c.what;
        EXPECT_NEAR(end.z, c.to.z, 1e-3f) << c.what;
    }
    // A point on top of the beam leaves it as it is.
    vesktest::AnimRig rig;
    Gob& beam = *rig.gob;
    beam.SetPosition(1.0f, 2.0f, 3.0f);
    // A scale other than 1 makes a change visible: at distance 0 there is no direction to turn to,
    // and a computed scale would be 0.
    beam.SetScale(3.0f, false);
    CProjectile::StretchBeam(beam, Vector{1.0f, 2.0f, 3.0f}, 1.0f);
    EXPECT_FLOAT_EQ(beam.GetScale(), 3.0f);
}
