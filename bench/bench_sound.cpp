// The voice layer: mixing cost of one second of audio with 32 playing positioned voices on the loopback
// device (to set beside the second it lasts), Ogg Vorbis decoding through the layer's loader next to
// libvorbisfile decoding the same file alone; the sound manager's reset that every load of a saved game
// makes twice.
#include "platform/dsound/dsound.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundcue.h"

#include "support/soundinstall.h"
#include "support/testenv.h"
#include "writers/bytes.h"
#include "writers/soundwriter.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr int kRate = 44100;

void BM_MixOneSecondOf32PositionedVoices(benchmark::State& state)
{
    vesktest::ScopedTempDir dir;
    veskwriters::WriteBytesToFile("hum.wav",
                                  veskwriters::BuildWav(veskwriters::MakeTone(220.0f, 2.0f, 22050, 1, 0.3f)));
    DSoundUseLoopback(kRate);
    SOUNDAPI_Init(nullptr, 0);
    std::vector<int32_t> voices;
    for (int i = 0; i < 32; ++i)
    {
        const int32_t voice = SOUNDAPI_Load("hum.wav", SOUNDAPI_KIND_3D, SOUNDAPI_MODE_SINGLE, 1);
        SOUNDAPI_Set3DParam(voice, SOUNDAPI_3D_POSITION, float(i % 8) * 2.0f - 7.0f, float(i / 8) * 3.0f, 1.0f, 0);
        voices.push_back(SOUNDAPI_Play(voice, 1, 0));
    }
    std::vector<int16_t> mix(size_t(kRate) * 2);
    for (auto _ : state)
    {
        DSoundRenderLoopback(mix.data(), kRate);
        benchmark::DoNotOptimize(mix.data());
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    SOUNDAPI_Shutdown();
    DSoundUseLoopback(0);
}
BENCHMARK(BM_MixOneSecondOf32PositionedVoices)->Unit(benchmark::kMillisecond);

// Ten seconds of stereo 44.1 kHz music.
const veskwriters::Bytes& MusicOgg()
{
    static const veskwriters::Bytes ogg =
        veskwriters::BuildOgg(veskwriters::MakeTone(330.0f, 10.0f, kRate, 2, 0.3f), 0.4f);
    return ogg;
}

void BM_OggDecodeThroughTheVoiceLayer(benchmark::State& state)
{
    vesktest::ScopedTempDir dir;
    veskwriters::WriteBytesToFile("music.ogg", MusicOgg());
    for (auto _ : state)
    {
        WAVEFORMATEX format = {};
        uint32_t size = 0, bufferSize = 0;
        uint8_t* pcm = SOUNDAPI_LoadOggWhole("music.ogg", &format, &size, &bufferSize);
        benchmark::DoNotOptimize(pcm);
        delete[] pcm;
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggDecodeThroughTheVoiceLayer)->Unit(benchmark::kMillisecond);

void BM_OggDecodeWithLibvorbisfileAlone(benchmark::State& state)
{
    vesktest::ScopedTempDir dir;
    veskwriters::WriteBytesToFile("music.ogg", MusicOgg());
    std::vector<char> out(4096);
    for (auto _ : state)
    {
        OggVorbis_File file;
        if (ov_fopen("music.ogg", &file) != 0)
        {
            state.SkipWithError("cannot open");
            break;
        }
        int section = 0;
        long total = 0;
        for (long got; (got = ov_read(&file, out.data(), int(out.size()), 0, 2, 1, &section)) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
        ov_clear(&file);
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggDecodeWithLibvorbisfileAlone)->Unit(benchmark::kMillisecond);

// The reset a load makes (StopAll) over an install shaped like the sample one: the five fixed banks, an ambient
// bank and pads that put the music bank at 54, with `sounds` sounds and cues in each named bank, and as many
// idle cue records alive as a game of a thousand objects keeps.
void BM_SoundResetAsALoadMakesIt(benchmark::State& state)
{
    using namespace vesktest;
    const int sounds = int(state.range(0));
    ScopedTempDir dir;
    ScopedQorBase base;
    std::vector<SoundInstallBank> banks;
    for (const char* name : {"AMBIENT", "COMBATBANK", "GUI", "GUISTREAM", "MUSICBANK", "VFX"})
    {
        SoundInstallBank bank;
        bank.bank.name = name;
        bank.bank.categories = {"Effects", "Music"};
        for (int i = 0; i < sounds; ++i)
        {
            const std::string sound = std::string(name) + "_s" + std::to_string(i);
            bank.bank.sounds.push_back(OneWaveSound(name, sound, i % 2, i % 2 == 0));
            bank.bank.cues.push_back({sound, 0, {{sound, i}}, {}});
        }
        bank.waves = {{"a.wav", ShortTone(0.05f)}, {"b.wav", ShortTone(0.05f)}};
        banks.push_back(std::move(bank));
    }
    for (int pad = 4; banks.size() < 56; ++pad)
    {
        SoundInstallBank bank;
        bank.bank.name = "music_pad" + std::string(pad < 10 ? "0" : "") + std::to_string(pad);
        banks.push_back(std::move(bank));
    }
    WriteSoundInstall(banks);
    // Texts are remembered only once their files have settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ScopedSoundManager sound;
    if (!sound->IsOn())
    {
        state.SkipWithError("the sound manager did not start");
        return;
    }
    std::vector<std::unique_ptr<CSoundCue>> cues;
    for (int i = 0; i < 2000; ++i)
        cues.push_back(std::make_unique<CSoundCue>());
    for (auto _ : state)
        sound->StopAll();
    state.counters["banks"] = double(sound->GetBankCount());
}
BENCHMARK(BM_SoundResetAsALoadMakesIt)->Arg(5)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
