// Resolution of Windows-style paths onto this file system.
//
// Game data and code spell the same file in several cases, so every component that does not exist with
// its exact spelling is matched without regard to (ASCII) case against the entries of its folder. Folder
// listings are cached by the folder's device and inode, and trusted only while the folder's change time
// is unchanged and older than the listing by a safe margin (a folder changed within the same timestamp
// tick as the listing could otherwise hide the change); this process's own changes drop the listing of the
// folder they change.
#include "platform/win32/files.h"
#include "platform/win32/platformhandle.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace
{

// A listing is trusted only when the folder was last changed at least this long before it was taken. File
// systems that stamp whole seconds (two on FAT) need two seconds; those whose stamps carry fractions of a
// second take them from the kernel's coarse clock, which moves at least every 10 ms, so 50 ms tell a listing
// apart from any later change. Folders the game writes (the settings file's folder, the in-progress save)
// are looked into many times right after, and the short margin keeps those lookups from listing them again.
constexpr int64_t kRacyMarginNs = 2000000000;
constexpr int64_t kFineRacyMarginNs = 50000000;
// Beyond this many cached folders the cache starts again (data trees have a few dozen folders).
constexpr size_t kMaxCachedFolders = 256;

struct FolderKey
{
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderKey& other) const { return dev == other.dev && ino == other.ino; }
};

struct FolderKeyHash
{
    size_t operator()(const FolderKey& key) const
    {
        return std::hash<uint64_t>()(uint64_t(key.ino) * 1000003u ^ uint64_t(key.dev));
    }
};

struct CachedListing
{
    timespec mtime;
    timespec ctime;
    bool trusted;                   // taken well after the folder's last change
    std::vector<std::string> names; // byte order, without "." and ".."
    // Lower-cased name -> entry; of names differing only in case the first in byte order is kept.
    std::unordered_map<std::string, const std::string*> index;
};

std::mutex g_cacheMutex;
std::unordered_map<FolderKey, CachedListing, FolderKeyHash> g_cache;

int64_t ToNs(const timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool ScanFolder(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    names.clear();
    while (dirent* entry = readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return lower;
}

void BuildIndex(CachedListing& listing)
{
    listing.index.clear();
    listing.index.reserve(listing.names.size());
    for (const std::string& name : listing.names)
        listing.index.emplace(LowerAscii(name), &name);
}

const std::string* FindNoCase(const CachedListing& listing, std::string_view wanted)
{
    auto it = listing.index.find(LowerAscii(wanted));
    return it == listing.index.end() ? nullptr : it->second;
}

enum class Lookup
{
    Exact,   // the entry exists with the spelling asked for
    Matched, // an entry matches without regard to case
    Missing,
    Unknown, // no trusted listing, and none was to be taken
};

// Looks `wanted` up in the listing of `folder`. A trusted cached listing answers at the cost of one stat
// (none when `folderStat` is the folder's stat just taken); otherwise, with `scan`, the folder is listed
// (and cached) and searched for a case-insensitive match.
Lookup LookUpInFolder(const std::string& folder, std::string_view wanted, std::string& match, bool scan,
                      const struct stat* folderStat = nullptr)
{
    struct stat st;
    if (folderStat)
        st = *folderStat;
    else if (stat(folder.c_str(), &st) != 0)
        return Lookup::Missing;
    if (!S_ISDIR(st.st_mode))
        return Lookup::Missing;
    FolderKey key{st.st_dev, st.st_ino};

    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = g_cache.find(key);
    const CachedListing* listing = nullptr;
    if (it != g_cache.end() && it->second.trusted && SameTime(it->second.mtime, st.st_mtim) &&
        SameTime(it->second.ctime, st.st_ctim))
    {
        listing = &it->second;
        if (std::binary_search(listing->names.begin(), listing->names.end(), wanted))
            return Lookup::Exact;
    }
    else
    {
        if (!scan)
            return Lookup::Unknown;
        CachedListing fresh;
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (!ScanFolder(folder, fresh.names))
            return Lookup::Missing;
        fresh.mtime = st.st_mtim;
        fresh.ctime = st.st_ctim;
        const bool fine = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
        fresh.trusted =
            ToNs(now) - std::max(ToNs(st.st_mtim), ToNs(st.st_ctim)) > (fine ? kFineRacyMarginNs : kRacyMarginNs);
        if (g_cache.size() >= kMaxCachedFolders)
            g_cache.clear();
        CachedListing& stored = g_cache[key];
        stored = std::move(fresh);
        BuildIndex(stored); // after the move: the index points into the stored names
        listing = &stored;
    }
    const std::string* found = FindNoCase(*listing, wanted);
    if (!found)
        return Lookup::Missing;
    match = *found;
    return *found == wanted ? Lookup::Exact : Lookup::Matched;
}

} // namespace

namespace platform_detail
{

void InvalidateFolderCache()
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache.clear();
}

void InvalidateFolderListingOf(const std::string& entryPath)
{
    const size_t cut = entryPath.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".")
                               : cut == 0                 ? std::string("/")
                                                          : entryPath.substr(0, cut);
    struct stat st;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    if (stat(folder.c_str(), &st) != 0)
    {
        // The folder cannot be told apart: nothing cached is trusted any more.
        g_cache.clear();
        return;
    }
    g_cache.erase(FolderKey{st.st_dev, st.st_ino});
}

bool SpelledPath(const char* windowsPath, std::string& out)
{
    out.clear();
    if (!windowsPath || !*windowsPath)
        return false;
    const bool absolute = windowsPath[0] == '\\' || windowsPath[0] == '/';
    if (absolute)
        out.push_back('/');
    bool first = true;
    std::string_view rest(windowsPath);
    while (!rest.empty())
    {
        const size_t cut = rest.find_first_of("\\/");
        const std::string_view part = rest.substr(0, cut);
        if (!part.empty() && part != ".")
        {
            if (!first)
                out += '/';
            out.append(part);
            first = false;
        }
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    if (first)
        out = absolute ? "/" : ".";
    return true;
}

ResolveStatus ResolvePath(const char* windowsPath, std::string& out)
{
    struct stat info;
    bool haveInfo = false;
    return ResolvePath(windowsPath, out, info, haveInfo);
}

ResolveStatus ResolvePath(const char* windowsPath, std::string& out, struct stat& info, bool& haveInfo,
                          bool spelledMissing)
{
    haveInfo = false;
    out.clear();
    if (!windowsPath || !*windowsPath)
        return ResolveStatus::FolderMissing;

    const bool absolute = windowsPath[0] == '\\' || windowsPath[0] == '/';
    std::vector<std::string_view> components;
    {
        std::string_view rest(windowsPath);
        while (!rest.empty())
        {
            size_t cut = rest.find_first_of("\\/");
            std::string_view part = rest.substr(0, cut);
            if (!part.empty() && part != ".")
                components.push_back(part);
            if (cut == std::string_view::npos)
                break;
            rest.remove_prefix(cut + 1);
        }
    }
    if (components.empty())
    {
        out = absolute ? "/" : ".";
        return ResolveStatus::Found;
    }

    // Fast path: the path exists as it is spelled.
    out.clear();
    if (absolute)
        out.push_back('/');
    for (size_t i = 0; i < components.size(); i++)
    {
        if (i)
            out += '/';
        out.append(components[i]);
    }
    if (!spelledMissing && stat(out.c_str(), &info) == 0)
    {
        haveInfo = true;
        return ResolveStatus::Found;
    }
    struct stat st;

    // Component by component: exact spelling first, else a case-insensitive match in the folder.
    // A trusted listing answers both questions; without one, lstat tries the exact spelling.
    std::string resolved = absolute ? "/" : "";
    std::string match;
    // The stat of `resolved` when it was just taken, for the first look into it.
    const struct stat* resolvedStat = nullptr;
    // Looks components[i] up below `resolved` and appends it; false when it is missing, with `out` set to
    // the rest of the path in its own spelling.
    const auto resolveComponent = [&](size_t i)
    {
        const std::string_view component = components[i];
        std::string candidate = resolved;
        candidate.append(component);
        if (component != "..")
        {
            const std::string folder = resolved.empty() ? std::string(".") : resolved;
            Lookup found = LookUpInFolder(folder, component, match, false, resolvedStat);
            resolvedStat = nullptr;
            if (found == Lookup::Unknown)
                found = lstat(candidate.c_str(), &st) == 0 ? Lookup::Exact
                                                           : LookUpInFolder(folder, component, match, true);
            if (found == Lookup::Matched)
            {
                candidate = resolved + match;
            }
            else if (found != Lookup::Exact)
            {
                // Missing: the rest keeps its spelling.
                out = candidate;
                for (size_t j = i + 1; j < components.size(); j++)
                {
                    out += '/';
                    out.append(components[j]);
                }
                return false;
            }
        }
        resolved = std::move(candidate);
        if (i + 1 < components.size())
            resolved += '/';
        return true;
    };

    // Most often the folder exists as spelled (the last component is a file about to be created, or one
    // spelled in another case): then only the last component is looked up.
    const size_t last = components.size() - 1;
    const size_t cut = out.find_last_of('/');
    if (last > 0 && components[last] != ".." && cut != std::string::npos && cut > 0 &&
        stat(out.substr(0, cut).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        resolved = out.substr(0, cut + 1);
        resolvedStat = &st;
        if (!resolveComponent(last))
            return ResolveStatus::LastMissing;
        out = std::move(resolved);
        return ResolveStatus::Found;
    }

    for (size_t i = 0; i < components.size(); i++)
    {
        if (!resolveComponent(i))
            return i == last ? ResolveStatus::LastMissing : ResolveStatus::FolderMissing;
    }
    out = std::move(resolved);
    return ResolveStatus::Found;
}

} // namespace platform_detail

bool ResolvePlatformPath(const char* windowsPath, std::string& out, bool forCreate)
{
    platform_detail::ResolveStatus status = platform_detail::ResolvePath(windowsPath, out);
    return status == platform_detail::ResolveStatus::Found ||
           (forCreate && status == platform_detail::ResolveStatus::LastMissing);
}
