/*
 * Reads numbered resources out of three kinds of archive: BIFF and MOD files, read from disk on
 * demand, and resource images, held whole in memory. For the file kinds, OpenFile checks the
 * header through OpenHeader, and ReadTable turns the on-disk table into m_aEntries; an image is
 * loaded first, at once or asynchronously, and ParseTable then fills the same entries. Lookups by
 * id go through FindEntry, so they fail until the table is parsed. A file archive keeps its handle
 * open while references are held, whereas an image's references are only counted.
 */
#include "base/qorresfile.h"

#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "base/qorfile.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- CQorResourceImageBytes -------------------------------------------------------------------------

CQorResourceImageBytes::CQorResourceImageBytes(uint32_t capacity)
{
    // One byte is allocated even for capacity 0, so a null m_pData means only that the allocation
    // failed.
    const uint32_t bytes = capacity == 0 ? 1 : capacity;
    // new[] of bytes is aligned well beyond the 4 bytes an overlapped read asks for.
    m_pData = new (std::nothrow) uint8_t[bytes];
    if (m_pData)
        m_nCapacity = capacity;
}

CQorResourceImageBytes::~CQorResourceImageBytes()
{
    delete[] m_pData;
}

// ---- CQorArchive ------------------------------------------------------------------------------------

CQorArchive::CQorArchive(const CQorString& fileName) : m_sFileName(fileName)
{
}

CQorArchive::~CQorArchive()
{
    delete m_pFile;
}

int32_t CQorArchive::AddRefCount()
{
    // The first reference opens the file. The count rises even if that open fails, so OpenHeader
    // checks m_pFile instead of the count.
    if (m_nRefCount < 1)
    {
        m_nRefCount = 0;
        OpenFileHandle();
    }
    return ++m_nRefCount;
}

CQorFile* CQorArchive::GetFile()
{
    return m_pFile;
}

void CQorArchive::Initialize()
{
    if (m_pFile)
        QOR_WARNING("CQorResFile::Initialize(): A file is already loaded.");
    m_nFileSize = 0;
    m_nRefCount = 0;
    m_bOpen = 0;
    m_aEntries.clear();
}

int CQorArchive::ReadResourceAsync(uint32_t, void*, uint32_t)
{
    return 0;
}

bool CQorArchive::IsResourceValid(uint32_t resId) const
{
    return FindEntry(resId) != nullptr;
}

bool CQorArchive::OpenPlainFile(uint16_t resType, int sequential)
{
    // Any earlier handle is dropped first, and a failed open leaves m_pFile null, which the read
    // methods test.
    delete m_pFile;
    m_pFile = new CQorFile(m_sFileName, resType, GENERIC_READ, sequential, 0);
    if (!m_pFile->IsOpen())
    {
        delete m_pFile;
        m_pFile = nullptr;
        return false;
    }
    const int32_t size = m_pFile->GetSize();
    // A negative size becomes 0; cast directly, -1 would turn into a limit of 4294967295 bytes for
    // the table checks.
    m_nFileSize = size < 0 ? 0 : uint32_t(size);
    return true;
}

bool CQorArchive::ReadAt(uint64_t offset, void* buffer, uint32_t size)
{
    if (!m_pFile || !m_pFile->Seek(int64_t(offset), FILE_BEGIN))
        return false;
    // An empty read succeeds without touching the buffer, which may be null: ReadTable passes the
    // data() of an empty vector when the count is 0.
    if (size == 0)
        return true;
    return m_pFile->Read(buffer, 1, size) == size;
}

void CQorArchive::ParseEntries(const uint8_t* table, uint32_t count, uint32_t stride, uint32_t offsetField,
                               uint64_t limit)
{
    // Entry i always describes record i, since a bad record is only flagged and never removed;
    // dropping one would shift the index of those after it. With stride 16 and offsetField 4,
    // record 1 has its offset at byte 20 and its size at byte 24.
    m_aEntries.assign(count, CQorArchiveEntry{});
    CByteReader records(table, size_t(count) * stride);
    for (uint32_t i = 0; i < count; i++)
    {
        CByteReader record = records.Sub(stride);
        record.Skip(offsetField);
        CQorArchiveEntry& entry = m_aEntries[i];
        entry.m_nOffset = record.ReadU32();
        entry.m_nSize = record.ReadU32();
        // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010 and is
        // refused, where 32 bits would wrap to 0x10 and pass.
        entry.m_bValid = uint64_t(entry.m_nOffset) + entry.m_nSize <= limit;
        if (!entry.m_bValid)
            QOR_WARNING_F("CQorArchive: %s entry %u (offset %u, size %u) lies outside the file; skipped.",
                          m_sFileName.CStr(), i, entry.m_nOffset, entry.m_nSize);
    }
}

const CQorArchiveEntry* CQorArchive::FindEntry(uint32_t resId) const
{
    // Only the index bits of the id select the entry; its other bits are ignored here, so the
    // caller must already have the right archive.
    const uint32_t index = resId & RESID_INDEX_MASK;
    if (index >= m_aEntries.size() || !m_aEntries[index].m_bValid)
        return nullptr;
    return &m_aEntries[index];
}

// ---- CQorFileArchive --------------------------------------------------------------------------------

int32_t CQorFileArchive::DeleteRefCount()
{
    // From 2 the count drops to 1 and the file stays open; from 1 or 0 it ends at 0 and the file
    // is closed.
    if (m_nRefCount > 1)
        return --m_nRefCount;
    // Zeroed before CloseFile, which warns when the count is still above zero.
    m_nRefCount = 0;
    CloseFile();
    return 0;
}

uint32_t CQorFileArchive::GetResourceSize(uint32_t resId)
{
    const CQorArchiveEntry* entry = FindEntry(resId);
    // 0 stands for an unknown or invalid id as well as for an empty resource; IsResourceValid
    // tells them apart.
    return entry ? entry->m_nSize : 0;
}

void CQorFileArchive::CloseAndFree()
{
    m_aEntries.clear();
    if (m_bOpen)
    {
        // Gives back the one reference that OpenHeader took. Clearing the flag first keeps a
        // second call from releasing again. With other references held, the file stays open, but
        // ids no longer resolve because the entries are gone.
        m_bOpen = 0;
        DeleteRefCount();
    }
}

void CQorFileArchive::CloseArchiveFile(const char* referencedWarning)
{
    // References only cause the warning; the handle is closed regardless.
    if (m_nRefCount > 0)
        QOR_WARNING(referencedWarning);
    delete m_pFile;
    m_pFile = nullptr;
}

uint32_t CQorFileArchive::ReadEntry(uint32_t resId, void* buffer, uint32_t size, const char* truncatedWarning,
                                    const char* shortWarning)
{
    if (!m_pFile || !buffer)
        return 0;
    const CQorArchiveEntry* entry = FindEntry(resId);
    if (!entry)
        return 0;
    // Never reads past the resource: a 100-byte request for a 40-byte entry reads 40, and a
    // 10-byte request reads 10.
    const uint32_t wanted = std::min(size, entry->m_nSize);
    uint32_t read = 0;
    if (wanted > 0 && m_pFile->Seek(entry->m_nOffset, FILE_BEGIN))
        read = m_pFile->Read(buffer, 1, wanted);
    // Asking for less than the whole resource is not itself warned about; it only picks the text
    // used if the read falls short. A null text keeps the failure silent, leaving the returned
    // byte count as the only sign.
    const char* warning = size < entry->m_nSize ? truncatedWarning : shortWarning;
    if (read != wanted && warning)
        QOR_WARNING(warning);
    return read;
}

bool CQorFileArchive::OpenHeader(uint8_t* header, uint32_t size, const char* signature, const char* version,
                                 const char* readWarning)
{
    // On success this reference stays held until CloseAndFree; the failure paths below undo it.
    AddRefCount();
    if (!m_pFile)
    {
        // There is no handle to close, so the count is reset directly, and the next AddRefCount
        // tries the open again.
        m_nRefCount = 0;
        return false;
    }
    if (!ReadAt(0, header, size))
    {
        QOR_WARNING(readWarning);
        DeleteRefCount();
        return false;
    }
    // Exactly four bytes of each tag are compared, without a terminator, so padding spaces in a
    // version count. A mismatch fails without a warning.
    if (std::memcmp(header, signature, 4) != 0 || std::memcmp(header + 4, version, 4) != 0)
    {
        DeleteRefCount();
        return false;
    }
    return true;
}

int CQorFileArchive::ReadTable(uint32_t offset, uint32_t count, uint32_t stride, uint32_t offsetField,
                               const char* fitFormat, const char* readWarning)
{
    // Computed in 64 bits: 0x10000000 records of 16 bytes make 0x100000000, which 32 bits would
    // wrap to 0. Once the check below passes, the size fits in the file and hence in 32 bits, as
    // the later cast needs. fitFormat must take the file name and then the count.
    const uint64_t tableBytes = uint64_t(count) * stride;
    if (offset + tableBytes > m_nFileSize)
    {
        QOR_WARNING_F(fitFormat, m_sFileName.CStr(), count);
        DeleteRefCount();
        return 0;
    }
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    if (!ReadAt(offset, table.data(), uint32_t(tableBytes)))
    {
        QOR_WARNING(readWarning);
        DeleteRefCount();
        return 0;
    }
    ParseEntries(table.data(), count, stride, offsetField, m_nFileSize);
    // Set last, so an archive counts as open only with its entries parsed; every failure above has
    // released the reference from OpenHeader.
    m_bOpen = 1;
    return 1;
}

// ---- CQorResFile ------------------------------------------------------------------------------------

CQorResFile::CQorResFile(const CQorString& fileName) : CQorFileArchive(fileName)
{
    Initialize();
}

CQorResFile::~CQorResFile()
{
    // Called here and not left to a base destructor, because releasing the last reference ends in
    // this class's CloseFile, which a base destructor could no longer reach.
    CloseAndFree();
}

void CQorResFile::CloseFile()
{
    CloseArchiveFile("CQorResFile::CloseFile(): Closing a file that is still being referenced.");
}

int CQorResFile::OpenFileHandle()
{
    return OpenPlainFile(RESTYPE_BIF, 0) ? 1 : 0;
}

uint32_t CQorResFile::ReadResource(uint32_t resId, void* buffer, uint32_t size)
{
    // A short read of a BIF resource is the caller's to report.
    return ReadEntry(resId, buffer, size, nullptr, nullptr);
}

int CQorResFile::OpenFile()
{
    // A repeated call takes no second reference, which matches the single release in CloseAndFree.
    if (m_bOpen)
        return 1;
    // 20 bytes: two four-byte tags and the three 32-bit fields read below.
    uint8_t header[20];
    if (!OpenHeader(header, sizeof(header), "BIFF", "V1  ",
                    "CQorResFile::OpenFile(): Failed to read BIFF header."))
        return 0;
    CByteReader fields(header, sizeof(header));
    fields.Skip(8);
    m_nVariableCount = fields.ReadU32();
    m_nFixedCount = fields.ReadU32();
    m_nVariableTableOffset = fields.ReadU32();
    // Records are 16 bytes with the offset at byte 4. The first four bytes are passed over, since
    // entries are found by position. Only the variable table gets entries; the fixed count is just
    // stored.
    return ReadTable(m_nVariableTableOffset, m_nVariableCount, 16, 4,
                     "CQorResFile::OpenFile(): %s: the variable resource table (%u entries) does not fit "
                     "in the file.",
                     "CQorResFile::OpenFile: Failed to read in entire variable resource table.");
}

void CQorResFile::CloseAndFree()
{
    m_nVariableCount = 0;
    m_nFixedCount = 0;
    m_nVariableTableOffset = 0;
    CQorFileArchive::CloseAndFree();
}

// ---- CQorEncapsulatedFile ---------------------------------------------------------------------------

CQorEncapsulatedFile::CQorEncapsulatedFile(const CQorString& fileName) : CQorFileArchive(fileName)
{
    Initialize();
}

CQorEncapsulatedFile::~CQorEncapsulatedFile()
{
    CloseAndFree();
}

void CQorEncapsulatedFile::CloseFile()
{
    CloseArchiveFile("CQorEncapsulatedFile::CloseFile(): Closing a file that is still being referenced.");
}

int CQorEncapsulatedFile::OpenFileHandle()
{
    return OpenPlainFile(RESTYPE_MOD, 0) ? 1 : 0;
}

uint32_t CQorEncapsulatedFile::ReadResource(uint32_t resId, void* buffer, uint32_t size)
{
    return ReadEntry(
        resId, buffer, size,
        "CQorEncapsulatedFile::ReadResource(): Failed to fill buffer with truncated resource data.",
        "CQorEncapsulatedFile::ReadResource(): Failed to read in entire resource data.");
}

int CQorEncapsulatedFile::OpenFile()
{
    if (m_bOpen)
        return 1;
    // Of the 160 bytes, the first 32 are used: 8 of tags and six 32-bit fields. The whole header
    // must still be readable for the open to succeed.
    uint8_t header[160];
    if (!OpenHeader(header, sizeof(header), "MOD ", "V1.0",
                    "CQorEncapsulatedFile::OpenFile(): Failed to read Encapsulated File header."))
        return 0;
    CByteReader fields(header, sizeof(header));
    fields.Skip(8);
    m_nLocStringCount = fields.ReadU32();
    m_nLocStringSize = fields.ReadU32();
    m_nResourceCount = fields.ReadU32();
    m_nLocStringOffset = fields.ReadU32();
    m_nKeyListOffset = fields.ReadU32();
    m_nResourceListOffset = fields.ReadU32();

    // The localized strings are read past and nothing of them is kept.
    if (uint64_t(m_nLocStringOffset) + m_nLocStringSize > m_nFileSize)
    {
        QOR_WARNING("CQorEncapsulatedFile::OpenFile(): Failed to read localized string data.");
        DeleteRefCount();
        return 0;
    }
    // The range check comes first, so an oversized length fails before memory is requested for it.
    // A capsule whose strings cannot be read is refused as a whole.
    std::vector<uint8_t> strings(m_nLocStringSize);
    if (!ReadAt(m_nLocStringOffset, strings.data(), m_nLocStringSize))
    {
        QOR_WARNING("CQorEncapsulatedFile::OpenFile(): Failed to read localized string data.");
        DeleteRefCount();
        return 0;
    }

    // Records here are 8 bytes, offset then size, so the offset field is at byte 0.
    return ReadTable(m_nResourceListOffset, m_nResourceCount, 8, 0,
                     "CQorEncapsulatedFile::OpenFile(): %s: the resource list (%u entries) does not fit in "
                     "the file.",
                     "CQorEncapsulatedFile::OpenFile: Failed to read in entire resource list.");
}

// ---- CQorResourceImageFile --------------------------------------------------------------------------

CQorResourceImageFile::CQorResourceImageFile(const CQorString& fileName) : CQorArchive(fileName)
{
    Initialize();
}

CQorResourceImageFile::~CQorResourceImageFile()
{
    CloseFile();
}

int32_t CQorResourceImageFile::AddRefCount()
{
    // The image is already in memory: a reference only keeps it there.
    return ++m_nRefCount;
}

void CQorResourceImageFile::CloseFile()
{
    if (m_pFile)
    {
        // A pending read writes into the image's buffer, so it is cancelled before the handle is
        // deleted and FreeImage gives up the buffer.
        if (m_bLoading)
            m_pFile->CancelAsyncRead();
        delete m_pFile;
        m_pFile = nullptr;
    }
    m_bLoading = 0;
    FreeImage();
}

int32_t CQorResourceImageFile::DeleteRefCount()
{
    // Reaching zero frees nothing; the image stays until CloseFile or a new load. An extra release
    // is clamped from -1 back to 0.
    if (--m_nRefCount < 0)
    {
        m_nRefCount = 0;
        QOR_WARNING("CQorResourceImageFile::DeleteRefCount() - Negative References! Tell Programmer!");
    }
    return m_nRefCount;
}

uint32_t CQorResourceImageFile::GetResourceSize(uint32_t resId)
{
    const CQorArchiveEntry* entry = FindEntry(resId);
    return entry && m_pImage ? entry->m_nSize : 0;
}

int CQorResourceImageFile::OpenFileHandle()
{
    // Also clears the entries, so ParseTable must run again after a load before ids resolve.
    FreeImage();
    CQorFile file(m_sFileName, RESTYPE_RIM, GENERIC_READ, 1, 0);
    if (!file.IsOpen())
        return 0;
    const int32_t size = file.GetSize();
    if (size < 0)
        return 0;
    auto bytes = std::make_shared<CQorResourceImageBytes>(uint32_t(size));
    if (!bytes->IsAllocated())
    {
        QOR_WARNING("Could not allocate space for resource image.");
        return 0;
    }
    if (size > 0 && file.Read(bytes->GetData(), 1, uint32_t(size)) != uint32_t(size))
    {
        QOR_WARNING("Entire resource image not loaded.");
        return 0;
    }
    bytes->SetSize(uint32_t(size));
    // Stored only after a complete read, so a failure leaves no image rather than a partial one.
    // The local file closes on return.
    m_pImage = std::move(bytes);
    m_nFileSize = uint32_t(size);
    return 1;
}

uint32_t CQorResourceImageFile::ReadResource(uint32_t resId, void* buffer, uint32_t size)
{
    if (!m_pImage || !buffer)
        return 0;
    const CQorArchiveEntry* entry = FindEntry(resId);
    if (!entry)
        return 0;
    const uint32_t wanted = std::min(size, entry->m_nSize);
    // No range check is needed at this point: ParseEntries marked valid only those entries that
    // end within the image. During a load the entries are empty, so FindEntry has already refused
    // the id.
    if (wanted > 0)
        std::memcpy(buffer, m_pImage->GetData() + entry->m_nOffset, wanted);
    return wanted;
}

int CQorResourceImageFile::OpenFile()
{
    // Always fails; an image is loaded by OpenFileHandle, or by LoadAsync followed by
    // CompleteLoad.
    QOR_WARNING("Don't call LoadHeader().  Call OpenFile()");
    return 0;
}

void CQorResourceImageFile::CloseAndFree()
{
    CloseFile();
}

int CQorResourceImageFile::LoadAsync()
{
    FreeImage();
    delete m_pFile;
    m_pFile = new CQorFile(m_sFileName, RESTYPE_RIM, GENERIC_READ, 1, 1);
    // The capacity comes from the sector-aligned size, which can exceed the file's own size;
    // CompleteLoad sets the exact size afterwards.
    const uint32_t aligned = m_pFile->IsOpen() ? m_pFile->GetSizeSectorAligned() : 0;
    auto bytes = std::make_shared<CQorResourceImageBytes>(aligned);
    if (!bytes->IsAllocated())
    {
        QOR_WARNING("Could not allocate space for resource image.");
        delete m_pFile;
        m_pFile = nullptr;
        return 0;
    }
    m_pImage = std::move(bytes);
    m_bLoading = 1;
    // A missing file ends the read at once with nothing read; the completion then refuses the image.
    m_pFile->ReadAsync(m_pImage->GetData());
    return 1;
}

int CQorResourceImageFile::CompleteLoad()
{
    // With no load pending, the result just tells whether an image is present, so calling again
    // after success still gives 1.
    if (!m_bLoading)
        return HasImage() ? 1 : 0;
    int32_t size = -1;
    uint32_t transferred = 0;
    if (m_pFile)
    {
        m_pFile->ReadAsyncComplete(1);
        // Both values must be taken before the file object is deleted.
        transferred = m_pFile->GetAsyncTransferred();
        size = m_pFile->GetSize();
        delete m_pFile;
        m_pFile = nullptr;
    }
    m_bLoading = 0;
    // The size stays -1 without a file and is tested first, so the casts see no negative value.
    // For a 1000-byte file, 900 bytes transferred is refused, while 1000 or more is accepted if
    // the buffer holds at least 1000.
    if (size < 0 || !m_pImage || transferred < uint32_t(size) || uint32_t(size) > m_pImage->GetCapacity())
    {
        QOR_WARNING("Entire resource image not loaded.");
        FreeImage();
        return 0;
    }
    m_pImage->SetSize(uint32_t(size));
    m_nFileSize = uint32_t(size);
    return 1;
}

int CQorResourceImageFile::IsReadComplete()
{
    // 1 also means that nothing is pending, so it does not promise a usable image; CompleteLoad
    // decides that and ends the loading state.
    if (!m_bLoading || !m_pFile)
        return 1;
    return m_pFile->ReadAsyncComplete(0) ? 1 : 0;
}

const uint8_t* CQorResourceImageFile::GetResourceData(uint32_t resId)
{
    const CQorArchiveEntry* entry = FindEntry(resId);
    if (!entry || !m_pImage)
        return nullptr;
    // Points into the image without copying, so it is valid only while the image's bytes are kept
    // alive.
    return m_pImage->GetData() + entry->m_nOffset;
}

int32_t CQorResourceImageFile::ParseTable(std::vector<CQorImageKey>& keys)
{
    // Old results are cleared first, so a failure returns -1 with no keys or entries, while an
    // empty table returns 0.
    keys.clear();
    m_aEntries.clear();
    if (!m_pImage)
        return -1;
    const uint8_t* data = m_pImage->GetData();
    const uint32_t size = m_pImage->GetSize();
    // 20 bytes cover the 12 skipped below plus the count and the table offset.
    if (size < 20)
    {
        QOR_WARNING_F("CQorResourceImageFile: %s is too short for its header.", m_sFileName.CStr());
        return -1;
    }
    CByteReader image(data, size);
    image.Skip(12);
    const uint32_t count = image.ReadU32();
    const uint32_t offset = image.ReadU32();
    if (uint64_t(offset) + uint64_t(count) * 32 > size)
    {
        QOR_WARNING_F("CQorResourceImageFile: %s: the resource table (%u entries) does not fit in the image.",
                      m_sFileName.CStr(), count);
        return -1;
    }
    const uint8_t* table = data + offset;
    // A 32-byte record holds a 16-byte name, then type, id, offset and size of four bytes each,
    // which puts the offset at byte 24.
    ParseEntries(table, count, 32, 24, size);
    keys.resize(count);
    CByteReader records(table, size_t(count) * 32);
    for (uint32_t i = 0; i < count; i++)
    {
        CByteReader record = records.Sub(32);
        // A record whose data lies outside the image still yields a key, but FindEntry refuses its
        // index. Later lookups use the index bits of the stored id, not the record's place in
        // keys.
        keys[i].m_cResRef.AssignFixed(reinterpret_cast<const char*>(record.ReadSpan(16)));
        keys[i].m_nResType = static_cast<uint16_t>(record.ReadU32());
        keys[i].m_nResID = record.ReadU32();
    }
    // The fit check limits count to a 32-bit size divided by 32, so the cast cannot turn negative
    // and be mistaken for the -1 of a failure.
    return int32_t(count);
}

uint32_t CQorResourceImageFile::GetImageSize() const
{
    // While loading, the buffer's size is not set yet, so the file is asked instead.
    if (m_bLoading && m_pFile)
    {
        const int32_t size = m_pFile->GetSize();
        return size < 0 ? 0 : uint32_t(size);
    }
    return m_pImage ? m_pImage->GetSize() : 0;
}

void CQorResourceImageFile::FreeImage()
{
    if (m_pImage)
    {
        // Marked before the reset, while the pointer is still held: the bytes are shared, and
        // another owner may keep them after this archive lets go.
        m_pImage->SetOrphaned();
        m_pImage.reset();
    }
    // The entries hold offsets into the released image, so they must go with it.
    m_aEntries.clear();
    m_nFileSize = 0;
}
