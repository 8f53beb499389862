// Source registration and the lifetime of resource images: the part of CQorResMan that adds, rebuilds
// and removes key tables, and counts the uses, references and locks of resource images.
#include "base/qorresman.h"

#include "base/qordebug.h"
#include "base/qorkeytable.h"
#include "base/qorresfile.h"

namespace
{

// At most this many tables of one kind: table ids are 6 bits and one value stays free.
constexpr int32_t kMaxTablesPerKind = 63;

} // namespace

int CQorResMan::AddKeyFile(const CQorString& name)
{
    return AddKeyTable(name, RESMAN_KIND_KEYFILE, 0, 0, 0);
}

int CQorResMan::AddDirectory(const CQorString& aliasPath)
{
    return AddKeyTable(aliasPath, RESMAN_KIND_DIRECTORY, 0, 0, 0);
}

int CQorResMan::RemoveDirectory(const CQorString& aliasPath)
{
    return RemoveKeyTable(aliasPath, RESMAN_KIND_DIRECTORY);
}

int CQorResMan::AddEncapsulatedFile(const CQorString& name, int32_t classValue)
{
    return AddKeyTable(name, RESMAN_KIND_ENCAPSULATED, 0, classValue, 0);
}

// Adds an image, or counts one more use of a loaded one. A state other than READY, including a
// load still under way, goes to AddKeyTable, where an existing table is rebuilt rather than
// duplicated. READY is reported only for a table the lookup found, so the increment below needs no
// null check.
int CQorResMan::AddResourceImage(const CQorString& name, int32_t background, int32_t removeWhenUnused)
{
    if (GetResourceImageState(name) != RESMAN_IMAGE_READY)
        return AddKeyTable(name, RESMAN_KIND_RESOURCEIMAGE, background, 0, removeWhenUnused);
    // Loaded already: a background add is only a preload hint and counts nothing.
    if (!background)
        FindResourceImageTable(name)->m_nUses++;
    return 1;
}

// Returns 1 when the table is in place, 0 on failure. A name already registered under this kind is
// rebuilt where it stands; a new one gets the lowest free id, joins the list and is built last.
int CQorResMan::AddKeyTable(const CQorString& name, int32_t kind, int32_t background, int32_t classValue,
                            int32_t removeWhenUnused)
{
    CQorLinkedList* list = GetList(kind);
    if (!list)
    {
        QOR_WARNING(nullptr);
        return 0;
    }

    if (CQorKeyTable* existing = FindKeyTable(name, kind))
    {
        existing->RebuildTable(background, removeWhenUnused);
        // Only images have the rebuild's outcome checked: a table left without an image object is
        // removed instead of lingering empty. The other kinds report 1 here.
        if (kind == RESMAN_KIND_RESOURCEIMAGE && !existing->GetResourceImage())
        {
            RemoveTable(existing, kind);
            QOR_WARNING("Tried to load Empty Rim or Other RIM error occured");
            return 0;
        }
        return 1;
    }

    // One bit per id in use: ids 0, 1 and 3 give binary 1011, and the search below settles on 2.
    // The & 63 keeps the shift within the mask.
    uint64_t used = 0;
    for (QorListPosition pos = list->GetHeadPosition(); pos; pos = pos->next)
        used |= uint64_t(1) << (static_cast<CQorKeyTable*>(pos->data)->GetTableId() & 63);
    if (list->GetCount() >= kMaxTablesPerKind)
    {
        CQorString message;
        message.Format("ASSERT CQorResMan::AddKeyTable MaxID:64 CurrID:%i", list->GetCount());
        QOR_ASSERT(message.CStr());
        return 0;
    }
    // The count check above leaves at most 62 bits set, so the search ends at id 62 at the latest.
    uint32_t tableId = 0;
    while (used & (uint64_t(1) << tableId))
        tableId++;

    CQorKeyTable* table = new CQorKeyTable;
    table->m_nClass = kind == RESMAN_KIND_ENCAPSULATED ? classValue : 0;
    // Resource images are searched in the order they were added; the other kinds newest first.
    if (kind == RESMAN_KIND_RESOURCEIMAGE)
        list->AddTail(table);
    else
        list->AddHead(table);
    CQorKeyTable::NoteChange();
    if (!table->BuildNewTable(kind, name, tableId, kind == RESMAN_KIND_DIRECTORY, background,
                              removeWhenUnused))
    {
        // The table is already linked into the list, so a failed build needs RemoveTable; a bare
        // delete would leave a dangling pointer there.
        RemoveTable(table, kind);
        return 0;
    }
    return 1;
}

int CQorResMan::RemoveKeyTable(const CQorString& name, int32_t kind)
{
    if (!GetList(kind))
    {
        QOR_WARNING(nullptr);
        return 0;
    }
    CQorKeyTable* table = FindKeyTable(name, kind);
    if (!table)
    {
        QOR_WARNING_F("CQorResMan::RemoveKeyTable(): Key Table Not Found %s", name.CStr());
        return 0;
    }
    RemoveTable(table, kind);
    return 1;
}

// Deletes the table, so pTable and references into it are invalid afterwards. Its live resource
// objects are first handed to another entry for the same key, or detached when none can take them.
void CQorResMan::RemoveTable(CQorKeyTable* pTable, int32_t kind)
{
    pTable->SetDisabled(1);
    // A load in progress is completed before the entries are walked and the table is deleted.
    CQorResourceImageFile* image = pTable->GetResourceImage();
    if (image && image->m_bLoading)
        image->CompleteLoad();

    for (uint32_t i = 0; i < pTable->m_nSlots; i++)
    {
        CQorKeyEntry& entry = pTable->m_pKeys[i];
        if (!entry.m_pRes)
            continue;
        // Resource-image CRes objects never move: they are detached with the image.
        if (kind != RESMAN_KIND_RESOURCEIMAGE)
        {
            // The new holder must not have a resource object yet. If the lookup returns an entry
            // that has one, even this very entry, the object is detached instead.
            CQorKeyEntry* next = LookupKey(entry.m_cResRef, entry.m_nResType);
            if (next && !next->m_pRes)
            {
                MoveResObject(&entry, next);
                continue;
            }
        }
        DetachResObject(&entry);
    }

    // Locks die with the image; the count of locked images must not keep counting it.
    if (image && image->m_nLocks > 0)
        m_nLockedImages--;

    CQorLinkedList* list = GetList(kind);
    for (QorListPosition pos = list->GetHeadPosition(); pos; pos = pos->next)
    {
        if (pos->data == pTable)
        {
            // The loop must stop here, since pos cannot be stepped from once it is removed.
            list->Remove(pos);
            CQorKeyTable::NoteChange();
            break;
        }
    }
    delete pTable;
}

// ---- Resource images --------------------------------------------------------------------------------

int32_t CQorResMan::GetResourceImageState(const CQorString& name)
{
    // READY wins over the loading flag. While loading, the image tells whether its data has been
    // read in full, which comes before the table is ready. With neither flag set the result is -1.
    CQorKeyTable* table = FindResourceImageTable(name);
    if (!table)
        return RESMAN_IMAGE_NONE;
    if (table->m_bReady)
        return RESMAN_IMAGE_READY;
    if (table->m_bLoading)
    {
        CQorResourceImageFile* image = table->GetResourceImage();
        return image && image->IsReadComplete() ? RESMAN_IMAGE_READ_COMPLETE : RESMAN_IMAGE_LOADING;
    }
    QOR_WARNING_F("Mystery Rim State for rim: %s", name.CStr());
    return -1;
}

int CQorResMan::IsResourceImageLoaded(const CQorString& name)
{
    return GetResourceImageState(name) == RESMAN_IMAGE_READY ? 1 : 0;
}

uint32_t CQorResMan::GetResourceImageSize(const CQorString& name)
{
    // A result of 0 covers both an unknown image and one whose data is still being read.
    const int32_t state = GetResourceImageState(name);
    if (state != RESMAN_IMAGE_READ_COMPLETE && state != RESMAN_IMAGE_READY)
        return 0;
    CQorResourceImageFile* image = FindResourceImageTable(name)->GetResourceImage();
    return image ? image->GetImageSize() : 0;
}

// Each lock also takes a reference. m_nLockedImages counts images, not locks: two locks on one
// image raise it by one, and only the second unlock lowers it.
int CQorResMan::LockResourceImage(const CQorString& name)
{
    CQorKeyTable* table = FindResourceImageTable(name);
    CQorResourceImageFile* image = table ? table->GetResourceImage() : nullptr;
    if (!image)
        return 0;
    image->AddRefCount();
    if (image->m_nLocks++ == 0)
        m_nLockedImages++;
    return 1;
}

int CQorResMan::UnlockResourceImage(const CQorString& name)
{
    CQorKeyTable* table = FindResourceImageTable(name);
    CQorResourceImageFile* image = table ? table->GetResourceImage() : nullptr;
    if (!image)
        return 0;
    image->DeleteRefCount();
    // The test for > 0 keeps an unlock without a matching lock from driving either lock count
    // below zero.
    if (image->m_nLocks > 0 && --image->m_nLocks == 0)
        m_nLockedImages--;
    // Must follow the reference drop, because it looks at the remaining count. It only queues the
    // image; nothing is deleted here.
    CheckImageRemoval(table);
    return 1;
}

// Gives up one use. Returns the uses left, or the references that hold back a remove-when-unused
// image, or 0 once the table is removed, or -1 on failure. With two uses the first call returns 1;
// if three references remain, the second returns 3 and the table stays.
int32_t CQorResMan::ReleaseResourceImage(const CQorString& name)
{
    CQorKeyTable* table = FindResourceImageTable(name);
    if (!table)
        return -1;
    if (table->m_nUses > 0)
        table->m_nUses--;
    if (table->m_nUses > 0)
        return table->m_nUses;
    CQorResourceImageFile* image = table->GetResourceImage();
    const int32_t references = image ? image->GetRefCount() : 0;
    if (table->m_bRemoveWhenUnused && references > 0)
        return references;
    // Removal takes the name by reference and deletes the table that owns m_sName, so it gets a
    // copy.
    const CQorString tableName = table->m_sName;
    return RemoveKeyTable(tableName, RESMAN_KIND_RESOURCEIMAGE) ? 0 : -1;
}

void CQorResMan::QueueResourceImageRemoval(const CQorString& name)
{
    m_lPendingImageRemovals.AddUnique(name);
}

// Queues a table only if it is marked remove-when-unused and has neither uses nor references left.
void CQorResMan::CheckImageRemoval(CQorKeyTable* pTable)
{
    if (!pTable || !pTable->m_bRemoveWhenUnused || pTable->m_nUses != 0)
        return;
    CQorResourceImageFile* image = pTable->GetResourceImage();
    if (!image || image->GetRefCount() == 0)
        QueueResourceImageRemoval(pTable->m_sName);
}

void CQorResMan::RemovePendingResourceImages()
{
    // Runs from the end so that removing an entry does not shift those still to be visited.
    for (int32_t i = m_lPendingImageRemovals.GetCount() - 1; i >= 0; i--)
    {
        const CQorString name = m_lPendingImageRemovals[i];
        CQorKeyTable* table = FindResourceImageTable(name);
        // The image is gone or has been taken into use again since it was queued, so the request
        // is dropped.
        if (!table || table->m_nUses > 0)
        {
            m_lPendingImageRemovals.RemoveAt(i);
            continue;
        }
        CQorResourceImageFile* image = table->GetResourceImage();
        // Other images that are still referenced stay queued and are tried again on the next call.
        if (table->m_bRemoveWhenUnused && image && image->GetRefCount() > 0)
        {
            // The main menu's image stays loaded while referenced; it leaves the queue quietly.
            if (name.CompareNoCase(CQorString("HD0:\\Data\\mmenu-a")))
                m_lPendingImageRemovals.RemoveAt(i);
            else
                QOR_WARNING("Rim Supposed to have 0 Demands!");
            continue;
        }
        const CQorString tableName = table->m_sName;
        RemoveKeyTable(tableName, RESMAN_KIND_RESOURCEIMAGE);
        m_lPendingImageRemovals.RemoveAt(i);
    }
}
