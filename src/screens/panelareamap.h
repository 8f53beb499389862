// CPanelAreaMap (panel 29, layout "areamap"): the older corner map of the area, opened from a main-menu
// entry and closed when the area unloads. It shows the area blueprint's map image scrolled around the player
// in an 88 x 88 window at half scale, an arrow turned to the player's heading, and points for map notes and
// plot givers the player has walked near: it keeps its own record of visited 24 x 24 cells.
#pragma once

#include "base/resref.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <array>
#include <cstdint>

class CPanelAreaMap : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 29;
    static constexpr CGuiRect kWindow{512, 40, 88, 88};
    static constexpr float kScale = 0.5f;
    static constexpr int32_t kMaxPoints = 16;
    static constexpr int32_t kCellSize = 24;
    static constexpr int32_t kCellColumns = 32;
    static constexpr int32_t kCellRows = 21;
    // The distance of the eight positions around the player that count as visited too.
    static constexpr float kReach = 23.0f;

    explicit CPanelAreaMap(CGuiManager* manager);

    void Draw(float frameTime) override;
    void PostDraw(float frameTime) override;

    // Marks the visited cells at the player, scrolls the map and places the arrow and the points (Draw runs
    // it first).
    void UpdateFrame();
    bool IsVisited(int32_t column, int32_t row) const;
    int32_t GetPointCount() const { return m_nPoints; }
    const CGuiImage& GetPoint(int32_t index) const { return m_aPoints[size_t(index)]; }
    const CGuiImage& GetArrow() const { return m_Arrow; }

    CGuiLabel m_LabelMapImage;
    CGuiListBox m_ListBoxPoints;

private:
    // Marks the cell of a map position, clamped to the map first.
    void Visit(float x, float y);
    // A point image centred on a map position when its cell was visited and a point is left.
    void AddPoint(float x, float y);

    CGuiImage m_Arrow;
    std::array<CGuiImage, kMaxPoints> m_aPoints;
    int32_t m_nPoints = 0;
    CResRef m_MapImage;
    int32_t m_nMapWidth = 0;
    int32_t m_nMapHeight = 0;
    uint32_t m_nAreaId = 0xFFFFFFFFu;
    uint32_t m_nPlayerId = 0xFFFFFFFFu;
    std::array<uint32_t, kCellRows> m_aVisited{};
};
