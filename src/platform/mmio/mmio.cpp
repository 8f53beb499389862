/*
 * Gives RIFF readers one set of calls over two kinds of data, a stdio stream or a block of the
 * caller's memory. mmioOpenA picks the kind and fixes the size; from then on reading, seeking and
 * chunk navigation all work on the one position kept in MmioFile. A reader descends into the RIFF
 * form, descends into the chunks inside it with that form as parent, reads, and ascends before it
 * looks for the next sibling. mmioClose ends the handle.
 */
#include "platform/mmio/mmio.h"

#include "platform/win32/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct MmioFile
{
    // Null for a memory image; otherwise owned by the handle and closed in mmioClose.
    std::FILE* m_pFile = nullptr;
    // Borrowed from the caller: the bytes must outlive the handle, and mmioClose does not free
    // them.
    const uint8_t* m_pMemory = nullptr;
    uint64_t m_nSize = 0;
    uint64_t m_nPosition = 0;
};

namespace
{

// Builds the value byte by byte, so the host's byte order and alignment do not matter: 24 00 00 00
// (hex) gives 36.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads exactly `count` bytes at the position, or nothing.
bool ReadExact(MmioFile* file, uint8_t* out, uint64_t count)
{
    // Compares with what is left instead of adding to the position, so a large count cannot wrap
    // around.
    if (file->m_nPosition > file->m_nSize || count > file->m_nSize - file->m_nPosition)
        return false;
    return mmioRead(file, reinterpret_cast<char*>(out), LONG(count)) == LONG(count);
}

} // namespace

HMMIO mmioOpenA(const char* path, const MMIOINFO* info, DWORD)
{
    if (info && info->fccIOProc == FOURCC_MEM)
    {
        if (!info->pchBuffer || info->cchBuffer < 0)
            return nullptr;
        auto* file = new MmioFile;
        file->m_pMemory = reinterpret_cast<const uint8_t*>(info->pchBuffer);
        file->m_nSize = uint64_t(info->cchBuffer);
        return file;
    }
    std::string resolved;
    if (!path || !ResolvePlatformPath(path, resolved))
        return nullptr;
    std::FILE* handle = std::fopen(resolved.c_str(), "rb");
    if (!handle)
        return nullptr;
    std::fseek(handle, 0, SEEK_END);
    const long size = std::ftell(handle);
    std::fseek(handle, 0, SEEK_SET);
    if (size < 0)
    {
        std::fclose(handle);
        return nullptr;
    }
    auto* file = new MmioFile;
    file->m_pFile = handle;
    file->m_nSize = uint64_t(size);
    return file;
}

MMRESULT mmioClose(HMMIO file, UINT)
{
    if (!file)
        return MMIOERR_CANNOTSEEK;
    if (file->m_pFile)
        std::fclose(file->m_pFile);
    delete file;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO file, char* buffer, LONG count)
{
    if (!file || !buffer || count < 0)
        return -1;
    const uint64_t left = file->m_nPosition < file->m_nSize ? file->m_nSize - file->m_nPosition : 0;
    const uint64_t wanted = std::min<uint64_t>(uint64_t(count), left);
    size_t got = 0;
    if (file->m_pMemory)
    {
        std::memcpy(buffer, file->m_pMemory + file->m_nPosition, wanted);
        got = size_t(wanted);
    }
    else if (wanted > 0)
    {
        // The stream is placed before each read because mmioSeek, mmioDescend and mmioAscend
        // change only m_nPosition.
        std::fseek(file->m_pFile, long(file->m_nPosition), SEEK_SET);
        got = std::fread(buffer, 1, size_t(wanted), file->m_pFile);
    }
    file->m_nPosition += got;
    return LONG(got);
}

LONG mmioSeek(HMMIO file, LONG offset, int origin)
{
    if (!file)
        return -1;
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(file->m_nPosition) : int64_t(file->m_nSize);
    const int64_t target = base + offset;
    // The exact end is a legal target; the last test keeps the result within a LONG.
    if (target < 0 || uint64_t(target) > file->m_nSize || target > 0x7FFFFFFF)
        return -1;
    file->m_nPosition = uint64_t(target);
    return LONG(target);
}

MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags)
{
    if (!file || !chunk)
        return MMIOERR_CHUNKNOTFOUND;
    uint64_t end = file->m_nSize;
    if (parent)
        end = std::min<uint64_t>(end, uint64_t(parent->dwDataOffset) + parent->cksize);
    // A header takes 8 bytes, so fewer than that before the end cannot hold another chunk.
    while (file->m_nPosition + 8 <= end)
    {
        uint8_t header[8];
        if (!ReadExact(file, header, 8))
            break;
        const FOURCC id = Le32(header);
        const uint32_t size = Le32(header + 4);
        const uint64_t dataOffset = file->m_nPosition;
        const bool isRiff = id == FOURCC_RIFF;
        FOURCC form = 0;
        if (isRiff && !ReadExact(file, header, 4))
            break;
        if (isRiff)
            form = Le32(header);
        const bool wanted = (flags & MMIO_FINDRIFF)    ? isRiff && form == chunk->fccType
                            : (flags & MMIO_FINDCHUNK) ? id == chunk->ckid
                                                       : true;
        if (wanted && dataOffset <= 0xFFFFFFFFu)
        {
            chunk->ckid = id;
            chunk->cksize = size;
            chunk->fccType = form;
            // Taken before the form type, which a RIFF chunk's size includes: a header at 0 with
            // size 36 gives offset 8 and end 44, while reading goes on at 12.
            chunk->dwDataOffset = DWORD(dataOffset);
            chunk->dwFlags = 0;
            return MMSYSERR_NOERROR;
        }
        // Chunks are padded to an even size.
        const uint64_t next = dataOffset + size + (size & 1u);
        if (next > end)
            break;
        file->m_nPosition = next;
    }
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT)
{
    if (!file || !chunk)
        return MMIOERR_CANNOTSEEK;
    // Data at 20 with size 5 ends at 25, and the pad byte moves the next chunk to 26.
    const uint64_t next = uint64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1u);
    file->m_nPosition = std::min(next, file->m_nSize);
    return MMSYSERR_NOERROR;
}
