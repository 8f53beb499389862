/*
 * Tests the CRC functions, the base services object, the assert and warning output and the
 * microsecond timer. Where a test depends on time, a manual clock is installed before the object
 * is built, so seeds and elapsed times can be compared exactly. Message boxes and debug text are
 * caught by hooks instead of reaching the screen. Clock and hooks are process-wide, so each test
 * withdraws its own before it ends.
 */
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "platform/win32/system.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace
{

using vesktest::BoxCapture;

// Installs a manual clock for one test.
class ScopedManualClock
{
public:
    // The platform keeps a pointer to the member. It is set after m_clock is constructed and
    // cleared before m_clock is destroyed, so it never dangles.
    ScopedManualClock() { SetPlatformClock(&m_clock); }
    ~ScopedManualClock() { SetPlatformClock(nullptr); }
    CManualClock m_clock;
};

// The table is the usual reflected CRC-32 one, but CrcText starts from 0 and doesn't invert the
// result. That is why empty text gives 0 and "abc" gives 0xCA6598D0 instead of the common
// 0x352441C2.
TEST(Crc, KnownValues)
{
    // Has to run before the table is read.
    BuildCrcTable();
    const uint32_t* table = GetCrcTable();
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);

    EXPECT_EQ(CrcText("abc", 3), 0xCA6598D0u);
    EXPECT_EQ(CrcText("abc", 2), CrcText("ab", 2));
    EXPECT_NE(CrcText("abc", 2), CrcText("abc", 3));
    // The length is compared unsigned, and the text ends at its first NUL.
    EXPECT_EQ(CrcText("abc", 0xFFFFFFFFu), 0xCA6598D0u);
    EXPECT_EQ(CrcText("abc\0def", 7), 0xCA6598D0u);
    EXPECT_EQ(CrcText("", 10), 0u);
    EXPECT_EQ(CrcText("abc", 0), 0u);
    EXPECT_EQ(CrcText(nullptr, 10), 0u);
}

// Each draw sets seed = seed * 22695477 + 1 and returns bits 16 to 30 of the new seed. From 0 the
// seed becomes 1 and the draw is 0; next it is 22695478, and 22695478 >> 16 is 346.
TEST(QorBase, RandomGenerator)
{
    CQorTlkTable table;
    CQorBase base(&table);
    base.m_nRandomSeed = 0;
    EXPECT_EQ(base.Random(), 0);
    EXPECT_EQ(base.m_nRandomSeed, 1u);
    EXPECT_EQ(base.Random(), 346);
    EXPECT_EQ(base.m_nRandomSeed, 22695478u);

    // The seed wraps modulo 2^32 and draws stay within 15 bits.
    base.m_nRandomSeed = 0xFFFFFFFFu;
    int32_t draw = base.Random();
    EXPECT_EQ(base.m_nRandomSeed, 0xFFFFFFFFu * 22695477u + 1u);
    EXPECT_EQ(draw, static_cast<int32_t>((base.m_nRandomSeed >> 16) & 0x7FFF));
    for (int i = 0; i < 1000; i++)
    {
        draw = base.Random();
        EXPECT_GE(draw, 0);
        EXPECT_LE(draw, 32767);
    }
}

// The manual clock stands still, so the tick count read in the constructor equals the one read by
// the check. The talk table is a local here and must survive the delete, while the global pointer
// is cleared by it.
TEST(QorBase, ConstructionSeedsFromTheTickCountAndOwnsItsParts)
{
    ScopedManualClock clock;
    clock.m_clock.m_nNow = 123456789000000ull;
    CQorTlkTable table;
    CQorBase* base = new CQorBase(&table);
    g_pQorBase = base;
    EXPECT_EQ(base->m_nRandomSeed, GetTickCount());
    EXPECT_NE(base->GetTimer(), nullptr);
    EXPECT_NE(base->GetDebug(), nullptr);
    EXPECT_NE(base->GetAliasList(), nullptr);
    EXPECT_EQ(base->GetTlkTable(), &table);
    // Types and extensions are parallel arrays: index 29 holds 2017 in one and "2da" in the other.
    // The last of the 101 entries is the -1 end marker.
    EXPECT_EQ(base->m_nResTypeCount, 101);
    EXPECT_EQ(base->m_pResTypes[100], -1);
    EXPECT_EQ(base->m_pResTypes[29], 2017);
    EXPECT_STREQ(base->m_pResTypeExtensions[29].CStr(), "2da");
    delete base;
    EXPECT_EQ(g_pQorBase, nullptr);
}

// An assert reports and then returns to its caller. A null message leaves out the whole
// "Programmer says" part.
TEST(QorDebug, AssertShowsTheQorAssertBoxAndReturns)
{
    BoxCapture boxes;
    QorAssert(12, "src/base/thing.cpp", "CThing::Do() Bad thing");
    QorAssert(34, "src/base/other.cpp", nullptr);
    CQorDebug debug;
    debug.Assert(56, "file.cpp", "via the sink");

    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.AssertCount(), 3);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Qor Assert");
    EXPECT_EQ(boxes.Boxes()[0].type, unsigned(MB_SYSTEMMODAL | MB_ICONERROR));
    EXPECT_EQ(boxes.Boxes()[0].text, "An Assertion failed in src/base/thing.cpp\n\nLine number 12 "
                                     "\n\nProgrammer says: CThing::Do() Bad thing");
    EXPECT_EQ(boxes.Boxes()[1].text, "An Assertion failed in src/base/other.cpp\n\nLine number 34");
    EXPECT_NE(boxes.Boxes()[2].text.find("via the sink"), std::string::npos);

    // The macro fires when its condition is true, the reverse of the standard assert, so only the
    // second line raises the count from 3 to 4.
    QOR_ASSERT_IF(false, "not shown");
    QOR_ASSERT_IF(true, "shown");
    EXPECT_EQ(boxes.AssertCount(), 4);
}

TEST(QorDebug, WarningsAndTheLogAreSilent)
{
    BoxCapture boxes;
    std::string output;
    SetDebugOutputHook([&](const char* text) { output += text; });
    QOR_WARNING("CThing::Do() nothing to see");
    QOR_WARNING_F("String (%s) passed into CResRef is being truncated", "x");
    QorLog("%d lines", 3);
    CQorDebug debug;
    debug.Warning(1, "f.cpp", "quiet");
    debug.Log("%s", "quiet");
    // The hook refers to the local string, so it is removed before that string goes out of scope.
    SetDebugOutputHook(nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
    // With warnings enabled the text may reach the debug output, so silence there is required only
    // when they are off.
    if (!QorWarningsEnabled())
    {
        EXPECT_TRUE(output.empty());
    }
}

TEST(QorDebug, TimeStampedText)
{
    CQorDebug debug;
    const std::regex stamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]");
    CQorString bare = debug.TimeStampedText(CQorString());
    // Three-letter day and month, two-digit day and the time, with three spaces, make 19
    // characters; there is no year. The message follows with no separator, so " saved" brings its
    // own space and gives 25.
    EXPECT_EQ(bare.GetLength(), 19);
    EXPECT_TRUE(std::regex_match(bare.CStr(), stamp)) << bare.CStr();

    CQorString withMessage = debug.TimeStampedText(CQorString(" saved"));
    EXPECT_EQ(withMessage.GetLength(), 25);
    EXPECT_STREQ(withMessage.CStr() + 19, " saved");
}

// The advance is a whole number of microseconds, so the truncated remainder is the same in both
// readings and the difference is exactly 1500.
TEST(QorTimer, IntegerPathOverTheFastCounter)
{
    ScopedManualClock clock;
    CQorTimer timer;
    ASSERT_EQ(timer.m_bHasCounter, 1);
    EXPECT_EQ(timer.m_bFloatDivisor, 0);
    EXPECT_GE(timer.m_nCountsPerMicrosecond, 200u);

    uint64_t start = timer.GetMicroseconds();
    clock.m_clock.AdvanceMicroseconds(1500);
    EXPECT_EQ(timer.GetMicroseconds() - start, 1500u);
}

// The limit is 200 counts per microsecond: 200000000 / 1000000 is exactly 200 and takes the
// integer divisor, one count per second less takes the float one. At 1000 counts per microsecond,
// 2500 counts are 2.5, cut to 2.
TEST(QorTimer, SlowCountersUseTheFloatDivisor)
{
    struct Case
    {
        int64_t frequency;
        int32_t floatDivisor;
        int64_t counts;
        uint64_t microseconds;
    };
    const Case cases[] = {
        {3579545, 1, 3579545 * 4, 4000000}, // the old ACPI timer rate: 3.58 counts per microsecond
        {199999999, 1, 199999999, 1000000}, // just below 200 counts per microsecond
        {200000000, 0, 200000000, 1000000}, // exactly 200: the integer divisor
        {1000000000, 0, 2500, 2},           // integer division truncates
    };
    for (const Case& c : cases)
    {
        CQorTimer timer(c.frequency);
        EXPECT_EQ(timer.m_bHasCounter, 1);
        EXPECT_EQ(timer.m_bFloatDivisor, c.floatDivisor) << c.frequency;
        uint64_t us = timer.CountsToMicroseconds(c.counts);
        EXPECT_NEAR(static_cast<double>(us), static_cast<double>(c.microseconds), 1.0) << c.frequency;
    }
}

TEST(QorTimer, WithoutACounterTheTickCountIsUsed)
{
    ScopedManualClock clock;
    CQorTimer timer(0);
    EXPECT_EQ(timer.m_bHasCounter, 0);
    // Widened before multiplying, since a 32-bit product would wrap after 4294967 milliseconds,
    // about 72 minutes.
    EXPECT_EQ(timer.GetMicroseconds(), uint64_t(GetTickCount()) * 1000u);
    clock.m_clock.AdvanceMilliseconds(7);
    EXPECT_EQ(timer.GetMicroseconds(), uint64_t(GetTickCount()) * 1000u);
}

} // namespace
