// GFF structures written in JSON: every field type reaches the game's reader with its value, and the
// structure's mistakes stop the build.
#include "databuilder/databuilder.h"

#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace
{

// Most of the integers sit at an end of their type's range, such as 255 for a byte and -2147483648
// for an int, so a wrong width or sign changes the value. SixteenCharLabel has exactly the 16
// characters a label may have, the second element of Controls leaves out its id, and the hex
// digits mix upper and lower case. The top struct holds 17 fields, a count the first test checks,
// so a field added here changes that number too.
const char* kEveryType = R"({
  "fields": [
    { "label": "Byte", "type": "byte", "value": 255 },
    { "label": "Char", "type": "char", "value": -128 },
    { "label": "Word", "type": "word", "value": 65535 },
    { "label": "Dword", "type": "dword", "value": 4294967295 },
    { "label": "Int", "type": "int", "value": -2147483648 },
    { "label": "Dword64", "type": "dword64", "value": 81985529216486895 },
    { "label": "Float", "type": "float", "value": -2.5 },
    { "label": "String", "type": "string", "value": "marsh road" },
    { "label": "ResRef", "type": "resref", "value": "pnl_mainmenu" },
    { "label": "Ref", "type": "locstring", "value": { "strref": 12 } },
    { "label": "Own", "type": "locstring", "value": { "text": "Vesk" } },
    { "label": "Vector", "type": "vector", "value": [1, -2.5, 3] },
    { "label": "Orientation", "type": "orientation", "value": [0.5, 0.25, -0.5, 0.75] },
    { "label": "Binary", "type": "binary", "value": "00fF7a" },
    { "label": "SixteenCharLabel", "type": "struct", "value": { "id": 4, "fields": [
        { "label": "Inner", "type": "int", "value": 9 } ] } },
    { "label": "Controls", "type": "list", "value": [
        { "id": 1, "fields": [ { "label": "Tag", "type": "string", "value": "first" } ] },
        { "fields": [ { "label": "Tag", "type": "string", "value": "second" } ] } ] },
    { "label": "Empty", "type": "list", "value": [] }
  ]
})";

} // namespace

TEST(GffJsonTest, EveryFieldTypeReadsBackThroughTheGameReader)
{
    vesktest::ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("c/mainmenu.gui.json"), kEveryType);
    // The resource's name and type come from the file name: "mainmenu" and "gui", which is type
    // 2047. The JSON gives no fileType, yet the image must still open with the signature "GUI ".
    const veskdata::BuiltResource resource = veskdata::MakeResource(dir.Join("c"), "mainmenu.gui.json");
    EXPECT_EQ(resource.name, "mainmenu");
    EXPECT_EQ(resource.type, 2047);
    ASSERT_GE(resource.data.size(), 8u);
    EXPECT_EQ(resource.data.substr(0, 8), "GUI V3.2");

    vesktest::ServicedGff gff(vesktest::Bytes(resource.data.begin(), resource.data.end()), "GUI ");
    // An assertion, because every read below needs an image the reader has accepted.
    ASSERT_EQ(gff.Result(), 1);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    // The reads share this flag and the test doesn't check it. A missing number or string shows up
    // through the default passed with the read, since 0 and "" differ from the values in the JSON.
    int32_t found = 0;
    EXPECT_EQ(gff.ReadFieldByte(&top, "Byte", &found, 0), 255);
    EXPECT_EQ(gff.ReadFieldChar(&top, "Char", &found, 0), -128);
    EXPECT_EQ(gff.ReadFieldWord(&top, "Word", &found, 0), 65535);
    EXPECT_EQ(gff.ReadFieldDword(&top, "Dword", &found, 0), 4294967295u);
    EXPECT_EQ(gff.ReadFieldInt(&top, "Int", &found, 0), INT32_MIN);
    // The decimal 81985529216486895 in the JSON is this number. Its eight bytes all differ, so
    // swapped halves would show, and it is odd and 57 bits long, so a detour through a double
    // would round it.
    EXPECT_EQ(gff.ReadFieldDword64(&top, "Dword64", &found, 0), 0x0123456789ABCDEFull);
    EXPECT_EQ(gff.ReadFieldFloat(&top, "Float", &found, 0), -2.5f);
    EXPECT_STREQ(gff.ReadFieldString(&top, "String", &found, "").CStr(), "marsh road");
    // The JSON has this name in lower case and the reader hands it back in upper case, hence the
    // expected text.
    EXPECT_STREQ(gff.ReadFieldResRef(&top, "ResRef", &found, CResRef()).GetTerminated().m_sName,
                 "PNL_MAINMENU");
    EXPECT_EQ(gff.ReadFieldLocString(&top, "Ref", &found, CQorLocString()).m_nStrRef, 12);
    const CQorLocString own = gff.ReadFieldLocString(&top, "Own", &found, CQorLocString());
    // A string given only as text carries -1, meaning no talk table reference.
    EXPECT_EQ(own.m_nStrRef, -1);
    EXPECT_STREQ(own.m_sText.CStr(), "Vesk");
    const Vector v = gff.ReadFieldVector(&top, "Vector", &found, Vector{});
    EXPECT_EQ((std::vector<float>{v.x, v.y, v.z}), (std::vector<float>{1.0f, -2.5f, 3.0f}));
    const Quaternion q = gff.ReadFieldOrientation(&top, "Orientation", &found, Quaternion{});
    // The JSON lists w first, then x, y and z. The four numbers differ, so a changed order fails.
    EXPECT_EQ((std::vector<float>{q.w, q.x, q.y, q.z}), (std::vector<float>{0.5f, 0.25f, -0.5f, 0.75f}));
    // Filled with ones and a byte longer than the field. The three stored bytes replace the first
    // three, the zero included, and the last 1 shows that the read stops at the stored length.
    uint8_t binary[4] = {1, 1, 1, 1};
    gff.ReadFieldBinary(&top, binary, sizeof(binary), "Binary", &found, nullptr);
    EXPECT_EQ((std::vector<int>(binary, binary + 4)), (std::vector<int>{0x00, 0xFF, 0x7A, 1}));

    CResStruct inner;
    ASSERT_EQ(gff.GetStructField(&inner, &top, "SixteenCharLabel"), 1);
    EXPECT_EQ(gff.ReadFieldInt(&inner, "Inner", &found, 0), 9);
    CResList list;
    ASSERT_EQ(gff.GetListField(&list, &top, "Controls"), 1);
    ASSERT_EQ(gff.GetListCount(&list), 2);
    CResStruct element;
    // Index 1 is the second element, the one written without an id.
    gff.GetListElement(&element, &list, 1);
    EXPECT_STREQ(gff.ReadFieldString(&element, "Tag", &found, "").CStr(), "second");
    ASSERT_EQ(gff.GetListField(&list, &top, "Empty"), 1);
    EXPECT_EQ(gff.GetListCount(&list), 0);

    // The JSON's field order is the file's.
    EXPECT_EQ(gff.GetFieldCount(&top), 17);
}

TEST(GffJsonTest, MistakesNameTheFieldAndTheFile)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    // Several cases go just past a limit: 256 for a byte, 17 characters for a resref or a label,
    // three hex digits where bytes need pairs. In the nested case X has no value, and the message
    // must give the path to it, "element 0 of L".
    const Case cases[] = {
        {R"({"fields": [{"label": "A", "type": "byte", "value": 256}]})",
         "the value of A must be a whole number"},
        {R"({"fields": [{"label": "A", "type": "char", "value": 1.5}]})",
         "the value of A must be a whole number"},
        {R"({"fields": [{"label": "A", "type": "dword64", "value": -1}]})", "of 0 or more"},
        {R"({"fields": [{"label": "A", "type": "float", "value": 1e39}]})", "within the range of a float"},
        {R"({"fields": [{"label": "A", "type": "vector", "value": [1, 2]}]})", "a list of 3 numbers"},
        {R"({"fields": [{"label": "A", "type": "binary", "value": "abc"}]})", "two a byte"},
        {R"({"fields": [{"label": "A", "type": "resref", "value": "seventeen_chars_x"}]})", "longer than 16"},
        {R"({"fields": [{"label": "A", "type": "number", "value": 1}]})", "unknown type \"number\""},
        {R"({"fields": [{"label": "SeventeenCharsLbl", "type": "int", "value": 1}]})", "1 to 16 characters"},
        {R"({"fields": [{"label": "A", "type": "int", "value": 1}, {"label": "A", "type": "int", "value": 2}]})",
         "the label \"A\" is used twice"},
        {R"({"fields": [{"label": "L", "type": "list", "value": [{"fields": [{"label": "X", "type": "int"}]}]}]})",
         "a field of element 0 of L needs"},
        {R"({"fileType": "GUI", "fields": []})", "must be four characters"},
        {R"({"fields": [], "extra": 1})", "unknown key \"extra\""},
    };
    vesktest::ScopedTempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        vesktest::WriteFile(dir.Join("c/x.gui.json"), c.json);
        try
        {
            // Reaching the line after this call means the mistake was accepted. That failure is
            // recorded without ending the test, so the remaining cases still run.
            veskdata::MakeResource(dir.Join("c"), "x.gui.json");
            ADD_FAILURE() << "accepted";
        }
        catch (const veskdata::ContentError& error)
        {
            // The message names the file under "content/", although the folder used here is "c".
            EXPECT_NE(std::string(error.what()).find(std::string("content/x.gui.json: ")), std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    vesktest::WriteFile(dir.Join("c/x.2da.json"), "{}");
    EXPECT_THROW(veskdata::MakeResource(dir.Join("c"), "x.2da.json"), veskdata::ContentError);
}
