// The movie library: frames decoded and copied into a 16-bit texture image per second, for a 640 x 480
// movie of 60 frames with sound (every frame differs: a gradient that shifts and a square that crosses).
#include "platform/bink/bink.h"

#include "support/testenv.h"
#include "writers/bytes.h"
#include "writers/moviewriter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void BM_MovieFramesDecodedAndCopied(benchmark::State& state)
{
    vesktest::ScopedTempDir dir;
    veskwriters::MovieSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.framesPerSecond = 30;
    spec.frameCount = 60;
    spec.paint = [](int frame, int x, int y) {
        const bool square = x >= frame * 9 && x < frame * 9 + 64 && y >= 208 && y < 272;
        if (square)
            return uint32_t(0xE8B030);
        return uint32_t(((x + frame * 4) & 0xFF) << 16 | (y & 0xFF) << 8 | 0x40);
    };
    spec.sound = veskwriters::MakeTone(330.0f, 2.0f, 22050, 2, 0.3f);
    veskwriters::WriteBytesToFile("bench.bik", veskwriters::BuildMovie(spec));

    HBINK bink = BinkOpen("bench.bik", 0);
    if (!bink)
    {
        state.SkipWithError("the movie did not open");
        return;
    }
    const int32_t pitch = int32_t(bink->Width) * 2;
    std::vector<uint8_t> texture(size_t(pitch) * bink->Height);
    int64_t frames = 0;
    for (auto _ : state)
    {
        BinkDoFrame(bink);
        BinkCopyToBuffer(bink, texture.data(), pitch, bink->Height, 0, 0, BINKSURFACE565 | BINKCOPYALL);
        BinkNextFrame(bink);
        benchmark::DoNotOptimize(texture.data());
        frames++;
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    BinkClose(bink);
}
BENCHMARK(BM_MovieFramesDecodedAndCopied)->Unit(benchmark::kMillisecond);

} // namespace
