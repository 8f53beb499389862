// The creature's per-frame update: running bookkeeping, a fighter that keeps turning to its target, the head
// near the camera following the facing target, healing from chi and the delayed face.
#include "creaturefixture.h"
#include "objects/gameobject_ai.h"
#include "story/interpolator.h"
#include "objects/iapplication.h"

#include "riganimbase.h"

#include "combat/combatai.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/pushrecord.h"
#include "combat/styletable.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "models/gob.h"
#include "objects/aimaster.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "scene/camera.h"
#include "scene/lookat.h"
#include "script/scriptevent.h"
#include "world/room.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"
#include "writers/walkmeshwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Puts an entry that plays into the queue's ring without starting anything.
void HoldQueue(CCombatAnimQueue& queue, int32_t animation)
{
    // The entry goes straight into the ring, so no animation starts on the creature, yet the queue
    // then reports IsBusy(). Tests use this to stand for a queue at work; the animation number
    // just tells entries apart.
    CAnimQueueEntry entry;
    entry.m_nAnimation = animation;
    entry.m_nKind = CCombatAnimQueue::kKindPause;
    queue.GetRing().Insert(entry);
}
using creaturetest::CreatureFixture;

class CreatureUpdateTest : public CreatureFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the tables and the room below are added to what it
        // builds; TearDown() works in the opposite order and calls the base last.
        CreatureFixture::SetUp();
        InstallTables(PlainAnimations());
        // Static, so it holds for every creature in the process until TearDown() takes it back.
        // Tests that need another step length assign it again after this.
        CCreature::s_fFrameTimeOverride = 0.1f;
        // Flat ground, so that creatures stand in a room (the update stops early for those outside rooms).
        auto geometry = std::make_shared<CRoomModelGeometry>();
        const veskwriters::Bytes bytes =
            veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(-10, -10, 20, 20, 0.0f, 10, 10, 1, 15));
        // The mesh is written as bytes and parsed back, so the room gets its ground through the
        // same parser as stored data.
        geometry->m_Data.Parse(bytes.data(), bytes.size());
        auto room = std::make_unique<CRoom>(CQorString("ground"));
        room->SetWalkMeshModel(geometry);
        // Runs after the walk mesh is set and before the room joins the area, so the area receives
        // a room whose bounds already match its ground.
        room->ComputeBounds();
        room->SetModelState(true, CRoom::kModelLoaded);
        // The area takes ownership here; the local pointer is null afterwards, which is why every
        // setting on the room comes before this line.
        Area()->AddRoom(std::move(room));
    }
    void TearDown() override
    {
        // These three are shared by the whole process and would leak into the next test. The frame
        // time needs a negative value to be out of use, because 0 is a real setting: the wind test
        // uses it for a frame of no length.
        CCreature::s_fFrameTimeOverride = -1.0f;
        CStyleTable::Shared().Clear();
        CCrustEffect::ClearAll();
        CreatureFixture::TearDown();
    }

    CCreature* ActiveCreature(uint32_t index)
    {
        // Activation does more than set the active flag: later tests rely on it for the default
        // style, the fighter shapes and the push record. Tests that bring their own animation base
        // make the creature with Object<> instead.
        CCreature* pCreature = ModelledCreature(index);
        pCreature->Activate();
        return pCreature;
    }
};

TEST_F(CreatureUpdateTest, RunningFeedsItsAccumulatorASprintFourTimesOverAndAStopClearsItAfterAFifthOfASecond)
{
    CCreature* pCreature = ActiveCreature(0);
    struct Step
    {
        int32_t animation;
        int32_t frames;
        float accumulated;
    };
    // 270 is the sprint; 4, 269 and 6 count plainly; 0 is standing still.
    const Step steps[] = {{270, 10, 4.0f}, {4, 2, 4.2f}, {269, 1, 4.3f}, {6, 1, 4.4f}, {0, 2, 4.4f}, {0, 1, 0.0f}};
    // One creature goes through all the steps, so each expected value includes the rows before it
    // and the rows cannot be reordered or dropped singly.
    for (const Step& step : steps)
    {
        for (int32_t frame = 0; frame < step.frames; ++frame)
        {
            // Set again before each update, so that the step's animation is what the update sees
            // whatever the previous one did to the controller.
            pCreature->GetAnimController().SetCurrent(step.animation);
            pCreature->Update();
        }
        EXPECT_NEAR(pCreature->m_fRunTimeAccum, step.accumulated, 1e-4f) << "after animation " << step.animation;
    }
}

TEST_F(CreatureUpdateTest, APlayerWhoseRunStopsInAFightLetsGoOfTheStickPaceAndFacesItsTarget)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    CCreature* pFoe = ActiveCreature(0);
    pFoe->SetPosition(Vector{5, 0, 0}, 0);
    // The player gets a body that knows two animations by name, two seconds long each, so the
    // animation side of the update has something to work with without a real model.
    pPlayer->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    pPlayer->GetAnimBase()->UseCatalogueBody({{"a0", 2.0f}, {"a4", 2.0f}});
    pPlayer->SetPosition(Vector{0, 0, 0}, 0);
    // The player looks along y while the foe stands along x. The facing's x component thus goes
    // from 0 to 1 when the turn happens and cannot pass by accident.
    pPlayer->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    pPlayer->SetCurrentTargetId(pFoe->GetObjectId());
    pPlayer->m_bInCombat = 1;
    // Status 93 is put on by hand; the test watches for the moment when the stop takes it away.
    pPlayer->SetStatus(93, 1, -1, 2.0f);
    pPlayer->GetAnimController().SetCurrent(4);
    // One running frame puts 0.1 into the accumulator. Without it there would be no run to end,
    // and the stop below would have nothing to clear.
    pPlayer->Update();
    pPlayer->GetAnimController().SetCurrent(0);
    // Two standing frames are 0.2 s, which is the limit itself and not yet past it. The third
    // update, after the loop, crosses it and does everything at once: the status goes, the player
    // turns and the accumulator is cleared.
    for (int frame = 0; frame < 2; ++frame)
        pPlayer->Update();
    EXPECT_TRUE(pPlayer->HasStatus(93)) << "0.2 s is not yet past";
    pPlayer->Update();
    EXPECT_FALSE(pPlayer->HasStatus(93));
    EXPECT_NEAR(pPlayer->m_vTargetFacing.x, 1.0f, 1e-4f) << "turned to the target";
    EXPECT_FLOAT_EQ(pPlayer->m_fRunTimeAccum, 0.0f);
}

// Combat services whose targeting step leaves every target as the test set it.
struct KeptTargets : ICombatServices
{
    // Installed for as long as the object lives, so a test declares it before its first Update().
    // The destructor sets null and does not restore an earlier service, so two such objects must
    // not overlap.
    KeptTargets() { SetCombatServices(this); }
    ~KeptTargets() override { SetCombatServices(nullptr); }
    void UpdateTargeting(CCreature&) override {}
};

TEST_F(CreatureUpdateTest, AFighterThatIsTurningKeepsTurningToItsTargetAndOnlyInAFight)
{
    // The foe need not be hostile for the turn.
    KeptTargets kept;
    CCreature* pFighter = ActiveCreature(0);
    CCreature* pFoe = ActiveCreature(1);
    pFighter->SetPosition(Vector{0, 0, 0}, 0);
    pFoe->SetPosition(Vector{-4, 0, 0}, 0);
    // The target is written directly into the targeting record. This holds through Update()
    // because the installed service's targeting step is empty.
    pFighter->m_Targeting.SetTargetId(pFoe->GetObjectId());
    // Both passes start from facing (0, 1, 0) with the foe at x = -4. Out of combat x stays 0; in
    // combat the direction to the foe is (-1, 0, 0), so x becomes -1.
    for (const int32_t inCombat : {0, 1})
    {
        pFighter->m_vTargetFacing = Vector{0, 1, 0};
        pFighter->m_bInCombat = inCombat;
        // Set anew in each pass, so that the second does not depend on what the first update left
        // of the status.
        pFighter->SetStatus(44, 1, -1, 2.0f);
        pFighter->Update();
        EXPECT_NEAR(pFighter->m_vTargetFacing.x, inCombat != 0 ? -1.0f : 0.0f, 1e-4f) << "in combat " << inCombat;
    }
    // A target deleted meanwhile is no target: the fighter keeps its facing.
    pFighter->m_vTargetFacing = Vector{0, 1, 0};
    // After this pFoe points to a destroyed object and must not be used. The fighter's targeting
    // still holds the old id, so the update has to cope with an id that no longer resolves.
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(pFoe->GetObjectId()), OBJECT_LOOKUP_FOUND);
    pFighter->SetStatus(44, 1, -1, 2.0f);
    pFighter->Update();
    // The fighter is still in combat from the last pass and has status 44 again, so the missing
    // target is what leaves y at 1.
    EXPECT_NEAR(pFighter->m_vTargetFacing.y, 1.0f, 1e-4f);
}

using vesktest::RigAnimBase;

TEST_F(CreatureUpdateTest, NearTheCameraTheHeadFollowsTheFacingTargetFromAfarAndTheBodyTurnsWhereTheHeadCannot)
{
    CCreature* pWatcher = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pTarget = Object<CCreature>(kObjectTypeCreature, 1, true);
    // Both creatures need a real rig here: the watcher for a head bone to steer, the target as
    // something to look at.
    pTarget->SetAnimBase(std::make_unique<RigAnimBase>());
    pTarget->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    pWatcher->SetAnimBase(std::make_unique<RigAnimBase>());
    // The rig has a bone of this name, which serves as the head.
    pWatcher->m_sHeadBoneName = "arm";
    pWatcher->SetPosition(Vector{0, 0, 0}, 0);
    pWatcher->GetPositional()->SetOrientationVector(Vector{1, 0, 0});
    CCreatureAppearance& appearance = pWatcher->GetAppearance();
    appearance.m_nHeadTrack = 1;
    // The arcs decide who turns. A target at (8, 1, 0) is about 7 degrees off the forward
    // direction x and well inside 60; one at (-6, 0, 0) is 180 degrees off, so the body has to
    // turn.
    appearance.m_fHeadArcH = 60.0f;
    appearance.m_fHeadArcV = 30.0f;
    // A released controller can remain on the model, so a non-null pointer alone does not mean
    // that the head is tracking; both conditions are needed.
    const auto tracking = [&] {
        const LookAtController* pLook = pWatcher->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)->m_pLookAt;
        return pLook != nullptr && !pLook->IsReleased();
    };
    struct Case
    {
        const char* what;
        Vector target;
        Vector camera;
        int32_t inCombat;
        bool tracks;
        float facingX;
    };
    // The camera at (-3, 0, 2) is about 3.6 from the watcher, which counts as near; the one at
    // (10, 0, 0) is far. The last two rows differ only in the fight flag: out of a fight a far
    // camera releases the head, in a fight the step is skipped and the tracking stays.
    const Case cases[] = {
        {"ahead, beyond the 4 units a head picks by itself", {8, 1, 0}, {-3, 0, 2}, 0, true, 1.0f},
        {"behind: the body turns instead", {-6, 0, 0}, {-3, 0, 2}, 0, false, -1.0f},
        {"camera 10 away", {8, 1, 0}, {10, 0, 0}, 0, false, 1.0f},
        {"in a fight the step leaves the head alone", {8, 1, 0}, {10, 0, 0}, 1, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Tracking to begin with, so that a release shows.
        pWatcher->m_bInCombat = 0;
        // Two units ahead is within the limit of 4 passed to LookAtObject() below, so the head
        // takes the target. The case's own position, which may be farther away, comes only after
        // tracking has begun.
        pTarget->SetPosition(Vector{2, 0, 0}, 0);
        Campaign().GetCamera()->SetPosition(Vector{-3, 0, 2});
        ASSERT_EQ(pWatcher->LookAtObject(pTarget->GetObjectId(), 4.0f, 0), 1);
        pWatcher->GetAI()->FaceObject(pTarget->GetObjectId());
        // Reset after FaceObject(), so that any change of facing found below was made by the step
        // under test.
        pWatcher->m_vTargetFacing = Vector{1, 0, 0};

        pTarget->SetPosition(c.target, 0);
        Campaign().GetCamera()->SetPosition(c.camera);
        pWatcher->m_bInCombat = c.inCombat;
        // Called directly and not through Update(), so nothing else in the frame can move the head
        // or the facing.
        pWatcher->UpdateHeadTrackingNearCamera();
        EXPECT_EQ(tracking(), c.tracks);
        EXPECT_NEAR(pWatcher->m_vTargetFacing.x, c.facingX, 1e-4f);
        // The lock stays in all four cases: releasing the head, or turning the body instead, does
        // not give up the facing target.
        EXPECT_EQ(pWatcher->GetAI()->GetLockOnTarget(), pTarget->GetObjectId());
    }

    // A facing target deleted meanwhile resolves to nothing: the lock goes and the head lets go.
    pWatcher->m_bInCombat = 0;
    Campaign().GetCamera()->SetPosition(Vector{-3, 0, 2});
    pTarget->SetPosition(Vector{2, 0, 0}, 0);
    pWatcher->GetAI()->FaceObject(pTarget->GetObjectId());
    // There is no new LookAtObject() call here. The head is still tracking because the last case,
    // the one in a fight, left it alone; if the cases are reordered so that a releasing one comes
    // last, this assertion stops the test.
    ASSERT_TRUE(tracking());
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(pTarget->GetObjectId()), OBJECT_LOOKUP_FOUND);
    // The lock still holds the id of the deleted object at this point. The step finds that it
    // resolves to nothing, clears the lock to kInvalidObjectId and releases the head in the same
    // call.
    pWatcher->UpdateHeadTrackingNearCamera();
    EXPECT_FALSE(tracking());
    EXPECT_EQ(pWatcher->GetAI()->GetLockOnTarget(), kInvalidObjectId);
}

TEST_F(CreatureUpdateTest, AHenchmanInTheCamerasSightOfThePlayerFadesStepsAsideWhenThePlayerIsCloseAndFadesBack)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    CCreature* pHenchman = Object<CCreature>(kObjectTypeCreature, 0, true);
    pHenchman->SetAnimBase(std::make_unique<RigAnimBase>());
    Gob* pBody = pHenchman->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    pHenchman->m_fPersonalRadius = 1.0f;
    Campaign().GetCamera()->SetPosition(Vector{0, 0, 0});
    // With the camera at the origin and the player at x = 10, the line of sight is the x axis. The
    // henchman at (5, 0.5, 0) stands between them, 0.5 off the line and so within its radius of 1.
    pPlayer->GetPositional()->SetPosition(Vector{10, 0, 0});
    pHenchman->GetPositional()->SetPosition(Vector{5, 0.5f, 0});

    // 0.5 from the line of sight with a radius of 1: 0.4 + 0.25 × (1 − 0.4).
    pHenchman->UpdateCameraFade();
    EXPECT_NEAR(pBody->GetModAlpha(), 0.55f, 1e-5f);
    EXPECT_EQ(pHenchman->GetAI()->GetQueuedActionCount(), 0) << "the player is far";

    // The player moves to about 0.7 from the henchman but stays behind it as seen from the camera,
    // so the fade still applies and only the closeness is new.
    pPlayer->GetPositional()->SetPosition(Vector{5.5f, 0, 0});
    pHenchman->UpdateCameraFade();
    EXPECT_EQ(pHenchman->GetAI()->GetCurrentAction(), AI_ACTION_PLAY_ANIMATION) << "it steps aside";
    // The count is taken after the first sidestep and compared after another call, because the
    // step runs every frame and would otherwise pile up one animation per frame while the player
    // stays close.
    const int32_t queued = pHenchman->GetAI()->GetQueuedActionCount();
    pHenchman->UpdateCameraFade();
    EXPECT_EQ(pHenchman->GetAI()->GetQueuedActionCount(), queued) << "once while it plays";

    // Out of the line it fades back to its own alpha.
    pHenchman->GetPositional()->SetPosition(Vector{5, 3, 0});
    pHenchman->UpdateCameraFade();
    EXPECT_EQ(pHenchman->m_bFadeRestoring, 1);
    IApplication* pApp = GameObjectServices::GetApplication();
    // The way back is an interpolation run by the application, not by UpdateCameraFade(). One step
    // of a full second carries it to its end, which is what the alpha of 1 below relies on.
    if (CInterpolatorList* pList = pApp != nullptr ? pApp->GetRunningInterpolators() : nullptr)
        UpdateRunningInterpolators(*pList, 1.0f);
    EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 1.0f);
    // The restoring flag outlasts the interpolation; the next call sees that the fade has ended
    // and clears it. Until then the flag marks a fade back that is under way.
    pHenchman->UpdateCameraFade();
    EXPECT_EQ(pHenchman->m_bFadeRestoring, 0);

    // A henchman meant to be faint already does not fade further.
    pHenchman->m_fDestAlpha = 0.4f;
    pHenchman->GetPositional()->SetPosition(Vector{5, 0.5f, 0});
    pHenchman->UpdateCameraFade();
    EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 1.0f);
}

// The creature's only style, current, heals at that pace for that chi.
void GiveHealingStyle(CCreature* pCreature, float healSpeed, float chiCost)
{
    auto style = std::make_unique<CStyleDescriptor>();
    style->m_nStyleId = 3;
    style->m_fHealSpeed = healSpeed;
    style->m_fChiHealCost = chiCost;
    // Any styles the creature had are dropped first, so that index 0 and id 3, set below, name the
    // same entry. The two must agree, as the current style is held both ways.
    pCreature->m_lstStyles.clear();
    pCreature->m_lstStyles.push_back(std::move(style));
    pCreature->m_nCurrentStyleIndex = 0;
    pCreature->m_nCurrentStyleId = 3;
}

TEST_F(CreatureUpdateTest, HealingTurnsChiIntoHealthAtTheStylesPaceAndStopsWhenTheChiRunsOut)
{
    UseCrustTable();
    CCreature* pCreature = ActiveCreature(0);
    // The heal speed is a percentage of the health base per second and the cost is chi per point
    // of health. With a base of 100 this is 10 health a second for 5 chi.
    GiveHealingStyle(pCreature, 10.0f, 0.5f);
    pCreature->SetHealthBase(100);
    pCreature->SetChiBase(100);
    pCreature->SetHealth(50);
    pCreature->SetChi(20.0f);
    // Status 5 is the state of healing; UpdateHealing() is driven by it and takes it away itself
    // when the chi is gone.
    pCreature->SetStatus(5, 1, -1, 2.0f);
    // 100 × 10 % a second, for a tenth of a second: 1 health for half a chi; a point is paid once both reach 1.
    pCreature->UpdateHealing();
    EXPECT_EQ(pCreature->GetHealth(), 50) << "half a chi is not yet a point";
    // The second call brings the accumulators to 2 health and 1 chi. Both have reached a whole
    // point, so health goes from 50 to 52 and chi from 20 to 19.
    pCreature->UpdateHealing();
    EXPECT_EQ(pCreature->GetHealth(), 52);
    EXPECT_FLOAT_EQ(pCreature->GetChi(), 19.0f);
    EXPECT_NE(CCrustEffect::Find(pCreature->GetObjectId(), 10), nullptr) << "the healing crust shows";

    // Short of chi: 3 chi where the step wants 5 for 10 health heals floor(3 × 10 / 5) = 6.
    CCreature::s_fFrameTimeOverride = 1.0f;
    // Both accumulators are emptied so that no fraction from the earlier steps enters the sum.
    // Health then goes from 52 to exactly 58.
    pCreature->m_fHealAccumHealth = 0.0f;
    pCreature->m_fHealAccumChi = 0.0f;
    pCreature->SetChi(3.0f);
    pCreature->UpdateHealing();
    EXPECT_EQ(pCreature->GetHealth(), 58);
    EXPECT_FLOAT_EQ(pCreature->GetChi(), 0.0f);

    // Out of chi in a fight: healing stops with the warning crust; without status 5 the healing crust ends.
    pCreature->m_bInCombat = 1;
    // This call ends healing by removing status 5 and showing crust 180. The healing crust is
    // dealt with one call later, when the step finds the status missing, hence the second call
    // below.
    pCreature->UpdateHealing();
    EXPECT_FALSE(pCreature->HasStatus(5));
    EXPECT_EQ(pCreature->GetHealth(), 58);
    EXPECT_NE(CCrustEffect::Find(pCreature->GetObjectId(), 180), nullptr);
    pCreature->UpdateHealing();
    EXPECT_EQ(pCreature->m_bHealCrust, 0);
}

TEST_F(CreatureUpdateTest, ThePlayersHealingReachesItsActiveHenchmanUnlessItIsDeadOrWhole)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    GiveHealingStyle(pPlayer, 10.0f, 1.0f);
    CCreature* pHenchman = ActiveCreature(0);
    pHenchman->SetHealthBase(100);
    // The henchman is found through the slot array and the active index together: slot 0 holds the
    // id and index 0 selects it.
    pPlayer->m_aHenchmen[0] = pHenchman->GetObjectId();
    pPlayer->m_nActiveHenchman = 0;
    pPlayer->SetHealthBase(100);
    pPlayer->SetChiBase(100);
    struct Case
    {
        const char* what;
        int32_t henchmanHealth;
        bool dead;
        int32_t expected;
    };
    // Each step is worth 100 × 10 % × 0.2 s = 2 health. The player goes from 50 to 52 in every
    // row, while the henchman gains the same 2 only when it is alive and below its base: 40
    // becomes 42, 100 stays and the dead one keeps 40.
    const Case cases[] = {{"hurt", 40, false, 42}, {"whole", 100, false, 100}, {"dead", 40, true, 40}};
    CCreature::s_fFrameTimeOverride = 0.2f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pHenchman->SetStatus(CCreature::kStatusDead, c.dead ? 1 : 0, -1, 2.0f);
        pHenchman->SetHealth(c.henchmanHealth);
        pPlayer->SetHealth(50);
        pPlayer->SetChi(50.0f);
        // With the accumulators at 0 each row pays out the same 2 points; a remainder from the row
        // before would shift the result.
        pPlayer->m_fHealAccumHealth = 0.0f;
        pPlayer->m_fHealAccumChi = 0.0f;
        pPlayer->SetStatus(5, 1, -1, 2.0f);
        pPlayer->UpdateHealing();
        EXPECT_EQ(pPlayer->GetHealth(), 52);
        EXPECT_EQ(pHenchman->GetHealth(), c.expected);
    }
    // A henchman deleted meanwhile is simply not healed.
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(pHenchman->GetObjectId()), OBJECT_LOOKUP_FOUND);
    // The slot still holds the deleted henchman's id. The player, left at 52 with status 5 and chi
    // to spare by the last row, heals its own 2 points to 54 all the same.
    pPlayer->UpdateHealing();
    EXPECT_EQ(pPlayer->GetHealth(), 54);
}

TEST_F(CreatureUpdateTest, ModifyingABaseMovesTheCurrentValueOnlyWhenAskedAndNeverTheFocus)
{
    CCreature* pCreature = ActiveCreature(0);
    struct Case
    {
        int32_t type;
        int32_t amount;
        int32_t alsoCurrent;
        int32_t bases[4];
        int32_t health;
        float chi;
        float focus;
        float drunk;
    };
    // From bases 100/50/40/10 and current 60/20/30/2.
    const Case cases[] = {
        {0, 5, 1, {105, 50, 40, 10}, 65, 20.0f, 30.0f, 2.0f},
        {0, 5, 0, {105, 50, 40, 10}, 60, 20.0f, 30.0f, 2.0f},
        {1, 10, 1, {100, 60, 40, 10}, 60, 30.0f, 30.0f, 2.0f},
        {2, 5, 1, {100, 50, 45, 10}, 60, 20.0f, 30.0f, 2.0f},
        {3, 3, 1, {100, 50, 40, 13}, 60, 20.0f, 30.0f, 5.0f},
        {7, 5, 1, {100, 50, 40, 10}, 60, 20.0f, 30.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flag " << c.alsoCurrent);
        // All bases and current values are set again for each row, so the rows are independent of
        // each other and of their order.
        pCreature->SetHealthBase(100);
        pCreature->SetChiBase(50);
        pCreature->SetFocusBase(40);
        pCreature->m_FocusMeter.SetMaximum(40.0f);
        pCreature->SetDrunkBase(10);
        pCreature->SetHealth(60);
        pCreature->SetChi(20.0f);
        pCreature->m_FocusMeter.SetCurrent(30.0f);
        pCreature->m_fDrunk = 2.0f;
        pCreature->ModifyStatBase(c.type, c.amount, c.alsoCurrent);
        // For meter 2 the base is read from the focus meter's maximum, since that is where the
        // change has to arrive; the other three are read through GetStatBase().
        for (int32_t meter = 0; meter < 4; ++meter)
            EXPECT_EQ(meter == 2 ? int32_t(pCreature->m_FocusMeter.GetMaximum()) : pCreature->GetStatBase(meter),
                      c.bases[meter])
                << "meter " << meter;
        EXPECT_EQ(pCreature->GetHealth(), c.health);
        EXPECT_FLOAT_EQ(pCreature->GetChi(), c.chi);
        EXPECT_FLOAT_EQ(pCreature->GetFocus(), c.focus);
        EXPECT_FLOAT_EQ(pCreature->m_fDrunk, c.drunk);
    }
}

TEST_F(CreatureUpdateTest, ADelayedFaceShowsOnTheFirstUpdateAfterItsTime)
{
    CCreature* pCreature = ActiveCreature(0);
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    ASSERT_NE(pTimer, nullptr);
    pCreature->SetEmotion(3, 0.5f, 2.0f);
    // The timer counts microseconds: a delay of 2.0 s becomes 2000000 added to the current time.
    // An expiry of 0 means that no face is waiting, which is how the checks below read it.
    ASSERT_EQ(pCreature->m_nEmotionExpiry, pTimer->GetTime() + 2000000u);
    pCreature->Update();
    EXPECT_NE(pCreature->m_nEmotionExpiry, 0u) << "not yet";
    // Moving the expiry to the earliest time that is not 0 makes it lie in the past without
    // running the timer for two seconds.
    pCreature->m_nEmotionExpiry = 1;
    pCreature->Update();
    EXPECT_EQ(pCreature->m_nEmotionExpiry, 0u);
}


// The combat code as the update reaches it, recording what it is asked.
class RecordingCombat : public ICombatServices
{
public:
    // Replaces the combat services while the object lives; the destructor leaves none installed.
    // It is declared first in each test, before the creatures, so it is destroyed after the other
    // locals.
    RecordingCombat() { SetCombatServices(this); }
    ~RecordingCombat() override { SetCombatServices(nullptr); }

    // Only recorded: the targets stay as the test set them.
    void UpdateTargeting(CCreature&) override { calls.push_back("targeting"); }
    uint32_t GetLockedTargetId(const CCreature&) override { return locked; }
    void SetCombatAITarget(CCreature&, CCreature* pTarget, int32_t attacking) override
    {
        // The id is kept and not the pointer, so the record can still be compared after the
        // creature is gone. A call with no target shows up as kInvalidObjectId.
        aiTarget = pTarget != nullptr ? pTarget->GetObjectId() : kInvalidObjectId;
        aiAttacking = attacking;
    }
    void StartAttack(CCreature&) override { calls.push_back("attack"); }
    void StopAttack(CCreature&) override { calls.push_back("stop"); }
    void StopBlocking(CCreature& creature) override
    {
        calls.push_back("unblock");
        // The base implementation runs as well, because the hook test checks its effects on the
        // creature: status 17 ends and the block counter goes to 0.
        ICombatServices::StopBlocking(creature);
    }
    bool HasPendingAction(const CCreature&) override { return pendingAction; }
    bool IsActing(CCreature&, int32_t) override { return acting; }
    void ResetCombatAI(CCreature&) override { calls.push_back("reset"); }
    void UpdateCombatAIWithoutTarget(CCreature&) override { calls.push_back("without target"); }
    bool FindScriptedMove(int32_t, bool* pending) override
    {
        *pending = movePending;
        // The two answers are separate: whether the move exists is returned, whether it still
        // waits to start goes out through the pointer. A test can so present a move that exists
        // but is already under way.
        return moveExists;
    }
    void StartScriptedMove(int32_t) override { calls.push_back("start move"); }
    void RemoveScriptedMove(int32_t, int32_t noCancel, int32_t startNext) override
    {
        // Dropped without the partner's reaction, and the next moves start.
        calls.push_back(noCancel == 1 && startNext == 1 ? "remove move" : "remove move with other flags");
    }
    void StepSinkReaction(CCreature&, CSinkReaction& record) override
    {
        calls.push_back("push");
        // Borrowed from the creature, which owns the record; the pointer is good only until the
        // creature drops it.
        pushed = &record;
    }
    void StartCombat(CCreature&) override { calls.push_back("start combat"); }
    void StartStyleSwitchAnimations(CCreature&, const CAnimQueueEntry& entry) override { switches.push_back(entry); }

    bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    std::vector<std::string> calls;
    uint32_t locked = kInvalidObjectId;
    uint32_t aiTarget = kInvalidObjectId;
    // Starts at -1 so that a hook that made no call can be told from the stop, which passes 0, and
    // the attack, which passes 1.
    int32_t aiAttacking = -1;
    bool pendingAction = false;
    bool acting = false;
    bool moveExists = false;
    bool movePending = false;
    CSinkReaction* pushed = nullptr;
    std::vector<CAnimQueueEntry> switches;
};

// An application whose focus creature the test sets; it records focus mode's end.
class FocusApplication : public IApplication
{
public:
    // The previous application is saved before the hub is pointed here and put back on
    // destruction, so such an object can stand in for a running application for part of a test.
    FocusApplication() : m_pPrevious(GameObjectServices::Hub().m_pApplication)
    {
        GameObjectServices::Hub().m_pApplication = this;
    }
    ~FocusApplication() override { GameObjectServices::Hub().m_pApplication = m_pPrevious; }
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    uint32_t GetFocusCreatureId() const override { return focusId; }
    // The argument is stored on each call, so the vector shows both how often focus mode was ended
    // and whether with sound.
    void DeactivateFocusMode(int32_t playSound) override { ended.push_back(playSound); }

    IApplication* m_pPrevious;
    uint32_t focusId = kInvalidObjectId;
    std::vector<int32_t> ended;
};

TEST_F(CreatureUpdateTest, InAFightTheDecisionAttacksALivingTargetStopsAtALockedOneResetsWithoutAndRestsOverTheFallen)
{
    RecordingCombat combat;
    CCreature* pFighter = ActiveCreature(0);
    CCreature* pFoe = ActiveCreature(1);
    CCreature* pLocked = ActiveCreature(2);
    pFighter->GetAppearance();
    pFighter->m_bInCombat = 1;
    struct Case
    {
        const char* what;
        bool target;
        bool targetDown;
        int32_t locked; // 0 none, 1 living, 2 fallen
        const char* call;
    };
    // The target is looked at before the lock. In the second row the target has fallen and a
    // living lock exists, yet no stop is asked for. Only when there is no target does the lock
    // decide, and only when there is neither does the combat AI step without one.
    const Case cases[] = {
        {"a living target is attacked", true, false, 1, "attack"},
        {"a fallen target: back to ready", true, true, 1, nullptr},
        {"no target, a living lock: the attack stops short", false, false, 1, "stop"},
        {"no target, a fallen lock: back to ready", false, false, 2, nullptr},
        {"neither: the combat AI steps without a target", false, false, 0, "without target"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        combat.calls.clear();
        pFighter->m_Targeting.SetTargetId(c.target ? pFoe->GetObjectId() : kInvalidObjectId);
        // The target is brought down with the dying status and the lock with the dead one, so
        // between them the rows cover both ways of being fallen.
        pFoe->SetStatus(CCreature::kStatusDying, c.targetDown ? 1 : 0, -1, 2.0f);
        pLocked->SetStatus(CCreature::kStatusDead, c.locked == 2 ? 1 : 0, -1, 2.0f);
        combat.locked = c.locked != 0 ? pLocked->GetObjectId() : kInvalidObjectId;
        pFighter->m_pAnimQueue->m_nReadyAnimOverride = 377;
        pFighter->PlayAnimation(5, 1.0f, 0, 0, 0);
        pFighter->Update();
        ASSERT_FALSE(combat.calls.empty());
        // Targeting has to run before the decision in the frame, or the decision would act on the
        // previous frame's target.
        EXPECT_EQ(combat.calls.front(), "targeting");
        // All three calls are checked in every row, so a row also fails when a second, unexpected
        // decision is made beside the right one. A null call expects none of them.
        for (const char* call : {"attack", "stop", "without target"})
            EXPECT_EQ(combat.Called(call), c.call != nullptr && std::string(c.call) == call) << call;
        // An idle queue plays the ready stance on its own update: a fallen target's return to ready shows only
        // as the absence of an attack or stop call.
    }
    EXPECT_EQ(combat.aiTarget, kInvalidObjectId) << "the step without a target lets go of the target";

    // Out of sight the fighter only goes on when its fight is the player's.
    pFighter->m_Targeting.SetTargetId(pFoe->GetObjectId());
    pFoe->SetStatus(CCreature::kStatusDying, 0, -1, 2.0f);
    CCreature* pHidden = Object<CCreature>(kObjectTypeCreature, 3, true);
    pHidden->SetAnimBase(std::make_unique<RigAnimBase>());
    // The body counts as out of sight once its shown state is cleared. This case needs a rig,
    // because a creature without a body model is treated as visible, as the last check of this
    // group shows.
    pHidden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)->ClearShown();
    Gob* pHiddenBody = pHidden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    pHiddenBody->SetFlag1(true);
    // The foe is not the player and there is no fallback, so the switch returns 0 and clears the
    // flag that was set just above. In the next call the target is missing and the fallback is the
    // player, which returns 1 and sets the flag again.
    EXPECT_EQ(pHidden->UpdateModelsSwitch(pFoe, nullptr), 0);
    EXPECT_FALSE(pHiddenBody->TestFlags(kGobFlag1)) << "its models stop animating";
    EXPECT_EQ(pHidden->UpdateModelsSwitch(nullptr, Player()), 1) << "the fallback is the player";
    EXPECT_TRUE(pHiddenBody->TestFlags(kGobFlag1));
    EXPECT_EQ(pFighter->UpdateModelsSwitch(pFoe, nullptr), 1) << "a fighter without a body model in sight";

    // No decision for the player, for a suspended fighter (whose current entry goes back to ready), or outside
    // a fight (no targeting either).
    combat.calls.clear();
    Player()->m_bInCombat = 1;
    Player()->GetAppearance();
    Player()->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    Player()->GetAnimBase()->UseCatalogueBody({{"a0", 2.0f}});
    Player()->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    // The player is in a fight like any fighter here, but its decisions come from input, so the
    // step must not ask the combat code for anything.
    Player()->UpdateCombatDecision();
    EXPECT_TRUE(combat.calls.empty());
    pFighter->m_bCombatAISuspended = 1;
    // The target is alive and would be attacked if the AI were not suspended. The held entry keeps
    // the queue busy, which also holds back the ready stance 377 that an idle queue would get.
    HoldQueue(*pFighter->m_pAnimQueue, 12);
    pFighter->PlayAnimation(5, 1.0f, 0, 0, 0);
    pFighter->UpdateCombatDecision();
    EXPECT_FALSE(combat.Called("attack"));
    EXPECT_NE(pFighter->GetLastAnimation(), 377) << "no ready stance while an entry plays";
    pFighter->m_bCombatAISuspended = 0;
    pFighter->m_bInCombat = 0;
    pFighter->Update();
    EXPECT_FALSE(combat.Called("targeting"));
}

TEST_F(CreatureUpdateTest, AScriptedMoveStartsOnlyWhenTheFighterIsFreeAndAMissingOneIsLetGo)
{
    RecordingCombat combat;
    CCreature* pActor = ActiveCreature(0);
    pActor->GetAppearance();
    struct Case
    {
        const char* what;
        bool exists;
        bool pending;
        bool queueBusy;
        const char* call;
        int32_t indexAfter;
    };
    // Index 4 is the move the fighter is assigned to, and -1 means none. A pending move starts
    // only on an idle queue; while the queue is busy the index is kept, so the start is tried
    // again in a later frame. A move that no longer exists is removed and the index released.
    const Case cases[] = {
        {"pending with an idle queue", true, true, false, "start move", 4},
        {"pending while the queue is busy", true, true, true, nullptr, 4},
        {"no longer pending, the queue busy", true, false, true, nullptr, 4},
        {"missing, the queue idle", false, false, false, "remove move", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        combat.calls.clear();
        combat.moveExists = c.exists;
        combat.movePending = c.pending;
        pActor->m_nScriptedMoveIndex = 4;
        // Emptied for each row, since a row with a busy queue would otherwise leave its entry for
        // the next one.
        pActor->m_pAnimQueue->Flush(0, 0);
        if (c.queueBusy)
            HoldQueue(*pActor->m_pAnimQueue, 12);
        // The creature is not put into a fight here; the scripted move is handled ahead of the
        // ordinary decision and does not depend on the combat flag.
        pActor->UpdateCombatDecision();
        EXPECT_EQ(combat.Called("start move"), c.call != nullptr && std::string(c.call) == "start move");
        EXPECT_EQ(combat.Called("remove move"), c.call != nullptr && std::string(c.call) == "remove move");
        EXPECT_EQ(pActor->m_nScriptedMoveIndex, c.indexAfter);
        EXPECT_FALSE(combat.Called("reset")) << "nothing more happens in that frame";
    }
}

TEST_F(CreatureUpdateTest, TheCombatAIHooksActOnHeldReactionsAtOneAndCountThemDownAboveOne)
{
    RecordingCombat combat;
    CCreature* pFighter = ActiveCreature(0);
    CCreature* pFoe = ActiveCreature(1);
    pFighter->SetPosition(Vector{0, 0, 0}, 0);
    pFoe->SetPosition(Vector{-4, 0, 0}, 0);
    struct Case
    {
        const char* what;
        int32_t blockHold, healHold, actionHold;
        bool pendingAction;
        bool unblocked, healing, flushed;
        int32_t blockAfter, healAfter, actionAfter;
    };
    // Each counter delays one reaction. At 0 or 1 the reaction happens in this call; above 1 the
    // call only counts down, so 3, 2 and 2 become 2, 1 and 1 while block, healing and queue stay
    // as they are. A pending action protects the queue alone: block and healing still end in the
    // second row.
    const Case cases[] = {
        {"nothing held: blocking, healing and the acting state end", 0, 0, 0, false, true, false, true, 0, 0, 0},
        {"a pending action keeps the queue", 0, 0, 0, true, true, false, false, 0, 0, 0},
        {"held for later: counted down", 3, 2, 2, false, false, true, false, 2, 1, 1},
        // The combat AI's stop of the block clears the counter.
        {"held at one: acts now", 1, 1, 1, false, true, false, true, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        combat.calls.clear();
        combat.pendingAction = c.pendingAction;
        // Both statuses and the AI state are renewed for each row because the rows that act take
        // them away.
        pFighter->SetStatus(17, 1, -1, 2.0f);
        pFighter->SetStatus(5, 1, -1, 2.0f);
        pFighter->m_nCombatAIState = 5;
        pFighter->m_nBlockHold = c.blockHold;
        pFighter->m_nHealHold = c.healHold;
        pFighter->m_nActionHold = c.actionHold;
        // Flushing before holding leaves exactly one entry, so a busy queue after the hook means
        // that this entry survived.
        pFighter->m_pAnimQueue->Flush(0, 0);
        HoldQueue(*pFighter->m_pAnimQueue, 12);
        pFighter->OnCombatAIAttack(pFoe);
        EXPECT_EQ(combat.aiTarget, pFoe->GetObjectId());
        EXPECT_EQ(combat.aiAttacking, 1);
        EXPECT_EQ(combat.Called("unblock"), c.unblocked);
        EXPECT_EQ(pFighter->HasStatus(17), !c.unblocked);
        EXPECT_EQ(pFighter->HasStatus(5), c.healing);
        EXPECT_EQ(pFighter->m_pAnimQueue->IsBusy(), !c.flushed);
        EXPECT_EQ(pFighter->m_nBlockHold, c.blockAfter);
        EXPECT_EQ(pFighter->m_nHealHold, c.healAfter);
        EXPECT_EQ(pFighter->m_nActionHold, c.actionAfter);
    }
    // The stop flushes whatever is pending and leaves healing alone.
    combat.pendingAction = true;
    // The last row ended healing, so the status is put back. With the heal counter at 0 the attack
    // hook would remove it; that it survives shows the difference between the two hooks.
    pFighter->SetStatus(5, 1, -1, 2.0f);
    pFighter->m_nActionHold = 0;
    pFighter->m_nHealHold = 0;
    HoldQueue(*pFighter->m_pAnimQueue, 12);
    pFighter->OnCombatAIStop(pFoe);
    EXPECT_EQ(combat.aiAttacking, 0);
    EXPECT_TRUE(combat.Called("stop"));
    EXPECT_FALSE(pFighter->m_pAnimQueue->IsBusy());
    EXPECT_TRUE(pFighter->HasStatus(5));
    // Hooks without a creature do nothing.
    combat.calls.clear();
    pFighter->OnCombatAIAttack(nullptr);
    pFighter->OnCombatAIStop(nullptr);
    EXPECT_TRUE(combat.calls.empty());

    // The reset turns a creature of status 53 to the player and back to ready, unless it is still acting.
    pFighter->m_vTargetFacing = Vector{0, 1, 0};
    Player()->SetPosition(Vector{3, 0, 0}, 0);
    pFighter->SetStatus(53, 1, -1, 2.0f);
    // The first reset comes while the fighter still acts, so it must not take the ready stance:
    // the last animation stays something other than 377. The second, with acting off, does.
    combat.acting = true;
    pFighter->m_pAnimQueue->m_nReadyAnimOverride = 377;
    pFighter->PlayAnimation(5, 1.0f, 0, 0, 0);
    pFighter->OnCombatAIReset();
    EXPECT_NE(pFighter->GetLastAnimation(), 377);
    combat.acting = false;
    pFighter->OnCombatAIReset();
    EXPECT_EQ(pFighter->GetLastAnimation(), 377) << "the ready stance";
    // The player stands at (3, 0, 0) and the fighter at the origin, so the direction is (1, 0, 0)
    // where the facing had been (0, 1, 0).
    EXPECT_NEAR(pFighter->m_vTargetFacing.x, 1.0f, 1e-4f) << "turned to the player";
}

TEST_F(CreatureUpdateTest, AStoredEntryIsQueuedAgainUntilItsRepeatsRunOutAndHoldsTheDecisionMeanwhile)
{
    RecordingCombat combat;
    CCreature* pFighter = ActiveCreature(0);
    pFighter->GetAppearance();
    pFighter->m_bInCombat = 1;
    pFighter->m_RepeatEntry.m_nAnimation = 77;
    // Three updates use up the count: the first queues entry 77 and leaves 2, the second finds it
    // already playing, adds nothing and leaves 1, the third reaches 0 and flushes.
    pFighter->m_nRepeatCount = 3;
    pFighter->Update();
    EXPECT_EQ(pFighter->m_nRepeatCount, 2);
    EXPECT_EQ(pFighter->m_pAnimQueue->GetCurrentAnimation(), 77) << "the queue's step took it";
    pFighter->Update();
    EXPECT_EQ(pFighter->m_nRepeatCount, 1);
    EXPECT_EQ(pFighter->m_pAnimQueue->GetRing().CountLive(), 1) << "what plays is not queued again";
    // A second entry is added so that the final flush is seen to empty the whole queue and not
    // just the repeated entry.
    HoldQueue(*pFighter->m_pAnimQueue, 13);
    // The fighter is in a fight without a target, which would normally lead to a decision each
    // frame; the running count is what holds it back.
    EXPECT_FALSE(combat.Called("reset")) << "no decision while repeats last";
    pFighter->Update();
    EXPECT_EQ(pFighter->m_nRepeatCount, 0);
    EXPECT_FALSE(pFighter->m_pAnimQueue->IsBusy()) << "the last repeat flushes the queue";
}

TEST_F(CreatureUpdateTest, TheFocusCreatureDrainsItsMeterInAFightAndEndsFocusModeWhenItIsEmpty)
{
    RecordingCombat combat;
    FocusApplication app;
    CCreature* pFighter = ActiveCreature(0);
    pFighter->m_bInCombat = 1;
    pFighter->m_FocusMeter.SetMaximum(100.0f);
    // The fast drain is the maximum divided by the packets times 0.2 per second: 100 / 4 × 0.2 =
    // 5. A frame of 0.1 s therefore takes 0.5, and 10 becomes 9.5 below.
    pFighter->SetFocusPackets(4);

    // No focus creature: the combat code's focus words go back to 0.
    g_anFocusModeWords[0] = 3;
    g_anFocusModeWords[1] = 4;
    pFighter->m_FocusMeter.SetCurrent(10.0f);
    pFighter->Update();
    EXPECT_EQ(g_anFocusModeWords[0], 0);
    EXPECT_EQ(g_anFocusModeWords[1], 0);
    EXPECT_FLOAT_EQ(pFighter->GetFocus(), 10.0f);

    // Another creature's focus mode leaves this one's meter alone; its own drains fast (100 / 4 x 0.2 a second).
    app.focusId = Player()->GetObjectId();
    pFighter->Update();
    EXPECT_FLOAT_EQ(pFighter->GetFocus(), 10.0f);
    app.focusId = pFighter->GetObjectId();
    pFighter->Update();
    EXPECT_NEAR(pFighter->GetFocus(), 9.5f, 1e-5f);
    EXPECT_TRUE(app.ended.empty());
    // The meter is put at 0 directly; the next update finds it empty and ends focus mode once,
    // with sound. Until then the record had to be empty.
    pFighter->m_FocusMeter.SetCurrent(0.0f);
    pFighter->Update();
    EXPECT_EQ(app.ended, std::vector<int32_t>{1});

    // The slow decay is a twentieth of the fast one; the meter stays within 0 and its maximum.
    pFighter->m_FocusMeter.SetCurrent(10.0f);
    // Called with the time and the speed: 0 asks for the slow decay, 5 / 20 = 0.25 a second, so 10
    // becomes 9.75 after one second.
    pFighter->DecayFocus(1.0f, 0);
    EXPECT_NEAR(pFighter->GetFocus(), 9.75f, 1e-5f);
    pFighter->m_FocusMeter.SetCurrent(1.0f);
    // Ten seconds of fast decay would take 50 from a meter holding 1; the result is held at 0 and
    // not negative.
    pFighter->DecayFocus(10.0f, 1);
    EXPECT_FLOAT_EQ(pFighter->GetFocus(), 0.0f);
    pFighter->m_FocusMeter.SetCurrent(150.0f);
    // With no packets the rate would divide the maximum by 0, so this case has to give an ordinary
    // number. The 150 set above the maximum also comes back down to 100.
    pFighter->SetFocusPackets(0);
    pFighter->DecayFocus(1.0f, 1);
    EXPECT_FLOAT_EQ(pFighter->GetFocus(), 100.0f);
}

TEST_F(CreatureUpdateTest, ThePlayersBodyPushesTheWindWhileItMovesAndOthersDoNot)
{
    CPlayerCreature* pPlayer = Player();
    pPlayer->SetAnimBase(std::make_unique<RigAnimBase>());
    pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    Gob* pBody = pPlayer->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    pPlayer->SetPosition(Vector{0, 0, 0}, 0);
    // Speed comes from the change of position between updates, so this first update at rest gives
    // the next one a place to measure from.
    pPlayer->Update();
    EXPECT_FALSE(pBody->TestFlags(kGobFlag2000000)) << "standing still";
    pPlayer->SetPosition(Vector{0.5f, 0, 0}, 0);
    pPlayer->Update();
    EXPECT_TRUE(pBody->TestFlags(kGobFlag2000000));
    EXPECT_NEAR(pBody->m_fWindPushStrength, 0.75f, 1e-4f) << "0.15 x 5 units a second";
    EXPECT_EQ(pBody->m_fWindPushRadius, 0.0f);
    EXPECT_EQ(pBody->m_fWindPushAmount, 0.0f);
    // The player has not moved since the last update. The push has to be withdrawn in that same
    // frame, flag and strength both, or the wind would go on being pushed by a body at rest.
    pPlayer->Update();
    EXPECT_FALSE(pBody->TestFlags(kGobFlag2000000));
    EXPECT_EQ(pBody->m_fWindPushStrength, 0.0f);

    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 0, true);
    pOther->SetAnimBase(std::make_unique<RigAnimBase>());
    pOther->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    pOther->SetPosition(Vector{0.5f, 0, 0}, 0);
    pOther->Update();
    EXPECT_FALSE(pOther->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)->TestFlags(kGobFlag2000000));

    // A frame of no length has no speed.
    CCreature::s_fFrameTimeOverride = 0.0f;
    pPlayer->SetPosition(Vector{1.0f, 0, 0}, 0);
    pPlayer->Update();
    EXPECT_FALSE(pBody->TestFlags(kGobFlag2000000));
}

TEST_F(CreatureUpdateTest, ABlockerShowsItsBlockCrustAndTheStylesCrustsFollowTheReadyStanceAndTheQueue)
{
    UseCrustTable();
    CCreature* pFighter = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto pBase = std::make_unique<CCreatureAnimBase>();
    pBase->UseCatalogueBody({{"a0", 2.0f}, {"ready", 1.0f}});
    pFighter->SetAnimBase(std::move(pBase));
    pFighter->Activate();
    const uint32_t self = pFighter->GetObjectId();
    // The style's entry names two crust rows: 300 goes with the body's ready stance and 301 with
    // an idle queue. TearDown() clears the shared table again.
    CStyleTableEntry record;
    record.m_nCrustRow1 = 300;
    record.m_nCrustRow2 = 301;
    CStyleTable::Shared().SetEntry(3, std::move(record));
    pFighter->m_nCurrentStyleId = 3;
    pFighter->SetStatus(17, 1, -1, 2.0f);

    // The blocking status is already on, so this update shows that it is the missing fight that
    // keeps the crusts away.
    pFighter->Update();
    EXPECT_EQ(CCrustEffect::Find(self, 141), nullptr) << "out of a fight";
    EXPECT_EQ(CCrustEffect::Find(self, 300), nullptr);
    pFighter->m_bInCombat = 1;
    pFighter->Update();
    EXPECT_NE(CCrustEffect::Find(self, 141), nullptr);
    EXPECT_NE(CCrustEffect::Find(self, 300), nullptr) << "the body has its ready stance";
    EXPECT_NE(CCrustEffect::Find(self, 301), nullptr) << "the queue is idle";

    // A busy queue ends the idle crust; a body without "ready" ends the ready crust.
    HoldQueue(*pFighter->m_pAnimQueue, 12);
    HoldQueue(*pFighter->m_pAnimQueue, 13);
    pFighter->GetAnimBase()->UseCatalogueBody({{"a0", 2.0f}});
    pFighter->Update();
    // Ending a crust in the creature's update does not remove it at once; it leaves at the next
    // crust update. A step of 0 s lets that happen without moving time on. The block crust, which
    // was not ended, survives it.
    CCrustEffect::UpdateAll(0.0f);
    EXPECT_EQ(CCrustEffect::Find(self, 300), nullptr);
    EXPECT_EQ(CCrustEffect::Find(self, 301), nullptr);
    EXPECT_NE(CCrustEffect::Find(self, 141), nullptr);

    // Status 89 and a style the storage does not know show no block crust; nor does the ready crust start
    // while the style crust is not enabled.
    for (const int32_t styleId : {3, 4})
    {
        // Crusts from the steps above are removed first, since a leftover one would be taken for
        // one that this update had started.
        CCrustEffect::ClearAll();
        pFighter->GetAnimBase()->UseCatalogueBody({{"a0", 2.0f}, {"ready", 1.0f}});
        pFighter->m_bStyleCrustEnabled = 0;
        pFighter->m_nCurrentStyleId = uint32_t(styleId);
        // The two passes keep the block crust away for different reasons: style 3 is in the table
        // but status 89 is on, while style 4 has no status 89 but also no entry.
        pFighter->SetStatus(89, styleId == 3 ? 1 : 0, -1, 2.0f);
        pFighter->Update();
        EXPECT_EQ(CCrustEffect::Find(self, 141), nullptr) << "style " << styleId;
        EXPECT_EQ(CCrustEffect::Find(self, 300), nullptr) << "style " << styleId;
    }
}

TEST_F(CreatureUpdateTest, AStyleSwitchHappensAtOnceOutOfAFightAndThroughTheQueueInOne)
{
    CCreature* pCreature = ActiveCreature(0);
    // Styles 5, 7 and temporary 9 in place of the default style activation gave.
    pCreature->m_lstStyles.clear();
    // A duration other than 0 makes a style temporary, so 9 is the only temporary one here. All
    // get level 2, which is checked later when a switch carries the level along.
    for (const auto& [id, duration] : std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {7, 0}, {9, 3}})
    {
        auto pStyle = std::make_unique<CStyleDescriptor>();
        pStyle->m_nStyleId = id;
        pStyle->m_nDuration = duration;
        pStyle->m_nStyleLevel = 2;
        pCreature->m_lstStyles.push_back(std::move(pStyle));
    }
    // Style 11 was known once and is disabled now.
    auto pDropped = std::make_unique<CStyleDescriptor>();
    pDropped->m_nStyleId = 11;
    // Disabling keeps the entry in the list and sets the top bit of its id: 11 becomes 0x8000000B.
    // A case below asks for just that number to show that it does not match either.
    pDropped->Disable();
    pCreature->m_lstStyles.push_back(std::move(pDropped));
    pCreature->m_nCurrentStyleIndex = 0;
    pCreature->m_nCurrentStyleId = 5;
    struct Case
    {
        const char* what;
        int32_t styleId, force, status;
        int32_t result, currentAfter;
    };
    // The rows run in order on one creature, so the current style carries over. A result of 1
    // means that the request was accepted, not that the style has changed: status 29 holds the
    // change back unless it is forced, and status 49 holds it back even then.
    const Case cases[] = {
        {"the current style", 5, 0, 0, 0, 5},
        {"a known style", 7, 0, 0, 1, 7},
        {"a temporary style is disabled instead", 9, 0, 0, 0, 7},
        {"the disabled style is unknown now", 9, 0, 0, 0, 7},
        {"an unknown style", 42, 0, 0, 0, 7},
        {"a disabled style is unknown", 11, 0, 0, 0, 7},
        {"a negative id never matches a disabled entry", int32_t(0x8000000Bu), 0, 0, 0, 7},
        {"held by status 29", 5, 0, 29, 1, 7},
        {"forced past status 29", 5, 1, 29, 1, 5},
        {"refused by status 49 even when forced", 7, 1, 49, 1, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both are set or cleared in every row, so a status from one row does not hold back the
        // next.
        pCreature->SetStatus(29, c.status == 29 ? 1 : 0, -1, 2.0f);
        pCreature->SetStatus(49, c.status == 49 ? 1 : 0, -1, 2.0f);
        EXPECT_EQ(pCreature->StartStyleSwitch(c.styleId, c.force, 6), c.result);
        EXPECT_EQ(pCreature->m_nCurrentStyleId, uint32_t(c.currentAfter));
    }
    // The last change that took place was the forced one from 7 to 5. The refused request after it
    // must not touch the previous style.
    EXPECT_EQ(pCreature->m_nPreviousStyleId, 7u);
    EXPECT_EQ(pCreature->FindKnownStyle(9), -1);
    EXPECT_EQ(pCreature->m_nSwitchTag, 6);
    pCreature->SetStatus(49, 0, -1, 2.0f);

    // In a fight status 28 asks for the pending style: queued once, carried out by the queue's next step. Out of
    // a fight it asks nothing.
    pCreature->SetStatus(28, 1, -1, 2.0f);
    pCreature->m_nCombatState = 7;
    // Three updates follow. The first, out of a fight, changes nothing. The second, in a fight,
    // queues the switch and starts it, with the new style already selected. The third ends it,
    // which is when status 16 goes.
    pCreature->Update();
    EXPECT_EQ(pCreature->m_nCurrentStyleId, 5u);
    EXPECT_FALSE(pCreature->m_pAnimQueue->IsBusy());
    pCreature->m_bInCombat = 1;
    pCreature->Update();
    EXPECT_EQ(pCreature->m_pAnimQueue->m_nSwitchStyle, 7) << "the switch started";
    EXPECT_EQ(pCreature->m_pAnimQueue->m_nSwitchStyleLevel, 2);
    EXPECT_EQ(pCreature->m_nCurrentStyleId, 7u) << "selected when the switch starts";
    pCreature->Update();
    EXPECT_FALSE(pCreature->HasStatus(16)) << "finished by the queue's next step";
    EXPECT_EQ(pCreature->m_nCurrentStyleId, 7u);
    // Index and id have to move together: style 7 is the second entry of the list, so the index is
    // 1.
    EXPECT_EQ(pCreature->m_nCurrentStyleIndex, 1);
    EXPECT_EQ(pCreature->m_nPreviousStyleId, 5u);
    EXPECT_FALSE(pCreature->m_pAnimQueue->IsBusy()) << "asking for the current style queues nothing";
    // Taking up the temporary style again in a fight restores its uses.
    pCreature->m_lstStyles[1]->m_nDuration = 4;
    pCreature->m_nTempStyleUses = 1;
    EXPECT_EQ(pCreature->StartStyleSwitch(7, 0, 1), 0);
    EXPECT_EQ(pCreature->m_nTempStyleUses, 4);
}

TEST_F(CreatureUpdateTest, APlacedCreatureSignalsTheCombatTriggersItStandsInOnlyTheRunningOnesWhenAsked)
{
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 2, 0));
    CTrigger* pArenaTrigger = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    CTrigger* pPlainTrigger = Object<CTrigger>(kObjectTypeTrigger, 1, true);
    for (CTrigger* pTrigger : {pArenaTrigger, pPlainTrigger})
    {
        // Both triggers cover the same square from 4 to 8, so a creature at (5, 6) stands in both.
        // What differs is that only the first gets a combat area.
        pTrigger->GetGeometry().SetVertices({Vector{4, 4, 0}, Vector{8, 4, 0}, Vector{8, 8, 0}, Vector{4, 8, 0}});
        pTrigger->SetFlags(pTrigger->GetFlags() | OBJECT_FLAG_ACTIVE);
    }
    pArenaTrigger->CreateCombatArea();
    CCreature* pCreature = ActiveCreature(0);
    pCreature->SetPosition(Vector{5, 6, 0}, 0);
    // The later checks mean something only if the creature is registered with both triggers, so
    // the test stops here otherwise.
    ASSERT_EQ(pCreature->m_TriggerIds.GetCount(), 2);
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    // Placing the creature may have queued events of its own; they are dropped so that the counts
    // below start from 0.
    pMaster->Clear();
    // Counts the events of type 12 that carry this creature as object 0, and checks on the way
    // that each is addressed to the arena. Nodes in the queue need not hold a script event, hence
    // the null check.
    const auto joinEvents = [&] {
        int32_t count = 0;
        for (int32_t i = 0; i < pMaster->GetEventCount(); ++i)
        {
            const CAIEventNode* pNode = pMaster->GetEventAt(i);
            const CScriptEvent* pEvent = pNode->m_Payload.PeekScriptEvent();
            if (pEvent != nullptr && pEvent->m_nType == 12 && pEvent->GetObject(0) == pCreature->GetObjectId())
            {
                EXPECT_EQ(pNode->m_nObjectId, pArenaTrigger->GetObjectId()) << "only the combat trigger hears it";
                ++count;
            }
        }
        return count;
    };
    // The argument 1 limits the signal to areas that are running, and this one has not been
    // started, so nothing is sent. With 0 the state is not asked for and one event goes out.
    pCreature->SignalCombatTriggers(1);
    EXPECT_EQ(joinEvents(), 0) << "the arena is not on";
    pCreature->SignalCombatTriggers(0);
    EXPECT_EQ(joinEvents(), 1);

    // The first update after placing takes up the triggers and signals the combat ones, once.
    pMaster->Clear();
    // The flag is what makes the update do this work, and the update clears it. Two updates giving
    // a single event show that it is used up by the first.
    pCreature->m_bTriggerUpdatePending = 1;
    pCreature->Update();
    pCreature->Update();
    EXPECT_EQ(joinEvents(), 1);
}

TEST_F(CreatureUpdateTest, FighterShapesFollowTheSkeletonKindAndGoWithTheBodyModel)
{
    struct Case
    {
        int32_t skeleton;
        size_t parts;
        int32_t index;
        const char* name;
    };
    // For each kind the table gives the number of parts and one name at a known place, which
    // catches a list that is too short, too long or shifted. The spellings are compared exactly
    // and belong to the data, so they must stay as they are.
    const Case cases[] = {{0, 11, 10, "HeadBone_Collision"}, {1, 13, 12, "HandR_Collision"},
                          {2, 11, 9, "SpinBone3_Collision"}, {3, 14, 13, "Tong3_Collision"},
                          {4, 12, 11, "FaceTrun0_Collision"}, {5, 11, 5, "FootBallL_Collision"},
                          {6, 11, 9, "SpinBone3_Collision"},  {7, 13, 12, "LegLoweR_Collision"},
                          {8, 10, 8, "NeckBone0_Collision"}};
    for (const Case& c : cases)
    {
        const std::vector<const char*> names = CCdFighter::GetPartNames(c.skeleton);
        // Stops the test on a wrong length, since the index below would otherwise read past the
        // end of the list.
        ASSERT_EQ(names.size(), c.parts) << "skeleton " << c.skeleton;
        EXPECT_STREQ(names[size_t(c.index)], c.name) << "skeleton " << c.skeleton;
    }
    RigAnimBase rig;
    // The known kinds run from 0 to 8; these are the values just outside on either side, and they
    // give an empty set of parts.
    for (const int32_t unknown : {-1, 9})
        EXPECT_EQ(CCdFighter(&rig, unknown).GetPartCount(), 0) << unknown;
    // A body without the volumes: no parts at all.
    const CCdFighter bare(&rig, 0);
    EXPECT_EQ(bare.GetPartCount(), 0);
    EXPECT_EQ(bare.GetPart(0), nullptr);

    // Made at activation; a new model and deactivation take them away (they point into the old body).
    CCreature* pCreature = ActiveCreature(0);
    ASSERT_TRUE(pCreature->HasFighterShapes());
    CAIVariantData model;
    model.SetResRef(new CResRef("newbody"));
    // The shapes have to go as soon as the model changes and are not rebuilt by the event itself.
    // Going through Deactivate() and Activate() afterwards makes them again.
    pCreature->EventHandler(AI_EVENT_CHANGE_MODEL, kInvalidObjectId, model, 0, 0);
    EXPECT_FALSE(pCreature->HasFighterShapes());
    pCreature->Deactivate(1);
    pCreature->Activate();
    ASSERT_TRUE(pCreature->HasFighterShapes());
    pCreature->Deactivate(1);
    EXPECT_FALSE(pCreature->HasFighterShapes());
}

// Status 41 has the collision code step the creature's push record every frame; removal ends every crust the
// creature owns at once, its selection image, its push record and what is left of its fight and styles.
TEST_F(CreatureUpdateTest, AShovedCreatureStepsItsPushRecordAndRemovalTakesItsCrustsImageAndRecord)
{
    UseCrustTable();
    RecordingCombat combat;
    CCreature* pCreature = ActiveCreature(0);
    CCreature* pOther = ActiveCreature(1);
    const uint32_t self = pCreature->GetObjectId();
    // The record comes with activation and belongs to the creature; the test stops here if it is
    // missing, as it is dereferenced next.
    ASSERT_NE(pCreature->m_pSinkReaction, nullptr);
    EXPECT_EQ(pCreature->m_pSinkReaction->m_idOwner, self);
    EXPECT_EQ(pCreature->m_pSinkReaction->m_nStep, 0);

    pCreature->Update();
    EXPECT_FALSE(combat.Called("push"));
    pCreature->SetStatus(41, 1, -1, 2.0f);
    pCreature->Update();
    pCreature->Update();
    // Three updates have run, the first of them without status 41, so two steps are expected: one
    // per frame while the status is on.
    EXPECT_EQ(std::count(combat.calls.begin(), combat.calls.end(), "push"), 2);
    EXPECT_EQ(combat.pushed, pCreature->m_pSinkReaction.get());

    // Two crusts of this creature and one of another with the same row 16. Removal has to go by
    // owner: taking crusts by row alone would also end the other creature's.
    CCrustEffect::Create(16, self, 0, -2, 1, 0, 1);
    CCrustEffect::Create(141, self, 3, -1, 1, 0, 1);
    CCrustEffect::Create(16, pOther->GetObjectId(), 0, -2, 1, 0, 1);
    pCreature->m_bHighlighted = 1;
    // Run once so that an image exists; its id is kept, because the creature forgets it on removal
    // and the image could not be looked up afterwards.
    pCreature->UpdateInteractionMarkers();
    const int32_t image = pCreature->m_nMarkerFloatyId;
    ASSERT_NE(image, -1);
    // Everything that removal has to clear is given a value other than 0 first, so that the zeros
    // below are the work of Remove().
    pCreature->m_nBlockHold = pCreature->m_nHealHold = pCreature->m_nActionHold = 2;
    pCreature->m_nRepeatCount = 3;
    pCreature->m_nCombatState = 7;
    pCreature->m_nCombatFlags = 1;
    pCreature->m_lstStyles.push_back(std::make_unique<CStyleDescriptor>());
    // This also destroys the push record, so the pointer recorded in combat.pushed must not be
    // followed after this line.
    pCreature->Remove();
    for (const int32_t value : {pCreature->m_nBlockHold, pCreature->m_nHealHold, pCreature->m_nActionHold,
                                pCreature->m_nRepeatCount, pCreature->m_nCombatState, pCreature->m_nCombatFlags})
        EXPECT_EQ(value, 0);
    EXPECT_TRUE(pCreature->m_lstStyles.empty());
    // UpdateAll() is deliberately not called before this: the crusts must be gone already, since
    // nothing guarantees another crust update while their owner still exists.
    EXPECT_EQ(CCrustEffect::Find(self, 16), nullptr) << "at once, not at the next crust update";
    EXPECT_EQ(CCrustEffect::Find(self, 141), nullptr);
    EXPECT_NE(CCrustEffect::Find(pOther->GetObjectId(), 16), nullptr) << "another creature's crust stays";
    EXPECT_STREQ(GetManagedFloatyImage(uint32_t(image)), "");
    EXPECT_EQ(pCreature->m_nMarkerFloatyId, -1);
    EXPECT_EQ(pCreature->m_pSinkReaction, nullptr);
}

// The markers over a creature: the plot-giver crust out of fights and cutscenes, the selection image by the
// player's reach (the plot giver's own image when both apply, kept from frame to frame), and the
// travel-giver crust outside cutscenes.
TEST_F(CreatureUpdateTest, APlotGiverShowsItsCrustTheHighlightItsImageByReachAndCutscenesHideTheGivers)
{
    UseCrustTable();
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    CCreature* pGiver = ActiveCreature(0);
    const uint32_t self = pGiver->GetObjectId();
    pGiver->SetPosition(Vector{0, 0, 0}, 0);
    auto image = [&] {
        return pGiver->m_nMarkerFloatyId == -1 ? std::string("<none>")
                                               : std::string(GetManagedFloatyImage(uint32_t(pGiver->m_nMarkerFloatyId)));
    };
    auto plotCrust = [&] {
        // An ended crust stays findable until the next crust update, so one of 0 s is run before
        // looking. Without it the rows that expect no crust would still find the one from the row
        // before.
        CCrustEffect::UpdateAll(0.0f);
        return CCrustEffect::Find(self, 124) != nullptr;
    };

    struct Case
    {
        const char* what;
        int32_t plotGiver, inCombat, cutscene, highlighted;
        float playerDistance;
        bool crust;
        const char* image;
    };
    // The rows build on each other, so crust and image are seen both to come and to go. Reach is
    // tried at 50 and at 1 unit. For a highlighted plot giver the image is the same at both
    // distances, and it takes the place of the crust.
    const Case cases[] = {
        {"a plot giver", 1, 0, 0, 0, 50.0f, true, "<none>"},
        {"in a fight", 1, 1, 0, 0, 50.0f, false, "<none>"},
        {"back out of the fight", 1, 0, 0, 0, 50.0f, true, "<none>"},
        {"in a cutscene", 1, 0, 1, 0, 50.0f, false, "<none>"},
        {"highlighted out of reach", 0, 0, 0, 1, 50.0f, false, "ui_select_a"},
        {"highlighted in reach", 0, 0, 0, 1, 1.0f, false, "ui_select_ad"},
        {"a highlighted plot giver out of reach", 1, 0, 0, 1, 50.0f, false, "ui_select_a1"},
        {"a highlighted plot giver in reach", 1, 0, 0, 1, 1.0f, false, "ui_select_a1"},
        {"nothing", 0, 0, 0, 0, 1.0f, false, "<none>"},
    };
    for (const Case& c : cases)
    {
        pGiver->m_bPlotGiver = c.plotGiver;
        pGiver->m_bInCombat = c.inCombat;
        Campaign().m_nCutsceneDepth = c.cutscene;
        pGiver->m_bHighlighted = c.highlighted;
        pPlayer->SetPosition(Vector{c.playerDistance, 0, 0}, 0);
        pGiver->UpdateInteractionMarkers();
        const int32_t first = pGiver->m_nMarkerFloatyId;
        // The step runs every frame, so a second call with nothing changed must keep the same
        // image; making a new one each time would change the id.
        pGiver->UpdateInteractionMarkers();
        EXPECT_EQ(plotCrust(), c.crust) << c.what;
        EXPECT_EQ(image(), c.image) << c.what;
        EXPECT_EQ(pGiver->m_nMarkerFloatyId, first) << c.what << ": the image stays from frame to frame";
    }
    // The last row shows nothing, so by now every image made in the loop has to have been
    // released; a count above 0 would mean that changing images leaves the old ones behind.
    EXPECT_EQ(GetManagedFloatyCount(), 0) << "every image made was taken away again";

    // The travel giver's crust comes and goes with cutscenes; the update refreshes the markers.
    pGiver->m_bTravelGiver = 1;
    pGiver->Update();
    CCrustEffect::UpdateAll(0.0f);
    EXPECT_NE(CCrustEffect::Find(self, 179), nullptr);
    Campaign().m_nCutsceneDepth = 1;
    pGiver->Update();
    CCrustEffect::UpdateAll(0.0f);
    EXPECT_EQ(CCrustEffect::Find(self, 179), nullptr);
    Campaign().m_nCutsceneDepth = 0;
}

// Entering a fight: nothing for a fighter already in one or for a dead one (whose combat counter is still
// cleared); otherwise in combat with its actions cleared, models flagged, the queue ready, the current style
// or else the first known one switched to, and the combat AI started.
TEST_F(CreatureUpdateTest, EnteringAFightChoosesAKnownStyleReadiesTheQueueAndStartsTheCombatAI)
{
    RecordingCombat combat;
    CCreature* pFighter = ActiveCreature(0);
    // The action argument takes a pointer to the value, so the value is static and outlives any
    // use the queued action makes of it.
    static const float kWait = 5.0f;
    auto style = [](int32_t id, uint8_t level) {
        auto pStyle = std::make_unique<CStyleDescriptor>();
        pStyle->m_nStyleId = id;
        pStyle->m_nStyleLevel = level;
        return pStyle;
    };

    pFighter->m_nCombatCounter = 9;
    // Words of a fight before: they go even for a dead creature; the player's choice of opponent stays.
    CCreatureTargeting& targeting = pFighter->m_Targeting;
    targeting.m_nReserved = 2;
    targeting.m_bHandedOff = 1;
    targeting.m_nSwitchCountdown = 30;
    targeting.m_nPersistence = 4;
    targeting.m_bOpponent = 1;
    pFighter->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    // A return of 1 means that no fight was entered, and 0 that one was. The dead creature is
    // turned away, but the leftovers above are cleared first.
    EXPECT_EQ(pFighter->EnterCombat(), 1);
    EXPECT_EQ(pFighter->m_bInCombat, 0);
    EXPECT_EQ(pFighter->m_nCombatCounter, 0);
    for (const int32_t word : {targeting.m_nReserved, targeting.m_bHandedOff, targeting.m_nSwitchCountdown,
                               targeting.m_nPersistence})
        EXPECT_EQ(word, 0);
    EXPECT_EQ(targeting.m_bOpponent, 1);
    EXPECT_EQ(pFighter->m_pAnimQueue->m_bCombat, 0) << "a dead creature's queue is not readied";
    pFighter->SetStatus(CCreature::kStatusDead, 0, -1, 2.0f);

    struct Case
    {
        const char* what;
        std::vector<int32_t> ids;
        int32_t currentIndex;
        int32_t switchedIndex; // -1: no switch
    };
    // Ids with the top bit set are disabled. A usable current style wins; otherwise the list is
    // searched from the start: with {6, disabled 7} and index 1 the choice falls on index 0. With
    // nothing usable the fight still begins, just without a switch.
    const Case cases[] = {
        {"no current style: the first known one", {int32_t(0x80000005u), 7, 8}, -1, 1},
        {"a known current style", {6, 7}, 1, 1},
        {"a disabled current style: the first known one", {6, int32_t(0x80000007u)}, 1, 0},
        {"only disabled styles", {int32_t(0x80000006u)}, -1, -1},
    };
    for (const Case& c : cases)
    {
        // Each row must begin out of a fight, or EnterCombat() would return 1 without doing
        // anything.
        pFighter->m_bInCombat = 0;
        pFighter->m_lstStyles.clear();
        for (const int32_t id : c.ids)
            pFighter->m_lstStyles.push_back(style(id, 2));
        pFighter->m_nCurrentStyleIndex = c.currentIndex;
        combat.switches.clear();
        combat.calls.clear();
        // The queue gets an entry and the AI an action, so that the flush and the clearing of
        // actions have something to act on.
        HoldQueue(*pFighter->m_pAnimQueue, 12);
        pFighter->GetAI()->AddAction(14, -1, {CAIActionArg{2, &kWait}});
        EXPECT_EQ(pFighter->GetAI()->GetCurrentAction(), 14) << c.what;
        EXPECT_EQ(pFighter->EnterCombat(), 0) << c.what;
        EXPECT_EQ(pFighter->GetAI()->GetCurrentAction(), 0) << c.what << ": its actions are cleared";
        EXPECT_EQ(pFighter->m_bInCombat, 1) << c.what;
        EXPECT_FALSE(pFighter->m_pAnimQueue->IsBusy()) << c.what << ": the queue is flushed";
        EXPECT_EQ(pFighter->m_pAnimQueue->m_bCombat, 1) << c.what;
        EXPECT_TRUE(combat.Called("start combat")) << c.what;
        if (c.switchedIndex < 0)
        {
            EXPECT_TRUE(combat.switches.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(combat.switches.size(), 1u) << c.what;
        EXPECT_EQ(pFighter->m_nCurrentStyleIndex, c.switchedIndex) << c.what;
        // The switch entry carries the place in the list as its move and the style's id beside it;
        // the two differ in every row, so a mix-up would show.
        EXPECT_EQ(combat.switches[0].m_nMove, c.switchedIndex) << c.what;
        EXPECT_EQ(combat.switches[0].m_nStyle, c.ids[size_t(c.switchedIndex)]) << c.what;
        EXPECT_EQ(combat.switches[0].m_nStyleLevel, 2) << c.what;
    }
    // The last row left the fighter in combat, even though it had no style, so a second entry is
    // refused.
    EXPECT_EQ(pFighter->EnterCombat(), 1) << "already in a fight";

    // Leaving it with a temporary style in use: the combat AI is marked as the way back to the style before is
    // asked for.
    pFighter->m_nTempStyleUses = 2;
    pFighter->LeaveCombat(0);
    EXPECT_EQ(pFighter->m_bInCombat, 0);
    EXPECT_EQ(pFighter->GetCombatAI().m_bTempStyleMark, 1);
    EXPECT_TRUE(pFighter->HasStatus(87));
}

// A fighter's head looks where it fights: its body's head bone takes no look-at for the fight's length (the
// head tracking cannot start one), and takes them again afterwards.
TEST_F(CreatureUpdateTest, AFightSwitchesTheHeadBoneLookAtOffUntilItEnds)
{
    RecordingCombat combat;
    CCreature* pFighter = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto pBase = std::make_unique<vesktest::RigAnimBase>();
    // Taken before the base is moved into the creature. Moving the owning pointer does not move
    // the object, so this stays valid as long as the creature keeps the base.
    Gob* pBody = pBase->GetModel(CANIMBASE_CREATURE_BODY);
    pFighter->SetAnimBase(std::move(pBase));
    pFighter->Activate();
    ASSERT_NE(pBody, nullptr);
    ASSERT_EQ(pFighter->EnterCombat(), 0);
    EXPECT_FALSE(pBody->IsLookAtSwitchedOn("headbone"));
    EXPECT_FALSE(pBody->IsLookAtSwitchedOn("HeadBone")) << "part names compare without regard to case";
    // The switch is per bone, so the rest of the body can still take a look-at during the fight.
    EXPECT_TRUE(pBody->IsLookAtSwitchedOn("arm"));
    pFighter->LeaveCombat(0);
    EXPECT_TRUE(pBody->IsLookAtSwitchedOn("headbone"));
}

} // namespace
