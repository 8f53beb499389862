// The write seam: a step counter, one armed fault, and the POSIX calls of the file layer that change the disk.
#include "platform/win32/writeseam.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::atomic<uint64_t> g_steps{0};
// The step that fails (0: none) and how.
std::atomic<uint64_t> g_faultStep{0};
std::atomic<int> g_fault{int(PlatformWriteFault::None)};
std::atomic<bool> g_stopped{false};

std::mutex g_descriptionMutex;
std::string g_description;

const char* StepName(PlatformWriteStep step)
{
    switch (step)
    {
    case PlatformWriteStep::Open:
        return "open";
    case PlatformWriteStep::Write:
        return "write";
    case PlatformWriteStep::Flush:
        return "flush";
    case PlatformWriteStep::Close:
        return "close";
    case PlatformWriteStep::Rename:
        return "rename";
    case PlatformWriteStep::Remove:
        return "remove";
    }
    return "step";
}

// What happens to one step.
enum class Outcome
{
    Proceed,
    Error,
    ShortWrite,
    StopHere, // the step the process stops at
    Stopped,  // a step after the stop
};

// Counts one step and answers what happens to it.
Outcome TakeStep(PlatformWriteStep step, const char* path)
{
    const uint64_t number = g_steps.fetch_add(1, std::memory_order_relaxed) + 1;
    if (g_stopped.load(std::memory_order_acquire))
        return Outcome::Stopped;
    if (number != g_faultStep.load(std::memory_order_acquire))
        return Outcome::Proceed;
    const auto fault = PlatformWriteFault(g_fault.load(std::memory_order_acquire));
    {
        std::lock_guard<std::mutex> lock(g_descriptionMutex);
        g_description = std::string(StepName(step)) + (path ? std::string(" ") + path : std::string());
    }
    switch (fault)
    {
    case PlatformWriteFault::None:
        return Outcome::Proceed;
    case PlatformWriteFault::Error:
        return Outcome::Error;
    case PlatformWriteFault::ShortWrite:
        return step == PlatformWriteStep::Write ? Outcome::ShortWrite : Outcome::Error;
    case PlatformWriteFault::Stop:
        g_stopped.store(true, std::memory_order_release);
        return Outcome::StopHere;
    }
    return Outcome::Error;
}

int Fail()
{
    errno = EIO;
    return -1;
}

// Writes every byte, retrying what the system call leaves over.
long WriteAll(int fd, const void* buffer, size_t size, int64_t offset, size_t& written)
{
    written = 0;
    while (written < size)
    {
        const char* at = static_cast<const char*>(buffer) + written;
        const ssize_t n = offset < 0 ? write(fd, at, size - written)
                                     : pwrite(fd, at, size - written, off_t(offset + int64_t(written)));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
        {
            errno = ENOSPC;
            return -1;
        }
        written += size_t(n);
    }
    return long(written);
}

} // namespace

void ResetPlatformWriteSeam()
{
    g_faultStep.store(0);
    g_fault.store(int(PlatformWriteFault::None));
    g_stopped.store(false);
    g_steps.store(0);
    std::lock_guard<std::mutex> lock(g_descriptionMutex);
    g_description.clear();
}

void ArmPlatformWriteFault(uint64_t step, PlatformWriteFault fault)
{
    g_fault.store(int(fault));
    g_faultStep.store(fault == PlatformWriteFault::None ? 0 : step);
}

uint64_t GetPlatformWriteStepCount()
{
    return g_steps.load();
}

bool IsPlatformWriteStopped()
{
    return g_stopped.load();
}

std::string GetPlatformWriteFaultDescription()
{
    std::lock_guard<std::mutex> lock(g_descriptionMutex);
    return g_description;
}

namespace platform_detail
{

int SeamOpen(const char* path, int flags, unsigned mode)
{
    if (TakeStep(PlatformWriteStep::Open, path) != Outcome::Proceed)
        return Fail();
    return open(path, flags, mode_t(mode));
}

int SeamMakeFolder(const char* path, unsigned mode)
{
    if (TakeStep(PlatformWriteStep::Open, path) != Outcome::Proceed)
        return Fail();
    return mkdir(path, mode_t(mode));
}

long SeamWriteFully(int fd, const void* buffer, size_t size, int64_t offset, size_t& written)
{
    written = 0;
    const Outcome outcome = TakeStep(PlatformWriteStep::Write, nullptr);
    if (outcome == Outcome::Proceed)
        return WriteAll(fd, buffer, size, offset, written);
    // A write cut short, or the last write of a stopping process, leaves the first half of its bytes; a
    // write too small to halve fails outright.
    if ((outcome != Outcome::ShortWrite && outcome != Outcome::StopHere) || size < 2)
        return Fail();
    if (WriteAll(fd, buffer, size / 2, offset, written) < 0)
        return -1;
    return outcome == Outcome::ShortWrite ? long(written) : Fail();
}

int SeamFlush(int fd)
{
    if (TakeStep(PlatformWriteStep::Flush, nullptr) != Outcome::Proceed)
        return Fail();
    return fsync(fd);
}

int SeamClose(int fd)
{
    const Outcome outcome = TakeStep(PlatformWriteStep::Close, nullptr);
    // The descriptor goes in every case: a stopped process's descriptors are closed by the system.
    const int result = close(fd);
    if (outcome != Outcome::Proceed)
        return Fail();
    // Linux releases the descriptor even when close is interrupted.
    if (result != 0 && errno == EINTR)
        return 0;
    return result;
}

int SeamRename(const char* from, const char* to)
{
    if (TakeStep(PlatformWriteStep::Rename, to) != Outcome::Proceed)
        return Fail();
    return rename(from, to);
}

int SeamRemoveFile(const char* path)
{
    if (TakeStep(PlatformWriteStep::Remove, path) != Outcome::Proceed)
        return Fail();
    return unlink(path);
}

int SeamRemoveFolder(const char* path)
{
    if (TakeStep(PlatformWriteStep::Remove, path) != Outcome::Proceed)
        return Fail();
    return rmdir(path);
}

} // namespace platform_detail
