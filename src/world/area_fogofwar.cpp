// The area's fog of war: which cells of the area map the player has explored, saved with the area.
#include "world/area.h"

#include "base/2da.h"
#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "base/resgff.h"
#include "combat/rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{
// The rules' world-map table: the map's world extent per area tag.
constexpr int32_t kWorldMapInfoTable = 20;
// Reveals reach this far around the point (a circle of radius 8 sampled on whole units).
constexpr float kRevealRadius = 8.0f;

// A map coordinate as a cell number; values no grid can hold (and NaN) give -1, which is off every grid.
int32_t CellOf(float value)
{
    // Rounding is upward: 3.2 gives 4, and -0.5 gives 0 because it rounds to a zero that is above
    // -1. NaN fails the comparison and takes the -1 branch, and the upper bound keeps the cast to
    // an integer in range.
    const float cell = std::ceil(value);
    return cell > -1.0f && cell < float(CArea::kMaxFogOfWarCells) ? int32_t(cell) : -1;
}
} // namespace

// Finds the map extent by the area's tag, derives the scales and, only while either grid side is
// still 0, makes an empty grid. A size set earlier by LoadFogOfWar is kept together with its
// cells, so saved fog has to be loaded before this runs.
void CArea::SetupFogOfWar()
{
    m_fMapScaleX = m_fMapScaleY = 0.0f;
    m_fWorldWidth = m_fWorldHeight = 0.0f;
    m_fMapLeft = m_fMapBottom = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kWorldMapInfoTable) : nullptr;
    if (table != nullptr)
    {
        CQorString tag;
        for (int32_t row = 0; row < table->GetRowCount(); ++row)
        {
            // Tags match without regard to case and the first matching row ends the search. With
            // no match all extents stay 0, which ends in the cleared grid below.
            if (table->GetString(row, "Tag", tag) && strcasecmp(tag.CStr(), m_sTag.CStr()) == 0)
            {
                table->GetFloat(row, "Top", top);
                table->GetFloat(row, "Bottom", m_fMapBottom);
                table->GetFloat(row, "Right", right);
                table->GetFloat(row, "Left", m_fMapLeft);
                break;
            }
        }
    }
    m_fWorldWidth = std::fabs(m_fMapLeft - right);
    m_fWorldHeight = std::fabs(top - m_fMapBottom);
    // This has to come before the scales, which divide by both extents.
    if (m_fWorldWidth == 0.0f || m_fWorldHeight == 0.0f)
    {
        m_aFogOfWar.clear();
        return;
    }
    // A world 128 units wide and 64 units high gives a scale of 4 on both axes.
    m_fMapScaleX = 512.0f / m_fWorldWidth;
    m_fMapScaleY = 256.0f / m_fWorldHeight;
    if (m_nFogOfWarWidth == 0 || m_nFogOfWarHeight == 0)
    {
        // A map wider than any saved grid may be is cut to that size.
        m_nFogOfWarHeight = std::min(CellOf(m_fWorldHeight), kMaxFogOfWarCells);
        m_nFogOfWarWidth = std::min(CellOf(m_fWorldWidth), kMaxFogOfWarCells);
        // CellOf gives -1 for an extent of kMaxFogOfWarCells or more, and one such side sets both
        // sides to the maximum. An extent of 100.4 makes 101 cells.
        if (m_nFogOfWarHeight < 0 || m_nFogOfWarWidth < 0)
            m_nFogOfWarHeight = m_nFogOfWarWidth = kMaxFogOfWarCells;
        AllocateFogOfWar();
    }
    m_FogOfWarChanged = {0, 0, m_nFogOfWarWidth, m_nFogOfWarHeight};
}

// The grid size must be set before the call. Each row starts on a new 32-bit word, and a cell's
// bit is 0 until the cell is explored.
void CArea::AllocateFogOfWar()
{
    FreeFogOfWar();
    if (m_nFogOfWarWidth != 0 && m_nFogOfWarHeight != 0)
        m_aFogOfWar.assign(size_t(m_nFogOfWarHeight) * size_t(FogOfWarWordsPerRow()), 0u);
}

void CArea::FreeFogOfWar()
{
    // The vector must be emptied first, since shrink_to_fit cannot go below the current size.
    m_aFogOfWar.clear();
    m_aFogOfWar.shrink_to_fit();
}

// Columns grow with x, but rows count down from the top of the map. With left and bottom 0 and 100
// units and cells each way, the point (50, 75) gives column 50 and row 25. A point on the bottom
// edge gives row 100, which is outside the grid, so callers must check the range.
void CArea::GetFogOfWarCell(float x, float y, int32_t& column, int32_t& row) const
{
    column = CellOf((x - m_fMapLeft) / m_fWorldWidth * float(m_nFogOfWarWidth));
    row = CellOf(float(m_nFogOfWarHeight) * (1.0f - (y - m_fMapBottom) / m_fWorldHeight));
}

void CArea::MarkFogOfWar(const Vector& point, bool explored)
{
    if (!HasFogOfWar())
        return;
    const int32_t words = FogOfWarWordsPerRow();
    // The samples run from -8 to +7 on each axis, because the upper end is excluded; the distance
    // test then cuts the square to a circle.
    for (float px = point.x - kRevealRadius; px < point.x + kRevealRadius; px += 1.0f)
    {
        for (float py = point.y - kRevealRadius; py < point.y + kRevealRadius; py += 1.0f)
        {
            if ((px - point.x) * (px - point.x) + (py - point.y) * (py - point.y) > kRevealRadius * kRevealRadius)
                continue;
            int32_t column = 0;
            int32_t row = 0;
            GetFogOfWarCell(px, py, column, row);
            if (column < 0 || column >= m_nFogOfWarWidth || row < 0 || row >= m_nFogOfWarHeight)
                continue;
            // Column 37 is bit 5 of the row's second word.
            uint32_t& word = m_aFogOfWar[size_t(row) * size_t(words) + size_t(column / 32)];
            const uint32_t bit = 1u << (column % 32);
            word = explored ? (word | bit) : (word & ~bit);
            AddFogOfWarChange({column, row, column, row});
        }
    }
}

void CArea::AddFogOfWarChange(const CFogOfWarRect& rect)
{
    // An empty rectangle is replaced, not merged, as its corners would otherwise stretch the
    // changed area to cells nobody touched.
    if (m_FogOfWarChanged.IsEmpty())
    {
        m_FogOfWarChanged = rect;
        return;
    }
    m_FogOfWarChanged.m_nLeft = std::min(m_FogOfWarChanged.m_nLeft, rect.m_nLeft);
    m_FogOfWarChanged.m_nTop = std::min(m_FogOfWarChanged.m_nTop, rect.m_nTop);
    m_FogOfWarChanged.m_nRight = std::max(m_FogOfWarChanged.m_nRight, rect.m_nRight);
    m_FogOfWarChanged.m_nBottom = std::max(m_FogOfWarChanged.m_nBottom, rect.m_nBottom);
}

void CArea::RevealAllFogOfWar()
{
    // This also sets the unused bits after the last column of a row. That does no harm while
    // readers check the column against the width first.
    std::fill(m_aFogOfWar.begin(), m_aFogOfWar.end(), 0xFFFFFFFFu);
    m_FogOfWarChanged = {0, 0, m_nFogOfWarWidth, m_nFogOfWarHeight};
}

int32_t CArea::GetFOWCellAtPoint(const Vector& point) const
{
    if (!HasFogOfWar())
        return 0;
    int32_t column = 0;
    int32_t row = 0;
    GetFogOfWarCell(point.x, point.y, column, row);
    return GetFOWCellByCellIndex(column, row);
}

// Returns the cell's masked bit, not 1: column 3 gives 8, and column 31 uses the sign bit. Callers
// should test for non-zero, not for a positive value.
int32_t CArea::GetFOWCellByCellIndex(int32_t column, int32_t row) const
{
    if (!HasFogOfWar())
        return 0;
    if (column < 0 || row < 0)
    {
        QOR_ASSERT("GetFOWCellByCellIndex(): Invalid values. Need Entry in Worldmapinfo.2da");
        return 0;
    }
    if (column >= m_nFogOfWarWidth || row >= m_nFogOfWarHeight)
        return 0;
    const uint32_t word = m_aFogOfWar[size_t(row) * size_t(FogOfWarWordsPerRow()) + size_t(column / 32)];
    return int32_t(word & (1u << (column % 32)));
}

void CArea::GetFogOfWarBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const
{
    left = m_FogOfWarChanged.m_nLeft;
    top = m_FogOfWarChanged.m_nTop;
    right = m_FogOfWarChanged.m_nRight;
    bottom = m_FogOfWarChanged.m_nBottom;
}

void CArea::SaveFogOfWar(CResGFF* pGFF, CResStruct* pStruct) const
{
    if (!HasFogOfWar())
        return;
    if (m_nFogOfWarWidth != 0)
        pGFF->WriteFieldInt(pStruct, m_nFogOfWarWidth, "FogOfWarW");
    if (m_nFogOfWarHeight != 0)
        pGFF->WriteFieldInt(pStruct, m_nFogOfWarHeight, "FogOfWarH");
    std::vector<uint8_t> bytes(m_aFogOfWar.size() * 4);
    for (size_t i = 0; i < m_aFogOfWar.size(); ++i)
        bytecursor::StoreU32(bytes.data() + 4 * i, m_aFogOfWar[i]);
    pGFF->WriteFieldBinary(pStruct, bytes.data(), uint32_t(bytes.size()), "FogOfWar");
}

bool CArea::LoadFogOfWar(CResGFF* pGFF, CResStruct* pStruct)
{
    const int32_t width = pGFF->ReadFieldInt(pStruct, "FogOfWarW", nullptr, 0);
    const int32_t height = pGFF->ReadFieldInt(pStruct, "FogOfWarH", nullptr, 0);
    // The old grid is dropped before any check, so a refused or absent saved fog leaves both sides
    // at 0 and SetupFogOfWar can make a fresh grid.
    m_nFogOfWarWidth = 0;
    m_nFogOfWarHeight = 0;
    FreeFogOfWar();
    if (width == 0 || height == 0)
        return true;
    // The sizes and the rows come from a saved file: a grid is made only when they agree.
    if (width < 0 || height < 0 || width > kMaxFogOfWarCells || height > kMaxFogOfWarCells)
    {
        QOR_WARNING_F("CArea::LoadFogOfWar(): refused a fog of war of %d x %d cells.", width, height);
        return false;
    }
    // A grid of 40 x 10 cells needs two words per row, so 10 * 2 * 4 = 80 bytes.
    const uint32_t expected = uint32_t(height) * uint32_t((width + 31) / 32) * 4u;
    int32_t found = 0;
    const uint32_t stored = pGFF->GetFieldBinaryLength(pStruct, "FogOfWar", &found);
    if (found == 0 || stored != expected)
    {
        QOR_WARNING_F("CArea::LoadFogOfWar(): refused %u bytes of fog of war for %d x %d cells (%u expected).",
                      stored, width, height, expected);
        return false;
    }
    std::vector<uint8_t> bytes(expected);
    pGFF->ReadFieldBinary(pStruct, bytes.data(), expected, "FogOfWar", nullptr, nullptr);
    m_nFogOfWarWidth = width;
    m_nFogOfWarHeight = height;
    AllocateFogOfWar();
    // The loop is bounded by the grid, not by the bytes read, so FogOfWarWordsPerRow must agree
    // with the row size used for the expected length.
    for (size_t i = 0; i < m_aFogOfWar.size(); ++i)
        m_aFogOfWar[i] = bytecursor::LoadU32(bytes.data() + 4 * i);
    m_FogOfWarChanged = {0, 0, m_nFogOfWarWidth, m_nFogOfWarHeight};
    return true;
}
