// CResRef: the name of a resource, and the file-name helpers that split "name.ext".
#pragma once

#include "base/qorstring.h"

#include <cstdint>

// Resource type that means "no type" (and "unknown extension").
constexpr uint16_t kResTypeInvalid = 0xFFFF;
// The resource type of the saved-state files in the in-progress folder ("sav": the campaign file "save.sav"
// and one file per visited area).
constexpr uint16_t kResTypeSav = 2057;

// Exactly 16 bytes with no terminator inside: a shorter name is padded with zero bytes, a 16-character
// name fills them all. Letters a-z are stored upper case; other bytes unchanged. A first byte of zero is
// the empty ("not valid") name. Texts longer than 16 characters are cut, with a warning.
class CResRef
{
public:
    static constexpr int kLength = 16;

    // The name with a terminator, for use as a C string.
    struct Terminated
    {
        char m_sName[kLength + 1];
    };

    CResRef();
    CResRef(const CQorString& text);
    CResRef(const char* text);

    CResRef& operator=(const CQorString& text);
    CResRef& operator=(const char* text);
    CResRef& operator=(const CResRef& other) = default;
    CResRef(const CResRef& other) = default;

    // Copies the 16 bytes of a stored name, upper-casing up to the first zero byte and clearing every
    // byte after it.
    void AssignFixed(const char* chars16);
    // Copies min(length, 16) characters (a null text gives the empty name), upper-cased, cleared after the
    // first zero byte.
    void AssignChars(const char* text, uint8_t length);

    // The name followed by `text`, upper-cased, cut to 16 characters.
    CResRef& operator+=(const CQorString& text);

    bool operator==(const CResRef& other) const;
    bool operator!=(const CResRef& other) const { return !(*this == other); }
    // Compares up to 16 characters without regard to a-z case; a longer text equals the name when its
    // first 16 characters do.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    // Byte comparison, case-sensitive, of min(length + 1, 16) bytes (callers compare upper-case texts).
    bool operator==(const CQorString& text) const;
    bool operator!=(const CQorString& text) const { return !(*this == text); }
    // Byte order of the 16 bytes; lets names key sorted containers.
    bool operator<(const CResRef& other) const;

    bool IsValid() const { return m_pResRef[0] != 0; }
    // Characters before the first zero byte, at most 16.
    int32_t GetLength() const;
    Terminated GetTerminated() const;
    void CopyToString(CQorString& out) const;
    // The name in one static 17-byte buffer shared by all names; the next call overwrites it. Kept on
    // purpose: callers use the result at once and rely on it not allocating.
    const char* CStr() const;
    // The raw 16 bytes (not terminated), as files store them.
    const char* GetData() const { return m_pResRef; }

private:
    void SetFromText(const char* text, uint32_t length);

    char m_pResRef[kLength];
};

// The part of a file name before its first '.', at most 16 characters; the empty name when there is no
// '.' or the name begins with it.
CResRef ResRefFromFileName(const CQorString& fileName);
// The type of the (up to) three characters after the first '.'; 0xFFFF when there is no '.'.
uint16_t ResTypeFromFileName(const CQorString& fileName);

// One row of the resource type table. Type numbers are what key files, archives and saved data store.
struct CResTypeRow
{
    int16_t m_nType;
    const char* m_sExtension;
};
// The 101 rows in table order; the last is the end row {-1, ""}. The base services object copies them.
extern const CResTypeRow g_aResTypeRows[];

// Lookups in the same table that work before the base services object exists.
const CQorString& ResTypeExtension(uint16_t resType);
uint16_t ResTypeFromExtension(const CQorString& extension);
