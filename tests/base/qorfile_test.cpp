// CQorFile: opening modes, reads and writes, seeking and the overlapped whole-file read.
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorfile.h"
#include "platform/win32/files.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A scratch working folder with a "Save" folder behind the alias "SAVE", and a base services object.
class QorFileTest : public ::testing::Test
{
protected:
    // The aliases must exist before a CQorFile is opened, because it resolves its name through
    // them. LOGS and its folder are needed by the test that reads back d3d.log.
    void SetUp() override
    {
        m_base->GetAliasList()->AddAlias("SAVE", "Save");
        m_base->GetAliasList()->AddAlias("LOGS", "Logs");
        vesktest::MakeDirs(m_dir.Join("Save"));
        vesktest::MakeDirs(m_dir.Join("Logs"));
        ResetD3DLog();
    }
    // The setting is process-wide and some tests switch it off. Restoring it here also covers a
    // test that leaves early through a failed ASSERT.
    void TearDown() override { SetOverlappedPollCompletes(true); }
    // Reads the disk without going through CQorFile, so what was written is checked independently
    // of the class under test.
    std::string SaveFile(const char* name)
    {
        return vesktest::ReadFile(m_dir.Join(std::string("Save/") + name));
    }

    // Declared first, so the folder is removed only after the base object is gone.
    vesktest::ScopedTempDir m_dir;
    vesktest::BoxCapture m_boxes;
    vesktest::ScopedQorBase m_base;
};

} // namespace

// Read and Write take a size and a count but answer in bytes: Write(..., 2, 4) returns 8, not 4.
// The first block ends before the check so that the destructor has closed the file.
TEST_F(QorFileTest, WriteReadSeek)
{
    {
        CQorFile file("SAVE:data", 2037, GENERIC_WRITE, 1, 0);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_STREQ(file.GetPath().CStr(), "Save\\data.gff");
        EXPECT_EQ(file.Write("abcdefgh", 2, 4), 8u);
    }
    EXPECT_EQ(SaveFile("data.gff"), "abcdefgh");

    CQorFile file("SAVE:data", 2037, GENERIC_READ, 0, 0);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 8);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 1, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // Two bytes back from the end of an 8-byte file is offset 6, where "gh" begins.
    EXPECT_TRUE(file.Seek(-2, FILE_END));
    EXPECT_EQ(file.Read(buffer, 1, 16), 2u); // a short read answers what it got
    EXPECT_EQ(std::string(buffer, 2), "gh");
    EXPECT_TRUE(file.Rewind());
    EXPECT_EQ(file.Read(buffer, 4, 1), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

// In 32 bits 0x10000 * 0x10001 wraps to 0x10000, still far more than the 16-byte buffer holds, and
// 0xFFFFFFFF * 2 wraps to 0xFFFFFFFE. Such a request returns 0 and leaves the file position alone,
// so the next read starts at "0123".
TEST_F(QorFileTest, OverflowingSizeTimesCountIsRefused)
{
    vesktest::WriteFile(m_dir.Join("Save/f"), "0123456789");
    CQorFile reader("SAVE:f", 0xFFFF, GENERIC_READ, 1, 0);
    char buffer[16] = {};
    EXPECT_EQ(reader.Read(buffer, 0x10000, 0x10001), 0u);
    EXPECT_EQ(reader.Read(buffer, 0xFFFFFFFFu, 2), 0u);
    EXPECT_EQ(reader.Read(buffer, 1, 4), 4u); // nothing was consumed by the refused reads
    EXPECT_EQ(std::string(buffer, 4), "0123");

    CQorFile writer("SAVE:g", 0xFFFF, GENERIC_WRITE, 1, 0);
    EXPECT_EQ(writer.Write(buffer, 0x10000, 0x10001), 0u);
    EXPECT_EQ(writer.GetSize(), 0);
}

// GENERIC_WRITE empties an existing file on opening, before any write. QORFILE_APPEND creates a
// missing file and keeps what an existing one holds, so the second block adds "cd" after "ab".
TEST_F(QorFileTest, WriteOnlyTruncatesAndAppendCreates)
{
    vesktest::WriteFile(m_dir.Join("Save/old"), "a long old content");
    {
        CQorFile file("SAVE:old", 0xFFFF, GENERIC_WRITE, 1, 0);
        EXPECT_EQ(file.GetSize(), 0);
    }
    EXPECT_EQ(SaveFile("old"), "");

    {
        CQorFile file("SAVE:log", 0xFFFF, QORFILE_APPEND, 1, 0);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Write("ab", 1, 2), 2u);
    }
    {
        CQorFile file("SAVE:log", 0xFFFF, QORFILE_APPEND, 1, 0);
        EXPECT_EQ(file.Write("cd", 1, 2), 2u);
        EXPECT_TRUE(file.Rewind()); // appending files are readable too
        char buffer[4] = {};
        EXPECT_EQ(file.Read(buffer, 1, 4), 4u);
        EXPECT_EQ(std::string(buffer, 4), "abcd");
    }
    EXPECT_EQ(SaveFile("log"), "abcd");
}

// Two kinds of failure are kept apart. A file that couldn't be opened logs the resolved path and
// answers each call with 0, -1 or false, without an assert. Using an open file in a way its mode
// doesn't allow does assert.
TEST_F(QorFileTest, FailuresAndMisuse)
{
    {
        CQorFile missing("SAVE:missing.txt", 0xFFFF, GENERIC_READ, 1, 0);
        EXPECT_FALSE(missing.IsOpen());
        EXPECT_EQ(missing.GetSize(), -1);
        char buffer[4];
        EXPECT_EQ(missing.Read(buffer, 1, 4), 0u);
        EXPECT_EQ(missing.Write(buffer, 1, 4), 0u);
        EXPECT_FALSE(missing.Seek(0, FILE_BEGIN));
    }
    const std::string log = vesktest::ReadFile(m_dir.Join("Logs/d3d.log"));
    EXPECT_NE(log.find("CQorFile(Save\\missing.txt): FAILED: "), std::string::npos) << log;
    EXPECT_EQ(m_boxes.AssertCount(), 0);

    vesktest::WriteFile(m_dir.Join("Save/ro"), "xyz");
    CQorFile readOnly("SAVE:ro", 0xFFFF, GENERIC_READ, 1, 0);
    EXPECT_EQ(readOnly.Write("q", 1, 1), 0u);
    EXPECT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_EQ(readOnly.GetSizeSectorAligned(), 3u); // synchronous: asserts and answers the plain size
    readOnly.ReadAsync(nullptr);
    EXPECT_FALSE(readOnly.ReadAsyncComplete(1));
    // One assert each from Write, GetSizeSectorAligned, ReadAsync and ReadAsyncComplete.
    EXPECT_EQ(m_boxes.AssertCount(), 4);
    EXPECT_TRUE(readOnly.CancelAsyncRead()); // nothing to cancel on a synchronous file
    EXPECT_TRUE(readOnly.IsOpen());
    EXPECT_EQ(SaveFile("ro"), "xyz");
}

// The plain "secret.txt" exists in the working folder but has no alias, so it doesn't open either.
TEST_F(QorFileTest, HostileNameOpensNothing)
{
    vesktest::WriteFile(m_dir.Join("secret.txt"), "secret");
    for (const char* name : {"SAVE:..\\secret.txt", "SAVE:x\\..\\..\\secret.txt", "secret.txt"})
    {
        CQorFile file(name, 0xFFFF, GENERIC_READ, 1, 0);
        EXPECT_FALSE(file.IsOpen()) << name;
    }
    {
        // Opening for writing would truncate, so the unchanged content checked below proves that
        // the file was never touched.
        CQorFile file("SAVE:..\\secret.txt", 0xFFFF, GENERIC_WRITE, 1, 0);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(vesktest::ReadFile(m_dir.Join("secret.txt")), "secret");
}

// Sizes round up to a multiple of 1024: 1025 becomes 2048, while 0 and exact multiples stay. The
// last constructor argument opens the file as overlapped; without it GetSizeSectorAligned asserts.
TEST_F(QorFileTest, AlignedSizes)
{
    const struct
    {
        size_t size;
        uint32_t aligned;
    } cases[] = {{0, 0}, {1, 1024}, {1024, 1024}, {1025, 2048}, {4096, 4096}};
    for (const auto& c : cases)
    {
        vesktest::WriteFile(m_dir.Join("Save/img"), std::string(c.size, 'x'));
        CQorFile file("SAVE:img", 0xFFFF, GENERIC_READ, 1, 1);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetSizeSectorAligned(), c.aligned) << c.size;
    }
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

// A read is started once, then polled with 0 or waited for with 1. With poll completion switched
// off, the poll reports it as pending and only the wait finishes it.
TEST_F(QorFileTest, OverlappedReadPolledAndWaited)
{
    std::string bytes(1025, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    vesktest::WriteFile(m_dir.Join("Save/img"), bytes);

    SetOverlappedPollCompletes(false);
    CQorFile file("SAVE:img", 0xFFFF, GENERIC_READ, 1, 1);
    // The buffer takes the rounded size, 2048 bytes for this 1025-byte file, and its uint32_t
    // elements give it the alignment that ReadAsync checks. The transferred count is still the
    // true 1025.
    std::vector<uint32_t> buffer(file.GetSizeSectorAligned() / 4);
    file.ReadAsync(buffer.data());
    EXPECT_FALSE(file.ReadAsyncComplete(0));
    EXPECT_TRUE(file.ReadAsyncComplete(1));
    EXPECT_TRUE(file.ReadAsyncComplete(0)); // stays complete
    EXPECT_EQ(file.GetAsyncTransferred(), 1025u);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), bytes.size()), 0);

    char partial[4];
    EXPECT_EQ(file.Read(partial, 1, 4), 0u); // no partial reads on an asynchronous file
    EXPECT_EQ(m_boxes.AssertCount(), 1);

    SetOverlappedPollCompletes(true);
    CQorFile polled("SAVE:img", 0xFFFF, GENERIC_READ, 1, 1);
    std::vector<uint32_t> second(polled.GetSizeSectorAligned() / 4);
    polled.ReadAsync(second.data());
    EXPECT_TRUE(polled.ReadAsyncComplete(0));
    EXPECT_EQ(std::memcmp(second.data(), bytes.data(), bytes.size()), 0);
}

TEST_F(QorFileTest, OverlappedReadMisuse)
{
    vesktest::WriteFile(m_dir.Join("Save/img"), std::string(100, 'z'));

    // A misaligned buffer is reported; the read still goes on.
    {
        CQorFile file("SAVE:img", 0xFFFF, GENERIC_READ, 1, 1);
        // One spare element leaves room for the one-byte shift: 1 + 1024 bytes fit into 257 * 4 =
        // 1028.
        std::vector<uint32_t> buffer(file.GetSizeSectorAligned() / 4 + 1);
        char* misaligned = reinterpret_cast<char*>(buffer.data()) + 1;
        file.ReadAsync(misaligned);
        EXPECT_TRUE(file.ReadAsyncComplete(1));
        EXPECT_EQ(m_boxes.AssertCount(), 1);
        EXPECT_EQ(misaligned[99], 'z');
    }

    // Asynchronous writing is refused and the file stays closed.
    {
        // The refusal has to come before the file is opened, since opening for writing would empty
        // it; the 100 bytes are checked afterwards.
        CQorFile file("SAVE:img", 0xFFFF, GENERIC_WRITE, 1, 1);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(m_boxes.AssertCount(), 2);
    }
    EXPECT_EQ(SaveFile("img"), std::string(100, 'z'));

    // A missing file: the read ends at once.
    {
        CQorFile file("SAVE:none", 0xFFFF, GENERIC_READ, 1, 1);
        // With no open file there is nothing to wait for, so the first poll already answers true
        // and a polling loop ends.
        file.ReadAsync(nullptr);
        EXPECT_TRUE(file.ReadAsyncComplete(0));
    }

    // Cancelling a pending read closes the file.
    SetOverlappedPollCompletes(false);
    {
        CQorFile file("SAVE:img", 0xFFFF, GENERIC_READ, 1, 1);
        std::vector<uint32_t> buffer(file.GetSizeSectorAligned() / 4);
        file.ReadAsync(buffer.data());
        EXPECT_FALSE(file.ReadAsyncComplete(0));
        // Cancelling a pending read closes the file, whereas on a synchronous file the same call
        // answers true and leaves it open.
        EXPECT_TRUE(file.CancelAsyncRead());
        EXPECT_FALSE(file.IsOpen());
    }
    // Destroyed with a read still pending: nothing writes into the freed buffer afterwards.
    {
        // The buffer must be declared before the file. Locals are destroyed in reverse order, so
        // the file's destructor deals with the pending read while the memory still exists.
        std::vector<uint32_t> buffer(256);
        CQorFile file("SAVE:img", 0xFFFF, GENERIC_READ, 1, 1);
        file.ReadAsync(buffer.data());
    }
    // Still the two from the first blocks: a missing file, a cancelled read and destruction during
    // a read raise no assert.
    EXPECT_EQ(m_boxes.AssertCount(), 2);
}
