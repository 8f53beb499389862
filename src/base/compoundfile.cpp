/*
 * Reads the streams of a compound file (the OLE container format) into memory. Open loads the FAT
 * first, because the directory and the mini-FAT are themselves chains through it, and keeps all
 * three tables. ReadStream then turns a directory entry into bytes: FollowChain lists the sectors,
 * which are copied in order, from the file for large streams or from the cached mini stream for
 * small ones. The reads share one stdio handle and its position, so the file must stay open while
 * streams are read.
 */
#include "base/compoundfile.h"

#include "base/bytecursor.h"
#include "base/qordebug.h"

#include <algorithm>
#include <cstring>

namespace
{

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Header fields.
constexpr uint32_t kHdrFatSectorCount = 44;
constexpr uint32_t kHdrFirstDirSector = 48;
constexpr uint32_t kHdrFirstMiniFatSector = 60;
constexpr uint32_t kHdrFirstDifatSector = 68;
constexpr uint32_t kHdrDifatSectorCount = 72;
// The list of FAT sector numbers fills the rest of the header: 76 + 109 * 4 = 512 bytes.
constexpr uint32_t kHdrDifat = 76;

// Directory entry fields.
constexpr uint32_t kDirNameLength = 64;
constexpr uint32_t kDirType = 66;
constexpr uint32_t kDirStartSector = 116;
constexpr uint32_t kDirSize = 120;

// ReadStructure takes the first entry of another type as the end of the directory.
bool IsKnownEntryType(uint8_t type)
{
    return type == COMPOUND_ENTRY_STORAGE || type == COMPOUND_ENTRY_STREAM ||
           type == COMPOUND_ENTRY_LOCKBYTES || type == COMPOUND_ENTRY_ROOT;
}

} // namespace

CCompoundFile::~CCompoundFile()
{
    Close();
}

// The result tells whether the file could be opened and measured, not whether it is a compound
// file: a wrong signature or a damaged FAT still gives true, with m_bValid false and an empty
// directory. What an earlier file left is dropped first, even when the new path is null or empty.
bool CCompoundFile::Open(const char* nativePath)
{
    Close();
    m_Fat.clear();
    m_MiniFat.clear();
    m_Directory.clear();
    m_Root = CCompoundDirEntry();
    m_bHasRoot = false;
    m_MiniStream.clear();
    m_bMiniStreamRead = false;
    m_bMiniStreamOk = false;
    m_nDirPosition = 0;
    m_bValid = false;

    if (nativePath == nullptr || nativePath[0] == '\0')
        return false;
    m_pFile = std::fopen(nativePath, "rb");
    if (m_pFile == nullptr)
        return false;
    if (std::fseek(m_pFile, 0, SEEK_END) != 0)
    {
        Close();
        return false;
    }
    const long size = std::ftell(m_pFile);
    // A failed ftell gives -1, which becomes size 0 here, and ReadStructure then stops at its
    // header size check.
    m_nFileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    ReadStructure();
    return true;
}

// Only the handle goes: the directory can still be listed, but ReadStream refuses until a file is
// open again.
void CCompoundFile::Close()
{
    if (m_pFile != nullptr)
    {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

// The pointer leads into m_Directory, so it must not be used after another Open, which clears that
// vector.
const CCompoundDirEntry* CCompoundFile::NextEntry()
{
    if (m_nDirPosition >= m_Directory.size())
        return nullptr;
    return &m_Directory[m_nDirPosition++];
}

uint32_t CCompoundFile::SectorsInFile() const
{
    if (m_nFileSize <= kSectorSize)
        return 0;
    // Rounded up, so that a last sector cut short still counts. With 512-byte sectors, a file of
    // 1300 bytes has 788 after the header, which makes 2 sectors.
    uint64_t count = (m_nFileSize - kSectorSize + kSectorSize - 1) / kSectorSize;
    return static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFFFFF0u));
}

// Succeeds when at least one byte of the sector is there and fills the missing tail with zeros.
// pPresent gives the real count to callers that must not take padding for data: in a FAT sector, a
// padded 0 would read as a link to sector 0.
bool CCompoundFile::ReadSector(uint32_t sector, uint8_t* out, uint32_t* pPresent)
{
    if (pPresent != nullptr)
        *pPresent = 0;
    if (m_pFile == nullptr || sector >= SectorsInFile())
        return false;
    // The header takes the space of one sector, so sector 0 starts at kSectorSize.
    const uint64_t offset = (static_cast<uint64_t>(sector) + 1) * kSectorSize;
    // A long holds any file offset in this 64-bit build.
    static_assert(sizeof(long) >= sizeof(uint64_t));
    if (std::fseek(m_pFile, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    size_t got = std::fread(out, 1, kSectorSize, m_pFile);
    if (got == 0)
        return false;
    if (got < kSectorSize)
        std::memset(out + got, 0, kSectorSize - got);
    if (pPresent != nullptr)
        *pPresent = static_cast<uint32_t>(got);
    return true;
}

void CCompoundFile::ReadStructure()
{
    uint8_t header[kHeaderSize];
    if (m_nFileSize < kHeaderSize || std::fseek(m_pFile, 0, SEEK_SET) != 0 ||
        std::fread(header, 1, kHeaderSize, m_pFile) != kHeaderSize)
        return;
    if (std::memcmp(header, kSignature, sizeof(kSignature)) != 0)
        return;

    m_nFirstDirSector = bytecursor::LoadU32(header + kHdrFirstDirSector);
    m_nFirstMiniFatSector = bytecursor::LoadU32(header + kHdrFirstMiniFatSector);

    if (!ReadFat(header))
    {
        QOR_WARNING("CCompoundFile::ReadStructure(): the sector allocation table is damaged");
        m_Fat.clear();
        return;
    }
    // Set once the FAT is good: a broken directory or mini-FAT below only shortens what can be
    // listed or read.
    m_bValid = true;

    const uint32_t entriesPerSector = kSectorSize / 4;
    std::vector<uint8_t> sector(kSectorSize);

    // The directory: a chain of 128-byte entries. A chain cut short by the end of the file simply has
    // fewer entries; a loop is cut where it closes.
    std::vector<uint32_t> chain;
    // The result only decides the warning: sectors gathered before the break are in the chain and
    // still get read.
    if (!FollowChain(m_Fat, m_nFirstDirSector, SectorsInFile(), UINT32_MAX, chain))
        QOR_WARNING("CCompoundFile::ReadStructure(): the directory chain is broken");
    bool ended = false;
    for (uint32_t s : chain)
    {
        if (ended || !ReadSector(s, sector.data()))
            break;
        for (uint32_t off = 0; off + kDirEntrySize <= kSectorSize; off += kDirEntrySize)
        {
            CCompoundDirEntry entry;
            ParseDirEntry(sector.data() + off, entry);
            if (!IsKnownEntryType(entry.m_nType))
            {
                // The break leaves only the inner loop, so the flag is what stops the sectors that
                // follow.
                ended = true;
                break;
            }
            if (entry.m_nType == COMPOUND_ENTRY_ROOT && !m_bHasRoot)
            {
                // Copied before the move below takes the entry's contents; a second root entry
                // would be listed but not used here.
                m_Root = entry;
                m_bHasRoot = true;
            }
            m_Directory.push_back(std::move(entry));
        }
    }

    // The mini-FAT, followed through the FAT like the directory.
    chain.clear();
    if (!FollowChain(m_Fat, m_nFirstMiniFatSector, SectorsInFile(), UINT32_MAX, chain))
        QOR_WARNING("CCompoundFile::ReadStructure(): the mini-FAT chain is broken");
    for (uint32_t s : chain)
    {
        uint32_t present = 0;
        if (!ReadSector(s, sector.data(), &present))
            break;
        CByteReader entries(sector.data(), present);
        for (uint32_t i = 0; i < entriesPerSector; i++)
        {
            const uint32_t next = entries.ReadU32();
            m_MiniFat.push_back(entries.Failed() ? kFreeSector : next);
        }
    }
}

// Collects the numbers of the FAT sectors, then joins their entries into m_Fat in that order. The
// order matters because an entry's index is the number of the sector it describes. One unreadable
// sector fails the whole table, and the caller then clears what was added.
bool CCompoundFile::ReadFat(const uint8_t* header)
{
    const uint32_t fatSectorCount = bytecursor::LoadU32(header + kHdrFatSectorCount);
    // Every FAT sector is a sector of the file, so a count beyond the file's sectors is a lie; checking it
    // first also bounds the table we allocate.
    if (fatSectorCount > SectorsInFile())
        return false;

    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(fatSectorCount);
    for (uint32_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatSectorCount; i++)
        fatSectors.push_back(bytecursor::LoadU32(header + kHdrDifat + i * 4));

    // Beyond 109 FAT sectors the list goes on in the DIFAT chain: each DIFAT sector holds the numbers of
    // further FAT sectors and, in its last slot, the next DIFAT sector.
    std::vector<uint8_t> sector(kSectorSize);
    const uint32_t perDifat = kSectorSize / 4 - 1;
    uint32_t difat = bytecursor::LoadU32(header + kHdrFirstDifatSector);
    uint32_t difatLeft = bytecursor::LoadU32(header + kHdrDifatSectorCount);
    std::vector<uint32_t> seen;
    while (fatSectors.size() < fatSectorCount)
    {
        // The header's count and the list of visited sectors each stop a DIFAT chain that loops.
        if (difatLeft == 0 || std::find(seen.begin(), seen.end(), difat) != seen.end() ||
            !ReadSector(difat, sector.data()))
            return false;
        seen.push_back(difat);
        difatLeft--;
        CByteReader entries(sector.data(), kSectorSize);
        for (uint32_t i = 0; i < perDifat && fatSectors.size() < fatSectorCount; i++)
            fatSectors.push_back(entries.ReadU32());
        // The loop may stop before the last slot, so the position is set explicitly. With 512-byte
        // sectors, perDifat is 127 and the link is at byte 508; a file with 110 FAT sectors takes
        // 109 from the header and 1 from here.
        entries.Seek(perDifat * 4);
        difat = entries.ReadU32();
    }

    const uint32_t entriesPerSector = kSectorSize / 4;
    m_Fat.reserve(static_cast<size_t>(fatSectorCount) * entriesPerSector);
    for (uint32_t s : fatSectors)
    {
        uint32_t present = 0;
        if (!ReadSector(s, sector.data(), &present))
            return false;
        CByteReader entries(sector.data(), present);
        for (uint32_t i = 0; i < entriesPerSector; i++)
        {
            const uint32_t next = entries.ReadU32();
            // The reader's failure is sticky, so everything past the present bytes becomes a free
            // entry. With 10 bytes present, two entries are real, the third does not fit, and it
            // and the rest are marked free.
            m_Fat.push_back(entries.Failed() ? kFreeSector : next);
        }
    }
    return true;
}

void CCompoundFile::ParseDirEntry(const uint8_t* p, CCompoundDirEntry& entry)
{
    // The name is UTF-16 with its byte length (terminator included) in front of the type; the reader keeps
    // the low byte of each character, which is exact for the ASCII names it looks for ("Workbook").
    const uint32_t nameBytes = std::min<uint32_t>(bytecursor::LoadU16(p + kDirNameLength), kDirNameLength);
    // The capped length allows 32 characters, and the extra byte holds the terminator. "Workbook"
    // is stored with length 18: eight characters are kept and the ninth, a zero, ends the loop.
    char name[kDirNameLength / 2 + 1];
    uint32_t length = 0;
    for (uint32_t i = 0; i + 2 <= nameBytes; i += 2)
    {
        if (p[i] == 0 && p[i + 1] == 0)
            break;
        name[length++] = static_cast<char>(p[i]);
    }
    name[length] = '\0';
    entry.m_sName = name;
    entry.m_nType = p[kDirType];
    entry.m_nStartSector = bytecursor::LoadU32(p + kDirStartSector);
    entry.m_nSize = bytecursor::LoadU32(p + kDirSize);
}

// Appends the sector numbers from start onwards, each table entry naming the next sector. With
// start 2, table[2] = 5 and table[5] the end mark, the chain is 2, 5. True means the end mark or
// maxSectors was reached; false means a link out of range or a loop, with the sectors before it
// kept. The chain must come in empty, since its size is what maxSectors limits.
bool CCompoundFile::FollowChain(const std::vector<uint32_t>& table, uint32_t start, uint32_t limit,
                                uint32_t maxSectors, std::vector<uint32_t>& chain)
{
    // Below both bounds, a sector number is a valid index into the table and lies inside the file
    // or mini stream.
    const uint32_t valid = std::min<uint32_t>(limit, static_cast<uint32_t>(table.size()));
    std::vector<bool> visited(valid, false);
    uint32_t sector = start;
    while (chain.size() < maxSectors)
    {
        if (sector == kEndOfChain)
            return true;
        if (sector >= valid)
            return false;
        if (visited[sector])
        {
            QOR_WARNING("CCompoundFile::FollowChain(): a sector chain loops");
            return false;
        }
        visited[sector] = true;
        chain.push_back(sector);
        sector = table[sector];
    }
    return true;
}

// All or nothing: out is cleared at the start and again on failure, so no partial stream reaches
// the caller.
bool CCompoundFile::ReadStream(const CCompoundDirEntry& entry, std::vector<uint8_t>& out)
{
    out.clear();
    if (m_pFile == nullptr || !m_bValid)
        return false;
    // The root entry's own data is the mini stream, which lies in regular sectors whatever its
    // size, so it must not take the mini path.
    bool ok = entry.m_nSize < kMiniStreamCutoff && entry.m_nType != COMPOUND_ENTRY_ROOT
                  ? ReadMiniStream(entry.m_nStartSector, entry.m_nSize, out)
                  : ReadRegularStream(entry.m_nStartSector, entry.m_nSize, out);
    if (!ok)
    {
        QOR_WARNING_F("CCompoundFile::ReadStream(): stream '%s' is damaged or cut short",
                      entry.m_sName.CStr());
        out.clear();
    }
    return ok;
}

bool CCompoundFile::ReadRegularStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out)
{
    // Widened to 64 bits because rounding up a size near the 32-bit limit would wrap.
    const uint32_t needed =
        static_cast<uint32_t>((static_cast<uint64_t>(size) + kSectorSize - 1) / kSectorSize);
    if (needed == 0)
        return true;
    // A chain visits each sector of the file at most once, so a size the file cannot hold is refused before
    // anything is allocated.
    if (needed > SectorsInFile())
        return false;
    std::vector<uint32_t> chain;
    // The result is ignored because the length check below decides: a chain that goes on past the
    // needed sectors does no harm. With 512-byte sectors, 1000 bytes need 2 sectors, giving 512
    // and then 488 bytes.
    FollowChain(m_Fat, start, SectorsInFile(), needed, chain);
    if (chain.size() < needed)
        return false;

    out.resize(size);
    std::vector<uint8_t> sector(kSectorSize);
    uint32_t done = 0;
    for (uint32_t s : chain)
    {
        uint32_t present = 0;
        uint32_t take = std::min(kSectorSize, size - done);
        // A stream's bytes must all be in the file: a file cut short inside the stream is refused.
        if (!ReadSector(s, sector.data(), &present) || present < take)
            return false;
        std::memcpy(out.data() + done, sector.data(), take);
        done += take;
    }
    return true;
}

bool CCompoundFile::ReadMiniStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out)
{
    if (size == 0)
        return true;
    if (!m_bMiniStreamRead)
    {
        // Set before the attempt, so a mini stream that cannot be read is tried once per Open and
        // not again for each small stream.
        m_bMiniStreamRead = true;
        m_bMiniStreamOk =
            m_bHasRoot && ReadRegularStream(m_Root.m_nStartSector, m_Root.m_nSize, m_MiniStream);
        if (!m_bMiniStreamOk)
            m_MiniStream.clear();
    }
    if (!m_bMiniStreamOk)
        return false;

    const uint32_t needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
    const uint32_t miniSectors =
        static_cast<uint32_t>((m_MiniStream.size() + kMiniSectorSize - 1) / kMiniSectorSize);
    std::vector<uint32_t> chain;
    // Here the numbers count pieces of the mini stream, not sectors of the file, so both the table
    // and the limit differ from those of a regular stream.
    FollowChain(m_MiniFat, start, miniSectors, needed, chain);
    if (chain.size() < needed)
        return false;

    out.resize(size);
    uint32_t done = 0;
    for (uint32_t s : chain)
    {
        uint32_t take = std::min(kMiniSectorSize, size - done);
        const size_t from = static_cast<size_t>(s) * kMiniSectorSize;
        // miniSectors is rounded up, so the last piece may be shorter than a full one. With
        // 64-byte pieces and a mini stream of 100 bytes, piece 1 starts at 64 and can give 36
        // bytes; a larger take fails.
        if (from + take > m_MiniStream.size())
            return false;
        std::memcpy(out.data() + done, m_MiniStream.data() + from, take);
        done += take;
    }
    return true;
}
