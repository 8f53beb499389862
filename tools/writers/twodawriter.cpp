#include "writers/twodawriter.h"

#include <map>

namespace veskwriters
{

TwoDATable& TwoDATable::Row(std::vector<std::string> values)
{
    rowLabels.push_back(std::to_string(rowLabels.size()));
    cells.push_back(std::move(values));
    return *this;
}

namespace
{

std::string TextToken(const std::string& text)
{
    if (text.empty())
        return "****";
    if (text.find_first_of(" \t") != std::string::npos)
        return "\"" + text + "\"";
    return text;
}

void PutLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(char((value >> (8 * i)) & 0xFF));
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
        if (row < table.cells.size())
            for (const std::string& cell : table.cells[row])
                out += "\t" + TextToken(cell);
        out += "\n";
    }
    return out;
}

std::string Build2DAPacked(const TwoDATable& table, const PackedCorruption& corruption, PackedLayout* layout)
{
    std::string out = "2DA V2.b\n";
    if (table.defaultValue)
        out += "DEFAULT: " + TextToken(*table.defaultValue) + "\n";
    for (const std::string& column : table.columns)
        out += column + "\t";
    if (!corruption.dropLabelTerminator)
        out.push_back('\0');

    PackedLayout where;
    where.rowCountOffset = out.size();
    PutLE(out, corruption.rowCount.value_or(uint32_t(table.rowLabels.size())), 4);
    for (const std::string& label : table.rowLabels)
        out += label + "\t";

    std::string pool;
    std::map<std::string, uint16_t> placed;
    std::vector<uint16_t> offsets;
    for (size_t row = 0; row < table.rowLabels.size(); row++)
    {
        for (size_t column = 0; column < table.columns.size(); column++)
        {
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
    if (corruption.cellIndex && *corruption.cellIndex < offsets.size())
        offsets[*corruption.cellIndex] = corruption.cellOffsetValue;
    if (corruption.dropLastPoolNul && !pool.empty())
        pool.pop_back();

    where.cellOffsetsOffset = out.size();
    for (uint16_t offset : offsets)
        PutLE(out, offset, 2);
    PutLE(out, 0, 2);
    where.poolOffset = out.size();
    where.poolSize = pool.size();
    out += pool;
    if (corruption.truncateTo && *corruption.truncateTo < out.size())
        out.resize(*corruption.truncateTo);
    if (layout)
        *layout = where;
    return out;
}

bool FitsPacked(const TwoDATable& table)
{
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
                if (pool > 0xFFFF)
                    return false;
                pool += text.size() + 1;
            }
        }
    }
    return true;
}

} // namespace veskwriters
