// TlkFormat: data-supplied format texts are checked against the program's arguments before printing; a
// hostile or mismatched text comes out unformatted instead of reaching printf.
#include "base/tlkformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

struct Case
{
    const char* format;
    bool ok;
    const char* expected; // for a refused text: the text itself
};

template <class... Args> void Check(const Case& c, const Args&... args)
{
    CQorString out("stale");
    EXPECT_EQ(TlkFormat(out, c.format, args...), c.ok) << c.format;
    EXPECT_STREQ(out.CStr(), c.ok ? c.expected : c.format) << c.format;
}

enum class Colour : uint8_t
{
    Red = 3,
};

} // namespace

TEST(TlkFormat, ChecksEachConversionAgainstAnIntATextAndADouble)
{
    const Case cases[] = {
        {"", true, ""},
        {"plain text", true, "plain text"},
        {"n=%d s=%s f=%.2f", true, "n=7 s=ab f=1.50"},
        {"%5d|%-4s|%+.1f", true, "    7|ab  |+1.5"},
        {"%03i %x %X %u", false, ""}, // the second value is a text
        {"100%% of %d", true, "100% of 7"},
        {"%d %s", true, "7 ab"},                 // a value left out is fine
        {"%ld %hs %Lf", true, "7 ab 1.500000"},  // length modifiers do not change what is read
        {"%#x %.3s %e", true, "0x7 ab 1.500000e+00"},
        {"%05s %#d", false, ""},                 // a text where an int belongs
        {"%s", false, ""},                       // an int where a text belongs
        {"%d %d", false, ""},
        {"%d %s %f %d", false, ""},              // one argument too few
        {"%f", false, ""},
        {"%n", false, ""},
        {"%d%n", false, ""},
        {"%p", false, ""},
        {"%o", false, ""},
        {"%1$d", false, ""},
        {"%I64d", false, ""},
        {"50%", false, ""},
        {"%-", false, ""},
        {"%.", false, ""},
        {"%99999d", false, ""},
        {"%.99999f", false, ""},
        {"%1025d", false, ""},
    };
    for (const Case& c : cases)
        Check(c, 7, "ab", 1.5);
    CQorString wide;
    EXPECT_TRUE(TlkFormat(wide, "%1024d", 7, "ab", 1.5));
    EXPECT_EQ(wide.GetLength(), 1024);
}

TEST(TlkFormat, StarWidthAndPrecisionTakeIntArguments)
{
    Check({"%*.*f|", true, "  3.14|"}, 6, 2, 3.14159);
    Check({"%-*d|", true, "2     |"}, 6, 2);
    Check({"%*d|", true, "9   |"}, -4, 9);         // a negative width left-justifies
    Check({"%.*f", true, "2.500000"}, -1, 2.5);    // a negative precision counts as none
    Check({"%*d", false, ""}, 100000, 1);          // too wide
    Check({"%.*s", false, ""}, 2000, "x");
    Check({"%*d", false, ""}, 2.0, 1);             // the width must be an int
    Check({"%*d", false, ""}, 5);                  // no value left after the width
    Check({"%*d", false, ""}, int64_t(1) << 40, 1); // a 64-bit width that does not fit
    Check({"%*d", false, ""}, INT64_MIN, 1);        // nor does the most negative one
}

TEST(TlkFormat, ArgumentTypesPrintAtTheirOwnWidth)
{
    Check({"%u %d %x", true, "4294967295 -1 ffffffff"}, uint32_t(0xFFFFFFFFu), uint32_t(0xFFFFFFFFu),
          int32_t(-1));
    Check({"%d %u", true, "-5000000000 18446744073709551615"}, int64_t(-5000000000LL), UINT64_MAX);
    Check({"%c%c", true, "AB"}, 'A', uint8_t('B'));
    Check({"%d %d %i", true, "3 1 -2"}, Colour::Red, true, int16_t(-2));
    Check({"%g %s %s|", true, "0.25 qor |"}, 0.25f, CQorString("qor"), static_cast<const char*>(nullptr));
    char buffer[] = "mutable";
    Check({"%s %s", true, "mutable literal"}, buffer, "literal");
    Check({"%s", false, ""}, 1.0);
    Check({"%d", false, ""}, "1");
    Check({"%e", false, ""}, 1);
}

TEST(TlkFormat, ARefusedTextKeepsItsOwnStringIntact)
{
    CQorString text("%s and %n");
    EXPECT_FALSE(TlkFormat(text, text.CStr(), 1));
    EXPECT_STREQ(text.CStr(), "%s and %n");
    EXPECT_TRUE(TlkFormat(text, "%d", 5));
    EXPECT_STREQ(text.CStr(), "5");
    EXPECT_FALSE(TlkFormat(text, nullptr, 5));
    EXPECT_STREQ(text.CStr(), "");
}
