// The multimedia file calls of the platform layer: RIFF chunk navigation over a file or a memory image.
//
// Only what reading RIFF WAVE files takes: open a file by path (buffered) or a memory image (the "MEM "
// I/O procedure over the caller's bytes), descend into a chunk by id or into a RIFF form by type, ascend
// past it, read and seek. The layer reads chunk headers only; what a chunk holds is its reader's business.
// Nothing is read outside the file or the memory image: a chunk that claims more bytes than there are
// ends at the end of the data.
#pragma once

#include "platform/win32/types.h"

using FOURCC = DWORD;
using MMRESULT = UINT;
struct MmioFile;
using HMMIO = MmioFile*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return FOURCC(uint8_t(a)) | (FOURCC(uint8_t(b)) << 8) | (FOURCC(uint8_t(c)) << 16) | (FOURCC(uint8_t(d)) << 24);
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

enum : DWORD
{
    MMIO_READ = 0x0,
    MMIO_ALLOCBUF = 0x10000,
    MMIO_FINDCHUNK = 0x10,
    MMIO_FINDRIFF = 0x20,
    MMSYSERR_NOERROR = 0,
    MMIOERR_CANNOTSEEK = 264,
    MMIOERR_CHUNKNOTFOUND = 265,
};

// How to open: the I/O procedure (FOURCC_MEM over pchBuffer/cchBuffer, or 0 for a file path).
struct MMIOINFO
{
    DWORD dwFlags;
    FOURCC fccIOProc;
    LONG cchBuffer;
    char* pchBuffer;
};

struct MMCKINFO
{
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// A path (info null, or its I/O procedure 0), or the memory image that info names. Null on failure.
HMMIO mmioOpenA(const char* path, const MMIOINFO* info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);
// Bytes read (0 at the end), -1 on a bad handle.
LONG mmioRead(HMMIO file, char* buffer, LONG count);
// The new position, -1 when it would lie outside the data. Origins as fseek (0 start, 1 current, 2 end).
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// From the current position up to the parent's end (or the end of the data): with MMIO_FINDRIFF the
// first RIFF chunk of form `chunk->fccType`, with MMIO_FINDCHUNK the first chunk `chunk->ckid`, else the
// next chunk. The position is left at the chunk's data (after a RIFF chunk's form type).
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves past the chunk (and its pad byte).
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
