// CResGFF: the header, loading (from the resource manager or a plain file) and the ownership of the
// sections. Reading is in resgff_read.cpp, building and saving in resgff_write.cpp.
#include "base/resgff.h"

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "platform/win32/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace bytecursor;

namespace
{
const char kGffVersion[4] = {'V', '3', '.', '2'};

// A fresh block for `bytes` bytes of a section (at least one byte, so "no room" is never null).
uint8_t* AllocateSection(uint64_t bytes)
{
    // Header sizes and capacities are 32-bit. Refusing larger requests here is what lets
    // MakeWritable narrow its 64-bit room figures to uint32_t without losing bits.
    if (bytes > 0xFFFFFFFFull)
        return nullptr;
    return static_cast<uint8_t*>(std::malloc(bytes ? size_t(bytes) : 1));
}
} // namespace

// ---- header ----

bool CResGFFHeader::Parse(const uint8_t* data, uint64_t size)
{
    if (!data || size < GFF_HEADER_SIZE)
        return false;
    CByteReader header(data, GFF_HEADER_SIZE);
    header.ReadBytes(m_sFileType, 4);
    header.ReadBytes(m_sVersion, 4);
    // The pointers follow the order of the words in the file, and Serialize lists the same order,
    // so change both together. Word i lies at byte 8 + 4 * i; the last one, i = 11, covers bytes
    // 52 to 55 of the 56.
    uint32_t* const words[12] = {&m_nStructOffset,     &m_nStructCount,       &m_nFieldOffset,
                                 &m_nFieldCount,       &m_nLabelOffset,       &m_nLabelCount,
                                 &m_nFieldDataOffset,  &m_nFieldDataSize,     &m_nFieldIndicesOffset,
                                 &m_nFieldIndicesSize, &m_nListIndicesOffset, &m_nListIndicesSize};
    for (int i = 0; i < 12; ++i)
        *words[i] = header.ReadU32();
    return true;
}

void CResGFFHeader::Serialize(uint8_t* out) const
{
    std::memcpy(out, m_sFileType, 4);
    std::memcpy(out + 4, m_sVersion, 4);
    const uint32_t words[12] = {m_nStructOffset,     m_nStructCount,       m_nFieldOffset,
                                m_nFieldCount,       m_nLabelOffset,       m_nLabelCount,
                                m_nFieldDataOffset,  m_nFieldDataSize,     m_nFieldIndicesOffset,
                                m_nFieldIndicesSize, m_nListIndicesOffset, m_nListIndicesSize};
    for (int i = 0; i < 12; ++i)
        StoreU32(out + 8 + 4 * i, words[i]);
}

bool CResGFFHeader::SectionsInside(uint64_t fileSize) const
{
    if (fileSize < GFF_HEADER_SIZE)
        return false;
    // 64-bit products and sums: a count times its record size cannot overflow.
    const struct
    {
        uint32_t offset;
        uint64_t bytes;
    } sections[6] = {
        {m_nStructOffset, uint64_t(m_nStructCount) * GFF_STRUCT_SIZE},
        {m_nFieldOffset, uint64_t(m_nFieldCount) * GFF_FIELD_SIZE},
        {m_nLabelOffset, uint64_t(m_nLabelCount) * GFF_LABEL_SIZE},
        {m_nFieldDataOffset, m_nFieldDataSize},
        {m_nFieldIndicesOffset, m_nFieldIndicesSize},
        {m_nListIndicesOffset, m_nListIndicesSize},
    };
    for (const auto& section : sections)
    {
        // An empty section may carry any offset, since BorrowSections gives it a null pointer. For
        // the others the end may equal the file size: 2 structs at offset 56 take 24 bytes and
        // need a file of at least 80.
        if (section.bytes != 0 && uint64_t(section.offset) + section.bytes > fileSize)
            return false;
    }
    return true;
}

// ---- construction and the resource manager ----

CResGFF::CResGFF() = default;

CResGFF::CResGFF(uint16_t resType, const CQorString& fileType, const CResRef& resRef)
{
    DemandGFF(resType, fileType, resRef);
}

CResGFF::~CResGFF()
{
    ReleaseDemand();
    // The section pointers can outlive the demand. Forgetting them nulls them and clears the flag,
    // so FreeOwnedSections then has only null pointers to free.
    if (m_bBorrowed)
        ForgetBorrowedSections();
    FreeOwnedSections();
}

void CResGFF::DemandGFF(uint16_t resType, const CQorString& fileType, const CResRef& resRef)
{
    // The type has to be in place before Demand, because OnResourceServiced compares the first
    // four bytes of the data with it.
    SetFileType(fileType);
    if (!g_pResMan)
        return;
    g_pResMan->SetResObject(resRef, resType, this);
    // Not attached: the key is absent, or its entry already has another CRes.
    if (m_nID == RES_ID_NONE)
        return;
    if (Demand())
    {
        m_bDemanded = 1;
        return;
    }
    // Without data the attachment is undone as well, so a set m_bDemanded stands for both an
    // attachment and a demand, which ReleaseDemand gives back together.
    g_pResMan->ReleaseResObject(this);
}

void CResGFF::SetFileType(const CQorString& fileType)
{
    std::memset(m_sFileType, 0, sizeof(m_sFileType));
    const int32_t length = fileType.GetLength();
    std::memcpy(m_sFileType, fileType.CStr(), size_t(length < 4 ? length : 4));
}

CQorString CResGFF::GetFileType() const
{
    return CQorString(m_sFileType, 4);
}

void CResGFF::ReleaseDemand()
{
    // The flag makes a repeated call harmless: the destructor calls this again after MakeWritable
    // may already have given the demand up.
    if (!m_bDemanded)
        return;
    m_bDemanded = 0;
    Release();
    if (g_pResMan)
        g_pResMan->ReleaseResObject(this);
}

int CResGFF::OnResourceServiced()
{
    if (!m_pResource)
        return 0;
    // Whatever the GFF held goes first, borrowed or owned, so data rejected further down leaves it
    // with no header and no sections.
    if (m_bBorrowed)
        ForgetBorrowedSections();
    FreeOwnedSections();

    uint8_t* data = static_cast<uint8_t*>(m_pResource);
    const uint64_t size = m_nSize;
    if (size < 8)
    {
        QOR_WARNING("CResGFF::OnResourceServiced() GFF is malformed");
        return 0;
    }
    if (std::memcmp(data, m_sFileType, 4) != 0)
    {
        if (m_sFileType[0] == 0)
            QOR_WARNING("CResGFF::OnResourceServiced() File type not set before demanding GFF");
        else
            QOR_WARNING("CResGFF::OnResourceServiced() File type does not match");
        return 0;
    }
    if (std::memcmp(data + 4, kGffVersion, 4) != 0)
    {
        QOR_WARNING("CResGFF::OnResourceServiced() GFF is invalid version");
        return 0;
    }
    // Parsed into a local so that m_Header receives the values only after the section check has
    // passed. BorrowSections relies on this: it turns the offsets into pointers without checking
    // them again.
    CResGFFHeader header;
    if (!header.Parse(data, size) || !header.SectionsInside(size))
    {
        QOR_WARNING("CResGFF::OnResourceServiced() GFF is malformed");
        return 0;
    }
    m_Header = header;
    m_bHasHeader = 1;
    BorrowSections(data);
    m_bLoaded = 1;
    return 1;
}

int CResGFF::OnResourceFreed()
{
    m_bLoaded = 0;
    if (m_bBorrowed)
        ForgetBorrowedSections();
    return 1;
}

// ---- sections ----

void CResGFF::BorrowSections(uint8_t* data)
{
    const CResGFFHeader& h = m_Header;
    m_pStructs = h.m_nStructCount ? data + h.m_nStructOffset : nullptr;
    m_pFields = h.m_nFieldCount ? data + h.m_nFieldOffset : nullptr;
    m_pLabels = h.m_nLabelCount ? data + h.m_nLabelOffset : nullptr;
    m_pFieldData = h.m_nFieldDataSize ? data + h.m_nFieldDataOffset : nullptr;
    m_pFieldIndices = h.m_nFieldIndicesSize ? data + h.m_nFieldIndicesOffset : nullptr;
    m_pListIndices = h.m_nListIndicesSize ? data + h.m_nListIndicesOffset : nullptr;
    m_nStructCapacity = m_nFieldCapacity = m_nLabelCapacity = 0;
    m_nFieldDataCapacity = m_nFieldIndicesCapacity = m_nListIndicesCapacity = 0;
    m_nFieldIndicesAbandoned = m_nListIndicesAbandoned = 0;
    m_bBorrowed = 1;
    // The label index and the recorded struct parents describe the previous contents; if kept,
    // they would be applied to tables they were not built from.
    ForgetLabelIndex();
    m_StructParents.clear();
}

void CResGFF::DropSections()
{
    m_pStructs = m_pFields = m_pLabels = nullptr;
    m_pFieldData = m_pFieldIndices = m_pListIndices = nullptr;
    m_nStructCapacity = m_nFieldCapacity = m_nLabelCapacity = 0;
    m_nFieldDataCapacity = m_nFieldIndicesCapacity = m_nListIndicesCapacity = 0;
    m_nFieldIndicesAbandoned = m_nListIndicesAbandoned = 0;
    m_Header = CResGFFHeader();
    m_bHasHeader = 0;
    ForgetLabelIndex();
    m_StructParents.clear();
}

void CResGFF::ForgetBorrowedSections()
{
    DropSections();
    m_bBorrowed = 0;
    // Null when the sections lay in resource data, which is not this method's to free; the call
    // then does nothing.
    std::free(m_pFileImage);
    m_pFileImage = nullptr;
}

void CResGFF::FreeOwnedSections()
{
    if (m_bBorrowed)
        return;
    std::free(m_pStructs);
    std::free(m_pFields);
    std::free(m_pLabels);
    std::free(m_pFieldData);
    std::free(m_pFieldIndices);
    std::free(m_pListIndices);
    DropSections();
}

// All six copies are made before any member changes, so a failed allocation returns false with the
// GFF still borrowed and readable. An owned or empty GFF returns true at once.
bool CResGFF::MakeWritable()
{
    if (!m_bBorrowed)
        return true;

    // Each owned array gets room for its current contents plus one growth step. The borrowed sections
    // were checked against their file when they were loaded, so the copies stay inside it.
    const CResGFFHeader& h = m_Header;
    // With the initial struct step of 110, a file of 10 structs uses 120 bytes and gets 1440, room
    // for 120 records. The sums are 64-bit so that AllocateSection sees an oversized total instead
    // of a wrapped one.
    const struct
    {
        uint8_t* source;
        uint64_t used;
        uint64_t room;
    } plan[6] = {
        {m_pStructs, uint64_t(h.m_nStructCount) * GFF_STRUCT_SIZE,
         (uint64_t(h.m_nStructCount) + m_nStructStep) * GFF_STRUCT_SIZE},
        {m_pFields, uint64_t(h.m_nFieldCount) * GFF_FIELD_SIZE,
         (uint64_t(h.m_nFieldCount) + m_nFieldStep) * GFF_FIELD_SIZE},
        {m_pLabels, uint64_t(h.m_nLabelCount) * GFF_LABEL_SIZE,
         (uint64_t(h.m_nLabelCount) + m_nLabelStep) * GFF_LABEL_SIZE},
        {m_pFieldData, h.m_nFieldDataSize, uint64_t(h.m_nFieldDataSize) + m_nFieldDataStep},
        {m_pFieldIndices, h.m_nFieldIndicesSize, uint64_t(h.m_nFieldIndicesSize) + m_nFieldIndicesStep},
        {m_pListIndices, h.m_nListIndicesSize, uint64_t(h.m_nListIndicesSize) + m_nListIndicesStep},
    };
    uint8_t* copies[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        copies[i] = AllocateSection(plan[i].room);
        if (!copies[i])
        {
            for (int j = 0; j < i; ++j)
                std::free(copies[j]);
            return false;
        }
        // An empty section has a null source, which memcpy must not be given even for zero bytes.
        if (plan[i].used)
            std::memcpy(copies[i], plan[i].source, size_t(plan[i].used));
    }

    // Records keep their indices in the copies, so struct and list handles taken before the edit
    // still name the same things.
    m_pStructs = copies[0];
    m_pFields = copies[1];
    m_pLabels = copies[2];
    m_pFieldData = copies[3];
    m_pFieldIndices = copies[4];
    m_pListIndices = copies[5];
    m_nStructCapacity = uint32_t(plan[0].room / GFF_STRUCT_SIZE);
    m_nFieldCapacity = uint32_t(plan[1].room / GFF_FIELD_SIZE);
    m_nLabelCapacity = uint32_t(plan[2].room / GFF_LABEL_SIZE);
    m_nFieldDataCapacity = uint32_t(plan[3].room);
    m_nFieldIndicesCapacity = uint32_t(plan[4].room);
    m_nListIndicesCapacity = uint32_t(plan[5].room);
    m_nFieldIndicesAbandoned = m_nListIndicesAbandoned = 0;
    // Cleared before the demand is given up: the release can free the data, and OnResourceFreed
    // would drop the new arrays without freeing them if the GFF still counted as borrowed.
    m_bBorrowed = 0;

    // The data is no longer read in place: give the resource (or the file image) back.
    ReleaseDemand();
    std::free(m_pFileImage);
    m_pFileImage = nullptr;
    return true;
}

// ---- a whole file from a plain path ----

int32_t CResGFF::GetFileData(const CQorString& path)
{
    if (m_bHasHeader)
    {
        D3DLogPrintf("Scratch (%s) file header is bad\n", path.CStr());
        return GFF_FILEDATA_BAD_HEADER;
    }

    std::string nativePath;
    ResolvePlatformPath(path.CStr(), nativePath);
    FILE* file = std::fopen(nativePath.c_str(), "rb");
    if (!file)
    {
        D3DLogPrintf("Scratch (%s) file is not opened(%i)\n", path.CStr(), errno);
        return GFF_FILEDATA_OPEN_FAILED;
    }

    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size == -1)
    {
        D3DLogPrintf("Scratch Save.sav file size is -1(%i)\n", errno);
        std::fclose(file);
        // The second attempt uses update mode, which does not truncate the file. If it works, the
        // new handle replaces the closed one and reading goes on as usual.
        file = std::fopen(nativePath.c_str(), "r+b");
        if (file && std::fseek(file, 0, SEEK_END) == 0)
            size = std::ftell(file);
        if (size == -1)
        {
            D3DLogPrintf("Scratch Save.sav file size is -1(%i) - 2\n", errno);
            if (file)
                std::fclose(file);
            return GFF_FILEDATA_OPEN_FAILED;
        }
    }
    // A long can be wider than 32 bits, while the header's offsets are not, so a larger file is
    // refused before anything is allocated.
    if (size < 0 || uint64_t(size) > 0xFFFFFFFFull)
    {
        QOR_WARNING("CResGFF::GetFileData() GFF is malformed");
        std::fclose(file);
        return GFF_FILEDATA_MALFORMED;
    }

    uint8_t* buffer = AllocateSection(uint64_t(size));
    // The size was taken at the end of the file, so the position must go back to the start. The
    // null test comes first, so nothing is read into a missing buffer. An empty file passes here
    // with 0 of 0 bytes read and is refused as malformed by the next check.
    if (!buffer || std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(buffer, 1, size_t(size), file) != size_t(size))
    {
        std::free(buffer);
        std::fclose(file);
        return GFF_FILEDATA_READ_FAILED;
    }
    std::fclose(file);

    if (size < 8)
    {
        QOR_WARNING("CResGFF::GetFileData() GFF is malformed");
        std::free(buffer);
        return GFF_FILEDATA_MALFORMED;
    }
    // Unlike OnResourceServiced, this does not compare the file type. The type found is in
    // GetHeader(), while GetFileType() keeps answering what SetFileType stored.
    if (std::memcmp(buffer + 4, kGffVersion, 4) != 0)
    {
        QOR_WARNING("CResGFF::GetFileData() GFF is invalid version");
        std::free(buffer);
        return GFF_FILEDATA_BAD_HEADER;
    }
    CResGFFHeader header;
    if (!header.Parse(buffer, uint64_t(size)) || !header.SectionsInside(uint64_t(size)))
    {
        QOR_WARNING("CResGFF::GetFileData() GFF is malformed");
        std::free(buffer);
        return GFF_FILEDATA_MALFORMED;
    }

    // The sections are read in place in the file image, which the GFF keeps; the first edit copies them.
    m_Header = header;
    m_bHasHeader = 1;
    // From here the buffer belongs to the GFF, and ForgetBorrowedSections or MakeWritable frees
    // it; the failures above had to free it themselves. m_bLoaded is not set, as no resource was
    // serviced, so test the result or HasHeader() instead of IsLoaded().
    BorrowSections(buffer);
    m_pFileImage = buffer;
    return GFF_FILEDATA_OK;
}
