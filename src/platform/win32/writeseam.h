// The write seam of the file layer: every call of the layer that changes what is on disk (opening a file
// to write or creating a folder, writing, flushing, closing a written file, renaming, removing) is one
// numbered step, and a test can make any one step fail. That is how the savers are shown to survive a
// failure at every point of a write: the test counts the steps of a save once, then repeats the save with
// a fault at step 1, 2, ... N.
//
// The faults:
//   Error       the step does nothing and fails as a full or broken disk would (EIO).
//   ShortWrite  a write puts the first half of its bytes into the file and reports that count as done, as a
//               write that stops early does; any other step fails as with Error.
//   Stop        the process stops at that step without running its clean-up: a write puts the first half
//               of its bytes into the file, and from then on no step reaches the disk and every one fails
//               (a written file is still closed, so that the test process keeps its descriptors). The test
//               then looks at what is on disk and loads it, as the next run of the game would.
// Without an armed fault the seam only counts; the count costs one atomic increment per step.
#pragma once

#include <cstdint>
#include <string>

enum class PlatformWriteStep
{
    Open,   // a file opened for writing, created or truncated; a folder created
    Write,  // one write call, whatever its size
    Flush,  // a file's data flushed to the disk
    Close,  // a file opened for writing closed
    Rename, // a file or folder renamed, replacing or not
    Remove, // a file or an empty folder deleted
};

enum class PlatformWriteFault
{
    None,
    Error,
    ShortWrite,
    Stop,
};

// Tests: forgets any fault, the stop and the count; the next step is step 1.
void ResetPlatformWriteSeam();
// Tests: makes step `step` (counted from the last reset, 1 the first) fail with `fault`. A step already
// past never fails.
void ArmPlatformWriteFault(uint64_t step, PlatformWriteFault fault);
// Steps taken since the last reset.
uint64_t GetPlatformWriteStepCount();
// Whether a Stop fault has been reached (and every step since has failed).
bool IsPlatformWriteStopped();
// What the faulted step was, for a test's message ("rename <path>"); empty while none was reached.
std::string GetPlatformWriteFaultDescription();

namespace platform_detail
{

// The wrappers the layer writes through: each asks the seam first and otherwise answers as the POSIX call
// it stands for (-1 with errno on failure). `path` names the file for a fault's description only.
int SeamOpen(const char* path, int flags, unsigned mode);
int SeamMakeFolder(const char* path, unsigned mode);
// Writes all `size` bytes at `offset` (at the file position when negative), retrying short transfers of
// the system call; answers the count written (also in `written`), or -1 with errno. Only an injected
// ShortWrite answers fewer bytes without an error.
long SeamWriteFully(int fd, const void* buffer, size_t size, int64_t offset, size_t& written);
int SeamFlush(int fd);
// Closes the descriptor in every case (as close does); -1 with errno when the close reported a failure.
int SeamClose(int fd);
int SeamRename(const char* from, const char* to);
int SeamRemoveFile(const char* path);
int SeamRemoveFolder(const char* path);

} // namespace platform_detail
