// CPanelTimer: a countdown on the platform clock for the front-end panels' timed steps.
//
// The GUI manager updates a modal panel twice a frame (its ordinary pass and its modal pass), so a panel
// that counted its frame times would run its timed steps at double speed. These panels count real time.
#pragma once

#include "platform/win32/system.h"

#include <cstdint>

class CPanelTimer
{
public:
    void Start(float seconds)
    {
        m_nDeadlineUs = Now() + uint64_t(seconds > 0.0f ? double(seconds) * 1e6 : 0.0);
        m_bRunning = true;
    }
    void Stop() { m_bRunning = false; }
    bool IsRunning() const { return m_bRunning; }
    // True once, when a running countdown reaches its end (it then stops).
    bool Expire()
    {
        if (!m_bRunning || Now() < m_nDeadlineUs)
            return false;
        m_bRunning = false;
        return true;
    }
    // Seconds left; 0 when stopped or over.
    float GetRemaining() const
    {
        const uint64_t now = Now();
        return m_bRunning && now < m_nDeadlineUs ? float(double(m_nDeadlineUs - now) / 1e6) : 0.0f;
    }

private:
    static uint64_t Now()
    {
        IPlatformClock* clock = GetPlatformClock();
        return clock ? clock->NowNanoseconds() / 1000u : 0;
    }

    uint64_t m_nDeadlineUs = 0;
    bool m_bRunning = false;
};
