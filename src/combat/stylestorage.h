// CStyleStorage: the moves of one fighting style and its animation table.
//
// Each move (CStyleMove) names the animation it plays (an index into the style's CStyleAnimStorage), the
// move it follows in a combo, the buttons that start it and the advances it needs. The moves come from
// the style's row of the style-source table (2DA table 77): an Excel worksheet, the 2DA named in
// "Move2DA", or the compiled block "MAI_<row>"; without any, the storage holds one default move.
#pragma once

#include "base/qorstring.h"
#include "combat/styleanimstorage.h"
#include "combat/stylesources.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class C2DA;

// One move: twelve integers read from the move table by column position (column 0 is not read).
struct CStyleMove
{
    // The predecessor of a combo opener.
    static constexpr int32_t kComboOpener = 200;

    int32_t m_nColumn1 = 0;                  // column 1
    int32_t m_nColumn2 = 0;                  // column 2
    int32_t m_nPredecessor = kComboOpener;   // column 5; an empty cell or -1 gives 200
    int32_t m_nRequiredAdvances = 0;         // column 4; an empty cell or -1 gives 0
    int32_t m_nInputMask = 0;                // column 6: the command's button bits
    int32_t m_nAnimIndex = 0;                // column 7: 0 = no move in this slot
    int32_t m_nColumn8 = 0;                  // column 8
    int32_t m_nColumn9 = 0;                  // column 9
    int32_t m_nColumn10 = 0;                 // column 10
    int32_t m_nColumn11 = 0;                 // column 11
    int32_t m_nColumn12 = -1;                // column 12; an empty cell gives -1
    int32_t m_nGate = 0;                     // column 13

    // Fills the move from one row of a move table.
    void ReadRow(const C2DA& table, int32_t row);
};

class CStyleStorage
{
public:
    // The compiled move block: a little-endian int32 count, then 48 bytes per move (its twelve fields
    // in declaration order).
    static constexpr size_t kMoveImageSize = 48;

    CStyleStorage() = default;
    ~CStyleStorage() = default;
    CStyleStorage(const CStyleStorage&) = delete;
    CStyleStorage& operator=(const CStyleStorage&) = delete;

    // Builds the moves and the animation storage of style-source row `row` (see the class comment).
    void Load(int32_t row, int32_t chained, const CQorString& name, const CStyleSourceContext& context);
    // Copies the moves of a compiled block. 1 on success; a block whose count does not fit its bytes
    // warns, leaves the one default move and gives 0.
    int32_t SetMoves(const void* data, size_t size);

    // The move at `index`; outside 0..count-1 the assertion, and a default move.
    const CStyleMove& GetMove(int32_t index) const;
    // True when the move at `index` plays an animation (false outside the moves).
    bool IsMoveDefined(int32_t index) const;

    int32_t GetMoveCount() const { return int32_t(m_aMoves.size()); }
    int32_t GetSourceRow() const { return m_nSourceRow; }
    int32_t IsChained() const { return m_bChained; }
    const CQorString& GetName() const { return m_sName; }
    const CStyleAnimStorage* GetAnimStorage() const { return m_pAnimStorage.get(); }

private:
    void SetDefault();

    std::vector<CStyleMove> m_aMoves;
    int32_t m_nSourceRow = 0;
    std::unique_ptr<CStyleAnimStorage> m_pAnimStorage;
    CQorString m_sName;
    int32_t m_bChained = 0;
};
