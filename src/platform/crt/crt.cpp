/*
 * Implements a random generator, bounded formatting, ASCII case handling and number conversion on
 * top of the standard library. Variants share one body: _snprintf forwards to _vsnprintf, stricmp
 * to strnicmp and FloatToInt to DoubleToInt. The state kept between calls is the generator's and a
 * locale handle made on first use.
 */
#include "platform/crt/crt.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>

namespace crt
{

namespace
{
std::atomic<uint32_t> g_randomState{1};
} // namespace

void srand(unsigned seed)
{
    g_randomState.store(seed, std::memory_order_relaxed);
}

int rand()
{
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on. From the initial
    // state 1 the new state is 2745024, and 2745024 >> 16 gives 41 as the first number.
    uint32_t state = g_randomState.load(std::memory_order_relaxed) * 214013u + 2531011u;
    g_randomState.store(state, std::memory_order_relaxed);
    return int((state >> 16) & 0x7FFF);
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args)
{
    va_list copy;
    // The first vsnprintf uses up args, so the second pass below needs its own copy; every return
    // path ends it.
    va_copy(copy, args);
    int needed = std::vsnprintf(count ? buffer : nullptr, count, format, args);
    if (needed < 0)
    {
        va_end(copy);
        return -1;
    }
    if (size_t(needed) < count)
    {
        va_end(copy);
        return needed; // fitted with its terminator
    }
    // Did not fit with a terminator: the buffer receives the first `count` characters unterminated.
    if (count > 0)
    {
        // vsnprintf spends its last place on a terminator, so the text is formatted whole
        // elsewhere and then cut: "abcd" with count 4 fills the buffer and returns 4, while count
        // 3 leaves "abc" and returns -1.
        std::unique_ptr<char[]> whole(new char[size_t(needed) + 1]);
        std::vsnprintf(whole.get(), size_t(needed) + 1, format, copy);
        std::memcpy(buffer, whole.get(), count);
    }
    va_end(copy);
    return size_t(needed) == count ? needed : -1;
}

int _snprintf(char* buffer, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

int tolower_ascii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int toupper_ascii(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int stricmp(const char* a, const char* b)
{
    return strnicmp(a, b, size_t(-1));
}

int strnicmp(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        // Going through unsigned char orders bytes above 0x7F after ASCII instead of before it.
        int x = tolower_ascii(static_cast<unsigned char>(a[i]));
        int y = tolower_ascii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x - y;
        // x equals y here, so zero means both strings ended together.
        if (x == 0)
            break;
    }
    return 0;
}

char* strlwr(char* text)
{
    if (text)
        for (char* at = text; *at; at++)
            *at = char(tolower_ascii(static_cast<unsigned char>(*at)));
    return text;
}

char* strupr(char* text)
{
    if (text)
        for (char* at = text; *at; at++)
            *at = char(toupper_ascii(static_cast<unsigned char>(*at)));
    return text;
}

int32_t FloatToInt(float value)
{
    return DoubleToInt(double(value));
}

int32_t DoubleToInt(double value)
{
    // The x86 conversion answers the "integer indefinite" value for NaN and anything out of range.
    if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0)
        return INT32_MIN;
    // Values between -2147483649 and -2147483648 also reach this cast, since truncation toward
    // zero brings them back into range.
    return int32_t(value);
}

int atoi(const char* text)
{
    if (!text)
        return 0;
    const char* at = text;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r'))
        at++;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';
    // Wider than the result, so the loop can hold 2147483648, one past INT32_MAX: "-2147483648"
    // then comes out exact, while the same digits without the sign are clamped to 2147483647.
    int64_t value = 0;
    while (*at >= '0' && *at <= '9')
    {
        value = value * 10 + (*at++ - '0');
        if (value > int64_t(INT32_MAX) + 1)
            break; // saturated below; further digits change nothing
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int(value);
}

// The "C" locale, made once; null when it cannot be made (the process locale is used then).
static locale_t CLocale()
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return cLocale;
}

double atof(const char* text)
{
    if (!text)
        return 0.0;
    return CLocale() ? strtod_l(text, nullptr, CLocale()) : std::strtod(text, nullptr);
}

float atof_float(const char* text)
{
    if (!text)
        return 0.0f;
    return CLocale() ? strtof_l(text, nullptr, CLocale()) : std::strtof(text, nullptr);
}

} // namespace crt
