// RIFF WAVE files as the voice layer loads them: whole (read into memory and walked with the multimedia
// file calls over it) and as a stream (the file walked in place, its data chunk read in turns with a loop
// back to its start). A 16-bit file that loads is written again with the writer and must load back with the
// same samples.
#include "support/fuzzenv.h"

#include "sound/soundapi.h"
#include "writers/soundwriter.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Reads a few turns of the stream the way a streaming voice refills its ring, looping at the end.
void Stream(const std::string& path)
{
    WAVEFORMATEX format{};
    uint32_t size = 0;
    uint32_t dataSize = 0;
    HMMIO file = WAV_OpenStream(path.c_str(), &format, &size, &dataSize);
    if (!file)
        return;
    SOUNDAPI_SOUND sound{};
    sound.hWav = file;
    sound.nWavDataPos = mmioSeek(file, 0, 1);
    sound.nWavDataSize = int32_t(dataSize);
    std::vector<uint8_t> ring(4096);
    for (int turn = 0; turn < 4; ++turn)
        SOUNDAPI_ReadStream(&sound, ring.data(), uint32_t(ring.size()), true);
    SOUNDAPI_RewindStream(&sound);
    SOUNDAPI_ReadStream(&sound, ring.data(), uint32_t(ring.size()), false);
    SOUNDAPI_CloseStreamFile(&sound);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::ScratchFolder();
    veskfuzz::WriteScratchFile("Sound/fuzz.wav", data, size);
    const std::string path = veskfuzz::ScratchFolder() + "/Sound/fuzz.wav";
    Stream(path);

    WAVEFORMATEX format{};
    uint32_t bytes = 0;
    std::unique_ptr<uint8_t[]> pcm(WAV_LoadWhole(path.c_str(), &format, &bytes));
    if (!pcm || format.wBitsPerSample != 16 || format.nChannels == 0)
        return 0;
    // The whole form is the data rounded up to 4 bytes; the stream knows the exact length.
    HMMIO stream = nullptr;
    WAVEFORMATEX streamFormat{};
    uint32_t rounded = 0;
    uint32_t exact = 0;
    stream = WAV_OpenStream(path.c_str(), &streamFormat, &rounded, &exact);
    if (!stream)
        veskfuzz::Fail("wav", "a file that loads whole does not open as a stream");
    mmioClose(stream, 0);
    if (rounded != bytes || std::memcmp(&streamFormat, &format, sizeof(format)) != 0)
        veskfuzz::Fail("wav", "the whole and the streamed form describe the file differently");

    veskwriters::PcmSound sound;
    sound.channels = format.nChannels;
    sound.rate = int(format.nSamplesPerSec);
    sound.samples.resize(exact / 2 / format.nChannels * format.nChannels);
    // Data shorter than one whole sample frame plays nothing and has no written form to compare.
    if (sound.samples.empty())
        return 0;
    std::memcpy(sound.samples.data(), pcm.get(), sound.samples.size() * 2);
    const veskwriters::Bytes written = veskwriters::BuildWav(sound, 16);
    veskfuzz::WriteScratchFile("Sound/fuzzagain.wav", written.data(), written.size());
    WAVEFORMATEX againFormat{};
    uint32_t againBytes = 0;
    std::unique_ptr<uint8_t[]> again(
        WAV_LoadWhole((veskfuzz::ScratchFolder() + "/Sound/fuzzagain.wav").c_str(), &againFormat, &againBytes));
    if (!again || againFormat.nChannels != format.nChannels || againFormat.nSamplesPerSec != format.nSamplesPerSec ||
        std::memcmp(again.get(), sound.samples.data(), sound.samples.size() * 2) != 0)
        veskfuzz::Fail("wav", "a written file loads back differently");
    return 0;
}
