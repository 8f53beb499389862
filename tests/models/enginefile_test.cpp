/*
 * Exercises a file layer that serves text lines and binary blocks from host resources in memory or
 * from a stdio stream, and the small parsers that turn the text after a keyword into values. The
 * fixture installs host callbacks backed by a map, so a test fills the map, opens a file, reads,
 * closes it and then inspects the recorded closes. Open files form a stack: a read without a file
 * argument goes to the top one, which is also where the counted-list parsers fetch their entries.
 * TearDown therefore checks that the stack is empty before it removes the callbacks.
 */
#include "models/enginefile.h"

#include "scene/hostcallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// Arguments of one close callback, kept as passed, so that a test can compare the pointer with the
// table's buffer and the size with the count it expects.
struct ClosedResource
{
    const uint8_t* data;
    int32_t size;
    uint16_t type;
};

// Serves resources from a table, as the game's resource callbacks would, and records every close.
class EngineFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        HostCallbacks host;
        host.openResource = [this](const char* name, const char* ext, int32_t* size, uint16_t* type)
        {
            // This assignment and the lookup below both need a non-null string, so a null
            // extension given to EngineFileOpen has to arrive here as an empty one.
            lastExtension = ext;
            const auto it = resources.find(std::string(name) + ext);
            if (it == resources.end())
                return static_cast<const uint8_t*>(nullptr);
            *size = reportedSize.count(it->first) ? reportedSize[it->first] : int32_t(it->second.size());
            *type = 2022;
            // Points into the map's own string, so an entry must not be altered while its file is
            // open. Adding other entries is fine, as a std::map does not move its elements.
            return reinterpret_cast<const uint8_t*>(it->second.data());
        };
        host.closeResource = [this](const uint8_t* data, int32_t size, uint16_t type) {
            closed.push_back({data, size, type});
        };
        InstallHostCallbacks(host);
    }
    void TearDown() override
    {
        EXPECT_EQ(EngineFileStackDepth(), 0) << "a test left a file open";
        // The installed lambdas capture this fixture, so they are replaced before it is destroyed.
        InstallHostCallbacks(HostCallbacks{});
    }

    EngineFile* Open(const char* name, const char* ext = ".txi", int32_t* size = nullptr)
    {
        return EngineFileOpen(name, ext, size);
    }

    std::map<std::string, std::string> resources;
    // Overrides the size reported for a resource, keyed by name plus extension; without an entry
    // the string's length is reported.
    std::map<std::string, int32_t> reportedSize;
    std::vector<ClosedResource> closed;
    std::string lastExtension;
};

// Writes each float as four bytes, lowest first, whatever the byte order of the machine: 1.0f has
// the bits 0x3F800000 and becomes 00 00 80 3F.
std::string Raw(std::initializer_list<float> values)
{
    std::string bytes;
    for (float v : values)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char((bits >> (8 * i)) & 0xFF));
    }
    return bytes;
}

FILE* StreamOf(const std::string& text)
{
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    // Going from writing to reading needs a reposition, and the reader has to start at the first
    // byte.
    std::rewind(f);
    return f;
}

} // namespace

TEST_F(EngineFileTest, NoCallbackOrNoResourceGivesNull)
{
    EXPECT_EQ(Open("absent"), nullptr);
    InstallHostCallbacks(HostCallbacks{});
    resources["there.txi"] = "x";
    EXPECT_EQ(Open("there"), nullptr);
}

TEST_F(EngineFileTest, LinesOfAResourceEndWithTheDataAndNullAfter)
{
    resources["a.txi"] = "first\r\nsecond\nlast";
    int32_t size = 0;
    EngineFile* file = Open("a", ".txi", &size);
    ASSERT_NE(file, nullptr);
    // 7 bytes for "first\r\n", 7 for "second\n" and 4 for "last".
    EXPECT_EQ(size, 18);
    // A resource starts at -1, whereas a stream starts at 0 and counts its reads.
    EXPECT_EQ(file->lineCount, -1);
    EXPECT_STREQ(EngineFileReadLine(), "first\r\n");
    EXPECT_STREQ(EngineFileReadLine(), "second\n");
    EXPECT_STREQ(EngineFileReadLine(), "last");
    EXPECT_EQ(EngineFileReadLine(), nullptr);
    EngineFileClose(file, 0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].data, reinterpret_cast<const uint8_t*>(resources["a.txi"].data()));
    EXPECT_EQ(closed[0].type, 2022);
    EXPECT_EQ(closed[0].size, 0); // nothing consumed by block reads
}

TEST_F(EngineFileTest, NullExtensionIsPassedEmptyAndNegativeSizeMeansTrailingBytes)
{
    resources["tex"] = "one\ntwo\nXXXX";
    // A negative size encodes the usable length as -size - 1, here 9 - 1 = 8, which is exactly
    // "one\ntwo\n". The caller still receives the raw -9.
    reportedSize["tex"] = -9; // only the first 8 bytes are the file
    int32_t size = 0;
    EngineFile* file = Open("tex", nullptr, &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(lastExtension, "");
    EXPECT_EQ(size, -9);
    EXPECT_STREQ(EngineFileReadLine(), "one\n");
    EXPECT_STREQ(EngineFileReadLine(), "two\n");
    EXPECT_EQ(EngineFileReadLine(), nullptr);
    EngineFileClose(file, 0);
}

TEST_F(EngineFileTest, LineReadsGoToTheFileOpenedLast)
{
    resources["first.txi"] = "1a\n1b\n";
    resources["second.txi"] = "2a\n";
    EngineFile* first = Open("first");
    EXPECT_STREQ(EngineFileReadLine(), "1a\n");
    EngineFile* second = Open("second");
    EXPECT_STREQ(EngineFileReadLine(), "2a\n");
    // An exhausted top file answers null; the read does not fall through to the file below, which
    // still has "1b\n".
    EXPECT_EQ(EngineFileReadLine(), nullptr);
    EXPECT_STREQ(EngineFileReadLineOf(first), "1b\n");
    EngineFileClose(second, 0);
    // The assignment passes null as the argument, so this checks the null case and does not touch
    // the closed file.
    EXPECT_EQ(EngineFileReadLineOf(second = nullptr), nullptr);
    EXPECT_EQ(EngineFileReadLine(), nullptr);
    EngineFileClose(first, 0);
    EXPECT_EQ(EngineFileReadLine(), nullptr);
}

TEST_F(EngineFileTest, DetachedFileNoLongerTakesReadsButClosesNormally)
{
    resources["model.mdl"] = "m\n";
    resources["outer.txi"] = "o\n";
    EngineFile* outer = Open("outer");
    EngineFile* model = Open("model", ".mdl");
    EngineFileDetach(model);
    EXPECT_EQ(EngineFileReadLineOf(model), nullptr);
    EXPECT_STREQ(EngineFileReadLine(), "o\n");
    // No block was read from this file, so the size 2 recorded below comes from this argument.
    EngineFileClose(model, 2);
    EngineFileClose(outer, 0);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].size, 2);
}

TEST_F(EngineFileTest, ResourceLineLongerThanTheBufferGivesNull)
{
    // With its LF this line is 8191 characters, which with the terminator fills 8192 bytes. The
    // next resource's first line is one character longer and no longer fits.
    resources["fits.txi"] = std::string(8190, 'a') + "\n";
    resources["long.txi"] = std::string(8191, 'a') + "\nnext\n";
    resources["tail.txi"] = std::string(8191, 'a'); // ends with the data at the limit
    EngineFile* fits = Open("fits");
    const char* line = EngineFileReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::strlen(line), 8191u);
    EngineFileClose(fits, 0);

    EngineFile* tail = Open("tail");
    line = EngineFileReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::strlen(line), 8191u);
    EngineFileClose(tail, 0);

    EngineFile* longLine = Open("long");
    EXPECT_EQ(EngineFileReadLine(), nullptr);
    // 8192 bytes of the long line plus 5 of "next\n": the failed read left the position alone.
    EXPECT_EQ(longLine->remaining, 8197); // nothing consumed
    EngineFileClose(longLine, 0);
}

TEST_F(EngineFileTest, ResourceBlocksStayInsideTheData)
{
    resources["b.mdl"] = "0123456789";
    EngineFile* file = Open("b", ".mdl");
    const uint8_t* base = reinterpret_cast<const uint8_t*>(resources["b.mdl"].data());
    // Blocks of a resource are pointers into its data, not copies, and a refused request does not
    // move the position.
    EXPECT_EQ(EngineFileReadBlock(4, file), base);
    EXPECT_EQ(EngineFileReadBlock(7, file), nullptr); // only 6 left
    EXPECT_EQ(file->remaining, 6);
    EXPECT_EQ(EngineFileReadBlock(-1, file), nullptr);
    const uint8_t* rest = EngineFileReadBlock(6, file);
    EXPECT_EQ(rest, base + 4);
    EngineFileFreeBlock(file, rest); // not freed: part of the data
    EXPECT_EQ(EngineFileReadBlock(1, file), nullptr);
    // A zero-length read at the end succeeds with the one-past-the-end pointer, which must not be
    // dereferenced.
    EXPECT_EQ(EngineFileReadBlock(0, file), base + 10);
    EngineFileClose(file, 0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].size, 10); // the consumed count
}

TEST_F(EngineFileTest, ReadBytesIsBoundedByTheDataAndTheLineBuffer)
{
    resources["big.txi"] = std::string(9000, 'z');
    resources["small.txi"] = "abc";
    EngineFile* big = Open("big");
    // The request is cut to 8191 characters plus a terminator, leaving 809 of the 9000 bytes.
    const char* bytes = EngineFileReadBytes(100000);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::strlen(bytes), 8191u);
    EXPECT_EQ(big->remaining, 9000 - 8191);
    EngineFileClose(big, 0);

    EngineFile* small = Open("small");
    EXPECT_STREQ(EngineFileReadBytes(2), "ab");
    EXPECT_STREQ(EngineFileReadBytes(0), "c");  // at least one byte
    EXPECT_EQ(EngineFileReadBytes(1), nullptr); // nothing left: no read past the end
    EngineFileClose(small, 0);
    EXPECT_EQ(EngineFileReadBytes(1), nullptr); // empty stack
}

TEST_F(EngineFileTest, StreamFilesReadLinesInPiecesAndBlocksAsCopies)
{
    FILE* f = StreamOf(std::string(5000, 'q') + "\nend\n" + "BLOCK");
    EngineFile* file = EngineFileOpenStream(f);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->lineCount, 0);
    const char* line = EngineFileReadLine();
    ASSERT_NE(line, nullptr);
    // A stream line comes in pieces of at most 3999 characters: 5001 with its LF splits into 3999
    // and 1002.
    EXPECT_EQ(std::strlen(line), 3999u);
    line = EngineFileReadLine();
    EXPECT_EQ(std::strlen(line), 1002u); // the rest of the long line with its LF
    EXPECT_STREQ(EngineFileReadLine(), "end\n");
    // Each piece counts as a line: two for the long line and one for "end\n".
    EXPECT_EQ(file->lineCount, 3);
    const uint8_t* block = EngineFileReadBlock(5, file);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "BLOCK", 5), 0);
    EngineFileFreeBlock(file, block);
    EXPECT_EQ(EngineFileReadBlock(1, file), nullptr); // short read
    EXPECT_EQ(EngineFileReadLine(), nullptr);
    EngineFileClose(file, 0);
    // Closing a stream does not go through the host's close callback.
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(EngineFileOpenStream(nullptr), nullptr);
}

TEST(EngineFileWords, GetFirstWordStopsAtSeparatorsAndAtTheBuffer)
{
    EXPECT_STREQ(GetFirstWord("mipmap 0"), "mipmap");
    EXPECT_STREQ(GetFirstWord("clamp\t1"), "clamp");
    EXPECT_STREQ(GetFirstWord("numx\r\n"), "numx");
    EXPECT_STREQ(GetFirstWord(""), "");
    const std::string longWord(5000, 'w');
    // An overlong word is cut, with the last byte of the buffer kept for the terminator.
    EXPECT_EQ(std::strlen(GetFirstWord(longWord.c_str())), size_t(kTokenBufferSize - 1));
}

TEST(EngineFileWords, ValueReaders)
{
    int32_t count = 7;
    struct BoolCase
    {
        const char* text;
        int32_t expected;
    };
    // The target is reset to 7 for each case, so a 7 afterwards shows that the text was not
    // accepted. The whole word has to match: " TRUEISH" is refused.
    for (const BoolCase c :
         {BoolCase{" TRUE", 1}, BoolCase{" 12", 12}, BoolCase{" yes", 7}, BoolCase{" false", 0},
          BoolCase{" -3", -3}, BoolCase{"", 7}, BoolCase{" TRUEISH", 7}})
    {
        count = 7;
        ParseBoolOrInt(c.text, &count);
        EXPECT_EQ(count, c.expected) << "'" << c.text << "'";
    }

    const std::string longFlag = " " + std::string(300, 't');
    struct FlagCase
    {
        const char* text;
        uint8_t expected;
    };
    // Stricter than the reader above: numbers other than 0 and 1 leave the flag at 9, even " 10",
    // which begins with a 1.
    for (const FlagCase c : {FlagCase{" true", 1}, FlagCase{" 1", 1}, FlagCase{" FALSE", 0},
                             FlagCase{" 0", 0}, FlagCase{" no", 9}, FlagCase{" truetruetrue", 9},
                             FlagCase{longFlag.c_str(), 9}, FlagCase{" 10", 9}})
    {
        uint8_t flag = 9;
        ParseFlag(c.text, &flag);
        EXPECT_EQ(flag, c.expected) << "'" << c.text << "'";
    }

    int16_t small = 5;
    ParseInt16(" 65537", &small);
    // The value keeps its low 16 bits: 65537 is 65536 + 1.
    EXPECT_EQ(small, 1);
    ParseInt16(" none", &small);
    EXPECT_EQ(small, 1);

    Vector v{9.0f, 9.0f, 9.0f};
    // Two numbers for three components: z has no text and keeps its old value.
    ParseVec3(" 1.5 -2", &v);
    EXPECT_FLOAT_EQ(v.x, 1.5f);
    EXPECT_FLOAT_EQ(v.y, -2.0f);
    EXPECT_FLOAT_EQ(v.z, 9.0f);

    float f = 4.0f;
    ParseFloat(" x", &f);
    EXPECT_FLOAT_EQ(f, 4.0f);
    ParseFloat(" 0.25", &f);
    EXPECT_FLOAT_EQ(f, 0.25f);

    char name[8] = "keep";
    ParseWord("   ", name, sizeof name);
    EXPECT_STREQ(name, "keep");
    ParseWord(" averyverylongname", name, sizeof name);
    // Seven characters and the terminator fill the 8 bytes; the blank text before left the old
    // name in place.
    EXPECT_STREQ(name, "averyve");
}

TEST_F(EngineFileTest, CountedListUntilEndlist)
{
    resources["font.txi"] = "0 0 0\n1 2 3\n0.5 0.25 1\n   endlist\n9 9 9\n";
    EngineFile* file = Open("font");
    EngineArray<Vector> list;
    // With no count on the keyword's line, entries are read until a line whose word is endlist,
    // indented or not; that line is consumed too.
    ParseCountedList("\n", list);
    ASSERT_EQ(list.count, 3);
    EXPECT_FLOAT_EQ(list[1].y, 2.0f);
    EXPECT_FLOAT_EQ(list[2].x, 0.5f);
    EXPECT_STREQ(EngineFileReadLine(), "9 9 9\n"); // the list stopped at endlist
    EngineFileClose(file, 0);
}

TEST_F(EngineFileTest, CountedListOfLines)
{
    resources["lines.txi"] = "1 1 1\n2 2 2\n3 3 3\n";
    EngineFile* file = Open("lines");
    EngineArray<Vector> list;
    // A count with nothing but a line end after it means one text line per entry, so the third
    // line stays unread.
    ParseCountedList(" 2\r\n", list);
    ASSERT_EQ(list.count, 2);
    EXPECT_FLOAT_EQ(list[1].z, 2.0f);
    EXPECT_STREQ(EngineFileReadLine(), "3 3 3\n");
    EngineFileClose(file, 0);

    EngineArray<float> floats;
    resources["floats.txi"] = "0.5\n";
    file = Open("floats");
    ParseCountedFloatList(" 3", floats);
    // The count is cut to what 4 bytes can hold; entries without a line stay 0.
    ASSERT_EQ(floats.count, 3);
    EXPECT_FLOAT_EQ(floats[0], 0.5f);
    EXPECT_FLOAT_EQ(floats[1], 0.0f);
    EngineFileClose(file, 0);
}

TEST_F(EngineFileTest, CountedListOfRawFloats)
{
    resources["raw.txi"] = Raw({1.0f, 2.0f, 3.0f, -4.0f, 5.5f, 6.0f}) + "after\n";
    EngineFile* file = Open("raw");
    EngineArray<Vector> list;
    // A further word after the count selects raw floats. Two vectors take 2 * 12 = 24 bytes, and
    // line reading resumes right behind them.
    ParseCountedList(" 2 b\n", list);
    ASSERT_EQ(list.count, 2);
    EXPECT_FLOAT_EQ(list[0].x, 1.0f);
    EXPECT_FLOAT_EQ(list[1].x, -4.0f);
    EXPECT_FLOAT_EQ(list[1].y, 5.5f);
    EXPECT_STREQ(EngineFileReadLine(), "after\n");
    EngineFileClose(file, 0);
}

TEST_F(EngineFileTest, CountsFromTheFileAreCutToWhatItHolds)
{
    // A raw list larger than the line buffer reads whole; one claiming more than the data is cut.
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += Raw({float(i), 0.0f, 0.0f});
    resources["many.txi"] = many;
    EngineFile* file = Open("many");
    EngineArray<Vector> list;
    ParseCountedList(" 1000 raw", list);
    ASSERT_EQ(list.count, 1000);
    EXPECT_FLOAT_EQ(list[999].x, 999.0f);
    EngineFileClose(file, 0);

    resources["short.txi"] = Raw({1.0f, 2.0f, 3.0f, 4.0f});
    file = Open("short");
    ParseCountedList(" 2000000000 x", list);
    // 16 bytes hold one 12-byte vector, and the 4 left over do not make another. The 1000 entries
    // of the earlier list are replaced.
    ASSERT_EQ(list.count, 1);
    EXPECT_FLOAT_EQ(list[0].z, 3.0f);
    EngineFileClose(file, 0);

    resources["neg.txi"] = "1 1 1\n";
    file = Open("neg");
    ParseCountedList(" -5", list);
    EXPECT_EQ(list.count, 0);
    // The negative count gave an empty list and left the 6 bytes of "1 1 1\n" unread, so this
    // count is cut to 6, one text entry per byte.
    ParseCountedList(" 2147483647", list);
    EXPECT_EQ(list.count, 6);
    EngineFileClose(file, 0);
}

TEST_F(EngineFileTest, RawCountedListFromAStream)
{
    EngineFile* file =
        EngineFileOpenStream(StreamOf("upperleftcoords 2 b\n" + Raw({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})));
    const char* line = EngineFileReadLine();
    ASSERT_NE(line, nullptr);
    EngineArray<float> list;
    // Skips the keyword so that the parser sees " 2 b\n"; the floats follow directly after that
    // line in the stream.
    ParseCountedFloatList(line + std::strlen("upperleftcoords"), list);
    ASSERT_EQ(list.count, 2);
    EXPECT_FLOAT_EQ(list[1], 2.0f);
    EngineFileClose(file, 0);
}
