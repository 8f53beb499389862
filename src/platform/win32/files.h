// Files, folders and folder listings of the Windows platform layer.
//
// Paths arrive in Windows form: relative to the current folder or absolute, with '\' (or '/') between
// components. They are resolved to the Linux file system by ResolvePlatformPath: separators become '/'
// and every component that does not exist with the exact spelling is matched against the entries of its
// folder without regard to case, because game data and code spell the same file in several cases.
#pragma once

#include "platform/win32/types.h"

#include <string>

// CreateFileA access rights, sharing, dispositions and flags.
enum : DWORD
{
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
    FILE_SHARE_READ = 0x1,
    FILE_SHARE_WRITE = 0x2,
    CREATE_NEW = 1,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,
    TRUNCATE_EXISTING = 5,
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_FLAG_BACKUP_SEMANTICS = 0x02000000,
    FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000,
    FILE_FLAG_RANDOM_ACCESS = 0x10000000,
    FILE_FLAG_NO_BUFFERING = 0x20000000,
    FILE_FLAG_OVERLAPPED = 0x40000000,
    FILE_BEGIN = 0,
    FILE_CURRENT = 1,
    FILE_END = 2,
    INVALID_FILE_SIZE = 0xFFFFFFFFu,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
    MOVEFILE_REPLACE_EXISTING = 0x1,
};

// State of one overlapped read. The layer completes a pending read when it is waited on or polled
// through GetOverlappedResult; nothing runs in the background.
struct OVERLAPPED
{
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytesTransferred, BOOL wait);
BOOL CancelIo(HANDLE file);
BOOL CloseHandle(HANDLE object);

// Listing: the pattern is a folder path followed by a file pattern with '*' and '?', matched without
// regard to case. Entries come in case-insensitive name order ("." and ".." first), so callers that
// depend on listing order see the same order on every machine.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* findData);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE find);

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
// This layer's own whole-file write, for everything that keeps a player's data: the bytes go into a new hidden
// file beside the target, which is flushed to the disk and renamed over the target only when every byte is
// written, so a failure at any step (or the process stopping) leaves the old file as it was and never a
// half-written one under the target's name. The new file takes the old one's permissions. FALSE with the last
// error when the file was not replaced; the new file is removed again.
BOOL WriteFileReplacing(LPCSTR windowsPath, const void* data, size_t size);
DWORD GetFileAttributesA(LPCSTR path);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree);

// The full path of the running executable (module must be null).
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

enum : DWORD
{
    FORMAT_MESSAGE_FROM_SYSTEM = 0x1000,
    FORMAT_MESSAGE_IGNORE_INSERTS = 0x200,
};
// The system's text for an error code (only FORMAT_MESSAGE_FROM_SYSTEM is supported).
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);

// Resolves a Windows-style path to a path of this file system. Existing components are matched without
// regard to case; empty components and "." are dropped; a relative path stays relative to the current
// folder, an absolute one ('/' or '\' first) stays absolute. Returns false when the path does not exist
// (with `forCreate`: when a folder on the way is missing, the last component may be missing and keeps its
// spelling); the result then holds the path as far as it was resolved, with the rest appended as given.
// An empty path gives "" and false. The exact spelling is tried first, so an existing path costs one
// stat; folder listings for the case-insensitive matches are cached.
bool ResolvePlatformPath(const char* windowsPath, std::string& out, bool forCreate = false);

// What a file is at this moment, to tell whether it changed since it was last read without reading it
// again: its device, inode and size, and its write time in nanoseconds since the epoch.
struct PlatformFileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t writeNanoseconds = 0;
    // Last change of the file or its attributes (any write, truncation or rename moves it; no call can
    // set it back).
    int64_t changeNanoseconds = 0;
    // The clock when the identity was taken; not part of what the file is.
    int64_t takenNanoseconds = 0;
    bool operator==(const PlatformFileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               writeNanoseconds == other.writeNanoseconds && changeNanoseconds == other.changeNanoseconds;
    }
};
// False when the path does not resolve to an existing regular file.
bool GetPlatformFileIdentity(const char* windowsPath, PlatformFileIdentity& out);
// Whether an equal identity taken later proves the file unchanged since this one was taken: its last
// change lies far enough before the moment it was taken that a later change cannot share its time stamp
// (two seconds for whole-second stamps, 50 ms for stamps with fractions, which the kernel's coarse clock
// moves at least every 10 ms).
bool IsSettledPlatformFileIdentity(const PlatformFileIdentity& identity);

// Tests replace the executable path (empty restores the real one) and the free-disk-space figure (the
// override answers `freeBytes` for every folder, existing or not).
void SetModuleFileNameOverride(const char* path);
void SetDiskFreeSpaceOverride(bool enabled, ULONGLONG freeBytes);
// Tests of polling code: with false, a poll (GetOverlappedResult without wait) of a pending read answers
// FALSE with ERROR_IO_INCOMPLETE and only a wait completes it. Default true: a poll completes the read.
void SetOverlappedPollCompletes(bool completes);
