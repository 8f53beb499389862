#include "base/textconvert.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(TextConvert, Utf8BecomesUtf16WithinTheCapacity)
{
    struct Case
    {
        const char* what;
        const char* text;
        size_t capacity;
        std::u16string expected; // empty with a result of 0 when refused
        size_t result;
    } const cases[] = {
        {"ascii", "Quick Save", 522, u"Quick Save", 11},
        {"two- and three-byte forms", "S\xC3\xA4ve \xE2\x82\xAC", 16, u"S\u00E4ve \u20AC", 7},
        {"a code point above the basic plane takes a surrogate pair", "\xF0\x9F\x98\x80", 3, u"\U0001F600", 3},
        {"exactly fits with the terminator", "abc", 4, u"abc", 4},
        {"one unit short", "abcd", 4, u"", 0},
        {"a pair does not split at the end", "a\xF0\x9F\x98\x80", 3, u"", 0},
        {"a truncated sequence", "ab\xE2\x82", 16, u"", 0},
        {"an overlong form", "\xC0\xAF", 16, u"", 0},
        {"an encoded surrogate", "\xED\xA0\x80", 16, u"", 0},
        {"empty", "", 1, u"", 1},
    };
    for (const Case& c : cases)
    {
        char16_t out[32];
        out[0] = u'x';
        EXPECT_EQ(Utf8ToUtf16(c.text, out, c.capacity), c.result) << c.what;
        EXPECT_EQ(std::u16string(out), c.expected) << c.what;
    }
}

} // namespace
