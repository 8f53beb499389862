// The sample game's companion in the running program: Reed joins the player on the marsh's shore, walks after it,
// fights at its side against the raiders, and a save and a load bring it back as it was.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{

class HenchmenEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static float Apart(CGameObject& a, CGameObject& b)
    {
        const Vector d = a.GetPosition() - b.GetPosition();
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    CCreature* Reed() { return Player()->GetHenchmanObject(0); }
};

TEST_F(HenchmenEndToEnd, ReedFollowsThePlayerFightsAtItsSideAndComesBackWithALoad)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    EXPECT_EQ(Reed(), nullptr) << "no companion before the shore";
    // The player walks into the intro trigger in the shore's south-west corner and skips the scene; the
    // skip script brings Reed into the party.
    ASSERT_NO_FATAL_FAILURE(SkipTheIntroForReed());
    CCreature* reed = Reed();
    ASSERT_NE(reed, nullptr) << "Reed joined the player on the shore";
    EXPECT_EQ(player->m_nActiveHenchman, 0);
    EXPECT_EQ(player->m_aHenchmanRecords[0].m_nState, 1);
    EXPECT_EQ(reed->GetTag(), CQorString("q00h_reed"));
    EXPECT_TRUE(reed->IsActive());
    EXPECT_EQ(reed->m_bHenchman, 1);
    EXPECT_EQ(reed->GetHealthBase(), 50) << "its level table's row 0";
    EXPECT_EQ(reed->GetAI()->GetFaction(), 7);
    EXPECT_LT(Apart(*reed, *player), 4.0f) << "it stands by the player";

    // The player walks back along the shore; Reed follows along the trail.
    player->SetFacingImmediate(Vector{1.0f, 1.0f, 0.0f});
    // The trail takes a point every 30 frames, and Reed walks to the oldest one: the player walks in short
    // stretches, and Reed keeps up stretch by stretch.
    const Vector start = reed->GetPosition();
    const Vector playerStart = player->GetPosition();
    for (int stretch = 0; stretch < 8; ++stretch)
    {
        PushKey(SDL_SCANCODE_W, true);
        Frames(*m_loop, 3);
        PushKey(SDL_SCANCODE_W, false);
        Frames(*m_loop, 40);
    }
    const Vector moved = reed->GetPosition() - start;
    const Vector walked = player->GetPosition() - playerStart;
    const float playerWalked = std::sqrt(walked.x * walked.x + walked.y * walked.y);
    ASSERT_GT(playerWalked, 10.0f);
    EXPECT_GT(std::sqrt(moved.x * moved.x + moved.y * moved.y), 3.0f) << "Reed walked after the player";
    // Outside a fight it stops within its arrival range of the trail's points.
    EXPECT_LT(Apart(*reed, *player), 8.0f) << "and kept up";

    // Into the raiders' fight: Reed fights at the player's side.
    ASSERT_NO_FATAL_FAILURE(WalkIntoTheRaidersFight());
    bool reedFought = false;
    for (int frame = 0; frame < 300 && !reedFought; ++frame)
    {
        Frames(*m_loop, 1);
        reedFought = reed->m_bInCombat != 0 && player->m_bHenchmanCombatSetup != 0;
    }
    EXPECT_TRUE(reedFought) << "Reed joined the fight in its combat setup";
    EXPECT_LT(Apart(*reed, *player), 10.0f) << "at the player's side";

    // A save and a load bring the party back as it was.
    player->m_aHenchmanRecords[0].m_fCombatTime = 3.5f;
    player->m_aHenchmanRecords[0].m_nFollowPlayer = 1;
    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("Companions", 0), 1);
    player->SelectHenchman(CPlayerCreature::kNoHenchman, 0, kInvalidObjectId, kInvalidObjectId, 1);
    player->m_aHenchmanRecords[0].m_fCombatTime = 0.0f;
    ASSERT_EQ(Reed(), nullptr);
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("Companions"), 0, 0));
    Frames(*m_loop, 10);
    player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_nActiveHenchman, 0);
    EXPECT_FLOAT_EQ(player->m_aHenchmanRecords[0].m_fCombatTime, 3.5f);
    EXPECT_EQ(player->m_aHenchmanRecords[0].m_nFollowPlayer, 1);
    reed = Reed();
    ASSERT_NE(reed, nullptr) << "Reed is with the player again";
    EXPECT_TRUE(reed->IsActive());
    EXPECT_LT(Apart(*reed, *player), 6.0f);
    EXPECT_EQ(g_pAppBase->m_pCampaign->GetObjectIdByTag(CQorString("q00h_reed"), 1, 0), kInvalidObjectId)
        << "one Reed only";
}

} // namespace
