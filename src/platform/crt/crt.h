// The behaviours of the original C run-time library that the game relies on and that glibc does
// differently: the 15-bit random generator, a bounded format that fails instead of reporting the length
// it needed, ASCII case functions, and x86 float-to-int conversion of values out of range.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace crt
{
constexpr int RAND_MAX_MSVC = 0x7FFF;

// seed × 214013 + 2531011, result bits 16 to 30. The state is process-wide.
void srand(unsigned seed);
int rand();

// Formats at most `count` characters. Returns the number of characters written, or -1 when the output
// (without terminator) does not fit in `count` characters; the buffer is terminated only when there was
// room for the terminator.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _snprintf(char* buffer, size_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ASCII-only case handling, independent of the locale.
int stricmp(const char* a, const char* b);
int strnicmp(const char* a, const char* b, size_t count);
char* strlwr(char* text);
char* strupr(char* text);
int tolower_ascii(int c);
int toupper_ascii(int c);

// Truncating conversion with the x86 result for NaN and values outside the int32 range (0x80000000).
int32_t FloatToInt(float value);
int32_t DoubleToInt(double value);

// atoi/atof in the "C" locale whatever the process locale is.
int atoi(const char* text);
double atof(const char* text);
// strtof of the text's start in the "C" locale whatever the process locale is; 0 when it is no number.
float atof_float(const char* text);
} // namespace crt
