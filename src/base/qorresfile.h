// The archive files behind key tables: BIF archives of a key file (CQorResFile), capsules
// (CQorEncapsulatedFile) and resource images read whole into memory (CQorResourceImageFile).
//
// Each archive is named by an alias path without extension; it answers the size of a resource and reads
// its bytes by resource id (the id's low 14 bits index the archive's own table). Every offset and size
// read from a file is checked against the file when the archive is opened: entries that do not fit are
// marked unusable and read as nothing, and a table that cannot fit in the file refuses the archive.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"

#include <cstdint>
#include <memory>
#include <vector>

class CQorFile;

// Resource types of the archive formats.
constexpr uint16_t RESTYPE_KEY = 9999;
constexpr uint16_t RESTYPE_BIF = 9998;
constexpr uint16_t RESTYPE_MOD = 2011;
constexpr uint16_t RESTYPE_RIM = 3002;

// Index of a resource inside its archive: the id's low 14 bits.
constexpr uint32_t RESID_INDEX_MASK = 0x3FFF;

// One resource of an archive's table, checked against the file it came from.
struct CQorArchiveEntry
{
    uint32_t m_nOffset = 0;
    uint32_t m_nSize = 0;
    // False when offset and size do not lie inside the file; the entry then reads as nothing.
    bool m_bValid = false;
};

// The bytes of a resource image. Shared between the image archive and every CRes that points into it,
// so the bytes outlive a removed image until the last such CRes lets go.
class CQorResourceImageBytes
{
public:
    // Allocates `capacity` bytes (at least 1); IsAllocated() tells whether that worked.
    explicit CQorResourceImageBytes(uint32_t capacity);
    ~CQorResourceImageBytes();

    CQorResourceImageBytes(const CQorResourceImageBytes&) = delete;
    CQorResourceImageBytes& operator=(const CQorResourceImageBytes&) = delete;

    bool IsAllocated() const { return m_pData != nullptr; }
    uint8_t* GetData() { return m_pData; }
    const uint8_t* GetData() const { return m_pData; }
    uint32_t GetCapacity() const { return m_nCapacity; }
    // Bytes that hold the image (the capacity may be rounded up for an overlapped read).
    uint32_t GetSize() const { return m_nSize; }
    void SetSize(uint32_t size) { m_nSize = size < m_nCapacity ? size : m_nCapacity; }
    // Set when the image that owned the bytes is gone; holders then free their data at the last release.
    bool IsOrphaned() const { return m_bOrphaned; }
    void SetOrphaned() { m_bOrphaned = true; }

private:
    uint8_t* m_pData = nullptr;
    uint32_t m_nCapacity = 0;
    uint32_t m_nSize = 0;
    bool m_bOrphaned = false;
};

// CQorArchive: the abstract archive. The reference count keeps the file open: the first reference
// opens it, dropping the last closes it. Keep the virtual slot order.
class CQorArchive
{
public:
    explicit CQorArchive(const CQorString& fileName);
    virtual ~CQorArchive();

    CQorArchive(const CQorArchive&) = delete;
    CQorArchive& operator=(const CQorArchive&) = delete;

    // Opens the file when unreferenced, then counts one reference; the new count.
    virtual int32_t AddRefCount();
    virtual void CloseFile() = 0;
    // Drops one reference (closing the file at the last); the new count.
    virtual int32_t DeleteRefCount() = 0;
    virtual CQorFile* GetFile();
    // Size of the resource with index id & 0x3FFF; 0 for an index outside the table or an unusable entry.
    virtual uint32_t GetResourceSize(uint32_t resId) = 0;
    virtual void Initialize();
    virtual int OpenFileHandle() = 0;
    // Reads min(size, resource size) bytes of the resource; the bytes read, 0 when it cannot.
    virtual uint32_t ReadResource(uint32_t resId, void* buffer, uint32_t size) = 0;
    // Nothing reads a single resource in the background; kept for the slot layout, always 0.
    virtual int ReadResourceAsync(uint32_t resId, void* buffer, uint32_t size);
    // Reads the archive's header and table; the file then stays open on one reference. 1 on success.
    virtual int OpenFile() = 0;
    // Frees the header and the table and drops the reference taken by OpenFile.
    virtual void CloseAndFree() = 0;

    // Whether the resource with index id & 0x3FFF exists and its bytes lie inside the file.
    bool IsResourceValid(uint32_t resId) const;
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_aEntries.size()); }
    const CQorString& GetFileName() const { return m_sFileName; }
    int32_t GetRefCount() const { return m_nRefCount; }
    uint32_t GetFileSize() const { return m_nFileSize; }
    bool IsOpen() const { return m_bOpen != 0; }

    CQorString m_sFileName;
    uint32_t m_nFileSize = 0;
    CQorFile* m_pFile = nullptr;
    int32_t m_nRefCount = 0;
    int32_t m_bOpen = 0;

protected:
    // Opens m_sFileName with a resource type for reading; false when it is missing.
    bool OpenPlainFile(uint16_t resType, int sequential);
    // Reads `size` bytes at `offset`; false on a short read.
    bool ReadAt(uint64_t offset, void* buffer, uint32_t size);
    // Builds m_aEntries from {offset, size} pairs stored `stride` bytes apart from `offsetField`, marking
    // each entry that does not lie inside `limit` bytes unusable (with a warning naming the archive).
    void ParseEntries(const uint8_t* table, uint32_t count, uint32_t stride, uint32_t offsetField,
                      uint64_t limit);
    const CQorArchiveEntry* FindEntry(uint32_t resId) const;

    std::vector<CQorArchiveEntry> m_aEntries;
};

// CQorFileArchive: an archive read from its open file on demand (the BIF archive and the capsule). It
// holds the reference counting, the reads and the table handling they share; each warning names the
// archive's own class, so the texts come from the derived class.
class CQorFileArchive : public CQorArchive
{
public:
    using CQorArchive::CQorArchive;

    int32_t DeleteRefCount() override;
    uint32_t GetResourceSize(uint32_t resId) override;
    void CloseAndFree() override;

protected:
    // Closes the file, warning with `referencedWarning` while references remain.
    void CloseArchiveFile(const char* referencedWarning);
    // ReadResource over the open file. A short read is warned with `truncatedWarning` when the buffer is
    // smaller than the resource, else with `shortWarning`; a null text reads quietly.
    uint32_t ReadEntry(uint32_t resId, void* buffer, uint32_t size, const char* truncatedWarning,
                       const char* shortWarning);
    // The first step of OpenFile: takes a reference (opening the file) and reads `size` header bytes,
    // which must start with `signature` and `version` (four characters each). False, with the reference
    // given back, when any of that fails; a failed read is warned with `readWarning`.
    bool OpenHeader(uint8_t* header, uint32_t size, const char* signature, const char* version,
                    const char* readWarning);
    // The last step of OpenFile: reads `count` records of `stride` bytes at `offset` into the entries
    // (see ParseEntries) and marks the archive open; 1. 0, with the reference given back, when the table
    // does not fit in the file (warned with `fitFormat`, given the file name and the count) or cannot be
    // read (warned with `readWarning`).
    int ReadTable(uint32_t offset, uint32_t count, uint32_t stride, uint32_t offsetField,
                  const char* fitFormat, const char* readWarning);
};

// CQorResFile: a BIF archive ("BIFF" "V1  ") named by a key file.
class CQorResFile : public CQorFileArchive
{
public:
    explicit CQorResFile(const CQorString& fileName);
    ~CQorResFile() override;

    void CloseFile() override;
    int OpenFileHandle() override;
    uint32_t ReadResource(uint32_t resId, void* buffer, uint32_t size) override;
    int OpenFile() override;
    void CloseAndFree() override;

    // The 20-byte header as read.
    uint32_t m_nVariableCount = 0;
    uint32_t m_nFixedCount = 0;
    uint32_t m_nVariableTableOffset = 0;
};

// CQorEncapsulatedFile: a capsule ("MOD " "V1.0") holding its own key list and resources.
class CQorEncapsulatedFile : public CQorFileArchive
{
public:
    explicit CQorEncapsulatedFile(const CQorString& fileName);
    ~CQorEncapsulatedFile() override;

    void CloseFile() override;
    int OpenFileHandle() override;
    uint32_t ReadResource(uint32_t resId, void* buffer, uint32_t size) override;
    int OpenFile() override;

    // The header fields as read.
    uint32_t m_nLocStringCount = 0;
    uint32_t m_nLocStringSize = 0;
    uint32_t m_nResourceCount = 0;
    uint32_t m_nLocStringOffset = 0;
    uint32_t m_nKeyListOffset = 0;
    uint32_t m_nResourceListOffset = 0;
};

// One entry of a resource image's table.
struct CQorImageKey
{
    CResRef m_cResRef;
    uint16_t m_nResType = 0;
    uint32_t m_nResID = 0;
};

// CQorResourceImageFile: a resource image, read whole into memory (at once, or by one overlapped read
// that is polled). Resources are served straight from the bytes, without copy. The reference count here
// counts demanded resources and locks; it never reopens the file.
class CQorResourceImageFile : public CQorArchive
{
public:
    explicit CQorResourceImageFile(const CQorString& fileName);
    ~CQorResourceImageFile() override;

    int32_t AddRefCount() override;
    void CloseFile() override;
    int32_t DeleteRefCount() override;
    uint32_t GetResourceSize(uint32_t resId) override;
    // Reads the whole image synchronously.
    int OpenFileHandle() override;
    uint32_t ReadResource(uint32_t resId, void* buffer, uint32_t size) override;
    // Not the way to load an image: it is read by OpenFileHandle or LoadAsync.
    int OpenFile() override;
    void CloseAndFree() override;
    // Starts one overlapped read of the whole image; 0 only when no buffer could be had.
    virtual int LoadAsync();
    // Waits for the overlapped read to end; true when the whole image arrived.
    virtual int CompleteLoad();
    virtual int IsReadComplete();
    // Address of the resource's bytes inside the image; null for an unusable entry.
    virtual const uint8_t* GetResourceData(uint32_t resId);

    // Reads the image's table (count at 12, offset at 16, 32-byte entries) into the entries and `keys`.
    // -1 when the table does not fit in the image; otherwise the number of resources.
    int32_t ParseTable(std::vector<CQorImageKey>& keys);
    bool HasImage() const { return m_pImage != nullptr; }
    uint32_t GetImageSize() const;
    const std::shared_ptr<CQorResourceImageBytes>& GetImageBytes() const { return m_pImage; }

    std::shared_ptr<CQorResourceImageBytes> m_pImage;
    int32_t m_bLoading = 0;
    int32_t m_nLocks = 0;

private:
    void FreeImage();
};
