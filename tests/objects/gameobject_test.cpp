// The game-object base class: lifecycle, mode table, flags, saved state, rooms, area and location.
#include "objects/gameobject.h"

#include "gameobject_fixture.h"
#include "objects/blueprint.h"
#include "objects/areablueprint.h"

#include <gtest/gtest.h>

#include <optional>

using namespace objtest;

namespace
{

// Reads the flags word straight from the file, bypassing Load. The buffer starts at zero, so an
// absent field reads as no flags.
uint32_t SavedFlags(const CResGFF& gff, const CResStruct& top)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    gff.ReadFieldBinary(&top, bytes, sizeof(bytes), "BitArray", nullptr, nullptr);
    return bytecursor::LoadU32(bytes);
}

TEST(GameObjectTest, InitResetsTheObjectAndTheModeTableKeepsOneValue)
{
    TestObject object;
    EXPECT_EQ(object.GetObjectId(), OBJECT_INVALID);
    EXPECT_EQ(object.GetRoomIndex(), ROOM_INDEX_UNKNOWN);
    EXPECT_EQ(object.GetModeValue(0), 0) << "no mode table before Init";
    object.SetModeValue(1, 9); // ignored without a table
    EXPECT_EQ(object.GetModeValue(1), 0);

    // Flags, id and room are all set to something else first, so the checks after Init show that
    // it overwrites them and does not merely leave constructor values standing.
    object.SetFlags(0xFFFFFFFFu);
    object.SetId(0x10000001u);
    object.SetRoomIndex(4);
    object.Init();
    EXPECT_EQ(object.GetFlags(), OBJECT_FLAG_UNTARGETABLE) << "every object starts untargetable";
    EXPECT_EQ(object.GetObjectId(), OBJECT_INVALID);
    EXPECT_EQ(object.GetRoomIndex(), ROOM_INDEX_UNKNOWN);

    // The table holds at most one nonzero value: writing 7 at index 2 also wipes the 3 at index 0.
    object.SetModeValue(0, 3);
    object.SetModeValue(2, 7);
    EXPECT_EQ(object.GetModeValue(0), 0) << "setting one value clears the others";
    EXPECT_EQ(object.GetModeValue(2), 7);
    // The index has to be checked before the others are cleared; a setter that cleared first would
    // lose the 7 at index 2 here.
    object.SetModeValue(4, 9);
    object.SetModeValue(-1, 9);
    for (int32_t i : {0, 1, 3})
        EXPECT_EQ(object.GetModeValue(i), 0) << i;
    EXPECT_EQ(object.GetModeValue(2), 7) << "an index outside 0-3 changes nothing";
    EXPECT_EQ(object.GetModeValue(-1), 0);
    EXPECT_EQ(object.GetModeValue(4), 0);

    object.Remove();
    EXPECT_EQ(object.GetModeValue(2), 0) << "Remove frees the table";
    object.SetModeValue(1, 5);
    EXPECT_EQ(object.GetModeValue(1), 0) << "ignored after Remove";
    // An object can be used again after Remove, and Init gives it a new table. The 7 from its
    // earlier life must not show through.
    object.Init();
    for (int32_t i = 0; i < CGameObject::kModeCount; ++i)
        EXPECT_EQ(object.GetModeValue(i), 0) << "a new life starts from zeros, " << i;
}

TEST(GameObjectTest, FlagBitsAndMissingPartAccessors)
{
    vesktest::BoxCapture boxes;
    // This object is never initialised, yet its destructor still calls Remove, so Remove has to
    // cope with an object that was not given a mode table.
    TestObject object(false, false);
    // The plot flag is bit 5, value 0x20, and bit 31 is the highest valid index. Index 32 would
    // shift by the full width of the word, so it asserts and answers false.
    object.SetFlags(OBJECT_FLAG_PLOT | (1u << 31));
    EXPECT_TRUE(object.GetFlagBit(5));
    EXPECT_TRUE(object.GetFlagBit(31));
    EXPECT_FALSE(object.GetFlagBit(0));
    EXPECT_EQ(boxes.AssertCount(), 0);
    EXPECT_FALSE(object.GetFlagBit(32));
    EXPECT_EQ(boxes.AssertCount(), 1);

    // Asserting accessors answer zero; the silent one does nothing.
    EXPECT_EQ(object.GetPosition(), Vector());
    EXPECT_EQ(object.GetOrientation(), Vector());
    EXPECT_EQ(boxes.AssertCount(), 3);
    object.SetOrientation({1.0f, 0.0f, 0.0f});
    EXPECT_EQ(boxes.AssertCount(), 3);

    // The count stays at 3, so GetLocation must notice the missing part by itself and not go
    // through the asserting getters.
    const CScriptLocation location = object.GetLocation();
    EXPECT_EQ(location, CScriptLocation()) << "the default location without a positional part";
    EXPECT_EQ(boxes.AssertCount(), 3);
    EXPECT_FALSE(object.HasPositional());
    EXPECT_FALSE(object.HasAI());
}

TEST(GameObjectTest, InitGivesBackABlueprintStillHeld)
{
    TestObject object;
    object.Init();
    // The blueprint arrives with a reference that HoldBlueprint hands to the object, and the test
    // never releases it. The second Init therefore has to, as no Remove comes between the two.
    CRes* blueprint = CBlueprint::Acquire<CAreaBlueprint>(CResRef("nofile"));
    ASSERT_NE(blueprint, nullptr);
    object.HoldBlueprint(blueprint);
    object.Init();
    EXPECT_EQ(object.GetStaticCResObject(), nullptr) << "released, not leaked (the sanitizer checks)";
}

TEST(GameObjectTest, ActivateAndDeactivate)
{
    TestObject object;
    object.Init();
    object.GetInventory()->AddItem(3, 2, 1);
    object.Activate();
    EXPECT_TRUE(object.IsActive());

    // A nonzero argument spares only the active flag. Code that deactivates an object this way
    // still loses the inventory's contents.
    object.Deactivate(1);
    EXPECT_TRUE(object.IsActive()) << "keep active";
    EXPECT_EQ(object.GetInventory()->GetCount(), 0) << "the inventory is emptied either way";

    object.Deactivate(0);
    EXPECT_FALSE(object.IsActive());
}

TEST(GameObjectTest, SaveAndLoadKeepEveryFlagAndTheCommonFields)
{
    TestObject saved;
    saved.Init();
    // Plot, active, untargetable and the bits other subsystems keep in the word.
    const uint32_t flags = OBJECT_FLAG_ACTIVE | OBJECT_FLAG_UNTARGETABLE | OBJECT_FLAG_STUNT_MODEL |
                           OBJECT_FLAG_HOLD_POSE | OBJECT_FLAG_PLOT | (1u << 30);
    saved.SetFlags(flags);
    saved.SetResRef(CResRef("guard01"));
    saved.SetTag(CQorString("Gate_Guard"));
    saved.SetId(0x10440003u);
    saved.GetPositional()->SetPosition({1.0f, 2.0f, 3.0f});
    saved.SetOrientation({0.0f, -1.0f, 0.0f});
    // The third value is the stack's count. GetCount below counts entries, so this single stack of
    // 4 reads back as one entry holding 4.
    saved.GetInventory()->InsertSorted(CInventoryItem{12, 0, 4, -1});

    int result = 0;
    // Save's own result comes back through the pointer, because the return value is the file
    // image.
    const vesktest::Bytes image = SaveImage([&](CResGFF* gff, CResStruct* s) { return saved.Save(gff, s); }, &result);
    EXPECT_EQ(result, 1);
    {
        auto gff = Parse(image);
        CResStruct top;
        gff->GetTopLevelStruct(&top);
        EXPECT_EQ(SavedFlags(*gff, top), flags);
        // GetFieldType answers the default passed to it, -1, for a label that is absent. A
        // separate state field written here would be applied over the flags word on loading.
        for (const char* label : {"Active", "Untargetable", "Unselectable", "PlotObject"})
            EXPECT_EQ(gff->GetFieldType(&top, label, -1), -1) << label << " travels in BitArray only";
    }

    TestObject loaded;
    // Init leaves the untargetable flag, an invalid id and empty fields, so the values checked
    // after Load come from the file.
    loaded.Init();
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return loaded.Load(gff, s); }), 1);
    EXPECT_EQ(loaded.GetFlags(), flags) << "the plot flag survives a save and load";
    EXPECT_EQ(loaded.GetResRef(), saved.GetResRef());
    EXPECT_STREQ(loaded.GetTag().CStr(), "Gate_Guard");
    EXPECT_EQ(loaded.GetObjectId(), 0x10440003u);
    EXPECT_EQ(loaded.GetPosition(), (Vector{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(loaded.GetOrientation(), (Vector{0.0f, -1.0f, 0.0f}));
    ASSERT_EQ(loaded.GetInventory()->GetCount(), 1);
    EXPECT_EQ(loaded.GetInventory()->GetItemAt(0)->m_nCount, 4);
}

TEST(GameObjectTest, DefaultFieldsAreNotWrittenAndTheAssignedIdStays)
{
    // Without parts nothing adds structs of its own, and after Init the tag, resource name and id
    // are all at their defaults. That leaves the flags word as the single field, which is written
    // even so.
    TestObject saved(false, false);
    saved.Init();
    const vesktest::Bytes image = SaveImage([&](CResGFF* gff, CResStruct* s) { return saved.Save(gff, s); });
    {
        auto gff = Parse(image);
        CResStruct top;
        gff->GetTopLevelStruct(&top);
        EXPECT_EQ(gff->GetFieldCount(&top), 1) << "only BitArray";
        EXPECT_NE(gff->GetFieldType(&top, "BitArray", -1), -1);
    }
    TestObject loaded(false, false);
    loaded.Init();
    // The two fields treat absence differently: a missing id keeps the one already assigned, while
    // a missing tag replaces "old" with an empty string. A loader may therefore assign the id
    // before calling Load.
    loaded.SetId(0x48120005u); // as the factory assigned it
    loaded.SetTag(CQorString("old"));
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return loaded.Load(gff, s); }), 1);
    EXPECT_EQ(loaded.GetObjectId(), 0x48120005u);
    EXPECT_STREQ(loaded.GetTag().CStr(), "") << "an absent tag reads as empty";
}

// The separate state fields of blueprint-made data, over the flags word.
TEST(GameObjectTest, LoadAppliesTheStateFieldsOverBitArray)
{
    struct Case
    {
        // An empty optional means the field is not written at all. Untargetable has two columns
        // because it may be stored as an int or as a byte; a case fills at most one of them, since
        // both use the same label.
        const char* name;
        uint32_t bitArray;
        std::optional<uint8_t> active;
        std::optional<int32_t> untargetableInt;
        std::optional<uint8_t> untargetableByte;
        std::optional<uint8_t> unselectable;
        std::optional<uint8_t> plot;
        uint32_t expected;
    };
    // Bit 0 is active, bit 1 untargetable, bit 2 unselectable and bit 5 plot. In the second case
    // 0x21 is active plus plot; PlotObject 0 takes away 0x20 and leaves 0x01.
    const Case cases[] = {
        {"absent fields keep BitArray (plot too)", 0x21, {}, {}, {}, {}, {}, 0x21},
        {"PlotObject 0 clears the bit", 0x21, {}, {}, {}, {}, 0, 0x01},
        {"PlotObject 1 sets it", 0x00, {}, {}, {}, {}, 1, 0x20},
        {"Active 0 clears bit 0", 0x01, 0, {}, {}, {}, {}, 0x00},
        {"Active nonzero sets bit 0", 0x00, 5, {}, {}, {}, {}, 0x01},
        {"Untargetable as an int", 0x00, {}, 1, {}, {}, {}, 0x02},
        {"Untargetable byte 0", 0x02, {}, {}, 0, {}, {}, 0x00},
        {"Unselectable", 0x00, {}, {}, {}, 1, {}, 0x04},
    };
    for (const Case& c : cases)
    {
        const vesktest::Bytes image = vesktest::BuildGff("TST ", [&](CResGFF& gff, const CResStruct& top) {
            uint8_t bytes[4];
            bytecursor::StoreU32(bytes, c.bitArray);
            gff.WriteFieldBinary(&top, bytes, 4, "BitArray");
            // This tests whether the optional holds a value, not the value itself, so a 0 is
            // written too. The cases that clear a bit depend on that.
            if (c.active)
                gff.WriteFieldByte(&top, *c.active, "Active");
            if (c.untargetableInt)
                gff.WriteFieldInt(&top, *c.untargetableInt, "Untargetable");
            if (c.untargetableByte)
                gff.WriteFieldByte(&top, *c.untargetableByte, "Untargetable");
            if (c.unselectable)
                gff.WriteFieldByte(&top, *c.unselectable, "Unselectable");
            if (c.plot)
                gff.WriteFieldByte(&top, *c.plot, "PlotObject");
        });
        // The object has no parts because the struct holds no data for them, and a missing
        // "Positional" would make Load fail.
        TestObject object(false, false);
        // Init sets the untargetable bit, yet most cases expect it clear, so Load has to replace
        // the whole word before it applies the separate fields.
        object.Init();
        EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return object.Load(gff, s); }), 1);
        EXPECT_EQ(object.GetFlags(), c.expected) << c.name;
    }
}

TEST(GameObjectTest, LoadFailsWhenAPartFailsAndKeepsWhatItRead)
{
    const vesktest::Bytes image = vesktest::BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldString(&top, CQorString("kept"), "Tag");
    });
    TestObject object; // has a positional part, and the struct has no "Positional"
    object.Init();
    // The common fields are read before the parts, and a failing part does not undo them. After a
    // result of 0 the object is partly loaded, not unchanged.
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return object.Load(gff, s); }), 0);
    EXPECT_STREQ(object.GetTag().CStr(), "kept");
}

// ---- With a campaign ----------------------------------------------------------------------------------

class GameObjectWorldTest : public ObjectWorldTest
{
};

TEST_F(GameObjectWorldTest, UpdateRoomFindsTheRoomAndItsLoadState)
{
    TestObject object;
    object.Init();
    object.UpdateRoom();
    EXPECT_EQ(object.GetRoomIndex(), 0) << "no active area";

    CArea* area = MakeActiveArea();
    ASSERT_NE(area, nullptr);
    // Rooms are numbered in the order they are added, and the expected indices below rely on it.
    AddFlatRoom(area, 0, 0, 10, 10, 0.0f, CRoom::kModelLoaded);   // room 0, loaded
    AddFlatRoom(area, 20, 20, 30, 30, 0.0f, CRoom::kModelLoading); // room 1, not loaded
    AddFlatRoom(area, 40, 40, 50, 50, 0.0f, CRoom::kModelResident); // room 2, loaded (state 3)

    struct Case
    {
        Vector position;
        int32_t expected;
    };
    // A room whose model is not loaded is reported as -3 minus its index, so room 1 gives -4. The
    // offset keeps clear of -1 for unknown and -2 for none.
    const Case moves[] = {
        {{5, 5, 0}, 0},
        {{25, 25, 0}, -1 - 3},
        {{45, 45, 0}, 2},
        {{60, 60, 0}, ROOM_INDEX_NONE},
    };
    for (const Case& c : moves)
    {
        object.GetPositional()->SetPosition(c.position); // previous != position: searched again
        object.UpdateRoom();
        EXPECT_EQ(object.GetRoomIndex(), c.expected) << c.position.x;
    }

    // Standing still in room 1: the index follows its model loading and unloading.
    object.GetPositional()->SetPosition({25, 25, 0});
    object.UpdateRoom();
    // With both positions equal the object counts as standing still, so UpdateRoom keeps the room
    // it knows and only looks at the model's state. From -4 the room is recovered as -3 - (-4) =
    // 1.
    object.GetPositional()->SetPreviousPosition(object.GetPosition());
    ASSERT_EQ(object.GetRoomIndex(), -4);
    area->GetRoom(1)->SetModelState(true, CRoom::kModelResident);
    object.UpdateRoom();
    EXPECT_EQ(object.GetRoomIndex(), 1);
    area->GetRoom(1)->SetModelState(true, CRoom::kModelNone);
    object.UpdateRoom();
    EXPECT_EQ(object.GetRoomIndex(), -4);

    // Standing still with the room not yet known (-1) or not found (-2) searches again.
    object.GetPositional()->SetPosition({5, 5, 0});
    object.GetPositional()->SetPreviousPosition(object.GetPosition());
    // Neither value names a room whose state could be checked, so a still object has to search or
    // it would never get one.
    for (int32_t unknown : {ROOM_INDEX_UNKNOWN, ROOM_INDEX_NONE})
    {
        object.SetRoomIndex(unknown);
        object.UpdateRoom();
        EXPECT_EQ(object.GetRoomIndex(), 0) << unknown;
    }

    // The cutscene stand-in is in room 0 everywhere; the tag is compared case-sensitively.
    object.SetTag(CQorString("q00p_cutscene"));
    object.UpdateRoom();
    EXPECT_EQ(object.GetRoomIndex(), 0);
    object.SetTag(CQorString("Q00P_cutscene"));
    // This point lies outside all three rooms, so an ordinary search gives none, while the
    // cutscene shortcut would answer 0.
    object.GetPositional()->SetPosition({60, 60, 1});
    object.UpdateRoom();
    EXPECT_EQ(object.GetRoomIndex(), ROOM_INDEX_NONE);
}

TEST_F(GameObjectWorldTest, UpdateOfAnActiveObjectFindsItsRoomAndRemembersItsPosition)
{
    CArea* area = MakeActiveArea();
    ASSERT_NE(area, nullptr);
    AddFlatRoom(area, 0, 0, 10, 10, 0.0f, CRoom::kModelLoaded);
    TestObject object;
    object.Init();
    // Only the current position is set, so the previous one still differs and shows whether Update
    // touched it.
    object.GetPositional()->SetPosition({5, 5, 0});

    object.Update();
    EXPECT_EQ(object.GetRoomIndex(), ROOM_INDEX_UNKNOWN) << "an inactive object is left alone";
    EXPECT_NE(object.GetPositional()->GetPreviousPosition(), object.GetPosition());

    object.Activate();
    object.Update();
    EXPECT_EQ(object.GetRoomIndex(), 0);
    // UpdateRoom compares the two positions to detect movement, so the copy has to follow the
    // search. Made earlier, it would let a moved object pass for a still one and keep its old
    // room.
    EXPECT_EQ(object.GetPositional()->GetPreviousPosition(), (Vector{5, 5, 0}));
}

TEST_F(GameObjectWorldTest, GetAreaAndGetLocationNameTheOwningArea)
{
    TestObject object;
    object.Init();
    object.SetId(CObjectId::Make(0, kObjectTypeCreature, 4, false, true, 0));
    // The object has an id by now, so the null comes from the missing pool: GetArea must cope with
    // being called before the areas exist.
    EXPECT_EQ(object.GetArea(), nullptr) << "no area pool yet";

    CArea* area = MakeActiveArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(object.GetArea(), area);

    object.GetPositional()->SetPosition({1, 2, 3});
    object.SetOrientation({0, 1, 0});
    const CScriptLocation location = object.GetLocation();
    EXPECT_EQ(location.m_fPositionX, 1.0f);
    EXPECT_EQ(location.m_fPositionZ, 3.0f);
    EXPECT_EQ(location.m_fOrientationY, 1.0f);
    EXPECT_EQ(location.m_nArea, area->GetObjectId());
    // Type 7 shifted left by 27 gives 0x38000000, the static flag adds 0x00020000, and index 0
    // adds nothing.
    EXPECT_EQ(location.m_nArea, 0x38020000u) << "area 0: type 7, static, index 0";

    // The invalid id is tried on either side, so neither argument may be resolved without a check.
    EXPECT_FALSE(CGameObject::ObjectsShareCombatArea(OBJECT_INVALID, area->GetObjectId()));
    EXPECT_FALSE(CGameObject::ObjectsShareCombatArea(area->GetObjectId(), OBJECT_INVALID))
        << "an area is neither creature nor placeable";
}

} // namespace
