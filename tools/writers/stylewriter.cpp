/*
 * Compiles the rows of a style's move and animation tables into images, and writes lists of images
 * as binary blocks. One column list drives both the starting values of an animation image and the
 * parsing of its cells, so an empty cell keeps what the constructor set. Tables are read by column
 * position, not by column name. The block builders take images from a table or filled in by hand,
 * and can write a false count or string length on request.
 */
#include "writers/stylewriter.h"

#include <bit>
#include <cstdlib>

namespace veskwriters
{

namespace
{

// Chooses how a cell is parsed and stored: as a whole number, as the bits of a float, or as 0 or
// 1.
enum class StyleCellKind
{
    Int,
    Float,
    Flag,
};

// Where each numeric column of an animation table goes in the image, and what an empty cell gives.
struct StyleAnimColumn
{
    int column;
    size_t offset;
    StyleCellKind kind;
    // Held as a float for integer columns too; the values used (-1, 0 and 1) convert exactly.
    float emptyValue;
};

// Together these offsets fill the words outside the string slots. Columns 1, 10 and 18 are missing
// because they hold the strings. File order isn't always column order: column 23 goes to 124 and
// column 22 to 128.
constexpr StyleAnimColumn kStyleAnimColumns[] = {
    {2, 12, StyleCellKind::Float, 1.0f},  {3, 16, StyleCellKind::Float, 0.0f},  {4, 20, StyleCellKind::Float, 0.0f},
    {5, 24, StyleCellKind::Int, 0.0f},    {6, 28, StyleCellKind::Int, 0.0f},    {7, 32, StyleCellKind::Int, 0.0f},
    {8, 36, StyleCellKind::Int, 0.0f},    {9, 40, StyleCellKind::Int, 0.0f},    {11, 56, StyleCellKind::Int, 0.0f},
    {12, 60, StyleCellKind::Int, 0.0f},   {13, 64, StyleCellKind::Int, 0.0f},   {14, 68, StyleCellKind::Int, -1.0f},
    {15, 72, StyleCellKind::Int, 0.0f},   {16, 76, StyleCellKind::Int, 0.0f},   {17, 80, StyleCellKind::Int, 0.0f},
    {19, 112, StyleCellKind::Int, -1.0f}, {20, 116, StyleCellKind::Float, 0.0f}, {21, 120, StyleCellKind::Int, 0.0f},
    {23, 124, StyleCellKind::Int, -1.0f}, {22, 128, StyleCellKind::Int, -1.0f}, {24, 132, StyleCellKind::Int, -1.0f},
    {25, 136, StyleCellKind::Flag, 0.0f}, {26, 140, StyleCellKind::Flag, 0.0f}, {27, 144, StyleCellKind::Float, -1.0f},
    {28, 148, StyleCellKind::Int, 0.0f},  {29, 152, StyleCellKind::Int, 0.0f},  {30, 156, StyleCellKind::Flag, 0.0f},
    {31, 160, StyleCellKind::Flag, 0.0f}, {32, 164, StyleCellKind::Int, 0.0f},  {33, 168, StyleCellKind::Int, 0.0f},
    {34, 172, StyleCellKind::Int, 0.0f},  {35, 176, StyleCellKind::Int, 0.0f},  {36, 180, StyleCellKind::Float, 0.0f},
    {37, 184, StyleCellKind::Int, 0.0f},  {38, 188, StyleCellKind::Int, 0.0f},  {39, 192, StyleCellKind::Int, 0.0f},
    {40, 196, StyleCellKind::Int, 0.0f},  {41, 200, StyleCellKind::Int, 0.0f},
};

// The text of cell (row, column); "" when the row holds no such cell. Column c is cell c of the row.
const std::string& StyleWriterCell(const TwoDATable& table, size_t row, int column)
{
    // Static, so that the returned reference stays valid after the call. The row isn't checked and
    // must exist in the table.
    static const std::string empty;
    const std::vector<std::string>& cells = table.cells[row];
    return column >= 0 && size_t(column) < cells.size() ? cells[size_t(column)] : empty;
}

// Text that doesn't start with a number gives 0. "0x10" gives 16 and "010" gives 8.
int32_t StyleWriterInt(const std::string& text)
{
    // As the game reads 2DA integers: decimal, 0x hexadecimal or leading-0 octal.
    return int32_t(std::strtol(text.c_str(), nullptr, 0));
}

// The override changes the length field alone; the text's real bytes still follow it.
void StyleWriterString(CByteWriter& writer, const std::string& text, const std::optional<int32_t>& lengthOverride)
{
    writer.WriteI32(lengthOverride ? *lengthOverride : int32_t(text.size()));
    writer.WriteString(text);
}

} // namespace

// String slots aren't in the column list and stay at the zeros of the member's initializer.
StyleAnimImage::StyleAnimImage()
{
    for (const StyleAnimColumn& column : kStyleAnimColumns)
    {
        if (column.kind == StyleCellKind::Float)
            SetFloat(column.offset, column.emptyValue);
        else
            SetInt(column.offset, int32_t(column.emptyValue));
    }
}

// Offsets are in bytes, as in the column list: 112 is word 28. They must be multiples of 4 below
// 204; neither is checked here.
void StyleAnimImage::SetInt(size_t offset, int32_t value)
{
    words[offset / 4] = uint32_t(value);
}

// Keeps the float's bit pattern rather than converting its value: 1.0 is stored as 0x3F800000.
void StyleAnimImage::SetFloat(size_t offset, float value)
{
    words[offset / 4] = std::bit_cast<uint32_t>(value);
}

// The image doesn't record which words are floats, so the caller must pick the getter that matches
// the column's kind.
int32_t StyleAnimImage::GetInt(size_t offset) const
{
    return int32_t(words[offset / 4]);
}

float StyleAnimImage::GetFloat(size_t offset) const
{
    return std::bit_cast<float>(words[offset / 4]);
}

// The block takes 4 + 48 * N bytes, so two moves make 100. An override leaves the moves themselves
// as they are.
Bytes BuildStyleMoveBlock(const std::vector<StyleMoveImage>& moves, std::optional<int32_t> countOverride)
{
    Bytes bytes;
    CByteWriter writer(bytes);
    writer.WriteI32(countOverride ? *countOverride : int32_t(moves.size()));
    for (const StyleMoveImage& move : moves)
        for (int32_t field : move.fields)
            writer.WriteI32(field);
    return bytes;
}

Bytes BuildStyleAnimBlock(const std::vector<StyleAnimImage>& anims, std::optional<int32_t> countOverride)
{
    Bytes bytes;
    CByteWriter writer(bytes);
    writer.WriteI32(countOverride ? *countOverride : int32_t(anims.size()));
    for (const StyleAnimImage& anim : anims)
    {
        for (size_t i = 0; i < anim.words.size(); ++i)
        {
            const size_t offset = i * 4;
            // Words set by hand in a string slot are dropped here, which keeps those bytes zero
            // whatever the image holds.
            const bool stringSlot = offset < 12 || (offset >= 44 && offset < 56) || (offset >= 84 && offset < 112);
            writer.WriteU32(stringSlot ? 0u : anim.words[i]);
        }
        // The strings follow the numbers of their own record, so records differ in size: texts of
        // 5, 0 and 3 bytes make 204 + 12 + 8 = 224.
        StyleWriterString(writer, anim.animName, anim.lengthOverride[0]);
        StyleWriterString(writer, anim.secondName, anim.lengthOverride[1]);
        StyleWriterString(writer, anim.hitScript, anim.lengthOverride[2]);
    }
    return bytes;
}

std::vector<StyleMoveImage> StyleMovesFromTable(const TwoDATable& table)
{
    // Block field i comes from this column.
    static constexpr int kColumns[12] = {1, 2, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13};
    // Each move starts with its default fields, and an empty or absent cell leaves them alone: 200
    // for field 2 and -1 for field 10.
    std::vector<StyleMoveImage> moves(table.cells.size());
    for (size_t row = 0; row < moves.size(); ++row)
    {
        StyleMoveImage& move = moves[row];
        for (size_t i = 0; i < 12; ++i)
        {
            const std::string& text = StyleWriterCell(table, row, kColumns[i]);
            if (!text.empty())
                move.fields[i] = StyleWriterInt(text);
        }
        // A predecessor of -1 opens a combo like an empty one; required advances of -1 need none.
        if (move.fields[2] == -1)
            move.fields[2] = 200;
        // Only a written -1 gets here, since this field's default is already 0.
        if (move.fields[3] == -1)
            move.fields[3] = 0;
    }
    return moves;
}

std::vector<StyleAnimImage> StyleAnimsFromTable(const TwoDATable& table)
{
    // The constructor has filled in the empty-cell values, so the loop below stores only cells
    // that hold text.
    std::vector<StyleAnimImage> anims(table.cells.size());
    for (size_t row = 0; row < anims.size(); ++row)
    {
        StyleAnimImage& anim = anims[row];
        anim.animName = StyleWriterCell(table, row, 1);
        anim.secondName = StyleWriterCell(table, row, 10);
        anim.hitScript = StyleWriterCell(table, row, 18);
        for (const StyleAnimColumn& column : kStyleAnimColumns)
        {
            const std::string& text = StyleWriterCell(table, row, column.column);
            if (text.empty())
                continue;
            // The kind must match the one the constructor used for this column, or the word would
            // be read back as the wrong type. A flag cell of "5" is stored as 1.
            if (column.kind == StyleCellKind::Float)
                anim.SetFloat(column.offset, std::strtof(text.c_str(), nullptr));
            else if (column.kind == StyleCellKind::Flag)
                anim.SetInt(column.offset, StyleWriterInt(text) != 0 ? 1 : 0);
            else
                anim.SetInt(column.offset, StyleWriterInt(text));
        }
    }
    return anims;
}

} // namespace veskwriters
