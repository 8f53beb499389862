// CScoreBoard: a table of names and scores kept in a small file of the scratch folder, highest score first.
//
// A board is named by the game data (the score-board table): its file is "SCRATCH:\<name>.gff", holding the
// list "ScoreBoard" of {"Name", "Score"}. The name comes from a data file, so a name that could leave the
// scratch folder (a path separator or "..") is refused: nothing is read or written for it.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <vector>

class CScoreBoard
{
public:
    struct Entry
    {
        CQorLocString m_Name;
        int32_t m_nScore = 0;
    };

    // Whether a board of that name may be read and written: not empty, no separator, no "..".
    static bool IsSafeName(const CQorString& name);

    // Reads the board's file, sorted by descending score (equal scores keep their order); a missing or
    // unreadable file gives an empty board. `rankFromTop` is kept for FindRank. 1 when the file was read.
    int Load(const CQorString& name, int32_t rankFromTop);
    // Writes the board's file (replacing it); 1 on success, 0 for a refused name or a failed write.
    int Save(const CQorString& name) const;
    void Clear() { m_aEntries.clear(); }
    void Add(const CQorLocString& name, int32_t score) { m_aEntries.push_back({name, score}); }
    // The first index, from the top when the board ranks from the top, else scanning up from the last
    // entry, whose score is at least `score`; -1 when none is.
    int32_t FindRank(int32_t score) const;

    const std::vector<Entry>& GetEntries() const { return m_aEntries; }

private:
    std::vector<Entry> m_aEntries;
    int32_t m_bRankFromTop = 1;
};
