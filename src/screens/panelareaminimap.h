// CPanelAreaMiniMap: the minimap (panel 30, layout "areaminimap"), a window in the top-right corner of the
// screen in one of three sizes (0 hidden, 1 small, 2 large) that the player cycles with the map button.
//
// It shows the area's map image from the world-map table (rules table 20) scrolled so that the player stays
// in the middle, a player marker turned to the player's facing, icons for the waypoints' map notes and for
// plot-giver creatures, and the fog of war still hiding what the player has not explored. The mode is kept
// in the options so that it survives areas and games. What it reads of the game goes through
// IMiniMapWorld, so that tests can give it a world of their own.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class C2DA;
class IGuiPixelTexture;

// The game as the minimap sees it.
class IMiniMapWorld
{
public:
    struct Icon
    {
        uint32_t m_nId = 0;
        bool m_bWaypoint = false;
        float m_fX = 0.0f;
        float m_fY = 0.0f;
        CQorString m_sImage;
    };
    virtual ~IMiniMapWorld() = default;
    virtual const C2DA* GetTable() = 0;
    // The player's position and heading (degrees); false without a player.
    virtual bool GetPlayer(float& x, float& y, float& heading) = 0;
    // The active area's fog grid: cells across and down, and its words (ceil(columns / 32) a row, a set bit
    // explored); false without an area or a grid.
    virtual bool GetFogGrid(int32_t& columns, int32_t& rows, const uint32_t*& words) = 0;
    // The cells explored since the last call (inclusive; false when none), and forgets them.
    virtual bool TakeFogChanges(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) = 0;
    // The waypoints, then the creatures, of the registry's static slots, in slot order.
    virtual std::vector<Icon> CollectIcons() = 0;
    // The object's present position and whether its icon shows (a map note enabled and displayed; a plot
    // giver that is active, neither dying nor dead); false when the object is gone.
    virtual bool GetIconState(const Icon& icon, float& x, float& y, bool& visible) = 0;
};

// The game's own world; null restores it.
void SetMiniMapWorld(IMiniMapWorld* world);

class CPanelAreaMiniMap : public CGuiPanel
{
public:
    static constexpr int32_t kWorldMapTable = 20;
    // The mode rectangles and the time the step into the large one takes.
    static constexpr CGuiRect kHiddenRect{-1, -1, 1, 1};
    static constexpr CGuiRect kSmallRect{512, 8, 120, 120};
    static constexpr CGuiRect kLargeRect{432, 8, 200, 200};
    static constexpr float kGrowTime = 0.25f;

    explicit CPanelAreaMiniMap(CGuiManager* manager);
    ~CPanelAreaMiniMap() override;

    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void PreDraw(float frameTime) override;
    void PostDraw(float frameTime) override;
    // Copies the newly explored cells into the fog texture and forgets them; a grid of another size (a new
    // area) gets a new texture first, filled whole.
    virtual void UpdateFogTexture();

    // Loads every row of the table whose tag equals the area's, ignoring case.
    void SetArea(const char* areaTag);
    const CQorString& GetArea() const { return m_sAreaTag; }
    void SetMapMode(int32_t mode);
    int32_t GetMapMode() const { return m_nMapMode; }
    // Without a map image to hidden; otherwise hidden -> small -> large (growing) -> hidden.
    void CycleMapMode();

    // The scrolling and placing each frame does before drawing (also run by Draw).
    void UpdateFrame();

    struct IconRecord
    {
        IMiniMapWorld::Icon m_Icon;
        float m_fU = 0.0f;
        float m_fV = 0.0f;
        std::unique_ptr<CGuiLabel> m_pLabel;
    };
    const std::vector<IconRecord>& GetIcons() const { return m_aIcons; }
    int32_t GetWaypointIconCount() const { return m_nWaypointIcons; }
    IGuiPixelTexture* GetFogTexture() const { return m_pFogTexture.get(); }
    float GetScale() const { return m_fScale; }
    int32_t GetScrollFlag() const { return m_bScroll; }
    int32_t IsRotated() const { return m_bRotated; }

    CGuiLabel m_LabelMapImage;
    CGuiLabel m_LabelCompass;
    CGuiLabel m_LabelPlayer;
    CGuiLabel m_lNorth;
    CGuiLabel m_lMapNote;

private:
    void LoadRow(int32_t row);
    // The mode's window; the step into the large size grows when animated.
    void ApplyMapMode(int32_t mode, bool animate);
    void BuildIcons();
    void ClearIcons();
    void PlaceIcons(const CGuiRect& map);
    void RecreateFogTexture(int32_t columns, int32_t rows, const uint32_t* words);
    // The icon's u and v on the map from a world position.
    void ToMap(float x, float y, float& u, float& v) const;
    bool HasMap() const { return m_LabelMapImage.GetExtent().width > 0 && m_LabelMapImage.GetExtent().height > 0; }

    CQorString m_sAreaTag;
    int32_t m_nMapMode = 0;
    int32_t m_nLeft = 0;
    int32_t m_nTop = 0;
    float m_fScale = 2.5f;
    float m_fFogOpacity = 1.0f;
    int32_t m_bRotated = 0;
    int32_t m_bScroll = 1;
    std::vector<IconRecord> m_aIcons;
    int32_t m_nWaypointIcons = 0;
    std::unique_ptr<IGuiPixelTexture> m_pFogTexture;
    int32_t m_nFogColumns = 0;
    int32_t m_nFogRows = 0;
};
