/*
 * Runs a map screen with two views: the world image with a marker for each listed area, and the
 * current area's map with fog, icons and the player's arrow. The constructor reads the table,
 * builds the markers and icons and leaves the area view showing; Toggle then swaps the views with
 * paired show and hide calls. Pointer and pad input both end in MoveCursor, which sets a flag, and
 * Draw turns the flag into a new highlight. PreDraw and PostDraw work as a pair to put the fog
 * under the icons and the tooltip on top. Pressing a marker in the world view leads through a
 * confirmation box to travel.
 */
#include "screens/panelworldmap.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortlktable.h"
#include "base/tlkformat.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "platform/crt/crt.h"
#include "platform/win32/window.h"
#include "render/guicursor.h"
#include "render/rendersystem.h"
#include "screens/panelingametabs.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace
{
// Columns of "worldmapinfo".
enum WmEWorldMapColumn
{
    kWmColTag = 1,
    kWmColMapImage = 2,
    kWmColLeft = 3,
    kWmColTop = 4,
    kWmColRight = 5,
    kWmColBottom = 6,
    // First of four marker columns in falling order of state: state 3 reads column 7 and state 0
    // reads column 10.
    kWmColMarkerState3 = 7,
    kWmColMarkerX = 11,
    kWmColMarkerY = 12,
    kWmColName = 13,
    kWmColShown = 14,
    kWmColRotated = 17,
    kWmColFogOpacity = 20,
};

constexpr int32_t kWmMarkerSize = 32;
// The marker's 32 plus 4 on each side, which matches the offset of 4 in HighlightArea.
constexpr int32_t kWmSelectSize = 40;
// Hover ranges are squared distances: 900 reaches 30 units from a marker's centre, 700 about 26
// from an icon's.
constexpr int32_t kWmAreaHoverRange = 900;
constexpr int32_t kWmIconHoverRange = 700;
constexpr int32_t kWmSteerStep = 4;
constexpr float kWmAnimated = 0.25f;
// Above this fog opacity the icons on unexplored cells are hidden.
constexpr float kWmFogHidesIcons = 0.95f;

constexpr int32_t kWmStrRefToggleToWorld = 130053;
constexpr int32_t kWmStrRefToggleToArea = 130054;
constexpr int32_t kWmStrRefBackInGame = 115254;
constexpr int32_t kWmHelpLegend = 130041;
constexpr int32_t kWmHelpToggleWorld = 130042;
constexpr int32_t kWmHelpToggleArea = 130043;
constexpr int32_t kWmHelpBack = 88618;
constexpr int32_t kWmHelpMap = 130276;
constexpr int32_t kWmStrRefHereAlready = 123921;
constexpr int32_t kWmStrRefTravelQuestion = 7673;
constexpr int32_t kWmStrRefNoTravel = 8080;

// The hover memories of the two views; they outlive the panel.
int32_t s_nWmAreaHoverMemory = -2;
// An index is the entry last highlighted from the cursor and -1 means that none was in range. -2
// equals no possible result, so the next search in Draw is sure to differ and to be applied.
int32_t s_nWmIconHoverMemory = -2;

int32_t WmIntCell(const C2DA* table, int32_t row, int32_t column)
{
    int32_t value = 0;
    if (table)
        table->GetIntByIndex(row, column, value);
    return value;
}

float WmFloatCell(const C2DA* table, int32_t row, int32_t column)
{
    float value = 0.0f;
    // A failed read is put back to 0, whatever the call left in `value`.
    if (table && !table->GetFloatByIndex(row, column, value))
        value = 0.0f;
    return value;
}

CQorString WmTextCell(const C2DA* table, int32_t row, int32_t column)
{
    CQorString value;
    if (!table || !table->GetCell(row, column, value))
        value = CQorString();
    return value;
}

// The alpha a control shows (its frame's) and setting it at once, as a fade's last step would.
float WmControlAlpha(CGuiControl& control)
{
    if (CGuiButton* button = control.AsButton())
        return button->GetBorder().GetProps().m_fAlpha;
    if (CGuiLabel* label = control.AsLabel())
        return label->GetBorder().GetProps().m_fAlpha;
    // Controls that are neither button nor label count as fully opaque.
    return 1.0f;
}

void WmSetControlAlpha(CGuiControl& control, float alpha)
{
    // Queued fades go first; one left in the scheduler would overwrite the alpha set here on a
    // later frame.
    control.GetScheduler().Purge(CGuiEventScheduler::kAlphas, 1.0e30f);
    if (CGuiButton* button = control.AsButton())
    {
        button->GetBorder().GetProps().m_fAlpha = alpha;
        button->GetText().SetAlpha(alpha);
    }
    else if (CGuiLabel* label = control.AsLabel())
    {
        label->GetBorder().GetProps().m_fAlpha = alpha;
        label->GetText().SetAlpha(alpha);
    }
    // Visibility follows alpha, so code such as FocusMap and OnNext can test IsVisible to learn
    // whether an icon is shown.
    control.SetVisible(alpha > 0.0f);
}

// A fade of `duration` after `delay`; with neither it lands at once.
void WmFadeControl(CGuiControl& control, float from, float to, float step, float duration, float delay = 0.0f)
{
    // A zero duration with a delay is still queued. ShowAreaView uses this to make the icons
    // appear in one step after 0.25 seconds, while the same call without animation has no delay
    // either and lands here.
    if (duration <= 0.0f && delay <= 0.0f)
    {
        WmSetControlAlpha(control, to);
        return;
    }
    // A ramp that starts now shows its first value at once; a delayed one leaves the control as it is.
    if (delay <= 0.0f)
        WmSetControlAlpha(control, from);
    control.GetScheduler().AddAlphaFade(from, to, step, duration, delay, 0);
}

void WmMoveControl(CGuiControl& control, const CGuiRect& from, const CGuiRect& to, float duration)
{
    if (duration <= 0.0f)
    {
        // Without this a move still in the queue would carry the control away from `to` again.
        control.GetScheduler().Purge(CGuiEventScheduler::kExtents, 1.0e30f);
        control.SetExtent(to);
        return;
    }
    control.SetExtent(from);
    control.GetScheduler().AddExtentMove(from, to, duration, 0.0f, 0);
}

void WmCentreOn(CGuiControl& control, int32_t x, int32_t y)
{
    CGuiRect r = control.GetExtent();
    r.left = x - (r.width >> 1);
    r.top = y - (r.height >> 1);
    control.SetExtent(r);
}

int32_t WmCentreX(const CGuiRect& r)
{
    return r.left + r.width / 2;
}

int32_t WmCentreY(const CGuiRect& r)
{
    return r.top + r.height / 2;
}

// The entry whose rectangle's centre lies nearest the cursor, -1 when none is within `range` (a squared
// distance); `rectOf` answers null for an entry that cannot be picked.
template <class RectOf> int32_t WmNearestToCursor(int32_t count, int32_t x, int32_t y, int32_t range, RectOf rectOf)
{
    int32_t best = -1;
    int32_t bestDistance = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const CGuiRect* r = rectOf(i);
        if (!r)
            continue;
        const int32_t dx = WmCentreX(*r) - x;
        const int32_t dy = WmCentreY(*r) - y;
        const int32_t distance = dx * dx + dy * dy;
        // The strict comparison gives a tie to the lower index. `best < 0` lets the first
        // candidate in, since bestDistance means nothing until then.
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    // The range is tested once, on the winner, and a distance equal to it still counts. An offset
    // of 20 by 20 gives 800: near enough for an area marker (900), too far for an icon (700).
    return best >= 0 && bestDistance > range ? -1 : best;
}

CQorString WmTalkText(int32_t strRef)
{
    CQorString text;
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 1, 0);
    return text;
}

CPanelConfirmation* WmOpenConfirmation(CGuiPanelManager* panels)
{
    // Null without a manager, and callers also test the result before they fill in the box.
    return panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
}
} // namespace

// Makes the next search in Draw count as a change in either view, even if it finds the entry that
// was highlighted before.
void CPanelWorldMap::ResetHoverMemories()
{
    s_nWmAreaHoverMemory = -2;
    s_nWmIconHoverMemory = -2;
}

// The order matters here. The table is fetched before BuildAreaButtons, which reads it and sets
// the current area; m_MapRect comes before ComputeAreaMapRect, and that before BuildIcons, because
// MapPoint places icons inside the resulting rectangle. ShowAreaView comes last, as it reveals the
// icons and puts the cursor on the player.
CPanelWorldMap::CPanelWorldMap(CGuiManager* manager) : CGuiPanel(manager)
{
    IWorldMapWorld& world = GetWorldMapWorld();
    CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;

    StartLoadFromLayout("kyv_worldmap");
    LoadControl(&m_TitleArea, "TitleArea", true);
    LoadControl(&m_LabelMapImage, "LabelMapImage", true);
    LoadControl(&m_LabelAreaMap, "LabelAreaMap", true);
    LoadControl(&m_LegendLabel, "LegendLabel", true);
    LoadControl(&m_LabelPlayer, "LabelPlayer", true);
    LoadControl(&m_LabelSelect, "LabelSelect", true);
    LoadControl(&m_ButtonLegend, "ButtonLegend", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    LoadControl(&m_ButtonToggle, "ButtonToggle", true);
    LoadControl(&m_LabelText, "LabelText", true);
    // Drawn by PostDraw over the icons, never by the control pass.
    LoadControl(&m_LabelPlayerArea, "LabelPlayerArea", false);
    LoadControl(&m_LabelMapNote, "LabelMapNote", true);
    LoadControl(&m_LabelCloud, "LabelCloud", true);
    LoadControl(&m_Llegend, "Llegend", true);
    LoadControl(&m_Lwor, "Lwor", true);
    LoadControl(&m_Ltextna, "Ltextna", true);
    m_LabelMapNote.SetVisible(false);
    m_LabelCloud.SetVisible(false);
    m_Ltextna.SetVisible(false);

    for (CGuiButton* button : {&m_ButtonLegend, &m_ButtonToggle, &m_ButtonBack})
    {
        button->SetEventHandler(29, this, &CPanelWorldMap::OnFocus);
        button->SetEventHandler(13, this, &CPanelWorldMap::OnButtonVertical);
        button->SetEventHandler(25, this, &CPanelWorldMap::OnButtonVertical);
    }
    m_ButtonLegend.SetEventHandler(5, this, &CPanelWorldMap::OnLegend);
    m_ButtonLegend.SetEventHandler(41, this, &CPanelWorldMap::OnLegend);

    CWorldMapPlayerInfo player;
    const bool hasPlayer = world.GetPlayer(player);
    IGuiHost* host = GetGuiHost();
    // Either source is enough to count as combat: the player's record, if there is one, or the GUI
    // host.
    const bool inCombat = (hasPlayer && player.m_bInCombat) || (host && host->IsPlayerInCombatMode());
    if (inCombat)
    {
        // The area view only: the toggle stays dim and unbound.
        m_nView = 1;
        WmSetControlAlpha(m_ButtonToggle, 0.3f);
    }
    else
    {
        m_ButtonToggle.SetEventHandler(5, this, &CPanelWorldMap::OnToggle);
        m_ButtonToggle.SetEventHandler(41, this, &CPanelWorldMap::OnToggle);
        m_ButtonToggle.GetText().SetStrRef(m_nView == 1 ? kWmStrRefToggleToWorld : kWmStrRefToggleToArea);
    }
    if (panels && panels->m_bInGame)
        m_ButtonBack.GetText().SetStrRef(kWmStrRefBackInGame);
    auto* tabs = panels ? panels->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs) : nullptr;
    // Closing belongs to the tabs panel, so the Back button and the panel's own events 6 and 37
    // are bound straight to it. Without that panel the button has nothing to call and is dimmed.
    if (tabs)
    {
        m_ButtonBack.SetEventHandler(5, tabs, &CPanelInGameTabs::OnClose);
        m_ButtonBack.SetEventHandler(41, tabs, &CPanelInGameTabs::OnClose);
        AddEventHandler(6, tabs, &CPanelInGameTabs::OnClose);
        AddEventHandler(37, tabs, &CPanelInGameTabs::OnClose);
    }
    else
    {
        WmSetControlAlpha(m_ButtonBack, 0.3f);
    }
    AddEventHandler(33, this, &CPanelWorldMap::OnPointerMoved);
    AddEventHandler(19, this, &CPanelWorldMap::OnSteerHorizontal);
    AddEventHandler(23, this, &CPanelWorldMap::OnSteerHorizontal);
    AddEventHandler(14, this, &CPanelWorldMap::OnSteerVertical);
    AddEventHandler(26, this, &CPanelWorldMap::OnSteerVertical);

    m_pTable = world.GetTable();
    if (world.HasActiveArea())
    {
        int32_t columns = 0;
        int32_t rows = 0;
        const uint32_t* words = world.GetFogGrid(columns, rows);
        if (words && columns > 0 && rows > 0)
            m_pFogTexture = GetGuiDrawBackend().CreatePixelTexture(columns, rows);
        // The texture may be missing, for want of a grid or because creation gave nothing;
        // PostDraw then draws no fog. The size is kept so that PostDraw can compare it with the
        // grid of the moment.
        if (m_pFogTexture)
        {
            m_nFogColumns = columns;
            m_nFogRows = rows;
            // The grid holds one bit per cell, each row filled up to whole 32-bit words. 40
            // columns need (40 + 31) / 32 = 2 words, so row 3 starts at word 6.
            const size_t perRow = size_t(columns + 31) / 32;
            std::vector<const uint32_t*> lines(size_t(rows), nullptr);
            for (int32_t row = 0; row < rows; ++row)
                lines[size_t(row)] = words + size_t(row) * perRow;
            m_pFogTexture->WriteBits(lines.data(), 0, 0, columns, rows);
        }
    }
    BuildAreaButtons();
    EndLoadFromLayout();

    const CGuiRect layout = m_LabelMapImage.GetExtent();
    m_MapRect = {layout.left + (layout.width - kMapWidth) / 2, layout.top + (layout.height - kMapHeight) / 2,
                 kMapWidth, kMapHeight};
    m_LabelMapImage.SetExtent(m_MapRect);
    m_LabelAreaMap.SetExtent(m_MapRect);
    // The map's centre is a fallback: PlacePlayerInArea, called through ShowAreaView below,
    // replaces it with the player's position when there is a player and a current area.
    m_nCursorX = WmCentreX(m_MapRect);
    m_nCursorY = WmCentreY(m_MapRect);

    m_nSelectedArea = m_nCurrentArea;
    // Without any area on the map there is no current area to show: the views stay empty.
    if (m_nCurrentArea >= 0)
    {
        ComputeAreaMapRect(m_nCurrentArea);
        BuildIcons();
        ShowAreaView(false);
    }
    // Runs even without an area, so the world image, the selection frame and any markers start
    // hidden and enlarged, ready for ShowWorldView.
    HideWorldView(false);

    CGuiRect select = m_LabelSelect.GetExtent();
    select.width = select.height = kWmSelectSize;
    m_LabelSelect.SetExtent(select);
    m_LabelSelect.GetBorder().GetProps().m_nDimension = 4;
    // The same position is set again so that the pointer label follows it and the first Draw looks
    // for something to highlight.
    MoveCursor(m_nCursorX, m_nCursorY, true);

    m_LabelMapImage.SetEventHandler(29, this, &CPanelWorldMap::OnFocus);
    m_LabelAreaMap.SetEventHandler(29, this, &CPanelWorldMap::OnFocus);
    SetFocusControl(&m_ButtonBack, 0);
    ShowGuiCursor();
    BringControlToFront(&m_LabelText);
}

// The icons and area buttons are owned by this class, but AddControl was handed their plain
// pointers. Members are destroyed before the base class, so the panel has to drop these pointers
// first or it would be left with dangling ones.
CPanelWorldMap::~CPanelWorldMap()
{
    for (auto& icon : m_apIcons)
        ForgetControl(icon.get());
    for (auto& area : m_apAreas)
        ForgetControl(area.get());
    ForgetControl(&m_LabelPlayerArea);
}

// Gives null for an index outside the list. Callers rely on this, since the current and the
// selected area may be -1.
CWorldMapAreaButton* CPanelWorldMap::GetAreaButton(int32_t index) const
{
    return index >= 0 && index < GetAreaCount() ? m_apAreas[size_t(index)].get() : nullptr;
}

CGuiLabel* CPanelWorldMap::GetIcon(int32_t index) const
{
    return index >= 0 && index < GetIconCount() ? m_apIcons[size_t(index)].get() : nullptr;
}

CWorldMapAreaButton* CPanelWorldMap::CurrentArea() const
{
    return GetAreaButton(m_nCurrentArea);
}

// Makes one button for each usable table row. Skipped rows leave no gap in m_apAreas, so a
// button's index can differ from its row, which is kept in m_nRow. The function reads the label's
// extent as the layout gave it, before the constructor sets it to m_MapRect.
void CPanelWorldMap::BuildAreaButtons()
{
    if (!m_pTable)
    {
        QorWarning(__LINE__, "cworldmap", "worldmapinfo.2DA not loaded.");
        return;
    }
    IWorldMapWorld& world = GetWorldMapWorld();
    const CQorString activeTag = world.GetActiveAreaTag();
    if (m_apAreas.empty())
    {
        // Row 0 describes the world image itself, with its width and height in the right and
        // bottom columns. Areas start at row 1.
        m_nWorldWidth = WmIntCell(m_pTable, 0, kWmColRight);
        m_nWorldHeight = WmIntCell(m_pTable, 0, kWmColBottom);
    }
    const CGuiRect layout = m_LabelMapImage.GetExtent();
    for (int32_t row = 1; row < m_pTable->GetRowCount(); ++row)
    {
        const CQorString tag = WmTextCell(m_pTable, row, kWmColTag);
        const bool isActive = world.HasActiveArea() && strcasecmp(tag.CStr(), activeTag.CStr()) == 0;
        // The active area gets a button even when its row is marked as not shown, so that it can
        // become the current area.
        if (WmIntCell(m_pTable, row, kWmColShown) == 0 && !isActive)
            continue;
        const int32_t left = WmIntCell(m_pTable, row, kWmColLeft);
        const int32_t top = WmIntCell(m_pTable, row, kWmColTop);
        const int32_t right = WmIntCell(m_pTable, row, kWmColRight);
        const int32_t bottom = WmIntCell(m_pTable, row, kWmColBottom);
        // A row without a rectangle cannot be drawn or mapped onto.
        if (right - left == 0 || top - bottom == 0)
            continue;
        // A world image without a size puts every marker at its corner.
        const float fx =
            m_nWorldWidth != 0
                ? float(layout.width) * WmFloatCell(m_pTable, row, kWmColMarkerX) / float(m_nWorldWidth)
                : 0.0f;
        const float fy =
            m_nWorldHeight != 0
                ? float(layout.height) * WmFloatCell(m_pTable, row, kWmColMarkerY) / float(m_nWorldHeight)
                : 0.0f;
        // Scales from image pixels to the label. With a label at 20, 512 wide, and a world image
        // 2048 wide, marker x 1024 gives 512 * 1024 / 2048 = 256, so x is 276 and the 32-wide
        // marker starts at 260.
        const int32_t x = crt::FloatToInt(float(layout.left) + fx);
        const int32_t y = crt::FloatToInt(float(layout.top) + fy);

        auto button = std::make_unique<CWorldMapAreaButton>();
        CWorldMapAreaButton& area = *button;
        area.m_Marker = {x - kWmMarkerSize / 2, y - kWmMarkerSize / 2, kWmMarkerSize, kWmMarkerSize};
        area.m_nLeft = left;
        area.m_nBottom = bottom;
        area.m_nWidth = right - left;
        // World y grows upwards, so the height is top minus bottom and m_nBottom is the origin
        // that positions are measured from.
        area.m_nHeight = top - bottom;
        area.m_sMapImage = WmTextCell(m_pTable, row, kWmColMapImage);
        area.m_nNameStrRef = WmIntCell(m_pTable, row, kWmColName);
        area.m_sTag = tag;
        area.m_nRow = row;
        area.m_bRotated = WmIntCell(m_pTable, row, kWmColRotated);
        area.m_fFogOpacity = WmFloatCell(m_pTable, row, kWmColFogOpacity);
        area.SetExtent(area.m_Marker);
        const uint16_t state = world.GetAreaState(tag);
        // States above 3 have no marker column. Such a button gets no picture here, and
        // m_bHasPicture is what FocusMap, OnNext and OnPrevious check before they stop at an area.
        if (state <= 3)
        {
            const CQorString marker = WmTextCell(m_pTable, row, kWmColMarkerState3 + (3 - state));
            area.GetBorder().GetProps().SetFillImage(marker.CStr());
            area.GetHilightBorder().GetProps().SetFillImage(marker.CStr());
            area.m_bHasPicture = true;
        }
        else
        {
            QorWarning(__LINE__, "cworldmap", "Invalid Area State");
        }
        const int32_t index = GetAreaCount();
        // The id is the position this button takes in m_apAreas below; OnAreaFocus uses it to find
        // the button again.
        area.SetId(index);
        area.SetEventHandler(29, this, &CPanelWorldMap::OnAreaFocus);
        area.SetEventHandler(13, this, &CPanelWorldMap::OnMapVertical);
        area.SetEventHandler(25, this, &CPanelWorldMap::OnMapVertical);
        area.SetEventHandler(18, this, &CPanelWorldMap::OnNext);
        area.SetEventHandler(22, this, &CPanelWorldMap::OnPrevious);
        area.SetEventHandler(5, this, &CPanelWorldMap::OnAreaPress);
        area.SetEventHandler(41, this, &CPanelWorldMap::OnAreaPress);
        AddControl(&area);
        area.SetParent(this);
        // Moving the unique_ptr does not move the button, so the pointer given to AddControl stays
        // valid when the vector grows.
        m_apAreas.push_back(std::move(button));
        if (isActive)
            m_nCurrentArea = index;
    }
    // Without an active area on the map the first listed one stands in, so -1 remains just for an
    // empty list.
    if (m_nCurrentArea < 0 && !m_apAreas.empty())
        m_nCurrentArea = 0;
    // The buttons were added after the layout's labels. The frame is raised over them first and
    // the area map last, so the map ends up above both.
    BringControlToFront(&m_LabelSelect);
    BringControlToFront(&m_LabelAreaMap);
}

// Fits the area into the map frame without distortion: the smaller of the two ratios is used and
// the result is centred. In a frame of 400 by 300, an area of 200 by 100 gives min(2, 3) = 2, so
// it becomes 400 by 200 with 50 free above and below.
void CPanelWorldMap::ComputeAreaMapRect(int32_t index)
{
    const CWorldMapAreaButton* area = GetAreaButton(index);
    if (!area)
        return;
    const float s =
        std::min(float(kMapWidth) / float(area->m_nWidth), float(kMapHeight) / float(area->m_nHeight));
    const int32_t w = crt::FloatToInt(float(area->m_nWidth) * s);
    const int32_t h = crt::FloatToInt(float(area->m_nHeight) * s);
    m_AreaMapRect = {m_MapRect.left + kMapWidth / 2 - w / 2, m_MapRect.top + kMapHeight / 2 - h / 2, w, h};
}

// Turns a world position into a screen position through its fractions of the area's width and
// height. For an area of 100 by 100 at the origin, drawn at left 50, top 40, size 200 by 200, the
// point (25, 25) gives u = v = 0.25 and lands at (100, 190). On a rotated map both fractions
// become 0.75 and it lands at (200, 90). Without a current area the result is the rectangle's
// lower left corner.
void CPanelWorldMap::MapPoint(float x, float y, int32_t& px, int32_t& py) const
{
    const CWorldMapAreaButton* area = CurrentArea();
    float u = 0.0f;
    float v = 0.0f;
    if (area)
    {
        u = (x - float(area->m_nLeft)) / float(area->m_nWidth);
        v = (y - float(area->m_nBottom)) / float(area->m_nHeight);
        if (area->m_bRotated)
        {
            u = 1.0f - u;
            v = 1.0f - v;
        }
    }
    px = m_AreaMapRect.left + crt::FloatToInt(float(m_AreaMapRect.width) * u);
    // Screen y grows downwards, so the height fraction is taken off the bottom edge.
    py = m_AreaMapRect.top + m_AreaMapRect.height - crt::FloatToInt(float(m_AreaMapRect.height) * v);
}

// m_apIcons and m_aIconInfo run in parallel: entry i of one belongs to entry i of the other, and
// IconHidden and HighlightIcon depend on it. The list is read once, so icons do not follow later
// changes in the world.
void CPanelWorldMap::BuildIcons()
{
    IWorldMapWorld& world = GetWorldMapWorld();
    m_aIconInfo = world.CollectIcons();
    m_nWaypointIcons = 0;
    for (const CWorldMapIconInfo& info : m_aIconInfo)
        if (info.m_bWaypoint)
            ++m_nWaypointIcons;
    for (const CWorldMapIconInfo& info : m_aIconInfo)
    {
        auto icon = std::make_unique<CGuiLabel>();
        // The hidden LabelMapNote from the layout is the pattern for each icon, which takes its
        // size and settings from it.
        icon->Initialize(m_LabelMapNote.GetExtent(), m_LabelMapNote);
        // The id is the slot given by the world and need not equal the index in m_apIcons.
        icon->SetId(info.m_nSlot);
        int32_t x = 0;
        int32_t y = 0;
        MapPoint(info.m_fX, info.m_fY, x, y);
        WmCentreOn(*icon, x, y);
        const char* image =
            info.m_bWaypoint ? (info.m_sImage.IsEmpty() ? "ui_mp_reg" : info.m_sImage.CStr()) : "ui_mp_plot";
        icon->GetBorder().GetProps().SetFillImage(image);
        icon->SetEventHandler(29, this, &CPanelWorldMap::OnFocus);
        icon->SetEventHandler(13, this, &CPanelWorldMap::OnMapVertical);
        icon->SetEventHandler(25, this, &CPanelWorldMap::OnMapVertical);
        icon->SetEventHandler(18, this, &CPanelWorldMap::OnNext);
        icon->SetEventHandler(22, this, &CPanelWorldMap::OnPrevious);
        AddControl(icon.get());
        icon->SetParent(this);
        // Icons start hidden; ShowAreaView decides which of them appear.
        WmSetControlAlpha(*icon, 0.0f);
        m_apIcons.push_back(std::move(icon));
    }
    m_abIconWasVisible.assign(m_apIcons.size(), false);
}

bool CPanelWorldMap::IsIconExplored(int32_t index)
{
    // An index without icon data counts as explored, so fog does not hide it.
    if (index < 0 || index >= int32_t(m_aIconInfo.size()))
        return true;
    return GetWorldMapWorld().IsIconExplored(m_aIconInfo[size_t(index)]);
}

bool CPanelWorldMap::IconHidden(int32_t index)
{
    const CWorldMapAreaButton* area = CurrentArea();
    // An icon is held back when its cell is unexplored and the fog is nearly opaque. At a fog
    // opacity of 0.5 it shows through even if unexplored.
    return area && area->m_fFogOpacity > kWmFogHidesIcons && !IsIconExplored(index);
}

// Brings up the current area's map, growing from its marker on the world image to m_AreaMapRect
// when animated. The map and title fade in during the move, while the player's arrow and the icons
// wait until it is over, because they are placed for the final rectangle. It does not set m_nView;
// Toggle does that.
void CPanelWorldMap::ShowAreaView(bool animate)
{
    CWorldMapAreaButton* area = CurrentArea();
    if (!area)
        return;
    const float d = animate ? kWmAnimated : 0.0f;
    m_LabelAreaMap.GetBorder().GetProps().SetFillImage(area->m_sMapImage.CStr());
    m_LabelAreaMap.GetBorder().GetProps().m_fFillRotation = area->m_bRotated ? 180.0f : 0.0f;
    const bool noImage = area->m_sMapImage.IsEmpty();
    m_Ltextna.SetVisible(noImage);
    m_TitleArea.GetText().SetStrRef(area->m_nNameStrRef);
    WmMoveControl(m_LabelAreaMap, area->m_Marker, m_AreaMapRect, d);
    WmFadeControl(m_LabelAreaMap, 0.0f, 1.0f, 0.1f, d);
    WmFadeControl(m_TitleArea, 0.0f, 1.0f, 0.1f, d);
    m_bFogOverlay = 1;
    PlacePlayerInArea();
    m_bCursorMoved = 1;
    WmFadeControl(m_LabelPlayerArea, 1.0f, 1.0f, 1.0f, 0.0f, d);
    for (int32_t i = 0; i < GetIconCount(); ++i)
    {
        // Without a map picture the Ltextna label shows and no icon is revealed, since there is
        // nothing for icons to lie on.
        if (noImage || IconHidden(i))
            continue;
        WmFadeControl(*m_apIcons[size_t(i)], 1.0f, 1.0f, 1.0f, 0.0f, d);
    }
    // OnLegend refuses presses until this fade has reached full alpha.
    WmFadeControl(m_ButtonLegend, 0.3f, 1.0f, 0.05f, d);
    // The three buttons form a closed ring; moving right goes Legend, Toggle, Back and round to
    // Legend. ShowWorldView shortens it to two.
    m_ButtonBack.SetMoveTo(CGuiSelectable::kLeft, &m_ButtonToggle);
    m_ButtonBack.SetMoveTo(CGuiSelectable::kRight, &m_ButtonLegend);
    m_ButtonToggle.SetMoveTo(CGuiSelectable::kLeft, &m_ButtonLegend);
    m_ButtonToggle.SetMoveTo(CGuiSelectable::kRight, &m_ButtonBack);
    m_ButtonLegend.SetMoveTo(CGuiSelectable::kLeft, &m_ButtonBack);
    m_ButtonLegend.SetMoveTo(CGuiSelectable::kRight, &m_ButtonToggle);
}

// Reverses ShowAreaView, with the map shrinking back towards the area's marker. Without a current
// area the move is left out and the fades still run.
void CPanelWorldMap::HideAreaView(bool animate)
{
    CWorldMapAreaButton* area = CurrentArea();
    const float d = animate ? kWmAnimated : 0.0f;
    m_Ltextna.SetVisible(false);
    if (area)
        WmMoveControl(m_LabelAreaMap, m_MapRect, area->m_Marker, d);
    WmFadeControl(m_LabelAreaMap, 1.0f, 0.0f, 0.1f, d);
    WmFadeControl(m_TitleArea, 1.0f, 0.0f, 0.05f, d);
    // The arrow and icons vanish at once. WmSetControlAlpha also drops their queued fades, so a
    // toggle back within the 0.25 seconds of delay cannot make them appear over the world view.
    WmSetControlAlpha(m_LabelPlayerArea, 0.0f);
    for (auto& icon : m_apIcons)
        WmSetControlAlpha(*icon, 0.0f);
}

// Shows the world image and the markers and closes the image in from whatever extent HideWorldView
// left it with. Turning off m_bFogOverlay matters, as PostDraw would otherwise lay the area's fog
// over the world image.
void CPanelWorldMap::ShowWorldView(bool animate)
{
    const float d = animate ? kWmAnimated : 0.0f;
    WmFadeControl(m_LabelMapImage, 0.0f, 1.0f, 0.05f, d);
    WmFadeControl(m_LabelSelect, 0.0f, 1.0f, 0.05f, d);
    for (auto& area : m_apAreas)
        WmFadeControl(*area, 0.0f, 1.0f, 0.1f, d);
    WmMoveControl(m_LabelMapImage, m_LabelMapImage.GetExtent(), m_MapRect, d);
    m_bFogOverlay = 0;
    if (const CWorldMapAreaButton* selected = GetAreaButton(m_nSelectedArea))
    {
        // Puts the cursor on the selected marker, so that the search in the next Draw starts there
        // and not at a position from the area view.
        MoveCursor(WmCentreX(selected->m_Marker), WmCentreY(selected->m_Marker), true);
    }
    m_bCursorMoved = 1;
    WmFadeControl(m_ButtonLegend, 1.0f, 0.3f, 0.05f, d);
    // The legend button is dimmed and refuses presses in this view, so left and right skip it and
    // swap between the other two.
    m_ButtonToggle.SetMoveTo(CGuiSelectable::kLeft, &m_ButtonBack);
    m_ButtonToggle.SetMoveTo(CGuiSelectable::kRight, &m_ButtonBack);
    m_ButtonBack.SetMoveTo(CGuiSelectable::kLeft, &m_ButtonToggle);
    m_ButtonBack.SetMoveTo(CGuiSelectable::kRight, &m_ButtonToggle);
}

// Fades the world image out while it grows to 1920 by 1440, three times a 640 by 480 screen and
// centred on it, which looks like flying into the map. The markers do not grow with it, so they
// fade in a quarter of the time: 0.25 / 4 = 0.0625 seconds.
void CPanelWorldMap::HideWorldView(bool animate)
{
    const float d = animate ? kWmAnimated : 0.0f;
    WmFadeControl(m_LabelMapImage, 1.0f, 0.0f, 0.05f, d);
    WmFadeControl(m_LabelSelect, 1.0f, 0.0f, 0.05f, d);
    for (auto& area : m_apAreas)
        WmFadeControl(*area, 1.0f, 0.0f, 0.1f, d / 4.0f);
    WmMoveControl(m_LabelMapImage, m_LabelMapImage.GetExtent(), {-640, -480, 1920, 1440}, d);
}

// Swaps the views and then records the new one in m_nView. The button's text names the view that
// the next press will bring. The help text is set here because a press leaves the focus where it
// is, so OnFocus would not update it.
void CPanelWorldMap::Toggle()
{
    if (m_nView == 1)
    {
        HideAreaView(true);
        ShowWorldView(true);
        m_nView = 0;
        m_ButtonToggle.GetText().SetStrRef(kWmStrRefToggleToArea);
        if (CGuiPanelManager* panels = PanelsOf(this))
            panels->SetHelpStrRef(kWmHelpToggleWorld);
    }
    else
    {
        ShowAreaView(true);
        HideWorldView(true);
        m_nView = 1;
        m_ButtonToggle.GetText().SetStrRef(kWmStrRefToggleToWorld);
        if (CGuiPanelManager* panels = PanelsOf(this))
            panels->SetHelpStrRef(kWmHelpToggleArea);
    }
}

// Toggle flips whichever view is showing, so this brings up the world view when called from the
// area view. The travel flag is what lets OnAreaPress offer a journey.
void CPanelWorldMap::EnableTravel()
{
    Toggle();
    m_bTravelAllowed = 1;
}

void CPanelWorldMap::ShowMapDestination(const CQorString& destination)
{
    // The selection comes first because ShowWorldView, reached through Toggle, moves the cursor to
    // the selected marker.
    SelectAreaByName(destination);
    EnableTravel();
}

// Compares with area tags, ignoring case, and does not stop at a match, so the last of several
// equal tags ends up selected. An empty or unknown name leaves the selection as it was.
void CPanelWorldMap::SelectAreaByName(const CQorString& name)
{
    if (name.IsEmpty())
        return;
    for (int32_t i = 0; i < GetAreaCount(); ++i)
        if (strcasecmp(m_apAreas[size_t(i)]->m_sTag.CStr(), name.CStr()) == 0)
            HighlightArea(i);
}

void CPanelWorldMap::SelectArea(int32_t index)
{
    // An index out of range becomes -1, which hides the tooltip and keeps the previous selection.
    HighlightArea(index >= 0 && index < GetAreaCount() ? index : -1);
}

// Uses the same mapping as MapPoint for the player's position, and also puts the cursor there, so
// the area view opens with the cursor on the player. Without a table, a player or a current area
// the arrow and cursor stay where they were.
void CPanelWorldMap::PlacePlayerInArea()
{
    if (!m_pTable)
    {
        QorWarning(__LINE__, "cworldmap", "worldmapinfo.2DA not loaded.");
        return;
    }
    CWorldMapPlayerInfo player;
    if (!GetWorldMapWorld().GetPlayer(player))
    {
        QorWarning(__LINE__, "cworldmap", "CPanelWorldMap::PlacePlayerInArea - PlayerCreature is NULL");
        return;
    }
    const CWorldMapAreaButton* area = CurrentArea();
    if (!area)
        return;
    float u = (player.m_fX - float(area->m_nLeft)) / float(area->m_nWidth);
    float v = (player.m_fY - float(area->m_nBottom)) / float(area->m_nHeight);
    if (area->m_bRotated)
    {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    const int32_t x = m_AreaMapRect.left + crt::FloatToInt(float(m_AreaMapRect.width) * u);
    const int32_t y = m_AreaMapRect.top + crt::FloatToInt(float(m_AreaMapRect.height) * (1.0f - v));
    WmCentreOn(m_LabelPlayerArea, x, y);
    WmCentreOn(m_LabelPlayer, x, y);
    m_nCursorX = x;
    m_nCursorY = y;
    // On a map turned by 180 degrees the arrow has to turn with it.
    m_fPlayerHeading = player.m_fHeading + (area->m_bRotated ? 180.0f : 0.0f);
    m_LabelPlayerArea.GetBorder().GetProps().m_fFillRotation = m_fPlayerHeading;
}

// Cursor positions are in the 640 by 480 space of the GUI, not in screen pixels. `absolute`
// replaces the position, otherwise x and y are added to it.
void CPanelWorldMap::MoveCursor(int32_t x, int32_t y, bool absolute)
{
    if (absolute)
    {
        m_nCursorX = x;
        m_nCursorY = y;
    }
    else
    {
        m_nCursorX += x;
        m_nCursorY += y;
    }
    m_bCursorMoved = 1;
    // While the pad steers, the system pointer is taken along: on a screen 1920 wide, x 320
    // becomes 320 * 1920 / 640 = 960. Multiplying before the integer division keeps the precision.
    if (m_bPadSteering)
        SetCursorPos(m_nCursorX * ScreenWidth / 640, m_nCursorY * ScreenHeight / 480);
    CGuiRect r = m_LabelPlayer.GetExtent();
    r.left = m_nCursorX;
    r.top = m_nCursorY;
    m_LabelPlayer.SetExtent(r);
}

// Looks for the nearest marker or icon when the cursor has moved, before the base class draws, so
// that a new highlight shows in the same frame. A cursor at rest does not undo a choice made with
// OnNext or OnPrevious.
void CPanelWorldMap::Draw(float frameTime)
{
    if (m_bCursorMoved)
    {
        m_bCursorMoved = 0;
        if (m_nView == 0)
        {
            const int32_t best = WmNearestToCursor(GetAreaCount(), m_nCursorX, m_nCursorY, kWmAreaHoverRange,
                                                   [this](int32_t i) -> const CGuiRect* {
                                                       const CWorldMapAreaButton& area = *m_apAreas[size_t(i)];
                                                       // State 3 markers are never picked by the pointer.
                                                       if (GetWorldMapWorld().GetAreaState(area.m_sTag) == 3)
                                                           return nullptr;
                                                       return &area.m_Marker;
                                                   });
            // Acts on a change of result, not on each movement. Setting the other view's memory to
            // -2 makes that view highlight afresh after a toggle.
            if (best != s_nWmAreaHoverMemory)
            {
                HighlightArea(best);
                s_nWmAreaHoverMemory = best;
                s_nWmIconHoverMemory = -2;
            }
        }
        else
        {
            const int32_t best = WmNearestToCursor(GetIconCount(), m_nCursorX, m_nCursorY, kWmIconHoverRange,
                                                   [this](int32_t i) { return &m_apIcons[size_t(i)]->GetExtent(); });
            if (best != s_nWmIconHoverMemory)
            {
                HighlightIcon(best);
                s_nWmIconHoverMemory = best;
                s_nWmAreaHoverMemory = -2;
            }
        }
    }
    CGuiPanel::Draw(frameTime);
}

// Moves the tooltip and selection frame to an area and records it as selected. A bad index hides
// the tooltip but keeps frame and selection, so the last area stays selected when the cursor
// leaves the markers.
void CPanelWorldMap::HighlightArea(int32_t index)
{
    const CWorldMapAreaButton* area = GetAreaButton(index);
    if (!area)
    {
        m_LabelText.SetVisible(false);
        return;
    }
    m_LabelText.SetVisible(true);
    m_LabelText.GetText().SetStrRef(area->m_nNameStrRef);
    CGuiRect select = m_LabelSelect.GetExtent();
    // With a marker at 100 to 132 the frame runs from 96 to 136.
    select.left = area->m_Marker.left - 4;
    select.top = area->m_Marker.top - 4;
    select.width = select.height = kWmSelectSize;
    m_LabelSelect.SetExtent(select);
    m_nSelectedArea = index;
    LayoutTooltip(select);
}

void CPanelWorldMap::HighlightIcon(int32_t index)
{
    CGuiLabel* icon = GetIcon(index);
    // An icon under dense fog is treated like no icon, so its text does not give it away.
    // m_nHoveredIcon keeps its last value in both cases.
    if (!icon || IconHidden(index))
    {
        m_LabelText.SetVisible(false);
        return;
    }
    m_LabelText.SetVisible(true);
    m_LabelText.GetText().SetText(GetWorldMapWorld().GetIconText(m_aIconInfo[size_t(index)]));
    m_nHoveredIcon = index;
    LayoutTooltip(icon->GetExtent());
}

// Sizes the tooltip to its text and centres it below `under`. Callers set the text first, since it
// is measured here.
void CPanelWorldMap::LayoutTooltip(const CGuiRect& under)
{
    const int32_t border = m_LabelText.GetBorder().GetProps().GetDimension();
    // The text part is at most 200 wide: a text of 300 with a border of 6 gives 212.
    const int32_t width = std::min(m_LabelText.GetText().GetTextWidth(1), 200) + 2 * border;
    const int32_t height = m_LabelText.GetText().GetTextHeight(width) + 2 * border;
    CGuiRect r{under.left + under.width / 2 - width / 2, under.top + under.height, width, height};
    // Keeps the tooltip between the panel's sides: at a panel width of 640 and a tooltip of 212,
    // left is at most 428. The outer max wins if the tooltip is wider than the panel.
    r.left = std::max(0, std::min(r.left, m_Extent.width - width));
    m_LabelText.SetExtent(r);
}

// The frame round both maps shows where the focus is: "MAINSELECT" while it is in the map, the
// other border while it is on one of the three buttons.
void CPanelWorldMap::SetMapFrames(bool buttonFocused)
{
    for (CGuiLabel* label : {&m_LabelMapImage, &m_LabelAreaMap})
    {
        CGuiBorderProps& props = label->GetBorder().GetProps();
        props.SetEdgeImage(buttonFocused ? "UI_EX_BORDER2" : "MAINSELECT");
        props.SetCornerImage(buttonFocused ? "UI_EX_BORDER1" : "MAINSELECT");
    }
}

void CPanelWorldMap::SetFocusControl(CGuiControl* control, int32_t playSound)
{
    CGuiPanel::SetFocusControl(control, playSound);
    // A null control leaves the map frames as they are.
    if (control)
        SetMapFrames(control == &m_ButtonLegend || control == &m_ButtonToggle || control == &m_ButtonBack);
}

void CPanelWorldMap::OnFocus(CGuiControl* control, intptr_t value)
{
    // Just the value 1 changes the frames and help; other values of this event are ignored.
    if (value != 1 || !control)
        return;
    const bool isButton =
        control == &m_ButtonLegend || control == &m_ButtonToggle || control == &m_ButtonBack;
    SetMapFrames(isButton);
    int32_t help = kWmHelpMap;
    if (control == &m_ButtonLegend)
        help = kWmHelpLegend;
    else if (control == &m_ButtonToggle)
        help = m_nView == 0 ? kWmHelpToggleWorld : kWmHelpToggleArea;
    else if (control == &m_ButtonBack)
        help = kWmHelpBack;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(help);
}

void CPanelWorldMap::OnAreaFocus(CGuiControl* control, intptr_t value)
{
    if (value != 1 || !control)
        return;
    SetMapFrames(false);
    // The id alone is not proof, since icons carry ids as well; the looked-up button has to be the
    // very control that sent the event.
    if (GetAreaButton(control->GetId()) == control)
        m_nSelectedArea = control->GetId();
}

// Moves the focus from the buttons into the map. In the world view it returns to the selected area
// if that has a picture, otherwise to the first that has one; in the area view it does the same
// with the hovered icon and visibility. If nothing qualifies, the focus stays where it is.
void CPanelWorldMap::FocusMap()
{
    if (m_nView == 0)
    {
        int32_t target = -1;
        if (const CWorldMapAreaButton* selected = GetAreaButton(m_nSelectedArea);
            selected && selected->m_bHasPicture)
            target = m_nSelectedArea;
        for (int32_t i = 0; target < 0 && i < GetAreaCount(); ++i)
            if (m_apAreas[size_t(i)]->m_bHasPicture)
                target = i;
        if (target >= 0)
        {
            HighlightArea(target);
            SetFocusControl(m_apAreas[size_t(target)].get(), 1);
        }
        return;
    }
    int32_t target = -1;
    if (CGuiLabel* hovered = GetIcon(m_nHoveredIcon); hovered && hovered->IsVisible())
        target = m_nHoveredIcon;
    for (int32_t i = 0; target < 0 && i < GetIconCount(); ++i)
        if (m_apIcons[size_t(i)]->IsVisible())
            target = i;
    if (target >= 0)
    {
        HighlightIcon(target);
        SetFocusControl(m_apIcons[size_t(target)].get(), 1);
    }
}

void CPanelWorldMap::OnButtonVertical(CGuiControl*, intptr_t value)
{
    // Up and down both lead into the map, and OnMapVertical leads back to the toggle button in the
    // same way.
    if (value == 1 || value == -1)
    {
        FocusMap();
        StopEvent();
    }
}

void CPanelWorldMap::OnMapVertical(CGuiControl*, intptr_t value)
{
    if (value == 1 || value == -1)
    {
        SetFocusControl(&m_ButtonToggle, 1);
        StopEvent();
    }
}

// Steps forward through the visible icons or the areas with a picture, depending on the view, and
// wraps at the end. In the area view just the highlight moves; in the world view the focus moves
// too.
void CPanelWorldMap::OnNext(CGuiControl*, intptr_t value)
{
    if (value != -1)
        return;
    StopEvent();
    if (m_nView == 1)
    {
        const int32_t count = GetIconCount();
        for (int32_t step = 1; step <= count; ++step)
        {
            // With 5 icons and index 4, step 1 gives (4 + 1 + 5) % 5 = 0; with none hovered, -1
            // leads to 0 as well. The last step comes back to the starting icon. With no icons the
            // loop does not run, so there is no division by zero.
            const int32_t i = ((m_nHoveredIcon < 0 ? -1 : m_nHoveredIcon) + step + count) % count;
            if (m_apIcons[size_t(i)]->IsVisible())
            {
                HighlightIcon(i);
                return;
            }
        }
        return;
    }
    const int32_t count = GetAreaCount();
    for (int32_t step = 1; step <= count; ++step)
    {
        const int32_t i = ((m_nSelectedArea < 0 ? -1 : m_nSelectedArea) + step + count) % count;
        if (m_apAreas[size_t(i)]->m_bHasPicture)
        {
            HighlightArea(i);
            SetFocusControl(m_apAreas[size_t(i)].get(), 1);
            return;
        }
    }
}

void CPanelWorldMap::OnPrevious(CGuiControl*, intptr_t value)
{
    if (value != 1)
        return;
    StopEvent();
    if (m_nView == 1)
    {
        const int32_t count = GetIconCount();
        for (int32_t step = 1; step <= count; ++step)
        {
            // With nothing hovered the search starts one past the end, so step 1 gives the last
            // icon.
            const int32_t from = m_nHoveredIcon < 0 ? count : m_nHoveredIcon;
            // In C++ the remainder of a negative number is not positive, hence the second
            // addition: from 0 with 5 icons, (0 - 1) % 5 is -1, plus 5 gives 4.
            const int32_t i = ((from - step) % count + count) % count;
            if (m_apIcons[size_t(i)]->IsVisible())
            {
                HighlightIcon(i);
                return;
            }
        }
        return;
    }
    const int32_t count = GetAreaCount();
    for (int32_t step = 1; step <= count; ++step)
    {
        const int32_t from = m_nSelectedArea < 0 ? count : m_nSelectedArea;
        const int32_t i = ((from - step) % count + count) % count;
        if (m_apAreas[size_t(i)]->m_bHasPicture)
        {
            HighlightArea(i);
            SetFocusControl(m_apAreas[size_t(i)].get(), 1);
            return;
        }
    }
}

void CPanelWorldMap::OnLegend(CGuiControl*, intptr_t value)
{
    // The alpha test refuses the legend while the button is dim or still fading in after a switch
    // to the area view.
    if (!IsGuiPress(value) || m_nView != 1 || WmControlAlpha(m_ButtonLegend) < 1.0f)
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->NewPanel(kPanelMapLegend);
}

void CPanelWorldMap::OnToggle(CGuiControl*, intptr_t value)
{
    if (IsGuiPress(value))
        Toggle();
}

// Acts on m_nSelectedArea, not on the button that sent the event. There are three outcomes: a
// notice when the player is already there, a travel question when travel is enabled and the area's
// state is 0 or 1, and a refusal in all other cases.
void CPanelWorldMap::OnAreaPress(CGuiControl*, intptr_t value)
{
    if (!IsGuiPress(value) || m_nView != 0)
        return;
    const CWorldMapAreaButton* area = GetAreaButton(m_nSelectedArea);
    if (!area)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    IWorldMapWorld& world = GetWorldMapWorld();
    CWorldMapPlayerInfo player;
    if (world.GetPlayer(player) && player.m_sAreaTag == area->m_sTag)
    {
        if (CPanelConfirmation* box = WmOpenConfirmation(panels))
        {
            box->SetMessageStrRef(kWmStrRefHereAlready);
            box->SetSingleButton(1);
        }
        return;
    }
    const uint16_t state = world.GetAreaState(area->m_sTag);
    if (m_bTravelAllowed && state <= 1)
    {
        if (CPanelConfirmation* box = WmOpenConfirmation(panels))
        {
            // The question names the area; a text whose conversions are not one string shows as it stands.
            CQorString question;
            TlkFormat(question, WmTalkText(kWmStrRefTravelQuestion).CStr(), WmTalkText(area->m_nNameStrRef));
            box->SetSingleButton(0);
            box->SetMessageText(question);
            // OK is handled by this panel, so OnTravel deletes the confirmation box itself;
            // OnCloseRefusal does so for the refusal below.
            box->GetOkButton().SetEventHandler(5, this, &CPanelWorldMap::OnTravel);
            box->GetOkButton().SetEventHandler(41, this, &CPanelWorldMap::OnTravel);
        }
        return;
    }
    if (CPanelConfirmation* box = WmOpenConfirmation(panels))
    {
        box->SetMessageStrRef(kWmStrRefNoTravel);
        box->SetSingleButton(1);
        box->GetOkButton().SetEventHandler(5, this, &CPanelWorldMap::OnCloseRefusal);
        box->GetOkButton().SetEventHandler(41, this, &CPanelWorldMap::OnCloseRefusal);
    }
}

void CPanelWorldMap::OnTravel(CGuiControl*, intptr_t)
{
    const CWorldMapAreaButton* area = GetAreaButton(m_nSelectedArea);
    if (!area)
        return;
    // The tag is copied because `area` belongs to this panel, which may go away together with the
    // tabs panel deleted below. After those calls the function uses no member.
    const CQorString tag = area->m_sTag;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        panels->DeletePanel(kPanelInGameTabs);
        panels->DeletePanel(kPanelConfirmation);
    }
    GetWorldMapWorld().Travel(tag);
}

void CPanelWorldMap::OnCloseRefusal(CGuiControl*, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelConfirmation);
}

void CPanelWorldMap::OnPointerMoved(CGuiControl*, intptr_t value)
{
    CGuiMouse* mouse = AsGuiMouse(value);
    // Ignored while the pad steers, because MoveCursor then moves the system pointer itself and
    // the resulting event would set the cursor a second time.
    if (!mouse || m_bPadSteering)
        return;
    MoveCursor(mouse->x, mouse->y, true);
}

// Turns a pad value into a cursor step of 4 units along (dx, dy). Values 1 and 3 go forwards, -1
// and -3 backwards; 2 and -2 end steering, which lets OnPointerMoved work again. Other values do
// nothing.
void CPanelWorldMap::Steer(int32_t dx, int32_t dy, intptr_t value)
{
    if (value == 2 || value == -2)
    {
        m_bPadSteering = 0;
        return;
    }
    int32_t sign = 0;
    if (value == 1 || value == 3)
        sign = 1;
    else if (value == -1 || value == -3)
        sign = -1;
    if (sign == 0)
        return;
    // Set before MoveCursor, which takes the system pointer along just while this flag is on.
    m_bPadSteering = 1;
    MoveCursor(dx * sign * kWmSteerStep, dy * sign * kWmSteerStep, false);
}

void CPanelWorldMap::OnSteerHorizontal(CGuiControl*, intptr_t value)
{
    Steer(1, 0, value);
}

void CPanelWorldMap::OnSteerVertical(CGuiControl*, intptr_t value)
{
    // Up is a positive value and a smaller y.
    Steer(0, -1, value);
}

// Notes which icons are visible, and whether the tooltip is, then hides them so that the normal
// control pass leaves them out. PostDraw has to follow, as it makes them visible again; without it
// they would stay hidden.
void CPanelWorldMap::PreDraw(float)
{
    m_abIconWasVisible.assign(m_apIcons.size(), false);
    for (size_t i = 0; i < m_apIcons.size(); ++i)
    {
        m_abIconWasVisible[i] = m_apIcons[i]->IsVisible();
        m_apIcons[i]->SetVisible(false);
    }
    m_bTextWasVisible = m_LabelText.IsVisible();
    m_LabelText.SetVisible(false);
}

void CPanelWorldMap::PostDraw(float frameTime)
{
    // The fog over the area map's picture, under the icons, while the area view shows and the active area's
    // grid still has the size the texture was made for.
    const CWorldMapAreaButton* area = CurrentArea();
    int32_t columns = 0;
    int32_t rows = 0;
    // The fog's bits were written once, in the constructor. If the grid is gone or its size has
    // changed, they no longer fit the area and no fog is drawn.
    if (m_bFogOverlay && m_pFogTexture && area && GetWorldMapWorld().GetFogGrid(columns, rows) &&
        columns == m_nFogColumns && rows == m_nFogRows)
    {
        CGuiQuad quad;
        quad.rect = m_LabelAreaMap.GetBorder().GetInnerRect();
        quad.colour = CGuiColour{0.0f, 0.0f, 0.0f};
        quad.alpha = area->m_fFogOpacity;
        // Turned together with the map picture, so that each fog cell stays over its own ground.
        quad.rotation = area->m_bRotated ? 180.0f : 0.0f;
        m_pFogTexture->Draw(quad);
    }
    for (size_t i = 0; i < m_apIcons.size(); ++i)
    {
        // Hidden icons stay hidden; the others are made visible again and drawn now, over the fog.
        if (!m_abIconWasVisible[i])
            continue;
        m_apIcons[i]->SetVisible(true);
        m_apIcons[i]->Draw(frameTime);
    }
    // The control pass leaves this label out, so its scheduler has to be run here. While the label
    // is hidden, Update keeps the delayed fade from ShowAreaView going until the arrow appears.
    if (m_LabelPlayerArea.IsVisible())
        m_LabelPlayerArea.Draw(frameTime);
    else
        m_LabelPlayerArea.Update(frameTime);
    // The tooltip comes last, so that neither icons nor the arrow cover it.
    if (m_bTextWasVisible)
    {
        m_LabelText.SetVisible(true);
        m_LabelText.Draw(frameTime);
    }
}
