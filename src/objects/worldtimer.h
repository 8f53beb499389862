// CWorldTimer: the game's clock and calendar.
#pragma once

#include <cstdint>

// CWorldTimer is responsible for one of the application's clocks (real-time, game, focus-scaled): a
// 64-bit microsecond counter advanced from the base library's clock once a frame, optionally scaled or in
// fixed steps, and a calendar that reads the counter as a world time (day number, millisecond of the
// day). World times are what timed entries, effects and AI events are due at; a millisecond value at or
// above m_nMsPerDay is not a valid world time and the pair operations refuse it with -2.
//
// A day number is year * 336 + month * 28 + day of month: 12 months of 28 days, years 0 to 1400.
class CWorldTimer
{
public:
    // Starts at the base clock's present microseconds, with the calendar reading day 0, 00:00:00.000.
    CWorldTimer();

    // Called once a frame while the calendar is not frozen. The clock's advance since the last call is
    // multiplied by `scale` (1.0 exactly: unscaled); in fixed-step mode the counter moves by one step.
    void Update(float scale);
    // Elapsed microseconds.
    uint64_t GetTime() const { return m_nTime; }
    // The advance of the last Update; 0 before the first.
    uint64_t GetTimeDelta() const { return m_nTime - m_nPrevTime; }

    // Day number of a date; a year above 1400, a month of 12 or more, or a day of 29 or more adds 0.
    static uint32_t CalendarToDays(uint32_t year, uint32_t month, uint32_t day);
    // Milliseconds of a time of day, in 32-bit arithmetic (hours above 10000, minutes or seconds of 60
    // or more add 0). Hours of 456 or more reach past the calendar's day; above 1193 they wrap.
    uint32_t TimeOfDayToMs(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t ms) const;

    // Makes the present counter read (day, ms), first running Update(1.0) when `updateFirst` is set.
    // Used to restore a saved calendar and by the script commands that move the date.
    void SetCalendar(uint32_t day, uint32_t ms, bool updateFirst);
    // The world time of a counter value (microseconds) on this timer's calendar.
    void ConvertToWorldTime(uint64_t time, uint32_t& day, uint32_t& ms) const;

    // (day, ms) = (day1, ms1) + (days2, ms2) with the milliseconds carried into days. 0, or -2 with the
    // outputs untouched when a millisecond value is not valid.
    int32_t AddWorldTimes(uint32_t day1, uint32_t ms1, uint32_t days2, uint32_t ms2, uint32_t& day,
                          uint32_t& ms) const;
    // 1 when the first time is later, -1 when earlier, 0 when equal; -2 when a millisecond is not valid.
    int32_t CompareWorldTimes(uint32_t day1, uint32_t ms1, uint32_t day2, uint32_t ms2) const;
    // (days, ms) = (day1, ms1) - (day2, ms2), borrowing a day when the milliseconds go below 0. 0, or -2
    // with both outputs 0 when the second time is later or a millisecond value is not valid.
    int32_t SubtractWorldTimes(uint32_t day1, uint32_t ms1, uint32_t day2, uint32_t ms2, uint32_t& days,
                               uint32_t& ms) const;

    // Pausing: while frozen the calendar reads the time at which it froze. The application also stops
    // calling Update meanwhile; unfreezing resamples the clock so the paused span is never counted.
    void FreezeCalendar();
    void UnfreezeCalendar();

    // The present world time: the frozen one while frozen, else the counter's as of the last Update.
    void GetWorldTime(uint32_t& day, uint32_t& ms) const;
    uint32_t GetHour() const;
    uint32_t GetMinute() const;
    uint32_t GetSecond() const;
    uint32_t GetMillisecond() const;

    // A span in seconds split into whole calendar days and the milliseconds of the rest, as added to a
    // world time with AddWorldTimes. A negative span is 0 days and 0 ms; a span too long for the day
    // count is capped at 0x7FFFFFFF days.
    int32_t GetDaysFromSeconds(float seconds) const;
    int32_t GetTimeOfDayFromSeconds(float seconds) const;

    // Keeps the date and sets the time of day, moving to the next day when the new time is earlier than
    // the present one. Ignored for a negative argument or when the date would pass year 1400.
    void SetTimeOfDay(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms);

    bool IsDay() const;   // hours 7 to 16
    bool IsDawn() const;  // hour 6
    bool IsDusk() const;  // hour 17
    bool IsNight() const; // hour 18 or later, or below 6

    // Member order is part of the object's description; keep it.
    int32_t m_bFixedStep = 0;
    // Steps per second in fixed-step mode; each step is 1,000,000 / rate microseconds.
    int32_t m_nFixedStepRate = 0;
    uint64_t m_nTime = 0;
    // The base clock's microseconds at the last clock-driven Update.
    uint64_t m_nLastSample = 0;
    uint64_t m_nPrevTime = 0;
    int32_t m_bFrozen = 0;
    uint32_t m_nFrozenDay = 0;
    uint32_t m_nFrozenMs = 0;
    // Added to the counter's (day, ms) so that the calendar reads what was last set.
    int32_t m_nOriginDay = 0;
    int32_t m_nOriginMs = 0;
    uint32_t m_nMinutesPerHour = 60;
    // 36,000,000 x 1000 truncated to 32 bits, about 455.6 hours. Kept on purpose: saved games carry day
    // numbers and times of day measured in this day, so every calendar operation and the split of spans
    // in seconds use it.
    uint32_t m_nMsPerDay = 0x61C46800u;
    // The 10,000-hour day that the constant above was meant to be. No longer used to split spans: a span
    // split by it would not fit the calendar's day and be refused.
    uint32_t m_nSecondsPerDay = 36000000u;

private:
    // The base clock's microseconds.
    static uint64_t SampleClock();
    // Sets the origin so that the present counter reads (day, ms); a millisecond value past the day is
    // carried into days. While frozen the frozen reading becomes (day, ms) as well, so the change
    // survives unfreezing.
    void SetOrigin(uint32_t day, uint32_t ms);
    // The millisecond of the day that the hour, minute, second and millisecond queries read.
    uint32_t CurrentMs() const;
    // Splits a span in seconds into whole days and remaining milliseconds by m_nMsPerDay.
    void SplitSeconds(float seconds, int32_t& days, int32_t& ms) const;
};

// Moves the focus-scaled timer's calendar forward by `duration` microseconds of game time, so that it
// follows a change of the game timer's calendar. In focus mode the duration is first scaled by the focus
// creature's time factor; pass 1.0 when focus mode is off. `update` is SetCalendar's update-first flag.
void AdvanceWorldCalendar(CWorldTimer* focusTimer, float focusTimeFactor, uint64_t duration, int update);

// `us` x (`scale` x 1,000,000 as an integer) / 1,000,000 without overflowing on long spans. A scale that
// is not above 0 (or is not a number) gives 0.
uint64_t ScaleMicroseconds(uint64_t us, float scale);
