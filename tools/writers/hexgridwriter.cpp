/*
 * Builds the hex-grid text in one string: the grid's own header and costs first, then each
 * placeable with its states. Small helpers format single lines, and the grid and the patches share
 * one routine and one line width for their costs.
 */
#include "writers/hexgridwriter.h"

#include <cstdio>

namespace veskwriters
{

namespace
{
// The format may use fewer numbers than are passed; snprintf ignores the extra ones.
std::string FloatLine(const char* format, double a = 0.0, double b = 0.0)
{
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), format, a, b);
    return std::string(buffer) + "\n";
}

std::string IntLine(const char* keyword, int64_t value)
{
    return std::string(keyword) + " " + std::to_string(value) + "\n";
}

void AppendValues(std::string& text, const std::vector<uint32_t>& values, int32_t perLine)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        text += std::to_string(values[i]);
        // A width of zero or less puts the values on one line, and testing it first avoids a
        // division by zero. The last value ends its line even when the line is short: five values
        // at two per line give lines of 2, 2 and 1.
        const bool lineEnd = perLine > 0 && (i + 1) % size_t(perLine) == 0;
        text += lineEnd || i + 1 == values.size() ? "\n" : " ";
    }
}
} // namespace

std::string BuildHexGridText(const HexGridText& grid)
{
    std::string text = "HEXGRID v1.0\n";
    text += FloatLine("EdgeLength %f", grid.edge);
    text += FloatLine("StartPos %f %f", grid.startX, grid.startY);
    text += IntLine("GridWidth", grid.width);
    text += IntLine("GridHeight", grid.height);
    text += "Costs\n";
    AppendValues(text, grid.costs, grid.valuesPerLine);
    for (const HexGridPlaceableText& placeable : grid.placeables)
    {
        text += placeable.uniqueId + "\n";
        text += IntLine("StateCount", int64_t(placeable.states.size()));
        for (const HexGridPatchText& state : placeable.states)
        {
            text += "State\n";
            text += IntLine("GridWidth", state.width);
            text += IntLine("GridHeight", state.height);
            text += IntLine("StartCell", state.startCell);
            text += "Costs\n";
            AppendValues(text, state.costs, grid.valuesPerLine);
        }
    }
    // Removes one character only, the end of whichever line came last.
    if (!grid.finalLineEnd && !text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace veskwriters
