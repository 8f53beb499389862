/*
 * Checks the crt functions for random numbers, bounded formatting, case handling, float-to-int
 * conversion and number parsing against fixed expected results. The tests do not depend on one
 * another, but two kinds of state outlive a single call. The generator carries its state from one
 * rand to the next, so a fixed sequence starts with srand. The two parsing tests switch the
 * process-wide numeric locale and put it back from a saved copy before they end.
 */
#include "platform/crt/crt.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

TEST(Crt, RandFollowsTheFifteenBitGenerator)
{
    crt::srand(0);
    // 0 * 214013 + 2531011 = 2531011 -> 38; then 38 * ... continues on the full 32-bit state.
    EXPECT_EQ(crt::rand(), 38);
    // The result is bits 16 to 30 of the state. The first state, 2531011, gives 2531011 >> 16 =
    // 38; the next is 2531011 * 214013 + 2531011 modulo 2^32 = 505908858, which gives 7719.
    EXPECT_EQ(crt::rand(), 7719);
    EXPECT_EQ(crt::rand(), 21238);
    crt::srand(1);
    EXPECT_EQ(crt::rand(), 41);
    EXPECT_EQ(crt::rand(), 18467);
    EXPECT_EQ(crt::rand(), 6334);
    for (int i = 0; i < 1000; i++)
    {
        int value = crt::rand();
        ASSERT_TRUE(value >= 0 && value <= crt::RAND_MAX_MSVC);
    }
}

TEST(Crt, BoundedFormatFailsWhenTheOutputDoesNotFit)
{
    struct Case
    {
        size_t count;
        int result;
        const char* bytes; // what the buffer holds afterwards ('#' untouched)
    } cases[] = {
        {8, 5, "hello\0##"},                     // fits with its terminator
        {6, 5, "hello\0##"}, {5, 5, "hello###"}, // exactly `count` characters: no terminator
        {4, -1, "hell####"},                     // does not fit: `count` characters, no terminator
        {0, -1, "########"},
    };
    for (const Case& c : cases)
    {
        char buffer[8];
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(crt::_snprintf(buffer, c.count, "%s%c", "hell", 'o'), c.result) << c.count;
        // Both strings are built with an explicit length of 8, because the expected bytes contain
        // a zero that would otherwise end the comparison before the '#' bytes after it.
        EXPECT_EQ(std::string(buffer, 8), std::string(c.bytes, 8)) << c.count;
    }
    char empty[1] = {'#'};
    // An empty result fits even in a count of 0, so the answer is 0 and not -1, and still no
    // terminator is written.
    EXPECT_EQ(crt::_snprintf(empty, 0, "%s", ""), 0);
    EXPECT_EQ(empty[0], '#');
}

TEST(Crt, CaseFunctionsAreAsciiOnly)
{
    EXPECT_EQ(crt::stricmp("Data\\Bips", "DATA\\bips"), 0);
    EXPECT_LT(crt::stricmp("abc", "ABD"), 0);
    EXPECT_GT(crt::stricmp("abc", "AB"), 0);
    EXPECT_LT(crt::stricmp("[", "a"), 0); // compared lower-cased: '[' (0x5B) < 'a'
    EXPECT_EQ(crt::strnicmp("OVERRIDE4", "override", 8), 0);
    EXPECT_NE(crt::strnicmp("OVERRIDE4", "override", 9), 0);
    // 0xC9 and 0xE9 differ by 0x20 just as an ASCII letter pair does, so folding by that bit alone
    // would change them.
    char text[] = "MiXeD \xC9t\xE9";
    EXPECT_STREQ(crt::strlwr(text), "mixed \xC9t\xE9");
    EXPECT_STREQ(crt::strupr(text), "MIXED \xC9T\xE9");
}

TEST(Crt, FloatToIntGivesTheIndefiniteValueOutOfRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        double value;
        int32_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e20, INT32_MIN},
        {double(nan), INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
    };
    // The fraction is dropped before the range counts: -2147483648.9 truncates to a value that
    // fits, while -2147483649.0 does not; both read INT32_MIN.
    for (const Case& c : cases)
        EXPECT_EQ(crt::DoubleToInt(c.value), c.expected) << c.value;
    EXPECT_EQ(crt::FloatToInt(nan), INT32_MIN);
    EXPECT_EQ(crt::FloatToInt(3e9f), INT32_MIN);
    EXPECT_EQ(crt::FloatToInt(-7.5f), -7);
}

TEST(Crt, NumbersParseInTheCLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The copy is needed because a later setlocale call may overwrite the string that the earlier
    // call returned.
    std::string saved = previous ? previous : "C";
    bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // German writes the decimal point as a comma, so a parser that followed the locale would stop
    // at the '.' and answer 1.
    EXPECT_DOUBLE_EQ(crt::atof(" 1.5e2xyz"), 150.0);
    EXPECT_DOUBLE_EQ(crt::atof("-0.25"), -0.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "no German locale installed; atof checked in the current locale only";

    EXPECT_EQ(crt::atoi("  -42abc"), -42);
    EXPECT_EQ(crt::atoi("+7"), 7);
    EXPECT_EQ(crt::atoi("abc"), 0);
    // Values beyond the int range saturate at the nearer limit instead of wrapping.
    EXPECT_EQ(crt::atoi("99999999999"), INT32_MAX);
    EXPECT_EQ(crt::atoi("-99999999999"), INT32_MIN);
}

TEST(Crt, FloatsParseInTheCLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(crt::atof_float(" 1.5e2xyz"), 150.0f);
    EXPECT_EQ(crt::atof_float("-0.1"), -0.1f);
    EXPECT_EQ(crt::atof_float("abc"), 0.0f);
    EXPECT_EQ(crt::atof_float(nullptr), 0.0f);
    std::setlocale(LC_NUMERIC, saved.c_str());
}
