/*
 * Checks the byte reader and writer against small in-memory buffers, mostly through tables of
 * cases. The reader tests build a buffer, run reads over it and compare both the value and the
 * cursor state: position, bytes left and the failed flag. A failed read gives zero or empty, moves
 * the cursor to the end and sets a flag that later good reads don't clear. The writer tests append
 * to a vector, then read it back with the reader or compare its raw bytes, so the two classes have
 * to agree on layout.
 */
#include "base/bytecursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// 0x01 0x02 ... 0x10: a little-endian value read at 0 shows which bytes it took and in what order.
Bytes Counting(size_t n)
{
    // With n of 0 the vector is empty, which gives the truncation test its zero-length input.
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i + 1);
    return bytes;
}

// One read of each kind, its width, and what it gives over Counting(width) (as 64 bits).
struct ReadCase
{
    const char* name;
    size_t width;
    // Turns the result into 64 bits so that one comparison serves integers, floats, strings and
    // spans alike; floats are passed on as their bit pattern.
    std::function<uint64_t(CByteReader&)> read;
    uint64_t expected;
};

// Packs bytes into an integer, lowest byte first, so {1, 2, 3} gives 0x030201. n must not exceed
// 8, since a shift by 64 or more is undefined. A null pointer gives 0, which lets a failed
// ReadSpan look like a failed numeric read.
uint64_t FirstBytes(const uint8_t* at, size_t n)
{
    uint64_t value = 0;
    for (size_t i = 0; i < n && at; ++i)
        value |= uint64_t(at[i]) << (8 * i);
    return value;
}

const std::vector<ReadCase>& ReadCases()
{
    // The bytes of Counting stay below 0x80 at these widths, so the signed reads widen to 64 bits
    // without sign extension and can share the unsigned expectations.
    static const std::vector<ReadCase> cases = {
        {"u8", 1, [](CByteReader& r) { return uint64_t(r.ReadU8()); }, 0x01},
        {"u16", 2, [](CByteReader& r) { return uint64_t(r.ReadU16()); }, 0x0201},
        {"u32", 4, [](CByteReader& r) { return uint64_t(r.ReadU32()); }, 0x04030201},
        {"u64", 8, [](CByteReader& r) { return r.ReadU64(); }, 0x0807060504030201ull},
        {"i8", 1, [](CByteReader& r) { return uint64_t(r.ReadI8()); }, 0x01},
        {"i16", 2, [](CByteReader& r) { return uint64_t(r.ReadI16()); }, 0x0201},
        {"i32", 4, [](CByteReader& r) { return uint64_t(r.ReadI32()); }, 0x04030201},
        {"f32", 4, [](CByteReader& r) { return uint64_t(std::bit_cast<uint32_t>(r.ReadF32())); }, 0x04030201},
        {"f64", 8, [](CByteReader& r) { return std::bit_cast<uint64_t>(r.ReadF64()); },
         0x0807060504030201ull},
        {"bytes", 5,
         [](CByteReader& r)
         {
             // The filler makes an untouched output visible: the truncated cases expect 0, so a
             // short ReadBytes has to clear all five bytes, not just leave them or copy the few
             // available.
             uint8_t out[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
             r.ReadBytes(out, sizeof(out));
             return FirstBytes(out, sizeof(out));
         },
         0x0504030201ull},
        {"string", 3,
         [](CByteReader& r)
         {
             const std::string s = r.ReadString(3);
             return FirstBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
         },
         0x030201},
        {"span", 6, [](CByteReader& r) { return FirstBytes(r.ReadSpan(6), 6); }, 0x060504030201ull},
        {"skip", 7, [](CByteReader& r) { return uint64_t(r.Skip(7)); }, 1},
        {"sub", 3,
         [](CByteReader& r)
         {
             CByteReader sub = r.Sub(3);
             // A failed part is mapped to 0 explicitly, the value the truncation test expects from
             // every failed read.
             return sub.Failed() ? 0 : FirstBytes(sub.Data(), sub.Size());
         },
         0x030201},
    };
    return cases;
}

TEST(ByteReader, EveryReadAtEveryTruncationLengthFailsWithoutReadingOutside)
{
    for (const ReadCase& c : ReadCases())
    {
        // The upper bound is inclusive: the last pass has exactly enough bytes and must succeed,
        // and every shorter one must fail. For u32 over 3 bytes that means value 0, the failed
        // flag set, Tell 3 and Remaining 0.
        for (size_t length = 0; length <= c.width; ++length)
        {
            SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(length) + " bytes");
            // An exact-size heap block: ASan reports any byte read past it.
            const Bytes bytes = Counting(length);
            CByteReader reader(bytes.data(), bytes.size());
            const uint64_t value = c.read(reader);
            if (length == c.width)
            {
                EXPECT_EQ(value, c.expected);
                EXPECT_FALSE(reader.Failed());
            }
            else
            {
                EXPECT_EQ(value, 0u);
                EXPECT_TRUE(reader.Failed());
            }
            // Success or failure, the cursor ends at the end of these bytes.
            EXPECT_EQ(reader.Tell(), length);
            EXPECT_EQ(reader.Remaining(), 0u);
        }
    }
}

TEST(ByteReader, ValuesAreLittleEndianAndSignedReadsKeepTheirSign)
{
    // In read order: FF is -1, FE FF is 0xFFFE or -2, 00 00 80 BF is 0xBF800000 or -1.0f, and 78
    // 56 34 12 is 0x12345678.
    const Bytes bytes = {0xFF, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0xBF, 0x78, 0x56, 0x34, 0x12};
    CByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadI8(), -1);
    EXPECT_EQ(reader.ReadI16(), -2);
    EXPECT_EQ(reader.ReadF32(), -1.0f);
    EXPECT_EQ(reader.ReadU32(), 0x12345678u);
    EXPECT_FALSE(reader.Failed());
}

TEST(ByteReader, FailureIsStickyAcrossSeeksAndLaterGoodReads)
{
    const Bytes bytes = Counting(4);
    CByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadU16(), 0x0201);
    // Two bytes are left and four are wanted, so the read fails and the cursor jumps from 2 to 4.
    EXPECT_EQ(reader.ReadU32(), 0u);
    EXPECT_TRUE(reader.Failed());
    // Still at the end: a read that would have fitted from the old position fails too.
    EXPECT_EQ(reader.ReadU16(), 0u);
    // Seek reports only its own success, so it returns true on a reader that has already failed.
    // Reads then give real values again while Failed stays true, which lets a caller check once
    // after a whole run of reads.
    ASSERT_TRUE(reader.Seek(0));
    EXPECT_EQ(reader.ReadU32(), 0x04030201u);
    EXPECT_TRUE(reader.Failed());
}

TEST(ByteReader, SeekTellAndRemaining)
{
    const Bytes bytes = Counting(8);
    struct Case
    {
        size_t seek;
        bool ok;
        // Seeking to 8, the size, is valid and leaves nothing to read. Seeking beyond it fails and
        // also lands on 8.
        size_t tell;
    } cases[] = {{0, true, 0},
                 {5, true, 5},
                 {8, true, 8},
                 {9, false, 8},
                 {std::numeric_limits<size_t>::max(), false, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seek);
        // A fresh reader for each case, because a sticky failure would carry over into the next
        // one.
        CByteReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(reader.Seek(c.seek), c.ok);
        EXPECT_EQ(reader.Failed(), !c.ok);
        EXPECT_EQ(reader.Tell(), c.tell);
        EXPECT_EQ(reader.Remaining(), 8 - c.tell);
    }
    CByteReader reader(bytes.data(), bytes.size());
    reader.Seek(6);
    EXPECT_EQ(reader.ReadU16(), 0x0807);
    EXPECT_EQ(reader.ReadU8(), 0u);
    EXPECT_TRUE(reader.Failed());
}

TEST(ByteReader, SubReadersAreBoundedByTheirPart)
{
    const Bytes bytes = Counting(10);
    CByteReader reader(bytes.data(), bytes.size());
    reader.Skip(2);
    CByteReader sub = reader.Sub(4);
    // Skip(2) and Sub(4) move the parent to 6, and the part covers the bytes 03 to 06. Four bytes
    // then remain, one too few for the Sub(5) below.
    EXPECT_EQ(reader.Tell(), 6u);
    EXPECT_EQ(sub.Size(), 4u);
    EXPECT_EQ(sub.ReadU32(), 0x06050403u);
    // The part ends where it was cut, though the parent holds more; the parent does not fail.
    EXPECT_EQ(sub.ReadU8(), 0u);
    EXPECT_TRUE(sub.Failed());
    EXPECT_FALSE(reader.Failed());

    // More than remains: the parent fails and the part is empty and failed.
    CByteReader tooLong = reader.Sub(5);
    EXPECT_TRUE(reader.Failed());
    EXPECT_TRUE(tooLong.Failed());
    EXPECT_EQ(tooLong.Size(), 0u);

    struct Case
    {
        // An empty part may start at the end (10) but not beyond it (11). The last two cases guard
        // against wrap-around: 1 plus the maximum is 0, and the maximum plus 2 is 1, so a plain
        // offset + size <= 10 test would accept both.
        size_t offset, size;
        bool ok;
    } cases[] = {{0, 10, true},
                 {10, 0, true},
                 {7, 3, true},
                 {7, 4, false},
                 {11, 0, false},
                 {1, std::numeric_limits<size_t>::max(), false},
                 {std::numeric_limits<size_t>::max(), 2, false}};
    // SubAt works on a const reader and records failure only in the part it returns, so one reader
    // can serve all the cases.
    const CByteReader whole(bytes.data(), bytes.size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
        CByteReader part = whole.SubAt(c.offset, c.size);
        EXPECT_EQ(part.Failed(), !c.ok);
        EXPECT_EQ(part.Size(), c.ok ? c.size : 0u);
        // An empty part has no first byte, and for offset 10 bytes[c.offset] would itself be out
        // of range.
        if (c.ok && c.size)
        {
            EXPECT_EQ(part.ReadU8(), bytes[c.offset]);
        }
    }
    EXPECT_FALSE(whole.Failed());
}

TEST(ByteReader, NullDataIsAnEmptyView)
{
    // The stated size of 16 is dropped when the pointer is null, so the first read fails instead
    // of dereferencing it.
    CByteReader reader(nullptr, 16);
    EXPECT_EQ(reader.Size(), 0u);
    EXPECT_EQ(reader.ReadU8(), 0u);
    EXPECT_TRUE(reader.Failed());
}

TEST(ByteReader, PaddedStringStopsAtTheFirstZeroOrTheFieldEnd)
{
    // The first field stops at its zero but still consumes all four bytes; otherwise the second
    // read would start at 'x'. The second field has no zero and is returned whole.
    const Bytes bytes = {'a', 'b', 0, 'x', 'c', 'd', 'e', 'f'};
    CByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadPaddedString(4), "ab");
    EXPECT_EQ(reader.ReadPaddedString(4), "cdef");
    EXPECT_EQ(reader.ReadPaddedString(1), "");
    EXPECT_TRUE(reader.Failed());
}

TEST(ByteWriter, AppendsWhatTheReaderReadsBack)
{
    // The existing byte shows that the writer appends rather than overwrites, and that Tell counts
    // what was there before.
    Bytes buffer = {0xAA};
    CByteWriter writer(buffer);
    writer.WriteU8(1).WriteU16(0x0302).WriteU32(0x07060504).WriteU64(0x0F0E0D0C0B0A0908ull);
    writer.WriteI8(-1).WriteI16(-2).WriteI32(-3).WriteF32(1.5f).WriteF64(-0.25);
    // A padded string fills its field exactly: "toolongname" is cut to "tool" with no terminator,
    // and "ab" becomes "ab" and two zeros.
    writer.WriteString("hi").WritePaddedString("toolongname", 4).WritePaddedString("ab", 4).WriteZeros(2);
    const uint8_t raw[3] = {9, 8, 7};
    writer.WriteBytes(raw, 3);
    EXPECT_EQ(writer.Tell(), buffer.size());

    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), (Bytes{0xAA, 1, 2, 3, 4, 5, 6, 7}));
    CByteReader reader(buffer.data(), buffer.size());
    reader.Skip(1);
    EXPECT_EQ(reader.ReadU8(), 1u);
    EXPECT_EQ(reader.ReadU16(), 0x0302u);
    EXPECT_EQ(reader.ReadU32(), 0x07060504u);
    EXPECT_EQ(reader.ReadU64(), 0x0F0E0D0C0B0A0908ull);
    EXPECT_EQ(reader.ReadI8(), -1);
    EXPECT_EQ(reader.ReadI16(), -2);
    EXPECT_EQ(reader.ReadI32(), -3);
    EXPECT_EQ(reader.ReadF32(), 1.5f);
    EXPECT_EQ(reader.ReadF64(), -0.25);
    EXPECT_EQ(reader.ReadString(2), "hi");
    EXPECT_EQ(reader.ReadString(4), "tool");
    // ReadString keeps zero bytes, unlike ReadPaddedString, so the expected string needs an
    // explicit length.
    EXPECT_EQ(reader.ReadString(4), std::string("ab\0\0", 4));
    EXPECT_EQ(reader.ReadU16(), 0u);
    uint8_t back[3];
    EXPECT_TRUE(reader.ReadBytes(back, 3));
    EXPECT_EQ(back[2], 7);
    // Nothing left over means no write added extra bytes, such as a terminator after "hi".
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_FALSE(reader.Failed());
}

TEST(ByteWriter, PatchesOnlyInsideTheBytesWritten)
{
    struct Case
    {
        const char* name;
        std::function<bool(CByteWriter&)> patch;
        bool ok;
        // The whole buffer afterwards, so a refused patch is also shown to have written nothing,
        // not even the part that would have fitted.
        Bytes after;
    } cases[] = {
        {"u32 at the start",
         [](CByteWriter& w) { return w.PatchU32(0, 0x44332211); },
         true,
         {0x11, 0x22, 0x33, 0x44, 0, 0}},
        {"u32 ending at the end",
         [](CByteWriter& w) { return w.PatchU32(2, 0x44332211); },
         true,
         {0, 0, 0x11, 0x22, 0x33, 0x44}},
        {"u32 one byte past the end",
         [](CByteWriter& w) { return w.PatchU32(3, 0x44332211); },
         false,
         {0, 0, 0, 0, 0, 0}},
        {"u16 at the last byte",
         [](CByteWriter& w) { return w.PatchU16(5, 0x2211); },
         false,
         {0, 0, 0, 0, 0, 0}},
        {"u16 far past the end",
         [](CByteWriter& w) { return w.PatchU16(std::numeric_limits<size_t>::max(), 1); },
         false,
         {0, 0, 0, 0, 0, 0}},
        {"u8 at the last byte",
         [](CByteWriter& w) { return w.PatchU8(5, 0x7F); },
         true,
         {0, 0, 0, 0, 0, 0x7F}},
        {"f32", [](CByteWriter& w) { return w.PatchF32(1, -1.0f); }, true, {0, 0x00, 0x00, 0x80, 0xBF, 0}},
        {"padded string",
         [](CByteWriter& w) { return w.PatchPaddedString(1, "abcdef", 3); },
         true,
         {0, 'a', 'b', 'c', 0, 0}},
        {"padded string past the end",
         [](CByteWriter& w) { return w.PatchPaddedString(4, "ab", 3); },
         false,
         {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes buffer;
        CByteWriter writer(buffer);
        // Patches can only cover bytes already written, here offsets 0 to 5. A u32 at 2 ends
        // exactly at 6 and is accepted; at 3 it would end at 7. The padded string at 4 is refused
        // because its field of 3 ends at 7, though the two letters alone would fit.
        writer.WriteZeros(6);
        EXPECT_EQ(c.patch(writer), c.ok);
        EXPECT_EQ(buffer, c.after);
    }
}

} // namespace
