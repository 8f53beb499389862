/*
 * Reads a 2DA text in two passes: the first cuts it into lines and tokens and drops the blank
 * lines, the second walks the kept lines in order as signature, optional default, column labels
 * and rows. Each kept line carries its number in the source, so the second pass can still point at
 * it. The first mistake ends the reading with an exception, so a partly filled table is never
 * returned.
 */
#include "databuilder/twodatext.h"

#include <sstream>

namespace veskdata
{

namespace
{

constexpr size_t kMaxTokenLength = 255;

// A line that is not blank: tokens holds at least one entry, which lets the second pass read
// tokens[0] unchecked. The number counts from 1 and includes blank lines.
struct Line
{
    size_t number = 0;
    std::vector<std::string> tokens;
};

[[noreturn]] void Fail(const std::string& source, size_t line, const std::string& message)
{
    std::ostringstream out;
    out << source;
    if (line > 0)
        out << ":" << line;
    out << ": " << message;
    throw ContentError(out.str());
}

// Splits one line into tokens the way the game's reader does: blanks and tabs separate, a double quote
// opens a token that runs to the next double quote. An unclosed quote is a mistake here.
std::vector<std::string> Tokenize(const std::string& text, const std::string& source, size_t number)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == ' ' || text[i] == '\t')
        {
            i++;
            continue;
        }
        std::string token;
        if (text[i] == '"')
        {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos)
                Fail(source, number, "a quoted token is not closed");
            token = text.substr(i + 1, close - i - 1);
            // The character after the closing quote starts a new token even without a blank
            // between, so "a b"c gives the two tokens a b and c.
            i = close + 1;
        }
        else
        {
            // A quote inside an unquoted token is an ordinary character: a"b stays one token.
            const size_t end = text.find_first_of(" \t", i);
            token = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? text.size() : end;
        }
        if (token.size() > kMaxTokenLength)
            Fail(source, number, "a token is longer than 255 characters");
        tokens.push_back(token);
    }
    return tokens;
}

} // namespace

veskwriters::TwoDATable Parse2DAText(const std::string& text, const std::string& source)
{
    std::vector<Line> lines;
    size_t number = 0;
    size_t start = 0;
    // The last line sets start to size + 1, which ends the loop. A text that ends in a newline
    // gives one more empty line, dropped like other blank lines.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        number++;
        if (line.find('\0') != std::string::npos)
            Fail(source, number, "the line holds a NUL byte");
        std::vector<std::string> tokens = Tokenize(line, source, number);
        if (!tokens.empty())
            lines.push_back({number, std::move(tokens)});
        start = end + 1;
    }

    if (lines.empty() || lines[0].tokens.size() != 2 || lines[0].tokens[0] != "2DA" ||
        lines[0].tokens[1] != "V2.0")
        Fail(source, lines.empty() ? 0 : lines[0].number, "the first line must be \"2DA V2.0\"");

    veskwriters::TwoDATable table;
    size_t next = 1;
    // The form without the colon is caught here too, so that it is refused instead of being taken
    // for the column labels.
    if (next < lines.size() && (lines[next].tokens[0] == "DEFAULT:" || lines[next].tokens[0] == "DEFAULT"))
    {
        const std::vector<std::string>& tokens = lines[next].tokens;
        if (tokens[0] != "DEFAULT:" || tokens.size() != 2)
            Fail(source, lines[next].number, "the default line must read \"DEFAULT: value\"");
        table.defaultValue = tokens[1];
        next++;
    }
    if (next >= lines.size())
        Fail(source, 0, "the table has no column labels");
    table.columns = lines[next].tokens;
    for (const std::string& column : table.columns)
    {
        if (column == "****")
            Fail(source, lines[next].number, "a column label may not be empty (\"****\")");
    }
    next++;
    if (next >= lines.size())
        Fail(source, 0, "the table has no rows");
    for (; next < lines.size(); next++)
    {
        const Line& line = lines[next];
        if (line.tokens.size() != table.columns.size() + 1)
        {
            std::ostringstream message;
            message << "row \"" << line.tokens[0] << "\" holds " << line.tokens.size() - 1 << " cells for "
                    << table.columns.size() << " columns";
            Fail(source, line.number, message.str());
        }
        table.rowLabels.push_back(line.tokens[0]);
        std::vector<std::string> cells(line.tokens.begin() + 1, line.tokens.end());
        for (std::string& cell : cells)
        {
            // The quotes are already gone at this point, so a quoted "****" becomes an empty cell
            // as well.
            if (cell == "****")
                cell.clear();
        }
        table.cells.push_back(std::move(cells));
    }
    return table;
}

} // namespace veskdata
