#include "app/savegamearchive.h"

#include "app/saveslots.h"
#include "base/bytecursor.h"
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorfile.h"
#include "base/resref.h"

#include <cstring>
#include <vector>

namespace
{

// Longest record name, its NUL included. The packer only ever stores plain file names of the in-progress
// folder, which are far shorter.
constexpr uint32_t kMaxRecordNameLength = 256;
// Files are copied through a buffer of this size, so a large record never needs its whole size in memory.
constexpr uint32_t kCopyChunk = 64 * 1024;

int64_t s_nSaveWriteLimit = -1;

// Reads one little-endian 32-bit value; false on a short read.
bool ReadU32(CQorFile& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (file.Read(bytes, 1, 4) != 4)
        return false;
    value = bytecursor::LoadU32(bytes);
    return true;
}

// Every write of the packer goes through here, so that an injected disk limit reaches each of them.
bool WriteAll(CQorFile& file, const void* data, uint32_t size)
{
    if (size == 0)
        return true;
    if (!TakeSaveWriteAllowance(size))
        return false;
    return file.Write(data, 1, size) == size;
}

bool WriteU32(CQorFile& file, uint32_t value)
{
    uint8_t bytes[4];
    bytecursor::StoreU32(bytes, value);
    return WriteAll(file, bytes, 4);
}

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

// Copies one archive record's data into the in-progress folder, or reads past it when `out` is null.
int CopyRecordData(CQorFile& archive, CQorFile* out, uint32_t dataLength)
{
    if (!out)
        return archive.Seek(dataLength, FILE_CURRENT) ? SAVEARCHIVE_OK : SAVEARCHIVE_CANNOT_READ;
    std::vector<uint8_t> buffer(dataLength < kCopyChunk ? dataLength : kCopyChunk);
    uint32_t left = dataLength;
    while (left > 0)
    {
        const uint32_t chunk = left < kCopyChunk ? left : kCopyChunk;
        if (archive.Read(buffer.data(), 1, chunk) != chunk)
            return SAVEARCHIVE_CANNOT_READ;
        if (out->Write(buffer.data(), 1, chunk) != chunk)
            return SAVEARCHIVE_CANNOT_WRITE;
        left -= chunk;
    }
    return SAVEARCHIVE_OK;
}

// Reads the records of an opened archive of `fileSize` bytes; with `unpack` writes them into the
// in-progress folder. Every length is checked against what is left of the file before it is used.
int ReadRecords(CQorFile& archive, uint64_t fileSize, int unpack)
{
    uint32_t count = 0;
    if (!ReadU32(archive, count))
        return SAVEARCHIVE_CANNOT_READ;
    uint64_t offset = 4;

    for (uint32_t record = 0; record < count; ++record)
    {
        uint32_t nameLength = 0;
        if (fileSize - offset < 4 || !ReadU32(archive, nameLength))
            return SAVEARCHIVE_CANNOT_READ;
        offset += 4;
        // The name, its NUL and the data length must all lie inside the file.
        if (nameLength < 2 || nameLength > kMaxRecordNameLength ||
            fileSize - offset < uint64_t(nameLength) + 4)
        {
            D3DLogPrintf("ExtractSaveGameArchive: record %u has a bad name length %u\n", record, nameLength);
            return SAVEARCHIVE_CANNOT_READ;
        }
        char name[kMaxRecordNameLength];
        if (archive.Read(name, 1, nameLength) != nameLength)
            return SAVEARCHIVE_CANNOT_READ;
        offset += nameLength;
        // The NUL must end the name exactly: none inside it and one as its last byte.
        if (name[nameLength - 1] != '\0' || strnlen(name, nameLength) != nameLength - 1 ||
            !IsSafeArchiveRecordName(name))
        {
            D3DLogPrintf("ExtractSaveGameArchive: record %u has an unsafe or unterminated name; refused\n",
                         record);
            return SAVEARCHIVE_CANNOT_READ;
        }

        uint32_t dataLength = 0;
        if (!ReadU32(archive, dataLength))
            return SAVEARCHIVE_CANNOT_READ;
        offset += 4;
        if (fileSize - offset < dataLength)
        {
            D3DLogPrintf("ExtractSaveGameArchive: record %s is %u bytes, more than the archive holds\n", name,
                         dataLength);
            return SAVEARCHIVE_CANNOT_READ;
        }

        if (!unpack)
        {
            if (CopyRecordData(archive, nullptr, dataLength) != SAVEARCHIVE_OK)
                return SAVEARCHIVE_CANNOT_READ;
        }
        else
        {
            CQorFile out(InProgressFileAliasPath(name), kResTypeInvalid, GENERIC_WRITE, 1, 0);
            if (!out.IsOpen())
                return SAVEARCHIVE_CANNOT_CREATE;
            const int copied = CopyRecordData(archive, &out, dataLength);
            if (copied != SAVEARCHIVE_OK)
                return copied;
        }
        offset += dataLength;
    }
    // Bytes after the last record are not read.
    return SAVEARCHIVE_OK;
}

// Writes one in-progress file as an archive record: name length, name with its NUL, data length, data.
bool PackFile(CQorFile& archive, const char* name)
{
    const uint32_t nameLength = uint32_t(std::strlen(name)) + 1;
    if (!WriteU32(archive, nameLength) || !WriteAll(archive, name, nameLength))
        return false;

    CQorFile in(InProgressFileAliasPath(name), kResTypeInvalid, GENERIC_READ, 1, 0);
    if (!in.IsOpen())
        return false;
    const int32_t size = in.GetSize();
    if (size < 0 || !WriteU32(archive, uint32_t(size)))
        return false;

    std::vector<uint8_t> buffer(uint32_t(size) < kCopyChunk ? uint32_t(size) : kCopyChunk);
    uint32_t left = uint32_t(size);
    while (left > 0)
    {
        const uint32_t chunk = left < kCopyChunk ? left : kCopyChunk;
        if (in.Read(buffer.data(), 1, chunk) != chunk || !WriteAll(archive, buffer.data(), chunk))
            return false;
        left -= chunk;
    }
    return true;
}

} // namespace

void SetSaveWriteLimit(int64_t bytes)
{
    s_nSaveWriteLimit = bytes < 0 ? -1 : bytes;
}

bool TakeSaveWriteAllowance(uint32_t bytes)
{
    if (s_nSaveWriteLimit < 0)
        return true;
    if (int64_t(bytes) > s_nSaveWriteLimit)
    {
        s_nSaveWriteLimit = 0;
        return false;
    }
    s_nSaveWriteLimit -= bytes;
    return true;
}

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

    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstInFolder(folder, entry);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    bool ok = true;
    do
    {
        if (entry.cFileName[0] == '.')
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

int ExtractSaveArchiveFile(const CQorString& archiveAliasPath, int unpack)
{
    if (unpack && !EmptyInProgressFolder())
        return SAVEARCHIVE_CANNOT_WRITE;

    CQorFile archive(archiveAliasPath, kResTypeInvalid, GENERIC_READ, 1, 0);
    if (!archive.IsOpen())
        return SAVEARCHIVE_CANNOT_READ;
    const int32_t size = archive.GetSize();
    if (size < 0)
        return SAVEARCHIVE_CANNOT_READ;
    return ReadRecords(archive, uint64_t(size), unpack);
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

    CQorFile archive(archiveAliasPath, kResTypeInvalid, GENERIC_WRITE, 1, 0);
    if (!archive.IsOpen())
        return false;
    // The count is written as 0 first and again once every record is in.
    if (!WriteU32(archive, 0))
        return false;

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
            if (!PackFile(archive, entry.cFileName))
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
    return archive.Rewind() && WriteU32(archive, count);
}
