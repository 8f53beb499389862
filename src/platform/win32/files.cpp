// Files, folders and folder listings over POSIX.
#include "platform/win32/files.h"

#include "platform/win32/platformhandle.h"
#include "platform/win32/system.h"
#include "platform/win32/writeseam.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using platform_detail::ErrorFromErrno;
using platform_detail::FailWithErrno;
using platform_detail::ResolvePath;
using platform_detail::ResolveStatus;
using platform_detail::SpelledPath;

namespace
{

// Status words kept in OVERLAPPED::Internal (the field is the system's own, opaque to callers).
constexpr uintptr_t kStatusSuccess = 0;
// Set when ReadFile records a read; GetOverlappedResult or CancelIo replaces it with the outcome.
constexpr uintptr_t kStatusPending = 0x103;
// Marks a failed transfer, with the error code in the lower bits. An end of file (38) is stored as
// 0xE0000026, and GetOverlappedResult masks the flag off to get 38 back.
constexpr uintptr_t kStatusErrorFlag = 0xE0000000u; // | Win32 error code

// When true, asking for a result without waiting carries the recorded read out on the spot. When
// false, such a call answers ERROR_IO_INCOMPLETE and the read stays recorded. It is atomic because
// it is not covered by the override mutex.
std::atomic<bool> g_overlappedPollCompletes{true};

// Guards the three values below, so a reader of the disk override sees the flag and the byte count
// from the same call.
std::mutex g_overrideMutex;
std::string g_moduleFileNameOverride;
bool g_diskFreeOverride = false;
ULONGLONG g_diskFreeBytes = 0;

// An open file or folder. Overlapped reads are recorded here and carried out when their result is asked
// for, so nothing runs in the background.
struct FileHandle : PlatformHandle
{
    // The OVERLAPPED and the buffer are the caller's and are held as bare pointers: both must stay
    // alive until the read is carried out or cancelled. The offset is a copy, so changing the
    // OVERLAPPED afterwards does not move the read.
    struct PendingRead
    {
        OVERLAPPED* overlapped;
        void* buffer;
        DWORD size;
        uint64_t offset;
    };

    FileHandle() : PlatformHandle(Kind::File) {}
    bool Close() override
    {
        // Reads still recorded are dropped without a word to their OVERLAPPED, whose status stays
        // pending. CancelIo is the call that marks them.
        pending.clear();
        if (fd < 0)
            return true;
        // Closing a written file is where some file systems report a failed write: it is a step of the seam.
        const int result = canWrite ? platform_detail::SeamClose(fd) : close(fd);
        // Cleared before the result is examined: on Linux the descriptor is released even when
        // close reports an error, and a second Close must not hit a number that meanwhile belongs
        // to another file. For the same reason EINTR is not retried and counts as closed.
        fd = -1;
        if (result != 0 && errno != EINTR)
            return FailWithErrno(errno);
        return true;
    }

    int fd = -1;
    // These two flags follow the access the caller asked for, not the descriptor. A file opened
    // with neither right still has a read-only descriptor, and it is canRead that makes ReadFile
    // refuse it.
    bool canRead = false;
    bool canWrite = false;
    // On such a handle ReadFile only records the request, and both ReadFile and WriteFile demand
    // an OVERLAPPED.
    bool overlappedMode = false;
    // Set for a folder opened through CreateFileA: reads and writes are refused on it and its size
    // is given as 0.
    bool folder = false;
    std::mutex mutex; // guards `pending`
    std::vector<PendingRead> pending;
};

// A snapshot of the matching names of one folder, handed out one by one.
struct FindHandle : PlatformHandle
{
    FindHandle() : PlatformHandle(Kind::Find) {}
    std::string folder; // resolved, ends in '/'
    std::vector<std::string> names;
    // Index of the next name to try, which also moves past names that have vanished since the
    // listing.
    size_t next = 0;
};

FileHandle* LookupFile(HANDLE handle)
{
    // The downcast relies on LookupHandle answering only objects of the kind asked for. Callers
    // return at once on null without setting a last error of their own.
    return static_cast<FileHandle*>(platform_detail::LookupHandle(handle, PlatformHandle::Kind::File));
}

// Resolves a path that must name an existing file or folder; false, with the last error set, when not.
bool ResolveExisting(LPCSTR path, std::string& resolved)
{
    // Suits calls whose target has to be there already. Calls that may create the last component
    // use ResolvePath directly, because for them a missing name in an existing folder is no
    // failure.
    ResolveStatus status = ResolvePath(path, resolved);
    if (status == ResolveStatus::Found)
        return true;
    SetLastError(status == ResolveStatus::FolderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return false;
}

// The file behind `handle` when it may be read (or, with `write`, written) with `buffer`, the caller's
// transferred count cleared first; null, with the last error set, when it may not.
FileHandle* LookupForTransfer(HANDLE handle, bool write, const void* buffer, DWORD bytes, DWORD* transferred)
{
    // Cleared before the handle is checked, so each refusal below leaves 0 and not a stale count.
    if (transferred)
        *transferred = 0;
    FileHandle* file = LookupFile(handle);
    if (!file)
        return nullptr;
    // Folders are refused here even though their descriptor is open.
    if (file->folder || !(write ? file->canWrite : file->canRead))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A null buffer is accepted for a transfer of 0 bytes.
    if (!buffer && bytes)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return file;
}

// The last error of a failed read or write: an I/O error is reported as the device's `fault`.
DWORD TransferError(int error, DWORD fault)
{
    // EIO alone does not tell reading from writing, so the caller supplies the code that fits its
    // direction.
    return error == EIO ? fault : ErrorFromErrno(error);
}

// Reads up to `size` bytes at `offset` (or at the file position when offset is negative), stopping early
// only at the end of the file. Answers the count, or -1 with errno.
ssize_t ReadFully(int fd, void* buffer, size_t size, int64_t offset)
{
    // One read may deliver less than asked, so the loop goes on from where it stopped: of 10 bytes
    // at offset 100, a first delivery of 4 is followed by a request for 6 at 104. With an offset
    // pread leaves the file position alone; without one read moves it.
    size_t done = 0;
    while (done < size)
    {
        char* at = static_cast<char*>(buffer) + done;
        ssize_t n = offset < 0 ? read(fd, at, size - done)
                               : pread(fd, at, size - done, off_t(offset + int64_t(done)));
        if (n < 0)
        {
            // A signal arrived before any byte was transferred; the same request is simply
            // repeated.
            if (errno == EINTR)
                continue;
            // The count of bytes already delivered is given up: the caller learns of the error
            // only.
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

uint64_t OverlappedOffset(const OVERLAPPED* overlapped)
{
    // The high half is widened before the shift, which would otherwise be done in 32 bits. Offset
    // 0x10 with OffsetHigh 1 gives 0x100000010.
    return uint64_t(overlapped->Offset) | (uint64_t(overlapped->OffsetHigh) << 32);
}

DWORD AttributesFromMode(mode_t mode)
{
    // Tested first, so a folder is reported as a folder only, whatever its write permission.
    if (S_ISDIR(mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit counts. The answer describes the mode and does not say whether
    // this process may write.
    return (mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// Creation time where the file system keeps one, else the last write time.
struct FileTimes
{
    FILETIME creation;
    FILETIME access;
    FILETIME write;
    DWORD attributes;
    uint64_t size;
};

// Describes a path relative to dirfd or, given an empty path and AT_EMPTY_PATH, the open
// descriptor itself. On failure the times are left unset and errno is kept for the caller.
bool QueryTimes(int dirfd, const char* path, int flags, FileTimes& times)
{
    struct statx stx;
    if (statx(dirfd, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return false;
    using platform_detail::FileTimeFromUnix;
    times.write = FileTimeFromUnix(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    times.access = FileTimeFromUnix(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
    // Asking for the creation time does not guarantee it; the returned mask says whether the file
    // system supplied one.
    times.creation = (stx.stx_mask & STATX_BTIME)
                         ? FileTimeFromUnix(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec)
                         : times.write;
    times.attributes = AttributesFromMode(stx.stx_mode);
    times.size = stx.stx_size;
    return true;
}

char LowerAscii(char c)
{
    // Folds A to Z only and ignores the locale, so the bytes of non-ASCII names compare exactly as
    // they are.
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// '*' and '?' wildcards without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    // Keeps the place of the latest star and falls back to it on a mismatch, without recursion.
    // For "*.txt" against "a.b.txt" the first dot matches, 't' against 'b' does not, and the star
    // is widened until it covers "a.b".
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n])))
        {
            p++;
            n++;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            // The star starts out covering nothing; starN marks where the text after it is first
            // tried.
            starP = p++;
            starN = n;
        }
        else if (starP != std::string_view::npos)
        {
            // The latest star takes one more character and the rest of the pattern is tried again
            // from there. Earlier stars need no second try, since the latest one can cover the
            // same text.
            p = starP + 1;
            n = ++starN;
        }
        else
        {
            return false;
        }
    }
    // The name is used up: stars left over may cover nothing, while another remaining character
    // means no match.
    while (p < pattern.size() && pattern[p] == '*')
        p++;
    return p == pattern.size();
}

// As on Windows, a pattern ending in ".*" also matches names without an extension ("*.*" matches all).
bool PatternMatches(std::string_view pattern, std::string_view name)
{
    if (WildcardMatch(pattern, name))
        return true;
    // "README" fails against "*.*" for want of a dot, then matches the "*" that remains after the
    // cut. In the same way "save.*" finds "save".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return WildcardMatch(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// Orders by lower-cased bytes, then by length, so "a" comes before "a1". Lowering decides where
// punctuation goes: '_' (95) sorts before "B", which is compared as 'b' (98), although a raw 'B'
// (66) would come first.
bool LessNoCase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
    {
        unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b; // names differing only in case keep a fixed order
}

bool FillFindData(const FindHandle& find, const std::string& name, WIN32_FIND_DATAA* data)
{
    std::string path = find.folder + name;
    FileTimes times;
    // The first query follows a symbolic link. When the target is missing, the second describes
    // the link itself, so a dangling link is still listed.
    if (!QueryTimes(AT_FDCWD, path.c_str(), 0, times) &&
        !QueryTimes(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, times))
        return false; // vanished since the listing was taken
    // Done only after a query has succeeded, so a vanished entry leaves the caller's structure
    // untouched. Fields not filled below stay 0.
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = times.attributes;
    data->ftCreationTime = times.creation;
    data->ftLastAccessTime = times.access;
    data->ftLastWriteTime = times.write;
    // The size is split into two 32-bit halves: 5 GiB gives 1 in the high word and 0x40000000 in
    // the low word.
    data->nFileSizeHigh = DWORD(times.size >> 32);
    data->nFileSizeLow = DWORD(times.size);
    // A name longer than the field is cut so that the terminator still fits.
    size_t length = std::min(name.size(), size_t(MAX_PATH - 1));
    std::memcpy(data->cFileName, name.data(), length);
    data->cFileName[length] = '\0';
    return true;
}

// Hands out the next listed entry that still exists.
BOOL NextFindEntry(FindHandle* find, WIN32_FIND_DATAA* data)
{
    while (find->next < find->names.size())
    {
        // The index moves on before the entry is examined, so a vanished name is passed over and
        // cannot hold up the loop. The reference stays valid because the list is not changed once
        // FindFirstFileA has built it.
        const std::string& name = find->names[find->next++];
        if (FillFindData(*find, name, data))
            return TRUE;
    }
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    // Follows symbolic links, and a failure of any sort counts as not a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path)
{
    // Works on resolved paths, which use '/' only: "/a/b" gives "/a", "/a" gives "/", and a bare
    // "a" gives "." for the current folder.
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    if (cut == 0)
        return "/";
    return path.substr(0, cut);
}

std::string LastComponentOf(const char* windowsPath)
{
    // Takes the caller's own spelling, so both separators count and trailing ones are dropped:
    // "saves/Old/" gives "Old". MoveFileExA needs this to learn the letter case that was asked
    // for.
    std::string_view text(windowsPath);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        text.remove_suffix(1);
    size_t cut = text.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

} // namespace

void SetOverlappedPollCompletes(bool completes)
{
    // The flag is consulted when a result is asked for, so a change also applies to reads already
    // recorded.
    g_overlappedPollCompletes = completes;
}

namespace
{

// Sets up a file just opened and hands out its handle, with `lastError` as the last error.
HANDLE FinishOpen(std::unique_ptr<FileHandle> file, bool wantRead, bool wantWrite, DWORD flagsAndAttributes,
                  DWORD lastError)
{
    file->canRead = wantRead;
    file->canWrite = wantWrite;
    file->overlappedMode = (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
    // Only a hint to the kernel about read-ahead, so its result is ignored. If both flags are
    // given, sequential wins.
    if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN)
        posix_fadvise(file->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (flagsAndAttributes & FILE_FLAG_RANDOM_ACCESS)
        posix_fadvise(file->fd, 0, 0, POSIX_FADV_RANDOM);
    // Set on success too, because a creating open reports through it whether the file was already
    // there.
    SetLastError(lastError);
    return platform_detail::RegisterHandle(std::move(file));
}

} // namespace

// Tries three ways in turn: a direct open for reading an existing file, a branch for folders, and
// a general open whose flags come from the disposition. The first way goes on to the resolver when
// it does not settle the matter; the folder branch always returns.
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    if (!fileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool wantRead = (access & GENERIC_READ) != 0;
    const bool wantWrite = (access & GENERIC_WRITE) != 0;
    std::string path;
    struct stat st;
    // The spelled path was just opened and does not exist: the resolver need not try it again.
    bool spelledMissing = false;
    if (creationDisposition == OPEN_EXISTING && !wantWrite && SpelledPath(fileName, path))
    {
        // Most opens name an existing file as it is spelled: opening it straight away answers what the
        // resolver's look-up would. Anything else (a folder, another case, an error, a write, which is a
        // step of the write seam) takes the full way.
        const int fd = open(path.c_str(), O_CLOEXEC | O_RDONLY);
        if (fd >= 0)
        {
            // Opening a folder with O_RDONLY succeeds as well, so the type has to be checked
            // before this descriptor may be used as a file.
            if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))
            {
                auto file = std::make_unique<FileHandle>();
                file->fd = fd;
                return FinishOpen(std::move(file), wantRead, wantWrite, flagsAndAttributes, ERROR_SUCCESS);
            }
            close(fd);
        }
        else
        {
            // Only ENOENT shows that the spelled name is absent; after any other error the
            // resolver has to look at it itself.
            spelledMissing = errno == ENOENT;
        }
    }
    bool haveStat = false;
    // st may be relied on only when haveStat comes back true; otherwise the stat is made below,
    // and only for a path that was found.
    ResolveStatus status = ResolvePath(fileName, path, st, haveStat, spelledMissing);
    if (status == ResolveStatus::FolderMissing)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    // The resolver's own stat of the path answers when it made one.
    const bool existed = status == ResolveStatus::Found && (haveStat || stat(path.c_str(), &st) == 0);

    auto file = std::make_unique<FileHandle>();
    if (existed && S_ISDIR(st.st_mode))
    {
        // A folder can be opened only to look at it (the existence test of the alias folders).
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || wantWrite ||
            (creationDisposition != OPEN_EXISTING && creationDisposition != OPEN_ALWAYS))
        {
            // For CREATE_NEW the trouble is that the name is taken; the other refusals are a
            // matter of how a folder may be opened.
            SetLastError(creationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        file->fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (file->fd < 0)
        {
            FailWithErrno(errno);
            return INVALID_HANDLE_VALUE;
        }
        file->folder = true;
        // OPEN_ALWAYS reports that the folder was there before, as it does for files.
        SetLastError(creationDisposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return platform_detail::RegisterHandle(std::move(file));
    }

    // Keeps the descriptor from being inherited by a program this process starts.
    int flags = O_CLOEXEC;
    flags |= wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (creationDisposition)
    {
    case CREATE_NEW:
        // O_EXCL makes the test and the creation one step: a file that appears after the resolver
        // has looked still gives EEXIST, which is reported below as ERROR_FILE_EXISTS.
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // Emptying a file needs write access, so the request is turned down before anything is
        // opened.
        if (!wantWrite)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // An open that can change the disk goes through the write seam, and that includes a read-only
    // one whose disposition creates the file. Permission bits of 0666 are reduced by the process's
    // umask.
    file->fd = wantWrite || (flags & (O_CREAT | O_TRUNC)) ? platform_detail::SeamOpen(path.c_str(), flags, 0666)
                                                         : open(path.c_str(), flags, 0666);
    if (file->fd < 0)
    {
        // Saved because the calls below may change errno. ENOENT alone does not say what is
        // missing, so the parent is looked at: if it exists the file is missing, otherwise the
        // path is.
        int error = errno;
        if (error == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else if (error == ENOENT)
            SetLastError(IsFolder(ParentOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        else
            FailWithErrno(error);
        return INVALID_HANDLE_VALUE;
    }
    // Only a new name changes what the folder contains; opening or emptying an existing file
    // leaves its listing right.
    if (!existed && (flags & O_CREAT))
        platform_detail::InvalidateFolderListingOf(path);

    // Windows reports an existing file that was opened or replaced by a creating disposition.
    return FinishOpen(std::move(file), wantRead, wantWrite, flagsAndAttributes,
                      existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS)
                          ? ERROR_ALREADY_EXISTS
                          : ERROR_SUCCESS);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped)
{
    FileHandle* file = LookupForTransfer(handle, false, buffer, bytesToRead, bytesRead);
    if (!file)
        return FALSE;
    if (file->overlappedMode)
    {
        // Without an OVERLAPPED there would be nothing by which GetOverlappedResult could find the
        // read again.
        if (!overlapped)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Recorded now, carried out by GetOverlappedResult.
        overlapped->Internal = kStatusPending;
        overlapped->InternalHigh = 0;
        // Threads sharing the handle may record, collect or cancel at the same time.
        std::lock_guard<std::mutex> lock(file->mutex);
        // The offset is taken from the OVERLAPPED at this moment. FALSE with ERROR_IO_PENDING is
        // the normal outcome on this path, and the caller's count stays at the 0 set by
        // LookupForTransfer.
        file->pending.push_back({overlapped, buffer, bytesToRead, OverlappedOffset(overlapped)});
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    // A negative offset makes ReadFully use and advance the file position. With an OVERLAPPED on a
    // plain handle the read happens at once at the given offset, and the position stays where it
    // is.
    int64_t offset = overlapped ? int64_t(OverlappedOffset(overlapped)) : -1;
    ssize_t n = ReadFully(file->fd, buffer, bytesToRead, offset);
    if (n < 0)
    {
        SetLastError(TransferError(errno, ERROR_READ_FAULT));
        return FALSE;
    }
    // At the end of the file this is short or 0 and the call still returns TRUE, so a plain reader
    // detects the end by the count.
    if (bytesRead)
        *bytesRead = DWORD(n);
    if (overlapped)
    {
        overlapped->Internal = kStatusSuccess;
        overlapped->InternalHigh = uintptr_t(n);
    }
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped)
{
    FileHandle* file = LookupForTransfer(handle, true, buffer, bytesToWrite, bytesWritten);
    if (!file)
        return FALSE;
    // An overlapped handle needs an explicit offset for each write, although the write itself is
    // carried out before the call returns.
    if (file->overlappedMode && !overlapped)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Writes complete at once, also on an overlapped handle (nobody writes asynchronously).
    int64_t offset = overlapped ? int64_t(OverlappedOffset(overlapped)) : -1;
    size_t written = 0;
    const long n = platform_detail::SeamWriteFully(file->fd, buffer, bytesToWrite, offset, written);
    // Stored before the failure is examined, so the caller also gets the count that accompanies a
    // failed write.
    if (bytesWritten)
        *bytesWritten = DWORD(written);
    if (overlapped)
    {
        // The outcome is kept in the OVERLAPPED, where a later GetOverlappedResult finds it
        // without any recorded entry.
        overlapped->Internal = n < 0 ? kStatusErrorFlag | ErrorFromErrno(errno) : kStatusSuccess;
        overlapped->InternalHigh = written;
    }
    if (n < 0)
    {
        SetLastError(TransferError(errno, ERROR_WRITE_FAULT));
        return FALSE;
    }
    return TRUE;
}

// Carries a recorded read out in the calling thread, stores the outcome in the OVERLAPPED and
// reports from there. A second call for the same OVERLAPPED finds nothing recorded and gives the
// stored outcome again.
BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* bytesTransferred, BOOL wait)
{
    if (bytesTransferred)
        *bytesTransferred = 0;
    FileHandle* file = LookupFile(handle);
    if (!file)
        return FALSE;
    if (!overlapped)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    FileHandle::PendingRead read{};
    bool found = false;
    {
        // The entry is removed under the lock and read after it is released. That way two threads
        // cannot carry out the same read, and a slow disk does not keep others from recording on
        // this handle.
        std::lock_guard<std::mutex> lock(file->mutex);
        // A read is known by the address of its OVERLAPPED, so each read in progress needs one of
        // its own.
        auto it = std::find_if(file->pending.begin(), file->pending.end(),
                               [&](const FileHandle::PendingRead& p) { return p.overlapped == overlapped; });
        if (it != file->pending.end())
        {
            // Leaves the entry in place, so the caller can ask again or come back with wait set.
            if (!wait && !g_overlappedPollCompletes)
            {
                SetLastError(ERROR_IO_INCOMPLETE);
                return FALSE;
            }
            read = *it;
            file->pending.erase(it);
            found = true;
        }
    }

    if (found)
    {
        // A read past the end of the file is short, with the true count (sector-rounded sizes rely on it).
        ssize_t n = ReadFully(file->fd, read.buffer, read.size, int64_t(read.offset));
        if (n < 0)
        {
            overlapped->Internal = kStatusErrorFlag | TransferError(errno, ERROR_READ_FAULT);
            overlapped->InternalHigh = 0;
        }
        else if (n == 0 && read.size > 0)
        {
            // No bytes at all for a non-empty request is an end-of-file error. With 100 bytes left
            // and 4096 asked, the read succeeds with a count of 100, and a request of 0 bytes
            // succeeds with 0.
            overlapped->Internal = kStatusErrorFlag | ERROR_HANDLE_EOF;
            overlapped->InternalHigh = 0;
        }
        else
        {
            overlapped->Internal = kStatusSuccess;
            overlapped->InternalHigh = uintptr_t(n);
        }
    }

    // Report the stored outcome (also for a read that completed earlier or was cancelled).
    if (overlapped->Internal == kStatusPending)
    {
        // The status still says pending but this handle had no such read to carry out, for
        // instance because the OVERLAPPED was used with a different handle.
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    if (overlapped->Internal != kStatusSuccess)
    {
        // Takes the marker bits off, which leaves the error code that was stored.
        SetLastError(DWORD(overlapped->Internal & ~kStatusErrorFlag));
        return FALSE;
    }
    if (bytesTransferred)
        *bytesTransferred = DWORD(overlapped->InternalHigh);
    return TRUE;
}

BOOL CancelIo(HANDLE handle)
{
    FileHandle* file = LookupFile(handle);
    if (!file)
        return FALSE;
    std::lock_guard<std::mutex> lock(file->mutex);
    // A recorded read has not started, so cancelling means marking its OVERLAPPED and forgetting
    // the entry. GetOverlappedResult then reports ERROR_OPERATION_ABORTED. With nothing recorded
    // the call still succeeds.
    for (FileHandle::PendingRead& read : file->pending)
    {
        read.overlapped->Internal = kStatusErrorFlag | ERROR_OPERATION_ABORTED;
        read.overlapped->InternalHigh = 0;
    }
    file->pending.clear();
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod)
{
    FileHandle* file = LookupFile(handle);
    if (!file)
        return FALSE;
    int whence;
    switch (moveMethod)
    {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Moves the position used by transfers without an OVERLAPPED. A target past the end is
    // accepted, and the file does not grow until something is written there.
    off_t position = lseek(file->fd, off_t(distance.QuadPart), whence);
    if (position < 0)
        return FailWithErrno(errno); // a negative target gives EINVAL -> ERROR_INVALID_PARAMETER
    if (newPosition)
        newPosition->QuadPart = position;
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, DWORD* fileSizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size))
        return INVALID_FILE_SIZE;
    // A caller that passes null here gets only the low word and cannot recognise a file of 4 GiB
    // or more.
    if (fileSizeHigh)
        *fileSizeHigh = DWORD(uint64_t(size.QuadPart) >> 32);
    // INVALID_FILE_SIZE is also a valid low word: the last error tells them apart.
    SetLastError(ERROR_SUCCESS);
    // A file of 0xFFFFFFFF bytes returns the same value as a failure, which is why the last error
    // was cleared just before.
    return DWORD(uint64_t(size.QuadPart));
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size)
{
    FileHandle* file = LookupFile(handle);
    if (!file)
        return FALSE;
    struct stat st;
    if (fstat(file->fd, &st) != 0)
        return FailWithErrno(errno);
    // A folder's st_size is a detail of the file system, so 0 is given instead.
    if (size)
        size->QuadPart = file->folder ? 0 : st.st_size;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    FileHandle* file = LookupFile(handle);
    if (!file)
        return FALSE;
    // A handle without write access has written nothing itself, so it is flushed directly and does
    // not count as a step of the seam.
    if ((file->canWrite ? platform_detail::SeamFlush(file->fd) : fsync(file->fd)) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

bool GetPlatformFileIdentity(const char* windowsPath, PlatformFileIdentity& out)
{
    std::string path;
    struct stat info{};
    bool haveInfo = false;
    // The order matters: the resolver runs first, stat is called only when the resolver did not
    // already make one, and the type is tested once info is filled. Anything but a regular file is
    // refused, and out is then left untouched.
    if (!windowsPath || ResolvePath(windowsPath, path, info, haveInfo) != ResolveStatus::Found ||
        (!haveInfo && stat(path.c_str(), &info) != 0) || !S_ISREG(info.st_mode))
        return false;
    out.device = uint64_t(info.st_dev);
    out.inode = uint64_t(info.st_ino);
    out.size = uint64_t(info.st_size);
    // Widened before the multiplication so that it is done in 64 bits; 2 s and 5 ns become
    // 2000000005.
    out.writeNanoseconds = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    out.changeNanoseconds = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    timespec now{};
    // Read after the stat, so that IsSettledPlatformFileIdentity can tell how old the file's times
    // were when they were looked at.
    clock_gettime(CLOCK_REALTIME, &now);
    out.takenNanoseconds = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

// Tells whether the last change lies far enough back that another one would show up as a different
// time. A write within the same clock step as the previous one could leave the times equal, so a
// recent identity is not relied on.
bool IsSettledPlatformFileIdentity(const PlatformFileIdentity& identity)
{
    // A fraction of a second in either time shows that the file system keeps finer steps than
    // whole seconds.
    const bool fine = identity.writeNanoseconds % 1000000000 != 0 || identity.changeNanoseconds % 1000000000 != 0;
    // The margin is 50 ms with fine times and 2 s with whole seconds. A file last changed at 10.25
    // s is settled when looked at 100 ms later; one stamped exactly 10 s and looked at 1.5 s later
    // is not.
    const int64_t margin = fine ? 50000000 : 2000000000;
    return identity.takenNanoseconds - std::max(identity.writeNanoseconds, identity.changeNanoseconds) > margin;
}

BOOL GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    FileHandle* file = LookupFile(handle);
    if (!file)
        return FALSE;
    FileTimes times;
    // The empty path makes statx describe the descriptor, so the answer stays right even if the
    // file has been renamed since it was opened.
    if (!QueryTimes(file->fd, "", AT_EMPTY_PATH, times))
        return FailWithErrno(errno);
    if (creation)
        *creation = times.creation;
    if (lastAccess)
        *lastAccess = times.access;
    if (lastWrite)
        *lastWrite = times.write;
    return TRUE;
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* findData)
{
    if (!pattern || !findData)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string_view text(pattern);
    size_t cut = text.find_last_of("\\/");
    std::string folderPart =
        cut == std::string_view::npos ? std::string(".") : std::string(text.substr(0, cut + 1));
    std::string_view namePattern = cut == std::string_view::npos ? text : text.substr(cut + 1);
    // A path ending in a separator names no entry to look for.
    if (namePattern.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    std::string folder;
    if (ResolvePath(folderPart.c_str(), folder) != ResolveStatus::Found || !IsFolder(folder))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    auto find = std::make_unique<FindHandle>();
    // FillFindData joins folder and name directly, so the separator has to be there already.
    find->folder = folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> entries;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            // Left out here because they are added below, ahead of the sorted names, whatever
            // place readdir gives them.
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (PatternMatches(namePattern, entry->d_name))
                entries.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    else
    {
        FailWithErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    // "." and ".." first, then a fixed, case-insensitive order: saved archives list entries in this order.
    for (const char* dots : {".", ".."})
        if (PatternMatches(namePattern, dots))
            find->names.emplace_back(dots);
    // readdir delivers names in an order of the file system's choosing, so sorting is what makes
    // the result the same everywhere.
    std::sort(entries.begin(), entries.end(), LessNoCase);
    find->names.insert(find->names.end(), entries.begin(), entries.end());

    // Fetches the first entry as part of the call. Nothing matched or all matches have vanished,
    // so ERROR_NO_MORE_FILES from NextFindEntry is replaced by the code that belongs to a first
    // search.
    if (!NextFindEntry(find.get(), findData))
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return platform_detail::RegisterHandle(std::move(find));
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* findData)
{
    auto* find = static_cast<FindHandle*>(platform_detail::LookupHandle(handle, PlatformHandle::Kind::Find));
    if (!find)
        return FALSE;
    if (!findData)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Works through the list taken by FindFirstFileA: files created since then do not appear, and
    // deleted ones are passed over.
    return NextFindEntry(find, findData);
}

BOOL FindClose(HANDLE handle)
{
    return platform_detail::CloseHandleOfKind(handle, PlatformHandle::Kind::Find) ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    char path[PATH_MAX];
    if (!getcwd(path, sizeof(path)))
    {
        FailWithErrno(errno);
        return 0;
    }
    // For "/home" the length is 5: a buffer of 5 is too small and the answer is 6, while a buffer
    // of 6 is filled and the answer is 5. A result not below the buffer size thus means nothing
    // was copied.
    size_t length = std::strlen(path);
    // Too small a buffer is left alone and the size it needs (with the terminator) is answered.
    if (!buffer || bufferLength <= length)
        return DWORD(length + 1);
    std::memcpy(buffer, path, length + 1);
    return DWORD(length);
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    std::string resolved;
    if (!ResolveExisting(path, resolved))
        return FALSE;
    // The path was found a moment ago, so ENOTDIR means that it names a file. It is reported under
    // the same code as a name that does not exist.
    if (chdir(resolved.c_str()) != 0)
        return FailWithErrno(errno == ENOTDIR ? ENOENT : errno);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES* security)
{
    std::string resolved;
    // Goes on only when the folder above exists and the name is free. The resolver ignores case,
    // so a folder differing only in case also counts as already there.
    ResolveStatus status = ResolvePath(path, resolved);
    if (status == ResolveStatus::Found)
    {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (status == ResolveStatus::FolderMissing)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // ENOENT at this point means that the parent has gone since it was resolved, so it is passed
    // on as ENOTDIR, a fault of the path and not of the new name.
    if (platform_detail::SeamMakeFolder(resolved.c_str(), 0777) != 0)
        return FailWithErrno(errno == ENOENT ? ENOTDIR : errno);
    platform_detail::InvalidateFolderListingOf(resolved);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path)
{
    std::string resolved;
    if (!ResolveExisting(path, resolved))
        return FALSE;
    if (platform_detail::SeamRemoveFolder(resolved.c_str()) != 0)
    {
        // The name exists but is not a folder, which has an error code of its own here instead of
        // the general translation.
        if (errno == ENOTDIR)
        {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        return FailWithErrno(errno);
    }
    platform_detail::InvalidateFolderListingOf(resolved);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path)
{
    std::string resolved;
    if (!ResolveExisting(path, resolved))
        return FALSE;
    if (platform_detail::SeamRemoveFile(resolved.c_str()) != 0)
        return FailWithErrno(errno);
    // Done only after a removal that worked, so that the resolver does not go on finding the name
    // in an older listing.
    platform_detail::InvalidateFolderListingOf(resolved);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags)
{
    std::string from, to;
    if (!ResolveExisting(existing, from))
        return FALSE;
    // The target need not exist, only its folder. Existing names are found without regard to case,
    // so a replacement lands on the entry that is there and does not add a second one in another
    // case.
    ResolveStatus toStatus = ResolvePath(newName, to);
    if (toStatus == ResolveStatus::FolderMissing)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (toStatus == ResolveStatus::Found)
    {
        if (to == from)
        {
            // The new name matches the old entry without regard to case: a change of case only.
            to = ParentOf(from) + "/" + LastComponentOf(newName);
            // With the new spelling put in, equal paths mean there is nothing to change. Renaming
            // "Save.dat" to "SAVE.DAT" gets past this test and needs no MOVEFILE_REPLACE_EXISTING.
            if (to == from)
                return TRUE;
        }
        else if (!(flags & MOVEFILE_REPLACE_EXISTING))
        {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    // rename replaces an existing file in one step, which is why the replace flag has to be tested
    // before this call.
    if (platform_detail::SeamRename(from.c_str(), to.c_str()) != 0)
        return FailWithErrno(errno);
    // Source and target may lie in different folders, and both listings have changed.
    platform_detail::InvalidateFolderListingOf(from);
    platform_detail::InvalidateFolderListingOf(to);
    return TRUE;
}

namespace platform_detail
{

// Writes a new file beside the old one, flushes it and then renames it over the final name. Until
// the rename the old contents stay in place, so a failure in between costs only the new file,
// which is removed.
bool ReplaceFileContents(const std::string& path, const void* data, size_t size)
{
    // The new file is hidden (save folders and the in-progress folder pass over names beginning with '.'), and
    // named by a hash of the final name: a long name cannot make it too long to create, and a new file left
    // by a process that stopped half-way is overwritten by the next write of the same file.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : path)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    // Sixteen hexadecimal digits and the terminator fill this exactly.
    char hashText[17];
    std::snprintf(hashText, sizeof(hashText), "%016llx", static_cast<unsigned long long>(hash));
    // Placed in the same folder because rename cannot move a file from one file system to another.
    const std::string temp = ParentOf(path) + "/.~new-" + hashText + ".tmp";
    struct stat old;
    const bool keepMode = stat(path.c_str(), &old) == 0;
    if (keepMode && S_ISDIR(old.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // O_NOFOLLOW makes the open fail if a symbolic link sits at the temporary name, so its target
    // is not overwritten. When an old mode is to be copied, a newly made file starts out open to
    // its owner only.
    const int fd = SeamOpen(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                   keepMode ? 0600 : 0666);
    if (fd < 0)
        return FailWithErrno(errno == ENOENT ? ENOTDIR : errno);
    InvalidateFolderListingOf(temp);
    int error = 0;
    size_t written = 0;
    // The steps form a chain in which the first failure skips the rest. The old permission bits go
    // on before any data is written, and the flush comes last, so the rename below is not reached
    // with data that could not be flushed.
    if (keepMode && fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    else if (SeamWriteFully(fd, data, size, -1, written) < 0)
        error = errno;
    else if (written != size)
        error = ENOSPC;
    else if (SeamFlush(fd) != 0)
        error = errno;
    // The file is closed whatever happened before, but a close error is recorded only if there was
    // no earlier one, so the first cause is what gets reported.
    if (SeamClose(fd) != 0 && error == 0)
        error = errno;
    // Comes after the close because closing may still report a failed write, and in that case the
    // old file has to stay.
    if (error == 0 && SeamRename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
    {
        // The cause is already held in error, so this clean-up cannot overwrite it.
        SeamRemoveFile(temp.c_str());
        InvalidateFolderListingOf(temp);
        return FailWithErrno(error);
    }
    InvalidateFolderListingOf(path);
    return true;
}

} // namespace platform_detail

BOOL WriteFileReplacing(LPCSTR windowsPath, const void* data, size_t size)
{
    std::string path;
    // Null data with size 0 is allowed and produces an empty file.
    if (!windowsPath || (size > 0 && !data))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A file that does not exist yet is fine, since path then says where to create it; only a
    // missing folder ends the call.
    if (ResolvePath(windowsPath, path) == ResolveStatus::FolderMissing)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return platform_detail::ReplaceFileContents(path, data, size) ? TRUE : FALSE;
}

DWORD GetFileAttributesA(LPCSTR path)
{
    std::string resolved;
    if (!ResolveExisting(path, resolved))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(resolved.c_str(), &st) != 0)
    {
        FailWithErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    // Links were followed by stat, so the answer describes the target of a link.
    return AttributesFromMode(st.st_mode);
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree)
{
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        // The override answers before the directory is looked at, so while it is on even a missing
        // folder succeeds, and all three values are the same number.
        if (g_diskFreeOverride)
        {
            if (freeToCaller)
                freeToCaller->QuadPart = g_diskFreeBytes;
            if (totalFree)
                totalFree->QuadPart = g_diskFreeBytes;
            if (total)
                total->QuadPart = g_diskFreeBytes;
            return TRUE;
        }
    }
    std::string resolved = ".";
    // A null or empty directory keeps the "." set above and measures the disk of the current
    // folder.
    if (directory && *directory && !ResolveExisting(directory, resolved))
        return FALSE;
    struct statvfs vfs;
    if (statvfs(resolved.c_str(), &vfs) != 0)
        return FailWithErrno(errno);
    // The block counts are in units of f_frsize; f_bsize stands in where that is 0. For example,
    // 1000 blocks of 4096 bytes make 4096000.
    const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail leaves out blocks reserved for privileged users while f_bfree includes them, so the
    // caller's figure can be the smaller one.
    if (freeToCaller)
        freeToCaller->QuadPart = uint64_t(vfs.f_bavail) * unit;
    if (totalFree)
        totalFree->QuadPart = uint64_t(vfs.f_bfree) * unit;
    if (total)
        total->QuadPart = uint64_t(vfs.f_blocks) * unit;
    return TRUE;
}

void SetDiskFreeSpaceOverride(bool enabled, ULONGLONG freeBytes)
{
    // Both values change under one lock, so GetDiskFreeSpaceExA cannot pair a new flag with an old
    // count.
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_diskFreeOverride = enabled;
    g_diskFreeBytes = freeBytes;
}

void SetModuleFileNameOverride(const char* path)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    // The text is copied, so the caller's string need not outlive the call.
    g_moduleFileNameOverride = path ? path : "";
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    // The game is one statically linked module: every module handle names the executable.
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        // Copied under the lock so that the rest of the function can work without holding it.
        path = g_moduleFileNameOverride;
    }
    if (path.empty())
    {
        char buffer[PATH_MAX];
        // readlink adds no terminator, so the length it returns is what ends the string.
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (n < 0)
        {
            FailWithErrno(errno);
            return 0;
        }
        path.assign(buffer, size_t(n));
    }
    if (!fileName || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equality counts as too small because of the terminator: "/bin/x" has 6 characters and needs
    // 7 bytes. With a size of 4 the caller gets "/bi" and the answer 4.
    if (path.size() >= size)
    {
        // Cut and terminated; the full size answered with ERROR_INSUFFICIENT_BUFFER.
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    // Cleared on success, so a caller can tell a complete name from a cut one by the last error as
    // well.
    SetLastError(ERROR_SUCCESS);
    return DWORD(path.size());
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments)
{
    // Only system messages written to a buffer supplied by the caller are handled.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer || size == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct Entry
    {
        DWORD code;
        const char* text;
    };
    static const Entry kMessages[] = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_FILE_NOT_FOUND, "The file does not exist."},
        {ERROR_PATH_NOT_FOUND, "A folder on the path does not exist."},
        {ERROR_ACCESS_DENIED, "Access to the file or folder is denied."},
        {ERROR_INVALID_HANDLE, "The handle is not valid."},
        {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete the operation."},
        {ERROR_NOT_SAME_DEVICE, "The file cannot be moved to another disk."},
        {ERROR_NO_MORE_FILES, "There are no more files."},
        {ERROR_WRITE_FAULT, "The device could not write."},
        {ERROR_READ_FAULT, "The device could not read."},
        {ERROR_GEN_FAILURE, "The device reported an error."},
        {ERROR_SHARING_VIOLATION, "The file is in use by another process."},
        {ERROR_HANDLE_EOF, "The end of the file has been reached."},
        {ERROR_FILE_EXISTS, "The file already exists."},
        {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
        {ERROR_DISK_FULL, "The disk is full."},
        {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
        {ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
        {ERROR_ALREADY_EXISTS, "The file or folder already exists."},
        {ERROR_FILENAME_EXCED_RANGE, "The file name is too long."},
        {ERROR_DIRECTORY, "The name is not a folder."},
        {ERROR_OPERATION_ABORTED, "The operation was cancelled."},
        {ERROR_IO_INCOMPLETE, "The overlapped operation has not completed."},
        {ERROR_IO_PENDING, "The overlapped operation is in progress."},
    };
    // The longest text, for code 4294967295, takes 25 characters and the terminator, so it fits.
    char unknown[48];
    const char* text = nullptr;
    for (const Entry& entry : kMessages)
        if (entry.code == messageId)
            text = entry.text;
    if (!text)
    {
        // Callers log the text without looking at the result, so every code gets one.
        std::snprintf(unknown, sizeof(unknown), "Unknown error %u.", unsigned(messageId));
        text = unknown;
    }
    size_t length = std::strlen(text);
    // A text that does not fit is not cut: the buffer becomes an empty string and the answer is 0.
    // "There are no more files." has 24 characters and needs a size of at least 25.
    if (length >= size)
    {
        buffer[0] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, length + 1);
    return DWORD(length);
}
