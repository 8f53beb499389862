// Moving the running game's clock in end-to-end tests.
#pragma once

#include "app/appbase.h"
#include "app/appglobals.h"
#include "objects/worldtimer.h"

#include <cstdint>

namespace vesktest
{

// Moves the running game's clock on by milliseconds, across midnight too (the sample clock stands still
// otherwise).
inline void AdvanceGameClock(uint32_t ms)
{
    CWorldTimer* timer = g_pAppBase->m_pGameTimer;
    uint32_t day = 0;
    uint32_t now = 0;
    timer->GetWorldTime(day, now);
    uint32_t newDay = 0;
    uint32_t newMs = 0;
    timer->AddWorldTimes(day, now, 0, ms, newDay, newMs);
    timer->SetCalendar(newDay, newMs, false);
}

} // namespace vesktest
