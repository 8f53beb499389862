// In the running sample game: the warden's faction is hostile to the player and a change of reputation
// lives through a save; the player arrives at any tagged object of the area, and onto a free point in the
// application's safe-placement mode; the area's time freeze is thawed when the player leaves a
// transformation; style schools come from the fighting-style table, and the sample styles load their moves
// from 2DAs and from compiled blocks.
#include "app/appbase.h"
#include "combat/cdfighter.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "scene/cdvolume.h"
#include "scene/scene.h"
#include "world/area.h"

#include "sampleapp_fixture.h"

#include <cmath>

namespace
{

constexpr int32_t kMarshWolfRow = 2;
constexpr int kStatusAreaTimeFrozen = 73;

class PlayerEntryEndToEnd : public vesktest::SampleAppTest
{
protected:
    CPlayerCreature* Player() const { return Campaign() ? Campaign()->GetPlayerCreature() : nullptr; }
    CCreature* Creature(const char* tag) const
    {
        CGameObject* object = GameObjectServices::FindObject(Campaign()->GetObjectIdByTag(tag, 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    static float Flat(const Vector& a, const Vector& b) { return std::hypot(a.x - b.x, a.y - b.y); }
};

TEST_F(PlayerEntryEndToEnd, TheWardensFactionIsHostileAndAReputationChangeSurvivesASave)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    CCreature* warden = Creature("cr_warden");
    CCreature* heron = Creature("cr_heron");
    ASSERT_TRUE(player != nullptr && warden != nullptr && heron != nullptr);
    EXPECT_EQ(player->GetAI()->GetFaction(), 0) << "the player is faction 0";
    EXPECT_EQ(player->ClassifyTarget(warden, 0), CCreature::kRelationHostile);
    EXPECT_EQ(warden->ClassifyTarget(player, 0), CCreature::kRelationHostile) << "asked from the warden's side";
    EXPECT_EQ(player->ClassifyTarget(heron, 0), CCreature::kRelationNeutral);

    g_pRules->GetFactions().SetReputation(warden->GetAI()->GetFaction(), 0, 100);
    EXPECT_EQ(player->ClassifyTarget(warden, 0), CCreature::kRelationFriendly);
    ASSERT_EQ(Campaign()->SaveGame("truce", 0), 1);
    g_pRules->GetFactions().SetReputation(warden->GetAI()->GetFaction(), 0, 0);
    LoadSlot("truce");
    player = Player();
    warden = Creature("cr_warden");
    ASSERT_TRUE(player != nullptr && warden != nullptr);
    EXPECT_EQ(player->ClassifyTarget(warden, 0), CCreature::kRelationFriendly) << "the saved change came back";
}

TEST_F(PlayerEntryEndToEnd, ThePlayerArrivesAtATaggedObjectAndOnAFreePointInSafePlacementMode)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    CCreature* heron = Creature("cr_heron");
    ASSERT_TRUE(player != nullptr && heron != nullptr);
    const Vector start = player->GetPosition();

    player->EnterArea("no_such_tag");
    EXPECT_EQ(player->GetPosition(), start) << "an unknown tag leaves the player where it stands";

    // Not a waypoint: the heron, named in capitals as waypoint tags may be.
    player->EnterArea("CR_HERON");
    EXPECT_LT(Flat(player->GetPosition(), heron->GetPosition()), 0.001f);
    EXPECT_LT(Flat(player->GetOrientation(), heron->GetOrientation()), 0.001f) << "and takes its facing";

    g_pAppBase->m_bSafePlacementMode = 1;
    player->EnterArea("cr_heron");
    const float apart = Flat(player->GetPosition(), heron->GetPosition());
    EXPECT_GE(apart, heron->GetPersonalRadius()) << "moved off the heron onto a point where it can stand";
    EXPECT_LT(apart, 5.0f) << "the nearest such point";
    g_pAppBase->m_bSafePlacementMode = 0;
}

TEST_F(PlayerEntryEndToEnd, LeavingATransformationThawsTheFrozenArea)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    CCreature* warden = Creature("cr_warden");
    ASSERT_TRUE(player != nullptr && warden != nullptr);
    IScene* scene = Campaign()->GetActiveArea()->GetProviderScene();
    ASSERT_NE(scene, nullptr);
    const double wardenSpeed = warden->GetAnimationSpeedCopy();
    const double playerSpeed = player->GetAnimationSpeedCopy();
    const float sceneScale = scene->GetTimeScale();

    // A slowing effect's status 73 alone is no freeze: a thaw must not speed the area up.
    player->SetStatus(kStatusAreaTimeFrozen, 1, -1, 2.0f);
    player->ScaleCurrentAreaTime(0);
    EXPECT_EQ(warden->GetAnimationSpeedCopy(), wardenSpeed);
    EXPECT_EQ(scene->GetTimeScale(), sceneScale);
    player->SetStatus(kStatusAreaTimeFrozen, 0, -1, 2.0f);

    player->ScaleCurrentAreaTime(1);
    player->ScaleCurrentAreaTime(1);
    EXPECT_NEAR(warden->GetAnimationSpeedCopy(), wardenSpeed * 1e-6, 1e-12) << "frozen once, not twice";
    EXPECT_NEAR(player->GetAnimationSpeedCopy(), playerSpeed * 1e-6, 1e-12);
    EXPECT_TRUE(player->HasStatus(kStatusAreaTimeFrozen));
    EXPECT_NEAR(scene->GetTimeScale(), sceneScale * 1e-6f, 1e-9f);

    // Transformed while frozen; out of combat the player goes back to its own form and the area thaws.
    const int32_t own = player->GetAppearanceType();
    player->m_nPlayerOrigApp = own;
    player->Transform(kMarshWolfRow, -1);
    ASSERT_EQ(player->GetAppearanceType(), kMarshWolfRow);
    player->ReturnToOwnAppearance();
    EXPECT_EQ(player->GetAppearanceType(), own);
    EXPECT_FALSE(player->HasStatus(kStatusAreaTimeFrozen));
    EXPECT_FALSE(player->IsAreaTimeFrozen());
    EXPECT_NEAR(warden->GetAnimationSpeedCopy(), wardenSpeed, 1e-9);
    EXPECT_NEAR(player->GetAnimationSpeed(), float(playerSpeed), 1e-6f);
    EXPECT_NEAR(scene->GetTimeScale(), sceneScale, 1e-3f);
}

TEST_F(PlayerEntryEndToEnd, TheSampleCharactersCarryFighterTreesOfTheirSkeletonsVolumes)
{
    StartNewGame();
    for (CCreature* fighter : {static_cast<CCreature*>(Player()), Creature("cr_warden")})
    {
        ASSERT_NE(fighter, nullptr);
        ASSERT_NE(fighter->m_pFighterShapes, nullptr);
        const CCdFighter& shapes = *fighter->m_pFighterShapes;
        EXPECT_EQ(shapes.GetSkeleton(), 0);
        ASSERT_EQ(shapes.GetPartCount(), 11) << "every volume of the human skeleton is on the model";
        EXPECT_STREQ(shapes.GetPart(10)->GetName(), "HeadBone_Collision");
        // In place on the body: the head above the lower legs, the lower legs below the upper ones.
        for (int32_t i = 0; i < shapes.GetPartCount(); ++i)
            shapes.GetPart(i)->UpdateWorld();
        EXPECT_GT(shapes.GetPart(10)->GetPoint().z, shapes.GetPart(4)->GetPoint().z);
        EXPECT_GT(shapes.GetPart(4)->GetPoint().z, shapes.GetPart(5)->GetPoint().z);
    }
}

TEST_F(PlayerEntryEndToEnd, StyleSchoolsComeFromTheFightingStyleTable)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    const CStyleTable& table = CStyleTable::Shared();
    const int32_t schools[] = {1, 1, 2, 4, 2};
    for (uint32_t id = 0; id < 5; ++id)
        EXPECT_EQ(table.GetSchool(id), schools[id]) << "style " << id;

    player->m_lstStyles.clear();
    for (const auto& [id, level] : {std::pair{1, 2}, {2, 1}, {4, 3}, {3, 0}})
    {
        auto style = std::make_unique<CStyleDescriptor>();
        style->m_nStyleId = id;
        style->m_nStyleLevel = uint8_t(level);
        player->m_lstStyles.push_back(std::move(style));
    }
    struct Case
    {
        int32_t school, best;
    };
    for (const Case& c : {Case{2, 4}, Case{1, 1}, Case{4, -1}, Case{-1, 4}})
    {
        const CStyleDescriptor* best = player->GetBestStyleOfSchool(c.school);
        EXPECT_EQ(best != nullptr ? best->m_nStyleId : -1, c.best) << "school " << c.school;
    }
}

// The sample styles' moves come from two sources: the palm set (source row 0) from its 2DAs, chained to
// the shared animations; the heron set (row 1) from the compiled blocks the data build wrote.
TEST_F(PlayerEntryEndToEnd, TheSampleStylesLoadFromTheirTablesAndFromTheirCompiledBlocks)
{
    StartNewGame();
    const CStyleTable& table = CStyleTable::Shared();
    ASSERT_EQ(table.GetEntryCount(), 5u);
    const CStyleAnimStorage* shared = table.GetSharedAnimStorage();
    ASSERT_EQ(shared->GetCount(), 3);

    const CStyleStorage* palm = table.GetStorage(0);
    ASSERT_NE(palm, nullptr);
    ASSERT_EQ(palm->GetMoveCount(), 6);
    EXPECT_EQ(palm->GetMove(0).m_nPredecessor, 200);
    EXPECT_STREQ(palm->GetAnimStorage()->GetAnim(palm->GetMove(0).m_nAnimIndex)->m_sAnimName.CStr(), "block")
        << "a chained style's low indexes read the shared animations";
    EXPECT_STREQ(palm->GetAnimStorage()->GetAnim(palm->GetMove(2).m_nAnimIndex)->m_sAnimName.CStr(), "jab1");
    EXPECT_FALSE(palm->IsMoveDefined(5));

    const CStyleStorage* heron = table.GetStorage(2);
    ASSERT_NE(heron, nullptr);
    EXPECT_EQ(heron->GetSourceRow(), 1);
    ASSERT_EQ(heron->GetMoveCount(), 4);
    const CStyleMove& thrust = heron->GetMove(3);
    EXPECT_EQ(thrust.m_nPredecessor, 2);
    EXPECT_EQ(thrust.m_nInputMask, 0x100);
    const CStyleAnim* beak = heron->GetAnimStorage()->GetAnim(thrust.m_nAnimIndex);
    EXPECT_STREQ(beak->m_sAnimName.CStr(), "beak1");
    EXPECT_STREQ(beak->m_sHitScript.CStr(), "st_stagger");
    EXPECT_EQ(beak->m_nEffectRow, 4);
    EXPECT_FLOAT_EQ(beak->m_fEffectDuration, 1.5f);
    EXPECT_EQ(beak->m_nImpactCrust, -1);
    EXPECT_FLOAT_EQ(table.GetRecord(2)->GetReferenceSpeed(), 1.75f);
}

} // namespace

namespace
{

TEST_F(PlayerEntryEndToEnd, TheSelectedCompanionIsMadeFromItsBlueprintAtTheArrivalOnce)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    CHenchmanRecord& record = player->m_aHenchmanRecords[0];
    record.m_sBaseResref = "hm_reed";
    record.m_nState = 1;
    record.m_nAvailable = 1;
    player->m_nActiveHenchman = 0;
    player->m_aHenchmen[0] = OBJECT_INVALID;

    player->EnterArea("");
    CCreature* companion = Creature("hm_reed");
    ASSERT_NE(companion, nullptr) << "made from hm_reed0 and tagged with the base name";
    EXPECT_EQ(player->m_aHenchmen[0], companion->GetObjectId());
    EXPECT_TRUE(companion->GetActiveBit());
    EXPECT_NE(companion->GetStaticCResObject(), nullptr);
    EXPECT_LT(Flat(companion->GetPosition(), player->GetPosition()), 4.0f) << "brought next to the player";

    // Forgotten by the record but still registered: the next arrival takes the same creature.
    player->m_aHenchmen[0] = OBJECT_INVALID;
    player->EnterArea("");
    EXPECT_EQ(player->m_aHenchmen[0], companion->GetObjectId());
    EXPECT_EQ(Campaign()->GetObjectIdByTag("hm_reed", 1, 0), kInvalidObjectId) << "no second companion";

    // A base name from a saved game that is not a plain name, or names no blueprint, makes nothing; the
    // area's own heron is not taken over as a companion.
    for (const char* base : {"../hm_reed", "hm_nobody", "cr_heron"})
    {
        player->m_aHenchmanRecords[1].m_sBaseResref = base;
        player->m_aHenchmanRecords[1].m_nState = 1;
        player->m_aHenchmanRecords[1].m_nAvailable = 1;
        player->m_nActiveHenchman = 1;
        player->m_aHenchmen[1] = OBJECT_INVALID;
        player->EnterArea("");
        EXPECT_EQ(player->m_aHenchmen[1], OBJECT_INVALID) << base;
    }
}

} // namespace
