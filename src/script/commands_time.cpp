// The clock and the calendar: scripts read the time of day and the time played, set the time of day and move
// the date forward. The game clock carries the calendar they read; the focus-scaled clock follows every move
// by the same span, so effects timed on it keep their place relative to the game's time.
#include "script/commands.h"

#include "base/qordebug.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/worldtimer.h"
#include "script/scriptcommandtable.h"
#include "script/virtualmachinecommands.h"

#include <cstdint>

// Kept in a named namespace: the unity build joins this file with the other theme files.
namespace timecommands
{

enum : int32_t
{
    CMD_SET_CALENDAR = 11,
    CMD_SET_TIME = 12,
    CMD_GET_TIME_HOUR = 16,
    CMD_GET_TIME_MINUTE = 17,
    CMD_GET_TIME_SECOND = 18,
    CMD_GET_TIME_MILLISECOND = 19,
    CMD_GET_TIME_PLAYED_MINUTES = 171,
    CMD_GET_IS_DAY = 405,
    CMD_GET_IS_NIGHT = 406,
    CMD_GET_IS_DAWN = 407,
    CMD_GET_IS_DUSK = 408,
};

// The calendar's last year.
constexpr uint32_t kLastYear = 1400;

// The rate the world runs at in focus mode: the focus creature's time factor, 1.0 while none focuses.
float FocusTimeFactor()
{
    const IApplication* pApplication = GameObjectServices::GetApplication();
    const uint32_t focusId = pApplication != nullptr ? pApplication->GetFocusCreatureId() : 0xFFFFFFFFu;
    CGameObject* pObject = focusId != 0xFFFFFFFFu ? GameObjectServices::FindObject(focusId) : nullptr;
    const CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    return pCreature != nullptr ? pCreature->m_FocusMeter.m_fTimeFactor : 1.0f;
}

// The present world time of the clock as milliseconds since day 0.
uint64_t CalendarMs(const CWorldTimer& timer)
{
    uint32_t day = 0;
    uint32_t ms = 0;
    timer.GetWorldTime(day, ms);
    return uint64_t(day) * timer.m_nMsPerDay + ms;
}

// Moves the focus-scaled calendar by the span the game clock's calendar moved since it read `before`
// (CalendarMs), so both calendars move by the same amount.
void FollowGameCalendar(const CWorldTimer& gameTimer, uint64_t before)
{
    const uint64_t after = CalendarMs(gameTimer);
    if (after > before)
        AdvanceWorldCalendar(GameObjectServices::GetFocusTimer(), FocusTimeFactor(), (after - before) * 1000u,
                             0);
}

// Commands 16 to 19: () -> the hour, minute, second or millisecond of the game clock's time of day; 0
// without a clock.
int32_t ExecuteCommandGetTime(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    int32_t value = 0;
    const char* line = "GetTimeMillisecond returns %d";
    switch (command)
    {
    case CMD_GET_TIME_HOUR:
        value = pTimer != nullptr ? int32_t(pTimer->GetHour()) : 0;
        line = "GetTimeHour returns %d";
        break;
    case CMD_GET_TIME_MINUTE:
        value = pTimer != nullptr ? int32_t(pTimer->GetMinute()) : 0;
        line = "GetTimeMinute returns %d";
        break;
    case CMD_GET_TIME_SECOND:
        value = pTimer != nullptr ? int32_t(pTimer->GetSecond()) : 0;
        line = "GetTimeSecond returns %d";
        break;
    default:
        value = pTimer != nullptr ? int32_t(pTimer->GetMillisecond()) : 0;
        break;
    }
    QorLog(line, value);
    return PushInt(vm, value);
}

// Command 171: () -> whole minutes played.
int32_t ExecuteCommandGetTimePlayedMinutes(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const uint64_t playedUs = pCampaign != nullptr ? pCampaign->GetTimePlayedUs() : 0;
    return PushInt(vm, int32_t(playedUs / 1000000u / 60u));
}

// Command 11: (int year, month, day). Moves the calendar forward to the date at the same time of day; a date
// before the present one, past the last year, or with a negative part is ignored.
int32_t ExecuteCommandSetCalendar(CVirtualMachineCommands& commands, int32_t /*command*/,
                                  int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    if (vm.PopInteger(year) == 0 || vm.PopInteger(month) == 0 || vm.PopInteger(day) == 0)
        return VM_ERROR_POP_FAILED;
    QorLog("SetCalendar %d/%d/%d", year, month, day);
    CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    if (pTimer == nullptr || year < 0 || month < 0 || day < 0)
        return 0;
    // Day of month 29 and beyond carry into months, months into years (the date's month has 29 days here
    // against 28 in day numbers: day 28 stays, and CalendarToDays counts it as the next month's day 0).
    uint32_t y = uint32_t(year);
    uint32_t m = uint32_t(month) + uint32_t(day) / 29u;
    const uint32_t d = uint32_t(day) % 29u;
    y += m / 12u;
    m %= 12u;
    if (y > kLastYear)
        return 0;
    uint32_t nowDay = 0;
    uint32_t nowMs = 0;
    pTimer->GetWorldTime(nowDay, nowMs);
    const uint32_t target = CWorldTimer::CalendarToDays(y, m, d);
    // The calendar never moves back.
    if (pTimer->CompareWorldTimes(nowDay, nowMs, target, nowMs) == 1)
        return 0;
    const uint64_t before = CalendarMs(*pTimer);
    pTimer->SetCalendar(target, nowMs, false);
    FollowGameCalendar(*pTimer, before);
    return 0;
}

// Command 12: (int hours, minutes, seconds, milliseconds). Sets the time of day (an earlier one moves to the
// next day); the focus-scaled calendar follows.
int32_t ExecuteCommandSetTime(CVirtualMachineCommands& commands, int32_t /*command*/,
                              int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t milliseconds = 0;
    if (vm.PopInteger(hours) == 0 || vm.PopInteger(minutes) == 0 || vm.PopInteger(seconds) == 0 ||
        vm.PopInteger(milliseconds) == 0)
        return VM_ERROR_POP_FAILED;
    QorLog("SetTime %02d:%02d:%02d.%03d", hours, minutes, seconds, milliseconds);
    CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    if (pTimer == nullptr)
        return 0;
    const uint64_t before = CalendarMs(*pTimer);
    pTimer->SetTimeOfDay(hours, minutes, seconds, milliseconds);
    FollowGameCalendar(*pTimer, before);
    return 0;
}

// Commands 405 to 408: () -> 1 in that part of the day; 0 without a clock.
int32_t ExecuteCommandGetIsPartOfDay(CVirtualMachineCommands& commands, int32_t command,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    if (pTimer == nullptr)
        return PushInt(vm, 0);
    switch (command)
    {
    case CMD_GET_IS_DAY:
        return PushInt(vm, pTimer->IsDay() ? 1 : 0);
    case CMD_GET_IS_NIGHT:
        return PushInt(vm, pTimer->IsNight() ? 1 : 0);
    case CMD_GET_IS_DAWN:
        return PushInt(vm, pTimer->IsDawn() ? 1 : 0);
    case CMD_GET_IS_DUSK:
        return PushInt(vm, pTimer->IsDusk() ? 1 : 0);
    default:
        QOR_WARNING("Invalid command");
        return PushInt(vm, 0);
    }
}

void Install(CScriptCommandTable& table)
{
    table.Install(CMD_SET_CALENDAR, "SetCalendar", ExecuteCommandSetCalendar);
    table.Install(CMD_SET_TIME, "SetTime", ExecuteCommandSetTime);
    table.Install(CMD_GET_TIME_HOUR, "GetTimeHour", ExecuteCommandGetTime);
    table.Install(CMD_GET_TIME_MINUTE, "GetTimeMinute", ExecuteCommandGetTime);
    table.Install(CMD_GET_TIME_SECOND, "GetTimeSecond", ExecuteCommandGetTime);
    table.Install(CMD_GET_TIME_MILLISECOND, "GetTimeMillisecond", ExecuteCommandGetTime);
    table.Install(CMD_GET_TIME_PLAYED_MINUTES, "GetTimePlayedMinutes", ExecuteCommandGetTimePlayedMinutes);
    table.Install(CMD_GET_IS_DAY, "GetIsDay", ExecuteCommandGetIsPartOfDay);
    table.Install(CMD_GET_IS_NIGHT, "GetIsNight", ExecuteCommandGetIsPartOfDay);
    table.Install(CMD_GET_IS_DAWN, "GetIsDawn", ExecuteCommandGetIsPartOfDay);
    table.Install(CMD_GET_IS_DUSK, "GetIsDusk", ExecuteCommandGetIsPartOfDay);
}

} // namespace timecommands

void InstallTimeCommands(CScriptCommandTable& table)
{
    timecommands::Install(table);
}
