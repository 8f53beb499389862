/*
 * Cuts a text buffer into lines and reads numbers and words from a range given by two pointers.
 * The scan routines work on a private copy of the cursor and store it back only on success, so
 * after a failed read the caller can try another type at the same place. The line cutter instead
 * changes the buffer, putting a NUL over the line end it stops at.
 */
#include "base/texttokens.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace
{

bool IsScanSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipScanSpace(const char* p, const char* end)
{
    while (p < end && IsScanSpace(*p))
        ++p;
    return p;
}

} // namespace

char* ParseNextToken(char* text, char* end, int32_t* pLength)
{
    if (!text || text >= end)
        return nullptr;
    char* p = text;
    // NUL is skipped too, because the previous call left one where its line ended.
    while (p < end && (*p == '\0' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ' '))
        ++p;
    if (p >= end)
        return nullptr;
    char* q = p;
    while (q < end && *q != '\0' && *q != '\n' && *q != '\r')
        ++q;
    // A last line that runs up to `end` gets no terminator, so its reader must go by the length.
    if (q < end)
        *q = '\0';
    if (pLength)
        *pLength = static_cast<int32_t>(q - p);
    return p;
}

bool ScanInt(const char*& p, const char* end, int32_t& value)
{
    const char* s = SkipScanSpace(p, end);
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-'))
    {
        negative = *s == '-';
        ++s;
    }
    if (s >= end || *s < '0' || *s > '9')
        return false;
    uint64_t magnitude = 0;
    auto [next, error] = std::from_chars(s, end, magnitude);
    // On overflow from_chars leaves the value alone but still moves past all the digits, so the
    // largest magnitude is put in for the clamp below.
    if (error == std::errc::result_out_of_range)
        magnitude = UINT64_MAX;
    // The negative side reaches one further: -2147483649 clamps to -2147483648, and negating in 64
    // bits keeps that from overflowing.
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    if (magnitude > limit)
        magnitude = limit;
    value =
        negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    p = next;
    return true;
}

bool ScanFloat(const char*& p, const char* end, float& value)
{
    const char* s = SkipScanSpace(p, end);
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-'))
    {
        negative = *s == '-';
        ++s;
    }
    // from_chars takes no sign of its own here, so "+-1" is refused as scanf refuses it.
    if (s >= end || *s == '+' || *s == '-')
        return false;
    float parsed = 0.0f;
    auto [next, error] = std::from_chars(s, end, parsed, std::chars_format::general);
    if (next == s)
        return false;
    if (error == std::errc::result_out_of_range)
    {
        // Too large or too small for a float: scanf gives infinity or zero.
        double wide = 0.0;
        // Reading again as a double tells the two apart: 1e39 is above 1 and gives infinity, 1e-50
        // gives zero.
        auto wideResult = std::from_chars(s, next, wide, std::chars_format::general);
        bool huge = false;
        if (wideResult.ec == std::errc())
            huge = wide > 1.0;
        else
        {
            huge = true;
            // Past the range of double as well, a negative exponent such as in 1e-400 means zero.
            for (const char* c = s; c + 1 < next; ++c)
                if ((*c == 'e' || *c == 'E') && c[1] == '-')
                    huge = false;
        }
        parsed = huge ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    value = negative ? -parsed : parsed;
    p = next;
    return true;
}

bool ScanWord(const char*& p, const char* end, const char** pWord, size_t* pLength)
{
    const char* s = SkipScanSpace(p, end);
    const char* e = s;
    while (e < end && *e != '\0' && !IsScanSpace(*e))
        ++e;
    if (e == s)
        return false;
    *pWord = s;
    *pLength = size_t(e - s);
    p = e;
    return true;
}
