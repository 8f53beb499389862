// The file-system duties of the base services object: the fixed aliases, the folder check behind them,
// and folder listings by alias path.
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "platform/crt/crt.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"

#include <cstring>

void CQorBase::SetupAliases()
{
    // "HD0" has no folder on purpose: its names fall through to the default path, the working folder.
    m_pAliasList->AddAlias("HD0", "");
    CheckAliasFolder("override", 0);
    m_pAliasList->AddAlias("OVERRIDE4", "override");
    CheckAliasFolder("Logs", 1);
    m_pAliasList->AddAlias("LOGS", "Logs");
    CheckAliasFolder("Save", 1);
    m_pAliasList->AddAlias("SAVE", "Save");
    CheckAliasFolder("Scratch", 1);
    m_pAliasList->AddAlias("SCRATCH", "Scratch");
    CheckAliasFolder("Sound", 0);
    m_pAliasList->AddAlias("SOUND", "Sound");
    CheckAliasFolder("Persistent", 1);
    m_pAliasList->AddAlias("PERSISTENT", "Persistent");
}

int CQorBase::CheckAliasFolder(const char* folder, int create)
{
    char current[MAX_PATH + 1] = "";
    const DWORD length = GetCurrentDirectoryA(sizeof(current), current);
    CQorString path;
    if (length == 0 || length >= sizeof(current))
        path = folder; // the working folder does not fit the buffer: a relative path names the same folder
    else if (length > 0 && current[length - 1] == '\\')
        path.Format("%s%s", current, folder);
    else
        path.Format("%s\\%s", current, folder);

    HANDLE handle = CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
    {
        CloseHandle(handle);
        return 1;
    }
    if (create && CreateDirectoryA(path.CStr(), nullptr))
    {
        D3DLogPrintf("-- ALIAS: Created folder '%s'\n", folder);
        return 1;
    }

    CQorString text;
    text.Format("The %s subfolder is missing, please reinstall the game to correct this.", folder);
    MessageBoxA(nullptr, text.CStr(), "Vesk Realm Error", MB_OK | MB_ICONERROR);
    if (!create)
        ExitProcess(0);
    return 0;
}

void CQorBase::GetDirectoryContents(CQorStringArray* out, const CQorString& folder, uint16_t resType,
                                    int folders, int sorted)
{
    if (!g_pQorBase || !out)
    {
        QOR_WARNING(nullptr);
        return;
    }

    CQorString extension = GetResTypeExtension(resType);
    if (extension.IsEmpty() || folders)
        extension = "*";

    CQorString path;
    if (!m_pAliasList->ResolveFileName(folder, 0xFFFF, path))
        return; // refused or without alias: listing "" would list the root of the file system
    CQorString pattern;
    if (path.IsEmpty())
        pattern.Format("*.%s", extension.CStr()); // "HD0:" itself: the working folder
    else if (path.GetChar(path.GetLength() - 1) == '\\')
        pattern.Format("%s*.%s", path.CStr(), extension.CStr());
    else
        pattern.Format("%s\\*.%s", path.CStr(), extension.CStr());

    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.CStr(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folders)
        {
            if (!isFolder || std::strcmp(found.cFileName, ".") == 0 ||
                std::strcmp(found.cFileName, "..") == 0)
                continue;
        }
        else if (isFolder)
        {
            continue;
        }

        found.cFileName[sizeof(found.cFileName) - 1] = '\0';
        crt::strlwr(found.cFileName);
        CQorString name(found.cFileName);
        if (sorted)
        {
            int32_t at = 0;
            while (at < out->GetCount() && (*out)[at] < name)
                ++at;
            out->InsertAt(name, at);
        }
        else
        {
            out->Add(name);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
}
