/*
 * Turns hex-grid text into a filled CGrid and the placeables' state patches, with one cursor that
 * moves forward through the caller's buffer. LoadHexGrid checks six header lines in a fixed order,
 * reads the cost values, builds the grid and hands the cursor to GetHexGridPatches, which reads
 * the sections through LoadStatePatch. The grid has to exist before the patches are read, since a
 * patch's size is checked against its cell count. Three results travel between these functions: a
 * pointer to go on from, EndOfText() when the values used up the text, and null for a failure that
 * ends the load.
 */
#include "world/hexgridparser.h"

#include "base/qordebug.h"
#include "world/hexgrid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// NUL counts as a separator because ParseNextToken writes one over a line's end; the cursor must
// step over it as over a blank.
bool IsSeparator(char c)
{
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Blanks and tabs are left out, so "StartPos 1 2" stays one line together with its values.
bool IsLineEnd(char c)
{
    return c == '\0' || c == '\n' || c == '\r';
}

// Whether the line begins with the keyword, compared case-sensitively over the keyword's length.
bool StartsWith(const char* line, int32_t length, const char* keyword)
{
    // A prefix is enough: "GridWidth 12" passes for "GridWidth". The length is tested before
    // strncmp, so a line shorter than the keyword fails without a comparison.
    const size_t n = std::strlen(keyword);
    return line != nullptr && size_t(length) >= n && std::strncmp(line, keyword, n) == 0;
}

// A line's text as a C string: the last line of a file without a line end has no NUL after it, so the
// number readers work on a bounded copy and never run past the text.
struct CLineCopy
{
    CLineCopy(const char* line, int32_t length)
    {
        // At most 127 characters are kept, which leaves one byte for the NUL; a longer line loses
        // its tail, and a length of zero or less gives an empty string.
        const size_t n = length > 0 ? std::min(size_t(length), sizeof(m_szText) - 1) : 0;
        std::memcpy(m_szText, line, n);
        m_szText[n] = '\0';
    }
    char m_szText[128];
};

// The integer after the keyword on a line of `length` characters; 0 when none.
int32_t IntAfter(const char* line, int32_t length, const char* keyword)
{
    const CLineCopy copy(line, length);
    // The skip stops at the copy's NUL, so a text shorter than the keyword makes strtol read an
    // empty string and give 0.
    const size_t skip = std::min(std::strlen(keyword), std::strlen(copy.m_szText));
    const long value = std::strtol(copy.m_szText + skip, nullptr, 10);
    // Where long has 64 bits, "5000000000" becomes 2147483647 instead of losing its upper bits in
    // the cast.
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : int32_t(value));
}

// The next line, which must begin with `keyword`; null (after the warning naming it) otherwise.
char* ExpectLine(char* text, const char* end, const char* keyword, const char* where, int32_t* pLength)
{
    // A null text fails like a wrong keyword, so a caller can pass on the result of an earlier
    // step unchecked.
    char* line = text != nullptr ? ParseNextToken(text, end, pLength) : nullptr;
    if (!StartsWith(line, line != nullptr ? *pLength : 0, keyword))
    {
        QOR_WARNING_F("CHexGridParser::%s(): HEX parser did not find expected tag \"%s\".", where, keyword);
        return nullptr;
    }
    return line;
}

// Just past the line that starts at `line` (its terminator included), clamped to `end`.
char* AfterLine(char* line, const char* end, int32_t length)
{
    // With "\r\n" only the first of the two is passed here; the other is skipped as a separator by
    // the next ParseNextToken. A line that runs up to `end` has no terminator, so `end` itself is
    // returned.
    char* next = line + length;
    return next < end ? next + 1 : const_cast<char*>(end);
}
} // namespace

char* ParseNextToken(char* text, const char* end, int32_t* pLength)
{
    if (text == nullptr)
        return nullptr;
    while (text < end && IsSeparator(*text))
        ++text;
    // Only separators were left. *pLength keeps its old value here, so callers must test for null
    // before using it.
    if (text >= end)
        return nullptr;
    char* cursor = text;
    while (cursor < end && !IsLineEnd(*cursor))
        ++cursor;
    // The byte at `end` lies outside the text and is never written.
    if (cursor < end)
        *cursor = '\0';
    *pLength = int32_t(cursor - text);
    return text;
}

uint8_t ParseCostValue(const char* text, const char* end, int32_t* pLength)
{
    const char* cursor = text;
    while (cursor < end && !IsSeparator(*cursor))
        ++cursor;
    *pLength = int32_t(cursor - text);
    // A value with nothing after it (the last of a file without a final line end) reads as blocked: the
    // data relies on that, and the number is never read past the text.
    if (cursor >= end)
        return 255;
    const CLineCopy digits(text, *pLength);
    // Only the low byte counts: "300" gives 44 and "-1" gives 255.
    return uint8_t(std::strtol(digits.m_szText, nullptr, 10) & 0xFF);
}

char* CHexGridParser::GetHexGridCosts(char* text, const char* end, uint8_t* bytes, int32_t count)
{
    // The text may begin in the middle of the "Costs" line; its NUL is skipped like a blank, so
    // values on that line and on later ones form one sequence.
    while (text < end && IsSeparator(*text))
        ++text;
    int32_t read = 0;
    if (text < end)
    {
        while (read < count && text < end)
        {
            int32_t length = 0;
            const uint8_t value = ParseCostValue(text, end, &length);
            if (bytes != nullptr)
                bytes[read] = value;
            // A value that touches `end` is counted as well, although ParseCostValue gives 255 for
            // it.
            ++read;
            text += length;
            while (text < end && IsSeparator(*text))
                ++text;
        }
    }
    // A negative count never enters the loop and is refused here; a count of 0 succeeds without
    // reading a value.
    if (read < count || count < 0)
    {
        QOR_WARNING("CHexGridParser::GetHexGridCosts(): Buffer underrun.");
        return nullptr;
    }
    // The marker keeps "read everything and the text is over" apart from null, which means
    // failure.
    return text < end ? text : EndOfText();
}

char* CHexGridParser::LoadStatePatch(const CGrid& grid, char* text, const char* end, int32_t* pLength,
                                     CHexGridPatch* patch)
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t startCell = 0;
    char* line = text;
    // The five lines must come in this order; the first one that differs ends the patch.
    for (const char* keyword : {"State", "GridWidth", "GridHeight", "StartCell", "Costs"})
    {
        line = ExpectLine(line, end, keyword, "LoadStatePatch", pLength);
        if (line == nullptr)
            return nullptr;
        if (std::strcmp(keyword, "GridWidth") == 0)
            width = IntAfter(line, *pLength, keyword);
        else if (std::strcmp(keyword, "GridHeight") == 0)
            height = IntAfter(line, *pLength, keyword);
        else if (std::strcmp(keyword, "StartCell") == 0)
            startCell = IntAfter(line, *pLength, keyword);
        // The cursor stays on the "Costs" line, because its rest may already hold values.
        if (std::strcmp(keyword, "Costs") != 0)
            line = AfterLine(line, end, *pLength);
    }
    // The values may start on the "Costs" line itself, right after the keyword.
    char* values = line + 5;
    // A patch without area has no values to read: its "Costs" line is passed and `patch` keeps
    // what the caller put there.
    if (width < 1 || height < 1)
    {
        char* next = AfterLine(line, end, *pLength);
        return next < end ? next : EndOfText();
    }
    // A patch can cover no more cells than the grid has: anything larger is a broken file.
    const int64_t cells = int64_t(width) * height;
    // The product is taken in 64 bits, as 70000 × 70000 would overflow 32. The test also limits
    // the buffer allocated below.
    if (cells > grid.GetCellCount() || cells > CGrid::kMaxCells)
    {
        QOR_WARNING_F("CHexGridParser::LoadStatePatch(): a patch of %d x %d cells is larger than the grid.", width,
                      height);
        return nullptr;
    }
    std::vector<uint8_t> bytes(size_t(cells), 0);
    char* next = GetHexGridCosts(values, end, bytes.data(), int32_t(cells));
    if (next == nullptr)
        return nullptr;
    if (patch != nullptr)
    {
        // The patch is written only after all its values were read, so a failure leaves it as it
        // was. A start cell of -1 becomes kNoCell in the unsigned field.
        patch->m_nCellCount = int32_t(cells);
        patch->m_nWidth = width;
        patch->m_nStartCell = uint32_t(startCell);
        patch->m_aCosts = std::move(bytes);
    }
    return next;
}

int CHexGridParser::GetHexGridPatches(const CGrid& grid, char* text, const char* end, PatchLookup lookup)
{
    int32_t length = 0;
    while (text != nullptr && text != EndOfText() && text < end)
    {
        char* line = ParseNextToken(text, end, &length);
        // Separators after the last section are no error.
        if (line == nullptr)
            return 1;
        std::vector<CHexGridPatch>* patches = nullptr;
        const CLineCopy idText(line, length);
        char* parsedEnd = nullptr;
        const unsigned long id = std::strtoul(idText.m_szText, &parsedEnd, 10);
        // Without a leading number `patches` stays null, but the section is still parsed, so that
        // the cursor arrives at the next one.
        if (parsedEnd == idText.m_szText)
            QOR_WARNING("CHexGridParser::GetHexGridPatches(): Could not find placeable by the given unique id");
        else if (lookup != nullptr)
            patches = lookup(uint32_t(id));

        char* countLine = AfterLine(line, end, length);
        countLine = ParseNextToken(countLine, end, &length);
        if (!StartsWith(countLine, countLine != nullptr ? length : 0, "StateCount"))
        {
            QOR_WARNING("CHexGridParser::GetHexGridPatches(): HEX parser did not find expected tag \"StateCount\".");
            return 0;
        }
        const int32_t count = IntAfter(countLine, length, "StateCount");
        // The limit keeps a number from the file from deciding how much memory the assign below
        // takes.
        if (count < 0 || count > 4096)
        {
            QOR_WARNING_F("CHexGridParser::GetHexGridPatches(): bad StateCount %d.", count);
            return 0;
        }
        // Earlier patches are replaced. The vector has its final size before the loop, so the
        // element addresses given to LoadStatePatch stay valid.
        if (patches != nullptr)
            patches->assign(size_t(count), CHexGridPatch());
        text = AfterLine(countLine, end, length);
        for (int32_t i = 0; i < count; ++i)
        {
            text = LoadStatePatch(grid, text, end, &length, patches != nullptr ? &(*patches)[size_t(i)] : nullptr);
            if (text == nullptr)
                return 0;
            // The text may end only with the last announced state: with a StateCount of 3, ending
            // after i = 2 succeeds and ending after i = 1 fails.
            if (text == EndOfText())
                return i + 1 == count ? 1 : 0;
        }
    }
    return 1;
}

int CHexGridParser::LoadHexGrid(CGrid& grid, char* text, const char* end, PatchLookup lookup)
{
    if (text == nullptr || end <= text)
        return 0;
    struct HeaderLine
    {
        const char* m_sKeyword;
        const char* m_sMessage;
    };
    // The order here is the order of the lines in the file, and the loop below picks its values by
    // position in this table.
    static constexpr HeaderLine kHeader[] = {
        {"HEXGRID v1.0", "CHexGridParser::LoadHexGrid(): The HEX version does not match the expected one or this "
                         "is not a HEX file."},
        {"EdgeLength", "CHexGridParser::LoadHexGrid(): HEX parser did not find expected tag \"EdgeLength\"."},
        {"StartPos", "CHexGridParser::LoadHexGrid(): HEX parser did not find expected tag \"StartPos\"."},
        {"GridWidth", "CHexGridParser::LoadHexGrid(): HEX parser did not find expected tag \"GridWidth\"."},
        {"GridHeight", "CHexGridParser::LoadHexGrid(): HEX parser did not find expected tag \"GridHeight\"."},
        {"Costs", "CHexGridParser::LoadHexGrid(): HEX parser did not find expected tag \"Costs\"."},
    };
    float edge = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t length = 0;
    char* cursor = text;
    char* line = nullptr;
    for (const HeaderLine& header : kHeader)
    {
        line = ParseNextToken(cursor, end, &length);
        if (!StartsWith(line, line != nullptr ? length : 0, header.m_sKeyword))
        {
            QOR_ASSERT(header.m_sMessage);
            return 0;
        }
        const CLineCopy copy(line, length);
        const char* value = copy.m_szText + std::strlen(header.m_sKeyword);
        // The pointers are compared, not the texts: `header` refers to an entry of this same
        // table, so equal pointers mean the same entry.
        if (header.m_sKeyword == kHeader[1].m_sKeyword)
            edge = std::strtof(value, nullptr);
        else if (header.m_sKeyword == kHeader[2].m_sKeyword)
        {
            // The second number is read from where strtof stopped after the first.
            char* after = nullptr;
            startX = std::strtof(value, &after);
            startY = std::strtof(after, nullptr);
        }
        else if (header.m_sKeyword == kHeader[3].m_sKeyword)
            columns = IntAfter(line, length, header.m_sKeyword);
        else if (header.m_sKeyword == kHeader[4].m_sKeyword)
            rows = IntAfter(line, length, header.m_sKeyword);
        if (header.m_sKeyword != kHeader[5].m_sKeyword)
            cursor = AfterLine(line, end, length);
    }
    // This must come before the 32-bit product below, which could otherwise overflow.
    if (rows <= 0 || columns <= 0 || int64_t(rows) * columns > CGrid::kMaxCells)
    {
        QOR_WARNING_F("CHexGridParser::LoadHexGrid(): bad grid size %d x %d.", columns, rows);
        return 0;
    }
    const int32_t count = rows * columns;
    std::vector<uint8_t> values(size_t(count), 0);
    char* next = GetHexGridCosts(line + 5, end, values.data(), count);
    if (next == nullptr)
        return 0;
    if (grid.Create(rows, columns, edge, startX, startY, values.data()) == 0)
        return 0;
    // A file may end with the grid's costs and have no placeable sections.
    if (next == EndOfText())
        return 1;
    // A 0 from here leaves the grid built. Without a lookup the sections are still checked, but
    // their patches are dropped.
    return GetHexGridPatches(grid, next, end, lookup);
}
