#include "objects/worldtimer.h"

#include "base/qorbase.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

constexpr uint32_t kDay = 0x61C46800u; // the calendar's day in milliseconds
constexpr uint32_t kHour = 3600000u;
constexpr uint32_t kMinute = 60000u;

// Base services over a manual clock, so the timers under test advance only when the test says so.
class WorldTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPlatformClock(&m_clock);
        m_pBase = new CQorBase(nullptr);
        g_pQorBase = m_pBase;
    }
    void TearDown() override
    {
        delete m_pBase;
        g_pQorBase = nullptr;
        SetPlatformClock(nullptr);
    }

    // Lets `ms` of clock time pass and updates the timer unscaled.
    void Run(CWorldTimer& timer, uint64_t ms)
    {
        m_clock.AdvanceMilliseconds(ms);
        timer.Update(1.0f);
    }

    static void ExpectTime(const CWorldTimer& timer, uint32_t day, uint32_t ms)
    {
        uint32_t nowDay = 0xDEADu;
        uint32_t nowMs = 0xDEADu;
        timer.GetWorldTime(nowDay, nowMs);
        EXPECT_EQ(nowDay, day);
        EXPECT_EQ(nowMs, ms);
    }

    CManualClock m_clock;
    CQorBase* m_pBase = nullptr;
};

TEST_F(WorldTimerTest, NewTimerReadsDayZeroMidnight)
{
    m_clock.m_nNow = 123456789000ull;
    CWorldTimer timer;
    ExpectTime(timer, 0, 0);
    EXPECT_EQ(timer.GetHour(), 0u);
    EXPECT_EQ(timer.GetMinute(), 0u);
    EXPECT_EQ(timer.GetSecond(), 0u);
    EXPECT_EQ(timer.GetMillisecond(), 0u);
    EXPECT_EQ(timer.GetTime(), 123456789u);
    EXPECT_EQ(timer.GetTimeDelta(), 0u);
    EXPECT_EQ(timer.m_nMsPerDay, kDay);
    EXPECT_EQ(timer.m_nMinutesPerHour, 60u);

    // The calendar follows the counter: 1 h 2 min 3.004 s later.
    Run(timer, kHour + 2 * kMinute + 3004);
    EXPECT_EQ(timer.GetHour(), 1u);
    EXPECT_EQ(timer.GetMinute(), 2u);
    EXPECT_EQ(timer.GetSecond(), 3u);
    EXPECT_EQ(timer.GetMillisecond(), 4u);
}

TEST_F(WorldTimerTest, UpdateScalesTheClockAdvance)
{
    struct Case
    {
        float scale;
        uint64_t clockUs;
        uint64_t advanceUs;
    } const cases[] = {
        {1.0f, 40000, 40000},
        {1.0f, 12345, 12345},
        {0.5f, 40000, 20000},
        {0.25f, 40001, 10000},
        {2.0f, 40000, 80000},
        {0.0f, 40000, 0},
        // A negative or undefined scale stands still instead of wrapping the counter.
        {-1.0f, 40000, 0},
        {std::numeric_limits<float>::quiet_NaN(), 40000, 0},
        // 1000 days of microseconds at half speed: exact, where the plain product would overflow.
        {0.5f, 1000ull * 86400 * 1000000, 500ull * 86400 * 1000000},
    };
    for (const Case& c : cases)
    {
        CWorldTimer timer;
        uint64_t before = timer.GetTime();
        m_clock.AdvanceMicroseconds(c.clockUs);
        timer.Update(c.scale);
        EXPECT_EQ(timer.GetTime() - before, c.advanceUs) << "scale " << c.scale << " over " << c.clockUs;
        EXPECT_EQ(timer.GetTimeDelta(), c.advanceUs);
        EXPECT_EQ(timer.m_nLastSample, m_clock.m_nNow / 1000u);
    }
}

TEST_F(WorldTimerTest, FixedStepIgnoresTheClock)
{
    CWorldTimer timer;
    uint64_t sample = timer.m_nLastSample;
    timer.m_bFixedStep = 1;
    timer.m_nFixedStepRate = 30;
    m_clock.AdvanceMilliseconds(500);
    timer.Update(0.5f);
    EXPECT_EQ(timer.GetTimeDelta(), 33333u);
    EXPECT_EQ(timer.m_nLastSample, sample);

    // No rate: no step (and no division by zero).
    timer.m_nFixedStepRate = 0;
    timer.Update(1.0f);
    EXPECT_EQ(timer.GetTimeDelta(), 0u);
    timer.m_nFixedStepRate = -5;
    timer.Update(1.0f);
    EXPECT_EQ(timer.GetTimeDelta(), 0u);
}

TEST_F(WorldTimerTest, CalendarAndTimeOfDayConversions)
{
    struct DateCase
    {
        uint32_t year, month, day, days;
    } const dates[] = {
        {2, 3, 5, 761},       {0, 0, 28, 28},   {0, 12, 5, 5},    {0, 3, 29, 84},
        {1400, 0, 0, 470400}, {1401, 1, 1, 29}, {0, 11, 27, 335},
    };
    for (const DateCase& c : dates)
        EXPECT_EQ(CWorldTimer::CalendarToDays(c.year, c.month, c.day), c.days)
            << c.year << "/" << c.month << "/" << c.day;

    CWorldTimer timer;
    struct TodCase
    {
        uint32_t h, m, s, ms, result;
    } const times[] = {
        {1, 2, 3, 4, kHour + 2 * kMinute + 3004},
        {0, 60, 60, 5, 5},
        {10001, 0, 0, 7, 7},
        {0, 0, 0, 2500, 2500},
        // The 32-bit wrap of 10,000 hours is exactly the calendar's day length.
        {10000, 0, 0, 0, kDay},
    };
    for (const TodCase& c : times)
        EXPECT_EQ(timer.TimeOfDayToMs(c.h, c.m, c.s, c.ms), c.result) << c.h << ":" << c.m << ":" << c.s;
}

TEST_F(WorldTimerTest, AddWorldTimesCarriesIntoDays)
{
    CWorldTimer timer;
    struct Case
    {
        uint32_t day1, ms1, days2, ms2;
        int32_t result;
        uint32_t day, ms;
    } const cases[] = {
        {3, 1000, 2, 500, 0, 5, 1500},
        {3, kDay - 1, 0, 1, 0, 4, 0},
        {3, kDay - 1, 1, kDay - 1, 0, 5, kDay - 2},
        {3, kDay / 2, 0, kDay / 2, 0, 4, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {3, kDay, 0, 1, -2, 77, 77},
        {3, 1, 0, kDay, -2, 77, 77},
        {3, 1, 0, 0xFFFFFFFFu, -2, 77, 77},
    };
    for (const Case& c : cases)
    {
        uint32_t day = 77;
        uint32_t ms = 77;
        EXPECT_EQ(timer.AddWorldTimes(c.day1, c.ms1, c.days2, c.ms2, day, ms), c.result)
            << c.day1 << "," << c.ms1 << " + " << c.days2 << "," << c.ms2;
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(ms, c.ms);
    }
}

TEST_F(WorldTimerTest, CompareAndSubtractWorldTimes)
{
    CWorldTimer timer;
    struct CompareCase
    {
        uint32_t day1, ms1, day2, ms2;
        int32_t result;
    } const compares[] = {
        {5, 0, 4, kDay - 1, 1},
        {4, kDay - 1, 5, 0, -1},
        {5, 10, 5, 9, 1},
        {5, 9, 5, 10, -1},
        {5, 10, 5, 10, 0},
        {5, kDay, 5, 0, -2},
        {5, 0, 5, kDay, -2},
        // Days compare unsigned: a capped far-future day stays later than any present one.
        {0x7FFFFFFFu + 100u, 0, 100, 0, 1},
    };
    for (const CompareCase& c : compares)
        EXPECT_EQ(timer.CompareWorldTimes(c.day1, c.ms1, c.day2, c.ms2), c.result)
            << c.day1 << "," << c.ms1 << " vs " << c.day2 << "," << c.ms2;

    struct SubtractCase
    {
        uint32_t day1, ms1, day2, ms2;
        int32_t result;
        uint32_t days, ms;
    } const subtracts[] = {
        {7, 500, 7, 500, 0, 0, 0},
        {9, 800, 7, 500, 0, 2, 300},
        {9, 100, 7, 500, 0, 1, kDay - 400},
        {7, 500, 7, 501, -2, 0, 0},
        {7, 500, 8, 0, -2, 0, 0},
        // An invalid millisecond is refused, not turned into an arbitrary difference.
        {9, kDay, 7, 500, -2, 0, 0},
        {9, 100, 7, 0xFFFFFFFFu, -2, 0, 0},
    };
    for (const SubtractCase& c : subtracts)
    {
        uint32_t days = 77;
        uint32_t ms = 77;
        EXPECT_EQ(timer.SubtractWorldTimes(c.day1, c.ms1, c.day2, c.ms2, days, ms), c.result)
            << c.day1 << "," << c.ms1 << " - " << c.day2 << "," << c.ms2;
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(ms, c.ms);
    }
}

TEST_F(WorldTimerTest, SetCalendarMovesTheOrigin)
{
    CWorldTimer timer;
    m_clock.AdvanceMicroseconds(5000);
    timer.SetCalendar(3, 1000, false);
    EXPECT_EQ(timer.GetTimeDelta(), 0u);
    ExpectTime(timer, 3, 1000);
    // The 5 ms that passed before it without an Update are counted by the next one.
    Run(timer, 2 * kHour);
    ExpectTime(timer, 3, 1000 + 2 * kHour + 5);

    // Updating first counts the clock's advance, then the present reads the new time.
    m_clock.AdvanceMicroseconds(5000);
    timer.SetCalendar(20, 42, true);
    EXPECT_EQ(timer.GetTimeDelta(), 5000u);
    ExpectTime(timer, 20, 42);

    // A millisecond past the day carries into the day number.
    timer.SetCalendar(20, kDay + 42, false);
    ExpectTime(timer, 21, 42);
}

TEST_F(WorldTimerTest, LateTimesOfTheLongDayReadCorrectly)
{
    // Set near the end of a day, then run 1.2e9 ms (333 hours): the 32-bit sum of the origin and the
    // counter would pass the point where it reads as negative.
    CWorldTimer timer;
    timer.SetCalendar(5, kDay - 1, false);
    Run(timer, 1200000000u);
    ExpectTime(timer, 6, 1200000000u - 1);

    // Running past the calendar's day rolls the day over.
    CWorldTimer fresh;
    Run(fresh, kDay + 250);
    ExpectTime(fresh, 1, 250);
}

TEST_F(WorldTimerTest, FreezingHoldsTheCalendarAndSkipsThePausedSpan)
{
    CWorldTimer timer;
    timer.SetCalendar(4, 8 * kHour, false);
    timer.FreezeCalendar();
    ExpectTime(timer, 4, 8 * kHour);

    // Even an Update while frozen does not move the reading.
    Run(timer, 30 * kMinute);
    ExpectTime(timer, 4, 8 * kHour);
    timer.FreezeCalendar(); // a second freeze keeps the first frozen time
    m_clock.AdvanceMilliseconds(kHour);
    timer.UnfreezeCalendar();
    ExpectTime(timer, 4, 8 * kHour);
    EXPECT_EQ(timer.m_nLastSample, m_clock.m_nNow / 1000u);

    Run(timer, 10 * kMinute);
    ExpectTime(timer, 4, 8 * kHour + 10 * kMinute);
    timer.UnfreezeCalendar(); // not frozen: nothing
    ExpectTime(timer, 4, 8 * kHour + 10 * kMinute);
}

TEST_F(WorldTimerTest, CalendarSetWhileFrozenSurvivesUnfreezing)
{
    CWorldTimer timer;
    timer.FreezeCalendar();
    timer.SetCalendar(12, 9 * kHour, false);
    ExpectTime(timer, 12, 9 * kHour);
    timer.SetTimeOfDay(10, 0, 0, 0);
    ExpectTime(timer, 12, 10 * kHour);
    timer.UnfreezeCalendar();
    ExpectTime(timer, 12, 10 * kHour);
    Run(timer, kMinute);
    ExpectTime(timer, 12, 10 * kHour + kMinute);
}

TEST_F(WorldTimerTest, SetTimeOfDayKeepsTheDateOrMovesToTheNextDay)
{
    const uint32_t lastDay = CWorldTimer::CalendarToDays(1400, 11, 27);
    struct Case
    {
        uint32_t day, ms;
        int32_t h, m, s, milli;
        uint32_t expectDay, expectMs;
    } const cases[] = {
        {10, 8 * kHour, 5, 0, 0, 0, 11, 5 * kHour},
        {10, 3 * kHour, 5, 0, 0, 0, 10, 5 * kHour},
        {10, 5 * kHour, 5, 0, 0, 0, 10, 5 * kHour},
        {10, 5 * kHour + 1, 5, 0, 0, 0, 11, 5 * kHour},
        // Month and year ends: day 27 of a month rolls to day 0 of the next.
        {27, 8 * kHour, 5, 0, 0, 0, 28, 5 * kHour},
        {335, 8 * kHour, 5, 0, 0, 0, 336, 5 * kHour},
        // Carries between the fields.
        {10, 0, 1, 59, 59, 1500, 10, 2 * kHour + 500},
        {10, 0, 0, 150, 0, 0, 10, 2 * kHour + 30 * kMinute},
        {10, 0, 0, 0, 3599, 999, 10, kHour - 1},
        // 10,001 hours are a day of their own, whatever the present time of day.
        {10, 8 * kHour, 10001, 0, 0, 0, 11, 0},
        {10, 8 * kHour, 10000, 60, 0, 0, 11, 0},
        // Ignored: a negative argument, or a date past year 1400 (a one-day carry from the last day
        // reaches day 28 of its month, still in year 1400).
        {10, 8 * kHour, -1, 0, 0, 0, 10, 8 * kHour},
        {10, 8 * kHour, 5, 0, 0, -1, 10, 8 * kHour},
        {lastDay, 8 * kHour, 20002, 0, 0, 0, lastDay, 8 * kHour},
        {lastDay, 8 * kHour, 5, 0, 0, 0, lastDay + 1, 5 * kHour},
        {lastDay, 3 * kHour, 5, 0, 0, 0, lastDay, 5 * kHour},
    };
    for (const Case& c : cases)
    {
        CWorldTimer timer;
        timer.SetCalendar(c.day, c.ms, false);
        timer.SetTimeOfDay(c.h, c.m, c.s, c.milli);
        SCOPED_TRACE(::testing::Message() << "day " << c.day << " ms " << c.ms << " set " << c.h << ":" << c.m
                                          << ":" << c.s << "." << c.milli);
        ExpectTime(timer, c.expectDay, c.expectMs);
    }
}

TEST_F(WorldTimerTest, PartsOfTheDayFollowTheHour)
{
    CWorldTimer timer;
    for (uint32_t hour = 0; hour < 30; hour++)
    {
        timer.SetCalendar(0, hour * kHour + 59 * kMinute, false);
        ASSERT_EQ(timer.GetHour(), hour);
        bool night = hour >= 18 || hour < 6;
        EXPECT_EQ(timer.IsNight(), night) << hour;
        EXPECT_EQ(timer.IsDawn(), hour == 6) << hour;
        EXPECT_EQ(timer.IsDusk(), hour == 17) << hour;
        EXPECT_EQ(timer.IsDay(), hour >= 7 && hour <= 16) << hour;
    }
    // The long day keeps going past hour 23, and stays night.
    timer.SetCalendar(0, kDay - 1, false);
    EXPECT_EQ(timer.GetHour(), 455u);
    EXPECT_TRUE(timer.IsNight());
}

TEST_F(WorldTimerTest, SpansInSecondsSplitByTheCalendarsDay)
{
    CWorldTimer timer;
    struct Case
    {
        float seconds;
        int32_t days, ms;
    } const cases[] = {
        {90.25f, 0, 90250},
        {0.0f, 0, 0},
        {6.0f, 0, 6000},
        {-3.0f, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        // 500 hours: one calendar day and 44.4 hours over.
        {1800000.0f, 1, 159738368},
        {72000000.0f, 43, 1468749824},
        {std::numeric_limits<float>::infinity(), 0x7FFFFFFF, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(timer.GetDaysFromSeconds(c.seconds), c.days) << c.seconds;
        EXPECT_EQ(timer.GetTimeOfDayFromSeconds(c.seconds), c.ms) << c.seconds;
    }

    // Any span splits into a valid world-time offset: whole days and a rest below the day.
    const float spans[] = {1640261.5f, 1640262.0f, 3.0e7f, 1.0e10f, 3.4028235e38f};
    for (float seconds : spans)
    {
        int32_t days = timer.GetDaysFromSeconds(seconds);
        int32_t ms = timer.GetTimeOfDayFromSeconds(seconds);
        EXPECT_GE(ms, 0) << seconds;
        EXPECT_LT(uint32_t(ms), kDay) << seconds;
        if (seconds < 1.0e10f)
            EXPECT_EQ(double(days) * kDay + ms, std::floor(double(seconds) * 1000.0)) << seconds;
        else
            EXPECT_GT(days, 0) << seconds;
    }

    // A span of 500 hours is accepted as a due time.
    timer.SetCalendar(3, 20 * kHour, false);
    uint32_t day = 0;
    uint32_t ms = 0;
    uint32_t nowDay = 0;
    uint32_t nowMs = 0;
    timer.GetWorldTime(nowDay, nowMs);
    ASSERT_EQ(timer.AddWorldTimes(nowDay, nowMs, uint32_t(timer.GetDaysFromSeconds(1800000.0f)),
                                  uint32_t(timer.GetTimeOfDayFromSeconds(1800000.0f)), day, ms),
              0);
    EXPECT_EQ(day, 4u);
    EXPECT_EQ(ms, 20 * kHour + 500 * kHour - kDay);
}

TEST_F(WorldTimerTest, AdvanceWorldCalendarMovesTheFocusCalendar)
{
    const uint64_t hourUs = uint64_t(kHour) * 1000u;
    const uint64_t dayUs = uint64_t(kDay) * 1000u;
    struct Case
    {
        float factor;
        uint64_t duration;
        uint32_t day, ms;
    } const cases[] = {
        {1.0f, hourUs, 2, 9 * kHour},
        {0.5f, hourUs, 2, 8 * kHour + 30 * kMinute},
        {0.25f, 0, 2, 8 * kHour},
        // Forty days at half speed: the scaling must not overflow.
        {0.5f, 40 * dayUs, 22, 8 * kHour},
        {1.0f, 20 * dayUs, 22, 8 * kHour},
    };
    for (const Case& c : cases)
    {
        CWorldTimer focus;
        focus.SetCalendar(2, 8 * kHour, false);
        uint64_t before = focus.GetTime();
        AdvanceWorldCalendar(&focus, c.factor, c.duration, 0);
        SCOPED_TRACE(::testing::Message() << "factor " << c.factor << " duration " << c.duration);
        ExpectTime(focus, c.day, c.ms);
        EXPECT_EQ(focus.GetTime(), before);
    }

    // With the update flag the counter catches up with the clock first.
    CWorldTimer focus;
    m_clock.AdvanceMicroseconds(700);
    AdvanceWorldCalendar(&focus, 1.0f, hourUs, 1);
    EXPECT_EQ(focus.GetTimeDelta(), 700u);
    ExpectTime(focus, 0, kHour);

    AdvanceWorldCalendar(nullptr, 1.0f, hourUs, 0);
}

} // namespace
