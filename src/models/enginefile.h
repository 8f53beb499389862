// Engine file access: the one small file layer through which the engine reads its text and binary files
// (texture information, materials, binary models, room layouts, visibility lists), with the token and
// counted-list readers every keyword parser of the engine uses.
//
// A file is either a resource the game hands over whole through its resource callbacks (read in place
// from memory) or a C stream the caller opened itself. Open files form a stack: line and byte reads
// without an explicit file go to the file opened last, so a parser that opens a second file while reading
// a first must close the second before it goes on with the first. Everything read here comes from data
// files: every read stays inside the data handed over and inside the line buffer.
//
// One thread; the stack and the token buffer are process-wide and not guarded.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/enginearray.h"
#include "base/vectormath.h"

// One open file.
struct EngineFile
{
    // The stream of a stream file; null for a resource held in memory.
    FILE* stream = nullptr;
    // -1 for a resource; lines read so far for a stream.
    int32_t lineCount = 0;
    // Allocated on the first line read, lineCapacity bytes.
    char* lineBuffer = nullptr;
    // Next unread byte of a resource, and the bytes left after it.
    const uint8_t* cursor = nullptr;
    int32_t remaining = 0;
    int32_t lineCapacity = 0;
    // The type the game reported for the resource.
    uint16_t resourceType = 0;
    // Bytes taken by block reads so far.
    int32_t consumed = 0;
    // Start of the resource's data, handed back on close.
    const uint8_t* base = nullptr;
};

// Line buffer capacities: a resource line is at most 8191 characters with its LF.
constexpr int32_t kResourceLineCapacity = 8192;
constexpr int32_t kStreamLineCapacity = 500000;
// A stream line is read in pieces of at most this many characters (with its LF).
constexpr int32_t kStreamLineChunk = 3999;
constexpr int32_t kTokenBufferSize = 1024;

// Opens a resource through the game's resource-open callback (a null extension is passed as ""); null when
// no callback is installed or the game has no such resource. The size the game reported goes to *size when
// given: n for n bytes, or -n-1 for the trailing part of a resource. The file goes on top of the stack.
EngineFile* EngineFileOpen(const char* name, const char* extension, int32_t* size);
// Wraps a stream the caller opened and pushes it; null for a null stream.
EngineFile* EngineFileOpenStream(FILE* stream);

// A block of `size` bytes. From a stream: a new buffer (free it with EngineFileFreeBlock); null on a short
// read. From a resource: a pointer into the data itself, the cursor moving past it; null when fewer than
// `size` bytes remain (nothing is consumed then). Null for a negative size or a null file.
const uint8_t* EngineFileReadBlock(int32_t size, EngineFile* file);
// Frees a block of a stream file; blocks of resources are part of the data and are not freed.
void EngineFileFreeBlock(EngineFile* file, const uint8_t* block);

// The next line (with its LF, NUL-terminated) of the file on top of the stack; null when the stack is
// empty, the file has no more lines, or a resource line does not end within 8191 characters. The text
// lives in the file's line buffer until the next read of that file.
char* EngineFileReadLine();
// The same for a given file; null when it is not on the stack.
char* EngineFileReadLineOf(EngineFile* file);
// Reads n bytes of the top file into its line buffer, NUL-terminated, and returns the buffer. At most the
// buffer's capacity - 1 bytes are read; from a resource at most what remains and at least one byte. Null
// when the stack is empty or a resource has nothing left.
char* EngineFileReadBytes(int32_t n);

// Takes the file off the stack without closing it; the caller closes it later with EngineFileClose.
void EngineFileDetach(EngineFile* file);
// Closes a stream, or hands a resource back through the game's resource-close callback with its base, the
// given size (the consumed count when size is 0) and its type; the file leaves the stack and is freed.
// Nothing for null.
void EngineFileClose(EngineFile* file, int32_t size);

// Files on the stack (diagnostics and tests).
int32_t EngineFileStackDepth();

// Copies the first word of text (up to a NUL, blank, tab, CR or LF; at most 1023 characters) into the
// shared token buffer and returns it; the next call overwrites it.
char* GetFirstWord(const char* text);

// Value readers of the keyword parsers. Each reads from the start of the given text and leaves its output
// unchanged when the text holds no value of that kind.
// "%f %f %f": as many components as can be read, in order.
void ParseVec3(const char* text, Vector* out);
// "%s": the first word, cut to outSize - 1 characters.
void ParseWord(const char* text, char* out, size_t outSize);
void ParseFloat(const char* text, float* out);
// "%d" stored in 16 bits (the low 16 bits of the number).
void ParseInt16(const char* text, int16_t* out);
// "%d"; without a number the word TRUE gives 1 and FALSE gives 0 (any case); any other word changes nothing.
void ParseBoolOrInt(const char* text, int32_t* out);
// The first word "true" or "1" gives 1, "false" or "0" gives 0 (any case); any other word changes nothing.
void ParseFlag(const char* text, uint8_t* out);

// A list that follows a keyword; `text` is the keyword line after the keyword. Three forms:
// - no count: one entry per following line of the top file, up to a line beginning (after blanks and tabs)
//   with "endlist" or the end of the file;
// - a count n alone: the next n lines, one entry each;
// - a count n and any further non-blank character: n entries of raw little-endian floats directly after
//   the keyword line.
// A count is never trusted beyond what the file can still hold: a count larger than the bytes left (one
// byte a line, or the entry size for raw entries) is cut to that, and a negative count gives no entries.
void ParseCountedList(const char* text, EngineArray<Vector>& list);
void ParseCountedFloatList(const char* text, EngineArray<float>& list);
