// A scripted combat move in the running program on the sample data: the player walks into the raiders' fight,
// the sample script "cs_raider_feint" queues the first raider's feint on the player (a wing jab that runs
// into a beak thrust, from the palm style's scripted-move table), the raider plays both animations, the
// player staggers under them with the script's reaction, and the end of the thrust lets the raider go.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "creatures/cutscenemovequeue.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachine.h"
#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// The hit reaction the sample script gives the player.
constexpr int32_t kStagger = 14;

class ScriptedMoveEndToEnd : public vesktest::NewGameEndToEndTest
{
};

TEST_F(ScriptedMoveEndToEnd, TheRaidersFeintPlaysOnThePlayerAndEndsWithTheStagger)
{
    BeginNewGame();
    PlayUntilControlled();
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CPlayerCreature* player = Player();
    WalkBetween(*a, *b, [&] { return player->GetCurrentTargetId() != kInvalidObjectId; });
    ASSERT_EQ(a->m_bInCombat, 1) << "the raider's fight has not begun";

    CCutsceneMoveQueue* moves = CCombatAI::GetCombatManager()->GetCutsceneMoves();
    ASSERT_NE(moves, nullptr);
    ASSERT_NE(GameObjectServices::GetVirtualMachine()->RunScript("cs_raider_feint", player->GetObjectId(), 1),
              0);
    ASSERT_EQ(moves->GetCount(), 1);
    EXPECT_EQ(a->m_nScriptedMoveIndex, 0) << "the first move starts at once";
    EXPECT_EQ((*moves)[0].m_nPartnerId, player->GetObjectId());
    const int32_t last = (*moves)[0].m_nLastAnimation;
    EXPECT_NE(last, -1) << "the raider played the move";

    std::set<int32_t> played;
    bool staggered = false;
    bool reactionMarked = false;
    for (int frame = 0; frame < 200 && a->m_nScriptedMoveIndex != -1; ++frame)
    {
        Frames(*m_loop, 1);
        if (a->m_pAnimQueue != nullptr && a->m_pAnimQueue->GetCurrentKind() == CCombatAnimQueue::kKindMove)
            played.insert(a->m_pAnimQueue->GetCurrentAnimation());
        staggered |= player->m_pAnimQueue->GetCurrentKind() == CCombatAnimQueue::kKindHitReaction &&
                     player->m_pAnimQueue->GetCurrentAnimation() == kStagger;
        reactionMarked |= moves->GetCount() == 1 && (*moves)[0].m_bReactionPlayed != 0;
    }
    EXPECT_EQ(a->m_nScriptedMoveIndex, -1) << "the move never ended";
    EXPECT_EQ(moves->GetCount(), 0);
    EXPECT_GE(played.size(), 2u) << "the wing jab and the beak thrust";
    EXPECT_EQ(played.count(last), 1u);
    // The thrust's hit plays the script's reaction in place of the ordinary one, so its end plays none.
    EXPECT_TRUE(staggered) << "the player staggers under the move";
    EXPECT_TRUE(reactionMarked);
}

} // namespace
