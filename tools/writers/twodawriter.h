// Writer of 2DA files: the text ("V2.0") and packed ("V2.b") forms of a table held in memory. The packed
// writer can also corrupt its row count, a cell offset, the label terminator or the length, so a test can
// check that the reader refuses the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veskwriters
{

struct TwoDATable
{
    // Written as a "DEFAULT: <value>" line when set.
    std::optional<std::string> defaultValue;
    std::vector<std::string> columns;
    std::vector<std::string> rowLabels;
    // One vector per row; a row may hold fewer cells than there are columns (text form only). "" is an
    // empty cell ("****" in the text form, an offset to an empty text in the packed form).
    std::vector<std::vector<std::string>> cells;

    // Appends a row labelled with its number.
    TwoDATable& Row(std::vector<std::string> values);
};

// Text form: "2DA V2.0", a blank line, the optional default line, the labels, then one line per row.
// Cells holding blanks are quoted.
std::string Build2DAText(const TwoDATable& table);

// Where the packed writer put its parts (byte offsets from the start of the file).
struct PackedLayout
{
    size_t rowCountOffset = 0;
    size_t cellOffsetsOffset = 0;
    size_t poolOffset = 0;
    size_t poolSize = 0;
};

struct PackedCorruption
{
    // Written instead of the real row count.
    std::optional<uint32_t> rowCount;
    // Cell (row-major index) whose offset is replaced by `cellOffsetValue`.
    std::optional<size_t> cellIndex;
    uint16_t cellOffsetValue = 0;
    // Leaves out the NUL after the column labels.
    bool dropLabelTerminator = false;
    // Leaves out the pool's final NUL.
    bool dropLastPoolNul = false;
    // Cuts the file to this many bytes.
    std::optional<size_t> truncateTo;
};

// Packed form: "2DA V2.b", a line break, the optional default line, the tab-terminated column labels and
// a NUL, the row count, the tab-terminated row labels, the uint16 cell offsets, two spare bytes and the
// pool of NUL-terminated texts (each distinct text stored once). Cell offsets are 16 bits: check
// FitsPacked first.
std::string Build2DAPacked(const TwoDATable& table, const PackedCorruption& corruption = {},
                           PackedLayout* layout = nullptr);

// Whether the packed form can hold the table: its pool of distinct texts must be addressable by 16-bit
// offsets (every text must start below 65536), and without a default line its first column label must not
// read as one ("DEFAULT", "DEFAULT:").
bool FitsPacked(const TwoDATable& table);

} // namespace veskwriters
