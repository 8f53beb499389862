/*
 * Turns a resource name and type into bytes in memory and decides how long those bytes stay.
 * LookupKey finds the key entry, SetResObject or HoldResObject ties a CRes to it, and the id
 * copied from the entry then tells Demand which source to read. The last Release parks the data on
 * m_lReleased, from which AllocateBlock, through FreeChunk, takes it back when m_nAvailableMemory
 * is too small. When a source changes, the Move, Keep and Detach methods re-point the CRes; its
 * archive references must be dropped while the old id still resolves and taken again under the new
 * one.
 */
#include "base/qorresman.h"

#include "base/qordebug.h"
#include "base/qorfile.h"
#include "base/qorkeytable.h"
#include "base/qorresfile.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The constructor does not set this pointer; the destructor clears it when it still points at the
// object being destroyed.
CQorResMan* g_pResMan = nullptr;

namespace
{

// Physical memory below which the budget is a fixed 16 MB; above it the budget is half the memory.
constexpr uint32_t kSmallMachineMemory = 0x2000002u;
constexpr uint32_t kSmallMachineBudget = 0x1000000u;
// FreeChunk stops once more than this many bytes came back.
constexpr uint32_t kFreeChunkBytes = 0xFFFFF;

// The top two bits of an id name its source: 0x80104000 >> 30 is 2, a capsule.
uint32_t SourceOf(uint32_t resId)
{
    return resId >> 30;
}

// RES_ID_NONE is ruled out first, so a detached CRes is not taken for one that holds an image
// reference.
bool InImage(uint32_t resId)
{
    return resId != RES_ID_NONE && (resId & 0xC0000000u) == 0x40000000u;
}

// The cast is right for the four table lists alone: m_lReleased and m_lRequested hold CRes
// pointers in the same list type.
CQorKeyTable* TableAt(QorListPosition position)
{
    return static_cast<CQorKeyTable*>(position->data);
}

} // namespace

// The budget starts fully available. A machine with 64 MB gets 32 MB, one with 24 MB gets the
// fixed 16 MB. Half of a 32-bit size is at most 0x7FFFFFFF, so the signed copy of the total cannot
// turn negative.
CQorResMan::CQorResMan() : m_sDataPath("HD0:\\Data\\")
{
    m_pLookupMemo.reset(new LookupMemo[kLookupMemoSize]);
    MEMORYSTATUS status{};
    status.dwLength = sizeof(status);
    GlobalMemoryStatus(&status);
    m_nPhysicalMemory = status.dwTotalPhys;
    m_nTotalMemory = m_nPhysicalMemory < kSmallMachineMemory ? kSmallMachineBudget : m_nPhysicalMemory / 2;
    m_nAvailableMemory = int32_t(m_nTotalMemory);
}

CQorResMan::~CQorResMan()
{
    // Every CRes lets go of its entry and of this manager's lists: holders may outlive the manager.
    for (int32_t kind = RESMAN_KIND_KEYFILE; kind <= RESMAN_KIND_RESOURCEIMAGE; kind++)
    {
        CQorLinkedList* list = GetList(kind);
        while (!list->IsEmpty())
        {
            CQorKeyTable* table = static_cast<CQorKeyTable*>(list->RemoveHead());
            // The change count has to move before the entries are deleted, or a remembered answer
            // in LookupKey could still hand one of them out.
            CQorKeyTable::NoteChange();
            for (uint32_t i = 0; i < table->m_nSlots; i++)
                DetachResObject(&table->m_pKeys[i]);
            delete table;
        }
    }
    // Both branches take the head off the list, FreeData through LeaveReleasedList, and that is
    // what ends the loop. A CRes demanded again after its release can still be listed here; it
    // keeps its data and just leaves the list.
    while (!m_lReleased.IsEmpty())
    {
        CRes* res = static_cast<CRes*>(m_lReleased.GetAtPos(m_lReleased.GetHeadPosition()));
        if (res->m_nDemands == 0)
            FreeData(res);
        else
            LeaveReleasedList(res);
        res->m_nStatus &= ~RES_STATUS_RELEASED;
    }
    while (!m_lRequested.IsEmpty())
    {
        CRes* res = static_cast<CRes*>(m_lRequested.RemoveHead());
        res->m_pRequestPos = nullptr;
        res->m_nRequests = 0;
    }
    // Another manager may have been put in the global meanwhile, so it is cleared only when it
    // names this one.
    if (g_pResMan == this)
        g_pResMan = nullptr;
}

// ---- Tables and lookup ------------------------------------------------------------------------------

CQorLinkedList* CQorResMan::GetList(int32_t kind)
{
    // The lists are members of this non-const object, so casting away the const added for the
    // shared lookup is legal.
    return const_cast<CQorLinkedList*>(static_cast<const CQorResMan*>(this)->GetList(kind));
}

const CQorLinkedList* CQorResMan::GetList(int32_t kind) const
{
    switch (kind)
    {
    case RESMAN_KIND_KEYFILE:
        return &m_lKeyFiles;
    case RESMAN_KIND_DIRECTORY:
        return &m_lDirectories;
    case RESMAN_KIND_ENCAPSULATED:
        return &m_lEncapsulated;
    case RESMAN_KIND_RESOURCEIMAGE:
        return &m_lResourceImages;
    default:
        return nullptr;
    }
}

// Compares names with case, unlike FindResourceImageTable; an unknown kind gives null just as an
// unknown name does.
CQorKeyTable* CQorResMan::FindKeyTable(const CQorString& name, int32_t kind) const
{
    const CQorLinkedList* list = GetList(kind);
    if (!list)
        return nullptr;
    for (QorListPosition pos = list->GetHeadPosition(); pos; pos = pos->next)
    {
        if (TableAt(pos)->m_sName == name)
            return TableAt(pos);
    }
    return nullptr;
}

CQorKeyTable* CQorResMan::FindResourceImageTable(const CQorString& name) const
{
    for (QorListPosition pos = m_lResourceImages.GetHeadPosition(); pos; pos = pos->next)
    {
        // The result is used as a yes or no: non-zero counts as a match, not as an ordering in the
        // manner of strcmp.
        if (TableAt(pos)->m_sName.CompareNoCase(name))
            return TableAt(pos);
    }
    return nullptr;
}

// The first enabled table with the key wins, so list order is search order. A class filter of 0
// accepts tables of any class. On a miss *ppTable is left as it was, which is why LookupKey starts
// it at null.
CQorKeyEntry* CQorResMan::LookupInList(const CQorLinkedList& list, const CResRef& name, uint16_t resType,
                                       uint32_t hash, int32_t classFilter, CQorKeyTable** ppTable) const
{
    for (QorListPosition pos = list.GetHeadPosition(); pos; pos = pos->next)
    {
        CQorKeyTable* table = TableAt(pos);
        if (table->m_bDisabled || (classFilter != 0 && table->m_nClass != classFilter))
            continue;
        if (CQorKeyEntry* entry = table->FindKeyWithHash(name, resType, hash))
        {
            if (ppTable)
                *ppTable = table;
            return entry;
        }
    }
    return nullptr;
}

// Answers from the memo when it can, else searches and overwrites the memo slot. Misses are
// remembered too, as a null entry, so asking again for an absent resource costs no search until
// some table changes.
CQorKeyEntry* CQorResMan::LookupKey(const CResRef& name, uint16_t resType, CQorKeyTable** ppTable)
{
    if (ppTable)
        *ppTable = nullptr;
    // A remembered answer stands while no table changed since it was found: every change that could
    // alter the search (keys added, slots replaced, tables enabled, disabled, added or removed) moves the
    // change count. Whether the entry has a CRes is read from the entry itself, so attaching and moving
    // CRes objects need not forget anything.
    const uint64_t changes = CQorKeyTable::GetChangeCount();
    const uint32_t hash = CQorKeyTable::HashKey(name, resType);
    // The mask works because the size is a power of two: hash 0x12345 & 0x3FF gives slot 0x345.
    // Different keys can share a slot, so the name and type are compared as well, and the later
    // key replaces the earlier one.
    LookupMemo& memo = m_pLookupMemo[hash & (kLookupMemoSize - 1)];
    if (memo.m_nChangeCount == changes && memo.m_nResType == resType && memo.m_cResRef == name)
    {
        if (ppTable)
            *ppTable = memo.m_pTable;
        return memo.m_pEntry;
    }
    CQorKeyTable* table = nullptr;
    CQorKeyEntry* entry = SearchTables(name, resType, hash, &table);
    memo.m_cResRef = name;
    memo.m_nResType = resType;
    memo.m_nChangeCount = changes;
    memo.m_pEntry = entry;
    memo.m_pTable = table;
    if (ppTable)
        *ppTable = table;
    return entry;
}

// The order of these searches decides which source overrides which: folders, capsules of class 1,
// resource images, capsules of class 2, key files. A loose file in a registered folder therefore
// hides a resource of the same name and type in a key file.
CQorKeyEntry* CQorResMan::SearchTables(const CResRef& name, uint16_t resType, uint32_t hash,
                                       CQorKeyTable** ppTable) const
{
    CQorKeyEntry* entry = LookupInList(m_lDirectories, name, resType, hash, 0, ppTable);
    if (!entry)
        entry = LookupInList(m_lEncapsulated, name, resType, hash, RESMAN_CAPSULE_BEFORE_IMAGES, ppTable);
    if (!entry)
        entry = LookupInList(m_lResourceImages, name, resType, hash, 0, ppTable);
    if (!entry)
        entry = LookupInList(m_lEncapsulated, name, resType, hash, RESMAN_CAPSULE_AFTER_IMAGES, ppTable);
    if (!entry)
        entry = LookupInList(m_lKeyFiles, name, resType, hash, 0, ppTable);
    return entry;
}

CQorKeyTable* CQorResMan::GetTableByResId(const CRes* pRes) const
{
    return pRes ? GetTableByResId(pRes->m_nID) : nullptr;
}

CQorKeyTable* CQorResMan::GetTableByResId(uint32_t resId) const
{
    if (resId == RES_ID_NONE)
        return nullptr;
    static const int32_t kKindOfSource[4] = {RESMAN_KIND_KEYFILE, RESMAN_KIND_RESOURCEIMAGE,
                                             RESMAN_KIND_ENCAPSULATED, RESMAN_KIND_DIRECTORY};
    const CQorLinkedList* list = GetList(kKindOfSource[SourceOf(resId)]);
    // Bits 14 to 19 hold the table id, which is looked up only in the list of its source kind. Id
    // 0x00304005 has source 0 and table id 1, since 0x304005 >> 14 is 0xC1 and its low six bits
    // are 1.
    const uint32_t tableId = (resId >> 14) & 0x3F;
    for (QorListPosition pos = list->GetHeadPosition(); pos; pos = pos->next)
    {
        if (TableAt(pos)->GetTableId() == tableId)
            return TableAt(pos);
    }
    return nullptr;
}

// A key file spans several archives, so bits 20 to 29 pick one: 0x00304005 gives archive 3. The
// other kinds use their archive 0. The result can be null, and callers check for it.
CQorArchive* CQorResMan::GetArchiveByResId(uint32_t resId) const
{
    CQorKeyTable* table = GetTableByResId(resId);
    if (!table)
        return nullptr;
    if (SourceOf(resId) == RES_SOURCE_KEYFILE)
        return table->GetArchive((resId >> 20) & 0x3FF);
    return table->GetArchive(0);
}

// *pKind is written only when the resource is found, so a caller that reads it after a miss sees
// its own earlier value.
int CQorResMan::Exists(const CResRef& name, uint16_t resType, int32_t* pKind)
{
    CQorKeyTable* table = nullptr;
    CQorKeyEntry* entry = LookupKey(name, resType, &table);
    if (entry && pKind)
        *pKind = table->m_nKind;
    return entry ? 1 : 0;
}

// Each CRes returned here adds a holder that has to be given back with ReleaseResObject.
CRes* CQorResMan::GetResObject(const CResRef& name, uint16_t resType)
{
    CQorKeyEntry* entry = LookupKey(name, resType);
    if (!entry || !entry->m_pRes)
        return nullptr;
    entry->m_pRes->m_nRefs++;
    return entry->m_pRes;
}

// An entry carries one CRes at a time, so a second one is refused and stays detached. The entry
// and the CRes point at each other, and the id is copied from the entry; these links have to
// change together.
uint32_t CQorResMan::SetResObject(const CResRef& name, uint16_t resType, CRes* pRes)
{
    if (!pRes)
        return RES_ID_NONE;
    CQorKeyEntry* entry = LookupKey(name, resType);
    if (!entry)
        return RES_ID_NONE;
    if (entry->m_pRes)
    {
        QOR_WARNING("CRes Object already allocated! CQorResMan::SetResObject called twice without a call to "
                    "CQorResMan::ReleaseResObject.");
        return RES_ID_NONE;
    }
    entry->m_pRes = pRes;
    pRes->m_pKeyEntry = entry;
    pRes->m_nRefs = 1;
    pRes->m_nID = entry->m_nResID;
    return pRes->m_nID;
}

// Calls make() only once the entry is known to exist and to have no CRes, so a missing resource
// creates no object. The entry found before the call is used after it, so make() must not add or
// remove tables.
CRes* CQorResMan::HoldResObject(const CResRef& name, uint16_t resType, CRes* (*make)())
{
    CQorKeyEntry* entry = LookupKey(name, resType);
    if (!entry || !make)
        return nullptr;
    if (entry->m_pRes)
    {
        entry->m_pRes->m_nRefs++;
        return entry->m_pRes;
    }
    CRes* pRes = make();
    if (!pRes)
        return nullptr;
    entry->m_pRes = pRes;
    pRes->m_pKeyEntry = entry;
    pRes->m_nRefs = 1;
    pRes->m_nID = entry->m_nResID;
    return pRes;
}

// With three holders this returns 2 and changes nothing else. At the last one the CRes leaves its
// entry, which can then take a new CRes, and its data is freed or, if still demanded, marked for
// the last Release.
int32_t CQorResMan::ReleaseResObject(CRes* pRes)
{
    if (!pRes)
        return 0;
    if (pRes->m_nRefs > 1)
        return --pRes->m_nRefs;
    pRes->m_nRefs = 0;
    if (pRes->m_nDemands > 0)
        QOR_WARNING("CQorResMan::ReleaseResObject Resource not released");
    if (pRes->m_pKeyEntry)
    {
        // The entry is cleared only if it still names this CRes, so that another one attached
        // there keeps its link.
        if (pRes->m_pKeyEntry->m_pRes == pRes)
            pRes->m_pKeyEntry->m_pRes = nullptr;
        pRes->m_pKeyEntry = nullptr;
    }
    FreeIfUnused(pRes);
    return 0;
}

// ---- Moving CRes objects between sources ------------------------------------------------------------

void CQorResMan::AddImageReference(uint32_t resId)
{
    if (CQorArchive* image = GetArchiveByResId(resId))
        image->AddRefCount();
}

void CQorResMan::DropImageReference(uint32_t resId)
{
    if (CQorArchive* image = GetArchiveByResId(resId))
        image->DeleteRefCount();
}

// A CRes holds at most two references: one for its demands together, if it lies in an image, and
// one for its requests together. Three demands and two requests on an image resource thus drop two
// references, not five. It has to run while m_nID still leads to the old archive.
void CQorResMan::ReleaseSourceHolds(CRes* pRes)
{
    if (pRes->m_nDemands > 0 && InImage(pRes->m_nID))
        DropImageReference(pRes->m_nID);
    if (pRes->m_nRequests > 0)
    {
        if (CQorArchive* archive = GetArchiveByResId(pRes->m_nID))
            archive->DeleteRefCount();
    }
}

void CQorResMan::TakeSourceHolds(CRes* pRes)
{
    if (pRes->m_nDemands > 0 && InImage(pRes->m_nID))
        AddImageReference(pRes->m_nID);
    if (pRes->m_nRequests > 0)
    {
        if (CQorArchive* archive = GetArchiveByResId(pRes->m_nID))
            archive->AddRefCount();
    }
}

// Does nothing when the target entry already has a CRes; the old entry then keeps its own. The
// holds are released under the old id and taken under the new one, so the calls around the id
// change cannot be swapped.
void CQorResMan::MoveResObject(CQorKeyEntry* pFrom, CQorKeyEntry* pTo, int holdsReleased)
{
    CRes* res = pFrom ? pFrom->m_pRes : nullptr;
    if (!res || !pTo || pTo->m_pRes)
        return;
    if (!holdsReleased)
        ReleaseSourceHolds(res);
    pFrom->m_pRes = nullptr;
    pTo->m_pRes = res;
    res->m_pKeyEntry = pTo;
    res->m_nID = pTo->m_nResID;
    TakeSourceHolds(res);
    // Callers may still be using the old pointer, so demanded data stays in place.
    // RES_STATUS_RELEASED here does not mean the CRes is on m_lReleased; m_pReleasedPos tells
    // that.
    if (res->m_nDemands > 0)
        res->m_nStatus |= RES_STATUS_RELEASED; // the last release frees it; the next demand reads anew
    else if ((res->m_nStatus & RES_STATUS_SERVICED) || res->m_pResource)
        FreeData(res);
}

// Takes holds but releases none: the caller must have called ReleaseSourceHolds before the old
// archives went, or the references would not balance.
void CQorResMan::KeepResObject(CQorKeyEntry* pFrom, CQorKeyEntry* pTo)
{
    CRes* res = pFrom ? pFrom->m_pRes : nullptr;
    if (!res || !pTo)
        return;
    pFrom->m_pRes = nullptr;
    pTo->m_pRes = res;
    res->m_pKeyEntry = pTo;
    res->m_nID = pTo->m_nResID;
    TakeSourceHolds(res);
    // Data inside the old image is served again from the new image without a read.
    if (res->m_nDemands == 0 && res->m_pImageBytes && !res->m_pBlock)
        FreeData(res);
}

void CQorResMan::DetachResObject(CQorKeyEntry* pEntry, int holdsReleased)
{
    CRes* res = pEntry ? pEntry->m_pRes : nullptr;
    if (!res)
        return;
    // Must come before the id is cleared, because the archive is found through the id.
    if (!holdsReleased)
        ReleaseSourceHolds(res);
    pEntry->m_pRes = nullptr;
    res->m_pKeyEntry = nullptr;
    // From here Demand returns null for this CRes, and Release sees no image id, so it will not
    // drop the image reference a second time.
    res->m_nID = RES_ID_NONE;
    if (res->m_nDemands > 0)
        res->m_nStatus |= RES_STATUS_RELEASED;
    else if ((res->m_nStatus & RES_STATUS_SERVICED) || res->m_pResource)
        FreeData(res);
}

// ---- Demand and release -----------------------------------------------------------------------------

void* CQorResMan::Demand(CRes* pRes)
{
    if (!pRes || pRes->m_nID == RES_ID_NONE)
        return nullptr;
    if (pRes->m_nStatus & RES_STATUS_SERVICED)
    {
        if (!pRes->m_pResource)
        {
            QOR_WARNING(nullptr);
            return nullptr;
        }
    }
    else if (!ServiceResource(pRes))
    {
        return nullptr;
    }
    // The image gets one reference for the first demand, not one per demand, so the count is
    // tested before it goes up. Release drops that reference when the count returns to zero.
    if (InImage(pRes->m_nID) && pRes->m_nDemands == 0)
        AddImageReference(pRes->m_nID);
    pRes->m_nDemands++;
    return pRes->m_pResource;
}

// With three demands it returns 3 and leaves 2, the count before the release; the last one returns
// 0. Callers cannot read the result as the number of demands left.
int32_t CQorResMan::Release(CRes* pRes)
{
    if (!pRes)
        return -1;
    CQorKeyTable* imageTable = nullptr;
    if (InImage(pRes->m_nID))
    {
        imageTable = GetTableByResId(pRes->m_nID);
        if (!imageTable)
            QOR_ASSERT("Trying to free a CRes that failed to demand!");
    }
    if (pRes->m_nDemands == 0)
        return -1;
    if (pRes->m_nDemands > 1)
        return pRes->m_nDemands--;

    // The reference is dropped before CheckImageRemoval runs below, so that check sees the image
    // without this hold.
    if (imageTable)
        DropImageReference(pRes->m_nID);
    pRes->m_nDemands = 0;
    if (pRes->m_nStatus & RES_STATUS_RELEASED)
    {
        // Marked while demanded (or released twice before FreeChunk passed it): freed now.
        FreeIfUnused(pRes);
        pRes->m_nStatus &= ~RES_STATUS_RELEASED;
    }
    else if (pRes->m_pImageBytes && pRes->m_pImageBytes->IsOrphaned())
    {
        // Its image is gone: nothing would serve this data again.
        FreeData(pRes);
    }
    else
    {
        // New releases go to the head, where FreeChunk starts. Image data is listed too, with a
        // charge of 0, so freeing it gives nothing back to the budget.
        pRes->m_pReleasedPos = m_lReleased.AddHead(pRes);
        pRes->m_nStatus |= RES_STATUS_RELEASED;
    }
    if (imageTable)
        CheckImageRemoval(imageTable);
    return 0;
}

// Returns 1 for any CRes, whether its data was freed, marked or kept; 0 means a null pointer and
// nothing else.
int CQorResMan::FreeIfUnused(CRes* pRes)
{
    if (!pRes)
        return 0;
    if (pRes->m_nDemands > 0)
    {
        pRes->m_nStatus |= RES_STATUS_RELEASED;
        return 1;
    }
    if (IsServedFromItsImage(pRes))
    {
        // Data inside a loaded resource image costs nothing to keep.
        LeaveReleasedList(pRes);
        pRes->m_nStatus &= ~RES_STATUS_RELEASED;
        return 1;
    }
    if ((pRes->m_nStatus & RES_STATUS_SERVICED) || pRes->m_pBlock)
        FreeData(pRes);
    return 1;
}

bool CQorResMan::IsServedFromItsImage(const CRes* pRes) const
{
    // Data counts as the image's only while the current id names that image: a resource that moved to
    // another source (or to a rebuilt image) while demanded still points into the image it left.
    if (!InImage(pRes->m_nID) || pRes->m_pBlock || !pRes->m_pImageBytes)
        return false;
    CQorKeyTable* table = GetTableByResId(pRes->m_nID);
    CQorResourceImageFile* image = table ? table->GetResourceImage() : nullptr;
    // Comparing the stored bytes with those of the table's current image tells a rebuilt image
    // from the one the data came from, even though the id may look the same.
    return image && image->GetImageBytes() == pRes->m_pImageBytes;
}

// Clearing the position makes a second call do nothing. The released flag is left to the caller.
void CQorResMan::LeaveReleasedList(CRes* pRes)
{
    if (pRes->m_pReleasedPos)
    {
        m_lReleased.Remove(pRes->m_pReleasedPos);
        pRes->m_pReleasedPos = nullptr;
    }
}

void CQorResMan::FreeData(CRes* pRes)
{
    // The CRes is told first, while m_pResource still points at the data; after FreeBlock there is
    // nothing left to look at.
    pRes->OnResourceFreed();
    LeaveReleasedList(pRes);
    FreeBlock(pRes);
    pRes->m_nStatus &= ~(RES_STATUS_SERVICED | RES_STATUS_RELEASED);
}

// Blocks charged 600000, 500000 and 300000 lose the first two: 1100000 is above 0xFFFFF, so the
// third stays cached. A false result means the whole list was walked and no charged bytes came
// back, which is what ends the loop in AllocateBlock.
bool CQorResMan::FreeChunk()
{
    uint32_t freed = 0;
    QorListPosition pos = m_lReleased.GetHeadPosition();
    while (pos && freed <= kFreeChunkBytes)
    {
        // The next position is read first because either branch removes the current node from the
        // list.
        QorListPosition next = pos->next;
        CRes* res = static_cast<CRes*>(pos->data);
        if (res->m_nDemands > 0)
        {
            // Demanded again since its release: it only leaves the list.
            LeaveReleasedList(res);
            res->m_nStatus &= ~RES_STATUS_RELEASED;
        }
        else
        {
            freed += res->m_nBlockCharge;
            FreeData(res);
        }
        pos = next;
    }
    if (m_nAvailableMemory > int32_t(m_nTotalMemory))
        QOR_WARNING("CQorResMan::FreeChunk(): Whoops!  We somehow now have moreavailable memory than total "
                    "available memory.");
    return freed > 0;
}

// Charges `size` to the budget but not the extra prefix or suffix bytes. m_nBlockCharge records
// the same figure, so FreeBlock gives back exactly what was taken. The prefix setting wins when
// both are set.
void* CQorResMan::AllocateBlock(CRes* pRes, uint32_t size)
{
    // The comparison is made in 64 bits because the available amount can be negative and `size`
    // can exceed the signed 32-bit range. Asking for 5 MB with 3 MB left frees chunks until 5 MB
    // is available or nothing more comes back.
    while (int64_t(size) > int64_t(m_nAvailableMemory) && FreeChunk())
    {
    }
    // The budget is a soft limit: the allocation goes ahead even when it runs below zero.
    m_nAvailableMemory = int32_t(std::max<int64_t>(int64_t(m_nAvailableMemory) - size, INT32_MIN));

    size_t front = 0;
    size_t total = size;
    if (pRes->m_bPrefixSpace)
    {
        front = RES_PREFIX_SPACE;
        total += RES_PREFIX_SPACE;
    }
    else if (pRes->m_bSuffixSpace)
    {
        total += RES_SUFFIX_SPACE;
    }
    // A size of 0 still allocates one byte: the data pointer must not be null, since null means
    // failure to Demand and its callers.
    void* block = std::malloc(total ? total : 1);
    if (!block)
    {
        m_nAvailableMemory = int32_t(std::min<int64_t>(int64_t(m_nAvailableMemory) + size, INT32_MAX));
        return nullptr;
    }
    pRes->m_pBlock = block;
    pRes->m_nBlockCharge = size;
    // With a prefix the data pointer lies inside the block, so freeing has to go through m_pBlock,
    // never m_pResource.
    pRes->m_pResource = static_cast<uint8_t*>(block) + front;
    return pRes->m_pResource;
}

// Data inside an image has no block, so for it the budget stays as it is and only the pointers are
// cleared. A second call likewise returns nothing to the budget twice.
void CQorResMan::FreeBlock(CRes* pRes)
{
    if (pRes->m_pBlock)
    {
        std::free(pRes->m_pBlock);
        m_nAvailableMemory =
            int32_t(std::min<int64_t>(int64_t(m_nAvailableMemory) + pRes->m_nBlockCharge, INT32_MAX));
    }
    pRes->m_pBlock = nullptr;
    pRes->m_nBlockCharge = 0;
    pRes->m_pResource = nullptr;
    pRes->m_pImageBytes.reset();
}

// Refuses a resource whose data is already in memory or whose id leads to no table. Repeated
// requests add to the count but share one archive reference and one list position, both given up
// when CancelRequest brings the count to zero.
int CQorResMan::Request(CRes* pRes)
{
    if (!pRes || (pRes->m_nStatus & RES_STATUS_SERVICED) || !GetTableByResId(pRes->m_nID))
        return 0;
    if (pRes->m_nRequests > 0)
    {
        pRes->m_nRequests++;
        return 1;
    }
    // The archive stays open while the request stands; the data is still read on the demand.
    if (CQorArchive* archive = GetArchiveByResId(pRes->m_nID))
        archive->AddRefCount();
    pRes->m_nRequests = 1;
    pRes->m_pRequestPos = m_lRequested.AddTail(pRes);
    return 1;
}

int32_t CQorResMan::CancelRequest(CRes* pRes)
{
    if (!pRes)
        return 0;
    if (pRes->m_nRequests == 0)
    {
        if (!(pRes->m_nStatus & RES_STATUS_SERVICED))
            QOR_WARNING("CQorResManInternal::CancelRequest(): The resource is neither in demand or request.");
        return 0;
    }
    if (--pRes->m_nRequests == 0)
    {
        // The archive is found through the current id. This balances after a change of source
        // because TakeSourceHolds moved the request's reference to the new archive.
        if (CQorArchive* archive = GetArchiveByResId(pRes->m_nID))
            archive->DeleteRefCount();
        if (pRes->m_pRequestPos)
        {
            m_lRequested.Remove(pRes->m_pRequestPos);
            pRes->m_pRequestPos = nullptr;
        }
    }
    return pRes->m_nRequests;
}

// The holds are given back while m_nID still names the source.
void CQorResMan::OnResDestroyed(CRes* pRes)
{
    if (pRes->m_nDemands > 0)
        QOR_WARNING(nullptr);
    if (pRes->m_nRequests > 0)
    {
        if (CQorArchive* archive = GetArchiveByResId(pRes->m_nID))
            archive->DeleteRefCount();
        pRes->m_nRequests = 0;
    }
    if (pRes->m_pRequestPos)
    {
        m_lRequested.Remove(pRes->m_pRequestPos);
        pRes->m_pRequestPos = nullptr;
    }
    // A CRes destroyed while demanded gives back its hold on the image, so the image can still go.
    if (pRes->m_nDemands > 0 && InImage(pRes->m_nID))
        DropImageReference(pRes->m_nID);
    if (pRes->m_pKeyEntry && pRes->m_pKeyEntry->m_pRes == pRes)
        pRes->m_pKeyEntry->m_pRes = nullptr;
    pRes->m_pKeyEntry = nullptr;
    LeaveReleasedList(pRes);
    // FreeBlock is used here rather than FreeData, so OnResourceFreed is not called: this runs
    // from the CRes destructor, when the derived part of the object is already destroyed.
    FreeBlock(pRes);
    pRes->m_nStatus = 0;
}

// ---- Servicing --------------------------------------------------------------------------------------

int CQorResMan::ServiceResource(CRes* pRes)
{
    int serviced = 0;
    switch (SourceOf(pRes->m_nID))
    {
    case RES_SOURCE_KEYFILE:
        serviced = ServiceFromArchive(
            pRes, "CQorResMan::ServiceFromResFile(): Failed to read in entire resource data.");
        break;
    case RES_SOURCE_RESOURCEIMAGE:
        serviced = ServiceFromResourceImage(pRes);
        break;
    case RES_SOURCE_ENCAPSULATED:
        serviced = ServiceFromArchive(
            pRes, "CQorResMan::ServiceFromEncapsulatedFile(): Failed to read in entire resource data.");
        break;
    default:
        serviced = ServiceFromDirectory(pRes);
        break;
    }
    if (!serviced)
        return 0;
    pRes->m_nStatus |= RES_STATUS_SERVICED;
    if (!pRes->OnResourceServiced())
    {
        // Rejected data is not kept: a later demand must not hand out bytes the class refused.
        FreeData(pRes);
        return 0;
    }
    return 1;
}

// The added reference spans the validity check, the size query and the read, so each way out after
// it has to drop it. An empty resource succeeds: nothing is read, and 0 equals the size.
int CQorResMan::ServiceFromArchive(CRes* pRes, const char* readWarning)
{
    CQorArchive* archive = GetArchiveByResId(pRes->m_nID);
    if (!archive)
        return 0;
    archive->AddRefCount();
    if (!archive->IsResourceValid(pRes->m_nID))
    {
        archive->DeleteRefCount();
        return 0;
    }
    const uint32_t size = archive->GetResourceSize(pRes->m_nID);
    void* data = AllocateBlock(pRes, size);
    if (!data)
    {
        archive->DeleteRefCount();
        return 0;
    }
    const uint32_t read = size ? archive->ReadResource(pRes->m_nID, data, size) : 0;
    archive->DeleteRefCount();
    if (read != size)
    {
        QOR_WARNING(readWarning);
        // Gives the block and its budget charge back and clears the pointer, so a later demand
        // tries the read again.
        FreeBlock(pRes);
        return 0;
    }
    pRes->m_nSize = size;
    return 1;
}

int CQorResMan::ServiceFromResourceImage(CRes* pRes)
{
    CQorKeyTable* table = GetTableByResId(pRes->m_nID);
    CQorResourceImageFile* image = table ? table->GetResourceImage() : nullptr;
    if (!image || !image->HasImage() || !image->IsResourceValid(pRes->m_nID))
        return 0;
    // Served straight from the image: no allocation, no copy.
    pRes->m_pResource = const_cast<uint8_t*>(image->GetResourceData(pRes->m_nID));
    pRes->m_nSize = image->GetResourceSize(pRes->m_nID);
    pRes->m_pBlock = nullptr;
    pRes->m_nBlockCharge = 0;
    // IsServedFromItsImage compares this with the table's current image, and Release uses it to
    // notice that the image is gone.
    pRes->m_pImageBytes = image->GetImageBytes();
    return 1;
}

// The id carries no file name, so the entry is needed: its name is joined to the table's folder,
// and its type is passed on when the file is opened. An empty file fails here, unlike an empty
// resource in an archive.
int CQorResMan::ServiceFromDirectory(CRes* pRes)
{
    CQorKeyTable* table = GetTableByResId(pRes->m_nID);
    if (!table || !pRes->m_pKeyEntry)
        return 0;
    const CQorString path =
        table->m_sName + CQorString("\\") + CQorString(pRes->m_pKeyEntry->m_cResRef.GetTerminated().m_sName);
    CQorFile file(path, pRes->m_pKeyEntry->m_nResType, GENERIC_READ, 1, 0);
    if (!file.IsOpen())
        return 0;
    const int32_t size = file.GetSize();
    if (size <= 0)
        return 0;
    void* data = AllocateBlock(pRes, uint32_t(size));
    if (!data)
        return 0;
    if (file.Read(data, 1, uint32_t(size)) != uint32_t(size))
    {
        // A short read would leave the tail of the block undefined: the service fails instead.
        QOR_WARNING("CQorResMan::ServiceFromDirectory(): Failed to read entire resource data.");
        FreeBlock(pRes);
        return 0;
    }
    pRes->m_nSize = uint32_t(size);
    return 1;
}

// Fills the caller's buffer without setting the data pointer, the serviced flag or a budget
// charge. The sources treat `size` differently: asking for 4096 bytes of a 1000-byte resource
// reads 1000 and succeeds from a key file, while a loose file fails because it must deliver the
// full count.
int CQorResMan::ReadRaw(CRes* pRes, uint32_t size, void* buffer)
{
    if (!pRes || pRes->m_nID == RES_ID_NONE || !buffer)
        return 0;
    const uint32_t resId = pRes->m_nID;
    switch (SourceOf(resId))
    {
    case RES_SOURCE_KEYFILE:
    {
        CQorArchive* archive = GetArchiveByResId(resId);
        if (!archive)
            return 0;
        archive->AddRefCount();
        const uint32_t wanted = std::min(size, archive->GetResourceSize(resId));
        // After the clamp this tells the caller how many bytes to expect in the buffer, which may
        // be fewer than it asked for.
        pRes->m_nSize = wanted;
        const uint32_t read = wanted ? archive->ReadResource(resId, buffer, wanted) : 0;
        archive->DeleteRefCount();
        if (read != wanted || !archive->IsResourceValid(resId))
        {
            QOR_WARNING("CQorResMan::ServiceFromResFile(): Failed to read in entire resource data.");
            return 0;
        }
        return 1;
    }
    case RES_SOURCE_RESOURCEIMAGE:
    {
        CQorArchive* image = GetArchiveByResId(resId);
        pRes->m_nSize = size;
        const uint32_t copied = image ? image->ReadResource(resId, buffer, size) : 0;
        if (copied != size)
        {
            QOR_WARNING(
                "CQorResManInternal::ServiceFromEncapsulatedFile(): Failed to read in entire resource data.");
            return 0;
        }
        return 1;
    }
    case RES_SOURCE_ENCAPSULATED:
    {
        CQorArchive* archive = GetArchiveByResId(resId);
        if (!archive)
            return 0;
        archive->AddRefCount();
        pRes->m_nSize = size;
        const uint32_t read = archive->ReadResource(resId, buffer, size);
        int result = 1;
        if (read == size)
        {
            // Kept on purpose: a successful raw read drops the cached copy of an undemanded resource.
            if (pRes->m_pReleasedPos && pRes->m_nDemands == 0)
                FreeData(pRes);
        }
        else
        {
            QOR_WARNING("CQorResMan::ServiceFromEncapsulatedFile(): Failed to read in entire resource data.");
            result = 0;
        }
        archive->DeleteRefCount();
        return result;
    }
    default:
    {
        CQorKeyTable* table = GetTableByResId(resId);
        if (!table || !pRes->m_pKeyEntry)
            return 0;
        const CQorString path = table->m_sName + CQorString("\\") +
                                CQorString(pRes->m_pKeyEntry->m_cResRef.GetTerminated().m_sName);
        CQorFile file(path, pRes->m_pKeyEntry->m_nResType, GENERIC_READ, 1, 0);
        if (!file.IsOpen())
            return 0;
        pRes->m_nSize = size;
        if (file.Read(buffer, 1, size) != size)
        {
            QOR_WARNING("CQorResMan::ServiceFromDirectoryRaw(): Failed to read entire resource data.");
            return 0;
        }
        return 1;
    }
    }
}
