// CQorResMan: the resource manager. All game data is read through it.
//
// It keeps key tables of four kinds (key files with their BIF archives, folders of loose files, capsules
// and resource images), finds a resource by name and type in a fixed lookup order, reads it into the
// CRes attached to its key entry on the first demand, and keeps released data cached on a list until an
// allocation would exceed the memory budget. One object exists for the whole run, created at start-up
// right after the base services object and reached through g_pResMan.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorlinkedlist.h"
#include "base/qorstring.h"
#include "base/res.h"
#include "base/resref.h"

#include <cstdint>
#include <memory>

class CQorArchive;
class CQorKeyTable;
struct CQorKeyEntry;

// Key-table kinds as AddKeyTable and RemoveKeyTable number them.
enum : int32_t
{
    RESMAN_KIND_KEYFILE = 1,
    RESMAN_KIND_DIRECTORY = 2,
    RESMAN_KIND_ENCAPSULATED = 3,
    RESMAN_KIND_RESOURCEIMAGE = 4,
};

// Source kind held in bits 30 and 31 of a resource id.
enum : uint32_t
{
    RES_SOURCE_KEYFILE = 0,
    RES_SOURCE_RESOURCEIMAGE = 1,
    RES_SOURCE_ENCAPSULATED = 2,
    RES_SOURCE_DIRECTORY = 3,
};

// Capsule class values: class 1 is searched before resource images, class 2 after them; any other
// class value is never searched.
enum : int32_t
{
    RESMAN_CAPSULE_BEFORE_IMAGES = 1,
    RESMAN_CAPSULE_AFTER_IMAGES = 2,
};

// Resource-image states as GetResourceImageState reports them.
enum : int32_t
{
    RESMAN_IMAGE_NONE = 0,
    RESMAN_IMAGE_LOADING = 1,
    RESMAN_IMAGE_READ_COMPLETE = 2,
    RESMAN_IMAGE_READY = 3,
};

class CQorResMan
{
public:
    // Takes the budget from the physical memory: 16 MB below 0x2000002 bytes, else half of it.
    CQorResMan();
    // Destroys every table (their archives close); cached data of CRes objects still alive stays with them.
    ~CQorResMan();

    CQorResMan(const CQorResMan&) = delete;
    CQorResMan& operator=(const CQorResMan&) = delete;

    // ---- Registering and removing sources (all 1 on success, 0 on failure) ----

    // A key file such as "HD0:CHITIN" (the "KEY " file names its BIF archives).
    int AddKeyFile(const CQorString& name);
    // A folder of loose files by alias path, such as "OVERRIDE:". The folder added last is searched first.
    int AddDirectory(const CQorString& aliasPath);
    int RemoveDirectory(const CQorString& aliasPath);
    // A capsule such as "HD0:Data\loadscreens"; the class value places it in the lookup order.
    int AddEncapsulatedFile(const CQorString& name, int32_t classValue);
    // A resource image, read whole into memory (optionally in the background). Adding a loaded image
    // again counts one more use; each use is given back with ReleaseResourceImage.
    int AddResourceImage(const CQorString& name, int32_t background, int32_t removeWhenUnused);
    // Adds (or, for a name already registered, rebuilds) a table of the given kind.
    int AddKeyTable(const CQorString& name, int32_t kind, int32_t background, int32_t classValue,
                    int32_t removeWhenUnused);
    // Removes the table of that kind whose name equals `name` (case-sensitive); attached CRes objects move
    // to the next source that holds them.
    int RemoveKeyTable(const CQorString& name, int32_t kind);

    // ---- Resource images (names compared without case) ----

    // RESMAN_IMAGE_NONE..RESMAN_IMAGE_READY, or -1 for a table in no known state.
    int32_t GetResourceImageState(const CQorString& name);
    int IsResourceImageLoaded(const CQorString& name);
    // Byte size of the image once its read has finished (state 2 or 3), else 0.
    uint32_t GetResourceImageSize(const CQorString& name);
    // A lock holds a reference on the image, so it is not removed while locked.
    int LockResourceImage(const CQorString& name);
    int UnlockResourceImage(const CQorString& name);
    // Gives back one use: the uses left; 0 when the table was removed; the reference count when a
    // remove-when-unused image is still referenced; -1 for an unknown name.
    int32_t ReleaseResourceImage(const CQorString& name);
    void QueueResourceImageRemoval(const CQorString& name);
    // Removes the queued images that nothing uses or references any more; called once a frame.
    void RemovePendingResourceImages();

    // ---- Finding resources ----

    // True when some table holds the name and type; the holding table's kind (1..4) goes to *pKind.
    int Exists(const CResRef& name, uint16_t resType, int32_t* pKind = nullptr);
    // The CRes attached to the entry the lookup finds, with one more holder; null when there is none.
    CRes* GetResObject(const CResRef& name, uint16_t resType);
    // Attaches a new CRes to the entry the lookup finds (one holder); returns its id (-1 when the key is
    // absent: the CRes then stays detached and its demands give null).
    uint32_t SetResObject(const CResRef& name, uint16_t resType, CRes* pRes);
    // The CRes of the name and type with one more holder, attaching `make()`'s new one when it has none; null
    // when no source holds the key (one search of the sources settles a missing resource).
    CRes* HoldResObject(const CResRef& name, uint16_t resType, CRes* (*make)());
    // Drops one holder; 0 at the last one, which detaches the CRes and tells the caller to delete it.
    int32_t ReleaseResObject(CRes* pRes);
    // The key table that issued the CRes's id, or null.
    CQorKeyTable* GetTableByResId(const CRes* pRes) const;
    CQorKeyTable* GetTableByResId(uint32_t resId) const;

    // ---- Demand and release ----

    // The data pointer (read from the source on the first demand), or null when it cannot be had.
    void* Demand(CRes* pRes);
    // The demand count before the release when it was above 1; 0 at the last release; -1 for a null CRes
    // or one without demands.
    int32_t Release(CRes* pRes);
    // Frees the data now when undemanded, else marks it to be freed at the last release.
    int FreeIfUnused(CRes* pRes);
    // Asks for a resource ahead of a demand (keeps its archive open); 1 when counted.
    int Request(CRes* pRes);
    // Undoes one request; the requests left.
    int32_t CancelRequest(CRes* pRes);
    // Reads up to `size` bytes of the resource into `buffer` without servicing the CRes; 1 on success.
    int ReadRaw(CRes* pRes, uint32_t size, void* buffer);
    // Frees released data, most recently released first, until more than 0xFFFFF bytes came back;
    // true when any did.
    bool FreeChunk();

    // ---- Lookup (used by key tables for take-over) ----

    // The first enabled table in the lookup order holding the name and type, and its entry.
    CQorKeyEntry* LookupKey(const CResRef& name, uint16_t resType, CQorKeyTable** ppTable = nullptr);
    // Moves the CRes of `pFrom` to `pTo` (another source of the same name and type), which takes it over
    // with its id: demanded data is marked to be freed at the last release, undemanded data is freed now
    // so it is read from the new source. `holdsReleased` says the CRes already let go of its old source
    // (ReleaseSourceHolds), as a rebuild does before it replaces the archives.
    void MoveResObject(CQorKeyEntry* pFrom, CQorKeyEntry* pTo, int holdsReleased = 0);
    // Moves the CRes of `pFrom` to the entry of the same key in its own rebuilt table; the data stays
    // (except data inside a resource image, which is served again from the new image at once).
    void KeepResObject(CQorKeyEntry* pFrom, CQorKeyEntry* pTo);
    // Detaches the CRes of an entry whose source goes away with no other source for the name: undemanded
    // data is freed now; demanded data stays usable until the last release, which frees it.
    void DetachResObject(CQorKeyEntry* pEntry, int holdsReleased = 0);
    // Drops the references a CRes holds on its source's archive (its demand of a resource-image resource
    // and its first request), before that archive goes away or the CRes changes source.
    void ReleaseSourceHolds(CRes* pRes);

    // ---- State for diagnostics and tests ----

    uint32_t GetPhysicalMemory() const { return m_nPhysicalMemory; }
    uint32_t GetTotalMemory() const { return m_nTotalMemory; }
    int32_t GetAvailableMemory() const { return m_nAvailableMemory; }
    int32_t GetLockedImageCount() const { return m_nLockedImages; }
    const CQorStringArray& GetPendingImageRemovals() const { return m_lPendingImageRemovals; }
    const CQorString& GetDataPath() const { return m_sDataPath; }
    // The area data path; the area becoming active sets it to its own data folder.
    void SetDataPath(const CQorString& path) { m_sDataPath = path; }
    int32_t GetReleasedCount() const { return m_lReleased.GetCount(); }
    int32_t GetRequestedCount() const { return m_lRequested.GetCount(); }
    // The table of that kind whose name equals `name` (case-sensitive), or null.
    CQorKeyTable* FindKeyTable(const CQorString& name, int32_t kind) const;
    // The resource-image table whose name equals `name` ignoring case, or null.
    CQorKeyTable* FindResourceImageTable(const CQorString& name) const;

private:
    CQorLinkedList* GetList(int32_t kind);
    const CQorLinkedList* GetList(int32_t kind) const;
    // `hash` is CQorKeyTable::HashKey of the name and type, taken once for every table searched.
    CQorKeyEntry* LookupInList(const CQorLinkedList& list, const CResRef& name, uint16_t resType, uint32_t hash,
                               int32_t classFilter, CQorKeyTable** ppTable) const;
    // LookupKey's search itself, in the lookup order, without the remembered answers.
    CQorKeyEntry* SearchTables(const CResRef& name, uint16_t resType, uint32_t hash,
                               CQorKeyTable** ppTable) const;
    int ServiceResource(CRes* pRes);
    // Copies the resource out of its key file's BIF archive or its capsule into a new block; a short read
    // is warned with `readWarning` and frees the block.
    int ServiceFromArchive(CRes* pRes, const char* readWarning);
    int ServiceFromResourceImage(CRes* pRes);
    int ServiceFromDirectory(CRes* pRes);
    void* AllocateBlock(CRes* pRes, uint32_t size);
    void FreeBlock(CRes* pRes);
    // Frees the data of a CRes (OnResourceFreed first), takes it off the released list and clears the
    // serviced and released flags.
    void FreeData(CRes* pRes);
    void LeaveReleasedList(CRes* pRes);
    // True when the data lies in the loaded resource image that the CRes's current id names.
    bool IsServedFromItsImage(const CRes* pRes) const;
    void AddImageReference(uint32_t resId);
    void DropImageReference(uint32_t resId);
    // Removes a table from its list, handing its CRes objects to the next source or detaching them.
    void RemoveTable(CQorKeyTable* pTable, int32_t kind);
    // Takes again, on the current source, the references that ReleaseSourceHolds dropped.
    void TakeSourceHolds(CRes* pRes);
    // The archive a resource id is read from, or null.
    CQorArchive* GetArchiveByResId(uint32_t resId) const;
    // Queues a remove-when-unused image that has no uses and no references left.
    void CheckImageRemoval(CQorKeyTable* pTable);
    // Called by the CRes destructor: takes it off the lists and its entry, and frees its data.
    void OnResDestroyed(CRes* pRes);
    friend class CRes;

    // The answer of one search of the tables, remembered: loading an area asks for the same few
    // hundred names over and over, and each search would hash the name and probe every table again.
    struct LookupMemo
    {
        CResRef m_cResRef;
        uint16_t m_nResType = 0;
        uint64_t m_nChangeCount = 0; // CQorKeyTable::GetChangeCount() when it was found; 0 for none
        CQorKeyEntry* m_pEntry = nullptr;
        CQorKeyTable* m_pTable = nullptr;
    };
    static constexpr uint32_t kLookupMemoSize = 1024; // a power of two
    std::unique_ptr<LookupMemo[]> m_pLookupMemo;

    uint32_t m_nPhysicalMemory = 0;
    uint32_t m_nTotalMemory = 0;
    int32_t m_nAvailableMemory = 0;
    CQorLinkedList m_lKeyFiles;
    CQorLinkedList m_lDirectories;
    CQorLinkedList m_lEncapsulated;
    CQorLinkedList m_lResourceImages;
    CQorLinkedList m_lReleased;
    CQorLinkedList m_lRequested;
    CQorStringArray m_lPendingImageRemovals;
    CQorString m_sDataPath;
    int32_t m_nLockedImages = 0;
};

extern CQorResMan* g_pResMan;
