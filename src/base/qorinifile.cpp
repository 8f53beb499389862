/*
 * Loads a small text whole and answers section and key lookups by walking its lines. LoadFile and
 * LoadResource fill a buffer and hand it to AdoptText, which ends each line with a NUL and builds
 * the lower-cased shadow. Both copies have the same length, so a match found in the shadow is
 * carried to the file's own text by its offset. SkipToLine and NextLine do the walking for every
 * search. Free or a new load invalidates pointers handed out earlier.
 */
#include "base/qorinifile.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/res.h"
#include "platform/crt/crt.h"
#include "platform/win32/files.h"

#include <cstring>
#include <string>

namespace
{

constexpr uint16_t kResTypeIni = 7;
// Section names are lower-cased into a buffer of this size (longer names are cut).
constexpr size_t kMaxSectionName = 255;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string LowerCopy(const char* text, size_t limit)
{
    std::string out;
    for (size_t i = 0; text[i] && i < limit; ++i)
        out += char(crt::tolower_ascii(static_cast<unsigned char>(text[i])));
    return out;
}

void CopyBounded(char* out, size_t outSize, const char* text, size_t length)
{
    // With a size of 0 there is no room even for the NUL, and outSize - 1 below would wrap to a
    // huge limit.
    if (outSize == 0)
        return;
    if (length > outSize - 1)
        length = outSize - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

CQorIniFile::~CQorIniFile()
{
    Free();
}

void CQorIniFile::Free()
{
    delete[] m_pData;
    delete[] m_pLower;
    m_pData = nullptr;
    m_pLower = nullptr;
    m_pEnd = nullptr;
}

char* CQorIniFile::LoadFile(const char* name)
{
    if (!name)
        return m_pData;

    CQorString path;
    if (g_pQorBase && g_pQorBase->GetAliasList())
    {
        const bool resolved = g_pQorBase->GetAliasList()->ResolveFileName(name, kResTypeIni, path);
        // Only a colon after at least one character marks an alias. Names without one, or starting
        // with one, go on to be opened as they stand.
        const char* colon = std::strchr(name, ':');
        // An alias path that was refused (it would leave its folder) must not be tried as a plain name.
        if (!resolved && colon && colon != name)
            return m_pData;
    }
    if (path.IsEmpty())
        path = name;

    HANDLE file = CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return m_pData;
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE)
    {
        CloseHandle(file);
        return m_pData;
    }

    // The old text is dropped only once the new file is open and its size known, so the failures
    // above keep it. After this point a failed read leaves no text at all.
    Free();
    char* buffer = new char[size_t(size) + 1];
    DWORD read = 0;
    const BOOL ok = ReadFile(file, buffer, size, &read, nullptr);
    CloseHandle(file);
    if (!ok || read < size)
    {
        delete[] buffer;
        return nullptr;
    }
    return AdoptText(buffer, size);
}

char* CQorIniFile::LoadResource(const CResRef& name, uint16_t resType)
{
    if (!g_pResMan)
        return nullptr;

    // The usual holder protocol, so a resource that another holder already attached is shared rather
    // than refused.
    CRes* res = g_pResMan->GetResObject(name, resType);
    if (!res)
    {
        res = new CRes;
        g_pResMan->SetResObject(name, resType, res);
    }

    char* result = nullptr;
    if (const void* data = res->Demand())
    {
        const uint32_t size = res->GetSize();
        char* buffer = new char[size_t(size) + 1];
        // The text is copied because AdoptText writes NULs into its buffer and the held text has
        // to outlast the Release below.
        std::memcpy(buffer, data, size);
        // AdoptText overwrites the pointers without freeing them, so the old text must go first.
        // When Demand gives null, the old text stays.
        Free();
        result = AdoptText(buffer, size);
        res->Release();
    }
    // Balances the get or set above on every path, demanded or not; a result of 0 leaves the
    // deletion to this method.
    if (g_pResMan->ReleaseResObject(res) == 0)
        delete res;
    return result;
}

// Line rules: trailing line breaks are dropped; when the text has any CR LF pair, each such CR becomes
// the NUL that ends its line (the LF after it is skipped as white space), otherwise each LF does.
char* CQorIniFile::AdoptText(char* buffer, uint32_t size)
{
    m_pData = buffer;
    m_pData[size] = '\0';
    // One past the closing NUL: 10 bytes of text put m_pEnd at offset 11 and TextEnd() at offset
    // 10, on the NUL itself.
    m_pEnd = m_pData + size + 1;

    uint32_t length = size;
    while (length > 0 && (m_pData[length - 1] == '\r' || m_pData[length - 1] == '\n'))
        m_pData[--length] = '\0';

    bool hasCrLf = false;
    // Written as i + 1 < length because length - 1 would wrap for an empty text.
    for (uint32_t i = 0; i + 1 < length && !hasCrLf; ++i)
        hasCrLf = m_pData[i] == '\r' && m_pData[i + 1] == '\n';
    m_bLineFeedOnly = hasCrLf ? 0 : 1;
    for (uint32_t i = 0; i < length; ++i)
    {
        // "a=1\r\nb=2" becomes "a=1", NUL, "\nb=2". In such a text a lone LF does not end a line
        // and stays part of it.
        if (hasCrLf ? (m_pData[i] == '\r' && m_pData[i + 1] == '\n') : m_pData[i] == '\n')
            m_pData[i] = '\0';
    }

    m_pLower = new char[size_t(size) + 1];
    for (uint32_t i = 0; i <= size; ++i)
        m_pLower[i] = char(crt::tolower_ascii(static_cast<unsigned char>(m_pData[i])));
    return m_pData;
}

const char* CQorIniFile::SkipToLine(const char* p) const
{
    const char* end = TextEnd();
    // NextLine on the last line gives a position past TextEnd(), which this test turns into the
    // null that ends every walk.
    while (p && p < end)
    {
        if (*p == '\0' || IsBlank(*p))
            ++p;
        else if (*p == ';')
            p = NextLine(p);
        else
            return p;
    }
    return nullptr;
}

const char* CQorIniFile::NextLine(const char* p) const
{
    // The text ends in a NUL at TextEnd(), so the scan always stops inside the buffer.
    while (*p)
        ++p;
    return p + 1;
}

const char* CQorIniFile::FindSection(const char* section, int lower)
{
    if (!m_pData || !section)
        return nullptr;
    // The shadow holds no capitals, so with `lower` 0 the caller must pass a lower-case name or
    // nothing will match.
    const std::string wanted = lower ? LowerCopy(section, kMaxSectionName) : std::string(section);
    for (const char* p = SkipToLine(m_pData); p; p = SkipToLine(NextLine(p)))
    {
        if (*p != '[')
            continue;
        // This matches any part of the header line, and the first hit wins: "list" also finds
        // "[Area List]" if that comes earlier.
        if (std::strstr(m_pLower + (p - m_pData), wanted.c_str()))
        {
            const char* next = NextLine(p);
            // For a header on the last line the result is TextEnd(), not null: the section exists
            // but is empty, and FindValue accepts the position and finds nothing.
            return next < TextEnd() ? next : TextEnd();
        }
    }
    return nullptr;
}

const char* CQorIniFile::FindValue(const char* line, const char* key, int keepCase)
{
    if (!m_pData || !line || !key)
        return nullptr;
    // Accept a position in either copy of the text; anything else is not ours to read.
    if (line >= m_pLower && line < m_pLower + (m_pEnd - m_pData))
        line = m_pData + (line - m_pLower);
    if (line < m_pData || line >= m_pEnd)
    {
        QOR_WARNING("CQorIniFile::FindValue() Line is not inside the loaded text.");
        return nullptr;
    }

    for (const char* p = SkipToLine(line); p; p = SkipToLine(NextLine(p)))
    {
        // The next header ends the section, so a key missing here is not picked up from a later
        // one.
        if (*p == '[')
            return nullptr;
        const char* lowered = m_pLower + (p - m_pData);
        const char* equals = std::strchr(lowered, '=');
        if (!equals)
            continue;
        // The key may be any part of the text before '=', so "size" also matches "fontsize = 12";
        // a hit beyond '=' lies in the value and is ignored. The key must already be lower case,
        // as GetString makes it.
        const char* found = std::strstr(lowered, key);
        if (!found || found > equals)
            continue;
        const char* value = equals + 1;
        while (*value == ' ' || *value == '\t')
            ++value;
        return keepCase ? m_pData + (value - m_pLower) : value;
    }
    return nullptr;
}

bool CQorIniFile::GetValue(char* out, size_t outSize, const char* line, const char* key, int keepCase)
{
    const char* value = FindValue(line, key, keepCase);
    if (!value)
    {
        CopyBounded(out, outSize, "", 0);
        return false;
    }
    CopyBounded(out, outSize, value, std::strlen(value));
    return true;
}

bool CQorIniFile::GetString(char* out, size_t outSize, const char* fileName, const char* section,
                            const char* key, int keepCase, int load)
{
    if (load)
        LoadFile(fileName);
    bool found = false;
    if (section && key)
    {
        const std::string lowerKey = LowerCopy(key, std::strlen(key));
        const char* line = FindSection(section, 1);
        found = line && GetValue(out, outSize, line, lowerKey.c_str(), keepCase);
    }
    if (!found)
        CopyBounded(out, outSize, "", 0);
    // The value is already copied to `out`, so the text can go.
    if (load)
        Free();
    return found;
}

int32_t CQorIniFile::GetSectionName(char* out, const char* fileName, int32_t fromLine, int load)
{
    out[0] = '\0';
    if (load)
        LoadFile(fileName);
    int32_t count = 0;
    if (m_pData)
    {
        for (const char* p = SkipToLine(m_pData); p; p = SkipToLine(NextLine(p)))
        {
            ++count;
            // Passing the result back resumes after the last header: for the lines "[a]", "x=1",
            // "[b]", fromLine 0 gives "a" and 1, then 1 gives "b" and 3, then 3 gives "" and 3.
            if (count <= fromLine || *p != '[')
                continue;
            // The header without its first and last characters; a header of one character gives "".
            const size_t length = std::strlen(p);
            // "[abc]" has length 5, so 3 characters are copied. The last character goes whatever
            // it is: with a blank after the bracket the name becomes "abc]".
            if (length >= 2)
                CopyBounded(out, QORINI_SECTION_NAME_SIZE, p + 1, length - 2);
            break;
        }
    }
    if (load)
        Free();
    return count;
}

int32_t CQorIniFile::CountSections(const char* fileName, int load)
{
    if (load)
        LoadFile(fileName);
    int32_t count = 0;
    if (m_pData)
    {
        for (const char* p = SkipToLine(m_pData); p; p = SkipToLine(NextLine(p)))
        {
            // The opening bracket alone makes a header; a missing closing one is not noticed.
            if (*p == '[')
                ++count;
        }
    }
    if (load)
        Free();
    return count;
}
