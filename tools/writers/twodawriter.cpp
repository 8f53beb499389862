/*
 * Writes an in-memory table as 2DA text or in the packed form, and tells beforehand whether the
 * packed form can hold it. Row labels decide how many rows are written, and cells are matched to
 * them by position. The packed writer gathers the cell texts in a shared pool and writes 16-bit
 * offsets into it, so the fitting check repeats the same walk over the cells.
 */
#include "writers/twodawriter.h"

#include "writers/bytes.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace veskwriters
{

// The label is the number of rows before the call, so the first row is "0". Returning the table
// lets calls be chained.
TwoDATable& TwoDATable::Row(std::vector<std::string> values)
{
    rowLabels.push_back(std::to_string(rowLabels.size()));
    cells.push_back(std::move(values));
    return *this;
}

namespace
{

// Blanks separate tokens in the text form, so an empty text needs a visible mark and a text with
// blanks needs quotes.
std::string TextToken(const std::string& text)
{
    if (text.empty())
        return "****";
    if (text.find_first_of(" \t") != std::string::npos)
        return "\"" + text + "\"";
    return text;
}

} // namespace

std::string Build2DAText(const TwoDATable& table)
{
    std::string out = "2DA V2.0\n\n";
    if (table.defaultValue)
        out += "DEFAULT: " + TextToken(*table.defaultValue) + "\n";
    out += "   ";
    for (const std::string& column : table.columns)
        out += "\t" + TextToken(column);
    out += "\n";
    for (size_t row = 0; row < table.rowLabels.size(); row++)
    {
        out += TextToken(table.rowLabels[row]);
        // A label without a cell row still gets its line.
        if (row < table.cells.size())
            for (const std::string& cell : table.cells[row])
                out += "\t" + TextToken(cell);
        out += "\n";
    }
    return out;
}

std::string Build2DAPacked(const TwoDATable& table, const PackedCorruption& corruption, PackedLayout* layout)
{
    Bytes bytes;
    CByteWriter out(bytes);
    out.WriteString("2DA V2.b\n");
    if (table.defaultValue)
        out.WriteString("DEFAULT: " + TextToken(*table.defaultValue) + "\n");
    for (const std::string& column : table.columns)
        out.WriteString(column + "\t");
    if (!corruption.dropLabelTerminator)
        out.WriteU8(0);

    PackedLayout where;
    where.rowCountOffset = out.Tell();
    out.WriteU32(corruption.rowCount.value_or(uint32_t(table.rowLabels.size())));
    for (const std::string& label : table.rowLabels)
        out.WriteString(label + "\t");

    std::string pool;
    // Maps each text to its place in the pool. Cells "a", "bc", "a" give the pool "a", NUL, "bc",
    // NUL and the offsets 0, 2, 0.
    std::map<std::string, uint16_t> placed;
    std::vector<uint16_t> offsets;
    for (size_t row = 0; row < table.rowLabels.size(); row++)
    {
        for (size_t column = 0; column < table.columns.size(); column++)
        {
            // The packed form has an offset for every row and column, so missing cells are taken
            // as empty.
            const std::string text =
                row < table.cells.size() && column < table.cells[row].size() ? table.cells[row][column] : "";
            auto found = placed.find(text);
            if (found == placed.end())
            {
                found = placed.emplace(text, uint16_t(pool.size())).first;
                pool += text;
                pool.push_back('\0');
            }
            offsets.push_back(found->second);
        }
    }
    // Done after the offsets are gathered, so other cells sharing the text keep theirs. An index
    // past the last cell changes nothing.
    if (corruption.cellIndex && *corruption.cellIndex < offsets.size())
        offsets[*corruption.cellIndex] = corruption.cellOffsetValue;
    if (corruption.dropLastPoolNul && !pool.empty())
        pool.pop_back();

    where.cellOffsetsOffset = out.Tell();
    for (uint16_t offset : offsets)
        out.WriteU16(offset);
    out.WriteU16(0);
    where.poolOffset = out.Tell();
    where.poolSize = pool.size();
    out.WriteString(pool);
    // The layout keeps the offsets and pool size from before the cut, so its parts may lie beyond
    // the end of the returned text.
    if (corruption.truncateTo && *corruption.truncateTo < bytes.size())
        bytes.resize(*corruption.truncateTo);
    if (layout)
        *layout = where;
    return std::string(bytes.begin(), bytes.end());
}

bool FitsPacked(const TwoDATable& table)
{
    // Without a default line of its own, a first column label "DEFAULT" or "DEFAULT:" would be read back as
    // the default line.
    if (!table.defaultValue && !table.columns.empty())
    {
        std::string first = table.columns.front();
        // Compared in upper case, so "Default" is refused as well.
        std::transform(first.begin(), first.end(), first.begin(),
                       [](unsigned char ch) { return char(std::toupper(ch)); });
        if (first == "DEFAULT" || first == "DEFAULT:")
            return false;
    }
    // Must follow the walk of Build2DAPacked, since the order in which new texts turn up decides
    // their offsets.
    std::map<std::string, bool> placed;
    size_t pool = 0;
    for (size_t row = 0; row < table.rowLabels.size(); row++)
    {
        for (size_t column = 0; column < table.columns.size(); column++)
        {
            const std::string text =
                row < table.cells.size() && column < table.cells[row].size() ? table.cells[row][column] : "";
            if (placed.emplace(text, true).second)
            {
                // Only a text's start needs to fit. A last new text of 70000 bytes passes, but
                // another distinct one after it would start too far and fail.
                if (pool > 0xFFFF)
                    return false;
                pool += text.size() + 1;
            }
        }
    }
    return true;
}

} // namespace veskwriters
