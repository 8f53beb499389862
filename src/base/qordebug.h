// Assertions, warnings and the debug log of the base library.
//
// An assertion shows a "Qor Assert" message box and then returns: the program always carries on after the
// call site, so every caller must stay safe after its own assertion. Warnings and the debug log are
// silent in this build. The free functions work before the base services object exists (containers
// assert from anywhere); CQorDebug's members forward to them.
#pragma once

#include <cstdint>

class CQorString;

// Shows "An Assertion failed in <file> ... Line number <line> ..." (with "Programmer says: <message>"
// when a message is given) in a system-modal "Qor Assert" box, waits for it to close, and returns.
void QorAssert(int line, const char* file, const char* message);

// Discards the warning. Modders can see warnings on the debugger output by setting VESK_WARNINGS=1 in
// the environment (read once).
void QorWarning(int line, const char* file, const char* message);

// True when warnings go anywhere; lets a caller skip formatting a warning text nobody will read.
bool QorWarningsEnabled();

// printf-style warning; the text is formatted only when warnings are enabled.
void QorWarningF(int line, const char* file, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The debug log; discards its message.
void QorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define QOR_ASSERT(msg) QorAssert(__LINE__, __FILE__, (msg))
// Asserts when `cond` holds (checks are phrased as "asserts when ...").
#define QOR_ASSERT_IF(cond, msg)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        if (cond)                                                                                            \
            QorAssert(__LINE__, __FILE__, (msg));                                                            \
    } while (0)
#define QOR_WARNING(msg) QorWarning(__LINE__, __FILE__, (msg))
#define QOR_WARNING_F(...) QorWarningF(__LINE__, __FILE__, __VA_ARGS__)

// CQorDebug: the debug sink of the base services object. It keeps no state; every member forwards to the
// free functions above.
class CQorDebug
{
public:
    void Assert(int line, const char* file, const char* message) { QorAssert(line, file, message); }
    void Warning(int line, const char* file, const char* message) { QorWarning(line, file, message); }
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The first 19 characters of ctime() for the present local time ("Wed Jan 02 02:03:55"), followed by
    // the message when it is not empty.
    CQorString TimeStampedText(const CQorString& message);

    // Called at start-up with the log file name and by the script-debug command with an on/off flag; the
    // debug sink has no file or switch in this build, so both do nothing.
    void SetLogFileName(const char* /*name*/) {}
    void SetLogEnabled(int /*enabled*/) {}
};
