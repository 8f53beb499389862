// The write seam of the file layer: which calls are steps, what each fault does to its step and to the ones
// after it, and the replacing whole-file write that every saver uses, failed at each of its steps.
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/writeseam.h"

#include "support/testenv.h"
#include "support/writefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using vesktest::ReadFile;
using vesktest::ScopedTempDir;
using vesktest::ScopedWriteSeam;

namespace
{

HANDLE OpenForWrite(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The names in a folder, hidden ones included.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(WriteSeam, CountsEveryCallThatChangesTheDiskAndNoOther)
{
    ScopedTempDir dir;
    ScopedWriteSeam seam;
    HANDLE file = OpenForWrite("a.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "abcd", 4, &written, nullptr));
    ASSERT_TRUE(WriteFile(file, "ef", 2, &written, nullptr));
    ASSERT_TRUE(FlushFileBuffers(file));
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_EQ(seam.Steps(), 5u) << "open, two writes, flush, close";

    // Reading, listing and looking at files take no step.
    file = CreateFileA("a.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8];
    DWORD read = 0;
    ASSERT_TRUE(::ReadFile(file, buffer, sizeof(buffer), &read, nullptr));
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_NE(GetFileAttributesA("a.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(seam.Steps(), 5u);

    ASSERT_TRUE(CreateDirectoryA("sub", nullptr));
    ASSERT_TRUE(MoveFileExA("a.bin", "sub\\b.bin", 0));
    ASSERT_TRUE(DeleteFileA("sub\\b.bin"));
    ASSERT_TRUE(RemoveDirectoryA("sub"));
    EXPECT_EQ(seam.Steps(), 9u) << "folder made, rename, two removes";

    ASSERT_TRUE(WriteFileReplacing("c.bin", "xyz", 3));
    EXPECT_EQ(seam.Steps(), 14u) << "open, write, flush, close and rename of the new file";
}

TEST(WriteSeam, AFaultFailsItsStepAndAStopEveryLaterOne)
{
    ScopedTempDir dir;
    ScopedWriteSeam seam;
    const std::string data = "0123456789";
    DWORD written = 99;

    // An error: the write does nothing and fails.
    HANDLE file = OpenForWrite("error.bin");
    seam.Arm(1, PlatformWriteFault::Error);
    EXPECT_FALSE(WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(file)) << "only the armed step fails";
    EXPECT_EQ(ReadFile(dir.Join("error.bin")), "");

    // A short write: half the bytes, reported as done.
    file = OpenForWrite("short.bin");
    seam.Arm(1, PlatformWriteFault::ShortWrite);
    EXPECT_TRUE(WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr));
    EXPECT_EQ(written, 5u);
    CloseHandle(file);
    EXPECT_EQ(ReadFile(dir.Join("short.bin")), "01234");
    // At any other step it is an error.
    seam.Arm(1, PlatformWriteFault::ShortWrite);
    EXPECT_FALSE(DeleteFileA("short.bin"));
    EXPECT_EQ(ReadFile(dir.Join("short.bin")), "01234");

    // A stop in a write: half the bytes stay, and from then on nothing reaches the disk.
    file = OpenForWrite("stop.bin");
    seam.Arm(1, PlatformWriteFault::Stop);
    EXPECT_FALSE(WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr));
    EXPECT_TRUE(seam.Stopped());
    EXPECT_FALSE(WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr));
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file)) << "the handle is gone all the same";
    EXPECT_FALSE(DeleteFileA("short.bin"));
    EXPECT_FALSE(MoveFileExA("stop.bin", "moved.bin", 0));
    EXPECT_FALSE(CreateDirectoryA("folder", nullptr));
    EXPECT_EQ(OpenForWrite("new.bin"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"error.bin", "short.bin", "stop.bin"}));
    EXPECT_EQ(ReadFile(dir.Join("stop.bin")), "01234");
    EXPECT_NE(ScopedWriteSeam::Describe(PlatformWriteFault::Stop, 1).find("write"), std::string::npos);

    // A reset brings the disk back.
    seam.Reset();
    EXPECT_FALSE(seam.Stopped());
    EXPECT_TRUE(DeleteFileA("short.bin"));
}

// Every step of a replacing write, failed in each way, leaves the old file whole under its name and its
// failure reported; only a stop may leave the hidden new file behind, and only before its rename.
TEST(WriteSeam, AReplacingWriteFailedAtAnyStepKeepsTheOldFile)
{
    ScopedTempDir dir;
    ScopedWriteSeam seam;
    vesktest::WriteFile(dir.Join("keep.dat"), std::string("the previous content"));
    ASSERT_EQ(chmod(dir.Join("keep.dat").c_str(), 0640), 0);
    const std::string fresh(1000, 'n');

    ASSERT_TRUE(WriteFileReplacing("keep.dat", fresh.data(), fresh.size()));
    const uint64_t steps = seam.Steps();
    ASSERT_EQ(steps, 5u);
    EXPECT_EQ(ReadFile(dir.Join("keep.dat")), fresh);
    struct stat info;
    ASSERT_EQ(stat(dir.Join("keep.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the new file keeps the old one's permissions";

    for (PlatformWriteFault fault : vesktest::kWriteFaults)
    {
        for (uint64_t step = 1; step <= steps; ++step)
        {
            vesktest::WriteFile(dir.Join("keep.dat"), std::string("the previous content"));
            seam.Arm(step, fault);
            const std::string what = ScopedWriteSeam::Describe(fault, step);
            SetLastError(ERROR_SUCCESS);
            EXPECT_FALSE(WriteFileReplacing("keep.dat", fresh.data(), fresh.size())) << what;
            EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS)) << what;
            const bool stopped = seam.Stopped();
            seam.Reset();
            EXPECT_EQ(ReadFile(dir.Join("keep.dat")), "the previous content") << what;
            std::vector<std::string> names = Names(dir.Path());
            if (stopped && names.size() == 2 && names[0].rfind(".~new-", 0) == 0)
            {
                std::filesystem::remove(dir.Join(names[0]));
                names.erase(names.begin());
            }
            EXPECT_EQ(names, std::vector<std::string>{"keep.dat"}) << what;
        }
    }

    // The new file a stop leaves behind is hidden, and the next write of the same file takes it over.
    for (uint64_t step = 1; step <= steps; ++step)
    {
        seam.Arm(step, PlatformWriteFault::Stop);
        EXPECT_FALSE(WriteFileReplacing("keep.dat", fresh.data(), fresh.size()));
        seam.Reset();
        ASSERT_TRUE(WriteFileReplacing("keep.dat", "after", 5)) << "after a stop at step " << step;
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"keep.dat"}) << "after a stop at step " << step;
        EXPECT_EQ(ReadFile(dir.Join("keep.dat")), "after");
    }

    // A missing folder and a folder in the way fail without making anything.
    EXPECT_FALSE(WriteFileReplacing("missing\\file.dat", "x", 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    vesktest::MakeDirs(dir.Join("folder"));
    EXPECT_FALSE(WriteFileReplacing("FOLDER", "x", 1));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder", "keep.dat"}));
}
