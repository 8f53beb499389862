/*
 * Exercises the Direct3D error log through the text it leaves on disk and the text it hands to the
 * debugger hook. The tests that write lines first enter a temporary folder and call ResetD3DLog,
 * so the next line opens a new run; the log file is then read back and compared. The reset matters
 * because the log's state outlives a single test.
 */
#include "base/d3dlog.h"

#include "platform/d3d9/d3d9types.h"
#include "platform/d3d9/dxerr.h"
#include "platform/win32/system.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using vesktest::ReadFile;
using vesktest::ScopedTempDir;

// Counts the lines of a text.
int LineCount(const std::string& text)
{
    // Counts newline characters, so a last line without one is not counted.
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(D3DLog, FirstLineOfARunStartsTheFileWithABanner)
{
    ScopedTempDir dir;
    vesktest::MakeDirs(dir.Join("Logs"));
    vesktest::WriteFile(dir.Join("Logs/d3d.log"), "left over from an earlier run\n");
    std::vector<std::string> debugOutput;
    SetDebugOutputHook([&](const char* text) { debugOutput.push_back(text); });

    ResetD3DLog();
    D3DLogPrintf("first %i\n", 1);
    D3DLogPrintf("second\n");
    // The hook refers to the local debugOutput, so it has to be removed before the test returns.
    SetDebugOutputHook(nullptr);

    // The folder is "Logs" on disk and "logs" in the program: names match without regard to case.
    const std::string log = ReadFile(dir.Join("Logs/d3d.log"));
    EXPECT_EQ(log.find("left over"), std::string::npos);
    EXPECT_EQ(log.rfind("====================================================\n", 0), 0u);
    EXPECT_NE(log.find("D3D Error Log - Vesk Realm\n"), std::string::npos);
    EXPECT_NE(log.find("Compile Time: "), std::string::npos);
    EXPECT_NE(log.find("Run Time: "), std::string::npos);
    // Five banner lines plus the two printed ones make seven.
    EXPECT_EQ(LineCount(log), 7);
    EXPECT_NE(log.find("first 1\nsecond\n"), std::string::npos);
    // The banner goes to the file alone; the debugger sees just the printed lines.
    EXPECT_EQ(debugOutput, (std::vector<std::string>{"first 1\n", "second\n"}));
}

// The log is kept open between lines; a line must still land in the log of the folder the program is in
// now, and in a new file once the old one has been removed.
TEST(D3DLog, LinesFollowTheCurrentFolderAndAReplacedFile)
{
    ScopedTempDir first;
    vesktest::MakeDirs(first.Join("logs"));
    ResetD3DLog();
    D3DLogPrintf("one\n");
    {
        ScopedTempDir second;
        vesktest::MakeDirs(second.Join("logs"));
        D3DLogPrintf("two\n");
        // An exact match: changing folder in mid-run does not write the banner again.
        EXPECT_EQ(ReadFile(second.Join("logs/d3d.log")), "two\n");
    }
    D3DLogPrintf("three\n");
    const std::string log = ReadFile(first.Join("logs/d3d.log"));
    EXPECT_NE(log.find("one\nthree\n"), std::string::npos);
    EXPECT_EQ(log.find("two"), std::string::npos);

    std::remove(first.Join("logs/d3d.log").c_str());
    D3DLogPrintf("four\n");
    // The new file holds the line without a banner, because ResetD3DLog was not called again.
    EXPECT_EQ(ReadFile(first.Join("logs/d3d.log")), "four\n");
}

TEST(D3DLog, LinesAreCutAt511CharactersAndStillReachTheDebuggerWithoutAFile)
{
    ScopedTempDir dir; // no logs folder: the file cannot be opened
    std::string seen;
    SetDebugOutputHook([&](const char* text) { seen = text; });
    ResetD3DLog();
    D3DLogPrintf("%s", std::string(600, 'x').c_str());
    SetDebugOutputHook(nullptr);
    // 600 characters go in and 511 come out, with no newline added at the cut.
    EXPECT_EQ(seen, std::string(511, 'x'));
}

TEST(D3DLog, CheckHResultLogsEveryNonZeroResultAndFailsOnlyNegativeOnes)
{
    ScopedTempDir dir;
    vesktest::MakeDirs(dir.Join("logs"));
    ResetD3DLog();
    // This line takes the banner with it, so the text after "start\n" (6 characters) holds nothing
    // but the CheckHResult lines.
    D3DLogPrintf("start\n");

    EXPECT_FALSE(CheckHResult(S_OK, ".\\Kyv\\RenderDevice", 10));
    EXPECT_TRUE(CheckHResult(D3DERR_DEVICELOST, ".\\Kyv\\RenderDevice", 11));
    // S_FALSE is 1: not zero, so it is logged, but not negative, so it is no failure. S_OK is 0
    // and leaves no line, which makes two lines in total.
    EXPECT_FALSE(CheckHResult(S_FALSE, ".\\Kyv\\RenderSystem", 12));

    const std::string log = ReadFile(dir.Join("logs/d3d.log"));
    const std::string body = log.substr(log.find("start\n") + 6);
    EXPECT_EQ(LineCount(body), 2);
    EXPECT_NE(body.find(".\\Kyv\\RenderDevice(11): D3DERR_DEVICELOST - "), std::string::npos);
    EXPECT_NE(body.find(".\\Kyv\\RenderSystem(12): S_FALSE - "), std::string::npos);
}

TEST(D3DLog, FormatNames)
{
    EXPECT_STREQ(FormatName(D3DFMT_A8R8G8B8), "D3DFMT_A8R8G8B8");
    EXPECT_STREQ(FormatName(D3DFMT_DXT5), "D3DFMT_DXT5");
    EXPECT_STREQ(FormatName(D3DFMT_D24S8), "D3DFMT_D24S8");
    EXPECT_STREQ(FormatName(D3DFMT_A16B16G16R16), "???");
}

} // namespace
