// Clocks, memory, process, named mutexes, accessibility records, windows, message boxes and debugger
// output over POSIX and SDL2.
#include "platform/win32/system.h"

#include "platform/win32/files.h"
#include "platform/win32/platformhandle.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

using platform_detail::FailWithErrno;

// ---- Clocks ------------------------------------------------------------------------------------------

namespace
{

// The real clock: the monotonic clock, and nanosleep (a sleep of 0 gives up the time slice).
class CSystemClock : public IPlatformClock
{
public:
    // The seconds are widened to 64 bits before the multiplication, so it cannot overflow in a
    // narrower time_t.
    uint64_t NowNanoseconds() override
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    }
    void SleepMilliseconds(DWORD ms) override
    {
        // nanosleep with a zero time would not reliably let another thread run, so a zero sleep
        // yields the processor explicitly.
        if (ms == 0)
        {
            sched_yield();
            return;
        }
        // Split into whole seconds and the rest in nanoseconds, because nanosleep rejects a
        // nanosecond part of a full second or more: 1500 ms becomes 1 s and 500000000 ns.
        timespec wait{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        // When a signal interrupts the sleep, nanosleep stores the unslept time back into `wait`,
        // so the loop goes on with the remainder rather than starting over. Other errors end it.
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
        {
        }
    }
};

CSystemClock g_systemClock;
// Null stands for g_systemClock. The pointer is not owned, so an installed clock must stay alive
// until another one, or null, is set. It is atomic because threads may read the clock while it is
// being changed.
std::atomic<IPlatformClock*> g_clock{nullptr};

} // namespace

void SetPlatformClock(IPlatformClock* clock)
{
    g_clock = clock;
}

IPlatformClock* GetPlatformClock()
{
    // Loaded once into a local, so that the null test and the returned pointer agree even if
    // another thread swaps the clock in between.
    IPlatformClock* clock = g_clock;
    return clock ? clock : &g_systemClock;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    // One count is one nanosecond, which must stay in step with the unit QueryPerformanceCounter
    // reports.
    frequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (!counter)
        return FALSE;
    counter->QuadPart = LONGLONG(GetPlatformClock()->NowNanoseconds());
    return TRUE;
}

DWORD GetTickCount()
{
    // The cast keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
    // Unsigned subtraction of two readings still gives the right interval across one wrap.
    return DWORD(GetPlatformClock()->NowNanoseconds() / 1000000u);
}

void Sleep(DWORD milliseconds)
{
    GetPlatformClock()->SleepMilliseconds(milliseconds);
}

namespace
{
// One queue for each thread, which is why it needs no lock: a routine can run only in a SleepEx of
// the thread that queued it.
thread_local std::deque<std::function<void()>> t_completionRoutines;
}

void QueueCompletionRoutine(std::function<void()> routine)
{
    // An empty function is dropped here, since calling it later in SleepEx would throw.
    if (routine)
        t_completionRoutines.push_back(std::move(routine));
}

DWORD SleepEx(DWORD milliseconds, BOOL alertable)
{
    if (alertable && !t_completionRoutines.empty())
    {
        // Routines queued while these run wait for the next alertable wait, as with the Windows call.
        std::deque<std::function<void()>> routines;
        // Swapping empties the thread's queue before the first routine runs. A routine may
        // therefore queue another one without changing the container being walked, and routines
        // that queue themselves again cannot keep this call from returning.
        routines.swap(t_completionRoutines);
        for (auto& routine : routines)
            routine();
        // The requested time is not slept in this case, so a caller that wants the full delay has
        // to call again.
        return WAIT_IO_COMPLETION;
    }
    GetPlatformClock()->SleepMilliseconds(milliseconds);
    return 0;
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    // localtime_r fills the caller's own record, where localtime would share one static record
    // between threads.
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
    // from 1: 124 and 0 become 2024 and 1.
    time->wYear = WORD(local.tm_year + 1900);
    time->wMonth = WORD(local.tm_mon + 1);
    time->wDayOfWeek = WORD(local.tm_wday);
    time->wDay = WORD(local.tm_mday);
    time->wHour = WORD(local.tm_hour);
    time->wMinute = WORD(local.tm_min);
    // tm_sec may be 60 during a leap second, which is held at 59 so that the field keeps to 0..59.
    time->wSecond = WORD(std::min(local.tm_sec, 59));
    time->wMilliseconds = WORD(now.tv_nsec / 1000000);
}

void GetSystemTimeAsFileTime(FILETIME* time)
{
    if (!time)
        return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    *time = platform_detail::FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

// ---- Memory -------------------------------------------------------------------------------------------

namespace
{
// Bytes of physical memory to report; 0 means no override.
std::atomic<uint64_t> g_physicalMemoryOverride{0};

// Saturates instead of truncating: 8 GB is 0x200000000, whose low 32 bits are 0, so a plain cast
// would report a large machine as having no memory.
DWORD Clamp32(uint64_t value)
{
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(value);
}

// MemAvailable counts the page cache the kernel gives back on demand; sysinfo's free memory does not.
bool ReadMemAvailable(uint64_t& bytes)
{
    // One read into a stack buffer: the resource manager asks on every area load, and a stdio stream costs
    // more than the few lines needed (the value is near the top of the file). The file stays open for the
    // process's life: each read from offset 0 makes the kernel write the figures afresh, so only the path
    // lookup and the open are saved. A failed open is tried again at the next call.
    static std::atomic<int> s_fd{-1};
    int fd = s_fd.load(std::memory_order_acquire);
    if (fd < 0)
    {
        const int opened = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
        if (opened < 0)
            return false;
        // Two threads may both find no descriptor and open the file. The exchange lets one of them
        // publish its own; the other closes its copy and takes the winner's, which the failed
        // exchange has left in `expected`.
        int expected = -1;
        if (s_fd.compare_exchange_strong(expected, opened, std::memory_order_acq_rel))
            fd = opened;
        else
        {
            close(opened);
            fd = expected;
        }
    }
    char text[4096];
    size_t length = 0;
    for (;;)
    {
        // pread takes its offset as an argument and leaves the shared file position alone, so
        // threads can use the same descriptor at once. One byte of the buffer is held back for the
        // terminator.
        const ssize_t got = pread(fd, text + length, sizeof(text) - 1 - length, off_t(length));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and a read error both stop the loop; what has been read so far is still
        // searched, and a missing line then makes the function return false.
        if (got <= 0)
            break;
        length += size_t(got);
        if (length == sizeof(text) - 1)
            break;
    }
    text[length] = '\0';
    const char* line = std::strstr(text, "MemAvailable:");
    unsigned long long kb = 0;
    // `bytes` is written only on success, so the caller may read it only after a true result.
    if (!line || std::sscanf(line, "MemAvailable: %llu kB", &kb) != 1)
        return false;
    bytes = uint64_t(kb) * 1024u;
    return true;
}
} // namespace

void SetPhysicalMemoryOverride(uint64_t bytes)
{
    g_physicalMemoryOverride = bytes;
}

void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    if (!status)
        return;
    // These stay 0 if sysinfo fails, and the load calculation below allows for that.
    uint64_t totalPhys = 0, availPhys = 0, totalSwap = 0, availSwap = 0;
    struct sysinfo info;
    if (sysinfo(&info) == 0)
    {
        // sysinfo counts in units of mem_unit bytes. A unit of 0 is taken as single bytes, so the
        // sizes do not all turn into 0.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        totalPhys = uint64_t(info.totalram) * unit;
        // Fallback figure, kept when MemAvailable cannot be read.
        availPhys = uint64_t(info.freeram + info.bufferram) * unit;
        totalSwap = uint64_t(info.totalswap) * unit;
        availSwap = uint64_t(info.freeswap) * unit;
        uint64_t available;
        // Capped at the total because the load is worked out from totalPhys - availPhys in
        // unsigned arithmetic, where a larger available figure would wrap to a huge number.
        if (ReadMemAvailable(available))
            availPhys = std::min(available, totalPhys);
    }
    // Applied after the real figures so that it replaces them. Swap is left as measured, so the
    // page file sums below still depend on the machine.
    if (uint64_t forced = g_physicalMemoryOverride)
    {
        totalPhys = forced;
        availPhys = forced / 2;
    }
    // A 32-bit process sees 2 GB of address space, less 128 KB of guard regions.
    constexpr DWORD kVirtual = 0x7FFE0000u;
    status->dwLength = sizeof(MEMORYSTATUS);
    // Worked out from the 64-bit sizes before clamping: 8 GB in total with 6 GB available gives
    // 25. With clamped values both would read 0xFFFFFFFF and the load would be 0. A total of 0
    // skips the division.
    status->dwMemoryLoad = totalPhys ? DWORD((totalPhys - availPhys) * 100 / totalPhys) : 0;
    status->dwTotalPhys = Clamp32(totalPhys);
    status->dwAvailPhys = Clamp32(availPhys);
    status->dwTotalPageFile = Clamp32(totalPhys + totalSwap);
    status->dwAvailPageFile = Clamp32(availPhys + availSwap);
    status->dwTotalVirtual = kVirtual;
    status->dwAvailVirtual = kVirtual;
}

// ---- Process ------------------------------------------------------------------------------------------

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A fixed answer that does not depend on the host system.
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

HANDLE GetCurrentProcess()
{
    // A constant that stands for the process, with nothing opened. The affinity calls below
    // compare against this same value and refuse other handles.
    return platform_detail::kCurrentProcessHandle;
}

HANDLE GetCurrentThread()
{
    return platform_detail::kCurrentThreadHandle;
}

DWORD GetCurrentProcessId()
{
    return DWORD(getpid());
}

DWORD GetCurrentThreadId()
{
    return DWORD(gettid());
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value)
        return 0;
    const size_t length = std::strlen(value);
    // The terminator needs room too, so a length equal to the size does not fit. For "abc", a size
    // of 3 answers 4 and copies nothing, while a size of 4 copies and answers 3. Callers tell the
    // cases apart by comparing the result with the size they passed.
    if (!buffer || length >= size)
        return DWORD(length + 1);
    std::memcpy(buffer, value, length + 1);
    return DWORD(length);
}

namespace
{
std::atomic<DWORD_PTR> g_recordedAffinity{0};

// One low bit for each configured processor: 8 processors give 0xFF. From 64 up all bits are set
// directly, since shifting a 64-bit value by 64 is undefined.
DWORD_PTR SystemProcessorMask()
{
    long count = sysconf(_SC_NPROCESSORS_CONF);
    if (count <= 0)
        count = 1;
    return count >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << count) - 1;
}
} // namespace

BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask)
{
    if (process != platform_detail::kCurrentProcessHandle)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 asks for the calling thread's own mask.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return FailWithErrno(errno);
    DWORD_PTR mask = 0;
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &set))
            mask |= DWORD_PTR(1) << cpu;
    if (processMask)
        *processMask = mask;
    // The process mask is merged in so that it is always a subset of the system mask, even when
    // processor numbers have gaps: with 4 configured processors and number 5 in use, 0xF | 0x20
    // gives 0x2F.
    if (systemMask)
        *systemMask = SystemProcessorMask() | mask;
    return TRUE;
}

BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask)
{
    if (process != platform_detail::kCurrentProcessHandle)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (mask == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Recorded, not applied: pinning cured a performance counter that drifted between processors, which
    // the monotonic clock does not do, and it would also pin the GL driver and audio threads that inherit
    // the main thread's mask.
    g_recordedAffinity = mask;
    return TRUE;
}

DWORD_PTR GetRecordedProcessAffinityMask()
{
    return g_recordedAffinity;
}

// ---- Named mutexes ------------------------------------------------------------------------------------

namespace
{
// One handle of a named mutex; `locked` while this handle holds the lock file's lock.
struct MutexHandle : PlatformHandle
{
    MutexHandle() : PlatformHandle(Kind::Mutex) {}
    bool Close() override
    {
        // An flock lock belongs to the open file, so closing its descriptor releases it without a
        // separate unlock. The fields are then reset, which makes a second Close harmless.
        if (fd >= 0)
            close(fd); // gives the lock up
        fd = -1;
        locked = false;
        return true;
    }
    // Stays -1 for unnamed mutexes and for handles that merely refer to a mutex held elsewhere.
    // `locked` is true only while this is a valid descriptor.
    int fd = -1;
    bool locked = false;
};

// "<folder>/<name>-<uid>.lock" in /tmp (or the folder named by VESK_LOCK_DIR, which tests set so that
// their instances do not meet a game the developer is running), with every character of the name that is
// not a letter, digit, '-' or '_' replaced, so that no name reaches another folder.
std::string LockFilePath(const char* name)
{
    std::string safe;
    // At most 200 characters are kept, so that with the user id and suffix added the file name
    // stays within the usual 255-byte limit. For user 1000, "My Game!" gives
    // "/tmp/My_Game_-1000.lock".
    for (const char* at = name; *at && safe.size() < 200; at++)
    {
        char c = *at;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_';
        safe.push_back(keep ? c : '_');
    }
    const char* folder = getenv("VESK_LOCK_DIR");
    std::string base = folder && *folder ? folder : "/tmp";
    return base + "/" + safe + "-" + std::to_string(getuid()) + ".lock";
}

int OpenLockFile(const std::string& path, bool create)
{
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, which
    // would hold the lock after the handle is closed. O_NOFOLLOW makes the open fail if the file
    // name is a symbolic link, and mode 0600 limits a new file to its user.
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int fd;
    do
        fd = open(path.c_str(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCSTR name)
{
    auto mutex = std::make_unique<MutexHandle>();
    if (!name || !*name)
    {
        // Unnamed: nobody else can see it, so there is nothing to lock.
        SetLastError(ERROR_SUCCESS);
        return platform_detail::RegisterHandle(std::move(mutex));
    }
    // The file is created if absent and is not removed afterwards, so its presence says nothing;
    // whether the mutex exists is decided by the lock alone.
    mutex->fd = OpenLockFile(LockFilePath(name), true);
    if (mutex->fd < 0)
    {
        FailWithErrno(errno);
        return nullptr;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. Each call opens the file anew,
    // and flock treats separate opens as rivals, so a second CreateMutexA for the same name within
    // this process also finds the mutex taken.
    mutex->locked = flock(mutex->fd, LOCK_EX | LOCK_NB) == 0;
    if (!mutex->locked)
    {
        // Held elsewhere: the handle stands for the existing mutex without owning its lock.
        close(mutex->fd);
        mutex->fd = -1;
    }
    // Both outcomes return a handle, so the last error is how the caller learns whether it was
    // first. Success has to be set explicitly, or an older error could be mistaken for the answer.
    SetLastError(mutex->locked ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return platform_detail::RegisterHandle(std::move(mutex));
}

HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name)
{
    if (!name || !*name)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Opened without O_CREAT, so that asking about a mutex leaves no file behind. A file that is
    // not there means the mutex does not exist either.
    int fd = OpenLockFile(LockFilePath(name), false);
    if (fd < 0)
    {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : platform_detail::ErrorFromErrno(errno));
        return nullptr;
    }
    // Free lock: nobody holds the mutex, so it does not exist. The probe holds it for an instant only.
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    // Also releases the lock if the probe obtained it, so it must come before either return.
    close(fd);
    if (!held)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The new handle carries no descriptor: closing it leaves the holder's lock alone, and
    // ReleaseMutex on it fails with ERROR_NOT_OWNER.
    return platform_detail::RegisterHandle(std::make_unique<MutexHandle>());
}

BOOL ReleaseMutex(HANDLE handle)
{
    auto* mutex =
        static_cast<MutexHandle*>(platform_detail::LookupHandle(handle, PlatformHandle::Kind::Mutex));
    if (!mutex)
        return FALSE;
    if (!mutex->locked)
    {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Unlocks but keeps the file open until Close. From here another CreateMutexA can take the
    // name, and a second ReleaseMutex on this handle fails.
    flock(mutex->fd, LOCK_UN);
    mutex->locked = false;
    return TRUE;
}

// ---- Accessibility keys -------------------------------------------------------------------------------

namespace
{
// Guards the three records below, which Exchange copies as a whole in either direction.
std::mutex g_accessMutex;
// What a desktop without these features answers: available, off, shortcut active.
STICKYKEYS g_stickyKeys{sizeof(STICKYKEYS), SKF_AVAILABLE | SKF_HOTKEYACTIVE};
TOGGLEKEYS g_toggleKeys{sizeof(TOGGLEKEYS), SKF_AVAILABLE | SKF_HOTKEYACTIVE};
FILTERKEYS g_filterKeys{sizeof(FILTERKEYS), SKF_AVAILABLE | SKF_HOTKEYACTIVE, 0, 0, 0, 0};

// Copies between the kept record and the caller's. The caller must fill in cbSize even when
// reading, since it is the one check that `data` points to the record type belonging to the
// action. The same check on writing means the kept record always has a valid cbSize.
template <typename Record> BOOL Exchange(Record& kept, LPVOID data, bool set)
{
    auto* record = static_cast<Record*>(data);
    if (!record || record->cbSize != sizeof(Record))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_accessMutex);
    if (set)
        kept = *record;
    else
        *record = kept;
    return TRUE;
}
} // namespace

// The record's size is taken from its own cbSize, so `param` is not consulted, and `winIni` has no
// effect because nothing is stored outside the process.
BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni)
{
    switch (action)
    {
    case SPI_GETSTICKYKEYS:
        return Exchange(g_stickyKeys, data, false);
    case SPI_SETSTICKYKEYS:
        return Exchange(g_stickyKeys, data, true);
    case SPI_GETTOGGLEKEYS:
        return Exchange(g_toggleKeys, data, false);
    case SPI_SETTOGGLEKEYS:
        return Exchange(g_toggleKeys, data, true);
    case SPI_GETFILTERKEYS:
        return Exchange(g_filterKeys, data, false);
    case SPI_SETFILTERKEYS:
        return Exchange(g_filterKeys, data, true);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

// ---- Windows and cursor -------------------------------------------------------------------------------

namespace
{
struct WindowEntry
{
    HWND window;
    std::string className;
    std::string title;
};

// Guards the window list and also the cursor clip and count below.
std::mutex g_windowMutex;
std::vector<WindowEntry> g_windows;
// Tells whether g_cursorClip is in force; the rectangle keeps its old value after the clip is
// lifted.
bool g_cursorClipped = false;
RECT g_cursorClip{0, 0, 0, 0};
int g_cursorCount = 0;

bool SameNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}
} // namespace

void RegisterPlatformWindow(HWND window, const char* className, const char* title)
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    // A window registered again has its entry updated in place, so each window appears once and
    // keeps its position in the search order of FindWindowA. Null texts become empty strings,
    // since a std::string cannot be built from null.
    for (WindowEntry& entry : g_windows)
        if (entry.window == window)
        {
            entry.className = className ? className : "";
            entry.title = title ? title : "";
            return;
        }
    g_windows.push_back({window, className ? className : "", title ? title : ""});
}

void UnregisterPlatformWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    g_windows.erase(std::remove_if(g_windows.begin(), g_windows.end(),
                                   [&](const WindowEntry& e) { return e.window == window; }),
                    g_windows.end());
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    // A null argument matches every window, so with both null the first registered window is
    // returned. When several match, the earliest registered wins.
    for (const WindowEntry& entry : g_windows)
        if ((!className || SameNoCase(entry.className, className)) &&
            (!windowName || SameNoCase(entry.title, windowName)))
            return entry.window;
    return nullptr;
}

BOOL ClipCursor(const RECT* rect)
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    g_cursorClipped = rect != nullptr;
    if (rect)
        g_cursorClip = *rect;
    return TRUE;
}

bool GetCursorClip(RECT* rect)
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    // `rect` is written only while a clip is in force and may be null when the caller just wants
    // to know whether there is one.
    if (rect && g_cursorClipped)
        *rect = g_cursorClip;
    return g_cursorClipped;
}

int ShowCursor(BOOL show)
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    // Calls are counted, not switched: from 0, two hides give -2, and it takes two shows to bring
    // the cursor back. The count moves even before SDL's video is running, and the first call
    // after that applies the total.
    g_cursorCount += show ? 1 : -1;
    // The cursor shows while the count is not negative, over our windows only.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCount;
}

// ---- Message boxes and debugger output ----------------------------------------------------------------

namespace
{
std::mutex g_hookMutex;
MessageBoxHook g_messageBoxHook;
DebugOutputHook g_debugOutputHook;

// The offscreen and dummy SDL drivers count as no display even when a desktop is running, since
// nobody could see or answer a box there. A display variable that is set but empty counts as
// absent.
bool DisplayPresent()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Returns false when SDL cannot show the box, leaving `answer` untouched so that MessageBoxA can
// fall back to stderr.
bool ShowSdlBox(const char* text, const char* caption, UINT type, int& answer)
{
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    // The low four bits of `type` select the buttons and the next four the icon: MB_YESNO |
    // MB_ICONWARNING is 0x34, which splits into 0x4 and 0x30. Higher bits such as MB_TOPMOST are
    // masked off.
    switch (type & 0xF)
    {
    case MB_OKCANCEL:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
        break;
    case MB_YESNO:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        break;
    default:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            IDOK, "OK"};
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (type & 0xF0)
    {
    case MB_ICONERROR:
        flags = SDL_MESSAGEBOX_ERROR;
        break;
    case MB_ICONWARNING:
        flags = SDL_MESSAGEBOX_WARNING;
        break;
    default:
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.title = caption;
    data.message = text;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return false;
    // SDL reports -1 when the box is closed without a button. The last button then counts as the
    // answer: Cancel, No, or OK when it is the only one. The negative choice must therefore stay
    // last in the arrays above.
    answer = pressed >= 0 ? pressed : buttons[count - 1].buttonid;
    return true;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_messageBoxHook = std::move(hook);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const char* body = text ? text : "";
    const char* title = caption ? caption : "Error";
    // The hook is copied under the lock and called after the lock is released, so that a hook can
    // itself show a box or install another hook without deadlocking on g_hookMutex.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_messageBoxHook;
    }
    if (hook)
        return hook(body, title, type);

    int answer = IDOK;
    // A terminal on standard input is taken as the sign that someone is there to answer; without
    // one, a box could block the run for good.
    if (DisplayPresent() && isatty(STDIN_FILENO) && ShowSdlBox(body, title, type, answer))
        return answer;

    // Headless: one line on stderr, answered at once.
    std::string line = std::string(title) + ": ";
    // True while inside a run of line breaks, so that the whole run becomes a single space:
    // "a\r\n\r\nb" prints as "a b".
    bool inBreak = false;
    for (const char* at = body; *at; at++)
    {
        if (*at == '\n' || *at == '\r')
        {
            if (!inBreak)
                line.push_back(' ');
            inBreak = true;
            continue;
        }
        inBreak = false;
        line.push_back(*at);
    }
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);
    return IDOK;
}

void SetDebugOutputHook(DebugOutputHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_debugOutputHook = std::move(hook);
}

void OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    // Copied out of the lock for the same reason as in MessageBoxA: the hook may call back into
    // this layer.
    DebugOutputHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_debugOutputHook;
    }
    if (hook)
        hook(text);
    // The hook and stderr are independent, so the text can go to both. Only the exact value "1"
    // turns stderr on.
    const char* flag = std::getenv("VESK_DEBUG_OUTPUT");
    if (flag && std::strcmp(flag, "1") == 0)
        std::fputs(text, stderr);
}

void ExitProcess(UINT exitCode)
{
    // No clean-up runs, but what the C library holds for stdout and stderr is not lost.
    std::fflush(nullptr);
    // _exit skips atexit handlers and static destructors, which is why the flush has to come
    // first. A parent process sees only the low 8 bits of the code, so 256 arrives as 0.
    _exit(int(exitCode));
}
