#include "sound/wavebank.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "platform/crt/crt.h"
#include "platform/win32/files.h"
#include "sound/parsedtexts.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"

#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{

// No description is anywhere near this large; a bigger file is not read at all.
constexpr size_t kMaxDescriptionBytes = 16u << 20;
constexpr size_t kLineLimit = 254;
constexpr uint16_t kResTypeWaveBank = 2066;

// The folder part of a path: up to and with its last separator.
std::string FolderOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The text before the last '.', or all of it.
std::string WithoutExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("\\/:");
    return dot == std::string::npos || (separator != std::string::npos && dot < separator) ? path
                                                                                          : path.substr(0, dot);
}

// Single-blank separated tokens.
std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : line)
    {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

} // namespace

bool IsSafeSoundName(const char* name)
{
    return name && name[0] != '\0' && IsSafeArchiveRecordName(name);
}

namespace
{

// Description texts already read, by the path asked for. Every load tears the fixed banks down and
// activates them again, twice; an unchanged file is answered from here at the cost of one stat. A text is
// kept only when its file was last changed well before it was read (a rewrite within the same time stamp
// tick at the same size would otherwise look unchanged): 50 ms where the stamps carry fractions of a
// second (the kernel's coarse clock moves at least every 10 ms), 2 s where they are whole seconds. It is
// given out again only while the native file it came from has the same device, inode, size, write and
// change times.
struct CachedSoundText
{
    std::string native;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec written{};
    timespec changed{};
    std::vector<char> text;
};

constexpr int64_t kSettledNanoseconds = 2000000000;
constexpr int64_t kFineSettledNanoseconds = 50000000;
constexpr size_t kMaxCachedTexts = 256;

std::mutex g_soundTextMutex;
std::unordered_map<std::string, CachedSoundText> g_soundTexts;

bool SameStamp(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanoseconds(const timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Whether the entry's last write or change lies far enough before `started` that a later change within the
// same time stamp cannot go unseen (file systems with whole-second stamps need the wider margin).
bool SettledBefore(const struct stat& st, const timespec& started)
{
    const bool fine = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
    return Nanoseconds(started) - std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)) >
           (fine ? kFineSettledNanoseconds : kSettledNanoseconds);
}

// Descriptions found missing, by the path asked for: every creature of a sound set the data lacks asks
// again. A miss is answered from here while the deepest folder of its path that exists still has the same
// device, inode, write and change times: the file (or a folder on its way) can only appear by an entry
// made in that folder, which changes its times. Kept only when that folder had settled when looked at,
// by the same margins as the texts.
struct RememberedMiss
{
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    timespec written{};
    timespec changed{};
};

std::unordered_map<std::string, RememberedMiss> g_soundTextMisses;
uint64_t g_missesAnswered = 0;

std::string ParentFolder(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? std::string("/") : path.substr(0, cut);
}

bool StillTheSame(const CachedSoundText& cached)
{
    struct stat st;
    return stat(cached.native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == cached.device &&
           st.st_ino == cached.inode && st.st_size == cached.size && SameStamp(st.st_mtim, cached.written) &&
           SameStamp(st.st_ctim, cached.changed);
}

} // namespace

namespace
{
// `native` is the missing path as far as it could be resolved; the rest keeps its spelling.
void RememberMiss(const std::string& key, const std::string& native, const timespec& started)
{
    if (native.empty())
        return;
    std::string folder = native;
    struct stat st;
    for (;;)
    {
        folder = ParentFolder(folder);
        if (stat(folder.c_str(), &st) == 0)
            break;
        if (folder == "." || folder == "/")
            return;
    }
    if (!S_ISDIR(st.st_mode))
    {
        // A file stands where a folder of the path should be: its own folder holds the change to watch.
        folder = ParentFolder(folder);
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
    }
    if (!SettledBefore(st, started))
        return;
    std::lock_guard<std::mutex> lock(g_soundTextMutex);
    if (g_soundTextMisses.size() >= kMaxCachedTexts)
        g_soundTextMisses.clear();
    RememberedMiss& miss = g_soundTextMisses[key];
    miss.folder = folder;
    miss.device = st.st_dev;
    miss.inode = st.st_ino;
    miss.written = st.st_mtim;
    miss.changed = st.st_ctim;
}
} // namespace

uint64_t SoundTextMissesAnsweredFromMemory()
{
    std::lock_guard<std::mutex> lock(g_soundTextMutex);
    return g_missesAnswered;
}

bool ReadSoundText(const CQorString& path, std::vector<char>& out)
{
    const std::string key = path.CStr();
    {
        std::lock_guard<std::mutex> lock(g_soundTextMutex);
        auto missed = g_soundTextMisses.find(key);
        if (missed != g_soundTextMisses.end())
        {
            const RememberedMiss& miss = missed->second;
            struct stat st;
            if (stat(miss.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == miss.device &&
                st.st_ino == miss.inode && SameStamp(st.st_mtim, miss.written) &&
                SameStamp(st.st_ctim, miss.changed))
            {
                ++g_missesAnswered;
                return false;
            }
            g_soundTextMisses.erase(missed);
        }
        auto it = g_soundTexts.find(key);
        if (it != g_soundTexts.end())
        {
            if (StillTheSame(it->second))
            {
                out = it->second.text;
                return true;
            }
            g_soundTexts.erase(it);
        }
    }
    timespec started{};
    clock_gettime(CLOCK_REALTIME, &started);
    std::string resolved;
    if (!ResolvePlatformPath(path.CStr(), resolved))
    {
        RememberMiss(key, resolved, started);
        return false;
    }
    // Read whole at its size; a file that grows while it is read is still read to its end, up to the limit.
    const int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxDescriptionBytes)
    {
        close(fd);
        return false;
    }
    out.resize(size_t(st.st_size) + 1);
    size_t length = 0;
    for (;;)
    {
        if (length == out.size())
        {
            if (out.size() > kMaxDescriptionBytes)
            {
                close(fd);
                return false;
            }
            out.resize(out.size() * 2);
        }
        const ssize_t got = read(fd, out.data() + length, out.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        length += size_t(got);
    }
    close(fd);
    if (length > kMaxDescriptionBytes)
        return false;
    out.resize(length);
    const bool settled = size_t(st.st_size) == length && SettledBefore(st, started);
    if (settled)
    {
        std::lock_guard<std::mutex> lock(g_soundTextMutex);
        if (g_soundTexts.size() >= kMaxCachedTexts)
            g_soundTexts.clear();
        CachedSoundText& cached = g_soundTexts[key];
        cached.native = resolved;
        cached.device = st.st_dev;
        cached.inode = st.st_ino;
        cached.size = st.st_size;
        cached.written = st.st_mtim;
        cached.changed = st.st_ctim;
        cached.text = out;
    }
    return true;
}

std::vector<std::string> SplitSoundLines(const std::vector<char>& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        line += c;
        if (c == '\n' || line.size() == kLineLimit)
        {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

namespace
{

// A wave bank description as its text gives it for a bank name and folder; the loaded voices are no part
// of it.
struct ParsedWaveList
{
    // The count does not match the lines there are.
    bool refused = false;
    // Entries that name no file of their folder (their path is left empty).
    std::vector<int32_t> unnamed;
    std::vector<CWaveEntry> entries;
};

std::shared_ptr<const ParsedWaveList> ParseWaveList(const std::string& path, const char* bankName,
                                                    const std::vector<char>& text)
{
    auto parsed = std::make_shared<ParsedWaveList>();
    const std::string folder = FolderOf(path);
    const std::vector<std::string> lines = SplitSoundLines(text);
    const int32_t count = lines.size() >= 3 ? std::atoi(lines[2].c_str()) : -1;
    // The count must match lines that are really there.
    if (count < 0 || size_t(count) > lines.size() - 3)
    {
        parsed->refused = true;
        return parsed;
    }
    parsed->entries.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const std::vector<std::string> tokens = Tokens(lines[size_t(3 + i)]);
        CWaveEntry& entry = parsed->entries[size_t(i)];
        std::string file = tokens.size() > 1 ? tokens[1] : std::string();
        // Every wave is an Ogg Vorbis file of that name: its last three characters, the extension the
        // descriptions give ("wav"), become "ogg". A name shorter than that names no file.
        if (file.size() >= 3)
            file.replace(file.size() - 3, 3, "ogg");
        else
            file.clear();
        if (tokens.size() < 2 || file.empty() || !IsSafeSoundName(file.c_str()))
        {
            parsed->unnamed.push_back(i);
            file.clear();
        }
        std::snprintf(entry.szPath, sizeof(entry.szPath), "%s%s\\%s", folder.c_str(), bankName,
                      file.empty() ? "" : file.c_str());
        if (file.empty())
            entry.szPath[0] = '\0';
        entry.nKept16 = int16_t(tokens.size() > 2 ? std::atoi(tokens[2].c_str()) : 0);
        entry.nKept8a = uint8_t(tokens.size() > 3 ? std::atoi(tokens[3].c_str()) : 0);
        entry.nKept8b = uint8_t(tokens.size() > 4 ? std::atoi(tokens[4].c_str()) : 0);
        entry.nVoice = -1;
    }
    return parsed;
}

// Readings of the wave bank descriptions by the path read. Each load activates the fixed banks again, twice;
// a reading serves again only for the same bank name and the very bytes it was made from (compared whole;
// ReadSoundText gives what the file holds now), so an edited or replaced file, or the same name resolved
// into another folder, is read anew.
CParsedSoundTexts<ParsedWaveList, std::string> g_waveLists;

std::shared_ptr<const ParsedWaveList> WaveListOf(const std::string& path, const char* bankName,
                                                 const std::vector<char>& text)
{
    return g_waveLists.Get(path, std::string(bankName), text,
                           [&] { return ParseWaveList(path, bankName, text); });
}

} // namespace

// ---- CWaveBank ---------------------------------------------------------------------------------------

CWaveBank::CWaveBank() : m_pList(new CWaveList) {}

CWaveBank::~CWaveBank()
{
    Unload();
    delete m_pList;
}

void CWaveBank::Unload()
{
    for (CWaveEntry& entry : m_pList->aEntries)
    {
        if (entry.nVoice != -1)
            SOUNDAPI_Unload(entry.nVoice);
        entry.nVoice = -1;
    }
    m_pList->aEntries.clear();
}

void CWaveBank::Recycle()
{
    Unload();
    m_pList->bStreaming = 0;
    m_pList->bUsed = 0;
    m_bKeep = 0;
    m_bActive = 1;
}

int CWaveBank::Activate(int streaming, const CQorString& prefix, int keep)
{
    QorLog("WaveBank - %s%s\n", prefix.CStr(), m_sName.CStr());
    m_bKeep = keep;
    if (!g_pSound || !g_pSound->IsOn())
        return 0;
    Unload();
    const std::string alias = std::string("SOUND:") + prefix.CStr() + m_sName.CStr();
    std::string path;
    if (!streaming)
    {
        path = WithoutExtension(alias) + "_xwb.txt";
        path[path.find_last_of(':')] = '\\';
    }
    else
    {
        CQorString resolved;
        if (!g_pQorBase || !g_pQorBase->GetAliasList()->ResolveFileName(CQorString(alias.c_str()), kResTypeWaveBank, resolved))
            return 0;
        path = WithoutExtension(resolved.CStr()) + "_xwb.txt";
    }
    std::vector<char> text;
    if (!ReadSoundText(CQorString(path.c_str()), text))
    {
        Unload();
        return 0;
    }
    const std::shared_ptr<const ParsedWaveList> parsed = WaveListOf(path, m_sName.CStr(), text);
    m_pList->bStreaming = streaming ? 1 : 0;
    if (parsed->refused)
    {
        QOR_WARNING_F("CWaveBank::Activate() %s: bad entry count", path.c_str());
        Unload();
        return 0;
    }
    for (int32_t i : parsed->unnamed)
        QOR_WARNING_F("CWaveBank::Activate() %s: entry %d names no file of its folder", path.c_str(), int(i));
    m_pList->aEntries = parsed->entries;
    m_bActive = 1;
    g_pSound->ProcessSoundEvents();
    return 1;
}

// ---- Pairs -------------------------------------------------------------------------------------------

namespace
{

template <class Handle> int LoadPair(Handle& handle, const CQorString& name, const CQorString& prefix, int keep)
{
    handle.pWaveBank = new CWaveBank;
    handle.pBank = new CSB;
    handle.pWaveBank->m_sName = name;
    handle.pBank->m_sName = name;
    handle.pBank->SetWaveList(handle.pWaveBank->GetList());
    if (handle.pWaveBank->Activate(1, prefix, keep) && handle.pBank->Activate(prefix, keep))
    {
        handle.pBank->ApplyCategoryVolumes();
        return 1;
    }
    delete handle.pBank;
    delete handle.pWaveBank;
    handle.pBank = nullptr;
    handle.pWaveBank = nullptr;
    return 0;
}

} // namespace

CSoundBankHandle::~CSoundBankHandle()
{
    delete pBank;
    delete pWaveBank;
}

int CSoundBankHandle::Load(const CQorString& name)
{
    // The folder is named by the first three letters and the files by the whole name, which comes from
    // dialogs and saved games: only 3 to 16 resource-name characters (letters, digits, '_', '-').
    if (name.GetLength() < 3 || name.GetLength() > 16 || !IsSafeSoundName(name.CStr()))
        return 0;
    for (const char* c = name.CStr(); *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '-')
            return 0;
    CQorString prefix;
    prefix.Format("vo\\%.3s\\", name.CStr());
    return LoadPair(*this, name, prefix, 1);
}

CSoundSetHandle::~CSoundSetHandle()
{
    delete pBank;
    delete pWaveBank;
}

int CSoundSetHandle::Load(const CQorString& name)
{
    if (!IsSafeSoundName(name.CStr()))
        return 0;
    return LoadPair(*this, name, CQorString("soundsets\\"), 0);
}
