// A whole fight in the running program on the sample data, driven by pushed SDL events: the player walks into
// the raiders' combat area, closes on the raider it targets and presses the attack keys; the attacks play as
// a combo whose hits lower the raider's health with hit reactions; the raider blocks, attacks back and
// circles; a pushed style switch plays its transform; the raider is knocked down, dies and plays its dying
// animation.
//
// Each part of the fight is one expectation of its own. The fixture's clock moves 50 ms a frame whatever the
// machine's speed, and every combat AI draws from the same seed, so the fight repeats.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "combat/combatanimqueue.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_visualeffects.h"
#include "objects/gameobjectservices.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace fighttest
{

// Queue kinds and statuses the checks watch.
constexpr int32_t kKindAttack = 0;
constexpr int32_t kKindReaction = 1;
constexpr int32_t kKindBlock = 2;
constexpr int32_t kKindDeath = 4;
constexpr int32_t kKindKnockDownA = 7;
constexpr int32_t kKindKnockDownB = 8;
constexpr int32_t kKindTransform = 9;
constexpr int32_t kKindBlockedReaction = 13;
constexpr int kStatusReacting = 6;
constexpr int kStatusKnockedDown = 7;
constexpr int kStatusBlocking = 17;
constexpr int kStatusGettingUp = 24;
// The effect type of the dead state.
constexpr uint16_t kEffectDead = 4;
// What the sample style's strong attack takes off the raider's health at most.
constexpr int32_t kStrongAttackDamage = 12;

// What the fight showed, frame by frame.
struct Observed
{
    std::set<int32_t> playerAttackAnimations;
    int32_t raiderStartHealth = 0;
    int32_t raiderLowestHealth = 0;
    bool raiderReacted = false;
    bool raiderBlocked = false;
    bool raiderAttacked = false;
    float raiderCircling = 0.0f;
    bool transformPlayed = false;
    bool styleChanged = false;
    bool knockedDown = false;
    bool dying = false;
    bool dyingAnimation = false;
    bool dead = false;
};

class FightEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static float Distance(CCreature& a, CCreature& b)
    {
        const Vector d = a.GetPosition() - b.GetPosition();
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    void Face(CCreature& what)
    {
        const Vector at = Player()->GetPosition();
        const Vector goal = what.GetPosition();
        Player()->SetFacingImmediate(Vector{goal.x - at.x, goal.y - at.y, 0.0f});
    }
    // The player faces the raider, and walks up to it when it stands farther than `reach` (the raider backs
    // off and steps aside).
    void CloseIn(CCreature& raider, float reach)
    {
        Face(raider);
        if (Distance(raider, *Player()) <= reach)
            return;
        PushKey(SDL_SCANCODE_W, true);
        for (int frame = 0; frame < 30 && Distance(raider, *Player()) > reach; ++frame)
        {
            Face(raider);
            Frames(*m_loop, 1);
        }
        PushKey(SDL_SCANCODE_W, false);
        Face(raider);
    }
    // The strong attack opens a combo of its own: it is pressed once the player's attack has played out.
    void AwaitOwnAttackEnd(CCreature& raider, Observed& seen)
    {
        for (int frame = 0; frame < 40 && Player()->m_pAnimQueue->GetCurrentKind() == kKindAttack; ++frame)
            Watch(raider, seen);
        for (int frame = 0; frame < 2; ++frame)
            Watch(raider, seen);
    }
    // One key pressed for two frames, then let go.
    void Tap(SDL_Scancode key)
    {
        PushKey(key, true);
        Frames(*m_loop, 2);
        PushKey(key, false);
    }

    // One frame of the fight, its observations recorded.
    void Watch(CCreature& raider, Observed& seen)
    {
        const Vector before = raider.GetPosition();
        Frames(*m_loop, 1);
        CPlayerCreature* player = Player();
        const CCombatAnimQueue* mine = player->m_pAnimQueue.get();
        const CCombatAnimQueue* theirs = raider.m_pAnimQueue.get();
        const int32_t kind = theirs != nullptr ? theirs->GetCurrentKind() : CCombatAnimQueue::kKindIdle;
        if (mine != nullptr && mine->GetCurrentKind() == kKindAttack)
            seen.playerAttackAnimations.insert(mine->GetCurrentAnimation());
        if (mine != nullptr && mine->GetCurrentKind() == kKindTransform)
            seen.transformPlayed = true;
        seen.raiderLowestHealth = std::min(seen.raiderLowestHealth, raider.GetHealth());
        seen.raiderReacted |=
            kind == kKindReaction || kind == kKindBlockedReaction || raider.HasStatus(kStatusReacting);
        seen.raiderBlocked |= kind == kKindBlock || raider.HasStatus(kStatusBlocking);
        seen.raiderAttacked |= kind == kKindAttack;
        seen.knockedDown |= kind == kKindKnockDownA || kind == kKindKnockDownB ||
                            raider.HasStatus(kStatusKnockedDown) || raider.HasStatus(kStatusGettingUp);
        seen.dying |= raider.HasStatus(CCreature::kStatusDying);
        seen.dyingAnimation |= kind == kKindDeath;
        seen.dead |= raider.HasStatus(CCreature::kStatusDead);
        // Steps the raider takes of its own near the player (knocks and slides aside) count as circling.
        const bool knocked = kind >= 5 && kind <= 8;
        const Vector moved = raider.GetPosition() - before;
        if (!knocked && Distance(raider, *player) < 5.0f)
            seen.raiderCircling += std::sqrt(moved.x * moved.x + moved.y * moved.y);
    }
};

TEST_F(FightEndToEnd, ThePlayerFightsARaiderThatBlocksStrikesBackCirclesAndDies)
{
    BeginNewGame();
    PlayUntilControlled();
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CPlayerCreature* player = Player();

    // Into the fight: W held, the player facing the point between the raiders, until a target is chosen.
    WalkBetween(*a, *b, [&] { return player->GetCurrentTargetId() != kInvalidObjectId; });
    ASSERT_NE(player->GetCurrentTargetId(), kInvalidObjectId) << "no target after walking into the fight";
    EXPECT_EQ(player->m_bInCombat, 1) << "the fight took the player into combat mode";
    CCreature* raider = player->GetCurrentTargetId() == a->GetObjectId() ? a : b;
    CCreature* other = raider == a ? b : a;
    EXPECT_EQ(raider->m_Targeting.m_bOpponent, 1) << "the player's target is its opponent";
    EXPECT_TRUE(raider->GetVisualEffects()->HasVisualEffect(CCreatureTargeting::kMarkerEffect))
        << "the target marker on the raider";
    EXPECT_NE(player->m_nTargetHealthBarFloaty, -1) << "the raider's health bar";
    EXPECT_NE(other->m_Targeting.m_nTargetId, kInvalidObjectId) << "the other raider has a target too";

    // Close in on the raider.
    PushKey(SDL_SCANCODE_W, true);
    for (int frame = 0; frame < 150 && Distance(*raider, *player) > 1.8f; ++frame)
    {
        if (frame % 3 == 0)
            Face(*raider);
        Frames(*m_loop, 1);
    }
    PushKey(SDL_SCANCODE_W, false);

    Observed seen;
    seen.raiderStartHealth = raider->GetHealth();
    seen.raiderLowestHealth = seen.raiderStartHealth;

    // A combo: the attack key (comma) pressed in rhythm, the strong attack (period) to end it.
    for (int press = 0; press < 12; ++press)
    {
        const bool strong = press % 4 == 3;
        if (strong)
            AwaitOwnAttackEnd(*raider, seen);
        CloseIn(*raider, 1.8f);
        Tap(strong ? SDL_SCANCODE_PERIOD : SDL_SCANCODE_COMMA);
        for (int frame = 0; frame < 6; ++frame)
            Watch(*raider, seen);
    }
    EXPECT_TRUE(seen.playerAttackAnimations.size() >= 2) << "the attack keys play a combo of attacks";
    EXPECT_TRUE(seen.raiderLowestHealth < seen.raiderStartHealth) << "the hits lower the raider's health";
    EXPECT_TRUE(seen.raiderReacted) << "the raider reacts to the hits";

    // The raider's answer, while the player waits a few seconds.
    // Background loading may stretch what the fighters do over more frames on a busy machine: the wait ends
    // when both are seen, at the latest after 20 s of play.
    for (int frame = 0; frame < 600 && (frame < 150 || !seen.raiderBlocked || !seen.raiderAttacked); ++frame)
        Watch(*raider, seen);
    EXPECT_TRUE(seen.raiderAttacked) << "the raider attacks back";
    EXPECT_TRUE(seen.raiderCircling > 1.0f) << "the raider circles the player";

    // A style switch: the player learns a second style and switches to it in the fight, pressing the style key
    // while an attack plays. The switch waits for the attack, then shows its transform; the sample styles load
    // no resource images, so the switch finishes on the next frame and that finish ends the transform.
    const uint32_t styleBefore = player->m_nCurrentStyleId;
    const int32_t secondStyle = styleBefore == 1u ? 0 : 1;
    player->AddStyle(secondStyle, 1);
    // Key 2 is quick slot 2 of the style map; the HUD's selector switches on its release.
    player->m_aStyleMap[1] = uint32_t(secondStyle);
    AwaitOwnAttackEnd(*raider, seen);
    CloseIn(*raider, 1.8f);
    Tap(SDL_SCANCODE_COMMA);
    for (int frame = 0; frame < 10 && player->m_pAnimQueue->GetCurrentKind() != kKindAttack; ++frame)
        Watch(*raider, seen);
    PushKey(SDL_SCANCODE_2, true);
    Watch(*raider, seen);
    Watch(*raider, seen);
    PushKey(SDL_SCANCODE_2, false);
    for (int frame = 0; frame < 600 && (frame < 60 || !seen.styleChanged); ++frame)
    {
        Watch(*raider, seen);
        seen.styleChanged |= player->m_nCurrentStyleId != styleBefore;
    }
    EXPECT_TRUE(seen.transformPlayed) << "the style switch plays its transform";
    EXPECT_TRUE(seen.styleChanged) << "the player fights in the new style";

    // The fight to its end: attacks until the raider is dead (at most about 40 s of play).
    // The strong attack knocks the raider down; a blow that kills a raider lying knocked back leaves it lying
    // there without its dying animation, so the last blows are jabs.
    for (int press = 0; press < 200 && !seen.dead; ++press)
    {
        const bool strong = press % 3 == 2 && raider->GetHealth() > kStrongAttackDamage;
        if (strong)
            AwaitOwnAttackEnd(*raider, seen);
        CloseIn(*raider, 2.0f);
        Tap(strong ? SDL_SCANCODE_PERIOD : SDL_SCANCODE_COMMA);
        for (int frame = 0; frame < 4; ++frame)
            Watch(*raider, seen);
    }
    for (int frame = 0; frame < 90 && !seen.dyingAnimation; ++frame)
        Watch(*raider, seen);
    // The raider's blocks come from its combat AI's draws: a block at any time of the fight counts.
    EXPECT_TRUE(seen.raiderBlocked) << "the raider blocks";
    EXPECT_TRUE(seen.knockedDown) << "the raider is knocked down";
    EXPECT_TRUE(seen.dying || seen.dead) << "the raider dies";
    EXPECT_TRUE(seen.dyingAnimation) << "the raider plays its dying animation";
    EXPECT_TRUE(seen.dead) << "the raider ends dead";
    EXPECT_NE(raider->GetEffects()->FindEffect(kEffectDead, -1), nullptr) << "the dead raider carries the death effect";
}

} // namespace fighttest
