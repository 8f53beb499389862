// The sample sound install made from one JSON description: the cue sheet, the global banks (each a
// sound bank description, a wave bank description and its waves as Ogg files of generated tones), and
// bank pairs in their own folders (voice-overs "vo/<abc>", sound sets "soundsets").
//
// {"musicBank": name, "banks": [bank...], "pairs": [{"folder": f, "bank": bank}...]}
// bank: {"name", "categories": [...], "sounds": [sound...], "cues": [cue...]}
// sound: {"name", "category", "positional", "minDistance", "maxDistance", "rolloff", "volumeA", "volumeB",
//         "boost", "loopCount", "leadSilence", "delay",
//         "wave": {"file", "hz", "seconds", "channels", "rate", "amplitude"}}
// cue: {"name", "selectionMode", "refs": [{"name", "sound", "high", "low"}...],
//       "transitions": [{"from", "to", "bridge", "kind", "fadeIn", "fadeOut"}...]}
// The banks are numbered in name order without regard to case (the order the cue sheet needs); with a
// "musicBank", banks named "music_padNN" fill the sheet so that it is bank number 54, the music bank.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace veskdata
{

// The files of the install, as paths relative to the sound folder ('/' separators) and their bytes.
// Throws ContentError for a mistake in the description.
std::vector<std::pair<std::string, std::string>> MakeSoundInstall(const nlohmann::json& spec,
                                                                  const std::string& source);

} // namespace veskdata
