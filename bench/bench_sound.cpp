// The voice layer: mixing cost of one second of audio with 32 playing positioned voices on the loopback
// device (to set beside the second it lasts), Ogg Vorbis decoding through the layer's loader next to
// libvorbisfile decoding the same file alone.
#include "platform/dsound/dsound.h"
#include "sound/soundapi.h"

#include "support/testenv.h"
#include "writers/bytes.h"
#include "writers/soundwriter.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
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

} // namespace
