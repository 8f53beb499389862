/*
 * Builds area save files in memory, loads them into the world fixture's campaign and checks the
 * objects, the reports and the bytes saved again. AreaFile writes one well-formed file, or the
 * same file with one flaw picked by AreaFileFlaw, and nearly all later checks rest on the values
 * it puts there. The AreaSaveFile tests stop at loading and saving, while most AreaActivation
 * tests go on to ActivateAllObjects, which has to follow the load before tags, queries and
 * activity can be checked. Objects are looked up by type, slot and static or dynamic list, and are
 * looked up again after a reload.
 */
#include "worldfixture.h"
#include "creatures/rulesandmodels.h"
#include "walkmeshfixture.h"

#include "base/resgff.h"
#include "creatures/creatureappearance.h"
#include "objects/animbase.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "story/interpolator.h"
#include "objects/gameobject_inventory.h"
#include "script/scriptevent.h"
#include "script/virtualmachinecommands.h"
#include "sound/soundbank.h"
#include "sound/wavebank.h"
#include "support/soundinstall.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace
{
using vesktest::Bytes;

// The list index of the area under test. The file builder and the expected ids both pass it to
// CObjectId::Make, so it must equal the index the load finds for the area by its tag.
constexpr uint32_t kArea = 2;

// How a hand-made area file departs from a sound one.
struct AreaFileFlaw
{
    // Shown in failure messages only; it does not change the file. The tests fill this struct by
    // position, so a new flaw belongs at the end with a default that leaves the file whole, or the
    // existing cases would set the wrong members.
    const char* m_sName;
    bool m_bNoCrowdList = false;
    // With 2, slot 0 is free and slot 1 holds a live creature. The flawed case asks for 14, one
    // more than the 13 slots dynamic creatures get.
    int32_t m_nDynamicCreatures = 2;
    bool m_bGuardClaimsSlot5 = false;
    bool m_bGuardWithoutPosition = false;
    bool m_bNoCameraList = false;
};

// Writes the nested struct that holds an object's place. A zero orientation is left out of the
// file rather than written as zeros, so of the objects below only the waypoint, with {0, 1, 0},
// carries the field.
void AddPositional(CResGFF& gff, const CResStruct& object, const Vector& position, const Vector& orientation = {})
{
    CResStruct positional;
    gff.AddStructField(&positional, &object, "Positional", 0);
    gff.WriteFieldVector(&positional, position, "Position");
    if (!(orientation == Vector()))
        gff.WriteFieldVector(&positional, orientation, "Orientation");
}

// Makes a new ItemList with a single element, so it is called once for each object that needs an
// item. The order of the arguments matters: the chest's 3, 7, 2 means a count of 3, item id 7 and
// category 2.
void AddItem(CResGFF& gff, const CResStruct& object, uint8_t count, uint16_t itemId, uint8_t category)
{
    CResList items;
    gff.AddListField(&items, &object, "ItemList");
    CResStruct item;
    gff.AddListElement(&item, &items, 0);
    gff.WriteFieldByte(&item, count, "Count");
    gff.WriteFieldWord(&item, itemId, "ItemId");
    gff.WriteFieldByte(&item, category, "Type");
}

// An area file as the game data gives it: one or two objects of most types, a deleted static door, and
// a free and a live dynamic creature.
Bytes AreaFile(const AreaFileFlaw& flaw)
{
    return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        // OverrideMusic is left out on purpose of the values written here: the load test counts on
        // its absence to see the override track read as none.
        gff.WriteFieldWord(&top, 4, "CurrentMusic");
        gff.WriteFieldInt(&top, 1, "OceanOverride");
        gff.WriteFieldInt(&top, 1, "OceanEnabled");
        gff.WriteFieldFloat(&top, 2.5f, "OceanHeight");
        gff.WriteFieldFloat(&top, -3.0f, "OceanClipMin");
        // The initializer names four bytes and the other twelve are zero. The load test reads the
        // first four back as 1.0f in m_aafWaves[2][0]. The other wave fields are not written,
        // which lets the same test check that a missing one gives zeros.
        const uint8_t wave[16] = {0, 0, 0x80, 0x3F};
        gff.WriteFieldBinary(&top, wave, sizeof(wave), "OceanWaveFreq");
        // Gives every object type the same shape: a struct under the label with a StaticList and a
        // DynamicList. Both lists are added before fill runs, so they exist in the file even when
        // fill adds nothing to them.
        auto list = [&](const char* label, const std::function<void(const CResList&, const CResList&)>& fill) {
            CResStruct kind;
            CResList statics;
            CResList dynamics;
            gff.AddStructField(&kind, &top, label, 0);
            gff.AddListField(&statics, &kind, "StaticList");
            gff.AddListField(&dynamics, &kind, "DynamicList");
            fill(statics, dynamics);
        };
        // Appends a tagged object and hands back its struct, through which the caller adds the
        // remaining fields. An element's position in its list is the slot it is meant for, so the
        // order of these calls decides where the tests find each object.
        auto element = [&](const CResList& in, const char* tag) {
            CResStruct object;
            gff.AddListElement(&object, &in, 0);
            gff.WriteFieldString(&object, CQorString(tag), "Tag");
            return object;
        };
        if (!flaw.m_bNoCameraList)
            list("CameraList", [&](const CResList& s, const CResList&) { AddPositional(gff, element(s, "cam"), {0, 0, 9}); });
        list("StoreList", [&](const CResList& s, const CResList&) {
            CResStruct shop = element(s, "shop");
            AddPositional(gff, shop, {3, 3, 0});
            AddItem(gff, shop, 5, 3, 4);
        });
        // Both lists stay empty, yet the load test expects 48 projectile slots, so that number
        // cannot come from the file.
        list("ProjectileList", [](const CResList&, const CResList&) {});
        list("SoundList", [&](const CResList& s, const CResList&) { AddPositional(gff, element(s, "brook"), {7, 0, 0}); });
        list("WaypointList", [&](const CResList& s, const CResList&) {
            AddPositional(gff, element(s, "wp_gate"), {5, 6, 0}, {0, 1, 0});
        });
        list("PlaceableList", [&](const CResList& s, const CResList&) {
            CResStruct chest = element(s, "chest");
            AddPositional(gff, chest, {1, 1, 0});
            gff.WriteFieldByte(&chest, 1, "Locked");
            AddItem(gff, chest, 3, 7, 2);
            CResStruct door = element(s, "door");
            // The last three arguments say deleted, static and generation 0. The index 1 agrees
            // with the door's place behind the chest in the static list. The door has no
            // Positional struct, and the load does not complain, as it does for a live creature
            // without one.
            gff.WriteFieldDword(&door, CObjectId::Make(kArea, kObjectTypePlaceable, 1, true, true, 0), "ObjectId");
        });
        list("TriggerList", [&](const CResList& s, const CResList&) {
            CResStruct trap = element(s, "trap");
            AddPositional(gff, trap, {1, 2, 0});
            CResList geometry;
            gff.AddListField(&geometry, &trap, "Geometry");
            // Three corners are enough for the load tests, which read the outline back by its
            // vertex count of 3.
            for (const Vector& corner : {Vector{0, 0, 0}, Vector{4, 0, 0}, Vector{4, 4, 0}})
            {
                CResStruct vertex;
                gff.AddListElement(&vertex, &geometry, 0);
                gff.WriteFieldVector(&vertex, corner, "Vertex");
            }
        });
        list("CreatureList", [&](const CResList& s, const CResList& d) {
            CResStruct guard = element(s, "guard");
            if (!flaw.m_bGuardWithoutPosition)
                AddPositional(gff, guard, {2, 2, 0});
            CResStruct stats;
            CResStruct other;
            gff.AddStructField(&stats, &guard, "Stats", 0);
            gff.AddStructField(&other, &guard, "Other", 0);
            gff.WriteFieldInt(&stats, 7, "Health");
            gff.WriteFieldFloat(&stats, 3.5f, "Chi");
            // Body is written on the creature itself, while Health and Chi go into Stats. Mind is
            // written nowhere, so that the load test can see the lower bound of 1 applied to an
            // absent attribute.
            gff.WriteFieldInt(&guard, 4, "Body");
            // The guard is the first static creature, so its place means slot 0. An id that says
            // slot 5 contradicts this, and the load has to report the whole creature list.
            if (flaw.m_bGuardClaimsSlot5)
                gff.WriteFieldDword(&guard, CObjectId::Make(kArea, kObjectTypeCreature, 5, false, true, 0), "ObjectId");
            CResList statuses;
            CResStruct status;
            gff.AddListField(&statuses, &guard, "StatusList");
            gff.AddListElement(&status, &statuses, 0);
            gff.WriteFieldInt(&status, 18, "Status");
            for (int32_t i = 0; i < flaw.m_nDynamicCreatures; ++i)
            {
                CResStruct spawn = element(d, "spawn");
                // Slot 0 is free; the others live in their third life.
                const bool free = i == 0;
                // By default this gives slot 0 a deleted id of generation 1 and slot 1 a live id
                // of generation 3. The tests compare the full id of slot 1, so a load that made a
                // new id would be noticed.
                gff.WriteFieldDword(&spawn, CObjectId::Make(kArea, kObjectTypeCreature, uint32_t(i), free, false,
                                                            free ? 1 : 3),
                                    "ObjectId");
                // A free slot is written with its tag and id alone; neither a place nor the nested
                // structs are needed for a record that is deleted.
                if (!free)
                {
                    AddPositional(gff, spawn, {9, 9, 0});
                    // A creature's record always holds these two structs; a load without them fails.
                    CResStruct spawnStats;
                    CResStruct spawnOther;
                    gff.AddStructField(&spawnStats, &spawn, "Stats", 0);
                    gff.AddStructField(&spawnOther, &spawn, "Other", 0);
                }
            }
        });
        // Leaving out the crowd list is an error the load reports, unlike leaving out the camera
        // list, which it accepts in silence.
        if (!flaw.m_bNoCrowdList)
            list("CrowdList", [&](const CResList& s, const CResList&) {
                // A crowd needs its walker count, outline and goal list to load.
                CResStruct folk = element(s, "folk");
                gff.WriteFieldByte(&folk, 4, "NumVehicles");
                CResList outline;
                CResList goals;
                gff.AddListField(&outline, &folk, "AreaPolygon");
                gff.AddListField(&goals, &folk, "GoalList");
            });
    });
}

// Adds nothing to WorldTest. The name sets the tests of loading and saving apart from the
// activation tests, which have a fixture of their own.
class AreaSaveFile : public worldtest::WorldTest
{
};

// Goes through the file's lists slot by slot, then uses the save as a second check: whatever the
// load dropped or altered would have to survive a save, a load and another save without changing a
// byte.
TEST_F(AreaSaveFile, LoadsEveryObjectIntoItsSlotAndSavesWhatItLoaded)
{
    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    CArea* area = Area();
    EXPECT_EQ(area->GetAreaListIndex(), kArea) << "from the area list, by tag";
    EXPECT_EQ(area->m_nCurrentMusic, 4);
    EXPECT_EQ(area->m_bMusicRestored, 1);
    EXPECT_EQ(area->m_nOverrideMusic, -1) << "an absent override track reads 0xFFFF, none";
    EXPECT_EQ(area->m_Ocean.m_bEnabled, 1);
    EXPECT_FLOAT_EQ(area->m_Ocean.m_fHeight, 2.5f);
    EXPECT_FLOAT_EQ(area->m_Ocean.m_afClip[0], -3.0f);
    // Row 2 is the one filled from OceanWaveFreq. Row 3 belongs to a field the file lacks, and
    // checking it next to the filled row shows that the value does not spill over.
    EXPECT_FLOAT_EQ(area->m_Ocean.m_aafWaves[2][0], 1.0f);
    EXPECT_FLOAT_EQ(area->m_Ocean.m_aafWaves[3][0], 0.0f) << "a missing wave field reads zeros";

    // The file lists two dynamic creatures, and the campaign still holds 13 slots for them. The
    // two counts below go the same way: stores have 2 and projectiles 48 although their dynamic
    // lists are empty.
    EXPECT_EQ(Campaign().GetObjectCount(kObjectTypeCreature, false), 13u) << "creatures always get 13 slots";
    EXPECT_EQ(Campaign().GetObjectCount(kObjectTypeStore, false), 2u);
    EXPECT_EQ(Campaign().GetObjectCount(kObjectTypeProjectile, false), 48u);

    auto* guard = Object<CCreature>(kObjectTypeCreature, 0, true);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->GetObjectId(), CObjectId::Make(kArea, kObjectTypeCreature, 0, false, true, 0));
    EXPECT_EQ(guard->GetHealth(), 7);
    EXPECT_FLOAT_EQ(guard->GetChi(), 3.5f);
    EXPECT_EQ(guard->GetBody(), 4);
    EXPECT_EQ(guard->GetMind(), 1) << "an attribute never reads below 1";
    EXPECT_TRUE(guard->HasStatus(18));
    EXPECT_EQ(guard->GetAreaIndex(), kArea);
    EXPECT_EQ(guard->GetArea(), area);

    auto* spawn = Object<CCreature>(kObjectTypeCreature, 1, false);
    EXPECT_EQ(spawn->GetObjectId(), CObjectId::Make(kArea, kObjectTypeCreature, 1, false, false, 3))
        << "a live dynamic object keeps its generation";
    // Slot 0 of the dynamic list is the free one. Its object exists and can be asked for its id,
    // but that id is marked deleted.
    EXPECT_TRUE(CObjectId::IsDeleted(Object<CCreature>(kObjectTypeCreature, 0, false)->GetObjectId()));

    auto* chest = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    EXPECT_EQ(chest->m_bLocked, 1);
    EXPECT_EQ(chest->GetInventory(), nullptr) << "the placeable keeps its inventory to itself";
    // An assertion rather than an expectation, because the next line reads item 0 and would have
    // nothing to read in an empty inventory.
    ASSERT_EQ(chest->GetOwnInventory().GetCount(), 1);
    EXPECT_EQ(chest->GetOwnInventory().GetItemAt(0)->m_nCount, 3);
    EXPECT_TRUE(CObjectId::IsDeleted(Object<CArtPlaceable>(kObjectTypePlaceable, 1, true)->GetObjectId()))
        << "a deleted static object stays deleted";
    EXPECT_EQ(Object<CStore>(kObjectTypeStore, 0, true)->GetInventory()->GetItemAt(0)->m_nItemId, 3);
    EXPECT_EQ(Object<CTrigger>(kObjectTypeTrigger, 0, true)->GetGeometry().GetVertexCount(), 3);
    auto* gate = Object<CWaypoint>(kObjectTypeWaypoint, 0, true);
    EXPECT_EQ(gate->GetPosition(), (Vector{5, 6, 0}));
    EXPECT_EQ(gate->GetOrientation(), (Vector{0, 1, 0}));
    EXPECT_EQ(Object<CCrowdObject>(kObjectTypeCrowd, 0, true)->GetTag(), CQorString("folk"));

    // Saving what was loaded and loading it again gives the same file, byte for byte.
    const Bytes first = SaveAreaImage();
    ASSERT_TRUE(LoadAreaImage(first));
    EXPECT_EQ(SaveAreaImage(), first);
    // The guard is looked up by slot again, because the pointer taken before the second load is
    // not relied on after it.
    EXPECT_EQ(Object<CCreature>(kObjectTypeCreature, 0, true)->GetHealth(), 7);
}

// The lips file describes two areas, and only the one named like the loaded area may reach the
// sound manager. Each area has a cutscene named after it, "cs_other" or "cs_marsh", so the name
// alone tells whose tracks were read.
TEST_F(AreaSaveFile, LoadingTheAreaReadsItsCutscenesFaceTracks)
{
    const Bytes lips = vesktest::BuildGff("GFF ", [](CResGFF& gff, const CResStruct& top) {
        CResList areas;
        gff.AddListField(&areas, &top, "Areas");
        for (const char* name : {"other", "marsh"})
        {
            CResStruct area;
            gff.AddListElement(&area, &areas, 0);
            gff.WriteFieldString(&area, CQorString(name), "Name");
            CResList cutscenes;
            gff.AddListField(&cutscenes, &area, "Cutscenes");
            CResStruct cutscene;
            gff.AddListElement(&cutscene, &cutscenes, 0);
            gff.WriteFieldString(&cutscene, CQorString((std::string("cs_") + name).c_str()), "Name");
            CResList entries;
            gff.AddListField(&entries, &cutscene, "Lips");
            for (int i = 0; i < 2; ++i)
            {
                CResStruct lip;
                gff.AddListElement(&lip, &entries, 0);
                // The two entries differ in every field: lip 12 at time 0 for "kai", and lip 13 at
                // time 1.5 for "jin". A mix-up of entries or fields therefore shows in the checks
                // below.
                gff.WriteFieldDword(&lip, uint32_t(12 + i), "Lip");
                gff.WriteFieldByte(&lip, uint8_t(i == 0 ? 1 : 2), "Alien");
                gff.WriteFieldString(&lip, CQorString(i == 0 ? "kai" : "jin"), "Speaker Tag");
                gff.WriteFieldFloat(&lip, 1.5f * float(i), "Time");
            }
        }
    });
    // The file has to be in the override folder, and the folder known to the resource manager,
    // before the area loads, since the load is what reads the tracks.
    vesktest::WriteFile(m_dir.Join("override/cutscenelips.gff"), std::string(lips.begin(), lips.end()));
    ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
    // The tracks are kept by the sound manager, so the test stops here if there is none or if it
    // is off, before the pointer is used below.
    ASSERT_NE(g_pSound, nullptr);
    ASSERT_TRUE(g_pSound->IsOn());
    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    const auto& table = g_pSound->GetCutsceneLips();
    // One cutscene and not two: the tracks of the area "other" were passed over.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].m_sName.CStr(), "cs_marsh");
    ASSERT_EQ(table[0].m_aLips.size(), 2u);
    EXPECT_EQ(table[0].m_aLips[1].m_nLip, 13);
    EXPECT_EQ(table[0].m_aLips[0].m_bAlien, 1);
    EXPECT_EQ(table[0].m_aLips[1].m_bAlien, 0) << "only an \"Alien\" of 1 counts";
    EXPECT_STREQ(table[0].m_aLips[1].m_sSpeakerTag.CStr(), "jin");
    EXPECT_FLOAT_EQ(table[0].m_aLips[1].m_fTime, 1.5f);
}

TEST_F(AreaSaveFile, AFlawedListIsReportedAndTheOtherListsStillLoad)
{
    struct Case
    {
        AreaFileFlaw m_Flaw;
        // The assertion expected, or "" for none.
        const char* m_sMessage;
    };
    // Members are given by position, and the camera flaw is the last one, so its case has to spell
    // out the defaults of those before it, including the 2 creatures.
    const Case cases[] = {
        {{"no crowd list", true}, "Failed to load crowd object list."},
        {AreaFileFlaw{"no camera list", false, 2, false, false, true}, ""},
        {{"14 dynamic creatures", false, 14}, ""},
        {{"an id naming another slot", false, 2, true}, "Failed to load creature object list."},
        {{"a creature without a position", false, 2, false, true}, "Failed to load creature object list."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case starts the count at zero, so a report from one case cannot
        // be taken for one of the next.
        vesktest::BoxCapture boxes;
        // The load succeeds even with a flawed list. The flaw shows only as an assertion box, and
        // the cases with an empty message must not raise one.
        EXPECT_TRUE(LoadAreaImage(AreaFile(c.m_Flaw))) << c.m_Flaw.m_sName;
        const std::string message = c.m_sMessage;
        EXPECT_EQ(boxes.AssertCount(), message.empty() ? 0 : 1) << c.m_Flaw.m_sName;
        // The count above does not stop the test when it is wrong, so the first box is read only
        // if there is one.
        if (!message.empty() && !boxes.Boxes().empty())
        {
            EXPECT_NE(boxes.Boxes()[0].text.find(message), std::string::npos) << c.m_Flaw.m_sName;
        }
        // The lists after the flawed one load all the same.
        EXPECT_EQ(Object<CArtPlaceable>(kObjectTypePlaceable, 0, true)->m_bLocked, 1) << c.m_Flaw.m_sName;
        EXPECT_EQ(Object<CTrigger>(kObjectTypeTrigger, 0, true)->GetGeometry().GetVertexCount(), 3) << c.m_Flaw.m_sName;
    }
}

// Saves an image with known values, overwrites them in the live area, and loads the image again,
// so values that match at the end can only have come from the file.
TEST_F(AreaSaveFile, OverrideMusicAndOceanValuesRoundTrip)
{
    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    Area()->m_nOverrideMusic = -1;
    Area()->m_Ocean.m_aafWaves[4][3] = 0.25f;
    Bytes image = SaveAreaImage();
    CResGFF gff;
    ASSERT_EQ(vesktest::LoadGffFile(gff, image, "area.sav"), 0);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    // The override track is stored in 16 bits, where -1 becomes 0xFFFF. The fallback passed here
    // is 0, so a field that was never written would fail the check.
    EXPECT_EQ(gff.ReadFieldWord(&top, "OverrideMusic", nullptr, 0), 0xFFFF);
    // Both members are moved away from the saved state first. Without this, a load that skipped
    // them would leave the old values in place and still pass.
    Area()->m_nOverrideMusic = 12;
    Area()->m_Ocean = CAreaOcean();
    ASSERT_TRUE(LoadAreaImage(image));
    EXPECT_EQ(Area()->m_nOverrideMusic, -1);
    EXPECT_FLOAT_EQ(Area()->m_Ocean.m_aafWaves[4][3], 0.25f);
    // This value was not set by the test. It came from the first file, went through the save and
    // has to return from there.
    EXPECT_FLOAT_EQ(Area()->m_Ocean.m_afClip[0], -3.0f);
}

TEST_F(AreaSaveFile, ASavedFreshCreatureWritesItsStructsAndNoOldFields)
{
    // The last two arguments are the static and the dynamic count, so this makes a single static
    // creature that no file has filled.
    ASSERT_TRUE(Campaign().AllocateList(kArea, kObjectTypeCreature, 1, 0));
    // The other types are emptied so that none of their objects can put a field into the image
    // that the checks would then take for the creature's.
    for (uint32_t type : {kObjectTypeTrigger, kObjectTypePlaceable, kObjectTypeWaypoint, kObjectTypeSoundObject,
                          kObjectTypeCrowd, kObjectTypeProjectile, kObjectTypeStore, kObjectTypeCameraWaypoint})
        ASSERT_TRUE(Campaign().AllocateList(kArea, type, 0, 0));
    const Bytes image = SaveAreaImage();
    EXPECT_EQ(vesktest::GffFindFieldRecord(image, "CurrentHealth"), -1);
    EXPECT_NE(vesktest::GffFindFieldRecord(image, "Stats"), -1);
    EXPECT_NE(vesktest::GffFindFieldRecord(image, "CombatProb"), -1);
    EXPECT_NE(vesktest::GffFindFieldRecord(image, "CurrentMusic"), -1) << "the sound manager's track, always";
    EXPECT_NE(vesktest::GffFindFieldRecord(image, "DynamicList"), -1) << "lists are written even when empty";
}

// Each element of an object list is added before the objects write their own lists behind it, so the
// list's block moves at most once however many objects there are (moving it for every element made a save
// quadratic in the objects).
TEST_F(AreaSaveFile, AnObjectListMovesItsBlockOnceWhateverTheNumberOfObjects)
{
    // Saves an area with the given number of static placeables and returns how many list indices
    // the writer gave up by moving blocks. It uses EXPECT because GoogleTest's ASSERT macros work
    // only in functions that return void.
    auto abandonedWith = [&](int32_t placeables)
    {
        EXPECT_TRUE(Campaign().AllocateList(kArea, kObjectTypePlaceable, placeables, 0));
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        EXPECT_EQ(Area()->Save(&gff, &top), 1);
        return gff.GetListIndicesAbandoned();
    };
    // With every other type empty, the number of placeables is the only thing that differs between
    // the two saves.
    for (uint32_t type : {kObjectTypeCreature, kObjectTypeTrigger, kObjectTypeWaypoint, kObjectTypeSoundObject,
                          kObjectTypeCrowd, kObjectTypeProjectile, kObjectTypeStore, kObjectTypeCameraWaypoint})
        ASSERT_TRUE(Campaign().AllocateList(kArea, type, 0, 0));
    const uint32_t few = abandonedWith(2);
    // A block moved for each element would leave more indices behind with 40 objects than with 2,
    // so equal counts show that the size of the list does not matter.
    EXPECT_EQ(abandonedWith(40), few);
    // A written file still holds every object.
    const Bytes image = SaveAreaImage();
    ASSERT_TRUE(LoadAreaImage(image));
    // The 40 placeables are those of the second call, which are still allocated when the image is
    // saved.
    EXPECT_EQ(Campaign().GetObjectCount(kObjectTypePlaceable, true), 40u);
}

// Adds nothing to WorldTest; it groups the tests that look at the area and its objects once they
// are in play.
class AreaActivation : public worldtest::WorldTest
{
};

// The area's frame advances the application's running interpolators by the application's frame time.
TEST_F(AreaActivation, TheAreasUpdateStepsTheRunningInterpolatorsByTheFrame)
{
    class FrameApplication : public IApplication
    {
    public:
        int32_t GetBuildNumber() const override { return 0; }
        int32_t GetInputState() const override { return 0; }
        void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
        float GetFrameTime() const override { return 0.25f; }
        CInterpolatorList* GetRunningInterpolators() override { return &list; }
        CInterpolatorList list;
    };
    // Runs from 0 to 1 in one second and writes each value through the target pointer, which lets
    // the test watch the progress in a plain float. The float has to outlive the interpolator's
    // last step.
    class Noting : public CFloatInterpolator
    {
    public:
        explicit Noting(float* progress)
            : CFloatInterpolator(0.0f, 1.0f, 1.0f, [](float value, void* target) { *static_cast<float*>(target) = value; },
                                 progress)
        {
        }
    };
    FrameApplication app;
    // The application is a local object, so the previous pointer must be put back before the test
    // ends. Only EXPECT checks follow, as an ASSERT would return early and leave the hub with a
    // dangling pointer.
    IApplication* pPrevious = std::exchange(GameObjectServices::Hub().m_pApplication, &app);
    float progress = 0.0f;
    AddRunningInterpolator(app.list, new Noting(&progress));
    Area()->Update();
    EXPECT_FLOAT_EQ(progress, 0.25f);
    // The first update brought the value to 0.25; three more of 0.25 each bring it to 1.0, and the
    // finished interpolator leaves the list.
    for (int i = 0; i < 3; ++i)
        Area()->Update();
    EXPECT_EQ(app.list.GetCount(), 0) << "done after a second";
    GameObjectServices::Hub().m_pApplication = pPrevious;
}

TEST_F(AreaActivation, ActivatesLiveObjectsEntersTagsAndUnloadingEmptiesThem)
{
    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    Area()->ActivateAllObjects(nullptr, 0);
    EXPECT_TRUE(Object<CCreature>(kObjectTypeCreature, 0, true)->IsActive());
    EXPECT_TRUE(Object<CArtPlaceable>(kObjectTypePlaceable, 0, true)->IsActive());
    EXPECT_FALSE(Object<CArtPlaceable>(kObjectTypePlaceable, 1, true)->IsActive()) << "the deleted door";
    EXPECT_FALSE(Object<CCreature>(kObjectTypeCreature, 0, false)->IsActive()) << "a free slot";
    // The tag leads to slot 1 with its third-generation id, although the free slot 0 carries the
    // same tag in the file.
    EXPECT_EQ(Campaign().GetObjectIdByTag(CQorString("spawn"), 0, 0),
              CObjectId::Make(kArea, kObjectTypeCreature, 1, false, false, 3));
    EXPECT_EQ(Campaign().GetObjectIdByTag(CQorString("door"), 0, 0), kInvalidObjectId);

    CPlayerCreature* player = Player();
    // The player is not part of the area file and enters separately, which lets the test see that
    // unloading takes the player out of play as well.
    player->EnterArea("");
    EXPECT_TRUE(player->IsActive());
    Area()->UnloadArea();
    EXPECT_FALSE(player->IsActive());
    EXPECT_EQ(Campaign().GetTagCount(), 0u);
    EXPECT_TRUE(Object<CCreature>(kObjectTypeCreature, 0, true)->GetActiveBit())
        << "objects keep their active bits for a save made after leaving";
    EXPECT_TRUE(Object<CArtPlaceable>(kObjectTypePlaceable, 0, true)->GetActiveBit());
    // Unlike its objects, the area does not keep its own bit after unloading.
    EXPECT_FALSE(Area()->GetActiveBit());
}

// The data's first state puts its objects in play; a saved game keeps out of play what a script took out,
// though its tag still finds it. Placed creatures take their template's sound set, else their appearance's.
TEST_F(AreaActivation, AnObjectSavedOutOfPlayStaysOutAndPlacedCreaturesTakeTheirSoundSets)
{
    // The two sound sets are the same but for their names, so the name a creature's source reports
    // tells whether the template or the appearance supplied it.
    for (const char* name : {"ss_guard", "ss_plain"})
    {
        vesktest::SoundInstallBank set;
        set.bank.name = name;
        set.bank.categories = {"Effects"};
        set.bank.sounds = {vesktest::OneWaveSound(name, "shout", 0, true)};
        set.bank.cues = {{"shout", 0, {{"shout", 0}}, {}}};
        set.waves = {{"shout.wav", vesktest::ShortTone()}};
        vesktest::WriteSoundBankFiles(set, "soundsets/");
    }
    vesktest::WriteFile(m_dir.Join("override/guard.cre"), vesktest::BuildGff("CRE ", [](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldString(&top, CQorString("ss_guard"), "SoundSet");
    }));
    creaturetest::ScopedRulesTables rules(m_dir.Join("override"));
    vesktest::TwoDATable appearances;
    appearances.columns = {"Label", "DefaultSoundSet"};
    appearances.Row({"plain", "ss_plain"});
    rules.Put(3, appearances);
    // The table has to be put in place before the rules are loaded, and rules stays in scope for
    // the whole test, since both loads of the area depend on it.
    rules.Load();
    // Gives an empty string when there is no sound set or no bank behind it, so a missing set
    // fails a comparison instead of dereferencing null.
    auto soundSetOf = [](CCreature* creature) {
        const CSoundSetHandle* set = creature->GetSoundSource()->GetSoundSet();
        return set != nullptr && set->pBank != nullptr ? std::string(set->pBank->m_sName.CStr()) : std::string();
    };

    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    Area()->ActivateAllObjects(nullptr, 0);
    EXPECT_EQ(soundSetOf(Object<CCreature>(kObjectTypeCreature, 0, true)), "ss_plain")
        << "a template without a sound set: the appearance's default";
    auto* chest = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    ASSERT_TRUE(chest->IsActive()) << "the data's objects start in play";
    // Taken out of play after activation and before the save, so that the image records a choice
    // made during play and not the state of the data.
    chest->Deactivate(0);
    const Bytes saved = SaveAreaImage();
    Area()->UnloadArea();

    ASSERT_TRUE(LoadAreaImage(saved));
    auto* guard = Object<CCreature>(kObjectTypeCreature, 0, true);
    guard->SetResRef(CResRef("guard"));
    // The guard gets its template before the objects are activated; afterwards it reports
    // "ss_guard" where the first activation, without a template, gave "ss_plain".
    ASSERT_EQ(guard->CreateBlueprint(), 1);
    Area()->ActivateAllObjects(nullptr, 0);
    chest = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    EXPECT_FALSE(chest->IsActive()) << "taken out of play before the save";
    // Activation still enters the tag of an object that stays out of play, so a script can find
    // the chest and bring it back.
    EXPECT_EQ(Campaign().GetObjectIdByTag(CQorString("chest"), 0, 0), chest->GetObjectId());
    EXPECT_TRUE(guard->IsActive());
    EXPECT_EQ(soundSetOf(guard), "ss_guard");
}

TEST_F(AreaActivation, ACreatureDestroyedByItsEventIsDeletedButThePlayerRefuses)
{
    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    Area()->ActivateAllObjects(nullptr, 0);
    auto* guard = Object<CCreature>(kObjectTypeCreature, 0, true);
    // The id is copied first, because the guard is deleted by the event and the lookup below has
    // to use a value that does not depend on it.
    const uint32_t id = guard->GetObjectId();
    guard->EventHandler(3, kInvalidObjectId, CAIVariantData(), 0, 0);
    EXPECT_FALSE(guard->IsActive());
    EXPECT_EQ(Campaign().GetObjectById(id), nullptr);

    CPlayerCreature* player = Player();
    player->EnterArea("");
    // The same event with the same arguments as for the guard, so the different outcome is due to
    // the player alone.
    player->EventHandler(3, kInvalidObjectId, CAIVariantData(), 0, 0);
    EXPECT_TRUE(player->IsActive());
    EXPECT_FALSE(CObjectId::IsDeleted(player->GetObjectId()));
}

// Uses a bare CArea with two rooms and no campaign. The flat room covers 0 to 10 in x and y at
// height 0, and the ramp starts at x = 20, which leaves a gap between them.
TEST(AreaRooms, TheFirstRoomUnderAPointGivesItsIndexAndGroundHeight)
{
    CArea area;
    worldtest::AddFlatRoom(&area, "low", 0, 0, 10, 10, 0);
    veskwriters::WalkMesh ramp;
    // The triangle rises by 1 for each unit of x, so its height is x - 20. The point at x = 25, y
    // = 1 lies inside it and gets the height 5.
    ramp.vertices = {{20, 0, 0}, {30, 0, 10}, {20, 10, 0}};
    ramp.faces = {{{0, 1, 2}, 0, 15}};
    auto room = std::make_unique<CRoom>(CQorString("ramp"));
    room->SetWalkMeshModel(worldtest::GeometryOf(ramp));
    // The bounds come from the walk mesh, so they are computed after the mesh is set. The room is
    // then moved into the area, and the local pointer is empty from there on.
    room->ComputeBounds();
    area.AddRoom(std::move(room));

    struct Case
    {
        Vector point;
        int32_t room;
        float height;
    };
    // A height of -9 goes with room index -1, where no room lies below the point. That holds in
    // the gap at x = 15, outside at x = -5, and at z = 2000 above the flat room, though z = 50
    // still finds it.
    for (const Case& c : {Case{{1, 1, 50}, 0, 0.0f}, Case{{25, 1, 0}, 1, 5.0f}, Case{{15, 1, 0}, -1, -9.0f},
                          Case{{1, 1, 2000}, -1, -9.0f}, Case{{-5, 1, 0}, -1, -9.0f}})
    {
        EXPECT_EQ(area.GetRoomIndexAtPoint(c.point), c.room) << c.point.x << "," << c.point.z;
        EXPECT_FLOAT_EQ(area.GetHeightAtPoint(c.point, 1, 0), c.height) << c.point.x << "," << c.point.z;
    }
    EXPECT_STRCASEEQ(area.GetRoom(1)->GetName().CStr(), "ramp");
    // The area has rooms 0 and 1, so 2 is the first index past the end; it gives null, as a
    // negative index does.
    EXPECT_EQ(area.GetRoom(2), nullptr);
    EXPECT_EQ(area.GetRoom(-1), nullptr);
}

} // namespace

TEST_F(AreaActivation, TheAreasObjectQueriesFindItsLiveObjects)
{
    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    Area()->ActivateAllObjects(nullptr, 0);
    const uint32_t guard = Object<CCreature>(kObjectTypeCreature, 0, true)->GetObjectId();
    const uint32_t spawn = Object<CCreature>(kObjectTypeCreature, 1, false)->GetObjectId();
    uint32_t id = 0;
    // The last argument counts outward from the nearest. The guard at (2, 2) is about 2.8 away and
    // the spawn at (9, 9) about 12.7, so 0 gives the guard and 1 the spawn. The out parameter may
    // be null.
    EXPECT_EQ(Area()->GetNearestObject(&id, {0, 0, 0}, kObjectTypeCreature, 1.0e10f, 0), guard);
    EXPECT_EQ(id, guard);
    EXPECT_EQ(Area()->GetNearestObject(nullptr, {0, 0, 0}, kObjectTypeCreature, 1.0e10f, 1), spawn);
    // Nothing lies within 1.0, and the id left over from the first query is overwritten with the
    // invalid one instead of being kept.
    EXPECT_EQ(Area()->GetNearestObject(&id, {0, 0, 0}, kObjectTypeCreature, 1.0f, 0), kInvalidObjectId);
    EXPECT_EQ(id, kInvalidObjectId);

    uint32_t* ids = nullptr;
    // The chest at (1, 1) is about 1.4 from the origin and so inside the radius of 2. The count is
    // asserted before the array is read, since ids starts out null.
    ASSERT_EQ(Area()->GetObjectsInRadius({0, 0, 0}, 2.0f, kObjectTypePlaceable, &ids), 1u) << "the chest, not the door";
    EXPECT_EQ(ids[0], Object<CArtPlaceable>(kObjectTypePlaceable, 0, true)->GetObjectId());

    // The caller holds the position of the walk. It starts at 0, and the same variable has to go
    // to both functions, or the second would not continue where the first stopped.
    uint32_t cursor = 0;
    int creatures = 0;
    for (CGameObject* object = Area()->GetFirstObjectOfType(kObjectTypeCreature, cursor); object != nullptr;
         object = Area()->GetNextObjectOfType(kObjectTypeCreature, cursor))
        ++creatures;
    EXPECT_EQ(creatures, 2) << "the guard and the live spawn";
}

TEST_F(AreaActivation, RefreshingAppearancesSwitchesEveryMadeAppearanceToItsSecondPartSet)
{
    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    Area()->ActivateAllObjects(nullptr, 0);
    auto* guard = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto* spawn = Object<CCreature>(kObjectTypeCreature, 1, false);
    // Only the guard is given a body, so one creature has an appearance to switch and the other
    // shows that the refresh leaves creatures without one alone.
    auto body = std::make_unique<CCreatureAnimBase>();
    body->UseCatalogueBody({{"idle", 1.0f}});
    guard->SetAnimBase(std::move(body));
    ASSERT_EQ(guard->GetAppearance().m_bPartSet1, 1);
    // FindAppearance is used wherever null is a possible answer; GetAppearance returns a reference
    // and could not show that there is none.
    ASSERT_EQ(spawn->FindAppearance(), nullptr);

    // The script command does it for the active area.
    CVirtualMachineCommands commands;
    commands.InitializeCommands();
    ASSERT_EQ(commands.RunCommand(904, 0), 0);
    EXPECT_EQ(guard->FindAppearance()->m_bPartSet1, 0) << "the guard draws part set 2";
    EXPECT_EQ(spawn->FindAppearance(), nullptr) << "no appearance is made for the refresh";
}

TEST_F(AreaActivation, ACombatTriggerKeepsItsFileFieldsJoinsWalkersAndSwitchesOnWhenSavedRunning)
{
    ASSERT_TRUE(LoadAreaImage(AreaFile({"sound"})));
    Area()->ActivateAllObjects(nullptr, 0);
    CTrigger* trap = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->GetCombatArea(), nullptr) << "a trigger without the field has no combat area";

    // A trigger record with the combat fields added. RRewardRefresh is written as 0 and
    // RRewardActive is left out, so the load shows the difference between a stored 0 and the
    // default of 1.
    const Bytes arena = vesktest::BuildGff("GFF ", [](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldString(&top, CQorString("arena"), "Tag");
        AddPositional(gff, top, {1, 2, 0});
        gff.WriteFieldByte(&top, 1, "CombatArea");
        gff.WriteFieldByte(&top, 1, "CombatActive");
        gff.WriteFieldInt(&top, 7, "CombatMusicState");
        gff.WriteFieldInt(&top, 40, "RRewardXP");
        gff.WriteFieldInt(&top, 0, "RRewardRefresh");
        gff.WriteFieldString(&top, CQorString("pup_chi"), "RRewardPUpClass");
        gff.WriteFieldFloat(&top, 300.5f, "InitialCamAngle");
        gff.WriteFieldInt(&top, 2, "RandomEncounter");
        CResList geometry;
        gff.AddListField(&geometry, &top, "Geometry");
        for (const Vector& corner : {Vector{0, 0, 0}, Vector{4, 0, 0}, Vector{4, 4, 0}})
        {
            CResStruct vertex;
            gff.AddListElement(&vertex, &geometry, 0);
            gff.WriteFieldVector(&vertex, corner, "Vertex");
        }
    });
    CResGFF in;
    ASSERT_EQ(vesktest::LoadGffFile(in, arena, "arena.gff"), 0);
    CResStruct top;
    in.GetTopLevelStruct(&top);
    // Loads the record over the trigger that came with the area file, which had no combat area
    // until now.
    ASSERT_EQ(trap->Load(&in, &top), 1);
    CTriggerCombatArea* area = trap->GetCombatArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->m_nCombatMusicState, 7);
    EXPECT_EQ(area->m_Rewards.m_nRewardXP, 40);
    EXPECT_EQ(area->m_Rewards.m_bRewardRefresh, 0);
    EXPECT_EQ(area->m_Rewards.m_bRewardActive, 1) << "absent: 1";
    // The saved CombatActive of 1 does not take effect during the load; the area is still off
    // until the trigger's Update runs.
    EXPECT_FALSE(area->IsOn());
    trap->Update();
    EXPECT_TRUE(area->IsOn()) << "saved active, switched on by the first update";

    // Walkers join on entering and leave on leaving (while the trigger is active).
    const uint32_t guard = Object<CCreature>(kObjectTypeCreature, 0, true)->GetObjectId();
    // Sends the trigger a script event about the guard, in the way the engine's event handler
    // receives it. Type 12 makes the guard join and type 13 makes it leave.
    auto walk = [&](uint16_t type) {
        auto* event = new CScriptEvent;
        event->m_nType = type;
        event->SetObject(0, guard);
        CAIVariantData payload;
        payload.SetScriptEvent(event);
        trap->EventHandler(AI_EVENT_SCRIPT_EVENT, guard, payload, 0, 0);
    };
    // The trigger is activated first, because walkers join and leave only while it is active.
    trap->Activate();
    walk(12);
    EXPECT_TRUE(area->IsParticipant(guard));
    // A second entry without leaving must not count the guard twice; otherwise the single exit
    // below would not empty the area.
    walk(12);
    EXPECT_EQ(area->GetParticipantCount(), 1);
    walk(13);
    EXPECT_FALSE(area->IsParticipant(guard));
    EXPECT_FALSE(area->IsOn()) << "the last one out switches an area without a fight off";
    // The guard's leaving switched the area off, so it is switched on again to have a running area
    // to save.
    area->SetCombatState(1);

    // A running area is saved as active; the camera angle is kept as it was, not cut to 44.
    CResGFF out;
    CResStruct saved;
    ASSERT_NE(out.CreateNew(&saved, CQorString("GFF ")), 0);
    ASSERT_EQ(trap->Save(&out, &saved), 1);
    int32_t found = 0;
    EXPECT_EQ(out.ReadFieldByte(&saved, "CombatArea", nullptr, 0), 1);
    EXPECT_EQ(out.ReadFieldByte(&saved, "CombatActive", nullptr, 0), 1);
    EXPECT_FLOAT_EQ(out.ReadFieldFloat(&saved, "InitialCamAngle", nullptr, 0.0f), 300.5f);
    // The fallback is 1, the same as the default, so a result of 0 proves that the field was
    // written. RRewardActive is still 1, and found shows that it was not.
    EXPECT_EQ(out.ReadFieldInt(&saved, "RRewardRefresh", &found, 1), 0);
    out.ReadFieldInt(&saved, "RRewardActive", &found, 1);
    EXPECT_EQ(found, 0) << "a reward value at its default is not written";
    EXPECT_STREQ(out.ReadFieldString(&saved, "RRewardPUpClass", nullptr, CQorString()).CStr(), "pup_chi");
    EXPECT_EQ(trap->m_nRandomEncounter, 2);
    EXPECT_EQ(out.ReadFieldInt(&saved, "RandomEncounter", nullptr, 0), 2);
    area->SetCombatState(0);
    CResGFF off;
    // A second file is made for the area switched off. The struct is set up again by CreateNew and
    // from here on refers to the new file, not to the one checked above.
    ASSERT_NE(off.CreateNew(&saved, CQorString("GFF ")), 0);
    ASSERT_EQ(trap->Save(&off, &saved), 1);
    off.ReadFieldByte(&saved, "CombatActive", &found, 0);
    EXPECT_EQ(found, 0) << "an area switched off is saved without it";
}
