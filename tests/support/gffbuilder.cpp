/*
 * Builds GFF images in memory with the real writer, feeds them back to the reader and finds single
 * records inside the raw bytes. BuildGff and ImageOf turn a filled CResGFF into bytes; ServicedGff
 * and LoadGffFile take such bytes back in, from memory or through a file. FillSampleGff and
 * ExpectSampleGff mirror each other, so a changed field must be changed in both. The position
 * helpers read the section offsets from the image's own header, so look positions up before
 * corrupting those words. Failures are reported as gtest expectations, so the helpers belong
 * inside a running test.
 */
#include "support/gffbuilder.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vesktest
{

// Uses EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which a
// function returning Bytes cannot do. With an empty `fill` the file holds just its top-level
// struct.
Bytes BuildGff(const char* fileType, const std::function<void(CResGFF&, const CResStruct&)>& fill)
{
    CResGFF gff;
    CResStruct top;
    EXPECT_EQ(gff.CreateNew(&top, fileType), 1);
    if (fill)
        fill(gff, top);
    return ImageOf(gff);
}

// WriteToBuffer hands over an array that the caller must free with delete[], so the bytes are
// copied out first. If it fails and leaves both variables alone, the result is an empty vector.
Bytes ImageOf(CResGFF& gff)
{
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(gff.WriteToBuffer(&buffer, &size), 1);
    Bytes bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

namespace
{
// Starts with a zero byte, so code that took the data for a C string would see nothing of it.
const uint8_t kBinary[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 250};
} // namespace

void FillSampleGff(CResGFF& gff, const CResStruct& top)
{
    gff.WriteFieldByte(&top, 200, "Byte");
    gff.WriteFieldChar(&top, -5, "Char");
    gff.WriteFieldWord(&top, 60000, "Word");
    gff.WriteFieldDword(&top, 0xDEADBEEFu, "Dword");
    gff.WriteFieldInt(&top, -123456, "Int");
    // The low half comes first: these two words read back as 0x0123456789ABCDEF.
    gff.WriteFieldDword64(&top, 0x89ABCDEFu, 0x01234567u, "Dword64");
    gff.WriteFieldFloat(&top, 3.25f, "Float");
    gff.WriteFieldString(&top, "Hello, GFF", "String");
    gff.WriteFieldString(&top, "", "EmptyString");
    // Mixed case on purpose: the name reads back in upper case, as M01AA_TREES.
    gff.WriteFieldResRef(&top, CResRef("m01aa_Trees"), "ResRef");
    gff.WriteFieldBinary(&top, kBinary, sizeof(kBinary), "Binary");
    gff.WriteFieldOrientation(&top, Quaternion{0.5f, 0.25f, -0.5f, 0.75f}, "Orientation");
    gff.WriteFieldVector(&top, Vector{1.5f, -2.0f, 3.0f}, "Vector");
    CQorLocString text;
    text.m_sText = "Localized";
    gff.WriteFieldLocString(&top, text, "LocText");
    // With a string reference set, the text beside it is not kept: it reads back as 42 and an
    // empty text.
    CQorLocString reference;
    reference.m_nStrRef = 42;
    reference.m_sText = "ignored";
    gff.WriteFieldLocString(&top, reference, "LocRef");
    // The label fills all 16 bytes of a label record and leaves no room for a terminating zero.
    gff.WriteFieldInt(&top, 16, "SixteenCharLabel");

    CResStruct child, grandChild;
    gff.AddStructField(&child, &top, "Child", 7);
    gff.WriteFieldInt(&child, 1, "Depth");
    gff.AddStructField(&grandChild, &child, "GrandChild", 8);
    gff.WriteFieldString(&grandChild, "deep", "Name");

    CResList items, empty;
    gff.AddListField(&items, &top, "Items");
    for (int i = 0; i < 3; ++i)
    {
        CResStruct element;
        gff.AddListElement(&element, &items, 100 + i);
        gff.WriteFieldInt(&element, i, "Index");
        gff.WriteFieldFloat(&element, float(i) * 0.5f, "Half");
        // The middle element alone gets a nested list, so the reader must also report it as absent
        // in elements 0 and 2.
        if (i == 1)
        {
            CResList sub;
            gff.AddListField(&sub, &element, "Sub");
            for (int j = 0; j < 2; ++j)
            {
                CResStruct subElement;
                gff.AddListElement(&subElement, &sub, 200 + j);
                gff.WriteFieldInt(&subElement, 10 + j, "Value");
            }
        }
    }
    // A list that exists with no elements, which must read back as found with count 0 and not as
    // missing.
    gff.AddListField(&empty, &top, "Empty");
}

// The defaults passed in differ from the written values, so a missing field cannot pass for a good
// one. A failed ASSERT leaves this function but not the calling test, which goes on.
void ExpectSampleGff(const CResGFF& gff)
{
    CResStruct top;
    ASSERT_EQ(gff.GetTopLevelStruct(&top), 1);
    int32_t found = -1;
    EXPECT_EQ(gff.ReadFieldByte(&top, "Byte", &found, 0), 200);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(gff.ReadFieldChar(&top, "Char", &found, 0), -5);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(gff.ReadFieldWord(&top, "Word", &found, 0), 60000);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(gff.ReadFieldDword(&top, "Dword", &found, 0), 0xDEADBEEFu);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(gff.ReadFieldInt(&top, "Int", &found, 0), -123456);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(gff.ReadFieldDword64(&top, "Dword64", &found, 0), 0x0123456789ABCDEFull);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(gff.ReadFieldFloat(&top, "Float", &found, 0.0f), 3.25f);
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(gff.ReadFieldString(&top, "String", &found, "x").CStr(), "Hello, GFF");
    EXPECT_EQ(found, 1);
    // The default "x" tells a stored empty string from a missing field.
    EXPECT_STREQ(gff.ReadFieldString(&top, "EmptyString", &found, "x").CStr(), "");
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(gff.ReadFieldResRef(&top, "ResRef", &found, CResRef()).CStr(), "M01AA_TREES");
    EXPECT_EQ(found, 1);

    uint8_t binary[16] = {};
    // The return value is the caller's own buffer. It has room for 16 bytes, more than the 10
    // stored.
    EXPECT_EQ(gff.ReadFieldBinary(&top, binary, sizeof(binary), "Binary", &found, nullptr), binary);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::memcmp(binary, kBinary, sizeof(kBinary)), 0);

    const Quaternion q = gff.ReadFieldOrientation(&top, "Orientation", &found, Quaternion());
    EXPECT_EQ(found, 1);
    EXPECT_EQ(q, (Quaternion{0.5f, 0.25f, -0.5f, 0.75f}));
    const Vector v = gff.ReadFieldVector(&top, "Vector", &found, Vector());
    EXPECT_EQ(found, 1);
    EXPECT_EQ(v, (Vector{1.5f, -2.0f, 3.0f}));

    const CQorLocString text = gff.ReadFieldLocString(&top, "LocText", &found, CQorLocString());
    EXPECT_EQ(found, 1);
    EXPECT_EQ(text.m_nStrRef, -1);
    EXPECT_STREQ(text.m_sText.CStr(), "Localized");
    EXPECT_EQ(text.m_bCache, 1);
    const CQorLocString reference = gff.ReadFieldLocString(&top, "LocRef", &found, CQorLocString());
    EXPECT_EQ(found, 1);
    EXPECT_EQ(reference.m_nStrRef, 42);
    EXPECT_TRUE(reference.m_sText.IsEmpty());
    EXPECT_EQ(gff.ReadFieldInt(&top, "SixteenCharLabel", &found, 0), 16);
    EXPECT_EQ(found, 1);

    CResStruct child, grandChild;
    ASSERT_EQ(gff.GetStructField(&child, &top, "Child"), 1);
    EXPECT_EQ(gff.ReadFieldInt(&child, "Depth", &found, 0), 1);
    ASSERT_EQ(gff.GetStructField(&grandChild, &child, "GrandChild"), 1);
    EXPECT_STREQ(gff.ReadFieldString(&grandChild, "Name", &found, "").CStr(), "deep");

    CResList items, empty;
    ASSERT_EQ(gff.GetListField(&items, &top, "Items"), 1);
    ASSERT_EQ(gff.GetListCount(&items), 3);
    for (int i = 0; i < 3; ++i)
    {
        CResStruct element;
        ASSERT_EQ(gff.GetListElement(&element, &items, i), 1);
        EXPECT_EQ(gff.ReadFieldInt(&element, "Index", &found, -1), i);
        EXPECT_EQ(gff.ReadFieldFloat(&element, "Half", &found, -1.0f), float(i) * 0.5f);
        CResList sub;
        EXPECT_EQ(gff.GetListField(&sub, &element, "Sub"), i == 1 ? 1 : 0);
        if (i == 1)
        {
            ASSERT_EQ(gff.GetListCount(&sub), 2);
            for (int j = 0; j < 2; ++j)
            {
                CResStruct subElement;
                ASSERT_EQ(gff.GetListElement(&subElement, &sub, j), 1);
                EXPECT_EQ(gff.ReadFieldInt(&subElement, "Value", &found, -1), 10 + j);
            }
        }
    }
    ASSERT_EQ(gff.GetListField(&empty, &top, "Empty"), 1);
    EXPECT_EQ(gff.GetListCount(&empty), 0);
}

Bytes SampleGffBytes()
{
    return BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) { FillSampleGff(gff, top); });
}

// OnResourceServiced takes no arguments, so the file type, image pointer and size must be set
// before it runs.
ServicedGff::ServicedGff(const Bytes& bytes, const char* fileType) : m_pImage(new uint8_t[bytes.size()])
{
    // memcpy must not be given a null pointer even for zero bytes, and an empty vector may return
    // one.
    if (!bytes.empty())
        std::memcpy(m_pImage.get(), bytes.data(), bytes.size());
    SetFileType(fileType);
    m_pResource = m_pImage.get();
    m_nSize = uint32_t(bytes.size());
    m_nResult = OnResourceServiced();
}

// The image must outlive OnResourceFreed, as the sections point into it. m_pImage is destroyed
// before the base destructor runs, so the base's pointer is cleared here to keep it from dangling.
ServicedGff::~ServicedGff()
{
    OnResourceFreed();
    m_pResource = nullptr;
    m_nSize = 0;
}

int32_t LoadGffFile(CResGFF& gff, const Bytes& bytes, const std::string& path)
{
    WriteFile(path, bytes);
    return gff.GetFileData(path.c_str());
}

// The reader is narrowed to the four bytes wanted, so a position too near the end fails the test
// with a message naming it.
uint32_t GetU32(const Bytes& bytes, size_t position)
{
    CByteReader word = CByteReader(bytes).SubAt(position, 4);
    EXPECT_FALSE(word.Failed()) << "no word at " << position << " of " << bytes.size() << " bytes";
    return word.ReadU32();
}

void SetU32(Bytes& bytes, size_t position, uint32_t value)
{
    EXPECT_TRUE(CByteWriter(bytes).PatchU32(position, value))
        << "no word at " << position << " of " << bytes.size() << " bytes";
}

// Section start plus index times record size: with structs at 56 and 12-byte records, index 2
// gives 56 + 24 = 80. The index is widened first so that the product is computed in size_t. It is
// not compared with the header's count.
size_t GffStructPos(const Bytes& bytes, uint32_t index)
{
    return GetU32(bytes, kGffStructOffset) + size_t(index) * GFF_STRUCT_SIZE;
}

size_t GffFieldPos(const Bytes& bytes, uint32_t index)
{
    return GetU32(bytes, kGffFieldOffset) + size_t(index) * GFF_FIELD_SIZE;
}

size_t GffLabelPos(const Bytes& bytes, uint32_t index)
{
    return GetU32(bytes, kGffLabelOffset) + size_t(index) * GFF_LABEL_SIZE;
}

// Takes an offset in bytes, as field records store it, so nothing is multiplied; the same goes for
// the two index sections below.
size_t GffFieldDataPos(const Bytes& bytes, uint32_t offset)
{
    return GetU32(bytes, kGffFieldDataOffset) + size_t(offset);
}

size_t GffFieldIndicesPos(const Bytes& bytes, uint32_t offset)
{
    return GetU32(bytes, kGffFieldIndicesOffset) + size_t(offset);
}

size_t GffListIndicesPos(const Bytes& bytes, uint32_t offset)
{
    return GetU32(bytes, kGffListIndicesOffset) + size_t(offset);
}

// Compares whole zero-padded label blocks, so "Sub" does not match a longer label that starts with
// it, and a 16-character label needs no terminator. A longer `label` is cut to its first 16
// characters. Where several structs use the same label, the lowest record index wins. Search
// before damaging the field or label sections, since the lookup relies on them.
int32_t GffFindFieldRecord(const Bytes& bytes, const char* label)
{
    char block[GFF_LABEL_SIZE] = {};
    for (uint32_t i = 0; i < GFF_LABEL_SIZE && label[i]; ++i)
        block[i] = label[i];
    const uint32_t fieldCount = GetU32(bytes, kGffFieldCount);
    for (uint32_t i = 0; i < fieldCount; ++i)
    {
        // The label index is the second word of a field record, after the type.
        const uint32_t labelIndex = GetU32(bytes, GffFieldPos(bytes, i) + 4);
        if (std::memcmp(bytes.data() + GffLabelPos(bytes, labelIndex), block, GFF_LABEL_SIZE) == 0)
            return int32_t(i);
    }
    return -1;
}

} // namespace vesktest
