// The reed sentry of the sample marsh in the running program: its heartbeat script walks it between its two
// posts, and a save and a load keep its queued walk. When the player steps into its ring, the ring's script
// turns it hostile, sets embers on it and starts the ring's fight, in which it attacks the player; a second
// save and load keep its new faction and the fight.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "combat/combatai.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_visualeffects.h"
#include "objects/gameobjectservices.h"
#include "support/newgamefixture.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kRaiderFaction = 2;
constexpr int32_t kNeutralFaction = 5;
constexpr uint16_t kEmberBurst = 1;

class SentryEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    CCreature* Sentry() { return CreatureByTag("cr_sentry"); }

    static float Apart(CGameObject& a, CGameObject& b)
    {
        const Vector d = a.GetPosition() - b.GetPosition();
        return std::sqrt(d.x * d.x + d.y * d.y);
    }

    // Frames until `done` holds, at most `limit`; whether it came.
    bool FramesUntil(const std::function<bool()>& done, int limit)
    {
        for (int frame = 0; frame < limit; ++frame)
        {
            if (done())
                return true;
            Frames(*m_loop, 1);
        }
        return done();
    }

    // The creature's queued actions, head first: each action's id, then every parameter's type and word.
    // Groups are numbered afresh by a load, so they are left out.
    static std::vector<std::string> Queue(CCreature& creature)
    {
        std::vector<std::string> queue;
        for (QorListPosition p = creature.GetAI()->GetActionQueue().GetHeadPosition(); p != nullptr;
             p = p->next)
        {
            const auto* action = static_cast<const CAIAction*>(p->data);
            std::string text = std::to_string(action->m_nActionId);
            for (int32_t i = 0; i < action->m_nParameterCount; ++i)
                text += " " + std::to_string(action->GetParameterType(i)) + ":" +
                        std::to_string(action->GetWordParameter(i));
            queue.push_back(text);
        }
        return queue;
    }

    // Saves, then loads the save back; the sentry as the load brings it, its queue as the load left it in
    // `queue`. Between the two the sentry in play loses its queue and its faction, so that only what the save
    // holds can bring them back. Outside a fight the player is then under control again.
    CCreature* SaveAndLoad(const char* name, std::vector<std::string>& queue, bool exploring)
    {
        EXPECT_EQ(g_pAppBase->m_pCampaign->SaveGame(name, 0), 1);
        if (CCreature* before = Sentry())
        {
            before->GetAI()->ClearAllActions();
            before->GetAI()->SetFaction(kNeutralFaction + 1);
        }
        g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString(name), 0, 0));
        Frames(*m_loop, 1);
        CCreature* sentry = Sentry();
        if (sentry != nullptr)
            queue = Queue(*sentry);
        Frames(*m_loop, 9);
        if (exploring)
            PlayUntilControlled();
        return Sentry();
    }
};

TEST_F(SentryEndToEnd, TheSentryWalksItsRoundsThenTurnsOnThePlayerInItsRingAndKeepsItThroughALoad)
{
    BeginNewGame();
    PlayUntilControlled();
    CCreature* sentry = Sentry();
    ASSERT_NE(sentry, nullptr);
    CGameObject* east = ObjectByTag("wp_sentry_e");
    CGameObject* west = ObjectByTag("wp_sentry_w");
    ASSERT_NE(east, nullptr);
    ASSERT_NE(west, nullptr);
    EXPECT_EQ(sentry->GetAI()->GetFaction(), kNeutralFaction);

    // Its heartbeats (every six seconds) send it to the east post, then to the west one.
    EXPECT_TRUE(FramesUntil([&] { return Apart(*sentry, *east) < 0.6f; }, 400)) << "it reached the east post";
    EXPECT_TRUE(FramesUntil([&] { return Apart(*sentry, *west) < 0.6f; }, 400)) << "then the west post";

    // A save made while it walks to the east post again brings it back with the same queue, and it goes on.
    ASSERT_TRUE(FramesUntil([&] { return !Queue(*sentry).empty() && Apart(*sentry, *west) > 0.8f; }, 200));
    const std::vector<std::string> walking = Queue(*sentry);
    std::vector<std::string> loaded;
    sentry = SaveAndLoad("SentryRounds", loaded, true);
    ASSERT_NE(sentry, nullptr);
    EXPECT_EQ(loaded, walking) << "the queued walk came back";
    east = ObjectByTag("wp_sentry_e");
    ASSERT_NE(east, nullptr);
    EXPECT_TRUE(FramesUntil([&] { return Apart(*sentry, *east) < 0.6f; }, 200)) << "and it walked on";

    // The player steps into the ring from its west side: the sentry turns on it, with embers.
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    player->GetPositional()->SetPosition(Vector{10.5f, -5.0f, 1.25f});
    player->SetFacingImmediate(Vector{1.0f, 0.0f, 0.0f});
    Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_W, true);
    for (int frame = 0; frame < 100 && sentry->GetAI()->GetFaction() != kRaiderFaction; ++frame)
        Frames(*m_loop, 1);
    const bool embers =
        sentry->GetVisualEffects() != nullptr && sentry->GetVisualEffects()->HasVisualEffect(kEmberBurst);
    PushKey(SDL_SCANCODE_W, false);
    ASSERT_EQ(sentry->GetAI()->GetFaction(), kRaiderFaction) << "the ring's script made it hostile";
    EXPECT_TRUE(embers) << "the embers burst on it";
    CGameObject* ringObject = ObjectByTag("tr_sentry_ring");
    ASSERT_NE(ringObject, nullptr);
    ASSERT_NE(ringObject->AsTrigger(), nullptr);
    const CTriggerCombatArea* ring = ringObject->AsTrigger()->GetCombatArea();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->IsOn()) << "the ring's fight started";
    EXPECT_TRUE(ring->IsParticipant(sentry->GetObjectId()));
    EXPECT_TRUE(ring->IsParticipant(player->GetObjectId()));

    // It fights the player: it closes in and attacks.
    CCombatAI& ai = sentry->GetCombatAI();
    EXPECT_TRUE(
        FramesUntil([&] { return sentry->m_bInCombat != 0 && ai.GetOrders().m_bAttackExecuted != 0; }, 600))
        << "the sentry attacked";
    // Its attack queues once its move's reach allows (a little over 3 units with the HUD's style selector in
    // play).
    EXPECT_LT(Apart(*sentry, *player), 3.5f) << "from within reach";

    // A save and a load keep its new faction and the ring's fight.
    sentry = SaveAndLoad("SentryAlarm", loaded, false);
    ASSERT_NE(sentry, nullptr);
    EXPECT_EQ(sentry->GetAI()->GetFaction(), kRaiderFaction);
    ringObject = ObjectByTag("tr_sentry_ring");
    ASSERT_NE(ringObject, nullptr);
    ASSERT_NE(ringObject->AsTrigger()->GetCombatArea(), nullptr);
    EXPECT_TRUE(ringObject->AsTrigger()->GetCombatArea()->IsOn());
}

} // namespace
