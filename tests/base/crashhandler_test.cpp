/*
 * Runs functions that fault under the crash guard and checks how the process ends and what reaches
 * the log. A fatal fault ends its process, so it is raised in a forked child; the parent collects
 * the signal and then reads the log from a temporary folder. The software exception lets execution
 * continue, so it runs in the test process itself. The last test covers two switches that share
 * one count.
 */
#include "base/crashhandler.h"

#include "base/d3dlog.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using vesktest::ReadFile;
using vesktest::ScopedTempDir;

// Faults are made in code the sanitizers do not watch, so that the processor raises them.
__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadNull(void*)
{
    // volatile makes the read an effect the compiler may not drop, although the address is a
    // constant null.
    return *static_cast<volatile int*>(nullptr);
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int WriteBadAddress(void*)
{
    volatile uintptr_t address = 0x10; // hidden from the optimiser, which would otherwise refuse the write
    *reinterpret_cast<volatile int*>(address) = 1;
    return 0;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int DivideByZero(void*)
{
    // volatile keeps the division from being worked out at compile time, so it happens in the
    // child when the body runs.
    volatile int zero = 0;
    return 7 / zero;
}

// Runs `body` under the crash guard in a child process whose current folder is `dir`; answers the signal
// that ended the child (0 when it exited).
int CrashInChild(const ScopedTempDir& dir, int (*body)(void*))
{
    pid_t child = fork();
    if (child == 0)
    {
        ResetD3DLog();
        InitStackDump();
        RunGuarded(body, nullptr, ExceptionFilter);
        // Reached if the body returns or the filter lets execution continue; the caller then sees
        // 0 and its signal check fails. _exit skips the exit handlers and stream buffers inherited
        // from the test process.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // WTERMSIG has a meaning only when WIFSIGNALED holds, so a normal exit is mapped to 0.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

struct CrashCase
{
    const char* name;
    int (*body)(void*);
    int signal;
    const char* description;
};

TEST(CrashHandler, AFatalFaultIsDescribedWithAStackDumpAndEndsTheProcess)
{
    const CrashCase cases[] = {
        {"read", ReadNull, SIGSEGV, "  Access Violation: Attempt to read address: 0x00000000\n"},
        {"write", WriteBadAddress, SIGSEGV, "  Access Violation: Attempt to write address: 0x00000010\n"},
        {"divide", DivideByZero, SIGFPE, "  Integer Divide-By-Zero\n"},
    };
    // The separator line of the log, compared character for character, so its length of 76
    // matters.
    const std::string rule(76, '=');
    for (const CrashCase& c : cases)
    {
        ScopedTempDir dir;
        vesktest::MakeDirs(dir.Join("logs"));
        EXPECT_EQ(CrashInChild(dir, c.body), c.signal) << c.name;

        const std::string log = ReadFile(dir.Join("logs/d3d.log"));
        const std::string header = rule + "\nException Handler Invoked!\n" + rule + "\nDescription:\n" +
                                   c.description + rule + "\nStack Dump:\n";
        EXPECT_NE(log.find(header), std::string::npos) << c.name << "\n" << log;
        const size_t dump = log.find("Stack Dump:\n");
        ASSERT_NE(dump, std::string::npos);
        // 12 is the length of the "Stack Dump:" heading with its line break, so the text starts at
        // the first frame.
        const std::string stack = log.substr(dump + 12);
        // rfind from position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(stack.rfind("  [", 0), 0u) << "one line a frame, each naming its module";
        // Takes the last 77 characters, the rule and its line break, so nothing may be logged
        // after them.
        EXPECT_EQ(stack.substr(stack.size() - rule.size() - 1), rule + "\n") << "the block ends with the rule";
    }
}

TEST(CrashHandler, TheSoftwareExceptionIsReportedAndExecutionContinues)
{
    ScopedTempDir dir;
    vesktest::MakeDirs(dir.Join("logs"));
    ResetD3DLog();
    struct Body
    {
        static int Run(void*)
        {
            RaiseSoftwareException("texture pool exhausted");
            return 42;
        }
    };
    // 42 comes back only if execution resumes after the raise and RunGuarded passes on the body's
    // result.
    EXPECT_EQ(RunGuarded(Body::Run, nullptr, ExceptionFilter), 42);
    const std::string log = ReadFile(dir.Join("logs/d3d.log"));
    EXPECT_NE(log.find("  KYV Software Exception: texture pool exhausted\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Stack Dump:\n"), std::string::npos);
}

TEST(CrashHandler, SwitchesCountHowManyAreOn)
{
    // Both setters answer the state before the call, so the first calls give 0 and false.
    EXPECT_EQ(SetExceptionSwitchA(1), 0);
    EXPECT_FALSE(SetExceptionSwitchB(true));
    EXPECT_EQ(GetExceptionSwitchCount(), 2);
    EXPECT_EQ(SetExceptionSwitchA(1), 1);
    EXPECT_EQ(GetExceptionSwitchCount(), 2) << "turning on a switch that is on counts nothing";
    SetExceptionSwitchA(0);
    SetExceptionSwitchB(false);
    // Turning off a switch that is already off must not lower the count again: it goes 2, 1, 0 and
    // stays at 0. Both switches end up off, as the test found them.
    SetExceptionSwitchB(false);
    EXPECT_EQ(GetExceptionSwitchCount(), 0);
}

} // namespace
