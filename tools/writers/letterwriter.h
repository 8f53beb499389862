// Writer of letter-table files ("LTR " "V1.0"): the letter count, then the single-letter, pair and triple
// tables of cumulative probabilities (start, middle and end for each), as the name generator reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

struct LetterTables
{
    int n = 0;
    // Each row: n rising floats (cumulative). Sizes: single[3][n], pair[3][n*n], triple[3][n*n*n], the
    // first index of pair and triple the earliest letter.
    std::vector<float> single[3];
    std::vector<float> pair[3];
    std::vector<float> triple[3];

    // Empty tables (every entry 0, so no letter is ever picked) for n letters.
    static LetterTables Empty(int n);
    // Counts letter trigrams of the names (letters a-z only, lower case) into cumulative tables.
    static LetterTables FromNames(const std::vector<std::string>& names);
};

// The file bytes; a table of the wrong size writes as zeros.
std::vector<uint8_t> WriteLetterTables(const LetterTables& tables);

} // namespace veskwriters
