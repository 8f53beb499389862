/*
 * Implements an owning, zero-terminated heap string and a localized string built on it. A string
 * without text normally has a null m_sString and a recorded size of 0; otherwise m_nBufferLength
 * holds the allocated bytes, which may exceed what the text needs. Constructors and the joining
 * operators yield an empty string when the text would pass kMaxConstructedBytes, while assignment,
 * Insert and Format go through AssignText, which reuses the buffer when it is large enough and has
 * no such limit. The localized string returns its own text when its reference is -1, and otherwise
 * asks the talk table shared through g_pQorBase.
 */
#include "base/qorstring.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "platform/crt/crt.h"

#include <cstdarg>
#include <cstring>
#include <utility>

namespace
{
// Length of a text that may be null.
size_t TextLength(const char* text)
{
    return text ? std::strlen(text) : 0;
}
} // namespace

// ---- Construction -------------------------------------------------------------------------------------

void CQorString::ConstructFrom(const char* text, uint32_t length)
{
    // Callers have already refused empty texts and texts over the limit.
    m_sString = new char[length + 1];
    std::memcpy(m_sString, text, length);
    m_sString[length] = '\0';
    // The recorded size includes the terminator, so "abc" is stored as 4.
    m_nBufferLength = length + 1;
}

CQorString::CQorString(const char* text)
{
    size_t length = TextLength(text);
    if (length != 0 && length + 1 <= kMaxConstructedBytes)
        ConstructFrom(text, static_cast<uint32_t>(length));
}

// Measures the text rather than copying the recorded size, so spare room in the source buffer is
// not carried over.
CQorString::CQorString(const CQorString& other)
{
    size_t length = other.m_sString ? std::strlen(other.m_sString) : 0;
    if (length != 0 && length + 1 <= kMaxConstructedBytes)
        ConstructFrom(other.m_sString, static_cast<uint32_t>(length));
}

// Takes over the buffer without allocating. The source must be reset, or both destructors would
// free the same memory.
CQorString::CQorString(CQorString&& other) noexcept
    : m_sString(other.m_sString), m_nBufferLength(other.m_nBufferLength)
{
    other.m_sString = nullptr;
    other.m_nBufferLength = 0;
}

// Takes at most count characters but allocates count + 1 bytes even for a shorter text: "ab" with
// count 5 gets 6 bytes, two letters and four zeros, and GetLength() still gives 2.
CQorString::CQorString(const char* text, int32_t count)
{
    if (text == nullptr || count <= 0 || static_cast<uint32_t>(count) + 1 > kMaxConstructedBytes)
        return;
    uint32_t length = static_cast<uint32_t>(count);
    // Never read past the text's own terminator; the rest of the buffer is zero-filled.
    size_t available = strnlen(text, length);
    m_sString = new char[length + 1];
    std::memcpy(m_sString, text, available);
    std::memset(m_sString + available, 0, length + 1 - available);
    m_nBufferLength = length + 1;
}

CQorString::CQorString(int32_t number)
{
    // The longest result, "-2147483648", needs 12 bytes with its terminator.
    char digits[16];
    int length = crt::_snprintf(digits, sizeof(digits), "%i", number);
    if (length > 0)
        ConstructFrom(digits, static_cast<uint32_t>(length));
}

CQorString::~CQorString()
{
    delete[] m_sString;
}

// ---- Assignment ---------------------------------------------------------------------------------------

void CQorString::AssignText(const char* text, uint32_t length)
{
    // A string without a buffer has size 0 and fails this test even for length 0, so m_sString is
    // not null inside the branch.
    if (m_nBufferLength >= length + 1)
    {
        // The text may lie inside this very buffer.
        std::memmove(m_sString, text, length);
        m_sString[length] = '\0';
        return;
    }
    // Allocates before freeing, so the old text survives if new throws.
    char* buffer = new char[length + 1];
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    delete[] m_sString;
    m_sString = buffer;
    m_nBufferLength = length + 1;
}

CQorString& CQorString::operator=(const CQorString& other)
{
    if (this == &other)
        return *this;
    return *this = other.m_sString;
}

CQorString& CQorString::operator=(CQorString&& other) noexcept
{
    if (this != &other)
    {
        delete[] m_sString;
        m_sString = other.m_sString;
        m_nBufferLength = other.m_nBufferLength;
        other.m_sString = nullptr;
        other.m_nBufferLength = 0;
    }
    return *this;
}

// Text pointing into this string's own buffer is allowed: it is a tail of the current text, so it
// fits and AssignText moves it in place. Null or empty text frees the buffer and gives up its
// capacity.
CQorString& CQorString::operator=(const char* text)
{
    if (text == m_sString && text != nullptr)
        return *this;
    size_t length = TextLength(text);
    if (length == 0)
    {
        delete[] m_sString;
        m_sString = nullptr;
        m_nBufferLength = 0;
        return *this;
    }
    AssignText(text, static_cast<uint32_t>(length));
    return *this;
}

// ---- Comparison ---------------------------------------------------------------------------------------

bool CQorString::operator==(const CQorString& other) const
{
    return std::strcmp(CStr(), other.CStr()) == 0;
}

bool CQorString::operator==(const char* text) const
{
    return std::strcmp(CStr(), text ? text : "") == 0;
}

// The order is by byte value and case-sensitive, so "Z" sorts before "a".
bool CQorString::operator<(const CQorString& other) const
{
    return std::strcmp(CStr(), other.CStr()) < 0;
}

bool CQorString::operator>(const CQorString& other) const
{
    return std::strcmp(CStr(), other.CStr()) > 0;
}

bool CQorString::operator>(const char* text) const
{
    return std::strcmp(CStr(), text ? text : "") > 0;
}

bool CQorString::operator>=(const CQorString& other) const
{
    return std::strcmp(CStr(), other.CStr()) >= 0;
}

bool CQorString::operator<=(const CQorString& other) const
{
    return std::strcmp(CStr(), other.CStr()) <= 0;
}

// A null buffer matches only another null buffer, so it differs from an allocated "" such as
// Format can leave.
bool CQorString::CompareNoCase(const CQorString& other) const
{
    if (m_sString == nullptr || other.m_sString == nullptr)
        return m_sString == nullptr && other.m_sString == nullptr;
    return crt::stricmp(m_sString, other.m_sString) == 0;
}

bool CQorString::CompareNoCaseN(const CQorString& other, int32_t count) const
{
    if (m_sString == nullptr || other.m_sString == nullptr)
        return m_sString == nullptr && other.m_sString == nullptr;
    // A negative count lifts the limit and compares the whole texts.
    if (count < 0)
        return crt::stricmp(m_sString, other.m_sString) == 0;
    return crt::strnicmp(m_sString, other.m_sString, static_cast<size_t>(count)) == 0;
}

// ---- Queries ------------------------------------------------------------------------------------------

int32_t CQorString::GetLength() const
{
    // Scans for the terminator, because the recorded size may include unused bytes.
    return m_sString ? static_cast<int32_t>(std::strlen(m_sString)) : 0;
}

// Out-of-range positions give '\0'. Each call measures the text again, so a loop over a long
// string costs quadratic time.
char CQorString::GetChar(int32_t position) const
{
    if (position < 0 || position >= GetLength())
        return '\0';
    return m_sString[position];
}

int32_t CQorString::AsInt() const
{
    return m_sString ? crt::atoi(m_sString) : 0;
}

float CQorString::AsFloat() const
{
    return m_sString ? static_cast<float>(crt::atof(m_sString)) : 0.0f;
}

// An empty search text counts as not found, whereas strstr would report a match at 0.
int32_t CQorString::Find(const CQorString& other) const
{
    if (IsEmpty() || other.IsEmpty())
        return -1;
    const char* found = std::strstr(m_sString, other.m_sString);
    return found ? static_cast<int32_t>(found - m_sString) : -1;
}

// '\0' is refused because strchr would match the terminator and return the length as a position.
int32_t CQorString::FindChar(char c) const
{
    if (m_sString == nullptr || c == '\0')
        return -1;
    const char* found = std::strchr(m_sString, c);
    return found ? static_cast<int32_t>(found - m_sString) : -1;
}

int32_t CQorString::FindLastChar(char c) const
{
    if (m_sString == nullptr || c == '\0')
        return -1;
    const char* found = std::strrchr(m_sString, c);
    return found ? static_cast<int32_t>(found - m_sString) : -1;
}

// ---- New strings --------------------------------------------------------------------------------------

CQorString CQorString::Left(int32_t count) const
{
    // A count beyond the end is clamped to the whole text, and 0 yields an empty string through
    // the counted constructor.
    int32_t length = GetLength();
    if (count < 0 || length == 0)
        return CQorString();
    if (count > length)
        count = length;
    return CQorString(m_sString, count);
}

CQorString CQorString::Right(int32_t count) const
{
    int32_t length = GetLength();
    if (count < 0 || length == 0)
        return CQorString();
    if (count > length)
        count = length;
    // The tail is already terminated, so the plain text constructor is enough: "abcdef" with count
    // 2 starts at offset 4 and gives "ef".
    return CQorString(m_sString + (length - count));
}

CQorString CQorString::SubString(int32_t start, int32_t count) const
{
    int32_t length = GetLength();
    if (start < 0 || start >= length)
        return CQorString();
    // A negative or too large count means the rest of the text: "abcdef" from 2 with count 10
    // gives "cdef". Comparing with length - start avoids the overflow that start + count could
    // cause.
    if (count < 0 || count > length - start)
        return CQorString(m_sString + start);
    return CQorString(m_sString + start, count);
}

// Converts a copy in place, so this string is unchanged and the copy constructor's size limit
// applies.
CQorString CQorString::LowerCase() const
{
    CQorString result(*this);
    if (result.m_sString != nullptr)
        crt::strlwr(result.m_sString);
    return result;
}

CQorString CQorString::UpperCase() const
{
    CQorString result(*this);
    if (result.m_sString != nullptr)
        crt::strupr(result.m_sString);
    return result;
}

CQorString CQorString::operator+(const CQorString& other) const
{
    size_t length = TextLength(m_sString);
    size_t otherLength = TextLength(other.m_sString);
    size_t total = length + otherLength;
    CQorString result;
    // Built as the copy constructor would build it, so the same size limit applies.
    if (total == 0 || total + 1 > kMaxConstructedBytes)
        return result;
    result.m_sString = new char[total + 1];
    std::memcpy(result.m_sString, CStr(), length);
    std::memcpy(result.m_sString + length, other.CStr(), otherLength);
    result.m_sString[total] = '\0';
    result.m_nBufferLength = static_cast<uint32_t>(total + 1);
    return result;
}

CQorString& CQorString::operator+=(const CQorString& other)
{
    // Same result as *this = *this + other (so also the limit), but appends in place when it fits.
    size_t length = TextLength(m_sString);
    size_t otherLength = TextLength(other.m_sString);
    size_t total = length + otherLength;
    // Two empty operands also end here, which frees a buffer that held only "".
    if (total == 0 || total + 1 > kMaxConstructedBytes)
    {
        *this = static_cast<const char*>(nullptr);
        return *this;
    }
    if (otherLength == 0)
        return *this;
    // In-place case: "abc" in a 10-byte buffer plus "de" needs 6 bytes, so "de" goes to offset 3.
    // Appending a string to itself works too, since both lengths were taken before the terminator
    // is overwritten.
    if (m_nBufferLength >= total + 1)
    {
        std::memmove(m_sString + length, other.m_sString, otherLength);
        m_sString[total] = '\0';
        return *this;
    }
    // The old buffer is freed only after both copies, because other may be this same string.
    char* buffer = new char[total + 1];
    std::memcpy(buffer, CStr(), length);
    std::memcpy(buffer + length, other.m_sString, otherLength);
    buffer[total] = '\0';
    delete[] m_sString;
    m_sString = buffer;
    m_nBufferLength = static_cast<uint32_t>(total + 1);
    return *this;
}

// Inserts before an existing character only, so position == length does nothing and an empty
// string stays empty. Inserting "XY" into "abcd" at 2 gives "abXYcd".
void CQorString::Insert(const CQorString& other, int32_t position)
{
    int32_t length = GetLength();
    if (other.IsEmpty() || position < 0 || position >= length)
        return;
    size_t otherLength = std::strlen(other.m_sString);
    size_t total = static_cast<size_t>(length) + otherLength;
    // The result is assembled in a separate buffer, so other may be this string itself.
    char* buffer = new char[total + 1];
    std::memcpy(buffer, m_sString, static_cast<size_t>(position));
    std::memcpy(buffer + position, other.m_sString, otherLength);
    std::memcpy(buffer + position + otherLength, m_sString + position,
                static_cast<size_t>(length - position));
    buffer[total] = '\0';
    AssignText(buffer, static_cast<uint32_t>(total));
    delete[] buffer;
}

void CQorString::Format(const char* format, ...)
{
    // Scratch of 256 bytes growing by 256 while the output does not fit; past 4 KB it doubles instead so
    // that long texts stay linear. The result is the same either way.
    size_t size = 256;
    char* scratch = new char[size];
    int written;
    for (;;)
    {
        // The argument list is used up by each attempt and must be restarted for the next.
        va_list args;
        va_start(args, format);
        // A negative result means the output did not fit: 255 characters pass on the first round,
        // 256 need the second. Output that fills the count exactly gets no terminator here;
        // AssignText copies by length and adds one. Writing to scratch also lets arguments point
        // into this string's current text.
        written = crt::_vsnprintf(scratch, size - 1, format ? format : "", args);
        va_end(args);
        if (written >= 0)
            break;
        delete[] scratch;
        size = size < 4096 ? size + 256 : size * 2;
        scratch = new char[size];
    }
    // An empty result still leaves a one-byte buffer holding "".
    AssignText(scratch, static_cast<uint32_t>(written));
    delete[] scratch;
}

// ---- CQorLocString ------------------------------------------------------------------------------------

bool CQorLocString::IsEmpty() const
{
    return m_nStrRef == -1 && m_sText.IsEmpty();
}

// With equal references other than -1 the stored texts are ignored; they count only when both
// references are -1.
bool CQorLocString::operator==(const CQorLocString& other) const
{
    if (m_nStrRef != other.m_nStrRef)
        return false;
    if (m_nStrRef == -1)
        return m_sText == other.m_sText;
    return true;
}

namespace
{
// Fetches an entry for a reader of `gender`; false when there is no talk table or no entry.
bool FetchEntry(int32_t strRef, uint8_t gender, int parseTokens, int cache, CQorTlkResult& result)
{
    CQorTlkTable* table = g_pQorBase ? g_pQorBase->GetTlkTable() : nullptr;
    if (table == nullptr)
    {
        QOR_WARNING("CQorLocString: no talk table");
        return false;
    }
    // The gender is state of the shared table and stays set after the call, so it is set before
    // every fetch.
    table->SetGender(gender);
    return table->Fetch(strRef, result, parseTokens, cache);
}
} // namespace

// The fetch result is not checked: without a talk table, result keeps its initial text and that is
// returned.
CQorString CQorLocString::GetText(uint8_t gender) const
{
    if (m_nStrRef == -1)
        return m_sText;
    CQorTlkResult result;
    FetchEntry(m_nStrRef, gender, 1, m_bCache, result);
    return result.m_sText;
}

// Fetches with token parsing off, since only the entry's number is used. Returns an empty string
// for reference -1 or when the entry value is -1.
CQorString CQorLocString::GetEntryNumberText(uint8_t gender) const
{
    CQorString text;
    if (m_nStrRef == -1)
        return text;
    CQorTlkResult result;
    FetchEntry(m_nStrRef, gender, 0, m_bCache, result);
    // Pads with zeros to at least six places, so 42 becomes "000042"; longer numbers are not cut.
    if (result.m_nEntryValue != -1)
        text.Format("%06d", result.m_nEntryValue);
    return text;
}
