// Writer of the hex-grid text (3015 "hex"): the header lines, the grid's costs and one section per
// placeable with its state patches, as the area's reader takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

struct HexGridPatchText
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t startCell = 0;
    std::vector<uint32_t> costs;
};

struct HexGridPlaceableText
{
    // Written as it stands, so a test can write an id line that is not a number.
    std::string uniqueId;
    std::vector<HexGridPatchText> states;
};

struct HexGridText
{
    float edge = 1.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    // width × height values, row 0 first; values above 255 are written as they are.
    std::vector<uint32_t> costs;
    std::vector<HexGridPlaceableText> placeables;
    // Values per text line.
    int32_t valuesPerLine = 16;
    // Whether the text ends with a line end.
    bool finalLineEnd = true;
};

// "HEXGRID v1.0", "EdgeLength %f", "StartPos %f %f", "GridWidth %d", "GridHeight %d", "Costs" and the
// values on the lines after it; then per placeable its id, "StateCount %d" and per state "State",
// "GridWidth", "GridHeight", "StartCell" and "Costs" with its values. Lines end in LF.
std::string BuildHexGridText(const HexGridText& grid);

} // namespace veskwriters
