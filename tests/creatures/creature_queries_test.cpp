// Creature faces, statuses switched with and without a parameter, the alignment meter and the hit reactions.
#include "creatures/creature.h"
#include "creatures/creaturefaces.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace
{

// The third argument is the status's parameter, with -1 standing for none. Switching on with -1
// and again with 2 leaves the first entry to answer GetStatusParam, and switching off with -1
// drops both. An absent status also answers -1, so only HasStatus tells "off" from "on without a
// parameter".
TEST(CreatureStatusTest, OnTwiceIsOneEntryAndOffWithoutAParameterClearsEveryEntry)
{
    CCreature creature(0x100u);
    creature.SetStatus(17, 1, -1, 2.0f);
    creature.SetStatus(17, 1, -1, 2.0f);
    creature.SetStatus(17, 1, 2, 2.0f);
    EXPECT_EQ(creature.GetStatusParam(17), -1) << "the first entry's parameter";
    creature.SetStatus(17, 0, -1, 2.0f);
    EXPECT_FALSE(creature.HasStatus(17));
    EXPECT_EQ(creature.GetStatusParam(17), -1) << "an absent status";

    // Switching off with a parameter removes just the matching entry: of 30/1 and 30/2, taking 2
    // away leaves 30/1.
    creature.SetStatus(30, 1, 1, 2.0f);
    creature.SetStatus(30, 1, 2, 2.0f);
    creature.SetStatus(30, 0, 2, 2.0f);
    EXPECT_TRUE(creature.HasStatusWithParameter(30, 1));
    EXPECT_FALSE(creature.HasStatusWithParameter(30, 2));
}

TEST(CreatureAlignmentTest, StaysWithinAByteAndMarksTheChange)
{
    struct Case
    {
        int32_t value;
        int32_t stored;
    };
    for (const Case& c : {Case{300, 255}, Case{-4, 0}, Case{200, 200}})
    {
        // A new creature for each case, because status 80 left over from an earlier case would
        // satisfy the check by itself.
        CCreature creature(0x100u);
        creature.SetAlignment(c.value);
        EXPECT_EQ(creature.GetAlignment(), c.stored) << c.value;
        EXPECT_TRUE(creature.HasStatus(80));
    }
    // This relies on a new creature starting at alignment 127. With another starting value the
    // call would be a real change and would set status 80.
    CCreature unchanged(0x100u);
    unchanged.SetAlignment(127);
    EXPECT_FALSE(unchanged.HasStatus(80)) << "the same value changes nothing";
}

// The hit's share of the health base picks light or heavy: with a base of 100, type 0 damage of 10
// gives animation 14, while 20, exactly a fifth, already gives 16. Some types also look at the
// source: type 8 gives 6 for source 1 and 12 for source 0. Types 9 and 11 report a kind but
// animation 0.
TEST(CreatureHitReactionTest, HeavyHitsFromAFifthOfTheHealthBase)
{
    struct Case
    {
        float damage;
        int32_t type;
        int32_t source;
        int32_t kind;
        int32_t animation;
    };
    CCreature creature(0x100u);
    creature.SetHealthBase(100);
    for (const Case& c : {Case{30, 1, 0, 1, 20}, Case{10, 0, 0, 1, 14}, Case{20, 0, 0, 1, 16}, Case{5, 3, 0, 1, 26},
                          Case{5, 7, 0, 0, 162}, Case{50, 8, 1, 1, 6}, Case{50, 8, 0, 1, 12}, Case{5, 9, 1, 1, 0},
                          Case{5, 11, 0, 1, 0}})
    {
        // Both results are output parameters. They start at -1, which no case expects, so a value
        // left unwritten shows up as a failure.
        int32_t kind = -1;
        int32_t animation = -1;
        creature.GetHitReaction(c.damage, c.type, c.source, kind, animation);
        EXPECT_EQ(kind, c.kind) << c.damage << " type " << c.type;
        EXPECT_EQ(animation, c.animation) << c.damage << " type " << c.type;
    }
    int32_t kind = -1;
    int32_t animation = -1;
    // Status 17 turns even a hit of zero damage into the block reaction. It stays on this
    // creature, so this step has to follow the table, and the next check uses a creature of its
    // own.
    creature.SetStatus(17, 1, -1, 2.0f);
    creature.GetHitReaction(0.0f, 1, 0, kind, animation);
    EXPECT_EQ(kind, 13) << "a blocked hit";
    EXPECT_EQ(animation, 72);

    // Without a health base a hit is heavy instead of a division by zero.
    CCreature fragile(0x101u);
    fragile.SetHealthBase(0);
    fragile.GetHitReaction(1.0f, 1, 0, kind, animation);
    EXPECT_EQ(animation, 20);
}

TEST(CreatureFaceTest, EmotionsPlayTheirFaceOnTheHeadAndUnknownOnesTheNormalFace)
{
    CCreature creature(0x100u);
    auto base = std::make_unique<CCreatureAnimBase>();
    // The catalogue holds every face name, so a fallback to facenrm comes from the emotion number
    // and not from a face the head lacks.
    std::map<std::string, float> faces;
    for (int32_t emotion = 0; emotion < kFaceAnimationCount; ++emotion)
        faces[FaceAnimationName(emotion)] = 1.0f;
    base->UseCatalogueHead(faces);
    creature.SetAnimBase(std::move(base));
    // The creature owns the base after the move and the local pointer is empty, so the head
    // channels are reached through the creature.
    CAnimChannels& head = *creature.GetAnimBase()->GetChannels(CANIMBASE_CREATURE_HEAD);
    struct Case
    {
        int32_t emotion;
        const char* face;
    };
    // Emotions 9 and -1 have no face of their own. The cases share one head, and the count of 1
    // after each shows that a new face replaces the previous one instead of piling up beside it.
    for (const Case& c : {Case{9, "facenrm"}, Case{-1, "facenrm"}, Case{2, "facehappy"}, Case{5, "faceslutty"}})
    {
        EXPECT_EQ(PlayCreatureEmotion(creature, c.emotion), 1);
        ASSERT_EQ(head.GetCount(), 1);
        EXPECT_STREQ(head.Get(0)->m_sName.CStr(), c.face) << c.emotion;
    }
    // Without an animation base there is no head to play on, and the call reports 0 instead of
    // failing.
    CCreature headless(0x101u);
    EXPECT_EQ(PlayCreatureEmotion(headless, 1), 0);
}

// A face asked for later changes nothing now and plays once its time has come on the game clock.
TEST(CreatureFaceTest, ADelayedEmotionWaitsForItsTimeOnTheGameClock)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    CWorldTimer timer;
    GameObjectServices::Hub().m_pGameTimer = &timer;
    CCreature creature(0x100u);
    auto base = std::make_unique<CCreatureAnimBase>();
    base->UseCatalogueHead({{"facenrm", 1.0f}, {"facehappy", 1.0f}});
    creature.SetAnimBase(std::move(base));
    CAnimChannels& head = *creature.GetAnimBase()->GetChannels(CANIMBASE_CREATURE_HEAD);

    // The last argument is the delay in seconds, while the expiry is kept in microseconds of game
    // time: 3.5 s becomes the current time plus 3500000.
    creature.SetEmotion(2, 0.25f, 3.5f);
    EXPECT_EQ(head.GetCount(), 0) << "nothing plays now";
    EXPECT_EQ(creature.m_nEmotionExpiry, timer.GetTime() + 3500000u);
    EXPECT_EQ(creature.m_fEmotionValue, 0.25f);
    clock.AdvanceMilliseconds(3000);
    timer.Update(1.0f);
    creature.UpdateEmotion();
    EXPECT_EQ(head.GetCount(), 0) << "3.0 of 3.5 seconds";
    // Another 600 ms makes 3.6 s, just past the 3.5 s delay. The timer has to be updated before
    // UpdateEmotion, which compares against the game time and not the platform clock.
    clock.AdvanceMilliseconds(600);
    timer.Update(1.0f);
    creature.UpdateEmotion();
    ASSERT_EQ(head.GetCount(), 1);
    EXPECT_STREQ(head.Get(0)->m_sName.CStr(), "facehappy");
    // An expiry of 0 means nothing is pending, so later updates do not play the face again.
    EXPECT_EQ(creature.m_nEmotionExpiry, 0u) << "played once";

    creature.SetEmotion(9, 0.0f, 0.0f);
    EXPECT_STREQ(head.Get(0)->m_sName.CStr(), "facenrm") << "no delay: at once";
    // The hub and the platform layer point at locals of this test, so both are cleared before
    // those locals go out of scope.
    GameObjectServices::Hub().m_pGameTimer = nullptr;
    SetPlatformClock(nullptr);
}

// Times are fractions of the whole track: 60 frames at 30 a second last 2 s, and entry 30 lies at
// 30/60 = 0.5. Entry 59 is nevertheless exactly 1.0, not 59/60, so the track ends on its full
// length. Zero frames give an empty list.
TEST(CreatureFaceTest, AWeightTrackRunsAtThirtyFramesASecond)
{
    const CFaceWeightTiming timing = FaceWeightTrackTiming(60);
    EXPECT_FLOAT_EQ(timing.m_fSeconds, 2.0f);
    ASSERT_EQ(timing.m_aTimes.size(), 60u);
    EXPECT_FLOAT_EQ(timing.m_aTimes[30], 0.5f);
    EXPECT_FLOAT_EQ(timing.m_aTimes.back(), 1.0f);
    EXPECT_TRUE(FaceWeightTrackTiming(0).m_aTimes.empty());
}

// The condition mask that picks an animation's alternatives: the appearance's base and the creature's own
// bits, plus badly hurt, status 36 and a run kept up (sooner for the player).
TEST(CreatureAnimationModsTest, TheMaskAddsHurtStatusAndRunningBitsToTheAppearanceBase)
{
    CCreature creature(0x100u);
    CCreatureAppearance& appearance = creature.GetAppearance();
    appearance.m_nAnimModBase = 0x10;
    appearance.m_nBlockedGroups = 0x6;
    creature.m_nAnimModFlags = 0x1;
    creature.m_nBlockedGroupsAdjust = 0x3;
    EXPECT_EQ(creature.GetAnimationModFlags(), 0x11) << "health never set: not hurt";
    // The adjustment toggles bits: against a base of 0x6, 0x3 adds bit 1, which was missing,
    // removes bit 2, which was set, and leaves bit 4, giving 0x5.
    EXPECT_EQ(creature.GetBlockedAnimationGroups(), 0x5) << "the adjustment adds 1 and takes 2 away";

    creature.SetHealthBase(100);
    struct Case
    {
        int32_t health;
        bool status36;
        float runTimer;
        float runTime;
        int32_t mask;
    };
    // Each case adds at most one bit to 0x11. Health below 30 of 100 adds 0x100, so 30 itself is
    // not hurt; status 36 adds 0x800. The running bit 0x4 needs both a small run timer and a long
    // accumulated run: 0.1 with 2.5 passes, but 0.1 with 1.0 and 0.3 with 2.5 do not.
    for (const Case& c : {Case{30, false, 1.0f, 0.0f, 0x11}, Case{29, false, 1.0f, 0.0f, 0x111},
                          Case{100, true, 1.0f, 0.0f, 0x811}, Case{100, false, 0.1f, 2.5f, 0x15},
                          Case{100, false, 0.1f, 1.0f, 0x11}, Case{100, false, 0.3f, 2.5f, 0x11}})
    {
        creature.SetHealth(c.health);
        creature.SetStatus(36, c.status36 ? 1 : 0, -1, 2.0f);
        creature.m_fRunTimer = c.runTimer;
        creature.m_fRunTimeAccum = c.runTime;
        EXPECT_EQ(creature.GetAnimationModFlags(), c.mask)
            << "health " << c.health << " run " << c.runTimer << "/" << c.runTime;
    }

    // Half a second of running is enough for the player, although a full second was too short for
    // the other creature above.
    CPlayerCreature player(0x200u);
    player.m_fRunTimer = 0.1f;
    player.m_fRunTimeAccum = 0.5f;
    EXPECT_EQ(player.GetAnimationModFlags() & 0x4, 0x4) << "the player keeps running after 0.4 s";
}

TEST(CreatureCombatAITest, SuspendingAFighterLowersItsGuardAndTheFrameHonoursEverySwitch)
{
    CCreature creature(0x100u);
    // Called for its side effect: it gives the creature an appearance, without which
    // UpdateCombatAI returns 0, as the unseen creature below shows.
    creature.GetAppearance();
    creature.GetAI()->SetAIActive(1);
    EXPECT_EQ(creature.UpdateCombatAI(0.033f), 1);

    creature.m_bInCombat = 1;
    creature.m_bCombatAI = 1;
    creature.SetStatus(17, 1, -1, 2.0f);
    // Suspending clears status 17 and m_bCombatAI together, and lifting the suspension sets
    // m_bCombatAI again.
    creature.SetCombatAISuspended(1);
    EXPECT_FALSE(creature.HasStatus(17)) << "a held fighter stops blocking";
    EXPECT_EQ(creature.m_bCombatAI, 0);
    EXPECT_EQ(creature.UpdateCombatAI(0.033f), 0);
    creature.SetCombatAISuspended(0);
    EXPECT_EQ(creature.m_bCombatAI, 1) << "switching off starts it again";
    EXPECT_EQ(creature.UpdateCombatAI(0.033f), 1);

    creature.SetDisableCombatAI(1);
    EXPECT_EQ(creature.m_bCombatAISuspended, 0) << "the two switches are kept apart";
    EXPECT_EQ(creature.UpdateCombatAI(0.033f), 0);
    // Forcing outranks the disable switch. It is taken off again before the next checks, so that
    // it cannot hide the effect of the idle AI part or of dying.
    creature.m_bForceCombatAI = 1;
    EXPECT_EQ(creature.UpdateCombatAI(0.033f), 1) << "forced";
    creature.m_bForceCombatAI = 0;
    creature.SetDisableCombatAI(0);
    creature.GetAI()->SetAIActive(0);
    EXPECT_EQ(creature.UpdateCombatAI(0.033f), 0) << "an idle AI part";
    creature.GetAI()->SetAIActive(1);
    creature.SetStatus(8, 1, -1, 2.0f);
    EXPECT_EQ(creature.UpdateCombatAI(0.033f), 0) << "dying";

    CCreature unseen(0x101u);
    unseen.GetAI()->SetAIActive(1);
    EXPECT_EQ(unseen.UpdateCombatAI(0.033f), 0) << "no appearance";

    // The player has an appearance and an active AI part here, so the 0 comes from being the
    // player, and only the force flag lifts it.
    CPlayerCreature player(0x1234u);
    player.GetAppearance();
    player.GetAI()->SetAIActive(1);
    EXPECT_EQ(player.UpdateCombatAI(0.033f), 0) << "the player's fights are its input's";
    player.m_bForceCombatAI = 1;
    EXPECT_EQ(player.UpdateCombatAI(0.033f), 1);
}

TEST(CreatureCombatAITest, ANeutralCreatureHeldBackLetsGoOfItsFight)
{
    CCreature creature(0x100u);
    // Faction 2 is the counter-case: the hold-back flag has no effect on it, and
    // LeaveFactionIfInvalid returns the faction and keeps the flags.
    creature.GetAI()->SetFaction(2);
    creature.m_nCombatAIFlags = CCreature::kCombatAIHoldBack | CCreature::kCombatAIKeepAlive;
    EXPECT_TRUE(creature.IsCombatCapable()) << "only a neutral one is held back";
    EXPECT_TRUE(creature.IsDeathPrevented(0)) << "kept alive by its combat AI";
    EXPECT_EQ(creature.LeaveFactionIfInvalid(), 2);
    EXPECT_NE(creature.m_nCombatAIFlags, 0u);

    for (int32_t faction : {5, 9, -1})
    {
        creature.GetAI()->SetFaction(faction);
        creature.m_nCombatAIFlags = CCreature::kCombatAIHoldBack;
        creature.m_Targeting.SetTargetId(0x200u);
        // Has to be asked before LeaveFactionIfInvalid, which clears the combat AI flags and the
        // target and so makes the creature capable again.
        EXPECT_FALSE(creature.IsCombatCapable()) << faction;
        EXPECT_EQ(creature.LeaveFactionIfInvalid(), 0) << faction;
        EXPECT_EQ(creature.m_nCombatAIFlags, 0u) << faction;
        EXPECT_EQ(creature.GetCurrentTargetId(), kInvalidObjectId) << faction;
        EXPECT_TRUE(creature.IsCombatCapable()) << faction;
    }
}

// What is kept is the gap below the maximum, not the fill ratio: 40 of 50 is 10 short, so a
// maximum of 30 leaves 20. A gap wider than the new maximum ends at 0 (20 - 40), a full meter
// stays full, and a negative maximum is stored as 0.
TEST(CreatureFocusTest, FocusKeepsItsDistanceToANewMaximumAndCountsInPackets)
{
    struct Case
    {
        int32_t maximum;
        float current;
        float newMaximum;
        int32_t storedMaximum;
        float storedCurrent;
    };
    for (const Case& c : {Case{50, 40.0f, 30.0f, 30, 20.0f}, Case{50, 10.0f, 20.0f, 20, 0.0f},
                          Case{50, 50.0f, 80.0f, 80, 80.0f}, Case{50, 40.0f, -5.0f, 0, 0.0f}})
    {
        CCreature creature(0x100u);
        creature.m_FocusMeter.SetMaximum(float(c.maximum));
        creature.m_FocusMeter.SetCurrent(c.current);
        creature.SetFocusMaximum(c.newMaximum);
        EXPECT_FLOAT_EQ(creature.m_FocusMeter.GetMaximum(), float(c.storedMaximum)) << c.newMaximum;
        EXPECT_FLOAT_EQ(creature.GetFocus(), c.storedCurrent) << c.newMaximum;
    }

    CCreature creature(0x100u);
    creature.m_FocusMeter.SetMaximum(100.0f);
    creature.m_FocusMeter.SetCurrent(50.0f);
    // The figures fit five points a packet: 4 packets are worth 20, and a meter at 50 of 100 fills
    // 2 packets, or 10 points. A negative packet count is worth 0.
    creature.SetFocusPackets(4);
    EXPECT_EQ(creature.GetFocusPacketValue(), 20);
    EXPECT_FLOAT_EQ(creature.GetFocusFillValue(), 2.0f);
    EXPECT_FLOAT_EQ(creature.GetFocusFillValue5(), 10.0f);
    creature.SetFocusPackets(-3);
    EXPECT_EQ(creature.GetFocusPacketValue(), 0);
    // Packets go back to 4 so that the 0 below comes from the missing maximum and not from a
    // packet count of none.
    creature.SetFocusPackets(4);
    creature.m_FocusMeter.SetMaximum(0.0f);
    EXPECT_FLOAT_EQ(creature.GetFocusFillValue(), 0.0f) << "no maximum, no division";
}

// Options with a damage factor other than 1, so that scaled and unscaled damage can be told apart.
class HardOptions : public IGameOptions
{
public:
    int32_t GetSubtitles() const override { return 0; }
    int32_t GetCombatDifficulty() const override { return 3; }
    float GetDamageTakenFactor() const override { return 1.5f; }
};

TEST(CreatureStatDamageTest, StatDamageIsLimitedToWhatTheMeterHoldsAndThePlayerTakesAtLeastOne)
{
    HardOptions options;
    GameObjectServices::Hub().m_pOptions = &options;
    CCreature creature(0x100u);
    creature.SetChiBase(100);
    creature.SetChi(4.0f);
    CPlayerCreature player(0x1234u);
    struct Case
    {
        CCreature* target;
        int32_t meter;
        float amount;
        float damage;
        int32_t blocked;
    };
    // The factor of 1.5 applies to the player alone: 10 becomes 15, and 0.3 becomes 0.45 and is
    // raised to 1, while a creature keeps its 0.3. Meter 1 is capped by the chi of 4. An empty
    // meter 3 gives 0 damage without counting as blocked; only an amount of zero or less sets
    // blocked.
    for (const Case& c : {Case{&creature, 0, 10.0f, 10.0f, 0}, Case{&creature, 1, 10.0f, 4.0f, 0},
                          Case{&creature, 3, 10.0f, 0.0f, 0}, Case{&creature, 0, 0.0f, 0.0f, 1},
                          Case{&creature, 0, -3.0f, 0.0f, 1}, Case{&creature, 0, 0.3f, 0.3f, 0},
                          Case{&player, 0, 0.3f, 1.0f, 0}, Case{&player, 0, 10.0f, 15.0f, 0}})
    {
        int32_t blocked = 0;
        EXPECT_FLOAT_EQ(c.target->ComputeStatDamage(c.meter, c.amount, 0, kInvalidObjectId, 1, 0, blocked), c.damage)
            << c.meter << " " << c.amount;
        EXPECT_EQ(blocked, c.blocked) << c.meter << " " << c.amount;
    }
    GameObjectServices::Hub().m_pOptions = nullptr;
}

TEST(CreatureForcedJumpTest, AForcedMoveOutOfTimeJumpsAtOnceToItsObjectOrItsPoint)
{
    CCreature creature(0x100u);
    CAIActionTarget toObject;
    toObject.m_nGroupId = 7;
    toObject.m_nTargetObject = 0x300u;
    EXPECT_EQ(creature.StartJumpFromEvent(toObject), 1);
    // No target object is set here, and that is what selects a jump to the point and its area.
    CAIActionTarget toPoint;
    toPoint.m_nGroupId = 8;
    toPoint.m_fTargetX = 3.0f;
    toPoint.m_fTargetY = 4.0f;
    toPoint.m_nTargetArea = 0x80000u;
    EXPECT_EQ(creature.StartJumpFromEvent(toPoint), 1);

    // Each jump goes to the front of the queue, so the point, requested second, is the head and
    // the object jump follows it. The queue still holds both actions, and they are only read here.
    const CQorLinkedList& queue = creature.GetAI()->GetActionQueue();
    ASSERT_NE(queue.GetHeadPosition(), nullptr);
    const auto* pPoint = static_cast<const CAIAction*>(queue.GetHeadPosition()->data);
    EXPECT_EQ(pPoint->m_nActionId, AI_ACTION_JUMP_TO_POINT) << "the latest runs first";
    EXPECT_EQ(pPoint->m_nGroupId, 8);
    EXPECT_FLOAT_EQ(pPoint->GetFloatParameter(0), 3.0f);
    EXPECT_FLOAT_EQ(pPoint->GetFloatParameter(1), 4.0f);
    EXPECT_EQ(pPoint->GetObjectIdParameter(3), 0x80000u);
    EXPECT_EQ(pPoint->GetIntParameter(4), 1);
    EXPECT_FLOAT_EQ(pPoint->GetFloatParameter(5), 20.0f) << "the search radius";
    ASSERT_NE(queue.GetHeadPosition()->next, nullptr);
    const auto* pObject = static_cast<const CAIAction*>(queue.GetHeadPosition()->next->data);
    EXPECT_EQ(pObject->m_nActionId, AI_ACTION_JUMP_TO_OBJECT);
    EXPECT_EQ(pObject->GetObjectIdParameter(0), 0x300u);
    EXPECT_EQ(pObject->GetIntParameter(1), 1);
}

} // namespace

