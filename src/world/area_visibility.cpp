// The area's visibility record: a copy of the current room model's visible-room lists that scripts take
// before preloading rooms into them, and put back afterwards.
#include "world/area.h"

#include "base/qordebug.h"
#include "scene/sceneroom.h"

#include <algorithm>

namespace
{
// This copies the pointers, not the rooms, so rooms appended to the model's list later do not show
// up in the saved one.
std::vector<SceneRoom*> CopyList(const EngineArray<SceneRoom*>& list)
{
    return std::vector<SceneRoom*>(list.data, list.data + list.count);
}

void RefillList(EngineArray<SceneRoom*>& list, const std::vector<SceneRoom*>& rooms)
{
    list.count = 0;
    if (list.Resize(int32_t(rooms.size())))
        std::copy(rooms.begin(), rooms.end(), list.data);
}
} // namespace

int32_t CArea::SaveVisibilityGraph()
{
    // One record exists at a time: a second save before a restore returns 0 and keeps the lists of
    // the first.
    if (m_pVisibilityRecord != nullptr)
        return 0;
    const CRoom* room = GetRoom(m_nRoomIndex);
    SceneRoom* model = room != nullptr ? room->GetSceneRoom() : nullptr;
    if (model == nullptr)
        return 0;
    m_pVisibilityRecord = std::make_unique<CVisibilityRecord>();
    m_pVisibilityRecord->m_aFirst = CopyList(model->visibleRooms);
    m_pVisibilityRecord->m_aSecond = CopyList(model->adjacentRooms);
    m_pVisibilityRecord->m_nRoomIndex = m_nRoomIndex;
    return 1;
}

int32_t CArea::RestoreVisibilityGraph()
{
    if (m_pVisibilityRecord == nullptr)
        return 0;
    // Moving the record out empties the member at once, so the record is used up even if the room
    // turns out to have no model, and a new save can follow.
    const std::unique_ptr<CVisibilityRecord> record = std::move(m_pVisibilityRecord);
    // The room index goes back before the lookup, so the lists return to the room they were taken
    // from even if the current room has changed since.
    m_nRoomIndex = record->m_nRoomIndex;
    const CRoom* room = GetRoom(m_nRoomIndex);
    SceneRoom* model = room != nullptr ? room->GetSceneRoom() : nullptr;
    if (model == nullptr)
        return 0;
    RefillList(model->visibleRooms, record->m_aFirst);
    RefillList(model->adjacentRooms, record->m_aSecond);
    return 1;
}

int32_t CArea::PreloadRoom(const CResRef& name)
{
    if (m_pVisibilityRecord == nullptr)
        QOR_WARNING("CArea::PreloadRoom(): SaveVisibilityGraph() not yet Called! Danger!");
    const CRoom* current = GetRoom(m_nRoomIndex);
    SceneRoom* model = current != nullptr ? current->GetSceneRoom() : nullptr;
    if (model == nullptr)
        return 0;
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
    {
        if (!(room->GetResRef() == name))
            continue;
        // A matching room without a model still gives 1; 0 means no current model or no room of
        // that name.
        if (SceneRoom* preload = room->GetSceneRoom())
            model->visibleRooms.AppendUnique(preload);
        return 1;
    }
    return 0;
}
