/*
 * Turns a bank's text description into sounds and cues, and plays and stops those cues. Activation
 * reads the text, gets a parsed form that may be reused, joins it with the cue entries, wave lists
 * and volumes of the moment, and then preloads static waves. A play goes from cue entry to sound
 * reference to variation to wave entry, and ends in a voice handle kept in a cue instance. Wave
 * entries keep voices that several plays may share, while the list of playing copies tells which
 * records the bank has to free. Stopping comes before freeing, and references are cleared before
 * the sounds they point to are deleted.
 */
#include "sound/soundbank.h"

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "platform/crt/crt.h"
#include "platform/win32/system.h"
#include "sound/parsedtexts.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundcue.h"
#include "sound/soundsource.h"
#include "sound/wavebank.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{

constexpr const char* kBankSourcePath = ".\\qorsoundbank";
// Raised while a bank deactivates: StopCue then leaves the playing list alone.
bool g_bDeactivating = false;

// False also when there is no manager, so code that has passed this test uses g_pSound without
// testing the pointer again.
bool SoundOn()
{
    return g_pSound && g_pSound->IsOn();
}

// The precision of 31 leaves room for the terminator in the 32-byte field. A name of 40 characters
// keeps its first 31.
void CopyName(char (&out)[32], const std::string& text)
{
    std::snprintf(out, sizeof(out), "%.31s", text.c_str());
}

// The text between the first double quote and the next one; empty when there is none.
std::string Quoted(const std::string& line, size_t* after = nullptr)
{
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
    // A missing opening or closing quote ends here. Setting `after` to the line's length makes a
    // caller's substr(after) give an empty rest, so the numbers that would follow the name read as
    // 0.
    if (close == std::string::npos)
    {
        if (after)
            *after = line.size();
        return std::string();
    }
    if (after)
        *after = close + 1;
    return line.substr(open + 1, close - open - 1);
}

// Runs of separators give no empty tokens, so a token's first character can be read without a
// length test, as ReadKeywordLine does with t[0].
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\t')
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

// Integer and decimal tokens as the run-time library reads them; a missing token reads 0.
int32_t IntAt(const std::vector<std::string>& tokens, size_t index)
{
    return index < tokens.size() ? int32_t(std::atoi(tokens[index].c_str())) : 0;
}
float FloatAt(const std::vector<std::string>& tokens, size_t index)
{
    return index < tokens.size() ? float(std::atof(tokens[index].c_str())) : 0.0f;
}

bool NameIs(const char* name, const char* wanted)
{
    return crt::stricmp(name, wanted) == 0;
}

// A choice among `count` (sequential below mode 3, random otherwise, never the last one twice).
int32_t Choose(int32_t count, int32_t mode, int32_t last)
{
    // With one candidate the random loop below could redraw the same number forever, and with none
    // the modulo would divide by zero, so both cases leave here with index 0.
    if (count <= 1)
        return 0;
    // With count 3, last 0 gives 1 and last 2 gives (2 + 1) % 3 = 0. A last of -1 starts the
    // sequence at 0.
    if (mode < 3)
        return (last + 1) % count;
    int32_t choice;
    do
        choice = crt::rand() % count;
    while (choice == last);
    return choice;
}

// Reads the description line by line; running out of lines is a damaged file.
class CLineReader
{
public:
    explicit CLineReader(std::vector<std::string> lines) : m_Lines(std::move(lines)) {}
    // When the lines have run out, `line` keeps its previous content, so a caller that ignores the
    // result must have made sure beforehand that a line is left.
    bool Next(std::string& line)
    {
        if (m_nNext >= m_Lines.size())
            return false;
        line = m_Lines[m_nNext++];
        return true;
    }
    // The parser measures each count it reads against this number. A listed item takes at least
    // one line, so a larger count shows damage before anything is reserved or looped over.
    size_t Left() const { return m_Lines.size() - m_nNext; }

private:
    std::vector<std::string> m_Lines;
    size_t m_nNext = 0;
};

// A line holding a quoted name: the line without its first character and its last two.
bool NameLine(const std::string& line, char (&out)[32])
{
    // Shorter lines would make the unsigned size() - 3 below wrap round. The text "Music" with its
    // quotes and a line end has 8 characters, and substr(1, 5) leaves the five letters.
    if (line.size() < 3)
        return false;
    CopyName(out, line.substr(1, line.size() - 3));
    return true;
}

// Puts one keyword line into the sound. The first letter chooses the case, and the second tells
// apart the keywords that share it. Missing numbers read 0 and unknown keywords are passed over.
// The header must have been read before, since some cases change values it set, such as nVolumeB
// and b3D.
void ReadKeywordLine(const std::vector<std::string>& t, CSBSound& sound, bool voiceOver)
{
    if (t.empty())
        return;
    const std::string& key = t[0];
    const char second = key.size() > 1 ? key[1] : '\0';
    switch (key[0])
    {
    case '3':
        sound.b3D = 1;
        for (int i = 0; i < 4; ++i)
            sound.a3DKept[i] = IntAt(t, size_t(1 + i));
        sound.fMinDistance = FloatAt(t, 5);
        // The distance in the text is stretched by a quarter: 40 is kept as 50. CueVolume and
        // StartVoice work with the stretched value.
        sound.fMaxDistance = FloatAt(t, 6) * 1.25f;
        sound.f3DKept = FloatAt(t, 7);
        sound.fRolloff = FloatAt(t, 8);
        sound.a3DKeptTail[0] = FloatAt(t, 9);
        sound.a3DKeptTail[1] = FloatAt(t, 10);
        if (voiceOver)
        {
            // Voice-overs are heard flat and a little quieter.
            sound.nVolumeB -= 250;
            // Cleared after the distances are stored, so the sound keeps them but is later loaded
            // and started as a flat one. This also overrides a 3D flag set in the sound's header.
            sound.b3D = 0;
        }
        break;
    case 'L':
        if (second == 'O')
        {
            sound.nLoopCount = IntAt(t, 1);
            sound.nLoopKept = IntAt(t, 2);
        }
        else if (second == 'P')
        {
            sound.bLP = 1;
            for (int i = 0; i < 9; ++i)
                sound.aLP[i] = IntAt(t, size_t(1 + i));
        }
        break;
    case 'A':
        sound.bA = 1;
        for (int i = 0; i < 7; ++i)
            sound.aA[i] = IntAt(t, size_t(1 + i));
        break;
    case 'P':
        if (second == 'E')
        {
            sound.bPE = 1;
            for (int i = 0; i < 3; ++i)
                sound.aPE[i] = IntAt(t, size_t(1 + i));
        }
        else if (second == 'I')
        {
            sound.bPI = 1;
            for (int i = 0; i < 7; ++i)
                sound.aPI[i] = IntAt(t, size_t(1 + i));
        }
        else if (second == 'L')
        {
            // A count already given by an earlier LO line stands, and this one fills in only a
            // zero. An LO line that comes later overwrites whatever is here.
            if (sound.nLoopCount == 0)
                sound.nLoopCount = IntAt(t, 1);
            sound.bKept = IntAt(t, 2) != 0;
            sound.nVariationMode = IntAt(t, 3);
            sound.nPitchVariation = IntAt(t, 4);
            for (int i = 0; i < 3; ++i)
                sound.aPLKept[i] = IntAt(t, size_t(5 + i));
            sound.nDelay = IntAt(t, 8);
            sound.nLeadSilence = IntAt(t, 9);
            if (voiceOver && sound.nLeadSilence == 333)
                sound.nLeadSilence = 320;
            // Values above 3000 drop to 2800, not to 3000: 3500 becomes 2800 while 2900 stays
            // 2900.
            if (sound.nLeadSilence > 3000)
                sound.nLeadSilence = 2800;
        }
        break;
    case 'V':
        sound.bV = 1;
        for (int i = 0; i < 7; ++i)
            sound.aV[i] = IntAt(t, size_t(1 + i));
        break;
    case 'M':
        if (second == 'A')
        {
            sound.bMA = 1;
            std::string line;
            // The line arrives split at blanks, which also cuts a quoted name that holds spaces.
            // Joining the tokens again lets Quoted find the whole name, with runs of blanks
            // reduced to one, and `after` then marks where the two numbers begin.
            for (const std::string& token : t)
                line += token + " ";
            size_t after = 0;
            CopyName(sound.szMAName, Quoted(line, &after));
            const std::vector<std::string> rest = Split(line.substr(after));
            sound.aMA[0] = IntAt(rest, 0);
            sound.aMA[1] = IntAt(rest, 1);
        }
        else if (second == 'F')
        {
            sound.bMF = 1;
            for (int i = 0; i < 6; ++i)
                sound.aMF[i] = IntAt(t, size_t(1 + i));
        }
        break;
    default:
        break;
    }
}

} // namespace

// A straight line from gain to the volume scale used here: gain 1 gives 0, 0.75 gives -2500 and 0
// gives -10000.
int32_t SoundGainToVolume(float gain)
{
    return int32_t((1.0f - gain) * -10000.0f);
}

CSB::CSB() : m_pData(new CSBData) {}

CSB::~CSB()
{
    // Has to come first, because it stops voices and clears references by way of the instances
    // deleted below. For a standalone bank it also deletes the instances with their entries and
    // empties the list, which leaves the loop nothing to do.
    Deactivate();
    // The registered instances of a global bank belong to it; their entries belong to the cue sheet.
    for (CCueInstance* instance : m_pData->aCues)
        delete instance;
    delete m_pData;
}

// The list is borrowed: neither the destructor nor Recycle deletes it. A standalone bank copies
// this pointer into its variations while it activates, so a list set later does not reach
// variations that are already built.
void CSB::SetWaveList(CWaveList* list)
{
    m_pData->pWaveList = list;
}

int32_t CSB::GetCueCount() const
{
    return m_pData->aCues.GetCount();
}

int32_t CSB::GetSoundCount() const
{
    return m_pData->aSounds.GetCount();
}

// Null for a number outside the list. ApplyDescription relies on this to leave out references that
// name no sound.
CSBSound* CSB::GetSound(int32_t index) const
{
    return index >= 0 && index < m_pData->aSounds.GetCount() ? m_pData->aSounds[index] : nullptr;
}

// Null may also mean a gap: AddCue pads the list with null entries so that a position in it equals
// the cue index.
CCueInstance* CSB::GetCueInstance(int32_t index) const
{
    return index >= 0 && index < m_pData->aCues.GetCount() ? m_pData->aCues[index] : nullptr;
}

// Walks the list in index order, skips gaps and ignores letter case. When two cues share a name
// the lower index is returned, and -1 means no match or a null name.
int32_t CSB::FindCue(const char* name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < m_pData->aCues.GetCount(); ++i)
    {
        const CCueInstance* instance = m_pData->aCues[i];
        if (instance && instance->pEntry && crt::stricmp(instance->pEntry->sName.CStr(), name) == 0)
            return i;
    }
    return -1;
}

// Compares addresses without reading through `instance`. Both the registered instances and the
// playing copies count, but a copy that PlayCue made with noRegister is in neither list and gives
// false.
bool CSB::Owns(const CCueInstance* instance) const
{
    if (!instance)
        return false;
    for (CCueInstance* registered : m_pData->aCues)
        if (registered == instance)
            return true;
    for (CCueInstance* playing : m_pData->aPlaying)
        if (playing == instance)
            return true;
    return false;
}

// Category names may repeat: without firstOnly each match is changed. The new value enters the sum
// in CueVolume at the next play, and voices already started are not touched here.
void CSB::SetCategoryVolume(const char* name, int32_t volume, bool firstOnly)
{
    for (CSBCategory& category : m_pData->aCategories)
    {
        if (NameIs(category.szName, name))
        {
            category.nVolume = volume;
            if (firstOnly)
                return;
        }
    }
}

// Takes the manager's present gains into the categories with known names. A category with another
// name keeps its volume, which is 0 after a reading of the description.
void CSB::ApplyCategoryVolumes()
{
    if (!g_pSound)
        return;
    for (CSBCategory& category : m_pData->aCategories)
    {
        if (NameIs(category.szName, "Music"))
            category.nVolume = SoundGainToVolume(g_pSound->GetMusicGain());
        else if (NameIs(category.szName, "Dialog"))
            category.nVolume = SoundGainToVolume(g_pSound->GetDialogGain());
        else if (NameIs(category.szName, "Effects") || NameIs(category.szName, "Peffects") ||
                 NameIs(category.szName, "ZGui"))
            category.nVolume = SoundGainToVolume(g_pSound->GetEffectsGain());
        else if (NameIs(category.szName, "VolumeSlider"))
            category.nVolume = SoundGainToVolume(g_pSound->GetSliderVolume());
    }
}

// The value goes into the cue's entry, so it holds for later plays of that cue until it is set
// again. When a sound is chosen, -1 leaves the choice to the selection mode, an index within the
// references picks that one, and other values pick the first. The return is 1 in each case, also
// for a bad index.
int CSB::SetCueValue(int cueIndex, int value)
{
    if (!m_pData)
        return 1;
    if (cueIndex < 0 || cueIndex >= m_pData->aCues.GetCount())
    {
        QOR_ASSERT("CSB::SetCueValue() cue index out of range");
        return 1;
    }
    if (CCueInstance* instance = m_pData->aCues[cueIndex]; instance && instance->pEntry)
        instance->pEntry->nForcedSound = value;
    return 1;
}

// Registers a new instance at the position of the entry's cue index. The entry is not copied, so
// it must outlive the instance. Null entries and indexes outside 0 to 0xFFFF are refused without a
// message, which also bounds the padding, so a caller that passes ownership must look afterwards
// whether the entry was taken.
void CSB::AddCue(CCueEntry* entry)
{
    if (!entry || entry->nCueIndex < 0 || entry->nCueIndex > 0xFFFF)
        return;
    // Index 5 in an empty list adds six nulls, positions 0 to 5, and the last of them is filled
    // below.
    while (m_pData->aCues.GetCount() <= entry->nCueIndex)
        m_pData->aCues.Add(nullptr);
    // Replacing a cue deletes the old instance but not its entry.
    delete m_pData->aCues[entry->nCueIndex];
    auto* instance = new CCueInstance;
    instance->pEntry = entry;
    m_pData->aCues[entry->nCueIndex] = instance;
}

namespace
{

// A description as its text gives it, before it meets a manager: what a bank builds from it depends also on
// the cue sheet's entries, the wave banks of the moment and the volumes, which ApplyDescription looks up
// each time. A refused text keeps what was read up to the fault, so that applying it leaves the same traces
// (the bank name, the flags of the sheet's entries, the warnings) a reading that stops there leaves.
struct ParsedCue
{
    std::string name;
    int32_t nSelectionMode = 0;
    uint8_t bTransitions = 0;
    uint8_t bKept = 0;
    // Every reference as read, also those that name no sound (warned about and left out when applied).
    std::vector<CCueSoundRef> refs;
    // The three indexes count the references that name an existing sound, not those in `refs`.
    // Applying drops the same references in the same order, so the indexes fit the entry's aRefs.
    std::vector<CCueTransition> transitions;
    // The fault came within this cue: it is set up but not added.
    bool partial = false;
};

struct ParsedSound
{
    // Variations without their wave lists.
    CSBSound sound{};
    // The wave bank each variation names.
    std::vector<std::string> waveBanks;
};

// The order of the values matters, since ApplyDescription compares them with < and >= to learn how
// far the reading came. Each names the last section read whole, except CueCount, which is reached
// before the cues themselves.
enum class ParseStage
{
    Start,
    Named,
    Categories,
    Sounds,
    CueCount,
    Done
};

} // namespace

struct CParsedBankDescription
{
    ParseStage reached = ParseStage::Start;
    char szBankName[32] = {};
    std::vector<CSBCategory> categories;
    std::vector<ParsedSound> sounds;
    std::vector<ParsedCue> cues;
    // Why the text was refused; null for a whole description.
    const char* failure = nullptr;
};

namespace
{

// Reads a description text; pure, so that a reading may serve again for the same bytes.
std::shared_ptr<const CParsedBankDescription> ParseDescription(const std::vector<char>& text, bool voiceOver)
{
    auto parsed = std::make_shared<CParsedBankDescription>();
    CParsedBankDescription& out = *parsed;
    CLineReader reader(SplitSoundLines(text));
    std::string line;
    auto fail = [&](const char* what) {
        out.failure = what;
        return parsed;
    };
    if (!reader.Next(line) || !NameLine(line, out.szBankName))
        return fail("no bank name");
    out.reached = ParseStage::Named;
    if (!reader.Next(line))
        return fail("no category count");
    const int32_t categories = std::atoi(line.c_str());
    // Since the count fits in the remaining lines, the loop's unchecked Next calls find a line
    // each time. The variation, reference and transition loops below rest on the same test. A line
    // that holds no number reads as 0.
    if (categories < 0 || size_t(categories) > reader.Left())
        return fail("bad category count");
    for (int32_t i = 0; i < categories; ++i)
    {
        CSBCategory category = {};
        reader.Next(line);
        if (!NameLine(line, category.szName))
            return fail("bad category line");
        out.categories.push_back(category);
    }
    out.reached = ParseStage::Categories;
    // A category outside the list falls back on the first effects category; without categories a sound
    // has none.
    int32_t fallback = out.categories.empty() ? -1 : 0;
    for (size_t i = 0; i < out.categories.size(); ++i)
    {
        const char* name = out.categories[i].szName;
        if (NameIs(name, "ZGui") || NameIs(name, "Effects") || NameIs(name, "Peffects"))
        {
            // The first match in list order wins. With the categories Music, Effects and ZGui the
            // fallback is 1, and with Music and Dialog it stays 0.
            fallback = int32_t(i);
            break;
        }
    }

    if (!reader.Next(line))
        return fail("no sound count");
    const int32_t sounds = std::atoi(line.c_str());
    if (sounds < 0 || size_t(sounds) > reader.Left())
        return fail("bad sound count");
    out.sounds.reserve(size_t(sounds));
    for (int32_t s = 0; s < sounds; ++s)
    {
        ParsedSound& parsedSound = out.sounds.emplace_back();
        CSBSound* sound = &parsedSound.sound;
        if (!reader.Next(line) || line.size() < 2)
            return fail("bad sound header");
        // The search starts at 1 to step over the opening quote. For a name of four letters, close
        // is 5 and substr(1, 4) gives the name. Without a closing quote the rest of the line
        // becomes the name and the numbers after it read 0.
        const size_t close = line.find('"', 1);
        CopyName(sound->szName, line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        const std::vector<std::string> t = Split(close == std::string::npos ? std::string() : line.substr(close + 1));
        const std::string category = t.empty() ? std::string() : t[0];
        // The number stands between two enclosing characters, which are cut off: a token of three
        // characters gives its middle one. A token shorter than two gives -1 and so falls back
        // below.
        sound->nCategory = category.size() >= 2 ? std::atoi(category.substr(1, category.size() - 2).c_str()) : -1;
        if (sound->nCategory < 0 || sound->nCategory >= int32_t(out.categories.size()))
            sound->nCategory = fallback;
        // These flags are first values. The keyword lines that follow can still raise them, and a
        // voice-over's distance line lowers b3D again.
        sound->b3D = t.size() > 1 && t[1] == "1";
        sound->bPE = t.size() > 2 && t[2] == "1";
        sound->nVolumeA = IntAt(t, 3);
        sound->nVolumeB = IntAt(t, 4);
        sound->aHeaderKept[0] = IntAt(t, 5);
        sound->aHeaderKept[1] = IntAt(t, 6);
        sound->bBoost = t.size() > 7 && t[7] == "1";
        sound->aHeaderKept[2] = IntAt(t, 8);
        sound->aHeaderKept[3] = IntAt(t, 9);
        // Keyword lines until the four-character variation count line.
        for (;;)
        {
            if (!reader.Next(line))
                return fail("sound block without variation count");
            if (line.size() == 4)
                break;
            ReadKeywordLine(Split(line), *sound, voiceOver);
        }
        const int32_t variations = std::atoi(line.c_str());
        if (variations < 0 || size_t(variations) > reader.Left())
            return fail("bad variation count");
        for (int32_t v = 0; v < variations; ++v)
        {
            reader.Next(line);
            size_t after = 0;
            std::string bank = Quoted(line, &after);
            size_t afterWave = 0;
            const std::string rest = line.substr(after);
            CSBVariation variation = {};
            CopyName(variation.szWave, Quoted(rest, &afterWave));
            const std::vector<std::string> numbers = Split(rest.substr(afterWave));
            variation.nWaveIndex = IntAt(numbers, 0);
            variation.nKept = IntAt(numbers, 1);
            // The variation and its bank name are appended together, so index v means the same
            // variation in both lists. ApplyDescription reads them side by side.
            sound->aVariations.push_back(variation);
            parsedSound.waveBanks.push_back(std::move(bank));
        }
    }
    out.reached = ParseStage::Sounds;

    if (!reader.Next(line))
        return fail("no cue count");
    const int32_t cues = std::atoi(line.c_str());
    if (cues < 0 || size_t(cues) > reader.Left())
        return fail("bad cue count");
    // Set before the first cue is read, so that a fault in a later cue still lets ApplyDescription
    // set up the cues before it.
    out.reached = ParseStage::CueCount;
    for (int32_t c = 0; c < cues; ++c)
    {
        if (!reader.Next(line) || line.size() < 2)
            return fail("bad cue line");
        const size_t close = line.find('"', 1);
        ParsedCue& cue = out.cues.emplace_back();
        // Starts true and is cleared at the end of the loop body, so each early return in between
        // leaves the cue marked without further work.
        cue.partial = true;
        cue.name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        const std::vector<std::string> t = Split(close == std::string::npos ? std::string() : line.substr(close + 1));
        cue.nSelectionMode = IntAt(t, 0);
        cue.bTransitions = IntAt(t, 1) != 0;
        cue.bKept = IntAt(t, 3) != 0;
        if (!reader.Next(line))
            return fail("no reference count");
        const int32_t refs = std::atoi(line.c_str());
        if (refs < 0 || size_t(refs) > reader.Left())
            return fail("bad reference count");
        // The references a transition can name: those of a sound that exists, in their order.
        std::vector<const CCueSoundRef*> kept;
        for (int32_t r = 0; r < refs; ++r)
        {
            reader.Next(line);
            size_t after = 0;
            CCueSoundRef ref = {};
            CopyName(ref.szName, Quoted(line, &after));
            const std::vector<std::string> numbers = Split(line.substr(after));
            ref.nSound = IntAt(numbers, 0);
            ref.aKept[0] = IntAt(numbers, 1);
            ref.aKept[1] = IntAt(numbers, 2);
            cue.refs.push_back(ref);
        }
        // The pointers are taken after the reading loop has finished, because push_back may move
        // the elements of cue.refs while it grows.
        for (const CCueSoundRef& ref : cue.refs)
            if (ref.nSound >= 0 && ref.nSound < sounds)
                kept.push_back(&ref);
        if (cue.bTransitions)
        {
            if (!reader.Next(line))
                return fail("no transition count");
            const int32_t transitions = std::atoi(line.c_str());
            if (transitions < 0 || size_t(transitions) > reader.Left())
                return fail("bad transition count");
            for (int32_t i = 0; i < transitions; ++i)
            {
                reader.Next(line);
                std::string rest = line;
                int32_t refsFound[3];
                for (int32_t& found : refsFound)
                {
                    size_t after = 0;
                    const std::string wanted = Quoted(rest, &after);
                    // Cuts off the name just read, so the next turn finds the following one. Three
                    // turns take three names and leave the kind and numbers for Split.
                    rest = rest.substr(std::min(after, rest.size()));
                    // Stays -1 when the name matches no kept reference. Among references with the
                    // same name the first one counts.
                    found = -1;
                    for (size_t k = 0; k < kept.size(); ++k)
                        if (wanted == kept[k]->szName)
                        {
                            found = int32_t(k);
                            break;
                        }
                }
                const std::vector<std::string> tail = Split(rest);
                CCueTransition transition = {refsFound[0], refsFound[1], refsFound[2], 0, 0, 0};
                const std::string kind = tail.empty() ? std::string() : tail[0];
                // Words other than these two, and a missing one, give 0. The fades are tokens 3
                // and 4, and the two tokens between them and the kind are passed over.
                transition.nKind = kind == "Crossfade" ? 1 : kind == "Sound" ? 2 : 0;
                transition.nFadeIn = IntAt(tail, 3);
                transition.nFadeOut = IntAt(tail, 4);
                cue.transitions.push_back(transition);
            }
        }
        cue.partial = false;
    }
    out.reached = ParseStage::Done;
    return parsed;
}

// Readings of the descriptions by the path asked for. Each load of a saved game activates the fixed banks
// again, twice. A reading serves again only for the very bytes it was made from (the text is compared
// whole, and ReadSoundText gives what the file holds now), so an edited or replaced file, another folder or
// another module's data is read anew.
CParsedSoundTexts<CParsedBankDescription, bool> g_descriptions;

// The voice-over flag goes along with path and text because ReadKeywordLine gives other volumes,
// lead silence and 3D flags for the same bytes. The result is const and may be shared, so a bank
// copies what it has to change.
std::shared_ptr<const CParsedBankDescription> DescriptionOf(const std::string& path,
                                                            const std::vector<char>& text, bool voiceOver)
{
    return g_descriptions.Get(path, voiceOver, text, [&] { return ParseDescription(text, voiceOver); });
}

} // namespace

uint64_t SoundDescriptionsReused()
{
    return g_descriptions.Reused();
}

// ---- Activation --------------------------------------------------------------------------------------

int CSB::Activate(const CQorString& prefix, int keep)
{
    // Stored before Deactivate runs, since that method clears the data's keep mark only when this
    // member is set. The mark is raised again at the end of a successful activation.
    m_bKeep = keep;
    // With sound off the call leaves here before Deactivate, so what the bank held stays as it
    // was.
    if (!SoundOn())
        return 0;
    Deactivate();
    const bool voiceOver = prefix.CStr()[0] == 'v';
    std::string path = std::string("SOUND:") + prefix.CStr() + m_sName.CStr();
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot > path.find_last_of("\\:"))
        path.resize(dot);
    path += "_xsb.txt";
    path[path.find_last_of(':')] = '\\';
    std::vector<char> text;
    if (!ReadSoundText(CQorString(path.c_str()), text) || !ApplyDescription(*DescriptionOf(path, text, voiceOver)))
    {
        // A refused description may already have added categories, sounds and references, so they
        // are taken out again. The bank name that was copied stays.
        Deactivate();
        return 0;
    }
    // Preload every wave of a static list.
    CWaveList* own = m_pData->pWaveList;
    // A bank without a list of its own preloads too, since its variations may point to lists found
    // through the manager. When its own list streams, waves are loaded at the time of a play.
    if (!own || !own->bStreaming)
    {
        for (CSBSound* sound : m_pData->aSounds)
        {
            for (CSBVariation& variation : sound->aVariations)
            {
                CWaveList* list = variation.pWaveList;
                if (!list || list->bStreaming || variation.nWaveIndex < 0 || variation.nWaveIndex >= list->GetCount())
                    continue;
                CWaveEntry& wave = list->aEntries[size_t(variation.nWaveIndex)];
                // Several variations can name the same wave. The first one loads it and the others
                // find the voice here, so it is not loaded twice.
                if (wave.nVoice != -1 || wave.szPath[0] == '\0')
                    continue;
                wave.nVoice = SOUNDAPI_Load(wave.szPath, sound->b3D ? SOUNDAPI_KIND_3D : SOUNDAPI_KIND_2D,
                                            SOUNDAPI_MODE_SINGLE, 1);
                if (wave.nVoice == -1)
                    QorLog("SND: CSB::Activate() Load Error %s\n", wave.szPath);
                else
                    list->bUsed = 1;
            }
            SOUNDAPI_SetLoadFlags(0);
        }
    }
    m_bActivated = 1;
    if (SoundOn())
    {
        m_pData->bActive = 1;
        if (keep)
            m_pData->bKeep = 1;
    }
    return 1;
}

// Follows the parsed sections in the order of the text and stops where the reading stopped, so a
// refused text still leaves its earlier parts for the caller to remove. A standalone bank (slot
// -1) takes its own wave list and creates its cue entries. Another bank looks wave lists up by
// name and fills the entries that AddCue registered. It expects Deactivate to have emptied the
// bank, since sound numbers are positions in aSounds.
bool CSB::ApplyDescription(const CParsedBankDescription& parsed)
{
    const bool standalone = m_nSlot == -1;
    auto fail = [this, &parsed]() {
        QOR_WARNING_F("CSB::Activate() %s: %s", m_sName.CStr(), parsed.failure);
        return false;
    };
    if (parsed.reached >= ParseStage::Named)
        std::memcpy(m_pData->szBankName, parsed.szBankName, sizeof(m_pData->szBankName));
    if (parsed.reached < ParseStage::Categories)
        return fail();
    m_pData->aCategories = parsed.categories;
    // The parsed categories carry volume 0, so the present gains have to be put in before a play
    // reads them.
    ApplyCategoryVolumes();

    // Consecutive variations mostly name the same wave bank: the last answer serves again.
    std::string lastBank;
    CWaveList* lastList = nullptr;
    bool looked = false;
    for (const ParsedSound& parsedSound : parsed.sounds)
    {
        // A copy, because wave lists are filled in below and plays record the last variation in
        // it, while the parsed sound may serve another activation.
        auto* sound = new CSBSound(parsedSound.sound);
        m_pData->aSounds.Add(sound);
        for (size_t v = 0; v < sound->aVariations.size(); ++v)
        {
            CSBVariation& variation = sound->aVariations[v];
            const std::string& bank = parsedSound.waveBanks[v];
            if (standalone)
            {
                variation.pWaveList = m_pData->pWaveList;
            }
            else
            {
                // `looked` tells the first turn apart from a real repeat, which matters when the
                // first bank name is as empty as lastBank. A null answer is remembered as well, so
                // an unknown bank is not searched for again on each line.
                if (!looked || bank != lastBank)
                {
                    lastList = g_pSound ? g_pSound->FindWaveList(bank.c_str()) : nullptr;
                    lastBank = bank;
                    looked = true;
                }
                variation.pWaveList = lastList;
            }
            // A wave outside its list can never play: the variation is kept without a list.
            if (variation.pWaveList && (variation.nWaveIndex < 0 || variation.nWaveIndex >= variation.pWaveList->GetCount()))
                variation.pWaveList = nullptr;
        }
    }
    if (parsed.reached < ParseStage::Sounds)
        return fail();
    if (parsed.reached < ParseStage::CueCount)
        return fail();
    if (standalone)
        m_pData->aCues.SetSize(0);
    for (size_t c = 0; c < parsed.cues.size(); ++c)
    {
        const ParsedCue& cue = parsed.cues[c];
        CCueEntry* entry = nullptr;
        std::unique_ptr<CCueEntry> ownEntry;
        if (standalone)
        {
            ownEntry = std::make_unique<CCueEntry>();
            entry = ownEntry.get();
            entry->nCueIndex = int32_t(c);
            entry->sName = CQorString(cue.name.c_str());
        }
        else if (CCueInstance* instance = GetCueInstance(int32_t(c)); instance && instance->pEntry)
        {
            entry = instance->pEntry;
        }
        else
        {
            // A cue block the cue sheet registered nothing for: read over it.
            QOR_WARNING_F("CSB::Activate() %s: cue %d is not on the cue sheet", m_sName.CStr(), int(c));
        }
        // Takes the values of a cue that has no entry. Its references are still checked and warned
        // about as for the others, and the result is dropped at the end of the turn.
        CCueEntry scratch;
        CCueEntry& target = entry ? *entry : scratch;
        target.nSelectionMode = cue.nSelectionMode;
        target.bTransitions = cue.bTransitions;
        target.bKept = cue.bKept;
        target.aRefs.clear();
        target.aTransitions.clear();
        for (const CCueSoundRef& parsedRef : cue.refs)
        {
            CCueSoundRef ref = parsedRef;
            ref.pSound = GetSound(ref.nSound);
            if (!ref.pSound)
            {
                QOR_WARNING_F("CSB::Activate() %s: reference %s names no sound", m_sName.CStr(), ref.szName);
                continue;
            }
            target.aRefs.push_back(ref);
        }
        if (cue.partial)
            return fail();
        target.aTransitions = cue.transitions;
        if (ownEntry)
        {
            AddCue(ownEntry.get());
            // AddCue may have refused the entry, for instance for an index above 0xFFFF. Ownership
            // is given up only when the bank really holds this entry. Otherwise the unique_ptr
            // frees it, and Deactivate later deletes the ones that were taken.
            if (GetCueInstance(int32_t(c)) && GetCueInstance(int32_t(c))->pEntry == ownEntry.get())
                ownEntry.release();
        }
    }
    // Catches a text that broke off between cues, such as at an unreadable cue line, where no cue
    // carries the partial mark.
    if (parsed.failure)
        return fail();
    return true;
}

// Empties the bank but keeps a non-standalone bank's registered instances, so that it can be
// activated again. With `freed` null the playing copies are deleted here. Otherwise they are
// appended to it and the caller has to release them, including the ForgetInstance call made here.
// On a bank that holds nothing the loops do nothing, so it may be called more than once.
void CSB::Deactivate(std::vector<CCueInstance*>* freed)
{
    // Without this mark StopCue would remove and delete copies from aPlaying while the loop below
    // walks through it.
    g_bDeactivating = true;
    for (CCueInstance* instance : m_pData->aPlaying)
        StopCue(instance);
    for (CCueInstance* instance : m_pData->aCues)
        if (instance)
            StopCue(instance);
    g_bDeactivating = false;
    if (g_pSound)
        g_pSound->ForgetBank(this);
    for (CCueInstance* instance : m_pData->aPlaying)
    {
        if (freed)
        {
            freed->push_back(instance);
            continue;
        }
        CSoundCue::ForgetInstance(instance);
        delete instance;
    }
    m_pData->aPlaying.SetSize(0);
    m_pData->bActive = 0;
    if (m_bKeep)
        m_pData->bKeep = 0;
    m_pData->aCategories.clear();
    const bool standalone = m_nSlot == -1;
    for (CCueInstance* instance : m_pData->aCues)
    {
        if (!instance || !instance->pEntry)
            continue;
        // The references point to sounds deleted further down, and the entries of a bank with a
        // slot live on in the cue sheet. Clearing them first leaves no pointer to a deleted sound
        // behind.
        instance->pEntry->aTransitions.clear();
        instance->pEntry->aRefs.clear();
        if (standalone)
        {
            CSoundCue::ForgetInstance(instance);
            delete instance->pEntry;
            delete instance;
        }
    }
    if (standalone)
        m_pData->aCues.SetSize(0);
    for (CSBSound* sound : m_pData->aSounds)
        delete sound;
    m_pData->aSounds.SetSize(0);
    m_bActivated = 0;
}

// Returns the object to an unassigned state: beyond Deactivate it drops the registered instances,
// the wave list and the slot. The slot may be reset only after Deactivate, which reads it to learn
// who owns the cue entries. With -1 set too early it would delete entries that belong to the cue
// sheet.
void CSB::Recycle()
{
    Deactivate();
    for (CCueInstance* instance : m_pData->aCues)
        delete instance;
    m_pData->aCues.SetSize(0);
    std::memset(m_pData->szBankName, 0, sizeof(m_pData->szBankName));
    m_pData->pWaveList = nullptr;
    m_pData->bActive = 0;
    m_pData->bKeep = 0;
    m_nRequested = 0;
    m_nSlot = -1;
    m_bActivated = 0;
    m_bKeep = 0;
}

// The wave bank has to come first, because activation checks each variation's wave index against
// its list and drops the list when the index does not fit. The outcome of Activate is judged by
// the sounds it left, so a description without sounds also counts as failure.
int CSB::ActivateSoundAndWaveBanks()
{
    if (m_bActivated)
        return 1;
    m_nRequested = 1;
    if (!g_pSound || !g_pSound->ActivateWaveBank(m_sName.CStr(), 1))
    {
        D3DLogPrintf("ActivateSoundAndWaveBanks(): ActivateWaveBank call fails! WAVE(%s)\n", m_sName.CStr());
        Deactivate();
        return 0;
    }
    Activate(CQorString(), 0);
    if (m_pData->aSounds.GetCount() == 0)
    {
        D3DLogPrintf("ActivateSoundAndWaveBanks(): ActivateWaveBank call fails! SOUND(%s)\n", m_sName.CStr());
        return 0;
    }
    return 1;
}

// ---- Playing -----------------------------------------------------------------------------------------

CCueInstance* CSB::FailPlay(CCueInstance** instance, CCueInstance* copy)
{
    // `copy` is null when the play worked on a record that existed before, and then nothing is
    // freed. A copy made with noRegister is not found in aPlaying, yet is deleted all the same.
    // One that the manager holds as a pooled one-shot is taken off the list but left alive. The
    // caller's pointer is cleared so that it does not outlast the record.
    if (copy)
    {
        for (int32_t i = 0; i < m_pData->aPlaying.GetCount(); ++i)
            if (m_pData->aPlaying[i] == copy)
            {
                m_pData->aPlaying.RemoveAt(i);
                break;
            }
        if (!g_pSound || !g_pSound->HasPooledOneShot(copy))
        {
            if (g_pSound)
                g_pSound->ForgetInstance(copy);
            delete copy;
        }
    }
    if (instance)
        *instance = nullptr;
    return nullptr;
}

namespace
{

// Loads a wave for a play (load flags and lead silence first, cleared after). -1 on failure.
int32_t LoadWave(const CWaveEntry& wave, const CSBSound& sound, uint32_t kind, int32_t mode, int32_t count,
                 bool reverb, bool progressive, bool looping)
{
    if (looping)
        SOUNDAPI_SetLoadFlags(0);
    if (reverb)
        SOUNDAPI_SetLoadFlags(SOUNDAPI_LOAD_REVERB);
    if (progressive)
        SOUNDAPI_SetLoadFlags(SOUNDAPI_LOAD_PROGRESSIVE);
    // A sound with a delay gets no lead silence, since its pause comes from the delay. The value
    // is set for this load and reset below, as are the flags.
    SOUNDAPI_SetLeadSilence(sound.nDelay == 0 ? sound.nLeadSilence : 0);
    const int32_t voice = wave.szPath[0] ? SOUNDAPI_Load(wave.szPath, kind, mode, count) : -1;
    SOUNDAPI_SetLoadFlags(0);
    SOUNDAPI_SetLeadSilence(0);
    return voice;
}

// Straight-line distance between listener and source. Both g_pSound and source must exist:
// CueVolume tests the source, and the plays have passed SoundOn.
float ListenerDistance(const CSoundSource* source)
{
    const Vector listener = g_pSound->GetListenerPosition();
    const Vector& position = source->GetPosition();
    const float dx = listener.x - position.x, dy = listener.y - position.y, dz = listener.z - position.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Plays a prepared voice at its volume (boost and no-sound applied here), with the focus pitch of its
// sound and, for a positional sound, the source's place and the sound's distances.
void StartVoice(CCueInstance* playing, CWaveEntry& wave, const CSBSound& sound, const CCueEntry& entry,
                CSoundSource* source, int32_t volume, bool loop, int focus)
{
    // Adds 600 to sounds that can be heard: -1500 becomes -900. At -9000 and below the boost is
    // left out, so a sound turned down that far stays there.
    if (sound.bBoost && volume > -9000)
        volume += 600;
    // Comes after the boost so that nothing raises the volume again.
    if (g_pSound->IsNoSound())
        volume = -10000;
    // A voice may have been played before with a focus pitch. Setting the frequency back to the
    // sample rate keeps that pitch out of a play without focus.
    if (!focus)
        SOUNDAPI_SetParam(playing->nVoice, SOUNDAPI_PARAM_FREQUENCY,
                          SOUNDAPI_GetParam(playing->nVoice, SOUNDAPI_PARAM_SAMPLERATE));
    // Play returns the handle to use from here on, or -1 on failure, so volume, pitch and position
    // are set after it and on the new value. The callers test nVoice to learn whether the start
    // worked.
    playing->nVoice = playing->nVoice == -1 ? -1 : SOUNDAPI_Play(playing->nVoice, loop ? 1 : 0, 1);
    playing->pWave = &wave;
    SOUNDAPI_SetParam(playing->nVoice, SOUNDAPI_PARAM_VOLUME, volume);
    if (focus && sound.nPitchVariation != 0)
    {
        const int32_t rate = SOUNDAPI_GetParam(playing->nVoice, SOUNDAPI_PARAM_SAMPLERATE);
        // With a rate of 44100, a pitch variation of 8192 and a focus pitch of 0.5, the factor is
        // 0.5 * 0.5 + 1 = 1.25 and the frequency 55125. A focus pitch of 0 leaves the rate
        // unchanged.
        SOUNDAPI_SetParam(playing->nVoice, SOUNDAPI_PARAM_FREQUENCY,
                          int32_t(float(rate) * (float(sound.nPitchVariation) / 16384.0f * g_pSound->GetFocusPitch() + 1.0f)));
    }
    if (sound.b3D)
    {
        if (!source)
        {
            QorLog("SND: Bad Sound Source(%s)\n", entry.sName.CStr());
            // Without a source there is no place to put the sound, so it still plays, 1000 lower
            // than the volume set above.
            SOUNDAPI_SetParam(playing->nVoice, SOUNDAPI_PARAM_VOLUME, volume - 1000);
        }
        else
        {
            const Vector& position = source->GetPosition();
            SOUNDAPI_SetDistances(playing->nVoice, sound.fMinDistance, sound.fMaxDistance);
            SOUNDAPI_Set3DParam(playing->nVoice, SOUNDAPI_3D_POSITION, position.x, position.y, position.z, 0);
        }
    }
}

} // namespace

// Adds the sound's two volumes and its category's, then takes off a share for distance. The
// entry's bLooping must already be set for this play, because looping sounds skip the distance
// part.
int32_t CSB::CueVolume(const CSBSound& sound, const CCueEntry& entry, const CSoundSource* source) const
{
    int32_t volume = sound.nVolumeB + sound.nVolumeA;
    if (sound.nCategory >= 0 && sound.nCategory < int32_t(m_pData->aCategories.size()))
        volume += m_pData->aCategories[size_t(sound.nCategory)].nVolume;
    // Cut to 0 before the distance loss, so that a positive sum cannot make up for part of that
    // loss.
    volume = std::min(volume, 0);
    if (sound.b3D && sound.fRolloff > 4.0f && !entry.bLooping && source)
    {
        const float d = ListenerDistance(source);
        const float range = sound.fMaxDistance - sound.fMinDistance;
        // With rolloff 5, distances 10 and 110 and the source at 60, the loss is 5 * 300 * 50 /
        // 100 = 750. A range of 0.1 or less is left out, which keeps the division from a zero.
        if (range > 0.1f && d > sound.fMinDistance && d < sound.fMaxDistance)
            volume -= int32_t(sound.fRolloff * 300.0f * (d - sound.fMinDistance) / range);
    }
    return volume;
}

// Plays a cue on a record of its own. `instance` works both ways: a delayed or held record passed
// in is played again, and the record in use is handed back. The return is 1 for a started or
// queued play and 0 for a failure. `result` becomes 1 for a registered play, -1 for one with
// noRegister, and stays 0 when the play failed or only waits.
int CSB::PlayCue(CSoundSource* source, int cueIndex, CCueInstance** instance, int noRegister, int focus, int* result)
{
    if (result)
        *result = 0;
    if (!SoundOn() || !m_pData)
        return 0;
    // Events are drained before anything is chosen, so that no event can free the record in use.
    if (focus)
        g_pSound->ProcessSoundEvents();
    CCueInstance* playing = nullptr;
    // A delayed record is reused so that its queue entry and the caller keep pointing to the same
    // object. While held sounds are replayed the record comes in the same way. In other cases the
    // caller's old pointer is cleared at once, so that an early return does not leave it standing.
    if (instance && *instance && (*instance)->bDelayed)
        playing = *instance;
    else if (instance && g_pSound->IsReplayingHeld())
        playing = *instance;
    else if (instance)
        *instance = nullptr;
    const char* who = focus ? "PlayCue" : "PlayCue2";
    if (cueIndex < 0 || cueIndex >= m_pData->aCues.GetCount() || !m_pData->aCues[cueIndex] ||
        !m_pData->aCues[cueIndex]->pEntry)
    {
        D3DLogPrintf("%s(): INVALID CUE INDEX: %i (bank '%s' has only %i cues)\n", who, cueIndex,
                     m_pData->szBankName, int(m_pData->aCues.GetCount()));
        return 0;
    }
    CCueInstance* copy = nullptr;
    if (!playing)
    {
        copy = new CCueInstance;
        copy->pEntry = m_pData->aCues[cueIndex]->pEntry;
        // Marks a record that StopCue takes off the list and deletes. With noRegister it stays out
        // of aPlaying, so neither StopCue nor Deactivate frees it.
        copy->bOwned = 1;
        if (!noRegister)
            m_pData->aPlaying.Add(copy);
        playing = copy;
    }
    CCueEntry* entry = playing->pEntry;
    const int32_t refs = int32_t(entry->aRefs.size());
    if (refs == 0)
        return FailPlay(instance, copy), 0;
    int32_t choice;
    if (noRegister)
        choice = g_pSound->GetMusicVariation();
    else if (entry->nForcedSound == -1)
        choice = Choose(refs, entry->nSelectionMode, entry->nLastSound);
    else
        choice = entry->nForcedSound >= 0 && entry->nForcedSound < refs ? entry->nForcedSound : 0;
    // The music's piece must be one of the cue's.
    if (choice < 0 || choice >= refs)
        return FailPlay(instance, copy), 0;
    // Kept in the entry and so shared by all plays of the cue. The last variation is kept in the
    // sound, where cues that use the same sound share it.
    entry->nLastSound = choice;
    entry->bLooping = 0;
    CCueSoundRef& ref = entry->aRefs[size_t(choice)];
    CSBSound& sound = *ref.pSound;
    const int32_t variations = int32_t(sound.aVariations.size());
    if (variations == 0)
        return FailPlay(instance, copy), 0;
    const int32_t pick = Choose(variations, sound.nVariationMode, sound.nLastVariation);
    sound.nLastVariation = pick;
    CSBVariation& variation = sound.aVariations[size_t(pick)];
    CWaveList* list = variation.pWaveList;
    if (!list || variation.nWaveIndex < 0 || variation.nWaveIndex >= list->GetCount())
        return FailPlay(instance, copy), 0;
    CWaveEntry& wave = list->aEntries[size_t(variation.nWaveIndex)];
    if (sound.nLoopCount == kLoopForever)
        entry->bLooping = 1;
    // A sound with a delay is not looped by the device. It plays once and goes into the delay
    // queue below, while bLooping stays raised in the entry and affects CueVolume.
    const bool loop = entry->bLooping && sound.nDelay == 0;

    CWaveList* own = m_pData->pWaveList;
    const bool ownStreaming = own && own->bStreaming;
    const bool reverb = g_pSound->IsEnviroFX() && g_pSound->GetReverbPreset() && sound.b3D && !noRegister;
    const uint32_t kind = sound.b3D ? 14u : 12u;
    // Waves of a static list have one voice, kept in the wave entry and shared by the plays that
    // use it. It is loaded again if it has been unloaded meanwhile. bOwnStream 0 tells StopCue to
    // stop it but leave it loaded.
    if (!list->bStreaming)
    {
        if (wave.nVoice == -1 || !SOUNDAPI_IsLoaded(wave.nVoice))
        {
            wave.nVoice = LoadWave(wave, sound, kind, SOUNDAPI_MODE_SINGLE, 1, reverb, false, loop);
            if (wave.nVoice == -1)
            {
                QorLog("SND: SOUNDAPI_Load fialed %s\n", wave.szPath);
                return FailPlay(instance, copy), 0;
            }
        }
        else if (ownStreaming && playing->nVoice != -1)
        {
            SOUNDAPI_Stop(playing->nVoice);
        }
        playing->nVoice = wave.nVoice;
        playing->bOwnStream = 0;
    }
    else if (!g_pSound->IsHoldingSounds())
    {
        // Each play of a streamed wave loads its own voice, which StopCue unloads again because of
        // bOwnStream. While sounds are held nothing is loaded here, and the load happens when the
        // record is replayed.
        playing->nVoice = LoadWave(wave, sound, kind, SOUNDAPI_MODE_SINGLE, 1, reverb, false, loop);
        if (playing->nVoice == -1)
        {
            QorLog("SND: SOUNDAPI_Load (STREAMING) fialed %s\n", wave.szPath);
            return FailPlay(instance, copy), 0;
        }
        playing->bOwnStream = 1;
    }
    if (own)
        own->bUsed = 1;
    playing->pRef = &ref;

    // The play is put off: the record goes into the waiting queue with its source and reaches the
    // caller as if it were playing, though its voice has not been started.
    if (g_pSound->IsHoldingSounds())
    {
        QorLog("SND: Wait Sound(%s)\n", entry->sName.CStr());
        g_pSound->QueueWaiting(new CWaitingSound{this, source, playing});
        if (instance)
            *instance = playing;
        return 1;
    }
    if (reverb)
        SOUNDAPI_SetReverbPreset(playing->nVoice, g_pSound->GetReverbPreset());

    int32_t volume = CueVolume(sound, *entry, source);
    // Stored without the source's offset added below. StopCue works out the start of a
    // voice-over's fade from this value.
    playing->nVolume = volume;
    if (sound.b3D && source && playing->bDelayed && g_pSound->m_bSourceOffset)
        volume += source->GetAppliedOffset();
    StartVoice(playing, wave, sound, *entry, source, volume, loop, focus);
    // A record that is already delayed is not queued a second time when it is replayed.
    if (sound.nDelay > 0 && !playing->bDelayed && playing->nVoice != -1)
    {
        const int32_t delay = sound.nDelay;
        const int32_t half = int32_t(float(delay) * 0.5f);
        const int32_t duration = SOUNDAPI_GetParam(playing->nVoice, SOUNDAPI_PARAM_LENGTH);
        // The wait covers the sound's length, half the delay and a random part of the other half.
        // With length 2000 and delay 1000 it lies between 2500 and 3000 for a random number from 0
        // to 32767.
        const int32_t wait = duration + half + int32_t(float(crt::rand()) * (1.0f / 32767.0f) * float(delay - half));
        const uint32_t now = GetTickCount();
        g_pSound->QueueDelayed(new CDelayedSound{this, source, playing, now, wait, delay, duration});
        playing->bDelayed = 1;
        QorLog("SND: Delay Sound(%s) - (%i,%i,%i)\n", entry->sName.CStr(), int(now), int(delay), int(duration));
        if (g_pSound->IsReplayingHeld())
            SOUNDAPI_Watch(playing->nVoice, -1, playing, this);
    }
    if (playing->nVoice != -1)
    {
        if (result)
            *result = noRegister ? -1 : 1;
        if (instance)
            *instance = playing;
        return 1;
    }
    if (focus)
    {
        g_pSound->ProcessSoundEvents();
        D3DLogPrintf("%s(%i): SOUNDAPI_Play() call failed!\n", kBankSourcePath, 2987);
    }
    else
    {
        D3DLogPrintf("%s(%i): SOUNDAPI_Play() failed!\n", kBankSourcePath, 3454);
    }
    return FailPlay(instance, copy), 0;
}

// Plays a cue without handing a record back. `value` is stored as the cue's forced sound, with -1
// leaving the choice to the selection mode. When the bank's own list streams, each play gets a
// copy in aPlaying. Otherwise the registered instance itself is used, and a later play overwrites
// its voice and reference. There is no delay queue here, so a sound with a delay is played once.
int CSB::PlayOneShotCue(CSoundSource* source, int cueIndex, int value, int focus, int* result)
{
    if (result)
        *result = 0;
    if (!SoundOn() || !m_pData)
        return 0;
    SetCueValue(cueIndex, value);
    if (cueIndex < 0 || cueIndex >= m_pData->aCues.GetCount() || !m_pData->aCues[cueIndex] ||
        !m_pData->aCues[cueIndex]->pEntry)
    {
        D3DLogPrintf("PlayOneShotCue(): INVALID CUE INDEX: %i (bank '%s' has only %i cues)\n", cueIndex,
                     m_pData->szBankName, int(m_pData->aCues.GetCount()));
        return 0;
    }
    CWaveList* own = m_pData->pWaveList;
    const bool ownStreaming = own && own->bStreaming;
    CCueInstance* playing = m_pData->aCues[cueIndex];
    CCueInstance* copy = nullptr;
    if (ownStreaming)
    {
        copy = new CCueInstance;
        copy->pEntry = playing->pEntry;
        copy->bOwned = 1;
        m_pData->aPlaying.Add(copy);
        playing = copy;
    }
    CCueEntry* entry = playing->pEntry;
    const int32_t refs = int32_t(entry->aRefs.size());
    if (refs == 0)
        return FailPlay(nullptr, copy), 0;
    const int32_t choice = entry->nForcedSound == -1
                               ? Choose(refs, entry->nSelectionMode, entry->nLastSound)
                               : (entry->nForcedSound >= 0 && entry->nForcedSound < refs ? entry->nForcedSound : 0);
    entry->nLastSound = choice;
    entry->bLooping = 0;
    CCueSoundRef& ref = entry->aRefs[size_t(choice)];
    CSBSound& sound = *ref.pSound;
    if (sound.aVariations.empty())
        return FailPlay(nullptr, copy), 0;
    const int32_t pick = Choose(int32_t(sound.aVariations.size()), sound.nVariationMode, sound.nLastVariation);
    sound.nLastVariation = pick;
    CSBVariation& variation = sound.aVariations[size_t(pick)];
    CWaveList* list = variation.pWaveList;
    if (!list || variation.nWaveIndex < 0 || variation.nWaveIndex >= list->GetCount())
        return FailPlay(nullptr, copy), 0;
    CWaveEntry& wave = list->aEntries[size_t(variation.nWaveIndex)];
    if (sound.nLoopCount == kLoopForever && sound.nDelay == 0)
        entry->bLooping = 1;
    const bool loop = entry->bLooping != 0;
    const bool reverb = g_pSound->IsEnviroFX() && g_pSound->GetReverbPreset() && sound.b3D;
    const uint32_t kind = sound.b3D ? SOUNDAPI_KIND_3D : SOUNDAPI_KIND_2D;
    if (!list->bStreaming)
    {
        if (wave.nVoice == -1 || !SOUNDAPI_IsLoaded(wave.nVoice))
        {
            wave.nVoice = LoadWave(wave, sound, kind, SOUNDAPI_MODE_SINGLE, 1, reverb, false, loop);
            if (wave.nVoice == -1)
            {
                QorLog("SND: SOUNDAPI_Load fialed %s\n", wave.szPath);
                return FailPlay(nullptr, copy), 0;
            }
        }
        playing->nVoice = wave.nVoice;
        playing->bOwnStream = 0;
    }
    else if (wave.nVoice == -1 || !SOUNDAPI_IsLoaded(wave.nVoice))
    {
        // The first play loads the wave with a pool of four duplicates for the plays that overlap it.
        wave.nVoice = LoadWave(wave, sound, kind, SOUNDAPI_MODE_POOLED, 4, reverb, true, loop);
        if (!g_pSound->HasPooledOneShot(playing))
            g_pSound->AddPooledOneShot(playing, this);
        if (wave.nVoice == -1)
        {
            // Has to come before FailPlay, which leaves a record undeleted while the manager still
            // holds it as pooled.
            g_pSound->RemovePooledOneShot(playing);
            QorLog("SND: SOUNDAPI_Load (STREAMING) fialed %s\n", wave.szPath);
            return FailPlay(nullptr, copy), 0;
        }
        wave.bPooled = 1;
        wave.nUseCount = 1;
        playing->nVoice = wave.nVoice;
        playing->bOwnStream = 1;
    }
    else
    {
        // The wave's voice belongs to the first play, so an overlapping play takes a duplicate.
        // bUnloadOnStop makes StopCue unload that duplicate and not the voice the others came
        // from. A failed duplicate is noticed after StartVoice, which leaves -1 as it is.
        playing->nVoice = SOUNDAPI_Duplicate(wave.nVoice, kind);
        playing->bUnloadOnStop = 1;
        playing->bOwnStream = 1;
        wave.nUseCount++;
    }
    wave.nLastUse = GetTickCount();
    if (own)
        own->bUsed = 1;
    playing->pRef = &ref;
    if (reverb)
        SOUNDAPI_SetReverbPreset(playing->nVoice, g_pSound->GetReverbPreset());

    int32_t volume = CueVolume(sound, *entry, source);
    playing->nVolume = volume;
    StartVoice(playing, wave, sound, *entry, source, volume, loop, focus);
    if (source)
        source->m_nOneShotVoice = playing->nVoice;
    if (ownStreaming && playing->nVoice != -1 && !g_pSound->HasPooledOneShot(playing))
        SOUNDAPI_Watch(playing->nVoice, -1, playing, this);
    if (playing->nVoice != -1)
    {
        if (result)
            *result = 1;
        return 1;
    }
    D3DLogPrintf(focus ? "%s(%i): SOUNDAPI_Play() failed!\n" : "%s(%i): SOUNDAPI_Play() fails!\n",
                 kBankSourcePath, focus ? 4439 : 5279);
    return FailPlay(nullptr, copy), 0;
}

// Silences the record's voice and, for a copy in aPlaying, frees the record as well. The caller
// must not use such a pointer afterwards. Registered instances stay and can be played again. With
// sound off nothing is changed.
void CSB::StopCue(CCueInstance* instance)
{
    if (!SoundOn() || !instance)
        return;
    if (instance->nVoice != -1)
    {
        const int32_t voice = instance->nVoice;
        SOUNDAPI_SetParam(voice, SOUNDAPI_PARAM_VOLUME, -10000);
        CWaveEntry* wave = instance->pWave;
        // In a path such as SOUND\VO\line.ogg the characters at 6 and 7 are the V and O after the
        // first folder. The bit 0x20 makes capitals small, and the length test keeps index 7
        // inside the text.
        const bool voiceOver = wave && std::strlen(wave->szPath) > 7 && (wave->szPath[6] | 0x20) == 'v' &&
                               (wave->szPath[7] | 0x20) == 'o';
        if (voiceOver)
        {
            // A voice-over fades out over five steps of the manager instead of being cut.
            const int32_t a = int32_t((1.0f - float(instance->nVolume) * -0.0001f) * -8000.0f);
            SOUNDAPI_SetParam(voice, SOUNDAPI_PARAM_VOLUME, -10000 - a);
            g_pSound->QueueFade(new CVoiceFade{voice, 5, -10000 - a});
            if (instance->bOwnStream && wave->nVoice != -1)
            {
                // The voice goes on fading under the handle kept in the queue. Forgetting it here
                // makes the next play load a new voice and not take up the fading one.
                wave->nVoice = -1;
                instance->pWave = nullptr;
            }
        }
        else
        {
            SOUNDAPI_Stop(voice);
            if (instance->bOwnStream)
            {
                // A duplicate unloads itself. Otherwise the wave's voice is unloaded and its
                // handle reset, so that the next play loads it again. A stream that belongs to
                // this record alone, with no voice in the wave entry, is unloaded by its own
                // handle.
                if (instance->bUnloadOnStop)
                {
                    SOUNDAPI_Unload(voice);
                    instance->pWave = nullptr;
                }
                else if (wave && wave->nVoice != -1)
                {
                    SOUNDAPI_Unload(wave->nVoice);
                    wave->nVoice = -1;
                    instance->pWave = nullptr;
                }
                else
                {
                    SOUNDAPI_Unload(voice);
                }
            }
        }
        // A second call for the same record then finds no voice to stop.
        instance->nVoice = -1;
    }
    // Three kinds of record stay: registered instances, delayed copies that the delay queue still
    // points to, and copies of a bank being deactivated, whose list the caller is walking.
    if (!instance->bOwned || instance->bDelayed || g_bDeactivating)
        return;
    for (int32_t i = 0; i < m_pData->aPlaying.GetCount(); ++i)
    {
        if (m_pData->aPlaying[i] == instance)
        {
            m_pData->aPlaying.RemoveAt(i);
            // A pooled record leaves the playing list but is not deleted, because the manager
            // still holds it.
            if (!g_pSound->HasPooledOneShot(instance))
            {
                g_pSound->ForgetInstance(instance);
                delete instance;
            }
            return;
        }
    }
}
