// The object factory: building and emptying pools, objects made from blueprints, the area's save file and
// opening the player and the current area.
#include "objects/objectfactory.h"

#include "app/campaign.h"
#include "app/objectmaker.h"
#include "base/resgff.h"
#include "creatures/playercreature.h"
#include "objects/gameobject.h"
#include "objects/objectstorage.h"
#include "sound/qorsound.h"
#include "world/area.h"
#include "world/projectile.h"

#include "appobject_fixture.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A game object that records what the factory does to it.
class FactoryObject : public CGameObject
{
public:
    // The type of every object removed, in call order, while set.
    static std::vector<uint32_t>* s_pRemoved;

    // The type is noted before the base Remove runs, so the list shows the order in which objects
    // are reached, whatever the base class then does to them.
    void Remove() override
    {
        if (s_pRemoved != nullptr)
            s_pRemoved->push_back(GetObjectType());
        ++m_nRemoves;
        CGameObject::Remove();
    }
    void Init() override
    {
        ++m_nInits;
        CGameObject::Init();
    }
    // Returns success without calling the base class, so no blueprint resource has to exist. The
    // counter is what tells a test whether the storage asked for a blueprint at all.
    int CreateBlueprint() override
    {
        ++m_nBlueprints;
        return 1;
    }

    // The counters belong to one object and start at 0, so a count carried over from an earlier
    // build proves that the same object is still in its slot.
    int m_nRemoves = 0;
    int m_nInits = 0;
    int m_nBlueprints = 0;
};
// Null means "do not record". The pointer is static and outlives the vector a test lends it, so
// that test must set it back to null before its vector goes away.
std::vector<uint32_t>* FactoryObject::s_pRemoved = nullptr;

// The type argument is ignored: each pool type gets the same class. That uniformity is what makes
// the cast in Recorded valid.
CGameObject* MakeFactoryObject(uint32_t)
{
    return new FactoryObject();
}

// The cast is unchecked. It holds for non-null objects that MakeFactoryObject built, not for
// objects from the application's own maker.
FactoryObject* Recorded(CGameObject* object)
{
    return static_cast<FactoryObject*>(object);
}

class PoolBuildTest : public testing::Test
{
protected:
    // SetGameObjectMaker hands back the maker it replaces, and TearDown reinstalls it, so tests
    // outside this fixture do not get recording objects. m_Storage is constructed before SetUp
    // runs, so pools have to be allocated in the test body to be filled with FactoryObject.
    void SetUp() override { m_pPrevious = SetGameObjectMaker(&MakeFactoryObject); }
    void TearDown() override { SetGameObjectMaker(m_pPrevious); }

    // Collects the object pointers in slot order. Comparing two such lists compares addresses, so
    // equality means the very same objects sit in the same slots.
    std::vector<CGameObject*> Slots(uint32_t type)
    {
        std::vector<CGameObject*> slots;
        for (uint32_t i = 0; i < m_Storage.GetSlotCount(type); ++i)
            slots.push_back(m_Storage.GetSlotObject(type, i));
        return slots;
    }

    GameObjectMaker m_pPrevious = nullptr;
    CObjectStorage m_Storage;
};

TEST_F(PoolBuildTest, SameSizeKeepsTheObjectsAndReinitialisesTheirIds)
{
    CObjectStorageList* pool = m_Storage.GetList(kObjectTypePlaceable);
    ASSERT_TRUE(pool->Allocate(1, kObjectTypePlaceable, 4, 4));
    const std::vector<CGameObject*> before = Slots(kObjectTypePlaceable);
    // Taking one slot moves the age counter to 1. Without this step the later check could not tell
    // a counter that was kept from one that was set back to 0.
    m_Storage.AllocateDynamicSlot(0, kObjectTypePlaceable);

    // 3 + 5 gives the same 8 slots as 4 + 4, but the border between static and dynamic slots moves
    // down by one, so slot 3 changes from the last static object to the first dynamic one.
    ASSERT_TRUE(pool->Allocate(1, kObjectTypePlaceable, 3, 5));
    EXPECT_EQ(Slots(kObjectTypePlaceable), before) << "same total: no object is rebuilt";
    EXPECT_EQ(pool->GetStaticCount(), 3u);
    EXPECT_EQ(pool->GetDynamicCount(), 5u);
    EXPECT_EQ(before[2]->GetObjectId(), CObjectId::Make(1, kObjectTypePlaceable, 2, false, true, 0));
    // Dynamic indexes start again at 0 behind the static slots: slot 3 minus 3 static objects
    // gives index 0.
    EXPECT_EQ(before[3]->GetObjectId(), CObjectId::Make(1, kObjectTypePlaceable, 0, true, false, 1));
    EXPECT_EQ(Recorded(before[3])->m_nInits, 2) << "initialised by both builds";
    EXPECT_EQ(pool->GetAgeCounter(), 1u) << "the age counter is not touched by a build in place";

    // Another size: new objects, the old ones deleted (the sanitizer reports a leak otherwise).
    ASSERT_TRUE(pool->Allocate(1, kObjectTypePlaceable, 2, -1));
    ASSERT_EQ(pool->GetSlotCount(), 10u) << "dynamic count -1 means 8";
    EXPECT_EQ(pool->GetAgeCounter(), 0u);
    // With 2 static objects the dynamic slots run from 2 to 9 and their indexes from 0 to 7, hence
    // slot - 2 in the expected id.
    for (uint32_t slot = 2; slot < 10; ++slot)
    {
        const uint32_t id = pool->GetSlotObject(slot)->GetObjectId();
        EXPECT_EQ(id, CObjectId::Make(1, kObjectTypePlaceable, slot - 2, true, false, 1)) << "slot " << slot;
        EXPECT_EQ(pool->GetAgeStamp(slot), 0u);
    }
}

TEST_F(PoolBuildTest, CountsTheIdsCannotAddressAreRefused)
{
    CObjectStorageList* pool = m_Storage.GetList(kObjectTypeWaypoint);
    ASSERT_TRUE(pool->Allocate(0, kObjectTypeWaypoint, 1, 1));
    const std::vector<CGameObject*> before = Slots(kObjectTypeWaypoint);
    // Pairs of static and dynamic count. -1 stands for a default as a dynamic count but is refused
    // as a static one, and -2 is refused as a dynamic count. 0x20001 is 131073 static and 0x4001
    // is 16385 dynamic objects, each just past a power of two.
    const int32_t refused[][2] = {{-1, 0}, {0, -2}, {0x20001, 0}, {0, 0x4001}};
    for (const auto& counts : refused)
    {
        EXPECT_FALSE(pool->Allocate(0, kObjectTypeWaypoint, counts[0], counts[1]))
            << counts[0] << "/" << counts[1];
        // Checked after each refusal: the counts have to be rejected before the existing pool is
        // touched, so a failed call leaves the old objects in their slots.
        EXPECT_EQ(Slots(kObjectTypeWaypoint), before);
    }
}

TEST_F(PoolBuildTest, AreaListsGetTheirFixedDynamicCounts)
{
    struct Case
    {
        uint32_t type;
        uint32_t dynamicSlots;
    };
    const Case cases[] = {
        {kObjectTypeCreature, 13},   {kObjectTypeProjectile, 48}, {kObjectTypeStore, 2},
        {kObjectTypeTrigger, 6},     {kObjectTypePlaceable, 6},   {kObjectTypeWaypoint, 6},
        {kObjectTypeSoundObject, 6}, {kObjectTypeCrowd, 6},       {kObjectTypeCameraWaypoint, 6},
    };
    for (const Case& c : cases)
    {
        // Each list is asked for 2 static and 6 dynamic objects. The static count is taken as
        // given, but creatures end up with 13 dynamic slots, projectiles with 48 and stores with
        // 2.
        ASSERT_TRUE(m_Storage.AllocateList(3, c.type, 2, 6));
        // The second argument picks the half of the pool that is counted: true for the static
        // objects, false for the dynamic ones.
        EXPECT_EQ(m_Storage.GetObjectCount(c.type, true), 2u) << c.type;
        EXPECT_EQ(m_Storage.GetObjectCount(c.type, false), c.dynamicSlots) << c.type;
        EXPECT_EQ(CObjectId::GetAreaIndex(m_Storage.GetSlotObject(c.type, 0)->GetObjectId()), 3u);
    }
    // For these types AllocateList reports success and builds nothing, so a true result does not
    // prove that slots exist. The tests below fill the player and area pools through GetList and
    // Allocate instead.
    for (uint32_t type : {kObjectTypePlayerCreature, kObjectTypeArea, 3u})
    {
        EXPECT_TRUE(m_Storage.AllocateList(0, type, 2, 2)) << "ignored: " << type;
        EXPECT_EQ(m_Storage.GetSlotCount(type), 0u);
    }
}

TEST_F(PoolBuildTest, RemoveAllObjectsThenResetEmptiesEveryPool)
{
    const uint32_t types[] = {kObjectTypeCameraWaypoint, kObjectTypeStore,       kObjectTypeProjectile,
                              kObjectTypeCrowd,          kObjectTypeSoundObject, kObjectTypeWaypoint,
                              kObjectTypePlaceable,      kObjectTypeTrigger,     kObjectTypeCreature};
    // Going straight to the pool avoids the dynamic counts AllocateList imposes. Each pool gets
    // exactly one object, so each one removed adds a single number to the recorded list.
    for (uint32_t type : types)
        ASSERT_TRUE(m_Storage.GetList(type)->Allocate(0, type, 0, 1));
    ASSERT_TRUE(m_Storage.GetList(kObjectTypeArea)->Allocate(0, kObjectTypeArea, 1, 0));
    ASSERT_TRUE(m_Storage.GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
    // The creature pool has no slot but slot 0, so the second call below has no other to take. It
    // leaves the age stamp at 1, a nonzero value that shows whether RemoveAllObjects clears it.
    CGameObject* creature = m_Storage.AllocateDynamicSlot(0, kObjectTypeCreature);
    m_Storage.AllocateDynamicSlot(0, kObjectTypeCreature);
    ASSERT_EQ(m_Storage.GetList(kObjectTypeCreature)->GetAgeStamp(0), 1u);
    // Read after both allocations, so the comparison further down measures the effect of the
    // removal alone.
    const uint32_t creatureId = creature->GetObjectId();

    // No area loaded: only the area and the player are removed.
    std::vector<uint32_t> removed;
    FactoryObject::s_pRemoved = &removed;
    m_Storage.RemoveAllObjects();
    EXPECT_EQ(removed, (std::vector<uint32_t>{7, 5}));

    removed.clear();
    // With the loaded area count at 1 the nine other pools are covered too. They come first, and
    // the area and the player keep their place at the end: 7 and 5 again.
    m_Storage.SetLoadedAreaCount(1);
    m_Storage.RemoveAllObjects();
    // Recording stops here, before the pools are emptied, so nothing that happens during the reset
    // can add to the list checked below.
    FactoryObject::s_pRemoved = nullptr;
    EXPECT_EQ(removed, (std::vector<uint32_t>{2, 4, 9, 11, 12, 13, 8, 14, 15, 7, 5}));
    EXPECT_EQ(m_Storage.GetList(kObjectTypeCreature)->GetAgeStamp(0), 0u);
    EXPECT_EQ(creature->GetObjectId(), creatureId) << "removing neither deletes nor marks deleted";

    // RemoveAllObjects left the objects in their slots, which is why creature could still be read
    // above. The reset takes the slots away, so the pointer must not be used from here on.
    m_Storage.ResetAllPools();
    for (uint32_t type : types)
        EXPECT_EQ(m_Storage.GetSlotCount(type), 0u) << type;
    EXPECT_EQ(m_Storage.GetSlotCount(kObjectTypeArea), 0u);
    EXPECT_EQ(m_Storage.GetSlotCount(kObjectTypePlayerCreature), 0u);
}

TEST_F(PoolBuildTest, DynamicObjectsComeFromTheirBlueprints)
{
    for (uint32_t type : {kObjectTypeCreature, kObjectTypeStore, kObjectTypePlayerCreature, kObjectTypeArea})
        ASSERT_TRUE(m_Storage.GetList(type)->Allocate(0, type, 1, type == kObjectTypeStore ? 2 : 0));
    // Rebuilds the creature pool through AllocateList. The request for 0 dynamic objects does not
    // matter, since creatures get their own fixed number, and that provides the slot for the
    // guard.
    ASSERT_TRUE(m_Storage.AllocateList(0, kObjectTypeCreature, 0, 0));

    CGameObject* guard = m_Storage.CreateDynamicObject("c_guard", kObjectTypeCreature);
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->GetResRef() == "c_guard");
    EXPECT_EQ(Recorded(guard)->m_nBlueprints, 1);
    EXPECT_FALSE(CObjectId::IsDeleted(guard->GetObjectId()));

    CGameObject* plainStore = m_Storage.CreateDynamicObject("", kObjectTypeStore);
    ASSERT_NE(plainStore, nullptr);
    EXPECT_FALSE(plainStore->GetResRef().IsValid());
    EXPECT_EQ(Recorded(plainStore)->m_nBlueprints, 0) << "a store without a name stays reset";
    CGameObject* store = m_Storage.CreateDynamicObject("st_smith", kObjectTypeStore);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Recorded(store)->m_nBlueprints, 1);

    // The player and area pools do hold an object here, yet a name and a type are not enough to
    // create one: these types yield null whether or not their pool exists.
    for (uint32_t type : {kObjectTypePlayerCreature, kObjectTypeArea, 3u, kObjectTypeTrigger})
        EXPECT_EQ(m_Storage.CreateDynamicObject("x", type), nullptr) << type;
}

// ---- The game's classes ------------------------------------------------------------------------------

TEST(ObjectFactoryTest, EveryPoolTypeBuildsItsClass)
{
    // The classes the application installs when it is constructed.
    InstallGameObjectClasses(&MakeGameObjectOfType);
    struct Case
    {
        uint32_t type;
        // A plain function pointer is enough because the lambdas in the table capture nothing. The
        // creature row also demands that AsPlayerCreature gives null, so a player object cannot
        // pass for an ordinary creature.
        bool (*is)(CGameObject*);
    };
    const Case cases[] = {
        {kObjectTypeCreature,
         [](CGameObject* o) { return o->AsCreature() != nullptr && o->AsPlayerCreature() == nullptr; }},
        {kObjectTypeTrigger, [](CGameObject* o) { return o->AsTrigger() != nullptr; }},
        {kObjectTypePlayerCreature, [](CGameObject* o) { return o->AsPlayerCreature() != nullptr; }},
        {kObjectTypeArea, [](CGameObject* o) { return o->AsArea() != nullptr; }},
        {kObjectTypeProjectile, [](CGameObject* o) { return o->AsProjectile() != nullptr; }},
        {kObjectTypePlaceable, [](CGameObject* o) { return o->AsPlaceable() != nullptr; }},
        {kObjectTypeWaypoint, [](CGameObject* o) { return o->AsWaypoint() != nullptr; }},
        {kObjectTypeSoundObject, [](CGameObject* o) { return o->AsSoundObject() != nullptr; }},
        {kObjectTypeCrowd, [](CGameObject* o) { return o->AsCrowd() != nullptr; }},
        {kObjectTypeStore, [](CGameObject* o) { return o->AsStore() != nullptr; }},
        {kObjectTypeCameraWaypoint, [](CGameObject* o) { return o->AsCameraWaypoint() != nullptr; }},
    };
    for (const Case& c : cases)
    {
        // An object made this way belongs to no pool, so the loop deletes it itself.
        CGameObject* object = CreateGameObjectOfType(c.type);
        ASSERT_NE(object, nullptr) << c.type;
        EXPECT_TRUE(c.is(object)) << c.type;
        delete object;
    }
    // Type numbers without a class, both gaps among the low values and numbers above them, give
    // null rather than a plain CGameObject.
    for (uint32_t type : {0u, 1u, 3u, 6u, 10u, 16u, 31u})
        EXPECT_EQ(CreateGameObjectOfType(type), nullptr) << type;

    CObjectStorage storage;
    EXPECT_EQ(storage.AllocateProjectile(), nullptr) << "no projectile pool yet";
    ASSERT_TRUE(storage.AllocateList(0, kObjectTypeProjectile, 0, 0));
    CProjectile* projectile = storage.AllocateProjectile();
    ASSERT_NE(projectile, nullptr);
    CGameObject* slot = storage.GetSlotObject(kObjectTypeProjectile, 0);
    EXPECT_EQ(static_cast<CGameObject*>(projectile), slot);
    // A free dynamic slot has true as the fourth argument of its id and 1 as the last, as the
    // build test shows. Taking the slot turns these into false and 2, while the index stays 0.
    EXPECT_EQ(slot->GetObjectId(), CObjectId::Make(0, kObjectTypeProjectile, 0, false, false, 2));
}

// ---- The area save file and opening a game -----------------------------------------------------------

// The nine object lists of an area file.
const char* const kObjectLists[] = {"CameraList",  "StoreList",    "ProjectileList",
                                    "SoundList",   "WaypointList", "PlaceableList",
                                    "TriggerList", "CreatureList", "CrowdList"};

// Every object with a position saves it.
void WritePosition(CResGFF& gff, const CResStruct& object)
{
    // The vector sits one level down, in a "Positional" struct inside the object. The object must
    // already be part of gff, because the new struct is attached to it.
    CResStruct positional;
    gff.AddStructField(&positional, &object, "Positional", 0);
    gff.WriteFieldVector(&positional, Vector(1.0f, 2.0f, 0.0f), "Position");
}

// An area file: its music value and one static waypoint per tag.
vesktest::Bytes AreaFile(int32_t music, const std::vector<std::string>& waypointTags)
{
    CResGFF gff;
    CResStruct top;
    gff.CreateNew(&top, "SAV ");
    gff.WriteFieldWord(&top, uint16_t(music), "CurrentMusic");
    // All nine lists are written with their static and dynamic halves even when they stay empty.
    // Only the waypoint list receives elements, in the order of waypointTags.
    for (const char* label : kObjectLists)
    {
        CResStruct lists;
        CResList statics;
        CResList dynamics;
        gff.AddStructField(&lists, &top, label, 0);
        gff.AddListField(&statics, &lists, "StaticList");
        gff.AddListField(&dynamics, &lists, "DynamicList");
        // The label is a C string, so it is wrapped in std::string to compare the text and not the
        // addresses.
        if (std::string(label) != "WaypointList")
            continue;
        for (const std::string& tag : waypointTags)
        {
            CResStruct element;
            gff.AddListElement(&element, &statics, 0);
            gff.WriteFieldString(&element, tag.c_str(), "Tag");
            WritePosition(gff, element);
        }
    }
    return vesktest::ImageOf(gff);
}

// What the campaign file says about the player and the areas.
struct CampaignFields
{
    // The defaults describe a campaign that loads: a player, two areas and no current area. A test
    // changes just the fields it is about.
    bool player = true;
    bool areaList = true;
    std::vector<std::pair<std::string, std::string>> areas = {{"ar_field", "Field"}, {"ar_keep", "Keep"}};
    int32_t currentArea = -1; // -1: absent
    // A null pointer leaves the field out of the file altogether, which differs from writing it
    // with no text.
    const char* pendingArea = nullptr;
    const char* pendingWaypoint = nullptr;
    const char* pendingFrom = nullptr;
};

void FillCampaign(CResGFF& gff, const CampaignFields& fields)
{
    CResStruct top;
    // ASSERT_EQ needs a function that returns void, which is why the caller gets no result from
    // here.
    ASSERT_EQ(gff.CreateNew(&top, "SAV "), 1);
    if (fields.player)
    {
        CResStruct player;
        gff.AddStructField(&player, &top, "PlayerCreature", 0);
        WritePosition(gff, player);
        // Every creature record holds these two structs; a load without them fails.
        CResStruct stats;
        CResStruct other;
        gff.AddStructField(&stats, &player, "Stats", 0);
        gff.AddStructField(&other, &player, "Other", 0);
        // 0 is a valid index, the first area, so the test is against negative values and not
        // against zero.
        if (fields.currentArea >= 0)
            gff.WriteFieldInt(&player, fields.currentArea, "CurrentArea");
        if (fields.pendingArea != nullptr)
            gff.WriteFieldString(&player, fields.pendingArea, "PendingArea");
        if (fields.pendingWaypoint != nullptr)
            gff.WriteFieldString(&player, fields.pendingWaypoint, "PendingWP");
        if (fields.pendingFrom != nullptr)
            gff.WriteFieldString(&player, fields.pendingFrom, "PendingAreaFrom");
    }
    if (fields.areaList)
    {
        CResList list;
        gff.AddListField(&list, &top, "AreaList");
        // The resource name picks the area's file, while the tag is the name a pending transition
        // uses: "Keep" leads to ar_keep.
        for (const auto& [resRef, tag] : fields.areas)
        {
            CResStruct element;
            gff.AddListElement(&element, &list, 0);
            gff.WriteFieldResRef(&element, CResRef(resRef.c_str()), "ResRef");
            gff.WriteFieldString(&element, tag.c_str(), "Tag");
        }
    }
}

// An application with its campaign; the game data's area files are in "override", the running game's in
// "Scratch/INPROGRESS".
class PlayerAndAreaTest : public apptest::AppObjectTest
{
protected:
    void SetUp() override
    {
        apptest::AppObjectTest::SetUp();
        m_base->GetAliasList()->AddAlias("SCRATCH", "Scratch");
        vesktest::MakeDirs(m_dir.Join("Scratch/INPROGRESS"));
        // The music values serve as fingerprints: 1 for the field and 5 for the keep in the game
        // data, 9 for the copies tests place in the in-progress folder. The number an opened area
        // reports tells which file was read.
        vesktest::WriteFile(m_dir.Join("override/ar_field.sav"), AreaFile(1, {}));
        vesktest::WriteFile(m_dir.Join("override/ar_keep.sav"), AreaFile(5, {"wp_gate", "wp_hall"}));
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        m_pCampaign = m_app->m_pCampaign;
        ASSERT_NE(m_pCampaign, nullptr);
        // The campaign's own area list gets the same tags in the same order as the default
        // CampaignFields, so index 1 means the keep in both.
        for (const char* tag : {"Field", "Keep"})
        {
            CAreaListEntry entry;
            entry.m_sTag = tag;
            m_pCampaign->m_aAreaList.Add(entry);
        }
    }

    // Opens the game the fields describe.
    bool Open(const CampaignFields& fields, const char* source = "",
              int32_t stage = CObjectStorage::kImportNone)
    {
        // The campaign is built in memory for this one call. A test may call Open repeatedly; the
        // later load takes the place of the earlier area and its waypoints.
        CResGFF gff;
        FillCampaign(gff, fields);
        return m_pCampaign->LoadPlayerAndArea(gff, source, stage);
    }

    CArea* Area() const
    {
        // Looks in the slot on each call, so a test sees the area of the latest Open and need not
        // keep a pointer across loads.
        CGameObject* object = m_pCampaign->GetSlotObject(kObjectTypeArea, 0);
        return object != nullptr ? object->AsArea() : nullptr;
    }

    std::string WaypointTags() const
    {
        std::string tags;
        // One cursor serves both calls: the first sets it and the next one continues from it, so
        // it must not be changed in between.
        uint32_t cursor = 0;
        for (CGameObject* o = m_pCampaign->GetFirstObjectOfType(kObjectTypeWaypoint, cursor); o != nullptr;
             o = m_pCampaign->GetNextObjectOfType(kObjectTypeWaypoint, cursor))
            tags += std::string(o->GetTag().CStr()) + ";";
        return tags;
    }

    CCampaign* m_pCampaign = nullptr;
};

TEST_F(PlayerAndAreaTest, ANewGameOpensTheCurrentAreaFromTheGameData)
{
    // A copy in the in-progress folder is not read for a new game.
    vesktest::WriteFile(m_dir.Join("Scratch/INPROGRESS/ar_keep.sav"), AreaFile(9, {}));
    CampaignFields fields;
    fields.currentArea = 1;
    ASSERT_TRUE(Open(fields));

    CArea* area = Area();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetObjectId(), 0x38020000u);
    EXPECT_TRUE(area->GetResRef() == "ar_keep");
    EXPECT_STREQ(area->GetTag().CStr(), "Keep");
    EXPECT_EQ(area->m_nCurrentMusic, 5);
    EXPECT_EQ(WaypointTags(), "wp_gate;wp_hall;");
    EXPECT_EQ(m_pCampaign->GetLoadedAreaCount(), 1);
    EXPECT_EQ(m_pCampaign->GetSlotCount(kObjectTypePlayerCreature), 1u);
    EXPECT_NE(m_pCampaign->GetPlayerCreature(), nullptr);

    // Neither "CurrentArea" nor a pending area: the first area of the list.
    ASSERT_TRUE(Open(CampaignFields()));
    EXPECT_TRUE(Area()->GetResRef() == "ar_field");
    // The keep's two waypoints from the first load must be gone, not merely hidden behind the new
    // area.
    EXPECT_EQ(WaypointTags(), "");
}

TEST_F(PlayerAndAreaTest, ASavedGamePrefersTheInProgressCopyAndFallsBackToTheGameData)
{
    CampaignFields fields;
    fields.currentArea = 1;
    vesktest::WriteFile(m_dir.Join("Scratch/INPROGRESS/ar_keep.sav"), AreaFile(9, {"wp_saved"}));
    // Passing a source name is what makes this a saved game. The area index is the same as for the
    // new game, yet the in-progress file now wins, with music 9 instead of 5.
    ASSERT_TRUE(Open(fields, "Msav1"));
    EXPECT_EQ(Area()->m_nCurrentMusic, 9);
    EXPECT_EQ(WaypointTags(), "wp_saved;");

    std::remove(m_dir.Join("Scratch/INPROGRESS/ar_keep.sav").c_str());
    ASSERT_TRUE(Open(fields, "Msav1"));
    EXPECT_EQ(Area()->m_nCurrentMusic, 5);
}

TEST_F(PlayerAndAreaTest, SavingTheActiveAreaRoundTrips)
{
    CampaignFields fields;
    fields.currentArea = 1;
    ASSERT_TRUE(Open(fields));
    // Open loads the area but does not make it the active one, so the save has nothing to write
    // and returns 0. The test sets the active id by hand afterwards.
    EXPECT_EQ(m_pCampaign->SaveActiveArea("SCRATCH:\\INPROGRESS\\", 0), 0) << "no active area";
    m_pCampaign->m_nActiveAreaId = Area()->GetObjectId();
    // The save records the track the sound manager plays, not the one the area holds.
    ASSERT_NE(g_pSound, nullptr);
    const uint16_t playing = g_pSound->GetCurrentTrack();
    // Moving the area's value 7 away from the playing track makes the two sources differ, so the
    // value read back shows which one was saved.
    Area()->m_nCurrentMusic = playing + 7;
    // Slot 0 holds wp_gate, the first waypoint in the file, which leaves wp_hall as the sole
    // survivor.
    m_pCampaign->DeleteObject(m_pCampaign->GetSlotObject(kObjectTypeWaypoint, 0)->GetObjectId());

    ASSERT_EQ(m_pCampaign->SaveActiveArea("SCRATCH:\\INPROGRESS\\", 0), 1);
    // Either case of the file name is accepted, since the two are different files where the file
    // system distinguishes case.
    EXPECT_TRUE(vesktest::FileExists(m_dir.Join("Scratch/INPROGRESS/AR_KEEP.sav")) ||
                vesktest::FileExists(m_dir.Join("Scratch/INPROGRESS/ar_keep.sav")));
    m_pCampaign->m_nActiveAreaId = kInvalidObjectId;
    // The source name is needed again here: without it the load would take the game data's file,
    // with both waypoints and music 5.
    ASSERT_TRUE(Open(fields, "Msav1"));
    EXPECT_EQ(Area()->m_nCurrentMusic, playing);
    EXPECT_EQ(WaypointTags(), "wp_hall;") << "the deleted waypoint stays deleted";

    // Kind 3: into the campaign's in-memory record, none without one.
    m_pCampaign->m_nActiveAreaId = Area()->GetObjectId();
    CInMemorySave* record = m_pCampaign->ResetInMemorySave();
    ASSERT_EQ(m_pCampaign->SaveActiveArea("", CObjectStorage::kSaveKindMemory), 1);
    ASSERT_NE(record->m_pAreaImage, nullptr);
    // The bytes are copied out of the record, so the parsed image does not depend on the buffer
    // that the second save below replaces.
    vesktest::ServicedGff image(
        vesktest::Bytes(record->m_pAreaImage, record->m_pAreaImage + record->m_nAreaImageSize), "SAV ");
    ASSERT_EQ(image.Result(), 1);
    CResStruct top;
    image.GetTopLevelStruct(&top);
    EXPECT_EQ(image.ReadFieldWord(&top, "CurrentMusic", nullptr, 0), playing);
    ASSERT_EQ(m_pCampaign->SaveActiveArea("", CObjectStorage::kSaveKindMemory), 1)
        << "the first image is freed";
    // Without a record there is no place for the image, so the same call that just succeeded must
    // now return 0.
    m_pCampaign->FreeInMemorySave();
    EXPECT_EQ(m_pCampaign->SaveActiveArea("", CObjectStorage::kSaveKindMemory), 0);
}

TEST_F(PlayerAndAreaTest, APendingTransitionOpensItsArea)
{
    CampaignFields fields;
    fields.currentArea = 0;
    // The current area is the field at index 0, but the pending area takes precedence and the keep
    // is opened.
    fields.pendingArea = "Keep";
    fields.pendingWaypoint = "wp_gate";
    fields.pendingFrom = "Field";
    ASSERT_TRUE(Open(fields));
    EXPECT_TRUE(Area()->GetResRef() == "ar_keep");
    CPlayerCreature* player = m_pCampaign->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->m_sPendingArea.CStr(), "Keep");
    EXPECT_STREQ(player->m_sPendingWaypoint.CStr(), "wp_gate");
    EXPECT_STREQ(player->m_sPendingAreaFrom.CStr(), "Field");

    // The current area is still valid, yet the load fails instead of falling back to it.
    fields.pendingArea = "Nowhere";
    EXPECT_FALSE(Open(fields)) << "a pending area the campaign does not know";
}

TEST_F(PlayerAndAreaTest, BadCampaignsFailTheLoad)
{
    struct Case
    {
        const char* what;
        CampaignFields fields;
    };
    std::vector<Case> cases(5);
    cases[0] = {"no player", {}};
    cases[0].fields.player = false;
    cases[1] = {"no area list", {}};
    cases[1].fields.areaList = false;
    cases[2] = {"area index beyond the list", {}};
    // The list has the indexes 0 and 1, so 2 is the first one beyond its end.
    cases[2].fields.currentArea = 2;
    cases[3] = {"an area name that leaves the folder", {}};
    cases[3].fields.areas = {{"..\\x", "Up"}};
    cases[4] = {"an area name with a separator", {}};
    cases[4].fields.areas = {{"a/b", "Sub"}};
    // Readable area files where the two names would lead if they were followed.
    vesktest::WriteFile(m_dir.Join("Scratch/x.sav"), AreaFile(1, {}));
    vesktest::MakeDirs(m_dir.Join("Scratch/INPROGRESS/a"));
    vesktest::WriteFile(m_dir.Join("Scratch/INPROGRESS/a/b.sav"), AreaFile(1, {}));
    vesktest::BoxCapture boxes;
    for (const Case& c : cases)
        EXPECT_FALSE(Open(c.fields, "Msav1")) << c.what;
    // The five cases above fail quietly. An assertion box is kept for the case below, where the
    // name is well formed but no file carries it.
    EXPECT_EQ(boxes.AssertCount(), 0);

    CampaignFields missing;
    missing.areas = {{"ar_none", "None"}};
    EXPECT_FALSE(Open(missing));
    ASSERT_EQ(boxes.AssertCount(), 1);
    EXPECT_NE(boxes.Boxes()[0].text.find("Missing area resource AR_NONE.SAV"), std::string::npos)
        << boxes.Boxes()[0].text;
}

TEST_F(PlayerAndAreaTest, ThePlayerOnlyStageReadsNoArea)
{
    // The load counts as a success without any area: the player exists, while the area pool has no
    // slots and the loaded area count stays at 0.
    ASSERT_TRUE(Open(CampaignFields(), "Msav1", CObjectStorage::kImportPlayerOnly));
    EXPECT_NE(m_pCampaign->GetPlayerCreature(), nullptr);
    EXPECT_EQ(m_pCampaign->GetSlotCount(kObjectTypeArea), 0u);
    EXPECT_EQ(m_pCampaign->GetLoadedAreaCount(), 0);
}

} // namespace
