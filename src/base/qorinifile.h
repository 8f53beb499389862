// CQorIniFile: the whole-file text reader.
//
// Holds the text of one small file (or text resource) at a time and answers lookups in it: sections are
// lines in square brackets, values are "key = value" lines within them, ';' starts a comment line. The
// stored text is never changed by a lookup: names are compared against a lower-cased shadow copy, and
// values are handed out from whichever copy the caller asked for (file case or lower case).
#pragma once

#include "base/resref.h"

#include <cstddef>
#include <cstdint>

// Size of the buffer GetSectionName writes (the longest section name is one less).
constexpr size_t QORINI_SECTION_NAME_SIZE = 256;

class CQorIniFile
{
public:
    CQorIniFile() = default;
    ~CQorIniFile();

    CQorIniFile(const CQorIniFile&) = delete;
    CQorIniFile& operator=(const CQorIniFile&) = delete;

    // Reads a whole file. With the base services object present the name is resolved as an alias path
    // with the "ini" extension; a plain file name (no alias) is opened as it stands. Returns the text, or
    // the previously held text when the file cannot be opened, or null after a short read.
    char* LoadFile(const char* name);
    // The same from a resource of the resource manager; null when it cannot be demanded.
    char* LoadResource(const CResRef& name, uint16_t resType);
    // Drops the held text.
    void Free();

    char* GetData() const { return m_pData; }

    // The first line after the header of the first section whose header line contains `section`
    // (compared against the lower-cased line; with `lower` the name is lower-cased first). Null when
    // there is no such section.
    const char* FindSection(const char* section, int lower);

    // From a line inside a section, the value of the first line that holds `key` before its '=', with
    // leading blanks skipped; the search stops at the next section. The value is the file's own text
    // with `keepCase`, else its lower-cased form; either stays valid until the text is freed or replaced.
    const char* FindValue(const char* line, const char* key, int keepCase);
    // FindValue copied into `out` (at most outSize - 1 characters, truncated); "" and false when absent.
    bool GetValue(char* out, size_t outSize, const char* line, const char* key, int keepCase);

    // Section and key in one call, both compared lower-cased. With `load` the file is loaded first and
    // freed afterwards; otherwise the held text is searched and `fileName` is not used.
    bool GetString(char* out, size_t outSize, const char* fileName, const char* section, const char* key,
                   int keepCase, int load);

    // Walks the sections: skips `fromLine` lines (blank and comment lines not counted), copies the next
    // header line without its first and last characters into `out` (QORINI_SECTION_NAME_SIZE bytes;
    // longer names are truncated) and returns the number of lines counted up to and including that
    // header, to be passed back for the next section. When no header follows, `out` is "".
    int32_t GetSectionName(char* out, const char* fileName, int32_t fromLine, int load);

    // The number of section header lines.
    int32_t CountSections(const char* fileName, int load);

private:
    // Takes ownership of `buffer` (size + 1 bytes, `size` of text) and splits it into lines.
    char* AdoptText(char* buffer, uint32_t size);
    // The first line at or after `p` that is neither blank nor a comment; null at the end of the text.
    const char* SkipToLine(const char* p) const;
    // One past the NUL that ends the line at `p`.
    const char* NextLine(const char* p) const;
    const char* TextEnd() const { return m_pEnd - 1; }

    char* m_pData = nullptr;
    char* m_pEnd = nullptr;
    int32_t m_bLineFeedOnly = 0;
    // m_pData lower-cased, same size and line breaks: lookups compare against it.
    char* m_pLower = nullptr;
};
