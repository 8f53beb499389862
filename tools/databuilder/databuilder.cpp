/*
 * Builds an install folder out of a content folder, as directed by a JSON manifest. Builder walks
 * the manifest section by section; each entry's paths are checked and its source files converted
 * to the binary form their ending calls for, then written alone or packed into archives. Two sets
 * gathered on the way tie the build together: the paths written, which stop two entries from
 * making one file, and the sources used, which are compared with the content folder at the end.
 * Mistakes found by the checks here are thrown as ContentError naming the source, which ends the
 * build at once. Files left from an earlier build are removed only after everything else has
 * succeeded.
 */
#include "databuilder/databuilder.h"

#include "base/resref.h"
#include "databuilder/fontraster.h"
#include "databuilder/gffjson.h"
#include "databuilder/modeljson.h"
#include "databuilder/soundcontent.h"
#include "databuilder/strictjson.h"
#include "databuilder/worldjson.h"
#include "writers/archivewriter.h"
#include "writers/fontwriter.h"
#include "writers/imagewriter.h"
#include "writers/letterwriter.h"
#include "writers/lipwriter.h"
#include "writers/materialwriter.h"
#include "writers/moviewriter.h"
#include "writers/rampwriter.h"
#include "writers/scriptassembler.h"
#include "writers/stylewriter.h"
#include "writers/tlkwriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace veskdata
{

namespace fs = std::filesystem;
using nlohmann::json;

namespace
{

constexpr const char* kManifestName = "manifest.json";
// Content files that are not data: the manifest and the notes beside it.
const std::set<std::string> kNotData = {kManifestName, "README.md"};
// Talk-table references above this are refused: the file keeps one 10-byte entry per reference below it.
constexpr int64_t kMaxStrRef = 1 << 20;
// Also the upper limit for a checker's cell and a ring's width. Picture sides must stay within 16
// bits, because MakePicture narrows them to uint16_t for the image header.
constexpr int64_t kMaxPictureSide = 1024;
// Resource types that have a format of their own: a "<name>.<ext>.json" of these is a mistake.
const std::set<std::string> kNotGff = {"2da", "tlk", "key", "bif", "rim", "mod", "erf",
                                       "txt", "ini", "bmp", "wav", "mp3", "bik", "lyt",
                                       "vis", "mdl", "mdx", "txb", "tpc", "dds", "xls", "ncs",
                                       "wok", "hex", "mab", "amp", "pwk"};

// Never returns, so callers go on after a failed check without an else branch or a dummy return
// value.
[[noreturn]] void Fail(const std::string& source, const std::string& message)
{
    throw ContentError(source + ": " + message);
}

// Opened in binary mode so that the bytes arrive unchanged; the same function reads JSON texts and
// files that are copied or packed as they are. An empty file gives an empty string, not an error.
std::string ReadWholeFile(const fs::path& path, const std::string& source)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(source, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

json ParseJson(const std::string& text, const std::string& source)
{
    return ParseStrictJson(text, source);
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending.
bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// ---- Typed access to JSON objects, with messages that name the source and the key ----

void CheckKeys(const json& object, const std::set<std::string>& known, const std::string& source)
{
    // Runs before the members of an object are read: it establishes that the value is an object at
    // all, and turns a misspelt optional key into an error where it would otherwise be ignored and
    // its default used.
    if (!object.is_object())
        Fail(source, "expected a JSON object, found " + object.dump());
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        if (!known.count(it.key()))
            Fail(source, "unknown key \"" + it.key() + "\"");
    }
}

// The reference points into the caller's document and is good only as long as that document lives.
const json& Member(const json& object, const std::string& key, const std::string& source)
{
    auto it = object.find(key);
    if (it == object.end())
        Fail(source, "the key \"" + key + "\" is missing");
    return *it;
}

std::string StringOf(const json& value, const std::string& what, const std::string& source)
{
    if (!value.is_string())
        Fail(source, what + " must be a text");
    return value.get<std::string>();
}

// Both limits are inclusive. A number written with a fraction, such as 5.0, is refused too, since
// the parser stores it as floating point. Callers rely on the range when they narrow the result to
// int, uint16_t or uint32_t.
int64_t IntOf(const json& value, const std::string& what, const std::string& source, int64_t low,
              int64_t high)
{
    if (!value.is_number_integer())
        Fail(source, what + " must be a whole number");
    const int64_t number = value.get<int64_t>();
    if (number < low || number > high)
        Fail(source, what + " must lie between " + std::to_string(low) + " and " + std::to_string(high));
    return number;
}

// An optional array member; empty when absent.
const json& ArrayMember(const json& object, const std::string& key, const std::string& source)
{
    // Static because the function returns a reference: an absent key must yield a list that
    // outlives the call. Callers can then loop over the result without asking whether the key was
    // there.
    static const json empty = json::array();
    auto it = object.find(key);
    if (it == object.end())
        return empty;
    if (!it->is_array())
        Fail(source, "\"" + key + "\" must be a list");
    return *it;
}

// ---- Install-folder paths ----

// A path below the install folder as the manifest writes it ('/' or '\' separators), checked to stay
// inside it, with '/' separators.
std::string InstallPath(const std::string& path, const std::string& source)
{
    // Everything that is joined to the content or output folder from the manifest goes through
    // these checks. An absolute right-hand side would make the filesystem library's path join drop
    // the folder on the left, and a ".." part would climb out of it.
    const std::string slashed = veskwriters::ToSlashPath(path);
    if (slashed.empty() || slashed.front() == '/')
        Fail(source, "\"" + path + "\" must be a relative path");
    std::istringstream parts(slashed);
    std::string part;
    while (std::getline(parts, part, '/'))
    {
        // "data//x" yields an empty part and is refused like "data/../x"; "data\x" passes and
        // comes back as "data/x". Having one spelling matters, since the written and used sets
        // compare paths as plain text.
        if (part.empty() || part == "." || part == "..")
            Fail(source, "\"" + path + "\" must name a place below the install folder");
    }
    return slashed;
}

// The reverse of the separator change in InstallPath, for paths stored inside a key file.
std::string Backslashed(const std::string& slashed)
{
    std::string out = slashed;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// ---- Sources ----

// The source files a manifest entry names: one file, or "folder/*<ending>" for every file of that folder
// whose name ends so, in name order.
std::vector<std::string> ExpandSources(const std::string& contentDir, const std::string& pattern,
                                       const std::string& source)
{
    const std::string slashed = InstallPath(pattern, source);
    const size_t star = slashed.find('*');
    if (star == std::string::npos)
    {
        if (!fs::is_regular_file(fs::path(contentDir) / slashed))
            Fail(source, "names \"" + pattern + "\", which is not a file of the content folder");
        return {slashed};
    }
    const size_t slash = slashed.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : slashed.substr(0, slash);
    const std::string namePattern = slash == std::string::npos ? slashed : slashed.substr(slash + 1);
    if (namePattern.front() != '*' || namePattern.find('*', 1) != std::string::npos)
        Fail(source, "\"" + pattern + "\": only a leading '*' in the file name is understood");
    const std::string ending = namePattern.substr(1);
    std::vector<std::string> found;
    const fs::path dir = fs::path(contentDir) / folder;
    if (!fs::is_directory(dir))
        Fail(source, "\"" + pattern + "\" names a folder that does not exist");
    // Looks at this one folder only and does not descend into subfolders.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && EndsWith(name, ending))
            found.push_back(folder.empty() ? name : folder + "/" + name);
    }
    // A directory is listed in no guaranteed order; sorting makes the order of resources in an
    // archive the same on every machine.
    std::sort(found.begin(), found.end());
    // A pattern without a match is an error, so a renamed folder or ending cannot quietly empty an
    // archive.
    if (found.empty())
        Fail(source, "\"" + pattern + "\" names no file");
    return found;
}

uint32_t ParseColour(const json& value, const std::string& what, const std::string& source)
{
    const std::string text = StringOf(value, what, source);
    // The check on each character is needed because std::stoul by itself would take leading
    // blanks, a sign or a "0x" prefix and would stop at the first bad character. Eight digits fit
    // 32 bits exactly, with red in the top byte and alpha in the lowest.
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail(source, what + " must be eight hexadecimal digits RRGGBBAA");
    return uint32_t(std::stoul(text, nullptr, 16));
}

// A colour RRGGBBAA at pixel (x, y) of a glow: each channel scaled by the square of 1 - the distance of the
// pixel's middle from the picture's middle over half the smaller side (0 beyond it), truncated.
uint32_t Glowing(uint32_t rgba, int64_t x, int64_t y, int64_t width, int64_t height)
{
    // The half added to x and y measures from the pixel's middle, which keeps the glow
    // symmetrical. In a 4 by 4 picture pixel (1, 1) lies 0.707 from the centre with a reach of 2,
    // so linear is 0.646, the weight 0.418, and a channel of 255 becomes 106. The corner pixel (0,
    // 0) is 2.12 away and becomes 0.
    const double dx = double(x) + 0.5 - double(width) * 0.5;
    const double dy = double(y) + 0.5 - double(height) * 0.5;
    const double reach = double(std::min(width, height)) * 0.5;
    const double linear = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / reach);
    const double weight = linear * linear;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= uint32_t(double((rgba >> shift) & 0xFFu) * weight) << shift;
    return out;
}

// {"width", "height", "fill": "RRGGBBAA", "checker": {"size", "color"}, "glow": true, "ring": n}: an
// uncompressed 32-bit TGA (pixels in blue, green, red, alpha order, bottom row first). A glow fades every
// channel of the fill from the middle out to nothing at the edge, by the square of (1 - distance / half the
// smaller side): the soft spot of a lens flare. A ring keeps the fill only within n pixels inside the circle
// of half the smaller side and leaves every other pixel clear: a selection marker.
std::string MakePicture(const json& spec, const std::string& source)
{
    CheckKeys(spec, {"width", "height", "fill", "checker", "glow", "ring"}, source);
    const int64_t width = IntOf(Member(spec, "width", source), "\"width\"", source, 1, kMaxPictureSide);
    const int64_t height = IntOf(Member(spec, "height", source), "\"height\"", source, 1, kMaxPictureSide);
    const uint32_t fill = ParseColour(Member(spec, "fill", source), "\"fill\"", source);
    // Without a checker the second colour equals the fill and the cell size stays 0, which also
    // keeps the loop below from dividing by it.
    uint32_t other = fill;
    int64_t cell = 0;
    if (spec.contains("checker"))
    {
        const json& checker = spec["checker"];
        CheckKeys(checker, {"size", "color"}, source);
        cell = IntOf(Member(checker, "size", source), "the checker's \"size\"", source, 1, kMaxPictureSide);
        other = ParseColour(Member(checker, "color", source), "the checker's \"color\"", source);
    }
    const bool glow = spec.contains("glow") && spec["glow"].get<bool>();
    const int64_t ring = spec.contains("ring") ? IntOf(spec["ring"], "\"ring\"", source, 1, kMaxPictureSide) : 0;
    veskwriters::TgaImage image;
    image.type = 2;
    image.width = uint16_t(width);
    image.height = uint16_t(height);
    image.depth = 32;
    for (int64_t y = 0; y < height; y++)
    {
        for (int64_t x = 0; x < width; x++)
        {
            // Whole cells are counted along both axes and an odd sum takes the second colour. With
            // a cell of 8, pixel (8, 0) gives 1 + 0 and is "other", while pixel (8, 8) gives 1 + 1
            // and is the fill.
            uint32_t rgba = cell > 0 && ((x / cell + y / cell) % 2) ? other : fill;
            if (glow)
                rgba = Glowing(rgba, x, y, width, height);
            // Comes after the glow, so when both are given the ring cuts its band out of the
            // already faded colour. For a 64 by 64 picture and a ring of 2, pixels whose middle
            // lies 30 to 32 from the centre keep their colour; the rest lose their alpha too.
            if (ring > 0)
            {
                const double dx = double(x) + 0.5 - double(width) / 2.0;
                const double dy = double(y) + 0.5 - double(height) / 2.0;
                const double outer = double(std::min(width, height)) / 2.0;
                const double distance = std::sqrt(dx * dx + dy * dy);
                if (distance > outer || distance < outer - double(ring))
                    rgba = 0;
            }
            // A true-colour texel is 0xAARRGGBB stored little-endian: blue, green, red, alpha.
            CByteWriter(image.pixels).WriteU32(std::rotr(rgba, 8));
        }
    }
    const veskwriters::Bytes bytes = veskwriters::BuildTga(image);
    return std::string(bytes.begin(), bytes.end());
}

// ---- Talk tables ----

// The texts of a talk-table source, {"base": "file", "language": n, "strings": [{"strref", "text"}]}:
// those of its base (another talk-table source of content/, read first; its own base too) with its own
// entries over them. The language is the source's own, else its base's, else 0. An entry may carry a
// "voice": the entry number that names its voice line.
struct TalkTexts
{
    // Stays 0 unless the table itself or one of its bases names a language.
    uint32_t language = 0;
    std::map<int64_t, std::string> texts;
    // The entry number of a string that has a voice line (the voice-over cue is named after it).
    std::map<int64_t, uint32_t> voices;
};

// Reads bases by recursion and lays each table's own entries over the result, so the nearest table
// wins. Each file visited is added to `used`, bases included, which is what lets
// CheckEverySourceUsed accept a base that the manifest itself never mentions.
TalkTexts ReadTalkTexts(const std::string& contentDir, const std::string& relative,
                        std::set<std::string>& used, int depth)
{
    const std::string source = "content/" + relative;
    // The first table has depth 0, so a chain of up to nine files is read. A table that names
    // itself, directly or through others, reaches depth 9 and fails here before the recursion can
    // run away.
    if (depth > 8)
        Fail(source, "its chain of \"base\" talk tables is too long (or loops)");
    used.insert(relative);
    const json spec = ParseJson(ReadWholeFile(fs::path(contentDir) / relative, source), source);
    CheckKeys(spec, {"base", "language", "strings"}, source);
    TalkTexts result;
    if (spec.contains("base"))
        result = ReadTalkTexts(contentDir, InstallPath(StringOf(spec["base"], "\"base\"", source), source),
                               used, depth + 1);
    if (spec.contains("language"))
        result.language = uint32_t(IntOf(spec["language"], "\"language\"", source, 0, INT32_MAX));
    // Holds the references of this file alone. Replacing a string of the base is the purpose of a
    // base and is allowed; listing one reference twice in the same file is not.
    std::set<int64_t> own;
    for (const json& entry : ArrayMember(spec, "strings", source))
    {
        CheckKeys(entry, {"strref", "text", "voice"}, source);
        const int64_t strref = IntOf(Member(entry, "strref", source), "\"strref\"", source, 0, kMaxStrRef);
        const std::string text = StringOf(Member(entry, "text", source), "\"text\"", source);
        // An entry replaces the base's string as a whole, so one without a "voice" also removes
        // the voice inherited from the base. Otherwise the new text would keep the voice line of
        // the old one.
        if (entry.contains("voice"))
            result.voices[strref] = uint32_t(IntOf(entry["voice"], "\"voice\"", source, 0, INT32_MAX));
        else
            result.voices.erase(strref);
        // Counts bytes of the stored text, not characters, so a text with multi-byte characters
        // reaches the limit sooner.
        if (text.size() > 0xFFFF)
            Fail(source, "the text of " + std::to_string(strref) + " is longer than 65535 bytes");
        if (!own.insert(strref).second)
            Fail(source, "the reference " + std::to_string(strref) + " is listed twice");
        result.texts[strref] = text;
    }
    return result;
}

// Entry n holds the text of reference n; references not listed hold an empty text.
veskwriters::Bytes MakeTalkTable(const TalkTexts& talk)
{
    veskwriters::TlkOptions options;
    options.language = talk.language;
    // The map is ordered, so its last key is the highest reference. Texts for 0 and 5 make six
    // entries, of which 1 to 4 stay empty; no texts make an empty table.
    std::vector<veskwriters::TlkEntry> entries(talk.texts.empty() ? 0
                                                                  : size_t(talk.texts.rbegin()->first + 1));
    for (const auto& [strref, text] : talk.texts)
        entries[size_t(strref)].text = text;
    // The index stays inside the table because ReadTalkTexts stores a text for every reference it
    // stores a voice for. Code that fills voices by another route has to keep to that.
    for (const auto& [strref, voice] : talk.voices)
        entries[size_t(strref)].value = voice;
    return veskwriters::BuildTlk(entries, options);
}

// ---- The build ----

class Builder
{
public:
    Builder(std::string contentDir, std::string outDir)
        : m_contentDir(std::move(contentDir)), m_outDir(std::move(outDir))
    {
    }

    // Carries out one build; the sets of written and used paths are never cleared, so a Builder
    // serves for a single run. The returned paths are relative to the output folder and in sorted
    // order, because they come from a std::set.
    std::vector<std::string> Run()
    {
        const std::string manifestSource = "content/" + std::string(kManifestName);
        const json manifest =
            ParseJson(ReadWholeFile(fs::path(m_contentDir) / kManifestName, manifestSource), manifestSource);
        CheckKeys(manifest,
                  {"files", "folders", "keyFiles", "capsules", "resourceImages", "looseFolders", "talkTables",
                   "programFiles", "fonts", "soundInstalls", "movies"},
                  manifestSource);
        // Read at the start, before anything is written, since the end of the run replaces this
        // list with the new one.
        const std::vector<std::string> previous = ReadWrittenList();
        fs::create_directories(m_outDir);

        for (const json& entry : ArrayMember(manifest, "files", manifestSource))
            CopyFile(entry, manifestSource);
        for (const json& folder : ArrayMember(manifest, "folders", manifestSource))
            fs::create_directories(fs::path(m_outDir) /
                                   InstallPath(StringOf(folder, "a folder", manifestSource), manifestSource));
        for (const json& entry : ArrayMember(manifest, "keyFiles", manifestSource))
            WriteKeyFile(entry, manifestSource);
        for (const json& entry : ArrayMember(manifest, "capsules", manifestSource))
            WriteArchive(entry, manifestSource, "mod");
        for (const json& entry : ArrayMember(manifest, "resourceImages", manifestSource))
            WriteArchive(entry, manifestSource, "rim");
        for (const json& entry : ArrayMember(manifest, "looseFolders", manifestSource))
            WriteLooseFolder(entry, manifestSource);
        for (const json& entry : ArrayMember(manifest, "talkTables", manifestSource))
            WriteTalkTable(entry, manifestSource);
        for (const json& entry : ArrayMember(manifest, "programFiles", manifestSource))
            WriteProgramFiles(entry, manifestSource);
        if (manifest.contains("fonts"))
            for (const json& entry : ArrayMember(manifest, "fonts", manifestSource))
                WriteFont(entry, manifestSource);
        for (const json& entry : ArrayMember(manifest, "soundInstalls", manifestSource))
            WriteSoundInstall(entry, manifestSource);
        if (manifest.contains("movies"))
            for (const json& entry : ArrayMember(manifest, "movies", manifestSource))
                WriteMovie(entry, manifestSource);

        // Must follow all the sections, because each of them adds the sources it reads. It also
        // stands before the clean-up: if it throws, no stale file has been deleted and the old
        // list is still in place for the next run.
        CheckEverySourceUsed();
        std::vector<std::string> written(m_written.begin(), m_written.end());
        // Needs the complete set of written paths, or it would delete files that a later section
        // is about to make again.
        RemoveStaleFiles(previous);
        WriteWrittenList(written);
        return written;
    }

private:
    // Records a file about to be written; two entries writing one file is a mistake.
    std::string Claim(const std::string& relative, const std::string& source)
    {
        // Paths are compared as exact text with '/' separators, so callers pass names that went
        // through InstallPath or were put together from such names.
        if (!m_written.insert(relative).second)
            Fail(source, "\"" + relative + "\" is written twice");
        return (fs::path(m_outDir) / relative).string();
    }

    // Shared by archives, key-file archives and loose folders. Expands each pattern, converts each
    // file and refuses duplicates within this one entry; the same source may still be used by
    // several entries, since `seen` starts empty on each call.
    std::vector<BuiltResource> MakeResources(const json& entry, const std::string& source)
    {
        std::vector<BuiltResource> resources;
        std::set<std::pair<std::string, uint16_t>> seen;
        for (const json& pattern : ArrayMember(entry, "resources", source))
        {
            for (const std::string& file :
                 ExpandSources(m_contentDir, StringOf(pattern, "a resource", source), source))
            {
                m_used.insert(file);
                // One file can give more than one resource: a model yields its ".mdl" and, when it
                // has vertex data, a ".mdx".
                for (BuiltResource& resource : MakeResourcesOf(m_contentDir, file))
                {
                    // Duplicates are found without regard to case, so "Door" and "door" of one
                    // type clash, while "door" as two different types may stand together. The
                    // resource itself keeps the spelling of its file name.
                    std::string upper = resource.name;
                    std::transform(upper.begin(), upper.end(), upper.begin(),
                                   [](unsigned char c) { return char(std::toupper(c)); });
                    if (!seen.emplace(upper, resource.type).second)
                        Fail(source, "the resource made from \"" + file + "\" is listed twice in one place");
                    resources.push_back(std::move(resource));
                }
            }
        }
        if (resources.empty())
            Fail(source, "an archive needs at least one resource (the game refuses an empty one)");
        return resources;
    }

    // Copies the bytes without any conversion, whatever the ending. The target is the full name of
    // the new file, unlike key files, archives, talk tables and fonts, where an ending is added to
    // it.
    void CopyFile(const json& entry, const std::string& source)
    {
        CheckKeys(entry, {"source", "target"}, source);
        const std::string from =
            InstallPath(StringOf(Member(entry, "source", source), "\"source\"", source), source);
        const std::string to =
            InstallPath(StringOf(Member(entry, "target", source), "\"target\"", source), source);
        m_used.insert(from);
        veskwriters::WriteBytesToFile(Claim(to, source),
                                      ReadWholeFile(fs::path(m_contentDir) / from, "content/" + from));
    }

    // ---- Fonts: {"source": "fonts/<name>.font.json", "target": "fonts/<name>"} writes the definition
    // "<name>.ini" and its index and bitmap files "<name>_idx", "<name>_bmp" in the target's folder. The
    // source names a typeface file, a pixel size and a scale.
    void WriteFont(const json& entry, const std::string& source)
    {
        CheckKeys(entry, {"source", "target"}, source);
        const std::string from =
            InstallPath(StringOf(Member(entry, "source", source), "\"source\"", source), source);
        const std::string target =
            InstallPath(StringOf(Member(entry, "target", source), "\"target\"", source), source);
        const std::string fontSource = "content/" + from;
        m_used.insert(from);
        const json spec = ParseJson(ReadWholeFile(fs::path(m_contentDir) / from, fontSource), fontSource);
        CheckKeys(spec, {"typeface", "size", "scale"}, fontSource);
        const std::string typeface = StringOf(Member(spec, "typeface", fontSource), "\"typeface\"", fontSource);
        // Narrowing to int is sound because IntOf has already held the value to 4 to 28.
        const int size = int(IntOf(Member(spec, "size", fontSource), "\"size\"", fontSource, 4, 28));
        const float scale = spec.contains("scale") ? spec["scale"].get<float>() : 1.0f;
        const size_t slash = target.find_last_of('/');
        std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // Only the last part of the target is lowered; the folder keeps its spelling. A target
        // "fonts/Dialog" gives "fonts/dialog_idx", "fonts/dialog_bmp" and "fonts/dialog.ini", and
        // the definition below uses the same lowered name.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        int height = 0;
        const veskwriters::FontFiles files =
            veskwriters::BuildFontFiles(0, RasteriseFont(typeface, size, fontSource, &height));
        // The built files are constant, so the index is copied first. Its first byte is then
        // replaced by the height that the rasteriser reported through its last argument.
        veskwriters::Bytes index = files.index;
        index[0] = uint8_t(height);
        veskwriters::WriteBytesToFile(Claim(folder + name + "_idx", source), index);
        veskwriters::WriteBytesToFile(Claim(folder + name + "_bmp", source), files.bitmap);
        // The definition names both files under "d:\fonts\" whatever folder the target has, while
        // the files themselves go to the target's folder.
        veskwriters::WriteBytesToFile(Claim(folder + name + ".ini", source),
                                      veskwriters::BuildFontDefinition(name, "d:\\fonts\\" + name + "_idx",
                                                                       "d:\\fonts\\" + name + "_bmp", scale));
    }

    // ---- Movies: {"source": "movies/<name>.movie.json", "target": "English/Movies/<Name>.bik"}. The source
    // gives the picture size, the frame rate and count, a background colour, a square of another colour
    // that crosses the picture from left to right over the movie (so every frame differs), and a tone:
    // {"width", "height", "framesPerSecond", "frames", "background": "RRGGBBAA",
    //  "square": {"size", "color"}, "tone": {"hz", "seconds", "amplitude"}}
    void WriteMovie(const json& entry, const std::string& source)
    {
        CheckKeys(entry, {"source", "target"}, source);
        const std::string from =
            InstallPath(StringOf(Member(entry, "source", source), "\"source\"", source), source);
        const std::string target =
            InstallPath(StringOf(Member(entry, "target", source), "\"target\"", source), source);
        const std::string movieSource = "content/" + from;
        m_used.insert(from);
        const json spec = ParseJson(ReadWholeFile(fs::path(m_contentDir) / from, movieSource), movieSource);
        CheckKeys(spec, {"width", "height", "framesPerSecond", "frames", "background", "square", "tone"}, movieSource);
        veskwriters::MovieSpec movie;
        movie.width = int(IntOf(Member(spec, "width", movieSource), "\"width\"", movieSource, 2, 1024));
        movie.height = int(IntOf(Member(spec, "height", movieSource), "\"height\"", movieSource, 2, 1024));
        // Joining the two numbers with a bitwise or leaves the lowest bit set when either is odd,
        // so one test covers both.
        if ((movie.width | movie.height) & 1)
            Fail(movieSource, "a movie's width and height must be even");
        movie.framesPerSecond =
            int(IntOf(Member(spec, "framesPerSecond", movieSource), "\"framesPerSecond\"", movieSource, 1, 60));
        movie.frameCount = int(IntOf(Member(spec, "frames", movieSource), "\"frames\"", movieSource, 1, 600));
        // The shift drops the alpha digits and leaves 0xRRGGBB: "112233FF" becomes 0x112233. The
        // square's colour is cut the same way, so the two are interchangeable in the paint
        // function.
        const uint32_t background = ParseColour(Member(spec, "background", movieSource), "\"background\"", movieSource) >> 8;
        // A size of 0 stands for a movie without a square: the test for "inside" then cannot hold
        // for any pixel and the whole frame shows the background.
        int square = 0;
        uint32_t squareColour = background;
        if (spec.contains("square"))
        {
            const json& part = spec["square"];
            CheckKeys(part, {"size", "color"}, movieSource);
            square = int(IntOf(Member(part, "size", movieSource), "the square's \"size\"", movieSource, 1, movie.height));
            squareColour = ParseColour(Member(part, "color", movieSource), "the square's \"color\"", movieSource) >> 8;
        }
        const int frames = movie.frameCount;
        const int width = movie.width;
        const int height = movie.height;
        // Gives the colour of one pixel of one frame from nothing but its arguments and copies of
        // the sizes and colours, so frames may be painted in any order.
        movie.paint = [=](int frame, int x, int y) {
            // Runs from 0 in the first frame to width - square in the last. With a width of 320, a
            // square of 20 and 31 frames, frame 15 has its left edge at 300 * 15 / 30 = 150 and
            // frame 30 at 300. A movie of one frame keeps the square at the left, which avoids
            // dividing by zero.
            const int left = frames > 1 ? (width - square) * frame / (frames - 1) : 0;
            const int top = (height - square) / 2;
            const bool inside = x >= left && x < left + square && y >= top && y < top + square;
            return inside ? squareColour : background;
        };
        if (spec.contains("tone"))
        {
            const json& tone = spec["tone"];
            CheckKeys(tone, {"hz", "seconds", "amplitude"}, movieSource);
            const float hz = float(IntOf(Member(tone, "hz", movieSource), "the tone's \"hz\"", movieSource, 20, 20000));
            const float seconds = Member(tone, "seconds", movieSource).get<float>();
            const float amplitude = Member(tone, "amplitude", movieSource).get<float>();
            // Written as negated ranges, so a value is accepted only when it truly lies inside. A
            // length or loudness of exactly 0 is refused: a silent movie leaves out "tone".
            if (!(seconds > 0.0f && seconds <= 60.0f) || !(amplitude > 0.0f && amplitude <= 1.0f))
                Fail(movieSource, "a tone needs 0 < seconds <= 60 and 0 < amplitude <= 1");
            movie.sound = veskwriters::MakeTone(hz, seconds, 22050, 2, amplitude);
        }
        veskwriters::WriteBytesToFile(Claim(target, source), veskwriters::BuildMovie(movie));
    }

    // Writes one key file together with the archives it indexes. The entry's target has no ending,
    // as ".key" is added here, but each archive's target must be spelled with its ".bif".
    void WriteKeyFile(const json& entry, const std::string& source)
    {
        CheckKeys(entry, {"target", "bifs"}, source);
        const std::string target =
            InstallPath(StringOf(Member(entry, "target", source), "\"target\"", source), source);
        std::vector<veskwriters::BifSpec> bifs;
        for (const json& bif : ArrayMember(entry, "bifs", source))
        {
            CheckKeys(bif, {"target", "resources"}, source);
            const std::string path =
                InstallPath(StringOf(Member(bif, "target", source), "\"target\"", source), source);
            if (!EndsWith(path, ".bif"))
                Fail(source, "the archive \"" + path + "\" of a key file must end in \".bif\"");
            // The full path that Claim returns is not needed, since WriteKeyAndBifs is given the
            // folder and does the writing; the call is there to record the archive and catch a
            // second entry making it. The key file is claimed the same way below.
            Claim(path, source);
            veskwriters::BifSpec spec;
            spec.path = Backslashed(path);
            for (BuiltResource& resource : MakeResources(bif, source))
                spec.resources.push_back({resource.name, resource.type, std::move(resource.data)});
            bifs.push_back(std::move(spec));
        }
        if (bifs.empty())
            Fail(source, "the key file \"" + target + "\" names no archive");
        Claim(target + ".key", source);
        // Splits the target for the writer: "data/base" gives the folder "data" below the output
        // folder and the name "base", and a target without a slash goes straight into the output
        // folder.
        const size_t slash = target.find_last_of('/');
        const std::string folder =
            slash == std::string::npos ? m_outDir : m_outDir + "/" + target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        veskwriters::WriteKeyAndBifs(folder, name, bifs);
    }

    // The extension chooses the format as well as the file's ending: "mod" builds a capsule and
    // any other value a resource image. A further kind of archive needs its own branch here, or it
    // would be written as a resource image under a new ending.
    void WriteArchive(const json& entry, const std::string& source, const std::string& extension)
    {
        CheckKeys(entry, {"target", "resources"}, source);
        const std::string target =
            InstallPath(StringOf(Member(entry, "target", source), "\"target\"", source), source);
        const std::vector<BuiltResource> resources = MakeResources(entry, source);
        veskwriters::Bytes bytes;
        if (extension == "mod")
        {
            std::vector<veskwriters::CapsuleResource> list;
            for (const BuiltResource& resource : resources)
                list.push_back({resource.name, resource.type, resource.data, -1});
            bytes = veskwriters::BuildCapsule(list);
        }
        else
        {
            std::vector<veskwriters::ImageResource> list;
            for (const BuiltResource& resource : resources)
                list.push_back({resource.name, resource.type, resource.data, -1});
            bytes = veskwriters::BuildResourceImage(list);
        }
        veskwriters::WriteBytesToFile(Claim(target + "." + extension, source), bytes);
    }

    // Unpacked counterpart of an archive: the same conversion and duplicate check, but each
    // resource becomes a file named from its resource name and the ending of its type. A source
    // "door.utc.json" therefore ends up as "door.utc".
    void WriteLooseFolder(const json& entry, const std::string& source)
    {
        CheckKeys(entry, {"target", "resources"}, source);
        const std::string target =
            InstallPath(StringOf(Member(entry, "target", source), "\"target\"", source), source);
        fs::create_directories(fs::path(m_outDir) / target);
        for (const BuiltResource& resource : MakeResources(entry, source))
        {
            const std::string file =
                target + "/" + resource.name + "." + ResTypeExtension(resource.type).CStr();
            veskwriters::WriteBytesToFile(Claim(file, source), resource.data);
        }
    }

    void WriteTalkTable(const json& entry, const std::string& source)
    {
        CheckKeys(entry, {"source", "target"}, source);
        const std::string from =
            InstallPath(StringOf(Member(entry, "source", source), "\"source\"", source), source);
        const std::string to =
            InstallPath(StringOf(Member(entry, "target", source), "\"target\"", source), source);
        // There is no insertion into m_used here because ReadTalkTexts records the table and its
        // bases itself, starting from depth 0.
        veskwriters::WriteBytesToFile(Claim(to + ".tlk", source),
                                      MakeTalkTable(ReadTalkTexts(m_contentDir, from, m_used, 0)));
    }

    // A sound folder: cue sheet, bank descriptions and waves made from one description (soundcontent.h).
    void WriteSoundInstall(const json& entry, const std::string& source)
    {
        CheckKeys(entry, {"source", "target"}, source);
        const std::string from =
            InstallPath(StringOf(Member(entry, "source", source), "\"source\"", source), source);
        const std::string to =
            InstallPath(StringOf(Member(entry, "target", source), "\"target\"", source), source);
        const std::string descriptionSource = "content/" + from;
        m_used.insert(from);
        const json description =
            ParseJson(ReadWholeFile(fs::path(m_contentDir) / from, descriptionSource), descriptionSource);
        // The description yields any number of files with paths relative to the folder; each is
        // claimed separately, so a clash with another entry's file is still caught.
        for (const auto& [relative, bytes] : MakeSoundInstall(description, descriptionSource))
            veskwriters::WriteBytesToFile(Claim(to + "/" + relative, source), bytes);
    }

    // The device draws with its own GLSL program of each name; the compiled file the renderer opens only
    // has to be there, so each holds one line saying so.
    void WriteProgramFiles(const json& entry, const std::string& source)
    {
        CheckKeys(entry, {"folder", "extension", "names"}, source);
        const std::string folder =
            InstallPath(StringOf(Member(entry, "folder", source), "\"folder\"", source), source);
        const std::string extension = StringOf(Member(entry, "extension", source), "\"extension\"", source);
        // The dot between name and ending is added below, so an extension ".pso" would double it,
        // and a separator would move the file to another folder.
        if (extension.empty() || extension.find_first_of("./\\") != std::string::npos)
            Fail(source, "\"extension\" must be a plain file ending such as \"pso\"");
        fs::create_directories(fs::path(m_outDir) / folder);
        for (const json& name : ArrayMember(entry, "names", source))
        {
            const std::string program = StringOf(name, "a program name", source);
            // Called for its checks alone: an empty name, "." or ".." throws here, and the
            // returned path is not used.
            InstallPath(program, source);
            if (program.find('/') != std::string::npos)
                Fail(source, "the program name \"" + program + "\" may not hold a folder");
            veskwriters::WriteBytesToFile(Claim(folder + "/" + program + "." + extension, source),
                                          "program " + program + "." + extension +
                                              ": the device draws with its own GLSL program of this name\n");
        }
    }

    // A file of content/ that the manifest never names would silently be left out of the game.
    void CheckEverySourceUsed() const
    {
        std::vector<std::string> unused;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_contentDir))
        {
            if (!entry.is_regular_file())
                continue;
            // The generic form uses '/' on every platform, which matches the spelling InstallPath
            // gives to the paths in m_used. The exempt names are compared with the whole relative
            // path, so a "README.md" in a subfolder is not exempt.
            const std::string relative = fs::relative(entry.path(), m_contentDir).generic_string();
            if (!m_used.count(relative) && !kNotData.count(relative))
                unused.push_back(relative);
        }
        if (!unused.empty())
        {
            // Only one file is reported, so sorting makes it the same one each time, whatever
            // order the folders are walked in.
            std::sort(unused.begin(), unused.end());
            Fail("content/" + unused.front(), "is not named by " + std::string(kManifestName));
        }
    }

    std::vector<std::string> ReadWrittenList() const
    {
        std::vector<std::string> files;
        // In a new output folder the list does not exist; the stream then fails to open, the loop
        // reads nothing and the empty result means there is nothing to clean up.
        std::ifstream in(fs::path(m_outDir) / kWrittenListName);
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty())
                files.push_back(line);
        }
        return files;
    }

    // Deletes what an earlier build wrote and this one no longer makes (only paths below the folder).
    void RemoveStaleFiles(const std::vector<std::string>& previous) const
    {
        for (const std::string& file : previous)
        {
            if (m_written.count(file))
                continue;
            // The list is a text file in the output folder that may have been changed since it was
            // written, so each line is checked again before a deletion. A line that does not name
            // a place below the folder is passed over and the build goes on.
            try
            {
                InstallPath(file, kWrittenListName);
            }
            catch (const ContentError&)
            {
                continue;
            }
            // The error code form does not throw, so a stale file that is already gone or cannot
            // be deleted does not fail a build whose files are all in place.
            std::error_code ignored;
            fs::remove(fs::path(m_outDir) / file, ignored);
        }
    }

    // The list holds one relative path a line, the form ReadWrittenList reads back. It is not
    // claimed, so it does not appear in its own contents or in the result of Run.
    void WriteWrittenList(const std::vector<std::string>& written) const
    {
        std::string text;
        for (const std::string& file : written)
            text += file + "\n";
        veskwriters::WriteBytesToFile((fs::path(m_outDir) / kWrittenListName).string(), text);
    }

    std::string m_contentDir;
    std::string m_outDir;
    // Output paths relative to m_outDir, filled by Claim. Serves three purposes: refusing double
    // writes, telling stale files from current ones, and forming the list for the next build.
    std::set<std::string> m_written;
    // Source paths relative to m_contentDir with '/' separators. Each step that reads a content
    // file adds it here, or CheckEverySourceUsed will report that file as not named.
    std::set<std::string> m_used;
};

} // namespace

// "<name>.amp.json": a colour ramp. "red", "green" and "blue" are each [output at black, output at white]
// (a straight line between, 0-255; the identity when left out); a "remap" of the same form writes the
// 1024-byte layout with that remap table in front.
// A spoken line's lip-sync text from {"time": milliseconds, "header": n, "first": frame, "keys": [[26
// numbers], ...]}: key k is frame first + k, and the last frame follows the keys.
static std::string MakeLipText(const json& spec, const std::string& source)
{
    if (!spec.is_object())
        Fail(source, "a lip-sync table is an object");
    for (const auto& [key, value] : spec.items())
        if (key != "time" && key != "header" && key != "first" && key != "keys")
            Fail(source, "unknown key \"" + key + "\"");
    // Covers the optional settings: a missing key takes the fallback, while a key holding
    // something other than a number is an error. The results for "header" and "first" are cast to
    // int32_t, which cuts off a fraction.
    const auto number = [&](const char* key, double fallback) {
        const auto found = spec.find(key);
        if (found == spec.end())
            return fallback;
        if (!found->is_number())
            Fail(source, std::string("\"") + key + "\" must be a number");
        return found->get<double>();
    };
    veskwriters::LipText lip;
    lip.timeMs = float(number("time", 0.0));
    lip.header = int32_t(number("header", 0.0));
    lip.firstFrame = int32_t(number("first", 0.0));
    const auto keys = spec.find("keys");
    if (keys == spec.end() || !keys->is_array())
        Fail(source, "\"keys\" must be a list of keys");
    for (const json& values : *keys)
    {
        veskwriters::LipTextKey key;
        // The number of keys stored so far is the offset, so this must come before the push_back.
        // With "first" at 10 and three keys the frames are 10, 11 and 12, and lastFrame becomes
        // 13, one past the last key.
        key.frame = lip.firstFrame + int32_t(lip.keys.size());
        // The count comes from the fixed size of the key's own array, so the loop below can fill
        // every element without a further bounds check.
        if (!values.is_array() || values.size() != key.values.size())
            Fail(source, "each key holds 26 numbers");
        for (size_t i = 0; i < key.values.size(); ++i)
        {
            if (!values[i].is_number())
                Fail(source, "each key holds 26 numbers");
            key.values[i] = values[i].get<float>();
        }
        lip.keys.push_back(key);
    }
    lip.lastFrame = lip.firstFrame + int32_t(lip.keys.size());
    return veskwriters::BuildLipText(lip);
}

static std::string MakeColourRamp(const json& spec, const std::string& source)
{
    if (!spec.is_object())
        Fail(source, "a colour ramp is an object");
    // Reads any of the four tables, since "remap" has the same form as the colours. Black may be
    // given a higher level than white, as in [255, 0]; only the range of each level is checked.
    auto line = [&](const std::string& key) {
        const auto found = spec.find(key);
        if (found == spec.end())
            return veskwriters::LinearRampTable(0, 255);
        const json& value = *found;
        if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() ||
            !value[1].is_number_integer())
            Fail(source, "\"" + key + "\" must be [output at black, output at white]");
        const int64_t black = value[0].get<int64_t>(), white = value[1].get<int64_t>();
        if (black < 0 || black > 255 || white < 0 || white > 255)
            Fail(source, "\"" + key + "\" levels lie in 0-255");
        return veskwriters::LinearRampTable(int(black), int(white));
    };
    for (const auto& [key, value] : spec.items())
        if (key != "red" && key != "green" && key != "blue" && key != "remap")
            Fail(source, "unknown key \"" + key + "\"");
    veskwriters::ColourRamp ramp{line("red"), line("green"), line("blue")};
    // The presence of the key selects the layout. It has to be tested here, because the helper
    // answers a missing key with the identity table and could not tell "no remap" from a remap
    // that changes nothing.
    const veskwriters::Bytes bytes = spec.contains("remap")
                                         ? veskwriters::BuildRemappedColourRamp(line("remap"), ramp)
                                         : veskwriters::BuildColourRamp(ramp);
    return std::string(bytes.begin(), bytes.end());
}

// "<id>.mab.json": a binary material, keyed like the text material's keywords; the file's name is its id.
static std::string MakeMaterial(const json& spec, const std::string& name, const std::string& source)
{
    if (!spec.is_object())
        Fail(source, "a material is an object");
    veskwriters::MabMaterial m;
    // At most nine digits keeps std::stoi in range, as 999999999 is below the 32-bit limit.
    // Leading zeros are dropped, so "007" and "7" both give the id 7.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9)
        Fail(source, "a binary material is named by its number");
    m.id = std::stoi(name);
    auto number = [&](const json& value, const std::string& key) {
        if (!value.is_number())
            Fail(source, "\"" + key + "\" must be a number");
        return value.get<float>();
    };
    auto whole = [&](const json& value, const std::string& key) {
        if (!value.is_number_integer())
            Fail(source, "\"" + key + "\" must be a whole number");
        return value.get<int32_t>();
    };
    auto colour = [&](const json& value, const std::string& key) {
        if (!value.is_array() || value.size() != 3)
            Fail(source, "\"" + key + "\" must be a list of 3 numbers");
        return std::array<float, 3>{number(value[0], key), number(value[1], key), number(value[2], key)};
    };
    // Position of each named texture in the material's array. The same map serves as the test for
    // a texture key in the last branch below.
    static const std::map<std::string, int> kTextureSlots = {{"Texture0", 0}, {"Texture1", 1}, {"Texture2", 2},
                                                             {"Texture3", 3}, {"bumpmap", 4},  {"envmap", 5}};
    // Driven by the keys present: a setting that is left out keeps the value MabMaterial starts
    // with, and a key matching no branch is an error. A new setting therefore needs a branch here
    // before any material may use it.
    for (const auto& [key, value] : spec.items())
    {
        if (key == "RenderPathID")
            m.renderPathId = whole(value, key);
        else if (key == "Opacity1")
            m.opacity1 = whole(value, key);
        else if (key == "Opacity2")
            m.opacity2 = whole(value, key);
        else if (key == "CubeMultiplier")
            m.cubeMultiplier = number(value, key);
        else if (key == "BumpCoordMultiplier")
            m.bumpCoordMultiplier = number(value, key);
        else if (key == "TerrainCoordMultiplier")
            m.terrainCoordMultiplier = number(value, key);
        else if (key == "Falloff")
            m.falloff = number(value, key);
        else if (key == "WaterAlpha")
            m.waterAlpha = number(value, key);
        else if (key == "BumpMapIsSpecular")
            m.bumpMapIsSpecular = uint8_t(whole(value, key) != 0);
        else if (key == "DoubleSided")
            m.doubleSided = uint8_t(whole(value, key) != 0);
        else if (key == "Diffuse")
            m.diffuse = colour(value, key);
        else if (key == "Ambient")
            m.ambient = colour(value, key);
        else if (key == "blending")
        {
            // As the text form: 1 additive, 2 opaque with the alpha test; others keep alpha blending.
            const int32_t mode = whole(value, key);
            // Mode 1 changes only the destination factor and leaves the source factor at its
            // starting value, whereas mode 2 sets both. Other whole numbers are accepted and
            // change neither.
            if (mode == 1)
                m.blendDest = 2;
            else if (mode == 2)
                m.blendSrc = 2, m.blendDest = 3;
        }
        else if (kTextureSlots.count(key))
        {
            if (!value.is_string() || value.get<std::string>().size() > 31)
                Fail(source, "\"" + key + "\" must be a text of at most 31 characters");
            m.textures[size_t(kTextureSlots.at(key))] = value.get<std::string>();
        }
        else
            Fail(source, "unknown key \"" + key + "\"");
    }
    const veskwriters::Bytes bytes = veskwriters::BuildMaterial(m);
    return std::string(bytes.begin(), bytes.end());
}

// Turns one content file into one resource. The name ends at the first dot and everything after it
// is the ending that picks the conversion: "door.utc.json" is the resource "door" with the ending
// "utc.json". The branches for particular endings stand before the general ".json" one, which
// would otherwise claim or refuse them.
BuiltResource MakeResource(const std::string& contentDir, const std::string& relativePath)
{
    const std::string source = "content/" + relativePath;
    const std::string fileName = fs::path(relativePath).filename().string();
    const size_t dot = fileName.find('.');
    BuiltResource resource;
    resource.name = fileName.substr(0, dot);
    // A file without a dot also has its whole name taken by substr above, so the missing dot is
    // tested separately from the length. A name that begins with a dot gives an empty name and is
    // refused.
    if (dot == std::string::npos || resource.name.empty() || resource.name.size() > 16)
        Fail(source, "a resource file is named \"<name>.<type>\" with a name of 1 to 16 characters");
    if (resource.name.find_first_of(" \t") != std::string::npos)
        Fail(source, "a resource name may not hold blanks");
    const std::string text = ReadWholeFile(fs::path(contentDir) / relativePath, source);
    const std::string ending = fileName.substr(dot + 1);

    if (ending == "2da")
    {
        const veskwriters::TwoDATable table = Parse2DAText(text, source);
        resource.type = ResTypeFromExtension("2da");
        // The packed form is used whenever the table fits it; a table that does not is written in
        // the text form, under the same resource type.
        resource.data = veskwriters::FitsPacked(table) ? veskwriters::Build2DAPacked(table)
                                                       : veskwriters::Build2DAText(table);
        return resource;
    }
    if (ending == "moves.2da" || ending == "anims.2da")
    {
        // A fighting style's move or animation table compiled into its prepared block ("MAI_<row>",
        // "AAI_<row>"), written from the same column layout as the table's 2DA form.
        const veskwriters::TwoDATable table = Parse2DAText(text, source);
        resource.type = ResTypeFromExtension("pvd");
        const veskwriters::Bytes bytes = ending == "moves.2da"
                                             ? veskwriters::BuildStyleMoveBlock(veskwriters::StyleMovesFromTable(table))
                                             : veskwriters::BuildStyleAnimBlock(veskwriters::StyleAnimsFromTable(table));
        resource.data.assign(bytes.begin(), bytes.end());
        return resource;
    }
    if (ending == "ncs.asm")
    {
        // A compiled script, assembled from its readable source.
        resource.type = ResTypeFromExtension("ncs");
        // The assembler has an error type of its own; it is turned into a ContentError here so
        // that the message names the script's source file like other content mistakes.
        try
        {
            const veskwriters::Bytes code = veskwriters::AssembleScript(text);
            resource.data.assign(code.begin(), code.end());
        }
        catch (const veskwriters::ScriptAssemblyError& error)
        {
            Fail(source, error.what());
        }
        return resource;
    }
    if (ending == "ltr.txt")
    {
        // Letter tables counted from sample names, one name a line.
        std::vector<std::string> names;
        size_t start = 0;
        while (start < text.size())
        {
            // Without a final newline find returns its largest value, and the minimum cuts that to
            // the text's size. "Ann\nBob" gives "Ann" from 0 to 3 and "Bob" from 4 to 7. A newline
            // at the very end adds no name, but a blank line between names adds an empty one.
            const size_t end = std::min(text.find('\n', start), text.size());
            names.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        resource.type = ResTypeFromExtension("ltr");
        const veskwriters::Bytes bytes = veskwriters::WriteLetterTables(veskwriters::LetterTables::FromNames(names));
        resource.data.assign(bytes.begin(), bytes.end());
        return resource;
    }
    if (ending == "tga.json")
    {
        resource.type = ResTypeFromExtension("tga");
        resource.data = MakePicture(ParseJson(text, source), source);
        return resource;
    }
    if (ending == "mab.json")
    {
        resource.type = ResTypeFromExtension("mab");
        resource.data = MakeMaterial(ParseJson(text, source), resource.name, source);
        return resource;
    }
    if (ending == "amp.json")
    {
        resource.type = ResTypeFromExtension("amp");
        resource.data = MakeColourRamp(ParseJson(text, source), source);
        return resource;
    }
    if (ending == "lip.json")
    {
        resource.type = ResTypeFromExtension("lip");
        resource.data = MakeLipText(ParseJson(text, source), source);
        return resource;
    }
    if (ending == "wok.json" || ending == "hex.json")
    {
        const bool walkMesh = ending == "wok.json";
        resource.type = ResTypeFromExtension(walkMesh ? "wok" : "hex");
        resource.data = walkMesh ? MakeWalkMesh(text, source) : MakeHexGrid(text, source);
        return resource;
    }
    if (ending == "fsm.json" || ending == "pwk.json")
    {
        const bool machine = ending == "fsm.json";
        resource.type = ResTypeFromExtension(machine ? "fsm" : "pwk");
        resource.data = machine ? MakeFsm(text, source) : MakePwk(text, source);
        return resource;
    }
    // The second test allows exactly one dot: in "utc.json" it stands at 3, which is 8 - 5. An
    // ending with more parts, such as "x.utc.json", falls through to the unknown-ending error
    // below.
    if (EndsWith(ending, ".json") && ending.find('.') == ending.size() - 5)
    {
        // "<name>.<ext>.json": a GFF of resource type <ext>, file type "<EXT>" padded to four characters.
        const std::string extension = ending.substr(0, ending.size() - 5);
        resource.type = ResTypeFromExtension(extension.c_str());
        // 0xFFFF is the answer for an extension that has no resource type. The second test stops a
        // known type with its own format from being written as GFF, for example when "wav.json" is
        // used.
        if (resource.type == 0xFFFF || kNotGff.count(extension))
            Fail(source, "\"" + extension + "\" is not a resource type written as GFF");
        std::string fileType = extension;
        for (char& c : fileType)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // The file type must be exactly four characters: "utc" becomes "UTC " with a trailing
        // blank, and a longer extension would be cut.
        fileType.resize(4, ' ');
        resource.data = MakeGff(ParseJson(text, source), fileType, source);
        return resource;
    }
    // Reached by compound endings that no branch above took. Without this a misspelt one would be
    // looked up as if it were a resource type and reported less clearly.
    if (ending.find('.') != std::string::npos)
        Fail(source, "unknown ending \"." + ending + "\"");
    resource.type = ResTypeFromExtension(ending.c_str());
    if (resource.type == 0xFFFF)
        Fail(source, "\"" + ending + "\" is not a resource type");
    // A file with a plain ending is taken to be in its final form already, so its bytes go into
    // the resource unchanged.
    resource.data = text;
    return resource;
}

// The entry point for Builder, which needs a list because a model gives two resources. Models must
// be sent off here first: MakeResource would refuse "mdl.json", as "mdl" is among the types not
// written as GFF.
std::vector<BuiltResource> MakeResourcesOf(const std::string& contentDir, const std::string& relativePath)
{
    if (!EndsWith(relativePath, ".mdl.json"))
        return {MakeResource(contentDir, relativePath)};
    // "<name>.mdl.json": a binary model, its ".mdl" and (when it has vertex data) its ".mdx".
    const std::string source = "content/" + relativePath;
    const std::string name = fs::path(relativePath).filename().string();
    const veskwriters::MdlModel model =
        ParseModelJson(ParseJson(ReadWholeFile(fs::path(contentDir) / relativePath, source), source), source);
    // Compared as exact text, case included: a model named "Crate" in "crate.mdl.json" is refused.
    // The resources below take their names from the model, so this also keeps them in step with
    // the file.
    if (model.name + ".mdl.json" != name)
        Fail(source, "the model's \"name\" must be its file's name (the game refuses another)");
    veskwriters::BuiltModel built = veskwriters::BuildModel(model);
    std::vector<BuiltResource> resources;
    resources.push_back({model.name, ResTypeFromExtension("mdl"), std::string(built.mdl.begin(), built.mdl.end())});
    if (!built.mdx.empty())
        resources.push_back(
            {model.name, ResTypeFromExtension("mdx"), std::string(built.mdx.begin(), built.mdx.end())});
    return resources;
}

// Each call makes a new Builder and so starts with no files claimed or used. A ContentError passes
// through to the caller, and files written before it stay in the output folder.
std::vector<std::string> BuildInstallFolder(const std::string& contentDir, const std::string& outDir)
{
    return Builder(contentDir, outDir).Run();
}

} // namespace veskdata
