// Triggers in the running sample game, driven by pushed SDL events: the player walks into the raiders' arena,
// whose fight starts half a second after the player joins it outside combat mode and then holds the player
// inside; and the player walks into the marsh's transition, which carries it to the fen's "start" waypoint.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "support/newgamefixture.h"
#include "world/area.h"
#include "world/trigger.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace triggerendtoend
{

// Both scenarios drive the real main loop a frame at a time: W is held down, the player is turned
// towards a goal every fifth frame, and the game's state is read between frames. Entering a
// trigger thus comes from walking, not from a direct call. Every wait has a frame limit, so an
// event that never comes ends in a failed assertion instead of an endless loop.
class TriggerEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // Null also when the tagged object is of another type, so callers assert the result before
    // using it.
    template <class T> T* Tagged(const char* tag)
    {
        return dynamic_cast<T*>(ObjectByTag(tag));
    }
    // The height difference is dropped to keep the facing level. The player must exist.
    void FaceTowards(const Vector& goal)
    {
        const Vector at = Player()->GetPosition();
        Player()->SetFacingImmediate(Vector{goal.x - at.x, goal.y - at.y, 0.0f});
    }
    // Counting the day in keeps differences right across midnight: day 1 at 500 ms gives 86400.5.
    static double Seconds(const CAIWorldTime& time) { return double(time.m_nDay) * 86400.0 + time.m_nTime / 1000.0; }
};

TEST_F(TriggerEndToEnd, ThePlayerWalksIntoTheArenaWhoseFightStartsHalfASecondLaterAndHoldsIt)
{
    BeginNewGame();
    PlayUntilControlled();
    CTrigger* arena = Tagged<CTrigger>("tr_raiders");
    CCreature* a = Tagged<CCreature>("cr_raider_a");
    CCreature* b = Tagged<CCreature>("cr_raider_b");
    ASSERT_NE(arena, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CTriggerCombatArea* area = arena->GetCombatArea();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->IsOn()) << "saved active, switched on by its first update";
    EXPECT_TRUE(area->IsParticipant(a->GetObjectId()) && area->IsParticipant(b->GetObjectId()))
        << "the raiders stand in it";
    EXPECT_FALSE(area->IsFighting()) << "raiders alone are no hostile pair";

    CPlayerCreature* player = Player();
    const uint32_t self = player->GetObjectId();
    PushKey(SDL_SCANCODE_W, true);
    bool outsideCombatMode = false;
    for (int frame = 0; frame < 300 && !area->IsParticipant(self); ++frame)
    {
        if (frame % 5 == 0)
            FaceTowards((a->GetPosition() + b->GetPosition()) * 0.5f);
        // Read before the frame runs, so after the loop it tells the mode just before the frame
        // that made the player a participant. If the loop never runs it stays false and the timing
        // checks are skipped.
        outsideCombatMode = player->m_bInCombat == 0;
        Frames(*m_loop, 1);
    }
    PushKey(SDL_SCANCODE_W, false);
    ASSERT_TRUE(area->IsParticipant(self)) << "the player never walked into the arena";
    EXPECT_FALSE(area->IsPlayerAbsent());
    // Read once the joining frame has finished, so the measured wait can come out slightly short
    // of the real one; hence the lower bound of 0.45.
    const double joined = Seconds(GameObjectServices::GameTimeNow());
    if (outsideCombatMode)
    {
        EXPECT_FALSE(area->IsFighting()) << "joined outside combat mode: not at once";
    }
    for (int frame = 0; frame < 100 && !area->IsFighting(); ++frame)
        Frames(*m_loop, 1);
    ASSERT_TRUE(area->IsFighting()) << "the arena fight never started";
    const double waited = Seconds(GameObjectServices::GameTimeNow()) - joined;
    if (outsideCombatMode)
    {
        EXPECT_GE(waited, 0.45) << "the start waits half a second";
        EXPECT_LE(waited, 0.75);
    }
    EXPECT_EQ(player->m_bInCombat, 1) << "the fight took the player into combat mode";
    EXPECT_FALSE(arena->CanObjectLeave(self)) << "the arena holds its fighters";
    EXPECT_NE(a->m_bInCombat, 0);
    EXPECT_NE(b->m_bInCombat, 0);
}

TEST_F(TriggerEndToEnd, ThePlayerWalksIntoTheMarshTransitionAndArrivesAtTheFensStart)
{
    BeginNewGame();
    PlayUntilControlled();
    CTrigger* gate = Tagged<CTrigger>("tr_tofen");
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(gate->GetIsAreaTransition(), 0);
    CPlayerCreature* player = Player();
    const Vector from = player->GetPosition();
    // Same x as the aim point at y 13, so the walk runs straight along y.
    player->SetPosition(Vector{-8.5f, 9.0f, from.z}, 0);
    Frames(*m_loop, 2);
    ASSERT_EQ(player->m_TriggerIds.Contains(gate->GetObjectId()), 0) << "set down outside the transition";

    PushKey(SDL_SCANCODE_W, true);
    for (int frame = 0; frame < 400; ++frame)
    {
        // Fetched anew each frame, because the transition changes the active area and either it or
        // the player may be null meanwhile.
        CArea* area = g_pAppBase->m_pCampaign->GetActiveArea();
        if (area != nullptr && area->GetTag() == "fenhold" && Player() != nullptr && Player()->GetAnimBase() != nullptr)
            break;
        // The aim point is a marsh position, so steering stops once another area is active.
        if (frame % 5 == 0 && Player() != nullptr && area != nullptr && area->GetTag() == "duskmarsh")
            FaceTowards(Vector{-8.5f, 13.0f, 0.0f});
        Frames(*m_loop, 1);
    }
    PushKey(SDL_SCANCODE_W, false);
    CArea* area = g_pAppBase->m_pCampaign->GetActiveArea();
    ASSERT_NE(area, nullptr);
    ASSERT_STREQ(area->GetTag().CStr(), "fenhold") << "the transition was not carried out";
    ASSERT_NE(Player(), nullptr);
    const Vector at = Player()->GetPosition();
    // The waypoint is at (2, -3). W stays down until the loop ends, so some drift is allowed:
    // (2.5, -2.2) is about 0.94 away and passes.
    EXPECT_LT(std::hypot(at.x - 2.0f, at.y + 3.0f), 1.5f) << "at the fen's \"start\" waypoint: " << at.x << ", " << at.y;
}

} // namespace triggerendtoend
