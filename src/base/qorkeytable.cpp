/*
 * Maps a resource name and type to a resource id through an open-addressed hash table filled from
 * a key file, a directory, a capsule file or a resource image. BuildNewTable picks the loader for
 * the kind; the loader checks the sizes the source states, allocates slots, sets up archives where
 * the kind has them, and passes each usable key to AddKey. Slots must be allocated before the
 * first AddKey and are not resized while keys go in. RebuildTable sets the old slots and archives
 * aside, runs the same loader again and then hands the attached CRes objects over to the new
 * entries.
 */
#include "base/qorkeytable.h"

#include "base/bytecursor.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorfile.h"
#include "base/qorresfile.h"
#include "base/qorresman.h"
#include "base/res.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{

// Resource ids carry the table id in bits 14 to 19.
constexpr uint32_t RESID_TABLE_CLEAR = 0xFFF03FFFu;

bool SameKey(const CQorKeyEntry& entry, const CResRef& name, uint16_t resType)
{
    return entry.m_nResType == resType && entry.m_cResRef == name;
}

} // namespace

CQorKeyTable::CQorKeyTable() = default;

CQorKeyTable::~CQorKeyTable()
{
    DestroyArchives(m_pArchives, m_nArchives);
    m_pArchives = nullptr;
    m_nArchives = 0;
    for (uint32_t i = 0; i < m_nSlots; i++)
    {
        // The manager detaches every CRes before it destroys a table; this only guards against a
        // CRes left pointing at freed slots.
        if (m_pKeys[i].m_pRes && m_pKeys[i].m_pRes->m_pKeyEntry == &m_pKeys[i])
            m_pKeys[i].m_pRes->m_pKeyEntry = nullptr;
    }
    delete[] m_pKeys;
    m_pKeys = nullptr;
    m_nSlots = 0;
    SetDisabled(1);
}

// Spare slots keep probe runs short: half as many again up to 256 keys, a tenth above, then made
// odd. 10 keys give 15 slots, 100 give 150 and so 151, 1000 give 1100 and so 1101. One key gets a
// single slot, so that table has no empty slot and a failed search ends on the try limit.
uint32_t CQorKeyTable::SlotCountFor(uint32_t keys)
{
    uint32_t slots;
    if (keys <= 256)
        slots = uint32_t(double(keys) * 1.5);
    else
        slots = uint32_t(double(keys) * double(1.1f));
    if (slots != 0 && (slots & 1u) == 0)
        slots++;
    return slots;
}

// Adds the low byte of the type to each character before the CRC step, so one name spreads
// differently for different types. Types 0x0001 and 0x0101 hash alike; SameKey, which compares the
// full type, tells them apart. AddKey and the lookups must use the same hash, or stored keys
// cannot be found.
uint32_t CQorKeyTable::HashKey(const CResRef& name, uint16_t resType)
{
    // The table keeps its own copy of the CRC table, as the hash must not change under it.
    static const std::vector<uint32_t> s_crc(GetCrcTable(), GetCrcTable() + 256);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name.GetData());
    const uint8_t typeByte = uint8_t(resType & 0xFF);
    uint32_t hash = 0;
    for (int i = 0; i < CResRef::kLength && bytes[i] != 0; i++)
    {
        const uint8_t mixed = uint8_t(bytes[i] + typeByte);
        hash = (hash >> 8) ^ s_crc[(mixed ^ hash) & 0xFF];
    }
    return hash;
}

// Replaces m_pKeys without freeing it, so the table must have no slots at this point. Zero keys
// leave a null array, which lookups and AddKey answer with null.
void CQorKeyTable::AllocateSlots(uint32_t keys)
{
    m_nSlots = SlotCountFor(keys);
    m_pKeys = m_nSlots ? new CQorKeyEntry[m_nSlots] : nullptr;
    NoteChange();
}

CQorKeyEntry* CQorKeyTable::FindKey(const CResRef& name, uint16_t resType) const
{
    if (!name.IsValid() || m_nSlots == 0)
        return nullptr;
    return FindKeyWithHash(name, resType, HashKey(name, resType));
}

// `hash` must be what HashKey gives for the same name and type. Probing starts at its remainder
// and wraps round: with 15 slots, hash 29 tries slot 14, then 0, then 1.
CQorKeyEntry* CQorKeyTable::FindKeyWithHash(const CResRef& name, uint16_t resType, uint32_t hash) const
{
    if (!name.IsValid() || m_nSlots == 0)
        return nullptr;
    uint32_t slot = hash % m_nSlots;
    for (uint32_t tries = 0; tries < m_nSlots; tries++)
    {
        CQorKeyEntry& entry = m_pKeys[slot];
        if (SameKey(entry, name, resType))
            return &entry;
        // AddKey would have used this empty slot, so the key cannot lie further on. That holds
        // because single keys are not removed; emptying one slot would hide the keys stored past
        // it.
        if (!entry.m_cResRef.IsValid())
            return nullptr;
        if (++slot == m_nSlots)
            slot = 0;
    }
    return nullptr;
}

CQorKeyEntry* CQorKeyTable::AddKey(const CResRef& name, uint16_t resType, uint32_t resId, int takeOver)
{
    if (!name.IsValid() || m_nSlots == 0)
        return nullptr;
    uint32_t slot = HashKey(name, resType) % m_nSlots;
    CQorKeyEntry* entry = nullptr;
    for (uint32_t tries = 0; tries < m_nSlots; tries++)
    {
        CQorKeyEntry& candidate = m_pKeys[slot];
        if (!candidate.m_cResRef.IsValid())
        {
            entry = &candidate;
            break;
        }
        // The probe meets an equal key before it reaches an empty slot, so the first of two
        // duplicates wins and the second gets null.
        if (SameKey(candidate, name, resType))
        {
            QOR_WARNING_F("CQorKeyTable::AddKey: Duplicate Resource %s - Ignoring Duplicate In %s",
                          name.GetTerminated().m_sName, m_sName.CStr());
            return nullptr;
        }
        if (++slot == m_nSlots)
            slot = 0;
    }
    if (!entry)
    {
        // Never happens while the slot count is taken from the key count; kept so a full table cannot loop.
        QOR_WARNING_F("CQorKeyTable::AddKey: %s is full; %s not added.", m_sName.CStr(),
                      name.GetTerminated().m_sName);
        return nullptr;
    }

    entry->m_cResRef = name;
    entry->m_nResType = resType;
    // Bits 14 to 19 take the low six bits of the table id, the rest of resId stays. With table id
    // 2, 0x00300005 becomes 0x00308005.
    entry->m_nResID = (resId & RESID_TABLE_CLEAR) | ((GetTableId() & 0x3F) << 14);
    entry->m_pRes = nullptr;
    NoteChange();

    if (takeOver && g_pResMan)
    {
        // The table is disabled while the manager looks for the same key elsewhere, and its
        // earlier state is put back rather than simply enabled. The holder test below still covers
        // an answer from this very table.
        const int32_t wasDisabled = m_bDisabled;
        SetDisabled(1);
        CQorKeyTable* holder = nullptr;
        CQorKeyEntry* other = g_pResMan->LookupKey(name, resType, &holder);
        SetDisabled(wasDisabled);
        // Only an entry with a CRes attached has something to hand over. The object moves to the
        // new entry, so that existing holders follow this table's resource.
        if (other && holder != this && other->m_pRes)
            g_pResMan->MoveResObject(other, entry);
    }
    return entry;
}

uint32_t CQorKeyTable::GetKeyCount() const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_nSlots; i++)
    {
        if (m_pKeys[i].m_cResRef.IsValid())
            count++;
    }
    return count;
}

CQorArchive* CQorKeyTable::GetArchive(uint32_t index) const
{
    if (!m_pArchives || index >= m_nArchives)
        return nullptr;
    return m_pArchives[index];
}

CQorResourceImageFile* CQorKeyTable::GetResourceImage() const
{
    // The kind test is what makes the cast valid: for this kind archive 0 is created as a
    // CQorResourceImageFile. Before it is created the result is null.
    if (m_nKind != RESMAN_KIND_RESOURCEIMAGE)
        return nullptr;
    return static_cast<CQorResourceImageFile*>(GetArchive(0));
}

void CQorKeyTable::DestroyArchives(CQorArchive** archives, uint32_t count)
{
    if (!archives)
        return;
    for (uint32_t i = 0; i < count; i++)
    {
        // The key file loader leaves null places for archives whose names it could not use. The
        // array is deleted too, so callers clear their own pointer and count afterwards.
        if (archives[i])
        {
            archives[i]->CloseAndFree();
            delete archives[i];
        }
    }
    delete[] archives;
}

// Ownership of slots and archives passes to the caller, and the table is left empty for a new
// build. Name, kind and table id stay, since RebuildTable builds from them.
void CQorKeyTable::DetachStorage(CQorKeyEntry*& keys, uint32_t& slots, CQorArchive**& archives,
                                 uint32_t& count)
{
    keys = m_pKeys;
    slots = m_nSlots;
    archives = m_pArchives;
    count = m_nArchives;
    m_pKeys = nullptr;
    m_nSlots = 0;
    m_pArchives = nullptr;
    m_nArchives = 0;
    m_bReady = 0;
    m_bLoading = 0;
    NoteChange();
}

int CQorKeyTable::BuildNewTable(int32_t kind, const CQorString& name, uint32_t tableId, int takeOver,
                                int background, int removeWhenUnused)
{
    if (name.IsEmpty())
        return 0;
    m_sName = name;
    m_nKind = kind;
    uint32_t marker = 0;
    if (kind == RESMAN_KIND_DIRECTORY)
        marker = KEYTABLE_MARKER_DIRECTORY;
    else if (kind == RESMAN_KIND_ENCAPSULATED)
        marker = KEYTABLE_MARKER_ENCAPSULATED;
    else if (kind == RESMAN_KIND_RESOURCEIMAGE)
        marker = KEYTABLE_MARKER_RESOURCEIMAGE;
    // The marker bits record the kind next to the id. Masking first drops any marker that came in
    // with `tableId`; a key file has none.
    m_nTableID = (tableId & KEYTABLE_ID_MASK) | marker;

    switch (kind)
    {
    case RESMAN_KIND_KEYFILE:
        return AddKeyFileContents(takeOver);
    case RESMAN_KIND_DIRECTORY:
        return AddDirectoryContents(takeOver);
    case RESMAN_KIND_ENCAPSULATED:
        return AddEncapsulatedContents(takeOver);
    case RESMAN_KIND_RESOURCEIMAGE:
        return AddResourceImage(takeOver, background, removeWhenUnused);
    default:
        return 0;
    }
}

int CQorKeyTable::AddKeyFileContents(int takeOver)
{
    CQorFile file(m_sName, RESTYPE_KEY, GENERIC_READ, 1, 0);
    if (!file.IsOpen())
        return 0;
    uint8_t header[24];
    if (file.Read(header, 1, sizeof(header)) != sizeof(header))
    {
        QOR_WARNING("CQorKeyTable::AddKeyTableContents(): Failed to read in entire header.");
        return 0;
    }
    if (std::memcmp(header, "KEY ", 4) != 0 || std::memcmp(header + 4, "V1  ", 4) != 0)
        return 0;
    CByteReader fields(header, sizeof(header));
    fields.Skip(8);
    const uint32_t bifCount = fields.ReadU32();
    const uint32_t keyCount = fields.ReadU32();
    const uint32_t fileTableOffset = fields.ReadU32();
    const uint32_t keyTableOffset = fields.ReadU32();
    if (bifCount == 0 && keyCount == 0)
        return 0;

    // The file table and the names share the block up to the key table; the keys follow it.
    const int32_t fileSize = file.GetSize();
    // A file entry takes 12 bytes and a key 22: two archives listed at offset 24 need the key
    // table at 48 or later, and 10 keys at offset 100 need a file of at least 320 bytes. The sums
    // are done in 64 bits so that large counts cannot wrap. Passing this test also keeps the key
    // block below 2 GiB, so its later cast to 32 bits loses nothing.
    if (fileSize < 0 || keyTableOffset < fileTableOffset ||
        uint64_t(fileTableOffset) + uint64_t(bifCount) * 12 > keyTableOffset ||
        uint64_t(keyTableOffset) + uint64_t(keyCount) * 22 > uint64_t(fileSize))
    {
        QOR_WARNING_F("CQorKeyTable::AddKeyTableContents(): %s: its tables (%u files, %u keys) do not fit in "
                      "the file.",
                      m_sName.CStr(), bifCount, keyCount);
        return 0;
    }

    AllocateSlots(keyCount);

    const uint32_t blockSize = keyTableOffset - fileTableOffset;
    std::vector<uint8_t> block(blockSize);
    if (!file.Seek(fileTableOffset, FILE_BEGIN) ||
        (blockSize > 0 && file.Read(block.data(), 1, blockSize) != blockSize))
    {
        QOR_WARNING("CQorKeyTable::AddKeyTableContents(): Failed to read in Resource List.");
        return 0;
    }

    // The archive names in the file carry no alias, so they are looked up under the key file's
    // own: key file "A:main" with entry "data/one.bif" gives "A:data/one".
    const int32_t colon = m_sName.FindChar(':');
    if (colon < 0)
    {
        QOR_WARNING("CQorKeyTable::AddKeyTableContents() Filename does not contain an alias.");
        return 0;
    }
    const CQorString alias = m_sName.Left(colon);

    m_nArchives = bifCount;
    // The array starts out all null, and a skipped archive keeps its place, because keys refer to
    // archives by their position in this list.
    m_pArchives = new CQorArchive*[bifCount]();
    for (uint32_t i = 0; i < bifCount; i++)
    {
        CByteReader record(block.data() + uint64_t(i) * 12, 12);
        record.Skip(4);
        const uint32_t nameOffset = record.ReadU32();
        // The name must start inside the block and end with a zero byte before the key table.
        const char* name = nullptr;
        if (nameOffset >= fileTableOffset && nameOffset < keyTableOffset)
        {
            // Name offsets count from the start of the file, while the block starts at
            // fileTableOffset.
            const uint8_t* start = block.data() + (nameOffset - fileTableOffset);
            if (std::memchr(start, 0, keyTableOffset - nameOffset) != nullptr)
                name = reinterpret_cast<const char*>(start);
        }
        if (!name)
        {
            QOR_WARNING_F("CQorKeyTable::AddKeyTableContents(): %s: the name of archive %u lies outside the "
                          "file table; its resources are skipped.",
                          m_sName.CStr(), i);
            continue;
        }
        const CQorString path(name);
        // The name is cut at its first dot, so "one.two.bif" becomes "one".
        const int32_t dot = path.FindChar('.');
        if (dot < 0)
        {
            QOR_WARNING("CQorKeyTable::AddKeyTableContents() No filename extension.");
            DestroyArchives(m_pArchives, m_nArchives);
            m_pArchives = nullptr;
            m_nArchives = 0;
            return 0;
        }
        CQorResFile* archive = new CQorResFile(alias + CQorString(":") + path.Left(dot));
        archive->OpenFile();
        m_pArchives[i] = archive;
    }

    const uint64_t keyBytes = uint64_t(keyCount) * 22;
    uint8_t* keys = new (std::nothrow) uint8_t[keyBytes ? keyBytes : 1];
    if (!keys)
    {
        QOR_ASSERT("CQorKeyTable::AddKeyTableContents : pKeyEntryReadBuffer malloc error\n");
        return 0;
    }
    if (!file.Seek(keyTableOffset, FILE_BEGIN) ||
        (keyBytes > 0 && file.Read(keys, 1, uint32_t(keyBytes)) != keyBytes))
    {
        QOR_ASSERT("CQorKeyTable::AddKeyTableContents : nKeysRead != header.nKeys\n");
        delete[] keys;
        return 0;
    }
    for (uint32_t i = 0; i < keyCount; i++)
    {
        CByteReader record(keys + uint64_t(i) * 22, 22);
        CResRef name;
        name.AssignFixed(reinterpret_cast<const char*>(record.ReadSpan(16)));
        const uint16_t resType = record.ReadU16();
        const uint32_t resId = record.ReadU32();
        // Bits 20 and up name the archive; ids of this kind have bits 30 and 31 clear.
        const uint32_t bif = resId >> 20;
        CQorArchive* archive = bif < bifCount ? m_pArchives[bif] : nullptr;
        // A null place means the archive's name was unusable, and its keys are dropped. An archive
        // that did not open cannot check the id, so its keys are kept.
        if (!archive || (archive->IsOpen() && !archive->IsResourceValid(resId)))
        {
            QOR_WARNING_F(
                "CQorKeyTable::AddKeyTableContents(): %s: key %u (%s) names no usable archive entry; "
                "skipped.",
                m_sName.CStr(), i, name.GetTerminated().m_sName);
            continue;
        }
        AddKey(name, resType, resId, takeOver);
    }
    delete[] keys;
    return 1;
}

int CQorKeyTable::AddDirectoryContents(int takeOver)
{
    if (!g_pQorBase)
        return 0;
    CQorStringArray files;
    g_pQorBase->GetDirectoryContents(&files, m_sName, 0xFFFF, 0, 0);
    // AllocateSlots would overwrite existing slots without freeing them, so a filled table is
    // refused.
    if (m_nSlots != 0)
    {
        QOR_ASSERT("CQorKeyTable::AddDirectoryContents: Table already allocated!!");
        return 0;
    }
    // Counts the whole listing, including files the loop then skips, so there is always room for
    // the rest.
    AllocateSlots(uint32_t(files.GetCount()));
    // Bits 30 and 31 tell the kinds apart: none set for a key file, 30 for an image, 31 for a
    // capsule, both for a directory. Here every key gets the same id: for table id 2 it is
    // 0xC0200000, and AddKey makes it 0xC0208000. Name and type alone identify the file.
    const uint32_t resId = 0xC0000000u | ((GetTableId() & 0x3FF) << 20);
    for (int32_t i = 0; i < files.GetCount(); i++)
    {
        const uint16_t resType = ResTypeFromFileName(files[i]);
        const CResRef name = ResRefFromFileName(files[i]);
        if (resType == kResTypeInvalid || !name.IsValid())
            continue;
        AddKey(name, resType, resId, takeOver);
    }
    return 1;
}

namespace
{

// The capsule file's identity, when a later change of its contents must change it too: a file changed
// just before could be written again within its time stamp's granularity at the same size.
bool SettledCapsuleIdentity(const CQorString& name, PlatformFileIdentity& identity)
{
    if (!g_pQorBase || !g_pQorBase->GetAliasList())
        return false;
    const CQorString path = g_pQorBase->GetAliasList()->ResolveFileName(name, RESTYPE_MOD);
    return GetPlatformFileIdentity(path.CStr(), identity) && IsSettledPlatformFileIdentity(identity);
}

} // namespace

bool CQorKeyTable::IsUnchangedCapsule() const
{
    // Every doubt answers false, which only costs RebuildTable a fresh read. A capsule that did
    // not open counts as changed, so that a rebuild tries it again.
    if (m_nKind != RESMAN_KIND_ENCAPSULATED || !m_bSourceIdentityKnown || m_nSlots == 0 || m_nArchives != 1 ||
        !m_pArchives[0]->IsOpen())
        return false;
    PlatformFileIdentity now;
    return SettledCapsuleIdentity(m_sName, now) && now == m_sourceIdentity;
}

int CQorKeyTable::AddEncapsulatedContents(int takeOver)
{
    // Taken before the read, so a change made while reading shows at the next rebuild.
    PlatformFileIdentity identity;
    const bool identityKnown = SettledCapsuleIdentity(m_sName, identity);
    // Set again only at the end of a full build. A build that returns early thus leaves no known
    // identity, and the next rebuild cannot be skipped on the strength of an old one.
    m_bSourceIdentityKnown = false;
    CQorFile file(m_sName, RESTYPE_MOD, GENERIC_READ, 1, 0);
    if (!file.IsOpen())
        return 0;
    uint8_t header[160];
    if (file.Read(header, 1, sizeof(header)) != sizeof(header))
    {
        QOR_WARNING("CQorKeyTable::AddEncapsulatedContents(): Failed to read in entire header.");
        return 0;
    }
    if (std::memcmp(header, "MOD ", 4) != 0 || std::memcmp(header + 4, "V1.0", 4) != 0)
        return 0;
    CByteReader fields(header, sizeof(header));
    fields.Skip(16);
    const uint32_t count = fields.ReadU32();
    fields.Skip(4);
    const uint32_t keyListOffset = fields.ReadU32();
    if (count == 0)
        return 0;
    const int32_t fileSize = file.GetSize();
    const uint64_t keyBytes = uint64_t(count) * 24;
    // keyBytes is 64 bits wide, so the sum cannot wrap. The test comes before the slots and the
    // buffer are allocated, which keeps a wrong count from asking for huge amounts of memory.
    if (fileSize < 0 || keyListOffset + keyBytes > uint64_t(fileSize))
    {
        QOR_WARNING_F(
            "CQorKeyTable::AddEncapsulatedContents(): %s: the key list (%u entries) does not fit in "
            "the file.",
            m_sName.CStr(), count);
        return 0;
    }

    AllocateSlots(count);
    std::vector<uint8_t> keys(static_cast<size_t>(keyBytes));
    if (!file.Seek(keyListOffset, FILE_BEGIN) || file.Read(keys.data(), 1, uint32_t(keyBytes)) != keyBytes)
    {
        QOR_WARNING("CQorKeyTable::AddEncapsulatedContents(): Failed to read in Key List entry.");
        return 0;
    }

    // The capsule is opened before its keys go in, so keys whose resource-list entry is unusable can be
    // left out; a capsule that does not open keeps its keys, and their demands fail.
    CQorEncapsulatedFile* archive = new CQorEncapsulatedFile(m_sName);
    m_nArchives = 1;
    m_pArchives = new CQorArchive*[1];
    m_pArchives[0] = archive;
    if (!archive->OpenFile())
        QOR_WARNING("CQorKeyTable::AddEncapsulatedContents(): Failed to load header info");

    const uint32_t tableBits = 0x80000000u | ((GetTableId() & 0x3FF) << 20);
    for (uint32_t i = 0; i < count; i++)
    {
        CByteReader record(keys.data() + uint64_t(i) * 24, 24);
        CResRef name;
        name.AssignFixed(reinterpret_cast<const char*>(record.ReadSpan(16)));
        const uint32_t storedId = record.ReadU32();
        const uint16_t resType = record.ReadU16();
        // The index is checked against the count here because a capsule that did not open is not
        // asked whether the id is valid.
        if ((storedId & RESID_INDEX_MASK) >= count ||
            (archive->IsOpen() && !archive->IsResourceValid(storedId)))
        {
            QOR_WARNING_F(
                "CQorKeyTable::AddEncapsulatedContents(): %s: key %u (%s) names no usable resource; "
                "skipped.",
                m_sName.CStr(), i, name.GetTerminated().m_sName);
            continue;
        }
        // The stored id supplies only its low 20 bits: id 7 in table 3 becomes 0x80300007, and
        // AddKey makes it 0x8030C007.
        AddKey(name, resType, tableBits | (storedId & 0xFFFFF), takeOver);
    }
    m_sourceIdentity = identity;
    m_bSourceIdentityKnown = identityKnown;
    return 1;
}

int CQorKeyTable::AddResourceImage(int takeOver, int background, int removeWhenUnused)
{
    // Each build counts one use: finishing a background load is the same use, not another.
    m_nUses = 1;
    m_bRemoveWhenUnused = removeWhenUnused;

    CQorResourceImageFile* image = GetResourceImage();
    if (image && image->m_bLoading)
    {
        // A background read of this image is running: another background add leaves it running, any
        // other add waits for it and adds the contents.
        if (background)
            return 1;
        image->CompleteLoad();
        return AddResourceImageContents(0);
    }
    // An image archive left by an earlier build is used again; making another would overwrite the
    // array that owns it.
    if (!image)
    {
        image = new CQorResourceImageFile(m_sName);
        m_nArchives = 1;
        m_pArchives = new CQorArchive*[1];
        m_pArchives[0] = image;
    }
    if (background)
    {
        // Success here means only that the read has started. The table has no slots and m_bLoading
        // stays set until AddResourceImageContents runs, so a caller must not expect keys yet.
        if (!image->LoadAsync())
            return 0;
        m_bLoading = 1;
        return 1;
    }
    image->OpenFileHandle();
    return AddResourceImageContents(takeOver);
}

int CQorKeyTable::AddResourceImageContents(int takeOver)
{
    m_bLoading = 0;
    CQorResourceImageFile* image = GetResourceImage();
    std::vector<CQorImageKey> keys;
    const int32_t count = image ? image->ParseTable(keys) : -1;
    // An image that cannot be parsed, or holds no keys, loses its archive, so a later build starts
    // with a new one instead of the failed data.
    if (count <= 0)
    {
        DestroyArchives(m_pArchives, m_nArchives);
        m_pArchives = nullptr;
        m_nArchives = 0;
        return 0;
    }
    AllocateSlots(uint32_t(count));
    m_bReady = 1;
    const uint32_t tableBits = 0x40000000u | ((GetTableId() & 0x3FF) << 20);
    for (int32_t i = 0; i < count; i++)
    {
        const CQorImageKey& key = keys[size_t(i)];
        if (!image->IsResourceValid(key.m_nResID))
        {
            QOR_WARNING_F("CQorKeyTable::AddResourceImageContents(): %s: entry %d (%s) names no usable "
                          "resource; skipped.",
                          m_sName.CStr(), i, key.m_cResRef.GetTerminated().m_sName);
            continue;
        }
        AddKey(key.m_cResRef, key.m_nResType, tableBits | (key.m_nResID & 0xFFFFF), takeOver);
    }
    return 1;
}

int CQorKeyTable::RebuildTable(int background, int removeWhenUnused)
{
    if (m_nSlots == 0)
    {
        if (m_nKind != 0 && !m_sName.IsEmpty())
        {
            // A key file with archives but no keys is built anew: its first build's archives (and their
            // open files) go first. An image keeps its archive, whose background read this build finishes.
            if (m_nKind != RESMAN_KIND_RESOURCEIMAGE)
            {
                DestroyArchives(m_pArchives, m_nArchives);
                m_pArchives = nullptr;
                m_nArchives = 0;
            }
            // Take-over is on because a table without slots has no resources of its own to give
            // back first.
            return BuildNewTable(m_nKind, m_sName, GetTableId(), 1, background, removeWhenUnused);
        }
        QOR_WARNING("CQorKeyTable::RebuildTable\nTried to rebuild a non initialized table");
        return 0;
    }
    // Slots, archives and attached CRes objects all stay in place, so demanded data is not
    // disturbed.
    if (IsUnchangedCapsule())
        return 1;

    // Demands and requests hold the old archives; they let go before those archives leave the table.
    for (uint32_t i = 0; i < m_nSlots; i++)
    {
        if (m_pKeys[i].m_pRes && g_pResMan)
            g_pResMan->ReleaseSourceHolds(m_pKeys[i].m_pRes);
    }

    CQorKeyEntry* oldKeys = nullptr;
    uint32_t oldSlots = 0;
    CQorArchive** oldArchives = nullptr;
    uint32_t oldArchiveCount = 0;
    // The loaders overwrite the slot and archive members, so the old ones are moved out before the
    // build and freed below.
    DetachStorage(oldKeys, oldSlots, oldArchives, oldArchiveCount);
    SetDisabled(1);
    // Built without take-over: the table's own old resources get their entries back first, and the
    // last loop then fetches resources from other tables for entries still free.
    const int result = BuildNewTable(m_nKind, m_sName, GetTableId(), 0, background, removeWhenUnused);

    for (uint32_t i = 0; i < oldSlots; i++)
    {
        CQorKeyEntry& old = oldKeys[i];
        if (!old.m_pRes)
            continue;
        CQorKeyEntry* target = nullptr;
        for (uint32_t j = 0; j < m_nSlots && !target; j++)
        {
            if (m_pKeys[j].m_cResRef.IsValid() && SameKey(m_pKeys[j], old.m_cResRef, old.m_nResType))
                target = &m_pKeys[j];
        }
        // With no manager to do it, each CRes is detached by hand; it would otherwise point into
        // oldKeys, which is deleted below.
        if (!g_pResMan)
        {
            old.m_pRes->m_pKeyEntry = nullptr;
            old.m_pRes->m_nID = RES_ID_NONE;
            old.m_pRes = nullptr;
            continue;
        }
        if (target)
        {
            g_pResMan->KeepResObject(&old, target);
            continue;
        }
        // The rebuilt table no longer has this key. An entry holds one CRes, so the object moves
        // to another table only if the entry there is free; failing that it is detached, even
        // while in demand.
        CQorKeyEntry* elsewhere = g_pResMan->LookupKey(old.m_cResRef, old.m_nResType);
        if (elsewhere && !elsewhere->m_pRes)
        {
            g_pResMan->MoveResObject(&old, elsewhere, 1);
            continue;
        }
        if (old.m_pRes->m_nDemands > 0)
            QOR_WARNING("CQorKeyTable::RebuildTable: Resource still in demand during table deletion");
        g_pResMan->DetachResObject(&old, 1);
    }
    // Each old entry with a CRes has been through one of the branches above, so the slots can go.
    delete[] oldKeys;

    if (g_pResMan)
    {
        for (uint32_t i = 0; i < m_nSlots; i++)
        {
            CQorKeyEntry& entry = m_pKeys[i];
            if (!entry.m_cResRef.IsValid() || entry.m_pRes)
                continue;
            CQorKeyTable* holder = nullptr;
            CQorKeyEntry* other = g_pResMan->LookupKey(entry.m_cResRef, entry.m_nResType, &holder);
            // A resource is fetched only from a table with a lower id, compared without the kind
            // marker: table 5 takes from table 3 but leaves table 7 its own.
            if (other && other->m_pRes && holder != this &&
                (holder->m_nTableID & KEYTABLE_ID_MASK) < (m_nTableID & KEYTABLE_ID_MASK))
                g_pResMan->MoveResObject(other, &entry);
        }
    }

    // The old archives go last, after their holds were released and the resources were given new
    // entries or detached.
    DestroyArchives(oldArchives, oldArchiveCount);
    // The table is enabled whatever the build returned; the caller learns of a failure only from
    // the result.
    SetDisabled(0);
    return result;
}
