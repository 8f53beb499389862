/*
 * Keeps a scrolled map around the player, redone on each Draw. UpdateFrame marks visited cells,
 * moves the map label, then derives the arrow's and the points' places from the label's new
 * extent, so that order matters. Area positions are used directly as pixels of the unscaled image,
 * and kScale turns them into screen pixels. The visited record lives in the panel and starts empty
 * with each new one. Points are collected afresh each frame and drawn with the arrow in PostDraw.
 */
#include "screens/panelareamap.h"

#include "base/qordebug.h"
#include "base/vectormath.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/objectstorage.h"
#include "platform/crt/crt.h"
#include "world/area.h"
#include "world/waypoint.h"

#include <algorithm>

namespace
{
constexpr int32_t kPointSize = 16;

// The map note a waypoint shows: enabled, displayed and not empty.
bool ShowsMapNote(CWaypoint& waypoint)
{
    if (!waypoint.m_bMapNoteEnabled || !waypoint.m_bMapNoteDisplay)
        return false;
    CQorString text;
    waypoint.GetMapNoteText(text);
    return waypoint.m_MapNote.m_nStrRef != -1 || !text.IsEmpty();
}
} // namespace

CPanelAreaMap::CPanelAreaMap(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("areamap");
    LoadControl(&m_LabelMapImage, "LabelMapImage", true);
    LoadControl(&m_ListBoxPoints, "ListBoxPoints", true);
    EndLoadFromLayout();

    // Only the ids are kept, not the pointers: UpdateFrame looks the player up again each time, so
    // an object destroyed meanwhile is noticed there.
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    CArea* area = GameObjectServices::GetActiveArea();
    if (player == nullptr)
        QOR_ASSERT("CPanelAreaMap: no player creature");
    else
        m_nPlayerId = player->GetObjectId();
    if (area != nullptr)
    {
        m_nAreaId = area->GetObjectId();
        m_MapImage = area->GetMapImage();
        m_nMapWidth = area->GetMapImageWidth();
        m_nMapHeight = area->GetMapImageHeight();
    }
    // 16 * 0.5 = 8, so the arrow and the points are 8 x 8 pixels on screen.
    const int32_t arrowSize = crt::FloatToInt(kPointSize * kScale);
    m_Arrow.SetImage("maparrow");
    m_Arrow.SetExtent({0, 0, arrowSize, arrowSize});
    for (CGuiImage& point : m_aPoints)
    {
        point.SetImage("mappoint");
        point.SetExtent({0, 0, arrowSize, arrowSize});
    }

    SetExtent(kWindow);
    SetBackgroundImage("");
    // The label takes the whole scaled image, not the window: a 440 x 256 image gives 220 x 128,
    // of which the 88 x 88 window shows a part. Without an area both sizes stay 0.
    m_LabelMapImage.SetExtent({0, 0, crt::FloatToInt(float(m_nMapWidth) * kScale),
                               crt::FloatToInt(float(m_nMapHeight) * kScale)});
    m_ListBoxPoints.SetVisible(false);
    SetFocusControl(&m_ListBoxPoints, 0);
    if (IApplication* app = GameObjectServices::GetApplication())
        app->RequestPause(0, 0);
}

bool CPanelAreaMap::IsVisited(int32_t column, int32_t row) const
{
    // Cells outside the grid count as not visited. The test also keeps the shift below within the
    // 32 bits of a row's word, so kCellColumns can't grow without a wider word type.
    if (column < 0 || column >= kCellColumns || row < 0 || row >= kCellRows)
        return false;
    return (m_aVisited[size_t(row)] >> column) & 1u;
}

void CPanelAreaMap::Visit(float x, float y)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    x = std::clamp(x, 0.0f, float(std::max(m_nMapWidth, 0)));
    y = std::clamp(y, 0.0f, float(std::max(m_nMapHeight, 0)));
    // Position (100, 60) gives column 4, row 2. The grid covers 32 * 24 = 768 by 21 * 24 = 504
    // units; positions beyond that are dropped by the test below. Negative cells can't occur after
    // the clamp.
    const int32_t column = crt::FloatToInt(x) / kCellSize;
    const int32_t row = crt::FloatToInt(y) / kCellSize;
    if (column < kCellColumns && row < kCellRows)
        m_aVisited[size_t(row)] |= 1u << column;
}

void CPanelAreaMap::AddPoint(float x, float y)
{
    // Once 16 points are taken, later ones are left out for this frame.
    if (m_nPoints >= kMaxPoints)
        return;
    if (!IsVisited(crt::FloatToInt(x) / kCellSize, crt::FloatToInt(y) / kCellSize))
        return;
    const CGuiRect& map = m_LabelMapImage.GetExtent();
    // The slot is taken only after both tests, so a rejected point uses none. With the map at (0,
    // 0), position (100, 60) scales to (50, 30) and the 8-pixel image starts at (46, 26).
    CGuiImage& point = m_aPoints[size_t(m_nPoints++)];
    const int32_t size = point.GetExtent().width;
    point.SetExtent({map.left + crt::FloatToInt(x * kScale) - size / 2, map.top + crt::FloatToInt(y * kScale) - size / 2,
                     size, size});
}

void CPanelAreaMap::UpdateFrame()
{
    m_LabelMapImage.GetBorder().GetProps().SetFillImage(m_MapImage.CStr());
    CGameObject* object = GameObjectServices::FindObject(m_nPlayerId);
    CGameObject_Positional* positional = object != nullptr ? object->GetPositional() : nullptr;
    // Without a player nothing moves: the map, the arrow and the points keep the state of the last
    // frame that had one.
    if (positional == nullptr)
        return;
    const float x = positional->GetPosition().x;
    const float y = positional->GetPosition().y;
    const float heading = Vector::GetHeading(positional->GetOrientation());

    Visit(x, y);
    // The reach of 23 is one less than a cell, so a step never jumps over a neighbouring cell.
    // From x = 30 in column 1 the probes fall at 7 and 53, columns 0 and 2. The middle position
    // was marked just above.
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0)
                Visit(x + float(dx) * kReach, y + float(dy) * kReach);

    // The player's scaled position at the window's centre, the map kept over the whole window.
    CGuiRect map = m_LabelMapImage.GetExtent();
    // One value, 44, serves both axes because the window is square.
    const int32_t centre = kWindow.width / 2;
    // With a scaled width of 220 the left edge stays between -132 and 0. A player at x = 100 gives
    // 44 - 50 = -6; at x = 20 the result 34 is cut to 0, and at x = 430 the result -171 is cut to
    // -132.
    map.left = std::max(std::min(centre - crt::FloatToInt(x * kScale), 0), kWindow.width - map.width);
    map.top = std::max(std::min(centre - crt::FloatToInt(y * kScale), 0), kWindow.height - map.height);
    m_LabelMapImage.SetExtent(map);
    m_LabelMapImage.GetBorder().GetProps().m_fFillRotation = heading;

    // A player standing outside the image keeps the arrow on its edge.
    const float cx = std::clamp(x, 0.0f, float(std::max(m_nMapWidth, 0)));
    const float cy = std::clamp(y, 0.0f, float(std::max(m_nMapHeight, 0)));
    const int32_t arrowSize = m_Arrow.GetExtent().width;
    m_Arrow.SetExtent({map.left + crt::FloatToInt(cx * kScale) - arrowSize / 2,
                       map.top + crt::FloatToInt(cy * kScale) - arrowSize / 2, arrowSize, arrowSize});
    m_Arrow.GetProps().m_fRotation = heading;

    m_nPoints = 0;
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    // Waypoints go first, so map notes take the 16 points before plot givers do.
    for (bool waypoint : {true, false})
    {
        const CObjectStorageList* list =
            storage ? storage->GetList(waypoint ? kObjectTypeWaypoint : kObjectTypeCreature) : nullptr;
        const uint32_t count = list ? list->GetSlotCount() : 0;
        for (uint32_t slot = 0; slot < count; ++slot)
        {
            CGameObject* candidate = list->GetLiveObjectAt(slot);
            CGameObject_Positional* at = candidate ? candidate->GetPositional() : nullptr;
            if (at == nullptr)
                continue;
            bool shown = false;
            if (waypoint)
                shown = candidate->AsWaypoint() != nullptr && ShowsMapNote(*candidate->AsWaypoint());
            else if (CCreature* creature = candidate->AsCreature())
                shown = creature->m_bPlotGiver && creature->IsActive() &&
                        !creature->HasStatus(CCreature::kStatusDying) && !creature->HasStatus(CCreature::kStatusDead);
            if (shown)
                AddPoint(at->GetPosition().x, at->GetPosition().y);
        }
    }
}

void CPanelAreaMap::Draw(float frameTime)
{
    // The base draws the map label with the extent set here, so the update has to come first or
    // the map would lag a frame behind.
    UpdateFrame();
    CGuiPanel::Draw(frameTime);
}

void CPanelAreaMap::PostDraw(float frameTime)
{
    // Points and arrow are plain images that were never loaded as controls of the panel, so they
    // are drawn by hand. The arrow comes last to lie over the points.
    for (int32_t i = 0; i < m_nPoints; ++i)
        m_aPoints[size_t(i)].Draw(frameTime);
    m_Arrow.Draw(frameTime);
}
