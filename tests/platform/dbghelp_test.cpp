/*
 * Checks how guarded code reports crashes by making real ones. RunInChild forks, the child runs a
 * faulting body under RunGuarded, and the filter sends a Report down a pipe before the signal ends
 * the child; the parent reads the report and then the wait status. The globals the filters use are
 * set after the fork, so the parent's copies stay as they were. Software exceptions can be
 * resumed, so that case runs in the test process itself, while the aborting ones use gtest's exit
 * tests.
 */
#include "platform/dbghelp/dbghelp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// What a filter saw, sent from the crashing child to the test.
struct Report
{
    uintptr_t filter; // which filter ran: 1 inner, 2 outer
    uintptr_t code;
    uintptr_t parameters;
    // For an access violation info0 is 1 for a write and 0 for a read, and info1 is the address:
    // writing to 0x10 gives 1 and 0x10.
    uintptr_t info0;
    uintptr_t info1;
    uintptr_t hasContext;
    uintptr_t frames;
    uintptr_t namedFaultingFunction;
};

int g_reportFd = -1;
const char* g_faultingFunction = "";

// Flattens the exception into plain integers, since pointers into the child would mean nothing to
// the parent.
int Describe(EXCEPTION_POINTERS* pointers, uintptr_t which)
{
    Report report{};
    report.filter = which;
    report.code = pointers->ExceptionRecord->ExceptionCode;
    report.parameters = pointers->ExceptionRecord->NumberParameters;
    report.info0 = pointers->ExceptionRecord->ExceptionInformation[0];
    report.info1 = pointers->ExceptionRecord->ExceptionInformation[1];
    report.hasContext = pointers->ContextRecord && pointers->ContextRecord->pSignalContext;
    StackFrameInfo frames[16];
    // The walk starts from the exception's context, not from this filter, and keeps at most 16
    // frames.
    int count = WalkStack(pointers->ContextRecord, frames, 16);
    report.frames = uintptr_t(count);
    for (int i = 0; i < count; i++)
        if (std::strstr(frames[i].function, g_faultingFunction))
            report.namedFaultingFunction = 1;
    (void)!write(g_reportFd, &report, sizeof(report));
    // Declining leaves the fault fatal, so the parent can also check which signal ended the child.
    return EXCEPTION_CONTINUE_SEARCH;
}

int InnerFilter(EXCEPTION_POINTERS* pointers)
{
    return Describe(pointers, 1);
}

int OuterFilter(EXCEPTION_POINTERS* pointers)
{
    return Describe(pointers, 2);
}

// The faults are made in code the sanitizers do not watch, so that the processor raises them.
__attribute__((noinline, no_sanitize("address", "undefined"))) int WriteToAddress(void* address)
{
    *static_cast<volatile int*>(address) = 1;
    return 0;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadFromAddress(void* address)
{
    return *static_cast<volatile int*>(address);
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int DivideByZero(void*)
{
    // Volatile hides the zero from the compiler, which could otherwise fold or drop the division.
    volatile int zero = 0;
    return 7 / zero;
}

__attribute__((noinline)) int IllegalInstruction(void*)
{
    // On x86 this is an invalid instruction, hence the SIGILL the test expects. It does not
    // return, so no value is needed.
    __builtin_trap();
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int Recurse(void* depth)
{
    // Makes each call use at least 512 bytes, so an 8 MB stack is gone within 16384 calls.
    volatile char pad[512];
    pad[0] = char(uintptr_t(depth));
    if (uintptr_t(depth) == ~uintptr_t(0)) // never: the stack runs out first
        return 0;
    // Adding pad[0] after the call keeps the frame in use, so the recursion cannot be turned into
    // a loop.
    return Recurse(reinterpret_cast<void*>(uintptr_t(depth) + 1)) + pad[0];
}

// A signal that is sent has no faulting address, so the test expects both information values to be
// 0.
int RaiseSegv(void*)
{
    raise(SIGSEGV);
    return 0;
}

// NestedBody takes its real body and argument from here, because RunGuarded hands over just one
// pointer.
int (*g_inner)(void*) = nullptr;
void* g_innerArg = nullptr;
int NestedBody(void*)
{
    return RunGuarded(g_inner, g_innerArg, InnerFilter);
}

struct Outcome
{
    int signal = 0; // signal that ended the child, 0 when it exited
    bool reported = false;
    Report report{};
};

// Runs `body` in a child, guarded by the inner filter (inside an outer guard when nested).
Outcome RunInChild(int (*body)(void*), void* arg, bool nested, const char* faultingFunction = "")
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0)
    {
        // The crashes are intended, so they should leave no core files behind.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        close(fds[0]);
        g_reportFd = fds[1];
        g_faultingFunction = faultingFunction;
        // Done before the body runs, as the filter compares function names while it handles the
        // crash.
        SymInitializeProcess();
        if (nested)
        {
            g_inner = body;
            g_innerArg = arg;
            RunGuarded(NestedBody, nullptr, OuterFilter);
        }
        else
        {
            RunGuarded(body, arg, InnerFilter);
        }
        // Reached when the body returns. It skips the exit handlers and stream buffers copied from
        // the test runner.
        _exit(0);
    }
    // While the parent held a write end, the read below would wait forever for a child that died
    // without reporting.
    close(fds[1]);
    Outcome outcome;
    // Waits for the report or for the end of the pipe; a short or empty read counts as not
    // reported.
    outcome.reported = read(fds[0], &outcome.report, sizeof(outcome.report)) == sizeof(outcome.report);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

int g_lastCode = 0;
uintptr_t g_lastParameter = 0;
int ContinueSoftwareException(EXCEPTION_POINTERS* pointers)
{
    g_lastCode = int(pointers->ExceptionRecord->ExceptionCode);
    g_lastParameter = pointers->ExceptionRecord->ExceptionInformation[0];
    EXPECT_EQ(pointers->ContextRecord->pSignalContext, nullptr);
    return pointers->ExceptionRecord->ExceptionCode == 0xA00 ? EXCEPTION_CONTINUE_EXECUTION
                                                             : EXCEPTION_CONTINUE_SEARCH;
}

// The argument serves as both code and parameter: 0xA00 raises code 0xA00 with the one parameter
// 0xA00.
int RaiseSoftware(void* arg)
{
    uintptr_t parameter = reinterpret_cast<uintptr_t>(arg);
    RaiseException(DWORD(parameter), 0, 1, &parameter);
    return 5;
}

} // namespace

TEST(CrashGuard, FatalSignalsReachTheFilterAndEndTheProcess)
{
    struct Case
    {
        const char* name;
        int (*body)(void*);
        void* arg;
        int signal;
        DWORD code;
        uintptr_t parameters, info0, info1;
    } cases[] = {
        {"write", WriteToAddress, reinterpret_cast<void*>(0x10), SIGSEGV, EXCEPTION_ACCESS_VIOLATION, 2, 1,
         0x10},
        {"read", ReadFromAddress, reinterpret_cast<void*>(0x20), SIGSEGV, EXCEPTION_ACCESS_VIOLATION, 2, 0,
         0x20},
        {"divide", DivideByZero, nullptr, SIGFPE, EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, 0},
        {"illegal", IllegalInstruction, nullptr, SIGILL, EXCEPTION_ILLEGAL_INSTRUCTION, 0, 0, 0},
        {"raised", RaiseSegv, nullptr, SIGSEGV, EXCEPTION_ACCESS_VIOLATION, 2, 0, 0},
    };
    for (const Case& c : cases)
    {
        Outcome outcome = RunInChild(c.body, c.arg, false);
        EXPECT_EQ(outcome.signal, c.signal) << c.name;
        // Without a report the fields are all zero, and comparing them would only add misleading
        // failures.
        ASSERT_TRUE(outcome.reported) << c.name;
        EXPECT_EQ(outcome.report.code, c.code) << c.name;
        EXPECT_EQ(outcome.report.parameters, c.parameters) << c.name;
        EXPECT_EQ(outcome.report.info0, c.info0) << c.name;
        EXPECT_EQ(outcome.report.info1, c.info1) << c.name;
        EXPECT_TRUE(outcome.report.hasContext) << c.name;
        EXPECT_GT(outcome.report.frames, 0u) << c.name;
    }
}

TEST(CrashGuard, WalkFromTheSignalNamesTheFaultingFunction)
{
    Outcome outcome = RunInChild(WriteToAddress, reinterpret_cast<void*>(0x10), false, "WriteToAddress");
    ASSERT_TRUE(outcome.reported);
    EXPECT_TRUE(outcome.report.namedFaultingFunction);
}

TEST(CrashGuard, StackOverflowIsStillReported)
{
    // No stack is left at the fault, so a report can arrive only if the handler runs on a stack of
    // its own.
    Outcome outcome = RunInChild(Recurse, nullptr, false);
    EXPECT_EQ(outcome.signal, SIGSEGV);
    ASSERT_TRUE(outcome.reported);
    EXPECT_EQ(outcome.report.code, uintptr_t(EXCEPTION_ACCESS_VIOLATION));
}

TEST(CrashGuard, InnermostFilterIsAskedAndNothingOutsideAGuard)
{
    Outcome nested = RunInChild(WriteToAddress, reinterpret_cast<void*>(0x10), true);
    EXPECT_EQ(nested.signal, SIGSEGV);
    ASSERT_TRUE(nested.reported);
    EXPECT_EQ(nested.report.filter, 1u);

    // A guard that has ended leaves the signal to what handled it before (the default, or a sanitizer).
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0)
    {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        close(fds[0]);
        g_reportFd = fds[1];
        // The body returns at once, so the guard is over before the signal is raised.
        RunGuarded([](void*) { return 0; }, nullptr, InnerFilter);
        int null = open("/dev/null", O_WRONLY); // a sanitizer's report of the crash is expected here
        dup2(null, 2);
        raise(SIGSEGV);
        _exit(0);
    }
    close(fds[1]);
    Report report;
    // Zero bytes means the pipe closed unused: the ended guard's filter was not asked.
    EXPECT_EQ(read(fds[0], &report, sizeof(report)), 0);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by signal and a sanitizer's non-zero exit both pass; only a normal exit with 0 fails.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SoftwareException, ContinuesWhenTheFilterSaysSoElseAborts)
{
    // The filter resumes 0xA00, so RaiseException returns and the body's 5 becomes the result of
    // RunGuarded.
    EXPECT_EQ(RunGuarded(RaiseSoftware, reinterpret_cast<void*>(uintptr_t(0xA00)), ContinueSoftwareException),
              5);
    EXPECT_EQ(g_lastCode, 0xA00);
    EXPECT_EQ(g_lastParameter, 0xA00u);

    EXPECT_EXIT(
        RunGuarded(RaiseSoftware, reinterpret_cast<void*>(uintptr_t(0xB00)), ContinueSoftwareException),
        testing::KilledBySignal(SIGABRT), "");
    // With no guard there is no filter to ask, so even the resumable code aborts.
    EXPECT_EXIT(RaiseSoftware(reinterpret_cast<void*>(uintptr_t(0xA00))), testing::KilledBySignal(SIGABRT),
                "");
}

TEST(StackWalk, WalksFromTheCaller)
{
    SymInitializeProcess();
    StackFrameInfo frames[8];
    // A null context walks the current stack, and the first frame is this test, not WalkStack
    // itself.
    int count = WalkStack(nullptr, frames, 8);
    ASSERT_GT(count, 1);
    EXPECT_NE(std::strstr(frames[0].function, "StackWalk_WalksFromTheCaller"), nullptr) << frames[0].function;
    EXPECT_STRNE(frames[0].module, "");
    EXPECT_EQ(WalkStack(nullptr, frames, 0), 0);
}
