// Writer of the compiled fighting-style blocks (resource type 11, "pvd"), the prepared form of a style's
// move table ("MAI_<row>") and animation table ("AAI_<row>"). Both are little-endian:
//   moves:      int32 count N, then N moves of twelve int32 each (48 bytes);
//   animations: int32 count N, then per record a 204-byte image of its numbers followed by three strings
//               (int32 length, then the bytes without a terminator): the animation name, the second name
//               and the hit script. The image's string slots (bytes 0-11, 44-55, 84-111) are written as
//               zeros; the game does not read them.
// The "FromTable" helpers compile a table in its 2DA form (cells by column position, column 0 being the
// first column after the row label) with the values the game gives empty cells, so a sample style can be
// kept as readable text and shipped in either form.
#pragma once

#include "writers/bytes.h"
#include "writers/twodawriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veskwriters
{

struct StyleMoveImage
{
    // In block order: columns 1, 2, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13 of the move table.
    std::array<int32_t, 12> fields{0, 0, 200, 0, 0, 0, 0, 0, 0, 0, -1, 0};
};

struct StyleAnimImage
{
    static constexpr size_t kImageSize = 204;

    // The image as 51 words; starts with the values the game gives empty cells.
    std::array<uint32_t, kImageSize / 4> words{};
    std::string animName;
    std::string secondName;
    std::string hitScript;
    // Written instead of the strings' real lengths, so a test can damage a block.
    std::array<std::optional<int32_t>, 3> lengthOverride;

    StyleAnimImage();
    void SetInt(size_t offset, int32_t value);
    void SetFloat(size_t offset, float value);
    int32_t GetInt(size_t offset) const;
    float GetFloat(size_t offset) const;
};

// `countOverride` is written instead of the real count (for tests of damaged blocks).
Bytes BuildStyleMoveBlock(const std::vector<StyleMoveImage>& moves, std::optional<int32_t> countOverride = {});
Bytes BuildStyleAnimBlock(const std::vector<StyleAnimImage>& anims, std::optional<int32_t> countOverride = {});

// One image per row of a move table / an animation table.
std::vector<StyleMoveImage> StyleMovesFromTable(const TwoDATable& table);
std::vector<StyleAnimImage> StyleAnimsFromTable(const TwoDATable& table);

} // namespace veskwriters
