/*
 * Cue sheets, sound banks and wave banks are built as text in which a list follows its own count,
 * so the order of the lines is part of the format. In a sound bank the sounds carry their
 * variations and the cues their references and transitions, nested in the same way. The cue sheet
 * ends its lines in CR LF, the two bank texts in LF.
 */
#include "writers/soundbankwriter.h"

#include <cstdio>

namespace veskwriters
{

namespace
{
std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string Number(float value)
{
    // %g keeps six significant digits and drops trailing zeros: 1.5 stays 1.5, 20 is written
    // without a point, and 1000000 becomes 1e+06.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}
} // namespace

std::string BuildCueSheet(const std::vector<std::string>& banks, const std::vector<CueSheetCue>& cues)
{
    std::string out = std::to_string(banks.size()) + "\r\n";
    for (const std::string& bank : banks)
        out += bank + "\r\n";
    out += std::to_string(cues.size()) + "\r\n";
    // Bank and index are written as given, without a check against the list of banks.
    for (const CueSheetCue& cue : cues)
        out += std::to_string(cue.bank) + "," + cue.name + "," + std::to_string(cue.index) + "\r\n";
    return out;
}

std::string BuildSoundBankText(const XsbBank& bank)
{
    std::string out = Quote(bank.name) + "\n" + std::to_string(bank.categories.size()) + "\n";
    for (const std::string& category : bank.categories)
        out += Quote(category) + "\n";
    out += std::to_string(bank.sounds.size()) + "\n";
    for (const XsbSound& sound : bank.sounds)
    {
        out += Quote(sound.name) + " [" + std::to_string(sound.category) + "] " + (sound.positional ? "1" : "0") +
               " 0 " + std::to_string(sound.volumeA) + " " + std::to_string(sound.volumeB) + " 0 0 " +
               (sound.boost ? "1" : "0") + " 0 0\n";
        // The 1 or 0 after the category announces whether this line follows; a sound that is not
        // positional goes straight on to its PL line.
        if (sound.positional)
            out += "3D 0 0 0 0 " + Number(sound.minDistance) + " " + Number(sound.maxDistance) + " 0 " +
                   Number(sound.rolloff) + " 0 0\n";
        out += "PL " + std::to_string(sound.loopCount) + " 0 " + std::to_string(sound.variationMode) + " " +
               std::to_string(sound.pitchVariation) + " 0 0 0 " + std::to_string(sound.delay) + " " +
               std::to_string(sound.leadSilence) + "\n";
        // The variation count line is told from keyword lines by its length: four characters with the
        // line feed.
        char count[8];
        // Padding with zeros gives that length for 0 to 999 variations: 5 becomes 005 and the line
        // feed.
        std::snprintf(count, sizeof(count), "%03d\n", int(sound.variations.size()));
        out += count;
        for (const XsbVariation& variation : sound.variations)
            out += Quote(variation.waveBank) + " " + Quote(variation.wave) + " " +
                   std::to_string(variation.waveIndex) + " 0\n";
    }
    out += std::to_string(bank.cues.size()) + "\n";
    for (const XsbCue& cue : bank.cues)
    {
        // This flag and the early continue below test the same thing and must change together.
        out += Quote(cue.name) + " " + std::to_string(cue.selectionMode) + " " +
               (cue.transitions.empty() ? "0" : "1") + " 0 0\n";
        out += std::to_string(cue.refs.size()) + "\n";
        for (const XsbRef& ref : cue.refs)
            out += Quote(ref.name) + " " + std::to_string(ref.sound) + " " + std::to_string(ref.high) + " " +
                   std::to_string(ref.low) + "\n";
        // Without transitions not even a count of 0 is written; the flag on the cue's first line
        // already says so.
        if (cue.transitions.empty())
            continue;
        out += std::to_string(cue.transitions.size()) + "\n";
        for (const XsbTransition& t : cue.transitions)
            out += Quote(t.from) + " " + Quote(t.to) + " " + Quote(t.bridge) + " " + t.kind + " 0 0 " +
                   std::to_string(t.fadeIn) + " " + std::to_string(t.fadeOut) + "\n";
    }
    return out;
}

std::string BuildWaveBankText(const std::vector<std::string>& files)
{
    std::string out = "wavebank\nfiles\n" + std::to_string(files.size()) + "\n";
    // A file's number is its place in the list, counted from 0, so reordering the files renumbers
    // them.
    for (size_t i = 0; i < files.size(); ++i)
        out += std::to_string(i) + " " + files[i] + " 0 0 0\n";
    return out;
}

} // namespace veskwriters
