// Profile (ini) files with Windows semantics, and the registry stand-in.
//
// A file is kept as its lines, byte for byte, so that a write changes only the line it is about. Parsed
// files are cached by device and inode and reused while the file's size and time stamps are those seen
// when it was read; a file changed so recently that a later change could carry the same time stamps
// (this process's own writes included) is read again each time instead, until its stamps are old enough.
// Writes go to a new file in the same folder that is flushed and renamed over the old one
// (platform_detail::ReplaceFileContents), so the file is never lost or half-written.
#include "platform/win32/profile.h"

#include "platform/win32/files.h"
#include "platform/win32/platformhandle.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// How long after its last change a file's time stamps can still be repeated by another change. File
// systems that stamp whole seconds (two on FAT) need two seconds; those whose stamps carry fractions of a
// second take them from the kernel's coarse clock, which moves at least every 10 ms, so a change read 50 ms
// after it was made is told apart from any later one. Settings are written in bursts (a first run writes
// every default) and then read many times, so the short margin keeps those reads in the cache.
constexpr int64_t kIniRacyMarginNs = 2000000000;
constexpr int64_t kIniFineRacyMarginNs = 50000000;
constexpr size_t kMaxCachedFiles = 16;

struct IniLine
{
    enum class Type
    {
        Other,
        Comment,
        Section,
        Key,
    };
    std::string text; // the line without its line break
    std::string eol;  // "\r\n", "\n" or "" for a last line without one
    Type type = Type::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed and unquoted
};

using IniLines = std::vector<IniLine>;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

void Classify(IniLine& line, bool firstLine)
{
    std::string_view text(line.text);
    // A byte-order mark written by an editor does not hide the first section.
    if (firstLine && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string_view body = Trim(text);
    if (body.empty())
        return;
    if (body.front() == ';')
    {
        line.type = IniLine::Type::Comment;
        return;
    }
    if (body.front() == '[')
    {
        size_t close = body.find(']');
        line.type = IniLine::Type::Section;
        line.name = std::string(
            Trim(body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        return;
    }
    size_t equals = body.find('=');
    if (equals == std::string_view::npos)
        return;
    line.type = IniLine::Type::Key;
    line.name = std::string(Trim(body.substr(0, equals)));
    std::string_view value = Trim(body.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    line.value = std::string(value);
}

IniLines Parse(const std::string& content)
{
    IniLines lines;
    size_t start = 0;
    while (start < content.size())
    {
        size_t end = content.find('\n', start);
        IniLine line;
        if (end == std::string::npos)
        {
            line.text = content.substr(start);
            start = content.size();
        }
        else
        {
            size_t textEnd = end;
            if (textEnd > start && content[textEnd - 1] == '\r')
            {
                textEnd--;
                line.eol = "\r\n";
            }
            else
            {
                line.eol = "\n";
            }
            line.text = content.substr(start, textEnd - start);
            start = end + 1;
        }
        Classify(line, lines.empty());
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string Serialize(const IniLines& lines)
{
    std::string out;
    for (const IniLine& line : lines)
    {
        out += line.text;
        out += line.eol;
    }
    return out;
}

// Index of the first section of that name, or npos. Names are compared trimmed on both sides, as the file
// keeps them: a name asked for with blanks around it still finds its section.
size_t FindSection(const IniLines& lines, std::string_view section)
{
    section = Trim(section);
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].type == IniLine::Type::Section && EqualsNoCase(lines[i].name, section))
            return i;
    return std::string::npos;
}

// One past the last line of the section that starts at `header`.
size_t SectionEnd(const IniLines& lines, size_t header)
{
    size_t i = header + 1;
    while (i < lines.size() && lines[i].type != IniLine::Type::Section)
        i++;
    return i;
}

size_t FindKey(const IniLines& lines, size_t header, std::string_view key)
{
    key = Trim(key);
    size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; i++)
        if (lines[i].type == IniLine::Type::Key && EqualsNoCase(lines[i].name, key))
            return i;
    return std::string::npos;
}

int64_t TimespecNs(const timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// One file as last read or written by this process.
struct CachedFile
{
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    timespec ctime;
    std::shared_ptr<const IniLines> lines;
};

std::mutex g_mutex; // guards the cache and serialises writes
std::vector<CachedFile> g_iniCache;

// True when a file read at `now` could still change without changing its size and time stamps.
bool ChangedTooRecently(const struct stat& st, const timespec& now)
{
    const bool fine = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
    return TimespecNs(now) - std::max(TimespecNs(st.st_mtim), TimespecNs(st.st_ctim)) <=
           (fine ? kIniFineRacyMarginNs : kIniRacyMarginNs);
}

bool Matches(const CachedFile& entry, const struct stat& st)
{
    return entry.dev == st.st_dev && entry.ino == st.st_ino && entry.size == st.st_size &&
           TimespecNs(entry.mtime) == TimespecNs(st.st_mtim) &&
           TimespecNs(entry.ctime) == TimespecNs(st.st_ctim);
}

void Forget(const struct stat& st)
{
    g_iniCache.erase(std::remove_if(g_iniCache.begin(), g_iniCache.end(),
                                    [&](const CachedFile& e)
                                    { return e.dev == st.st_dev && e.ino == st.st_ino; }),
                     g_iniCache.end());
}

void Remember(const struct stat& st, std::shared_ptr<const IniLines> lines)
{
    Forget(st);
    if (g_iniCache.size() >= kMaxCachedFiles)
        g_iniCache.erase(g_iniCache.begin());
    g_iniCache.push_back({st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, std::move(lines)});
}

bool ReadWhole(const std::string& path, std::string& content, struct stat& st)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok)
    {
        content.clear();
        char buffer[16384];
        for (;;)
        {
            ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            content.append(buffer, size_t(n));
        }
    }
    close(fd);
    return ok;
}

// The parsed lines of a profile file, or null when it does not exist. Called with g_mutex held.
std::shared_ptr<const IniLines> Load(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    for (const CachedFile& entry : g_iniCache)
        if (Matches(entry, st))
            return entry.lines;

    std::string content;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (!ReadWhole(path, content, st))
        return nullptr;
    auto lines = std::make_shared<const IniLines>(Parse(content));
    if (!ChangedTooRecently(st, now))
        Remember(st, lines);
    return lines;
}

bool HasLineBreak(const char* text)
{
    return text && std::strpbrk(text, "\r\n") != nullptr;
}

// Copies a NUL-separated list with its final NUL, cutting it to fit as Windows does.
DWORD CopyList(const std::string& list, LPSTR buffer, DWORD size)
{
    if (size < 2)
    {
        if (size == 1)
            buffer[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size)
    {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty())
            buffer[1] = '\0';
        return DWORD(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

DWORD CopyValue(std::string_view value, LPSTR buffer, DWORD size)
{
    size_t length = std::min(value.size(), size_t(size - 1));
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return DWORD(length);
}

// The value of a key, or nothing when the file, section or key is missing.
std::optional<std::string> LookUp(LPCSTR section, LPCSTR key, LPCSTR fileName)
{
    std::string path;
    if (!fileName || !ResolvePlatformPath(fileName, path))
        return std::nullopt;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<const IniLines> lines = Load(path);
    if (!lines)
        return std::nullopt;
    size_t header = FindSection(*lines, section);
    if (header == std::string::npos)
        return std::nullopt;
    size_t at = FindKey(*lines, header, key);
    if (at == std::string::npos)
        return std::nullopt;
    return (*lines)[at].value;
}

// Sets a key to `value` as the write does: in place with its own line break, else after the last key of
// its section, else in a new section at the end.
void SetKey(IniLines& lines, LPCSTR section, LPCSTR key, LPCSTR value)
{
    const size_t header = FindSection(lines, section);
    IniLine line;
    line.text = std::string(Trim(key)) + "=" + value;
    line.eol = "\r\n";
    Classify(line, false);
    size_t at = header == std::string::npos ? std::string::npos : FindKey(lines, header, key);
    if (at != std::string::npos)
    {
        line.eol = lines[at].eol; // replaced in place, with its own line break
        lines[at] = std::move(line);
        return;
    }
    if (!lines.empty() && lines.back().eol.empty())
        lines.back().eol = "\r\n";
    size_t insertAt;
    if (header == std::string::npos)
    {
        IniLine head;
        head.text = "[" + std::string(Trim(section)) + "]";
        head.eol = "\r\n";
        Classify(head, false);
        lines.push_back(std::move(head));
        insertAt = lines.size();
    }
    else
    {
        // After the section's last key, so blank lines and comments before the next section stay there.
        insertAt = header + 1;
        for (size_t i = header + 1; i < SectionEnd(lines, header); i++)
            if (lines[i].type == IniLine::Type::Key)
                insertAt = i + 1;
    }
    lines.insert(lines.begin() + ptrdiff_t(insertAt), std::move(line));
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName)
{
    if (!buffer || size == 0)
        return 0;

    if (!section || !key)
    {
        // Listing: the section names, or the key names of one section.
        std::string list;
        std::string path;
        if (fileName && ResolvePlatformPath(fileName, path))
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            std::shared_ptr<const IniLines> lines = Load(path);
            if (lines && !section)
            {
                for (const IniLine& line : *lines)
                    if (line.type == IniLine::Type::Section)
                        list.append(line.name).push_back('\0');
            }
            else if (lines)
            {
                size_t header = FindSection(*lines, section);
                if (header != std::string::npos)
                    for (size_t i = header + 1; i < SectionEnd(*lines, header); i++)
                        if ((*lines)[i].type == IniLine::Type::Key)
                            list.append((*lines)[i].name).push_back('\0');
            }
        }
        return CopyList(list, buffer, size);
    }

    std::optional<std::string> value = LookUp(section, key, fileName);
    if (value)
        return CopyValue(*value, buffer, size);
    // Trailing blanks of the default are dropped, as Windows does.
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && IsBlank(fallback.back()))
        fallback.remove_suffix(1);
    return CopyValue(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName)
{
    if (!section || !key)
        return UINT(defaultValue);
    std::optional<std::string> value = LookUp(section, key, fileName);
    // An empty value reads as the default, as on Windows.
    if (!value || value->empty())
        return UINT(defaultValue);
    const char* at = value->c_str();
    while (IsBlank(*at))
        at++;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';
    uint32_t result = 0;
    while (*at >= '0' && *at <= '9')
        result = result * 10u + uint32_t(*at++ - '0');
    // "-1" must come back as 0xFFFFFFFF: the sign applies in unsigned 32-bit arithmetic.
    return negative ? 0u - result : result;
}

namespace
{
// The file a write changes: its path, its lines (null when there is none yet) and whether it exists. A name
// that does not resolve fails the write, and so does a file that is there but cannot be read as one, so it is
// never replaced by a new one. Called with g_mutex held.
bool LoadForWrite(const char* fileName, std::string& path, std::shared_ptr<const IniLines>& current, bool& existed)
{
    if (!ResolvePlatformPath(fileName, path, true))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    current = Load(path);
    struct stat st;
    existed = current != nullptr || stat(path.c_str(), &st) == 0;
    if (!current && existed)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Writes a file's new content. Its cached copy goes first: the new file is read again on the next call, as it
// is too fresh to be trusted from the cache. Called with g_mutex held.
bool StoreChanged(const std::string& path, const std::string& content)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        Forget(st);
    return platform_detail::ReplaceFileContents(path, content.data(), content.size());
}
} // namespace

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (!section)
    {
        // All null asks to flush a cache; there is nothing to flush.
        if (!key && !value)
            return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line break would split the line and plant keys in the file.
    if (!fileName || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string path;
    std::shared_ptr<const IniLines> current;
    bool existed = false;
    if (!LoadForWrite(fileName, path, current, existed))
        return FALSE;
    if (current && key && value)
    {
        // Settings are written back far more often than they change: a key that already reads so leaves
        // the file as it is, without copying and serialising it.
        const size_t currentHeader = FindSection(*current, section);
        const size_t at =
            currentHeader == std::string::npos ? std::string::npos : FindKey(*current, currentHeader, key);
        if (at != std::string::npos && (*current)[at].text == std::string(Trim(key)) + "=" + value)
            return TRUE;
    }
    IniLines lines = current ? *current : IniLines();

    size_t header = FindSection(lines, section);
    if (!key)
    {
        // Every section of that name goes, with all its lines.
        bool changed = false;
        while (header != std::string::npos)
        {
            lines.erase(lines.begin() + ptrdiff_t(header),
                        lines.begin() + ptrdiff_t(SectionEnd(lines, header)));
            changed = true;
            header = FindSection(lines, section);
        }
        if (!changed)
            return TRUE;
    }
    else if (!value)
    {
        size_t at = header == std::string::npos ? std::string::npos : FindKey(lines, header, key);
        if (at == std::string::npos)
            return TRUE;
        lines.erase(lines.begin() + ptrdiff_t(at));
    }
    else
    {
        SetKey(lines, section, key, value);
    }

    std::string content = Serialize(lines);
    if (current && content == Serialize(*current))
        return TRUE;
    return StoreChanged(path, content) ? TRUE : FALSE;
}

BOOL WritePrivateProfileChanges(const ProfileKeyValue* entries, size_t count, LPCSTR fileName)
{
    if (!fileName || (count > 0 && !entries))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string path;
    std::shared_ptr<const IniLines> current;
    bool existed = false;
    if (!LoadForWrite(fileName, path, current, existed))
        return FALSE;

    // The keys are applied in order to one copy of the file, which is only made once a key changes.
    std::optional<IniLines> lines;
    bool refused = false;
    for (size_t i = 0; i < count; i++)
    {
        const ProfileKeyValue& entry = entries[i];
        if (!entry.section || !entry.key || !entry.value || HasLineBreak(entry.section) ||
            HasLineBreak(entry.key) || HasLineBreak(entry.value))
        {
            refused = true;
            continue;
        }
        const IniLines* now = lines ? &*lines : current.get();
        if (now)
        {
            const size_t header = FindSection(*now, entry.section);
            const size_t at = header == std::string::npos ? std::string::npos : FindKey(*now, header, entry.key);
            if (at != std::string::npos && (*now)[at].value == entry.value)
                continue;
        }
        if (!lines)
            lines = current ? *current : IniLines();
        SetKey(*lines, entry.section, entry.key, entry.value);
    }

    bool ok = true;
    if (lines && !(current && Serialize(*lines) == Serialize(*current)))
    {
        ok = StoreChanged(path, Serialize(*lines));
    }
    if (ok && refused)
        SetLastError(ERROR_INVALID_PARAMETER);
    return ok && !refused ? TRUE : FALSE;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD desired, HKEY* result)
{
    // Nothing is ever read from or written to the key, so nothing is opened (and no right is needed).
    if (!result)
        return LONG(ERROR_INVALID_PARAMETER);
    *result = platform_detail::kRegistryKeyHandle;
    return LONG(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY key)
{
    return key ? LONG(ERROR_SUCCESS) : LONG(ERROR_INVALID_HANDLE);
}
