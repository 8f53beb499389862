// The registry's proximity queries: objects of a type within a radius, the n-th nearest object, lookups by
// tag and by placeable number, and the player's interaction target cycle. Every query walks one pool
// linearly with fixed-size stack buffers; there is no spatial index.
#include "objects/proximityqueries.h"

#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/collisionmesh.h"
#include "world/trigger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- The world services
// ----------------------------------------------------------------------------------

const Vector* CProximityWorld::GetNearestWalkToPoint(CArtPlaceable& placeable, const Vector& point)
{
    // The result is in the placeable's own model space. PlaceablePointToWorld must turn and move
    // it before it is compared with world positions, as BuildNearestList does.
    return placeable.GetNearestLocalWalkToPoint(point);
}

Quaternion CProximityWorld::GetModelOrientation(CArtPlaceable& placeable)
{
    return placeable.GetModelRotation();
}

int CProximityWorld::HitTest(CArea* area, const Vector& from, const Vector& to, uint32_t skipId, bool creatureTarget)
{
    // Without an area there is nothing to block the view.
    if (area == nullptr)
        return 1;
    // Creature targets count surface kind 2 and leave creatures out (the player looks past them);
    // placeable targets count kind 4.
    CWalkMeshHitTest record;
    record.m_nFlag = creatureTarget ? 0 : 1;
    record.m_nMaterialIndex = creatureTarget ? 2 : 4;
    return area->HitTest(from, to, 0.1f, 2.0f, &record, skipId, creatureTarget ? 1 : 0);
}

// A missing campaign or a missing player both answer with the invalid id. In BuildNearestList that
// id matches no live creature, so none gets the doubled radius of the selected one.
uint32_t CProximityWorld::GetPlayerSelectedObjectId()
{
    if (GameObjectServices::GetCampaign() == nullptr)
        return OBJECT_INVALID;
    const CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    return player != nullptr ? player->GetSelectedObjectId() : OBJECT_INVALID;
}

// While this is false, BuildNearestList leaves the placeables' highlight flags as they were, so a
// query made outside the targeting pass does not disturb them.
bool CProximityWorld::IsTargetingPassRunning()
{
    if (GameObjectServices::GetCampaign() == nullptr)
        return false;
    const CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    return player != nullptr && player->m_bPickingSelection != 0;
}

namespace
{

CProximityWorld g_DefaultProximityWorld;
// Never null: it starts at the default instance, and SetProximityWorld falls back to that instance
// when given null. The queries therefore use it without a check.
CProximityWorld* g_pProximityWorld = &g_DefaultProximityWorld;

// One entry of the nearest list.
struct CNearestEntry
{
    uint32_t id;
    // Squared distance after the object's own radius has been taken off, so it can be 0 for an
    // object whose centre is some way from the point. The list is ordered by this value.
    float distanceSquared;
};

// One candidate of the interaction cycle: its point and its squared distance from the eye point.
struct CTargetCandidate
{
    uint32_t id;
    Vector point;
    // Squared distance between the two points themselves, with no object radius taken off. It can
    // differ from the distance that ordered the nearest list.
    float distanceSquared;
};

// One ranked record of the interaction cycle.
struct CTargetRecord
{
    uint32_t id;
    // Facing angle minus the target's angle, in radians, measured in the horizontal plane. The
    // records are sorted by the signed value and scored by its size.
    float angle;
    float distance;
    Vector point;
    // Selects the kind of hit test in the final search: creature targets pass the caller's skip
    // id, placeable targets pass their own id.
    bool creature;
};

// The rotation has to come before the translation, because the local point is relative to the
// model's origin. With a quarter turn about z and a position of (10, 5, 0), the local point (1, 0,
// 0) becomes (0, 1, 0) and then (10, 6, 0).
Vector PlaceablePointToWorld(CArtPlaceable& placeable, const Vector& local, const Vector& position)
{
    Vector rotated;
    Quaternion::Rotate(rotated, g_pProximityWorld->GetModelOrientation(placeable), local);
    return rotated + position;
}

// Fills `list` (n entries, nearest first) with the active objects of the pool near the point. An object is
// inserted only before an entry farther than it, so objects at radius² + 1 or beyond never enter.
void BuildNearestList(const CObjectStorageList& pool, const Vector& point, float radius, int n, int32_t filter,
                      CNearestEntry* list)
{
    // The caller's array must hold at least this many entries after the cap. All of them are
    // written, so unused places can be recognised by the invalid id.
    n = std::min(n, kNearestListSize);
    // The empty entries carry the cut-off distance, so the insertion test also serves as the range
    // test. A radius of 10 gives 101: an object at squared distance 100.8 still enters, one at 101
    // does not.
    const float emptyDistance = radius * radius + 1.0f;
    for (int i = 0; i < n; ++i)
        list[i] = {OBJECT_INVALID, emptyDistance};

    CProximityWorld& world = *g_pProximityWorld;
    const uint32_t selectedId = world.GetPlayerSelectedObjectId();
    const uint32_t slotCount = pool.GetSlotCount();
    for (uint32_t slot = 0; slot < slotCount; ++slot)
    {
        CGameObject* object = pool.GetSlotObject(slot);
        if (object == nullptr || !object->GetActiveBit() || CObjectId::IsDeleted(object->GetObjectId()))
            continue;
        CCreature* creature = object->AsCreature();
        // Filter 1 drops dead or dying creatures, and keeps a trigger only if its room is known
        // and it is an area transition. Other filter values skip these tests, but any value except
        // 0 still drops placeables without a walk-to point further down.
        if (filter == 1)
        {
            if (creature != nullptr &&
                (creature->HasStatus(CCreature::kStatusDead) || creature->HasStatus(CCreature::kStatusDying)))
                continue;
            CTrigger* trigger = object->AsTrigger();
            if (trigger != nullptr && (trigger->GetRoomIndex() == ROOM_INDEX_UNKNOWN || !trigger->GetIsAreaTransition()))
                continue;
        }
        if (!object->HasPositional())
            continue;

        const Vector position = object->GetPosition();
        Vector target = position;
        float objectRadius = 0.0f;
        bool viaWalkToPoint = false;
        CArtPlaceable* placeable = object->AsPlaceable();
        if (placeable != nullptr)
        {
            // A placeable is measured to its nearest walk-to point instead of its origin. Without
            // such a point it stays in the list at its own position only when the filter is 0.
            if (const Vector* local = world.GetNearestWalkToPoint(*placeable, point))
            {
                target = PlaceablePointToWorld(*placeable, *local, position);
                // The two units of reach apply only to this descriptor kind and only when a
                // walk-to point was found. Other placeables are measured to the exact point.
                objectRadius = placeable->m_nDescriptorKind == CArtPlaceable::kDescriptorInRange ? 2.0f : 0.0f;
                viaWalkToPoint = true;
            }
            else if (filter != 0)
            {
                continue;
            }
        }
        else if (creature != nullptr)
        {
            const float personal = creature->GetPersonalRadius();
            // The selected creature gets twice its personal radius and so ranks nearer than an
            // equal neighbour, which helps it keep its place. With a personal radius of 0.6 it
            // gets 1.2 while others get 0.1. A personal radius of 0.5 or less gives an unselected
            // creature no reduction.
            objectRadius = object->GetObjectId() == selectedId ? personal * 2.0f : personal - 0.5f;
        }

        float distanceSquared = Vector::LengthSquared(target - point);
        if (objectRadius > 0.0f)
        {
            // The radius has to come off the real distance, not the squared one, hence the square
            // root. At distance 5 with radius 2 the stored value is 9. A point inside the radius
            // counts as 0 rather than giving a negative distance whose square would grow again.
            const float d = std::sqrt(distanceSquared) - objectRadius;
            distanceSquared = d > 0.0f ? d * d : 0.0f;
        }

        // A side effect of the query, done before the list test so that placeables which find no
        // place in the list are updated too. The distance is already reduced by 2, so the limit of
        // 225 (15 squared) switches the highlight on up to just under 17 units from the walk-to
        // point, whatever the query radius is.
        if (viaWalkToPoint && !object->GetFlagBit(2) &&
            placeable->m_nDescriptorKind == CArtPlaceable::kDescriptorInRange && world.IsTargetingPassRunning())
            placeable->m_bInRangeHighlight = distanceSquared < 225.0f ? 1 : 0;

        // Most objects are no nearer than the list's last entry; they would find no place in it.
        if (n == 0 || !(list[n - 1].distanceSquared > distanceSquared))
            continue;
        for (int k = 0; k < n; ++k)
        {
            // The strict comparison puts a new object behind those at the same distance, so ties
            // keep slot order. With distances 4, 9 and 25 in a list of three, a new 16 takes the
            // last place and 25 drops out.
            if (list[k].distanceSquared > distanceSquared)
            {
                // Shifts from the end towards k, so each entry is copied before it is overwritten.
                // The last entry falls off.
                for (int m = n - 1; m > k; --m)
                    list[m] = list[m - 1];
                list[k] = {object->GetObjectId(), distanceSquared};
                break;
            }
        }
    }
}

// Types the nearest query answers (the player and the area are not among them).
bool IsNearestQueryType(uint32_t type)
{
    return type != kObjectTypePlayerCreature && type != kObjectTypeArea;
}

} // namespace

CProximityWorld& GetProximityWorld()
{
    return *g_pProximityWorld;
}

// The caller keeps ownership, so an installed instance must outlive its use here or be replaced
// first. Passing null before destroying it is enough.
void SetProximityWorld(CProximityWorld* world)
{
    g_pProximityWorld = world != nullptr ? world : &g_DefaultProximityWorld;
}

// ---- Pool queries
// ----------------------------------------------------------------------------------------

uint32_t CObjectStorageList::GetNthNearestObject(const Vector& point, float radius, uint8_t n, int32_t filter)
{
    // n counts from 0, so 0 asks for the nearest object and 30 is the highest rank answered.
    if (n >= kNearestListSize)
        return OBJECT_INVALID;
    // The first n + 1 entries come out the same whatever the list's length (an entry's place depends only on
    // the nearer ones), so only those are kept.
    CNearestEntry list[kNearestListSize];
    BuildNearestList(*this, point, radius, int(n) + 1, filter, list);
    // When fewer than n + 1 objects were in range, this entry was never filled and still holds the
    // invalid id.
    return list[n].id;
}

// ---- Registry queries
// ------------------------------------------------------------------------------------

uint32_t CObjectStorage::GetObjectsInRadius(uint32_t /*areaIndex*/, const Vector& point, uint32_t type, float radius,
                                            uint32_t** ppIds, int32_t activeOnly, int32_t ignoreHeight)
{
    // On this and the next early return the caller's pointer is left unchanged, so it must not be
    // read on a result of 0 unless the caller set it beforehand.
    if (ppIds == nullptr || type == kObjectTypeArea)
        return 0;
    CObjectStorageList* pool = GetList(type);
    if (pool == nullptr)
        return 0;

    // The ids go into an array obtained from the pool, not one allocated for the caller. The
    // pointer is handed over before the scan, so it is set even when the answer turns out empty.
    uint32_t* ids = pool->GetScratchIds();
    *ppIds = ids;
    const float radiusSquared = radius * radius;
    uint32_t count = 0;
    const uint32_t slotCount = pool->GetSlotCount();
    for (uint32_t slot = 0; slot < slotCount; ++slot)
    {
        CGameObject* object = pool->GetSlotObject(slot);
        if (object == nullptr || CObjectId::IsDeleted(object->GetObjectId()))
            continue;
        if (activeOnly != 0 && !object->GetActiveBit())
            continue;
        // Kept as the callers expect: an object without a place makes the whole answer empty.
        if (!object->HasPositional())
            return 0;
        const Vector position = object->GetPosition();
        const float dx = position.x - point.x;
        const float dy = position.y - point.y;
        float distanceSquared = dx * dx + dy * dy;
        // Skipping the height turns the sphere into an upright cylinder of unlimited height. An
        // object 3 units away on the level and 4 units up is at squared distance 9 without height
        // and 25 with it.
        if (ignoreHeight == 0)
        {
            const float dz = position.z - point.z;
            distanceSquared += dz * dz;
        }
        // The scratch array holds one id per slot, so the count never passes it.
        if (distanceSquared < radiusSquared)
            ids[count++] = object->GetObjectId();
    }
    return count;
}

uint32_t CObjectStorage::GetNthNearestObjectOfType(uint32_t* pId, const Vector& point, uint32_t type, float radius,
                                                   uint8_t n, int32_t filter)
{
    // Types that are not answered, missing pools and ranks without an object all end with this
    // invalid id. It is written through the pointer as well as returned, so the caller's variable
    // is never left stale.
    uint32_t id = OBJECT_INVALID;
    CObjectStorageList* pool = IsNearestQueryType(type) ? GetList(type) : nullptr;
    if (pool != nullptr)
        id = pool->GetNthNearestObject(point, radius, n, filter);
    if (pId != nullptr)
        *pId = id;
    return id;
}

// Returns the first match in slot order, not the nearest one. Only as many characters as the text
// has are compared, so "door" also finds an object tagged "door_01".
CGameObject* CObjectStorage::FindObjectByTag(const char* text, int32_t /*areaIndex*/, int32_t type) const
{
    if (text == nullptr || type < 0)
        return nullptr;
    const CObjectStorageList* pool = GetList(uint32_t(type));
    if (pool == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    const uint32_t slotCount = pool->GetSlotCount();
    for (uint32_t slot = 0; slot < slotCount; ++slot)
    {
        CGameObject* object = pool->GetLiveObjectAt(slot);
        if (object != nullptr && std::strncmp(object->GetTag().CStr(), text, length) == 0)
            return object;
    }
    return nullptr;
}

// Walks the placeable pool and returns the first live one with this number, or null when there is
// none.
CArtPlaceable* CObjectStorage::FindPlaceableByKey(int32_t uniqueNumber) const
{
    const CObjectStorageList* pool = GetList(kObjectTypePlaceable);
    if (pool == nullptr)
        return nullptr;
    const uint32_t slotCount = pool->GetSlotCount();
    for (uint32_t slot = 0; slot < slotCount; ++slot)
    {
        CGameObject* object = pool->GetLiveObjectAt(slot);
        CArtPlaceable* placeable = object != nullptr ? object->AsPlaceable() : nullptr;
        if (placeable != nullptr && placeable->m_nUniqueNumber == uniqueNumber)
            return placeable;
    }
    return nullptr;
}

// Gathers creatures and placeables, ranks them by angle to the player's facing, picks the
// best-scoring one as the origin of the cycle, and walks from there by the caller's offset until a
// target is in sight. The offset counts places from the best record, so it is only meaningful
// together with the ranking of the current call.
uint32_t CObjectStorage::GetNextInteractionTarget(uint32_t* pId, int32_t /*areaIndex*/, const Vector& point,
                                                  float radius, int32_t* pCycleOffset, float eyeHeight,
                                                  uint32_t skipId, int32_t backwards)
{
    CProximityWorld& world = *g_pProximityWorld;
    const Vector eye = {point.x, point.y, point.z + eyeHeight};
    const Vector lift = {0.0f, 0.0f, eyeHeight};

    // Creatures: alive, selectable and not fighting, looked at from the eye point at eye height.
    CTargetCandidate creatures[kNearestListSize];
    int creatureCount = 0;
    if (const CObjectStorageList* pool = GetList(kObjectTypeCreature))
    {
        CNearestEntry list[kNearestListSize];
        BuildNearestList(*pool, eye, radius, kNearestListSize, 1, list);
        for (const CNearestEntry& entry : list)
        {
            CGameObject* object = nullptr;
            // Unfilled entries carry the invalid id and drop out at this lookup, so no separate
            // count of list entries is needed.
            if (LookupObject(entry.id, &object) != OBJECT_LOOKUP_FOUND)
                continue;
            CCreature* creature = object->AsCreature();
            if (creature == nullptr || !object->HasPositional() || object->GetFlagBit(2) || creature->m_bInCombat)
                continue;
            // Eye and target are raised by the same height, which cancels out: the distance is
            // that from the given point to the creature's position. The nearest list measured from
            // the eye to the unraised position, so the value is computed afresh here.
            const Vector raised = object->GetPosition() + lift;
            creatures[creatureCount++] = {entry.id, raised, Vector::LengthSquared(raised - eye)};
        }
    }

    // Placeables: at their current walk-to point, else at their position.
    CTargetCandidate placeables[kNearestListSize];
    int placeableCount = 0;
    if (const CObjectStorageList* pool = GetList(kObjectTypePlaceable))
    {
        CNearestEntry list[kNearestListSize];
        BuildNearestList(*pool, eye, radius, kNearestListSize, 1, list);
        for (const CNearestEntry& entry : list)
        {
            CGameObject* object = nullptr;
            if (LookupObject(entry.id, &object) != OBJECT_LOOKUP_FOUND)
                continue;
            CArtPlaceable* placeable = object->AsPlaceable();
            if (placeable == nullptr || !object->HasPositional() || object->GetFlagBit(2))
                continue;
            const Vector position = object->GetPosition();
            const Vector target = placeable->m_pCurrentWalkToPoint != nullptr
                                      ? PlaceablePointToWorld(*placeable, *placeable->m_pCurrentWalkToPoint, position)
                                      : position;
            placeables[placeableCount++] = {entry.id, target, Vector::LengthSquared(target - eye)};
        }
    }

    // Used when there is no player or the player has no place, so the ranking still has a fixed
    // direction to measure from.
    Vector facing = {1.0f, 0.0f, 0.0f};
    CPlayerCreature* player = m_pCampaign != nullptr ? m_pCampaign->GetPlayerCreature() : GetPlayerObject();
    if (player != nullptr && player->HasPositional())
        facing = player->GetOrientation();
    // Only the heading matters; clearing the height before normalising keeps a facing that looks
    // up or down from affecting the angle.
    facing.z = 0.0f;
    Vector::Normalize(facing);
    const float facingAngle = std::atan2(facing.y, facing.x);

    // Merged nearest first; on equal distances the creature comes first.
    CTargetRecord records[kInteractionRecordLimit];
    int count = 0;
    int c = 0;
    int p = 0;
    // The two arrays can hold 62 candidates together but only 32 records fit, so the merge stops
    // early and leaves out the rest. It compares just the heads of both lists and keeps the order
    // in which BuildNearestList delivered each.
    while (count < kInteractionRecordLimit && (c < creatureCount || p < placeableCount))
    {
        const bool takeCreature =
            p >= placeableCount ||
            (c < creatureCount && creatures[c].distanceSquared <= placeables[p].distanceSquared);
        const CTargetCandidate& candidate = takeCreature ? creatures[c++] : placeables[p++];
        const Vector d = candidate.point - eye;
        records[count++] = {candidate.id, facingAngle - std::atan2(d.y, d.x), std::sqrt(candidate.distanceSquared),
                            candidate.point, takeCreature};
    }

    if (count == 0)
    {
        if (pCycleOffset != nullptr)
            *pCycleOffset = 0;
        if (pId != nullptr)
            *pId = OBJECT_INVALID;
        return OBJECT_INVALID;
    }

    // Sorting by signed angle makes neighbouring records neighbours in direction, so stepping the
    // offset by one sweeps across the view instead of jumping between near and far targets.
    std::sort(records, records + count,
              [](const CTargetRecord& a, const CTargetRecord& b) { return a.angle < b.angle; });

    // Lined up with the facing and near scores low; within half a unit only the angle counts.
    int best = 0;
    float bestScore = 10000000.0f;
    for (int i = 0; i < count; ++i)
    {
        const float angle = std::fabs(records[i].angle);
        // The small addition to the angle keeps distance relevant for targets straight ahead,
        // which would otherwise all score 0. An angle of 0.1 at distance 5 scores about 0.59, and
        // an angle of 0.5 at distance 1 about 0.52, so the second wins.
        const float score =
            records[i].distance < 0.5f ? angle * 0.5f : (angle + 0.017453292f) * records[i].distance;
        if (score < bestScore)
        {
            bestScore = score;
            best = i;
        }
    }

    // Widened to 64 bits so that adding the best index cannot overflow, whatever offset the caller
    // passes.
    const int64_t offset = pCycleOffset != nullptr ? *pCycleOffset : 0;
    // The remainder of a negative number is negative in C++, so count is added and the remainder
    // taken again. With count 5, best 1 and offset -3 the sum -2 becomes index 3.
    const int start = int(((offset + best) % count + count) % count);
    CArea* area = m_pCampaign != nullptr ? m_pCampaign->GetActiveArea() : nullptr;
    int index = start;
    do
    {
        const CTargetRecord& record = records[index];
        CGameObject* object = GetObjectById(record.id);
        if (object != nullptr)
        {
            // A placeable is tested with its own id skipped, so it does not block the view of
            // itself. For a creature the caller's id is skipped instead.
            const int inSight = record.creature ? world.HitTest(area, eye, record.point, skipId, true)
                                                : world.HitTest(area, eye, record.point, record.id, false);
            if (inSight == 1)
            {
                // Stores where the search ended, relative to the best record. With count 5, best 3
                // and index 1 that is 3, and passing 3 again leads back to index 1. The function
                // does not advance by itself: to reach another target the caller must change the
                // offset between calls.
                if (pCycleOffset != nullptr)
                    *pCycleOffset = ((index - best) % count + count) % count;
                if (pId != nullptr)
                    *pId = record.id;
                return record.id;
            }
        }
        // Backwards only decides which way to go past targets that are gone or out of sight; the
        // starting record is the same. Wrapping at both ends brings the index back to the start
        // after each record was tried once, which ends the loop.
        if (backwards != 0)
            index = index == 0 ? count - 1 : index - 1;
        else
            index = index == count - 1 ? 0 : index + 1;
    } while (index != start);

    if (pCycleOffset != nullptr)
        *pCycleOffset = 0;
    if (pId != nullptr)
        *pId = OBJECT_INVALID;
    return OBJECT_INVALID;
}
