// Writers of the sound formats: RIFF WAVE files of 8- or 16-bit PCM, and Ogg Vorbis files encoded with
// libvorbisenc, from sample arrays (interleaved, signed 16-bit). A tone maker gives the test and sample
// sounds a known level and length.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <vector>

namespace veskwriters
{

struct PcmSound
{
    int channels = 1;
    int rate = 22050;
    // Interleaved frames.
    std::vector<int16_t> samples;
};

// A sine tone of `seconds` at `hz`, peak `amplitude` (0..1) in every channel; `fadeMs` ramps both ends so
// that the tone starts and stops without a click.
PcmSound MakeTone(float hz, float seconds, int rate, int channels, float amplitude, float fadeMs = 5.0f);
// Silence of `seconds`.
PcmSound MakeSilence(float seconds, int rate, int channels);

// "RIFF" size "WAVE", a 16-byte "fmt " chunk (tag 1, channels, rate, bytes per second, block align,
// bits), then "data" with the samples; 8-bit output stores unsigned bytes (sample / 256 + 128).
Bytes BuildWav(const PcmSound& sound, int bitsPerSample = 16);
// An Ogg Vorbis stream of the sound at VBR quality `quality` (-0.1..1), with a fixed stream serial so
// that the same input gives the same bytes.
Bytes BuildOgg(const PcmSound& sound, float quality = 0.3f);

} // namespace veskwriters
