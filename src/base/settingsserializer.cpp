/*
 * Reads and writes settings in an INI file placed beside the executable. Init builds the path
 * shared by the readers, the writers and the path getters, so it has to run first; it then reads
 * each default key once. ReadInt and ReadString normally write back what they read, which is how
 * missing keys get into the file. WriteBatch gathers entries and hands them over in one call.
 * ReadIniString stands apart and takes a path of its own.
 */
#include "base/settingsserializer.h"

#include "base/d3dlog.h"
#include "base/qorstring.h"
#include "platform/crt/crt.h"
#include "platform/win32/files.h"
#include "platform/win32/profile.h"
#include "platform/win32/system.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
char s_szSettingsPath[MAX_PATH] = "";
HKEY s_hRegistryKey = nullptr;
// ReadString returns a pointer to this buffer, so a result lasts until the next ReadString call
// and holds at most 127 characters.
char s_szLastString[128] = "";

struct DefaultKey
{
    const char* section;
    const char* key;
    int value;
};

// Every key the file should list, in the order Init makes sure of them. "Debug"/"ShowFPS" is read here
// but, like every Debug key, never written.
const DefaultKey kDefaultKeys[] = {
    {"Difficulty", "Combat", 1},        {"Difficulty", "Minigame", 1},
    {"Feedback", "Subtitles", 2},       {"Feedback", "Rumble", 1},
    {"Feedback", "MiniMapMode", 1},     {"Game", "ShellChapter", 1},
    {"Game", "SaveGameSortAscending", 0}, {"Game", "ScreenShotJpg", 1},
    {"Game", "ClampFPS", 1},            {"Minigame", "MGStatus", 0},
    {"Minigame", "WeaponStatus", 0},    {"Debug", "ShowFPS", 0},
    {"Sound", "EnviroFX", 1},           {"Sound", "NoSound", 0},
    {"Sound", "SoundFXVolume", 80},     {"Sound", "MusicVolume", 80},
    {"Sound", "MovieVolume", 80},       {"Sound", "VoiceVolume", 80},
    {"Render", "D3DAdapter", 0},        {"Render", "Widescreen", 0},
    {"Render", "ScrW", 640},            {"Render", "ScrH", 480},
    {"Render", "DispFmt", 1},           {"Render", "Windowed", 0},
    {"Render", "SkinSW", 0},            {"Render", "SoftShadows", 1},
    {"Render", "FSAA", 0},              {"Render", "BloomLighting", 1},
    {"Render", "FrameBufferFx", 1},     {"Render", "FocusTrails", 1},
    {"Render", "ForceShader1", 0},      {"Render", "NoMovies", 0},
    {"Render", "NoLogos", 0},           {"Render", "FontScale", 50},
    {"Render", "AllowAtiFSAA", 0},      {"Render", "PresentImmediate", 0},
    {"Render", "VertexOpt", 1},
};

// Ignores case, as the profile functions do for section names. A null section does not count as
// Debug.
bool IsDebugSection(const char* section)
{
    return section && crt::stricmp(section, "Debug") == 0;
}
} // namespace

namespace SettingsSerializer
{

void Init(const char* name)
{
    char exePath[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, exePath, sizeof(exePath));
    // A path too long for the buffer is reported by a length equal to the buffer size, so that
    // counts as a failure just like 0. The empty path then leaves the INI name without a folder.
    if (length == 0 || length >= sizeof(exePath))
        exePath[0] = '\0';

    char* separator = strrchr(exePath, '\\');
    if (!separator)
        separator = strrchr(exePath, '/');
    if (separator)
    {
        char folder[MAX_PATH];
        size_t folderLength = size_t(separator - exePath);
        memcpy(folder, exePath, folderLength);
        folder[folderLength] = '\0';
        // An executable directly under the root, such as "/game", leaves an empty folder name, so
        // "/" itself is used.
        SetCurrentDirectoryA(folderLength ? folder : "/");
        separator[1] = '\0'; // keep the separator, replace the file part
    }
    else
    {
        exePath[0] = '\0';
    }
    std::string settingsPath = std::string(exePath) + name + ".ini";
    if (settingsPath.size() >= sizeof(s_szSettingsPath))
        settingsPath.clear(); // a path the profile functions could not take whole
    // The check above leaves room for the terminator; an overlong path has become an empty one by
    // now.
    memcpy(s_szSettingsPath, settingsPath.c_str(), settingsPath.size() + 1);

    if (!s_hRegistryKey)
    {
        // The key is kept open for the life of the process and never read; the platform opens nothing.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Talvorn\\VeskRealm", 0, KEY_ALL_ACCESS, &s_hRegistryKey) !=
            LONG(ERROR_SUCCESS))
        {
            OutputDebugStringA("SettingsSerializer::Init(): Registry key not found!\r\n");
            // Keeps the handle null after a failure, so CloseRegistryKey has nothing to close and
            // another Init tries again.
            s_hRegistryKey = nullptr;
        }
    }

    // The results are dropped, since the calls are made for the write-back in ReadInt: a file
    // without MusicVolume gains MusicVolume=80, while a stored 55 stays as it is.
    for (const DefaultKey& entry : kDefaultKeys)
        ReadInt(entry.section, entry.key, entry.value);
}

int ReadInt(const char* section, const char* key, int defaultValue, bool noWrite)
{
    int value = int(GetPrivateProfileIntA(section, key, defaultValue, s_szSettingsPath));
    if (!noWrite && !IsDebugSection(section))
        WriteInt(section, key, value);
    return value;
}

const char* ReadString(const char* section, const char* key, const char* defaultValue, bool noWrite)
{
    GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", s_szLastString,
                             sizeof(s_szLastString), s_szSettingsPath);
    // WriteString probes into a buffer of its own, so s_szLastString still holds the result when
    // it is returned.
    if (!noWrite && !IsDebugSection(section))
        WriteString(section, key, s_szLastString);
    return s_szLastString;
}

void WriteInt(const char* section, const char* key, int value)
{
    // Compared as text, so a stored value that merely reads as the same number (a word that reads as 0,
    // "007") is replaced by the number itself.
    char text[16];
    // The longest int, "-2147483648", takes 11 characters and a terminator, so 16 bytes are
    // enough.
    snprintf(text, sizeof(text), "%i", value);
    WriteString(section, key, text);
}

void WriteString(const char* section, const char* key, const char* text)
{
    if (!text)
        text = "";
    // The probe buffer is sized to the text (with room to see a longer stored text), so texts of any
    // length compare correctly and are not rewritten when unchanged.
    const size_t length = strlen(text);
    // The default differs from the text, so a missing key never looks like a match. For "80" the
    // probe has 4 bytes: a missing key reads as "80_" and a stored "800" as "800", and both lead
    // to a write.
    std::string probeDefault = std::string(text) + "_test";
    std::string probe(length + 2, '\0');
    GetPrivateProfileStringA(section, key, probeDefault.c_str(), probe.data(), DWORD(probe.size()),
                             s_szSettingsPath);
    if (strcmp(probe.c_str(), text) == 0)
        return;
    // A failed write is only logged; the function returns nothing, so callers cannot tell.
    if (!WritePrivateProfileStringA(section, key, text, s_szSettingsPath))
        D3DLogPrintf("SettingsSerializer: could not write %s/%s to %s (error %u)\n", section ? section : "",
                     key ? key : "", s_szSettingsPath, unsigned(GetLastError()));
}

void WriteBatch::AddInt(const char* section, const char* key, int value)
{
    char text[16];
    snprintf(text, sizeof(text), "%i", value);
    AddString(section, key, text);
}

void WriteBatch::AddString(const char* section, const char* key, const char* text)
{
    // Nothing reaches the file until Commit. Null arguments are kept as empty texts.
    m_Entries.push_back({section ? section : "", key ? key : "", text ? text : ""});
}

bool WriteBatch::Commit()
{
    std::vector<ProfileKeyValue> keys;
    keys.reserve(m_Entries.size());
    // These pointers lead into the strings of m_Entries, so the entries must stay untouched until
    // the write call has returned.
    for (const Entry& entry : m_Entries)
        keys.push_back({entry.section.c_str(), entry.key.c_str(), entry.text.c_str()});
    const bool written = WritePrivateProfileChanges(keys.data(), keys.size(), s_szSettingsPath) != FALSE;
    if (!written)
        D3DLogPrintf("SettingsSerializer: could not write %u settings to %s (error %u)\n", unsigned(keys.size()),
                     s_szSettingsPath, unsigned(GetLastError()));
    // Cleared after a failure too, so a caller who wants to try again has to add the entries once
    // more.
    m_Entries.clear();
    return written;
}

// Gives the settings path up to and including its first separator: "C:\" for "C:\Game\x.ini", "/"
// for "/opt/x.ini". The result is empty before Init or when the path has no separator.
void GetExeDriveRoot(char* out, int outSize)
{
    if (!out || outSize <= 0)
        return;
    const char* end = strpbrk(s_szSettingsPath, "\\/");
    size_t length = end ? size_t(end - s_szSettingsPath) + 1 : 0;
    // Cuts the result to leave room for the terminator; an outSize of 1 gives an empty string.
    if (length >= size_t(outSize))
        length = size_t(outSize) - 1;
    memcpy(out, s_szSettingsPath, length);
    out[length] = '\0';
}

void CloseRegistryKey()
{
    if (s_hRegistryKey)
    {
        RegCloseKey(s_hRegistryKey);
        // Resetting the handle makes a second call harmless and lets a later Init open the key
        // again.
        s_hRegistryKey = nullptr;
    }
}

// Points at the shared path buffer, which is empty until Init fills it and changes if Init runs
// again.
const char* GetSettingsPath()
{
    return s_szSettingsPath;
}

} // namespace SettingsSerializer

// A missing file, a missing key and an empty value all return false and leave `out` unchanged.
// Values are cut at 255 characters, and unlike ReadString this never writes to the file.
bool ReadIniString(CQorString& out, const char* filePath, const char* section, const char* key)
{
    char buffer[256] = "";
    GetPrivateProfileStringA(section, key, "", buffer, sizeof(buffer), filePath);
    if (buffer[0] == '\0')
        return false;
    out = buffer;
    return true;
}
