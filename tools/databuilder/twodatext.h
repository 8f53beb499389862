// Reader of the 2DA sources in content/: the text form that the game itself reads ("2DA V2.0", an
// optional "DEFAULT: value" line, the column labels, then one line per row, its label first), checked
// more strictly than the game checks it, so that a mistake in a source stops the data build with the file
// and line instead of reaching the game as a silently shifted cell.
#pragma once

#include "writers/twodawriter.h"

#include <stdexcept>
#include <string>

namespace veskdata
{

// A mistake in a content file; the message names the file (and the line, where there is one).
class ContentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the text of a 2DA source. Tokens are separated by blanks or tabs; a token in double quotes may
// hold blanks; "****" is an empty cell. Blank lines are skipped. Every row must hold its label and exactly
// one token per column; a token may not be longer than 255 characters (the game's limit). `source` names
// the file in messages. Throws ContentError.
veskwriters::TwoDATable Parse2DAText(const std::string& text, const std::string& source);

} // namespace veskdata
