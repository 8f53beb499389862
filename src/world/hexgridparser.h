// CHexGridParser: reads an area's hex-grid text (3015 "hex") into its CGrid and the placeables' patches.
//
// The text, line by line (keywords compared case-sensitively over their own length; a line may go on
// after the keyword):
//   HEXGRID v1.0
//   EdgeLength <float>        StartPos <x> <y>        GridWidth <columns>        GridHeight <rows>
//   Costs <columns × rows values, row 0 first, over any number of lines>
// then, until the end, one section per placeable:
//   <unique id>   StateCount <n>   and n times:   State   GridWidth <w>   GridHeight <h>   StartCell <cell>
//   Costs <w × h values>
// Each value is stored as its low byte. The parser writes into the buffer it reads (line ends become
// NULs), so callers hand it a copy they may change.
//
// Sizes come from data: the grid refuses more than CGrid::kMaxCells cells, a patch more cells than the
// grid has, and a patch whose start cell lies outside the grid is kept but stamps nothing.
#pragma once

#include <cstdint>
#include <vector>

class CGrid;
struct CHexGridPatch;

// The next line: skips NUL, tab, LF, CR and blanks; null at the end. The line runs to the first NUL, LF
// or CR, which becomes a NUL when it lies before `end`; its length goes to *pLength.
char* ParseNextToken(char* text, const char* end, int32_t* pLength);
// The leading decimal value of the token at `text` (up to a blank, tab, LF, CR or NUL, or `end`), as
// its low byte; the token's length goes to *pLength.
uint8_t ParseCostValue(const char* text, const char* end, int32_t* pLength);

class CHexGridParser
{
public:
    // Where the patches of the placeable with a unique id go; null when there is no such placeable.
    using PatchLookup = std::vector<CHexGridPatch>* (*)(uint32_t uniqueId);

    // A marker for "the values ended the text" (the data's -1 pointer).
    static char* EndOfText() { return reinterpret_cast<char*>(~uintptr_t(0)); }

    // Skips separators and reads `count` values (into `bytes` when given). Returns the next token, the
    // end marker when the values end the text, or null (with the warning "... Buffer underrun.").
    static char* GetHexGridCosts(char* text, const char* end, uint8_t* bytes, int32_t count);
    // One state patch into `patch` (or skipped when null); the next token, the end marker, or null.
    static char* LoadStatePatch(const CGrid& grid, char* text, const char* end, int32_t* pLength,
                                CHexGridPatch* patch);
    // The placeable sections: 1, or 0 when a "StateCount" line is missing or a patch cannot be read.
    static int GetHexGridPatches(const CGrid& grid, char* text, const char* end, PatchLookup lookup);
    // The whole file: 1 when the grid was built (and the sections read), 0 otherwise.
    static int LoadHexGrid(CGrid& grid, char* text, const char* end, PatchLookup lookup = nullptr);
};
