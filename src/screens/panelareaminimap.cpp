/*
 * Shows a window onto an area's map picture, with note and plot-giver icons, a player marker and
 * fog over it. SetArea finds the area's table row and LoadRow sets the map's extent, scale and
 * picture before it builds the icons, which need them. Each Draw then scrolls the map, moves the
 * marker and places the icons, and PostDraw lays the fog and the compass on top. World data comes
 * through IMiniMapWorld, either the game's implementation here or one set from outside. Icon
 * places are kept as fractions of the map, so scrolling needs no new world lookup.
 */
#include "screens/panelareaminimap.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/vectormath.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guidraw.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "objects/objectstorage.h"
#include "platform/crt/crt.h"
#include "world/area.h"
#include "world/waypoint.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace
{
// Columns of the world-map table the minimap reads.
constexpr int32_t kTagColumn = 1;
constexpr int32_t kImageColumn = 2;
constexpr int32_t kLeftColumn = 3;
constexpr int32_t kTopColumn = 4;
constexpr int32_t kRightColumn = 5;
constexpr int32_t kBottomColumn = 6;
constexpr int32_t kScaleColumn = 15;
constexpr int32_t kRotatedColumn = 17;
constexpr int32_t kScrollColumn = 19;
constexpr int32_t kFogOpacityColumn = 20;

const char* const kWaypointIconDefault = "ui_mp_reg";
const char* const kCreatureIcon = "ui_mp_plot";

// An icon keeps an id instead of a pointer because its object may be destroyed between two frames.
// The caller has to test the result for null.
CGameObject* LiveStaticObject(const IMiniMapWorld::Icon& icon)
{
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    CGameObject* object = storage ? storage->GetObjectById(icon.m_nId) : nullptr;
    return object;
}

// Reads the running game through its global services. A missing service or object gives null,
// false or an empty list, so the panel can be built before an area exists.
class CGameMiniMapWorld : public IMiniMapWorld
{
public:
    const C2DA* GetTable() override
    {
        return g_pRules != nullptr ? g_pRules->GetTable(CPanelAreaMiniMap::kWorldMapTable) : nullptr;
    }
    bool GetPlayer(float& x, float& y, float& heading) override
    {
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        CGameObject_Positional* positional = player ? player->GetPositional() : nullptr;
        if (positional == nullptr)
            return false;
        x = positional->GetPosition().x;
        y = positional->GetPosition().y;
        heading = Vector::GetHeading(positional->GetOrientation());
        return true;
    }
    // `words` is handed out as a pointer, not a copy: read it at once and fetch it again at the
    // next use. An area without fog of war returns false and leaves the outputs alone.
    bool GetFogGrid(int32_t& columns, int32_t& rows, const uint32_t*& words) override
    {
        CArea* area = GameObjectServices::GetActiveArea();
        if (area == nullptr || !area->HasFogOfWar())
            return false;
        columns = area->GetFogOfWarWidth();
        rows = area->GetFogOfWarHeight();
        words = area->GetFogOfWarWords().data();
        return true;
    }
    // Reading the bounds also clears them, so a change is reported once and a caller that drops
    // the result loses it. The bounds are inclusive: left == right means one changed column, and
    // right < left means no change.
    bool TakeFogChanges(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override
    {
        CArea* area = GameObjectServices::GetActiveArea();
        if (area == nullptr)
            return false;
        area->GetFogOfWarBounds(left, top, right, bottom);
        area->ClearFogOfWarBounds();
        return right >= left && bottom >= top;
    }
    std::vector<Icon> CollectIcons() override
    {
        std::vector<Icon> icons;
        CObjectStorage* storage = GameObjectServices::GetObjectStorage();
        if (storage == nullptr)
            return icons;
        for (bool waypoint : {true, false})
        {
            const CObjectStorageList* list = storage->GetList(waypoint ? kObjectTypeWaypoint : kObjectTypeCreature);
            // Only the first GetStaticCount() slots are walked, so objects in later slots get no
            // icon.
            const uint32_t count = list ? list->GetStaticCount() : 0;
            for (uint32_t slot = 0; slot < count; ++slot)
            {
                CGameObject* object = list->GetLiveObjectAt(slot);
                CGameObject_Positional* positional = object ? object->GetPositional() : nullptr;
                if (positional == nullptr)
                    continue;
                Icon icon;
                icon.m_nId = object->GetObjectId();
                icon.m_bWaypoint = waypoint;
                icon.m_fX = positional->GetPosition().x;
                icon.m_fY = positional->GetPosition().y;
                // The image stays empty for creatures and for a waypoint that names none;
                // BuildIcons then picks the default picture.
                if (CWaypoint* note = waypoint ? object->AsWaypoint() : nullptr)
                    icon.m_sImage = note->GetMapNoteIcon().CStr();
                icons.push_back(icon);
            }
        }
        return icons;
    }
    // False means the object is gone, and the outputs are then not to be used. True with `visible`
    // false means it still exists but is not to be shown now, for instance a disabled note.
    bool GetIconState(const Icon& icon, float& x, float& y, bool& visible) override
    {
        CGameObject* object = LiveStaticObject(icon);
        CGameObject_Positional* positional = object ? object->GetPositional() : nullptr;
        if (positional == nullptr)
            return false;
        x = positional->GetPosition().x;
        y = positional->GetPosition().y;
        if (icon.m_bWaypoint)
        {
            CWaypoint* waypoint = object->AsWaypoint();
            visible = waypoint != nullptr && waypoint->m_bMapNoteEnabled && waypoint->m_bMapNoteDisplay;
        }
        else
        {
            CCreature* creature = object->AsCreature();
            // Every creature from CollectIcons has an icon, and only this test limits the visible
            // ones to living plot givers. One that becomes a plot giver later therefore appears
            // without a rebuild.
            visible = creature != nullptr && creature->m_bPlotGiver && creature->IsActive() &&
                      !creature->HasStatus(CCreature::kStatusDying) && !creature->HasStatus(CCreature::kStatusDead);
        }
        return true;
    }
};

CGameMiniMapWorld g_GameMiniMapWorld;
IMiniMapWorld* g_pMiniMapWorld = nullptr;

// The single access to the world for the panel code; calling g_GameMiniMapWorld directly would
// bypass a world set with SetMiniMapWorld.
IMiniMapWorld& World()
{
    return g_pMiniMapWorld != nullptr ? *g_pMiniMapWorld : g_GameMiniMapWorld;
}

void StoreModeInOptions(int32_t mode)
{
    if (IGameOptions* options = GameObjectServices::GetOptions())
        options->SetMiniMapMode(mode);
}
} // namespace

// Null brings back the game's own world. The pointer is neither copied nor owned, so the caller
// keeps the object alive for as long as it is set.
void SetMiniMapWorld(IMiniMapWorld* world)
{
    g_pMiniMapWorld = world;
}

CPanelAreaMiniMap::CPanelAreaMiniMap(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("areaminimap");
    LoadControl(&m_LabelMapImage, "LabelMapImage", true);
    LoadControl(&m_LabelCompass, "LabelCompass", true);
    LoadControl(&m_LabelPlayer, "LabelPlayer", true);
    LoadControl(&m_lNorth, "lNorth", true);
    LoadControl(&m_lMapNote, "lMapNote", true);
    m_lMapNote.SetVisible(false);
    EndLoadFromLayout();

    int32_t columns = 0;
    int32_t rows = 0;
    const uint32_t* words = nullptr;
    // Writes the whole grid into a new texture. With no fog grid there is no texture, and PostDraw
    // leaves the fog out.
    if (World().GetFogGrid(columns, rows, words))
        RecreateFogTexture(columns, rows, words);
    // The map picture has to lie under the marker, and under the icons added later.
    SendControlToBack(&m_LabelMapImage);
    const IGameOptions* options = GameObjectServices::GetOptions();
    // Mode 1, the small window, is used when there are no options to read.
    SetMapMode(options ? options->GetMiniMapMode() : 1);
}

CPanelAreaMiniMap::~CPanelAreaMiniMap()
{
    // The panel's control list holds plain pointers to labels owned by m_aIcons. They have to
    // leave the list here, because the members are destroyed before the base class.
    ClearIcons();
}

void CPanelAreaMiniMap::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    CGuiRect north = m_lNorth.GetExtent();
    // Keeps the north mark centred for every width the window takes: a window 100 wide and a mark
    // 16 wide give left = 50 - 8 = 42.
    north.left = rect.width / 2 - north.width / 2;
    m_lNorth.SetExtent(north);
}

void CPanelAreaMiniMap::SetArea(const char* areaTag)
{
    m_sAreaTag = areaTag != nullptr ? areaTag : "";
    const C2DA* table = World().GetTable();
    if (table == nullptr)
        return;
    CQorString tag;
    // The tag is compared without regard to case. The loop goes on after a match, so with
    // duplicate tags the last row is the one that stays. With no match the map is left as it was.
    for (int32_t row = 0; row < table->GetRowCount(); ++row)
    {
        if (table->GetCell(row, kTagColumn, tag) && strcasecmp(tag.CStr(), m_sAreaTag.CStr()) == 0)
            LoadRow(row);
    }
}

void CPanelAreaMiniMap::LoadRow(int32_t row)
{
    const C2DA* table = World().GetTable();
    if (table == nullptr || row < 0 || row >= table->GetRowCount())
    {
        QOR_WARNING("Trying to get the minimap of an area not in the mini map 2da");
        return;
    }
    int32_t right = 0;
    int32_t bottom = 0;
    // World y grows upwards, so the top is the larger value and the height is top minus bottom.
    // With left 10, right 110, top 200, bottom 50 and scale 2, the map covers 100 x 150 units and
    // the label becomes 200 x 300 pixels.
    m_nLeft = table->GetIntOrZero(row, kLeftColumn);
    m_nTop = table->GetIntOrZero(row, kTopColumn);
    table->GetIntByIndex(row, kRightColumn, right);
    table->GetIntByIndex(row, kBottomColumn, bottom);
    const int32_t width = right - m_nLeft;
    const int32_t height = m_nTop - bottom;
    // Reset before the read, so that a cell without a value can't leave the previous area's scale
    // in place. The fog opacity below is handled the same way.
    m_fScale = 0.0f;
    table->GetFloatByIndex(row, kScaleColumn, m_fScale);
    m_bRotated = table->GetIntOrZero(row, kRotatedColumn);
    m_fFogOpacity = 0.0f;
    table->GetFloatByIndex(row, kFogOpacityColumn, m_fFogOpacity);

    // A row without an extent (or a scale that shrinks it to nothing) is no map: its icons could not be
    // placed (they divide by the map's size).
    const int32_t mapWidth = width > 0 && m_fScale > 0.0f ? crt::FloatToInt(float(width) * m_fScale) : 0;
    const int32_t mapHeight = height > 0 && m_fScale > 0.0f ? crt::FloatToInt(float(height) * m_fScale) : 0;
    // ToMap reads the label's size, so this has to come before BuildIcons.
    m_LabelMapImage.SetExtent({0, 0, std::max(mapWidth, 0), std::max(mapHeight, 0)});

    CQorString image;
    table->GetCell(row, kImageColumn, image);
    if (image.IsEmpty() || !HasMap())
    {
        // The cleared picture is what CycleMapMode tests, so the player can't open the window for
        // an area without a map.
        m_LabelMapImage.GetBorder().GetProps().SetFillImage("");
        ClearIcons();
        m_nMapMode = 0;
        SetMapMode(0);
    }
    else
    {
        CGuiBorderProps& props = m_LabelMapImage.GetBorder().GetProps();
        props.m_fFillRotation = m_bRotated != 0 ? 180.0f : 0.0f;
        props.SetFillImage(image.CStr());
        BuildIcons();
        // The window fits the new image, at once.
        ApplyMapMode(m_nMapMode, false);
    }
    m_bScroll = table->GetIntOrZero(row, kScrollColumn);

    int32_t columns = 0;
    int32_t rows = 0;
    const uint32_t* words = nullptr;
    // A texture fits one grid size only. After a failed creation the stored sizes are 0, so a
    // later row load tries again.
    if (World().GetFogGrid(columns, rows, words) && (columns != m_nFogColumns || rows != m_nFogRows))
        RecreateFogTexture(columns, rows, words);
}

// Turns a world position into fractions of the map: u runs from the left edge, v from the bottom
// edge upwards. With left 10, top 200, scale 2 and a 200 x 300 label, w is 100 and h is 150, so
// (60, 125) gives u = 0.5 and v = (125 - 200 + 150) / 150 = 0.5. Scale and label size must not be
// 0.
void CPanelAreaMiniMap::ToMap(float x, float y, float& u, float& v) const
{
    const float w = float(m_LabelMapImage.GetExtent().width) / m_fScale;
    const float h = float(m_LabelMapImage.GetExtent().height) / m_fScale;
    u = (x - float(m_nLeft)) / w;
    v = (y - float(m_nTop) + h) / h;
}

void CPanelAreaMiniMap::ClearIcons()
{
    // One pass over the panel's controls, so that clearing stays proportional to the number of icons
    // however many an area holds (removing them one at a time moves the rest of the list each time).
    if (!m_aIcons.empty())
    {
        std::vector<const CGuiControl*> icons;
        icons.reserve(m_aIcons.size());
        for (const IconRecord& record : m_aIcons)
            icons.push_back(record.m_pLabel.get());
        // std::less gives a total order even for pointers to unrelated objects, which a plain <
        // does not promise. The binary search has to use the same order.
        std::sort(icons.begin(), icons.end(), std::less<>());
        RemoveControlsIf([&icons](const CGuiControl* control)
                         { return std::binary_search(icons.begin(), icons.end(), control, std::less<>()); });
    }
    // Destroys the labels, so it must follow their removal from the panel.
    m_aIcons.clear();
    m_nWaypointIcons = 0;
}

void CPanelAreaMiniMap::BuildIcons()
{
    ClearIcons();
    const CGuiTextProps& text = m_lMapNote.GetText().GetProps();
    // A copy, because its picture is changed for each icon while the hidden m_lMapNote stays the
    // unchanged pattern for all of them.
    CGuiBorderProps border = m_lMapNote.GetBorder().GetProps();
    for (IMiniMapWorld::Icon& icon : World().CollectIcons())
    {
        IconRecord record;
        record.m_pLabel = std::make_unique<CGuiLabel>();
        // The note's look with the icon's own picture, so that each icon loads only its own image.
        border.m_Fill = icon.m_bWaypoint ? (icon.m_sImage.IsEmpty() ? kWaypointIconDefault : icon.m_sImage.CStr())
                                         : kCreatureIcon;
        record.m_pLabel->Initialize(m_lMapNote.GetExtent(), text, border);
        record.m_pLabel->SetVisible(true);
        // The position is read here, and the image name above, before `icon` is moved into the
        // record.
        ToMap(icon.m_fX, icon.m_fY, record.m_fU, record.m_fV);
        if (icon.m_bWaypoint)
            ++m_nWaypointIcons;
        record.m_Icon = std::move(icon);
        // The panel gets a plain pointer while the record keeps the ownership. Moving the record
        // into the vector, or growing the vector, does not move the label itself, so the pointer
        // stays valid.
        AddControl(record.m_pLabel.get());
        m_aIcons.push_back(std::move(record));
    }
    PlaceIcons(m_LabelMapImage.GetExtent());
}

void CPanelAreaMiniMap::PlaceIcons(const CGuiRect& map)
{
    for (IconRecord& record : m_aIcons)
    {
        int32_t x = map.left + crt::FloatToInt(float(map.width) * record.m_fU);
        // v grows upwards and screen y downwards, hence the subtraction. For a 200 x 300 map at
        // (-20, -30), u = v = 0.5 gives x = -20 + 100 = 80 and y = -30 + 300 - 150 = 120.
        int32_t y = map.top + map.height - crt::FloatToInt(float(map.height) * record.m_fV);
        if (m_bRotated != 0)
        {
            // A half turn about the window's centre, to follow the map picture drawn at 180
            // degrees: in a window 100 wide, x = 80 becomes 20.
            x = m_Extent.width - x;
            y = m_Extent.height - y;
        }
        CGuiRect r = record.m_pLabel->GetExtent();
        r.left = x;
        r.top = y;
        record.m_pLabel->SetExtent(r);
    }
}

void CPanelAreaMiniMap::SetMapMode(int32_t mode)
{
    ApplyMapMode(mode, true);
}

// Picks the window's rectangle for a mode, shrinks it to the picture and moves the panel and its
// compass frame there. SetMapMode passes `animate` as true, while LoadRow passes false so that a
// new area's window has its final size at once. Only mode 2 has an animation.
void CPanelAreaMiniMap::ApplyMapMode(int32_t mode, bool animate)
{
    CGuiRect rect{0, 0, 0, 0};
    float duration = 0.0f;
    CGuiRect from = m_Extent;
    switch (mode)
    {
    case 0:
        rect = kHiddenRect;
        break;
    case 1:
        rect = kSmallRect;
        break;
    case 2:
        rect = kLargeRect;
        if (animate)
        {
            duration = kGrowTime;
            // The growth starts at the small rectangle whatever the current extent is, so going
            // straight from hidden to large looks the same as the step from small.
            from = kSmallRect;
        }
        break;
    default:
        break;
    }
    const CGuiRect& image = m_LabelMapImage.GetExtent();
    // A picture narrower than the window keeps the right edge in place: with a window 120 wide and
    // a picture 90 wide, left moves by 30 and the width becomes 90. A low picture only shortens
    // the window, with the top edge unmoved.
    if (image.width < rect.width)
    {
        rect.left += rect.width - image.width;
        rect.width = image.width;
    }
    if (image.height < rect.height)
        rect.height = image.height;
    // Leaves room for the frame: {10, 10, 120, 120} becomes {11, 11, 117, 117}.
    const CGuiRect target{rect.left + 1, rect.top + 1, rect.width - 3, rect.height - 3};

    m_nMapMode = mode;
    GetScheduler().AddExtentMove(from, target, duration, 0.0f, 0);
    // The extent is also set directly, so code that reads it in this frame already finds the final
    // size, or the first size of an animated growth.
    if (duration <= 0.0f)
        SetExtent(target);
    else
        SetExtent(from);

    for (IconRecord& record : m_aIcons)
    {
        if (duration > 0.0f)
            record.m_pLabel->GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.0f, duration, 0.0f, 0);
    }
    const CGuiRect compassFrom{0, 0, from.width, from.height};
    // Relative to the panel: the compass frame stands out one pixel on each side, so a 117-pixel
    // panel gets a frame of 119 starting at -1.
    const CGuiRect compassTo{-1, -1, target.width + 2, target.height + 2};
    m_LabelCompass.GetScheduler().AddExtentMove(compassFrom, compassTo, duration, 0.0f, 0);
    m_LabelCompass.SetExtent(duration > 0.0f ? compassFrom : compassTo);

    SetAlpha(1.0f);
    // Remembered for the next panel, whose constructor reads the mode back. The mode 0 forced by
    // an area without a map is stored as well.
    StoreModeInOptions(mode);
}

void CPanelAreaMiniMap::CycleMapMode()
{
    if (!m_LabelMapImage.GetBorder().GetProps().m_Fill.IsValid())
    {
        SetMapMode(0);
        return;
    }
    // The order is hidden, small, large and hidden again.
    SetMapMode(m_nMapMode == 0 ? 1 : m_nMapMode == 1 ? 2 : 0);
}

void CPanelAreaMiniMap::UpdateFrame()
{
    float px = 0.0f;
    float py = 0.0f;
    float heading = 0.0f;
    World().GetPlayer(px, py, heading);
    const int32_t W = m_Extent.width;
    const int32_t H = m_Extent.height;
    CGuiRect map = m_LabelMapImage.GetExtent();
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    // A scale below 0.5 leaves no whole step to divide by: such a map keeps its place like one that does
    // not scroll.
    const int32_t step = crt::FloatToInt(2.0f * m_fScale);
    if (m_bScroll != 0 && step >= 1)
    {
        // W / step is half the window in world units. With left 10, scale 2, W 100 and the player
        // at 60, step is 4 and x = (10 - 60 + 25) * 2 = -50. The player lies 100 pixels into the
        // picture, so he appears at 50, the middle.
        const int32_t x = crt::FloatToInt((float(m_nLeft) - px + float(W / step)) * m_fScale);
        const int32_t y = crt::FloatToInt((float(H / step) - (float(m_nTop) - py)) * m_fScale);
        int32_t cx = x;
        int32_t cy = y;
        // Stops the map at its edges so that no gap opens beside it: the left edge never goes
        // right of 0, and otherwise the right edge never comes left of W.
        if (cx >= 1)
            cx = 0;
        else if (cx + map.width < W)
            cx = W - map.width;
        if (cy >= 1)
            cy = 0;
        else if (cy + map.height < H)
            cy = H - map.height;
        // The part of the scroll that the edges refused; the marker takes it over. In the example
        // above with the player at 20, x is 30, the map stops at 0 and the offset is -30, so the
        // marker stands at 50 - 30 = 20, which is also (20 - 10) * 2.
        offsetX = cx - x;
        offsetY = cy - y;
        map.left = cx;
        map.top = cy;
    }
    m_LabelMapImage.SetExtent(map);

    CGuiRect marker = m_LabelPlayer.GetExtent();
    // On a map drawn upside down the refused scroll appears in the opposite direction, so its sign
    // is turned.
    const int32_t sign = m_bRotated != 0 ? -1 : 1;
    marker.left = W / 2 + sign * offsetX - marker.width / 2;
    marker.top = H / 2 + sign * offsetY - marker.height / 2;
    // Keeps the whole marker inside the window even when the player is beyond the map's edge.
    marker.left = std::max(0, std::min(marker.left, W - marker.width));
    marker.top = std::max(0, std::min(marker.top, H - marker.height));
    m_LabelPlayer.SetExtent(marker);
    m_LabelPlayer.GetBorder().GetProps().m_fFillRotation = heading + (m_bRotated != 0 ? 180.0f : 0.0f);

    for (IconRecord& record : m_aIcons)
    {
        float x = 0.0f;
        float y = 0.0f;
        bool visible = false;
        if (!World().GetIconState(record.m_Icon, x, y, visible))
        {
            // The record stays until the next BuildIcons, so its label only has to be hidden.
            record.m_pLabel->SetVisible(false);
            continue;
        }
        // Creatures walk, so their fractions are computed again each frame; waypoints keep those
        // from BuildIcons.
        if (!record.m_Icon.m_bWaypoint)
            ToMap(x, y, record.m_fU, record.m_fV);
        record.m_pLabel->SetVisible(visible);
    }
    PlaceIcons(map);
}

void CPanelAreaMiniMap::Draw(float frameTime)
{
    // A hidden map skips the update too, so its icons and marker are brought up to date only when
    // it is shown again.
    if (m_nMapMode == 0)
        return;
    UpdateFrame();
    CGuiPanel::Draw(frameTime);
}

void CPanelAreaMiniMap::PreDraw(float /*frameTime*/)
{
    // Hidden for the panel's own drawing pass, because PostDraw shows and draws them once the fog
    // is down. Drawn in the normal pass they would lie under it.
    m_LabelCompass.SetVisible(false);
    m_lNorth.SetVisible(false);
}

void CPanelAreaMiniMap::PostDraw(float frameTime)
{
    if (m_pFogTexture)
    {
        UpdateFogTexture();
        CGuiQuad quad;
        // Same extent and rotation as the map picture, so each fog cell stays over its piece of
        // the map while it scrolls.
        quad.rect = m_LabelMapImage.GetExtent();
        quad.colour = CGuiColour{0.0f, 0.0f, 0.0f};
        quad.alpha = m_fFogOpacity;
        quad.rotation = m_bRotated != 0 ? 180.0f : 0.0f;
        m_pFogTexture->Draw(quad);
    }
    m_LabelCompass.SetVisible(true);
    m_lNorth.SetVisible(true);
    m_LabelCompass.Draw(frameTime);
    m_lNorth.Draw(frameTime);
}

void CPanelAreaMiniMap::RecreateFogTexture(int32_t columns, int32_t rows, const uint32_t* words)
{
    m_pFogTexture = GetGuiDrawBackend().CreatePixelTexture(columns, rows);
    // A failed creation records 0 x 0, which no real grid matches.
    m_nFogColumns = m_pFogTexture ? columns : 0;
    m_nFogRows = m_pFogTexture ? rows : 0;
    if (!m_pFogTexture || words == nullptr)
        return;
    // Each row starts at a new 32-bit word, so the count is rounded up: 32 columns need 1 word, 33
    // need 2.
    const int32_t perRow = (columns + 31) / 32;
    std::vector<const uint32_t*> lines(size_t(rows), nullptr);
    for (int32_t i = 0; i < rows; ++i)
        lines[size_t(i)] = words + size_t(i) * size_t(perRow);
    m_pFogTexture->WriteBits(lines.data(), 0, 0, columns, rows);
}

void CPanelAreaMiniMap::UpdateFogTexture()
{
    int32_t columns = 0;
    int32_t rows = 0;
    const uint32_t* words = nullptr;
    if (!World().GetFogGrid(columns, rows, words))
        return;
    // Another area's grid: a texture of its own size, so that no cell lands outside it.
    if (columns != m_nFogColumns || rows != m_nFogRows)
    {
        RecreateFogTexture(columns, rows, words);
        int32_t l = 0, t = 0, r = 0, b = 0;
        // The whole grid has just been written, so the pending changes are taken and dropped;
        // otherwise the next frame would write them again.
        World().TakeFogChanges(l, t, r, b);
        return;
    }
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // The texture is tested first, so without one the changes stay pending in the world instead of
    // being taken and lost.
    if (!m_pFogTexture || !World().TakeFogChanges(left, top, right, bottom))
        return;
    const int32_t perRow = (columns + 31) / 32;
    std::vector<const uint32_t*> lines(size_t(rows), nullptr);
    for (int32_t i = 0; i < rows; ++i)
        lines[size_t(i)] = words + size_t(i) * size_t(perRow);
    // The change bounds are inclusive while WriteBits takes an exclusive end, as the full write
    // with `columns` and `rows` shows, hence the + 1.
    m_pFogTexture->WriteBits(lines.data(), left, top, right + 1, bottom + 1);
}
