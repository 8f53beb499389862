// CQorString, the base library's string, and CQorLocString, a string that may come from the talk table.
#pragma once

#include <cstdint>

// CQorString: an owned, NUL-terminated text buffer and its size including the terminator.
//
// A string without a buffer behaves as "". Constructors never create a buffer for an empty text, and a
// constructor refuses texts that would need more than kMaxConstructedBytes (the string stays empty);
// assignment and Format have no limit. Assignments reuse a buffer that is large enough and never shrink it.
class CQorString
{
public:
    // Largest buffer (text and terminator) a constructor will create.
    static constexpr uint32_t kMaxConstructedBytes = 0x12C0000;

    CQorString() = default;
    CQorString(const char* text);
    CQorString(const CQorString& other);
    CQorString(CQorString&& other) noexcept;
    // The first `count` characters of `text`; zero-filled past the end of a shorter text. count <= 0 or a
    // null text gives an empty string.
    CQorString(const char* text, int32_t count);
    // The decimal text of a number ("%i").
    explicit CQorString(int32_t number);
    ~CQorString();

    CQorString& operator=(const CQorString& other);
    CQorString& operator=(CQorString&& other) noexcept;
    CQorString& operator=(const char* text);

    // Byte-for-byte, case-sensitive; no buffer, null and "" are all equal.
    bool operator==(const CQorString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const CQorString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    // strcmp order on unsigned bytes; a missing buffer counts as "".
    bool operator<(const CQorString& other) const;
    bool operator>(const CQorString& other) const;
    bool operator>(const char* text) const;
    bool operator>=(const CQorString& other) const;
    bool operator<=(const CQorString& other) const;

    // Equal ignoring ASCII case. A string without a buffer equals only another string without a buffer
    // (so it differs from a string whose buffer holds "").
    bool CompareNoCase(const CQorString& other) const;
    // As CompareNoCase over the first `count` characters.
    bool CompareNoCaseN(const CQorString& other, int32_t count) const;

    int32_t GetLength() const;
    bool IsEmpty() const { return m_sString == nullptr || m_sString[0] == '\0'; }
    // Never null and never allocates: "" without a buffer.
    const char* CStr() const { return m_sString ? m_sString : ""; }
    // The character at `position`; 0 outside the text.
    char GetChar(int32_t position) const;
    int32_t AsInt() const;
    float AsFloat() const;

    // Index of the first occurrence; -1 when absent or when either text is empty.
    int32_t Find(const CQorString& other) const;
    int32_t FindChar(char c) const;
    int32_t FindLastChar(char c) const;

    CQorString Left(int32_t count) const;
    CQorString Right(int32_t count) const;
    // `count` characters from `start`; a negative count, or one running past the end, takes the rest.
    // A start outside the text gives "".
    CQorString SubString(int32_t start, int32_t count) const;
    CQorString LowerCase() const;
    CQorString UpperCase() const;

    CQorString operator+(const CQorString& other) const;
    CQorString& operator+=(const CQorString& other);

    // Inserts `other` before the character at `position`. Nothing happens when `other` is empty or the
    // position is not inside the text (so nothing is inserted at the end, or into an empty string).
    void Insert(const CQorString& other, int32_t position);

    // Replaces the text with the printf-style result. An empty result leaves a one-byte buffer holding "".
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Size of the buffer including the terminator, 0 without one.
    uint32_t GetBufferLength() const { return m_nBufferLength; }

private:
    // Makes the buffer hold `length` characters of `text` and a terminator, reusing it when large enough.
    void AssignText(const char* text, uint32_t length);
    // Constructor path: a fresh buffer for a non-empty text within the limit.
    void ConstructFrom(const char* text, uint32_t length);

    char* m_sString = nullptr;
    uint32_t m_nBufferLength = 0;
};

// CQorLocString: a localized string. With a string reference the text is the talk table's entry for the
// reader's gender; with reference -1 it is the string's own text.
class CQorLocString
{
public:
    CQorLocString() = default;

    // True when there is no reference and the own text is empty.
    bool IsEmpty() const;
    // Different references are unequal; with both -1 the texts decide; any other pair of equal references
    // is equal whatever the texts.
    bool operator==(const CQorLocString& other) const;
    bool operator!=(const CQorLocString& other) const { return !(*this == other); }

    // The text for a reader of `gender` (0 male, 1 female), tokens expanded. Sets the talk table's gender.
    CQorString GetText(uint8_t gender) const;
    // The number the talk table keeps with the entry, "%06d", or "" when there is none or no reference.
    CQorString GetEntryNumberText(uint8_t gender) const;

    CQorString m_sText;
    int32_t m_nStrRef = -1;
    int32_t m_bCache = 1;
};
