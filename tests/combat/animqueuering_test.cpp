/*
 * Exercises a ten-slot ring of queued animation entries and, in the last test, a separate list of
 * style change records. The ring tests share a fixture that installs a stub record lookup before a
 * test and removes it afterwards. They fill the ring through Insert or by writing slots directly,
 * then cancel, advance or search, and compare head, tail and slot contents. Slots are addressed by
 * absolute index, so the expected numbers depend on where the head stood when the entries went in.
 */
#include "combat/animqueuering.h"

#include "combat/styleanimstorage.h"

#include <gtest/gtest.h>

namespace
{
// Style 1 has records of speed 2.0 carrying the values 15 and 16; any other style has none.
const CStyleAnim* TestRecords(int32_t style, int32_t /*animation*/)
{
    // The lookup hands out a pointer, so the record has to outlive the call; a static one is built
    // once and shared by the tests.
    static CStyleAnim record = [] {
        CStyleAnim r;
        r.m_fColumn2 = 2.0f;
        r.m_nColumn15 = 15;
        r.m_nColumn16 = 16;
        return r;
    }();
    return style == 1 ? &record : nullptr;
}

class AnimQueueRingTest : public testing::Test
{
protected:
    // The lookup is set on the class, not on m_Ring, so it would outlast the fixture; TearDown
    // puts null back to keep it from reaching other tests.
    void SetUp() override { CAnimQueueRing::SetAnimLookup(&TestRecords); }
    void TearDown() override { CAnimQueueRing::SetAnimLookup(nullptr); }

    static CAnimQueueEntry Entry(int32_t animation, int32_t kind = 0)
    {
        // Style 1 is the one TestRecords knows, so entries made here find a record unless a test
        // changes the style.
        CAnimQueueEntry entry;
        entry.m_nAnimation = animation;
        entry.m_nStyle = 1;
        entry.m_nKind = kind;
        return entry;
    }
    CAnimQueueRing m_Ring;
};

TEST_F(AnimQueueRingTest, TheFirstInsertIsTheHeadAndAFullRingStoresNothingMore)
{
    // This stale value does not make the ring count as occupied: the insert below still lands in
    // slot 0 and replaces 99 with 100.
    m_Ring.GetCurrent().m_nAnimation = 99;
    EXPECT_EQ(m_Ring.Insert(Entry(100)), 1);
    EXPECT_EQ(m_Ring.GetHead(), 0);
    EXPECT_EQ(m_Ring.GetTail(), 0) << "an empty ring stores in its tail slot without moving it";
    EXPECT_EQ(m_Ring.GetCurrent().m_nAnimation, 100);
    for (int32_t i = 1; i < CAnimQueueRing::kSlots; ++i)
        EXPECT_EQ(m_Ring.Insert(Entry(100 + i)), i + 1);
    EXPECT_EQ(m_Ring.GetTail(), 9);
    // A stored entry returns its slot plus one, a refused one the bare slot. Hence 9 here means
    // slot 9, while the same 9 came back earlier for the entry stored in slot 8.
    EXPECT_EQ(m_Ring.Insert(Entry(200)), 9) << "the eleventh gives the newest slot";
    EXPECT_EQ(m_Ring.CountLive(), 10);
    EXPECT_EQ(m_Ring.GetSlot(9).m_nAnimation, 109);
    EXPECT_EQ(m_Ring.GetSlot(0).m_nAnimation, 100) << "the head is untouched";
}

TEST_F(AnimQueueRingTest, ASecondBlockGivesTheQueuedBlocksSlotAndLeavesNoGap)
{
    m_Ring.Insert(Entry(1));
    m_Ring.Insert(Entry(74, CAnimQueueEntry::kKindBlock));
    // The first block sits in slot 1 and returned 2 when stored; the refusal returns 1, the slot
    // of the block already queued.
    EXPECT_EQ(m_Ring.Insert(Entry(75, CAnimQueueEntry::kKindBlock)), 1);
    EXPECT_EQ(m_Ring.CountLive(), 2);
    EXPECT_EQ(m_Ring.GetSlot(1).m_nAnimation, 74);
    // The refused block did not move the tail: the next entry lands right behind the block.
    EXPECT_EQ(m_Ring.Insert(Entry(3)), 3);
    EXPECT_EQ(m_Ring.GetSlot(2).m_nAnimation, 3);
}

TEST_F(AnimQueueRingTest, InsertionTakesTheRecordsSpeedExceptForPlainAnimations)
{
    struct Case
    {
        const char* what;
        int32_t style;
        int32_t kind;
        float speed;
        float expected;
        int32_t value;
    };
    // Speed and values are decided apart: 0.5 survives, yet 15 and 16 are still copied from the
    // record. Style 4 makes the lookup return null, which gives speed 0 and no values.
    const Case cases[] = {
        {"speed 1.0 takes the record's", 1, 0, 1.0f, 2.0f, 15},
        {"a speed that is not positive takes the record's", 1, 0, -3.0f, 2.0f, 15},
        {"any other speed stays", 1, 0, 0.5f, 0.5f, 15},
        {"a plain animation keeps 1.0 and copies nothing", 1, CAnimQueueEntry::kKindPlain, 1.0f, 1.0f, 0},
        {"no record: speed 0", 4, 0, 1.0f, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptying the ring makes the next insert land in slot 0, the slot checked below.
        m_Ring.Clear();
        CAnimQueueEntry entry = Entry(5, c.kind);
        entry.m_nStyle = c.style;
        entry.m_fSpeed = c.speed;
        m_Ring.Insert(entry);
        EXPECT_FLOAT_EQ(m_Ring.GetSlot(0).m_fSpeed, c.expected);
        EXPECT_EQ(m_Ring.GetSlot(0).m_nAnimValue1, c.value);
        // A zero in the value column means nothing was copied, so the second value must be 0 as
        // well instead of 16.
        EXPECT_EQ(m_Ring.GetSlot(0).m_nAnimValue2, c.value == 0 ? 0 : 16);
    }
}

TEST_F(AnimQueueRingTest, AdvanceSkipsAndClearsCancelledSlotsAndAnEmptyRingStaysEmpty)
{
    for (int32_t i = 0; i < 4; ++i)
        m_Ring.Insert(Entry(10 + i));
    // Setting the flag leaves the entry in its slot; it is Advance that clears it on passing.
    m_Ring.GetSlot(1).m_bCancelled = 1;
    m_Ring.GetSlot(2).m_bCancelled = 1;
    // The head leaves slot 0, passes 1 and 2 and stops at 3. The result 1 reports that a live
    // entry was found there.
    EXPECT_EQ(m_Ring.Advance(), 1);
    EXPECT_EQ(m_Ring.GetHead(), 3);
    EXPECT_EQ(m_Ring.GetCurrent().m_nAnimation, 13);
    EXPECT_EQ(m_Ring.GetSlot(1).m_nAnimation, -1) << "passed cancelled slots are cleared";
    // Slot 3 held the last live entry, so the head steps to the empty slot 4 and the result is 0.
    EXPECT_EQ(m_Ring.Advance(), 0);
    EXPECT_EQ(m_Ring.GetHead(), 4);
    EXPECT_EQ(m_Ring.GetHeadEntry().m_nAnimation, -1);
    EXPECT_EQ(m_Ring.Advance(), 0);
    EXPECT_EQ(m_Ring.GetHeadEntry().m_nAnimation, -1);
}

TEST_F(AnimQueueRingTest, FindNextLiveMovesTheHeadToEntriesFurtherOn)
{
    // Writing slots directly bypasses Insert, so head and tail do not follow; FindNextLive has to
    // set both, here to 7 and 8, and load the current entry.
    m_Ring.GetSlot(7) = Entry(70);
    m_Ring.GetSlot(8) = Entry(80);
    EXPECT_EQ(m_Ring.FindNextLive(), 1);
    EXPECT_EQ(m_Ring.GetHead(), 7);
    EXPECT_EQ(m_Ring.GetTail(), 8);
    EXPECT_EQ(m_Ring.GetCurrent().m_nAnimation, 70);
    m_Ring.Clear();
    EXPECT_EQ(m_Ring.FindNextLive(), 0);
}

// Builds a ring from the head at slot 0: {animation, kind, chain, linked, keep} per slot.
struct SlotSpec
{
    int32_t animation;
    int32_t kind;
    int32_t chain;
    int32_t linked;
    int32_t keep;
};

TEST_F(AnimQueueRingTest, EachCancelSparesTheHeadAndWhatItsRuleKeeps)
{
    const SlotSpec slots[] = {
        {1, 0, 1, 0, 1},   // head: a buffered move
        {2, 0, 1, 1, 1},   // its follow-up
        {3, 14, 0, 0, 1},  // a meta entry
        {4, 2, 1, 0, 0},   // a block, the combo ends here
        {5, 0, 1, 0, 0},   // a buffered move
        {6, 0, 0, 1, 0},   // its follow-up
    };
    struct Case
    {
        const char* what;
        // The cancels take different arguments and some also check a result, so each is wrapped in
        // a lambda without captures, which converts to this plain function pointer.
        void (*cancel)(CAnimQueueRing&);
        const char* cancelled; // one letter per slot after the head: x cancelled, . kept
    };
    // The first letter stands for slot 1. In "..xxx" slot 1 survives as the head's linked
    // follow-up and slot 2 as plain (kind 14); slot 5 is linked too, but to slot 4, which is
    // cancelled, so it falls with it.
    const Case cases[] = {
        {"all but plain", [](CAnimQueueRing& r) { r.CancelAll(0); }, "x.xxx"},
        {"all", [](CAnimQueueRing& r) { r.CancelAll(1); }, "xxxxx"},
        {"unlinked", [](CAnimQueueRing& r) { r.CancelUnlinked(0); }, "..xxx"},
        {"unlinked and plain", [](CAnimQueueRing& r) { r.CancelUnlinked(1); }, ".xxxx"},
        {"kind 0", [](CAnimQueueRing& r) { r.CancelKind(0); }, "x..xx"},
        {"all but blocks, keeping the linked run and plain",
         [](CAnimQueueRing& r) { r.CancelAllBut(2, 0, 1, 1); }, "...xx"},
        {"all but blocks", [](CAnimQueueRing& r) { r.CancelAllBut(2, 0, 0, 0); }, "xx.xx"},
        {"after the first unkept, blocks and plain excepted", [](CAnimQueueRing& r) { r.CancelAfterUnkept(); },
         "...xx"},
        {"the newest chain", [](CAnimQueueRing& r) { EXPECT_EQ(r.CancelChainTail(), 1); }, "...xx"},
        {"nested chains", [](CAnimQueueRing& r) { r.CancelNestedChains(); }, "x.xxx"},
        {"the oldest chain", [](CAnimQueueRing& r) { EXPECT_EQ(r.CancelOldestChain(), 1); }, "x...."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Ring.Clear();
        for (const SlotSpec& s : slots)
        {
            CAnimQueueEntry entry = Entry(s.animation, s.kind);
            entry.m_bChain = s.chain;
            entry.m_bLinked = s.linked;
            entry.m_bKeep = s.keep;
            m_Ring.Insert(entry);
        }
        c.cancel(m_Ring);
        std::string got;
        for (int32_t i = 1; i < 6; ++i)
            got += m_Ring.GetSlot(i).m_bCancelled != 0 ? 'x' : '.';
        EXPECT_EQ(got, c.cancelled);
        EXPECT_EQ(m_Ring.GetSlot(0).m_bCancelled, 0);
    }
}

TEST_F(AnimQueueRingTest, CancelChainTailWithTheHeadAtSlotZeroLooksFirstAtSlotNine)
{
    for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
    {
        CAnimQueueEntry entry = Entry(i);
        entry.m_bChain = i == 9 || i == 4 ? 1 : 0;
        m_Ring.Insert(entry);
    }
    // The result is 0 although slot 9 gets cancelled, so it cannot be read as "something was
    // cancelled". In the table test above the cancelled chain had a follow-up and the result was
    // 1.
    EXPECT_EQ(m_Ring.CancelChainTail(), 0);
    EXPECT_EQ(m_Ring.GetSlot(9).m_bCancelled, 1);
    EXPECT_EQ(m_Ring.GetSlot(4).m_bCancelled, 0) << "only the newest chain";
}

TEST_F(AnimQueueRingTest, FindKindAndChainValuesSearchFromTheHeadAcrossTheWrap)
{
    // Nine inserts fill slots 0 to 8 and eight advances leave just slot 8 live, so the next three
    // entries go to slots 9, 0 and 1.
    for (int32_t i = 0; i < 9; ++i)
        m_Ring.Insert(Entry(i));
    for (int32_t i = 0; i < 8; ++i)
        m_Ring.Advance();
    ASSERT_EQ(m_Ring.GetHead(), 8);
    CAnimQueueEntry chained = Entry(20);
    chained.m_bChain = 1;
    chained.m_nChainValue = 0x100;
    m_Ring.Insert(chained);
    m_Ring.Insert(Entry(21, CAnimQueueEntry::kKindBlock));
    // Reusing the variable is fine because Insert stored a copy: slot 9 still yields 0x100 at the
    // end.
    chained.m_nChainValue = 0x1;
    m_Ring.Insert(chained);
    EXPECT_EQ(m_Ring.GetTail(), 1);
    // The result is the slot index, not the distance from the head, which would be 2.
    EXPECT_EQ(m_Ring.FindKind(CAnimQueueEntry::kKindBlock), 0);
    EXPECT_EQ(m_Ring.GetNewestChainValue(), 0x1) << "slot 1 is the newest";
    EXPECT_EQ(m_Ring.CountLiveChained(), 2);
    m_Ring.GetSlot(1).m_bCancelled = 1;
    EXPECT_EQ(m_Ring.GetNewestChainValue(), 0x100) << "a cancelled slot is not live";
}

TEST_F(AnimQueueRingTest, RepeatNewestInsertsOneTransitionOfTheNewestEntry)
{
    // The fields get values unlike those expected of the repeat, so one carried over by mistake
    // would show.
    CAnimQueueEntry move = Entry(7);
    move.m_nKind = 11;
    move.m_bChain = 1;
    move.m_nChainValue = 5;
    move.m_bKeep = 1;
    move.m_nCount = 0x41;
    m_Ring.Insert(Entry(6));
    m_Ring.Insert(move);
    m_Ring.RepeatNewest();
    ASSERT_EQ(m_Ring.CountLive(), 3);
    const CAnimQueueEntry& repeat = m_Ring.GetSlot(2);
    EXPECT_EQ(repeat.m_nAnimation, 7);
    EXPECT_EQ(repeat.m_bRepeated, 1);
    EXPECT_EQ(repeat.m_nKind, 0);
    EXPECT_EQ(repeat.m_nCount, 1);
    // The source entry would give 1 + 5 + 1 = 7; a sum of 0 checks the three resets at once.
    EXPECT_EQ(repeat.m_bChain + repeat.m_nChainValue + repeat.m_bKeep, 0);
    m_Ring.RepeatNewest();
    EXPECT_EQ(m_Ring.CountLive(), 3) << "the newest is already a repeat";
}

TEST(StyleChangeListTest, AppendCarriesTheLastEffectIdAndValuesComeByRecordKind)
{
    CStyleChangeList list;
    EXPECT_EQ(list.GetLast(), nullptr);
    list.Append(std::make_unique<CStyleChangeRecord>(3, 1, 77), 1);
    // The 88 given here is replaced on Append by the 77 of the record before it, while the fifth
    // argument, 10, comes back as the appearance.
    list.Append(std::make_unique<CStyleChangeRecordLong>(4, 3, 88, 12, 10, 2), 1);
    ASSERT_EQ(list.GetCount(), 2);
    int32_t prev = 0, appearance = 0, spare = 0;
    uint64_t effect = 0;
    list.GetLast()->GetValues(&prev, &effect, &appearance, &spare);
    EXPECT_EQ(prev, 3);
    EXPECT_EQ(effect, 77u) << "carried from the record before";
    EXPECT_EQ(appearance, 10);
    EXPECT_EQ(spare, -1);
    // The variables still hold the long record's results, so the -1 for appearance shows that the
    // short record writes that output too instead of leaving 10 in place.
    list.GetAt(0)->GetValues(&prev, &effect, &appearance, &spare);
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(appearance, -1);
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
