/*
 * Opens a file by alias path and moves its bytes in one of two modes fixed at construction.
 * m_pAsync tells the modes apart: Read asserts when it is set, ReadAsync and ReadAsyncComplete
 * assert when it is null. An overlapped read runs from ReadAsync through polls of
 * ReadAsyncComplete until m_bDone is set, after which GetAsyncTransferred tells how much arrived.
 * An open that fails leaves m_hFile invalid, and later reads and writes then move 0 bytes.
 */
#include "base/qorfile.h"

#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "platform/win32/system.h"

#include <cstring>

namespace
{

// ReadFile reports ERROR_IO_PENDING when it has started an overlapped read; GetOverlappedResult
// reports ERROR_IO_INCOMPLETE while that read still runs.
bool IsPending(DWORD error)
{
    return error == ERROR_IO_PENDING || error == ERROR_IO_INCOMPLETE;
}

// size * count as a 32-bit byte count; false, warned with `overflowWarning`, when the product does not fit.
bool ByteCount(uint32_t size, uint32_t count, DWORD& bytes, const char* overflowWarning)
{
    // Both factors are widened first: 65536 * 65536 would wrap to 0 in 32 bits, but here gives
    // 0x100000000 and is refused.
    const uint64_t product = uint64_t(size) * uint64_t(count);
    if (product > 0xFFFFFFFFull)
    {
        QOR_WARNING(overflowWarning);
        return false;
    }
    bytes = DWORD(product);
    return true;
}

} // namespace

CQorFile::CQorFile(const CQorString& name, uint16_t resType, DWORD access, int sequential, int async)
{
    if (g_pQorBase && g_pQorBase->GetAliasList())
        m_sPath = g_pQorBase->GetAliasList()->ResolveFileName(name, resType);

    // QORFILE_APPEND has every bit set, GENERIC_WRITE among them, so it must be tested first; the
    // write branch below would empty an existing file with CREATE_ALWAYS.
    const bool append = access == QORFILE_APPEND;
    DWORD desired = access;
    DWORD disposition = OPEN_EXISTING;
    if (append)
    {
        desired = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    }
    else if (access & GENERIC_WRITE)
    {
        disposition = CREATE_ALWAYS;
    }
    m_bOpenedForWriting = (desired & GENERIC_WRITE) ? 1 : 0;

    DWORD flags = sequential ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_FLAG_RANDOM_ACCESS;
    if (async)
    {
        // Allocated before the open, so a file whose open fails still counts as asynchronous and
        // ReadAsync can report a finished read of 0 bytes.
        m_pAsync = new AsyncState;
        if (m_bOpenedForWriting)
        {
            QOR_ASSERT("CQorFile::CQorFile() Asynchrounous write access not supported");
            return;
        }
        // Replaces the scan hint chosen above, so `sequential` has no effect on an asynchronous
        // file.
        flags = FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING;
    }

    m_hFile = CreateFileA(m_sPath.CStr(), desired, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
    {
        char text[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                       text, sizeof(text), nullptr);
        D3DLogPrintf("CQorFile(%s): FAILED: %s\n", m_sPath.CStr(), text);
        return;
    }

    if (append)
        Seek(0, FILE_END);

    if (m_pAsync)
    {
        const uint32_t size = GetFileSize(m_hFile, nullptr);
        // Adding 1023 and clearing the low ten bits rounds up: 1 gives 1024, 1024 stays, 1025
        // gives 2048.
        m_pAsync->m_nAlignedSize = (size + 1023u) & ~1023u;
    }
}

bool CQorFile::WriteReplacing(const CQorString& name, uint16_t resType, const void* data, size_t size)
{
    CQorString path;
    if (!g_pQorBase || !g_pQorBase->GetAliasList() ||
        !g_pQorBase->GetAliasList()->ResolveFileName(name, resType, path))
    {
        D3DLogPrintf("CQorFile::WriteReplacing(%s): FAILED: the path does not resolve\n", name.CStr());
        return false;
    }
    if (WriteFileReplacing(path.CStr(), data, size))
        return true;
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof(text), nullptr);
    D3DLogPrintf("CQorFile::WriteReplacing(%s): FAILED: %s\n", path.CStr(), text);
    return false;
}

CQorFile::~CQorFile()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
    {
        // A read still in flight would write into the caller's buffer after we are gone.
        if (m_pAsync && !m_pAsync->m_bDone)
            CancelIo(m_hFile);
        CloseHandle(m_hFile);
    }
    delete m_pAsync;
}

int32_t CQorFile::GetSize() const
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return -1;
    // The cast makes sizes from 2 GiB up negative, so callers that need a usable size should test
    // for below 0, not just for -1.
    return int32_t(GetFileSize(m_hFile, nullptr));
}

uint32_t CQorFile::GetSizeSectorAligned() const
{
    if (!m_pAsync)
    {
        QOR_ASSERT("CQorFile::GetSizeSectorAligned() Only valid for asynchronous reading.");
        return uint32_t(GetSize());
    }
    return m_pAsync->m_nAlignedSize;
}

// The result counts bytes, not items as fread does: size 4 and count 10 give 40. At the end of the
// file it is simply smaller than asked.
uint32_t CQorFile::Read(void* buffer, uint32_t size, uint32_t count)
{
    if (m_pAsync)
    {
        QOR_ASSERT("CQorFile::Read() Aynchronous reading not implemented for partial file reading");
        return 0;
    }
    if (m_hFile == INVALID_HANDLE_VALUE)
        return 0;
    DWORD bytes = 0;
    DWORD read = 0;
    if (!ByteCount(size, count, bytes, "CQorFile::Read() Size times count does not fit 32 bits.") ||
        !ReadFile(m_hFile, buffer, bytes, &read, nullptr))
        return 0;
    return read;
}

uint32_t CQorFile::Write(const void* buffer, uint32_t size, uint32_t count)
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return 0;
    if (!m_bOpenedForWriting)
    {
        QOR_ASSERT("CQorFile::Write() File not opened with write privileges.");
        return 0;
    }
    DWORD bytes = 0;
    DWORD written = 0;
    if (!ByteCount(size, count, bytes, "CQorFile::Write() Size times count does not fit 32 bits.") ||
        !WriteFile(m_hFile, buffer, bytes, &written, nullptr))
        return 0;
    return written;
}

bool CQorFile::Seek(int64_t offset, DWORD method)
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(m_hFile, distance, nullptr, method) != FALSE;
}

void CQorFile::ReadAsync(void* buffer)
{
    if (!m_pAsync)
    {
        QOR_ASSERT("CQorFile::ReadAsync() File not opened for Asynchronous reading.");
        return;
    }
    m_pAsync->m_nTransferred = 0;
    // Done is the starting state, and only a read that is really pending clears it. A closed file
    // or a read refused at once therefore polls as complete with 0 bytes, and the caller has to
    // compare the byte count.
    m_pAsync->m_bDone = 1;
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    if (reinterpret_cast<uintptr_t>(buffer) & 3u)
        QOR_ASSERT(nullptr);

    // A zeroed OVERLAPPED means offset 0, so each call reads from the start of the file.
    std::memset(&m_pAsync->m_Overlapped, 0, sizeof(m_pAsync->m_Overlapped));
    DWORD read = 0;
    if (ReadFile(m_hFile, buffer, m_pAsync->m_nAlignedSize, &read, &m_pAsync->m_Overlapped))
    {
        m_pAsync->m_nTransferred = read;
        return;
    }
    if (IsPending(GetLastError()))
        m_pAsync->m_bDone = 0;
}

bool CQorFile::ReadAsyncComplete(int wait)
{
    if (!m_pAsync)
    {
        QOR_ASSERT("CQorFile::ReadAsyncComplete() File not opened for Asynchronous reading.");
        return false;
    }
    if (m_pAsync->m_bDone)
        return true;
    DWORD transferred = 0;
    // Without `wait` this fails with ERROR_IO_INCOMPLETE while the read runs, which the pending
    // test below turns into "poll again".
    const BOOL ok = GetOverlappedResult(m_hFile, &m_pAsync->m_Overlapped, &transferred, wait ? TRUE : FALSE);
    m_pAsync->m_nTransferred = transferred;
    if (ok)
    {
        m_pAsync->m_bDone = 1;
        return true;
    }
    if (IsPending(GetLastError()))
        return false;
    // A failed read has ended too: the next poll answers true, and the caller checks the byte count.
    m_pAsync->m_bDone = 1;
    return false;
}

uint32_t CQorFile::GetAsyncTransferred() const
{
    return m_pAsync ? m_pAsync->m_nTransferred : 0;
}

// Afterwards the object is neither open nor asynchronous, so another ReadAsync asserts. Calling
// this again changes nothing and still answers true.
bool CQorFile::CancelAsyncRead()
{
    if (m_pAsync)
    {
        if (m_hFile != INVALID_HANDLE_VALUE)
        {
            CancelIo(m_hFile);
            CloseHandle(m_hFile);
            m_hFile = INVALID_HANDLE_VALUE;
        }
        delete m_pAsync;
        m_pAsync = nullptr;
    }
    return true;
}
