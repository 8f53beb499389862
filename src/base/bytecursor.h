// CByteReader and CByteWriter: the one little-endian byte cursor of every binary reader and writer.
//
// Every file format of the game stores its integers little-endian and its floats as IEEE-754 bits in the
// same byte order, field by field; these classes are the only code that turns bytes into values and back,
// so no format carries its own helpers and every read is bounded the same way.
//
// Reader contract:
//   - A reader views `size` bytes it does not own (they must outlive it) and never touches a byte outside
//     them. A null pointer is an empty view.
//   - Each read takes its bytes at the position and moves past them. A read that does not fit in what
//     remains takes nothing: it gives 0 (zeros into a buffer, an empty string, a null span), moves the
//     position to the end and sets the failure flag. A read of 0 bytes always fits.
//   - The failure flag is sticky: nothing clears it. A parser reads a whole record, then checks Failed()
//     once and drops what it read when it is set. Seeking back after a failure is allowed; the values read
//     then are real, the flag stays set.
//   - Seek past the end fails the same way (the position goes to the end); seeking to the end is fine.
//   - A sub-reader views a part of the bytes with its own position and flag: Sub() takes the next n bytes
//     (a failed read of the parent when they are not there), SubAt() any part without moving (a failed,
//     empty reader when the part is not inside).
// Writer contract:
//   - A writer appends to a byte vector it does not own, in the same encoding, and can patch a value
//     already written at an offset. A patch that does not fit inside the bytes written so far changes
//     nothing and answers false.
//
// Both are header-only, without virtuals, so a read compiles to one bounds compare and one load.
// LoadU32() and friends are the unchecked loads and stores under them, for code that has already checked
// a whole record against its buffer and reads or edits it in place (the GFF sections, a fixed-size header
// read whole, a table whose extent was checked).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bytecursor
{

template <typename T> inline T FromLittle(T value)
{
    if constexpr (std::endian::native == std::endian::big && sizeof(T) == 2)
        return T(__builtin_bswap16(value));
    else if constexpr (std::endian::native == std::endian::big && sizeof(T) == 4)
        return T(__builtin_bswap32(value));
    else if constexpr (std::endian::native == std::endian::big && sizeof(T) == 8)
        return T(__builtin_bswap64(value));
    else
        return value;
}

// Unchecked loads and stores: `p` must hold the value's bytes.
template <typename T> inline T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return FromLittle(value);
}
template <typename T> inline void Store(uint8_t* p, T value)
{
    value = FromLittle(value);
    std::memcpy(p, &value, sizeof(T));
}

inline uint16_t LoadU16(const uint8_t* p)
{
    return Load<uint16_t>(p);
}
inline uint32_t LoadU32(const uint8_t* p)
{
    return Load<uint32_t>(p);
}
inline uint64_t LoadU64(const uint8_t* p)
{
    return Load<uint64_t>(p);
}
inline float LoadF32(const uint8_t* p)
{
    return std::bit_cast<float>(LoadU32(p));
}
inline double LoadF64(const uint8_t* p)
{
    return std::bit_cast<double>(LoadU64(p));
}
inline void StoreU16(uint8_t* p, uint16_t value)
{
    Store(p, value);
}
inline void StoreU32(uint8_t* p, uint32_t value)
{
    Store(p, value);
}
inline void StoreU64(uint8_t* p, uint64_t value)
{
    Store(p, value);
}
inline void StoreF32(uint8_t* p, float value)
{
    StoreU32(p, std::bit_cast<uint32_t>(value));
}

} // namespace bytecursor

// A bounded little-endian reader over bytes it borrows (see the contract above).
class CByteReader
{
public:
    CByteReader() = default;
    CByteReader(const void* data, size_t size)
        : m_pData(static_cast<const uint8_t*>(data)), m_nSize(data ? size : 0)
    {
    }
    CByteReader(std::span<const uint8_t> bytes) : CByteReader(bytes.data(), bytes.size()) {}

    uint8_t ReadU8() { return Read<uint8_t>(); }
    uint16_t ReadU16() { return Read<uint16_t>(); }
    uint32_t ReadU32() { return Read<uint32_t>(); }
    uint64_t ReadU64() { return Read<uint64_t>(); }
    int8_t ReadI8() { return int8_t(Read<uint8_t>()); }
    int16_t ReadI16() { return int16_t(Read<uint16_t>()); }
    int32_t ReadI32() { return int32_t(Read<uint32_t>()); }
    float ReadF32() { return std::bit_cast<float>(Read<uint32_t>()); }
    double ReadF64() { return std::bit_cast<double>(Read<uint64_t>()); }

    // The next n bytes in place (null when they are not all there).
    const uint8_t* ReadSpan(size_t n)
    {
        if (!Fits(n))
        {
            Fail();
            return nullptr;
        }
        const uint8_t* at = m_pData + m_nPos;
        m_nPos += n;
        return at;
    }
    // Copies the next n bytes; on failure `dest` gets n zeros.
    bool ReadBytes(void* dest, size_t n)
    {
        const uint8_t* at = ReadSpan(n);
        if (n)
            at ? std::memcpy(dest, at, n) : std::memset(dest, 0, n);
        return at != nullptr;
    }
    // The next n bytes as they stand, zeros included.
    std::string ReadString(size_t n)
    {
        const uint8_t* at = ReadSpan(n);
        return at ? std::string(reinterpret_cast<const char*>(at), n) : std::string();
    }
    // A field of n bytes holding a zero-padded text: the bytes before the first zero.
    std::string ReadPaddedString(size_t n)
    {
        const uint8_t* at = ReadSpan(n);
        if (!at)
            return std::string();
        const char* text = reinterpret_cast<const char*>(at);
        return std::string(text, strnlen(text, n));
    }
    bool Skip(size_t n) { return ReadSpan(n) != nullptr; }

    // The next n bytes as a reader of their own; the parent moves past them.
    CByteReader Sub(size_t n)
    {
        const uint8_t* at = ReadSpan(n);
        return at ? CByteReader(at, n) : FailedEmpty();
    }
    // The bytes [offset, offset + n) as a reader of their own; this reader does not move.
    CByteReader SubAt(size_t offset, size_t n) const
    {
        if (offset > m_nSize || n > m_nSize - offset)
            return FailedEmpty();
        return CByteReader(m_pData + offset, n);
    }

    bool Seek(size_t position)
    {
        if (position > m_nSize)
        {
            Fail();
            return false;
        }
        m_nPos = position;
        return true;
    }
    size_t Tell() const { return m_nPos; }
    size_t Remaining() const { return m_nSize - m_nPos; }
    size_t Size() const { return m_nSize; }
    const uint8_t* Data() const { return m_pData; }
    // True once any read or seek has run past the end; it stays set.
    bool Failed() const { return m_bFailed; }

private:
    bool Fits(size_t n) const { return n <= m_nSize - m_nPos; }
    void Fail()
    {
        m_nPos = m_nSize;
        m_bFailed = true;
    }
    static CByteReader FailedEmpty()
    {
        CByteReader reader;
        reader.m_bFailed = true;
        return reader;
    }
    template <typename T> T Read()
    {
        if (!Fits(sizeof(T)))
        {
            Fail();
            return 0;
        }
        const T value = bytecursor::Load<T>(m_pData + m_nPos);
        m_nPos += sizeof(T);
        return value;
    }

    const uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
    // Always at most m_nSize.
    size_t m_nPos = 0;
    bool m_bFailed = false;
};

// A little-endian appender to a byte vector it borrows, with patches of what it already holds.
class CByteWriter
{
public:
    explicit CByteWriter(std::vector<uint8_t>& buffer) : m_Buffer(buffer) {}

    CByteWriter& WriteU8(uint8_t value) { return Write(value); }
    CByteWriter& WriteU16(uint16_t value) { return Write(value); }
    CByteWriter& WriteU32(uint32_t value) { return Write(value); }
    CByteWriter& WriteU64(uint64_t value) { return Write(value); }
    CByteWriter& WriteI8(int8_t value) { return Write(uint8_t(value)); }
    CByteWriter& WriteI16(int16_t value) { return Write(uint16_t(value)); }
    CByteWriter& WriteI32(int32_t value) { return Write(uint32_t(value)); }
    CByteWriter& WriteF32(float value) { return Write(std::bit_cast<uint32_t>(value)); }
    CByteWriter& WriteF64(double value) { return Write(std::bit_cast<uint64_t>(value)); }
    CByteWriter& WriteBytes(const void* data, size_t n)
    {
        // resize + memcpy rather than a range insert: GCC 12 reports false bounds warnings on the
        // inlined insert at -O2.
        if (n)
        {
            const size_t at = m_Buffer.size();
            m_Buffer.resize(at + n);
            std::memcpy(m_Buffer.data() + at, data, n);
        }
        return *this;
    }
    // The text's bytes, without a terminator.
    CByteWriter& WriteString(std::string_view text) { return WriteBytes(text.data(), text.size()); }
    // A field of n bytes: the text cut to n, then zeros.
    CByteWriter& WritePaddedString(std::string_view text, size_t n)
    {
        const size_t at = m_Buffer.size();
        m_Buffer.resize(at + n, 0);
        PatchPaddedString(at, text, n);
        return *this;
    }
    CByteWriter& WriteZeros(size_t n)
    {
        m_Buffer.resize(m_Buffer.size() + n, 0);
        return *this;
    }

    // Overwrites a value written before; false (nothing changed) when it does not fit in the bytes so far.
    bool PatchU8(size_t offset, uint8_t value) { return Patch(offset, value); }
    bool PatchU16(size_t offset, uint16_t value) { return Patch(offset, value); }
    bool PatchU32(size_t offset, uint32_t value) { return Patch(offset, value); }
    bool PatchF32(size_t offset, float value) { return Patch(offset, std::bit_cast<uint32_t>(value)); }
    bool PatchPaddedString(size_t offset, std::string_view text, size_t n)
    {
        if (offset > m_Buffer.size() || n > m_Buffer.size() - offset)
            return false;
        const size_t copy = text.size() < n ? text.size() : n;
        std::memcpy(m_Buffer.data() + offset, text.data(), copy);
        std::memset(m_Buffer.data() + offset + copy, 0, n - copy);
        return true;
    }

    // Bytes written so far: the offset of the next value.
    size_t Tell() const { return m_Buffer.size(); }
    std::vector<uint8_t>& Buffer() { return m_Buffer; }

private:
    template <typename T> CByteWriter& Write(T value)
    {
        const size_t at = m_Buffer.size();
        m_Buffer.resize(at + sizeof(T));
        bytecursor::Store(m_Buffer.data() + at, value);
        return *this;
    }
    template <typename T> bool Patch(size_t offset, T value)
    {
        if (offset > m_Buffer.size() || sizeof(T) > m_Buffer.size() - offset)
            return false;
        bytecursor::Store(m_Buffer.data() + offset, value);
        return true;
    }

    std::vector<uint8_t>& m_Buffer;
};
