/*
 * Exercises the Win32 calls of the platform layer as a caller sees them: time, memory figures,
 * process data, named mutexes, accessibility records, windows, message boxes and alertable waits.
 * Many tests swap something the whole process shares, such as the clock, the memory override, a
 * hook or an environment variable, then check what the calls answer. They put it back before they
 * end, since later tests run in the same process. The mutex test also forks, because a name held
 * elsewhere can only be seen from a second process.
 */
#include "platform/win32/system.h"

#include "platform/win32/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// A name no other test run uses, and its lock file removed afterwards.
class MutexName
{
public:
    // The separators and dots of the name must not reach the file system.
    MutexName()
        : m_sName("vesk-test-" + std::to_string(getpid()) + "/../x"),
          m_sLockFile("/tmp/vesk-test-" + std::to_string(getpid()) + "____x-" + std::to_string(getuid()) +
                      ".lock")
    {
    }
    ~MutexName() { unlink(m_sLockFile.c_str()); }
    const char* Get() const { return m_sName.c_str(); }
    const std::string& LockFile() const { return m_sLockFile; }

private:
    // For process 42 this is "vesk-test-42/../x", and for user 1000 the lock file is
    // "/tmp/vesk-test-42____x-1000.lock": each of the four characters "/../" becomes one
    // underscore. The mutex test checks that this file exists, so the two strings must change
    // together.
    std::string m_sName;
    std::string m_sLockFile;
};

} // namespace

TEST(Clock, CallsGoThroughTheInstalledClock)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    LARGE_INTEGER frequency, counter;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    // One nanosecond short of the next millisecond, so the tick count must round down. The
    // millisecond part needs more than 32 bits and is cut to 0x34567890.
    clock.m_nNow = 0x1234567890ull * 1000000u + 999999u;
    ASSERT_TRUE(QueryPerformanceCounter(&counter));
    EXPECT_EQ(uint64_t(counter.QuadPart), clock.m_nNow);
    EXPECT_EQ(GetTickCount(), DWORD(0x1234567890ull)); // milliseconds, cut to 32 bits
    // The manual clock moves on by 33 ms without a real wait; the zero sleep moves nothing but is
    // still counted.
    Sleep(33);
    Sleep(0);
    EXPECT_EQ(clock.m_nSleeps, 2);
    EXPECT_EQ(GetTickCount(), DWORD(0x1234567890ull + 33));
    SetPlatformClock(nullptr);

    IPlatformClock* system = GetPlatformClock();
    ASSERT_NE(system, &clock);
    uint64_t before = system->NowNanoseconds();
    Sleep(2);
    // Only a lower bound: a real sleep may last longer than asked, never less than its 2 ms.
    EXPECT_GE(system->NowNanoseconds() - before, 2000000u);

    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_TRUE(now.wMonth >= 1 && now.wMonth <= 12);
}

TEST(Memory, FiguresAreClampedTo32Bits)
{
    MEMORYSTATUS status{};
    // 8 GiB is 2^33, which would become 0 if simply cut to 32 bits. The available figure is half
    // the total, here 2^32, and would become 0 as well.
    SetPhysicalMemoryOverride(8ull << 30);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwTotalPhys, 0xFFFFFFFFu);
    EXPECT_EQ(status.dwAvailPhys, 0xFFFFFFFFu);
    // Read as a signed number the figure must stay positive, so it has a lower ceiling than the
    // physical ones.
    EXPECT_LT(int32_t(status.dwAvailVirtual), 0x7FFFFFFF);
    EXPECT_GT(int32_t(status.dwAvailVirtual), 0);
    SetPhysicalMemoryOverride(32ull << 20);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwTotalPhys, 32u << 20);
    EXPECT_EQ(status.dwAvailPhys, 16u << 20);
    // Zero removes the override, so the figures come from the machine again.
    SetPhysicalMemoryOverride(0);
    GlobalMemoryStatus(&status);
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
}

// The machine's figures are read again at every call through one descriptor kept open: repeated calls
// leave no descriptor behind, and each answers a live available figure within the total.
TEST(Memory, RepeatedReadsKeepOneDescriptor)
{
    const auto openDescriptors = []
    {
        // F_GETFD fails on a number that is not open, so this counts the open descriptors among
        // the first 1024.
        int count = 0;
        for (int fd = 0; fd < 1024; ++fd)
            count += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
        return count;
    };
    MEMORYSTATUS status{};
    // Called before the count so that the descriptor kept open is already in the baseline.
    GlobalMemoryStatus(&status);
    const int before = openDescriptors();
    for (int i = 0; i < 50; ++i)
    {
        status = {};
        GlobalMemoryStatus(&status);
        ASSERT_GT(status.dwTotalPhys, 0u);
        ASSERT_GT(status.dwAvailPhys, 0u);
        ASSERT_LE(status.dwAvailPhys, status.dwTotalPhys);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(Process, VersionAndAffinityAreAnsweredWithoutPinning)
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_EQ(version.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_GE(version.dwMajorVersion, 4u);

    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_NE(process, 0u);
    EXPECT_EQ(process & system, process);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), 1));
    // The requested mask is only remembered; the process mask read below stays what it was.
    EXPECT_EQ(GetRecordedProcessAffinityMask(), 1u);
    DWORD_PTR after = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &after, &system));
    EXPECT_EQ(after, process); // nothing was pinned
    EXPECT_FALSE(SetProcessAffinityMask(GetCurrentProcess(), 0));
}

TEST(Process, EnvironmentVariablesAreCopiedOnlyWhenTheyFit)
{
    const std::string name = "VESK_TEST_ENV_" + std::to_string(getpid());
    setenv(name.c_str(), "abc", 1);
    struct Case
    {
        // "abc" needs 4 bytes with its terminator. A size of 3 answers that needed 4 and copies
        // nothing, while a size of 4 copies and answers the length without the terminator, 3.
        DWORD size;
        DWORD answer;
        const char* copied;
    } cases[] = {{0, 4, nullptr}, {3, 4, nullptr}, {4, 3, "abc"}, {16, 3, "abc"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        char buffer[16] = "untouched";
        EXPECT_EQ(GetEnvironmentVariableA(name.c_str(), buffer, c.size), c.answer);
        EXPECT_STREQ(buffer, c.copied ? c.copied : "untouched");
    }
    unsetenv(name.c_str());
    char buffer[16] = "untouched";
    EXPECT_EQ(GetEnvironmentVariableA(name.c_str(), buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "untouched");
}

TEST(NamedMutex, IsSeenByAnotherProcessUntilItsHolderEnds)
{
    MutexName name;
    // One pipe tells the parent that the child has the mutex, the other keeps the child alive
    // until the parent has looked.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        HANDLE held = CreateMutexA(nullptr, FALSE, name.Get());
        char ok = (held && GetLastError() == ERROR_SUCCESS) ? 'y' : 'n';
        (void)!write(toParent[1], &ok, 1);
        char go;
        (void)!read(toChild[0], &go, 1);
        // Unlike exit, this runs no destructors, so the child does not unlink the lock file the
        // parent is about to check.
        _exit(0); // the lock goes with the process
    }
    char ok = 0;
    ASSERT_EQ(read(toParent[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(access(name.LockFile().c_str(), F_OK), 0);

    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.Get());
    EXPECT_NE(opened, nullptr);
    // Both handles of this process are closed before the child ends, so that only the child keeps
    // the name in use.
    CloseHandle(opened);
    HANDLE second = CreateMutexA(nullptr, FALSE, name.Get());
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(second);

    char go = 'g';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    int status = 0;
    // The name is free only once the child has ended, so the wait must come before the next open.
    waitpid(child, &status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);

    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.Get()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    HANDLE mine = CreateMutexA(nullptr, FALSE, name.Get());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // A second handle of this process sees it held too; releasing gives it up.
    HANDLE again = CreateMutexA(nullptr, FALSE, name.Get());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The first handle is the holder, so a release through this one is refused.
    EXPECT_FALSE(ReleaseMutex(again));
    CloseHandle(again);
    EXPECT_TRUE(ReleaseMutex(mine));
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.Get()), nullptr);
    EXPECT_TRUE(CloseHandle(mine));
}

TEST(Accessibility, RecordsAreAnsweredBackAndSizesChecked)
{
    STICKYKEYS sticky{sizeof(STICKYKEYS), 0};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(sticky), &sticky, 0));
    EXPECT_EQ(sticky.dwFlags, DWORD(SKF_AVAILABLE | SKF_HOTKEYACTIVE));
    const STICKYKEYS saved = sticky;
    sticky.dwFlags &= ~DWORD(SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY);
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(sticky), &sticky, 0));
    STICKYKEYS read{sizeof(STICKYKEYS), 0};
    SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(read), &read, 0);
    EXPECT_EQ(read.dwFlags, DWORD(SKF_AVAILABLE));
    // The record is shared by the process, so the saved flags go back for whoever reads them next.
    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(saved), const_cast<STICKYKEYS*>(&saved), 0);

    FILTERKEYS filter{};
    // The size inside the record is what gets checked; the size argument is 0 in both calls.
    filter.cbSize = 8; // wrong size
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETFILTERKEYS, 0, &filter, 0));
    filter.cbSize = sizeof(FILTERKEYS);
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETFILTERKEYS, 0, &filter, 0));
}

TEST(Windows, RegistryClipAndCursorCounter)
{
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x1000));
    EXPECT_EQ(FindWindowA("VeskRlmPC", "Vesk Realm"), nullptr);
    RegisterPlatformWindow(window, "VeskDirect3D", "Vesk Realm");
    // The title matches but the class does not, and both must. Below, the class matches in another
    // case and a null title accepts any.
    EXPECT_EQ(FindWindowA("VeskRlmPC", "Vesk Realm"), nullptr);
    EXPECT_EQ(FindWindowA("veskdirect3d", nullptr), window);
    UnregisterPlatformWindow(window);
    EXPECT_EQ(FindWindowA("VeskDirect3D", nullptr), nullptr);

    RECT clip{0, 0, 1024, 768}, read{};
    ASSERT_TRUE(ClipCursor(&clip));
    ASSERT_TRUE(GetCursorClip(&read));
    EXPECT_EQ(read.right, 1024);
    EXPECT_EQ(read.bottom, 768);
    ASSERT_TRUE(ClipCursor(nullptr));
    EXPECT_FALSE(GetCursorClip(&read));

    // The call answers the counter after the change, so hiding and then showing ends one above the
    // first answer, whatever the counter began at.
    int start = ShowCursor(FALSE);
    EXPECT_EQ(ShowCursor(TRUE), start + 1);
}

TEST(MessageBox, HookAnswersElseOneLineOnStderr)
{
    std::string seen;
    SetMessageBoxHook(
        [&](const char* text, const char* caption, UINT type)
        {
            seen = std::string(caption) + "|" + text;
            return int(IDCANCEL);
        });
    EXPECT_EQ(MessageBoxA(nullptr, "body", "Qor Assert", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(seen, "Qor Assert|body");
    SetMessageBoxHook(nullptr);

    // Headless: never blocks, answers IDOK.
    const char* driver = getenv("SDL_VIDEODRIVER");
    // Copied because setenv may invalidate the text getenv returned; afterwards the pointer only
    // tells whether the variable was set.
    std::string savedDriver = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    testing::internal::CaptureStderr();
    // The two line breaks in the body come out as one space, keeping the message on a single line.
    EXPECT_EQ(MessageBoxA(nullptr, "line one\n\nline two", "Vesk Realm Error", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vesk Realm Error: line one line two\n");
    if (driver)
        setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");

    std::string debug;
    SetDebugOutputHook([&](const char* text) { debug += text; });
    OutputDebugStringA("My Pause\n");
    SetDebugOutputHook(nullptr);
    EXPECT_EQ(debug, "My Pause\n");
}

TEST(Clock, AlertableSleepRunsQueuedCompletionRoutinesFirst)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    int ran = 0;
    // The inner routine adds 10, so the total shows which have run: 1 after the first alertable
    // wait, 11 after the second.
    QueueCompletionRoutine([&] {
        ran++;
        QueueCompletionRoutine([&] { ran += 10; }); // waits for the next alertable wait
    });
    EXPECT_EQ(SleepEx(5, FALSE), 0u); // not alertable: the routine stays queued, the time passes
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(clock.m_nSleeps, 1);
    EXPECT_EQ(SleepEx(5, TRUE), DWORD(WAIT_IO_COMPLETION));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(clock.m_nSleeps, 1); // answered at once
    EXPECT_EQ(SleepEx(5, TRUE), DWORD(WAIT_IO_COMPLETION));
    EXPECT_EQ(ran, 11);
    // With the queue empty an alertable sleep passes its time like any other.
    EXPECT_EQ(SleepEx(5, TRUE), 0u);
    EXPECT_EQ(clock.m_nSleeps, 2);
    SetPlatformClock(nullptr);
}
