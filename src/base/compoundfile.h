// CCompoundFile: read access to the streams of a compound document (the structured-storage container
// that binary workbooks live in).
//
// The container is a 512-byte header followed by sectors: a sector allocation table (FAT) chains the
// sectors of each stream, a directory of 128-byte entries names the streams, and streams below 4096 bytes
// are packed in 64-byte mini-sectors inside the root entry's own stream, chained by the mini-FAT. Only
// reading is supported. The file may come from anyone: every sector number, chain and size is checked
// against the file, chains that loop are cut, and a stream whose chain cannot supply its size is refused.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Directory entry types.
enum : uint8_t
{
    COMPOUND_ENTRY_STORAGE = 1,
    COMPOUND_ENTRY_STREAM = 2,
    COMPOUND_ENTRY_LOCKBYTES = 3,
    COMPOUND_ENTRY_ROOT = 5,
};

// One directory entry: its name (the UTF-16 name reduced to the low byte of each character), type, first
// sector and size in bytes.
struct CCompoundDirEntry
{
    CQorString m_sName;
    uint8_t m_nType = 0;
    uint32_t m_nStartSector = 0;
    uint32_t m_nSize = 0;
};

class CCompoundFile
{
public:
    // Special values of the FAT and of sector fields.
    static constexpr uint32_t kFreeSector = 0xFFFFFFFFu;
    static constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
    // Streams smaller than this live in the mini-stream.
    static constexpr uint32_t kMiniStreamCutoff = 4096;
    static constexpr uint32_t kMiniSectorSize = 64;
    static constexpr uint32_t kHeaderSize = 512;
    // Workbooks are written with 512-byte sectors; the sector size in the header is not consulted.
    static constexpr uint32_t kSectorSize = 512;
    static constexpr uint32_t kDirEntrySize = 128;
    // FAT sectors the header lists itself; more come from the DIFAT chain.
    static constexpr uint32_t kHeaderDifatEntries = 109;

    CCompoundFile() = default;
    ~CCompoundFile();

    CCompoundFile(const CCompoundFile&) = delete;
    CCompoundFile& operator=(const CCompoundFile&) = delete;

    // Opens the file (a native path) and reads the header, FAT, mini-FAT and directory. False only when
    // the file cannot be opened; a file that is not a compound document opens with no entries.
    bool Open(const char* nativePath);
    // Closes the file; the directory read so far stays.
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    // True when the header was a compound-document header and its FAT could be read.
    bool IsValid() const { return m_bValid; }

    // Directory enumeration in file order. The enumeration ends at the first entry that is not a storage,
    // stream, lock-bytes or root entry (an unused entry).
    void RewindDirectory() { m_nDirPosition = 0; }
    const CCompoundDirEntry* NextEntry();
    const std::vector<CCompoundDirEntry>& GetDirectory() const { return m_Directory; }

    // Reads a whole stream into `out`. False (and `out` empty) when the file is closed, or when the
    // stream's chain is broken, loops or ends before the stream's size is reached.
    bool ReadStream(const CCompoundDirEntry& entry, std::vector<uint8_t>& out);

private:
    // Reads header and tables; leaves m_bValid false when the file is not a usable compound document.
    void ReadStructure();
    bool ReadFat(const uint8_t* header);
    // Reads sector `sector` (at file offset (sector + 1) * sector size). A sector that starts past the end
    // of the file fails; one cut short by the end of the file is zero-filled, and *pPresent tells how
    // many bytes the file really held.
    bool ReadSector(uint32_t sector, uint8_t* out, uint32_t* pPresent = nullptr);
    // Number of sectors whose first byte lies inside the file.
    uint32_t SectorsInFile() const;
    // Follows a chain through `table` from `start`, collecting at most `maxSectors` sectors. The chain
    // ends at the end-of-chain mark, at a sector number not below `limit` or outside the table (a sector
    // past the end of the file, or a special value), or where it comes back to a sector already visited.
    // True when it ended at the end-of-chain mark or collected maxSectors sectors; false when it broke off.
    static bool FollowChain(const std::vector<uint32_t>& table, uint32_t start, uint32_t limit,
                            uint32_t maxSectors, std::vector<uint32_t>& chain);
    bool ReadRegularStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out);
    bool ReadMiniStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out);
    static void ParseDirEntry(const uint8_t* p, CCompoundDirEntry& entry);

    FILE* m_pFile = nullptr;
    uint64_t m_nFileSize = 0;
    bool m_bValid = false;

    uint32_t m_nFirstDirSector = kEndOfChain;
    uint32_t m_nFirstMiniFatSector = kEndOfChain;

    std::vector<uint32_t> m_Fat;
    std::vector<uint32_t> m_MiniFat;
    std::vector<CCompoundDirEntry> m_Directory;
    CCompoundDirEntry m_Root;
    bool m_bHasRoot = false;
    // The root entry's stream, read when the first mini-stream is asked for.
    std::vector<uint8_t> m_MiniStream;
    bool m_bMiniStreamRead = false;
    bool m_bMiniStreamOk = false;
    size_t m_nDirPosition = 0;
};
