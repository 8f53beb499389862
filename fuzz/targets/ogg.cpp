// Ogg Vorbis files as the voice layer loads them through our vorbisfile callbacks: whole from the file's
// bytes in memory (and from the decoded-sound cache when the same bytes come again), and as a stream over a
// platform file handle, decoded in turns with a loop back to the start.
#include "support/fuzzenv.h"

#include "sound/soundapi.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::ScratchFolder();
    veskfuzz::WriteScratchFile("Sound/fuzz.ogg", data, size);
    const std::string path = veskfuzz::ScratchFolder() + "/Sound/fuzz.ogg";

    WAVEFORMATEX format{};
    uint32_t bytes = 0;
    uint32_t bufferSize = 0;
    std::unique_ptr<uint8_t[]> whole(SOUNDAPI_LoadOggWhole(path.c_str(), &format, &bytes, &bufferSize));
    if (whole)
    {
        // The same bytes again come from the cache, and must be the same sound.
        WAVEFORMATEX cachedFormat{};
        uint32_t cachedBytes = 0;
        std::unique_ptr<uint8_t[]> cached(SOUNDAPI_LoadOggWhole(path.c_str(), &cachedFormat, &cachedBytes, nullptr));
        if (!cached || cachedBytes != bytes || std::memcmp(cached.get(), whole.get(), bytes) != 0)
            veskfuzz::Fail("ogg", "a cached sound differs from its first decode");
    }
    SOUNDAPI_ForgetDecodedSounds();

    HANDLE file = nullptr;
    OggVorbis_File* decoder = nullptr;
    int64_t total = 0;
    if (SOUNDAPI_OpenOgg(path.c_str(), &file, &decoder, &format, &total))
    {
        SOUNDAPI_SOUND sound{};
        sound.pOgg = decoder;
        sound.hOggFile = file;
        std::vector<uint8_t> ring(8192);
        for (int turn = 0; turn < 4; ++turn)
            SOUNDAPI_ReadStream(&sound, ring.data(), uint32_t(ring.size()), true);
        SOUNDAPI_RewindStream(&sound);
        SOUNDAPI_ReadStream(&sound, ring.data(), uint32_t(ring.size()), false);
        SOUNDAPI_CloseStreamFile(&sound);
    }
    return 0;
}
