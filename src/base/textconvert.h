// Conversion between the program's UTF-8 texts and the UTF-16 texts of save-slot names.
#pragma once

#include <cstddef>

// Converts NUL-terminated UTF-8 into UTF-16 with its terminator, into at most `capacity` code units.
// Answers the units written including the terminator; 0 (and an empty `out` when capacity allows) when
// the text does not fit or is not valid UTF-8.
size_t Utf8ToUtf16(const char* text, char16_t* out, size_t capacity);
