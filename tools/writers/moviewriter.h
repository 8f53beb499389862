// Writer of the sample and test movies: an AVI file with MPEG-4 part 2 video and 16-bit PCM sound,
// encoded with FFmpeg's own encoders. The game's movie layer opens files by their content, so these play
// under the movie names the game asks for. Bit-exact encoding without threads: the same description gives
// the same bytes on every run.
#pragma once

#include "writers/bytes.h"
#include "writers/soundwriter.h"

#include <cstdint>
#include <functional>

namespace veskwriters
{

struct MovieSpec
{
    int width = 64;  // even
    int height = 48; // even
    int framesPerSecond = 15;
    int frameCount = 15;
    // The colour of every pixel of a frame as 0xRRGGBB; frames are numbered from 0. Unset: black.
    std::function<uint32_t(int frame, int x, int y)> paint;
    // The sound track (mono or stereo, any rate); no track when it has no samples.
    PcmSound sound;
};

// The movie file; throws std::runtime_error when FFmpeg cannot encode it.
Bytes BuildMovie(const MovieSpec& spec);

} // namespace veskwriters
