#include "platform/win32/profile.h"
#include "platform/win32/system.h"

#include "support/testenv.h"
#include "support/writefaults.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <string>

using vesktest::ReadFile;
using vesktest::ScopedTempDir;

namespace
{

const char* const kIni = "[Render]\r\n"
                         "ScrW = 1024 \r\n"
                         "ScrH=768\r\n"
                         "scrw=999\r\n"
                         "Title=\"  Vesk Realm  \"\r\n"
                         "Quoted='x'\r\n"
                         "\r\n"
                         "; a comment=1\r\n"
                         "[Game]\n"
                         "Neg=-1\n"
                         "Text=abc\n"
                         "Mixed=  12abc\n"
                         "Plus=+7\n"
                         "Empty=\n"
                         "[render]\n"
                         "ScrH=1\n";

std::string Get(const char* section, const char* key, const char* def = "dflt", DWORD size = 64)
{
    char buffer[64];
    DWORD n = GetPrivateProfileStringA(section, key, def, buffer, size, "settings.ini");
    EXPECT_EQ(n, std::string(buffer).size());
    return buffer;
}

std::string SectionList(const char* section, DWORD size = 64)
{
    char buffer[64];
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer, size, "settings.ini");
    return std::string(buffer, n);
}

} // namespace

TEST(Profile, ReadsWithWindowsSemantics)
{
    ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("Settings.INI"), kIni);

    struct Case
    {
        const char* section;
        const char* key;
        std::string expected;
    } strings[] = {
        {"render", "SCRW", "1024"},            // case-insensitive, blanks trimmed, first occurrence wins
        {"Render", "ScrH", "768"},             // first section of the name wins
        {"Render", "Title", "  Vesk Realm  "}, // one pair of quotes removed, inner blanks kept
        {"Render", "Quoted", "x"},
        {"Render", "; a comment", "dflt"}, // comments are not keys
        {"Render", "Missing", "dflt"},
        {"Nowhere", "ScrW", "dflt"},
        {"Game", "Empty", ""},
    };
    for (const Case& c : strings)
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(Get("Render", "Missing", nullptr), "");
    EXPECT_EQ(Get("Render", "Missing", "keep  "), "keep"); // trailing blanks of the default dropped
    EXPECT_EQ(Get("Render", "Title", "", 5), "  Ve");      // cut to size - 1

    struct IntCase
    {
        const char* key;
        INT def;
        UINT expected;
    } ints[] = {
        {"Neg", 5, UINT(-1)}, {"Text", 5, 0},  {"Mixed", 5, 12},
        {"Plus", 5, 7},       {"Empty", 5, 5}, {"Missing", -1, UINT(-1)},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(GetPrivateProfileIntA("game", c.key, c.def, "settings.ini"), c.expected) << c.key;

    EXPECT_EQ(GetPrivateProfileIntA("Render", "ScrW", 0, "missing.ini"), 0u);
    EXPECT_EQ(Get("Render", "ScrW", "d", 64), "1024");
}

TEST(Profile, ListsSectionsAndKeysDoubleNulTerminated)
{
    ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("settings.ini"), kIni);
    EXPECT_EQ(SectionList(nullptr), std::string("Render\0Game\0render\0", 19));
    EXPECT_EQ(SectionList("GAME"), std::string("Neg\0Text\0Mixed\0Plus\0Empty\0", 26));
    EXPECT_EQ(SectionList("GAME", 8), std::string("Neg\0Te", 6)); // cut: size - 2, ending in two NULs
    EXPECT_EQ(SectionList("None"), "");
}

TEST(Profile, WritesKeepEveryOtherLine)
{
    ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("settings.ini"), kIni);
    const std::string original = kIni;

    ASSERT_TRUE(WritePrivateProfileStringA("RENDER", "scrh", "600", "settings.ini"));
    std::string expected = original;
    expected.replace(expected.find("ScrH=768"), 8, "scrh=600");
    EXPECT_EQ(ReadFile(dir.Join("settings.ini")), expected);
    EXPECT_EQ(Get("Render", "ScrH"), "600"); // never stale after a write

    // A new key goes after the last key of its section (before the blank line and the comment).
    ASSERT_TRUE(WritePrivateProfileStringA("Render", "FSAA", "0", "settings.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Game", "New", "1", "settings.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Sound", "NoSound", "0", "settings.ini"));
    expected.insert(expected.find("Quoted='x'\r\n") + 12, "FSAA=0\r\n");
    expected.insert(expected.find("[render]"), "New=1\r\n");
    expected += "[Sound]\r\nNoSound=0\r\n";
    EXPECT_EQ(ReadFile(dir.Join("settings.ini")), expected);

    // Null value deletes the key, null key the section.
    ASSERT_TRUE(WritePrivateProfileStringA("Game", "text", nullptr, "settings.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("render", nullptr, nullptr, "settings.ini"));
    expected.erase(expected.find("Text=abc\n"), 9);
    expected.erase(expected.find("[Render]"), expected.find("[Game]"));
    expected.erase(expected.find("[render]"), std::string("[render]\nScrH=1\n").size());
    EXPECT_EQ(ReadFile(dir.Join("settings.ini")), expected);
    EXPECT_EQ(Get("Render", "ScrW"), "dflt");
    EXPECT_EQ(Get("Game", "Text"), "dflt");

    // Deleting what is not there changes nothing; a line break cannot plant keys.
    ASSERT_TRUE(WritePrivateProfileStringA("Game", "Absent", nullptr, "settings.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA("Game", "Evil", "1\r\n[Debug]\r\nAutoLoad=1", "settings.ini"));
    EXPECT_EQ(ReadFile(dir.Join("settings.ini")), expected);

    // No temporary file is left in the folder.
    int entries = 0;
    DIR* folder = opendir(dir.Path().c_str());
    while (dirent* entry = readdir(folder))
        entries += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    closedir(folder);
    EXPECT_EQ(entries, 1);
}

TEST(Profile, BatchWriteEndsAsOneWriteAtATimeOfWhatChanged)
{
    // Each key written one at a time unless it already reads so, against all of them in one batch.
    const ProfileKeyValue keys[] = {
        {"Render", "ScrW", "1024"},  // reads so despite the blanks around it: its line stays as it is
        {"Render", "Quoted", "x"},   // reads so through its quotes
        {"RENDER", "scrh", "600"},   // another case, first section of that name
        {"Render", "FSAA", "2"},     // new key after the section's last key
        {"Render", "FSAA", "0"},     // a later entry sees the earlier one
        {"Game", "Neg", "-1"},       // unchanged
        {"Sound", "NoSound", "1"},   // new section at the end
    };
    ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("one.ini"), kIni);
    vesktest::WriteFile(dir.Join("settings.ini"), kIni);
    for (const ProfileKeyValue& key : keys)
    {
        char value[64];
        GetPrivateProfileStringA(key.section, key.key, "\x01", value, sizeof(value), "one.ini");
        if (std::string(value) != key.value)
        {
            ASSERT_TRUE(WritePrivateProfileStringA(key.section, key.key, key.value, "one.ini"));
        }
    }
    ASSERT_TRUE(WritePrivateProfileChanges(keys, std::size(keys), "settings.ini"));
    EXPECT_EQ(ReadFile(dir.Join("settings.ini")), ReadFile(dir.Join("one.ini")));
    EXPECT_NE(ReadFile(dir.Join("settings.ini")).find("ScrW = 1024 \r\n"), std::string::npos);
    EXPECT_EQ(Get("Render", "FSAA"), "0");

    // Nothing to change: the file is not replaced (a replacement would be a new file).
    struct stat before{}, after{};
    ASSERT_EQ(stat(dir.Join("settings.ini").c_str(), &before), 0);
    ASSERT_TRUE(WritePrivateProfileChanges(keys, std::size(keys), "settings.ini"));
    ASSERT_EQ(stat(dir.Join("settings.ini").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // An entry with a line break is left out and fails the batch; the others are still written.
    const ProfileKeyValue mixed[] = {{"Game", "Evil", "1\r\n[Debug]\r\nAutoLoad=1"}, {"Game", "Plus", "8"}};
    EXPECT_FALSE(WritePrivateProfileChanges(mixed, std::size(mixed), "settings.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Get("Game", "Plus"), "8");
    EXPECT_EQ(ReadFile(dir.Join("settings.ini")).find("AutoLoad"), std::string::npos);
}

// A settings write failed at any step of replacing the file, in any way, leaves the file as it was, reads
// back the old values and reports the failure; both the one-key write and the batch.
TEST(Profile, AWriteFailedAtAnyStepKeepsTheFileAndReportsTheFailure)
{
    ScopedTempDir dir;
    vesktest::ScopedWriteSeam seam;
    const ProfileKeyValue batch[] = {{"Render", "ScrH", "600"}, {"Sound", "NoSound", "1"}};
    const std::function<BOOL()> writes[] = {
        [] { return WritePrivateProfileStringA("Game", "Neg", "5", "settings.ini"); },
        [&] { return WritePrivateProfileChanges(batch, std::size(batch), "settings.ini"); },
    };
    for (const auto& write : writes)
    {
        vesktest::WriteFile(dir.Join("settings.ini"), kIni);
        seam.Reset();
        ASSERT_TRUE(write());
        const uint64_t steps = seam.Steps();
        ASSERT_GE(steps, 5u);
        for (PlatformWriteFault fault : vesktest::kWriteFaults)
        {
            for (uint64_t step = 1; step <= steps; ++step)
            {
                vesktest::WriteFile(dir.Join("settings.ini"), kIni);
                seam.Arm(step, fault);
                const std::string what = vesktest::ScopedWriteSeam::Describe(fault, step);
                EXPECT_FALSE(write()) << what;
                seam.Reset();
                EXPECT_EQ(ReadFile(dir.Join("settings.ini")), kIni) << what;
                EXPECT_EQ(Get("Game", "Neg"), "-1") << what;
                EXPECT_EQ(Get("Render", "ScrH"), "768") << what;
            }
        }
    }
}

TEST(Profile, WriteCreatesTheFileAndLiteralNames)
{
    ScopedTempDir dir;
    ASSERT_TRUE(WritePrivateProfileStringA("Autoload", "Area", "m01aa", "HD0:art"));
    EXPECT_EQ(ReadFile(dir.Join("HD0:art")), "[Autoload]\r\nArea=m01aa\r\n");
    char buffer[32];
    EXPECT_EQ(GetPrivateProfileStringA("autoload", "area", "", buffer, sizeof(buffer), "HD0:art"), 5u);
    EXPECT_STREQ(buffer, "m01aa");

    EXPECT_FALSE(WritePrivateProfileStringA("A", "B", "C", "missing\\folder\\x.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(Profile, NamesWithBlanksAroundThemFindTheirSectionAndKey)
{
    // A controller's product name can end in blanks; writing under it twice must not add a second section.
    ScopedTempDir dir;
    ASSERT_TRUE(WritePrivateProfileStringA("Pad Name   ", " Fire ", "1", "pads.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Pad Name   ", "Fire", "2", "pads.ini"));
    EXPECT_EQ(ReadFile(dir.Join("pads.ini")), "[Pad Name]\r\nFire=2\r\n");
    char buffer[8];
    EXPECT_EQ(GetPrivateProfileStringA(" pad name ", "fire  ", "", buffer, sizeof(buffer), "pads.ini"), 1u);
    EXPECT_STREQ(buffer, "2");
}

TEST(Profile, RegistryKeyOpensWithoutTouchingAnything)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\VeskRealm", 0, KEY_ALL_ACCESS, &key),
              LONG(ERROR_SUCCESS));
    EXPECT_NE(key, nullptr);
    EXPECT_EQ(RegCloseKey(key), LONG(ERROR_SUCCESS));
}
