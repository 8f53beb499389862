#include "world/hexgrid.h"

#include "base/qordebug.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kSqrt3 = 1.7320508f;

// 2D cross product of (b - a) and (p - a).
float Side(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Whether p lies on the same side of the line a-b as q; a point on the line counts.
bool SameSide(const Vector& a, const Vector& b, const Vector& q, float px, float py)
{
    return Side(a.x, a.y, b.x, b.y, px, py) * Side(a.x, a.y, b.x, b.y, q.x, q.y) >= 0.0f;
}
} // namespace

int CGrid::Create(int32_t rows, int32_t columns, float edge, float originX, float originY, const uint8_t* costs)
{
    if (rows <= 0 || columns <= 0)
        return 0;
    // Every position lookup divides by the edge; a file's zero, negative or NaN edge is refused here.
    if (!(edge > 0.0f) || !std::isfinite(edge) || int64_t(rows) * columns > kMaxCells)
    {
        QOR_WARNING_F("CGrid::CGrid(): refused a grid of %d x %d cells with edge %f.", rows, columns, double(edge));
        return 0;
    }
    FreeCells();
    m_nRows = rows;
    m_nColumns = columns;
    m_nCellCount = rows * columns;
    m_fEdge = edge;
    m_fHalfEdge = edge * 0.5f;
    m_fHalfWidth = edge * kSqrt3 * 0.5f;
    m_fOriginX = originX;
    m_fOriginY = originY;
    m_fExtentX = edge * kSqrt3 * (float(columns) + 0.5f);
    m_fExtentY = edge * (1.5f * float(rows) + 0.5f);
    m_aCosts.assign(size_t(m_nCellCount), 1);
    if (costs != nullptr)
    {
        for (int32_t i = 0; i < m_nCellCount; ++i)
            m_aCosts[size_t(i)] = costs[i] < kCostHighest ? uint8_t(costs[i] + 1) : costs[i];
    }
    m_aMask.assign((size_t(m_nCellCount) + 31) / 32, 0u);
    return 1;
}

void CGrid::Clear()
{
    FreeCells();
    *this = CGrid();
}

void CGrid::FreeCells()
{
    m_aCosts.clear();
    m_aCosts.shrink_to_fit();
    m_aMask.clear();
    m_aMask.shrink_to_fit();
    m_nCellCount = 0;
}

uint32_t CGrid::GetDistanceEstimate(uint32_t a, uint32_t b) const
{
    if (m_nColumns <= 0)
        return 0;
    const int64_t columns = m_nColumns;
    const int64_t rowA = a / columns, rowB = b / columns;
    const int64_t colA = a % columns, colB = b % columns;
    return uint32_t(std::llabs(colA - colB) + std::llabs(rowA - rowB));
}

Vector CGrid::GetCellCenter(uint32_t cell) const
{
    if (m_nColumns <= 0)
        return Vector();
    const uint32_t row = cell / uint32_t(m_nColumns);
    const uint32_t column = cell % uint32_t(m_nColumns);
    const float shift = (row & 1u) != 0 ? 1.0f : 0.0f;
    return {m_fOriginX + m_fHalfWidth * (2.0f * float(column) + shift), m_fOriginY + 1.5f * m_fEdge * float(row),
            0.0f};
}

Vector CGrid::GetVertexOfCell(uint32_t cell, int32_t corner) const
{
    const Vector c = GetCellCenter(cell);
    switch (corner)
    {
    case 0: return {c.x, c.y + m_fEdge, 0.0f};
    case 1: return {c.x + m_fHalfWidth, c.y + m_fHalfEdge, 0.0f};
    case 2: return {c.x + m_fHalfWidth, c.y - m_fHalfEdge, 0.0f};
    case 3: return {c.x, c.y - m_fEdge, 0.0f};
    case 4: return {c.x - m_fHalfWidth, c.y - m_fHalfEdge, 0.0f};
    case 5: return {c.x - m_fHalfWidth, c.y + m_fHalfEdge, 0.0f};
    default: QOR_ASSERT("Bad Vertex in GetVertexOfCell"); return c;
    }
}

int CGrid::CellContainsPoint(uint32_t cell, float x, float y) const
{
    if (cell == kNoCell)
        return 0;
    const Vector centre = GetCellCenter(cell);
    const float dx = x - centre.x;
    const float dy = y - centre.y;
    if (dx * dx + dy * dy > m_fEdge * m_fEdge)
        return 0;
    for (int32_t i = 0; i < 6; ++i)
    {
        const Vector a = GetVertexOfCell(cell, i);
        const Vector b = GetVertexOfCell(cell, (i + 1) % 6);
        if (SameSide(b, centre, a, x, y) && SameSide(a, centre, b, x, y) && SameSide(a, b, centre, x, y))
            return 1;
    }
    return 0;
}

uint32_t CGrid::GetNeighbour(uint32_t cell, int32_t direction) const
{
    if (!IsCell(cell))
        return kNoCell;
    const int32_t row = int32_t(cell / uint32_t(m_nColumns));
    const int32_t column = int32_t(cell % uint32_t(m_nColumns));
    const bool odd = (row & 1) != 0;
    const int32_t lastRow = m_nRows - 1;
    const int32_t lastColumn = m_nColumns - 1;
    int32_t r = row;
    int32_t c = column;
    switch (direction)
    {
    case 0:
        if (row == lastRow || (odd && column == lastColumn))
            return kNoCell;
        r = row + 1;
        c = odd ? column + 1 : column;
        break;
    case 1:
        if (column == lastColumn)
            return kNoCell;
        c = column + 1;
        break;
    case 2:
        if (row == 0 || (odd && column == lastColumn))
            return kNoCell;
        r = row - 1;
        c = odd ? column + 1 : column;
        break;
    case 3:
        if (row == 0 || (!odd && column == 0))
            return kNoCell;
        r = row - 1;
        c = odd ? column : column - 1;
        break;
    case 4:
        if (column == 0)
            return kNoCell;
        c = column - 1;
        break;
    case 5:
        if (row == lastRow || (!odd && column == 0))
            return kNoCell;
        r = row + 1;
        c = odd ? column : column - 1;
        break;
    default: return kNoCell;
    }
    return uint32_t(r * m_nColumns + c);
}

int CGrid::AreNeighbours(uint32_t a, uint32_t b) const
{
    if (a == kNoCell || b == kNoCell)
        return 0;
    for (int32_t direction = 0; direction < 6; ++direction)
    {
        if (GetNeighbour(a, direction) == b)
            return 1;
    }
    return 0;
}

uint32_t CGrid::FindAround(uint32_t candidate, float x, float y) const
{
    if (CellContainsPoint(candidate, x, y) != 0)
        return candidate;
    for (int32_t direction = 0; direction < 6; ++direction)
    {
        const uint32_t neighbour = GetNeighbour(candidate, direction);
        if (neighbour != kNoCell && CellContainsPoint(neighbour, x, y) != 0)
            return neighbour;
    }
    return kNoCell;
}

uint32_t CGrid::GetCellAtPosition(float x, float y, bool clamp) const
{
    if (!HasCells())
        return kNoCell;
    if (clamp)
    {
        if (x <= m_fOriginX)
            x = m_fOriginX;
        else if (x > m_fOriginX + m_fExtentX)
            x = m_fOriginX + m_fExtentX;
        if (y <= m_fOriginY)
            y = m_fOriginY;
        else if (y > m_fOriginY + m_fExtentY)
            y = m_fOriginY + m_fExtentY;
    }
    const float v = (y - m_fOriginY) / m_fEdge - 0.5f;
    // Far outside the grid (or NaN): no cell, and no float-to-integer conversion out of range below.
    if (!(v < 2.0f * float(m_nRows) + 4.0f))
        return kNoCell;
    int64_t row = 0;
    bool decided = true;
    if (v >= 0.0f)
    {
        const int64_t n = int64_t(v * 2.0f);
        if (n % 3 == 0)
        {
            row = n / 3;
            decided = false;
        }
        else
            row = n / 3 + 1;
    }
    const float u = x - m_fOriginX - ((row & 1) != 0 ? m_fHalfWidth : 0.0f);
    const float columnF = u / (2.0f * m_fHalfWidth);
    if (!(std::fabs(columnF) < float(m_nColumns) + 2.0f))
        return kNoCell;
    const int64_t column = int64_t(columnF);

    // A row or column past the grid's edges names no cell: look only at the nearest cell inside and its
    // neighbours, and answer no cell when none holds the point.
    if (row >= m_nRows || column < 0 || column >= m_nColumns)
    {
        const int64_t r = row < m_nRows ? row : m_nRows - 1;
        const int64_t c = column < 0 ? 0 : (column >= m_nColumns ? m_nColumns - 1 : column);
        return FindAround(uint32_t(r * m_nColumns + c), x, y);
    }
    const uint32_t candidate = uint32_t(row * m_nColumns + column);
    const uint32_t found = FindAround(candidate, x, y);
    if (found != kNoCell || decided)
        return found != kNoCell ? found : candidate;
    // The zigzag band shared with the row above: try the cell above as well.
    const uint32_t second = GetNeighbour(candidate, (column & 1) == 0 ? 5 : 0);
    if (second == kNoCell)
        return kNoCell;
    const uint32_t aboveFound = FindAround(second, x, y);
    return aboveFound != kNoCell ? aboveFound : second;
}

void CGrid::FillDynamicMask(uint8_t byte)
{
    const uint32_t word = uint32_t(byte) * 0x01010101u;
    for (uint32_t& w : m_aMask)
        w = word;
}

void CGrid::SetMasked(uint32_t cell, bool masked)
{
    if (!IsCell(cell))
        return;
    const uint32_t bit = 1u << (cell % 32);
    if (masked)
        m_aMask[cell / 32] |= bit;
    else
        m_aMask[cell / 32] &= ~bit;
}

void CGrid::ApplyPatch(const CHexGridPatch& patch)
{
    if (patch.m_nWidth <= 0 || !IsCell(patch.m_nStartCell))
        return;
    const int64_t startRow = patch.m_nStartCell / uint32_t(m_nColumns);
    const int64_t startColumn = patch.m_nStartCell % uint32_t(m_nColumns);
    int32_t count = patch.m_nCellCount;
    if (!patch.m_aCosts.empty() && int64_t(patch.m_aCosts.size()) < count)
        count = int32_t(patch.m_aCosts.size());
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t value = kCostBlocked;
        if (!patch.m_aCosts.empty())
            value = patch.m_aCosts[size_t(i)] == 0 ? 1 : patch.m_aCosts[size_t(i)];
        // The rectangle is clipped to the grid instead of wrapping into the next row or past the end.
        const int64_t row = startRow + i / patch.m_nWidth;
        const int64_t column = startColumn + i % patch.m_nWidth;
        if (row >= m_nRows || column >= m_nColumns)
            continue;
        uint8_t& target = m_aCosts[size_t(row * m_nColumns + column)];
        if (value == kCostSearchBlocked && target == kCostPlayer)
            continue;
        target = value;
    }
}
