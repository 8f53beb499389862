// Sound test helpers: sound files written into the scratch folder with the project's writers, the voice
// layer started on OpenAL Soft's loopback device (or in no-sound mode) with a manual clock, and the
// level and length of what the loopback device mixed.
#pragma once

#include "platform/dsound/dsound.h"
#include "platform/win32/system.h"
#include "writers/bytes.h"
#include "writers/soundwriter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vesktest
{

constexpr int kLoopbackRate = 44100;

inline void WriteSoundFile(const std::string& path, const veskwriters::Bytes& bytes)
{
    veskwriters::WriteBytesToFile(path, bytes);
}

// Interleaved stereo frames mixed by the loopback device over `seconds`.
inline std::vector<int16_t> RenderLoopback(double seconds)
{
    const int frames = int(seconds * kLoopbackRate);
    std::vector<int16_t> mix(size_t(frames) * 2, 0);
    DSoundRenderLoopback(mix.data(), frames);
    return mix;
}

// Root-mean-square level of a run of samples, 0..1.
inline double Rms(const std::vector<int16_t>& samples, size_t first = 0, size_t count = SIZE_MAX)
{
    const size_t end = std::min(samples.size(), count == SIZE_MAX ? samples.size() : first + count);
    double sum = 0.0;
    for (size_t i = first; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return end > first ? std::sqrt(sum / double(end - first)) / 32768.0 : 0.0;
}

// Seconds from the first to the last stereo frame louder than `threshold` (0..1); 0 when none is.
inline double AudibleSeconds(const std::vector<int16_t>& mix, double threshold = 0.01)
{
    const int limit = int(threshold * 32768.0);
    size_t first = SIZE_MAX, last = 0;
    for (size_t i = 0; i < mix.size(); ++i)
    {
        if (std::abs(int(mix[i])) > limit)
        {
            first = std::min(first, i / 2);
            last = i / 2;
        }
    }
    return first == SIZE_MAX ? 0.0 : double(last - first + 1) / kLoopbackRate;
}

} // namespace vesktest
