// The settings profile ("VeskRealm.ini" beside the executable) as the program starts on it: every known key
// read and written back with its default where it is missing, then a few reads of the kinds the game makes.
// Starting again on the file so written changes nothing in it.
#include "support/fuzzenv.h"

#include "base/settingsserializer.h"
#include "platform/win32/profile.h"
#include "platform/win32/files.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string s_exe = veskfuzz::ScratchFolder() + "/veskrealm";
    static bool s_once = (SetModuleFileNameOverride(s_exe.c_str()), true);
    (void)s_once;
    veskfuzz::WriteScratchFile("VeskRealm.ini", data, size);
    SettingsSerializer::Init("VeskRealm");
    const std::string path = SettingsSerializer::GetSettingsPath();

    char sections[2048];
    GetPrivateProfileStringA(nullptr, nullptr, "", sections, sizeof(sections), path.c_str());
    // The keys of each section the file names, read as texts and numbers.
    for (const char* section = sections; section < sections + sizeof(sections) && *section;
         section += std::strlen(section) + 1)
    {
        char keys[2048];
        GetPrivateProfileStringA(section, nullptr, "", keys, sizeof(keys), path.c_str());
        for (const char* key = keys; key < keys + sizeof(keys) && *key; key += std::strlen(key) + 1)
        {
            SettingsSerializer::ReadString(section, key, "", true);
            SettingsSerializer::ReadInt(section, key, 0, true);
        }
    }
    SettingsSerializer::ReadString("Render", "Widescreen", "0");

    const std::string written = ReadAll(path);
    SettingsSerializer::Init("VeskRealm");
    SettingsSerializer::ReadString("Render", "Widescreen", "0");
    if (ReadAll(path) != written)
        veskfuzz::Fail("settings", "starting again on a written profile changes it");
    return 0;
}
