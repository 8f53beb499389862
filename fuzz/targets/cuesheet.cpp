// The sound cue sheet ("SOUND:cuesheet.txt": the bank count and names, then the cue count and each cue's
// bank, name and index) as the sound manager reads it when it starts: the sheet parsed, the banks it names
// made, the fixed banks activated, and a cue looked up and played by name.
#include "support/soundtarget.h"

#include "sound/soundcue.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    veskfuzz::WriteScratchFile("Sound/cuesheet.txt", data, size);
    if (!veskfuzz::RestartSound())
        return 0;
    // Cue names as they come in the sheet: a line that names no cue plays nothing.
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (int tries = 0; tries < 4 && (at = text.find('\n', at)) != std::string::npos; ++tries)
    {
        const size_t end = text.find_first_of("\r\n", at + 1);
        const std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        CSoundCue cue;
        g_pSound->PlayCue(&cue, line.c_str(), 0, 0, 0);
        at = at + 1;
    }
    g_pSound->Reset();
    return 0;
}
