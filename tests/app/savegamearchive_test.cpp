// The save archive: packing the in-progress folder, unpacking a slot's archive, and refusing archives that
// are short, malformed or name files outside the in-progress folder.
#include "app/savegamearchive.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"

#include "support/testenv.h"
#include "support/writefaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace
{

using Bytes = std::vector<unsigned char>;

void PutU32(Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// One record as the archive stores it; `nameBytes` is taken as is (the test adds the NUL itself).
void PutRecord(Bytes& out, const std::string& nameBytes, const std::string& data)
{
    PutU32(out, uint32_t(nameBytes.size()));
    out.insert(out.end(), nameBytes.begin(), nameBytes.end());
    PutU32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

std::string WithNul(const std::string& name)
{
    return name + std::string(1, '\0');
}

class SaveArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vesktest::MakeDirs(m_dir.Join("Save"));
        vesktest::MakeDirs(m_dir.Join("Scratch/INPROGRESS"));
        m_base->GetAliasList()->AddAlias("SAVE", "Save");
        m_base->GetAliasList()->AddAlias("SCRATCH", "Scratch");
    }

    std::string InProgress(const std::string& name) const { return m_dir.Join("Scratch/INPROGRESS/" + name); }

    // Writes `bytes` as the archive of slot `slot`.
    void WriteArchive(const std::string& slot, const Bytes& bytes)
    {
        vesktest::MakeDirs(m_dir.Join("Save/" + slot));
        vesktest::WriteFile(m_dir.Join("Save/" + slot + "/save.sac"), bytes);
    }

    vesktest::ScopedTempDir m_dir;
    vesktest::ScopedQorBase m_base;
};

TEST_F(SaveArchiveTest, PacksEveryVisibleFileAndUnpacksThemBack)
{
    vesktest::WriteFile(InProgress("save.sav"), std::string("campaign"));
    vesktest::WriteFile(InProgress("ar_a.sav"), std::string("area\0bytes", 10));
    vesktest::WriteFile(InProgress(".x"), std::string("hidden"));
    vesktest::MakeDirs(m_dir.Join("Save/slot"));

    ASSERT_TRUE(PackInProgressFolder("SAVE:slot\\save.sac"));

    // Count, then the records in the listing's order; a name length counts the NUL ("save.sav" is 9).
    Bytes expected;
    PutU32(expected, 2);
    PutRecord(expected, WithNul("ar_a.sav"), std::string("area\0bytes", 10));
    PutRecord(expected, WithNul("save.sav"), "campaign");
    const std::string archive = vesktest::ReadFile(m_dir.Join("Save/slot/save.sac"));
    EXPECT_EQ(archive, std::string(expected.begin(), expected.end()));

    // Unpacking empties the folder first, but keeps names beginning with ".".
    vesktest::WriteFile(InProgress("stale.sav"), std::string("old"));
    EXPECT_EQ(ExtractSaveGameArchive("slot", 1), SAVEARCHIVE_OK);
    EXPECT_EQ(vesktest::ReadFile(InProgress("save.sav")), "campaign");
    EXPECT_EQ(vesktest::ReadFile(InProgress("ar_a.sav")), std::string("area\0bytes", 10));
    EXPECT_FALSE(vesktest::FileExists(InProgress("stale.sav")));
    EXPECT_EQ(vesktest::ReadFile(InProgress(".x")), "hidden");
}

// A file that already holds its record's bytes (a save reloaded) stays as it is; every other file is
// written from the archive, and files the archive does not hold go, whatever their names' case.
TEST_F(SaveArchiveTest, UnpackingKeepsFilesHoldingTheirRecordAndRewritesTheRest)
{
    Bytes bytes;
    PutU32(bytes, 4);
    PutRecord(bytes, WithNul("same.sav"), "same bytes");
    PutRecord(bytes, WithNul("other.sav"), "new bytes!");
    PutRecord(bytes, WithNul("case.sav"), "cased");
    PutRecord(bytes, WithNul("new.sav"), "");
    WriteArchive("slot", bytes);

    vesktest::WriteFile(InProgress("same.sav"), std::string("same bytes"));
    vesktest::WriteFile(InProgress("other.sav"), std::string("old bytes!"));
    vesktest::WriteFile(InProgress("CASE.sav"), std::string("cased"));
    vesktest::WriteFile(InProgress("stale.sav"), std::string("old"));
    // A time long past marks the files as they were before unpacking.
    const utimbuf past{946684800, 946684800};
    for (const char* name : {"same.sav", "other.sav", "CASE.sav"})
        ASSERT_EQ(utime(InProgress(name).c_str(), &past), 0);
    const auto modified = [this](const char* name)
    {
        struct stat info{};
        return stat(InProgress(name).c_str(), &info) == 0 ? info.st_mtime : time_t(-1);
    };

    EXPECT_EQ(ExtractSaveGameArchive("slot", 1), SAVEARCHIVE_OK);
    EXPECT_EQ(modified("same.sav"), past.modtime);
    EXPECT_EQ(vesktest::ReadFile(InProgress("same.sav")), "same bytes");
    EXPECT_NE(modified("other.sav"), past.modtime);
    EXPECT_EQ(vesktest::ReadFile(InProgress("other.sav")), "new bytes!");
    EXPECT_FALSE(vesktest::FileExists(InProgress("CASE.sav")));
    EXPECT_EQ(vesktest::ReadFile(InProgress("case.sav")), "cased");
    EXPECT_TRUE(vesktest::FileExists(InProgress("new.sav")));
    EXPECT_FALSE(vesktest::FileExists(InProgress("stale.sav")));
}

// Unpacking the same archive again trusts what it knows of the files it left only while nothing changed
// them or the archive: a file rewritten with other bytes of the same size, even with its write time put
// back, a file replaced, or an archive rewritten the same way, has its files written from the archive.
TEST_F(SaveArchiveTest, ReloadingSeesFilesChangedSinceTheLastUnpack)
{
    const auto archive = [](const char* a, const char* b)
    {
        Bytes bytes;
        PutU32(bytes, 2);
        PutRecord(bytes, WithNul("a.sav"), a);
        PutRecord(bytes, WithNul("b.sav"), b);
        return bytes;
    };
    const auto settle = []() { timespec pause{0, 120000000}; nanosleep(&pause, nullptr); };
    const auto writeTime = [](const std::string& path)
    {
        struct stat info{};
        stat(path.c_str(), &info);
        return info.st_mtim;
    };
    // Rewrites a file with `text` and puts its write time back.
    const auto rewriteKeepingTime = [&](const std::string& path, const Bytes& text)
    {
        const timespec before = writeTime(path);
        vesktest::WriteFile(path, text);
        const timespec times[2] = {before, before};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const auto text = [](const char* s) { return Bytes(s, s + std::strlen(s)); };
    WriteArchive("slot", archive("archive a", "archive b"));
    settle();

    // Written, then read back and compared: from then on the unpacker knows both files.
    ASSERT_EQ(ExtractSaveGameArchive("slot", 1), SAVEARCHIVE_OK);
    settle();
    ASSERT_EQ(ExtractSaveGameArchive("slot", 1), SAVEARCHIVE_OK);
    settle();
    const timespec aTime = writeTime(InProgress("a.sav"));
    ASSERT_EQ(ExtractSaveGameArchive("slot", 1), SAVEARCHIVE_OK);
    EXPECT_EQ(writeTime(InProgress("a.sav")).tv_nsec, aTime.tv_nsec); // kept, not written again

    rewriteKeepingTime(InProgress("a.sav"), text("changed a"));
    std::remove(InProgress("b.sav").c_str());
    vesktest::WriteFile(InProgress("b.sav"), std::string("changed b"));
    settle();
    EXPECT_EQ(ExtractSaveGameArchive("slot", 1), SAVEARCHIVE_OK);
    EXPECT_EQ(vesktest::ReadFile(InProgress("a.sav")), "archive a");
    EXPECT_EQ(vesktest::ReadFile(InProgress("b.sav")), "archive b");

    settle();
    ASSERT_EQ(ExtractSaveGameArchive("slot", 1), SAVEARCHIVE_OK);
    settle();
    rewriteKeepingTime(m_dir.Join("Save/slot/save.sac"), archive("archive A", "archive B"));
    settle();
    EXPECT_EQ(ExtractSaveGameArchive("slot", 1), SAVEARCHIVE_OK);
    EXPECT_EQ(vesktest::ReadFile(InProgress("a.sav")), "archive A");
    EXPECT_EQ(vesktest::ReadFile(InProgress("b.sav")), "archive B");
}

TEST_F(SaveArchiveTest, CountZeroGivesAnEmptyFolderAndCheckingWritesNothing)
{
    Bytes empty;
    PutU32(empty, 0);
    WriteArchive("empty", empty);
    vesktest::WriteFile(InProgress("save.sav"), std::string("x"));

    // With the flag 0 the archive is only read through.
    EXPECT_EQ(ExtractSaveGameArchive("empty", 0), SAVEARCHIVE_OK);
    EXPECT_TRUE(vesktest::FileExists(InProgress("save.sav")));

    EXPECT_EQ(ExtractSaveGameArchive("empty", 1), SAVEARCHIVE_OK);
    EXPECT_FALSE(vesktest::FileExists(InProgress("save.sav")));
}

TEST_F(SaveArchiveTest, MissingArchiveOrUnsafeSlotNameGivesThree)
{
    EXPECT_EQ(ExtractSaveGameArchive("nothing", 0), SAVEARCHIVE_CANNOT_READ);
    Bytes empty;
    PutU32(empty, 0);
    vesktest::WriteFile(m_dir.Join("save.sac"), empty);
    EXPECT_EQ(ExtractSaveGameArchive("..", 1), SAVEARCHIVE_CANNOT_READ);
    EXPECT_EQ(ExtractSaveGameArchive("..\\", 1), SAVEARCHIVE_CANNOT_READ);
}

TEST_F(SaveArchiveTest, ShortLastBlockFailsAndKeepsTheEarlierFiles)
{
    Bytes bytes;
    PutU32(bytes, 2);
    PutRecord(bytes, WithNul("save.sav"), "campaign");
    PutRecord(bytes, WithNul("ar_a.sav"), "area");
    bytes.pop_back();
    WriteArchive("short", bytes);

    EXPECT_EQ(ExtractSaveGameArchive("short", 1), SAVEARCHIVE_CANNOT_READ);
    EXPECT_EQ(vesktest::ReadFile(InProgress("save.sav")), "campaign");
    EXPECT_FALSE(vesktest::FileExists(InProgress("ar_a.sav")));
}

// Archives come from anyone: each of these is refused with 3 before its record is written anywhere.
TEST_F(SaveArchiveTest, RefusesMalformedAndEscapingRecords)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    auto record = [](const std::string& nameBytes, const std::string& data)
    {
        Bytes out;
        PutU32(out, 1);
        PutRecord(out, nameBytes, data);
        return out;
    };
    auto lengths = [](uint32_t nameLength, const std::string& nameBytes, uint32_t dataLength)
    {
        Bytes out;
        PutU32(out, 1);
        PutU32(out, nameLength);
        out.insert(out.end(), nameBytes.begin(), nameBytes.end());
        PutU32(out, dataLength);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        return out;
    };
    const std::vector<Case> cases = {
        {"backslash parent", record(WithNul("..\\x"), "data")},
        {"slash", record(WithNul("a/b"), "data")},
        {"drive letter", record(WithNul("C:x"), "data")},
        {"parent", record(WithNul(".."), "data")},
        {"hidden name", record(WithNul(".x"), "data")},
        {"empty name", record(WithNul(""), "data")},
        {"no terminator", record("x.sav", "data")},
        {"NUL inside the name", record(std::string("a\0b", 3) + '\0', "data")},
        {"huge name length", lengths(0x7FFFFFF0u, WithNul("x"), 4)},
        {"name length beyond the file", lengths(200, WithNul("x"), 4)},
        {"data length beyond the file", lengths(2, WithNul("x"), 0xFFFFFFFFu)},
        {"no count", Bytes{1, 0}},
        {"count beyond the records",
         []
         {
             Bytes out;
             PutU32(out, 2);
             PutRecord(out, WithNul("x.sav"), "data");
             return out;
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteArchive("bad", c.bytes);
        EXPECT_EQ(ExtractSaveGameArchive("bad", 1), SAVEARCHIVE_CANNOT_READ);
        EXPECT_EQ(ExtractSaveGameArchive("bad", 0), SAVEARCHIVE_CANNOT_READ);
    }
    // Nothing reached the folders around the in-progress folder.
    EXPECT_FALSE(vesktest::FileExists(m_dir.Join("Scratch/x")));
    EXPECT_FALSE(vesktest::FileExists(m_dir.Join("x")));
    EXPECT_FALSE(vesktest::FileExists(m_dir.Join("Scratch/INPROGRESS/a")));
}

TEST_F(SaveArchiveTest, APackFailedAtAnyStepKeepsTheArchiveThatWasThere)
{
    vesktest::WriteFile(InProgress("save.sav"), std::string(100, 'c'));
    vesktest::MakeDirs(m_dir.Join("Save/slot"));
    vesktest::ScopedWriteSeam seam;
    ASSERT_TRUE(PackInProgressFolder("SAVE:slot\\save.sac"));
    const uint64_t steps = seam.Steps();
    for (PlatformWriteFault fault : vesktest::kWriteFaults)
    {
        for (uint64_t step = 1; step <= steps; ++step)
        {
            vesktest::WriteFile(m_dir.Join("Save/slot/save.sac"), std::string("older archive"));
            seam.Arm(step, fault);
            EXPECT_FALSE(PackInProgressFolder("SAVE:slot\\save.sac"))
                << vesktest::ScopedWriteSeam::Describe(fault, step);
            seam.Reset();
            EXPECT_EQ(vesktest::ReadFile(m_dir.Join("Save/slot/save.sac")), "older archive");
        }
    }
}

} // namespace
