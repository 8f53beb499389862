/*
 * Turns platform performance-counter readings into microseconds or milliseconds. Both CQorTimer
 * constructors go through Init, which settles the divisor once; counter readings then pass through
 * CountsToMicroseconds, while a clock without a counter scales the tick count. CMillisecondClock
 * instead takes its frequency and origin at the first Now after construction or Reset.
 */
#include "base/qortimer.h"

#include "platform/win32/system.h"

CQorTimer::CQorTimer()
{
    LARGE_INTEGER frequency;
    frequency.QuadPart = 0;
    if (!QueryPerformanceFrequency(&frequency))
        frequency.QuadPart = 0;
    Init(frequency.QuadPart);
}

CQorTimer::CQorTimer(int64_t frequency)
{
    Init(frequency);
}

void CQorTimer::Init(int64_t frequency)
{
    if (frequency <= 0)
    {
        m_bHasCounter = 0;
        return;
    }
    m_bHasCounter = 1;
    m_nFrequency = frequency;
    m_nCountsPerMicrosecond = static_cast<uint64_t>(frequency) / 1000000u;
    // At 10,000,000 counts per second the integer quotient is 10, so the double divisor 10.0 is
    // used; at 3,000,000,000 it is 3000 and integer division stays.
    if (m_nCountsPerMicrosecond < 200)
    {
        // Too coarse for an integer divisor: the rounding would be a large share of each microsecond.
        m_bFloatDivisor = 1;
        m_fCountsPerMicrosecond = static_cast<double>(frequency) * 0.000001;
    }
}

uint64_t CQorTimer::CountsToMicroseconds(int64_t counts) const
{
    if (!m_bHasCounter)
        return static_cast<uint64_t>(counts) * 1000u;
    if (counts < 0)
        counts = 0;
    if (m_bFloatDivisor)
        return static_cast<uint64_t>(static_cast<double>(counts) / m_fCountsPerMicrosecond);
    return static_cast<uint64_t>(counts) / m_nCountsPerMicrosecond;
}

uint64_t CQorTimer::GetMicroseconds() const
{
    if (!m_bHasCounter)
        return static_cast<uint64_t>(GetTickCount()) * 1000u;
    LARGE_INTEGER counter;
    counter.QuadPart = 0;
    QueryPerformanceCounter(&counter);
    return CountsToMicroseconds(counter.QuadPart);
}

uint32_t CMillisecondClock::Now()
{
    if (!m_bStarted)
    {
        m_bStarted = true;
        LARGE_INTEGER frequency, origin;
        m_bHasCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 &&
                        QueryPerformanceCounter(&origin);
        m_nFrequency = m_bHasCounter ? frequency.QuadPart : 0;
        m_nOrigin = m_bHasCounter ? origin.QuadPart : 0;
    }
    LARGE_INTEGER now;
    if (!m_bHasCounter || !QueryPerformanceCounter(&now))
        return GetTickCount();
    // Split so that the multiplication cannot overflow on a long run.
    const uint64_t counts = static_cast<uint64_t>(now.QuadPart - m_nOrigin);
    const uint64_t frequency = static_cast<uint64_t>(m_nFrequency);
    // At 10,000,000 counts per second, 25,000,000 counts give 2 whole seconds as 2000 plus a
    // remainder of 5,000,000 as 500, so 2500.
    return static_cast<uint32_t>(counts / frequency * 1000 + counts % frequency * 1000 / frequency);
}
