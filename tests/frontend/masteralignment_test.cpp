// The master panel's alignment text: the percent of each side, the clamps with their log lines, and the
// formatter that fills talk-table texts with one number only.
#include "frontend/masteralignment.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The percent falls to 1 on either side of the middle, 127, which itself reports -1. Values below
// 25 or above 230 give the 100 of the nearest end and a log line, while 25 and 230 themselves log
// nothing.
TEST(MasterAlignment, EachSideShowsItsPercentAndOutOfRangeValuesAreClampedWithALogLine)
{
    struct Case
    {
        int32_t alignment;
        int32_t percent;
        const char* log;
    };
    const Case cases[] = {
        {24, 100, "Master.ALIGNMENT: Evil Clamp, stat = 24"},
        {25, 100, nullptr},
        {126, 1, nullptr},
        {127, -1, nullptr},
        {128, 1, nullptr},
        {230, 100, nullptr},
        {231, 100, "Master.ALIGNMENT: Good Clamp, stat = 231"},
        {-5000, 100, "Evil Clamp, stat = -5000"},
    };
    // Static, because the hook is a lambda without captures and could not reach a local string.
    static std::string output;
    SetDebugOutputHook([](const char* text) { output += text; });
    for (const Case& c : cases)
    {
        output.clear();
        int32_t percent = 0;
        MasterAlignmentText(c.alignment, &percent);
        EXPECT_EQ(percent, c.percent) << c.alignment;
        if (c.log)
            EXPECT_NE(output.find(c.log), std::string::npos) << c.alignment << ": " << output;
        else
            EXPECT_EQ(output.find("Clamp"), std::string::npos) << c.alignment << ": " << output;
    }
    // Takes the hook away so that later tests do not write into this string.
    SetDebugOutputHook(nullptr);
}

// The first %d or %i takes the number and %% becomes one percent sign. Everything else stays as
// text, so a second %i remains "%i".
TEST(MasterAlignment, TalkTextsTakeOneIntegerAndNoOtherConversion)
{
    struct Case
    {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"%d%% evil", "42% evil"},
        {"%i and %i", "42 and %i"},
        {"%s %n %x %d", "%s %n %x 42"},
        {"no number", "no number"},
        {"trailing %", "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatTalkTextWithInt(CQorString(c.format), 42).CStr(), c.expected) << c.format;
}

} // namespace
