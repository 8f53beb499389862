// CQorKeyTable: the list of resources (name, type, id) that one source holds, in an open-addressing hash
// table, and the archives the source reads through.
//
// A source is a key file with its BIF archives, a folder of loose files, a capsule or a resource image.
// The resource manager creates, builds, rebuilds and destroys the tables; each key entry can carry the
// CRes that holders attached to it.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "platform/win32/files.h"

#include <cstdint>

class CRes;
class CQorArchive;
class CQorResourceImageFile;

// One slot of a key table. Empty when its name is empty.
struct CQorKeyEntry
{
    CResRef m_cResRef;
    CRes* m_pRes = nullptr;
    uint32_t m_nResID = 0xFFFFFFFFu;
    uint16_t m_nResType = 0xFFFF;
};

// Kind markers in bits 29 to 31 of a table id word (key files carry none).
constexpr uint32_t KEYTABLE_MARKER_DIRECTORY = 0x80000000u;
constexpr uint32_t KEYTABLE_MARKER_ENCAPSULATED = 0x40000000u;
constexpr uint32_t KEYTABLE_MARKER_RESOURCEIMAGE = 0x20000000u;
constexpr uint32_t KEYTABLE_ID_MASK = 0x0FFFFFFFu;

class CQorKeyTable
{
public:
    CQorKeyTable();
    // Destroys the archives (after CloseAndFree) and the entries; attached CRes objects lose their entry.
    ~CQorKeyTable();

    CQorKeyTable(const CQorKeyTable&) = delete;
    CQorKeyTable& operator=(const CQorKeyTable&) = delete;

    // Stores the kind and name, then fills the table from its source. With take-over, CRes objects that
    // other tables hold for the same keys move here (a folder added later overrides them). 1 on success.
    int BuildNewTable(int32_t kind, const CQorString& name, uint32_t tableId, int takeOver, int background,
                      int removeWhenUnused);
    // Builds the table again from its source, moving the attached CRes objects to their new entries (or
    // to the next source that holds them). A table without slots is built for the first time instead;
    // that is how a background load of a resource image is finished.
    int RebuildTable(int background, int removeWhenUnused);
    // Inserts one key; null for an empty name or a duplicate (the first key is kept).
    CQorKeyEntry* AddKey(const CResRef& name, uint16_t resType, uint32_t resId, int takeOver);
    CQorKeyEntry* FindKey(const CResRef& name, uint16_t resType) const;
    // FindKey with HashKey(name, resType) already taken (a search of many tables hashes once).
    CQorKeyEntry* FindKeyWithHash(const CResRef& name, uint16_t resType, uint32_t hash) const;

    // Slots for n keys: n * 1.5 up to 256 keys, else n * 1.1 (single-precision constant), made odd.
    static uint32_t SlotCountFor(uint32_t keys);
    // CRC-driven hash of the name (up to 16 bytes or the first zero) mixed with the type's low byte.
    static uint32_t HashKey(const CResRef& name, uint16_t resType);

    uint32_t GetTableId() const { return m_nTableID & KEYTABLE_ID_MASK; }
    // The archive at `index`, or null (a folder has none).
    CQorArchive* GetArchive(uint32_t index) const;
    // The image of a resource-image table, or null.
    CQorResourceImageFile* GetResourceImage() const;
    // Number of slots in use.
    uint32_t GetKeyCount() const;

    // Counts every change that can alter what a search across the tables finds: a key added, a table's
    // slots replaced or freed, a table disabled, enabled or destroyed, a table added to or taken from the
    // manager's lists. An answer remembered from a search stands only while this count is unchanged.
    static uint64_t GetChangeCount() { return s_nChanges; }
    static void NoteChange() { ++s_nChanges; }
    void SetDisabled(int32_t disabled)
    {
        m_bDisabled = disabled;
        NoteChange();
    }

    // Member order is part of the table's description; keep it.
    int32_t m_bReady = 0;
    int32_t m_bLoading = 0;
    int32_t m_nUses = 0;
    int32_t m_bRemoveWhenUnused = 0;
    int32_t m_bDisabled = 0;
    int32_t m_nClass = 0;
    uint32_t m_nSlots = 0;
    CQorKeyEntry* m_pKeys = nullptr;
    int32_t m_nKind = 0;
    CQorString m_sName;
    uint32_t m_nTableID = 0;
    uint32_t m_nArchives = 0;
    CQorArchive** m_pArchives = nullptr;

private:
    // Starts above zero, so a zeroed record of a search is never taken for a current one.
    static inline uint64_t s_nChanges = 1;

    // A capsule as it was when its keys were read. Areas add their capsules again on every load; a
    // rebuild of a capsule that has not changed since keeps the table, its keys and its open archive.
    PlatformFileIdentity m_sourceIdentity;
    bool m_bSourceIdentityKnown = false;

    bool IsUnchangedCapsule() const;
    void AllocateSlots(uint32_t keys);
    int AddKeyFileContents(int takeOver);
    int AddDirectoryContents(int takeOver);
    int AddEncapsulatedContents(int takeOver);
    int AddResourceImage(int takeOver, int background, int removeWhenUnused);
    int AddResourceImageContents(int takeOver);
    // Takes the slots and archives out of the table (for a rebuild) without touching attached CRes.
    void DetachStorage(CQorKeyEntry*& keys, uint32_t& slots, CQorArchive**& archives, uint32_t& count);
    static void DestroyArchives(CQorArchive** archives, uint32_t count);
};
