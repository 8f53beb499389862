// The raiders' combat AI in the running program on the sample data: the player walks into their combat area,
// and each raider, fighting the player, reads its combat-AI row and its style's attacks, closes in and
// attacks.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "combat/combatai.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

namespace
{

class CombatAIEndToEnd : public vesktest::NewGameEndToEndTest
{
};

TEST_F(CombatAIEndToEnd, TheRaidersCloseInAndAttackThePlayer)
{
    BeginNewGame();
    PlayUntilControlled();
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    WalkBetween(*a, *b, [&] { return a->m_bInCombat != 0; });
    ASSERT_EQ(a->m_bInCombat, 1) << "the raiders joined the fight";

    // Both fight by the raider row: its weights and aggressiveness, and the second raider's pattern.
    CCombatAI& ai = a->GetCombatAI();
    EXPECT_FLOAT_EQ(ai.m_afBaseWeights[CCombatAI::kOptionAttack], 0.45f);
    EXPECT_EQ(ai.GetRecoveryTime(), 8);
    EXPECT_GT(ai.GetAttackReach(), 1.0f) << "the palm style's attacks were read";
    EXPECT_EQ(b->GetCombatAI().m_nPatternRow, 1);

    // Their targeting picks the player; the combat AI fights it.
    std::set<int32_t> kinds;
    float closest = 1e9f;
    for (int frame = 0; frame < 600; ++frame)
    {
        Frames(*m_loop, 1);
        kinds.insert(ai.GetLastOrderKind());
        closest = std::min(closest, ai.GetGap());
        if (ai.GetOrders().m_bAttackExecuted != 0 && kinds.count(3) != 0)
            break;
    }
    EXPECT_EQ(kinds.count(3), 1u) << "the raider moved";
    EXPECT_EQ(ai.GetOrders().m_bAttackExecuted, 1) << "the raider attacked";
    EXPECT_LT(closest, 3.0f) << "it came within reach";
}

} // namespace
