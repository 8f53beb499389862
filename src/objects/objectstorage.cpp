// The object registry: lookups, slot allocation, iteration and the per-frame walks over the pools. Building
// the pools and the area saves live with the factory (app/objectfactory.cpp).
#include "objects/objectstorage.h"

#include "base/qordebug.h"
#include "objects/gameobject.h"

#include <algorithm>
#include <initializer_list>

// Resolves ids to objects and hands out slots in pools whose objects stay in place while their ids
// change. CObjectStorage picks the pool by the type in the id and passes the work to
// CObjectStorageList, which turns the index into a slot and compares generations. Deleting sets a
// bit in the object's id, and AllocateDynamicSlot looks for that bit, gives the object the next
// generation and so makes older ids stale. The pools must have been built by Allocate before they
// hold anything; an empty pool answers lookups with a range status. The frame walks go over slots
// and test whether an object is active.
static_assert(kInvalidObjectId == OBJECT_INVALID);
// The registry's type constants and the OBJECT_TYPE_ ones are separate definitions of the same
// numbers. If one drifted, ids built with one set would select the wrong pool under the other, so
// the build stops instead.
static_assert(kObjectTypeCreature == OBJECT_TYPE_CREATURE && kObjectTypeTrigger == OBJECT_TYPE_TRIGGER &&
              kObjectTypePlayerCreature == OBJECT_TYPE_PLAYER_CREATURE &&
              kObjectTypeArea == OBJECT_TYPE_AREA && kObjectTypeProjectile == OBJECT_TYPE_PROJECTILE &&
              kObjectTypePlaceable == OBJECT_TYPE_PLACEABLE && kObjectTypeWaypoint == OBJECT_TYPE_WAYPOINT &&
              kObjectTypeSoundObject == OBJECT_TYPE_SOUND_OBJECT && kObjectTypeCrowd == OBJECT_TYPE_CROWD &&
              kObjectTypeStore == OBJECT_TYPE_STORE &&
              kObjectTypeCameraWaypoint == OBJECT_TYPE_CAMERA_WAYPOINT);

namespace
{
// An empty slot counts as not live, so callers need no null test first.
bool IsLive(const CGameObject* object)
{
    return object != nullptr && !CObjectId::IsDeleted(object->GetObjectId());
}

// The pool types whose objects can be deleted and created during play.
bool IsAreaObjectType(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeCreature:
    case kObjectTypeTrigger:
    case kObjectTypeProjectile:
    case kObjectTypePlaceable:
    case kObjectTypeWaypoint:
    case kObjectTypeSoundObject:
    case kObjectTypeCrowd:
    case kObjectTypeStore:
    case kObjectTypeCameraWaypoint:
        return true;
    // The player, the area and unknown types end here. AllocateDynamicSlot uses GetList's result
    // without a null test, so a type added above also needs a pool in GetList.
    default:
        return false;
    }
}
} // namespace

// ---- CObjectStorageList ----------------------------------------------------------------------------------

CObjectStorageList::~CObjectStorageList()
{
    Free();
}

void CObjectStorageList::Free()
{
    // Detach the array first: an object's destructor may still walk the registry.
    std::vector<CGameObject*> objects;
    // After the swap and with both counts at 0, a lookup made by a destructor gets a range status
    // instead of a pointer to an object already deleted.
    objects.swap(m_aObjects);
    m_nStaticCount = 0;
    m_nDynamicCount = 0;
    m_aAgeStamps.clear();
    m_aAgeStamps.shrink_to_fit();
    m_aScratchIds.clear();
    m_aScratchIds.shrink_to_fit();
    for (CGameObject* object : objects)
        delete object;
}

uint8_t CObjectStorageList::LookupId(uint32_t id, CGameObject** ppObject) const
{
    *ppObject = nullptr;
    const uint32_t type = CObjectId::GetType(id);
    const bool isStatic = CObjectId::IsStatic(id);
    uint32_t index = 0;
    // An area id keeps index 0 whatever its index field says, which is how it reaches the first
    // slot.
    if (type != kObjectTypeArea)
        index = CObjectId::GetIndex(id);
    // With 5 static and 8 dynamic slots, dynamic index 2 becomes slot 7, and index 8 becomes 13,
    // which the range check below rejects.
    if (!isStatic)
        index += m_nStaticCount;
    if (isStatic && index >= m_nStaticCount)
        return OBJECT_LOOKUP_STATIC_RANGE;
    if (!isStatic && index >= m_nStaticCount + m_nDynamicCount)
        return OBJECT_LOOKUP_DYNAMIC_RANGE;
    // The range checks come first, so an id that is both out of range and marked deleted reports
    // the range. This test looks at the id given; the object's own id is tested further down.
    if (CObjectId::IsDeleted(id))
        return OBJECT_LOOKUP_DELETED;
    CGameObject* object = m_aObjects[index];
    if (object == nullptr)
        return OBJECT_LOOKUP_STALE;
    // Deliberately stricter than the plain slot lookup: an id held from before its object was deleted or
    // its slot handed out again names no object, instead of whatever occupies the slot now. Area ids are
    // exempt: every spelling of an area id reaches the loaded area.
    if (type != kObjectTypeArea)
    {
        // If the caller holds generation 2 and the slot was handed out again as generation 3, the
        // answer is stale. The same holds for an object deleted since, whose generation still
        // matches but whose own id has the deleted bit.
        const uint32_t own = object->GetObjectId();
        if (CObjectId::IsDeleted(own) || CObjectId::GetGeneration(own) != CObjectId::GetGeneration(id))
            return OBJECT_LOOKUP_STALE;
    }
    *ppObject = object;
    return OBJECT_LOOKUP_FOUND;
}

CGameObject* CObjectStorageList::AllocateDynamicSlot()
{
    if (m_nDynamicCount == 0)
    {
        QOR_WARNING("m_nDynamicList size == 0 on a CObjectStorageList.  Returning NULL");
        return nullptr;
    }
    const uint32_t first = m_nStaticCount;
    const uint32_t end = m_nStaticCount + m_nDynamicCount;

    uint32_t slot = end;
    // The search starts behind the static slots, so a deleted static object's slot is not reused
    // here. Empty slots are passed over.
    for (uint32_t i = first; i < end; ++i)
    {
        if (m_aObjects[i] != nullptr && CObjectId::IsDeleted(m_aObjects[i]->GetObjectId()))
        {
            slot = i;
            break;
        }
    }
    if (slot == end)
    {
        // No free slot: recycle the one handed out longest ago, although it is still live.
        slot = first;
        for (uint32_t i = first + 1; i < end; ++i)
        {
            // The strict comparison lets the lowest slot win a tie: stamps 4, 2, 2 pick the second
            // slot. Ties are normal after RemoveAll, which sets the stamps to 0.
            if (m_aAgeStamps[i] < m_aAgeStamps[slot])
                slot = i;
        }
    }

    // Stamped before the counter moves on, so a larger stamp means a later hand-out.
    m_aAgeStamps[slot] = m_nAgeCounter;
    if (m_nAgeCounter == 0xFFFFFFFFu)
    {
        // Renormalise so the counter can go on while the stamps keep their order.
        uint32_t smallest = 0xFFFFFFFFu;
        uint32_t largest = 0;
        for (uint32_t i = first; i < end; ++i)
        {
            smallest = std::min(smallest, m_aAgeStamps[i]);
            largest = std::max(largest, m_aAgeStamps[i]);
        }
        // The slot just stamped holds 0xFFFFFFFF, so that is the largest. If the smallest is 10,
        // the base is 0x80000000: stamps up to the base become 0, 0x80000005 becomes 5, and the
        // counter goes on from 0x7FFFFFFF. If all stamps lie in the upper half, the smallest
        // itself is the base and their differences are kept exactly.
        const uint32_t base = smallest < 0x80000000u ? 0x80000000u : smallest;
        for (uint32_t i = first; i < end; ++i)
            m_aAgeStamps[i] = m_aAgeStamps[i] > base ? m_aAgeStamps[i] - base : 0;
        m_nAgeCounter = largest - base;
    }
    ++m_nAgeCounter;

    CGameObject* object = m_aObjects[slot];
    // An empty slot can still be chosen by age when no slot is free; the stamp is spent and the
    // caller gets null.
    if (object == nullptr)
        return nullptr;
    // The new id keeps the type and the area index; the generation moves on from the current one.
    const uint32_t current = object->GetObjectId();
    const uint32_t areaIndex = current == kInvalidObjectId ? 0 : CObjectId::GetAreaIndex(current);
    // A slot fresh from Allocate has generation 1, so its first hand-out gets 2. The id is worked
    // out before Remove and Init run, so it builds on the id the slot had until now.
    const uint32_t generation = (CObjectId::IsStatic(current) ? 0 : CObjectId::GetGeneration(current)) + 1;
    const uint32_t id = CObjectId::Make(areaIndex, m_nType, slot - m_nStaticCount, false, false, generation);
    // Remove comes before Init because the object may still be live when it is recycled. The new
    // id is set last, with the deleted bit clear, and that makes the object live.
    object->Remove();
    object->Init();
    object->SetObjectId(id);
    return object;
}

CGameObject* CObjectStorageList::GetFirstLiveObject(uint32_t& cursor) const
{
    cursor = 0;
    return GetNextLiveObject(cursor);
}

CGameObject* CObjectStorageList::GetNextLiveObject(uint32_t& cursor) const
{
    const uint32_t end = GetSlotCount();
    while (cursor < end)
    {
        CGameObject* object = m_aObjects[cursor];
        // The cursor is not moved, so further calls also return null and live objects behind an
        // empty slot are not reached.
        if (object == nullptr)
            return nullptr;
        // Moved on before returning, so the next call starts behind this object. The caller may
        // delete the object in between, since it stays in its slot.
        ++cursor;
        if (IsLive(object))
            return object;
    }
    return nullptr;
}

CGameObject* CObjectStorageList::GetObjectByIndex(uint32_t index, bool isStatic) const
{
    if (isStatic && index < m_nStaticCount)
        return m_aObjects[index];
    // With 3 static and 8 dynamic slots, a static request for index 4 lands here and returns slot
    // 7, so a caller that needs a static object must check the count itself.
    if (index < m_nDynamicCount)
        return m_aObjects[m_nStaticCount + index];
    return nullptr;
}

CGameObject* CObjectStorageList::GetSlotObject(uint32_t index) const
{
    return index < GetSlotCount() ? m_aObjects[index] : nullptr;
}

CGameObject* CObjectStorageList::GetLiveObjectAt(uint32_t index) const
{
    CGameObject* object = GetSlotObject(index);
    return IsLive(object) ? object : nullptr;
}

void CObjectStorageList::RemoveAll()
{
    const uint32_t end = GetSlotCount();
    for (uint32_t slot = 0; slot < end; ++slot)
    {
        // The ids are not changed here, and the age counter keeps its value.
        if (m_aObjects[slot] != nullptr)
            m_aObjects[slot]->Remove();
        m_aAgeStamps[slot] = 0;
    }
}

// ---- CObjectStorage --------------------------------------------------------------------------------------

CObjectStorage::CObjectStorage(ICampaign* campaign) : m_pCampaign(campaign)
{
}

// Members are destroyed in reverse order, so the camera waypoint pool goes first and the player
// pool last. The campaign is a plain pointer and is not deleted.
CObjectStorage::~CObjectStorage() = default;

CObjectStorageList* CObjectStorage::GetList(uint32_t type)
{
    // Casting const away is valid because this overload runs on a non-const registry; the type
    // table is thus kept in one place.
    return const_cast<CObjectStorageList*>(static_cast<const CObjectStorage*>(this)->GetList(type));
}

const CObjectStorageList* CObjectStorage::GetList(uint32_t type) const
{
    switch (type)
    {
    case kObjectTypeCreature:
        return &m_CreatureList;
    case kObjectTypeTrigger:
        return &m_TriggerList;
    case kObjectTypePlayerCreature:
        return &m_PlayerList;
    case kObjectTypeArea:
        return &m_AreaList;
    case kObjectTypeProjectile:
        return &m_ProjectileList;
    case kObjectTypePlaceable:
        return &m_PlaceableList;
    case kObjectTypeWaypoint:
        return &m_WaypointList;
    case kObjectTypeSoundObject:
        return &m_SoundList;
    case kObjectTypeCrowd:
        return &m_CrowdList;
    case kObjectTypeStore:
        return &m_StoreList;
    case kObjectTypeCameraWaypoint:
        return &m_CameraWaypointList;
    // LookupObject relies on null here to report an unknown type, and the other queries by type
    // turn it into null or 0.
    default:
        return nullptr;
    }
}

uint8_t CObjectStorage::LookupObject(uint32_t id, CGameObject** ppObject) const
{
    *ppObject = nullptr;
    const CObjectStorageList* list = GetList(CObjectId::GetType(id));
    if (list == nullptr)
        return OBJECT_LOOKUP_UNKNOWN_TYPE;
    return list->LookupId(id, ppObject);
}

CGameObject* CObjectStorage::GetObjectById(uint32_t id) const
{
    CGameObject* object = nullptr;
    return LookupObject(id, &object) == OBJECT_LOOKUP_FOUND ? object : nullptr;
}

CCreature* CObjectStorage::GetCreatureById(uint32_t id) const
{
    CGameObject* object = GetObjectById(id);
    return object != nullptr ? object->AsCreature() : nullptr;
}

uint8_t CObjectStorage::DeleteObject(uint32_t id)
{
    // Refused by type before any lookup, so even a stale player id gives this status.
    if (!IsAreaObjectType(CObjectId::GetType(id)))
        return OBJECT_DELETE_REFUSED;
    CGameObject* object = nullptr;
    const uint8_t status = LookupObject(id, &object);
    if (status != OBJECT_LOOKUP_FOUND)
        return status;
    // Runs while the id is still clear of the deleted bit, so code called from Deactivate can
    // still resolve the object.
    object->Deactivate(0);
    uint32_t own = object->GetObjectId();
    // Just the bit changes; the generation stays, so the next hand-out can count on from it. A
    // second delete with the same id then returns the stale status.
    CObjectId::SetDeleted(own, true);
    object->SetObjectId(own);
    return OBJECT_LOOKUP_FOUND;
}

CGameObject* CObjectStorage::AllocateDynamicSlot(uint32_t /*areaIndex*/, uint32_t type)
{
    if (!IsAreaObjectType(type))
        return nullptr;
    return GetList(type)->AllocateDynamicSlot();
}

CGameObject* CObjectStorage::GetFirstObjectOfType(uint32_t type, uint32_t& cursor) const
{
    cursor = 0;
    return GetNextObjectOfType(type, cursor);
}

CGameObject* CObjectStorage::GetNextObjectOfType(uint32_t type, uint32_t& cursor) const
{
    const CObjectStorageList* list = GetList(type);
    return list != nullptr ? list->GetNextLiveObject(cursor) : nullptr;
}

CGameObject* CObjectStorage::GetObjectByIndex(uint32_t type, uint32_t index, bool isStatic) const
{
    const CObjectStorageList* list = GetList(type);
    return list != nullptr ? list->GetObjectByIndex(index, isStatic) : nullptr;
}

CGameObject* CObjectStorage::GetSlotObject(uint32_t type, uint32_t index) const
{
    const CObjectStorageList* list = GetList(type);
    return list != nullptr ? list->GetSlotObject(index) : nullptr;
}

CGameObject* CObjectStorage::GetLiveObjectAt(uint32_t type, uint32_t index) const
{
    const CObjectStorageList* list = GetList(type);
    return list != nullptr ? list->GetLiveObjectAt(index) : nullptr;
}

uint32_t CObjectStorage::GetObjectCount(uint32_t type, bool isStatic) const
{
    const CObjectStorageList* list = GetList(type);
    if (list == nullptr)
        return 0;
    return isStatic ? list->GetStaticCount() : list->GetDynamicCount();
}

uint32_t CObjectStorage::GetSlotCount(uint32_t type) const
{
    const CObjectStorageList* list = GetList(type);
    return list != nullptr ? list->GetSlotCount() : 0;
}

uint32_t CObjectStorage::GetLiveObjectCount() const
{
    // The player and the area are counted too, so the result is not 0 in a loaded game.
    uint32_t count = 0;
    for (const CObjectStorageList* list :
         {&m_PlayerList, &m_AreaList, &m_CreatureList, &m_TriggerList, &m_PlaceableList, &m_WaypointList,
          &m_SoundList, &m_CrowdList, &m_ProjectileList, &m_StoreList, &m_CameraWaypointList})
        for (uint32_t slot = 0; slot < list->GetSlotCount(); ++slot)
            count += list->GetLiveObjectAt(slot) != nullptr ? 1 : 0;
    return count;
}

void CObjectStorage::UpdateAllObjects()
{
    // Triggers run before creatures here, while RefreshAllObjects takes creatures first.
    static constexpr uint32_t kOrder[] = {
        kObjectTypePlayerCreature, kObjectTypeTrigger,    kObjectTypeCreature,
        kObjectTypePlaceable,      kObjectTypeWaypoint,   kObjectTypeSoundObject,
        kObjectTypeCrowd,          kObjectTypeProjectile, kObjectTypeStore};
    for (uint32_t type : kOrder)
    {
        const CObjectStorageList* list = GetList(type);
        const uint32_t count = list->GetSlotCount();
        // The walk goes by slot, so an object created by an Update is reached in the same pass if
        // its slot or pool comes later, otherwise in the next call.
        for (uint32_t slot = 0; slot < count; ++slot)
        {
            CGameObject* object = list->GetSlotObject(slot);
            // The test is the active state, not the deleted bit; DeleteObject calls Deactivate as
            // well as setting the bit.
            if (object != nullptr && object->IsActive())
                object->Update();
        }
    }
}

void CObjectStorage::RefreshAllObjects()
{
    static constexpr uint32_t kOrder[] = {
        kObjectTypePlayerCreature, kObjectTypeCreature,   kObjectTypeTrigger,
        kObjectTypePlaceable,      kObjectTypeWaypoint,   kObjectTypeSoundObject,
        kObjectTypeCrowd,          kObjectTypeProjectile, kObjectTypeStore};
    for (uint32_t type : kOrder)
    {
        const CObjectStorageList* list = GetList(type);
        const uint32_t count = list->GetSlotCount();
        for (uint32_t slot = 0; slot < count; ++slot)
        {
            CGameObject* object = list->GetSlotObject(slot);
            if (object == nullptr)
                continue;
            // An inactive object loses its room instead of keeping an old one, so its room index
            // cannot point at a room from before the refresh.
            if (object->IsActive())
                object->UpdateRoom();
            else
                object->SetRoomIndex(ROOM_INDEX_UNKNOWN);
        }
    }
}
