// CQorTimer: the microsecond clock used for time budgets and frame timing; CMillisecondClock: the millisecond
// clock of frame pacing and the frame-rate counter.
#pragma once

#include <cstdint>

// Converts the platform's performance counter to microseconds. A fast counter (at least 200 counts per
// microsecond) is divided as an integer; a slower one through a double divisor; without a counter the
// tick count × 1000 is used.
class CQorTimer
{
public:
    // Asks the platform for the counter frequency.
    CQorTimer();
    // A clock over a counter of the given frequency in counts per second (0: no counter). Lets a slow
    // counter be modelled without the platform having one.
    explicit CQorTimer(int64_t frequency);

    // Microseconds since an arbitrary origin.
    uint64_t GetMicroseconds() const;

    // Microseconds of a counter value at this clock's frequency (no counter: `counts` is taken as ticks
    // in milliseconds).
    uint64_t CountsToMicroseconds(int64_t counts) const;

    int32_t m_bHasCounter = 0;
    int32_t m_bFloatDivisor = 0;
    int64_t m_nFrequency = 0;
    uint64_t m_nCountsPerMicrosecond = 0;
    double m_fCountsPerMicrosecond = 0.0;

private:
    void Init(int64_t frequency);
};

// Milliseconds since the first reading, from the performance counter (the tick count where the platform has
// no counter). 32 bits, so it wraps after 49.7 days; readers compare differences.
class CMillisecondClock
{
public:
    uint32_t Now();
    // The next reading starts a new origin.
    void Reset() { m_bStarted = false; }

private:
    bool m_bStarted = false;
    bool m_bHasCounter = false;
    int64_t m_nOrigin = 0;
    int64_t m_nFrequency = 0;
};
