// Kernel-object handles of the Windows platform layer, and helpers shared by its files (not for game code).
//
// Every HANDLE the layer gives out points at a PlatformHandle subclass and is entered in a table of live
// handles, so that a stale, foreign or twice-closed handle is refused with ERROR_INVALID_HANDLE instead of
// being used.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>

// Base of every kernel object the layer hands out. Close releases the object's system resources; the
// handle table deletes the object afterwards.
struct PlatformHandle
{
    enum class Kind
    {
        File,
        Find,
        Mutex,
        Window,
    };

    explicit PlatformHandle(Kind kind) : m_kind(kind) {}
    virtual ~PlatformHandle() = default;
    PlatformHandle(const PlatformHandle&) = delete;
    PlatformHandle& operator=(const PlatformHandle&) = delete;

    // Answers false with the last error set when releasing failed (the handle is gone either way).
    virtual bool Close() { return true; }

    const Kind m_kind;
};

namespace platform_detail
{

// Handles that stand for an object without a record: the current process and thread (the values the
// Windows calls answer) and the one registry key the layer pretends to open.
inline HANDLE const kCurrentProcessHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
inline HANDLE const kCurrentThreadHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
inline HANDLE const kRegistryKeyHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7E600001));

// Enters a new object in the handle table and answers its handle.
HANDLE RegisterHandle(std::unique_ptr<PlatformHandle> object);
// The live object behind a handle when it is of the given kind; otherwise null with ERROR_INVALID_HANDLE.
PlatformHandle* LookupHandle(HANDLE handle, PlatformHandle::Kind kind);
// Removes a handle of the given kind from the table and closes it; false with ERROR_INVALID_HANDLE when
// the handle is not a live one of that kind.
bool CloseHandleOfKind(HANDLE handle, PlatformHandle::Kind kind);

// The Win32 error code standing for an errno value. ENOENT gives ERROR_FILE_NOT_FOUND; callers that know
// a folder on the way is missing report ERROR_PATH_NOT_FOUND themselves.
DWORD ErrorFromErrno(int error);
// Sets the last error from errno and answers FALSE, for the common failure exit.
BOOL FailWithErrno(int error);

// Unix time to the Windows file-time base (100 ns units since 1601-01-01); earlier times give 0.
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

// Makes `size` bytes the whole content of the file at a native path as WriteFileReplacing does (files.cpp).
bool ReplaceFileContents(const std::string& path, const void* data, size_t size);

// ---- path resolution (pathresolver.cpp) ----

enum class ResolveStatus
{
    Found,         // every component exists
    LastMissing,   // everything but the last component exists; the last keeps its spelling
    FolderMissing, // a folder on the way is missing (or the path is empty)
};
// Resolves like ResolvePlatformPath and tells how far the path exists.
ResolveStatus ResolvePath(const char* windowsPath, std::string& out);
// The same; when the path was found by a stat of the whole of it (the usual case: it exists as spelled),
// that stat's result goes to `info` and `haveInfo` is set, so the caller need not look the path up again.
// `spelledMissing`: the caller has just seen the path as spelled fail with ENOENT, so that stat is skipped.
ResolveStatus ResolvePath(const char* windowsPath, std::string& out, struct stat& info, bool& haveInfo,
                          bool spelledMissing = false);
// The path as it is spelled, with '/' separators and without empty or "." components: what ResolvePath
// answers when the path exists in that spelling. False for an empty path.
bool SpelledPath(const char* windowsPath, std::string& out);
// Forgets every cached folder listing.
void InvalidateFolderCache();
// Forgets the cached listing of the folder holding `entryPath` (a native path); called whenever this process
// creates, deletes or renames an entry there. Other folders' listings stay: an own write would otherwise
// make every later lookup list its folder again.
void InvalidateFolderListingOf(const std::string& entryPath);

} // namespace platform_detail
