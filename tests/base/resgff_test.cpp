// CResGFF: the byte layout, round trips through buffer, file and servicing, the readers' edge cases,
// building and editing, compaction and saving.
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/resgff.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"
#include "support/writefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace vesktest;

namespace
{

// A scratch folder with "Save" behind the alias "SAVE", a "logs" folder for the diagnostic log, and a
// base services object (alias paths need it).
class GffTest : public ::testing::Test
{
protected:
    // The alias and both folders must exist before a test runs: "SAVE:game" resolves through the
    // alias to Save/game, and the log is read back from logs/d3d.log. Resetting the log keeps
    // lines of an earlier test out of the searches made by Log().
    void SetUp() override
    {
        m_base->GetAliasList()->AddAlias("SAVE", "Save");
        MakeDirs(m_dir.Join("Save"));
        MakeDirs(m_dir.Join("logs"));
        ResetD3DLog();
    }
    // Reads the file afresh at each call, so a test can search it again after a further failing
    // load.
    std::string Log() { return ReadFile(m_dir.Join("logs/d3d.log")); }

    // Members are destroyed in reverse order, so the base services object goes first and the
    // scratch folder last. Keep the folder declared before the others, or it would vanish while
    // they are still alive.
    ScopedTempDir m_dir;
    BoxCapture m_boxes;
    ScopedQorBase m_base;
};

// Takes exactly `count` bytes, zeros included, so padding can be compared as well as text. Nothing
// checks the range: position + count must lie inside `bytes`.
std::string Text(const Bytes& bytes, size_t position, size_t count)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + position), count);
}

} // namespace

// ---- layout ----

TEST_F(GffTest, SmallFileHasTheExactLayout)
{
    // One value stored in its record, one kept in the field data and one list are enough to fill
    // all six sections: 2 structs, 3 fields, 3 labels, 6 bytes of field data, 3 field indices and
    // one list block.
    const Bytes bytes = BuildGff("ARE ",
                                 [](CResGFF& gff, const CResStruct& top)
                                 {
                                     gff.WriteFieldInt(&top, 7, "A");
                                     gff.WriteFieldString(&top, "hi", "B");
                                     CResList list;
                                     CResStruct element;
                                     gff.AddListField(&list, &top, "L");
                                     gff.AddListElement(&element, &list, 5);
                                 });

    ASSERT_EQ(bytes.size(), 190u);
    EXPECT_EQ(Text(bytes, 0, 8), "ARE V3.2");
    // After the eight bytes of type and version come six pairs of offset and count, the last three
    // counting bytes instead of records. Each section starts where the one before it ends: 56 + 2
    // * 12 = 80, 80 + 3 * 12 = 116, 116 + 3 * 16 = 164, 164 + 6 = 170, 170 + 12 = 182, and 182 + 8
    // gives the 190 bytes of the file.
    const uint32_t expectedHeader[12] = {56, 2, 80, 3, 116, 3, 164, 6, 170, 12, 182, 8};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(GetU32(bytes, 8 + 4 * i), expectedHeader[i]) << "header word " << i;

    // Structs: the top-level one (id -1, array at 0 of the field indices, 3 fields), the list element.
    const uint32_t structs[6] = {0xFFFFFFFFu, 0, 3, 5, 0xFFFFFFFFu, 0};
    // A struct record is id, data word and field count. With several fields the data word is a
    // byte offset into the field indices; the list element has none and keeps 0xFFFFFFFF there.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(GetU32(bytes, 56 + 4 * i), structs[i]) << "struct word " << i;
    // Fields: {code, label, data}.
    const uint32_t fields[9] = {5, 0, 7, 10, 1, 0, 15, 2, 0};
    // The data word depends on the type: the int's 7 is the value itself, the string's 0 is an
    // offset into the field data, and the list's 0 is an offset into the list indices.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(GetU32(bytes, 80 + 4 * i), fields[i]) << "field word " << i;
    // Labels fill 16-byte blocks padded with zeros and have no length, so label i starts at 116 +
    // 16 * i and "L", label 2, at 148.
    EXPECT_EQ(Text(bytes, 116, 16), std::string("A") + std::string(15, '\0'));
    EXPECT_EQ(Text(bytes, 148, 16), std::string("L") + std::string(15, '\0'));
    // A string is a four-byte length, low byte first, then its characters without a terminator.
    // The explicit size 6 is needed, since the literal would otherwise end at its first zero.
    EXPECT_EQ(Text(bytes, 164, 6), std::string("\x02\0\0\0hi", 6));
    // The top struct's three fields were written one after another, so its index array counts 0,
    // 1, 2. It starts at 170, which is no multiple of 4: sections follow each other without
    // alignment.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetU32(bytes, 170 + 4 * i), i);
    // A list block is a count followed by that many struct indices: one element, which is struct
    // 1.
    EXPECT_EQ(GetU32(bytes, 182), 1u);
    EXPECT_EQ(GetU32(bytes, 186), 1u);
}

TEST_F(GffTest, ValuesAreStoredAsTheFormatSays)
{
    const Bytes bytes = BuildGff("TST ",
                                 [](CResGFF& gff, const CResStruct& top)
                                 {
                                     gff.WriteFieldChar(&top, -2, "Char");
                                     gff.WriteFieldWord(&top, 0xABCD, "Word");
                                     gff.WriteFieldResRef(&top, CResRef("Mixed_Case9"), "ResRef");
                                     CQorLocString reference;
                                     reference.m_nStrRef = 1234;
                                     reference.m_sText = "text that is not stored";
                                     gff.WriteFieldLocString(&top, reference, "LocRef");
                                     CQorLocString text;
                                     text.m_sText = "abc";
                                     gff.WriteFieldLocString(&top, text, "LocText");
                                     gff.WriteFieldDword64(&top, 0x11223344u, 0x55667788u, "D64");
                                 });

    // Gives the last word of the field's record, at byte 8 after type and label index. For the
    // small types that is the value; for the others it is an offset that GffFieldDataPos turns
    // into a file position. The label must exist in the file.
    auto dataWord = [&](const char* label)
    { return GetU32(bytes, GffFieldPos(bytes, uint32_t(GffFindFieldRecord(bytes, label))) + 8); };
    EXPECT_EQ(dataWord("Char"), 0xFFFFFFFEu); // sign-extended
    EXPECT_EQ(dataWord("Word"), 0xABCDu);

    // A resource name goes to disk in lower case with a one-byte length.
    const size_t resref = GffFieldDataPos(bytes, dataWord("ResRef"));
    EXPECT_EQ(bytes[resref], 11);
    EXPECT_EQ(Text(bytes, resref + 1, 11), "mixed_case9");

    // A reference is stored with size 4 whatever its text; a text with size 8 + n and reference -1.
    const size_t locRef = GffFieldDataPos(bytes, dataWord("LocRef"));
    EXPECT_EQ(GetU32(bytes, locRef), 4u);
    EXPECT_EQ(GetU32(bytes, locRef + 4), 1234u);
    const size_t locText = GffFieldDataPos(bytes, dataWord("LocText"));
    EXPECT_EQ(GetU32(bytes, locText), 11u);
    EXPECT_EQ(GetU32(bytes, locText + 4), 0xFFFFFFFFu);
    EXPECT_EQ(GetU32(bytes, locText + 8), 3u);
    EXPECT_EQ(Text(bytes, locText + 12, 3), "abc");

    // The two halves are stored in the order they are passed, the first one at the lower offset.
    const size_t d64 = GffFieldDataPos(bytes, dataWord("D64"));
    EXPECT_EQ(GetU32(bytes, d64), 0x11223344u);
    EXPECT_EQ(GetU32(bytes, d64 + 4), 0x55667788u);
}

TEST_F(GffTest, EachDistinctLabelIsStoredOnce)
{
    const Bytes bytes = BuildGff("TST ",
                                 [](CResGFF& gff, const CResStruct& top)
                                 {
                                     CResList list;
                                     gff.AddListField(&list, &top, "List");
                                     for (int i = 0; i < 4; ++i)
                                     {
                                         CResStruct element;
                                         gff.AddListElement(&element, &list, 0);
                                         gff.WriteFieldInt(&element, i, "Value");
                                         gff.WriteFieldInt(&element, i, "List");
                                     }
                                 });
    // Labels belong to the whole file, not to a struct or a type: the list field and the int
    // fields named "List" share one record, and "Value" is the other. Fields are never shared: 1
    // for the list and 4 * 2 in the elements make 9.
    EXPECT_EQ(GetU32(bytes, kGffLabelCount), 2u);
    EXPECT_EQ(GetU32(bytes, kGffFieldCount), 9u);
}

// ---- round trips ----

TEST_F(GffTest, SampleRoundTripsThroughBufferFileAndServicing)
{
    const Bytes bytes = SampleGffBytes();

    // A file is read once and read in place, as a serviced resource is.
    CResGFF fromFile;
    ASSERT_EQ(LoadGffFile(fromFile, bytes), GFF_FILEDATA_OK);
    EXPECT_TRUE(fromFile.IsBorrowed());
    EXPECT_EQ(Text(bytes, 0, 4), "TST ");
    ExpectSampleGff(fromFile);

    ServicedGff serviced(bytes, "TST ");
    ASSERT_EQ(serviced.Result(), 1);
    EXPECT_TRUE(serviced.IsLoaded());
    EXPECT_TRUE(serviced.IsBorrowed());
    ExpectSampleGff(serviced);

    // Written again unchanged, a loaded file gives the same bytes.
    EXPECT_EQ(ImageOf(fromFile), bytes);
    EXPECT_EQ(ImageOf(serviced), bytes);
}

TEST_F(GffTest, WriteToFileWritesTheImageAtTheAliasPath)
{
    CResGFF gff;
    CResStruct top;
    ASSERT_EQ(gff.CreateNew(&top, "SAV "), 1);
    FillSampleGff(gff, top);
    // The name gets its folder from the alias and its extension from the resource type, here
    // ending up as Save/game.sav.
    ASSERT_EQ(gff.WriteToFile("SAVE:game", 2057), 1);
    const std::string onDisk = ReadFile(m_dir.Join("Save/game.sav"));
    const Bytes image = ImageOf(gff);
    EXPECT_EQ(onDisk, std::string(image.begin(), image.end()));
    EXPECT_EQ(gff.GetTotalSize(), image.size());

    CResGFF loaded;
    // This loader is given a path relative to the working folder, not an alias path, so it reads
    // the very file written above.
    ASSERT_EQ(loaded.GetFileData("Save/game.sav"), GFF_FILEDATA_OK);
    EXPECT_EQ(loaded.GetHeader().m_sFileType[0], 'S');
    ExpectSampleGff(loaded);

    // Without a header there is nothing to write; an unresolvable path cannot be opened.
    CResGFF empty;
    EXPECT_EQ(empty.WriteToFile("SAVE:empty", 2057), 0);
    EXPECT_FALSE(FileExists(m_dir.Join("Save/empty.sav")));
    EXPECT_EQ(gff.WriteToFile("SAVE:missing\\folder\\game", 2057), 0);
    // Both outputs start with values no failure would leave by chance. A refused write must
    // overwrite them with null and 0, so that a caller never frees or reads a stale pointer.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 7;
    EXPECT_EQ(empty.WriteToBuffer(&buffer, &size), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(empty.GetTotalSize(), 0u);
}

TEST_F(GffTest, AWriteToFileFailedAtAnyStepKeepsThePreviousFile)
{
    CResGFF gff;
    CResStruct top;
    ASSERT_EQ(gff.CreateNew(&top, "SAV "), 1);
    FillSampleGff(gff, top);
    // The seam exists before the first write, so that Steps() below tells how many steps one
    // undisturbed save takes; the loops then stop the save at each of them in turn.
    ScopedWriteSeam seam;
    ASSERT_EQ(gff.WriteToFile("SAVE:game", 2057), 1);
    const std::string written = ReadFile(m_dir.Join("Save/game.sav"));
    const uint64_t steps = seam.Steps();
    for (PlatformWriteFault fault : kWriteFaults)
    {
        for (uint64_t step = 1; step <= steps; ++step)
        {
            // The old file is put back for every round and before the fault is armed, so the fault
            // can strike only the save under test.
            vesktest::WriteFile(m_dir.Join("Save/game.sav"), "previous save");
            seam.Arm(step, fault);
            EXPECT_EQ(gff.WriteToFile("SAVE:game", 2057), 0) << ScopedWriteSeam::Describe(fault, step);
            // The seam is disarmed before the file is looked at; a fault left armed could
            // otherwise hit later work.
            seam.Reset();
            EXPECT_EQ(ReadFile(m_dir.Join("Save/game.sav")), "previous save")
                << ScopedWriteSeam::Describe(fault, step);
        }
    }
    // The same object saves correctly after all those failures, and with the same bytes as at
    // first: a failed save must not change the GFF in memory.
    ASSERT_EQ(gff.WriteToFile("SAVE:game", 2057), 1);
    EXPECT_EQ(ReadFile(m_dir.Join("Save/game.sav")), written);
    // Nothing but hidden files left by the stops is next to it.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Join("Save")))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "game.sav" || name[0] == '.') << name;
    }
}

namespace
{

// Edits a GFF holding the sample, then checks the written image holds old and new fields.
void ExpectEditsKept(CResGFF& gff)
{
    // The GFF must hold the unedited sample, whose "Items" list has three elements. Fields are
    // added at three levels: the top struct, a child struct and a new list element.
    CResStruct top, child;
    gff.GetTopLevelStruct(&top);
    ASSERT_EQ(gff.WriteFieldInt(&top, 99, "Added"), 1);
    EXPECT_FALSE(gff.IsBorrowed());
    // The handle `top` was taken before the first edit and is still used here. It holds a struct
    // index and no address, so it stays good when the data is copied.
    ASSERT_EQ(gff.GetStructField(&child, &top, "Child"), 1);
    ASSERT_EQ(gff.WriteFieldInt(&child, 5, "AlsoAdded"), 1);
    CResList items;
    ASSERT_EQ(gff.GetListField(&items, &top, "Items"), 1);
    CResStruct element;
    ASSERT_EQ(gff.AddListElement(&element, &items, 103), 1);
    gff.WriteFieldInt(&element, 3, "Index");

    // The checks run on a GFF loaded from the written image, so they cover what is stored and not
    // only what the editor keeps in memory.
    const Bytes edited = ImageOf(gff);
    CResGFF reloaded;
    ASSERT_EQ(LoadGffFile(reloaded, edited), GFF_FILEDATA_OK);
    int32_t found = 0;
    reloaded.GetTopLevelStruct(&top);
    EXPECT_EQ(reloaded.ReadFieldInt(&top, "Added", &found, 0), 99);
    reloaded.GetStructField(&child, &top, "Child");
    EXPECT_EQ(reloaded.ReadFieldInt(&child, "AlsoAdded", &found, 0), 5);
    reloaded.GetListField(&items, &top, "Items");
    // Three elements of the sample and the added one; the new element is therefore at position 3.
    EXPECT_EQ(reloaded.GetListCount(&items), 4);
    reloaded.GetListElement(&element, &items, 3);
    EXPECT_EQ(reloaded.ReadFieldInt(&element, "Index", &found, 0), 3);
    EXPECT_STREQ(reloaded.ReadFieldString(&top, "String", &found, "").CStr(), "Hello, GFF");
}

} // namespace

// Both kinds read in place: a serviced resource, and a file whose image the GFF keeps until the first edit.
TEST_F(GffTest, EditingALoadedGffMakesItOwnedAndKeepsItsFields)
{
    const Bytes bytes = SampleGffBytes();
    ServicedGff serviced(bytes, "TST ");
    ASSERT_EQ(serviced.Result(), 1);
    CResGFF fromFile;
    ASSERT_EQ(LoadGffFile(fromFile, bytes), GFF_FILEDATA_OK);
    // The cast gives the braced list a single element type; a ServicedGff pointer beside a CResGFF
    // pointer would not compile here.
    for (CResGFF* loaded : {static_cast<CResGFF*>(&serviced), &fromFile})
    {
        SCOPED_TRACE(loaded == &serviced ? "serviced" : "from a file");
        ExpectEditsKept(*loaded);
    }
}

TEST_F(GffTest, CreateNewStartsAFreshFile)
{
    CResGFF gff;
    CResStruct top;
    top.m_nIndex = 5;
    // A file type shorter than four characters is refused. The handle is reset to -1, so the write
    // below fails instead of reaching struct 5.
    EXPECT_EQ(gff.CreateNew(&top, "ABC"), 0);
    EXPECT_EQ(top.m_nIndex, -1);
    EXPECT_FALSE(gff.HasHeader());
    EXPECT_EQ(gff.WriteFieldInt(&top, 1, "X"), 0);

    // Only the first four characters count, so "GUI extra" makes a "GUI " file.
    ASSERT_EQ(gff.CreateNew(&top, "GUI extra"), 1);
    EXPECT_EQ(top.m_nIndex, 0);
    EXPECT_EQ(std::string(gff.GetHeader().m_sFileType, 4), "GUI ");
    EXPECT_EQ(gff.GetFieldCount(&top), 0);
    gff.WriteFieldInt(&top, 1, "X");

    // A loaded GFF gives up its data; an owned one starts again from an empty top-level struct.
    ServicedGff loaded(SampleGffBytes(), "TST ");
    ASSERT_EQ(loaded.CreateNew(&top, "NEW "), 1);
    EXPECT_FALSE(loaded.IsBorrowed());
    // A fresh file is the 56-byte header and one 12-byte struct record, with no trace of the
    // sample.
    EXPECT_EQ(loaded.GetTotalSize(), 56u + 12u);
    // The second start must also drop the field "X", or the total would keep its field record and
    // label.
    ASSERT_EQ(gff.CreateNew(&top, "NEW "), 1);
    EXPECT_EQ(top.m_nIndex, 0);
    EXPECT_EQ(gff.GetTotalSize(), 56u + 12u);
}

// ---- reading ----

TEST_F(GffTest, LabelsMatchAsSixteenByteBlocks)
{
    const Bytes bytes = BuildGff("TST ",
                                 [](CResGFF& gff, const CResStruct& top)
                                 {
                                     gff.WriteFieldInt(&top, 16, "ABCDEFGHIJKLMNOP");
                                     // Writing a label again does not replace the first value: it
                                     // adds a second field, which counts in GetFieldCount but is
                                     // hidden from reads by label.
                                     gff.WriteFieldInt(&top, 1, "Dup");
                                     gff.WriteFieldInt(&top, 2, "Dup");
                                     // A label of 17 characters is stored as its first 16: the field is found
                                     // by either.
                                     gff.WriteFieldInt(&top, 17, "abcdefghijklmnopq");
                                 });
    CResGFF gff;
    ASSERT_EQ(LoadGffFile(gff, bytes), GFF_FILEDATA_OK);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    int32_t found = 0;
    // The asked label is cut to 16 characters before it is compared, so whatever follows the "P"
    // makes no difference.
    EXPECT_EQ(gff.ReadFieldInt(&top, "ABCDEFGHIJKLMNOPQ", &found, 0), 16);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(gff.ReadFieldInt(&top, "ABCDEFGHIJKLMNOPXYZ", &found, 0), 16);
    EXPECT_EQ(gff.ReadFieldInt(&top, "abcdefghijklmnop", &found, 0), 17);
    // Fifteen characters do not match: the asked block ends in a zero where the stored one has
    // "P". There is no prefix matching.
    EXPECT_EQ(gff.ReadFieldInt(&top, "ABCDEFGHIJKLMNO", &found, -1), -1);
    EXPECT_EQ(found, 0);
    // Case matters; duplicates find the first.
    EXPECT_EQ(gff.ReadFieldInt(&top, "dup", &found, -1), -1);
    EXPECT_EQ(gff.ReadFieldInt(&top, "Dup", &found, 0), 1);
    EXPECT_EQ(gff.GetFieldCount(&top), 4);
}

TEST_F(GffTest, AnyReadingOrderFindsTheFirstFieldOfALabel)
{
    // Two structs of ten fields read in turn, in and out of the order written, before and after an edit; the
    // top struct holds "A" twice. Variants: the child's "Paste" record made a second "Copy" (two label
    // records of one text), and the child's "Y" given a label index past the table (the fields from it on
    // cannot be reached). Every answer is the first field of its label that a search from the start reaches.
    enum Variant
    {
        kPlain,
        kTextTwice,
        kUnreachable
    };
    for (const Variant variant : {kPlain, kTextTwice, kUnreachable})
    {
        Bytes bytes = BuildGff("TST ",
                               [](CResGFF& gff, const CResStruct& top)
                               {
                                   gff.WriteFieldInt(&top, 1, "A");
                                   gff.WriteFieldInt(&top, 2, "B");
                                   gff.WriteFieldInt(&top, 3, "A");
                                   gff.WriteFieldInt(&top, 4, "C");
                                   CResStruct child;
                                   gff.AddStructField(&child, &top, "Child", 7);
                                   gff.WriteFieldInt(&child, 10, "X");
                                   gff.WriteFieldInt(&child, 11, "Copy");
                                   gff.WriteFieldInt(&child, 12, "Y");
                                   gff.WriteFieldInt(&child, 13, "Paste");
                                   for (int32_t i = 0; i < 6; ++i)
                                   {
                                       const std::string filler = "F" + std::to_string(i);
                                       gff.WriteFieldInt(&top, 20 + i, filler.c_str());
                                       gff.WriteFieldInt(&child, 30 + i, filler.c_str());
                                   }
                               });
        if (variant == kTextTwice)
        {
            const uint32_t labels = GetU32(bytes, kGffLabelCount);
            // Five bytes are enough to turn "Paste" into "Copy": the fifth clears the last "e",
            // and the rest of the block is zero already. The field keeps its label index, so two
            // different indices now carry one text.
            for (uint32_t i = 0; i < labels; ++i)
                if (Text(bytes, GffLabelPos(bytes, i), 5) == "Paste")
                    std::memcpy(bytes.data() + GffLabelPos(bytes, i), "Copy\0", 5);
        }
        if (variant == kUnreachable)
        {
            const int32_t y = GffFindFieldRecord(bytes, "Y");
            ASSERT_GE(y, 0);
            // Byte 4 of a field record is its label index. Only "Y" in the child is changed; the
            // top struct must go on answering as before.
            SetU32(bytes, GffFieldPos(bytes, uint32_t(y)) + 4, 0xFFFFFFF0u);
        }
        CResGFF gff;
        ASSERT_EQ(LoadGffFile(gff, bytes), GFF_FILEDATA_OK);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        CResStruct child;
        ASSERT_EQ(gff.GetStructField(&child, &top, "Child"), 1);
        // A search that meets the damaged field stops there. In the child "X" and "Copy" come
        // before "Y" and are still found, while "Y", "Paste" and "F5" give the default.
        const bool cut = variant == kUnreachable;
        // The order is deliberately uneven: it repeats labels, steps backwards and switches
        // between the structs, so an answer that depended on the previous read would show. "X"
        // asked of the top struct must fail although the label exists in the file, since only the
        // child has such a field.
        const struct
        {
            bool inChild;
            const char* label;
            int32_t value;
        } reads[] = {{false, "A", 1},
                     {false, "B", 2},
                     {false, "A", 1},
                     {false, "C", 4},
                     {true, "X", 10},
                     {true, "Copy", 11},
                     {true, "Y", cut ? -1 : 12},
                     {true, "Copy", 11},
                     {true, "Paste", variant == kPlain ? 13 : -1},
                     {true, "F5", cut ? -1 : 35},
                     {false, "B", 2},
                     {false, "F3", 23},
                     {false, "A", 1},
                     {true, "X", 10},
                     {true, "Y", cut ? -1 : 12},
                     {false, "C", 4},
                     {false, "Nope", -1},
                     {false, "X", -1},
                     {false, "A", 1}};
        // The first pass reads the loaded data in place. Its closing write makes the GFF editable,
        // so the second pass puts the same questions to the edited form.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (const auto& r : reads)
                EXPECT_EQ(gff.ReadFieldInt(r.inChild ? &child : &top, r.label, nullptr, -1), r.value)
                    << "variant " << int(variant) << " " << r.label << " pass " << pass;
            // The same answers once the file is being edited.
            ASSERT_EQ(gff.WriteFieldInt(&top, 5, "D"), 1);
        }
    }
}

namespace
{
// The field a search from the start of the struct finds, straight from the file's bytes: the global index of
// the first field whose label is the 16-byte block of `label`, or -1 when there is none or a field on the way
// (its index word, its record or its label) lies outside its section.
int64_t SearchFromTheStart(const Bytes& bytes, uint32_t structIndex, const char* label)
{
    // Builds the zero-padded block a label is stored as. Characters beyond the sixteenth are
    // dropped, and an empty label gives sixteen zeros.
    uint8_t block[GFF_LABEL_SIZE] = {};
    for (size_t i = 0; i < GFF_LABEL_SIZE && label[i]; ++i)
        block[i] = uint8_t(label[i]);
    const uint32_t data = GetU32(bytes, GffStructPos(bytes, structIndex) + 4);
    const uint32_t count = GetU32(bytes, GffStructPos(bytes, structIndex) + 8);
    for (uint32_t position = 0; position < count; ++position)
    {
        // A struct with one field keeps that field's index directly in its data word; from two
        // fields on, the word is a byte offset into the field indices.
        uint32_t field = data;
        if (count > 1)
        {
            // Computed in 64 bits: with a damaged offset such as 0xFFFFFFF0 a 32-bit sum could
            // wrap round and appear to lie inside the section.
            const uint64_t offset = uint64_t(data) + 4ull * position;
            if (offset + 4 > GetU32(bytes, kGffFieldIndicesSize))
                return -1;
            field = GetU32(bytes, GffFieldIndicesPos(bytes, uint32_t(offset)));
        }
        if (field >= GetU32(bytes, kGffFieldCount))
            return -1;
        // A label index outside the table ends the whole search. Skipping the field instead would
        // find later fields that the reader must not reach.
        const uint32_t labelIndex = GetU32(bytes, GffFieldPos(bytes, field) + 4);
        if (labelIndex >= GetU32(bytes, kGffLabelCount))
            return -1;
        // All 16 bytes are compared, so bytes behind a zero count too; a text comparison would
        // stop at the zero and call such a record empty.
        if (std::memcmp(bytes.data() + GffLabelPos(bytes, labelIndex), block, GFF_LABEL_SIZE) == 0)
            return field;
    }
    return -1;
}
} // namespace

TEST_F(GffTest, EveryLookupAnswersAsASearchFromTheStart)
{
    // Structs of 0 to 12 fields (more large ones than a reader keeps indexed at once), labels drawn from a
    // small pool so that structs repeat them and hold some twice, each field an int of its own value. Every
    // label of the pool, an absent one, the empty one, one cut to 16 characters and none (a null text) is
    // asked of every struct in three orders, on the file as written and damaged in one place at a time, read
    // in place, read from a file and made editable; each answer must be the one the format's plain search
    // gives.
    const std::vector<std::string> pool = {"Tag", "ObjectId", "Position", "SixteenCharLabel", "AI", "", "Z"};
    // Eleven children and the top struct make twelve structs. Sizes 0 and 1 are the special
    // layouts without an index array; the rest lie on both sides of the sizes from which a reader
    // might build an index.
    const uint32_t sizes[] = {0, 1, 2, 5, 7, 8, 9, 10, 11, 12, 1};
    // The seed is fixed and the generator's output is set by the C++ standard, so the labels drawn
    // are the same in every run. The order std::shuffle makes from it may differ between standard
    // libraries.
    std::mt19937 rng(14);
    const Bytes written =
        BuildGff("TST ",
                 [&](CResGFF& gff, const CResStruct& top)
                 {
                     // The value grows with each field, so a read that returns the wrong one of
                     // two fields with the same label is noticed. The children's names are never
                     // asked: the reads go by struct index.
                     int32_t value = 1000;
                     for (const uint32_t size : sizes)
                     {
                         CResStruct child;
                         const std::string name = "C" + std::to_string(value);
                         gff.AddStructField(&child, &top, name.c_str(), 0);
                         for (uint32_t i = 0; i < size; ++i)
                             gff.WriteFieldInt(&child, value++, pool[rng() % pool.size()].c_str());
                     }
                     for (int32_t i = 0; i < 4; ++i)
                         gff.WriteFieldInt(&top, value++, pool[size_t(i)].c_str());
                 });
    const uint32_t structs = GetU32(written, kGffStructCount);
    ASSERT_EQ(structs, 1 + std::size(sizes));
    // The struct record of the child with `fields` fields (the first such).
    const auto childOf = [&](uint32_t fields)
    {
        for (uint32_t s = 1; s < structs; ++s)
            if (GetU32(written, GffStructPos(written, s) + 8) == fields)
                return s;
        return 0u;
    };
    // Compares at most 16 characters because a label that fills its block has no terminator. A
    // text that is not in the table would give 0, the first label.
    const auto labelOf = [&](const char* text)
    {
        for (uint32_t i = 0; i < GetU32(written, kGffLabelCount); ++i)
            if (std::strncmp(reinterpret_cast<const char*>(written.data() + GffLabelPos(written, i)), text,
                             16) == 0)
                return i;
        return 0u;
    };
    // Gives the file position of an entry in a struct's index array. It is valid only for structs
    // with two or more fields, since a lone field has no array.
    const auto indexWord = [&](uint32_t s, uint32_t position)
    { return GffFieldIndicesPos(written, GetU32(written, GffStructPos(written, s) + 4) + 4 * position); };
    const auto fieldOf = [&](uint32_t s, uint32_t position)
    { return GetU32(written, indexWord(s, position)); };

    struct Damage
    {
        const char* name;
        std::function<void(Bytes&)> apply;
    };
    const Damage damages[] = {
        {"none", [](Bytes&) {}},
        {"a label text held twice", [&](Bytes& b)
         { std::memcpy(b.data() + GffLabelPos(b, labelOf("AI")), "Tag\0\0\0\0\0\0\0\0\0\0\0\0\0", 16); }},
        {"a label index past the table in a small and a large struct",
         [&](Bytes& b)
         {
             // The third of five and the seventh of twelve fields are hit, so each struct keeps
             // some reachable fields in front of the damage and loses the ones behind it.
             SetU32(b, GffFieldPos(b, fieldOf(childOf(5), 2)) + 4, 0xFFFFFFF0u);
             SetU32(b, GffFieldPos(b, fieldOf(childOf(12), 6)) + 4, 0xFFFFFFF0u);
         }},
        {"a field index past the records",
         [&](Bytes& b) { SetU32(b, indexWord(childOf(9), 4), 0x00FFFFFFu); }},
        {"a field count past the indices",
         [&](Bytes& b) { SetU32(b, GffStructPos(b, childOf(7)) + 8, 0x10000000u); }},
        {"field indices that start near the section's end in a small and a large struct",
         [&](Bytes& b)
         {
             // Eight bytes before the end leave room for two indices. The first two fields can be
             // read, from words that belong to some other array, and the third position lies past
             // the section and ends the search.
             SetU32(b, GffStructPos(b, childOf(5)) + 4, GetU32(b, kGffFieldIndicesSize) - 8);
             SetU32(b, GffStructPos(b, childOf(8)) + 4, GetU32(b, kGffFieldIndicesSize) - 8);
         }},
        {"a lone field's index past the records",
         [&](Bytes& b) { SetU32(b, GffStructPos(b, childOf(1)) + 4, GetU32(b, kGffFieldCount)); }},
        // Bytes no text gives: a zero first byte with more after it.
        {"a label record of a zero byte and a one", [&](Bytes& b)
         { std::memcpy(b.data() + GffLabelPos(b, labelOf("Z")), "\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0", 16); }},
    };

    // Texts made at run time, and no label at all.
    std::vector<std::string> texts = pool;
    texts.push_back("Absent");
    texts.push_back("SixteenCharLabelAndMore");
    // The pointers are taken only after the last text has been added. Another push_back could move
    // the strings and leave these pointers dangling. Null stands for a read without a label.
    std::vector<const char*> asked = {nullptr};
    for (const std::string& text : texts)
        asked.push_back(text.c_str());
    // This order asks every label of one struct before going to the next. The reversed and
    // shuffled copies keep the same pairs, so the expected answers do not change, only what was
    // read before each of them.
    std::vector<std::pair<uint32_t, const char*>> order;
    for (uint32_t s = 0; s < structs; ++s)
        for (const char* label : asked)
            order.emplace_back(s, label);
    std::vector<std::pair<uint32_t, const char*>> reversed(order.rbegin(), order.rend());
    std::vector<std::pair<uint32_t, const char*>> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);

    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        // Each damage starts from the undamaged file, so the cases do not add up.
        Bytes bytes = written;
        damage.apply(bytes);
        ServicedGff inPlace(bytes, "TST ");
        ASSERT_EQ(inPlace.Result(), 1);
        CResGFF fromFile;
        ASSERT_EQ(LoadGffFile(fromFile, bytes), GFF_FILEDATA_OK);
        CResGFF editable;
        ASSERT_EQ(LoadGffFile(editable, bytes, "editable.gff"), GFF_FILEDATA_OK);
        // A field of a label not asked added to the empty struct: the file becomes editable (a lone field
        // needs no index word, so no struct's indices move), and no answer changes.
        const CResStruct empty{int32_t(childOf(0))};
        ASSERT_EQ(editable.WriteFieldInt(&empty, 1, "Added"), 1);
        ASSERT_FALSE(editable.IsBorrowed());

        for (const CResGFF* gff :
             {static_cast<const CResGFF*>(&inPlace), static_cast<const CResGFF*>(&fromFile),
              static_cast<const CResGFF*>(&editable)})
        {
            for (const auto* reads : {&order, &reversed, &shuffled})
            {
                for (const auto& [s, label] : *reads)
                {
                    // The answer comes from `bytes`, the file as damaged, for the editable GFF
                    // too: its added field must not change any of these answers. A null label
                    // cannot be searched for and counts as not found.
                    const int64_t field = label != nullptr ? SearchFromTheStart(bytes, s, label) : -1;
                    const int32_t value =
                        field < 0 ? -1 : int32_t(GetU32(bytes, GffFieldPos(bytes, uint32_t(field)) + 8));
                    const CResStruct handle{int32_t(s)};
                    // Neither 0 nor 1, so both outcomes must be written by the reader.
                    int32_t found = -1;
                    ASSERT_EQ(gff->ReadFieldInt(&handle, label, &found, -1), value)
                        << "struct " << s << " label " << (label != nullptr ? label : "(null)");
                    ASSERT_EQ(found, field < 0 ? 0 : 1);
                    // The position is given as -1 because a null label makes GetFieldType go by
                    // position; with 0 it would return the type of the first field instead of
                    // failing.
                    ASSERT_EQ(gff->GetFieldType(&handle, label, -1), field < 0 ? -1 : int32_t(GFF_TYPE_INT));
                }
            }
        }
    }
}

namespace
{
// A GFF the test services from one image and then another, as the resource manager does when a resource is
// freed and read again after its file changed.
class ReservicedGff : public CResGFF
{
public:
    // Servicing compares the file type, so it has to be set before the first image is handed over.
    ReservicedGff() { SetFileType("TST "); }
    // The destructor's body runs before the members are destroyed, so the base class lets go of
    // the data while the image still exists.
    ~ReservicedGff() override { Drop(); }
    int Service(const Bytes& bytes)
    {
        // Must come before the new image is made: assigning m_pImage frees the old block, which
        // the base class may still be reading in place.
        Drop();
        m_pImage = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(m_pImage.get(), bytes.data(), bytes.size());
        // Pointer and size have to be set before OnResourceServiced(), which takes no arguments
        // and gets the data through them.
        m_pResource = m_pImage.get();
        m_nSize = uint32_t(bytes.size());
        return OnResourceServiced();
    }

private:
    void Drop()
    {
        // The base class is told first, while the pointer is still valid, and the pointer and size
        // are cleared afterwards. On the first Service() this runs with nothing loaded.
        OnResourceFreed();
        m_pResource = nullptr;
        m_nSize = 0;
    }
    std::unique_ptr<uint8_t[]> m_pImage;
};
} // namespace

TEST_F(GffTest, DataServicedAgainIsReadAsNew)
{
    // The lookups' label table and struct indices belong to the data they were built from: after the data is
    // replaced by a file whose labels have other numbers, other values and one label more, every answer is
    // the new file's.
    const auto build = [](const std::vector<std::pair<const char*, int32_t>>& fields, int32_t childValue)
    {
        return BuildGff("TST ",
                        [&](CResGFF& gff, const CResStruct& top)
                        {
                            for (const auto& [label, value] : fields)
                                gff.WriteFieldInt(&top, value, label);
                            CResStruct child;
                            gff.AddStructField(&child, &top, "Child", 0);
                            gff.WriteFieldInt(&child, childValue, "X");
                        });
    };
    const Bytes first =
        build({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}, {"F", 6}, {"G", 7}, {"H", 8}}, 10);
    // The labels are written in another order, so their numbers change. "D" is label 3 in the
    // first file and label 5 here, where 3 is "F". A label table kept from the first file would
    // answer 16 for "D" instead of 14.
    const Bytes second =
        build({{"New", 9}, {"H", 18}, {"G", 17}, {"F", 16}, {"E", 15}, {"D", 14}, {"C", 13}, {"B", 12}}, 20);
    // The expected lists below follow this order, with -1 for a label the file lacks: "New" in the
    // first file, "A" in the second.
    const char* labels[] = {"A", "B", "C", "D", "E", "F", "G", "H", "New"};
    const auto expect = [&](const CResGFF& gff, const std::vector<int32_t>& values, int32_t childValue)
    {
        CResStruct top, child;
        gff.GetTopLevelStruct(&top);
        ASSERT_EQ(gff.GetStructField(&child, &top, "Child"), 1);
        for (size_t i = 0; i < std::size(labels); ++i)
            EXPECT_EQ(gff.ReadFieldInt(&top, labels[i], nullptr, -1), values[i]) << labels[i];
        EXPECT_EQ(gff.ReadFieldInt(&child, "X", nullptr, -1), childValue);
    };

    ReservicedGff gff;
    ASSERT_EQ(gff.Service(first), 1);
    ASSERT_TRUE(gff.IsBorrowed());
    expect(gff, {1, 2, 3, 4, 5, 6, 7, 8, -1}, 10);
    ASSERT_EQ(gff.Service(second), 1);
    expect(gff, {-1, 12, 13, 14, 15, 16, 17, 18, 9}, 20);
    // Going back to the first file shows that nothing of the second is kept either: "A" is found
    // again and "New" is not.
    ASSERT_EQ(gff.Service(first), 1);
    expect(gff, {1, 2, 3, 4, 5, 6, 7, 8, -1}, 10);
}

TEST_F(GffTest, AFieldAddedToAnEditedFileTakesTheLastCopyOfItsLabel)
{
    // A file from disk may hold a label twice; a new field names the last copy, and a file started again
    // on the same object numbers its labels afresh.
    Bytes bytes = BuildGff("TST ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               gff.WriteFieldInt(&top, 1, "First");
                               gff.WriteFieldInt(&top, 2, "Second");
                               gff.WriteFieldInt(&top, 3, "Third");
                           });
    ASSERT_EQ(GetU32(bytes, kGffLabelCount), 3u);
    // The label table is now "First", "Second", "First". Reads by label still find the first
    // matching field, but a new field named "First" has to take index 2.
    std::memcpy(bytes.data() + GffLabelPos(bytes, 2), "First\0\0\0\0\0\0\0\0\0\0\0", 16);
    CResGFF gff;
    ASSERT_EQ(LoadGffFile(gff, bytes), GFF_FILEDATA_OK);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    const struct
    {
        const char* label;
        uint32_t labelIndex;
    } cases[] = {{"First", 2}, {"Second", 1}, {"Fourth", 3}, {"Fourth", 3}, {"Fifth", 4}, {"First", 2}};
    // "Fourth" is not in the table and gets index 3; asked again it must reuse it. "Fifth" then
    // gets 4, so six writes add only two labels and the table ends with five.
    for (const auto& c : cases)
        ASSERT_EQ(gff.WriteFieldInt(&top, 9, c.label), 1) << c.label;
    const Bytes edited = ImageOf(gff);
    EXPECT_EQ(GetU32(edited, kGffLabelCount), 5u);
    // Fields 0 to 2 are the ones built above, so the added fields start at record 3. The word at
    // byte 4 is the label index.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(GetU32(edited, GffFieldPos(edited, 3 + i) + 4), cases[i].labelIndex) << cases[i].label;

    // The old table must not survive: "Fifth" was 4 and becomes 0, "Second" stays 1 only because
    // it is the second new label, and the repeated "Fifth" goes back to 0.
    ASSERT_EQ(gff.CreateNew(&top, "NEW "), 1);
    for (const char* label : {"Fifth", "Second", "Fifth"})
        gff.WriteFieldInt(&top, 1, label);
    const Bytes fresh = ImageOf(gff);
    ASSERT_EQ(GetU32(fresh, kGffLabelCount), 2u);
    EXPECT_EQ(Text(fresh, GffLabelPos(fresh, 0), 5), "Fifth");
    EXPECT_EQ(Text(fresh, GffLabelPos(fresh, 1), 6), "Second");
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetU32(fresh, GffFieldPos(fresh, i) + 4), i == 1 ? 1u : 0u);
}

TEST_F(GffTest, LabelsAskedForInAnEarlierOrderTakeTheirIndicesAndALabelHeldTwiceItsLastCopy)
{
    // Objects of one kind write their labels in one order; asked again in that order, out of it, or with new
    // labels between, each field names the label's index, and in a file holding a label twice the last copy.
    Bytes bytes = BuildGff("TST ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               for (const char* label : {"First", "Second", "Third", "Fourth"})
                                   gff.WriteFieldInt(&top, 1, label);
                           });
    ASSERT_EQ(GetU32(bytes, kGffLabelCount), 4u);
    // Each pair is a label and the index its new field must name. In the unchanged file the four
    // labels are 0 to 3, so "New" becomes 4 and keeps that index when it is asked again after
    // others.
    const struct
    {
        bool twice;
        std::vector<std::pair<const char*, uint32_t>> asked;
    } cases[] = {
        {false, {{"First", 0}, {"Second", 1}, {"Third", 2}, {"First", 0}, {"Second", 1}, {"New", 4},
                 {"Third", 2}, {"Fourth", 3}, {"New", 4}, {"Second", 1}}},
        // "Fourth" overwritten with "Second": after "First" the next label is the first copy of "Second".
        {true, {{"First", 0}, {"Second", 3}, {"Third", 2}, {"Second", 3}, {"First", 0}, {"Second", 3}}},
    };
    for (const auto& c : cases)
    {
        Bytes file = bytes;
        // The last block is overwritten in full, which leaves "First", "Second", "Third",
        // "Second". Following the stored order from "First" would suggest index 1 for "Second",
        // while the rule of the last copy demands 3.
        if (c.twice)
            std::memcpy(file.data() + GffLabelPos(file, 3), "Second\0\0\0\0\0\0\0\0\0\0", 16);
        CResGFF gff;
        ASSERT_EQ(LoadGffFile(gff, file), GFF_FILEDATA_OK);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        for (const auto& [label, index] : c.asked)
            ASSERT_EQ(gff.WriteFieldInt(&top, 9, label), 1) << label;
        const Bytes edited = ImageOf(gff);
        // The file already has four fields, so the write numbered i made record 4 + i.
        for (size_t i = 0; i < c.asked.size(); ++i)
            EXPECT_EQ(GetU32(edited, GffFieldPos(edited, uint32_t(4 + i)) + 4), c.asked[i].second)
                << "field " << i << " (" << c.asked[i].first << "), label held twice: " << c.twice;
    }
}

TEST_F(GffTest, AReaderOfAnotherTypeGivesTheDefault)
{
    ServicedGff gff(SampleGffBytes(), "TST ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    int32_t found = 1;
    // No reader converts, even between types of the same width: the stored int is not handed out
    // as a dword. `found` is set to 1 before each read, so that its 0 is known to come from that
    // read.
    EXPECT_EQ(gff.ReadFieldDword(&top, "Int", &found, 77u), 77u);
    EXPECT_EQ(found, 0);
    found = 1;
    EXPECT_EQ(gff.ReadFieldInt(&top, "Dword", &found, 5), 5);
    EXPECT_EQ(found, 0);
    found = 1;
    EXPECT_EQ(gff.ReadFieldByte(&top, "Char", &found, 9), 9);
    EXPECT_EQ(found, 0);
    found = 1;
    EXPECT_EQ(gff.ReadFieldFloat(&top, "Int", &found, 1.5f), 1.5f);
    EXPECT_EQ(found, 0);
    found = 1;
    // Both types hold text, but a resource name is not readable as a string.
    EXPECT_STREQ(gff.ReadFieldString(&top, "ResRef", &found, "def").CStr(), "def");
    EXPECT_EQ(found, 0);
    CResStruct child;
    // A failed lookup also clears the handle it was to fill, to -1, or to -1 twice for a list. A
    // caller that ignores the result then holds a handle naming nothing.
    EXPECT_EQ(gff.GetStructField(&child, &top, "Items"), 0);
    EXPECT_EQ(child.m_nIndex, -1);
    CResList list;
    EXPECT_EQ(gff.GetListField(&list, &top, "Child"), 0);
    EXPECT_EQ(list.m_nStruct, -1);
    EXPECT_EQ(list.m_nField, -1);

    // The field's type by label or by position picks the reader.
    EXPECT_EQ(gff.GetFieldType(&top, "Int", 0), int32_t(GFF_TYPE_INT));
    // With a null label the last argument is a position in the struct, where the sample has a byte
    // first and a char second. With a label the position is ignored, so the missing "Nope" gives
    // -1 although position 0 exists.
    EXPECT_EQ(gff.GetFieldType(&top, nullptr, 0), int32_t(GFF_TYPE_BYTE));
    EXPECT_EQ(gff.GetFieldType(&top, nullptr, 1), int32_t(GFF_TYPE_CHAR));
    EXPECT_EQ(gff.GetFieldType(&top, "Nope", 0), -1);
    EXPECT_EQ(gff.GetFieldType(&top, nullptr, 1000), -1);
    EXPECT_EQ(gff.GetFieldType(&top, nullptr, -1), -1);
}

TEST_F(GffTest, ListWalkVisitsEveryPositionAndMarksElementsThatNameNoStruct)
{
    Bytes bytes = BuildGff("TST ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               gff.WriteFieldInt(&top, 1, "NotAList");
                               CResList list;
                               gff.AddListField(&list, &top, "Items");
                               for (int32_t n : {10, 20, 30})
                               {
                                   CResStruct element;
                                   gff.AddListElement(&element, &list, 0);
                                   gff.WriteFieldInt(&element, n, "N");
                               }
                           });
    // The second element names a struct past the array.
    const uint32_t listField = uint32_t(GffFindFieldRecord(bytes, "Items"));
    // The block holds the count at byte 0 and the elements from byte 4 on, so byte 8 is the second
    // element. The file has only four structs, which makes 5000 an index that names none.
    SetU32(bytes, GffListIndicesPos(bytes, GetU32(bytes, GffFieldPos(bytes, listField) + 8)) + 8, 5000);
    ServicedGff gff(bytes, "TST ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);

    const CResListElements items(gff, &top, "Items");
    EXPECT_TRUE(items.Found());
    EXPECT_EQ(items.Count(), 3);
    std::string walked;
    // The damaged element is still visited and keeps its position. Loops that pair elements with
    // positions therefore stay in step; they have to test IsValid() before reading.
    for (CResListElement element : items)
        walked += std::to_string(element.m_nPosition) + ":" +
                  (element.IsValid() ? std::to_string(gff.ReadFieldInt(&element, "N", nullptr, -1)) : "-") +
                  " ";
    EXPECT_EQ(walked, "0:10 1:- 2:30 ");

    CResList handle;
    ASSERT_EQ(gff.GetListField(&handle, &top, "Items"), 1);
    EXPECT_EQ(CResListElements(gff, handle).Count(), 3);

    for (const char* label : {"Missing", "NotAList"})
    {
        SCOPED_TRACE(label);
        const CResListElements none(gff, &top, label);
        EXPECT_FALSE(none.Found());
        EXPECT_EQ(none.Count(), 0);
        // Written with != because that is the comparison a range-based for makes: a missing list
        // and a field of another type both give a loop that never runs.
        EXPECT_FALSE(none.begin() != none.end());
    }
    EXPECT_FALSE(CResListElements(gff, nullptr, "Items").Found());
}

// The file is a tree: a struct named along a second way (two list elements, two lists sharing a block or
// a field record, a list naming its own struct or the top, a struct field naming a list element) is read
// the first way only, so a loader never walks one subtree twice or goes round a loop.
TEST_F(GffTest, AStructReachedASecondWayIsRefused)
{
    // Top: list "A" of two elements, each with "N" and a one-element list "Inner"; struct field "Child".
    uint32_t first = 0, second = 0, firstInner = 0;
    // Structs are numbered in the order they are added: top 0, first element 1 with its inner 2,
    // second element 3 with its inner 4, and the child 5. The "N" values are 1 and 3, 2 and 4, and
    // 5, so the walk's text shows which struct was really reached.
    const Bytes tree = BuildGff("TST ",
                                [&](CResGFF& gff, const CResStruct& top)
                                {
                                    CResList outer;
                                    gff.AddListField(&outer, &top, "A");
                                    for (int32_t n : {1, 2})
                                    {
                                        CResStruct element, inner;
                                        CResList innerList;
                                        gff.AddListElement(&element, &outer, 0);
                                        gff.WriteFieldInt(&element, n, "N");
                                        gff.AddListField(&innerList, &element, "Inner");
                                        gff.AddListElement(&inner, &innerList, 0);
                                        gff.WriteFieldInt(&inner, n + 2, "N");
                                        (n == 1 ? first : second) = uint32_t(element.m_nIndex);
                                        if (n == 1)
                                            firstInner = uint32_t(inner.m_nIndex);
                                    }
                                    CResStruct child;
                                    gff.AddStructField(&child, &top, "Child", 0);
                                    gff.WriteFieldInt(&child, 5, "N");
                                });
    // The field record at `position` of a struct, and the list-index byte of a list field's block.
    const auto fieldOf = [&](uint32_t structIndex, uint32_t position)
    {
        const uint32_t data = GetU32(tree, GffStructPos(tree, structIndex) + 4);
        return GetU32(tree, GetU32(tree, GffStructPos(tree, structIndex) + 8) == 1
                                ? GffStructPos(tree, structIndex) + 4
                                : GffFieldIndicesPos(tree, data + 4 * position));
    };
    const auto blockOf = [&](uint32_t field) { return GetU32(tree, GffFieldPos(tree, field) + 8); };
    const uint32_t outerBlock = blockOf(fieldOf(0, 0));
    const uint32_t firstInnerField = fieldOf(first, 1);
    const uint32_t secondInnerField = fieldOf(second, 1);
    // These are the places the cases overwrite: the block offset in the second element's "Inner"
    // field, the second entry of that element's index array, and the struct index in the "Child"
    // field.
    const size_t secondInnerBlockWord = GffFieldPos(tree, secondInnerField) + 8;
    const size_t secondInnerFieldWord = GffFieldIndicesPos(tree, GetU32(tree, GffStructPos(tree, second) + 4) + 4);
    const size_t childWord = GffFieldPos(tree, fieldOf(0, 1)) + 8;

    struct Case
    {
        const char* name;
        size_t position;
        uint32_t value;
        const char* walk;
    };
    // Position 0 marks the case without damage; the file type is stored there, so no case needs to
    // change it. In the expected text "-" is a refused struct. Where the second element's list is
    // led to the first one's inner struct, the first element is walked earlier and keeps it:
    // "1[3]" stays and the second gives "2[-]".
    const Case cases[] = {
        {"valid tree", 0, 0, "1[3] 2[4] 5"},
        {"two elements of a list name one struct", GffListIndicesPos(tree, outerBlock) + 8, first, "1[3] - 5"},
        {"lists of two structs name one struct", GffListIndicesPos(tree, blockOf(secondInnerField)) + 4,
         firstInner, "1[3] 2[-] 5"},
        {"a list names its own struct", GffListIndicesPos(tree, blockOf(firstInnerField)) + 4, first,
         "1[-] 2[4] 5"},
        {"a list names the top struct", GffListIndicesPos(tree, outerBlock) + 4, 0, "- 2[4] 5"},
        {"a struct field names a list element", childWord, second, "1[3] 2[4] -"},
        {"two list fields share a block", secondInnerBlockWord, blockOf(firstInnerField), "1[3] 2[-] 5"},
        {"two structs share a list field", secondInnerFieldWord, firstInnerField, "1[3] 2[-] 5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes = tree;
        if (c.position != 0)
            SetU32(bytes, c.position, c.value);
        CResGFF gff;
        ASSERT_EQ(LoadGffFile(gff, bytes), GFF_FILEDATA_OK);
        const auto n = [&](const CResStruct& s) { return std::to_string(gff.ReadFieldInt(&s, "N", nullptr, -1)); };
        const auto walk = [&]
        {
            CResStruct top, child;
            gff.GetTopLevelStruct(&top);
            std::string text;
            // The list is walked before the child is asked for, and the first way to a struct
            // wins. That is why, when "Child" names the second element, the element is read and
            // the child refused.
            for (CResListElement element : CResListElements(gff, &top, "A"))
            {
                if (!element.IsValid())
                {
                    text += "- ";
                    continue;
                }
                text += n(element) + "[";
                for (CResListElement inner : CResListElements(gff, &element, "Inner"))
                    text += inner.IsValid() ? n(inner) : "-";
                text += "] ";
            }
            return text + (gff.GetStructField(&child, &top, "Child") ? n(child) : "-");
        };
        // Reading the same way again finds the same structs; an edit keeps the refusals.
        EXPECT_EQ(walk(), c.walk);
        EXPECT_EQ(walk(), c.walk);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        // The write turns the data into the editable form, which must still remember which way
        // each struct was first reached.
        ASSERT_EQ(gff.WriteFieldInt(&top, 1, "Edited"), 1);
        EXPECT_EQ(walk(), c.walk);
    }
}

TEST_F(GffTest, MissingStructsListsAndHandlesGiveDefaults)
{
    ServicedGff gff(SampleGffBytes(), "TST ");
    int32_t found = 1;
    CResStruct bad;
    bad.m_nIndex = 1000;
    EXPECT_EQ(gff.ReadFieldInt(&bad, "Int", &found, 3), 3);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(gff.ReadFieldInt(nullptr, "Int", &found, 3), 3);
    CResStruct top;
    EXPECT_EQ(gff.GetTopLevelStruct(nullptr), 0);
    gff.GetTopLevelStruct(&top);
    EXPECT_EQ(gff.ReadFieldInt(&top, nullptr, &found, 3), 3);
    // The `found` output may be null; the value is returned all the same.
    EXPECT_EQ(gff.ReadFieldInt(&top, "Int", nullptr, 3), -123456);
    // A struct that does not exist has the count -1, which keeps it apart from an existing struct
    // with 0 fields.
    EXPECT_EQ(gff.GetFieldCount(&bad), -1);
    bad.m_nIndex = -1;
    EXPECT_EQ(gff.GetFieldCount(&bad), -1);

    CResList items;
    ASSERT_EQ(gff.GetListField(&items, &top, "Items"), 1);
    CResStruct element;
    // Set to a value that could be a real index, so the -1 below shows that the failed call
    // cleared it. The list has elements 0 to 2, and 3 is the first position past them.
    element.m_nIndex = 4;
    EXPECT_EQ(gff.GetListElement(&element, &items, 3), 0);
    EXPECT_EQ(element.m_nIndex, -1);
    EXPECT_EQ(gff.GetListElement(&element, &items, -1), 0);
    // The handle is made by hand and names the sample's first field, a byte. The list functions
    // check the field's type and do not trust the handle, so the count is 0.
    CResList notAList{top.m_nIndex, 0};
    EXPECT_EQ(gff.GetListCount(&notAList), 0);
    CResList wrong{top.m_nIndex, 5000};
    EXPECT_EQ(gff.GetListCount(&wrong), 0);
    EXPECT_EQ(gff.GetListCount(nullptr), 0);

    // An empty GFF answers every read with the default.
    CResGFF empty;
    // The handle is given out even without data; only the reads through it fail. Code must not
    // take a result of 1 here as a sign that something is loaded.
    EXPECT_EQ(empty.GetTopLevelStruct(&top), 1);
    EXPECT_EQ(empty.ReadFieldInt(&top, "Int", &found, 8), 8);
    EXPECT_EQ(empty.GetFieldCount(&top), -1);
}

TEST_F(GffTest, BinaryIntoASmallerDestinationCopiesOnlyItsCapacity)
{
    ServicedGff gff(SampleGffBytes(), "TST ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    uint8_t small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int32_t found = 0;
    // The capacity is 3 although the array has 4 bytes. The last byte must keep 0xEE, and `found`
    // is still 1: cutting the data is not an error. On success the destination itself is returned.
    EXPECT_EQ(gff.ReadFieldBinary(&top, small, 3, "Binary", &found, nullptr), small);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[2], 2);
    EXPECT_EQ(small[3], 0xEE);
    uint8_t other = 0;
    // When the field is missing, the default pointer is returned as it is and not copied into the
    // destination, so callers must use the returned pointer.
    EXPECT_EQ(gff.ReadFieldBinary(&top, small, 4, "Missing", &found, &other), &other);
    EXPECT_EQ(found, 0);
}

// Loc strings: only size 4 with a reference, or 8 + n with reference -1, are accepted.
TEST_F(GffTest, MalformedLocStringSizesGiveTheDefault)
{
    struct Case
    {
        const char* name;
        uint32_t size;
        uint32_t strRef;
        uint32_t length;
        int32_t found;
    };
    // The reference decides which rule applies. With 42 only size 4 passes; with 0xFFFFFFFF the
    // size must be exactly 8 plus the length, so length 3 passes with 11 and fails with 10 and 12.
    const Case cases[] = {
        {"reference, size 4", 4, 42, 0, 1},
        {"reference, size 5", 5, 42, 0, 0},
        {"reference, size 8", 8, 42, 0, 0},
        {"text, size 4", 4, 0xFFFFFFFFu, 0, 0},
        {"text, size 8 + n", 11, 0xFFFFFFFFu, 3, 1},
        {"text, size 8 + n + 1", 12, 0xFFFFFFFFu, 3, 0},
        {"text, size 8 + n - 1", 10, 0xFFFFFFFFu, 3, 0},
        {"size 3", 3, 42, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The loc string comes first in the field data with room behind it, so only the sizes decide.
        Bytes bytes = BuildGff("TST ",
                               [](CResGFF& gff, const CResStruct& top)
                               {
                                   CQorLocString text;
                                   text.m_sText = "abc";
                                   gff.WriteFieldLocString(&top, text, "Loc");
                                   gff.WriteFieldString(&top, "padding padding padding", "Pad");
                               });
        // The loc string is field 0 and starts with its size, its reference and its length, four
        // bytes each. The three words are set directly, as the writer would not produce these
        // combinations.
        const size_t data = GffFieldDataPos(bytes, 0);
        SetU32(bytes, data, c.size);
        SetU32(bytes, data + 4, c.strRef);
        SetU32(bytes, data + 8, c.length);
        ServicedGff gff(bytes, "TST ");
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        int32_t found = -1;
        CQorLocString def;
        // Differs from the 42 in the file, so a result of 7 can only be the default.
        def.m_nStrRef = 7;
        const CQorLocString value = gff.ReadFieldLocString(&top, "Loc", &found, def);
        EXPECT_EQ(found, c.found);
        if (!c.found)
        {
            EXPECT_EQ(value.m_nStrRef, 7);
        }
    }
}

TEST_F(GffTest, AResRefLongerThanSixteenIsCut)
{
    Bytes bytes = BuildGff("TST ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               gff.WriteFieldResRef(&top, CResRef("abcdefghijklmnop"), "Name");
                               gff.WriteFieldString(&top, "qrstuvwxyz", "Pad");
                           });
    // The length byte claims 20 characters: the 16 of the name and 4 more that still lie inside
    // the field data. The read is therefore within bounds and succeeds, and only the limit of a
    // resource name cuts it.
    bytes[GffFieldDataPos(bytes, 0)] = 20; // the next four bytes are the string's length word
    ServicedGff gff(bytes, "TST ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    int32_t found = 0;
    EXPECT_STREQ(gff.ReadFieldResRef(&top, "Name", &found, CResRef()).CStr(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(found, 1);
}

// ---- loading ----

TEST_F(GffTest, ServicingChecksFileTypeAndVersion)
{
    const Bytes bytes = SampleGffBytes();
    EXPECT_EQ(ServicedGff(bytes, "TST ").Result(), 1);
    EXPECT_EQ(ServicedGff(bytes, "ARE ").Result(), 0);
    // An empty expected type does not mean that anything goes: it is refused like a wrong one.
    EXPECT_EQ(ServicedGff(bytes, "").Result(), 0);
    Bytes wrongVersion = bytes;
    wrongVersion[7] = '1';
    ServicedGff old(wrongVersion, "TST ");
    EXPECT_EQ(old.Result(), 0);
    // A refused resource leaves the GFF as if nothing had been serviced: the bytes are there, but
    // neither the header nor a field can be reached.
    EXPECT_FALSE(old.HasHeader());
    EXPECT_FALSE(old.IsLoaded());
    CResStruct top;
    old.GetTopLevelStruct(&top);
    int32_t found = 1;
    EXPECT_EQ(old.ReadFieldInt(&top, "Int", &found, 4), 4);
    EXPECT_EQ(found, 0);
}

TEST_F(GffTest, GetFileDataResultsAndLogLines)
{
    CResGFF gff;
    EXPECT_EQ(gff.GetFileData("missing.gff"), GFF_FILEDATA_OPEN_FAILED);
    EXPECT_NE(Log().find("Scratch (missing.gff) file is not opened(2)\n"), std::string::npos);

    Bytes wrongVersion = SampleGffBytes();
    // Byte 5 is the first digit of the version, making it "V4.2". The GFF stays empty after the
    // refusal and can be used for the next load.
    wrongVersion[5] = '4';
    EXPECT_EQ(LoadGffFile(gff, wrongVersion), GFF_FILEDATA_BAD_HEADER);
    EXPECT_FALSE(gff.HasHeader());

    // The file type is not checked.
    Bytes otherType = SampleGffBytes();
    otherType[0] = 'X';
    // The file now starts with "XST " and loads all the same. Servicing differs here: it refuses a
    // type other than the expected one.
    ASSERT_EQ(LoadGffFile(gff, otherType), GFF_FILEDATA_OK);
    ExpectSampleGff(gff);

    // A GFF that already holds data is left as it is.
    EXPECT_EQ(LoadGffFile(gff, Bytes(10, 0), "other.gff"), GFF_FILEDATA_BAD_HEADER);
    EXPECT_NE(Log().find("Scratch (other.gff) file header is bad\n"), std::string::npos);
    ExpectSampleGff(gff);
    // Serviced data counts as held data too: the load is refused, and the GFF goes on reading the
    // resource in place.
    ServicedGff loaded(SampleGffBytes(), "TST ");
    EXPECT_EQ(loaded.GetFileData("fixture.gff"), GFF_FILEDATA_BAD_HEADER);
    EXPECT_TRUE(loaded.IsBorrowed());
}

// Every header field pointing a section outside the file refuses the file, on both loading paths.
TEST_F(GffTest, HeaderCorruptionsAreRefused)
{
    const Bytes sample = SampleGffBytes();
    const uint32_t size = uint32_t(sample.size());
    struct Case
    {
        const char* name;
        size_t word;
        uint32_t value;
    };
    // Several counts are chosen to wrap in 32 bits. 0x15555556 structs of 12 bytes make 2^32 + 8,
    // which would look like 8 bytes; 0x10000001 labels of 16 bytes would look like 16; and
    // 0x40000000 fields of 12 bytes would look like 0. The check has to be made in a wider type or
    // by division.
    const Case cases[] = {
        {"struct offset", kGffStructOffset, size},
        {"struct count", kGffStructCount, 0xFFFFFFFFu},
        {"struct count times 12 wraps", kGffStructCount, 0x15555556u},
        {"field offset", kGffFieldOffset, size - 4},
        {"field count", kGffFieldCount, 0x40000000u},
        {"label offset", kGffLabelOffset, 0xFFFFFFF0u},
        {"label count", kGffLabelCount, 0x10000001u},
        {"field data offset", kGffFieldDataOffset, size},
        {"field data size", kGffFieldDataSize, size},
        {"field indices offset", kGffFieldIndicesOffset, 0xFFFFFFFFu},
        {"field indices size", kGffFieldIndicesSize, 0xFFFFFFFFu},
        {"list indices offset", kGffListIndicesOffset, size - 3},
        {"list indices size", kGffListIndicesSize, size},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes = sample;
        SetU32(bytes, c.word, c.value);
        CResGFF gff;
        EXPECT_EQ(LoadGffFile(gff, bytes), GFF_FILEDATA_MALFORMED);
        EXPECT_FALSE(gff.HasHeader());
        // The same bytes go through the resource path, where the refusal shows as result 0.
        ServicedGff serviced(bytes, "TST ");
        EXPECT_EQ(serviced.Result(), 0);
        EXPECT_FALSE(serviced.IsLoaded());
    }

    // A section with count or size 0 is ignored whatever its offset.
    Bytes noLists =
        BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) { gff.WriteFieldInt(&top, 1, "A"); });
    // A single int field leaves three sections empty: the value sits in its record, the lone field
    // needs no index array, and there is no list. Their offsets are then free to hold anything,
    // and the loader must not judge them.
    SetU32(noLists, kGffListIndicesOffset, 0xFFFFFFFFu);
    SetU32(noLists, kGffFieldIndicesOffset, 0xFFFFFFF0u);
    SetU32(noLists, kGffFieldDataOffset, 0x7FFFFFFFu);
    CResGFF gff;
    EXPECT_EQ(LoadGffFile(gff, noLists), GFF_FILEDATA_OK);
    EXPECT_EQ(ServicedGff(noLists, "TST ").Result(), 1);
}

// The writer puts a non-empty list-index section last, so every shorter image cuts a section off.
TEST_F(GffTest, EveryTruncationIsRefused)
{
    // Serviced in memory: every length of the sample with all field types.
    const Bytes sample = SampleGffBytes();
    // Starts with length 0, so no data at all and a header cut at each of its bytes are covered
    // before the sections are.
    for (size_t length = 0; length < sample.size(); ++length)
    {
        SCOPED_TRACE(length);
        EXPECT_EQ(ServicedGff(Bytes(sample.begin(), sample.begin() + length), "TST ").Result(), 0);
    }

    // Read from disk: every length of a small file with all six sections.
    const Bytes small = BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldInt(&top, 7, "A");
        gff.WriteFieldString(&top, "hi", "B");
        CResList list;
        CResStruct element;
        gff.AddListField(&list, &top, "L");
        gff.AddListElement(&element, &list, 5);
    });
    for (size_t length = 0; length < small.size(); ++length)
    {
        SCOPED_TRACE(length);
        CResGFF gff;
        // Even a file too short for its header is reported as malformed; GFF_FILEDATA_BAD_HEADER
        // is not used for a short file.
        EXPECT_EQ(LoadGffFile(gff, Bytes(small.begin(), small.begin() + length)), GFF_FILEDATA_MALFORMED);
        EXPECT_FALSE(gff.HasHeader());
    }
}

// Values inside the sections that point elsewhere: the file loads, the affected read gives the default
// (found 0) and nothing is read outside the file.
TEST_F(GffTest, InnerCorruptionsGiveDefaults)
{
    const Bytes sample = SampleGffBytes();
    // These read the undamaged sample, so a case can be written in terms of labels. `dataOf` gives
    // the last word of a record, which for the larger types is an offset into the field data or
    // the list indices.
    auto field = [&](const char* label) { return uint32_t(GffFindFieldRecord(sample, label)); };
    auto dataOf = [&](const char* label) { return GetU32(sample, GffFieldPos(sample, field(label)) + 8); };
    const uint32_t fieldDataSize = GetU32(sample, kGffFieldDataSize);

    struct Case
    {
        const char* name;
        size_t position;
        uint32_t value;
        const char* label; // the field whose read must fail
    };
    // Offsets are set so that the last byte is missing: an orientation needs 16 bytes and gets 15,
    // a vector 12 and gets 11, a loc reference 8 and gets 7. For "string length one past", a
    // string at offset d has room for size - d - 4 characters, so size - d - 3 is one too many. A
    // length of 0xFFFFFFFD plus its four-byte length word would wrap to 1 in 32 bits.
    const Case cases[] = {
        {"top struct's array offset", GffStructPos(sample, 0) + 4, 0xFFFFFFF0u, "Int"},
        {"top struct's field count", GffStructPos(sample, 0) + 8, 0x7FFFFFFFu, "NotThere"},
        {"field index in the array", GffFieldIndicesPos(sample, GetU32(sample, GffStructPos(sample, 0) + 4)),
         0x00FFFFFFu, "Byte"},
        {"label index", GffFieldPos(sample, field("Int")) + 4, 0xFFFFu, "Int"},
        {"type code", GffFieldPos(sample, field("Int")), 99, "Int"},
        {"dword64 offset", GffFieldPos(sample, field("Dword64")) + 8, fieldDataSize - 4, "Dword64"},
        {"string offset", GffFieldPos(sample, field("String")) + 8, 0xFFFFFFFFu, "String"},
        {"string length", GffFieldDataPos(sample, dataOf("String")), 0xFFFFFFFDu, "String"},
        {"string length one past", GffFieldDataPos(sample, dataOf("String")),
         fieldDataSize - dataOf("String") - 3, "String"},
        {"resref offset", GffFieldPos(sample, field("ResRef")) + 8, fieldDataSize, "ResRef"},
        {"binary length", GffFieldDataPos(sample, dataOf("Binary")), 0x7FFFFFFFu, "Binary"},
        {"orientation offset", GffFieldPos(sample, field("Orientation")) + 8, fieldDataSize - 15,
         "Orientation"},
        {"vector offset", GffFieldPos(sample, field("Vector")) + 8, fieldDataSize - 11, "Vector"},
        {"loc string size", GffFieldDataPos(sample, dataOf("LocText")), 0xFFFFFFF8u, "LocText"},
        {"loc string offset", GffFieldPos(sample, field("LocRef")) + 8, fieldDataSize - 7, "LocRef"},
        {"struct field's index", GffFieldPos(sample, field("Child")) + 8, 0x7FFFFFFFu, "Child"},
        {"list offset", GffFieldPos(sample, field("Items")) + 8, 0xFFFFFFFCu, "Items"},
        {"list count", GffListIndicesPos(sample, dataOf("Items")), 0x3FFFFFFFu, "Items"},
        {"list element's struct", GffListIndicesPos(sample, dataOf("Items")) + 4, 0x12345678u, "Items"},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes = sample;
        SetU32(bytes, c.position, c.value);

        CResGFF owned;
        ASSERT_EQ(LoadGffFile(owned, bytes), GFF_FILEDATA_OK);
        // Both loading paths must accept the file: loading checks only the header and the section
        // bounds, and the values inside are checked when they are read.
        ServicedGff borrowed(bytes, "TST ");
        ASSERT_EQ(borrowed.Result(), 1);

        for (const CResGFF* gff :
             {static_cast<const CResGFF*>(&owned), static_cast<const CResGFF*>(&borrowed)})
        {
            CResStruct top, child;
            gff->GetTopLevelStruct(&top);
            int32_t found = 1;
            const std::string label = c.label;
            if (label == "Child")
            {
                EXPECT_EQ(gff->GetStructField(&child, &top, "Child"), 0);
            }
            else if (label == "Items")
            {
                CResList list;
                CResStruct element;
                gff->GetListField(&list, &top, "Items");
                // Serves three damages at different depths: the list's offset, its count and an
                // element's struct. In the last one the list itself is sound and only the element
                // fails, so the result of GetListField is not tested here.
                EXPECT_EQ(gff->GetListElement(&element, &list, 0), 0);
            }
            else if (label == "Dword64")
            {
                EXPECT_EQ(gff->ReadFieldDword64(&top, "Dword64", &found, 5), 5u);
                EXPECT_EQ(found, 0);
            }
            else if (label == "String")
            {
                EXPECT_STREQ(gff->ReadFieldString(&top, "String", &found, "d").CStr(), "d");
                EXPECT_EQ(found, 0);
            }
            else if (label == "ResRef")
            {
                EXPECT_FALSE(gff->ReadFieldResRef(&top, "ResRef", &found, CResRef()).IsValid());
                EXPECT_EQ(found, 0);
            }
            else if (label == "Binary")
            {
                uint8_t buffer[4];
                EXPECT_EQ(gff->ReadFieldBinary(&top, buffer, 4, "Binary", &found, nullptr), nullptr);
                EXPECT_EQ(found, 0);
            }
            else if (label == "Orientation")
            {
                gff->ReadFieldOrientation(&top, "Orientation", &found, Quaternion());
                EXPECT_EQ(found, 0);
            }
            else if (label == "Vector")
            {
                gff->ReadFieldVector(&top, "Vector", &found, Vector());
                EXPECT_EQ(found, 0);
            }
            else if (label == "LocText" || label == "LocRef")
            {
                gff->ReadFieldLocString(&top, c.label, &found, CQorLocString());
                EXPECT_EQ(found, 0);
            }
            else
            {
                // Covers the labels of small fields and "NotThere". That one is absent, so the
                // search runs on through the oversized field count and must stop at the end of the
                // index section.
                EXPECT_EQ(gff->ReadFieldByte(&top, c.label, &found, 3), 3);
                EXPECT_EQ(gff->ReadFieldInt(&top, c.label, &found, 3), 3);
                EXPECT_EQ(found, 0);
            }
        }

        // Editing and saving the damaged file stays inside its buffers too.
        CResStruct top;
        owned.GetTopLevelStruct(&top);
        // The result is not checked, because it depends on the damage: a top struct whose index
        // array lies outside its section cannot take another field, while in other cases the write
        // succeeds.
        owned.WriteFieldInt(&top, 1, "After");
        CResList list;
        CResStruct element;
        if (owned.GetListField(&list, &top, "Items"))
            owned.AddListElement(&element, &list, 1);
        const Bytes rewritten = ImageOf(owned);
        CResGFF again;
        // Whatever the edit did, the image written must again have a sound header and sections
        // that fit.
        EXPECT_EQ(LoadGffFile(again, rewritten, "again.gff"), GFF_FILEDATA_OK);
    }
}

// ---- building ----

TEST_F(GffTest, WritersRefuseNullHandlesLabelsAndMissingStructs)
{
    CResGFF gff;
    CResStruct top;
    ASSERT_EQ(gff.CreateNew(&top, "TST "), 1);
    CResStruct missing;
    // Only struct 0 exists, so index 3 is past the array.
    missing.m_nIndex = 3;
    const uint8_t data[2] = {1, 2};
    EXPECT_EQ(gff.WriteFieldInt(nullptr, 1, "A"), 0);
    EXPECT_EQ(gff.WriteFieldInt(&top, 1, nullptr), 0);
    EXPECT_EQ(gff.WriteFieldInt(&missing, 1, "A"), 0);
    EXPECT_EQ(gff.WriteFieldString(&missing, "x", "A"), 0);
    EXPECT_EQ(gff.WriteFieldBinary(&top, nullptr, 2, "A"), 0);
    // A size of 0 is a valid empty field, unlike a null pointer with a size. It is the only write
    // here that succeeds and the only field counted at the end.
    EXPECT_EQ(gff.WriteFieldBinary(&top, data, 0, "Empty"), 1);
    CResStruct child;
    EXPECT_EQ(gff.AddStructField(&child, &missing, "C", 1), 0);
    EXPECT_EQ(child.m_nIndex, -1);
    CResList list;
    EXPECT_EQ(gff.AddListField(&list, nullptr, "L"), 0);
    EXPECT_EQ(list.m_nStruct, -1);
    CResList badList{0, 0}; // field 0 is the binary field, not a list
    EXPECT_EQ(gff.AddListElement(&child, &badList, 1), 0);
    EXPECT_EQ(gff.AddListElement(&child, nullptr, 1), 0);
    // The refused calls must leave nothing behind: had AddStructField made its struct before
    // checking the parent, the struct count would be 2.
    EXPECT_EQ(gff.GetFieldCount(&top), 1);
    EXPECT_EQ(gff.GetHeader().m_nStructCount, 1u);
}

TEST_F(GffTest, WriteUnlessDefaultSkipsOnlyTheDefault)
{
    CResGFF gff;
    CResStruct top;
    ASSERT_EQ(gff.CreateNew(&top, "TST "), 1);
    CQorLocString refA, refB, textA, textB;
    refA.m_nStrRef = refB.m_nStrRef = 9;
    refA.m_sText = "one";
    refB.m_sText = "two";
    textA.m_sText = "same";
    textB.m_sText = "same";
    CQorString emptyBuffer;
    // Formatting makes an empty text by another way than the default constructor; the "string
    // empty vs none" case needs the two to compare equal.
    emptyBuffer.Format("%s", "");

    struct Case
    {
        const char* name;
        std::function<int()> write;
        bool written;
        int32_t type;
    };
    // The last column is the type code expected for a written field. Floats are compared exactly:
    // 1.0000001f is the next float after 1 and counts as different, and NaN, which equals nothing,
    // is written even against itself. Resource names ignore case and strings do not. Loc strings
    // with the same reference are equal whatever their texts.
    const Case cases[] = {
        {"dword equal", [&] { return gff.WriteDwordUnlessDefault(&top, 5, "D1", 5); }, false, 4},
        {"dword differs", [&] { return gff.WriteDwordUnlessDefault(&top, 5, "D2", 0); }, true, 4},
        {"int equal", [&] { return gff.WriteIntUnlessDefault(&top, -1, "I1", -1); }, false, 5},
        {"int differs", [&] { return gff.WriteIntUnlessDefault(&top, 0, "I2", -1); }, true, 5},
        {"float equal", [&] { return gff.WriteFloatUnlessDefault(&top, 1.0f, "F1", 1.0f); }, false, 8},
        {"float differs", [&] { return gff.WriteFloatUnlessDefault(&top, 1.0f, "F2", 1.0000001f); }, true, 8},
        {"float NaN", [&] { return gff.WriteFloatUnlessDefault(&top, NAN, "F3", NAN); }, true, 8},
        {"resref equal", [&] { return gff.WriteResRefUnlessDefault(&top, "abc", "R1", "ABC"); }, false, 11},
        {"resref differs", [&] { return gff.WriteResRefUnlessDefault(&top, "abc", "R2", CResRef()); }, true,
         11},
        {"string empty vs none",
         [&] { return gff.WriteStringUnlessDefault(&top, emptyBuffer, "S1", CQorString()); }, false, 10},
        {"string case", [&] { return gff.WriteStringUnlessDefault(&top, "Abc", "S2", "abc"); }, true, 10},
        {"loc same reference", [&] { return gff.WriteLocStringUnlessDefault(&top, refA, "L1", refB); }, false,
         18},
        {"loc same text", [&] { return gff.WriteLocStringUnlessDefault(&top, textA, "L2", textB); }, false,
         18},
        {"loc reference vs text", [&] { return gff.WriteLocStringUnlessDefault(&top, refA, "L3", textA); },
         true, 18},
        {"orientation equal",
         [&] { return gff.WriteOrientationUnlessDefault(&top, Quaternion(), "O1", Quaternion()); }, false,
         16},
        {"orientation differs",
         [&] {
             return gff.WriteOrientationUnlessDefault(&top, Quaternion{1, 0, 0, 1e-7f}, "O2", Quaternion());
         },
         true, 16},
        {"vector equal",
         [&] {
             return gff.WriteVectorUnlessDefault(&top, Vector{1, 2, 3}, "V1", Vector{1, 2, 3});
         },
         false, 17},
        {"vector differs",
         [&] {
             return gff.WriteVectorUnlessDefault(&top, Vector{1, 2, 3}, "V2", Vector{1, 2, 4});
         },
         true, 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The count before the write is also the position a new field will get, which is how the
        // type is looked up below without needing the label.
        const int32_t before = gff.GetFieldCount(&top);
        // A skipped write reports success as well; callers cannot tell from the result whether a
        // field was added.
        EXPECT_EQ(c.write(), 1);
        EXPECT_EQ(gff.GetFieldCount(&top), before + (c.written ? 1 : 0));
        if (c.written)
        {
            EXPECT_EQ(gff.GetFieldType(&top, nullptr, before), c.type);
        }
    }
    // A skipped write still fails on a bad handle only when it writes.
    EXPECT_EQ(gff.WriteIntUnlessDefault(nullptr, 1, "X", 1), 1);
    // The comparison comes before the handle check: with equal values the null handle is never
    // looked at, and with different ones the write is tried and fails.
    EXPECT_EQ(gff.WriteIntUnlessDefault(nullptr, 2, "X", 1), 0);
}

TEST_F(GffTest, ArraysGrowByDoublingSteps)
{
    CResGFF gff;
    CResStruct top;
    ASSERT_EQ(gff.CreateNew(&top, "TST "), 1);
    EXPECT_EQ(gff.GetStructCapacity(), 110u);
    EXPECT_EQ(gff.GetFieldCapacity(), 646u);
    EXPECT_EQ(gff.GetFieldDataCapacity(), 1836u);

    CResList list;
    gff.AddListField(&list, &top, "L");
    CResStruct element;
    // The top-level struct counts as well, so 109 elements fill the 110 places exactly, and a full
    // array does not grow yet.
    while (gff.GetHeader().m_nStructCount < 110)
        gff.AddListElement(&element, &list, 0);
    EXPECT_EQ(gff.GetStructCapacity(), 110u);
    // Struct 111 is the first without a place and takes the capacity to 220. Struct 221 then takes
    // it to 440.
    gff.AddListElement(&element, &list, 0);
    EXPECT_EQ(gff.GetStructCapacity(), 110u + 110u);
    while (gff.GetHeader().m_nStructCount < 221)
        gff.AddListElement(&element, &list, 0);
    EXPECT_EQ(gff.GetStructCapacity(), 220u + 220u);

    // Field data grows once the next end reaches the capacity.
    gff.WriteFieldBinary(&top, std::string(1835, 'x').data(), 1831, "B1");
    EXPECT_EQ(gff.GetHeader().m_nFieldDataSize, 1835u);
    EXPECT_EQ(gff.GetFieldDataCapacity(), 1836u);
    // A byte is stored in its field record and leaves the field data alone.
    gff.WriteFieldByte(&top, 1, "NotData");
    EXPECT_EQ(gff.GetFieldDataCapacity(), 1836u);
    // Even an empty string takes its four-byte length: 1835 + 4 = 1839 passes 1836. The new
    // capacity is the size now needed plus another 1836.
    gff.WriteFieldString(&top, "", "S");
    EXPECT_EQ(gff.GetHeader().m_nFieldDataSize, 1839u);
    EXPECT_EQ(gff.GetFieldDataCapacity(), 1839u + 1836u);
    EXPECT_EQ(gff.GetListCount(&list), 221 - 1);
}

// A struct whose index array is not the last block moves it to the end; the abandoned bytes are
// squeezed out on saving only when they are at least 1 % of the file.
TEST_F(GffTest, MovedIndexArraysAreAbandonedAndCompactedAtOnePercent)
{
    // Trace of the index section: the top's second field makes an array of 8 bytes at 0, the
    // child's second one of 8 bytes at 8. The top's third field finds its array not last and
    // copies it to 16 as 12 bytes, so the section is 28 bytes long with the first 8 abandoned. A
    // padding field extends that last array in place to 32.
    auto build = [](CResGFF& gff, uint32_t padding)
    {
        CResStruct top, child;
        gff.CreateNew(&top, "TST ");
        gff.WriteFieldInt(&top, 1, "A");
        gff.AddStructField(&child, &top, "C", 3); // the top's array of 2 at 0
        gff.WriteFieldInt(&child, 4, "D");
        gff.WriteFieldInt(&child, 5, "E"); // the child's array of 2 behind it
        gff.WriteFieldInt(&top, 6, "F");   // the top's third field moves its array to the end
        if (padding)
            gff.WriteFieldBinary(&top, std::string(padding, 'p').data(), padding, "P");
    };

    CResGFF probe;
    build(probe, 0);
    EXPECT_EQ(probe.GetFieldIndicesAbandoned(), 8u);
    EXPECT_EQ(probe.GetHeader().m_nFieldIndicesSize, 28u);

    // With a padding field (another 12 + 4 bytes of array, field and length word): totals of 800 and 801.
    const uint32_t base = probe.GetTotalSize() + 4 + 12 + 16 + 4;
    for (uint32_t total : {800u, 801u})
    {
        SCOPED_TRACE(total);
        CResGFF gff;
        build(gff, total - base);
        ASSERT_EQ(gff.GetTotalSize(), total);
        const Bytes bytes = ImageOf(gff);
        // Eight abandoned bytes are exactly 1 % of 800 and are squeezed out, leaving 792. Of 801
        // they are just under 1 % and stay in the file.
        const bool compacted = total <= 800;
        EXPECT_EQ(bytes.size(), compacted ? total - 8 : total);
        // Making the image compacts the GFF itself and not only the copy, so its own counter drops
        // to 0.
        EXPECT_EQ(gff.GetFieldIndicesAbandoned(), compacted ? 0u : 8u);
        EXPECT_EQ(GetU32(bytes, kGffFieldIndicesSize), compacted ? 24u : 32u);

        CResGFF loaded;
        ASSERT_EQ(LoadGffFile(loaded, bytes), GFF_FILEDATA_OK);
        CResStruct top, child;
        loaded.GetTopLevelStruct(&top);
        int32_t found = 0;
        EXPECT_EQ(loaded.ReadFieldInt(&top, "F", &found, 0), 6);
        EXPECT_EQ(loaded.ReadFieldInt(&top, "A", &found, 0), 1);
        loaded.GetStructField(&child, &top, "C");
        EXPECT_EQ(loaded.ReadFieldInt(&child, "E", &found, 0), 5);
    }

    // Thresholds: nothing happens at or below them.
    probe.Compact(0, 8);
    EXPECT_EQ(probe.GetFieldIndicesAbandoned(), 8u);
    probe.Compact(100, 0);
    EXPECT_EQ(probe.GetFieldIndicesAbandoned(), 8u);
    probe.Compact(0, 7);
    EXPECT_EQ(probe.GetFieldIndicesAbandoned(), 0u);
    EXPECT_EQ(probe.GetHeader().m_nFieldIndicesSize, 20u);
}

TEST_F(GffTest, MovedListBlocksAreAbandonedAndCompacted)
{
    CResGFF gff;
    CResStruct top, element;
    CResList first, second;
    gff.CreateNew(&top, "TST ");
    gff.AddListField(&first, &top, "First");
    gff.AddListField(&second, &top, "Second");
    // An empty list is a block of four bytes, its count. First grows at 8 and leaves 4 bytes,
    // Second grows at 16 and leaves 4, and First grows again at 24 and leaves 8, which makes 16
    // abandoned bytes in a section of 36.
    gff.AddListElement(&element, &first, 1);  // moves First's 4 bytes behind Second
    gff.AddListElement(&element, &second, 2); // moves Second's 4 bytes
    gff.AddListElement(&element, &first, 3);  // moves First's 8 bytes
    EXPECT_EQ(gff.GetListIndicesAbandoned(), 16u);
    const Bytes bytes = ImageOf(gff);
    EXPECT_EQ(gff.GetListIndicesAbandoned(), 0u);
    // 36 - 16 = 20 bytes remain: First with its count and two elements, Second with its count and
    // one.
    EXPECT_EQ(GetU32(bytes, kGffListIndicesSize), 12u + 8u);

    CResGFF loaded;
    ASSERT_EQ(LoadGffFile(loaded, bytes), GFF_FILEDATA_OK);
    loaded.GetTopLevelStruct(&top);
    loaded.GetListField(&first, &top, "First");
    loaded.GetListField(&second, &top, "Second");
    ASSERT_EQ(loaded.GetListCount(&first), 2);
    ASSERT_EQ(loaded.GetListCount(&second), 1);
    loaded.GetListElement(&element, &first, 1);
    // The first word of a struct record is the id given to AddListElement. Reading 3 shows that
    // the moved block still names the right structs in the right order.
    EXPECT_EQ(GetU32(bytes, GffStructPos(bytes, uint32_t(element.m_nIndex))), 3u);
}

TEST_F(GffTest, UnusedTypeCodesAreKeptAndWrittenBack)
{
    Bytes bytes = BuildGff("TST ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               gff.WriteFieldInt(&top, 0x1234, "Three");
                               gff.WriteFieldInt(&top, 0x5678, "Twelve");
                           });
    // Only the type word at the start of each record is changed; the data words keep the ints
    // written above and serve as marks that can be recognised later.
    SetU32(bytes, GffFieldPos(bytes, 0), 3);
    SetU32(bytes, GffFieldPos(bytes, 1), 12);

    CResGFF gff;
    ASSERT_EQ(LoadGffFile(gff, bytes), GFF_FILEDATA_OK);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    int32_t found = 1;
    EXPECT_EQ(gff.ReadFieldInt(&top, "Three", &found, 0), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(gff.GetFieldType(&top, "Twelve", 0), 12);
    // An edit is needed to bring the fields into the editable form; without it the image would
    // just repeat the loaded bytes.
    gff.WriteFieldInt(&top, 1, "More");

    const Bytes written = ImageOf(gff);
    // Codes without a reader are carried along with their raw data word, so saving an edited file
    // does not lose fields the class cannot interpret.
    EXPECT_EQ(GetU32(written, GffFieldPos(written, 0)), 3u);
    EXPECT_EQ(GetU32(written, GffFieldPos(written, 0) + 8), 0x1234u);
    EXPECT_EQ(GetU32(written, GffFieldPos(written, 1)), 12u);
    EXPECT_EQ(GetU32(written, GffFieldPos(written, 1) + 8), 0x5678u);
}

// Damaged index arrays in a loaded file: edits that would follow them are refused, and compaction
// neither follows them nor overflows when two structs share one array.
TEST_F(GffTest, EditingAndCompactingDamagedArraysStaysInside)
{
    Bytes bytes = BuildGff("TST ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               CResStruct a, b;
                               gff.AddStructField(&a, &top, "A", 1);
                               gff.WriteFieldInt(&a, 1, "X");
                               gff.WriteFieldInt(&a, 2, "Y");
                               gff.AddStructField(&b, &top, "B", 2);
                               gff.WriteFieldInt(&b, 3, "X");
                               gff.WriteFieldInt(&b, 4, "Z");
                               CResList list;
                               gff.AddListField(&list, &top, "L");
                           });
    // Struct 2 (B) reads the top-level struct's array of three; the list's count runs past its section.
    SetU32(bytes, GffStructPos(bytes, 2) + 4, GetU32(bytes, GffStructPos(bytes, 0) + 4));
    SetU32(bytes, GffStructPos(bytes, 2) + 8, 3);
    const uint32_t listField = uint32_t(GffFindFieldRecord(bytes, "L"));
    SetU32(bytes, GffListIndicesPos(bytes, GetU32(bytes, GffFieldPos(bytes, listField) + 8)), 50);

    CResGFF gff;
    ASSERT_EQ(LoadGffFile(gff, bytes), GFF_FILEDATA_OK);
    CResStruct top, a, b;
    gff.GetTopLevelStruct(&top);
    gff.GetStructField(&a, &top, "A");
    gff.GetStructField(&b, &top, "B");
    int32_t found = 0;
    EXPECT_EQ(gff.GetFieldType(&b, "L", 0), int32_t(GFF_TYPE_LIST)); // B now reads the top's fields
    CResList list;
    ASSERT_EQ(gff.GetListField(&list, &top, "L"), 1);
    // The list field itself is found, but a block claiming 50 elements does not fit its section
    // and counts as empty. Adding an element would mean copying that block, so it is refused.
    EXPECT_EQ(gff.GetListCount(&list), 0);
    CResStruct element;
    EXPECT_EQ(gff.AddListElement(&element, &list, 0), 0);

    // A third field moves A's array (8 abandoned bytes); compaction then copies the shared array twice,
    // more than the unabandoned size.
    ASSERT_EQ(gff.WriteFieldInt(&a, 5, "W"), 1);
    const Bytes written = ImageOf(gff);
    CResGFF reloaded;
    ASSERT_EQ(LoadGffFile(reloaded, written, "again.gff"), GFF_FILEDATA_OK);
    reloaded.GetTopLevelStruct(&top);
    reloaded.GetStructField(&a, &top, "A");
    reloaded.GetStructField(&b, &top, "B");
    EXPECT_EQ(reloaded.ReadFieldInt(&a, "W", &found, 0), 5);
    EXPECT_EQ(reloaded.GetFieldType(&b, "L", 0), int32_t(GFF_TYPE_LIST));
    EXPECT_EQ(reloaded.ReadFieldInt(&a, "Y", &found, 0), 2);

    // A struct whose array lies outside the field indices cannot take another field.
    Bytes outside = bytes;
    // Struct 1 is A, with two fields. A third would require copying its index array, which now
    // lies far outside the section.
    SetU32(outside, GffStructPos(outside, 1) + 4, 0x7FFFFFF0u);
    CResGFF damaged;
    ASSERT_EQ(LoadGffFile(damaged, outside, "outside.gff"), GFF_FILEDATA_OK);
    damaged.GetTopLevelStruct(&top);
    damaged.GetStructField(&a, &top, "A");
    EXPECT_EQ(damaged.WriteFieldInt(&a, 1, "New"), 0);
    // The refusal concerns A alone; the top struct's array is sound, so it still takes a field.
    EXPECT_EQ(damaged.WriteFieldInt(&top, 1, "New"), 1);
}
