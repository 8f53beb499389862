#include "objects/worldtimer.h"

#include "base/qorbase.h"
#include "base/qortimer.h"

#include <cmath>
#include <cstdint>

namespace
{
constexpr uint64_t kMicrosecondsPerSecond = 1000000u;
constexpr uint32_t kDaysPerYear = 336;
constexpr uint32_t kDaysPerMonth = 28;
constexpr uint32_t kMonthsPerYear = 12;
constexpr uint32_t kLastYear = 1400;
constexpr int32_t kMaxDays = 0x7FFFFFFF;
} // namespace

uint64_t ScaleMicroseconds(uint64_t us, float scale)
{
    // The plain product `us` x factor overflows 64 bits beyond about eleven calendar days at scale 1;
    // splitting off whole seconds gives the same floor(us x factor / 1,000,000) without overflow.
    double product = double(scale) * 1000000.0;
    if (!(product >= 1.0))
        return 0;
    // A factor this large is no time scale; capping it keeps the arithmetic below in range.
    if (product > 1.0e12)
        product = 1.0e12;
    uint64_t factor = uint64_t(product);
    return (us / kMicrosecondsPerSecond) * factor +
           (us % kMicrosecondsPerSecond) * factor / kMicrosecondsPerSecond;
}

// ---- Counter --------------------------------------------------------------------------------------------

CWorldTimer::CWorldTimer()
{
    uint64_t now = SampleClock();
    m_nTime = now;
    m_nLastSample = now;
    m_nPrevTime = now;
    SetOrigin(0, 0);
}

uint64_t CWorldTimer::SampleClock()
{
    if (g_pQorBase && g_pQorBase->GetTimer())
        return g_pQorBase->GetTimer()->GetMicroseconds();
    // Before the base services exist (or in a tool without them) read the platform clock directly.
    static const CQorTimer fallback;
    return fallback.GetMicroseconds();
}

void CWorldTimer::Update(float scale)
{
    m_nPrevTime = m_nTime;
    if (m_bFixedStep)
    {
        // A rate of 0 or less gives no step rather than a division by zero.
        if (m_nFixedStepRate > 0)
            m_nTime += kMicrosecondsPerSecond / uint64_t(m_nFixedStepRate);
        return;
    }
    uint64_t now = SampleClock();
    uint64_t elapsed = now - m_nLastSample;
    if (scale == 1.0f)
        m_nTime += elapsed;
    else
        m_nTime += ScaleMicroseconds(elapsed, scale);
    m_nLastSample = now;
}

// ---- Calendar -------------------------------------------------------------------------------------------

uint32_t CWorldTimer::CalendarToDays(uint32_t year, uint32_t month, uint32_t day)
{
    uint32_t days = 0;
    if (year <= kLastYear)
        days += year * kDaysPerYear;
    if (month < kMonthsPerYear)
        days += month * kDaysPerMonth;
    if (day <= kDaysPerMonth)
        days += day;
    return days;
}

uint32_t CWorldTimer::TimeOfDayToMs(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t ms) const
{
    // 32-bit on purpose: the calendar's day length is itself this arithmetic's 10,000 hours wrapped.
    uint32_t total = 0;
    if (hours <= 10000)
        total += hours * m_nMinutesPerHour * 60000u;
    if (minutes < 60)
        total += minutes * 60000u;
    if (seconds < 60)
        total += seconds * 1000u;
    return total + ms;
}

void CWorldTimer::SetOrigin(uint32_t day, uint32_t ms)
{
    if (ms >= m_nMsPerDay)
    {
        day += ms / m_nMsPerDay;
        ms %= m_nMsPerDay;
    }
    uint64_t m = m_nTime / 1000u;
    // Two's-complement wrap, as the 32-bit origin fields have always stored it.
    m_nOriginDay = int32_t(day - uint32_t(m / m_nMsPerDay));
    m_nOriginMs = int32_t(ms - uint32_t(m % m_nMsPerDay));
    if (m_bFrozen)
    {
        m_nFrozenDay = day;
        m_nFrozenMs = ms;
    }
}

void CWorldTimer::SetCalendar(uint32_t day, uint32_t ms, bool updateFirst)
{
    if (updateFirst)
        Update(1.0f);
    SetOrigin(day, ms);
}

void CWorldTimer::ConvertToWorldTime(uint64_t time, uint32_t& day, uint32_t& ms) const
{
    uint64_t m = time / 1000u;
    // In 64 bits: a 32-bit sum cannot tell a time of day late in the (455-hour) day from one that went
    // below 0, and would read such a time two days early.
    int64_t msPerDay = int64_t(m_nMsPerDay);
    int64_t total = int64_t(m % m_nMsPerDay) + int64_t(m_nOriginMs);
    int64_t carry = total / msPerDay;
    total %= msPerDay;
    if (total < 0)
    {
        total += msPerDay;
        carry--;
    }
    day = uint32_t(m / m_nMsPerDay) + uint32_t(m_nOriginDay) + uint32_t(carry);
    ms = uint32_t(total);
}

int32_t CWorldTimer::AddWorldTimes(uint32_t day1, uint32_t ms1, uint32_t days2, uint32_t ms2, uint32_t& day,
                                   uint32_t& ms) const
{
    if (ms1 >= m_nMsPerDay || ms2 >= m_nMsPerDay)
        return -2;
    uint32_t sumDay = day1 + days2;
    uint32_t sumMs = ms1 + ms2;
    if (sumMs >= m_nMsPerDay)
    {
        sumDay++;
        sumMs -= m_nMsPerDay;
    }
    day = sumDay;
    ms = sumMs;
    return 0;
}

int32_t CWorldTimer::CompareWorldTimes(uint32_t day1, uint32_t ms1, uint32_t day2, uint32_t ms2) const
{
    if (ms1 >= m_nMsPerDay || ms2 >= m_nMsPerDay)
        return -2;
    if (day1 != day2)
        return day1 > day2 ? 1 : -1;
    if (ms1 != ms2)
        return ms1 > ms2 ? 1 : -1;
    return 0;
}

int32_t CWorldTimer::SubtractWorldTimes(uint32_t day1, uint32_t ms1, uint32_t day2, uint32_t ms2,
                                        uint32_t& days, uint32_t& ms) const
{
    // An invalid millisecond fails like a later second time instead of giving an arbitrary difference.
    if (CompareWorldTimes(day1, ms1, day2, ms2) < 0)
    {
        days = 0;
        ms = 0;
        return -2;
    }
    days = day1 - day2;
    ms = ms1 - ms2;
    if (ms1 < ms2)
    {
        days--;
        ms += m_nMsPerDay;
    }
    return 0;
}

void CWorldTimer::FreezeCalendar()
{
    if (m_bFrozen)
        return;
    ConvertToWorldTime(m_nTime, m_nFrozenDay, m_nFrozenMs);
    m_bFrozen = 1;
}

void CWorldTimer::UnfreezeCalendar()
{
    if (!m_bFrozen)
        return;
    m_bFrozen = 0;
    SetOrigin(m_nFrozenDay, m_nFrozenMs);
    m_nLastSample = SampleClock();
}

void CWorldTimer::GetWorldTime(uint32_t& day, uint32_t& ms) const
{
    if (m_bFrozen)
    {
        day = m_nFrozenDay;
        ms = m_nFrozenMs;
        return;
    }
    ConvertToWorldTime(m_nTime, day, ms);
}

uint32_t CWorldTimer::CurrentMs() const
{
    uint32_t day = 0;
    uint32_t ms = 0;
    GetWorldTime(day, ms);
    return ms;
}

uint32_t CWorldTimer::GetHour() const
{
    return m_nMinutesPerHour ? CurrentMs() / 60000u / m_nMinutesPerHour : 0;
}

uint32_t CWorldTimer::GetMinute() const
{
    return m_nMinutesPerHour ? CurrentMs() / 60000u % m_nMinutesPerHour : 0;
}

uint32_t CWorldTimer::GetSecond() const
{
    return CurrentMs() / 1000u % 60u;
}

uint32_t CWorldTimer::GetMillisecond() const
{
    return CurrentMs() % 1000u;
}

// ---- Spans in seconds -----------------------------------------------------------------------------------

void CWorldTimer::SplitSeconds(float seconds, int32_t& days, int32_t& ms) const
{
    days = 0;
    ms = 0;
    if (!(seconds >= 0.0f))
        return;
    if (std::isinf(seconds))
    {
        days = kMaxDays;
        return;
    }
    // A float times 1000 is exact in a double, and so are fmod and the whole-day quotient below 2^53,
    // so the rest is always below the day and AddWorldTimes accepts it.
    double totalMs = double(seconds) * 1000.0;
    double msPerDay = double(m_nMsPerDay);
    double rest = std::fmod(totalMs, msPerDay);
    double wholeDays = (totalMs - rest) / msPerDay;
    days = wholeDays >= double(kMaxDays) ? kMaxDays : int32_t(wholeDays);
    ms = int32_t(rest);
}

int32_t CWorldTimer::GetDaysFromSeconds(float seconds) const
{
    int32_t days = 0;
    int32_t ms = 0;
    SplitSeconds(seconds, days, ms);
    return days;
}

int32_t CWorldTimer::GetTimeOfDayFromSeconds(float seconds) const
{
    int32_t days = 0;
    int32_t ms = 0;
    SplitSeconds(seconds, days, ms);
    return ms;
}

// ---- Time of day ----------------------------------------------------------------------------------------

void CWorldTimer::SetTimeOfDay(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms)
{
    if (hours < 0 || minutes < 0 || seconds < 0 || ms < 0)
        return;

    uint32_t nowDay = 0;
    uint32_t nowMs = 0;
    GetWorldTime(nowDay, nowMs);
    uint32_t year = nowDay / kDaysPerYear;
    uint32_t month = nowDay / kDaysPerMonth % kMonthsPerYear;
    uint32_t dayOfMonth = nowDay % kDaysPerMonth;

    // In 64 bits so that large arguments carry instead of overflowing.
    int64_t h = hours;
    int64_t min = minutes;
    int64_t s = seconds;
    int64_t milli = ms;
    min += (s + milli / 1000) / 60;
    int64_t carry = (h + min / 60) / 10001;
    h = (h + min / 60) % 10001;
    s = (s + milli / 1000) % 60;
    uint32_t timeOfDay = TimeOfDayToMs(uint32_t(h), uint32_t(min % 60), uint32_t(s), uint32_t(milli % 1000));

    if (carry == 0)
        carry = CompareWorldTimes(nowDay, nowMs, nowDay, timeOfDay) == 1 ? 1 : 0;
    if (carry != 0)
    {
        // Months of 29 here against 28 in day numbers: day of month 28 is day 0 of the next month, so a
        // one-day carry lands on the next day either way.
        int64_t monthTotal = int64_t(month) + (int64_t(dayOfMonth) + carry) / 29;
        int64_t yearTotal = int64_t(year) + monthTotal / kMonthsPerYear;
        if (yearTotal > kLastYear)
            return;
        year = uint32_t(yearTotal);
        dayOfMonth = uint32_t((int64_t(dayOfMonth) + carry) % 29);
        month = uint32_t(monthTotal % kMonthsPerYear);
    }
    SetOrigin(CalendarToDays(year, month, dayOfMonth), timeOfDay);
}

bool CWorldTimer::IsDay() const
{
    uint32_t hour = GetHour();
    return hour >= 7 && hour <= 16;
}

bool CWorldTimer::IsDawn() const
{
    return GetHour() == 6;
}

bool CWorldTimer::IsDusk() const
{
    return GetHour() == 17;
}

bool CWorldTimer::IsNight() const
{
    // The calendar's day runs to hour 455, and everything from 18 on counts as night.
    uint32_t hour = GetHour();
    return hour >= 18 || hour < 6;
}

// ---- Focus-scaled calendar ------------------------------------------------------------------------------

void AdvanceWorldCalendar(CWorldTimer* focusTimer, float focusTimeFactor, uint64_t duration, int update)
{
    if (!focusTimer)
        return;
    if (focusTimeFactor != 1.0f)
        duration = ScaleMicroseconds(duration, focusTimeFactor);
    uint32_t day = 0;
    uint32_t ms = 0;
    focusTimer->ConvertToWorldTime(focusTimer->GetTime() + duration, day, ms);
    focusTimer->SetCalendar(day, ms, update != 0);
}
