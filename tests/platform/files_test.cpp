/*
 * Checks a Win32 file layer that runs over a case-sensitive file system: names in any casing and
 * with backslashes have to reach the right entry, and failures have to leave the matching Win32
 * error. The tests build files directly with the vesktest helpers, act on them through the Win32
 * calls, and look at the disk again with the helpers. Relative names work because the temporary
 * directory is also the current one. The last error is shared state, so it is read right after the
 * call under test. Overrides last beyond a test, so each test that sets one resets it.
 */
#include "platform/win32/files.h"
#include "platform/win32/system.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using vesktest::FileExists;
using vesktest::MakeDirs;
using vesktest::ReadFile;
using vesktest::ScopedTempDir;

namespace
{

// Shares the file for reading only. Failure is INVALID_HANDLE_VALUE, not null, and the caller
// closes the handle.
HANDLE Open(const char* name, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL)
{
    return CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
}

// Makes a single read of at most 256 bytes from the current position, which is enough for the
// short texts used here. At the end of the file the result is empty.
std::string ReadAll(HANDLE file)
{
    char buffer[256];
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(file, buffer, sizeof(buffer), &read, nullptr));
    return std::string(buffer, read);
}

// An ASSERT that fails here leaves only this helper; the calling test goes on.
void Write(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
}

// Returns names in the order the layer lists them, without sorting, so callers can check that
// order too.
std::vector<std::string> List(const char* pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    // No match and a missing folder both give an empty list; tests that care about the difference
    // call FindFirstFileA themselves.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // The first call has already delivered an entry, so it is stored before the next one is asked
    // for.
    do
        names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    // The loop also stops on an error, so this makes sure the listing really came to its end.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
}

} // namespace

TEST(PathResolve, MatchesEachComponentWithoutRegardToCase)
{
    ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("Data/Bips/alien.bip"), "x");
    MakeDirs(dir.Join("Save"));

    struct Case
    {
        const char* input;
        // When creating, the last component may be missing, but its folder may not. So New.bip in
        // an existing folder resolves to the same path either way, yet counts as success only with
        // this set.
        bool forCreate;
        bool result;
        // Checked on failure as well: components that exist take their spelling on disk, and
        // missing ones keep the spelling they were given.
        std::string expected;
    } cases[] = {
        {"Data\\Bips\\alien.bip", false, true, "Data/Bips/alien.bip"},
        {"DATA\\bips\\ALIEN.BIP", false, true, "Data/Bips/alien.bip"},
        {"data/bips//./Alien.bip", false, true, "Data/Bips/alien.bip"},
        {"data\\bips\\", false, true, "Data/Bips"},
        {"data\\bips\\New.bip", false, false, "Data/Bips/New.bip"},
        {"data\\bips\\New.bip", true, true, "Data/Bips/New.bip"},
        {"data\\missing\\New.bip", true, false, "Data/missing/New.bip"},
        {"HD0:art", true, true, "HD0:art"},
        {".", false, true, "."},
        {"", true, false, ""},
    };
    for (const Case& c : cases)
    {
        std::string out;
        EXPECT_EQ(ResolvePlatformPath(c.input, out, c.forCreate), c.result) << c.input;
        EXPECT_EQ(out, c.expected) << c.input;
    }

    // Absolute paths stay absolute and are matched the same way.
    std::string out;
    EXPECT_TRUE(ResolvePlatformPath((dir.Path() + "\\DATA\\BIPS").c_str(), out));
    EXPECT_EQ(out, dir.Join("Data/Bips"));
}

TEST(PathResolve, SeesEntriesCreatedAndRenamedAfterAListingWasCached)
{
    ScopedTempDir dir;
    MakeDirs(dir.Join("Folder"));
    std::string out;
    EXPECT_FALSE(ResolvePlatformPath("folder\\file.txt", out)); // caches the listing of Folder

    vesktest::WriteFile(dir.Join("Folder/File.TXT"), "a"); // created behind the layer's back
    // The listing cached above lacks this file, so the layer has to notice the change instead of
    // trusting its cache.
    EXPECT_TRUE(ResolvePlatformPath("folder\\file.txt", out));
    EXPECT_EQ(out, "Folder/File.TXT");

    ASSERT_TRUE(MoveFileExA("folder\\file.txt", "folder\\Other.txt", 0));
    // After a rename through the layer the old name must be gone from the cache as well, and the
    // new one must be found.
    EXPECT_FALSE(ResolvePlatformPath("folder\\file.txt", out));
    EXPECT_TRUE(ResolvePlatformPath("FOLDER\\other.TXT", out));
    EXPECT_EQ(out, "Folder/Other.txt");
}

TEST(Files, CreateReadWriteSeekAndTruncate)
{
    ScopedTempDir dir;
    HANDLE file = Open("Notes.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS tells a new file from a replaced one only through the last error: success
    // here, ERROR_ALREADY_EXISTS when the file was there, as further down.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    Write(file, "hello world");
    DWORD read = 0;
    char byte;
    EXPECT_FALSE(::ReadFile(file, &byte, 1, &read, nullptr)); // opened without read access
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file)); // a closed handle is refused, not reused
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // Reading opens the existing file whatever the case of its name; seeking is 64-bit.
    file = Open("NOTES.TXT", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(file, nullptr), 11u);
    LARGE_INTEGER distance, position;
    // Skips "hello " so that the read starts at "world".
    distance.QuadPart = 6;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_BEGIN));
    EXPECT_EQ(ReadAll(file), "world");
    EXPECT_EQ(ReadAll(file), ""); // at the end a read succeeds with 0 bytes
    // Three bytes back from the end of 11 is position 8.
    distance.QuadPart = -3;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_END));
    EXPECT_EQ(position.QuadPart, 8);
    distance.QuadPart = -100;
    // The target lies before the start of the file, which is an error and not a seek to 0.
    EXPECT_FALSE(SetFilePointerEx(file, distance, &position, FILE_CURRENT));
    // `read` only receives the count here; the write is refused because the handle was opened for
    // reading.
    EXPECT_FALSE(::WriteFile(file, "x", 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(file);

    // Appending: OPEN_ALWAYS keeps the contents, seek to the end, write.
    file = Open("notes.txt", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    distance.QuadPart = 0;
    SetFilePointerEx(file, distance, nullptr, FILE_END);
    Write(file, "!");
    CloseHandle(file);
    EXPECT_EQ(ReadFile(dir.Join("Notes.txt")), "hello world!");

    // CREATE_ALWAYS truncates the existing file (found without regard to case).
    file = Open("notes.TXT", GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    Write(file, "new");
    CloseHandle(file);
    EXPECT_EQ(ReadFile(dir.Join("Notes.txt")), "new");
    // Shows that the differently cased name reused the existing entry and did not create a second
    // file beside it.
    EXPECT_FALSE(FileExists(dir.Join("notes.TXT")));
}

TEST(Files, OpenFailuresReportTheWin32Error)
{
    ScopedTempDir dir;
    MakeDirs(dir.Join("Folder"));
    vesktest::WriteFile(dir.Join("Folder/a.txt"), "a");

    // A missing last component and a missing folder on the way give different errors:
    // folder\missing.txt is a file not found, nowhere\missing.txt a path not found.
    struct Case
    {
        const char* name;
        DWORD access;
        DWORD disposition;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {"folder\\missing.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
        {"nowhere\\missing.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
        {"nowhere\\new.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
        {"folder\\A.TXT", GENERIC_WRITE, CREATE_NEW, 0, ERROR_FILE_EXISTS},
        {"folder", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
        // Spelled exactly, a folder still opens only with backup semantics.
        {"Folder", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
        {"Folder", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_ACCESS_DENIED},
        {"folder\\a.txt", GENERIC_READ, 99, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        // Cleared first so that an error left by the previous case cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(Open(c.name, c.access, c.disposition, c.flags), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }

    // A folder opens with backup semantics: the existence test of the alias folders.
    for (const char* spelling : {"FOLDER", "Folder"})
    {
        // Read access is all a folder gives; the table above has the same open with write access
        // refused.
        HANDLE folder = Open(spelling, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        ASSERT_NE(folder, INVALID_HANDLE_VALUE) << spelling;
        EXPECT_TRUE(CloseHandle(folder));
    }

    char message[256];
    // The length returned must be above 0, so the error code has a message text.
    EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             ERROR_PATH_NOT_FOUND, 0, message, sizeof(message), nullptr),
              0u);
    EXPECT_GT(std::strlen(message), 0u);
}

TEST(Files, ReadOpensFindTheFileInAnotherCaseAndOnesCreatedAfterTheFolderWasListed)
{
    ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("Folder/a.txt"), "a");
    // Two names that differ only in case can exist side by side on this file system, so the layer
    // needs a fixed rule for choosing.
    vesktest::WriteFile(dir.Join("Folder/Both.txt"), "upper");
    vesktest::WriteFile(dir.Join("Folder/both.txt"), "lower");
    struct Case
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"FOLDER\\A.TXT", "a"},
        {"Folder\\a.txt", "a"},
        // Of two names that differ only in case, the exact spelling wins, else the first in byte order.
        {"Folder\\both.txt", "lower"},
        {"Folder\\Both.txt", "upper"},
        {"folder\\BOTH.TXT", "upper"},
    };
    // BOTH.TXT matches neither name exactly, so byte order decides: 'B' (0x42) comes before 'b'
    // (0x62), and Both.txt with "upper" is opened.
    for (const Case& c : cases)
    {
        HANDLE file = Open(c.name, GENERIC_READ, OPEN_EXISTING);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(ReadAll(file), c.text) << c.name;
        EXPECT_TRUE(CloseHandle(file));
    }
    // The folder's listing is cached by now; a file made behind the layer's back is still found.
    vesktest::WriteFile(dir.Join("Folder/New.txt"), "new");
    HANDLE file = Open("folder\\NEW.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(file), "new");
    EXPECT_TRUE(CloseHandle(file));
    // A name that is really missing must still fail after the layer has looked at the folder
    // again.
    SetLastError(0);
    EXPECT_EQ(Open("folder\\gone.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Files, OverlappedReadIsCarriedOutWhenItsResultIsAskedFor)
{
    ScopedTempDir dir;
    // 1500 is not a multiple of 512, so a read rounded up to whole sectors has to run past the
    // end. The repeating alphabet makes shifted data show.
    std::string content(1500, '\0');
    for (size_t i = 0; i < content.size(); i++)
        content[i] = char('a' + i % 26);
    vesktest::WriteFile(dir.Join("image.rim"), content);

    // Runs both settings: a poll that finishes the read, and a poll that reports it as unfinished
    // until someone waits.
    for (bool pollCompletes : {true, false})
    {
        SetOverlappedPollCompletes(pollCompletes);
        HANDLE file =
            Open("image.rim", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // '#' does not occur in the content, so bytes the read has not touched can be told apart.
        std::vector<char> buffer(2048, '#');
        OVERLAPPED overlapped{};
        DWORD count = 77;
        // FALSE with ERROR_IO_PENDING means the read was accepted. The buffer and the OVERLAPPED
        // have to stay alive until the result is fetched.
        EXPECT_FALSE(::ReadFile(file, buffer.data(), 2048, &count, &overlapped));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
        EXPECT_EQ(buffer[0], '#'); // nothing read yet

        // The last argument is the wait flag; FALSE only asks how the read stands.
        BOOL polled = GetOverlappedResult(file, &overlapped, &count, FALSE);
        if (!pollCompletes)
        {
            EXPECT_FALSE(polled);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
            // Waiting carries the read out even when polling does not.
            EXPECT_TRUE(GetOverlappedResult(file, &overlapped, &count, TRUE));
        }
        else
        {
            EXPECT_TRUE(polled);
        }
        // The sector-rounded size reads past the end: a short read with the true count.
        EXPECT_EQ(count, 1500u);
        EXPECT_EQ(std::string(buffer.data(), 1500), content);
        // Just 1500 of the 2048 bytes asked for exist, and the rest of the buffer is left alone.
        EXPECT_EQ(buffer[1500], '#');
        // Asking again answers the stored outcome.
        EXPECT_TRUE(GetOverlappedResult(file, &overlapped, &count, FALSE));
        EXPECT_EQ(count, 1500u);
        CloseHandle(file);
    }
    // The setting outlasts this test, so it goes back to completing on a poll.
    SetOverlappedPollCompletes(true);
}

TEST(Files, CancelIoDropsThePendingRead)
{
    ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("image.rim"), std::string(100, 'z'));
    HANDLE file = Open("image.rim", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
    char buffer[1024] = {};
    OVERLAPPED overlapped{};
    // An overlapped read takes its position from here and not from the file pointer.
    overlapped.Offset = 50;
    EXPECT_FALSE(::ReadFile(file, buffer, sizeof(buffer), nullptr, &overlapped));
    EXPECT_TRUE(CancelIo(file));
    DWORD count = 0;
    // Even a waiting call answers for the cancelled read at once instead of carrying it out after
    // all.
    EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &count, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(buffer[0], 0);

    // A read at an offset completes with the part of the file after it; a pending read dies with its handle.
    EXPECT_FALSE(::ReadFile(file, buffer, sizeof(buffer), nullptr, &overlapped));
    EXPECT_TRUE(GetOverlappedResult(file, &overlapped, &count, TRUE));
    EXPECT_EQ(count, 50u);
    // Left pending on purpose, to show that closing the handle still succeeds.
    EXPECT_FALSE(::ReadFile(file, buffer, sizeof(buffer), nullptr, &overlapped));
    EXPECT_TRUE(CloseHandle(file));
}

TEST(Files, ListingIsOrderedAndMatchedWithoutRegardToCase)
{
    ScopedTempDir dir;
    for (const char* name : {"b.GFF", "A.gff", "c.txt", "Readme", "a2.gff"})
        vesktest::WriteFile(dir.Join(std::string("Save/") + name), "12345");
    MakeDirs(dir.Join("Save/Slot"));

    // Upper and lower case sort together, so b.GFF comes last. A.gff goes before a2.gff because
    // '.' sorts before '2'.
    EXPECT_EQ(List("save\\*.gff"), (std::vector<std::string>{"A.gff", "a2.gff", "b.GFF"}));
    // By Win32 custom *.* matches names without a dot too, so Readme and Slot belong here along
    // with the two dot entries.
    EXPECT_EQ(List("SAVE\\*.*"),
              (std::vector<std::string>{".", "..", "A.gff", "a2.gff", "b.GFF", "c.txt", "Readme", "Slot"}));
    // A question mark stands for exactly one character, which leaves out a2.gff.
    EXPECT_EQ(List("save/?.GFF"), (std::vector<std::string>{"A.gff", "b.GFF"}));

    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("save\\*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, ".");
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(FindNextFileA(find, &data)); // ..
    ASSERT_TRUE(FindNextFileA(find, &data));
    EXPECT_STREQ(data.cFileName, "A.gff");
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_NE(data.ftCreationTime.dwHighDateTime, 0u);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A FILETIME is a 64-bit count of 100 ns ticks split into two halves, which have to be joined
    // before they can be compared.
    uint64_t created = uint64_t(data.ftCreationTime.dwHighDateTime) << 32 | data.ftCreationTime.dwLowDateTime;
    uint64_t current = uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    EXPECT_LE(created, current);
    // At 10,000,000 ticks a second, 600 seconds allow ten minutes. A time counted from another
    // epoch would be off by far more.
    EXPECT_LT(current - created, 600ull * 10000000ull); // same time base, within minutes
    FindClose(find);

    SetLastError(0);
    // A folder that exists without a match and a folder that does not exist give different errors.
    EXPECT_EQ(FindFirstFileA("save\\*.bif", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("nowhere\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(Files, FolderAndEntryOperations)
{
    ScopedTempDir dir;
    EXPECT_TRUE(CreateDirectoryA("Save", nullptr));
    // SAVE is the same folder as Save here, although the file system itself would allow both.
    EXPECT_FALSE(CreateDirectoryA("SAVE", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Only the last folder is created; a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryA("a\\b", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("save"), DWORD(FILE_ATTRIBUTE_DIRECTORY));

    vesktest::WriteFile(dir.Join("Save/one.sav"), "1");
    vesktest::WriteFile(dir.Join("Save/two.sav"), "2");
    EXPECT_FALSE(RemoveDirectoryA("save"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));

    // The target exists under another casing, and that counts as taken unless replacing is asked
    // for.
    EXPECT_FALSE(MoveFileExA("save\\one.sav", "save\\TWO.sav", 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExA("save\\one.sav", "save\\TWO.sav", MOVEFILE_REPLACE_EXISTING));
    // The replaced entry keeps its spelling on disk, two.sav and not the TWO.sav that was asked
    // for, but holds the moved contents.
    EXPECT_EQ(ReadFile(dir.Join("Save/two.sav")), "1");
    // Source and target are the same entry here, which must not be taken for a target that already
    // exists.
    EXPECT_TRUE(MoveFileExA("save\\two.sav", "save\\Two.SAV", 0)); // a change of case only
    EXPECT_TRUE(FileExists(dir.Join("Save/Two.SAV")));

    EXPECT_TRUE(DeleteFileA("SAVE\\two.sav"));
    // The first delete must also have removed the name from what the layer remembers of the
    // folder.
    EXPECT_FALSE(DeleteFileA("save\\two.sav"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("save\\two.sav"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(RemoveDirectoryA("save"));
    EXPECT_FALSE(FileExists(dir.Join("Save")));

    char cwd[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof(cwd), cwd);
    // On success the length leaves out the terminator.
    EXPECT_EQ(std::string(cwd, length), dir.Path());
    // The size it needs does count the terminator, hence the extra 1.
    EXPECT_EQ(GetCurrentDirectoryA(3, cwd), length + 1); // too small: the size it needs
}

TEST(Files, ModuleNameAndDiskSpaceOverrides)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    ASSERT_GT(length, 0u);
    EXPECT_EQ(path[0], '/');

    SetModuleFileNameOverride("/opt/game/veskrealm");
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof(path)), 19u);
    EXPECT_STREQ(path, "/opt/game/veskrealm");
    // A buffer of 5 holds 4 characters and the terminator. The answer is then the buffer size, so
    // only the last error tells a cut name from one that fits.
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, 5), 5u); // cut and terminated
    EXPECT_STREQ(path, "/opt");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    SetModuleFileNameOverride("");

    ScopedTempDir dir;
    ULARGE_INTEGER free, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExA(dir.Path().c_str(), &free, &total, &totalFree));
    EXPECT_GT(total.QuadPart, 0u);
    // The space open to the caller can be less than the total free space, since a file system may
    // hold some back.
    EXPECT_LE(free.QuadPart, totalFree.QuadPart);
    SetDiskFreeSpaceOverride(true, 0x3200000 - 1);
    // With the override on, the figure is given even for a drive path, and the totals may be left
    // null.
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &free, nullptr, nullptr));
    EXPECT_EQ(free.QuadPart, 0x3200000u - 1);
    SetDiskFreeSpaceOverride(false, 0);
    // With the override off, the path is looked up again, so a missing one fails.
    EXPECT_FALSE(GetDiskFreeSpaceExA("nowhere\\at\\all", &free, nullptr, nullptr));
}
