#include "app/entry.h"
#include "support/testpaths.h"

#include "render/rendersettings.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>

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
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TextScaleForScreen(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST(Entry, ScreenScaleIsFromTheVirtualScreen)
{
    SetScreenGlobals(1280, 960);
    EXPECT_FLOAT_EQ(g_fScreenScaleX, 2.0f);
    EXPECT_FLOAT_EQ(g_fScreenScaleY, 2.0f);
    SetScreenGlobals(640, 480);
}

TEST(Entry, OnlyFeaturesThatAreOffLoseTheirShortcut)
{
    const DWORD shortcut = SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY;
    STICKYKEYS sticky = {sizeof(STICKYKEYS), SKF_AVAILABLE | shortcut | SKF_STICKYKEYSON};
    TOGGLEKEYS toggle = {sizeof(TOGGLEKEYS), SKF_AVAILABLE | shortcut};
    FILTERKEYS filter = {sizeof(FILTERKEYS), SKF_AVAILABLE | shortcut, 1, 2, 3, 4};
    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(sticky), &sticky, 0);
    SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof(toggle), &toggle, 0);
    SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof(filter), &filter, 0);

    SaveAccessibilitySettings();
    ToggleAccessibilityShortcuts(false);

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
    if (!fs::exists(exe))
        fs::copy_file(vesktest::GameExe(), exe);
    vesktest::ScopedLockFolder lockFolder(dir.Join("locks"));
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

    const auto stamp = fs::last_write_time(ini);
    ASSERT_EQ(RunProgramIn(dir), 0);
    EXPECT_EQ(ReadFile(ini), first);
    EXPECT_EQ(fs::last_write_time(ini), stamp);
}

} // namespace
