/*
 * Exercises a growable typed array, a doubly linked list of untyped pointers and a byte buffer by
 * driving them through their public calls and comparing the whole contents after a step. Small
 * helpers copy a container into a std::vector, so one comparison covers both values and order.
 * Where a test declares a BoxCapture, the assertion counts it expects are running totals for that
 * test, so adding or moving a call that asserts shifts the later numbers.
 */
#include "base/bytebuffer.h"
#include "base/qorarraylist.h"
#include "base/qorlinkedlist.h"
#include "base/resref.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// An id type whose "none" value is not zero, as the game's object ids are.
struct TestObjectId
{
    uint32_t m_nValue;
    bool operator==(const TestObjectId& other) const { return m_nValue == other.m_nValue; }
};
// The specialization has to be visible before the array is first instantiated for TestObjectId.
// New elements then start with all bits set, where a plain zero would be taken for a real id.
template <> struct CQorArrayDefault<TestObjectId>
{
    static void Init(TestObjectId& id) { id.m_nValue = 0xFFFFFFFF; }
};

namespace
{

using vesktest::BoxCapture;

std::vector<int> Values(const CQorArrayList<int>& list)
{
    return std::vector<int>(list.begin(), list.end());
}

// Appends one value at a time, so a list of one to sixteen values has the capacity 16 that growth
// gives it, not the number of values. Tests that need a tight block call SetSize or Allocate
// afterwards.
CQorArrayList<int> ListOf(std::initializer_list<int> values)
{
    CQorArrayList<int> list;
    for (int v : values)
        list.Add(v);
    return list;
}

TEST(QorArrayList, CapacityDoublesFromSixteen)
{
    BoxCapture boxes;
    CQorArrayList<int> list;
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetData(), nullptr);
    std::vector<int> capacities;
    for (int i = 0; i < 33; i++)
    {
        list.Add(i);
        capacities.push_back(list.GetCapacity());
    }
    // capacities[i] is the capacity once i + 1 elements are in: the 16th element still fits in 16,
    // the 17th doubles the block to 32 and the 33rd doubles it to 64.
    EXPECT_EQ(capacities[0], 16);
    EXPECT_EQ(capacities[15], 16);
    EXPECT_EQ(capacities[16], 32);
    EXPECT_EQ(capacities[32], 64);
    for (int i = 0; i < 33; i++)
        EXPECT_EQ(list[i], i);
    EXPECT_EQ(boxes.AssertCount(), 0);
}

TEST(QorArrayList, SetSizeSetsAnExactCapacity)
{
    BoxCapture boxes;
    CQorArrayList<int> list;
    for (int i = 0; i < 20; i++)
        list.Add(i);

    list.SetSize(5);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetCapacity(), 5);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4}));
    // The block is exactly full at 5, so this append doubles the current capacity to 10. The
    // starting size of 16 applies to a list without a block.
    list.Add(5);
    EXPECT_EQ(list.GetCapacity(), 10);

    list.SetSize(8); // grows; the new elements are zero
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 0}));

    // Size zero gives the block up, which puts the list back in its initial state, so the next Add
    // starts again at 16.
    list.SetSize(0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetData(), nullptr);
    list.Add(1);
    EXPECT_EQ(list.GetCapacity(), 16);

    // A negative size raises an assertion and leaves the list as it was, with the one element
    // added above.
    list.SetSize(-1);
    EXPECT_EQ(boxes.AssertCount(), 1);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(QorArrayList, AllocateKeepsWhatFitsAndNeverLeavesTheCountAboveTheCapacity)
{
    BoxCapture boxes;
    CQorArrayList<int> list = ListOf({1, 2, 3, 4});
    list.Allocate(100);
    EXPECT_EQ(list.GetCapacity(), 100);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));

    // Allocating below the count cuts the list to fit: four elements in a capacity of 2 leave {1,
    // 2}, and no assertion is raised for the two that are dropped.
    list.Allocate(2);
    EXPECT_EQ(list.GetCapacity(), 2);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(boxes.AssertCount(), 0);

    // Zero is refused with an assertion just as a negative capacity is, unlike SetSize(0), which
    // empties the list.
    list.Allocate(0);
    list.Allocate(-3);
    EXPECT_EQ(boxes.AssertCount(), 2);
    EXPECT_EQ(list.GetCapacity(), 2);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
}

TEST(QorArrayList, CopiesAreRebuiltByAppending)
{
    CQorArrayList<int> source = ListOf({7, 8, 9});
    // Trims the capacity from 16 to 3, so that a copy which took over the source's capacity can be
    // told from one built by appending, which gets 16.
    source.SetSize(3);
    ASSERT_EQ(source.GetCapacity(), 3);

    CQorArrayList<int> copy(source);
    EXPECT_EQ(copy.GetCapacity(), 16);
    EXPECT_EQ(Values(copy), (std::vector<int>{7, 8, 9}));

    CQorArrayList<int> target = ListOf({1, 2, 3, 4, 5});
    target = source;
    EXPECT_EQ(Values(target), (std::vector<int>{7, 8, 9}));

    CQorArrayList<int>& alias = target;
    // An assignment that emptied the target before reading the source would lose all three
    // elements here.
    target = alias; // assigning to itself keeps the elements
    EXPECT_EQ(Values(target), (std::vector<int>{7, 8, 9}));

    CQorArrayList<int> moved(std::move(target));
    EXPECT_EQ(Values(moved), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(target.GetCount(), 0);
}

TEST(QorArrayList, IndexOutOfRangeAssertsAndStaysInsideTheBlock)
{
    BoxCapture boxes;
    CQorArrayList<int> list = ListOf({1, 2});
    // 2 equals the count, so it is out of range even though the block has room for 16 elements.
    for (int32_t index : {-1, 2, 1000})
    {
        list[index] = 99; // lands on a scratch element
    }
    EXPECT_EQ(boxes.AssertCount(), 3);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(list[5], 0); // the scratch element is reset for each use

    // The const operator has to give a default element even when the list has no block at all.
    // Together with list[5] above this brings the total to five assertions.
    const CQorArrayList<CQorString> empty;
    EXPECT_TRUE(empty[0].IsEmpty());
    EXPECT_EQ(boxes.AssertCount(), 5);

    // The message box names the container's header.
    EXPECT_NE(boxes.Boxes().back().text.find("qorarraylist.h"), std::string::npos);
}

TEST(QorArrayList, InsertAndRemoveAtKeepTheOrder)
{
    BoxCapture boxes;
    CQorArrayList<int> list = ListOf({1, 3});
    // The value comes first and the index second: {1, 3} becomes {1, 2, 3}, then {0, 1, 2, 3}.
    list.InsertAt(2, 1);
    list.InsertAt(0, 0);
    list.InsertAt(4, list.GetCount()); // at the count: appends
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(boxes.AssertCount(), 0);

    // Each index refers to the list the previous removal left: {1, 2, 3, 4}, then {1, 2, 3}, then
    // {1, 3}.
    list.RemoveAt(0);
    list.RemoveAt(3);
    list.RemoveAt(1);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));

    // The count itself, 2 here, is a valid index for inserting but not for removing.
    list.RemoveAt(2);
    list.RemoveAt(-1);
    EXPECT_EQ(boxes.AssertCount(), 2);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));

    // Out of range inserts go to the nearest end after the assertion.
    list.InsertAt(9, 7);
    list.InsertAt(-9, -7);
    EXPECT_EQ(boxes.AssertCount(), 4);
    EXPECT_EQ(Values(list), (std::vector<int>{-9, 1, 3, 9}));
}

TEST(QorArrayList, InsertAtGrowsTheBlockWhenFull)
{
    CQorArrayList<CQorString> list;
    for (int i = 0; i < 16; i++)
        list.Add(CQorString(i));
    // Sixteen elements fill the block, so this insert has to enlarge it. The argument must be
    // copied before the old block is released or its elements are shifted, or the new first
    // element would be read from dead or moved memory.
    list.InsertAt(list[15], 0); // the element comes from the block being replaced
    EXPECT_EQ(list.GetCapacity(), 32);
    EXPECT_STREQ(list[0].CStr(), "15");
    EXPECT_STREQ(list[1].CStr(), "0");
    EXPECT_STREQ(list[16].CStr(), "15");

    CQorArrayList<CQorString> other;
    for (int i = 0; i < 16; i++)
        other.Add(CQorString(i));
    // Add meets the same hazard: the seventeenth element is read from the full block that it
    // causes to be replaced.
    other.Add(other[3]);
    EXPECT_STREQ(other[16].CStr(), "3");
}

TEST(QorArrayList, RemoveAssertsForAbsentValuesAndLeftoverDuplicates)
{
    BoxCapture boxes;
    CQorArrayList<int> list = ListOf({5, 6, 5, 7});
    // Contains answers the number of matches, not just whether there is one.
    EXPECT_EQ(list.Contains(5), 2);
    // Takes out the first match and asserts because another remains: {5, 6, 5, 7} becomes {6, 5,
    // 7}.
    list.Remove(5);
    EXPECT_EQ(boxes.AssertCount(), 1); // the second 5 is still there
    EXPECT_EQ(Values(list), (std::vector<int>{6, 5, 7}));

    list.Remove(42);
    EXPECT_EQ(boxes.AssertCount(), 2);
    EXPECT_EQ(Values(list), (std::vector<int>{6, 5, 7}));

    // The argument refers to the very slot being removed, so a search for leftover duplicates
    // after the removal cannot depend on reading it. 7 occurs once, so the total stays at two
    // assertions.
    list.Remove(list[2]); // a reference into the array itself
    EXPECT_EQ(Values(list), (std::vector<int>{6, 5}));
    EXPECT_EQ(boxes.AssertCount(), 2);
}

TEST(QorArrayList, SetOperations)
{
    CQorArrayList<int> list = ListOf({1, 2});
    list.AddUnique(2);
    list.AddUnique(3);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Contains(4), 0);

    CQorArrayList<int> out = ListOf({100});
    // Appends to out what the list has and the argument lacks: {1, 2, 3} without {2} puts 1 and 3
    // behind the 100 already there. The answer is true here and false below, where nothing is left
    // over.
    EXPECT_TRUE(list.DifferenceInto(ListOf({2}), out));
    EXPECT_EQ(Values(out), (std::vector<int>{100, 1, 3}));

    CQorArrayList<int> none;
    EXPECT_FALSE(list.DifferenceInto(list, none));
    EXPECT_TRUE(none.IsEmpty());

    int a = 0;
    int b = 0;
    CQorArrayList<int*> pointers;
    EXPECT_EQ(pointers.GetLast(), nullptr);
    pointers.Add(&a);
    pointers.Add(&b);
    EXPECT_EQ(pointers.GetLast(), &b);
}

TEST(QorArrayList, NewElementsTakeTheirTypesDefault)
{
    CQorArrayList<TestObjectId> ids;
    ids.SetSize(3);
    for (const TestObjectId& id : ids)
        EXPECT_EQ(id.m_nValue, 0xFFFFFFFFu);
    ids.Add(TestObjectId{1});
    ids.Remove(TestObjectId{1});

    CQorArrayList<CResRef> names;
    names.SetSize(2);
    EXPECT_FALSE(names[1].IsValid());
    // All 16 bytes are compared, so stale bytes behind a terminating zero would be noticed too.
    const char zeros[16] = {};
    EXPECT_EQ(std::memcmp(names[1].GetData(), zeros, 16), 0);

    CQorStringArray strings;
    strings.SetSize(2);
    EXPECT_EQ(strings[0].GetBufferLength(), 0u);
    strings[1] = "kept";
    // Growing from 2 to 40 has to carry the existing string over and construct 38 empty ones
    // behind it.
    strings.SetSize(40);
    EXPECT_STREQ(strings[1].CStr(), "kept");
    EXPECT_TRUE(strings[39].IsEmpty());
}

// Counts live instances, to see that DeleteAll deletes the data.
struct Counted
{
    explicit Counted(int value) : m_nValue(value) { s_nLive++; }
    ~Counted() { s_nLive--; }
    int m_nValue;
    static int s_nLive;
};
int Counted::s_nLive = 0;

// GetAtPos reads the head without moving; GetNext first steps pos and then answers the data found
// there. The loop tests pos rather than data, because a null position is what marks the end.
std::vector<int> Forward(const CQorLinkedList& list)
{
    std::vector<int> values;
    QorListPosition pos = list.GetHeadPosition();
    for (void* data = list.GetAtPos(pos); pos != nullptr; data = list.GetNext(pos))
        values.push_back(*static_cast<int*>(data));
    return values;
}

// Follows the previous links. Comparing this with Forward reveals a node that was linked in one
// direction only.
std::vector<int> Backward(const CQorLinkedList& list)
{
    std::vector<int> values;
    QorListPosition pos = list.GetTailPosition();
    for (void* data = list.GetAtPos(pos); pos != nullptr; data = list.GetPrevious(pos))
        values.push_back(*static_cast<int*>(data));
    return values;
}

TEST(QorLinkedList, AddAndWalkBothWays)
{
    int v[5] = {0, 1, 2, 3, 4};
    CQorLinkedList list;
    // This position is held across the later insertions and passed to Remove at the end, so adding
    // neighbours must not invalidate it.
    QorListPosition two = list.AddTail(&v[2]);
    list.AddHead(&v[1]);
    list.AddTail(&v[4]);
    // The tail is 4 at this moment, so 3 lands between 2 and 4. The next call inserts before the
    // head, so its node has to become the new head.
    list.AddBefore(&v[3], list.GetTailPosition());
    QorListPosition zero = list.AddBefore(&v[0], list.GetHeadPosition());
    EXPECT_EQ(list.GetHeadPosition(), zero);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Backward(list), (std::vector<int>{4, 3, 2, 1, 0}));

    QorListPosition pos = list.GetTailPosition();
    EXPECT_EQ(list.GetNext(pos), nullptr);
    EXPECT_EQ(pos, nullptr);
    pos = list.GetHeadPosition();
    EXPECT_EQ(list.GetPrevious(pos), nullptr);
    EXPECT_EQ(pos, nullptr);

    // A middle node, the tail and the head are removed in turn, since each needs different links
    // repaired. The stored pointer is handed back, and its target is left to the caller.
    EXPECT_EQ(list.Remove(two), &v[2]);
    EXPECT_EQ(list.Remove(list.GetTailPosition()), &v[4]);
    EXPECT_EQ(list.RemoveHead(), &v[0]);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(Backward(list), (std::vector<int>{3, 1}));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(QorLinkedList, NullPositionsAndEmptyListsGiveNull)
{
    BoxCapture boxes;
    int value = 1;
    CQorLinkedList list;
    QorListPosition none = nullptr;
    EXPECT_EQ(list.RemoveHead(), nullptr);
    // A null position inserts nothing, and the node is not put at either end instead: the count is
    // still 0 below.
    EXPECT_EQ(list.AddBefore(&value, nullptr), nullptr);
    EXPECT_EQ(list.GetAtPos(nullptr), nullptr);
    EXPECT_EQ(list.GetNext(none), nullptr);
    EXPECT_EQ(list.GetPrevious(none), nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(list.Remove(nullptr), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(boxes.Boxes().size(), 0u); // warnings are silent

    list.AddTail(&value);
    // Removing the last remaining node has to clear both ends, or the AddHead that follows would
    // link to a node that is gone.
    EXPECT_EQ(list.RemoveHead(), &value);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    list.AddHead(&value);
    EXPECT_EQ(list.GetTailPosition(), list.GetHeadPosition());
}

TEST(QorLinkedList, DeleteAllDeletesTheDataAndTheDestructorOnlyTheNodes)
{
    Counted kept(0);
    {
        CQorLinkedList list;
        list.AddTail(new Counted(1));
        list.AddTail(new Counted(2));
        EXPECT_EQ(Counted::s_nLive, 3);
        // The list stores void pointers, so the caller must name the real type for the right
        // destructor to run. The live count falls from 3 to 1, which is the object on the stack.
        list.DeleteAll<Counted>();
        EXPECT_EQ(Counted::s_nLive, 1);
        EXPECT_EQ(list.GetCount(), 0);
        // The list is destroyed while it holds this pointer. Deleting the data there would free an
        // object that did not come from new.
        list.AddTail(&kept);
    }
    EXPECT_EQ(Counted::s_nLive, 1);
}

TEST(ByteBuffer, ResizeKeepsTheUsedBytesThatFit)
{
    CByteBuffer buffer;
    ASSERT_TRUE(buffer.Resize(4));
    std::memcpy(buffer.m_pData, "abcd", 4);
    // Resize reads m_nSize to learn how many bytes to carry over but does not update it, so the
    // code that fills the buffer has to set it.
    buffer.m_nSize = 4;

    ASSERT_TRUE(buffer.Resize(32));
    EXPECT_EQ(buffer.m_nCapacity, 32);
    EXPECT_EQ(std::memcmp(buffer.m_pData, "abcd", 4), 0);
    EXPECT_EQ(buffer.m_nSize, 4);

    ASSERT_TRUE(buffer.Resize(2));
    EXPECT_EQ(std::memcmp(buffer.m_pData, "ab", 2), 0);
    EXPECT_EQ(buffer.m_nSize, 4); // the owner's figure is left alone

    buffer.m_nSize = 1000; // more than the block holds: only the block is copied
    // The copy is bounded by the used size, the old block and the new block: the smallest of 1000,
    // 2 and 64 is 2.
    ASSERT_TRUE(buffer.Resize(64));
    EXPECT_EQ(std::memcmp(buffer.m_pData, "ab", 2), 0);

    // A negative size is refused and the existing block of 64 stays in place, whereas zero below
    // succeeds and releases the block.
    EXPECT_FALSE(buffer.Resize(-1));
    EXPECT_EQ(buffer.m_nCapacity, 64);

    ASSERT_TRUE(buffer.Resize(0));
    EXPECT_EQ(buffer.m_pData, nullptr);
    EXPECT_EQ(buffer.m_nCapacity, 0);
}

} // namespace
