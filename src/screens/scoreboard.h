// CScoreBoard: a named list of (name, score) entries kept as a small GFF file of the scratch folder, so that
// it lives with the running game. Boards are built on the stack by their users: the file is the state.
//
// A board is named by the game data (column 1 of its row of the score-board table); its file is
// "SCRATCH:\<name>.gff" with the top-level list "ScoreBoard" of {"Name" (localized string), "Score" (INT)}.
// When the scratch file is absent the game data's resource of that name (type gff) gives the default board.
// Because the name comes from data, only resource-name characters are accepted (letters, digits, '_' and
// '-', at most 16): a name that could leave the scratch folder reads and writes nothing.
#pragma once

#include "base/qorstring.h"

#include <cstddef>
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
    // The longest board name a file may carry.
    static constexpr size_t kMaxNameLength = 16;

    // Whether a board of that name may be read and written: 1 to 16 resource-name characters.
    static bool IsSafeName(const CQorString& name);

    // Appends the board's entries, sorted by score (lowest first when `ascending`, else highest first; the
    // order of equal scores is not fixed), to what the board holds. 1 on success; 0 for a refused name, a
    // missing file without a default resource, or a file without its top-level struct or "ScoreBoard" list,
    // and then nothing is added.
    int Load(const CQorString& name, int32_t ascending);
    // Writes the board in its order. The file is written beside the old one and renamed over it, so a
    // failed save leaves the previous board as it was. 1 on success.
    int Save(const CQorString& name) const;
    void Clear() { m_aEntries.clear(); }
    void Add(const CQorLocString& name, int32_t score) { m_aEntries.push_back({name, score}); }
    // The index of the first entry whose score is at least `score`, or -1 when every entry is lower (the
    // rank of a score on a board loaded ascending).
    int32_t FindRank(int32_t score) const;

    const std::vector<Entry>& GetEntries() const { return m_aEntries; }
    int32_t IsAscending() const { return m_bAscending; }

private:
    std::vector<Entry> m_aEntries;
    int32_t m_bAscending = 0;
};
