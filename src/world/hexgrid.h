// CGrid: the hex grid of an area: pointy-topped hexagonal cells laid over the walkable ground, one cost
// byte per cell, which the path finder searches.
//
// Cells are numbered row-major from the origin (the centre of cell 0): index = row × columns + column,
// rows 1.5 edge lengths apart towards +y, every odd row shifted half a cell towards +x. kNoCell (all bits
// set) means no cell. A cost byte 1..252 is the price of stepping in, 253 marks the player's footprint,
// 254 and 255 block. The dynamic mask blocks cells for the running search only (a set bit reads as 254).
//
// Every index a caller or a file hands in is checked against the grid: a cell outside it reads as
// blocked, and lookups of positions outside the grid give kNoCell.
#pragma once

#include "base/vectormath.h"

#include <cstdint>
#include <vector>

// A rectangle of cell costs that a placeable stamps into the grid when it enters one of its states.
// Cell i lies at start cell + (i / width) × grid columns + (i mod width): rows go up from the lower-left.
struct CHexGridPatch
{
    int32_t m_nCellCount = 0;
    int32_t m_nWidth = 0;
    // Empty: the patch blocks every cell it covers.
    std::vector<uint8_t> m_aCosts;
    uint32_t m_nStartCell = 0xFFFFFFFFu;
};

class CGrid
{
public:
    static constexpr uint32_t kNoCell = 0xFFFFFFFFu;
    static constexpr uint8_t kCostHighest = 252;
    static constexpr uint8_t kCostPlayer = 253;
    static constexpr uint8_t kCostSearchBlocked = 254;
    static constexpr uint8_t kCostBlocked = 255;
    // Grids larger than this many cells are refused (a file could otherwise ask for any amount of memory).
    static constexpr int64_t kMaxCells = int64_t(1) << 24;

    // Builds the cells (the data's CGrid constructor): 1 on success. Rows or columns <= 0, or more than
    // kMaxCells cells, return 0 and change nothing. A file cost v below 252 is stored as v + 1.
    int Create(int32_t rows, int32_t columns, float edge, float originX, float originY, const uint8_t* costs);
    // No cells; sizes zero.
    void Clear();
    // Frees the cost bytes and the mask (the sizes stay; call Clear as well to forget them).
    void FreeCells();

    bool HasCells() const { return m_nCellCount > 0; }
    bool IsCell(uint32_t cell) const { return cell < uint32_t(m_nCellCount); }
    int32_t GetRows() const { return m_nRows; }
    int32_t GetColumns() const { return m_nColumns; }
    int32_t GetCellCount() const { return m_nCellCount; }
    float GetEdge() const { return m_fEdge; }

    // |column a - column b| + |row a - row b|.
    uint32_t GetDistanceEstimate(uint32_t a, uint32_t b) const;
    Vector GetCellCenter(uint32_t cell) const;
    // Corners clockwise from the top (0..5); a corner above 5 asserts "Bad Vertex in GetVertexOfCell" and
    // gives the centre.
    Vector GetVertexOfCell(uint32_t cell, int32_t corner) const;
    // 1 when the point lies inside the hexagon (its edges included).
    int CellContainsPoint(uint32_t cell, float x, float y) const;
    // Neighbours clockwise from the upper right (0..5); kNoCell off the grid.
    uint32_t GetNeighbour(uint32_t cell, int32_t direction) const;
    int AreNeighbours(uint32_t a, uint32_t b) const;
    // 254 when the cell's mask bit is set, else its byte; 255 for a cell outside the grid.
    uint8_t GetCellCost(uint32_t cell) const
    {
        if (!IsCell(cell))
            return kCostBlocked;
        return (m_aMask[cell / 32] >> (cell % 32) & 1u) != 0 ? kCostSearchBlocked : m_aCosts[cell];
    }
    // The stored byte (255 outside the grid) and its setter (ignored outside the grid).
    uint8_t GetCellByte(uint32_t cell) const { return IsCell(cell) ? m_aCosts[cell] : kCostBlocked; }
    void SetCellByte(uint32_t cell, uint8_t value)
    {
        if (IsCell(cell))
            m_aCosts[cell] = value;
    }
    // The cell holding the point; with `clamp` the point is first pulled onto the grid's extent.
    uint32_t GetCellAtPosition(float x, float y, bool clamp) const;

    // Writes `byte` into every byte of the mask (0xFF blocks every cell).
    void FillDynamicMask(uint8_t byte);
    bool IsMasked(uint32_t cell) const { return IsCell(cell) && (m_aMask[cell / 32] >> (cell % 32) & 1u) != 0; }
    void SetMasked(uint32_t cell, bool masked);
    // Writes a placeable's patch into the cost bytes; target cells outside the grid are skipped.
    void ApplyPatch(const CHexGridPatch& patch);

    float m_fExtentX = 0.0f;
    float m_fExtentY = 0.0f;

private:
    // The candidate cell and its neighbours (direction order) that contain the point; kNoCell when none.
    uint32_t FindAround(uint32_t candidate, float x, float y) const;

    int32_t m_nRows = 0;
    int32_t m_nColumns = 0;
    int32_t m_nCellCount = 0;
    std::vector<uint8_t> m_aCosts;
    std::vector<uint32_t> m_aMask;
    float m_fEdge = 0.0f;
    float m_fHalfEdge = 0.0f;
    float m_fHalfWidth = 0.0f;
    float m_fOriginX = 0.0f;
    float m_fOriginY = 0.0f;
};
