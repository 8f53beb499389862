// Sound bank and wave bank descriptions ("SOUND:<bank>_xsb.txt": categories, sounds with their 3D, volume,
// loop, delay and variation settings, cues choosing among sounds; "SOUND:<bank>_xwb.txt": the wave files)
// as the sound manager activates a bank of its cue sheet: both texts parsed and checked, the waves of a
// static list loaded, then every cue (up to a few) played and stopped, once as chosen and once forced to
// each sound. The input holds the two descriptions (see veskfuzz::SplitInput); the cue sheet names one bank
// "FUZZ" with two cues, and one wave, "Sound\FUZZ\tone.ogg", exists.
#include "support/soundtarget.h"

#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "sound/wavebank.h"
#include "writers/soundbankwriter.h"
#include "writers/soundwriter.h"

#include <algorithm>

namespace
{

void WriteFixedFiles()
{
    veskfuzz::WriteScratchFile("Sound/cuesheet.txt",
                               veskwriters::BuildCueSheet({"FUZZ"}, {{0, "fuzz_a", 0}, {0, "fuzz_b", 1}}));
    const veskwriters::Bytes tone = veskwriters::BuildOgg(veskwriters::MakeTone(440, 0.05f, 22050, 1, 0.5f));
    veskfuzz::WriteScratchFile("Sound/FUZZ/tone.ogg", tone.data(), tone.size());
    // An empty description first, so that the manager starts with the bank inactive.
    veskfuzz::WriteScratchFile("Sound/FUZZ_xsb.txt", std::string());
    veskfuzz::WriteScratchFile("Sound/FUZZ_xwb.txt", std::string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_on = (veskfuzz::EnsureResourceManager(), WriteFixedFiles(), veskfuzz::RestartSound());
    if (!s_on)
        veskfuzz::Fail("soundbank", "the sound manager does not start on its fixed cue sheet");
    const std::vector<veskfuzz::Bytes> parts = veskfuzz::SplitInput(data, size, 2);
    veskfuzz::WriteScratchFile("Sound/FUZZ_xsb.txt", parts[0].data(), parts[0].size());
    veskfuzz::WriteScratchFile("Sound/FUZZ_xwb.txt", parts[1].data(), parts[1].size());

    g_pSound->ActivateWaveBank("FUZZ", 0);
    g_pSound->ActivateSoundBank("FUZZ", 1);
    CSB* bank = g_pSound->GetSoundBank(0);
    const int32_t cues = std::min(bank->GetCueCount(), 4);
    const int32_t sounds = std::min(bank->GetSoundCount(), 4);
    for (int32_t cue = 0; cue < cues; ++cue)
    {
        int result = 0;
        CCueInstance* instance = nullptr;
        if (bank->PlayCue(nullptr, cue, &instance, 0, cue & 1, &result) && instance)
            bank->StopCue(instance);
        for (int32_t sound = -1; sound < sounds; ++sound)
            bank->PlayOneShotCue(nullptr, cue, sound, 0, &result);
    }
    {
        // Through the manager by name, as the game plays a cue.
        CSoundCue cue;
        g_pSound->PlayCue(&cue, "fuzz_b", 0, 0, 0);
    }
    bank->Deactivate();
    g_pSound->GetWaveBank(0)->Unload();
    return 0;
}
