// The fen folk of the sample's second area in the running program: the player crosses from the marsh into the
// fen, the crowd there has spawned its walkers with models in the scene, they wander between their goals in and
// about the crowd's outline, and the player walks straight through them and out the other side while they keep
// walking.
#include "app/appbase.h"
#include "app/campaign.h"
#include "objects/animbase.h"
#include "world/area.h"
#include "world/crowdobject.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

class CrowdEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // The sample outline is the box [-6, 0] x [2, 6]. Its pull is soft: a walker overshooting a goal by the
    // edge, or shying away from the player, strays a little before it turns back.
    static bool NearOutline(const Vector& p)
    {
        return p.x >= -7.5f && p.x <= 1.5f && p.y >= 0.5f && p.y <= 7.5f;
    }

    static bool InFen()
    {
        CArea* area = g_pAppBase->m_pCampaign->GetActiveArea();
        CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
        return area != nullptr && area->GetTag() == "fenhold" && player != nullptr && player->GetAnimBase() != nullptr;
    }
};

TEST_F(CrowdEndToEnd, ThePlayerWalksPastTheVillagersWhoKeepWalkingAboutTheirOutline)
{
    BeginNewGame();
    PlayUntilControlled();
    // Through the marsh's gate to the fen.
    Player()->SetPosition(Vector{-8.5f, 9.0f, Player()->GetPosition().z}, 0);
    Frames(*m_loop, 2);
    WalkTowards(Vector{-8.5f, 13.0f, 0.0f}, 400, [] { return InFen(); });
    ASSERT_TRUE(InFen()) << "the transition to the fen was not carried out";
    PlayUntilControlled();

    CGameObject* object = ObjectByTag("cw_fenfolk");
    ASSERT_NE(object, nullptr);
    CCrowdObject* crowd = object->AsCrowd();
    ASSERT_NE(crowd, nullptr);
    ASSERT_EQ(crowd->GetVehicleCount(), 6);

    std::vector<Vector> start;
    for (int32_t i = 0; i < crowd->GetVehicleCount(); ++i)
    {
        const CCrowdVehicle& walker = crowd->GetVehicle(i);
        ASSERT_NE(walker.GetModel(), nullptr) << "two character types of half the crowd each: " << i;
        EXPECT_NE(walker.GetModel()->GetModel(CANIMBASE_CREATURE_BODY), nullptr) << "the body is in the scene: " << i;
        EXPECT_TRUE(NearOutline(walker.m_vPosition))
            << i << " at " << walker.m_vPosition.x << ", " << walker.m_vPosition.y;
        EXPECT_NEAR(walker.m_vPosition.z, 0.0f, 1e-3f) << "on the clearing's ground: " << i;
        start.push_back(walker.m_vPosition);
    }
    Frames(*m_loop, 40);
    int32_t moved = 0;
    for (int32_t i = 0; i < crowd->GetVehicleCount(); ++i)
    {
        const CCrowdVehicle& walker = crowd->GetVehicle(i);
        moved += Vector::Length(walker.m_vPosition - start[size_t(i)]) > 0.1f ? 1 : 0;
        EXPECT_TRUE(walker.m_nCurrentAnimation == 0 || walker.m_nCurrentAnimation == 8)
            << "walking or pausing: " << i << " plays " << walker.m_nCurrentAnimation;
    }
    EXPECT_GE(moved, 3) << "the walkers wander";

    // W held, facing a point beyond the crowd: the path crosses the outline.
    CPlayerCreature* player = Player();
    float nearest = 1e9f;
    WalkTowards(Vector{-7.0f, 7.5f, 0.0f}, 300, [&] {
        for (int32_t i = 0; i < crowd->GetVehicleCount(); ++i)
        {
            const Vector apart = crowd->GetVehicle(i).m_vPosition - player->GetPosition();
            nearest = std::min(nearest, Vector::Length(Vector{apart.x, apart.y, 0.0f}));
        }
        return player->GetPosition().x < -6.5f;
    });
    EXPECT_LT(player->GetPosition().x, -6.5f) << "the walkers do not stop the player";
    EXPECT_LT(nearest, CCrowdVehicle::kRadius) << "the player went among them";

    std::vector<Vector> after;
    for (int32_t i = 0; i < crowd->GetVehicleCount(); ++i)
        after.push_back(crowd->GetVehicle(i).m_vPosition);
    Frames(*m_loop, 40);
    moved = 0;
    for (int32_t i = 0; i < crowd->GetVehicleCount(); ++i)
    {
        const CCrowdVehicle& walker = crowd->GetVehicle(i);
        EXPECT_TRUE(NearOutline(walker.m_vPosition))
            << i << " at " << walker.m_vPosition.x << ", " << walker.m_vPosition.y;
        moved += Vector::Length(walker.m_vPosition - after[size_t(i)]) > 0.1f ? 1 : 0;
    }
    EXPECT_GE(moved, 3) << "they keep walking once the player has passed";
}

} // namespace
