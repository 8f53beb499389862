/*
 * Turns a JSON description of sound banks into a list of path and content pairs held in memory;
 * nothing is written to disk here. MakeSoundInstall passes each bank to AddBank, which synthesises
 * its waves as Ogg data and appends two description texts to the shared list. The listed banks
 * then go on one cue sheet, where a bank is known by its index in the sorted name list, so cue
 * indices can be worked out only after padding and sorting. Banks under "pairs" are added last and
 * stay off the cue sheet.
 */
#include "databuilder/soundcontent.h"

#include "databuilder/twodatext.h"
#include "writers/soundbankwriter.h"
#include "writers/soundwriter.h"

#include <algorithm>
#include <strings.h>

namespace veskdata
{

namespace
{

using nlohmann::json;
using Files = std::vector<std::pair<std::string, std::string>>;

// The music bank's place on the cue sheet.
constexpr int kMusicBankIndex = 54;

[[noreturn]] void FailSound(const std::string& source, const std::string& what)
{
    throw ContentError(source + ": " + what);
}

// The fallback stands in only for an absent key. A key that is present with the wrong type, or
// with null for a number, throws the JSON library's own exception instead of ContentError.
template <typename T>
T Get(const json& object, const char* key, T fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : it->get<T>();
}

std::string Name(const json& object, const std::string& source)
{
    const std::string name = Get<std::string>(object, "name", "");
    // The name becomes part of output paths, so separators are refused. The length is counted in
    // bytes: 31 pass, 32 fail.
    if (name.empty() || name.size() > 31 || name.find_first_of("\"/\\:") != std::string::npos)
        FailSound(source, "a bank, sound, cue or reference needs a plain \"name\" of 1 to 31 characters");
    return name;
}

std::string OggOf(const std::string& file)
{
    // Only the last extension is replaced: "hit.wav" gives "hit.ogg". Without a dot, find_last_of
    // returns npos, substr keeps the whole name, and "hit" also gives "hit.ogg".
    return file.substr(0, file.find_last_of('.')) + ".ogg";
}

// One bank's description texts and waves, below `folder`.
void AddBank(const json& spec, const std::string& folder, const std::string& source, Files& files)
{
    veskwriters::XsbBank bank;
    bank.name = Name(spec, source);
    bank.categories = Get<std::vector<std::string>>(spec, "categories", {});
    std::vector<std::string> waves;
    for (const json& s : spec.value("sounds", json::array()))
    {
        veskwriters::XsbSound sound;
        sound.name = Name(s, source);
        sound.category = Get<int>(s, "category", 0);
        sound.positional = Get<bool>(s, "positional", false);
        sound.minDistance = Get<float>(s, "minDistance", 1.0f);
        sound.maxDistance = Get<float>(s, "maxDistance", 20.0f);
        sound.rolloff = Get<float>(s, "rolloff", 1.0f);
        sound.volumeA = Get<int>(s, "volumeA", 0);
        sound.volumeB = Get<int>(s, "volumeB", 0);
        sound.boost = Get<bool>(s, "boost", false);
        sound.loopCount = Get<int>(s, "loopCount", 0);
        sound.leadSilence = Get<int>(s, "leadSilence", 0);
        sound.delay = Get<int>(s, "delay", 0);
        const json& wave = s.at("wave");
        const std::string file = Get<std::string>(wave, "file", "");
        if (file.empty() || file.find_first_of("/\\:") != std::string::npos)
            FailSound(source, "sound \"" + sound.name + "\" needs a wave \"file\" of its bank's folder");
        // Sounds may share a wave. Files a.wav, b.wav, a.wav give the indices 0, 1, 0 and two Ogg
        // files; the first mention decides the tone, and the tone settings of later mentions are
        // not read.
        auto found = std::find(waves.begin(), waves.end(), file);
        if (found == waves.end())
        {
            waves.push_back(file);
            // push_back may have moved the storage, so the iterator is taken afresh before the
            // index is computed from it.
            found = waves.end() - 1;
            const veskwriters::PcmSound pcm = veskwriters::MakeTone(
                Get<float>(wave, "hz", 440.0f), Get<float>(wave, "seconds", 0.25f), Get<int>(wave, "rate", 22050),
                Get<int>(wave, "channels", 1), Get<float>(wave, "amplitude", 0.5f));
            const veskwriters::Bytes ogg = veskwriters::BuildOgg(pcm);
            files.push_back({folder + bank.name + "/" + OggOf(file), std::string(ogg.begin(), ogg.end())});
        }
        sound.variations.push_back({bank.name, sound.name, int(found - waves.begin())});
        bank.sounds.push_back(sound);
    }
    for (const json& c : spec.value("cues", json::array()))
    {
        veskwriters::XsbCue cue;
        cue.name = Name(c, source);
        cue.selectionMode = Get<int>(c, "selectionMode", 0);
        for (const json& r : c.value("refs", json::array()))
        {
            const int sound = Get<int>(r, "sound", 0);
            // A reference names its sound by position in the bank's "sounds" list, so that list
            // has to be complete before the cues are read.
            if (sound < 0 || sound >= int(bank.sounds.size()))
                FailSound(source, "cue \"" + cue.name + "\" refers to a sound the bank does not have");
            cue.refs.push_back({Name(r, source), sound, Get<int>(r, "high", 0), Get<int>(r, "low", 0)});
        }
        for (const json& t : c.value("transitions", json::array()))
            cue.transitions.push_back({Get<std::string>(t, "from", ""), Get<std::string>(t, "to", ""),
                                       Get<std::string>(t, "bridge", ""), Get<std::string>(t, "kind", "0"),
                                       Get<int>(t, "fadeIn", 0), Get<int>(t, "fadeOut", 0)});
        bank.cues.push_back(cue);
    }
    files.push_back({folder + bank.name + "_xsb.txt", veskwriters::BuildSoundBankText(bank)});
    files.push_back({folder + bank.name + "_xwb.txt", veskwriters::BuildWaveBankText(waves)});
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    // Orders both the bank names and the cues on the cue sheet, ignoring case.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

Files MakeSoundInstall(const json& spec, const std::string& source)
{
    Files files;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::vector<std::string>>> cuesOfBank;
    for (const json& bank : spec.value("banks", json::array()))
    {
        AddBank(bank, "", source, files);
        std::vector<std::string> cues;
        for (const json& cue : bank.value("cues", json::array()))
            cues.push_back(Name(cue, source));
        names.push_back(Name(bank, source));
        cuesOfBank.push_back({names.back(), cues});
    }
    if (const std::string music = Get<std::string>(spec, "musicBank", ""); !music.empty())
    {
        const long before = std::count_if(names.begin(), names.end(),
                                          [&](const std::string& name) { return LessNoCase(name, music); });
        // The count before the music bank ignores case, but the bank itself must be listed with
        // exactly the same spelling. A count of 54 is accepted and needs no padding.
        if (before > kMusicBankIndex || std::find(names.begin(), names.end(), music) == names.end())
            FailSound(source, "the \"musicBank\" must be a listed bank with at most 54 banks before it");
        // Pads are names only, without files or cues, and are sorted in with the real banks. With
        // two banks ahead of "themes", music_pad02 to music_pad53 add 52 names and "themes" lands
        // at index 54. The leading zero keeps the pads in numeric order.
        for (long i = before; i < kMusicBankIndex; ++i)
        {
            names.push_back("music_pad" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        }
    }
    std::sort(names.begin(), names.end(), LessNoCase);
    std::vector<veskwriters::CueSheetCue> cues;
    for (const auto& [bank, bankCues] : cuesOfBank)
    {
        const int index = int(std::find(names.begin(), names.end(), bank) - names.begin());
        // The last value is the cue's position within its own bank, recorded before the sort by
        // name below mixes the banks' cues.
        for (size_t c = 0; c < bankCues.size(); ++c)
            cues.push_back({index, bankCues[c], int(c)});
    }
    std::sort(cues.begin(), cues.end(), [](const auto& a, const auto& b) { return LessNoCase(a.name, b.name); });
    files.push_back({"cuesheet.txt", veskwriters::BuildCueSheet(names, cues)});
    for (const json& pair : spec.value("pairs", json::array()))
    {
        std::string folder = Get<std::string>(pair, "folder", "");
        if (folder.find("..") != std::string::npos || folder.find_first_of("\\:") != std::string::npos)
            FailSound(source, "a pair's \"folder\" must stay inside the sound folder");
        // AddBank joins the folder and bank name directly, so "ui" has to become "ui/". An empty
        // folder stays empty, which puts the files at the top level.
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        AddBank(pair.at("bank"), folder, source, files);
    }
    return files;
}

} // namespace veskdata
