#include "app/saveslots.h"

#include "app/apprequest.h"
#include "app/savegamearchive.h"
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorfile.h"
#include "base/resref.h"
#include "platform/crt/crt.h"
#include "render/scenesnapshot.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{

// The hidden folder a slot is written into before it gets its name.
constexpr const char* kNewSlotFolder = ".~saving";
// An old slot moved aside while its successor is put in place is named this prefix and the slot's name.
constexpr const char* kOldSlotPrefix = ".~old ";
// The thumbnail's size and shape.
constexpr int kSnapshotSize = 512;

uint64_t FileTimeValue(const FILETIME& time)
{
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The file-system path of "SAVE:<name>" (no trailing separator); false when it cannot be resolved.
bool ResolveSaveFolder(const CQorString& name, CQorString& out)
{
    out = "";
    if (!g_pQorBase || !g_pQorBase->GetAliasList())
        return false;
    CQorString alias;
    alias.Format("SAVE:%s", name.CStr());
    return g_pQorBase->GetAliasList()->ResolveFileName(alias, kResTypeInvalid, out) && !out.IsEmpty();
}

// Calls `visit` with every folder below "SAVE:" (hidden ones included) and its creation time.
template <typename Visit> void ForEachSaveFolder(Visit visit)
{
    CQorString root;
    if (!g_pQorBase || !g_pQorBase->GetAliasList() ||
        !g_pQorBase->GetAliasList()->ResolveFileName("SAVE:", kResTypeInvalid, root))
        return;
    const CQorString pattern = root + "*";
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern.CStr(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0)
            continue;
        visit(CQorString(entry.cFileName), FileTimeValue(entry.ftCreationTime));
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

// Every slot: visible folders whose names stay inside the save folder when used as a path.
template <typename Visit> void ForEachSlot(Visit visit)
{
    ForEachSaveFolder(
        [&](const CQorString& name, uint64_t created)
        {
            if (name.GetChar(0) == '.' || !IsUsableSlotName(name))
                return;
            visit(name, created);
        });
}

// Deletes every plain file of a folder (file-system path) and then the folder; false when it stays.
bool DeleteFolderWithFiles(const CQorString& folder)
{
    const CQorString pattern = folder + "\\*";
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern.CStr(), &entry);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const CQorString path = folder + "\\" + entry.cFileName;
            DeleteFileA(path.CStr());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    return RemoveDirectoryA(folder.CStr()) != 0;
}

bool FolderExists(const CQorString& path)
{
    const DWORD attributes = GetFileAttributesA(path.CStr());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Puts the finished hidden folder in place under the slot's name, replacing an old slot when allowed.
bool InstallNewSlot(const CQorString& newFolder, const CQorString& slot, bool replaceExisting)
{
    CQorString slotFolder;
    if (!ResolveSaveFolder(slot, slotFolder))
        return false;
    if (!FolderExists(slotFolder))
        return MoveFileExA(newFolder.CStr(), slotFolder.CStr(), 0) != 0;
    if (!replaceExisting)
        return false;

    CQorString oldFolder;
    if (!ResolveSaveFolder(CQorString(kOldSlotPrefix) + slot, oldFolder))
        return false;
    if (FolderExists(oldFolder))
        DeleteFolderWithFiles(oldFolder);
    if (!MoveFileExA(slotFolder.CStr(), oldFolder.CStr(), 0))
        return false;
    if (!MoveFileExA(newFolder.CStr(), slotFolder.CStr(), 0))
    {
        // The old slot goes back to its name: a failed save changes nothing.
        MoveFileExA(oldFolder.CStr(), slotFolder.CStr(), 0);
        return false;
    }
    // A leftover is tidied by the next RecoverInterruptedSaves.
    DeleteFolderWithFiles(oldFolder);
    return true;
}

// Decodes one code point of UTF-16 at `at`; 0xFFFFFFFF for an unpaired surrogate.
uint32_t NextCodePoint(const char16_t*& at)
{
    const uint32_t unit = *at++;
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit > 0xDBFF || *at < 0xDC00 || *at > 0xDFFF)
        return 0xFFFFFFFFu;
    const uint32_t low = *at++;
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

} // namespace

bool SlotNameFromUtf16(const char16_t* name, CQorString& out)
{
    out = "";
    if (!name)
        return false;
    char bytes[kMaxSlotNameBytes + 1];
    uint32_t length = 0;
    for (const char16_t* at = name; *at;)
    {
        const uint32_t code = NextCodePoint(at);
        if (code == 0xFFFFFFFFu)
            return false;
        char encoded[4];
        uint32_t size = 0;
        if (code < 0x80)
            encoded[size++] = char(code);
        else if (code < 0x800)
        {
            encoded[size++] = char(0xC0 | (code >> 6));
            encoded[size++] = char(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            encoded[size++] = char(0xE0 | (code >> 12));
            encoded[size++] = char(0x80 | ((code >> 6) & 0x3F));
            encoded[size++] = char(0x80 | (code & 0x3F));
        }
        else
        {
            encoded[size++] = char(0xF0 | (code >> 18));
            encoded[size++] = char(0x80 | ((code >> 12) & 0x3F));
            encoded[size++] = char(0x80 | ((code >> 6) & 0x3F));
            encoded[size++] = char(0x80 | (code & 0x3F));
        }
        if (length + size > kMaxSlotNameBytes)
            return false;
        std::memcpy(bytes + length, encoded, size);
        length += size;
    }
    bytes[length] = '\0';
    out = bytes;
    return true;
}

bool IsUsableSlotName(const CQorString& slot)
{
    if (slot.IsEmpty() || uint32_t(slot.GetLength()) > kMaxSlotNameBytes || slot.GetChar(0) == '.' ||
        !IsSafeSaveSlotName(slot))
        return false;
    // Separators, colons and "." / ".." are the safe-name check's; control characters are left.
    for (const char* c = slot.CStr(); *c; ++c)
    {
        if (static_cast<unsigned char>(*c) < 0x20)
            return false;
    }
    return true;
}

bool SaveSlotExists(const CQorString& slot)
{
    if (!IsUsableSlotName(slot))
        return false;
    CQorString path;
    path.Format("SAVE:%s\\%s", slot.CStr(), kSaveArchiveFileName);
    CQorString resolved;
    if (!g_pQorBase || !g_pQorBase->GetAliasList() ||
        !g_pQorBase->GetAliasList()->ResolveFileName(path, kResTypeInvalid, resolved))
        return false;
    // Opened directly rather than through CQorFile: a missing slot is an answer here, not a failure to log.
    HANDLE file = CreateFileA(resolved.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

bool DeleteSaveSlot(const CQorString& slot)
{
    if (!IsUsableSlotName(slot))
        return false;
    CQorString folder;
    if (!ResolveSaveFolder(slot, folder))
        return false;
    if (!FolderExists(folder))
        return true;
    return DeleteFolderWithFiles(folder);
}

void ListSaveSlots(std::vector<CSaveSlotInfo>& out, bool ascending)
{
    out.clear();
    RecoverInterruptedSaves();
    ForEachSlot(
        [&](const CQorString& name, uint64_t created)
        {
            CSaveSlotInfo info;
            info.m_sName = name;
            info.m_nCreationTime = created;
            out.push_back(info);
        });
    std::stable_sort(out.begin(), out.end(),
                     [ascending](const CSaveSlotInfo& a, const CSaveSlotInfo& b) {
                         return ascending ? a.m_nCreationTime < b.m_nCreationTime
                                          : a.m_nCreationTime > b.m_nCreationTime;
                     });
}

int32_t ParseSaveNumber(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        if (value > int64_t(INT_MAX) + 1)
            value = int64_t(INT_MAX) + 1;
    }
    if (negative)
        return int32_t(-value);
    return value > INT_MAX ? INT_MAX : int32_t(value);
}

CSaveNumbering ScanSaveNumbers(const CQorString& automaticPrefix, const CQorString& numberedPrefix)
{
    CSaveNumbering result;
    RecoverInterruptedSaves();
    const int32_t automaticLength = automaticPrefix.GetLength();
    const int32_t numberedLength = numberedPrefix.GetLength();
    int32_t highest = 0;
    uint64_t oldest = UINT64_MAX;
    ForEachSlot(
        [&](const CQorString& name, uint64_t created)
        {
            int32_t number = 0;
            if (automaticLength > 0 &&
                crt::strnicmp(name.CStr(), automaticPrefix.CStr(), size_t(automaticLength)) == 0)
            {
                number = ParseSaveNumber(name.CStr() + automaticLength);
                ++result.m_nAutomaticCount;
                if (created < oldest)
                {
                    oldest = created;
                    result.m_sOldestAutomatic = name;
                }
            }
            else if (numberedLength > 0 &&
                     crt::strnicmp(name.CStr(), numberedPrefix.CStr(), size_t(numberedLength)) == 0)
            {
                number = ParseSaveNumber(name.CStr() + numberedLength);
            }
            highest = std::max(highest, number);
        });
    // The highest number is at most INT_MAX; the next one stays positive.
    result.m_nNextNumber = highest == INT_MAX ? INT_MAX : highest + 1;
    return result;
}

CQorString FindMostRecentSaveSlot()
{
    RecoverInterruptedSaves();
    CQorString best;
    uint64_t bestTime = 0;
    bool found = false;
    ForEachSlot(
        [&](const CQorString& name, uint64_t created)
        {
            // Strictly later: of equal times the first listed wins.
            if (!found || created > bestTime)
            {
                found = true;
                bestTime = created;
                best = name;
            }
        });
    return best;
}

CQorString& MostRecentSaveName()
{
    static CQorString s_sName;
    return s_sName;
}

void RecoverInterruptedSaves()
{
    const int32_t oldPrefixLength = int32_t(std::strlen(kOldSlotPrefix));
    std::vector<CQorString> leftovers;
    ForEachSaveFolder(
        [&](const CQorString& name, uint64_t)
        {
            if (name == kNewSlotFolder ||
                std::strncmp(name.CStr(), kOldSlotPrefix, size_t(oldPrefixLength)) == 0)
                leftovers.push_back(name);
        });

    for (const CQorString& name : leftovers)
    {
        CQorString folder;
        if (!ResolveSaveFolder(name, folder))
            continue;
        if (name == kNewSlotFolder)
        {
            DeleteFolderWithFiles(folder);
            continue;
        }
        const CQorString slot = name.SubString(oldPrefixLength, -1);
        CQorString slotFolder;
        if (!IsUsableSlotName(slot) || !ResolveSaveFolder(slot, slotFolder))
            continue;
        if (SaveSlotExists(slot))
        {
            DeleteFolderWithFiles(folder);
            continue;
        }
        // The process ended between moving the old slot aside and putting the new one in place.
        if (FolderExists(slotFolder))
            DeleteFolderWithFiles(slotFolder);
        if (MoveFileExA(folder.CStr(), slotFolder.CStr(), 0))
            D3DLogPrintf("RecoverInterruptedSaves: restored the save %s\n", slot.CStr());
    }
}

bool WriteSaveSlot(const CQorString& slot, bool replaceExisting, const std::function<void()>& onStep)
{
    if (!IsUsableSlotName(slot))
    {
        D3DLogPrintf("WriteSaveSlot: refused the slot name %s\n", slot.CStr());
        return false;
    }
    RecoverInterruptedSaves();

    CQorString slotFolder, newFolder;
    if (!ResolveSaveFolder(slot, slotFolder) || !ResolveSaveFolder(kNewSlotFolder, newFolder))
        return false;
    // A slot is never changed in place: without leave to replace it, an existing one fails the save.
    if (!replaceExisting && FolderExists(slotFolder))
        return false;
    if (!CreateDirectoryA(newFolder.CStr(), nullptr))
        return false;
    if (onStep)
        onStep();

    bool ok = true;
    const CQorString imagePath = newFolder + "\\" + kSaveImageFileName;
    // Without a scene to render the slot still gets a picture, a plain one.
    if (CanRenderSceneSnapshot() ? !SaveSceneSnapshot(imagePath.CStr(), kSnapshotSize, 1)
                                 : !WriteBlankSceneSnapshot(imagePath.CStr(), 8))
        ok = false;
    if (ok && onStep)
        onStep();

    if (ok)
    {
        CQorString archivePath;
        archivePath.Format("SAVE:%s\\%s", kNewSlotFolder, kSaveArchiveFileName);
        ok = PackInProgressFolder(archivePath);
    }
    if (ok)
        ok = InstallNewSlot(newFolder, slot, replaceExisting);
    if (!ok)
    {
        D3DLogPrintf("WriteSaveSlot: the save %s could not be written; earlier saves are unchanged\n",
                     slot.CStr());
        DeleteFolderWithFiles(newFolder);
    }
    return ok;
}
