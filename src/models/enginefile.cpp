/*
 * Reads engine data from memory blocks handed over by host callbacks or from C streams, through
 * one EngineFile record that hides the difference. Opening pushes the record on a shared stack,
 * and reads that name no file go to its last entry. Line and byte reads copy into a buffer owned
 * by the file, while block reads of a resource point straight into its data. The value parsers
 * work on text alone, but the list parsers take the keyword's text and then pull their entries
 * from the top file, so that file must be the one the keyword line came from.
 */
#include "models/enginefile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/bytecursor.h"
#include "base/texttokens.h"
#include "platform/crt/crt.h"
#include "scene/hostcallbacks.h"

namespace
{

// Ordered by opening, with the top at the end. The entries are plain pointers; EngineFileClose
// frees the records.
EngineArray<EngineFile*> g_openFiles;
char g_tokenBuffer[kTokenBufferSize];

int32_t FindOnStack(const EngineFile* file)
{
    for (int32_t i = 0; i < g_openFiles.count; ++i)
        if (g_openFiles[i] == file)
            return i;
    return -1;
}

// Works at any depth and keeps the order of the rest: removing B from A, B, C leaves A, C with C
// still on top. A file that is not on the stack is ignored, which lets a detached file be closed
// later.
void RemoveFromStack(const EngineFile* file)
{
    const int32_t index = FindOnStack(file);
    if (index < 0)
        return;
    std::copy(g_openFiles.data + index + 1, g_openFiles.data + g_openFiles.count, g_openFiles.data + index);
    --g_openFiles.count;
    if (g_openFiles.count == 0)
        g_openFiles.SetCapacity(0);
}

EngineFile* TopFile()
{
    return g_openFiles.count > 0 ? g_openFiles[g_openFiles.count - 1] : nullptr;
}

// Allocation waits for the first line or byte read, so a file read only in blocks never pays for a
// buffer. Failure shows as false, not as an exception.
bool EnsureLineBuffer(EngineFile* file)
{
    if (!file->lineBuffer)
        file->lineBuffer = new (std::nothrow) char[size_t(file->lineCapacity)];
    return file->lineBuffer != nullptr;
}

char* ReadLineOf(EngineFile* file)
{
    if (!EnsureLineBuffer(file))
        return nullptr;
    if (file->stream)
    {
        // fgets counts the terminating NUL in its size, hence the + 1. A longer line arrives in
        // several pieces, and each piece raises lineCount.
        if (!std::fgets(file->lineBuffer, kStreamLineChunk + 1, file->stream))
            return nullptr;
        ++file->lineCount;
        return file->lineBuffer;
    }
    if (file->remaining <= 0)
        return nullptr;
    // One byte of the buffer is kept for the NUL. With "ab\ncd" left, the first call finds the LF
    // and returns 3 characters; the second finds none, sees that the 2 remaining bytes fit, and
    // returns "cd" without an LF.
    const int32_t limit = std::min(file->remaining, file->lineCapacity - 1);
    const void* lf = std::memchr(file->cursor, '\n', size_t(limit));
    int32_t length;
    if (lf)
        length = int32_t(static_cast<const uint8_t*>(lf) - file->cursor) + 1;
    else if (file->remaining <= file->lineCapacity - 1)
        length = file->remaining;
    else
        return nullptr; // the line does not end within the buffer
    std::memcpy(file->lineBuffer, file->cursor, size_t(length));
    file->lineBuffer[length] = '\0';
    file->cursor += length;
    file->remaining -= length;
    return file->lineBuffer;
}

// Bytes the file can still deliver; the largest int32 when a stream cannot tell.
int64_t BytesLeft(EngineFile* file)
{
    if (!file->stream)
        return std::max(file->remaining, 0);
    const long here = std::ftell(file->stream);
    if (here < 0 || std::fseek(file->stream, 0, SEEK_END) != 0)
        return std::numeric_limits<int32_t>::max();
    const long end = std::ftell(file->stream);
    // Measuring moved the stream to its end; going back lets the next read continue where the last
    // one stopped.
    std::fseek(file->stream, here, SEEK_SET);
    return end >= here ? int64_t(end - here) : 0;
}

// Copies up to `bytes` raw bytes from the file to dst; returns how many were copied.
size_t ReadRaw(EngineFile* file, uint8_t* dst, size_t bytes)
{
    if (file->stream)
        return std::fread(dst, 1, bytes, file->stream);
    // The result can be smaller than asked for, so callers must compare it with the size they
    // need.
    const size_t n = std::min(bytes, size_t(std::max(file->remaining, 0)));
    std::memcpy(dst, file->cursor, n);
    file->cursor += n;
    file->remaining -= int32_t(n);
    return n;
}

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Counts in the two counted forms; `hasCount` false for the endlist form.
struct ListHeader
{
    bool hasCount = false;
    bool raw = false;
    int32_t count = 0;
};

// Tells the three list forms apart: "3\n" gives count 3 as text, "3 x" gives count 3 raw, and text
// without a leading number leaves hasCount false. A count of -2 becomes 0 but still counts as a
// counted form.
ListHeader ReadListHeader(const char* text)
{
    ListHeader header;
    if (!text)
        return header;
    const char* p = text;
    const char* end = text + std::strlen(text);
    int32_t n = 0;
    if (!ScanInt(p, end, n))
        return header;
    header.hasCount = true;
    header.count = std::max(n, 0);
    // Line ends must be skipped along with blanks, because the keyword line keeps its LF and would
    // otherwise make every count look raw.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
        ++p;
    header.raw = p < end;
    return header;
}

// Compares only the first seven characters and respects case, so anything may follow the word.
bool IsEndList(const char* line)
{
    return std::strncmp(SkipBlanks(line), "endlist", 7) == 0;
}

// The ParseEntry and DecodeRaw overloads let ParseList pick the reader by its element type. A line
// without a value leaves the entry as it was.
void ParseEntry(const char* line, Vector* out)
{
    ParseVec3(line, out);
}
void ParseEntry(const char* line, float* out)
{
    ParseFloat(line, out);
}

void DecodeRaw(const uint8_t* bytes, Vector* out)
{
    CByteReader raw(bytes, 12);
    out->x = raw.ReadF32();
    out->y = raw.ReadF32();
    out->z = raw.ReadF32();
}
void DecodeRaw(const uint8_t* bytes, float* out)
{
    *out = bytecursor::LoadF32(bytes);
}

// rawSize is the byte size of one raw entry and must match what DecodeRaw reads for T.
template <class T> void ParseList(const char* text, EngineArray<T>& list, size_t rawSize)
{
    // The header is taken out before anything is read: text may lie in the top file's line buffer,
    // which the next line read overwrites.
    const ListHeader header = ReadListHeader(text);
    EngineFile* file = TopFile();
    if (!header.hasCount)
    {
        if (!file)
            return;
        for (int32_t index = 0;; ++index)
        {
            const char* line = EngineFileReadLine();
            if (!line || IsEndList(line))
                return;
            // Existing entries are overwritten in place from index 0, and the list grows only once
            // the lines outnumber them.
            if (list.count <= index)
            {
                if (!list.Reserve(index + 1) || !list.Resize(index + 1))
                    return;
            }
            ParseEntry(line, &list[index]);
        }
    }

    // The count comes from the file: never more entries than the bytes left could fill.
    int64_t count = header.count;
    // Bounds the allocation by the data: a count of 1000 raw vectors with 120 bytes left becomes
    // 120 / 12 = 10. Text entries divide by 1, since a line takes at least one byte.
    if (!file)
        count = 0;
    else
        count = std::min<int64_t>(count, BytesLeft(file) / int64_t(header.raw ? rawSize : 1));
    list.count = 0;
    if (!list.Resize(int32_t(count)))
    {
        list.Resize(0);
        return;
    }
    if (header.raw)
    {
        // Large enough for the bigger of the two raw sizes in use, 12 and 4; a larger entry type
        // needs a larger buffer.
        uint8_t entry[12];
        for (int32_t i = 0; i < list.count; ++i)
        {
            if (ReadRaw(file, entry, rawSize) != rawSize)
                return;
            DecodeRaw(entry, &list[i]);
        }
        return;
    }
    for (int32_t i = 0; i < list.count; ++i)
    {
        const char* line = EngineFileReadLine();
        // Running out of lines ends the filling, but the list keeps the length set above.
        // "endlist" has no meaning in this form.
        if (!line)
            return;
        ParseEntry(line, &list[i]);
    }
}

// The scanners move p forward, so repeated scans on one span read successive values.
struct TextSpan
{
    const char* p;
    const char* end;
};
TextSpan Span(const char* text)
{
    return {text, text + std::strlen(text)};
}

// The first word of text, for the flag readers; false when there is none.
bool FirstWord(const char* text, const char** word, size_t* length)
{
    TextSpan s = Span(text);
    return ScanWord(s.p, s.end, word, length);
}

// The word is not NUL-terminated, so its length is compared first; this also stops "tr" from
// matching "true".
bool WordIs(const char* word, size_t length, const char* expected)
{
    return length == std::strlen(expected) && crt::strnicmp(word, expected, length) == 0;
}

} // namespace

// A reported size of -101 leaves 100 bytes to read, while *size receives -101 unchanged. Adding
// one before negating keeps even the lowest int32 in range. *size is written only on success.
EngineFile* EngineFileOpen(const char* name, const char* extension, int32_t* size)
{
    const HostCallbacks& host = GetHostCallbacks();
    if (!host.openResource)
        return nullptr;
    int32_t reported = 0;
    uint16_t type = 0;
    const uint8_t* data = host.openResource(name, extension ? extension : "", &reported, &type);
    if (!data)
        return nullptr;
    auto* file = new EngineFile;
    file->lineCount = -1;
    file->cursor = data;
    file->base = data;
    // A negative size n reports only the trailing part of a resource: -n-1 bytes.
    file->remaining = reported < 0 ? -(reported + 1) : reported;
    file->lineCapacity = kResourceLineCapacity;
    file->resourceType = type;
    // A file that cannot be pushed is undone completely: the data goes back to the host before the
    // record is freed.
    if (!g_openFiles.Append(file))
    {
        if (host.closeResource)
            host.closeResource(data, 0, type);
        delete file;
        return nullptr;
    }
    if (size)
        *size = reported;
    return file;
}

// On success the stream belongs to the file and EngineFileClose closes it; when null is returned
// it stays open and remains the caller's.
EngineFile* EngineFileOpenStream(FILE* stream)
{
    if (!stream)
        return nullptr;
    auto* file = new EngineFile;
    file->stream = stream;
    file->lineCapacity = kStreamLineCapacity;
    if (!g_openFiles.Append(file))
    {
        delete file;
        return nullptr;
    }
    return file;
}

const uint8_t* EngineFileReadBlock(int32_t size, EngineFile* file)
{
    if (!file || size < 0)
        return nullptr;
    if (file->stream)
    {
        auto* block = new (std::nothrow) uint8_t[size_t(size) + 1];
        if (!block)
            return nullptr;
        if (std::fread(block, 1, size_t(size), file->stream) != size_t(size))
        {
            delete[] block;
            return nullptr;
        }
        return block;
    }
    if (size > file->remaining)
        return nullptr;
    const uint8_t* block = file->cursor;
    file->cursor += size;
    file->remaining -= size;
    // Only block reads add to this count, which EngineFileClose reports when its caller passes
    // size 0.
    file->consumed += size;
    return block;
}

// Call this before closing the file, because file->stream decides whether the block was allocated
// here.
void EngineFileFreeBlock(EngineFile* file, const uint8_t* block)
{
    if (file && file->stream)
        delete[] block;
}

char* EngineFileReadLine()
{
    EngineFile* file = TopFile();
    return file ? ReadLineOf(file) : nullptr;
}

char* EngineFileReadLineOf(EngineFile* file)
{
    // The lookup compares pointers without touching the record. A detached file therefore gives no
    // lines here, though block reads on it still work.
    if (!file || FindOnStack(file) < 0)
        return nullptr;
    return ReadLineOf(file);
}

char* EngineFileReadBytes(int32_t n)
{
    EngineFile* file = TopFile();
    if (!file || !EnsureLineBuffer(file))
        return nullptr;
    const int32_t room = file->lineCapacity - 1;
    if (file->stream)
    {
        // A stream at its end, or an n of zero or less, gives an empty string and not null.
        const size_t got = std::fread(file->lineBuffer, 1, size_t(std::clamp(n, 0, room)), file->stream);
        file->lineBuffer[got] = '\0';
        return file->lineBuffer;
    }
    if (file->remaining <= 0)
        return nullptr;
    // For example, n = 10000 with 9000 bytes left gives 8191. The lower bound of 1 is covered by
    // the check that something remains.
    const int32_t count = std::clamp(std::min(n, file->remaining), 1, room);
    std::memcpy(file->lineBuffer, file->cursor, size_t(count));
    file->lineBuffer[count] = '\0';
    file->cursor += count;
    file->remaining -= count;
    return file->lineBuffer;
}

void EngineFileDetach(EngineFile* file)
{
    RemoveFromStack(file);
}

void EngineFileClose(EngineFile* file, int32_t size)
{
    if (!file)
        return;
    if (file->stream)
    {
        std::fclose(file->stream);
    }
    else
    {
        const HostCallbacks& host = GetHostCallbacks();
        if (host.closeResource)
            host.closeResource(file->base, size != 0 ? size : file->consumed, file->resourceType);
    }
    // The pointer leaves the stack before the record is deleted, so TopFile cannot return a freed
    // file.
    RemoveFromStack(file);
    delete[] file->lineBuffer;
    delete file;
}

int32_t EngineFileStackDepth()
{
    return g_openFiles.count;
}

// Leading blanks are not skipped: text that starts with one gives an empty string, as does null.
char* GetFirstWord(const char* text)
{
    size_t n = 0;
    if (text)
    {
        while (n < kTokenBufferSize - 1 && text[n] != '\0' && text[n] != ' ' && text[n] != '\t' &&
               text[n] != '\r' && text[n] != '\n')
            ++n;
        std::memcpy(g_tokenBuffer, text, n);
    }
    g_tokenBuffer[n] = '\0';
    return g_tokenBuffer;
}

void ParseVec3(const char* text, Vector* out)
{
    if (!text || !out)
        return;
    TextSpan s = Span(text);
    float* components[3] = {&out->x, &out->y, &out->z};
    for (float* c : components)
    {
        // Scanning into a local keeps a component unchanged when its number is missing: "1 2" sets
        // x and y and leaves z.
        float v = 0.0f;
        if (!ScanFloat(s.p, s.end, v))
            return;
        *c = v;
    }
}

void ParseWord(const char* text, char* out, size_t outSize)
{
    const char* word = nullptr;
    size_t length = 0;
    if (!text || !out || outSize == 0 || !FirstWord(text, &word, &length))
        return;
    // Room is kept for the NUL, so "model" with outSize 4 becomes "mod".
    length = std::min(length, outSize - 1);
    std::memcpy(out, word, length);
    out[length] = '\0';
}

void ParseFloat(const char* text, float* out)
{
    if (!text || !out)
        return;
    TextSpan s = Span(text);
    float v = 0.0f;
    if (ScanFloat(s.p, s.end, v))
        *out = v;
}

void ParseInt16(const char* text, int16_t* out)
{
    if (!text || !out)
        return;
    TextSpan s = Span(text);
    int32_t v = 0;
    // Going through unsigned types keeps the low 16 bits: 70000 is stored as 4464 and 65535 as -1.
    if (ScanInt(s.p, s.end, v))
        *out = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

void ParseBoolOrInt(const char* text, int32_t* out)
{
    if (!text || !out)
        return;
    TextSpan s = Span(text);
    int32_t v = 0;
    // A number wins over the words and is stored as it is, so 2 stays 2.
    if (ScanInt(s.p, s.end, v))
    {
        *out = v;
        return;
    }
    const char* word = nullptr;
    size_t length = 0;
    if (!FirstWord(text, &word, &length))
        return;
    if (WordIs(word, length, "TRUE"))
        *out = 1;
    else if (WordIs(word, length, "FALSE"))
        *out = 0;
}

// Compares words and scans no number, so unlike ParseBoolOrInt a "2" changes nothing.
void ParseFlag(const char* text, uint8_t* out)
{
    const char* word = nullptr;
    size_t length = 0;
    if (!text || !out || !FirstWord(text, &word, &length))
        return;
    if (WordIs(word, length, "true") || WordIs(word, length, "1"))
        *out = 1;
    else if (WordIs(word, length, "false") || WordIs(word, length, "0"))
        *out = 0;
}

void ParseCountedList(const char* text, EngineArray<Vector>& list)
{
    // A raw vector is three 4-byte floats, x, y and z in order.
    ParseList(text, list, 12);
}

void ParseCountedFloatList(const char* text, EngineArray<float>& list)
{
    ParseList(text, list, 4);
}
