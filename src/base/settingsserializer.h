// The settings store: the ini file beside the executable, reached through a handful of free functions.
//
// Reading a key writes its value back into the file, so that the file lists every setting a player can
// change with its current value; keys of the "Debug" section and reads that ask for no write-back are
// never written. The ini file is the one place where a player changes settings by hand.
#pragma once

#include <string>
#include <vector>

class CQorString;

namespace SettingsSerializer
{
// Makes the executable's folder the current folder, sets the settings path to "<folder>/<name>.ini",
// opens the program's registry key and makes sure every known key is in the file. Runs once, before
// anything reads a setting.
void Init(const char* name);

// The key's integer (the default when absent), written back unless the section is "Debug" or
// `noWrite` is set.
int ReadInt(const char* section, const char* key, int defaultValue, bool noWrite = false);

// The key's text, at most 127 characters, in a static buffer that the next ReadString overwrites.
const char* ReadString(const char* section, const char* key, const char* defaultValue, bool noWrite = false);

// Write only when the file does not already hold the value, so an unchanged file keeps its time stamp. A
// write that fails leaves the file as it was and is logged as a warning.
void WriteInt(const char* section, const char* key, int value);
void WriteString(const char* section, const char* key, const char* text);

// Several writes that land together, each as WriteInt or WriteString would make it, with the settings file
// read once and replaced at most once (when some key changed) by Commit.
class WriteBatch
{
public:
    void AddInt(const char* section, const char* key, int value);
    void AddString(const char* section, const char* key, const char* text);
    // Writes the keys added since the last Commit, in order. False, with a warning in the log, when the
    // file could not be replaced (it then holds what it held before) or a key was refused.
    bool Commit();

private:
    struct Entry
    {
        std::string section, key, text;
    };
    std::vector<Entry> m_Entries;
};

// The settings path up to and including its first folder separator: the root the free-space test of
// saving asks about.
void GetExeDriveRoot(char* out, int outSize);

// Closes the registry key; only the entry routine's recovery calls it, so the key stays open until the
// process ends.
void CloseRegistryKey();

// The settings file path set by Init ("" before).
const char* GetSettingsPath();
} // namespace SettingsSerializer

// Reads up to 255 characters from any profile file, with the path passed to the profile function as it
// is (no alias is resolved). True and the text when the key holds something.
bool ReadIniString(CQorString& out, const char* filePath, const char* section, const char* key);
