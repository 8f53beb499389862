// CPanelWorldMap: the world map tab of the in-game tabs (panel 49), and its area markers.
//
// Two views: the area view shows the current area's own map (fitted into 512 x 256) with the player marker
// and the icons of the area's map notes and plot givers; the world view shows the world image with one
// 32 x 32 marker per known area, its picture telling the area's state. A pointer label follows the mouse or
// the pad; the nearest marker or icon is highlighted and named in a tooltip. Travel, allowed only when the
// tabs were opened with a destination, stores the chosen area's tag and runs the travel script.
//
// The rows come from table 20 ("worldmapinfo"): row 0 gives the world image's size in marker units, every
// other row one area. A row without a usable rectangle (zero width or height) is left off the map, so no
// transform ever divides by zero.
#pragma once

#include "gui/guidraw.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "screens/worldmapworld.h"

#include <memory>
#include <vector>

class C2DA;

class CWorldMapAreaButton : public CGuiButton
{
public:
    CGuiRect m_Marker;
    // The area in world units: left, bottom, width and height.
    int32_t m_nLeft = 0;
    int32_t m_nBottom = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    CQorString m_sMapImage;
    int32_t m_nNameStrRef = -1;
    CQorString m_sTag;
    int32_t m_nRow = 0;
    int32_t m_bRotated = 0;
    float m_fFogOpacity = 0.0f;
    // The marker has a picture (its state was 0 to 3).
    bool m_bHasPicture = false;
};

class CPanelWorldMap : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 49;
    static constexpr int32_t kMapWidth = 512;
    static constexpr int32_t kMapHeight = 256;

    explicit CPanelWorldMap(CGuiManager* manager);
    ~CPanelWorldMap() override;

    void SetFocusControl(CGuiControl* control, int32_t playSound) override;
    void Draw(float frameTime) override;
    void PreDraw(float frameTime) override;
    void PostDraw(float frameTime) override;
    void ShowMapDestination(const CQorString& destination) override;

    void SelectAreaByName(const CQorString& name);
    void EnableTravel();
    void SelectArea(int32_t index);
    void PlacePlayerInArea();
    void Toggle();
    // Moves the cursor (relative unless `absolute`) and the pointer label with it.
    void MoveCursor(int32_t x, int32_t y, bool absolute);

    // The hover memories last for the program's run; a new run (and a test) starts them again.
    static void ResetHoverMemories();

    int32_t GetView() const { return m_nView; }
    bool IsTravelAllowed() const { return m_bTravelAllowed != 0; }
    int32_t GetCurrentArea() const { return m_nCurrentArea; }
    int32_t GetSelectedArea() const { return m_nSelectedArea; }
    int32_t GetHoveredIcon() const { return m_nHoveredIcon; }
    int32_t GetAreaCount() const { return int32_t(m_apAreas.size()); }
    CWorldMapAreaButton* GetAreaButton(int32_t index) const;
    int32_t GetIconCount() const { return int32_t(m_apIcons.size()); }
    CGuiLabel* GetIcon(int32_t index) const;
    int32_t GetCursorX() const { return m_nCursorX; }
    int32_t GetCursorY() const { return m_nCursorY; }
    const CGuiRect& GetMapRect() const { return m_MapRect; }
    const CGuiRect& GetAreaMapRect() const { return m_AreaMapRect; }
    float GetPlayerHeading() const { return m_fPlayerHeading; }
    bool IsFogOverlayOn() const { return m_bFogOverlay != 0; }
    IGuiPixelTexture* GetFogTexture() const { return m_pFogTexture.get(); }
    CGuiLabel& GetTooltip() { return m_LabelText; }
    CGuiLabel& GetTitle() { return m_TitleArea; }
    CGuiLabel& GetAreaMapLabel() { return m_LabelAreaMap; }
    CGuiLabel& GetMapImageLabel() { return m_LabelMapImage; }
    CGuiLabel& GetNoMapLabel() { return m_Ltextna; }
    CGuiLabel& GetPlayerMarker() { return m_LabelPlayerArea; }
    CGuiLabel& GetPointerLabel() { return m_LabelPlayer; }
    CGuiLabel& GetSelectLabel() { return m_LabelSelect; }
    CGuiButton& GetLegendButton() { return m_ButtonLegend; }
    CGuiButton& GetToggleButton() { return m_ButtonToggle; }
    CGuiButton& GetBackButton() { return m_ButtonBack; }

    void OnLegend(CGuiControl* control, intptr_t value);
    void OnToggle(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnAreaFocus(CGuiControl* control, intptr_t value);
    void OnButtonVertical(CGuiControl* control, intptr_t value);
    void OnMapVertical(CGuiControl* control, intptr_t value);
    void OnNext(CGuiControl* control, intptr_t value);
    void OnPrevious(CGuiControl* control, intptr_t value);
    void OnAreaPress(CGuiControl* control, intptr_t value);
    void OnPointerMoved(CGuiControl* control, intptr_t value);
    void OnSteerHorizontal(CGuiControl* control, intptr_t value);
    void OnSteerVertical(CGuiControl* control, intptr_t value);
    void OnTravel(CGuiControl* control, intptr_t value);
    void OnCloseRefusal(CGuiControl* control, intptr_t value);

private:
    void BuildAreaButtons();
    void BuildIcons();
    void ComputeAreaMapRect(int32_t index);
    // The icon's point on the area map for a world position (mapped with the current area's rotation).
    void MapPoint(float x, float y, int32_t& px, int32_t& py) const;
    bool IsIconExplored(int32_t index);
    bool IconHidden(int32_t index);
    void ShowAreaView(bool animate);
    void HideAreaView(bool animate);
    void ShowWorldView(bool animate);
    void HideWorldView(bool animate);
    void HighlightArea(int32_t index);
    void HighlightIcon(int32_t index);
    void LayoutTooltip(const CGuiRect& under);
    void SetMapFrames(bool buttonFocused);
    void FocusMap();
    void Steer(int32_t dx, int32_t dy, intptr_t value);
    CWorldMapAreaButton* CurrentArea() const;

    CGuiLabel m_TitleArea;
    CGuiLabel m_LabelMapImage;
    CGuiLabel m_LabelAreaMap;
    CGuiLabel m_LegendLabel;
    CGuiLabel m_LabelPlayer;
    CGuiLabel m_LabelSelect;
    CGuiButton m_ButtonLegend;
    CGuiButton m_ButtonBack;
    CGuiButton m_ButtonToggle;
    CGuiLabel m_LabelText;
    CGuiLabel m_LabelPlayerArea;
    CGuiLabel m_LabelMapNote;
    CGuiLabel m_LabelCloud;
    CGuiLabel m_Llegend;
    CGuiLabel m_Lwor;
    CGuiLabel m_Ltextna;

    std::vector<std::unique_ptr<CWorldMapAreaButton>> m_apAreas;
    std::vector<std::unique_ptr<CGuiLabel>> m_apIcons;
    std::vector<CWorldMapIconInfo> m_aIconInfo;
    std::vector<bool> m_abIconWasVisible;
    bool m_bTextWasVisible = false;

    int32_t m_nView = 1;
    uint8_t m_bTravelAllowed = 0;
    uint8_t m_bPadSteering = 0;
    const C2DA* m_pTable = nullptr;
    int32_t m_nWorldWidth = 0;
    int32_t m_nWorldHeight = 0;
    CGuiRect m_MapRect;
    CGuiRect m_AreaMapRect;
    int32_t m_nCursorX = 0;
    int32_t m_nCursorY = 0;
    int32_t m_bCursorMoved = 1;
    int32_t m_nCurrentArea = -1;
    int32_t m_nSelectedArea = -1;
    int32_t m_nHoveredIcon = -1;
    int32_t m_nWaypointIcons = 0;
    int32_t m_bFogOverlay = 0;
    float m_fPlayerHeading = 0.0f;
    // One texel a fog cell of the area active at creation: unexplored cells opaque.
    std::unique_ptr<IGuiPixelTexture> m_pFogTexture;
    int32_t m_nFogColumns = 0;
    int32_t m_nFogRows = 0;
};
