#include "base/qordebug.h"

#include "base/qorstring.h"
#include "platform/win32/system.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

void QorAssert(int line, const char* file, const char* message)
{
    const char* source = file ? file : "";
    CQorString text;
    if (message != nullptr)
        text.Format("An Assertion failed in %s\n\nLine number %d \n\nProgrammer says: %s", source, line,
                    message);
    else
        text.Format("An Assertion failed in %s\n\nLine number %d", source, line);
    MessageBoxA(nullptr, text.CStr(), "Qor Assert", MB_SYSTEMMODAL | MB_ICONERROR);
}

bool QorWarningsEnabled()
{
    // Read each time: warnings are rare, and a modder (or a test) may switch them on while running.
    char value[2];
    return GetEnvironmentVariableA("VESK_WARNINGS", value, sizeof(value)) == 1 && value[0] == '1';
}

void QorWarning(int line, const char* file, const char* message)
{
    if (!QorWarningsEnabled())
        return;
    CQorString text;
    text.Format("%s(%d): %s\n", file ? file : "", line, message ? message : "");
    OutputDebugStringA(text.CStr());
}

void QorWarningF(int line, const char* file, const char* format, ...)
{
    if (!QorWarningsEnabled())
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    QorWarning(line, file, message);
}

void QorLog(const char* /*format*/, ...)
{
}

void CQorDebug::Log(const char* /*format*/, ...)
{
}

CQorString CQorDebug::TimeStampedText(const CQorString& message)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = std::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    // The first 19 characters of the calendar text, "Wed Jan 02 02:03:55": the day of the month is
    // zero-padded as the original run-time wrote it (glibc's ctime pads with a blank).
    CQorString text;
    text.Format("%s %s %02d %02d:%02d:%02d", kDays[(local.tm_wday % 7 + 7) % 7],
                kMonths[(local.tm_mon % 12 + 12) % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
    if (!message.IsEmpty())
        text += message;
    return text;
}
