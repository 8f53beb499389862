/*
 * Turns UTF-8 into UTF-16 in one pass: the decoder hands over one code point at a time and the
 * converter stores it as one or two units. A malformed sequence or a lack of room empties the
 * output and answers 0, so a caller is not left with half a text.
 */
#include "base/textconvert.h"

#include <cstdint>

namespace
{
// The code point that starts at `p`, advancing it; false for a malformed or overlong sequence, a
// surrogate or a value above U+10FFFF.
bool DecodeUtf8(const unsigned char*& p, uint32_t& codePoint)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
    {
        codePoint = lead;
        return true;
    }
    int extra;
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    }
    else
    {
        return false;
    }
    for (int i = 0; i < extra; ++i)
    {
        if ((*p & 0xC0) != 0x80)
            return false; // also stops at the terminator
        codePoint = (codePoint << 6) | (*p++ & 0x3F);
    }
    // The minimum refuses overlong forms: the bytes C0 80 decode to 0, below the 0x80 that a
    // two-byte sequence must reach.
    return codePoint >= minimum && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}
} // namespace

size_t Utf8ToUtf16(const char* text, char16_t* out, size_t capacity)
{
    // Without room for even the terminator, `out` must stay untouched.
    if (!out || capacity == 0)
        return 0;
    out[0] = u'\0';
    if (!text)
        return 0;
    size_t written = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        uint32_t codePoint;
        if (!DecodeUtf8(p, codePoint))
        {
            out[0] = u'\0';
            return 0;
        }
        const size_t units = codePoint >= 0x10000 ? 2 : 1;
        // Room for the units and the terminator.
        if (written + units + 1 > capacity)
        {
            out[0] = u'\0';
            return 0;
        }
        if (units == 2)
        {
            // A surrogate pair carries 20 bits: U+1F600 less 0x10000 is 0xF600, which splits into
            // 0xD83D and 0xDE00.
            codePoint -= 0x10000;
            out[written++] = char16_t(0xD800 + (codePoint >> 10));
            out[written++] = char16_t(0xDC00 + (codePoint & 0x3FF));
        }
        else
        {
            out[written++] = char16_t(codePoint);
        }
    }
    out[written++] = u'\0';
    return written;
}
