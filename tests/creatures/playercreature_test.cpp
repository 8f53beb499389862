#include "../world/worldfixture.h"

#include "base/resgff.h"
#include "objects/animbase.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vesktest::Bytes;

class PlayerCreatureTest : public worldtest::WorldTest
{
protected:
    Bytes SavePlayer(CPlayerCreature& player)
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        EXPECT_EQ(player.Save(&gff, &top), 1);
        return vesktest::ImageOf(gff);
    }
    // A player made as the pool makes one and loaded from the image.
    void LoadPlayer(CPlayerCreature& player, const Bytes& image)
    {
        CResGFF gff;
        ASSERT_EQ(vesktest::LoadGffFile(gff, image, "player.sav"), 0);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        player.Init();
        ASSERT_EQ(player.Load(&gff, &top), 1);
    }
};

TEST_F(PlayerCreatureTest, SavesATransitionOnlyWhileOneIsUnderWay)
{
    CPlayerCreature* player = Player();
    player->m_nLevel = 3;
    player->SetExperience(1200);
    player->SetAttributes(5, 0, 2);
    player->m_fFocusPoints = 12.5f;
    player->SetStatus(40, 1, -1, 2.0f);
    player->GetPositional()->SetPosition({1, 2, 3});

    const Bytes settled = SavePlayer(*player);
    EXPECT_EQ(vesktest::GffFindFieldRecord(settled, "PendingArea"), -1)
        << "its mere presence would send the load down the transition path";
    CPlayerCreature loaded;
    LoadPlayer(loaded, settled);
    EXPECT_EQ(loaded.m_nCurrentArea, kAreaIndex) << "the active area is the one the player stands in";
    EXPECT_EQ(loaded.m_nLevel, 3);
    EXPECT_EQ(loaded.GetExperience(), 1200u);
    EXPECT_EQ(loaded.GetBody(), 5);
    EXPECT_FLOAT_EQ(loaded.m_fFocusPoints, 12.5f);
    EXPECT_TRUE(loaded.HasStatus(40));
    EXPECT_EQ(loaded.GetPosition(), (Vector{1, 2, 3}));
    EXPECT_TRUE(loaded.m_sPendingArea.IsEmpty());

    player->m_sPendingArea = CQorString("marsh");
    player->m_sPendingWaypoint = CQorString("wp_gate");
    player->m_sPendingAreaFrom = CQorString("a0");
    LoadPlayer(loaded, SavePlayer(*player));
    EXPECT_EQ(loaded.m_sPendingArea, CQorString("marsh"));
    EXPECT_EQ(loaded.m_sPendingWaypoint, CQorString("wp_gate"));
    EXPECT_EQ(loaded.m_sPendingAreaFrom, CQorString("a0"));
}

// The points yet to assign travel in the creature's "Stats" struct, only when there are any; the start data
// read after a carried-over character leaves the carried character's points alone.
TEST_F(PlayerCreatureTest, UnassignedPointsTravelInTheStatsStructWhenThereAreAny)
{
    struct Case
    {
        int32_t points;
        int32_t importStage;
        int32_t loaded; // what a player holding 9 has after the load
    };
    for (const Case& c : {Case{0, CObjectStorage::kImportNone, 0}, Case{7, CObjectStorage::kImportNone, 7},
                          Case{7, CObjectStorage::kImportPlayerOnly, 7},
                          Case{7, CObjectStorage::kImportKeepPlayer, 9}})
    {
        SCOPED_TRACE(testing::Message() << c.points << " points, import stage " << c.importStage);
        Player()->m_nUnassignedPts = c.points;
        const Bytes image = SavePlayer(*Player());
        CResGFF gff;
        ASSERT_EQ(vesktest::LoadGffFile(gff, image, "player.sav"), 0);
        CResStruct top, stats;
        gff.GetTopLevelStruct(&top);
        ASSERT_EQ(gff.GetStructField(&stats, &top, "Stats"), 1);
        EXPECT_EQ(gff.GetFieldType(&stats, "UnassignedPts", -1), c.points != 0 ? 4 : -1) << "a DWORD, or absent";
        EXPECT_EQ(gff.GetFieldType(&top, "UnassignedPts", -1), -1) << "not beside the struct";

        // A kept player is loaded over as it stands, without being made afresh.
        CPlayerCreature loaded;
        loaded.Init();
        loaded.m_nUnassignedPts = 9;
        Campaign().m_nPlayerImportStage = c.importStage;
        EXPECT_EQ(loaded.Load(&gff, &top), 1);
        Campaign().m_nPlayerImportStage = CObjectStorage::kImportNone;
        EXPECT_EQ(loaded.m_nUnassignedPts, c.loaded);
    }
}

// A body model that records where it is put and turned.
class RecordingBody : public CCreatureAnimBase
{
public:
    void SetPosition(const Vector& position) override { placed = position; }
    int SetDirection(const Vector& direction) override
    {
        facing = direction;
        return 1;
    }
    Vector placed;
    Vector facing;
};

TEST_F(PlayerCreatureTest, EnteringAnAreaPlacesThePlayerOnTheWaypointAndEndsTheTransition)
{
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeWaypoint, 1, 0));
    CGameObject* gate = Campaign().GetObjectByIndex(kObjectTypeWaypoint, 0, true);
    gate->SetTag(CQorString("WP_Gate"));
    gate->GetPositional()->SetPosition({5, 6, 0});
    gate->SetOrientation({0, 1, 0});

    CPlayerCreature* player = Player();
    player->GetPositional()->SetPosition({1, 1, 1});
    player->m_sPendingArea = CQorString("marsh");
    player->m_sPendingWaypoint = CQorString("wp_gate");
    auto body = std::make_unique<RecordingBody>();
    RecordingBody* model = body.get();
    player->SetAnimBase(std::move(body));
    player->EnterArea(player->m_sPendingWaypoint.CStr());
    EXPECT_TRUE(player->IsActive());
    EXPECT_EQ(player->GetPosition(), (Vector{5, 6, 0})) << "tags match without regard to case";
    EXPECT_EQ(player->GetOrientation(), (Vector{0, 1, 0}));
    EXPECT_EQ(model->placed, (Vector{5, 6, 0})) << "the body model stands where the player does";
    EXPECT_EQ(model->facing, (Vector{0, 1, 0}));
    EXPECT_TRUE(player->m_sPendingArea.IsEmpty());
    EXPECT_TRUE(player->m_sPendingWaypoint.IsEmpty());

    player->EnterArea("nowhere");
    EXPECT_EQ(player->GetPosition(), (Vector{5, 6, 0})) << "an unknown waypoint leaves the player where it is";
}

TEST_F(PlayerCreatureTest, AReusedSlotForgetsItsLastLife)
{
    CPlayerCreature* player = Player();
    player->m_sPendingArea = CQorString("marsh");
    player->m_aItemsGained.Add(7);
    player->SetStatus(9, 1, -1, 2.0f);
    CInventoryItem stack;
    stack.m_nItemId = 4;
    stack.m_nCategory = 2;
    stack.m_nCount = 9;
    player->GetInventory()->InsertSorted(stack);

    player->Init();
    EXPECT_TRUE(player->m_sPendingArea.IsEmpty());
    EXPECT_EQ(player->m_aItemsGained.GetCount(), 0);
    EXPECT_FALSE(player->IsDead());
    EXPECT_EQ(player->GetInventory()->GetCount(), 0) << "a later load adds to what the inventory holds";
    EXPECT_FALSE(player->GetFlagBit(1)) << "creatures start targetable";
}

} // namespace
