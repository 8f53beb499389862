// CQorFile: one open file named by an alias path.
//
// Opened in the constructor and closed in the destructor. A synchronous file reads, writes and seeks;
// an asynchronous one exists for a single overlapped read of the whole file into a buffer of
// GetSizeSectorAligned() bytes, polled with ReadAsyncComplete (resource images are read this way).
#pragma once

#include "base/qorstring.h"
#include "platform/win32/files.h"

#include <cstdint>

// Access value that opens a file for appending (created when missing, positioned at its end).
constexpr DWORD QORFILE_APPEND = 0xFFFFFFFFu;

class CQorFile
{
public:
    // `access` is GENERIC_READ and/or GENERIC_WRITE, or QORFILE_APPEND (-1). `sequential` picks the
    // sequential-scan hint over random access. `async` opens for one overlapped whole-file read.
    // `resType` supplies the extension unless it is 0xFFFF. A failure is logged; the file stays closed.
    CQorFile(const CQorString& name, uint16_t resType, DWORD access, int sequential, int async);
    ~CQorFile();

    CQorFile(const CQorFile&) = delete;
    CQorFile& operator=(const CQorFile&) = delete;

    // Makes `size` bytes the whole content of the file at an alias path (`resType` as for the constructor)
    // through WriteFileReplacing, so a failure leaves the old file as it was, never lost or half-written.
    // Everything a player keeps is written this way. A failure is logged.
    static bool WriteReplacing(const CQorString& name, uint16_t resType, const void* data, size_t size);

    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    const CQorString& GetPath() const { return m_sPath; }

    // File size in bytes; -1 when the file is not open.
    int32_t GetSize() const;
    // Size rounded up to a multiple of 1024: the buffer size an overlapped read needs.
    uint32_t GetSizeSectorAligned() const;

    // Read/write size * count bytes; the result is the number of bytes moved, 0 on any failure
    // (including a product that does not fit 32 bits).
    uint32_t Read(void* buffer, uint32_t size, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t size, uint32_t count);

    bool Seek(int64_t offset, DWORD method);
    bool Rewind() { return Seek(0, FILE_BEGIN); }

    // Starts the overlapped read of GetSizeSectorAligned() bytes from offset 0. The buffer must stay
    // alive (and 4-byte aligned) until ReadAsyncComplete answers true or CancelAsyncRead is called.
    void ReadAsync(void* buffer);
    // Whether the overlapped read has ended; with `wait` it blocks until it has.
    bool ReadAsyncComplete(int wait);
    // Bytes the completed overlapped read reported.
    uint32_t GetAsyncTransferred() const;
    // Cancels a pending overlapped read and closes the file for good.
    bool CancelAsyncRead();

private:
    struct AsyncState
    {
        OVERLAPPED m_Overlapped{};
        uint32_t m_nAlignedSize = 0;
        uint32_t m_nTransferred = 0;
        int32_t m_bDone = 1;
    };

    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    int32_t m_bOpenedForWriting = 0;
    AsyncState* m_pAsync = nullptr;
    CQorString m_sPath;
};
