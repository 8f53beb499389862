// The variable table: values keyed by (ID, Number, type), global flags, deletion and the saved form.
#include "objects/variabletable.h"

#include "gameobject_fixture.h"

#include <gtest/gtest.h>

using namespace objtest;

namespace
{

// Builds the location expected from GetLocation, to be compared as a whole. The arguments follow
// the order SetLocation takes after its ID and Number.
CScriptLocation Location(float x, float y, float z, float ox, float oy, float oz, uint32_t area)
{
    CScriptLocation location;
    location.m_fPositionX = x;
    location.m_fPositionY = y;
    location.m_fPositionZ = z;
    location.m_fOrientationX = ox;
    location.m_fOrientationY = oy;
    location.m_fOrientationZ = oz;
    location.m_nArea = area;
    return location;
}

TEST(VarTableTest, OneValuePerKeyAndTypeWithTypedDefaults)
{
    // The second SetInt on (7, 0) overwrites the first, while the float under the same ID and
    // Number is an entry of its own. That makes two entries, not three.
    CVarTable table;
    table.SetInt(7, 0, 5);
    table.SetFloat(7, 0, 2.5f);
    table.SetInt(7, 0, 6);
    EXPECT_EQ(table.GetCount(), 2) << "the same ID and Number hold one value of each type";
    EXPECT_EQ(table.GetInt(7, 0), 6);
    EXPECT_EQ(table.GetFloat(7, 0), 2.5f);
    EXPECT_EQ(table.GetInt(7, 1), 0) << "the Number is a key";

    // Each getter answers its type's default when nothing is stored: 0xFFFFFFFF for an object, an
    // empty string, and a location whose area is 0xFFFFFFFF.
    EXPECT_EQ(table.GetObject(7, 0), 0xFFFFFFFFu);
    EXPECT_STREQ(table.GetString(7, 0).CStr(), "");
    EXPECT_EQ(table.GetLocation(7, 0), CScriptLocation());
    EXPECT_EQ(table.GetLocation(7, 0).m_nArea, 0xFFFFFFFFu);
    EXPECT_EQ(table.FindEntry(7, 0, VAR_TYPE_STRING, 0), nullptr);
    EXPECT_EQ(table.GetCount(), 2) << "reading creates nothing";

    table.SetString(9, 2, CQorString("text"));
    CQorString copy = table.GetString(9, 2);
    copy = "changed";
    EXPECT_STREQ(table.GetString(9, 2).CStr(), "text") << "strings are handed out as copies";

    // Each of these misses a stored entry by one part of the key: the float is under Number 0, not
    // 1, and (7, 0) holds no string.
    table.DeleteFloat(7, 1);
    table.DeleteString(7, 0);
    EXPECT_EQ(table.GetCount(), 3) << "deleting what does not exist changes nothing";
    table.DeleteInt(7, 0);
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.GetFloat(7, 0), 2.5f) << "only the value of that type goes";
    table.DeleteString(9, 2);
    EXPECT_EQ(table.GetCount(), 1);
}

TEST(VarTableTest, GlobalFlagsAreBitsOfIntValues)
{
    CVarTable table;
    // A flag's number divided by 32 selects the ID, counted up from 0x80000000, and the remainder
    // selects the bit. Flag 40 gives 1 and 8, flag 3 gives 0 and 3.
    table.SetGlobalFlag(40, true);
    table.SetGlobalFlag(3, true);
    EXPECT_EQ(table.GetInt(0x80000001u, 0), 1 << 8) << "flag 40: bit 8 of ID 0x80000001";
    EXPECT_EQ(table.GetInt(0x80000000u, 0), 1 << 3);
    EXPECT_TRUE(table.GetGlobalFlag(40));
    EXPECT_FALSE(table.GetGlobalFlag(41));
    table.SetGlobalFlag(40, false);
    EXPECT_FALSE(table.GetGlobalFlag(40));
    // Flag 63 is bit 31 of the second ID, the sign bit of the stored int, hence the unsigned
    // comparison. Flag 40 was cleared above, so no other bit is set in that value.
    table.SetGlobalFlag(63, true);
    EXPECT_EQ(uint32_t(table.GetInt(0x80000001u, 0)), 0x80000000u);
}

TEST(VarTableTest, SaveAndLoadKeepEveryTypeAndWriteNoDefaultValues)
{
    CVarTable saved;
    // The saved list keeps the order of these calls, and the element numbers below rely on it.
    // Most types get both an ordinary value and a zero or empty one.
    saved.SetInt(1, 0, -12);
    saved.SetInt(1, 1, 0);
    saved.SetFloat(2, 3, 0.25f);
    saved.SetString(3, 0, CQorString("hello"));
    saved.SetString(3, 1, CQorString(""));
    saved.SetObject(4, 0, 0x10000005u);
    // Zero is the value left out of the file for an object, although reading a missing object
    // variable answers 0xFFFFFFFF. Both are stored to show that they stay distinct through a save
    // and load.
    saved.SetObject(4, 1, 0);
    saved.SetObject(4, 2, 0xFFFFFFFFu);
    saved.SetLocation(0, 0xFFFF, 1.5f, -2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0x38020000u);
    saved.SetLocation(5, 1, 0, 0, 0, 0, 0, 0, 0);

    int result = 0;
    const vesktest::Bytes image = SaveImage([&](CResGFF* gff, CResStruct* s) { return saved.Save(gff, s); }, &result);
    EXPECT_EQ(result, 1);
    {
        // Looks into the saved image itself, since a load alone could not show which fields were
        // left out.
        auto gff = Parse(image);
        CResStruct top;
        CResList list;
        gff->GetTopLevelStruct(&top);
        ASSERT_EQ(gff->GetListField(&list, &top, "VarTable"), 1);
        ASSERT_EQ(gff->GetListCount(&list), saved.GetCount());
        // Elements whose value is the type's default carry no "Value"; a location always does.
        const struct
        {
            // Position in the saved list: 1 is the int 0, 4 the empty string, 6 the object 0, 7
            // the object 0xFFFFFFFF, and 8 and 9 are the locations.
            int32_t element;
            bool hasValue;
        } values[] = {{0, true}, {1, false}, {3, true}, {4, false}, {6, false}, {7, true}, {8, true}, {9, true}};
        for (const auto& v : values)
        {
            // GetFieldType answers the -1 passed to it when the element has no such field, which
            // serves as the test for presence.
            CResStruct element;
            gff->GetListElement(&element, &list, v.element);
            EXPECT_EQ(gff->GetFieldType(&element, "Value", -1) != -1, v.hasValue) << v.element;
        }
        CResStruct first;
        gff->GetListElement(&first, &list, 8);
        EXPECT_EQ(gff->GetFieldType(&first, "ID", -1), -1) << "ID 0 is not written";
    }

    // Load merges into what the table already holds: a saved key overwrites, other keys stay. The
    // ten saved entries plus ID 77 make eleven.
    CVarTable loaded;
    loaded.SetInt(1, 0, 99);        // overwritten by the load
    loaded.SetInt(77, 0, 3);        // kept
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return loaded.Load(gff, s); }), 1);
    EXPECT_EQ(loaded.GetCount(), saved.GetCount() + 1);
    EXPECT_EQ(loaded.GetInt(1, 0), -12);
    EXPECT_EQ(loaded.GetInt(77, 0), 3);
    // GetInt would answer 0 for a missing entry too, so only FindEntry can show that the zero was
    // really loaded. The empty string below is checked the same way.
    ASSERT_NE(loaded.FindEntry(1, 1, VAR_TYPE_INT, 0), nullptr) << "a zero value comes back as an entry";
    EXPECT_EQ(loaded.GetFloat(2, 3), 0.25f);
    EXPECT_STREQ(loaded.GetString(3, 0).CStr(), "hello");
    ASSERT_NE(loaded.FindEntry(3, 1, VAR_TYPE_STRING, 0), nullptr);
    EXPECT_STREQ(loaded.GetString(3, 1).CStr(), "");
    EXPECT_EQ(loaded.GetObject(4, 0), 0x10000005u);
    EXPECT_EQ(loaded.GetObject(4, 1), 0u) << "an object variable of 0 comes back as 0";
    EXPECT_EQ(loaded.GetObject(4, 2), 0xFFFFFFFFu);
    // This entry was saved without an ID field, so finding it under ID 0 shows that an absent ID
    // loads as 0.
    EXPECT_EQ(loaded.GetLocation(0, 0xFFFF), Location(1.5f, -2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0x38020000u));
    EXPECT_EQ(loaded.GetLocation(5, 1), Location(0, 0, 0, 0, 0, 0, 0));
}

TEST(VarTableTest, LoadSkipsUnknownTypesAndAbsentValuesStoreTheZero)
{
    const vesktest::Bytes image = vesktest::BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        CResList list;
        gff.AddListField(&list, &top, "VarTable");
        // Types 0 and 6 are not known to the table and their elements are skipped. The float and
        // the location are known, but the Value written for them is an int.
        for (uint16_t type : {uint16_t(0), uint16_t(6), uint16_t(VAR_TYPE_FLOAT), uint16_t(VAR_TYPE_LOCATION)})
        {
            CResStruct element;
            gff.AddListElement(&element, &list, 0);
            // No Number is written, so the entries that do load are found under Number 0.
            gff.WriteFieldDword(&element, 8, "ID");
            gff.WriteFieldWord(&element, type, "Type");
            gff.WriteFieldInt(&element, 5, "Value");
        }
    });
    CVarTable table;
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return table.Load(gff, s); }), 1);
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.GetFloat(8, 0), 0.0f) << "a Value of another GFF type reads as absent";
    EXPECT_EQ(table.GetLocation(8, 0), CScriptLocation()) << "no location struct";

    // A file with no VarTable list at all still loads with 1, and the two entries from the load
    // before stay in the table.
    const vesktest::Bytes none = vesktest::BuildGff("TST ", [](CResGFF&, const CResStruct&) {});
    EXPECT_EQ(LoadImage(none, [&](CResGFF* gff, CResStruct* s) { return table.Load(gff, s); }), 1);
    EXPECT_EQ(table.GetCount(), 2);
}

} // namespace
