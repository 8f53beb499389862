// CObjectStorageList and CObjectStorage: the object registry, the one owner of every game object.
//
// The registry keeps one pool per object type. A pool's objects are constructed when the pool is built
// (the object factory, app/objectfactory.cpp) and reused for the pool's whole life: deleting an object only
// sets the deleted bit of its id, and a later creation takes a free dynamic slot or, when none is free, the
// one handed out longest ago. Everywhere else objects are named by their 32-bit id (objects/objectid.h) and
// resolved here; an id that does not resolve is treated as no object by the caller.
//
// Slots: a pool holds its static slots first (objects placed in the area's data) and then its dynamic slots
// (objects created during play). A static object's id carries the static bit and its slot index; a dynamic
// object's id its dynamic slot index (slot - static count), a generation, and the deleted bit while unused.
// An object is live while the deleted bit of its own id is clear; iterations skip objects that are not live.
#pragma once

#include "base/objectid.h"
#include "base/qorstring.h"

#include <cstdint>
#include <vector>

class CArea;
class CArtPlaceable;
class CCreature;
class CGameObject;
class ICampaign;
class CPlayerCreature;
class CProjectile;
class CResGFF;
class CResRef;
struct Vector;

// Results of the registry's lookups and deletion.
enum : uint8_t
{
    OBJECT_LOOKUP_FOUND = 0,
    // A static id whose index lies beyond the pool's static slots.
    OBJECT_LOOKUP_STATIC_RANGE = 1,
    // A dynamic id whose index lies beyond the pool.
    OBJECT_LOOKUP_DYNAMIC_RANGE = 2,
    // The given id carries the deleted bit.
    OBJECT_LOOKUP_DELETED = 3,
    // The slot's object no longer carries this id: it was deleted, or its slot was handed out again since.
    OBJECT_LOOKUP_STALE = 4,
    // The id's type has no pool (this includes the invalid id).
    OBJECT_LOOKUP_UNKNOWN_TYPE = 5,
    // DeleteObject only: the player, the area and unknown types are never deleted.
    OBJECT_DELETE_REFUSED = 8,
};

// One pool: the objects of one type in the loaded area (or the player, or the area itself).
class CObjectStorageList
{
public:
    // A dynamic count of -1 given to Allocate means this many dynamic slots.
    static constexpr uint32_t kDefaultDynamicCount = 8;

    CObjectStorageList() = default;
    // Deletes every object of the pool.
    ~CObjectStorageList();
    CObjectStorageList(const CObjectStorageList&) = delete;
    CObjectStorageList& operator=(const CObjectStorageList&) = delete;

    // ---- Building (the factory)
    // Builds or rebuilds the pool: when the slot count changes, every object is deleted and new ones of the
    // type are constructed; otherwise the objects are kept. Every static object is then re-initialised
    // with its static id, every dynamic one with a free (deleted, generation 1) id. A dynamic count of -1
    // means 8. False, with the pool unchanged, for counts the id fields cannot address (negative, more
    // than 0x20000 static or 0x4000 dynamic slots): counts come from saved games.
    bool Allocate(uint32_t areaIndex, uint32_t type, int32_t staticCount, int32_t dynamicCount);
    // Deletes every object and frees the arrays; the pool is then empty.
    void Free();

    // ---- Lookup and slot allocation
    // The lookup step of CObjectStorage::LookupObject for an id of this pool's type; *ppObject is cleared
    // first and set only on OBJECT_LOOKUP_FOUND.
    uint8_t LookupId(uint32_t id, CGameObject** ppObject) const;
    // Hands out a dynamic slot: the first free one, else the one with the smallest age stamp (the live
    // object handed out longest ago is recycled). The object is removed, re-initialised and given its new
    // id (next generation). Null when the pool has no dynamic slots.
    CGameObject* AllocateDynamicSlot();

    // ---- Slots and iteration
    // Cursor iteration over the live objects of the whole pool; the cursor ends just behind the object
    // returned. Null at the end of the pool or at a slot holding no object.
    CGameObject* GetFirstLiveObject(uint32_t& cursor) const;
    CGameObject* GetNextLiveObject(uint32_t& cursor) const;
    // With isStatic and index below the static count: that static slot; otherwise that dynamic slot when
    // below the dynamic count (a static request beyond the static slots falls through to the dynamic
    // ones); else null. Deleted objects are returned too.
    CGameObject* GetObjectByIndex(uint32_t index, bool isStatic) const;
    // Slot index over the whole pool (static then dynamic), live or not; null beyond the pool.
    CGameObject* GetSlotObject(uint32_t index) const;
    // As GetSlotObject, but null for a deleted object.
    CGameObject* GetLiveObjectAt(uint32_t index) const;

    uint32_t GetType() const { return m_nType; }
    uint32_t GetStaticCount() const { return m_nStaticCount; }
    uint32_t GetDynamicCount() const { return m_nDynamicCount; }
    uint32_t GetSlotCount() const { return m_nStaticCount + m_nDynamicCount; }

    // The age counter's value when the slot was last handed out (0 beyond the pool), and the next stamp.
    uint32_t GetAgeStamp(uint32_t slot) const { return slot < m_aAgeStamps.size() ? m_aAgeStamps[slot] : 0; }
    void SetAgeStamp(uint32_t slot, uint32_t stamp)
    {
        if (slot < m_aAgeStamps.size())
            m_aAgeStamps[slot] = stamp;
    }
    uint32_t GetAgeCounter() const { return m_nAgeCounter; }
    void SetAgeCounter(uint32_t counter) { m_nAgeCounter = counter; }

    // One id per slot, initially invalid: the result buffer of the radius query.
    uint32_t* GetScratchIds() { return m_aScratchIds.data(); }

    // Every object gets Remove and its age stamp is set to 0; nothing is deleted or marked deleted.
    void RemoveAll();

    // ---- Proximity queries (objects/proximityqueries.cpp)
    // The id of the n-th nearest (n from 0) active object of the pool within the radius of the point, or
    // the invalid id (also for n of 31 or more). Filter 1 skips dead and dying creatures and triggers that
    // are not area transitions in a room.
    uint32_t GetNthNearestObject(const Vector& point, float radius, uint8_t n, int32_t filter);

private:
    std::vector<CGameObject*> m_aObjects;
    uint32_t m_nStaticCount = 0;
    uint32_t m_nDynamicCount = 0;
    std::vector<uint32_t> m_aAgeStamps;
    uint32_t m_nAgeCounter = 0;
    std::vector<uint32_t> m_aScratchIds;
    uint32_t m_nType = 0;
};

// The registry: one pool per object type, the head of the campaign.
class CObjectStorage
{
public:
    // Save kind that keeps the area's image in memory instead of writing a file.
    static constexpr int32_t kSaveKindMemory = 3;
    // Player import stages: a normal load, the player only from a save, a new campaign keeping that player.
    static constexpr int32_t kImportNone = 0;
    static constexpr int32_t kImportPlayerOnly = 1;
    static constexpr int32_t kImportKeepPlayer = 2;
    // Dynamic slots given to area pools whatever the area's save says.
    static constexpr int32_t kCreatureDynamicSlots = 13;
    static constexpr int32_t kProjectileDynamicSlots = 48;
    static constexpr int32_t kStoreDynamicSlots = 2;

    // The campaign (may be null in tools and tests) answers the active area and the area list's lookup.
    explicit CObjectStorage(ICampaign* campaign = nullptr);
    // Destroys the pools in the reverse of their declaration order.
    ~CObjectStorage();
    CObjectStorage(const CObjectStorage&) = delete;
    CObjectStorage& operator=(const CObjectStorage&) = delete;

    void SetCampaign(ICampaign* campaign) { m_pCampaign = campaign; }
    ICampaign* GetCampaign() const { return m_pCampaign; }

    // The pool of a type; null for a type without one.
    CObjectStorageList* GetList(uint32_t type);
    const CObjectStorageList* GetList(uint32_t type) const;

    // ---- Lookup
    // Status OBJECT_LOOKUP_*; *ppObject is cleared first and set only when found. An id held from before
    // its object was deleted or its slot handed out again gives OBJECT_LOOKUP_STALE. Every area id
    // resolves to the area pool's first slot whatever its area index and index fields say.
    uint8_t LookupObject(uint32_t id, CGameObject** ppObject) const;
    // The object when the lookup finds it, else null. The most used call of the game.
    CGameObject* GetObjectById(uint32_t id) const;
    // The object's creature view when the lookup finds it, else null.
    CCreature* GetCreatureById(uint32_t id) const;
    // Deactivates the object (argument 0) and sets the deleted bit of its id; the object stays in its slot.
    // The lookup's status when it fails; OBJECT_DELETE_REFUSED for the player, the area and unknown types.
    uint8_t DeleteObject(uint32_t id);

    // ---- Slots
    // A reset object from a dynamic slot of the type; the area index is not used. Null for the player,
    // the area, unknown types and pools without dynamic slots.
    CGameObject* AllocateDynamicSlot(uint32_t areaIndex, uint32_t type);
    // Cursor iteration over the live objects of a type (the whole pool, whatever area asks).
    CGameObject* GetFirstObjectOfType(uint32_t type, uint32_t& cursor) const;
    CGameObject* GetNextObjectOfType(uint32_t type, uint32_t& cursor) const;
    // See CObjectStorageList for these three; null for unknown types.
    CGameObject* GetObjectByIndex(uint32_t type, uint32_t index, bool isStatic) const;
    CGameObject* GetSlotObject(uint32_t type, uint32_t index) const;
    CGameObject* GetLiveObjectAt(uint32_t type, uint32_t index) const;
    // The static count with isStatic, else the dynamic count; 0 for unknown types.
    uint32_t GetObjectCount(uint32_t type, bool isStatic) const;
    // Static + dynamic count; 0 for unknown types.
    uint32_t GetSlotCount(uint32_t type) const;
    // The live objects of every pool together (a long run watches it for objects that are never deleted).
    uint32_t GetLiveObjectCount() const;

    // ---- Per frame
    // Once a frame from the area's update: every active object of the player, trigger, creature,
    // placeable, waypoint, sound, crowd, projectile and store pools (in this order) gets Update. Camera
    // waypoints and the area are not updated here.
    void UpdateAllObjects();
    // When rooms must be found again: active objects update their room, the others get room -1.
    void RefreshAllObjects();

    // ---- The factory (app/objectfactory.cpp)
    // Builds the pool of an area object type from the area's saved counts: creatures get 13 dynamic
    // slots, projectiles 48, stores 2, the others the given count. Ignored (true) for the player, the area
    // and unknown types. False for counts a pool cannot hold. The area loads its listed objects into
    // GetObjectByIndex(type, i, static) afterwards, which is null beyond the pool.
    bool AllocateList(uint32_t areaIndex, uint32_t type, int32_t staticCount, int32_t dynamicCount);
    // Every pool built empty, every object deleted. The campaign calls it right after RemoveAllObjects.
    void ResetAllPools();
    // Every object of the loaded area, then the area and the player, gets Remove; nothing is deleted.
    void RemoveAllObjects();
    // A dynamic object of the type made from its blueprint; a store with an empty name stays reset. Null
    // for the player, the area, unknown types and pools without dynamic slots.
    CGameObject* CreateDynamicObject(const CResRef& blueprint, uint32_t type);
    // A reset projectile from the projectile pool, or null.
    CProjectile* AllocateProjectile();
    // Writes the active area's objects into "<folder><area resource name>.sav". Kind 3 writes no file: the
    // image goes into *ppMemoryImage / *pMemorySize when given, else into the campaign's in-memory save
    // record (0 without one); an image already held there is freed first. 1 on success, 0 on failure (no
    // active area, an area name that is not a plain file name, its save fails, or the write fails).
    int SaveActiveArea(const CQorString& folder, int32_t kind, uint8_t** ppMemoryImage = nullptr,
                       uint32_t* pMemorySize = nullptr);
    // Builds the player and area pools and loads the player creature and the current area from the
    // campaign GFF ("PlayerCreature", "AreaList"). A non-empty source name (a saved game) prefers the
    // in-progress copy of the area's file. importStage is the campaign's player import stage
    // (kImport*). True on success; a failure leaves what was built. An area name that is not a plain
    // file name (a separator, ':' or "..") fails the load.
    bool LoadPlayerAndArea(CResGFF& gff, const CQorString& sourceName, int32_t importStage = kImportNone);

    // ---- Proximity queries (objects/proximityqueries.cpp): linear scans of one pool, nothing allocated
    // The ids of the objects of the type within the radius (the area index is not used); *ppIds points at
    // the pool's scratch array, valid until the next radius query of that type. 0 for the area, unknown
    // types and a null ppIds; an object without a position ends the query with 0.
    uint32_t GetObjectsInRadius(uint32_t areaIndex, const Vector& point, uint32_t type, float radius,
                                uint32_t** ppIds, int32_t activeOnly, int32_t ignoreHeight);
    // The n-th nearest object of the type (see CObjectStorageList::GetNthNearestObject), also stored in
    // *pId when given; the invalid id for the player, the area and unknown types.
    uint32_t GetNthNearestObjectOfType(uint32_t* pId, const Vector& point, uint32_t type, float radius,
                                       uint8_t n, int32_t filter);
    // The first live object of the type, in slot order, whose tag begins with `text` (case-sensitive);
    // null when none or for type -1. The area index is not used.
    CGameObject* FindObjectByTag(const char* text, int32_t areaIndex, int32_t type) const;
    // The first live placeable holding that unique number; null when none.
    CArtPlaceable* FindPlaceableByKey(int32_t uniqueNumber) const;
    // The creature or placeable around the point the player most likely means: candidates ranked by how
    // well they line up with the player's facing and how near they are, stepped through by the caller's
    // cycle offset, the first one in sight chosen (see objects/proximityqueries.h). The invalid id, with
    // the offset reset to 0, when none is in sight. Also stored in *pId when given.
    uint32_t GetNextInteractionTarget(uint32_t* pId, int32_t areaIndex, const Vector& point, float radius,
                                      int32_t* pCycleOffset, float eyeHeight, uint32_t skipId,
                                      int32_t backwards);

    // 0 at construction, 1 once an area has been loaded.
    int32_t GetLoadedAreaCount() const { return m_nLoadedAreaCount; }
    void SetLoadedAreaCount(int32_t count) { m_nLoadedAreaCount = count; }

private:
    // The player pool's object (its first static slot, else its first dynamic one) as the player, or null.
    CPlayerCreature* GetPlayerObject() const;

    // Declaration order is destruction order in reverse; keep it.
    CObjectStorageList m_PlayerList;
    CObjectStorageList m_AreaList;
    int32_t m_nLoadedAreaCount = 0;
    CObjectStorageList m_CreatureList;
    CObjectStorageList m_TriggerList;
    CObjectStorageList m_PlaceableList;
    CObjectStorageList m_WaypointList;
    CObjectStorageList m_SoundList;
    CObjectStorageList m_CrowdList;
    CObjectStorageList m_ProjectileList;
    CObjectStorageList m_StoreList;
    CObjectStorageList m_CameraWaypointList;
    ICampaign* m_pCampaign = nullptr;
};
