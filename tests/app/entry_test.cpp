/*
 * Checks the program's entry code at two levels: helper functions called in this process, and the
 * built executable from outside. The in-process tests work on shared state, the screen globals and
 * the accessibility settings, so the order of sets, saves and reads inside them matters. The
 * outside tests run a copy of the executable in a scratch folder and compare the settings file it
 * leaves, or parse the executable's ELF sections for the libraries it names.
 */
#include "app/entry.h"
#include "support/testpaths.h"

#include "render/rendersettings.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <elf.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vesktest::ReadFile;
using vesktest::ScopedTempDir;

TEST(Entry, TextScaleFollowsTheScreenSize)
{
    struct Case
    {
        int width, height;
        float scale;
    } const cases[] = {{640, 480, 0.89f}, {800, 600, 0.85f},  {1024, 768, 0.75f},
                       {1152, 768, 0.7f}, {1280, 800, 0.75f}, {1280, 1024, 0.7f}};
    // Both dimensions count: at width 1280, height 800 gives 0.75 but 1024 gives 0.7, and at
    // height 768, width 1024 gives 0.75 but 1152 gives 0.7.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TextScaleForScreen(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST(Entry, ScreenScaleIsFromTheVirtualScreen)
{
    SetScreenGlobals(1280, 960);
    EXPECT_FLOAT_EQ(g_fScreenScaleX, 2.0f);
    EXPECT_FLOAT_EQ(g_fScreenScaleY, 2.0f);
    // The scale lives in globals, so the 640 by 480 size, whose scale is 1, is put back for
    // whatever runs next in this process.
    SetScreenGlobals(640, 480);
}

TEST(Entry, OnlyFeaturesThatAreOffLoseTheirShortcut)
{
    const DWORD shortcut = SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY;
    // Only sticky keys carry the "on" flag; the other two are merely available, so they are the
    // ones expected to lose both shortcut flags.
    STICKYKEYS sticky = {sizeof(STICKYKEYS), SKF_AVAILABLE | shortcut | SKF_STICKYKEYSON};
    TOGGLEKEYS toggle = {sizeof(TOGGLEKEYS), SKF_AVAILABLE | shortcut};
    FILTERKEYS filter = {sizeof(FILTERKEYS), SKF_AVAILABLE | shortcut, 1, 2, 3, 4};
    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(sticky), &sticky, 0);
    SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof(toggle), &toggle, 0);
    SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof(filter), &filter, 0);

    // Saving has to follow the three sets and precede the toggle, because the final check expects
    // the flags set above to come back.
    SaveAccessibilitySettings();
    ToggleAccessibilityShortcuts(false);

    // The size field must be filled in before a query, and the zeroed flags show that the values
    // compared below came from the call.
    STICKYKEYS stickyNow = {sizeof(STICKYKEYS), 0};
    TOGGLEKEYS toggleNow = {sizeof(TOGGLEKEYS), 0};
    FILTERKEYS filterNow = {sizeof(FILTERKEYS), 0, 0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(stickyNow), &stickyNow, 0);
    SystemParametersInfoA(SPI_GETTOGGLEKEYS, sizeof(toggleNow), &toggleNow, 0);
    SystemParametersInfoA(SPI_GETFILTERKEYS, sizeof(filterNow), &filterNow, 0);
    EXPECT_EQ(stickyNow.dwFlags, sticky.dwFlags) << "a feature that is on keeps its shortcut";
    EXPECT_EQ(toggleNow.dwFlags, DWORD(SKF_AVAILABLE));
    EXPECT_EQ(filterNow.dwFlags, DWORD(SKF_AVAILABLE));
    EXPECT_EQ(filterNow.iBounceMSec, 4u) << "other fields are passed unchanged";

    ToggleAccessibilityShortcuts(true);
    SystemParametersInfoA(SPI_GETTOGGLEKEYS, sizeof(toggleNow), &toggleNow, 0);
    EXPECT_EQ(toggleNow.dwFlags, toggle.dwFlags);
}

// Runs a copy of the program from a scratch folder, with a lock folder of its own so that no other copy of
// the program (a parallel test, a game the developer runs) can turn it away; answers its exit status.
int RunProgramIn(const ScopedTempDir& dir)
{
    const std::string exe = dir.Join("veskrealm");
    // The copy is made on the first call only, so a second call with the same folder meets the
    // settings file the first one left.
    if (!fs::exists(exe))
        fs::copy_file(vesktest::GameExe(), exe);
    vesktest::ScopedLockFolder lockFolder(dir.Join("locks"));
    // Starting from the root folder separates the working folder from the executable's own, which
    // the settings file check relies on.
    const std::string command = "cd / && '" + exe + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Entry, FirstRunWritesTheSettingsFileAndASecondRunRewritesNothing)
{
    ScopedTempDir dir;
    ASSERT_EQ(RunProgramIn(dir), 0);

    const std::string ini = dir.Join("VeskRealm.ini");
    ASSERT_TRUE(fs::exists(ini)) << "the settings file lies beside the executable, whatever the start folder";
    const std::string first = ReadFile(ini);
    EXPECT_NE(first.find("[Render]"), std::string::npos);
    EXPECT_NE(first.find("ScrW=640"), std::string::npos);
    EXPECT_NE(first.find("VertexOpt=1"), std::string::npos);
    EXPECT_EQ(first.find("ShowFPS"), std::string::npos);
    EXPECT_EQ(first.find("LogExceptions"), std::string::npos) << "read without write-back";

    // The time stamp catches a rewrite with identical text, which comparing the contents alone
    // would miss.
    const auto stamp = fs::last_write_time(ini);
    ASSERT_EQ(RunProgramIn(dir), 0);
    EXPECT_EQ(ReadFile(ini), first);
    EXPECT_EQ(fs::last_write_time(ini), stamp);
}

// The libraries the game's executable names for the loader: FFmpeg's are not among them, so a start that
// shows no movie never maps them (the movie layer loads them when the first movie opens).
std::vector<std::string> NeededLibraries(const std::string& path)
{
    const std::string image = ReadFile(path);
    std::vector<std::string> needed;
    if (image.size() < sizeof(Elf64_Ehdr))
        return needed;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof(header));
    // Anything but a 64-bit ELF file whose section table ends inside the image yields an empty
    // list, which the caller must treat as a failed read.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shoff + uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > image.size())
        return needed;
    // Copies the header out because the bytes in the string have no guaranteed alignment. The
    // index must be below e_shnum; both uses check that first.
    auto section = [&](size_t index)
    {
        Elf64_Shdr s;
        std::memcpy(&s, image.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof(s));
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr dynamic = section(i);
        // A dynamic section's sh_link is the index of the string table holding its names.
        if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= header.e_shnum ||
            dynamic.sh_offset + dynamic.sh_size > image.size())
            continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        // Only whole entries are read: with 16-byte entries and a size of 40, offsets 0 and 16 are
        // taken and 32 is not.
        for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn))
        {
            Elf64_Dyn entry;
            std::memcpy(&entry, image.data() + dynamic.sh_offset + at, sizeof(entry));
            // For a needed library, d_val is an offset into the string table, and the name runs
            // from there to its terminating zero.
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size &&
                strings.sh_offset + strings.sh_size <= image.size())
                needed.emplace_back(image.c_str() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

TEST(Entry, TheProgramLinksNoMovieLibrary)
{
    const std::vector<std::string> needed = NeededLibraries(vesktest::GameExe());
    // Without this check an unreadable file would give an empty list and the loop below would pass
    // without testing anything.
    ASSERT_FALSE(needed.empty()) << "the executable's dynamic section was read";
    // Searching backwards from position 0 matches only a prefix, so a name such as libavcodec.so
    // gives 0 and fails whatever its suffix.
    for (const std::string& library : needed)
        for (const char* movieLibrary : {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample"})
            EXPECT_NE(library.rfind(movieLibrary, 0), 0u) << library;
}

} // namespace
