/*
 * Checks the fixed 16-byte resource name and the lookups between resource type numbers and
 * three-character extensions. Names are built, assigned or appended to and then compared by their
 * raw bytes, so that wrong padding shows as well as wrong letters. The file name cases join both
 * halves, taking a name and a type from one text. The type lookups run once with the global base
 * pointer null and once with a live base object, and the last test checks the table rows
 * themselves.
 */
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/resref.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{

// Passes the length explicitly because a name of 16 characters has no terminator, and so that
// bytes behind the first zero are compared too.
std::string BytesOf(const CResRef& name)
{
    return std::string(name.GetData(), 16);
}

// Gives the 16 bytes expected for a short name: "ABC" becomes three letters and 13 zeros. The text
// must not be null.
std::string Padded(const char* text)
{
    std::string bytes(text);
    bytes.resize(16, '\0');
    return bytes;
}

TEST(ResRef, BuiltFromTextsIsUpperCasedPaddedAndCut)
{
    struct Case
    {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", Padded("ABC")},
        {"m01aa_Trees-9", Padded("M01AA_TREES-9")},
        {"abcdefghijklmnop", "ABCDEFGHIJKLMNOP"},    // exactly 16: no terminator inside
        {"abcdefghijklmnopqrs", "ABCDEFGHIJKLMNOP"}, // longer: cut to 16
        {"\xe9t\xe9", Padded("\xe9T\xe9")},          // bytes above 127 unchanged
        {"", Padded("")},
        {nullptr, Padded("")},
    };
    for (const Case& c : cases)
    {
        const char* label = c.text ? c.text : "(null)";
        EXPECT_EQ(BytesOf(CResRef(c.text)), c.expected) << label;
        // Starting from a filled name shows that assigning a shorter, empty or null text leaves
        // none of the old letters behind.
        CResRef assigned("zzz");
        assigned = c.text;
        EXPECT_EQ(BytesOf(assigned), c.expected) << label;
        if (c.text != nullptr)
        {
            EXPECT_EQ(BytesOf(CResRef(CQorString(c.text))), c.expected) << label;
            assigned = CQorString(c.text);
            EXPECT_EQ(BytesOf(assigned), c.expected) << label;
        }
    }
    EXPECT_EQ(BytesOf(CResRef()), Padded(""));
}

TEST(ResRef, StoredCharactersAreClearedAfterTheFirstZero)
{
    // The letters behind the zero at index 2 must not reach the name, or two names that read "AB"
    // would differ in their bytes.
    const char stored[16] = {'a', 'b', 0, 'x', 'y', 'z', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'};
    CResRef name;
    name.AssignFixed(stored);
    EXPECT_EQ(BytesOf(name), Padded("AB"));

    const char full[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'};
    name.AssignFixed(full);
    EXPECT_EQ(BytesOf(name), "ABCDEFGHIJKLMNOP");

    name.AssignChars(stored, 16);
    EXPECT_EQ(BytesOf(name), Padded("AB"));
    name.AssignChars("abcdefghijklmnopqrst", 20);
    EXPECT_EQ(BytesOf(name), "ABCDEFGHIJKLMNOP");
    name.AssignChars("abcdef", 3);
    EXPECT_EQ(BytesOf(name), Padded("ABC"));
    name.AssignChars(nullptr, 5);
    EXPECT_EQ(BytesOf(name), Padded(""));

    // A length past the end of a short text reads nothing beyond its terminator.
    char* shortText = new char[3];
    // Three bytes take in the terminator and fill the allocation exactly, so reading one character
    // more would leave the block.
    std::memcpy(shortText, "ab", 3);
    name.AssignChars(shortText, 16);
    delete[] shortText;
    EXPECT_EQ(BytesOf(name), Padded("AB"));
}

TEST(ResRef, AppendingAString)
{
    CResRef name("c_");
    name += CQorString("drone");
    EXPECT_EQ(BytesOf(name), Padded("C_DRONE"));
    // "C_DRONE" already takes 7 of the 16 bytes, so 9 of the 13 new characters fit and "9abc" is
    // dropped.
    name += CQorString("0123456789abc");
    EXPECT_EQ(BytesOf(name), "C_DRONE012345678");
}

TEST(ResRef, Comparisons)
{
    const CResRef abc("abc");
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE(abc == "ABC");
    EXPECT_FALSE(abc == "abcd");
    EXPECT_FALSE(abc == "ab");
    EXPECT_TRUE(abc != "abd");
    EXPECT_TRUE(CResRef() == "");
    // The cast gives the null a character pointer type, which selects the comparison with a text.
    EXPECT_TRUE(CResRef() == static_cast<const char*>(nullptr));
    // A longer text equals a full name when its first 16 characters do.
    EXPECT_TRUE(CResRef("abcdefghijklmnop") == "ABCDEFGHIJKLMNOPxyz");

    // Against a CQorString the bytes must match exactly (callers pass upper case).
    EXPECT_TRUE(abc == CQorString("ABC"));
    EXPECT_FALSE(abc == CQorString("abc"));
    EXPECT_FALSE(abc == CQorString("AB"));
    EXPECT_TRUE(CResRef("abcdefghijklmnop") == CQorString("ABCDEFGHIJKLMNOP"));

    EXPECT_TRUE(abc == CResRef("ABC"));
    EXPECT_TRUE(abc != CResRef("ABD"));
    EXPECT_TRUE(abc < CResRef("ABD"));
}

TEST(ResRef, LengthValidityAndTexts)
{
    EXPECT_FALSE(CResRef().IsValid());
    EXPECT_TRUE(CResRef("a").IsValid());
    EXPECT_EQ(CResRef("abc").GetLength(), 3);
    // 17 characters are cut to 16, which leaves no zero to stop at, so the length has to end with
    // the storage.
    EXPECT_EQ(CResRef("abcdefghijklmnopq").GetLength(), 16);

    const CResRef full("abcdefghijklmnop");
    // The name fills all its 16 bytes, so the string comparison needs this copy, which adds a
    // terminator.
    EXPECT_STREQ(full.GetTerminated().m_sName, "ABCDEFGHIJKLMNOP");
    CQorString out("old");
    full.CopyToString(out);
    EXPECT_STREQ(out.CStr(), "ABCDEFGHIJKLMNOP");
    // The string still holds the previous name here, so copying an empty name has to clear it.
    CResRef().CopyToString(out);
    EXPECT_TRUE(out.IsEmpty());

    // One shared buffer: the second call overwrites the first result.
    const char* first = CResRef("first").CStr();
    const char* second = CResRef("second").CStr();
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "SECOND");
    EXPECT_STREQ(full.CStr(), "ABCDEFGHIJKLMNOP");
}

TEST(ResRef, FileNames)
{
    struct Case
    {
        const char* file;
        const char* name;
        uint16_t type;
    };
    // The name ends at the first dot and the type comes from the three characters after it.
    // "x.mdlx" is therefore read as "mdl" and gives 2002, while "x.md" has too few characters and
    // gives kResTypeInvalid. Without a dot both results are empty or invalid.
    const Case cases[] = {
        {"m01aa_trees.mdl", "M01AA_TREES", 2002},
        {"Global.2DA", "GLOBAL", 2017},
        {"a.b.2da", "A", kResTypeInvalid}, // the three characters after the first '.' are "b.2"
        {"readme", "", kResTypeInvalid},
        {".mdl", "", 2002},
        {"x.", "X", kResTypeInvalid},
        {"x.md", "X", kResTypeInvalid},
        {"x.mdlx", "X", 2002},
        {"abcdefghijklmnopqrst.tga", "ABCDEFGHIJKLMNOP", 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(ResRefFromFileName(CQorString(c.file)) == c.name) << c.file;
        EXPECT_EQ(ResTypeFromFileName(CQorString(c.file)), c.type) << c.file;
    }
}

TEST(ResTypeTable, LookupsBothWays)
{
    struct Case
    {
        uint16_t type;
        const char* extension;
    };
    const Case known[] = {{0, "res"},    {2017, "2da"}, {2002, "mdl"},
                          {9999, "key"}, {3031, "ttc"}, {2057, "sav"}};
    // 0xFFFF has the same 16 bits as the end row's -1 and must still give an empty extension.
    const uint16_t unknown[] = {6, 2004, 2019, 3003, 12, 0xFFFF};

    vesktest::BoxCapture boxes;
    // Declared outside the loop so that it outlives the base object, which is given its address.
    CQorTlkTable table;
    // Checked without the base services object (the free lookups' own table) and with it.
    for (int pass = 0; pass < 2; pass++)
    {
        CQorBase* base = pass == 1 ? new CQorBase(&table) : nullptr;
        g_pQorBase = base;
        for (const Case& c : known)
        {
            EXPECT_STREQ(ResTypeExtension(c.type).CStr(), c.extension);
            EXPECT_EQ(ResTypeFromExtension(CQorString(c.extension)), c.type);
            EXPECT_EQ(ResTypeFromExtension(CQorString(c.extension).UpperCase()), c.type);
        }
        for (uint16_t type : unknown)
            EXPECT_STREQ(ResTypeExtension(type).CStr(), "") << type;
        EXPECT_EQ(ResTypeFromExtension(CQorString("xyz")), kResTypeInvalid);
        // The end row's extension is empty as well, yet an empty text must not be taken for a
        // known type.
        EXPECT_EQ(ResTypeFromExtension(CQorString("")), kResTypeInvalid);
        CQorString formattedEmpty;
        formattedEmpty.Format("%s", "");
        EXPECT_EQ(ResTypeFromExtension(formattedEmpty), kResTypeInvalid);
        if (base != nullptr)
        {
            EXPECT_STREQ(base->GetResTypeExtension(2017).CStr(), "2da");
            EXPECT_EQ(base->GetResTypeFromExtension(CQorString("MDL")), 2002);
        }
        // Does nothing in the first pass, where the pointer is null. The loop never resets
        // g_pQorBase itself, so the check after it holds only if destroying the base object clears
        // the global.
        delete base;
    }
    EXPECT_EQ(g_pQorBase, nullptr);
}

TEST(ResTypeTable, RowsAreUniqueLowerCaseAndEndWithTheEndRow)
{
    std::set<int> types;
    std::set<std::string> extensions;
    // Stops before the end row, which is checked separately below.
    for (int i = 0; i < CQorBase::kResTypeCount - 1; i++)
    {
        const CResTypeRow& row = g_aResTypeRows[i];
        // The insertion reports false for a value already in the set, which is how a repeated type
        // or extension is found.
        EXPECT_TRUE(types.insert(row.m_nType).second) << row.m_nType;
        EXPECT_TRUE(extensions.insert(row.m_sExtension).second) << row.m_sExtension;
        EXPECT_EQ(std::strlen(row.m_sExtension), 3u);
        EXPECT_STREQ(CQorString(row.m_sExtension).LowerCase().CStr(), row.m_sExtension);
    }
    EXPECT_EQ(types.size(), 100u);
    EXPECT_EQ(g_aResTypeRows[100].m_nType, -1);
    EXPECT_STREQ(g_aResTypeRows[100].m_sExtension, "");
}

} // namespace
