/*
 * Pins down the observable behaviour of CQorString and CQorLocString with GoogleTest cases. The
 * string tests compare both the text and GetBufferLength, because a string with no buffer and one
 * holding just a terminator read alike but do not act alike everywhere. The localized-string tests
 * set m_nStrRef and follow a lookup from CQorLocString through the global g_pQorBase to a fake
 * talk table, which records the arguments it receives. That global is shared state: one test
 * points it at a local CQorBase, and the last one requires it to be null.
 */
#include "base/qorbase.h"
#include "base/qorstring.h"
#include "base/qortlktable.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

TEST(QorString, EmptyTextsHaveNoBufferAndBehaveAsEmpty)
{
    const CQorString fromEmpty("");
    const CQorString fromNull(static_cast<const char*>(nullptr));
    const CQorString byDefault;
    for (const CQorString* s : {&fromEmpty, &fromNull, &byDefault})
    {
        EXPECT_EQ(s->GetBufferLength(), 0u);
        EXPECT_STREQ(s->CStr(), "");
        EXPECT_EQ(s->GetLength(), 0);
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_TRUE(*s == fromNull);
        EXPECT_TRUE(*s == "");
        EXPECT_TRUE(*s == static_cast<const char*>(nullptr));
        EXPECT_EQ(s->AsInt(), 0);
        EXPECT_EQ(s->AsFloat(), 0.0f);
    }
    // The buffer length counts the terminator, so three characters give 4, while the empty strings
    // above report 0 rather than 1.
    EXPECT_EQ(CQorString("abc").GetBufferLength(), 4u);
}

// The count, not the text's length, sizes the buffer: "abc" with 5 gets 5 + 1 = 6 bytes yet still
// reads as "abc". A null text, or a count of zero or below, leaves no buffer at all.
TEST(QorString, ConstructorFromTextAndCount)
{
    struct Case
    {
        const char* text;
        int32_t count;
        const char* expected;
        uint32_t buffer;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc", 4}, {"abc", 5, "abc", 6}, // zero-filled past the shorter text
        {"abc", 0, "", 0},       {"abc", -1, "", 0},   {nullptr, 3, "", 0},
    };
    for (const Case& c : cases)
    {
        CQorString s(c.text, c.count);
        EXPECT_STREQ(s.CStr(), c.expected) << c.count;
        EXPECT_EQ(s.GetBufferLength(), c.buffer) << c.count;
    }
    EXPECT_STREQ(CQorString(-42).CStr(), "-42");
    EXPECT_STREQ(CQorString(0).CStr(), "0");
}

// The limit applies to the buffer with its terminator, so 19660799 characters still fit exactly. A
// longer text is refused whole and gives an empty string, not a shortened one.
TEST(QorString, ConstructorsRefuseTextsOverTheLimit)
{
    const std::string tooLong(19660800, 'x'); // with its terminator one byte over 0x12C0000
    const std::string longest(19660799, 'x');

    EXPECT_TRUE(CQorString(tooLong.c_str()).IsEmpty());
    EXPECT_TRUE(CQorString(tooLong.c_str(), 19660800).IsEmpty());
    EXPECT_EQ(CQorString(longest.c_str()).GetLength(), 19660799);

    // Results built like copies obey it too; assignment does not.
    CQorString half(std::string(9830400, 'x').c_str());
    // Each half is within the limit, but 9830400 + 9830400 + 1 is one byte over it, so the sum
    // comes back empty.
    EXPECT_TRUE((half + half).IsEmpty());
    CQorString assigned;
    assigned = tooLong.c_str();
    EXPECT_EQ(assigned.GetLength(), 19660800);
    // A string that grew past the limit by assignment cannot be copied: the copy is empty although
    // its source still holds the text.
    EXPECT_TRUE(CQorString(assigned).IsEmpty());
    EXPECT_TRUE(assigned.LowerCase().IsEmpty());
}

TEST(QorString, AssignmentReusesLargeEnoughBuffers)
{
    CQorString s("hello world");
    // Needs 3 bytes and the string already has 12, so the buffer stays and its length is no longer
    // the text's length plus one.
    s = "hi";
    EXPECT_STREQ(s.CStr(), "hi");
    EXPECT_EQ(s.GetBufferLength(), 12u);

    s = "a much longer text";
    EXPECT_EQ(s.GetBufferLength(), 19u);

    // A text taken from the string's own buffer.
    s = s.CStr() + 2;
    EXPECT_STREQ(s.CStr(), "much longer text");

    s = s;
    EXPECT_STREQ(s.CStr(), "much longer text");

    // Assigning a string without a buffer drops the existing one, unlike assigning a short text,
    // which keeps it.
    s = CQorString();
    EXPECT_EQ(s.GetBufferLength(), 0u);

    CQorString moved(std::move(s));
    EXPECT_TRUE(moved.IsEmpty());
    moved = CQorString("x");
    CQorString target("old");
    target = std::move(moved);
    EXPECT_STREQ(target.CStr(), "x");
}

// Where char is signed, "\x80" would be -128 and sort before "a"; compared as unsigned bytes it is
// 128 against 97 and sorts after.
TEST(QorString, ComparisonsOnUnsignedBytes)
{
    EXPECT_TRUE(CQorString("\x80") > CQorString("a"));
    EXPECT_TRUE(CQorString("\x80") > "a");
    EXPECT_TRUE(CQorString() < CQorString("a"));
    EXPECT_TRUE(CQorString("ab") < CQorString("b"));
    EXPECT_TRUE(CQorString("b") >= CQorString("b"));
    EXPECT_FALSE(CQorString("a") >= CQorString("b"));
    EXPECT_FALSE(CQorString("abc") == "ABC");
    EXPECT_TRUE(CQorString("abc") != CQorString("abd"));
}

// Format with an empty result leaves a one-byte buffer holding the terminator. Operator == takes
// that as equal to a string without a buffer, but CompareNoCase matches a missing buffer only with
// another missing one.
TEST(QorString, CompareNoCaseTellsAMissingBufferFromAnEmptyOne)
{
    CQorString formattedEmpty;
    formattedEmpty.Format("%s", "");
    EXPECT_EQ(formattedEmpty.GetBufferLength(), 1u);
    EXPECT_TRUE(formattedEmpty == CQorString());
    EXPECT_FALSE(formattedEmpty.CompareNoCase(CQorString()));
    EXPECT_FALSE(CQorString().CompareNoCase(formattedEmpty));
    EXPECT_TRUE(CQorString().CompareNoCase(CQorString()));

    EXPECT_TRUE(CQorString("Save").CompareNoCase(CQorString("sAVE")));
    EXPECT_FALSE(CQorString("Save").CompareNoCase(CQorString("Saves")));
    EXPECT_TRUE(CQorString("OVERRIDE4").CompareNoCaseN(CQorString("override"), 8));
    // The ninth character is '4' on one side and the terminator on the other, so a count of 9
    // fails where 8 matched.
    EXPECT_FALSE(CQorString("OVERRIDE4").CompareNoCaseN(CQorString("override"), 9));
    EXPECT_FALSE(CQorString().CompareNoCaseN(CQorString("a"), 0));
}

TEST(QorString, CharactersAndSearches)
{
    const CQorString s("abcabc");
    EXPECT_EQ(s.GetChar(0), 'a');
    EXPECT_EQ(s.GetChar(5), 'c');
    EXPECT_EQ(s.GetChar(-1), 0);
    EXPECT_EQ(s.GetChar(6), 0);
    EXPECT_EQ(CQorString().GetChar(0), 0);

    EXPECT_EQ(s.Find(CQorString("ca")), 2);
    EXPECT_EQ(s.Find(CQorString("x")), -1);
    // Searching for an empty string finds nothing, whereas strstr would report a match at the
    // start.
    EXPECT_EQ(s.Find(CQorString()), -1);
    EXPECT_EQ(CQorString().Find(s), -1);
    EXPECT_EQ(s.FindChar('b'), 1);
    EXPECT_EQ(s.FindLastChar('b'), 4);
    EXPECT_EQ(s.FindChar('z'), -1);
    EXPECT_EQ(CQorString().FindLastChar('a'), -1);

    EXPECT_EQ(CQorString("-17xyz").AsInt(), -17);
    EXPECT_FLOAT_EQ(CQorString("2.5").AsFloat(), 2.5f);
}

TEST(QorString, PiecesOfAString)
{
    const CQorString s("abcdef");
    struct Case
    {
        // Held by value so that the text outlives the temporary returned by Left, Right or
        // SubString; a stored CStr() pointer would dangle before the loop ran.
        CQorString result;
        const char* expected;
    };
    const Case cases[] = {
        {s.Left(2), "ab"},
        {s.Left(10), "abcdef"},
        {s.Left(-1), ""},
        {s.Left(0), ""},
        {CQorString().Left(3), ""},
        {s.Right(2), "ef"},
        {s.Right(10), "abcdef"},
        {s.Right(-1), ""},
        {s.SubString(2, 10), "cdef"},
        {s.SubString(2, -1), "cdef"},
        {s.SubString(1, 2), "bc"},
        {s.SubString(6, 1), ""},
        {s.SubString(-1, 2), ""},
        {s.SubString(0, 0), ""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_STREQ(cases[i].result.CStr(), cases[i].expected) << "case " << i;

    EXPECT_STREQ(CQorString("MiXeD 1").LowerCase().CStr(), "mixed 1");
    EXPECT_STREQ(CQorString("MiXeD 1").UpperCase().CStr(), "MIXED 1");
    EXPECT_TRUE(CQorString().UpperCase().IsEmpty());
}

TEST(QorString, Concatenation)
{
    EXPECT_STREQ((CQorString("ab") + CQorString("cd")).CStr(), "abcd");
    EXPECT_STREQ((CQorString() + CQorString("cd")).CStr(), "cd");
    EXPECT_EQ((CQorString() + CQorString()).GetBufferLength(), 0u);

    CQorString s;
    s.Format("%s", "0123456789"); // an 11-byte buffer
    s = "ab";
    s += CQorString("cd");
    EXPECT_STREQ(s.CStr(), "abcd");
    EXPECT_EQ(s.GetBufferLength(), 11u);
    // Source and destination are the same buffer, and the 9 bytes needed fit in its 11, so nothing
    // is reallocated. The append must not rely on the old terminator to stop, since the first
    // copied character overwrites it.
    s += s;
    EXPECT_STREQ(s.CStr(), "abcdabcd");
    // Needs 8 + 10 + 1 = 19 bytes, more than the 11 available, so this append has to grow the
    // buffer and keep the old text.
    s += CQorString("0123456789");
    EXPECT_STREQ(s.CStr(), "abcdabcd0123456789");
}

// Valid positions run from 0 to the length minus one. An empty text therefore has none, and
// inserting into it changes nothing.
TEST(QorString, Insert)
{
    struct Case
    {
        const char* text;
        const char* insert;
        int32_t position;
        const char* expected;
    };
    const Case cases[] = {
        {"bc", "a", 0, "abc"}, {"ac", "b", 1, "abc"}, {"ab", "c", 2, "ab"}, // at the end: nothing
        {"ab", "c", -1, "ab"}, {"ab", "", 0, "ab"},   {"", "a", 0, ""},
    };
    for (const Case& c : cases)
    {
        CQorString s(c.text);
        s.Insert(CQorString(c.insert), c.position);
        EXPECT_STREQ(s.CStr(), c.expected) << c.text << " + " << c.insert << " @" << c.position;
    }
}

TEST(QorString, FormatGrowsItsScratchForLongResults)
{
    CQorString s;
    s.Format("%i-%s", 7, "x");
    EXPECT_STREQ(s.CStr(), "7-x");

    // The lengths straddle powers of two once the terminator is added: 255 characters fill 256
    // bytes exactly, and 256 need one more.
    for (size_t length : {254u, 255u, 256u, 511u, 5000u})
    {
        const std::string text(length, 'q');
        s.Format("%s", text.c_str());
        EXPECT_EQ(s.GetLength(), static_cast<int32_t>(length));
        EXPECT_EQ(std::string(s.CStr()), text);
    }
    // Formatting a string's own text into itself.
    CQorString self("abc");
    // Both arguments point into the buffer being replaced, so the result must be complete before
    // that buffer is overwritten or freed.
    self.Format("%s%s", self.CStr(), self.CStr());
    EXPECT_STREQ(self.CStr(), "abcabc");
}

// A talk table with one entry per reference that remembers how it was asked.
class FakeTlkTable : public CQorTlkTable
{
public:
    bool Fetch(int32_t strRef, CQorTlkResult& result, int parseTokens, int cache) override
    {
        // Recorded before the reference is checked, so failed lookups leave their arguments behind
        // too.
        m_nLastRef = strRef;
        m_nLastParse = parseTokens;
        m_nLastCache = cache;
        if (strRef != 5)
        {
            result = CQorTlkResult();
            return false;
        }
        result.m_sText = m_nGender == 1 ? "she <TOKEN>" : "he <TOKEN>";
        result.m_nEntryValue = 42;
        return true;
    }
    // Starts at -2 because -1 is what a CQorLocString without a reference holds; an unchanged -2
    // proves that Fetch was not called.
    int32_t m_nLastRef = -2;
    int m_nLastParse = -1;
    int m_nLastCache = -1;
};

TEST(QorLocString, EqualityAndEmptiness)
{
    CQorLocString a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.m_nStrRef, -1);
    EXPECT_EQ(a.m_bCache, 1);

    CQorLocString b;
    a.m_sText = "one";
    EXPECT_FALSE(a.IsEmpty());
    b.m_sText = "two";
    EXPECT_FALSE(a == b);
    b.m_sText = "one";
    EXPECT_TRUE(a == b);

    // With a reference on one side the strings differ even though both texts are "one". Once both
    // hold 5, the reference decides and the differing texts are ignored.
    a.m_nStrRef = 5;
    EXPECT_FALSE(a == b);
    b.m_nStrRef = 5;
    b.m_sText = "different";
    EXPECT_TRUE(a == b);

    CQorLocString referenced;
    referenced.m_nStrRef = 3;
    EXPECT_FALSE(referenced.IsEmpty());
    CQorLocString copy(referenced);
    EXPECT_TRUE(copy == referenced);
}

TEST(QorLocString, TextComesFromTheTalkTableForTheGender)
{
    vesktest::BoxCapture boxes;
    FakeTlkTable table;
    CQorBase base(&table);
    // Lookups reach the table through this global, so it must be set before any string with a
    // reference is asked for its text.
    g_pQorBase = &base;

    CQorLocString own;
    own.m_sText = "own text";
    EXPECT_STREQ(own.GetText(1).CStr(), "own text");
    EXPECT_STREQ(own.GetEntryNumberText(0).CStr(), "");
    EXPECT_EQ(table.m_nLastRef, -2); // never asked

    CQorLocString loc;
    loc.m_nStrRef = 5;
    loc.m_bCache = 0;
    EXPECT_STREQ(loc.GetText(1).CStr(), "she <TOKEN>");
    EXPECT_EQ(table.m_nGender, 1);
    EXPECT_EQ(table.m_nLastParse, 1);
    EXPECT_EQ(table.m_nLastCache, 0);
    EXPECT_STREQ(loc.GetText(0).CStr(), "he <TOKEN>");

    // The entry value 42 is padded with zeros to six digits. The text is not needed for this, so
    // the table is asked not to parse tokens.
    EXPECT_STREQ(loc.GetEntryNumberText(0).CStr(), "000042");
    EXPECT_EQ(table.m_nLastParse, 0);

    loc.m_nStrRef = 6;
    EXPECT_STREQ(loc.GetText(0).CStr(), "");
    EXPECT_STREQ(loc.GetEntryNumberText(0).CStr(), "");
    EXPECT_EQ(boxes.AssertCount(), 0);
}

TEST(QorLocString, WithoutTalkTableAReferenceGivesNoText)
{
    // An assertion rather than an expectation: with a base still installed the lookups below would
    // test something else, so the test stops here.
    ASSERT_EQ(g_pQorBase, nullptr);
    CQorLocString loc;
    loc.m_nStrRef = 5;
    EXPECT_TRUE(loc.GetText(0).IsEmpty());
    EXPECT_TRUE(loc.GetEntryNumberText(0).IsEmpty());
}

} // namespace
