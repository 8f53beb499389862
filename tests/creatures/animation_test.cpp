/*
 * Checks how animation rows become linked chains and weighted groups, how requests turn into
 * playing animations, and how a creature's speed picks its movement animation. Most tests fill a
 * table in memory, hand it to the container or install it in the animation system, then submit
 * requests and look at the body's channels. Submit answers 1 for played, 2 for refused and 0 when
 * there is nothing to play, and it writes its choices back into the request. The system also keeps
 * a record per object, so earlier requests in a test shape later ones. The last tests load the
 * tables from resource files and start the system repeatedly, which must rebuild everything.
 */
#include "creaturefixture.h"

#include "base/twoda_fixture.h"
#include "creatures/animationcontroller.h"
#include "platform/crt/crt.h"

#include <gtest/gtest.h>

namespace
{
using creaturetest::CreatureFixture;
using creaturetest::MemTable;
using creaturetest::ToTable;

// ---- The table: chains, groups, redirection ----------------------------------------------------------------------

TEST(AnimationContainerTest, ChainsKeepTheirOrderAndARowListedTwiceLinksOnce)
{
    MemTable table(20, creaturetest::kAnimationColumns);
    // A cell lists its predecessors as row numbers joined by underscores. The repeated 5 counts
    // twice in the predecessor count but must give a single link, because linking row 6 behind
    // itself would close a loop.
    table.Set(6, CAnimationContainer::kColPredecessors, "5_5");
    // Rows 12 and 15 have equal condition bits, so the bits don't order them. Row 12 goes in
    // first, giving 10 -> 12, and row 15 is then put directly behind 10.
    table.Set(12, CAnimationContainer::kColPredecessors, "10");
    table.Set(15, CAnimationContainer::kColPredecessors, "10");
    // A predecessor that is not an earlier row is dropped, never linked into rows past the table.
    table.Set(3, CAnimationContainer::kColPredecessors, "7");
    table.Set(4, CAnimationContainer::kColPredecessors, "999");
    CAnimationContainer container;
    // This must be in place before loading, since the bad predecessors raise their assertion boxes
    // while the table is read.
    vesktest::BoxCapture boxes;
    container.LoadFrom(*ToTable(table));

    EXPECT_EQ(container.GetPredecessorCount(6), 2);
    EXPECT_EQ(container.GetNextAlternative(5, nullptr), 6);
    EXPECT_EQ(container.GetNextAlternative(6, nullptr), -1) << "no loop back onto itself";

    // Listing the head inserts directly behind it: 10 -> 15 -> 12.
    EXPECT_EQ(container.GetNextAlternative(10, nullptr), 15);
    EXPECT_EQ(container.GetNextAlternative(15, nullptr), 12);
    EXPECT_EQ(container.GetNextAlternative(12, nullptr), -1);

    EXPECT_EQ(container.GetNextAlternative(7, nullptr), -1);
    EXPECT_EQ(container.GetNextAlternative(3, nullptr), -1);
    EXPECT_EQ(container.GetNextAlternative(4, nullptr), -1);
    // One box for row 3 naming the later row 7, and one for row 4 naming row 999, which the table
    // of 20 rows does not have. The repeated 5 raises none.
    EXPECT_EQ(boxes.AssertCount(), 2);
}

// Every chain of the container ends within as many steps as the table has rows, and no row follows itself.
void ExpectChainsEnd(const CAnimationContainer& container)
{
    // Every row is tried as a starting point, because a loop may be reachable from some rows and
    // not from others.
    for (int32_t row = 0; row < container.GetCount(); ++row)
    {
        EXPECT_NE(container.GetNextAlternative(row, nullptr), row) << "row " << row;
        int32_t steps = 0;
        // The step limit keeps a looping chain from hanging the test. In a table of 6 rows the
        // walk stops at 7 steps, and the check below then fails.
        for (int32_t next = container.GetNextAlternative(row, nullptr);
             next != -1 && steps <= container.GetCount(); next = container.GetNextAlternative(next, nullptr))
            ++steps;
        EXPECT_LE(steps, container.GetCount()) << "the chain from row " << row << " loops";
    }
}

TEST(AnimationContainerTest, ARowListedTwiceBehindAWalkedBackRowNeverFollowsItself)
{
    // Row 2 lists row 1 twice: the first listing walks back past row 1 (greater bits) and lands behind row
    // 0; the second walks back from row 1 onto row 2 itself.
    MemTable table(4, creaturetest::kAnimationColumns);
    table.Set(1, CAnimationContainer::kColPredecessors, "0");
    // Chains are sorted by rising condition bits, so a new row walks back past rows with greater
    // bits before it is linked. The bits 4, 2 and 1 on rows 1, 2 and 3 make each later row walk
    // further back.
    table.Set(1, CAnimationContainer::kColConditionBits, "4");
    table.Set(2, CAnimationContainer::kColPredecessors, "1_1");
    table.Set(2, CAnimationContainer::kColConditionBits, "2");
    // A later row walking back over row 2 must not run forever either.
    table.Set(3, CAnimationContainer::kColPredecessors, "1");
    table.Set(3, CAnimationContainer::kColConditionBits, "1");
    CAnimationContainer container;
    vesktest::BoxCapture boxes;
    container.LoadFrom(*ToTable(table));
    // Both listings count, even though the second adds no link.
    EXPECT_EQ(container.GetPredecessorCount(2), 2);
    // Loading goes 0 -> 1, then 0 -> 2 -> 1 since 2 is less than 4, then 0 -> 3 -> 2 -> 1 since 1
    // is less than both. The lookups pass no creature and still return rows that have condition
    // bits.
    EXPECT_EQ(container.GetNextAlternative(0, nullptr), 3);
    EXPECT_EQ(container.GetNextAlternative(3, nullptr), 2);
    EXPECT_EQ(container.GetNextAlternative(2, nullptr), 1);
    EXPECT_EQ(container.GetNextAlternative(1, nullptr), -1);
    ExpectChainsEnd(container);
}

TEST(AnimationContainerTest, LoadingEndsAndLeavesNoLoopWhateverThePredecessorLists)
{
    // Tables of six rows whose lists name earlier rows, repeated and mixed, with assorted condition bits.
    uint32_t seed = 12345u;
    // A linear congruential generator with a fixed seed, so each run builds the same tables and a
    // failing round can be repeated. The upper bits are used because the low bits of such a
    // generator repeat after short periods. The range must not be 0.
    const auto draw = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    vesktest::BoxCapture boxes;
    for (int round = 0; round < 3000; ++round)
    {
        constexpr int32_t kRows = 6;
        MemTable table(kRows, creaturetest::kAnimationColumns);
        for (int32_t row = 0; row < kRows; ++row)
        {
            // Gives bits of 0, 2, 4 or 6, so equal values are frequent and both ties and walks
            // backwards occur.
            table.Set(row, CAnimationContainer::kColConditionBits, std::to_string(draw(4) * 2));
            std::string list;
            // Row 0 has no earlier row to name. Leaving its list empty also keeps the draw below
            // from dividing by a range of 0.
            const uint32_t listed = row == 0 ? 0 : draw(4);
            // Drawing below the row's own number names earlier rows only, such as 0 to 2 for row
            // 3. Nothing prevents repeats, and those are the lists most likely to form a loop.
            for (uint32_t n = 0; n < listed; ++n)
                list += (n == 0 ? "" : "_") + std::to_string(draw(uint32_t(row)));
            table.Set(row, CAnimationContainer::kColPredecessors, list);
        }
        CAnimationContainer container;
        container.LoadFrom(*ToTable(table));
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectChainsEnd(container);
        // Stops at the first bad round, so the trace names that one and the log is not filled with
        // thousands of further failures.
        if (HasFailure())
            return;
    }
}

TEST(AnimationContainerTest, ListingTheLastAlternativeKeepsTheChainSortedByConditionBits)
{
    MemTable table(10, creaturetest::kAnimationColumns);
    table.Set(2, CAnimationContainer::kColPredecessors, "1");
    table.Set(2, CAnimationContainer::kColConditionBits, "4");
    // Row 3 names row 2, the end of the chain, but its bits of 2 are lower than row 2's 4. It must
    // go in front, giving 1 -> 3 -> 2 and not 1 -> 2 -> 3.
    table.Set(3, CAnimationContainer::kColPredecessors, "2");
    table.Set(3, CAnimationContainer::kColConditionBits, "2");
    CAnimationContainer container;
    container.LoadFrom(*ToTable(table));
    EXPECT_EQ(container.GetNextAlternative(1, nullptr), 3);
    EXPECT_EQ(container.GetNextAlternative(3, nullptr), 2);
}

TEST(AnimationContainerTest, OnlyGroupsWithWeightGiveARecord)
{
    MemTable table(6, creaturetest::kAnimationColumns);
    for (int32_t row = 0; row < 6; ++row)
        table.Set(row, CAnimationContainer::kColGroup, row < 3 ? "1" : "2");
    // Rows 1 and 2 carry the whole weight of group 1, 2 + 3 = 5. Row 0 belongs to the group
    // without weight, and rows 3 to 5 leave group 2 at a total of 0.
    table.Set(1, CAnimationContainer::kColWeight, "2");
    table.Set(2, CAnimationContainer::kColWeight, "3");
    CAnimationContainer container;
    container.LoadFrom(*ToTable(table));
    ASSERT_EQ(container.GetGroups().size(), 1u) << "the zero-weight group 2 gives no record";
    EXPECT_EQ(container.GetGroups()[0].m_nGroupValue, 1);
    EXPECT_FLOAT_EQ(container.GetGroups()[0].m_fTotalWeight, 5.0f);
    EXPECT_EQ(container.GetGroups()[0].m_nFirstWeighted, 1);
    EXPECT_EQ(container.GetNextWeighted(1, nullptr), 2);
    EXPECT_EQ(container.GetNextWeighted(2, nullptr), -1);
    EXPECT_EQ(container.GetNextWeighted(0, nullptr), 1) << "a row without weight points at the first weighted";
}

TEST_F(CreatureFixture, CombatAndHurtVariantsRedirectAndOutOfRangeIdsFail)
{
    MemTable table = PlainAnimations();
    // The two variants sit on different rows: 10 leads to 11 in combat, and 11 leads to 12 when
    // hurt. Reaching 12 from 10 therefore needs the lookup to go on from the row it was redirected
    // to.
    table.Set(10, CAnimationContainer::kColCombatVariant, "11");
    table.Set(11, CAnimationContainer::kColHurtVariant, "12");
    // A row that names itself would keep the redirection going for ever if it were followed
    // without a check.
    table.Set(20, CAnimationContainer::kColCombatVariant, "20");
    InstallTables(table);
    CAnimationContainer& container = System().GetAnimations();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetHealthBase(100);
    pCreature->SetHealth(100);

    // Without a creature the id comes back unchanged and its range is not checked. With a
    // creature, an id outside the table gives -1.
    EXPECT_EQ(container.ResolveAnimation(5000, nullptr), 5000);
    EXPECT_EQ(container.ResolveAnimation(5000, pCreature), -1);
    EXPECT_EQ(container.ResolveAnimation(10, pCreature), 10);
    pCreature->m_bInCombat = 1;
    EXPECT_EQ(container.ResolveAnimation(10, pCreature), 11);
    // The creature is still in combat, so both redirections apply now: 29 of 100 health counts as
    // badly hurt.
    pCreature->SetHealth(29);
    EXPECT_EQ(container.ResolveAnimation(10, pCreature), 12) << "in combat and badly hurt";
    EXPECT_EQ(container.ResolveAnimation(20, pCreature), 20) << "a variant naming itself ends";
}

// ---- The animation system ----------------------------------------------------------------------------------------

TEST_F(CreatureFixture, BlockedRequestsAreRefusedUnlessForced)
{
    MemTable table = PlainAnimations();
    table.Set(30, CAnimationContainer::kColKind, "1");
    table.Set(31, CAnimationContainer::kColKind, "2");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    CAnimRequest first(30, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(first), 1);

    CAnimRequest blocked(31, pCreature->GetObjectId(), 3);
    EXPECT_EQ(System().Submit(blocked), 2);
    // A refused request leaves the channel as it was. Row n is named "a" followed by n, so the
    // name tells which row is playing.
    EXPECT_STREQ(Body(pCreature).Get(0)->m_sName.CStr(), "a30");
    CAnimRequest forced(31, pCreature->GetObjectId(), 3);
    // The same animation as the refused one, so the flag alone accounts for the different result.
    forced.m_nRequestFlags |= ANIMREQ_FORCE;
    EXPECT_EQ(System().Submit(forced), 1);
    EXPECT_STREQ(Body(pCreature).Get(0)->m_sName.CStr(), "a31");

    CAnimRequest nobody(31, kInvalidObjectId, 3);
    EXPECT_EQ(System().Submit(nobody), 0);
}

TEST_F(CreatureFixture, AOneShotQueuesItsReturnAnimationOnlyOutOfCombat)
{
    MemTable table = PlainAnimations();
    // A looping cell of 0 makes row 40 a one-shot, which needs something to return to once it
    // ends.
    table.Set(40, CAnimationContainer::kColLooping, "0");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);

    CAnimRequest wave(40, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(wave), 1);
    ASSERT_EQ(Body(pCreature).GetCount(), 2);
    EXPECT_STREQ(Body(pCreature).Get(1)->m_sName.CStr(), "a8");
    EXPECT_TRUE(Body(pCreature).Get(1)->m_bQueued);
    EXPECT_NE(Body(pCreature).Get(0)->m_nFlags & kAnimPlayOnce, 0u);

    // When the one-shot ends the return animation takes over.
    Body(pCreature).Update(2.5f);
    // The animation lasts 2 seconds, so 2.5 seconds carry it past its end. The channel entry goes
    // and the queued one moves up to index 0.
    ASSERT_EQ(Body(pCreature).GetCount(), 1);
    EXPECT_STREQ(Body(pCreature).Get(0)->m_sName.CStr(), "a8");

    pCreature->m_bInCombat = 1;
    CAnimRequest again(40, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(again), 1);
    EXPECT_EQ(Body(pCreature).GetCount(), 1) << "nothing queued in combat";
}

TEST_F(CreatureFixture, TheFifteenthRecordPurgesWhatNoChannelPlays)
{
    InstallTables(PlainAnimations());
    CCreature* pCreature = ModelledCreature(0);
    for (int32_t animation = 50; animation < 64; ++animation)
    {
        CAnimRequest request(animation, pCreature->GetObjectId(), 3);
        ASSERT_EQ(System().Submit(request), 1);
    }
    // Replaced requests are not dropped at once: 50 to 63 are all still recorded, although each
    // new one took the channel from the one before.
    ASSERT_EQ(System().GetRecord(pCreature->GetObjectId())->size(), 14u);
    CAnimRequest fifteenth(64, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(fifteenth), 1);
    const auto& record = *System().GetRecord(pCreature->GetObjectId());
    ASSERT_EQ(record.size(), 2u) << "the one playing and the new one stay";
    // The purge happens while the new request is being submitted. Row 63 still holds the channel
    // at that moment and survives, and 64 is then added behind it.
    EXPECT_EQ(record[0]->m_nAnimation, 63);
    EXPECT_EQ(record[1]->m_nAnimation, 64);
    // The system hands out its own recorded entry, so code that wants the live state of a request
    // has to look it up here.
    EXPECT_EQ(System().FindCurrentRequest(pCreature), record[1].get());
}

TEST_F(CreatureFixture, ARandomVariantTakesTheLessUsedRowAndMovesBothCounters)
{
    MemTable table = PlainAnimations();
    for (int32_t row : {70, 71, 72})
        table.Set(row, CAnimationContainer::kColGroup, "1");
    // Weights of 1 and 1 give the group a total of 2. Row 70 has none, so it can be the animation
    // playing but is not drawn as a variant.
    table.Set(71, CAnimationContainer::kColWeight, "1");
    table.Set(72, CAnimationContainer::kColWeight, "1");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    // The base animation must be playing first, since a variant request for an animation that
    // isn't playing takes no draw.
    CAnimRequest idle(70, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(idle), 1);

    // A seed whose two draws fall on either side of the first row's weight, so both rows are candidates.
    unsigned seed = 1;
    for (;; ++seed)
    {
        crt::srand(seed);
        // Scales the generator's value to the range 0 to 2, the total weight. A draw up to 1 falls
        // on row 71 and a larger one on row 72; which of the two comes first doesn't matter.
        const float a = 2.0f * float(crt::rand()) * 3.0518509e-5f;
        const float b = 2.0f * float(crt::rand()) * 3.0518509e-5f;
        if (std::min(a, b) <= 1.0f && std::max(a, b) > 1.0f)
            break;
    }
    // The search used up two draws. Seeding again makes the submit below see the same two values,
    // so nothing else may draw in between.
    crt::srand(seed);
    // Row 71 has been used more, 9 against 3, so 72 must win between the two candidates.
    // Afterwards 72 goes from 3 to 7 and 71 drops from 9 to 4, which evens out the choice over
    // time.
    System().GetAnimations().SetRecentUse(71, 9);
    System().GetAnimations().SetRecentUse(72, 3);
    CAnimRequest variant(70, pCreature->GetObjectId(), 3);
    variant.m_nRequestFlags |= ANIMREQ_RANDOM_VARIANT;
    ASSERT_EQ(System().Submit(variant), 1);
    // The chosen row is written into the request itself, so the caller can see what was played in
    // place of 70.
    EXPECT_EQ(variant.m_nAnimation, 72);
    EXPECT_EQ(System().GetAnimations().GetRecentUse(72), 7);
    EXPECT_EQ(System().GetAnimations().GetRecentUse(71), 4);

    // A variant request for an animation that does not play is played as it is.
    CAnimRequest other(75, pCreature->GetObjectId(), 3);
    other.m_nRequestFlags |= ANIMREQ_RANDOM_VARIANT;
    EXPECT_EQ(System().Submit(other), 1);
    EXPECT_EQ(other.m_nAnimation, 75);
    // One whose group bits match no group plays nothing.
    CAnimRequest none(75, pCreature->GetObjectId(), 3);
    none.m_nRequestFlags |= ANIMREQ_RANDOM_VARIANT;
    // Row 75 is now the one playing, so this request does go looking for a variant, unlike the
    // identical one before it.
    EXPECT_EQ(System().Submit(none), 0);
}

TEST_F(CreatureFixture, ASyncedOneShotAtTheEndOfTheCurrentAnimationIsRefused)
{
    MemTable table = PlainAnimations();
    table.Set(80, CAnimationContainer::kColGroup, "4");
    table.Set(80, CAnimationContainer::kColLooping, "0");
    // Row 81's sync mask shares a bit with row 80's group, and that match makes 81 start where 80
    // has got to.
    table.Set(81, CAnimationContainer::kColSyncMask, "4");
    table.Set(81, CAnimationContainer::kColLooping, "0");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    // Combat keeps a return animation from being queued, so row 80 stays the current one even
    // after it has run out.
    pCreature->m_bInCombat = 1;
    CAnimRequest first(80, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(first), 1);
    Body(pCreature).Update(1.0f);
    CAnimRequest half(81, pCreature->GetObjectId(), 3);
    half.m_nRequestFlags |= ANIMREQ_NOT_RECORDED;
    ASSERT_EQ(System().Submit(half), 1);
    EXPECT_FLOAT_EQ(half.m_fStart, 1.0f) << "starts at the phase the current one reached";

    CAnimRequest again(80, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(again), 1);
    // 5 seconds are past the 2-second length, so row 80 is at its end. A one-shot starting there
    // would have nothing left to play, and it is refused with 2.
    Body(pCreature).Update(5.0f);
    CAnimRequest late(81, pCreature->GetObjectId(), 3);
    EXPECT_EQ(System().Submit(late), 2);
}

TEST_F(CreatureFixture, ASyncToAnAnimationOfNoLengthStartsAtZeroAndTheIdleFollows)
{
    MemTable table = PlainAnimations();
    table.Set(80, CAnimationContainer::kColGroup, "4");
    table.Set(81, CAnimationContainer::kColSyncMask, "4");
    table.Set(81, CAnimationContainer::kColLooping, "0");
    InstallTables(table);
    // Just started (time 0) and after a while (a time past a length of 0).
    uint32_t index = 0;
    // A phase is time divided by length, and a length of 0 gives 0/0 or 1/0, neither of which is a
    // usable start. Both cases are tried because one yields not-a-number and the other infinity.
    for (const float played : {0.0f, 1.0f})
    {
        SCOPED_TRACE(played);
        // A new creature for each pass, so no record or channel from the first one affects the
        // second.
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index++, true);
        // The lengths are set by hand because row 80 needs one of 0. Row 8 is included as the idle
        // that follows a one-shot.
        std::map<std::string, float> lengths{{"a8", 2.0f}, {"a80", 0.0f}, {"a81", 2.0f}};
        auto pBase = std::make_unique<CCreatureAnimBase>();
        pBase->UseCatalogueBody(lengths);
        pCreature->SetAnimBase(std::move(pBase));
        CAnimRequest current(80, pCreature->GetObjectId(), 3);
        ASSERT_EQ(System().Submit(current), 1);
        Body(pCreature).Update(played);
        CAnimRequest synced(81, pCreature->GetObjectId(), 3);
        ASSERT_EQ(System().Submit(synced), 1);
        // Not-a-number compares unequal to everything, so this check would catch it as well as
        // infinity.
        EXPECT_EQ(synced.m_fStart, 0.0f);
        // A start that was not a number would make the end test fail for good, and the one-shot
        // would then never give way to the idle.
        Body(pCreature).Update(2.5f);
        ASSERT_GE(Body(pCreature).GetCount(), 1);
        EXPECT_STREQ(Body(pCreature).Get(0)->m_sName.CStr(), "a8") << "the one-shot ended into the idle";
    }
}

TEST_F(CreatureFixture, ATimedRepeatWaitsInCombatAndReplaysOutOfIt)
{
    MemTable table = PlainAnimations();
    table.Set(90, CAnimationContainer::kColRepeatInterval, "3");
    InstallTables(table);
    CCreature* pCreature = ModelledCreature(0);
    CAnimRequest idle(90, pCreature->GetObjectId(), 3);
    ASSERT_EQ(System().Submit(idle), 1);
    ASSERT_EQ(System().GetTimedCount(), 1u);
    // The timer runs in the recorded entry, so that one is watched and not the local request.
    CAnimRequest* pRecorded = System().FindCurrentRequest(pCreature);
    ASSERT_NE(pRecorded, nullptr);
    // The interval of 3 seconds is varied at random, here to between 1.8 and 4.23 seconds, so the
    // test can check no more than the range.
    EXPECT_GE(pRecorded->m_fRepeatTimer, 3.0f * 0.6f);
    EXPECT_LE(pRecorded->m_fRepeatTimer, 3.0f * 1.41f);

    pCreature->m_bInCombat = 1;
    // 5 seconds are more than the longest possible timer of 4.23, so it runs out whatever was
    // drawn. In combat that only pushes it back.
    System().Update(5.0f);
    EXPECT_GT(pRecorded->m_fRepeatTimer, 5.0f) << "postponed by 10 seconds";
    pCreature->m_bInCombat = 0;
    System().Update(20.0f);
    // The request must stay in the timed list after a failed replay, or it would not be tried
    // again.
    ASSERT_EQ(System().GetTimedCount(), 1u);
    EXPECT_FLOAT_EQ(pRecorded->m_fRepeatTimer, 5.0f) << "no variant to draw: retried after 5 seconds";
}

// ---- The controller ----------------------------------------------------------------------------------------------

TEST_F(CreatureFixture, ForwardSpeedsSelectTheirGait)
{
    InstallTables(PlainAnimations());
    CCreature* pCreature = ModelledCreature(0);
    pCreature->SetGaitSpeeds({1.75f, 3.0f, 5.0f, 1.0f});
    CAnimationController& controller = pCreature->GetAnimController();
    struct Case
    {
        float speed;
        int32_t animation;
        float reference;
    };
    // A gait begins below its own speed, at the speed times this factor, so the case below sits on
    // the edge where the run starts.
    const float run = 5.0f * CAnimationController::kGaitFactor;
    // Each case gives the speed, the expected animation and its reference speed. For example, 3.0
    // * 0.83333 is about 2.5 and already picks row 28 with reference 3.0. Above the run there is
    // one more step, whose reference is 10, twice the run speed of 5.
    for (const Case& c : {Case{0.0f, 8, 0.0f}, Case{1.0f, 0, 1.75f}, Case{3.0f * 0.83333f, 28, 3.0f},
                          Case{run, 4, 5.0f}, Case{1.5f * run, 270, 10.0f}})
    {
        pCreature->m_fMoveRate = c.speed;
        // Starts at a value no case expects, so a reference that was not written would show,
        // including the 0 for standing still.
        float reference = -1.0f;
        EXPECT_EQ(controller.SelectMovementAnimation(0, 0, reference), c.animation) << c.speed;
        EXPECT_FLOAT_EQ(reference, c.reference) << c.speed;
    }
    pCreature->m_fMoveRate = 1.0f;
    float reference = 0.0f;
    // The first argument can override the speed: at the same move rate 3 gives row 24, and 8 gives
    // the idle row 8 even though the creature is moving.
    EXPECT_EQ(controller.SelectMovementAnimation(3, 0, reference), 24);
    EXPECT_EQ(controller.SelectMovementAnimation(8, 0, reference), 8);
}

TEST_F(CreatureFixture, AGaitChangeKeepsThePhaseAndASameRateReplaysNothing)
{
    InstallTables(PlainAnimations());
    CCreature* pCreature = ModelledCreature(0);
    pCreature->SetGaitSpeeds({2.0f, 3.0f, 5.0f, 1.0f});
    CAnimationController& controller = pCreature->GetAnimController();
    pCreature->m_fMoveRate = 1.0f;
    ASSERT_EQ(controller.PlayMovementAnimation(0, 0), 1);
    EXPECT_EQ(controller.GetCurrent(), 0);
    // The rate is the move rate over the gait's reference speed, 1.0 / 2.0 = 0.5, so that the
    // steps fit the ground covered.
    EXPECT_FLOAT_EQ(pCreature->m_fLocomotionRate, 0.5f);
    // The 0 says nothing was started. Replaying here would set the animation back to its beginning
    // on each call.
    EXPECT_EQ(controller.PlayMovementAnimation(0, 0), 0) << "same gait, same rate";

    Body(pCreature).Update(1.0f); // half of the 2-second walk at rate 0.5
    pCreature->m_fMoveRate = 3.0f;
    // At rate 0.5 the one second above advanced the animation by 0.5 of its 2 seconds, a phase of
    // 0.25. The new animation is also 2 seconds long, so it starts at 0.25 * 2 = 0.5.
    ASSERT_EQ(controller.PlayMovementAnimation(0, 0), 1);
    EXPECT_EQ(controller.GetCurrent(), 28);
    EXPECT_FLOAT_EQ(Body(pCreature).Get(0)->m_fTime, 0.5f) << "a quarter through, as the walk was";
}

TEST_F(CreatureFixture, AHeldCreaturePlaysItsHeldAnimation)
{
    InstallTables(PlainAnimations());
    CCreature* pCreature = ModelledCreature(0);
    pCreature->SetStatus(1, 1, 5, 2.0f);
    // Row 40 is asked for, but the held status replaces it and the call still returns 1. What
    // really plays has to be read from GetCurrent.
    EXPECT_EQ(pCreature->GetAnimController().PlayAnimation(40, 1.0f, 0, 0.0f, nullptr), 1);
    EXPECT_EQ(pCreature->GetAnimController().GetCurrent(), 98);
    // The first status is cleared before the second is set, so the value 2 is judged alone. It
    // leads to row 8 where the value 5 led to row 98.
    pCreature->SetStatus(1, 0, -1, 2.0f);
    pCreature->SetStatus(1, 1, 2, 2.0f);
    EXPECT_EQ(pCreature->GetAnimController().PlayAnimation(40, 1.0f, 0, 0.0f, nullptr), 1);
    EXPECT_EQ(pCreature->GetAnimController().GetCurrent(), 8);
}

} // namespace

// ---- Loading the tables at every game start ----------------------------------------------------------------------

namespace
{
using vesktest::Build2DAText;
using vesktest::TwoDATable;

// Six rows named a0..a5, row 3 an alternative of row 2, rows 4 and 5 one weighted group; `speed1` is row 1's
// speed and `predecessor3` what row 3 lists.
std::string AnimationsFile(const char* speed1, const char* predecessor3 = "2")
{
    TwoDATable table;
    for (int32_t column = 0; column < creaturetest::kAnimationColumns; ++column)
        table.columns.push_back("c" + std::to_string(column));
    for (int32_t row = 0; row < 6; ++row)
    {
        // Four asterisks mark an empty cell in a 2DA file, so every column not filled in below
        // takes its default.
        std::vector<std::string> cells(size_t(creaturetest::kAnimationColumns), "****");
        cells[CAnimationContainer::kColName] = "a" + std::to_string(row);
        cells[CAnimationContainer::kColKind] = "1";
        if (row == 1)
            cells[CAnimationContainer::kColSpeed] = speed1;
        if (row == 3)
            cells[CAnimationContainer::kColPredecessors] = predecessor3;
        if (row >= 4)
        {
            cells[CAnimationContainer::kColGroup] = "7";
            cells[CAnimationContainer::kColWeight] = "1";
        }
        table.Row(cells);
    }
    return Build2DAText(table);
}

using AnimationTablesTest = twodatest::TwoDATest;

TEST_F(AnimationTablesTest, EachStartBuildsTheTableAsLoadedAndAnotherCopyIsReadAgain)
{
    Put2DA("animations", AnimationsFile("1.5"));
    // The kind cell of an animation picks the row here. All six animations have kind 1, which is
    // the row with type 2 and blocking mask 1, and ApplyMasks has to return those values further
    // down.
    Put2DA("animpriority", "2DA V2.0\nTypeID BlockedBy\n0 1 0\n1 2 1\n");
    Mount();
    CAnimationSystem system;
    system.Initialize();
    CAnimationContainer& animations = system.GetAnimations();
    ASSERT_EQ(animations.GetCount(), 6);
    // This and the two entries below dirty the loaded table: a use counter, a changed speed in row
    // 1 and an entry at 8, past the six rows. The next start must leave no trace of them.
    animations.SetRecentUse(4, 9);
    CAnimationEntry changed;
    changed.m_fSpeed = 4.0f;
    animations.SetEntry(1, changed);
    animations.SetEntry(8, changed);

    // The reference taken above is used again after this, so a start has to refill the same
    // container and not replace it.
    system.Initialize();
    EXPECT_EQ(animations.GetCount(), 6);
    EXPECT_EQ(animations.GetRecentUse(4), 0);
    EXPECT_FLOAT_EQ(animations.GetSpeedFactor(1, nullptr), 1.5f);
    EXPECT_EQ(animations.GetNextAlternative(2, nullptr), 3);
    EXPECT_EQ(animations.GetPredecessorCount(3), 1);
    ASSERT_EQ(animations.GetGroups().size(), 1u);
    EXPECT_FLOAT_EQ(animations.GetGroups()[0].m_fTotalWeight, 2.0f);
    EXPECT_EQ(animations.GetNextWeighted(4, nullptr), 5);
    CAnimRequest request(1, 0xFFFFFFFFu, 0);
    EXPECT_EQ(system.ApplyMasks(request), 1);
    EXPECT_EQ(request.m_nTypeMask, 2);
    EXPECT_EQ(request.m_nBlockedByMask, 1);

    // A folder searched first serves other bytes under the name.
    Put("second/animations.2da", AnimationsFile("2.5"));
    ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);
    // The name is the same but row 1's speed is now 2.5, so a start that reused a table by its
    // name alone would still give 1.5.
    system.Initialize();
    EXPECT_FLOAT_EQ(animations.GetSpeedFactor(1, nullptr), 2.5f);
    EXPECT_EQ(animations.GetNextAlternative(2, nullptr), 3);
}

TEST_F(AnimationTablesTest, ATableThatAssertsAssertsAtEveryStart)
{
    // Row 3 names a later row as its predecessor.
    Put2DA("animations", AnimationsFile("1.5", "5"));
    Mount();
    CAnimationSystem system;
    for (int start = 1; start <= 3; ++start)
    {
        system.Initialize();
        // One more box for each start. If a later start took over the finished result without
        // checking the rows again, the count would stay at 1.
        EXPECT_EQ(m_boxes.AssertCount(), start);
        // The bad link is dropped each time, so row 2 has no alternative, unlike with the default
        // list in which row 3 names it.
        EXPECT_EQ(system.GetAnimations().GetNextAlternative(2, nullptr), -1);
    }
}
} // namespace
