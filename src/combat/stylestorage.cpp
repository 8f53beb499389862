/*
 * Fills a style's list of moves from the first source that yields one, and answers lookups by move
 * index. Load builds the animation storage, then tries a table, whose rows go through ReadRow,
 * then a compiled block, which SetMoves copies; when both fail, one default move stands in.
 * GetMove and IsMoveDefined only read that list.
 */
#include "combat/stylestorage.h"

#include "base/2da.h"
#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "models/binarydataresource.h"

#include <cstdio>
#include <utility>

namespace
{

// The table's own success result decides, so a cell holding -1 is kept as -1 and only a failed
// read gives emptyValue.
void StyleMoveReadInt(const C2DA& table, int32_t row, int32_t column, int32_t& field, int32_t emptyValue)
{
    int32_t value = 0;
    field = table.GetIntByIndex(row, column, value) ? value : emptyValue;
}

} // namespace

void CStyleMove::ReadRow(const C2DA& table, int32_t row)
{
    StyleMoveReadInt(table, row, 1, m_nColumn1, 0);
    StyleMoveReadInt(table, row, 2, m_nColumn2, 0);
    StyleMoveReadInt(table, row, 5, m_nPredecessor, kComboOpener);
    // A written -1 passes through the read above unchanged; turning it into 200 here leaves one
    // value for a move without a predecessor.
    if (m_nPredecessor == -1)
        m_nPredecessor = kComboOpener;
    StyleMoveReadInt(table, row, 4, m_nRequiredAdvances, 0);
    if (m_nRequiredAdvances == -1)
        m_nRequiredAdvances = 0;
    StyleMoveReadInt(table, row, 6, m_nInputMask, 0);
    StyleMoveReadInt(table, row, 7, m_nAnimIndex, 0);
    StyleMoveReadInt(table, row, 8, m_nColumn8, 0);
    StyleMoveReadInt(table, row, 9, m_nColumn9, 0);
    StyleMoveReadInt(table, row, 10, m_nColumn10, 0);
    StyleMoveReadInt(table, row, 11, m_nColumn11, 0);
    StyleMoveReadInt(table, row, 12, m_nColumn12, -1);
    StyleMoveReadInt(table, row, 13, m_nGate, 0);
}

void CStyleStorage::Load(int32_t row, int32_t chained, const CQorString& name, const CStyleSourceContext& context)
{
    m_nSourceRow = row;
    m_bChained = chained;
    m_sName = name;
    m_aMoves.clear();
    m_pAnimStorage = std::make_unique<CStyleAnimStorage>();
    m_pAnimStorage->Load(row, chained, context);

    if (std::unique_ptr<C2DA> table = LoadStyleSourceTable(context, row, "MoveWorksheet", "Move2DA"))
    {
        const int32_t rows = table->GetRowCount();
        // A table that opened but has no rows leaves the list empty and still ends the search.
        m_aMoves.assign(size_t(rows > 0 ? rows : 0), CStyleMove());
        for (int32_t i = 0; i < rows; ++i)
            m_aMoves[size_t(i)].ReadRow(*table, i);
        return;
    }
    if (row >= 0)
    {
        char blockName[32];
        std::snprintf(blockName, sizeof(blockName), "MAI_%d", row);
        BinaryDataResource block{CResRef(blockName)};
        if (block.Demand() && block.GetData() != nullptr && block.GetSize() != 0)
        {
            SetMoves(block.GetData(), block.GetSize());
            // The moves are copied out by now, and SetMoves has put the default move in place
            // itself if it refused the block.
            block.Release();
            return;
        }
    }
    QOR_WARNING_F("Could not find 2da for CStyleStorage %d.", row);
    SetDefault();
}

void CStyleStorage::SetDefault()
{
    m_aMoves.assign(1, CStyleMove());
}

int32_t CStyleStorage::SetMoves(const void* data, size_t size)
{
    CByteReader reader(data, size);
    const int32_t count = reader.ReadI32();
    // Dividing avoids the overflow that multiplying the count could cause: a 100-byte block leaves
    // 96 after the count, 96 / 48 = 2, so 2 moves pass and 3 are refused.
    if (reader.Failed() || count < 0 || size_t(count) > reader.Remaining() / kMoveImageSize)
    {
        QOR_WARNING_F("CStyleStorage %d: the compiled move block holds %d moves in %zu bytes.", m_nSourceRow, count,
                      size);
        SetDefault();
        return 0;
    }
    std::vector<CStyleMove> moves(static_cast<size_t>(count));
    for (CStyleMove& move : moves)
    {
        // The reads must keep this order, as each takes the next four bytes; unlike in ReadRow, a
        // stored -1 is kept.
        move.m_nColumn1 = reader.ReadI32();
        move.m_nColumn2 = reader.ReadI32();
        move.m_nPredecessor = reader.ReadI32();
        move.m_nRequiredAdvances = reader.ReadI32();
        move.m_nInputMask = reader.ReadI32();
        move.m_nAnimIndex = reader.ReadI32();
        move.m_nColumn8 = reader.ReadI32();
        move.m_nColumn9 = reader.ReadI32();
        move.m_nColumn10 = reader.ReadI32();
        move.m_nColumn11 = reader.ReadI32();
        move.m_nColumn12 = reader.ReadI32();
        move.m_nGate = reader.ReadI32();
    }
    m_aMoves = std::move(moves);
    return 1;
}

const CStyleMove& CStyleStorage::GetMove(int32_t index) const
{
    if (index >= 0 && index < GetMoveCount())
        return m_aMoves[size_t(index)];
    QOR_ASSERT("CStyleStorage::GetMove: index out of range");
    static const CStyleMove none;
    return none;
}

bool CStyleStorage::IsMoveDefined(int32_t index) const
{
    // The default move has animation index 0, so a storage that fell back to it reports move 0 as
    // undefined.
    return index >= 0 && index < GetMoveCount() && m_aMoves[size_t(index)].m_nAnimIndex != 0;
}
