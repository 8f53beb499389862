// Clocks, memory, process, message boxes and debugger output of the Windows platform layer.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <functional>
#include <string>

// ---- Clocks ------------------------------------------------------------------------------------------

// The source of time and sleeping behind the clock calls. Tests install their own so that frame pacing,
// timeouts and taps can be checked without waiting.
class IPlatformClock
{
public:
    virtual ~IPlatformClock() = default;
    // Nanoseconds since an arbitrary origin, never decreasing.
    virtual uint64_t NowNanoseconds() = 0;
    virtual void SleepMilliseconds(DWORD ms) = 0;
};

// Installs a clock (null restores the system clock). The caller keeps ownership.
void SetPlatformClock(IPlatformClock* clock);
IPlatformClock* GetPlatformClock();

// A clock that moves only when told to; Sleep advances it by the time slept.
class CManualClock : public IPlatformClock
{
public:
    uint64_t NowNanoseconds() override { return m_nNow; }
    void SleepMilliseconds(DWORD ms) override
    {
        m_nNow += uint64_t(ms) * 1000000u;
        m_nSleeps++;
    }
    void AdvanceMicroseconds(uint64_t us) { m_nNow += us * 1000u; }
    void AdvanceMilliseconds(uint64_t ms) { m_nNow += ms * 1000000u; }

    uint64_t m_nNow = 1000000000ull;
    int m_nSleeps = 0;
};

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
// An alertable sleep first runs the completion routines queued for this thread (asynchronous reads
// complete through them); when any ran it answers WAIT_IO_COMPLETION at once, otherwise it sleeps and
// answers 0. A sleep that is not alertable leaves them queued.
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
// Queues a routine to run on the calling thread at its next alertable wait (the asynchronous file calls'
// completion path).
void QueueCompletionRoutine(std::function<void()> routine);
enum : DWORD
{
    WAIT_IO_COMPLETION = 0xC0,
};
void GetLocalTime(SYSTEMTIME* time);
// The current wall-clock time in the time base of file times (compared with folder creation times).
void GetSystemTimeAsFileTime(FILETIME* time);

// ---- Memory -------------------------------------------------------------------------------------------

// Sizes are 32-bit as on the original platform: physical memory above 4 GB reads as 0xFFFFFFFF. The
// virtual figures are those of a 2 GB 32-bit address space, so they stay positive when read as signed.
struct MEMORYSTATUS
{
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);
// Tests pretend to run on a machine of a given size (0 restores the real figure); half of it then reads
// as available.
void SetPhysicalMemoryOverride(uint64_t bytes);

// ---- Errors -------------------------------------------------------------------------------------------

DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Process ------------------------------------------------------------------------------------------

struct OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
enum : DWORD
{
    VER_PLATFORM_WIN32_NT = 2,
};
BOOL GetVersionExA(OSVERSIONINFOA* info);

HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
// Copies the variable's value and its terminator into `buffer` and answers the value's length; answers
// the size needed (terminator included) when it does not fit, and 0 when the variable is not set.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// The process's real processor mask (first 64 processors). Setting a mask records it and pins nothing;
// the recorded mask (0 before any set) is there for tests.
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);
DWORD_PTR GetRecordedProcessAffinityMask();

// Named mutexes are lock files in the temporary folder, locked with flock, so that they are seen by
// other processes of the same user and vanish with the process that holds them. A named mutex exists
// while a handle holds its lock: CreateMutexA takes the lock when it is free, and otherwise answers a
// handle without it and ERROR_ALREADY_EXISTS; OpenMutexA answers a handle only while someone holds it.
// ReleaseMutex and CloseHandle give the lock up.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
enum : DWORD
{
    MUTEX_ALL_ACCESS = 0x1F0001,
    SYNCHRONIZE = 0x100000,
};

// ---- Accessibility keys -------------------------------------------------------------------------------

struct STICKYKEYS
{
    UINT cbSize;
    DWORD dwFlags;
};
struct TOGGLEKEYS
{
    UINT cbSize;
    DWORD dwFlags;
};
struct FILTERKEYS
{
    UINT cbSize;
    DWORD dwFlags;
    DWORD iWaitMSec;
    DWORD iDelayMSec;
    DWORD iRepeatMSec;
    DWORD iBounceMSec;
};
enum : UINT
{
    SPI_GETFILTERKEYS = 0x0032,
    SPI_SETFILTERKEYS = 0x0033,
    SPI_GETTOGGLEKEYS = 0x0034,
    SPI_SETTOGGLEKEYS = 0x0035,
    SPI_GETSTICKYKEYS = 0x003A,
    SPI_SETSTICKYKEYS = 0x003B,
};
enum : DWORD
{
    SKF_STICKYKEYSON = 0x1,
    SKF_AVAILABLE = 0x2,
    SKF_HOTKEYACTIVE = 0x4,
    SKF_CONFIRMHOTKEY = 0x8,
};
// Linux desktops keep these features to themselves: the layer keeps the records the game sets and
// answers them back, and changes nothing on the system.
BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni);

// ---- Windows and cursor -------------------------------------------------------------------------------

// Windows are created by the renderer's window layer, which registers them here so that FindWindowA
// can see the windows of this process (there is no way to see those of other processes).
void RegisterPlatformWindow(HWND window, const char* className, const char* title);
void UnregisterPlatformWindow(HWND window);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);

// The cursor clip is kept here and applied by the window layer (window.h) while the game window has focus.
BOOL ClipCursor(const RECT* rect);
bool GetCursorClip(RECT* rect);
int ShowCursor(BOOL show);
// Ends the mouse capture of SetCapture (window.h, where it is built).
BOOL ReleaseCapture();

// ---- Message boxes and debugger output ----------------------------------------------------------------

enum : UINT
{
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_SYSTEMMODAL = 0x1000,
    MB_TOPMOST = 0x40000,
};
enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// Shows SDL's message box when a display is present and the process is interactive; otherwise the box
// becomes one line on stderr and the call answers IDOK at once, so a headless run never blocks.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Tests see every box instead (the hook's result is the answer); an empty hook restores the default.
using MessageBoxHook = std::function<int(const char* text, const char* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);

// There is no debugger channel on Linux: the text goes to stderr when VESK_DEBUG_OUTPUT is set in the
// environment, and to the hook when one is installed.
void OutputDebugStringA(LPCSTR text);
using DebugOutputHook = std::function<void(const char* text)>;
void SetDebugOutputHook(DebugOutputHook hook);

// Ends the process at once with the exit code (no clean-up), as the platform's ExitProcess does.
[[noreturn]] void ExitProcess(UINT exitCode);
