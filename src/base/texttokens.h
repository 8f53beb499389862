// Line tokens and bounded number scanning for the engine's small text formats (lip-sync text, walk
// meshes, layouts). Every routine stays inside [text, end): resource bodies carry no terminator.
#pragma once

#include <cstddef>
#include <cstdint>

// The next line of [text, end): skips NUL, tab, LF, CR and blanks; null when nothing is left. The token
// runs to the first NUL, LF or CR (blanks and tabs inside belong to it); that character is overwritten
// with a NUL when it lies before `end`, and the token's length goes to *pLength. The next call starts at
// token + length.
char* ParseNextToken(char* text, char* end, int32_t* pLength);

// sscanf-like conversions over [p, end): each skips leading white space (blank, tab, LF, VT, FF, CR),
// reads one item and moves p past it; false (p unchanged) when no item is there.
// "%d": optional sign and decimal digits; values beyond int32 are clamped.
bool ScanInt(const char*& p, const char* end, int32_t& value);
// "%f": optional sign, decimal number with exponent, "inf" or "nan".
bool ScanFloat(const char*& p, const char* end, float& value);
// "%s": a run of non-white-space characters; *pWord points into the text.
bool ScanWord(const char*& p, const char* end, const char** pWord, size_t* pLength);
