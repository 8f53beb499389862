// Engine arrays (growth, ordered insert and removal) and weak references that read null once their
// target dies.
#include "base/enginearray.h"
#include "base/vectormath.h"
#include "scene/weakref.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The capacity starts at 8 with the first append and doubles when an element no longer fits: the
// ninth takes it to 16.
TEST(EngineArrayTest, GrowsFromEightByDoubling)
{
    EngineArray<int> array;
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(array.Append(i));
    EXPECT_EQ(array.capacity, 8);
    array.Append(8);
    EXPECT_EQ(array.capacity, 16);

    EngineArray<int> full;
    for (int i = 0; i < 8; ++i)
        full.Append(i);
    // The array is full, so the insert has to grow it first and then move the tail up: the old
    // element 3 ends at index 4.
    ASSERT_TRUE(full.InsertAt(100, 3));
    EXPECT_EQ(full.capacity, 16);
    EXPECT_EQ(full[3], 100);
    EXPECT_EQ(full[4], 3);
    // Inserting at the count appends; past it is refused.
    ASSERT_TRUE(full.InsertAt(200, full.count));
    EXPECT_EQ(full[full.count - 1], 200);
    EXPECT_FALSE(full.InsertAt(1, full.count + 1));

    // Clear gives up the storage as well as the elements, so growth starts over from 8.
    full.Clear();
    EXPECT_EQ(full.data, nullptr);
    EXPECT_EQ(full.count, 0);
    EXPECT_EQ(full.capacity, 0);
    full.Append(1);
    EXPECT_EQ(full.capacity, 8);
}

TEST(EngineArrayTest, FindRemoveAndUniqueAppendKeepOrder)
{
    EngineArray<int> array;
    EXPECT_EQ(array.Find(5), -1);
    for (int value : {4, 5, 6, 5})
        array.Append(value);
    // The value 5 is at indices 1 and 3; the search returns the first.
    EXPECT_EQ(array.Find(5), 1);
    array.AppendUnique(6);
    EXPECT_EQ(array.count, 4);

    array.Remove(7); // absent: nothing changes
    EXPECT_EQ(array.count, 4);
    // Takes out index 1 and closes the gap, turning 4, 5, 6, 5 into 4, 6, 5.
    array.Remove(5); // the first occurrence only
    ASSERT_EQ(array.count, 3);
    EXPECT_EQ(array[0], 4);
    EXPECT_EQ(array[1], 6);
    EXPECT_EQ(array[2], 5);
    array.RemoveAt(2); // the last index only shortens
    EXPECT_EQ(array.count, 2);
    EXPECT_EQ(array.capacity, 8); // removal never shrinks
}

TEST(EngineArrayTest, PointersAreCountedAndSixteenByteRecordsGrowFromEight)
{
    int a = 0, b = 0;
    EnginePtrArray<int> pointers;
    EXPECT_EQ(pointers.CountOf(&a), 0);
    for (int* p : {&a, &b, &a})
        pointers.Append(p);
    EXPECT_EQ(pointers.CountOf(&a), 2);
    EXPECT_EQ(pointers.CountOf(&b), 1);
    EXPECT_EQ(pointers.CountOf(nullptr), 0);

    EngineArray<Quaternion> records;
    // Nine records force one growth, so the last one also checks a write after the storage was
    // enlarged.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(records.Append16({1.0f, float(i), 0.0f, 0.0f}));
    EXPECT_EQ(records.capacity, 16);
    EXPECT_EQ(records.count, 9);
    EXPECT_EQ(records[8].x, 8.0f);
}

// The least a weak reference needs from its target: GetWeakRefList, through which it registers.
// The list is a member, so it dies with the target and clears the references still in it.
struct Target
{
    WeakRefList& GetWeakRefList() { return refs; }
    WeakRefList refs;
};

TEST(WeakRefTest, ReferencesReadNullOnceTheTargetDies)
{
    auto target = std::make_unique<Target>();
    WeakRef<Target> a(target.get()), b(target.get()), c(target.get());
    EXPECT_EQ(target->refs.GetCount(), 3);
    // Re-targeting moves the registration.
    Target other;
    c.Assign(&other);
    EXPECT_EQ(target->refs.GetCount(), 2);
    EXPECT_EQ(other.refs.GetCount(), 1);
    // Moved back, so three references are registered when the target dies and the other target's
    // list is empty.
    c.Assign(target.get());

    target.reset();
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(c.Get(), nullptr);
    EXPECT_EQ(other.refs.GetCount(), 0);
    // The reference already reads null, so releasing it must do nothing.
    b.Release(); // nothing left to release
}

TEST(WeakRefTest, AReferenceThatDiesFirstLeavesTheList)
{
    Target target;
    {
        // Its destructor takes it off the list at the end of the block. Otherwise the target,
        // which lives longer, would later clear a reference that no longer exists.
        WeakRef<Target> local(&target);
        EXPECT_EQ(target.refs.GetCount(), 1);
    }
    EXPECT_EQ(target.refs.GetCount(), 0);
}

} // namespace
