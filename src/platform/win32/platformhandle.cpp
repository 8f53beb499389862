/*
 * Keeps a process-wide table that owns each registered object under its own address as the handle,
 * and a last-error code per thread. RegisterHandle puts an object in, LookupHandle lends it out
 * after checking its kind, and CloseHandle and CloseHandleOfKind both take it out through
 * CloseEntry. One mutex guards the table. The errno and time conversions are stateless, apart from
 * FailWithErrno, which also sets the last error.
 */
#include "platform/win32/platformhandle.h"

#include "platform/win32/files.h"
#include "platform/win32/system.h"

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace
{
thread_local DWORD t_lastError = ERROR_SUCCESS;

// The table of live handles: the key is the handle value, the object is owned here until closed.
std::mutex& TableMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<HANDLE, std::unique_ptr<PlatformHandle>>& Table()
{
    // The map is never deleted, so objects still registered at exit are not destroyed with the
    // other statics.
    static auto* table = new std::unordered_map<HANDLE, std::unique_ptr<PlatformHandle>>();
    return *table;
}
} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

namespace platform_detail
{

HANDLE RegisterHandle(std::unique_ptr<PlatformHandle> object)
{
    // Read the address before the move below, which leaves `object` null.
    HANDLE handle = object.get();
    std::lock_guard<std::mutex> lock(TableMutex());
    Table().emplace(handle, std::move(object));
    return handle;
}

// The pointer is borrowed: the lock is gone on return, so it holds only until the handle is
// closed. Success leaves the last error as it was.
PlatformHandle* LookupHandle(HANDLE handle, PlatformHandle::Kind kind)
{
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        auto it = Table().find(handle);
        if (it != Table().end() && it->second->m_kind == kind)
            return it->second.get();
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

namespace
{
// A null `kind` accepts any kind.
bool CloseEntry(HANDLE handle, const PlatformHandle::Kind* kind)
{
    std::unique_ptr<PlatformHandle> object;
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        auto it = Table().find(handle);
        if (it == Table().end() || (kind && it->second->m_kind != *kind))
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // Ownership leaves the table under the lock, so a second close finds no entry. Close and
        // the destructor then run unlocked and may use the table themselves; the mutex is not
        // recursive.
        object = std::move(it->second);
        Table().erase(it);
    }
    return object->Close();
}
} // namespace

bool CloseHandleOfKind(HANDLE handle, PlatformHandle::Kind kind)
{
    return CloseEntry(handle, &kind);
}

DWORD ErrorFromErrno(int error)
{
    switch (error)
    {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY:
    // On Linux EAGAIN has this same value, so a case for it would be a duplicate.
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case ECANCELED:
        return ERROR_OPERATION_ABORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

BOOL FailWithErrno(int error)
{
    SetLastError(ErrorFromErrno(error));
    return FALSE;
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds)
{
    // 369 years (89 of them leap) lie between 1601-01-01 and 1970-01-01.
    constexpr int64_t kEpochDifference = 11644473600;
    FILETIME result{0, 0};
    if (seconds < -kEpochDifference)
        return result;
    // The check above keeps the sum from going negative and wrapping. Second 0 with 250 ns gives
    // 116444736000000002 ticks, as the division drops the last 50 ns.
    uint64_t ticks = uint64_t(seconds + kEpochDifference) * 10000000u + uint64_t(nanoseconds / 100);
    result.dwLowDateTime = DWORD(ticks);
    result.dwHighDateTime = DWORD(ticks >> 32);
    return result;
}

} // namespace platform_detail

BOOL CloseHandle(HANDLE object)
{
    using namespace platform_detail;
    // Pseudo handles and the registry key have no record: closing them is allowed and does nothing.
    if (object == kCurrentProcessHandle || object == kCurrentThreadHandle || object == kRegistryKeyHandle)
        return TRUE;
    return CloseEntry(object, nullptr) ? TRUE : FALSE;
}
