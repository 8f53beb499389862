// Object ids and the object registry: id fields, lookups, slot reuse, deletion and the per-frame walks.
#include "objects/objectstorage.h"

#include "base/objectid.h"
#include "objects/gameobject.h"
#include "objects/objectfactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{

// A game object that records what the registry does to it.
class RecordingObject : public CGameObject
{
public:
    // Points to a list owned by the running test, and null turns the recording off. Being static,
    // it is shared by the objects of all pools, so the list shows the order across types.
    static std::vector<uint32_t>* s_pUpdated;

    void Remove() override
    {
        // Counts first and then lets the base class do its work, so the object behaves as a normal
        // one for the registry.
        ++m_nRemoves;
        CGameObject::Remove();
    }
    void Init() override
    {
        ++m_nInits;
        CGameObject::Init();
    }
    // Records the type and leaves out the base update, so a frame walk has no effect here but the
    // entry in the list.
    void Update() override
    {
        if (s_pUpdated != nullptr)
            s_pUpdated->push_back(GetObjectType());
    }
    // Room 7 is a mark: an object that has it afterwards was reached through UpdateRoom, and one
    // that shows another value was not.
    void UpdateRoom() override { SetRoomIndex(7); }
    void Deactivate(int32_t keepActive) override
    {
        // Keeps the argument so that a test can see how the registry asked for the deactivation.
        // The start value -1 differs from the 0 that deletion passes.
        ++m_nDeactivates;
        m_nKeepActive = keepActive;
    }
    bool IsActive() override { return m_bActive; }
    int CreateBlueprint() override { return 1; }

    int m_nRemoves = 0;
    int m_nInits = 0;
    int m_nDeactivates = 0;
    int32_t m_nKeepActive = -1;
    bool m_bActive = true;
};
std::vector<uint32_t>* RecordingObject::s_pUpdated = nullptr;

// Ignores the type it is asked for, so each pool gets the same class and the type of an object
// shows only in its id.
CGameObject* MakeRecordingObject(uint32_t)
{
    return new RecordingObject();
}

RecordingObject* Recording(CGameObject* object)
{
    // The cast is unchecked. It holds because the fixture installs MakeRecordingObject before any
    // pool is allocated, so the objects in these pools are RecordingObjects.
    return static_cast<RecordingObject*>(object);
}

// A registry whose pools build RecordingObjects.
class ObjectStorageTest : public testing::Test
{
protected:
    // The maker is global. The previous one is kept and put back in TearDown, so that later tests
    // in the same program build their usual objects.
    void SetUp() override { m_pPrevious = SetGameObjectMaker(&MakeRecordingObject); }
    void TearDown() override { SetGameObjectMaker(m_pPrevious); }

    GameObjectMaker m_pPrevious = nullptr;
    CObjectStorage m_Storage;
};

// The ids show the layout: type from bit 27, area index from bit 19, deleted bit 18, static bit
// 17, and below them either 17 index bits or 3 generation bits over 14 index bits. For area 2,
// type 9, index 5, static: 0x48000000 + 0x100000 + 0x20000 + 5 = 0x48120005.
TEST(ObjectIdTest, FieldWrites)
{
    struct Case
    {
        const char* what;
        uint32_t id;
        uint32_t expected;
    };
    uint32_t areaOnly = kInvalidObjectId;
    CObjectId::SetAreaIndex(areaOnly, 3);
    uint32_t staticIndex = CObjectId::Make(0, 2, 0, false, true, 0);
    // The same index is written to both kinds of id. The static one keeps 0x1ABCD whole; the
    // dynamic one keeps the low 14 bits, 0x2BCD, beside generation 5 (0x14000), which gives
    // 0x16BCD in the low part.
    CObjectId::SetIndex(staticIndex, 0x1ABCD);
    uint32_t dynamicIndex = CObjectId::Make(0, 2, 0, false, false, 5);
    CObjectId::SetIndex(dynamicIndex, 0x1ABCD);
    const Case cases[] = {
        {"static, generation ignored", CObjectId::Make(2, 9, 5, false, true, 3), 0x48120005u},
        {"deleted and dynamic", CObjectId::Make(2, 9, 5, true, false, 3), 0x4814C005u},
        {"area index on the invalid id", areaOnly, 0x00180000u},
        {"static index keeps 17 bits", staticIndex, 0x1003ABCDu},
        {"dynamic index keeps 14 bits, generation stays", dynamicIndex, 0x10016BCDu},
        {"area index and type are masked", CObjectId::Make(0x1FF, 0x3F, 0, false, true, 0), 0xFFFA0000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, c.expected) << c.what;

    const uint32_t id = 0x4814C005u;
    EXPECT_EQ(CObjectId::GetType(id), 9u);
    EXPECT_EQ(CObjectId::GetAreaIndex(id), 2u);
    EXPECT_TRUE(CObjectId::IsDeleted(id));
    EXPECT_FALSE(CObjectId::IsStatic(id));
    EXPECT_EQ(CObjectId::GetGeneration(id), 3u);
    EXPECT_EQ(CObjectId::GetIndex(id), 5u);
    // Bits 14 to 16, here 0x1C000, are the generation in a dynamic id but belong to the index in a
    // static one, so the static bit has to be checked before either is read.
    EXPECT_EQ(CObjectId::GetIndex(0x48120005u | 0x1C000u), 0x1C005u) << "static ids read 17 index bits";
}

TEST_F(ObjectStorageTest, LookupStatuses)
{
    CObjectStorageList* pool = m_Storage.GetList(kObjectTypePlaceable);
    // Three static slots come first, 0 to 2, and four dynamic ones follow, 3 to 6. An id counts
    // its index within its own part, not over the whole pool.
    ASSERT_TRUE(pool->Allocate(0, kObjectTypePlaceable, 3, 4));
    CGameObject* object = nullptr;

    EXPECT_EQ(m_Storage.LookupObject(kInvalidObjectId, &object), OBJECT_LOOKUP_UNKNOWN_TYPE);
    EXPECT_EQ(m_Storage.GetObjectById(kInvalidObjectId), nullptr);
    // Types for which the registry has no pool, up to 31, the highest value the 5 type bits can
    // hold.
    for (uint32_t type : {0u, 1u, 3u, 6u, 10u, 16u, 31u})
        EXPECT_EQ(m_Storage.LookupObject(CObjectId::Make(0, type, 0, false, true, 0), &object),
                  OBJECT_LOOKUP_UNKNOWN_TYPE)
            << "type " << type;

    const uint32_t staticId = CObjectId::Make(0, kObjectTypePlaceable, 2, false, true, 0);
    EXPECT_EQ(m_Storage.LookupObject(staticId, &object), OBJECT_LOOKUP_FOUND);
    EXPECT_EQ(object, pool->GetSlotObject(2));
    // Slot 3 exists but is the first dynamic one, so a static id with index 3 is out of range and
    // must not reach it.
    EXPECT_EQ(m_Storage.LookupObject(CObjectId::Make(0, kObjectTypePlaceable, 3, false, true, 0), &object),
              OBJECT_LOOKUP_STATIC_RANGE);
    EXPECT_EQ(object, nullptr) << "the output is cleared on failure";
    // The dynamic part has indices 0 to 3, which makes 4 the first one outside.
    EXPECT_EQ(m_Storage.LookupObject(CObjectId::Make(0, kObjectTypePlaceable, 4, false, false, 1), &object),
              OBJECT_LOOKUP_DYNAMIC_RANGE);
    // A live object's id with the deleted bit added.
    EXPECT_EQ(m_Storage.LookupObject(staticId | CObjectId::kDeletedBit, &object), OBJECT_LOOKUP_DELETED);
}

TEST_F(ObjectStorageTest, EverySpellingOfAnAreaIdReachesTheLoadedArea)
{
    ASSERT_TRUE(m_Storage.GetList(kObjectTypeArea)->Allocate(0, kObjectTypeArea, 1, 0));
    CGameObject* area = m_Storage.GetSlotObject(kObjectTypeArea, 0);
    EXPECT_EQ(area->GetObjectId(), 0x38020000u) << "type 7, static, area index 0, index 0";
    // The ids differ in the index passed to MakeAreaId, yet there is one area slot. The lookup of
    // an area id therefore must not depend on that index.
    for (uint32_t index : {0u, 3u, 200u})
        EXPECT_EQ(m_Storage.GetObjectById(CObjectId::MakeAreaId(index)), area) << index;
}

TEST_F(ObjectStorageTest, StaleIdsResolveToNoObject)
{
    CObjectStorageList* pool = m_Storage.GetList(kObjectTypeCreature);
    // One static and one dynamic slot, so each dynamic allocation below has to hand out the same
    // slot, and reuse can be followed by the id alone.
    ASSERT_TRUE(pool->Allocate(4, kObjectTypeCreature, 1, 1));

    CGameObject* first = m_Storage.AllocateDynamicSlot(0, kObjectTypeCreature);
    ASSERT_NE(first, nullptr);
    const uint32_t firstId = first->GetObjectId();
    // Area index 4 comes from the pool, although 0 was passed to the allocation. The index is 0
    // because it counts from the first dynamic slot, and the generation goes up with each
    // hand-out: 2 here, 3 for the next.
    EXPECT_EQ(firstId, CObjectId::Make(4, kObjectTypeCreature, 0, false, false, 2));
    EXPECT_EQ(m_Storage.GetObjectById(firstId), first);

    // Deleted: its old id no longer reaches it, and deleting again changes nothing.
    EXPECT_EQ(m_Storage.DeleteObject(firstId), OBJECT_LOOKUP_FOUND);
    EXPECT_EQ(m_Storage.GetObjectById(firstId), nullptr);
    // Filled with a live pointer first, so the null below proves that a failed lookup clears the
    // output.
    CGameObject* found = first;
    EXPECT_EQ(m_Storage.LookupObject(firstId, &found), OBJECT_LOOKUP_STALE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(m_Storage.DeleteObject(firstId), OBJECT_LOOKUP_STALE);
    // Still one deactivation after two calls: the second deletion stops at the stale id and does
    // not touch the object.
    EXPECT_EQ(Recording(first)->m_nDeactivates, 1);

    // Handed out again: the old id does not reach the new occupant, nor can it delete it.
    CGameObject* second = m_Storage.AllocateDynamicSlot(0, kObjectTypeCreature);
    ASSERT_EQ(second, first);
    const uint32_t secondId = second->GetObjectId();
    EXPECT_EQ(CObjectId::GetGeneration(secondId), 3u);
    EXPECT_EQ(m_Storage.GetObjectById(firstId), nullptr);
    // The slot holds a live object again, but its generation is 3 and the old id says 2. Without
    // that comparison this call would delete the new occupant.
    EXPECT_EQ(m_Storage.DeleteObject(firstId), OBJECT_LOOKUP_STALE);
    EXPECT_EQ(m_Storage.GetObjectById(secondId), second);

    // A deleted static object is gone for its id too.
    const uint32_t staticId = pool->GetSlotObject(0)->GetObjectId();
    EXPECT_EQ(m_Storage.DeleteObject(staticId), OBJECT_LOOKUP_FOUND);
    EXPECT_EQ(m_Storage.GetObjectById(staticId), nullptr);
}

TEST_F(ObjectStorageTest, SlotsAreReusedFreeFirstThenBySmallestStamp)
{
    CObjectStorageList* pool = m_Storage.GetList(kObjectTypeTrigger);
    ASSERT_TRUE(pool->Allocate(0, kObjectTypeTrigger, 2, 3));
    std::vector<CGameObject*> handed;
    for (int i = 0; i < 3; ++i)
        handed.push_back(m_Storage.AllocateDynamicSlot(0, kObjectTypeTrigger));
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(handed[i], pool->GetSlotObject(2 + i)) << "free slots in slot order";
        // Each hand-out stamps the slot with the counter and then raises the counter, so the
        // stamps are 0, 1, 2 and the counter stands at 3.
        EXPECT_EQ(pool->GetAgeStamp(2 + i), i);
    }
    EXPECT_EQ(pool->GetAgeCounter(), 3u);

    // All live: the oldest is recycled, and removed before it is reset.
    const int removesBefore = Recording(handed[0])->m_nRemoves;
    // With no free slot left, the smallest stamp decides. Slot 2 has stamp 0 and is taken first;
    // it gets a new stamp, which leaves slot 3 with stamp 1 as the next choice.
    EXPECT_EQ(m_Storage.AllocateDynamicSlot(0, kObjectTypeTrigger), handed[0]);
    EXPECT_EQ(Recording(handed[0])->m_nRemoves, removesBefore + 1);
    EXPECT_EQ(m_Storage.AllocateDynamicSlot(0, kObjectTypeTrigger), handed[1]);

    // A free slot wins over an older live one.
    m_Storage.DeleteObject(handed[2]->GetObjectId());
    EXPECT_EQ(m_Storage.AllocateDynamicSlot(0, kObjectTypeTrigger), handed[2]);

    // Equal stamps: the lowest slot.
    for (uint32_t slot = 2; slot < 5; ++slot)
        pool->SetAgeStamp(slot, 9);
    // Leaves slots 3 and 4 tied at 9 and moves slot 2 out of the way with 10. The tie goes to slot
    // 3, which is handed[1].
    pool->SetAgeStamp(2, 10);
    EXPECT_EQ(m_Storage.AllocateDynamicSlot(0, kObjectTypeTrigger), handed[1]);
}

TEST_F(ObjectStorageTest, GenerationWrapsAndStampsRenormalise)
{
    CObjectStorageList* pool = m_Storage.GetList(kObjectTypeWaypoint);
    ASSERT_TRUE(pool->Allocate(1, kObjectTypeWaypoint, 0, 3));
    CGameObject* object = pool->GetSlotObject(0);
    // Puts the slot in a free state, with the deleted bit set, and at generation 7, the highest
    // that 3 bits can hold.
    object->SetObjectId(CObjectId::Make(1, kObjectTypeWaypoint, 0, true, false, 7));
    ASSERT_EQ(m_Storage.AllocateDynamicSlot(0, kObjectTypeWaypoint), object);
    EXPECT_EQ(CObjectId::GetGeneration(object->GetObjectId()), 0u) << "generation 7 + 1 wraps to 0";
    // Takes the two remaining slots as well. The cases below need all three live, because a free
    // slot would be chosen before the stamps are compared.
    m_Storage.AllocateDynamicSlot(0, kObjectTypeWaypoint);
    m_Storage.AllocateDynamicSlot(0, kObjectTypeWaypoint);

    struct Case
    {
        uint32_t stamps[3];
        uint32_t expected[3];
        uint32_t counter;
    };
    // Slot 0 holds the smallest stamp and takes the counter 0xFFFFFFFF; the base is the smallest stamp
    // left, raised to 0x80000000.
    const Case cases[] = {
        {{0x90000000u, 0xA0000000u, 0xB0000000u}, {0x5FFFFFFFu, 0, 0x10000000u}, 0x60000000u},
        {{1u, 5u, 0x90000000u}, {0x7FFFFFFFu, 0, 0x10000000u}, 0x80000000u},
    };
    // In the first case the smallest stamp left is 0xA0000000. Taking it off gives 0x5FFFFFFF, 0
    // and 0x10000000, and the counter follows the newest at 0x60000000. In the second the base is
    // 0x80000000, and the stamp 5, which lies below it, becomes 0 instead of wrapping.
    for (const Case& c : cases)
    {
        for (uint32_t slot = 0; slot < 3; ++slot)
            pool->SetAgeStamp(slot, c.stamps[slot]);
        // At its last value the counter cannot be raised without wrapping to 0, which would make
        // the newest object look like the oldest. This is what sets off the renormalising.
        pool->SetAgeCounter(0xFFFFFFFFu);
        ASSERT_EQ(m_Storage.AllocateDynamicSlot(0, kObjectTypeWaypoint), pool->GetSlotObject(0));
        for (uint32_t slot = 0; slot < 3; ++slot)
            EXPECT_EQ(pool->GetAgeStamp(slot), c.expected[slot]) << "slot " << slot;
        EXPECT_EQ(pool->GetAgeCounter(), c.counter);
    }
}

TEST_F(ObjectStorageTest, DeletionAndAllocationByType)
{
    ASSERT_TRUE(m_Storage.GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
    ASSERT_TRUE(m_Storage.GetList(kObjectTypeArea)->Allocate(0, kObjectTypeArea, 1, 0));
    ASSERT_TRUE(m_Storage.GetList(kObjectTypeStore)->Allocate(0, kObjectTypeStore, 1, 0));
    CGameObject* player = m_Storage.GetSlotObject(kObjectTypePlayerCreature, 0);
    CGameObject* area = m_Storage.GetSlotObject(kObjectTypeArea, 0);
    for (CGameObject* object : {player, area})
    {
        const uint32_t id = object->GetObjectId();
        // The refusal comes before any change: the checks below find the id as it was and no
        // deactivation.
        EXPECT_EQ(m_Storage.DeleteObject(id), OBJECT_DELETE_REFUSED);
        EXPECT_EQ(object->GetObjectId(), id);
        EXPECT_EQ(Recording(object)->m_nDeactivates, 0);
        EXPECT_EQ(m_Storage.AllocateDynamicSlot(0, CObjectId::GetType(id)), nullptr);
    }
    EXPECT_EQ(m_Storage.DeleteObject(kInvalidObjectId), OBJECT_DELETE_REFUSED);
    EXPECT_EQ(m_Storage.AllocateDynamicSlot(0, 3), nullptr);
    EXPECT_EQ(m_Storage.AllocateDynamicSlot(0, kObjectTypeStore), nullptr) << "no dynamic slots";

    CGameObject* store = m_Storage.GetSlotObject(kObjectTypeStore, 0);
    EXPECT_EQ(m_Storage.DeleteObject(store->GetObjectId()), OBJECT_LOOKUP_FOUND);
    // The 0 can come only from the call, as the field starts at -1.
    EXPECT_EQ(Recording(store)->m_nKeepActive, 0);
    EXPECT_TRUE(CObjectId::IsDeleted(store->GetObjectId()));
    // The deleted bit in the object's id hides it from the live lookup, while GetSlotObject still
    // returns it, since deletion neither frees the object nor empties its slot.
    EXPECT_EQ(m_Storage.GetLiveObjectAt(kObjectTypeStore, 0), nullptr);
    EXPECT_EQ(m_Storage.GetSlotObject(kObjectTypeStore, 0), store) << "the object keeps its slot";
}

TEST_F(ObjectStorageTest, IndexAccessAndIteration)
{
    CObjectStorageList* pool = m_Storage.GetList(kObjectTypeSoundObject);
    ASSERT_TRUE(pool->Allocate(0, kObjectTypeSoundObject, 3, 4));

    EXPECT_EQ(m_Storage.GetObjectByIndex(kObjectTypeSoundObject, 2, true), pool->GetSlotObject(2));
    // Index 3 is past the three static slots and is then counted from the first dynamic one: 3 + 3
    // = slot 6. Index 5 would be slot 8, beyond the seven slots, so it gives null.
    EXPECT_EQ(m_Storage.GetObjectByIndex(kObjectTypeSoundObject, 3, true), pool->GetSlotObject(6))
        << "a static request beyond the static slots falls through to the dynamic slots";
    EXPECT_EQ(m_Storage.GetObjectByIndex(kObjectTypeSoundObject, 5, true), nullptr);
    EXPECT_EQ(m_Storage.GetObjectByIndex(kObjectTypeSoundObject, 0, false), pool->GetSlotObject(3));
    EXPECT_EQ(m_Storage.GetObjectByIndex(kObjectTypeSoundObject, 1, false), pool->GetSlotObject(4))
        << "free dynamic objects are returned too";
    EXPECT_EQ(m_Storage.GetSlotObject(kObjectTypeSoundObject, 7), nullptr);
    EXPECT_EQ(m_Storage.GetObjectCount(kObjectTypeSoundObject, true), 3u);
    EXPECT_EQ(m_Storage.GetObjectCount(kObjectTypeSoundObject, false), 4u);
    EXPECT_EQ(m_Storage.GetSlotCount(kObjectTypeSoundObject), 7u);
    // A type without a pool counts as empty, so callers can loop over type numbers without asking
    // for the pool first.
    EXPECT_EQ(m_Storage.GetSlotCount(6), 0u);
    EXPECT_EQ(m_Storage.GetObjectCount(6, true), 0u);

    // Live objects: statics 0 and 2 (1 deleted) and the one handed-out dynamic slot.
    m_Storage.DeleteObject(pool->GetSlotObject(1)->GetObjectId());
    CGameObject* dynamic = m_Storage.AllocateDynamicSlot(0, kObjectTypeSoundObject);
    std::vector<CGameObject*> seen;
    // Starts with a senseless value to show that GetFirstObjectOfType sets the cursor itself.
    uint32_t cursor = 99;
    for (CGameObject* o = m_Storage.GetFirstObjectOfType(kObjectTypeSoundObject, cursor); o != nullptr;
         o = m_Storage.GetNextObjectOfType(kObjectTypeSoundObject, cursor))
        seen.push_back(o);
    EXPECT_EQ(seen, (std::vector<CGameObject*>{pool->GetSlotObject(0), pool->GetSlotObject(2), dynamic}));
    // After the last object the cursor stands at the slot count, so the three unused dynamic slots
    // were passed over and not returned.
    EXPECT_EQ(cursor, 7u);
    EXPECT_EQ(m_Storage.GetFirstObjectOfType(3, cursor), nullptr);
}

TEST_F(ObjectStorageTest, FrameWalksFollowTheTypeOrderAndSkipInactiveObjects)
{
    // The pools are filled in an order unlike the one expected from the walk, so an order taken
    // from creation would fail the comparison.
    const uint32_t types[] = {kObjectTypeCameraWaypoint, kObjectTypeStore,         kObjectTypeProjectile,
                              kObjectTypeCrowd,          kObjectTypeSoundObject,   kObjectTypeWaypoint,
                              kObjectTypePlaceable,      kObjectTypeCreature,      kObjectTypeTrigger,
                              kObjectTypeArea,           kObjectTypePlayerCreature};
    for (uint32_t type : types)
        ASSERT_TRUE(m_Storage.GetList(type)->Allocate(0, type, 1, 0));
    CGameObject* idle = m_Storage.GetList(kObjectTypeCreature)->GetSlotObject(0);
    Recording(idle)->m_bActive = false;
    // Room 4 is neither 7 nor the unknown value, so the check after the refresh can tell which of
    // the two paths the inactive creature took.
    idle->SetRoomIndex(4);

    std::vector<uint32_t> updated;
    // The pointer leads to a local vector and is cleared right after the walk. Left set, it would
    // dangle for updates made after this test.
    RecordingObject::s_pUpdated = &updated;
    m_Storage.UpdateAllObjects();
    RecordingObject::s_pUpdated = nullptr;
    // Eleven objects exist and eight are updated. The area, type 7, is among those that the walk
    // leaves out.
    EXPECT_EQ(updated, (std::vector<uint32_t>{5, 4, 9, 11, 12, 13, 8, 14}));

    m_Storage.RefreshAllObjects();
    // An inactive object loses its room instead of keeping the old 4, and UpdateRoom is not called
    // for it, or it would show 7.
    EXPECT_EQ(idle->GetRoomIndex(), ROOM_INDEX_UNKNOWN);
    EXPECT_EQ(m_Storage.GetSlotObject(kObjectTypeStore, 0)->GetRoomIndex(), 7);
    EXPECT_EQ(m_Storage.GetSlotObject(kObjectTypeCameraWaypoint, 0)->GetRoomIndex(), ROOM_INDEX_UNKNOWN)
        << "camera waypoints are not refreshed";
}

} // namespace

namespace
{

TEST_F(ObjectStorageTest, APoolBuiltAgainAfterATeardownReusesTheFreedBlocksForNewObjects)
{
    // Blocks kept from earlier tests would be counted too, so the store is emptied before the
    // exact counts below.
    CGameObject::ReleaseRecycledMemory();
    CObjectStorageList* pool = m_Storage.GetList(kObjectTypePlaceable);
    ASSERT_TRUE(pool->Allocate(0, kObjectTypePlaceable, 4, 2));
    std::vector<const void*> blocks;
    std::vector<uint32_t> ids;
    for (uint32_t slot = 0; slot < pool->GetSlotCount(); ++slot)
    {
        RecordingObject* object = Recording(pool->GetSlotObject(slot));
        // Stored as plain addresses, because the objects are destroyed before the lists are
        // compared and must not be reached through these pointers.
        blocks.push_back(object);
        ids.push_back(object->GetObjectId());
        // State a recycled block must not carry into its next object.
        object->m_nInits = 40;
        object->m_bActive = false;
        object->SetTag(CQorString("old"));
    }

    // A teardown as a load does it, then the same pool built again.
    m_Storage.ResetAllPools();
    // Four static and two dynamic slots make six objects, and each leaves one block behind.
    // Building the same pool again takes all six, which brings the count back to 0.
    EXPECT_EQ(CGameObject::GetRecycledBlockCount(), blocks.size());
    ASSERT_TRUE(pool->Allocate(0, kObjectTypePlaceable, 4, 2));
    EXPECT_EQ(CGameObject::GetRecycledBlockCount(), 0u);
    std::vector<const void*> again;
    for (uint32_t slot = 0; slot < pool->GetSlotCount(); ++slot)
    {
        RecordingObject* object = Recording(pool->GetSlotObject(slot));
        again.push_back(object);
        EXPECT_EQ(object->GetObjectId(), ids[slot]) << slot;
        // The old value was 40, so 1 shows that the constructor ran on the reused memory and Init
        // followed once. A block handed back as it was would give 41.
        EXPECT_EQ(object->m_nInits, 1) << "constructed anew, then initialised once";
        EXPECT_EQ(object->m_nRemoves, 0);
        EXPECT_TRUE(object->m_bActive);
        EXPECT_TRUE(object->GetTag().IsEmpty());
    }
    // Sorted because the blocks may be handed out in another order than they were freed; what
    // matters is that the same set is used.
    std::sort(blocks.begin(), blocks.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, blocks) << "the freed blocks were taken again";

    // Shutdown gives every kept block back.
    m_Storage.ResetAllPools();
    EXPECT_EQ(CGameObject::GetRecycledBlockCount(), blocks.size());
    CGameObject::ReleaseRecycledMemory();
    EXPECT_EQ(CGameObject::GetRecycledBlockCount(), 0u);

    // Only the pools' thread keeps blocks: another thread's objects, and one made here but freed there,
    // go to the heap.
    CGameObject* madeHere = new RecordingObject();
    // One object is made and freed on the other thread, the other only freed there, so it is the
    // freeing thread that decides. The join has to come before the count is read.
    std::thread([madeHere] {
        delete madeHere;
        delete new RecordingObject();
    }).join();
    EXPECT_EQ(CGameObject::GetRecycledBlockCount(), 0u);
    // The counterpart on the pools' thread: the same delete does keep its block here, so the 0
    // above is not just a store that takes nothing.
    delete new RecordingObject();
    EXPECT_EQ(CGameObject::GetRecycledBlockCount(), 1u);
    // Leaves no kept block behind for the tests that follow.
    CGameObject::ReleaseRecycledMemory();
}

} // namespace
