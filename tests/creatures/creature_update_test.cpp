// The creature's per-frame update: running bookkeeping, a fighter that keeps turning to its target, the head
// near the camera following the facing target, healing from chi and the delayed face.
#include "creaturefixture.h"
#include "objects/gameobject_ai.h"
#include "story/interpolator.h"
#include "objects/iapplication.h"

#include "riganimbase.h"

#include "combat/crusteffect.h"
#include "combat/styletable.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "scene/camera.h"
#include "scene/lookat.h"
#include "world/room.h"
#include "writers/walkmeshwriter.h"

#include <gtest/gtest.h>

namespace
{
using creaturetest::CreatureFixture;

class CreatureUpdateTest : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        InstallTables(PlainAnimations());
        CCreature::s_fFrameTimeOverride = 0.1f;
        // Flat ground, so that creatures stand in a room (the update stops early for those outside rooms).
        auto geometry = std::make_shared<CRoomModelGeometry>();
        const veskwriters::Bytes bytes =
            veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(-10, -10, 20, 20, 0.0f, 10, 10, 1, 15));
        geometry->m_Data.Parse(bytes.data(), bytes.size());
        auto room = std::make_unique<CRoom>(CQorString("ground"));
        room->SetWalkMeshModel(geometry);
        room->ComputeBounds();
        room->SetModelState(true, CRoom::kModelLoaded);
        Area()->AddRoom(std::move(room));
    }
    void TearDown() override
    {
        CCreature::s_fFrameTimeOverride = -1.0f;
        CStyleTable::Shared().Clear();
        CCrustEffect::ClearAll();
        CreatureFixture::TearDown();
    }

    CCreature* ActiveCreature(uint32_t index)
    {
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
    for (const Step& step : steps)
    {
        for (int32_t frame = 0; frame < step.frames; ++frame)
        {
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
    pPlayer->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    pPlayer->GetAnimBase()->UseCatalogueBody({{"a0", 2.0f}, {"a4", 2.0f}});
    pPlayer->SetPosition(Vector{0, 0, 0}, 0);
    pPlayer->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
    pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    pPlayer->SetCurrentTargetId(pFoe->GetObjectId());
    pPlayer->m_bInCombat = 1;
    pPlayer->SetStatus(93, 1, -1, 2.0f);
    pPlayer->GetAnimController().SetCurrent(4);
    pPlayer->Update();
    pPlayer->GetAnimController().SetCurrent(0);
    for (int frame = 0; frame < 2; ++frame)
        pPlayer->Update();
    EXPECT_TRUE(pPlayer->HasStatus(93)) << "0.2 s is not yet past";
    pPlayer->Update();
    EXPECT_FALSE(pPlayer->HasStatus(93));
    EXPECT_NEAR(pPlayer->m_vTargetFacing.x, 1.0f, 1e-4f) << "turned to the target";
    EXPECT_FLOAT_EQ(pPlayer->m_fRunTimeAccum, 0.0f);
}

TEST_F(CreatureUpdateTest, AFighterThatIsTurningKeepsTurningToItsTargetAndOnlyInAFight)
{
    CCreature* pFighter = ActiveCreature(0);
    CCreature* pFoe = ActiveCreature(1);
    pFighter->SetPosition(Vector{0, 0, 0}, 0);
    pFoe->SetPosition(Vector{-4, 0, 0}, 0);
    pFighter->m_nTargetId = pFoe->GetObjectId();
    for (const int32_t inCombat : {0, 1})
    {
        pFighter->m_vTargetFacing = Vector{0, 1, 0};
        pFighter->m_bInCombat = inCombat;
        pFighter->SetStatus(44, 1, -1, 2.0f);
        pFighter->Update();
        EXPECT_NEAR(pFighter->m_vTargetFacing.x, inCombat != 0 ? -1.0f : 0.0f, 1e-4f) << "in combat " << inCombat;
    }
    // A target deleted meanwhile is no target: the fighter keeps its facing.
    pFighter->m_vTargetFacing = Vector{0, 1, 0};
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(pFoe->GetObjectId()), OBJECT_LOOKUP_FOUND);
    pFighter->SetStatus(44, 1, -1, 2.0f);
    pFighter->Update();
    EXPECT_NEAR(pFighter->m_vTargetFacing.y, 1.0f, 1e-4f);
}

using vesktest::RigAnimBase;

TEST_F(CreatureUpdateTest, NearTheCameraTheHeadFollowsTheFacingTargetFromAfarAndTheBodyTurnsWhereTheHeadCannot)
{
    CCreature* pWatcher = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pTarget = Object<CCreature>(kObjectTypeCreature, 1, true);
    pTarget->SetAnimBase(std::make_unique<RigAnimBase>());
    pTarget->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    pWatcher->SetAnimBase(std::make_unique<RigAnimBase>());
    pWatcher->m_sHeadBoneName = "arm";
    pWatcher->SetPosition(Vector{0, 0, 0}, 0);
    pWatcher->GetPositional()->SetOrientationVector(Vector{1, 0, 0});
    CCreatureAppearance& appearance = pWatcher->GetAppearance();
    appearance.m_nHeadTrack = 1;
    appearance.m_fHeadArcH = 60.0f;
    appearance.m_fHeadArcV = 30.0f;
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
        pTarget->SetPosition(Vector{2, 0, 0}, 0);
        Campaign().GetCamera()->SetPosition(Vector{-3, 0, 2});
        ASSERT_EQ(pWatcher->LookAtObject(pTarget->GetObjectId(), 4.0f, 0), 1);
        pWatcher->GetAI()->FaceObject(pTarget->GetObjectId());
        pWatcher->m_vTargetFacing = Vector{1, 0, 0};

        pTarget->SetPosition(c.target, 0);
        Campaign().GetCamera()->SetPosition(c.camera);
        pWatcher->m_bInCombat = c.inCombat;
        pWatcher->UpdateHeadTrackingNearCamera();
        EXPECT_EQ(tracking(), c.tracks);
        EXPECT_NEAR(pWatcher->m_vTargetFacing.x, c.facingX, 1e-4f);
        EXPECT_EQ(pWatcher->GetAI()->GetLockOnTarget(), pTarget->GetObjectId());
    }

    // A facing target deleted meanwhile resolves to nothing: the lock goes and the head lets go.
    pWatcher->m_bInCombat = 0;
    Campaign().GetCamera()->SetPosition(Vector{-3, 0, 2});
    pTarget->SetPosition(Vector{2, 0, 0}, 0);
    pWatcher->GetAI()->FaceObject(pTarget->GetObjectId());
    ASSERT_TRUE(tracking());
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(pTarget->GetObjectId()), OBJECT_LOOKUP_FOUND);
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
    pPlayer->GetPositional()->SetPosition(Vector{10, 0, 0});
    pHenchman->GetPositional()->SetPosition(Vector{5, 0.5f, 0});

    // 0.5 from the line of sight with a radius of 1: 0.4 + 0.25 × (1 − 0.4).
    pHenchman->UpdateCameraFade();
    EXPECT_NEAR(pBody->GetModAlpha(), 0.55f, 1e-5f);
    EXPECT_EQ(pHenchman->GetAI()->GetQueuedActionCount(), 0) << "the player is far";

    pPlayer->GetPositional()->SetPosition(Vector{5.5f, 0, 0});
    pHenchman->UpdateCameraFade();
    EXPECT_EQ(pHenchman->GetAI()->GetCurrentAction(), AI_ACTION_PLAY_ANIMATION) << "it steps aside";
    const int32_t queued = pHenchman->GetAI()->GetQueuedActionCount();
    pHenchman->UpdateCameraFade();
    EXPECT_EQ(pHenchman->GetAI()->GetQueuedActionCount(), queued) << "once while it plays";

    // Out of the line it fades back to its own alpha.
    pHenchman->GetPositional()->SetPosition(Vector{5, 3, 0});
    pHenchman->UpdateCameraFade();
    EXPECT_EQ(pHenchman->m_bFadeRestoring, 1);
    IApplication* pApp = GameObjectServices::GetApplication();
    if (CInterpolatorList* pList = pApp != nullptr ? pApp->GetRunningInterpolators() : nullptr)
        UpdateRunningInterpolators(*pList, 1.0f);
    EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 1.0f);
    pHenchman->UpdateCameraFade();
    EXPECT_EQ(pHenchman->m_bFadeRestoring, 0);

    // A henchman meant to be faint already does not fade further.
    pHenchman->m_fDestAlpha = 0.4f;
    pHenchman->GetPositional()->SetPosition(Vector{5, 0.5f, 0});
    pHenchman->UpdateCameraFade();
    EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 1.0f);
}

TEST_F(CreatureUpdateTest, HealingTurnsChiIntoHealthAtTheStylesPaceAndStopsWhenTheChiRunsOut)
{
    CStyleRecord style;
    style.m_fHealSpeed = 10.0f;
    style.m_fChiHealCost = 0.5f;
    CStyleTable::Shared().SetRecord(3, style);
    CCreature* pCreature = ActiveCreature(0);
    pCreature->m_nCurrentStyleId = 3;
    pCreature->SetHealthBase(100);
    pCreature->SetChiBase(100);
    pCreature->SetHealth(50);
    pCreature->SetChi(20.0f);
    pCreature->SetStatus(5, 1, -1, 2.0f);
    // 100 × 10 % a second, for a tenth of a second: 1 health for half a chi; a point is paid once both reach 1.
    pCreature->UpdateHealing();
    EXPECT_EQ(pCreature->GetHealth(), 50) << "half a chi is not yet a point";
    pCreature->UpdateHealing();
    EXPECT_EQ(pCreature->GetHealth(), 52);
    EXPECT_FLOAT_EQ(pCreature->GetChi(), 19.0f);
    EXPECT_NE(CCrustEffect::Find(pCreature->GetObjectId(), 10), nullptr) << "the healing crust shows";

    // Short of chi: 3 chi where the step wants 5 for 10 health heals floor(3 × 10 / 5) = 6.
    CCreature::s_fFrameTimeOverride = 1.0f;
    pCreature->m_fHealAccumHealth = 0.0f;
    pCreature->m_fHealAccumChi = 0.0f;
    pCreature->SetChi(3.0f);
    pCreature->UpdateHealing();
    EXPECT_EQ(pCreature->GetHealth(), 58);
    EXPECT_FLOAT_EQ(pCreature->GetChi(), 0.0f);

    // Out of chi in a fight: healing stops with the warning crust; without status 5 the healing crust ends.
    pCreature->m_bInCombat = 1;
    pCreature->UpdateHealing();
    EXPECT_FALSE(pCreature->HasStatus(5));
    EXPECT_EQ(pCreature->GetHealth(), 58);
    EXPECT_NE(CCrustEffect::Find(pCreature->GetObjectId(), 180), nullptr);
    pCreature->UpdateHealing();
    EXPECT_EQ(pCreature->m_bHealCrust, 0);
}

TEST_F(CreatureUpdateTest, ThePlayersHealingReachesItsActiveHenchmanUnlessItIsDeadOrWhole)
{
    CStyleRecord style;
    style.m_fHealSpeed = 10.0f;
    style.m_fChiHealCost = 1.0f;
    CStyleTable::Shared().SetRecord(0, style);
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    CCreature* pHenchman = ActiveCreature(0);
    pHenchman->SetHealthBase(100);
    pPlayer->m_aHenchmen[0] = pHenchman->GetObjectId();
    pPlayer->m_nActiveHenchman = 0;
    pPlayer->m_nCurrentStyleId = 0;
    pPlayer->SetHealthBase(100);
    pPlayer->SetChiBase(100);
    struct Case
    {
        const char* what;
        int32_t henchmanHealth;
        bool dead;
        int32_t expected;
    };
    const Case cases[] = {{"hurt", 40, false, 42}, {"whole", 100, false, 100}, {"dead", 40, true, 40}};
    CCreature::s_fFrameTimeOverride = 0.2f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pHenchman->SetStatus(CCreature::kStatusDead, c.dead ? 1 : 0, -1, 2.0f);
        pHenchman->SetHealth(c.henchmanHealth);
        pPlayer->SetHealth(50);
        pPlayer->SetChi(50.0f);
        pPlayer->m_fHealAccumHealth = 0.0f;
        pPlayer->m_fHealAccumChi = 0.0f;
        pPlayer->SetStatus(5, 1, -1, 2.0f);
        pPlayer->UpdateHealing();
        EXPECT_EQ(pPlayer->GetHealth(), 52);
        EXPECT_EQ(pHenchman->GetHealth(), c.expected);
    }
    // A henchman deleted meanwhile is simply not healed.
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(pHenchman->GetObjectId()), OBJECT_LOOKUP_FOUND);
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
        pCreature->SetHealthBase(100);
        pCreature->SetChiBase(50);
        pCreature->SetFocusBase(40);
        pCreature->SetDrunkBase(10);
        pCreature->SetHealth(60);
        pCreature->SetChi(20.0f);
        pCreature->m_fFocusPoints = 30.0f;
        pCreature->m_fDrunk = 2.0f;
        pCreature->ModifyStatBase(c.type, c.amount, c.alsoCurrent);
        for (int32_t meter = 0; meter < 4; ++meter)
            EXPECT_EQ(pCreature->GetStatBase(meter), c.bases[meter]) << "meter " << meter;
        EXPECT_EQ(pCreature->GetHealth(), c.health);
        EXPECT_FLOAT_EQ(pCreature->GetChi(), c.chi);
        EXPECT_FLOAT_EQ(pCreature->m_fFocusPoints, c.focus);
        EXPECT_FLOAT_EQ(pCreature->m_fDrunk, c.drunk);
    }
}

TEST_F(CreatureUpdateTest, ADelayedFaceShowsOnTheFirstUpdateAfterItsTime)
{
    CCreature* pCreature = ActiveCreature(0);
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    ASSERT_NE(pTimer, nullptr);
    pCreature->SetEmotion(3, 0.5f, 2.0f);
    ASSERT_EQ(pCreature->m_nEmotionExpiry, pTimer->GetTime() + 2000000u);
    pCreature->Update();
    EXPECT_NE(pCreature->m_nEmotionExpiry, 0u) << "not yet";
    pCreature->m_nEmotionExpiry = 1;
    pCreature->Update();
    EXPECT_EQ(pCreature->m_nEmotionExpiry, 0u);
}

} // namespace
