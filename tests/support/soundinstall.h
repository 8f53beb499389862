// A sound install written into the current folder for the sound manager's tests: "Sound/cuesheet.txt"
// naming the banks (sorted without regard to case, as the reader wants them) and every cue of every bank,
// each bank's "_xsb.txt" and "_xwb.txt" descriptions, and its waves as Ogg files in "Sound/<bank>/".
#pragma once

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "platform/dsound/dsound.h"
#include "sound/qorsound.h"
#include "writers/bytes.h"
#include "writers/soundbankwriter.h"
#include "writers/soundwriter.h"

#include <algorithm>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace vesktest
{

struct SoundInstallBank
{
    using Sound = veskwriters::XsbSound;
    veskwriters::XsbBank bank;
    // File name (".wav" is fine: the wave bank opens the ".ogg" of that name) and its samples.
    std::vector<std::pair<std::string, veskwriters::PcmSound>> waves;
};

inline bool LessNoCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The description of a bank folder `folder` ("" for the global banks, "soundsets/" or "vo/abc/" for
// pairs) without a cue sheet line.
inline void WriteSoundBankFiles(const SoundInstallBank& entry, const std::string& folder = "")
{
    using namespace veskwriters;
    const std::string base = "Sound/" + folder + entry.bank.name;
    WriteBytesToFile(base + "_xsb.txt", BuildSoundBankText(entry.bank));
    std::vector<std::string> files;
    for (const auto& [file, pcm] : entry.waves)
    {
        files.push_back(file);
        const std::string stem = file.substr(0, file.find_last_of('.'));
        WriteBytesToFile(base + "/" + stem + ".ogg", BuildOgg(pcm));
    }
    WriteBytesToFile(base + "_xwb.txt", BuildWaveBankText(files));
}

// Writes the global banks and the cue sheet; the banks are numbered in sorted order.
inline void WriteSoundInstall(std::vector<SoundInstallBank> banks)
{
    std::sort(banks.begin(), banks.end(),
              [](const SoundInstallBank& a, const SoundInstallBank& b) { return LessNoCase(a.bank.name, b.bank.name); });
    std::vector<std::string> names;
    std::vector<veskwriters::CueSheetCue> cues;
    for (size_t b = 0; b < banks.size(); ++b)
    {
        names.push_back(banks[b].bank.name);
        for (size_t c = 0; c < banks[b].bank.cues.size(); ++c)
            cues.push_back({int(b), banks[b].bank.cues[c].name, int(c)});
        WriteSoundBankFiles(banks[b]);
    }
    std::sort(cues.begin(), cues.end(), [](const auto& a, const auto& b) { return LessNoCase(a.name, b.name); });
    veskwriters::WriteBytesToFile("Sound/cuesheet.txt", veskwriters::BuildCueSheet(names, cues));
}

// A one-variation sound of a wave of the bank of the same name.
inline veskwriters::XsbSound OneWaveSound(const std::string& bank, const std::string& name, int waveIndex,
                                          bool positional = false)
{
    veskwriters::XsbSound sound;
    sound.name = name;
    sound.positional = positional;
    sound.variations.push_back({bank, name, waveIndex});
    return sound;
}

// A short tone for the install's waves.
inline veskwriters::PcmSound ShortTone(float seconds = 0.25f)
{
    return veskwriters::MakeTone(440.0f, seconds, 22050, 1, 0.5f);
}

// The smallest install a running sound manager needs: the bank "GUI" with the cue "gui_click", and the
// "SOUND" alias over it.
inline void WriteOneClickSoundInstall()
{
    SoundInstallBank gui;
    gui.bank = {"GUI", {"ZGui"}, {OneWaveSound("GUI", "click", 0)}, {{"gui_click", 0, {{"click", 0}}, {}}}};
    gui.waves = {{"click.wav", ShortTone()}};
    WriteSoundInstall({gui});
    g_pQorBase->GetAliasList()->AddAlias("SOUND", "Sound");
}

// The sound manager started on the loopback device over an install in the current folder (written by the
// caller first), published as g_pSound while it lives, past the hold of new sounds at start.
class ScopedSoundManager
{
public:
    ScopedSoundManager()
    {
        m_pPrevious = g_pSound;
        g_pQorBase->GetAliasList()->AddAlias("SOUND", "Sound");
        DSoundUseLoopback(44100);
        m_pSound = std::make_unique<CQorSound>();
        g_pSound = m_pSound.get();
        // New sounds are held back until the game's music first starts; the tests play at once.
        m_pSound->ReleaseHeldSounds();
    }
    ~ScopedSoundManager()
    {
        m_pSound.reset();
        g_pSound = m_pPrevious;
        DSoundUseLoopback(0);
    }
    ScopedSoundManager(const ScopedSoundManager&) = delete;
    ScopedSoundManager& operator=(const ScopedSoundManager&) = delete;

    CQorSound* Get() const { return m_pSound.get(); }
    CQorSound* operator->() const { return m_pSound.get(); }

private:
    std::unique_ptr<CQorSound> m_pSound;
    CQorSound* m_pPrevious = nullptr;
};

} // namespace vesktest
