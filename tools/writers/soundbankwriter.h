// Writers of the sound system's text descriptions: the cue sheet (CR LF lines: bank count, bank names,
// cue count, "bank,name,index" lines), a sound bank description ("name_xsb.txt": categories, sounds with
// their keyword lines and variations, cues with their sound references and transitions) and a wave bank
// description ("name_xwb.txt": two unused lines, the count, one line per file).
#pragma once

#include <string>
#include <vector>

namespace veskwriters
{

struct CueSheetCue
{
    int bank = 0;
    std::string name;
    int index = 0;
};

// Banks and cues are written in the order given (the reader wants both sorted without regard to case).
std::string BuildCueSheet(const std::vector<std::string>& banks, const std::vector<CueSheetCue>& cues);

struct XsbVariation
{
    std::string waveBank;
    std::string wave;
    int waveIndex = 0;
};

struct XsbSound
{
    std::string name;
    int category = 0;
    bool positional = false;
    int volumeA = 0;
    int volumeB = 0;
    bool boost = false;
    // The "3" line (written for positional sounds): distances as the file holds them.
    float minDistance = 1.0f;
    float maxDistance = 20.0f;
    float rolloff = 1.0f;
    // The "PL" line.
    int loopCount = 0;
    int variationMode = 0;
    int pitchVariation = 0;
    int delay = 0;
    int leadSilence = 0;
    std::vector<XsbVariation> variations;
};

struct XsbTransition
{
    std::string from, to, bridge;
    // "0", "Crossfade" or "Sound".
    std::string kind = "0";
    int fadeIn = 0;
    int fadeOut = 0;
};

// A cue's sound reference; the music cue keeps each piece's track-id range in the two integers after the
// sound index.
struct XsbRef
{
    std::string name;
    int sound = 0;
    int high = 0;
    int low = 0;
};

struct XsbCue
{
    std::string name;
    int selectionMode = 0;
    std::vector<XsbRef> refs;
    std::vector<XsbTransition> transitions;
};

struct XsbBank
{
    std::string name;
    std::vector<std::string> categories;
    std::vector<XsbSound> sounds;
    std::vector<XsbCue> cues;
};

// Lines end with a line feed only, as the reader's text mode leaves them.
std::string BuildSoundBankText(const XsbBank& bank);
// One line per file: "<n> <file> 0 0 0".
std::string BuildWaveBankText(const std::vector<std::string>& files);

} // namespace veskwriters
