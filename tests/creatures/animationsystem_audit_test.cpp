// The animation system's transitions, alternatives, measured durations, timed replays and the player's idle
// variants, and the controller's status override and its answers.
#include "creaturefixture.h"

#include "creatures/animationcontroller.h"
#include "creatures/animationsystem.h"
#include "combat/combatanimqueue.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace
{
using creaturetest::CreatureFixture;
using creaturetest::MemTable;

// Names of what the body plays, the queued ones marked with a "+".
std::string Playing(CAnimChannels& channels)
{
    // Channels are read in index order and joined with single spaces, so "a102 +a101" means a102
    // is running and a101 waits behind it. A body with no channels gives an empty string.
    std::string result;
    for (int32_t i = 0; i < channels.GetCount(); ++i)
    {
        if (!result.empty())
            result += " ";
        result += channels.Get(i)->m_bQueued ? "+" : "";
        result += channels.Get(i)->m_sName.CStr();
    }
    return result;
}

// An application that only answers how long the player has given no input.
class IdleApplication : public IApplication
{
public:
    explicit IdleApplication(float idleSeconds)
        : m_fIdle(idleSeconds), m_pPrevious(GameObjectServices::Hub().m_pApplication)
    {
        // The initializer list has already saved the previous application, so overwriting the hub
        // here loses nothing. The destructor puts it back, which means nested instances must end
        // in reverse order of creation.
        GameObjectServices::Hub().m_pApplication = this;
    }
    ~IdleApplication() override { GameObjectServices::Hub().m_pApplication = m_pPrevious; }
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    float GetSecondsSinceInput() const override { return m_fIdle; }

private:
    float m_fIdle;
    IApplication* m_pPrevious;
};

class AnimationSystemAuditTest : public CreatureFixture
{
protected:
    // Rows 100-105 with transitions: 101 comes in through 102 after anything of group 1; anything of group 2
    // leaves 103 through 104.
    static MemTable TransitionAnimations()
    {
        // A transition mask is matched against the group of the animation on the other side of the
        // change: 100 in group 1 satisfies the in-mask of 101, and 105 in group 2 satisfies the
        // out-mask of 103. Rows 101 and 103 get no group here, so going from one to the other
        // matches neither mask.
        MemTable table = PlainAnimations();
        table.Set(100, CAnimationContainer::kColGroup, "1");
        table.Set(101, CAnimationContainer::kColTransitionInMask, "1");
        table.Set(101, CAnimationContainer::kColTransitionIn, "102");
        table.Set(103, CAnimationContainer::kColTransitionOutMask, "2");
        table.Set(103, CAnimationContainer::kColTransitionOut, "104");
        table.Set(105, CAnimationContainer::kColGroup, "2");
        return table;
    }

    // A creature whose transition 102 lasts half a second (every other animation 2 seconds).
    CCreature* TransitionCreature(uint32_t index)
    {
        CCreature* pCreature = ModelledCreature(index);
        std::map<std::string, float> lengths;
        // The keys must be the names the table rows carry ("a" plus the row number), because the
        // body looks its lengths up by name. Giving 102 a length of its own lets a summed duration
        // show which parts went into it.
        for (int32_t row = 0; row < creaturetest::kAnimationRows; ++row)
            lengths["a" + std::to_string(row)] = row == 102 ? 0.5f : 2.0f;
        pCreature->GetAnimBase()->UseCatalogueBody(lengths);
        return pCreature;
    }
};

TEST_F(AnimationSystemAuditTest, TransitionsPlayFirstAndAMeasuredRequestSumsBothLengthsWithoutPlaying)
{
    InstallTables(TransitionAnimations());
    struct Case
    {
        const char* what;
        int32_t first;
        int32_t second;
        const char* playing;
    };
    // Each case takes a fresh creature, so nothing left playing by one case can act as the
    // "current animation" of the next. After the loop the index is 3, which gives the measured
    // part an unused creature too.
    uint32_t index = 0;
    for (const Case& c : {Case{"in-transition of the new animation", 100, 101, "a102 +a101"},
                          Case{"out-transition of the current one", 103, 105, "a104 +a105"},
                          Case{"no transition between other groups", 103, 101, "a101"}})
    {
        CCreature* pCreature = TransitionCreature(index++);
        CAnimRequest first(c.first, pCreature->GetObjectId(), 3);
        ASSERT_EQ(System().Submit(first), 1) << c.what;
        CAnimRequest second(c.second, pCreature->GetObjectId(), 3);
        EXPECT_EQ(System().Submit(second), 1) << c.what;
        EXPECT_EQ(Playing(Body(pCreature)), c.playing) << c.what;
    }

    // Measured: the half-second transition at its own speed plus the 2-second animation at speed 2.
    CCreature* pCreature = TransitionCreature(index);
    // Row 100 has to be playing first, since it is its group 1 that makes a request for 101 come
    // in through 102. Without it the measurement would cover 101 alone.
    CAnimRequest first(100, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(first), 1);
    CAnimRequest measured(101, pCreature->GetObjectId(), 3);
    measured.m_fSpeed = 2.0f;
    // 0.5 + 2.0 / 2 = 1.5. Applying the speed to the transition as well would give 1.25, and
    // leaving the transition out would give 1.0, so the value tells the three apart.
    EXPECT_FLOAT_EQ(System().MeasureDuration(measured), 1.5f);
    EXPECT_EQ(Playing(Body(pCreature)), "a100") << "a measured request plays nothing";
    EXPECT_EQ(System().GetRecord(pCreature->GetObjectId())->size(), 1u) << "and records nothing";
}

TEST_F(AnimationSystemAuditTest, TheLastAlternativeTheConditionMaskAllowsIsPlayed)
{
    // 110 -> 111 (bits 1) -> 112 (bits 2) -> 113 (bits 3).
    MemTable table = PlainAnimations();
    // Each row names the one before it as predecessor, so the alternatives of 110 form a chain
    // that is followed link by link, not a flat list hanging off 110.
    table.Set(111, CAnimationContainer::kColPredecessors, "110");
    table.Set(111, CAnimationContainer::kColConditionBits, "1");
    table.Set(112, CAnimationContainer::kColPredecessors, "111");
    table.Set(112, CAnimationContainer::kColConditionBits, "2");
    table.Set(113, CAnimationContainer::kColPredecessors, "112");
    table.Set(113, CAnimationContainer::kColConditionBits, "3");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    struct Case
    {
        int32_t mask;
        uint32_t flags;
        int32_t played;
    };
    // Mask 2 is the telling case: 111 needs bit 1 and is not allowed, yet 112 behind it is still
    // reached, so a refused link does not end the search. Mask 3 allows all three and the last
    // one, 113, wins. Mask 4 allows none and leaves 110, as does the no-alternative flag even with
    // mask 3.
    for (const Case& c : {Case{0, 0, 110}, Case{1, 0, 111}, Case{2, 0, 112}, Case{3, 0, 113}, Case{4, 0, 110},
                          Case{3, ANIMREQ_NO_ALTERNATIVE, 110}})
    {
        pCreature->m_nAnimModFlags = c.mask;
        CAnimRequest request(110, pCreature->GetObjectId(), 3);
        // The flags are added with |= so that whatever the constructor set stays in place. All six
        // cases share one creature, and leaving them unrecorded keeps them from piling up in its
        // record.
        request.m_nRequestFlags |= c.flags | ANIMREQ_NOT_RECORDED;
        EXPECT_EQ(System().Submit(request), 1) << c.mask;
        // Submit writes the row it chose back into the request, which is why the request is built
        // anew in every pass: a reused one would start from the previous alternative instead of
        // 110.
        EXPECT_EQ(request.m_nAnimation, c.played) << "mask " << c.mask << " flags " << c.flags;
    }
}

TEST_F(AnimationSystemAuditTest, ATimedRepeatWaitsOutACutsceneThenPlaysAVariantAndQueuesItselfAgain)
{
    MemTable table = PlainAnimations();
    table.Set(120, CAnimationContainer::kColRepeatInterval, "3");
    for (int32_t row : {120, 121, 122})
        table.Set(row, CAnimationContainer::kColGroup, "1");
    table.Set(121, CAnimationContainer::kColWeight, "1");
    table.Set(122, CAnimationContainer::kColWeight, "1");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    CAnimRequest idle(120, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(idle), 1);
    // This points at the request held by the system, not at the local idle, so its timer can be
    // watched while Update runs.
    CAnimRequest* pRecorded = System().FindCurrentRequest(pCreature);
    ASSERT_NE(pRecorded, nullptr);

    Campaign().m_nCutsceneDepth = 1;
    System().Update(5.0f);
    // The jittered interval is at most 3 * 1.41 = 4.23 seconds, so a reading above 5 after a step
    // of 5 seconds can only come from the postponement.
    EXPECT_GT(pRecorded->m_fRepeatTimer, 5.0f) << "postponed by 10 seconds";
    EXPECT_EQ(Playing(Body(pCreature)), "a120");
    Campaign().m_nCutsceneDepth = 0;
    // The step has to outlast the 10 seconds of postponement, and the cutscene depth must already
    // be back at 0, or the repeat would be put off again.
    System().Update(20.0f);

    // The drawn variant plays once with the idle queued behind it, and the idle's new copy counts again:
    // the interval (jittered) plus the variant's 2 seconds.
    const std::string playing = Playing(Body(pCreature));
    // Rows 121 and 122 have equal weight and the draw is random, so either is accepted. What is
    // fixed is the order: the variant runs and 120 waits behind it.
    EXPECT_TRUE(playing == "a121 +a120" || playing == "a122 +a120") << playing;
    // A count of one shows that the fresh copy took over from the request that came due; two would
    // mean both were still counting and the idle would repeat twice as often.
    ASSERT_EQ(System().GetTimedCount(), 1u);
    const auto& record = *System().GetRecord(pCreature->GetObjectId());
    const CAnimRequest* pNewest = record.back().get();
    EXPECT_EQ(pNewest->m_nAnimation, 120);
    // The bounds are 2 + 1.8 = 3.8 and 2 + 4.23 = 6.23 seconds. Counting the variant's length in
    // keeps the next repeat from coming due before the variant has finished.
    EXPECT_GE(pNewest->m_fRepeatTimer, 2.0f + 3.0f * 0.6f);
    EXPECT_LE(pNewest->m_fRepeatTimer, 2.0f + 3.0f * 1.41f);
}

TEST_F(AnimationSystemAuditTest, AnIdlePlayerMayDrawTheVariantsItsLooksOtherwiseExclude)
{
    // Group 0x20001: the bored idles, behind bit 17.
    MemTable table = PlainAnimations();
    // 131072 is 1 << 17, the same bit that is set in the player's blocked-groups adjustment below.
    // Row 131 is the one given a weight, so it is the variant a draw can yield.
    table.Set(130, CAnimationContainer::kColGroup, "131072");
    table.Set(131, CAnimationContainer::kColGroup, "131072");
    table.Set(131, CAnimationContainer::kColWeight, "1");
    InstallTables(table);
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    std::map<std::string, float> lengths;
    for (int32_t row = 0; row < creaturetest::kAnimationRows; ++row)
        lengths["a" + std::to_string(row)] = 2.0f;
    pPlayer->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    pPlayer->GetAnimBase()->UseCatalogueBody(lengths);
    pPlayer->m_nBlockedGroupsAdjust = 1 << 17;
    CAnimRequest idle(130, pPlayer->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(idle), 1);

    // The limit is strict: exactly 60 seconds without input is still refused and leaves the
    // request at 130, while 61 seconds draws 131. The application lives for one pass only, so the
    // hub is restored before the next one is installed.
    for (const float idleSeconds : {60.0f, 61.0f})
    {
        IdleApplication app(idleSeconds);
        CAnimRequest variant(130, pPlayer->GetObjectId(), 3);
        variant.m_nRequestFlags |= ANIMREQ_RANDOM_VARIANT | ANIMREQ_NOT_RECORDED;
        EXPECT_EQ(System().Submit(variant), idleSeconds > 60.0f ? 1 : 0) << idleSeconds;
        EXPECT_EQ(variant.m_nAnimation, idleSeconds > 60.0f ? 131 : 130) << idleSeconds;
    }
}

TEST_F(AnimationSystemAuditTest, TheControllerKeepsItsCurrentAnimationOnARefusalAndForgetsItOnAFailure)
{
    MemTable table = PlainAnimations();
    table.Set(140, CAnimationContainer::kColKind, "1");
    table.Set(141, CAnimationContainer::kColKind, "2"); // blocked by kind 1
    table.Set(142, CAnimationContainer::kColName, "");
    table.Set(245, CAnimationContainer::kColKind, "2");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    CAnimationController& controller = pCreature->GetAnimController();
    ASSERT_EQ(controller.PlayAnimation(140, 1.0f, 0, 0.0f, nullptr), 1);
    EXPECT_EQ(controller.GetCurrent(), 140);

    // A refusal and a failure both return 0, so the return value cannot tell them apart; only
    // GetCurrent does, with 140 kept here and -1 after row 142 below.
    EXPECT_EQ(controller.PlayAnimation(141, 1.0f, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(controller.GetCurrent(), 140) << "refused: what plays stays current";
    // An evade that is refused ends the evading status.
    pCreature->SetStatus(27, 1, -1, 2.0f);
    // Row 245 shares kind 2 with 141 and is refused for the same reason. The status is raised only
    // after 141 was refused, so its disappearance is the work of this call.
    EXPECT_EQ(controller.PlayAnimation(245, 1.0f, 0, 0.0f, nullptr), 0);
    EXPECT_FALSE(pCreature->HasStatus(27));

    EXPECT_EQ(controller.PlayAnimation(142, 1.0f, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(controller.GetCurrent(), -1) << "nothing to play: no current animation";
}

TEST_F(AnimationSystemAuditTest, AHeldCreatureKeepsAnAnimationOfKindThirteenAndAGaitLeavesIdleAtItsStart)
{
    MemTable table = PlainAnimations();
    table.Set(150, CAnimationContainer::kColKind, "13");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    CAnimationController& controller = pCreature->GetAnimController();
    ASSERT_EQ(controller.PlayAnimation(150, 1.0f, 0, 0.0f, nullptr), 1);
    pCreature->SetStatus(1, 1, 5, 2.0f);
    // With 150 current, status 1 does not stop 40 from being played as asked. That makes 40 the
    // current animation, and 40 is not of kind 13, so the next request for 41 is answered with 98
    // while still returning 1.
    ASSERT_EQ(controller.PlayAnimation(40, 1.0f, 0, 0.0f, nullptr), 1);
    EXPECT_EQ(controller.GetCurrent(), 40) << "kind 13 suspends the held animation";
    ASSERT_EQ(controller.PlayAnimation(41, 1.0f, 0, 0.0f, nullptr), 1);
    EXPECT_EQ(controller.GetCurrent(), 98);
    // The status has to go before the idle is requested, otherwise 8 would be replaced by 98 just
    // as 41 was.
    pCreature->SetStatus(1, 0, -1, 2.0f);

    // Idle half played: the walk still starts at its beginning.
    ASSERT_EQ(controller.PlayAnimation(8, 1.0f, 0, 0.0f, nullptr), 1);
    Body(pCreature).Update(1.0f);
    pCreature->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f});
    pCreature->m_fMoveRate = 1.0f;
    ASSERT_EQ(controller.PlayMovementAnimation(0, 0), 1);
    EXPECT_EQ(controller.GetCurrent(), 0);
    // The highest channel index is the newest animation, here the walk. Had it taken over the
    // idle's progress, its time would not be zero after the one-second update above.
    EXPECT_FLOAT_EQ(Body(pCreature).Get(Body(pCreature).GetCount() - 1)->m_fTime, 0.0f);
}

TEST_F(AnimationSystemAuditTest, AFighterWhoseGaitIsAReadyStanceGoesBackToItsQueue)
{
    MemTable table = PlainAnimations();
    table.Set(2, CAnimationContainer::kColName, "ready_walk");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    pCreature->m_bInCombat = 1;
    // The creature owns the queue and the queue is handed a pointer back to that creature. It must
    // exist before the override below is written through it.
    pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pCreature);
    pCreature->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f});
    pCreature->m_fMoveRate = 1.0f;
    // The queue's ready stance shows as its override animation.
    pCreature->m_pAnimQueue->m_nReadyAnimOverride = 377;
    // The same speeds, move rate and arguments returned 1 and row 0 in the test before. Here the 0
    // means that no gait was started, and 377, which nothing else in this test requests, can only
    // have come from the queue.
    EXPECT_EQ(pCreature->GetAnimController().PlayMovementAnimation(0, 0), 0);
    EXPECT_EQ(pCreature->GetLastAnimation(), 377);
}

} // namespace
