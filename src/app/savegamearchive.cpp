#include "app/savegamearchive.h"

#include "app/saveslots.h"
#include "base/bytecursor.h"
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorfile.h"
#include "base/resref.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// Longest record name, its NUL included. The packer only ever stores plain file names of the in-progress
// folder, which are far shorter.
constexpr uint32_t kMaxRecordNameLength = 256;
// Files are packed and compared through a buffer of this size.
constexpr uint32_t kCopyChunk = 64 * 1024;

CQorString InProgressFileAliasPath(const char* fileName)
{
    CQorString path;
    path.Format("SCRATCH:%s\\%s", kInProgressFolderName, fileName);
    return path;
}

// Opens the file-system listing of every entry of a folder path (with its trailing separator).
HANDLE FindFirstInFolder(const CQorString& folder, WIN32_FIND_DATAA& entry)
{
    const CQorString pattern = folder + "*";
    return FindFirstFileA(pattern.CStr(), &entry);
}

bool IsFolderEntry(const WIN32_FIND_DATAA& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// One record of an archive held in memory: its name (NUL-terminated, inside the archive's bytes) and data.
struct ArchiveRecord
{
    const char* name;
    const uint8_t* data;
    uint32_t length;
};

// Reads the records of an archive of `size` bytes held in memory, in order, into `records`, up to the first
// record that is malformed or unsafe. Every length is checked against what is left of the bytes before it
// is used. SAVEARCHIVE_OK when every record is sound, else SAVEARCHIVE_CANNOT_READ with the sound ones
// before the bad one in `records`.
int ParseRecords(const uint8_t* bytes, uint64_t size, std::vector<ArchiveRecord>& records)
{
    records.clear();
    if (size < 4)
        return SAVEARCHIVE_CANNOT_READ;
    const uint32_t count = bytecursor::LoadU32(bytes);
    uint64_t offset = 4;

    for (uint32_t record = 0; record < count; ++record)
    {
        if (size - offset < 4)
            return SAVEARCHIVE_CANNOT_READ;
        const uint32_t nameLength = bytecursor::LoadU32(bytes + offset);
        offset += 4;
        // The name, its NUL and the data length must all lie inside the file.
        if (nameLength < 2 || nameLength > kMaxRecordNameLength || size - offset < uint64_t(nameLength) + 4)
        {
            D3DLogPrintf("ExtractSaveGameArchive: record %u has a bad name length %u\n", record, nameLength);
            return SAVEARCHIVE_CANNOT_READ;
        }
        const char* name = reinterpret_cast<const char*>(bytes + offset);
        offset += nameLength;
        // The NUL must end the name exactly: none inside it and one as its last byte.
        if (name[nameLength - 1] != '\0' || strnlen(name, nameLength) != nameLength - 1 ||
            !IsSafeArchiveRecordName(name))
        {
            D3DLogPrintf("ExtractSaveGameArchive: record %u has an unsafe or unterminated name; refused\n",
                         record);
            return SAVEARCHIVE_CANNOT_READ;
        }

        const uint32_t dataLength = bytecursor::LoadU32(bytes + offset);
        offset += 4;
        if (size - offset < dataLength)
        {
            D3DLogPrintf("ExtractSaveGameArchive: record %s is %u bytes, more than the archive holds\n", name,
                         dataLength);
            return SAVEARCHIVE_CANNOT_READ;
        }
        records.push_back({name, bytes + offset, dataLength});
        offset += dataLength;
    }
    // Bytes after the last record are not read.
    return SAVEARCHIVE_OK;
}

// Whether the in-progress file at `aliasPath` holds exactly `record`'s bytes.
bool FileHoldsRecord(const CQorString& aliasPath, const ArchiveRecord& record, std::vector<uint8_t>& buffer)
{
    CQorFile file(aliasPath, kResTypeInvalid, GENERIC_READ, 1, 0);
    if (!file.IsOpen() || file.GetSize() != int64_t(record.length))
        return false;
    buffer.resize(record.length < kCopyChunk ? record.length : kCopyChunk);
    for (uint32_t done = 0; done < record.length;)
    {
        const uint32_t chunk = record.length - done < kCopyChunk ? record.length - done : kCopyChunk;
        if (file.Read(buffer.data(), 1, chunk) != chunk || std::memcmp(buffer.data(), record.data + done, chunk) != 0)
            return false;
        done += chunk;
    }
    return true;
}

// The in-progress files this process last read and found to match an archive's records, by path: the
// archive each record came from and the file as it was just after. Reloading a save from an archive
// that has not changed keeps such a file without reading it again. What keeps it valid: the archive and
// the file are trusted only while their identities (device, inode, size, write and change times) are
// what they were, and only when those identities were settled when taken, so that no later write,
// truncation or replacement can share their time stamps; anything else is read and compared again. The
// archive's identity is taken before it is read, so a change while it is read shows next time. Only the
// files of the last unpack are kept.
struct KnownFile
{
    PlatformFileIdentity identity;
    PlatformFileIdentity archive;
};
std::unordered_map<std::string, KnownFile> s_knownFiles;

// Whether the file at `path` is known to hold `record` of the archive whose identity is `archive` (null
// when it is not known) without reading it; the knowledge moves to `known` when it is.
bool KnownToHoldRecord(const CQorString& path, const ArchiveRecord& record, const PlatformFileIdentity* archive,
                       std::unordered_map<std::string, KnownFile>& known)
{
    if (!archive || !IsSettledPlatformFileIdentity(*archive))
        return false;
    const auto found = s_knownFiles.find(path.CStr());
    if (found == s_knownFiles.end())
        return false;
    const KnownFile& file = found->second;
    PlatformFileIdentity now;
    if (!(file.archive == *archive) || !IsSettledPlatformFileIdentity(file.identity) ||
        file.identity.size != record.length || !GetPlatformFileIdentity(path.CStr(), now) ||
        !(now == file.identity))
        return false;
    known[path.CStr()] = found->second;
    s_knownFiles.erase(found);
    return true;
}

// Notes that the file at `path`, just read and compared, holds `record` of the archive whose identity is
// `archive`.
void RememberRecord(const CQorString& path, const ArchiveRecord& record, const PlatformFileIdentity* archive,
                    std::unordered_map<std::string, KnownFile>& known)
{
    KnownFile file;
    if (!archive || !GetPlatformFileIdentity(path.CStr(), file.identity) || file.identity.size != record.length)
        return;
    file.archive = *archive;
    known[path.CStr()] = file;
}

std::string LowerCaseName(const char* name)
{
    std::string lower(name);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Deletes the files of `folder` that `keep` does not keep (names starting with '.' stay); false when one
// cannot be deleted, which ends the walk.
template <class Keep> bool DeleteFolderFiles(const CQorString& folder, Keep keep)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstInFolder(folder, entry);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    bool ok = true;
    do
    {
        if (entry.cFileName[0] == '.' || keep(entry))
            continue;
        const CQorString path = folder + entry.cFileName;
        if (!DeleteFileA(path.CStr()))
        {
            D3DLogPrintf("EmptyInProgressFolder: cannot delete %s\n", path.CStr());
            ok = false;
            break;
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return ok;
}

// Makes the in-progress folder hold exactly `records` (and the entries whose names begin with "."), as
// emptying it and writing each record in order would, but a file that already holds its record's bytes
// (the game reloaded, or a save loaded right after it was written) is kept instead of being deleted and
// written again. A failure part-way leaves the records before the failing one in place, and nothing after
// it. `archive` is the identity of the archive the records were read from, null when unknown.
int UnpackRecords(const std::vector<ArchiveRecord>& records, const PlatformFileIdentity* archive)
{
    CQorString folder;
    if (!ResolveInProgressFolder(folder))
        return SAVEARCHIVE_CANNOT_WRITE;
    // An existing folder is fine.
    CreateDirectoryA(folder.CStr(), nullptr);

    // The records by their names, as the file system compares them; a name held twice (in any case) is
    // written out every time, in order, as it always was.
    std::unordered_map<std::string, int64_t> byName;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto inserted = byName.emplace(LowerCaseName(records[i].name), int64_t(i));
        if (!inserted.second)
            inserted.first->second = -1;
    }

    std::vector<char> kept(records.size(), 0);
    std::vector<uint8_t> buffer;
    // What this unpack leaves known; the files of earlier unpacks are forgotten.
    std::unordered_map<std::string, KnownFile> known;
    const bool emptied = DeleteFolderFiles(folder, [&](const WIN32_FIND_DATAA& entry) {
        const auto match = byName.find(LowerCaseName(entry.cFileName));
        if (match == byName.end() || match->second < 0 || IsFolderEntry(entry))
            return false;
        const ArchiveRecord& record = records[size_t(match->second)];
        if (std::strcmp(record.name, entry.cFileName) != 0 || entry.nFileSizeHigh != 0 ||
            entry.nFileSizeLow != record.length)
            return false;
        const CQorString path = folder + record.name;
        if (!KnownToHoldRecord(path, record, archive, known))
        {
            if (!FileHoldsRecord(InProgressFileAliasPath(record.name), record, buffer))
                return false;
            RememberRecord(path, record, archive, known);
        }
        kept[size_t(match->second)] = 1;
        return true;
    });
    s_knownFiles.clear();
    if (!emptied)
        return SAVEARCHIVE_CANNOT_WRITE;

    for (size_t i = 0; i < records.size(); ++i)
    {
        if (kept[i])
            continue;
        const ArchiveRecord& record = records[i];
        int result = SAVEARCHIVE_OK;
        {
            CQorFile out(InProgressFileAliasPath(record.name), kResTypeInvalid, GENERIC_WRITE, 1, 0);
            result = out.IsOpen() ? SAVEARCHIVE_OK : SAVEARCHIVE_CANNOT_CREATE;
            if (result == SAVEARCHIVE_OK && record.length > 0 &&
                out.Write(record.data, 1, record.length) != record.length)
                result = SAVEARCHIVE_CANNOT_WRITE;
        }
        // A name written twice holds its last record; the earlier one's knowledge goes with it. A file just
        // written is not remembered: its identity is not settled yet, so the next unpack reads and compares
        // it whatever was noted now.
        known.erase((folder + record.name).CStr());
        if (result != SAVEARCHIVE_OK)
        {
            // The files kept for the records after this one go, as they were never written.
            for (size_t later = i + 1; later < records.size(); ++later)
            {
                if (kept[later])
                {
                    DeleteFileA((folder + records[later].name).CStr());
                    known.erase((folder + records[later].name).CStr());
                }
            }
            s_knownFiles = std::move(known);
            return result;
        }
    }
    s_knownFiles = std::move(known);
    return SAVEARCHIVE_OK;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    bytecursor::StoreU32(out.data() + at, value);
}

// Appends one in-progress file (at its file-system path) as an archive record: name length, name with its
// NUL, data length, data. The file is read straight into the archive's bytes.
bool AppendRecord(std::vector<uint8_t>& archive, const CQorString& path, const char* name)
{
    HANDLE in = CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    const DWORD size = GetFileSize(in, nullptr);
    // Record lengths are 32-bit; the archive as a whole is kept below 2 GB like every file the game reads.
    bool ok = size != INVALID_FILE_SIZE && size <= 0x7FFFFFFFu;
    const uint32_t nameLength = uint32_t(std::strlen(name)) + 1;
    if (ok && archive.size() + 12 + nameLength + size > 0x7FFFFFFFu)
        ok = false;
    if (ok)
    {
        AppendU32(archive, nameLength);
        archive.insert(archive.end(), name, name + nameLength);
        AppendU32(archive, size);
        const size_t at = archive.size();
        archive.resize(at + size);
        DWORD read = 0;
        ok = size == 0 || (ReadFile(in, archive.data() + at, size, &read, nullptr) && read == size);
    }
    CloseHandle(in);
    return ok;
}

} // namespace

bool ResolveInProgressFolder(CQorString& out)
{
    out = "";
    if (!g_pQorBase || !g_pQorBase->GetAliasList())
        return false;
    return g_pQorBase->GetAliasList()->ResolveFileName(kInProgressAliasFolder, kResTypeInvalid, out) &&
           !out.IsEmpty();
}

bool EmptyInProgressFolder()
{
    CQorString folder;
    if (!ResolveInProgressFolder(folder))
        return false;
    // An existing folder is fine.
    CreateDirectoryA(folder.CStr(), nullptr);
    return DeleteFolderFiles(folder, [](const WIN32_FIND_DATAA&) { return false; });
}

int ExtractSaveArchiveFile(const CQorString& archiveAliasPath, int unpack)
{
    // The whole archive is read at once (saves are a few megabytes at most; its size is bounded by the
    // file's 31-bit size) and the records are checked before any file is touched.
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = -1;
    // Taken before the read: see KnownFile.
    PlatformFileIdentity identity;
    bool identityKnown = false;
    if (unpack && g_pQorBase && g_pQorBase->GetAliasList())
    {
        const CQorString path = g_pQorBase->GetAliasList()->ResolveFileName(archiveAliasPath, kResTypeInvalid);
        identityKnown = GetPlatformFileIdentity(path.CStr(), identity);
    }
    {
        CQorFile archive(archiveAliasPath, kResTypeInvalid, GENERIC_READ, 1, 0);
        if (archive.IsOpen())
            size = archive.GetSize();
        if (size >= 0)
        {
            bytes.reset(new (std::nothrow) uint8_t[size_t(size) + 1]);
            if (!bytes || archive.Read(bytes.get(), 1, uint32_t(size)) != uint32_t(size))
            {
                D3DLogPrintf("ExtractSaveGameArchive: cannot read the %d bytes of %s\n", size,
                             archiveAliasPath.CStr());
                size = -1;
            }
        }
    }
    if (size < 0)
    {
        // As before an archive is read: the folder is emptied for unpacking first.
        if (unpack && !EmptyInProgressFolder())
            return SAVEARCHIVE_CANNOT_WRITE;
        return SAVEARCHIVE_CANNOT_READ;
    }

    std::vector<ArchiveRecord> records;
    const int parsed = ParseRecords(bytes.get(), uint64_t(size), records);
    if (!unpack)
        return parsed;
    // The records before a bad one are unpacked, as reading them one by one would have.
    const int unpacked = UnpackRecords(records, identityKnown ? &identity : nullptr);
    return unpacked != SAVEARCHIVE_OK ? unpacked : parsed;
}

int ExtractSaveGameArchive(const CQorString& slotName, int unpack)
{
    if (!IsUsableSlotName(slotName))
        return SAVEARCHIVE_CANNOT_READ;
    CQorString path;
    path.Format("SAVE:%s\\%s", slotName.CStr(), kSaveArchiveFileName);
    return ExtractSaveArchiveFile(path, unpack);
}

bool PackInProgressFolder(const CQorString& archiveAliasPath)
{
    CQorString folder;
    if (!ResolveInProgressFolder(folder))
        return false;

    // The archive is put together in memory and written with one call: the files are a few hundred
    // kilobytes, and writing each record's pieces separately cost a system call apiece.
    std::vector<uint8_t> bytes;
    AppendU32(bytes, 0);
    uint32_t count = 0;
    bool ok = true;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstInFolder(folder, entry);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            if (entry.cFileName[0] == '.' || IsFolderEntry(entry))
                continue;
            // A name the unpacker would refuse would make the whole save unloadable; the game never
            // makes one, so such a stray file is left out.
            if (!IsSafeArchiveRecordName(entry.cFileName))
            {
                D3DLogPrintf("PackInProgressFolder: left out %s\n", entry.cFileName);
                continue;
            }
            if (!AppendRecord(bytes, folder + entry.cFileName, entry.cFileName))
            {
                D3DLogPrintf("PackInProgressFolder: cannot pack %s\n", entry.cFileName);
                ok = false;
                break;
            }
            ++count;
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    if (!ok)
        return false;
    bytecursor::StoreU32(bytes.data(), count);

    return CQorFile::WriteReplacing(archiveAliasPath, kResTypeInvalid, bytes.data(), bytes.size());
}
