// Writers of a spoken line's lip-sync table: the text form (3004 "lip") and the binary form (3028 "bip").
//
// Text: four header blocks, each a label line and a value line (the time value in milliseconds, two
// integers the reader skips, then "header first last"), then one line per key: its frame number and 26
// values (0-14 the viseme weights, 15-18 the trailing weights, 19-25 the head and eye angles).
// Binary, little-endian: time value (float), header, first frame, last frame (int32 each), then 9 bytes a
// key (three pose code and weight pairs, three trailing weights), then 7 floats a key.
#pragma once

#include "writers/bytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

struct LipTextKey
{
    int32_t frame = 0;
    std::array<float, 26> values{};
};

struct LipText
{
    float timeMs = 0.0f;
    int32_t header = 0;
    int32_t firstFrame = 0;
    // Written as given: a count that disagrees with the keys listed makes a malformed file on purpose.
    int32_t lastFrame = 0;
    std::vector<LipTextKey> keys;
};

// The text, LF line ends; a key line per key in `keys`.
std::string BuildLipText(const LipText& lip);

struct BipKey
{
    std::array<uint8_t, 9> bytes{};
    std::array<float, 7> angles{};
};

struct BipTable
{
    float timeMs = 0.0f;
    int32_t header = 0;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    std::vector<BipKey> keys;
};

// The header, then every key's bytes, then every key's angles (whatever the frame numbers say).
Bytes BuildBip(const BipTable& bip);

} // namespace veskwriters
